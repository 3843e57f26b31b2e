#pragma once
// The channel databases: the nine files the content servers publish, kept
// current by a revision check, downloaded through the filtered download
// queue, written under "/sql/", and opened for the channel mode: the query
// repository loads its statements from "/sql/sqlqueries.db" on a connection
// of its own, then "/sql/TrackSchedule.db" is opened on the main connection
// with five of the others attached, and the ready listeners are told.
//
// What it needs of the session state (installed by it, the schedule
// feature's object; see SetRefreshHandler and SetCheckTimerHandler):
//  - CQBTVSessionState::RefreshDatabases: queues the revision request again
//    ("001_revision.dat", completing in OnRevisionDownloaded), calls
//    RebuildDownloadList and StartDownloads and renews the schedule's
//    listeners. Called through the refresh delegate.
//  - the schedule's revision-check timer: set to m_uRefreshSeconds so that
//    the next frame checks at once (the check itself calls
//    CQBTVSessionState::RequestRevisionDownload, and RequestDatabaseRefresh
//    while GetRetryCount() is not 0).
#include "core/base/delegate.h"
#include "core/base/types.h"
#include "core/service/service_registry.h"
#include "core/string/string.h"
#include "game/services/stream_cache_policy.h"
#include "storage/download/download_queue.h"
#include "storage/sql/database.h"

#include <atomic>
#include <memory>
#include <vector>

class IAllocPool;

// A list of delegates without duplicates, grown by the engine's rule (16
// slots first, then count + max(count / 2, 16)).
template <class D>
class CDelegateList {
public:
    // False when an equal delegate is already there (or the delegate is unbound).
    bool Add(const D& d);
    // Removes the first equal delegate; false when there is none.
    bool Remove(const D& d);
    bool Contains(const D& d) const;
    u32 GetCount() const { return u32(m_a.size()); }
    u32 GetCapacity() const { return u32(m_a.capacity()); }
    const D& operator[](u32 i) const { return m_a[i]; }
    // Calls each delegate listed when the walk began and still listed when
    // its turn comes (a listener may add or remove listeners).
    template <class... A>
    void CallEach(A... args) const;

private:
    std::vector<D> m_a;
};

class CChannelDatabases;

namespace DatabaseDownloadList {
// Every download request of the manager gives back its file and its write
// request (reset); then the list holds none.
void Clear(CChannelDatabases& manager);
}  // namespace DatabaseDownloadList

class CChannelDatabases final : public IChannelDatabaseFeature, public IUpdatable {
public:
    // Registered under IChannelDatabaseFeature::kKey, "CDatabaseRef_featureTypeInfo".
    static CChannelDatabases* Find();

    enum EEntryState : u32 {
        STATE_IDLE = 0,           // also while the download runs
        STATE_WRITING = 1,        // downloaded, being written to disk
        STATE_READY = 2,          // ready on disk
        STATE_IN_USE = 3,         // opened and attached
        STATE_WRITE_FAILED = 4,
        STATE_DOWNLOAD_FAILED = 5,
    };
    enum ESlot : u32 {
        SLOT_QUERIES, SLOT_DEFINITIONS, SLOT_EPG, SLOT_DAY_SCHEDULE, SLOT_SHOP,
        SLOT_PREMIUM, SLOT_ASSETS, SLOT_ONBOARDING, SLOT_RIVAL_SEASONS, SLOT_COUNT
    };
    static constexpr u32 kEntryCount = SLOT_COUNT;
    static constexpr u32 kDownloadNumber = 5;
    static constexpr u32 kRevisionNumber = 1;
    static constexpr const char* kRevisionFile = "revision.dat";
    static constexpr const char* kQueriesPath = "/sql/sqlqueries.db";
    static constexpr const char* kMainPath = "/sql/TrackSchedule.db";
    static constexpr u32 kDefaultRefreshSeconds = 300;
    static constexpr u32 kAttachCount = 5;
    static constexpr const char* kErrorTitle = "STR_DIALOGOPTION_CONNECTION_ERROR";
    static constexpr const char* kDownloadFailedMessage = "STR_CONNECTIONERROR_DB_FAILED_TO_DOWNLOAD";
    static constexpr const char* kWriteFailedMessage = "STR_CONNECTIONERROR_SCHEDULE_WRITE_TO_DISK_MESSAGE";
    static constexpr const char* kInitialisedEvent = "EVENT_DATABASE_DOWNLOAD_MANAGER_INITIALISED";

    // The 17 bytes the download queue hands back with a file and takes with
    // the next request of it (two 64-bit words and a flag).
    struct SValidator {
        u8 aBytes[kDownloadValidatorSize] = {};
        void Clear() { *this = SValidator(); }
        bool IsEmpty() const;
    };

