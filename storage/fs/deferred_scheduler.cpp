/*
 * Opens queued handles one at a time on its own thread. Enqueue links a handle and signals m_tWork
 * once; Run takes the head, has the manager resolve it through Process, and unlinks it afterwards.
 */
#include "storage/fs/deferred_scheduler.h"

#include "storage/fs/file_system_manager.h"

CDeferredFileHandleScheduler::CDeferredFileHandleScheduler(FileSystemManager* manager)
    : CThread("CDeferredFileHandleScheduler"), m_pManager(manager) {}

CDeferredFileHandleScheduler::~CDeferredFileHandleScheduler() {
    RequestStop();
    Stop();
    m_tFirst.Reset();
    m_tLast.Reset();
}

void CDeferredFileHandleScheduler::RequestStop() {
    // Stored before the signal, so the thread woken by it finds the flag set.
    m_uStop.store(1, std::memory_order_seq_cst);
    m_tWork.Signal();
}

void CDeferredFileHandleScheduler::Enqueue(const Pointer<CDeferredFileHandle>& handle) {
    // No thread to open it: the open fails now instead of being waited on
    // for ever.
    if (GetStartError() != 0) {
        handle->CompleteOpen(Pointer<IFileHandle>());
        return;
    }
    {
        CScopedLock hold(m_tQueueLock);
        if (m_tLast)
            m_tLast->m_tNext = handle;
        else
            m_tFirst = handle;
        m_tLast = handle;
        ++m_uCount;
    }
    m_tWork.Signal();
}

u32 CDeferredFileHandleScheduler::GetQueuedCount() {
    CScopedLock hold(m_tQueueLock);
    return m_uCount;
}

// A mode above MODE_UPDATE, such as 3, skips the manager and completes as a failed open, so its
// waiters are still released.
void CDeferredFileHandleScheduler::Process(CDeferredFileHandle* handle) {
    Pointer<IFileHandle> real;
    const u32 mode = handle->GetMode();
    if (mode <= CDeferredFileHandle::MODE_UPDATE)
        m_pManager->ResolveOpen(mode, real, handle->GetPath(), handle->GetSizeHint());
    handle->CompleteOpen(real);
}

void CDeferredFileHandleScheduler::Run() {
    bool stopSeen = false;
    for (;;) {
        m_tWork.Wait();
        Pointer<CDeferredFileHandle> handle;
        bool end = false;
        {
            CScopedLock hold(m_tQueueLock);
            handle = m_tFirst;
            end = stopSeen && (!m_tFirst || m_tFirst.Get() == m_tLast.Get());
        }
        if (handle) {
            // Runs without the queue lock, so Enqueue is not held up by a slow open. The head
            // stays linked meanwhile: it still counts as queued, and new handles are appended
            // behind it.
            Process(handle.Get());
            CScopedLock hold(m_tQueueLock);
            m_tFirst = handle->m_tNext;
            handle->m_tNext.Reset();
            --m_uCount;
            if (!m_tFirst) m_tLast.Reset();
        }
        handle.Reset();
        stopSeen = m_uStop.load(std::memory_order_seq_cst) != 0;
        if (end) return;
    }
}
