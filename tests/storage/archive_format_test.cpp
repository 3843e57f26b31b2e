// FAR layout: byte-exact encoding, and rejection of damaged tables of contents.
#include "storage/archive/far_format.h"
#include "storage/archive/far_writer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<u8> Bytes(const std::string& s) { return std::vector<u8>(s.begin(), s.end()); }

// Reads four bytes with the highest first, so 00 00 03 80 gives 896. There is no bounds check: the
// caller must know that at + 4 lies within the buffer. Each byte is widened to u32 before the
// shift, since a byte of 0x80 or more shifted by 24 would not fit a signed int.
u32 Be32(const std::vector<u8>& b, size_t at) {
    return (u32(b[at]) << 24) | (u32(b[at + 1]) << 16) | (u32(b[at + 2]) << 8) | u32(b[at + 3]);
}
u64 Be64(const std::vector<u8>& b, size_t at) { return (u64(Be32(b, at)) << 32) | Be32(b, at + 4); }
// Overwrites in place and never grows the buffer, so a patched image keeps its length and the
// other fields their offsets.
void PutBe32(std::vector<u8>& b, size_t at, u32 v) {
    for (int i = 0; i < 4; ++i) b[at + i] = u8(v >> (24 - 8 * i));
}
void PutBe64(std::vector<u8>& b, size_t at, u64 v) {
    PutBe32(b, at, u32(v >> 32));
    PutBe32(b, at + 4, u32(v));
}

// The order of entries matters to the tests. The last one must be stored and non-empty: the second
// size of a compressed entry is not held against the file length, so a compressed last entry could
// lose its tail and still decode as Ok.
std::vector<u8> SampleArchive() {
    std::vector<Far::SWriterEntry> entries = {
        {"a.txt", Bytes("hello, archive"), false},
        {"b.xml", Bytes(std::string(3000, 'x') + "<end/>"), true},
        {"snd.bnk", Bytes("bank"), false},
    };
    std::vector<u8> image;
    std::string error;
    // ASSERT_TRUE would not compile here, because it returns void from a function that has a
    // result.
    EXPECT_TRUE(Far::BuildArchive(entries, image, &error)) << error;
    return image;
}

// Decodes the whole table the way the archive reader does.
Far::EStatus DecodeAll(const std::vector<u8>& image, std::vector<Far::SFarEntry>* out = nullptr) {
    Far::SFarHeader header;
    Far::EStatus s = Far::DecodeHeader(image.data(), image.size(), header);
    if (s != Far::EStatus::Ok) return s;
    // Has to come before the loop, which trusts entryCount to form its pointers. A count of
    // 0xFFFFFFFF would otherwise lead far past the image.
    if ((s = Far::CheckHeader(header, image.size())) != Far::EStatus::Ok) return s;
    for (u32 i = 0; i < header.entryCount; ++i) {
        Far::SFarEntry e;
        s = Far::DecodeEntry(image.data() + Far::kHeaderSize + size_t(i) * Far::kEntrySize, header,
                             image.size(), e);
        if (s != Far::EStatus::Ok) return s;
        if (out != nullptr) out->push_back(e);
    }
    return Far::EStatus::Ok;
}

}  // namespace

TEST(FarFormat, WriterLaysOutBigEndianHeaderAndContents) {
    std::vector<u8> image = SampleArchive();
    // Offsets are written as plain numbers rather than the Far constants, so a changed constant
    // cannot hide a changed layout. The ASSERT also guards the unchecked reads below.
    ASSERT_GE(image.size(), 32u + 3 * 288u);
    EXPECT_EQ(Be32(image, 4), 2u);                  // version
    EXPECT_EQ(Be32(image, 8), 32u + 3 * 288u);      // data start
    EXPECT_EQ(Be32(image, 12), 3u);                 // entry count
    const size_t e0 = 32, e1 = 32 + 288;
    EXPECT_STREQ(reinterpret_cast<const char*>(&image[e0]), "a.txt");
    EXPECT_EQ(Be64(image, e0 + 256), 14u);          // size
    EXPECT_EQ(Be64(image, e0 + 272), 0u);           // data offset
    EXPECT_EQ(Be32(image, e0 + 280), 1u);           // stored
    EXPECT_EQ(Be32(image, e1 + 280), 0u);           // zlib
    EXPECT_EQ(Be64(image, e1 + 256), 3006u);
    // Offsets count from the data start and the data is packed without padding: b.xml begins at
    // 896 + 14 = 910 in the file.
    EXPECT_EQ(Be64(image, e1 + 272), 14u);          // follows a.txt's bytes
    const size_t data = Be32(image, 8);
    EXPECT_EQ(std::memcmp(&image[data], "hello, archive", 14), 0);
}

