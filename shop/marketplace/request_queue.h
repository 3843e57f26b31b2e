#pragma once
// The one first-in-first-out queue of the game's traffic with the online
// marketplace. Only the front request runs: marketplace operations from this
// queue never overlap. A request drives one operation of the marketplace
// feature at a time, times itself, counts its errors, and by its
// criticality is dropped (not critical) or issued again (critical) after a
// failure.
#include "core/base/delegate.h"
#include "core/base/types.h"
#include "core/containers/pod_array.h"
#include "core/ref/ref_counted.h"
#include "core/string/string.h"
#include "core/time/ticks.h"
#include "core/time/time_value.h"
#include "shop/commerce/marketplace.h"
#include "shop/currencies.h"

class IAllocPool;
class IObject;
class IMarketplaceItemConsumer;

// The operations a request issues: the marketplace feature's. A tool or a
// test may install another source; null goes back to the feature.
class IMarketplaceOperations {
public:
    using Op = Pointer<CMarketplace::CMarketplaceOp>;
    virtual ~IMarketplaceOperations() = default;
    virtual void RequestInventory(Op& op, CMarketplaceInventoryItems& destination, bool* noResults, CTimeValue now,
                                  u32 pageIndex, u32 pageSize) = 0;
    virtual void RequestInventoryPage(Op& op, const u32* itemIds, u16 idCount,
                                      CMarketplaceInventoryItems& destination, CTimeValue now, u16 resultLimit) = 0;
    virtual void RequestBalance(Op& op, CMarketplaceBalanceList& destination) = 0;
    virtual void PurchaseSkus(Op& op, CMarketplacePurchaseItems& items) = 0;
    virtual void ConsumeItems(Op& op, SMarketplaceRequestItem& item) = 0;

    // The installed source, else the registered marketplace feature's
    // operations; null when neither exists.
    static IMarketplaceOperations* Find();
    static void Install(IMarketplaceOperations* operations);
};

// The manager as its queue and requests see it. The manager owns the queue,
// the inventory and the bank balance; the queueing operations attach these
// as the listeners of the requests they build, and the manager hands each
// on to its inventory (CInventory) or its bank balance (CBankBalance).
class IMarketplaceRequestOwner {
public:
    virtual ~IMarketplaceRequestOwner() = default;
    // RequestTimeoutDelay, read by every request when it is built.
    virtual f32 GetRequestTimeout() const = 0;
    // The queue emptied itself after a critical error: state 3, the manager
    // resets at its next update.
    virtual void OnQueueCleared() = 0;
    // The destination of every balance request.
    virtual CMarketplaceBalanceList* GetBalanceList() = 0;

    // The manager's own listeners.
    virtual void PostBankBalanceUpdated() = 0;
    virtual void OnBalanceReceived(u32 context) = 0;
    virtual void OnInventoryReceived(u32 context) = 0;
    // The inventory's: CInventory::OnPurchaseFinished, ConsumePlayTokens
    // and ConsumeItem.
    virtual void OnPurchaseFinished(const SMarketplaceRequestItem* items, u32 count, i32 itemId) = 0;
    virtual void ConsumePlayTokens(const SMarketplaceRequestItem& consumed) = 0;
    virtual void ConsumeItem(const SMarketplaceRequestItem& consumed) = 0;
    // The bank balance's: CBankBalance::DebitVantaCash and DebitCoins.
    virtual void DebitVantaCash(u32 price) = 0;
    virtual void DebitCoins(u32 price) = 0;
};

class CMarketplaceRequest {
public:
    using SuccessListener = Delegate<void()>;
    using ContextListener = Delegate<void(u32 context)>;
    static constexpr f32 kDefaultTimeout = 60.0f;

    CMarketplaceRequest(u32 context, f32 timeout, ITickSource* ticks = nullptr);
    virtual ~CMarketplaceRequest();
    CMarketplaceRequest(const CMarketplaceRequest&) = delete;
    CMarketplaceRequest& operator=(const CMarketplaceRequest&) = delete;

    virtual EMarketplaceRequestState Process() = 0;
    virtual EMarketplaceRequestState OnComplete();
    virtual void OnError(EMarketplaceRequestState& state);

    void AddSuccessListener(const SuccessListener& listener);
    void AddContextListener(const ContextListener& listener);

    // Stopwatch, time-out, and the completion once the operation is done.
    void Poll(EMarketplaceRequestState& state);
    void OnTimeout();

