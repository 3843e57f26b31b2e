#include "online/clients/remote_file_system.h"

#include "online/corvent_core.h"
#include "online/sdk/lobby/lk_lobby_error_code.h"
#include "online/sdk/lobby/lk_remote_task.h"
#include "online/sdk/lobby/lk_user_account_id.h"
#include "storage/fs/file_system_manager.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <strings.h>
#include <vector>

const RegistryTypeInfo RemoteFileSystemService::kKey{"RemoteFileSystemServiceRef_serviceTypeInfo"};

namespace {

constexpr u32 kMaxListEntries = 64;

// Result records on the engine's own heap, not the SDK's: a request may
// outlive the SDK's memory (a caller holding it past the lobby's teardown).
template <class T>
lkTaskResult* MakeRecords(u32 count) {
    T* records = static_cast<T*>(::operator new[](sizeof(T) * count));
    for (u32 i = 0; i < count; ++i) new (&records[i]) T();
    return records;
}

template <class T>
void FreeRecords(lkTaskResult* results, u32 count) {
    if (!results) return;
    T* records = static_cast<T*>(results);
    for (u32 i = 0; i < count; ++i) records[i].~T();
    ::operator delete[](records);
}

void CopyName(RemoteFileInfo& out, const char* name) {
    std::strncpy(out.m_szName, name ? name : "", sizeof out.m_szName - 1);
    out.m_szName[sizeof out.m_szName - 1] = '\0';
}

// A result's size and its two further values into a record.
void FillRecord(RemoteFileInfo& out, const char* name, u32 size, u32 first, u32 second) {
    out = RemoteFileInfo();
    CopyName(out, name);
    out.m_uSize = size;
    out.m_uValueB = second;
    if (first == 0 && second != 0) {
        out.m_uValueA = second;
        out.m_bFromSecond = 1;
    } else {
        out.m_uValueA = first;
    }
}

lkUserAccountID OwnerOf(const SRemoteStorageRequest& r) { return lkUserAccountID(r.uUserId); }

// A listing names no file when the path has none: the empty filter.
const char* FilterOf(const SRemoteStorageRequest& r) { return r.szFileName ? r.szFileName : ""; }

class CUserReadAdapter final : public CRemoteStorageAdapter {
public:
    u32 GetMaxListEntries() const override { return kMaxListEntries; }
    lkTaskResult* AllocResults() const override { return MakeRecords<lkContextUserStorageFileInfo>(kMaxListEntries); }
    void FreeResults(lkTaskResult* results) const override {
        FreeRecords<lkContextUserStorageFileInfo>(results, kMaxListEntries);
    }
    void ConvertInfo(RemoteFileInfo& out, const lkTaskResult* results, u32 index) const override {
        const auto& r = static_cast<const lkContextUserStorageFileInfo*>(results)[index];
        FillRecord(out, r.m_fileName, r.m_valueA, r.m_valueB, r.m_valueC);
    }
    void Read(lkReference<lkRemoteTask>& task, lkStorage& storage, const SRemoteStorageRequest& r) const override {
        storage.getFile(task, r.szFileName, r.pData, OwnerOf(r));
    }
    void List(lkReference<lkRemoteTask>& task, lkStorage& storage, const SRemoteStorageRequest& r,
              lkTaskResult* results) const override {
        storage.listUserFiles(task, OwnerOf(r), r.uCategory, static_cast<lkContextUserStorageFileInfo*>(results),
                              r.uMaxResults, r.uFlag, FilterOf(r));
    }
};

class CUserWriteAdapter final : public CRemoteStorageAdapter {
public:
    bool AllowsWrite() const override { return true; }
    bool AllowsDelete() const override { return true; }
    void Write(lkReference<lkRemoteTask>& task, lkStorage& storage, const SRemoteStorageRequest& r) const override {
        storage.uploadFile(task, r.szFileName, r.pWriteData, r.uWriteSize, r.bPublic ? 1u : 0u, OwnerOf(r), nullptr);
    }
    void Delete(lkReference<lkRemoteTask>& task, lkStorage& storage, const SRemoteStorageRequest& r) const override {
        storage.removeFile(task, r.szFileName, OwnerOf(r));
    }
};

class CContentReadAdapter final : public CRemoteStorageAdapter {
public:
    u32 GetMaxListEntries() const override { return kMaxListEntries; }
    lkTaskResult* AllocResults() const override { return MakeRecords<lkFileInfo>(kMaxListEntries); }
    void FreeResults(lkTaskResult* results) const override { FreeRecords<lkFileInfo>(results, kMaxListEntries); }
    void ConvertInfo(RemoteFileInfo& out, const lkTaskResult* results, u32 index) const override {
        const auto& r = static_cast<const lkFileInfo*>(results)[index];
        FillRecord(out, r.m_fileName, r.m_valueA, r.m_valueB, r.m_valueC);
    }
    void Read(lkReference<lkRemoteTask>& task, lkStorage& storage, const SRemoteStorageRequest& r) const override {
        storage.getFileByName(task, r.szFileName, r.pData);
    }
    void List(lkReference<lkRemoteTask>& task, lkStorage& storage, const SRemoteStorageRequest& r,
              lkTaskResult* results) const override {
        storage.listFiles(task, r.uCategory, static_cast<lkFileInfo*>(results), r.uMaxResults, r.uFlag, FilterOf(r));
    }
};

class CContentWriteAdapter final : public CRemoteStorageAdapter {};

const CUserReadAdapter g_userRead;
const CUserWriteAdapter g_userWrite;
const CContentReadAdapter g_contentRead;
const CContentWriteAdapter g_contentWrite;

// The one listing of the whole system. Never destroyed: a listing still
// held at exit must not be let go after the heaps.
struct SListing {
    CMutex lock;
    Pointer<CRemoteListTask> task;
};
SListing& Listing() {
    static SListing& listing = *new SListing;
    return listing;
}

std::atomic<u32> g_uListingsInFlight{0};

// Tasks let go on a thread that does not run the lobby, until it finishes
// them. Never destroyed, as the listing.
struct SDropped {
    CMutex lock;
    std::vector<CRemoteTaskBase*> tasks;
};
SDropped& Dropped() {
    static SDropped& dropped = *new SDropped;
    return dropped;
}

}  // namespace

