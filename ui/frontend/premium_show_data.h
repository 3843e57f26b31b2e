#pragma once
// The premium shows running now, as the premium-show menus and the channel
// callbacks show them: one record per show (at most 12), filled from the
// channel databases through the inventory's SQL connection and from the
// player's leaderboard entry of each show. The manager lists the shows,
// then each record loads its leaderboard entry and its details step by
// step. Game thread only; rows are read on the database worker into the
// request that asked for them and taken over at its completion.
#include "core/base/delegate.h"
#include "core/base/types.h"
#include "core/ref/ref_counted.h"
#include "core/string/string.h"
#include "core/type/object.h"
#include "core/type/type_info.h"
#include "game/payload/content_handle.h"
#include "game/rules/inventory.h"
#include "game/session/event_callback.h"

#include <vector>

class CPremiumShowDataManager;
class CPremiumShowRequest;

// The player's entry on a show's leaderboard, as the leaderboard service
// delivers it; a value the entry does not carry counts as 0.
struct SPremiumShowLeaderboardEntry {
    // The show the entry is for (a combined answer holds several).
    i32 m_iShowId = -1;
    i32 m_iLeaderboardId = -1;
    u32 m_auRank[2] = {};
    u32 m_auScore[2] = {};
    bool m_bHasTier = false;
    i32 m_iTier = 0;
    bool m_bHasPlayThrough = false;
    i32 m_iPlayThroughCount = 0;
    // Which of the first two reward displays the show info shows.
    i32 m_iSelector = 0;
};

// The answer of a leaderboard query: whether it succeeded, and the entries
// found (none for a player without one).
struct SPremiumShowLeaderboardAnswer {
    bool m_bSuccess = false;
    std::vector<SPremiumShowLeaderboardEntry> m_entries;
};

// The current channel's leaderboards, as the channel layer (above the UI)
// installs them. Queries are for the primary user; the answer comes later
// through the delegate.
class IPremiumShowLeaderboards {
public:
    using Answer = Delegate<void(const SPremiumShowLeaderboardAnswer&)>;
    virtual ~IPremiumShowLeaderboards() = default;
    // The schedule has a current channel whose leaderboard adapter is not
    // unavailable (state 3).
    virtual bool IsAvailable() = 0;
    // The channel's next request number.
    virtual i32 NextRequestNumber() = 0;
    // The query's id, or -1 when it could not be started (no answer comes).
    virtual i32 Query(const i32* leaderboardIds, u32 count, i32 requestNumber, i32 priority, const Answer& answer) = 0;
    // Withdraws a query; its answer never comes.
    virtual void Cancel(i32 queryId) = 0;
};

struct SPremiumShowRequirement {
    i32 m_iId = -1;
    i32 m_iTrackId = -1;
    i32 m_iRequiredStars = 0;
    i32 m_iRequiredDifficulty = 0;
    CFixedString<128> m_szTitle;
    CFixedString<128> m_szArtist;
    u32 m_uCoverImageRevision = 0;
    u8 m_auKey[16] = {};
    u8 m_auCounter[16] = {};
    i32 m_iOwnedQuantity = 0;
};

// What query 1 reads of a show.
struct SPremiumShowDetails {
    i32 m_iSkipItemId = -1;
    CFixedString<128> m_szTitle;
    i32 m_aiSkipPrices[3] = {};
    CFixedString<128> m_aszSkipProductIds[3];
    i64 m_iStartTime = 0;
    i64 m_iLength = 0;
    i32 m_iMaxPlayThroughCount = -1;
    CFixedString<128> m_szReplayProductId;
    i32 m_iReplayPrice = 0;
    i32 m_iLeaderboardId = -1;
    u8 m_auImageKey[16] = {};
    u8 m_auImageCounter[16] = {};
    u32 m_uTier1TopPrize = 0xFFFFFFFFu;
    i32 m_iSkipItemQuantity = 0;
    u32 m_uLargeImageRevision = 0;
    CFixedString<256> m_szImageLocation;
};

