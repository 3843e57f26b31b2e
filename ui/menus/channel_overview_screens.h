#pragma once
// The channel-mode screens an overview tile opens, with the settings the
// tile writes before it opens them: the song catalogue's opening settings,
// the premium show to show and the shop item to show.
#include "core/base/types.h"
#include "ui/menus/menu.h"

class CSongCatalogueMenu : public CMenu {
    ENGINE_TYPE(CSongCatalogueMenu)
public:
    // Back to nothing selected.
    void ResetSelection() {
        m_iSelectedTrack = -1;
        ++m_uSelectionResets;
    }
    // Opens the catalogue on the track, with the opening mode.
    void OpenOnTrack(u32 trackId, u32 mode) {
        m_uTrackToOpen = trackId;
        m_uOpeningMode = mode;
    }
    i32 m_iSelectedTrack = -1;
    u32 m_uSelectionResets = 0;
    // How the catalogue opens.
    i32 m_iFirstSetting = -1;
    u32 m_uOpeningMode = 0;
    i32 m_iSecondSetting = -1;
    u32 m_uTrackToOpen = 0;

    // The filter the overview pages set before opening the catalogue:
    // words cleared, the index -1, the count 6.
    void ResetFilter() {
        m_auFilterWords[0] = m_auFilterWords[1] = 0;
        m_iFilterIndex = -1;
        m_uFilterCount = 6;
        ++m_uFilterResets;
    }
    u32 m_auFilterWords[2] = {};
    i32 m_iFilterIndex = -1;
    u32 m_uFilterCount = 6;
    u32 m_uFilterResets = 0;
    u8 m_bOwnedOnly = 0;
    u8 m_bNewOnly = 0;
    i32 m_iSortValue = 0;
    // 1 new music, 2 the default, 3 owned songs.
    u32 m_uEntryKind = 2;
};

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

// The shop screens of highways and player cards: the item to show first.
class CQBTVShopItemsMenu : public CMenu {
    ENGINE_TYPE(CQBTVShopItemsMenu)
public:
    void SetItemToShow(u32 item) {
        m_uItem = item;
        m_bItemSet = true;
    }
    u32 m_uItem = 0;
    bool m_bItemSet = false;
};

class CQBTVShopHighwaysMenu : public CQBTVShopItemsMenu {
    ENGINE_TYPE(CQBTVShopHighwaysMenu)
};

class CQBTVShopPlayercardsMenu : public CQBTVShopItemsMenu {
    ENGINE_TYPE(CQBTVShopPlayercardsMenu)
};
