#pragma once
// The base of every GPU-side object: reference counted, entered by class in
// the resource registry, and destroyed on the thread that owns its GL
// objects (lane 1, the render thread, for those that own any).
#include "core/memory/alloc_pool.h"
#include "core/resource/resource_registry.h"

class IRenderResource : public IResource {
    ENGINE_TYPE(IRenderResource)
public:
    static constexpr i32 kAnyThread = -1;
    static constexpr i32 kRenderThread = 1;

    virtual const char* GetName() const { return "Unknown"; }
    // Deletes the class's own GL objects; 0 when the object may be destroyed.
    // Destructors release what is left, on the owner thread.
    virtual u32 ReleaseGpuObjects() { return 0; }
    virtual u64 GetMemorySize() const { return 0; }
    virtual i32 GetOwnerThread() const { return kAnyThread; }

    u32 GetReleaseLane() const override {
        const i32 t = GetOwnerThread();
        return t < 0 ? kAnyLane : u32(t);
    }
};

namespace RenderResource {
// The factory of every render class: allocates from the heap (the allocator
// stack when null), constructs, takes the first reference and enters the
// object in its class list.
template <class T>
Pointer<T> Create(IAllocPool* heap = nullptr) {
    return ResourceRegistry::Instance().Create<T>(heap);
}

// Live and peak count of a class; zeros when it never had an instance.
ResourceRegistry::SClassCounts Counts(const char* className);
}  // namespace RenderResource
