#pragma once
// Attribute binders: the declared fields through which code that knows
// nothing of a class reads and writes its attributes by name (the object
// reader, the JSON writer, the Flash data binders).
//
// Each binder is one of the field descriptor kinds, so the reader and the
// writer drive it through the kind interfaces; the typed operations below
// (Get, Set, SetFromName, GetElement, Append...) serve code that knows the
// kind. A binder reaches its value through the class's getter or setter
// when the declaration gave one, else through the member.
#include "core/base/delegate.h"
#include "core/containers/fixed_array.h"
#include "core/containers/pod_array.h"
#include "core/string/string.h"
#include "core/type/type_info.h"

#include <cstring>
#include <type_traits>

// Every binder is a field descriptor of its owning class's type record.
using CAttributeBinder = CFieldDescriptor;

enum EAttributeType : i32 {
    EATTRTYPE_BOOL = 1,
    EATTRTYPE_INT32 = 2,
    EATTRTYPE_UINT32 = 3,
    EATTRTYPE_INT64 = 4,
    EATTRTYPE_UINT64 = 5,
    EATTRTYPE_FLOAT = 6,
    EATTRTYPE_STRING = 7,
    EATTRTYPE_PATH = 8,
    EATTRTYPE_VECTOR = 9,
    EATTRTYPE_ENUM = 11,
    EATTRTYPE_ARRAY = 12,
    EATTRTYPE_OBJECT = 13,
};

enum : u32 {
    // Writes change nothing; the type registry's marked collection picks
    // these attributes.
    ATTRFLAG_READONLY = 1,
};

using AttributePath = FieldFixedText;  // CFixedString<260>
// Growable arrays of texts own their elements, so that an element outlives
// the document it was read from.
using AttributeTextArray = PodArray<CHeapString>;
using EnumNameDelegate = Delegate<void(const char* name, i32 value)>;

// A fixed name table of one enumeration, shared by all its binders.
struct SEnumTable {
    const SEnumName* names = nullptr;
    u32 count = 0;
};
template <u32 N>
constexpr SEnumTable MakeEnumTable(const SEnumName (&names)[N]) {
    static_assert(N <= 255, "an enumeration table holds at most 255 names");
    return SEnumTable{names, N};
}
constexpr SEnumName EnumName(i32 value, const char* name) { return SEnumName{name, static_cast<u32>(value)}; }

namespace AttributeDetail {

inline u8 Options(u32 flags) { return (flags & ATTRFLAG_READONLY) ? u8(kFieldMarked | kFieldReadOnly) : u8(0); }

template <typename T>
struct IsFixedString : std::false_type {};
template <u32 N>
struct IsFixedString<CFixedString<N>> : std::true_type {};

// Value kinds by member type: Value is what Get gives and Set takes.
template <typename T, bool Path = false>
struct Value;
template <>
struct Value<bool> {
    static constexpr i32 kCode = EATTRTYPE_BOOL;
    using Type = bool;
    static bool Read(const bool& m) {
        u8 b;
        std::memcpy(&b, &m, 1);  // any non-zero byte reads as true
        return b != 0;
    }
    static void Write(bool& m, bool v) { m = v; }
};
template <typename T, i32 Code>
struct PlainValue {
    static constexpr i32 kCode = Code;
    using Type = T;
    static T Read(const T& m) { return m; }
    static void Write(T& m, T v) { m = v; }
};
template <> struct Value<i32> : PlainValue<i32, EATTRTYPE_INT32> {};
template <> struct Value<u32> : PlainValue<u32, EATTRTYPE_UINT32> {};
template <> struct Value<i64> : PlainValue<i64, EATTRTYPE_INT64> {};
template <> struct Value<u64> : PlainValue<u64, EATTRTYPE_UINT64> {};
template <> struct Value<f32> : PlainValue<f32, EATTRTYPE_FLOAT> {};
template <> struct Value<SFloat4> : PlainValue<SFloat4, EATTRTYPE_VECTOR> {};
template <u32 N>
struct Value<CFixedString<N>, false> {
    static constexpr i32 kCode = EATTRTYPE_STRING;
    using Type = const char*;
    static const char* Read(const CFixedString<N>& m) { return m.c_str(); }
    static void Write(CFixedString<N>& m, const char* v) { m.Format("%s", v ? v : ""); }
};
template <>
struct Value<AttributePath, true> {
    static constexpr i32 kCode = EATTRTYPE_PATH;
    using Type = AttributePath;
    static AttributePath Read(const AttributePath& m) { return m; }
    static void Write(AttributePath& m, const AttributePath& v) { m = v; }
};

// Interface storage (the field descriptor's void* values) <-> typed value.
template <typename V>
inline void ToStorage(const V& v, void* out) {
    if constexpr (std::is_same_v<V, bool>)
        *static_cast<u8*>(out) = v ? 1 : 0;
    else
        *static_cast<V*>(out) = v;
}
template <typename V>
inline V FromStorage(const void* in) {
    if constexpr (std::is_same_v<V, bool>)
        return *static_cast<const u8*>(in) != 0;
    else
        return *static_cast<const V*>(in);
}

// Table lookups; the index is 8 bits wide, as the tables are.
bool FindValue(const SEnumTable& t, const char* name, i32& value);
// True when the value is in exactly one entry.
bool FindUniqueName(const SEnumTable& t, i32 value, const char*& name);
void Enumerate(const SEnumTable& t, const EnumNameDelegate& fn);

template <typename C>
C* Cast(IObject* o) {
    return static_cast<C*>(o);
}
template <typename C>
const C* Cast(const IObject* o) {
    return static_cast<const C*>(o);
}

}  // namespace AttributeDetail

