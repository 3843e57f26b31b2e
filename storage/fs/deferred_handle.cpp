/*
 * Lets callers work with a file before it is open. Until the real handle is set, Forward queues a
 * request object for each operation; afterwards it calls the real handle directly. CompleteOpen
 * turns the queue into real requests, in order and under the handle's lock, then hands over the
 * semaphores and callbacks registered meanwhile. Each queued request passes its calls on to that
 * inner request once it exists. Where both locks are held, the handle's is taken before the
 * request's.
 */
#include "storage/fs/deferred_handle.h"

#include <vector>

// The counted owner lets a caller drop the handle and keep the request. While queued, the two hold
// each other; CompleteOpen ends that cycle by emptying the chain.
CDeferredFileRequest::CDeferredFileRequest(CDeferredFileHandle* owner, EKind kind, SFileBuffer buffer, u32 flags,
                                           u64 offset, u64 length)
    : m_tOwner(owner), m_eKind(kind), m_tBuffer(buffer), m_uFlags(flags), m_uOffset(offset), m_uLength(length) {}

CDeferredFileRequest::CDeferredFileRequest(CDeferredFileHandle* owner, EKind kind, u32 argument)
    : m_tOwner(owner), m_eKind(kind), m_uArgument(argument) {}

// Returns a counted copy, so callers can use the inner request after the lock is released. It is
// null until MakeInner has run, and stays null for an abandoned request.
Pointer<IFileRequest> CDeferredFileRequest::Inner() {
    CScopedLock hold(m_tLock);
    return m_tInner;
}

bool CDeferredFileRequest::IsComplete() {
    Pointer<IFileRequest> inner = Inner();
    return inner ? inner->IsComplete() : false;
}

// Waits in two stages: for the open, then for the operation. CompleteOpen wakes its waiters only
// after the whole queue has been walked, so by then this request has its inner one or was
// abandoned.
void CDeferredFileRequest::Wait() {
    m_tOwner->WaitForOpen();
    Pointer<IFileRequest> inner = Inner();
    if (inner) inner->Wait();  // none: cancelled before the open
}

void CDeferredFileRequest::AddWaitSemaphore(CSemaphore* semaphore) {
    if (!semaphore) return;
    CScopedLock hold(m_tLock);
    // Decided under the same lock that MakeInner and Abandon take, so a semaphore is passed on,
    // signalled at once or kept for later, and cannot slip between these cases.
    if (m_tInner)
        m_tInner->AddWaitSemaphore(semaphore);
    else if (m_bAbandoned)
        semaphore->Signal();  // over: it will never be issued
    else
        m_tSemaphores.Add(semaphore);
}

void CDeferredFileRequest::RemoveWaitSemaphore(CSemaphore* semaphore) {
    CScopedLock hold(m_tLock);
    // Not yet handed over: it must not reach the real request afterwards.
    m_tHanding.Remove(semaphore);
    if (m_tInner)
        m_tInner->RemoveWaitSemaphore(semaphore);
    else
        m_tSemaphores.Remove(semaphore);
}

// Before the open the callback is only stored, and a later call replaces it. The lock is worked by
// hand because a completed inner request runs the callback inside SetCallback.
void CDeferredFileRequest::SetCallback(const FileRequestCallback& callback) {
    m_tLock.Lock();
    Pointer<IFileRequest> inner = m_tInner;
    if (!inner) m_tCallback = callback;
    m_tLock.Unlock();
    if (inner) inner->SetCallback(callback);
}

u32 CDeferredFileRequest::GetStatus() {
    // Checked first because a request cancelled before the open has no inner request to report the
    // cancellation.
    if (IsCancelled()) return FILE_CANCELLED;
    Pointer<IFileRequest> inner = Inner();
    return inner ? inner->GetStatus() : FILE_PENDING;
}

