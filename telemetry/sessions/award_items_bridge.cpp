/*
 * Implements the awards' telemetry interface on top of the telemetry directory. The factories wrap
 * a typed directory value or list in an item, which converts between SAwardValue and its own type
 * and refuses writes until it is registered. Reads and writes of a value go through that value's
 * own lock. The session and context calls check their arguments, copy the names into fixed strings
 * and pass them to the session layer. ReadItem goes the other way: it finds a published provider
 * by context and item name and copies out one reading.
 */
#include "telemetry/sessions/award_items_bridge.h"

#include "storage/save_storage.h"
#include "telemetry/directory/telemetry_directory.h"
#include "telemetry/directory/telemetry_values.h"
#include "telemetry/sessions/session_context.h"

#include <cstdio>
#include <type_traits>

namespace {

// Serves both as the user id that the session calls reject and as the sink id that ReadItem reads
// under.
constexpr u32 kNoUser = 0xFFFFFFFFu;
constexpr u32 kMaxArray = 256;

// Conversions go through the signed 64-bit form except where that would lose something: a Float
// read as f32 keeps its fraction, so 2.5 stays 2.5, and a UInt64 read as u64 never passes through
// a signed type.
template <typename T>
T ValueAs(const SAwardValue& v) {
    if constexpr (std::is_same_v<T, bool>) return v.AsI64() != 0;
    else if constexpr (std::is_same_v<T, f32>) return v.eType == EAwardValueType::Float ? v.v.f : f32(v.AsI64());
    else if constexpr (std::is_same_v<T, u64>) return v.eType == EAwardValueType::UInt64 ? v.v.ul : u64(v.AsI64());
    else return T(v.AsI64());
}

template <typename T>
constexpr EAwardValueType TypeOf() {
    if constexpr (std::is_same_v<T, bool>) return EAwardValueType::Bool;
    else if constexpr (std::is_same_v<T, i32>) return EAwardValueType::Int32;
    else if constexpr (std::is_same_v<T, u32>) return EAwardValueType::UInt32;
    else if constexpr (std::is_same_v<T, u64>) return EAwardValueType::UInt64;
    else return EAwardValueType::Float;
}

// A scalar whose read-add-store happens in one hold of its lock.
template <typename T>
class CAddableValue final : public TelemetryValue<T> {
public:
    // The lock is held from the read to the store, so two threads adding 3 and 4 to 5 end at 12
    // and neither sum is lost. ApplyPending has to run before Get, as the sum must start from the
    // value it leaves.
    void AddLocked(T value) {
        this->m_lock.Lock();
        this->ApplyPending();
        // Adding to a bool is a logical or: once true, it stays true whatever is added.
        if constexpr (std::is_same_v<T, bool>)
            this->Store(this->Get() || value);
        else
            this->Store(T(this->Get() + value));
        this->MarkAllChanged();
        this->ReleaseLock();
    }
};

template <typename T>
class CScalarItem final : public IAwardScalarItem {
public:
    EAwardValueType GetType() const override { return TypeOf<T>(); }
    void Register(const char* name, const char* group) override { m_value.Register(name, group); }
    void Unregister() override { m_value.Unregister(); }
    bool IsRegistered() const override { return m_value.IsRegistered(); }
    SAwardValue Get() const override { return SAwardValue::Of(m_value.GetLocked()); }
    // Returns false and leaves the value alone while the item is not registered; Add follows the
    // same rule.
    bool Set(const SAwardValue& value) override {
        if (!m_value.IsRegistered()) return false;
        m_value.SetValue(ValueAs<T>(value));
        return true;
    }
    bool Add(const SAwardValue& value) override {
        if (!m_value.IsRegistered()) return false;
        m_value.AddLocked(ValueAs<T>(value));
        return true;
    }

private:
    CAddableValue<T> m_value;
};

// A list of up to 256 elements with a capacity of its own; the loader's
// writes mark no sink changed.
template <typename T>
class CItemList final : public TelemetryArray<T, kMaxArray>, public ILoadTelemetryData, public ILoadTelemetryArray {
    using Base = TelemetryArray<T, kMaxArray>;

public:
    // The capacity is not checked here. It must not exceed kMaxArray, the size the base is built
    // with, and MakeArray enforces that before it creates a list.
    explicit CItemList(u32 capacity) : m_uCapacity(capacity) {}
    // Unregisters while the list is still whole, before its members and base are destroyed.
    ~CItemList() override { this->Unregister(); }

