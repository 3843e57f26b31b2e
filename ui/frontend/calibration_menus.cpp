/*
 * Lets players set the audio and video offsets, through two popups and a screen with an adjustable
 * video offset. All of them work on the one shared CCalibrationValues, so an edit takes hold there
 * at once and cancelling means writing the entry value back. Questions do not wait for an answer:
 * a handler shows the dialog and returns, and the answer arrives later in an OnConfirm or result
 * callback with the player taken from the request. During a song the calibration popup hands the
 * values to the game clock when it closes. Other players are considered first, through the sync
 * check that both popups share.
 */
#include "ui/frontend/calibration_menus.h"

#include "audio/game_audio.h"
#include "core/event/event_manager.h"
#include "core/event/post_event.h"
#include "core/type/field_descriptor.h"
#include "core/type/object_cast.h"
#include "game/front/channel_panels_host.h"
#include "game/config/game_config.h"
#include "game/game.h"
#include "game/services/game_data.h"
#include "game/rules/live_calibration.h"
#include "game/session/game_time.h"
#include "game/session/pause_controller.h"
#include "game/session/players.h"
#include "game/session/song_session_host.h"
#include "game/session/song_state_machine.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/qblive_menu_option.h"
#include "ui/menus/menu_system.h"

#include <algorithm>

