#pragma once
// The screen that holds the player until a guitar is attached or waits to
// pair, then leaves through its transition named "Splash". Game thread only.
#include "core/base/types.h"
#include "ui/menus/menu.h"

class CHoldingScreenAppleTV : public CMenu {
    ENGINE_TYPE(CHoldingScreenAppleTV)
public:
    static constexpr const char* kLeaveTransition = "Splash";
    static constexpr const char* kGuitarConnected = "EVENT_IOS_PAIRED_GUITAR_CONNECTED";

    CHoldingScreenAppleTV() = default;
    ~CHoldingScreenAppleTV() override;

    // No legend.
    void SetupLegend(i32) override {}
    void OnEnter(CMenu* fromMenu, i32 player) override;
    void OnExit(CMenu* toMenu, i32 player) override;

    void OnPairedGuitarConnected(u32 context, u32 kind, u32 reserved, uptr value);
    bool IsGuitarReady() const { return m_uGuitarReady != 0; }
    bool IsListening() const { return m_bSubscribed; }

    u32 m_uPlayer = 0;
    u32 m_uGuitarReady = 0;

private:
    // The "Splash" transition becomes the player's chosen one; a menu file
    // without it leaves the screen where it is.
    void Leave(i32 player);

    bool m_bSubscribed = false;
};

// The catalogue's overview: its options and transitions are all the menu
// file's.
class CQBTVSongCatalogOverviewMenu : public CMenu {
    ENGINE_TYPE(CQBTVSongCatalogOverviewMenu)
};
