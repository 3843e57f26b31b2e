#include "core/string/data_path.h"

#include "core/string/paths.h"
#include "core/string/utf8_case.h"

#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>

namespace {
bool Refuse(CFixedString<kMaxDataPath>& path) {
    path.Assign("");
    return false;
}

bool Exists(const char* p) {
    struct stat st;
    return ::stat(p, &st) == 0;
}

// Directory followed by the path; false when it would not fit whole (a cut
// name could open another file).
bool Join(const char* dir, const CFixedString<kMaxDataPath>& path, CFixedString<kMaxDataPath>& out) {
    out.Assign(dir);
    out.Append(path);
    return std::strlen(dir) + path.Length() <= kMaxDataPath - 1;
}

// The entry of folder whose folded name is `folded` (n bytes), into out.
bool FindInFolder(const std::string& folder, const char* folded, size_t n, std::string& out) {
    DIR* dir = opendir(folder.empty() ? "/" : folder.c_str());
    if (!dir) return false;
    bool found = false;
    while (const dirent* e = readdir(dir)) {
        const size_t length = std::strlen(e->d_name);
        if (length >= kMaxDataPath || !Utf8Case::HasNonAscii({e->d_name, length})) continue;
        CFixedString<kMaxDataPath> name(e->d_name);
        CString::ToLower(name);
        if (name.Length() == n && std::memcmp(name.c_str(), folded, n) == 0) {
            out = e->d_name;
            found = true;
            break;
        }
    }
    closedir(dir);
    return found;
}
}  // namespace

bool FindFoldedEntry(CFixedString<kMaxDataPath>& path, u32 from) {
    if (Exists(path.c_str())) return true;
    const char* p = path.c_str();
    const size_t length = path.Length();
    if (from > length || !Utf8Case::HasNonAscii({p + from, length - from})) return false;
    std::string found(p, from);
    for (size_t i = from; i < length;) {
        while (i < length && p[i] == '/') ++i;
        size_t j = i;
        while (j < length && p[j] != '/') ++j;
        if (j == i) break;
        std::string next = found + "/" + std::string(p + i, j - i);
        std::string entry;
        if (Utf8Case::HasNonAscii({p + i, j - i}) && !Exists(next.c_str())) {
            if (!FindInFolder(found, p + i, j - i, entry)) return false;
            next = found + "/" + entry;
        }
        found.swap(next);
        i = j;
    }
    if (found.size() >= kMaxDataPath || !Exists(found.c_str())) return false;
    path.Assign(found.c_str());
    return true;
}

bool NormaliseDataPath(CFixedString<kMaxDataPath>& path) {
    CString::ToLower(path);
    char* b = path.Buffer();
    for (u32 i = 0; i < path.Length(); ++i)
        if (b[i] == '\\') b[i] = '/';
    if (!path.InsertChar('/', 0)) return Refuse(path);

    // Rebuild component by component: empty and "." components vanish, ".."
    // takes back the previous one and may never go above the top.
    char out[kMaxDataPath];
    u32 n = 0;
    u32 i = 0;
    const u32 len = path.Length();
    while (i < len) {
        while (i < len && b[i] == '/') ++i;
        u32 start = i;
        while (i < len && b[i] != '/') ++i;
        u32 count = i - start;
        if (count == 0 || (count == 1 && b[start] == '.')) {
            // A trailing slash is kept, as the text had it.
            if (count == 0 && start == len && len > 1 && n > 0) out[n++] = '/';
            continue;
        }
        if (count == 2 && b[start] == '.' && b[start + 1] == '.') {
            if (n == 0) return Refuse(path);
            while (n > 0 && out[n - 1] != '/') --n;
            --n;  // the slash before the dropped name
            continue;
        }
        out[n++] = '/';
        for (u32 k = 0; k < count; ++k) out[n++] = b[start + k];
    }
    if (n == 0) out[n++] = '/';
    path.Assign(out, n);
    return true;
}

bool ResolveDataPath(CFixedString<kMaxDataPath>& path, bool writable, bool* tooLong) {
    if (tooLong) *tooLong = false;
    if (!NormaliseDataPath(path)) return false;
    const char* documents = Platform::GetDocumentsPath();
    CFixedString<kMaxDataPath> joined;
    bool bundleTooLong = false;
    if (!writable) {
        const char* bundle = Platform::GetBundlePath();
        if (bundle[0]) {
            if (!Join(bundle, path, joined)) {
                bundleTooLong = true;
            } else if (FindFoldedEntry(joined, u32(std::strlen(bundle)))) {
                path = joined;
                return true;
            }
        }
    }
    if (!documents[0]) return Refuse(path);
    const bool fits = Join(documents, path, joined);
    // The bundle's entry could not be named: saying it is missing would send
    // the reader to look for a file that is there.
    if (!fits || (bundleTooLong && !Exists(joined.c_str()))) {
        if (tooLong) *tooLong = true;
        return Refuse(path);
    }
    path = joined;
    return true;
}
