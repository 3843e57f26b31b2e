/*
 * Keeps a number in an option object and shows it through the Flash object found for the option's
 * index. For the two sliders, Bind writes the starting members, Update sends a value set from code
 * while `pending` is up, and HandleInput steps the value only between an Open and a Close, which
 * also tell the panel. A code the sliders consume is set to 0; one they do not want is left for
 * the caller. The progress bar takes no input here: its Update compares the percent with the one
 * last shown. The Declare functions tie data names to members and reach the type system through
 * the registrations at the end.
 */
#include "ui/dialogs/value_dialog_options.h"

#include "core/event/event_manager.h"
#include "core/type/field_descriptor.h"
#include "game/game.h"
#include "ui/dialogs/dialog_option_flash.h"
#include "ui/flash/dialog_scaleform_data.h"
#include "ui/flash/flash_engine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

using FlashKit::Value;

namespace {

using namespace DialogOptionFlash;

// Writes nothing when no option object is found, so callers can change their own value first and
// need no check.
void SetMember(IDialogRenderData* renderData, i32 index, const char* member, const Value& value) {
    if (const Value* object = OptionObject(renderData, index)) object->SetMember(member, value);
}

void PostEvent(const char* name) {
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised()) events.Post(CEventName(name), EventArgNone);
}

// Input reaches the highlighted option: its object is the one to show on.
i32 InputIndex(CDialog* dialog, CDialogRequest* request, IDialogRenderData** renderData) {
    *renderData = dialog && request ? dialog->renderData : nullptr;
    // Without a request the index is -1 and the render data null; the sliders still change their
    // value and pass both on as they are.
    return request ? i32(request->highlight) : -1;
}

// The game's own translation when there is a game, else the string table's.
void TranslateKey(const char* key, char* out, u32 capacity) {
    // The "%s" format keeps a percent sign inside a translation from being read as a format;
    // snprintf also cuts the text to the capacity and ends it with a zero.
    if (CGame* game = CGame::GetInstance()) {
        std::snprintf(out, capacity, "%s", game->Translate(key));
        return;
    }
    CFlashTranslator translator;
    // A key the string table cannot translate is shown as the key itself.
    if (!translator.Translate(key, out, capacity)) std::snprintf(out, capacity, "%s", key);
}

void DeclareSlider(FieldList& f) { Fields::Value(f, "DefaultValue", &CSliderDialogOption::value); }

void DeclareCalibration(FieldList& f) {
    using C = CAdvancedCalibrationDialogOption;
    Fields::Value(f, "DefaultValue", &C::value);
    Fields::Text(f, "InfoText", &C::infoText);
    Fields::Text(f, "DescriptionText", &C::descriptionText);
    Fields::Value(f, "MinValue", &C::minValue);
    Fields::Value(f, "MaxValue", &C::maxValue);
    Fields::Value(f, "IncrementValue", &C::increment);
    Fields::Value(f, "AutoScrollIncrementValue", &C::autoScrollIncrement);
    Fields::Value(f, "AutoScrollTimerInterval", &C::autoScrollInterval);
}

void DeclareProgressBar(FieldList& f) { Fields::Value(f, "DefaultValue", &CProgressBarDialogOption::percent); }

}  // namespace

// --- slider ---

void CSliderDialogOption::Bind(IDialogRenderData* renderData, i32 index) {
    const Value* object = OptionObject(renderData, index);
    if (!object) return;
    object->SetMember("value", Value::UInt(value));
    object->SetMember("m_visible", Value(visible != 0));
}

// Steps from input go to the movie at once and do not raise `pending`; this write serves SetValue.
void CSliderDialogOption::Update(IDialogRenderData* renderData, i32 index) {
    if (!pending) return;
    SetMember(renderData, index, "value", Value::UInt(value));
    pending = false;
}

void CSliderDialogOption::Open(IDialogRenderData* renderData, i32 index) {
    open = true;
    // Taken before any step, so that code 8 can put it back. Closing with code 5 leaves it unused
    // and so keeps the edited value.
    savedValue = value;
    SetMember(renderData, index, "value", Value::UInt(value));
    CallPanel(renderData, "activateOption", index);
}

void CSliderDialogOption::Close(IDialogRenderData* renderData, i32 index) {
    open = false;
    CallPanel(renderData, "deactivateOption", index);
}

