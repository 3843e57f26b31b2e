#pragma once
// Files kept in memory and fetched again through the filtered download
// queue whenever their refresh period has passed; each owner hears of the
// new bytes through its delegate. Works only while the online service is
// connected.
#include "core/base/delegate.h"
#include "core/service/service_registry.h"
#include "core/string/string.h"
#include "storage/download/download_queue.h"

#include <memory>
#include <unordered_map>
#include <vector>

class CDownloadBank final : public IRegistered, public IUpdatable {
public:
    static const RegistryTypeInfo kKey;  // "DownloadBankRef_featureTypeInfo"
    static constexpr u32 kBucketCount = 32;
    static constexpr u32 kMaxPath = 260;
    // The download request's path field.
    static constexpr u32 kRequestPathCapacity = 128;

    enum EState : u32 { STATE_REQUESTED = 1, STATE_DOWNLOADING = 2, STATE_DOWNLOADED = 3, STATE_FAILED = 4 };

    using DownloadedDelegate = Delegate<void(u32 result, const std::vector<u8>& data, const u8* validator)>;

    struct SEntry {
        u32 m_eState = STATE_REQUESTED;
        CFixedString<kMaxPath> m_szPath;
        std::vector<u8> m_Data;
        u8 m_Validator[kDownloadValidatorSize] = {};
        i32 m_iResult = 0;
        u64 m_uRefreshSeconds = 0;
        u64 m_tLastDone = 0;
        DownloadedDelegate m_OnDownloaded;
        // The queue's request of this entry; alive while it is queued.
        CFileDownloadRequest m_Request;
        CDownloadBank* m_pOwner = nullptr;
        void OnRequestDone(u32 result, const SDownloadData& data, const u8* validator);
    };

    // Where the bank reads the online state and the game clock from; the
    // defaults are the registry's online connection and the core clock.
    using OnlineSource = bool (*)();
    using ClockSource = u64 (*)();

    CDownloadBank();
    ~CDownloadBank() override;
    CDownloadBank(const CDownloadBank&) = delete;
    CDownloadBank& operator=(const CDownloadBank&) = delete;

    static CDownloadBank* Find();

    void Initialise(IAllocPool*) override {}
    void Update(f32 elapsed) override;
    void Shutdown() override {}

    void OnDownloaded(SEntry& entry, u32 result, const SDownloadData& data, const u8* validator);

    // An owner's entry, in state 1, keyed by its path; false (nothing added)
    // for an empty path, one too long, or one already held.
    bool AddEntry(const char* path, u64 refreshSeconds, const DownloadedDelegate& onDownloaded);
    // Asks again for an entry that is not downloading; false when unknown.
    bool Request(const char* path);
    // Cancels the entry's download and forgets it.
    bool RemoveEntry(const char* path);
    const SEntry* FindEntry(const char* path) const;
    u32 GetEntryCount() const { return u32(m_Map.size()); }

    void SetOnlineSource(OnlineSource source) { m_pOnline = source; }
    void SetClockSource(ClockSource source) { m_pClock = source; }

private:
    void Start(SEntry& entry);
    u64 Now() const;

    std::unordered_map<std::string, std::unique_ptr<SEntry>> m_Map;
    OnlineSource m_pOnline = nullptr;
    ClockSource m_pClock = nullptr;
};
