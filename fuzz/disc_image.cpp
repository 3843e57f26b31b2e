// Fuzzes the packed image's header and entry-table decoding and the lookup
// over a decoded table.
#include "storage/image/image_format.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    DiscImage::SHeader header;
    if (DiscImage::DecodeHeader(data, size, header) != DiscImage::EStatus::Ok) return 0;
    if (DiscImage::CheckHeader(header, size) != DiscImage::EStatus::Ok) return 0;
    // Kept between inputs: the table needs no allocation per run.
    static std::vector<DiscImage::SEntry> entries;
    if (entries.size() < header.entryCount) entries.resize(header.entryCount);
    const u8* table = data + DiscImage::kHeaderSize;
    if (DiscImage::DecodeTable(table, size - DiscImage::kHeaderSize, header, size, entries.data()) !=
        DiscImage::EStatus::Ok)
        return 0;
    volatile u8 sink = 0;
    for (u32 i = 0; i < header.entryCount; ++i) {
        const DiscImage::SEntry& e = entries[i];
        // Every entry's bytes must lie inside the input, and each is found.
        if (DiscImage::FindEntry(entries.data(), header.entryCount, e.hash) != &e) __builtin_trap();
        if (e.size != 0) sink = sink ^ data[e.offset] ^ data[e.offset + e.size - 1];
    }
    return 0;
}
