#pragma once
// The game's hold on one remote task of the online SDK.
#include "core/base/types.h"
#include "online/sdk/foundation/lk_reference.h"
#include "online/sdk/lobby/lk_remote_task.h"

class RemoteTaskHandle {
public:
    // What GetStatus answers.
    enum EStatus : u32 { STATUS_PENDING = 1, STATUS_FAILED = 2, STATUS_DONE = 3 };

    // The name is for the reader of the code only; it is not kept.
    explicit RemoteTaskHandle(const char* name);
    ~RemoteTaskHandle() = default;
    RemoteTaskHandle(const RemoteTaskHandle&) = delete;
    RemoteTaskHandle& operator=(const RemoteTaskHandle&) = delete;

    // Holds the new task (or none) and lets the old one go.
    RemoteTaskHandle& operator=(const lkReference<lkRemoteTask>& task);
    // Marks the held task cancelled and drops it; nothing when empty.
    void Cancel();
    // 1 while the task is pending, 3 when it is done; 2 when it failed, timed
    // out or was cancelled, and when no task is held.
    u32 GetStatus() const;

    bool HasTask() const { return bool(m_task); }
    lkRemoteTask* Get() const { return m_task.get(); }

private:
    lkReference<lkRemoteTask> m_task;
};

