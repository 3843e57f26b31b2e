#include "singing_fixture.h"
#include "game/session/song_states.h"

using namespace Singing;

namespace {

// The logic gamehaviour's traits bound to a context over a chart.
class SingingTraits : public SingingTest {
protected:
    void SetUp() override {
        SingingTest::SetUp();
        analysis = std::make_unique<SVocalTrackAnalysis>();
        data.m_pAnalysis = analysis.get();
        data.m_pParameters = &parameters;
        data.m_pOutput = &output;
        output.count = 1;
    }
    void TearDown() override {
        behaviour.reset();
        SingingTest::TearDown();
    }
    void Build() {
        analysis->markup = &chart.queues;
        VocalAnalysis::AnalyseTrack(*analysis, &scoring);
        behaviour.reset(LoadGamehaviour(kLogicTraits, &data));
        ASSERT_NE(behaviour, nullptr);
        ASSERT_EQ(behaviour->Start(), 0u);
    }
    // One frame at song time t with the sample the microphone gave.
    void Frame(f32 t, const CSingerSingingAnalysisData& s) {
        clock->SetTime(t);
        data.m_analysis.m_aSingers[0] = s;
        behaviour->Update(1.0f / 60.0f);
    }
    u32 HitSegments() const {
        u32 n = 0;
        for (u32 i = 0; i < analysis->segmentCount; ++i) n += analysis->segments[i].hit;
        return n;
    }