// ---------------------------------------------------------------------------
// Codes 1 to 9.

template <typename C, typename T, bool Path = false>
class CValueAttributeBinder final : public CValueField {
    using Traits = AttributeDetail::Value<T, Path>;

public:
    using ValueType = typename Traits::Type;
    using Getter = ValueType (C::*)() const;
    using Setter = void (C::*)(ValueType);

    CValueAttributeBinder(const char* name, T C::*member, Getter getter, Setter setter, u32 flags)
        : CValueField(name, AttributeDetail::Options(flags)), m_member(member), m_getter(getter), m_setter(setter),
          m_uFlags(flags) {}

    i32 GetType() const { return Traits::kCode; }
    u32 GetKind() const override { return u32(Traits::kCode); }
    u32 Flags() const { return m_uFlags; }

    ValueType Get(const IObject* object) const {
        const C* c = AttributeDetail::Cast<C>(object);
        if (m_getter) return (c->*m_getter)();
        if (m_member) return Traits::Read(c->*m_member);
        return ValueType();
    }
    void Set(IObject* object, ValueType value) const {
        if (m_uFlags & ATTRFLAG_READONLY) return;
        C* c = AttributeDetail::Cast<C>(object);
        if (m_setter)
            (c->*m_setter)(value);
        else if (m_member)
            Traits::Write(c->*m_member, value);
    }

    void GetValue(const IObject* object, void* value) const override {
        AttributeDetail::ToStorage<ValueType>(Get(object), value);
    }
    void SetValue(IObject* object, const void* value) const override {
        Set(object, AttributeDetail::FromStorage<ValueType>(value));
    }

private:
    T C::*m_member;
    Getter m_getter;
    Setter m_setter;
    u32 m_uFlags;
};

// ---------------------------------------------------------------------------
// Code 13.

template <typename C, typename T>
class CObjectAttributeBinder final : public CObjectField {
public:
    using Getter = T* (C::*)() const;
    using Setter = void (C::*)(T*);

    CObjectAttributeBinder(const char* name, T* C::*member, Getter getter, Setter setter, u32 flags)
        : CObjectField(name, AttributeDetail::Options(flags)), m_member(member), m_getter(getter), m_setter(setter),
          m_uFlags(flags) {}

    i32 GetType() const { return EATTRTYPE_OBJECT; }
    u32 Flags() const { return m_uFlags; }

    // Stores the reference whatever the flags; the previous one is not
    // released. An object of another class is refused (false).
    bool Set(IObject* object, IObject* value) const {
        T* typed = value ? dynamic_cast<T*>(value) : nullptr;
        if (value && !typed) return false;
        C* c = AttributeDetail::Cast<C>(object);
        if (m_setter)
            (c->*m_setter)(typed);
        else if (m_member)
            c->*m_member = typed;
        return true;
    }
    IObject* Get(const IObject* object) const {
        const C* c = AttributeDetail::Cast<C>(object);
        if (m_getter) return (c->*m_getter)();
        return m_member ? c->*m_member : nullptr;
    }

