#include "platform/device_id.h"

#include <cstdio>
#include <cstring>

namespace Platform {

void ReadDeviceIdentifier(const char* path, uint8_t out[16]) {
    std::memset(out, 0, 16);
    FILE* f = path ? std::fopen(path, "rb") : nullptr;
    if (!f) return;
    // Only lower-case hex digits count, as the file writes them; anything
    // else (a newline, dashes) is skipped.
    size_t digits = 0;
    int c;
    while (digits < 32 && (c = std::fgetc(f)) != EOF) {
        int nibble;
        if (c >= '0' && c <= '9') nibble = c - '0';
        else if (c >= 'a' && c <= 'f') nibble = c - 'a' + 10;
        else continue;
        out[digits / 2] = uint8_t(out[digits / 2] | (digits % 2 ? nibble : nibble << 4));
        ++digits;
    }
    std::fclose(f);
}

void GetDeviceIdentifier(uint8_t out[16]) { ReadDeviceIdentifier("/etc/machine-id", out); }

}  // namespace Platform
