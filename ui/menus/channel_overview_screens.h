#pragma once
// The channel-mode screens an overview tile opens, with the settings the
// tile writes before it opens them: the song catalogue's opening settings,
// the premium show to show and the shop item to show.
#include "core/base/types.h"
#include "ui/frontend/qbtv_shop_menus.h"
#include "ui/menus/menu.h"
#include "ui/menus/song_catalogue_menu.h"

class CPremiumShowsOverviewMenu : public CMenu {
    ENGINE_TYPE(CPremiumShowsOverviewMenu)
public:
    void SetPremiumShowToShow(u32 show) {
        m_uShow = show;
        m_bShowSet = true;
    }
    u32 m_uShow = 0;
    bool m_bShowSet = false;
};

// The shop screens of highways and player cards: the item to show first,
// which the page highlights at its next fill.
class CQBTVShopItemsMenu : public CQBTVShopMenu {
    ENGINE_TYPE(CQBTVShopItemsMenu)
public:
    void SetItemToShow(u32 item) {
        m_uItem = item;
        m_bItemSet = true;
        SetFocusItemId(i32(item));
    }
    u32 m_uItem = 0;
    bool m_bItemSet = false;
};

// The highways: a paged grid without a balance line, bought through a
// confirmation that shows the highway and offers a full-size preview.
class CQBTVShopHighwaysMenu : public CQBTVShopItemsMenu {
    ENGINE_TYPE(CQBTVShopHighwaysMenu)
public:
    static constexpr u32 kCodePreview = 15;
    static constexpr u32 kPreviewUrlLength = 255;
    static constexpr u32 kFullSizeUrlLength = 259;

    void OnEnter(CMenu* fromMenu, i32 player) override;
    void OnExit(CMenu* toMenu, i32 player) override;
    void OnOptionSelected(i32 index, i32 player) override;
    void OnOptionHighlighted(i32 index, i32 player, bool touch) override;
    void HandleInput(SMenuInput* input, i32 player, bool touch) override;
    void RefreshBalanceText(i32 player) override;
    // The confirmation's input callback.
    void OnPreviewButton(CDialogRequest* request, u32 code);
    bool IsPreviewShown() const { return m_bPreviewShown; }

    bool m_bPreviewShown = false;
};

// The player cards: the base's rows with paged scrolling and no balance line.
class CQBTVShopPlayercardsMenu : public CQBTVShopItemsMenu {
    ENGINE_TYPE(CQBTVShopPlayercardsMenu)
public:
    void UpdateOptions(i32 player) override;
    void OnEnter(CMenu* fromMenu, i32 player) override;
    void OnExit(CMenu* toMenu, i32 player) override;
    void HandleInput(SMenuInput* input, i32 player, bool touch) override;
    void RefreshBalanceText(i32 player) override;
};
