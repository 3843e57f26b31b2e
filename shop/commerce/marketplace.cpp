/*
 * Runs marketplace requests as asynchronous operations kept in a linked list. A request only
 * builds an operation and queues it; Update later starts it when a slot timer is free, polls its
 * remote task and, once it has ended, unlinks it and wakes whoever waits. Results go straight into
 * objects owned by the caller, which must stay alive until the operation completes. The list lock
 * guards the entries shared between requests and Update. Initialise must supply the heap before
 * the first request.
 */
#include "shop/commerce/marketplace.h"

#include "core/event/event_manager.h"
#include "core/log/log.h"
#include "core/memory/alloc_pool.h"
#include "core/memory/mem.h"
#include "online/features/online_features.h"
#include "online/sdk/lobby/lk_lobby_service.h"
#include "online/sdk/lobby/lk_task_result.h"
#include "online/sdk/services/lk_marketplace.h"
#include "online/sdk/services/lk_marketplace_results.h"

#include <atomic>
#include <cstring>
#include <new>
#include <utility>

const RegistryTypeInfo CMarketplace::kKey{"CMarketplaceRef_featureTypeInfo"};

// ---------------------------------------------------------------------------
// CAsyncOperation

CAsyncOperation::CAsyncOperation() = default;
CAsyncOperation::~CAsyncOperation() = default;

// Tests the done flag and not the state: the state changes while the operation is still being
// polled, whereas the flag is set after the outcome has been written. Read results and the error
// code once this returns true or Wait has returned.
bool CAsyncOperation::IsComplete() {
    std::atomic_thread_fence(std::memory_order_seq_cst);
    const bool done = m_uDone.load(std::memory_order_seq_cst) != 0;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    return done;
}