// ----------------------------------------------------------------- adapters

bool CRemoteStorageAdapter::IsAvailable() const { return GetStorageService() != nullptr; }

void CRemoteStorageAdapter::ConvertInfo(RemoteFileInfo& out, const lkTaskResult*, u32) const { out = RemoteFileInfo(); }

void CRemoteStorageAdapter::ConvertList(PodArray<RemoteFileInfo>& out, const lkTaskResult* results, u32 count) const {
    out.Clear();
    if (!results) return;
    count = std::min(count, GetMaxListEntries());
    out.Reserve(count);
    for (u32 i = 0; i < count; ++i) {
        RemoteFileInfo info;
        ConvertInfo(info, results, i);
        if (!out.PushBack(info)) return;
    }
}

void CRemoteStorageAdapter::Read(lkReference<lkRemoteTask>& task, lkStorage&, const SRemoteStorageRequest&) const {
    task = nullptr;
}
void CRemoteStorageAdapter::Write(lkReference<lkRemoteTask>& task, lkStorage&, const SRemoteStorageRequest&) const {
    task = nullptr;
}
void CRemoteStorageAdapter::Delete(lkReference<lkRemoteTask>& task, lkStorage&, const SRemoteStorageRequest&) const {
    task = nullptr;
}
void CRemoteStorageAdapter::List(lkReference<lkRemoteTask>& task, lkStorage&, const SRemoteStorageRequest&,
                                 lkTaskResult*) const {
    task = nullptr;
}

const CRemoteStorageAdapter& RemoteStorageAdapters::UserRead() { return g_userRead; }
const CRemoteStorageAdapter& RemoteStorageAdapters::UserWrite() { return g_userWrite; }
const CRemoteStorageAdapter& RemoteStorageAdapters::ContentRead() { return g_contentRead; }
const CRemoteStorageAdapter& RemoteStorageAdapters::ContentWrite() { return g_contentWrite; }

