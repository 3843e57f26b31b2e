#pragma once
// The game's counted hold on one remote task of the online SDK, from the
// request until it succeeds, fails or is cancelled, with the game's view of
// the task's status and a line for the logs.
#include "core/base/types.h"
#include "online/sdk/foundation/lk_reference.h"
#include "online/sdk/lobby/lk_remote_task.h"

class CString;

// The name of a lobby error code: the SDK table's first entry with the
// code, "Unknown lkLobbyErrorCode" when none has it.
const char* GetLobbyErrorName(u32 code);

class RemoteTaskHandle {
public:
    // The game's task states.
    enum EState : u32 {
        STATE_NONE = 0,
        STATE_PENDING = 1,
        STATE_FAILED = 2,
        STATE_SUCCEEDED = 3,
        STATE_CANCELLED = 4,
    };

    RemoteTaskHandle() = default;
    // Takes a reference on the task (none for null).
    explicit RemoteTaskHandle(lkRemoteTask* task);
    // Lets the task go without cancelling it.
    virtual ~RemoteTaskHandle();
    RemoteTaskHandle(const RemoteTaskHandle&) = delete;

    // Holds the other handle's task and lets the old one go; every
    // assignment, to itself as well, counts one task in the meter.
    RemoteTaskHandle& operator=(const RemoteTaskHandle& other);

    // Holds task instead (a new reference); null drops the task.
    void Release(lkRemoteTask* task = nullptr);
    // When a task is held: marks it cancelled, lets it go, holds none.
    void Cancel();
    void Abort() { Cancel(); }

    // The state from the task's status and error code; the error code is
    // written to errorCode (0 and 0 without a task).
    u32 GetState(u32& errorCode) const;
    // The state from the status alone: done is succeeded whatever the error
    // code, anything but pending or done is failed.
    u32 GetSimpleState() const;
    // "null task", or the task's id, status, error name, seconds since its
    // start, time-out and result counts.
    void Describe(CString& out) const;

    // The task held, or null.
    lkRemoteTask* Get() const { return m_task.get(); }

private:
    lkReference<lkRemoteTask> m_task;
};
