#pragma once
// The marketing service: fetches the marketing messages the online service
// selects for the player, in the configured language, one fetch at a time,
// into the list its client hands over. The fetch runs on the SDK's
// marketing client, reached through IMarketingClient; the outcome reaches
// the client through its request status record.
#include "core/base/types.h"
#include "core/service/service_registry.h"
#include "core/string/string.h"
#include "game/rules/online/request_result.h"

class IAllocPool;

// One {category, count} wish of a fetch.
struct SMarketingSelection {
    u32 m_uCategory = 0;
    u32 m_uCount = 0;
};

// A message as the service hands it to its client: the key's three words,
// the content as JSON text and the optional custom data as JSON text. The
// texts live in the list's own storage (cut at its capacity, terminated).
struct SMarketingMessage {
    u32 m_auKey[3] = {0, 0, 0};
    const char* m_pContent = nullptr;
    u32 m_uContentLength = 0;
    const char* m_pCustomData = nullptr;
    u32 m_uCustomDataLength = 0;
};

// The client's message list: at most 32 messages with their count.
class CMarketingMessageList {
public:
    static constexpr u32 kMaxMessages = 32;
    static constexpr u32 kMaxContent = 2048;
    static constexpr u32 kMaxCustomData = 256;

    CMarketingMessageList() = default;
    CMarketingMessageList(const CMarketingMessageList&) = delete;
    CMarketingMessageList& operator=(const CMarketingMessageList&) = delete;

    // Copies a message in; false when the list is full. Texts longer than
    // their capacity are cut; a null or empty custom text means none.
    bool Add(const u32 key[3], const char* content, u32 contentLength, const char* custom, u32 customLength);
    void Clear() { m_uCount = 0; }
    u32 GetCount() const { return m_uCount; }
    const SMarketingMessage& Get(u32 i) const { return m_aMessages[i]; }

private:
    SMarketingMessage m_aMessages[kMaxMessages];
    u32 m_uCount = 0;
    char m_aContent[kMaxMessages][kMaxContent + 1] = {};
    char m_aCustom[kMaxMessages][kMaxCustomData + 1] = {};
};

// A message as the SDK's marketing client returns it.
struct SMarketingRecord {
    u32 m_auKey[3] = {0, 0, 0};
    const char* m_pContent = nullptr;
    u32 m_uContentLength = 0;
    const char* m_pExtra = nullptr;
    u32 m_uExtraLength = 0;
};

// What the service needs of the SDK's marketing client: one fetch at a time.
// Statuses are the SDK's remote-task statuses (1 pending, 2 done, 3 failed,
// 4 timed out, 5 failed to start or cancelled).
class IMarketingClient {
public:
    virtual ~IMarketingClient() = default;
    // Asks for count messages, one per category word; false when no task
    // was started.
    virtual bool StartFetch(const char* language, const u32* categories, u32 count) = 0;
    virtual u32 GetFetchStatus() = 0;
    // The SDK's error code of an ended fetch (0 none).
    virtual u32 GetFetchError() = 0;
    virtual u32 GetResultCount() = 0;
    // False for an index past the results.
    virtual bool GetResult(u32 index, SMarketingRecord& out) = 0;
    // Abandons the fetch; its results are never read.
    virtual void CancelFetch() = 0;
};

class MarketingComms final : public IRegistered, public IUpdatable {
public:
    static const RegistryTypeInfo kKey;
    static constexpr u32 kMaxMessages = CMarketingMessageList::kMaxMessages;
    static constexpr u32 kLanguageCapacity = 8;

    enum EState : u32 { kUnconfigured = 0, kIdle = 1, kFetching = 2 };
    // Failure codes of a fetch.
    enum EError : i32 {
        kErrorBusy = 1,
        kErrorNoClient = 2,
        kErrorNotStarted = 3,  // also a fetch that failed
        kErrorTimedOut = 4,
        kErrorCancelled = 5,  // the SDK's status 5, and Cancel
        kErrorOther = 6,
    };

    MarketingComms() = default;
    ~MarketingComms() override;
    static MarketingComms* Find();

    // The SDK's marketing client (not owned); none: fetches are refused
    // with code 2.
    void SetClient(IMarketingClient* client) { m_pClient = client; }
    IMarketingClient* GetClient() const { return m_pClient; }

    // Ready: configured and no fetch running.
    bool IsIdle() const { return m_uState == kIdle; }
    u32 GetState() const { return m_uState; }
    // The messages' language (at most 7 characters); an unconfigured
    // service becomes ready.
    void Configure(const char* language);
    const char* GetLanguage() const { return m_tLanguage.c_str(); }
    // Starts a fetch of the selection's {category, count} wishes, taken in
    // order until 32 messages are asked for, into the client's list. The
    // status is failed at once (code 1 not ready, 2 no SDK client, 3 no task
    // started) or pending until the fetch ends: succeeded with its flag set,
    // or failed with 3, 4, 5 or 6.
    void RequestMessages(const SMarketingSelection* selection, u32 count, CRequestResult& status,
                         CMarketingMessageList& messages);
    // Abandons a running fetch (it fails with code 5), returns to ready and
    // forgets the client's list.
    void Cancel();

    void Initialise(IAllocPool* heap) override { m_pHeap = heap; }
    void Update(f32 timeStep) override;
    // A running fetch is abandoned; the service is unconfigured again.
    void Shutdown() override;

private:
    void Finish(bool success, i32 error);

    IAllocPool* m_pHeap = nullptr;
    IMarketingClient* m_pClient = nullptr;
    u32 m_uState = kUnconfigured;
    CFixedString<kLanguageCapacity> m_tLanguage;
    CRequestResultSource m_tResult;
    CMarketingMessageList* m_pMessages = nullptr;
};
