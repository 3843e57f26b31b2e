#include "shop/marketplace/request_queue.h"

#include "core/event/event_manager.h"
#include "core/time/time_value.h"
#include "online/time_provider.h"
#include "shop/marketplace/errors.h"
#include "shop/marketplace/requests.h"

#include <atomic>

namespace {
std::atomic<IMarketplaceQueueTelemetry*> g_telemetry{nullptr};

EventDelegate OnlineErrorDelegate(CQbtvMarketPlaceRequestQueue* queue) {
    return EventDelegate(queue, &CQbtvMarketPlaceRequestQueue::OnOnlineError);
}
}  // namespace

void IMarketplaceQueueTelemetry::Install(IMarketplaceQueueTelemetry* telemetry) { g_telemetry.store(telemetry); }
IMarketplaceQueueTelemetry* IMarketplaceQueueTelemetry::Get() { return g_telemetry.load(); }

// ---------------------------------------------------------------------------
// The request base.

CMarketplaceRequest::CMarketplaceRequest(u32 context, f32 timeout, ITickSource* ticks)
    : m_uContext(context), m_pTicks(ticks ? ticks : &SystemTickSource()) {
    m_uTicksPerSecond = m_pTicks->GetTicksPerSecond();
    if (m_uTicksPerSecond == 0) m_uTicksPerSecond = 1;
    m_uLastTick = m_pTicks->GetTicks();
    m_fTimeout = timeout;
}

CMarketplaceRequest::~CMarketplaceRequest() { ReleaseOperation(true); }

void CMarketplaceRequest::AddSuccessListener(const SuccessListener& listener) { m_aSuccessListeners.PushBack(listener); }
void CMarketplaceRequest::AddContextListener(const ContextListener& listener) { m_aContextListeners.PushBack(listener); }

void CMarketplaceRequest::CallListeners() {
    // By index: a listener may add to the lists it is called from.
    for (u32 i = 0; i < m_aSuccessListeners.Count(); ++i) {
        SuccessListener listener = m_aSuccessListeners[i];
        listener();
    }
    for (u32 i = 0; i < m_aContextListeners.Count(); ++i) {
        ContextListener listener = m_aContextListeners[i];
        listener(m_uContext);
    }
}

void CMarketplaceRequest::Poll(EMarketplaceRequestStateValue& state) {
    const u64 now = m_pTicks->GetTicks();
    bool timedOut = false;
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
        m_fElapsed += f64(now - m_uLastTick) / f64(m_uTicksPerSecond);
        m_uLastTick = now;
        timedOut = m_fElapsed > f64(m_fTimeout);
    }
    if (IsOperationComplete()) {
        state = OnComplete();
        return;
    }
    if (timedOut) OnTimeout();
}

EMarketplaceRequestStateValue CMarketplaceRequest::OnComplete() {
    const EMarketplaceRequestStateValue state = EMarketplaceRequestStateValue(GetOperationState() + 2);
    if (state != kStateCompleted) {
        EMarketplaceRequestStateValue reported = state;
        OnError(reported);
    } else {
        CallListeners();
    }
    ReleaseOperation(false);
    return state;
}

CMarketplace* CMarketplaceRequest::FindMarketplace() { return m_pMarketplace; }

bool CMarketplaceRequest::HasOperation() const { return false; }
bool CMarketplaceRequest::IsOperationComplete() const { return false; }
u32 CMarketplaceRequest::GetOperationState() const { return 0; }
u32 CMarketplaceRequest::GetOperationErrorCode() const { return 0; }
void CMarketplaceRequest::ReleaseOperation(bool /*cancel*/) {}

// ---------------------------------------------------------------------------
// The queue.

CQbtvMarketPlaceRequestQueue::CQbtvMarketPlaceRequestQueue(IMarketplaceRequestOwner* owner, IAllocPool* pool,
                                                           ITickSource* ticks)
    : m_aRequests(pool), m_pOwner(owner), m_pTicks(ticks) {
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised()) events.Subscribe(MarketplaceErrors::kEvent, OnlineErrorDelegate(this));
    CMarketplaceConsumeQueue::Get().SetConsumer(this);
}

CQbtvMarketPlaceRequestQueue::~CQbtvMarketPlaceRequestQueue() {
    CMarketplaceConsumeQueue& play = CMarketplaceConsumeQueue::Get();
    if (play.GetConsumer() == this) play.SetConsumer(nullptr);
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised()) events.Unsubscribe(MarketplaceErrors::kEvent, OnlineErrorDelegate(this));
    Clear();
    m_aRequests.Release();
}

void CQbtvMarketPlaceRequestQueue::Push(CMarketplaceRequest* request) {
    if (!request) return;
    // A request the queue cannot hold is not leaked.
    if (!m_aRequests.PushBack(request)) delete request;
}

void CQbtvMarketPlaceRequestQueue::Clear() {
    for (CMarketplaceRequest* request : m_aRequests) delete request;
    m_aRequests.Clear();
}

void CQbtvMarketPlaceRequestQueue::RemoveFront() {
    if (m_aRequests.IsEmpty()) return;
    CMarketplaceRequest* front = m_aRequests[0];
    m_aRequests.EraseAt(0);
    delete front;
}

void CQbtvMarketPlaceRequestQueue::OnOnlineError(u32, u32 kind, u32, uptr payload) {
    if (MarketplaceErrors::IsFatal(kind, payload)) m_bClearPending = true;
}

void CQbtvMarketPlaceRequestQueue::Update(f32 /*dt*/) {
    if (m_bClearPending) {
        m_bClearPending = false;
        Clear();
        if (m_pOwner) m_pOwner->OnQueueCleared();
    }
    if (m_aRequests.IsEmpty()) return;
    CMarketplaceRequest* front = m_aRequests[0];
    const EMarketplaceRequestStateValue state = front->Process();
    if (state == CMarketplaceRequest::kStateProcessing) return;
    if (state == CMarketplaceRequest::kStateCompleted) {
        RemoveFront();
        return;
    }
    ReportError(*front);
    if (front->GetCriticality() == CMarketplaceRequest::kNotCritical)
        RemoveFront();
    else
        front->Process();
}

void CQbtvMarketPlaceRequestQueue::ReportError(CMarketplaceRequest& front) {
    CTimeValue now;
    if (TimeProvider* provider = TimeProvider::Get()) provider->GetTime(now);
    CFixedString<32> stamp;
    stamp.Format("%u", u32(u64(now.GetMs())));
    const EMarketplaceRequestStateValue reached = front.Process();
    (void)reached;
}

f32 CQbtvMarketPlaceRequestQueue::RequestTimeout() const {
    return m_pOwner ? m_pOwner->GetRequestTimeout() : CMarketplaceRequest::kDefaultTimeout;
}

void CQbtvMarketPlaceRequestQueue::QueuePurchase(u32, u32, u32, u32, u32, u32) {}
void CQbtvMarketPlaceRequestQueue::QueueCoinPurchase(u32, u32, u32, u32, u32, u32) {}
void CQbtvMarketPlaceRequestQueue::QueueItemGrant(u32, u32) {}
void CQbtvMarketPlaceRequestQueue::QueuePlayTokenConsume(u32, u32) {}
void CQbtvMarketPlaceRequestQueue::QueueItemConsume(u32, u32) {}
void CQbtvMarketPlaceRequestQueue::RequestBalanceRefresh(u32) {}
void CQbtvMarketPlaceRequestQueue::RequestInventoryRefresh() {}
bool CQbtvMarketPlaceRequestQueue::ConsumeOneItem(u32) { return false; }
