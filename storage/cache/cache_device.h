#pragma once
// The cache storage device: a folder of the machine's own, with a byte
// capacity that writes may not pass. "/sql" and "/streamcache" are mounted
// on it. A write that would pass the capacity fails and changes nothing.
#include "storage/fs/native_filesystem.h"

#include <atomic>
#include <functional>

class IAllocPool;

struct CacheDeviceDesc {
    CFixedString<64> tName;
    IAllocPool* pHeap = nullptr;
    u64 uCapacity = 0;
    // The folder; empty means "<documents>/caches/<name>".
    CFixedString<260> tFolder;
    static void Init(CacheDeviceDesc& desc, const char* name, IAllocPool* heap, u32 reserved, u64 capacity,
                     u32 reserved2);
};

// What the device fetches for when it has no copy (a streamed-content
// device); stored, not interpreted, by the device.
struct SCacheSource {
    IFilesystem* pFilesystem = nullptr;
    void* pFetch = nullptr;
    u32 uReserved = 0;
};

class CCacheStorageDevice : public IFilesystem {
public:
    explicit CCacheStorageDevice(const CacheDeviceDesc& desc);

    bool OnUnmount() override { return true; }
    void OpenRead(Pointer<IFileHandle>& out, const char* path) override;
    void OpenWrite(Pointer<IFileHandle>& out, const char* path, u64 sizeHint) override;
    void OpenUpdate(Pointer<IFileHandle>& out, const char* path, u64 sizeHint) override;
    const char* GetName() override { return "CCacheStorageDevice"; }
    bool IsStorageDevice() override { return true; }
    // A file renamed over another takes its place: the other's bytes come back.
    u32 Rename(const char* from, const char* to) override;

    u32 GetStatus() const { return 1; }
    u32 IsCacheDevice() const { return 1; }
    void SetSource(const SCacheSource& source) { m_tSource = source; }
    const SCacheSource& GetSource() const { return m_tSource; }

    u64 GetCapacity() const { return m_uCapacity; }
    u64 GetUsed() const { return m_uUsed.load(); }
    u64 GetFreeSpace() const;
    bool Exists(const char* path) const;
    // Removes a file and gives its bytes back.
    bool Remove(const char* path);
    // Calls fn(path, creation time in seconds) per file of the folder
    // (recursively); fn answering false stops the walk.
    u32 List(const char* folder, const std::function<bool(const char*, u64)>& fn) const;
    const char* GetFolder() const { return m_tFolder.c_str(); }

    // Capacity book-keeping for the write handles.
    bool Reserve(u64 bytes);
    void GiveBack(u64 bytes);

private:
    bool NativePath(const char* path, CFixedString<260>& out) const;
    u64 SizeOf(const char* path) const;

    CFixedString<260> m_tFolder;
    CNativeFilesystem m_tNative;
    u64 m_uCapacity;
    std::atomic<u64> m_uUsed{0};
    SCacheSource m_tSource;
};
