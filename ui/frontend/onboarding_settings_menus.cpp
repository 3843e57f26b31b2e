/*
 * Runs the brightness, screen size and speaker screens, which turn menu input into calls on the
 * Flash member and into stored settings. Brightness is written at every step, so the screen
 * remembers the value at entry and writes it back when the player discards the change. The speaker
 * choice is written only on selection, so discarding it just leaves the screen. Input that a
 * screen has used is set to kNone before it goes on to the plain menu's handler, which would
 * otherwise act on it as well.
 */
#include "ui/frontend/onboarding_settings_menus.h"

#include "audio/game_audio.h"
#include "core/event/event_manager.h"
#include "core/event/post_event.h"
#include "core/type/field_descriptor.h"
#include "core/type/object_cast.h"
#include "game/services/game_data.h"
#include "render/render_device.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/menus/menu_system.h"

#include <algorithm>

using FlashKit::Value;

ENGINE_REGISTER_TYPE(COnboardingScreenBrightnessMenu, &COnboardingMenu::s_TypeInfo, 0,
                     &MakeInstance<COnboardingScreenBrightnessMenu>, &DeclareNoFields);
ENGINE_REGISTER_TYPE(COnboardingScreenDimensionsMenu, &COnboardingMenu::s_TypeInfo, 0,
                     &MakeInstance<COnboardingScreenDimensionsMenu>, &DeclareNoFields);
ENGINE_REGISTER_TYPE(COnboardingSoundSettingsMenu, &COnboardingMenu::s_TypeInfo, 0,
                     &MakeInstance<COnboardingSoundSettingsMenu>, &DeclareNoFields);

namespace {

// Reads the stored setting rather than taking a value, so the setting has to be written before
// this is called.
void ApplyRenderGamma() {
    if (IRenderDevice* device = RenderDevice::Get())
        device->SetScreenGamma(COnboardingScreenBrightnessMenu::RenderGammaOf(COnboardingScreenBrightnessMenu::GetSetting()));
}

void WriteSetting(f32 value) {
    if (CGameData* data = CGameData::Get()) data->ScreenGammaRecord().Set(value);
}

// Null for a player outside the menu stacks; SpeakersOfOption turns that into -1, so callers need
// no test of their own.
const CMenuOption* Highlighted(const CMenu& menu, i32 player) {
    return IsMenuPlayer(player) ? menu.GetOption(menu.GetHighlight(player)) : nullptr;
}

}  // namespace

// ---- screen brightness ----

f32 COnboardingScreenBrightnessMenu::GetSetting() {
    // Without game data the setting reads as 0, and WriteSetting drops what it is given.
    CGameData* data = CGameData::Get();
    return data ? data->ScreenGammaRecord().Get() : 0.0f;
}

// The slider is driven by input alone; the base update is not wanted.
void COnboardingScreenBrightnessMenu::Update(f32, i32) {}

// The value at entry is what RevertBrightness restores and what the cancel question compares with,
// so it is taken before any input can change it.
void COnboardingScreenBrightnessMenu::OnEnter(CMenu* fromMenu, i32 player) {
    COnboardingMenu::OnEnter(fromMenu, player);
    const f32 setting = GetSetting();
    const Value shown[1] = {Value(f64(setting))};
    InvokeMember("setBrightness", shown, 1);
    m_fEntryGamma = setting;
    if (IsSongSessionActive()) ShowDimmedBackgroundLayer(GetRenderData(), true, kDimmedAlpha);
}

void COnboardingScreenBrightnessMenu::OnExit(CMenu* toMenu, i32 player) {
    COnboardingMenu::OnExit(toMenu, player);
    // The base hides the layer according to the state at entry, this line according to the state
    // now, so a session that began in between is covered too.
    if (IsSongSessionActive()) ShowDimmedBackgroundLayer(GetRenderData(), false, kDimmedAlpha);
}

