#pragma once
// The write-to-disk job of one download entry: a copy of the downloaded
// bytes written to a local path through the file system, its completion
// called once from the owner's per-frame Update. A reset drops the job and
// its completion. The bytes go to a temporary name beside the path and are
// renamed over it only once all of them are written: a write that fails or
// is cut short leaves the previous download as it was.
#include "core/base/delegate.h"
#include "core/string/string.h"
#include "storage/fs/file_types.h"

#include <vector>

class FileSystemManager;

class CDownloadedFileWrite {
public:
    using Completion = Delegate<void(bool failed, const Pointer<IFileHandle>& file)>;
    enum EState : u32 { STATE_IDLE, STATE_WRITING, STATE_FINISHED };

    CDownloadedFileWrite() = default;
    ~CDownloadedFileWrite() { Reset(); }
    CDownloadedFileWrite(const CDownloadedFileWrite&) = delete;
    CDownloadedFileWrite& operator=(const CDownloadedFileWrite&) = delete;

    static constexpr const char* kTempSuffix = ".part";

    // Copies the bytes and starts the write; false (nothing started) while a
    // job is in progress or without a manager or path. A file that does not
    // open for writing completes as failed on the next Update.
    bool Start(FileSystemManager* manager, const char* path, const void* data, u64 size, const Completion& done);
    // Once the write has finished: the completion, then idle again.
    void Update();
    // Cancels a write in progress (the completion is not called), frees the
    // bytes, drops the file and empties the path.
    void Reset();

    EState GetState() const { return m_eState; }
    bool IsBusy() const { return m_eState == STATE_WRITING; }
    const char* GetPath() const { return m_tPath.c_str(); }

private:
    void RemoveTemp();

    EState m_eState = STATE_IDLE;
    FileSystemManager* m_pManager = nullptr;
    CFixedString<260> m_tPath;
    CFixedString<260> m_tTempPath;
    std::vector<u8> m_aBytes;
    Pointer<IFileHandle> m_tFile;
    Pointer<IFileRequest> m_tRequest;
    Completion m_tDone;
    bool m_bOpenFailed = false;
};