void CAsyncOperation::Wait() {
    m_completion.Wait();
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

// Only marks the operation. The remote task is cancelled by the next Poll, and waiters wake when
// Update or Shutdown then calls Complete.
void CAsyncOperation::Cancel() { m_uState.store(STATE_CANCELLED); }
u32 CAsyncOperation::GetState() { return m_uState.load(); }
u32 CAsyncOperation::GetErrorCode() { return m_uErrorCode; }
u64 CAsyncOperation::GetTransactionId() { return 0; }

void CAsyncOperation::Complete() {
    std::atomic_thread_fence(std::memory_order_seq_cst);
    // Set before the signal, so that a thread woken from Wait already finds IsComplete true.
    m_uDone.store(1, std::memory_order_seq_cst);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    m_completion.Signal(1);
}

// ---------------------------------------------------------------------------
// CMarketplace::CMarketplaceOp

CMarketplace::CMarketplaceOp::CMarketplaceOp(IAllocPool* heap) : m_pHeap(heap) {
    m_szStoreName = kStoreName;
    m_szStoreName.Append(kStoreSuffix);
    CString::ToLower(m_szStoreName);
}

CMarketplace::CMarketplaceOp::~CMarketplaceOp() { m_task.Cancel(); }

void CMarketplace::CMarketplaceOp::Destroy() {
    // Copied first because m_pHeap ends with the object, while the free below still needs it. The
    // explicit destructor call matches the placement new in Add.
    IAllocPool* heap = m_pHeap;
    this->~CMarketplaceOp();
    Mem::FreeFromHeap(this, heap);
}

u64 CMarketplace::CMarketplaceOp::GetTransactionId() {
    lkRemoteTask* task = m_task.Get();
    return task ? task->getTransactionID() : 0;
}

// Advances an operation by at most one step. A running one whose task is still pending is left
// alone; one in any other state, such as cancelled or failed to start, just has its task cancelled
// and collects no results.
void CMarketplace::CMarketplaceOp::Poll() {
    if (m_uState.load() != STATE_RUNNING) {
        m_task.Cancel();
        return;
    }
    switch (m_task.GetSimpleState()) {
    case RemoteTaskHandle::STATE_SUCCEEDED:
        OnSuccess();
        break;
    case RemoteTaskHandle::STATE_FAILED:
        OnFailure();
        break;
    default:
        break;
    }
}

// Reads the error code and transaction from the task before cancelling it. A missing task gives 0
// for both. Results are not touched, so the caller's lists stay as the constructor left them.
void CMarketplace::CMarketplaceOp::OnFailure() {
    m_uState.store(STATE_FAILED);
    lkRemoteTask* task = m_task.Get();
    const u32 code = task ? u32(task->getErrorCode()) : 0;
    const unsigned long long transaction = task ? task->getTransactionID() : 0;
    Log::Print(2, "MarketplaceError", "Operation failed, err=%d, transaction=%llu.\n", int(code), transaction);
    m_uErrorCode = code;
    m_task.Cancel();
}

// Overrides copy their results first and call this last, so that STATE_SUCCEEDED appears only
// after the caller's data is filled in.
void CMarketplace::CMarketplaceOp::OnSuccess() {
    m_uState.store(STATE_SUCCEEDED);
    m_task.Cancel();
}

// Start calls this after trying to obtain a task. With no lobby or no marketplace client m_task is
// still empty, which gives STATE_START_FAILED, and Update ends the operation in the same pass.
void CMarketplace::CMarketplaceOp::SetStartedState() {
    m_uState.store(m_task.Get() ? STATE_RUNNING : STATE_START_FAILED);
}

// ---------------------------------------------------------------------------
// The operations

namespace {

// Bounds both the records one inventory request can receive and the item ids it can send. The
// arrays sit inside the operations, so raising it enlarges every inventory operation on the heap.
constexpr u32 kMaxInventoryResults = 80;
constexpr u32 kMaxBalanceResults = 2;
constexpr u32 kReferenceCapacity = 25;

// The marketplace client of the current connection under the store name, or null.
lkMarketplace* FindMarketplaceService(const char* storeName) {
    lkLobbyService* lobby = GetLobbyService();
    return lobby ? lobby->getMarketplace(storeName) : nullptr;
}

// At most 24 characters of a service text that may lack its terminator.
void AssignReference(CString& to, const char* text) {
    // strnlen stops after 24 characters, so a text that fills its buffer without a terminator is
    // not read past its end. A text of 30 characters is cut to its first 24, and null gives an
    // empty string.
    const size_t length = text ? strnlen(text, kReferenceCapacity - 1) : 0;
    to.Assign(text ? text : "", u32(length));
}

// The results the task read: its count, but never more than the records it
// was given (a service may announce more than it was asked for).
u32 ResultsRead(const lkRemoteTask* task) {
    if (!task) return 0;
    const u32 n = task->getNumResults();
    // A task that announces 120 results with room for 80 gives 80, which keeps readers inside the
    // result array.
    return n < task->getCapacity() ? n : task->getCapacity();
}

// Appends the results that have not expired by now (whole seconds); a now
// that does not fit in 32 bits lets none through.
void CopyInventory(const lkMarketplaceInventory* results, u32 count, CTimeValue now,
                   CMarketplaceInventoryItems& destination) {
    const u64 nowSeconds = now.GetWholeSeconds();
    // The expiry times are compared in whole seconds.
    if (nowSeconds > 0xFFFFFFFFull) return;
    for (u32 i = 0; i < count && i < kMaxInventoryResults; ++i) {
        const lkMarketplaceInventory& result = results[i];
        // An item is still copied in the second it expires: with now at 100, an expiry of 99 is
        // skipped and one of 100 is kept.
        if (nowSeconds > result.getExpiryTime()) continue;
        if (destination.IsFull()) break;
        SMarketplaceInventoryItem item;
        item.m_uShopItemID = result.getItemId();
        item.m_uQuantity = result.getQuantity();
        item.SetMetadata(result.getItemData(), result.getItemDataLength());
        // Widened before multiplying, because seconds times 1000 soon exceeds 32 bits:
        // 1,700,000,000 s becomes 1,700,000,000,000 ms.
        item.m_tExpireTime = CTimeValue::FromMs(i64(u64(result.getExpiryTime()) * 1000ull));
        destination.PushBack(item);
    }
}

}  // namespace

// Fetches the inventory, whole or by page, and filters it against the time given with the request,
// not the time the answer arrives. The records land in m_aResults, a member because the task fills
// it after Start has returned.
class CMarketplace::CInventoryOp final : public CMarketplaceOp {
public:
    CInventoryOp(IAllocPool* heap, CMarketplaceInventoryItems& destination, bool* noResults, CTimeValue now,
                 u32 pageIndex, u32 pageSize)
        : CMarketplaceOp(heap), m_pDestination(&destination), m_pbNoResults(noResults), m_tNow(now),
          m_uPageIndex(pageIndex), m_uPageSize(pageSize) {
        // Emptied at request time, so a failed or cancelled request leaves an empty list and not
        // old items.
        destination.SetCount(0);
    }

    void Start() override {
        if (lkMarketplace* service = FindMarketplaceService(GetStoreName())) {
            lkReference<lkRemoteTask> task;
            // A page index or page size of 0 asks for the inventory without paging, so page index
            // 0 cannot be used to name a page.
            if (m_uPageIndex && m_uPageSize) {
                // The page size is also the room the task may fill.
                const u32 size = m_uPageSize < kMaxInventoryResults ? m_uPageSize : kMaxInventoryResults;
                service->getInventoryPage(task, m_aResults, m_uPageIndex, size);
            } else {
                service->getInventory(task, m_aResults, kMaxInventoryResults);
            }
            m_task = RemoteTaskHandle(task.get());
        }
        SetStartedState();
    }

protected:
    void OnSuccess() override {
        lkRemoteTask* task = m_task.Get();
        // Reflects what the service returned before expired items are filtered out: three expired
        // results give false and an empty destination. The flag is written only on success, so a
        // caller should set it beforehand.
        if (m_pbNoResults) *m_pbNoResults = !task || task->getNumResults() == 0;
        CopyInventory(m_aResults, ResultsRead(task), m_tNow, *m_pDestination);
        CMarketplaceOp::OnSuccess();
    }

private:
    lkMarketplaceInventory m_aResults[kMaxInventoryResults];
    CMarketplaceInventoryItems* m_pDestination;
    bool* m_pbNoResults;
    CTimeValue m_tNow;
    u32 m_uPageIndex;
    u32 m_uPageSize;
};

// Fetches the inventory entries of given item ids. The destination is filled as in the other
// inventory request, but there is no separate flag for an empty answer.
class CMarketplace::CInventoryItemsOp final : public CMarketplaceOp {
public:
    CInventoryItemsOp(IAllocPool* heap, const u32* itemIds, u16 idCount, CMarketplaceInventoryItems& destination,
                      CTimeValue now, u16 resultLimit)
        : CMarketplaceOp(heap), m_pDestination(&destination), m_tNow(now), m_uResultLimit(resultLimit) {
        destination.SetCount(0);
        // Null ids give a count of 0 and a longer list is cut, so 100 ids send the first 80.
        m_uIdCount = itemIds ? u16(idCount < kMaxInventoryResults ? idCount : kMaxInventoryResults) : 0;
        // The ids are copied because Start runs in a later Update, when the caller's array may no
        // longer exist.
        for (u32 i = 0; i < m_uIdCount; ++i) m_auIds[i] = itemIds[i];
    }

    void Start() override {
        if (lkMarketplace* service = FindMarketplaceService(GetStoreName())) {
            lkReference<lkRemoteTask> task;
            // The limit is also the room the task may fill.
            const u32 limit = m_uResultLimit < kMaxInventoryResults ? m_uResultLimit : kMaxInventoryResults;
            service->getInventoryItems(task, m_auIds, m_uIdCount, m_aResults, limit);
            m_task = RemoteTaskHandle(task.get());
        }
        SetStartedState();
    }

protected:
    void OnSuccess() override {
        lkRemoteTask* task = m_task.Get();
        CopyInventory(m_aResults, ResultsRead(task), m_tNow, *m_pDestination);
        CMarketplaceOp::OnSuccess();
    }

private:
    lkMarketplaceInventory m_aResults[kMaxInventoryResults];
    CMarketplaceInventoryItems* m_pDestination;
    CTimeValue m_tNow;
    u32 m_auIds[kMaxInventoryResults] = {};
    u16 m_uIdCount = 0;
    u16 m_uResultLimit;
};

// Fetches the currency balances, at most kMaxBalanceResults of them. The destination is emptied on
// request and filled only on success.
class CMarketplace::CBalanceOp final : public CMarketplaceOp {
public:
    CBalanceOp(IAllocPool* heap, CMarketplaceBalanceList& destination) : CMarketplaceOp(heap), m_pDestination(&destination) {
        destination.SetCount(0);
    }

    void Start() override {
        if (lkMarketplace* service = FindMarketplaceService(GetStoreName())) {
            lkReference<lkRemoteTask> task;
            service->getBalances(task, m_aResults, kMaxBalanceResults);
            m_task = RemoteTaskHandle(task.get());
        }
        SetStartedState();
    }

protected:
    void OnSuccess() override {
        lkRemoteTask* task = m_task.Get();
        // The loop below checks three limits: the records actually read, the size of m_aResults
        // and the room left in the destination.
        const u32 n = ResultsRead(task);
        for (u32 i = 0; i < n && i < kMaxBalanceResults && !m_pDestination->IsFull(); ++i)
            m_pDestination->PushBack({m_aResults[i].getCurrencyId(), i32(m_aResults[i].getValue())});
        CMarketplaceOp::OnSuccess();
    }

private:
    lkMarketplaceCurrency m_aResults[kMaxBalanceResults];
    CMarketplaceBalanceList* m_pDestination;
};

// Buys all the items in one service call. The caller's list is held by address, read at Start and
// written on success, so it must neither go away nor change in between.
class CMarketplace::CPurchaseSkusOp final : public CMarketplaceOp {
public:
    CPurchaseSkusOp(IAllocPool* heap, CMarketplacePurchaseItems& items) : CMarketplaceOp(heap), m_pItems(&items) {}

    void Start() override {
        if (lkMarketplace* service = FindMarketplaceService(GetStoreName())) {
            const u32 count = m_pItems->Count();
            // Splits the items into the two parallel arrays the service takes; both have the
            // list's full capacity, so count always fits.
            u32 skus[CMarketplacePurchaseItems::kCapacity];
            u32 quantities[CMarketplacePurchaseItems::kCapacity];
            for (u32 i = 0; i < count; ++i) {
                skus[i] = (*m_pItems)[i].m_uId;
                quantities[i] = (*m_pItems)[i].m_uQuantity;
            }
            lkReference<lkRemoteTask> task;
            service->purchaseSkus(task, "", count, skus, quantities, 1, &m_result, nullptr, nullptr, nullptr,
                                  nullptr, 0, false);
            m_task = RemoteTaskHandle(task.get());
        }
        SetStartedState();
    }

protected:
    void OnSuccess() override {
        // One call buys the whole list, so every item receives the same reference.
        for (SMarketplaceRequestItem& item : *m_pItems) AssignReference(item.m_szTransaction, m_result.getReference());
        CMarketplaceOp::OnSuccess();
    }

private:
    lkMarketplacePurchaseSkusResult m_result;
    CMarketplacePurchaseItems* m_pItems;
};

// Consumes a quantity of one item. The item is read at Start, not when the request is made, and
// its m_szTransaction is overwritten only on success.
class CMarketplace::CConsumeItemsOp final : public CMarketplaceOp {
public:
    CConsumeItemsOp(IAllocPool* heap, SMarketplaceRequestItem& item) : CMarketplaceOp(heap), m_pItem(&item) {}

    void Start() override {
        if (lkMarketplace* service = FindMarketplaceService(GetStoreName())) {
            const u32 id = m_pItem->m_uId;
            const u32 quantity = m_pItem->m_uQuantity;
            lkReference<lkRemoteTask> task;
            service->consumeItems(task, "", &id, &quantity, 1, &m_result);
            m_task = RemoteTaskHandle(task.get());
        }
        SetStartedState();
    }

protected:
    void OnSuccess() override {
        AssignReference(m_pItem->m_szTransaction, m_result.getReference());
        CMarketplaceOp::OnSuccess();
    }

private:
    lkMarketplaceAuditLogResult m_result;
    SMarketplaceRequestItem* m_pItem;
};

// Two stages on one operation: the service's reference text first, then the
// receipt handed over with it.
class CMarketplace::CSynchroniseOp final : public CMarketplaceOp {
public:
    CSynchroniseOp(IAllocPool* heap, const SMarketplaceReceiptSource& source)
        : CMarketplaceOp(heap), m_szProductId(source.m_szProductId.c_str()), m_receipt(source.m_receipt) {}

    // Starts the first stage only; the task writes the reference text into m_acReference through
    // m_reference.
    void Start() override {
        if (lkMarketplace* service = FindMarketplaceService(GetStoreName())) {
            lkReference<lkRemoteTask> task;
            service->getReference(task, &m_reference);
            m_task = RemoteTaskHandle(task.get());
        }
        SetStartedState();
    }

protected:
    void OnSuccess() override {
        if (!m_bStage2) {
            // Without a lobby the finished first stage stays and is tried again at the next poll.
            lkLobbyService* lobby = GetLobbyService();
            // The state stays STATE_RUNNING and m_task is kept, so Poll sees the same success
            // again and calls back here.
            if (!lobby) return;
            lkReference<lkRemoteTask> task;
            if (lkMarketplace* service = lobby->getMarketplace(GetStoreName()))
                service->exchangeTransaction(task, m_acReference, m_receipt.pData, m_receipt.uSize, &m_exchange);
            // Replaces the finished first task. If the lobby has no marketplace client, the handle
            // is empty and SetStartedState turns the operation into a failed start.
            m_task = RemoteTaskHandle(task.get());
            SetStartedState();
            m_bStage2 = true;
            // Returns without the base OnSuccess, since that would mark the operation as succeeded
            // and Update would unlink it before the exchange had run.
            return;
        }
        // Reached only when the second stage succeeds. A failure in either stage goes through
        // OnFailure and posts no event.
        EventManager& events = EventManager::Instance();
        if (events.IsInitialised())
            events.Post(CEventName(kSynchroniseResultsEvent),
                        SEventArg::Lasting(kEventArgBlock, &m_exchange, u32(sizeof(m_exchange))));
        CMarketplaceOp::OnSuccess();
    }

private:
    CFixedString<64> m_szProductId;
    SBuffer m_receipt;
    bool m_bStage2 = false;
    char m_acReference[kReferenceCapacity] = {};
    // Wraps m_acReference, giving it room for 24 characters and a terminator.
    lkStringResult m_reference{m_acReference, kReferenceCapacity};
    lkExchangeTransactionMultipleResults m_exchange;
};

// ---------------------------------------------------------------------------
// CMarketplace

CMarketplace::CMarketplace() = default;

// Grow constructs every entry up to the capacity, so all of them are destroyed, used or not. This
// also releases ended operations whose references still sit in unused entries. Waiters are not
// woken here; that is the work of Shutdown.
CMarketplace::~CMarketplace() {
    for (u32 i = 0; i < m_uCapacity; ++i) m_aEntries[i].~SEntry();
    // Freed to the heap the arrays came from, which may differ from m_pHeap if Initialise has run
    // again since the last Grow.
    if (m_aEntries) Mem::FreeFromHeap(m_aEntries, m_pListHeap);
    if (m_aFree) Mem::FreeFromHeap(m_aFree, m_pListHeap);
}

// Null when there is no registry or when it holds no CMarketplace under the key.
CMarketplace* CMarketplace::Find() {
    ServiceRegistry* r = ServiceRegistry::Instance();
    return r ? dynamic_cast<CMarketplace*>(r->GetFeature(kKey)) : nullptr;
}

void CMarketplace::Initialise(IAllocPool* heap) { m_pHeap = heap; }

// Counts queued and running operations alike; an ended one leaves the count when it is unlinked.
u32 CMarketplace::GetListedCount() {
    CScopedLock lock(m_lock);
    return m_uCount;
}

// Builds an operation of type T on the feature's heap, gives the caller a reference and lists it.
// No remote call is made here: the operation waits as queued until Update finds it a slot.
template <class T, class... A>
void CMarketplace::Add(Pointer<CMarketplaceOp>& op, A&&... arguments) {
    void* block = Mem::AllocFromHeap(sizeof(T), m_pHeap);
    T* made = new (block) T(m_pHeap, std::forward<A>(arguments)...);
    op = made;
    // Taken only for the list change, since allocating and constructing the operation touch no
    // list entry.
    CScopedLock lock(m_lock);
    Append(made);
}

void CMarketplace::RequestInventory(Pointer<CMarketplaceOp>& op, CMarketplaceInventoryItems& destination,
                                    bool* noResults, CTimeValue now, u32 pageIndex, u32 pageSize) {
    Add<CInventoryOp>(op, destination, noResults, now, pageIndex, pageSize);
}

void CMarketplace::RequestInventoryPage(Pointer<CMarketplaceOp>& op, const u32* itemIds, u16 idCount,
                                        CMarketplaceInventoryItems& destination, CTimeValue now, u16 resultLimit) {
    Add<CInventoryItemsOp>(op, itemIds, idCount, destination, now, resultLimit);
}

void CMarketplace::RequestBalance(Pointer<CMarketplaceOp>& op, CMarketplaceBalanceList& destination) {
    Add<CBalanceOp>(op, destination);
}

void CMarketplace::PurchaseSkus(Pointer<CMarketplaceOp>& op, CMarketplacePurchaseItems& items) {
    Add<CPurchaseSkusOp>(op, items);
}

void CMarketplace::ConsumeItems(Pointer<CMarketplaceOp>& op, SMarketplaceRequestItem& item) {
    Add<CConsumeItemsOp>(op, item);
}

void CMarketplace::SynchroniseReceipt(Pointer<CMarketplaceOp>& op, const SMarketplaceReceiptSource& source) {
    Add<CSynchroniseOp>(op, source);
}

// Only a full list grows, so every entry is live: each keeps its index (a
// walk in progress stays valid) and the new entries are the free ones.
void CMarketplace::Grow() {
    // The first growth gives 16 entries; after that the capacity grows by half, from 16 to 24 and
    // then 36.
    const u32 capacity = m_uCount <= 1 ? 16 : m_uCount + m_uCount / 2;
    IAllocPool* heap = m_pHeap;
    auto* entries = static_cast<SEntry*>(Mem::AllocFromHeap(sizeof(SEntry) * capacity, heap));
    auto* free = static_cast<i32*>(Mem::AllocFromHeap(sizeof(i32) * capacity, heap));
    for (u32 i = 0; i < capacity; ++i) {
        new (&entries[i]) SEntry();
        entries[i].m_iIndex = i32(i);
        free[i] = i32(i);
    }
    // Walks the chain from the head and copies each link to the same index in the new array, so
    // the numbers held in m_iNext and m_iPrevious, as well as m_iHead and m_iTail, stay correct.
    for (i32 i = m_iHead; i >= 0 && u32(i) < m_uCapacity && m_aEntries[i].m_bInUse; i = m_aEntries[i].m_iNext) {
        SEntry& from = m_aEntries[i];
        SEntry& to = entries[i];
        to.m_iNext = from.m_iNext;
        to.m_iPrevious = from.m_iPrevious;
        to.m_bInUse = 1;
        to.m_pOp = std::move(from.m_pOp);
    }
    for (u32 i = 0; i < m_uCapacity; ++i) {
        // Keeps the old part of the free list. As the list is full, m_uCount equals the old
        // capacity, so Append next reads position m_uCount, the first new index.
        free[i] = m_aFree[i];
        m_aEntries[i].~SEntry();
    }
    if (m_aEntries) Mem::FreeFromHeap(m_aEntries, m_pListHeap);
    if (m_aFree) Mem::FreeFromHeap(m_aFree, m_pListHeap);
    m_aEntries = entries;
    m_aFree = free;
    m_pListHeap = heap;
    m_uCapacity = capacity;
}

// Adds an operation at the tail, so operations are started in the order they were requested. The
// caller must hold m_lock.
void CMarketplace::Append(CMarketplaceOp* op) {
    if (m_uCount >= m_uCapacity) Grow();
    // Positions of m_aFree from m_uCount upwards hold the unused indices, and the ones below are
    // spent. With a count of 3, unlinking entry 1 lowers the count to 2 and writes 1 at position
    // 2, so the next Append reuses entry 1.
    const i32 index = m_aFree[m_uCount];
    SEntry& entry = m_aEntries[index];
    // An ended operation's reference stays in its entry until the entry is reused.
    entry.m_pOp = op;
    entry.m_bInUse = 1;
    entry.m_iIndex = index;
    entry.m_iNext = kChainEnd;
    entry.m_iPrevious = m_iTail >= 0 ? m_iTail : kNoTail;
    if (m_iTail >= 0)
        m_aEntries[m_iTail].m_iNext = index;
    else
        m_iHead = index;
    m_iTail = index;
    ++m_uCount;
}

// Takes a linked entry out of the chain and returns its index to the free list. The index must be
// in use: a second call for the same one would lower the count again and list the index as free
// twice. A negative neighbour means the entry was the head or the tail.
void CMarketplace::Unlink(i32 index) {
    SEntry& entry = m_aEntries[index];
    if (entry.m_iPrevious >= 0)
        m_aEntries[entry.m_iPrevious].m_iNext = entry.m_iNext;
    else
        m_iHead = entry.m_iNext;
    if (entry.m_iNext >= 0)
        m_aEntries[entry.m_iNext].m_iPrevious = entry.m_iPrevious;
    else
        m_iTail = entry.m_iPrevious;
    // Lowered before the write, so that the index lands exactly where the next Append will read.
    --m_uCount;
    m_aFree[m_uCount] = index;
    entry.m_bInUse = 0;
    if (m_uCount == 0) {
        m_iHead = kChainEnd;
        m_iTail = kNoTail;
    }
}

// Each slot timer permits one start per m_fSlotTime, which limits how fast requests reach the
// service, not how many run at once. Operations already running are polled on every call, whatever
// the timers say.
void CMarketplace::Update(f32 timeStep) {
    for (f32& timer : m_afSlotTimers)
        if (timer > 0.0f) timer -= timeStep;
    CScopedLock lock(m_lock);
    i32 index = m_uCount ? m_iHead : kChainEnd;
    while (index >= 0 && u32(index) < m_uCapacity && m_aEntries[index].m_bInUse) {
        SEntry& entry = m_aEntries[index];
        // Read before the operation runs, because unlinking or reusing the entry may change its
        // links.
        const i32 next = entry.m_iNext;
        CMarketplaceOp* op = entry.m_pOp.Get();
        // An operation cancelled while queued fails this test, so it uses no slot and is ended
        // below without ever being started.
        if (op->GetState() == CAsyncOperation::STATE_QUEUED) {
            f32* slot = nullptr;
            for (f32& timer : m_afSlotTimers)
                if (timer <= 0.0f) {
                    slot = &timer;
                    break;
                }
            if (!slot) {
                // Skips the polling too: a queued operation is not running, so the test below
                // would unlink and complete it before it had started. It stays listed for a later
                // Update.
                index = next;
                continue;
            }
            *slot = m_fSlotTime;
            op->Start();
        }
        // Also polls an operation started just now. If its start failed, it is unlinked and
        // completed in this same pass, though its slot stays taken for the full time.
        op->Poll();
        if (op->GetState() != CAsyncOperation::STATE_RUNNING) {
            // Holds a reference of its own, so that the operation outlives its list entry until
            // Complete has returned.
            Pointer<CMarketplaceOp> ended(op);
            Unlink(index);
            ended->Complete();
        }
        index = next;
    }
}

// Ends every listed operation, queued or running, without collecting results. The entry arrays
// remain allocated for later requests and are freed by the destructor.
void CMarketplace::Shutdown() {
    i32 index = m_uCount ? m_iHead : kChainEnd;
    while (index >= 0 && u32(index) < m_uCapacity && m_aEntries[index].m_bInUse) {
        SEntry& entry = m_aEntries[index];
        const i32 next = entry.m_iNext;
        Pointer<CMarketplaceOp> op(entry.m_pOp);
        // Comes before Poll, which then sees a state other than running and cancels the remote
        // task, where it might otherwise handle a finished result.
        op->Cancel();
        op->Poll();
        Unlink(index);
        // A holder blocked in Wait would otherwise never wake.
        op->Complete();
        index = next;
    }
}
