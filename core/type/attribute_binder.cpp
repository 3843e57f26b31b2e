#include "core/type/attribute_binder.h"

namespace AttributeDetail {

namespace {
// Tables are indexed with 8 bits: at most 255 entries are ever looked at.
u8 Entries(const SEnumTable& t) { return t.count < 255 ? u8(t.count) : u8(255); }
}  // namespace

bool FindValue(const SEnumTable& t, const char* name, i32& value) {
    if (!name) return false;
    const u8 n = Entries(t);
    for (u8 i = 0; i < n; ++i) {
        if (t.names[i].name && std::strcmp(t.names[i].name, name) == 0) {
            value = i32(t.names[i].value);
            return true;
        }
    }
    return false;
}

bool FindUniqueName(const SEnumTable& t, i32 value, const char*& name) {
    name = nullptr;
    const u8 n = Entries(t);
    u8 i = 0;
    for (; i < n; ++i)
        if (i32(t.names[i].value) == value) break;
    if (i == n) return false;
    const char* found = t.names[i].name;
    for (++i; i < n; ++i)
        if (i32(t.names[i].value) == value) return false;  // a value listed twice has no name
    name = found;
    return found != nullptr;  // nor has a value whose row is unnamed
}

void Enumerate(const SEnumTable& t, const EnumNameDelegate& fn) {
    const u8 n = Entries(t);
    for (u8 i = 0; i < n; ++i) fn(t.names[i].name, i32(t.names[i].value));
}

}  // namespace AttributeDetail

const CFieldDescriptor* FindAttribute(const CTypeInfo* type, HashName name) {
    for (const CTypeInfo* t = type; t; t = t->Parent())
        for (const CFieldDescriptor* d : t->Fields())
            if (d->NameHash() == name) return d;
    return nullptr;
}