// One prize of a show: its picture, its text and its kind (-2 none).
struct SPremiumShowPrize {
    CFixedString<128> m_szImageUrl;
    CFixedString<64> m_szInfo;
    i32 m_iType = -2;
};

class CPremiumShowData : public IObject {
    ENGINE_TYPE(CPremiumShowData)
public:
    enum ELoadState : u32 {
        kIdle = 0,
        kWaitingForLeaderboard = 1,
        kLeaderboardRequested = 2,
        kLeaderboardAnswered = 3,
        kLoadingDetails = 4,
        kLoaded = 5,
    };
    enum EStep : u32 { kStepDetails = 0, kStepArtists = 1, kStepTracks = 2, kStepRequirements = 3, kStepRewards = 4,
                       kSteps = 5 };
    enum EStepState : u8 { kStepNotStarted = 0, kStepStarted = 1, kStepDone = 2 };
    static constexpr u32 kMaxArtists = 3;
    static constexpr u32 kMaxTracks = 6;
    static constexpr u32 kMaxRequirements = 3;

    CPremiumShowData() = default;
    CPremiumShowData(i32 showId, i32 leaderboardId) : m_iShowId(showId), m_iLeaderboardId(leaderboardId) {}
    ~CPremiumShowData() override;
    CPremiumShowData(const CPremiumShowData&) = delete;
    CPremiumShowData& operator=(const CPremiumShowData&) = delete;

    i32 GetShowId() const { return m_iShowId; }
    // The manager holding it, or null.
    CPremiumShowDataManager* GetManager() const { return m_pManager; }
    i32 GetLeaderboardId() const { return m_iLeaderboardId; }
    u32 GetLoadState() const { return m_uLoadState; }
    bool NeedsLeaderboard() const { return m_bNeedsLeaderboard != 0; }
    bool NeedsDetails() const { return m_bNeedsDetails != 0; }
    bool IsLeaderboardAnswered() const { return m_bLeaderboardAnswered != 0; }
    i32 GetTier() const { return m_iTier; }
    i32 GetPlayThroughCount() const { return m_iPlayThroughCount; }
    const SPremiumShowLeaderboardEntry& GetLeaderboardEntry() const { return m_entry; }
    const SPremiumShowDetails& GetDetails() const { return m_details; }
    const ContentHandle& GetImage() const { return m_image; }
    u32 GetArtistCount() const { return m_uArtists; }
    const char* GetArtist(u32 i) const { return i < m_uArtists ? m_aszArtists[i].c_str() : ""; }
    u32 GetTrackCount() const { return m_uTracks; }
    const char* GetTrackText(u32 i) const { return i < m_uTracks ? m_aszTracks[i].c_str() : ""; }
    u32 GetRequirementCount() const { return m_uRequirements; }
    const SPremiumShowRequirement& GetRequirement(u32 i) const { return m_aRequirements[i < kMaxRequirements ? i : 0]; }
    u8 GetStepState(u32 step) const { return step < kSteps ? m_auSteps[step] : u8(kStepNotStarted); }
    i32 GetLeaderboardQueryId() const { return m_iLeaderboardQuery; }
    u32 GetPendingRequestCount() const { return u32(m_pending.size()); }
    // The play-through count bound for the entry requirements: one less
    // than the show's maximum once the player has reached it.
    i32 RequirementPlayThrough() const;

    // The reward step (the last detail step) is the reward displays'; they
    // mark it done.
    void SetRewardStepDone() { m_auSteps[kStepRewards] = kStepDone; }

