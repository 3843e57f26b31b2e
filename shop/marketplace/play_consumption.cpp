// Play's consumptions of limited-use items, which game/ queues below the
// shop, reach the request queue through the interface game/ declares.
#include "game/rules/vanta/marketplace_queue.h"
#include "shop/marketplace/request_queue.h"

namespace {
class CPlayConsumption final : public IMarketplaceItemConsumer {
public:
    explicit CPlayConsumption(CQbtvMarketPlaceRequestQueue* queue) : m_pQueue(queue) {}
    bool ConsumeOneItem(u32 shopItemId) override {
        m_pQueue->QueueItemConsume(0, shopItemId);
        return true;
    }

private:
    CQbtvMarketPlaceRequestQueue* m_pQueue;
};
}  // namespace

IMarketplaceItemConsumer* CQbtvMarketPlaceRequestQueue::CreatePlayConsumer(CQbtvMarketPlaceRequestQueue* queue) {
    auto* consumer = new CPlayConsumption(queue);
    CMarketplaceConsumeQueue::Get().SetConsumer(consumer);
    return consumer;
}

void CQbtvMarketPlaceRequestQueue::DestroyPlayConsumer(IMarketplaceItemConsumer* consumer) {
    if (!consumer) return;
    CMarketplaceConsumeQueue& play = CMarketplaceConsumeQueue::Get();
    if (play.GetConsumer() == consumer) play.SetConsumer(nullptr);
    delete consumer;
}
