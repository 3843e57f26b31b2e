// Batches of archives and loose files, and the loading thread that turns
// them into asset records one batch at a time.
#include "core/commit/context_table.h"
#include "core/memory/heap_manager.h"
#include "storage/archive/archive_table.h"
#include "storage/asset/asset_manager.h"

#include "platform/display_host.h"
#include "platform/gl_contexts.h"
#include "storage/asset/compiled_entity.h"
#include "storage/fs/file_system_manager.h"

#include <atomic>
#include <cstring>

namespace {

// Set while the manager is going away: submissions are refused.
std::atomic<u8> s_stopping{0};

}  // namespace

// ---------------------------------------------------------------------------
// Batch

CAssetManager::CBatch::~CBatch() {
    for (u32 i = 0; i < m_itemCount; ++i) m_items[i].Reset();
}

bool CAssetManager::CBatch::AddItem(const Pointer<IResource>& item) {
    CScopedLock hold(m_itemLock);
    if (!item || m_itemCount >= kMaxItems) return false;
    m_items[m_itemCount++] = item;
    return true;
}

void CAssetManager::CBatch::AddArchive(const char* path, u32 flags, const char* mountPrefix) {
    Pointer<CAssetArchive> item = CAssetArchive::Create(m_pHeap);
    if (!item) return;
    CopySlashed(item->m_name, path);
    CopySlashed(item->m_prefix, mountPrefix);
    item->m_flags = flags | ARCHIVE_ITEM;
    HeapManager* heaps = HeapManager::Instance();
    item->m_pHeap = heaps ? heaps->GetThreadHeap() : nullptr;
    AddItem(Pointer<IResource>(item.Get()));
}

void CAssetManager::BuildAssetPath(SAssetPath& out, const CString& path) {
    NormalisePath(path.c_str(), out.path);
    const char* text = out.path.c_str();
    // The last dot of the file name: a dot in a folder name begins none.
    const char* query = std::strchr(text, '?');
    const char* end = query ? query : text + out.path.Length();
    const char* dot = nullptr;
    for (const char* p = text; p < end; ++p) {
        if (*p == '.') dot = p;
        else if (*p == '/') dot = nullptr;
    }
    if (dot == nullptr) {
        out.extension.Assign("");
        return;
    }
    out.extension.Assign(dot + 1, u32(end - dot - 1));
}

void CAssetManager::CBatch::AddRequest(const CString& path, u32 flags, u32 userValue,
                                       const CFixedString<260>* folderPrefix) {
    SAssetPath source;
    BuildAssetPath(source, path);
    Pointer<CAssetArchive> request = CAssetArchive::Create(nullptr);
    if (!request) return;
    HeapManager* heaps = HeapManager::Instance();
    request->m_pHeap = heaps ? heaps->GetThreadHeap() : nullptr;
    request->SetSource(source, folderPrefix, userValue);
    request->m_flags = flags | ARCHIVE_ITEM;
    AddItem(Pointer<IResource>(request.Get()));
}

void AsyncLoader::QueueLoad(const CBatchPtr& batch, const CFixedString<260>& path, u32 options, u32 second,
                            const CFixedString<260>* secondPath) {
    if (batch) batch->AddRequest(path, options, second, secondPath);
}

void CAssetManager::CBatch::AddLoose(const char* path) {
    Pointer<CAssetLoose> item = CAssetLoose::Create(m_pHeap);
    if (!item) return;
    CAssetManager::NormalisePath(path, item->m_name);
    AddItem(Pointer<IResource>(item.Get()));
}

u32 CAssetManager::CBatch::GetItemCount() {
    CScopedLock hold(m_itemLock);
    return m_itemCount;
}

i32 CAssetManager::CBatch::GetStatus() {
    CScopedLock hold(m_itemLock);
    if (m_itemCount == 0) {
        m_state.store(STATE_EMPTY);
    } else if (m_successCount.load() == 1) {
        m_state.store(STATE_LOADED);
    }
    return m_state.load();
}

void CAssetManager::CBatch::Wait() { m_done.Wait(&m_finished); }

void CAssetManager::WakeLoader() { m_semaphore.Signal(); }

