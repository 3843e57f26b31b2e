#include "game/component/gameponent_set.h"
#include "game/config/game_config.h"
#include "game/payload/track_payloads.h"
#include "game/rules/singing_gameponents.h"
#include "game/rules/singing_microphone.h"
#include "game/stage/song_session_hosts.h"
#include "input/input_manager.h"
#include "platform/sound/sound_engine.h"
#include "singing_fixture.h"
#include "tests/audio/audio_fixture.h"

#include <algorithm>
#include <cmath>

using namespace Singing;

namespace {

// Handlers run inside Post: the tests check the logic straight after this returns, with no Update
// between. The payload points at the chart's own queues, so tests declare the chart before the
// logic and it outlives it.
void PostMarkup(const SChart& chart, i32 track = 0) {
    CEventDataPostMarkupLoaded e;
    e.m_iMarkupValue = track;
    e.m_apMarkup[0] = &chart.queues;
    EventManager::Instance().Post(CEventName("EVENT_TRACK_POST_MARKUP_LOADED"), SEventArg::Payload(&e));
}

// With counts false the logic stays inactive for the song, which is how the tests tell a judged
// song from one that is merely playing.
void PostSongBegin(bool counts, i32 track = 0) {
    CEventDataSongBegin e;
    e.m_bStageSong = counts;
    e.m_iSessionValue = track;
    EventManager::Instance().Post(CEventName("EVENT_SONG_BEGIN"), SEventArg::Payload(&e));
}

void Post(const char* name) { EventManager::Instance().Post(CEventName(name), SEventArg()); }

// Pairs the logic's traits, run in the order of kLogicTraits, with a scoring gamehaviour of a
// single trait. The tests compare GetRunning() with these two pointers to tell which ruleset is in
// force.
Pointer<CRuleset> SingingRuleset() {
    Pointer<CRuleset> r(new CRuleset());
    r->m_pLogic = LoadGamehaviour(kLogicTraits);
    r->m_pScoring = LoadGamehaviour({"CTraitSingingScoringCalculateScore"});
    return r;
}

// A sung tone: a fundamental with two softer harmonics, then silence.
std::vector<f32> Tone(f32 hz, f32 seconds, f32 silence, u32 rate = 48000) {
    // Silence must not be negative, or the tone's loop would write past the end of this buffer.
    // The zero fill is the silence itself.
    std::vector<f32> out(size_t((seconds + silence) * f32(rate)), 0.0f);
    // For 1.6 s at 48000 Hz the first 76800 samples carry the tone.
    const size_t n = size_t(seconds * f32(rate));
    for (size_t i = 0; i < n; ++i) {
        const f64 t = f64(i) / rate;
        // The three amplitudes add up to 0.34 at most, so the sum stays within full scale and the
        // waveform is not clipped.
        out[i] = f32(0.25 * std::sin(2 * M_PI * hz * t) + 0.06 * std::sin(4 * M_PI * hz * t) +
                     0.03 * std::sin(6 * M_PI * hz * t));
    }
    return out;
}

// The singing fixture's players and clock beside the audio layer with its
// microphone on a real input manager.
class SingingGameponents : public AudioFixture {
protected:
    // A failed ASSERT here makes the test framework skip the test's body but still run TearDown,
    // so TearDown has to cope with a set-up that stopped half way.
    void SetUp() override {
        AudioFixture::SetUp();
        // The event manager is process-wide and TearDown does not destroy it, so a later test may
        // find it already initialised.
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        GameplayRegistration::EnsureRegistered();
        SInputManagerDesc desc;
        ASSERT_NE(InputManager::Create(&desc), nullptr);
        players = CGamePlayers::Create();
        clock = CreateGameTimeRecord();
    }
    void TearDown() override {
        // The statistics were built on a player, so they go before the players are destroyed
        // below.
        stats.reset();
        CGameAudio::Destroy();  // the microphone leaves its port first
        InputManager::Destroy();
        GameConfig::Destroy();
        DestroyGameTimeRecord();
        CGamePlayers::Destroy();
        AudioFixture::TearDown();
    }
    // The caller uses the returned player's index to choose a ruleset slot instead of assuming
    // one. Assigning stats builds the new object before the old one is destroyed, so tests that
    // add a vocalist per round reset stats and remove the players between rounds.
    CPlayer* AddVocalist() {
        CPlayer* p = players->AddPlayer(1, 1u << kRoleVocals, 7);
        p->Activate();
        stats = std::make_unique<CPlayerStatistics>(p);
        return p;
    }
    // Creates the configuration on first use, and later calls change only the mode. Call it before
    // a gameponent's Initialise, since the tests expect the mode to show in IsEnabled() right
    // after that.
    void CyberSing(i32 mode) {
        if (!GameConfig::Get()) GameConfig::Create();
        GameConfig::Get()->CyberSingMode = mode;
    }
    // The name keeps only the whole hertz, so 554.37 gives tone554.wav, and two tones with the
    // same whole part would share a file. The tone lasts 1.6 s, followed by 1 s of silence.
    std::string WriteTone(f32 hz) {
        const std::vector<f32> tone = Tone(hz, 1.6f, 1.0f);
        const std::string path = File("tone" + std::to_string(int(hz)) + ".wav");
        WriteMonoWav(path, 48000, tone);
        return path;
    }
    // The audio layer with its microphone fed from the file.
    void StartSound(const std::string& captureWav) {
        // The settings take a raw character pointer and callers pass temporaries, so the member
        // keeps the path alive after this call returns.
        m_capture = captureWav;
        Snd::SInitSettings s;
        s.pCaptureWav = m_capture.c_str();
        StartAudio({{"m.bnk", "bank M\nsound S input\nevent E play=S\n"}}, s);
        // A failed ASSERT in a helper leaves only the helper; the calling test goes on.
        ASSERT_NE(CMicrophonePeripheral::Get(), nullptr);
    }

