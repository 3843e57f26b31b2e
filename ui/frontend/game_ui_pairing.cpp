#include "ui/frontend/game_ui_pairing.h"

#include "core/event/event_manager.h"
#include "core/thread/thread.h"
#include "core/type/field_descriptor.h"
#include "core/type/object_cast.h"
#include "game/rules/score/stats_payloads.h"
#include "input/ble_discovery.h"
#include "input/guitar_status.h"
#include "ui/flash/common_callbacks.h"
#include "ui/frontend/main_menu.h"
#include "ui/menus/dialog_manager.h"

ENGINE_REGISTER_TYPE(CGameUIPairing, &CGameUIElement::s_TypeInfo, 0, &MakeInstance<CGameUIPairing>, &DeclareNoFields);

namespace {

struct SPairingRow {
    const char* name;
    void (CGameUIPairing::*handler)(u32, u32, u32, uptr);
    bool extended;  // delivered on the subscribing thread
};

const SPairingRow kGuitarRows[] = {
    {"EVENT_UI_PAIRING_BUTTON_PRESSED", &CGameUIPairing::OnPairingButtonPressed, false},
    {"EVENT_IOS_GUITAR_FOUND", &CGameUIPairing::OnGuitarFound, true},
    {"EVENT_IOS_PAIRED_GUITAR_DISCONNECTED", &CGameUIPairing::OnPairedGuitarDisconnected, true},
};

// The platform's guitar events carry a non-zero word as their payload.
bool HasPayload(u32 kind, uptr value) { return kind != kEventArgNone && value != 0; }

bool RestrictedToPaired() {
    const CBleDiscovery* discovery = CBleDiscovery::SharedInstance();
    return !discovery || discovery->GetRestrictToPairedDevices() != 0;
}

}  // namespace

CGameUIPairing::CGameUIPairing() {
    EventManager& events = EventManager::Instance();
    if (!events.IsInitialised()) return;
    events.Subscribe("EVENT_FE_ENTERED", EventDelegate(this, &CGameUIPairing::OnFrontEndEntered));
    events.Subscribe("EVENT_FE_EXITED", EventDelegate(this, &CGameUIPairing::OnFrontEndExited));
}

CGameUIPairing::~CGameUIPairing() {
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
    if (m_bListening) SubscribeGuitarListeners(true);
    SubscribeEnteredMenu(true);
}

void CGameUIPairing::OnFrontEndExited(u32, u32, u32, uptr) {
    if (m_bListening) SubscribeGuitarListeners(false);
    SubscribeEnteredMenu(false);
}

void CGameUIPairing::OnEnteredMenu(u32, u32 kind, u32, uptr value) {
    if (m_bListening || (kind != kEventArgPayload && kind != kEventArgPayload2) || !value) return;
    const auto* entered = ObjectAs<CMenuEnteredEventData>(reinterpret_cast<IObject*>(value));
    const IObject* menu = entered ? entered->menu : nullptr;
    if (!menu) return;
    const CTypeInfo* type = menu->GetTypeInfo();
    const bool mainMenu = type == &CMainMenu::s_TypeInfo;
    if (!mainMenu && !(type && type->IsKindOf(HashName("COnboardingMenu")))) return;
    SubscribeGuitarListeners(true);
    m_bListening = 1;
}

void CGameUIPairing::OnPairingButtonPressed(u32, u32, u32, uptr) {
    OpenGuitarDialog("", kPressOneToConnect, !GuitarStatus::IsAttached(0));
}

void CGameUIPairing::OnGuitarFound(u32, u32 kind, u32, uptr value) {
    if (HasPayload(kind, value)) {
        if (!GuitarStatus::IsAttached(0)) OpenGuitarDialog("STR_FOUND_GUITAR", kPressOneToConnect, true);
        return;
    }
    if (IsCurrentDialogOpen() && !RestrictedToPaired()) SendControlModeEvent(0);
}

void CGameUIPairing::OnPairedGuitarDisconnected(u32, u32 kind, u32, uptr value) {
    if (HasPayload(kind, value)) return;
    if (BleHasSavedDevices()) OpenGuitarDialog("STR_GUITAR_DISCONNECTED", kPressOneToConnect, false);
}

void CGameUIPairing::OpenGuitarDialog(const char*, const char*, bool) {}

bool CGameUIPairing::IsCurrentDialogOpen() const {
    if (!m_pCurrentDialog) return false;
    const CDialogRequest* shown = CDialogManager::Get().GetShownRequest(i32(m_pCurrentDialog->player));
    return shown == m_pCurrentDialog && !shown->closing;
}

void CGameUIPairing::SendControlModeEvent(u32) {}
