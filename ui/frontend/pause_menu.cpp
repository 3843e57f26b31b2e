/*
 * Runs a slot's pause popup: toggles inside the dialog, and questions stacked above it.
 * OnOptionSelected prepares a question, Ask queues it, and the answer methods act through the
 * pause controller or the host. A picked difficulty is not applied at once: it waits in the
 * controller's CDifficultyChange record, which UpdateOptions displays and which ContinueOrConfirm
 * and OnRestartAnswer consult before play goes on. Slots and player indices are separate numbers
 * joined by the input port: PlayerOf leads from slot to player, RecordOfPlayer from player to
 * record.
 */
#include "ui/frontend/pause_menu.h"

#include "core/event/event_manager.h"
#include "core/hash/hash_name.h"
#include "core/type/object_cast.h"
#include "game/game.h"
#include "game/services/game_data.h"
#include "game/session/game_types.h"
#include "game/session/pause_controller.h"
#include "game/session/players.h"
#include "game/setlist/setlist_track_ring.h"
#include "game/stage/channel_mode_host.h"
#include "game/stage/qbtv_game_mode.h"
#include "game/util/game_utils.h"
#include "input/input_manager.h"
#include "input/peripheral.h"
#include "input/type_ids.h"
#include "ui/dialogs/choice_dialog_options.h"
#include "ui/frontend/difficulty_change_dialogs.h"
#include "ui/frontend/frontend_controller.h"
#include "ui/menus/menu_system.h"

#include <cstdio>

ENGINE_REGISTER_TYPE(CPauseMenu, &CQBLivePopupMenu::s_TypeInfo, 0, &MakeInstance<CPauseMenu>, &DeclareNoFields);

namespace {

bool s_bChannelRestart = false;

constexpr const char* kLeftyFlipToggle = "STR_TOGGLELEFTYFLIP";
constexpr const char* kVocalsToggle = "STR_TOGGLEVOCALS";
constexpr i32 kSetlistPremiumShow = 3;

// Guards the arrays indexed by slot. The sign is tested before the cast, so -1 fails at once.
bool ValidSlot(i32 slot) { return slot >= 0 && u32(slot) < kMenuPlayers; }


// The result may be null, so callers test it before they touch the value.
CToggleDialogOption* Toggle(CDialogRequest& request, const char* text) {
    return ObjectAs<CToggleDialogOption>(request.FindOptionByName(text));
}

// Accepts null, so a FindOption result can be passed straight in. Other bits are kept: clearing
// flag 2 in 7 leaves 5.
void SetFlag(CMenuOption* o, u8 flag, bool on) {
    if (!o) return;
    o->flags = on ? u8(o->flags | flag) : u8(o->flags & ~flag);
}

bool MicrophonePresent() {
    InputManager* input = InputManager::Get();
    return input && input->FindPeripheral(&InputType::kMicrophone, 0) != nullptr;
}

// The request the controller's answers read: the answering slot owns it.
SSessionDialog ForController(const CDialogRequest* dialog) {
    SSessionDialog d;
    // A null dialog becomes owner 0 with an empty title, so the controller still gets a filled
    // record.
    d.owner = dialog ? i32(dialog->player) : 0;
    d.title.Assign(dialog ? dialog->title.c_str() : "");
    return d;
}

}  // namespace

CPauseMenu::CPauseMenu() {
    EventManager& events = EventManager::Instance();
    if (!events.IsInitialised()) return;
    events.Subscribe("EVENT_TUTORIAL_STARTED", EventDelegate(this, &CPauseMenu::OnTutorialStarted));
    events.Subscribe("EVENT_TUTORIAL_ENDED", EventDelegate(this, &CPauseMenu::OnTutorialEnded));
    // Set only after both subscriptions; the destructor unsubscribes only when it is true.
    m_bSubscribed = true;
}

