// Chords from a chart's gems, and the note window's due and passed lists.
#include "tests/judgement/judgement_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace Judgement {
namespace {

struct SGroupingCase {
    const char* name;
    std::vector<GemRecord> gems;
    std::vector<std::vector<i32>> chords;  // the gem indexes of each chord
};

class ChordGrouping : public JudgementTest, public ::testing::WithParamInterface<SGroupingCase> {};

std::vector<i32> GemsOf(const SChordRecord& c) {
    std::vector<i32> out;
    for (u32 i = 0; i < SChordRecord::kMaxGems; ++i)
        if (GemIndexTable::Lookup(c, i) >= 0) out.push_back(GemIndexTable::Lookup(c, i));
    return out;
}

TEST_P(ChordGrouping, GemsWithinTheToleranceOfTheOneBeforeFormAChord) {
    SChart chart;
    for (const GemRecord& g : GetParam().gems) chart.Add(g);
    const SGemArray& a = chart.Finish();
    ASSERT_TRUE(stream->BuildAllChords(a, 0.5f, 100.0f, 1));
    const CGemChordTable& table = *stream->GetChordTable(1);
    ASSERT_EQ(table.GetCount(kExpert), GetParam().chords.size());
    for (u32 c = 0; c < GetParam().chords.size(); ++c) EXPECT_EQ(GemsOf(*table.Get(kExpert, i32(c))), GetParam().chords[c]) << c;
    EXPECT_EQ(stream->GetChordTable(0)->GetCount(kExpert), 0u) << "only the loaded track slot is filled";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChordGrouping,
    ::testing::Values(
        SGroupingCase{"chained", {Gem(kGreen, 1.0f), Gem(kRed, 1.000008f), Gem(kYellow, 1.000016f)}, {{0, 1, 2}}},
        SGroupingCase{"apart", {Gem(kGreen, 1.0f), Gem(kRed, 1.00002f)}, {{0}, {1}}},
        SGroupingCase{"sixCap",
                      {Gem(kGreen, 1.0f), Gem(kRed, 1.0f), Gem(kYellow, 1.0f), Gem(62, 1.0f), Gem(63, 1.0f),
                       Gem(64, 1.0f), Gem(65, 1.0f), Gem(kGreen, 2.0f)},
                      {{0, 1, 2, 3, 4, 5}, {7}}},
        SGroupingCase{"excludedType", {Gem(kGreen, 1.0f), Gem(81, 1.0f), Gem(kRed, 1.0f)}, {{0, 2}}},
        SGroupingCase{"otherDifficulty", {Gem(kGreen, 1.0f), Gem(41, 1.0f, 3), Gem(kRed, 1.0f)}, {{0, 2}}},
        SGroupingCase{"windowEdges",
                      // Starts before the window and ends inside it: kept. Ends past its end: left out.
                      {Gem(kGreen, 0.25f, kExpert, 2.0f), Gem(kRed, 5.0f), Gem(kYellow, 99.0f, kExpert, 101.0f),
                       Gem(kYellow, 0.3f)},
                      {{0}, {1}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A gem too far after its chord's first gem cannot be named by an 8-bit
// offset: the chart is refused instead of chording the wrong gem.
TEST_F(JudgementTest, AChordGemMoreThan254GemsAfterItsFirstIsRefused) {
    SChart chart;
    chart.Add(Gem(kGreen, 1.0f));
    for (u32 i = 0; i < 254; ++i) chart.Add(Gem(41, 1.0f + 0.1f * f32(i), 3));  // another difficulty between
    chart.Add(Gem(kRed, 1.0f));  // 255 gems after the first
    const SGemArray& a = chart.Finish();
    CFixedString<128> error;
    EXPECT_FALSE(stream->BuildChords(a, kExpert, 0.0f, 100.0f, 0, &error));
    EXPECT_NE(std::string(error.c_str()).find("255 gems after"), std::string::npos) << error.c_str();
    EXPECT_FALSE(stream->BuildAllChords(a, 0.0f, 100.0f, 0));
    for (u32 d = 0; d < 5; ++d) EXPECT_EQ(stream->GetChordTable(0)->GetCount(d), 0u) << d;

    // 254 apart is still recorded.
    chart.gems.erase(chart.gems.begin() + 1);
    const SGemArray& b = chart.Finish();
    ASSERT_TRUE(stream->BuildChords(b, kExpert, 0.0f, 100.0f, 0, &error));
    EXPECT_EQ(GemsOf(*stream->GetChordTable(0)->Get(kExpert, 0)), (std::vector<i32>{0, 254}));
}

// The due window's first and last frames, then the pass with its events.
TEST_F(JudgementTest, AChordIsDueFromBeforeToAfterItsTimeAndThenPassesAsAMiss) {
    SChart chart;
    chart.Add(Gem(kGreen, 1.0f));
    chart.Add(Gem(kRed, 2.0f));
    Load(chart);
    Frame(0.89f);
    EXPECT_TRUE(DueList().empty());
    Frame(0.9f);
    EXPECT_EQ(DueList(), std::vector<i32>{0}) << "first due frame: time - before";
    Frame(1.1f);
    EXPECT_EQ(DueList(), std::vector<i32>{0}) << "last due frame: time + after";
    EXPECT_TRUE(log.Take().empty());
    Frame(1.11f);
    EXPECT_TRUE(DueList().empty());
    ASSERT_EQ(Passed().m_uCount, 1u);
    EXPECT_EQ(Passed().m_aiItems[0], 0);
    EXPECT_EQ(chords[0].GetState(0), 1u);
    EXPECT_EQ(gems[0].GetState(0), 3u);
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"EVENT_GUITAR_MISSED_NOTE", "EVENT_PLAYER_PUNISHED",
                                                    "EVENT_GUITAR_FAILED"}));
    EXPECT_EQ(ctx.misses[0].m_iChordIndex, 0);
    EXPECT_EQ(ctx.misses[0].m_uValid, 1u);
    EXPECT_EQ(ctx.misses[0].m_uCountsAsMiss, 1u);
    EXPECT_EQ(ctx.m_iMissRun, 0) << "from -1 at creation";
    EXPECT_EQ(ctx.m_iLastChord, 0);
    Frame(1.2f);
    EXPECT_EQ(Passed().m_uCount, 0u) << "a chord passes once";
    EXPECT_TRUE(log.Take().empty());
}

TEST_F(JudgementTest, ChordsBeforeTheActivationTimeAreNeverDueOrPassed) {
    SChart chart;
    chart.Add(Gem(kGreen, 1.0f));
    chart.Add(Gem(kRed, 3.0f));
    Load(chart);
    CGemStream::SWindowFrame f;
    f.difficulty = kExpert;
    f.activation = 1.0f;
    f.before = f.after = 0.1f;
    f.difficultyChange = -1.0f;
    for (f32 t : {1.0f, 1.5f}) {
        f.now = t;
        stream->UpdateNoteWindow(0, f);
        EXPECT_EQ(Due().m_uCount + Passed().m_uCount, 0u) << t;
    }
    // Passed while the difficulty was changing: not marked.
    f.activation = -1.0f;
    f.difficultyChange = 1.2f;
    stream->UpdateNoteWindow(0, f);
    EXPECT_EQ(Passed().m_uCount, 0u);
    EXPECT_EQ(chords[0].GetState(0), 0u);
}

TEST_F(JudgementTest, TwoDueOpenNoteChordsListOnlyTheFirst) {
    SChart chart;
    chart.Add(Gem(kOpen, 1.0f));
    chart.Add(Gem(kOpen, 1.05f));
    Load(chart);
    Frame(1.02f);
    EXPECT_EQ(DueList(), std::vector<i32>{0});
}

TEST_F(JudgementTest, NoteWindowQueriesFindChordsByTime) {
    SChart chart;
    constexpr u32 kGreenSecondRow = 60;
    chart.Add(Gem(kGreen, 1.0f));
    chart.Add(Gem(kGreen, 2.0f));
    chart.Add(Gem(kGreenSecondRow, 2.0f));
    chart.Add(Gem(kYellow, 3.0f));
    Load(chart);
    const CNoteWindow& w = *stream->GetNoteWindow(0);
    const SChordRecord* out[4];
    EXPECT_EQ(w.CollectChordsInRange(1.0f, 3.0f, out, 4, kExpert, 0), 2u) << "start in, end out";
    EXPECT_EQ(w.CollectChordsInRange(0.0f, 10.0f, out, 1, kExpert, 0), 1u);
    EXPECT_EQ(w.FindChordAfter(1.5f, kExpert, 0, 0), w.GetChord(0, kExpert, 1));
    EXPECT_EQ(w.FindChordAfter(1.5f, kExpert, 1, 0), w.GetChord(0, kExpert, 2));
    EXPECT_EQ(w.FindChordAfter(1.5f, kExpert, 2, 0), nullptr);
    EXPECT_EQ(w.FindChordAfter(0.0f, 5, 0, 0), nullptr);
    EXPECT_TRUE(w.HasChord(0, kExpert, 2));
    EXPECT_FALSE(w.HasChord(0, kExpert, 3));
    EXPECT_FALSE(w.HasChord(4, kExpert, 0));
    EXPECT_EQ(w.GetChordLaneMask(*w.GetChord(0, kExpert, 1), 0, kExpert, false), 0b11);
    EXPECT_EQ(w.ClassifyChord(*w.GetChord(0, kExpert, 0), false), 0u);
    EXPECT_EQ(w.ClassifyChord(*w.GetChord(0, kExpert, 1), false), 4u) << "classes 0 and 1 mixed";
}

// Links are a touch chart's; gem ids repeat from song to song, so a song
// that builds none must not find the ties of the touch song before it.
TEST_F(JudgementTest, ASongAfterATouchSongFindsNoneOfItsLinks) {
    constexpr u32 kTouchLane = 562;  // expert's first touch lane
    constexpr u32 kLinksNext = (1u << 15) | (1u << 29);  // link kind 1, one gem on
    SChart touchSong;
    touchSong.Add(Gem(kTouchLane, 1.0f, kExpert, -1.0f, kLinksNext));
    touchSong.Add(Gem(kTouchLane, 2.0f));
    TouchPlay::SetActive(true);
    Load(touchSong);
    i32 partner = 0;
    ASSERT_TRUE(stream->FindPartner(kExpert, 0, &partner));
    ASSERT_EQ(partner, 1);
    ASSERT_FLOAT_EQ(stream->EndTimeOf(kExpert, touchSong.gems[0], touchSong.array), 2.0f);

    struct SCase {
        const char* name;
        bool touch;
        u32 type;
    };
    const SCase cases[] = {{"guitar", false, kGreen}, {"touch without links", true, kTouchLane}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        TouchPlay::SetActive(true);
        Load(touchSong);
        SChart next;
        next.Add(Gem(c.type, 1.0f));
        next.Add(Gem(c.type, 3.0f));
        TouchPlay::SetActive(c.touch);
        Load(next);
        for (u32 id : {0u, 1u}) EXPECT_FALSE(stream->FindPartner(kExpert, id, &partner)) << id;
        EXPECT_FALSE(stream->IsLinked(kExpert, next.gems[0], next.array));
        EXPECT_FLOAT_EQ(stream->EndTimeOf(kExpert, next.gems[0], next.array), 1.0f) << "its own end, not gem 1's time";
        EXPECT_FLOAT_EQ(stream->ChordEndTime(kExpert, *stream->GetChordTable(0)->Get(kExpert, 0), next.array), 1.0f);
    }
}

TEST_F(JudgementTest, StateTablesKeepTheirHighBitsThroughResets) {
    gems[0].SetState(7, 2);
    gems[0].SetVantaGem(7, true);
    EXPECT_EQ(gems[0].GetWord(7) & 0x3FF, (1u << 8) | 2u | 8u);
    gems[0].ResetAll();
    EXPECT_EQ(gems[0].GetWord(7), 9u);
    chords[0].SetState(3, 13);
    EXPECT_EQ(chords[0].GetState(3), 5u) << "three bits";
    chords[0].SetFretsCorrect(3, true);
    chords[0].ResetAll();
    EXPECT_EQ(chords[0].GetState(3), 0u);
    EXPECT_FALSE(chords[0].GetFretsCorrect(3));
    gems[0].Clear();
    EXPECT_EQ(gems[0].GetState(0), 0u) << "an uncounted word reads 0";
}

// The bits a reset keeps start clear: a table made where other bytes lay
// before shows none of them.
TEST(GemStateTable, ANewTableKeepsNoBitsOfTheMemoryItWasMadeIn) {
    alignas(CGemStateTable) static unsigned char bytes[sizeof(CGemStateTable)];
    std::memset(bytes, 0xFF, sizeof bytes);
    auto* table = new (bytes) CGemStateTable();
    for (i32 id : {0, 1, i32(CGemStateTable::kCapacity) - 1}) EXPECT_EQ(table->GetWord(id), 9u) << id;
    table->ResetAll();
    EXPECT_EQ(table->GetWord(0), 9u);
    table->~CGemStateTable();
}

}  // namespace
}  // namespace Judgement

