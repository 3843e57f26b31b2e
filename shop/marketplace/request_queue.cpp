/*
 * Runs marketplace requests one at a time and builds the requests the game queues. Each update
 * processes the front request, whose step either issues an operation or polls the one in flight;
 * completion calls the listeners and lets the operation go. The queue then removes a completed
 * request, or reports a failed one and drops or keeps it by its criticality. A fatal marketplace
 * error arrives as an event, which only sets a flag; the next update empties the queue and tells
 * the owner. The queue owns its requests, while the owner, the tick source and an installed
 * operations source are borrowed and must outlive their use.
 */
#include "shop/marketplace/request_queue.h"

#include "core/event/event_manager.h"
#include "online/time_provider.h"
#include "shop/marketplace/errors.h"
#include "shop/marketplace/requests.h"
#include "shop/shop_telemetry.h"

#include <atomic>

namespace {
// Overrides the feature's operations while it is not null. The pointer is not owned here.
std::atomic<IMarketplaceOperations*> g_operations{nullptr};

// The registered marketplace feature's own operations. The feature is
// looked up at each call: one that has gone issues nothing, and the request
// issues again at its next step.
class CFeatureOperations final : public IMarketplaceOperations {
public:
    void RequestInventory(Op& op, CMarketplaceInventoryItems& destination, bool* noResults, CTimeValue now,
                          u32 pageIndex, u32 pageSize) override {
        if (CMarketplace* feature = CMarketplace::Find())
            feature->RequestInventory(op, destination, noResults, now, pageIndex, pageSize);
    }
    void RequestInventoryPage(Op& op, const u32* itemIds, u16 idCount, CMarketplaceInventoryItems& destination,
                              CTimeValue now, u16 resultLimit) override {
        if (CMarketplace* feature = CMarketplace::Find())
            feature->RequestInventoryPage(op, itemIds, idCount, destination, now, resultLimit);
    }
    void RequestBalance(Op& op, CMarketplaceBalanceList& destination) override {
        if (CMarketplace* feature = CMarketplace::Find()) feature->RequestBalance(op, destination);
    }
    void PurchaseSkus(Op& op, CMarketplacePurchaseItems& items) override {
        if (CMarketplace* feature = CMarketplace::Find()) feature->PurchaseSkus(op, items);
    }
    void ConsumeItems(Op& op, SMarketplaceRequestItem& item) override {
        if (CMarketplace* feature = CMarketplace::Find()) feature->ConsumeItems(op, item);
    }
};
// Holds no state and lives as long as the program, so a request may keep its address even when the
// feature comes and goes.
CFeatureOperations g_featureOperations;

// Subscribing and unsubscribing both build their delegate here, so that both name the same object
// and method.
EventDelegate OnlineErrorDelegate(CQbtvMarketPlaceRequestQueue* queue) {
    return EventDelegate(queue, &CQbtvMarketPlaceRequestQueue::OnOnlineError);
}
}  // namespace


// A request that has already looked up its operations keeps the old pointer, so a change here
// reaches only requests that have not yet found a source. The old source must stay alive until the
// requests holding it are gone.
void IMarketplaceOperations::Install(IMarketplaceOperations* operations) { g_operations.store(operations); }

IMarketplaceOperations* IMarketplaceOperations::Find() {
    if (IMarketplaceOperations* installed = g_operations.load()) return installed;
    // The feature is checked even though the adapter is always there: null tells the request that
    // nothing can be issued now.
    return CMarketplace::Find() ? &g_featureOperations : nullptr;
}

// ---------------------------------------------------------------------------
// The request base.

CMarketplaceRequest::CMarketplaceRequest(u32 context, f32 timeout, ITickSource* ticks)
    : m_uContext(context), m_pTicks(ticks ? ticks : &SystemTickSource()) {
    m_uTicksPerSecond = m_pTicks->GetTicksPerSecond();
    // Poll divides by this rate, so zero must not get through.
    if (m_uTicksPerSecond == 0) m_uTicksPerSecond = 1;
    m_uLastTick = m_pTicks->GetTicks();
    m_fTimeout = timeout;
}

CMarketplaceRequest::~CMarketplaceRequest() {
    // An operation still listed with the feature must not start for a
    // request that is gone.
    if (m_pOperation) m_pOperation->Cancel();
    m_pOperation = nullptr;
}

void CMarketplaceRequest::AddSuccessListener(const SuccessListener& listener) { m_aSuccessListeners.PushBack(listener); }
void CMarketplaceRequest::AddContextListener(const ContextListener& listener) { m_aContextListeners.PushBack(listener); }

