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
// listeners see the poster's own object. A payload the poster marks as
// lasting (a record that lives for the whole program) reaches queued
// listeners by its own address. Any other queued record never points into
// the poster's memory: a kind-2 or kind-3 payload is copied by the size the
// poster gives (kind 2 without one: a single 32-bit word), a kind-4 or kind-5
// payload object (an IObject of a registered class) is cloned by its
// declared fields; the copy lives until every record of the post is
// delivered or dropped. A kind-3 block of no known size is refused for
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
#include <sys/single_threaded.h>

class IObject;

namespace EventDetail {
// Changes whenever any manager's name table gains or loses names; lookups
// cached by a thread stay valid while it is unchanged.
extern std::atomic<u64> g_tableGeneration;
// Set once at start-up when the kernel offers process-wide barriers.
extern const bool g_membarrier;
struct SLookupCache {
    const void* manager;
    u64 generation;
    u32 hash;
    void* slot;
};
constexpr u32 kCacheEntries = 256;  // a frame posts a few hundred names
extern __thread SLookupCache t_lookup[kCacheEntries];
}  // namespace EventDetail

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
    // Not seen by listeners: how queued deliveries treat the payload.
    u32 size = 0;          // bytes at value (kinds 2 and 3); 0: unknown
    bool lasting = false;  // the payload outlives every delivery

    static SEventArg Payload(IObject* object, u32 kind = kEventArgPayload) {
        return SEventArg{kind, 0, reinterpret_cast<uptr>(object)};
    }
    // A record that lives for the whole program: passed by address.
    static SEventArg Lasting(u32 kind, const void* record, u32 bytes) {
        return SEventArg{kind, 0, reinterpret_cast<uptr>(record), bytes, true};
    }
    // A block that may die before delivery: queued listeners get a copy.
    static SEventArg Copied(u32 kind, const void* block, u32 bytes) {
        return SEventArg{kind, 0, reinterpret_cast<uptr>(block), bytes, false};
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
    // A poster that sends one name again and again keeps its own look-up:
    // the slot found, valid while the name table keeps its generation.
    using SPostCache = EventDetail::SLookupCache;
    bool Post(const CEventName& name, const SEventArg& arg, SPostCache& cache);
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
    // Listeners subscribed to the name now.
    u32 ListenerCount(const char* name);

private:
    struct SPayload;
    static constexpr u32 kQueuedBit = 0x80000000u;
    // A listener is two entries at the same index of two arrays: what a
    // post reads to make the call (three listeners in about one cache
    // line), and the rest.
    enum : u32 {
        kCallImmediate = 1u,
        kCallResolved = 2u,  // word and object make the call
        kCallVirtual = 4u,   // word is a vtable offset
    };
    struct SCall {
        uptr word;     // EventDelegate::SResolved
        void* object;
        u32 context;
        u32 flags;
    };
    struct SListener {
        EventDelegate delegate;  // called itself when the call is not resolved
        ThreadId thread;
        u64 serial;  // identifies this subscription
    };
    static constexpr u32 kNotFound = ~0u;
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
    // Recursive lock of a listener array, taken at every post. Taking it is
    // one compare-and-swap; leaving it is a plain store until the lock is
    // first contended, after which it behaves as an ordinary futex mutex
    // (see LockContended). While the process has one thread, no atomic
    // instruction at all, as the C library does for its own mutexes.
    //
    // The depth counts the holder's nested entries plus one, and is one
    // while the lock is free: the outermost entry writes only the owner.
    class CListenerLock final : public ILock {
    public:
#if defined(ENGINE_TSAN_LOCKS)
        CListenerLock() { TSAN_LOCK_CREATE(this, 0); }
        ~CListenerLock() override { TSAN_LOCK_DESTROY(this); }
#endif
        // Only the outermost entry and exit are marked: the nested ones
        // neither wait nor hand anything over.
        void Lock() override {
            const uptr self = SelfId();
            if (m_owner.load(std::memory_order_relaxed) == self) {
                ++m_depth;
                return;
            }
            TakeOwned(self);
        }
        bool TryLock() override;  // true: busy
        void Unlock() override {
            if (m_depth != 1) {
                --m_depth;
                return;
            }
            LeaveOwned();
        }
        // A post's entry: a free lock is the usual case, taken before
        // asking whether this thread holds it already (the sanitizer must
        // see nested entries unmarked, so it keeps the order of Lock).
        void EnterPost() {
            const uptr self = SelfId();
#if !defined(ENGINE_TSAN_LOCKS)
            if (TakeFree()) [[likely]] {
                m_owner.store(self, std::memory_order_relaxed);
                return;
            }
#endif
            if (m_owner.load(std::memory_order_relaxed) == self) {
                ++m_depth;
                return;
            }
            TakeOwned(self);
        }
        // The holder's count of entries still open around its current one
        // (1: no other entry of this thread holds the lock).
        u32 Depth() const { return m_depth; }
        // The outermost entry's exit, the lock left by its holder.
        void LeaveOwned() {
            TSAN_LOCK_PRE_UNLOCK(this, 0);
            m_owner.store(0, std::memory_order_relaxed);
            Release();
            TSAN_LOCK_POST_UNLOCK(this, 0);
        }

    private:
        void TakeOwned(uptr self) {
            TSAN_LOCK_PRE_LOCK(this, 0);
            if (!TakeFree()) [[unlikely]]
                LockContended();
            TSAN_LOCK_POST_LOCK(this, 0);
            m_owner.store(self, std::memory_order_relaxed);
        }
        // The address of a thread-local byte: unique among running threads.
        static uptr SelfId() {
            static thread_local char t_marker;
            return reinterpret_cast<uptr>(&t_marker);
        }
        static bool SingleThreaded() { return __libc_single_threaded != 0; }
        static bool LightUnlock() { return EventDetail::g_membarrier; }
        bool TakeFree() {
            if (SingleThreaded()) {
                if (m_state.load(std::memory_order_relaxed) != 0)
                    return false;
                m_state.store(1, std::memory_order_relaxed);
                return true;
            }
            u32 expected = 0;
            return m_state.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed);
        }
        void Release() {
            // With one thread in the process nobody spins or sleeps here,
            // and a thread started later is ordered after this store by its
            // creation.
            if (SingleThreaded()) {
                m_state.store(0, std::memory_order_relaxed);
                return;
            }
            if (m_heavy.load(std::memory_order_relaxed) != 0) [[unlikely]] {
                if (m_state.exchange(0, std::memory_order_release) == 2)
                    WakeOne();
                return;
            }
            if (LightUnlock()) {
                m_state.store(0, std::memory_order_release);
                std::atomic_signal_fence(std::memory_order_seq_cst);
                if (m_sleepers.load(std::memory_order_relaxed) != 0) [[unlikely]]
                    WakeOne();
            } else {
                m_state.store(0, std::memory_order_seq_cst);
                if (m_sleepers.load(std::memory_order_seq_cst) != 0) [[unlikely]]
                    WakeOne();
            }
        }
        void LockContended();
        void WakeOne();

        // The lock shares its slot's first cache line with what every post
        // reads: a post then touches one line of the slot. Waiters spin
        // only briefly before they sleep, so sharing costs them little.
        std::atomic<u32> m_state{0};     // 0 free, 1 held, 2 held with sleepers (heavy)
        std::atomic<u32> m_sleepers{0};  // light mode's sleepers
        std::atomic<u32> m_heavy{0};     // 0 light, 1 turning heavy, 2 heavy
        u32 m_depth = 1;
        // Written only by the holder; a thread that reads its own id here
        // holds the lock.
        std::atomic<uptr> m_owner{0};
    };

    // Posts running over a slot push nothing: a listener may subscribe and
    // unsubscribe from inside a post, and a running post sees that the
    // change mark moved. Appends leave the positions it started with as they
    // were; before the first removal or clear while the lock is held from
    // further out (where a post may run), the change saves the serials of
    // the listeners at its mark. A post whose mark has moved goes on with
    // the first list saved at or after its mark: the listeners it started
    // with are the first ones there, and it calls only those still there.
    // The lists go when the outermost holder leaves the lock.
    struct SSavedList {
        SSavedList* next;
        u32 mark;   // the change mark the list was saved at
        u32 count;  // serials that follow the header
        u64* Serials() { return reinterpret_cast<u64*>(this + 1); }
        const u64* Serials() const { return reinterpret_cast<const u64*>(this + 1); }
    };

    // How a post walks the call array; from the listeners' kinds, set under
    // the listener lock whenever the array changes.
    enum : u32 {
        kWalkVirtual = 0,   // every call a resolved virtual member (data links)
        kWalkPlain = 1,     // every call a function's address
        kWalkResolved = 2,  // resolved calls of both kinds
        kWalkDelegate = 3,  // some go through the delegate itself
        kWalkLocked = 4,    // some listener is threaded, or none is there
    };

    // The first cache line holds all a post reads and writes: the lock,
    // the name, the listener count, the walk, the change mark and the call
    // array's count and storage.
    struct alignas(64) CEventSlot {
        CListenerLock listenerLock;
        HashName name;
        // The listener count, read without the lock; kQueuedBit is set
        // while some listener is threaded (changed under the lock).
        std::atomic<u32> listenerCount{0};
        u8 walk = kWalkLocked;
        bool anySaved = false;  // some list below is saved
        // Grows whenever the listener array changes (under the listener
        // lock): a running post rereads the array only then.
        u32 changes = 0;
        PodArray<SCall> calls;
        // Saved while posts may run (see SSavedList), oldest first.
        SSavedList* saved = nullptr;
        PodArray<SListener> listeners;  // in step with calls
        // Calls that are not plain (virtual or unresolved).
        u32 otherCalls = 0;
        // Calls that go through the delegate itself.
        u32 unresolvedCalls = 0;
        // Resolved virtual calls, and threaded listeners.
        u32 virtualCalls = 0;
        u32 threadedCalls = 0;
        CMutex queueLock;
        PodArray<SQueued> queue;
        // Empty storage the queue trades places with when one thread takes
        // the whole queue (under the queue lock).
        PodArray<SQueued> spare;
        u32 threadedCount = 0;
        bool inPending = false;
        CEventSlot* nextFree = nullptr;

        explicit CEventSlot(IAllocPool* a) : calls(a), listeners(a), queue(a), spare(a) {}
        ~CEventSlot() { FreeSaved(); }
        CEventSlot(const CEventSlot&) = delete;
        CEventSlot& operator=(const CEventSlot&) = delete;
        void Reset();
        u32 Count() const { return calls.Count(); }
        // Room for one more listener in both arrays (false: none is added).
        bool MakeRoom() {
            const u32 n = calls.Count();
            if (n < calls.Capacity() && n < listeners.Capacity())
                return true;
            const u32 grown = PodArray<SCall>::GrowthFor(n);
            return calls.Reserve(grown) && listeners.Reserve(grown);
        }
        void Append(const SCall& c, const SListener& l) {
            calls.PushBack(c);
            listeners.PushBack(l);
            Count(c, 1u);
            SetWalk();
        }
        // The last listener moves into the gap.
        void RemoveAt(u32 i) {
            Count(calls[i], ~0u);
            const u32 last = calls.Count() - 1;
            if (i != last) {
                calls[i] = calls[last];
                listeners[i] = listeners[last];
            }
            calls.PopBack();
            listeners.PopBack();
            SetWalk();
        }
        void ClearListeners() {
            calls.Clear();
            listeners.Clear();
            otherCalls = 0;
            unresolvedCalls = 0;
            virtualCalls = 0;
            threadedCalls = 0;
            SetWalk();
        }
        // Before a removal or clear: the serials now, when the lock is held
        // further out and none were saved at this mark yet.
        void SaveForPosts();
        void FreeSaved();
        // The first list saved at or after the mark; null: the array only
        // grew since.
        const SSavedList* SavedSince(u32 mark) const {
            for (const SSavedList* l = saved; l; l = l->next)
                if (i32(l->mark - mark) >= 0)
                    return l;
            return nullptr;
        }
        // A post's exit; the outermost holder's takes the saved lists.
        void LeavePost() {
            if (listenerLock.Depth() != 1) [[unlikely]] {
                listenerLock.Unlock();
                return;
            }
            if (anySaved) [[unlikely]]
                FreeSaved();
            listenerLock.LeaveOwned();
        }
        // A resolved call to a function's address: no flag to test, no
        // vtable to read.
        static bool IsPlainCall(const SCall& c) { return (c.flags & (kCallResolved | kCallVirtual)) == kCallResolved; }

    private:
        void Count(const SCall& c, u32 step) {
            otherCalls += IsPlainCall(c) ? 0u : step;
            unresolvedCalls += (c.flags & kCallResolved) == 0 ? step : 0u;
            virtualCalls += (c.flags & (kCallResolved | kCallVirtual)) == (kCallResolved | kCallVirtual) ? step : 0u;
            threadedCalls += (c.flags & kCallImmediate) == 0 ? step : 0u;
        }
        void SetWalk() {
            const u32 n = calls.Count();
            walk = u8(n == 0 || threadedCalls != 0 ? kWalkLocked
                   : unresolvedCalls != 0       ? kWalkDelegate
                   : otherCalls == 0            ? kWalkPlain
                   : virtualCalls == n          ? kWalkVirtual
                                                : kWalkResolved);
        }
    };

    // The listener lock of a slot taken by anything but a post: the saved
    // lists go when the outermost holder leaves.
    class CSlotHold {
    public:
        explicit CSlotHold(CEventSlot* slot) : m_slot(slot) { slot->listenerLock.Lock(); }
        ~CSlotHold() {
            if (m_slot->listenerLock.Depth() == 1 && m_slot->anySaved)
                m_slot->FreeSaved();
            m_slot->listenerLock.Unlock();
        }
        CSlotHold(const CSlotHold&) = delete;
        CSlotHold& operator=(const CSlotHold&) = delete;

    private:
        CEventSlot* m_slot;
    };

    // Readers-writer lock: a semaphore taken by the first reader or by a
    // writer, a mutex over the reader count.
    class CTableLock {
    public:
        CTableLock() : m_sem(0) {
            TSAN_LOCK_CREATE(this, TSAN_LOCK_FLAG(read_reentrant));
            m_sem.Signal();
        }
#if defined(ENGINE_TSAN_LOCKS)
        ~CTableLock() { TSAN_LOCK_DESTROY(this); }
#endif
        void LockShared();
        void UnlockShared();
        void LockExclusive() {
            TSAN_LOCK_PRE_LOCK(this, 0);
            m_sem.Wait();
            TSAN_LOCK_POST_LOCK(this, 0);
        }
        void UnlockExclusive() {
            TSAN_LOCK_PRE_UNLOCK(this, 0);
            m_sem.Signal();
            TSAN_LOCK_POST_UNLOCK(this, 0);
        }

    private:
        CSemaphore m_sem;
        CMutex m_mutex;
        u32 m_readers = 0;
    };

    CEventSlot* Lookup(HashName hash) {
        const u32 h = hash.Value();
        const EventDetail::SLookupCache& e = EventDetail::t_lookup[h % EventDetail::kCacheEntries];
        const u64 generation = EventDetail::g_tableGeneration.load(std::memory_order_acquire);
        if (e.manager == this && e.generation == generation && e.hash == h) [[likely]]
            return static_cast<CEventSlot*>(e.slot);
        return LookupLocked(hash);
    }
    // The lock is held; the post leaves it.
    bool PostLocked(CEventSlot* slot, HashName name, const SEventArg& arg);
    // Every listener immediate and resolved or delegated (the walk says
    // which): no payload copy, nothing queued.
    static void PostImmediate(CEventSlot* slot, u32 kind, u32 reserved, uptr value);
    // The rest of a post of count listeners that began at the mark, from
    // its i-th listener on, once some listener changed the array.
    static void PostRemaining(CEventSlot* slot, u32 mark, u32 count, u32 i, u32 kind, u32 reserved, uptr value);
    // The index now of the i-th listener of a post that began at the mark.
    static u32 FindStarted(const CEventSlot* slot, const SSavedList*& list, u32 mark, u32 i);
    // Calls listener i. Its call is copied before it is made, so the
    // listener may change the arrays.
    static void CallListener(const CEventSlot* slot, u32 i, u32 kind, u32 reserved, uptr value) {
        const SCall& c = slot->calls[i];
        if (c.flags & kCallResolved) [[likely]]
            EventDelegate::CallResolved(c.word, c.object, (c.flags & kCallVirtual) != 0, c.context, kind, reserved,
                                        value);
        else
            slot->listeners[i].delegate(c.context, kind, reserved, value);
    }
    bool PostToSlot(CEventSlot* slot, HashName name, u32 kind, u32 reserved, uptr value, u32 size, bool lasting);
    CEventSlot* LookupLocked(HashName hash);
    void QueueFor(CEventSlot* slot, u32 i, const SEventArg& arg, SPayload*& payload, bool& made, bool& refused);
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

