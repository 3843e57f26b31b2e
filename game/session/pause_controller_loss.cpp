// The pause controller's handling of a guitar that goes away or turns up
// during a song: the reconnect dialogs, the control-mode switch, quitting
// and dropping a player out.
#include "core/event/event_manager.h"
#include "game/payload/player_payloads.h"
#include "game/session/game_types.h"
#include "game/session/pause_controller.h"
#include "game/session/player_data.h"
#include "game/session/players.h"
#include "game/session/song_state_machine.h"

namespace {
IPauseHost& Host() { return IPauseHost::Current(); }
CGamePlayers* Players() { return CGamePlayers::Get(); }
bool EventsReady() { return EventManager::Instance().IsInitialised(); }

// An integer from the Bluetooth layer, read as a player index: anything
// outside the three slots is refused.
bool PlayerFromEvent(u32 kind, uptr value, i32& out) {
    // Going through intptr_t keeps the sign, so a -1 sent as an integer stays negative and fails
    // the range test instead of turning into a large index. out is written only on success, which
    // is why the callers start it at -1 and return on false.
    if (kind != kEventArgInteger) return false;
    const i64 v = static_cast<i64>(static_cast<intptr_t>(value));
    if (v < 0 || v >= i64(ISongPauseController::kPlayers)) return false;
    out = static_cast<i32>(v);
    return true;
}

// States 1 and 2 both count as on air. While this is true, answering a reconnect dialog does not
// close the player's overlays, and a lost guitar does not ask for a pause.
bool OnAir() {
    const i32 s = Host().GetOnAirState();
    return s == 1 || s == 2;
}

// The guitar count outranks the slot. With few guitars even slot 1 is offered touch mode; with
// enough of them slot 0 gets STR_QUIT and another slot gets otherKey, such as STR_DROPOUT.
const char* SwitchOrQuitKey(bool fewGuitars, i32 player, const char* otherKey) {
    return fewGuitars ? "STR_SWITCH_TO_TOUCH_MODE" : player == 0 ? "STR_QUIT" : otherKey;
}
}  // namespace

// Three outcomes are tried in order: an ordinary pause request, a direct pause for a countdown
// under a movie pause, and last a mark on the player that its guitar is lost. The mark is what
// OnGuitarConnected undoes, so it is set only when neither pause took effect.
void CGamePauseController::OnGuitarDisconnected(u32, u32 kind, u32, uptr value) {
    i32 p = -1;
    if (!PlayerFromEvent(kind, value, p)) return;
    bool handled = false;
    if (!InLiveChannel()) handled = RequestPause(p, false);
    // This covers a countdown whose pause request was refused, or never made because the live
    // channel is on. HasDialog keeps the pause from landing on a player who already has a dialog
    // up.
    if (!handled && m_uMoviePause != 0 && m_aiState[p] == kCountdown && !HasDialog(p) && CanPause(p)) {
        PausePlayer(p, false, false, 0, 0, false);
        handled = true;
    }
    // States outside these four are left alone, so a player who is already paused is not
    // overwritten and has nothing to restore later.
    const i32 s = m_aiState[p];
    if (!handled && (s == kPlaying || s == kCountdown || s == kMenuClosed || s == kControllerLost)) {
        // A repeated report keeps the state the first one saved: saving
        // "lost" would bring the player back to lost with its guitar.
        if (s != kControllerLost) m_aiSaved[p] = s;
        m_aiState[p] = kControllerLost;
    }
}

void CGamePauseController::OnGuitarConnected(u32, u32 kind, u32, uptr value) {
    i32 p = -1;
    if (!PlayerFromEvent(kind, value, p)) return;
    // Only a lost player is restored. A player who was paused instead keeps that state, so a
    // returning guitar does not resume the song by itself. For example, a countdown that was
    // marked lost twice still comes back as a countdown.
    if (m_aiState[p] == kControllerLost) m_aiState[p] = m_aiSaved[p];
}

void CGamePauseController::OnGuitarInactive(u32, u32 kind, u32, uptr value) {
    i32 p = -1;
    if (!PlayerFromEvent(kind, value, p)) return;
    // The result is ignored on purpose of state: an inactive guitar never marks the player lost,
    // so there is nothing for OnGuitarConnected to bring back.
    if (!InLiveChannel()) RequestPause(p, false);
}

