#pragma once
// Declared fields of registered classes.
//
// A class's field-declaration function appends one descriptor per declared
// field to its type record's field list, in declaration order. Every
// descriptor reports its kind (1 to 13); the value operations read and write
// the member through the object that holds it. Values cross the interface
// through a pointer to storage of the kind's value type (FieldValueOf).
#include "core/base/types.h"
#include "core/containers/pod_array.h"
#include "core/containers/slot_table.h"
#include "core/hash/hash_name.h"
#include "core/string/string.h"
#include "core/type/object.h"

#include <atomic>
#include <cstring>
#include <type_traits>

class CFieldDescriptor;

// A class's declared fields in declaration order, in a slot table: a full
// list grows by half its count (16 at first: 16, 24, 36, 54, ...). Classes
// declare few fields and the lists live as long as the program.
class CFieldList : public SlotTable<CFieldDescriptor*> {
public:
    bool PushBack(CFieldDescriptor* field);
};

// Counts every change to any class's declarations (a registration, a field
// appended): what is derived from them, such as the object reader's field
// tables, is rebuilt when the count has moved.
namespace FieldDeclarations {
u32 Generation();
void NoteChange();
}  // namespace FieldDeclarations
using FieldList = CFieldList;
using DeclareFieldsFn = void (*)(FieldList& fields);

// The shared declaration function of classes that declare no fields.
void DeclareNoFields(FieldList& fields);

enum EFieldKind : u32 {
    kFieldBool = 1,
    kFieldInt32 = 2,
    kFieldUInt32 = 3,
    kFieldInt64 = 4,
    kFieldUInt64 = 5,
    kFieldFloat = 6,
    kFieldText = 7,       // text pointer, not owned
    kFieldFixedText = 8,  // CFixedString<260>
    kFieldFloat4 = 9,
    kFieldNone = 10,
    kFieldEnum = 11,
    kFieldCollection = 12,
    kFieldObject = 13,
};
// Element kind of collections of whole records (copied as a whole; data
// files and JSON cannot hold them).
constexpr u32 kFieldRecordElements = 0xFFFFFFFFu;

constexpr u32 kFixedTextSize = 260;
using FieldFixedText = CFixedString<kFixedTextSize>;

struct SFloat4 {
    f32 v[4];
    bool operator==(const SFloat4& o) const { return std::memcmp(v, o.v, sizeof(v)) == 0; }
};

// Options byte of a descriptor.
enum : u8 {
    kFieldMarked = 1,    // kept by CollectFields mode 1, left out by mode 2
    kFieldReadOnly = 2,  // text writes of enumerated values are refused
};

class CFieldDescriptor;
// The declaration record of one field, as declaration code names it.
using CFieldDeclaration = CFieldDescriptor;

class CFieldDescriptor {
public:
    CFieldDescriptor(const char* name, u8 options) : m_nameHash(name), m_pszName(name), m_uOptions(options) {}
    virtual ~CFieldDescriptor() = default;
    virtual u32 GetKind() const = 0;

    HashName NameHash() const { return m_nameHash; }
    const char* Name() const { return m_pszName; }
    u8 Options() const { return m_uOptions; }

private:
    HashName m_nameHash;
    const char* m_pszName;
    u8 m_uOptions;
};

// Kinds 1 to 9. value points to the kind's value type: u8 (kind 1, 0 or 1
// on read), i32, u32, i64, u64, f32, const char*, FieldFixedText, SFloat4.
class CValueField : public CFieldDescriptor {
public:
    using CFieldDescriptor::CFieldDescriptor;
    virtual void GetValue(const IObject* object, void* value) const = 0;
    virtual void SetValue(IObject* object, const void* value) const = 0;
};

// Kind 10: declares a name without a value.
class CNoneField final : public CFieldDescriptor {
public:
    using CFieldDescriptor::CFieldDescriptor;
    u32 GetKind() const override { return kFieldNone; }
};

struct SEnumName {
    const char* name;
    u32 value;
};

// Kind 11: a 32-bit value with a table of value names.
class CEnumField : public CFieldDescriptor {
public:
    CEnumField(const char* name, u8 options, const SEnumName* names, u32 nameCount)
        : CFieldDescriptor(name, options), m_pNames(names), m_uNameCount(nameCount) {}
    u32 GetKind() const override { return kFieldEnum; }
    // Result of the write.
    virtual bool SetValue(IObject* object, u32 value) const = 0;
    virtual bool GetValue(const IObject* object, u32& value) const = 0;

