#include "ui/frontend/calibration_menus.h"

#include "audio/game_audio.h"
#include "core/event/event_manager.h"
#include "core/type/field_descriptor.h"
#include "core/type/object_cast.h"
#include "game/config/game_config.h"
#include "game/game.h"
#include "game/services/game_data.h"
#include "game/session/game_time.h"
#include "game/session/pause_controller.h"
#include "game/session/players.h"
#include "game/session/song_session_host.h"
#include "game/session/song_state_machine.h"
#include "ui/frontend/qblive_menu_option.h"
#include "ui/menus/menu_system.h"

namespace {

constexpr u32 kAccept = DialogOptions::kOk;       // 1
constexpr u32 kDecline = DialogOptions::kCancel;  // 0x100
constexpr i32 kNotPaused = 0;
constexpr i32 kPauseBlocksNobody = 6;
constexpr u32 kSecondPlayer = 1;
constexpr u32 kSleepRole = 0;

bool ValidPlayer(i32 player) { return player >= 0 && u32(player) < kMenuPlayers; }

void Post(const char* name) {
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised()) events.Post(CEventName(name), EventArgNone);
}

bool HasSongSession() { return CSongStateMachine::Get() != nullptr; }

ISongPauseController* PauseController() {
    CSongStateMachine* machine = CSongStateMachine::Get();
    return machine ? machine->GetPauseController() : nullptr;
}

// The second player's pause needs an unpause first: no countdown runs and
// its pause state is one that blocks play.
bool SecondPlayerNeedsUnpause(const ISongPauseController* c) {
    if (!c || c->IsMultiPause()) return false;
    const i32 state = c->GetPlayerPauseState(kSecondPlayer);
    return state != kNotPaused && state != kPauseBlocksNobody;
}

// No state in this game holds the rivals arena's intro: it reads clear.
bool IsRivalsIntroActive() { return false; }

// The entries that start a calibration ask first while someone else plays.
bool NeedsSyncCheck() {
    const CGamePlayers* players = CGamePlayers::Get();
    return players && players->CountActivatedPlayers() >= 2 && HasSongSession() && !IsRivalsIntroActive();
}

bool AutoCalibrationOn() {
    CGameData* data = CGameData::Get();
    return data && data->AutoCalibrationRecord().Get() != 0;
}

bool HighlightedIs(const CMenu& menu, i32 player, const char* name) {
    if (!ValidPlayer(player)) return false;
    const CMenuOption* o = menu.GetOption(menu.GetHighlight(player));
    return o && o->id == HashName(name);
}

i32 IndexOfOption(const CMenu& menu, const char* name) {
    for (u32 i = 0; i < menu.GetOptionCount(); ++i)
        if (menu.GetOption(i)->id == HashName(name)) return i32(i);
    return -1;
}

void SetAvailable(CMenuOption* option, bool available) {
    if (!option) return;
    if (available)
        option->flags |= CMenuOption::kAvailable;
    else
        option->flags &= u8(~CMenuOption::kAvailable);
}

// Over the popup's own dialog, which comes back once it is answered.
void ShowQuestion(CQBLivePopupMenu& menu, i32 player, const char* titleKey, const char* messageKey,
                  DialogResultFn callback) {
    CDialogRequest r;
    r.priority = menu.GetRequest().priority + 1;
    r.panel.Assign("GenericDialog");
    r.title.Assign(titleKey);
    r.message.Assign(messageKey);
    r.AddOptionById(kAccept);
    r.AddOptionById(kDecline);
    r.player = u32(player);
    if (menu.owner) r.port = menu.owner->GetStack(player).port;
    r.resultCallback = callback;
    CDialogManager::Get().ShowDialog(r);
}

// Shared by both popups: in the channel mode always, in the concert mode only
// while the second player's pause would need an unpause.
void RunSyncCheck(CQBLivePopupMenu& menu, i32 player, DialogResultFn callback) {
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
        if (SecondPlayerNeedsUnpause(c)) c->CloseOverlays(i32(kSecondPlayer));
        if (IPauseHost::Current().IsChannelType()) {
            Post("EVENT_HUD_SYSTEM_DISABLE_REQUESTED");
            if (CGamePlayers* players = CGamePlayers::Get()) players->SendRoleToSleep(kSleepRole);
        }
    } else if (chosen == kDecline) {
        const i32 p = i32(request->player);
        if (!menu.owner || !ValidPlayer(p)) return;
        // The entry's move on waits behind the question: it is dropped, or
        // it would follow once the popup has gone back.
        menu.SetPendingTransition(p, MenuNames::kInvalid);
        menu.owner->Back(p);
    }
}

