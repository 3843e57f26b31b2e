// The texture container's pixel format word: the PVRTC family is told by
// its low 16 bits, whatever the high bits hold.
#include "render/asset/texture_file.h"

#include <gtest/gtest.h>

namespace {

std::vector<u8> Header(u64 format, u32 w, u32 h, u32 levels, size_t data) {
    std::vector<u8> f(TextureFile::kDataStart + data, 0);
    auto put32 = [&](size_t at, u32 v) {
        for (int i = 0; i < 4; ++i) f[at + i] = u8(v >> (8 * i));
    };
    put32(20, TextureFile::kTag);
    put32(28, u32(format));
    put32(32, u32(format >> 32));
    put32(44, h);
    put32(48, w);
    put32(52, 1);
    put32(64, levels);
    return f;
}

TEST(TextureFormatWord, TheLowSixteenBitsPickTheFormat) {
    struct Case {
        u64 format;
        bool accepted;
        bool pvrtc;
        size_t topLevel;  // bytes of a 16x16 level
    } cases[] = {
        {0, true, true, 64},
        {3, true, true, 128},
        {0x0000000100000003ull, true, true, 128},  // high word set: still 4 bpp RGBA
        {0x00000000ABCD0002ull, true, true, 128},  // bits 16..31 set: still 4 bpp RGB
        {0x0000000000010001ull, true, true, 64},
        {6, false, false, 0},
        {0x0000000100000006ull, false, false, 0},
        {TextureFile::kFormatRGBA8888, true, false, 1024},
    };
    for (const Case& c : cases) {
        const std::vector<u8> file = Header(c.format, 16, 16, 1, 2048);
        TextureFile::SInfo info;
        std::string error;
        EXPECT_EQ(TextureFile::Read(file.data(), file.size(), info, &error), c.accepted) << std::hex << c.format;
        EXPECT_EQ(TextureFile::IsPvrtc(c.format) && c.accepted, c.pvrtc) << std::hex << c.format;
        if (c.accepted) {
            ASSERT_FALSE(info.levels.empty());
            EXPECT_EQ(info.levels[0].uSize, c.topLevel) << std::hex << c.format;
        }
    }
}

TEST(TextureFormatWord, LevelSizesOfTheTwoBitFormats) {
    // 16x16 at 2 bits: 64, 32, 32, 32 bytes; the 1x1 level is not taken.
    const u64 format = 0x0000000500010001ull;
    const std::vector<u8> file = Header(format, 16, 16, 10, 160);
    TextureFile::SInfo info;
    ASSERT_TRUE(TextureFile::Read(file.data(), file.size(), info, nullptr));
    ASSERT_EQ(info.levels.size(), 4u);
    const size_t sizes[] = {64, 32, 32, 32};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(info.levels[i].uSize, sizes[i]) << i;
}

}  // namespace