    struct SDownloadEntry {
        u8 m_bUsed = 0;
        CFixedString<260> m_szLocalPath;
        u32 m_uNumber = 0;
        CFixedString<260> m_szServerName;
        SValidator m_Validator;
        u32 m_eState = STATE_IDLE;
        // The write-to-disk job and the file it wrote.
        CDownloadedFileWrite m_tWrite;
        Pointer<IFileHandle> m_tFile;
        // The queue's request of this entry (the entry is its target).
        CFileDownloadRequest m_tRequest;
        CChannelDatabases* m_pOwner = nullptr;
        void OnDownloaded(u32 result, const SDownloadData& data, const u8* validator);
        void OnWritten(bool failed, const Pointer<IFileHandle>& file);
    };

    using ReadyListener = IChannelDatabaseFeature::OpenedListener;   // void(CDatabase*)
    using ChangedListener = IChannelDatabaseFeature::ClosedListener; // void()
    // The query repository's loader: (queries connection, pending-load counter).
    using QueriesListener = Delegate<void(CDatabase*, std::atomic<u32>*)>;
    using RefreshDelegate = Delegate<void()>;
    using CheckTimerDelegate = Delegate<void(f32 seconds)>;
    // Where the current date comes from (milliseconds since 1970); null:
    // the system clock.
    using DateSource = i64 (*)();

    // Reads "OfflineMode", "DatabaseStress" and "DatabaseDownloadRate";
    // subscribes OnGameResumed to EVENT_GAME_RESUMED.
    CChannelDatabases();
    ~CChannelDatabases() override;
    CChannelDatabases(const CChannelDatabases&) = delete;
    CChannelDatabases& operator=(const CChannelDatabases&) = delete;

    void Initialise(IAllocPool* heap) override;
    void Update(f32 elapsed) override;
    void Shutdown() override;
    // Posts EVENT_DATABASE_DOWNLOAD_MANAGER_INITIALISED.
    void PostInitialised();
    void AnnounceInitialised() { PostInitialised(); }

    // The download list.
    void RebuildDownloadList();
    void AddQueriesDatabaseDownload();
    void AddDefinitionsDatabaseDownload();
    void AddEpgDatabaseDownload();
    void AddDayScheduleDownload();
    void AddShopDatabaseDownload();
    void AddPremiumDatabaseDownload();
    void AddAssetsDatabaseDownload();
    void AddOnboardingDatabaseDownload();
    void AddRivalSeasonsDatabaseDownload();
    void DestroyDownloadEntries();
    // Queues every entry on the filtered download queue.
    void StartDownloads();
    // The entry completions: the new state is returned.
    u32 OnEntryDownloaded(SDownloadEntry& entry, u32 result, const SDownloadData& data, const u8* validator);
    void OnEntryWritten(SDownloadEntry& entry, bool error, const Pointer<IFileHandle>& result);
    void ResetDownloads();

    // Completion of the revision request the session state queues.
    void OnRevisionDownloaded(u32 result, const SDownloadData& data, const u8* validator);
    // EVENT_GAME_RESUMED.
    void OnGameResumed(u32 context, u32 kind, u32 reserved, uptr value);

    void SetQueriesListener(const QueriesListener& listener) { m_QueriesListener = listener; }
    bool HasQueriesListener() const { return m_QueriesListener.IsBound(); }
    void AddDatabasesReadyListener(const ReadyListener& l);
    void AddDatabasesChangedListener(const ChangedListener& l);
    void RemoveDatabasesReadyListener(const ReadyListener& l);
    void RemoveDatabasesChangedListener(const ChangedListener& l);

    // What the session state installs: its RefreshDatabases, and the setter
    // of the schedule's revision-check timer.
    void SetRefreshHandler(const RefreshDelegate& d) { m_tRefreshHandler = d; }
    void SetCheckTimerHandler(const CheckTimerDelegate& d) { m_tCheckTimer = d; }
    void SetDateSource(DateSource source) { m_pDateSource = source; }
    // Today's day of the month, in the device's time zone.
    u16 GetToday() const;

    // IChannelDatabaseFeature: the opened listeners are the ready listeners,
    // the closed listeners the changed listeners.
    void AddOpenedListener(const OpenedListener& l) override { AddDatabasesReadyListener(l); }
    void RemoveOpenedListener(const OpenedListener& l) override { RemoveDatabasesReadyListener(l); }
    void AddClosedListener(const ClosedListener& l) override { AddDatabasesChangedListener(l); }
    void RemoveClosedListener(const ClosedListener& l) override { RemoveDatabasesChangedListener(l); }
    void AddUse() override { ++m_iUses; }
    void ReleaseUse() override { --m_iUses; }
    i32 GetUseCount() const { return m_iUses.load(); }
    u32 GetOpenedListenerCount() const { return m_aReadyListeners.GetCount(); }
    u32 GetClosedListenerCount() const { return m_aChangedListeners.GetCount(); }
    // The native file of a downloaded database (its entry's local path
    // through the "/sql" mount); empty while the list has no such entry.
    const char* GetDownloadedPath(u32 which) const override;
    // A database kept outside the download list (tools and tests): its file
    // is given instead. False (unchanged) for an unknown one or a path too long.
    bool SetDownloadedPath(u32 which, const char* path);
    CDetachAcknowledgement* GetDetachAcknowledgement() override { return m_pAcknowledgement.Get(); }
    u32 GetDetachesInProgress() const { return u32(m_pAcknowledgement->GetRefCount() - 1); }

