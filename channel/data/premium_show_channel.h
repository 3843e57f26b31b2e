#pragma once
// The channel that plays set lists started on request: a premium show (a
// timed event in tiers), the entry requirement of one, and on-demand play
// of chosen tracks, each followed by a results screen. It also keeps the
// premium shows running now with their entry tracks.
#include "channel/data/channel.h"
#include "core/ref/ref_counted.h"
#include "game/rules/premium_show_queries.h"
#include "game/services/stream_cache_policy.h"

#include <atomic>
#include <vector>

class SqlRequest;
class CGameParameters;

// The set list being played.
struct SPremiumSetlist {
    enum EKind : u32 { KIND_NONE = 0, KIND_ON_DEMAND = 1, KIND_ENTRY_REQUIREMENT = 2, KIND_PREMIUM_SHOW = 3 };
    static constexpr u32 kMaxOnDemandTracks = 20;

    i32 m_iPremiumShowId = -1;
    i32 m_iPremiumShowTier = -1;
    i32 m_iEntryRequirementId = -1;
    i32 m_iFurtherValue = -1;
    i32 m_iPlayThroughIndex = 0;
    CTimeValue m_tStart;
    u32 m_eKind = KIND_NONE;
    u8 m_bBuilt = 0;
    u32 m_auOnDemandTrackIds[kMaxOnDemandTracks] = {};
    u32 m_uOnDemandTrackCount = 0;
    u32 m_uFetchIndex = 0;

    void Reset();
};

// What the premium-show channel needs from the game and the session: the
// game parameter store, the channel database feature (its ready and changed
// listeners), the session state's set-list type, the onboarding flag, and
// the game's notification flag of a databases-ready. The inventory is the
// game's (GetInventory). App installs it.
class IPremiumShowChannelHost {
public:
    virtual ~IPremiumShowChannelHost() = default;
    virtual CGameParameters* GetGameParameters() = 0;
    virtual IChannelDatabaseFeature* GetDatabaseFeature() = 0;
    // Sets the session state's set-list type, keeping the old one as the
    // previous when it changes.
    virtual void SetSetlistType(u32 kind) = 0;
    virtual bool IsOnboarding() = 0;
    virtual void NotifyDatabasesReady() = 0;
};

class CQBTVPremiumShowChannel : public CQBTVChannel {
public:
    static constexpr u32 kMaxSetlistTracks = 20;
    static constexpr u32 kMaxSetlistItems = 80;
    static constexpr u32 kMaxActiveShows = 12;
    static constexpr u32 kMaxEntryTracks = 9;
    static constexpr i64 kStartDelayMs = 5000;
    static constexpr i64 kCurrentTimeLeadMs = 60000;
    enum EActiveShowsQuery : u32 { QUERY_NOT_ASKED = 0, QUERY_ASKED = 1, QUERY_ANSWERED = 2 };
    enum EStatement : i32 {
        STATEMENT_ENTRY_TRACKS = 4,
        STATEMENT_ENTRY_ITEMS = 5,
        STATEMENT_SHOW_TRACKS = 6,
        STATEMENT_SHOW_ITEMS = 7,
        STATEMENT_ON_DEMAND_TRACK = 8,
        STATEMENT_RESULTS_ITEM = 9,
        STATEMENT_ACTIVE_SHOWS = 10,
    };

    struct SActiveShow {
        i32 m_iPremiumShowId = -1;
        u32 m_auEntryTrackIds[kMaxEntryTracks] = {};
        u32 m_uTrackCount = 0;
    };
    struct SActiveShows {
        SActiveShow m_aShows[kMaxActiveShows];
        u32 m_uCount = 0;
    };

    explicit CQBTVPremiumShowChannel(IPremiumShowChannelHost* host, i32 localUserId = -1);
    ~CQBTVPremiumShowChannel() override;

    void StartPremiumShow(i32 showId, i32 tier, i32 playThroughIndex, i32 furtherValue, const CTimeValue& start);
    void StartEntryRequirement(i32 showId, i32 entryRequirementId, const CTimeValue& start);
    void StartOnDemandTracks(const u32* trackIds, u32 count, const CTimeValue& start);
    void ClearSetlist();
    void Update() override;

    bool GetPremiumShowId(i32& out) const;
    bool GetPremiumShowTier(i32& out) const;
    // Whether a song of the premium show that started last has already told
    // the rewards service the show's id; each start of a show clears it.
    bool IsPremiumShowReported() const { return m_bPremiumShowReported != 0; }
    void SetPremiumShowReported() { m_bPremiumShowReported = 1; }
    bool HasNoPlayThrough() const { return m_bNoPlayThrough != 0; }
    void SetNoPlayThrough() { m_bNoPlayThrough = 1; }
    // The running shows whose entry tracks hold the track, in table order.
    u32 FindShowsRequiringTrack(u32 trackId, i32 (&out)[kMaxActiveShows]) const;
    // "@currentTimeInMs": the remote time plus a minute.
    i32 BindCurrentTimeInMs(SqlStatement* statement);

