/*
 * Checks the guitar settings: which text keys exist, which field each tested key fills, and which
 * of two tables a getter reads. Construction registers the keys and sets the starting values, and
 * a load then overwrites the fields its text names. The getters choose between the plain and the
 * touch table by a global touch play switch, read when they are called. Cells are indexed by
 * difficulty: Beginner 0, Easy 1, Medium 2, Hard 3, Expert 4. Because the switch is shared, tests
 * that turn it on use a scope object that turns it off again.
 */
#include "game/config/guitar_config.h"
#include "game/config/touch_play.h"
#include "tests/config/config_fixture.h"

#include <string>

namespace {

// Hands over the text with its length, and "test" as the name where a file load has a path. The
// result is the loader's own, so callers can assert that the text was accepted.
bool LoadText(CConfigFile& c, const std::string& text) { return c.LoadFromMemory(text.data(), text.size(), "test"); }

// Clears touch play whatever a test leaves behind.
struct STouchScope {
    explicit STouchScope(bool on) { TouchPlay::SetActive(on); }
    // The destructor also runs when a failed ASSERT leaves the test early. It sets the switch to
    // off and not to its earlier value, so an inner scope would end touch play for an outer one.
    ~STouchScope() { TouchPlay::SetActive(false); }
};

TEST(GuitarConfig, RegistersItsKeysAndStartsAtZero) {
    CGuitarConfig cfg;
    EXPECT_EQ(cfg.GetKeyCount(), 152u);
    for (u32 d = 0; d < 5; ++d) {
        EXPECT_EQ(cfg.StrumTimingWindow[d], 0.0f);
        EXPECT_EQ(cfg.TouchPerfectHitTolerance[d], 0.0f);
        EXPECT_EQ(cfg.NotesRequiredForEndBonus[d], 0u);
    }
    // The Beginner cell starts at 1 because no key can set it; the other cells start at 0 and wait
    // for a file.
    EXPECT_EQ(cfg.TouchHighwaySpeedMultiplier[0], 1.0f);
    EXPECT_EQ(cfg.TouchHighwaySpeedMultiplier[1], 0.0f);
    EXPECT_EQ(cfg.CatcherDisplayTime, 0.0f);
    // The first keys are Beginner's meter steps, leniency by leniency.
    EXPECT_EQ(cfg.GetKey(0).nameHash, HashName("MeterIncrementSuperLenientBeginner").Value());
    EXPECT_EQ(cfg.GetKey(1).nameHash, HashName("MeterDecrementSuperLenientBeginner").Value());
    EXPECT_EQ(cfg.GetKey(2).nameHash, HashName("MeterIncrementLenientBeginner").Value());
    // Five leniencies with an increment and a decrement each make 10 keys per difficulty, so Easy
    // starts at index 10.
    EXPECT_EQ(cfg.GetKey(10).nameHash, HashName("MeterIncrementSuperLenientEasy").Value());
    EXPECT_EQ(cfg.GetKey(151).nameHash, HashName("CatcherDisplayTime").Value());
}

TEST(GuitarConfig, IndexedKeysFillTheirCells) {
    struct SCase {
        const char* key;
        // Gives the address of the expected field inside the config passed in. The fields differ
        // in type, hence the untyped pointer, and lambdas without captures convert to this
        // function pointer.
        const void* (*field)(const CGuitarConfig&);
    };
    // The meter tables take the leniency first and the difficulty second: SuperLenient is 0, Harsh
    // 3 and SuperHarsh 4, so HarshMedium is cell [3][2].
    const SCase cases[] = {
        {"MeterIncrementHarshMedium", [](const CGuitarConfig& c) -> const void* { return &c.MeterIncrement[3][2]; }},
        {"MeterDecrementSuperHarshExpert", [](const CGuitarConfig& c) -> const void* { return &c.MeterDecrement[4][4]; }},
        {"MeterDecrementSuperLenientEasy", [](const CGuitarConfig& c) -> const void* { return &c.MeterDecrement[0][1]; }},
        {"GemBeforeToleranceBeginner", [](const CGuitarConfig& c) -> const void* { return &c.GemBeforeTolerance[0]; }},
        {"GemAfterToleranceHard", [](const CGuitarConfig& c) -> const void* { return &c.GemAfterTolerance[3]; }},
        {"HeldNoteGracePeriodEasy", [](const CGuitarConfig& c) -> const void* { return &c.HeldNoteGracePeriod[1]; }},
        {"PerfectHitToleranceExpert", [](const CGuitarConfig& c) -> const void* { return &c.PerfectHitTolerance[4]; }},
        {"TouchStrumTimingWindowMedium", [](const CGuitarConfig& c) -> const void* { return &c.TouchStrumTimingWindow[2]; }},
        {"TouchHighwaySpeedMultiplierEasy",
         [](const CGuitarConfig& c) -> const void* { return &c.TouchHighwaySpeedMultiplier[1]; }},
        {"NotesRequiredForStartBonusHard",
         [](const CGuitarConfig& c) -> const void* { return &c.NotesRequiredForStartBonus[3]; }},
        {"NotesRequiredForEndBonusBeginner",
         [](const CGuitarConfig& c) -> const void* { return &c.NotesRequiredForEndBonus[0]; }},
        {"TouchGemSmashSpawnZOffset_PhonePortrait",
         [](const CGuitarConfig& c) -> const void* { return &c.TouchGemSmashSpawnZOffset_PhonePortrait; }},
    };
    for (const SCase& c : cases) {
        // A key holds the address of a field in the object that registered it, so both addresses
        // must come from the same instance.
        CGuitarConfig cfg;
        const CConfigFile::SKey* k = cfg.FindKey(c.key);
        ASSERT_NE(k, nullptr) << c.key;
        EXPECT_EQ(k->field, c.field(cfg)) << c.key;
    }
    CGuitarConfig cfg;
    EXPECT_EQ(cfg.FindKey("TouchHighwaySpeedMultiplierBeginner"), nullptr);
    // Key lookup minds case: the same name in mixed case is found in the table above.
    EXPECT_EQ(cfg.FindKey("gembeforetolerancebeginner"), nullptr);
}

TEST(GuitarConfig, NoKeyReachesTheBeginnerTouchHighwayFactor) {
    CGuitarConfig cfg;
    // A key that is not registered does not fail the load. Its 3 is dropped, and the Expert key
    // after it is still read.
    ASSERT_TRUE(LoadText(cfg, ConfigDoc("<TouchHighwaySpeedMultiplierBeginner>3</TouchHighwaySpeedMultiplierBeginner>"
                                        "<TouchHighwaySpeedMultiplierExpert>1.5</TouchHighwaySpeedMultiplierExpert>")));
    EXPECT_EQ(cfg.TouchHighwaySpeedMultiplier[0], 1.0f);
    EXPECT_EQ(cfg.TouchHighwaySpeedMultiplier[4], 1.5f);
}

TEST(GuitarConfig, TouchPlayChoosesTheTouchTablesAtEveryCall) {
    CGuitarConfig cfg;
    // All ten values differ, and each getter is asked for another difficulty, so reading the wrong
    // table or the wrong cell gives a number that does not match.
    ASSERT_TRUE(LoadText(cfg, ConfigDoc("<StrumTimingWindowExpert>0.1</StrumTimingWindowExpert>"
                                        "<TouchStrumTimingWindowExpert>0.2</TouchStrumTimingWindowExpert>"
                                        "<GemBeforeToleranceEasy>0.3</GemBeforeToleranceEasy>"
                                        "<TouchGemBeforeToleranceEasy>0.4</TouchGemBeforeToleranceEasy>"
                                        "<GemAfterToleranceHard>0.5</GemAfterToleranceHard>"
                                        "<TouchGemAfterToleranceHard>0.6</TouchGemAfterToleranceHard>"
                                        "<HeldNoteGracePeriodMedium>0.7</HeldNoteGracePeriodMedium>"
                                        "<TouchHeldNoteGracePeriodMedium>0.8</TouchHeldNoteGracePeriodMedium>"
                                        "<PerfectHitToleranceBeginner>0.9</PerfectHitToleranceBeginner>"
                                        "<TouchPerfectHitToleranceBeginner>1.1</TouchPerfectHitToleranceBeginner>")));
    STouchScope scope(false);
    EXPECT_FLOAT_EQ(cfg.GetStrumTimingWindow(4), 0.1f);
    EXPECT_FLOAT_EQ(cfg.GetGemBeforeTolerance(1), 0.3f);
    EXPECT_FLOAT_EQ(cfg.GetGemAfterTolerance(3), 0.5f);
    EXPECT_FLOAT_EQ(cfg.GetHeldNoteGracePeriod(2), 0.7f);
    EXPECT_FLOAT_EQ(cfg.GetPerfectHitTolerance(0), 0.9f);
    // Nothing is loaded again here; turning the switch is enough to change what the getters
    // return, so a caller must not hold on to an earlier result across a change.
    TouchPlay::SetActive(true);
    EXPECT_FLOAT_EQ(cfg.GetStrumTimingWindow(4), 0.2f);
    EXPECT_FLOAT_EQ(cfg.GetGemBeforeTolerance(1), 0.4f);
    EXPECT_FLOAT_EQ(cfg.GetGemAfterTolerance(3), 0.6f);
    EXPECT_FLOAT_EQ(cfg.GetHeldNoteGracePeriod(2), 0.8f);
    EXPECT_FLOAT_EQ(cfg.GetPerfectHitTolerance(0), 1.1f);
    TouchPlay::SetActive(false);
    EXPECT_FLOAT_EQ(cfg.GetStrumTimingWindow(4), 0.1f);
}

TEST(GuitarConfig, AFileWithoutTouchKeysGivesZeroTouchWindows) {
    CGuitarConfig cfg;
    ASSERT_TRUE(LoadText(cfg, ConfigDoc("<StrumTimingWindowExpert>0.1</StrumTimingWindowExpert>")));
    STouchScope scope(true);
    // There is no fallback to the plain table. Expert has a plain strum window of 0.1, yet the
    // touch getter returns the 0 its own cell started with.
    for (u32 d = 0; d < 5; ++d) {
        EXPECT_EQ(cfg.GetStrumTimingWindow(d), 0.0f);
        EXPECT_EQ(cfg.GetGemBeforeTolerance(d), 0.0f);
    }
}

// A suite of its own, since GoogleTest does not allow TEST and TEST_F to share one suite name.
class GuitarConfigFile : public ConfigFiles {};

TEST_F(GuitarConfigFile, ReloadingReplacesOnlyTheNamedValues) {
    Write(CGuitarConfig::kPath, ConfigDoc("<HotStartBonus>5</HotStartBonus><MeterStartPosition>2</MeterStartPosition>"));
    GuitarConfig::Create();
    CGuitarConfig* cfg = GuitarConfig::Get();
    ASSERT_NE(cfg, nullptr);
    EXPECT_TRUE(cfg->Load(CGuitarConfig::kPath));
    // The second text leaves out MeterStartPosition. Load does not reset the fields first, so the
    // 2 from the first text remains while HotStartBonus goes from 5 to 9.
    Write(CGuitarConfig::kPath, ConfigDoc("<HotStartBonus>9</HotStartBonus>"));
    EXPECT_TRUE(cfg->Load(CGuitarConfig::kPath));
    EXPECT_EQ(cfg->HotStartBonus, 9);
    EXPECT_EQ(cfg->MeterStartPosition, 2);
    // The instance is shared, so it is destroyed before the test ends and does not reach later
    // tests with these values.
    GuitarConfig::Destroy();
    EXPECT_EQ(GuitarConfig::Get(), nullptr);
}

}  // namespace
