#include "render/font/bitmap_font.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <memory>

namespace {
std::unique_ptr<CBitmapFont> Parsed(const char* text) {
    auto f = std::make_unique<CBitmapFont>();
    f->Parse(text, std::strlen(text));
    return f;
}
}  // namespace

TEST(BitmapFont, CharLineFillsItsGlyph) {
    auto f = Parsed("char id=65 x=1 y=2 width=3 height=4 xoffset=-1 yoffset=5 xadvance=6 page=0 chnl=15\n");
    const SGlyph& g = f->Glyph(65);
    EXPECT_EQ(g.x, 1);
    EXPECT_EQ(g.y, 2);
    EXPECT_EQ(g.width, 3);
    EXPECT_EQ(g.height, 4);
    EXPECT_EQ(g.xOffset, -1);
    EXPECT_EQ(g.yOffset, 5);
    EXPECT_EQ(g.xAdvance, 6);
    EXPECT_EQ(g.page, 0);
}

TEST(BitmapFont, CommonKerningAndIgnoredLines) {
    auto f = Parsed(
        "info face=\"x\" size=8\r\ncommon lineHeight=10 base=8 scaleW=64 scaleH=32 pages=1\r\n"
        "chars count=2\nkernings count=1\nkerning first=65 second=86 amount=-2\n");
    EXPECT_EQ(f->LineHeight(), 10);
    EXPECT_EQ(f->Base(), 8);
    EXPECT_EQ(f->ScaleW(), 64);
    EXPECT_EQ(f->ScaleH(), 32);
    EXPECT_EQ(f->Pages(), 1);
    EXPECT_EQ(f->Kerning(65, 86), -2);
    // The count lines matched no key.
    EXPECT_EQ(f->Glyph(0).x, 0);
}

TEST(BitmapFont, OutOfRangeIdsWriteNothing) {
    auto f = Parsed("char id=300 x=7 width=9\nkerning first=65 second=256 amount=3\nkerning first=-1 second=1 amount=3\n");
    for (u32 c = 0; c < 256; ++c) {
        EXPECT_EQ(f->Glyph(c).x, 0) << c;
        EXPECT_EQ(f->Glyph(c).width, 0) << c;
    }
    EXPECT_EQ(f->Kerning(65, 0), 0);
    EXPECT_EQ(f->Kerning(255, 1), 0);
}

TEST(BitmapFont, KeysMatchAsPrefixes) {
    auto f = Parsed("char idx=66 xpos=4 yy=3\n");
    EXPECT_EQ(f->Glyph(66).x, 4);
    EXPECT_EQ(f->Glyph(66).y, 3);
}

TEST(BitmapFont, WidthAddsOffsetsAdvancesAndKerning) {
    auto f = Parsed(
        "char id=65 xoffset=1 xadvance=6\nchar id=86 xoffset=0 xadvance=5\nkerning first=65 second=86 amount=-2\n");
    EXPECT_EQ(f->MeasureWidth("AV", 1), (1 + 6 + 0) + (0 + 5 - 2));
    EXPECT_EQ(f->MeasureWidth("AV", 2), 2 * (7 + 3));
    // The widest line counts.
    EXPECT_EQ(f->MeasureWidth("A\nAV", 1), 10);
}

TEST(BitmapFont, LongLinesContinueAsNewLines) {
    std::string text = "char id=70 x=3";
    text += std::string(1100, ' ');
    text += "width=9\n";
    auto f = Parsed(text.c_str());
    EXPECT_EQ(f->Glyph(70).x, 3);
    EXPECT_EQ(f->Glyph(70).width, 0);  // after the break, not a "char" line
}

TEST(BitmapFont, HugeValuesFromTheFileDoNotOverflow) {
    auto f = Parsed("char id=65 xoffset=2147483647 xadvance=2147483647\nchar id=66 xadvance=-2147483647\n");
    EXPECT_EQ(f->MeasureWidth("AAAA", 16), 0x7FFFFFFF);
    EXPECT_EQ(f->MeasureWidth("B", 1), 0);  // a line never measures below 0
}

