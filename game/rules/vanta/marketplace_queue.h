#pragma once
// The marketplace requests of play: a limited-use item used up in play
// loses one unit. Once the shop's marketplace request queue runs, it takes
// the consumption (the marketplace consumes the unit, then the inventory);
// before that, the unit is taken from the open inventory directly: requests
// run in the order queued on the inventory's worker and each completes at
// the inventory's next update.
#include "core/base/types.h"
#include "core/ref/ref_counted.h"
#include "game/rules/inventory.h"

#include <deque>
#include <mutex>

// What play asks of the shop's request queue, which lies above it.
class IMarketplaceItemConsumer {
public:
    virtual ~IMarketplaceItemConsumer() = default;
    // Queues the consumption of one unit of the shop item; false when
    // nothing was queued.
    virtual bool ConsumeOneItem(u32 shopItemId) = 0;
};

class CMarketplaceConsumeQueue {
public:
    static constexpr u32 kVantaPowerItemType = 11;

    // Made on first use.
    static CMarketplaceConsumeQueue& Get();

    // The shop's queue installs itself while it exists; null goes back to
    // the inventory itself.
    void SetConsumer(IMarketplaceItemConsumer* consumer);
    IMarketplaceItemConsumer* GetConsumer() const;

    // One unit of the item. False, and nothing queued, for an item of
    // another type or an invalid id, when the shop's queue refuses it, or
    // (without the shop's queue) without an open inventory.
    bool QueueConsume(i32 itemId, u32 itemType);
    // Requests submitted to the inventory and not yet completed.
    u32 GetPendingCount() const;
    // Forgets every request (the inventory cancels its own on closing).
    void Clear();

private:
    CMarketplaceConsumeQueue() = default;
    void OnDone();
    void DropFinished();

    mutable std::mutex m_lock;
    std::deque<Pointer<SqlRequest>> m_pending;
    IMarketplaceItemConsumer* m_pConsumer = nullptr;
};
