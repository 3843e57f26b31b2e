#pragma once
// Relative paths made into URL paths for the content servers.
#include <string>

namespace UrlPath {
// "a/b c.bin" -> "a/b%20c.bin" (backslashes count as slashes). False for a
// path that would leave the base: an empty, "." or ".." segment, a control
// character, "?" or "#".
bool Escape(const char* path, std::string& out);
}  // namespace UrlPath
