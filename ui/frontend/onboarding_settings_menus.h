#pragma once
// The set-up screens for the picture and the sound: the brightness slider
// (the player's screen gamma, applied to the render device at once), the
// screen dimensions frame (the movie keeps the frame; this screen switches
// the adjusting guide and forwards the steps) and the speaker choice with
// its speaker test. Each is also a standalone settings screen when it is
// not numbered (opened from the options): there, back offers to throw an
// unapplied change away. Game-loop thread.
#include "core/base/types.h"
#include "game/services/game_data.h"
#include "ui/flash/data_binders.h"
#include "ui/frontend/onboarding_menu.h"

class COnboardingScreenBrightnessMenu : public COnboardingMenu {
    ENGINE_TYPE(COnboardingScreenBrightnessMenu)
public:
    static constexpr f32 kStep = 0.05f;
    // Below this a change does not count as one.
    static constexpr f32 kChangeThreshold = 0.00001f;

    void Update(f32 dt, i32 player) override;
    void OnEnter(CMenu* fromMenu, i32 player) override;
    void OnExit(CMenu* toMenu, i32 player) override;
    void HandleInput(SMenuInput* input, i32 player, bool touch) override;

    void StepBrightness(f32 delta);
    void RevertBrightness();
    bool ShowCancelChangesDialog(i32 player);
    void OnCancelChangesResult(CDialogRequest* request, u32 result);

    // The value handed to the render device for a setting.
    static f32 RenderGammaOf(f32 setting) {
        return CGameData::kDarkScreenGamma + (CGameData::kBrightScreenGamma - CGameData::kDarkScreenGamma) * setting;
    }
    // The stored setting (0.0 without the game data).
    static f32 GetSetting();

    f32 GetEntryGamma() const { return m_fEntryGamma; }

private:
    f32 m_fEntryGamma = 0.0f;
};

class COnboardingScreenDimensionsMenu : public COnboardingMenu {
    ENGINE_TYPE(COnboardingScreenDimensionsMenu)
public:
    enum EAdjustMode : u32 { kNone = 0, kVertical = 1, kHorizontal = 2 };
    static constexpr f32 kStep = 10.0f;

    void OnOptionSelected(i32 index, i32 player) override;
    void OnOptionHighlighted(i32 index, i32 player, bool touch) override;
    void HandleInput(SMenuInput* input, i32 player, bool touch) override;

    u32 GetAdjustMode() const { return m_uAdjustMode; }

private:
    // Kept across entries: only a second selection of a guide ends it.
    u32 m_uAdjustMode = kNone;
};

// "SpeakerAnimComplete": the movie's speaker test has ended.
class CSpeakerAnimCompleteHandler final : public CScaleformFunctionHandler {
public:
    CSpeakerAnimCompleteHandler() : CScaleformFunctionHandler("SpeakerAnimComplete") {}
    void Call(const FlashKit::CallParams& params) override;
};

class COnboardingSoundSettingsMenu : public COnboardingMenu {
    ENGINE_TYPE(COnboardingSoundSettingsMenu)
public:
    // The sound project's speaker parameters.
    static constexpr u32 kSpeakerParameter = 0xBA369574u;
    static constexpr u32 kDynamicRangeParameter = 0xBBC47C4Fu;
    // The menu's test control.
    static constexpr u32 kTestCode = 15;
    static constexpr const char* kNextScreen = "OnboardingVideoOffsetMenu";

    void SetupLegend(i32 player) override;
    void CreateRenderMember() override;
    void OnEnter(CMenu* fromMenu, i32 player) override;
    void OnExit(CMenu* toMenu, i32 player) override;
    void OnOptionSelected(i32 index, i32 player) override;
    void HandleInput(SMenuInput* input, i32 player, bool touch) override;

    void SelectSpeakers(u32 choice);
    void StartSpeakerTest(u32 choice);
    bool ShowCancelChangesDialog(i32 player);
    void OnCancelChangesResult(CDialogRequest* request, u32 result);

    // The speakers value of an option id ("Integrated", "Stereo",
    // "Surround"), -1 for any other.
    static i32 SpeakersOfOption(const CMenuOption* option);
    // One for the process: a second test does not start while one plays.
    static bool IsSpeakerTestRunning() { return s_bSpeakerTestRunning; }
    static void SetSpeakerTestRunning(bool running) { s_bSpeakerTestRunning = running; }

    u32 GetStoredSpeakers() const { return m_uStoredSpeakers; }

private:
    static void SetSpeakerParameters(u32 choice);

    static bool s_bSpeakerTestRunning;
    u32 m_uStoredSpeakers = 0;
};
