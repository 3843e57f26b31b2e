#pragma once
// Blocking stream access to one file through the file system manager, and
// a whole-file buffer.
#include "core/stream/binary_stream.h"
#include "storage/fs/file_types.h"

class CFileStream : public IInputStream, public IOutputStream {
public:
    enum : u32 { MODE_READ = 0, MODE_WRITE = 1, MODE_UPDATE = 2 };
    enum : u32 { SEEK_FROM_START = 0, SEEK_FROM_CURRENT = 1, SEEK_FROM_END = 2 };

    CFileStream() = default;
    ~CFileStream() override { Close(); }

    // True once the file is open; waits for the open.
    bool Open(const char* path, u32 mode);
    void Close();
    bool IsOpen() const { return bool(m_tHandle); }

    // Stream reads and writes at the current position; the status is that of
    // the file request.
    u32 Read(void* destination, u64 count, u64* countRead) override;
    u32 Write(const void* source, u64 count, u64* countWritten) override;
    bool Seek(u32 origin, i64 offset);
    u64 GetPosition() const { return m_uPosition; }
    u64 GetSize();
    u32 GetStatus() const { return m_uStatus; }

private:
    u32 Transfer(void* data, u64 count, u64* moved, bool writing);

    Pointer<IFileHandle> m_tHandle;
    u64 m_uPosition = 0;
    u32 m_uStatus = FILE_OK;
};

class FileBuffer {
public:
    FileBuffer() = default;
    ~FileBuffer() { Free(); }
    FileBuffer(const FileBuffer&) = delete;
    FileBuffer& operator=(const FileBuffer&) = delete;

    // 0 on success; 2 when the file does not open; else the read's status.
    // A file larger than maxBytes (when not 0) is refused unread with
    // FILE_READ_FAILED.
    u32 Load(const char* path, u32 mode = 0, u64 maxBytes = 0);
    u8* GetData() const { return m_pData; }
    u64 GetSize() const { return m_uSize; }
    void Free();

private:
    u8* m_pData = nullptr;
    u64 m_uSize = 0;
};