// Inline: every frame's publishers reach the manager through it.
inline EventManager& EventManager::Instance() {
    static EventManager s_manager;
    return s_manager;
}

// Inline: a post to immediate listeners is a lookup in this thread's
// cache, the lock and the calls. The post goes by its words, not by the
// caller's objects: a publisher's name and argument need not be built in
// memory unless the post takes the queued path.
inline bool EventManager::PostToSlot(CEventSlot* slot, HashName name, u32 kind, u32 reserved, uptr value, u32 size,
                                     bool lasting) {
    if (!slot || slot->listenerCount.load(std::memory_order_relaxed) == 0)
        return true;
    slot->listenerLock.EnterPost();
    // The call array lives apart from the slot: fetch its first two lines
    // together rather than one after the other.
    __builtin_prefetch(reinterpret_cast<const char*>(slot->calls.Data()) + 64);
    if (slot->walk < kWalkLocked && slot->name == name) [[likely]] {
        PostImmediate(slot, kind, reserved, value);
        // Nothing derived from the slot before the calls is kept across
        // them: reading it again is cheaper than the spills it costs.
        asm("" : "+r"(slot));
        slot->LeavePost();
        return true;
    }
    return PostLocked(slot, name, SEventArg{kind, reserved, value, size, lasting});
}

