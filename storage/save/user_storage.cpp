#include "storage/save/user_storage.h"

#include "platform/file_open.h"
#include "platform/folder_sync.h"

#include "core/string/paths.h"
#include "storage/fs/file_request.h"
#include "storage/fs/file_system_manager.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool NameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// The folded relative form "userstorage/<id>/<visibility>/<name...>".
bool RelativePath(const char* path, std::string& rel) {
    if (!path) return false;
    const size_t mountLength = std::strlen(UserStorage::kMountName);
    if (strncasecmp(path, UserStorage::kMountName, mountLength) == 0 &&
        (path[mountLength] == '/' || path[mountLength] == '\\'))
        path += mountLength;
    const char* query = std::strchr(path, '?');
    const std::string name(path, query ? size_t(query - path) : std::strlen(path));
    std::string user = "0", visibility = UserStorage::kDefaultVisibility;
    if (query) {
        for (const char* p = query + 1; *p;) {
            const char* end = std::strchr(p, '&');
            const std::string word(p, end ? size_t(end - p) : std::strlen(p));
            if (word.rfind("userid=", 0) == 0) {
                user = word.substr(7);
                if (user.empty() || user.size() > 20 || user.find_first_not_of("0123456789") != std::string::npos)
                    return false;
            } else if (word.rfind("visibility=", 0) == 0) {
                visibility = word.substr(11);
                if (visibility.empty() || visibility.size() > 32) return false;
                for (char& c : visibility) {
                    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
                    c = Lower(c);
                }
            }
            if (!end) break;
            p = end + 1;
        }
    }
    std::string folded;
    size_t components = 0;
    for (size_t i = 0; i < name.size();) {
        while (i < name.size() && (name[i] == '/' || name[i] == '\\')) ++i;
        size_t j = i;
        while (j < name.size() && name[j] != '/' && name[j] != '\\') ++j;
        if (j == i) break;
        const std::string part = name.substr(i, j - i);
        if (part == "." || part == "..") return false;
        for (char c : part)
            if (!NameChar(c)) return false;
        folded += '/';
        for (char c : part) folded += Lower(c);
        ++components;
        i = j;
    }
    if (components == 0) return false;
    rel = "userstorage/" + user + "/" + visibility + folded;
    return rel.size() < 240;
}

int MakeFolders(const char* file) {
    char buffer[1024];
    const size_t n = std::strlen(file);
    if (n >= sizeof buffer) return ENAMETOOLONG;
    std::memcpy(buffer, file, n + 1);
    for (char* p = buffer + 1; *p; ++p) {
        if (*p != '/') continue;
        *p = '\0';
        if (mkdir(buffer, 0755) == 0) {
            // A new folder's entry in its parent must last as the file will.
            if (const int e = FolderSync::SyncFolderOf(buffer)) return e;
        } else if (errno != EEXIST) {
            return errno;
        }
        *p = '/';
    }
    return 0;
}

}  // namespace

