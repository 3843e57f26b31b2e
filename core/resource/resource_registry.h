#pragma once
// The process-wide registry of live resources, by class, and of their
// deferred destruction.
//
// A resource whose last reference went is destroyed at once, or queued for
// a number of passes (budget mode), or handed to the release list of the
// thread that must destroy it (lane 0 the Game Loop, lane 1 the render
// thread), or retried while it reports itself busy. The Game Loop runs the
// main queue and lane 0 once per frame; the render thread runs lane 1.
#include "core/base/delegate.h"
#include "core/containers/pod_array.h"
#include "core/memory/mem.h"
#include "core/resource/resource.h"
#include "core/thread/lock.h"
#include "core/thread/thread.h"

#include <atomic>
#include <new>
#include <utility>

class ResourceRegistry {
public:
    static constexpr u32 kLaneCount = 2;
    static constexpr u32 kBudgetDelay = 2;
    static constexpr u32 kMaxPostBatchCallbacks = 3;

    ResourceRegistry();
    ~ResourceRegistry();
    ResourceRegistry(const ResourceRegistry&) = delete;
    ResourceRegistry& operator=(const ResourceRegistry&) = delete;

    // The program's registry: created by whichever of the start-up and the
    // render device needs it first. Get answers null when there is none
    // (after waiting for a creation in progress).
    static ResourceRegistry& Instance();
    static ResourceRegistry* Get();
    static void DestroyInstance();

    // Allocates T from the heap (the allocator stack when null), constructs
    // it, takes a reference and enters it in its class list.
    template <class T, class... Args>
    Pointer<T> Create(IAllocPool* heap, Args&&... args) {
        void* block = heap ? heap->Alloc(sizeof(T), alignof(T) > Mem::kMinAlignment ? alignof(T) : Mem::kMinAlignment,
                                         0, 0, "resource")
                           : Mem::Alloc(sizeof(T));
        if (!block)
            return Pointer<T>();
        T* object = new (block) T(std::forward<Args>(args)...);
        Pointer<T> ref(object);
        Enter(object, u32(sizeof(T)));
        return ref;
    }

    // The final release (IResource::Destroy). A second call does nothing.
    void Release(IResource* resource);
    // Runs the main queue; skipped when another thread is running it.
    void Update();
    // Runs a lane's list; on the lane's thread.
    void UpdateLane(u32 lane);
    bool HasPendingReleases();
    // Released last frame = what was released since the previous call.
    void NextFrame();

    void SetLaneOwner(u32 lane, ThreadId thread);
    ThreadId GetLaneOwner(u32 lane) const;

    void SetBudgetMode(bool on) { m_bBudgetMode.store(on); }
    bool GetBudgetMode() const { return m_bBudgetMode.load(); }
    void SetPerFrameUpdate(bool on) { m_bPerFrameUpdate.store(on); }
    bool GetPerFrameUpdate() const { return m_bPerFrameUpdate.load(); }
    void SetPostBatchSync(bool on) { m_bPostBatchSync.store(on); }
    bool GetPostBatchSync() const { return m_bPostBatchSync.load(); }
    // Seconds per pass; 0 or less: no limit.
    void SetMainBudget(f32 seconds) { m_timers[kMainTimer].budget = seconds; }
    void SetLaneBudget(u32 lane, f32 seconds) {
        if (lane < kLaneCount)
            m_timers[kLane0Timer + lane].budget = seconds;
    }

    // Up to three callbacks for the asset loader; false when full.
    bool AddPostBatchCallback(const Delegate<void()>& callback);
    bool HasPostBatchCallback(const Delegate<void()>& callback);
    u32 PostBatchCallbackCount() const { return m_uCallbackCount; }
    void RunPostBatchCallbacks();

    u32 ReleasedCount() const { return m_uReleased.load(); }
    u32 ReleasedLastFrame() const { return m_uReleasedLastFrame; }

    struct SClassCounts {
        u32 live = 0;
        u32 peak = 0;
        u32 objectSize = 0;
    };
    // False when the class never had a live object.
    bool GetClassCounts(HashName className, SClassCounts& out);
    // The class table: classes that had a live object, and its room.
    u32 GetClassTableCount();
    u32 GetClassTableCapacity();

private:
    struct SResourceClassList {
        CMutex lock;
        u32 peak = 0;
        u32 objectSize = 0;
        CIntrusiveList objects;
    };
    struct SClassEntry {
        u32 hash;
        SResourceClassList* list;
    };
    struct SPending {
        IResource* resource;
        u32 delay;
    };
    struct STimer {
        f64 elapsed = 0;
        bool stopped = false;
        u64 ticksPerSecond = 1;
        u64 lastTick = 0;
        f32 budget = 0;
        void Start();
        void Add();
        void Stop();
        bool WithinBudget() const { return budget <= 0 || elapsed < budget; }
    };
    enum { kMainTimer = 0, kLane0Timer = 1 };

    void Enter(IResource* resource, u32 objectSize);
    SResourceClassList* FindClass(u32 hash);
    void DestroyNow(IResource* resource);

    std::atomic<u32> m_uReleased{0};
    u32 m_uReleasedLastFrame = 0;
    CMutex m_callbackLock;
    CMutex m_classTableLock;
    CMutex m_pendingLock;
    CMutex m_updateGuard;
    CMutex m_laneLocks[kLaneCount];
    PodArray<SClassEntry> m_classes;
    PodArray<SPending> m_pending;
    std::atomic<bool> m_bBudgetMode{false};
    std::atomic<bool> m_bPerFrameUpdate{true};
    std::atomic<bool> m_bPostBatchSync{false};
    PodArray<IResource*> m_lanes[kLaneCount];
    Delegate<void()> m_callbacks[kMaxPostBatchCallbacks];
    u32 m_uCallbackCount = 0;
    STimer m_timers[1 + kLaneCount];
    std::atomic<ThreadId> m_laneOwners[kLaneCount];
};
