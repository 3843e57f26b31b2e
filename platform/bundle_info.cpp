#include "platform/bundle_info.h"

#include <cstring>

namespace {
// Written at launch, before the threads that read it start.
char g_szBundleIdentifier[Platform::kMaxBundleIdentifier] = "NOT SET";
}  // namespace

namespace Platform {
void SetBundleIdentifier(const char* identifier) {
    if (!identifier || !*identifier) return;
    const size_t length = std::strlen(identifier);
    const size_t n = length < kMaxBundleIdentifier - 1 ? length : kMaxBundleIdentifier - 1;
    std::memcpy(g_szBundleIdentifier, identifier, n);
    g_szBundleIdentifier[n] = 0;
}

const char* GetBundleIdentifier() { return g_szBundleIdentifier; }
bool IsEnterpriseBuild() { return std::strstr(g_szBundleIdentifier, ".enterprise.") != nullptr; }
}  // namespace Platform
