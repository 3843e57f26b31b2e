/*
 * Decides when and on which thread a resource is destroyed once its last reference is gone. Enter
 * links it into a list for its class; Release unlinks it and destroys it at once, queues it in
 * m_pending or hands it to its lane. Update works through m_pending and passes lane resources on
 * to UpdateLane. Both drop the queue lock around a destructor, because it may release further
 * resources into the same queues. Where locks nest, the class table comes before a class list, and
 * m_pendingLock before a lane's lock.
 */
#include "core/resource/resource_registry.h"

#include "core/time/ticks.h"

ENGINE_REGISTER_TYPE(IResource, nullptr, 1, &MakeNothing, &DeclareNoFields);

namespace {
std::atomic<ResourceRegistry*> g_registry{nullptr};

CMutex& CreationLock() {
    static CMutex lock;
    return lock;
}
}  // namespace

void IResource::Destroy() {
    // A resource that never entered a registry, or whose registry has ended, has no pointer of its
    // own.
    ResourceRegistry* r = m_pRegistry ? m_pRegistry : ResourceRegistry::Get();
    if (r) {
        r->Release(this);
        return;
    }
    // No registry (before start-up or after shutdown): destroy at once.
    void* whole = dynamic_cast<void*>(this);
    this->~IResource();
    Mem::Free(whole);
}

void ResourceRegistry::STimer::Start() {
    if (stopped) {
        stopped = false;
        lastTick = Time::GetTicks();
    }
}

void ResourceRegistry::STimer::Add() {
    if (stopped)
        return;
    u64 now = Time::GetTicks();
    // With 1000 ticks a second, 500 new ticks add 0.5.
    elapsed += f64(now - lastTick) / f64(ticksPerSecond);
    lastTick = now;
}

void ResourceRegistry::STimer::Stop() {
    Add();
    stopped = true;
    lastTick = Time::GetTicks();
    // Cleared so that the next pass starts with its whole budget.
    elapsed = 0;
}

ResourceRegistry::ResourceRegistry() {
    u64 now = Time::GetTicks();
    for (STimer& t : m_timers) {
        t.ticksPerSecond = Time::GetTicksPerSecond();
        if (t.ticksPerSecond == 0)
            t.ticksPerSecond = 1;
        t.lastTick = now;
    }
    for (auto& o : m_laneOwners)
        o.store(0);
}

ResourceRegistry::~ResourceRegistry() {
    // Turns off delays and the time limit for the last Update.
    m_bBudgetMode.store(false);
    Update();
    // The last chance for what is still queued (busy or waiting for a lane).
    // A destructor may release further resources into these queues, so
    // drain them until all are empty rather than walking each once.
    for (bool more = true; more;) {
        more = false;
        while (!m_pending.IsEmpty()) {
            IResource* r = m_pending.Back().resource;
            m_pending.PopBack();
            DestroyNow(r);
            more = true;
        }
        for (auto& lane : m_lanes) {
            while (!lane.IsEmpty()) {
                IResource* r = lane.Back();
                lane.PopBack();
                DestroyNow(r);
                more = true;
            }
        }
    }
    // Comes after the drain, whose destructors may call Release and so need the class table and
    // its lock.
    CScopedLock guard(m_classTableLock);
    for (SClassEntry& e : m_classes) {
        // Objects still alive are let go: their final release no longer
        // comes here.
        for (CIntrusiveLink* l = e.list->objects.First(); l; l = e.list->objects.Next(l))
            static_cast<CResourceLink*>(l)->Owner()->m_pRegistry = nullptr;
        e.list->objects.Clear();
        delete e.list;
    }
    m_classes.Release();
    m_uCallbackCount = 0;
    for (auto& l : m_lanes)
        l.Release();
    m_pending.Release();
}

ResourceRegistry& ResourceRegistry::Instance() {
    ResourceRegistry* r = g_registry.load(std::memory_order_acquire);
    if (r)
        return *r;
    CScopedLock guard(CreationLock());
    r = g_registry.load(std::memory_order_acquire);
    if (!r) {
        r = new ResourceRegistry();
        g_registry.store(r, std::memory_order_release);
    }
    return *r;
}

ResourceRegistry* ResourceRegistry::Get() {
    ResourceRegistry* r = g_registry.load(std::memory_order_acquire);
    if (!r) {
        // Waits for a creation under way in Instance to finish; Get itself never creates one.
        CreationLock().Lock();
        CreationLock().Unlock();
        r = g_registry.load(std::memory_order_acquire);
    }
    return r;
}

