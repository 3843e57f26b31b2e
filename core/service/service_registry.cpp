#include "core/service/service_registry.h"

#include "core/log/log.h"
#include "core/memory/mem.h"
#include "core/string/string.h"

#include <cstring>
#include <new>

namespace {
std::atomic<ServiceRegistry*> g_pRegistry{nullptr};
std::atomic<ServiceRegistry::CoreServicesRegistrar> g_coreServices{nullptr};

constexpr u32 kTimerIndexMask = 0xFFFFu;

const RegistryTypeInfo kOnlineProcessorKey = {"CorventProcessorRef_serviceTypeInfo"};
}  // namespace

// ------------------------------------------------------------------ SS::Event

namespace SS {
Event::Event(bool autoReset) : m_uAutoReset(autoReset ? 1 : 0) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    pthread_cond_init(&m_cond, nullptr);
}

Event::~Event() {
    pthread_cond_destroy(&m_cond);
    pthread_mutex_destroy(&m_mutex);
}

void Event::Set() {
    pthread_mutex_lock(&m_mutex);
    m_uSignalled = 1;
    pthread_cond_broadcast(&m_cond);
    pthread_mutex_unlock(&m_mutex);
}

void Event::Clear() {
    pthread_mutex_lock(&m_mutex);
    m_uSignalled = 0;
    pthread_mutex_unlock(&m_mutex);
}

void Event::Wait() {
    pthread_mutex_lock(&m_mutex);
    ++m_uWaiters;
    while (!m_uSignalled) pthread_cond_wait(&m_cond, &m_mutex);
    if (--m_uWaiters == 0 && m_uAutoReset) m_uSignalled = 0;
    pthread_mutex_unlock(&m_mutex);
}

bool Event::IsSet() {
    pthread_mutex_lock(&m_mutex);
    const bool set = m_uSignalled != 0;
    pthread_mutex_unlock(&m_mutex);
    return set;
}

// ----------------------------------------------------------------- SS::Worker

Worker::Worker() : CThread("SS::Worker") {}

Worker::~Worker() { Stop(); }

void Worker::StartWith(IAllocPool* heap, IWorkerItem* item, uptr argument) {
    if (m_pItem || !item || m_bStarted) return;
    m_pHeap = heap;
    m_pItem = item;
    m_uArgument = argument;
    m_wake.Clear();
    m_done.Clear();
    {
        CScopedLock lock(m_stateLock);
        m_uState = kIdle;
    }
    m_bStarted = true;
    if (!Start()) {
        // No thread will ever take a wake: the item is not run, so that
        // neither the frames' wakes nor Stop wait for work that cannot come.
        Log::Print(1, "Services", "thread \"SS::Worker\" could not be created: %s; its item does not run\n",
                   std::strerror(GetStartError()));
        CScopedLock lock(m_stateLock);
        m_uState = kStop;
        m_pItem = nullptr;
        m_pHeap = nullptr;
        m_uArgument = 0;
        m_bStarted = false;
    }
}

void Worker::Wake() {
    CScopedLock lock(m_stateLock);
    if (m_uState != kIdle) return;  // still busy, or stopping
    m_uState = kWorkRequested;
    m_done.Clear();
    m_wake.Set();
}

void Worker::Stop() {
    if (!m_bStarted) return;
    m_stateLock.Lock();
    if (m_pItem && m_uState != kStop) {
        // A Process under way ends first. The worker takes the state lock to
        // record that it is idle again, so the wait happens outside it.
        while (m_uState == kWorkRequested) {
            m_stateLock.Unlock();
            m_done.Wait();
            m_stateLock.Lock();
        }
        m_uState = kStop;
        m_done.Clear();
        m_wake.Set();
    }
    m_stateLock.Unlock();
    CThread::Stop();
    m_bStarted = false;
}

u32 Worker::GetWorkState() {
    CScopedLock lock(m_stateLock);
    return m_uState;
}

void Worker::Run() {
    IWorkerItem* item = m_pItem;
    item->Begin(m_pHeap);
    for (;;) {
        {
            CScopedLock lock(m_stateLock);
            if (m_uState == kStop) break;
        }
        m_wake.Wait();
        bool work = false;
        {
            CScopedLock lock(m_stateLock);
            work = m_uState == kWorkRequested;
        }
        if (work) {
            item->Process();
            CScopedLock lock(m_stateLock);
            if (m_uState == kWorkRequested) m_uState = kIdle;
            m_wake.Clear();
        }
        m_done.Set();
    }
    item->End();
    m_pHeap = nullptr;
    m_pItem = nullptr;
    m_uArgument = 0;
}
}  // namespace SS