    // Players and clock are plain pointers to objects that TearDown destroys through their own
    // Destroy functions; do not delete them here.
    CGamePlayers* players = nullptr;
    CGameTimeRecord* clock = nullptr;
    std::unique_ptr<CPlayerStatistics> stats;
    std::string m_capture;
};

// Follows one logic through a whole life: markup, a song that is not judged, one that is, a
// ruleset change, the end of the song, and losing and regaining the markup. The steps build on
// each other, so their order matters.
TEST_F(SingingGameponents, TheLogicAnalysesTheChartAtSongBeginAndRunsTheVocalistsRules) {
    CPlayer* v = AddVocalist();
    SChart chart;
    chart.Phrase(0.0f, 1.0f);
    // The segment counts expected in these tests fit pieces of 0.05 s with a shorter remainder.
    // This note of 0.12 s gives three: 0.1 to 0.15, 0.15 to 0.2 and 0.2 to 0.22.
    chart.Note(0.1f, 0.22f, 60);
    CGameponentSinging_Logic logic;
    ASSERT_EQ(logic.Initialise(nullptr), 0u);
    EXPECT_STREQ(logic.GetOutput().GetPublishName(), SingingEvents::kLogicPublish);
    EXPECT_EQ(logic.GetRegistry().Find("Singing Logic Parameters"), &logic.GetLogicParameters());
    Pointer<CRuleset> ruleset = SingingRuleset();
    logic.GetRulesetInput().SetSlot(u32(v->GetPlayerIndex()), ruleset);
    PostMarkup(chart);
    ASSERT_EQ(logic.GetRunning(), ruleset->m_pLogic) << "the first markup starts the vocalist's gamehaviour";
    EXPECT_EQ(logic.GetAnalysis()->noteCount, 0u) << "analysed only when the song begins";
    PostSongBegin(false);
    EXPECT_FALSE(logic.IsActive()) << "a song that does not count is not judged";
    PostSongBegin(true);
    EXPECT_TRUE(logic.IsActive());
    EXPECT_EQ(logic.GetAnalysis()->noteCount, 1u);
    // The maximum, three segments at 20 points, is known at song begin from the notes alone. The
    // segments themselves are cut later, in an update.
    EXPECT_EQ(logic.GetAnalysis()->maxScore, 3u * 20u);
    EXPECT_EQ(logic.GetOutput().analysis, logic.GetAnalysis());
    // The HUD's block of the judged vocalist, as a subscriber receives it.
    CGameponentSinging_LogicData received;
    // The payload travels as an integer, so the cast to IObject* comes first and settles which
    // base address is handed over.
    received.Receive(0, kEventArgPayload, 0, uptr(static_cast<IObject*>(&logic.GetOutput())));
    ASSERT_EQ(received.blockCount, 1u);
    // The same address is expected, so a subscriber reads the logic's own block rather than a
    // copy, and the block must live as long as it is read.
    ASSERT_EQ(received.blocks, &logic.GetHUDBlock());
    ASSERT_EQ(received.blocks->notes.size(), 1u);
    EXPECT_FLOAT_EQ(received.blocks->notes[0].start, 0.1f);
    EXPECT_FLOAT_EQ(received.blocks->notes[0].end, 0.22f);
    EXPECT_FLOAT_EQ(received.blocks->notes[0].pitch, 60.0f);
    ASSERT_EQ(received.blocks->phrases.size(), 1u);
    EXPECT_FLOAT_EQ(received.blocks->phrases[0].end, 1.0f);
    EXPECT_FALSE(received.blocks->hasMarkup);
    // A ruleset change for the vocalist's slot restarts its gamehaviour in the next update.
    Pointer<CRuleset> other = SingingRuleset();
    logic.GetRulesetInput().SetSlot(u32(v->GetPlayerIndex()), other);
    clock->SetTime(0.15f);
    logic.Update(1.0f / 60.0f);
    EXPECT_EQ(logic.GetRunning(), other->m_pLogic);
    EXPECT_EQ(logic.GetAnalysis()->segmentCount, 3u) << "the new gamehaviour cut the note";
    // Active and enabled are separate states: the song's end clears the first, the loss of the
    // markup the second, and the markup's return restores only what it took away.
    Post("EVENT_SONG_END");
    EXPECT_FALSE(logic.IsActive());
    Post("EVENT_VOCAL_MARKUP_UNAVAILABLE");
    EXPECT_FALSE(logic.IsEnabled());
    Post("EVENT_VOCAL_MARKUP_AVAILABLE");
    EXPECT_TRUE(logic.IsEnabled());
    logic.Shutdown();
    EXPECT_EQ(logic.GetRunning(), nullptr);
}

// The rules that the first markup started are the ones the first song's
// ruleset change would start again: they go on as they are, judging once
// per update, so the phrase's end reaches the scoring.
TEST_F(SingingGameponents, TheRulesStartedAtTheMarkupRunOncePerUpdateInTheSong) {
    CPlayer* v = AddVocalist();
    SChart chart;
    chart.Phrase(0.0f, 1.0f);
    // A note of 0.09 s makes two segments, hence the two misses expected at the end.
    chart.Note(0.1f, 0.19f, 60);
    CGameponentSinging_Logic logic;
    ASSERT_EQ(logic.Initialise(nullptr), 0u);
    Pointer<CRuleset> ruleset = SingingRuleset();
    logic.GetRulesetInput().SetSlot(u32(v->GetPlayerIndex()), ruleset);
    PostMarkup(chart);
    ASSERT_EQ(logic.GetRunning(), ruleset->m_pLogic);
    PostSongBegin(true);
    // Stands in for the microphone: a voiced pitch of 50 against a note at 60, so no segment can
    // be hit.
    logic.GetGamehaviourData().m_analysis.m_aSingers[0] = Sample(50.0f, SingingDetection::kVoiced);
    u32 completions = 0;
    // Frames 0 to 72 run the clock to 1.2 s. The phrase ends at 1.0 s, in frame 60, and the twelve
    // updates after it would reveal a completion reported again.
    for (u32 frame = 0; frame <= 72; ++frame) {
        clock->SetTime(f32(frame) / 60.0f);
        logic.Update(1.0f / 60.0f);
        // Summing the flag catches both errors: 0 if the completion was lost, 2 or more if it
        // stayed up or was raised again.
        completions += logic.GetOutput().singers[0].phraseComplete;
    }
    EXPECT_EQ(logic.GetRunning(), ruleset->m_pLogic);
    EXPECT_EQ(logic.GetAnalysis()->currentPhrase, 1u);
    EXPECT_EQ(completions, 1u) << "the update in which the phrase ended says so";
    EXPECT_EQ(stats->GetVocalStatistics()->ScoreState().Record().GetNotesMissed(), 2u) << "each segment missed once";
    logic.Shutdown();
}

// Checks two separate reasons for not running: first no vocalist at all, then a vocalist whose
// slot is empty. The chart is posted again after the player joins, because the markup event is
// what starts the rules.
TEST_F(SingingGameponents, WithoutAVocalistOrRulesNothingRuns) {
    SChart chart;
    chart.Note(0.1f, 0.2f, 60);
    CGameponentSinging_Logic logic;
    logic.Initialise(nullptr);
    PostMarkup(chart);
    PostSongBegin(true);
    EXPECT_EQ(logic.GetRunning(), nullptr);
    EXPECT_EQ(logic.GetAnalysis()->maxScore, 0u) << "analysed only when a gamehaviour runs";
    AddVocalist();
    PostMarkup(chart);
    EXPECT_EQ(logic.GetRunning(), nullptr) << "the vocalist's slot has no ruleset";
    logic.Shutdown();
}

TEST_F(SingingGameponents, TheScoringResetsThePlayerAtSongBeginAndStartsItsRules) {
    CPlayer* v = AddVocalist();
    CGameponentSinging_Scoring scoring;
    ASSERT_EQ(scoring.Initialise(nullptr), 0u);
    EXPECT_STREQ(scoring.GetOutput().GetPublishName(), SingingEvents::kScoringPublish);
    // Marks the output with values that a fresh one would not hold. Song begin must clear the
    // score but keep the best streak, so the 99 goes and the 4 stays.
    scoring.GetOutput().singers[0].score = 99;
    scoring.GetOutput().singers[0].bestStreak = 4;
    scoring.Update(1.0f / 60.0f);
    EXPECT_EQ(scoring.GetRunning(), nullptr) << "inactive before the song";
    PostSongBegin(true);
    EXPECT_EQ(scoring.GetOutput().singers[0].score, 0u);
    EXPECT_EQ(scoring.GetOutput().singers[0].multiplier, 1u);
    EXPECT_EQ(scoring.GetOutput().singers[0].bestStreak, 4u);
    Pointer<CRuleset> ruleset = SingingRuleset();
    // Filled only after the song began, so it is the next update, not the event, that picks up the
    // rules.
    scoring.GetRulesetInput().SetSlot(u32(v->GetPlayerIndex()), ruleset);
    scoring.Update(1.0f / 60.0f);
    EXPECT_EQ(scoring.GetRunning(), ruleset->m_pScoring);
    scoring.Shutdown();
}

// A song left in the middle of a phrase: the next song's first phrase
// counts only its own hits.
TEST_F(SingingGameponents, EachSongsPhraseCountsOnlyItsOwnHits) {
    // The scoring is tested without a logic: the test owns the analysis and does the logic's work
    // of cutting segments and marking hits.
    CPlayer* v = AddVocalist();
    SChart chart;
    chart.Phrase(0.0f, 5.0f);
    chart.Note(0.1f, 0.14f, 60);
    chart.Note(0.2f, 0.24f, 60);
    CGameponentSinging_Scoring scoring;
    ASSERT_EQ(scoring.Initialise(nullptr), 0u);
    Pointer<CRuleset> ruleset = SingingRuleset();
    scoring.GetRulesetInput().SetSlot(u32(v->GetPlayerIndex()), ruleset);
    SVocalTrackAnalysis analysis;
    scoring.GetLogicInput().analysis = &analysis;
    // The chart of each song with its two segments, the first one sung.
    auto song = [&] {
        // Assigning over the same object clears it but keeps its address, so the pointer already
        // given to the scoring stays valid for the next song.
        analysis = SVocalTrackAnalysis();
        analysis.markup = &chart.queues;
        VocalAnalysis::AnalyseTrack(analysis, &scoring.GetParameters());
        // Each note lasts only 0.04 s, so one segment per note is enough.
        for (u32 i = 0; i < analysis.noteCount; ++i) {
            SVocalSegment seg;
            seg.chartIndex = analysis.notes[i].chartIndex;
            seg.start = analysis.notes[i].start;
            seg.end = analysis.notes[i].end;
            analysis.AddSegment(seg);
        }
        analysis.segments[0].hit = analysis.segments[0].judged = 1;
        PostSongBegin(true);
        // Lies between the first note's end at 0.14 and the second's start at 0.2. The phrase runs
        // to 5.0, so the song is always left in the middle of it.
        clock->SetTime(0.15f);
        scoring.Update(1.0f / 60.0f);
    };
    for (int n = 0; n < 2; ++n) {
        SCOPED_TRACE(n);
        song();
        // One of two segments is hit, so 50. A hit carried over from the first song would lift the
        // second round above that.
        EXPECT_FLOAT_EQ(scoring.GetOutput().singers[0].phrasePercentage, 50.0f);
        Post("EVENT_SONG_END");
    }
    scoring.Shutdown();
}

// Every song, not only the first, raises the multiplier for a phrase sung
// well: the rules run once per update in each of them.
TEST_F(SingingGameponents, EachSongsWellSungPhraseRaisesTheMultiplierOnce) {
    CPlayer* v = AddVocalist();
    SChart chart;
    chart.Phrase(0.0f, 1.0f);
    chart.Note(0.1f, 0.14f, 60);
    CGameponentSinging_Scoring scoring;
    ASSERT_EQ(scoring.Initialise(nullptr), 0u);
    Pointer<CRuleset> ruleset = SingingRuleset();
    scoring.GetRulesetInput().SetSlot(u32(v->GetPlayerIndex()), ruleset);
    SVocalTrackAnalysis analysis;
    CGameponentSinging_LogicData& logic = scoring.GetLogicInput();
    logic.analysis = &analysis;
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        analysis = SVocalTrackAnalysis();
        analysis.markup = &chart.queues;
        VocalAnalysis::AnalyseTrack(analysis, &scoring.GetParameters());
        SVocalSegment seg;
        seg.chartIndex = analysis.notes[0].chartIndex;
        seg.start = analysis.notes[0].start;
        seg.end = analysis.notes[0].end;
        seg.hit = seg.judged = 1;
        analysis.AddSegment(seg);
        PostSongBegin(true);
        // The flag is still set from the round before and would end the new phrase at once.
        logic.singers[0].phraseComplete = 0;
        // The note is over and the phrase is not, so this update rates the phrase before the next
        // one ends it.
        clock->SetTime(0.5f);
        scoring.Update(1.0f / 60.0f);
        ASSERT_FLOAT_EQ(scoring.GetOutput().singers[0].phrasePercentage, 100.0f);
        // The phrase ends, as the logic's phrase trait reports it.
        ++analysis.currentPhrase;
        // The phrase index and the flag have to change together, as the pair describes one event:
        // the phrase before the index has just ended.
        logic.singers[0].phraseComplete = 1;
        clock->SetTime(1.0f);
        scoring.Update(1.0f / 60.0f);
        const CGameponentSinging_ScoringPlayerData& p = scoring.GetOutput().singers[0];
        // Song begin puts the multiplier back to 1, so each round must reach exactly 2. Rules run
        // twice in an update, or a multiplier kept from the last song, would give more.
        EXPECT_EQ(p.multiplier, 2u);
        EXPECT_EQ(p.streak, 1u);
        EXPECT_EQ(p.phraseResult, 1u);
        Post("EVENT_SONG_END");
    }
    scoring.Shutdown();
}

