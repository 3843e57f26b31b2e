// A zeruzevura from assignment to its published result: its profile read
// from the real "/UserStorage" mount, the target it fixes, the bisection on
// the worker thread under the shipped rules, and the turns nine share.
// Every score is a multiple of 75 (see simulation_test.cpp): with ten notes
// and no modifier tables the multiplier stays at 1, so h hits score 75 h.
#include "core/string/paths.h"
#include "game/rules/zeruzevura_gameponents.h"
#include "multiplayer/zeruzevuras/zeruzevura.h"
#include "storage/fs/file_system_manager.h"
#include "storage/save/user_storage.h"
#include "tests/storage/temp_dir.h"
#include "tests/support/wall_wait.h"
#include "tests/zeruzevura/simulation_fixture.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

namespace {

using namespace ZeruzevuraTest;

constexpr u32 kPerNote = 75;

// A song as a track would hand it over.
class CSongOf final : public IZeruzevuraSongSource {
public:
    void CaptureSong(SZeruzevuraSong& out) override { out = song; }
    SZeruzevuraSong song;
};

// One published result as the delegate received it. The 99 defaults match no slot or difficulty
// expected here, so a field left unfilled cannot pass for a delivered one.
struct SResult {
    u32 slot = 99;
    std::vector<u32> timeline;
    u32 result = 0, percent = 0, streak = 0, difficulty = 99;
};

class ZeruzevuraTest : public RulesTest {
protected:
    void SetUp() override {
        RulesTest::SetUp();
        Platform::SetDocumentsPath(dir.Path().string().c_str());
        files = std::make_unique<FileSystemManager>(nullptr);
        ASSERT_EQ(CUserStorageFilesystem::Mount(files.get(), nullptr), 0u);
        // The registry receives this object. The fixture keeps a plain pointer to update it and to
        // count its transfers, and never deletes it.
        helper = new OnlineFileTransferHelper();
        IRegistered* r = helper;
        ASSERT_EQ(registry.RegisterFeature(OnlineFileTransferHelper::kKey, &r), 1u);
        rulesets.m_apRulesets[0] = ruleset;
        rulesets.m_apRulesets[1] = ruleset;
        // Cleared so that no zeruzevura finds a ruleset change waiting at its first update. The
        // ruleset test raises the flag itself.
        for (bool& changed : rulesets.m_abChanged) changed = false;
        shared.m_pSongSource = &source;
        shared.m_pRulesets = &rulesets;
        shared.m_pTurns = &turns;
        shared.m_pWorker = &worker;
        shared.m_pLock = &lock;
        shared.m_pConfig = &config;
        chart.Singles(kGreen, 1.0f, 1.0f, 10);
        source.song = chart.Song();
        // Far beyond the last note, so a search is not cut short for lack of time. Tests that want
        // that cut lower this value or configure a minimum above 600.
        source.song.m_fEndGameTime = 600.0f;
    }
    void TearDown() override {
        // The zeruzevuras go first, while the registry, the file system, the worker and the lock
        // they were given still exist.
        zeruzevuras.clear();
        registry.Shutdown();
        files.reset();
        Platform::SetDocumentsPath(nullptr);
        RulesTest::TearDown();
    }

