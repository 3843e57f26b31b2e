/*
 * Turns front-end and guitar events into one dialog at a time for player 0. The constructor
 * subscribes front-end entry and exit; entry adds the menu event, and the first main or onboarding
 * menu entered sets m_bListening, which stays set for the element's life. From then on the guitar
 * handlers can reach ShowGuitarDialog, which queues the dialog, keeps its ticket in
 * m_uCurrentDialog and restarts the guitar connection. OnGuitarDialogClosed then picks the next
 * menu or the fade and clears the ticket.
 */
#include "ui/frontend/game_ui_pairing.h"

#include "core/event/event_manager.h"
#include "core/service/service_registry.h"
#include "core/thread/thread.h"
#include "core/type/field_descriptor.h"
#include "core/type/object_cast.h"
#include "game/config/touch_play.h"
#include "game/game.h"
#include "game/rules/score/stats_payloads.h"
#include "game/services/game_data.h"
#include "game/session/players.h"
#include "input/ble_discovery.h"
#include "input/guitar_status.h"
#include "platform/display_host.h"
#include "ui/flash/common_callbacks.h"
#include "ui/flash/dialog_scaleform_data.h"
#include "ui/frontend/frontend_controller.h"
#include "ui/frontend/frontend_states.h"
#include "ui/frontend/main_menu.h"
#include "ui/frontend/onboarding_menu.h"
#include "ui/menus/dialog_manager.h"
#include "ui/menus/menu_system.h"

ENGINE_REGISTER_TYPE(CGameUIPairing, &CGameUIElement::s_TypeInfo, 0, &MakeInstance<CGameUIPairing>, &DeclareNoFields);

namespace {

struct SPairingRow {
    const char* name;
    void (CGameUIPairing::*handler)(u32, u32, u32, uptr);
    bool extended;  // delivered on the subscribing thread
};

// SubscribeGuitarListeners walks this table in both directions, so a row added here is also
// unsubscribed with the same handler.
const SPairingRow kGuitarRows[] = {
    {"EVENT_UI_PAIRING_BUTTON_PRESSED", &CGameUIPairing::OnPairingButtonPressed, false},
    {"EVENT_IOS_GUITAR_FOUND", &CGameUIPairing::OnGuitarFound, true},
    {"EVENT_IOS_PAIRED_GUITAR_DISCONNECTED", &CGameUIPairing::OnPairedGuitarDisconnected, true},
};

// The platform's guitar events carry a non-zero word as their payload.
bool HasPayload(u32 kind, uptr value) { return kind != kEventArgNone && value != 0; }

// Without a discovery object the answer is true, so callers send no control-mode event.
bool RestrictedToPaired() {
    const CBleDiscovery* discovery = CBleDiscovery::SharedInstance();
    return !discovery || discovery->GetRestrictToPairedDevices() != 0;
}

bool IsOnboardingMenu(const IObject* menu) {
    const CTypeInfo* type = menu ? menu->GetTypeInfo() : nullptr;
    return type && type->IsKindOf(COnboardingMenu::s_TypeInfo.NameHash());
}

// The front end's menu system; none outside the front end.
CMenuSystem* FrontEndMenuSystem() {
    CFrontEndController* controller = CFrontEndController::Find();
    return controller ? controller->GetMenuSystem() : nullptr;
}

// Null outside the front end, which IsOnboardingMenu answers with false; ShowGuitarDialog then
// treats the player as not onboarding.
CMenu* FrontEndCurrentMenu() {
    CMenuSystem* system = FrontEndMenuSystem();
    return system ? system->GetStack(0).current : nullptr;
}

bool OnlineServiceEnabled() {
    const IOnlineConnection* online = ServiceRegistry::FindOnlineConnection();
    return online && online->IsServiceEnabled();
}

}  // namespace