// ------------------------------------------------------------ ServiceRegistry

void ServiceRegistry::SetCoreServicesRegistrar(CoreServicesRegistrar registrar) { g_coreServices.store(registrar); }

ServiceRegistry::ServiceRegistry() {
    for (SMap* map : {&m_featureMap, &m_serviceMap}) {
        map->m_nodes.Init(kMapCapacity, u32(HashMap<IRegistered*>::kNodeSize));
        map->m_map.Init(&map->m_nodes, kBucketCount);
    }
    g_pRegistry.store(this);
}

ServiceRegistry::~ServiceRegistry() {
    ServiceRegistry* self = this;
    g_pRegistry.compare_exchange_strong(self, nullptr);
    // Registered objects are deleted by Shutdown only; the maps' nodes and
    // buckets go with their members.
    for (u32 i = 0; i < m_uWorkerCount; ++i) DestroyWorker(m_aWorkers[i]);
    m_uWorkerCount = 0;
    FreeTimers();
}

ServiceRegistry* ServiceRegistry::Instance() { return g_pRegistry.load(); }
bool ServiceRegistry::Exists() { return g_pRegistry.load() != nullptr; }

namespace {
// djb2 steps h = h * 33 + c, taken eight bytes at once: the running hash is
// multiplied once by 33^8 and the bytes' own terms, which do not depend on
// it, are summed beside it. The same value modulo 2^32 as byte by byte.
constexpr u32 Pow33(u32 n) { return n == 0 ? 1u : 33u * Pow33(n - 1); }

constexpr u64 kHighBits = 0x8080808080808080ull;

// Lower-cases the ASCII capitals of eight ASCII bytes: a byte's top bit is
// set by adding 0x3F when it is 'A' or above, and by adding 0x25 when it
// is above 'Z' (no byte carries into the next, all being below 0x80).
inline u64 FoldAscii8(u64 w) {
    const u64 upper = (w + 0x3F3F3F3F3F3F3F3Full) & ~(w + 0x2525252525252525ull) & kHighBits;
    return w | (upper >> 2);
}

inline u64 Load8(const char* p) {
    // Little-endian byte order whatever the host: the first byte is byte 0.
    const u8* b = reinterpret_cast<const u8*>(p);
    return u64(b[0]) | u64(b[1]) << 8 | u64(b[2]) << 16 | u64(b[3]) << 24 | u64(b[4]) << 32 | u64(b[5]) << 40 |
           u64(b[6]) << 48 | u64(b[7]) << 56;
}

inline u32 Djb2Step8(u32 h, u64 w) {
    const u32 terms = u32(w & 0xFF) * Pow33(7) + u32((w >> 8) & 0xFF) * Pow33(6) +
                      u32((w >> 16) & 0xFF) * Pow33(5) + u32((w >> 24) & 0xFF) * Pow33(4) +
                      u32((w >> 32) & 0xFF) * Pow33(3) + u32((w >> 40) & 0xFF) * Pow33(2) +
                      u32((w >> 48) & 0xFF) * Pow33(1) + u32(w >> 56);
    return h * Pow33(8) + terms;
}

inline u32 FoldAsciiByte(u8 c) { return c >= 'A' && c <= 'Z' ? u32(c) + 0x20u : u32(c); }
}  // namespace

bool ServiceRegistry::HashKey(const char* name, u32& hash) {
    if (!name) return false;
    const size_t length = strnlen(name, kMaxKeyLength + 1);
    if (length > kMaxKeyLength) return false;
    const u32 count = u32(length < kMaxKeyLength ? length : kMaxKeyLength - 1);
    // ASCII keys (every key the program names) fold as they are hashed, in
    // one pass and without a copy; a name with any other byte takes the
    // whole copy-and-fold below, whose UTF-8 walk ASCII bytes can be part of.
    u32 h = 5381;
    u32 i = 0;
    for (; i + 8 <= count; i += 8) {
        const u64 w = Load8(name + i);
        if (w & kHighBits) break;
        h = Djb2Step8(h, FoldAscii8(w));
    }
    if (i + 8 > count) {
        for (; i < count; ++i) {
            const u8 c = u8(name[i]);
            if (c >= 0x80) break;
            h = h * 33u + FoldAsciiByte(c);
        }
    }
    if (i == count) {
        hash = h;
        return true;
    }
    CFixedString<kMaxKeyLength> copy;
    copy.Assign(name, count);
    CString::ToLower(copy);
    h = 5381;
    const char* p = copy.c_str();
    for (u32 k = 0; k < copy.Length(); ++k) h = h * 33u + u32(i32(i8(p[k])));
    hash = h;
    return true;
}

