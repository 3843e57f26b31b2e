#pragma once
// The online leaderboard of one song: ten rows a page, three filters (all
// players, the rows around the player, the player's friends), a header, the
// song's details and, on the channel-mode song board, the player's own
// placing. The concert (quick-play) board and the channel-mode song board
// share the screen. The rows come through two adapters that the layers
// above make (ILeaderboardMenuServices, installed by the composition root);
// the menu keeps one query in flight and drives its Flash member through
// named functions. Game thread only.
#include "core/base/delegate.h"
#include "core/base/types.h"
#include "core/string/string.h"
#include "platform/flash/flash_kit.h"
#include "ui/frontend/online_unavailable_text.h"
#include "ui/frontend/qblive_menu_option.h"
#include "ui/menus/menu.h"

class CDialogRequest;

// One leaderboard row as the menu shows it.
struct SLeaderboardMenuRow {
    u64 rank = 0;
    u64 userId = 0;  // 0: the null online id
    CFixedString<64> name;
    u64 score = 0;
    i32 difficulty = -1;
    u32 crowdRating = 0;  // song rows
};

// A read of one leaderboard.
struct SLeaderboardMenuQuery {
    enum EKind : u32 {
        kByRank = 0,      // count rows from startRank
        kUsers = 2,       // the rows of the listed online ids
        kAroundUser = 3,  // count rows around the input user's own
    };
    static constexpr u32 kMaxIds = 30;
    u32 kind = kByRank;
    i32 leaderboardId = -1;
    u32 startRank = 1;
    u32 count = 0;
    u32 user = 0xFFFFFFFFu;
    u64 ids[kMaxIds] = {};
    u32 idCount = 0;
    i32 priority = 2;
};

// Why a read failed, as the online layer tells it: kind 0 with its reason
// (3 age restriction, 4 game update, 5 system update), 5 sign-in required.
struct SLeaderboardFailure {
    u32 kind = 1;
    u32 reason = 0;
};

// One kind's leaderboard adapter.
class ILeaderboardMenuAdapter {
public:
    // Status 1 is success; the rows live until the call returns.
    using Callback = Delegate<void(u32 status, const SLeaderboardMenuRow* rows, u32 count)>;
    virtual ~ILeaderboardMenuAdapter() = default;
    // The query's id; -1 when it cannot be queued, after the callback has
    // been called with a failure and no rows.
    virtual i32 Query(const SLeaderboardMenuQuery& query, const Callback& callback) = 0;
    // Takes a query that has not answered out of the adapter: it is never
    // called back.
    virtual void CheckQueryPriority(i32 queryId) = 0;
    // The leaderboard's entry count of the last answer.
    virtual u32 GetTotalCount() const = 0;
    // A read failed; the owner reads and clears the flag.
    virtual bool HasFailed() const = 0;
    virtual void ClearFailure() = 0;
    virtual SLeaderboardFailure GetFailure() const { return {}; }
    // Drops the running read and every queued one, none called back.
    virtual void EndRequest() = 0;
};

// What the leaderboard menu needs of the online layer.
class ILeaderboardMenuServices {
public:
    virtual ~ILeaderboardMenuServices() = default;
    // A new adapter for kind 0 (concert rows) or 1 (song rows), bound to the
    // primary user, now the caller's; null when there is none.
    virtual ILeaderboardMenuAdapter* CreateAdapter(u32 kind) = 0;
    // The connection status' online state.
    virtual bool IsOnline() = 0;
    // Its online word: 1 connected, another non-zero value still connecting.
    virtual u32 GetOnlineState() { return IsOnline() ? 1 : 0; }
    // Asks the friends list for a refresh when one is due.
    virtual void RefreshFriendsIfDue() {}
    // The online-service processor reports itself offline.
    virtual bool IsOffline() = 0;
    virtual void RetryConnection() = 0;
    virtual SOnlineAvailability GetAvailability() = 0;
    // The friends list, in its order.
    virtual u32 GetFriendCount() = 0;
    virtual u64 GetFriendId(u32 index) = 0;
};

namespace LeaderboardMenus {
// Null: no adapters, offline.
void Install(ILeaderboardMenuServices* services);
ILeaderboardMenuServices* Get();
// The primary user's online id (0 without one) and profile name (null).
u64 PrimaryOnlineId();
const char* PrimaryName();
}  // namespace LeaderboardMenus

class CLeaderboardMenuOption : public CQBLiveMenuOption {
    ENGINE_TYPE(CLeaderboardMenuOption)
public:
    enum ELayout : u32 { kQuickPlayLayout = 0, kTrackLayout = 1 };
    static constexpr const char* kQuickPlayClass = "tdg.frontend.menus.options.QPLeaderboardOption";
    static constexpr const char* kTrackClass = "tdg.qbtv.songs.options.LeaderboardOption";

    CLeaderboardMenuOption() = default;
    ~CLeaderboardMenuOption() override;

    // The layout's class (a given name replaces it), then its row object.
    void CreateASObject(CMenuScaleformData* renderData, const char* className) override;
    // The common members, then the row's into the row object.
    void FillASObject(CMenuScaleformData* renderData, i32 player) override;
    // No user, rank and score 0, no difficulty, no name.
    void ResetRow();
    const FlashKit::Value& GetRowObject() const { return m_row; }