CGameUIPairing::CGameUIPairing() {
    EventManager& events = EventManager::Instance();
    if (!events.IsInitialised()) return;
    events.Subscribe("EVENT_FE_ENTERED", EventDelegate(this, &CGameUIPairing::OnFrontEndEntered));
    events.Subscribe("EVENT_FE_EXITED", EventDelegate(this, &CGameUIPairing::OnFrontEndExited));
}

// The dialog is looked up before the ticket is cleared, because GetCurrentDialog finds nothing for
// ticket 0. The two helpers at the end check their own flags, so they do nothing for a group that
// is not subscribed.
CGameUIPairing::~CGameUIPairing() {
    // The dialog may outlive the element; its close must not reach it.
    if (CDialogRequest* stored = GetCurrentDialog()) stored->resultCallback.Reset();
    m_uCurrentDialog = 0;
    EventManager& events = EventManager::Instance();
    if (!events.IsInitialised()) return;
    events.Unsubscribe("EVENT_FE_ENTERED", EventDelegate(this, &CGameUIPairing::OnFrontEndEntered));
    events.Unsubscribe("EVENT_FE_EXITED", EventDelegate(this, &CGameUIPairing::OnFrontEndExited));
    // Nothing may call an element that is gone.
    SubscribeGuitarListeners(false);
    SubscribeEnteredMenu(false);
}

void CGameUIPairing::OnBound() { InstallCommonCallbacks(GetMovieId()); }

void CGameUIPairing::SubscribeGuitarListeners(bool on) {
    EventManager& events = EventManager::Instance();
    // Both front-end entry and the first menu can ask for the listeners, so the flag keeps a
    // repeated call from subscribing twice. When the event manager is not initialised the flag
    // stays as it was and a later call can still do the work.
    if (on == m_bGuitarListeners || !events.IsInitialised()) return;
    for (const SPairingRow& row : kGuitarRows) {
        const EventDelegate delegate(this, row.handler);
        if (!on)
            events.Unsubscribe(row.name, delegate);
        else if (row.extended)
            events.SubscribeEx(row.name, delegate, Thread::GetCurrentId());
        else
            events.Subscribe(row.name, delegate);
    }
    m_bGuitarListeners = on;
}

void CGameUIPairing::SubscribeEnteredMenu(bool on) {
    EventManager& events = EventManager::Instance();
    if (on == m_bEnteredMenu || !events.IsInitialised()) return;
    const EventDelegate delegate(this, &CGameUIPairing::OnEnteredMenu);
    if (on)
        events.Subscribe("EVENT_ENTERED_MENU", delegate);
    else
        events.Unsubscribe("EVENT_ENTERED_MENU", delegate);
    m_bEnteredMenu = on;
}

void CGameUIPairing::OnFrontEndEntered(u32, u32, u32, uptr) {
    // On a return to the front end m_bListening is still set, so the guitar events come back at
    // once instead of waiting for a menu.
    if (m_bListening) SubscribeGuitarListeners(true);
    SubscribeEnteredMenu(true);
}

void CGameUIPairing::OnFrontEndExited(u32, u32, u32, uptr) {
    if (m_bListening) SubscribeGuitarListeners(false);
    SubscribeEnteredMenu(false);
}

void CGameUIPairing::OnEnteredMenu(u32, u32 kind, u32, uptr value) {
    // Once listening, later menus change nothing. The kind is checked before the cast because
    // value is an object pointer only for the two payload kinds.
    if (m_bListening || (kind != kEventArgPayload && kind != kEventArgPayload2) || !value) return;
    const auto* entered = ObjectAs<CMenuEnteredEventData>(reinterpret_cast<IObject*>(value));
    const IObject* menu = entered ? entered->menu : nullptr;
    if (!menu) return;
    // The main menu must match its type exactly, while the onboarding test also accepts types
    // derived from COnboardingMenu.
    const bool mainMenu = menu->GetTypeInfo() == &CMainMenu::s_TypeInfo;
    if (!mainMenu && !IsOnboardingMenu(menu)) return;
    SubscribeGuitarListeners(true);
    m_bListening = 1;
}

