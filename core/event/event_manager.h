#pragma once
// Named events.
//
// A post names an event and carries three words (kind, reserved, value).
// Listeners subscribed without a thread run at once on the posting thread,
// in subscription order; listeners subscribed for a thread get a queued
// record, delivered when that thread pumps the manager (Dispatch). The Game
// Loop pumps once per frame.
//
// Payloads: kinds 2 to 5 carry a pointer in the value word. Immediate
// listeners see the poster's own object. A queued record never points into
// the poster's memory: for kind 2 the 32-bit variable is copied, for kinds 4
// and 5 the payload object (an IObject of a registered class) is cloned by
// its declared fields; the copy lives until every record of the post is
// delivered or dropped. A kind-3 block has no known size and is refused for
// threaded listeners, as is a payload that cannot be cloned: the post then
// answers false and those listeners get nothing.
#include "core/base/delegate.h"
#include "core/base/types.h"
#include "core/containers/fixed_block_pool.h"
#include "core/containers/hash_map.h"
#include "core/containers/pod_array.h"
#include "core/hash/hash_name.h"
#include "core/memory/alloc_pool.h"
#include "core/thread/lock.h"
#include "core/thread/thread.h"

#include <atomic>

class IObject;

class CEventName {
public:
    explicit CEventName(const char* name) : m_hash(name) {}
    explicit constexpr CEventName(HashName hash) : m_hash(hash) {}
    virtual ~CEventName() = default;
    HashName Hash() const { return m_hash; }

private:
    HashName m_hash;
};

enum : u32 {
    kEventArgNone = 0,
    kEventArgInteger = 1,
    kEventArgWord = 2,     // value: u32* owned by the poster
    kEventArgBlock = 3,    // value: byte block owned by the poster
    kEventArgPayload = 4,  // value: IObject* of a registered payload class
    kEventArgPayload2 = 5,
};

struct SEventArg {
    u32 kind = 0;
    u32 reserved = 0;
    uptr value = 0;  // pointer-wide: kinds 2 to 5 carry addresses

    static SEventArg Payload(IObject* object, u32 kind = kEventArgPayload) {
        return SEventArg{kind, 0, reinterpret_cast<uptr>(object)};
    }
};

extern const SEventArg EventArgNone;

// Called with (context, kind, reserved, value).
using EventDelegate = Delegate<void(u32 context, u32 kind, u32 reserved, uptr value)>;

class EventManager {
public:
    static constexpr u32 kBuckets = 64;
    static constexpr u32 kMaxNames = 1024;

    EventManager();
    ~EventManager();
    EventManager(const EventManager&) = delete;
    EventManager& operator=(const EventManager&) = delete;

    static EventManager& Instance();

    // Builds the name table and its node pool; before any subscription.
    bool Init(IAllocPool* allocator);
    bool IsInitialised() const { return m_bInitialised; }

    // False when some threaded listener was refused its copy of the payload.
    bool Post(const CEventName& name, const SEventArg& arg);
    bool PostKind1(const CEventName& name, u32 reserved, uptr value) { return Post(name, {1, reserved, value}); }
    bool PostKind3(const CEventName& name, u32 reserved, uptr value) { return Post(name, {3, reserved, value}); }
    bool PostKind4(const CEventName& name, u32 reserved, uptr value) { return Post(name, {4, reserved, value}); }

    // False (and an error on log channel 1) when the name is new and the
    // table already holds 1,024 names, when it is empty, or before Init.
    bool Subscribe(const char* name, const EventDelegate& delegate, u32 context = 0);
    // Thread id 0 makes the listener immediate.
    bool SubscribeEx(const char* name, const EventDelegate& delegate, ThreadId thread, u32 context = 0);
    // Removes every listener of the name with the delegate and drops its
    // queued deliveries.
    void Unsubscribe(const char* name, const EventDelegate& delegate);

    // Delivers the queued records of the calling thread. Listeners run with
    // no table lock held, so they may subscribe, unsubscribe and post.
    void Dispatch();

    void Clear();
    void Shutdown();

    u32 NameCount() const { return m_table.Count(); }
    // Records still queued for the name (all threads).
    u32 QueuedCount(const char* name);

private:
    struct SPayload;
    struct SListener {
        EventDelegate delegate;
        u32 context;
        u32 immediate;
        ThreadId thread;
        u64 serial;  // identifies this subscription
    };
    struct SQueued {
        EventDelegate delegate;
        u32 context = 0;
        ThreadId thread = 0;
        SEventArg arg;
        u64 serial = 0;
        SPayload* payload = nullptr;  // owned copy the value points into

        SQueued() = default;
        SQueued(const SQueued& o);
        SQueued& operator=(const SQueued& o);
        virtual ~SQueued();
    };
    struct CEventSlot {
        HashName name;
        CMutex listenerLock;
        PodArray<SListener> listeners;
        CMutex queueLock;
        PodArray<SQueued> queue;
        u32 threadedCount = 0;
        std::atomic<u32> listenerCount{0};  // read without the lock
        bool inPending = false;
        CEventSlot* nextFree = nullptr;

        explicit CEventSlot(IAllocPool* a) : listeners(a), queue(a) {}
        void Reset();
    };

    // Readers-writer lock: a semaphore taken by the first reader or by a
    // writer, a mutex over the reader count.
    class CTableLock {
    public:
        CTableLock() : m_sem(0) { m_sem.Signal(); }
        void LockShared();
        void UnlockShared();
        void LockExclusive() { m_sem.Wait(); }
        void UnlockExclusive() { m_sem.Signal(); }

    private:
        CSemaphore m_sem;
        CMutex m_mutex;
        u32 m_readers = 0;
    };

    CEventSlot* Lookup(HashName hash);
    CEventSlot* LookupLocked(HashName hash);
    void QueueFor(CEventSlot* slot, const SListener& l, const SEventArg& arg, SPayload*& payload, bool& made,
                  bool& refused);
    CEventSlot* FindLocked(HashName hash) const;
    bool SubscribeImpl(const char* name, const EventDelegate& delegate, ThreadId thread, u32 context);
    SPayload* MakePayload(const SEventArg& arg, bool& refused);
    void RemoveFromPending(CEventSlot* slot);
    void BumpGeneration();

    IAllocPool* m_pAllocator = nullptr;
    HashMap<CEventSlot*> m_table;
    CFixedBlockPool m_nodePool;
    CEventSlot* m_pSlots = nullptr;  // kMaxNames slots built by Init
    CEventSlot* m_pFreeSlots = nullptr;
    PodArray<CEventSlot*> m_pending;
    CTableLock m_tableLock;
    std::atomic<u64> m_nextSerial{0};
    bool m_bInitialised = false;
};
