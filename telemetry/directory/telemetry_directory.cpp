#include "telemetry/directory/telemetry_directory.h"

#include "core/log/log.h"
#include "core/memory/heap_manager.h"
#include "telemetry/directory/telemetry_provider.h"

#include <cstring>
#include <new>

const RegistryTypeInfo TelemetryDirectoryRef_featureTypeInfo{"TelemetryDirectoryRef_featureTypeInfo"};

namespace {
const char* const kSinkNames[Telemetry::kSinkCount] = {"Analytics", "CloudSave", "LocalAnalytics", "KeyArchive",
                                                       "EventLog",  "Rewards",   "CorventFacade"};

// Makes a heap the thread's current one for the scope (nothing when unset).
class CHeapScope {
public:
    explicit CHeapScope(IAllocPool* heap) {
        HeapManager* m = heap ? HeapManager::Instance() : nullptr;
        if (m) {
            m->PushThreadHeap(heap);
            m_pManager = m;
        }
    }
    ~CHeapScope() {
        if (m_pManager) m_pManager->PopThreadHeap();
    }
    CHeapScope(const CHeapScope&) = delete;
    CHeapScope& operator=(const CHeapScope&) = delete;

private:
    HeapManager* m_pManager = nullptr;
};

class CSharedScope {
public:
    explicit CSharedScope(TelemetrySharedLock& l) : m_lock(l) { m_lock.LockShared(); }
    ~CSharedScope() { m_lock.UnlockShared(); }
    CSharedScope(const CSharedScope&) = delete;
    CSharedScope& operator=(const CSharedScope&) = delete;

private:
    TelemetrySharedLock& m_lock;
};
class CExclusiveScope {
public:
    explicit CExclusiveScope(TelemetrySharedLock& l) : m_lock(l) { m_lock.LockExclusive(); }
    ~CExclusiveScope() { m_lock.UnlockExclusive(); }
    CExclusiveScope(const CExclusiveScope&) = delete;
    CExclusiveScope& operator=(const CExclusiveScope&) = delete;

private:
    TelemetrySharedLock& m_lock;
};

bool IsPowerOfTwo(u64 v) { return v && (v & (v - 1)) == 0; }
}  // namespace

namespace Telemetry {
u32 HashName(const char* text) {
    u32 h = 5381;
    if (!text) return h;
    for (const char* p = text; *p; ++p) h = h * 33u + u32(i32(static_cast<signed char>(*p)));
    return h;
}

const char* SinkName(u32 sink) { return sink >= 1 && sink <= kSinkCount ? kSinkNames[sink - 1] : nullptr; }

u32 SinkFromName(const char* name) {
    if (!name) return 0;
    for (u32 i = 0; i < kSinkCount; ++i)
        if (std::strcmp(kSinkNames[i], name) == 0) return i + 1;
    return 0;
}
}  // namespace Telemetry

bool TelemetrySinkList::Contains(u32 sink) const {
    for (u32 i = 0; i < m_uCount && i < 8; ++i)
        if (m_auSinks[i] == sink) return true;
    return false;
}

bool TelemetrySinkList::Append(u32 sink) {
    if (m_uCount >= 8) return false;
    m_auSinks[m_uCount++] = sink;
    return true;
}

bool TelemetrySessionRoutes::Insert(u32 element, const TelemetrySinkList& sinks) {
    if (m_routes.size() >= m_uCapacity || m_routes.count(element)) return false;
    m_routes.emplace(element, sinks);
    return true;
}

const TelemetrySinkList* TelemetrySessionRoutes::Find(u32 element) const {
    auto it = m_routes.find(element);
    return it == m_routes.end() ? nullptr : &it->second;
}

void TelemetrySharedLock::LockShared() {
    m_readerGuard.Lock();
    if (m_uReaders++ == 0) m_table.Wait();
    m_readerGuard.Unlock();
}

void TelemetrySharedLock::UnlockShared() {
    m_readerGuard.Lock();
    if (--m_uReaders == 0) m_table.Signal(1);
    m_readerGuard.Unlock();
}