// With a vocals calibration either way, two back-to-back phrases sung in
// full both rate 100 %: a hit at the edge between them counts for the
// phrase it belongs to.
TEST_F(SingingGameponents, WithAVocalsCalibrationEachPhraseCountsAllItsHits) {
    for (const f32 vocalsMs : {-200.0f, 0.0f, 200.0f}) {
        SCOPED_TRACE(vocalsMs);
        // The statistics refer to the player of the last round, so they go before the players do.
        stats.reset();
        players->RemoveAllPlayers();
        CPlayer* v = AddVocalist();
        CConfigTimeCalibration calibration;
        // The third value is the vocals' offset in milliseconds; the other two stay neutral so
        // that only the vocals are shifted.
        const f32 record[IGameTimeCalibration::kValues] = {0.0f, 0.0f, vocalsMs};
        calibration.SetRecord(record);
        // Takes the address of a local, which is why the end of the round installs null before the
        // object goes out of scope.
        IGameTimeCalibration::Install(&calibration);
        SChart chart;
        chart.Phrase(0.0f, 1.0f);
        // Ends at 1.0, exactly where the next phrase and its note begin. A shift of 200 ms either
        // way therefore moves judgements across the edge between the two phrases.
        chart.Note(0.5f, 1.0f, 60);
        chart.Phrase(1.0f, 2.0f);
        chart.Note(1.0f, 1.5f, 60);
        CGameponentSinging_Logic logic;
        CGameponentSinging_Scoring scoring;
        ASSERT_EQ(logic.Initialise(nullptr), 0u);
        ASSERT_EQ(scoring.Initialise(nullptr), 0u);
        Pointer<CRuleset> ruleset = SingingRuleset();
        logic.GetRulesetInput().SetSlot(u32(v->GetPlayerIndex()), ruleset);
        scoring.GetRulesetInput().SetSlot(u32(v->GetPlayerIndex()), ruleset);
        PostMarkup(chart);
        PostSongBegin(true);
        logic.GetGamehaviourData().m_analysis.m_aSingers[0] = Sample(60.0f, SingingDetection::kVoiced);
        std::vector<f32> rated;
        // Runs to 3.0 s, a second past the last phrase, so that its result arrives even with the
        // 200 ms shift.
        for (u32 frame = 0; frame <= 180; ++frame) {
            clock->SetTime(f32(frame) / 60.0f);
            logic.Update(1.0f / 60.0f);
            // Replaces the listener group. It sits between the two updates so that the scoring
            // works on what the logic found in this same frame.
            scoring.GetLogicInput().Receive(0, kEventArgPayload, 0, uptr(static_cast<IObject*>(&logic.GetOutput())));
            // Read before the scoring updates, so what is collected is the percentage standing
            // just before the update that reports the phrase's result.
            const f32 percent = scoring.GetOutput().singers[0].phrasePercentage;
            scoring.Update(1.0f / 60.0f);
            if (scoring.GetOutput().singers[0].phraseResult) rated.push_back(percent);
        }
        EXPECT_EQ(rated, (std::vector<f32>{100.0f, 100.0f}));
        // Starts at 1 and rises once for each of the two phrases.
        EXPECT_EQ(scoring.GetOutput().singers[0].multiplier, 3u);
        scoring.Shutdown();
        logic.Shutdown();
        IGameTimeCalibration::Install(nullptr);
    }
}

