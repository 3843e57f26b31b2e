#pragma once
// Typed telemetry values: scalars, fixed strings, enumerations reported by
// name, and short lists, each with per-sink changed flags.
//
// Setters run on the game loop every frame and must never wait for a
// dispatcher that holds the value between BeginRead and EndRead: when the
// value's lock is busy the setter leaves the value in a hand-over slot
// (a triple buffer, wait-free for one setting thread), and whoever holds
// or next takes the lock moves it in and marks it changed.
#include "core/thread/lock.h"
#include "telemetry/directory/telemetry_provider.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>

namespace TelemetryDetail {

template <typename T>
struct Code;
template <> struct Code<bool> { static constexpr u32 kCode = kFieldBool; };
template <> struct Code<i32> { static constexpr u32 kCode = kFieldInt32; };
template <> struct Code<u32> { static constexpr u32 kCode = kFieldUInt32; };
template <> struct Code<i64> { static constexpr u32 kCode = kFieldInt64; };
template <> struct Code<u64> { static constexpr u32 kCode = kFieldUInt64; };
template <> struct Code<f32> { static constexpr u32 kCode = kFieldFloat; };

// Little-endian bytes of a 1-, 4- or 8-byte value.
template <typename T>
void PutLE(std::string& out, const T& v) {
    u64 bits = 0;
    std::memcpy(&bits, &v, sizeof(T));
    for (u32 i = 0; i < sizeof(T); ++i) out.push_back(char((bits >> (8 * i)) & 0xFF));
}
template <typename T>
T GetLE(const u8* in) {
    u64 bits = 0;
    for (u32 i = 0; i < sizeof(T); ++i) bits |= u64(in[i]) << (8 * i);
    if constexpr (std::is_same_v<T, bool>) {
        // Stored bytes are outside input: any non-zero byte reads as true.
        return bits != 0;
    } else {
        T v;
        std::memcpy(&v, &bits, sizeof(T));
        return v;
    }
}

struct SSinkEntry {
    u32 m_uSink = 0;
    u8 m_bChanged = 0;
};

// The sink list with changed flags, and the lock discipline shared by the
// value templates.
class CTypedBase : public TelemetryProvider {
public:
    u32 BeginRead(u32& typeCode, u32 sink, bool& changed) override {
        m_lock.Lock();
        ApplyPending();
        if (SSinkEntry* e = FindSink(sink)) changed = e->m_bChanged != 0;
        typeCode = GetType();
        return typeCode;
    }
    void EndRead(u32 sink) override {
        if (SSinkEntry* e = FindSink(sink)) e->m_bChanged = 0;
        // A value set while the reader held the lock is changed for it too.
        ApplyPending();
        ReleaseLock();
    }
    bool IsChanged(u32 sink) const override {
        if (m_bPendingFresh.load(std::memory_order_acquire)) {
            for (u32 i = 0; i < Count(); ++i)
                if (m_aSinks[i].m_uSink == sink) return true;
            return false;
        }
        for (u32 i = 0; i < Count(); ++i)
            if (m_aSinks[i].m_uSink == sink) return m_aSinks[i].m_bChanged != 0;
        return false;
    }
    void AdoptSinks(const TelemetrySinkList& sinks) override {
        m_lock.Lock();
        SSinkEntry old[8];
        const u32 oldCount = Count();
        std::memcpy(old, m_aSinks, sizeof(old));
        u32 n = 0;
        for (u32 i = 0; i < sinks.m_uCount && i < 8; ++i) {
            u8 flag = 0;
            for (u32 j = 0; j < oldCount; ++j)
                if (old[j].m_uSink == sinks.m_auSinks[i]) {
                    flag = old[j].m_bChanged;
                    break;
                }
            if (n < 8) m_aSinks[n++] = SSinkEntry{sinks.m_auSinks[i], flag};
        }
        m_uSinkCount.store(n, std::memory_order_release);
        ReleaseLock();
    }
    // Route lookup and registration; the value's lock is not held while the
    // directory's table lock is taken.
    void Register(const char* key, const char* group) override {
        CMutex& registration = Telemetry::RegistrationLock();
        registration.Lock();
        TelemetrySinkList route;
        TelemetryDirectory* d = ServiceRegistry::Exists() ? TelemetryDirectory::Find() : nullptr;
        if (d && d->Find(key, group, route)) AdoptSinks(route);
        RegisterBase(key, group);
        registration.Unlock();
    }