void COnboardingScreenBrightnessMenu::HandleInput(SMenuInput* input, i32 player, bool touch) {
    if (!input) return;
    // The same screen serves the options and the set-up chain. Without a step number it handles
    // select and back itself; in the chain both go on to the plain menu unchanged.
    const bool standalone = onboardingStep == kNotNumbered;
    switch (input->code) {
        case SMenuInput::kPrevious:
            input->code = SMenuInput::kNone;
            StepBrightness(-kStep);
            break;
        case SMenuInput::kNext:
            input->code = SMenuInput::kNone;
            StepBrightness(kStep);
            break;
        case SMenuInput::kSelect:
            // Standalone, select keeps the value and leaves; in the set-up
            // chain the option's transition goes on.
            if (standalone) {
                input->code = SMenuInput::kNone;
                if (owner) owner->Back(player);
            }
            break;
        case SMenuInput::kBack:
            // Back is swallowed only when the question was really shown. With no change to lose,
            // the code stays and the plain menu handles it.
            if (standalone && ShowCancelChangesDialog(player)) input->code = SMenuInput::kNone;
            break;
        default:
            break;
    }
    CMenu::HandleInput(input, player, touch);
}

// Moves the stored value by delta within 0 to 1, then updates the sound cue, the device and the
// slider. At 1.0 a step up is clamped back to 1.0 and plays the dead-end cue; a stored 1.3 is
// first written back as 1.0 and then stepped.
void COnboardingScreenBrightnessMenu::StepBrightness(f32 delta) {
    // A stored value outside the range is normalised first.
    const f32 before = std::clamp(GetSetting(), 0.0f, 1.0f);
    WriteSetting(before);
    const f32 after = std::clamp(GetSetting() + delta, 0.0f, 1.0f);
    WriteSetting(after);
    // An exact comparison works here because clamping returns the bound itself, so a step against
    // the end gives the very same number.
    if (after == before)
        PostEvent("EVENT_FE_MENU_DEADEND");
    else
        PostEvent(after < before ? "EVENT_FE_MENU_HORIZBAR_LEFT" : "EVENT_FE_MENU_HORIZBAR_RIGHT");
    // Must follow the write above, because the gamma is worked out from the stored setting.
    ApplyRenderGamma();
    const Value shown[1] = {Value(f64(after))};
    InvokeMember("setBrightness", shown, 1);
}

void COnboardingScreenBrightnessMenu::RevertBrightness() {
    WriteSetting(m_fEntryGamma);
    ApplyRenderGamma();
}

// Returns true only if the question was shown. The value must differ from the one at entry by more
// than kChangeThreshold in either direction, so the rounding left by a step up and a step down
// again does not raise the question.
bool COnboardingScreenBrightnessMenu::ShowCancelChangesDialog(i32 player) {
    const f32 setting = GetSetting();
    if (!(m_fEntryGamma < setting - kChangeThreshold || setting + kChangeThreshold < m_fEntryGamma)) return false;
    return ShowCancelChangesQuestion(player, "STR_BRIGHTNESS",
                                     DialogResultFn(this, &COnboardingScreenBrightnessMenu::OnCancelChangesResult));
}

void COnboardingScreenBrightnessMenu::OnCancelChangesResult(CDialogRequest* request, u32 result) {
    // Backing out of the question counts as keeping: the screen stays open with the changed
    // brightness still in force.
    if (!request || CancelChangesAnswer(result) != kDiscardChanges) return;
    RevertBrightness();
    // The callback is given no player, so the one stored in the request is used to go back.
    if (owner) owner->Back(i32(request->player));
}

// ---- screen dimensions ----

void COnboardingScreenDimensionsMenu::OnOptionHighlighted(i32 index, i32 player, bool touch) {
    CMenu::OnOptionHighlighted(index, player, touch);
    // Picks the highlight by position: option 0 is vertical, option 1 horizontal, and any other
    // index clears the highlight.
    InvokeMember(index == 0 ? "highlightVertical" : index == 1 ? "highlightHorizontal" : "highlightNone", nullptr, 0);
}

void COnboardingScreenDimensionsMenu::OnOptionSelected(i32 index, i32 player) {
    CMenu::OnOptionSelected(index, player);
    // Either option ends an adjustment already in progress, whichever axis it is on. With vertical
    // active, selecting option 1 first goes to kNone, and only a second selection starts
    // horizontal.
    if (index == 0)
        m_uAdjustMode = m_uAdjustMode == kNone ? kVertical : kNone;
    else if (index == 1)
        m_uAdjustMode = m_uAdjustMode == kNone ? kHorizontal : kNone;
}

