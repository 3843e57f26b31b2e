/*
 * Start copies the bytes and issues one asynchronous write to the temporary name; Update polls it,
 * renames the finished file and calls the completion. Failures to open are only flagged in Start,
 * so the caller hears of them through the same completion. Reset can end the job at any point
 * without calling it.
 */
#include "storage/sql/downloaded_file.h"

#include "core/log/log.h"
#include "storage/fs/file_system_manager.h"

#include <cstring>

bool CDownloadedFileWrite::Start(FileSystemManager* manager, const char* path, const void* data, u64 size,
                                 const Completion& done) {
    if (m_eState == STATE_WRITING || !manager || !path || !*path || (!data && size) || size > 0xFFFFFFFFull)
        return false;
    Reset();
    m_pManager = manager;
    m_tPath.Assign(path);
    m_tDone = done;
    m_aBytes.assign(size_t(size), 0);
    if (size) std::memcpy(m_aBytes.data(), data, size_t(size));
    m_eState = STATE_WRITING;
    // A name with no room for the temporary one opens nothing.
    if (std::strlen(path) + std::strlen(kTempSuffix) > 259) {
        // The suffix takes 5 characters: a path of 254 still fits the 260-byte buffer with its
        // terminator, one of 255 fails.
        m_bOpenFailed = true;
        return true;
    }
    m_tTempPath.Format("%s%s", path, kTempSuffix);
    manager->OpenWrite(m_tFile, m_tTempPath.c_str(), size);
    if (!m_tFile) {
        m_bOpenFailed = true;
        return true;
    }
    SFileBuffer buffer;
    buffer.pData = m_aBytes.data();
    buffer.uSize = size;
    m_tFile->Write(m_tRequest, buffer, 0, 0, size);
    if (!m_tRequest) m_bOpenFailed = true;
    return true;
}

void CDownloadedFileWrite::RemoveTemp() {
    if (!m_tFile) return;
    Pointer<IFileRequest> removed;
    m_tFile->Delete(removed, 0);
    if (removed) removed->Wait();
}

void CDownloadedFileWrite::Update() {
    if (m_eState != STATE_WRITING) return;
    bool failed = m_bOpenFailed;
    if (!failed) {
        if (!m_tRequest->IsComplete()) return;
        // The rename is tried only after a good status and a full byte count, so a short write
        // never replaces the old file.
        failed = m_tRequest->GetStatus() != FILE_OK || m_tRequest->GetTransferred() != m_aBytes.size() ||
                 m_pManager->Rename(m_tTempPath.c_str(), m_tPath.c_str()) != FILE_OK;
    }
    if (failed) {
        Log::Print(1, "Storage", "Writing the downloaded file %s failed\n", m_tPath.c_str());
        RemoveTemp();
    }
    m_eState = STATE_FINISHED;
    // The completion may call Start or Reset on this job, so what it needs is copied out and the
    // members are cleared first.
    Pointer<IFileHandle> file = m_tFile;
    Completion done = m_tDone;
    m_tRequest.Reset();
    m_tFile.Reset();
    std::vector<u8>().swap(m_aBytes);
    m_tDone = Completion();
    if (done) done(failed, failed ? Pointer<IFileHandle>() : file);
    // If the completion started a new write, the state is STATE_WRITING again and must stay so.
    if (m_eState == STATE_FINISHED) m_eState = STATE_IDLE;
}

void CDownloadedFileWrite::Reset() {
    if (m_tRequest && !m_tRequest->IsComplete()) {
        m_tRequest->Cancel();
        // The request reads from m_aBytes, so it has to end before the bytes are freed below.
        m_tRequest->Wait();
    }
    // A write that never finished leaves nothing under the temporary name.
    if (m_eState == STATE_WRITING) RemoveTemp();
    m_tRequest.Reset();
    m_tFile.Reset();
    std::vector<u8>().swap(m_aBytes);
    m_tDone = Completion();
    m_tPath.Assign("");
    m_tTempPath.Assign("");
    m_pManager = nullptr;
    m_bOpenFailed = false;
    m_eState = STATE_IDLE;
}
