#pragma once
// Every exchange with the online service's marketplace: read the inventory
// (whole, one page, or given items), read the currency balances, buy SKUs,
// consume an item, hand over an App Store receipt. A request returns an
// operation at once; the feature's per-frame update starts queued ones (at
// most six in any 6 seconds) as remote tasks on the marketplace service,
// polls them, copies their results into the caller's records and completes
// them. Callers poll IsComplete or block in Wait, then read the state.
#include "core/base/types.h"
#include "core/containers/fixed_array.h"
#include "core/ref/ref_counted.h"
#include "core/service/service_registry.h"
#include "core/string/string.h"
#include "core/thread/lock.h"
#include "core/time/time_value.h"
#include "game/payload/payload_records.h"
#include "online/remote_task_handle.h"

#include <atomic>

class IAllocPool;

// The operation base: a state, the service's error code after a failure, and
// the completion published through a done flag and a semaphore.
class CAsyncOperation : public CRefCounted {
public:
    enum EState : u32 {
        STATE_QUEUED = 0,
        STATE_RUNNING = 1,
        STATE_SUCCEEDED = 2,
        STATE_CANCELLED = 3,
        STATE_START_FAILED = 4,
        STATE_FAILED = 5,
    };

    CAsyncOperation();
    ~CAsyncOperation() override;
    CAsyncOperation(const CAsyncOperation&) = delete;
    CAsyncOperation& operator=(const CAsyncOperation&) = delete;

    virtual bool IsComplete();
    // Blocks until Complete has run.
    virtual void Wait();
    virtual void Cancel();
    virtual u32 GetState();
    virtual u32 GetErrorCode();
    virtual u64 GetTransactionId();
    virtual void Start() = 0;
    virtual void Poll() = 0;
    // Sets the done flag and releases one Wait.
    virtual void Complete();

protected:
    // Written on the game loop; Cancel may come from the holder's thread.
    std::atomic<u32> m_uState{STATE_QUEUED};
    u32 m_uErrorCode = 0;
    CSemaphore m_completion{0};
    std::atomic<u32> m_uDone{0};
};

// One item of a purchase or a consumption: the SKU id of a purchase or the
// shop item id of a consumption, the quantity, and the service's transaction
// text written back on success (at most 24 characters).
struct SMarketplaceRequestItem {
    u32 m_uId = 0;
    u32 m_uQuantity = 0;
    CFixedString<25> m_szTransaction;
};
// The items of one purchase, at most 80.
using CMarketplacePurchaseItems = CFixedArray<SMarketplaceRequestItem, 80>;

// One currency balance as the service reports it: its 8-bit currency id and
// the amount.
struct SMarketplaceBalance {
    u32 m_uCurrencyId = 0;
    i32 m_iAmount = 0;
};
using CMarketplaceBalanceList = CFixedArray<SMarketplaceBalance, 2>;

// The destination of the inventory reads.
using CMarketplaceInventoryItems = CFixedArray<SMarketplaceInventoryItem, 80>;

// Bytes the caller owns, with their size.
struct SBuffer {
    u8* pData = nullptr;
    u32 uSize = 0;
};

// What a receipt synchronisation hands to the service. The operation copies
// the product id and the receipt's pointer and size, not its bytes: they stay
// the caller's, and must live until the operation has completed.
struct SMarketplaceReceiptSource {
    CFixedString<64> m_szProductId;
    SBuffer m_receipt;
};

class CMarketplace final : public IRegistered, public IUpdatable {
public:
    static const RegistryTypeInfo kKey;  // "CMarketplaceRef_featureTypeInfo"
    // Posted when a receipt synchronisation has finished both stages. The
    // argument is a block (kind 3) whose value is the operation's
    // lkExchangeTransactionMultipleResults; it lives as long as the operation.
    static constexpr const char* kSynchroniseResultsEvent = "MARKETPLACE_SYNCHRONISE_RESULTS";
    static constexpr u32 kSlotCount = 6;
    static constexpr f32 kSlotTime = 6.0f;
    // The marketplace's store on the service.
    static constexpr const char* kStoreName = "live";
    static constexpr const char* kStoreSuffix = "_appl";

