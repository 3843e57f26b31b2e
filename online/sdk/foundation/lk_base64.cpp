#include "online/sdk/foundation/lk_base64.h"

#include <cstdint>

namespace {

// The sextet of an alphabet byte, -1 for white space, -2 for anything else.
int sextetOf(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') return -1;
    return -2;
}

}  // namespace

size_t lkBase64::decode(const char* text, size_t length, void* destination, size_t capacity) {
    if (!text || !destination) return 0;
    auto* out = static_cast<unsigned char*>(destination);
    size_t written = 0;
    uint32_t bits = 0;
    int pending = 0;  // bits gathered in 'bits' that form no byte yet
    for (size_t i = 0; i < length && written < capacity; ++i) {
        const int sextet = sextetOf(static_cast<unsigned char>(text[i]));
        if (sextet == -1) continue;
        if (sextet < 0) break;  // '=' or a byte outside the alphabet
        bits = (bits << 6) | static_cast<uint32_t>(sextet);
        pending += 6;
        if (pending >= 8) {
            pending -= 8;
            out[written++] = static_cast<unsigned char>(bits >> pending);
            bits &= (1u << pending) - 1;
        }
    }
    return written;
}
