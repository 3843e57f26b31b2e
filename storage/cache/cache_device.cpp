/*
 * Keeps a folder on disk within a byte budget. The device counts the bytes in use in one atomic,
 * starting from the files it finds, and passes the actual file work to a native filesystem on the
 * same folder. Files opened for writing are wrapped in a handle that reserves growth before each
 * write and returns what was not used. Removing, replacing or emptying a file gives its bytes
 * back. MountCache builds such a device and mounts it, and FindById gets it back by mount id.
 */
#include "storage/cache/cache_device.h"

#include "core/log/log.h"
#include "core/string/data_path.h"
#include "core/string/paths.h"
#include "storage/fs/file_system_manager.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace {

SNativeFilesystemDesc NativeDescFor(const CFixedString<260>& folder) {
    SNativeFilesystemDesc d;
    d.tBasePath = folder;
    d.uFlags = NATIVE_WRITABLE;
    return d;
}

// An explicit folder wins; otherwise the name becomes a folder under the documents path. A name
// that is ".." or holds a slash is refused, since it would lead elsewhere. An empty result means
// there is no folder, and MountCache then refuses the mount.
CFixedString<260> FolderFor(const CacheDeviceDesc& desc) {
    CFixedString<260> f;
    const char* documents = Platform::GetDocumentsPath();
    if (!desc.tFolder.IsEmpty())
        f = desc.tFolder;
    else if (documents && *documents && !desc.tName.IsEmpty() && !std::strchr(desc.tName.c_str(), '/') &&
             std::strcmp(desc.tName.c_str(), "..") != 0) {
        // Cut to fit, the name would be another folder: another cache's, or
        // one outside the documents.
        const std::string folder = std::string(documents) + "/caches/" + desc.tName.c_str();
        if (folder.size() > kMaxDataPath - 1) {
            Log::Print(1, "FileSystem", "Cache folder %s: path too long; the cache is not mounted\n", folder.c_str());
            return f;
        }
        f.Assign(folder.c_str());
    } else
        return f;  // nowhere to keep it: the mount is refused
    std::error_code ec;
    std::filesystem::create_directories(f.c_str(), ec);
    return f;
}

// Writes grow the file only while the device has room.
class CCapacityHandle final : public IFileHandle {
public:
    // size is what the device already counts for this file: 0 after OpenWrite, the current size
    // after OpenUpdate.
    CCapacityHandle(CCacheStorageDevice* device, Pointer<IFileHandle> inner, u64 size)
        : m_pDevice(device), m_tInner(std::move(inner)), m_uSize(size) {}

    void Read(Pointer<IFileRequest>& out, SFileBuffer b, u32 f, u64 o, u64 n) override { m_tInner->Read(out, b, f, o, n); }
    void Write(Pointer<IFileRequest>& out, SFileBuffer b, u32 f, u64 offset, u64 length) override {
        CScopedLock hold(m_tLock);
        const u64 end = offset + length;
        // Only bytes past the counted size cost anything. With 100 bytes counted, writing 50 at
        // offset 80 ends at 130 and reserves 30; a write that ends within the 100 reserves
        // nothing.
        const u64 growth = end > m_uSize ? end - m_uSize : 0;
        // Reserving comes before writing, so two handles writing at once cannot both claim the
        // last free bytes. A refused write never reaches the inner handle; the caller gets a
        // request that is already completed as failed.
        if (growth && !m_pDevice->Reserve(growth)) {
            CFileRequest* r = new CFileRequest(b, offset, length);
            out = Pointer<IFileRequest>(r);
            r->SetResult(FILE_WRITE_FAILED, 0);
            r->Complete();
            return;
        }
        m_tInner->Write(out, b, f, offset, length);
        // The write is waited for under the lock, because its outcome decides how much of the
        // reservation stays and the next write needs the settled size.
        if (out) out->Wait();
        if (!out || out->GetStatus() != FILE_OK) {
            // A write cut short (a full disk) may still have grown the file:
            // those bytes stay counted until the file goes.
            const u64 kept = growth ? GrownBy(growth) : 0;
            // If 30 bytes were reserved on top of 100 and the file only reached 110, 10 stay
            // counted and 20 go back.
            if (growth > kept) m_pDevice->GiveBack(growth - kept);
            m_uSize += kept;
            return;
        }
        m_uSize += growth;
    }
    void QueryStatus(Pointer<IFileRequest>& out, u32 a) override { m_tInner->QueryStatus(out, a); }
    void Delete(Pointer<IFileRequest>& out, u32 a) override {
        m_tInner->Delete(out, a);
        if (out && out->GetStatus() == FILE_OK) {
            CScopedLock hold(m_tLock);
            m_pDevice->GiveBack(m_uSize);
            // Zeroed so that a second Delete gives nothing back twice.
            m_uSize = 0;
        }
    }
    void GetInfo(Pointer<IFileRequest>& out, u32 a) override { m_tInner->GetInfo(out, a); }
    void Operation8(Pointer<IFileRequest>& out, u32 a) override { m_tInner->Operation8(out, a); }
    u32 Enumerate(const char* p, IDirectoryVisitor* v) override { return m_tInner->Enumerate(p, v); }
    f32 GetProgress() override { return 1.0f; }
    u32 GetOpenStatus() override { return FILE_OK; }

private:
    // How far past the counted size the file now reaches, at most `growth`.
    u64 GrownBy(u64 growth) {
        // Asks the file itself for its size. When that fails the answer is 0 and the whole
        // reservation is returned. The cap at growth keeps the subtraction in Write from wrapping.
        Pointer<IFileRequest> info;
        m_tInner->GetInfo(info, 0);
        if (!info) return 0;
        info->Wait();
        if (info->GetStatus() != FILE_OK || info->GetSize() <= m_uSize) return 0;
        return std::min(info->GetSize() - m_uSize, growth);
    }

