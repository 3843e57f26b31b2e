/*
 * Decodes PNG files made in memory, and some written to disk, and compares the pixels with values
 * worked out by hand. Whatever the file's format, a good decode must give four bytes per pixel; a
 * damaged, oversized or absent file must give an error status and an empty image.
 */
#include "game/chart/png_image.h"

#include "png_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <new>

using namespace png_test;

namespace {

using RGBA = std::array<u8, 4>;

RGBA PixelAt(const CImageRGBA8& image, u32 x, u32 y) {
    const u8* p = image.GetPixel(x, y);
    return {p[0], p[1], p[2], p[3]};
}

TEST(PngImage, EveryFormatComesOutAsRGBA8) {
    struct Case {
        const char* name;
        SPngSpec spec;
        std::vector<RGBA> expected;  // row by row
    };
    std::vector<Case> cases;
    {
        SPngSpec s;  // 1-bit grey, 3x2: 101 / 010
        s.width = 3; s.height = 2; s.colourType = PNG_COLOR_TYPE_GRAY; s.bitDepth = 1;
        // Pixels fill a byte from the top bit down: the first row is 1, 0, 1 and the other five
        // bits are padding.
        s.rows = {{0b10100000}, {0b01000000}};
        cases.push_back({"1-bit grey is opaque", s,
                         {{255, 255, 255, 255}, {0, 0, 0, 255}, {255, 255, 255, 255},
                          {0, 0, 0, 255}, {255, 255, 255, 255}, {0, 0, 0, 255}}});
    }
    {
        SPngSpec s;  // 2-bit grey: levels 0..3 -> 0, 85, 170, 255
        s.width = 4; s.colourType = PNG_COLOR_TYPE_GRAY; s.bitDepth = 2;
        // The bit pairs 00, 01, 10, 11 are the levels 0 to 3, and each level is worth 255 / 3 =
        // 85.
        s.rows = {{0b00011011}};
        cases.push_back({"2-bit grey", s, {{0, 0, 0, 255}, {85, 85, 85, 255}, {170, 170, 170, 255}, {255, 255, 255, 255}}});
    }
    {
        SPngSpec s;
        s.width = 2; s.colourType = PNG_COLOR_TYPE_PALETTE; s.bitDepth = 8;
        s.palette = {{200, 10, 20}, {0, 90, 250}};
        // One alpha value for two colours: the second colour has none and comes out opaque.
        s.paletteAlpha = {128};
        s.rows = {{0, 1}};
        cases.push_back({"palette alpha from tRNS", s, {{200, 10, 20, 128}, {0, 90, 250, 255}}});
    }
    {
        SPngSpec s;
        s.width = 2; s.colourType = PNG_COLOR_TYPE_PALETTE; s.bitDepth = 4;
        s.palette = {{1, 2, 3}, {4, 5, 6}};
        // The high half of the byte is the first pixel, so the indices are 1, 0 and the second
        // colour comes first.
        s.rows = {{0x10}};
        cases.push_back({"palette without tRNS is opaque", s, {{4, 5, 6, 255}, {1, 2, 3, 255}}});
    }
    {
        SPngSpec s;
        s.width = 1; s.colourType = PNG_COLOR_TYPE_RGB_ALPHA; s.bitDepth = 16;
        // Samples are stored high byte first and the high byte is kept. 0x00FF becomes 0x00, where
        // rounding would give 0x01.
        s.rows = {{0xAB, 0xCD, 0x12, 0x34, 0x00, 0xFF, 0x80, 0x01}};
        cases.push_back({"16-bit RGBA to 8 bits", s, {{0xAB, 0x12, 0x00, 0x80}}});
    }
    {
        SPngSpec s;
        s.width = 2; s.colourType = PNG_COLOR_TYPE_GRAY_ALPHA; s.bitDepth = 8;
        s.rows = {{10, 20, 30, 40}};
        cases.push_back({"grey with alpha", s, {{10, 10, 10, 20}, {30, 30, 30, 40}}});
    }
    {
        SPngSpec s;
        s.width = 2; s.colourType = PNG_COLOR_TYPE_GRAY; s.bitDepth = 8;
        // A pixel equal to the key becomes transparent but keeps its grey value.
        s.greyKey = true; s.greyKeyValue = 7;
        s.rows = {{7, 8}};
        cases.push_back({"grey key from tRNS", s, {{7, 7, 7, 0}, {8, 8, 8, 255}}});
    }
    {
        SPngSpec s;
        s.width = 2; s.colourType = PNG_COLOR_TYPE_RGB; s.bitDepth = 8;
        s.rows = {{1, 2, 3, 4, 5, 6}};
        cases.push_back({"RGB gets a filler alpha", s, {{1, 2, 3, 255}, {4, 5, 6, 255}}});
    }
    {
        SPngSpec s;  // interlaced 3x3 RGBA, every pixel distinct
        // Interlaced rows arrive in several passes. With distinct pixels a misplaced one shows: x
        // 2, y 1 is 20, 10, 3, 202.
        s.width = 3; s.height = 3; s.colourType = PNG_COLOR_TYPE_RGB_ALPHA; s.bitDepth = 8; s.interlaced = true;
        std::vector<RGBA> expected;
        for (u32 y = 0; y < 3; ++y) {
            std::vector<u8> row;
            for (u32 x = 0; x < 3; ++x) {
                const RGBA px = {u8(10 * x), u8(10 * y), u8(x + y), u8(200 + x)};
                row.insert(row.end(), px.begin(), px.end());
                expected.push_back(px);
            }
            s.rows.push_back(row);
        }
        cases.push_back({"interlaced", s, expected});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<u8> file = WritePng(c.spec);
        ASSERT_FALSE(file.empty());
        CMemoryPngSource source(file);
        CImageRGBA8 image;
        ASSERT_EQ(image.Decode(source, nullptr, nullptr), EPngStatus::OK);
        ASSERT_EQ(image.GetWidth(), c.spec.width);
        ASSERT_EQ(image.GetHeight(), c.spec.height);
        EXPECT_EQ(image.GetRowBytes(), size_t(c.spec.width) * 4);
        for (u32 y = 0; y < c.spec.height; ++y)
            for (u32 x = 0; x < c.spec.width; ++x)
                EXPECT_EQ(PixelAt(image, x, y), c.expected[y * c.spec.width + x]) << x << "," << y;
    }
}

TEST(PngImage, DamagedFilesFailAndLeaveNoImage) {
    SPngSpec s;
    s.width = 16; s.height = 16; s.colourType = PNG_COLOR_TYPE_RGB; s.bitDepth = 8;
    for (u32 y = 0; y < 16; ++y) {
        std::vector<u8> row;
        for (u32 x = 0; x < 48; ++x) row.push_back(u8(x * 7 + y * 13));
        s.rows.push_back(row);
    }
    const std::vector<u8> good = WritePng(s);
    ASSERT_GT(good.size(), 60u);
    // Made of 4 bytes of length, 4 of type, no data and 4 of checksum.
    const size_t iend = 12;  // the closing chunk
    struct Case {
        const char* name;
        size_t length;
        size_t flipAt;  // 0: none
        EPngStatus expected;
    };
    // The signature takes bytes 0 to 7 and the header chunk the next 25: length, type, 13 bytes of
    // data and, from byte 29, its checksum. The file that is one byte short lacks just the end of
    // the last image data checksum and must still fail.
    const Case cases[] = {
        {"empty", 0, 0, EPngStatus::NOT_PNG},
        {"signature only", 8, 0, EPngStatus::DECODE_FAILED},
        {"inside the header chunk", 20, 0, EPngStatus::DECODE_FAILED},
        {"half the image data", good.size() / 2, 0, EPngStatus::DECODE_FAILED},
        {"image data one byte short", good.size() - iend - 1, 0, EPngStatus::DECODE_FAILED},
        {"wrong signature", good.size(), 1, EPngStatus::NOT_PNG},
        {"header checksum broken", good.size(), 29, EPngStatus::DECODE_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<u8> bytes = good;
        // Flips a single bit. As 0 stands for no change, the first byte cannot be chosen.
        if (c.flipAt != 0) bytes[c.flipAt] ^= 0x40;
        CMemoryPngSource source(bytes, c.length);
        CImageRGBA8 image;
        EXPECT_EQ(image.Decode(source, nullptr, nullptr), c.expected);
        EXPECT_TRUE(image.IsEmpty());
        EXPECT_EQ(image.GetWidth(), 0u);
    }
    // The closing chunk is not needed for the pixels.
    CMemoryPngSource source(good, good.size() - iend);
    CImageRGBA8 image;
    EXPECT_EQ(image.Decode(source, nullptr, nullptr), EPngStatus::OK);
}

// Reads like the memory source until a set number of bytes, then throws
// as engine code may (a read that allocates).
class CThrowingPngSource : public IPngSource {
public:
    CThrowingPngSource(const std::vector<u8>& bytes, size_t throwAt) : m_inner(bytes), m_uThrowAt(throwAt) {}
    bool Read(void* destination, size_t count) override {
        // Throws before reading a request that would pass the mark, so requests that end at or
        // before it are served as usual.
        if (m_uPos + count > m_uThrowAt) throw std::bad_alloc();
        m_uPos += count;
        return m_inner.Read(destination, count);
    }

private:
    CMemoryPngSource m_inner;
    size_t m_uPos = 0;
    size_t m_uThrowAt;
};

TEST(PngImage, ASourceThatThrowsFailsTheDecodeAndLeavesNoImage) {
    SPngSpec s;
    s.width = 64; s.height = 64; s.colourType = PNG_COLOR_TYPE_RGB; s.bitDepth = 8;
    for (u32 y = 0; y < 64; ++y) {
        std::vector<u8> row;
        for (u32 x = 0; x < 192; ++x) row.push_back(u8(x * 31 + y * 17));
        s.rows.push_back(row);
    }
    const std::vector<u8> good = WritePng(s);
    ASSERT_GT(good.size(), 200u);
    const struct {
        const char* name;
        size_t throwAt;
    } cases[] = {
        {"in the header chunk", 20},
        {"in the image data", good.size() / 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CThrowingPngSource source(good, c.throwAt);
        CImageRGBA8 image;
        EPngStatus status = EPngStatus::OK;
        // The exception has to end inside Decode and come out as a status. If it escaped, the
        // status would keep its starting value OK and fail the next check as well.
        EXPECT_NO_THROW(status = image.Decode(source, nullptr, nullptr));
        EXPECT_EQ(status, EPngStatus::DECODE_FAILED);
        EXPECT_TRUE(image.IsEmpty());
    }
    // The same bytes without the throw decode.
    CThrowingPngSource source(good, good.size());
    CImageRGBA8 image;
    EXPECT_EQ(image.Decode(source, nullptr, nullptr), EPngStatus::OK);
}

TEST(PngImage, RefusesImagesBeyondTheSizeLimit) {
    SPngSpec s;
    // One row of 1-bit pixels keeps the file tiny although it is one pixel too wide. Its byte
    // count is rounded up, so 9 pixels would take 2 bytes.
    s.width = CImageRGBA8::kMaxSide + 1; s.height = 1; s.colourType = PNG_COLOR_TYPE_GRAY; s.bitDepth = 1;
    s.rows = {std::vector<u8>((s.width + 7) / 8, 0)};
    // The source copies the bytes, so the temporary vector may go at the end of the statement.
    CMemoryPngSource source(WritePng(s));
    CImageRGBA8 image;
    // The exact failure is left open; what counts is that the image is refused.
    EXPECT_NE(image.Decode(source, nullptr, nullptr), EPngStatus::OK);
    EXPECT_TRUE(image.IsEmpty());
}

}  // namespace

#include "chart_files_fixture.h"
#include "game/chart/buffered_file_reader.h"

namespace {

using PngFiles = ChartFiles;

TEST_F(PngFiles, DecodesFilesThroughTheBufferedReader) {
    SPngSpec s;  // large enough to need several reads
    s.width = 300; s.height = 300; s.colourType = PNG_COLOR_TYPE_RGB; s.bitDepth = 8;
    // The state must not start at 0, as shifts and exclusive-ors would then keep it there.
    u32 state = 2463534242u;  // xorshift: noise does not compress
    for (u32 y = 0; y < s.height; ++y) {
        std::vector<u8> row;
        for (u32 x = 0; x < s.width * 3; ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            row.push_back(u8(state));
        }
        s.rows.push_back(row);
    }
    const std::vector<u8> file = WritePng(s);
    // Guards the point of the test: a file that compressed well might fit into a single read.
    ASSERT_GT(file.size(), 3 * CBufferedFileReader::kReadSize);  // several reads
    const std::string path = Write("noise.png", file);
    CImageRGBA8 image;
    ASSERT_EQ(image.DecodeFile(path.c_str(), nullptr, nullptr), EPngStatus::OK);
    ASSERT_EQ(image.GetWidth(), 300u);
    // Samples the first and last rows and columns and some in between.
    for (u32 y : {0u, 151u, 299u})
        for (u32 x : {0u, 77u, 299u}) {
            const u8* p = image.GetPixel(x, y);
            // The source row has 3 bytes per pixel and the image 4, so the two sides are indexed
            // differently.
            EXPECT_EQ(p[0], s.rows[y][3 * x]);
            EXPECT_EQ(p[2], s.rows[y][3 * x + 2]);
            EXPECT_EQ(p[3], 255);
        }

    std::vector<u8> cut(file.begin(), file.begin() + file.size() / 2);
    const std::string truncated = Write("cut.png", cut);
    // The image still holds the picture decoded above, so a failed decode has to clear it as well.
    EXPECT_EQ(image.DecodeFile(truncated.c_str(), nullptr, nullptr), EPngStatus::DECODE_FAILED);
    EXPECT_TRUE(image.IsEmpty());
    EXPECT_EQ(image.DecodeFile("/absent.png", nullptr, nullptr), EPngStatus::OPEN_FAILED);
}

}  // namespace
