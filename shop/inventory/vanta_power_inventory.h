#pragma once
// Each of the three player slots carries one vanta power into a song: the
// inventory keeps, per slot, the vanta-power shop item read from the
// attached shop database joined with "Inventory". The answer to a query
// arrives on the database worker; the next load of that slot enables it.
#include "core/base/types.h"

#include <atomic>
#include <memory>
#include <vector>

class CShopItemVantaPower;
class SqlStatement;

namespace VantaPowerQueries {
// The first non-consumable power by name, owned or not (quantity 0 then).
extern const char* const kDefault;
// One power by its shop item id ("@itemId").
extern const char* const kById;
}  // namespace VantaPowerQueries

// Reads one row of either query into the item: type ESHOPITEM_VANTAPOWER,
// its content handle set from the shop item id with the two key blobs.
void VantaPowerRowReader(SqlStatement* statement, CShopItemVantaPower& item);

struct SPlayerVantaPower {
    SPlayerVantaPower();
    ~SPlayerVantaPower();
    SPlayerVantaPower(const SPlayerVantaPower& other);
    SPlayerVantaPower& operator=(const SPlayerVantaPower& other);
    // Back to the empty record (player index -1).
    void Reset();

    bool m_bLoaded = false;
    std::unique_ptr<CShopItemVantaPower> m_pItem;
    i32 m_iPlayerIndex = -1;
    bool m_bHasResult = false;
};

// What the inventory keeps for the queries: the players and ids waiting
// for their answers, in submission order, and the queries in flight.
struct SVantaPowerQueries {
    static constexpr u32 kPlayers = 3;
    std::vector<i32> m_aPendingPlayers;
    std::vector<i32> m_aPendingIds;
    std::atomic<i32> m_iPendingQueries{0};
    SPlayerVantaPower m_aPlayers[kPlayers];
};
