// The zeruzevuras gameponent's logic: nine real slots on their worker under
// the shipped rules, the chooser's list, the real score estimator over the
// real leaderboard service (the tests' lobby server answers its reads with
// the rows a test gives), the online processor brought online by the
// online rig, and the profiles' "/UserStorage" mount.
#include "core/string/paths.h"
#include "game/payload/payload_records.h"
#include "game/payload/track_payloads.h"
#include "multiplayer/zeruzevuras/zeruzevuras_runner.h"
#include "storage/fs/file_system_manager.h"
#include "storage/save/user_storage.h"
#include "tests/storage/temp_dir.h"
#include "tests/support/leaderboard_lobby.h"
#include "tests/support/online_rig.h"
#include "tests/support/wall_wait.h"
#include "tests/zeruzevura/simulation_fixture.h"

#include <memory>

namespace {

using namespace ZeruzevuraTest;

// The runner receives a pointer to this source in SetUp, so a test changes the captured song by
// editing the public field, without building a new runner.
class CSongOf final : public IZeruzevuraSongSource {
public:
    void CaptureSong(SZeruzevuraSong& out) override { out = song; }
    SZeruzevuraSong song;
};

using lbtest::Wire;

constexpr u8 kByRankTask = 4;
constexpr u8 kByRanksTask = 7;

// A song row as the stats service carries it: the base, then the score
// column and the song rows' further columns behind it.
Wire SongRecord(u32 i, u64 rank, u64 score) {
    // The score goes in twice from the same argument, in the base row and in the column behind it.
    // User ids follow the row's index from 500, so rows of one reply never share a player.
    return lbtest::RowRead(500 + i, i64(score), rank, "Player " + std::to_string(i))
        .i64(i64(score))
        .append(lbtest::I32(3))
        .append(lbtest::I32(1))
        .append(lbtest::I32(4))
        .append(lbtest::I32(0))
        .append(lbtest::I32(0))
        .append(lbtest::I32(5));
}

class RunnerTest : public RulesTest {
protected:
    // The order matters: the documents path is set before the user storage is mounted, the rig
    // starts on the registry before the lobby is handed that rig, and the runner comes last
    // because it takes the owner, song source and configuration filled in above it.
    void SetUp() override {
        RulesTest::SetUp();
        Platform::SetDocumentsPath(dir.Path().string().c_str());
        files = std::make_unique<FileSystemManager>(nullptr);
        ASSERT_EQ(CUserStorageFilesystem::Mount(files.get(), nullptr), 0u);
        registry = std::make_unique<ServiceRegistry>();
        // The registry is given this object; the fixture keeps the raw pointer only to drive its
        // updates from Frame and never deletes it.
        helper = new OnlineFileTransferHelper();
        IRegistered* r = helper;
        ASSERT_EQ(registry->RegisterFeature(OnlineFileTransferHelper::kKey, &r), 1u);
        ASSERT_NO_FATAL_FAILURE(rig.Start(*registry));
        ASSERT_NO_FATAL_FAILURE(lobby.Start(registry.get(), lbtest::CLeaderboardLobby::kUser, &rig, false));
        estimator = new ZeruzevuraScoreEstimator(&config);
        r = estimator;
        ASSERT_EQ(registry->RegisterService(ZeruzevuraScoreEstimator::kKey, &r), 1u);
        estimator->Initialise(nullptr);
        // Each entry holds the same ruleset, so it does not matter which one a slot reads.
        for (u32 i = 0; i < CZeruzevuraRulesetGameponentData::kRulesets; ++i) {
            owner.m_rulesets.m_apRulesets[i] = ruleset;
            owner.m_rulesets.m_abChanged[i] = false;
        }
        chart.Singles(kGreen, 1.0f, 1.0f, 10);
        source.song = chart.Song();
        source.song.m_fEndGameTime = 600.0f;
        scheduled.m_iIntensity = 3;
        scheduled.m_iLeaderboardId = 41;
        // The owner points at a member of the fixture, so a test can set this to null to play a
        // song without a scheduled track.
        owner.m_track.m_pScheduledTrack = &scheduled;
        runner = std::make_unique<CZeruzevurasRunner>(owner, nullptr, &source, &config);
    }
    // Undoes SetUp from the users down: the runner goes before the objects it was given, the
    // estimator shuts down while its service and registry still exist, and the lobby stops before
    // the rig it was started with.
    void TearDown() override {
        runner.reset();
        estimator->Shutdown();
        lobby.Stop();
        rig.Stop();
        registry->Shutdown();
        registry.reset();
        files.reset();
        Platform::SetDocumentsPath(nullptr);
        RulesTest::TearDown();
    }
    // Names and slot values follow the position in the list: the third skill becomes "Fake2" with
    // slot value 102. The update flag is up for exactly one frame, so the same list is not offered
    // again later, although the owner still points at it.
    void Choose(const std::vector<f32>& skills) {
        list.Clear();
        for (size_t i = 0; i < skills.size(); ++i) {
            CZeruzevuraChooserRecord r;
            r.m_fSkill = skills[i];
            r.m_iSlotValue = i32(100 + i);
            r.m_szName.Assign(("Fake" + std::to_string(i)).c_str());
            list.Add(r);
        }
        owner.m_chooser.m_pList = &list;
        owner.m_chooser.m_bUpdated = true;
        Frame();
        owner.m_chooser.m_bUpdated = false;
    }
    // The runner updates before the estimator, so an estimate that finishes in one frame reaches
    // the runner in the next at the earliest. Tests that need it sooner update the estimator and
    // then the runner by hand.
    void Frame() {
        runner->Update(0.016f);
        helper->Update(0.016f);
        estimator->Update();
        lobby.ServiceStep(0.016f);
    }
    void Online() {
        ASSERT_NO_FATAL_FAILURE(rig.SetOnline(true));
        ASSERT_NO_FATAL_FAILURE(lobby.GoOnline());
    }
    // The service sends the read the estimator handed it (after the
    // interval since the last answer): it waits at the server.
    void Sent(u8 task) {
        // At most three steps, so a read that never comes fails the assertion instead of looping
        // for ever.
        for (int i = 0; i < 3 && !lobby.HasPending(); ++i) lobby.ServiceStep();
        ASSERT_TRUE(lobby.HasPending()) << "no read reached the server";
        ASSERT_EQ(lobby.Pending().task, task);
        EXPECT_EQ(lobby.Pending().leaderboardId, 41u) << "the scheduled track's board";
    }
    template <class Done>
    bool Until(Done done) {
        // The slots work on a worker thread, so a fixed number of frames proves nothing; frames
        // run until the condition holds or the wall-clock wait gives up.
        return WaitWallTime(done, [&] { Frame(); });
    }
    // Dispatches before returning, because the payload may be a local of the caller, as in
    // SongBegins, and is gone soon after.
    static void Post(const char* name, IObject* payload = nullptr) {
        EventManager::Instance().Post(CEventName(name), payload ? SEventArg::Payload(payload, kEventArgPayload)
                                                                : SEventArg{});
        EventManager::Instance().Dispatch();
    }
    void SongBegins() {
        CEventDataSongBegin begin;
        begin.m_bStageSong = true;
        Post("EVENT_SONG_BEGIN", &begin);
    }
    // The read waiting at the server answered with these rows on a board of
    // total entries.
    void Answer(const std::vector<std::pair<u64, u64>>& rows, u32 total) {
        Wire records;
        for (u32 i = 0; i < rows.size(); ++i) records.append(SongRecord(i, rows[i].first, rows[i].second));
        ASSERT_NO_FATAL_FAILURE(lobby.Reply(lbtest::RowsReply(u32(rows.size()), total, records)));
    }
    const ZeruzevuraRecordList& Records() const { return owner.m_records; }

