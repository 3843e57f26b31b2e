#include "core/event/event_manager.h"

#include <cstring>

#include "core/clone/clone.h"
#include "core/log/log.h"
#include "core/type/object.h"

#include <linux/futex.h>
#include <linux/membarrier.h>
#include <new>
#include <sys/syscall.h>
#include <unistd.h>

const SEventArg EventArgNone{};

// The owned copy of a post's payload, shared by the post's queued records.
struct EventManager::SPayload {
    std::atomic<u32> refs{1};
    u8* bytes = nullptr;  // the copied block of kinds 2 and 3
    IObject* object = nullptr;
    PodArray<IObject*> created;

    void AddRef() { refs.fetch_add(1, std::memory_order_relaxed); }
    void Release() {
        if (refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            delete[] bytes;
            delete object;
            for (IObject* o : created)
                delete o;
            delete this;
        }
    }
};

namespace EventDetail {
std::atomic<u64> g_tableGeneration{1};
__thread SLookupCache t_lookup[kCacheEntries];
}  // namespace EventDetail

using EventDetail::g_tableGeneration;
using EventDetail::kCacheEntries;
using EventDetail::SLookupCache;
using EventDetail::t_lookup;

EventManager::SQueued::SQueued(const SQueued& o)
    : delegate(o.delegate), context(o.context), thread(o.thread), arg(o.arg), serial(o.serial), payload(o.payload) {
    if (payload)
        payload->AddRef();
}

EventManager::SQueued& EventManager::SQueued::operator=(const SQueued& o) {
    if (this != &o) {
        if (o.payload)
            o.payload->AddRef();
        if (payload)
            payload->Release();
        delegate = o.delegate;
        context = o.context;
        thread = o.thread;
        arg = o.arg;
        serial = o.serial;
        payload = o.payload;
    }
    return *this;
}

EventManager::SQueued::~SQueued() {
    if (payload)
        payload->Release();
}

void EventManager::CEventSlot::Reset() {
    {
        CSlotHold hold(this);
        SaveForPosts();
        ClearListeners();
        ++changes;
        listenerCount.store(0, std::memory_order_relaxed);
    }
    {
        CScopedLock guard(queueLock);
        queue.Clear();
        threadedCount = 0;
    }
    name = HashName();
    inPending = false;
}

void EventManager::CTableLock::LockShared() {
    TSAN_LOCK_PRE_LOCK(this, TSAN_LOCK_FLAG(read_lock));
    {
        CScopedLock guard(m_mutex);
        if (++m_readers == 1)
            m_sem.Wait();
    }
    TSAN_LOCK_POST_LOCK(this, TSAN_LOCK_FLAG(read_lock));
}

void EventManager::CTableLock::UnlockShared() {
    TSAN_LOCK_PRE_UNLOCK(this, TSAN_LOCK_FLAG(read_lock));
    {
        CScopedLock guard(m_mutex);
        if (--m_readers == 0)
            m_sem.Signal();
    }
    TSAN_LOCK_POST_UNLOCK(this, TSAN_LOCK_FLAG(read_lock));
}

namespace {

// Process-wide memory barrier on every running thread of the process, paid
// by a thread about to sleep on a listener lock so that leaving the lock
// needs no fence. Registered once; without it, leaving is a full store.
bool RegisterMembarrier() {
    const long supported = syscall(SYS_membarrier, MEMBARRIER_CMD_QUERY, 0, 0);
    if (supported < 0 || !(supported & MEMBARRIER_CMD_PRIVATE_EXPEDITED))
        return false;
    return syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
}

}  // namespace

namespace EventDetail {
extern const bool g_membarrier = RegisterMembarrier();
}  // namespace EventDetail
using EventDetail::g_membarrier;

