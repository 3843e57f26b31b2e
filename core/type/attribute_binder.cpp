#include "core/type/attribute_binder.h"

namespace AttributeDetail {

bool FindValue(const SEnumTable& t, const char* name, i32& value) {
    if (!name) return false;
    for (u8 i = 0; i < t.count; ++i) {
        if (std::strcmp(t.names[i].name, name) == 0) {
            value = i32(t.names[i].value);
            return true;
        }
    }
    return false;
}

bool FindUniqueName(const SEnumTable& t, i32 value, const char*& name) {
    name = nullptr;
    u8 i = 0;
    for (; i < t.count; ++i)
        if (i32(t.names[i].value) == value) break;
    if (i == t.count) return false;
    const char* found = t.names[i].name;
    for (++i; i < t.count; ++i)
        if (i32(t.names[i].value) == value) return false;  // a value listed twice has no name
    name = found;
    return true;
}

void Enumerate(const SEnumTable& t, const EnumNameDelegate& fn) {
    for (u8 i = 0; i < t.count; ++i) fn(t.names[i].name, i32(t.names[i].value));
}

}  // namespace AttributeDetail

const CFieldDescriptor* FindAttribute(const CTypeInfo* type, HashName name) {
    for (const CTypeInfo* t = type; t; t = t->Parent())
        for (const CFieldDescriptor* d : t->Fields())
            if (d->NameHash() == name) return d;
    return nullptr;
}
