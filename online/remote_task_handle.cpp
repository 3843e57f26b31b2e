#include "online/remote_task_handle.h"

#include "core/string/string.h"
#include "online/remote_task_meter.h"

const char* GetLobbyErrorName(u32 code) { return lkGetLobbyErrorCodeName(code); }

RemoteTaskHandle::RemoteTaskHandle(lkRemoteTask* task) : m_task(task) {}

RemoteTaskHandle::~RemoteTaskHandle() = default;

RemoteTaskHandle& RemoteTaskHandle::operator=(const RemoteTaskHandle& other) {
    if (this != &other) m_task = other.m_task;
    RemoteTaskMeter::CountTask();
    return *this;
}

void RemoteTaskHandle::Release(lkRemoteTask* task) { m_task = task; }

void RemoteTaskHandle::Cancel() {
    if (!m_task) return;
    m_task->cancel();
    m_task.reset();
}

u32 RemoteTaskHandle::GetState(u32& errorCode) const {
    errorCode = 0;
    if (!m_task) return STATE_NONE;
    const lkRemoteTaskStatus status = m_task->getStatus();
    errorCode = m_task->getErrorCode();
    switch (status) {
    case LK_PENDING:
        return STATE_PENDING;
    case LK_DONE:
        return errorCode == LK_NO_ERROR ? STATE_SUCCEEDED : STATE_FAILED;
    case LK_FAILED:
    case LK_TIMED_OUT:
        return STATE_FAILED;
    case LK_FAILED_TO_START:
        return STATE_CANCELLED;
    default:
        return STATE_NONE;
    }
}

u32 RemoteTaskHandle::GetSimpleState() const {
    if (!m_task) return STATE_FAILED;
    switch (m_task->getStatus()) {
    case LK_PENDING:
        return STATE_PENDING;
    case LK_DONE:
        return STATE_SUCCEEDED;
    default:
        return STATE_FAILED;
    }
}

void RemoteTaskHandle::Describe(CString& out) const {
    if (!m_task) {
        out.Assign("null task");
        return;
    }
    lkRemoteTask& task = *m_task;
    const u32 status = task.getStatus();
    out.Format("tid=%llu, status=%d, error=%s, elapsed=%f s, timeout=%f s, results=%u (max=%u)",
               static_cast<unsigned long long>(task.getTransactionID()), int(status),
               GetLobbyErrorName(task.getErrorCode()), double(task.getStartTime().getElapsedTimeInSeconds()),
               double(task.getTimeout()), task.getNumResults(), task.getCapacity());
}