    // Declared first and so destroyed last, after the members that may still use the directory.
    TempDir dir;
    std::unique_ptr<FileSystemManager> files;
    std::unique_ptr<ServiceRegistry> registry;
    OnlineFileTransferHelper* helper = nullptr;
    onlinerig::COnlineRig rig;
    lbtest::CLeaderboardLobby lobby;
    ZeruzevuraScoreEstimator* estimator = nullptr;
    // No test here loads text into it, so the estimator runs on the values it holds without a
    // delivery.
    CloudConfig config{"RunnerConfig"};
    CSongOf source;
    SChart chart;
    SScheduledTrack scheduled;
    ZeruzevuraChooserList list;
    CGameponentZeruzevuras owner;
    std::unique_ptr<CZeruzevurasRunner> runner;
};

TEST_F(RunnerTest, ThreeChosenZeruzevurasPlayTheSongAtTheEstimatedTargetsAndTheRestStayIdle) {
    ASSERT_EQ(Records().Count(), 9u);
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(runner->GetState(), CZeruzevurasRunner::kWaitOnline);
    ASSERT_NO_FATAL_FAILURE(Online());
    Choose({1.0f, 0.5f, 0.2f});
    ASSERT_TRUE(Until([&] { return runner->GetState() == CZeruzevurasRunner::kWaitSong; }));
    for (u32 i = 0; i < 9; ++i) EXPECT_EQ(runner->GetSlot(i).IsAssigned(), i < 3) << i;
    EXPECT_STREQ(Records()[1].m_szName.c_str(), "Fake1");
    EXPECT_EQ(Records()[2].m_iSlotValue, 102);
    ASSERT_TRUE(Until([&] { return runner->GetSlot(2).GetState() == CZeruzevura::kReady; }));
    SongBegins();
    Frame();
    ASSERT_EQ(runner->GetState(), CZeruzevurasRunner::kStarting);
    ASSERT_NO_FATAL_FAILURE(Sent(kByRankTask)) << "the song board's top row";
    EXPECT_EQ(lobby.Pending().first, 0u);
    EXPECT_EQ(lobby.Pending().count, 1u);
    // On a board of 11 the ranks are (11 - 1) x (1 - skill): skills 1.0, 0.5 and 0.2 ask for ranks
    // 0, 5 and 8.
    ASSERT_NO_FATAL_FAILURE(Answer({{0, 1500}}, 11));
    estimator->Update();
    ASSERT_NO_FATAL_FAILURE(Sent(kByRanksTask)) << "then the rows at the skills' ranks";
    // Rank 5 scores 0: that slot derives its target; rank 8 brings no row
    // and keeps its share of the top score.
    ASSERT_NO_FATAL_FAILURE(Answer({{0, 1500}, {5, 0}}, 11));
    estimator->Update();
    // Called directly after the estimator's update, so the runner sees the finished estimate
    // without another full frame.
    runner->Update(0.016f);
    ASSERT_EQ(runner->GetState(), CZeruzevurasRunner::kWaitSongEnd);
    // Three ways to a target: the row at rank 0 gives 1500, a row scoring 0 becomes no target, and
    // the missing row leaves 1500 x 0.2 = 300.
    EXPECT_EQ(runner->GetSlot(0).GetTarget(), 1500u);
    EXPECT_EQ(runner->GetSlot(1).GetTarget(), CZeruzevura::kNoTarget);
    EXPECT_EQ(runner->GetSlot(2).GetTarget(), 300u);
    ASSERT_TRUE(Until([&] { return Records()[0].m_bResultReady && Records()[1].m_bResultReady && Records()[2].m_bResultReady; }));
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_GT(Records()[i].m_uTimelineCount, 0u) << i;
        EXPECT_EQ(Records()[i].m_pDecisions, runner->GetSlot(i).GetDecisions()) << i;
    }
    EXPECT_EQ(Records()[0].m_uDifficulty, 4u) << "a fresh profile plays at Expert";
    // Extra frames give the idle slots time to produce something by mistake before the checks that
    // they did not.
    for (int i = 0; i < 20; ++i) Frame();
    for (u32 i = 3; i < 9; ++i) {
        EXPECT_EQ(Records()[i].m_uTimelineCount, 0u) << i;
        EXPECT_EQ(Records()[i].m_bResultReady, 0u) << i;
    }
    // The song ends: the slots are released and wait for the next one.
    Post("EVENT_SONG_END");
    // No frame runs between the event and this check: the state has to change inside the dispatch.
    EXPECT_EQ(runner->GetState(), CZeruzevurasRunner::kWaitSong);
    for (u32 i = 0; i < 3; ++i) EXPECT_FALSE(runner->GetSlot(i).IsStartRequested()) << i;
}