TEST(FarFormat, DecodedEntriesPointAtTheirData) {
    std::vector<u8> image = SampleArchive();
    std::vector<Far::SFarEntry> entries;
    ASSERT_EQ(DecodeAll(image, &entries), Far::EStatus::Ok);
    ASSERT_EQ(entries.size(), 3u);
    Far::SFarHeader header;
    ASSERT_EQ(Far::DecodeHeader(image.data(), image.size(), header), Far::EStatus::Ok);

    EXPECT_TRUE(entries[0].IsStored());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&image[Far::EntryDataStart(header, entries[0])]),
                          entries[0].size),
              "hello, archive");

    const Far::SFarEntry& z = entries[1];
    EXPECT_FALSE(z.IsStored());
    EXPECT_LT(z.secondSize, z.size);
    std::vector<u8> inflated(z.size);
    // On input the capacity of the buffer, on output the number of bytes written, hence the
    // comparison with z.size afterwards.
    uLongf length = uLongf(z.size);
    ASSERT_EQ(uncompress(inflated.data(), &length, &image[Far::EntryDataStart(header, z)], uLong(z.secondSize)),
              Z_OK);
    EXPECT_EQ(length, z.size);
    EXPECT_EQ(std::string(inflated.end() - 6, inflated.end()), "<end/>");
}

TEST(FarFormat, DamagedTablesAreRejected) {
    struct Case {
        const char* what;
        void (*damage)(std::vector<u8>&);
        Far::EStatus expected;
    };
    // The lambdas below can use e0 without capturing it only because it is a constant. A capture
    // would stop them converting to the plain function pointer in Case.
    const size_t e0 = 32;
    // The wrapping values catch checks that add before comparing: offset 2^64 - 5 plus size 14
    // comes to 9, which looks well inside the file. The table cut to 708 bytes also leaves the
    // data start of 896 past the end, so its expected status fixes that the entry count is tested
    // first.
    const Case cases[] = {
        {"header cut short", [](std::vector<u8>& b) { b.resize(31); }, Far::EStatus::ShortHeader},
        {"version 1", [](std::vector<u8>& b) { PutBe32(b, 4, 1); }, Far::EStatus::OldVersion},
        {"version 0", [](std::vector<u8>& b) { PutBe32(b, 4, 0); }, Far::EStatus::OldVersion},
        {"entry count beyond the file", [](std::vector<u8>& b) { PutBe32(b, 12, 0xFFFFFFFFu); },
         Far::EStatus::TooManyEntries},
        {"table cut inside the last record", [](std::vector<u8>& b) { b.resize(32 + 2 * 288 + 100); },
         Far::EStatus::TooManyEntries},
        {"data start past the end", [](std::vector<u8>& b) { PutBe32(b, 8, 0xFFFFFF00u); },
         Far::EStatus::DataOutOfRange},
        {"data offset past the end", [](std::vector<u8>& b) { PutBe64(b, e0 + 272, 1u << 20); },
         Far::EStatus::DataOutOfRange},
        {"data offset that wraps", [](std::vector<u8>& b) { PutBe64(b, e0 + 272, ~u64(0) - 4); },
         Far::EStatus::DataOutOfRange},
        {"stored size past the end", [](std::vector<u8>& b) { PutBe64(b, e0 + 256, 1u << 20); },
         Far::EStatus::DataOutOfRange},
        {"stored size that wraps", [](std::vector<u8>& b) { PutBe64(b, e0 + 256, ~u64(0)); },
         Far::EStatus::DataOutOfRange},
        // Other writers fill the second size as they like: no reason to refuse.
        {"second size past the end", [](std::vector<u8>& b) { PutBe64(b, e0 + 288 + 264, 1u << 20); },
         Far::EStatus::Ok},
        {"name without terminator", [](std::vector<u8>& b) { std::memset(&b[e0], 'n', 256); },
         Far::EStatus::BadName},
    };
    ASSERT_EQ(DecodeAll(SampleArchive()), Far::EStatus::Ok);
    for (const Case& c : cases) {
        // A new image for each case, so that damage does not pile up.
        std::vector<u8> image = SampleArchive();
        c.damage(image);
        EXPECT_EQ(DecodeAll(image), c.expected) << c.what;
    }
}

