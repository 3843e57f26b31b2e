#pragma once
// The one virtual file system: a table of mounted file systems, path
// resolution over it, and file operations by path. Opens return a handle at
// once; the scheduler thread opens the file behind it.
#include "storage/fs/deferred_scheduler.h"
#include "storage/fs/file_request.h"
#include "storage/file_system_service.h"

#include <mutex>

class IAllocPool;
class CCacheStorageDevice;
struct CacheDeviceDesc;
struct SEncryptedFilesystemDesc;
struct SNativeFilesystemDesc;

// Hash of the first path component, case-folded, either slash. A text that
// does not start with a separator gives 0xFFFFFFFF; only separators give the
// root hash. restOut (optional) receives where the component ends.
u32 HashMountName(const char* text, const char** restOut = nullptr);
constexpr u32 kRootMountHash = 0x811C9DC5u;
constexpr u32 kNoMountHash = 0xFFFFFFFFu;

class FileSystemManager {
public:
    static constexpr u32 kMaxMounts = 17;
    static constexpr u32 kUnmountAll = 0xFFFFFFFFu;
    static constexpr u64 kWarmUpBytes = 0x20000;

    struct SMountEntry {
        Pointer<IFilesystem> tFilesystem;
        CFixedString<260> tName;
        u32 uHash = 0;
        u32 uId = 0;
        u32 uOrder = 0;
    };

    explicit FileSystemManager(IAllocPool* heap);
    virtual ~FileSystemManager();
    FileSystemManager(const FileSystemManager&) = delete;
    FileSystemManager& operator=(const FileSystemManager&) = delete;

    static FileSystemManager* Get();
    static IAllocPool* GetHeap();

    u32 Mount(const char* name, IFilesystem* filesystem, u32 order, u32* idOut);
    u32 Unmount(u32 id);
    Pointer<IFilesystem> FindFilesystem(u32 id);
    Pointer<IFilesystem> FindStorageDevice(u32 id);
    // The mounted file system of that id, or null.
    Pointer<IFilesystem> GetDevice(u32 id);
    // The device of that id only when it is a cache device.
    Pointer<CCacheStorageDevice> FindById(u32 id);
    // Mount a new cache device or enciphered file system; 0 on success,
    // non-zero when the mount table is full.
    u32 MountCache(const char* mountPoint, const CacheDeviceDesc& desc, u32 deviceType, u32* idOut);
    u32 MountEncrypted(const char* mountPoint, const SEncryptedFilesystemDesc& desc, u32 deviceType, u32* idOut);
    // A native file system; 0 on success with an id of 1 or more.
    u32 MountNative(const char* mountPoint, const SNativeFilesystemDesc& desc, u32 deviceType, u32* idOut);
    // Whole-path requests: a path no mount serves gives a request that has
    // finished with a failure.
    void OpenFile(Pointer<IFileHandle>& out, const char* path, u32 mode);
    void QueryAsync(Pointer<IFileRequest>& out, const char* path, u32 argument);
    void ReadAsync(Pointer<IFileRequest>& out, const char* path, SFileBuffer buffer, u64 offset, u64 length);
    void WriteAsync(Pointer<IFileRequest>& out, const char* path, SFileBuffer buffer, u64 offset, u64 length);
    void NotifyAll(u32 argument);
    u32 GetAccessMode() const { return m_uAccessMode; }
    u32 GetMountCount() const {
        std::lock_guard<std::mutex> hold(m_tMountLock);
        return m_uMountCount;
    }
    const SMountEntry& GetMount(u32 index) const { return m_aMounts[index]; }

    virtual void ReadFile(Pointer<IFileRequest>& out, const char* path, SFileBuffer buffer, u32 flags, u64 offset, u64 length);
    virtual void WriteFile(Pointer<IFileRequest>& out, const char* path, SFileBuffer buffer, u32 flags, u64 offset, u64 length);
    virtual void Query(Pointer<IFileRequest>& out, const char* path, u32 argument);
    virtual void DeleteFile(Pointer<IFileRequest>& out, const char* path, u32 argument);
    virtual void GetFileInfo(Pointer<IFileRequest>& out, const char* path, u32 argument);
    virtual u32 EnumerateDirectory(const char* path, IDirectoryVisitor* visitor);
    virtual void OpenRead(Pointer<IFileHandle>& out, const char* path);
    virtual void OpenWrite(Pointer<IFileHandle>& out, const char* path, u64 sizeHint);
    virtual void OpenUpdate(Pointer<IFileHandle>& out, const char* path, u64 sizeHint);
    virtual u32 CreateDirectories(const CFixedString<260>& path);

    // The synchronous open the scheduler runs for each deferred handle.
    void ResolveOpen(u32 mode, Pointer<IFileHandle>& out, const char* path, u64 sizeHint);
    // Moves a file within one file system; both paths resolve as for opens.
    u32 Rename(const char* from, const char* to);
    bool Exists(const char* path);

    void StartWarmUpRead(const char* path);
    void Update();
    u32 GetWarmUpState() const { return m_uWarmUpState; }

    CDeferredFileHandleScheduler* GetScheduler() { return m_pScheduler; }

private:
    void OpenDeferred(Pointer<IFileHandle>& out, const char* path, u32 mode, u64 sizeHint);
    // Takes the mount of that id (the last one for kUnmountAll) out under
    // the lock; its file system is told after.
    Pointer<IFilesystem> TakeOut(u32 id);

    // The mounts as one thread sees them at once: the openers on the
    // scheduler's thread read them while the game loop mounts and unmounts.
    struct SMountRef {
        Pointer<IFilesystem> fs;
        u32 uHash = 0;
        u32 uId = 0;
    };
    u32 Snapshot(SMountRef (&out)[kMaxMounts]) const;

    // The frame reaches Update through the file system service.
    class CFrameHook final : public IFileSystemService {
    public:
        explicit CFrameHook(FileSystemManager* m) : m_pManager(m) {}
        void Update() override { m_pManager->Update(); }

    private:
        FileSystemManager* m_pManager;
    };

    CDeferredFileHandleScheduler* m_pScheduler;
    CFrameHook m_tFrameHook{this};
    u32 m_uNextMountId = 1;
    mutable std::mutex m_tMountLock;
    SMountEntry m_aMounts[kMaxMounts];
    u32 m_uMountCount = 0;
    u32 m_uAccessMode = 1;

    CFixedString<260> m_tWarmUpPath;
    Pointer<IFileHandle> m_tWarmUpHandle;
    Pointer<IFileRequest> m_tWarmUpRequest;
    u32 m_uWarmUpState = 0;
    SFileBuffer m_tWarmUpBuffer;
};
