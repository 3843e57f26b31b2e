/*
 * Checks the conversions between seconds, ticks and measures against values worked out by hand. A
 * test gives the map a tempo table and, where needed, a time signature table, then queries it;
 * without a signature table the map counts 4/4 from measure 0, with one it counts from the
 * record's own measure. Time becomes ticks through the tempo in force, at 960 ticks a quarter, and
 * ticks become measures through the signature in force. SetTime is the call that changes later
 * answers, as it moves the position that tempo look-ups start from.
 */
#include "game/chart/tempo_map.h"

#include "chart_fixture.h"

#include <gtest/gtest.h>

using namespace chart_test;

namespace {

// Fields are tick, seconds and microseconds per quarter. 500000 is half a second for 960 ticks, so
// this tempo runs at 1920 ticks a second, the rate behind most numbers below.
const SXmkTempo kOneTempo[] = {{0, 0.0f, 500000}};
// 120 bpm, then 240 bpm from 2 s (tick 3840).
const SXmkTempo kTwoTempos[] = {{0, 0.0f, 500000}, {3840, 2.0f, 250000}};

// Compares field by field, so a failure names the field that differs.
void ExpectSignature(const SXmkTimeSignature& got, u32 tick, u32 measure, u32 num, u32 den) {
    EXPECT_EQ(got.m_uTick, tick);
    EXPECT_EQ(got.m_uMeasure, measure);
    EXPECT_EQ(got.m_uNumerator, num);
    EXPECT_EQ(got.m_uDenominator, den);
}

TEST(TempoMap, StartsEmptyAtZero) {
    CTempoMap map;
    EXPECT_EQ(map.GetTicksPerQuarter(), 960u);
    EXPECT_EQ(map.GetCurrentTime(), 0.0f);
    EXPECT_EQ(map.TimeToMeasure(5.0f), 0.0f);  // no tempo: tick 0
    EXPECT_EQ(map.MeasureToTime(3.0f), 0.0f);
    // With no tables the default signature is 4/4 at tick 0, measure 0; the measure 0 tells it
    // from a real record, which here starts at 1 or later.
    ExpectSignature(map.GetTimeSignature(CTempoMap::POSITION_TIME, 1.0f), 0, 0, 4, 4);
}

TEST(TempoMap, SampleValues) {
    struct Case {
        const char* name;
        const SXmkTempo* tempos;
        u32 tempoCount;
        SXmkTimeSignature signature;  // numerator 0: no signature table
        bool toMeasure;               // else measure to time
        f32 in;
        f32 out;
    };
    // Worked from 1920 ticks a second. 6/8: 1.5 s is 2880 ticks, one whole measure, so measure 2.
    // After the tempo change: 3840 ticks plus 1 s at 3840 a second is 7680, two measures from 0.
    // Measure 2.5 in 3/4: 1.5 measures of 2880 ticks is 4320, or 2.25 s. Measure 3 across the
    // change: tick 7680 is 2 s plus 1 s.
    const Case cases[] = {
        {"2 s at 120 bpm, default 4/4", kOneTempo, 1, {0, 0, 0, 0}, true, 2.0f, 1.0f},
        {"half a measure", kOneTempo, 1, {0, 0, 0, 0}, true, 1.0f, 0.5f},
        {"6/8 from measure 1", kOneTempo, 1, {0, 1, 6, 8}, true, 1.5f, 2.0f},
        {"4/4 from measure 1", kOneTempo, 1, {0, 1, 4, 4}, true, 2.0f, 2.0f},
        {"after a tempo change", kTwoTempos, 2, {0, 0, 0, 0}, true, 3.0f, 2.0f},
        {"measure 1 is 0 s", kOneTempo, 1, {0, 1, 4, 4}, false, 1.0f, 0.0f},
        {"measure 2 is 2 s", kOneTempo, 1, {0, 1, 4, 4}, false, 2.0f, 2.0f},
        {"measure 2.5 in 3/4", kOneTempo, 1, {0, 1, 3, 4}, false, 2.5f, 2.25f},
        {"measure 3 across a tempo change", kTwoTempos, 2, {0, 1, 4, 4}, false, 3.0f, 3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTempoMap map;
        map.SetTempoTable(c.tempos, c.tempoCount);
        // Leaving the table unset, not setting an empty one, is what selects the default. The
        // first and fourth cases show the difference: 2 s is measure 1 by default but measure 2
        // when the table starts at measure 1.
        if (c.signature.m_uNumerator != 0) map.SetTimeSignatureTable(&c.signature, 1);
        EXPECT_FLOAT_EQ(c.toMeasure ? map.TimeToMeasure(c.in) : map.MeasureToTime(c.in), c.out);
    }
}

TEST(TempoMap, SetTimeGivesTickAndMeasure) {
    CTempoMap map;
    map.SetTempoTable(kOneTempo, 1);
    map.SetTime(2.0f);
    EXPECT_FLOAT_EQ(map.GetCurrentTick(), 3840.0f);
    EXPECT_FLOAT_EQ(map.GetCurrentMeasure(), 1.0f);
    EXPECT_FLOAT_EQ(map.GetCurrentTime(), 2.0f);
}

TEST(TempoMap, TicksPerBeatAndMeasure) {
    const SXmkTimeSignature sixEight = {0, 1, 6, 8}, fourFour = {0, 1, 4, 4}, sevenSixteen = {0, 1, 7, 16},
                            threeTwo = {0, 1, 3, 2};
    // A beat is 3840 / denominator ticks and a measure is that times the numerator: 3840 / 8 = 480
    // and 480 * 6 = 2880; for 7/16, 240 * 7 = 1680.
    EXPECT_EQ(CTempoMap::TicksPerBeat(sixEight), 480u);
    EXPECT_EQ(CTempoMap::TicksPerMeasure(sixEight), 2880u);
    EXPECT_EQ(CTempoMap::TicksPerMeasure(fourFour), 3840u);
    EXPECT_EQ(CTempoMap::TicksPerMeasure(sevenSixteen), 1680u);
    EXPECT_EQ(CTempoMap::TicksPerMeasure(threeTwo), 5760u);
}

// A chart's numerator is any 32-bit count: its measure's ticks are counted
// wide, not wrapped to a short (or zero) measure.
TEST(TempoMap, MeasuresOfHugeNumeratorsDoNotWrap) {
    // In 32 bits the first product, 0x80000000 * 1920, would wrap to 0, and the second, 0x80000001
    // * 960, to 960.
    struct {
        u32 numerator, denominator;
    } cases[] = {{0x80000000u, 2}, {0x80000001u, 4}, {0xFFFFFFFFu, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.numerator);
        const SXmkTimeSignature sig = {0, 1, c.numerator, c.denominator};
        // The u64 comes first so that the whole product is computed in 64 bits.
        const u64 ticks = u64(960) * 4 / c.denominator * c.numerator;
        EXPECT_EQ(CTempoMap::TicksPerMeasure(sig), ticks);
        CTempoMap map;
        map.SetTempoTable(kOneTempo, 1);
        map.SetTimeSignatureTable(&sig, 1);
        // 2 s is 3840 ticks: a sliver of the first measure.
        EXPECT_FLOAT_EQ(map.TimeToMeasure(2.0f), 1.0f);
        // Half the measure, at 960 ticks a half second.
        const double half = double(ticks) / 2 / 960 * 0.5;
        // The tolerance is relative because the results are huge: for the first case half the
        // measure is 2^30 seconds, where neighbouring floats lie many seconds apart.
        EXPECT_NEAR(map.MeasureToTime(1.5f), half, half * 1e-5);
    }
}

TEST(TempoMap, SignatureLookUps) {
    // Ticks and measures agree: a 4/4 measure of 3840 ticks, then a 3/4 measure of 2880, puts
    // measure 3 at tick 6720.
    const SXmkTimeSignature sigs[] = {{0, 1, 4, 4}, {3840, 2, 3, 4}, {6720, 3, 6, 8}};
    CTempoMap map;
    map.SetTempoTable(kOneTempo, 1);
    map.SetTimeSignatureTable(sigs, 3);
    ExpectSignature(map.GetTimeSignatureAtMeasure(0), 0, 1, 4, 4);  // measure 0 looks up measure 1
    ExpectSignature(map.GetTimeSignatureAtMeasure(2), 3840, 2, 3, 4);
    // The last record holds for all later measures.
    ExpectSignature(map.GetTimeSignatureAtMeasure(9), 6720, 3, 6, 8);
    ExpectSignature(map.GetTimeSignature(CTempoMap::POSITION_MEASURE, 0.5f), 0, 1, 4, 4);
    ExpectSignature(map.GetTimeSignature(CTempoMap::POSITION_MEASURE, 2.5f), 3840, 2, 3, 4);
    // A change belongs to its own tick: 3839 still reads the old signature, 3840 the new one.
    ExpectSignature(map.GetTimeSignature(CTempoMap::POSITION_TICK, 3839.0f), 0, 1, 4, 4);
    ExpectSignature(map.GetTimeSignature(CTempoMap::POSITION_TICK, 3840.0f), 3840, 2, 3, 4);
    ExpectSignature(map.GetTimeSignature(CTempoMap::POSITION_TIME, 1.99f), 0, 1, 4, 4);
    ExpectSignature(map.GetTimeSignature(CTempoMap::POSITION_TIME, 3.5f), 6720, 3, 6, 8);  // tick 6720
    // A time before the start still finds the record at tick 0, not the default.
    ExpectSignature(map.GetTimeSignature(CTempoMap::POSITION_TIME, -1.0f), 0, 1, 4, 4);
    ExpectSignature(map.GetTimeSignature(7, 100.0f), 0, 0, 4, 4);  // no such kind: the default

    // A table starting after measure 1 gives the default before it.
    const SXmkTimeSignature late[] = {{7680, 3, 3, 4}};
    // The new table replaces the old one. Its first record is at tick 7680, so tick 100 lies
    // before it.
    map.SetTimeSignatureTable(late, 1);
    ExpectSignature(map.GetTimeSignatureAtMeasure(1), 0, 0, 4, 4);
    ExpectSignature(map.GetTimeSignature(CTempoMap::POSITION_TICK, 100.0f), 0, 0, 4, 4);
}

TEST(TempoMap, BeatPosition) {
    CTempoMap map;
    map.SetTempoTable(kOneTempo, 1);
    // Values the call can't return here, so the checks below prove that each output was written.
    i32 measure = -1, sub = -1;
    u32 beat = 99;
    // Without a signature table and without always, there is no beat to report: every output is
    // set to 0, and beat 0 is told apart from real beats, which start at 1.
    map.GetBeatPosition(2.75f, measure, beat, false, &sub);
    EXPECT_EQ(measure, 0);
    EXPECT_EQ(beat, 0u);
    EXPECT_EQ(sub, 0);
    // With always: default 4/4 from measure 0; 2.75 s is tick 5280, measure 1.375.
    map.GetBeatPosition(2.75f, measure, beat, true, &sub);
    // 5280 - 3840 leaves 1440 ticks in measure 1. At 960 a beat that is one full beat and 480
    // ticks, so beat 2 with 480 left over.
    EXPECT_EQ(measure, 1);
    EXPECT_EQ(beat, 2u);
    EXPECT_EQ(sub, 480);
    // The last output is optional and may be null.
    map.GetBeatPosition(0.0f, measure, beat, true, nullptr);
    EXPECT_EQ(measure, 0);
    EXPECT_EQ(beat, 1u);  // beats start at 1

    const SXmkTimeSignature sixEight[] = {{0, 1, 6, 8}};
    map.SetTimeSignatureTable(sixEight, 1);
    // A signature table is set now, so the position is given without always. 3600 - 2880 leaves
    // 720 ticks: one beat of 480 and 240 more.
    map.GetBeatPosition(1.875f, measure, beat, false, &sub);  // tick 3600: measure 2.25, half into beat 2
    EXPECT_EQ(measure, 2);
    EXPECT_EQ(beat, 2u);
    EXPECT_EQ(sub, 240);
}

TEST(TempoMap, CurrentPositionIsAFloor) {
    CTempoMap map;
    map.SetTempoTable(kTwoTempos, 2);
    // Asked before SetTime, 1 s is 1920 ticks, half a measure. The same question gives another
    // answer after the position moves.
    EXPECT_FLOAT_EQ(map.TimeToMeasure(1.0f), 0.5f);
    map.SetTime(10.0f);
    // The tempo in force at 10 s (240 bpm from tick 3840 at 2 s), its tick
    // extrapolated back from 1.0 s: 3840 - 3840.
    EXPECT_FLOAT_EQ(map.TimeToMeasure(1.0f), 0.0f);
}

// The tables as a loaded chart holds them.
TEST(TempoMap, ReadsAConvertedChart) {
    // The source gives no times for its tempos. The second starts at 7680 / 1920 = 4 s, and from
    // there 60 bpm runs at 960 ticks a second.
    SExactBuffer buf(Compile("tempo tick=0 bpm=120\n"
                             "tempo tick=7680 bpm=60\n"
                             "timesig tick=0 measure=1 sig=4/4\n"
                             "timesig tick=7680 measure=3 sig=3/4\n"));
    SXmkHeaderBlock h;
    ASSERT_EQ(XmkFixup(buf.data.get(), buf.size, h).m_eStatus, EXmkStatus::OK);
    CTempoMap map;
    map.SetTempoTable(h.m_pTempos, h.TempoCount());
    map.SetTimeSignatureTable(h.m_pTimeSignatures, h.TimeSignatureCount());
    EXPECT_FLOAT_EQ(map.TimeToMeasure(4.0f), 3.0f);
    EXPECT_FLOAT_EQ(map.TimeToMeasure(7.0f), 4.0f);  // 3 s at 60 bpm: one 3/4 measure
    EXPECT_FLOAT_EQ(map.MeasureToTime(4.0f), 7.0f);
    // 5 s is tick 7680 + 960 = 8640, past the change to 3/4, so the record at tick 7680 is
    // returned.
    ExpectSignature(map.GetTimeSignature(CTempoMap::POSITION_TIME, 5.0f), 7680, 3, 3, 4);
}

}  // namespace

namespace {
// Kinds 1 and 4 are taken as seconds and never need a map. Kinds 0 and 2 are read as measures
// through the song's map, and without one a measure gives 0 s. For kind 0, measure 3 is two
// measures of 2 s after measure 1, so 4 s.
TEST(SongTime, SecondsPassThroughAndMeasuresReadTheSongsMap) {
    const SXmkTimeSignature signature[] = {{0, 1, 4, 4}};
    CTempoMap map;
    map.SetTempoTable(kOneTempo, 1);
    map.SetTimeSignatureTable(signature, 1);
    struct Case {
        u32 kind;
        f32 value;
        const CTempoMap* song;
        f32 seconds;
    } cases[] = {
        {1, 3.5f, &map, 3.5f},    {4, 3.5f, nullptr, 3.5f},  // seconds whatever the song
        {2, 1.0f, &map, 0.0f},    {2, 2.0f, &map, 2.0f},     // measure 2 is tick 3840 at 120 bpm
        {0, 3.0f, &map, 4.0f},    {2, 2.0f, nullptr, 0.0f},  // no song map: no position
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(SongTimeToSeconds(SSongTime{c.kind, c.value}, c.song), c.seconds) << c.kind << " " << c.value;
}
}  // namespace
