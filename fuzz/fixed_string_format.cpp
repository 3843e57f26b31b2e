// Fixed strings format doubles themselves: whatever the value, flags, width,
// precision and capacity, the bytes and length must be snprintf's into a
// char array of the same size.
#include "core/string/string.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
template <u32 N>
void Compare(const std::string& format, double value) {
    char ref[N];
    std::snprintf(ref, N, format.c_str(), value);
    CFixedString<N> s("earlier text");
    if (!s.Format(format.c_str(), value)) std::abort();
    if (std::strcmp(s.c_str(), ref) != 0 || s.Length() != std::strlen(ref) || s.c_str()[N - 1] != 0) {
        std::fprintf(stderr, "\"%s\" at %u: \"%s\" against snprintf's \"%s\"\n", format.c_str(), N, s.c_str(), ref);
        std::abort();
    }
}
}  // namespace

// Bytes: flags (- 0 + space #, then l, a float's bits, a literal around it),
// width, precision, conversion and capacity, then the value's bits.
extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    unsigned char in[12] = {};
    std::memcpy(in, data, size < sizeof in ? size : sizeof in);
    const unsigned flags = in[0];
    std::string format = (flags & 0x80) ? "value " : "";
    format += '%';
    const char kFlags[] = "-0+ #";
    for (int i = 0; i < 5; ++i)
        if (flags & (1u << i)) format += kFlags[i];
    if (in[1]) format += std::to_string(in[1] >= 250 ? 1000 + in[1] : in[1] % 100);
    if (in[2] != 0xFF) format += "." + std::to_string(in[2] % 80);
    if (flags & 0x20) format += 'l';
    format += "fFeEgG"[in[3] % 6];
    if (flags & 0x80) format += " units";

    double value;
    if (flags & 0x40) {
        float f;
        std::memcpy(&f, in + 4, sizeof f);
        value = f;  // as a float argument reaches a variadic call
    } else {
        std::memcpy(&value, in + 4, sizeof value);
    }
    switch (in[3] / 6 % 6) {
        case 0: Compare<1>(format, value); break;
        case 1: Compare<3>(format, value); break;
        case 2: Compare<8>(format, value); break;
        case 3: Compare<32>(format, value); break;
        case 4: Compare<400>(format, value); break;
        default: Compare<2048>(format, value); break;
    }
    return 0;
}