inline void EventManager::PostImmediate(CEventSlot* slot, u32 kind, u32 reserved, uptr value) {
    // While no listener changes the array, walk it as it was: the storage
    // cannot move while the mark holds, and the count and the mark stay in
    // registers.
    const u32 seen = slot->changes;
    const SCall* const first = slot->calls.Data();
    const SCall* const end = first + slot->Count();
    const SCall* c = first;
    const u32 walk = slot->walk;
    if (walk == kWalkVirtual) [[likely]] {
        // Data links land here: each a virtual member (a consumer's
        // handler), looked up in its object's vtable as the delegate itself
        // would, without reading the listener records.
        do {
            EventDelegate::CallResolved(c->word, c->object, true, c->context, kind, reserved, value);
            ++c;
        } while (c != end && slot->changes == seen);
    } else if (walk == kWalkPlain) {
        do {
            reinterpret_cast<EventDelegate::Direct>(c->word)(c->object, c->context, kind, reserved, value);
            ++c;
        } while (c != end && slot->changes == seen);
    } else if (walk == kWalkResolved) {
        do {
            EventDelegate::CallResolved(c->word, c->object, (c->flags & kCallVirtual) != 0, c->context, kind,
                                        reserved, value);
            ++c;
        } while (c != end && slot->changes == seen);
    } else {
        do {
            CallListener(slot, u32(c - first), kind, reserved, value);
            ++c;
        } while (c != end && slot->changes == seen);
    }
    if (c != end) [[unlikely]]
        PostRemaining(slot, seen, u32(end - first), u32(c - first), kind, reserved, value);
}

