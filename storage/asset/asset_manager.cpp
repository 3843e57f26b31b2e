/*
 * Finds, loads and files assets by path. A request's path is normalised and hashed, then looked up
 * in the table; on a miss, CreateAsset picks a handler by extension, has it load the record and
 * then inserts that record. Neither the record table nor the handler table owns what it points to,
 * so a pointer read from them becomes a reference through TryAddRef while the table's lock is
 * held, and destroyed objects take themselves out. Separate locks guard creation, handlers,
 * loading, records and the path prefix.
 */
#include "storage/asset/asset_manager.h"

#include <atomic>

#include "core/hash/hash_name.h"
#include "storage/asset/compiled_entity.h"
#include "storage/archive/far_format.h"

#include <strings.h>

#include <cstdarg>
#include <cstring>

namespace {

// Read from any thread (the render thread's post-batch relay among them).
std::atomic<CAssetManager*> s_pManager{nullptr};
// Serialises Create and the pointer updates in Destroy. Exists and Get skip it and rely on the
// atomic load alone.
CMutex& CreationLock() {
    static CMutex s_lock;
    return s_lock;
}

// The handler table is read by the loading thread while handlers come and
// go on others: every reader and writer holds this lock.
CMutex& HandlerTableLock() {
    // A function-local static is built on first use, so a handler constructed during static
    // initialisation already finds a working lock.
    static CMutex s_lock;
    return s_lock;
}
// Plain pointers without references, packed from index 0 to s_handlerCount - 1.
// CAssetHandler::Destroy must take a handler out before its memory goes.
CAssetHandler* s_handlers[CAssetManager::kMaxHandlers];
u32 s_handlerCount = 0;

}  // namespace

// ---------------------------------------------------------------------------

void CAssetManager::Create() {
    // A second call finds the pointer set and changes nothing.
    CScopedLock hold(CreationLock());
    if (s_pManager.load() == nullptr) {
        CAssetManager* manager = new CAssetManager;
        manager->m_compiledEntityHandler = CCompiledEntityHandler::Create();
        s_pManager.store(manager);
        BindSyncRelay(manager, true);
        // Bound only now: the loop reads the global instance.
        manager->m_thread.SetCallback(Delegate<void()>(manager, &CAssetManager::LoadingLoop));
        manager->m_thread.Wake();
    }
}

void CAssetManager::Destroy() {
    CAssetManager* manager;
    {
        CScopedLock hold(CreationLock());
        manager = s_pManager.load();
    }
    if (manager == nullptr) return;
    // The global pointer stays set while the destructor runs, so an asset released during it still
    // reaches the manager in CAsset::Destroy and gets unloaded.
    delete manager;
    CScopedLock hold(CreationLock());
    s_pManager.store(nullptr);
}

bool CAssetManager::Exists() { return s_pManager.load() != nullptr; }
CAssetManager* CAssetManager::Get() { return s_pManager.load(); }

CAssetManager::CAssetManager() : m_thread("AssetManagerLoadingThread"), m_semaphore(0) {
    // The node pool must be ready before the table that draws on it. With 5000 nodes over 256
    // buckets, a full table averages about 20 nodes a bucket.
    m_nodes.Init(kTableNodes, u32(HashMap<CAsset*>::kNodeSize));
    m_table.Init(&m_nodes, kTableBuckets);
}

// ---------------------------------------------------------------------------
// Handlers

void CAssetManager::RegisterHandler(CAssetHandler* handler, u32 count, ...) {
    if (handler == nullptr) return;
    CScopedLock hold(HandlerTableLock());
    PodArray<const char*>& own = handler->Extensions();
    if (own.Capacity() < count) own.Reserve(count);
    va_list args;
    va_start(args, count);
    // Nothing checks the variable arguments: count must equal the number of const char* values
    // passed.
    for (u32 i = 0; i < count; ++i) own.PushBack(va_arg(args, const char*));
    va_end(args);

    // The first extension another handler holds already ends the
    // registration; a second registration clashes with itself.
    for (u32 i = 0; i < count && i < own.Count(); ++i)
        for (u32 h = 0; h < s_handlerCount; ++h)
            for (const char* ext : s_handlers[h]->Extensions())
                if (strcasecmp(own[i], ext) == 0) return;
    // A full table (20 handlers) leaves the handler out without telling the caller.
    if (s_handlerCount < kMaxHandlers) s_handlers[s_handlerCount++] = handler;
}

