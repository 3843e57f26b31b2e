/*
 * Checks the platform queries and the user defaults store through the values they return and the
 * files they leave. The query tests put a named setting in place, ask the matching query and
 * compare. The store tests go through its text form in memory, or through a temporary folder where
 * a setter writes at once and a second object loads the result, so that a value held only in
 * memory cannot pass. The failure cases put an obstacle in the way of the read or write and then
 * look at what remains on disk.
 */
#include "shell_fixture.h"

#include "shell/platform_queries.h"
#include "tests/support/file_modes.h"
#include "tests/support/fsync_log.h"
#include "tests/core/watchdog.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

using namespace ShellTest;

namespace {
class ShellQueries : public ShellFixture {};
}  // namespace

TEST_F(ShellQueries, PreferredLanguageIndexPastTheEndGivesTheLast) {
    Platform::SetSetting("ENGINE_LANGUAGES", "de-DE,fr");
    CFixedString<16> s("untouched");
    Platform::GetPreferredLanguage(s, 5);
    EXPECT_STREQ(s.c_str(), "fr");
    Platform::GetPreferredLanguage(s, 0);
    EXPECT_STREQ(s.c_str(), "de-DE");
    // An empty list still counts as set: the query leaves its output alone and does not go on to
    // the locale. Only the null below, which removes the setting, opens that path.
    Platform::SetSetting("ENGINE_LANGUAGES", "");
    s = "untouched";
    Platform::GetPreferredLanguage(s, 0);
    EXPECT_STREQ(s.c_str(), "untouched");
    // From the locale when nothing is set.
    Platform::SetSetting("ENGINE_LANGUAGES", nullptr);
    // An empty LANGUAGE does not end the search as an empty ENGINE_LANGUAGES does. LC_ALL is used
    // next, with its encoding dropped and the underscore made a hyphen: pt_BR.UTF-8 gives pt-BR.
    Platform::SetSetting("LANGUAGE", "");
    Platform::SetSetting("LC_ALL", "pt_BR.UTF-8");
    Platform::GetPreferredLanguage(s, 0);
    EXPECT_STREQ(s.c_str(), "pt-BR");
}

TEST_F(ShellQueries, UserDefaultStringsCutToTheBufferAndAbsentKeysLeaveIt) {
    Platform::SetUserDefaultString("name", "abcdef");
    // Filled without a terminator, so the comparison holds only if the getter writes its own: six
    // characters become three and a null.
    char buf[4] = {'x', 'x', 'x', 'x'};
    EXPECT_TRUE(Platform::GetUserDefaultString("name", buf, sizeof(buf)));
    EXPECT_STREQ(buf, "abc");
    char untouched[4] = {'q', 'q', 'q', 0};
    EXPECT_FALSE(Platform::GetUserDefaultString("missing", untouched, sizeof(untouched)));
    EXPECT_STREQ(untouched, "qqq");
    Platform::SetUserDefaultString("word", "h\u00e9");  // three bytes
    // Three bytes and the terminator fill this exactly, so the two-byte letter at the end must not
    // be cut off.
    char four[4];
    EXPECT_TRUE(Platform::GetUserDefaultString("word", four, sizeof(four)));
    EXPECT_STREQ(four, "h\u00e9");
    Platform::SetUserDefaultInt("count", -42);
    EXPECT_EQ(Platform::GetUserDefaultInt("count"), -42);
    EXPECT_EQ(Platform::GetUserDefaultInt("missing"), 0);
    // Every write reached the file.
    Platform::ReloadUserDefaults();
    EXPECT_EQ(Platform::GetUserDefaultInt("count"), -42);
    EXPECT_TRUE(Platform::GetUserDefaultString("name", buf, sizeof(buf)));
}