namespace UserStorage {

bool ResolvePath(const char* path, std::string& native) {
    std::string rel;
    if (!RelativePath(path, rel)) return false;
    const char* documents = Platform::GetDocumentsPath();
    if (!documents || !*documents) return false;
    native = std::string(documents) + "/" + rel;
    return true;
}

int WriteAtomic(const char* nativePath, const void* data, u64 size) {
    char temp[1024];
    const size_t n = std::strlen(nativePath);
    if (n + 5 > sizeof temp) return ENAMETOOLONG;
    std::memcpy(temp, nativePath, n);
    std::memcpy(temp + n, ".tmp", 5);
    if (const int e = MakeFolders(nativePath)) return e;
    // One writer at a time owns the temporary file: another's truncation
    // or bytes must not land in it between this one's write and its rename.
    // The lock is the file's own; a lock won on a file that is no longer
    // the temporary (renamed into place or removed meanwhile) is let go.
    int fd = -1;
    for (;;) {
        // A pipe left in the temporary's place goes, as a failed write's
        // temporary does.
        fd = FileOpen::OpenNotPipe(temp, O_WRONLY | O_CREAT, 0644);
        if (fd < 0) {
            const int e = errno;
            if (e == ENXIO) unlink(temp);
            return e;
        }
        int locked;
        while ((locked = flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
        }
        struct stat held, named;
        if (locked != 0 || fstat(fd, &held) != 0) {
            const int e = errno;
            close(fd);
            return e;
        }
        if (stat(temp, &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino) break;
        close(fd);
    }
    // What an earlier writer left goes; a device (a full disk's) has no size.
    struct stat found;
    if (fstat(fd, &found) != 0 || (found.st_size > 0 && ftruncate(fd, 0) != 0)) {
        const int e = errno;
        unlink(temp);
        close(fd);
        return e;
    }
    const u8* p = static_cast<const u8*>(data);
    u64 left = size;
    int error = 0;
    while (left > 0) {
        const ssize_t w = write(fd, p, size_t(left));
        if (w < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        p += w;
        left -= u64(w);
    }
    if (!error && fsync(fd) != 0) error = errno;
    // Removed or renamed while still locked, so no other writer takes it
    // over half done; closing lets the lock go.
    if (!error && rename(temp, nativePath) != 0) error = errno;
    if (error) unlink(temp);
    if (close(fd) != 0 && !error) error = errno;
    if (error) return error;
    return FolderSync::SyncFolderOf(nativePath);
}

int Remove(const char* nativePath) {
    if (unlink(nativePath) != 0) return errno;
    // Until the folder is synced a power cut can bring the file back.
    return FolderSync::SyncFolderOf(nativePath);
}

int ReadWhole(const char* nativePath, std::string& out) {
    // A pipe holds no save: it reads as a device failure.
    const int fd = FileOpen::OpenNotPipe(nativePath, O_RDONLY);
    if (fd < 0) return errno;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        const int e = errno;
        close(fd);
        return e;
    }
    // The size is the file's to say: one no buffer can hold is a read error.
    std::string bytes;
    try {
        bytes.resize(size_t(st.st_size));
    } catch (const std::exception&) {
        close(fd);
        return ENOMEM;
    }
    size_t at = 0;
    while (at < bytes.size()) {
        const ssize_t r = read(fd, bytes.data() + at, bytes.size() - at);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            // A device error is not a short file: it must not read as damage.
            const int e = errno;
            close(fd);
            return e;
        }
        if (r == 0) break;
        at += size_t(r);
    }
    close(fd);
    bytes.resize(at);
    out.swap(bytes);
    return 0;
}

}  // namespace UserStorage

namespace {

// A file of the mount opened for writing. Every write makes the whole new
// file beside it and renames it over the old one (UserStorage::WriteAtomic),
// so a write that fails or is cut leaves the file as it was. The bytes are
// those an in-place writer leaves: the first write starts an empty file,
// later ones go over it or past its end.
class CUserStorageWriteHandle final : public IFileHandle {
public:
    explicit CUserStorageWriteHandle(std::string nativePath) : m_sPath(std::move(nativePath)) {}

    void Read(Pointer<IFileRequest>& out, SFileBuffer buffer, u32, u64 offset, u64 length) override {
        Finish(out, buffer, offset, length, FILE_READ_FAILED, 0);  // opened for writing only
    }

    void Write(Pointer<IFileRequest>& out, SFileBuffer buffer, u32, u64 offset, u64 length) override {
        u32 status = FILE_WRITE_FAILED;
        if (length <= buffer.uSize && (!length || buffer.pData) && offset <= ~u64(0) - length) {
            CScopedLock hold(m_tLock);
            int error = 0;
            if (!m_bWritten && offset == 0) {
                error = UserStorage::WriteAtomic(m_sPath.c_str(), buffer.pData, length);
            } else {
                std::string bytes;
                if (m_bWritten) error = UserStorage::ReadWhole(m_sPath.c_str(), bytes);
                try {
                    if (!error && bytes.size() < offset + length) bytes.resize(size_t(offset + length));
                } catch (const std::exception&) {
                    error = ENOMEM;
                }
                if (!error) {
                    if (length) std::memcpy(bytes.data() + offset, buffer.pData, size_t(length));
                    error = UserStorage::WriteAtomic(m_sPath.c_str(), bytes.data(), bytes.size());
                }
            }
            if (!error) {
                m_bWritten = true;
                status = FILE_OK;
            }
        }
        Finish(out, buffer, offset, length, status, status == FILE_OK ? length : 0);
    }

