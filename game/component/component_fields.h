#pragma once
// Field descriptors the component framework's classes share: names held in
// fixed character arrays, and owning lists of objects with a capacity.
#include "core/log/log.h"
#include "core/type/field_descriptor.h"

#include <cstring>

namespace ComponentFields {
// Copies at most limit - 1 characters into a buffer of limit bytes.
inline void CopyText(char* out, const char* text, u32 limit) {
    if (!out || limit == 0) return;
    u32 n = 0;
    if (text)
        while (n + 1 < limit && text[n]) {
            out[n] = text[n];
            ++n;
        }
    out[n] = '\0';
}

// A name held in a fixed character field, written with at most N - 1
// characters.
template <typename C, u32 N>
class TCharArrayField final : public CValueField {
public:
    TCharArrayField(const char* name, char (C::*member)[N]) : CValueField(name, 0), m_member(member) {}
    u32 GetKind() const override { return kFieldText; }
    void GetValue(const IObject* object, void* value) const override {
        *static_cast<const char**>(value) = static_cast<const C*>(object)->*m_member;
    }
    void SetValue(IObject* object, const void* value) const override {
        CopyText(static_cast<C*>(object)->*m_member, *static_cast<const char* const*>(value), N);
    }

private:
    char (C::*m_member)[N];
};

// An owned object of one class: setting it destroys the one held before.
template <typename C, typename T>
class TOwnedObjectField final : public CObjectField {
public:
    TOwnedObjectField(const char* name, T* C::*member) : CObjectField(name, 0), m_member(member) {}
    IObject* GetObject(const IObject* object) const override { return static_cast<const C*>(object)->*m_member; }
    bool SetObject(IObject* object, IObject* value) const override {
        T* typed = value ? dynamic_cast<T*>(value) : nullptr;
        if (value && !typed) return false;
        T*& held = static_cast<C*>(object)->*m_member;
        if (held != typed) delete held;
        held = typed;
        return true;
    }

private:
    T* C::*m_member;
};

// An owning list (m_apItems[N], m_uCount) of objects of one interface:
// written in order. Entries past the capacity are not stored: each is
// destroyed (nothing else owns it) and the rest of the data is read.
template <typename C, typename List, typename T>
class TOwnedListField final : public CCollectionField {
public:
    TOwnedListField(const char* name, List C::*member) : CCollectionField(name, 0), m_member(member) {}
    u32 GetElementKind() const override { return kFieldObject; }
    u32 GetCount(const IObject* object) const override { return (static_cast<const C*>(object)->*m_member).m_uCount; }
    bool GetElement(const IObject* object, u32 i, void* value) const override {
        const List& l = static_cast<const C*>(object)->*m_member;
        if (i >= l.m_uCount) return false;
        *static_cast<IObject**>(value) = l.m_apItems[i];
        return true;
    }
    bool SetElement(IObject* object, u32 i, const void* value) const override {
        List& l = static_cast<C*>(object)->*m_member;
        IObject* o = *static_cast<IObject* const*>(value);
        T* typed = o ? dynamic_cast<T*>(o) : nullptr;
        if (o && !typed) return false;
        if (i < l.m_uCount) {
            if (l.m_apItems[i] != typed) delete l.m_apItems[i];
            l.m_apItems[i] = typed;
            return true;
        }
        if (l.m_uCount >= List::kCapacity) {
            Log::Print(1, "Gamehaviour", "\"%s\" holds %u entries: entry %u is not stored\n", Name(), List::kCapacity,
                       i);
            delete typed;
            return true;
        }
        if (i != l.m_uCount || !l.Append(typed)) return false;
        return true;
    }

private:
    List C::*m_member;
};
}  // namespace ComponentFields
