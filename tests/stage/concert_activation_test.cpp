// A guitarist who joins late in a concert's first song, or whose difficulty
// switches there, stays in play into the second song, whose clock starts
// again from its own start: the second song begins with an activation time
// that keeps none of its chords from the judgement (nor from the highway),
// though all of them come before the time the first song's join was taken
// at. One who drops out stays out. The in-process concert has no judgement
// of its own; the guitar gameponent's suite judges such a song.
#include "game/config/touch_play.h"
#include "game/session/game_time.h"
#include "game/session/players.h"
#include "game/session/song_state_machine.h"
#include "game/stage/song_session_hosts.h"
#include "tests/stage/chart_chords.h"
#include "tests/stage/concert_world.h"
#include "tests/stage/stage_fixture.h"
#include "video/video_settings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

namespace {

// What the first guitarist does late in the first song.
enum class ELate { kNothing, kDropIn, kDifficultySwitch, kDropOut };

struct SLateCase {
    const char* name;
    ELate what;
    bool inPlay;  // still activated in the second song
};

class ConcertActivation : public ::testing::TestWithParam<SLateCase> {
protected:
    void SetUp() override {
        SharedConcertWorld();
        VideoSettings::SetDisableVideos(true);
    }
    void TearDown() override { VideoSettings::SetDisableVideos(false); }
};

// The demo set list's second song, at a difficulty, in the chart being played.
std::vector<SChord> SecondSongChords(i32 difficulty) {
    return Chords(std::string(ENGINE_BINARY_DIR) + "/bundle/tracks/viredarozaz/encore/" +
                      (TouchPlay::IsActive() ? "touchguitar.xmk" : "guitar_3x2.xmk"),
                  u32(difficulty));
}

TEST_P(ConcertActivation, APlayerInPlayFromTheFirstSongHasNoChordOfTheSecondHeldBack) {
    const SLateCase c = GetParam();
    CStageEventLog log({"EVENT_SONG_BEGIN"});
    CSongSessionHosts hosts;
    SConcertGuitarist band;
    std::unique_ptr<CGameModeViredArozaz, void (*)(CGameModeViredArozaz*)> concert(StartDemoConcert(), &EndConcert);
    CGameModeViredArozaz* mode = concert.get();
    CPlayer* player = CGamePlayers::Get()->GetPlayerAtIndex(0);
    ASSERT_NE(player, nullptr);

    // 12 s into the first song (it lasts 18 s): the second song's chords
    // all come before that time on its own clock.
    constexpr f32 kLate = 12.0f;
    // Bounded by time, not frames: under a sanitiser the tracks load slowly
    // beside frames that cost little, and a world on a device runs in real time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(180);
    const auto inTime = [&] { return std::chrono::steady_clock::now() < deadline; };
    u32 frame = 0;
    bool late = false;
    f32 firstSongActivation = -1.0f;
    for (; inTime() && log.Count("EVENT_SONG_BEGIN") < 2; ++frame) {
        if (log.Count("EVENT_SONG_BEGIN") == 1) firstSongActivation = player->GetActivationTime();
        StepConcertFrame(mode);
        const CSongStateMachine* machine = mode->GetSongStateMachine();
        const f32 now = GetGameTimeWithOffset(CGameTimeRecord::Get(), 1);
        if (late || log.Count("EVENT_SONG_BEGIN") != 1 || !machine ||
            machine->GetCurrentIndex() != SongStates::kPlaying || now < kLate)
            continue;
        late = true;
        switch (c.what) {
            case ELate::kNothing: break;
            case ELate::kDropIn:
                player->Deactivate();
                player->Activate();
                break;
            case ELate::kDifficultySwitch:
                player->ScheduleDifficulty(player->GetDifficulty() == 1 ? 2 : 1, now, true);
                break;
            case ELate::kDropOut: player->Deactivate(); break;
        }
    }
    ASSERT_TRUE(late) << "after " << frame << " frames the first song has not reached " << kLate << " s";
    ASSERT_EQ(log.Count("EVENT_SONG_BEGIN"), 2u) << "after " << frame << " frames the second song has not begun";

    if (c.what == ELate::kNothing) {
        EXPECT_FLOAT_EQ(firstSongActivation, 0.0f) << "activated before the concert, at the clock's start";
    } else if (c.inPlay) {
        EXPECT_GE(firstSongActivation, kLate) << "a join late in the first song keeps its time there";
    }

    // Into the second song's play, its chords counted against the activation
    // time the judgement reads.
    for (u32 playing = 0; inTime() && playing < 60; ++frame) {
        StepConcertFrame(mode);
        const CSongStateMachine* machine = mode->GetSongStateMachine();
        if (machine && machine->GetCurrentIndex() == SongStates::kPlaying) ++playing;
    }
    ASSERT_EQ(mode->GetSongStateMachine()->GetCurrentIndex(), SongStates::kPlaying);
    const std::vector<SChord> chords = SecondSongChords(player->GetDifficulty());
    ASSERT_FALSE(chords.empty());
    ASSERT_LT(chords.back().time, kLate);
    u32 heldBack = 0;
    for (const SChord& ch : chords) heldBack += ch.time <= player->GetActivationTime();
    EXPECT_EQ(player->IsActivated(), c.inPlay);
    if (c.inPlay) {
        EXPECT_EQ(heldBack, 0u) << "of " << chords.size() << " chords, activation time " << player->GetActivationTime();
    }
}

INSTANTIATE_TEST_SUITE_P(LateInTheFirstSong, ConcertActivation,
                         ::testing::Values(SLateCase{"Nothing", ELate::kNothing, true},
                                           SLateCase{"DropIn", ELate::kDropIn, true},
                                           SLateCase{"DifficultySwitch", ELate::kDifficultySwitch, true},
                                           SLateCase{"DropOut", ELate::kDropOut, false}),
                         [](const ::testing::TestParamInfo<SLateCase>& i) { return std::string(i.param.name); });

}  // namespace
