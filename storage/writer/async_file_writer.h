#pragma once
// Writes one block of memory to a file in the background and reports the
// end from the owner's thread, polled once a frame. The data is copied, so
// the caller's buffer is free once Start returns. The file is written under
// a temporary name beside the final one and renamed into place only when
// the whole write succeeded: a failed or cancelled write never leaves a
// partial file under the final name.
#include "storage/fs/file_types.h"

using WriterResultCallback = Delegate<void(u32, CFixedString<260>)>;

class CAsyncFileWriter {
public:
    enum : u32 { STATE_IDLE = 0, STATE_WRITING = 1, STATE_WRITTEN = 2, STATE_FAILED = 4 };
    static constexpr const char* kTempSuffix = ".part";

    CAsyncFileWriter() = default;
    ~CAsyncFileWriter();
    CAsyncFileWriter(const CAsyncFileWriter&) = delete;
    CAsyncFileWriter& operator=(const CAsyncFileWriter&) = delete;

    void Start(SFileBuffer data, const CFixedString<260>& path, const WriterResultCallback& callback);
    void Poll();
    void Cancel();
    void Reset();

    u32 GetState() const { return m_uState; }
    u32 GetStatus() const { return m_uStatus; }

private:
    void OnWriteComplete(Pointer<IFileRequest> request);
    void Abort(bool report);
    void RemoveTemp();
    void FreeData();

    WriterResultCallback m_tCallback;
    SFileBuffer m_tData;
    Pointer<IFileRequest> m_tRequest;
    u32 m_uState = STATE_IDLE;
    u32 m_uStatus = 0;
    CSemaphore m_tDone;
    CFixedString<260> m_tPath;
    CFixedString<260> m_tTempPath;
    CMutex m_tLock;       // the request and the hand-over with the completion
    bool m_bAwaiting = false;
};
