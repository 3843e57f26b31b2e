#include "storage/fs/native_filesystem.h"

#include "platform/file_open.h"
#include "platform/folder_sync.h"

#include "core/string/data_path.h"
#include "storage/fs/file_system_manager.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class CNativeRequest : public CFileRequest {
public:
    CNativeRequest(SFileBuffer buffer, u64 offset, u64 length) : CFileRequest(buffer, offset, length) {}
};

class CNativeFileHandle : public IFileHandle {
public:
    CNativeFileHandle(FILE* file, const CFixedString<260>& nativePath, bool readable)
        : m_pFile(file), m_tNativePath(nativePath), m_bReadable(readable) {}
    ~CNativeFileHandle() override {
        if (m_pFile) fclose(m_pFile);
    }

    void Read(Pointer<IFileRequest>& out, SFileBuffer buffer, u32, u64 offset, u64 length) override {
        Transfer(out, buffer, offset, length, false);
    }

    void Write(Pointer<IFileRequest>& out, SFileBuffer buffer, u32, u64 offset, u64 length) override {
        Transfer(out, buffer, offset, length, true);
    }

    void QueryStatus(Pointer<IFileRequest>& out, u32) override { Finish(out, FILE_OK, 0); }

    void Delete(Pointer<IFileRequest>& out, u32) override {
        // Until its folder is synced a power cut can bring the file back.
        const bool removed = unlink(m_tNativePath.c_str()) == 0 && FolderSync::SyncFolderOf(m_tNativePath.c_str()) == 0;
        Finish(out, removed ? FILE_OK : FILE_FAILED, 0);
    }

    void GetInfo(Pointer<IFileRequest>& out, u32) override {
        struct stat st;
        CScopedLock hold(m_tLock);
        fflush(m_pFile);
        if (fstat(fileno(m_pFile), &st) == 0)
            Finish(out, FILE_OK, u64(st.st_size));
        else
            Finish(out, FILE_FAILED, 0);
    }

    void Operation8(Pointer<IFileRequest>& out, u32) override { out.Reset(); }

    u32 Enumerate(const char* path, IDirectoryVisitor* visitor) override {
        DIR* dir = opendir(m_tNativePath.c_str());
        if (!dir) return 0;
        while (dirent* e = readdir(dir)) {
            if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
            // Cut to the capacity, either path names another entry (stat
            // would answer for that one); such an entry cannot be opened
            // here anyway, so it is left out.
            const size_t name = std::strlen(e->d_name);
            if (m_tNativePath.Length() + 1 + name > 259 || std::strlen(path ? path : "") + 1 + name > 259) continue;
            CFixedString<260> full;
            full.Format("%s/%s", m_tNativePath.c_str(), e->d_name);
            struct stat st;
            const u32 isDir = stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
            CFixedString<260> shown;
            shown.Format("%s/%s", path, e->d_name);
            if (!visitor || visitor->Visit(shown.c_str(), isDir) == 0) break;
        }
        closedir(dir);
        return 1;
    }

    f32 GetProgress() override { return 1.0f; }
    u32 GetOpenStatus() override { return FILE_OK; }

private:
    void Transfer(Pointer<IFileRequest>& out, SFileBuffer buffer, u64 offset, u64 length, bool writing) {
        CNativeRequest* r = m_tRequest.Take(out, buffer, offset, length);
        const u32 failed = writing ? FILE_WRITE_FAILED : FILE_READ_FAILED;
        u64 done = 0;
        u32 status = FILE_OK;
        if (length > buffer.uSize || (length && !buffer.pData)) {
            status = failed;  // never past the caller's buffer
        } else if (!writing && !m_bReadable) {
            status = failed;  // opened for writing only
        } else if (!writing) {
            // Reads take no position: pread on the descriptor, concurrent
            // with each other. Writes flush at once, so no written byte
            // waits in the stream's buffer.
            const int fd = fileno(m_pFile);
            u8* out = static_cast<u8*>(buffer.pData);
            while (done < length) {
                const ssize_t n = pread(fd, out + done, size_t(length - done), off_t(offset + done));
                if (n > 0) {
                    done += u64(n);
                    continue;
                }
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) status = failed;
                break;  // a short read at the end of the file is not a failure
            }
        } else {
            CScopedLock hold(m_tLock);
            if (fseeko(m_pFile, off_t(offset), SEEK_SET) != 0) {
                status = failed;
            } else {
                // An empty transfer may come without a buffer: no call at all.
                done = length ? fwrite(buffer.pData, 1, size_t(length), m_pFile) : 0;
                if (fflush(m_pFile) != 0 || done < length) status = failed;
            }
            if (status != FILE_OK) clearerr(m_pFile);
        }
        r->SetResult(status, done);
        r->Complete();
    }

    void Finish(Pointer<IFileRequest>& out, u32 status, u64 size) {
        CNativeRequest* r = m_tRequest.Take(out, SFileBuffer(), 0, size);
        r->SetStatus(status);
        r->Complete();
    }

    FILE* m_pFile;
    CFixedString<260> m_tNativePath;
    CMutex m_tLock;  // one file position per handle
    bool m_bReadable;
    CKeptFileRequest<CNativeRequest> m_tRequest;
};

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

