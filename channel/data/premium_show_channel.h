#pragma once
// The channel that plays set lists started on request: a premium show (a
// timed event in tiers), the entry requirement of one, and on-demand play
// of chosen tracks, each followed by a results screen. It also keeps the
// premium shows running now with their entry tracks.
#include "channel/data/channel.h"
#include "core/ref/ref_counted.h"
#include "game/rules/premium_show_queries.h"

#include <vector>

class SqlRequest;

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

// What the premium-show channel needs from layers above it: the remote
// time, the inventory's database and readiness, cancelling requests, the
// session state's set-list type, the game parameters and onboarding flag,
// and the notification flag of a databases-ready. App installs it.
class IPremiumShowChannelHost {
public:
    virtual ~IPremiumShowChannelHost() = default;
    virtual CTimeValue GetRemoteTime() = 0;
    virtual bool IsInventoryReady() = 0;
    // Queues a request on the inventory's database; false when not queued.
    virtual bool SubmitRequest(const Pointer<SqlRequest>& request) = 0;
    virtual void CancelRequests(std::vector<Pointer<SqlRequest>>& requests) = 0;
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

    explicit CQBTVPremiumShowChannel(IPremiumShowChannelHost* host, i32 localUserId = -1);
    ~CQBTVPremiumShowChannel() override;

    void StartPremiumShow(i32 showId, i32 tier, i32 playThroughIndex, i32 furtherValue, const CTimeValue& start);
    void StartEntryRequirement(i32 showId, i32 entryRequirementId, const CTimeValue& start);
    void StartOnDemandTracks(const u32* trackIds, u32 count, const CTimeValue& start);
    void ClearSetlist();
    void Update() override;

    bool GetPremiumShowId(i32& out) const;
    bool GetPremiumShowTier(i32& out) const;
    bool HasNoPlayThrough() const { return m_bNoPlayThrough != 0; }
    void SetNoPlayThrough() { m_bNoPlayThrough = 1; }
    // The running shows whose entry tracks hold the track, in table order.
    u32 FindShowsRequiringTrack(u32 trackId, i32 (&out)[kMaxActiveShows]) const;
    // "@currentTimeInMs": the remote time plus a minute.
    i32 BindCurrentTimeInMs(SqlStatement* statement);

    // Listeners.
    void OnDatabasesReady();
    void OnDatabasesChanged() {}
    void OnGameParametersLoaded();
    void OnOnDemandEnded();

    const SPremiumSetlist& GetSetlist() const { return m_Setlist; }
    u32 GetActiveShowsQueryState() const { return m_eActiveShowsQuery; }
    u32 GetActiveShowCount() const { return m_uActiveShowCount; }
    const SActiveShow& GetActiveShow(u32 i) const { return m_aActiveShows[i]; }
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

    IPremiumShowChannelHost* m_pHost = nullptr;
    u32 m_eActiveShowsQuery = QUERY_NOT_ASKED;
    i32 m_iLocalUserId = -1;
    SPremiumSetlist m_Setlist;
    SScheduledTrackList m_aSetlistTracks;
    ScheduledContentList m_aSetlistItems;
    SActiveShow m_aActiveShows[kMaxActiveShows];
    u32 m_uActiveShowCount = 0;
    CScheduledContentRecord m_ResultsItem;
    u8 m_bOnboardingResults = 0;
    std::vector<Pointer<SqlRequest>> m_aRequests;
    u8 m_bNoPlayThrough = 1;
    CTimeValue m_tResultsDuration = CTimeValue::FromMs(30000);
    u32 m_uResultsItemId = 1046;
    u32 m_uOnboardingResultsItemId = 1027;
    // Build progress: queries asked and completions seen.
    u8 m_bTrackQueryAsked = 0;
    u8 m_bItemQueryAsked = 0;
    u8 m_bTrackQueryDone = 0;
    u8 m_bItemQueryDone = 0;
};
