#pragma once
// The client of the online store (service 80) for one context: balances,
// inventory, purchases, consumptions and receipt exchanges. Every operation
// first clears the out task, then either starts a task whose results land in
// the caller's records, or, when it refuses its arguments or cannot build
// the request, sends nothing and leaves the out task empty. The caller polls
// the task and keeps its records alive while it is pending.
#include "online/sdk/foundation/lk_reference.h"
#include "online/sdk/services/lk_service_clients.h"

#include <cstdint>

class lkRemoteTask;
class lkStringResult;
class lkUserAccountID;
class lkMarketplaceCurrency;
class lkMarketplaceInventory;
class lkMarketplacePurchaseSkusResult;
class lkMarketplaceAuditLogResult;
class lkExchangeTransactionMultipleResults;

class lkMarketplace : public lkContextServiceClient {
public:
    static constexpr uint8_t kServiceId = 80;

    static constexpr uint8_t kTaskGetBalances = 130;
    static constexpr uint8_t kTaskPurchaseSkus = 106;
    static constexpr uint8_t kTaskGetInventory = 138;
    static constexpr uint8_t kTaskGetInventoryPage = 165;
    static constexpr uint8_t kTaskGetInventoryItems = 57;
    static constexpr uint8_t kTaskConsumeItems = 96;
    static constexpr uint8_t kTaskGetReference = 42;
    static constexpr uint8_t kTaskExchangeTransaction = 234;

    // The longest blob purchaseSkus carries per SKU.
    static constexpr uint32_t kMaxPurchaseBlobLength = 64;

    // Keeps at most 15 characters of the name; a null name is the empty one.
    lkMarketplace(lkRemoteTaskManager* taskManager, const char* contextName)
        : lkContextServiceClient(taskManager, contextName) {}

    // Sends only the capacity, no context name.
    void getBalances(lkReference<lkRemoteTask>& task, lkMarketplaceCurrency* records, uint32_t capacity);

    // count SKUs with their quantities. values, accounts and blobs (with
    // blobLengths) are optional lists of count elements each; a blob of 65
    // bytes or more refuses the request. result may be null.
    void purchaseSkus(lkReference<lkRemoteTask>& task, const char* reference, uint32_t count,
                      const uint32_t* skuIDs, const uint32_t* quantities, uint32_t option,
                      lkMarketplacePurchaseSkusResult* result, const uint32_t* values,
                      const lkUserAccountID* accounts, const uint8_t* const* blobs,
                      const uint32_t* blobLengths, uint8_t byteOption, bool flag);

    // The whole inventory; the request carries the capacity's low 16 bits.
    void getInventory(lkReference<lkRemoteTask>& task, lkMarketplaceInventory* records, uint32_t capacity);
    void getInventoryPage(lkReference<lkRemoteTask>& task, lkMarketplaceInventory* records, uint32_t page,
                          uint32_t capacity);
    // The inventory entries of the given items; the request carries the
    // capacity's low 16 bits.
    void getInventoryItems(lkReference<lkRemoteTask>& task, const uint32_t* itemIDs, uint32_t count,
                           lkMarketplaceInventory* records, uint32_t capacity);

    // result may be null.
    void consumeItems(lkReference<lkRemoteTask>& task, const char* reference, const uint32_t* itemIDs,
                      const uint32_t* quantities, uint32_t count, lkMarketplaceAuditLogResult* result);

    // The reference text a receipt exchange then carries.
    void getReference(lkReference<lkRemoteTask>& task, lkStringResult* result);
    // Hands a store receipt over; result may be null.
    void exchangeTransaction(lkReference<lkRemoteTask>& task, const char* reference, const uint8_t* receipt,
                             uint32_t receiptLength, lkExchangeTransactionMultipleResults* result);
};
