#pragma once
// Single-number telemetry values: one signed or unsigned 32-bit integer,
// signed 64-bit integer or float, its own recursive lock, and up to eight
// sinks with a changed flag each. A Set marks every listed sink changed; a
// sink's EndRead clears its own flag. The loadable variants also answer
// ILoadTelemetryData, with a load type that no stored value has, so the
// telemetry loader never replaces the numbers their owners give them.
//
// Setters run on the game loop, sinks read from the dispatchers' threads:
// BeginRead returns with the lock held until EndRead, and no Set can come
// between a sink reading its flag and clearing it. The typed getters,
// GetValue and IsChanged read without the lock (between a sink's
// BeginRead and EndRead, or as a hint).
#include "core/base/types.h"
#include "core/string/string.h"
#include "telemetry/directory/telemetry_provider.h"
#include "telemetry/directory/telemetry_values.h"

#include <atomic>
#include <cstring>
#include <string>
#include <type_traits>

namespace TelemetryTypedValues {
// The load type of the loadable variants: no stored type code is all ones.
constexpr u32 kNoLoadType = 0xFFFFFFFFu;
constexpr u32 kMaxSinks = 8;
}  // namespace TelemetryTypedValues

template <typename T, u32 Code>
class CTelemetryValue : public TelemetryProvider {
public:
    using ValueType = T;
    static constexpr u32 kTypeCode = Code;

    CTelemetryValue() = default;
    // Out of the directory before anything of it goes: a route rebuild on
    // another thread may be handing it its sinks.
    ~CTelemetryValue() override { Unregister(); }

    // Locks and leaves the lock held; the flag of a listed sink is given.
    u32 BeginRead(u32& typeCode, u32 sink, bool& changed) override {
        m_lock.Lock();
        if (const SSink* s = FindSink(sink)) changed = s->m_bChanged.load(std::memory_order_relaxed) != 0;
        typeCode = Code;
        return Code;
    }
    // Clears a listed sink's flag; unlocks whether or not it was listed.
    void EndRead(u32 sink) override {
        if (SSink* s = FindSink(sink)) s->m_bChanged.store(0, std::memory_order_relaxed);
        m_lock.Unlock();
    }
    bool IsChanged(u32 sink) const override {
        const SSink* s = FindSink(sink);
        return s && s->m_bChanged.load(std::memory_order_relaxed) != 0;
    }

