/*
 * Lays out a whole archive in memory in two passes. The first checks names, compresses data and
 * gives each entry its offset, since the total size must be known before the image is allocated.
 * The second writes the header, the records and the data into that image. `out` is left alone
 * until the first pass has succeeded.
 */
#include "storage/archive/far_writer.h"

#include <zlib.h>

#include <cstring>

namespace Far {

bool BuildArchive(const std::vector<SWriterEntry>& entries, std::vector<u8>& out,
                  std::string* error, u32 version) {
    auto fail = [&](const std::string& message) {
        if (error != nullptr) *error = message;
        return false;
    };
    const u64 count = entries.size();
    if (count > 0xFFFFFFFFu) return fail("too many entries");
    // Two entries give 32 + 2 x 288 = 608. The header keeps this value in 32 bits, hence the limit
    // below.
    const u64 dataStart = kHeaderSize + count * kEntrySize;
    if (dataStart > 0xFFFFFFFFu) return fail("table of contents too large");

    std::vector<std::vector<u8>> packed(entries.size());
    std::vector<SFarEntry> records(entries.size());
    u64 offset = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        const SWriterEntry& in = entries[i];
        if (in.name.empty() || in.name.size() >= kNameSize)
            return fail("entry name empty or longer than 255 characters: " + in.name);
        // A zero inside the name would end it early when the record is decoded.
        if (std::memchr(in.name.data(), 0, in.name.size()) != nullptr)
            return fail("entry name holds a zero byte");
        SFarEntry& rec = records[i];
        std::memcpy(rec.name, in.name.data(), in.name.size());
        rec.size = in.data.size();
        if (in.compressed) {
            // `bound` goes in as the buffer's capacity and comes back as the bytes written, to
            // which the buffer is then trimmed.
            uLongf bound = compressBound(uLong(in.data.size()));
            packed[i].resize(bound);
            if (compress2(packed[i].data(), &bound, in.data.data(), uLong(in.data.size()),
                          Z_BEST_COMPRESSION) != Z_OK)
                return fail("zlib failed on " + in.name);
            packed[i].resize(bound);
            rec.flags = 0;
            rec.secondSize = packed[i].size();
        } else {
            rec.flags = kFlagStored;
            rec.secondSize = in.data.size();
        }
        // Relative to the data start and without padding: entries of 100 and 50 bytes get offsets
        // 0 and 100.
        rec.dataOffset = offset;
        offset += entries[i].compressed ? packed[i].size() : in.data.size();
    }

    out.assign(size_t(dataStart + offset), 0);
    SFarHeader header;
    header.tag = kPackerTag;
    header.version = version;
    header.dataStart = u32(dataStart);
    header.entryCount = u32(count);
    EncodeHeader(header, out.data());
    for (size_t i = 0; i < entries.size(); ++i) {
        EncodeEntry(records[i], out.data() + kHeaderSize + i * kEntrySize);
        const std::vector<u8>& bytes = entries[i].compressed ? packed[i] : entries[i].data;
        // An empty vector may give a null pointer, which memcpy must not receive even for zero
        // bytes.
        if (!bytes.empty())
            std::memcpy(out.data() + dataStart + records[i].dataOffset, bytes.data(), bytes.size());
    }
    return true;
}

}  // namespace Far
