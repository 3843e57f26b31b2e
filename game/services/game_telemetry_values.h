#pragma once
// Named telemetry values that game-layer objects own (the game data's
// calibration group, the track records' live statistics): each is a value
// or a fixed-capacity array of one kind, registered in the telemetry
// directory under a name and a session context while its session is open.
// The telemetry layer lies above the game and installs the maker of the
// real directory values; without one a value only keeps itself (nothing is
// published or stored). A loadable value takes its stored value back when
// its session's data is asked for; the others start from their defaults in
// every session. Writes are skipped while a value is not registered; each
// write takes the value's lock and marks every reader changed.
#include "core/base/types.h"
#include "core/string/string.h"

#include <memory>
#include <type_traits>

enum class EGameValueKind : u8 { Bool, Int, Unsigned, Float, Text };

// One value of any kind; a text holds at most 31 characters.
struct SGameValue {
    static constexpr u32 kTextCapacity = 32;
    EGameValueKind eKind = EGameValueKind::Int;
    union {
        bool b;
        i32 i;
        u32 u;
        f32 f;
    } v{.u = 0};
    CFixedString<kTextCapacity> text;

    static SGameValue Of(bool x) { SGameValue r; r.eKind = EGameValueKind::Bool; r.v.b = x; return r; }
    static SGameValue Of(i32 x) { SGameValue r; r.eKind = EGameValueKind::Int; r.v.i = x; return r; }
    static SGameValue Of(u32 x) { SGameValue r; r.eKind = EGameValueKind::Unsigned; r.v.u = x; return r; }
    static SGameValue Of(f32 x) { SGameValue r; r.eKind = EGameValueKind::Float; r.v.f = x; return r; }
    static SGameValue Of(const char* x) {
        SGameValue r;
        r.eKind = EGameValueKind::Text;
        r.text.Assign(x ? x : "");
        return r;
    }
    // The value as the kind asked for: numbers convert (a float truncated
    // and held to the target's range, NaN as 0); a text reads as 0 and a
    // number as an empty text.
    SGameValue As(EGameValueKind kind) const;
};

class IGameTelemetryValue {
public:
    virtual ~IGameTelemetryValue() = default;
    virtual EGameValueKind GetKind() const = 0;
    // 0 for a single value, else the array's element capacity.
    virtual u32 GetCapacity() const = 0;
    // Under (name, group); a registered value leaves its old names first.
    virtual void Register(const char* name, const char* group) = 0;
    virtual void Unregister() = 0;
    virtual bool IsRegistered() const = 0;

    // A single value, under its lock, of the value's kind.
    virtual SGameValue Get() const = 0;
    // Converted to the value's kind; false (nothing written) while not
    // registered.
    virtual bool Set(const SGameValue& value) = 0;

    // An array: the count becomes min(count, capacity), new elements 0,
    // every reader marked changed.
    virtual void Resize(u32 count) = 0;
    virtual u32 Count() const = 0;
    // 0 of the element kind at or past the count.
    virtual SGameValue GetAt(u32 index) const = 0;
    // The count grows to cover the index; false past the capacity or while
    // not registered.
    virtual bool SetAt(u32 index, const SGameValue& value) = 0;
};

// The telemetry layer's maker of directory values.
class IGameTelemetryValues {
public:
    virtual ~IGameTelemetryValues() = default;
    virtual IGameTelemetryValue* MakeValue(EGameValueKind kind, bool loadable) = 0;
    virtual IGameTelemetryValue* MakeArray(EGameValueKind element, u32 capacity, bool loadable) = 0;

    static IGameTelemetryValues* Get();
    // Null removes it; values made before keep what they were made as.
    static void Install(IGameTelemetryValues* maker);
    // A value of the installed maker, or one that only keeps itself.
    static std::unique_ptr<IGameTelemetryValue> Make(EGameValueKind kind, bool loadable);
    static std::unique_ptr<IGameTelemetryValue> MakeList(EGameValueKind element, u32 capacity, bool loadable);
};

