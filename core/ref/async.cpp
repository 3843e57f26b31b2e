/*
 * Hands a 32-bit result from a promise to a future through a shared, counted cell, and builds the
 * privilege check on that pair. CAsyncPromise guards its cell pointer with a lock; CAsyncFuture
 * has none, so one thread at a time may use it. CAsyncResult asks once in its constructor, and
 * Poll turns the future's state into pending, refused or granted.
 */
#include "core/ref/async.h"

#include "core/memory/mem.h"
#include "core/user/user_profile_registry.h"

#include <new>

void SAsyncCell::Destroy() {
    // Copied out first, since the member is gone once the destructor has run.
    IAllocPool* heap = m_pHeap;
    this->~SAsyncCell();
    Mem::FreeFromHeap(this, heap);
}

void CAsyncFuture::Update() {
    if (!m_pCell)
        return;
    const u32 state = m_pCell->m_uState.load(std::memory_order_acquire);
    m_uState = state;
    if (state == ASYNC_VALUE)
        m_uValue = m_pCell->m_uValue.load(std::memory_order_relaxed);
    else if (state == ASYNC_FAILED)
        m_uErrorCode = m_pCell->m_uErrorCode.load(std::memory_order_relaxed);
    // The result now lives in the future, so later calls return early and the state stays final.
    if (state == ASYNC_VALUE || state == ASYNC_FAILED)
        m_pCell.Reset();
}

CAsyncPromise::~CAsyncPromise() {
    CScopedLock guard(m_lock);
    // SetValue drops the cell, so one still held here was never resolved; failing it keeps its
    // futures from pending forever.
    if (m_pCell) {
        m_pCell->m_uErrorCode.store(0xFFFFFFFFu, std::memory_order_relaxed);
        m_pCell->m_uState.store(ASYNC_FAILED, std::memory_order_release);
        m_pCell.Reset();
    }
}

u32 CAsyncPromise::GetFuture(IAllocPool* heap, CAsyncFuture& future) {
    CScopedLock guard(m_lock);
    // Updated first, so that a future whose old cell has finished meanwhile can be attached again.
    future.Update();
    if (future.m_uState == ASYNC_PENDING)
        return 0;
    if (!m_pCell) {
        void* storage = Mem::AllocFromHeap(sizeof(SAsyncCell), heap);
        // Out of memory gives 0 too, and the future keeps what it had.
        if (!storage)
            return 0;
        m_pCell = new (storage) SAsyncCell(heap);
    }
    future.m_pCell.Reset();
    const u32 state = m_pCell->m_uState.load(std::memory_order_acquire);
    future.m_uState = state;
    if (state == ASYNC_FAILED)
        future.m_uErrorCode = m_pCell->m_uErrorCode.load(std::memory_order_relaxed);
    else if (state == ASYNC_VALUE)
        future.m_uValue = m_pCell->m_uValue.load(std::memory_order_relaxed);
    else
        future.m_pCell = m_pCell;
    return 1;
}

void CAsyncPromise::SetValue(u32 value) {
    CScopedLock guard(m_lock);
    // Without a cell the value is dropped, so GetFuture has to come before SetValue.
    if (!m_pCell)
        return;
    m_pCell->m_uValue.store(value, std::memory_order_relaxed);
    m_pCell->m_uState.store(ASYNC_VALUE, std::memory_order_release);
    m_pCell.Reset();
}

// ------------------------------------------------------------ CAsyncResult

namespace {
std::atomic<IPrivilegeSource*> g_pPrivilegeSource{nullptr};
}

void CAsyncResult::SetPrivilegeSource(IPrivilegeSource* source) {
    g_pPrivilegeSource.store(source, std::memory_order_release);
}

CAsyncResult::CAsyncResult(u32 privilegeKind, const u32& userId) : m_uKind(privilegeKind) {
    const SUserProfileEntry* user = UserProfileRegistry::Get().FindById(userId);
    if (!user)
        return;  // nothing requested: finishes as not granted
    if (IPrivilegeSource* source = g_pPrivilegeSource.load(std::memory_order_acquire)) {
        source->Request(privilegeKind, userId, m_future);
        return;
    }
    // This platform answers at once with full privilege.
    void* storage = Mem::AllocFromHeap(sizeof(CAsyncPromise), user->m_pPool);
    if (!storage)
        return;
    CAsyncPromise* promise = new (storage) CAsyncPromise();
    // The future's reference keeps the cell alive after the promise is gone. SetValue makes the
    // promise let go of it, so the destructor below has nothing to fail.
    promise->GetFuture(nullptr, m_future);
    promise->SetValue(1);
    promise->~CAsyncPromise();
    Mem::FreeFromHeap(storage, user->m_pPool);
}

CAsyncResult* CAsyncResult::CAsyncResultThunk(void* storage, u32 privilegeKind, const u32& userId) {
    return new (storage) CAsyncResult(privilegeKind, userId);
}

const char* CAsyncResult::TextIdForValue(u32 value) {
    static const char* const kTexts[] = {
        "STR_QBTV_AVAILABLE_PRIVILEGE_LIMITED",      "STR_QBTV_AVAILABLE_PRIVILEGE_FULL",
        "STR_QBTV_NOT_AVAILABLE_RESTRICTED_UNKNOWN", "STR_QBTV_NOT_AVAILABLE_AGE",
        "STR_QBTV_NOT_AVAILABLE_GAME_UPDATE",        "STR_QBTV_NOT_AVAILABLE_SYSTEM_UPDATE",
        "STR_QBTV_NOT_AVAILABLE_ONLINE_SESSIONS",
    };
    // Value 3 gives the age text; 7 is past the seven entries and gives null.
    return value < sizeof(kTexts) / sizeof(kTexts[0]) ? kTexts[value] : nullptr;
}

bool CAsyncResult::IsGranted(u32 privilegeKind, u32 value) {
    switch (privilegeKind) {
    case 1:
    case 16:
    case 32:
        return value == 0 || value == 1;  // limited or full
    case 2:
    case 4:
    case 8:
        return value == 1;  // full only
    // Kinds are matched whole, not as bits: 3 is refused for every value.
    default:
        return false;
    }
}

u32 CAsyncResult::Poll(u8* finishedFlag) {
    // Once finished, further polls give the same answer, since the future has dropped its cell.
    m_future.Update();
    switch (m_future.GetState()) {
    case ASYNC_FAILED:
        m_uErrorCode = m_future.GetErrorCode();
        return POLL_REFUSED;
    case ASYNC_PENDING:
        return POLL_PENDING;
    case ASYNC_VALUE:
        break;
    // ASYNC_NONE ends here: nothing was asked, so waiting would never end.
    default:
        return POLL_REFUSED;
    }
    if (finishedFlag)
        *finishedFlag = 0;
    m_uResult = m_future.GetValue();
    m_pszTextId = TextIdForValue(m_uResult);
    return IsGranted(m_uKind, m_uResult) ? POLL_GRANTED : POLL_REFUSED;
}