    // The value named by text; false when no name matches or the field is
    // read-only.
    bool SetFromText(IObject* object, const char* text) const;
    // The name of the current value; false when the value has none.
    bool GetAsText(const IObject* object, const char*& text) const;

    bool FindValue(const char* text, u32& value) const;
    const char* FindName(u32 value) const;

    // By name (exact case, first row in table order); false for an unknown
    // name or a read-only field.
    bool SetFromName(IObject* object, const char* name) const { return SetFromText(object, name); }
    // False when read-only, or when the value is in no row or in more than one.
    bool SetFromValue(IObject* object, i32 value) const;
    // Always true.
    bool GetEnumValue(const IObject* object, i32& value) const;
    // Always true; name is null when no row, or more than one, has the value.
    bool GetEnumName(const IObject* object, const char*& name) const;
    u32 GetNameCount() const { return m_uNameCount; }
    // visitor(name, value) once per row, in table order.
    template <typename Visitor>
    void VisitNames(Visitor&& visitor) const {
        for (u32 i = 0; i < m_uNameCount; ++i) visitor(m_pNames[i].name, i32(m_pNames[i].value));
    }

private:
    const SEnumName* m_pNames;
    u32 m_uNameCount;
    // The row the last look-up by text found, tried first: data tends to
    // repeat a value. Always a name's first row, so the answer is the same.
    mutable std::atomic<u32> m_uLastFound{0};
};

// Kind 12: elements of one kind (any but 10 and 12). Element values cross
// through the same value types as kinds 1 to 9; kind 11 elements as u32,
// kind 13 elements as IObject*.
class CCollectionField : public CFieldDescriptor {
public:
    using CFieldDescriptor::CFieldDescriptor;
    u32 GetKind() const override { return kFieldCollection; }
    virtual u32 GetElementKind() const = 0;
    virtual u32 GetCount(const IObject* object) const = 0;
    // False when i is not below the count.
    virtual bool GetElement(const IObject* object, u32 i, void* value) const = 0;
    // Growable collections grow to i + 1; fixed ones refuse i at or beyond
    // their capacity.
    virtual bool SetElement(IObject* object, u32 i, const void* value) const = 0;
    // For kind 11 elements (false for other kinds).
    virtual bool SetElementFromText(IObject*, u32, const char*) const { return false; }
    virtual bool GetElementAsText(const IObject*, u32, const char*&) const { return false; }
    // The hashed name of the element class for references; none otherwise.
    virtual HashName GetElementClass() const { return HashName(); }
    // Whether the object elements it stores become the holder's, freed with
    // it. A top-level read makes no object for one that does not own them:
    // nothing would free it.
    virtual bool OwnsElements() const { return true; }
    // Whether the JSON writer leaves the collection out of its record's
    // form instead of refusing the record (lists of plain element records
    // that carry their content outside the JSON).
    virtual bool IsLeftOutOfJson() const { return false; }
};

// Kind 13: a reference to an object of a registered class.
class CObjectField : public CFieldDescriptor {
public:
    using CFieldDescriptor::CFieldDescriptor;
    u32 GetKind() const override { return kFieldObject; }
    virtual IObject* GetObject(const IObject* object) const = 0;
    // Refuses (false) an object that is not of the member's class.
    virtual bool SetObject(IObject* object, IObject* value) const = 0;
};

// Size in bytes of the value a field of this kind passes (0: none).
size_t FieldValueSize(u32 kind);

// ---------------------------------------------------------------------------
// Declaration helpers.

