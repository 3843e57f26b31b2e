// The input script's text: timed key and guitar lines in order, comments
// and blank lines skipped, and the first bad line named with what is wrong.
#include "platform/input_script.h"
#include "tests/storage/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {
using InputScript::EKind;

// The text mixes what a hand-written script may hold: a return before the line end, a blank line,
// leading spaces, a tab between values and a last line without an end. Two entries share the time
// 1.0, which is allowed, and they stay in the order written.
TEST(InputScriptText, KeyAndGuitarLinesAreReadInOrder) {
    std::vector<InputScript::SEntry> out;
    std::string error;
    ASSERT_TRUE(InputScript::Parse("# a chord, then a key\r\n\n  0.880 guitar 16 0\n1.000\tguitar 63 1\n"
                                   "1.000 key 81 1\n2.5 key 255 0",
                                   out, error))
        << error;
    ASSERT_EQ(out.size(), 4u);
    const struct {
        double time;
        EKind kind;
        u32 value;
        bool on;
    } expected[] = {{0.88, EKind::kGuitar, 16, false}, {1.0, EKind::kGuitar, 63, true},
                    {1.0, EKind::kKey, 81, true},      {2.5, EKind::kKey, 255, false}};
    // The size check above stops the test on any count but 4, so this index stays inside the
    // expected table.
    for (size_t i = 0; i < out.size(); ++i) {
        EXPECT_DOUBLE_EQ(out[i].time, expected[i].time) << i;
        EXPECT_EQ(out[i].kind, expected[i].kind) << i;
        EXPECT_EQ(out[i].value, expected[i].value) << i;
        EXPECT_EQ(out[i].on, expected[i].on) << i;
    }
    // An empty text is a valid script without entries. The four entries of the parse before must
    // be gone, since the same vector is passed again.
    EXPECT_TRUE(InputScript::Parse("", out, error));
    EXPECT_TRUE(out.empty());
}

TEST(InputScriptText, TheFirstBadLineIsNamedAndNothingIsKept) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"1.0 guitar 1 0\nsoon key 4 1\n", "line 2: the time is not a number of seconds"},
        {"-1.0 key 4 1\n", "line 1: the time is not a number of seconds"},
        {"1e3 key 4 1\n", "line 1: the time is not a number of seconds"},
        {"1.0 pad 4 1\n", "line 1: expected \"key\" or \"guitar\""},
        {"1.0 key 256 1\n", "line 1: the key is not a usage from 0 to 255"},
        {"1.0 key -4 1\n", "line 1: the key is not a usage from 0 to 255"},
        {"1.0 guitar 64 1\n", "line 1: the lanes are not a mask from 0 to 63"},
        {"1.0 guitar 1 2\n", "line 1: the last value is not 0 or 1"},
        {"1.0 guitar 1\n", "line 1: the last value is not 0 or 1"},
        {"1.0 guitar 1 1 9\n", "line 1: more than four values"},
        {"# fine\n2.0 key 4 1\n1.5 key 4 0\n", "line 3: the time goes back"},
    };
    for (const auto& c : cases) {
        // Three placeholder entries go in, so a parse that fails without clearing its output is
        // noticed.
        std::vector<InputScript::SEntry> out(3);
        std::string error;
        EXPECT_FALSE(InputScript::Parse(c.text, out, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
        EXPECT_TRUE(out.empty()) << c.text;
    }
    std::vector<InputScript::SEntry> out;
    std::string error;
    EXPECT_FALSE(InputScript::Load("/nonexistent/script.txt", out, error));
    EXPECT_EQ(error, "cannot read /nonexistent/script.txt");
}

// A script that opens but cannot be read (here a folder) is refused by name
// like a missing one, not taken for an empty script or ended on.
TEST(InputScriptText, AScriptThatCannotBeReadIsRefusedByName) {
    TempDir dir;
    // The unnamed stream closes at the end of this statement, so the line is on disk before Load
    // opens the file.
    std::ofstream(dir.File("run.txt"), std::ios::binary) << "0.5 key 81 1\n";
    const struct {
        std::string path;
        bool ok;
    } cases[] = {{dir.File("run.txt"), true}, {dir.Path().string(), false}, {dir.File("none.txt"), false}};
    for (const auto& c : cases) {
        std::vector<InputScript::SEntry> out;
        std::string error;
        EXPECT_EQ(InputScript::Load(c.path.c_str(), out, error), c.ok) << c.path;
        EXPECT_EQ(out.size(), c.ok ? 1u : 0u) << c.path;
        EXPECT_EQ(error, c.ok ? "" : "cannot read " + c.path) << c.path;
    }
}

}  // namespace
