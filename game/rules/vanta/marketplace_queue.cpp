/*
 * Uses up one unit of an item by one of two routes: the installed consumer, or an SQL request
 * submitted to the inventory. On the second route an accepted request stays in m_pending until a
 * completion or a later call prunes it. One mutex covers the consumer pointer and the list, and it
 * is released before the consumer or the inventory is called.
 */
#include "game/rules/vanta/marketplace_queue.h"

#include "game/rules/vanta/stored_statements.h"
#include "storage/sql/sql_statement.h"

#include <algorithm>

namespace {
// One unit of one item. The request binds its own item: a request that
// never runs (cancelled with its inventory) leaves nothing for the next.
class CConsumeRequest final : public CInventorySqlRequest {
public:
    explicit CConsumeRequest(i32 item) : CInventorySqlRequest(kDecrement, false), m_iItem(item) {}
    void Bind(SqlStatement* statement) { statement->BindInt(statement->GetParameterIndex("@itemId"), m_iItem); }

private:
    i32 m_iItem;
};
}  // namespace

CMarketplaceConsumeQueue& CMarketplaceConsumeQueue::Get() {
    static CMarketplaceConsumeQueue queue;
    return queue;
}

void CMarketplaceConsumeQueue::SetConsumer(IMarketplaceItemConsumer* consumer) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_pConsumer = consumer;
}

IMarketplaceItemConsumer* CMarketplaceConsumeQueue::GetConsumer() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_pConsumer;
}

bool CMarketplaceConsumeQueue::QueueConsume(i32 itemId, u32 itemType) {
    if (itemType != kVantaPowerItemType || itemId < 0) return false;
    // The check above keeps negative ids from this cast, where -1 would become 4294967295. A
    // refusal here is final: the inventory route is not tried after it.
    if (IMarketplaceItemConsumer* consumer = GetConsumer()) return consumer->ConsumeOneItem(u32(itemId));
    IInventory* inventory = InventoryCache::GetInventory();
    if (!inventory || !inventory->IsReady()) return false;
    Pointer<CConsumeRequest> consume(new CConsumeRequest(itemId));
    consume->SetCallbacks(SqlRequest::Bind(consume.Get(), &CConsumeRequest::Bind), {},
                          SqlRequest::Done(this, &CMarketplaceConsumeQueue::OnDone));
    Pointer<SqlRequest> submitted;
    inventory->SubmitRequest(submitted, Pointer<SqlRequest>(consume.Get()));
    // Locked after submitting, because OnDone takes the same non-recursive mutex and a completion
    // running inside SubmitRequest would deadlock.
    std::lock_guard<std::mutex> hold(m_lock);
    DropFinished();
    if (!submitted) return false;
    m_pending.push_back(submitted);
    return true;
}

u32 CMarketplaceConsumeQueue::GetPendingCount() const {
    std::lock_guard<std::mutex> hold(m_lock);
    // Finished and cancelled requests can linger in the list: with three held, one done and one
    // cancelled, the count is 1.
    return u32(std::count_if(m_pending.begin(), m_pending.end(),
                             [](const Pointer<SqlRequest>& r) { return !r->IsDone() && !r->IsCancelled(); }));
}

void CMarketplaceConsumeQueue::Clear() {
    std::lock_guard<std::mutex> hold(m_lock);
    m_pending.clear();
}

// The caller must hold m_lock.
void CMarketplaceConsumeQueue::DropFinished() {
    // A cancelled request never completes: it goes with the next one that does.
    m_pending.erase(std::remove_if(m_pending.begin(), m_pending.end(),
                                   [](const Pointer<SqlRequest>& r) { return r->IsDone() || r->IsCancelled(); }),
                    m_pending.end());
}

void CMarketplaceConsumeQueue::OnDone() {
    std::lock_guard<std::mutex> hold(m_lock);
    DropFinished();
}