CPauseMenu::~CPauseMenu() {
    // The event manager may have shut down before this menu goes, so its state is asked again.
    if (m_bSubscribed && EventManager::Instance().IsInitialised()) {
        EventManager& events = EventManager::Instance();
        events.Unsubscribe("EVENT_TUTORIAL_STARTED", EventDelegate(this, &CPauseMenu::OnTutorialStarted));
        events.Unsubscribe("EVENT_TUTORIAL_ENDED", EventDelegate(this, &CPauseMenu::OnTutorialEnded));
    }
    // A question still queued would answer a menu that is gone.
    if (CDialogManager::Exists())
        for (i32 p = 0; p < i32(kMenuPlayers); ++p) CloseQuestions(p);
}

bool CPauseMenu::IsChannelRestart() { return s_bChannelRestart; }

// ---- the player of a slot ----

CPlayer* CPauseMenu::PlayerOf(i32 slot) const {
    CGamePlayers* players = CGamePlayers::Get();
    if (!players || !owner || !ValidSlot(slot)) return nullptr;
    // The port of the slot's stack is the link to the player; the slot number itself is not a
    // player index.
    return players->FindPlayerByInputPort(owner->GetStack(slot).port);
}

// Null for a null player (index -1), without a controller, or for an index past its stacks. The
// record is the controller's, so the methods here fetch it anew at each use.
CDifficultyChange* CPauseMenu::RecordOfPlayer(const CPlayer* player) {
    CGamePauseController* c = CGamePauseController::GetCurrent();
    const i32 index = player ? player->GetPlayerIndex() : -1;
    if (!c || index < 0 || index >= i32(CGamePauseController::kStacks)) return nullptr;
    return &c->GetDifficultyChange(u32(index));
}

// ---- entering and the options ----

void CPauseMenu::OnEnter(CMenu* fromMenu, i32 player) {
    // Shared by all pause menus: StartChannelGameMode raises it, and the next entry lowers it
    // here.
    s_bChannelRestart = false;
    // Runs first because the code below asks for the shown request and its ticket.
    CQBLivePopupMenu::OnEnter(fromMenu, player);
    CPlayer* p = PlayerOf(player);
    const i32 index = p ? p->GetPlayerIndex() : -1;
    if (CDifficultyChange* record = RecordOfPlayer(p)) {
        CDialogRequest* shown = GetShownRequest(player);
        // Ties the difficulty record to the popup on screen; the ticket is 0 when none is shown.
        record->SetContext(owner, shown ? CDialogManager::Get().GetTicket(shown) : 0);
    }
    IPauseHost& host = IPauseHost::Current();
    CGameData* data = CGameData::Get();
    CDialogRequest& r = GetRequest();
    // Touch play takes the other branch: the lefty entry is locked, its toggle shows IsLeftyFlip
    // instead of IsLeftyFlipActive, and vocals and microphone are left alone.
    if (!host.IsTouchPlay()) {
        if (CToggleDialogOption* lefty = Toggle(r, kLeftyFlipToggle))
            lefty->value = data && index >= 0 && data->IsLeftyFlipActive(u32(index)) ? 1 : 0;
        if (CToggleDialogOption* vocals = Toggle(r, kVocalsToggle))
            vocals->value = data && data->IsVocalsEnabled() ? 1 : 0;
        // Forced, because the remembered microphone state may equal the present one from an
        // earlier entry, and the option flags would then not be set.
        RefreshMicrophone(player, true);
    } else {
        CMenuOption* lefty = FindOption("LeftyFlip");
        SetFlag(lefty, CMenuOption::kAvailable, false);
        SetFlag(lefty, CMenuOption::kLocked, true);
        if (CToggleDialogOption* toggle = Toggle(r, kLeftyFlipToggle))
            toggle->value = data && index >= 0 && data->IsLeftyFlip(u32(index)) ? 1 : 0;
    }
    if (CMenuOption* quit = FindOption("Quit")) {
        // Quit starts out available and is then withdrawn in two cases: a channel type in
        // onboarding that has a setlist, or a tutorial before onboarding is complete. For a
        // channel type the tutorial flag is not looked at.
        SetFlag(quit, CMenuOption::kAvailable, true);
        if (host.IsChannelType()) {
            const bool channelStart = data && data->GetChannelFlags().m_bOnboarding;
            if (channelStart && !host.HasNoSetlist()) SetFlag(quit, CMenuOption::kAvailable, false);
        } else if (m_bInTutorial) {
            SetFlag(quit, CMenuOption::kAvailable, host.IsOnboardingComplete());
        }
    }
}