    u32 GetSinkCount() const { return Count(); }
    u32 GetSinkAt(u32 i) const { return i < Count() ? m_aSinks[i].m_uSink : 0; }

protected:
    ~CTypedBase() override { m_uSinkCount.store(0, std::memory_order_relaxed); }
    u32 Count() const { return m_uSinkCount.load(std::memory_order_acquire); }
    SSinkEntry* FindSink(u32 sink) {
        for (u32 i = 0; i < Count(); ++i)
            if (m_aSinks[i].m_uSink == sink) return &m_aSinks[i];
        return nullptr;
    }
    void MarkAllChanged() {
        for (u32 i = 0; i < Count(); ++i) m_aSinks[i].m_bChanged = 1;
    }
    // Under the lock: moves a handed-over value in.
    virtual void ApplyPending() {}
    // A copy of the derived class's value, taken under the lock once a value
    // handed over meanwhile is moved in.
    template <class V>
    V ReadLocked(const V& value) const {
        auto* self = const_cast<CTypedBase*>(this);
        self->m_lock.Lock();
        self->ApplyPending();
        const V v = value;
        self->ReleaseLock();
        return v;
    }
    // Unlocks; a value handed over meanwhile is moved in by whoever can
    // take the lock without waiting.
    void ReleaseLock() {
        m_lock.Unlock();
        while (m_bPendingFresh.load(std::memory_order_seq_cst) && Lock::TryAcquire(m_lock)) {
            ApplyPending();
            m_lock.Unlock();
        }
    }

    SSinkEntry m_aSinks[8];
    std::atomic<u32> m_uSinkCount{0};
    std::atomic<u8> m_bPendingFresh{0};
};

// Storage S, handed over through three slots. The middle index carries
// the fresh bit, so that a take never gets an older slot than the last
// publish; the separate flag is only a hint for the lock holders.
template <typename S>
class CHandOver {
    static constexpr u8 kFresh = 4;

public:
    // Setter side (one thread at a time).
    S& Back() { return m_aSlots[m_uBack]; }
    void Publish(std::atomic<u8>& hint) {
        m_uBack = m_uMiddle.exchange(u8(m_uBack | kFresh), std::memory_order_acq_rel) & 3;
        hint.store(1, std::memory_order_seq_cst);
    }
    // Lock holder side.
    const S* Take(std::atomic<u8>& hint) {
        hint.store(0, std::memory_order_seq_cst);
        if (!(m_uMiddle.load(std::memory_order_acquire) & kFresh)) return nullptr;
        m_uFront = m_uMiddle.exchange(m_uFront, std::memory_order_acq_rel) & 3;
        return &m_aSlots[m_uFront];
    }

private:
    S m_aSlots[3]{};
    u8 m_uBack = 0;
    std::atomic<u8> m_uMiddle{1};
    u8 m_uFront = 2;
};

// Value of storage S set through the lock or the hand-over.
template <typename S>
class CSettable : public CTypedBase {
protected:
    virtual void Store(const S& v) = 0;
    // Never waits for a reader.
    void SetValueImpl(const S& v) {
        if (Lock::TryAcquire(m_lock)) {
            ApplyPending();
            Store(v);
            MarkAllChanged();
            ReleaseLock();
            return;
        }
        // Only another setter can hold this briefly.
        while (m_bSetterBusy.exchange(1, std::memory_order_acquire)) {
        }
        m_handOver.Back() = v;
        m_handOver.Publish(m_bPendingFresh);
        m_bSetterBusy.store(0, std::memory_order_release);
        if (Lock::TryAcquire(m_lock)) {
            ApplyPending();
            ReleaseLock();
        }
    }
    void ApplyPending() override {
        if (const S* v = m_handOver.Take(m_bPendingFresh)) {
            Store(*v);
            MarkAllChanged();
        }
    }
    void PublishImpl(const char* key, const char* group, const S& v) {
        m_lock.Lock();
        ApplyPending();
        Store(v);
        ReleaseLock();
        Register(key, group);
    }

private:
    CHandOver<S> m_handOver;
    std::atomic<u8> m_bSetterBusy{0};
};

}  // namespace TelemetryDetail

// One scalar: bool, i32, u32, i64, u64 or f32.
template <typename T>
class TelemetryValue : public TelemetryDetail::CSettable<T> {
    static constexpr u32 kCode = TelemetryDetail::Code<T>::kCode;

public:
    TelemetryValue() = default;
    ~TelemetryValue() override { this->Unregister(); }