    // The player's place in the show (-1 not started) and, per entry
    // requirement, the tier for which it was met (-1 never). Kept by the
    // player's progress record, not by the show's queries.
    i32 GetProgress() const { return m_iProgress; }
    i32 GetRequirementProgress(u32 i) const { return i < kMaxRequirements ? m_aiRequirementProgress[i] : -1; }
    void SetProgress(i32 progress) { m_iProgress = progress; }
    void SetRequirementProgress(u32 i, i32 tier) {
        if (i < kMaxRequirements) m_aiRequirementProgress[i] = tier;
    }
    // The difficulty the player's progress was recorded at (-1 none) and
    // the progress record's text (at most 24 characters).
    i32 GetProgressDifficulty() const { return m_iProgressDifficulty; }
    void SetProgressDifficulty(i32 difficulty) { m_iProgressDifficulty = difficulty; }
    const char* GetProgressText() const { return m_szProgressText.c_str(); }
    void SetProgressText(const char* text) { m_szProgressText.Assign(text ? text : ""); }
    // The prizes: two first-prize sets (the variant value 1 picks the
    // second) and two further prizes. Kept by the show's reward record,
    // not by the show's queries.
    static constexpr u32 kPrizeSets = 2;
    const SPremiumShowPrize& GetFirstPrize(u32 set) const { return m_aFirstPrizes[set < kPrizeSets ? set : 0]; }
    const SPremiumShowPrize& GetOtherPrize(u32 i) const { return m_aOtherPrizes[i < kPrizeSets ? i : 0]; }
    i32 GetPrizeVariant() const { return m_iPrizeVariant; }
    void SetFirstPrize(u32 set, const SPremiumShowPrize& prize) {
        if (set < kPrizeSets) m_aFirstPrizes[set] = prize;
    }
    void SetOtherPrize(u32 i, const SPremiumShowPrize& prize) {
        if (i < kPrizeSets) m_aOtherPrizes[i] = prize;
    }
    void SetPrizeVariant(i32 variant) { m_iPrizeVariant = variant; }
    // The programme the reward requests name: the show's own id.
    i32 GetProgrammeId() const { return m_iShowId; }

    // Forgets the requirements and their loaded mark and steps the record
    // back so that they are read again.
    void ForgetRequirements();

private:
    friend class CPremiumShowDataManager;
    friend class CPremiumShowRequest;

    // Clears the reward and detail steps and cancels their requests.
    void ClearSteps();
    void CancelLeaderboardQuery(IPremiumShowLeaderboards* leaderboards);
    // (load state machine) one frame.
    void Advance(IPremiumShowLeaderboards* leaderboards, bool combinedPending);
    bool StartLeaderboardQuery(IPremiumShowLeaderboards* leaderboards);
    bool AdvanceDetails();
    void StartStep(u32 step);
    void OnLeaderboardAnswer(const SPremiumShowLeaderboardAnswer& answer);
    void TakeEntry(const SPremiumShowLeaderboardEntry* entry);
    // The completion of one of its requests (game thread).
    void OnRequestDone(CPremiumShowRequest& request);
    void Forget(CPremiumShowRequest& request);

    i32 m_iShowId = -1;
    i32 m_iLeaderboardId = -1;
    SPremiumShowPrize m_aFirstPrizes[kPrizeSets];
    SPremiumShowPrize m_aOtherPrizes[kPrizeSets];
    i32 m_iPrizeVariant = 0;
    u32 m_uLoadState = kIdle;
    u8 m_bNeedsLeaderboard = 0;
    u8 m_bNeedsDetails = 0;
    u8 m_bLeaderboardAnswered = 0;
    i32 m_iTier = 0;
    i32 m_iPlayThroughCount = 0;
    SPremiumShowLeaderboardEntry m_entry;
    SPremiumShowDetails m_details;
    ContentHandle m_image;
    CFixedString<128> m_aszArtists[kMaxArtists];
    u32 m_uArtists = 0;
    CFixedString<128> m_aszTracks[kMaxTracks];
    u32 m_uTracks = 0;
    SPremiumShowRequirement m_aRequirements[kMaxRequirements];
    u32 m_uRequirements = 0;
    u8 m_auSteps[kSteps] = {};
    std::vector<Pointer<SqlRequest>> m_pending;
    CPremiumShowDataManager* m_pManager = nullptr;
    i32 m_iLeaderboardQuery = -1;
    i32 m_iProgress = -1;
    i32 m_aiRequirementProgress[kMaxRequirements] = {-1, -1, -1};
    i32 m_iProgressDifficulty = -1;
    CFixedString<25> m_szProgressText;
};