void CGamePauseController::OnPairedGuitarLost(u32, u32 kind, u32, uptr value) {
    // The limit keeps the shift within the 32 bits of the mask, since a longer shift is undefined.
    // The value is unsigned, so a negative integer is refused as well. Value 3 sets bit 3 (0x8),
    // and earlier bits stay set.
    if (kind != kEventArgInteger || value >= 32) return;
    m_uPairedLostMask |= 1u << u32(value);
}

// A payload of another kind is read as 0. While slot 0's reconnect dialog is showing, a zero
// report is passed to that dialog and a nonzero one is dropped. With no dialog up it is the other
// way round: nonzero sets the found flag and zero does nothing.
void CGamePauseController::OnGuitarFound(u32, u32 kind, u32, uptr value) {
    const uptr v = kind == kEventArgInteger ? value : 0;
    if (IsReconnectDialogShown(0)) {
        SSessionDialog head;
        u32 handle = 0;
        IGameDialogQueue* q = IGameDialogQueue::Get();
        // The head is looked up again because IsReconnectDialogShown accepts a dialog at the head
        // of any queue and of either panel, while the event is meant for the switch panel on queue
        // 0.
        if (v == 0 && q && q->GetHead(0, head, handle) && head.panel == "SwitchControlModeDialog")
            SendDialogCustomEvent(handle, 0);
        return;
    }
    if (v != 0) m_uGuitarFound = 1;
}

void CGamePauseController::OnPairingButtonPressed(u32, u32, u32, uptr) {
    IGameDialogQueue* q = IGameDialogQueue::Get();
    // A reconnect dialog still queued for slot 1 stops the whole request, before any guitar
    // assignment is touched.
    if (m_auReconnect[1] && q && q->IsQueued(m_auReconnect[1])) return;
    IPauseHost& h = Host();
    const char* key = h.IsGuitarAttached(0) ? "STR_SWITCH_TO_TOUCH_MODE" : "STR_STAY_IN_TOUCH_MODE";
    // The dialog must be accepted before the assignments are reset. If it is refused, the present
    // guitars stay as they were.
    if (!ShowGuitarDialog("", key, 0)) return;
    h.ResetGuitarAssignments();
    h.ReconnectGuitars();
    // An unpaired guitar that is already in sight, with pairing not restricted, lets the dialog
    // hear of it at once. The panel is checked because ShowReconnectDialog may have chosen the
    // continue-only one.
    if (h.IsAnyUnpairedGuitarDetected() && !h.GetRestrictToPairedDevices()) {
        SSessionDialog head;
        u32 handle = 0;
        if (q && q->GetHead(0, head, handle) && head.panel == "SwitchControlModeDialog")
            SendDialogCustomEvent(handle, 0);
    }
}

void CGamePauseController::ShowGuitarDisconnected(u32 i) {
    IPauseHost& h = Host();
    if (h.IsTouchPlay()) return;
    // The guitar number is a Guitar-role position: its player may sit in
    // another slot (guitarists in slots 0 and 2 hold guitars 0 and 1).
    CGamePlayers* players = Players();
    const bool held = players && i < players->GetRoleCount(kRoleGuitar);
    // A number past the end of the role list is taken as the slot itself. With guitarists in slots
    // 0 and 2, guitar 1 gives slot 2 from the list and guitar 2 gives slot 2 by this fallback.
    const i32 p = held ? i32(players->GetRoleList(kRoleGuitar)[i]) : i32(i);
    if (!OnAir() && !InLiveChannel()) RequestPause(p, true);
    // Slot 0 needs only to exist, while the other slots must also be active, so a player who has
    // not joined gets no dialog.
    if (p < 0 || p >= i32(kPlayers) || !PlayerExists(p) || (p != 0 && !PlayerActive(p))) return;
    h.ReconnectGuitars();
    // An external display rules out touch mode whatever the count. One guitarist without such a
    // display is offered the switch; with two, slot 0 is offered to quit and slot 1 to drop out.
    const bool few = !h.IsExternalDisplayActive() && GuitarPlayers() < 2;
    ShowGuitarDialog("STR_GUITAR_DISCONNECTED", SwitchOrQuitKey(few, p, "STR_DROPOUT"), p);
}

