/*
 * Runs the pages reached from a pause: volume sliders, latency settings, further options, and the
 * countdown before play resumes. The mix and calibration pages load saved values into their dialog
 * options before the base OnEnter, then read the options back on each Update. Volumes go straight
 * to the game data and the sound engine, while latencies pass through the shared
 * CCalibrationValues and reach the saved settings in OnExit. The countdown polls its Flash movie,
 * closes the menus when that has finished, and reports to the pause controller as it exits.
 */
#include "ui/frontend/pause_submenus.h"

#include "core/type/object_cast.h"
#include "audio/game_audio.h"
#include "core/event/event_manager.h"
#include "core/type/field_descriptor.h"
#include "game/game.h"
#include "game/services/game_data.h"
#include "game/session/players.h"
#include "game/session/song_session_host.h"
#include "game/session/song_state_machine.h"
#include "game/types/unit_statics.h"
#include "ui/dialogs/value_dialog_options.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/qblive_menu_option.h"
#include "ui/menus/menu_system.h"

#include <algorithm>
#include <cmath>
#include <climits>

namespace {

constexpr u32 kCompanionAppFeature = 1;
// Signed form of the slot count, so a negative player number fails a plain range test instead of
// turning into a large unsigned one.
constexpr i32 kCountdownPlayers = i32(kMenuPlayers);

// The dialog option of the named popup option when it is of class T; a
// missing option, or one of another class, is skipped by the caller.
template <typename T>
T* FindDialogOption(const CMenu& menu, const char* name) {
    auto* popupOption = ObjectAs<CQBLivePopupMenuOption>(menu.FindOption(name));
    return popupOption ? ObjectAs<T>(popupOption->GetDialogOption()) : nullptr;
}

// Call it after CMenu::SetupLegend: the clear drops whatever the base added, so back is the sole
// entry and appears once.
void BackOnlyLegend(CMenu& menu, i32 player) {
    menu.ClearLegend();
    menu.AddLegendItem("2", "STR_BACK");
    (void)player;
}

// A saved latency as the whole number the option edits: towards zero, never
// below 0, and no float past the integer range turned into garbage.
i32 ToWholeLatency(f32 saved) {
    // Written as a negated test so that NaN, which compares false with everything, also gives 0.
    if (!(saved > 0.0f)) return 0;
    // INT_MAX rounds up to 2147483648 as a float, so the test needs >=; the next float below,
    // 2147483520, still fits an i32.
    if (saved >= f32(INT_MAX)) return INT_MAX;
    // The fraction is dropped, not rounded: 33.7 becomes 33.
    return i32(std::trunc(saved));
}

// The sound parameter runs at ten times the slider's scale: a slider at 7 sends 70.0.
void SendVolume(u32 parameter, u32 value) {
    SetGlobalAudioParameter(AudioManager::Get(), parameter, f32(value) * 10.0f);
}

}  // namespace

ENGINE_REGISTER_TYPE(CPauseAudioMixMenu, &CQBLivePopupMenu::s_TypeInfo, 0, &MakeInstance<CPauseAudioMixMenu>,
                     &DeclareNoFields);
ENGINE_REGISTER_TYPE(CPauseOptionsMenu, &CQBLivePopupMenu::s_TypeInfo, 0, &MakeInstance<CPauseOptionsMenu>,
                     &DeclareNoFields);
// Based on CMenu and not on the popup, so its handlers call CMenu directly and use no dialog
// options.
ENGINE_REGISTER_TYPE(CPauseCountdown, &CMenu::s_TypeInfo, 0, &MakeInstance<CPauseCountdown>, &DeclareNoFields);
ENGINE_REGISTER_TYPE(CAdvancedCalibrationMenu, &CQBLivePopupMenu::s_TypeInfo, 0,
                     &MakeInstance<CAdvancedCalibrationMenu>, &DeclareNoFields);

// ---- audio mix ----

const CPauseAudioMixMenu::SVolume CPauseAudioMixMenu::kVolumeTable[kVolumes] = {
    {"GuitarVolume", CGameData::kGuitarVolume, 0x53E80778u},
    {"BandVolume", CGameData::kBandVolume, 0xB74EC281u},
    {"CrowdVolume", CGameData::kCrowdVolume, 0xEB6052E5u},
    {"SFXVolume", CGameData::kEffectsVolume, 0xFFBDB7B7u},
    {"MicVolume", CGameData::kMicVolume, 0x17D29D47u},
};