// ---------------------------------------------------------------------------

TelemetryGroup::TelemetryGroup(IAllocPool* heap) : m_keys(heap), m_providers(heap), m_pHeap(heap) {
    m_keys.Reserve(64);
    m_providers.Reserve(64);
}

bool TelemetryGroup::AddProvider(TelemetryProvider* provider, u32 key) {
    CHeapScope heap(m_pHeap);
    CExclusiveScope w(m_lock);
    if (!m_keys.PushBack(key)) return false;
    // The two arrays are read by one index: a key without its provider
    // would answer for whatever lies past the providers' end.
    if (m_providers.PushBack(provider)) return true;
    m_keys.PopBack();
    return false;
}

bool TelemetryGroup::RemoveProvider(TelemetryProvider* provider) {
    CExclusiveScope w(m_lock);
    for (u32 i = 0; i < m_providers.Count(); ++i) {
        if (m_providers[i] == provider) {
            m_providers.EraseAt(i);
            m_keys.EraseAt(i);
            return true;
        }
    }
    return false;
}

TelemetryProvider* TelemetryGroup::Find(u32 key) {
    CSharedScope r(m_lock);
    for (u32 i = 0; i < m_keys.Count(); ++i)
        if (m_keys[i] == key) return m_providers[i];
    return nullptr;
}

u32 TelemetryGroup::Count() {
    CSharedScope r(m_lock);
    return m_providers.Count();
}

void TelemetryGroup::ApplyRoutes(const TelemetrySessionRoutes& routes) {
    for (const auto& [element, sinks] : routes.Routes())
        if (TelemetryProvider* p = Find(element)) p->AdoptSinks(sinks);
}

// ---------------------------------------------------------------------------

TelemetryDirectory::TelemetryDirectory() = default;

TelemetryDirectory::~TelemetryDirectory() {
    for (size_t i = m_owned.size(); i-- > 0;) delete m_owned[i];
    m_owned.clear();
    for (auto& [h, r] : m_routes) delete r;
    m_routes.clear();
    for (auto& [h, g] : m_groups) delete g;
    m_groups.clear();
    for (TelemetryRecord* r : m_queue) DestroyRecord(r);
    for (TelemetryRecord* r : m_inbox) DestroyRecord(r);
}

void TelemetryDirectory::Own(IOwnedPart* part) {
    if (part) m_owned.push_back(part);
}

TelemetryDirectory* TelemetryDirectory::Find() {
    ServiceRegistry* registry = ServiceRegistry::Instance();
    if (!registry) return nullptr;
    return dynamic_cast<TelemetryDirectory*>(registry->GetFeature(TelemetryDirectoryRef_featureTypeInfo));
}

TelemetryGroup* TelemetryDirectory::FindGroup(u32 hash) {
    auto it = m_groups.find(hash);
    return it == m_groups.end() ? nullptr : it->second;
}

TelemetryGroup* TelemetryDirectory::Add(TelemetryProvider* provider, const char* key, const char* group) {
    CHeapScope heap(m_pTableHeap);
    CExclusiveScope w(m_tableLock);
    const u32 g = Telemetry::HashName(group);
    TelemetryGroup* found = FindGroup(g);
    if (!found) {
        // A provider whose group cannot be entered stays unregistered.
        if (m_groups.size() >= Telemetry::kMaxGroups) {
            Log::Print(1, "Telemetry", "group table full (%u groups): a provider stays unregistered",
                       Telemetry::kMaxGroups);
            return nullptr;
        }
        // The registration lock is held around this: a throw would keep it.
        found = new (std::nothrow) TelemetryGroup(m_pTableHeap);
        try {
            if (found) m_groups.emplace(g, found);
        } catch (const std::bad_alloc&) {
            delete found;
            found = nullptr;
        }
        if (!found) {
            Log::Print(1, "Telemetry", "no room for a new group: a provider stays unregistered");
            return nullptr;
        }
    }
    if (!found->AddProvider(provider, Telemetry::HashName(key))) {
        Log::Print(1, "Telemetry", "no room in the group's lists: a provider stays unregistered");
        // A group made for this provider would stay behind empty.
        if (found->Count() == 0) {
            m_groups.erase(g);
            delete found;
        }
        return nullptr;
    }
    return found;
}

