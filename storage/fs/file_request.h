#pragma once
// Base of asynchronous requests: completion by condition variable, by
// semaphore or by callback, and the request that is complete at birth.
#include "storage/fs/file_types.h"

#include <atomic>
#include <pthread.h>

// Semaphores to signal once when a request completes; at most 128 are kept.
class CWaitSemaphores {
public:
    static constexpr u32 kMax = 128;
    void Add(CSemaphore* semaphore) {
        if (m_uCount < kMax) m_apSemaphores[m_uCount++] = semaphore;
    }
    // Removes the first occurrence and keeps the order of the others.
    void Remove(CSemaphore* semaphore);
    // Hands every kept semaphore to fn, in order, and forgets them.
    template <class Fn>
    void Drain(Fn&& fn) {
        const u32 n = m_uCount;
        m_uCount = 0;
        for (u32 i = 0; i < n; ++i) fn(m_apSemaphores[i]);
    }

private:
    CSemaphore* m_apSemaphores[kMax];
    u32 m_uCount = 0;
};

class CFileRequest : public IFileRequest {
public:
    static constexpr u32 kMaxWaitSemaphores = CWaitSemaphores::kMax;

    CFileRequest();
    // A request for a transfer of size bytes at offset into buffer.
    CFileRequest(SFileBuffer buffer, u64 offset, u64 size);
    ~CFileRequest() override;

    bool IsComplete() override;
    void Wait() override;
    void AddWaitSemaphore(CSemaphore* semaphore) override;
    void RemoveWaitSemaphore(CSemaphore* semaphore) override;
    void SetCallback(const FileRequestCallback& callback) override;
    // Operation results; a file system stores them before Complete.
    u32 GetStatus() override { return m_uStatus.load(std::memory_order_acquire); }
    SFileBuffer GetBuffer() override { return m_tBuffer; }
    u64 GetOffset() override { return m_uOffset; }
    u64 GetSize() override { return m_uSize; }
    u64 GetTransferred() override { return m_uTransferred; }
    u64 GetReserved() override { return 0; }
    void Cancel() override;
    virtual void Complete();

    void SetStatus(u32 status) { m_uStatus.store(status, std::memory_order_release); }
    void SetResult(u32 status, u64 transferred) {
        m_uTransferred = transferred;
        SetStatus(status);
    }
    void SetFileSize(u64 size) { m_uSize = size; }
    // Makes a completed request pending again for a new transfer; false,
    // and nothing changed, while it is still pending. Only for a request
    // that nobody but its maker holds (CKeptFileRequest).
    bool Rearm(SFileBuffer buffer, u64 offset, u64 size);

protected:
    SFileBuffer m_tBuffer;
    u64 m_uOffset = 0;
    u64 m_uSize = 0;
    u64 m_uTransferred = 0;

private:
    void CompleteLocked(bool destroying);

    CMutex m_tWaitMutex;  // with the condition: Wait's own, apart from the request lock
    pthread_cond_t m_tCondition;
    u32 m_uWaiters = 0;
    u32 m_uSignalled = 0;
    std::atomic<u32> m_uComplete{0};
    std::atomic<u32> m_uStatus{FILE_PENDING};
    CWaitSemaphores m_tSemaphores;
    CMutex m_tRequestLock;
    FileRequestCallback m_tCallback;
};

// The request a handle keeps and hands out again once every other holder
// has let it go, so that a steady loop of reads allocates nothing. Any
// number of threads may take at once: a request still held elsewhere is
// never reused; the taker then gets a new one, which is kept instead.
template <class T>
class CKeptFileRequest {
public:
    T* Take(Pointer<IFileRequest>& out, SFileBuffer buffer, u64 offset, u64 size) {
        // The caller's previous request may well be the kept one.
        out.Reset();
        CScopedLock hold(m_tLock);
        T* r = m_tKept.Get();
        // Only this holder can hand out a new reference, and only under the
        // lock: a count of 1 stays 1 until it does.
        if (!r || r->GetRefCount() != 1 || !r->Rearm(buffer, offset, size)) {
            r = new T(buffer, offset, size);
            m_tKept = r;
        }
        out = Pointer<IFileRequest>(r);
        return r;
    }

private:
    CMutex m_tLock;
    Pointer<T> m_tKept;
};

class CCompletedFileRequest : public IFileRequest {
public:
    CCompletedFileRequest(u32 status, SFileBuffer buffer = SFileBuffer()) : m_tBuffer(buffer), m_uStatus(status) {}
    bool IsComplete() override { return true; }
    void Wait() override {}
    void AddWaitSemaphore(CSemaphore* semaphore) override {
        if (semaphore) semaphore->Signal();
    }
    void RemoveWaitSemaphore(CSemaphore*) override {}
    void SetCallback(const FileRequestCallback& callback) override {
        if (callback.IsBound()) callback(Pointer<IFileRequest>(this));
    }
    u32 GetStatus() override { return m_uStatus; }
    SFileBuffer GetBuffer() override { return m_tBuffer; }
    u64 GetOffset() override { return 0; }
    u64 GetSize() override { return 0; }
    u64 GetTransferred() override { return 0; }
    u64 GetReserved() override { return 0; }
    void Cancel() override {}

private:
    SFileBuffer m_tBuffer;
    u32 m_uStatus;
};

// The shared handle given to every deferred handle whose open failed.
class CNullFileHandle : public IFileHandle {
public:
    static Pointer<IFileHandle> Get();

    void Read(Pointer<IFileRequest>& out, SFileBuffer, u32, u64, u64) override { out = m_tRequest; }
    void Write(Pointer<IFileRequest>& out, SFileBuffer, u32, u64, u64) override { out = m_tRequest; }
    void QueryStatus(Pointer<IFileRequest>& out, u32) override { out = m_tRequest; }
    void Delete(Pointer<IFileRequest>& out, u32) override { out = m_tRequest; }
    void GetInfo(Pointer<IFileRequest>& out, u32) override { out = m_tRequest; }
    void Operation8(Pointer<IFileRequest>& out, u32) override { out = m_tRequest; }
    u32 Enumerate(const char*, IDirectoryVisitor*) override { return 1; }
    f32 GetProgress() override { return 0.0f; }
    u32 GetOpenStatus() override { return FILE_FAILED; }

private:
    CNullFileHandle() : m_tRequest(new CCompletedFileRequest(FILE_NOT_OPENED)) {}
    Pointer<IFileRequest> m_tRequest;
};