    // Tells the ready listeners of a connection opened elsewhere (a
    // database that was told of is withdrawn first), and its withdrawal.
    void Publish(CDatabase* database);
    void Withdraw();
    CDatabase* GetDatabase() const { return m_pPublished; }

    // State, for the schedule's check and the tests.
    CDatabase& GetMainConnection() { return *m_MainConnection; }
    CDatabase& GetQueriesConnection() { return *m_QueriesConnection; }
    u32 GetEntryCount() const { return m_uEntryCount; }
    const SDownloadEntry& GetEntry(u32 i) const { return m_aEntries[i]; }
    SDownloadEntry& GetEntry(u32 i) { return m_aEntries[i]; }
    u32 GetRefreshSeconds() const { return m_uRefreshSeconds; }
    u32 GetRetryCount() const { return m_uRetryCount; }
    bool IsWriteFailed() const { return m_bWriteFailed != 0; }
    bool AreDatabasesCurrent() const { return m_bDatabasesCurrent != 0; }
    bool IsErrorDialogShown() const { return m_bErrorDialogShown != 0; }
    bool IsQueriesOpened() const { return m_bQueriesOpened != 0; }
    bool IsCloseRequested() const { return m_bCloseRequested != 0; }
    u32 GetPendingLoads() const { return m_uPendingLoads.load(); }
    // A user still reading the old connection holds the close back.
    void AddPendingLoad() { m_uPendingLoads.fetch_add(1); }
    void ReleasePendingLoad() { m_uPendingLoads.fetch_sub(1); }
    u16 GetScheduleDay() const { return m_uScheduleDay; }
    const SValidator& GetRevisionValidator() const { return m_RevisionValidator; }
    const CFixedString<256>& GetAttachStatement(u32 i) const { return m_aszAttach[i]; }
    // Every used entry in that state (false without entries).
    bool AllEntriesIn(u32 state) const;
    bool AnyEntryIn(u32 state) const;
    // The main connection's idle test: its first-use flag, or closed with nothing in flight.
    bool IsMainConnectionIdle() const;

private:
    friend void DatabaseDownloadList::Clear(CChannelDatabases& manager);
    bool AddEntry(const char* localPath, const char* serverFile);
    void CancelDownloads();
    void OpenQueriesDatabase();
    // False when the main connection is still in use (nothing opened).
    bool OpenAndAttach();
    void PostOnlineError(const char* message);
    void RequestRefresh();
    u32 PauseForRetries() const;

    std::unique_ptr<CDatabase> m_MainConnection;
    std::unique_ptr<CDatabase> m_QueriesConnection;
    CDelegateList<ReadyListener> m_aReadyListeners;
    CDelegateList<ChangedListener> m_aChangedListeners;
    u8 m_bErrorDialogShown = 0;
    u32 m_uRefreshSeconds = kDefaultRefreshSeconds;
    u32 m_uRetryCount = 0;
    SDownloadEntry m_aEntries[kEntryCount];
    u32 m_uEntryCount = 0;
    CFixedString<256> m_aszAttach[kAttachCount];
    SValidator m_RevisionValidator;
    u8 m_bWriteFailed = 0;
    u8 m_bDatabasesCurrent = 0;
    QueriesListener m_QueriesListener;
    u8 m_bQueriesOpened = 0;
    std::atomic<u32> m_uPendingLoads{0};
    u8 m_bCloseRequested = 0;
    u16 m_uScheduleDay = 0;

    RefreshDelegate m_tRefreshHandler;
    CheckTimerDelegate m_tCheckTimer;
    DateSource m_pDateSource = nullptr;
    FilteredFileDownloadQueue* m_pQueue = nullptr;
    bool m_bStress = false;
    i32 m_iStressRate = 300;
    bool m_bSubscribed = false;
    std::atomic<i32> m_iUses{0};
    CDatabase* m_pPublished = nullptr;
    CFixedString<kMaxPath + 1> m_aszOverride[DOWNLOADED_COUNT];
    mutable CFixedString<kMaxPath + 1> m_aszNative[DOWNLOADED_COUNT];
    Pointer<CDetachAcknowledgement> m_pAcknowledgement{new CDetachAcknowledgement()};
};

// The name the boot code and the older callers know the feature by.
using CDatabaseDownloadManager = CChannelDatabases;
