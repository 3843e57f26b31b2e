#pragma once
// The online service's per-user storage and its content store as two
// mounted file systems. Paths under the mounts ("/UserStorage/Name?query",
// "/cvncontent/Name") open through the file system manager like any other
// file; each read, write, delete, information or listing request becomes a
// storage task of the lobby, queued with the deferred task trigger, started
// on its next update and polled from then on. Without the lobby's storage
// service a request ends without asking anybody and reports "no such file".
//
// Requests are made on any thread (the manager's opens run on its scheduler
// thread), started by the trigger and polled on the game-loop thread, which
// also pumps the lobby that fills their buffers.
#include "core/base/types.h"
#include "core/containers/pod_array.h"
#include "core/ref/ref_counted.h"
#include "core/service/service_registry.h"
#include "core/string/string.h"
#include "core/thread/lock.h"
#include "core/thread/thread.h"
#include "online/clients/remote_file_query.h"
#include "online/deferred_task_trigger.h"
#include "online/remote_task_handle.h"
#include "online/sdk/services/lk_storage.h"
#include "storage/fs/file_types.h"

#include <atomic>

class IAllocPool;
class CRemoteFile;
class CRemoteFileSystem;

// A file as a listing describes it.
struct RemoteFileInfo {
    char m_szName[128] = {};  // at most 127 characters, always terminated
    u64 m_uSize = 0;          // 0 when unknown
    // The result's first 32-bit value, or its second when the first is 0
    // and the second is not (then m_bFromSecond is 1).
    u64 m_uValueA = 0;
    u32 m_uValueB = 0;  // the result's second 32-bit value
    u8 m_bFromSecond = 0;
    bool HasName() const { return m_szName[0] != '\0'; }
};

// What one storage request hands the SDK.
struct SRemoteStorageRequest {
    const char* szFileName = nullptr;  // null for an empty name
    lkFileData* pData = nullptr;       // where a read's bytes land
    const u8* pWriteData = nullptr;
    u32 uWriteSize = 0;
    u64 uUserId = 0;    // 0 unless the query named one
    u8 uFlag = 0;       // 1 user storage, 0 content store
    u16 uCategory = 0;
    bool bPublic = false;
    u16 uMaxResults = 0;
};

// One half of a mount's access to the lobby's storage. The adapters hold
// no state: every mount shares the same four.
class CRemoteStorageAdapter {
public:
    virtual ~CRemoteStorageAdapter() = default;
    // The lobby's storage service is there.
    bool IsAvailable() const;
    virtual u32 GetMaxListEntries() const { return 0; }
    virtual bool AllowsWrite() const { return false; }
    virtual bool AllowsDelete() const { return false; }
    // An array of GetMaxListEntries() result records of the adapter's kind
    // (null for none), freed through the same adapter.
    virtual lkTaskResult* AllocResults() const { return nullptr; }
    virtual void FreeResults(lkTaskResult*) const {}
    virtual void ConvertInfo(RemoteFileInfo& out, const lkTaskResult* results, u32 index) const;
    // Up to count results (at most GetMaxListEntries()) as records.
    void ConvertList(PodArray<RemoteFileInfo>& out, const lkTaskResult* results, u32 count) const;
    // The storage operations; each leaves the SDK task in task (null when
    // the adapter starts nothing).
    virtual void Read(lkReference<lkRemoteTask>& task, lkStorage& storage, const SRemoteStorageRequest& r) const;
    virtual void Write(lkReference<lkRemoteTask>& task, lkStorage& storage, const SRemoteStorageRequest& r) const;
    virtual void Delete(lkReference<lkRemoteTask>& task, lkStorage& storage, const SRemoteStorageRequest& r) const;
    virtual void List(lkReference<lkRemoteTask>& task, lkStorage& storage, const SRemoteStorageRequest& r,
                      lkTaskResult* results) const;
};

namespace RemoteStorageAdapters {
const CRemoteStorageAdapter& UserRead();
const CRemoteStorageAdapter& UserWrite();
const CRemoteStorageAdapter& ContentRead();
// Allows nothing and starts nothing.
const CRemoteStorageAdapter& ContentWrite();
}  // namespace RemoteStorageAdapters

// A request status from an SDK task: pending 6, cancelled 4, done 0, done
// with an error, failed, timed out or never started: 1 for LK_NO_FILE, 9
// for any other error; 7 for a status the SDK does not name.
u32 RemoteFileStatusOf(lkRemoteTask& task);

// What the trigger runs: queued once (again later while the trigger is
// full or missing), run once, then polled.
class CRemoteTaskBase : public IDeferredTask {
public:
    void Trigger() final;
    // Queued with the trigger, not yet run.
    bool IsQueued() const;
    bool HasRun() const { return m_uPhase.load(std::memory_order_acquire) == kRun; }