void CGameUIPairing::OnPairingButtonPressed(u32, u32, u32, uptr) {
    // With no guitar in slot 0 the player is taken to be on touch controls and is offered to stay
    // there; with one attached the option is to switch.
    ShowGuitarDialog("", kPressOneToConnect, !GuitarStatus::IsAttached(0));
}

void CGameUIPairing::OnGuitarFound(u32, u32 kind, u32, uptr value) {
    // A non-zero word opens the dialog, but only while slot 0 has no guitar. An event without one
    // opens nothing and at most updates a dialog that is already shown.
    if (HasPayload(kind, value)) {
        if (!GuitarStatus::IsAttached(0)) ShowGuitarDialog("STR_FOUND_GUITAR", kPressOneToConnect, true);
        return;
    }
    if (IsCurrentDialogShown() && !RestrictedToPaired()) SendControlModeEvent(0);
}

void CGameUIPairing::OnPairedGuitarDisconnected(u32, u32 kind, u32, uptr value) {
    // The reverse of OnGuitarFound: here a non-zero word means there is nothing to do. Without
    // saved devices there is no guitar to reconnect, so no dialog opens.
    if (HasPayload(kind, value)) return;
    if (BleHasSavedDevices()) ShowGuitarDialog("STR_GUITAR_DISCONNECTED", kPressOneToConnect, false);
}

CDialogRequest* CGameUIPairing::GetCurrentDialog() const {
    if (!m_uCurrentDialog || !CDialogManager::Exists()) return nullptr;
    return CDialogManager::Get().FindByTicket(m_uCurrentDialog);
}

bool CGameUIPairing::ShowGuitarDialog(const char* title, const char* message, bool stayInTouchMode) {
    if (GetCurrentDialog() || !m_bListening) return false;
    CDialogManager& manager = CDialogManager::Get();

    CDialogRequest request;
    request.player = 0;
    request.title.Assign(title ? title : "");
    request.message.Assign(message ? message : "");

    // Before the dialog player 0 sees, unless that one is on its way out.
    bool anyDialog = false;
    for (i32 p = 0; p < i32(CDialogManager::kPlayers); ++p)
        anyDialog = anyDialog || manager.GetQueuedCount(p) != 0 || manager.GetShownRequest(p) != nullptr;
    if (manager.GetQueuedCount(0) != 0 && anyDialog) {
        const CDialogRequest* head = manager.GetQueued(0, 0);
        // A head with priority 3 gives this request 4. An empty queue or a closing head leaves the
        // request's default priority.
        if (head && !head->closing) request.priority = head->priority + 1;
    }

    // An external display always gets the reconnect dialog. Otherwise stayInTouchMode alone is
    // enough for the control-mode dialog; without it, an onboarding menu gets the reconnect dialog
    // and other menus the control-mode one.
    const bool controlMode =
        !DisplayHost::IsExternalDisplayActive() && (stayInTouchMode || !IsOnboardingMenu(FrontEndCurrentMenu()));
    if (controlMode) {
        auto* option = new CDialogOption(kControlModeOption);
        option->SetText("%s", stayInTouchMode ? kStayInTouchMode : kSwitchToTouchMode);
        request.AddOption(option);
        request.defaultOption = kControlModeOption;
        request.panel.Assign(kSwitchControlModeDialog);
    } else {
        request.panel.Assign(kReconnectDialog);
    }
    request.AddLegendItem("1", "STR_CONTINUE");
    // The callback holds a pointer to this element, which is why the destructor resets it on a
    // dialog that is still queued.
    request.resultCallback = DialogResultFn(this, &CGameUIPairing::OnGuitarDialogClosed);

    // ShowDialog returns the stored request, not the local one, and its ticket serves all later
    // lookups. On null the option allocated above is released here and ticket 0 leaves the way
    // open for another dialog.
    CDialogRequest* stored = manager.ShowDialog(request);
    // A full queue: the next guitar event may try again.
    if (!stored) request.ReleaseOptions();
    m_uCurrentDialog = stored ? manager.GetTicket(stored) : 0;

    // The restart runs whether or not the dialog was stored.
    BleResetGuitarAssignments();
    BleReconnectGuitars();
    if (BleIsAnyUnpairedGuitarDetected() && !RestrictedToPaired()) SendControlModeEvent(0);
    return true;
}

