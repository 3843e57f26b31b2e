/*
 * Keeps the table of mounted file systems and resolves paths over it. An open by path only creates
 * a deferred handle and queues it; the scheduler later calls ResolveOpen to find the file system
 * that serves it. Lookups work on a snapshot taken under m_tMountLock, so no file system is called
 * with the lock held. Mounts whose name matches the first path component are tried with the rest
 * of the path, and root mounts with the whole path. Update, called once per frame through the
 * hook, also advances a small warm-up read.
 */
#include "storage/fs/file_system_manager.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

FileSystemManager* g_pManager = nullptr;
IAllocPool* g_pHeap = nullptr;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// A path as resolution sees it: always with a leading separator.
struct SResolvedPath {
    CFixedString<260> tPath;
    u32 uHash;
    // Points into tPath's own text, so it is valid only while this object lives and must not be
    // carried over to a copy.
    const char* pRest;

    explicit SResolvedPath(const char* path) {
        // A missing leading separator is added; either separator reaches the
        // file systems as a forward slash. Longer paths are cut at 259.
        char text[260];
        u32 n = 0;
        if (!path || !IsSeparator(path[0])) text[n++] = '/';
        for (const char* c = path ? path : ""; *c && n < sizeof text - 1; ++c) text[n++] = *c == '\\' ? '/' : *c;
        text[n] = '\0';
        tPath.Assign(text);
        // For "data\a.txt", tPath is "/data/a.txt", the hash is that of "DATA" and pRest is
        // "/a.txt". A null or empty path becomes "/", which has the root hash and an empty rest.
        uHash = HashMountName(tPath.c_str(), &pRest);
    }
};

}  // namespace

// Repeated leading separators are skipped, so "//data/x" and "/Data" hash alike. Only the ASCII
// letters a to z are folded. Mounting and path lookup both use this function, so a change here
// affects both sides equally.
u32 HashMountName(const char* text, const char** restOut) {
    if (!text || !IsSeparator(text[0])) {
        if (restOut) *restOut = text;
        return kNoMountHash;
    }
    while (IsSeparator(*text)) ++text;
    // The seed doubles as the root hash: with no component to mix in, "/" returns it unchanged,
    // which is how a mount at "/" becomes a root mount.
    u32 hash = kRootMountHash;
    while (*text && !IsSeparator(*text)) {
        u32 c = u8(*text);
        if (c >= 'a' && c <= 'z') c -= 32;
        hash = (hash * 1677619u) ^ c;
        ++text;
    }
    if (restOut) *restOut = text;
    return hash;
}

FileSystemManager::FileSystemManager(IAllocPool* heap) {
    g_pHeap = heap;
    m_pScheduler = new CDeferredFileHandleScheduler(this);
    m_pScheduler->Start();
    g_pManager = this;
    // A service already installed (a test's, say) keeps the frame's call.
    if (!FileSystemService::IsInstalled()) FileSystemService::Set(&m_tFrameHook);
}

FileSystemManager::~FileSystemManager() {
    // The hook is a member of this object, so the service must let go of it before it is
    // destroyed. A service installed by someone else is left in place.
    if (&FileSystemService::Get() == &m_tFrameHook) FileSystemService::Set(nullptr);
    // Drain the opens first: they resolve over the mounts.
    m_pScheduler->RequestStop();
    delete m_pScheduler;
    m_pScheduler = nullptr;
    Unmount(kUnmountAll);
    m_tWarmUpRequest.Reset();
    m_tWarmUpHandle.Reset();
    delete[] static_cast<u8*>(m_tWarmUpBuffer.pData);
    if (g_pManager == this) g_pManager = nullptr;
    g_pHeap = nullptr;
}

FileSystemManager* FileSystemManager::Get() { return g_pManager; }
IAllocPool* FileSystemManager::GetHeap() { return g_pHeap; }

