#include "online/sdk/foundation/lk_base64.h"

#include "online/sdk/foundation/lk_log.h"

#include <cstdint>

const char lkBase64::kAlphabet[65] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

namespace {

constexpr int kBlank = -1;
constexpr int kEnd = -2;

// The sextet of a text byte: letters and digits as standard, the
// alphabet's last two characters 62 and 63; -1 for white space, -2 for
// '='. Anything else is logged and counts as 0.
int sextetOf(unsigned char c, const char* alphabet) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == static_cast<unsigned char>(alphabet[62])) return 62;
    if (c == static_cast<unsigned char>(alphabet[63])) return 63;
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') return kBlank;
    if (c == '=') return kEnd;
    lkLogMessage("base64: byte %u outside the alphabet", unsigned(c));
    return 0;
}

}  // namespace

void lkBase64::encode(const void* bytes, size_t length, char* output, size_t capacity) {
    encode(bytes, length, output, capacity, kAlphabet);
}

void lkBase64::encode(const void* bytes, size_t length, char* output, size_t capacity, const char* alphabet) {
    if (!output || capacity == 0) return;
    if (!alphabet) alphabet = kAlphabet;
    const auto* in = static_cast<const unsigned char*>(bytes);
    size_t n = 0;
    bool cut = false;
    auto put = [&](char c) {
        if (n + 1 < capacity) output[n++] = c;
        else cut = true;
    };
    for (size_t i = 0; in && i < length && !cut; i += 3) {
        const size_t rest = length - i;
        const uint32_t v = (uint32_t(in[i]) << 16) | (rest > 1 ? uint32_t(in[i + 1]) << 8 : 0u) |
                           (rest > 2 ? uint32_t(in[i + 2]) : 0u);
        put(alphabet[(v >> 18) & 63]);
        put(alphabet[(v >> 12) & 63]);
        put(rest > 1 ? alphabet[(v >> 6) & 63] : '=');
        put(rest > 2 ? alphabet[v & 63] : '=');
    }
    if (cut) lkLogMessage("base64: %u bytes of text do not fit %u", unsigned((length + 2) / 3 * 4), unsigned(capacity));
    output[n] = '\0';
}

size_t lkBase64::decode(const char* text, size_t length, void* destination, size_t capacity) {
    return decode(text, length, destination, capacity, kAlphabet);
}

size_t lkBase64::decode(const char* text, size_t length, void* destination, size_t capacity, const char* alphabet) {
    if (!text || !destination) return 0;
    if (!alphabet) alphabet = kAlphabet;
    auto* out = static_cast<unsigned char*>(destination);
    size_t written = 0;
    bool dropped = false;
    uint32_t bits = 0;
    int pending = 0;  // bits gathered in 'bits' that form no byte yet
    for (size_t i = 0; i < length; ++i) {
        const int sextet = sextetOf(static_cast<unsigned char>(text[i]), alphabet);
        if (sextet == kBlank) continue;
        if (sextet == kEnd) break;
        bits = (bits << 6) | static_cast<uint32_t>(sextet);
        pending += 6;
        if (pending >= 8) {
            pending -= 8;
            if (written < capacity) out[written++] = static_cast<unsigned char>(bits >> pending);
            else dropped = true;
            bits &= (1u << pending) - 1;
        }
    }
    if (dropped) lkLogMessage("base64: decoded bytes past %u dropped", unsigned(capacity));
    return written;
}
