/*
 * Checks how a vocal chart becomes scoring data and how singing settings follow delivered
 * configuration. A chart's phrases and notes are analysed into a track record with fixed
 * capacities, and the tests compare its counts, segments and maximum score with sums worked out by
 * hand, using points from the scoring adapter. A second group feeds XML to the parameter adapters,
 * first by direct calls and then through the shared cloud configuration. There the order matters:
 * the services are registered, a document is loaded, and only then are the gameponents made that
 * must pick up its values.
 */
#include "game/rules/singing_gameponents.h"
#include "singing_fixture.h"
#include "storage/cloud/cloud_config.h"

using namespace Singing;

namespace {

class VocalAnalysisTest : public SingingTest {
protected:
    // The result keeps a pointer to the chart's queues, so the chart has to outlive it. The
    // fixture's scoring adapter is passed on each call, so a test can change it and analyse again.
    std::unique_ptr<SVocalTrackAnalysis> Analyse(const SChart& chart) {
        auto a = std::make_unique<SVocalTrackAnalysis>();
        a->markup = &chart.queues;
        VocalAnalysis::AnalyseTrack(*a, &scoring);
        return a;
    }
    CGameponentSinging_ScoringParameterAdapter scoring;
};

TEST_F(VocalAnalysisTest, NotesAreCutIntoSegmentsByLengthAndRapNotesIntoOne) {
    // The counts follow from segments of 0.05 seconds, rounded up: 0.2 / 0.05 gives 4, and 0.03 /
    // 0.05 = 0.6 gives 1. A rap note is one segment even at 0.6 seconds. A note of 120 seconds
    // comes to 2400 and is held to the ring's size.
    const struct {
        f32 start, end;
        u32 pitch;
        u32 segments;
    } cases[] = {
        {1.0f, 1.12f, 60, 3},  // ceil(2.4)
        {1.0f, 1.03f, 60, 1},  // shorter than one segment
        {0.0f, 0.2f, 62, 4},
        {2.0f, 2.6f, VocalPitch::kRap, 1},
        {3.0f, 3.0f, 60, 0},  // no length: no segment
        // A damaged chart's endless note has no more segments than the ring
        // holds: the earlier ones would be written over before they are sung,
        // and the count made a cast past the integer's range (billions of
        // segments cut in one frame).
        {0.0f, 100.0f, 60, 2000},
        {0.0f, 120.0f, 60, SVocalTrackAnalysis::kMaxSegments},
        {0.0f, 1.0e9f, 60, SVocalTrackAnalysis::kMaxSegments},
        {0.0f, 3.0e38f, 60, SVocalTrackAnalysis::kMaxSegments},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.end - c.start);
        SVocalNote n;
        n.start = c.start;
        n.end = c.end;
        n.lowPitch = n.highPitch = u8(c.pitch);
        EXPECT_EQ(VocalAnalysis::SegmentCount(n), c.segments);
    }
}

TEST_F(VocalAnalysisTest, PhrasesAndNotesComeFromTheChartWithTheirPlaces) {
    SChart chart;
    chart.Phrase(0.0f, 1.0f);
    chart.Note(0.1f, 0.22f, 60);
    chart.Note(0.5f, 0.59f, 62);
    chart.Phrase(2.0f, 3.0f);
    chart.Note(2.1f, 2.4f, VocalPitch::kRap);
    auto a = Analyse(chart);
    ASSERT_EQ(a->phraseCount, 2u);
    ASSERT_EQ(a->noteCount, 3u);
    EXPECT_EQ(a->phrases[0].noteCount, 2u);
    EXPECT_EQ(a->phrases[1].noteCount, 1u);
    EXPECT_EQ(a->phrases[1].phraseIndex, 1u);
    EXPECT_EQ(a->notes[0].phraseIndex, 0u);
    EXPECT_EQ(a->notes[1].indexInPhrase, 1u);
    EXPECT_EQ(a->notes[1].lastInPhrase, 1u);
    EXPECT_EQ(a->notes[0].lastInPhrase, 0u);
    EXPECT_EQ(a->notes[2].phraseIndex, 1u);
    EXPECT_TRUE(a->notes[2].IsRap());
    EXPECT_EQ(a->notes[0].lowPitch, 60u);
    EXPECT_EQ(a->notes[0].chartIndex, 1u);
    // Segments: 3 + 2 pitched in phrase 0, one rap in phrase 1.
    EXPECT_EQ(a->phrases[0].segmentCount, 5u);
    // In phrase 0, 0.12 seconds gives 3 segments and 0.09 gives 2, as 1.8 is rounded up. The rap
    // note's 0.3 seconds count as one.
    EXPECT_EQ(a->phrases[1].segmentCount, 1u);
    EXPECT_EQ(a->pitchedSegmentCount, 5u);
    EXPECT_EQ(a->rapNoteCount, 1u);
    EXPECT_EQ(a->totalSegments, 6u);
    // Phrase 0 at multiplier 1: 5 x (10 + 10); phrase 1 at 2: 40 x 2 + 10.
    EXPECT_EQ(a->maxScore, 5u * 20u + 90u);
}