void ResourceRegistry::DestroyInstance() {
    ResourceRegistry* r;
    {
        CScopedLock guard(CreationLock());
        r = g_registry.exchange(nullptr);
    }
    // Deleted after the lock is let go, because destructors may reach Get, which takes that lock
    // while the pointer is null.
    delete r;
}

void ResourceRegistry::SetLaneOwner(u32 lane, ThreadId thread) {
    if (lane < kLaneCount)
        m_laneOwners[lane].store(thread);
}

ThreadId ResourceRegistry::GetLaneOwner(u32 lane) const { return lane < kLaneCount ? m_laneOwners[lane].load() : 0; }

// The caller holds m_classTableLock. Lists are deleted only in the destructor, so the pointer
// stays good after unlocking, even when the table grows.
ResourceRegistry::SResourceClassList* ResourceRegistry::FindClass(u32 hash) {
    for (SClassEntry& e : m_classes)
        if (e.hash == hash)
            return e.list;
    return nullptr;
}

// Takes a fully built object: in a base constructor GetTypeInfo would name the base type, and
// Release would later look in another list.
void ResourceRegistry::Enter(IResource* resource, u32 objectSize) {
    resource->m_pRegistry = this;
    const CTypeInfo* type = resource->GetTypeInfo();
    u32 hash = type ? type->NameHash().Value() : 0;
    m_classTableLock.Lock();
    SResourceClassList* list = FindClass(hash);
    if (list) {
        m_classTableLock.Unlock();
        CScopedLock guard(list->lock);
        list->objects.PushBack(&resource->m_link);
        if (list->objects.Count() > list->peak)
            list->peak = list->objects.Count();
        return;
    }
    list = new SResourceClassList();
    list->peak = 1;
    list->objectSize = objectSize;
    // Needs no list lock: no other thread can find the list before it joins the table.
    list->objects.PushBack(&resource->m_link);
    m_classes.PushBack(SClassEntry{hash, list});
    m_classTableLock.Unlock();
}

void ResourceRegistry::DestroyNow(IResource* resource) {
    // Taken before the destructor, while the dynamic type is known. It is the start of the
    // complete object, which can differ from the IResource address and is what Mem::Free needs.
    void* whole = dynamic_cast<void*>(resource);
    resource->~IResource();
    Mem::Free(whole);
}

void ResourceRegistry::Release(IResource* resource) {
    u32 expected = 0;
    // Only the first call goes on. A reference taken and dropped while the resource waits in a
    // queue brings the count to 0 again, and would otherwise queue or destroy it twice.
    if (!resource || !resource->m_uReleaseOnce.compare_exchange_strong(expected, 1))
        return;

    const CTypeInfo* type = resource->GetTypeInfo();
    u32 hash = type ? type->NameHash().Value() : 0;
    m_classTableLock.Lock();
    if (SResourceClassList* list = FindClass(hash)) {
        CScopedLock guard(list->lock);
        resource->m_link.Unlink();
    }
    m_classTableLock.Unlock();

    if (m_bBudgetMode.load()) {
        CScopedLock guard(m_pendingLock);
        m_pending.PushBack(SPending{resource, kBudgetDelay});
        return;
    }
    u32 lane = resource->GetReleaseLane();
    // On the lane's own thread it need not wait for UpdateLane.
    if (lane < kLaneCount && Thread::GetCurrentId() != m_laneOwners[lane].load()) {
        CScopedLock guard(m_laneLocks[lane]);
        m_lanes[lane].PushBack(resource);
        return;
    }
    if (resource->IsBusy()) {
        // Retried by the next pass of the main queue instead of being lost.
        CScopedLock guard(m_pendingLock);
        m_pending.PushBack(SPending{resource, 0});
        return;
    }
    DestroyNow(resource);
    m_uReleased.fetch_add(1);
}

void ResourceRegistry::Update() {
    // One pass at a time, so no other pass removes entries; a call from within a destructor
    // returns at once.
    if (!Lock::TryAcquire(m_updateGuard))
        return;
    STimer& timer = m_timers[kMainTimer];
    timer.Start();
    m_pendingLock.Lock();
    u32 i = 0;
    while (!m_pending.IsEmpty() && i < m_pending.Count() && (!m_bBudgetMode.load() || timer.WithinBudget())) {
        SPending& entry = m_pending[i];
        if (m_bBudgetMode.load() && entry.delay > 0) {
            // A delay of 2 is counted down in two passes and the entry handled in the third, if
            // the budget lets each pass reach it.
            --entry.delay;
            ++i;
        } else {
            IResource* r = entry.resource;
            u32 lane = r->GetReleaseLane();
            if (lane >= kLaneCount) {
                // The entry stays queued meanwhile. Release only appends, so i still names r after
                // locking again, but the reference entry may be stale.
                m_pendingLock.Unlock();
                bool busy = r->IsBusy();
                if (!busy)
                    DestroyNow(r);
                m_pendingLock.Lock();
                if (busy) {
                    ++i;
                } else {
                    m_uReleased.fetch_add(1);
                    // The last entry fills the gap and i stays: from A, B, C at 0, the list
                    // becomes C, B and C is looked at next.
                    m_pending[i] = m_pending[m_pending.Count() - 1];
                    m_pending.PopBack();
                }
            } else {
                {
                    CScopedLock guard(m_laneLocks[lane]);
                    m_lanes[lane].PushBack(r);
                }
                m_pending[i] = m_pending[m_pending.Count() - 1];
                m_pending.PopBack();
            }
        }
        timer.Add();
    }
    timer.Stop();
    m_pendingLock.Unlock();
    Lock::Release(m_updateGuard);
}