    // A task whose last holder let go on another thread than the one that
    // runs the lobby is kept until that thread comes here (the service's
    // update): only there may its SDK task be cancelled and its buffers go.
    static void FinishDropped();
    static u32 GetDroppedCount();

protected:
    enum EPhase : u32 { kWaiting = 0, kQueuing = 1, kQueued = 2, kRun = 3, kCancelled = 4 };
    // Hands the task to the trigger unless it holds it or it has run.
    void Queue();
    // Before the task goes: the trigger forgets it. Waits for a trigger
    // update that is running the task on another thread.
    void Dequeue();
    // Marks a task that has not run as cancelled; false once it has.
    bool CancelBeforeRun();
    u32 GetPhase() const { return m_uPhase.load(std::memory_order_acquire); }
    // Under m_tLock, from the trigger's update.
    virtual void Run() = 0;
    // Under m_tLock: an SDK task is held.
    virtual bool HoldsSdkTask() const = 0;
    // Cancels the SDK task and deletes the task.
    virtual void FinishDestroy() = 0;
    // The last release: out of the trigger, then finished here or, on a
    // thread that does not run the lobby, kept for FinishDropped.
    void DestroyTask();

    CMutex m_tLock;

private:
    std::atomic<u32> m_uPhase{kWaiting};
    ThreadId m_uRunThread = 0;  // under m_tLock
};

// One read, write, delete or information request on a remote file.
class CRemoteFileTask final : public IFileRequest, public CRemoteTaskBase {
public:
    enum EKind : u32 { kFetch = 0, kRead = 1, kWrite = 2, kDelete = 3, kInfo = 4, kInfoWithValue = 5 };

    // Queued with the trigger at once. Reads and writes start at offset 0.
    CRemoteFileTask(CRemoteFile* file, EKind kind, SFileBuffer buffer = SFileBuffer(), u64 size = 0);
    ~CRemoteFileTask() override;
    // Out of the trigger first, then the SDK task cancelled.
    void Destroy() override { DestroyTask(); }

    bool IsComplete() override;
    // Callers poll: waits return at once, a semaphore is signalled at once,
    // a callback is never called.
    void Wait() override {}
    void AddWaitSemaphore(CSemaphore* semaphore) override;
    void RemoveWaitSemaphore(CSemaphore*) override {}
    void SetCallback(const FileRequestCallback&) override {}
    u32 GetStatus() override;
    SFileBuffer GetBuffer() override { return m_tBuffer; }
    u64 GetOffset() override { return 0; }
    // The size the file's record holds.
    u64 GetSize() override;
    // A finished read: the bytes in the buffer; else 0.
    u64 GetTransferred() override;
    // Value A of the file's record for an information-with-value request.
    u64 GetReserved() override;
    // Not run yet: never runs (4). Running: the SDK task is cancelled (4).
    void Cancel() override;

    EKind GetKind() const { return m_eKind; }

private:
    void Run() override;
    bool HoldsSdkTask() const override { return m_tTask.Get() != nullptr; }
    void FinishDestroy() override;
    u32 StatusLocked();

    Pointer<CRemoteFileSystem> m_tFileSystem;
    Pointer<CRemoteFile> m_tFile;
    SFileBuffer m_tBuffer;
    EKind m_eKind;
    u64 m_uSize;
    // The request's own data object: two requests on one file never share
    // the buffer the SDK writes into.
    lkFileData m_tData;
    u32 m_uReadCapacity = 0;
    lkTaskResult* m_pResults = nullptr;
    const CRemoteStorageAdapter* m_pResultsAdapter = nullptr;
    RemoteTaskHandle m_tTask;
    bool m_bConverted = false;
};

// The one listing of the whole system.
class CRemoteListTask final : public CRefCounted, public CRemoteTaskBase {
public:
    CRemoteListTask(CRemoteFile* file, u16 category);
    ~CRemoteListTask() override;
    void Destroy() override { DestroyTask(); }
    // Queues it with the trigger (a bare task is not queued).
    void Start() { Queue(); }
    // The listing's status as a request's; when it first reads 0 the file
    // system's records are refilled from the results.
    u32 Poll();
    // After Poll answered 0: each listed name to the visitor, until it
    // answers 0.
    void VisitNames(IDirectoryVisitor* visitor);
    u32 GetCategory() const { return m_uCategory; }
    // Listings whose SDK task runs now.
    static u32 GetInFlight();

private:
    void Run() override;
    bool HoldsSdkTask() const override { return m_tTask.Get() != nullptr; }
    void FinishDestroy() override;
    void Uncount();

    Pointer<CRemoteFileSystem> m_tFileSystem;
    Pointer<CRemoteFile> m_tFile;
    u16 m_uCategory;
    PodArray<RemoteFileInfo> m_aList;
    lkTaskResult* m_pResults = nullptr;
    RemoteTaskHandle m_tTask;
    bool m_bCounted = false;
    bool m_bFilled = false;
};

// An open remote file. Operations follow the file handle interface: read,
// write, fetch, delete, information, information with value, two that make
// nothing, the listing, progress 0 and open status 9.
class CRemoteFile final : public IFileHandle {
public:
    CRemoteFile(CRemoteFileSystem* fileSystem, const char* fileName, const SRemoteFileParams& params,
                const RemoteFileInfo& info);