void CAssetManager::UnregisterHandler(CAssetHandler* handler) {
    CScopedLock hold(HandlerTableLock());
    for (u32 i = 0; i < s_handlerCount; ++i) {
        if (s_handlers[i] == handler) {
            // Closing the gap keeps the registration order, which is the order ChooseHandler
            // searches in.
            for (u32 j = i; j + 1 < s_handlerCount; ++j) s_handlers[j] = s_handlers[j + 1];
            --s_handlerCount;
            return;
        }
    }
}

u32 CAssetManager::GetHandlerCount() {
    CScopedLock hold(HandlerTableLock());
    return s_handlerCount;
}
CAssetHandler* CAssetManager::GetHandler(u32 index) {
    CScopedLock hold(HandlerTableLock());
    // The pointer carries no reference once the lock is released; CreateAsset shows how to take
    // one while the lock is still held.
    return index < s_handlerCount ? s_handlers[index] : nullptr;
}

// CreateAsset calls this with HandlerTableLock already held, so that lock has to be re-entrant for
// the same thread. The extension is a pointer with a length, hence the length test first: "xml"
// matches "XML" but not "xmlx".
CAssetHandler* CAssetManager::ChooseHandler(const char* path) {
    CScopedLock hold(HandlerTableLock());
    size_t length = 0;
    const char* ext = Far::FindExtension(path, length);
    if (ext == nullptr || length == 0) return nullptr;
    const u32 count = s_handlerCount;
    for (u32 h = 0; h < count; ++h)
        for (const char* candidate : s_handlers[h]->Extensions())
            if (std::strlen(candidate) == length && strncasecmp(candidate, ext, length) == 0) return s_handlers[h];
    return nullptr;
}

// ---------------------------------------------------------------------------
// Paths and the table

void CAssetManager::NormalisePath(const char* path, CFixedString<260>& out) {
    // A null path is treated as an empty one.
    out.Assign(path ? path : "");
    char* p = out.Buffer();
    for (u32 i = 0; i < out.Length(); ++i)
        if (p[i] == '\\') p[i] = '/';
}

// For example, "Data\UI.XML?keyname=Ab" first becomes "Data/UI.XML?keyname=Ab"; the '?' is found
// at index 11, the 11 characters before it are lower-cased, and the result is
// "data/ui.xml?keyname=Ab".
void CAssetManager::NormaliseAssetKey(const char* path, CFixedString<260>& out) {
    NormalisePath(path, out);
    const char* text = out.c_str();
    const char* dot = std::strrchr(text, '.');
    const char* query = std::strchr(dot ? dot : text, '?');
    if (query == nullptr) {
        CString::ToLower(out);
        return;
    }
    // The query is copied out first because it points into the buffer that the next line cuts
    // short.
    CFixedString<260> rest(query);
    out.Assign(text, u32(query - text));
    CString::ToLower(out);
    out.Append(rest.c_str());
}

u32 CAssetManager::HashKey(const CFixedString<260>& key) {
    return key.IsEmpty() ? 0u : HashName::FromString(key).Value();
}

// The caller holds m_tableLock. Different paths can share a hash, so the full text decides, and
// the result carries no reference yet.
CAsset* CAssetManager::FindLocked(u32 key, const char* normalised) {
    CAsset* const* head = m_table.FindValue(key);
    for (CAsset* r = head ? *head : nullptr; r != nullptr; r = r->m_pNextSameKey)
        if (std::strcmp(r->m_path.c_str(), normalised) == 0) return r;
    return nullptr;
}

// The caller holds m_tableLock. The table has one node per hash, and records whose paths collide
// hang off it through m_pNextSameKey.
bool CAssetManager::InsertLocked(CAsset* record) {
    CAsset** head = m_table.FindValue(record->m_key);
    if (head == nullptr) {
        if (!m_table.Insert(record->m_key, record)) return false;  // node pool exhausted
    } else {
        // Another path with the same hash: both stay findable by path.
        for (CAsset** link = head; *link != nullptr; link = &(*link)->m_pNextSameKey) {
            CAsset* r = *link;
            if (std::strcmp(r->m_path.c_str(), record->m_path.c_str()) != 0) continue;
            // The same path: refused, unless that record is on its way out
            // (then the new one takes its place).
            if (r->GetRefCount() > 0) return false;
            *link = r->m_pNextSameKey;
            // Marking the dying record as out of the table makes its own later RemoveAsset return
            // early, so it is not subtracted from the count twice.
            r->m_pNextSameKey = nullptr;
            r->m_inTable = false;
            --m_recordCount;
            break;
        }
        // A record joining an existing chain uses no pool node, so the pool cannot refuse it; the
        // count is tested against the same 5000 instead.
        if (m_recordCount >= kTableNodes) return false;
        // If the replaced record was the only one in the chain, *head is null here and the
        // existing node is simply reused.
        record->m_pNextSameKey = *head;
        *head = record;
    }
    record->m_inTable = true;
    ++m_recordCount;
    return true;
}