    // Listeners.
    void OnDatabasesReady();
    void OnDatabasesReadyWith(CDatabase*) { OnDatabasesReady(); }
    void OnDatabasesChangedListener() {}
    void OnGameParametersLoaded(CGameParameters* parameters);
    void OnOnDemandEnded();
    void OnOnDemandEndedEvent(u32, u32, u32, uptr) { OnOnDemandEnded(); }

    const SPremiumSetlist& GetSetlist() const { return m_Setlist; }
    u32 GetActiveShowsQueryState() const { return m_eActiveShowsQuery; }
    u32 GetActiveShowCount() const { return m_ActiveShows.m_uCount; }
    const SActiveShow& GetActiveShow(u32 i) const { return m_ActiveShows.m_aShows[i]; }
    u32 GetSetlistTrackCount() const { return m_aSetlistTracks.m_uCount; }
    const SScheduledTrack& GetSetlistTrack(u32 i) const { return m_aSetlistTracks.m_aTracks[i]; }
    u32 GetSetlistItemCount() const { return m_aSetlistItems.Count(); }
    const CScheduledContentRecord& GetSetlistItem(u32 i) const { return m_aSetlistItems.m_aRecords[i]; }
    const CScheduledContentRecord& GetResultsItem() const { return m_ResultsItem; }
    bool UsesOnboardingResults() const { return m_bOnboardingResults != 0; }
    u32 GetRequestCount() const { return u32(m_aRequests.size()); }
    CTimeValue GetResultsDuration() const { return m_tResultsDuration; }
    u32 GetResultsItemId() const { return m_uResultsItemId; }
    u32 GetOnboardingResultsItemId() const { return m_uOnboardingResultsItemId; }
    i32 GetLocalUserId() const { return m_iLocalUserId; }

private:
    bool BuildOnDemand();
    bool BuildEntryRequirement();
    bool BuildPremiumShow();
    void ApplyPlayThrough();
    void AddResultsItems();
    void ResetSetlist();
    void ReleaseOldestRequest();
    void PostLastTrackSet(i32 word);
    bool Submit(const Pointer<SqlRequest>& request);
    void GiveToChannel();

    // SQL worker side, and the completions (game loop).
    i32 BindShowTracks(SqlStatement* statement);
    i32 BindShowItems(SqlStatement* statement);
    i32 BindEntryTracks(SqlStatement* statement);
    i32 BindEntryItems(SqlStatement* statement);
    i32 BindOnDemandTrack(SqlStatement* statement);
    i32 BindResultsItem(SqlStatement* statement);
    i32 BindNow(SqlStatement* statement);
    u32 OnSetlistTrackRow(SqlStatement* statement, SScheduledTrackList& tracks);
    u32 OnSetlistItemRow(SqlStatement* statement, ScheduledContentList& items);
    u32 OnOnDemandTrackRow(SqlStatement* statement, SScheduledTrackList& tracks);
    u32 OnResultsItemRow(SqlStatement* statement, CScheduledContentRecord& item);
    u32 OnActiveShowRow(SqlStatement* statement, SActiveShows& shows);
    void OnSetlistTracksDone(i32 code, SScheduledTrackList& tracks);
    void OnOnDemandTrackDone(i32 code, SScheduledTrackList& tracks);
    void OnSetlistItemsDone(i32 code, ScheduledContentList& items);
    void OnResultsItemDone(i32 code, CScheduledContentRecord& item);
    void OnActiveShowsDone(i32 code, SActiveShows& shows);

    IPremiumShowChannelHost* m_pHost = nullptr;
    u32 m_eActiveShowsQuery = QUERY_NOT_ASKED;
    i32 m_iLocalUserId = -1;
    SPremiumSetlist m_Setlist;
    SScheduledTrackList m_aSetlistTracks;
    ScheduledContentList m_aSetlistItems;
    SActiveShows m_ActiveShows;
    CScheduledContentRecord m_ResultsItem;
    u8 m_bOnboardingResults = 0;
    std::vector<Pointer<SqlRequest>> m_aRequests;
    u8 m_bNoPlayThrough = 1;
    u8 m_bPremiumShowReported = 0;
    CTimeValue m_tResultsDuration = CTimeValue::FromMs(30000);
    u32 m_uResultsItemId = 1046;
    u32 m_uOnboardingResultsItemId = 1027;
    // Build progress: queries asked and completions seen.
    u8 m_bTrackQueryAsked = 0;
    u8 m_bItemQueryAsked = 0;
    u8 m_bTrackQueryDone = 0;
    u8 m_bItemQueryDone = 0;
    bool m_bInstalledStatements = false;
    // Frozen for the worker while a build's queries run.
    std::atomic<u32> m_uOnDemandTrackId{0};
    std::atomic<u32> m_uDefaultResultsId{0};
    std::atomic<i64> m_iNowMs{0};
};

// The premium statements this channel runs (4 to 10), installed as the
// premium-show table while no other is.
const StoredStatements::STable& PremiumShowChannelStatements();