// The result is 0 even when the table is full or filesystem is null, and an id is used up and
// handed out in those cases too. A caller that must know about a full table checks GetMountCount
// first. Ids start at 1 and count up.
u32 FileSystemManager::Mount(const char* name, IFilesystem* filesystem, u32 order, u32* idOut) {
    std::lock_guard<std::mutex> hold(m_tMountLock);
    const u32 id = m_uNextMountId++;
    if (idOut) *idOut = id;
    if (m_uMountCount >= kMaxMounts || !filesystem) return 0;
    const char* end = nullptr;
    const u32 hash = HashMountName(name, &end);
    // The table is kept in descending order, a new mount going after those of equal order. With
    // 30, 20, 20, 10, a new 20 lands at index 3. Path lookups run from the last index down, so the
    // lowest order is tried first and, among equals, the newest mount.
    u32 at = m_uMountCount;
    for (u32 i = 0; i < m_uMountCount; ++i) {
        if (m_aMounts[i].uOrder < order) {
            at = i;
            break;
        }
    }
    for (u32 i = m_uMountCount; i > at; --i) m_aMounts[i] = m_aMounts[i - 1];
    SMountEntry& e = m_aMounts[at];
    e.tFilesystem = Pointer<IFilesystem>(filesystem);
    // Only the first component is kept as the name: "/cache/x" is stored as "/cache". A name
    // without a leading separator is stored empty with kNoMountHash; such a mount is meant to be
    // reached by id, since resolved paths always start with a separator.
    e.tName.Assign(hash == kNoMountHash ? "" : name, hash == kNoMountHash ? 0 : u32(end - name));
    e.uHash = hash;
    e.uId = id;
    e.uOrder = order;
    ++m_uMountCount;
    return 0;
}

// Searches from the end, so kUnmountAll, which matches any entry, takes the last mount. Returns
// null once nothing matches, which ends the loop in Unmount.
Pointer<IFilesystem> FileSystemManager::TakeOut(u32 id) {
    std::lock_guard<std::mutex> hold(m_tMountLock);
    for (u32 index = m_uMountCount; index-- > 0;) {
        if (id != kUnmountAll && m_aMounts[index].uId != id) continue;
        Pointer<IFilesystem> fs = m_aMounts[index].tFilesystem;
        for (u32 i = index + 1; i < m_uMountCount; ++i) m_aMounts[i - 1] = m_aMounts[i];
        --m_uMountCount;
        // After the shift the last slot still holds a reference to a file system. Clearing it lets
        // that file system go once its other holders are done.
        m_aMounts[m_uMountCount] = SMountEntry();
        return fs;
    }
    return Pointer<IFilesystem>();
}

// Copies references, not just addresses, so a file system unmounted during a lookup stays alive
// until the snapshot goes. An operation already under way can therefore still reach a file system
// after its OnUnmount.
u32 FileSystemManager::Snapshot(SMountRef (&out)[kMaxMounts]) const {
    std::lock_guard<std::mutex> hold(m_tMountLock);
    for (u32 i = 0; i < m_uMountCount; ++i) out[i] = {m_aMounts[i].tFilesystem, m_aMounts[i].uHash, m_aMounts[i].uId};
    return m_uMountCount;
}

// Returns 7 when the id is unknown or, for kUnmountAll, when the table is already empty. OnUnmount
// runs without the mount lock, which is not recursive, so a file system may call back into the
// manager from it.
u32 FileSystemManager::Unmount(u32 id) {
    Pointer<IFilesystem> fs = TakeOut(id);
    if (!fs) return 7;
    // Told once it is out of the table; every mount, last first, for all.
    do fs->OnUnmount();
    while (id == kUnmountAll && (fs = TakeOut(id)));
    return 0;
}

Pointer<IFilesystem> FileSystemManager::FindFilesystem(u32 id) {
    std::lock_guard<std::mutex> hold(m_tMountLock);
    for (u32 i = 0; i < m_uMountCount; ++i)
        if (m_aMounts[i].uId == id) return m_aMounts[i].tFilesystem;
    return Pointer<IFilesystem>();
}

Pointer<IFilesystem> FileSystemManager::FindStorageDevice(u32 id) {
    Pointer<IFilesystem> fs = FindFilesystem(id);
    if (fs && !fs->IsStorageDevice()) fs.Reset();
    return fs;
}