    // Offset 0 only: the store keeps whole files.
    void Read(Pointer<IFileRequest>& out, SFileBuffer buffer, u32 flags, u64 offset, u64 length) override;
    // Refused unless the mount writes; offset 0 and a length the buffer holds.
    void Write(Pointer<IFileRequest>& out, SFileBuffer buffer, u32 flags, u64 offset, u64 length) override;
    void QueryStatus(Pointer<IFileRequest>& out, u32 argument) override;
    // Refused unless the mount deletes.
    void Delete(Pointer<IFileRequest>& out, u32 argument) override;
    void GetInfo(Pointer<IFileRequest>& out, u32 argument) override;
    void Operation8(Pointer<IFileRequest>& out, u32 argument) override;
    // The one listing: while one runs, its status (6 pending); else a new
    // one is started (6). Once it ends its status is answered and it goes;
    // after 0 the visitor hears every listed name.
    u32 Enumerate(const char* path, IDirectoryVisitor* visitor) override;
    f32 GetProgress() override { return 0.0f; }
    u32 GetOpenStatus() override { return FILE_FAILED; }

    // A listing of this file, not queued.
    Pointer<CRemoteListTask> CreateListTask(u16 category);

    CRemoteFileSystem& GetFileSystem() const { return *m_tFileSystem.Get(); }
    const char* GetFileName() const { return m_tName.c_str(); }
    const SRemoteFileParams& GetParams() const { return m_tParams; }
    RemoteFileInfo GetRecord() const;
    void SetRecord(const RemoteFileInfo& info);
    // What every request of the file carries.
    SRemoteStorageRequest MakeRequest() const;

private:
    Pointer<CRemoteFileSystem> m_tFileSystem;
    CFixedString<260> m_tName;
    SRemoteFileParams m_tParams;
    mutable CMutex m_tLock;
    RemoteFileInfo m_tInfo;
};

// One mount: user storage or the content store.
class CRemoteFileSystem final : public IFilesystem {
public:
    static constexpr u32 kPathCapacity = 260;

    CRemoteFileSystem(bool userStorage, IAllocPool* heap);

    bool OnUnmount() override { return true; }
    void OpenRead(Pointer<IFileHandle>& out, const char* path) override { Open(out, path); }
    void OpenWrite(Pointer<IFileHandle>& out, const char* path, u64) override { Open(out, path); }
    void OpenUpdate(Pointer<IFileHandle>& out, const char* path, u64) override { Open(out, path); }
    const char* GetName() override { return m_bUserStorage ? "RemoteUserStorage" : "RemoteContentStore"; }

    // The path after the mount name; the file it names, with the last
    // listing's record of it when that listing was the same user's.
    void Open(Pointer<IFileHandle>& out, const char* path);

    bool IsUserStorage() const { return m_bUserStorage; }
    const CRemoteStorageAdapter& GetReadAdapter() const { return *m_pRead; }
    const CRemoteStorageAdapter& GetWriteAdapter() const { return *m_pWrite; }
    IAllocPool* GetHeap() const { return m_pHeap; }

    // The last listing's records: replaced as a whole by the next.
    void SetRecords(u64 userId, const PodArray<RemoteFileInfo>& records);
    u32 GetRecordCount() const;
    RemoteFileInfo GetRecordAt(u32 index) const;

private:
    bool FindRecord(const char* path, const char* fileName, u64 userId, RemoteFileInfo& out) const;

    bool m_bUserStorage;
    const CRemoteStorageAdapter* m_pRead;
    const CRemoteStorageAdapter* m_pWrite;
    IAllocPool* m_pHeap;
    mutable CMutex m_tLock;
    PodArray<RemoteFileInfo> m_aRecords;
    u64 m_uRecordsUser = 0;
};

// The service that mounts both.
class RemoteFileSystemService final : public IRegistered, public IUpdatable {
public:
    static const RegistryTypeInfo kKey;  // "RemoteFileSystemServiceRef_serviceTypeInfo"
    static constexpr u32 kMountPriority = 99;
    static constexpr i32 kNotMounted = -1;

    static RemoteFileSystemService* Find();

    ~RemoteFileSystemService() override;

    // Mounts a new file system at path with the file system manager; false
    // (nothing mounted) without a manager, with a full mount table or when
    // that store is mounted already.
    bool MountContent(const char* path);
    bool MountUserStorage(const char* path);
    // Both mounts go; the one listing is let go.
    void Unmount();
    i32 GetContentMountId() const { return m_iContentMount; }
    i32 GetUserStorageMountId() const { return m_iUserStorageMount; }

    void Initialise(IAllocPool* heap) override { m_pHeap = heap; }
    // Finishes the requests let go on other threads.
    void Update(f32) override { CRemoteTaskBase::FinishDropped(); }
    void Shutdown() override { Unmount(); }

private:
    bool MountOne(const char* path, bool userStorage, i32& id);

    IAllocPool* m_pHeap = nullptr;
    i32 m_iContentMount = kNotMounted;
    i32 m_iUserStorageMount = kNotMounted;
};
