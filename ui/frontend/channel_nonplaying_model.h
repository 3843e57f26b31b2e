#pragma once
// What the channel mode's results and non-playing movies show between songs:
// the message panel, the totems of the last song's players, the rewards
// revealed one by one, the song goals and the rivals standings. One object,
// owned by whoever runs the channel mode's front end; game-loop thread only,
// except the shop queries' rows, which the inventory's worker hands over
// under a lock.
#include "core/base/delegate.h"
#include "core/base/types.h"
#include "core/ref/ref_counted.h"
#include "core/string/string.h"
#include "game/payload/content_handle.h"
#include "game/rules/inventory.h"

#include <memory>
#include <mutex>
#include <vector>

class CSongGoalTracker;
class CStringTableWrapper;
class SqlStatement;

// A reward as a reward-pack list holds it, or as the binders hand it over.
struct SRewardPackRecord {
    i32 m_iPackId = 0;
    CFixedString<64> m_szName;
    CFixedString<240> m_szDescription;
    i32 m_iItemId = 0;
    u32 m_uQuantity = 0;
    u32 m_uValue = 0;
    u32 m_uKind = 0;
};

// One reward as a results screen shows it.
struct CRewardDisplayItem {
    u32 m_uKind = 0;
    i32 m_iItemId = 0;
    u32 m_uQuantity = 0;
    CFixedString<64> m_szTitle;
    CFixedString<240> m_szText;
    CFixedString<128> m_szImage;
};

class CNonPlayingMessagePanel;

namespace NonPlayingHooks {
// One player of the last song as its standings ranked it.
struct SAwardRow {
    CFixedString<64> m_szName;
    u32 m_uCardId = 0;
    u32 m_uHighwayId = 0;
    u8 m_bLocal = 0;
    u8 m_bOther = 0;  // clear on the local player's row
    i32 m_iRivalIndex = -1;
};
// The message the overview feed shows now.
struct SFeedMessage {
    u32 m_uKind = 0;
    CFixedString<256> m_aszText[4];
    CFixedString<128> m_aszImage[3];
    u8 m_abFlags[2] = {};  // show diamond, show line
};
// The channel session's current-track record.
struct SCurrentTrack {
    CFixedString<128> m_szTitle, m_szArtist;
    u32 m_uMode = 0;  // 3: the rivals arena
    u32 m_uTrackId = 0;
    u32 m_uLeaderboardId = 0xFFFFFFFFu;
    u8 m_bFlag = 0;
    u32 m_uImageRevision = 0;
};
// A marketing message as the marketing service delivers it.
struct SMarketingMessage {
    u32 m_uId = 0;
    CFixedString<128> m_szTitle, m_szBody;
    CFixedString<128> m_aszArt[3];
};
// One song leaderboard row.
struct SLeaderboardRow {
    CFixedString<64> m_szName;
    u32 m_uRank = 0;
    i32 m_iDifficulty = -1;
    u64 m_uScore = 0;
};
// What the model reads of the layers above the front end (the channel
// session, the leaderboards, the marketing feed, the game type); installed
// by the application. None installed: no track, no rows, no feed message.
class IServices {
public:
    virtual ~IServices() = default;
    // The players of the last song's standings; the count written.
    virtual u32 ReadAwardRows(SAwardRow* out, u32 capacity) = 0;
    // A game type exists and is active.
    virtual bool IsGameTypeActive() = 0;
    // The feed's current message; false when it has none.
    virtual bool ReadFeedMessage(SFeedMessage& out) = 0;
    // The current-track record; false while it is not valid.
    virtual bool ReadCurrentTrack(SCurrentTrack& out) {
        (void)out;
        return false;
    }
    // The session's song dialog of the current track, its favourites.
    virtual void OpenSongDialog() {}
    virtual void AddToFavourites() {}
    virtual void ReloadFavourites() {}
    // The kill switch's answer for a service index.
    virtual bool IsServiceAvailable(u32 index) {
        (void)index;
        return true;
    }
    // A premium show of that id is known.
    virtual bool HasPremiumShow(u32 id) {
        (void)id;
        return false;
    }
    // Queues the first ten rows of the leaderboard, answered through
    // CQBTVNonPlayingModel::OnSongLeaderboard; the query id, or -1 when the
    // adapter is busy or there is no primary user.
    virtual i32 RequestSongLeaderboard(u32 leaderboardId) {
        (void)leaderboardId;
        return -1;
    }
    // Lets the query run next.
    virtual void PrioritiseLeaderboardQuery(i32 queryId) { (void)queryId; }
    // Runs the current channel's rivals leaderboard (0 A, 1 B) once its
    // channel is ready and its request slots are idle, answered through
    // CQBTVNonPlayingModel::OnRivalsLeaderboard; false when it did not run.
    virtual bool RequestRivalsLeaderboard(u32 which) {
        (void)which;
        return false;
    }
    // The current channel's schedule slots.
    virtual u32 GetScheduleSlotCount() { return 0; }
    // The message id the overview feed waits for.
    virtual u32 GetFeedMessageId() { return 0; }
    // Queues a marketing request for one message; its items reach
    // CNonPlayingMessagePanel::OnItem and its end OnDone. False when it
    // was refused.
    virtual bool RequestMarketingMessage(u32 messageId, CNonPlayingMessagePanel& panel) {
        (void)messageId;
        (void)panel;
        return false;
    }
    // The feed's catalogue queries for a received message; its tiles from
    // what it holds.
    virtual void QueryCatalog(const SMarketingMessage& message) { (void)message; }
    virtual void BuildTiles() {}
    // The feed's frame, and its change mark, taken (cleared) by the read.
    virtual void UpdateFeed(f32 step) { (void)step; }
    virtual bool TakeFeedChange() { return false; }
};
void SetServices(IServices* services);
IServices* GetServices();
// The game's string-table wrapper the reveal texts go through (null: a
// wrapper of the loaded tables that shows no keys).
void SetStrings(CStringTableWrapper* strings);
CStringTableWrapper* GetStrings();
}  // namespace NonPlayingHooks

