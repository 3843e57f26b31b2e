#pragma once
// The device's 16-byte identifier. Linux has no vendor identifier: the
// machine's id (/etc/machine-id) stands in for it, read in this one place.
#include <cstdint>

namespace Platform {

// The 16 bytes of the machine's id; zeros for whatever the file lacks.
void GetDeviceIdentifier(uint8_t out[16]);

// The same reading from a given file (the hex digits 0-9 and a-f, in order,
// up to 32 of them; anything else is skipped, missing digits count as 0).
void ReadDeviceIdentifier(const char* path, uint8_t out[16]);

}  // namespace Platform
