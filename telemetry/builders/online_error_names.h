#pragma once
// The names the data sets give the online errors' types.
#include "core/base/types.h"

// "" for a type no entry names.
const char* OnlineErrorTypeName(i32 type);