// The panel of one marketing message.
class CNonPlayingMessagePanel {
public:
    void Fill(const NonPlayingHooks::SFeedMessage& message);
    void Clear();
    // Clears the panel and asks for the feed's message.
    void Request();
    // The request's item: the first one is kept; whether more are wanted.
    bool OnItem(const NonPlayingHooks::SMarketingMessage& item);
    // The request's end (1 success).
    void OnDone(u32 result);
    bool IsRequestPending() const { return m_bRequestPending; }
    u32 GetMessageCount() const { return u32(m_messages.size()); }

    CFixedString<128> m_szMainText, m_szSubText, m_szLineText, m_szTrackDetails, m_szMoreDetails;
    CFixedString<260> m_szBackground, m_szBanner, m_szIcon;
    u8 m_bShowDiamond = 0, m_bShowLine = 0, m_bShowSpinner = 0;

private:
    std::vector<NonPlayingHooks::SMarketingMessage> m_messages;
    bool m_bRequestPending = false;
    bool m_bFirstItem = true;
};

class CQBTVNonPlayingModel {
public:
    static constexpr u32 kDefaultCard = 573;
    static constexpr u32 kDefaultHighway = 787;
    static constexpr u32 kTotemRows = 10;
    static constexpr u32 kMaxAwards = 7;
    static constexpr u32 kMaxGoals = 6;
    static constexpr u32 kMaxAchieved = 20;
    static constexpr u32 kMaxStandings = 10;
    static constexpr u32 kMaxRivals = 9;
    static constexpr u32 kLocalRivalId = 1000;
    static constexpr u32 kSongGoalKind = 1000;
    static constexpr f32 kTotemCardDelay = 0.5f;
    static constexpr f32 kTotemHighwayDelay = 0.6f;
    static constexpr const char* kPlaysImage = "img://art/ui/images/QBTV/Icons/playTokenIcon_large.img";

    using Completion = Delegate<void()>;

    struct SPlayerCardRecord {
        i32 m_iItemId = 0;
        CFixedString<260> m_szSmallImage, m_szMediumImage;
        ContentHandle m_tContent;
        u8 m_bLoaded = 0;
    };
    struct SHighwayRecord : CRefCounted {
        i32 m_iItemId = 0;
        CFixedString<128> m_szImage;
        CFixedString<128> m_szName;
        CFixedString<260> m_szDataPath;
        ContentHandle m_tContent;
        u8 m_bLoaded = 0;
        Completion m_completion;
    };
    struct SAwardEntry {
        u32 m_uState = 0;
        u32 m_uKind = 0;
        i32 m_iItemId = 0;
        Completion m_completion;
        u32 m_uQuantity = 0;
        u32 m_uValue = 0;
        CFixedString<64> m_szTitle;
        CFixedString<240> m_szText;
        CFixedString<128> m_aszImage[3];
        CFixedString<128> m_szUnits;
        ContentHandle m_tContent;
    };
    // The first row of a rivals leaderboard's result.
    struct SRivalsResult {
        u32 m_uOwnTotal = 0;
        u32 m_uSecond = 0;
        u32 m_auRivalTotals[kMaxRivals] = {};
        u32 m_uRivalCount = 0;
    };
    struct SStandingsRow {
        u8 m_bOther = 0;
        u32 m_uPlace = 0;
        CFixedString<64> m_szName;
        i32 m_iPoints = 0;
        u32 m_uPreviousTotal = 0;
        u32 m_uTotal = 0;
        u32 m_uMovement = 0;  // 1 same, 2 up, 3 down
        i32 m_iRivalId = -1;
    };