    // Only the value's own getter answers it; the others answer zero.
    bool GetAsBool() const override { return false; }
    i32 GetAsInt32() const override { return Answer<i32>(); }
    u32 GetAsUInt32() const override { return Answer<u32>(); }
    i64 GetAsInt64() const override { return Answer<i64>(); }
    u64 GetAsUInt64() const override { return 0; }
    f32 GetAsFloat() const override { return Answer<f32>(); }
    // The four-float vector (0, 0, 0, 1).
    void GetAsBlock16(u8 out[16]) const override {
        const f32 v[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        std::memcpy(out, v, 16);
    }
    const char* GetAsText() const override { return nullptr; }
    CFixedString<260> GetAsString() const override { return CFixedString<260>(); }

    void* GetData() override { return &m_value; }
    void* GetValuePointer() { return &m_value; }
    const void* GetValue(u32& typeCode) const override {
        typeCode = Code;
        return &m_value;
    }
    u32 GetType() const override { return Code; }
    u32 GetValueSize() const override { return u32(sizeof(T)); }
    // The plain variant's load type is its type code.
    virtual u32 GetLoadType() const { return Code; }

    // Takes the directory's sinks for the pair, then enters it under both
    // names (leaving any earlier registration first). Registrations are
    // serialised against route rebuilds; the value's own lock is never held
    // while the directory's table is taken, as a reader holding the table
    // may be waiting for it.
    void Register(const char* key, const char* group) override {
        CMutex& registration = Telemetry::RegistrationLock();
        registration.Lock();
        TelemetrySinkList route;
        TelemetryDirectory* d = ServiceRegistry::Exists() ? TelemetryDirectory::Find() : nullptr;
        if (d && key && group && d->Find(key, group, route)) SetSinks(route);
        RegisterBase(key ? key : "", group ? group : "");
        registration.Unlock();
    }
    void AdoptSinks(const TelemetrySinkList& sinks) override { SetSinks(sinks); }
    // The listed sinks in list order, at most eight; a sink listed before
    // keeps its flag, a new one starts clear, one no longer listed goes.
    void SetSinks(const TelemetrySinkList& sinks) {
        CScopedLock hold(m_lock);
        u32 oldIds[TelemetryTypedValues::kMaxSinks];
        u8 oldFlags[TelemetryTypedValues::kMaxSinks];
        const u32 oldCount = Count();
        for (u32 i = 0; i < oldCount; ++i) {
            oldIds[i] = m_aSinks[i].m_uSink.load(std::memory_order_relaxed);
            oldFlags[i] = m_aSinks[i].m_bChanged.load(std::memory_order_relaxed);
        }
        // Emptied first: a reader asking meanwhile finds no half-made entry.
        m_uSinkCount.store(0, std::memory_order_release);
        u32 n = 0;
        const u32 listed = sinks.m_uCount < TelemetryTypedValues::kMaxSinks ? sinks.m_uCount : TelemetryTypedValues::kMaxSinks;
        for (u32 i = 0; i < listed && n < TelemetryTypedValues::kMaxSinks; ++i) {
            u8 flag = 0;
            for (u32 j = 0; j < oldCount; ++j)
                if (oldIds[j] == sinks.m_auSinks[i]) {
                    flag = oldFlags[j];
                    break;
                }
            m_aSinks[n].m_uSink.store(sinks.m_auSinks[i], std::memory_order_relaxed);
            m_aSinks[n].m_bChanged.store(flag, std::memory_order_relaxed);
            ++n;
        }
        m_uSinkCount.store(n, std::memory_order_release);
    }

    // Stores the value without marking a change, then registers.
    virtual void Init(const char* name, const char* session, T value) {
        {
            CScopedLock hold(m_lock);
            Store(value);
        }
        Register(name, session);
    }
    virtual void InitFromPointer(const char* name, const char* session, const T* value) {
        Init(name, session, value ? *value : T{});
    }

    // The new number, every listed sink marked changed.
    void Set(T value) {
        CScopedLock hold(m_lock);
        Store(value);
        const u32 n = Count();
        for (u32 i = 0; i < n; ++i) m_aSinks[i].m_bChanged.store(1, std::memory_order_relaxed);
    }
    T Get() const { return Read(); }

    // The telemetry loader's restore goes through ILoadTelemetryData: the
    // session data of save storage never replaces these numbers.
    bool LoadStored(const u8*, u32) override { return false; }
    void SaveStored(std::string& out) override {
        CScopedLock hold(m_lock);
        TelemetryDetail::PutLE(out, Read());
    }

    u32 GetSinkCount() const { return Count(); }
    u32 GetSinkAt(u32 i) const { return i < Count() ? m_aSinks[i].m_uSink.load(std::memory_order_relaxed) : 0; }

protected:
    struct SSink {
        std::atomic<u32> m_uSink{0};
        std::atomic<u8> m_bChanged{0};
    };
    u32 Count() const { return m_uSinkCount.load(std::memory_order_acquire); }
    const SSink* FindSink(u32 sink) const {
        const u32 n = Count();
        for (u32 i = 0; i < n; ++i)
            if (m_aSinks[i].m_uSink.load(std::memory_order_relaxed) == sink) return &m_aSinks[i];
        return nullptr;
    }
    SSink* FindSink(u32 sink) { return const_cast<SSink*>(static_cast<const CTelemetryValue*>(this)->FindSink(sink)); }
    // Whole-value accesses: readers without the lock never see a torn number.
    T Read() const { return std::atomic_ref<T>(const_cast<T&>(m_value)).load(std::memory_order_relaxed); }
    void Store(T value) { std::atomic_ref<T>(m_value).store(value, std::memory_order_relaxed); }

private:
    template <typename A>
    A Answer() const {
        if constexpr (std::is_same_v<A, T>)
            return Read();
        else
            return A{};
    }

    alignas(std::atomic_ref<T>::required_alignment) T m_value{};
    SSink m_aSinks[TelemetryTypedValues::kMaxSinks];
    std::atomic<u32> m_uSinkCount{0};
};

// The loadable variant: answers ILoadTelemetryData, whose Load copies raw
// bytes into the value without marking a change.
template <typename T, u32 Code>
class CLoadableTelemetryValue : public CTelemetryValue<T, Code>, public ILoadTelemetryData {
public:
    ~CLoadableTelemetryValue() override { this->Unregister(); }

    u32 GetLoadType() const override { return TelemetryTypedValues::kNoLoadType; }
    // At most the value's own size is copied.
    void Load(const void* bytes, u32 size) override {
        if (!bytes) return;
        CScopedLock hold(this->m_lock);
        T v = this->Read();
        std::memcpy(&v, bytes, size < sizeof(T) ? size : sizeof(T));
        this->Store(v);
    }
    bool IsA(const TelemetryInterfaceId* id, void*& out) override {
        if (id == &ILoadTelemetryData_Id) {
            out = static_cast<ILoadTelemetryData*>(this);
            return true;
        }
        return TelemetryProvider::IsA(id, out);
    }
};

using CTelemetryValueInt = CTelemetryValue<i32, kFieldInt32>;
using CTelemetryValueUint = CTelemetryValue<u32, kFieldUInt32>;
using CTelemetryValueInt64 = CTelemetryValue<i64, kFieldInt64>;
using CTelemetryValueFloat = CTelemetryValue<f32, kFieldFloat>;
using CLoadableTelemetryValueInt = CLoadableTelemetryValue<i32, kFieldInt32>;
using CLoadableTelemetryValueUint = CLoadableTelemetryValue<u32, kFieldUInt32>;
using CLoadableTelemetryValueInt64 = CLoadableTelemetryValue<i64, kFieldInt64>;
using CLoadableTelemetryValueFloat = CLoadableTelemetryValue<f32, kFieldFloat>;

// The statistics rules' values of this family: which class and variant
// each one is, by its session context and telemetry name, and its initial
// number.
struct STypedValueDeclaration {
    const char* m_szSession;
    const char* m_szName;
    u32 m_uType;  // kFieldInt32, kFieldUInt32, kFieldInt64 or kFieldFloat
    bool m_bLoadable;
    f64 m_dInitial;
};
namespace TelemetryTypedValues {
// Null when the value of that session and name is not of this family.
const STypedValueDeclaration* FindDeclared(const char* session, const char* name);
u32 GetDeclaredCount();
const STypedValueDeclaration& GetDeclared(u32 index);
}  // namespace TelemetryTypedValues