void CMarketplaceRequest::CallListeners() {
    // By index and by copy: a listener may add to the lists it is called from.
    for (u32 i = 0; i < m_aSuccessListeners.Count(); ++i) {
        SuccessListener listener = m_aSuccessListeners[i];
        listener();
    }
    for (u32 i = 0; i < m_aContextListeners.Count(); ++i) {
        ContextListener listener = m_aContextListeners[i];
        listener(m_uContext);
    }
}

IMarketplaceOperations* CMarketplaceRequest::FindMarketplace() {
    // Only a source that was found is kept. After a null the next call looks again, so a
    // marketplace that appears later is still picked up.
    if (!m_pMarketplace) m_pMarketplace = IMarketplaceOperations::Find();
    return m_pMarketplace;
}

EMarketplaceRequestState CMarketplaceRequest::OperationResult() {
    if (!m_pOperation) return EMarketplaceRequestStateNone;
    // Request states have two more values in front than operation states, so an operation state of
    // 2 becomes request state 4, completed.
    return EMarketplaceRequestState(m_pOperation->GetState() + 2);
}

// Leaves the caller's state untouched unless the operation has completed, even on a time-out. Step
// sets it to processing beforehand, so that is what an unfinished poll returns.
void CMarketplaceRequest::Poll(EMarketplaceRequestState& state) {
    const u64 now = m_pTicks->GetTicks();
    bool timedOut = false;
    // The first poll only starts the stopwatch, so time spent waiting behind other requests does
    // not count towards the time-out.
    if (!m_bTimerStarted) {
        m_bTimerStarted = true;
        m_uLastTick = now;
        m_fElapsed = 0.0;
        if (m_bPaused) {
            m_bPaused = false;
            m_uLastTick = now;
        }
    } else if (m_bPaused) {
        timedOut = m_fElapsed > f64(m_fTimeout);
    } else {
        // At 1000 ticks a second, polls at ticks 5000 and 5500 add 0.5 seconds.
        m_fElapsed += f64(now - m_uLastTick) / f64(m_uTicksPerSecond);
        m_uLastTick = now;
        timedOut = m_fElapsed > f64(m_fTimeout);
    }
    // Completion is tested before the time-out, so an operation that finishes on the step where
    // the time runs out is still judged by its own result.
    if (m_pOperation && m_pOperation->IsComplete()) {
        state = OnComplete();
        return;
    }
    if (timedOut) OnTimeout();
}

EMarketplaceRequestState CMarketplaceRequest::OnComplete() {
    const EMarketplaceRequestState state = OperationResult();
    if (state != EMarketplaceRequestCompleted) {
        // OnError takes the state by reference. It gets a copy, so that OnEnded and the caller
        // still see the operation's own result.
        EMarketplaceRequestState reported = state;
        OnError(reported);
    } else {
        OnSucceeded();
    }
    OnEnded(state);
    // Must come last, since the hooks above may still read the operation. With the pointer empty,
    // the next Step issues a new operation, which is how a critical request is tried again.
    ReleaseOperation();
    return state;
}

// Does one thing per call: an operation issued here is polled at the next call at the earliest. If
// issuing leaves no operation behind, the result is still processing and the next call issues
// again.
EMarketplaceRequestState CMarketplaceRequest::Step() {
    if (m_pOperation) {
        EMarketplaceRequestState state = EMarketplaceRequestProcessing;
        Poll(state);
        return state;
    }
    IMarketplaceOperations* marketplace = FindMarketplace();
    if (!marketplace) return NoMarketplace();
    Issue(*marketplace);
    return EMarketplaceRequestProcessing;
}

// ---------------------------------------------------------------------------
// The queue.

CQbtvMarketPlaceRequestQueue::CQbtvMarketPlaceRequestQueue(IMarketplaceRequestOwner* owner, IAllocPool* pool,
                                                           ITickSource* ticks)
    : m_aRequests(pool), m_pOwner(owner), m_pTicks(ticks) {
    EventManager& events = EventManager::Instance();
    // Without an initialised event manager the queue works but hears no fatal errors.
    if (events.IsInitialised()) events.Subscribe(MarketplaceErrors::kEvent, OnlineErrorDelegate(this));
    m_pPlayConsumer = CreatePlayConsumer(this);
}

CQbtvMarketPlaceRequestQueue::~CQbtvMarketPlaceRequestQueue() {
    EventManager& events = EventManager::Instance();
    // Unsubscribes first, so that no event reaches the queue while its requests are being
    // destroyed.
    if (events.IsInitialised()) events.Unsubscribe(MarketplaceErrors::kEvent, OnlineErrorDelegate(this));
    Clear();
    m_aRequests.Release();
    // The consumer holds a plain pointer to this queue, so it must not outlive it.
    DestroyPlayConsumer(m_pPlayConsumer);
    m_pPlayConsumer = nullptr;
}

