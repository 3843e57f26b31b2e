// The performance recorder over a played song: a real gem stream built
// from a chart, the guitar data's hits and misses frame by frame with the
// chord states the judgement leaves, the real player and its statistics,
// the song and vanta events as the rules post them, and the upload into
// the online user storage through the real file transfer helper.
#include "core/string/paths.h"
#include "game/payload/player_payloads.h"
#include "game/payload/track_payloads.h"
#include "multiplayer/online_file_transfer_helper.h"
#include "multiplayer/zeruzevuras/zeruzevura_performance_recorder.h"
#include "storage/fs/file_system_manager.h"
#include "storage/save/user_storage.h"
#include "tests/scoring/telemetry_stats_fixture.h"
#include "tests/storage/temp_dir.h"
#include "tests/support/wall_wait.h"
#include "tests/zeruzevura/simulation_fixture.h"

#include <cfloat>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {

using ZeruzevuraTest::SChart;
// Drives a performance recorder through simulated songs and checks how each is folded into the
// player's profile. A test lays out a chart, feeds judged gems frame by frame while events set the
// clock and the vanta state, then posts the lead-out, at which the song is merged if enough of it
// was played. The recorder reads the guitar data, track data and autoplay flag through pointers,
// so the tests steer it by changing those members. Commit then adds the score per reference and
// starts the upload, which runs as the helper is updated. Two tests at the top check the learning
// formulas alone.
constexpr u64 kUserId = 42;
// Used as an index into the pattern tables and, as 64 * from + to, into the transition table.
// Green alone is pattern 1.
constexpr u32 kGreenMask = 1;

TEST(ZeruzevuraLearning, ATransitionWeighsLessTheLaterItsGemFollows) {
    struct SCase {
        f32 dt, weight;
    } cases[] = {{0.05f, 2.0f}, {0.1f, 2.0f}, {1.55f, 1.0f}, {2.9f, 0.0689655f}, {3.0f, 0.0f}, {4.0f, 0.0f}};
    for (const SCase& c : cases) EXPECT_NEAR(ZeruzevuraLearning::TransitionWeight(c.dt), c.weight, 1e-5f) << c.dt;
}

TEST(ZeruzevuraLearning, TheScorePerReferenceHoldsItsNeighboursWithinTheSpacing) {
    CZeruzevuraSettings settings(nullptr);
    struct SCase {
        u32 intensity;
        f32 x, weight;
        f32 before[5], after[5];
    } cases[] = {
        // Intensity 3 with the default ratio (0.1 to 0.3) and multiplier (1 to 5).
        {3, 2.0f, 0.5f, {1, 1, 1, 1, 1}, {1.5f, 1.5f, 1.5f, 0.45f, 0.135f}},
        {3, 1.0f, 1.0f, {9, 4, 1, 0.2f, 0.01f}, {9, 4, 1, 0.2f, 0.02f}},  // inside the spacing: kept
        {1, 1.0f, 1.0f, {1, 1, 1, 1, 1}, {1, 0.3f, 0.09f, 0.027f, 0.0081f}},
        {5, 0.5f, 1.0f, {1, 1, 1, 1, 1}, {1, 1, 1, 1, 0.5f}},
        {0, 3.0f, 1.0f, {1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}},  // no intensity: nothing
    };
    for (const SCase& c : cases) {
        f32 e[5];
        // The fold works in place, so it gets a copy of the case's values.
        std::copy(std::begin(c.before), std::end(c.before), e);
        ZeruzevuraLearning::FoldScorePerReference(e, c.intensity, c.x, c.weight, settings.GetIntensityModSpacingRatio(),
                                                  settings.GetIntensityModSpacingMultiplier());
        for (u32 i = 0; i < 5; ++i) EXPECT_NEAR(e[i], c.after[i], 1e-5f) << c.intensity << " " << i;
    }
}