void CPauseMenu::OnExit(CMenu* toMenu, i32 player) {
    // Comes first, so no question above the popup outlives the visit.
    CloseQuestions(player);
    CQBLivePopupMenu::OnExit(toMenu, player);
}

void CPauseMenu::PopulateOptions(i32 player) {
    CPlayer* p = PlayerOf(player);
    if (CDifficultyChange* record = RecordOfPlayer(p)) {
        const i32 d = p->GetMenuDifficulty();
        // A pending pick survives repopulating: the new value is overwritten only while nothing
        // has changed. HasChanged is asked before the current value is updated below, and -1 is
        // not stored as current.
        if (!record->HasChanged()) record->SetNewValue(d);
        if (d != -1) record->SetCurrentValue(d);
    }
    IPauseHost& host = IPauseHost::Current();
    if (CMenuOption* skip = FindOption("Skip")) {
        // A track count of 1 hides and disables the entry; 2 shows it, unless the song is a
        // tutorial.
        const bool shown = m_nSkipTrackCount >= 2 && !host.IsTutorialSong();
        SetFlag(skip, CMenuOption::kVisible, shown);
        SetFlag(skip, CMenuOption::kAvailable, shown);
    }
    if (CMenuOption* difficulty = FindOption("Difficulty")) {
        // Channel types hide the entry for one setlist type; other modes leave it visible as it
        // was and only disable it during a tutorial.
        if (host.IsChannelType())
            SetFlag(difficulty, CMenuOption::kVisible,
                    i32(ISetlistChannelSession::Get().GetSessionSetlistType()) != kSetlistPremiumShow);
        else
            SetFlag(difficulty, CMenuOption::kAvailable, !m_bInTutorial);
    }
    CQBLivePopupMenu::PopulateOptions(player);
}

void CPauseMenu::ShowPopup(i32 player) {
    CDialogRequest& r = GetRequest();
    r.customLegend = 1;
    // The request is reused from one showing to the next, so old items are cleared before new ones
    // are added. Resume matches what HandleInput makes of back.
    r.ClearLegend();
    r.AddLegendItem("1", "STR_SELECT");
    r.AddLegendItem("2", "STR_RESUME");
    CQBLivePopupMenu::ShowPopup(player);
}

void CPauseMenu::UpdateOptions(i32 player) {
    // Once the stack is in its outro the label is left as it is.
    if (ValidSlot(player) && (!owner || owner->GetStack(player).state != CMenuStack::kOutro)) {
        const CDifficultyChange* record = RecordOfPlayer(PlayerOf(player));
        const i32 requested = record ? record->GetNewValue() : -1;
        const HashName difficulty("Difficulty");
        char text[128];
        // Shows the requested difficulty, not the one in play, so a pick is visible before it
        // applies. Without a record the request is -1 and "STR_REGULAR" is passed as the fallback.
        // A label over 127 bytes is cut.
        std::snprintf(text, sizeof text, "%s: %s", CFrontEndController::Translate("STR_DIFFICULTY"), CFrontEndController::Translate(GameUtils::GetDifficultyNameId(requested, "STR_REGULAR")));
        for (u32 i = 0; i < GetOptionCount(); ++i)
            if (GetOption(i)->id == difficulty) GetOption(i)->text.Assign(text);
    }
    CQBLivePopupMenu::UpdateOptions(player);
    if (ValidSlot(player)) RefreshHighlight(player, false);
}

