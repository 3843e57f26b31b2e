#pragma once
// The FAR archive layout: a 32-byte header, a table of contents of 288-byte
// records, then the entries' data. Every number on disk is big-endian.
//
// These functions work on plain byte buffers and check every length against
// the buffer and the archive's size, so a damaged or hostile archive gives a
// status instead of a read outside the file.
#include "core/base/types.h"

#include <cstddef>

namespace Far {

constexpr u32 kHeaderSize = 32;
constexpr u32 kEntrySize = 288;
constexpr u32 kNameSize = 256;
constexpr u32 kMinVersion = 2;
constexpr u32 kVersion = 2;
// Flags bit 0: the entry is stored as is; clear: it is one zlib stream.
constexpr u32 kFlagStored = 1;

enum class EStatus : u32 {
    Ok = 0,
    ShortHeader,     // fewer than 32 bytes where the header should be
    OldVersion,      // version below 2
    TooManyEntries,  // the table of contents would end past the file
    ShortContents,   // fewer table bytes than the entry count needs
    BadName,         // name field without its terminating zero byte
    DataOutOfRange,  // entry data (or the data start) lies past the file
};

const char* StatusText(EStatus status);

struct SFarHeader {
    u32 tag = 0;  // not examined by the reader
    u32 version = 0;
    u32 dataStart = 0;
    u32 entryCount = 0;
};

struct SFarEntry {
    char name[kNameSize] = {};
    u64 size = 0;        // length once read (inflated length)
    u64 secondSize = 0;  // converted on load; no reader relies on it
    u64 dataOffset = 0;  // relative to the header's data start
    u32 flags = 0;
    u32 reserved = 0;
    // Not on disk: the most bytes a compressed entry's stream may take, up
    // to the next entry's data or the end of the file (BoundEntries).
    u64 inputLength = 0;

    bool IsStored() const { return (flags & kFlagStored) != 0; }
    // Bytes of the file that a reader of this entry may touch.
    u64 StoredLength() const { return IsStored() ? size : inputLength; }
};

// Narrows each compressed entry's input to the data of the entry that
// follows it in the file (the nearest later data start), or the file's end.
// Whatever other writers put in the second size field, the zlib stream ends
// itself; this only keeps a damaged stream from reading another entry.
void BoundEntries(SFarEntry* entries, u32 count, const SFarHeader& header, u64 fileSize);

// Header from the first 32 bytes of `bytes`; checks the length and the version.
EStatus DecodeHeader(const u8* bytes, size_t length, SFarHeader& out);
// The table of contents must fit in the file and the data start too.
EStatus CheckHeader(const SFarHeader& header, u64 fileSize);
// Byte length of the table of contents (without the header); 64-bit, no overflow.
inline u64 ContentsLength(const SFarHeader& header) { return u64(header.entryCount) * kEntrySize; }

// One 288-byte record. `fileSize` bounds the entry's data.
EStatus DecodeEntry(const u8* record, const SFarHeader& header, u64 fileSize, SFarEntry& out);

// Absolute file offset of an entry's first byte (checked by DecodeEntry).
inline u64 EntryDataStart(const SFarHeader& header, const SFarEntry& entry) {
    return u64(header.dataStart) + entry.dataOffset;
}

// The extension used to pick a handler: text after the last '.', up to a
// following '?'. Gives a pointer into `path` and the length (0 for none).
const char* FindExtension(const char* path, size_t& length);

// The entry's name as the asset manager sees it: the mount prefix in front
// (except for sound banks, extension exactly "bnk"), backslashes turned into
// slashes, cut to 255 characters. `out` holds kNameSize bytes.
void MakeEntryName(const char* prefix, const char* name, char* out);

// Writers (the packer and test fixtures).
void EncodeHeader(const SFarHeader& header, u8* out);
void EncodeEntry(const SFarEntry& entry, u8* out);

}  // namespace Far