TEST(ShellUserDefaults, RoundTripsAwkwardKeysAndValuesAndSkipsBadLines) {
    CUserDefaults a;
    // Spaces, the newline and the backslash all have a meaning in the line-based text, so they
    // come back intact only if they are escaped on writing and restored on parsing.
    a.SetString("key with space", "line\nbreak\\ and\ttab ");
    const u8 bytes[] = {0, 255, 16};
    a.SetData("d", bytes, 3);
    a.SetBool("flag", true);
    a.SetInt("n", 2147483647);
    CUserDefaults b;
    const std::string text = a.Serialise();
    EXPECT_EQ(b.Parse(text.data(), text.size()), 4u);
    std::string s;
    ASSERT_TRUE(b.GetString("key with space", s));
    EXPECT_EQ(s, "line\nbreak\\ and\ttab ");
    std::vector<u8> d;
    ASSERT_TRUE(b.GetData("d", d));
    EXPECT_EQ(d, std::vector<u8>(bytes, bytes + 3));
    EXPECT_TRUE(b.GetBool("flag"));
    EXPECT_EQ(b.GetInt("n"), 2147483647);

    // Of these seven lines only "s ok fine" is accepted. The others have a number beyond 32 bits,
    // an unknown type, an odd count of hex digits, an unknown escape, a flag that is neither 0 nor
    // 1, and no key. A bad line is skipped without ending the parse.
    const char bad[] = "i toolarge 99999999999\nx unknown 1\nd odd abc\ns \\q x\ns ok fine\nb flag 2\ni\n";
    CUserDefaults c;
    EXPECT_EQ(c.Parse(bad, sizeof(bad) - 1), 1u);
    ASSERT_TRUE(c.GetString("ok", s));
    EXPECT_EQ(s, "fine");
    EXPECT_FALSE(c.Has("toolarge"));
}

// A string read as a whole number saturates at the 32-bit limits, as the
// system's own conversion does: cut to its low 32 bits, 4294967296 would
// read as 0, which the callers take for "never".
TEST(ShellUserDefaults, AStringReadAsAWholeNumberStopsAtTheLimits) {
    const struct {
        const char* text;
        i32 value;
    } cases[] = {
        {"42", 42},
        {" -7", -7},
        {"12abc", 12},
        {"none", 0},
        {"2147483648", 2147483647},
        {"4294967296", 2147483647},
        {"99999999999", 2147483647},
        {"-4294967296", INT32_MIN},
    };
    for (const auto& c : cases) {
        CUserDefaults d;
        d.SetString("n", c.text);
        EXPECT_EQ(d.GetInt("n"), c.value) << c.text;
        // The flag follows the converted number, not the presence of text: "12abc" is true through
        // 12, "none" is false through 0.
        EXPECT_EQ(d.GetBool("n"), c.value != 0) << c.text;
    }
}