void COnboardingScreenDimensionsMenu::HandleInput(SMenuInput* input, i32 player, bool touch) {
    // Previous and next move the highlight as usual until an axis is chosen. A null input skips
    // the adjustment but is still passed to the plain menu.
    if (input && m_uAdjustMode != kNone &&
        (input->code == SMenuInput::kPrevious || input->code == SMenuInput::kNext)) {
        // The sign is the reverse of the brightness slider's: previous is positive here and next
        // negative.
        const f32 step = input->code == SMenuInput::kPrevious ? kStep : -kStep;
        input->code = SMenuInput::kNone;
        const Value arg[1] = {Value(f64(step))};
        InvokeMember(m_uAdjustMode == kVertical ? "adjustVertical" : "adjustHorizontal", arg, 1);
    }
    CMenu::HandleInput(input, player, touch);
}

// ---- sound settings ----

bool COnboardingSoundSettingsMenu::s_bSpeakerTestRunning = false;

// Called by the movie when its speaker animation ends. The flag is static, so the handler needs no
// pointer to a menu that may be gone by then; clearing it lets the next test start.
void CSpeakerAnimCompleteHandler::Call(const FlashKit::CallParams&) {
    COnboardingSoundSettingsMenu::SetSpeakerTestRunning(false);
}

// Goes by the option's id, not its position. A null option, or one that is not a speaker choice,
// gives -1, which callers must rule out before converting to unsigned.
i32 COnboardingSoundSettingsMenu::SpeakersOfOption(const CMenuOption* option) {
    if (!option) return -1;
    if (option->id == HashName("Integrated")) return i32(CGameData::kIntegratedSpeakers);
    if (option->id == HashName("Stereo")) return i32(CGameData::kStereoSpeakers);
    if (option->id == HashName("Surround")) return i32(CGameData::kSurroundSpeakers);
    return -1;
}

// Only the integrated speakers set the parameter to 0; stereo and surround both set it to 1. The
// dynamic range goes to 0 for every choice.
void COnboardingSoundSettingsMenu::SetSpeakerParameters(u32 choice) {
    const f32 speakers = choice == CGameData::kIntegratedSpeakers ? 0.0f : 1.0f;
    SetGlobalAudioParameter(kSpeakerParameter, speakers);
    SetGlobalAudioParameter(kDynamicRangeParameter, 0.0f);
}

void COnboardingSoundSettingsMenu::SetupLegend(i32 player) {
    // Calls the plain menu's legend and so bypasses the set-up legend of the direct base. The test
    // entry is added only while there is room for it.
    CMenu::SetupLegend(player);
    if (GetLegendCount() < kMaxLegendItems) AddLegendItem("3", "STR_ONBOARDING_SOUND_SETTINGS_TEST");
}

void COnboardingSoundSettingsMenu::CreateRenderMember() {
    // The base runs first because the function below is installed on the member object, which has
    // to exist by then.
    CMenu::CreateRenderMember();
    auto* flash = ObjectAs<CMenuScaleformData>(GetRenderData());
    if (!flash || !flash->IsMemberValid()) return;
    auto* handler = new CSpeakerAnimCompleteHandler();
    const u32 movie = flash->GetMovieId();
    CScaleformManager::InstallFunction(&movie, flash->GetMemberObject(), "SpeakerAnimComplete", handler);
    // The movie holds the only reference from here on.
    handler->Release();
}

void COnboardingSoundSettingsMenu::OnEnter(CMenu* fromMenu, i32 player) {
    COnboardingMenu::OnEnter(fromMenu, player);
    CGameData* data = CGameData::Get();
    m_uStoredSpeakers = data ? data->SpeakersRecord().Get() : 0;
    // The stored value is used directly as an option index, so the options must be listed in the
    // order of the speaker values.
    if (IsMenuPlayer(player)) SetHighlightedOption(player, i32(m_uStoredSpeakers), false);
    // The flag is shared by all instances, so one left set by an earlier screen would block the
    // test here.
    s_bSpeakerTestRunning = false;
    if (IsSongSessionActive()) ShowDimmedBackgroundLayer(GetRenderData(), true, kDimmedAlpha);
}