    u64 m_uUserId = 0;
    u64 m_uScore = 0;
    u64 m_uRank = 0;
    i32 m_iDifficulty = -1;
    CFixedString<64> m_szPlayerName;
    u32 m_eLayout = kQuickPlayLayout;

private:
    FlashKit::Value m_row = FlashKit::Value::Null();
};

class CLeaderboardMenu : public CMenu {
    ENGINE_TYPE(CLeaderboardMenu)
public:
    enum EKind : u32 { kConcert = 0, kSong = 1 };
    enum EFilter : u32 { kFilterAll = 0, kFilterPlayer = 1, kFilterFriends = 2 };
    enum EOwnRank : u32 { kOwnRankNone = 0, kOwnRankAsked = 1, kOwnRankArrived = 2 };
    static constexpr u32 kRowsPerPage = 10;
    static constexpr u32 kMaxRows = 30;
    static constexpr i32 kNoQuery = -1;
    static constexpr i32 kQueryPriority = 2;
    // The filter dialog's options: 0x10000 shifted by the filter.
    static constexpr u32 kFilterOptionAll = 0x10000;
    static constexpr u32 kFilterOptionPlayer = 0x20000;
    static constexpr u32 kFilterOptionFriends = 0x40000;
    static constexpr const char* kFilterNames[3] = {"STR_LEADERBOARD_FILTER_ALL", "STR_LEADERBOARD_FILTER_PLAYER",
                                                    "STR_LEADERBOARD_FILTER_FRIENDS"};

    CLeaderboardMenu();
    ~CLeaderboardMenu() override;

    void Update(f32 dt, i32 player) override;
    void UpdateOptions(i32 player) override;
    void SetupLegend(i32 player) override;
    void CreateRenderMember() override;
    void OnEnter(CMenu* fromMenu, i32 player) override;
    void OnExit(CMenu* toMenu, i32 player) override;
    void HandleInput(SMenuInput* input, i32 player, bool touch) override;

    void UpdatePageScrollInfo();
    void RequestPage(bool keepRows, i32 player);
    // One page on (+1) or back (-1) for the player, unless filter 1 holds or
    // the page is the first; then the rows and the scroll display follow.
    // False when nothing paged.
    bool Page(i32 direction, i32 player);
    void UpdateHeader();
    void UpdateFilterButtonText(u32 filter);
    void ShowPlayerMessage();
    void ClearRows();
    void UpdateOwnTrackDetails();
    void OnConcertResults(u32 status, const SLeaderboardMenuRow* rows, u32 count);
    void OnSongResults(u32 status, const SLeaderboardMenuRow* rows, u32 count);
    void OnFilterChosen(CDialogRequest* request, u32 answer);

    // The opener's: the song and the board.
    u32 m_eLeaderboardKind = kConcert;
    u32 m_uTrackId = 0;
    CFixedString<32> m_szTrackIcon;
    CFixedString<128> m_szBandName;
    CFixedString<128> m_szSongTitle;
    u32 m_uIntensity = 0;
    i32 m_iLeaderboardId = -1;
    CFixedString<128> m_szBandLogo;
    CFixedString<128> m_szFestivalLogo;
    CFixedString<128> m_szFestivalDetails;

    FlashKit::Value m_TrackDetailItem = FlashKit::Value::Null();
    FlashKit::Value m_StatsItem = FlashKit::Value::Null();
    u32 m_eFilter = kFilterAll;  // kept between visits
    u32 m_uPage = 0;
    u32 m_uFirstLoadedPage = 0;
    u32 m_uStartRank = 0;
    u64 m_uOwnRank = 0;
    u8 m_bKeepRows = 0;
    u8 m_bLeftWhileOffline = 0;
    i32 m_iPendingQueryId = kNoQuery;
    SLeaderboardMenuRow m_aConcertRows[kMaxRows];
    u32 m_uConcertRowCount = 0;
    SLeaderboardMenuRow m_aSongRows[kMaxRows];
    u32 m_uSongRowCount = 0;
    u8 m_bSongFailureShown = 0;
    u32 m_eOwnRankRequest = kOwnRankNone;
    u32 m_eOwnRankSupplied = 0;  // the opener's: 0 none, 1 without a score, 2 with a rank

    // Made on first use by the installed services; null without them.
    ILeaderboardMenuAdapter* GetAdapter(u32 kind);
    u32 GetFilterDialog() const { return m_uFilterDialog; }

private:
    CMenuScaleformData* LiveFlash() const;
    void SetBusy(bool busy);
    void SetPlayerMessage(const char* key);
    // The rows and count of the current kind.
    const SLeaderboardMenuRow* CurrentRows(u32& count) const;
    void HideOption(u32 index);
    void CloseFilterDialog();

    ILeaderboardMenuAdapter* m_pConcertAdapter = nullptr;
    ILeaderboardMenuAdapter* m_pSongAdapter = nullptr;
    u32 m_uFilterDialog = 0;  // the filter dialog's ticket while it is queued
};
