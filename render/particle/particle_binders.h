#pragma once
// The particle classes' field binders: one per value type and one per
// enumeration. A binder reads or writes its member directly, or through the
// class's accessor when one is given (setters with side effects).
#include "core/string/string.h"
#include "core/type/field_descriptor.h"
#include "render/particle/particle_shapes.h"

#include <cstdio>
#include <cstring>

using ParticleText = CFixedString<256>;

namespace ParticleFieldDetail {
template <typename T>
struct Kind;
template <> struct Kind<bool> { static constexpr u32 kValue = kFieldBool; };
template <> struct Kind<i32> { static constexpr u32 kValue = kFieldInt32; };
template <> struct Kind<u32> { static constexpr u32 kValue = kFieldUInt32; };
template <> struct Kind<f32> { static constexpr u32 kValue = kFieldFloat; };
template <> struct Kind<SParticleVec4> { static constexpr u32 kValue = kFieldFloat4; };
template <> struct Kind<ParticleText> { static constexpr u32 kValue = kFieldText; };

// Interface value (see CValueField) <-> member value.
template <typename T>
inline void Load(const T& m, void* v) {
    if constexpr (std::is_same_v<T, bool>)
        *static_cast<u8*>(v) = m ? 1 : 0;
    else if constexpr (std::is_same_v<T, SParticleVec4>)
        std::memcpy(static_cast<SFloat4*>(v)->v, &m, 16);
    else if constexpr (std::is_same_v<T, ParticleText>)
        *static_cast<const char**>(v) = m.c_str();
    else
        *static_cast<T*>(v) = m;
}
template <typename T>
inline T Convert(const void* v) {
    if constexpr (std::is_same_v<T, bool>) {
        return *static_cast<const u8*>(v) != 0;
    } else if constexpr (std::is_same_v<T, SParticleVec4>) {
        SParticleVec4 r;
        std::memcpy(&r, static_cast<const SFloat4*>(v)->v, 16);
        return r;
    } else if constexpr (std::is_same_v<T, ParticleText>) {
        // Stored as printf("%s") would: cut to 255 characters, null (or an
        // element without text) becomes "(null)".
        const char* text = *static_cast<const char* const*>(v);
        return ParticleText(text && *text ? text : "(null)");
    } else {
        return *static_cast<const T*>(v);
    }
}
}  // namespace ParticleFieldDetail

// What every particle binder carries beside its name: the flags word, whose
// bit 0 makes the property read-only (set requests are ignored). The
// particle classes declare every property writable.
class CFieldBinder {
public:
    enum : u32 { kReadOnly = 1u << 0 };
    explicit CFieldBinder(u32 flags) : m_uFlags(flags) {}
    u32 GetFlags() const { return m_uFlags; }
    bool IsReadOnly() const { return (m_uFlags & kReadOnly) != 0; }

private:
    u32 m_uFlags;
};

template <typename C, typename T>
class TParticleField final : public CValueField, public CFieldBinder {
public:
    using Setter = void (C::*)(const T&);
    TParticleField(const char* name, T C::*member, Setter setter, u32 flags = 0)
        : CValueField(name, 0), CFieldBinder(flags), m_member(member), m_setter(setter) {}
    u32 GetKind() const override { return ParticleFieldDetail::Kind<T>::kValue; }
    void GetValue(const IObject* object, void* value) const override {
        ParticleFieldDetail::Load(static_cast<const C*>(object)->*m_member, value);
    }
    void SetValue(IObject* object, const void* value) const override {
        if (IsReadOnly()) return;
        C* c = static_cast<C*>(object);
        const T v = ParticleFieldDetail::Convert<T>(value);
        if (m_setter)
            (c->*m_setter)(v);
        else
            c->*m_member = v;
    }

private:
    T C::*m_member;
    Setter m_setter;
};

struct SParticleEnumTable {
    const SEnumName* names;
    u32 count;
};

using EnumVisitFn = void (*)(void* user, const char* name, u32 value);

class CParticleEnumField : public CEnumField, public CFieldBinder {
public:
    // A read-only binder also refuses writes by name (the reader's).
    CParticleEnumField(const char* name, const SParticleEnumTable& table, u32 flags = 0)
        : CEnumField(name, (flags & kReadOnly) ? kFieldReadOnly : 0, table.names, table.count),
          CFieldBinder(flags),
          m_table(table) {}
    // The name of a value that the table holds exactly once, else null.
    const char* UniqueName(u32 value) const {
        const char* found = nullptr;
        for (u32 i = 0; i < m_table.count; ++i) {
            if (m_table.names[i].value != value) continue;
            if (found) return nullptr;
            found = m_table.names[i].name;
        }
        return found;
    }
    // Always true; a value without a unique name gives a null name.
    bool GetValueName(const IObject* object, const char*& name) const {
        u32 v = 0;
        GetValue(object, v);
        name = UniqueName(v);
        return true;
    }
    u32 GetValueCount() const { return m_table.count; }
    void EnumerateValues(EnumVisitFn visit, void* user) const {
        for (u32 i = 0; i < m_table.count; ++i) visit(user, m_table.names[i].name, m_table.names[i].value);
    }

private:
    SParticleEnumTable m_table;
};

template <typename C>
class TParticleEnumField final : public CParticleEnumField {
public:
    using Setter = void (C::*)(const u32&);
    TParticleEnumField(const char* name, u32 C::*member, const SParticleEnumTable& table, Setter setter,
                       u32 flags = 0)
        : CParticleEnumField(name, table, flags), m_member(member), m_setter(setter) {}
    // Only values the table names exactly once are stored.
    bool SetValue(IObject* object, u32 value) const override {
        if (IsReadOnly() || !UniqueName(value)) return false;
        C* c = static_cast<C*>(object);
        if (m_setter)
            (c->*m_setter)(value);
        else
            c->*m_member = value;
        return true;
    }
    bool GetValue(const IObject* object, u32& value) const override {
        value = static_cast<const C*>(object)->*m_member;
        return true;
    }

private:
    u32 C::*m_member;
    Setter m_setter;
};

namespace ParticleFields {
template <typename C, typename T>
void Declare(FieldList& list, const char* name, T C::*member, void (C::*setter)(const T&) = nullptr,
             u32 flags = 0) {
    list.PushBack(new TParticleField<C, T>(name, member, setter, flags));
}
template <typename C>
void DeclareEnum(FieldList& list, const char* name, u32 C::*member, const SParticleEnumTable& table,
                 void (C::*setter)(const u32&) = nullptr, u32 flags = 0) {
    list.PushBack(new TParticleEnumField<C>(name, member, table, setter, flags));
}
}  // namespace ParticleFields