// Needs to run one pass at a time per lane, because list[i] has to be the same resource after the
// lock was dropped.
void ResourceRegistry::UpdateLane(u32 lane) {
    if (lane >= kLaneCount)
        return;
    STimer& timer = m_timers[kLane0Timer + lane];
    PodArray<IResource*>& list = m_lanes[lane];
    m_laneLocks[lane].Lock();
    timer.Start();
    u32 i = 0;
    while (i < list.Count()) {
        IResource* r = list[i];
        m_laneLocks[lane].Unlock();
        bool busy = r->IsBusy();
        if (!busy)
            DestroyNow(r);
        m_laneLocks[lane].Lock();
        if (busy) {
            ++i;
        } else {
            m_uReleased.fetch_add(1);
            list[i] = list[list.Count() - 1];
            list.PopBack();
        }
        timer.Add();
        // Checked after an entry, so a pass over a filled lane tries at least one. A budget of 0
        // means no limit.
        if (list.IsEmpty() || (m_bBudgetMode.load() && timer.budget > 0 && timer.elapsed >= timer.budget))
            break;
    }
    timer.Stop();
    m_laneLocks[lane].Unlock();
}

bool ResourceRegistry::HasPendingReleases() {
    {
        // Looks in the order resources move. Update holds m_pendingLock while it passes one to a
        // lane, so a resource on its way is not missed.
        CScopedLock guard(m_pendingLock);
        if (!m_pending.IsEmpty())
            return true;
    }
    for (u32 lane = 0; lane < kLaneCount; ++lane) {
        CScopedLock guard(m_laneLocks[lane]);
        if (!m_lanes[lane].IsEmpty())
            return true;
    }
    return false;
}

void ResourceRegistry::NextFrame() {
    u32 n = m_uReleased.load();
    m_uReleasedLastFrame = n;
    // Subtracts instead of storing 0: if 5 were read and 2 more arrive meanwhile, those 2 count
    // for the next frame.
    m_uReleased.fetch_sub(n);
}

bool ResourceRegistry::AddPostBatchCallback(const Delegate<void()>& callback) {
    CScopedLock guard(m_callbackLock);
    if (m_uCallbackCount >= kMaxPostBatchCallbacks)
        return false;
    m_callbacks[m_uCallbackCount++] = callback;
    return true;
}

bool ResourceRegistry::HasPostBatchCallback(const Delegate<void()>& callback) {
    CScopedLock guard(m_callbackLock);
    for (u32 i = 0; i < m_uCallbackCount; ++i)
        if (m_callbacks[i] == callback)
            return true;
    return false;
}

void ResourceRegistry::RunPostBatchCallbacks() {
    Delegate<void()> copy[kMaxPostBatchCallbacks];
    u32 n;
    {
        // Copied so that callbacks run without the lock and may add others; those first run in the
        // next call.
        CScopedLock guard(m_callbackLock);
        n = m_uCallbackCount;
        for (u32 i = 0; i < n; ++i)
            copy[i] = m_callbacks[i];
    }
    for (u32 i = 0; i < n; ++i)
        copy[i]();
}

u32 ResourceRegistry::GetClassTableCount() {
    CScopedLock guard(m_classTableLock);
    return m_classes.Count();
}

u32 ResourceRegistry::GetClassTableCapacity() {
    CScopedLock guard(m_classTableLock);
    return m_classes.Capacity();
}

bool ResourceRegistry::GetClassCounts(HashName className, SClassCounts& out) {
    m_classTableLock.Lock();
    SResourceClassList* list = FindClass(className.Value());
    m_classTableLock.Unlock();
    if (!list)
        return false;
    CScopedLock guard(list->lock);
    out.live = list->objects.Count();
    out.peak = list->peak;
    out.objectSize = list->objectSize;
    return true;
}
