/*
 * Implements the awards' telemetry interface with typed scalar and array items, each of which can
 * be stored with the session or kept out of storage. An item converts an SAwardValue to its own
 * type and hands it to a telemetry value or sized array, which does the locking. Most session and
 * context calls go straight to UserSessionCalls, with separate global forms that pass a false
 * flag. ReadItem looks up any published provider by context and item name and copies one reading
 * out of it.
 */
#include "telemetry/sessions/award_telemetry_bridge.h"

#include "telemetry/directory/telemetry_values.h"
#include "telemetry/sessions/session_context.h"
#include "telemetry/sessions/user_session_calls.h"

#include <limits>
#include <type_traits>
#include <memory>

namespace {

constexpr u32 kNoUser = 0xFFFFFFFFu;
// A sink no route names: reading through it marks nothing read.
constexpr u32 kNoSink = 0xFFFFFFFFu;

// Reads just the union member that eType names, as the others hold nothing meaningful. A value of
// no type converts to T().
template <typename T>
T Convert(const SAwardValue& value) {
    switch (value.eType) {
        case EAwardValueType::Bool: return T(value.v.b ? 1 : 0);
        case EAwardValueType::Int32: return T(value.v.i);
        case EAwardValueType::UInt32: return T(value.v.u);
        case EAwardValueType::Int64: return T(value.v.l);
        case EAwardValueType::UInt64: return T(value.v.ul);
        case EAwardValueType::Float:
            if constexpr (std::is_same_v<T, bool>) {
                return value.v.f != 0.0f;
            } else if constexpr (std::is_floating_point_v<T>) {
                return T(value.v.f);
            } else {
                // Truncated, held to the type's range (NaN gives 0).
                const f64 f = value.v.f;
                // NaN is the one value not equal to itself. It would fail both range tests below
                // and reach the cast, whose result would be undefined.
                if (!(f == f)) return T(0);
                // Converting to u32, -3.7 stops here and gives 0, while to i32 it passes both
                // tests and is truncated to -3.
                if (f <= f64(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
                // The test must include equality. The largest i64 has no exact f64 form and rounds
                // up to 2^63, one past the range, so a value equal to that limit can't be cast and
                // has to return the maximum.
                if (f >= f64(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
                return T(f);
            }
        default: return T();
    }
}

template <typename T>
SAwardValue Wrap(T v) {
    return SAwardValue::Of(v);
}

template <typename T>
constexpr EAwardValueType TypeOf() {
    if constexpr (std::is_same_v<T, bool>) return EAwardValueType::Bool;
    else if constexpr (std::is_same_v<T, i32>) return EAwardValueType::Int32;
    else if constexpr (std::is_same_v<T, u32>) return EAwardValueType::UInt32;
    else if constexpr (std::is_same_v<T, i64>) return EAwardValueType::Int64;
    else if constexpr (std::is_same_v<T, u64>) return EAwardValueType::UInt64;
    else return EAwardValueType::Float;
}

// Turns the directory's field codes into award types. A collection code, or one not listed, gives
// None.
EAwardValueType TypeOfCode(u32 code) {
    switch (code) {
        case kFieldBool: return EAwardValueType::Bool;
        case kFieldInt32: return EAwardValueType::Int32;
        case kFieldUInt32: return EAwardValueType::UInt32;
        case kFieldInt64: return EAwardValueType::Int64;
        case kFieldUInt64: return EAwardValueType::UInt64;
        case kFieldFloat: return EAwardValueType::Float;
        default: return EAwardValueType::None;
    }
}

// Reads a value of that type code at the address.
SAwardValue ReadAt(u32 code, const void* at) {
    if (!at) return SAwardValue();
    switch (code) {
        case kFieldBool: return Wrap(*static_cast<const bool*>(at));
        case kFieldInt32: return Wrap(*static_cast<const i32*>(at));
        case kFieldUInt32: return Wrap(*static_cast<const u32*>(at));
        case kFieldInt64: return Wrap(*static_cast<const i64*>(at));
        case kFieldUInt64: return Wrap(*static_cast<const u64*>(at));
        case kFieldFloat: return Wrap(*static_cast<const f32*>(at));
        default: return SAwardValue();
    }
}

// A scalar whose read-modify-write happens in one hold of its lock.
template <typename T>
class CScalarValue final : public TelemetryValue<T> {
public:
    // The flag is fixed at construction and affects storage alone: reads, writes and registration
    // work the same either way.
    explicit CScalarValue(bool stored = true) : m_bStored(stored) {}
    // A value that is not stored writes nothing and takes nothing back.
    bool LoadStored(const u8* data, u32 size) override {
        // For a value that is not stored, this returns false without looking at the data.
        return m_bStored && TelemetryValue<T>::LoadStored(data, size);
    }
    void SaveStored(std::string& out) override {
        if (m_bStored) TelemetryValue<T>::SaveStored(out);
    }
    T Read() const { return this->GetLocked(); }
    // ApplyPending comes before Store, as in Increase, so the new value is the last one written in
    // this hold of the lock.
    void Write(T v) {
        this->m_lock.Lock();
        this->ApplyPending();
        this->Store(v);
        this->MarkAllChanged();
        this->ReleaseLock();
    }
    // Converts the amount to T before adding. A u32 holding 10 that is increased by the float 2.9
    // becomes 12, as the fraction is cut from the amount.
    void Increase(const SAwardValue& by) {
        this->m_lock.Lock();
        this->ApplyPending();
        const T held = this->Get();
        T next;
        // A bool can only be switched on here. For the unsigned types the sum wraps: an Int32 of
        // -1 added to a u32 of 10 converts to 4294967295 and gives 9, whereas a Float of -1 is
        // held to 0 and adds nothing.
        if constexpr (std::is_same_v<T, bool>) next = held || Convert<bool>(by);
        else next = T(held + Convert<T>(by));
        this->Store(next);
        this->MarkAllChanged();
        this->ReleaseLock();
    }

private:
    bool m_bStored;
};

template <typename T>
class CScalarItem final : public IAwardScalarItem {
public:
    explicit CScalarItem(bool stored = true) : m_value(stored) {}
    EAwardValueType GetType() const override { return TypeOf<T>(); }
    // Reads the held value under the lock and hands it to Publish. The read is complete, and its
    // lock released, before Publish starts.
    void Register(const char* name, const char* group) override { m_value.Publish(name, group, m_value.Read()); }
    void Unregister() override { m_value.Unregister(); }
    bool IsRegistered() const override { return m_value.IsRegistered(); }
    SAwardValue Get() const override { return Wrap(m_value.Read()); }
    // Writes count only while the item is registered; before that, Set and Add return false and
    // change nothing. Get has no such condition.
    bool Set(const SAwardValue& value) override {
        if (!m_value.IsRegistered()) return false;
        m_value.Write(Convert<T>(value));
        return true;
    }
    bool Add(const SAwardValue& value) override {
        if (!m_value.IsRegistered()) return false;
        m_value.Increase(value);
        return true;
    }

private:
    CScalarValue<T> m_value;
};

// A thin adapter: capacity, locking and storing are left to TelemetrySizedArray, and this class
// adds the value conversion and the registration check.
template <typename T>
class CArrayItem final : public IAwardArrayItem {
public:
    CArrayItem(u32 capacity, bool stored) : m_list(capacity, stored) {}
    EAwardValueType GetElementType() const override { return TypeOf<T>(); }
    u32 Capacity() const override { return m_list.Capacity(); }
    void Register(const char* name, const char* group) override { m_list.Register(name, group); }
    void Unregister() override { m_list.Unregister(); }
    bool IsRegistered() const override { return m_list.IsRegistered(); }
    void Resize(u32 count) override { m_list.Resize(count); }
    u32 Count() const override { return m_list.CountLocked(); }
    SAwardValue GetAt(u32 index) const override { return Wrap(m_list.GetLocked(index)); }
    // Once registered, the answer is the list's own, so false can also mean that the list refused
    // the index.
    bool SetAt(u32 index, const SAwardValue& value) override {
        if (!m_list.IsRegistered()) return false;
        return m_list.SetAt(index, Convert<T>(value));
    }

private:
    TelemetrySizedArray<T> m_list;
};

}  // namespace

// Relies on the items' default argument, which makes them stored. Int64 is supported here, and
// None gives null.
IAwardScalarItem* CAwardTelemetryBridge::MakeScalar(EAwardValueType type) {
    switch (type) {
        case EAwardValueType::Bool: return new CScalarItem<bool>();
        case EAwardValueType::Int32: return new CScalarItem<i32>();
        case EAwardValueType::UInt32: return new CScalarItem<u32>();
        case EAwardValueType::Int64: return new CScalarItem<i64>();
        case EAwardValueType::UInt64: return new CScalarItem<u64>();
        case EAwardValueType::Float: return new CScalarItem<f32>();
        default: return nullptr;
    }
}

// The same types as MakeScalar, but built with the stored flag off: such items write nothing to a
// save and take nothing back from one.
IAwardScalarItem* CAwardTelemetryBridge::MakeTelemetryOnlyScalar(EAwardValueType type) {
    switch (type) {
        case EAwardValueType::Bool: return new CScalarItem<bool>(false);
        case EAwardValueType::Int32: return new CScalarItem<i32>(false);
        case EAwardValueType::UInt32: return new CScalarItem<u32>(false);
        case EAwardValueType::Int64: return new CScalarItem<i64>(false);
        case EAwardValueType::UInt64: return new CScalarItem<u64>(false);
        case EAwardValueType::Float: return new CScalarItem<f32>(false);
        default: return nullptr;
    }
}

namespace {
// Shared by the two array factories, which differ just in the stored flag. A capacity of zero
// gives null, and no upper limit is applied here.
IAwardArrayItem* MakeList(EAwardValueType element, u32 capacity, bool stored) {
    if (capacity == 0) return nullptr;
    switch (element) {
        case EAwardValueType::Bool: return new CArrayItem<bool>(capacity, stored);
        case EAwardValueType::Int32: return new CArrayItem<i32>(capacity, stored);
        case EAwardValueType::UInt32: return new CArrayItem<u32>(capacity, stored);
        case EAwardValueType::Int64: return new CArrayItem<i64>(capacity, stored);
        case EAwardValueType::UInt64: return new CArrayItem<u64>(capacity, stored);
        case EAwardValueType::Float: return new CArrayItem<f32>(capacity, stored);
        default: return nullptr;
    }
}
}  // namespace

IAwardArrayItem* CAwardTelemetryBridge::MakeArray(EAwardValueType element, u32 capacity) {
    return MakeList(element, capacity, true);
}

IAwardArrayItem* CAwardTelemetryBridge::MakeTelemetryOnlyArray(EAwardValueType element, u32 capacity) {
    return MakeList(element, capacity, false);
}

// Passes its arguments on unchanged, so any check of the user or the names is up to
// UserSessionCalls.
void CAwardTelemetryBridge::PostSession(i32 action, u32 user, const char* session, const char* instance) {
    UserSessionCalls::PostSession(action, user, session, instance);
}

void CAwardTelemetryBridge::PostSessionData(i32 action, u32 user, const char* session, const char* instance) {
    UserSessionCalls::PostSessionData(action, user, session, instance);
}

void* CAwardTelemetryBridge::CreateContext(u32 user, const char* session, const char* instance) {
    return UserSessionCalls::CreateContext(user, session, instance);
}

const char* CAwardTelemetryBridge::GetContextId(void* context) { return UserSessionCalls::GetContextId(context); }

void CAwardTelemetryBridge::ReleaseContext(void* context) { UserSessionCalls::ReleaseContext(context); }

// Differs from PostSession in passing an empty instance and a final false, an argument that the
// ordinary call leaves at its default.
void CAwardTelemetryBridge::PostGlobalSession(i32 action, u32 user, const char* session) {
    UserSessionCalls::PostSession(action, user, session, "", false);
}

void CAwardTelemetryBridge::PostGlobalSessionData(i32 action, u32 user, const char* session) {
    UserSessionCalls::PostSessionData(action, user, session, "", false);
}

// The kNoUser test is needed beside the primary user test: if there were no primary user and
// GetPrimaryUser returned that same value, the comparison alone would let it through.
void* CAwardTelemetryBridge::CreateGlobalContext(u32 user, const char* session) {
    // A context without the user suffix names the primary user's session.
    if (user == kNoUser || !session || user != TelemetrySession::GetPrimaryUser()) return nullptr;
    // Create is not given the user, which is why the check above must come first. The result stays
    // null if Create sets nothing.
    TelemetrySessionContext* out = nullptr;
    TelemetrySessionContext::Create(out, CFixedString<64>(session), CFixedString<64>(""));
    return out;
}

// Lets a session record build the id instead of joining the text here, so the name follows the
// record's own rule. A null session counts as empty text.
CFixedString<85> CAwardTelemetryBridge::FormContextName(u32 user, const char* session, bool global) {
    TelemetrySessionRecord record;
    record.Set(user, session ? session : "", "", global);
    return record.m_szId;
}

bool CAwardTelemetryBridge::ReadItem(const char* contextName, const char* item, u32 index,
                                     SAwardTelemetryReading& out) {
    // Cleared before any check, so a false return leaves a default reading and not the caller's
    // old one.
    out = SAwardTelemetryReading();
    if (!contextName || !item || !ServiceRegistry::Exists()) return false;
    TelemetryDirectory* directory = TelemetryDirectory::Find();
    TelemetryProvider* provider = directory ? directory->GetProvider(item, contextName) : nullptr;
    if (!provider) return false;
    u32 code = 0;
    bool changed = false;
    // Under the item's lock, as a reader of no route.
    provider->BeginRead(code, kNoSink, changed);
    // The code from BeginRead decides only between list and single value; the element or value
    // type comes from the later GetCount or GetValue call.
    if (code == kFieldCollection) {
        void* array = nullptr;
        // If the provider reports a collection but offers no array interface, the reading stays at
        // its defaults and the call still returns true.
        if (provider->IsA(&ITelemetryArray_Id, array) && array) {
            const auto* list = static_cast<ITelemetryArray*>(array);
            u32 element = 0;
            out.bArray = true;
            out.uCount = list->GetCount(element);
            out.eType = TypeOfCode(element);
            // An index past the end still reports the list. With three elements and index 5,
            // uCount is 3 and bArray is true, while tValue gets just the element type and keeps
            // its default contents.
            if (index < out.uCount) out.tValue = ReadAt(element, list->GetAt(index));
            else out.tValue.eType = out.eType;
        }
    } else {
        u32 valueCode = 0;
        const void* at = provider->GetValue(valueCode);
        out.eType = TypeOfCode(valueCode);
        out.tValue = ReadAt(valueCode, at);
    }
    // Ends the read begun above with the same sink id. It must come after the ReadAt calls, which
    // copy the value out while the provider is still held.
    provider->EndRead(kNoSink);
    return true;
}
