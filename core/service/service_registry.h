#pragma once
// The one place where the game's features and services are found. The game
// registers every feature and service under its key at boot, then starts the
// registry; from then on every subsystem looks them up by key at each use and
// tests the answer for null. The registry owns what it holds and deletes it
// at shutdown, updates the objects that asked for it once per frame in a
// fixed order, runs work items on threads of their own and ticks a small
// table of countdown timers.
//
// It lives in the core because every layer looks features up; the online
// layer, which sits above, installs the registration of its core services
// (SetCoreServicesRegistrar) and its connection control (IOnlineConnection).
#include "core/base/types.h"
#include "core/containers/fixed_block_pool.h"
#include "core/containers/hash_map.h"
#include "core/thread/lock.h"
#include "core/thread/thread.h"

#include <atomic>
#include <pthread.h>

class IAllocPool;

// A key: its first field is the key's name. Features are named after the
// feature followed by "Ref_featureTypeInfo", services after the service
// followed by "Ref_serviceTypeInfo". Only the name's hash is kept.
struct RegistryTypeInfo {
    const char* m_szName;
};

// Every registered object: the registry deletes it through this base. The
// registering code may hand over a secondary base of its object; callers
// convert the answer back to the concrete class after testing it for null.
class IRegistered {
public:
    virtual ~IRegistered() = default;
};

// An object the registry updates each frame.
class IUpdatable {
public:
    virtual ~IUpdatable() = default;
    virtual void Initialise(IAllocPool* heap) = 0;
    virtual void Update(f32 timeStep) = 0;
    virtual void Shutdown() = 0;
};

// An object that runs on a worker thread of its own.
class IWorkerItem {
public:
    virtual ~IWorkerItem() = default;
    virtual void End() = 0;
    virtual void Begin(IAllocPool* heap) = 0;
    virtual void Process() = 0;
};

// What the front end's connection dialogs ask of the online-service
// processor through the registry.
class IOnlineConnection {
public:
    virtual ~IOnlineConnection() = default;
    virtual void RequestReconnect() = 0;
    virtual void Disconnect() = 0;

    // The sign-in flow's view of the connection. Online: the service is
    // reached; offline: an attempt is still under way (false once it ended).
    virtual bool IsOnline() const { return false; }
    virtual bool IsOffline() const { return true; }
    // Asks for a new attempt; only an ended attempt starts again.
    virtual void RestartConnection() {}
    // Ends the connection (nothing when none is under way).
    virtual void StartShutdown() {}
    // Before online use is enabled: lets an offline mark go through a
    // shutdown and clears it; false when none was set.
    virtual bool FinishPendingShutdown() { return false; }
    // Online use: once enabled, never disabled.
    virtual void SetServiceEnabled(bool /*enabled*/) {}
    virtual bool IsServiceEnabled() const { return false; }
    virtual void SetAutoConnect(bool /*on*/) {}
    // The game's primary user changed (all ones: none).
    virtual void OnPrimaryUserChanged(u32 /*user*/) {}
};

namespace SS {
// A flag with waiters: waiting blocks until it is set; an auto-reset event
// clears it when the last waiter leaves.
class Event {
public:
    explicit Event(bool autoReset);
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    void Set();
    void Clear();
    void Wait();
    bool IsSet();

private:
    u32 m_uSignalled = 0;
    u32 m_uAutoReset;
    u32 m_uWaiters = 0;
    pthread_mutex_t m_mutex;
    pthread_cond_t m_cond;
};

// The thread behind one work item: woken by the registry's update, it runs
// the item's Process once per wake-up.
class Worker final : public CThread {
public:
    enum : u32 { kIdle = 0, kWorkRequested = 1, kStop = 2 };

    Worker();
    ~Worker() override;

    // Takes the item and starts the thread, once.
    void StartWith(IAllocPool* heap, IWorkerItem* item, uptr argument);
    // Asks for one Process unless the last one is still running.
    void Wake();
    // Lets a running Process finish, then ends the thread.
    void Stop();
    u32 GetWorkState();
    IWorkerItem* GetItem() const { return m_pItem; }
    uptr GetArgument() const { return m_uArgument; }

    void Run() override;

private:
    IAllocPool* m_pHeap = nullptr;
    IWorkerItem* m_pItem = nullptr;
    uptr m_uArgument = 0;
    u32 m_uState = kStop;
    CMutex m_stateLock;
    Event m_wake{true};
    Event m_done{false};
    bool m_bStarted = false;
};
}  // namespace SS

// Index in the low 16 bits, the generation at acquisition in the high 16.
using TimerHandle = u32;
constexpr TimerHandle kNoTimer = 0xFFFFFFFFu;
using TimerCallback = void (*)(TimerHandle handle);

struct ServiceTimer {
    u32 m_uInUse = 0;
    f32 m_fDuration = 0.0f;
    f32 m_fRemaining = 0.0f;
    TimerHandle m_hHandle = kNoTimer;
    TimerCallback m_pCallback = nullptr;
};

class ServiceRegistry {
public:
    static constexpr u32 kBucketCount = 128;
    static constexpr u32 kMapCapacity = 128;
    static constexpr u32 kOwnedCapacity = 256;
    static constexpr u32 kGroupCapacity = 256;
    static constexpr u32 kWorkerCapacity = 4;
    static constexpr u32 kTimerCount = 16;
    static constexpr u32 kMaxKeyLength = 256;

    // Registers the online layer's core services during Initialise.
    using CoreServicesRegistrar = void (*)(ServiceRegistry& registry, IAllocPool* heap);
    static void SetCoreServicesRegistrar(CoreServicesRegistrar registrar);