// A lock that never meets a waiter is left with a plain store. The first
// waiter turns it heavy for good: leaving then takes an exchange that tells
// whether anyone sleeps, as in an ordinary futex mutex. A holder may still
// be leaving the light way while the lock turns; the process-wide barrier
// makes its store seen here, and it sees the announced sleeper and wakes it.
void EventManager::CListenerLock::LockContended() {
    for (int i = 0; i < 64; ++i) {
        u32 expected = 0;
        if (m_state.load(std::memory_order_relaxed) == 0 &&
            m_state.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed))
            return;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    bool announced = false;
    // Without the barrier every waiter announces itself: light leaving is
    // then a full store followed by a full load of the count.
    if (!g_membarrier || m_heavy.load(std::memory_order_acquire) != 2) {
        u32 light = 0;
        m_heavy.compare_exchange_strong(light, 1, std::memory_order_seq_cst);
        m_sleepers.fetch_add(1, std::memory_order_seq_cst);
        announced = true;
        // Without registration this fails harmlessly: light leaving is then
        // a full store, ordered against the announcement anyway.
        syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0);
        m_heavy.store(2, std::memory_order_release);
    }
    while (m_state.exchange(2, std::memory_order_acquire) != 0)
        syscall(SYS_futex, reinterpret_cast<u32*>(&m_state), FUTEX_WAIT_PRIVATE, 2u, nullptr, nullptr, 0);
    if (announced)
        m_sleepers.fetch_sub(1, std::memory_order_relaxed);
}

