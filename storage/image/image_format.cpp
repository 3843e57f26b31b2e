/*
 * Reads and builds the packed image format: a header, a table of entries sorted by path hash, then
 * the file data. Decoding goes from DecodeHeader through CheckHeader to DecodeTable, which admits
 * just the tables that FindEntry can search and whose data lies inside the image. BuildImage
 * writes the same layout and uses the same HashPath as lookups do, so hash, field offsets and sort
 * order must change on both sides together.
 */
#include "storage/image/image_format.h"

#include <algorithm>
#include <cstring>

namespace DiscImage {
namespace {

// Built byte by byte, so neither the machine's byte order nor the alignment of p matters; the
// 64-bit fields start 4 bytes into a record.
u32 ReadLe32(const u8* p) { return u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24); }

u64 ReadLe64(const u8* p) { return u64(ReadLe32(p)) | (u64(ReadLe32(p + 4)) << 32); }

void WriteLe32(u8* p, u32 v) {
    for (int i = 0; i < 4; ++i) p[i] = u8(v >> (8 * i));
}

void WriteLe64(u8* p, u64 v) {
    WriteLe32(p, u32(v));
    WriteLe32(p + 4, u32(v >> 32));
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

// The text has 15 characters and its closing zero is the 16th byte, so DecodeHeader compares that
// zero too.
const char kMagic[kMagicSize] = "TDG-FILE-SYSTEM";

const char* StatusText(EStatus status) {
    switch (status) {
    case EStatus::Ok: return "ok";
    case EStatus::ShortHeader: return "header shorter than 24 bytes";
    case EStatus::BadMagic: return "not a packed image";
    case EStatus::BadVersion: return "unknown image version";
    case EStatus::TooManyEntries: return "entry table ends past the image";
    case EStatus::ShortTable: return "entry table read short";
    case EStatus::Unsorted: return "entry table out of order or with a repeated hash";
    case EStatus::DataOutOfRange: return "entry data lies outside the image";
    }
    return "unknown";
}

// Leading separators are dropped, backslashes become slashes and ASCII letters become capitals, so
// "\data\a.txt" and "DATA/A.TXT" hash alike. Other bytes are hashed unchanged, and a doubled
// separator inside the path still counts twice. A null path hashes like an empty one.
u32 HashPath(const char* path) {
    u32 hash = 0x811C9DC5u;
    if (!path) return hash;
    while (IsSeparator(*path)) ++path;
    for (; *path; ++path) {
        u32 c = u8(*path);
        if (c == '\\') c = '/';
        if (c >= 'a' && c <= 'z') c -= 32;
        hash = (hash * 1677619u) ^ c;
    }
    return hash;
}

EStatus DecodeHeader(const u8* bytes, size_t length, SHeader& out) {
    if (!bytes || length < kHeaderSize) return EStatus::ShortHeader;
    if (std::memcmp(bytes, kMagic, kMagicSize) != 0) return EStatus::BadMagic;
    out.version = ReadLe32(bytes + 16);
    out.entryCount = ReadLe32(bytes + 20);
    if (out.version != kVersion) return EStatus::BadVersion;
    return EStatus::Ok;
}

EStatus CheckHeader(const SHeader& header, u64 imageSize) {
    return TableEnd(header) > imageSize ? EStatus::TooManyEntries : EStatus::Ok;
}

// `out` must have room for header.entryCount entries and may be partly filled on failure. In an
// image of 1000 bytes an entry at 900 may hold up to 100 bytes, and an empty one may sit at 1000
// itself.
EStatus DecodeTable(const u8* bytes, size_t length, const SHeader& header, u64 imageSize, SEntry* out) {
    const u64 tableEnd = TableEnd(header);
    if (tableEnd > imageSize) return EStatus::TooManyEntries;
    if (u64(length) < tableEnd - kHeaderSize) return EStatus::ShortTable;
    for (u32 i = 0; i < header.entryCount; ++i) {
        const u8* record = bytes + size_t(i) * kEntrySize;
        SEntry& e = out[i];
        e.hash = ReadLe32(record);
        e.offset = ReadLe64(record + 4);
        e.size = ReadLe64(record + 12);
        // Equal hashes are refused as well, since FindEntry could reach just one of the two.
        if (i > 0 && e.hash <= out[i - 1].hash) return EStatus::Unsorted;
        // Written so that no sum can wrap.
        if (e.offset < tableEnd || e.offset > imageSize || e.size > imageSize - e.offset)
            return EStatus::DataOutOfRange;
    }
    return EStatus::Ok;
}

// Narrows to the first entry whose hash is not below the wanted one. With hashes 10, 20, 30, a
// search for 20 ends at index 1; one for 40 ends at 3, which is the count, so nothing is read
// there.
const SEntry* FindEntry(const SEntry* entries, u32 count, u32 hash) {
    u32 lo = 0, hi = count;
    while (lo < hi) {
        const u32 mid = lo + (hi - lo) / 2;
        if (entries[mid].hash < hash)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < count && entries[lo].hash == hash ? &entries[lo] : nullptr;
}

bool BuildImage(const std::vector<SSourceFile>& files, std::vector<u8>& out, std::string* error) {
    if (files.size() > 0xFFFFFFFFu) {
        if (error) *error = "too many files";
        return false;
    }
    std::vector<std::pair<u32, const SSourceFile*>> order;
    order.reserve(files.size());
    for (const SSourceFile& f : files) order.emplace_back(HashPath(f.path.c_str()), &f);
    std::sort(order.begin(), order.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    // Sorting has put equal hashes side by side, so comparing neighbours finds every clash,
    // including two paths that differ just in ASCII case. `out` is still untouched at this point.
    for (size_t i = 1; i < order.size(); ++i) {
        if (order[i].first == order[i - 1].first) {
            if (error)
                *error = "\"" + order[i - 1].second->path + "\" and \"" + order[i].second->path +
                         "\" have the same path hash";
            return false;
        }
    }
    SHeader header;
    header.version = kVersion;
    header.entryCount = u32(files.size());
    const u64 tableEnd = TableEnd(header);
    u64 total = tableEnd;
    for (const auto& o : order) total += o.second->data.size();
    out.assign(size_t(total), 0);
    std::memcpy(out.data(), kMagic, kMagicSize);
    WriteLe32(out.data() + 16, header.version);
    WriteLe32(out.data() + 20, header.entryCount);
    // Data follows the table in hash order without gaps: after a 5-byte file the next starts 5
    // bytes on. An empty file gets the same offset as the one after it.
    u64 at = tableEnd;
    for (size_t i = 0; i < order.size(); ++i) {
        const std::vector<u8>& data = order[i].second->data;
        u8* record = out.data() + kHeaderSize + i * kEntrySize;
        WriteLe32(record, order[i].first);
        WriteLe64(record + 4, at);
        WriteLe64(record + 12, data.size());
        if (!data.empty()) std::memcpy(out.data() + at, data.data(), data.size());
        at += data.size();
    }
    return true;
}

}  // namespace DiscImage
