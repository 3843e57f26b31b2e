#pragma once
// One channel of the channel mode: its identity, and a moving window of its
// tracks, interface items and programmes, kept filled ahead of the channel
// clock from the schedule databases and emptied behind it.
#include "channel/data/channel_clock.h"
#include "channel/data/channel_stores.h"
#include "core/base/delegate.h"
#include "core/string/string.h"
#include "core/thread/lock.h"
#include "core/time/time_value.h"
#include "game/payload/content_handle.h"
#include "game/payload/payload_records.h"
#include "game/rules/scheduled_content.h"

#include <atomic>
#include <vector>

class CDatabase;
class SqlStatement;

// What a channel needs of the schedule that owns it: the database (ready
// when no download or attach is in progress), the numbered statements and
// the count of queries in flight.
class IChannelScheduleHost : public IScheduleStatements {
public:
    // Null while no database is ready.
    virtual CDatabase* GetChannelDatabase() = 0;
    virtual bool IsChannelDatabaseReady() = 0;
    // The statement of the one entry with the id; null when none or several.
    virtual const char* FindChannelStatement(i32 id) = 0;
    // A channel's schedule requests take their statements from here.
    const char* FindScheduleStatement(i32 id) override { return FindChannelStatement(id); }
    // Adds 1 to the queries in flight and marks them started.
    virtual void CountQueryIn() = 0;
    // Subtracts 1; the queries are done when the count reaches 0.
    virtual void CountQueryOff() = 0;
};

// The "@uiItemType" of the item statements: 3 while an external screen is
// in use, 2 on a tablet, 1 on a phone, -1 otherwise. App installs the answer.
namespace ChannelDisplay {
using UiItemTypeFn = i32 (*)();
void SetUiItemTypeSource(UiItemTypeFn fn);
i32 GetUiItemType();
}  // namespace ChannelDisplay

// The statements of the schedule's table that a channel runs (tracks,
// interface items, programmes and the first tutorial start), by id.
namespace ChannelStatements {
const SScheduleQueryRow* Rows();
u32 Count();
}  // namespace ChannelStatements

class CQBTVChannel {
public:
    static constexpr u32 kMaxProgrammes = PremiumShowEntryList::kCapacity;
    static constexpr u32 kQueryTextCapacity = 1024;
    static constexpr u32 kChannelContentKind = 5;
    static constexpr u32 kProgrammeContentKind = 6;
    enum EChannelKind : u32 { KIND_SCHEDULED = 1, KIND_PREMIUM_SHOW = 2 };
    enum EDatabaseChange : u32 { CHANGE_ALL = 0, CHANGE_KEEP_PLAYING = 1 };

    // Statement ids in the schedule's table.
    enum EStatement : i32 {
        STATEMENT_TRACKS_FIRST = 2,
        STATEMENT_TRACKS_NEXT = 3,
        STATEMENT_TUTORIAL_TRACKS_FIRST = 4,
        STATEMENT_TUTORIAL_TRACKS_NEXT = 5,
        STATEMENT_PROGRAMMES_FIRST = 6,
        STATEMENT_PROGRAMMES_NEXT = 7,
        STATEMENT_TUTORIAL_PROGRAMMES_FIRST = 8,
        STATEMENT_TUTORIAL_PROGRAMMES_NEXT = 9,
        STATEMENT_ITEMS_FIRST = 10,
        STATEMENT_ITEMS_NEXT = 11,
        STATEMENT_TUTORIAL_ITEMS_FIRST = 12,
        STATEMENT_TUTORIAL_ITEMS_NEXT = 13,
        STATEMENT_FIRST_TUTORIAL_START = 15,
    };

    using AddAssetDelegate = Delegate<void(const CScheduledContentRecord&)>;

    // The per-frame refill of one store: the schedule request of its first
    // window and its continuation, over the schedule, the channel id (its
    // context), the store and the channel's clock.
    template <class Store>
    struct SQueryDriver : TScheduleRequest<IChannelScheduleHost, Store> {
        bool m_bActive = false;
        u32 m_uChannelId = ~u32(0);
    };
    template <class Store>
    struct SAdvancer {
        bool m_bActive = false;
        u32 m_uChannelId = ~u32(0);
        Store* m_pStore = nullptr;
        IChannelClock* m_pClock = nullptr;
        CMutex* m_pLock = nullptr;
    };

    CQBTVChannel();
    virtual ~CQBTVChannel();
    CQBTVChannel(const CQBTVChannel&) = delete;
    CQBTVChannel& operator=(const CQBTVChannel&) = delete;

    // From a channel row of the schedule. Key and counter may be null.
    void Init(u32 channelId, const char* title, bool isTutorial, IChannelScheduleHost* schedule, u32 logoImageRevision,
              u32 rivalsImageRevision, const u8* key, const u8* counter);
    virtual void Update();
    bool RequestFirstTutorialTrackStart();
    void StartQueries();
    // Mode 1 keeps the slot at the ring's start while the timeline plays it.
    void OnDatabasesChanged(u32 mode);
    u32 GetQueuedTrackCount() const;
    bool FindQueuedTrackByStart(const CTimeValue& start, SScheduledTrack& out) const;
    void AddScheduledAsset(const CScheduledContentRecord& record);

