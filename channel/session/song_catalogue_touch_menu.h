#pragma once
// The channel's touch song catalogue of the "Guide" menu system: songs from
// the shop's tracks shown through a window of ten rows, the player's own
// score for the selected song, and the party pass dialog. The song list's
// rows, filters and details dialog are the song menu's; this menu adds the
// window, the own-score lookups, the pass countdown and the pass dialog.
#include "channel/session/party_pass.h"
#include "ui/menus/menu.h"
#include "ui/menus/song_catalogue_touch.h"
#include "ui/menus/song_own_scores.h"

#include <vector>

class CSongCatalogueTouchMenu : public CMenu {
    ENGINE_TYPE(CSongCatalogueTouchMenu)
public:
    static constexpr const char* kEnteredEvent = "EVENT_FE_MENU_SONGCATALOGUEMENU_ENTERED";
    static constexpr const char* kExitedEvent = "EVENT_FE_MENU_SONGCATALOGUEMENU_EXITED";
    static constexpr u32 kNoStartOption = 0xFFFFFFFFu;

    // One song of the list: the track item and the menu's flags and medal.
    struct SSongEntry {
        CSqlShopItemBase* item = nullptr;
        u32 flags = 0;
        u32 medal = 0;
    };

    CSongCatalogueTouchMenu();
    ~CSongCatalogueTouchMenu() override;

    void Update(f32 dt, i32 player) override;
    void PopulateOptions(i32 player) override;
    void SetupLegend(i32 player) override;
    void OnEnter(CMenu* fromMenu, i32 player) override;
    void OnExit(CMenu* toMenu, i32 player) override;
    // The intro plays once the songs are in.
    void PlayIntro(CMenu*, i32) override {}
    void OnOptionSelected(i32 index, i32 player) override;
    void OnOptionHighlighted(i32 index, i32 player, bool touch) override;
    void HandleInput(SMenuInput* input, i32 player, bool touch) override;

    void BuyPartyPass();
    void StartSongNow();
    void OnDetailsDialogShown(u32 ticket) { m_OwnScores.OnDetailsDialogShown(ticket); }
    SOwnScoreRecord* GetDetailsDataObject(const void* song) { return m_OwnScores.GetDetailsDataObject(song); }
    void OnTrackItemsPopulated(i32 result, CQBTVShopItemCollection* collection);
    // The option's song board (with the touch offset in touch play), -1 none.
    i32 GetOptionLeaderboardId(u32 option) const;

    u8 m_bOptionsReady = 0;
    u32 m_uStartOption = kNoStartOption;
    CQBTVShopItemCollection m_TrackItems;
    u64 m_uPartyPassTimeLeft = 0;
    u32 m_uSongToHighlight = 0;
    u8 m_bSelectIt = 0;
    std::vector<SSongEntry> m_AllSongs;
    SongCatalogueTouch::SWindow m_Window;
    CPartyPassOffer m_PartyPass;
    CSongOwnScores m_OwnScores;

private:
    void Post(const char* name);
};