    // The returned reference stays valid when later calls grow the vector, since the vector holds
    // pointers. It ends at zeruzevuras.clear(), which some tests call between cases.
    CZeruzevura& Make(u32 slot, bool force = false) {
        zeruzevuras.push_back(std::make_unique<CZeruzevura>(slot, shared, force));
        CZeruzevura& z = *zeruzevuras.back();
        z.SetResultDelegate(CZeruzevura::ResultDelegate(this, &ZeruzevuraTest::OnResult));
        return z;
    }
    void OnResult(u32 slot, const u32* timeline, u32 count, u32 result, u32 percent, u32 streak, u32 difficulty) {
        SResult r;
        r.slot = slot;
        // Only a pointer and a count arrive, so the values are copied here for the checks made
        // after the call.
        r.timeline.assign(timeline, timeline + count);
        r.result = result;
        r.percent = percent;
        r.streak = streak;
        r.difficulty = difficulty;
        results.push_back(r);
    }
    // Frames of every zeruzevura and the helper until done holds.
    template <class Done>
    bool Frames(Done done) {
        // Wall time is needed because the searches run on a real worker thread. Within these tests
        // file reads are advanced by the helper's update, so a test that updates only a zeruzevura
        // leaves its read pending.
        return WaitWallTime(done, [&] {
            for (auto& z : zeruzevuras) z->Update(0.016f);
            helper->Update(0.016f);
        });
    }
    // The state is compared for equality, so wait for one that lasts, such as ready or done. A
    // state entered and left within a single update would be missed.
    bool ReachState(CZeruzevura& z, u32 state) {
        return Frames([&] { return z.GetState() == state; });
    }
    // Assigned and ready to start.
    void Ready(CZeruzevura& z, u64 user, f32 skill = 0.5f, u32 seed = 77) {
        z.Assign(user, skill, seed);
        // A failed assertion leaves only this helper, not the test that called it. The same holds
        // for Play, Put and Section.
        ASSERT_TRUE(ReachState(z, CZeruzevura::kReady));
    }
    void Play(CZeruzevura& z, u32 target) {
        // The target and the cleared abort flag are set before the start request, so the update
        // that sees the request finds both in place. The zeruzevura must be ready; to play again,
        // take the request back and wait for ready, as the intensity test does.
        z.SetTarget(target);
        z.SetAbort(false);
        z.SetStartRequested(true);
        ASSERT_TRUE(ReachState(z, CZeruzevura::kDone));
    }
    static void Put(const char* path, const std::string& bytes) {
        std::string native;
        ASSERT_TRUE(UserStorage::ResolvePath(path, native));
        std::filesystem::create_directories(std::filesystem::path(native).parent_path());
        // Binary mode keeps the packed bytes unchanged, and an older file is overwritten. The
        // temporary stream closes at the end of the statement, so the file is complete before any
        // read starts.
        std::ofstream(native, std::ios::binary) << bytes;
    }
    void Section(const std::string& body) {
        const std::string text = "<CloudConfig><Zeruzevuras>" + body + "</Zeruzevuras></CloudConfig>";
        ASSERT_TRUE(config.LoadText(text.c_str(), text.size(), "zeruzevuras"));
    }