void CPauseAudioMixMenu::SetupLegend(i32 player) {
    CMenu::SetupLegend(player);
    BackOnlyLegend(*this, player);
}

// Without game data each slider found starts at 0, and that 0 is sent to the sound engine as well.
void CPauseAudioMixMenu::OnEnter(CMenu* fromMenu, i32 player) {
    CGameData* data = CGameData::Get();
    for (const SVolume& v : kVolumeTable) {
        auto* slider = FindDialogOption<CSliderDialogOption>(*this, v.option);
        if (!slider) continue;
        const u32 saved = data ? data->VolumeRecord(CGameData::EVolume(v.setting)).Get() : 0;
        // A saved value out of range would reach the sound engine ten times over.
        slider->SetValue(std::min(saved, CSliderDialogOption::kMaxValue));
        // Sends what the slider now holds, not the saved number, so sound and display agree after
        // the clamp.
        SendVolume(v.parameter, slider->value);
    }
    CQBLivePopupMenu::OnEnter(fromMenu, player);
}

// Writes every slider back on each call, changed or not. OnEnter must therefore have loaded them
// first, or the saved volumes would be overwritten with whatever the sliders held.
void CPauseAudioMixMenu::Update(f32 dt, i32 player) {
    // Cleared before the loop so that the block lasts no longer than the editing: one open slider
    // sets it again, none leaves it off.
    backBlocked = 0;
    CGameData* data = CGameData::Get();
    for (const SVolume& v : kVolumeTable) {
        auto* slider = FindDialogOption<CSliderDialogOption>(*this, v.option);
        if (!slider) continue;
        if (data) data->VolumeRecord(CGameData::EVolume(v.setting)).Set(slider->value);
        SendVolume(v.parameter, slider->value);
        // Back then ends the slider's editing instead of closing the popup.
        if (slider->open) backBlocked = 1;
    }
    // Runs last, so the base update works with this call's backBlocked and not the previous one's.
    CQBLivePopupMenu::Update(dt, player);
}

// ---- further options ----

void CPauseOptionsMenu::SetupLegend(i32 player) {
    CMenu::SetupLegend(player);
    // The base already offers back inside a stack; the button is shown once.
    for (u32 i = 0; i < GetLegendCount(); ++i)
        if (GetLegendItems()[i].button == "2") return;
    AddLegendItem("2", "STR_BACK");
}

void CPauseOptionsMenu::OnEnter(CMenu* fromMenu, i32 player) {
    if (CMenuOption* appCode = FindOption("AppCode")) {
        if (IsFeatureKillSwitched(kCompanionAppFeature))
            appCode->flags |= CMenuOption::kVisible;
        else
            appCode->flags &= u8(~CMenuOption::kVisible);
    }
    CMenu::OnEnter(fromMenu, player);
}

void CPauseOptionsMenu::OnOptionSelected(i32 index, i32 player) {
    CMenu::OnOptionSelected(index, player);
    if (!IsFeatureKillSwitched(kCompanionAppFeature)) return;
    // The sign is tested before the cast, since -1 would become 4294967295 as an index.
    const CMenuOption* option = index >= 0 ? GetOption(u32(index)) : nullptr;
    // Matched by the hash of the name, so the option can move within the menu without a change
    // here.
    if (!option || option->id != HashName("AppCode")) return;
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised()) events.Post(CEventName(kAppCodeEvent), EventArgNone);
}

// ---- countdown ----

void CPauseCountdown::OnEnter(CMenu* fromMenu, i32 player) {
    CMenu::OnEnter(fromMenu, player);
    if (CMenuScaleformData* flash = CMenuScaleformData::LiveOf(this)) {
        const FlashKit::Value seconds = FlashKit::Value::Int(kCountdownSeconds);
        flash->GetMemberObject().Invoke("beginCountdown", nullptr, &seconds, 1);
    }
}