    void QueryStatus(Pointer<IFileRequest>& out, u32) override { Finish(out, SFileBuffer(), 0, 0, FILE_OK, 0); }

    void Delete(Pointer<IFileRequest>& out, u32) override {
        CScopedLock hold(m_tLock);
        const bool unlinked = unlink(m_sPath.c_str()) == 0;
        if (unlinked) m_bWritten = false;
        // Until its folder is synced a power cut can bring the file back.
        const bool removed = unlinked && FolderSync::SyncFolderOf(m_sPath.c_str()) == 0;
        Finish(out, SFileBuffer(), 0, 0, removed ? FILE_OK : FILE_FAILED, 0);
    }

    void GetInfo(Pointer<IFileRequest>& out, u32) override {
        CScopedLock hold(m_tLock);
        struct stat st;
        if (!m_bWritten)
            Finish(out, SFileBuffer(), 0, 0, FILE_OK, 0);  // the empty file the first write starts
        else if (stat(m_sPath.c_str(), &st) == 0)
            Finish(out, SFileBuffer(), 0, u64(st.st_size), FILE_OK, 0);
        else
            Finish(out, SFileBuffer(), 0, 0, FILE_FAILED, 0);
    }

    void Operation8(Pointer<IFileRequest>& out, u32) override { out.Reset(); }
    u32 Enumerate(const char*, IDirectoryVisitor*) override { return 0; }  // a file, not a folder
    f32 GetProgress() override { return 1.0f; }
    u32 GetOpenStatus() override { return FILE_OK; }

private:
    void Finish(Pointer<IFileRequest>& out, SFileBuffer buffer, u64 offset, u64 size, u32 status, u64 done) {
        CFileRequest* r = m_tRequest.Take(out, buffer, offset, size);
        r->SetResult(status, done);
        r->Complete();
    }

    const std::string m_sPath;
    CMutex m_tLock;
    bool m_bWritten = false;  // the file holds this handle's writes
    CKeptFileRequest<CFileRequest> m_tRequest;
};

}  // namespace

CUserStorageFilesystem::CUserStorageFilesystem() = default;

void CUserStorageFilesystem::Open(Pointer<IFileHandle>& out, const char* path, const char* mode) {
    out.Reset();
    std::string rel;
    if (!RelativePath(path, rel)) return;
    SNativeFilesystemDesc d;
    d.tBasePath.Assign(Platform::GetDocumentsPath());
    d.uFlags = NATIVE_WRITABLE;
    if (d.tBasePath.IsEmpty()) return;
    CNativeFilesystem native(d);
    const std::string inner = "/" + rel;
    if (mode[0] == 'r' && mode[1] == 'b')
        native.OpenRead(out, inner.c_str());
    else {
        std::string full;
        if (!UserStorage::ResolvePath(path, full)) return;
        if (mode[0] == 'w') {
            // A folder or a device in the file's place is refused, as the
            // native file system refuses it.
            struct stat st;
            if (MakeFolders(full.c_str()) != 0 || (stat(full.c_str(), &st) == 0 && !S_ISREG(st.st_mode))) return;
            out = Pointer<IFileHandle>(new CUserStorageWriteHandle(full));
            return;
        }
        MakeFolders(full.c_str());
        native.OpenUpdate(out, inner.c_str(), 0);
    }
}

void CUserStorageFilesystem::OpenRead(Pointer<IFileHandle>& out, const char* path) { Open(out, path, "rb"); }
void CUserStorageFilesystem::OpenWrite(Pointer<IFileHandle>& out, const char* path, u64) { Open(out, path, "wb"); }
void CUserStorageFilesystem::OpenUpdate(Pointer<IFileHandle>& out, const char* path, u64) { Open(out, path, "r+b"); }

u32 CUserStorageFilesystem::Mount(FileSystemManager* manager, u32* idOut) {
    Pointer<IFilesystem> fs(new CUserStorageFilesystem());
    return manager->Mount(UserStorage::kMountName, fs.Get(), 70, idOut);
}
