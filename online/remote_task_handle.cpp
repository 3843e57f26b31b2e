#include "online/remote_task_handle.h"

RemoteTaskHandle::RemoteTaskHandle(const char*) {}

RemoteTaskHandle& RemoteTaskHandle::operator=(const lkReference<lkRemoteTask>& task) {
    m_task = task;
    return *this;
}

void RemoteTaskHandle::Cancel() {
    if (!m_task) return;
    m_task->cancel();
    m_task.reset();
}

u32 RemoteTaskHandle::GetStatus() const {
    if (!m_task) return STATUS_FAILED;
    switch (m_task->getStatus()) {
    case LK_PENDING:
        return STATUS_PENDING;
    case LK_DONE:
        return STATUS_DONE;
    default:
        return STATUS_FAILED;
    }
}