    IObject* GetObject(const IObject* object) const override { return Get(object); }
    bool SetObject(IObject* object, IObject* value) const override { return Set(object, value); }

private:
    T* C::*m_member;
    Getter m_getter;
    Setter m_setter;
    u32 m_uFlags;
};

// ---------------------------------------------------------------------------
// Code 11: a 32-bit member with a name table.

template <typename C, typename E>
class CEnumAttributeBinder final : public CEnumField {
    static_assert(sizeof(E) == 4, "enumerations hold 32 bits");

public:
    using Getter = E (C::*)() const;
    using Setter = void (C::*)(E);

    CEnumAttributeBinder(const char* name, E C::*member, const SEnumTable& table, Getter getter, Setter setter,
                         u32 flags)
        : CEnumField(name, AttributeDetail::Options(flags), table.names, table.count), m_member(member),
          m_table(table), m_getter(getter), m_setter(setter), m_uFlags(flags) {}

    i32 GetType() const { return EATTRTYPE_ENUM; }
    u32 Flags() const { return m_uFlags; }

    // 1 on success, 0 on failure, as every enumeration operation.
    i32 SetFromName(IObject* object, const char* name) const {
        i32 v;
        if ((m_uFlags & ATTRFLAG_READONLY) || !AttributeDetail::FindValue(m_table, name, v)) return 0;
        Store(object, v);
        return 1;
    }
    // The value must be in exactly one entry.
    i32 SetFromValue(IObject* object, i32 value) const {
        const char* name;
        if ((m_uFlags & ATTRFLAG_READONLY) || !AttributeDetail::FindUniqueName(m_table, value, name)) return 0;
        Store(object, value);
        return 1;
    }
    i32 GetValue(const IObject* object, i32& value) const {
        value = Load(object);
        return 1;
    }
    // Always 1; the name is null when the value is in no entry or in more
    // than one.
    i32 GetName(const IObject* object, const char*& name) const {
        if (!AttributeDetail::FindUniqueName(m_table, Load(object), name)) name = nullptr;
        return 1;
    }
    u32 GetNameCount() const { return m_table.count < 255 ? m_table.count : 255; }
    void EnumerateNames(const EnumNameDelegate& fn) const { AttributeDetail::Enumerate(m_table, fn); }

    bool SetValue(IObject* object, u32 value) const override {
        if (m_uFlags & ATTRFLAG_READONLY) return false;
        Store(object, i32(value));
        return true;
    }
    bool GetValue(const IObject* object, u32& value) const override {
        value = u32(Load(object));
        return true;
    }

private:
    i32 Load(const IObject* object) const {
        const C* c = AttributeDetail::Cast<C>(object);
        if (m_getter) return i32((c->*m_getter)());
        return m_member ? i32(c->*m_member) : 0;
    }
    void Store(IObject* object, i32 v) const {
        C* c = AttributeDetail::Cast<C>(object);
        if (m_setter)
            (c->*m_setter)(static_cast<E>(v));
        else if (m_member)
            c->*m_member = static_cast<E>(v);
    }

    E C::*m_member;
    SEnumTable m_table;
    Getter m_getter;
    Setter m_setter;
    u32 m_uFlags;
};

// ---------------------------------------------------------------------------
// Code 12: CFixedArray<T, N> or PodArray<T> members.