void CSliderDialogOption::HandleInput(CDialog* dialog, CDialogRequest* request, i32* code) {
    if (!code) return;
    IDialogRenderData* renderData = nullptr;
    const i32 index = InputIndex(dialog, request, &renderData);
    switch (*code) {
        // Codes 1 and 3 step down, 2 and 4 step up. A closed slider returns before clearing the
        // code, so the caller still sees it.
        case 1:
        case 3:
            if (!open) return;
            *code = 0;
            // The value is unsigned, so a step below 0 would wrap to a huge number. The press is
            // already consumed here, but no event is posted for it.
            if (value == 0) return;
            --value;
            SetMember(renderData, index, "value", Value::UInt(value));
            PostEvent("EVENT_FE_MENU_HORIZBAR_LEFT");
            return;
        case 2:
        case 4:
            if (!open) return;
            *code = 0;
            // Tests with >= because SetValue takes any number: a value of 15 cannot go up, but
            // steps down to 14, 13 and so on.
            if (value >= kMaxValue) return;
            ++value;
            SetMember(renderData, index, "value", Value::UInt(value));
            PostEvent("EVENT_FE_MENU_HORIZBAR_RIGHT");
            return;
        // Select is consumed whether the slider is open or not, since it is what opens it.
        case 5:
            *code = 0;
            if (open) Close(renderData, index);
            else Open(renderData, index);
            return;
        case 8:
            if (!open) return;
            *code = 0;
            // Opened at 7 and stepped to 4, the slider goes back to 7 in the object and in the
            // movie before the panel is told to deactivate it.
            value = savedValue;
            SetMember(renderData, index, "value", Value::UInt(value));
            Close(renderData, index);
            return;
        default:
            // An open slider swallows other codes too, so they do not reach the caller until it is
            // closed.
            if (open) *code = 0;
            return;
    }
}

// Hiding keeps the value as last stepped; unlike code 8 it does not restore the saved one.
void CSliderDialogOption::OnHidden(i32 index, IDialogRenderData* renderData) {
    open = false;
    CallPanel(renderData, "deactivateOption", index);
}

// --- calibration slider ---

void CAdvancedCalibrationDialogOption::Bind(IDialogRenderData* renderData, i32 index) {
    // Set up ahead of the object check, so the timer has its interval even when there is nothing
    // to write to. The callback does nothing; StepSize reads the timer's fire count instead.
    autoScrollTimer.SetCallback(CCallbackTimer::Callback(this, &CAdvancedCalibrationDialogOption::OnAutoScroll),
                                f64(autoScrollInterval));
    // The timer runs only while the slider is open.
    if (!open) autoScrollTimer.Pause();
    const Value* object = OptionObject(renderData, index);
    if (!object) return;
    // Signed: calibration offsets go below zero.
    object->SetMember("value", Value::Int(value));
    object->SetMember("m_visible", Value(visible != 0));
    object->SetMember("m_rawValueMin", Value::Int(minValue));
    object->SetMember("m_rawValueMax", Value::Int(maxValue));
    object->SetMember("m_sInfo", Value(infoText.c_str()));
    object->SetMember("m_sDescr", Value(descriptionText.c_str()));
}

void CAdvancedCalibrationDialogOption::Update(IDialogRenderData* renderData, i32 index) {
    // Must stay ahead of the early return: StepSize depends on the timer, which has to be updated
    // also when no value is pending.
    autoScrollTimer.Update();
    if (!pending) return;
    SetMember(renderData, index, "value", Value::Int(value));
    pending = false;
}

void CAdvancedCalibrationDialogOption::Open(IDialogRenderData* renderData, i32 index) {
    open = true;
    savedValue = value;
    SetMember(renderData, index, "value", Value::Int(value));
    autoScrollTimer.Start();
    CallPanel(renderData, "activateOption", index);
}

void CAdvancedCalibrationDialogOption::Close(IDialogRenderData* renderData, i32 index) {
    open = false;
    autoScrollTimer.Pause();
    autoScrollTimer.Reset();
    CallPanel(renderData, "deactivateOption", index);
}

// Presses in one direction quicker than the interval move by the auto-scroll
// step; the first press, one after a pause and one that turns move by the
// normal step.
i32 CAdvancedCalibrationDialogOption::StepSize(i32 direction) const {
    // With increment 1, auto-scroll step 5 and last direction 1, a quick press up moves by 5, a
    // press down by 1, and a press up after the timer has fired by 1. A last direction of 0
    // matches neither way, so the first press after a select is a normal step.
    if (autoScrollTimer.GetFireCount() > 0 || lastDirection != direction) return increment;
    return autoScrollIncrement;
}

