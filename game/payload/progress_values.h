#pragma once
// Progress values a content object holds while a user's progress is open:
// the telemetry directory publishes them, so the telemetry dispatchers read
// them on their own threads and save storage keeps them with the session.
// The progression layer makes them (through the telemetry layer, which
// game/ cannot name) and registers them; the object holding one owns it.
// Every read and write takes the value's own lock.
#include "core/base/types.h"

class IProgressValue {
public:
    virtual ~IProgressValue() = default;
    // Under (name, group) with a first value; a registered value leaves its
    // old names first.
    virtual void Register(const char* name, const char* group, i32 value) = 0;
    virtual void Unregister() = 0;
    virtual bool IsRegistered() const = 0;
    virtual i32 Get() const = 0;
    // Marks every sink changed.
    virtual void Set(i32 value) = 0;
    // Stores the value when it is greater than the one held, in one hold of
    // the lock (marking every sink changed); true when stored.
    virtual bool Raise(i32 value) = 0;
};

// A list of flags of a fixed capacity.
class IProgressFlags {
public:
    virtual ~IProgressFlags() = default;
    virtual u32 Capacity() const = 0;
    virtual void Register(const char* name, const char* group) = 0;
    virtual void Unregister() = 0;
    virtual bool IsRegistered() const = 0;
    // False flags appended up to the capacity (flags held stay), every sink
    // marked changed.
    virtual void Fill() = 0;
    // No flags held, every sink marked changed.
    virtual void Clear() = 0;
    virtual u32 Count() const = 0;
    // False at or past the count.
    virtual bool Get(u32 index) const = 0;
    // False past the capacity; the count grows to cover the index.
    virtual bool Set(u32 index, bool value) = 0;
};