u32 RemoteFileStatusOf(lkRemoteTask& task) {
    const lkRemoteTaskStatus status = task.getStatus();
    const u32 failure = task.getErrorCode() == LK_NO_FILE ? FILE_NOT_OPENED : FILE_FAILED;
    switch (status) {
        case LK_PENDING: return FILE_PENDING;
        case LK_FAILED_TO_START: return FILE_CANCELLED;
        case LK_DONE: return task.getErrorCode() == LK_NO_ERROR ? FILE_OK : failure;
        case LK_EMPTY:
        case LK_FAILED:
        case LK_TIMED_OUT: return failure;
        default: return FILE_WRITE_FAILED;
    }
}

// ----------------------------------------------------------------- task base

void CRemoteTaskBase::Trigger() {
    CScopedLock hold(m_tLock);
    u32 phase = m_uPhase.load(std::memory_order_acquire);
    if (phase == kCancelled) return;
    m_uRunThread = Thread::GetCurrentId();
    Run();
    // The queuer may not have marked it queued yet: it finds it run.
    while (phase != kCancelled && !m_uPhase.compare_exchange_weak(phase, kRun, std::memory_order_acq_rel)) {
    }
}

bool CRemoteTaskBase::IsQueued() const {
    const u32 phase = GetPhase();
    return phase == kQueuing || phase == kQueued;
}

void CRemoteTaskBase::Queue() {
    u32 expected = kWaiting;
    if (!m_uPhase.compare_exchange_strong(expected, kQueuing, std::memory_order_acq_rel)) return;
    CDeferredCorventTaskTrigger* trigger = CDeferredCorventTaskTrigger::Find();
    const bool added = trigger && trigger->Add(this);
    expected = kQueuing;
    m_uPhase.compare_exchange_strong(expected, added ? kQueued : kWaiting, std::memory_order_acq_rel);
}

void CRemoteTaskBase::Dequeue() {
    const u32 phase = GetPhase();
    if (phase == kWaiting || phase == kRun) return;
    if (CDeferredCorventTaskTrigger* trigger = CDeferredCorventTaskTrigger::Find()) trigger->Remove(this);
}

void CRemoteTaskBase::DestroyTask() {
    Dequeue();
    {
        CScopedLock hold(m_tLock);
        // The lobby's pump may be filling its buffers on the thread that ran it.
        if (HoldsSdkTask() && Thread::GetCurrentId() != m_uRunThread) {
            SDropped& dropped = Dropped();
            CScopedLock list(dropped.lock);
            dropped.tasks.push_back(this);
            return;
        }
    }
    FinishDestroy();
}

void CRemoteTaskBase::FinishDropped() {
    std::vector<CRemoteTaskBase*> tasks;
    {
        SDropped& dropped = Dropped();
        CScopedLock list(dropped.lock);
        tasks.swap(dropped.tasks);
    }
    for (CRemoteTaskBase* task : tasks) task->FinishDestroy();
}

u32 CRemoteTaskBase::GetDroppedCount() {
    SDropped& dropped = Dropped();
    CScopedLock list(dropped.lock);
    return u32(dropped.tasks.size());
}

bool CRemoteTaskBase::CancelBeforeRun() {
    u32 phase = GetPhase();
    while (phase != kRun && phase != kCancelled)
        if (m_uPhase.compare_exchange_weak(phase, kCancelled, std::memory_order_acq_rel)) return true;
    return phase == kCancelled;
}

// ----------------------------------------------------------------- file task

CRemoteFileTask::CRemoteFileTask(CRemoteFile* file, EKind kind, SFileBuffer buffer, u64 size)
    : m_tFileSystem(&file->GetFileSystem()),
      m_tFile(file),
      m_tBuffer(buffer),
      m_eKind(kind),
      m_uSize(size) {
    Queue();
}

CRemoteFileTask::~CRemoteFileTask() {
    if (m_pResultsAdapter) m_pResultsAdapter->FreeResults(m_pResults);
}