class RecorderTest : public TelemetryStatsTest {
protected:
    void SetUp() override {
        TelemetryStatsTest::SetUp();
        // The documents path must be set before the mount, so that the user storage lies in the
        // temporary directory.
        Platform::SetDocumentsPath(dir.Path().string().c_str());
        files = std::make_unique<FileSystemManager>(nullptr);
        ASSERT_EQ(CUserStorageFilesystem::Mount(files.get(), nullptr), 0u);
        helper = new OnlineFileTransferHelper();
        IRegistered* r = helper;
        ASSERT_EQ(registry.RegisterFeature(OnlineFileTransferHelper::kKey, &r), 1u);
        stream = std::make_unique<CGemStream>(&gemStates[0], &gemStates[1], &chordStates[0], &chordStates[1],
                                              ZeruzevuraLimits::kGems, false);
        guitar.count = 1;
        guitar.guitarists[0].m_iPlayerIndex = 0;
        guitar.guitarists[0].m_pGemStream = stream.get();
        // The recorder looks at the same chord states that Frame writes, which is how it knows
        // whether the gem before was hit.
        guitar.guitarists[0].m_pChordStates = &chordStates[0];
        trackData.m_fStartGameTime = 0.0f;
        // With a track of 10 s, coverage is the sampled seconds divided by 10.
        trackData.m_fEndGameTime = 10.0f;
        // The autoplay flag is passed by address, so a test can switch it between songs without a
        // new recorder.
        recorder = std::make_unique<CZeruzevuraPerformanceRecorder>(0, &guitar, &trackData, &autoplayed, "", kUserId,
                                                                    &settingsCloud);
        recorder->Start(nullptr);
    }
    void TearDown() override {
        // The recorder goes first, since it points at the stream and uses the registered services.
        // The file system follows the registry, and the documents path is reset once nothing uses
        // the directory.
        recorder.reset();
        stream.reset();
        registry.Shutdown();
        files.reset();
        Platform::SetDocumentsPath(nullptr);
        TelemetryStatsTest::TearDown();
    }
    // Gems 0.5 s apart from 1 s on, all green.
    void Chart(u32 gems) {
        chart = SChart();
        chart.Singles(ZeruzevuraTest::kGreen, 1.0f, 0.5f, gems);
        song = chart.Song(false);
        stream->BuildAllChords(song.m_gems, -FLT_MAX, FLT_MAX, 0);
        const i32 slots[CGemStream::kWindows] = {0, -1};
        stream->BeginSong(song.m_gems, 1, slots, false);
        // Clears every chord's judgement, as a song starts with nothing hit or missed.
        for (u32 k = 0; k < gems; ++k) chordStates[0].SetState(i32(k), 0);
    }
    // One frame: the gem judged (as hit or missed) this frame, if any.
    void Frame(f32 step, i32 gem = -1, bool hit = true) {
        CGuitaristData& g = guitar.guitarists[0];
        // The counts are reset each frame. Without this, a gem judged once would be counted again
        // in every later frame.
        g.hitCount = g.missCount = 0;
        if (gem >= 0) {
            if (hit) {
                g.hits[0].m_iChordIndex = gem;
                g.hits[0].m_uValid = 1;
                g.hitCount = 1;
            } else {
                g.misses[0].m_iChordIndex = gem;
                g.misses[0].m_uValid = 1;
                g.missCount = 1;
            }
        }
        recorder->SampleWith(step, step);
        // The judgement leaves the chord's state for the gems after it.
        if (gem >= 0) chordStates[0].SetState(gem, hit ? 5 : 4);
    }
    // A song of n gems, the first `hits` hit and the rest missed, over
    // `seconds` of sampled play; then the lead-out.
    // The score and best streak are the song's figures in the player's
    // statistics, set once the song has begun.
    void PlaySong(u32 gems, u32 hits, f32 seconds, u32 frames = 100, i32 score = 0, u32 streak = 0) {
        BeginStageSong();
        if (!state->IsAttached()) state->Attach("TST0001");
        Play(score, 4, streak, hits, gems - hits);
        const f32 step = seconds / f32(frames);
        // Gem f is judged in frame f and the remaining frames are empty play that only adds time.
        // With fewer frames than gems, the last gems are never judged.
        for (u32 f = 0; f < frames; ++f) Frame(step, f < gems ? i32(f) : -1, f < hits);
        Post("EVENT_STATE_LEADOUT_ENTER");
    }
    void Vanta(const char* name, f32 time, i32 playerIndex = 0, i32 power = -1) {
        // The event carries no time of its own here, so the clock is moved first. Delays and
        // durations come from these clock values.
        clock->SetTime(time);
        CEventDataGuitarPlayerVantaPower e;
        e.m_iPlayerIndex = playerIndex;
        e.m_tSlotInfo.m_iPowerID = power;
        Post(name, &e);
    }
    // Valid only while the recorder holds a profile; after Stop, GetProfile returns null.
    CZeruzevuraProfile& Profile() { return *recorder->GetProfile(); }

