#pragma once
// Reads of numbered 64-bit values from the signed-in user's key archive on
// the online service, over the lobby connection the online core holds. A
// read is counted: whoever started it keeps it until it has ended and may
// cancel it on the way. It is polled on the game-loop thread, as the lobby
// is.
#include "core/base/types.h"
#include "core/ref/ref_counted.h"
#include "online/remote_task_handle.h"
#include "online/sdk/services/lk_key_archive.h"

#include <vector>

// One key to read and, after a read that succeeded, its value.
struct SKeyArchiveItem {
    u16 m_uKey = 0;
    i64 m_iValue = 0;
};

class CKeyArchiveRead final : public CRefCounted {
public:
    enum EState : u32 {
        kCreated = 0,
        kRunning = 1,
        kSucceeded = 2,
        kCancelled = 3,
        // No signed-in user, no online id, no lobby, or no task.
        kNotStarted = 4,
        // The online task ended with an error (its code is kept).
        kFailed = 5,
    };

    // The read of the items' keys, already started: running, or not started
    // and ended at once. The items receive the values when the read
    // succeeds and must outlive it.
    static Pointer<CKeyArchiveRead> Start(SKeyArchiveItem* items, u32 count);

    CKeyArchiveRead(const CKeyArchiveRead&) = delete;
    CKeyArchiveRead& operator=(const CKeyArchiveRead&) = delete;
    ~CKeyArchiveRead() override;

    // Polls the online task while the read runs; true once it has ended,
    // whatever the outcome.
    bool IsFinished();
    u32 GetState() const { return m_uState; }
    // The online task's error code after a failure; 0 otherwise.
    u32 GetErrorCode() const { return m_uErrorCode; }
    // Ends the read as cancelled; the values stay as they were.
    void Cancel();

private:
    CKeyArchiveRead(SKeyArchiveItem* items, u32 count);
    void Begin();
    void Poll();

    SKeyArchiveItem* m_pItems;
    std::vector<lkKeyValuePair> m_aPairs;
    RemoteTaskHandle m_task;
    u32 m_uState = kCreated;
    u32 m_uErrorCode = 0;
};
