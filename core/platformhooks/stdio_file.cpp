#include "core/platformhooks/stdio_file.h"

#include "core/string/data_path.h"

#include <sys/stat.h>

bool CStdioFile::Open(const char* path, u32 mode) {
    const char* how = mode == kRead ? "rb" : mode == kWrite ? "wb" : mode == kAppend ? "ab" : nullptr;
    if (!how || !path) return m_file != nullptr;
    CFixedString<kMaxDataPath> resolved(path);
    Close();
    if (!ResolveDataPath(resolved, mode != kRead)) return false;
    m_file = std::fopen(resolved.c_str(), how);
    return m_file != nullptr;
}

u64 CStdioFile::Read(void* buffer, u64 bytes) {
    if (!m_file) return 0;
    return std::fread(buffer, 1, size_t(bytes), m_file);
}

u64 CStdioFile::Write(const void* buffer, u64 bytes) {
    if (!m_file) return 0;
    return std::fwrite(buffer, 1, size_t(bytes), m_file);
}

u64 CStdioFile::GetSize() const {
    if (!m_file) return 0;
    struct stat st;
    if (fstat(fileno(m_file), &st) != 0) return 0;
    return u64(st.st_size);
}

void CStdioFile::Close() {
    if (!m_file) return;
    std::fclose(m_file);
    m_file = nullptr;
}
