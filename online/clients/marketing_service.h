#pragma once
// The marketing communications service: fetches the marketing messages the
// online service selects for the player from the lobby's marketing
// service, for the configured language and a list of {category, count}
// wishes (at most 32 messages), hands each received message to the
// request's listener and then confirms the received messages to the
// service in a second request. The outcome of a request reaches its caller
// through the request result it holds. Game-loop thread; the result's
// shared state is completed under the service's lock.
#include "core/base/types.h"
#include "core/service/service_registry.h"
#include "core/string/string.h"
#include "game/rules/online/request_result.h"
#include "online/remote_task_handle.h"
#include "online/sdk/services/lk_marketing_messages.h"

class IAllocPool;

// One {category, count} wish of a request.
struct SMarketingSelection {
    u32 m_uCategory = 0;
    u32 m_uCount = 0;
};

// A received message as the listener gets it: the message's three words
// (its 64-bit id, low word first, then the category it was asked for), its
// name, its content and its extra block, each cut at its room.
struct MarketingMessage {
    static constexpr u32 kContentSize = lkMarketingMessage::kContentSize;
    static constexpr u32 kExtraSize = lkMarketingMessage::kExtraSize;

    u32 m_auWords[3] = {0, 0, 0};
    CFixedString<lkMarketingMessage::kNameSize> m_tText;
    // Room for every byte the service may send, and the terminator.
    CFixedString<kContentSize + 1> m_tContent;
    CFixedString<kExtraSize + 1> m_tExtra;
};

// Takes the messages of a request, one call per message in order.
class IMarketingMessageListener {
public:
    virtual ~IMarketingMessageListener() = default;
    virtual void OnMarketingMessage(const MarketingMessage& message) = 0;
};

// A message as the client keeps it: the three words, the content as JSON
// text and the optional custom data as JSON text. The texts live in the
// list's own storage (cut at its capacity, terminated).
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

class MarketingComms final : public IRegistered, public IUpdatable {
public:
    static const RegistryTypeInfo kKey;  // "MarketingCommsRef_serviceTypeInfo"
    static constexpr u32 kMaxMessages = 32;
    static constexpr u32 kLanguageCapacity = 8;

    enum EState : u32 { kUnconfigured = 0, kIdle = 1, kFetching = 2, kDelivering = 3, kConfirming = 4 };
    // Failure codes of a request.
    enum EError : i32 {
        kErrorBusy = 1,        // not idle
        kErrorNoService = 2,   // no marketing service on the lobby
        kErrorNotStarted = 3,  // no task started, or the task failed
        kErrorTimedOut = 4,    // the task's status 4
        kErrorCancelled = 5,   // the task's status 5, and Cancel
        kErrorOther = 6,
    };

    MarketingComms();
    ~MarketingComms() override;
    MarketingComms(const MarketingComms&) = delete;
    MarketingComms& operator=(const MarketingComms&) = delete;
    static MarketingComms* Find();

    // The lobby's marketing service, null without a lobby.
    static lkMarketing* GetLobbyMarketing();

    bool IsIdle() const { return m_uState == kIdle; }
    u32 GetState() const { return m_uState; }
    // The messages' language (at most 7 characters); an unconfigured
    // service becomes idle.
    void Configure(const char* language);
    const char* GetLanguage() const { return m_tLanguage.c_str(); }
    // Asks for the wishes' messages, taken in order until 32 are asked for.
    // The result is failed at once (1 not idle, 2 no marketing service, 3
    // no task started) or pending until the request ends: succeeded with
    // its flag set, or failed with 3, 4, 5 or 6. The listener (not owned)
    // must stay until the request ends or is cancelled.
    void RequestMessages(const SMarketingSelection* wishes, u32 count, IMarketingMessageListener* listener,
                         CRequestResult& result);
    // Cancels the lobby task; a request under way fails with 5 and the
    // service is idle again; the listener is forgotten.
    void Cancel();

    // Copies one received record, each part cut at its room.
    static void CopyMessage(const lkMarketingMessage& record, MarketingMessage& out);

    // Nothing to set up.
    void Initialise(IAllocPool* heap) override { m_pHeap = heap; }
    // One step of the request under way.
    void Update(f32 timeStep) override;
    // The task goes; a request under way fails with 5; unconfigured again.
    void Shutdown() override;

    const lkMarketingMessage& GetRecord(u32 i) const { return m_aMessages[i]; }
    // The lobby task under way, null between requests.
    lkRemoteTask* GetTask() const { return m_task.Get(); }

private:
    void Fail(i32 code);
    void Succeed();
    void Fetching();
    void Delivering();
    void Confirming();
    static i32 CodeOf(u32 status);

    IAllocPool* m_pHeap = nullptr;
    RemoteTaskHandle m_task;
    u32 m_uState = kUnconfigured;
    CRequestResultSource m_tResult;
    CFixedString<kLanguageCapacity> m_tLanguage;
    IMarketingMessageListener* m_pListener = nullptr;
    lkMarketingMessage m_aMessages[kMaxMessages];
    u32 m_uAsked = 0;
};