    TempDir dir;
    std::unique_ptr<FileSystemManager> files;
    ServiceRegistry registry;
    OnlineFileTransferHelper* helper = nullptr;
    CloudConfig config{"ZeruzevuraTestConfig"};
    CZeruzevuraRulesetGameponentData rulesets;
    CZeruzevuraTurnList turns;
    CZeruzevuraWorker worker;
    CMutex lock;
    CSongOf source;
    SChart chart;
    SZeruzevuraShared shared;
    // Declared after the worker, turns, lock and source, so even plain member destruction, which
    // runs in reverse order, would remove the zeruzevuras before the things they use.
    std::vector<std::unique_ptr<CZeruzevura>> zeruzevuras;
    std::vector<SResult> results;
};

TEST_F(ZeruzevuraTest, ABuiltInZeruzevuraPlaysAFreshProfileDrawnFromItsSeed) {
    CZeruzevura& z = Make(0);
    EXPECT_EQ(z.GetState(), u32(CZeruzevura::kCreate));
    z.Update(0.016f);
    EXPECT_EQ(z.GetState(), u32(CZeruzevura::kWaitAssignment));
    EXPECT_TRUE(z.GetSimulation().IsInitialised());
    // A second update without an assignment shows that the waiting state holds by itself.
    z.Update(0.016f);
    EXPECT_EQ(z.GetState(), u32(CZeruzevura::kWaitAssignment));
    z.Assign(CCorventUserID::kInvalid, 0.5f, 77);
    z.Update(0.016f);
    EXPECT_EQ(z.GetState(), u32(CZeruzevura::kReady));
    EXPECT_FALSE(z.HasProfileError());
    // With the invalid user id no transfer is started, which is why a single update after the
    // assignment reaches ready.
    EXPECT_EQ(helper->GetCount(), 0u);
    ASSERT_NE(z.GetLoader(), nullptr);
    // A profile is fully determined by its seed, so packing a second one made from 77 gives the
    // same bytes.
    EXPECT_EQ(z.GetLoader()->GetModel()->Pack(), CZeruzevuraProfile(77).Pack());
}

TEST_F(ZeruzevuraTest, EachStoredProfileIsTakenOrReplaced) {
    CZeruzevuraProfile stored(5);
    stored.m_uLevel = 12;
    std::string version10 = stored.Pack();
    // The first byte of the packed form carries the version. The rest stays intact, so the version
    // alone causes the rejection.
    version10[0] = 10;
    struct SCase {
        const char* name;
        bool present;
        std::string file;
        bool error;
        // A rejected file is replaced by a profile from the assigned seed, 77. A missing file
        // leaves the one made from seed 0, so the two outcomes can be told apart.
        std::string expected;  // the profile played from
    };
    const SCase cases[] = {
        {"stored current", true, stored.Pack(), false, stored.Pack()},
        {"stored version 10", true, version10, true, CZeruzevuraProfile(77).Pack()},
        {"short file", true, stored.Pack().substr(0, 400), true, CZeruzevuraProfile(77).Pack()},
        // No profile yet is no error: the fresh one made before the read stays.
        {"missing", false, "", false, CZeruzevuraProfile(0).Pack()},
    };
    for (const SCase& c : cases) {
        std::string native;
        ASSERT_TRUE(UserStorage::ResolvePath("/UserStorage/ZeruzevuraProfile?userid=42", native));
        // Removes what the previous case stored, or the missing case would find a file. Removing a
        // path that does not exist is no error.
        std::filesystem::remove(native);
        if (c.present) Put("/UserStorage/ZeruzevuraProfile?userid=42", c.file);
        zeruzevuras.clear();
        CZeruzevura& z = Make(0);
        z.Update(0.016f);
        z.Assign(42, 0.5f, 77);
        z.Update(0.016f);
        // The helper has not been updated since the assignment, so the read cannot have finished
        // and this state is certain.
        EXPECT_EQ(z.GetState(), u32(CZeruzevura::kReadProfile)) << c.name;
        ASSERT_TRUE(ReachState(z, CZeruzevura::kReady)) << c.name;
        EXPECT_EQ(z.HasProfileError(), c.error) << c.name;
        EXPECT_EQ(z.GetLoader()->GetModel()->Pack(), c.expected) << c.name;
        EXPECT_STREQ(z.GetLoader()->GetReader().GetPath(), "/UserStorage/ZeruzevuraProfile?userid=42") << c.name;
    }
}

TEST_F(ZeruzevuraTest, ALoaderStopsItsReadBeforeItsModelIsReplaced) {
    CZeruzevuraProfile stored(5);
    stored.m_uLevel = 9;
    Put("/UserStorage/ZeruzevuraProfile?userid=50", stored.Pack());
    CZeruzevuraProfileLoader loader(nullptr, false, 50);
    loader.Allocate(nullptr);
    ASSERT_EQ(loader.Read(), 1u);
    u32 code = 0;
    EXPECT_EQ(loader.Poll(code), 0u);
    EXPECT_FALSE(loader.GetStatus(code));
    // Allocating again while the read is pending has to stop it first. Otherwise its bytes would
    // arrive in a model that has been replaced; the checks below find no transfer left and a plain
    // seed 0 profile.
    loader.Allocate(nullptr);
    EXPECT_EQ(loader.Poll(code), 1u);
    EXPECT_EQ(helper->GetCount(), 0u);
    EXPECT_EQ(loader.GetModel()->Pack(), CZeruzevuraProfile(0).Pack());
    // Read to the end it takes the stored one.
    loader.DownloadProfile();
    // No zeruzevura exists in this test, so these frames advance only the helper, while the
    // condition polls the loader.
    ASSERT_TRUE(Frames([&] { return loader.GetStatus(code); }));
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(loader.GetModel()->Pack(), stored.Pack());
    EXPECT_TRUE(loader.IsCurrentVersion());
    loader.Read();
    // Freeing during a read must end the transfer as well, since its destination disappears with
    // the model.
    loader.Free();
    EXPECT_EQ(loader.GetModel(), nullptr);
    EXPECT_EQ(helper->GetCount(), 0u);
}

TEST_F(ZeruzevuraTest, TheSearchBisectsTheMissFractionTowardsTheTarget) {
    CZeruzevura& z = Make(0);
    Ready(z, CCorventUserID::kInvalid);
    // 450 = six hits. m 0.5: 5 hits (375, low); 0.25: 8 hits (600, high);
    // 0.375: 7 hits (525, high); 0.4375: 6 hits, the target.
    Play(z, 6 * kPerNote);
    // Each run halves the step: a low score lowers the miss fraction, a high one raises it. The
    // misses are the fraction times the note count, rounded down: 0.4375 x 10 = 4.375 gives 4
    // misses and 6 hits.
    EXPECT_EQ(z.GetIterations(), 4u);
    EXPECT_FLOAT_EQ(z.GetMissFraction(), 0.4375f);
    EXPECT_EQ(z.GetPreviousScore(), 450u);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].slot, 0u);
    // The timeline has one entry per checkpoint plus the final score. This song has no
    // checkpoints, so 450 stands alone.
    EXPECT_EQ(results[0].timeline, (std::vector<u32>{450}));
    EXPECT_EQ(results[0].percent, 60u);
    EXPECT_EQ(results[0].difficulty, kExpert);  // a fresh profile plays at Expert
    // Finishing gives the turn back; a zeruzevura that kept it would hold up the others.
    EXPECT_EQ(turns.GetCount(), 0u);
    EXPECT_FALSE(z.HasTurn());
    EXPECT_EQ(z.GetTelemetry().m_uIterations, 4u);
    EXPECT_EQ(z.GetTelemetry().m_uTarget, 450u);
    // Done until the start request is taken back, then ready again.
    z.Update(0.016f);
    EXPECT_EQ(z.GetState(), u32(CZeruzevura::kDone));
    z.SetStartRequested(false);
    z.Update(0.016f);
    EXPECT_EQ(z.GetState(), u32(CZeruzevura::kReady));
}

