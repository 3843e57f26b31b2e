#pragma once
// What every HUD component shares: the operations the HUD system calls
// (CHUDComponent) and the set of events that decide whether a player's
// part of the HUD is on screen.
#include "core/event/event_manager.h"
#include "game/payload/payload_cast.h"
#include "game/payload/player_payloads.h"
#include "game/session/players.h"
#include "hud/hud_system.h"
#include "hud/widgets/hud_render_slot_reader.h"

namespace HUDComponentEvents {
constexpr const char* kPresence[14] = {
    "EVENT_PLAYER_ACTIVATED",
    "EVENT_PLAYER_DEACTIVATED",
    "EVENT_PLAYER_SENT_TO_SLEEP",
    "EVENT_PLAYER_WOKEN_UP",
    "EVENT_STATE_RESULTS_ENTER",
    "EVENT_HUD_GUITAR_RENDERSLOT_ASSIGNED",
    "EVENT_HUD_GUITAR_RENDERSLOT_UNASSIGNED",
    "EVENT_GUITAR_HIDE_NOTE_ENTER",
    "EVENT_GUITAR_HIDE_NOTE_EXIT",
    "EVENT_GUITAR_HUD_APPEAR_WINDOW_ENTER",
    "EVENT_GUITAR_HUD_APPEAR_WINDOW_EXIT",
    "EVENT_QBTV_CHANNEL_CHANGE_REQUESTED",
    "EVENT_QBTV_CHANNEL_CHANGE_COMPLETED",
    "EVENT_QBTV_PREMIUM_SHOW_STARTED",
};
}  // namespace HUDComponentEvents

// Fourteen handler slots, one per presence event, each empty or a handler
// of the owner. Bound from a component's SubscribeEvents, unbound from its
// UnsubscribeEvents and its destructor.
class CHUDPresenceEventSet {
public:
    static constexpr u32 kSlots = 14;
    ~CHUDPresenceEventSet() { Unbind(); }

    // Nothing when already bound. Otherwise the owner and the handlers are
    // stored and every non-empty slot is subscribed, in table order.
    void Bind(void* owner, const EventDelegate (&handlers)[kSlots]);
    void Unbind();
    bool IsBound() const { return m_pOwner != nullptr; }
    const EventDelegate& GetHandler(u32 slot) const { return m_aHandlers[slot < kSlots ? slot : 0]; }

private:
    void* m_pOwner = nullptr;
    EventDelegate m_aHandlers[kSlots];
};

namespace HUDComponentUtil {
// The player an event names (the payload's player, else the one at its
// index), null without a player payload.
CPlayer* PlayerOf(u32 kind, uptr value);
// The guitar-role index of the event's player, -1 when it has none.
i32 GuitarRoleOf(u32 kind, uptr value);
// The player index of the event's player, -1 without one.
i32 PlayerIndexOf(u32 kind, uptr value);
inline bool Subscribe(const char* name, const EventDelegate& d) {
    EventManager& e = EventManager::Instance();
    return e.IsInitialised() && e.Subscribe(name, d);
}
inline void Unsubscribe(const char* name, const EventDelegate& d) {
    EventManager& e = EventManager::Instance();
    if (e.IsInitialised()) e.Unsubscribe(name, d);
}
}  // namespace HUDComponentUtil