    u32 GetChannelId() const { return m_uChannelId; }
    const char* GetTitle() const { return m_szTitle.c_str(); }
    bool IsTutorial() const { return m_bIsTutorial != 0; }
    u32 GetChannelKind() const { return m_eChannelKind; }
    u32 GetLogoImageRevision() const { return m_uLogoImageRevision; }
    u32 GetRivalsImageRevision() const { return m_uRivalsImageRevision; }
    IChannelClock* GetClock() const { return m_pClock; }
    CTimeValue GetFirstTutorialTrackStart() const { return m_tFirstTutorialTrackStart; }
    bool NeedsSetup() const { return m_bNeedsSetup != 0; }
    u32 GetProgrammeCount() const { return m_uProgrammeCountMirror; }
    const SChannelProgramme& GetProgramme(u32 i) const { return m_Programmes.m_aEntries[i]; }
    CMutex& GetProgrammeLock() { return m_ProgrammeLock; }
    CMutex& GetTrackLock() { return m_TrackLock; }
    CMutex& GetAssetLock() { return m_AssetLock; }
    CChannelTrackStore& GetTrackStore() { return m_TrackStore; }
    CChannelAssetStore& GetAssetStore() { return m_AssetStore; }
    const CChannelTrackStore& GetTrackStore() const { return m_TrackStore; }
    CScheduleRing& GetAssetRing() { return m_AssetRing; }
    ScheduledTrackArray& GetTrackArray() { return m_aTracks; }
    const ContentHandle& GetChannelContent() const { return m_ChannelContent; }
    const char* GetProgrammeFirstQuery() const { return m_szProgrammeFirst.c_str(); }
    const char* GetProgrammeNextQuery() const { return m_szProgrammeNext.c_str(); }
    const SQueryDriver<CChannelTrackStore>& GetTrackDriver() const { return m_TrackDriver; }
    const SQueryDriver<CChannelAssetStore>& GetAssetDriver() const { return m_AssetDriver; }
    bool IsTrackBoundaryPassed() const { return m_bTrackBoundaryPassed; }

protected:
    void Setup();
    void QueueTrackQuery(bool continuation);
    void QueueAssetQuery(bool continuation);
    void QueueProgrammeQuery(bool continuation);
    void AdvanceTracks();
    void AdvanceAssets();
    void UpdateProgrammes();

    // SQL worker side.
    i32 BindTracksFirst(SqlStatement* statement);
    i32 BindTracksNext(SqlStatement* statement);
    i32 BindAssetsFirst(SqlStatement* statement);
    i32 BindAssetsNext(SqlStatement* statement);
    i32 BindProgrammesFirst(SqlStatement* statement);
    i32 BindProgrammesNext(SqlStatement* statement);
    i32 BindChannelId(SqlStatement* statement);
    bool OnTrackRow(SqlStatement* statement);
    bool OnAssetRow(SqlStatement* statement);
    bool OnProgrammeRow(SqlStatement* statement);
    bool OnFirstTutorialStartRow(SqlStatement* statement);
    void OnCountedQueryDone(i32 result);
    void OnQueryDone(i32) {}
    void OnFirstTutorialStartDone(i32 result);

    u32 m_uChannelId = ~u32(0);
    // The programme list: the channel's premium-show entries.
    PremiumShowEntryList m_Programmes;
    u32 m_uProgrammeCountMirror = 0;
    u32 m_uLogoImageRevision = 0;
    u32 m_uRivalsImageRevision = 0;
    CMutex m_ProgrammeLock;
    CMutex m_TrackLock;
    CMutex m_AssetLock;
    u32 m_eChannelKind = KIND_SCHEDULED;
    ScheduledTrackArray m_aTracks;
    CChannelTrackStore m_TrackStore{m_TrackLock};
    SAdvancer<CChannelTrackStore> m_TrackAdvancer;
    bool m_bTrackBoundaryPassed = true;
    SQueryDriver<CChannelTrackStore> m_TrackDriver;
    CFixedString<128> m_szTitle;
    u8 m_bIsTutorial = 0;
    IChannelScheduleHost* m_pSchedule = nullptr;
    CTimeValue m_tFirstTutorialTrackStart;
    CFixedString<kQueryTextCapacity> m_szProgrammeFirst;
    CFixedString<kQueryTextCapacity> m_szProgrammeNext;
    CScheduleRing m_AssetRing;
    CChannelAssetStore m_AssetStore{m_AssetLock};
    SQueryDriver<CChannelAssetStore> m_AssetDriver;
    AddAssetDelegate m_AddAsset;
    SAdvancer<CChannelAssetStore> m_AssetAdvancer;
    IChannelClock* m_pClock = nullptr;
    ContentHandle m_ChannelContent;
    u8 m_bNeedsSetup = 0;
    u8 m_bProgrammesChanged = 0;

    // Bound when the continuation query is queued: where the window ends.
    std::atomic<i64> m_iTrackContinueFrom{0};
    std::atomic<i64> m_iAssetContinueFrom{0};
    std::atomic<i64> m_iProgrammeContinueFrom{0};
    // The first tutorial start arrives on the SQL worker; the game loop
    // starts the queries and posts the completion.
    std::atomic<bool> m_bTutorialStartPending{false};
    std::atomic<bool> m_bTutorialRequestDone{false};
    std::atomic<i64> m_iTutorialStartMs{0};
};