namespace AttributeDetail {

template <typename Container>
struct ContainerOf;
template <typename T, u32 N>
struct ContainerOf<CFixedArray<T, N>> {
    using Element = T;
    static constexpr bool kFixed = true;
    static constexpr bool kSized = false;
    static constexpr u32 kCapacity = N;
};
// Always exactly N elements: it neither grows nor shrinks.
template <typename T, u32 N>
struct ContainerOf<CFixedSizeArray<T, N>> {
    using Element = T;
    static constexpr bool kFixed = true;
    static constexpr bool kSized = true;
    static constexpr u32 kCapacity = N;
};
template <typename T>
struct ContainerOf<PodArray<T>> {
    using Element = T;
    static constexpr bool kFixed = false;
    static constexpr bool kSized = false;
    static constexpr u32 kCapacity = 0xFFFFFFFFu;
};

// Element kinds by stored element type: Value is what crosses the typed
// operations; the field descriptor interface passes enum elements as u32,
// bool elements as a byte, text elements as const char*.
template <typename E, bool Enum>
struct Element {
    static constexpr i32 kCode = Value<E>::kCode;
    using Type = E;
    static E Read(const E& e) { return e; }
    static void Write(E& e, const E& v) { e = v; }
};
template <typename E>
struct Element<E, true> {
    static constexpr i32 kCode = EATTRTYPE_ENUM;
    using Type = i32;
    static i32 Read(const E& e) { return i32(e); }
    static void Write(E& e, i32 v) { e = static_cast<E>(v); }
};
template <>
struct Element<CHeapString, false> {
    static constexpr i32 kCode = EATTRTYPE_STRING;
    using Type = const char*;
    static const char* Read(const CHeapString& e) { return e.c_str(); }
    static void Write(CHeapString& e, const char* v) {
        if (!v || !e.Assign(v)) e.Reserve(0);
    }
};
template <>
struct Element<AttributePath, false> {
    static constexpr i32 kCode = EATTRTYPE_PATH;
    using Type = AttributePath;
    static AttributePath Read(const AttributePath& e) { return e; }
    static void Write(AttributePath& e, const AttributePath& v) { e = v; }
};
template <typename T>
struct Element<T*, false> {
    static constexpr i32 kCode = EATTRTYPE_OBJECT;
    using Type = IObject*;
    static IObject* Read(T* e) { return e; }
    static void Write(T*& e, IObject* v) { e = static_cast<T*>(v); }
};

}  // namespace AttributeDetail

template <typename C, typename Container, bool Enum = false>
class CArrayAttributeBinder : public CCollectionField {
protected:
    using Info = AttributeDetail::ContainerOf<Container>;
    using Elem = typename Info::Element;
    using Traits = AttributeDetail::Element<Elem, Enum>;

public:
    using ValueType = typename Traits::Type;
    // Element accessors: (index, out value) and (index, value), each
    // answering success.
    using Getter = bool (C::*)(u32 index, ValueType& value) const;
    using Setter = bool (C::*)(u32 index, ValueType value);

    CArrayAttributeBinder(const char* name, Container C::*member, Getter getter, Setter setter, u32 flags,
                          const SEnumTable& table = {})
        : CCollectionField(name, AttributeDetail::Options(flags)), m_member(member), m_getter(getter),
          m_setter(setter), m_uFlags(flags), m_table(table) {}

    i32 GetType() const { return EATTRTYPE_ARRAY; }
    u32 Flags() const { return m_uFlags; }
    i32 GetElementType() const { return Traits::kCode; }
    u32 GetElementKind() const override { return u32(Traits::kCode); }

    u32 GetCount(const IObject* object) const override { return Array(object).Count(); }

    // Later elements move down; neither the flags nor the setter are
    // consulted.
    i32 RemoveAt(IObject* object, u32 index) const {
        if constexpr (Info::kSized) {
            (void)object, (void)index;
            return 0;
        } else {
            Container& a = Array(object);
            if (index >= a.Count()) return 0;
            a.EraseAt(index);
            return 1;
        }
    }

    // The element class's hashed name for references, 0 for other kinds.
    HashName GetElementClass() const override {
        if constexpr (std::is_pointer_v<Elem>)
            return std::remove_pointer_t<Elem>::s_TypeInfo.NameHash();
        else
            return HashName();
    }

    // Fails at or past the count, before any getter is asked.
    i32 GetElement(const IObject* object, u32 index, ValueType& value) const {
        const C* c = AttributeDetail::Cast<C>(object);
        const Container& a = c->*m_member;
        if (index >= a.Count()) return 0;
        if (m_getter) return (c->*m_getter)(index, value) ? 1 : 0;
        value = Traits::Read(a[index]);
        return 1;
    }

    // Fails under ATTRFLAG_READONLY and beyond a fixed capacity; an index
    // at or past the count first grows the array with empty elements.
    i32 SetElement(IObject* object, u32 index, ValueType value) const {
        if (m_uFlags & ATTRFLAG_READONLY) return 0;
        if constexpr (std::is_pointer_v<Elem>)
            if (value && !dynamic_cast<Elem>(value)) return 0;
        Container& a = Array(object);
        if (index >= Info::kCapacity) return 0;
        TextCopy kept{};
        if (index >= a.Count()) {
            if constexpr (Info::kSized) {
                return 0;
            } else if constexpr (Info::kFixed) {
                for (u32 i = a.Count(); i <= index; ++i) a[i] = Elem();
                a.SetCount(index + 1);
            } else {
                if (a.Capacity() < index + 1 && !(KeepText(kept, value) && a.Reserve(index + 1))) return 0;
                while (a.Count() <= index) a.PushBack(Elem());
            }
        }
        C* c = AttributeDetail::Cast<C>(object);
        if (m_setter) return (c->*m_setter)(index, value) ? 1 : 0;
        Traits::Write(a[index], value);
        return 1;
    }

