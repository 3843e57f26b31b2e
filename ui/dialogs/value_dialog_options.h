#pragma once
// Dialog options that edit or show a number through their option object in a
// Flash dialog: the eleven-step slider, the calibration slider with its own
// bounds, steps and accelerating repeat, and the progress bar. With render
// data of another kind they touch no Flash at all. Game thread only.
#include "core/base/types.h"
#include "core/string/string.h"
#include "core/time/callback_timer.h"
#include "ui/menus/dialog_manager.h"

class CSliderDialogOption : public CDialogOption {
    ENGINE_TYPE(CSliderDialogOption)
public:
    static constexpr u32 kMaxValue = 10;

    CSliderDialogOption() = default;
    explicit CSliderDialogOption(u32 optionId) : CDialogOption(optionId) {}

    void OnHidden(i32 index, IDialogRenderData* renderData) override;
    void HandleInput(CDialog* dialog, CDialogRequest* request, i32* code) override;
    void Bind(IDialogRenderData* renderData, i32 index) override;
    void Update(IDialogRenderData* renderData, i32 index) override;

    // Shown at the next update.
    void SetValue(u32 newValue) {
        value = newValue;
        pending = true;
    }

    bool open = false;
    u32 value = 0;  // "DefaultValue", 0 to 10
    u32 savedValue = 0;  // when opened: what back restores
    bool pending = false;

private:
    void Open(IDialogRenderData* renderData, i32 index);
    void Close(IDialogRenderData* renderData, i32 index);
};

class CAdvancedCalibrationDialogOption : public CDialogOption {
    ENGINE_TYPE(CAdvancedCalibrationDialogOption)
public:
    CAdvancedCalibrationDialogOption() = default;
    explicit CAdvancedCalibrationDialogOption(u32 optionId) : CDialogOption(optionId) {}

    void OnHidden(i32 index, IDialogRenderData* renderData) override;
    void HandleInput(CDialog* dialog, CDialogRequest* request, i32* code) override;
    void Bind(IDialogRenderData* renderData, i32 index) override;
    void Update(IDialogRenderData* renderData, i32 index) override;

    // Shown at the next update.
    void SetValue(i32 newValue) {
        value = newValue;
        pending = true;
    }

    CCallbackTimer autoScrollTimer;
    i32 lastDirection = 0;  // -1 down, 1 up, 0 after a select
    bool open = false;
    i32 value = 0;  // "DefaultValue"
    i32 savedValue = 0;
    CFixedString<128> infoText;  // "InfoText"
    CFixedString<128> descriptionText;  // "DescriptionText"
    i32 minValue = 0;  // "MinValue"
    i32 maxValue = 0;  // "MaxValue"
    i32 increment = 0;  // "IncrementValue"
    i32 autoScrollIncrement = 0;  // "AutoScrollIncrementValue"
    f32 autoScrollInterval = 0.0f;  // "AutoScrollTimerInterval", seconds
    bool pending = false;

private:
    i32 StepSize(i32 direction) const;
    void Step(IDialogRenderData* renderData, i32 index, i32 direction);
    void Open(IDialogRenderData* renderData, i32 index);
    void Close(IDialogRenderData* renderData, i32 index);
    void OnAutoScroll(u32) {}
};

class CProgressBarDialogOption : public CDialogOption {
    ENGINE_TYPE(CProgressBarDialogOption)
public:
    static constexpr u32 kMaxText = 31;

    CProgressBarDialogOption() = default;
    explicit CProgressBarDialogOption(u32 optionId) : CDialogOption(optionId) {}

    void Update(IDialogRenderData* renderData, i32 index) override;

    u32 percent = 0;  // "DefaultValue"
    u32 shownPercent = 0;  // last written to Flash
};