    CCacheStorageDevice* m_pDevice;
    Pointer<IFileHandle> m_tInner;
    u64 m_uSize;
    CMutex m_tLock;
};

}  // namespace

// Leaves tFolder as it is; with that empty, an empty or null name gives a device without a folder.
void CacheDeviceDesc::Init(CacheDeviceDesc& desc, const char* name, IAllocPool* heap, u32, u64 capacity, u32) {
    desc.tName.Assign(name ? name : "");
    desc.pHeap = heap;
    desc.uCapacity = capacity;
}

// m_tFolder must stay declared before m_tNative: members are initialised in declaration order and
// the native filesystem is described from the finished folder.
CCacheStorageDevice::CCacheStorageDevice(const CacheDeviceDesc& desc)
    : m_tFolder(FolderFor(desc)), m_tNative(NativeDescFor(m_tFolder)), m_uCapacity(desc.uCapacity) {
    if (m_tFolder.IsEmpty()) return;
    // What is already there counts against the capacity.
    u64 used = 0;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(m_tFolder.c_str(), ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file(ec)) used += it->file_size(ec);
    // This may exceed the capacity. Free space then reads 0 and growth is refused until enough has
    // been removed.
    m_uUsed = used;
}

bool CCacheStorageDevice::NativePath(const char* path, CFixedString<260>& out) const {
    return m_tNative.MakeNativePath(path, true, out);
}

// Answers 0 for a file that is missing or a path that does not convert, so callers can pass the
// result straight to GiveBack.
u64 CCacheStorageDevice::SizeOf(const char* path) const {
    CFixedString<260> native;
    struct stat st;
    if (!NativePath(path, native) || stat(native.c_str(), &st) != 0) return 0;
    return u64(st.st_size);
}

u64 CCacheStorageDevice::GetFreeSpace() const {
    const u64 used = m_uUsed.load();
    return used >= m_uCapacity ? 0 : m_uCapacity - used;
}

bool CCacheStorageDevice::Reserve(u64 bytes) {
    u64 used = m_uUsed.load();
    do {
        // Testing bytes first keeps the subtraction from wrapping. With capacity 100 and 70 used,
        // 30 more fit exactly and 31 are refused. When another thread changes the count in
        // between, the exchange reloads used and the test runs again.
        if (bytes > m_uCapacity || used > m_uCapacity - bytes) return false;
    } while (!m_uUsed.compare_exchange_weak(used, used + bytes));
    return true;
}

void CCacheStorageDevice::GiveBack(u64 bytes) {
    u64 used = m_uUsed.load();
    // Stops at zero instead of wrapping: giving back 50 when 40 are counted leaves 0.
    while (!m_uUsed.compare_exchange_weak(used, used > bytes ? used - bytes : 0)) {
    }
}

void CCacheStorageDevice::OpenRead(Pointer<IFileHandle>& out, const char* path) { m_tNative.OpenRead(out, path); }

