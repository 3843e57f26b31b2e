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

    // Resolves the data path (for reading in mode 0, for writing in modes 1
    // and 2) and opens it. Another open stream is closed first. Any other
    // mode opens nothing and answers whether a file is open.
    bool Open(const char* path, u32 mode);
    u64 Read(void* buffer, u64 bytes);
    u64 Write(const void* buffer, u64 bytes);
    u64 GetSize() const;
    void Close();
    bool IsOpen() const { return m_file != nullptr; }

private:
    std::FILE* m_file = nullptr;
};
