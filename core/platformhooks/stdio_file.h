#pragma once
// Files read and written through the C library, by data path.
#include "core/base/types.h"

#include <cstdio>

class CStdioFile {
public:
    enum Mode : u32 { kRead = 0, kWrite = 1, kAppend = 2 };

    CStdioFile() = default;
    ~CStdioFile() { Close(); }
    CStdioFile(const CStdioFile&) = delete;
    CStdioFile& operator=(const CStdioFile&) = delete;

    // Why the last Open failed.
    enum Error : u32 { kErrorNone = 0, kErrorNotFound, kErrorPermission, kErrorNotRegular, kErrorOther, kErrorTooLong };

    // Resolves the data path (for reading in mode 0, for writing in modes 1
    // and 2) and opens it. Another open stream is closed first. Any other
    // mode opens nothing and answers whether a file is open. Only regular
    // files open: a FIFO, device or directory is refused (kErrorNotRegular)
    // instead of blocking or reading as empty.
    bool Open(const char* path, u32 mode);
    Error GetError() const { return m_eError; }
    // "not found", "permission denied", "not a regular file", "path too long", ...
    static const char* ErrorText(Error error);
    static Error ErrorFromErrno(int error);
    u64 Read(void* buffer, u64 bytes);
    // The bytes that reached the file (fewer when the device refuses them).
    u64 Write(const void* buffer, u64 bytes);
    u64 GetSize() const;
    void Close();
    bool IsOpen() const { return m_file != nullptr; }

private:
    std::FILE* m_file = nullptr;
    Error m_eError = kErrorNone;
};
