/*
 * Checks the GameUtils helpers, mostly by running tables of cases through them: numbers and
 * remaining times as text, translated formats, token replacement, random numbers and the choice of
 * language. Some helpers read state shared by the whole process. The time texts come from the
 * CLocalisation table, which a fixture fills before its tests, and the language comes from the
 * platform shell, which is swapped for one test and then put back. The random test seeds the
 * generators first, because its expected values depend on the exact number of draws.
 */
#include "game/util/game_utils.h"

#include "core/platformhooks/platform_hooks.h"
#include "storage/localisation.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <random>
#include <string>

using namespace GameUtils;

namespace {

TEST(GameUtilsTest, GroupedNumbers) {
    struct Case {
        u32 value;
        const char* separator;
        const char* text;
    };
    const Case cases[] = {
        {0, ",", "0"},           {7, ",", "7"},           {999, ",", "999"},          {1000, ",", "1,000"},
        {12345, ",", "12,345"},  {1000000, ",", "1,000,000"}, {1002003, ".", "1.002.003"},
        {4294967295u, " ", "4 294 967 295"}, {1000000000u, ",", "1,000,000,000"}, {5000, "", "5000"},
    };
    for (const Case& c : cases) {
        // Starts with other text, so a call that wrote nothing would fail the comparison.
        char buffer[32] = "untouched";
        FormatGroupedNumber(c.value, buffer, sizeof buffer, c.separator);
        EXPECT_STREQ(buffer, c.text) << c.value;
    }
    char one[1] = {'x'};
    FormatGroupedNumber(123, one, 1, ",");
    EXPECT_EQ(one[0], 'x') << "capacity 1 writes nothing";
    // Four bytes hold three characters and the terminator, so "12,345" is cut right behind its
    // separator.
    char small[4];
    FormatGroupedNumber(12345, small, sizeof small, ",");
    EXPECT_STREQ(small, "12,") << "cut to the capacity, terminated";
}

TEST(GameUtilsTest, DifficultyNames) {
    const char* const names[] = {"STR_BEGINNER", "STR_ROOKIE", "STR_REGULAR", "STR_ADVANCED", "STR_VETERAN"};
    for (i32 d = 0; d < 5; ++d) EXPECT_STREQ(GetDifficultyNameId(d), names[d]);
    // Outside 0 to 4 the answer is an empty string and not null, so a caller can use it as text
    // without a check.
    EXPECT_STREQ(GetDifficultyNameId(5), "");
    EXPECT_STREQ(GetDifficultyNameId(-1), "");
}

// Fills the shared table with a singular and a plural format for each unit, so the expected texts
// do not depend on a language file. The entries stay in the table after the test.
class TimeLeftTest : public ::testing::Test {
protected:
    void SetUp() override {
        CLocalisation& table = CLocalisation::Get();
        table.SetText("STR_DAYLEFT", "%d day left");
        table.SetText("STR_DAYSLEFT", "%d days left");
        table.SetText("STR_HOURLEFT", "%d hour left");
        table.SetText("STR_HOURSLEFT", "%d hours left");
        table.SetText("STR_MINUTELEFT", "%d minute left");
        table.SetText("STR_MINUTESLEFT", "%d minutes left");
    }
};

TEST_F(TimeLeftTest, PicksTheUnitAndTheNumber) {
    struct Case {
        i64 remaining;
        const char* text;
    };
    // The largest unit that fits at least once is chosen and the number is rounded down:
    // 90,000,000 ms are 25 hours, which gives "1 day left". The singular is for exactly 1, so
    // 59,999 ms read "0 minutes left".
    const Case cases[] = {
        {-5000, "0 minutes left"},          {0, "0 minutes left"},        {59999, "0 minutes left"},
        {60000, "1 minute left"},           {3599999, "59 minutes left"}, {3600000, "1 hour left"},
        {86399999, "23 hours left"},        {86400000, "1 day left"},     {90000000, "1 day left"},
        {3 * 86400000ll, "3 days left"},
    };
    // A fixed present time keeps the cases independent of the clock.
    const CTimeValue now = CTimeValue::FromMs(1700000000000ll);
    for (const Case& c : cases) {
        CFixedString<64> text;
        const u64 left = FormatTimeLeftAt(CTimeValue::FromMs(now.GetMs() + c.remaining), now, text);
        EXPECT_STREQ(text.c_str(), c.text) << c.remaining;
        // The returned value is the time left in milliseconds, not the rounded number, and a
        // moment already past gives 0.
        EXPECT_EQ(left, c.remaining > 0 ? u64(c.remaining) : 0u) << c.remaining;
    }
}

TEST_F(TimeLeftTest, ATranslationIsAFormatOnlyWithOneNumberInIt) {
    struct Case {
        const char* translation;
        const char* text;
        bool formatted;
    };
    // One bracket and 62 spaces make 63 characters, which with the terminator fill the 64 of the
    // output. A width of 999 puts the 7 far behind the cut.
    const std::string padded = "[" + std::string(62, ' ');
    // A text counts as a format with exactly one integer conversion in it; "%%" does not count as
    // one. Anything else, or a width with too many digits, is copied out unchanged and answered
    // with false.
    const Case cases[] = {
        {"%d left", "7 left", true},
        {"%3u%% done", "  7% done", true},
        {"noch %i Tage", "noch 7 Tage", true},
        {"%s left", "%s left", false},
        {"%d of %d", "%d of %d", false},
        {"%n", "%n", false},
        {"no number", "no number", false},
        {"%", "%", false},
        {"[%999d]", padded.c_str(), true},  // cut at the capacity
        {"%0001000d", "%0001000d", false},
        {"%2000000000d", "%2000000000d", false},
    };
    for (const Case& c : cases) {
        CFixedString<64> out;
        EXPECT_EQ(FormatTranslatedNumber(out, c.translation, 7), c.formatted) << c.translation;
        EXPECT_STREQ(out.c_str(), c.text) << c.translation;
    }
}

TEST(GameUtilsTest, TokensAreReplacedFromTheTable) {
    // The value of N looks like a token of the same table, which shows whether inserted text is
    // searched again.
    const STextToken table[] = {{"NAME", "Ann"}, {"N", "{NAME}"}, {"LONG", "a much longer value than the token"}};
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"Hi {NAME}!", "Hi Ann!"},
        {"{NAME} and {NAME}", "Ann and Ann"},
        {"{UNKNOWN} {NAME}", "{UNKNOWN} Ann"},
        {"open { only", "open { only"},
        {"{N}", "{NAME}"},  // the search goes on one past the token's start: a value is not read again
        {"x{LONG}y", "xa much longer value than the tokeny"},
        {"{ABCDEFGHIJKLMNOPQ} {NAME}", "{ABCDEFGHIJKLMNOPQ} Ann"},  // over 15 characters: left alone
        {"", ""},
    };
    for (const Case& c : cases) {
        CHeapString text(c.in);
        ReplaceTextTokens(text, 3, table);
        EXPECT_STREQ(text.c_str(), c.out) << c.in;
    }
    // A count of zero or a null table leaves the text as it is.
    CHeapString text("Hi {NAME}!");
    ReplaceTextTokens(text, 0, table);
    EXPECT_STREQ(text.c_str(), "Hi {NAME}!");
    ReplaceTextTokens(text, 1, nullptr);
    EXPECT_STREQ(text.c_str(), "Hi {NAME}!");
}

