#pragma once
// The payload an event carries, as the class a handler expects: null unless
// the argument is a payload whose class is T or derives from it.
#include "core/event/event_manager.h"
#include "core/type/type_info.h"

template <typename T>
const T* PayloadAs(u32 kind, uptr value) {
    if ((kind != kEventArgPayload && kind != kEventArgPayload2) || !value) return nullptr;
    const IObject* o = reinterpret_cast<const IObject*>(value);
    if (!o->GetTypeInfo() || !o->GetTypeInfo()->IsKindOf(T::s_TypeInfo.NameHash())) return nullptr;
    return static_cast<const T*>(o);
}