CDialog* ShownDialogOf(const CQBLivePopupMenu& menu, i32 player) {
    if (!menu.GetShownRequest(player)) return nullptr;
    return CDialogManager::Get().GetDialog(menu.GetPanelFor(player), player);
}

}  // namespace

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
    const i32 index = IndexOfOption(*this, kAutoCalibrateSwitch);
    if (CMenuOption* option = index >= 0 ? GetOption(u32(index)) : nullptr) {
        option->text.Assign("STR_AUTOCALIBRATE");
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
    values.limits[0] = values.inputLag;
    values.limits[1] = values.videoLatency;
    CQBLivePopupMenu::OnEnter(fromMenu, player);
    const CGameConfig* config = GameConfig::Get();
    if (config && config->AutoCalibration != 0) {
        m_bAwaitingMeasurement = true;
        AudioManager::Get()->StartLatencyAnalysis();
    }
    RefreshAutoCalibrateSwitch(player);
    UpdateOptions(player);
}

void CCalibrationMenu::Update(f32 dt, i32 player) {
    AudioManager* audio = AudioManager::Get();
    if (m_bAwaitingMeasurement && audio->IsLatencyAnalysisFinished()) {
        m_bAwaitingMeasurement = false;
        const f32 measured = audio->GetMeasuredLatency();
        if (measured >= 0.0f) CCalibrationValues::Get().inputLag = measured;
    }
    CQBLivePopupMenu::Update(dt, player);
}

void CCalibrationMenu::OnExit(CMenu* toMenu, i32 player) {
    CQBLivePopupMenu::OnExit(toMenu, player);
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
    if (!ValidPlayer(player) || index < 0) return;
    const CMenuOption* option = GetOption(u32(index));
    if (!option || option->id != HashName(kAutoCalibrateSwitch) || AutoCalibrationOn()) return;
    ShowQuestion(*this, player, "STR_CONFIRMAUTOCALIB_TITLE", "STR_CONFIRMAUTOCALIB_MESSAGE",
                 DialogResultFn(this, &CCalibrationMenu::OnConfirmAutoCalibrate));
}

void CCalibrationMenu::OnConfirmAutoCalibrate(CDialogRequest* request, u32 chosen) {
    if (!request) return;
    if (chosen == kAccept) {
        if (!HasSongSession()) {
            if (CGameData* data = CGameData::Get()) data->AutoCalibrationRecord().Set(1);
        } else {
            Post("EVENT_GAMEPLAY_LIVE_CALIBRATION_REQUESTED");
        }
    }
    const i32 p = i32(request->player);
    RefreshAutoCalibrateSwitch(p);
    UpdateOptions(p);
}

void CCalibrationMenu::HandleInput(SMenuInput* input, i32 player, bool) {
    if (!input || !ValidPlayer(player)) return;
    switch (input->code) {
        case SMenuInput::kSelect:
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
    const u32 setting = data && data->DynamicRangeRecord().Get() != 0 ? 1 : 0;
    m_pDynamicRange = nullptr;
    for (u32 i = 0; i < GetOptionCount(); ++i) {
        CMenuOption* option = GetOption(i);
        if (option->id != HashName(kDynamicRange)) continue;
        auto* popupOption = ObjectAs<CQBLivePopupMenuOption>(option);
        auto* dropDown = popupOption ? ObjectAs<CDropDownDialogOption>(popupOption->GetDialogOption()) : nullptr;
        if (!dropDown) continue;
        m_pDynamicRange = dropDown;
        CDialog* dialog = ShownDialogOf(*this, player);
        dropDown->SelectItem(dialog ? dialog->renderData : nullptr, i32(i), setting);
    }
    CQBLivePopupMenu::OnEnter(fromMenu, player);
}

void CAudioOptionsMenu::Update(f32 dt, i32 player) {
    // Back closes the open list first, not the popup.
    backBlocked = m_pDynamicRange && m_pDynamicRange->open ? 1 : 0;
    CQBLivePopupMenu::Update(dt, player);
}

void CAudioOptionsMenu::OnOptionSelected(i32 index, i32 player) {
    CMenu::OnOptionSelected(index, player);
    const CMenuOption* option = index >= 0 ? GetOption(u32(index)) : nullptr;
    if (!option || option->id != HashName(kDynamicRange) || !m_pDynamicRange || !m_pDynamicRange->open) return;
    const u32 entry = m_pDynamicRange->highlighted;
    if (entry > 1) return;
    SetGlobalAudioParameter(AudioManager::Get(), kDynamicRangeParameter, entry == 1 ? 1.0f : 0.0f);
    if (CGameData* data = CGameData::Get()) data->DynamicRangeRecord().Set(u8(entry));
    CDialog* dialog = ShownDialogOf(*this, player);
    m_pDynamicRange->SelectItem(dialog ? dialog->renderData : nullptr, index, entry);
}

void CAudioOptionsMenu::HandleInput(SMenuInput* input, i32 player, bool) {
    if (!input || !ValidPlayer(player) || input->code != SMenuInput::kSelect) return;
    if (HighlightedIs(*this, player, kSpeakerSetup) && NeedsSyncCheck())
        RunSyncCheck(*this, player, DialogResultFn(this, &CAudioOptionsMenu::OnConfirmSyncCheck));
}

void CAudioOptionsMenu::OnConfirmSyncCheck(CDialogRequest* request, u32 chosen) {
    AnswerSyncCheck(*this, request, chosen);
}
