#pragma once
// Which vanta power each player has equipped, as the inventory keeps it,
// and the request that has the inventory tell the game: every answer is
// "EVENT_INVENTORY_ITEM_ENABLED" naming the player and the power, the
// default power (id 0) while none is set.
#include "core/base/types.h"

struct CInventoryItem;

namespace EquippedItems {
constexpr u32 kPlayers = 4;
constexpr i32 kDefaultPower = 0;
// A (remote) player has that power; -1 sets it for every player. Answered
// as a request of each player set; an index outside the players is refused.
bool SetPlayerVantaPower(i32 playerIndex, i32 powerId);
// The player's equipped power, the default one while none is set.
i32 GetEquippedVantaPower(i32 playerIndex);
// The inventory's record of that item for that player: the entry the
// published inventory enabled, else the record kept here when it is the
// player's equipped power; null otherwise. A record kept here stays valid
// until the player's next answer, an inventory entry until the inventory
// enables or disables an item again.
const CInventoryItem* FindEquippedItem(i32 itemId, i32 playerIndex);
// Posts the player's equipped power with its record.
void RequestEquippedVantaPower(i32 playerIndex);
// Back to the default power for every player.
void Reset();
// Installs the request as the play components' way to ask (false removes it).
void Install(bool on);
}  // namespace EquippedItems