namespace {
// A file that cannot be opened reads as an empty string, which is why the caller checks for a
// non-empty result before comparing.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Owns a fresh folder for one test and removes it with its contents. The path stays empty if the
// folder could not be made, so each test checks it first.
struct SDefaultsFolder {
    SDefaultsFolder() {
        char dir[] = "/tmp/engine_defaults_XXXXXX";
        if (mkdtemp(dir)) path = dir;
    }
    ~SDefaultsFolder() {
        // A case may have left the folder read-only, and its entries could not then be removed by
        // an ordinary user.
        chmod(path.c_str(), 0755);
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string path;
};
}  // namespace

// The settings survive a power cut only once the new file's bytes and then
// the folder's entry for it reached the disk.
TEST(ShellUserDefaults, AWriteSyncsTheFileAndThenItsFolder) {
    SDefaultsFolder folder;
    ASSERT_FALSE(folder.path.empty());
    // The log is compared with resolved paths, which differ from the one given if the temporary
    // folder is reached through a link.
    const std::string real = std::filesystem::canonical(folder.path).string();
    CUserDefaults d(folder.path);
    FsyncLog::Start();
    d.SetInt("volume", 7);
    const std::vector<std::string> synced = FsyncLog::Stop();
    std::string seen;
    for (const std::string& s : synced) seen += " " + s;
    // Matches by prefix, so a sync of the temporary file, whose name is the settings file's plus a
    // suffix, counts as well.
    const auto file = std::find_if(synced.begin(), synced.end(), [&](const std::string& s) {
        return s.rfind(real + "/" + CUserDefaults::kFileName, 0) == 0;
    });
    const auto parent = std::find(synced.begin(), synced.end(), real);
    ASSERT_TRUE(file != synced.end()) << "the new bytes were not synced:" << seen;
    ASSERT_TRUE(parent != synced.end()) << "the folder was not synced:" << seen;
    EXPECT_LT(file - synced.begin(), parent - synced.begin()) << seen;
    CUserDefaults again(folder.path);
    again.Load();
    EXPECT_EQ(again.GetInt("volume"), 7);
}

// A write that fails is reported and leaves the settings file as it was.
TEST(ShellUserDefaults, AFailedWriteIsReportedAndKeepsTheFile) {
    struct Case {
        const char* name;
        void (*refuse)(const std::string& folder);
    } cases[] = {
        {"a full disk",
         [](const std::string& f) {
             const std::string temp = f + "/" + CUserDefaults::kFileName + ".tmp";
             std::error_code ec;
             // Runs twice per case, and creating a link that is already there would throw. Writes
             // to /dev/full fail as on a disk with no space left.
             if (!std::filesystem::is_symlink(temp, ec)) std::filesystem::create_symlink("/dev/full", temp);
         }},
        {"a read-only folder", [](const std::string& f) { chmod(f.c_str(), 0555); }},
        // Its open would wait for a reader that never comes.
        {"a pipe in the temporary file's place",
         [](const std::string& f) {
             const std::string temp = f + "/" + CUserDefaults::kFileName + ".tmp";
             std::error_code ec;
             // Looks at the entry itself without following or opening it.
             if (!std::filesystem::exists(std::filesystem::symlink_status(temp, ec))) mkfifo(temp.c_str(), 0644);
         }},
    };
    for (const Case& c : cases) {
        // Declared before the folder, so it is destroyed last and covers the cleanup too.
        const CWatchdog guard(c.name, std::chrono::seconds(10));
        SDefaultsFolder folder;
        ASSERT_FALSE(folder.path.empty());
        const std::string file = folder.path + "/" + CUserDefaults::kFileName;
        CUserDefaults d(folder.path);
        d.SetInt("volume", 7);
        const std::string before = ReadText(file);
        ASSERT_FALSE(before.empty()) << c.name;
        {
            // Permission bits do not bind a privileged user, and the read-only case would then
            // refuse nothing.
            CFileModesObeyed obey;
            ASSERT_TRUE(obey.Obeyed()) << c.name;
            c.refuse(folder.path);
            d.SetInt("volume", 3);  // written at once, and refused
            // The refused write may have cleared the obstacle away, so it is put back before the
            // second attempt.
            c.refuse(folder.path);
            EXPECT_FALSE(d.Synchronise()) << c.name;
        }
        EXPECT_EQ(ReadText(file), before) << c.name;
    }
}

// A pipe where the settings file should be: the launch's read of the
// settings would wait for a writer for good. It reads as no settings, and
// the next write puts a file in its place.
TEST(ShellUserDefaults, APipeInTheFilesPlaceReadsAsNoSettings) {
    SDefaultsFolder folder;
    ASSERT_FALSE(folder.path.empty());
    const std::string file = folder.path + "/" + CUserDefaults::kFileName;
    ASSERT_EQ(mkfifo(file.c_str(), 0644), 0);
    const CWatchdog guard("reading a pipe in the settings file's place", std::chrono::seconds(10));
    CUserDefaults d(folder.path);
    d.Load();
    EXPECT_EQ(d.GetInt("volume"), 0);
    // Had the pipe stayed in place, the second object below would read 0 instead of 5.
    d.SetInt("volume", 5);
    CUserDefaults again(folder.path);
    again.Load();
    EXPECT_EQ(again.GetInt("volume"), 5);
}

TEST(ShellQueryTable, RadioTechnologyNames) {
    struct {
        const char* name;
        i32 code;
    } cases[] = {{nullptr, 0}, {"", 0},        {"GPRS", 1},         {"Edge", 2},
                 {"WCDMA", 3}, {"HSDPA", 4},   {"HSUPA", 5},        {"CDMA1x", 6},
                 {"CDMAEVDORev0", 7}, {"CDMAEVDORevA", 8}, {"CDMAEVDORevB", 9}, {"eHRPD", 10},
                 {"LTE", 11},  {"NR", 12},     {"lte", 12}};
    // Names match by exact case: "lte" gets 12, the same code as "NR", and not the 11 of "LTE".
    // Null and empty both give 0. Streaming a null pointer as text is undefined, hence the
    // substitute.
    for (const auto& c : cases) EXPECT_EQ(Platform::RadioTechnologyFromName(c.name), c.code) << (c.name ? c.name : "null");
    Platform::SetSetting("ENGINE_RADIO_TECHNOLOGY", "LTE");
    EXPECT_EQ(Platform::GetRadioAccessTechnology(), 11);
    Platform::SetSetting("ENGINE_RADIO_TECHNOLOGY", nullptr);
    unsetenv("ENGINE_RADIO_TECHNOLOGY");
    EXPECT_EQ(Platform::GetRadioAccessTechnology(), 0);
}

TEST(ShellQueryTable, TimeIdentityAndStandIns) {
    // The fraction is dropped, not rounded: .75 would otherwise give a time one second later.
    EXPECT_EQ(Platform::UnixTimeMsFromSeconds(1700000000.75).GetMs(), 1700000000000ll);
    CTimeValue now;
    Platform::GetUnixTimeMs(now);
    EXPECT_EQ(now.GetMs() % 1000, 0);
    EXPECT_GT(now.GetMs(), 1700000000000ll);

    CFixedString<64> id;
    Platform::GetVendorId(id);
    ASSERT_EQ(id.Length(), 36u);
    EXPECT_EQ(id[8], '-');
    EXPECT_EQ(id[23], '-');

    // Preset to show that the refused queries leave their output as it was.
    CFixedString<64> alias("kept");
    EXPECT_FALSE(Platform::GetLocalPlayerAlias(alias));
    EXPECT_FALSE(Platform::GetLocalPlayerId(alias));
    EXPECT_STREQ(alias.c_str(), "kept");
    EXPECT_FALSE(Platform::IsLocalPlayerAuthenticated());
    EXPECT_EQ(Platform::GetRegion(), 2);
    EXPECT_EQ(Platform::GetExtraButtonKind(3), 0);

    Platform::SetSetting("ENGINE_DEVICE_NAME", "Test bench");
    CFixedString<64> name;
    EXPECT_TRUE(Platform::GetDeviceName(name));
    EXPECT_STREQ(name.c_str(), "Test bench");
    // An empty name is reported as no name at all.
    Platform::SetSetting("ENGINE_DEVICE_NAME", "");
    EXPECT_FALSE(Platform::GetDeviceName(name));

    // The space after the comma must not become part of the second key, or the lookup below would
    // miss it.
    Platform::SetSetting("ENGINE_INFO_KEYS", "UIRequiresFullScreen, CFBundleVersion");
    EXPECT_TRUE(Platform::HasInfoPlistKey("CFBundleVersion"));
    EXPECT_FALSE(Platform::HasInfoPlistKey("Missing"));
    CFixedString<160> os;
    EXPECT_TRUE(Platform::GetOsVersionString(os));
    EXPECT_FALSE(os.IsEmpty());
    // This test runs without the fixture, so it clears the settings it made itself.
    Platform::ClearSettings();
}