    ServiceRegistry();
    virtual ~ServiceRegistry();
    ServiceRegistry(const ServiceRegistry&) = delete;
    ServiceRegistry& operator=(const ServiceRegistry&) = delete;

    // Null before construction and after destruction.
    static ServiceRegistry* Instance();
    static bool Exists();

    // The key's hash: the name (at most 256 bytes, kept to 255) lower-cased
    // and hashed with djb2 over signed bytes. False for a longer name.
    static bool HashKey(const char* name, u32& hash);

    // Enters an object's life-cycle interface: group 1 for the registry's
    // core services, 2 for the game's (initialised after every group 1). 0 for
    // another group, an entry already in that group's list, or a full list (the
    // caller must know the object is never started). Initialised at once
    // when the registry has started.
    virtual u32 AddUpdatable(IUpdatable** item, const RegistryTypeInfo& key, u32 group, IAllocPool* heap);
    virtual u32 RemoveUpdatable(IUpdatable** item);
    virtual u32 HasUpdatable(IUpdatable** item);
    virtual u32 AddWorker(IWorkerItem** item, const uptr* argument, IAllocPool* heap);
    virtual u32 RemoveWorker(IWorkerItem** item);
    virtual u32 HasWorker(IWorkerItem** item);
    virtual void Initialise(IAllocPool* heap, void (*callback)());
    virtual void Shutdown();
    virtual void Update(f32 timeStep);
    virtual u32 IsRegistered(const RegistryTypeInfo& key);
    // 1 when the object is registered (and owned); 0 for an invalid key, an
    // object already registered under any key, a key already in that map or
    // a full map. A refused object stays the caller's.
    virtual u32 RegisterFeature(const RegistryTypeInfo& key, IRegistered** object);
    virtual IRegistered* GetFeature(const RegistryTypeInfo& key);
    virtual u32 RegisterService(const RegistryTypeInfo& key, IRegistered** object);
    virtual IRegistered* GetService(const RegistryTypeInfo& key);
    virtual void ReconnectOnline();
    virtual void DisconnectOnline();
    // The online-service processor's connection control, or null without a
    // registry or a processor.
    static IOnlineConnection* FindOnlineConnection();
    static void RestartOnlineConnection();
    static void ShutDownOnlineService();
    virtual u64 GetUpdateThreadId();

    // Countdown timers, ticked by Update. kNoTimer when the table is full.
    TimerHandle AcquireTimer(f32 seconds, TimerCallback callback);
    void ReleaseTimer(TimerHandle handle);
    bool IsTimerValid(TimerHandle handle) const;
    // 0 for a handle that is no longer valid.
    f32 GetTimerRemaining(TimerHandle handle) const;

    bool IsStarted() const { return m_bStarted != 0; }
    u32 GetFeatureCount() const { return m_featureMap.Count(); }
    u32 GetServiceCount() const { return m_serviceMap.Count(); }
    u32 GetOwnedCount() const { return m_uOwnedCount; }
    u32 GetUpdatableCount(u32 group) const;
    u32 GetWorkerCount() const { return m_uWorkerCount; }

private:
    struct SUpdateEntry {
        IUpdatable* m_pItem;
        const char* m_szKeyName;
        IAllocPool* m_pHeap;
    };
    struct SWorkerEntry {
        IWorkerItem* m_pItem;
        uptr m_uArgument;
        IAllocPool* m_pHeap;
        SS::Worker* m_pWorker;
    };
    // One lookup map: 128 buckets over a fixed pool of 128 nodes.
    struct SMap {
        CFixedBlockPool m_nodes;
        HashMap<IRegistered*> m_map;
        u32 Count() const { return m_map.Count(); }
    };

    u32 Register(SMap& map, const RegistryTypeInfo& key, IRegistered** object);
    IRegistered* Find(SMap& map, const RegistryTypeInfo& key);
    void Start();
    SUpdateEntry* Group(u32 group, u32*& count);
    void FreeTimers();
    static void DestroyWorker(SWorkerEntry& entry);

    // Readers-writer lock over the update groups and the workers.
    void LockExclusive();
    void UnlockExclusive();
    void LockShared();
    void UnlockShared();
    // Start, Update and Shutdown call the updatables under the shared lock.
    // Called back from there, adding and removing updatables and workers
    // cannot wait for the exclusive one: they change the lists in place (an
    // updatable's removal only empties its entry, so the walk keeps its
    // places) and the walk packs the groups when it ends.
    void BeginPass();
    void EndPass();
    bool InPass() const { return m_uPassThread.load() == Thread::GetCurrentId(); }
    void PackGroups();

    IAllocPool* m_pHeap = nullptr;
    std::atomic<u8> m_bStarted{0};
    SMap m_featureMap;
    SMap m_serviceMap;
    IRegistered* m_apOwned[kOwnedCapacity] = {};
    u32 m_uOwnedCount = 0;
    SUpdateEntry m_aGroup1[kGroupCapacity] = {};
    u32 m_uGroup1Count = 0;
    SUpdateEntry m_aGroup2[kGroupCapacity] = {};
    u32 m_uGroup2Count = 0;
    SWorkerEntry m_aWorkers[kWorkerCapacity] = {};
    u32 m_uWorkerCount = 0;
    CMutex m_mapLock;
    CSemaphore m_listWrite{1};
    CSemaphore m_listReaders{1};
    u32 m_uReaderCount = 0;
    std::atomic<u64> m_uUpdateThreadId{0};
    std::atomic<ThreadId> m_uPassThread{0};
    bool m_bEmptiedInPass = false;
    ServiceTimer* m_pTimers = nullptr;
    IAllocPool* m_pTimerHeap = nullptr;
    u32 m_uTimerGeneration = 1;
};