TEST(GameUtilsTest, TokenValuesAreNotSearchedForTokens) {
    // Values are outside text (names, translations): one that holds a token
    // of the table, even its own, is put in as it is.
    const STextToken table[] = {{"SELF", "x{SELF}"}, {"A", "a{B}"}, {"B", "b{A}"}, {"E", ""}, {"N", "Ann"}};
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"{SELF}", "x{SELF}"},
        {"<{SELF}> {N}", "<x{SELF}> Ann"},
        {"{A}", "a{B}"},
        {"{A}{B}", "a{B}b{A}"},
        {"{E}{E}{N}", "Ann"},  // behind an empty value the next token starts at once
        {"{E}", ""},
    };
    for (const Case& c : cases) {
        // Fixed room keeps a runaway replacement finite, so it shows as text.
        CFixedString<64> text(c.in);
        ReplaceTextTokens(text, 5, table);
        EXPECT_STREQ(text.c_str(), c.out) << c.in;
        // A growable text would grow without end where the fixed one ran away.
        if (std::string(text.c_str()) != c.out) continue;
        CHeapString grown(c.in);
        ReplaceTextTokens(grown, 5, table);
        EXPECT_STREQ(grown.c_str(), c.out) << c.in;
    }
}

TEST(GameUtilsTest, ThreeIndependentGeneratorsSeededWith5489) {
    for (u32 g = 0; g < kRandomGenerators; ++g) SeedRandom(g, 5489);
    std::mt19937 reference(5489);
    const u32 first = reference();
    EXPECT_EQ(RandomUInt32(0), first);
    EXPECT_EQ(RandomUInt32(1), first) << "generator 1 has not moved with 0";
    const u32 second = reference();
    // The 31-bit number is one full draw without its lowest bit. It uses up one draw, which keeps
    // the reference in step for the next check.
    EXPECT_EQ(RandomUInt31(0), second >> 1);
    const u32 third = reference();
    EXPECT_FLOAT_EQ(RandomFloat01(0), f32(third) * (1.0f / 4294967296.0f));
    EXPECT_EQ(RandomUInt32(3), 0u) << "no such generator";
    for (int i = 0; i < 1000; ++i) {
        const f32 f = RandomFloat01(2);
        EXPECT_GE(f, 0.0f);
        // The upper bound is included: the largest draws round up to 4294967296 as f32, and the
        // scale turns that into exactly 1.
        EXPECT_LE(f, 1.0f);
    }
}

TEST(GameUtilsTest, TheGameLanguageFollowsThePreferredOne) {
    struct Case {
        const char* preferred;
        u32 language;
    };
    const Case cases[] = {{"en-gb", 5}, {"es-mx", 16}, {"ja", 5}, {"fr", 7}, {"de", 8}, {"it", 9}, {"fr-ca", 7}};
    // Static, so the lambda below can read it without a capture, while the loop changes it between
    // calls.
    static std::string s_preferred;
    SPlatformShell shell = Platform::GetShell();
    const SPlatformShell saved = shell;
    shell.getPreferredLanguage = [](CString& out, u32 index) {
        // Only index 0 has an entry, so the list of preferred languages is one long.
        if (index != 0) return false;
        out.Assign(s_preferred.c_str());
        return true;
    };
    Platform::SetShell(shell);
    for (const Case& c : cases) {
        s_preferred = c.preferred;
        EXPECT_EQ(GetGameLanguage(), c.language) << c.preferred;
    }
    // The shell is shared by the process. The loop uses EXPECT, which does not leave the test on a
    // failure, so this line is still reached.
    Platform::SetShell(saved);
}

TEST(GameUtilsTest, UnboundedRange) {
    // The words start as non-zero, so the zeros checked below must have been written by the call.
    SRange r{{1, 2, 3}, 0.0f, 0.0f};
    MakeUnboundedRange(r);
    EXPECT_EQ(r.words[0] | r.words[1] | r.words[2], 0u);
    EXPECT_EQ(r.minimum, FLT_MAX);
    EXPECT_EQ(r.maximum, FLT_MAX);
    EmptyFunction();
}

}  // namespace
