#pragma once
// The application's bundle identifier, recorded once at launch by the shell
// (Linux has no bundle: it comes from the setting ENGINE_BUNDLE_IDENTIFIER).
// The layers below the shell read it here.
#include "core/base/types.h"

namespace Platform {
constexpr u32 kMaxBundleIdentifier = 128;  // terminator included

// Null or empty keeps the identifier it has; longer text is cut to 127.
void SetBundleIdentifier(const char* identifier);
// "NOT SET" until the shell records one.
const char* GetBundleIdentifier();
// The identifier contains ".enterprise.".
bool IsEnterpriseBuild();
}  // namespace Platform
