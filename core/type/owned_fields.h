#pragma once
// Collection fields whose holder owns the objects they store.
#include "core/type/field_descriptor.h"

// Owned objects in a fixed array with a count: a write past the capacity is
// refused (the serialiser then fails the object and drops the element), and
// one over a held element destroys that element.
template <typename C, typename T, u32 N>
class TOwnedFixedObjectArrayField final : public CCollectionField {
public:
    TOwnedFixedObjectArrayField(const char* name, T* (C::*member)[N], u32 C::*count)
        : CCollectionField(name, 0), m_member(member), m_count(count) {}
    u32 GetElementKind() const override { return kFieldObject; }
    HashName GetElementClass() const override { return T::s_TypeInfo.NameHash(); }
    u32 GetCount(const IObject* object) const override {
        const u32 n = static_cast<const C*>(object)->*m_count;
        return n < N ? n : N;
    }
    bool GetElement(const IObject* object, u32 i, void* value) const override {
        if (i >= GetCount(object)) return false;
        *static_cast<IObject**>(value) = (static_cast<const C*>(object)->*m_member)[i];
        return true;
    }
    // Slots between the count and i are emptied first.
    bool SetElement(IObject* object, u32 i, const void* value) const override {
        if (i >= N) return false;
        IObject* o = *static_cast<IObject* const*>(value);
        T* typed = o ? dynamic_cast<T*>(o) : nullptr;
        if (o && !typed) return false;
        C* c = static_cast<C*>(object);
        T** slots = c->*m_member;
        u32& count = c->*m_count;
        for (u32 k = count; k < i; ++k) slots[k] = nullptr;
        if (i < count && slots[i] != typed) delete slots[i];
        slots[i] = typed;
        if (count <= i) count = i + 1;
        return true;
    }

private:
    T* (C::*m_member)[N];
    u32 C::*m_count;
};