// The old size has to be taken before the open empties the file, but it is given back only once
// the open has succeeded. The new handle starts at 0, so the bytes written are counted afresh.
// Missing parent folders are created on the way.
void CCacheStorageDevice::OpenWrite(Pointer<IFileHandle>& out, const char* path, u64 sizeHint) {
    // Opening for writing empties the file: its bytes come back first.
    const u64 old = SizeOf(path);
    CFixedString<260> native;
    if (NativePath(path, native)) {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(native.c_str()).parent_path(), ec);
    }
    Pointer<IFileHandle> inner;
    m_tNative.OpenWrite(inner, path, sizeHint);
    out.Reset();
    if (!inner) return;
    GiveBack(old);
    out = Pointer<IFileHandle>(new CCapacityHandle(this, inner, 0));
}

void CCacheStorageDevice::OpenUpdate(Pointer<IFileHandle>& out, const char* path, u64 sizeHint) {
    Pointer<IFileHandle> inner;
    m_tNative.OpenUpdate(inner, path, sizeHint);
    out.Reset();
    // The bytes present are already in the device's count, so they are handed to the handle
    // without being reserved again.
    if (inner) out = Pointer<IFileHandle>(new CCapacityHandle(this, inner, SizeOf(path)));
}

u32 CCacheStorageDevice::Rename(const char* from, const char* to) {
    CFixedString<260> a, b;
    // A file renamed onto its own name replaces nothing.
    const bool same = NativePath(from, a) && NativePath(to, b) && std::strcmp(a.c_str(), b.c_str()) == 0;
    // Measured before the rename, since afterwards that path names the moved file. Moving a
    // 30-byte file over a 50-byte one lowers the count by 50; the 30 stay counted under the new
    // name.
    const u64 replaced = !same && Exists(to) ? SizeOf(to) : 0;
    const u32 r = m_tNative.Rename(from, to);
    if (r == FILE_OK) GiveBack(replaced);
    return r;
}

bool CCacheStorageDevice::Exists(const char* path) const {
    CFixedString<260> native;
    struct stat st;
    return NativePath(path, native) && stat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool CCacheStorageDevice::Remove(const char* path) {
    CFixedString<260> native;
    if (!NativePath(path, native)) return false;
    // The size can't be asked for once the file is gone.
    const u64 size = SizeOf(path);
    if (std::remove(native.c_str()) != 0) return false;
    GiveBack(size);
    return true;
}

u32 CCacheStorageDevice::List(const char* folder, const std::function<bool(const char*, u64)>& fn) const {
    CFixedString<260> native;
    // Null, an empty string and "/" all list the whole device.
    if (folder && *folder && std::strcmp(folder, "/") != 0) {
        if (!NativePath(folder, native)) return 0;
    } else {
        native = m_tFolder;
    }
    u32 n = 0;
    std::error_code ec;
    const std::filesystem::path base(m_tFolder.c_str());
    for (auto it = std::filesystem::recursive_directory_iterator(native.c_str(), ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        struct stat st;
        if (stat(it->path().c_str(), &st) != 0) continue;
        // Paths are given from the device's root with a leading slash, whichever folder was asked
        // for, so they can be passed straight back to Remove or OpenRead.
        const std::string rel = "/" + std::filesystem::relative(it->path(), base, ec).generic_string();
        // Counted before the call, so the file at which fn stops the walk is included.
        ++n;
        if (!fn(rel.c_str(), u64(st.st_ctime))) break;
    }
    return n;
}

u32 FileSystemManager::MountCache(const char* mountPoint, const CacheDeviceDesc& desc, u32 /*deviceType*/,
                                  u32* idOut) {
    // Checked before the device is built, because its constructor creates the folder on disk and
    // scans it.
    if (m_uMountCount >= kMaxMounts) return 1;
    Pointer<CCacheStorageDevice> device(new CCacheStorageDevice(desc));
    if (!*device->GetFolder()) return 1;
    return Mount(mountPoint, device.Get(), 60, idOut);
}

Pointer<IFilesystem> FileSystemManager::GetDevice(u32 id) { return FindFilesystem(id); }

// Null when the id is unknown or belongs to some other kind of filesystem; the cast confirms the
// type before the pointer is handed out.
Pointer<CCacheStorageDevice> FileSystemManager::FindById(u32 id) {
    Pointer<IFilesystem> fs = FindFilesystem(id);
    if (!fs || !fs->IsStorageDevice()) return Pointer<CCacheStorageDevice>();
    auto* cache = dynamic_cast<CCacheStorageDevice*>(fs.Get());
    return Pointer<CCacheStorageDevice>(cache && cache->IsCacheDevice() == 1 ? cache : nullptr);
}
