// A concert whose later track cannot load: the shipped first song plays to
// its end, then the set list's second track, whose archive and music do not
// exist, has failed. The concert takes the way out a failed first track
// takes: the load failure is announced and the player is told, once.
#include "core/thread/lock.h"
#include "game/config/game_config.h"
#include "game/setlist/setlist_manager.h"
#include "game/session/game_time.h"
#include "game/session/game_types.h"
#include "game/session/song_state_machine.h"
#include "game/stage/song_session_hosts.h"
#include "game/track/song_video.h"
#include "game/track/track.h"
#include "tests/stage/concert_world.h"
#include "tests/stage/stage_fixture.h"
#include "tests/storage/temp_dir.h"
#include "ui/game/game_dialog_queue.h"
#include "video/video_manager.h"
#include "video/video_settings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <thread>

namespace {

constexpr const char* kSetlistName = "Broken Set";

class ConcertFailedTrack : public ::testing::Test {
protected:
    void SetUp() override {
        SConcertWorld& world = SharedConcertWorld();
        // The set list comes from a file of the test's own, mounted beside the bundle.
        std::ofstream(m_dir.File("setlists.xml"))
            << "<Setlists><Class Type='CLiveSetlist'><Property Name='ID'>" << kSetlistName
            << "</Property><Property Name='Tracks'><Value>warmup</Value><Value>nosuchsong</Value>"
               "</Property></Class></Setlists>";
        SNativeFilesystemDesc d;
        d.tBasePath.Assign(m_dir.Path().string().c_str());
        ASSERT_EQ(CNativeFilesystem::Create(world.fsm, "/fixture", d, 99, &m_mount), 0u);
        m_setlists.LoadSetlists("/fixture/setlists.xml");
        ASSERT_NE(m_setlists.FindSetlist(kSetlistName), nullptr);
        CConcertSetlistPopulator::SetSetlistTable(&m_setlists);
        IGameDialogQueue::Install(&m_queue);
        VideoSettings::SetDisableVideos(true);
    }
    void TearDown() override {
        VideoSettings::SetDisableVideos(false);
        IGameDialogQueue::Install(nullptr);
        CConcertSetlistPopulator::SetSetlistTable(&SharedConcertWorld().setlists);
        if (m_mount) SharedConcertWorld().fsm->Unmount(m_mount);
    }


