/*
 * Percent-encodes a relative path segment by segment, so that slashes stay separators while the
 * text between them goes through curl_easy_escape.
 */
#include "storage/download/url_path.h"

#include <curl/curl.h>

namespace UrlPath {
bool Escape(const char* path, std::string& out) {
    out.clear();
    if (!path || !*path) return false;
    std::string part;
    auto flush = [&]() -> bool {
        // A leading, doubled or trailing slash leaves an empty segment, so "/a", "a//b" and "a/"
        // are all refused.
        if (part.empty() || part == "." || part == "..") return false;
        char* e = curl_easy_escape(nullptr, part.c_str(), int(part.size()));
        if (!e) return false;
        out += e;
        curl_free(e);
        part.clear();
        return true;
    };
    for (const char* p = path; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == 0x7F || c == '?' || c == '#') return false;
        if (c == '/' || c == '\\') {
            if (!flush()) return false;
            out += '/';
        } else {
            part += char(c);
        }
    }
    return flush();
}
}  // namespace UrlPath
