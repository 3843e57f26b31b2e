#pragma once
// The calibration menus: the video offset screen (a slider the player moves
// until the bell the movie rings lines up with the picture), the calibration
// popup (automatic calibration, the advanced calibration and the video
// offset entry) and the audio options popup (dynamic range and speaker
// set-up). Game-loop thread; the automatic latency measurement runs on the
// sound side's own thread and is polled here.
#include "core/base/types.h"
#include "ui/dialogs/choice_dialog_options.h"
#include "ui/flash/data_binders.h"
#include "ui/frontend/onboarding_menu.h"
#include "ui/frontend/qblive_popup_menu.h"
#include "ui/menus/menu.h"

// "CalibrationBell": rings the calibration bell once per call.
class CCalibrationBellHandler final : public CScaleformFunctionHandler {
public:
    static constexpr u32 kBellEvent = 0x095FDFA2u;
    static constexpr u32 kBellObject = 10;

    CCalibrationBellHandler() : CScaleformFunctionHandler("CalibrationBell") {}
    void Call(const FlashKit::CallParams& params) override;
};

class CCalibrationMenu : public CQBLivePopupMenu {
    ENGINE_TYPE(CCalibrationMenu)
public:
    static constexpr const char* kAutoCalibrateSwitch = "AutoCalibrateSwitch";
    static constexpr const char* kAdvancedCalibration = "AdvancedCalibration";
    static constexpr const char* kVideoOffsetCalibration = "VideoOffsetCalibration";

    ~CCalibrationMenu() override;

    void OnEnter(CMenu* fromMenu, i32 player) override;
    void OnExit(CMenu* toMenu, i32 player) override;
    void Update(f32 dt, i32 player) override;
    void HandleInput(SMenuInput* input, i32 player, bool touch) override;
    void OnOptionSelected(i32 index, i32 player) override;

    void RefreshAutoCalibrateSwitch(i32 player);
    void OnConfirmAutoCalibrate(CDialogRequest* request, u32 chosen);
    void OnConfirmSyncCheck(CDialogRequest* request, u32 chosen);

    bool IsAwaitingMeasurement() const { return m_bAwaitingMeasurement; }

private:
    void CheckAutoCalibrate(i32 index, i32 player);

    bool m_bAwaitingMeasurement = false;
};

class CAudioOptionsMenu : public CQBLivePopupMenu {
    ENGINE_TYPE(CAudioOptionsMenu)
public:
    static constexpr const char* kDynamicRange = "DynamicRange";
    static constexpr const char* kSpeakerSetup = "SpeakerSetup";
    static constexpr u32 kDynamicRangeParameter = 0xBBC47C4Fu;

    ~CAudioOptionsMenu() override;

    void OnEnter(CMenu* fromMenu, i32 player) override;
    void Update(f32 dt, i32 player) override;
    void HandleInput(SMenuInput* input, i32 player, bool touch) override;
    void OnOptionSelected(i32 index, i32 player) override;

    void OnConfirmSyncCheck(CDialogRequest* request, u32 chosen);

    CDropDownDialogOption* GetDynamicRangeDropDown() const { return m_pDynamicRange; }

private:
    CDropDownDialogOption* m_pDynamicRange = nullptr;  // owned by its menu option
};

// The video offset screen: a step of the first-run set-up, or the screen the
// calibration popup opens, where it adjusts at once and goes back when done.
// Every step is written to the calibration values at once.
class COnboardingAudioCalibrationMenu : public COnboardingMenu {
    ENGINE_TYPE(COnboardingAudioCalibrationMenu)
public:
    enum EState : u32 { kChoosing = 0, kAdjusting = 1 };
    static constexpr f32 kOffsetLimit = 500.0f;      // ms either way
    static constexpr f32 kOffsetStep = 16.67f;       // ms, about a frame at 60 Hz
    static constexpr f32 kMovieFrameRate = 60.0f;    // over a song
    static constexpr f32 kDimAlpha = 0.95f;
    static constexpr u32 kDiscardChange = kDiscardChanges;
    static constexpr u32 kKeepAdjusting = kKeepChanges;
    static constexpr const char* kDirective = "STR_ONBOARDING_AUDIO_CALIBRATION_DIRECTIVE_MESSAGE";

    void Update(f32 dt, i32 player) override;
    void CreateRenderMember() override;
    void OnEnter(CMenu* fromMenu, i32 player) override;
    void OnExit(CMenu* toMenu, i32 player) override;
    void PlayIntro(CMenu* fromMenu, i32 player) override;
    void HandleInput(SMenuInput* input, i32 player, bool touch) override;

    void EnterChoosingState(i32 player);
    void EnterAdjustingState(i32 player);
    void Proceed(i32 player);
    void RevertOffset();
    bool ShowCancelChangesDialog(i32 player);
    void OnCancelChangesResult(CDialogRequest* request, u32 result);

    // The offset the slider shows: the stored audio-video offset, or that
    // less the hit-window offset while the configuration says so.
    static f32 GetDisplayedOffset();
    static void SetDisplayedOffset(f32 shown);

    bool IsFromCalibrationMenu() const { return m_bFromCalibrationMenu; }
    f32 GetEntryOffset() const { return m_fEntryOffset; }
    u32 GetState() const { return m_uState; }
    bool IsProceedHighlighted() const { return m_bProceedHighlighted; }

private:
    void Invoke(const char* function, const FlashKit::Value* args, u32 count) { InvokeMember(function, args, count); }
    void ShowLatency(f32 shown);

    bool m_bFromCalibrationMenu = false;
    f32 m_fEntryOffset = 0.0f;
    u32 m_uState = kChoosing;
    bool m_bProceedHighlighted = false;
};
