#include "storage/fs/file_request.h"

#include <atomic>

void IFilesystem::Query(Pointer<IFileRequest>& out, const char* path, u32 argument) {
    out.Reset();
    Pointer<IFileHandle> handle;
    OpenRead(handle, path);
    if (handle) handle->QueryStatus(out, argument);
}

void CWaitSemaphores::Remove(CSemaphore* semaphore) {
    for (u32 i = 0; i < m_uCount; ++i) {
        if (m_apSemaphores[i] == semaphore) {
            for (u32 j = i + 1; j < m_uCount; ++j) m_apSemaphores[j - 1] = m_apSemaphores[j];
            --m_uCount;
            return;
        }
    }
}

CFileRequest::CFileRequest() { pthread_cond_init(&m_tCondition, nullptr); }

CFileRequest::CFileRequest(SFileBuffer buffer, u64 offset, u64 size) : CFileRequest() {
    m_tBuffer = buffer;
    m_uOffset = offset;
    m_uSize = size;
}

CFileRequest::~CFileRequest() {
    // Nobody may be left waiting on, or called back by, a request that is gone.
    if (!m_uComplete.load(std::memory_order_acquire)) CompleteLocked(true);
    pthread_cond_destroy(&m_tCondition);
}

bool CFileRequest::IsComplete() { return m_uComplete.load(std::memory_order_seq_cst) != 0; }

void CFileRequest::Wait() {
    m_tWaitMutex.Lock();
    while (!m_uSignalled) {
        ++m_uWaiters;
        pthread_cond_wait(&m_tCondition, m_tWaitMutex.Native());
        --m_uWaiters;
    }
    m_tWaitMutex.Unlock();
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

void CFileRequest::AddWaitSemaphore(CSemaphore* semaphore) {
    if (!semaphore) return;
    CScopedLock hold(m_tRequestLock);
    if (IsComplete())
        semaphore->Signal();
    else
        m_tSemaphores.Add(semaphore);
}

void CFileRequest::RemoveWaitSemaphore(CSemaphore* semaphore) {
    CScopedLock hold(m_tRequestLock);
    m_tSemaphores.Remove(semaphore);
}

void CFileRequest::SetCallback(const FileRequestCallback& callback) {
    // The callback may drop its owner's last reference to this request: keep
    // the request alive until the call is over, and call it outside the lock.
    Pointer<IFileRequest> self(this);
    bool callNow = false;
    {
        CScopedLock hold(m_tRequestLock);
        m_tCallback = callback;
        if (IsComplete() && callback.IsBound()) {
            m_tCallback.Reset();
            callNow = true;
        }
    }
    if (callNow) callback(self);
}

void CFileRequest::Cancel() {
    if (!IsComplete()) SetStatus(FILE_CANCELLED);
}

bool CFileRequest::Rearm(SFileBuffer buffer, u64 offset, u64 size) {
    CScopedLock hold(m_tRequestLock);
    if (!IsComplete()) return false;
    // Completion gave every semaphore its signal and dropped the callback.
    m_tWaitMutex.Lock();
    m_uSignalled = 0;
    m_tWaitMutex.Unlock();
    m_tBuffer = buffer;
    m_uOffset = offset;
    m_uSize = size;
    m_uTransferred = 0;
    SetStatus(FILE_PENDING);
    m_uComplete.store(0, std::memory_order_seq_cst);
    return true;
}

void CFileRequest::Complete() { CompleteLocked(false); }

void CFileRequest::CompleteLocked(bool destroying) {
    CScopedLock hold(m_tRequestLock);
    if (m_uComplete.exchange(1, std::memory_order_seq_cst)) return;
    if (destroying && GetStatus() == FILE_PENDING) SetStatus(FILE_CANCELLED);
    m_tWaitMutex.Lock();
    if (!m_uSignalled) {
        m_uSignalled = 1;
        pthread_cond_broadcast(&m_tCondition);
    }
    m_tWaitMutex.Unlock();
    m_tSemaphores.Drain([](CSemaphore* s) { s->Signal(); });
    if (m_tCallback.IsBound()) {
        FileRequestCallback callback = m_tCallback;
        m_tCallback.Reset();
        if (destroying) {
            // The count is already 0: an extra reference keeps the pointer
            // handed to the callback from destroying the object a second time.
            AddRef();
        }
        callback(Pointer<IFileRequest>(this));
    }
}

Pointer<IFileHandle> CNullFileHandle::Get() {
    static Pointer<IFileHandle> s_tHandle(new CNullFileHandle);
    return s_tHandle;
}