bool CAssetManager::CBatch::Cancel() { return MoveState(STATE_SUBMITTED, STATE_CANCEL_REQUESTED); }

void CAssetManager::CBatch::ForEachArchive(const Delegate<void(const Pointer<CAssetArchive>&, u32)>& visit,
                                           u32 userValue) {
    CScopedLock hold(m_itemLock);
    for (u32 i = 0; i < m_itemCount; ++i) {
        IResource* item = m_items[i].Get();
        if (item && IsKindOf(item->GetTypeInfo(), HashName("CAssetArchive")))
            visit(Pointer<CAssetArchive>(static_cast<CAssetArchive*>(item)), userValue);
    }
}

Pointer<CAssetManager::CArchiveBatch> CAssetManager::CArchiveBatch::Create(IAllocPool* heap) {
    return ResourceRegistry::Instance().Create<CArchiveBatch>(heap);
}

Pointer<CAssetManager::CAssetBatch> CAssetManager::CAssetBatch::Create(IAllocPool* heap) {
    return ResourceRegistry::Instance().Create<CAssetBatch>(heap);
}

Pointer<CAssetManager::CArchiveBatch> CAssetManager::CreateArchiveBatch(bool resolveEntities) {
    Pointer<CArchiveBatch> batch = CArchiveBatch::Create();
    if (batch) batch->SetResolveEntities(resolveEntities);
    return batch;
}

Pointer<CAssetManager::CAssetBatch> CAssetManager::CreateAssetBatch(bool resolveEntities) {
    Pointer<CAssetBatch> batch = CAssetBatch::Create();
    if (batch) batch->SetResolveEntities(resolveEntities);
    return batch;
}

// ---------------------------------------------------------------------------
// Items

Pointer<CAssetArchive> CAssetArchive::Create(IAllocPool* heap) { return ResourceRegistry::Instance().Create<CAssetArchive>(heap); }

void CAssetArchive::SetSource(const CAssetManager::SAssetPath& path, const CFixedString<260>* folderPrefix,
                              u32 userValue) {
    m_name.Assign(path.path.c_str());
    m_userValue = userValue;
    CopySlashed(m_prefix, folderPrefix ? folderPrefix->c_str() : "");
    CScopedLock hold(m_childLock);
    m_children.Release();
}

CAssetArchive::~CAssetArchive() {
    m_compiledEntity.Reset();
    m_children.Release();
}

void CAssetArchive::Destroy() {
    // A cancelled batch can leave an archive opened for a memory load.
    if (m_pArchive != nullptr) {
        if (ArchiveTable* table = ArchiveTable::Get()) table->Close(m_name.c_str());
        m_pArchive = nullptr;
    }
    IResource::Destroy();
}

u32 CAssetArchive::GetChildCount() {
    CScopedLock hold(m_childLock);
    return m_children.Count();
}

Pointer<CAsset> CAssetArchive::GetChild(u32 index) {
    CScopedLock hold(m_childLock);
    return index < m_children.Count() ? m_children[index] : Pointer<CAsset>();
}

CAssetLoose::~CAssetLoose() { m_loaded.Reset(); }

// ---------------------------------------------------------------------------
// Submitting

Pointer<CAssetManager::CArchiveBatch> CAssetManager::LoadBatch(const char* path, u32 flags, const char* mountPrefix,
                                                               bool resolveEntities) {
    Pointer<CArchiveBatch> batch = CreateArchiveBatch(resolveEntities);
    if (!batch) return batch;
    batch->AddArchive(path, flags, mountPrefix);
    batch->SetCallback(BatchCallback(), 0);
    SubmitBatch(Pointer<CBatch>(batch.Get()));
    return batch;
}

bool CAssetManager::IsStopping() { return s_stopping.load() != 0; }

void CAssetManager::SubmitBatch(const Pointer<CBatch>& batch) {
    if (!batch) return;
    if (s_stopping.load()) {
        Refuse(batch.Get());
        return;
    }
    // A batch submitted again is not finished until this run completes.
    batch->m_finished.store(0);
    batch->m_state.store(STATE_SUBMITTED);
    QueueBatch(batch);
}