// Back-to-back phrases share their boundary: the note that opens the second
// one on it is the second phrase's, not also the first one's.
TEST_F(VocalAnalysisTest, ANoteOnTheBoundaryOfBackToBackPhrasesOpensTheLaterOne) {
    SChart chart;
    chart.Phrase(0.0f, 1.0f);
    chart.Note(0.2f, 0.29f, 60);
    chart.Phrase(1.0f, 2.0f);
    chart.Note(1.0f, 1.09f, 62);
    chart.Note(1.5f, 1.59f, 64);
    auto a = Analyse(chart);
    ASSERT_EQ(a->phraseCount, 2u);
    ASSERT_EQ(a->noteCount, 3u);
    EXPECT_EQ(a->phrases[0].noteCount, 1u);
    EXPECT_EQ(a->phrases[1].noteCount, 2u);
    // Note 0 is the last of its phrase only if the note at 1.0 is not counted there as well.
    EXPECT_EQ(a->notes[0].lastInPhrase, 1u);
    EXPECT_EQ(a->notes[1].phraseIndex, 1u);
    EXPECT_EQ(a->notes[1].indexInPhrase, 0u);
    EXPECT_EQ(a->notes[1].lastInPhrase, 0u);
    EXPECT_EQ(a->notes[2].indexInPhrase, 1u);
    EXPECT_EQ(a->notes[2].lastInPhrase, 1u);
    EXPECT_EQ(a->phrases[0].segmentCount, 2u);
    EXPECT_EQ(a->phrases[1].segmentCount, 4u);
    // Phrase 0 at multiplier 1: 2 x (10 + 10); phrase 1 at 2: 4 x (20 + 10).
    EXPECT_EQ(a->maxScore, 2u * 20u + 4u * 30u);
    // A note on the end of a phrase that no later phrase opens stays its own.
    SChart last;
    last.Phrase(0.0f, 1.0f);
    last.Note(0.2f, 0.3f, 60);
    last.Note(1.0f, 1.05f, 62);
    auto b = Analyse(last);
    EXPECT_EQ(b->phrases[0].noteCount, 2u);
    EXPECT_EQ(b->notes[1].phraseIndex, 0u);
    EXPECT_EQ(b->notes[1].lastInPhrase, 1u);
}

TEST_F(VocalAnalysisTest, TheMaximumScoreWeightsPhrasesUpToFourAndSkipsOtherCodes) {
    SChart chart;
    for (u32 p = 0; p < 6; ++p) {
        const f32 t = f32(p) * 2.0f;
        chart.Phrase(t, t + 1.0f);
        chart.Note(t + 0.1f, t + 0.14f, 60);  // one segment
    }
    // Outside 256-384: a note of the chart, but worth nothing.
    chart.Code(20.0f, 20.5f, 200);
    auto a = Analyse(chart);
    // Six sung notes and the code 200 make seven. The code adds no segment, which is why
    // totalSegments stays at 6.
    EXPECT_EQ(a->noteCount, 7u);
    // Multipliers 1, 2, 3, 4, 4, 4.
    EXPECT_EQ(a->maxScore, (10u + 10u) + (20u + 10u) + (30u + 10u) + 3u * (40u + 10u));
    EXPECT_EQ(a->totalSegments, 6u);
    // The adapter's values decide.
    scoring.m_uSectionScore = 1;
    scoring.m_uHarmonicRichnessBonusScore = 0;
    // With one point per segment and no bonus, the sum is just the multipliers, 18.
    EXPECT_EQ(Analyse(chart)->maxScore, 1u + 2u + 3u + 4u + 4u + 4u);
}