// Until the inner request exists this is an empty buffer, not the one kept in m_tBuffer; the
// offset and size likewise read 0, whatever was asked for.
SFileBuffer CDeferredFileRequest::GetBuffer() {
    Pointer<IFileRequest> inner = Inner();
    return inner ? inner->GetBuffer() : SFileBuffer();
}

u64 CDeferredFileRequest::GetOffset() {
    Pointer<IFileRequest> inner = Inner();
    return inner ? inner->GetOffset() : 0;
}

u64 CDeferredFileRequest::GetSize() {
    Pointer<IFileRequest> inner = Inner();
    return inner ? inner->GetSize() : 0;
}

u64 CDeferredFileRequest::GetTransferred() {
    Pointer<IFileRequest> inner = Inner();
    return inner ? inner->GetTransferred() : 0;
}

u64 CDeferredFileRequest::GetReserved() { return 0; }

void CDeferredFileRequest::Cancel() {
    // CompleteOpen reads this flag to leave out a cancelled request that is still queued.
    m_uCancelled.store(1, std::memory_order_release);
    Pointer<IFileRequest> inner = Inner();
    if (inner) inner->Cancel();
}

void CDeferredFileRequest::Issue(IFileHandle* real) {
    MakeInner(real);
    HandOver();
}

void CDeferredFileRequest::MakeInner(IFileHandle* real) {
    Pointer<IFileRequest> inner;
    switch (m_eKind) {
        case KIND_READ: real->Read(inner, m_tBuffer, m_uFlags, m_uOffset, m_uLength); break;
        case KIND_WRITE: real->Write(inner, m_tBuffer, m_uFlags, m_uOffset, m_uLength); break;
        case KIND_QUERY: real->QueryStatus(inner, m_uArgument); break;
        case KIND_DELETE: real->Delete(inner, m_uArgument); break;
        case KIND_INFO: real->GetInfo(inner, m_uArgument); break;
        case KIND_OPERATION8: real->Operation8(inner, m_uArgument); break;
    }
    // An operation the real handle gives no request for still needs an inner one that is complete,
    // or Wait and the semaphores would have nothing to finish them.
    if (!inner) inner = new CCompletedFileRequest(FILE_NOT_SUPPORTED);
    CScopedLock hold(m_tLock);
    m_tInner = inner;
    // Setting m_tInner sends new semaphores straight to the inner request. The older ones move to
    // m_tHanding, where RemoveWaitSemaphore can still take them off before HandOver.
    m_tSemaphores.Drain([&](CSemaphore* s) { m_tHanding.Add(s); });
    m_tHandingCallback = m_tCallback;
    m_tCallback.Reset();
}

void CDeferredFileRequest::HandOver() {
    Pointer<IFileRequest> inner;
    FileRequestCallback callback;
    {
        CScopedLock hold(m_tLock);
        inner = m_tInner;
        // Under the lock: a waiter that takes its semaphore off finds it
        // either still here or on the inner request, never between the two.
        if (inner) m_tHanding.Drain([&](CSemaphore* s) { inner->AddWaitSemaphore(s); });
        // Taken and cleared under the lock, so a second HandOver would find nothing to pass on.
        callback = m_tHandingCallback;
        m_tHandingCallback.Reset();
    }
    if (!inner) return;
    // Outside this request's lock: a finished inner request calls back at
    // once, and the callback may use this request.
    if (callback.IsBound()) inner->SetCallback(callback);
}

void CDeferredFileRequest::Abandon() {
    CWaitSemaphores semaphores;
    {
        CScopedLock hold(m_tLock);
        // Set in the same locked step as the drain: a semaphore added earlier is signalled below,
        // one added later is signalled by AddWaitSemaphore. The callback is dropped without being
        // called.
        m_bAbandoned = true;
        m_tSemaphores.Drain([&](CSemaphore* s) { semaphores.Add(s); });
        m_tCallback.Reset();
    }
    // Its waiters return, as those in Wait do.
    semaphores.Drain([](CSemaphore* s) { s->Signal(); });
}

