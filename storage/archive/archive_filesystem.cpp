#include "storage/archive/archive_filesystem.h"

#include "core/memory/heap_manager.h"
#include "storage/archive/archive_table.h"
#include "storage/archive/file_cache.h"
#include "storage/fs/file_system_manager.h"

#include <chrono>
#include <cstddef>
#include <cstring>
#include <new>

namespace {

std::atomic<CArchiveFilesystem*> s_pArchiveFs{nullptr};

// How long a waiter polls before it sleeps. A thread woken from sleep starts
// some tens of microseconds late, as long as a 1 MiB read from the page cache
// takes; polling this long costs little when the work is longer.
constexpr auto kPollTime = std::chrono::microseconds(60);

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Polls `done` until it answers true or the poll time is over.
template <class Done>
bool PollFor(Done done) {
    if (done()) return true;
    const auto end = std::chrono::steady_clock::now() + kPollTime;
    for (;;) {
        for (int i = 0; i < 32; ++i) {
            CpuRelax();
            if (done()) return true;
        }
        if (std::chrono::steady_clock::now() >= end) return false;
    }
}

}  // namespace

// ---------------------------------------------------------------------------

void CArchiveInputSource::Set(CArchiveBlockCache* cache, SFileCacheRecord* memory, u64 dataStart, u64 inputLength) {
    m_pCache = cache;
    m_pMemory = memory;
    m_start = dataStart;
    m_inputLength = inputLength;
    m_consumed = 0;
    m_failed = false;
}

u32 CArchiveInputSource::Read(void* destination, u64 count, u64* countRead) {
    if (countRead) *countRead = 0;
    const u64 left = m_inputLength - m_consumed;
    if (count > left) count = left;
    if (count == 0 || m_failed) return STREAM_SHORT;
    u64 n = 0;
    const u64 at = m_start + m_consumed;
    if (m_pMemory != nullptr) {
        if (FileCache::WaitRange(m_pMemory, at, at + count)) {
            std::memcpy(destination, m_pMemory->image + at, size_t(count));
            n = count;
        } else {
            m_failed = true;
        }
    } else if (m_pCache != nullptr) {
        bool failed = false;
        n = m_pCache->Read(destination, at, count, failed);
        if (failed || n < count) m_failed = true;
    }
    m_consumed += n;
    if (countRead) *countRead = n;
    return n == count ? STREAM_OK : STREAM_SHORT;
}

// ---------------------------------------------------------------------------

void CArchiveFileHandle::Destroy() {
    Pointer<CArchiveFilesystem> fs = std::move(m_fs);
    if (!fs) {
        delete this;
        return;
    }
    // The next read of this entry, through whatever handle, starts over.
    fs->m_forgetEntry.store(1);
    this->~CArchiveFileHandle();
    fs->m_handles.Recycle(this);
}

void CArchiveFileHandle::Read(Pointer<IFileRequest>& out, SFileBuffer buffer, u32 /*flags*/, u64 offset,
                              u64 length) {
    CArchiveFileRequest* request = m_fs->TakeRequest(this, CArchiveFileRequest::KIND_READ);
    request->m_tBuffer = buffer;
    request->m_uSize = length;
    request->m_uOffset = offset;  // kept; reads go on from the handle's position
    out = request;
    if (buffer.pData == nullptr) {
        m_fs->CompleteRequest(request, FILE_FAILED);
        return;
    }
    if (m_fs->ReadStoredNow(this, request)) return;
    m_fs->Queue(request);
}

void CArchiveFileHandle::Write(Pointer<IFileRequest>& out, SFileBuffer buffer, u32, u64 offset, u64 length) {
    CArchiveFileRequest* request = m_fs->TakeRequest(this, CArchiveFileRequest::KIND_WRITE);
    request->m_tBuffer = buffer;
    request->m_uOffset = offset;
    m_fs->CompleteNow(request, FILE_NOT_SUPPORTED, length, out);
}

