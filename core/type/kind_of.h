#pragma once
// Class test of type records: classes compare by name hash, not by record
// address, walking the parent chain.
#include "core/hash/hash_name.h"

class CTypeInfo;

bool IsKindOf(const CTypeInfo* record, HashName className);