// ---- the frame and the microphone ----

void CPauseMenu::Update(f32 dt, i32 player) {
    CQBLivePopupMenu::Update(dt, player);
    // The timers stop at or just below zero, which is why OnDialogInput accepts a toggle at zero
    // or less.
    if (m_fLeftyFlipTimer > 0.0f) m_fLeftyFlipTimer -= dt;
    if (m_fVocalsTimer > 0.0f) m_fVocalsTimer -= dt;
    RefreshMicrophone(player, false);
}

void CPauseMenu::RefreshMicrophone(i32 slot, bool force) {
    const bool present = MicrophonePresent();
    // Called on every update, so it does nothing until the microphone comes or goes, unless
    // forced.
    if (!force && present == m_bMicrophonePresent) return;
    CMenuOption* vocals = FindOption("Vocals");
    SetFlag(vocals, CMenuOption::kAvailable, present);
    SetFlag(vocals, CMenuOption::kLocked, !present);
    // The highlight must not rest on an entry that has just been locked, so it moves to the first
    // option.
    if (vocals && !present && ValidSlot(slot) && GetOption(highlight[slot]) == vocals)
        SetHighlightedOption(slot, 0, false);
    UpdateOptions(slot);
    m_bMicrophonePresent = present;
}

// ---- the toggles ----

void CPauseMenu::OnDialogInput(CDialogRequest* request, u32 code) {
    // What the popup gets to see. Setting it to none withholds a select that came too soon or hit
    // a disabled toggle.
    u32 passed = code;
    if (request && code == SMenuInput::kSelect && request->highlight < request->optionCount) {
        CDialogOption* chosen = request->options[request->highlight];
        const i32 slot = i32(request->player);
        CPlayer* player = PlayerOf(slot);
        const i32 index = player ? player->GetPlayerIndex() : -1;
        CGameData* data = CGameData::Get();
        if (chosen->text == kLeftyFlipToggle) {
            // A delay that has just run out (at exactly zero) takes the toggle too.
            if (m_fLeftyFlipTimer <= 0.0f) {
                // The new state is the opposite of the active one: with lefty active, handedness
                // and setting both become 0 and the toggle shows off. Without data it counts as
                // inactive.
                const bool lefty = data && index >= 0 && data->IsLeftyFlipActive(u32(index));
                if (player) SetPlayerHandedness(player, lefty ? 0 : 1);
                if (data && index >= 0) data->SetLeftyFlip(u32(index), lefty ? 0 : 1);
                if (CToggleDialogOption* toggle = Toggle(GetRequest(), kLeftyFlipToggle)) {
                    // It does not flip itself ("Auto Toggle" off): shown here.
                    CDialogManager& dialogs = CDialogManager::Get();
                    // The dialog is handed over only when this request is the one on screen;
                    // otherwise SetValue gets null.
                    CDialog* shown = dialogs.GetShownRequest(slot) == request ? dialogs.GetShownDialog(slot) : nullptr;
                    toggle->SetValue(shown, !lefty, i32(request->highlight));
                }
            } else {
                passed = SMenuInput::kNone;
            }
            // Restarted by a refused select too, so rapid presses keep the toggle blocked until
            // the player waits out the full delay.
            m_fLeftyFlipTimer = kToggleDelay;
        } else if (chosen->text == kVocalsToggle) {
            if (!chosen->enabled) {
                passed = SMenuInput::kNone;
            } else {
                if (m_fVocalsTimer <= 0.0f) {
                    SetVocalUserToggle(1);
                    // The toggle flips itself on this select ("Auto Toggle").
                    const bool on = data && data->IsVocalsEnabled();
                    // Holds the opposite of the new state on purpose: with vocals now on, 0 is
                    // written, and the toggle's own flip turns it into 1. Writing the real state
                    // would show it reversed.
                    if (CToggleDialogOption* toggle = Toggle(GetRequest(), kVocalsToggle)) toggle->value = on ? 0 : 1;
                } else {
                    passed = SMenuInput::kNone;
                }
                m_fVocalsTimer = kToggleDelay;
            }
        }
    }
    CQBLivePopupMenu::OnDialogInput(request, passed);
}

