#pragma once
// The object as class T when its registered type is T or derives from it;
// null otherwise (a null object included).
#include "core/type/object.h"
#include "core/type/type_info.h"

template <typename T>
T* ObjectAs(IObject* object) {
    const CTypeInfo* type = object ? object->GetTypeInfo() : nullptr;
    return type && type->IsKindOf(T::s_TypeInfo.NameHash()) ? dynamic_cast<T*>(object) : nullptr;
}

template <typename T>
const T* ObjectAs(const IObject* object) {
    return ObjectAs<T>(const_cast<IObject*>(object));
}
