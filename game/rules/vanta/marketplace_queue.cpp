#include "game/rules/vanta/marketplace_queue.h"

#include "game/rules/vanta/stored_statements.h"
#include "storage/sql/sql_statement.h"

CQbtvMarketPlaceRequestQueue& CQbtvMarketPlaceRequestQueue::Get() {
    static CQbtvMarketPlaceRequestQueue queue;
    return queue;
}

bool CQbtvMarketPlaceRequestQueue::QueueConsume(i32 itemId, u32 itemType) {
    if (itemType != kVantaPowerItemType || itemId < 0) return false;
    CInventory* inventory = InventoryCache::GetInventory();
    if (!inventory || !inventory->IsOpen()) return false;
    Pointer<SqlRequest> request(new CInventorySqlRequest(CInventorySqlRequest::kDecrement, false));
    request->SetCallbacks(SqlRequest::Bind(this, &CQbtvMarketPlaceRequestQueue::OnBind), {},
                          SqlRequest::Done(this, &CQbtvMarketPlaceRequestQueue::OnDone));
    std::lock_guard<std::mutex> hold(m_lock);
    m_toBind.push_back(itemId);
    Pointer<SqlRequest> submitted = inventory->Submit(request);
    if (!submitted) {
        m_toBind.pop_back();
        return false;
    }
    m_pending.push_back(submitted);
    return true;
}

u32 CQbtvMarketPlaceRequestQueue::GetPendingCount() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return u32(m_pending.size());
}

void CQbtvMarketPlaceRequestQueue::Clear() {
    std::lock_guard<std::mutex> hold(m_lock);
    m_toBind.clear();
    m_pending.clear();
}

void CQbtvMarketPlaceRequestQueue::OnBind(SqlStatement* statement) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_toBind.empty()) return;
    statement->BindInt(statement->GetParameterIndex("@itemId"), m_toBind.front());
    m_toBind.pop_front();
}

void CQbtvMarketPlaceRequestQueue::OnDone() {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_pending.empty()) m_pending.pop_front();
}
