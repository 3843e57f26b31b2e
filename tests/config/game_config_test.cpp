/*
 * Checks the game's settings class against a table listing its keys in registration order with
 * their types and defaults. FieldText turns a stored field into the table's notation, so most
 * values are compared as text, while floats are compared as numbers. Other tests load documents or
 * apply command-line overrides and then read the named fields directly. ConfigOverrides keeps its
 * assignments outside the settings object, so the tests that use it clear it before adding and
 * again at the end.
 */
#include "game/config/game_config.h"
#include "game/config/config_overrides.h"
#include "tests/config/config_fixture.h"
#include "tests/support/decimal_comma_locale.h"

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

namespace {

// The value is the default written as text. It is compared with FieldText as it stands, or
// converted with atof when the type is float.
struct SKeyRow {
    const char* name;
    u32 type;
    const char* value;
};
// A row's position is the index of its key in the settings class, so a key added there needs its
// row at the same place here, and the count of 350 in the tests has to follow.
const SKeyRow kKeys[] = {
#include "tests/config/game_config_keys_table.inc"
};

bool LoadText(CConfigFile& c, const std::string& text) { return c.LoadFromMemory(text.data(), text.size(), "test"); }

// The field's value as text in the row's notation.
std::string FieldText(const CConfigFile::SKey& k) {
    // The field pointer carries no type, so the casts are right only if each key was registered
    // with the type its field really has. Booleans share the integer case because they are stored
    // as i32. Floats fall through to the empty text; callers compare them as numbers before
    // getting here.
    switch (k.type) {
        case CConfigFile::kKeyInt:
        case CConfigFile::kKeyBool: return std::to_string(*static_cast<const i32*>(k.field));
        case CConfigFile::kKeyUInt: return std::to_string(*static_cast<const u32*>(k.field));
        case CConfigFile::kKeyText: return static_cast<const char*>(k.field);
        case CConfigFile::kKeyString: return static_cast<const CString*>(k.field)->c_str();
        default: return "";
    }
}

TEST(GameConfig, EveryKeyIsRegisteredInOrderWithItsTypeAndDefault) {
    CGameConfig cfg;
    // Both sizes are asserted first because the loop indexes the two tables by the same number.
    ASSERT_EQ(cfg.GetKeyCount(), 350u);
    ASSERT_EQ(std::size(kKeys), 350u);
    for (u32 i = 0; i < 350; ++i) {
        const SKeyRow& row = kKeys[i];
        const CConfigFile::SKey& k = cfg.GetKey(i);
        // Stops at the first wrong name, since one missing or extra key would shift every later
        // entry and report them all.
        ASSERT_EQ(k.nameHash, HashName(row.name).Value()) << "entry " << i << " should be " << row.name;
        EXPECT_EQ(k.type, row.type) << row.name;
        if (row.type == CConfigFile::kKeyFloat)
            EXPECT_FLOAT_EQ(*static_cast<const f32*>(k.field), f32(std::atof(row.value))) << row.name;
        else
            EXPECT_EQ(FieldText(k), row.value) << row.name;
    }
}

TEST(GameConfig, KeysNameDistinctFieldsExceptTheTwoEnvironmentSpellings) {
    CGameConfig cfg;
    // Collects the addresses the keys write to; a set drops duplicates, so its size is the number
    // of separate fields. The 350 keys give 349 because two spellings share CorventEnvironment.
    std::set<const void*> fields;
    for (u32 i = 0; i < cfg.GetKeyCount(); ++i) {
        const CConfigFile::SKey& k = cfg.GetKey(i);
        fields.insert(k.field);
        // Inside the object.
        EXPECT_GE(static_cast<const char*>(k.field), reinterpret_cast<const char*>(&cfg));
        EXPECT_LT(static_cast<const char*>(k.field), reinterpret_cast<const char*>(&cfg) + sizeof(cfg));
    }
    EXPECT_EQ(fields.size(), 349u);
    EXPECT_EQ(cfg.FindKey("CorVentEnvironment")->field, &cfg.CorventEnvironment);
    EXPECT_EQ(cfg.FindKey("CorventEnvironment")->field, &cfg.CorventEnvironment);
}

TEST(GameConfig, ADocumentSettingEveryKeyReachesEveryField) {
    CGameConfig cfg;
    std::string body;
    for (u32 i = 0; i < 350; ++i) {
        const SKeyRow& row = kKeys[i];
        // This spelling writes to the same field as "CorventEnvironment". With both in the
        // document the later one would win, and the other row would read back the wrong number.
        if (std::strcmp(row.name, "CorVentEnvironment") == 0) continue;
        // Every key gets a number of its own, 1000 plus its index, so a key that wrote into
        // another key's field would be noticed. Text fields simply receive the digits.
        body += std::string("<") + row.name + ">" + std::to_string(1000 + i) + "</" + row.name + ">";
    }
    ASSERT_TRUE(LoadText(cfg, ConfigDoc(body)));
    for (u32 i = 0; i < 350; ++i) {
        const SKeyRow& row = kKeys[i];
        if (std::strcmp(row.name, "CorVentEnvironment") == 0) continue;
        const CConfigFile::SKey* k = cfg.FindKey(row.name);
        ASSERT_NE(k, nullptr);
        if (row.type == CConfigFile::kKeyFloat)
            EXPECT_FLOAT_EQ(*static_cast<const f32*>(k->field), f32(1000 + i)) << row.name;
        else
            EXPECT_EQ(FieldText(*k), std::to_string(1000 + i)) << row.name;
    }
}

TEST(GameConfig, NamedFieldsHoldTheirKeys) {
    CGameConfig cfg;
    // The values go through the base class's reading rules: 1280.9 is cut to 1280, "false" is not
    // a number and gives 0, and -1 in an unsigned field becomes 4294967295.
    ASSERT_TRUE(LoadText(cfg, ConfigDoc("<WindowSizeX>1280.9</WindowSizeX><SplashShowTime>2</SplashShowTime>"
                                        "<EnableQBTV>false</EnableQBTV><ScreenMode>-1</ScreenMode>"
                                        "<HUDCameraOverride>Wide</HUDCameraOverride><DefaultP2Guitar>3</DefaultP2Guitar>"
                                        "<NoteHitToleranceBeyond>0.3</NoteHitToleranceBeyond>")));
    EXPECT_EQ(cfg.WindowSizeX, 1280);
    EXPECT_FLOAT_EQ(cfg.SplashShowTime, 2.0f);
    EXPECT_EQ(cfg.EnableQBTV, 0);
    EXPECT_EQ(cfg.ScreenMode, 4294967295u);
    EXPECT_STREQ(cfg.HUDCameraOverride, "Wide");
    EXPECT_EQ(cfg.DefaultP2Guitar, 3);
    EXPECT_FLOAT_EQ(cfg.NoteHitToleranceBeyond, 0.3f);
    // Untouched neighbours keep their defaults.
    EXPECT_EQ(cfg.WindowSizeY, 720);
    EXPECT_FLOAT_EQ(cfg.SplashFadeOutTime, 0.5f);
    EXPECT_STREQ(cfg.HUDGuitarType1Override, "HWLPrimary");
}

// Defaults, files and command-line values all write a full stop, whatever
// the user's locale says.
TEST(GameConfig, DecimalsReadAFullStopUnderADecimalCommaLocale) {
    CDecimalCommaLocale comma;
    ASSERT_DECIMAL_COMMA(comma);
    // Built after the locale has changed, because the defaults are part of what is checked.
    CGameConfig cfg;
    EXPECT_FLOAT_EQ(cfg.SplashFadeOutTime, 0.5f);
    ASSERT_TRUE(LoadText(cfg, ConfigDoc("<NoteHitToleranceBeyond>0.3</NoteHitToleranceBeyond>")));
    EXPECT_FLOAT_EQ(cfg.NoteHitToleranceBeyond, 0.3f);
    std::string error;
    ConfigOverrides::Clear();
    EXPECT_TRUE(ConfigOverrides::Add("SplashShowTime=2.75", error)) << error;
    // The command line is stricter than the file reader: it refuses a decimal comma outright,
    // where a file's value would be read up to the comma.
    EXPECT_FALSE(ConfigOverrides::Check("SplashShowTime=2,75", error));
    // Overrides take effect when they are applied to an object, so a fresh one is used and the
    // list is cleared straight afterwards.
    CGameConfig overridden;
    ConfigOverrides::ApplyTo(overridden);
    ConfigOverrides::Clear();
    EXPECT_FLOAT_EQ(overridden.SplashShowTime, 2.75f);
}

TEST(GameConfig, TheLaterOfTheTwoEnvironmentKeysWins) {
    struct SCase {
        const char* body;
        i32 expected;
    };
    // Both spellings fill one field, so the order in the document decides: 1 then 5 gives 5, and 5
    // then 1 gives 1. The last row has neither key and shows the default, 3.
    const SCase cases[] = {
        {"<CorVentEnvironment>1</CorVentEnvironment><CorventEnvironment>5</CorventEnvironment>", 5},
        {"<CorventEnvironment>5</CorventEnvironment><CorVentEnvironment>1</CorVentEnvironment>", 1},
        {"<CorVentEnvironment>4</CorVentEnvironment>", 4},
        {"", 3},
    };
    for (const SCase& c : cases) {
        CGameConfig cfg;
        ASSERT_TRUE(LoadText(cfg, ConfigDoc(c.body)));
        EXPECT_EQ(cfg.CorventEnvironment, c.expected) << c.body;
    }
}

TEST(GameConfig, TheEventFilterKeepsAtMost1023Characters) {
    CGameConfig cfg;
    EXPECT_STREQ(cfg.EventViewerIgnoreFilters.c_str(),
                 "EVENT_GAMEPONENT;EVENT_VIDEO_TRANSITION_COMMANDED;EVENT_VIDEO_TRANSITION_IMMEDIATE_COMMANDED;"
                 "HIGHWAY_VIEW_UPDATED");
    // The 2000 characters are cut to the first 1023, and the load still succeeds.
    const std::string text(2000, 'e');
    ASSERT_TRUE(LoadText(cfg, ConfigDoc("<EventViewerIgnoreFilters>" + text + "</EventViewerIgnoreFilters>")));
    EXPECT_EQ(std::string(cfg.EventViewerIgnoreFilters.c_str()), text.substr(0, 1023));
}

TEST(GameConfig, KeysWithoutADefaultStartAtZeroAndRunTimeNamesHaveTheirs) {
    CGameConfig cfg;
    EXPECT_EQ(cfg.HUDGuitarModeOverride, 0);
    EXPECT_EQ(cfg.DisableAutoPause, 0);
    EXPECT_EQ(cfg.AutoActivateVantaPower, 0);
    EXPECT_EQ(cfg.MatchmakingTestGrouping, 0u);
    EXPECT_EQ(cfg.EnableQBTVWithFriends, 0);
    EXPECT_STREQ(cfg.CurrentVocalHUDType, "Vocal_Default");
    EXPECT_STREQ(cfg.CurrentHUDGuitarType, "HWLPrimary");
    EXPECT_STREQ(cfg.CurrentHUDCamera, "Default");
    // SetDefaults restores loaded values.
    ASSERT_TRUE(LoadText(cfg, ConfigDoc("<WindowSizeX>5</WindowSizeX><DisableAutoPause>1</DisableAutoPause>")));
    cfg.SetDefaults();
    EXPECT_EQ(cfg.WindowSizeX, 1280);
    EXPECT_EQ(cfg.DisableAutoPause, 0);
}

TEST(GameConfig, PlayerGuitarTypeFollowsTheModeOverride) {
    struct SCase {
        i32 mode;
        i32 expected[3];
    };
    // Mode 1 gives all three players type 7 and mode 2 gives them type 8, whatever their own
    // settings. Mode 0 and the values outside that range, here 3 and -1, leave each player with
    // the type set below.
    const SCase cases[] = {{0, {1, 4, 6}}, {1, {7, 7, 7}}, {2, {8, 8, 8}}, {3, {1, 4, 6}}, {-1, {1, 4, 6}}};
    for (const SCase& c : cases) {
        CGameConfig cfg;
        // Three different types, none of them 7 or 8, so neither a mix-up of players nor an
        // override can pass unnoticed.
        cfg.DefaultP1Guitar = 1;
        cfg.DefaultP2Guitar = 4;
        cfg.DefaultP3Guitar = 6;
        cfg.HUDGuitarModeOverride = c.mode;
        for (u32 p = 0; p < 3; ++p) EXPECT_EQ(cfg.GetPlayerGuitarType(p), c.expected[p]) << c.mode << " " << p;
    }
    CGameConfig defaults;
    // The mode override is 0 by default, so this 7 is the first player's own default and does not
    // come from mode 1.
    EXPECT_EQ(defaults.GetPlayerGuitarType(0), 7);
}

}  // namespace