bool CGameUIPairing::IsCurrentDialogShown() const {
    const CDialogRequest* current = GetCurrentDialog();
    if (!current) return false;
    const CDialogManager& manager = CDialogManager::Get();
    // Only the front of a player's queue counts as shown. A request waiting further back falls
    // through to false, and so does a front one that is closing.
    for (i32 p = 0; p < i32(CDialogManager::kPlayers); ++p)
        if (manager.GetQueued(p, 0) == current) return !current->closing;
    return false;
}

void CGameUIPairing::SendControlModeEvent(i32 value) {
    if (!CDialogManager::Exists()) return;
    const CDialog* dialog = CDialogManager::Get().GetDialog(kSwitchControlModeDialog, 0);
    auto* data = dialog ? ObjectAs<CDialogScaleformData>(dialog->GetRenderData()) : nullptr;
    const FlashKit::Value arg = FlashKit::Value::Int(value);
    InvokeDialogMethod(data, "handleCustomEvent", &arg, 1);
}

void CGameUIPairing::OnGuitarDialogClosed(CDialogRequest* request, u32) {
    if (!BleIsAnyGuitarAssigned()) BleDisconnectPendingGuitars();

    CGame* game = CFrontEndController::CurrentGame();
    // The second guitarist joined but slot 1 has no guitar now, so the join is undone.
    // connected[1] is cleared before the event is posted, since the event is given that same
    // state.
    if (game && game->m_bSecondGuitaristJoined && !GuitarStatus::IsAttached(1)) {
        game->m_bSecondGuitaristJoined = false;
        if (CGamePlayers* players = CGamePlayers::Get()) players->ResetPlayer(1);
        if (CPlayerSetupPeripheralState* state = CPlayerSetupPeripheralState::Get()) {
            state->connected[1] = 0;
            PostPlayerSetupPeripheralEvent(state, 1);
        }
    }

    // Three ways on: from an onboarding menu a confirmed close with a guitar in slot 0 goes to the
    // main menu; elsewhere in the front end unfinished onboarding is resumed; outside it the game
    // may fade. The fade needs guitar and touch mode to disagree: a guitar with touch play off
    // passes, and so does no guitar with touch play on, but a guitar with touch play on does not.
    if (CMenuSystem* system = FrontEndMenuSystem()) {
        if (IsOnboardingMenu(system->GetStack(0).current)) {
            // Confirmed: closed by a select, not backed out of or closed from outside.
            const bool confirmed = request && !request->cancelled;
            if (confirmed && GuitarStatus::IsAttached(0)) system->GoToMenu("MainMenu", 0);
        } else {
            // Without the profile's records nothing is asked again.
            CGameData* data = CGameData::Get();
            if (data && !COnboardingProgress::IsComplete(data->OnboardingRecord())) {
                const bool guitar = GuitarStatus::IsAnyAttached();
                system->GoToMenu(guitar ? "OnboardingHandednessMenu" : "OnboardingGuitarPairingMenu", 0);
            }
        }
    } else if (game && OnlineServiceEnabled() && GuitarStatus::IsAttached(0) == !TouchPlay::IsActive()) {
        // Back to the game flow once the controller matches the mode it plays in.
        game->StartFadeToBlack();
    }
    m_uCurrentDialog = 0;
}
