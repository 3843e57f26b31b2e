#include "telemetry/sessions/game_value_bridge.h"

#include "telemetry/directory/telemetry_values.h"

#include <memory>
#include <type_traits>

namespace {

template <typename T>
T Take(const SGameValue& value) {
    const SGameValue v = value.As(GameTelemetryDetail::KindOf<T>());
    if constexpr (std::is_same_v<T, bool>) return v.v.b;
    else if constexpr (std::is_same_v<T, i32>) return v.v.i;
    else if constexpr (std::is_same_v<T, u32>) return v.v.u;
    else return v.v.f;
}

// A number that stores itself with its session only when loadable.
template <typename T>
class CNumber final : public TelemetryValue<T> {
public:
    explicit CNumber(bool loadable) : m_bLoadable(loadable) {}
    ~CNumber() override { this->Unregister(); }
    bool LoadStored(const u8* data, u32 size) override {
        return m_bLoadable && TelemetryValue<T>::LoadStored(data, size);
    }
    void SaveStored(std::string& out) override {
        if (m_bLoadable) TelemetryValue<T>::SaveStored(out);
    }

private:
    bool m_bLoadable;
};

class CText final : public TelemetryString<SGameValue::kTextCapacity> {
public:
    explicit CText(bool loadable) : m_bLoadable(loadable) {}
    ~CText() override { this->Unregister(); }
    bool LoadStored(const u8* data, u32 size) override {
        return m_bLoadable && TelemetryString<SGameValue::kTextCapacity>::LoadStored(data, size);
    }
    void SaveStored(std::string& out) override {
        if (m_bLoadable) TelemetryString<SGameValue::kTextCapacity>::SaveStored(out);
    }

private:
    bool m_bLoadable;
};

// A value of this bridge, with the provider behind it.
class CBridged : public IGameTelemetryValue {
public:
    virtual TelemetryProvider& Provider() = 0;
};

// What a single value answers of the array operations: nothing.
class CSingle : public CBridged {
public:
    u32 GetCapacity() const override { return 0; }
    void Resize(u32) override {}
    u32 Count() const override { return 0; }
    SGameValue GetAt(u32) const override { return SGameValue().As(GetKind()); }
    bool SetAt(u32, const SGameValue&) override { return false; }
};

template <typename T>
class CNumberValue final : public CSingle {
public:
    explicit CNumberValue(bool loadable) : m_value(loadable) {}
    EGameValueKind GetKind() const override { return GameTelemetryDetail::KindOf<T>(); }
    void Register(const char* name, const char* group) override { m_value.Publish(name, group, m_value.GetLocked()); }
    void Unregister() override { m_value.Unregister(); }
    bool IsRegistered() const override { return m_value.IsRegistered(); }
    SGameValue Get() const override { return SGameValue::Of(m_value.GetLocked()); }
    bool Set(const SGameValue& value) override {
        if (!m_value.IsRegistered()) return false;
        m_value.SetValue(Take<T>(value));
        return true;
    }

    TelemetryProvider& Provider() override { return m_value; }

private:
    CNumber<T> m_value;
};

class CTextValue final : public CSingle {
public:
    explicit CTextValue(bool loadable) : m_value(loadable) {}
    EGameValueKind GetKind() const override { return EGameValueKind::Text; }
    void Register(const char* name, const char* group) override { m_value.Publish(name, group, m_value.GetLocked()); }
    void Unregister() override { m_value.Unregister(); }
    bool IsRegistered() const override { return m_value.IsRegistered(); }
    SGameValue Get() const override { return SGameValue::Of(m_value.GetLocked().c_str()); }
    bool Set(const SGameValue& value) override {
        if (!m_value.IsRegistered()) return false;
        m_value.SetValue(value.As(EGameValueKind::Text).text);
        return true;
    }

    TelemetryProvider& Provider() override { return m_value; }

private:
    CText m_value;
};

template <typename T>
class CListValue final : public CBridged {
public:
    CListValue(u32 capacity, bool loadable) : m_list(capacity, loadable) {}
    EGameValueKind GetKind() const override { return GameTelemetryDetail::KindOf<T>(); }
    u32 GetCapacity() const override { return m_list.Capacity(); }
    void Register(const char* name, const char* group) override { m_list.Register(name, group); }
    void Unregister() override { m_list.Unregister(); }
    bool IsRegistered() const override { return m_list.IsRegistered(); }
    SGameValue Get() const override { return SGameValue().As(GetKind()); }
    bool Set(const SGameValue&) override { return false; }
    void Resize(u32 count) override { m_list.Resize(count); }
    u32 Count() const override { return m_list.CountLocked(); }
    SGameValue GetAt(u32 index) const override { return SGameValue::Of(m_list.GetLocked(index)); }
    bool SetAt(u32 index, const SGameValue& value) override {
        if (!m_list.IsRegistered()) return false;
        return m_list.SetAt(index, Take<T>(value));
    }

    TelemetryProvider& Provider() override { return m_list; }

private:
    TelemetrySizedArray<T> m_list;
};

}  // namespace

IGameTelemetryValue* CGameTelemetryValueBridge::MakeValue(EGameValueKind kind, bool loadable) {
    switch (kind) {
        case EGameValueKind::Bool: return new CNumberValue<bool>(loadable);
        case EGameValueKind::Int: return new CNumberValue<i32>(loadable);
        case EGameValueKind::Unsigned: return new CNumberValue<u32>(loadable);
        case EGameValueKind::Float: return new CNumberValue<f32>(loadable);
        case EGameValueKind::Text: return new CTextValue(loadable);
    }
    return nullptr;
}

IGameTelemetryValue* CGameTelemetryValueBridge::MakeArray(EGameValueKind element, u32 capacity, bool loadable) {
    if (capacity == 0) return nullptr;
    switch (element) {
        case EGameValueKind::Bool: return new CListValue<bool>(capacity, loadable);
        case EGameValueKind::Int: return new CListValue<i32>(capacity, loadable);
        case EGameValueKind::Unsigned: return new CListValue<u32>(capacity, loadable);
        case EGameValueKind::Float: return new CListValue<f32>(capacity, loadable);
        case EGameValueKind::Text: return nullptr;
    }
    return nullptr;
}

TelemetryProvider* CGameTelemetryValueBridge::ProviderOf(IGameTelemetryValue& value) {
    auto* bridged = dynamic_cast<CBridged*>(&value);
    return bridged ? &bridged->Provider() : nullptr;
}