namespace Judgement {
namespace {

TEST_F(JudgementTest, GemsInsideASectionOfTheirDifficultyAreMarked) {
    SChart chart;
    chart.Add(Gem(kGreen, 1.0f));
    chart.Add(Gem(kGreen, 2.5f));
    chart.Add(Gem(41, 2.5f, 3));  // another difficulty
    chart.Add(Gem(kGreen, 4.0f));  // at the section's end: outside
    const SGemArray& a = chart.Finish();
    SChart sections;
    sections.Add(Gem(0, 2.0f, kExpert, 4.0f));
    gems[0].MarkGemsInSections(a, sections.Finish());
    EXPECT_EQ((std::vector<bool>{gems[0].GetInSection(0), gems[0].GetInSection(1), gems[0].GetInSection(2),
                                 gems[0].GetInSection(3)}),
              (std::vector<bool>{false, true, false, false}));
    gems[0].ResetAll();
    EXPECT_FALSE(gems[0].GetInSection(1));
}

// A difficulty change starts the new difficulty's chords afresh: the
// states the old chords left (here a miss) do not pass onto the chords of
// the same index, whose own miss is then still reported.
TEST_F(JudgementTest, ADifficultyChangeJudgesTheNewChordsAfresh) {
    constexpr u32 kHard = 3, kHardGreen = 41;
    SChart chart;
    chart.Add(Gem(kGreen, 1.0f));
    chart.Add(Gem(kHardGreen, 2.0f, kHard));
    Load(chart);
    Frame(1.0f);
    Frame(1.11f);
    ASSERT_EQ(chords[0].GetState(0), 1u) << "missed";
    log.Take();
    player->SetDifficulty(i32(kHard), true);
    stream->DifficultyChanged(0);
    Frame(1.95f);
    EXPECT_EQ(DueList(), std::vector<i32>{0});
    Frame(2.11f);
    ASSERT_EQ(Passed().m_uCount, 1u);
    const std::vector<std::string> e = log.Take();
    EXPECT_EQ(std::count(e.begin(), e.end(), "EVENT_GUITAR_MISSED_NOTE"), 1);
}

// A sustain the scoring paid whole (or a power completed) leaves the note
// window at once instead of standing due to its end.
TEST_F(JudgementTest, ASustainMarkedDoneLeavesTheWindow) {
    SChart chart;
    chart.Add(Gem(kYellow, 1.0f, kExpert, 3.0f));
    Load(chart);
    Frame(1.0f, Hold({2}, true));
    Frame(1.1f, Hold({2}));
    EXPECT_EQ(DueList(), std::vector<i32>{0});
    chords[0].SetHeldDone(0, true);
    Frame(1.2f);
    EXPECT_TRUE(DueList().empty());
}

}  // namespace
}  // namespace Judgement