namespace {

constexpr u32 kAccept = DialogOptions::kOk;       // 1
constexpr u32 kDecline = DialogOptions::kCancel;  // 0x100
constexpr i32 kNotPaused = 0;
constexpr i32 kPauseBlocksNobody = 6;
constexpr u32 kSecondPlayer = 1;
constexpr u32 kSleepRole = 0;

// The state machine's existence stands for a song session in every check here.
bool HasSongSession() { return CSongStateMachine::Get() != nullptr; }

ISongPauseController* PauseController() {
    CSongStateMachine* machine = CSongStateMachine::Get();
    return machine ? machine->GetPauseController() : nullptr;
}

// The second player's pause needs an unpause first: no countdown runs and
// its pause state is one that blocks play.
bool SecondPlayerNeedsUnpause(const ISongPauseController* c) {
    // False without a controller, so no question is asked where nothing could be unpaused. States
    // 0 and 6 let play go on; any other, such as 2, needs an unpause.
    if (!c || c->IsMultiPause()) return false;
    const i32 state = c->GetPlayerPauseState(kSecondPlayer);
    return state != kNotPaused && state != kPauseBlocksNobody;
}

// The rivals arena's intro, as the channel panels hold it (clear without them).
bool IsRivalsIntroActive() {
    const IChannelPanelsOwner* panels = ChannelPanels::Get();
    return panels && panels->IsRivalsIntroActive();
}

// The entries that start a calibration ask first while someone else plays.
bool NeedsSyncCheck() {
    const CGamePlayers* players = CGamePlayers::Get();
    // All four must hold: a players object with two or more activated, a song session, and no
    // rivals intro. A lone player goes straight on.
    return players && players->CountActivatedPlayers() >= 2 && HasSongSession() && !IsRivalsIntroActive();
}

bool AutoCalibrationOn() {
    CGameData* data = CGameData::Get();
    return data && data->AutoCalibrationRecord().Get() != 0;
}

bool HighlightedIs(const CMenu& menu, i32 player, const char* name) {
    // Checked before the player is used to look up a highlight.
    if (!IsMenuPlayer(player)) return false;
    const CMenuOption* o = menu.GetOption(menu.GetHighlight(player));
    return o && o->id == HashName(name);
}

i32 IndexOfOption(const CMenu& menu, const char* name) {
    for (u32 i = 0; i < menu.GetOptionCount(); ++i)
        if (menu.GetOption(i)->id == HashName(name)) return i32(i);
    // Callers must test the sign before they turn the result into an unsigned index.
    return -1;
}

void SetAvailable(CMenuOption* option, bool available) {
    if (!option) return;
    // Only this one bit changes. The cast is needed because ~ works on a promoted int, which is
    // wider than the flags.
    if (available)
        option->flags |= CMenuOption::kAvailable;
    else
        option->flags &= u8(~CMenuOption::kAvailable);
}

// Over the popup's own dialog, which comes back once it is answered.
void ShowQuestion(CQBLivePopupMenu& menu, i32 player, const char* titleKey, const char* messageKey,
                  DialogResultFn callback) {
    CDialogRequest r;
    // One above the popup: a popup of priority 5 asks at priority 6.
    r.priority = menu.GetRequest().priority + 1;
    r.panel.Assign("GenericDialog");
    r.title.Assign(titleKey);
    r.message.Assign(messageKey);
    r.AddOptionById(kAccept);
    r.AddOptionById(kDecline);
    // Kept in the request because the callbacks have no other way to learn which player was asked.
    r.player = u32(player);
    if (menu.owner) r.port = menu.owner->GetStack(player).port;
    r.resultCallback = callback;
    CDialogManager::Get().ShowDialog(r);
}

// Shared by both popups: in the channel mode always, in the concert mode only
// while the second player's pause would need an unpause.
void RunSyncCheck(CQBLivePopupMenu& menu, i32 player, DialogResultFn callback) {
    // When neither case applies no question appears and the selection simply goes on.
    if (IPauseHost::Current().IsChannelType()) {
        ShowQuestion(menu, player, "STR_AUDIOVIDEOSYNC_CHECKFIRST_TITLE", "STR_AUDIOVIDEOSYNC_CHECKFIRST_MESSAGE",
                     callback);
    } else if (SecondPlayerNeedsUnpause(PauseController())) {
        ShowQuestion(menu, player, "STR_CHECK_UNPAUSE_PLAYERS_TITLE", "STR_CHECK_UNPAUSE_PLAYERS_MESSAGE", callback);
    }
}

void AnswerSyncCheck(CMenu& menu, CDialogRequest* request, u32 chosen) {
    if (!request) return;
    if (chosen == kAccept) {
        ISongPauseController* c = PauseController();
        // Tested again at the time of the answer, since the pause state may have changed while the
        // question was open.
        if (SecondPlayerNeedsUnpause(c)) c->CloseOverlays(i32(kSecondPlayer));
        if (IPauseHost::Current().IsChannelType()) {
            PostEvent("EVENT_HUD_SYSTEM_DISABLE_REQUESTED");
            if (CGamePlayers* players = CGamePlayers::Get()) players->SendRoleToSleep(kSleepRole);
        }
    } else if (chosen == kDecline) {
        // Declining takes the player who was asked one menu back. A result that is neither accept
        // nor decline changes nothing.
        const i32 p = i32(request->player);
        if (menu.owner && IsMenuPlayer(p)) menu.owner->Back(p);
    }
}

CDialog* ShownDialogOf(const CQBLivePopupMenu& menu, i32 player) {
    // Null while the popup's request is not shown to this player; callers then pass null render
    // data on.
    if (!menu.GetShownRequest(player)) return nullptr;
    return CDialogManager::Get().GetDialog(menu.GetPanelFor(player), player);
}

bool ShowsStoredOffset() {
    // Without a config the stored value is shown as it is.
    const CGameConfig* config = GameConfig::Get();
    return !config || config->ShowStoredAudioVideoOffset != 0;
}

// The game data's calibration values while their session is open.
CCalibrationTelemetryGroup* OpenCalibrationTelemetry() {
    CGameData* data = CGameData::Get();
    CCalibrationTelemetryGroup* t = data ? &data->GetCalibrationTelemetry() : nullptr;
    // Null unless the telemetry session is open, so a caller needs just one test.
    return t && t->IsActive() ? t : nullptr;
}

void DeclareAudioCalibrationFields(FieldList& f) {
    Fields::Value(f, "Onboarding Step", &COnboardingAudioCalibrationMenu::onboardingStep);
}

}  // namespace

ENGINE_REGISTER_TYPE(COnboardingAudioCalibrationMenu, &COnboardingMenu::s_TypeInfo, 0,
                     &MakeInstance<COnboardingAudioCalibrationMenu>, &DeclareAudioCalibrationFields);
ENGINE_REGISTER_TYPE(CCalibrationMenu, &CQBLivePopupMenu::s_TypeInfo, 0, &MakeInstance<CCalibrationMenu>,
                     &DeclareNoFields);
ENGINE_REGISTER_TYPE(CAudioOptionsMenu, &CQBLivePopupMenu::s_TypeInfo, 0, &MakeInstance<CAudioOptionsMenu>,
                     &DeclareNoFields);

// ---- the bell ----

void CCalibrationBellHandler::Call(const FlashKit::CallParams&) {
    AudioManager::Get()->PostEventById(kBellObject, kBellEvent);
}

