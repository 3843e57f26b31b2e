#pragma once
// The items of one shop section, as a shop menu or the channel mode reads
// them: the section's query runs through the inventory's request table and
// its rows become shop items that the collection owns.
#include "core/ref/ref_counted.h"
#include "core/thread/lock.h"
#include "game/rules/inventory.h"

#include <vector>

class CSqlShopItemBase;

class CShopItemCollection {
public:
    static constexpr i32 kStatusEmpty = -2;
    // What the last query answered: its status and three words.
    struct SResult {
        i32 iStatus = kStatusEmpty;
        u32 auWords[3] = {0, 0, 0};
    };

    CShopItemCollection() = default;
    ~CShopItemCollection();
    CShopItemCollection(const CShopItemCollection&) = delete;
    CShopItemCollection& operator=(const CShopItemCollection&) = delete;

    CMutex& GetLock() { return m_tLock; }
    // Takes ownership of the item; false (the item destroyed) for null.
    bool AddItem(CSqlShopItemBase* item);
    u32 GetItemCount() const { return m_uItemCount; }
    CSqlShopItemBase* GetItem(u32 index) const { return index < m_uItemCount ? m_aItems[index] : nullptr; }
    // Keeps a counted reference for the collection's life.
    void AddReference(const Pointer<CRefCounted>& reference);
    u32 GetReferenceCount() const { return u32(m_aReferences.size()); }
    Pointer<SqlRequest>& GetRequest() { return m_pRequest; }
    SResult& GetResult() { return m_tResult; }
    std::vector<u8>& GetScratch() { return m_aScratch; }
    // Before a refill: cancels the running request through the inventory,
    // then destroys the items and empties the result.
    void Clear();

private:
    void CancelRequest();
    void DestroyItems();

    CMutex m_tLock;
    Pointer<SqlRequest> m_pRequest;
    std::vector<CSqlShopItemBase*> m_aItems;
    u32 m_uItemCount = 0;
    std::vector<Pointer<CRefCounted>> m_aReferences;
    SResult m_tResult;
    std::vector<u8> m_aScratch;
};