TEST_F(ZeruzevuraTest, WithinTheToleranceTheFirstRunStands) {
    CZeruzevura& z = Make(0);
    Ready(z, CCorventUserID::kInvalid);
    // 380 lies within 5 % (19) of 375, the first run's score.
    Play(z, 380);
    EXPECT_EQ(z.GetIterations(), 1u);
    // What is published is the score the run reached, 375, not the requested 380.
    EXPECT_EQ(results.back().timeline, (std::vector<u32>{375}));
}

TEST_F(ZeruzevuraTest, AnUnsetTargetWithoutAReferenceScoreIsChasedUntilTheScoreRepeats) {
    CZeruzevura& z = Make(0);
    Ready(z, CCorventUserID::kInvalid);
    // Every score is below 0xFFFFFFFF: 0.5, 0.25, 0.125, then 0.0625 and
    // 0.03125 both miss nothing and score alike, which ends the search.
    Play(z, CZeruzevura::kNoTarget);
    EXPECT_EQ(z.GetTarget(), CZeruzevura::kNoTarget);
    EXPECT_EQ(z.GetIterations(), 5u);
    EXPECT_EQ(results.back().timeline, (std::vector<u32>{10 * kPerNote}));
    EXPECT_EQ(results.back().percent, 100u);
}

TEST_F(ZeruzevuraTest, TheEleventhIterationIsNeverRun) {
    chart = SChart();
    const u32 lanes[3] = {kGreen, kRed, kYellow};
    // A thousand notes keep the scores apart as the fraction shrinks; with ten, the search would
    // end at the fifth run because the score repeats. The last note lies at 1 + 0.25 x 999 =
    // 250.75 seconds, well before the end time.
    for (u32 i = 0; i < 1000; ++i) chart.Add(Note(lanes[i % 3], 1.0f + 0.25f * f32(i)));
    source.song = chart.Song();
    // The new song replaced the one prepared in SetUp, so the end time has to be set again.
    source.song.m_fEndGameTime = 600.0f;
    CZeruzevura& z = Make(0);
    Ready(z, CCorventUserID::kInvalid);
    // Misses 500, 250, 125, 62, 31, 15, 7, 3, 1, 0: ten different scores.
    Play(z, CZeruzevura::kNoTarget);
    EXPECT_EQ(z.GetIterations(), 10u);
    // The tenth run used 0.5 / 512. The fraction was halved once more after it, but no run
    // followed with that value.
    EXPECT_FLOAT_EQ(z.GetMissFraction(), 0.5f / 1024.0f);
    EXPECT_EQ(results.back().percent, 100u);  // the tenth run missed nothing
}

