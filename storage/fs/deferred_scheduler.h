#pragma once
// The one thread that opens deferred handles, in the order they were made.
// When its thread could not be made, every open fails at once.
#include "core/thread/thread.h"
#include "storage/fs/deferred_handle.h"

#include <atomic>

class FileSystemManager;

class CDeferredFileHandleScheduler : public CThread {
public:
    explicit CDeferredFileHandleScheduler(FileSystemManager* manager);
    ~CDeferredFileHandleScheduler() override;

    void Enqueue(const Pointer<CDeferredFileHandle>& handle);
    void Process(CDeferredFileHandle* handle);
    void RequestStop();
    u32 GetQueuedCount();

protected:
    void Run() override;

private:
    FileSystemManager* m_pManager;
    CMutex m_tQueueLock;
    Pointer<CDeferredFileHandle> m_tFirst;
    Pointer<CDeferredFileHandle> m_tLast;
    u32 m_uCount = 0;
    CSemaphore m_tWork;
    std::atomic<u32> m_uStop{0};
};