    SChart chart;
    CGameponentSinging_LogicParameterAdapter parameters;
    CGameponentSinging_ScoringParameterAdapter scoring;
    std::unique_ptr<SVocalTrackAnalysis> analysis;
    CSingingGamehaviourData data;
    CGameponentSinging_LogicData output;
    std::unique_ptr<CGamehaviour> behaviour;
};

TEST_F(SingingTraits, PitchIsJudgedWithinTheToleranceFoldedByTheOctave) {
    chart.Note(1.0f, 2.0f, 60);
    Build();
    const struct {
        f32 sung;
        i32 detection;
        i32 hit;
    } cases[] = {
        {60.0f, 2, 1},  {61.9f, 2, 1}, {62.0f, 2, 0}, {58.1f, 2, 1}, {57.9f, 2, 0},
        {72.0f, 2, 1},  // an octave up
        {48.5f, 2, 1},  // an octave down, half a semitone off
        {73.9f, 2, 1},  {66.0f, 2, 0},
        {60.0f, 1, 0},  // not a pitched voice
        {60.0f, -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sung << " kind " << c.detection);
        Frame(1.5f, Sample(c.sung, c.detection));
        EXPECT_EQ(data.m_aPitch[0].hit, c.hit);
        EXPECT_FLOAT_EQ(output.singers[0].pitch, c.sung);
        EXPECT_EQ(output.singers[0].voiced, c.detection == 2 ? 1u : 0u);
    }
    EXPECT_FLOAT_EQ(FoldedSemitoneDistance(60.0f, 71.0f), 1.0f);
    EXPECT_FLOAT_EQ(FoldedSemitoneDistance(66.0f, 60.0f), 6.0f);
    // The cloud's tolerance takes effect at once.
    parameters.m_fMaxCentsDeviation = 0.5f;
    Frame(1.5f, Sample(60.6f, 2));
    EXPECT_EQ(data.m_aPitch[0].hit, 0);
}

// The chart's highest pitch, 128, is a byte above the signed range: it is
// matched as 128, not as a note far below.
TEST_F(SingingTraits, TheHighestChartPitchStaysUnsigned) {
    chart.Note(1.0f, 2.0f, 128);
    Build();
    ASSERT_EQ(analysis->noteCount, 1u);
    EXPECT_EQ(analysis->notes[0].lowPitch, 128u);
    EXPECT_EQ(analysis->notes[0].highPitch, 128u);
    const struct {
        f32 sung;
        i32 hit;
    } cases[] = {{128.0f, 1}, {116.5f, 1}, {124.0f, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sung);
        Frame(1.5f, Sample(c.sung, 2));
        EXPECT_EQ(data.m_aPitch[0].hit, c.hit);
    }
    EXPECT_EQ(analysis->segments[0].lowPitch, 128u) << "the segments keep the byte too";
}

TEST_F(SingingTraits, AnyVoiceNotesAndTheNoPitchSentinel) {
    chart.Note(1.0f, 2.0f, VocalPitch::kAnyVoice);
    Build();
    const struct {
        f32 sung;
        i32 detection;
        i32 hit;
    } cases[] = {{40.0f, 2, 1}, {90.0f, 2, 1}, {40.0f, 1, 0}, {0.0f, 2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sung);
        Frame(1.5f, Sample(c.sung, c.detection));
        EXPECT_EQ(data.m_aPitch[0].hit, c.hit);
    }
    // No note in the window: no hit, and before any judgement the word is -1.
    CSingingGamehaviourData fresh;
    EXPECT_EQ(fresh.m_aPitch[0].hit, -1);
    EXPECT_EQ(fresh.m_aRap[0].hit, -1);
    EXPECT_EQ(fresh.m_aPitch[0].noteClass, 255u);
    Frame(5.0f, Sample(60.0f, 2));
    EXPECT_EQ(data.m_aPitch[0].hit, 0);
}

// A silent sample (0 Hz) carries the no-note class 255 into the pitch
// result as the byte 255, and a sung one its class and octave.
TEST_F(SingingTraits, TheNoNoteClassReachesThePitchResultAsTheByte255) {
    chart.Note(1.0f, 2.0f, 69);
    Build();
    const struct {
        f32 hz;
        u8 noteClass, octave;
        i32 hit;
    } cases[] = {{0.0f, 255, 0, 0}, {440.0f, 9, 5, 1}, {261.63f, 0, 5, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hz);
        CSingerSingingAnalysisData sample;
        FrequencyToNote(sample.m_note, c.hz);
        sample.m_iDetection = c.hz > 0.0f ? SingingDetection::kVoiced : SingingDetection::kNone;
        Frame(1.5f, sample);
        EXPECT_EQ(data.m_aPitch[0].noteClass, c.noteClass);
        EXPECT_EQ(data.m_aPitch[0].octave, c.octave);
        EXPECT_EQ(data.m_aPitch[0].hit, c.hit);
    }
}

// The published analysis holds one singer: a second is refused, and a copy
// from a list whose count claims more takes only what fits.
TEST_F(SingingTraits, TheAnalysisListHoldsOneSingerAndCopiesNoMore) {
    CGameponentSingingAnalysisData list;
    EXPECT_EQ(list.m_uCount, 1u);
    EXPECT_FALSE(list.Append(Sample(60.0f, 2)));
    list.Clear();
    EXPECT_TRUE(list.Append(Sample(60.0f, 2)));
    EXPECT_FALSE(list.Append(Sample(62.0f, 2)));
    CGameponentSingingAnalysisData forged;
    forged.m_aSingers[0] = Sample(64.0f, 2);
    forged.m_uCount = 40;
    CGameponentSingingAnalysisData copy;
    copy.Receive(0, kEventArgPayload, 0, uptr(static_cast<IObject*>(&forged)));
    EXPECT_EQ(copy.m_uCount, CGameponentSingingAnalysisData::kCapacity);
    EXPECT_EQ(copy.m_aSingers[0].m_note.noteValue, 64.0f);
    CGameponentMicMicrophoneData other;
    copy.Receive(0, kEventArgPayload, 0, uptr(static_cast<IObject*>(&other)));
    EXPECT_EQ(copy.m_aSingers[0].m_note.noteValue, 64.0f) << "another class copies nothing";
}

TEST_F(SingingTraits, RapHitsOnlyWithTheRapFlagAndADetection) {
    chart.Note(1.0f, 2.0f, VocalPitch::kRap);
    Build();
    const struct {
        u8 rap;
        i32 detection;
        i32 hit;
    } cases[] = {{1, 1, 1}, {1, 2, 1}, {1, -1, 0}, {0, 2, 0}, {1, 3, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.rap) << " kind " << c.detection);
        Frame(1.5f, Sample(50.0f, c.detection, c.rap));
        EXPECT_EQ(data.m_aRap[0].hit, c.hit);
    }
}

