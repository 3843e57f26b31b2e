#pragma once
// A service's shared result and the caller's result record bound to it: the
// service completes the shared state (on any thread) and each caller learns
// the outcome by refreshing its own record.
#include "core/base/types.h"
#include "core/memory/alloc_pool.h"
#include "core/thread/lock.h"

#include <atomic>

class CRequestResultState {
public:
    enum EState : u32 { kNone = 0, kPending = 1, kSucceeded = 2, kFailed = 3 };
    CRequestResultState() = default;
    virtual ~CRequestResultState() = default;
    CRequestResultState(const CRequestResultState&) = delete;
    CRequestResultState& operator=(const CRequestResultState&) = delete;

    void AddRef() { m_iRefCount.fetch_add(1, std::memory_order_relaxed); }
    // The last release destroys the state (and frees it from its heap).
    void Release();
    i32 GetRefCount() const { return m_iRefCount.load(std::memory_order_acquire); }
    // Live states, for tests that watch the last release.
    static i32 LiveCount();

    std::atomic<i32> m_iRefCount{0};
    bool m_bResult = false;
    // Written last by the completion (release), read first by a refresh
    // (acquire): a record may refresh on another thread than the service's.
    std::atomic<u32> m_uState{kPending};
    i32 m_iErrorCode = 0;
    IAllocPool* m_pHeap = nullptr;
};

class CRequestResult {
public:
    CRequestResult() = default;
    ~CRequestResult() { Clear(); }
    CRequestResult(const CRequestResult&) = delete;
    CRequestResult& operator=(const CRequestResult&) = delete;

    // Result false, error 0, state 0, no reference.
    void Clear();
    // Copies the shared state; a finished one is let go.
    void Refresh();
    // A refusal that never reached a shared state.
    void Refuse(i32 errorCode) {
        Clear();
        m_uState = CRequestResultState::kFailed;
        m_iErrorCode = errorCode;
    }

    bool m_bResult = false;
    i32 m_iErrorCode = 0;
    u32 m_uState = CRequestResultState::kNone;
    CRequestResultState* m_pState = nullptr;

private:
    friend class CRequestResultSource;
    void CopyFrom(CRequestResultState& state);
};

class CRequestResultSource {
public:
    CRequestResultSource() = default;
    ~CRequestResultSource();
    CRequestResultSource(const CRequestResultSource&) = delete;
    CRequestResultSource& operator=(const CRequestResultSource&) = delete;

    // heap: where a new state comes from (null: the calling thread's
    // allocator). False while the record still follows a pending request.
    bool Bind(IAllocPool* heap, CRequestResult& status);
    // Ends the request in progress, if any (false when there is none).
    bool CompleteSuccess(bool result = true);
    bool CompleteFailure(i32 errorCode);
    bool IsInProgress();
    // Some caller's record still follows the request in progress: one that
    // let its record go (or was destroyed) no longer waits for anything.
    bool HasWaiters();

private:
    bool Complete(bool success, bool result, i32 errorCode);
    CMutex m_lock;
    CRequestResultState* m_pCurrent = nullptr;
};