// ---- back and the options ----

void CPauseMenu::HandleInput(SMenuInput* input, i32 player, bool) {
    // Codes other than back leave here unchanged.
    if (!input || input->code != SMenuInput::kBack) return;
    if (GetShownRequest(player)) ContinueOrConfirm(player);
    // Back never goes back in the stack: the pause ends through the controller.
    input->code = SMenuInput::kNone;
}

void CPauseMenu::ContinueOrConfirm(i32 slot) {
    CDialogRequest* shown = GetShownRequest(slot);
    if (!shown) return;
    CPlayer* player = PlayerOf(slot);
    CDifficultyChange* record = RecordOfPlayer(player);
    // A pending difficulty change is neither applied nor dropped silently: the confirm dialog
    // takes over, and the popup and the pause stay until it is answered.
    if (record && record->HasChanged()) {
        DifficultyChangeDialogs::ShowConfirmDialog(*record, *shown);
        return;
    }
    CloseShownRequest(slot);
    // Cleared with the popup, so the record does not go on naming a closed dialog.
    if (record) record->popupDialog = 0;
    if (CGamePauseController* c = CGamePauseController::GetCurrent())
        c->CloseOverlays(player ? player->GetPlayerIndex() : slot, false, false);
}

// Expects r with its options and default already set, and fills in the rest. With source true the
// question goes to the popup's player and port, otherwise to the slot and its stack's port. It
// ranks one above the popup, so priority 5 gives 6.
void CPauseMenu::Ask(i32 slot, bool source, const char* panel, const char* panelP2, const char* title,
                     const char* message, void (CPauseMenu::*answer)(CDialogRequest*, u32), CDialogRequest& r) {
    const CDialogRequest* shown = GetShownRequest(slot);
    const CDialogRequest& popup = shown ? *shown : GetRequest();
    if (source) {
        r.player = popup.player;
        r.port = popup.port;
    } else {
        r.player = u32(slot);
        r.port = owner ? owner->GetStack(slot).port : 0;
    }
    r.priority = popup.priority + 1;
    // Depends on r.player, so it must follow the assignments above: player 0 gets the first panel,
    // any other the second.
    r.panel.Assign(r.player == 0 ? panel : panelP2);
    r.title.Assign(title);
    r.message.Assign(message);
    r.closeOnSelect = 1;
    r.backAllowed = 1;
    r.resultCallback = DialogResultFn(this, answer);
    CDialogManager& dialogs = CDialogManager::Get();
    CDialogRequest* stored = dialogs.ShowDialog(r);
    // Kept under the asked player, so CloseQuestions can find the question later.
    if (stored && ValidSlot(i32(r.player))) m_auQuestion[r.player] = dialogs.GetTicket(stored);
}