TEST_F(SingingTraits, ALongFrameJudgesEverySegmentItPassed) {
    AddVocalist();
    chart.Note(0.0f, 0.2f, 60);  // four segments
    Build();
    Frame(0.01f, Sample(60.0f, 2));  // cuts the note
    ASSERT_EQ(analysis->segmentCount, 4u);
    EXPECT_EQ(HitSegments(), 1u);
    Frame(0.19f, Sample(60.0f, 2));  // one long frame
    EXPECT_EQ(HitSegments(), 4u);
    EXPECT_EQ(Vocal()->ScoreState().Record().GetNotesHit(), 4u);
    // The note is cut once.
    Frame(0.195f, Sample(60.0f, 2));
    EXPECT_EQ(analysis->segmentCount, 4u);
}

// A frame longer than a whole note still cuts and judges that note, in
// chart order with the notes around it.
TEST_F(SingingTraits, AFrameLongerThanANoteStillJudgesIt) {
    AddVocalist();
    chart.Note(0.0f, 0.1f, 60);   // two segments
    chart.Note(0.2f, 0.24f, 62);  // one, passed by the long frame
    chart.Note(0.4f, 0.5f, 60);   // two
    Build();
    Frame(0.01f, Sample(50.0f, 2));
    ASSERT_EQ(analysis->segmentCount, 2u);
    Frame(0.45f, Sample(50.0f, 2));  // one frame from inside the first note into the third
    ASSERT_EQ(analysis->segmentCount, 5u);
    const u16 order[] = {analysis->notes[0].chartIndex, analysis->notes[0].chartIndex, analysis->notes[1].chartIndex,
                         analysis->notes[2].chartIndex, analysis->notes[2].chartIndex};
    for (u32 i = 0; i < 5; ++i) EXPECT_EQ(analysis->segments[i].chartIndex, order[i]) << i;
    EXPECT_EQ(analysis->segments[2].judged, 1u);
    EXPECT_EQ(analysis->segments[2].hit, 0u);
    EXPECT_EQ(Vocal()->ScoreState().Record().GetNotesMissed(), 4u) << "both of the first note's, the passed one's, "
                                                                      "and the third's first";
}

TEST_F(SingingTraits, AMissedSegmentCanTurnHitButAHitIsNeverUndone) {
    AddVocalist();
    chart.Note(1.0f, 1.05f, 60);  // one segment
    Build();
    Frame(1.005f, Sample(50.0f, 2));
    ASSERT_EQ(analysis->segmentCount, 1u);
    const SVocalSegment& s = analysis->segments[0];
    EXPECT_EQ(s.judged, 1u);
    EXPECT_EQ(s.hit, 0u);
    EXPECT_EQ(Vocal()->ScoreState().Record().GetNotesMissed(), 1u);
    Frame(1.02f, Sample(50.0f, 2));  // missed again: counted once
    EXPECT_EQ(Vocal()->ScoreState().Record().GetNotesMissed(), 1u);
    Frame(1.03f, Sample(60.2f, 2));
    EXPECT_EQ(s.hit, 1u);
    EXPECT_NEAR(s.value, 0.2f, 1e-4f);
    Frame(1.04f, Sample(50.0f, 2));
    EXPECT_EQ(s.hit, 1u);
    EXPECT_EQ(Vocal()->ScoreState().Record().GetNotesHit(), 1u);
}