// Nothing will ever complete the batch: it ends refused and its waiters go.
void CAssetManager::Refuse(CBatch* batch) {
    batch->m_state.store(STATE_REFUSED);
    batch->m_finished.store(1);
    batch->m_done.Signal();
}

void CAssetManager::QueueBatch(const Pointer<CBatch>& batch) {
    bool queued = false;
    {
        CScopedLock hold(m_queueLock);
        // Once stopping has begun the pending list is refused under this
        // lock: a batch filed after that would wait for good.
        if (m_pendingCount < kMaxPending && !s_stopping.load()) {
            m_pending[m_pendingCount++] = batch;
            queued = true;
        }
    }
    if (!queued) {
        Refuse(batch.Get());
        return;
    }
    m_semaphore.Signal();
}

u32 CAssetManager::GetPendingCount() {
    CScopedLock hold(m_queueLock);
    return m_pendingCount;
}

// ---------------------------------------------------------------------------
// The loading thread

void CAssetManager::LoadingLoop() {
    // Handlers make GL objects (shaders, textures) here: this thread works on
    // the shell's loader context, shared with the render thread's, taken with
    // the first batch (the shell has made its contexts by then).
    bool ownContext = false;
    while (!s_stopping.load()) {
        m_semaphore.Wait();
        if (s_stopping.load()) break;
        ContextTable* contexts = ContextTable::Get();
        const u32 transaction = contexts ? contexts->Acquire() : 0;

        Pointer<CBatch> batch;
        {
            CScopedLock prefix(m_prefixLock);
            CScopedLock queue(m_queueLock);
            if (m_pendingCount != 0) {
                batch = m_pending[0];
                for (u32 i = 1; i < m_pendingCount; ++i) m_pending[i - 1] = m_pending[i];
                m_pending[--m_pendingCount].Reset();
                m_currentBatch = batch;
            }
        }
        if (batch) {
            if (!ownContext) ownContext = DisplayHost::SetCurrentGLContext(i32(GLContext::kLoader));
            const i32 state = batch->m_state.load();
            if (state == STATE_CANCEL_REQUESTED)
                FinishCancelled(batch.Get());
            else if (state != STATE_CANCELLED)
                ProcessBatch(batch);
        }
        if (contexts && transaction != 0) contexts->Release(transaction);
    }
    if (ownContext) DisplayHost::ReleaseGLContext();
}

void CAssetManager::FinishCancelled(CBatch* batch) {
    batch->m_state.store(STATE_CANCELLED);
    {
        CScopedLock hold(batch->m_itemLock);
        if (batch->m_callback) batch->m_callback(false, batch->m_userValue);
    }
    batch->Complete(false);
    CScopedLock prefix(m_prefixLock);
    m_currentBatch.Reset();
}

bool CAssetManager::StopIfCancelled(CBatch* batch) { return batch->MoveState(STATE_CANCEL_REQUESTED, STATE_CANCELLED); }

void CAssetManager::ProcessBatch(const Pointer<CBatch>& batch) {
    CFixedString<260> savedPrefix;
    GetPathPrefix(savedPrefix);
    HeapManager* heaps = HeapManager::Instance();
    IAllocPool* heap = heaps ? batch->m_pHeap : nullptr;
    if (heap) heaps->PushThreadHeap(heap);

    Pointer<IResource> items[kMaxItems];
    u32 count = 0;
    {
        CScopedLock hold(batch->m_itemLock);
        for (; count < batch->m_itemCount && count < kMaxItems; ++count) items[count] = batch->m_items[count];
    }
    for (u32 i = 0; i < count; ++i) {
        IResource* item = items[i].Get();
        const CTypeInfo* type = item ? item->GetTypeInfo() : nullptr;
        bool go = true;
        if (type == &CAssetArchive::s_TypeInfo)
            go = ProcessArchiveItem(batch.Get(), static_cast<CAssetArchive*>(item), savedPrefix);
        else if (type == &CAssetLoose::s_TypeInfo)
            go = ProcessLooseItem(batch.Get(), static_cast<CAssetLoose*>(item));
        if (!go) break;
    }
    // Whatever stopped the batch, the caller's prefix comes back.
    SetPathPrefix(savedPrefix.c_str());

    // The outcome is settled once, here: a cancel that came after the last
    // item ends the batch cancelled; one that comes while the callback or
    // the post-batch sync runs is too late, and the batch ends as its
    // callback was told (read again at the end, a late cancel left it
    // finished in the cancel-requested state for good).
    bool success = false;
    for (;;) {
        if (StopIfCancelled(batch.Get())) break;
        const i32 state = batch->m_state.load();
        if (state == STATE_CANCEL_REQUESTED) continue;  // asked between the two reads
        success = state == STATE_SUBMITTED;
        break;
    }
    {
        CScopedLock hold(batch->m_itemLock);
        if (batch->m_callback) batch->m_callback(success, batch->m_userValue);
    }
    if (heap) heaps->PopThreadHeap();

    if (batch->m_sync && ResourceRegistry::Instance().GetPostBatchSync() && SyncRelayRegistered()) {
        // Released by the registry's next pass over its callbacks.
        m_waitingForSync.store(true);
        m_postBatchSync.Wait();
    }
    batch->Complete(success);
    {
        CScopedLock prefix(m_prefixLock);
        m_currentBatch.Reset();
    }
    for (u32 i = 0; i < count; ++i) items[i].Reset();
}

