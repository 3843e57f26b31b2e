// Data paths and names come from data files: normalising, resolving, case
// mapping and tokenizing must stay inside their buffers and never climb out.
#include "core/string/data_path.h"
#include "core/string/string.h"
#include "core/string/text_utils.h"
#include "core/string/paths.h"

#include <cstdlib>
#include <cstring>

// Drives path resolution, case mapping and tokenizing with one input and aborts when a result
// breaks its bound. The two bundle and document roots are set once, before the first path is
// resolved.
extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    static bool once = [] {
        Platform::SetBundlePath("/nonexistent-bundle");
        Platform::SetDocumentsPath("/nonexistent-documents");
        return true;
    }();
    (void)once;
    const char* text = reinterpret_cast<const char*>(data);

    CFixedString<kMaxDataPath> path;
    path.Assign(text, u32(size > 1000 ? 1000 : size));
    // The lowest bit of the size picks the flag, so a 7-byte input passes 1 and an 8-byte one 0.
    if (ResolveDataPath(path, size & 1)) {
        const char* p = path.c_str();
        // Thirteen characters cover "/nonexistent-", the prefix both roots share.
        if (std::strncmp(p, "/nonexistent-", 13) != 0 || std::strstr(p, "/../") || std::strstr(p, "//")) std::abort();
        size_t n = std::strlen(p);
        // The search for "/../" misses a path that ends in "/..", as no slash follows it.
        if (n >= 3 && std::strcmp(p + n - 3, "/..") == 0) std::abort();
    }

    CHeapString s;
    s.Assign(text, u32(size > 4096 ? 4096 : size));
    u32 length = s.Length();
    MakeUpperUtf8(s);
    CString::ToLower(s);
    if (s.Length() != length) std::abort();

    CStringTokenizer t(text, u32(size), ",; \t");
    while (t.Next())
        if (t.TokenStart() + t.TokenLength() > size) std::abort();
    return 0;
}