    class CMarketplaceOp : public CAsyncOperation {
    public:
        static constexpr u32 kStoreNameCapacity = 17;

        explicit CMarketplaceOp(IAllocPool* heap);
        ~CMarketplaceOp() override;
        // Goes back to the heap it was allocated from.
        void Destroy() override;

        u64 GetTransactionId() override;
        void Poll() override;
        const char* GetStoreName() const { return m_szStoreName.c_str(); }

    protected:
        virtual void OnFailure();
        // State 2, then the task cancelled and dropped.
        virtual void OnSuccess();
        // The state after a start: running when the handle holds a task.
        void SetStartedState();

        RemoteTaskHandle m_task;
        CFixedString<kStoreNameCapacity> m_szStoreName;
        IAllocPool* m_pHeap;
    };
    class CInventoryOp;
    class CInventoryItemsOp;
    class CBalanceOp;
    class CPurchaseSkusOp;
    class CConsumeItemsOp;
    class CSynchroniseOp;

    CMarketplace();
    ~CMarketplace() override;
    CMarketplace(const CMarketplace&) = delete;
    CMarketplace& operator=(const CMarketplace&) = delete;

    // The registered feature, or null.
    static CMarketplace* Find();

    // Stores the heap later operations come from (null: the current allocator).
    void Initialise(IAllocPool* heap) override;
    void Update(f32 timeStep) override;
    // Cancels every listed operation, drops it from the list and completes it
    // (state 3), so that a holder blocked in Wait wakes. Takes no lock: no
    // other thread makes requests any more.
    void Shutdown() override;

    // Each request hands the new operation out through op at once (state 0)
    // and lists it; nothing reaches the service before the next Update.
    //
    // With page index and page size both non-zero the task reads that page,
    // else the whole inventory (at most 80 items). Expired items are left out.
    void RequestInventory(Pointer<CMarketplaceOp>& op, CMarketplaceInventoryItems& destination, bool* noResults,
                          CTimeValue now, u32 pageIndex, u32 pageSize);
    // The inventory entries of the given items (at most 80 ids, copied).
    void RequestInventoryPage(Pointer<CMarketplaceOp>& op, const u32* itemIds, u16 idCount,
                              CMarketplaceInventoryItems& destination, CTimeValue now, u16 resultLimit);
    void RequestBalance(Pointer<CMarketplaceOp>& op, CMarketplaceBalanceList& destination);
    // The items must live until the operation completes; each gets the
    // purchase's transaction text.
    void PurchaseSkus(Pointer<CMarketplaceOp>& op, CMarketplacePurchaseItems& items);
    // The item must live until the operation completes.
    void ConsumeItems(Pointer<CMarketplaceOp>& op, SMarketplaceRequestItem& item);
    void SynchroniseReceipt(Pointer<CMarketplaceOp>& op, const SMarketplaceReceiptSource& source);

    // Operations listed (queued or running).
    u32 GetListedCount();

private:
    template <class T, class... A>
    void Add(Pointer<CMarketplaceOp>& op, A&&... arguments);
    void Append(CMarketplaceOp* op);
    // Takes the entry out of the chain and frees it; its reference stays
    // until the entry is used again.
    void Unlink(i32 index);
    void Grow();

    struct SEntry {
        i32 m_iNext = -2;
        i32 m_iPrevious = -1;
        u32 m_bInUse = 0;
        i32 m_iIndex = 0;
        Pointer<CMarketplaceOp> m_pOp;
    };
    static constexpr i32 kChainEnd = -2;
    static constexpr i32 kNoTail = -1;

    IAllocPool* m_pHeap = nullptr;
    CMutex m_lock;
    IAllocPool* m_pListHeap = nullptr;
    // The pooled list: entries linked by index, the indices of free entries
    // at positions count .. capacity - 1 of the free stack.
    SEntry* m_aEntries = nullptr;
    i32* m_aFree = nullptr;
    u32 m_uCount = 0;
    u32 m_uCapacity = 0;
    i32 m_iHead = kChainEnd;
    i32 m_iTail = kNoTail;
    f32 m_afSlotTimers[kSlotCount] = {};
    f32 m_fSlotTime = kSlotTime;
};
