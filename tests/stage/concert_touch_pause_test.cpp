// The touch pause in a real concert of the shipped demo set list (two songs)
// on the real track ring, with the session's own pause controller: a pause
// asked for once the first song is past its end waits, and the second song
// plays on without it; a pause asked for in the middle of the second song
// pauses it at once.
#include "core/thread/lock.h"
#include "game/payload/player_payloads.h"
#include "game/session/game_time.h"
#include "game/session/pause_controller.h"
#include "game/session/players.h"
#include "game/session/song_state_machine.h"
#include "game/stage/song_session_hosts.h"
#include "game/track/song_video.h"
#include "tests/stage/concert_world.h"
#include "tests/stage/stage_fixture.h"
#include "ui/game/game_dialog_queue.h"
#include "video/video_manager.h"
#include "video/video_settings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace {

// The ring's session host, with the pause controller a song session makes
// for itself.
class CPausingRingHost final : public ISongSessionHost {
public:
    // The ring host is kept by reference and has to outlive this object: the forwards below go to
    // it, and the destructor installs it again.
    explicit CPausingRingHost(CTrackRingSessionHost& ring) : m_ring(ring) { ISongSessionHost::Install(this); }
    ~CPausingRingHost() override {
        // Hands the ring back only while this host is still the installed one, so a host installed
        // later is not displaced.
        if (ISongSessionHost::Get() == this) ISongSessionHost::Install(&m_ring);
    }
    // These two are the only calls answered here rather than by the ring. They belong together:
    // what one makes with new, the other deletes.
    ISongPauseController* CreatePauseController() override { return new CGamePauseController(); }
    void DestroyPauseController(ISongPauseController* c) override { delete c; }

    // From here on each call goes to the ring unchanged, so the song session sees the real tracks,
    // audio and set list and differs only in its pause controller.
    void ActivateHUD() override { m_ring.ActivateHUD(); }
    void ResetHUDSessionEnd() override { m_ring.ResetHUDSessionEnd(); }
    void ResetHUD() override { m_ring.ResetHUD(); }
    bool HasCurrentTrack() override { return m_ring.HasCurrentTrack(); }
    bool HasCurrentSlot() override { return m_ring.HasCurrentSlot(); }
    i32 GetMusicRecordState() override { return m_ring.GetMusicRecordState(); }
    const char* GetMusicRecordPath() override { return m_ring.GetMusicRecordPath(); }
    bool HasTrackAudioEnded() override { return m_ring.HasTrackAudioEnded(); }
    void RestartTrackAudio() override { m_ring.RestartTrackAudio(); }
    i32 GetCurrentTrackMode() override { return m_ring.GetCurrentTrackMode(); }
    i32 GetCurrentTrackPlayState() override { return m_ring.GetCurrentTrackPlayState(); }
    f32 GetCurrentTrackEnd() override { return m_ring.GetCurrentTrackEnd(); }
    f32 GetEndOfTrackTolerance() override { return m_ring.GetEndOfTrackTolerance(); }
    i32 GetMarkupRecordState() override { return m_ring.GetMarkupRecordState(); }
    const char* GetMarkupRecordPath() override { return m_ring.GetMarkupRecordPath(); }
    f32 GetVocalScrollSpeed() override { return m_ring.GetVocalScrollSpeed(); }
    void EndAndUnload() override { m_ring.EndAndUnload(); }
    void EndSong() override { m_ring.EndSong(); }
    ISongSessionTrack* GetTrack(u32 index) override { return m_ring.GetTrack(index); }
    bool IsFileLoaderIdle() override { return m_ring.IsFileLoaderIdle(); }
    void ReleaseTrackRing() override { m_ring.ReleaseTrackRing(); }
    i32 GetSetlistSongIndex() override { return m_ring.GetSetlistSongIndex(); }
    void ResetSetlist() override { m_ring.ResetSetlist(); }
    i32 GetUserInterfaceIdiom() override { return m_ring.GetUserInterfaceIdiom(); }
    bool IsServiceAvailable(u32 service) override { return m_ring.IsServiceAvailable(service); }
    bool LoadResultsMenuSystem(const char* path) override { return m_ring.LoadResultsMenuSystem(path); }
    void DeleteResultsMenuSystem() override { m_ring.DeleteResultsMenuSystem(); }
    const char* FindCurrentSongSetlistName() override { return m_ring.FindCurrentSongSetlistName(); }
    void InvokeIfAvailable(const char* movie, const char* function) override {
        m_ring.InvokeIfAvailable(movie, function);
    }
    void SetBlockBits(u32 bits, i32 player, bool on) override { m_ring.SetBlockBits(bits, player, on); }

private:
    CTrackRingSessionHost& m_ring;
};

// The queue and the video switch are set outside the fixture, so what SetUp turns on TearDown has
// to undo for the tests that follow in the same process.
class ConcertTouchPause : public ::testing::Test {
protected:
    void SetUp() override {
        SharedConcertWorld();
        IGameDialogQueue::Install(&m_queue);
        VideoSettings::SetDisableVideos(true);
    }
    void TearDown() override {
        VideoSettings::SetDisableVideos(false);
        // The queue is a member of the fixture and dies with it, so it is uninstalled here, while
        // it still exists.
        IGameDialogQueue::Install(nullptr);
    }

