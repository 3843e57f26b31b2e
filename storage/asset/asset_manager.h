#pragma once
// The registry of loaded content: asset records keyed by their normalised
// path, the handlers that turn files into data objects by extension, and
// the batches that the "AssetManagerLoadingThread" loads one at a time.
#include "core/base/delegate.h"
#include "core/containers/fixed_block_pool.h"
#include "core/containers/hash_map.h"
#include "core/thread/thread.h"
#include "storage/asset/asset.h"

#include <atomic>
#include <pthread.h>

class CArchive;
class CAssetArchive;
class CAssetLoose;
class CCompiledEntityHandler;

class CAssetManager {
public:
    static constexpr u32 kMaxHandlers = 20;
    static constexpr u32 kMaxPending = 100;
    static constexpr u32 kMaxItems = 30;
    static constexpr u32 kTableNodes = 5000;
    static constexpr u32 kTableBuckets = 256;

    // Batch states.
    enum EState : i32 {
        STATE_CREATED = 0,
        STATE_SUBMITTED = 1,
        STATE_LOADED = 2,
        STATE_CANCEL_REQUESTED = 3,
        STATE_CANCELLED = 4,
        STATE_FAILED = 5,
        STATE_REFUSED = 6,
        STATE_EMPTY = 7,
    };

    using BatchCallback = Delegate<void(bool success, u32 userValue)>;

    // A path as requests keep it: backslashes turned into slashes (at most
    // 259 characters), and its extension, the text after the last '.' up to
    // a '?' or the end.
    struct SAssetPath {
        CFixedString<260> path;
        CFixedString<260> extension;
    };
    static void BuildAssetPath(SAssetPath& out, const CString& path);

    class CBatch : public IResource {
        ENGINE_TYPE(CBatch)
    public:
        ~CBatch() override;

        // Items beyond the 30th are dropped.
        void AddArchive(const char* path, u32 flags, const char* mountPrefix);
        void AddLoose(const char* path);
        // Files one archive request: a new request on the default heap that
        // loads into the calling thread's current heap, its flags with bit 2
        // (ARCHIVE_ITEM) set. Only the filing takes the batch lock; a full
        // batch (30 requests) drops the new request, which is destroyed.
        void AddRequest(const CString& path, u32 flags, u32 userValue, const CFixedString<260>* folderPrefix);

        i32 GetStatus();
        i32 GetState() const { return m_state.load(); }
        void Wait();
        // Only a submitted batch (state 1) can be cancelled.
        bool Cancel();
        // A batch not yet submitted (state 0) asks to be cancelled (state 3);
        // the loader finishes it when it reaches it.
        bool CancelUnsubmitted() { return MoveState(STATE_CREATED, STATE_CANCEL_REQUESTED); }
        // Under the item lock, for every archive item in order.
        void ForEachArchive(const Delegate<void(const Pointer<CAssetArchive>&, u32)>& visit, u32 userValue);
        virtual void Complete(bool success);

        void SetCallback(const BatchCallback& callback, u32 userValue) {
            m_callback = callback;
            m_userValue = userValue;
        }
        void SetHeap(IAllocPool* heap) { m_pHeap = heap; }
        void SetResolveEntities(bool on) { m_resolveEntities = on ? 1 : 0; }
        void SetSync(bool on) { m_sync = on ? 1 : 0; }
        bool IsFinished() const { return m_finished.load() != 0; }
        i32 GetSuccessCount() const { return m_successCount.load(); }
        u32 GetItemCount();

    protected:
        CBatch() = default;

    private:
        friend class CAssetManager;
        bool AddItem(const Pointer<IResource>& item);
        bool MoveState(i32 from, i32 to) { return m_state.compare_exchange_strong(from, to); }

        CMutex m_itemLock;
        Pointer<IResource> m_items[kMaxItems];
        u32 m_itemCount = 0;
        std::atomic<i32> m_state{STATE_CREATED};
        CThreadSignal m_done;
        std::atomic<i32> m_successCount{0};
        std::atomic<u32> m_finished{0};
        u8 m_resolveEntities = 1;
        u8 m_sync = 1;
        BatchCallback m_callback;
        u32 m_userValue = 0;
        IAllocPool* m_pHeap = nullptr;
    };

    class CArchiveBatch : public CBatch {
        ENGINE_TYPE(CArchiveBatch)
    public:
        static Pointer<CArchiveBatch> Create(IAllocPool* heap = nullptr);
        CArchiveBatch() = default;
    };

    class CAssetBatch : public CBatch {
        ENGINE_TYPE(CAssetBatch)
    public:
        static Pointer<CAssetBatch> Create(IAllocPool* heap = nullptr);
        CAssetBatch() = default;
    };

    static void Create();
    static void Destroy();
    static bool Exists();
    static CAssetManager* Get();
    // The system's error when the loading thread could not be made (no
    // batch would ever load), 0 otherwise.
    int GetLoadingThreadStartError() const { return m_thread.GetStartError(); }
    // True while the manager is being destroyed: submissions are refused.
    static bool IsStopping();

