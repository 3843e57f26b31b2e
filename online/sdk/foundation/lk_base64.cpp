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

void lkBase64::encode(const void* bytes, size_t length, char* output, size_t capacity) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    if (!output || capacity == 0) return;
    const auto* in = static_cast<const unsigned char*>(bytes);
    size_t n = 0;
    auto put = [&](char c) {
        if (n + 1 < capacity) output[n++] = c;
    };
    for (size_t i = 0; in && i < length; i += 3) {
        const size_t rest = length - i;
        const uint32_t v = (uint32_t(in[i]) << 16) | (rest > 1 ? uint32_t(in[i + 1]) << 8 : 0u) |
                           (rest > 2 ? uint32_t(in[i + 2]) : 0u);
        put(kAlphabet[(v >> 18) & 63]);
        put(kAlphabet[(v >> 12) & 63]);
        put(rest > 1 ? kAlphabet[(v >> 6) & 63] : '=');
        put(rest > 2 ? kAlphabet[v & 63] : '=');
    }
    output[n] = '\0';
}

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