    virtual void Publish(const char* key, const char* group, T value) { this->PublishImpl(key, group, value); }
    void SetValue(T value) { this->SetValueImpl(value); }
    // The owner's own copy (the last value moved in).
    T Get() const { return m_value; }
    // The value as a reader takes it: under the lock, after a value handed
    // over meanwhile is moved in (a reader's thread may be moving it).
    T GetLocked() const { return this->ReadLocked(m_value); }

    void* GetData() override { return &m_value; }
    const void* GetValue(u32& typeCode) const override {
        typeCode = kCode;
        return &m_value;
    }
    u32 GetType() const override { return kCode; }
    u32 GetValueSize() const override { return sizeof(T); }
    bool LoadStored(const u8* data, u32 size) override {
        if (!data || size != sizeof(T)) return false;
        T v = TelemetryDetail::GetLE<T>(data);
        if constexpr (std::is_same_v<T, bool>) v = data[0] != 0;
        SetValue(v);
        return true;
    }
    void SaveStored(std::string& out) override {
        this->m_lock.Lock();
        this->ApplyPending();
        TelemetryDetail::PutLE(out, m_value);
        this->ReleaseLock();
    }

protected:
    void Store(const T& v) override { m_value = v; }

private:
    T m_value{};
};

// Text storage of a string value: the bytes and the length.
template <u32 N>
struct STelemetryText {
    u32 m_uLength = 0;
    char m_szText[N] = {};
};

// One text of capacity N (8, 32, 64, 128 or 256).
template <u32 N>
class TelemetryString : public TelemetryDetail::CSettable<STelemetryText<N>> {
    using Text = STelemetryText<N>;

public:
    TelemetryString() = default;
    ~TelemetryString() override { this->Unregister(); }

    virtual void Publish(const char* key, const char* group, const CFixedString<N>& value) {
        this->PublishImpl(key, group, From(value));
    }
    void SetValue(const CFixedString<N>& value) { this->SetValueImpl(From(value)); }
    const CFixedString<N>& Get() const { return m_value; }
    // As TelemetryValue::GetLocked.
    CFixedString<N> GetLocked() const { return this->ReadLocked(m_value); }

    void* GetData() override { return &m_value; }
    const void* GetValue(u32& typeCode) const override {
        typeCode = kFieldText;
        return &m_pText;
    }
    u32 GetType() const override { return kFieldText; }
    u32 GetValueSize() const override { return sizeof(const char*); }
    bool LoadStored(const u8* data, u32 size) override {
        if (size >= N || (size && !data)) return false;
        Text t;
        if (size) std::memcpy(t.m_szText, data, size);
        t.m_szText[size] = 0;
        t.m_uLength = u32(std::strlen(t.m_szText));
        this->SetValueImpl(t);
        return true;
    }
    void SaveStored(std::string& out) override {
        this->m_lock.Lock();
        this->ApplyPending();
        out.append(m_value.c_str(), m_value.Length());
        this->ReleaseLock();
    }

protected:
    void Store(const Text& v) override { m_value.Assign(v.m_szText, v.m_uLength); }

private:
    static Text From(const CFixedString<N>& s) {
        Text t;
        t.m_uLength = s.Length() < N ? s.Length() : N - 1;
        std::memcpy(t.m_szText, s.c_str(), t.m_uLength);
        t.m_szText[t.m_uLength] = 0;
        return t;
    }

    CFixedString<N> m_value;
    const char* m_pText = m_value.c_str();
};

// A value changes only while it is in the directory.
template <typename P, typename V>
void SetIfRegistered(P& provider, const V& value) {
    if (provider.IsRegistered()) provider.SetValue(value);
}

// Enumerations reported by name.
struct STelemetryEnumName {
    i32 m_iValue;
    const char* m_szName;
};
struct STelemetryEnumTable {
    const STelemetryEnumName* m_pNames = nullptr;
    u32 m_uCount = 0;
};
template <u32 N>
constexpr STelemetryEnumTable MakeTelemetryEnumTable(const STelemetryEnumName (&names)[N]) {
    return STelemetryEnumTable{names, N};
}
// The table's name of the value; null when no entry or more than one has it.
const char* FindTelemetryEnumName(const STelemetryEnumTable& table, i32 value);
// The same, "" for null: the form the data sets report.
template <u32 N>
const char* TelemetryEnumText(const STelemetryEnumName (&names)[N], i32 value) {
    const char* name = FindTelemetryEnumName(MakeTelemetryEnumTable(names), value);
    return name ? name : "";
}