TEST_F(ZeruzevuraTest, WithTooLittleSongLeftTheTargetIsPublished) {
    Section("<MinTimeLeftInTrackToContinue>30</MinTimeLeftInTrackToContinue>");
    // From game time 0 there are 20 seconds left, less than the 30 required, so not even the first
    // run is made.
    source.song.m_fEndGameTime = 20.0f;
    source.song.m_afCheckpoints[0] = 3.0f;
    source.song.m_afCheckpoints[1] = 6.0f;
    source.song.m_uCheckpointCount = 2;
    CZeruzevura& z = Make(0);
    Ready(z, CCorventUserID::kInvalid);
    z.SetGameTime(0.0f);
    Play(z, 1234);
    EXPECT_EQ(z.GetIterations(), 0u);
    // Two checkpoints and the end give three entries. Each is the target itself, which need not be
    // a multiple of 75.
    EXPECT_EQ(results.back().timeline, (std::vector<u32>{1234, 1234, 1234}));
}

TEST_F(ZeruzevuraTest, TheTargetComesFromTheProfileOrTheIntensityBounds) {
    Section("<DefaultIntensityModifier Intensity=\"3\" Min=\"0.5\" Max=\"0.9\"/>");
    source.song.m_bHasScheduledTrack = true;
    source.song.m_iIntensity = 3;
    source.song.m_uReferenceScoreCount = 5;
    // Reference scores are indexed by difficulty. Index 4 is Expert, the difficulty these profiles
    // play at.
    source.song.m_auReferenceScores[4] = 10000;
    CZeruzevuraProfile stored(5);
    // Intensity counts from 1 and the array from 0, so intensity 3 reads index 2: 10000 x 0.75 =
    // 7500.
    stored.m_afScorePerReference[2] = 0.75f;
    Put("/UserStorage/ZeruzevuraProfile?userid=42", stored.Pack());
    std::string old = stored.Pack();
    old[0] = 10;
    Put("/UserStorage/ZeruzevuraProfile?userid=43", old);
    struct SCase {
        const char* name;
        u64 user;
        // When set, the target comes from the intensity bounds even though a valid stored profile
        // was read.
        bool force;
        bool scheduled;
        u32 target;
    };
    const SCase cases[] = {
        // 10000 x (0.5 + (0.9 - 0.5) x 0.25)
        {"built-in", CCorventUserID::kInvalid, false, true, 6000},
        {"stored profile", 42, false, true, 7500},
        {"intensity forced", 42, true, true, 6000},
        {"profile error", 43, false, true, 6000},
        {"built-in without a schedule record", CCorventUserID::kInvalid, false, false, CZeruzevura::kNoTarget},
    };
    for (const SCase& c : cases) {
        source.song.m_bHasScheduledTrack = c.scheduled;
        zeruzevuras.clear();
        CZeruzevura& z = Make(0, c.force);
        // The skill of 0.25 places the target a quarter of the way from Min to Max: a factor of
        // 0.6, hence 6000.
        Ready(z, c.user, 0.25f);
        // A search the first run ends: the score is wanted only as far as
        // the target goes.
        Section("<DefaultIntensityModifier Intensity=\"3\" Min=\"0.5\" Max=\"0.9\"/>"
                "<MinTimeLeftInTrackToContinue>1000</MinTimeLeftInTrackToContinue>");
        // Passing kNoTarget makes the zeruzevura work out a target itself. Without a schedule
        // record it has nothing to derive one from, and the value stays unset.
        Play(z, CZeruzevura::kNoTarget);
        EXPECT_EQ(z.GetTarget(), c.target) << c.name;
        Section("<DefaultIntensityModifier Intensity=\"3\" Min=\"0.5\" Max=\"0.9\"/>");
    }
}

