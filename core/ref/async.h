#pragma once
// A promise and future pair for a 32-bit result that arrives later, and the
// holder of an online-privilege check built on them.
#include "core/ref/ref_counted.h"
#include "core/thread/lock.h"

#include <atomic>

class IAllocPool;

enum EAsyncState : u32 {
    ASYNC_NONE = 0,     // nothing requested (futures only)
    ASYNC_PENDING = 1,
    ASYNC_VALUE = 2,
    ASYNC_FAILED = 3,
};

// The cell a promise fills and its futures read. The state is written last
// and read first, so a reader that sees a result also sees its value.
struct SAsyncCell : public CRefCounted {
    explicit SAsyncCell(IAllocPool* heap) : m_pHeap(heap) {}
    // Goes back to the heap it came from.
    void Destroy() override;

    std::atomic<u32> m_uValue{0};
    std::atomic<u32> m_uState{ASYNC_PENDING};
    std::atomic<u32> m_uErrorCode{0};
    IAllocPool* m_pHeap;
};

class CAsyncFuture {
public:
    // Copies a finished cell's result and lets the cell go; a pending cell
    // stays attached.
    void Update();

    u32 GetState() const { return m_uState; }
    u32 GetValue() const { return m_uValue; }
    u32 GetErrorCode() const { return m_uErrorCode; }
    bool HasCell() const { return bool(m_pCell); }

private:
    friend class CAsyncPromise;
    u32 m_uValue = 0;
    u32 m_uErrorCode = 0;
    u32 m_uState = ASYNC_NONE;
    Pointer<SAsyncCell> m_pCell;
};

class CAsyncPromise {
public:
    CAsyncPromise() = default;
    // An unresolved promise fails its cell with error -1.
    ~CAsyncPromise();
    CAsyncPromise(const CAsyncPromise&) = delete;
    CAsyncPromise& operator=(const CAsyncPromise&) = delete;

    // Attaches the future to this promise's cell, made from heap (or the
    // current allocator) when there is none. 0 when the future is still
    // pending on a cell, 1 otherwise.
    u32 GetFuture(IAllocPool* heap, CAsyncFuture& future);
    void SetValue(u32 value);

private:
    CMutex m_lock;
    Pointer<SAsyncCell> m_pCell;
};

// Where the privilege answers come from. Without one installed a known user
// is answered at once with full privilege. A source attaches the future to
// a promise of its own and fills it when the platform answers; false when it
// cannot ask (the check then finishes refused).
class IPrivilegeSource {
public:
    virtual ~IPrivilegeSource() = default;
    virtual bool Request(u32 privilegeKind, u32 userId, CAsyncFuture& future) = 0;
};

// Whether the signed-in user may use an online feature. Created for a
// privilege kind and a user, polled once per frame.
class CAsyncResult {
public:
    // Null restores the built-in answer.
    static void SetPrivilegeSource(IPrivilegeSource* source);

    enum EPoll : u32 { POLL_PENDING = 0, POLL_REFUSED = 1, POLL_GRANTED = 2 };
    static constexpr const char* kDefaultTextId = "STR_QBTV_NOT_AVAILABLE_UNKNOWN";

    CAsyncResult(u32 privilegeKind, const u32& userId);
    ~CAsyncResult() = default;
    CAsyncResult(const CAsyncResult&) = delete;
    CAsyncResult& operator=(const CAsyncResult&) = delete;

    // Placement form for callers that allocate the holder themselves.
    static CAsyncResult* CAsyncResultThunk(void* storage, u32 privilegeKind, const u32& userId);

    u32 Poll(u8* finishedFlag = nullptr);
    u32 GetValue() const { return m_uResult; }
    u32 GetErrorCode() const { return m_uErrorCode; }
    const char* GetErrorTextId() const { return m_pszTextId ? m_pszTextId : kDefaultTextId; }

    // The string-table key of a result value; null for a value without one.
    static const char* TextIdForValue(u32 value);
    static bool IsGranted(u32 privilegeKind, u32 value);

private:
    CAsyncFuture m_future;
    u32 m_uKind;
    u32 m_uResult = 2;
    u32 m_uErrorCode = 0;
    const char* m_pszTextId = nullptr;
};
