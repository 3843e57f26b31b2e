// URLs handed to the HTTP wrapper come from lobby replies: any text. The
// splitter keeps within the text and its host buffer, a split host is
// found in the text, and the COPY host line always fits its line.
#include "online/sdk/http/lk_http_wrapper.h"

#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Source and destination, split at the first NUL.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const size_t cut = text.find('\0');
    const std::string source = text.substr(0, cut);
    const std::string destination = cut == std::string::npos ? std::string() : text.substr(cut + 1);

    char host[LK_HTTP_MAX_HOST_LENGTH + 1];
    uint32_t path = 0;
    int32_t port = 0;
    if (lkHTTPWrapper::parseURL(source.c_str(), host, sizeof host, path, port)) {
        const size_t length = std::strlen(host);
        if (length > LK_HTTP_MAX_HOST_LENGTH) std::abort();
        if (path >= source.size() || source[path] != '/') std::abort();
        if (source.find(host) == std::string::npos) std::abort();
        if (port < 1 || port > 65535) std::abort();
    }
    const int32_t destinationPort = lkHTTPWrapper::getPortFromURL(destination.c_str());
    if (destinationPort < 0 || destinationPort > 65535) std::abort();

    char line[LK_HTTP_HOST_LINE_SIZE];
    std::memset(line, 0x5A, sizeof line);
    if (lkHTTPWrapper::buildCopyHostLine(source.c_str(), destination.c_str(), line, sizeof line)) {
        if (std::memchr(line, '\0', sizeof line) == nullptr) std::abort();
        if (std::strncmp(line, "Host: ", 6) != 0) std::abort();
    }
    return 0;
}