// ---- calibration popup ----

CCalibrationMenu::~CCalibrationMenu() = default;

void CCalibrationMenu::RefreshAutoCalibrateSwitch(i32 player) {
    const bool on = AutoCalibrationOn();
    // The menu's options and the dialog request's options are taken to run in the same order, so
    // one index serves both. The request may hold fewer, hence the bounds check before its array
    // is read.
    const i32 index = IndexOfOption(*this, kAutoCalibrateSwitch);
    if (CMenuOption* option = index >= 0 ? GetOption(u32(index)) : nullptr) {
        option->text.Assign("STR_AUTOCALIBRATE");
        // The switch can only be turned on here: once automatic calibration is on, both it and the
        // advanced entry become unavailable.
        SetAvailable(option, !on);
        if (u32(index) < GetRequest().optionCount) {
            if (auto* toggle = ObjectAs<CToggleDialogOption>(GetRequest().options[index]))
                toggle->SetValue(ShownDialogOf(*this, player), on, index);
        }
    }
    SetAvailable(FindOption(kAdvancedCalibration), !on);
}

void CCalibrationMenu::OnEnter(CMenu* fromMenu, i32 player) {
    CCalibrationValues& values = CCalibrationValues::Get();
    // Taken before the latency analysis below can change inputLag, so the limits hold the values
    // from the time of entry.
    values.limits[0] = values.inputLag;
    values.limits[1] = values.videoLatency;
    CQBLivePopupMenu::OnEnter(fromMenu, player);
    const CGameConfig* config = GameConfig::Get();
    if (config && config->AutoCalibration != 0) {
        // The analysis goes on after this call; Update watches for its end and picks up the
        // result.
        m_bAwaitingMeasurement = true;
        AudioManager::Get()->StartLatencyAnalysis();
    }
    RefreshAutoCalibrateSwitch(player);
    UpdateOptions(player);
}

void CCalibrationMenu::Update(f32 dt, i32 player) {
    AudioManager* audio = AudioManager::Get();
    if (m_bAwaitingMeasurement && audio->IsLatencyAnalysisFinished()) {
        // Cleared first, so a result is taken once per analysis. A negative latency is no result:
        // -1 leaves inputLag alone, while 0 is stored.
        m_bAwaitingMeasurement = false;
        const f32 measured = audio->GetMeasuredLatency();
        if (measured >= 0.0f) CCalibrationValues::Get().inputLag = measured;
    }
    CQBLivePopupMenu::Update(dt, player);
}

void CCalibrationMenu::OnExit(CMenu* toMenu, i32 player) {
    CQBLivePopupMenu::OnExit(toMenu, player);
    // Outside a song there is nothing to hand over; the values stay in CCalibrationValues.
    if (!HasSongSession()) return;
    if (CGameTimeRecord* clock = CGameTimeRecord::Get()) {
        const CCalibrationValues& values = CCalibrationValues::Get();
        clock->SetCalibrationOffsets(values.inputLag, values.videoLatency);
    }
}

void CCalibrationMenu::OnOptionSelected(i32 index, i32 player) {
    CMenu::OnOptionSelected(index, player);
    CheckAutoCalibrate(index, player);
}

void CCalibrationMenu::CheckAutoCalibrate(i32 index, i32 player) {
    // A negative index is refused before the cast, which would turn -1 into 4294967295.
    if (!IsMenuPlayer(player) || index < 0) return;
    const CMenuOption* option = GetOption(u32(index));
    // Nothing to ask when it is already on, since this menu offers no way to turn it off.
    if (!option || option->id != HashName(kAutoCalibrateSwitch) || AutoCalibrationOn()) return;
    ShowQuestion(*this, player, "STR_CONFIRMAUTOCALIB_TITLE", "STR_CONFIRMAUTOCALIB_MESSAGE",
                 DialogResultFn(this, &CCalibrationMenu::OnConfirmAutoCalibrate));
}

void CCalibrationMenu::OnConfirmAutoCalibrate(CDialogRequest* request, u32 chosen) {
    if (!request) return;
    if (chosen == kAccept) {
        // Outside a song the setting is written directly. During one only a request is posted, and
        // the record is not changed here.
        if (!HasSongSession()) {
            if (CGameData* data = CGameData::Get()) data->AutoCalibrationRecord().Set(1);
        } else {
            PostEvent("EVENT_GAMEPLAY_LIVE_CALIBRATION_REQUESTED");
        }
    }
    const i32 p = i32(request->player);
    // Runs after a refusal too, so that the switch shows what the record holds and not what the
    // player tried to set.
    RefreshAutoCalibrateSwitch(p);
    UpdateOptions(p);
}

