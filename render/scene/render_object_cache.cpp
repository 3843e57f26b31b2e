/*
 * Hands out render objects and lets those acquired under the same name share one state record.
 * Acquire makes a new object on each call, lists it as live, then finds or creates the state for
 * its name and joins it. The object's destructor undoes both listings. The cache and each state
 * have a lock of their own, and Acquire takes the state's lock while holding the cache's, so code
 * holding a state's lock must not ask for the cache's.
 */
#include "render/scene/render_object_cache.h"

#include "core/memory/alloc_pool.h"
#include "core/memory/mem.h"

#include <algorithm>
#include <atomic>
#include <new>

namespace {

// Guards the cache's making; the cache then keeps a lock of its own.
CMutex& CreationLock() {
    static CMutex lock;
    return lock;
}

// Initialised at compile time, so it is valid even if another file's static constructor asks for
// the cache first.
std::atomic<RenderObjectCache*> s_cache{nullptr};

// Removes the first match only; an object that is not listed is ignored.
void Erase(std::vector<CRenderObject*>& list, const CRenderObject* object) {
    auto it = std::find(list.begin(), list.end(), object);
    if (it != list.end()) list.erase(it);
}

}  // namespace

// ---------------------------------------------------------------- the state

u32 CRenderObjectShared::GetUserCount() {
    CScopedLock hold(m_lock);
    return m_uUserCount;
}

u32 CRenderObjectShared::GetPeakCount() {
    CScopedLock hold(m_lock);
    return m_uPeakCount;
}

bool CRenderObjectShared::HasUser(const CRenderObject* object) {
    CScopedLock hold(m_lock);
    return std::find(m_aUsers.begin(), m_aUsers.end(), object) != m_aUsers.end();
}

// There is no check for duplicates: joining twice lists and counts the object twice.
void CRenderObjectShared::Join(CRenderObject* object) {
    CScopedLock hold(m_lock);
    m_aUsers.push_back(object);
    ++m_uUserCount;
    m_uPeakCount = std::max(m_uPeakCount, m_uUserCount);
}

// The peak stays as it was, and the state is not freed when its last user leaves. The test keeps
// an unsigned count of 0 from wrapping round.
void CRenderObjectShared::Leave(CRenderObject* object) {
    CScopedLock hold(m_lock);
    Erase(m_aUsers, object);
    if (m_uUserCount) --m_uUserCount;
}

// --------------------------------------------------------------- the object

CRenderObject::~CRenderObject() {
    // A destroyed object must not stay listed: its state and the live list
    // would hand out a dangling pointer.
    if (m_pShared) m_pShared->Leave(this);
    // Leave has already let go of the state's lock, so the two locks are never nested in the
    // reverse of Acquire's order.
    if (m_bLive) RenderObjectCache::Instance().RemoveLive(this);
}

void CRenderObject::Destroy() {
    // The heap pointer is copied first because the member is gone once the destructor has run.
    if (IAllocPool* heap = m_pHeap) {
        this->~CRenderObject();
        heap->Free(this, 0, 0, nullptr);
        return;
    }
    delete this;
}

// ---------------------------------------------------------------- the cache

RenderObjectCache& RenderObjectCache::Instance() {
    if (RenderObjectCache* cache = s_cache.load(std::memory_order_acquire)) return *cache;
    CScopedLock hold(CreationLock());
    // Checked again under the lock, as another thread may have made the cache in between. The
    // mutex gives the ordering, so a relaxed load is enough.
    RenderObjectCache* cache = s_cache.load(std::memory_order_relaxed);
    if (!cache) {
        // Kept to the end of the program: objects released during exit
        // still leave it.
        cache = new RenderObjectCache();
        s_cache.store(cache, std::memory_order_release);
    }
    return *cache;
}

// Returns a null pointer when memory for the object runs out, before anything is listed.
Pointer<CRenderObject> RenderObjectCache::Acquire(HashName name, IAllocPool* heap) {
    RenderObjectCache& cache = Instance();
    CRenderObject* object = nullptr;
    if (heap) {
        void* block = heap->Alloc(sizeof(CRenderObject), std::max<size_t>(alignof(CRenderObject), Mem::kMinAlignment),
                                  0, 0, "render object");
        if (!block) return Pointer<CRenderObject>();
        object = new (block) CRenderObject(name, heap);
    } else {
        object = new (std::nothrow) CRenderObject(name, nullptr);
        if (!object) return Pointer<CRenderObject>();
    }
    Pointer<CRenderObject> ref(object);

    CScopedLock hold(cache.m_lock);
    cache.m_aLive.push_back(object);
    object->m_bLive = true;
    // Search and insertion share one hold of the lock, so two threads acquiring the same name
    // cannot create two states.
    CRenderObjectShared* shared = cache.FindLocked(name);
    if (!shared) {
        shared = new CRenderObjectShared(name);
        std::vector<SEntry>& entries = cache.m_aEntries;
        if (entries.size() == entries.capacity())
            entries.reserve(entries.capacity() + std::max<size_t>(entries.size() / 2, kMinGrowth));
        entries.push_back(SEntry{name, shared});
    }
    shared->Join(object);
    object->m_pShared = shared;
    return ref;
}

// The caller must hold m_lock. Names match by hash value alone.
CRenderObjectShared* RenderObjectCache::FindLocked(HashName name) {
    for (const SEntry& e : m_aEntries)
        if (e.m_name.Value() == name.Value() && e.m_pShared) return e.m_pShared;
    return nullptr;
}

CRenderObjectShared* RenderObjectCache::Find(HashName name) {
    CScopedLock hold(m_lock);
    return FindLocked(name);
}

u32 RenderObjectCache::GetCount() {
    CScopedLock hold(m_lock);
    return u32(m_aEntries.size());
}

u32 RenderObjectCache::GetCapacity() {
    CScopedLock hold(m_lock);
    return u32(m_aEntries.capacity());
}

// Compares addresses without reading the object, so a stale pointer may be asked about; a newer
// object at the same address would answer true.
bool RenderObjectCache::IsLive(const CRenderObject* object) {
    CScopedLock hold(m_lock);
    return std::find(m_aLive.begin(), m_aLive.end(), object) != m_aLive.end();
}

u32 RenderObjectCache::GetLiveCount() {
    CScopedLock hold(m_lock);
    return u32(m_aLive.size());
}

void RenderObjectCache::RemoveLive(CRenderObject* object) {
    CScopedLock hold(m_lock);
    Erase(m_aLive, object);
}
