// The note-streak meter: segment states by streak, level size, level count
// and multiplier; the limits from the configuration or the published guitar
// modifiers, stage fright, the pulse and the reset.
#include "tests/hudcomponents/components_fixture.h"

namespace {

using Segments = std::vector<u32>;

Segments Compute(u32 s, u32 n, u32 levels, u32 m) {
    u32 out[CStreakMeter::kSegments];
    CStreakMeter::ComputeSegments(s, n, levels, m, out);
    return Segments(out, out + CStreakMeter::kSegments);
}

// The first `count` segments as given, the rest off.
Segments Expect(std::initializer_list<u32> head) {
    Segments s(CStreakMeter::kSegments, 0);
    u32 i = 0;
    for (u32 v : head) s[i++] = v;
    return s;
}

TEST(StreakMeterSegments, ByStreakLevelAndMultiplier) {
    struct Case {
        u32 s, n, levels, m;
        Segments expected;
    } cases[] = {
        {0, 10, 4, 4, Expect({})},
        {1, 10, 4, 1, Expect({2})},
        {10, 10, 4, 1, Expect({1, 1, 1, 1, 1, 1, 1, 1, 1, 2})},
        {11, 10, 4, 1, Expect({2})},
        {20, 10, 4, 2, Expect({2, 2, 2, 2, 2, 2, 2, 2, 2, 2})},
        {19, 10, 4, 2, Expect({1, 1, 1, 1, 1, 1, 1, 1, 2})},
        {35, 10, 4, 4, Expect({2, 2, 2, 2, 2, 2, 2, 2, 2, 2})},  // beyond the top level: full
        {35, 10, 4, 1, Expect({1, 1, 1, 1, 1, 1, 1, 1, 1, 2})},
        {3, 10, 4, 4, Expect({2, 2, 2})},                         // a multiplier power: the lit part is full
        {7, 4, 4, 1, Expect({1, 1, 2})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Compute(c.s, c.n, c.levels, c.m), c.expected) << "s " << c.s << " n " << c.n << " m " << c.m;
}

TEST(StreakMeterSegments, AZeroLevelSizeCountsAsOne) {
    // A modulus of zero would be undefined: the level holds one note.
    EXPECT_EQ(Compute(5, 0, 4, 1), Expect({2}));
    EXPECT_EQ(Compute(1, 0, 0, 1), Expect({2}));
}

class StreakMeterTest : public HUDComponentsTest {};

}  // namespace

TEST_F(StreakMeterTest, LimitsComeFromModifiersOutsideStageFright) {
    CStreakMeter meter;
    CPlayer* p = AddScoredGuitarist(0);
    meter.SetPlayerIndex(u32(p->GetPlayerIndex()));
    meter.Update(0.0f);
    EXPECT_EQ(meter.GetNotesPerLevel(), 10u);
    EXPECT_EQ(meter.GetLevelCount(), 4u);
    CGameponentGuitarModifiersData modifiers;
    modifiers.valueCount = 1;
    modifiers.values[0].streakPerMultiplierLevel = 6;
    modifiers.values[0].maxMultiplier = 5;
    EventManager::Instance().Post(CEventName(CGameponentGuitarModifiersData::kPublishName),
                                  SEventArg::Payload(&modifiers, 5));
    meter.Update(0.0f);
    EXPECT_EQ(meter.GetNotesPerLevel(), 6u);
    EXPECT_EQ(meter.GetLevelCount(), 5u);
    PostNothing("EVENT_GAMEMODE_VIREDAROZAZ_STARTED");
    EXPECT_TRUE(meter.IsStageFright());
    meter.Update(0.0f);
    EXPECT_EQ(meter.GetNotesPerLevel(), 10u) << "stage fright plays by the configuration";
    PostNothing("EVENT_GAMEMODE_VIREDAROZAZ_ENDED");
    meter.Update(0.0f);
    EXPECT_EQ(meter.GetNotesPerLevel(), 6u);
    // Modifier data with a zero level size is held to one.
    modifiers.values[0].streakPerMultiplierLevel = 0;
    EventManager::Instance().Post(CEventName(CGameponentGuitarModifiersData::kPublishName),
                                  SEventArg::Payload(&modifiers, 5));
    meter.Update(0.0f);
    EXPECT_EQ(meter.GetNotesPerLevel(), 1u);
}

TEST_F(StreakMeterTest, TheStreakOfTheScoreStateLightsTheSegmentsAndDrivesThePulse) {
    CStreakMeter meter;
    CPlayer* p = AddScoredGuitarist(0);
    meter.SetPlayerIndex(u32(p->GetPlayerIndex()));
    for (u32 i = 0; i < 5; ++i) Scoring(p).IncrementStreak();
    Scoring(p).AddScore(440);
    meter.Update(0.1f);
    EXPECT_EQ(meter.GetCurrentSegment(), 4);
    EXPECT_EQ(meter.GetSegment(3), 1u);
    EXPECT_EQ(meter.GetSegment(5), 0u);
    EXPECT_FLOAT_EQ(meter.GetScore(), 440.0f);
    // Target 2 pi x 0.5: the phase climbs by 3 per second, then holds.
    EXPECT_FLOAT_EQ(meter.GetPulsePhase(), 0.3f);
    for (u32 i = 0; i < 20; ++i) meter.Update(0.1f);
    EXPECT_FLOAT_EQ(meter.GetPulsePhase(), 3.14159265f);
    meter.Reset();
    EXPECT_FLOAT_EQ(meter.GetPulsePhase(), 0.0f);
    EXPECT_FLOAT_EQ(meter.GetScore(), 440.0f);
}

TEST_F(StreakMeterTest, AMissingOrDetachedPlayerLeavesTheMeterAsItWas) {
    CStreakMeter meter;
    meter.SetPlayerIndex(2);
    meter.Update(0.1f);  // nobody in slot 2
    EXPECT_EQ(meter.GetCurrentSegment(), -1);
    CPlayer* p = AddScoredGuitarist(0);
    meter.SetPlayerIndex(u32(p->GetPlayerIndex()));
    Scoring(p).IncrementStreak();
    meter.Update(0.1f);
    ASSERT_EQ(meter.GetCurrentSegment(), 0);
    Scoring(p).DetachFromSong();
    Scoring(p).IncrementStreak();
    meter.Update(0.1f);
    EXPECT_EQ(meter.GetCurrentSegment(), 0) << "scoring not enabled: unchanged";
    meter.Reset();
    EXPECT_FLOAT_EQ(meter.GetScore(), 0.0f);
}