void CArchiveFileHandle::QueryStatus(Pointer<IFileRequest>& out, u32) {
    m_fs->CompleteNow(m_fs->TakeRequest(this, CArchiveFileRequest::KIND_QUERY), FILE_OK, 0, out);
}

void CArchiveFileHandle::Delete(Pointer<IFileRequest>& out, u32) {
    m_fs->CompleteNow(m_fs->TakeRequest(this, CArchiveFileRequest::KIND_DELETE), FILE_NOT_SUPPORTED, 0, out);
}

void CArchiveFileHandle::GetInfo(Pointer<IFileRequest>& out, u32) {
    m_fs->CompleteNow(m_fs->TakeRequest(this, CArchiveFileRequest::KIND_INFO), FILE_OK, m_size, out);
}

// ---------------------------------------------------------------------------

void CArchiveFileRequest::Destroy() {
    Pointer<CArchiveFilesystem> fs = std::move(m_fs);
    if (!fs) {
        delete this;
        return;
    }
    this->~CArchiveFileRequest();
    fs->m_requests.Recycle(this);
}

void CArchiveFileRequest::Wait() {
    if (PollFor([this] { return IsComplete(); })) {
        // What the sleeping wait gives: the worker's writes are seen.
        std::atomic_thread_fence(std::memory_order_seq_cst);
        return;
    }
    CFileRequest::Wait();
}

void CArchiveFileRequest::Cancel() {
    // The worker completes it with status 4 when it gets there; the handle
    // stays referenced until then, because the worker may be using it.
    if (!IsComplete()) m_cancelled.store(1);
}

// ---------------------------------------------------------------------------

u32 CArchiveFilesystem::Create(const char* mountName, u32 order, u32* outId) {
    Pointer<CArchiveFilesystem> fs(new CArchiveFilesystem);
    return FileSystemManager::Get()->Mount(mountName, fs.Get(), order, outId);
}

CArchiveFilesystem* CArchiveFilesystem::Get() { return s_pArchiveFs.load(); }

namespace {
void ForgetClosedArchive(const char* archivePath) {
    if (CArchiveFilesystem* fs = CArchiveFilesystem::Get()) fs->ForgetArchive(archivePath);
}
}  // namespace

CArchiveFilesystem::CArchiveFilesystem() : m_worker(this) {
    m_inflate.SetSource(&m_input);
    s_pArchiveFs.store(this);
    SetArchiveCloseHook(&ForgetClosedArchive);
    // Without its worker no read of an archive is answered: they fail at once.
    m_running = true;
    m_running = m_worker.Start();
}

CArchiveFilesystem::~CArchiveFilesystem() {
    if (m_running) OnUnmount();
    CArchiveFilesystem* self = this;
    s_pArchiveFs.compare_exchange_strong(self, nullptr);
    m_blocks.SetFile(Pointer<IFileHandle>());
}

CArchiveObjectPool::CArchiveObjectPool(size_t size) : m_size(size) {
    if (HeapManager* heaps = HeapManager::Instance()) m_pHeap = heaps->GetThreadHeap();
}

CArchiveObjectPool::~CArchiveObjectPool() {
    while (m_pFree) {
        SFree* block = m_pFree;
        m_pFree = block->next;
        if (m_pHeap)
            m_pHeap->Free(block, 0, 0, "archive objects");
        else
            ::operator delete(block);
    }
}

void* CArchiveObjectPool::Take() {
    {
        CScopedLock hold(m_lock);
        if (SFree* block = m_pFree) {
            m_pFree = block->next;
            return block;
        }
    }
    if (m_pHeap) {
        if (void* p = m_pHeap->Alloc(m_size, alignof(std::max_align_t), 0, 0, "archive objects")) return p;
        throw std::bad_alloc();
    }
    return ::operator new(m_size);
}

void CArchiveObjectPool::Recycle(void* memory) {
    CScopedLock hold(m_lock);
    SFree* block = static_cast<SFree*>(memory);
    block->next = m_pFree;
    m_pFree = block;
}

