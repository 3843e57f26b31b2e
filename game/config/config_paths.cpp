/*
 * Screens a single file or folder name.
 */
#include "game/config/config_paths.h"

#include <cstring>

bool ConfigPaths::IsSafeName(const char* name) {
    if (!name || !*name) return false;
    if (std::strstr(name, "..")) return false;
    for (const char* p = name; *p; ++p) {
        // Unsigned, so bytes from 0x80 up are not negative and mistaken for control characters.
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':') return false;
    }
    return true;
}