// ---------------------------------------------------------------------------

CDeferredFileHandle::CDeferredFileHandle(const char* path, u32 mode, u64 sizeHint)
    : m_tPath(path), m_uMode(mode), m_uSizeHint(sizeHint) {}

CDeferredFileHandle::~CDeferredFileHandle() {
    m_tReal.Reset();
    // Break the chain link by link so a long FIFO does not recurse.
    Pointer<CDeferredFileRequest> r = m_tFirst;
    m_tFirst.Reset();
    m_tLast.Reset();
    while (r) {
        Pointer<CDeferredFileRequest> next = r->m_tNext;
        r->m_tNext.Reset();
        r = next;
    }
    WakeWaiters();
}

// Goes round again if the count grew between the load and the subtraction. With 2 waiters loaded
// and a third arriving, fetch_sub returns 3, 3 - 2 leaves 1, and the next pass signals that one.
void CDeferredFileHandle::WakeWaiters() {
    for (;;) {
        const u32 n = m_uWaiters.load(std::memory_order_acquire);
        if (n) m_tOpenSemaphore.Signal(n);
        if (m_uWaiters.fetch_sub(n, std::memory_order_acq_rel) - n == 0) break;
    }
}

void CDeferredFileHandle::WaitForOpen() {
    m_tLock.Lock();
    if (m_tReal) {
        m_tLock.Unlock();
        return;
    }
    // Counted under the lock that CompleteOpen holds while it sets m_tReal, so a caller either
    // sees the handle or is included in the wake. The lock must be released before waiting, as
    // CompleteOpen needs it; a signal sent in between is kept by the semaphore.
    m_uWaiters.fetch_add(1, std::memory_order_acq_rel);
    m_tLock.Unlock();
    m_tOpenSemaphore.Wait();
}

Pointer<IFileHandle> CDeferredFileHandle::GetRealHandle() {
    CScopedLock hold(m_tLock);
    return m_tReal;
}

void CDeferredFileHandle::CompleteOpen(const Pointer<IFileHandle>& real) {
    // The real requests are made under the lock, so that they stay in order
    // ahead of any request made once the real handle is set. What callers
    // registered on them is handed over after it: a finished request calls
    // back at once, and a callback may take a lock of its owner whose holder
    // is waiting for this one (a writer starting its next file).
    std::vector<Pointer<CDeferredFileRequest>> issued;
    {
        CScopedLock hold(m_tLock);
        // A failed open stores the shared null handle, so a non-null m_tReal means the open is
        // over, not that it succeeded. Requests then complete with FILE_NOT_OPENED.
        m_tReal = real ? real : CNullFileHandle::Get();
        Pointer<CDeferredFileRequest> r = m_tFirst;
        while (r) {
            if (r->IsCancelled()) {
                r->Abandon();
            } else {
                r->MakeInner(m_tReal.Get());
                issued.push_back(r);
            }
            // The link can be cut here because Forward needs the lock to append, and issued keeps
            // the request alive for HandOver.
            Pointer<CDeferredFileRequest> next = r->m_tNext;
            r->m_tNext.Reset();
            r = next;
        }
        m_tFirst.Reset();
        m_tLast.Reset();
        WakeWaiters();
    }
    for (Pointer<CDeferredFileRequest>& r : issued) r->HandOver();
}

