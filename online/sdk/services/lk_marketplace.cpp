#include "online/sdk/services/lk_marketplace.h"

#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/foundation/lk_log.h"
#include "online/sdk/lobby/lk_remote_task.h"
#include "online/sdk/lobby/lk_remote_task_manager.h"
#include "online/sdk/lobby/lk_task_byte_buffer.h"
#include "online/sdk/lobby/lk_task_params.h"
#include "online/sdk/lobby/lk_user_account_id.h"
#include "online/sdk/services/lk_marketplace_results.h"

namespace {

// UInt32 n, then the n values.
void addList(lkTaskParams& params, const uint32_t* values, uint32_t count) {
    params.addUInt32(count);
    for (uint32_t i = 0; i < count; ++i) params.addUInt32(values[i]);
}

// Sends the block unless one of its writes failed or it ends inside an
// array; a dropped request leaves the out task empty.
void startTask(lkRemoteTaskManager* manager, lkReference<lkRemoteTask>& task, lkTaskParams& params,
               lkTaskResult* results, uint32_t capacity) {
    if (results) params.setTaskResults(results, capacity);
    const lkReference<lkTaskByteBuffer>& buffer = params.getTaskBuffer();
    if (!manager || params.isArrayOpen() || !params.isOk() || !buffer || !buffer->getData()) {
        lkLogMessage("lkMarketplace: request %u dropped", unsigned(params.getTaskId()));
        return;
    }
    manager->startTask(task, params);
}

}  // namespace

void lkMarketplace::getBalances(lkReference<lkRemoteTask>& task, lkMarketplaceCurrency* records,
                                uint32_t capacity) {
    task = nullptr;
    if (!records || capacity == 0) {
        lkLogMessage("lkMarketplace::getBalances: no records");
        return;
    }
    lkTaskParams params(kServiceId, kTaskGetBalances);
    params.addUInt32(capacity);
    startTask(m_taskManager, task, params, records, capacity);
}

void lkMarketplace::purchaseSkus(lkReference<lkRemoteTask>& task, const char* reference, uint32_t count,
                                 const uint32_t* skuIDs, const uint32_t* quantities, uint32_t option,
                                 lkMarketplacePurchaseSkusResult* result, const uint32_t* values,
                                 const lkUserAccountID* accounts, const uint8_t* const* blobs,
                                 const uint32_t* blobLengths, uint8_t byteOption, bool flag) {
    task = nullptr;
    // Checked before anything is built, so an over-long blob costs nothing.
    if (blobs && count != 0) {
        if (!blobLengths) {
            lkLogMessage("lkMarketplace::purchaseSkus: blobs without lengths");
            return;
        }
        for (uint32_t i = 0; i < count; ++i) {
            if (blobLengths[i] > kMaxPurchaseBlobLength) {
                lkLogMessage("lkMarketplace::purchaseSkus: blob %u of %u bytes", unsigned(i), unsigned(blobLengths[i]));
                return;
            }
        }
    }
    if (count == 0 || !skuIDs || !quantities) {
        lkLogMessage("lkMarketplace::purchaseSkus: nothing to buy");
        return;
    }
    lkTaskParams params(kServiceId, kTaskPurchaseSkus);
    params.addContextName(m_contextName);
    params.addString(reference, kLkMarketplaceReferenceSize);
    addList(params, skuIDs, count);
    addList(params, quantities, count);
    params.addUInt32(option);
    if (values) addList(params, values, count);
    else params.addUInt32(0);
    if (accounts) {
        params.addUInt32(count);
        for (uint32_t i = 0; i < count; ++i) params.addUserAccountID(accounts[i]);
    } else {
        params.addUInt32(0);
    }
    if (blobs) {
        params.addUInt32(count);
        for (uint32_t i = 0; i < count; ++i) params.addBlob(blobs[i], blobLengths[i]);
    } else {
        params.addUInt32(0);
    }
    params.addUChar8(byteOption);
    params.addBool(flag);
    startTask(m_taskManager, task, params, result, 1);
}

void lkMarketplace::getInventory(lkReference<lkRemoteTask>& task, lkMarketplaceInventory* records,
                                 uint32_t capacity) {
    task = nullptr;
    if (!records || capacity == 0) {
        lkLogMessage("lkMarketplace::getInventory: no records");
        return;
    }
    lkTaskParams params(kServiceId, kTaskGetInventory);
    params.addContextName(m_contextName);
    params.addUInt16(uint16_t(capacity));
    startTask(m_taskManager, task, params, records, capacity);
}

void lkMarketplace::getInventoryPage(lkReference<lkRemoteTask>& task, lkMarketplaceInventory* records,
                                     uint32_t page, uint32_t capacity) {
    task = nullptr;
    if (!records || capacity == 0) {
        lkLogMessage("lkMarketplace::getInventoryPage: no records");
        return;
    }
    lkTaskParams params(kServiceId, kTaskGetInventoryPage);
    params.addContextName(m_contextName);
    params.addUInt32(page);
    params.addUInt32(capacity);
    startTask(m_taskManager, task, params, records, capacity);
}

void lkMarketplace::getInventoryItems(lkReference<lkRemoteTask>& task, const uint32_t* itemIDs, uint32_t count,
                                      lkMarketplaceInventory* records, uint32_t capacity) {
    task = nullptr;
    if (count == 0 || !itemIDs || !records || capacity == 0) {
        lkLogMessage("lkMarketplace::getInventoryItems: no items or no records");
        return;
    }
    lkTaskParams params(kServiceId, kTaskGetInventoryItems);
    params.addContextName(m_contextName);
    addList(params, itemIDs, count);
    params.addUInt16(uint16_t(capacity));
    startTask(m_taskManager, task, params, records, capacity);
}

void lkMarketplace::consumeItems(lkReference<lkRemoteTask>& task, const char* reference, const uint32_t* itemIDs,
                                 const uint32_t* quantities, uint32_t count, lkMarketplaceAuditLogResult* result) {
    task = nullptr;
    if (!itemIDs || !quantities || count == 0) {
        lkLogMessage("lkMarketplace::consumeItems: nothing to consume");
        return;
    }
    lkTaskParams params(kServiceId, kTaskConsumeItems);
    params.addContextName(m_contextName);
    params.addString(reference, kLkMarketplaceReferenceSize);
    addList(params, itemIDs, count);
    addList(params, quantities, count);
    startTask(m_taskManager, task, params, result, 1);
}

void lkMarketplace::getReference(lkReference<lkRemoteTask>& task, lkStringResult* result) {
    task = nullptr;
    if (!result) {
        lkLogMessage("lkMarketplace::getReference: no result");
        return;
    }
    lkTaskParams params(kServiceId, kTaskGetReference);
    params.addContextName(m_contextName);
    startTask(m_taskManager, task, params, result, 1);
}

void lkMarketplace::exchangeTransaction(lkReference<lkRemoteTask>& task, const char* reference,
                                        const uint8_t* receipt, uint32_t receiptLength,
                                        lkExchangeTransactionMultipleResults* result) {
    task = nullptr;
    if (!receipt) {
        lkLogMessage("lkMarketplace::exchangeTransaction: no receipt");
        return;
    }
    lkTaskParams params(kServiceId, kTaskExchangeTransaction);
    params.addContextName(m_contextName);
    params.addString(reference, kLkMarketplaceReferenceSize);
    params.addBlob(receipt, receiptLength);
    startTask(m_taskManager, task, params, result, 1);
}