TEST_F(VocalAnalysisTest, ANoteStartingInsideARapNoteScoresAsOneRapSegment) {
    SChart chart;
    chart.Phrase(0.0f, 2.0f);
    chart.Note(0.0f, 1.0f, VocalPitch::kRap);
    chart.Note(0.5f, 0.9f, 60);  // would be 8 pitched segments alone
    auto a = Analyse(chart);
    EXPECT_EQ(a->rapNoteCount, 2u);
    EXPECT_EQ(a->pitchedSegmentCount, 0u);
    // The second note begins at 0.5, inside the rap note, so its own pitch no longer counts. Both
    // score the rap value at multiplier 1: 2 x 50 = 100.
    EXPECT_EQ(a->maxScore, 2u * (40u + 10u));
}

TEST_F(VocalAnalysisTest, LargeChartsAreCutAtTheirCapacities) {
    SChart chart;
    // Both loops go past the capacities, so the extra phrases and notes must be dropped and not
    // written behind the arrays.
    for (u32 i = 0; i < 600; ++i) chart.Phrase(f32(i), f32(i) + 0.9f);
    for (u32 i = 0; i < 1600; ++i) chart.Note(f32(i) * 0.3f, f32(i) * 0.3f + 0.01f, 60);
    auto a = Analyse(chart);
    EXPECT_EQ(a->phraseCount, SVocalTrackAnalysis::kMaxPhrases);
    EXPECT_EQ(a->noteCount, SVocalTrackAnalysis::kMaxNotes);
    // Without markup nothing is analysed and the old figures stay.
    SVocalTrackAnalysis empty;
    // The 7 is a marker: markup was never set on this record, so AnalyseTrack has to return before
    // it clears the old results.
    empty.maxScore = 7;
    VocalAnalysis::AnalyseTrack(empty, &scoring);
    EXPECT_EQ(empty.maxScore, 7u);
}

TEST_F(VocalAnalysisTest, TheSegmentRingReplacesItsOldestSlotOnceFull) {
    SVocalTrackAnalysis a;
    // Three more than fit: the last three land in slots 0 to 2 and the write position ends at 3.
    // Slot 3 then holds the oldest segment, so reading a full ring in order starts at
    // segmentWrite.
    for (u32 i = 0; i < SVocalTrackAnalysis::kMaxSegments + 3; ++i) {
        SVocalSegment s;
        s.chartIndex = u16(i);
        a.AddSegment(s);
    }
    EXPECT_EQ(a.segmentCount, SVocalTrackAnalysis::kMaxSegments);
    EXPECT_EQ(a.segmentWrite, 3u);
    EXPECT_EQ(a.segments[0].chartIndex, u16(SVocalTrackAnalysis::kMaxSegments));
    EXPECT_EQ(a.segments[3].chartIndex, 3u);
}

TEST_F(VocalAnalysisTest, GatheringTakesTheNotesOverlappingTheWindowAtMostSixtyFour) {
    SChart chart;
    chart.Note(0.0f, 0.05f, 60);
    chart.Note(1.0f, 1.2f, 61);
    chart.Note(1.35f, 1.5f, 62);
    chart.Note(2.0f, 2.1f, 63);
    auto a = Analyse(chart);
    // The array has room for the most notes one call returns. Its pointers lead into the analysis
    // and are good only while that exists.
    const SVocalNote* out[SVocalTrackAnalysis::kMaxGathered];
    const struct {
        f32 t;
        std::vector<u8> pitches;
    } cases[] = {{1.24f, {61}}, {1.3f, {61, 62}}, {0.05f, {60}}, {1.7f, {}}, {2.15f, {63}}};
    // The window runs from t - 0.1 to t + 0.1. At 1.24 it is 1.14 to 1.34, which meets the note
    // from 1.0 to 1.2 but not the one starting at 1.35; at 1.3 it is 1.2 to 1.4 and touches both.
    // At 1.7 it falls between two notes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        const u32 n = VocalAnalysis::GatherNotesInWindow(*a, c.t, 0.1f, 0.1f, out);
        std::vector<u8> got;
        for (u32 i = 0; i < n; ++i) got.push_back(out[i]->lowPitch);
        EXPECT_EQ(got, c.pitches);
    }
    // The window does not reach before 0.
    SChart early;
    early.Note(0.0f, 0.0f, 60);
    // The window would begin at 0.05 - 1.0 = -0.95 and is cut to 0. The note has no length, and is
    // still gathered because it lies on that edge. Only the count is used, as the temporary
    // analysis is gone after this line.
    EXPECT_EQ(VocalAnalysis::GatherNotesInWindow(*Analyse(early), 0.05f, 1.0f, 0.0f, out), 1u);
    SChart crowded;
    for (u32 i = 0; i < 80; ++i) crowded.Note(0.0f, 1.0f, 60);
    EXPECT_EQ(VocalAnalysis::GatherNotesInWindow(*Analyse(crowded), 0.5f, 0.1f, 0.1f, out), 64u);
}

}  // namespace

