/*
 * Keeps one start offset under a mutex: a new request overwrites the last, and Take hands it over
 * once and then resets it. An atomic pointer that owns nothing lets other code reach the installed
 * request.
 */
#include "game/session/start_offset.h"

#include <atomic>

namespace {
std::atomic<CStartOffsetRequest*> g_current{nullptr};
}  // namespace

void CStartOffsetRequest::Request(f32 offset) {
    std::lock_guard<std::mutex> g(m_lock);
    m_iMode = kOffsetGiven;
    m_fOffset = offset;
    m_uPending = 1;
}

bool CStartOffsetRequest::IsPending() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_uPending != 0;
}

i32 CStartOffsetRequest::GetMode() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_iMode;
}

f32 CStartOffsetRequest::GetOffset() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_fOffset;
}

bool CStartOffsetRequest::Take(f32& offset) {
    // Test and reset share one lock, so two threads calling together cannot both take the same
    // offset; on false the caller's variable is left untouched.
    std::lock_guard<std::mutex> g(m_lock);
    if (!m_uPending) return false;
    offset = m_fOffset;
    m_iMode = kNone;
    m_fOffset = 0.0f;
    m_uPending = 0;
    return true;
}

void CStartOffsetRequest::Clear() {
    std::lock_guard<std::mutex> g(m_lock);
    m_iMode = kNone;
    m_fOffset = 0.0f;
    m_uPending = 0;
}

CStartOffsetRequest* CStartOffsetRequest::Current() { return g_current.load(std::memory_order_acquire); }
void CStartOffsetRequest::Install(CStartOffsetRequest* request) { g_current.store(request, std::memory_order_release); }

void CStartOffsetRequest::RequestCurrent(f32 offset) {
    if (CStartOffsetRequest* r = Current()) r->Request(offset);
}
