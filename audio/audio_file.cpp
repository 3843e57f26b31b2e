/*
 * Opens, polls, reads and closes audio files through the file system manager, keeping each open
 * file's state in a pooled record that the descriptor's pCustomParam points to. An open requests
 * the file's info to learn its size; a deferred open parks that request in the record, and Poll or
 * the first Read completes it. Read then starts a transfer and Update settles it, which frees the
 * file for its next read. Records come from the pool CreateRecordPool makes, so that call precedes
 * the first open.
 */
#include "audio/audio_file.h"

#include "storage/fs/file_system_manager.h"

#include <cstring>
#include <new>

namespace {

Snd::Memory::PoolId s_recordPool = Snd::Memory::kInvalidPool;
// Takes and gives of records; the pool's own calls take no lock.
CMutex& PoolLock() {
    // Allocated once and never deleted, so the mutex still exists for code that runs during static
    // destruction.
    static CMutex* m = new CMutex;
    return *m;
}

SAudioFileRecord* RecordOf(Snd::SFileDesc& desc) { return static_cast<SAudioFileRecord*>(desc.pCustomParam); }

// Waits at most waitMs for a request (forever for ~0).
bool WaitFor(IFileRequest* r, u32 waitMs) {
    if (r->IsComplete()) return true;
    if (!waitMs) return false;
    if (waitMs == 0xFFFFFFFFu) {
        r->Wait();
        return true;
    }
    CSemaphore sem;
    r->AddWaitSemaphore(&sem);
    const bool timedOut = sem.TimedWait(i32(waitMs));
    // The semaphore lives on this stack frame, so the request must let go of it before the
    // function returns.
    r->RemoveWaitSemaphore(&sem);
    // A request that completes just after the timeout still counts as done.
    return !timedOut || r->IsComplete();
}

}  // namespace

namespace AudioFiles {

bool CreateRecordPool() {
    CScopedLock hold(PoolLock());
    // A repeated call keeps the current pool, so records already handed out stay valid.
    if (s_recordPool != Snd::Memory::kInvalidPool) return true;
    s_recordPool = Snd::Memory::CreatePool(u32(sizeof(SAudioFileRecord)), kAudioFileRecords);
    return s_recordPool != Snd::Memory::kInvalidPool;
}

void DestroyRecordPool() {
    CScopedLock hold(PoolLock());
    Snd::Memory::DestroyPool(s_recordPool);
    s_recordPool = Snd::Memory::kInvalidPool;
}

Snd::Memory::PoolId RecordPool() { return s_recordPool; }

u32 FreeRecords() {
    CScopedLock hold(PoolLock());
    return Snd::Memory::FreeBlocks(s_recordPool);
}

// Resets the whole descriptor first, so a second call finds no record and returns early. The
// record is destroyed before the lock is taken, which keeps the lock to the pool call alone.
void ReleaseRecord(Snd::SFileDesc& desc) {
    SAudioFileRecord* r = RecordOf(desc);
    desc = Snd::SFileDesc();
    if (!r) return;
    r->openRequest.Reset();
    r->handle.Reset();
    r->~SAudioFileRecord();
    CScopedLock hold(PoolLock());
    Snd::Memory::ReleaseBlock(s_recordPool, r);
}

}  // namespace AudioFiles

i32 OpenAudioFile(const char* path, u32 openMode, Snd::SFileDesc& desc) {
    if (!path) return Snd::RESULT_INVALID_PARAMETER;
    CFixedString<260> name(path);
    FileSystemManager* fsm = FileSystemManager::Get();
    Pointer<IFileHandle> handle;
    // Any other mode leaves the handle null and fails below.
    if (fsm && openMode == Snd::OPEN_READ)
        fsm->OpenRead(handle, name.c_str());
    else if (fsm && openMode == Snd::OPEN_WRITE)
        fsm->OpenWrite(handle, name.c_str(), 0);
    if (!handle) return Snd::RESULT_FAIL;
    void* block;
    {
        CScopedLock hold(PoolLock());
        block = Snd::Memory::TakeBlock(s_recordPool);
    }
    // Every record in use: a failed open, with nothing left behind.
    if (!block) return Snd::RESULT_FAIL;
    // Pool blocks are raw memory, so the record is constructed in place; ReleaseRecord runs the
    // matching destructor by hand.
    SAudioFileRecord* r = new (block) SAudioFileRecord;
    r->handle = handle;
    r->name = name;
    desc.pCustomParam = r;
    return Snd::RESULT_SUCCESS;
}

CAudioIOHookDeferred::CAudioIOHookDeferred(const char* basePath, u32 deviceId, bool blocking)
    : m_tBasePath(basePath ? basePath : ""), m_uDeviceId(deviceId), m_bBlocking(blocking) {}

// Joins without adding a separator: base "snd/" and "a.bnk" give "snd/a.bnk", but base "snd" gives
// "snda.bnk". A leading slash bypasses the base path.
bool CAudioIOHookDeferred::Resolve(const char* fileName, CFixedString<260>& out) const {
    if (!fileName || !*fileName) return false;
    if (fileName[0] == '/') {
        out.Assign(fileName);
    } else {
        out = m_tBasePath;
        out.Append(fileName);
    }
    return true;
}

Snd::Result CAudioIOHookDeferred::Open(const char* fileName, Snd::OpenMode mode, Snd::SFileDesc& desc, bool& syncOpen) {
    CFixedString<260> path;
    if (!Resolve(fileName, path)) return Snd::RESULT_INVALID_PARAMETER;
    return OpenPath(path.c_str(), mode, desc, syncOpen);
}

