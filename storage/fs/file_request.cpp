#include "storage/fs/file_request.h"

#include <atomic>

void IFilesystem::Query(Pointer<IFileRequest>& out, const char* path, u32 argument) {
    out.Reset();
    Pointer<IFileHandle> handle;
    OpenRead(handle, path);
    if (handle) handle->QueryStatus(out, argument);
}

CFileRequest::CFileRequest() {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_tMutex, &attr);
    pthread_mutexattr_destroy(&attr);
    pthread_cond_init(&m_tCondition, nullptr);
}

CFileRequest::~CFileRequest() {
    // Nobody may be left waiting on, or called back by, a request that is gone.
    if (!m_uComplete.load(std::memory_order_acquire)) CompleteLocked(true);
    pthread_cond_destroy(&m_tCondition);
    pthread_mutex_destroy(&m_tMutex);
}

bool CFileRequest::IsComplete() { return m_uComplete.load(std::memory_order_seq_cst) != 0; }

void CFileRequest::Wait() {
    pthread_mutex_lock(&m_tMutex);
    while (!m_uSignalled) {
        ++m_uWaiters;
        pthread_cond_wait(&m_tCondition, &m_tMutex);
        --m_uWaiters;
    }
    pthread_mutex_unlock(&m_tMutex);
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

void CFileRequest::AddWaitSemaphore(CSemaphore* semaphore) {
    if (!semaphore) return;
    CScopedLock hold(m_tRequestLock);
    if (IsComplete()) {
        semaphore->Signal();
    } else if (m_uSemaphoreCount < kMaxWaitSemaphores) {
        m_apSemaphores[m_uSemaphoreCount++] = semaphore;
    }
}

void CFileRequest::RemoveWaitSemaphore(CSemaphore* semaphore) {
    CScopedLock hold(m_tRequestLock);
    for (u32 i = 0; i < m_uSemaphoreCount; ++i) {
        if (m_apSemaphores[i] == semaphore) {
            for (u32 j = i + 1; j < m_uSemaphoreCount; ++j) m_apSemaphores[j - 1] = m_apSemaphores[j];
            --m_uSemaphoreCount;
            return;
        }
    }
}

void CFileRequest::SetCallback(const FileRequestCallback& callback) {
    CScopedLock hold(m_tRequestLock);
    m_tCallback = callback;
    if (IsComplete() && callback.IsBound()) {
        m_tCallback.Reset();
        callback(Pointer<IFileRequest>(this));
    }
}

void CFileRequest::Cancel() {
    if (!IsComplete()) SetStatus(FILE_CANCELLED);
}

void CFileRequest::Complete() { CompleteLocked(false); }

void CFileRequest::CompleteLocked(bool destroying) {
    CScopedLock hold(m_tRequestLock);
    if (m_uComplete.exchange(1, std::memory_order_seq_cst)) return;
    if (destroying && GetStatus() == FILE_PENDING) SetStatus(FILE_CANCELLED);
    pthread_mutex_lock(&m_tMutex);
    if (!m_uSignalled) {
        m_uSignalled = 1;
        pthread_cond_broadcast(&m_tCondition);
    }
    pthread_mutex_unlock(&m_tMutex);
    for (u32 i = 0; i < m_uSemaphoreCount; ++i) m_apSemaphores[i]->Signal();
    m_uSemaphoreCount = 0;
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