void TelemetryDirectory::Remove(TelemetryProvider* provider) {
    CExclusiveScope w(m_tableLock);
    TelemetryGroup* target = provider->GetGroup();
    for (auto it = m_groups.begin(); it != m_groups.end(); ++it) {
        if (it->second != target) continue;
        target->RemoveProvider(provider);
        if (target->Count() == 0) {
            delete target;
            m_groups.erase(it);
        }
        return;
    }
}

bool TelemetryDirectory::Find(const char* element, const char* session, TelemetrySinkList& out) {
    CSharedScope r(m_tableLock);
    auto it = m_routes.find(Telemetry::HashName(session));
    if (it == m_routes.end()) return false;
    const TelemetrySinkList* sinks = it->second->Find(Telemetry::HashName(element));
    if (!sinks) return false;
    out = *sinks;
    return true;
}

TelemetryProvider* TelemetryDirectory::GetProvider(const char* key, const char* group) {
    CSharedScope r(m_tableLock);
    TelemetryGroup* g = FindGroup(Telemetry::HashName(group));
    return g ? g->Find(Telemetry::HashName(key)) : nullptr;
}

bool TelemetryDirectory::ForEachProviderNamed(const char* key, const ProviderDelegate& fn) {
    CSharedScope r(m_tableLock);
    const u32 k = Telemetry::HashName(key);
    bool any = false;
    for (auto& [h, g] : m_groups) {
        if (TelemetryProvider* p = g->Find(k)) {
            fn(p);
            any = true;
        }
    }
    return any;
}

bool TelemetryDirectory::ForEachProviderInGroup(u32 groupHash, const GroupDelegate& fn) {
    CSharedScope r(m_tableLock);
    TelemetryGroup* g = FindGroup(groupHash);
    if (!g) return false;
    CSharedScope gr(g->m_lock);
    for (u32 i = 0; i < g->m_providers.Count(); ++i) fn(g->m_keys[i], g->m_providers[i]);
    return true;
}

namespace {
template <typename T, typename Read>
T ReadValue(TelemetryDirectory& d, TelemetrySharedLock& lock, std::map<u32, TelemetryGroup*>& groups,
            const char* key, const char* group, bool& found, Read read) {
    (void)d;
    CSharedScope r(lock);
    auto it = groups.find(Telemetry::HashName(group));
    found = it != groups.end();
    if (!found) return T();
    TelemetryProvider* p = it->second->Find(Telemetry::HashName(key));
    if (!p) return T();
    u32 type = 0;
    bool changed = false;
    // Read under the provider's lock, as every reader; no sink is cleared.
    p->BeginRead(type, 0, changed);
    T v = read(p);
    p->EndRead(0);
    return v;
}
}  // namespace

bool TelemetryDirectory::GetValueBool(const char* key, const char* group, bool& found) {
    return ReadValue<bool>(*this, m_tableLock, m_groups, key, group, found,
                           [](TelemetryProvider* p) { return p->GetAsBool(); });
}
i32 TelemetryDirectory::GetValueInt32(const char* key, const char* group, bool& found) {
    return ReadValue<i32>(*this, m_tableLock, m_groups, key, group, found,
                          [](TelemetryProvider* p) { return p->GetAsInt32(); });
}
u32 TelemetryDirectory::GetValueUInt32(const char* key, const char* group, bool& found) {
    return ReadValue<u32>(*this, m_tableLock, m_groups, key, group, found,
                          [](TelemetryProvider* p) { return p->GetAsUInt32(); });
}
f32 TelemetryDirectory::GetValueFloat(const char* key, const char* group, bool& found) {
    return ReadValue<f32>(*this, m_tableLock, m_groups, key, group, found,
                          [](TelemetryProvider* p) { return p->GetAsFloat(); });
}
const char* TelemetryDirectory::GetValueText(const char* key, const char* group, bool& found) {
    return ReadValue<const char*>(*this, m_tableLock, m_groups, key, group, found,
                                  [](TelemetryProvider* p) { return p->GetAsText(); });
}

