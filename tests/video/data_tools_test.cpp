// The picture-card and video tools run as the build runs them, on sources
// and options the test writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

// A colour is six hexadecimal digits and a size or row a plain decimal, or
// the source is refused: strtoul took "-FFFFF" as FFF00001, "0xFFFF" as
// FFFF, and "+4" as 4.
TEST(CardTool, AColourOrCountThatIsNotWrittenAsOneIsRefused) {
    const struct {
        const char* size;
        const char* colour;
        bool builds;
    } cases[] = {
        {"4 2", "FF8000", true}, {"4 2", "00aaFF", true}, {"4 2", "-FFFFF", false}, {"4 2", "+FFFFF", false},
        {"4 2", "0xFFFF", false}, {"4 2", "0XFFFF", false}, {"+4 2", "FF8000", false}, {"4 +2", "FF8000", false},
    };
    const std::string dir = ::testing::TempDir();
    const std::string src = dir + "/card.txt", out = dir + "/card.img";
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.size) + " / " + c.colour);
        std::ofstream(src, std::ios::binary) << "size " << c.size << "\nbars " << c.colour << "\n";
        std::remove(out.c_str());
        const std::string command = "'" ENGINE_BINARY_DIR "/tools/cardgen/cardgen' '" + src + "' '" + out + "' 2>/dev/null";
        EXPECT_EQ(std::system(command.c_str()) == 0, c.builds);
        std::ifstream written(out, std::ios::binary);
        EXPECT_EQ(written.good(), c.builds) << "a refused source writes no picture";
    }
}

// The video tool's size and frame rate are plain decimal numbers a video
// can hold, or the command is refused: 4294967301 frames a second was 5,
// "5x" was 5, and a size of "16x16junk" was 16 by 16.
TEST(VideoTool, ASizeOrFrameRateThatIsNoWholeNumberIsRefused) {
    const struct {
        const char* size;
        const char* fps;
        bool builds;
    } cases[] = {
        {"16x16", "5", true},         {"16x16", "4294967301", false}, {"16x16", "5x", false},
        {"16x16", "-1", false},       {"16x16", "+5", false},         {"16x16junk", "5", false},
        {"4294967312x16", "5", false}, {"-16x16", "5", false},        {"16x+16", "5", false},
    };
    const std::string out = std::string(::testing::TempDir()) + "/tool.webm";
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.size) + " @ " + c.fps);
        std::remove(out.c_str());
        const std::string command = "'" ENGINE_BINARY_DIR "/tools/videogen/videogen' '" + out + "' --size '" + c.size +
                                    "' --fps '" + c.fps + "' --colours FF0000*2 2>/dev/null";
        EXPECT_EQ(std::system(command.c_str()) == 0, c.builds);
        std::ifstream written(out, std::ios::binary);
        EXPECT_EQ(written.good(), c.builds) << "a refused command writes no video";
    }
}