u32 CNativeFilesystem::Create(FileSystemManager* manager, const char* mountName, const SNativeFilesystemDesc& desc,
                              u32 order, u32* idOut) {
    // Held here so that a mount refused by a full table frees it again.
    Pointer<IFilesystem> filesystem(new CNativeFilesystem(desc));
    return manager->Mount(mountName, filesystem.Get(), order, idOut);
}

CNativeFilesystem::CNativeFilesystem(const SNativeFilesystemDesc& desc)
    : m_tBase(desc.tBasePath), m_bWritable((desc.uFlags & NATIVE_WRITABLE) != 0) {
    // A trailing separator would double up when joining.
    while (m_tBase.Length() > 1 && IsSeparator(m_tBase.c_str()[m_tBase.Length() - 1]))
        m_tBase.Assign(m_tBase.c_str(), m_tBase.Length() - 1);
}

bool CNativeFilesystem::MakeNativePath(const char* path, bool forWriting, CFixedString<260>& out) const {
    // Data-path form: lower case, forward slashes, one leading slash. A
    // path that would climb out of its folder opens nothing.
    CFixedString<kMaxDataPath> folded(path ? path : "");
    if (m_tBase.IsEmpty()) {
        if (!ResolveDataPath(folded, forWriting)) return false;
        out = folded;
        return true;
    }
    if (!NormaliseDataPath(folded) || folded.Length() <= 1) return false;
    if (m_tBase.Length() + folded.Length() > kMaxDataPath - 1) return false;
    out.Format("%s%s", m_tBase.c_str(), folded.c_str());
    if (!forWriting) {
        // A shipped name may keep capitals beyond ASCII the key has folded.
        CFixedString<kMaxDataPath> found(out.c_str());
        if (FindFoldedEntry(found, m_tBase.Length())) out = found;
    }
    return true;
}

void CNativeFilesystem::Open(Pointer<IFileHandle>& out, const char* path, const char* mode, bool writing) {
    out.Reset();
    if (writing && !m_bWritable) return;
    CFixedString<260> native;
    if (!MakeNativePath(path, writing, native)) return;
    // Regular files (and, for reading, folders, which are enumerated through
    // their handle) only: the open of a FIFO would wait for a writer, and a
    // device is no file. O_NONBLOCK lets the open return; it is cleared
    // again before anything is read.
    int flags = O_CLOEXEC | O_NONBLOCK;
    if (!writing) flags |= O_RDONLY;
    else if (mode[0] == 'w') flags |= O_RDWR | O_CREAT | O_TRUNC;
    else flags |= O_RDWR;
    const int fd = open(native.c_str(), flags, 0666);
    if (fd < 0) return;
    struct stat st;
    if (fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || (!writing && S_ISDIR(st.st_mode)))) {
        close(fd);
        return;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* f = fdopen(fd, mode);
    if (!f) {
        close(fd);
        return;
    }
    out = Pointer<IFileHandle>(new CNativeFileHandle(f, native, mode[0] == 'r' || std::strchr(mode, '+') != nullptr));
}

void CNativeFilesystem::OpenRead(Pointer<IFileHandle>& out, const char* path) { Open(out, path, "rb", false); }

void CNativeFilesystem::OpenWrite(Pointer<IFileHandle>& out, const char* path, u64) { Open(out, path, "wb", true); }

void CNativeFilesystem::OpenUpdate(Pointer<IFileHandle>& out, const char* path, u64) { Open(out, path, "r+b", true); }

u32 CNativeFilesystem::Rename(const char* from, const char* to) {
    if (!m_bWritable) return FILE_NOT_SUPPORTED;
    CFixedString<260> a, b;
    if (!MakeNativePath(from, true, a) || !MakeNativePath(to, true, b)) return FILE_NOT_OPENED;
    // The data must be on the disk before the name points at it, and the
    // folder's new entry after: until then a power cut may bring back the
    // old file, or no file at all. A pipe's open would wait for a writer:
    // it is refused.
    const int fd = FileOpen::OpenNotPipe(a.c_str(), O_RDONLY);
    if (fd < 0) return FILE_NOT_OPENED;
    const bool synced = fsync(fd) == 0;
    close(fd);
    if (!synced || rename(a.c_str(), b.c_str()) != 0) return FILE_WRITE_FAILED;
    return FolderSync::SyncFolderOf(b.c_str()) == 0 ? FILE_OK : FILE_WRITE_FAILED;
}