// --- lookup maps

u32 ServiceRegistry::Register(SMap& map, const RegistryTypeInfo& key, IRegistered** object) {
    u32 hash = 0;
    if (!HashKey(key.m_szName, hash) || !object || !*object) return 0;
    CScopedLock lock(m_mapLock);
    IRegistered* value = *object;
    for (u32 i = 0; i < m_uOwnedCount; ++i)
        if (m_apOwned[i] == value) return 0;
    if (m_uOwnedCount == kOwnedCapacity) return 0;
    if (!map.m_map.Insert(hash, value)) return 0;
    m_apOwned[m_uOwnedCount++] = value;
    return 1;
}

IRegistered* ServiceRegistry::Find(SMap& map, const RegistryTypeInfo& key) {
    // The key is hashed before the lock: it is the caller's text.
    u32 hash = 0;
    if (!HashKey(key.m_szName, hash)) return nullptr;
    CScopedLock lock(m_mapLock);
    IRegistered* const* value = map.m_map.FindValue(hash);
    return value ? *value : nullptr;
}

u32 ServiceRegistry::RegisterFeature(const RegistryTypeInfo& key, IRegistered** object) {
    return Register(m_featureMap, key, object);
}
IRegistered* ServiceRegistry::GetFeature(const RegistryTypeInfo& key) { return Find(m_featureMap, key); }
u32 ServiceRegistry::RegisterService(const RegistryTypeInfo& key, IRegistered** object) {
    return Register(m_serviceMap, key, object);
}
IRegistered* ServiceRegistry::GetService(const RegistryTypeInfo& key) { return Find(m_serviceMap, key); }

u32 ServiceRegistry::IsRegistered(const RegistryTypeInfo& key) {
    return (Find(m_serviceMap, key) || Find(m_featureMap, key)) ? 1 : 0;
}

// --- the list lock: two semaphores of count 1 and a reader count

void ServiceRegistry::LockExclusive() { m_listWrite.Wait(); }
void ServiceRegistry::UnlockExclusive() { m_listWrite.Signal(); }

void ServiceRegistry::LockShared() {
    m_listReaders.Wait();
    if (++m_uReaderCount == 1) m_listWrite.Wait();
    m_listReaders.Signal();
}

void ServiceRegistry::UnlockShared() {
    m_listReaders.Wait();
    if (--m_uReaderCount == 0) m_listWrite.Signal();
    m_listReaders.Signal();
}

// --- update groups

ServiceRegistry::SUpdateEntry* ServiceRegistry::Group(u32 group, u32*& count) {
    if (group == 1) {
        count = &m_uGroup1Count;
        return m_aGroup1;
    }
    if (group == 2) {
        count = &m_uGroup2Count;
        return m_aGroup2;
    }
    count = nullptr;
    return nullptr;
}

u32 ServiceRegistry::GetUpdatableCount(u32 group) const {
    return group == 1 ? m_uGroup1Count : group == 2 ? m_uGroup2Count : 0;
}

u32 ServiceRegistry::AddUpdatable(IUpdatable** item, const RegistryTypeInfo& key, u32 group, IAllocPool* heap) {
    if (!item) return 0;
    IUpdatable* updatable = *item;
    bool added = false;
    const bool inPass = InPass();
    if (!inPass) LockExclusive();
    u32* count = nullptr;
    SUpdateEntry* entries = Group(group, count);
    if (!entries) {
        if (!inPass) UnlockExclusive();
        return 0;
    }
    for (u32 i = 0; i < *count; ++i)
        if (entries[i].m_pItem == updatable) {
            if (!inPass) UnlockExclusive();
            return 0;
        }
    if (*count < kGroupCapacity) {
        entries[(*count)++] = SUpdateEntry{updatable, key.m_szName, heap};
        added = true;
    }
    if (!inPass) UnlockExclusive();
    if (added && m_bStarted.load() && updatable) updatable->Initialise(heap);
    // A full group refuses: the caller must know the object is never updated.
    return added ? 1 : 0;
}

