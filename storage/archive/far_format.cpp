/*
 * Translates archive headers and table records between big-endian bytes and structs, and refuses
 * values that would lead a reader past the file. Reading goes through DecodeHeader, CheckHeader
 * and DecodeEntry for each record; BoundEntries comes last, because it compares the data starts of
 * the whole table. The functions share no state: everything travels in SFarHeader and SFarEntry.
 * The encoders write the same byte offsets that the decoders read, so a layout change must touch
 * both sides.
 */
#include "storage/archive/far_format.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace Far {
namespace {

// Built byte by byte, so the host's byte order does not matter and p needs no alignment. Widening
// to u32 before the shift keeps a top byte of 0x80 or more out of an int's sign bit.
u32 ReadBe32(const u8* p) {
    return (u32(p[0]) << 24) | (u32(p[1]) << 16) | (u32(p[2]) << 8) | u32(p[3]);
}

u64 ReadBe64(const u8* p) { return (u64(ReadBe32(p)) << 32) | ReadBe32(p + 4); }

void WriteBe32(u8* p, u32 v) {
    p[0] = u8(v >> 24);
    p[1] = u8(v >> 16);
    p[2] = u8(v >> 8);
    p[3] = u8(v);
}

void WriteBe64(u8* p, u64 v) {
    WriteBe32(p, u32(v >> 32));
    WriteBe32(p + 4, u32(v));
}

}  // namespace

const char* StatusText(EStatus status) {
    switch (status) {
    case EStatus::Ok: return "ok";
    case EStatus::ShortHeader: return "header shorter than 32 bytes";
    case EStatus::OldVersion: return "archive version below 2";
    case EStatus::TooManyEntries: return "table of contents ends past the file";
    case EStatus::ShortContents: return "table of contents read short";
    case EStatus::BadName: return "entry name not terminated";
    case EStatus::DataOutOfRange: return "entry data lies past the file";
    }
    return "unknown";
}

EStatus DecodeHeader(const u8* bytes, size_t length, SFarHeader& out) {
    if (bytes == nullptr || length < kHeaderSize) return EStatus::ShortHeader;
    out.tag = ReadBe32(bytes);
    out.version = ReadBe32(bytes + 4);
    out.dataStart = ReadBe32(bytes + 8);
    out.entryCount = ReadBe32(bytes + 12);
    // Checked after the fields are filled, so a caller that gets OldVersion can still report the
    // version found.
    if (out.version < kMinVersion) return EStatus::OldVersion;
    return EStatus::Ok;
}

EStatus CheckHeader(const SFarHeader& header, u64 fileSize) {
    if (fileSize < kHeaderSize) return EStatus::ShortHeader;
    // 32 + N x 288 fits in 64 bits for any 32-bit N.
    if (kHeaderSize + ContentsLength(header) > fileSize) return EStatus::TooManyEntries;
    // A data start equal to the file size passes: an archive whose entries are all empty has no
    // data bytes.
    if (header.dataStart > fileSize) return EStatus::DataOutOfRange;
    return EStatus::Ok;
}

EStatus DecodeEntry(const u8* record, const SFarHeader& header, u64 fileSize, SFarEntry& out) {
    if (record == nullptr) return EStatus::ShortContents;
    // The search stops at the field's 256 bytes, so the longest accepted name has 255 characters.
    const void* zero = std::memchr(record, 0, kNameSize);
    if (zero == nullptr) return EStatus::BadName;
    // Clearing the whole field drops both what `out` held before and any bytes that follow the
    // terminator on disk.
    std::memset(out.name, 0, kNameSize);
    std::memcpy(out.name, record, size_t(static_cast<const u8*>(zero) - record));
    out.size = ReadBe64(record + 256);
    out.secondSize = ReadBe64(record + 264);
    out.dataOffset = ReadBe64(record + 272);
    out.flags = ReadBe32(record + 280);
    out.reserved = ReadBe32(record + 284);

    // start + length <= fileSize, written so that nothing can wrap.
    if (header.dataStart > fileSize) return EStatus::DataOutOfRange;
    // With a file of 1000 bytes and a data start of 608, room is 392: offset 400 is refused,
    // offset 300 leaves 92 bytes of input.
    const u64 room = fileSize - header.dataStart;
    if (out.dataOffset > room) return EStatus::DataOutOfRange;
    // Until BoundEntries knows the other entries, a stream may run to the
    // end of the file.
    out.inputLength = room - out.dataOffset;
    // Only a stored entry's size counts bytes in the file. A compressed entry's size is its
    // inflated length, which may well exceed its input.
    if (out.IsStored() && out.size > out.inputLength) return EStatus::DataOutOfRange;
    return EStatus::Ok;
}

