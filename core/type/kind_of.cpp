/*
 * Searches a record and its ancestors for a name hash; a null record gives false.
 */
#include "core/type/kind_of.h"

#include "core/type/type_info.h"

bool IsKindOf(const CTypeInfo* record, HashName className) {
    for (const CTypeInfo* r = record; r; r = r->Parent())
        if (r->NameHash() == className)
            return true;
    return false;
}
