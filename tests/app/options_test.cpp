/*
 * Runs argument lists through ParseProgramOptions to check when the word after an option is
 * refused as its value and when it is kept. Both tests go through Parse, which puts a program name
 * in front and builds the argv, and each list gets fresh options and error text.
 */
#include "app/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
bool Parse(std::vector<std::string> args, SProgramOptions& out, std::string& error) {
    args.insert(args.begin(), "engine");
    std::vector<char*> argv;
    // Pointers are taken only after the insert above, which may move the strings.
    for (std::string& a : args) argv.push_back(a.data());
    return ParseProgramOptions(int(argv.size()), argv.data(), out, error);
}
}  // namespace

// An option left without its value must not take the next option as the
// value: "--documents --headless" would make a folder named --headless and
// open a window.
TEST(ProgramOptions, AnOptionInPlaceOfAValueIsAMissingValue) {
    const std::vector<std::vector<std::string>> cases = {
        {"--bundle", "/", "--documents", "--headless"},
        {"--bundle", "--documents", "/tmp"},
        {"--bundle", "/", "--audio-wav", "--until-results"},
        {"--bundle", "/", "--song-frame", "--input-script", "s.txt"},
        {"--bundle", "/", "--device-model", "--frames", "5"},
        {"--bundle", "/", "--microphone-wav", "--set", "A=1"},
    };
    for (const auto& args : cases) {
        SProgramOptions o;
        std::string error;
        EXPECT_FALSE(Parse(args, o, error)) << args[args.size() - 2];
        EXPECT_NE(error.find("needs a value"), std::string::npos) << error;
    }
}

TEST(ProgramOptions, ValuesThatOnlyLookLikeOptionsAreKept) {
    SProgramOptions o;
    std::string error;
    // A leading dash alone does not make a word an option: --docs resembles --documents and - is a
    // bare dash, yet both must arrive as values.
    ASSERT_TRUE(Parse({"--bundle", "/", "--documents", "--docs", "--audio-wav", "-", "--frames", "7"}, o, error))
        << error;
    EXPECT_EQ(o.documents, "--docs");
    EXPECT_EQ(o.audioWav, "-");
    EXPECT_EQ(o.frames, 7u);
}