TEST_F(ZeruzevuraTest, TwoZeruzevurasTakeTurnsOnTheWorker) {
    CZeruzevura& a = Make(0);
    CZeruzevura& b = Make(1);
    Ready(a, CCorventUserID::kInvalid, 0.5f, 1);
    Ready(b, CCorventUserID::kInvalid, 0.5f, 2);
    b.SetTarget(6 * kPerNote);
    b.SetStartRequested(true);
    a.SetTarget(6 * kPerNote);
    a.SetStartRequested(true);
    // Slot 0 updates first but asked second: it waits for slot 1.
    for (auto& z : zeruzevuras) z->Update(0.016f);
    for (auto& z : zeruzevuras) z->Update(0.016f);
    EXPECT_EQ(turns.GetCount(), 2u);
    u32 at = 0;
    ASSERT_TRUE(turns.AtCursor(at));
    // The start request for slot 1 was made first, yet the cursor gives 0 and slot 0 publishes
    // first. The order of the requests does not decide; slot 0 is also the one updated first in
    // each frame.
    EXPECT_EQ(at, 0u);
    ASSERT_TRUE(Frames([&] { return a.GetState() == CZeruzevura::kDone && b.GetState() == CZeruzevura::kDone; }));
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].slot, 0u);
    EXPECT_EQ(results[1].slot, 1u);
    EXPECT_EQ(results[0].timeline, (std::vector<u32>{450}));
    // The seeds differ but the scores agree, because the number of misses follows from the
    // fraction and not from the seed.
    EXPECT_EQ(results[1].timeline, (std::vector<u32>{450}));
    EXPECT_EQ(turns.GetCount(), 0u);
}

TEST_F(ZeruzevuraTest, AReleasedZeruzevuraLeavesTheTurnsAndIsReadyAgain) {
    CZeruzevura& a = Make(0);
    CZeruzevura& b = Make(1);
    Ready(a, CCorventUserID::kInvalid);
    Ready(b, CCorventUserID::kInvalid);
    // Slot 0's first job is stopped before it starts, so it keeps the turn.
    a.SetAbort(true);
    a.SetStartRequested(true);
    b.SetStartRequested(true);
    b.SetTarget(450);
    ASSERT_TRUE(Frames([&] { return a.GetState() == CZeruzevura::kBusy && b.GetState() == CZeruzevura::kWaitTurn; }));
    // Waits until the worker has really taken the stopped job. Without this, the busy state
    // checked below could just mean that the job had not been reached yet.
    ASSERT_TRUE(WaitWallTime([&] { return worker.GetRunCount() >= 1; }));
    for (u32 i = 0; i < 3; ++i) a.Update(0.016f);
    EXPECT_EQ(a.GetState(), u32(CZeruzevura::kBusy));
    EXPECT_EQ(b.GetState(), u32(CZeruzevura::kWaitTurn));
    // Release is called with the shared lock held.
    lock.Lock();
    a.Release();
    lock.Unlock();
    EXPECT_EQ(a.GetState(), u32(CZeruzevura::kReady));
    EXPECT_FALSE(a.IsStartRequested());
    EXPECT_FALSE(turns.Contains(0));
    ASSERT_TRUE(ReachState(b, CZeruzevura::kDone));
    // The stopped job publishes nothing, so the only result is that of slot 1.
    EXPECT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].slot, 1u);
    // Release also took the start request back, so a further update does not start slot 0 again.
    a.Update(0.016f);
    EXPECT_EQ(a.GetState(), u32(CZeruzevura::kReady));
}

