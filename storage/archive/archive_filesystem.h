#pragma once
// Files inside the open archives, as a read-only mountable file system.
// A stored entry of an archive read from the device is read on the calling
// thread, straight from the archive file into the caller's buffer. One
// worker thread serves every other read: stored entries of an archive held
// in memory through its file cache, compressed entries through the block
// cache and one zlib stream. Reads never go past their entry.
#include "core/stream/compression.h"
#include "core/thread/thread.h"
#include "storage/archive/block_cache.h"
#include "storage/archive/far_format.h"
#include "storage/archive/file_input_source.h"
#include "storage/fs/file_request.h"

#include <atomic>

class CArchive;
class IAllocPool;
class CArchiveFilesystem;
struct SFileCacheRecord;

// The bytes the inflate stream pulls: the current compressed entry's, from
// the block cache or from an archive held in memory.
class CArchiveInputSource : public CFileInputSource {
public:
    void Set(CArchiveBlockCache* cache, SFileCacheRecord* memory, u64 dataStart, u64 inputLength);
    void Clear() { Set(nullptr, nullptr, 0, 0); }
    // Bounded by the entry's stored length; a failed block read ends it.
    u32 Read(void* destination, u64 count, u64* countRead) override;
    bool Failed() const { return m_failed; }

private:
    CArchiveBlockCache* m_pCache = nullptr;
    SFileCacheRecord* m_pMemory = nullptr;
    u64 m_inputLength = 0;
    bool m_failed = false;
};

// Memory of recycled handles or requests: after warm-up no read allocates.
// Nothing is freed before the file system goes.
class CArchiveObjectPool {
public:
    // The blocks come from the heap current when the pool is made: the pool
    // keeps them as long as its filesystem lives, past any heap a caller of
    // Take() may have pushed for the moment.
    explicit CArchiveObjectPool(size_t size);
    ~CArchiveObjectPool();
    CArchiveObjectPool(const CArchiveObjectPool&) = delete;
    CArchiveObjectPool& operator=(const CArchiveObjectPool&) = delete;
    void* Take();
    void Recycle(void* memory);  // of an object already destroyed

private:
    struct SFree {
        SFree* next;
    };
    size_t m_size;
    IAllocPool* m_pHeap = nullptr;
    CMutex m_lock;
    SFree* m_pFree = nullptr;
};

class CArchiveFileHandle : public IFileHandle {
public:
    void Destroy() override;

    void Read(Pointer<IFileRequest>& out, SFileBuffer buffer, u32 flags, u64 offset, u64 length) override;
    void Write(Pointer<IFileRequest>& out, SFileBuffer buffer, u32 flags, u64 offset, u64 length) override;
    void QueryStatus(Pointer<IFileRequest>& out, u32 argument) override;
    void Delete(Pointer<IFileRequest>& out, u32 argument) override;
    void GetInfo(Pointer<IFileRequest>& out, u32 argument) override;
    void Operation8(Pointer<IFileRequest>& out, u32) override { out.Reset(); }
    u32 Enumerate(const char*, IDirectoryVisitor*) override { return 0; }
    f32 GetProgress() override { return 1.0f; }
    u32 GetOpenStatus() override { return FILE_OK; }

    const char* GetPath() const { return m_path.c_str(); }
    u64 GetPosition() const { return m_position; }

private:
    friend class CArchiveFilesystem;
    CArchiveFileHandle() = default;
    ~CArchiveFileHandle() override = default;

    Pointer<CArchiveFilesystem> m_fs;
    CFixedString<512> m_path;
    CArchive* m_pArchive = nullptr;
    u64 m_archiveSerial = 0;
    const Far::SFarEntry* m_pEntry = nullptr;
    // The entry's size as opened: the entry goes with its archive's
    // contents, which a handle may outlive.
    u64 m_size = 0;
    u64 m_position = 0;
    // Reads served on callers' threads go one at a time, in the order made.
    CMutex m_readLock;
};

class CArchiveFileRequest : public CFileRequest {
public:
    enum EKind : u32 {
        KIND_QUERY = 0,
        KIND_READ = 1,
        KIND_WRITE = 2,
        KIND_DELETE = 3,
        KIND_INFO = 4,
        KIND_STOP = 8,
        KIND_NOTIFY = 9,  // forget an archive that is being closed
    };

