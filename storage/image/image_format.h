#pragma once
// The packed file-system image: a 24-byte header, a table of 20-byte records
// sorted by path hash, then the files' data. Every number is little-endian.
//
//   header: magic "TDG-FILE-SYSTEM" and a zero byte (16), version (u32),
//           entry count (u32)
//   record: path hash (u32), data offset from the image start (u64),
//           size (u64)
//
// Only hashes are stored: a path is found by its hash alone, so the packer
// refuses two paths with one hash. The reader checks every count, offset and
// size against the image, so a damaged image gives a status instead of a
// read outside it.
#include "core/base/types.h"

#include <cstddef>
#include <string>
#include <vector>

namespace DiscImage {

constexpr u32 kMagicSize = 16;
extern const char kMagic[kMagicSize];  // "TDG-FILE-SYSTEM" with its zero byte
constexpr u32 kHeaderSize = 24;
constexpr u32 kEntrySize = 20;
constexpr u32 kVersion = 1;

enum class EStatus : u32 {
    Ok = 0,
    ShortHeader,     // fewer than 24 bytes
    BadMagic,        // not a packed image
    BadVersion,      // a version this reader does not know
    TooManyEntries,  // the table would end past the image
    ShortTable,      // fewer table bytes than the entry count needs
    Unsorted,        // hashes not strictly ascending (or repeated)
    DataOutOfRange,  // an entry's data overlaps the table or ends past the image
};

const char* StatusText(EStatus status);

struct SHeader {
    u32 version = 0;
    u32 entryCount = 0;
};

struct SEntry {
    u32 hash = 0;
    u64 offset = 0;
    u64 size = 0;
};

// Hash of a whole path: the mount-name hash's constants (start 0x811C9DC5,
// multiplier 1677619), ASCII letters upper-cased, backslash read as slash.
// Leading separators are skipped, so "/a/b" and "a\\B" name one entry.
u32 HashPath(const char* path);

inline u64 TableEnd(const SHeader& header) { return kHeaderSize + u64(header.entryCount) * kEntrySize; }

// Magic and version from the first 24 bytes.
EStatus DecodeHeader(const u8* bytes, size_t length, SHeader& out);
// The table must end inside the image.
EStatus CheckHeader(const SHeader& header, u64 imageSize);
// The whole table (`length` bytes, at least entryCount records) into `out`
// (entryCount slots): order and every entry's bounds checked.
EStatus DecodeTable(const u8* bytes, size_t length, const SHeader& header, u64 imageSize, SEntry* out);
// Binary search of a decoded table; null when no entry has the hash.
const SEntry* FindEntry(const SEntry* entries, u32 count, u32 hash);

// Writer (the packer and test fixtures).
struct SSourceFile {
    std::string path;  // as looked up, e.g. "configs/a.xml"
    std::vector<u8> data;
};

// The image of the files, in hash order. False with a message when two paths
// share a hash or there are too many files.
bool BuildImage(const std::vector<SSourceFile>& files, std::vector<u8>& out, std::string* error = nullptr);

}  // namespace DiscImage
