#include "storage/writer/async_file_writer.h"

#include "storage/fs/file_system_manager.h"

#include <cstring>
#include <new>

CAsyncFileWriter::~CAsyncFileWriter() { Abort(false); }

void CAsyncFileWriter::FreeData() {
    delete[] static_cast<u8*>(m_tData.pData);
    m_tData = SFileBuffer();
}

void CAsyncFileWriter::Start(SFileBuffer data, const CFixedString<260>& path, const WriterResultCallback& callback) {
    Abort(true);
    m_tCallback = callback;
    m_tPath = path;
    m_uStatus = 0;
    FileSystemManager* fsm = FileSystemManager::Get();
    const bool fits = path.Length() + std::strlen(kTempSuffix) <= 259;
    u8* copy = fits && fsm ? new (std::nothrow) u8[data.uSize ? data.uSize : 1] : nullptr;
    if (!copy) {
        // Nothing could be opened under a name that fits.
        m_uStatus = FILE_NOT_OPENED;
        m_uState = STATE_FAILED;
        return;
    }
    if (data.uSize) std::memcpy(copy, data.pData, size_t(data.uSize));
    m_tData.pData = copy;
    m_tData.uSize = data.uSize;
    m_tTempPath.Format("%s%s", path.c_str(), kTempSuffix);

    {
        CScopedLock hold(m_tLock);
        m_bAwaiting = true;
        m_uState = STATE_WRITING;
    }
    // The file system is called without this writer's lock: its threads
    // complete the request under locks of their own and then call back here.
    Pointer<IFileRequest> request;
    fsm->WriteFile(request, m_tTempPath.c_str(), m_tData, 2, 0, m_tData.uSize);
    {
        CScopedLock hold(m_tLock);
        // Kept for cancelling only while the completion has not come yet.
        if (m_bAwaiting) m_tRequest = request;
    }
    request->SetCallback(Delegate<void(Pointer<IFileRequest>)>(this, &CAsyncFileWriter::OnWriteComplete));
}

void CAsyncFileWriter::OnWriteComplete(Pointer<IFileRequest> request) {
    CScopedLock hold(m_tLock);
    if (!m_bAwaiting) return;  // the writer was reset meanwhile
    m_bAwaiting = false;
    m_uStatus = request->GetStatus();
    m_tRequest.Reset();
    m_tDone.Signal();
}

void CAsyncFileWriter::RemoveTemp() {
    FileSystemManager* fsm = FileSystemManager::Get();
    if (!fsm || m_tTempPath.Length() == 0) return;
    if (!fsm->Exists(m_tTempPath.c_str())) return;
    Pointer<IFileRequest> del;
    fsm->DeleteFile(del, m_tTempPath.c_str(), 0);
    del->Wait();
}

void CAsyncFileWriter::Poll() {
    switch (m_uState) {
        case STATE_WRITING: {
            if (m_tDone.TimedWait(0)) return;  // not finished yet
            u32 status = m_uStatus;
            if (status == FILE_OK) {
                FileSystemManager* fsm = FileSystemManager::Get();
                status = fsm ? fsm->Rename(m_tTempPath.c_str(), m_tPath.c_str()) : FILE_NOT_OPENED;
            }
            if (status != FILE_OK) RemoveTemp();
            m_uStatus = status;
            m_uState = status == FILE_OK ? STATE_WRITTEN : STATE_FAILED;
            FreeData();
            return;
        }
        case STATE_WRITTEN:
        case STATE_FAILED: {
            const WriterResultCallback callback = m_tCallback;
            const CFixedString<260> path = m_tPath;
            const u32 status = m_uStatus;
            Reset();
            if (callback.IsBound()) callback(status, path);
            return;
        }
        default: return;
    }
}

void CAsyncFileWriter::Abort(bool report) {
    m_tLock.Lock();
    Pointer<IFileRequest> request = m_tRequest;
    const bool awaiting = m_bAwaiting;
    m_tLock.Unlock();
    const bool started = m_uState != STATE_IDLE;
    if (request) {
        request->Cancel();
        request->Wait();
        // A request that completed calls back exactly once; wait for that so
        // no completion of this write can reach a later one. A deferred
        // request cancelled before its open is never issued and never calls.
        if (awaiting && request->IsComplete()) m_tDone.Wait();
    }
    if (m_uState == STATE_WRITING) RemoveTemp();
    const WriterResultCallback callback = m_tCallback;
    Reset();
    // Every started write is reported once: here, when Poll has not yet.
    if (report && started && callback.IsBound()) callback(FILE_FAILED, CFixedString<260>());
}

void CAsyncFileWriter::Cancel() { Abort(true); }

void CAsyncFileWriter::Reset() {
    CScopedLock hold(m_tLock);
    m_bAwaiting = false;
    FreeData();
    m_tRequest.Reset();
    while (!m_tDone.TimedWait(0)) {
    }
    m_uState = STATE_IDLE;
    m_uStatus = 0;
    m_tPath.Assign("");
    m_tTempPath.Assign("");
}
