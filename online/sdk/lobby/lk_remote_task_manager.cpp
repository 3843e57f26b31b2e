#include "online/sdk/lobby/lk_remote_task_manager.h"

#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/foundation/lk_byte_packer.h"
#include "online/sdk/foundation/lk_log.h"
#include "online/sdk/lobby/lk_lobby_connection.h"
#include "online/sdk/lobby/lk_task_byte_buffer.h"
#include "online/sdk/lobby/lk_task_params.h"

lkRemoteTaskManager::lkRemoteTaskManager(const lkReference<lkLobbyConnection>& connection)
    : m_connection(connection) {}

lkRemoteTaskManager::~lkRemoteTaskManager() {
    lkReference<lkRemoteTask> task;
    while (m_sentTasks.takeFront(task)) {
        task->fail(LK_START_TASK_FAILED);
        task = nullptr;
    }
    m_connection = nullptr;
    // Waiting tasks are let go unchanged: they stay pending for whoever
    // still holds them.
    m_earlyResults.clear();
    m_waitingTasks.clear();
}

lkLobbyErrorCode lkRemoteTaskManager::startTask(lkReference<lkRemoteTask>& task,
                                                const lkReference<lkTaskByteBuffer>& buffer) {
    task = lkMakeReference<lkRemoteTask>();
    return queueTask(task, buffer);
}

lkLobbyErrorCode lkRemoteTaskManager::startTask(lkReference<lkRemoteTask>& task, lkTaskParams& params) {
    task = lkMakeReference<lkRemoteTask>();
    const lkReference<lkTaskByteBuffer>& buffer = params.getTaskBuffer();
    if (params.isArrayOpen() || params.getExpectedArrayElements() != 0 || !params.isOk() || !buffer ||
        !buffer->getData()) {
        lkLogMessage("lkRemoteTaskManager: parameter block refused");
        return LK_START_TASK_FAILED;
    }
    const lkLobbyErrorCode result = queueTask(task, buffer);
    if (result != LK_NO_ERROR) return result;
    if (params.getCapacity() != 0) {
        if (params.getTaskResults()) task->setTaskResults(params.getTaskResults(), params.getCapacity());
        else if (params.getTaskResultPointers())
            task->setTaskResultPointers(params.getTaskResultPointers(), params.getCapacity());
    }
    return LK_NO_ERROR;
}

lkLobbyErrorCode lkRemoteTaskManager::queueTask(const lkReference<lkRemoteTask>& task,
                                                const lkReference<lkTaskByteBuffer>& buffer) {
    // The end of the arguments; a buffer without type tags cannot take it.
    if (!buffer || !buffer->writeNoType() || !m_connection ||
        !m_connection->send(buffer, buffer->getDataSize())) {
        lkLogMessage("lkRemoteTaskManager: the request could not be sent");
        task->fail(LK_SEND_FAILED);
        return LK_SEND_FAILED;
    }
    m_sentTasks.append(task);
    task->start(0.0f);
    return LK_NO_ERROR;
}

void lkRemoteTaskManager::handleTaskReply(const lkReference<lkByteBuffer>& reply) {
    if (!reply) return;
    lkReference<lkRemoteTask> task;
    // The lobby answers in order: this reply is the oldest request's.
    if (!m_sentTasks.takeFront(task)) return;
    if (task->getStatus() != LK_PENDING) return;
    task->handleTaskReply(*reply);
    if (task->getStatus() != LK_PENDING) return;

    const uint64_t id = task->getTransactionID();
    lkReference<lkByteBuffer> early;
    if (m_earlyResults.remove(id, early)) task->handleAsyncResult(*early);
    else if (!m_waitingTasks.add(id, task))
        lkLogMessage("lkRemoteTaskManager: transaction %llu already waited for", (unsigned long long)id);
}

void lkRemoteTaskManager::handleRawReply(const lkReference<lkByteBuffer>& reply) {
    if (!reply) return;
    lkReference<lkRemoteTask> task;
    if (!m_sentTasks.takeFront(task)) return;
    if (task->getStatus() != LK_PENDING) return;
    uint8_t bytes[8];
    if (!reply->readBytes(bytes, sizeof(bytes))) {
        lkLogMessage("lkRemoteTaskManager: raw reply without a transaction id");
        return;
    }
    task->setRawReply(reply, lkLoadUInt64LE(bytes));
}

void lkRemoteTaskManager::handleAsyncResult(const lkReference<lkByteBuffer>& message) {
    uint64_t id = 0;
    if (!message || !message->readUInt64(id)) {
        lkLogMessage("lkRemoteTaskManager: asynchronous result without a transaction id");
        return;
    }
    if (lkReference<lkRemoteTask>* found = m_waitingTasks.find(id)) {
        // Not pending: cleanUpTasks takes the entry away.
        lkReference<lkRemoteTask> task = *found;
        if (task->getStatus() != LK_PENDING) return;
        task->handleAsyncResult(*message);
        if (task->getStatus() != LK_PENDING) m_waitingTasks.erase(id);
        return;
    }
    // The reply of its task may still be on its way; the first result kept wins.
    if (!m_sentTasks.isEmpty()) m_earlyResults.add(id, message);
}

void lkRemoteTaskManager::cleanUpTasks() {
    // Also where waiting tasks time out.
    for (auto it = m_waitingTasks.begin(); it != m_waitingTasks.end();) {
        const uint64_t id = it.key();
        const bool pending = it.value()->getStatus() == LK_PENDING;
        ++it;
        if (!pending) m_waitingTasks.erase(id);
    }
    if (m_sentTasks.isEmpty() && m_waitingTasks.getCount() == 0) m_earlyResults.clear();
}