class ITelemetryCleverEnum {
public:
    virtual ~ITelemetryCleverEnum() = default;
    // Null when the value is in no entry or in more than one.
    virtual const char* GetName() const = 0;
};

class TelemetryCleverEnum : public TelemetryDetail::CSettable<i32>, public ITelemetryCleverEnum {
public:
    explicit TelemetryCleverEnum(const STelemetryEnumTable& table) : m_table(table) {}
    ~TelemetryCleverEnum() override { this->Unregister(); }

    virtual void Publish(const char* key, const char* group, i32 value) { PublishImpl(key, group, value); }
    void SetValue(i32 value) { SetValueImpl(value); }
    i32 Get() const { return m_iValue; }
    const char* GetName() const override;

    void* GetData() override { return &m_iValue; }
    const void* GetValue(u32& typeCode) const override {
        typeCode = kFieldEnum;
        return &m_iValue;
    }
    u32 GetType() const override { return kFieldEnum; }
    u32 GetValueSize() const override { return sizeof(i32); }
    bool IsA(const TelemetryInterfaceId* id, void*& out) override;
    bool LoadStored(const u8* data, u32 size) override;
    void SaveStored(std::string& out) override;

protected:
    void Store(const i32& v) override { m_iValue = v; }

private:
    i32 m_iValue = 0;
    STelemetryEnumTable m_table;
};

// Short lists of scalars.
class ITelemetryArray {
public:
    virtual ~ITelemetryArray() = default;
    virtual u32 GetCount(u32& elementType) const = 0;
    // The index is the caller's to keep below the count.
    virtual const void* GetAt(u32 index) const = 0;
};
class ILoadTelemetryData {
public:
    virtual ~ILoadTelemetryData() = default;
    virtual u32 GetLoadType() const = 0;
    virtual void Load(const void* data, u32 bytes) = 0;
};
// A list whose capacity is fixed when it is made; stored with its session
// only when asked to be.
template <typename T>
class TelemetrySizedArray final : public TelemetryDetail::CTypedBase, public ITelemetryArray {
    static constexpr u32 kElementCode = TelemetryDetail::Code<T>::kCode;

public:
    TelemetrySizedArray(u32 capacity, bool stored) : m_aElements(new T[capacity ? capacity : 1]()), m_uCapacity(capacity), m_bStored(stored) {}
    ~TelemetrySizedArray() override {
        // Out of the directory first: a reader on another thread may hold it.
        Unregister();
    }

    u32 Capacity() const { return m_uCapacity; }
    void Resize(u32 count) {
        if (count > Capacity()) count = Capacity();
        m_lock.Lock();
        for (u32 i = m_uCount; i < count; ++i) m_aElements[i] = T();
        m_uCount = count;
        MarkAllChanged();
        ReleaseLock();
    }
    u32 CountLocked() const {
        auto* self = const_cast<TelemetrySizedArray*>(this);
        self->m_lock.Lock();
        const u32 n = m_uCount;
        self->ReleaseLock();
        return n;
    }
    T GetLocked(u32 index) const {
        auto* self = const_cast<TelemetrySizedArray*>(this);
        self->m_lock.Lock();
        const T v = index < m_uCount ? m_aElements[index] : T();
        self->ReleaseLock();
        return v;
    }
    bool SetAt(u32 index, T value) {
        if (index >= Capacity()) return false;
        m_lock.Lock();
        for (u32 i = m_uCount; i < index; ++i) m_aElements[i] = T();
        m_aElements[index] = value;
        if (m_uCount <= index) m_uCount = index + 1;
        MarkAllChanged();
        ReleaseLock();
        return true;
    }