u32 ServiceRegistry::RemoveUpdatable(IUpdatable** item) {
    if (!item) return 0;
    if (InPass()) {
        if (!*item) return 0;
        for (u32 group : {2u, 1u}) {
            u32* count = nullptr;
            SUpdateEntry* entries = Group(group, count);
            for (u32 i = 0; i < *count; ++i) {
                if (entries[i].m_pItem != *item) continue;
                entries[i].m_pItem = nullptr;
                m_bEmptiedInPass = true;
                return 1;
            }
        }
        return 0;
    }
    LockExclusive();
    for (u32 group : {2u, 1u}) {
        u32* count = nullptr;
        SUpdateEntry* entries = Group(group, count);
        for (u32 i = 0; i < *count; ++i) {
            if (entries[i].m_pItem != *item) continue;
            for (u32 j = i + 1; j < *count; ++j) entries[j - 1] = entries[j];
            --*count;
            UnlockExclusive();
            return 1;
        }
    }
    UnlockExclusive();
    return 0;
}

void ServiceRegistry::BeginPass() {
    LockShared();
    m_uPassThread.store(Thread::GetCurrentId());
}

void ServiceRegistry::EndPass() {
    m_uPassThread.store(0);
    const bool emptied = m_bEmptiedInPass;
    m_bEmptiedInPass = false;
    UnlockShared();
    if (emptied) PackGroups();
}

void ServiceRegistry::PackGroups() {
    LockExclusive();
    for (u32 group : {1u, 2u}) {
        u32* count = nullptr;
        SUpdateEntry* entries = Group(group, count);
        u32 kept = 0;
        for (u32 i = 0; i < *count; ++i)
            if (entries[i].m_pItem) entries[kept++] = entries[i];
        for (u32 i = kept; i < *count; ++i) entries[i] = SUpdateEntry{};
        *count = kept;
    }
    UnlockExclusive();
}

u32 ServiceRegistry::HasUpdatable(IUpdatable** item) {
    if (!item) return 0;
    LockShared();
    u32 found = 0;
    for (u32 group : {2u, 1u}) {
        u32* count = nullptr;
        SUpdateEntry* entries = Group(group, count);
        for (u32 i = 0; i < *count && !found; ++i) found = entries[i].m_pItem == *item ? 1 : 0;
    }
    UnlockShared();
    return found;
}

// --- workers

u32 ServiceRegistry::AddWorker(IWorkerItem** item, const uptr* argument, IAllocPool* heap) {
    if (!item) return 0;
    SS::Worker* started = nullptr;
    SWorkerEntry entry{};
    // From an updatable's call the walk's shared lock is held already; the
    // walk is past the workers or reaches them after the groups.
    const bool inPass = InPass();
    if (!inPass) LockExclusive();
    for (u32 i = 0; i < m_uWorkerCount; ++i)
        if (m_aWorkers[i].m_pItem == *item) {
            if (!inPass) UnlockExclusive();
            return 0;
        }
    if (m_uWorkerCount < kWorkerCapacity) {
        if (void* block = Mem::AllocAlignedFromHeap(sizeof(SS::Worker), alignof(SS::Worker), heap)) {
            entry = SWorkerEntry{*item, argument ? *argument : 0, heap, new (block) SS::Worker()};
            m_aWorkers[m_uWorkerCount++] = entry;
            started = entry.m_pWorker;
        }
    }
    if (!inPass) UnlockExclusive();
    if (started && m_bStarted.load()) started->StartWith(entry.m_pHeap, entry.m_pItem, entry.m_uArgument);
    // A full list, or no room for the worker, refuses: the item never runs.
    return started ? 1 : 0;
}

u32 ServiceRegistry::RemoveWorker(IWorkerItem** item) {
    if (!item) return 0;
    const bool inPass = InPass();
    if (!inPass) LockExclusive();
    for (u32 i = 0; i < m_uWorkerCount; ++i) {
        if (m_aWorkers[i].m_pItem != *item) continue;
        DestroyWorker(m_aWorkers[i]);
        for (u32 j = i + 1; j < m_uWorkerCount; ++j) m_aWorkers[j - 1] = m_aWorkers[j];
        --m_uWorkerCount;
        if (!inPass) UnlockExclusive();
        return 1;
    }
    if (!inPass) UnlockExclusive();
    return 0;
}