TEST(FarFormat, EveryTruncationIsRejected) {
    std::vector<u8> image = SampleArchive();
    // The last entry's data ends the file, so any shorter file loses bytes
    // that some part of the archive claims.
    for (size_t n = 0; n < image.size(); ++n) {
        // Copying gives a buffer of exactly n bytes, so a memory checker can notice reads past the
        // cut. At n = 0 data() may be null, and the size alone must cause the rejection.
        std::vector<u8> cut(image.begin(), image.begin() + n);
        EXPECT_NE(DecodeAll(cut), Far::EStatus::Ok) << "length " << n;
    }
}

TEST(FarFormat, EmptyArchiveIsValid) {
    std::vector<u8> image;
    ASSERT_TRUE(Far::BuildArchive({}, image));
    EXPECT_EQ(image.size(), 32u);
    EXPECT_EQ(DecodeAll(image), Far::EStatus::Ok);
}

TEST(FarFormat, WriterRefusesNamesThatDoNotFit) {
    std::vector<u8> image;
    std::string error;
    // The name field has 256 bytes including the terminator, so 255 characters is the longest name
    // that fits.
    EXPECT_FALSE(Far::BuildArchive({{std::string(256, 'a'), {}, false}}, image, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(Far::BuildArchive({{std::string(255, 'a'), {}, false}}, image, &error));
}

TEST(FarFormat, ExtensionStopsAtQuery) {
    struct Case {
        const char* path;
        const char* ext;
    };
    const Case cases[] = {
        {"a/b.txt", "txt"}, {"a.b/c", "b/c"}, {"noext", ""}, {"trailing.", ""},
        {"snd.bnk?v=2", "bnk"}, {"x.tar.gz", "gz"}, {"q?a.b", "b"},
    };
    for (const Case& c : cases) {
        size_t n = 0;
        // The result points into the path and is not terminated at the query, so it is only valid
        // together with n. The search takes the last dot, even after a slash or a question mark:
        // "a.b/c" gives "b/c" and "q?a.b" gives "b".
        const char* e = Far::FindExtension(c.path, n);
        EXPECT_EQ(e != nullptr ? std::string(e, n) : std::string(), c.ext) << c.path;
    }
}

TEST(FarFormat, EntryNamesTakeTheMountPrefixExceptBanks) {
    struct Case {
        const char* prefix;
        const char* name;
        const char* expected;
    };
    // The bank exception is case-sensitive, so X.BNK takes the prefix, while s.bnk?q is exempt
    // because its query is not part of the extension. A null prefix acts like an empty one.
    const Case cases[] = {
        {"hud\\", "a.txt", "hud/a.txt"},
        {"hud/", "sub\\b.xml", "hud/sub/b.xml"},
        {"hud/", "snd.bnk", "snd.bnk"},
        {"hud/", "X.BNK", "hud/X.BNK"},
        {"hud/", "s.bnk?q", "s.bnk?q"},
        {"", "a\\b", "a/b"},
        {nullptr, "plain", "plain"},
    };
    for (const Case& c : cases) {
        char out[Far::kNameSize];
        Far::MakeEntryName(c.prefix, c.name, out);
        EXPECT_STREQ(out, c.expected) << c.name;
    }
    char out[Far::kNameSize];
    // Unlike BuildArchive, which refuses long names, this cuts them: 400 characters become 255
    // plus the terminator.
    Far::MakeEntryName(std::string(200, 'p').c_str(), std::string(200, 'n').c_str(), out);
    EXPECT_EQ(std::strlen(out), 255u);
}
