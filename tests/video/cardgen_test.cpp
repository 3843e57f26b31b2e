// The picture-card tool run as the build runs it, on sources the test writes.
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
