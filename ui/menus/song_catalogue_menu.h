#pragma once
// The channel-mode song catalogue: the song menu filled from the shop's
// track items, scrolled through a window of option rows longer lists than
// the rows, with the highlighted song's leaderboard panel, the visible
// songs' goal medals and the goal carousel. The opening menu sets the
// filter and the entry source (which picks the breadcrumb); the session
// state can name a song to highlight or select once the list is in.
// Game thread only; the shop query fills the item list on the SQL worker.
#include "core/base/types.h"
#include "platform/flash/flash_kit.h"
#include "ui/frontend/qbtv_shop_services.h"
#include "ui/menus/leaderboard_filter_selector.h"
#include "ui/menus/song_goal_medals.h"
#include "ui/menus/song_leaderboard_panel.h"
#include "ui/menus/song_menu.h"

#include <vector>

class CSongCatalogueMenu : public CSongMenu {
    ENGINE_TYPE(CSongCatalogueMenu)
public:
    static constexpr i32 kTrackItems = 10;  // the shop's track item type
    static constexpr u32 kPopulateErrorOption = 512;
    static constexpr f32 kImageInterval = 0.25f;
    static constexpr f32 kRefreshInterval = 3.0f;
    static constexpr f32 kGoalBatchInterval = 4.0f;
    static constexpr u32 kScrollUpBelow = 3;
    static constexpr u32 kScrollDownFrom = 6;
    static constexpr u32 kGoalsFeature = 4;
    static constexpr i32 kOffsetBeforeParameters = 20000;
    // UpdateOptions' argument after an inventory change.
    static constexpr i32 kInventoryRefresh = 100;

    // Who opened the catalogue; it picks the breadcrumb.
    enum EEntrySource : u32 { kEntryNewMusic = 1, kEntryFromSections = 2, kEntryOwnedSongs = 3 };

    CSongCatalogueMenu();
    ~CSongCatalogueMenu() override;

    void Update(f32 dt, i32 player) override;
    void PopulateOptions(i32 player) override;
    void UpdateOptions(i32 player) override;
    void OnEnter(CMenu* fromMenu, i32 player) override;
    void OnExit(CMenu* toMenu, i32 player) override;
    // The menu plays its intro itself once its songs are in.
    void PlayIntro(CMenu*, i32) override {}
    void OnOptionHighlighted(i32 index, i32 player, bool touch) override;
    void HandleInput(SMenuInput* input, i32 player, bool touch) override;
    CMenuOption* CreateTrackOption() override;

    // The song to highlight once the list is next in; any non-zero select
    // also selects it.
    void SelectSongOnPopulate(u32 songId, u32 select);
    // The row option carrying the song, else option 0.
    u32 FindOptionBySongId(u32 songId) const;
    void OnShopItemsPopulated(i32 result);
    void OnPopulateErrorClosed(CDialogRequest* request, u32 result);

    // The song's board (-1 none) and its track id (0 none).
    static i32 GetLeaderboardId(const CSqlShopItemBase* song);
    static u32 GetSongId(const CSqlShopItemBase* song);

    // What the overview tiles and the other menus set before opening it.
    void ResetSelection() {
        m_iSelectedTrack = -1;
        ++m_uSelectionResets;
    }
    // The song to highlight (mode 0) or select (mode 1) once the list is in.
    void OpenOnTrack(u32 trackId, u32 mode) {
        m_uSongToHighlight = trackId;
        m_bSelectIt = mode;
    }
    i32 m_iSelectedTrack = -1;
    u32 m_uSelectionResets = 0;
    i32 m_iFirstSetting = -1;
    i32 m_iSecondSetting = -1;

    bool AreOptionsReady() const { return m_bOptionsReady != 0; }
    u32 GetSongCount() const { return m_FilteredSongs.Count(); }
    CSongLeaderboardPanel& GetLeaderboardPanel() { return m_Leaderboard; }
    CSongGoalMedals& GetGoalMedals() { return m_Goals; }
    const CShopMenuItemCollection& GetShopItems() const { return m_ShopItems; }

    u32 m_uShownLeaderboard = CSongLeaderboardPanel::kNone;
    CLeaderboardFilterSelector m_LeaderboardFilter;
    u32 m_uPendingLeaderboardQuery = CSongLeaderboardPanel::kNone;
    u8 m_bOptionsReady = 0;
    u8 m_bGoalsRefresh = 0;
    u8 m_bLeaderboardRefresh = 0;
    FlashKit::Value m_LeaderboardData = FlashKit::Value::Null();
    u32 m_uEntrySource = 0;
    u32 m_uSongToHighlight = 0;
    u32 m_bSelectIt = 0;
    // The same two words under the names the overview and the song offer
    // write them by.
    u32& m_uTrackToOpen = m_uSongToHighlight;
    u32& m_uOpeningMode = m_bSelectIt;
    u8 m_bGoalsAvailable = 0;
    f32 m_fRefreshTimer = 0.0f;
    f32 m_fImageTimer = 0.0f;

private:
    // The breadcrumb of the entry source; none for other sources.
    void PostBreadcrumb(const char* event) const;
    // The medals' copy of the list and its window; the medals the batches
    // wrote go back into the entries first.
    void SyncGoalSongs();
    void SyncGoalWindow();
    void WriteBackMedals();
    void SyncLeaderboardState();
    i32 HighlightedLeaderboardId(i32 player) const;
    void ReleaseShopItems();
    void CallFlash(const char* name) const;
    void CallFlash(const char* name, u32 value) const;

    CShopMenuItemCollection m_ShopItems;
    // The entries of the medals' copy, in its order.
    std::vector<SSongEntry*> m_GoalEntries;
    // The medals first: the panel reads their batch.
    CSongGoalMedals m_Goals;
    CSongLeaderboardPanel m_Leaderboard;
};
