#pragma once
// Sends the tasks of one lobby session and matches what comes back. The
// lobby answers the requests of a connection in order, so a reply always
// belongs to the oldest unanswered task; the transaction id of that reply
// links a later asynchronous result to its task.
#include "online/sdk/foundation/lk_hash_map.h"
#include "online/sdk/foundation/lk_memory.h"
#include "online/sdk/foundation/lk_reference.h"
#include "online/sdk/lobby/lk_lobby_error_code.h"
#include "online/sdk/lobby/lk_remote_task.h"

#include <cstdint>

class lkByteBuffer;
class lkTaskByteBuffer;
class lkTaskParams;
class lkLobbyConnection;

class lkRemoteTaskManager : public lkAllocated {
public:
    explicit lkRemoteTaskManager(const lkReference<lkLobbyConnection>& connection);
    // Every task still unanswered fails with LK_START_TASK_FAILED; tasks
    // waiting for an asynchronous result are let go as they are.
    virtual ~lkRemoteTaskManager();
    lkRemoteTaskManager(const lkRemoteTaskManager&) = delete;
    lkRemoteTaskManager& operator=(const lkRemoteTaskManager&) = delete;

    // Both forms store the new task in the out reference before anything
    // is checked, so the caller always gets one.
    lkLobbyErrorCode startTask(lkReference<lkRemoteTask>& task, const lkReference<lkTaskByteBuffer>& buffer);
    lkLobbyErrorCode startTask(lkReference<lkRemoteTask>& task, lkTaskParams& params);

    // A task reply (message kind 1).
    void handleTaskReply(const lkReference<lkByteBuffer>& reply);
    // A raw task reply (message kind 5).
    void handleRawReply(const lkReference<lkByteBuffer>& reply);
    // A pushed message of type 20, positioned after its type.
    void handleAsyncResult(const lkReference<lkByteBuffer>& message);
    // After each pump, once the connection has nothing more.
    void cleanUpTasks();

private:
    struct SentNode : public lkAllocated {
        lkReference<lkRemoteTask> task;
        SentNode* next = nullptr;
        SentNode* previous = nullptr;
    };

    lkLobbyErrorCode queueTask(const lkReference<lkRemoteTask>& task, const lkReference<lkTaskByteBuffer>& buffer);
    void popSentHead();

    SentNode* m_sentHead = nullptr;
    SentNode* m_sentTail = nullptr;
    uint32_t m_sentCount = 0;
    lkHashMap<uint64_t, lkReference<lkRemoteTask>> m_waitingTasks;
    lkHashMap<uint64_t, lkReference<lkByteBuffer>> m_earlyResults;
    lkReference<lkLobbyConnection> m_connection;
};