void CRemoteFileTask::FinishDestroy() {
    {
        CScopedLock hold(m_tLock);
        m_tTask.Cancel();
    }
    delete this;
}

void CRemoteFileTask::Run() {
    lkStorage* storage = GetStorageService();
    if (!storage) return;  // no SDK task: the status says so
    const CRemoteStorageAdapter& read = m_tFileSystem->GetReadAdapter();
    const CRemoteStorageAdapter& write = m_tFileSystem->GetWriteAdapter();
    SRemoteStorageRequest r = m_tFile->MakeRequest();
    m_tData.m_data = static_cast<uint8_t*>(m_tBuffer.pData);
    m_tData.m_size = 0;
    r.pData = &m_tData;
    lkReference<lkRemoteTask> task;
    switch (m_eKind) {
        case kDelete:
            if (write.IsAvailable()) write.Delete(task, *storage, r);
            break;
        case kWrite:
            if (write.IsAvailable()) {
                r.pWriteData = static_cast<const u8*>(m_tBuffer.pData);
                r.uWriteSize = u32(m_uSize);
                write.Write(task, *storage, r);
            }
            break;
        case kRead:
            if (read.IsAvailable()) {
                m_uReadCapacity = u32(std::min<u64>(std::min(m_tBuffer.uSize, m_uSize), 0xFFFFFFFFu));
                m_tData.m_size = m_uReadCapacity;
                read.Read(task, *storage, r);
            }
            break;
        case kFetch:
        case kInfo:
        case kInfoWithValue: {
            const RemoteFileInfo cached = m_tFile->GetRecord();
            if (m_tFile->GetParams().bCache && cached.HasName() && cached.m_uSize != 0) break;
            if (!read.IsAvailable()) break;
            m_pResults = read.AllocResults();
            m_pResultsAdapter = &read;
            r.uMaxResults = u16(read.GetMaxListEntries());
            read.List(task, *storage, r, m_pResults);
            break;
        }
    }
    m_tTask.Release(task.get());
}

u32 CRemoteFileTask::StatusLocked() {
    const u32 phase = GetPhase();
    if (phase == kCancelled) return FILE_CANCELLED;
    if (phase != kRun) return FILE_PENDING;
    const bool info = m_eKind == kFetch || m_eKind == kInfo || m_eKind == kInfoWithValue;
    lkRemoteTask* task = m_tTask.Get();
    if (!task) {
        // Only an answer from the cache stands for one from the store: a
        // read, write or delete that never reached it did not happen.
        if (!info) return FILE_NOT_OPENED;
        const RemoteFileInfo record = m_tFile->GetRecord();
        return record.HasName() && record.m_uSize != 0 ? FILE_OK : FILE_NOT_OPENED;
    }
    const u32 status = RemoteFileStatusOf(*task);
    if (status != FILE_OK) return status;
    if (!m_bConverted && (info || m_eKind == kDelete)) {
        RemoteFileInfo record;
        if (info && m_pResultsAdapter && m_pResults && task->getNumResults() > 0)
            m_pResultsAdapter->ConvertInfo(record, m_pResults, 0);
        m_tFile->SetRecord(record);
    }
    m_bConverted = true;
    if (!info) return FILE_OK;
    const RemoteFileInfo record = m_tFile->GetRecord();
    return record.HasName() && record.m_uSize != 0 ? FILE_OK : FILE_NOT_OPENED;
}

bool CRemoteFileTask::IsComplete() { return GetStatus() != FILE_PENDING; }

void CRemoteFileTask::AddWaitSemaphore(CSemaphore* semaphore) {
    if (semaphore) semaphore->Signal();
}

u32 CRemoteFileTask::GetStatus() {
    // One the trigger could not take yet (full, or not there) asks again.
    if (GetPhase() == kWaiting) Queue();
    CScopedLock hold(m_tLock);
    return StatusLocked();
}

// Both read the record as the status leaves it: a finished answer is taken in first.
u64 CRemoteFileTask::GetSize() {
    CScopedLock hold(m_tLock);
    StatusLocked();
    return m_tFile->GetRecord().m_uSize;
}

