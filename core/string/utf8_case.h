#pragma once
// The walk shared by the case mappings: ASCII bytes one by one, two-byte
// letters by a pair rule, everything else stepped over whole by the length
// its lead byte announces. The length of the text never changes.
#include "core/base/types.h"

#include <string_view>

namespace Utf8Case {
// Whether the text holds a byte beyond ASCII (a letter the ASCII-only
// folds of the packers and the staging leave as it is).
inline bool HasNonAscii(std::string_view s) {
    for (const char c : s)
        if (u8(c) >= 0x80) return true;
    return false;
}

// ascii(byte) maps one ASCII byte; pair(lead, second) edits a two-byte
// character in place and answers whether it was one of its letters.
template <typename Ascii, typename Pair>
void Map(u8* b, u32 n, Ascii ascii, Pair pair) {
    u32 i = 0;
    while (i < n) {
        const u8 c = b[i];
        if (c < 0x80) {
            b[i] = ascii(c);
            ++i;
            continue;
        }
        if (i + 1 < n && pair(b[i], b[i + 1])) {
            i += 2;
            continue;
        }
        i += c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    }
}

// The lower case the asset keys and the archive look-ups fold to: ASCII
// letters, Latin-1 and Cyrillic capitals.
inline void ToLower(u8* b, u32 n) {
    Map(
        b, n, [](u8 c) { return c >= 'A' && c <= 'Z' ? u8(c + 0x20) : c; },
        [](u8& c, u8& d) {
            if (c == 0xC3 && d >= 0x80 && d <= 0x9F) {
                if (d != 0x97 && d != 0x9F) d = u8(d + 0x20);  // not the multiplication sign, not sharp s
            } else if (c == 0xC5 && d == 0xB8) {
                c = 0xC3;
                d = 0xBF;
            } else if (c == 0xC5 && d == 0x92) {
                d = 0x93;
            } else if (c == 0xD0 && d >= 0x90 && d <= 0x9F) {
                d = u8(d + 0x20);
            } else if (c == 0xD0 && d >= 0xA0 && d <= 0xAF) {
                c = 0xD1;
                d = u8(d - 0x20);
            } else if (c == 0xD0 && d >= 0x80 && d <= 0x8F) {
                c = 0xD1;
                d = u8(d + 0x10);
            } else {
                return false;
            }
            return true;
        });
}
}  // namespace Utf8Case
