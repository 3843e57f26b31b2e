#pragma once
// Names read from data that become part of a file path.
#include "core/base/types.h"

namespace ConfigPaths {
// True for a name that stays inside its folder: not empty, no folder
// separator, no drive or stream colon, no ".." and no control character.
bool IsSafeName(const char* name);
}  // namespace ConfigPaths