class CPremiumShowDataManager : public IObject {
    ENGINE_TYPE(CPremiumShowDataManager)
public:
    static constexpr u32 kMaxShows = 12;
    static constexpr u32 kMaxCombinedBoards = 20;
    enum EState : u32 { kIdle = 0, kListRequested = 1, kListing = 2, kListed = 3, kLoadingShows = 4, kLoaded = 5 };
    static constexpr const char* kListStatement =
        "SELECT DISTINCT PremiumShow.Title, PremiumShow.Id, PremiumShow.StartTimeStamp, PremiumShow.ValidForDuration, "
        "PremiumShow.LeaderboardId, Definitions.Track.Artist, PremiumShow.SquareImageRevision, "
        "PremiumShow.EncryptionKey, PremiumShow.EncryptionCounter, PremiumShow.Description FROM PremiumShow "
        "INNER JOIN PremiumShowTrack INNER JOIN Definitions.Track ON PremiumShow.Id=PremiumShowTrack.PremiumShowId "
        "AND PremiumShowTrack.TrackId=Definitions.Track.Id WHERE ( ( PremiumShow.StartTimeStamp + "
        "PremiumShow.ValidForDuration ) > @currentTimeInMs ) AND ( PremiumShow.StartTimeStamp <= @currentTimeInMs );";

    CPremiumShowDataManager();
    ~CPremiumShowDataManager() override;
    CPremiumShowDataManager(const CPremiumShowDataManager&) = delete;
    CPremiumShowDataManager& operator=(const CPremiumShowDataManager&) = delete;

    // Installed by the channel layer (null: no leaderboards).
    static void SetLeaderboards(IPremiumShowLeaderboards* leaderboards);
    static IPremiumShowLeaderboards* GetLeaderboards();

    // Each frame, from the game layer.
    void Update();
    // Starts a list load when idle and a refresh was asked; clears the ask.
    void CommitPendingFlag();
    void SetShowToReload(i32 showId) { m_iShowToReload = showId; }
    void ReloadShow(i32 showId, bool needsLeaderboard, bool needsDetails);
    void Reset();
    void Cancel();
    CPremiumShowData* FindShow(i32 showId) const;

    u32 GetState() const { return m_uState; }
    // Listing or loading shows: the records may change under a reader.
    bool IsBusy() const { return m_uState != kIdle && m_uState != kLoaded; }
    bool IsListDone() const { return m_bListDone != 0; }
    bool IsLoaded() const { return m_bLoaded != 0; }
    bool IsRefreshRequested() const { return m_bRefreshRequested != 0; }
    i32 GetShowToReload() const { return m_iShowToReload; }
    bool AreLeaderboardsPending() const { return m_bLeaderboardsPending != 0; }
    i32 GetCombinedQueryId() const { return m_iCombinedQuery; }
    u32 GetShowCount() const { return u32(m_records.size()); }
    CPremiumShowData* GetShow(u32 i) const { return i < m_records.size() ? m_records[i] : nullptr; }
    const Pointer<SqlRequest>& GetListRequest() const { return m_pListRequest; }

private:
    friend class CPremiumShowData;
    friend class CPremiumShowRequest;

    // The inventory changed (owned skips and tracks): list again at the
    // next commit.
    void OnInventoryUpdated();
    void StartList();
    void OnListDone(CPremiumShowRequest& request);
    void StartCombinedQuery();
    void OnCombinedAnswer(const SPremiumShowLeaderboardAnswer& answer);
    void PrepareRecord(CPremiumShowData& record);
    void DestroyRecords();
    static void PostLeaderboardError();

    u32 m_uState = kIdle;
    Pointer<SqlRequest> m_pListRequest;
    InventoryUpdatedCallback m_inventoryGuard;
    u8 m_bListDone = 0;
    u8 m_bLoaded = 0;
    std::vector<CPremiumShowData*> m_records;
    u8 m_bRefreshRequested = 1;
    i32 m_iShowToReload = -1;
    u8 m_bLeaderboardsPending = 0;
    i32 m_iCombinedQuery = -1;
};