TEST_F(ZeruzevuraTest, ANewRulesetIsTakenWhenNoRunHoldsTheSimulation) {
    // Emptied before the zeruzevura is made, so its simulation is created without gamehaviours and
    // the later change is visible.
    rulesets.m_apRulesets[0].Reset();
    CZeruzevura& z = Make(0);
    Ready(z, CCorventUserID::kInvalid);
    EXPECT_FALSE(z.GetSimulation().HasGamehaviours());
    rulesets.m_apRulesets[0] = ruleset;
    rulesets.m_abChanged[0] = true;
    // While another thread holds the simulation the change waits.
    std::atomic<bool> held{false}, release{false};
    std::thread holder([&] {
        z.GetSimulation().GetLock().Lock();
        held = true;
        while (!release) std::this_thread::yield();
        z.GetSimulation().GetLock().Unlock();
    });
    // The flag is raised only after the lock was taken, so the next update is sure to meet a held
    // simulation.
    ASSERT_TRUE(WaitWallTime([&] { return held.load(); }));
    // This update must return without waiting for the lock: the holder lets go only after it, so a
    // blocking call would hang the test.
    z.Update(0.016f);
    // The flag stays raised while the change is put off, so a later update can still take it.
    EXPECT_TRUE(rulesets.m_abChanged[0]);
    EXPECT_FALSE(z.GetSimulation().HasGamehaviours());
    release = true;
    // Joining guarantees that the lock is free before the next update tries again.
    holder.join();
    z.Update(0.016f);
    EXPECT_FALSE(rulesets.m_abChanged[0]);
    EXPECT_TRUE(z.GetSimulation().HasGamehaviours());
}

TEST_F(ZeruzevuraTest, TheProfileGivesDifficultyCosmeticsAndValues) {
    CZeruzevura z(0, shared);
    // No updates run here. The simulation is created and loaded by hand so that StepModel can be
    // called directly on chosen profiles.
    z.GetSimulation().Create(ruleset.Get());
    ASSERT_TRUE(z.GetSimulation().LoadSong(source.song));
    CZeruzevuraProfile p(9);
    struct SShares {
        const char* name;
        f32 shares[5];
        u32 difficulty;
    };
    const SShares shares[] = {
        {"fresh: Expert", {0, 0, 0, 0, 0.01f}, 4},
        {"hard most", {0.1f, 0.2f, 0.3f, 0.6f, 0.5f}, 3},
        {"a tie goes to the easier", {0.4f, 0.4f, 0.2f, 0, 0}, 0},
        {"nothing played: Medium", {0, 0, 0, 0, 0}, 2},
    };
    for (const SShares& c : shares) {
        // The difficulty is the index of the largest share, and equal shares go to the lower
        // index: 0.4 at both 0 and 1 gives 0. With all shares zero the result is 2.
        std::copy(c.shares, c.shares + 5, p.m_afDifficultyShares);
        z.StepModel(p);
        EXPECT_EQ(z.GetDifficulty(), c.difficulty) << c.name;
    }
    p.m_uLevel = 17;
    p.m_uPlayerCardId = 1001;
    p.m_uHighwayId = 1002;
    const u32 modifiers[4] = {2, 0, 5, 1};
    std::copy(modifiers, modifiers + 4, p.m_auModifiers);
    p.m_auPlayerValues[0] = 7;
    p.m_auPlayerValues[1] = 0;
    p.m_iVantaPowerId = 12;
    // Counts are rounded to the nearest whole number. 2.4 gives 2 and 1.5 below also gives 2,
    // which neither cutting off nor rounding up would produce for both.
    p.m_fVantaActivations = 2.4f;
    p.m_fVantaStatistic = 1.5f;
    p.m_fVantaDelay = 3.25f;
    p.m_fVantaDuration = 5.5f;
    p.m_fVantaMultiplier = 3.0f;
    z.StepModel(p);
    EXPECT_EQ(z.GetLevel(), 17u);
    EXPECT_EQ(z.GetPlayerCardId(), 1001u);
    EXPECT_EQ(z.GetHighwayId(), 1002u);
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(z.GetModifiers()[i], modifiers[i]);
    EXPECT_EQ(z.GetFurtherValue(0), 7u);
    // A stored 0 means no value, so one is drawn instead: below 100 for index 1 and, as checked
    // further down, below 20 for index 0.
    EXPECT_LT(z.GetFurtherValue(1), 100u);
    EXPECT_EQ(z.GetVantaPowerId(), 12);
    EXPECT_EQ(z.GetVanta().m_uActivations, 2u);
    EXPECT_EQ(z.GetVanta().m_uStatistic, 2u);
    EXPECT_EQ(z.GetVanta().m_fDelay, 3.25f);
    EXPECT_EQ(z.GetVanta().m_fDuration, 5.5f);
    EXPECT_EQ(z.GetVanta().m_fMultiplier, 3.0f);
    // Nothing stored: a pseudo-random level of play values, in range.
    p.m_auPlayerValues[0] = 0;
    // Both 0 and -1 stand for no power and are reported as -1.
    for (i32 none : {0, -1}) {
        p.m_iVantaPowerId = none;
        z.StepModel(p);
        EXPECT_EQ(z.GetVantaPowerId(), -1);
        EXPECT_LT(z.GetFurtherValue(0), 20u);
    }
}