namespace {

TEST(SingingModifiers, TheAdaptersStartAtTheirDefaultsAndTakeThePresentCloudValues) {
    CGameponentSinging_LogicParameterAdapter logic;
    CGameponentSinging_ScoringParameterAdapter scoring;
    EXPECT_STREQ(logic.GetKey(), "SingingModifiers");
    EXPECT_FLOAT_EQ(logic.m_fMaxCentsDeviation, 2.0f);
    EXPECT_FLOAT_EQ(logic.m_fPitchWindowLookAhead, 0.1f);
    EXPECT_EQ(scoring.m_uSectionScore, 10u);
    EXPECT_EQ(scoring.m_uRapSectionScore, 40u);
    EXPECT_EQ(scoring.m_uHarmonicRichnessBonusScore, 10u);
    EXPECT_FLOAT_EQ(scoring.m_fPhraseHitToIncreaseMultiplier, 50.0f);
    EXPECT_EQ(scoring.m_uMaxSingingMultiplier, 4u);
    // The parser works inside this buffer, so the string must be modifiable and has to live as
    // long as the document and its nodes.
    std::string text =
        "<SingingModifiers><SingingLogicModifiers><MaxCentsDeviationAllowed>0.5</MaxCentsDeviationAllowed>"
        "</SingingLogicModifiers><SingingScoringModifiers><RapSectionScore>55</RapSectionScore>"
        "<MaxMultiplier>6</MaxMultiplier><StarThresholds><Threshold Rating=\"3\" Value=\"42.5\"/>"
        "<Threshold Rating=\"9\" Value=\"1\"/><Threshold Rating=\"-1\" Value=\"1\"/></StarThresholds>"
        "</SingingScoringModifiers></SingingModifiers>";
    XmlDocument doc;
    doc.parse<0>(text.data());
    const XmlElement* section = doc.first_node("SingingModifiers");
    logic.OnCloudConfigChanged(section);
    scoring.OnCloudConfigChanged(section);
    EXPECT_FLOAT_EQ(logic.m_fMaxCentsDeviation, 0.5f);
    EXPECT_FLOAT_EQ(logic.m_fPitchWindowPrevious, 0.1f) << "absent: kept";
    EXPECT_EQ(scoring.m_uRapSectionScore, 55u);
    EXPECT_EQ(scoring.m_uSectionScore, 10u);
    EXPECT_EQ(scoring.m_uMaxSingingMultiplier, 6u);
    // Rating is the index into the thresholds. The entries for 9 and -1 lie outside the array and
    // must be skipped; the loop below shows that no other entry changed.
    EXPECT_FLOAT_EQ(scoring.m_afStarThresholds[3], 42.5f);
    for (u32 i : {0u, 1u, 2u, 4u, 5u}) EXPECT_FLOAT_EQ(scoring.m_afStarThresholds[i], 0.0f) << i;
    // A section without their child elements changes nothing.
    std::string other = "<SingingModifiers><Other/></SingingModifiers>";
    XmlDocument doc2;
    doc2.parse<0>(other.data());
    scoring.OnCloudConfigChanged(doc2.first_node());
    EXPECT_EQ(scoring.m_uRapSectionScore, 55u);
}

// A delivered threshold or modifier that is not finite leaves the value held:
// a NaN star threshold is never reached, so no song would earn that star.
TEST(SingingModifiers, ADeliveredValueThatIsNotFiniteLeavesTheValueHeld) {
    CGameponentSinging_LogicParameterAdapter logic;
    CGameponentSinging_ScoringParameterAdapter scoring;
    // Starting from values other than zero makes it visible that a rejected entry keeps what was
    // held and is not reset.
    scoring.m_afStarThresholds[1] = 10.0f;
    scoring.m_afPhraseThresholds[2] = 30.0f;
    // 1e39 is above the largest float, about 3.4e38, so it cannot be held as a finite value.
    // Rating 4 is valid and comes last in its list, to show that the bad entries before it do not
    // stop the reading.
    std::string text =
        "<SingingModifiers><SingingLogicModifiers><MaxCentsDeviationAllowed>nan</MaxCentsDeviationAllowed>"
        "</SingingLogicModifiers><SingingScoringModifiers>"
        "<PercentagePhraseHitToIncreaseMultiplier>inf</PercentagePhraseHitToIncreaseMultiplier>"
        "<StarThresholds><Threshold Rating=\"1\" Value=\"nan\"/><Threshold Rating=\"2\" Value=\"7FC00000\"/>"
        "<Threshold Rating=\"3\" Value=\"1e39\"/><Threshold Rating=\"4\" Value=\"60\"/></StarThresholds>"
        "<PhraseThresholds><Threshold Rating=\"2\" Value=\"-inf\"/></PhraseThresholds>"
        "</SingingScoringModifiers></SingingModifiers>";
    XmlDocument doc;
    doc.parse<0>(text.data());
    const XmlElement* section = doc.first_node("SingingModifiers");
    logic.OnCloudConfigChanged(section);
    scoring.OnCloudConfigChanged(section);
    EXPECT_FLOAT_EQ(logic.m_fMaxCentsDeviation, 2.0f);
    EXPECT_FLOAT_EQ(scoring.m_fPhraseHitToIncreaseMultiplier, 50.0f);
    EXPECT_FLOAT_EQ(scoring.m_afStarThresholds[1], 10.0f);
    EXPECT_FLOAT_EQ(scoring.m_afStarThresholds[2], 0.0f);
    EXPECT_FLOAT_EQ(scoring.m_afStarThresholds[3], 0.0f);
    EXPECT_FLOAT_EQ(scoring.m_afStarThresholds[4], 60.0f);
    EXPECT_FLOAT_EQ(scoring.m_afPhraseThresholds[2], 30.0f);
}

}  // namespace