CArchiveFileRequest* CArchiveFilesystem::TakeRequest(CArchiveFileHandle* handle, u32 kind) {
    CArchiveFileRequest* request = new (m_requests.Take()) CArchiveFileRequest;
    request->m_fs = this;
    request->m_handle = handle;
    request->m_kind = kind;
    request->SetStatus(7);
    return request;
}

void CArchiveFilesystem::CompleteRequest(CArchiveFileRequest* request, u32 status) {
    request->SetStatus(status);
    // Dropped here so that a handle never outlives its last read for long.
    request->m_handle.Reset();
    request->Complete();
}

void CArchiveFilesystem::CompleteNow(CArchiveFileRequest* request, u32 status, u64 size, Pointer<IFileRequest>& out) {
    request->m_uSize = size;
    out = request;
    CompleteRequest(request, status);
}

void CArchiveFilesystem::Queue(CArchiveFileRequest* request) {
    bool queued = false;
    {
        // Tested under the queue's lock: the stop closes the queue under it,
        // so nothing lands behind a worker that has gone.
        CScopedLock hold(m_queueLock);
        if (m_running) {
            request->AddRef();  // the queue's reference
            request->m_pNext = nullptr;
            if (m_pQueueTail)
                m_pQueueTail->m_pNext = request;
            else
                m_pQueueHead = request;
            m_pQueueTail = request;
            queued = true;
        }
    }
    if (!queued) {
        CompleteRequest(request, FILE_FAILED);
        return;
    }
    m_work.Signal();
}

CArchiveFileRequest* CArchiveFilesystem::PopRequest() {
    // A reader going through a file asks again right after each answer:
    // look for its next request a little while before sleeping.
    if (!PollFor([this] { return !m_work.TimedWait(0); })) m_work.Wait();
    CScopedLock hold(m_queueLock);
    CArchiveFileRequest* request = m_pQueueHead;
    if (request) {
        m_pQueueHead = request->m_pNext;
        if (m_pQueueHead == nullptr) m_pQueueTail = nullptr;
        request->m_pNext = nullptr;
    }
    return request;
}

void CArchiveFilesystem::WorkerStep() {
    for (;;) {
        CArchiveFileRequest* request = PopRequest();
        if (request == nullptr) continue;
        if (request->m_kind == CArchiveFileRequest::KIND_STOP) {
            request->Release();
            m_finished.Signal();
            return;
        }
        Process(request);
        request->Release();
    }
}

bool CArchiveFilesystem::OnUnmount() {
    if (!m_running) return true;
    // Behind the work already queued.
    CArchiveFileRequest* stop = TakeRequest(nullptr, CArchiveFileRequest::KIND_STOP);
    Queue(stop);
    m_finished.Wait();
    m_worker.Stop();
    // Requests queued behind the stop would wait for good: they fail.
    CArchiveFileRequest* left = nullptr;
    {
        CScopedLock hold(m_queueLock);
        m_running = false;
        left = m_pQueueHead;
        m_pQueueHead = m_pQueueTail = nullptr;
    }
    while (left) {
        CArchiveFileRequest* next = left->m_pNext;
        left->m_pNext = nullptr;
        CompleteRequest(left, FILE_FAILED);
        left->Release();
        left = next;
    }
    m_currentFile.Reset();
    m_currentPath.Assign("");
    m_blocks.SetFile(Pointer<IFileHandle>());
    return true;
}

void CArchiveFilesystem::OpenRead(Pointer<IFileHandle>& out, const char* path) {
    out.Reset();
    if (path == nullptr) return;
    while (*path == '/' || *path == '\\') ++path;
    ArchiveTable* table = ArchiveTable::Get();
    if (table == nullptr) return;
    CArchive* archive = nullptr;
    const Far::SFarEntry* entry = nullptr;
    u64 serial = 0, size = 0;
    if (!table->FindEntry(path, archive, entry, &serial, &size)) return;
    CArchiveFileHandle* handle = new (m_handles.Take()) CArchiveFileHandle;
    handle->m_fs = this;
    handle->m_path.Assign(path);
    handle->m_pArchive = archive;
    handle->m_archiveSerial = serial;
    handle->m_pEntry = entry;
    handle->m_size = size;
    handle->m_position = 0;
    out = handle;
}