// A ruleset change starts a fresh gamehaviour in mid-song: it goes on from
// the ring as it stands instead of cutting and judging the song again.
TEST_F(SingingTraits, AGamehaviourStartedInMidSongGoesOnFromTheRing) {
    AddVocalist();
    chart.Note(1.0f, 1.19f, 60);  // four segments
    chart.Note(2.0f, 2.19f, 64);
    Build();
    for (f32 t : {1.01f, 1.06f, 1.11f}) Frame(t, Sample(50.0f, 2));
    ASSERT_EQ(analysis->segmentCount, 4u);
    EXPECT_EQ(HitSegments(), 0u);
    // Started again inside the first note, then sung right from the second.
    behaviour.reset(LoadGamehaviour(kLogicTraits, &data));
    ASSERT_NE(behaviour, nullptr);
    ASSERT_EQ(behaviour->Start(), 0u);
    Frame(1.12f, Sample(50.0f, 2));
    EXPECT_EQ(analysis->segmentCount, 4u) << "the current note is not cut twice";
    for (f32 t : {1.17f, 1.5f}) Frame(t, Sample(50.0f, 2));
    Frame(2.01f, Sample(64.0f, 2));
    EXPECT_EQ(analysis->segmentCount, 8u);
    EXPECT_EQ(HitSegments(), 1u) << "the first note's misses stay misses";
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(analysis->segments[i].hit, 0u) << i;
    EXPECT_EQ(analysis->segments[4].hit, 1u);
    EXPECT_EQ(Vocal()->ScoreState().Record().GetNotesHit(), 1u);
}

TEST_F(SingingTraits, WithoutAVocalistSegmentsAreCutButNotJudged) {
    chart.Note(0.0f, 0.1f, 60);
    Build();
    Frame(0.01f, Sample(60.0f, 2));
    EXPECT_EQ(analysis->segmentCount, 2u);
    EXPECT_EQ(HitSegments(), 0u);
    EXPECT_EQ(analysis->segments[0].judged, 0u);
}

TEST_F(SingingTraits, ThePhraseEndsOnceAndTheNextOneBecomesCurrent) {
    AddVocalist();
    chart.Phrase(0.0f, 1.0f);
    chart.Note(0.2f, 0.3f, 60);
    chart.Phrase(2.0f, 3.0f);
    chart.Note(2.2f, 2.3f, 60);
    Build();
    Frame(0.5f, Sample(60.0f, 2));
    EXPECT_EQ(output.singers[0].phraseComplete, 0u);
    Frame(1.0f, Sample(60.0f, 2));
    EXPECT_EQ(output.singers[0].phraseComplete, 1u);
    EXPECT_EQ(analysis->currentPhrase, 1u);
    EXPECT_EQ(analysis->phrases[0].done, 1u);
    Frame(1.1f, Sample(60.0f, 2));
    EXPECT_EQ(output.singers[0].phraseComplete, 0u);
    Frame(3.5f, Sample(60.0f, 2));
    EXPECT_EQ(output.singers[0].phraseComplete, 1u);
    Frame(4.0f, Sample(60.0f, 2));
    EXPECT_EQ(analysis->currentPhrase, 2u);
    EXPECT_EQ(output.singers[0].phraseComplete, 0u);
}

// The phrase trait on its own: nothing else clears the flag for it once
// the last phrase is behind.
TEST_F(SingingTraits, PastTheLastPhraseTheCompleteFlagClears) {
    AddVocalist();
    chart.Phrase(0.0f, 1.0f);
    chart.Note(0.2f, 0.3f, 60);
    analysis->markup = &chart.queues;
    VocalAnalysis::AnalyseTrack(*analysis, &scoring);
    CTraitSingingUpdatePhraseComplete trait;
    trait.Bind(&data, 0);
    const struct {
        f32 t;
        u8 complete;
        u32 current;
    } frames[] = {{0.5f, 0, 0}, {1.0f, 1, 1}, {1.1f, 0, 1}, {2.0f, 0, 1}};
    for (const auto& f : frames) {
        SCOPED_TRACE(f.t);
        clock->SetTime(f.t);
        EXPECT_EQ(trait.Update(1.0f / 60.0f), 0u);
        EXPECT_EQ(output.singers[0].phraseComplete, f.complete);
        EXPECT_EQ(analysis->currentPhrase, f.current);
    }
}

TEST_F(SingingTraits, BindingTakesOnlyASingingContext) {
    chart.Note(1.0f, 2.0f, 60);
    Build();
    CSingingScoringGamehaviourData other;
    CGamehaviourBindContext context;
    context.m_pOwner = &other;
    CGamehaviour::Bind(behaviour.get(), context);
    data.m_aPitch[0].hit = 7;
    Frame(1.5f, Sample(60.0f, 2));
    EXPECT_EQ(data.m_aPitch[0].hit, 7) << "an object of another class counts as absent";
}

}  // namespace