void EventManager::CListenerLock::WakeOne() {
    syscall(SYS_futex, reinterpret_cast<u32*>(&m_state), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

bool EventManager::CListenerLock::TryLock() {
    const uptr self = SelfId();
    if (m_owner.load(std::memory_order_relaxed) == self) {
        ++m_depth;
        return false;
    }
    TSAN_LOCK_PRE_LOCK(this, TSAN_LOCK_FLAG(try_lock));
    if (!TakeFree()) {
        TSAN_LOCK_POST_LOCK(this, TSAN_LOCK_FLAG(try_lock) | TSAN_LOCK_FLAG(try_lock_failed));
        return true;
    }
    TSAN_LOCK_POST_LOCK(this, TSAN_LOCK_FLAG(try_lock));
    m_owner.store(self, std::memory_order_relaxed);
    return false;
}

EventManager::EventManager() = default;

EventManager::~EventManager() { Shutdown(); }

bool EventManager::Init(IAllocPool* allocator) {
    Shutdown();
    m_tableLock.LockExclusive();
    m_pAllocator = allocator;
    bool ok = m_table.Init(&m_nodePool, kBuckets, allocator) &&
              m_nodePool.Init(kMaxNames, u32(HashMap<CEventSlot*>::kNodeSize));
    if (ok) {
        // Every slot exists from the start with room for two entries, so a
        // new name allocates nothing.
        void* block = allocator ? allocator->Alloc(sizeof(CEventSlot) * kMaxNames,
                                                   alignof(CEventSlot) > 16 ? alignof(CEventSlot) : 16, ALLOC_ARRAY, 0,
                                                   "EventManager slots")
                                : ::operator new[](sizeof(CEventSlot) * kMaxNames, std::align_val_t(alignof(CEventSlot)),
                                                    std::nothrow);
        m_pSlots = static_cast<CEventSlot*>(block);
        ok = m_pSlots != nullptr;
        if (ok) {
            for (u32 i = 0; i < kMaxNames; ++i) {
                CEventSlot* s = new (&m_pSlots[i]) CEventSlot(allocator);
                s->calls.Reserve(2);
                s->listeners.Reserve(2);
                s->queue.Reserve(2);
                s->nextFree = i + 1 < kMaxNames ? &m_pSlots[i + 1] : nullptr;
            }
            m_pFreeSlots = &m_pSlots[0];
        }
    }
    m_pending.SetAllocator(allocator);
    m_bInitialised = ok;
    BumpGeneration();
    m_tableLock.UnlockExclusive();
    if (!ok)
        Shutdown();
    return ok;
}

void EventManager::BumpGeneration() { g_tableGeneration.fetch_add(1, std::memory_order_acq_rel); }

EventManager::CEventSlot* EventManager::FindLocked(HashName hash) const {
    CEventSlot* const* s = m_table.FindValue(hash.Value());
    return s ? *s : nullptr;
}

u32 EventManager::ListenerCount(const char* name) {
    if (!name || !*name) return 0;
    m_tableLock.LockShared();
    CEventSlot* slot = m_bInitialised ? FindLocked(HashName(name)) : nullptr;
    // The count word also carries the threaded listeners' bit.
    const u32 n = slot ? slot->listenerCount.load(std::memory_order_relaxed) & ~kQueuedBit : 0;
    m_tableLock.UnlockShared();
    return n;
}

EventManager::CEventSlot* EventManager::LookupLocked(HashName hash) {
    u32 h = hash.Value();
    SLookupCache& e = t_lookup[h % kCacheEntries];
    m_tableLock.LockShared();
    u64 generation;
    generation = g_tableGeneration.load(std::memory_order_acquire);
    CEventSlot* slot = m_bInitialised ? FindLocked(hash) : nullptr;
    m_tableLock.UnlockShared();
    e = SLookupCache{this, generation, h, slot};
    return slot;
}

EventManager::SPayload* EventManager::MakePayload(const SEventArg& arg, bool& refused) {
    if (arg.value == 0 || arg.lasting)
        return nullptr;
    switch (arg.kind) {
    case kEventArgWord:
    case kEventArgBlock: {
        const u32 size = arg.size != 0 ? arg.size : arg.kind == kEventArgWord ? u32(sizeof(u32)) : 0;
        if (size == 0) {
            refused = true;
            return nullptr;
        }
        SPayload* p = new SPayload();
        p->bytes = new u8[size];
        std::memcpy(p->bytes, reinterpret_cast<const void*>(arg.value), size);
        return p;
    }
    case kEventArgPayload:
    case kEventArgPayload2: {
        SPayload* p = new SPayload();
        p->object = CloneObject(reinterpret_cast<const IObject*>(arg.value), &p->created);
        if (!p->object) {
            p->Release();
            refused = true;
            return nullptr;
        }
        return p;
    }
    default:
        return nullptr;
    }
}

void EventManager::QueueFor(CEventSlot* slot, u32 i, const SEventArg& arg, SPayload*& payload, bool& made,
                            bool& refused) {
    if (!made) {
        payload = MakePayload(arg, refused);
        made = true;
    }
    if (refused)
        return;
    const SListener& l = slot->listeners[i];
    SQueued q;
    q.delegate = l.delegate;
    q.context = slot->calls[i].context;
    q.thread = l.thread;
    q.arg = arg;
    q.serial = l.serial;
    if (payload) {
        q.payload = payload;
        payload->AddRef();
        q.arg.value = payload->object ? reinterpret_cast<uptr>(payload->object) : reinterpret_cast<uptr>(payload->bytes);
    }
    Lock::Acquire(slot->queueLock);
    slot->queue.PushBack(q);
    Lock::Release(slot->queueLock);
}

void EventManager::CEventSlot::SaveForPosts() {
    if (listenerLock.Depth() < 2)
        return;  // this change holds the lock alone: no post runs
    SSavedList* last = saved;
    while (last && last->next)
        last = last->next;
    if (last && last->mark == changes)
        return;
    const u32 n = listeners.Count();
    auto* list = static_cast<SSavedList*>(::operator new(sizeof(SSavedList) + sizeof(u64) * n));
    list->next = nullptr;
    list->mark = changes;
    list->count = n;
    u64* out = list->Serials();
    for (u32 i = 0; i < n; ++i)
        out[i] = listeners[i].serial;
    (last ? last->next : saved) = list;
    anySaved = true;
}

void EventManager::CEventSlot::FreeSaved() {
    while (SSavedList* l = saved) {
        saved = l->next;
        ::operator delete(l);
    }
    anySaved = false;
}

u32 EventManager::FindStarted(const CEventSlot* slot, const SSavedList*& list, u32 mark, u32 i) {
    if (!list)
        list = slot->SavedSince(mark);
    if (!list)
        return i;  // the array only grew: positions are as they were
    const u64 serial = list->Serials()[i];
    const u32 n = slot->listeners.Count();
    for (u32 k = 0; k < n; ++k)
        if (slot->listeners[k].serial == serial)
            return k;
    return kNotFound;  // removed during this post
}

void EventManager::PostRemaining(CEventSlot* slot, u32 mark, u32 count, u32 i, u32 kind, u32 reserved, uptr value) {
    const SSavedList* list = nullptr;
    for (; i < count; ++i) {
        // Listeners added during the post lie past its count, so every one
        // it calls was immediate when it began.
        const u32 at = FindStarted(slot, list, mark, i);
        if (at == kNotFound)
            continue;
        // The listeners are objects of their own: fetch the next one while
        // this one runs.
        if (at + 1 < slot->calls.Count())
            __builtin_prefetch(slot->calls[at + 1].object);
        CallListener(slot, at, kind, reserved, value);
    }
}

bool EventManager::PostLocked(CEventSlot* slot, HashName name, const SEventArg& arg) {
    bool refused = false;
    bool made = false;
    SPayload* payload = nullptr;
    const u32 count = slot->name == name ? slot->Count() : 0;  // 0: the table was cleared meanwhile
    const u32 kind = arg.kind, reserved = arg.reserved;
    const uptr value = arg.value;
    const u32 seen = slot->changes;
    // While no listener changes the array, walk it as it was.
    u32 i = 0;
    if (count != 0) {
        do {
            if (slot->calls[i].flags & kCallImmediate) [[likely]]
                CallListener(slot, i, kind, reserved, value);
            else
                QueueFor(slot, i, arg, payload, made, refused);
            ++i;
        } while (i != count && slot->changes == seen);
    }
    const SSavedList* list = nullptr;
    for (; i < count; ++i) {
        const u32 at = FindStarted(slot, list, seen, i);
        if (at == kNotFound)
            continue;  // removed during this post
        if (slot->calls[at].flags & kCallImmediate) [[likely]]
            CallListener(slot, at, kind, reserved, value);
        else
            QueueFor(slot, at, arg, payload, made, refused);
    }
    slot->LeavePost();
    if (payload)
        payload->Release();
    if (refused)
        Log::Print(1, "Event", "threaded listeners of event 0x%08X refused a payload of kind %u that cannot be copied\n",
                   name.Value(), arg.kind);
    return !refused;
}

bool EventManager::Subscribe(const char* name, const EventDelegate& delegate, u32 context) {
    return SubscribeImpl(name, delegate, 0, context);
}

bool EventManager::SubscribeEx(const char* name, const EventDelegate& delegate, ThreadId thread, u32 context) {
    return SubscribeImpl(name, delegate, thread, context);
}

bool EventManager::SubscribeImpl(const char* name, const EventDelegate& delegate, ThreadId thread, u32 context) {
    HashName hash(name);
    if (hash.IsNull()) {
        Log::Print(1, "Event", "subscription to an empty event name refused\n");
        return false;
    }
    CEventSlot* slot = nullptr;
    bool full = false;
    m_tableLock.LockExclusive();
    if (m_bInitialised) {
        slot = FindLocked(hash);
        if (!slot && m_pFreeSlots) {
            CEventSlot* fresh = m_pFreeSlots;
            if (m_table.Insert(hash.Value(), fresh)) {
                m_pFreeSlots = fresh->nextFree;
                fresh->nextFree = nullptr;
                fresh->name = hash;
                slot = fresh;
                BumpGeneration();
            }
        }
        full = !slot;
    }
    m_tableLock.UnlockExclusive();
    if (!slot) {
        if (full)
            Log::Print(1, "Event", "event table full (%u names): subscription to \"%s\" refused\n", kMaxNames,
                       name ? name : "");
        else
            Log::Print(1, "Event", "event manager not initialised: subscription to \"%s\" refused\n", name ? name : "");
        return false;
    }

    bool threaded = thread != 0;
    if (threaded) {
        CScopedLock guard(slot->queueLock);
        ++slot->threadedCount;
        slot->queue.Reserve(slot->threadedCount);
    }
    bool added = false;
    {
        CSlotHold hold(slot);
        if (slot->MakeRoom()) {
            const EventDelegate::SResolved resolved = delegate.Resolve();
            u32 flags = threaded ? 0u : kCallImmediate;
            if (resolved.IsCallable())
                flags |= kCallResolved | (resolved.isVirtual ? kCallVirtual : 0u);
            const SCall call{resolved.word, resolved.object, context, flags};
            const SListener l{delegate, thread, m_nextSerial.fetch_add(1) + 1};
            const u32 queued =
                (slot->listenerCount.load(std::memory_order_relaxed) & kQueuedBit) | (threaded ? kQueuedBit : 0);
            slot->Append(call, l);  // past every running post's end
            ++slot->changes;
            slot->listenerCount.store(slot->Count() | queued, std::memory_order_relaxed);
            added = true;
        }
    }
    if (!added) {
        if (threaded) {
            CScopedLock guard(slot->queueLock);
            --slot->threadedCount;
        }
        Log::Print(1, "Event", "out of memory: subscription to \"%s\" refused\n", name);
        return false;
    }
    if (threaded) {
        m_tableLock.LockExclusive();
        if (!slot->inPending) {
            m_pending.PushBack(slot);
            slot->inPending = true;
        }
        m_tableLock.UnlockExclusive();
    }
    return true;
}

void EventManager::RemoveFromPending(CEventSlot* slot) {
    u32 w = 0;
    for (u32 r = 0; r < m_pending.Count(); ++r)
        if (m_pending[r] != slot)
            m_pending[w++] = m_pending[r];
    while (m_pending.Count() > w)
        m_pending.PopBack();
    slot->inPending = false;
}

void EventManager::Unsubscribe(const char* name, const EventDelegate& delegate) {
    CEventSlot* slot = Lookup(HashName(name));
    if (!slot)
        return;
    u32 threadedRemoved = 0;
    {
        CSlotHold hold(slot);
        // One saved list serves every removal below: no post starts
        // between them.
        bool saved = false;
        u32 threadedLeft = 0;
        u32 i = 0;
        while (i < slot->Count()) {
            const bool immediate = (slot->calls[i].flags & kCallImmediate) != 0;
            if (slot->listeners[i].delegate == delegate) {
                if (!immediate)
                    ++threadedRemoved;
                if (!saved)
                    slot->SaveForPosts();
                saved = true;
                slot->RemoveAt(i);
                ++slot->changes;
                continue;
            }
            if (!immediate)
                ++threadedLeft;
            ++i;
        }
        slot->listenerCount.store(slot->Count() | (threadedLeft ? kQueuedBit : 0), std::memory_order_relaxed);
        if (threadedRemoved && threadedLeft == 0) {
            m_tableLock.LockExclusive();
            if (slot->inPending)
                RemoveFromPending(slot);
            m_tableLock.UnlockExclusive();
        }
    }
    CScopedLock guard(slot->queueLock);
    PodArray<SQueued>& q = slot->queue;
    u32 i = 0;
    while (i < q.Count()) {
        if (q[i].delegate == delegate) {
            q[i] = q[q.Count() - 1];
            q.PopBack();
            continue;
        }
        ++i;
    }
    slot->threadedCount = slot->threadedCount > threadedRemoved ? slot->threadedCount - threadedRemoved : 0;
}

void EventManager::Dispatch() {
    ThreadId self = Thread::GetCurrentId();

    // The slots to visit, copied so that listeners may change the list.
    constexpr u32 kInline = 64;
    CEventSlot* inlineSlots[kInline];
    PodArray<CEventSlot*> moreSlots;
    CEventSlot** slots = inlineSlots;
    u32 slotCount;
    m_tableLock.LockShared();
    slotCount = m_pending.Count();
    if (slotCount > kInline) {
        moreSlots.Reserve(slotCount);
        for (CEventSlot* s : m_pending)
            moreSlots.PushBack(s);
        slots = moreSlots.Data();
    } else {
        for (u32 i = 0; i < slotCount; ++i)
            inlineSlots[i] = m_pending[i];
    }
    m_tableLock.UnlockShared();

    PodArray<SQueued> batch;
    for (u32 s = 0; s < slotCount; ++s) {
        CEventSlot* slot = slots[s];
        bool whole = false;
        {
            CScopedLock guard(slot->queueLock);
            PodArray<SQueued>& q = slot->queue;
            // All of them this thread's (the usual case): take the queue as
            // it stands, in its order, and leave the spare storage in its
            // place.
            u32 mine = 0;
            while (mine < q.Count() && q[mine].thread == self)
                ++mine;
            if (mine != 0 && mine == q.Count()) {
                whole = true;
                batch = std::move(q);
                q = std::move(slot->spare);
            }
        }
        if (!whole) {
            // Take this thread's records out of the queue; moving the last
            // ones into the gaps gives the delivery order (A, C, B for three).
            CScopedLock guard(slot->queueLock);
            PodArray<SQueued>& q = slot->queue;
            u32 n = q.Count();
            u32 j = 0;
            while (j < n) {
                if (q[j].thread != self) {
                    ++j;
                    continue;
                }
                batch.PushBack(q[j]);
                --n;
                u32 last = q.Count() - 1;
                if (j < n)
                    q[j] = q[n];
                if (n < last)
                    q[n] = q[last];
                q.PopBack();
            }
        }
        // The last subscription found, while the listener array has not
        // changed since: most batches are the records of one listener.
        u64 liveSerial = 0;
        u32 liveChanges = 0;
        // A whole queue goes in the order the record moves give: the first
        // record, then the others from the last back (A, C, B for three).
        const u32 total = batch.Count();
        for (u32 k = 0; k < total; ++k) {
            SQueued& rec = batch[!whole || k == 0 ? k : total - k];
            // Delivered only while its subscription is still there; the
            // listener lock keeps another thread from removing it meanwhile.
            CSlotHold hold(slot);
            bool live = liveSerial != 0 && rec.serial == liveSerial && slot->changes == liveChanges;
            if (!live) {
                for (const SListener& l : slot->listeners) {
                    if (l.serial == rec.serial) {
                        live = true;
                        liveSerial = rec.serial;
                        liveChanges = slot->changes;
                        break;
                    }
                }
            }
            if (live)
                rec.delegate(rec.context, rec.arg.kind, rec.arg.reserved, rec.arg.value);
        }
        batch.Clear();
        if (whole) {
            // The storage goes back as the slot's spare, unless another
            // thread's batch got there first.
            CScopedLock guard(slot->queueLock);
            if (slot->spare.Capacity() < batch.Capacity())
                slot->spare = std::move(batch);
        }
    }
}

// The named slots are reset outside the table lock: a post holds its slot's
// listener lock while its listeners run, and they may subscribe or look a
// name up, which takes the table lock. Taken out of the table first, the
// slots being reset are neither found nor handed out meanwhile.
void EventManager::Clear() {
    CEventSlot* named = nullptr;
    m_tableLock.LockExclusive();
    if (m_pSlots) {
        m_table.ForEach([&named](u32, CEventSlot* slot) {
            slot->nextFree = named;
            named = slot;
        });
        m_table.Clear();
    }
    m_pending.Clear();
    BumpGeneration();
    m_tableLock.UnlockExclusive();
    if (!named)
        return;
    for (CEventSlot* s = named; s; s = s->nextFree)
        s->Reset();
    m_tableLock.LockExclusive();
    // Slots named by a subscription made meanwhile stay in the table.
    m_pFreeSlots = nullptr;
    for (u32 i = kMaxNames; m_pSlots && i-- > 0;) {
        CEventSlot* s = &m_pSlots[i];
        if (FindLocked(s->name) == s) {
            s->nextFree = nullptr;
            continue;
        }
        s->nextFree = m_pFreeSlots;
        m_pFreeSlots = s;
    }
    m_tableLock.UnlockExclusive();
}

void EventManager::Shutdown() {
    m_tableLock.LockExclusive();
    m_table.Destroy();
    m_nodePool.Release();
    if (m_pSlots) {
        for (u32 i = 0; i < kMaxNames; ++i)
            m_pSlots[i].~CEventSlot();
        if (m_pAllocator)
            m_pAllocator->Free(m_pSlots, ALLOC_ARRAY, 0, "EventManager slots");
        else
            ::operator delete[](m_pSlots, std::align_val_t(alignof(CEventSlot)));
        m_pSlots = nullptr;
    }
    m_pFreeSlots = nullptr;
    m_pending.Release();
    m_bInitialised = false;
    BumpGeneration();
    m_tableLock.UnlockExclusive();
}

u32 EventManager::QueuedCount(const char* name) {
    CEventSlot* slot = Lookup(HashName(name));
    if (!slot)
        return 0;
    CScopedLock guard(slot->queueLock);
    return slot->queue.Count();
}