void CArchiveFilesystem::Notify(u32 /*argument*/) {
    // A 32-bit argument cannot carry the archive's path here; closing
    // archives calls ForgetArchive instead.
}

void CArchiveFilesystem::ForgetArchive(const char* archivePath) {
    if (!m_running || archivePath == nullptr) return;
    Pointer<IFileRequest> done;
    CArchiveFileRequest* request = TakeRequest(nullptr, CArchiveFileRequest::KIND_NOTIFY);
    request->m_notifyPath.Assign(archivePath);
    done = request;
    Queue(request);
    done->Wait();
}

void CArchiveFilesystem::ProcessNotify(CArchiveFileRequest* request) {
    const char* path = request->m_notifyPath.c_str();
    if (m_currentPath.Length() == request->m_notifyPath.Length() && std::strcmp(m_currentPath.c_str(), path) == 0) {
        m_blocks.SetFile(Pointer<IFileHandle>());
        m_currentFile.Reset();
        m_currentPath.Assign("");
        m_pCurrentEntry = nullptr;
        m_input.Clear();
    }
    CompleteRequest(request, FILE_OK);
}

bool CArchiveFilesystem::ReadStoredNow(CArchiveFileHandle* handle, CArchiveFileRequest* request) {
    ArchiveTable* table = ArchiveTable::Get();
    Pointer<IFileHandle> file;
    u64 dataStart = 0, size = 0;
    // A compressed entry, or one of an archive held in memory (closing the
    // archive waits for the worker's reads), is read on the worker; so is
    // one of an archive that is gone (the worker fails it).
    if (table == nullptr || !table->HoldStoredEntry(handle->m_pArchive, handle->m_archiveSerial, handle->m_pEntry, file,
                                                   dataStart, size))
        return false;
    CScopedLock hold(handle->m_readLock);
    const u64 position = handle->m_position;
    u64 want = request->m_uSize;
    const u64 left = position < size ? size - position : 0;
    if (want > left) want = left;
    if (request->m_tBuffer.uSize != 0 && want > request->m_tBuffer.uSize) want = request->m_tBuffer.uSize;
    u64 n = 0;
    u32 status = FILE_OK;
    if (want != 0) {
        Pointer<IFileRequest> read;
        file->Read(read, SFileBuffer{request->m_tBuffer.pData, want}, 0, dataStart + position, want);
        if (read) {
            read->Wait();
            n = read->GetStatus() == FILE_OK ? read->GetTransferred() : 0;
            if (n > want) n = want;
        }
        if (n < want) status = FILE_FAILED;
    }
    handle->m_position = position + n;
    request->m_uTransferred = n;
    CompleteRequest(request, status);
    return true;
}

void CArchiveFilesystem::Process(CArchiveFileRequest* request) {
    if (request->m_kind == CArchiveFileRequest::KIND_NOTIFY) {
        ProcessNotify(request);
        return;
    }
    if (request->IsCancelled()) {
        CompleteRequest(request, FILE_CANCELLED);
        return;
    }
    CArchiveFileHandle* handle = request->m_handle.Get();
    ArchiveTable* table = ArchiveTable::Get();
    // The archive must still be open: a handle can outlive it. Once found,
    // it stays alive until this read is done, because closing an archive
    // waits for the reads queued before its close.
    if (handle == nullptr || table == nullptr || !table->Contains(handle->m_pArchive, handle->m_archiveSerial)) {
        CompleteRequest(request, FILE_FAILED);
        return;
    }
    CompleteRequest(request, ReadEntry(request, handle->m_pArchive));
}

