#pragma once
// The marketplace requests of play: a limited-use item used up in play
// loses one unit in the inventory. Requests run in the order queued on the
// inventory's worker; each completes at the inventory's next update.
#include "core/base/types.h"
#include "core/ref/ref_counted.h"
#include "game/rules/inventory.h"

#include <deque>
#include <mutex>

class CQbtvMarketPlaceRequestQueue {
public:
    static constexpr u32 kVantaPowerItemType = 11;

    // Made on first use.
    static CQbtvMarketPlaceRequestQueue& Get();

    // One unit of the item. False, and nothing queued, for an item of
    // another type, an invalid id, or without an open inventory.
    bool QueueConsume(i32 itemId, u32 itemType);
    // Requests submitted and not yet completed.
    u32 GetPendingCount() const;
    // Forgets every request (the inventory cancels its own on closing).
    void Clear();

private:
    CQbtvMarketPlaceRequestQueue() = default;
    void OnDone();
    void DropFinished();

    mutable std::mutex m_lock;
    std::deque<Pointer<SqlRequest>> m_pending;
};
