#include "online/remote_task_counter.h"

CRemoteTaskCounter& CRemoteTaskCounter::Get() {
    static CRemoteTaskCounter counter;
    return counter;
}

void CRemoteTaskCounter::OnTaskAssigned() {
    std::lock_guard<std::mutex> hold(m_lock);
    m_fValue += 1.0f;
}

f32 CRemoteTaskCounter::GetValue() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_fValue;
}

void CRemoteTaskCounter::Reset() {
    std::lock_guard<std::mutex> hold(m_lock);
    m_fValue = 0.0f;
}