u64 CRemoteFileTask::GetTransferred() {
    if (m_eKind != kRead) return 0;
    CScopedLock hold(m_tLock);
    if (StatusLocked() != FILE_OK) return 0;
    // The SDK gives the file's whole length; what landed is at most the room.
    return std::min<u64>(m_tData.m_size, m_uReadCapacity);
}

u64 CRemoteFileTask::GetReserved() {
    if (m_eKind != kInfoWithValue) return 0;
    CScopedLock hold(m_tLock);
    StatusLocked();
    return m_tFile->GetRecord().m_uValueA;
}

void CRemoteFileTask::Cancel() {
    CScopedLock hold(m_tLock);
    if (CancelBeforeRun()) return;
    if (lkRemoteTask* task = m_tTask.Get()) task->cancel();
}

// ----------------------------------------------------------------- listing

CRemoteListTask::CRemoteListTask(CRemoteFile* file, u16 category)
    : m_tFileSystem(&file->GetFileSystem()), m_tFile(file), m_uCategory(category), m_aList(file->GetFileSystem().GetHeap()) {}

CRemoteListTask::~CRemoteListTask() { m_tFileSystem->GetReadAdapter().FreeResults(m_pResults); }

void CRemoteListTask::FinishDestroy() {
    {
        CScopedLock hold(m_tLock);
        m_tTask.Cancel();
        Uncount();
    }
    delete this;
}

void CRemoteListTask::Uncount() {
    if (!m_bCounted) return;
    m_bCounted = false;
    g_uListingsInFlight.fetch_sub(1, std::memory_order_acq_rel);
}

u32 CRemoteListTask::GetInFlight() { return g_uListingsInFlight.load(std::memory_order_acquire); }

void CRemoteListTask::Run() {
    lkStorage* storage = GetStorageService();
    const CRemoteStorageAdapter& read = m_tFileSystem->GetReadAdapter();
    if (!storage || !read.IsAvailable()) return;
    SRemoteStorageRequest r = m_tFile->MakeRequest();
    r.uCategory = m_uCategory;
    r.uMaxResults = u16(read.GetMaxListEntries());
    m_pResults = read.AllocResults();
    lkReference<lkRemoteTask> task;
    read.List(task, *storage, r, m_pResults);
    m_tTask.Release(task.get());
    if (task) {
        m_bCounted = true;
        g_uListingsInFlight.fetch_add(1, std::memory_order_acq_rel);
    }
}

u32 CRemoteListTask::Poll() {
    if (GetPhase() == kWaiting) Queue();
    CScopedLock hold(m_tLock);
    if (GetPhase() != kRun) return FILE_PENDING;
    lkRemoteTask* task = m_tTask.Get();
    if (!task) return FILE_NOT_OPENED;
    const u32 status = RemoteFileStatusOf(*task);
    if (status == FILE_PENDING) return status;
    Uncount();
    if (status == FILE_OK && !m_bFilled) {
        m_bFilled = true;
        m_tFileSystem->GetReadAdapter().ConvertList(m_aList, m_pResults, task->getNumResults());
        const SRemoteFileParams& params = m_tFile->GetParams();
        m_tFileSystem->SetRecords(params.bHasUserId ? params.uUserId : 0, m_aList);
    }
    return status;
}

void CRemoteListTask::VisitNames(IDirectoryVisitor* visitor) {
    if (!visitor) return;
    CScopedLock hold(m_tLock);
    for (const RemoteFileInfo& record : m_aList) {
        const CFixedString<260> name(record.m_szName);
        if (visitor->Visit(name.c_str(), 0) == 0) return;
    }
}

// ----------------------------------------------------------------- file

CRemoteFile::CRemoteFile(CRemoteFileSystem* fileSystem, const char* fileName, const SRemoteFileParams& params,
                         const RemoteFileInfo& info)
    : m_tFileSystem(fileSystem), m_tName(fileName ? fileName : ""), m_tParams(params), m_tInfo(info) {}

RemoteFileInfo CRemoteFile::GetRecord() const {
    CScopedLock hold(m_tLock);
    return m_tInfo;
}

