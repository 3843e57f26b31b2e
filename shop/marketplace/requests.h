#pragma once
// The kinds of marketplace request: each issues its marketplace operation
// when the queue steps it with none in flight, and on completion runs its
// listeners and posts the events through which the game learns the outcome.
#include "game/payload/payload_records.h"
#include "shop/marketplace/request_queue.h"

// Buys SKUs (with vanta cash or coins) or grants one for free.
class CMarketplacePurchaseRequest : public CMarketplaceRequest {
public:
    // The items, their count and the item id.
    using PurchaseListener = Delegate<void(const SMarketplaceRequestItem* items, u32 count, i32 itemId)>;
    using DebitListener = Delegate<void(u32 price)>;
    static constexpr u32 kNoItem = 0xFFFFFFFFu;

    CMarketplacePurchaseRequest(u32 context, const SMarketplaceRequestItem* items, u32 count, u32 itemId,
                                u32 shopItemType, f32 timeout, ITickSource* ticks = nullptr);

    EMarketplaceRequestState Process() override;

    void SetPurchaseListener(const PurchaseListener& listener) { m_purchaseListener = listener; }
    void SetDebitListener(const DebitListener& listener) { m_debitListener = listener; }
    void SetPrice(u32 price) { m_uPrice = price; }
    void SetCurrencyId(i32 currency) { m_iCurrencyId = currency; }

    const CMarketplacePurchaseItems& GetItems() const { return m_items; }
    u32 GetItemId() const { return m_uItemId; }
    u32 GetShopItemType() const { return m_uShopItemType; }
    u32 GetPrice() const { return m_uPrice; }
    i32 GetCurrencyId() const { return m_iCurrencyId; }
    bool HasDebitListener() const { return m_debitListener.IsBound(); }

private:
    CMarketplacePurchaseItems m_items;
    PurchaseListener m_purchaseListener;
    DebitListener m_debitListener;
    u32 m_uPrice = 0;
    u32 m_uItemId = kNoItem;
    u32 m_uShopItemType = 0;
    i32 m_iCurrencyId = -1;

    void Issue(IMarketplaceOperations& marketplace) override;
    void OnSucceeded() override;
    // One purchase response per item, success or not.
    void OnEnded(EMarketplaceRequestState state) override;
};

// Consumes a quantity of one shop item.
class CMarketplaceConsumeRequest : public CMarketplaceRequest {
public:
    using ConsumeListener = Delegate<void(const SMarketplaceRequestItem& item)>;

    CMarketplaceConsumeRequest(u32 context, const SMarketplaceRequestItem& item, u32 shopItemType, f32 timeout,
                               ITickSource* ticks = nullptr);

    EMarketplaceRequestState Process() override;

    void SetConsumeListener(const ConsumeListener& listener) { m_consumeListener = listener; }
    const SMarketplaceRequestItem& GetItem() const { return m_item; }
    u32 GetShopItemType() const { return m_uShopItemType; }

private:
    SMarketplaceRequestItem m_item;
    u32 m_uShopItemType = 0;
    ConsumeListener m_consumeListener;

    void Issue(IMarketplaceOperations& marketplace) override;
    void OnSucceeded() override;
    // The consume response, success or not.
    void OnEnded(EMarketplaceRequestState state) override;
};

// Fetches the currency balances into the manager's balance list.
class CMarketplaceBalanceRequest : public CMarketplaceRequest {
public:
    CMarketplaceBalanceRequest(u32 context, CMarketplaceBalanceList* balanceList, f32 timeout,
                               ITickSource* ticks = nullptr);

    EMarketplaceRequestState Process() override;
    CMarketplaceBalanceList* GetBalanceList() const { return m_pBalanceList; }

private:
    CMarketplaceBalanceList* m_pBalanceList = nullptr;
    // The destination when none is given.
    CMarketplaceBalanceList m_ownList;

    void Issue(IMarketplaceOperations& marketplace) override;
};

// Pages through the whole inventory, 80 items a page, until the first empty
// page. Posts EVENT_INVENTORY_CACHING_STARTED when built.
class CMarketplaceInventoryRequest : public CMarketplaceRequest {
public:
    static constexpr u32 kPageSize = 80;

    CMarketplaceInventoryRequest(u32 context, f32 timeout, ITickSource* ticks = nullptr);

    EMarketplaceRequestState Process() override;

    const CMarketplaceInventoryItems& GetRecords() const { return m_records; }
    u32 GetPageIndex() const { return m_uPageIndex; }
    bool GetNoResults() const { return m_bNoResults; }

private:
    CMarketplaceInventoryItems m_records;
    bool m_bNoResults = false;
    u32 m_uPageIndex = 1;

    void Issue(IMarketplaceOperations& marketplace) override;
    // Its listeners wait for the last page, which Process sees.
    void OnSucceeded() override {}
};

// Fetches the inventory entries of given shop items: one answer.
class CMarketplaceInventoryItemsRequest : public CMarketplaceRequest {
public:
    static constexpr u32 kMaxIds = 80;

    CMarketplaceInventoryItemsRequest(u32 context, const u32* ids, u16 idCount, u16 resultLimit, f32 timeout,
                                      ITickSource* ticks = nullptr);

    EMarketplaceRequestState Process() override;

    const CMarketplaceInventoryItems& GetRecords() const { return m_records; }
    u16 GetIdCount() const { return m_uIdCount; }
    u32 GetId(u32 i) const { return i < m_uIdCount ? m_auIds[i] : 0; }
    u16 GetResultLimit() const { return m_uResultLimit; }

private:
    CMarketplaceInventoryItems m_records;
    u32 m_auIds[kMaxIds] = {};
    u16 m_uIdCount = 0;
    u16 m_uResultLimit = 0;

    void Issue(IMarketplaceOperations& marketplace) override;
    void OnSucceeded() override;
};

namespace MarketplaceEvents {
constexpr const char* kPurchaseResponse = "EVENT_MARKETPLACE_PURCHASE_RESPONSE";
constexpr const char* kConsumeResponse = "EVENT_MARKETPLACE_CONSUME_RESPONSE";
constexpr const char* kCachingStarted = "EVENT_INVENTORY_CACHING_STARTED";
constexpr const char* kPageReceived = "EVENT_INVENTORY_PAGE_RECEIVED";
constexpr const char* kAllPagesReceived = "EVENT_ALL_INVENTORY_PAGES_RECEIVED";
constexpr const char* kBankBalanceUpdated = "EVENT_PLAYER_BANK_BALANCE_UPDATED";
}  // namespace MarketplaceEvents
