#pragma once
// The walk shared by the case mappings: ASCII bytes one by one, two-byte
// letters by a pair rule, everything else stepped over whole by the length
// its lead byte announces. The length of the text never changes.
#include "core/base/types.h"

namespace Utf8Case {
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
}  // namespace Utf8Case