void CAdvancedCalibrationDialogOption::Step(IDialogRenderData* renderData, i32 index, i32 direction) {
    const bool room = direction < 0 ? value > minValue : value < maxValue;
    if (room) {
        // Kept within the bounds the movie draws the bar with.
        const i64 moved = i64(value) + i64(direction) * i64(StepSize(direction));
        // Value 95 with a step of 10 and a maximum of 100 gives 105, kept at 100. The sum is made
        // in 64 bits so it cannot overflow. std::clamp needs its low bound not above its high one,
        // hence the max for data whose maximum lies below its minimum.
        value = i32(std::clamp<i64>(moved, minValue, std::max(minValue, maxValue)));
        // Changed only after StepSize has compared it with the direction of the previous press.
        lastDirection = direction;
        SetMember(renderData, index, "value", Value::Int(value));
        PostEvent(direction < 0 ? "EVENT_FE_MENU_HORIZBAR_LEFT" : "EVENT_FE_MENU_HORIZBAR_RIGHT");
    } else {
        // At or past the bound the value is set to the bound, which also pulls in a SetValue from
        // outside the range. No event is posted and the last direction stays.
        value = direction < 0 ? minValue : maxValue;
        SetMember(renderData, index, "value", Value::Int(value));
    }
    // Done for a press at the bound too, so the interval is measured from the latest press.
    autoScrollTimer.Reset();
}

void CAdvancedCalibrationDialogOption::HandleInput(CDialog* dialog, CDialogRequest* request, i32* code) {
    if (!code) return;
    IDialogRenderData* renderData = nullptr;
    const i32 index = InputIndex(dialog, request, &renderData);
    switch (*code) {
        case 1:
        case 3:
            if (!open) return;
            *code = 0;
            Step(renderData, index, -1);
            return;
        case 2:
        case 4:
            if (!open) return;
            *code = 0;
            Step(renderData, index, 1);
            return;
        case 5:
            *code = 0;
            // Forgotten on opening and closing alike, so a fast step cannot carry over from an
            // earlier edit.
            lastDirection = 0;
            if (open) Close(renderData, index);
            else Open(renderData, index);
            return;
        case 8:
            if (!open) return;
            *code = 0;
            value = savedValue;
            SetMember(renderData, index, "value", Value::Int(value));
            Close(renderData, index);
            return;
        default:
            if (open) *code = 0;
            return;
    }
}

void CAdvancedCalibrationDialogOption::OnHidden(i32 index, IDialogRenderData* renderData) {
    open = false;
    // The timer runs only while the slider is open.
    autoScrollTimer.Pause();
    autoScrollTimer.Reset();
    CallPanel(renderData, "deactivateOption", index);
}

// --- progress bar ---

void CProgressBarDialogOption::Update(IDialogRenderData* renderData, i32 index) {
    // Both numbers start at 0, so nothing is sent until the percent first differs from 0.
    if (percent == shownPercent) return;
    const Value* object = OptionObject(renderData, index);
    // Not yet shown: tried again at the next update.
    if (!object) return;
    shownPercent = percent;
    char complete[kMaxText + 1];
    TranslateKey("STR_PERCENT_COMPLETE", complete, sizeof complete);
    char whole[2 * kMaxText + 2];
    // The number takes at most 11 characters and the translation at most 31, so with the closing
    // zero 43 of the 64 bytes are used at most.
    std::snprintf(whole, sizeof whole, "%d%s", i32(percent), complete);
    // Cut to the movie's room, never inside a UTF-8 character.
    size_t n = std::strlen(whole);
    if (n > kMaxText) {
        // whole[n] is the first byte left out. While it is a continuation byte the cut would split
        // a character, so n moves back to that character's lead byte: with a three-byte character
        // at 30 to 32, n goes from 31 to 30 and 30 bytes stay. This also drops a character that
        // TranslateKey cut short at the end of its buffer.
        n = kMaxText;
        while (n > 0 && (u8(whole[n]) & 0xC0) == 0x80) --n;
    }
    const std::string text(whole, n);
    const Value args[2] = {Value::UInt(percent), Value(text.c_str())};
    object->Invoke("setValue", nullptr, args, 2);
}

ENGINE_REGISTER_TYPE(CSliderDialogOption, &CDialogOption::s_TypeInfo, 0, &MakeInstance<CSliderDialogOption>,
                     &DeclareSlider);
ENGINE_REGISTER_TYPE(CAdvancedCalibrationDialogOption, &CDialogOption::s_TypeInfo, 0,
                     &MakeInstance<CAdvancedCalibrationDialogOption>, &DeclareCalibration);
ENGINE_REGISTER_TYPE(CProgressBarDialogOption, &CDialogOption::s_TypeInfo, 0,
                     &MakeInstance<CProgressBarDialogOption>, &DeclareProgressBar);