void CGamePauseController::ShowFoundGuitar() {
    IPauseHost& h = Host();
    if (!h.IsTouchPlay()) return;
    // The dialog comes first because everything below depends on it: when it is refused, the menus
    // stay open, no pause is asked for and the assignments are kept.
    if (!ShowGuitarDialog("STR_FOUND_GUITAR", "STR_STAY_IN_TOUCH_MODE", 0)) return;
    CSongStateMachine* m = CSongStateMachine::Get();
    // A pause menu already open is cleared before the pause is requested again, so that the song
    // is held for the dialog and not for the menu.
    if ((m && m->GetCurrentIndex() == SongStates::kPaused) || IsPauseMenuOpen(0)) h.CloseAllMenus();
    if (!InLiveChannel()) RequestPause(0, true);
    h.ResetGuitarAssignments();
}

bool CGamePauseController::ShowGuitarDialog(const char* title, const char* optionKey, i32 p) {
    // The existence test has to come first, since the next line uses the player without a null
    // check. That line also turns the slot into an input port, which is what the dialog queues are
    // keyed by.
    if (!PlayerExists(p) || (p != 0 && !PlayerActive(p))) return false;
    return ShowReconnectDialog(title, optionKey, Players()->GetPlayerAtIndex(p)->GetInputPort());
}

// Being queued is not enough to count as shown: the handle must be at the head of a queue with
// status 0. All the queues are searched because they go by port, and the port need not equal the
// slot p.
bool CGamePauseController::IsReconnectDialogShown(i32 p) const {
    if (p < 0 || p >= i32(kPlayers) || !m_auReconnect[p]) return false;
    IGameDialogQueue* q = IGameDialogQueue::Get();
    if (!q) return false;
    for (i32 i = 0; i < i32(IGameDialogQueue::kPlayers); ++i) {
        SSessionDialog head;
        u32 handle = 0;
        if (q->GetHead(i, head, handle) && handle == m_auReconnect[p] && head.status == 0) return true;
    }
    return false;
}

// Builds one of two dialogs for the player on this port: one that can only be continued, or one
// that also offers a switch, quit or drop-out through optionKey. True means the queue accepted it
// and its handle is held in m_auReconnect until it is answered.
bool CGamePauseController::ShowReconnectDialog(const char* title, const char* optionKey, i32 port) {
    IGameDialogQueue* q = IGameDialogQueue::Get();
    if (!q) return false;
    IPauseHost& h = Host();
    SSessionDialog d;
    d.title.Assign(title ? title : "");
    d.message.Assign("STR_PRESS_ONE_TO_CONNECT");
    SSessionDialog head;
    u32 headHandle = 0;
    // One above the head's priority, so 3 gives 4 and the new dialog outranks the one now up on
    // that port. An empty queue leaves the default priority.
    if (q->GetHead(port, head, headHandle)) d.priority = head.priority + 1;
    const i32 p = PlayerIndexOfPort(port);
    if (p < 0 || p >= i32(kPlayers)) return false;
    // One reconnect dialog per slot. A handle left over from a dialog that is no longer queued
    // does not block a new one.
    if (m_auReconnect[p] && q->IsQueued(m_auReconnect[p])) return false;
    // Any one of these conditions removes the second option. The answer then goes to
    // OnReconnectContinue, which can close overlays but has no path to quitting, switching mode or
    // dropping out.
    const bool continueOnly = (h.IsConcertType() && p == 1) || h.IsCareerPlay() || !h.IsOnlineProcessorReady() ||
                              h.IsExternalDisplayActive() || (h.IsChannelType() && !h.HasNoSetlist() && !OnAir());
    d.legendButton.Assign("1");
    d.legendText.Assign("STR_CONTINUE");
    if (continueOnly) {
        d.callback = GameDialogAnswer(this, &CGamePauseController::OnReconnectContinue);
        if (p == 0) d.panel.Assign("ReconnectDialog");
        if (p == 1) d.panel.Assign("ReconnectDialogP2");
    } else {
        d.AddOption(kOptionSwitch, optionKey);
        d.defaultOption = kOptionSwitch;
        d.callback = GameDialogAnswer(this, &CGamePauseController::OnSwitchModeContinue);
        if (p == 0) d.panel.Assign("SwitchControlModeDialog");
        if (p == 1) d.panel.Assign("SwitchControlModeDialogP2");
    }
    d.owner = port;
    m_auReconnect[p] = q->Show(d);
    // A request the queue refused (a full queue, a port with no queue) is
    // not shown: the callers' pause and reassignment wait on its answer.
    if (!m_auReconnect[p]) return false;
    m_ownDialogs.Add(m_auReconnect[p]);
    // DropOutPlayer is given a port as its stack number and looks the port up again through this
    // owner. Binding stack n to port n here makes that lookup find the same player.
    if (port >= 0 && port < i32(kStacks)) h.SetStackOwnerPort(u32(port), port);
    return true;
}