    // Handlers: the extensions are literals, kept by pointer.
    static void RegisterHandler(CAssetHandler* handler, u32 count, ...);
    static void UnregisterHandler(CAssetHandler* handler);
    static u32 GetHandlerCount();
    static CAssetHandler* GetHandler(u32 index);
    // The handler whose extension the path has (ASCII case ignored), or null.
    static CAssetHandler* ChooseHandler(const char* path);

    // Lookups and creation; longer paths are cut to 259 characters.
    Pointer<IResource> FindAsset(const char* path, bool create, Pointer<CAsset>* record = nullptr);
    Pointer<CAsset> LookupAsset(const char* path);
    Pointer<CAsset> CreateAsset(const char* path, const Pointer<CAsset>& existing);
    Pointer<IResource> GetAssetData(const CAsset* record);
    Pointer<CGenericFileContainer> FindGenericFile(const char* path);
    Pointer<CGenericFileContainer> GetGenericFile(const char* path);
    // The same without the path prefix. A path with "?keyname=" under an
    // enciphered mount holds the bytes that mount deciphered with the named
    // key. FindGenericFileDirect never loads.
    Pointer<CGenericFileContainer> FindGenericFileDirect(const char* path);
    Pointer<CGenericFileContainer> GetGenericFileDirect(const char* path);
    static void NormalisePath(const char* path, CFixedString<260>& out);
    // The table key text of a path: backslashes become slashes and the text
    // before a query part is lower-cased; the query keeps its case. Stored
    // records and lookups use the same form.
    static void NormaliseAssetKey(const char* path, CFixedString<260>& out);
    static u32 HashKey(const CFixedString<260>& key);

    // Takes the record out of the table (its final release).
    void RemoveAsset(CAsset* record);
    u32 GetAssetCount();

    // Batches.
    // A new archive batch (state 0, its option bytes 1) on the heap (the
    // thread's when null); out stays empty when it cannot be made.
    static void NewBatch(Pointer<CBatch>& out, IAllocPool* heap);
    // The same with the caller's option byte: whether entities are resolved.
    static void CreateBatch(Pointer<CBatch>& out, u8 option);
    // A batch of loose files whose completion the caller sets (SetCallback).
    static void CreateBatch2(Pointer<CBatch>& out, u8 option);
    static Pointer<CArchiveBatch> CreateArchiveBatch(bool resolveEntities);
    static Pointer<CAssetBatch> CreateAssetBatch(bool resolveEntities);
    Pointer<CArchiveBatch> LoadBatch(const char* path, u32 flags, const char* mountPrefix, bool resolveEntities);
    void SubmitBatch(const Pointer<CBatch>& batch);
    // Lets the loading thread look at its queue again.
    void WakeLoader();
    u32 GetPendingCount();

    void GetPathPrefix(CFixedString<260>& out);
    // The folder lookups are made under, set and cleared under the prefix
    // lock (backslashes become slashes); null or "" clears it.
    void SetPathPrefix(const char* prefix);

    // File requests of the request groups, kept in the manager's list.
    struct SFileRequest {
        CFixedString<260> path;
        u32 a = 0;
        u32 b = 0;
        SFileRequest* pNext = nullptr;
        SFileRequest* pPrev = nullptr;
        bool bLinked = false;
    };
    void RegisterFileRequest(SFileRequest* request, const char* path, u32 a, u32 b);
    // Nothing when the request is not linked.
    void UnregisterFileRequest(SFileRequest* request);
    u32 GetFileRequestCount();
    CCompiledEntityHandler* GetCompiledEntityHandler() const { return m_compiledEntityHandler.Get(); }

    // The registry's pass over its post-batch callbacks: releases a batch
    // waiting at its post-batch sync.
    void OnPostBatchSync();
    bool IsWaitingAtPostBatchSync() const { return m_waitingForSync.load(); }

private:
    CAssetManager();
    ~CAssetManager();
    CAssetManager(const CAssetManager&) = delete;
    CAssetManager& operator=(const CAssetManager&) = delete;

    void QueueBatch(const Pointer<CBatch>& batch);
    static void Refuse(CBatch* batch);
    void LoadingLoop();
    void ProcessBatch(const Pointer<CBatch>& batch);
    bool ProcessArchiveItem(CBatch* batch, CAssetArchive* item, const CFixedString<260>& savedPrefix);
    bool ProcessLooseItem(CBatch* batch, CAssetLoose* item);
    bool LoadArchiveItem(CAssetArchive* item);
    Pointer<CAsset> LoadAssetForBatch(const char* path);
    void FinishCancelled(CBatch* batch);
    static bool SyncRelayRegistered();
    // The manager the registry's relay reaches: set once it is made, taken
    // back once its loading thread has stopped, before it goes.
    static void BindSyncRelay(CAssetManager* manager, bool bind);
    bool StopIfCancelled(CBatch* batch);