    u32 GetCount(u32& elementType) const override {
        elementType = kElementCode;
        return m_uCount;
    }
    const void* GetAt(u32 index) const override { return &m_aElements[index]; }
    void* GetData() override { return m_aElements.get(); }
    const void* GetValue(u32& typeCode) const override {
        typeCode = kFieldCollection;
        return nullptr;
    }
    u32 GetType() const override { return kFieldCollection; }
    u32 GetValueSize() const override { return 0; }
    bool IsA(const TelemetryInterfaceId* id, void*& out) override {
        if (id == &ITelemetryArray_Id) {
            out = static_cast<ITelemetryArray*>(this);
            return true;
        }
        return TelemetryProvider::IsA(id, out);
    }
    bool LoadStored(const u8* data, u32 size) override {
        if (!m_bStored || size % sizeof(T) || size / sizeof(T) > Capacity() || (size && !data)) return false;
        const u32 n = size / u32(sizeof(T));
        std::unique_ptr<T[]> values(new T[n ? n : 1]());
        for (u32 i = 0; i < n; ++i) values[i] = TelemetryDetail::GetLE<T>(data + i * sizeof(T));
        m_lock.Lock();
        for (u32 i = 0; i < n; ++i) m_aElements[i] = values[i];
        m_uCount = n;
        MarkAllChanged();
        ReleaseLock();
        return true;
    }
    void SaveStored(std::string& out) override {
        if (!m_bStored) return;
        m_lock.Lock();
        for (u32 i = 0; i < m_uCount; ++i) TelemetryDetail::PutLE(out, m_aElements[i]);
        ReleaseLock();
    }

private:
    std::unique_ptr<T[]> m_aElements;
    u32 m_uCapacity = 0;
    u32 m_uCount = 0;
    bool m_bStored;
};

class ILoadTelemetryArray {
public:
    virtual ~ILoadTelemetryArray() = default;
    virtual void LoadAt(const void* value, u32 ignored, u32 index) = 0;
};

template <typename T, u32 N>
class TelemetryArray : public TelemetryDetail::CTypedBase, public ITelemetryArray {
    static constexpr u32 kElementCode = TelemetryDetail::Code<T>::kCode;

public:
    ~TelemetryArray() override {
        // Out of the directory first: a reader on another thread may hold it.
        Unregister();
        m_uCount = 0;
    }

    u32 GetCount(u32& elementType) const override {
        elementType = kElementCode;
        return m_uCount;
    }
    const void* GetAt(u32 index) const override { return &m_aElements[index]; }
    // Changes element i (at most N - 1) and marks the list changed for
    // every sink; the count grows to i + 1.
    bool SetAt(u32 index, T value) {
        if (index >= N) return false;
        m_lock.Lock();
        for (u32 i = m_uCount; i < index; ++i) m_aElements[i] = T();
        m_aElements[index] = value;
        if (m_uCount <= index) m_uCount = index + 1;
        MarkAllChanged();
        ReleaseLock();
        return true;
    }

    void* GetData() override { return m_aElements; }
    const void* GetValue(u32& typeCode) const override {
        typeCode = kFieldCollection;
        return nullptr;
    }
    u32 GetType() const override { return kFieldCollection; }
    u32 GetValueSize() const override { return 0; }
    bool IsA(const TelemetryInterfaceId* id, void*& out) override {
        if (id == &ITelemetryArray_Id) {
            out = static_cast<ITelemetryArray*>(this);
            return true;
        }
        return TelemetryProvider::IsA(id, out);
    }
    bool LoadStored(const u8* data, u32 size) override {
        if (size % sizeof(T) || size / sizeof(T) > N || (size && !data)) return false;
        T values[N];
        for (u32 i = 0; i < size / sizeof(T); ++i) values[i] = TelemetryDetail::GetLE<T>(data + i * sizeof(T));
        m_lock.Lock();
        std::memcpy(m_aElements, values, size);
        m_uCount = size / u32(sizeof(T));
        MarkAllChanged();
        ReleaseLock();
        return true;
    }
    void SaveStored(std::string& out) override {
        m_lock.Lock();
        for (u32 i = 0; i < m_uCount; ++i) TelemetryDetail::PutLE(out, m_aElements[i]);
        ReleaseLock();
    }

protected:
    T m_aElements[N]{};
    u32 m_uCount = 0;
};

using TelemetryFloatList = TelemetryArray<f32, 3>;

class TelemetryIntList : public TelemetryArray<i32, 6>, public ILoadTelemetryData, public ILoadTelemetryArray {
public:
    // Out of the directory before any part of it goes: a reader on another
    // thread may be calling it there.
    ~TelemetryIntList() override { Unregister(); }
    // Whole bytes / 4 elements, at most 6; new elements start at 0.
    void SetElements(const void* data, u32 bytes);
    void SetElementAt(const void* value, u32 ignored, u32 index);

    u32 GetLoadType() const override { return kFieldCollection; }
    void Load(const void* data, u32 bytes) override { SetElements(data, bytes); }
    void LoadAt(const void* value, u32 ignored, u32 index) override { SetElementAt(value, ignored, index); }
    bool IsA(const TelemetryInterfaceId* id, void*& out) override;
};