void CRemoteFile::SetRecord(const RemoteFileInfo& info) {
    CScopedLock hold(m_tLock);
    m_tInfo = info;
}

SRemoteStorageRequest CRemoteFile::MakeRequest() const {
    SRemoteStorageRequest r;
    r.szFileName = m_tName.IsEmpty() ? nullptr : m_tName.c_str();
    r.uUserId = m_tParams.bHasUserId ? m_tParams.uUserId : 0;
    r.uFlag = m_tFileSystem->IsUserStorage() ? 1 : 0;
    r.uCategory = m_tParams.uCategory;
    r.bPublic = !m_tParams.bPrivate;
    return r;
}

void CRemoteFile::Read(Pointer<IFileRequest>& out, SFileBuffer buffer, u32, u64 offset, u64 length) {
    out.Reset();
    if (offset != 0) return;
    out = Pointer<IFileRequest>(new CRemoteFileTask(this, CRemoteFileTask::kRead, buffer, length));
}

void CRemoteFile::Write(Pointer<IFileRequest>& out, SFileBuffer buffer, u32, u64 offset, u64 length) {
    out.Reset();
    if (!m_tFileSystem->GetWriteAdapter().AllowsWrite()) return;
    // A part of a file cannot be stored, nor more than the buffer holds.
    if (offset != 0 || length > buffer.uSize || length > 0xFFFFFFFFu || (length != 0 && !buffer.pData)) return;
    out = Pointer<IFileRequest>(new CRemoteFileTask(this, CRemoteFileTask::kWrite, buffer, length));
}

void CRemoteFile::QueryStatus(Pointer<IFileRequest>& out, u32) {
    out = Pointer<IFileRequest>(new CRemoteFileTask(this, CRemoteFileTask::kFetch));
}

void CRemoteFile::Delete(Pointer<IFileRequest>& out, u32) {
    out.Reset();
    if (!m_tFileSystem->GetWriteAdapter().AllowsDelete()) return;
    out = Pointer<IFileRequest>(new CRemoteFileTask(this, CRemoteFileTask::kDelete));
}

void CRemoteFile::GetInfo(Pointer<IFileRequest>& out, u32) {
    out = Pointer<IFileRequest>(new CRemoteFileTask(this, CRemoteFileTask::kInfo));
}

void CRemoteFile::Operation8(Pointer<IFileRequest>& out, u32) {
    out = Pointer<IFileRequest>(new CRemoteFileTask(this, CRemoteFileTask::kInfoWithValue));
}

Pointer<CRemoteListTask> CRemoteFile::CreateListTask(u16 category) {
    return Pointer<CRemoteListTask>(new CRemoteListTask(this, category));
}

u32 CRemoteFile::Enumerate(const char*, IDirectoryVisitor* visitor) {
    SListing& listing = Listing();
    Pointer<CRemoteListTask> running;
    {
        CScopedLock hold(listing.lock);
        if (!listing.task) {
            listing.task = CreateListTask(0);
            running = listing.task;
            running->Start();
            return FILE_PENDING;
        }
        running = listing.task;
    }
    const u32 status = running->Poll();
    if (status == FILE_PENDING) return status;
    // Any end lets the next listing start: a failed one kept would answer
    // every later listing with its failure.
    {
        CScopedLock hold(listing.lock);
        if (listing.task == running) listing.task.Reset();
    }
    if (status == FILE_OK) running->VisitNames(visitor);
    return status;
}

// ----------------------------------------------------------------- file system

CRemoteFileSystem::CRemoteFileSystem(bool userStorage, IAllocPool* heap)
    : m_bUserStorage(userStorage),
      m_pRead(userStorage ? &RemoteStorageAdapters::UserRead() : &RemoteStorageAdapters::ContentRead()),
      m_pWrite(userStorage ? &RemoteStorageAdapters::UserWrite() : &RemoteStorageAdapters::ContentWrite()),
      m_pHeap(heap),
      m_aRecords(heap) {
    m_aRecords.Reserve(m_pRead->GetMaxListEntries());
}