    // Declared first and so destroyed last, after the members that may have files in it.
    TempDir dir;
    std::unique_ptr<FileSystemManager> files;
    ServiceRegistry registry;
    // A plain pointer for the tests to watch and update; the fixture never deletes it.
    OnlineFileTransferHelper* helper = nullptr;
    CloudConfig settingsCloud{"RecorderSettings"};
    CGemStateTable gemStates[2];
    CChordStateTable chordStates[2];
    std::unique_ptr<CGemStream> stream;
    SChart chart;
    SZeruzevuraSong song;
    CGuitarGameponentData guitar;
    CGameponentDataTrack trackData;
    bool autoplayed = false;
    std::unique_ptr<CZeruzevuraPerformanceRecorder> recorder;
};

TEST_F(RecorderTest, APlayedSongIsFoldedIntoTheProfileAtTheLeadOut) {
    Chart(12);
    // A full copy, needed because the untouched pattern rates are random and have no fixed value
    // to compare with.
    const CZeruzevuraProfile fresh = Profile();
    PlaySong(12, 9, 9.0f, 100, 5000, 9);
    ASSERT_TRUE(recorder->IsMerged());
    const CZeruzevuraPerformanceRecorder::SSong& s = recorder->GetSong();
    EXPECT_NEAR(s.coverage, 0.9f, 1e-5f);
    // Gems 1 to 8 hit, 9 to 11 missed (gem 0 counts for nothing).
    EXPECT_FLOAT_EQ(s.hits[kGreenMask], 8.0f);
    EXPECT_FLOAT_EQ(s.misses[kGreenMask], 3.0f);
    const f32 w = ZeruzevuraLearning::TransitionWeight(0.5f);
    EXPECT_NEAR(s.hitWeights[kGreenMask][kGreenMask], 8 * w, 1e-4f);
    // A miss adds weight only if the gem before it was hit. Gem 9 follows the hit gem 8; gems 10
    // and 11 follow misses.
    EXPECT_NEAR(s.missWeights[kGreenMask][kGreenMask], w, 1e-4f) << "only the first miss follows a hit";
    EXPECT_NEAR(s.difficultyTime[4], 9.0f, 1e-4f);
    // One song: the weight is its whole coverage.
    EXPECT_NEAR(Profile().m_fWeight, 0.9f, 1e-5f);
    // The profile had no weight before, so the song's own rate, 8 of 11, replaces the random one
    // completely.
    EXPECT_NEAR(Profile().m_afPatternRates[kGreenMask], 8.0f / 11.0f, 1e-5f);
    const f32 r = 9 * w / 500.0f;
    // Transitions move more slowly. With w about 1.724, r is 15.517 / 500 = 0.031, so the default
    // 0.5 goes 0.5155 of the way to 8/9 and ends near 0.7005.
    EXPECT_NEAR(Profile().m_afTransitionRates[64 * kGreenMask + kGreenMask], 0.5f + (r + 1.0f) / 2.0f * (8.0f / 9.0f - 0.5f),
                1e-5f);
    EXPECT_EQ(Profile().m_afPatternRates[2], fresh.m_afPatternRates[2]) << "a pattern not played stays";
    EXPECT_NEAR(Profile().m_afDifficultyShares[4], 1.0f, 1e-5f);
    EXPECT_NEAR(Profile().m_afDifficultyShares[0], 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(Profile().m_fStreak, 9.0f);
    EXPECT_NEAR(Profile().m_fScorePercent, 50.0f, 1e-4f) << "5000 of the reference 10000";
    // No vanta power: the activations move towards 0, the rest stays.
    EXPECT_FLOAT_EQ(Profile().m_fVantaActivations, 0.0f);
    EXPECT_FLOAT_EQ(Profile().m_fVantaMultiplier, 2.0f);
    EXPECT_FLOAT_EQ(Profile().m_fVantaDelay, 10.0f);
    EXPECT_FLOAT_EQ(Profile().m_fVantaDuration, 4.0f);
    EXPECT_EQ(Profile().m_iVantaPowerId, -1);
    EXPECT_EQ(Profile().m_uPlayerCardId, u32(-1)) << "the player's own cosmetics are not kept";
    for (u32 m : Profile().m_auModifiers) EXPECT_EQ(m, 1u) << "no modifier data";
    EXPECT_EQ(Profile().m_uStreakPerMultiplierLevel, 10u);
    EXPECT_EQ(Profile().m_uMaxMultiplier, 4u);
}

TEST_F(RecorderTest, ASecondFullSongIsFoldedWithHalfTheWeight) {
    Chart(12);
    PlaySong(12, 12, 10.0f);
    ASSERT_TRUE(recorder->IsMerged());
    const f32 first = Profile().m_afPatternRates[kGreenMask];
    EXPECT_FLOAT_EQ(first, 1.0f);
    // The first song left every chord marked as hit. They are cleared so that the second starts
    // unjudged.
    for (u32 k = 0; k < 12; ++k) chordStates[0].SetState(i32(k), 0);
    PlaySong(12, 6, 10.0f);
    ASSERT_TRUE(recorder->IsMerged());
    EXPECT_FLOAT_EQ(Profile().m_fWeight, 2.0f);
    // The weights are now 1 old and 1 new, so the rate moves by half. Gem 0 is not counted, which
    // leaves 5 hits of 11, and 1 goes to about 0.727.
    EXPECT_NEAR(Profile().m_afPatternRates[kGreenMask], first + 0.5f * (5.0f / 11.0f - first), 1e-5f);
}

TEST_F(RecorderTest, TooLittlePlayAnAutoplayedSongOrNoProfileFoldNothing) {
    Chart(12);
    struct SCase {
        const char* what;
        f32 seconds;
        u32 frames;
        // The first case uses a single frame of 7 s, so that coverage is exactly 7 / 10, with no
        // rounding error from adding up a hundred steps. That value is still too little to merge.
        bool autoplay;
    } cases[] = {{"coverage 0.7", 7.0f, 1, false}, {"coverage 0.5", 5.0f, 100, false}, {"autoplayed", 10.0f, 100, true}};
    for (const SCase& c : cases) {
        const CZeruzevuraProfile before = Profile();
        autoplayed = c.autoplay;
        PlaySong(12, 12, c.seconds, c.frames);
        EXPECT_FALSE(recorder->IsMerged()) << c.what;
        // The whole packed record is compared, so a partial fold of any field would show.
        EXPECT_TRUE(Profile().Pack() == before.Pack()) << c.what;
    }
    autoplayed = false;
    recorder->Stop();
    PlaySong(12, 12, 10.0f);
    EXPECT_FALSE(recorder->IsMerged()) << "stopped: nothing is heard";
    EXPECT_EQ(recorder->GetProfile(), nullptr);
}

TEST_F(RecorderTest, VantaSectionsAndActivationsOfTheLocalPlayerAreAveraged) {
    Chart(12);
    BeginStageSong();
    Vanta("EVENT_VANTAPOWER_SECTION_COMPLETED", 2.0f);
    Vanta("EVENT_VANTAPOWER_SECTION_FAILED", 2.5f);
    Vanta("EVENT_VANTAPOWER_SECTION_COMPLETED", 2.5f, 1);  // another player's
    // The delay of 1 s runs from the completed section at 2.0, not from the failed one at 2.5.
    Vanta("EVENT_VANTAPOWER_ACTIVATED", 3.0f, 0, 77);
    state->SetMultiplier(3);
    Frame(0.1f);
    state->SetMultiplier(2);
    Frame(0.1f);
    Vanta("EVENT_VANTAPOWER_DEACTIVATED", 7.0f);
    // Set after the deactivation, so the 4 must not count: the highest multiplier stays at the 3
    // seen while the power was active.
    state->SetMultiplier(4);
    // With the two frames above this makes 100 frames of 0.1 s, the full 10 s. The song therefore
    // has enough coverage to merge, and its averages replace the defaults.
    for (int i = 0; i < 98; ++i) Frame(0.1f);
    const CZeruzevuraPerformanceRecorder::SSong& s = recorder->GetSong();
    EXPECT_EQ(s.activations, 1u);
    EXPECT_FLOAT_EQ(s.averageDelay, 1.0f);
    EXPECT_FLOAT_EQ(s.averageDuration, 4.0f);
    EXPECT_FLOAT_EQ(s.highestMultiplier, 3.0f) << "only while active";
    EXPECT_EQ(s.sectionCount, 2u);
    Post("EVENT_STATE_LEADOUT_ENTER");
    ASSERT_TRUE(recorder->IsMerged());
    EXPECT_FLOAT_EQ(Profile().m_fVantaActivations, 1.0f);
    EXPECT_FLOAT_EQ(Profile().m_fVantaDelay, 1.0f);
    EXPECT_FLOAT_EQ(Profile().m_fVantaDuration, 4.0f);
    EXPECT_FLOAT_EQ(Profile().m_fVantaMultiplier, 3.0f);
    // Section results are stored in the order they came: the completed one as 1, the failed one as
    // 0. The other player's section takes no place.
    EXPECT_FLOAT_EQ(Profile().m_afSectionRates[0], 1.0f);
    EXPECT_FLOAT_EQ(Profile().m_afSectionRates[1], 0.0f);
    EXPECT_EQ(Profile().m_iVantaPowerId, 77);
}

TEST_F(RecorderTest, CommitAddsTheScorePerReferenceAndUploadsACopy) {
    Chart(12);
    SScheduledTrack scheduled;
    scheduled.m_iIntensity = 3;
    // The intensity is read through the track data, and 3 selects entry 2 of the score table.
    trackData.m_pScheduledTrack = &scheduled;
    PlaySong(12, 12, 10.0f, 100, 8000, 12);
    ASSERT_TRUE(recorder->IsMerged());
    // The tracker commits once the song has ended, which detaches the score
    // record from the track; its figures must still count.
    EndStageSong(true);
    ASSERT_FALSE(state->IsAttached());
    recorder->Commit();
    // x = 0.8 with the weight 1 held to the default lerp ratio (0 to 1).
    EXPECT_NEAR(Profile().m_afScorePerReference[2], 0.8f, 1e-5f);
    // Entry 3 is held to at most 0.3 of entry 2: 0.3 * 0.8 = 0.24. Entry 1 stays at 1, as it
    // already lies between 0.8 and 4.
    EXPECT_NEAR(Profile().m_afScorePerReference[3], 0.24f, 1e-5f);
    EXPECT_NEAR(Profile().m_afScorePerReference[1], 1.0f, 1e-5f);
    ASSERT_TRUE(recorder->GetWriter().IsBusy());
    // Packed after Commit and before the change below, so it is what the upload must contain.
    const std::string sent = Profile().Pack();
    Profile().m_fWeight = 99.0f;  // the upload is a copy
    // The file work runs in real time, so the helper is updated until its last entry has gone.
    // Reading the file earlier could find it incomplete.
    ASSERT_TRUE(WaitWallTime([&] { return helper->GetCount() == 0; }, [&] { helper->Update(0.016f); }));
    std::string native;
    ASSERT_TRUE(UserStorage::ResolvePath("/UserStorage/ZeruzevuraProfile?userid=42&visibility=public", native));
    std::ifstream in(native, std::ios::binary);
    // The stream iterators take the bytes as they are, zeros and line ends included. The extra
    // parentheses keep the line from being parsed as a function declaration.
    const std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(stored, sent);
}

}  // namespace