    // Writes directly after the last element, whatever the flags; fails
    // only on a full fixed array.
    i32 Append(IObject* object, ValueType value) const {
        if constexpr (std::is_pointer_v<Elem>)
            if (value && !dynamic_cast<Elem>(value)) return 0;
        Container& a = Array(object);
        if constexpr (Info::kSized) {
            (void)a, (void)value;
            return 0;
        } else if constexpr (Info::kFixed) {
            if (a.IsFull()) return 0;
            Traits::Write(a[a.Count()], value);
            a.SetCount(a.Count() + 1);
        } else {
            TextCopy kept{};
            if (a.Count() == a.Capacity() && !KeepText(kept, value)) return 0;
            if (!a.PushBack(Elem())) return 0;
            Traits::Write(a.Back(), value);
        }
        return 1;
    }

    // Field descriptor interface.
    bool GetElement(const IObject* object, u32 i, void* value) const override {
        ValueType v{};
        if (!GetElement(object, i, v)) return false;
        if constexpr (Enum)
            *static_cast<u32*>(value) = u32(v);
        else
            AttributeDetail::ToStorage<ValueType>(v, value);
        return true;
    }
    bool SetElement(IObject* object, u32 i, const void* value) const override {
        if constexpr (Enum)
            return SetElement(object, i, i32(*static_cast<const u32*>(value))) != 0;
        else
            return SetElement(object, i, AttributeDetail::FromStorage<ValueType>(value)) != 0;
    }

protected:
    // A text may be one of the array's own elements, whose buffers go when
    // the storage grows: it is copied first, and the value then points at
    // the copy.
    using TextCopy = std::conditional_t<std::is_same_v<Elem, CHeapString>, CHeapString, u8>;
    static bool KeepText(TextCopy& kept, ValueType& value) {
        if constexpr (std::is_same_v<Elem, CHeapString>) {
            if (!value) return true;
            if (!kept.Assign(value)) return false;
            value = kept.c_str();
        }
        (void)kept, (void)value;
        return true;
    }

    Container& Array(IObject* object) const { return AttributeDetail::Cast<C>(object)->*m_member; }
    const Container& Array(const IObject* object) const { return AttributeDetail::Cast<C>(object)->*m_member; }

    Container C::*m_member;
    Getter m_getter;
    Setter m_setter;
    u32 m_uFlags;
    SEnumTable m_table;
};

// Code 12 with enumeration elements.
template <typename C, typename Container>
class CEnumArrayAttributeBinder final : public CArrayAttributeBinder<C, Container, true> {
    using Base = CArrayAttributeBinder<C, Container, true>;

public:
    using Base::Base;
    using Base::GetElement;
    using Base::SetElement;

    i32 SetElementFromName(IObject* object, u32 index, const char* name) const {
        i32 v;
        if (!AttributeDetail::FindValue(this->m_table, name, v)) return 0;
        return SetElement(object, index, v);
    }
    i32 SetElementFromValue(IObject* object, u32 index, i32 value) const {
        const char* name;
        if (!AttributeDetail::FindUniqueName(this->m_table, value, name)) return 0;
        return SetElement(object, index, value);
    }
    i32 GetElementValue(const IObject* object, u32 index, i32& value) const { return GetElement(object, index, value); }
    i32 GetElementName(const IObject* object, u32 index, const char*& name) const {
        i32 v = 0;
        if (!GetElement(object, index, v)) return 0;
        if (!AttributeDetail::FindUniqueName(this->m_table, v, name)) name = nullptr;
        return 1;
    }
    u32 GetNameCount() const { return this->m_table.count < 255 ? this->m_table.count : 255; }
    void EnumerateNames(const EnumNameDelegate& fn) const { AttributeDetail::Enumerate(this->m_table, fn); }
    // visitor(name, value) once per row, in table order, as an enumeration
    // field's VisitNames.
    template <typename Visitor>
    void VisitNames(Visitor&& visitor) const {
        for (u32 i = 0; i < GetNameCount(); ++i) visitor(this->m_table.names[i].name, i32(this->m_table.names[i].value));
    }
    // As Append: the value is not compared with the table.
    i32 AppendValue(IObject* object, i32 value) const { return this->Append(object, value); }