void CCalibrationMenu::HandleInput(SMenuInput* input, i32 player, bool) {
    if (!input || !IsMenuPlayer(player)) return;
    switch (input->code) {
        case SMenuInput::kSelect:
            // The question only lies over the selection: input->code is left as it is.
            if (HighlightedIs(*this, player, kVideoOffsetCalibration) && NeedsSyncCheck())
                RunSyncCheck(*this, player, DialogResultFn(this, &CCalibrationMenu::OnConfirmSyncCheck));
            break;
        case SMenuInput::kSecondaryPrevious:
        case SMenuInput::kSecondaryNext:
            // Left and right on the switch ask as a select does; the
            // question goes to player 0, whose highlight is read.
            CheckAutoCalibrate(i32(GetHighlight(0)), 0);
            break;
        default:
            break;
    }
}

void CCalibrationMenu::OnConfirmSyncCheck(CDialogRequest* request, u32 chosen) {
    AnswerSyncCheck(*this, request, chosen);
}

// ---- audio options popup ----

CAudioOptionsMenu::~CAudioOptionsMenu() = default;

void CAudioOptionsMenu::OnEnter(CMenu* fromMenu, i32 player) {
    CGameData* data = CGameData::Get();
    // Any nonzero setting selects entry 1 of the list, zero or missing game data entry 0.
    const u32 setting = data && data->DynamicRangeRecord().Get() != 0 ? 1 : 0;
    // Dropped first, so a list found on an earlier visit is not used when this one has none.
    m_pDynamicRange = nullptr;
    for (u32 i = 0; i < GetOptionCount(); ++i) {
        CMenuOption* option = GetOption(i);
        if (option->id != HashName(kDynamicRange)) continue;
        auto* popupOption = ObjectAs<CQBLivePopupMenuOption>(option);
        auto* dropDown = popupOption ? ObjectAs<CDropDownDialogOption>(popupOption->GetDialogOption()) : nullptr;
        // An option with the right name but no drop-down behind it is passed over and the search
        // goes on.
        if (!dropDown) continue;
        m_pDynamicRange = dropDown;
        CDialog* dialog = ShownDialogOf(*this, player);
        dropDown->SelectItem(dialog ? dialog->renderData : nullptr, i32(i), setting);
    }
    CQBLivePopupMenu::OnEnter(fromMenu, player);
}

// The block is worked out anew each frame, so back works again from the first update after the
// list closes.
void CAudioOptionsMenu::Update(f32 dt, i32 player) {
    // Back closes the open list first, not the popup.
    backBlocked = m_pDynamicRange && m_pDynamicRange->open ? 1 : 0;
    CQBLivePopupMenu::Update(dt, player);
}

void CAudioOptionsMenu::OnOptionSelected(i32 index, i32 player) {
    CMenu::OnOptionSelected(index, player);
    const CMenuOption* option = index >= 0 ? GetOption(u32(index)) : nullptr;
    // A choice counts only while the list is open; selecting the closed option sets nothing here.
    if (!option || option->id != HashName(kDynamicRange) || !m_pDynamicRange || !m_pDynamicRange->open) return;
    const u32 entry = m_pDynamicRange->highlighted;
    // The setting has two values, so only entries 0 and 1 are accepted; anything else leaves sound
    // and record alone.
    if (entry > 1) return;
    // The sound changes even without game data; only the storing needs it. The drop-down is
    // updated last, from the same entry.
    SetGlobalAudioParameter(AudioManager::Get(), kDynamicRangeParameter, entry == 1 ? 1.0f : 0.0f);
    if (CGameData* data = CGameData::Get()) data->DynamicRangeRecord().Set(u8(entry));
    CDialog* dialog = ShownDialogOf(*this, player);
    m_pDynamicRange->SelectItem(dialog ? dialog->renderData : nullptr, index, entry);
}

void CAudioOptionsMenu::HandleInput(SMenuInput* input, i32 player, bool) {
    if (!input || !IsMenuPlayer(player) || input->code != SMenuInput::kSelect) return;
    if (HighlightedIs(*this, player, kSpeakerSetup) && NeedsSyncCheck())
        RunSyncCheck(*this, player, DialogResultFn(this, &CAudioOptionsMenu::OnConfirmSyncCheck));
}

