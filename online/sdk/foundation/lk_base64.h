#pragma once
// Base64 of the lobby's texts (standard alphabet A-Z, a-z, 0-9, '+', '/').
#include <cstddef>
#include <cstdint>

class lkBase64 {
public:
    // Decodes text[0, length) into destination, writing at most capacity
    // bytes (the rest is dropped). White space (TAB, LF, VT, FF, CR, SPACE)
    // is skipped; decoding stops at the first '=' or the end of length; any
    // other byte outside the alphabet counts as 0. Returns the bytes written.
    static size_t decode(const char* text, size_t length, void* destination, size_t capacity);
    // Encodes bytes[0, length), padded, into output, cut to the whole
    // characters that fit before its terminating NUL (nothing with no room).
    static void encode(const void* bytes, size_t length, char* output, size_t capacity);

    // The same with another 64-character alphabet (its characters 63 and 64
    // replace '+' and '/'; letters and digits are always read as standard).
    static size_t decode(const char* text, size_t length, void* destination, size_t capacity,
                         const char* alphabet);
    static void encode(const void* bytes, size_t length, char* output, size_t capacity, const char* alphabet);

    static const char kAlphabet[65];
};
