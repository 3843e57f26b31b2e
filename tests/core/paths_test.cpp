/*
 * Checks how a data path from the game becomes a real file path, and how the two base directories
 * are stored. A path is first normalised, then joined to the bundle or the documents directory,
 * depending on whether it is to be written and on where the file exists. Refusal shows as a false
 * result with an empty path. The base directories are process-wide, so the fixture sets them
 * before a test and clears them after it.
 */
#include "core/string/data_path.h"
#include "core/string/paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
class DataPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name into this array, so it must be a writable copy and not a
        // literal.
        char tmpl[] = "/tmp/datapath_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        bundle = root + "/bundle";
        documents = root + "/documents";
        fs::create_directories(bundle + "/configs");
        fs::create_directories(documents + "/save");
        Platform::SetBundlePath(bundle.c_str());
        Platform::SetDocumentsPath(documents.c_str());
    }
    void TearDown() override {
        Platform::SetBundlePath(nullptr);
        Platform::SetDocumentsPath(nullptr);
        fs::remove_all(root);
    }
    static void Touch(const std::string& p) { std::ofstream(p) << "x"; }
    // Copies the input first, because ResolveDataPath works in place; the result of the call is
    // handed out through ok when a caller asks for it.
    static std::string Resolve(const char* in, bool writable, bool* ok = nullptr) {
        CFixedString<kMaxDataPath> p(in);
        bool r = ResolveDataPath(p, writable);
        if (ok) *ok = r;
        return p.c_str();
    }

    std::string root, bundle, documents;
};

TEST_F(DataPathTest, ReadingPrefersTheBundle) {
    Touch(bundle + "/configs/game.xml");
    EXPECT_EQ(Resolve("Configs\\Game.XML", false), bundle + "/configs/game.xml");
    Touch(documents + "/configs_game.xml");
    // This file exists under documents alone, so the search goes on there after the bundle.
    EXPECT_EQ(Resolve("CONFIGS_GAME.XML", false), documents + "/configs_game.xml");
}

// The bundle's copy is ignored, even though it exists and would win for reading.
TEST_F(DataPathTest, WritingAlwaysGoesToDocuments) {
    Touch(bundle + "/configs/game.xml");
    EXPECT_EQ(Resolve("Configs/Game.xml", true), documents + "/configs/game.xml");
}

TEST_F(DataPathTest, MissingEverywhereStaysUnderDocuments) {
    bool ok = false;
    // Never a bare absolute path, which would open from the file system root.
    EXPECT_EQ(Resolve("etc/passwd", false, &ok), documents + "/etc/passwd");
    EXPECT_TRUE(ok);
}

// The result has one leading slash, single forward slashes and lower case, with dot steps
// resolved; a trailing slash is kept. Lowering covers UTF-8 letters beyond ASCII, as the two-byte
// Cyrillic case shows.
TEST_F(DataPathTest, Normalisation) {
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"a//b///c", "/a/b/c"},
        {"/a", "/a"},
        {"\\\\A\\B", "/a/b"},
        {"a/./b", "/a/b"},
        {"a/x/../b", "/a/b"},
        {"", "/"},
        {"dir/", "/dir/"},
        {"\xD0\xAF.TXT", "/\xD1\x8F.txt"},
    };
    for (auto& c : cases) {
        CFixedString<kMaxDataPath> p(c.in);
        ASSERT_TRUE(NormaliseDataPath(p)) << c.in;
        EXPECT_STREQ(p.c_str(), c.out) << c.in;
    }
}

// The target file really exists, so refusal comes from the path itself and not from a failed
// search. In "a/../../secret/key" the first step up returns to the root and the second would leave
// it.
TEST_F(DataPathTest, ClimbingOutIsRefused) {
    fs::create_directories(root + "/secret");
    Touch(root + "/secret/key");
    for (const char* in : {"../secret/key", "a/../../secret/key", "..\\secret\\key", "/..", "x/y/../../../z"}) {
        for (bool writable : {false, true}) {
            bool ok = true;
            EXPECT_EQ(Resolve(in, writable, &ok), "") << in;
            EXPECT_FALSE(ok) << in;
        }
    }
}

TEST_F(DataPathTest, UnsetDirectoriesAndOverlongPathsAreRefused) {
    Platform::SetDocumentsPath(nullptr);
    bool ok = true;
    EXPECT_EQ(Resolve("save/x", true, &ok), "");
    EXPECT_FALSE(ok);
    Platform::SetDocumentsPath(documents.c_str());
    std::string longName(300 - documents.size(), 'a');
    // The name alone is short enough to pass in, but putting the documents directory in front of
    // it makes it overflow.
    longName.resize(258);
    EXPECT_EQ(Resolve(longName.c_str(), true, &ok), "");
    EXPECT_FALSE(ok);
    std::string full(259, 'b');  // no room for the leading slash
    CFixedString<kMaxDataPath> p(full.c_str());
    EXPECT_FALSE(NormaliseDataPath(p));
}

// A trailing slash is dropped, except when it is the whole path. Overlong text is cut to 511
// characters, and null clears the setting.
TEST(PlatformPaths, StoredAndCut) {
    Platform::SetBundlePath("/app/bundle/");
    EXPECT_STREQ(Platform::GetBundlePath(), "/app/bundle");
    std::string huge(600, 'd');
    Platform::SetDocumentsPath(huge.c_str());
    EXPECT_EQ(std::string(Platform::GetDocumentsPath()).size(), 511u);
    Platform::SetDocumentsPath(nullptr);
    EXPECT_STREQ(Platform::GetDocumentsPath(), "");
    Platform::SetBundlePath("/");
    EXPECT_STREQ(Platform::GetBundlePath(), "/");
}
}  // namespace

// The directories set from their own text, or from a tail of it, keep that
// text.
TEST(PlatformPaths, SetFromTheirOwnText) {
    struct Kind {
        void (*set)(const char*);
        const char* (*get)();
    } kinds[] = {{Platform::SetBundlePath, Platform::GetBundlePath},
                 {Platform::SetDocumentsPath, Platform::GetDocumentsPath}};
    struct Case {
        u32 skip;
        const char* kept;
    } cases[] = {{0, "/data/app"}, {1, "data/app"}, {5, "/app"}};
    for (const Kind& k : kinds) {
        for (const Case& c : cases) {
            k.set("/data/app/");
            // The argument points into the text that the setter is about to replace, so source and
            // target overlap. With a skip of 5, "/data/app" must become "/app".
            k.set(k.get() + c.skip);
            EXPECT_STREQ(k.get(), c.kept) << c.skip;
        }
        k.set(nullptr);
        EXPECT_STREQ(k.get(), "");
    }
}