namespace GameTelemetryDetail {
template <class T>
constexpr EGameValueKind KindOf() {
    if constexpr (std::is_same_v<T, bool>) return EGameValueKind::Bool;
    else if constexpr (std::is_same_v<T, i32>) return EGameValueKind::Int;
    else if constexpr (std::is_same_v<T, u32>) return EGameValueKind::Unsigned;
    else if constexpr (std::is_same_v<T, f32>) return EGameValueKind::Float;
    else return EGameValueKind::Text;
}
template <class T>
T From(const SGameValue& value) {
    const SGameValue v = value.As(KindOf<T>());
    if constexpr (std::is_same_v<T, bool>) return v.v.b;
    else if constexpr (std::is_same_v<T, i32>) return v.v.i;
    else if constexpr (std::is_same_v<T, u32>) return v.v.u;
    else if constexpr (std::is_same_v<T, f32>) return v.v.f;
    else return v.text;
}
}  // namespace GameTelemetryDetail

// A named value of one type (bool, i32, u32, f32 or a 32-character text)
// with its session default.
template <class T>
class TGameTelemetryValue {
public:
    using Text = CFixedString<SGameValue::kTextCapacity>;
    TGameTelemetryValue(const char* name, bool loadable, T def = T{})
        : m_name(name), m_default(def),
          m_pValue(IGameTelemetryValues::Make(GameTelemetryDetail::KindOf<T>(), loadable)),
          m_bLoadable(loadable) {}
    TGameTelemetryValue(const TGameTelemetryValue&) = delete;
    TGameTelemetryValue& operator=(const TGameTelemetryValue&) = delete;

    const char* Name() const { return m_name; }
    bool IsLoadable() const { return m_bLoadable; }
    const T& Default() const { return m_default; }
    // Registered under its name in the group, holding its default.
    void Register(const char* group) {
        m_pValue->Register(m_name, group ? group : "");
        m_pValue->Set(SGameValue::Of(m_default));
    }
    void Unregister() { m_pValue->Unregister(); }
    bool IsRegistered() const { return m_pValue->IsRegistered(); }
    auto Get() const {
        if constexpr (std::is_same_v<T, const char*>) return GameTelemetryDetail::From<Text>(m_pValue->Get());
        else return GameTelemetryDetail::From<T>(m_pValue->Get());
    }
    // Skipped (false) while not registered.
    bool Set(T value) { return m_pValue->Set(SGameValue::Of(value)); }
    IGameTelemetryValue& Value() { return *m_pValue; }

private:
    const char* m_name;
    T m_default;
    std::unique_ptr<IGameTelemetryValue> m_pValue;
    bool m_bLoadable;
};

// A named array of N elements of one number type.
template <class T, u32 N>
class TGameTelemetryArray {
public:
    static constexpr u32 kCapacity = N;
    TGameTelemetryArray(const char* name, bool loadable)
        : m_name(name), m_pValue(IGameTelemetryValues::MakeList(GameTelemetryDetail::KindOf<T>(), N, loadable)) {}
    TGameTelemetryArray(const TGameTelemetryArray&) = delete;
    TGameTelemetryArray& operator=(const TGameTelemetryArray&) = delete;

    const char* Name() const { return m_name; }
    void Register(const char* group) { m_pValue->Register(m_name, group ? group : ""); }
    void Unregister() { m_pValue->Unregister(); }
    bool IsRegistered() const { return m_pValue->IsRegistered(); }
    void Resize(u32 count) { m_pValue->Resize(count); }
    u32 Count() const { return m_pValue->Count(); }
    T GetAt(u32 i) const { return GameTelemetryDetail::From<T>(m_pValue->GetAt(i)); }
    bool SetAt(u32 i, T value) { return m_pValue->SetAt(i, SGameValue::Of(value)); }
    IGameTelemetryValue& Value() { return *m_pValue; }

private:
    const char* m_name;
    std::unique_ptr<IGameTelemetryValue> m_pValue;
};
