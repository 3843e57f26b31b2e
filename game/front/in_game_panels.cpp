/*
 * Keeps the in-game panels' event subscriptions and their starting values. Initialise sets the
 * values once and then subscribes; the destructor unsubscribes through the same routine. A
 * delivery only raises the counter at its event's index, so the order of the name table ties name,
 * handler and counter together.
 */
#include "game/front/in_game_panels.h"

#include "core/event/event_manager.h"

#include <array>
#include <utility>

const char* const CInGamePanels::kEvents[kEventCount] = {
    "EVENT_GAMEPONENT_DATA_PUBLISH_RULESET",
    "EVENT_SQL_REWARD_PACK_ITEM_RESULT",
    "EVENT_GAMEPONENT_DATA_PUBLISH_SETLIST",
    "EVENT_SONG_END",
    "EVENT_REWARD_NOTIFICATION_SONG_GOAL_ACHIEVED",
    "EVENT_SONG_BEGIN",
    "EVENT_QBTV_CHANNEL_CHANGE_REQUESTED",
    "EVENT_QBTV_CHANNEL_CHANGE_COMPLETED",
    "EVENT_AWARDSMODEL_DONE",
    "EVENT_SCHEDULED_ASSET_SHOW",
    "EVENT_SCHEDULED_ASSET_HIDE",
    "EVENT_UI_DYNAMICCONTENT_REGISTER_BUTTON",
    "EVENT_UI_DYNAMICCONTENT_UNREGISTER_BUTTON",
    "EVENT_UI_DYNAMICCONTENT_BUTTON_PRESSED",
    "EVENT_UI_REPLAY_BUTTON_PRESSED",
    "EVENT_REWARD_NOTIFICATION_PREMIUM_SHOW_UNLOCK",
};

namespace {
constexpr const char* kInventoryEvent = "EVENT_QBTV_INVENTORY_UPDATED";
}

CInGamePanels::~CInGamePanels() { Subscribe(false); }

void CInGamePanels::Initialise() {
    if (m_bInitialised) return;
    m_bInitialised = true;
    m_uCleared = 0;
    for (auto& t : m_aTexts) t.Assign("");
    // Set before Subscribe, which passes over the inventory event at index 16 while this is false.
    m_bOwnsListener = true;
    m_iWord = -1;
    for (i32 v : {3, 1, 2})
        if (m_uValues < kMaxValues) m_aiValues[m_uValues++] = v;
    Subscribe(true);
}

void CInGamePanels::Subscribe(bool on) {
    EventManager& events = EventManager::Instance();
    // A repeated call changes nothing, so no handler is added twice.
    if (on == m_bSubscribed || !events.IsInitialised()) return;
    using Handler = void (CInGamePanels::*)(u32, u32, u32, uptr);
    // OnEvent takes its index at compile time, so the sequence 0 to 16 makes one handler per
    // counter: kHandlers[3] counts "EVENT_SONG_END".
    static const auto kHandlers = []<u32... I>(std::integer_sequence<u32, I...>) {
        return std::array<Handler, sizeof...(I)>{&CInGamePanels::OnEvent<I>...};
    }(std::make_integer_sequence<u32, kEventCount + 1>{});
    for (u32 i = 0; i <= kEventCount; ++i) {
        const char* name = i < kEventCount ? kEvents[i] : kInventoryEvent;
        if (i == kEventCount && !m_bOwnsListener) continue;
        if (on)
            events.Subscribe(name, EventDelegate(this, kHandlers[i]));
        else
            events.Unsubscribe(name, EventDelegate(this, kHandlers[i]));
    }
    m_bSubscribed = on;
}