void TelemetryDirectory::LoadConfig(const XmlElement* telemetry) {
    if (!telemetry || XmlNode::CountChildren(telemetry, "Session") == 0) return;
    SessionTable sessions;
    for (const XmlElement* s = telemetry->first_node("Session"); s; s = s->next_sibling("Session")) {
        const u32 m = XmlNode::CountChildren(s, "Element");
        if (m == 0) continue;
        TelemetrySessionRoutes* routes = new TelemetrySessionRoutes(m);
        for (const XmlElement* e = s->first_node("Element"); e; e = e->next_sibling("Element")) {
            TelemetrySinkList list;
            for (const XmlElement* d = e->first_node("Destination"); d; d = d->next_sibling("Destination")) {
                const u32 sink = Telemetry::SinkFromName(XmlNode::GetAttributeValue(d, "DispatcherName"));
                if (sink) list.Append(sink);
            }
            if (const char* name = XmlNode::GetAttributeValue(e, "Name"))
                routes->Insert(Telemetry::HashName(name), list);
        }
        const char* name = XmlNode::GetAttributeValue(s, "Name");
        if (!name || sessions.size() >= Telemetry::kMaxSessions ||
            !sessions.emplace(Telemetry::HashName(name), routes).second)
            delete routes;
    }
    RebuildRoutes(sessions);
    for (auto& [h, r] : sessions) delete r;
}

void TelemetryDirectory::RebuildRoutes(const SessionTable& sessions) {
    CMutex& registration = Telemetry::RegistrationLock();
    registration.Lock();
    {
        CExclusiveScope w(m_tableLock);
        for (auto& [h, r] : m_routes) delete r;
        m_routes.clear();
        for (const auto& [hash, parsed] : sessions) {
            if (m_routes.size() >= Telemetry::kMaxSessions) break;
            // Out of room, the sessions copied so far are kept and the rest
            // left out: a throw would keep the registration lock.
            TelemetrySessionRoutes* copy;
            {
                CHeapScope heap(m_pTableHeap);
                copy = new (std::nothrow) TelemetrySessionRoutes(parsed->Count());
            }
            bool whole = copy != nullptr;
            try {
                if (copy) {
                    for (const auto& [element, sinks] : parsed->Routes()) copy->Insert(element, sinks);
                    m_routes.emplace(hash, copy);
                }
            } catch (const std::bad_alloc&) {
                whole = false;
            }
            if (!whole) {
                if (copy && m_routes.count(hash) == 0) delete copy;
                Log::Print(1, "Telemetry", "no room for the routes: %u of %u sessions kept", u32(m_routes.size()),
                           u32(sessions.size()));
                break;
            }
            if (TelemetryGroup* g = FindGroup(hash)) g->ApplyRoutes(*copy);
        }
    }
    registration.Unlock();
}

void TelemetryDirectory::DestroyRecord(TelemetryRecord* record) {
    delete record->m_pPayload;
    delete record;
}

void TelemetryDirectory::Enqueue(TelemetryRecord* record) {
    if (!record) return;
    if (record->m_uCount == 0) {
        DestroyRecord(record);
        return;
    }
    bool queued = false;
    m_inboxLock.Lock();
    if (m_uCount.load(std::memory_order_relaxed) < Telemetry::kMaxRecords) {
        CHeapScope heap(m_pNodeHeap);
        // A heap without room for the inbox refuses the record as a full
        // queue does; thrown out of here it would keep the inbox locked.
        try {
            m_inbox.push_back(record);
            m_uCount.fetch_add(1, std::memory_order_relaxed);
            queued = true;
        } catch (const std::bad_alloc&) {
        }
    }
    m_inboxLock.Unlock();
    if (queued) return;
    DestroyRecord(record);
    const u64 dropped = m_uDropped.fetch_add(1, std::memory_order_relaxed) + 1;
    // Logged at 1, 2, 4, 8... drops so that a stalled dispatcher cannot
    // flood the log.
    if (IsPowerOfTwo(dropped))
        Log::Print(1, "Telemetry", "record queue full (%u records) or out of room: %llu records dropped",
                   Telemetry::kMaxRecords,
                   static_cast<unsigned long long>(dropped));
}

