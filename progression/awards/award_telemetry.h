#pragma once
// What the awards need of the telemetry layer, which lies above this one and
// installs it: typed items (scalars and arrays) that the telemetry directory
// publishes and save storage keeps with the awards session, the session and
// session-context calls, and a look-up of any published item by its
// context's name. The dispatchers read the items on their own threads, so
// every read and write takes the item's own lock; a write marks each of the
// item's sinks changed. Without it the awards keep no progress.
#include "core/base/types.h"
#include "core/string/string.h"

// The value types of the telemetry directory an award can read or write.
enum class EAwardValueType : u8 { None, Bool, Int32, UInt32, Int64, UInt64, Float };

// One typed value.
struct SAwardValue {
    EAwardValueType eType = EAwardValueType::None;
    union {
        bool b;
        i32 i;
        u32 u;
        i64 l;
        u64 ul;
        f32 f;
    } v{.ul = 0};  // every byte: a value-initialised union zeroes only its first member

    static SAwardValue Of(bool x) { SAwardValue r; r.eType = EAwardValueType::Bool; r.v.b = x; return r; }
    static SAwardValue Of(i32 x) { SAwardValue r; r.eType = EAwardValueType::Int32; r.v.i = x; return r; }
    static SAwardValue Of(u32 x) { SAwardValue r; r.eType = EAwardValueType::UInt32; r.v.u = x; return r; }
    static SAwardValue Of(i64 x) { SAwardValue r; r.eType = EAwardValueType::Int64; r.v.l = x; return r; }
    static SAwardValue Of(u64 x) { SAwardValue r; r.eType = EAwardValueType::UInt64; r.v.ul = x; return r; }
    static SAwardValue Of(f32 x) { SAwardValue r; r.eType = EAwardValueType::Float; r.v.f = x; return r; }

    // As an award's progress: bool 0/1, the integer types cut to 32 bits,
    // a float truncated (negative and NaN give 0); None gives 0.
    u32 AsU32() const {
        switch (eType) {
            case EAwardValueType::Bool: return v.b ? 1u : 0u;
            case EAwardValueType::Int32: return u32(v.i);
            case EAwardValueType::UInt32: return v.u;
            case EAwardValueType::Int64: return u32(v.l);
            case EAwardValueType::UInt64: return u32(v.ul);
            case EAwardValueType::Float:
                return v.f > 0.0f ? (v.f < 4294967296.0f ? u32(v.f) : 0xFFFFFFFFu) : 0u;
            default: return 0;
        }
    }
    i64 AsI64() const {
        switch (eType) {
            case EAwardValueType::Bool: return v.b ? 1 : 0;
            case EAwardValueType::Int32: return v.i;
            case EAwardValueType::UInt32: return v.u;
            case EAwardValueType::Int64: return v.l;
            case EAwardValueType::UInt64: return i64(v.ul);
            case EAwardValueType::Float: return i64(v.f);
            default: return 0;
        }
    }
};

// One scalar item. Set and Add convert the given value to the item's type.
class IAwardScalarItem {
public:
    virtual ~IAwardScalarItem() = default;
    virtual EAwardValueType GetType() const = 0;
    // Under (name, group); a registered item leaves its old names first.
    virtual void Register(const char* name, const char* group) = 0;
    virtual void Unregister() = 0;
    virtual bool IsRegistered() const = 0;
    // Under the lock.
    virtual SAwardValue Get() const = 0;
    // Under the lock, marking every sink changed; skipped (false) while the
    // item is not registered.
    virtual bool Set(const SAwardValue& value) = 0;
    // Adds in one hold of the lock; skipped (false) while not registered.
    virtual bool Add(const SAwardValue& value) = 0;
};

// A list of a fixed capacity of one element type.
class IAwardArrayItem {
public:
    virtual ~IAwardArrayItem() = default;
    virtual EAwardValueType GetElementType() const = 0;
    virtual u32 Capacity() const = 0;
    virtual void Register(const char* name, const char* group) = 0;
    virtual void Unregister() = 0;
    virtual bool IsRegistered() const = 0;
    // The count becomes min(count, capacity); new elements are 0; every
    // sink is marked changed.
    virtual void Resize(u32 count) = 0;
    virtual u32 Count() const = 0;
    // Under the lock; a value of the element type, 0 at or past the count.
    virtual SAwardValue GetAt(u32 index) const = 0;
    // Under the lock, marking every sink changed; the count grows to cover
    // the index. False past the capacity or while not registered.
    virtual bool SetAt(u32 index, const SAwardValue& value) = 0;
};

// What a look-up by name found.
struct SAwardTelemetryReading {
    // The scalar's type, or an array's element type; None for the types an
    // award cannot read (texts, enumerations, ...).
    EAwardValueType eType = EAwardValueType::None;
    bool bArray = false;
    u32 uCount = 0;  // an array's elements
    // The scalar, or the array's element at the index asked for when it
    // is below the count (else 0 of the element type).
    SAwardValue tValue;
};

class IAwardTelemetry {
public:
    virtual ~IAwardTelemetry() = default;

    // Unregistered, holding 0 (an empty list); the caller owns them. Null
    // for EAwardValueType::None or a capacity of 0.
    virtual IAwardScalarItem* MakeScalar(EAwardValueType type) = 0;
    // A scalar that save storage neither stores nor puts back: it starts
    // from its first value in every session.
    virtual IAwardScalarItem* MakeTelemetryOnlyScalar(EAwardValueType type) { return MakeScalar(type); }
    virtual IAwardArrayItem* MakeArray(EAwardValueType element, u32 capacity) = 0;
    // An array that save storage neither stores nor puts back.
    virtual IAwardArrayItem* MakeTelemetryOnlyArray(EAwardValueType element, u32 capacity) {
        return MakeArray(element, capacity);
    }

    // The user's session of that instance: 0 opens it, 1 closes it.
    virtual void PostSession(i32 action, u32 user, const char* session, const char* instance) = 0;
    // 0 puts the stored values of the session's registered items back;
    // 1 hands them over for storage before they leave the session.
    virtual void PostSessionData(i32 action, u32 user, const char* session, const char* instance) = 0;
    // A session context; its id is the group the session's items register
    // in while it is held. Null without a user or session.
    virtual void* CreateContext(u32 user, const char* session, const char* instance) = 0;
    virtual const char* GetContextId(void* context) = 0;
    virtual void ReleaseContext(void* context) = 0;
    // The device's sessions (no user suffix), kept in the given user's save;
    // the context only for the primary user.
    // Without a telemetry layer of their own they do nothing.
    virtual void PostGlobalSession(i32 /*action*/, u32 /*user*/, const char* /*session*/) {}
    virtual void PostGlobalSessionData(i32 /*action*/, u32 /*user*/, const char* /*session*/) {}
    virtual void* CreateGlobalContext(u32 /*user*/, const char* /*session*/) { return nullptr; }

    // The name a session's context has for the user (or the global one when
    // global is set), with an empty instance.
    virtual CFixedString<85> FormContextName(u32 user, const char* session, bool global) = 0;
    // Looks the item up in the directory under that context name; false
    // when there is no directory or no such item.
    virtual bool ReadItem(const char* contextName, const char* item, u32 index, SAwardTelemetryReading& out) = 0;

    static IAwardTelemetry* Get();
    // Null removes it.
    static void Install(IAwardTelemetry* telemetry);
};
