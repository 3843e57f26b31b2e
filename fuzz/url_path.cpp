// Download paths made into URL paths: any text is escaped or refused, and an
// escaped path never climbs out of the server's base, nor carries a query,
// a fragment or a byte a URL cannot hold.
#include "storage/download/url_path.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path(reinterpret_cast<const char*>(data), size);
    std::string out;
    if (!UrlPath::Escape(path.c_str(), out)) return 0;
    if (out.empty() || out.front() == '/' || out.back() == '/') std::abort();
    size_t start = 0;
    while (start <= out.size()) {
        size_t end = out.find('/', start);
        if (end == std::string::npos) end = out.size();
        const std::string segment = out.substr(start, end - start);
        if (segment.empty() || segment == "." || segment == "..") std::abort();
        start = end + 1;
    }
    for (unsigned char c : out) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '.' || c == '_' || c == '~' || c == '%' || c == '/';
        if (!plain) std::abort();
    }
    return 0;
}
