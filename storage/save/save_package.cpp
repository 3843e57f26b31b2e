/*
 * Turns a package into one flat byte image and back. Write lays down a 24-byte header, the
 * sections in order, then a CRC-32 of all that precedes it; Read walks the same layout, so a
 * change to one needs the same change in the other. Write checks no limits itself, which is why
 * Fits mirrors the ones Read enforces.
 */
#include "storage/save/save_package.h"

#include <cstring>
#include <zlib.h>

namespace SavePackage {
namespace {
// Low byte first whatever the host's order: Put(v, 0x0102, 2) appends 02, then 01. Bits above the
// given width are dropped.
void Put(std::vector<u8>& v, u64 x, int bytes) {
    for (int i = 0; i < bytes; ++i) v.push_back(u8(x >> (8 * i)));
}
u64 Get(const u8* p, int bytes) {
    u64 x = 0;
    for (int i = bytes - 1; i >= 0; --i) x = x << 8 | p[i];
    return x;
}
}  // namespace

const char* StatusText(u32 status) {
    switch (status) {
        case OK: return "ok";
        case TRUNCATED: return "truncated";
        case BAD_MAGIC: return "not a save";
        case BAD_VERSION: return "unknown save version";
        case BAD_CHECKSUM: return "checksum mismatch";
        case BAD_SECTION: return "bad section";
        default: return "unknown";
    }
}

SSection* SPackage::Find(const std::string& name) {
    for (SSection& s : sections)
        if (s.name == name) return &s;
    return nullptr;
}

const SSection* SPackage::Find(const std::string& name) const {
    for (const SSection& s : sections)
        if (s.name == name) return &s;
    return nullptr;
}

std::vector<u8> Write(const SPackage& package) {
    std::vector<u8> v;
    Put(v, kMagic, 4);
    Put(v, kVersion, 2);
    Put(v, package.format, 2);
    Put(v, package.number, 4);
    Put(v, package.time, 8);
    Put(v, package.sections.size(), 4);
    for (const SSection& s : package.sections) {
        // The length gets a single byte, enough for the 31 characters Fits allows.
        Put(v, s.name.size(), 1);
        v.insert(v.end(), s.name.begin(), s.name.end());
        Put(v, s.data.size(), 4);
        v.insert(v.end(), s.data.begin(), s.data.end());
    }
    Put(v, crc32(0, v.data(), uInt(v.size())), 4);
    return v;
}

bool Fits(const SPackage& package) {
    if (package.sections.size() > kMaxSections) return false;
    for (size_t i = 0; i < package.sections.size(); ++i) {
        const SSection& s = package.sections[i];
        if (s.name.empty() || s.name.size() > kMaxSectionName || s.data.size() > kMaxSectionSize) return false;
        // Each name is compared with the earlier ones only, so a pair is tested once.
        for (size_t j = 0; j < i; ++j)
            if (package.sections[j].name == s.name) return false;
    }
    return true;
}

u32 Read(const u8* p, u64 size, SPackage& out) {
    if (!p || size < 4) return TRUNCATED;
    // Tested before the full minimum size, so a short foreign file reports a bad magic, not
    // truncation.
    if (Get(p, 4) != kMagic) return BAD_MAGIC;
    // 24 header bytes plus the 4 of the checksum: a package with no sections.
    if (size < 28) return TRUNCATED;
    if (Get(p + 4, 2) != kVersion) return BAD_VERSION;
    const u64 body = size - 4;
    if (Get(p + body, 4) != crc32(0, p, uInt(body))) return BAD_CHECKSUM;
    SPackage pkg;
    pkg.format = u16(Get(p + 6, 2));
    pkg.number = u32(Get(p + 8, 4));
    pkg.time = Get(p + 12, 8);
    const u64 count = Get(p + 20, 4);
    if (count > kMaxSections) return BAD_SECTION;
    u64 at = 24;
    for (u64 i = 0; i < count; ++i) {
        if (at + 1 > body) return TRUNCATED;
        const u32 nameLength = p[at++];
        if (nameLength == 0 || nameLength > kMaxSectionName) return BAD_SECTION;
        // The extra 4 covers the data length field read just after the name.
        if (at + nameLength + 4 > body) return TRUNCATED;
        SSection s;
        s.name.assign(reinterpret_cast<const char*>(p + at), nameLength);
        at += nameLength;
        const u64 dataLength = Get(p + at, 4);
        at += 4;
        if (dataLength > kMaxSectionSize) return BAD_SECTION;
        if (at + dataLength > body) return TRUNCATED;
        s.data.assign(reinterpret_cast<const char*>(p + at), size_t(dataLength));
        at += dataLength;
        if (pkg.Find(s.name)) return BAD_SECTION;
        pkg.sections.push_back(std::move(s));
    }
    // Bytes left between the last section and the checksum are refused too, though the status says
    // truncated.
    if (at != body) return TRUNCATED;
    out = std::move(pkg);
    return OK;
}

}  // namespace SavePackage
