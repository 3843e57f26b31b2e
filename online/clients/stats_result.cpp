/*
 * Shares one request's outcome among several requesters. StartStatsRequest attaches a requester to
 * the owner's result, Complete or Fail records the outcome, and PollStatsResult copies it out and
 * drops the reference.
 */
#include "online/clients/stats_result.h"

#include "core/memory/mem.h"

#include <new>

CStatsResult* CStatsResult::Create(IAllocPool* heap) {
    void* p = heap ? Mem::AllocFromHeap(sizeof(CStatsResult), heap) : Mem::Alloc(sizeof(CStatsResult));
    return p ? new (p) CStatsResult() : nullptr;
}

void CStatsResult::Destroy() {
    // The storage came from placement new, so the destructor runs explicitly before the memory is
    // freed; nothing may touch the object afterwards.
    this->~CStatsResult();
    Mem::Free(this);
}

void CStatsResult::Complete(const SStatsAnswer& answer) {
    std::lock_guard<std::mutex> hold(m_mutex);
    // Answer and state change under one hold, so no reader sees kDone with an old answer.
    m_answer = answer;
    m_uState = kDone;
}

void CStatsResult::Fail(u32 errorCode) {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_uErrorCode = errorCode;
    m_uState = kFailed;
}

u32 CStatsResult::GetState() const {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_uState;
}

u32 CStatsResult::GetErrorCode() const {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_uErrorCode;
}

SStatsAnswer CStatsResult::GetAnswer() const {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_answer;
}

bool CStatsResult::CopyTo(SStatsRequester& requester) const {
    std::lock_guard<std::mutex> hold(m_mutex);
    // While pending, only the state is copied; the requester's previous answer and error code
    // stay.
    requester.m_uState = m_uState;
    if (m_uState == kFailed) requester.m_uErrorCode = m_uErrorCode;
    if (m_uState == kDone) requester.m_answer = m_answer;
    return m_uState != kPending;
}

void StatsResults::AttachStatsResult(SStatsRequester& requester, CStatsResult* shared) {
    requester.m_pShared.Reset();
    // An already finished result is copied at once and no reference is kept.
    if (shared && !shared->CopyTo(requester)) requester.m_pShared = shared;
}

void StatsResults::PollStatsResult(SStatsRequester& requester) {
    if (requester.m_pShared && requester.m_pShared->CopyTo(requester)) requester.m_pShared.Reset();
}

bool StatsResults::StartStatsRequest(SStatsRequestOwner& owner, IAllocPool* heap, SStatsRequester& requester) {
    // The owner's lock is taken before the result's own; keep that order.
    std::lock_guard<std::mutex> hold(owner.m_mutex);
    // Collects a finished answer first, so only a requester still pending is turned away.
    PollStatsResult(requester);
    if (requester.m_pShared) return false;
    if (!owner.m_pCurrent) {
        CStatsResult* created = CStatsResult::Create(heap);
        if (!created) return false;
        owner.m_pCurrent = created;
    }
    AttachStatsResult(requester, owner.m_pCurrent.Get());
    return true;
}

void StatsResults::CompleteStatsResult(CStatsResult& shared, const SStatsAnswer& answer) { shared.Complete(answer); }