// With no live movie nothing reports an end, and this menu does not close itself.
void CPauseCountdown::Update(f32 dt, i32 player) {
    CMenu::Update(dt, player);
    CMenuScaleformData* flash = CMenuScaleformData::LiveOf(this);
    if (!flash || !owner) return;
    FlashKit::Value finished;
    // The type is checked before the value is read, so a member that is missing or not a boolean
    // counts as unfinished.
    const bool done = flash->GetMember("m_bFinished", &finished) && finished.GetType() == FlashKit::VT_Boolean &&
                      finished.GetBool();
    // Closes all of the owner's stacks, not just this player's. The pause controller is told in
    // OnExit, not here.
    if (done) owner->CloseAll();
}

// Ends the countdown on any exit, without asking whether the movie had finished. The player number
// picks the stack, the stack's port finds the player, and that player's own index goes to the
// controller; the three numbers need not be equal.
void CPauseCountdown::OnExit(CMenu* toMenu, i32 player) {
    CMenu::OnExit(toMenu, player);
    CSongStateMachine* machine = CSongStateMachine::Get();
    ISongPauseController* pause = machine ? machine->GetPauseController() : nullptr;
    if (!pause || !owner || player < 0 || player >= kCountdownPlayers) return;
    CGamePlayers* players = CGamePlayers::Get();
    const CPlayer* resumed = players ? players->FindPlayerByInputPort(owner->GetStack(player).port) : nullptr;
    // Nobody on the port: no player to resume (index -1 is no player's).
    if (resumed) pause->EndCountdown(resumed->GetPlayerIndex());
}

// ---- advanced calibration ----

void CAdvancedCalibrationMenu::SetupLegend(i32 player) {
    CMenu::SetupLegend(player);
    BackOnlyLegend(*this, player);
}

void CAdvancedCalibrationMenu::OnEnter(CMenu* fromMenu, i32 player) {
    CGameData* data = CGameData::Get();
    CGameData::SCalibrationSettings* saved = data ? &data->GetCalibrationSettings() : nullptr;
    if (auto* video = FindDialogOption<CAdvancedCalibrationDialogOption>(*this, "VideoLatency"))
        video->SetValue(ToWholeLatency(saved ? saved->tVideoLatency.Get() : 0.0f));
    if (auto* lag = FindDialogOption<CAdvancedCalibrationDialogOption>(*this, "InputLag"))
        lag->SetValue(ToWholeLatency(saved ? saved->tInputLag.Get() : 0.0f));
    CQBLivePopupMenu::OnEnter(fromMenu, player);
}

// Edits take effect in CCalibrationValues at once, but the saved settings stay as they were until
// OnExit.
void CAdvancedCalibrationMenu::Update(f32 dt, i32 player) {
    backBlocked = 0;
    CCalibrationValues& values = CCalibrationValues::Get();
    if (auto* video = FindDialogOption<CAdvancedCalibrationDialogOption>(*this, "VideoLatency")) {
        values.videoLatency = f32(video->value);
        if (video->open) backBlocked = 1;
    }
    if (auto* lag = FindDialogOption<CAdvancedCalibrationDialogOption>(*this, "InputLag")) {
        const f32 v = f32(lag->value);
        // A hand-set input lag cancels a pending live calibration.
        if (v != values.inputLag)
            if (CGameData* data = CGameData::Get()) data->GetChannelFlags().m_bLiveCalibration = false;
        // Stored after the comparison above; storing it first would make both sides equal and a
        // change would go unnoticed.
        values.inputLag = v;
        if (lag->open) backBlocked = 1;
    }
    CQBLivePopupMenu::Update(dt, player);
}

void CAdvancedCalibrationMenu::OnExit(CMenu* toMenu, i32 player) {
    CQBLivePopupMenu::OnExit(toMenu, player);
    CGameData* data = CGameData::Get();
    // Unless the settings are marked ready, the edited latencies stay in CCalibrationValues and
    // are not saved.
    if (!data || data->GetCalibrationSettings().m_uReady != 1) return;
    CGameData::SCalibrationSettings& saved = data->GetCalibrationSettings();
    const CCalibrationValues& values = CCalibrationValues::Get();
    saved.tInputLag.Set(values.inputLag);
    saved.tVideoLatency.Set(values.videoLatency);
}