// The command line checks an unsigned key's value against the whole 32-bit
// range, so what it accepts must reach the field as given, not as the file
// reader's signed conversion would clip it.
TEST(GameConfig, AnUnsignedOverrideKeepsEveryValueItAccepts) {
    // Negative values wrap round: -1 gives 4294967295, and -2147483648 gives 4294967296 -
    // 2147483648 = 2147483648. The rows from 2147483648 upwards matter most, as a signed
    // conversion would clip them to 2147483647.
    const struct {
        const char* assignment;
        u32 expected;
    } cases[] = {
        {"ScreenMode=7", 7u},
        {"ScreenMode=+7", 7u},
        {"ScreenMode=2147483647", 2147483647u},
        {"ScreenMode=2147483648", 2147483648u},
        {"ScreenMode=4294967295", 4294967295u},
        {"ScreenMode=-1", 4294967295u},
        {"ScreenMode=-2147483648", 2147483648u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.assignment);
        std::string error;
        // Removes the previous case's assignment to the same key, so that only this one is
        // applied.
        ConfigOverrides::Clear();
        ASSERT_TRUE(ConfigOverrides::Add(c.assignment, error)) << error;
        CGameConfig cfg;
        ConfigOverrides::ApplyTo(cfg);
        EXPECT_EQ(cfg.ScreenMode, c.expected);
    }
    // The assignments outlive this test, so the last one is removed before other tests apply
    // overrides.
    ConfigOverrides::Clear();
}
