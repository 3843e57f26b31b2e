/*
 * Checks the texture reader against files built in memory, and one shipped file against its
 * expected mip chain. File() lays out a header with chosen fields, and a test then patches single
 * words or bytes to damage it before Read sees it. The compressed form is a four-byte
 * little-endian count followed by the compressed bytes; Inflate has to match the two and refuse a
 * count its input could not produce. Refusals must give a reason and leave no levels behind.
 */
#include "render/asset/texture_asset.h"
#include "render/asset/texture_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

namespace {
// Little-endian, whatever the host's byte order: 0x01020304 is stored as 04 03 02 01. The caller
// makes sure that four bytes exist at `at`.
void Put32(std::vector<u8>& v, size_t at, u32 x) {
    for (int i = 0; i < 4; ++i)
        v[at + i] = u8(x >> (8 * i));
}

// A file with the given header fields and `data` bytes of image data.
std::vector<u8> File(u64 format, u32 w, u32 h, u32 levels, u32 meta, size_t data) {
    // The 0x5A filling stays in the header fields not set below, so valid files must read with
    // noise there. The format is 64 bits wide, low word first, and the height comes before the
    // width.
    std::vector<u8> f(TextureFile::kDataStart + meta + data, 0x5A);
    Put32(f, 20, TextureFile::kTag);
    Put32(f, 28, u32(format));
    Put32(f, 32, u32(format >> 32));
    Put32(f, 44, h);
    Put32(f, 48, w);
    Put32(f, 52, 1);
    Put32(f, 64, levels);
    Put32(f, 68, meta);
    return f;
}

std::vector<u8> ReadFile(const std::string& path) {
    // A missing file gives an empty vector, not an error here; the reader's refusal of it is what
    // fails the test.
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string s = ss.str();
    return std::vector<u8>(s.begin(), s.end());
}
}  // namespace

TEST(TextureFile, PvrtcLevelSizes) {
    // 16x16 at 2 bits a pixel: 64, 32, 32, 32 bytes.
    EXPECT_EQ(TextureFile::LevelSize(1, 16, 16), 64u);
    // 8 x 8 at 2 bits would be 16 bytes; a level takes at least 32. Format 3 has 4 bits a pixel,
    // so 16 x 16 doubles to 128.
    EXPECT_EQ(TextureFile::LevelSize(1, 8, 8), 32u);
    EXPECT_EQ(TextureFile::LevelSize(1, 4, 4), 32u);
    EXPECT_EQ(TextureFile::LevelSize(1, 2, 2), 32u);
    EXPECT_EQ(TextureFile::LevelSize(3, 16, 16), 128u);
    EXPECT_EQ(TextureFile::LevelSize(TextureFile::kFormatRGBA8888, 3, 5), 60u);
}

TEST(TextureFile, FourBitsPerPixel512TakesNineLevels) {
    size_t total = 0;
    for (u32 s = 512; s >= 2; s /= 2)
        total += size_t(TextureFile::LevelSize(3, s, s));
    // The header announces ten levels, 512 down to 1, but the data covers the nine from 512 to 2.
    // Read must accept that, list nine and end the last one exactly at the end of the data.
    std::vector<u8> f = File(3, 512, 512, 10, 0, total);
    TextureFile::SInfo info;
    std::string error;
    ASSERT_TRUE(TextureFile::Read(f.data(), f.size(), info, &error)) << error;
    ASSERT_EQ(info.levels.size(), 9u);
    EXPECT_EQ(info.levels.back().uWidth, 2u);
    EXPECT_EQ(info.levels.back().uOffset + info.levels.back().uSize, total);
}