    ECriticality GetCriticality() const { return m_eCriticality; }
    void SetCriticality(ECriticality criticality) { m_eCriticality = criticality; }
    u32 GetContext() const { return m_uContext; }
    u32 GetErrorCount() const { return m_uErrorCount; }
    f32 GetTimeout() const { return m_fTimeout; }
    f64 GetElapsed() const { return m_fElapsed; }
    bool IsTimerStarted() const { return m_bTimerStarted; }
    bool IsPaused() const { return m_bPaused; }
    bool HasOperation() const { return bool(m_pOperation); }
    CMarketplace::CMarketplaceOp* GetOperation() const { return m_pOperation.Get(); }
    u32 GetSuccessListenerCount() const { return m_aSuccessListeners.Count(); }
    u32 GetContextListenerCount() const { return m_aContextListeners.Count(); }

protected:
    // Every success listener in order, then every context listener.
    void CallListeners();
    // The operations, looked up the first time the request issues one,
    // then kept.
    IMarketplaceOperations* FindMarketplace();
    // The state of a completed operation as a request state (r + 2).
    EMarketplaceRequestState OperationResult();
    void ReleaseOperation() { m_pOperation = nullptr; }
    // No marketplace to issue the operation with.
    EMarketplaceRequestState NoMarketplace();
    // The step every kind shares: polls the operation in flight, or issues
    // the kind's next one.
    EMarketplaceRequestState Step();
    // The kind's own parts of a step and of a completion.
    virtual void Issue(IMarketplaceOperations& marketplace) = 0;
    virtual void OnSucceeded() { CallListeners(); }
    // After the success actions or the error, before the operation goes.
    virtual void OnEnded(EMarketplaceRequestState /*state*/) {}

    Pointer<CMarketplace::CMarketplaceOp> m_pOperation;
    IMarketplaceOperations* m_pMarketplace = nullptr;
    u32 m_uContext = 0;
    PodArray<SuccessListener> m_aSuccessListeners;
    PodArray<ContextListener> m_aContextListeners;
    ECriticality m_eCriticality = ECritical;
    f64 m_fElapsed = 0.0;
    bool m_bPaused = false;
    ITickSource* m_pTicks = nullptr;
    u64 m_uTicksPerSecond = 0;
    u64 m_uLastTick = 0;
    u32 m_uErrorCount = 0;
    bool m_bTimerStarted = false;
    f32 m_fTimeout = kDefaultTimeout;
};

class CQbtvMarketPlaceRequestQueue {
public:
    static constexpr const char* kErrorItem = "QbtvMarketPlaceRequestQueueError";
    static constexpr const char* kErrorGroup = "QbtvMarketPlaceRequestQueue";
    static constexpr u32 kPlayTokenItemId = 1;
    static constexpr u32 kGrantItemType = 18;
    static constexpr u32 kPlayTokenItemType = 0;
    static constexpr u32 kConsumedItemType = 11;

    // Subscribes its ERROR_ONLINE listener.
    explicit CQbtvMarketPlaceRequestQueue(IMarketplaceRequestOwner* owner = nullptr, IAllocPool* pool = nullptr,
                                          ITickSource* ticks = nullptr);
    ~CQbtvMarketPlaceRequestQueue();
    CQbtvMarketPlaceRequestQueue(const CQbtvMarketPlaceRequestQueue&) = delete;
    CQbtvMarketPlaceRequestQueue& operator=(const CQbtvMarketPlaceRequestQueue&) = delete;

    // Takes ownership.
    void Push(CMarketplaceRequest* request);
    void Update(f32 dt);
    void OnOnlineError(u32 context, u32 kind, u32 reserved, uptr payload);
    // Destroys every request; keeps the array.
    void Clear();

    u32 GetCount() const { return m_aRequests.Count(); }
    u32 GetCapacity() const { return m_aRequests.Capacity(); }
    CMarketplaceRequest* GetRequest(u32 i) const { return i < m_aRequests.Count() ? m_aRequests[i] : nullptr; }
    bool IsClearPending() const { return m_bClearPending; }
    IMarketplaceRequestOwner* GetOwner() const { return m_pOwner; }
    IMarketplaceItemConsumer* GetPlayConsumer() const { return m_pPlayConsumer; }
    ITickSource* GetTicks() const { return m_pTicks; }

    // The manager's queueing operations, built here for it: each builds one
    // request, attaches its listeners and pushes it.
    void QueuePurchase(u32 unused, u32 skuId, u32 itemId, u32 shopItemType, u32 price, u32 quantity);
    void QueueCoinPurchase(u32 unused, u32 skuId, u32 itemId, u32 shopItemType, u32 price, u32 quantity);
    void QueueItemGrant(u32 skuId, u32 itemId);
    void QueuePlayTokenConsume(u32 unused, u32 quantity);
    void QueueItemConsume(u32 unused, u32 shopItemId);
    void RequestBalanceRefresh(u32 unused);
    void RequestInventoryRefresh();

    // The manager's RequestTimeoutDelay (60 seconds without a manager), for
    // every request built for this queue.
    f32 GetRequestTimeout() const;

private:
    void RemoveFront();
    // The error record of a front request that ended without completing.
    void ReportError(CMarketplaceRequest& front);
    static IMarketplaceItemConsumer* CreatePlayConsumer(CQbtvMarketPlaceRequestQueue* queue);
    static void DestroyPlayConsumer(IMarketplaceItemConsumer* consumer);
    void PostErrorRecord(ECriticality criticality, EMarketplaceRequestState state, const char* stamp);

    PodArray<CMarketplaceRequest*> m_aRequests;
    bool m_bClearPending = false;
    IMarketplaceRequestOwner* m_pOwner = nullptr;
    ITickSource* m_pTicks = nullptr;
    // Play's consumptions of limited-use items come here while the queue
    // exists.
    IMarketplaceItemConsumer* m_pPlayConsumer = nullptr;
};