inline bool EventManager::Post(const CEventName& name, const SEventArg& arg) {
    const HashName h = name.Hash();
    return PostToSlot(Lookup(h), h, arg.kind, arg.reserved, arg.value, arg.size, arg.lasting);
}

inline bool EventManager::Post(const CEventName& name, const SEventArg& arg, SPostCache& cache) {
    const HashName hash = name.Hash();
    const u32 h = hash.Value();
    // The generation is read before any look-up: a table change after it
    // makes the stored entry stale at the next post.
    const u64 generation = EventDetail::g_tableGeneration.load(std::memory_order_acquire);
    if (cache.manager != this || cache.generation != generation || cache.hash != h) [[unlikely]]
        cache = SPostCache{this, generation, h, Lookup(hash)};
    return PostToSlot(static_cast<CEventSlot*>(cache.slot), hash, arg.kind, arg.reserved, arg.value, arg.size,
                      arg.lasting);
}

// An object's handlers by event name, as one table.
template <class T>
struct TEventHandlerRow {
    const char* name;
    void (T::*handler)(u32 context, u32 kind, u32 reserved, uptr value);
};

// Subscribes (on) or unsubscribes every row of the table for the object.
template <class T, size_t N>
void SubscribeRows(EventManager& events, T* object, const TEventHandlerRow<T> (&rows)[N], bool on) {
    for (const TEventHandlerRow<T>& row : rows) {
        if (on)
            events.Subscribe(row.name, EventDelegate(object, row.handler));
        else
            events.Unsubscribe(row.name, EventDelegate(object, row.handler));
    }
}