TEST_F(ZeruzevuraTest, AFreshProfileHitsTheFirstGemWithItsPatternRate) {
    CZeruzevura z(0, shared);
    z.GetSimulation().Create(ruleset.Get());
    SChart mixed;
    mixed.Add(Note(kRed, 1.0f));  // fret bit 1: mask 2
    mixed.Add(Note(kGreen, 2.0f));
    ASSERT_TRUE(z.GetSimulation().LoadSong(mixed.Song()));
    CZeruzevuraProfile p(31337);
    z.StepModel(p);
    EXPECT_EQ(z.GetDifficulty(), kExpert);
    ASSERT_EQ(z.GetProbabilityCount(), 2u);
    std::mt19937 reference(31337);
    u32 word = 0;
    // Pattern rates are drawn from the seed in index order, one word each. Three draws, 0 to 2,
    // leave the word that belongs to mask 2.
    for (u32 i = 0; i <= 2; ++i) word = u32(reference());
    // Dividing by 2 to the power 32 scales the word to the range 0 to 1. The comparison is exact,
    // so the conversion to f32 must come before the multiplication, as it does here.
    EXPECT_EQ(z.GetProbabilities()[0], f32(word) * (1.0f / 4294967296.0f));
    EXPECT_EQ(z.GetProbabilities()[0], p.m_afPatternRates[2]);
}

TEST_F(ZeruzevuraTest, TheIntensityPicksTheScorePerReference) {
    CZeruzevuraProfile stored(3);
    // The stored values are 0.5, 0.625, 0.75, 0.875 and 1.0 for intensities 1 to 5. Intensities 0
    // and 7 fall outside the array and give 0.
    for (u32 i = 0; i < 5; ++i) stored.m_afScorePerReference[i] = 0.5f + 0.125f * f32(i);
    Put("/UserStorage/ZeruzevuraProfile?userid=8", stored.Pack());
    // No run is wanted: the song always has too little time left.
    Section("<MinTimeLeftInTrackToContinue>1000</MinTimeLeftInTrackToContinue>");
    CZeruzevura& z = Make(0);
    Ready(z, 8);
    struct SCase {
        bool scheduled;
        i32 intensity;
        f32 expected;
    };
    // Without a schedule record the value stays as it was (1.0 from the
    // case before it).
    const SCase cases[] = {{true, 2, 0.625f}, {true, 5, 1.0f}, {false, 1, 1.0f}, {true, 7, 0.0f}, {true, 0, 0.0f}};
    for (const SCase& c : cases) {
        source.song.m_bHasScheduledTrack = c.scheduled;
        source.song.m_iIntensity = c.intensity;
        Play(z, 100);
        EXPECT_EQ(z.GetScorePerReference(), c.expected) << c.intensity;
        // Going back to ready lets the next case start a new play, which captures the song with
        // its changed intensity. The same zeruzevura is kept on purpose, since the third case
        // checks a value carried over from the second.
        z.SetStartRequested(false);
        ASSERT_TRUE(ReachState(z, CZeruzevura::kReady));
    }
}

}  // namespace
