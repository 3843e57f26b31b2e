#pragma once
// The save package: one file per save slot holding named sections, with a
// version, the save's number and time, and a checksum over everything, so
// that damage reads as corrupt. The layout is in storage/README.md.
#include "core/base/types.h"

#include <string>
#include <vector>

namespace SavePackage {

constexpr u32 kMagic = FourCC("SAVE");
constexpr u16 kVersion = 1;
constexpr u32 kMaxSectionName = 31;
constexpr u32 kMaxSections = 64;
constexpr u32 kMaxSectionSize = 16u << 20;

enum EStatus : u32 {
    OK = 0,
    TRUNCATED,
    BAD_MAGIC,
    BAD_VERSION,
    BAD_CHECKSUM,
    BAD_SECTION,  // a name or size past the limits, or a name twice
};
const char* StatusText(u32 status);

struct SSection {
    std::string name;
    std::string data;
};

struct SPackage {
    u16 format = 0;  // the game configuration's save format
    u32 number = 0;  // raised by every save
    u64 time = 0;    // milliseconds since 1970
    std::vector<SSection> sections;

    SSection* Find(const std::string& name);
    const SSection* Find(const std::string& name) const;
};

std::vector<u8> Write(const SPackage& package);
// False for a package Read would refuse once written (too many sections, a
// name or a size past the limits, a name twice).
bool Fits(const SPackage& package);
// Leaves out untouched unless the whole package reads.
u32 Read(const u8* data, u64 size, SPackage& out);

}  // namespace SavePackage