void CAssetManager::OnPostBatchSync() {
    if (m_waitingForSync.exchange(false)) m_postBatchSync.Signal();
}

namespace {

// The registry keeps its post-batch callbacks for good and runs all of them
// on every pass, so it holds this relay (which outlives any manager) once,
// rather than one callback per batch on the manager itself. It runs on the
// render thread while a manager may be going away: it reaches only the one
// bound to it, under the lock that unbinding takes.
CMutex& RelayLock() {
    static CMutex s_lock;
    return s_lock;
}
CAssetManager* s_pRelayTarget = nullptr;

struct SPostBatchRelay {
    void Run() {
        CScopedLock hold(RelayLock());
        if (s_pRelayTarget) s_pRelayTarget->OnPostBatchSync();
    }
};
SPostBatchRelay s_relay;

}  // namespace

void CAssetManager::BindSyncRelay(CAssetManager* manager, bool bind) {
    CScopedLock hold(RelayLock());
    if (bind)
        s_pRelayTarget = manager;
    else if (s_pRelayTarget == manager)
        s_pRelayTarget = nullptr;
}

bool CAssetManager::SyncRelayRegistered() {
    // Asked of the registry itself: one made again after the last was
    // destroyed (each engine run's render system ends with it) may sit at
    // the old one's address and holds no relay yet.
    ResourceRegistry& registry = ResourceRegistry::Instance();
    const Delegate<void()> relay(&s_relay, &SPostBatchRelay::Run);
    if (registry.HasPostBatchCallback(relay)) return true;
    // A full callback table: the loading thread must not wait for a pass
    // that would never call it.
    return registry.AddPostBatchCallback(relay);
}

bool CAssetManager::ProcessArchiveItem(CBatch* batch, CAssetArchive* item, const CFixedString<260>& savedPrefix) {
    if ((item->m_flags & ARCHIVE_IN_MEMORY) && item->m_pArchive == nullptr) {
        if (ArchiveTable* table = ArchiveTable::Get())
            item->m_pArchive = table->Open(item->m_name.c_str(), item->m_prefix.c_str(), item->m_flags);
    }
    SetPathPrefix(item->m_prefix.c_str());
    if (StopIfCancelled(batch)) return false;
    if (!LoadArchiveItem(item)) {
        batch->MoveState(STATE_SUBMITTED, STATE_FAILED);
        return false;
    }
    if (StopIfCancelled(batch)) return false;
    if (batch->m_resolveEntities) CCompiledEntityRequest::ResolvePending();
    SetPathPrefix(savedPrefix.c_str());
    return true;
}

bool CAssetManager::ProcessLooseItem(CBatch* batch, CAssetLoose* item) {
    if (StopIfCancelled(batch)) return false;
    Pointer<CAsset> record = LoadAssetForBatch(item->m_name.c_str());
    if (record && record->HasData()) {
        item->m_loaded = record;
        return !StopIfCancelled(batch);
    }
    batch->MoveState(STATE_SUBMITTED, STATE_FAILED);
    return false;
}