void CQbtvMarketPlaceRequestQueue::Push(CMarketplaceRequest* request) {
    if (!request) return;
    // A request the queue cannot hold is not leaked.
    if (!m_aRequests.PushBack(request)) delete request;
}

void CQbtvMarketPlaceRequestQueue::Clear() {
    // Taken out first: a request's destructor may not reach the queue, but
    // the array must never show a destroyed request.
    while (!m_aRequests.IsEmpty()) {
        CMarketplaceRequest* last = m_aRequests.Back();
        m_aRequests.PopBack();
        delete last;
    }
}

void CQbtvMarketPlaceRequestQueue::RemoveFront() {
    if (m_aRequests.IsEmpty()) return;
    CMarketplaceRequest* front = m_aRequests[0];
    // Taken out before it is deleted, for the same reason as in Clear.
    m_aRequests.EraseAt(0);
    delete front;
}

void CQbtvMarketPlaceRequestQueue::OnOnlineError(u32, u32 kind, u32, uptr payload) {
    // Does not clear at once: the error may be posted from inside the front request's own step,
    // and clearing would destroy the request while it still runs.
    if (MarketplaceErrors::IsFatal(kind, payload)) m_bClearPending = true;
}

void CQbtvMarketPlaceRequestQueue::Update(f32 /*dt*/) {
    // The flag is reset before the owner is told, and requests the owner queues in that call are
    // kept: the first of them is processed in this same update.
    if (m_bClearPending) {
        m_bClearPending = false;
        Clear();
        if (m_pOwner) m_pOwner->OnQueueCleared();
    }
    if (m_aRequests.IsEmpty()) return;
    CMarketplaceRequest* front = m_aRequests[0];
    const EMarketplaceRequestState state = front->Process();
    if (state == EMarketplaceRequestProcessing) return;
    if (state == EMarketplaceRequestCompleted) {
        // The next request waits for the next update, so at most one request is processed per
        // update.
        RemoveFront();
        return;
    }
    ReportError(*front);
}

void CQbtvMarketPlaceRequestQueue::ReportError(CMarketplaceRequest& front) {
    const CTimeValue now = TimeProvider::GetTime(Clock::Get());
    CFixedString<32> stamp;
    // Keeps the low 32 bits of the millisecond time, so the stamp starts again from 0 about every
    // 49.7 days.
    stamp.Format("%u", u32(u64(now.GetMs())));
    const ECriticality criticality = front.GetCriticality();
    const EMarketplaceRequestState reached = front.Process();
    PostErrorRecord(criticality, reached, stamp.c_str());
    // A critical request stays at the front and holds back those behind it until it completes or a
    // fatal error empties the queue.
    if (front.GetCriticality() == ENotCritical)
        RemoveFront();
    else
        front.Process();
}

f32 CQbtvMarketPlaceRequestQueue::GetRequestTimeout() const {
    return m_pOwner ? m_pOwner->GetRequestTimeout() : CMarketplaceRequest::kDefaultTimeout;
}

void CQbtvMarketPlaceRequestQueue::PostErrorRecord(ECriticality criticality, EMarketplaceRequestState state,
                                                   const char* stamp) {
    // The telemetry item of the record: found, posted to and reset by the
    // telemetry layer, which takes the record.
    IShopTelemetry* telemetry = IShopTelemetry::Get();
    // Checked before the record is made, because only the telemetry layer takes it over.
    if (!telemetry) return;
    auto* record = new CQbtvMarketPlaceRequestQueueError();
    record->m_eCriticality = criticality;
    record->m_eRequestState = state;
    record->SetTimeStamp(stamp);
    telemetry->PostRecord(kErrorItem, kErrorGroup, record);
}


// ---------------------------------------------------------------------------
// The queueing operations.