    // Subscribes the events; marks it initialised.
    void Initialise();
    ~CQBTVNonPlayingModel();

    // The game's frame: the timers, the default totems, the message panel.
    void Update(f32 step);
    void BindMovie(u32 movie);
    u32 GetMovie() const { return m_uMovie; }

    // Reveals.
    void ClearAwards();
    // False when seven wait or the record's kind is 2 or 3.
    bool AddAward(const SRewardPackRecord& record, const Completion& completion);
    static void MarkSongGoalAward(SRewardPackRecord& record) { record.m_uKind = kSongGoalKind; }
    void RevealNextReward();
    u32 GetAwardCount() const { return u32(m_awards.size()); }
    const SAwardEntry& GetAward(u32 i) const { return m_awards[i]; }
    u32 GetRevealIndex() const { return m_uRevealIndex; }
    i32 GetRevealItem() const { return m_iRevealItem; }
    std::vector<CRewardDisplayItem>& GetPrizes() { return m_prizes; }

    // Song goals: the goal indices a notification carries.
    void OnSongGoalAchieved(const u32* indices, u32 count);
    // The goals' medal levels as the SongGoals feature answered them.
    void SetSongGoals(const u32* medals, u32 count);
    // The SongGoals feature's answer.
    void OnSongGoals(CSongGoalTracker* tracker);
    void ClearAchievedGoals();
    u32 GetGoalCount() const { return m_uGoals; }
    const std::vector<u32>& GetAchievedGoals() const { return m_achieved; }
    i32 GetLastAchievedGoal() const { return m_iLastAchieved; }
    void SetChannelMode(bool channel) { m_bChannelMode = channel; }

    // Totems.
    void RequestDefaultPlayerCard(u32 id, SPlayerCardRecord& record);
    void RequestDefaultHighway(u32 id, SHighwayRecord& record);
    void RequestHighwayRecord(u32 id, const Pointer<SHighwayRecord>& record);
    void RequestTotemCard();
    void RequestTotemHighway();
    const std::vector<SPlayerCardRecord>& GetTotemCards() const { return m_cards; }
    const std::vector<Pointer<SHighwayRecord>>& GetTotemHighways() const { return m_highways; }
    const SPlayerCardRecord& GetDefaultCard() const { return m_defaultCard; }
    const SHighwayRecord& GetDefaultHighway() const { return *m_defaultHighway; }
    u32 GetTotemCardId(u32 row) const { return m_auCardIds[row]; }
    u32 GetTotemHighwayId(u32 row) const { return m_auHighwayIds[row]; }
    bool IsTotemChainRunning(u32 chain) const { return m_aiChainRow[chain] >= 0; }
    u32 GetQueriesSubmitted() const { return m_uQueriesSubmitted; }
    f32 GetTimer(u32 i) const { return m_afTimers[i]; }

    // Award rows and standings.
    void SetAwardRows(const NonPlayingHooks::SAwardRow* rows, u32 count);
    void SetRivalsResults(const SRivalsResult* a, const SRivalsResult* b);
    void BuildRivalsStandings();
    bool HasRivalsScore() const { return m_bHasA && m_tRivalsA.m_uSecond != 0; }
    const std::vector<SStandingsRow>& GetStandings() const { return m_standings; }
    bool IsRivalPresent() const { return m_bRivalPresent; }
    void SetRivalPresent(bool present) { m_bRivalPresent = present; }

    // Content shown or hidden behind the spinner.
    void UpdateContentVisibility();
    void SetResultsScreenShown(bool shown) { m_bResultsShown = shown; }
    bool IsContentShown() const { return m_bContentShown; }

    // Now playing.
    bool RefreshNowPlaying();
    void RefreshRecommendation();
    bool IsNowPlayingValid() const { return m_bNowPlaying; }
    const NonPlayingHooks::SCurrentTrack& GetNowPlaying() const { return m_tNowPlaying; }
    const char* GetNowPlayingImage() const { return m_szNowPlayingImage.c_str(); }
    const NonPlayingHooks::SCurrentTrack& GetRecommendation() const { return m_tRecommendation; }
    const char* GetRecommendationImage() const { return m_szRecommendationImage.c_str(); }

