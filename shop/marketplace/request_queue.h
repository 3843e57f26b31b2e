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
#include "game/rules/vanta/marketplace_queue.h"

class IAllocPool;
class IObject;
class CMarketplace;
class CInventory;
class CBankBalance;
class CQbtvMarketPlaceRequestQueue;

// The criticality (ECriticality) and the request states
// (EMarketplaceRequestState) are the shop's currency vocabulary; until that
// header is in, they are held as their 32-bit values.
using ECriticalityValue = i32;
using EMarketplaceRequestStateValue = i32;

// One purchased SKU or consumed item: the SKU id of a purchase, the shop item
// id of a consumption; the transaction text is filled by the operation.
struct SMarketplaceRequestItem {
    u32 m_uId = 0;
    u32 m_uQuantity = 0;
    CFixedString<25> m_szTransaction;
};

// The SKUs of one purchase.
struct SMarketplacePurchaseItems {
    static constexpr u32 kMaxItems = 80;
    SMarketplaceRequestItem m_aItems[kMaxItems];
    u32 m_uCount = 0;
};

// The manager as its queue and requests see it. The manager owns the queue,
// the inventory and the bank balance; the queueing operations attach its
// listeners to the requests they build.
class IMarketplaceRequestOwner {
public:
    virtual ~IMarketplaceRequestOwner() = default;
    // RequestTimeoutDelay, read by every request when it is built.
    virtual f32 GetRequestTimeout() const = 0;
    // The queue emptied itself after a critical error: the manager resets.
    virtual void OnQueueCleared() = 0;
    virtual void PostBankBalanceUpdated() = 0;
    virtual void OnBalanceReceived(u32 context) = 0;
    virtual void OnInventoryReceived(u32 context) = 0;
    // The manager's inventory, bank balance and balance list (null while
    // they do not exist).
    virtual CInventory* GetInventory() = 0;
    virtual CBankBalance* GetBankBalance() = 0;
    virtual void* GetBalanceList() = 0;
};

// Where the queue's error records go; telemetry installs it.
class IMarketplaceQueueTelemetry {
public:
    virtual ~IMarketplaceQueueTelemetry() = default;
    // One record through the item of that name in that group.
    virtual void PostRecord(const char* item, const char* group, IObject& record) = 0;

    static void Install(IMarketplaceQueueTelemetry* telemetry);
    static IMarketplaceQueueTelemetry* Get();
};

class CMarketplaceRequest {
public:
    using SuccessListener = Delegate<void()>;
    using ContextListener = Delegate<void(u32 context)>;
    static constexpr f32 kDefaultTimeout = 60.0f;
    static constexpr ECriticalityValue kCritical = 0;
    static constexpr ECriticalityValue kNotCritical = 1;
    static constexpr EMarketplaceRequestStateValue kStateNone = 0;
    static constexpr EMarketplaceRequestStateValue kStateProcessing = 3;
    static constexpr EMarketplaceRequestStateValue kStateCompleted = 4;

    CMarketplaceRequest(u32 context, f32 timeout, ITickSource* ticks = nullptr);
    virtual ~CMarketplaceRequest();
    CMarketplaceRequest(const CMarketplaceRequest&) = delete;
    CMarketplaceRequest& operator=(const CMarketplaceRequest&) = delete;

    virtual EMarketplaceRequestStateValue Process() = 0;
    virtual EMarketplaceRequestStateValue OnComplete();
    virtual void OnError(EMarketplaceRequestStateValue& state);

    void AddSuccessListener(const SuccessListener& listener);
    void AddContextListener(const ContextListener& listener);

    // Stopwatch, time-out, and the completion once the operation is done.
    void Poll(EMarketplaceRequestStateValue& state);
    void OnTimeout();

    ECriticalityValue GetCriticality() const { return m_eCriticality; }
    void SetCriticality(ECriticalityValue criticality) { m_eCriticality = criticality; }
    u32 GetContext() const { return m_uContext; }
    u32 GetErrorCount() const { return m_uErrorCount; }
    f32 GetTimeout() const { return m_fTimeout; }
    f64 GetElapsed() const { return m_fElapsed; }
    bool IsTimerStarted() const { return m_bTimerStarted; }
    bool IsPaused() const { return m_bPaused; }
    bool HasOperation() const;
    u32 GetSuccessListenerCount() const { return m_aSuccessListeners.Count(); }
    u32 GetContextListenerCount() const { return m_aContextListeners.Count(); }

protected:
    // Every success listener in order, then every context listener.
    void CallListeners();
    // The feature, looked up the first time a request issues an operation.
    CMarketplace* FindMarketplace();
    bool IsOperationComplete() const;
    u32 GetOperationState() const;
    u32 GetOperationErrorCode() const;
    // Drops the operation's reference; cancels it first when asked.
    void ReleaseOperation(bool cancel);

    // The operation in flight (a counted reference to the marketplace
    // feature's operation) is held here once that feature's header is in.
    CMarketplace* m_pMarketplace = nullptr;
    u32 m_uContext = 0;
    PodArray<SuccessListener> m_aSuccessListeners;
    PodArray<ContextListener> m_aContextListeners;
    ECriticalityValue m_eCriticality = kCritical;
    f64 m_fElapsed = 0.0;
    bool m_bPaused = false;
    ITickSource* m_pTicks = nullptr;
    u64 m_uTicksPerSecond = 0;
    u64 m_uLastTick = 0;
    u32 m_uErrorCount = 0;
    bool m_bTimerStarted = false;
    f32 m_fTimeout = kDefaultTimeout;
};

class CQbtvMarketPlaceRequestQueue final : public IMarketplaceItemConsumer {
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
    ~CQbtvMarketPlaceRequestQueue() override;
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

    // Play's consumption of one unit of a limited-use item.
    bool ConsumeOneItem(u32 shopItemId) override;

private:
    f32 RequestTimeout() const;
    void RemoveFront();
    // The error record of a front request that ended without completing.
    void ReportError(CMarketplaceRequest& front);

    PodArray<CMarketplaceRequest*> m_aRequests;
    bool m_bClearPending = false;
    IMarketplaceRequestOwner* m_pOwner = nullptr;
    ITickSource* m_pTicks = nullptr;
};