u32 ServiceRegistry::HasWorker(IWorkerItem** item) {
    if (!item) return 0;
    LockShared();
    u32 found = 0;
    for (u32 i = 0; i < m_uWorkerCount && !found; ++i) found = m_aWorkers[i].m_pItem == *item ? 1 : 0;
    UnlockShared();
    return found;
}

// --- life cycle

void ServiceRegistry::Initialise(IAllocPool* heap, void (*callback)()) {
    m_pHeap = heap;
    if (!m_pTimers) {
        void* block = Mem::AllocFromHeap(sizeof(ServiceTimer) * kTimerCount, heap);
        if (block) {
            m_pTimers = static_cast<ServiceTimer*>(block);
            for (u32 i = 0; i < kTimerCount; ++i) new (&m_pTimers[i]) ServiceTimer();
            m_pTimerHeap = heap;
        }
    }
    // The generation keeps counting across a restart: a handle kept from
    // the last run must not name a timer of this one.
    if (CoreServicesRegistrar registrar = g_coreServices.load()) registrar(*this, heap);
    if (callback) callback();
    Start();
}

void ServiceRegistry::Start() {
    // Live counts: an entry added by an initialisation is initialised too.
    BeginPass();
    for (u32 i = 0; i < m_uGroup1Count; ++i)
        if (m_aGroup1[i].m_pItem) m_aGroup1[i].m_pItem->Initialise(m_aGroup1[i].m_pHeap);
    for (u32 i = 0; i < m_uGroup2Count; ++i)
        if (m_aGroup2[i].m_pItem) m_aGroup2[i].m_pItem->Initialise(m_aGroup2[i].m_pHeap);
    for (u32 i = 0; i < m_uWorkerCount; ++i) {
        SWorkerEntry& w = m_aWorkers[i];
        w.m_pWorker->StartWith(w.m_pHeap, w.m_pItem, w.m_uArgument);
    }
    m_bStarted.store(1);
    EndPass();
}

void ServiceRegistry::Update(f32 timeStep) {
    if (m_pTimers) {
        // Only the timers running when the tick began: one a callback starts
        // runs from the next frame, whichever entry it lands in.
        TimerHandle running[kTimerCount];
        for (u32 i = 0; i < kTimerCount; ++i) running[i] = m_pTimers[i].m_uInUse ? m_pTimers[i].m_hHandle : kNoTimer;
        for (u32 i = 0; i < kTimerCount; ++i) {
            ServiceTimer& t = m_pTimers[i];
            if (!t.m_uInUse || running[i] == kNoTimer || t.m_hHandle != running[i]) continue;
            if (t.m_fRemaining > timeStep) {
                t.m_fRemaining -= timeStep;
                continue;
            }
            t.m_fRemaining = 0.0f;
            const TimerHandle fired = t.m_hHandle;
            if (t.m_pCallback) t.m_pCallback(fired);
            // A callback that released its timer may have been given this
            // entry again: the new timer is not the one that fired.
            if (t.m_hHandle != fired) continue;
            t.m_uInUse = 0;
            t.m_pCallback = nullptr;
            t.m_hHandle = kNoTimer;
        }
    }
    m_uUpdateThreadId.store(Thread::GetCurrentId());
    BeginPass();
    for (u32 i = 0; i < m_uWorkerCount; ++i) m_aWorkers[i].m_pWorker->Wake();
    // The entries there when the frame began: one added meanwhile (already
    // initialised) is updated from the next frame.
    const u32 group1 = m_uGroup1Count, group2 = m_uGroup2Count;
    for (u32 i = 0; i < group1; ++i)
        if (IUpdatable* u = m_aGroup1[i].m_pItem) u->Update(timeStep);
    for (u32 i = 0; i < group2; ++i)
        if (IUpdatable* u = m_aGroup2[i].m_pItem) u->Update(timeStep);
    EndPass();
}