void CRemoteFileSystem::Open(Pointer<IFileHandle>& out, const char* path) {
    out.Reset();
    char text[kPathCapacity] = {};
    std::strncpy(text, path ? path : "", kPathCapacity - 1);
    SRemoteFileParams params;
    if (char* query = std::strchr(text, '?')) {
        *query = '\0';
        RemoteFileQuery::Parse(query + 1, m_bUserStorage, params);
    }
    if (!m_bUserStorage) params.bCache = false;
    for (char* c = text; *c; ++c)
        if (*c == '\\') *c = '/';
    const char* slash = std::strrchr(text, '/');
    const char* fileName = slash ? slash + 1 : text;
    const char* inner = text[0] == '/' ? text + 1 : text;
    RemoteFileInfo info;
    FindRecord(inner, fileName, params.bHasUserId ? params.uUserId : 0, info);
    out = Pointer<IFileHandle>(new CRemoteFile(this, fileName, params, info));
}

bool CRemoteFileSystem::FindRecord(const char* path, const char* fileName, u64 userId, RemoteFileInfo& out) const {
    CScopedLock hold(m_tLock);
    // Another user's listing says nothing about this user's files.
    if (m_aRecords.IsEmpty() || userId != m_uRecordsUser) return false;
    for (const RemoteFileInfo& record : m_aRecords) {
        if (!record.HasName()) continue;
        if (strcasecmp(record.m_szName, path) == 0 || strcasecmp(record.m_szName, fileName) == 0) {
            out = record;
            return true;
        }
    }
    return false;
}

void CRemoteFileSystem::SetRecords(u64 userId, const PodArray<RemoteFileInfo>& records) {
    CScopedLock hold(m_tLock);
    m_aRecords.Clear();
    m_uRecordsUser = userId;
    for (const RemoteFileInfo& record : records)
        if (!m_aRecords.PushBack(record)) break;
}

u32 CRemoteFileSystem::GetRecordCount() const {
    CScopedLock hold(m_tLock);
    return m_aRecords.Count();
}

RemoteFileInfo CRemoteFileSystem::GetRecordAt(u32 index) const {
    CScopedLock hold(m_tLock);
    return index < m_aRecords.Count() ? m_aRecords[index] : RemoteFileInfo();
}

// ----------------------------------------------------------------- service

RemoteFileSystemService* RemoteFileSystemService::Find() {
    ServiceRegistry* registry = ServiceRegistry::Instance();
    return registry ? dynamic_cast<RemoteFileSystemService*>(registry->GetService(kKey)) : nullptr;
}

RemoteFileSystemService::~RemoteFileSystemService() { Unmount(); }

bool RemoteFileSystemService::MountContent(const char* path) { return MountOne(path, false, m_iContentMount); }

bool RemoteFileSystemService::MountUserStorage(const char* path) { return MountOne(path, true, m_iUserStorageMount); }

bool RemoteFileSystemService::MountOne(const char* path, bool userStorage, i32& id) {
    FileSystemManager* files = FileSystemManager::Get();
    if (id != kNotMounted || !files || !path) return false;
    Pointer<IFilesystem> fs(new CRemoteFileSystem(userStorage, m_pHeap));
    u32 mountId = 0;
    files->Mount(path, fs.Get(), kMountPriority, &mountId);
    // The manager hands out an id even when its table was full.
    if (files->FindFilesystem(mountId).Get() != fs.Get()) return false;
    id = i32(mountId);
    return true;
}

void RemoteFileSystemService::Unmount() {
    FileSystemManager* files = FileSystemManager::Get();
    for (i32* id : {&m_iContentMount, &m_iUserStorageMount}) {
        if (*id != kNotMounted && files) files->Unmount(u32(*id));
        *id = kNotMounted;
    }
    Pointer<CRemoteListTask> dropped;
    {
        SListing& listing = Listing();
        CScopedLock hold(listing.lock);
        dropped = listing.task;
        listing.task.Reset();
    }
    dropped.Reset();
    CRemoteTaskBase::FinishDropped();
}