    // The HUD's pause button, touched.
    static void TouchPause() {
        CEventDataTouchPauseRequest touch;
        EventManager::Instance().Post(CEventName("EVENT_HUD_TOUCH_PAUSE_REQUESTED"), SEventArg::Payload(&touch));
    }

    CGameDialogQueue m_queue;
};

TEST_F(ConcertTouchPause, APauseTouchedPastTheFirstSongsEndDoesNotPauseTheSecondSongButOneMidSongDoes) {
    // Made before the concert starts, so that the first song's begin is counted. The loops below
    // tell the songs apart by that count: 1 during the first, 2 during the second.
    CStageEventLog log({"EVENT_SONG_BEGIN", "EVENT_SONG_END", "EVENT_GAMEPLAY_HAS_PAUSED"});
    CSongSessionHosts hosts;
    // Locals go in reverse order: the concert ends first, then this host gives the ring back, and
    // only then do the hosts that own the ring's host go.
    CPausingRingHost session(hosts.GetSessionHost());
    SConcertGuitarist band;  // the touch pause is the first player's
    // Ended on every way out of the test, before the hosts go.
    std::unique_ptr<CGameModeViredArozaz, void (*)(CGameModeViredArozaz*)> concert(StartDemoConcert(), &EndConcert);
    CGameModeViredArozaz* mode = concert.get();
    // Looked up afresh at each use, since there may be no state machine yet. The cast gives null
    // for any other controller type, so a non-null result also shows that the host above supplied
    // it.
    auto controller = [&] {
        CSongStateMachine* machine = mode->GetSongStateMachine();
        return machine ? dynamic_cast<CGamePauseController*>(machine->GetPauseController()) : nullptr;
    };

    // The first song up to the frame its end has passed in play or in the
    // lead-out: the touch there waits, as the song is over.
    constexpr u32 kFrames = 60 * 120;
    // Both loops share this count and its limit of 7200 frames: if the first song takes 3000, the
    // second has 4200 left.
    u32 frame = 0;
    bool touched = false;
    // The touch has to fall in the gap between the clock passing the track's end and
    // EVENT_SONG_END. If that event comes first, the loop stops with touched still false.
    for (; frame < kFrames && !touched && log.Count("EVENT_SONG_END") == 0; ++frame) {
        StepConcertFrame(mode);
        const CSongStateMachine* machine = mode->GetSongStateMachine();
        const i32 state = machine ? machine->GetCurrentIndex() : -1;
        if (log.Count("EVENT_SONG_BEGIN") != 1 || (state != SongStates::kPlaying && state != SongStates::kLeadOut))
            continue;
        ISongSessionHost& host = ISongSessionHost::Current();
        // The track is checked before its end is asked for. A clock equal to the end counts as
        // past it: with an end of 95.0, 94.9 goes on waiting and 95.0 touches.
        if (!host.HasCurrentTrack() || GetGameTimeWithOffset(CGameTimeRecord::Get(), 0) < host.GetCurrentTrackEnd())
            continue;
        TouchPause();
        touched = true;
    }
    ASSERT_TRUE(touched) << "after " << frame << " frames the first song has not passed its end";
    ASSERT_NE(controller(), nullptr);
    // One frame is enough for a pause to take hold, as the mid-song touch below shows, so a
    // request that was not put off would already be visible here.
    StepConcertFrame(mode);
    ASSERT_EQ(log.Count("EVENT_SONG_END"), 0u) << "the touch came in the song's last frames";
    // Pending while the player still plays: the request was held, neither acted on nor dropped.
    EXPECT_TRUE(controller()->IsTouchPausePending(0));
    EXPECT_EQ(controller()->GetPlayerPauseState(0), CGamePauseController::kPlaying);

    // On into the second song's play, two seconds in.
    u32 playing = 0;
    // Only frames in the second song's playing state count towards the 120, so its lead-in adds
    // nothing.
    for (; frame < kFrames && playing < 120; ++frame) {
        StepConcertFrame(mode);
        const CSongStateMachine* machine = mode->GetSongStateMachine();
        if (log.Count("EVENT_SONG_BEGIN") == 2 && machine && machine->GetCurrentIndex() == SongStates::kPlaying)
            ++playing;
        // Stops at the first pause, as waiting out the frame limit would tell nothing more.
        if (log.Count("EVENT_GAMEPLAY_HAS_PAUSED") != 0) break;
    }
    EXPECT_EQ(log.Count("EVENT_GAMEPLAY_HAS_PAUSED"), 0u) << "the second song was paused in its song state "
                                                          << mode->GetSongStateMachine()->GetCurrentIndex();
    ASSERT_EQ(playing, 120u) << "after " << frame << " frames the second song does not play";
    // The held request is gone, not still waiting, so the pause that follows can only come from
    // the next touch.
    EXPECT_FALSE(controller()->IsTouchPausePending(0));
    EXPECT_EQ(controller()->GetPlayerPauseState(0), CGamePauseController::kPlaying);

    TouchPause();
    StepConcertFrame(mode);
    EXPECT_EQ(log.Count("EVENT_GAMEPLAY_HAS_PAUSED"), 1u);
    EXPECT_EQ(controller()->GetPlayerPauseState(0), CGamePauseController::kPaused);
    // The event and the player's state are expected after the first frame; the song state machine
    // is given a second one before its state is checked.
    StepConcertFrame(mode);
    EXPECT_EQ(mode->GetSongStateMachine()->GetCurrentIndex(), SongStates::kPaused);
}

}  // namespace