    TempDir m_dir;
    u32 m_mount = 0;
    CSetlistTable m_setlists;
    CGameDialogQueue m_queue;
};

TEST_F(ConcertFailedTrack, AfterTheFirstSongsEndTheFailedSecondTrackSendsThePlayerBackWithTheLoadFailureDialog) {
    CStageEventLog log({StageEvents::kForceFailLoad, "EVENT_SONG_BEGIN", "EVENT_STATE_LEADOUT_ENTER",
                        "EVENT_SETLIST_FINISHED"});
    CSongSessionHosts hosts;
    SViredArozazLaunchData launch;
    launch.m_szSetlistName.Assign(kSetlistName);
    auto* mode = new CGameModeViredArozaz(launch);
    mode->BeginLoad();
    mode->IsLoaded();
    mode->OnLoadComplete();
    mode->Start();

    // Far more frames than the first song and its lead-out take.
    constexpr u32 kFrames = 60 * 90;
    u32 frame = 0;
    i32 stateAtFailure = -1;
    i32 secondTrackState = -1;
    bool songEndedAtFailure = false;
    for (; frame < kFrames && log.Count(StageEvents::kForceFailLoad) == 0; ++frame) {
        StepConcertFrame(mode);
        if (log.Count(StageEvents::kForceFailLoad) == 0) continue;
        const CSongStateMachine* machine = mode->GetSongStateMachine();
        stateAtFailure = machine ? machine->GetCurrentIndex() : -1;
        CTrackManager* ring = CTrackManager::Get();
        CTrack* current = ring ? ring->GetCurrentTrack() : nullptr;
        const CGameTimeRecord* clock = CGameTimeRecord::Get();
        songEndedAtFailure = current && clock && clock->GetTime() >= current->GetTiming().trackEnd;
        if (ring) secondTrackState = ring->GetTrack(1) ? ring->GetTrack(1)->GetLoadState() : -1;
    }
    const CSongStateMachine* machine = mode->GetSongStateMachine();
    ASSERT_EQ(log.Count(StageEvents::kForceFailLoad), 1u)
        << "after " << frame << " frames the concert is still in song state "
        << (machine ? machine->GetCurrentIndex() : -1);
    EXPECT_EQ(log.Count("EVENT_SONG_BEGIN"), 1u) << "the failed track never plays";
    EXPECT_EQ(log.Count("EVENT_STATE_LEADOUT_ENTER"), 1u);
    EXPECT_EQ(stateAtFailure, SongStates::kLeadOut);
    EXPECT_TRUE(songEndedAtFailure) << "the first song plays out before the concert ends";
    EXPECT_TRUE(secondTrackState == 5 || secondTrackState == 6) << secondTrackState;
    EXPECT_EQ(log.Count("EVENT_SETLIST_FINISHED"), 0u) << "the set list was not played out: no results";

    ASSERT_EQ(m_queue.GetCount(0), 1u);
    SSessionDialog head;
    u32 handle = 0;
    ASSERT_TRUE(m_queue.GetHead(0, head, handle));
    EXPECT_STREQ(head.title.c_str(), "STR_DIALOGOPTION_CONNECTION_ERROR");
    EXPECT_STREQ(head.message.c_str(), "STR_DIALOGDESCRIPTION_TRACK_LOAD_FAIL");

    // Until the front end replaces the mode, it does not fail again.
    for (u32 i = 0; i < 120; ++i) StepConcertFrame(mode);
    EXPECT_EQ(log.Count(StageEvents::kForceFailLoad), 1u);
    EXPECT_EQ(m_queue.GetCount(0), 1u);
    EndConcert(mode);
}

// The same on the in-memory ring, by the next track's load state and where
// the current song stands: only a failed next track, once the current song
// has reached its end in the lead-out, ends the concert; a loaded one is
// advanced to and a loading one waited for, as before.
class ConcertNextTrack : public StageTest {
protected:
    void SetUp() override {
        StageTest::SetUp();
        m_config.emplace();
        ASSERT_NE(m_config->Get(), nullptr);
        m_pRingBefore = ISetlistTrackRing::Get();
        ISetlistTrackRing::Install(&m_ring);
        IGameDialogQueue::Install(&m_queue);
    }
    void TearDown() override {
        IGameDialogQueue::Install(nullptr);
        ISetlistTrackRing::Install(m_pRingBefore);
        m_config.reset();
        StageTest::TearDown();
    }
    std::optional<CTestGameConfig> m_config;
    ISetlistTrackRing* m_pRingBefore = nullptr;
    CSetlistTrackSlots m_ring;
    CGameDialogQueue m_queue;
};

TEST_F(ConcertNextTrack, OnlyAFailedNextTrackAtTheEndOfTheLeadOutEndsTheConcert) {
    struct SCase {
        i32 nextState;
        f32 songEnd;  // the clock stands at 0
        i32 songState;
        bool fails;
        i32 currentAfter;  // the set list's current index afterwards
    } const cases[] = {
        {5, 0.0f, SongStates::kLeadOut, true, 0},   {6, 0.0f, SongStates::kLeadOut, true, 0},
        {7, 0.0f, SongStates::kLeadOut, true, 0},   {5, 30.0f, SongStates::kLeadOut, false, 0},
        {5, 0.0f, SongStates::kPlaying, false, 0},  {0, 0.0f, SongStates::kLeadOut, false, 0},
        {1, 0.0f, SongStates::kLeadOut, false, 0},  {3, 0.0f, SongStates::kLeadOut, false, 1},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "next track in load state " << c.nextState << ", song end " << c.songEnd
                                        << ", song state " << c.songState);
        m_ring = CSetlistTrackSlots();
        CStageEventLog log({StageEvents::kForceFailLoad});
        CGameModeViredArozaz mode(Launch(0, false, "Two"));
        mode.BeginLoad();
        mode.OnLoadComplete();
        mode.Start();
        CSetlistManager* manager = mode.GetSetlist() ? mode.GetSetlist()->GetManager() : nullptr;
        ASSERT_NE(manager, nullptr);
        SSetlistEntry entries[2];
        entries[0].m_szName.Assign("one");
        entries[1].m_szName.Assign("two");
        manager->AddTracks(entries, 2);
        // The first track loads and plays; the second is asked for.
        for (u32 i = 0; i < 3 && m_ring.GetLoadState(0) == -1; ++i) mode.Update(1.0f / 60.0f);
        ASSERT_EQ(m_ring.GetLoadState(0), 0);
        m_ring.Complete(0, 3, c.songEnd);
        for (u32 i = 0; i < 3; ++i) mode.Update(1.0f / 60.0f);
        ASSERT_EQ(manager->GetCurrentIndex(), 0);
        ASSERT_EQ(m_ring.GetLoadState(1), 0) << "the second track is loading";
        m_ring.Set(1, c.nextState);
        ASSERT_TRUE(mode.GetSongStateMachine()->RequestState(c.songState));
        bool reached = false;
        for (u32 i = 0; i < 4; ++i) {
            mode.Update(1.0f / 60.0f);
            EventManager::Instance().Dispatch();
            reached = reached || mode.GetSongStateMachine()->GetCurrentIndex() == c.songState;
        }
        EXPECT_TRUE(reached);
        EXPECT_EQ(log.Count(StageEvents::kForceFailLoad), c.fails ? 1u : 0u);
        EXPECT_EQ(m_queue.GetCount(0), c.fails ? 1u : 0u);
        EXPECT_EQ(manager->GetCurrentIndex(), c.currentAfter);
        m_queue.CloseAllDialogsForAllPlayers();
        mode.Stop();
        mode.BeginUnload();
        mode.OnUnloadComplete();
    }
}

}  // namespace