void TelemetryDirectory::MoveInbox() {
    m_inboxLock.Lock();
    if (!m_inbox.empty()) {
        m_queue.insert(m_queue.end(), m_inbox.begin(), m_inbox.end());
        m_inbox.clear();
    }
    m_inboxLock.Unlock();
}

void TelemetryDirectory::Collect(u32 sink, PodArray<IObject*>& out) {
    m_queueLock.Lock();
    MoveInbox();
    for (TelemetryRecord* r : m_queue) {
        for (u32 i = 0; i < r->m_uCount; ++i) {
            if (r->m_auSinks[i] == sink) {
                out.PushBack(r->m_pPayload);
                break;
            }
        }
    }
}

void TelemetryDirectory::Acknowledge(u32 sink) {
    u32 removed = 0;
    for (auto it = m_queue.begin(); it != m_queue.end();) {
        TelemetryRecord* r = *it;
        for (u32 i = 0; i < r->m_uCount; ++i) {
            if (r->m_auSinks[i] == sink) {
                for (u32 j = i; j + 1 < r->m_uCount; ++j) r->m_auSinks[j] = r->m_auSinks[j + 1];
                --r->m_uCount;
                break;
            }
        }
        if (r->m_uCount == 0) {
            DestroyRecord(r);
            it = m_queue.erase(it);
            ++removed;
        } else {
            ++it;
        }
    }
    m_uCount.fetch_sub(removed, std::memory_order_relaxed);
    m_queueLock.Unlock();
}

bool TelemetryDirectory::HasPending(u32 sink, u32 n) {
    m_queueLock.Lock();
    MoveInbox();
    bool result = false;
    if (m_uCount.load(std::memory_order_relaxed) >= n) {
        u32 matching = 0;
        for (TelemetryRecord* r : m_queue) {
            for (u32 i = 0; i < r->m_uCount; ++i) {
                if (r->m_auSinks[i] == sink) {
                    ++matching;
                    break;
                }
            }
            if (matching >= n && matching >= 1) {
                result = true;
                break;
            }
        }
    }
    m_queueLock.Unlock();
    return result;
}

void TelemetryDirectory::SetHeap(IAllocPool* heap) {
    m_pNodeHeap = heap;
    m_pTableHeap = heap;
}

u32 TelemetryDirectory::GetQueueCount() { return m_uCount.load(std::memory_order_relaxed); }

u32 TelemetryDirectory::GetGroupCount() {
    CSharedScope r(m_tableLock);
    return u32(m_groups.size());
}

u32 TelemetryDirectory::GetSessionCount() {
    CSharedScope r(m_tableLock);
    return u32(m_routes.size());
}

namespace TelemetryStart {
TelemetryDirectory* CreateDirectory(ServiceRegistry& registry, CloudConfig& config, CTelemetryConfigListener& listener) {
    HeapManager* heaps = HeapManager::Instance();
    IAllocPool* online = heaps ? heaps->FindHeap("Online") : nullptr;
    TelemetryDirectory* directory;
    {
        CHeapScope heap(online);
        directory = new TelemetryDirectory();
    }
    IRegistered* object = directory;
    if (!registry.RegisterFeature(TelemetryDirectoryRef_featureTypeInfo, &object)) {
        delete directory;
        return nullptr;
    }
    config.AddListener(&listener, "Telemetry");
    directory->SetHeap(heaps ? heaps->FindHeap("Telemetry") : nullptr);
    return directory;
}
}  // namespace TelemetryStart
