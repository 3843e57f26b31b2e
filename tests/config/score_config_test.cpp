/*
 * Parses small in-memory documents into three key-driven configuration classes and compares their
 * public fields with the expected numbers. Each test builds its own objects, wraps the elements it
 * needs with ConfigDoc and passes the text through LoadText, so no test relies on what another one
 * left behind. Together they pin the key counts, the zero starting values, the text conversions
 * and the order in which the streak keys are registered. The difficulty names are checked
 * directly, without a configuration object.
 */
#include "game/config/score_config.h"
#include "tests/config/config_fixture.h"

#include <string>

namespace {

bool LoadText(CConfigFile& c, const std::string& text) { return c.LoadFromMemory(text.data(), text.size(), "test"); }

TEST(ScoreConfig, EveryValueIsZeroWithoutAFile) {
    CScoreConfig score;
    CStreakConfig streak;
    CMetaGameConfig meta;
    EXPECT_EQ(score.GetKeyCount(), 19u);
    // Five difficulties with ten values and one increment each give 55 keys, and three trailing
    // keys bring the count to 58.
    EXPECT_EQ(streak.GetKeyCount(), 58u);
    EXPECT_EQ(meta.GetKeyCount(), 3u);
    // The failed load comes before the field checks, so these also show that an absent file leaves
    // the zeros in place.
    EXPECT_FALSE(score.Load("Configs/Absent.xml"));
    EXPECT_EQ(score.SingleNoteScore, 0u);
    EXPECT_EQ(score.PerfectHitPercentage, 0.0f);
    EXPECT_EQ(score.RockHand, 0u);
    for (u32 d = 0; d < 5; ++d) {
        for (u32 p = 0; p < 10; ++p) EXPECT_EQ(streak.StreakValue[d][p], 0u);
        EXPECT_EQ(streak.StreakIncrement[d], 0u);
    }
    EXPECT_EQ(streak.MaxMultiplier, 0u);
    EXPECT_EQ(meta.XPRequiredPerLevel, 0u);
}

TEST(ScoreConfig, ScoringKeysAndTheirConversions) {
    CScoreConfig score;
    ASSERT_TRUE(LoadText(score, ConfigDoc("<SingleNoteScore>-1</SingleNoteScore><PerfectHitPercentage>0.5"
                                          "</PerfectHitPercentage><VocalScorePointsPerInterval>-3"
                                          "</VocalScorePointsPerInterval><None>7</None><RockHand>99</RockHand>"
                                          "<FiveStar>500</FiveStar>")));
    // Negative text wraps in an unsigned field: -1 becomes 2^32 - 1. The signed field below keeps
    // its -3.
    EXPECT_EQ(score.SingleNoteScore, 4294967295u);
    EXPECT_FLOAT_EQ(score.PerfectHitPercentage, 0.5f);
    EXPECT_EQ(score.VocalScorePointsPerInterval, -3);
    EXPECT_EQ(score.None, 7u);
    EXPECT_EQ(score.RockHand, 99u);
    EXPECT_EQ(score.FiveStar, 500u);
}

TEST(StreakConfig, KeysByDifficultyNameAndPosition) {
    struct SCase {
        const char* key;
        i32 difficulty;  // -1: no cell
        i32 position;    // -1: the increment
    };
    // The number in a key counts from 1 and the array from 0, so StreakValueExpert10 is cell
    // [4][9]. Names match exactly: a lower-case difficulty, position 0 or 11, or a leading zero
    // sets nothing.
    const SCase cases[] = {
        {"StreakValueExpert10", 4, 9},  {"StreakValueBeginner1", 0, 0}, {"StreakValueMedium5", 2, 4},
        {"StreakIncrementHard", 3, -1}, {"StreakIncrementBeginner", 0, -1},
        {"StreakValueExpert11", -1, 0}, {"StreakValueexpert10", -1, 0}, {"StreakValueExpert0", -1, 0},
        {"StreakIncrementexpert", -1, 0}, {"StreakValueExpert01", -1, 0},
    };
    for (const SCase& c : cases) {
        // A fresh object for each key, otherwise cells set by earlier cases would add to the count
        // below.
        CStreakConfig cfg;
        // The load succeeds for the unmatched names too; an unknown key is not an error.
        ASSERT_TRUE(LoadText(cfg, ConfigDoc(std::string("<") + c.key + ">42</" + c.key + ">"))) << c.key;
        u32 set = 0;
        for (u32 d = 0; d < 5; ++d) {
            for (u32 p = 0; p < 10; ++p) {
                const bool expected = c.difficulty == i32(d) && c.position == i32(p);
                EXPECT_EQ(cfg.StreakValue[d][p], expected ? 42u : 0u) << c.key;
                set += cfg.StreakValue[d][p] != 0;
            }
            const bool expected = c.difficulty == i32(d) && c.position == -1;
            EXPECT_EQ(cfg.StreakIncrement[d], expected ? 42u : 0u) << c.key;
            set += cfg.StreakIncrement[d] != 0;
        }
        // Counting the nonzero cells proves that a key writes one cell and no neighbour.
        EXPECT_EQ(set, c.difficulty >= 0 ? 1u : 0u) << c.key;
    }
}

TEST(StreakConfig, RegistrationOrderAndTheTrailingKeys) {
    CStreakConfig cfg;
    EXPECT_EQ(cfg.GetKey(0).nameHash, HashName("StreakValueBeginner1").Value());
    // Each difficulty takes 11 consecutive slots, ten values and then the increment. Slot 11
    // therefore starts the second difficulty, and 5 * 11 = 55 is the first trailing key.
    EXPECT_EQ(cfg.GetKey(10).nameHash, HashName("StreakIncrementBeginner").Value());
    EXPECT_EQ(cfg.GetKey(11).nameHash, HashName("StreakValueEasy1").Value());
    EXPECT_EQ(cfg.GetKey(55).nameHash, HashName("MaxMultiplier").Value());
    EXPECT_EQ(cfg.GetKey(57).nameHash, HashName("MaxStreakValue").Value());
    ASSERT_TRUE(LoadText(cfg, ConfigDoc("<MaxMultiplier>4</MaxMultiplier><StreakPerMultiplierLevel>10"
                                        "</StreakPerMultiplierLevel><MaxStreakValue>40</MaxStreakValue>")));
    EXPECT_EQ(cfg.MaxMultiplier, 4u);
    EXPECT_EQ(cfg.StreakPerMultiplierLevel, 10u);
    EXPECT_EQ(cfg.MaxStreakValue, 40u);
}

TEST(MetaGameConfig, ReadsItsThreeKeys) {
    CMetaGameConfig cfg;
    ASSERT_TRUE(LoadText(cfg, ConfigDoc("<BaseCoinMultiplier>2</BaseCoinMultiplier><XPRequiredPerLevel>1000"
                                        "</XPRequiredPerLevel><CoinsAwardedPerLevel>50</CoinsAwardedPerLevel>")));
    EXPECT_EQ(cfg.BaseCoinMultiplier, 2u);
    EXPECT_EQ(cfg.XPRequiredPerLevel, 1000u);
    EXPECT_EQ(cfg.CoinsAwardedPerLevel, 50u);
}

TEST(ConfigNames, DifficultyNames) {
    EXPECT_STREQ(ConfigNames::DifficultyName(-1), "Difficulty Not Set");
    EXPECT_STREQ(ConfigNames::DifficultyName(0), "Beginner");
    EXPECT_STREQ(ConfigNames::DifficultyName(4), "Expert");
    // Only -1 has a text of its own below zero. Other numbers outside 0 to 4 give null, so a
    // caller has to test the result before printing it.
    EXPECT_EQ(ConfigNames::DifficultyName(5), nullptr);
    EXPECT_EQ(ConfigNames::DifficultyName(-2), nullptr);
}

}  // namespace