void CPauseMenu::OnOptionSelected(i32 index, i32 player) {
    CMenu::OnOptionSelected(index, player);
    const CMenuOption* o = GetOption(u32(index));
    if (!o || !ValidSlot(player)) return;
    auto YesNo = [](CDialogRequest& r) {
        r.AddOptionById(DialogOptions::kOk);
        r.AddOptionById(DialogOptions::kCancel);
        // Cancel is preselected, so a second press of select does not confirm by accident.
        r.defaultOption = DialogOptions::kCancel;
    };
    IPauseHost& host = IPauseHost::Current();
    CDialogRequest r;
    if (o->id == HashName("Continue")) {
        ContinueOrConfirm(player);
    } else if (o->id == HashName("Restart")) {
        YesNo(r);
        Ask(player, true, "GenericDialog", "GenericDialogP2", "STR_CONFIRMRESTART_TITLE", "STR_CONFIRMRESTART_MESSAGE",
            &CPauseMenu::OnRestartAnswer, r);
    } else if (o->id == HashName("Skip")) {
        YesNo(r);
        Ask(player, true, "GenericDialog", "GenericDialogP2", "STR_CONFIRMSKIP_TITLE", "STR_CONFIRMSKIP_MESSAGE",
            &CPauseMenu::OnSkipAnswer, r);
    } else if (o->id == HashName("Difficulty")) {
        const CDifficultyChange* record = RecordOfPlayer(PlayerOf(player));
        const i32 requested = record ? record->GetNewValue() : -1;
        r.defaultOption = DialogOptions::kCancel;
        // One option for each difficulty from 0 to 4; touch play leaves out 0. The id is kCustom01
        // shifted by the difficulty, so 3 gives eight times kCustom01, and OnDifficultyAnswer
        // relies on the same shift.
        for (i32 d = host.IsTouchPlay() ? 1 : 0; d <= 4; ++d) {
            const u32 id = DialogOptions::kCustom01 << d;
            r.AddOptionById(id);
            r.options[r.optionCount - 1]->text.Assign(GameUtils::GetDifficultyNameId(d));
            // Preselects the difficulty already requested; without a match cancel stays the
            // default.
            if (d == requested) r.defaultOption = id;
        }
        Ask(player, false, "GenericDialog", "GenericDialogP2", "STR_DIFFICULTY", "", &CPauseMenu::OnDifficultyAnswer, r);
    } else if (o->id == HashName("Quit")) {
        // A channel type without a setlist gets no question.
        if (host.IsChannelType() && host.HasNoSetlist()) return;
        YesNo(r);
        Ask(player, false, "QBLiveGenericDialog", "QBLiveGenericDialogP2", "STR_CONFIRMQUIT_TITLE",
            "STR_CONFIRMQUIT_MESSAGE", &CPauseMenu::OnQuitAnswer, r);
    } else if (o->id == HashName("DropOut")) {
        YesNo(r);
        Ask(player, false, "GenericDialog", "GenericDialogP2", "STR_CONFIRMQUIT_TITLE", "", &CPauseMenu::OnDropOutAnswer,
            r);
    }
}

// ---- the answers ----

void CPauseMenu::Forget(const CDialogRequest* dialog) {
    // Each answer method calls this first: the question is settled, so CloseQuestions must not
    // look for its ticket again.
    if (dialog && ValidSlot(i32(dialog->player))) m_auQuestion[dialog->player] = 0;
}

void CPauseMenu::CloseQuestions(i32 slot) {
    if (!ValidSlot(slot) || !m_auQuestion[slot]) return;
    const u32 ticket = m_auQuestion[slot];
    // Cleared before the close, so a callback into this menu during it would find no open
    // question.
    m_auQuestion[slot] = 0;
    CDialogManager& dialogs = CDialogManager::Get();
    if (CDialogRequest* queued = dialogs.FindByTicket(ticket)) dialogs.CloseDialog(queued);
}

void CPauseMenu::OnDifficultyAnswer(CDialogRequest* dialog, u32 answer) {
    Forget(dialog);
    if (!dialog || answer == DialogOptions::kCancel) return;
    CGamePlayers* players = CGamePlayers::Get();
    // Looked up by the port stored in the dialog, so it needs neither the owner nor the slot's
    // stack.
    CPlayer* player = players ? players->FindPlayerByInputPort(dialog->port) : nullptr;
    CDifficultyChange* record = RecordOfPlayer(player);
    if (!record) return;
    i32 picked = -1;
    // Undoes the shift from OnOptionSelected: an answer of kCustom01 << 2 picks difficulty 2.
    for (i32 d = 0; d <= 4; ++d)
        if (answer == DialogOptions::kCustom01 << d) picked = d;
    // Applied only when the pause ends.
    record->SetNewValue(picked);
    UpdateOptions(i32(dialog->player));
}

