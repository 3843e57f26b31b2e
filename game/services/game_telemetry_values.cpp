#include "game/services/game_telemetry_values.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <vector>

namespace {

std::atomic<IGameTelemetryValues*> g_pMaker{nullptr};

template <typename T>
T NumberFrom(const SGameValue& value) {
    switch (value.eKind) {
        case EGameValueKind::Bool: return T(value.v.b ? 1 : 0);
        case EGameValueKind::Int: return T(value.v.i);
        case EGameValueKind::Unsigned: return T(value.v.u);
        case EGameValueKind::Float: {
            if constexpr (std::is_floating_point_v<T>) {
                return T(value.v.f);
            } else if constexpr (std::is_same_v<T, bool>) {
                return value.v.f != 0.0f;
            } else {
                const f64 f = value.v.f;
                if (!(f == f)) return T(0);
                if (f <= f64(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
                if (f >= f64(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
                return T(f);
            }
        }
        default: return T(0);
    }
}

// A value without the telemetry layer: its own lock, its value, and a
// registered mark that nothing publishes.
class CLocalValue final : public IGameTelemetryValue {
public:
    CLocalValue(EGameValueKind kind, u32 capacity) : m_eKind(kind), m_uCapacity(capacity) {
        m_value = SGameValue().As(kind);
    }
    EGameValueKind GetKind() const override { return m_eKind; }
    u32 GetCapacity() const override { return m_uCapacity; }
    void Register(const char*, const char*) override {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        m_bRegistered = true;
    }
    void Unregister() override {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        m_bRegistered = false;
    }
    bool IsRegistered() const override {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        return m_bRegistered;
    }
    SGameValue Get() const override {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        return m_value;
    }
    bool Set(const SGameValue& value) override {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        if (!m_bRegistered) return false;
        m_value = value.As(m_eKind);
        return true;
    }
    void Resize(u32 count) override {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        m_elements.resize(count < m_uCapacity ? count : m_uCapacity, SGameValue().As(m_eKind));
    }
    u32 Count() const override {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        return u32(m_elements.size());
    }
    SGameValue GetAt(u32 index) const override {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        return index < m_elements.size() ? m_elements[index] : SGameValue().As(m_eKind);
    }
    bool SetAt(u32 index, const SGameValue& value) override {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        if (!m_bRegistered || index >= m_uCapacity) return false;
        if (index >= m_elements.size()) m_elements.resize(index + 1, SGameValue().As(m_eKind));
        m_elements[index] = value.As(m_eKind);
        return true;
    }

private:
    mutable std::recursive_mutex m_lock;
    EGameValueKind m_eKind;
    u32 m_uCapacity;
    bool m_bRegistered = false;
    SGameValue m_value;
    std::vector<SGameValue> m_elements;
};

}  // namespace

SGameValue SGameValue::As(EGameValueKind kind) const {
    if (kind == eKind) return *this;
    SGameValue r;
    r.eKind = kind;
    if (kind == EGameValueKind::Text) return r;
    switch (kind) {
        case EGameValueKind::Bool: r.v.b = NumberFrom<bool>(*this); break;
        case EGameValueKind::Int: r.v.i = NumberFrom<i32>(*this); break;
        case EGameValueKind::Unsigned: r.v.u = NumberFrom<u32>(*this); break;
        case EGameValueKind::Float: r.v.f = NumberFrom<f32>(*this); break;
        default: break;
    }
    return r;
}

IGameTelemetryValues* IGameTelemetryValues::Get() { return g_pMaker.load(); }
void IGameTelemetryValues::Install(IGameTelemetryValues* maker) { g_pMaker.store(maker); }

std::unique_ptr<IGameTelemetryValue> IGameTelemetryValues::Make(EGameValueKind kind, bool loadable) {
    std::unique_ptr<IGameTelemetryValue> v;
    if (IGameTelemetryValues* maker = Get()) v.reset(maker->MakeValue(kind, loadable));
    if (!v) v = std::make_unique<CLocalValue>(kind, 0);
    return v;
}

std::unique_ptr<IGameTelemetryValue> IGameTelemetryValues::MakeList(EGameValueKind element, u32 capacity,
                                                                     bool loadable) {
    std::unique_ptr<IGameTelemetryValue> v;
    if (IGameTelemetryValues* maker = Get()) v.reset(maker->MakeArray(element, capacity, loadable));
    if (!v) v = std::make_unique<CLocalValue>(element, capacity);
    return v;
}