    bool SetElementFromText(IObject* object, u32 i, const char* text) const override {
        return SetElementFromName(object, i, text) != 0;
    }
    bool GetElementAsText(const IObject* object, u32 i, const char*& text) const override {
        return GetElementName(object, i, text) != 0 && text != nullptr;
    }
};

// ---------------------------------------------------------------------------
// Declarations: each appends one binder to the class's field list.

namespace Attributes {

// A value member: codes 1 to 7 and 9 by the member's type (a fixed string
// of any capacity is a string attribute).
template <typename C, typename P, typename T>
void Declare(FieldList& list, const char* name, T P::*member, u32 flags = 0,
             typename CValueAttributeBinder<C, T>::Getter getter = nullptr,
             typename CValueAttributeBinder<C, T>::Setter setter = nullptr) {
    static_assert(std::is_base_of_v<P, C>, "the member belongs to the class or a parent");
    list.PushBack(new CValueAttributeBinder<C, T>(name, static_cast<T C::*>(member), getter, setter, flags));
}
// Reached only through accessors.
template <typename C, typename T>
void DeclareAccessors(FieldList& list, const char* name, typename CValueAttributeBinder<C, T>::Getter getter,
                      typename CValueAttributeBinder<C, T>::Setter setter, u32 flags = 0) {
    list.PushBack(new CValueAttributeBinder<C, T>(name, nullptr, getter, setter, flags));
}
// A CFixedString<260> member declared as a path (code 8).
template <typename C, typename P>
void Path(FieldList& list, const char* name, AttributePath P::*member, u32 flags = 0,
          typename CValueAttributeBinder<C, AttributePath, true>::Getter getter = nullptr,
          typename CValueAttributeBinder<C, AttributePath, true>::Setter setter = nullptr) {
    list.PushBack(new CValueAttributeBinder<C, AttributePath, true>(name, static_cast<AttributePath C::*>(member),
                                                                     getter, setter, flags));
}
template <typename C, typename P, typename E>
void Enum(FieldList& list, const char* name, E P::*member, const SEnumTable& table, u32 flags = 0,
          typename CEnumAttributeBinder<C, E>::Getter getter = nullptr,
          typename CEnumAttributeBinder<C, E>::Setter setter = nullptr) {
    list.PushBack(new CEnumAttributeBinder<C, E>(name, static_cast<E C::*>(member), table, getter, setter, flags));
}
template <typename C, typename P, typename T>
void Object(FieldList& list, const char* name, T* P::*member, u32 flags = 0) {
    list.PushBack(new CObjectAttributeBinder<C, T>(name, static_cast<T* C::*>(member), nullptr, nullptr, flags));
}
template <typename C, typename P, typename Container>
void Array(FieldList& list, const char* name, Container P::*member, u32 flags = 0,
           typename CArrayAttributeBinder<C, Container>::Getter getter = nullptr,
           typename CArrayAttributeBinder<C, Container>::Setter setter = nullptr) {
    list.PushBack(
        new CArrayAttributeBinder<C, Container>(name, static_cast<Container C::*>(member), getter, setter, flags));
}
template <typename C, typename P, typename Container>
void EnumArray(FieldList& list, const char* name, Container P::*member, const SEnumTable& table, u32 flags = 0) {
    list.PushBack(new CEnumArrayAttributeBinder<C, Container>(name, static_cast<Container C::*>(member), nullptr,
                                                              nullptr, flags, table));
}

}  // namespace Attributes

// The declaration in its general form: the field list, the member (null
// for an attribute reached only through its accessors), the name, the
// accessors (null when absent) and the flags.
template <typename C, typename T>
void DeclareAttribute(FieldList& list, T C::*member, const char* name,
                      typename CValueAttributeBinder<C, T>::Getter getter,
                      typename CValueAttributeBinder<C, T>::Setter setter, u32 flags) {
    list.PushBack(new CValueAttributeBinder<C, T>(name, member, getter, setter, flags));
}

// The binder of the class (then its parents) whose name hash matches, or
// null: the lookup the object reader makes.
const CFieldDescriptor* FindAttribute(const CTypeInfo* type, HashName name);

// ---------------------------------------------------------------------------
// Code 12 over a list of plain element records: N elements in place, then a
// 32-bit count. The elements have no value kind (element code -1), so the
// reader and the JSON writer convert none of them; the writer leaves the
// list out of the record's form. Every access copies whole elements; an
// element is built (T()) only when the list grows over it.