    // Leaderboards.
    void RequestSongLeaderboard(u32 leaderboardId);
    void OnSongLeaderboard(u32 result, const NonPlayingHooks::SLeaderboardRow* rows, u32 count);
    const std::vector<NonPlayingHooks::SLeaderboardRow>& GetSongLeaderboardRows() const { return m_songRows; }
    i32 GetSongLeaderboardQuery() const { return m_iSongQuery; }
    void RequestRivalsLeaderboardA();
    void RequestRivalsLeaderboardB();
    // One result row of rivals leaderboard 0 (A) or 1 (B); result 1 is a
    // success.
    void OnRivalsLeaderboard(u32 which, u32 result, const SRivalsResult& row);
    u32 GetRivalsRowCount(u32 which) const { return which == 0 ? m_uRowsA : m_uRowsB; }
    bool CopyScheduleSlots() const;
    u32 GetFriendsCount() const { return m_uFriends; }
    void ClearFriendsCount() { m_uFriends = 0; }
    // The friends' rows on the track's board, at most 20 (further rows are
    // passed over); every row past the count reads empty.
    static constexpr u32 kMaxFriendsRows = 20;
    static constexpr u32 kCloseFriendRow = 3;
    static constexpr u32 kHighestFriendRow = 4;
    void SetFriendsRows(const NonPlayingHooks::SLeaderboardRow* rows, u32 count);
    u32 GetFriendsRowCount() const { return m_uFriendsRows; }
    const NonPlayingHooks::SLeaderboardRow& GetFriendsRow(u32 index) const;
    const NonPlayingHooks::SLeaderboardRow& GetCloseFriendRow() const { return GetFriendsRow(kCloseFriendRow); }
    const NonPlayingHooks::SLeaderboardRow& GetHighestFriendRow() const { return GetFriendsRow(kHighestFriendRow); }

    // The reward-pack lists 0 to 3.
    static constexpr u32 kRewardLists = 4;
    static constexpr u32 kRewardsPerList = 8;
    void RequestRewardPacks();
    const std::vector<SRewardPackRecord>& GetRewardList(u32 i) const { return m_rewardLists[i]; }
    // 1 waiting for the inventory, 2 once it is ready (the timers run).
    u32 GetInventoryWait() const { return m_uInventoryWait; }
    // The game-layer setting the reward packs are asked with.
    void SetRewardPackSetting(i32 value) { m_iRewardPackSetting = value; }

    bool IsPremiumShowUnlocked() const { return m_bPremiumUnlocked; }
    i32 GetUnlockedPremiumShow() const { return m_iUnlockedShow; }
    bool IsButtonRegistered(u32 index) const { return index < kButtons && m_abButtons[index]; }
    bool IsLeaderboardRefreshPending() const { return m_bLeaderboardRefresh; }
    bool AreGoalsReceived() const { return m_bGoalsReceived; }

    CNonPlayingMessagePanel& GetMessagePanel() { return m_panel; }
    // The feed's message changed: the panel follows it.
    void OnFeedChanged();

private:
    enum EChain : u32 { kCardChain = 0, kHighwayChain = 1 };
    enum ETimer : u32 { kTotemCards = 0, kTotemHighways = 1, kRivalsA = 2, kRivalsB = 3 };
    enum EQuery : u32 { kQueryDefaultCard, kQueryDefaultHighway, kQueryHighway, kQueryTotemCard,
                        kQueryTotemHighway, kQueryReward };
    // What the worker read of one row.
    struct SRow {
        bool m_bFound = false;
        i32 m_aiInts[18] = {};
        CFixedString<240> m_aszTexts[4];
        f32 m_fValue = 0.0f;
        bool m_bHasKey = false;
        u8 m_aKey[16] = {}, m_aCounter[16] = {};
    };
    struct SQuery {
        CQBTVNonPlayingModel* m_pModel = nullptr;
        EQuery m_eQuery = kQueryDefaultCard;
        const char* m_pszParameter = "";
        i32 m_iParameter = 0;
        u32 m_uRewardKind = 0;
        Pointer<SqlRequest> m_request;
        std::mutex m_lock;  // the worker writes the rows
        std::vector<SRow> m_rows;
        void Bind(SqlStatement* s);
        u32 Row(SqlStatement* s);
        void Done();
    };