void CAssetManager::RemoveAsset(CAsset* record) {
    CScopedLock hold(m_tableLock);
    // Covers records that were never inserted, were refused, or have been replaced by a newer one
    // of the same path.
    if (!record->m_inTable) return;
    CAsset** head = m_table.FindValue(record->m_key);
    if (head != nullptr) {
        for (CAsset** link = head; *link != nullptr; link = &(*link)->m_pNextSameKey) {
            if (*link == record) {
                *link = record->m_pNextSameKey;
                break;
            }
        }
        // The node goes only with the last record of its chain; colliding paths still need it.
        if (*head == nullptr) m_table.Erase(record->m_key);
    }
    record->m_pNextSameKey = nullptr;
    record->m_inTable = false;
    --m_recordCount;
}

u32 CAssetManager::GetAssetCount() {
    CScopedLock hold(m_tableLock);
    return m_recordCount;
}

// The caller holds m_tableLock, which keeps a dying record from getting past RemoveAsset while it
// is examined here.
Pointer<CAsset> CAssetManager::TakeReference(CAsset* record) {
    // The table holds no reference: a record whose last reference went is
    // being destroyed (and leaves the table when its release gets the table
    // lock). It is never handed out again.
    if (!record->TryAddRef()) return Pointer<CAsset>();
    Pointer<CAsset> held(record);
    record->Release();  // the reference TryAddRef took; `held` keeps one
    return held;
}

Pointer<CAsset> CAssetManager::FindRecord(const char* path) {
    CFixedString<260> key;
    NormaliseAssetKey(path, key);
    const u32 hash = HashKey(key);
    CScopedLock hold(m_tableLock);
    CAsset* record = FindLocked(hash, key.c_str());
    return record ? TakeReference(record) : Pointer<CAsset>();
}

// With an existing record this only loads it again through the record's own handler: path, key and
// table entry stay as they are. The path must still have a matching handler, or the result is
// empty.
Pointer<CAsset> CAssetManager::CreateAsset(const char* path, const Pointer<CAsset>& existing) {
    CFixedString<260> normalised;
    NormalisePath(path, normalised);
    // A reference is taken while the table is held: a handler whose last
    // reference went is leaving the table and is never handed out again.
    Pointer<CAssetHandler> handler;
    {
        CScopedLock hold(HandlerTableLock());
        CAssetHandler* chosen = ChooseHandler(normalised.c_str());
        if (chosen && chosen->TryAddRef()) {
            handler = Pointer<CAssetHandler>(chosen);
            chosen->Release();  // the reference TryAddRef took; `handler` keeps one
        }
    }
    if (!handler) return Pointer<CAsset>();
    Pointer<CAsset> record = existing;
    const bool fresh = !record;
    if (fresh) {
        record = CAsset::Create();
        if (!record) return record;
        CAsset::SetPath(record.Get(), normalised.c_str(), handler.Get());
    }
    {
        // Handlers' Load calls made here run one at a time, and the table lock is not held
        // meanwhile, so lookups can go on.
        CScopedLock hold(m_handlerLock);
        if (CAssetHandler* own = record->GetHandler()) own->Load(record);
    }
    if (fresh) {
        CScopedLock hold(m_tableLock);
        // Inserted only after loading, so a lookup cannot meet a half-loaded record. If another
        // thread has inserted the same path meanwhile and its record is still referenced, the
        // insert is refused and the caller keeps a record that lookups do not find.
        InsertLocked(record.Get());
    }
    return record;
}

Pointer<IResource> CAssetManager::FindAsset(const char* path, bool create, Pointer<CAsset>* out) {
    if (path == nullptr) return Pointer<IResource>();
    Pointer<CAsset> record = FindRecord(path);
    if (!record && create) record = CreateAsset(path, Pointer<CAsset>());
    if (!record) return Pointer<IResource>();
    // Set even when the record has no data, so a caller can receive a record along with an empty
    // result.
    if (out) *out = record;
    if (record->HasData()) record->m_instanced.store(true, std::memory_order_relaxed);
    return GetAssetData(record.Get());
}

