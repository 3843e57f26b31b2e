#pragma once
// What the manager's opens hand back at once: a handle whose file the
// scheduler thread opens later. Requests made before the open are kept and
// issued on the real handle, in order, when it is there.
#include "storage/fs/file_request.h"

#include <atomic>

class CDeferredFileHandle;

class CDeferredFileRequest : public IFileRequest {
public:
    enum EKind : u32 { KIND_READ, KIND_WRITE, KIND_QUERY, KIND_DELETE, KIND_INFO, KIND_OPERATION8 };

    CDeferredFileRequest(CDeferredFileHandle* owner, EKind kind, SFileBuffer buffer, u32 flags, u64 offset, u64 length);
    CDeferredFileRequest(CDeferredFileHandle* owner, EKind kind, u32 argument);

    bool IsComplete() override;
    void Wait() override;
    void AddWaitSemaphore(CSemaphore* semaphore) override;
    void RemoveWaitSemaphore(CSemaphore* semaphore) override;
    void SetCallback(const FileRequestCallback& callback) override;
    u32 GetStatus() override;
    SFileBuffer GetBuffer() override;
    u64 GetOffset() override;
    u64 GetSize() override;
    u64 GetTransferred() override;
    u64 GetReserved() override;
    void Cancel() override;
    // Makes the real request on the opened handle and hands over what the
    // caller registered.
    virtual void Issue(IFileHandle* real);
    // The two halves of Issue: the scheduler makes the real request under
    // the owner's lock and hands over the waiters and the callback outside it.
    void MakeInner(IFileHandle* real);
    void HandOver();
    // A request cancelled before the open is never issued: its semaphore
    // waiters are let go instead.
    void Abandon();

    bool IsCancelled() const { return m_uCancelled.load(std::memory_order_acquire) != 0; }
    Pointer<CDeferredFileRequest> m_tNext;

private:
    Pointer<IFileRequest> Inner();

    Pointer<IFileRequest> m_tInner;
    Pointer<CDeferredFileHandle> m_tOwner;
    std::atomic<u32> m_uCancelled{0};
    bool m_bAbandoned = false;  // under m_tLock
    CWaitSemaphores m_tSemaphores;
    FileRequestCallback m_tCallback;
    // Taken from the two above when the real request is made, until handed over.
    CWaitSemaphores m_tHanding;
    FileRequestCallback m_tHandingCallback;
    CMutex m_tLock;
    EKind m_eKind;
    SFileBuffer m_tBuffer;
    u32 m_uFlags = 0;
    u64 m_uOffset = 0;
    u64 m_uLength = 0;
    u32 m_uArgument = 0;
};

class CDeferredFileHandle : public IFileHandle {
public:
    enum : u32 { MODE_READ = 0, MODE_WRITE = 1, MODE_UPDATE = 2 };

    CDeferredFileHandle(const char* path, u32 mode, u64 sizeHint);
    ~CDeferredFileHandle() override;

    void Read(Pointer<IFileRequest>& out, SFileBuffer buffer, u32 flags, u64 offset, u64 length) override;
    void Write(Pointer<IFileRequest>& out, SFileBuffer buffer, u32 flags, u64 offset, u64 length) override;
    void QueryStatus(Pointer<IFileRequest>& out, u32 argument) override;
    void Delete(Pointer<IFileRequest>& out, u32 argument) override;
    void GetInfo(Pointer<IFileRequest>& out, u32 argument) override;
    void Operation8(Pointer<IFileRequest>& out, u32 argument) override;
    u32 Enumerate(const char* path, IDirectoryVisitor* visitor) override;
    f32 GetProgress() override;
    u32 GetOpenStatus() override;

    const char* GetPath() const { return m_tPath.c_str(); }
    u32 GetMode() const { return m_uMode; }
    u64 GetSizeHint() const { return m_uSizeHint; }
    // Blocks until the scheduler has set the real handle.
    void WaitForOpen();
    // Scheduler side: set the real handle, issue what is pending, wake waiters.
    void CompleteOpen(const Pointer<IFileHandle>& real);
    Pointer<IFileHandle> GetRealHandle();

    Pointer<CDeferredFileHandle> m_tNext;  // scheduler queue link

private:
    void Forward(Pointer<IFileRequest>& out, CDeferredFileRequest::EKind kind, SFileBuffer buffer, u32 flags, u64 offset,
                 u64 length, u32 argument);
    void WakeWaiters();

    CFixedString<260> m_tPath;
    u32 m_uMode;
    u64 m_uSizeHint;
    std::atomic<u32> m_uWaiters{0};
    CSemaphore m_tOpenSemaphore;
    CMutex m_tLock;
    Pointer<IFileHandle> m_tReal;
    Pointer<CDeferredFileRequest> m_tFirst;
    Pointer<CDeferredFileRequest> m_tLast;
};