    bool Submit(EQuery query, const char* text, const char* parameter, i32 value, u32 rewardKind = 0);
    void OnDone(SQuery* query);
    void FinishAward();
    void RevealFromRow(SAwardEntry& entry, u32 kind, const SRow& row);
    void FillCard(SPlayerCardRecord& record, const SRow& row);
    void FillHighway(SHighwayRecord& record, const SRow& row, bool withDataPath);
    void NextTotemRow(u32 chain);
    void StartTotems(u32 chain);
    void Subscribe(bool on);
    void CancelPending();
    void OnAwardsDone(u32, u32, u32, uptr);
    void OnAssetHide(u32, u32, u32, uptr);
    void OnAssetShow(u32, u32, u32, uptr);
    void OnChannelChangeRequested(u32, u32, u32, uptr) { m_bRivalPresent = false; }
    void OnPremiumShowUnlock(u32, u32, u32, uptr);
    void OnReplayPressed(u32, u32, u32, uptr);
    void OnButtonPressed(u32, u32, u32, uptr);
    void OnRegisterButton(u32, u32, u32, uptr);
    void OnUnregisterButton(u32, u32, u32, uptr);
    void OnFavouriteAdded(u32, u32, u32, uptr);
    void OnGuideEntered(u32, u32, u32, uptr);
    void OnChannelChangeCompleted(u32, u32, u32, uptr);
    void OnSongBegin(u32, u32, u32, uptr);
    void OnSongEnd(u32, u32, u32, uptr);
    void OnGoalAchieved(u32, u32, u32, uptr);
    void OnSetlistPosition(u32, u32, u32, uptr);
    void OnRewardPackItems(u32, u32, u32, uptr);
    void SubscribeFavourites(bool on);
    void PostLegendDeactivated();
    void ResetSongGoals();

    bool m_bInitialised = false;
    bool m_bSubscribed = false;
    u32 m_uMovie = 0;
    bool m_bChannelMode = true;

    std::vector<SAwardEntry> m_awards;
    std::vector<CRewardDisplayItem> m_prizes;
    u32 m_uRevealIndex = 0;
    i32 m_iRevealItem = 0;
    std::vector<u8> m_excludedBoosterTypes;

    u32 m_uGoals = 0;
    u32 m_auGoalMedals[kMaxGoals] = {};
    std::vector<u32> m_achieved;
    i32 m_iLastAchieved = -1;

    std::vector<NonPlayingHooks::SAwardRow> m_awardRows;
    u32 m_auCardIds[kTotemRows] = {};
    u32 m_auHighwayIds[kTotemRows] = {};
    std::vector<SPlayerCardRecord> m_cards;
    std::vector<Pointer<SHighwayRecord>> m_highways;
    SPlayerCardRecord m_defaultCard;
    Pointer<SHighwayRecord> m_defaultHighway{new SHighwayRecord()};
    i32 m_aiChainRow[2] = {-1, -1};
    bool m_abRowFound[2] = {};
    std::vector<Pointer<SHighwayRecord>> m_highwayQueue;
    f32 m_afTimers[4] = {};
    bool m_bRevealDefaults = false;
    u32 m_uQueriesSubmitted = 0;

    SRivalsResult m_tRivalsA, m_tRivalsB;
    bool m_bHasA = false, m_bHasB = false;
    std::vector<SStandingsRow> m_standings;
    bool m_bRivalPresent = false;

    static constexpr u32 kButtons = 8;
    bool m_abButtons[kButtons] = {};
    bool m_bFavouritesSubscribed = false;
    bool m_bPremiumUnlocked = false;
    i32 m_iUnlockedShow = -1;
    bool m_bNowPlaying = false;
    NonPlayingHooks::SCurrentTrack m_tNowPlaying, m_tRecommendation;
    CFixedString<260> m_szNowPlayingImage, m_szRecommendationImage;
    std::vector<NonPlayingHooks::SLeaderboardRow> m_songRows;
    i32 m_iSongQuery = -1;
    bool m_bLeaderboardRefresh = false;
    bool m_bGoalsReceived = false;
    u32 m_uRowsA = 0, m_uRowsB = 0;
    u32 m_uFriends = 0;
    NonPlayingHooks::SLeaderboardRow m_aFriendsRows[kMaxFriendsRows];
    u32 m_uFriendsRows = 0;
    i32 m_iSetlistPosition = -1;
    std::vector<SRewardPackRecord> m_rewardLists[kRewardLists];
    u32 m_uRewardList = 0;
    i32 m_iRewardPackSetting = 0;
    u32 m_uInventoryWait = 0;
    bool m_bContentShown = true;
    bool m_bResultsShown = false;
    CNonPlayingMessagePanel m_panel;

    // The card, reward and default queries; the highway queries.
    std::vector<Pointer<SqlRequest>> m_pending, m_pendingHighways;
    std::vector<std::unique_ptr<SQuery>> m_queries;
};