void CAudioOptionsMenu::OnConfirmSyncCheck(CDialogRequest* request, u32 chosen) {
    AnswerSyncCheck(*this, request, chosen);
}

// ---- video offset screen ----

f32 COnboardingAudioCalibrationMenu::GetDisplayedOffset() {
    const CCalibrationValues& values = CCalibrationValues::Get();
    // With videoLatency 80 and inputLag 30 the player sees 80 when stored values are shown,
    // otherwise 50, the part beyond the input lag.
    return ShowsStoredOffset() ? values.videoLatency : values.videoLatency - values.inputLag;
}

void COnboardingAudioCalibrationMenu::SetDisplayedOffset(f32 shown) {
    CCalibrationValues& values = CCalibrationValues::Get();
    // Must stay the exact inverse of GetDisplayedOffset: with an inputLag of 30, a shown 50 is
    // stored as 80 and read back as 50.
    values.videoLatency = ShowsStoredOffset() ? shown : shown + values.inputLag;
}

void COnboardingAudioCalibrationMenu::ShowLatency(f32 shown) {
    const FlashKit::Value args[2] = {FlashKit::Value(f64(shown)), FlashKit::Value(f64(kOffsetLimit))};
    Invoke("updateLatency", args, 2);
}

void COnboardingAudioCalibrationMenu::CreateRenderMember() {
    CMenu::CreateRenderMember();
    auto* flash = ObjectAs<CMenuScaleformData>(GetRenderData());
    // Without a live movie object there is nothing to install the function on, and the bell is not
    // created.
    if (!flash || !flash->IsMemberValid()) return;
    auto* bell = new CCalibrationBellHandler();
    const u32 movie = flash->GetMovieId();
    CScaleformManager::InstallFunction(&movie, flash->GetMemberObject(), "CalibrationBell", bell);
    // The movie holds the only reference from here on.
    bell->Release();
}

void COnboardingAudioCalibrationMenu::OnEnter(CMenu* fromMenu, i32 player) {
    COnboardingMenu::OnEnter(fromMenu, player);
    m_bProceedHighlighted = false;
    // Exactly the calibration popup: a menu derived from it does not count.
    m_bFromCalibrationMenu = fromMenu && fromMenu->GetTypeInfo() &&
                             fromMenu->GetTypeInfo()->NameHash() == CCalibrationMenu::s_TypeInfo.NameHash();
    // Held slider steps are not held back by the stack's pause after each input.
    if (owner && IsMenuPlayer(player)) owner->GetStack(player).noCooldown = 1;
    const CGameConfig* config = GameConfig::Get();
    // These values have to be in place before the entry offset is read below; otherwise they would
    // look like a change made by the player.
    if (config && config->OverrideSavedValuesWithGameLauncherValues) {
        CCalibrationValues& values = CCalibrationValues::Get();
        values.inputLag = config->HitWindowOffset_IOS;
        values.videoLatency = config->AudioVideoOffset;
        values.vocalsCalibration = config->VocalsCalibration;
    }
    // The reference for the whole visit, in displayed form: a later difference from it raises the
    // cancel question, and discarding goes back to it.
    m_fEntryOffset = GetDisplayedOffset();
    const FlashKit::Value init[2] = {FlashKit::Value(f64(m_fEntryOffset)), FlashKit::Value(f64(kOffsetLimit))};
    Invoke("initialize", init, 2);
    if (IsInSong()) {
        const FlashKit::Value rate[1] = {FlashKit::Value(f64(kMovieFrameRate))};
        Invoke("setFrameRate", rate, 1);
    }
    // Coming from the popup, the player has already chosen to calibrate, so the screen opens
    // straight in the adjusting state.
    if (m_bFromCalibrationMenu) {
        const FlashKit::Value bar[1] = {FlashKit::Value(false)};
        Invoke("SetStageNumberBarVisibility", bar, 1);
        EnterAdjustingState(player);
    } else {
        // The last option is the one that adjusts, which agrees with m_bProceedHighlighted being
        // false. The count is tested first because 0 - 1 would wrap.
        if (GetOptionCount() != 0) SetHighlightedOption(player, i32(GetOptionCount() - 1), false);
        EnterChoosingState(player);
    }
    if (IsInSong()) ShowDimmedBackgroundLayer(GetRenderData(), true, kDimAlpha);
}

