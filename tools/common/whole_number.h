#pragma once
// Whole numbers the data tools read from their sources and command lines:
// written plainly, or refused. strtoul and atoi would take a sign (negating),
// blanks and trailing text, and a cast would cut a larger number to another.
#include <cstdint>
#include <string_view>

namespace WholeNumber {
// Digits of base (8, 10 or 16) and nothing else, at most max. Base 0 reads
// as strtoul's does: a 0x marker for hexadecimal, a leading 0 for octal.
inline bool ParseUnsigned(std::string_view text, uint64_t max, uint64_t& out, int base = 10) {
    if (base == 0) {
        if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
            text.remove_prefix(2);
            base = 16;
        } else if (text.size() > 1 && text[0] == '0') {
            text.remove_prefix(1);
            base = 8;
        } else {
            base = 10;
        }
    }
    if (text.empty()) return false;
    uint64_t v = 0;
    for (const char c : text) {
        int d = 16;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        if (d >= base || uint64_t(d) > max || v > (max - uint64_t(d)) / uint64_t(base)) return false;
        v = v * uint64_t(base) + uint64_t(d);
    }
    out = v;
    return true;
}
template <typename T>
bool ParseUnsigned(std::string_view text, uint64_t max, T& out, int base = 10) {
    uint64_t v = 0;
    if (!ParseUnsigned(text, max, v, base)) return false;
    out = T(v);
    return true;
}
// Decimal digits after an optional sign, from min to max.
inline bool ParseSigned(std::string_view text, int64_t min, int64_t max, int64_t& out) {
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
    uint64_t magnitude = 0;
    if (!ParseUnsigned(text, uint64_t(INT64_MAX), magnitude)) return false;
    const int64_t v = negative ? -int64_t(magnitude) : int64_t(magnitude);
    if (v < min || v > max) return false;
    out = v;
    return true;
}
}  // namespace WholeNumber