    u32 Capacity() const { return m_uCapacity; }
    // Clamps to the capacity and resets only the elements that growth brings in. With capacity 8
    // and 3 elements, Resize(10) sets elements 3 to 7 to T() and the count to 8. Shrinking just
    // lowers the count, and growing again clears what was left behind.
    void Resize(u32 count) {
        if (count > m_uCapacity) count = m_uCapacity;
        this->m_lock.Lock();
        for (u32 i = this->m_uCount; i < count; ++i) this->m_aElements[i] = T();
        this->m_uCount = count;
        this->MarkAllChanged();
        this->ReleaseLock();
    }
    // The const_cast is needed because taking the lock changes the object, although the list
    // itself stays the same.
    u32 CountLocked() const {
        auto* self = const_cast<CItemList*>(this);
        self->m_lock.Lock();
        const u32 n = this->m_uCount;
        self->ReleaseLock();
        return n;
    }
    // An index at or past the count gives T(), the same as a stored zero, so callers that must
    // tell them apart need the count.
    T GetLocked(u32 index) const {
        auto* self = const_cast<CItemList*>(this);
        self->m_lock.Lock();
        const T v = index < this->m_uCount ? this->m_aElements[index] : T();
        self->ReleaseLock();
        return v;
    }
    bool SetLocked(u32 index, T value) { return index < m_uCapacity && Base::SetAt(index, value); }

    // Refuses a size that is not a whole number of elements or exceeds the capacity. For i32 with
    // capacity 4, 16 bytes pass, while 6 and 20 are rejected before the base sees them.
    bool LoadStored(const u8* data, u32 size) override {
        if (size % sizeof(T) || size / sizeof(T) > m_uCapacity) return false;
        return Base::LoadStored(data, size);
    }
    u32 GetLoadType() const override { return kFieldCollection; }
    // Cuts down to what fits instead of refusing: 10 bytes of i32 load two elements and the odd
    // bytes are dropped. Zero bytes empty the list, while null data with a size of at least one
    // element leaves it as it was. The copy by memcpy lets the source be unaligned.
    void Load(const void* data, u32 bytes) override {
        const u32 n = bytes / u32(sizeof(T)) < m_uCapacity ? bytes / u32(sizeof(T)) : m_uCapacity;
        if (n && !data) return;
        this->m_lock.Lock();
        for (u32 i = 0; i < n; ++i) std::memcpy(&this->m_aElements[i], static_cast<const u8*>(data) + i * sizeof(T), sizeof(T));
        this->m_uCount = n;
        this->ReleaseLock();
    }
    // Copies exactly one element whatever size is passed, and leaves the count alone.
    void LoadAt(const void* value, u32, u32 index) override {
        if (!value || index >= m_uCapacity) return;
        this->m_lock.Lock();
        std::memcpy(&this->m_aElements[index], value, sizeof(T));
        this->ReleaseLock();
    }
    // Each loader interface is a separate base at its own address, so the pointer must be cast to
    // that base before it becomes void*. Ids are compared by address, and others go to the base
    // class.
    bool IsA(const TelemetryInterfaceId* id, void*& out) override {
        if (id == &ILoadTelemetryData_Id) {
            out = static_cast<ILoadTelemetryData*>(this);
            return true;
        }
        if (id == &ILoadTelemetryArray_Id) {
            out = static_cast<ILoadTelemetryArray*>(this);
            return true;
        }
        return Base::IsA(id, out);
    }

private:
    u32 m_uCapacity;
};

template <typename T>
class CArrayItem final : public IAwardArrayItem {
public:
    explicit CArrayItem(u32 capacity) : m_list(capacity) {}
    EAwardValueType GetElementType() const override { return TypeOf<T>(); }
    u32 Capacity() const override { return m_list.Capacity(); }
    void Register(const char* name, const char* group) override { m_list.Register(name, group); }
    void Unregister() override { m_list.Unregister(); }
    bool IsRegistered() const override { return m_list.IsRegistered(); }
    void Resize(u32 count) override { m_list.Resize(count); }
    u32 Count() const override { return m_list.CountLocked(); }
    SAwardValue GetAt(u32 index) const override { return SAwardValue::Of(m_list.GetLocked(index)); }
    bool SetAt(u32 index, const SAwardValue& value) override {
        return m_list.IsRegistered() && m_list.SetLocked(index, ValueAs<T>(value));
    }

private:
    CItemList<T> m_list;
};

// The type code decides how many bytes are read, so for a known code the pointer must be valid. An
// unknown code gives a default value without touching it.
SAwardValue ReadElement(u32 type, const void* p) {
    switch (type) {
        case kFieldBool: return SAwardValue::Of(*static_cast<const bool*>(p));
        case kFieldInt32: return SAwardValue::Of(*static_cast<const i32*>(p));
        case kFieldUInt32: return SAwardValue::Of(*static_cast<const u32*>(p));
        case kFieldInt64: return SAwardValue::Of(*static_cast<const i64*>(p));
        case kFieldUInt64: return SAwardValue::Of(*static_cast<const u64*>(p));
        case kFieldFloat: return SAwardValue::Of(*static_cast<const f32*>(p));
        default: return SAwardValue();
    }
}

}  // namespace