void COnboardingSoundSettingsMenu::OnExit(CMenu* toMenu, i32 player) {
    COnboardingMenu::OnExit(toMenu, player);
    // Leaving during a test stops the animation in the movie; the flag is cleared here without
    // waiting for the movie to report the end.
    if (s_bSpeakerTestRunning) {
        s_bSpeakerTestRunning = false;
        InvokeMember("stopSpeakerTest", nullptr, 0);
    }
    if (IsSongSessionActive()) ShowDimmedBackgroundLayer(GetRenderData(), false, kDimmedAlpha);
}

void COnboardingSoundSettingsMenu::OnOptionSelected(i32 index, i32 player) {
    CMenu::OnOptionSelected(index, player);
    // A negative index is ruled out before the unsigned conversion, which would turn it into a
    // huge one.
    const i32 choice = index >= 0 ? SpeakersOfOption(GetOption(u32(index))) : -1;
    if (choice >= 0) SelectSpeakers(u32(choice));
    CGameData* data = CGameData::Get();
    // Read back after the write, so the cancel question compares with what is now stored.
    m_uStoredSpeakers = data ? data->SpeakersRecord().Get() : 0;
    if (!owner) return;
    // The same selection serves both uses: a menu that lists the next screen goes on to it, and
    // one that does not returns to where it was opened from.
    if (FindTransition(HashName(kNextScreen)))
        owner->SetPendingTransition(kNextScreen, true, 0);
    else
        owner->Back(player);
}

// Sets the live audio parameters and also stores the choice; StartSpeakerTest does only the first,
// so trying out a layout does not change the stored one.
void COnboardingSoundSettingsMenu::SelectSpeakers(u32 choice) {
    SetSpeakerParameters(choice);
    if (CGameData* data = CGameData::Get()) {
        data->SpeakersRecord().Set(choice);
        data->DynamicRangeRecord().Set(0);
    }
}

void COnboardingSoundSettingsMenu::StartSpeakerTest(u32 choice) {
    SetSpeakerParameters(choice);
    static const char* const kTests[] = {"initiateIntegratedSpeakerTest", "initiateStereoSpeakerTest",
                                         "initiateSurroundSpeakerTest"};
    // The choice is the index into the table, so the names must stay in the order of the speaker
    // values. Anything from 3 up runs no animation.
    if (choice < 3) InvokeMember(kTests[choice], nullptr, 0);
}

void COnboardingSoundSettingsMenu::HandleInput(SMenuInput* input, i32 player, bool touch) {
    if (!input) return;
    if (input->code == SMenuInput::kBack) {
        if (ShowCancelChangesDialog(player)) input->code = SMenuInput::kNone;
    } else if (input->code == kTestCode && !s_bSpeakerTestRunning) {
        s_bSpeakerTestRunning = true;
        const i32 choice = SpeakersOfOption(Highlighted(*this, player));
        if (choice >= 0) StartSpeakerTest(u32(choice));
    }
    CMenu::HandleInput(input, player, touch);
}

bool COnboardingSoundSettingsMenu::ShowCancelChangesDialog(i32 player) {
    if (onboardingStep != kNotNumbered) return false;
    // Compares the highlighted option, not a selected one: with stereo stored, moving to
    // "Surround" and pressing back asks the question. Numbered screens of the set-up chain never
    // ask.
    if (SpeakersOfOption(Highlighted(*this, player)) == i32(m_uStoredSpeakers)) return false;
    return ShowCancelChangesQuestion(player, "STR_SPEAKERSETUP",
                                     DialogResultFn(this, &COnboardingSoundSettingsMenu::OnCancelChangesResult));
}

void COnboardingSoundSettingsMenu::OnCancelChangesResult(CDialogRequest* request, u32 result) {
    if (!request || CancelChangesAnswer(result) != kDiscardChanges) return;
    // No record has to be restored, since moving the highlight writes nothing; discarding is just
    // going back for the player in the request.
    if (owner) owner->Back(i32(request->player));
}