// Tries the prefixed path first, then the path as given, and never loads. The prefix is joined
// without a separator, so it needs its own slash: "ui/" and "a.xml" give "ui/a.xml", while "ui"
// would give "uia.xml".
Pointer<CAsset> CAssetManager::LookupAsset(const char* path) {
    if (path == nullptr || *path == '\0') return Pointer<CAsset>();
    CFixedString<260> prefix;
    GetPathPrefix(prefix);
    if (!prefix.IsEmpty()) {
        CFixedString<260> joined(prefix);
        joined.Append(path);
        if (Pointer<CAsset> found = FindRecord(joined.c_str())) return found;
    }
    return FindRecord(path);
}

Pointer<IResource> CAssetManager::GetAssetData(const CAsset* record) {
    if (record == nullptr || !record->HasData() || record->GetHandler() == nullptr) return Pointer<IResource>();
    return record->GetHandler()->GetData(record);
}

namespace {

Pointer<CGenericFileContainer> AsGenericFile(const Pointer<IResource>& data) {
    // The type test has to precede the static_cast, which checks nothing itself; data of another
    // type yields an empty pointer.
    if (!data || !IsKindOf(data->GetTypeInfo(), HashName("CGenericFileContainer")))
        return Pointer<CGenericFileContainer>();
    return Pointer<CGenericFileContainer>(static_cast<CGenericFileContainer*>(data.Get()));
}

}  // namespace

// With create set, the prefixed path may be loaded first; the plain path is tried only when that
// gives no generic file.
Pointer<CGenericFileContainer> CAssetManager::GenericFile(const char* path, bool create) {
    if (path == nullptr) return Pointer<CGenericFileContainer>();
    CFixedString<260> prefix;
    GetPathPrefix(prefix);
    if (!prefix.IsEmpty()) {
        CFixedString<260> joined(prefix);
        joined.Append(path);
        if (Pointer<CGenericFileContainer> found = AsGenericFile(FindAsset(joined.c_str(), create))) return found;
    }
    return AsGenericFile(FindAsset(path, create));
}

Pointer<CGenericFileContainer> CAssetManager::FindGenericFile(const char* path) { return GenericFile(path, false); }
Pointer<CGenericFileContainer> CAssetManager::GetGenericFile(const char* path) { return GenericFile(path, true); }

Pointer<CGenericFileContainer> CAssetManager::FindGenericFileDirect(const char* path) {
    return AsGenericFile(FindAsset(path, false));
}

Pointer<CGenericFileContainer> CAssetManager::GetGenericFileDirect(const char* path) {
    return AsGenericFile(FindAsset(path, true));
}

void CAssetManager::GetPathPrefix(CFixedString<260>& out) {
    CScopedLock hold(m_prefixLock);
    // Copied under the lock, so callers can go on using their copy while another thread changes
    // the prefix.
    out = m_pathPrefix;
}

void CAssetManager::SetPathPrefix(const char* prefix) {
    CScopedLock hold(m_prefixLock);
    NormalisePath(prefix, m_pathPrefix);
}

// Must run before the record is inserted, since the table files it under m_key. The key is hashed
// from the normalised path, the same form FindRecord hashes.
void CAsset::SetPath(CAsset* asset, const char* path, CAssetHandler* handler) {
    if (asset == nullptr) return;
    asset->m_handler = handler;
    CAssetManager::NormaliseAssetKey(path, asset->m_path);
    asset->m_key = CAssetManager::HashKey(asset->m_path);
}

void CAsset::Destroy() {
    if (CAssetManager* manager = CAssetManager::Get()) {
        // Leaving the table comes first so that lookups no longer meet the record; Unload then
        // runs while the data is still set, and the data is dropped last. Without a manager, all
        // three steps are skipped.
        manager->RemoveAsset(this);
        if (m_handler) m_handler->Unload(this);
        SetData(Pointer<IResource>());
    }
    IResource::Destroy();
}

void CAssetHandler::Destroy() {
    // Comes before the base Destroy because the table holds a bare pointer. A CreateAsset that
    // still finds the handler fails at TryAddRef and returns empty.
    CAssetManager::UnregisterHandler(this);
    IResource::Destroy();
}

// If another registered handler already holds either extension, this one is not added at all.
CGenericFileHandler::CGenericFileHandler() { CAssetManager::RegisterHandler(this, 2, "xml", "txt"); }
