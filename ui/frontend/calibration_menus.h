#pragma once
// The calibration menus: the calibration popup (automatic calibration, the
// advanced calibration and the video offset entry), the audio options popup
// (dynamic range and speaker set-up), and the bell the video offset movie
// rings. Game-loop thread; the automatic latency measurement runs on the
// sound side's own thread and is polled here.
#include "core/base/types.h"
#include "ui/dialogs/choice_dialog_options.h"
#include "ui/flash/data_binders.h"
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
