#pragma once
// Render objects that share one state by name. The cache, made on first
// use, pairs each hashed name with the state its objects share; the live
// list holds every render object not yet destroyed.
#include "core/base/types.h"
#include "core/hash/hash_name.h"
#include "core/ref/ref_counted.h"
#include "core/thread/lock.h"

#include <vector>

class IAllocPool;
class CRenderObject;

// What the render objects of one name share: its own lock, the objects
// using it, how many they are and the most there ever were at once.
class CRenderObjectShared {
public:
    explicit CRenderObjectShared(HashName name) : m_name(name) {}
    CRenderObjectShared(const CRenderObjectShared&) = delete;
    CRenderObjectShared& operator=(const CRenderObjectShared&) = delete;

    HashName GetName() const { return m_name; }
    CMutex& GetLock() { return m_lock; }
    u32 GetUserCount();
    u32 GetPeakCount();
    bool HasUser(const CRenderObject* object);

private:
    friend class RenderObjectCache;
    friend class CRenderObject;
    void Join(CRenderObject* object);
    void Leave(CRenderObject* object);

    HashName m_name;
    CMutex m_lock;
    std::vector<CRenderObject*> m_aUsers;
    u32 m_uUserCount = 0;
    u32 m_uPeakCount = 0;
};

class CRenderObject : public CRefCounted {
public:
    CRenderObject(HashName name, IAllocPool* heap) : m_name(name), m_pHeap(heap) {}
    ~CRenderObject() override;
    CRenderObject(const CRenderObject&) = delete;
    CRenderObject& operator=(const CRenderObject&) = delete;

    // Back to the heap it came from.
    void Destroy() override;

    HashName GetName() const { return m_name; }
    // Set once, under the cache's lock, before the object is handed out.
    CRenderObjectShared* GetShared() const { return m_pShared; }

private:
    friend class RenderObjectCache;

    HashName m_name;
    IAllocPool* m_pHeap;
    CRenderObjectShared* m_pShared = nullptr;
    bool m_bLive = false;
};

// The program-wide cache. Its states live as long as the program: an
// object's state may be looked up by name after its last user went.
class RenderObjectCache {
public:
    static constexpr u32 kMinGrowth = 16;

    // The cache, made on first use.
    static RenderObjectCache& Instance();

    // A new render object of the name (from the heap when one is given,
    // else the current allocator), entered in the live list and handed out
    // with one reference; it joins the name's state, made when the name has
    // none. Null when the allocation fails.
    static Pointer<CRenderObject> Acquire(HashName name, IAllocPool* heap = nullptr);

    // The state of the name; null when there is none.
    CRenderObjectShared* Find(HashName name);
    u32 GetCount();
    u32 GetCapacity();
    bool IsLive(const CRenderObject* object);
    u32 GetLiveCount();

private:
    friend class CRenderObject;
    RenderObjectCache() = default;
    CRenderObjectShared* FindLocked(HashName name);
    void RemoveLive(CRenderObject* object);

    struct SEntry {
        HashName m_name;
        CRenderObjectShared* m_pShared;
    };
    CMutex m_lock;
    std::vector<SEntry> m_aEntries;
    std::vector<CRenderObject*> m_aLive;
};
