/*
 * Serves one block of bytes as a file under any path, with reads finished by a single worker
 * thread. A handle's Read queues a request; the worker pops it, copies what bytes exist at that
 * offset and completes it with the true count, while the other handle operations answer at once on
 * the calling thread. One mutex guards the queue, the read counter and the stop flag; the bytes
 * and the claimed size are set before the thread starts and need no lock. Handles point back to
 * the file system, so it must outlive them.
 */
#pragma once
// A file system with one file that says it is longer than the bytes it
// gives: as a file truncated between its size query and its read. Reads
// complete on a worker thread, in order, so callers see real asynchrony.
#include "storage/fs/file_request.h"

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

class CWorkerFilesystem : public IFilesystem {
public:
    // The thread starts in the constructor body, when the mutex, queue and flags that Run uses
    // already exist.
    CWorkerFilesystem(std::vector<u8> bytes, u64 claimedSize) : m_bytes(std::move(bytes)), m_uClaimed(claimedSize) {
        m_worker = std::thread([this] { Run(); });
    }
    // The flag is set under the mutex so the worker can't miss it between testing its condition
    // and going to sleep. The join must come before the members go, since Run uses them to its
    // end.
    ~CWorkerFilesystem() override {
        {
            std::lock_guard<std::mutex> l(m_mutex);
            m_bStop = true;
        }
        m_wake.notify_all();
        m_worker.join();
    }
    bool OnUnmount() override { return true; }
    void OpenRead(Pointer<IFileHandle>& out, const char*) override { out = Pointer<IFileHandle>(new CHandle(this)); }
    void OpenWrite(Pointer<IFileHandle>& out, const char*, u64) override { out.Reset(); }
    void OpenUpdate(Pointer<IFileHandle>& out, const char*, u64) override { out.Reset(); }
    const char* GetName() override { return "WorkerFileSystem"; }

    // Counts reads as they are queued, so a read still waiting for the worker is included.
    u32 ReadsIssued() {
        std::lock_guard<std::mutex> l(m_mutex);
        return m_uReads;
    }

private:
    class CRequest : public CFileRequest {
    public:
        CRequest(SFileBuffer b, u64 offset, u64 size) {
            m_tBuffer = b;
            m_uOffset = offset;
            m_uSize = size;
        }
        u64 Offset() const { return m_uOffset; }
        u64 Size() const { return m_uSize; }
        void* Data() const { return m_tBuffer.pData; }
    };

    class CHandle : public IFileHandle {
    public:
        explicit CHandle(CWorkerFilesystem* fs) : m_pFs(fs) {}
        void Read(Pointer<IFileRequest>& out, SFileBuffer b, u32, u64 offset, u64 length) override {
            Pointer<CRequest> r(new CRequest(b, offset, length));
            // The caller gets its request before it is queued, because the worker may complete it
            // at any moment after that.
            out = Pointer<IFileRequest>(r.Get());
            m_pFs->Queue(r);
        }
        void Write(Pointer<IFileRequest>& out, SFileBuffer, u32, u64, u64) override { Done(out, FILE_NOT_SUPPORTED, 0); }
        void QueryStatus(Pointer<IFileRequest>& out, u32) override { Done(out, FILE_OK, 0); }
        void Delete(Pointer<IFileRequest>& out, u32) override { Done(out, FILE_NOT_SUPPORTED, 0); }
        // Reports the claimed size, not m_bytes.size(). With 100 claimed and 60 held, a reader
        // that asks for 100 bytes gets 60.
        void GetInfo(Pointer<IFileRequest>& out, u32) override { Done(out, FILE_OK, m_pFs->m_uClaimed); }
        void Operation8(Pointer<IFileRequest>& out, u32) override { out.Reset(); }
        u32 Enumerate(const char*, IDirectoryVisitor*) override { return 0; }
        f32 GetProgress() override { return 1.0f; }
        u32 GetOpenStatus() override { return FILE_OK; }

    private:
        static void Done(Pointer<IFileRequest>& out, u32 status, u64 size) {
            CRequest* r = new CRequest(SFileBuffer(), 0, size);
            out = Pointer<IFileRequest>(r);
            // Size and status are stored before Complete, so they are in place when the request is
            // seen as finished.
            r->SetFileSize(size);
            r->SetStatus(status);
            r->Complete();
        }
        CWorkerFilesystem* m_pFs;
    };

    void Queue(const Pointer<CRequest>& r) {
        {
            std::lock_guard<std::mutex> l(m_mutex);
            m_queue.push_back(r);
            ++m_uReads;
        }
        m_wake.notify_all();
    }

    void Run() {
        for (;;) {
            // Declared outside the locked block: the copy and Complete run without the mutex, so
            // code run by a completion can queue another read without deadlock.
            Pointer<CRequest> r;
            {
                std::unique_lock<std::mutex> l(m_mutex);
                m_wake.wait(l, [this] { return m_bStop || !m_queue.empty(); });
                // A stop ends the loop only once the queue is empty, so reads already queued still
                // complete.
                if (m_queue.empty()) return;
                r = m_queue.front();
                m_queue.pop_front();
            }
            u64 n = 0;
            // The offset test comes first because the unsigned subtraction would wrap. With 10
            // bytes, offset 8 and size 4 give 2, and offset 12 gives 0.
            if (r->Offset() < m_bytes.size()) n = std::min<u64>(r->Size(), m_bytes.size() - r->Offset());
            if (n) std::memcpy(r->Data(), m_bytes.data() + r->Offset(), size_t(n));
            // A short read is still FILE_OK; only the count n shows it.
            r->SetResult(FILE_OK, n);
            r->Complete();
        }
    }

    std::vector<u8> m_bytes;
    u64 m_uClaimed;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Pointer<CRequest>> m_queue;
    u32 m_uReads = 0;
    bool m_bStop = false;
    std::thread m_worker;
};