// A phrase's last segments judged only in the update that ends it still
// count for it: a frame hitch across the phrase's end, or a last segment
// too short for any frame to land in, left a phrase sung in full short of
// 100 % (a one-segment phrase at 0 %, which broke the multiplier).
TEST_F(SingingGameponents, HitsJudgedAsThePhraseEndsCountForIt) {
    // In the first case the frames jump from 0.99 to 1.06, clean over a note from 1.0 to 1.04. In
    // the second the note from 1.002 to 1.107 leaves a last segment of 1.102 to 1.107, which falls
    // between the frames at 1.1 and 1.1167.
    const f32 sixty = 1.0f / 60.0f;
    const struct {
        const char* what;
        f32 start, end;  // the phrase and its one note
        std::vector<f32> frames;
    } cases[] = {
        {"a frame hitch across the end of a one-segment phrase", 1.0f, 1.04f, {0.9f, 0.95f, 0.99f, 1.06f, 1.08f, 1.1f}},
        {"a last segment no frame lands in", 1.002f, 1.107f, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        stats.reset();
        players->RemoveAllPlayers();
        CPlayer* v = AddVocalist();
        SChart chart;
        chart.Phrase(c.start, c.end);
        chart.Note(c.start, c.end, 60);
        CGameponentSinging_Logic logic;
        CGameponentSinging_Scoring scoring;
        ASSERT_EQ(logic.Initialise(nullptr), 0u);
        ASSERT_EQ(scoring.Initialise(nullptr), 0u);
        Pointer<CRuleset> ruleset = SingingRuleset();
        logic.GetRulesetInput().SetSlot(u32(v->GetPlayerIndex()), ruleset);
        scoring.GetRulesetInput().SetSlot(u32(v->GetPlayerIndex()), ruleset);
        // Only a phrase sung in full rates 5.
        const f32 thresholds[] = {0.0f, 10.0f, 20.0f, 30.0f, 40.0f, 100.0f};
        // Set before the song begins. With 100 as the top step, a single segment left out of the
        // count would lower the rating below 5.
        std::copy(std::begin(thresholds), std::end(thresholds), scoring.GetParameters().m_afPhraseThresholds);
        PostMarkup(chart);
        PostSongBegin(true);
        logic.GetGamehaviourData().m_analysis.m_aSingers[0] = Sample(60.0f, SingingDetection::kVoiced);
        std::vector<f32> frames = c.frames;
        // An empty list means steady frames at 60 per second, here from 0.9 s to 1.2 s.
        if (frames.empty())
            for (u32 frame = 54; frame <= 72; ++frame) frames.push_back(f32(frame) * sixty);
        std::vector<u32> rated;
        for (const f32 t : frames) {
            clock->SetTime(t);
            logic.Update(sixty);
            scoring.GetLogicInput().Receive(0, kEventArgPayload, 0, uptr(static_cast<IObject*>(&logic.GetOutput())));
            scoring.Update(sixty);
            if (scoring.GetOutput().singers[0].phraseResult) rated.push_back(scoring.GetOutput().singers[0].phraseRating);
        }
        const SVocalTrackAnalysis& a = *logic.GetAnalysis();
        u32 scored = 0;
        // Counts a segment only if it was both hit and taken up by the scoring, so a hit judged
        // too late to be counted shows up as a shortfall.
        for (u32 i = 0; i < a.segmentCount; ++i) scored += a.segments[i].hit && a.segments[i].scored;
        EXPECT_EQ(scored, a.totalSegments) << "every segment sung and scored";
        // Comparing the whole list also checks that the phrase was reported exactly once.
        EXPECT_EQ(rated, std::vector<u32>{5u});
        EXPECT_EQ(scoring.GetOutput().singers[0].multiplier, 2u);
        EXPECT_EQ(scoring.GetOutput().singers[0].streak, 1u);
        scoring.Shutdown();
        logic.Shutdown();
    }
}

// Byte 0 of the output tells whether a microphone is connected, byte 1 reads 1 while the capture
// runs. Several updates follow each change, so an event posted per update instead of per change
// would show in the log.
TEST_F(SingingGameponents, TheMicrophonePostsEachConnectionChangeOnce) {
    CEventLog log({"EVENT_MIC_CONNECTED", "EVENT_MIC_DISCONNECTED"});
    CGameponentMic mic;
    ASSERT_EQ(mic.Initialise(nullptr), 0u);
    EXPECT_TRUE(mic.IsEnabled());
    mic.Update(1.0f / 60.0f);
    EXPECT_EQ(mic.GetMicrophoneOutput().GetByte(0), 0u);
    EXPECT_TRUE(log.posts.empty());
    StartSound(WriteTone(440.0f));
    for (int i = 0; i < 3; ++i) mic.Update(1.0f / 60.0f);
    EXPECT_EQ(mic.GetMicrophoneOutput().GetByte(0), 1u);
    EXPECT_EQ(log.posts, std::vector<std::string>{"EVENT_MIC_CONNECTED"});
    // Start request: the capture opens on port 0 and runs.
    Post("EVENT_START_CONNECTED_MICS_REQUESTED");
    mic.Update(1.0f / 60.0f);
    EXPECT_TRUE(mic.GetCapture().IsOpen());
    EXPECT_TRUE(mic.GetCapture().IsRunning());
    mic.Update(1.0f / 60.0f);
    EXPECT_EQ(mic.GetMicrophoneOutput().GetByte(1), 1u);
    Post("EVENT_STOP_CONNECTED_MICS_REQUESTED");
    // No update comes between the request and this check: stopping takes effect within the event
    // itself.
    EXPECT_FALSE(mic.GetCapture().IsOpen());
    CGameAudio::Destroy();  // unplugged
    for (int i = 0; i < 3; ++i) mic.Update(1.0f / 60.0f);
    EXPECT_EQ(log.posts, (std::vector<std::string>{"EVENT_MIC_CONNECTED", "EVENT_MIC_DISCONNECTED"}));
    mic.Shutdown();
}

// The capture of a microphone unplugged while it ran listened to a
// microphone that is gone: the one plugged in next is heard again.
TEST_F(SingingGameponents, AMicrophonePluggedInAgainIsHeardAgain) {
    // The sound layer starts before the gameponent, so the microphone is already there when the
    // capture is requested.
    StartSound(WriteTone(440.0f));
    CGameponentMic mic;
    ASSERT_EQ(mic.Initialise(nullptr), 0u);
    Post("EVENT_START_CONNECTED_MICS_REQUESTED");
    mic.Update(1.0f / 60.0f);
    ASSERT_TRUE(mic.GetCapture().IsRunning());
    CGameAudio::Destroy();  // unplugged in mid-song
    for (int i = 0; i < 3; ++i) mic.Update(1.0f / 60.0f);
    EXPECT_FALSE(mic.GetMicrophoneOutput().IsConnected());
    // No second start request follows: the capture has to come back on its own once the microphone
    // is found again.
    StartSound(WriteTone(440.0f));  // plugged in again
    // 800 stereo frames, which is 1/60 s at 48000 Hz, so sound and game advance in step.
    std::vector<f32> mix(800 * 2);
    bool voiced = false;
    // One second in all, well inside the tone's 1.6 s. Rendering comes first because it is what
    // moves the capture forward for the update to read.
    for (int frame = 0; frame < 60; ++frame) {
        Snd::RenderFrames(mix.data(), 800);
        mic.Update(1.0f / 60.0f);
        voiced = voiced || mic.GetAnalysisOutput().m_aSingers[0].m_iDetection == SingingDetection::kVoiced;
    }
    EXPECT_TRUE(mic.GetMicrophoneOutput().IsConnected());
    EXPECT_TRUE(mic.GetCapture().IsRunning());
    EXPECT_NE(CMicrophonePeripheral::Get()->GetStateWord() & CMicrophonePeripheral::STATE_CAPTURING, 0u);
    EXPECT_TRUE(voiced) << "the tone reaches the analysis";
    mic.Shutdown();
}

// No Update is called here, so opening and closing the capture must happen while the activation
// itself is handled.
TEST_F(SingingGameponents, AVocalistsActivationOpensTheCaptureAndAGuitaristsDoesNot) {
    StartSound(WriteTone(440.0f));
    CGameponentMic mic;
    mic.Initialise(nullptr);
    CPlayer* guitarist = players->AddPlayer(0, 1u << kRoleGuitar, 3);
    CPlayer* singer = players->AddPlayer(1, 1u << kRoleVocals, 4);
    // The index has to be in place before the singer activates, since that is the moment the
    // capture opens. The ASSERT below fails the test if the player has no microphone data.
    if (CPlayerDataMicrophone* m = singer->Find<CPlayerDataMicrophone>()) m->m_iMicrophoneIndex = 0;
    ASSERT_NE(singer->Find<CPlayerDataMicrophone>(), nullptr);
    guitarist->Activate();
    EXPECT_FALSE(mic.GetCapture().IsOpen());
    singer->Activate();
    EXPECT_TRUE(mic.GetCapture().IsRunning());
    guitarist->Deactivate();
    EXPECT_TRUE(mic.GetCapture().IsRunning()) << "a guitarist leaving leaves the capture alone";
    singer->Deactivate();
    EXPECT_FALSE(mic.GetCapture().IsOpen());
    mic.Shutdown();
}

TEST_F(SingingGameponents, InCyberSingModeTheMicrophoneIsOffAndTheStandInPublishes) {
    const struct {
        i32 mode;
        bool micEnabled, standInEnabled;
    } cases[] = {{0, true, false}, {1, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        CyberSing(c.mode);
        CGameponentMic mic;
        CGameponentCyberSing standIn;
        EXPECT_EQ(mic.Initialise(nullptr), 0u);
        EXPECT_EQ(standIn.Initialise(nullptr), 0u);
        EXPECT_EQ(mic.IsEnabled(), c.micEnabled);
        EXPECT_EQ(standIn.IsEnabled(), c.standInEnabled);
        EXPECT_STREQ(mic.GetAnalysisOutput().GetPublishName(), MicEvents::kPublishMic);
        if (c.standInEnabled) {
            EXPECT_STREQ(standIn.GetOutput().GetPublishName(), MicEvents::kPublishCyberSing);
            EXPECT_EQ(standIn.GetOutput().m_aSingers[0].m_iDetection, SingingDetection::kNone);
        }
        mic.CheckMicConnection();
        EXPECT_EQ(mic.GetMicrophoneOutput().IsConnected(), c.mode != 0) << "the stand-in counts as connected";
        mic.Shutdown();
    }
}

// A WAV of a sung tone through the sound kit's capture, the microphone's
// analyser and the singing judgement.
TEST_F(SingingGameponents, ASungToneIsJudgedAgainstTheChartNote) {
    // 440 Hz is the charted A4. 880 Hz is the same note an octave higher and must count too, so
    // the octave does not matter. 554.37 Hz lies four semitones above A4 and must miss.
    const struct {
        f32 hz;
        bool hits;
    } cases[] = {{440.0f, true}, {880.0f, true}, {554.37f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hz);
        CPlayer* v = AddVocalist();
        StartSound(WriteTone(c.hz));
        SChart chart;
        chart.Phrase(0.0f, 2.0f);
        chart.Note(0.3f, 1.5f, 69);  // A4: 24 segments
        CGameponentMic mic;
        CGameponentSinging_Logic logic;
        CGameponentSinging_Scoring scoring;
        CGameponentSet set;
        ASSERT_EQ(set.Initialise(4, nullptr), 0u);
        for (CGameponent_Base* g : std::initializer_list<CGameponent_Base*>{&mic, &logic, &scoring})
            ASSERT_EQ(set.Add(g), 0u);
        // The inputs are linked to the group before it subscribes, and from then on the outputs
        // reach them through events instead of the direct Receive used in the tests above.
        ASSERT_EQ(logic.LinkInputs(set.GetListenerGroup()), 0u);
        ASSERT_EQ(scoring.LinkInputs(set.GetListenerGroup()), 0u);
        ASSERT_EQ(set.GetListenerGroup().SubscribeAll(), 0u);
        Pointer<CRuleset> ruleset = SingingRuleset();
        logic.GetRulesetInput().SetSlot(u32(v->GetPlayerIndex()), ruleset);
        scoring.GetRulesetInput().SetSlot(u32(v->GetPlayerIndex()), ruleset);
        Post("EVENT_START_CONNECTED_MICS_REQUESTED");
        PostMarkup(chart);
        PostSongBegin(true);
        std::vector<f32> mix(800 * 2);
        // 150 frames are 2.5 s: past the tone's end at 1.6 s and the phrase's end at 2.0 s, yet
        // still within the roughly 2.6 s of the file.
        for (u32 frame = 0; frame < 150; ++frame) {
            Snd::RenderFrames(mix.data(), 800);  // the capture hears 1/60 s
            clock->SetTime(f32(frame) / 60.0f);
            set.Update(1.0f / 60.0f);
        }
        const SVocalTrackAnalysis& a = *logic.GetAnalysis();
        ASSERT_EQ(a.segmentCount, 24u);
        u32 hit = 0;
        for (u32 i = 0; i < a.segmentCount; ++i) hit += a.segments[i].hit;
        if (c.hits) {
            // Leaves room for four of the 24 segments to miss, as real analysis of a tone need not
            // catch its first moments.
            EXPECT_GE(hit, 20u);
            EXPECT_GT(scoring.GetOutput().singers[0].score, 0u);
            EXPECT_EQ(logic.GetOutput().singers[0].voiced, 0u) << "silence after the tone";
            EXPECT_EQ(scoring.GetOutput().singers[0].multiplier, 2u) << "the phrase, sung, raised it";
        } else {
            EXPECT_EQ(hit, 0u);
            EXPECT_EQ(scoring.GetOutput().singers[0].score, 0u);
        }
        // The last frame is at 149/60, about 2.48 s, so the phrase's result from around 2.0 s must
        // no longer be reported. Adding 0u makes the value a plain unsigned number for the
        // comparison.
        EXPECT_EQ(scoring.GetOutput().singers[0].phraseResult + 0u, 0u);
        // Undone in reverse: subscriptions, gameponents, sound, then the statistics before their
        // player. The next round then starts the sound layer anew with another file.
        set.GetListenerGroup().UnsubscribeAll();
        set.Shutdown();
        CGameAudio::Destroy();
        stats.reset();
        players->RemoveAllPlayers();
    }
}

}  // namespace