// Goes from the highest order to the lowest, the reverse of path lookup.
void FileSystemManager::NotifyAll(u32 argument) {
    SMountRef mounts[kMaxMounts];
    const u32 n = Snapshot(mounts);
    for (u32 i = 0; i < n; ++i) mounts[i].fs->Notify(argument);
}

// The first file system to hand back a request decides the outcome, even if that request later
// fails; later mounts are asked only while out stays null. out is never null on return, which
// Exists relies on.
void FileSystemManager::Query(Pointer<IFileRequest>& out, const char* path, u32 argument) {
    out.Reset();
    SResolvedPath p(path);
    SMountRef mounts[kMaxMounts];
    const u32 n = Snapshot(mounts);
    for (u32 i = n; i-- > 0;) {
        if (mounts[i].uHash != p.uHash) continue;
        mounts[i].fs->Query(out, p.pRest, argument);
        if (out) return;
    }
    for (u32 i = n; i-- > 0;) {
        if (mounts[i].uHash != kRootMountHash) continue;
        mounts[i].fs->Query(out, p.tPath.c_str(), argument);
        if (out) return;
    }
    out = Pointer<IFileRequest>(new CCompletedFileRequest(FILE_NOT_OPENED));
}

// Opens in the calling thread and, unlike Query, leaves out null when no mount serves the path.
// With two mounts of the same name, a file missing from the first one tried can still be found in
// the second.
void FileSystemManager::ResolveOpen(u32 mode, Pointer<IFileHandle>& out, const char* path, u64 sizeHint) {
    out.Reset();
    SResolvedPath p(path);
    // Answers whether out now holds a handle, so the loops below stop at the first success. An
    // unknown mode opens nothing.
    auto open = [&](IFilesystem* fs, const char* text) {
        switch (mode) {
            case CDeferredFileHandle::MODE_READ: fs->OpenRead(out, text); break;
            case CDeferredFileHandle::MODE_WRITE: fs->OpenWrite(out, text, sizeHint); break;
            case CDeferredFileHandle::MODE_UPDATE: fs->OpenUpdate(out, text, sizeHint); break;
            default: break;
        }
        return bool(out);
    };
    SMountRef mounts[kMaxMounts];
    const u32 n = Snapshot(mounts);
    for (u32 i = n; i-- > 0;)
        if (mounts[i].uHash == p.uHash && open(mounts[i].fs.Get(), p.pRest)) return;
    for (u32 i = n; i-- > 0;)
        if (mounts[i].uHash == kRootMountHash && open(mounts[i].fs.Get(), p.tPath.c_str())) return;
}

u32 FileSystemManager::Rename(const char* from, const char* to) {
    SResolvedPath a(from), b(to);
    SMountRef mounts[kMaxMounts];
    const u32 n = Snapshot(mounts);
    for (u32 i = n; i-- > 0;) {
        // Both names must lie under the same mount: "/save/a" to "/save/b" reaches it as "/a" and
        // "/b". For "/save/a" to "/tmp/b" this pass is skipped and only root mounts are tried,
        // with both whole paths.
        if (mounts[i].uHash != a.uHash || b.uHash != a.uHash) continue;
        const u32 r = mounts[i].fs->Rename(a.pRest, b.pRest);
        // These two codes mean this mount cannot do it, so the search goes on. Any other result,
        // success or failure, is final.
        if (r != FILE_NOT_SUPPORTED && r != FILE_NOT_OPENED) return r;
    }
    for (u32 i = n; i-- > 0;) {
        if (mounts[i].uHash != kRootMountHash) continue;
        const u32 r = mounts[i].fs->Rename(a.tPath.c_str(), b.tPath.c_str());
        if (r != FILE_NOT_SUPPORTED && r != FILE_NOT_OPENED) return r;
    }
    return FILE_NOT_OPENED;
}