void ServiceRegistry::Shutdown() {
    BeginPass();
    for (u32 i = m_uWorkerCount; i-- > 0;) DestroyWorker(m_aWorkers[i]);
    for (u32 i = m_uGroup2Count; i-- > 0;)
        if (IUpdatable* u = m_aGroup2[i].m_pItem) u->Shutdown();
    for (u32 i = m_uGroup1Count; i-- > 0;)
        if (IUpdatable* u = m_aGroup1[i].m_pItem) u->Shutdown();
    m_uWorkerCount = 0;
    m_uGroup2Count = 0;
    m_uGroup1Count = 0;
    m_bStarted.store(0);
    EndPass();

    // The owned objects are deleted after the map lock is let go: their
    // destructors take other locks (the event manager's), which other
    // threads hold while they look features up.
    IRegistered* owned[kOwnedCapacity];
    u32 ownedCount = 0;
    {
        CScopedLock lock(m_mapLock);
        m_featureMap.m_map.Clear();
        m_serviceMap.m_map.Clear();
        while (m_uOwnedCount > 0) {
            owned[ownedCount++] = m_apOwned[--m_uOwnedCount];
            m_apOwned[m_uOwnedCount] = nullptr;
        }
    }
    for (u32 i = 0; i < ownedCount; ++i) delete owned[i];
    FreeTimers();
}

void ServiceRegistry::FreeTimers() {
    if (!m_pTimers) return;
    Mem::FreeFromHeap(m_pTimers, m_pTimerHeap);
    m_pTimers = nullptr;
    m_pTimerHeap = nullptr;
}

void ServiceRegistry::DestroyWorker(SWorkerEntry& entry) {
    if (!entry.m_pWorker) return;
    entry.m_pWorker->Stop();
    entry.m_pWorker->~Worker();
    Mem::FreeFromHeap(entry.m_pWorker, entry.m_pHeap);
    entry.m_pWorker = nullptr;
}

void ServiceRegistry::ReconnectOnline() {
    if (auto* c = dynamic_cast<IOnlineConnection*>(GetService(kOnlineProcessorKey))) c->RequestReconnect();
}

void ServiceRegistry::DisconnectOnline() {
    if (auto* c = dynamic_cast<IOnlineConnection*>(GetService(kOnlineProcessorKey))) c->Disconnect();
}

IOnlineConnection* ServiceRegistry::FindOnlineConnection() {
    ServiceRegistry* registry = Instance();
    return registry ? dynamic_cast<IOnlineConnection*>(registry->GetService(kOnlineProcessorKey)) : nullptr;
}

void ServiceRegistry::RestartOnlineConnection() {
    if (IOnlineConnection* c = FindOnlineConnection()) c->RestartConnection();
}

void ServiceRegistry::ShutDownOnlineService() {
    if (IOnlineConnection* c = FindOnlineConnection()) c->StartShutdown();
}

u64 ServiceRegistry::GetUpdateThreadId() { return m_uUpdateThreadId.load(); }

// --- timers

TimerHandle ServiceRegistry::AcquireTimer(f32 seconds, TimerCallback callback) {
    if (!m_pTimers) return kNoTimer;
    for (u32 i = 0; i < kTimerCount; ++i) {
        ServiceTimer& t = m_pTimers[i];
        if (t.m_uInUse) continue;
        t.m_uInUse = 1;
        t.m_fDuration = seconds;
        t.m_fRemaining = seconds;
        t.m_pCallback = callback;
        t.m_hHandle = (i & kTimerIndexMask) | ((m_uTimerGeneration & 0xFFFFu) << 16);
        ++m_uTimerGeneration;
        return t.m_hHandle;
    }
    return kNoTimer;
}

bool ServiceRegistry::IsTimerValid(TimerHandle handle) const {
    if (!m_pTimers || handle == kNoTimer) return false;
    const u32 index = handle & kTimerIndexMask;
    return index < kTimerCount && m_pTimers[index].m_uInUse && m_pTimers[index].m_hHandle == handle;
}

void ServiceRegistry::ReleaseTimer(TimerHandle handle) {
    if (!IsTimerValid(handle)) return;
    ServiceTimer& t = m_pTimers[handle & kTimerIndexMask];
    t.m_uInUse = 0;
    t.m_pCallback = nullptr;
    t.m_hHandle = kNoTimer;
}

f32 ServiceRegistry::GetTimerRemaining(TimerHandle handle) const {
    return IsTimerValid(handle) ? m_pTimers[handle & kTimerIndexMask].m_fRemaining : 0.0f;
}
