#include "core/string/paths.h"

#include <cstring>

namespace {
char g_szBundle[Platform::kMaxDirectoryPath] = "";
char g_szDocuments[Platform::kMaxDirectoryPath] = "";

void Store(char* out, const char* dir) {
    if (!dir) {
        out[0] = 0;
        return;
    }
    size_t n = strnlen(dir, Platform::kMaxDirectoryPath - 1);
    // The directory may be set from its own text.
    std::memmove(out, dir, n);
    // Data paths bring their own leading slash.
    while (n > 1 && out[n - 1] == '/') --n;
    out[n] = 0;
}
}  // namespace

namespace Platform {
void SetBundlePath(const char* dir) { Store(g_szBundle, dir); }
void SetDocumentsPath(const char* dir) { Store(g_szDocuments, dir); }
const char* GetBundlePath() { return g_szBundle; }
const char* GetDocumentsPath() { return g_szDocuments; }
}  // namespace Platform
