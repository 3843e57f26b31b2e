#include "shop/equipped_items.h"

#include "core/event/event_manager.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/vanta/vanta_power.h"

#include <atomic>

namespace EquippedItems {
namespace {
std::atomic<i32> g_power[kPlayers] = {kDefaultPower, kDefaultPower, kDefaultPower, kDefaultPower};

bool Known(i32 playerIndex) { return playerIndex >= 0 && playerIndex < i32(kPlayers); }
}  // namespace

bool SetPlayerVantaPower(i32 playerIndex, i32 powerId) {
    if (playerIndex == -1) {
        for (u32 p = 0; p < kPlayers; ++p) g_power[p].store(powerId);
        for (u32 p = 0; p < kPlayers; ++p) RequestEquippedVantaPower(i32(p));
        return true;
    }
    if (!Known(playerIndex)) return false;
    g_power[playerIndex].store(powerId);
    RequestEquippedVantaPower(playerIndex);
    return true;
}

i32 GetEquippedVantaPower(i32 playerIndex) {
    return Known(playerIndex) ? g_power[playerIndex].load() : kDefaultPower;
}

void RequestEquippedVantaPower(i32 playerIndex) {
    EventManager& events = EventManager::Instance();
    if (!Known(playerIndex) || !events.IsInitialised()) return;
    CEventDataInventoryItemEnabled enabled;
    enabled.m_iPlayerIndex = playerIndex;
    enabled.m_uItem = u32(GetEquippedVantaPower(playerIndex));
    events.Post(CEventName("EVENT_INVENTORY_ITEM_ENABLED"), SEventArg::Payload(&enabled));
}

void Reset() {
    for (std::atomic<i32>& p : g_power) p.store(kDefaultPower);
}

void Install(bool on) {
    VantaPowerHooks::SetEquippedPowerRequest(on ? &RequestEquippedVantaPower : nullptr);
    VantaPowerHooks::SetPlayerPowerGrant(on ? &SetPlayerVantaPower : nullptr);
}
}  // namespace EquippedItems