// UTF-8 text: one glyph per character, from the table's first 256 code
// points; '?' for a character the font cannot draw and for each byte of a
// broken sequence.
TEST(BitmapFont, EachUtf8CharacterTakesOneGlyph) {
    auto f = Parsed("char id=63 xadvance=3\nchar id=65 xadvance=5\nchar id=233 width=4 xadvance=7\n");
    const struct { const char* text; i32 width; } cases[] = {
        {"A", 5},
        {"\xC3\xA9", 7},                // e acute, in the font
        {"\xC3\xBC", 3},                // u diaeresis, not in it
        {"\xE2\x82\xAC", 3},            // euro sign, past the table
        {"\xF0\x9F\x8E\xB8", 3},        // four bytes, one character
        {"\xC3", 3},                    // cut at the end
        {"\xC3" "A", 3 + 5},            // cut before a letter
        {"\x80\xBF", 3 + 3},            // lone continuation bytes
        {"\xE0\x81\x81", 3},            // overlong 'A'
        {"A\xC3\xA9\xE2\x82\xAC" "A", 5 + 7 + 3 + 5},
    };
    for (const auto& c : cases) EXPECT_EQ(f->MeasureWidth(c.text, 1), c.width) << c.text;
}

namespace {
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
}  // namespace

// The font compiler's kerning is read back by the font as it was given: the
// font keeps a signed byte per pair of the first 256 characters, so an
// amount that would not fit once scaled, or a character past the table, is
// refused instead of written.
TEST(FontCompiler, KerningReadsBackAsWrittenOrIsRefused) {
    const struct {
        const char* kerning;
        int scale;
        bool builds;
        i32 amount;  // read back for A V
    } cases[] = {
        {"kerning A V 63", 2, true, 126},
        {"kerning A V -64", 2, true, -128},
        {"kerning A V 64", 2, false, 0},
        {"kerning A V -65", 2, false, 0},
        {"kerning A V 2147483647", 16, false, 0},
        {"kerning A 300 1", 1, false, 0},
    };
    const std::string dir = ::testing::TempDir();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kerning);
        const std::string sheet = dir + "/k.glyphs", fnt = dir + "/k.fnt", img = dir + "/k_0.img";
        std::ofstream(sheet, std::ios::binary) << "cell 1 1\nglyph A\n#\nglyph V\n#\n" << c.kerning << "\n";
        std::remove(fnt.c_str());
        const std::string command = "'" ENGINE_BINARY_DIR "/tools/fontc/fontc' --scale " + std::to_string(c.scale) +
                                    " '" + sheet + "' '" + fnt + "' '" + img + "' 2>/dev/null";
        EXPECT_EQ(std::system(command.c_str()) == 0, c.builds);
        if (!c.builds) continue;
        const std::string text = ReadText(fnt);
        auto f = Parsed(text.c_str());
        EXPECT_EQ(f->Kerning('A', 'V'), c.amount) << text;
    }
}

// A scale or character code that is no whole number, or one past int, is
// refused: read with atoi, 4294967298 scaled by 2, 4294967361 was 'A' and a
// name such as "AB" was character 0.
TEST(FontCompiler, AScaleOrCodeThatIsNoWholeNumberIsRefused) {
    const struct {
        const char* scale;
        const char* glyph;
        bool builds;
    } cases[] = {
        {"2", "A", true},
        {"2", "66", true},
        {"2", "space", true},
        {"4294967298", "A", false},
        {"2x", "A", false},
        {"", "A", false},
        {"2", "4294967361", false},
        {"2", "AB", false},
        {"2", "65x", false},
    };
    const std::string dir = ::testing::TempDir();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.scale) + " / " + c.glyph);
        const std::string sheet = dir + "/n.glyphs", fnt = dir + "/n.fnt", img = dir + "/n_0.img";
        std::ofstream(sheet, std::ios::binary) << "cell 1 1\nglyph " << c.glyph << "\n#\n";
        std::remove(fnt.c_str());
        const std::string command = "'" ENGINE_BINARY_DIR "/tools/fontc/fontc' --scale '" + std::string(c.scale) +
                                    "' '" + sheet + "' '" + fnt + "' '" + img + "' 2>/dev/null";
        EXPECT_EQ(std::system(command.c_str()) == 0, c.builds);
        EXPECT_EQ(!ReadText(fnt).empty(), c.builds) << "a refused sheet writes no font";
    }
}