bool CAssetManager::LoadArchiveItem(CAssetArchive* item) {
    ArchiveTable* table = ArchiveTable::Get();
    if (table == nullptr) return false;
    if (item->m_pArchive == nullptr)
        item->m_pArchive = table->Open(item->m_name.c_str(), item->m_prefix.c_str(), item->m_flags);
    if (item->m_pArchive == nullptr) return false;
    CArchive* archive = item->m_pArchive;
    if (!archive->IsContentsLoaded()) archive->ReadContents();
    if (!archive->IsOpened()) {
        table->Close(item->m_name.c_str());
        item->m_pArchive = nullptr;
        CScopedLock hold(item->m_childLock);
        item->m_children.Release();
        return false;
    }

    m_currentArchive = item;
    const u32 count = archive->GetEntryCount();
    {
        CScopedLock hold(item->m_childLock);
        item->m_children.Reserve(count);
    }
    bool cancelled = false;
    for (u32 i = 0; i < count; ++i) {
        Pointer<CAsset> record = LoadAssetForBatch(archive->GetEntry(i).name);
        CBatch* batch = m_currentBatch.Get();
        if (batch && batch->m_state.load() == STATE_CANCEL_REQUESTED) {
            cancelled = true;
            break;
        }
        if (!record) continue;
        CScopedLock hold(item->m_childLock);
        bool present = false;
        for (const Pointer<CAsset>& child : item->m_children) present = present || child.Get() == record.Get();
        if (!present) item->m_children.PushBack(record);
    }
    table->Close(item->m_name.c_str());
    item->m_pArchive = nullptr;
    m_currentArchive.Reset();

    if (!cancelled) {
        CScopedLock hold(item->m_childLock);
        for (const Pointer<CAsset>& child : item->m_children) {
            if (child->GetHandler() == m_compiledEntityHandler.Get() && m_compiledEntityHandler) {
                item->m_compiledEntity = child->GetData();
                if (!item->m_prefix.IsEmpty() && item->m_compiledEntity)
                    static_cast<CCompiledEntity*>(item->m_compiledEntity.Get())
                        ->GetRoot()
                        .SetScope(item->m_prefix.c_str());
                break;
            }
        }
    }
    return true;
}

Pointer<CAsset> CAssetManager::LoadAssetForBatch(const char* path) {
    CFixedString<260> copy;
    NormalisePath(path, copy);
    Pointer<CAsset> found = FindRecord(copy.c_str());
    if (found && found->HasData()) return found;
    Pointer<IFileHandle> handle;
    FileSystemManager::Get()->OpenRead(handle, copy.c_str());
    if (!handle) return found;
    Pointer<IFileRequest> query;
    handle->QueryStatus(query, 0);
    if (!query) return found;
    query->Wait();
    return CreateAsset(copy.c_str(), found);
}

// ---------------------------------------------------------------------------

CAssetManager::~CAssetManager() {
    s_stopping.store(1);
    m_semaphore.Signal();
    // A batch waiting at its post-batch sync lets go too.
    m_postBatchSync.Signal();
    m_thread.Shutdown();
    // Nothing waits at the sync any more: the relay lets go of this manager.
    BindSyncRelay(this, false);
    m_currentBatch.Reset();
    m_currentArchive.Reset();
    {
        CScopedLock hold(m_queueLock);
        // The thread is gone: what it never took would keep its waiters.
        for (u32 i = 0; i < m_pendingCount; ++i) {
            Refuse(m_pending[i].Get());
            m_pending[i].Reset();
        }
        m_pendingCount = 0;
    }
    m_compiledEntityHandler.Reset();
    {
        CScopedLock hold(m_tableLock);
        // Records still held elsewhere find no manager when they go.
        m_table.ForEach([](u32, CAsset* head) {
            for (CAsset* r = head; r != nullptr;) {
                CAsset* next = r->m_pNextSameKey;
                r->m_pNextSameKey = nullptr;
                r->m_inTable = false;
                r = next;
            }
        });
        m_table.Destroy();
        m_recordCount = 0;
    }
    m_nodes.Release();
    s_stopping.store(0);
}