void CPauseMenu::OnDropOutAnswer(CDialogRequest* dialog, u32 answer) {
    Forget(dialog);
    if (dialog && answer == DialogOptions::kOk) CGamePauseController::DropOutPlayer(i32(dialog->player));
}

void CPauseMenu::OnRestartAnswer(CDialogRequest* dialog, u32 answer) {
    Forget(dialog);
    if (!dialog || answer != DialogOptions::kOk) return;
    CPlayer* player = PlayerOf(i32(dialog->player));
    // A restart skips the difficulty confirmation, so the pending pick is applied to the player
    // here, before play starts again. A record exists only for a non-null player, so the player
    // needs no test of its own.
    if (const CDifficultyChange* record = RecordOfPlayer(player); record && record->HasChanged())
        player->SetMenuDifficulty(record->GetNewValue());
    IPauseHost& host = IPauseHost::Current();
    // A missing profile counts only where that sign-in is allowed; elsewhere the platform sign-in
    // alone decides.
    const bool profileMissing = host.IsGameCenterSignInAllowed() && !host.IsPrimaryProfileSignedIn();
    if (host.IsPlatformSignedIn() && !profileMissing) {
        // Play starts again behind the fade.
        if (owner) owner->CloseAll();
        host.StartFadeToBlack();
        return;
    }
    // Without the needed sign-in, an accepted restart is handed to the controller's quit path.
    if (CGamePauseController* c = CGamePauseController::GetCurrent()) c->OnQuitConfirmed(ForController(dialog), 1);
}

void CPauseMenu::OnSkipAnswer(CDialogRequest* dialog, u32 answer) {
    Forget(dialog);
    // Passes the answer on unchanged, cancel included, and leaves the decision to the controller.
    if (CGamePauseController* c = CGamePauseController::GetCurrent()) c->OnSkipConfirmed(ForController(dialog), answer);
}

void CPauseMenu::OnQuitAnswer(CDialogRequest* dialog, u32 answer) {
    Forget(dialog);
    CGamePauseController* c = CGamePauseController::GetCurrent();
    if (!c) return;
    IPauseHost& host = IPauseHost::Current();
    // A channel type with a setlist leaves the channel; all other cases quit. Cancel is passed on
    // here as well.
    if (host.IsChannelType() && !host.HasNoSetlist())
        c->OnLeaveConfirmed(ForController(dialog), answer);
    else
        c->OnQuitConfirmed(ForController(dialog), answer);
}

// ---- leaving ----

void CPauseMenu::OnOutroComplete(CMenu* nextMenu, i32 player) {
    // A pending channel restart waits for the outro to finish. The stack's history is then cut, so
    // no menu leads back to screens opened under the old mode.
    if (m_nChannelRestartPending == 1 && owner && ValidSlot(player)) {
        StartChannelGameMode(1);
        CMenuStack& stack = owner->GetStack(player);
        for (u32 i = 0; i < stack.depth; ++i)
            if (stack.entries[i]) stack.entries[i]->enteredFrom = nullptr;
        if (stack.current) stack.current->enteredFrom = nullptr;
        // Set only after the loop, which needs the old depth to reach the entries.
        stack.depth = 0;
        // Used up here, so a later outro does not start the mode a second time.
        m_nChannelRestartPending = 0;
    }
    CQBLivePopupMenu::OnOutroComplete(nextMenu, player);
}

void CPauseMenu::StartChannelGameMode(u8 startFlag) {
    s_bChannelRestart = true;
    IChannelModeHost::Current().ResetSchedule();
    SQBTVModeOptions options;
    options.m_bOnboarding = 0;
    options.m_bStartedFromFrontEnd = 0;
    options.m_bOpenGuideOnFirstChannelChange = startFlag;
    CGame* game = CGame::GetInstance();
    if (!game) return;
    // The running mode ends; the new one follows it.
    game->FlagGameModesForDestroy(0);
    // Added after the flagging, so the new mode is not among those marked for destruction.
    game->AddGameMode(new CGameModeQBTV(options));
}