IAwardScalarItem* CAwardItemsBridge::MakeScalar(EAwardValueType type) {
    switch (type) {
        case EAwardValueType::Bool: return new CScalarItem<bool>();
        case EAwardValueType::Int32: return new CScalarItem<i32>();
        case EAwardValueType::UInt32: return new CScalarItem<u32>();
        case EAwardValueType::UInt64: return new CScalarItem<u64>();
        case EAwardValueType::Float: return new CScalarItem<f32>();
        default: return nullptr;
    }
}

// The upper limit keeps each list within its fixed storage. Int64 and UInt64 elements have no case
// here and give null, although MakeScalar does accept UInt64.
IAwardArrayItem* CAwardItemsBridge::MakeArray(EAwardValueType element, u32 capacity) {
    if (capacity == 0 || capacity > kMaxArray) return nullptr;
    switch (element) {
        case EAwardValueType::Bool: return new CArrayItem<bool>(capacity);
        case EAwardValueType::Int32: return new CArrayItem<i32>(capacity);
        case EAwardValueType::UInt32: return new CArrayItem<u32>(capacity);
        case EAwardValueType::Float: return new CArrayItem<f32>(capacity);
        default: return nullptr;
    }
}

// Does nothing without a user or session name. A null instance is sent as empty text.
void CAwardItemsBridge::PostSession(i32 action, u32 user, const char* session, const char* instance) {
    if (user == kNoUser || !session) return;
    TelemetrySession::PostForUser(action, user, CFixedString<64>(session), CFixedString<64>(instance ? instance : ""),
                                  true);
}

void CAwardItemsBridge::PostSessionData(i32 action, u32 user, const char* session, const char* instance) {
    if (user == kNoUser || !session) return;
    const char* sub = instance ? instance : "";
    // The store is taken now: the items leave the session right after.
    if (action == 1) {
        // Action 1 goes to the save storage first. It is posted as a message only when there is no
        // storage or the store returns false.
        CSaveStorage* storage = CSaveStorage::Get();
        if (storage && storage->StoreSessionData(user, session, sub)) return;
    }
    TelemetrySession::PostDataForUser(action, user, CFixedString<64>(session), CFixedString<64>(sub), true);
}

void* CAwardItemsBridge::CreateContext(u32 user, const char* session, const char* instance) {
    if (user == kNoUser || !session) return nullptr;
    // Starts as null, so the caller gets null if CreateWithId sets nothing.
    TelemetrySessionContext* context = nullptr;
    TelemetrySessionContext::CreateWithId(context, user, CFixedString<64>(session),
                                          CFixedString<64>(instance ? instance : ""));
    return context;
}

const char* CAwardItemsBridge::GetContextId(void* context) {
    return context ? TelemetrySessionContext::GetId(static_cast<TelemetrySessionContext*>(context)) : "";
}

// Works on a local copy, so the caller's own pointer is not cleared.
void CAwardItemsBridge::ReleaseContext(void* context) {
    auto* c = static_cast<TelemetrySessionContext*>(context);
    TelemetrySessionContext::Release(c);
}

// User 7 with session "Daily" gives "Daily7", or just "Daily" when global. The largest u32 has ten
// digits, so the buffer has room to spare.
CFixedString<85> CAwardItemsBridge::FormContextName(u32 user, const char* session, bool global) {
    CFixedString<85> name(session ? session : "");
    if (!global) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%u", user);
        name.Append(digits);
    }
    return name;
}

// Returns false, with out untouched, when there is no registry, directory, provider or name. True
// means the provider was found, even if its value could not be read and out holds defaults.
bool CAwardItemsBridge::ReadItem(const char* contextName, const char* item, u32 index, SAwardTelemetryReading& out) {
    TelemetryDirectory* directory = ServiceRegistry::Exists() ? TelemetryDirectory::Find() : nullptr;
    TelemetryProvider* p = directory && item && contextName ? directory->GetProvider(item, contextName) : nullptr;
    if (!p) return false;
    out = SAwardTelemetryReading();
    bool changed = false;
    u32 type = 0;
    // A sink id no sink has: the read marks no reader as having seen it.
    p->BeginRead(type, kNoUser, changed);
    if (type == kFieldCollection) {
        void* as = nullptr;
        if (p->IsA(&ITelemetryArray_Id, as)) {
            auto* array = static_cast<ITelemetryArray*>(as);
            u32 element = 0;
            out.bArray = true;
            out.uCount = array->GetCount(element);
            // An index past the end reads eight zero bytes, enough for the widest type, so the
            // result is a zero that still carries the element type. That way eType is right even
            // for an empty list.
            out.tValue = index < out.uCount ? ReadElement(element, array->GetAt(index)) : ReadElement(element, "\0\0\0\0\0\0\0\0");
            out.eType = out.tValue.eType;
        }
    } else {
        u32 code = 0;
        const void* value = p->GetValue(code);
        out.tValue = value ? ReadElement(code, value) : SAwardValue();
        out.eType = out.tValue.eType;
    }
    // Must match BeginRead, with the same id. The value has been copied into out by now, so no
    // pointer into the provider is used after this.
    p->EndRead(kNoUser);
    return true;
}