void CGamePauseController::OnReconnectContinue(const SSessionDialog& request, u32) {
    const i32 p = PlayerIndexOfPort(request.owner);
    if (p < 0 || p >= i32(kPlayers)) return;
    // The handle is cleared before the conditions are tested, so a new dialog can be shown for
    // this slot even when its overlays have to stay.
    m_auReconnect[p] = 0;
    // The player's guitar is the one numbered by its port.
    if (IsCurrent() && Host().IsGuitarAttached(u32(request.owner)) && m_uMoviePause == 0 && !IsPauseMenuOpen(p) &&
        !OnAir())
        CloseOverlays(p, false, false);
}

// Decides whether the answer still needs confirming. The option is not read: whether a guitar is
// attached now matters more than which button closed the dialog.
void CGamePauseController::OnSwitchModeContinue(const SSessionDialog& request, u32 option) {
    (void)option;
    IPauseHost& h = Host();
    if (request.owner != 0) {
        h.DisconnectPendingGuitars();
    } else {
        CGamePlayers* players = Players();
        CPlayer* second = players ? players->FindPlayerByInputPort(1) : nullptr;
        // Port 0's answer drops the pending guitars except in one case: port 1 has an activated
        // player with no guitar attached, who may still be waiting for one of them.
        if (second && second->IsActivated()) {
            if (h.IsGuitarAttached(1)) h.DisconnectPendingGuitars();
        } else {
            h.DisconnectPendingGuitars();
        }
    }
    if (!IsCurrent()) return;
    const i32 p = PlayerIndexOfPort(request.owner);
    if (p < 0 || p >= i32(kPlayers)) return;
    m_auReconnect[p] = 0;
    CSongStateMachine* m = CSongStateMachine::Get();
    const i32 index = m ? m->GetCurrentIndex() : -1;
    const bool outOfPlay = !h.IsChannelType() && index != SongStates::kPlaying && index != SongStates::kPaused;
    // The two values differ when guitar and mode agree: attached in guitar play, or absent in
    // touch play. Nothing is left to confirm then, and the overlays may close. Attached in touch
    // play, or absent in guitar play, goes on to the confirm dialog unless the song is out of
    // play.
    if (h.IsGuitarAttached(u32(request.owner)) != h.IsTouchPlay() || outOfPlay) {
        if (m_uMoviePause == 0 && !IsPauseMenuOpen(p) && !OnAir()) CloseOverlays(p, false, false);
        return;
    }
    if (h.IsChannelIdleOutsideGuide() && p == 1) {
        if (PlayerActive(1)) ShowSwitchConfirmDialog(request, 1);
        return;
    }
    ShowSwitchConfirmDialog(request, p);
}