TEST(TextureFile, RejectedFilesFailWithAReason) {
    const u64 rgba = TextureFile::kFormatRGBA8888;
    struct SCase {
        const char* what;
        std::vector<u8> file;
    } cases[] = {
        {"shorter than the header", std::vector<u8>(40, 0)},
        {"another tag", [&] {
             auto f = File(rgba, 2, 2, 1, 0, 16);
             f[20] = 'X';
             return f;
         }()},
        {"pixel format not supported", File(7, 4, 4, 1, 0, 64)},
        {"zero width", File(rgba, 0, 4, 1, 0, 64)},
        {"huge size", File(rgba, 70000, 4, 1, 0, 64)},
        {"image data shorter than the level", File(rgba, 4, 4, 1, 0, 63)},
        {"second level past the end", File(rgba, 4, 4, 2, 0, 64)},
        {"metadata past the end", [&] {
             auto f = File(rgba, 2, 2, 1, 0, 16);
             // Patched afterwards because File() would grow the buffer by the metadata size it is
             // given, and the file would then be long enough.
             Put32(f, 68, 1000);
             return f;
         }()},
        {"PVRTC levels past the end", File(3, 64, 64, 3, 0, 100)},
    };
    for (auto& c : cases) {
        TextureFile::SInfo info;
        std::string error;
        EXPECT_FALSE(TextureFile::Read(c.file.data(), c.file.size(), info, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        // A level that fitted before the failing one must not be left in the list: the first of
        // the two RGBA levels above fits its 64 bytes exactly.
        EXPECT_TRUE(info.levels.empty()) << c.what;
    }
}

TEST(TextureFile, MetadataIsSkippedAndLevelsFollowIt) {
    std::vector<u8> f = File(TextureFile::kFormatRGBA8888, 2, 2, 2, 8, 16 + 4);
    TextureFile::SInfo info;
    ASSERT_TRUE(TextureFile::Read(f.data(), f.size(), info, nullptr));
    // The header ends at 72 and 8 bytes of metadata follow. Level offsets count from this data
    // start, not from the start of the file: the 2 x 2 level takes 2 * 2 * 4 = 16 bytes, so the
    // next begins at 16.
    EXPECT_EQ(info.uDataOffset, 80u);
    ASSERT_EQ(info.levels.size(), 2u);
    EXPECT_EQ(info.levels[1].uOffset, 16u);
    EXPECT_EQ(info.levels[1].uWidth, 1u);
}

TEST(TextureFile, CompressedFilesInflateOnlyToTheirCount) {
    const std::vector<u8> img = TextureFile::WriteRGBA(1, 1, {{1, 2, 3, 4}});
    std::vector<u8> z = TextureFile::Compress(img);
    std::vector<u8> out;
    ASSERT_TRUE(TextureFile::Inflate(z.data(), z.size(), out, nullptr));
    EXPECT_EQ(out, img);
    std::string error;
    EXPECT_FALSE(TextureFile::Inflate(z.data(), 3, out, &error));  // shorter than its count
    std::vector<u8> wrong = z;
    // A count one too high must fail even though the stream itself is intact.
    Put32(wrong, 0, u32(img.size() + 1));
    EXPECT_FALSE(TextureFile::Inflate(wrong.data(), wrong.size(), out, &error));
    Put32(wrong, 0, 0xFFFFFFFFu);
    EXPECT_FALSE(TextureFile::Inflate(wrong.data(), wrong.size(), out, &error));
    std::vector<u8> cut(z.begin(), z.end() - 4);
    EXPECT_FALSE(TextureFile::Inflate(cut.data(), cut.size(), out, &error));
}

TEST(TextureFile, AnnouncedSizesAreCappedByTheCompressedBytes) {
    // One flat colour compresses about as far as zlib can: still believed.
    const std::vector<u8> flat(size_t(512) * 512 * 4, 0x7F);
    const std::vector<u8> img = TextureFile::WriteRGBA(512, 512, {flat});
    const std::vector<u8> z = TextureFile::Compress(img);
    std::vector<u8> out;
    ASSERT_TRUE(TextureFile::Inflate(z.data(), z.size(), out, nullptr));
    EXPECT_EQ(out, img);
    struct Case {
        u32 announced;
        // Four of these bytes are the count, so a 64-byte file has 60 compressed bytes;
        // MaxInflatedFrom(60) + 1 is the smallest count to be refused for it.
        size_t bytes;  // of the file, count included
    } cases[] = {{200u << 20, 64}, {200u << 20, 4096}, {u32(TextureFile::MaxInflatedFrom(60) + 1), 64}};
    for (const Case& c : cases) {
        std::vector<u8> small(c.bytes, 0);
        Put32(small, 0, c.announced);
        std::vector<u8> got;
        std::string error;
        EXPECT_FALSE(TextureFile::Inflate(small.data(), small.size(), got, &error)) << c.announced;
        // Refused before anything was reserved for it.
        EXPECT_LT(got.capacity(), size_t(1) << 20) << c.announced;
        EXPECT_NE(error.find("more than its"), std::string::npos) << error;
    }
}

TEST(TextureFile, ShippedTextureReadsWithItsMipChain) {
    const std::vector<u8> f = ReadFile(std::string(ENGINE_BINARY_DIR) + "/bundle/art/textures/checker.img");
    TextureFile::SInfo info;
    std::string error;
    ASSERT_TRUE(TextureFile::Read(f.data(), f.size(), info, &error)) << error;
    EXPECT_EQ(info.uWidth, 16u);
    EXPECT_EQ(info.levels.size(), 5u);  // 16 down to 1
    EXPECT_EQ(info.uPixelFormat, TextureFile::kFormatRGBA8888);
}

TEST(TextureFile, ExtensionEndsAtAQuery) {
    // The query is cut off before the extension is taken, and the letter case is kept as written.
    EXPECT_EQ(TextureAsset::Extension("Art/a.img?v=2"), "img");
    EXPECT_EQ(TextureAsset::Extension("Art/a.IMGZ"), "IMGZ");
    EXPECT_EQ(TextureAsset::Extension("noext"), "");
}
