/*
 * Shares one request's outcome between a source and the records bound to it through a
 * reference-counted state. Bind creates the state or joins the one in progress, Complete writes
 * the outcome and empties the source's slot, and each record copies the outcome at its next
 * Refresh. The source and each pending record hold one reference apiece, so the state outlives
 * whichever lets go first.
 */
#include "game/rules/online/request_result.h"

#include <new>

namespace {
std::atomic<i32> g_liveStates{0};
}

i32 CRequestResultState::LiveCount() { return g_liveStates.load(std::memory_order_acquire); }

void CRequestResultState::Release() {
    // fetch_sub gives the count before the decrement, so 1 marks the last reference.
    if (m_iRefCount.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    // Read before the destructor runs, since the member may not be used afterwards.
    IAllocPool* heap = m_pHeap;
    this->~CRequestResultState();
    g_liveStates.fetch_sub(1, std::memory_order_acq_rel);
    if (heap)
        heap->Free(this, 0, 0, "request result");
    else
        ::operator delete(this);
}

void CRequestResult::Clear() {
    if (m_pState) m_pState->Release();
    m_pState = nullptr;
    m_bResult = false;
    m_iErrorCode = 0;
    m_uState = CRequestResultState::kNone;
}

void CRequestResult::Refresh() {
    CRequestResultState* state = m_pState;
    if (!state) return;
    // The acquire load pairs with the release store in Complete: once a finished state is seen,
    // the outcome written before it is visible too.
    m_uState = state->m_uState.load(std::memory_order_acquire);
    if (m_uState == CRequestResultState::kSucceeded) m_bResult = state->m_bResult;
    if (m_uState == CRequestResultState::kFailed) m_iErrorCode = state->m_iErrorCode;
    if (m_uState == CRequestResultState::kSucceeded || m_uState == CRequestResultState::kFailed) {
        // From here the record keeps its own copy, and further Refresh calls return early without
        // changing it.
        m_pState = nullptr;
        state->Release();
    }
}

void CRequestResult::CopyFrom(CRequestResultState& state) {
    if (m_pState) {
        m_pState->Release();
        m_pState = nullptr;
    }
    m_uState = state.m_uState.load(std::memory_order_acquire);
    if (m_uState == CRequestResultState::kSucceeded) m_bResult = state.m_bResult;
    if (m_uState == CRequestResultState::kFailed) m_iErrorCode = state.m_iErrorCode;
    // Only a pending state is worth following; a finished one has just been copied in full.
    if (m_uState == CRequestResultState::kPending) {
        state.AddRef();
        m_pState = &state;
    }
}

CRequestResultSource::~CRequestResultSource() {
    CScopedLock guard(m_lock);
    if (m_pCurrent) m_pCurrent->Release();
    m_pCurrent = nullptr;
}

bool CRequestResultSource::Bind(IAllocPool* heap, CRequestResult& status) {
    CScopedLock guard(m_lock);
    // The record and the state it reads are copied under this lock, which
    // the completion takes as well.
    status.Refresh();
    // Refreshed first, so a record whose earlier request has already ended can be bound again
    // without a call to Clear.
    if (status.m_uState == CRequestResultState::kPending) return false;
    if (!m_pCurrent) {
        void* memory = heap ? heap->Alloc(sizeof(CRequestResultState), alignof(CRequestResultState), 0, 0,
                                          "request result")
                            : ::operator new(sizeof(CRequestResultState));
        if (!memory) return false;
        auto* state = new (memory) CRequestResultState();
        state->m_pHeap = heap;
        g_liveStates.fetch_add(1, std::memory_order_acq_rel);
        // The slot's own reference: the count is 1 here and 2 once CopyFrom has bound the first
        // record.
        state->AddRef();
        m_pCurrent = state;
    }
    status.CopyFrom(*m_pCurrent);
    return true;
}

bool CRequestResultSource::Complete(bool success, bool result, i32 errorCode) {
    CScopedLock guard(m_lock);
    CRequestResultState* state = m_pCurrent;
    if (!state) return false;
    if (success) {
        state->m_bResult = result;
        state->m_uState.store(CRequestResultState::kSucceeded, std::memory_order_release);
    } else {
        state->m_iErrorCode = errorCode;
        state->m_uState.store(CRequestResultState::kFailed, std::memory_order_release);
    }
    // The next Bind starts a new state, while records still bound to this one keep it alive until
    // they refresh or clear.
    m_pCurrent = nullptr;
    state->Release();
    return true;
}

bool CRequestResultSource::CompleteSuccess(bool result) { return Complete(true, result, 0); }
bool CRequestResultSource::CompleteFailure(i32 errorCode) { return Complete(false, false, errorCode); }

bool CRequestResultSource::IsInProgress() {
    CScopedLock guard(m_lock);
    return m_pCurrent != nullptr;
}

bool CRequestResultSource::HasWaiters() {
    CScopedLock guard(m_lock);
    // The slot holds one reference of its own.
    return m_pCurrent && m_pCurrent->GetRefCount() > 1;
}