void CGamePauseController::ShowSwitchConfirmDialog(const SSessionDialog& answered, i32 p) {
    IGameDialogQueue* q = IGameDialogQueue::Get();
    if (!q) return;
    IPauseHost& h = Host();
    SSessionDialog d;
    if (p == 0) d.panel.Assign("QBLiveGenericDialog");
    if (p == 1) d.panel.Assign("QBLiveGenericDialogP2");
    d.owner = answered.owner;
    SSessionDialog head;
    u32 headHandle = 0;
    if (q->GetHead(answered.owner, head, headHandle)) d.priority = head.priority + 1;
    d.AddOption(kOptionConfirm);
    // Touch play gets a single confirm option. The guitar-mode dialogs also get a back option,
    // which is their default, so quitting or dropping out takes a deliberate choice.
    const bool touch = h.IsTouchPlay();
    const bool few = !h.IsExternalDisplayActive() && GuitarPlayers() <= 1;
    if (touch) {
        d.title.Assign("STR_SWITCH_TO_GUITAR_MODE");
        d.message.Assign("STR_CONFIRM_SWITCH_TO_GUITAR_MESSAGE");
    } else {
        if (few) {
            d.title.Assign("STR_SWITCH_TO_TOUCH_MODE");
            d.message.Assign("STR_CONFIRMSWITCH_MESSAGE");
        } else if (p == 1) {
            d.title.Assign("STR_CONFIRMDROPOUT_TITLE");
            d.message.Assign("STR_CONFIRMDROPOUT_MESSAGE");
        } else {
            d.title.Assign("STR_QUIT");
            d.message.Assign("STR_CONFIRMQUIT_MESSAGE");
        }
        d.AddOption(kOptionBack);
        d.defaultOption = kOptionBack;
    }
    // The callback is chosen by a stricter test than the text. One guitarist who has not finished
    // the touch onboarding still reads the touch-mode text, but slot 0's answer goes to
    // OnQuitOrSwitchConfirmed, which decides between a fade and a quit.
    const bool touchSwitch = !touch && !h.IsExternalDisplayActive() && GuitarPlayers() < 2 &&
                             !h.IsGuitarAttached(0) && h.IsTouchOnboardingComplete();
    if (touchSwitch)
        d.callback = GameDialogAnswer(this, &CGamePauseController::OnTouchSwitchConfirmed);
    else if (p != 0)
        d.callback = GameDialogAnswer(this, &CGamePauseController::OnDropOutConfirmed);
    else
        d.callback = GameDialogAnswer(this, &CGamePauseController::OnQuitOrSwitchConfirmed);
    m_ownDialogs.Add(q->Show(d));
}

// Going back returns to the reconnect dialog, not to the song. The port is passed straight on, so
// the player checks in ShowGuitarDialog are not made here.
void CGamePauseController::ShowConfirmAgain(const SSessionDialog& request) {
    IPauseHost& h = Host();
    if (h.IsTouchPlay()) {
        h.ResetGuitarAssignments();
        ShowReconnectDialog("STR_FOUND_GUITAR", "STR_STAY_IN_TOUCH_MODE", request.owner);
        return;
    }
    h.ReconnectGuitars();
    const bool few = !h.IsExternalDisplayActive() && GuitarPlayers() < 2;
    ShowReconnectDialog("STR_GUITAR_DISCONNECTED", few ? "STR_SWITCH_TO_TOUCH_MODE" : "STR_QUIT", request.owner);
}

void CGamePauseController::OnQuitOrSwitchConfirmed(const SSessionDialog& request, u32 option) {
    if (option == kOptionBack) {
        ShowConfirmAgain(request);
        return;
    }
    if (option != kOptionConfirm) return;
    IPauseHost& h = Host();
    const i32 p = PlayerIndexOfPort(request.owner);
    if (p < 0 || p >= i32(kPlayers)) return;
    // The guitar may have come back, or gone away in touch play, while the question was up. Guitar
    // and mode then agree, and the song's overlays close without a quit.
    if (h.IsGuitarAttached(u32(p)) != h.IsTouchPlay()) {
        CloseOverlays(p, false, false);
        return;
    }
    const bool onboarded = h.IsOnboardingComplete();
    const bool few = !h.IsExternalDisplayActive() && GuitarPlayers() < 2;
    // Once onboarding is complete a fade replaces the quit, either with few guitar players or with
    // a guitar attached in touch play. What falls through is an unfinished onboarding, or a
    // missing guitar among several players.
    if (few) {
        if (onboarded) {
            h.StartFadeToBlack();
            return;
        }
    } else if (h.IsGuitarAttached(u32(p)) && onboarded) {
        h.StartFadeToBlack();
        return;
    }
    h.CloseAllMenus();
    if (EventsReady()) EventManager::Instance().Post(CEventName("EVENT_QUIT_SONG"), EventArgNone);
    h.ClearMenuReturnList();
    // Slot 0 leaving without its guitar releases all guitars and the second player. If its guitar
    // is attached, both are kept.
    if (p == 0) {
        if (!h.IsGuitarAttached(0)) {
            h.DisconnectAllGuitars();
            h.ClearSecondGuitarPlayer();
        }
    } else {
        h.ClearSecondGuitarPlayer();
    }
    h.SetExitDestination(onboarded ? 5 : 9);
    h.OpenGuide(1);
}