TEST_F(RunnerTest, AChannelChangeDuringASongAbortsReleasesAndForgetsTheZeruzevuras) {
    ASSERT_NO_FATAL_FAILURE(Online());
    Choose({0.5f, 0.5f});
    ASSERT_TRUE(Until([&] { return runner->GetSlot(1).GetState() == CZeruzevura::kReady; }));
    // A failed estimate that is not retried: every slot derives its target.
    SongBegins();
    Frame();
    ASSERT_NO_FATAL_FAILURE(Sent(kByRankTask));
    ASSERT_NO_FATAL_FAILURE(lobby.Complete(false, 13));
    estimator->Update();
    runner->Update(0.016f);
    ASSERT_EQ(runner->GetState(), CZeruzevurasRunner::kWaitSongEnd);
    EXPECT_EQ(runner->GetSlot(0).GetTarget(), CZeruzevura::kNoTarget);
    Frame();
    Post("EVENT_QBTV_REQUESTED_CHANNEL_ID_SET");
    // Again checked straight after the dispatch, so abort, release and clearing of the records
    // cannot be left to a later update.
    EXPECT_EQ(runner->GetState(), CZeruzevurasRunner::kWaitAssigned);
    EXPECT_FALSE(runner->IsSongPlaying());
    for (u32 i = 0; i < 9; ++i) {
        EXPECT_FALSE(runner->GetSlot(i).IsAssigned()) << i;
        EXPECT_EQ(runner->GetSlot(i).GetState(), CZeruzevura::kWaitAssignment) << i;
        EXPECT_EQ(Records()[i].m_uTimelineCount, 0u) << i;
        EXPECT_EQ(Records()[i].m_bResultReady, 0u) << i;
    }
    // The old list is still attached but its update flag is down, so these frames must not assign
    // it again.
    for (int i = 0; i < 10; ++i) Frame();
    EXPECT_EQ(runner->GetState(), CZeruzevurasRunner::kWaitAssigned) << "until the chooser's next list";
    // A song without a scheduled track starts the slots on their own targets.
    owner.m_track.m_pScheduledTrack = nullptr;
    Choose({0.5f});
    SongBegins();
    ASSERT_TRUE(Until([&] { return runner->GetState() == CZeruzevurasRunner::kWaitSongEnd; }));
    EXPECT_TRUE(runner->GetSlot(0).IsStartRequested());
    // The one request counted is that of the first song; the second song added none.
    EXPECT_EQ(runner->GetEstimateRequests(), 1u) << "no board, no request";
}