    void Destroy() override;
    void Cancel() override;
    // Polls briefly before sleeping: most reads finish within the time a
    // sleeping thread takes to be woken.
    void Wait() override;
    bool IsCancelled() const { return m_cancelled.load() != 0; }

private:
    friend class CArchiveFilesystem;
    friend class CArchiveFileHandle;
    CArchiveFileRequest() = default;
    ~CArchiveFileRequest() override = default;

    Pointer<CArchiveFilesystem> m_fs;
    Pointer<CArchiveFileHandle> m_handle;
    u32 m_kind = KIND_QUERY;
    std::atomic<u32> m_cancelled{0};
    CFixedString<260> m_notifyPath;
    CArchiveFileRequest* m_pNext = nullptr;  // work queue and free list
};

class CArchiveFilesystem : public IFilesystem {
public:
    // Makes the file system, starts its worker and mounts it; answers the
    // mount's result.
    static u32 Create(const char* mountName, u32 order, u32* outId);
    static CArchiveFilesystem* Get();

    bool OnUnmount() override;
    void OpenRead(Pointer<IFileHandle>& out, const char* path) override;
    void OpenWrite(Pointer<IFileHandle>& out, const char*, u64) override { out.Reset(); }
    void OpenUpdate(Pointer<IFileHandle>& out, const char*, u64) override { out.Reset(); }
    const char* GetName() override { return "ArchiveFileSystem"; }
    void Notify(u32 argument) override;

    // Forgets the archive of that path if it is the one now open. Runs on
    // the worker behind the reads already queued, and returns when done, so
    // no read of the archive is running once the caller goes on.
    void ForgetArchive(const char* archivePath);

    void WorkerStep();

    CArchiveFilesystem();
    ~CArchiveFilesystem() override;

private:
    friend class CArchiveFileHandle;
    friend class CArchiveFileRequest;

    class CWorker : public CThread {
    public:
        explicit CWorker(CArchiveFilesystem* fs) : CThread("CArchiveFilesystem"), m_pFs(fs) {}
        ~CWorker() override { Stop(); }
        void Run() override { m_pFs->WorkerStep(); }

    private:
        CArchiveFilesystem* m_pFs;
    };

    CArchiveFileRequest* TakeRequest(CArchiveFileHandle* handle, u32 kind);
    void Queue(CArchiveFileRequest* request);
    CArchiveFileRequest* PopRequest();
    void CompleteRequest(CArchiveFileRequest* request, u32 status);
    void CompleteNow(CArchiveFileRequest* request, u32 status, u64 size, Pointer<IFileRequest>& out);

    // A stored entry of an archive on the device, on the calling thread:
    // false when the read must go to the worker instead.
    bool ReadStoredNow(CArchiveFileHandle* handle, CArchiveFileRequest* request);
    void Process(CArchiveFileRequest* request);
    void ProcessNotify(CArchiveFileRequest* request);
    u32 ReadEntry(CArchiveFileRequest* request, CArchive* archive);
    void SwitchArchive(CArchive* archive, bool& opened);

    CArchiveObjectPool m_handles{sizeof(CArchiveFileHandle)};
    CArchiveObjectPool m_requests{sizeof(CArchiveFileRequest)};
    CWorker m_worker;
    const Far::SFarEntry* m_pCurrentEntry = nullptr;  // of the inflate stream
    u64 m_inflated = 0;  // bytes the stream has produced
    // Set when a handle goes: the next read starts its stream again.
    std::atomic<u32> m_forgetEntry{0};
    CFixedString<260> m_currentPath;
    Pointer<IFileHandle> m_currentFile;
    CArchiveInputSource m_input;
    CInflateInputStream m_inflate;
    CSemaphore m_work{0};
    CSemaphore m_finished{0};
    CArchiveBlockCache m_blocks;

    CMutex m_queueLock;
    CArchiveFileRequest* m_pQueueHead = nullptr;
    CArchiveFileRequest* m_pQueueTail = nullptr;

    std::atomic<bool> m_running{false};
};