void CGamePauseController::OnDropOutConfirmed(const SSessionDialog& request, u32 option) {
    const i32 p = PlayerIndexOfPort(request.owner);
    // Slot 0 is refused as well as an unknown port: it cannot drop out, and its confirmation goes
    // to the quit or touch-switch handlers.
    if (p <= 0 || p >= i32(kPlayers)) return;
    if (option == kOptionBack) {
        IPauseHost& h = Host();
        h.ReconnectGuitars();
        const bool few = !h.IsExternalDisplayActive() && GuitarPlayers() < 2;
        ShowGuitarDialog("STR_GUITAR_DISCONNECTED", few ? "STR_SWITCH_TO_TOUCH_MODE" : "STR_DROPOUT", p);
        return;
    }
    if (option == kOptionConfirm) DropOutPlayer(request.owner);
}

void CGamePauseController::OnTouchSwitchConfirmed(const SSessionDialog& request, u32 option) {
    if (option == kOptionBack) {
        ShowConfirmAgain(request);
        return;
    }
    if (option != kOptionConfirm) return;
    CGamePlayers* players = Players();
    if (CPlayer* p0 = players ? players->GetPlayerAtIndex(0) : nullptr) {
        // The menu and playing difficulties are tested separately, and only a 0 is raised to 1. A
        // menu value of 0 with a playing value of 3 becomes 1 and 3.
        if (p0->GetMenuDifficulty() == 0) p0->SetMenuDifficulty(1);
        if (p0->GetDifficulty() == 0) p0->SetDifficulty(1, false);
    }
    IPauseHost& h = Host();
    if (h.IsOnlineProcessorReady()) {
        if (IGameDialogQueue* q = IGameDialogQueue::Get()) q->CloseAllDialogsForAllPlayers();
        h.StartFadeToBlack();
    }
}

// Follows the number through three meanings: a stack gives its owner port, the port gives the
// player, and the player gives the slot. The current controller may be null; the overlays are then
// left alone, but the drop-out event is still posted.
void CGamePauseController::DropOutPlayer(i32 stack) {
    CGamePauseController* c = GetCurrent();
    IPauseHost& h = Host();
    CGamePlayers* players = Players();
    if (stack < 0 || stack >= i32(kStacks) || !players) return;
    CPlayer* player = players->FindPlayerByInputPort(h.GetStackOwnerPort(u32(stack)));
    if (!player) return;
    const i32 p = player->GetPlayerIndex();
    if (p < 0 || p >= i32(kPlayers)) return;
    if (c) c->CloseOverlays(p, false, false);
    if (p == 1) h.SetBlockBits(0, 4, true);
    if (p == 0 && c) {
        CPlayer* second = players->GetPlayerAtIndex(1);
        const i32 s1 = c->m_aiState[1];
        // When slot 0 drops out, slot 1's overlays and dialogs go too, unless slot 1 is playing,
        // has lost its guitar or the multi-player pause is on.
        if (second && s1 != kPlaying && s1 != kControllerLost && !c->m_uMultiPause) {
            c->CloseOverlays(1, false, false);
            if (IGameDialogQueue* q = IGameDialogQueue::Get()) q->CloseAllDialogs(second->GetInputPort());
        }
    }
    CEventDataPlayer e(p, nullptr);
    if (EventsReady())
        EventManager::Instance().Post(CEventName("EVENT_GAMEPLAY_DROP_OUT_PLAYER"), SEventArg::Payload(&e));
}