template <typename C, typename T, u32 N>
class CRecordListAttributeBinder final : public CCollectionField {
public:
    using Getter = bool (C::*)(u32 index, T& out) const;
    using Setter = bool (C::*)(u32 index, const T& value);

    CRecordListAttributeBinder(const char* name, T (C::*member)[N], u32 C::*count, Getter getter, Setter setter,
                               u32 flags)
        : CCollectionField(name, AttributeDetail::Options(flags)), m_member(member), m_count(count),
          m_getter(getter), m_setter(setter), m_uFlags(flags) {}

    static constexpr u32 kCapacity = N;
    i32 GetType() const { return EATTRTYPE_ARRAY; }
    i32 GetElementType() const { return -1; }
    u32 Flags() const { return m_uFlags; }
    u32 GetElementKind() const override { return kFieldRecordElements; }
    bool IsLeftOutOfJson() const override { return true; }
    // These elements have no registered class: the name is 0, and so is the
    // answer.
    i32 GetElementTypeName(HashName& name) const {
        name = HashName();
        return 0;
    }
    u32 GetCount(const IObject* object) const override { return AttributeDetail::Cast<C>(object)->*m_count; }

    bool GetAt(const IObject* object, u32 index, T& out) const {
        const C* c = AttributeDetail::Cast<C>(object);
        if (index >= Held(*c)) return false;
        if (m_getter) return (c->*m_getter)(index, out);
        out = (c->*m_member)[index];
        return true;
    }
    // Refused when read-only or at or past the capacity; an index past the
    // count first builds the elements of the gap.
    bool SetAt(IObject* object, u32 index, const T& value) const {
        if ((m_uFlags & ATTRFLAG_READONLY) || index >= N) return false;
        C* c = AttributeDetail::Cast<C>(object);
        // The value may be one of the list's own elements: copied first.
        const T given(value);
        if (index >= c->*m_count) {
            for (u32 k = Held(*c); k <= index; ++k) (c->*m_member)[k] = T();
            c->*m_count = index + 1;
        }
        if (m_setter) return (c->*m_setter)(index, given);
        (c->*m_member)[index] = given;
        return true;
    }
    // Neither the read-only flag nor the setter is consulted.
    bool Append(IObject* object, const T& value) const {
        C* c = AttributeDetail::Cast<C>(object);
        const u32 n = c->*m_count;
        if (n >= N) return false;
        const T given(value);
        (c->*m_member)[n] = T();
        (c->*m_member)[n] = given;
        c->*m_count = n + 1;
        return true;
    }
    // Later elements move down one place; the old last one stays in
    // storage, outside the count.
    bool RemoveAt(IObject* object, u32 index) const {
        C* c = AttributeDetail::Cast<C>(object);
        const u32 n = Held(*c);
        if (index >= n) return false;
        for (u32 k = index + 1; k < n; ++k) (c->*m_member)[k - 1] = (c->*m_member)[k];
        c->*m_count = n - 1;
        return true;
    }

    // Field descriptor interface: the value is a T.
    bool GetElement(const IObject* object, u32 i, void* value) const override {
        return GetAt(object, i, *static_cast<T*>(value));
    }
    bool SetElement(IObject* object, u32 i, const void* value) const override {
        return SetAt(object, i, *static_cast<const T*>(value));
    }

private:
    // A count past the capacity reaches no further than the storage.
    u32 Held(const C& c) const {
        const u32 n = c.*m_count;
        return n < N ? n : N;
    }

    T (C::*m_member)[N];
    u32 C::*m_count;
    Getter m_getter;
    Setter m_setter;
    u32 m_uFlags;
};

namespace Attributes {
template <typename C, typename P, typename T, u32 N>
void RecordList(FieldList& list, const char* name, T (P::*member)[N], u32 P::*count, u32 flags = 0,
                typename CRecordListAttributeBinder<C, T, N>::Getter getter = nullptr,
                typename CRecordListAttributeBinder<C, T, N>::Setter setter = nullptr) {
    static_assert(std::is_base_of_v<P, C>, "the list belongs to the class or a parent");
    list.PushBack(new CRecordListAttributeBinder<C, T, N>(name, static_cast<T(C::*)[N]>(member),
                                                          static_cast<u32 C::*>(count), getter, setter, flags));
}
}  // namespace Attributes