// Opens directly on each file system rather than through the deferred OpenRead, so the handle is
// ready to enumerate. Each mount is tried by name and then as root before the next one, and the
// first non-zero result ends the search. Enumerate receives the whole path even when the handle
// was opened with the rest.
u32 FileSystemManager::EnumerateDirectory(const char* path, IDirectoryVisitor* visitor) {
    SResolvedPath p(path);
    SMountRef mounts[kMaxMounts];
    const u32 n = Snapshot(mounts);
    for (u32 i = n; i-- > 0;) {
        IFilesystem* fs = mounts[i].fs.Get();
        u32 result = 0;
        Pointer<IFileHandle> handle;
        if (mounts[i].uHash == p.uHash) {
            fs->OpenRead(handle, p.pRest);
            if (handle) result = handle->Enumerate(p.tPath.c_str(), visitor);
        }
        if (result == 0 && mounts[i].uHash == kRootMountHash) {
            // Both branches run for one mount only when the path is bare separators. The first
            // handle is dropped so that it cannot pass for the result of the second open.
            handle.Reset();
            fs->OpenRead(handle, p.tPath.c_str());
            if (handle) result = handle->Enumerate(p.tPath.c_str(), visitor);
        }
        if (result) return result;
    }
    return 0;
}

// out is always given a handle, even for a path no mount serves; that failure shows up later
// through the handle. The local reference keeps the handle alive while it is queued.
void FileSystemManager::OpenDeferred(Pointer<IFileHandle>& out, const char* path, u32 mode, u64 sizeHint) {
    Pointer<CDeferredFileHandle> handle(new CDeferredFileHandle(path, mode, sizeHint));
    out = Pointer<IFileHandle>(handle.Get());
    m_pScheduler->Enqueue(handle);
}

void FileSystemManager::OpenRead(Pointer<IFileHandle>& out, const char* path) {
    OpenDeferred(out, path, CDeferredFileHandle::MODE_READ, 0);
}

void FileSystemManager::OpenWrite(Pointer<IFileHandle>& out, const char* path, u64 sizeHint) {
    OpenDeferred(out, path, CDeferredFileHandle::MODE_WRITE, sizeHint);
}

void FileSystemManager::OpenUpdate(Pointer<IFileHandle>& out, const char* path, u64 sizeHint) {
    OpenDeferred(out, path, CDeferredFileHandle::MODE_UPDATE, sizeHint);
}

void FileSystemManager::ReadFile(Pointer<IFileRequest>& out, const char* path, SFileBuffer buffer, u32 flags, u64 offset,
                                 u64 length) {
    Pointer<IFileHandle> handle;
    OpenRead(handle, path);
    // The opens are virtual. The base versions never leave the handle null, so the other branch
    // here and in the operations below serves overrides that do.
    if (handle)
        handle->Read(out, buffer, flags, offset, length);
    else
        out = Pointer<IFileRequest>(new CCompletedFileRequest(FILE_NOT_OPENED, buffer));
}

void FileSystemManager::WriteFile(Pointer<IFileRequest>& out, const char* path, SFileBuffer buffer, u32 flags, u64 offset,
                                  u64 length) {
    Pointer<IFileHandle> handle;
    OpenWrite(handle, path, length);
    if (handle)
        handle->Write(out, buffer, flags, offset, length);
    else
        out = Pointer<IFileRequest>(new CCompletedFileRequest(FILE_NOT_OPENED, buffer));
}

void FileSystemManager::DeleteFile(Pointer<IFileRequest>& out, const char* path, u32 argument) {
    // Opened for update, not for writing: that would empty the file first,
    // and a delete its folder then refuses would leave it empty.
    Pointer<IFileHandle> handle;
    OpenUpdate(handle, path, 0);
    if (handle)
        handle->Delete(out, argument);
    else
        out = Pointer<IFileRequest>(new CCompletedFileRequest(FILE_NOT_OPENED));
}

void FileSystemManager::GetFileInfo(Pointer<IFileRequest>& out, const char* path, u32 argument) {
    Pointer<IFileHandle> handle;
    OpenRead(handle, path);
    if (handle)
        handle->GetInfo(out, argument);
    else
        out = Pointer<IFileRequest>(new CCompletedFileRequest(FILE_NOT_OPENED));
}