namespace FieldDetail {

template <typename T>
struct ValueKind {
    static constexpr u32 kKind = 0;
};
template <> struct ValueKind<bool> { static constexpr u32 kKind = kFieldBool; };
template <> struct ValueKind<i32> { static constexpr u32 kKind = kFieldInt32; };
template <> struct ValueKind<u32> { static constexpr u32 kKind = kFieldUInt32; };
template <> struct ValueKind<i64> { static constexpr u32 kKind = kFieldInt64; };
template <> struct ValueKind<u64> { static constexpr u32 kKind = kFieldUInt64; };
template <> struct ValueKind<f32> { static constexpr u32 kKind = kFieldFloat; };
template <> struct ValueKind<const char*> { static constexpr u32 kKind = kFieldText; };
template <> struct ValueKind<FieldFixedText> { static constexpr u32 kKind = kFieldFixedText; };
template <> struct ValueKind<SFloat4> { static constexpr u32 kKind = kFieldFloat4; };

// Member value <-> interface value (bools pass as a byte).
template <typename T>
inline void Load(const T& member, void* value) {
    if constexpr (std::is_same_v<T, bool>)
        *static_cast<u8*>(value) = member ? 1 : 0;
    else
        *static_cast<T*>(value) = member;
}
template <typename T>
inline void Store(T& member, const void* value) {
    if constexpr (std::is_same_v<T, bool>)
        member = *static_cast<const u8*>(value) != 0;
    else
        member = *static_cast<const T*>(value);
}

template <typename C>
C* Cast(IObject* o) {
    return static_cast<C*>(o);
}
template <typename C>
const C* Cast(const IObject* o) {
    return static_cast<const C*>(o);
}

}  // namespace FieldDetail

template <typename C, typename T>
class TValueField final : public CValueField {
    static_assert(FieldDetail::ValueKind<T>::kKind != 0, "not a value field type");

public:
    TValueField(const char* name, T C::*member, u8 options) : CValueField(name, options), m_member(member) {}
    u32 GetKind() const override { return FieldDetail::ValueKind<T>::kKind; }
    void GetValue(const IObject* object, void* value) const override {
        FieldDetail::Load(FieldDetail::Cast<C>(object)->*m_member, value);
    }
    void SetValue(IObject* object, const void* value) const override {
        FieldDetail::Store(FieldDetail::Cast<C>(object)->*m_member, value);
    }

private:
    T C::*m_member;
};

template <typename C, typename E>
class TEnumField final : public CEnumField {
    static_assert(sizeof(E) == 4, "enumerated fields hold 32 bits");

public:
    TEnumField(const char* name, E C::*member, const SEnumName* names, u32 count, u8 options)
        : CEnumField(name, options, names, count), m_member(member) {}
    bool SetValue(IObject* object, u32 value) const override {
        FieldDetail::Cast<C>(object)->*m_member = static_cast<E>(value);
        return true;
    }
    bool GetValue(const IObject* object, u32& value) const override {
        value = static_cast<u32>(FieldDetail::Cast<C>(object)->*m_member);
        return true;
    }

private:
    E C::*m_member;
};

template <typename C, typename T>
class TObjectField final : public CObjectField {
public:
    TObjectField(const char* name, T* C::*member, u8 options) : CObjectField(name, options), m_member(member) {}
    IObject* GetObject(const IObject* object) const override { return FieldDetail::Cast<C>(object)->*m_member; }
    bool SetObject(IObject* object, IObject* value) const override;

private:
    T* C::*m_member;
};

// Kind 7 over a fixed string of N characters: the value passes as a text
// pointer and a write copies it, cut to N - 1 characters.
template <typename C, u32 N>
class TFixedTextField final : public CValueField {
public:
    TFixedTextField(const char* name, CFixedString<N> C::*member, u8 options)
        : CValueField(name, options), m_member(member) {}
    u32 GetKind() const override { return kFieldText; }
    void GetValue(const IObject* object, void* value) const override {
        *static_cast<const char**>(value) = (FieldDetail::Cast<C>(object)->*m_member).c_str();
    }
    void SetValue(IObject* object, const void* value) const override {
        const char* text = *static_cast<const char* const*>(value);
        (FieldDetail::Cast<C>(object)->*m_member).Assign(text ? text : "");
    }

private:
    CFixedString<N> C::*m_member;
};

