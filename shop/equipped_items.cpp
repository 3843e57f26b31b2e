#include "shop/equipped_items.h"

#include "core/event/event_manager.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/inventory.h"
#include "game/rules/vanta/vanta_power.h"

#include <atomic>
#include <mutex>

namespace EquippedItems {
namespace {
std::atomic<i32> g_power[kPlayers] = {kDefaultPower, kDefaultPower, kDefaultPower, kDefaultPower};

// The records the posts point at: they outlive every post.
std::mutex g_recordLock;
CInventoryItem g_records[kPlayers];

bool Known(i32 playerIndex) { return playerIndex >= 0 && playerIndex < i32(kPlayers); }

// A power kept here has no count: each use is free.
const CInventoryItem* Refresh(i32 playerIndex) {
    std::lock_guard<std::mutex> hold(g_recordLock);
    CInventoryItem& r = g_records[playerIndex];
    r = CInventoryItem();
    r.m_iItemId = g_power[playerIndex].load();
    r.m_iItemType = i32(CGameponentVantaPower::kVantaPowerItemType);
    return &r;
}
}  // namespace

const CInventoryItem* FindEquippedItem(i32 itemId, i32 playerIndex) {
    // An item the inventory enabled for the player (a power picked in its
    // menu, with its count) is the inventory's own record; the record kept
    // here answers only for the powers sent from here.
    if (IInventory* inventory = InventoryCache::GetInventory())
        if (const SEnabledItem* enabled = inventory->FindEnabledItem(itemId, playerIndex)) return enabled;
    if (!Known(playerIndex) || GetEquippedVantaPower(playerIndex) != itemId) return nullptr;
    return Refresh(playerIndex);
}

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
    enabled.m_pItem = Refresh(playerIndex);
    events.Post(CEventName("EVENT_INVENTORY_ITEM_ENABLED"), SEventArg::Payload(&enabled));
}

void Reset() {
    for (std::atomic<i32>& p : g_power) p.store(kDefaultPower);
}

void Install(bool on) {
    VantaPowerHooks::SetEquippedPowerRequest(on ? &RequestEquippedVantaPower : nullptr);
    VantaPowerHooks::SetPlayerPowerGrant(on ? &SetPlayerVantaPower : nullptr);
    VantaPowerHooks::SetEquippedItemQuery(on ? &FindEquippedItem : nullptr);
}
}  // namespace EquippedItems
