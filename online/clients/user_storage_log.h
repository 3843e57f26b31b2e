#pragma once
// The user storage log: the lines printed on log channel 2, kept in two
// memory buffers and written to numbered text files ("UserLog0.txt" to
// "UserLog10.txt") in the log directory. A full buffer is written and the
// next lines go to the other buffer and the next file; a buffer that does
// not fill is written to its file every five minutes.
#include "core/base/types.h"
#include "core/service/service_registry.h"
#include "core/string/string.h"
#include "core/thread/lock.h"
#include "core/time/time_value.h"
#include "storage/fs/file_types.h"

#include <string>

class FileSystemManager;
class ITimeProvider;

class CUserStorageLog final : public IRegistered, public IUpdatable {
public:
    static const RegistryTypeInfo kKey;  // "CUserStorageLogRef_featureTypeInfo"
    static constexpr u32 kBufferBytes = 61440;
    static constexpr u32 kChannel = 2;
    static constexpr u32 kNoBuffer = 2;
    static constexpr u32 kMaxFileNumber = 10;
    static constexpr f32 kFlushSeconds = 300.0f;

    CUserStorageLog();
    ~CUserStorageLog() override;
    CUserStorageLog(const CUserStorageLog&) = delete;
    CUserStorageLog& operator=(const CUserStorageLog&) = delete;

    static CUserStorageLog* Find();

    // Allocates the buffers, starts the flush clock and binds channel 2.
    void Initialise(IAllocPool* heap) override;
    // Completes a finished write and makes the timed flush.
    void Update(f32 timeStep) override;
    // Unbinds channel 2 and frees the buffers (once a pending write is done).
    void Shutdown() override;

    // The channel sink: appends one line under the lock.
    void LogLine(const char* tag, const char* text);
    bool IsWritePending() const;

    // Where the files go; empty by default (the file system's root).
    void SetLogDirectory(const char* directory);
    const char* GetLogDirectory() const { return m_szLogDirectory.c_str(); }
    // The file system written to (default: the process-wide manager) and
    // the clock of the timestamps and the flush (default: the wall clock).
    void SetFileSystem(FileSystemManager* fs) { m_pFileSystem = fs; }
    void SetClock(ITimeProvider* clock) { m_pClock = clock; }

    // The state, for the diagnostics and the tests.
    u32 GetCurrentBuffer() const;
    u32 GetBufferBeingWritten() const;
    u32 GetUsed() const;
    u32 GetFileNumber() const;
    CTimeValue GetLastFlushTime() const;
    // The bytes of the current buffer in use (a copy).
    std::string CopyCurrent() const;

private:
    void Flush(bool switchBuffer);
    void SwitchBuffer();
    void CompleteWrite();
    CTimeValue Now() const;

    char* m_apBuffers[2] = {nullptr, nullptr};
    u32 m_uCurrentBuffer = 0;
    u32 m_uBufferBeingWritten = kNoBuffer;
    u32 m_uUsed = 0;
    CFixedString<260> m_szLogDirectory;
    Pointer<IFileRequest> m_pPendingWrite;
    u32 m_uFileNumber = 0;
    CTimeValue m_tLastFlushTime;
    mutable CMutex m_tLock;
    FileSystemManager* m_pFileSystem = nullptr;
    ITimeProvider* m_pClock = nullptr;
    bool m_bBound = false;
};
