#pragma once
// The menus beside the pause menu: the audio mix popup (five volume sliders
// that act on the sound at once and are kept in the game's settings), the
// further-options popup, the full-screen resume countdown and the hand-set
// calibration popup. All are made by class name from the menu files and run
// on the game-loop thread.
#include "core/base/types.h"
#include "ui/frontend/qblive_popup_menu.h"
#include "ui/menus/menu.h"

class CPauseAudioMixMenu : public CQBLivePopupMenu {
    ENGINE_TYPE(CPauseAudioMixMenu)
public:
    struct SVolume {
        const char* option;
        u32 setting;  // CGameData::EVolume
        u32 parameter;
    };
    // In the order they are read and written.
    static constexpr u32 kVolumes = 5;
    static const SVolume kVolumeTable[kVolumes];

    void Update(f32 dt, i32 player) override;
    void SetupLegend(i32 player) override;
    void OnEnter(CMenu* fromMenu, i32 player) override;
};

// Its entries lead on by the menu file's transitions; only the companion-link
// option is its own. Enter, exit, update and input are the plain menu's.
class CPauseOptionsMenu : public CQBLivePopupMenu {
    ENGINE_TYPE(CPauseOptionsMenu)
public:
    static constexpr const char* kAppCodeEvent = "EVENT_COMPANION_LINK_CODE_SHOW_REQUESTED";

    void Update(f32 dt, i32 player) override { CMenu::Update(dt, player); }
    void SetupLegend(i32 player) override;
    void OnEnter(CMenu* fromMenu, i32 player) override;
    void OnExit(CMenu* toMenu, i32 player) override { CMenu::OnExit(toMenu, player); }
    void OnOptionSelected(i32 index, i32 player) override;
    void HandleInput(SMenuInput* input, i32 player, bool touch) override { CMenu::HandleInput(input, player, touch); }
};

// Runs its movie member's countdown and closes every menu when the movie
// says it has finished; leaving it lets the player play on.
class CPauseCountdown : public CMenu {
    ENGINE_TYPE(CPauseCountdown)
public:
    static constexpr i32 kCountdownSeconds = 3;

    void Update(f32 dt, i32 player) override;
    void SetupLegend(i32) override {}
    void OnEnter(CMenu* fromMenu, i32 player) override;
    void OnExit(CMenu* toMenu, i32 player) override;
    // The countdown cannot be cut short.
    void HandleInput(SMenuInput* input, i32, bool) override {
        if (input) input->code = SMenuInput::kNone;
    }
};

class CAdvancedCalibrationMenu : public CQBLivePopupMenu {
    ENGINE_TYPE(CAdvancedCalibrationMenu)
public:
    void Update(f32 dt, i32 player) override;
    void SetupLegend(i32 player) override;
    void OnEnter(CMenu* fromMenu, i32 player) override;
    void OnExit(CMenu* toMenu, i32 player) override;
};