TEST_F(RunnerTest, TheGameponentMakesTheLogicThroughTheHook) {
    // The hook outlives a single gameponent, so the test removes it again below; otherwise later
    // tests would get this logic too.
    CZeruzevurasRunner::Install(true);
    CGameponentZeruzevuras premium(true, false);
    ASSERT_EQ(premium.Initialise(nullptr), 0u);
    EXPECT_NE(dynamic_cast<CZeruzevurasRunner*>(premium.GetLogic()), nullptr);
    EXPECT_TRUE(premium.ForcesIntensityTargets());
    EXPECT_FALSE(premium.UsesProfileCosmetics());
    EXPECT_EQ(premium.m_output.m_pRecords, &premium.m_records);
    premium.Shutdown();
    EXPECT_EQ(premium.GetLogic(), nullptr);
    CZeruzevurasRunner::Install(false);
    CGameponentZeruzevuras channel;
    ASSERT_EQ(channel.Initialise(nullptr), 0u);
    // With the hook removed, Initialise still succeeds and simply leaves the gameponent without
    // logic.
    EXPECT_EQ(channel.GetLogic(), nullptr);
    EXPECT_FALSE(channel.ForcesIntensityTargets());
    EXPECT_TRUE(channel.UsesProfileCosmetics());
    channel.Shutdown();
}

}  // namespace
