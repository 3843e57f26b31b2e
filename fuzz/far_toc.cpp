// Fuzzes the FAR header and table-of-contents decoding, including the entry
// renaming under a mount prefix.
#include "storage/archive/far_format.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    Far::SFarHeader header;
    if (Far::DecodeHeader(data, size, header) != Far::EStatus::Ok) return 0;
    if (Far::CheckHeader(header, size) != Far::EStatus::Ok) return 0;
    std::vector<Far::SFarEntry> entries(header.entryCount);
    for (u32 i = 0; i < header.entryCount; ++i) {
        const u8* record = data + Far::kHeaderSize + size_t(i) * Far::kEntrySize;
        if (Far::DecodeEntry(record, header, size, entries[i]) != Far::EStatus::Ok) return 0;
    }
    if (!entries.empty()) Far::BoundEntries(entries.data(), header.entryCount, header, size);
    for (const Far::SFarEntry& entry : entries) {
        char name[Far::kNameSize];
        Far::MakeEntryName("prefix\\", entry.name, name);
        // Touch the entry's bytes: they must lie inside the input.
        const u8* begin = data + Far::EntryDataStart(header, entry);
        volatile u8 sink = 0;
        for (u64 k = 0; k < entry.StoredLength(); k += 4096) sink = sink ^ begin[k];
        if (entry.StoredLength() != 0) sink = sink ^ begin[entry.StoredLength() - 1];
    }
    return 0;
}