namespace {

// The game's cloud configuration already holds its document when a song's
// singing gameponents are made: their adapters take its values at once, and
// a later document still reaches them.
TEST(SingingModifiers, AdaptersMadeAfterTheDocumentTakeItsValues) {
    ServiceRegistry registry;
    ASSERT_TRUE(CloudConfigFeatures::Register(registry));
    auto load = [](const char* cents, const char* rap) {
        const std::string doc = std::string("<Config><SingingModifiers><SingingLogicModifiers><MaxCentsDeviationAllowed>") +
                                cents +
                                "</MaxCentsDeviationAllowed></SingingLogicModifiers><SingingScoringModifiers>"
                                "<RapSectionScore>" +
                                rap + "</RapSectionScore></SingingScoringModifiers></SingingModifiers></Config>";
        return CloudConfig::Main().LoadText(doc.c_str(), doc.size(), "test");
    };
    ASSERT_TRUE(load("1.5", "70"));
    {
        // No document arrives between making these two and the first checks, so their values must
        // come from the one loaded before. The block ends their life before the last loads and the
        // registry's shutdown.
        CGameponentSinging_Logic logic;
        CGameponentSinging_Scoring scoring;
        EXPECT_TRUE(logic.GetLogicParameters().IsListening());
        EXPECT_FLOAT_EQ(logic.GetLogicParameters().m_fMaxCentsDeviation, 1.5f);
        EXPECT_FLOAT_EQ(logic.GetLogicParameters().m_fPitchWindowPrevious, 0.1f) << "absent: the default";
        // The logic gameponent has scoring parameters of its own next to the scoring gameponent's,
        // and both must pick up the value.
        EXPECT_EQ(logic.GetScoringParameters().m_uRapSectionScore, 70u);
        EXPECT_EQ(scoring.GetParameters().m_uRapSectionScore, 70u);
        EXPECT_EQ(scoring.GetParameters().m_uSectionScore, 10u);
        ASSERT_TRUE(load("0.5", "55"));
        EXPECT_FLOAT_EQ(logic.GetLogicParameters().m_fMaxCentsDeviation, 0.5f);
        EXPECT_EQ(scoring.GetParameters().m_uRapSectionScore, 55u);
    }
    // Gone, they are told nothing more.
    ASSERT_TRUE(load("1.0", "40"));
    // Leaves an empty document in place of the values 1.0 and 40 before the services shut down.
    // The 9 is the length of the text.
    CloudConfig::Main().LoadText("<Config/>", 9, "test");
    registry.Shutdown();
}

}  // namespace