void COnboardingAudioCalibrationMenu::EnterChoosingState(i32 player) {
    ClearLegend();
    AddLegendItem("1", "STR_SELECT");
    AddLegendItem("2", "STR_BACK");
    ActivateHeaderAndLegend(player);
    const FlashKit::Value info[2] = {FlashKit::Value(title.c_str()), FlashKit::Value(subTitle.c_str())};
    Invoke("buildBGInfo", info, 2);
    const FlashKit::Value none[1] = {FlashKit::Value()};
    Invoke("setInitialState", none, 1);
    // HandleInput and PlayIntro go by this value, so legend, movie and state have to change
    // together.
    m_uState = kChoosing;
}

void COnboardingAudioCalibrationMenu::EnterAdjustingState(i32 player) {
    ClearLegend();
    AddLegendItem("1", "STR_CONFIRM");
    AddLegendItem("2", "STR_CANCEL");
    ActivateHeaderAndLegend(player);
    // Differs from the choosing state in the text as well: the directive stands where the subtitle
    // was.
    const FlashKit::Value info[2] = {FlashKit::Value(title.c_str()), FlashKit::Value(kDirective)};
    Invoke("buildBGInfo", info, 2);
    const FlashKit::Value none[1] = {FlashKit::Value()};
    Invoke("setSelectionState", none, 1);
    m_uState = kAdjusting;
}

void COnboardingAudioCalibrationMenu::PlayIntro(CMenu* fromMenu, i32 player) {
    CMenu::PlayIntro(fromMenu, player);
    // The background text is sent again after the intro starts, picked by the current state as the
    // two Enter functions do.
    const FlashKit::Value info[2] = {FlashKit::Value(title.c_str()),
                                     FlashKit::Value(m_uState == kChoosing ? subTitle.c_str() : kDirective)};
    Invoke("buildBGInfo", info, 2);
}

void COnboardingAudioCalibrationMenu::HandleInput(SMenuInput* input, i32 player, bool touch) {
    if (!input) return;
    const f32 shown = GetDisplayedOffset();
    // Moves the offset, held within the limits: half a step below the limit, a step up lands on
    // the limit itself. The input is cleared so that CMenu, which gets it at the end, does not
    // also move the highlight. The value shown is read back after it was stored.
    auto step = [&](f32 by) {
        SetDisplayedOffset(std::clamp(shown + by, -kOffsetLimit, kOffsetLimit));
        input->code = SMenuInput::kNone;
        ShowLatency(GetDisplayedOffset());
    };
    if (m_uState == kChoosing) {
        switch (input->code) {
            case SMenuInput::kPrevious:
                // Only notes where the highlight goes; the input stays as it is, so that CMenu
                // still handles the move.
                m_bProceedHighlighted = true;
                break;
            case SMenuInput::kNext:
                m_bProceedHighlighted = false;
                break;
            case SMenuInput::kSelect:
                if (m_bProceedHighlighted)
                    Proceed(player);
                else
                    EnterAdjustingState(player);
                break;
            case SMenuInput::kBack:
                ShowCancelChangesDialog(player);
                if (m_bFromCalibrationMenu) input->code = SMenuInput::kNone;
                break;
            default:
                break;
        }
    } else {
        switch (input->code) {
            case SMenuInput::kPrevious:
                // Previous raises the offset and next lowers it. At the limit the input is
                // swallowed without the sound event.
                if (shown < kOffsetLimit) {
                    PostEvent("EVENT_FE_MENU_HORIZBAR_RIGHT");
                    step(kOffsetStep);
                } else {
                    input->code = SMenuInput::kNone;
                }
                break;
            case SMenuInput::kNext:
                if (shown > -kOffsetLimit) {
                    PostEvent("EVENT_FE_MENU_HORIZBAR_LEFT");
                    step(-kOffsetStep);
                } else {
                    input->code = SMenuInput::kNone;
                }
                break;
            case SMenuInput::kSelect:
                Proceed(player);
                break;
            case SMenuInput::kBack:
                // A changed offset raises the question, and back is swallowed while it is open.
                // With nothing changed, a visit from the popup leaves back to the menu stack, and
                // any other visit returns to the choosing state.
                if (ShowCancelChangesDialog(player))
                    input->code = SMenuInput::kNone;
                else if (!m_bFromCalibrationMenu)
                    EnterChoosingState(player);
                break;
            default:
                break;
        }
    }
    // Comes last because it must see the input as the cases above left it.
    CMenu::HandleInput(input, player, touch);
}