namespace {
using Owner = IMarketplaceRequestOwner;

// Shared part of purchases and grants. The caller still has to set the currency, add a debit
// listener if something is to be paid, and push the request, which is owned by nobody until then.
// Without an owner it is built with no listeners.
CMarketplacePurchaseRequest* BuildPurchase(CQbtvMarketPlaceRequestQueue& queue, u32 skuId, u32 itemId,
                                           u32 shopItemType, u32 price, u32 quantity) {
    SMarketplaceRequestItem item;
    item.m_uId = skuId;
    item.m_uQuantity = quantity;
    auto* request = new CMarketplacePurchaseRequest(0, &item, 1, itemId, shopItemType, queue.GetRequestTimeout(),
                                                    queue.GetTicks());
    request->SetPrice(price);
    if (Owner* owner = queue.GetOwner()) {
        request->SetPurchaseListener(CMarketplacePurchaseRequest::PurchaseListener(owner, &Owner::OnPurchaseFinished));
        request->AddSuccessListener(CMarketplaceRequest::SuccessListener(owner, &Owner::PostBankBalanceUpdated));
    }
    return request;
}

// The listener argument picks the owner's method that receives the consumed item; without an owner
// it is ignored and the request is still built.
CMarketplaceConsumeRequest* BuildConsume(CQbtvMarketPlaceRequestQueue& queue, u32 shopItemId, u32 quantity,
                                         u32 shopItemType, void (Owner::*listener)(const SMarketplaceRequestItem&)) {
    SMarketplaceRequestItem item;
    item.m_uId = shopItemId;
    item.m_uQuantity = quantity;
    auto* request =
        new CMarketplaceConsumeRequest(0, item, shopItemType, queue.GetRequestTimeout(), queue.GetTicks());
    if (Owner* owner = queue.GetOwner())
        request->SetConsumeListener(CMarketplaceConsumeRequest::ConsumeListener(owner, listener));
    return request;
}
}  // namespace

void CQbtvMarketPlaceRequestQueue::QueuePurchase(u32, u32 skuId, u32 itemId, u32 shopItemType, u32 price,
                                                 u32 quantity) {
    CMarketplacePurchaseRequest* request = BuildPurchase(*this, skuId, itemId, shopItemType, price, quantity);
    // Currency 1 goes with DebitVantaCash and currency 0 with DebitCoins; the two calls must be
    // changed together.
    request->SetCurrencyId(1);
    if (m_pOwner) request->SetDebitListener(CMarketplacePurchaseRequest::DebitListener(m_pOwner, &Owner::DebitVantaCash));
    Push(request);
}

void CQbtvMarketPlaceRequestQueue::QueueCoinPurchase(u32, u32 skuId, u32 itemId, u32 shopItemType, u32 price,
                                                     u32 quantity) {
    CMarketplacePurchaseRequest* request = BuildPurchase(*this, skuId, itemId, shopItemType, price, quantity);
    request->SetCurrencyId(0);
    if (m_pOwner) request->SetDebitListener(CMarketplacePurchaseRequest::DebitListener(m_pOwner, &Owner::DebitCoins));
    Push(request);
}

// Costs nothing: the price is 0 and no debit listener is attached. It is made critical so that a
// failed grant is issued again, not dropped.
void CQbtvMarketPlaceRequestQueue::QueueItemGrant(u32 skuId, u32 itemId) {
    CMarketplacePurchaseRequest* request = BuildPurchase(*this, skuId, itemId, kGrantItemType, 0, 1);
    request->SetCurrencyId(0);
    request->SetCriticality(ECritical);
    Push(request);
}

void CQbtvMarketPlaceRequestQueue::QueuePlayTokenConsume(u32, u32 quantity) {
    Push(BuildConsume(*this, kPlayTokenItemId, quantity, kPlayTokenItemType, &Owner::ConsumePlayTokens));
}

// Consumes exactly one unit; play's limited-use items also come through here, by way of the play
// consumer.
void CQbtvMarketPlaceRequestQueue::QueueItemConsume(u32, u32 shopItemId) {
    Push(BuildConsume(*this, shopItemId, 1, kConsumedItemType, &Owner::ConsumeItem));
}

void CQbtvMarketPlaceRequestQueue::RequestBalanceRefresh(u32) {
    // The request fills the owner's own list, so the owner must outlive it; without an owner the
    // destination is null.
    CMarketplaceBalanceList* list = m_pOwner ? m_pOwner->GetBalanceList() : nullptr;
    auto* request = new CMarketplaceBalanceRequest(0, list, GetRequestTimeout(), m_pTicks);
    if (m_pOwner) request->AddContextListener(CMarketplaceRequest::ContextListener(m_pOwner, &Owner::OnBalanceReceived));
    Push(request);
}

void CQbtvMarketPlaceRequestQueue::RequestInventoryRefresh() {
    auto* request = new CMarketplaceInventoryRequest(0, GetRequestTimeout(), m_pTicks);
    // The listener gets the request's context, which is 0 here as in the other requests built by
    // this queue.
    if (m_pOwner)
        request->AddContextListener(CMarketplaceRequest::ContextListener(m_pOwner, &Owner::OnInventoryReceived));
    Push(request);
}