    // Table, under m_tableLock.
    CAsset* FindLocked(u32 key, const char* normalised);
    bool InsertLocked(CAsset* record);
    Pointer<CAsset> TakeReference(CAsset* record);
    Pointer<CAsset> FindRecord(const char* path);
    Pointer<CGenericFileContainer> GenericFile(const char* path, bool create);

    CSignalThread m_thread;
    CMutex m_queueLock;
    CSemaphore m_semaphore;
    Pointer<CBatch> m_pending[kMaxPending];
    u32 m_pendingCount = 0;
    Pointer<CBatch> m_currentBatch;
    Pointer<CAssetArchive> m_currentArchive;
    Pointer<CCompiledEntityHandler> m_compiledEntityHandler;
    CMutex m_prefixLock;
    CFixedString<260> m_pathPrefix;
    CMutex m_handlerLock;
    CThreadSignal m_postBatchSync;
    std::atomic<bool> m_waitingForSync{false};

    CMutex m_fileRequestLock;
    SFileRequest* m_pFileRequests = nullptr;
    u32 m_uFileRequestCount = 0;

    CMutex m_tableLock;
    CFixedBlockPool m_nodes;
    HashMap<CAsset*> m_table;
    u32 m_recordCount = 0;
};

using CBatchPtr = Pointer<CAssetManager::CBatch>;

namespace AsyncLoader {
// Files one load request for the path on the batch (CBatch::AddRequest):
// the options with bit 4 added, the second value as the request's user
// value and the second path, when given, with its backslashes turned into
// slashes. A full batch (30 requests) drops it; no batch, nothing.
void QueueLoad(const CBatchPtr& batch, const CFixedString<260>& path, u32 options, u32 second,
               const CFixedString<260>* secondPath);
}  // namespace AsyncLoader

// An archive item of a batch: every entry of the archive becomes an asset.
class CAssetArchive : public IResource {
    ENGINE_TYPE(CAssetArchive)
public:
    static Pointer<CAssetArchive> Create(IAllocPool* heap = nullptr);
    CAssetArchive() = default;
    ~CAssetArchive() override;
    void Destroy() override;  // closes an archive still open

    const char* GetName() const { return m_name.c_str(); }
    const char* GetMountPrefix() const { return m_prefix.c_str(); }
    u32 GetFlags() const { return m_flags; }
    u32 GetUserValue() const { return m_userValue; }
    IAllocPool* GetHeap() const { return m_pHeap; }
    // Path and user value as given, the folder prefix with slashes (empty
    // for none); the loaded assets of an earlier load are let go.
    void SetSource(const CAssetManager::SAssetPath& path, const CFixedString<260>* folderPrefix, u32 userValue);
    u32 GetChildCount();
    Pointer<CAsset> GetChild(u32 index);
    const Pointer<IResource>& GetCompiledEntity() const { return m_compiledEntity; }

private:
    friend class CAssetManager;
    CFixedString<260> m_name;
    CMutex m_childLock;
    PodArray<Pointer<CAsset>> m_children;
    IAllocPool* m_pHeap = nullptr;
    Pointer<IResource> m_compiledEntity;
    CArchive* m_pArchive = nullptr;
    u32 m_flags = 0;
    CFixedString<260> m_prefix;
    u32 m_userValue = 0;
};

// A loose file of a batch.
class CAssetLoose : public IResource {
    ENGINE_TYPE(CAssetLoose)
public:
    static Pointer<CAssetLoose> Create(IAllocPool* heap = nullptr);
    CAssetLoose() = default;
    ~CAssetLoose() override;

    const char* GetName() const { return m_name.c_str(); }
    const Pointer<CAsset>& GetLoadedAsset() const { return m_loaded; }

private:
    friend class CAssetManager;
    CFixedString<260> m_name;
    Pointer<CAsset> m_loaded;
};

// A holder of requested files (the HUD's per-role asset holders derive from
// it): the paths it asks for, loaded as one batch, and told when that batch
// has loaded.
class CAssetRequestGroup {
public:
    virtual ~CAssetRequestGroup();
    // False past the batch's 30 items or for an empty path.
    bool AddPath(const char* path);
    void ClearPaths();
    u32 GetPathCount() const { return m_uPathCount; }
    // The loaded file of that name among this group's paths, or empty.
    Pointer<CGenericFileContainer> FindFile(const char* name);
    // Queues one batch of every path; false when nothing was queued.
    bool Load();
    const Pointer<CAssetManager::CBatch>& GetBatch() const { return m_tBatch; }

protected:
    // On the loading thread, once per Load.
    virtual void OnBatchLoaded(bool success) = 0;

private:
    void Completed(bool success, u32 userValue);
    CFixedString<260> m_aPaths[CAssetManager::kMaxItems];
    u32 m_uPathCount = 0;
    Pointer<CAssetManager::CBatch> m_tBatch;
};
