#pragma once
// The engine's libraries are static: a class that data files make by name
// but no code names is left out of the program. Naming the classes in a
// list keeps them; one the type map does not hold is logged for the file.
#include "core/log/log.h"
#include "core/type/type_info.h"

#include <cstddef>

namespace KeptTypes {
template <std::size_t N>
void Check(const CTypeInfo* const (&types)[N], const char* channel, const char* file) {
    for (const CTypeInfo* type : types)
        if (TypeRegistry::Find(type->NameHash()) != type)
            Log::Print(1, channel, "%s: class %s is not registered\n", file ? file : "", type->Name());
}
}  // namespace KeptTypes
