/*
 * Keeps the player on a waiting menu until a guitar is attached or discovery reports one waiting.
 * Entry either queues the leave transition at once or subscribes to the guitar-connected event,
 * whose handler queues the same transition for the player stored on entry. The subscription ends
 * on exit or, failing that, in the destructor. The second menu type is only registered here, with
 * no fields declared.
 */
#include "ui/menus/holding_screen.h"

#include "core/event/event_manager.h"
#include "core/event/post_event.h"
#include "core/type/field_descriptor.h"
#include "game/game.h"
#include "game/game_host.h"
#include "input/ble_discovery.h"
#include "ui/frontend/frontend_controller.h"

ENGINE_REGISTER_TYPE(CHoldingScreenAppleTV, &CMenu::s_TypeInfo, 0, &MakeInstance<CHoldingScreenAppleTV>,
                     &DeclareNoFields);
ENGINE_REGISTER_TYPE(CQBTVSongCatalogOverviewMenu, &CMenu::s_TypeInfo, 0, &MakeInstance<CQBTVSongCatalogOverviewMenu>,
                     &DeclareNoFields);

namespace {

bool GuitarAvailable() {
    if (GameHost::IsAnyBLEGuitarAttached()) return true;
    CBleDiscovery* discovery = CBleDiscovery::SharedInstance();
    return discovery && discovery->IsAnyGuitarWaiting();
}

}  // namespace

CHoldingScreenAppleTV::~CHoldingScreenAppleTV() {
    // A screen destroyed while it waits must not be called afterwards.
    EventManager& events = EventManager::Instance();
    if (m_bSubscribed && events.IsInitialised())
        events.Unsubscribe(kGuitarConnected, EventDelegate(this, &CHoldingScreenAppleTV::OnPairedGuitarConnected));
}

void CHoldingScreenAppleTV::Leave(i32 player) {
    if (!IsMenuPlayer(player)) return;
    // Without a transition of this name nothing is queued, and the player stays on the screen.
    SMenuReference* record = FindTransition(HashName(kLeaveTransition));
    if (!record) return;
    record->push = 0;
    SetPendingTransition(player, record->name);
}

void CHoldingScreenAppleTV::OnEnter(CMenu* fromMenu, i32 player) {
    CMenu::OnEnter(fromMenu, player);
    if (CGame* game = CFrontEndController::CurrentGame()) game->SetFrontEndTarget(0);
    m_uPlayer = u32(player);
    if (GuitarAvailable()) {
        m_uGuitarReady = 1;
        Leave(player);
    } else {
        m_uGuitarReady = 0;
        EventManager& events = EventManager::Instance();
        // The flag stops a repeated entry from subscribing twice; it takes Subscribe's result, so
        // a false one lets the next entry try again.
        if (!m_bSubscribed && events.IsInitialised())
            m_bSubscribed = events.Subscribe(
                kGuitarConnected, EventDelegate(this, &CHoldingScreenAppleTV::OnPairedGuitarConnected));
    }
    PostEvent("EVENT_UI_BACKGROUND_CONTEXT_CHANGED");
}

void CHoldingScreenAppleTV::OnExit(CMenu* toMenu, i32 player) {
    // The event handler leaves m_uGuitarReady at 0, so an exit caused by a guitar connecting also
    // unsubscribes here.
    if (m_uGuitarReady == 0 && m_bSubscribed) {
        EventManager& events = EventManager::Instance();
        if (events.IsInitialised())
            events.Unsubscribe(kGuitarConnected, EventDelegate(this, &CHoldingScreenAppleTV::OnPairedGuitarConnected));
        m_bSubscribed = false;
    }
    CMenu::OnExit(toMenu, player);
}

void CHoldingScreenAppleTV::OnPairedGuitarConnected(u32, u32, u32, uptr) { Leave(i32(m_uPlayer)); }
