/*
 * Opens regular files by data path and moves bytes through a C stream. Open resolves the path,
 * checks the descriptor and only then wraps it in m_file, which the read, write and size calls
 * share. They answer 0 while it is null, and m_eError keeps the reason of a failed Open.
 */
#include "core/platformhooks/stdio_file.h"

#include "core/string/data_path.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

const char* CStdioFile::ErrorText(Error error) {
    switch (error) {
        case kErrorNone: return "no error";
        case kErrorNotFound: return "not found";
        case kErrorPermission: return "permission denied";
        case kErrorNotRegular: return "not a regular file";
        case kErrorTooLong: return "path too long";
        case kErrorOther: break;
    }
    return "could not be opened";
}

CStdioFile::Error CStdioFile::ErrorFromErrno(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR: return kErrorNotFound;
        case EACCES:
        case EPERM: return kErrorPermission;
        case EISDIR: return kErrorNotRegular;
        default: return kErrorOther;
    }
}

bool CStdioFile::Open(const char* path, u32 mode) {
    const char* how = mode == kRead ? "rb" : mode == kWrite ? "wb" : mode == kAppend ? "ab" : nullptr;
    // An unknown mode or null path leaves the current stream and m_eError as they were.
    if (!how || !path) return m_file != nullptr;
    CFixedString<kMaxDataPath> resolved(path);
    Close();
    m_eError = kErrorNotFound;
    bool tooLong = false;
    if (!ResolveDataPath(resolved, mode != kRead, &tooLong)) {
        if (tooLong) m_eError = kErrorTooLong;
        return false;
    }
    int fd = -1;
    if (mode == kRead) {
        // Non-blocking, so that a FIFO's open returns; checked before reading.
        fd = ::open(resolved.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    } else {
        struct stat st;
        // Checked by path first, because a blocking open of a FIFO for writing would wait for a
        // reader. A failed stat goes on, so that O_CREAT can make a new file.
        if (::stat(resolved.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            m_eError = kErrorNotRegular;
            return false;
        }
        fd = ::open(resolved.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (mode == kWrite ? O_TRUNC : O_APPEND), 0666);
    }
    if (fd < 0) {
        m_eError = ErrorFromErrno(errno);
        return false;
    }
    struct stat st;
    // Asked of the descriptor itself: a directory opens for reading without error, and the path
    // may name something else since the stat.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        m_eError = kErrorNotRegular;
        return false;
    }
    if (mode == kRead) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    m_file = ::fdopen(fd, how);
    if (!m_file) {
        // errno is read before close, which may change it. A failed fdopen does not take the
        // descriptor, so it is closed here.
        m_eError = ErrorFromErrno(errno);
        ::close(fd);
        return false;
    }
    // Unbuffered, a write's count is what reached the file: buffered bytes a
    // full device refuses would only be lost at close, after being counted.
    if (mode != kRead) std::setvbuf(m_file, nullptr, _IONBF, 0);
    m_eError = kErrorNone;
    return true;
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
