#pragma once
// One service call over the lobby connection. The caller polls getStatus
// until the task leaves LK_PENDING, then reads the error code and the
// records it attached.
#include "online/sdk/foundation/lk_clock.h"
#include "online/sdk/foundation/lk_reference.h"
#include "online/sdk/lobby/lk_lobby_error_code.h"

#include <cstddef>
#include <cstdint>

class lkByteBuffer;
class lkTaskResult;

enum lkRemoteTaskStatus : uint32_t {
    LK_EMPTY = 0,
    LK_PENDING = 1,
    LK_DONE = 2,
    LK_FAILED = 3,
    LK_TIMED_OUT = 4,
    // What cancel sets; there is no separate value for a cancelled task.
    LK_FAILED_TO_START = 5,
};

// The status's name, "Unknown" for a value of 6 or more.
const char* lkGetTaskStatusName(uint32_t status);

class lkRemoteTask : public lkReferencable {
public:
    lkRemoteTask();
    explicit lkRemoteTask(lkRemoteTaskStatus status);
    ~lkRemoteTask() override;
    lkRemoteTask(const lkRemoteTask&) = delete;
    lkRemoteTask& operator=(const lkRemoteTask&) = delete;

    // Applies the time-out first.
    virtual lkRemoteTaskStatus getStatus();
    // Called by the task manager only.
    virtual void handleAsyncResult(lkByteBuffer& result);
    // Starts the stopwatch, sets the time-out and LK_PENDING, drops a kept
    // reply. A time-out of 0 never runs out.
    virtual void start(float timeout);
    virtual bool deserializeResults(lkByteBuffer& buffer);
    virtual bool deserializeJSONResults(lkByteBuffer& buffer, lkTaskResult* firstRecord,
                                        size_t recordSize);

    // Called by the task manager only.
    void handleTaskReply(lkByteBuffer& reply);
    void setRawReply(const lkReference<lkByteBuffer>& reply, uint64_t transactionId);

    lkLobbyErrorCode getErrorCode() const { return m_errorCode; }
    uint64_t getTransactionID() const { return m_transactionId; }
    uint32_t getNumResults() const { return m_numResults; }
    uint32_t getMaxNumResults() const { return m_maxNumResults; }
    float getTimeout() const { return m_timeout; }
    void setTimeout(float seconds) { m_timeout = seconds; }
    lkStopwatch getStartTime() const { return m_startTime; }
    lkTaskResult* getTaskResults() const { return m_results; }
    lkTaskResult** getTaskResultPointers() const { return m_resultPointers; }
    uint32_t getCapacity() const { return m_capacity; }
    // The whole reply of a raw reply, for the task's owner to read.
    const lkReference<lkByteBuffer>& getReplyBuffer() const { return m_replyBuffer; }

    // The game calls it before dropping a task it no longer waits for; the
    // manager then drops the task's reply or result unread.
    void cancel() { m_status = LK_FAILED_TO_START; }

    // For a task that its owner finishes itself, such as the main task of a
    // transfer that runs over several lobby tasks and HTTP requests.
    void setStatus(lkRemoteTaskStatus status) { m_status = status; }
    void setErrorCode(lkLobbyErrorCode code) { m_errorCode = code; }
    void setNumResults(uint32_t count) { m_numResults = count; }

    void setTaskResults(lkTaskResult* results, uint32_t capacity);
    void setTaskResultPointers(lkTaskResult** pointers, uint32_t capacity);

private:
    friend class lkRemoteTaskManager;
    void fail(lkLobbyErrorCode code);

    lkStopwatch m_startTime;
    float m_timeout = 0.0f;
    lkRemoteTaskStatus m_status = LK_EMPTY;
    lkReference<lkByteBuffer> m_replyBuffer;
    lkTaskResult* m_results = nullptr;
    lkTaskResult** m_resultPointers = nullptr;
    uint32_t m_numResults = 0;
    uint32_t m_capacity = 0;
    uint32_t m_maxNumResults = 0;
    uint64_t m_transactionId = 0;
    lkLobbyErrorCode m_errorCode = LK_NO_ERROR;
};

// A task that is over before anything was sent: a builder with nothing to
// send hands one back as LK_DONE.
class lkFinishedTask : public lkRemoteTask {
public:
    explicit lkFinishedTask(lkRemoteTaskStatus status);
    ~lkFinishedTask() override;
};
