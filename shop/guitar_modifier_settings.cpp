/*
 * Keeps the latest modifier values in atomics, so the event listener can write them while the
 * leaderboard query reads them without a lock. Install ties the parts together: it subscribes
 * OnChanged, empties the values, raises the installed flag and then hands out the query, which
 * refuses to answer while that flag is down.
 */
#include "shop/guitar_modifier_settings.h"

#include "core/event/event_manager.h"
#include "game/payload/payload_cast.h"
#include "game/payload/player_payloads.h"
#include "game/rules/channel_gameponents.h"

#include <atomic>

namespace GuitarModifierSettings {
namespace {
constexpr const char* kChanged = "EVENT_GUITAR_MODIFIER_CHANGED";
// OnChanged copies kCount entries out of the payload's array, so the two counts must not drift
// apart.
static_assert(kCount == CEventDataGuitarModifierChanged::kModifierCount);

std::atomic<u32> g_values[kCount] = {};
std::atomic<bool> g_installed{false};

void Clear() {
    for (std::atomic<u32>& v : g_values) v.store(kGuitarModifierNone);
}

void OnChanged(u32, u32 kind, u32, uptr payload) {
    const auto* changed = PayloadAs<CEventDataGuitarModifierChanged>(kind, payload);
    if (!changed) return;
    for (u32 k = 0; k < kCount; ++k) g_values[k].store(changed->m_auModifiers[k]);
}

const EventDelegate kListener = EventDelegate::FromFunction(&OnChanged);
}  // namespace

bool GetGuitarModifierSettings(u32 (&values)[kCount]) {
    if (!g_installed.load()) return false;
    for (u32 k = 0; k < kCount; ++k) values[k] = g_values[k].load();
    return true;
}

bool IsInstalled() { return g_installed.load(); }

bool Install(bool on) {
    EventManager& events = EventManager::Instance();
    if (!on) {
        LeaderboardGameponentHooks::SetGuitarModifierQuery(nullptr);
        // With repeated removals the exchange lets just the first one unsubscribe; later ones find
        // false and clear the values again.
        if (g_installed.exchange(false) && events.IsInitialised()) events.Unsubscribe(kChanged, kListener);
        Clear();
        return true;
    }
    if (g_installed.load()) return true;
    // Settings that could never change would pass for the player's own.
    if (!events.IsInitialised() || !events.Subscribe(kChanged, kListener)) return false;
    Clear();
    g_installed.store(true);
    LeaderboardGameponentHooks::SetGuitarModifierQuery(&GetGuitarModifierSettings);
    return true;
}
}  // namespace GuitarModifierSettings