void BoundEntries(SFarEntry* entries, u32 count, const SFarHeader& header, u64 fileSize) {
    if (entries == nullptr || count == 0 || header.dataStart > fileSize) return;
    const u64 end = fileSize - header.dataStart;
    std::vector<u64> starts;
    starts.reserve(count);
    for (u32 i = 0; i < count; ++i) starts.push_back(entries[i].dataOffset);
    std::sort(starts.begin(), starts.end());
    for (u32 i = 0; i < count; ++i) {
        SFarEntry& e = entries[i];
        if (e.IsStored() || e.dataOffset > end) continue;
        // Strictly greater, so entries sharing a start do not cut each other to nothing. Starts 0,
        // 0 and 100 with end 250 give lengths 100, 100 and 150.
        const auto next = std::upper_bound(starts.begin(), starts.end(), e.dataOffset);
        e.inputLength = (next != starts.end() ? *next : end) - e.dataOffset;
    }
}

const char* FindExtension(const char* path, size_t& length) {
    length = 0;
    if (path == nullptr) return nullptr;
    const char* dot = std::strrchr(path, '.');
    if (dot == nullptr) return nullptr;
    const char* begin = dot + 1;
    const char* query = std::strchr(begin, '?');
    length = query != nullptr ? size_t(query - begin) : std::strlen(begin);
    return begin;
}

void MakeEntryName(const char* prefix, const char* name, char* out) {
    size_t extLength = 0;
    const char* ext = FindExtension(name, extLength);
    // The comparison is case-sensitive: "BNK" still gets the prefix.
    const bool bank = ext != nullptr && extLength == 3 && std::memcmp(ext, "bnk", 3) == 0;
    size_t n = 0;
    auto append = [&](const char* text) {
        // Stops at 255 characters, and a null text adds nothing.
        for (; text != nullptr && *text != '\0' && n < kNameSize - 1; ++text)
            out[n++] = *text == '\\' ? '/' : *text;
    };
    if (!bank) append(prefix);
    append(name);
    // n is at most 255 here, so at least one terminating zero is written.
    std::memset(out + n, 0, kNameSize - n);
}

void EncodeHeader(const SFarHeader& header, u8* out) {
    std::memset(out, 0, kHeaderSize);
    WriteBe32(out, header.tag);
    WriteBe32(out + 4, header.version);
    WriteBe32(out + 8, header.dataStart);
    WriteBe32(out + 12, header.entryCount);
}

void EncodeEntry(const SFarEntry& entry, u8* out) {
    std::memset(out, 0, kEntrySize);
    // Capped at 255 so that the field's last byte stays zero and DecodeEntry finds a terminator
    // even when the name fills its array.
    std::memcpy(out, entry.name, strnlen(entry.name, kNameSize - 1));
    WriteBe64(out + 256, entry.size);
    WriteBe64(out + 264, entry.secondSize);
    WriteBe64(out + 272, entry.dataOffset);
    WriteBe32(out + 280, entry.flags);
    WriteBe32(out + 284, entry.reserved);
}

}  // namespace Far