void CArchiveFilesystem::SwitchArchive(CArchive* archive, bool& opened) {
    opened = true;
    const bool memory = archive->GetFileCache() != nullptr;
    const bool same = std::strcmp(m_currentPath.c_str(), archive->GetPath()) == 0;
    if (memory) {
        if (!same || m_currentFile) {
            m_blocks.SetFile(Pointer<IFileHandle>());
            m_currentFile.Reset();
            m_currentPath.Assign(archive->GetPath());
            m_pCurrentEntry = nullptr;
        }
        return;
    }
    if (same && m_currentFile) return;
    Pointer<IFileHandle> file;
    FileSystemManager::Get()->OpenRead(file, archive->GetPath());
    if (!file) {
        opened = false;
        return;
    }
    m_currentFile = file;
    m_currentPath.Assign(archive->GetPath());
    m_pCurrentEntry = nullptr;
    m_blocks.SetFile(m_currentFile);
}

u32 CArchiveFilesystem::ReadEntry(CArchiveFileRequest* request, CArchive* archive) {
    CArchiveFileHandle* handle = request->m_handle.Get();
    const Far::SFarEntry* entry = handle->m_pEntry;
    if (m_forgetEntry.exchange(0)) m_pCurrentEntry = nullptr;

    bool opened = false;
    SwitchArchive(archive, opened);
    if (!opened) return FILE_NOT_OPENED;
    SFileCacheRecord* memory = archive->GetFileCache();
    const u64 dataStart = Far::EntryDataStart(archive->GetHeader(), *entry);

    // Never past the entry's end, whatever the caller asks for.
    const u64 position = handle->m_position;
    u64 want = request->m_uSize;
    const u64 left = position < entry->size ? entry->size - position : 0;
    if (want > left) want = left;
    u8* out = static_cast<u8*>(request->m_tBuffer.pData);
    if (request->m_tBuffer.uSize != 0 && want > request->m_tBuffer.uSize) want = request->m_tBuffer.uSize;

    u64 n = 0;
    u32 status = FILE_OK;
    // The one inflate stream goes on where this handle stopped; reads of
    // other entries in between leave it alone. Another entry, or another
    // handle of the same entry elsewhere, starts it again and skips to the
    // handle's position (the caller's buffer holds the skipped bytes).
    if (!entry->IsStored() && want != 0 && (entry != m_pCurrentEntry || m_inflated != position)) {
        m_inflate.Reset();
        m_input.Set(memory ? nullptr : &m_blocks, memory, dataStart, entry->inputLength);
        m_pCurrentEntry = entry;
        m_inflated = 0;
        while (m_inflated < position) {
            const u64 step = position - m_inflated < want ? position - m_inflated : want;
            u64 skipped = 0;
            const u32 r = m_inflate.Read(out, step, &skipped);
            m_inflated += skipped;
            if ((r != STREAM_OK && r != STREAM_MORE) || skipped == 0) {
                m_pCurrentEntry = nullptr;
                request->m_uTransferred = 0;
                return FILE_FAILED;
            }
        }
    }

    if (want == 0) {
        // End of the entry: nothing to read.
    } else if (entry->IsStored()) {
        const u64 at = dataStart + position;
        if (memory) {
            if (FileCache::WaitRange(memory, at, at + want)) {
                std::memcpy(out, memory->image + at, size_t(want));
                n = want;
            } else {
                status = FILE_FAILED;
            }
        } else {
            bool failed = false;
            n = m_blocks.Read(out, at, want, failed);
            if (failed || n < want) status = FILE_FAILED;
        }
    } else {
        const u32 r = m_inflate.Read(out, want, &n);
        m_inflated += n;
        // A stream that ends short of the entry's size is damaged, as a
        // stored entry read short is: its readers must not take it as whole.
        if ((r != STREAM_OK && r != STREAM_MORE) || n < want) status = FILE_FAILED;
    }
    handle->m_position = position + n;
    request->m_uTransferred = n;
    return status;
}