Snd::Result CAudioIOHookDeferred::Open(u32 fileId, Snd::OpenMode mode, Snd::SFileDesc& desc, bool& syncOpen) {
    CFixedString<32> name;
    // Id 1234 becomes "1234.wem". The longest u32 has ten digits, so the name fits, and it is
    // never empty, so Resolve cannot fail here.
    name.Format("%u.wem", fileId);
    CFixedString<260> path;
    Resolve(name.c_str(), path);
    return OpenPath(path.c_str(), mode, desc, syncOpen);
}

// On entry a true syncOpen asks for the open to finish before returning; on success it reports
// whether that happened, meaning iFileSize is set and the record is ready.
Snd::Result CAudioIOHookDeferred::OpenPath(const char* path, Snd::OpenMode mode, Snd::SFileDesc& desc, bool& syncOpen) {
    desc = Snd::SFileDesc();
    desc.uCustomParamSize = kAudioFileRecordMarker;
    desc.uDeviceId = m_uDeviceId;
    const i32 r = OpenAudioFile(path, mode, desc);
    if (r != Snd::RESULT_SUCCESS) {
        return Snd::Result(r);
    }
    SAudioFileRecord* rec = RecordOf(desc);
    Pointer<IFileRequest> info;
    rec->handle->GetInfo(info, 0);
    if (!info) {
        AudioFiles::ReleaseRecord(desc);
        return Snd::RESULT_FAIL;
    }
    if (m_bBlocking || syncOpen) {
        info->Wait();
        const bool ok = info->GetStatus() == FILE_OK && (!m_bBlocking || i64(info->GetSize()) > 0);
        if (!ok) {
            AudioFiles::ReleaseRecord(desc);
            return Snd::RESULT_FAIL;
        }
        desc.iFileSize = i64(info->GetSize());
        rec->ready = 1;
        syncOpen = true;
        return Snd::RESULT_SUCCESS;
    }
    rec->openRequest = info;
    syncOpen = false;
    return Snd::RESULT_SUCCESS;
}

// PENDING leaves the record in place for another call. A failed request releases it, so later
// calls fail at the null check.
Snd::Result CAudioIOHookDeferred::Poll(Snd::SFileDesc& desc, u32 waitMs) {
    SAudioFileRecord* rec = RecordOf(desc);
    if (!rec) return Snd::RESULT_FAIL;
    if (rec->ready) return Snd::RESULT_SUCCESS;
    if (!rec->openRequest) return Snd::RESULT_FAIL;
    if (!WaitFor(rec->openRequest.Get(), waitMs)) return Snd::RESULT_PENDING;
    if (rec->openRequest->GetStatus() != FILE_OK) {
        AudioFiles::ReleaseRecord(desc);
        return Snd::RESULT_FAIL;
    }
    desc.iFileSize = i64(rec->openRequest->GetSize());
    rec->openRequest.Reset();
    rec->ready = 1;
    return Snd::RESULT_SUCCESS;
}

Snd::Result CAudioIOHookDeferred::Read(Snd::SFileDesc& desc, Snd::SIOTransfer& transfer) {
    SAudioFileRecord* rec = RecordOf(desc);
    if (!rec || !transfer.pBuffer) return Snd::RESULT_INVALID_PARAMETER;
    if (!rec->ready) {
        // A blocking hook waits for the open to finish; otherwise this is a single check, and
        // PENDING returns with the transfer untouched.
        const Snd::Result r = Poll(desc, m_bBlocking ? 0xFFFFFFFFu : 0);
        if (r != Snd::RESULT_SUCCESS) return r;
    }
    // One read at a time per file.
    u32 idle = 0;
    // Claims the file by moving the count from 0 to 1. A caller that finds it at 1 gets PENDING
    // with no request started, so it has to call Read again.
    if (!rec->readsInFlight.compare_exchange_strong(idle, 1)) return Snd::RESULT_PENDING;
    Pointer<IFileRequest> req;
    rec->handle->Read(req, SFileBuffer{transfer.pBuffer, transfer.uSize}, 0, transfer.uOffset, transfer.uSize);
    if (!req) {
        rec->readsInFlight.fetch_sub(1);
        transfer.eState = Snd::SIOTransfer::FAILED;
        return Snd::RESULT_FAIL;
    }
    transfer.tRequest = Pointer<CRefCounted>(req.Get());
    transfer.eState = Snd::SIOTransfer::PENDING;
    // SUCCESS means the read was started; even after this wait, eState tells whether it ended DONE
    // or FAILED.
    if (m_bBlocking) Update(desc, transfer, 0xFFFFFFFFu);
    return Snd::RESULT_SUCCESS;
}

void CAudioIOHookDeferred::Update(Snd::SFileDesc& desc, Snd::SIOTransfer& transfer, u32 waitMs) {
    // Lets each read be settled once. A second decrement would wrap readsInFlight below 0, and
    // Read could no longer claim the file.
    if (transfer.eState != Snd::SIOTransfer::PENDING || !transfer.tRequest) return;
    IFileRequest* req = static_cast<IFileRequest*>(transfer.tRequest.Get());
    if (!WaitFor(req, waitMs)) return;
    const bool ok = req->GetStatus() == FILE_OK;
    transfer.uTransferred = ok ? u32(req->GetTransferred()) : 0;
    transfer.eState = ok ? Snd::SIOTransfer::DONE : Snd::SIOTransfer::FAILED;
    transfer.tRequest.Reset();
    if (SAudioFileRecord* rec = RecordOf(desc)) rec->readsInFlight.fetch_sub(1);
}

Snd::Result CAudioIOHookDeferred::Close(Snd::SFileDesc& desc) {
    if (!RecordOf(desc)) return Snd::RESULT_INVALID_PARAMETER;
    AudioFiles::ReleaseRecord(desc);
    return Snd::RESULT_SUCCESS;
}