// A growable collection held in a PodArray of the element type (bool
// elements as u8, kind 13 elements as T*).
template <typename C, typename T, u32 ElementKind>
class TArrayField final : public CCollectionField {
public:
    TArrayField(const char* name, PodArray<T> C::*member, u8 options, const SEnumName* names = nullptr,
                u32 nameCount = 0)
        : CCollectionField(name, options), m_member(member), m_pNames(names), m_uNameCount(nameCount) {}
    u32 GetElementKind() const override { return ElementKind; }
    HashName GetElementClass() const override {
        if constexpr (ElementKind == kFieldObject)
            return std::remove_pointer_t<T>::s_TypeInfo.NameHash();
        else
            return HashName();
    }
    u32 GetCount(const IObject* object) const override { return (FieldDetail::Cast<C>(object)->*m_member).Count(); }
    bool GetElement(const IObject* object, u32 i, void* value) const override {
        const PodArray<T>& a = FieldDetail::Cast<C>(object)->*m_member;
        if (i >= a.Count())
            return false;
        if constexpr (ElementKind == kFieldBool)
            *static_cast<u8*>(value) = a[i];
        else if constexpr (ElementKind == kFieldObject)
            *static_cast<IObject**>(value) = a[i];
        else
            *static_cast<T*>(value) = a[i];
        return true;
    }
    bool SetElement(IObject* object, u32 i, const void* value) const override {
        PodArray<T>& a = FieldDetail::Cast<C>(object)->*m_member;
        // Read before the storage grows: the value may be one of its elements.
        T element;
        if constexpr (ElementKind == kFieldObject) {
            IObject* o = *static_cast<IObject* const*>(value);
            element = o ? dynamic_cast<T>(o) : nullptr;
            if (o && !element)
                return false;
        } else {
            element = *static_cast<const T*>(value);
        }
        while (a.Count() <= i)
            if (!a.PushBack(T()))
                return false;
        // The holder owns its objects: one stored over (a list given twice
        // in a file) is freed, or nothing would.
        if constexpr (ElementKind == kFieldObject) {
            if (a[i] && a[i] != element) delete a[i];
        }
        a[i] = element;
        return true;
    }
    bool SetElementFromText(IObject* object, u32 i, const char* text) const override {
        if constexpr (ElementKind == kFieldEnum) {
            if (Options() & kFieldReadOnly)
                return false;
            for (u32 k = 0; k < m_uNameCount; ++k)
                if (text && m_pNames[k].name && std::strcmp(m_pNames[k].name, text) == 0)
                    return SetElement(object, i, &m_pNames[k].value);
        }
        (void)object, (void)i, (void)text;
        return false;
    }
    bool GetElementAsText(const IObject* object, u32 i, const char*& text) const override {
        if constexpr (ElementKind == kFieldEnum) {
            u32 v;
            if (!GetElement(object, i, &v))
                return false;
            text = FindName(v);
            return text != nullptr;
        }
        (void)object, (void)i, (void)text;
        return false;
    }

private:
    // As CEnumField::FindName: a shared value has no name.
    const char* FindName(u32 v) const {
        const char* found = nullptr;
        bool seen = false;
        for (u32 k = 0; k < m_uNameCount; ++k) {
            if (m_pNames[k].value != v)
                continue;
            if (seen)
                return nullptr;
            seen = true;
            found = m_pNames[k].name;
        }
        return found;
    }

    PodArray<T> C::*m_member;
    const SEnumName* m_pNames;
    u32 m_uNameCount;
};

// A fixed-capacity collection: an array of N elements and a count member.
template <typename C, typename T, u32 N>
class TFixedArrayField final : public CCollectionField {
    static_assert(FieldDetail::ValueKind<T>::kKind != 0, "fixed collections hold value kinds");

public:
    TFixedArrayField(const char* name, T (C::*member)[N], u32 C::*count, u8 options)
        : CCollectionField(name, options), m_member(member), m_count(count) {}
    u32 GetElementKind() const override { return FieldDetail::ValueKind<T>::kKind; }
    u32 GetCount(const IObject* object) const override {
        u32 n = FieldDetail::Cast<C>(object)->*m_count;
        return n < N ? n : N;
    }
    bool GetElement(const IObject* object, u32 i, void* value) const override {
        if (i >= GetCount(object))
            return false;
        FieldDetail::Load((FieldDetail::Cast<C>(object)->*m_member)[i], value);
        return true;
    }
    // Elements between the count and i are zeroed first.
    bool SetElement(IObject* object, u32 i, const void* value) const override {
        if (i >= N)
            return false;
        C* c = FieldDetail::Cast<C>(object);
        for (u32 k = c->*m_count; k < i; ++k)
            (c->*m_member)[k] = T{};
        FieldDetail::Store((c->*m_member)[i], value);
        if (c->*m_count <= i)
            c->*m_count = i + 1;
        return true;
    }

private:
    T (C::*m_member)[N];
    u32 C::*m_count;
};