void CDeferredFileHandle::Forward(Pointer<IFileRequest>& out, CDeferredFileRequest::EKind kind, SFileBuffer buffer,
                                  u32 flags, u64 offset, u64 length, u32 argument) {
    // Held across the test and the call, so a request cannot be queued after CompleteOpen has
    // emptied the chain, nor reach the real handle ahead of those already queued.
    CScopedLock hold(m_tLock);
    if (m_tReal) {
        switch (kind) {
            case CDeferredFileRequest::KIND_READ: m_tReal->Read(out, buffer, flags, offset, length); break;
            case CDeferredFileRequest::KIND_WRITE: m_tReal->Write(out, buffer, flags, offset, length); break;
            case CDeferredFileRequest::KIND_QUERY: m_tReal->QueryStatus(out, argument); break;
            case CDeferredFileRequest::KIND_DELETE: m_tReal->Delete(out, argument); break;
            case CDeferredFileRequest::KIND_INFO: m_tReal->GetInfo(out, argument); break;
            case CDeferredFileRequest::KIND_OPERATION8: m_tReal->Operation8(out, argument); break;
        }
        // As for a request made before the open: an operation the file
        // refuses is one it does not support, whenever the open finished.
        if (!out) out = Pointer<IFileRequest>(new CCompletedFileRequest(FILE_NOT_SUPPORTED));
        return;
    }
    CDeferredFileRequest* r = kind == CDeferredFileRequest::KIND_READ || kind == CDeferredFileRequest::KIND_WRITE
                                  ? new CDeferredFileRequest(this, kind, buffer, flags, offset, length)
                                  : new CDeferredFileRequest(this, kind, argument);
    Pointer<CDeferredFileRequest> request(r);
    // Appends at the tail: after A, both ends are A; after B, A links to B and only m_tLast moves,
    // so CompleteOpen issues A, then B.
    if (m_tLast)
        m_tLast->m_tNext = request;
    else
        m_tFirst = request;
    m_tLast = request;
    out = Pointer<IFileRequest>(r);
}

void CDeferredFileHandle::Read(Pointer<IFileRequest>& out, SFileBuffer buffer, u32 flags, u64 offset, u64 length) {
    Forward(out, CDeferredFileRequest::KIND_READ, buffer, flags, offset, length, 0);
}

void CDeferredFileHandle::Write(Pointer<IFileRequest>& out, SFileBuffer buffer, u32 flags, u64 offset, u64 length) {
    Forward(out, CDeferredFileRequest::KIND_WRITE, buffer, flags, offset, length, 0);
}

void CDeferredFileHandle::QueryStatus(Pointer<IFileRequest>& out, u32 argument) {
    Forward(out, CDeferredFileRequest::KIND_QUERY, SFileBuffer(), 0, 0, 0, argument);
}

void CDeferredFileHandle::Delete(Pointer<IFileRequest>& out, u32 argument) {
    Forward(out, CDeferredFileRequest::KIND_DELETE, SFileBuffer(), 0, 0, 0, argument);
}

void CDeferredFileHandle::GetInfo(Pointer<IFileRequest>& out, u32 argument) {
    Forward(out, CDeferredFileRequest::KIND_INFO, SFileBuffer(), 0, 0, 0, argument);
}

void CDeferredFileHandle::Operation8(Pointer<IFileRequest>& out, u32 argument) {
    Forward(out, CDeferredFileRequest::KIND_OPERATION8, SFileBuffer(), 0, 0, 0, argument);
}

// Blocks for the open, unlike the requests, because the visitor's result is returned directly.
// After a failed open the null handle answers 1.
u32 CDeferredFileHandle::Enumerate(const char* path, IDirectoryVisitor* visitor) {
    WaitForOpen();
    Pointer<IFileHandle> real = GetRealHandle();
    return real ? real->Enumerate(path, visitor) : FILE_FAILED;
}

f32 CDeferredFileHandle::GetProgress() {
    Pointer<IFileHandle> real = GetRealHandle();
    return real ? real->GetProgress() : 0.0f;
}

// Does not wait: FILE_FAILED can mean not open yet as well as failed. Call WaitForOpen first to
// tell them apart.
u32 CDeferredFileHandle::GetOpenStatus() {
    Pointer<IFileHandle> real = GetRealHandle();
    return real ? real->GetOpenStatus() : FILE_FAILED;
}
