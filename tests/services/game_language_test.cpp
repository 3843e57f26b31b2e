/*
 * Checks how the device's language and a region number become the language code, region name and
 * translation tables that the game uses. The fixture puts a fake device language into the platform
 * shell and records what CGameLanguage passes to its hooks, so those tests need no shipped data.
 * The last test does the opposite: it mounts the shipped bundle, loads the real English tables and
 * looks up the keys found in the menu files. The localisation objects are shared by the whole
 * process, so the tests destroy them when they finish.
 */
#include "core/platformhooks/platform_hooks.h"
#include "game/services/game_language.h"
#include "game/services/game_transitions.h"
#include "storage/localisation.h"
#include "tests/storage/shipped_bundle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

// A global because the shell takes a plain function pointer, which cannot capture a test's state.
std::string g_deviceLanguage;
bool DeviceLanguage(CString& out, u32 index) {
    // Offers a single preferred language; a request for a second one is told there is none.
    if (index != 0) return false;
    out.Assign(g_deviceLanguage.c_str());
    return true;
}

class GameLanguageTest : public ::testing::Test {
protected:
    void SetUp() override {
        SPlatformShell shell;
        shell.getPreferredLanguage = &DeviceLanguage;
        Platform::SetShell(shell);
        // Records code and region joined by a slash, so an empty region shows as "it/".
        hooks.loadTranslations = [&](const char* code, const char* region) {
            loaded.push_back(std::string(code) + "/" + region);
        };
        hooks.setTranslator = [&](CStringTableWrapper* t) { translator = t; };
        hooks.setFlashLanguage = [&](const char* code) { flashLanguage = code; };
    }
    void TearDown() override {
        // Puts back an empty shell and drops both localisation objects, so that a text or language
        // set by one test cannot reach the next.
        Platform::SetShell(SPlatformShell());
        CLocalisation::Destroy();
        LocalisationTable::Delete();
    }
    SLanguageHooks hooks;
    std::vector<std::string> loaded;
    CStringTableWrapper* translator = nullptr;
    std::string flashLanguage;
};

}  // namespace

TEST_F(GameLanguageTest, TheDeviceLanguageChoosesCodesRegionAndTranslations) {
    // The rows cover a bare code, a code with a country ("fr-ca" gives "fr"), capitals ("FR" gives
    // "fr") and languages that fall back to "en". The region comes from the number alone: "fr-ca"
    // is "northam" because of the 3, and 7 has no name.
    struct Case {
        const char* device;
        const char* code;
        u32 region;
        const char* regionName;
    } cases[] = {
        {"de", "de", 2, "europe"},   {"en-gb", "en", 2, "europe"}, {"fr-ca", "fr", 3, "northam"},
        {"FR", "fr", 2, "europe"},   {"it", "it", 7, ""},          {"es", "es", 2, "europe"},
        {"ja", "en", 2, "europe"},   {"xx-yy", "en", 2, "europe"},
    };
    for (const Case& c : cases) {
        g_deviceLanguage = c.device;
        // Emptied for each row, so the comparison below also proves that the translations were
        // loaded exactly once.
        loaded.clear();
        translator = nullptr;
        hooks.regionKind = [&] { return c.region; };
        CGameLanguage language;
        language.InitialiseLanguageAndRegion(hooks);
        EXPECT_STREQ(language.GetLanguageCode(), c.code) << c.device;
        EXPECT_STREQ(LocalisationTable::Get().GetLanguage(), c.code) << c.device;
        EXPECT_STREQ(language.GetTranslationCode(), c.code) << c.device;
        EXPECT_STREQ(language.GetRegion(), c.regionName) << c.device;
        EXPECT_EQ(loaded, std::vector<std::string>{std::string(c.code) + "/" + c.regionName}) << c.device;
        EXPECT_EQ(translator, &language.GetStringTable()) << c.device;
        EXPECT_EQ(flashLanguage, c.code) << c.device;
    }
}

TEST_F(GameLanguageTest, WithoutARegionAnswerThePlatformsOwnIsEurope) {
    g_deviceLanguage = "en";
    CGameLanguage language;
    // regionKind is left unset here, which is the case under test.
    language.InitialiseLanguageAndRegion(hooks);
    EXPECT_STREQ(language.GetRegion(), "europe");
}

TEST_F(GameLanguageTest, TranslateGivesTheTextOrTheVeryKeyWhileKeysShow) {
    g_deviceLanguage = "en";
    CGameLanguage language;
    language.InitialiseLanguageAndRegion(hooks);
    CLocalisation::Get().SetText("STR_OK", "Okay");
    EXPECT_STREQ(language.Translate("STR_OK"), "Okay");
    const char* missing = "STR_MISSING";
    // Compares pointers, not characters: the caller must get back the very object it passed in.
    EXPECT_EQ(language.Translate(missing), missing);  // no text: the key, not null
    language.GetStringTable().SetShowKeys(true);
    const char* key = "STR_OK";
    EXPECT_EQ(language.Translate(key), key);  // the same text object
}

namespace {
// Every string-table key that a shipped file under dir names.
std::set<std::string> KeysNamedUnder(const std::filesystem::path& dir) {
    std::set<std::string> keys;
    // The word boundary keeps keys such as "PLT_STR_..." out, because an underscore counts as part
    // of a word.
    const std::regex key("\\bSTR_[A-Z0-9_]+");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".xml") continue;
        std::ifstream in(entry.path());
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        for (std::sregex_iterator it(text.begin(), text.end(), key), end; it != end; ++it) keys.insert(it->str());
    }
    return keys;
}
}  // namespace

TEST(ShippedTranslations, TheEnglishTablesLoadFromTheBundleWithATextForEveryKeyTheMenusName) {
    CShippedBundle bundle;
    bundle.Mount();
    ASSERT_TRUE(CGameTransitions::LoadTranslations("en", "europe"));
    CLocalisation& loc = CLocalisation::Get();
    EXPECT_STREQ(loc.Translate("STR_MAIN_MENU"), "Main Menu");
    // The platform's form comes from the additional table.
    EXPECT_STREQ(loc.Translate("PLT_STR_LEADERBOARD_OFFLINE"), "Leaderboards are not available offline.");
    // Missing keys are collected first, so one failure can name the first and count the others.
    std::vector<std::string> untranslated;
    for (const char* dir : {"frontend", "viredarozaz", "results", "qbtv"})
        for (const std::string& k : KeysNamedUnder(std::filesystem::path(ENGINE_SOURCE_DIR "/data/bundle/ui") / dir))
            if (!loc.Translate(k.c_str())) untranslated.push_back(k);
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(untranslated.empty()) << untranslated.front() << " and " << untranslated.size() - 1 << " more";
    // A language with no tables leaves what is loaded and says so.
    EXPECT_FALSE(CGameTransitions::LoadTranslations("xx", ""));
    EXPECT_STREQ(loc.Translate("STR_MAIN_MENU"), "Main Menu");
    CLocalisation::Destroy();
    bundle.Unmount();
}