// Creates the folders above the last component, not that component itself: "/a/b/c.bin" makes "/a"
// and "/a/b". It works on host paths directly, without the mounts, and only '/' separates.
u32 FileSystemManager::CreateDirectories(const CFixedString<260>& path) {
    const char* text = path.c_str();
    const u32 length = path.Length();
    // The length check comes first so that text + 1 stays inside the string. Without a slash after
    // the first character there is no parent to create.
    if (length < 2 || !std::strchr(text + 1, '/')) return 0;
    for (u32 i = 1; i < length; ++i) {
        if (text[i] != '/') continue;
        CFixedString<260> prefix;
        prefix.Assign(text, i);
        struct stat st;
        if (stat(prefix.c_str(), &st) != 0) {
            if (errno != ENOENT) return FILE_FAILED;
            errno = 0;
            // One made meanwhile by someone else is as good; any other
            // failure leaves nothing for the path's file to go in.
            if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return FILE_FAILED;
        }
    }
    return 0;
}

// Blocks until the query finishes. Any status but FILE_OK counts as absent, including an error on
// a file that is there.
bool FileSystemManager::Exists(const char* path) {
    Pointer<IFileRequest> request;
    Query(request, path, 0);
    request->Wait();
    return request->GetStatus() == FILE_OK;
}

// Only records the path; the file work happens in Update. A call made while a warm-up is running
// is ignored. The warm-up fields have no lock, so this and Update must run on the same thread.
void FileSystemManager::StartWarmUpRead(const char* path) {
    if (m_uWarmUpState != 0) return;
    m_tWarmUpPath.Assign(path);
    m_uWarmUpState = 1;
}

// Each call advances the warm-up by at most one state: 1 opens, 2 checks the open and asks for the
// size, 3 checks the size and starts the read, 4 discards the data. IsComplete is tested before
// Wait, so an unfinished request just leaves the state for the next frame.
void FileSystemManager::Update() {
    auto stop = [&] {
        m_tWarmUpRequest.Reset();
        m_tWarmUpHandle.Reset();
        m_uWarmUpState = 0;
    };
    switch (m_uWarmUpState) {
        case 1:
            OpenRead(m_tWarmUpHandle, m_tWarmUpPath.c_str());
            if (!m_tWarmUpHandle) {
                m_uWarmUpState = 0;
                break;
            }
            m_tWarmUpHandle->QueryStatus(m_tWarmUpRequest, 0);
            m_uWarmUpState = 2;
            break;
        case 2:
            if (!m_tWarmUpRequest->IsComplete()) break;
            m_tWarmUpRequest->Wait();
            if (m_tWarmUpRequest->GetStatus() != FILE_OK) {
                stop();
                break;
            }
            m_tWarmUpHandle->GetInfo(m_tWarmUpRequest, 0);
            m_uWarmUpState = 3;
            break;
        case 3:
            if (!m_tWarmUpRequest->IsComplete()) break;
            m_tWarmUpRequest->Wait();
            // kWarmUpBytes is 131072. A file of 100000 bytes ends the warm-up unread, and of a
            // larger file only the first 131072 bytes are read.
            if (m_tWarmUpRequest->GetStatus() != FILE_OK || m_tWarmUpRequest->GetSize() < kWarmUpBytes) {
                stop();
                break;
            }
            m_tWarmUpBuffer.pData = new u8[kWarmUpBytes];
            m_tWarmUpBuffer.uSize = kWarmUpBytes;
            m_tWarmUpHandle->Read(m_tWarmUpRequest, m_tWarmUpBuffer, 0, 0, kWarmUpBytes);
            m_uWarmUpState = 4;
            break;
        case 4:
            if (!m_tWarmUpRequest->IsComplete()) break;
            m_tWarmUpRequest->Wait();
            m_tWarmUpRequest.Reset();
            delete[] static_cast<u8*>(m_tWarmUpBuffer.pData);
            // Cleared so that the destructor's delete[] finds null instead of the array just
            // freed.
            m_tWarmUpBuffer = SFileBuffer();
            stop();
            break;
        default: break;
    }
}