void COnboardingAudioCalibrationMenu::Proceed(i32 player) {
    PostEvent("EVENT_FE_MENU_PROCEED");
    // The offset needs no saving, as each step has already stored it. Outside the popup route,
    // confirming returns to the choice instead of leaving the screen.
    if (!m_bFromCalibrationMenu) {
        EnterChoosingState(player);
        return;
    }
    if (owner) owner->Back(player);
    const CCalibrationTelemetryGroup* telemetry = OpenCalibrationTelemetry();
    // Live calibration starts over with the new offset, but only when its telemetry session is
    // open and marked active.
    if (telemetry && telemetry->active.Get()) PostEvent("EVENT_GAMEPLAY_LIVE_CALIBRATION_RESET");
}

void COnboardingAudioCalibrationMenu::RevertOffset() {
    SetDisplayedOffset(m_fEntryOffset);
    // On the popup route the screen closes right after the revert, so the movie is not updated.
    if (!m_bFromCalibrationMenu) ShowLatency(m_fEntryOffset);
}

bool COnboardingAudioCalibrationMenu::ShowCancelChangesDialog(i32 player) {
    // The result tells whether a question was shown, and false lets the caller treat back as
    // usual. That is the case when the offset equals its entry value, or when the player is only
    // choosing and did not come from the popup.
    if (m_fEntryOffset == GetDisplayedOffset()) return false;
    if (m_uState != kAdjusting && !m_bFromCalibrationMenu) return false;
    return ShowCancelChangesQuestion(player, "STR_ONBOARDING_AUDIO_CALIBRATION_EXPLANATION_TITLE",
                                     DialogResultFn(this, &COnboardingAudioCalibrationMenu::OnCancelChangesResult));
}

void COnboardingAudioCalibrationMenu::OnCancelChangesResult(CDialogRequest* request, u32 result) {
    if (!request) return;
    const i32 p = i32(request->player);
    // Backing out of the question keeps adjusting.
    if (result == DialogOptions::kCancelled) result = kKeepAdjusting;
    if (result == kKeepAdjusting) {
        // Builds the adjusting state again with the changed offset still in place.
        EnterAdjustingState(p);
    } else if (result == kDiscardChange) {
        // Reverted before the screen is left, so that OnExit records the restored offset and not
        // the discarded one.
        RevertOffset();
        if (m_bFromCalibrationMenu) {
            if (owner) owner->Back(p);
        } else {
            EnterChoosingState(p);
        }
    }
}

void COnboardingAudioCalibrationMenu::Update(f32 dt, i32 player) {
    CMenu::Update(dt, player);
    // The front end's movies are not advanced during a song otherwise.
    if (!IsInSong()) return;
    if (auto* flash = ObjectAs<CMenuScaleformData>(GetRenderData())) CScaleformManager::AdvanceMovie(dt, flash->GetMovieId());
}

void COnboardingAudioCalibrationMenu::OnExit(CMenu* toMenu, i32 player) {
    COnboardingMenu::OnExit(toMenu, player);
    // Takes back what OnEnter set; the stack belongs to the player and outlasts this menu's visit.
    if (owner && IsMenuPlayer(player)) owner->GetStack(player).noCooldown = 0;
    CCalibrationTelemetryGroup* t = OpenCalibrationTelemetry();
    if (!t) return;
    const CCalibrationValues& values = CCalibrationValues::Get();
    if (t->audio.IsRegistered()) t->audio.Set(values.inputLag);
    if (t->video.IsRegistered()) t->video.Set(values.videoLatency);
    // The range only ever widens: with a minimum of 10 and a maximum of 40, an input lag of 5
    // lowers the minimum to 5, 50 raises the maximum to 50, and 25 changes neither.
    if (t->minOffset.IsRegistered() && values.inputLag < t->minOffset.Get()) t->minOffset.Set(values.inputLag);
    if (t->maxOffset.IsRegistered() && values.inputLag > t->maxOffset.Get()) t->maxOffset.Set(values.inputLag);
    if (t->stage.IsRegistered()) t->stage.Set("Video Calibration Menu");
    // Posted last, once the records above hold this visit's values.
    CGameponentLiveCalibration::PostCalibrationInfo();
}
