#pragma once
// Tracked creation: engine objects of registered classes are made through
// the resource registry, which counts them per class (live, peak, instance
// size) and keeps them listed until their final release.
#include "core/resource/resource_registry.h"

// Allocates T from the heap (the calling thread's current allocator when
// null), constructs it and hands it to out with a count of 1.
template <class T>
void TrackedNew(Pointer<T>& out, IAllocPool* heap = nullptr) {
    out = ResourceRegistry::Instance().Create<T>(heap);
}

namespace ObjectCensus {
// The counts of a class, by its registered name; false before its first
// object.
inline bool Counts(const CTypeInfo& type, ResourceRegistry::SClassCounts& out) {
    return ResourceRegistry::Instance().GetClassCounts(type.NameHash(), out);
}
}  // namespace ObjectCensus