// A fixed-capacity collection of whole records (element kind -1): copied by
// assignment, refused by data files and JSON.
template <typename C, typename T, u32 N>
class TRecordArrayField final : public CCollectionField {
public:
    TRecordArrayField(const char* name, T (C::*member)[N], u32 C::*count, u8 options)
        : CCollectionField(name, options), m_member(member), m_count(count) {}
    u32 GetElementKind() const override { return kFieldRecordElements; }
    u32 GetCount(const IObject* object) const override {
        u32 n = FieldDetail::Cast<C>(object)->*m_count;
        return n < N ? n : N;
    }
    bool GetElement(const IObject* object, u32 i, void* value) const override {
        if (i >= GetCount(object)) return false;
        *static_cast<T*>(value) = (FieldDetail::Cast<C>(object)->*m_member)[i];
        return true;
    }
    // New slots between the count and i start in their default state.
    bool SetElement(IObject* object, u32 i, const void* value) const override {
        if (i >= N) return false;
        C* c = FieldDetail::Cast<C>(object);
        for (u32 k = c->*m_count; k < i; ++k) (c->*m_member)[k] = T();
        (c->*m_member)[i] = *static_cast<const T*>(value);
        if (c->*m_count <= i) c->*m_count = i + 1;
        return true;
    }
    bool RemoveAt(IObject* object, u32 i) const {
        C* c = FieldDetail::Cast<C>(object);
        const u32 n = GetCount(object);
        if (i >= n) return false;
        for (u32 k = i + 1; k < n; ++k) (c->*m_member)[k - 1] = (c->*m_member)[k];
        (c->*m_member)[n - 1] = T();
        c->*m_count = n - 1;
        return true;
    }
    bool Append(IObject* object, const void* value) const {
        const u32 n = GetCount(object);
        return n < N && SetElement(object, n, value);
    }

private:
    T (C::*m_member)[N];
    u32 C::*m_count;
};

// Appends descriptors; the type record owns them.
namespace Fields {

template <typename C, typename T>
void Value(FieldList& list, const char* name, T C::*member, u8 options = 0) {
    list.PushBack(new TValueField<C, T>(name, member, options));
}
template <typename C, u32 N>
void Text(FieldList& list, const char* name, CFixedString<N> C::*member, u8 options = 0) {
    list.PushBack(new TFixedTextField<C, N>(name, member, options));
}
template <typename C, typename E>
void Enum(FieldList& list, const char* name, E C::*member, const SEnumName* names, u32 count, u8 options = 0) {
    list.PushBack(new TEnumField<C, E>(name, member, names, count, options));
}
template <typename C, typename T>
void Object(FieldList& list, const char* name, T* C::*member, u8 options = 0) {
    list.PushBack(new TObjectField<C, T>(name, member, options));
}
template <typename C, typename T>
void Array(FieldList& list, const char* name, PodArray<T> C::*member, u8 options = 0) {
    static_assert(!std::is_same_v<T, bool>, "hold booleans as u8 with BoolArray");
    list.PushBack(new TArrayField<C, T, FieldDetail::ValueKind<T>::kKind>(name, member, options));
}
template <typename C>
void BoolArray(FieldList& list, const char* name, PodArray<u8> C::*member, u8 options = 0) {
    list.PushBack(new TArrayField<C, u8, kFieldBool>(name, member, options));
}
template <typename C>
void EnumArray(FieldList& list, const char* name, PodArray<u32> C::*member, const SEnumName* names, u32 count,
               u8 options = 0) {
    list.PushBack(new TArrayField<C, u32, kFieldEnum>(name, member, options, names, count));
}
template <typename C, typename T>
void ObjectArray(FieldList& list, const char* name, PodArray<T*> C::*member, u8 options = 0) {
    list.PushBack(new TArrayField<C, T*, kFieldObject>(name, member, options));
}
template <typename C, typename T, u32 N>
void FixedArray(FieldList& list, const char* name, T (C::*member)[N], u32 C::*count, u8 options = 0) {
    list.PushBack(new TFixedArrayField<C, T, N>(name, member, count, options));
}
inline void None(FieldList& list, const char* name, u8 options = 0) { list.PushBack(new CNoneField(name, options)); }
template <typename C, typename T, u32 N>
void RecordArray(FieldList& list, const char* name, T (C::*member)[N], u32 C::*count, u8 options = 0) {
    list.PushBack(new TRecordArrayField<C, T, N>(name, member, count, options));
}

}  // namespace Fields

template <typename C, typename T>
bool TObjectField<C, T>::SetObject(IObject* object, IObject* value) const {
    T* typed = value ? dynamic_cast<T*>(value) : nullptr;
    if (value && !typed)
        return false;
    FieldDetail::Cast<C>(object)->*m_member = typed;
    return true;
}
