/*
 * Owns a section's shop items and counted references. Adding, clearing and destroying take the
 * collection's lock, and Clear cancels the running request before it deletes items, so no late
 * answer refills the list.
 */
#include "shop/inventory/shop_item_collection.h"

#include "shop/items/shop_items.h"

namespace {
// Holds the lock for a scope, so each return path releases it.
struct SHold {
    explicit SHold(CMutex& m) : lock(m) { Lock::Acquire(m); }
    ~SHold() { Lock::Release(lock); }
    CMutex& lock;
};
}  // namespace

CShopItemCollection::~CShopItemCollection() {
    {
        SHold hold(m_tLock);
        DestroyItems();
        m_tResult = SResult();
        // A request still running would hand its items to this collection.
        CancelRequest();
    }
    for (Pointer<CRefCounted>& r : m_aReferences) r.Reset();
    std::vector<Pointer<CRefCounted>>().swap(m_aReferences);
    // Swapping with an empty vector gives the memory back, which clear() need not do.
    std::vector<CSqlShopItemBase*>().swap(m_aItems);
    std::vector<u8>().swap(m_aScratch);
}

// Under the lock. Without a published inventory the request is reset here.
void CShopItemCollection::CancelRequest() {
    if (m_pRequest) {
        if (IInventory* inventory = InventoryCache::GetInventory())
            inventory->CancelRequest(m_pRequest);
        else
            m_pRequest->Reset();
    }
    m_pRequest.Reset();
}

void CShopItemCollection::DestroyItems() {
    // The collection is the sole owner, so pointers taken from GetItem are dead after this.
    for (u32 i = 0; i < m_uItemCount; ++i) delete m_aItems[i];
    m_aItems.clear();
    m_uItemCount = 0;
}

bool CShopItemCollection::AddItem(CSqlShopItemBase* item) {
    if (!item) return false;
    SHold hold(m_tLock);
    m_aItems.push_back(item);
    // GetItem checks its index against this count, so it must follow the vector.
    m_uItemCount = u32(m_aItems.size());
    return true;
}

void CShopItemCollection::AddReference(const Pointer<CRefCounted>& reference) {
    SHold hold(m_tLock);
    if (reference) m_aReferences.push_back(reference);
}

void CShopItemCollection::Clear() {
    SHold hold(m_tLock);
    CancelRequest();
    DestroyItems();
    m_tResult = SResult();
}
