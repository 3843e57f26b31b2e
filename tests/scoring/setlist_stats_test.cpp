// Set-list and per-track figures over several songs, the set-list session
// bound to the game mode's events, and the three per-song sessions.
#include "game/config/game_config.h"
#include "game/rules/score/setlist_stats.h"
#include "game/services/game_data.h"
#include "tests/scoring/telemetry_stats_fixture.h"

#include <climits>

namespace {

// Shared by the song-level tests below. Setlist() dereferences what stats holds, so it may be
// called only after a Begin that made a set list; the object is gone again after End. Song()
// drives one song through the same events the game mode posts, which lets a test state its figures
// in a single line.
class SetlistStatsTest : public TelemetryStatsTest {
protected:
    CSetlistStats& Setlist() { return *stats->GetSetlistStats(); }
    // A whole song: begin, the figures, the lead-out, the end.
    void Song(i32 score, u32 stars, u32 streak, u32 hits, u32 misses, u32 multiplier = 1) {
        // The lead-out is the moment a track is added to the set list, so the figures have to be
        // in the score state before it is posted. Setting them after it would leave the totals
        // without them.
        BeginStageSong();
        Play(score, stars, streak, hits, misses, multiplier);
        Post("EVENT_STATE_LEADOUT_ENTER");
        EndStageSong(true);
    }
};

TEST_F(SetlistStatsTest, TheSetlistSessionFollowsTheConcertsPlayingAndResultsStates) {
    stats->Begin(false);
    ASSERT_NE(stats->GetSetlistStats(), nullptr);
    EXPECT_EQ(stats->GetTrackStats(), nullptr);
    EXPECT_FALSE(Setlist().IsOpen());
    // Begin makes the object but leaves its session closed; entering the playing state is what
    // opens it and registers its items.
    Post("EVENT_STATE_PLAYING_ENTER");
    ASSERT_TRUE(Setlist().IsOpen());
    EXPECT_EQ(telemetry.Count("open", "SESSION_SETLIST"), 1u);
    EXPECT_EQ(telemetry.items["SESSION_SETLIST"].size(), CSetlistStats::kItems);
    // Items 4 and 12 hold the difficulty of the set list's best streak and of the last track. They
    // start at -1 and not 0, so an untouched item differs from one that holds a difficulty of 0.
    EXPECT_EQ(Setlist().GetItem(4), -1) << "the difficulty items start at -1";
    EXPECT_EQ(Setlist().GetItem(12), -1);
    Post("EVENT_STATE_PLAYING_ENTER");
    EXPECT_EQ(telemetry.Count("open", "SESSION_SETLIST"), 1u) << "an open session is not opened again";
    // The channel's end events do not end a concert's set list.
    Post("EVENT_QBTV_CHANNEL_CHANGE_REQUESTED");
    EXPECT_TRUE(Setlist().IsOpen());
    Post("EVENT_STATE_RESULTS_EXIT");
    EXPECT_FALSE(Setlist().IsOpen());
    EXPECT_EQ(telemetry.Count("data", "SESSION_SETLIST"), 1u);
    // One data call has been counted and the last call in the log is the close, so the data must
    // have gone out while the session was still open.
    EXPECT_EQ(telemetry.calls.back().what, "close") << "the data first, then the close";
    EXPECT_TRUE(telemetry.items["SESSION_SETLIST"].empty());
    stats->End();
    EXPECT_EQ(stats->GetSetlistStats(), nullptr);
}

// The counterpart of the concert case: with Begin(true) the results state no longer ends the
// session, and either of the two channel events does. One stats object goes through both rounds,
// so this also shows that Begin works again after an End.
TEST_F(SetlistStatsTest, TheChannelVariantEndsOnAChannelChangeOrWhenNothingPlays) {
    for (const char* end : {"EVENT_QBTV_CHANNEL_CHANGE_REQUESTED", "EVENT_QBTV_NONE_PLAYING_EXIT"}) {
        stats->Begin(true);
        Post("EVENT_STATE_PLAYING_ENTER");
        ASSERT_TRUE(Setlist().IsOpen()) << end;
        Post("EVENT_STATE_RESULTS_EXIT");
        EXPECT_TRUE(Setlist().IsOpen()) << "results do not end a channel's set list";
        Post(end);
        EXPECT_FALSE(Setlist().IsOpen()) << end;
        stats->End();
    }
}

TEST_F(SetlistStatsTest, TracksAddUpAtTheLeadOutOncePerSong) {
    stats->Begin(false);
    Post("EVENT_STATE_PLAYING_ENTER");
    BeginStageSong();
    // The arguments are score, stars, streak, hits, misses and multiplier. 90 hits and 10 misses
    // give 90 / 100, the 90 percent expected below.
    Play(1000, 2, 30, 90, 10, 4);
    Post("EVENT_STATE_LEADOUT_ENTER");
    // The repeat falls in the same song and is ignored. The guard is per song: the next song's
    // lead-out counts again and brings item 0 to 2.
    Post("EVENT_STATE_LEADOUT_ENTER");
    EndStageSong(true);
    EXPECT_EQ(Setlist().GetItem(0), 1) << "two lead-outs in one song add it once";
    EXPECT_EQ(Setlist().GetGuitarScore(), 1000u);
    EXPECT_EQ(Setlist().GetGuitarHitPercentage(), 90u);
    EXPECT_EQ(Setlist().GetItem(8), 4);

    // The set list sums notes and divides afterwards: 90 + 50 = 140 hits, 10 + 50 = 60 misses, 140
    // / 200 = 70 percent. The last-track figures are replaced and not summed, so they show this
    // song's own 3000 points and 50 percent.
    Song(3000, 3, 20, 50, 50, 2);
    EXPECT_EQ(Setlist().GetItem(0), 2);
    EXPECT_EQ(Setlist().GetGuitarScore(), 4000u);
    EXPECT_EQ(Setlist().GetLastTrackGuitarScore(), 3000u);
    // An argument of 1 gives the last guitar score and 2 the last vocal score. 7 gives 0 here and
    // does not fail.
    EXPECT_EQ(Setlist().GetLastScore(1), 3000u);
    EXPECT_EQ(Setlist().GetLastScore(2), 0u) << "no vocals were played";
    EXPECT_EQ(Setlist().GetLastScore(7), 0u);
    EXPECT_EQ(Setlist().GetItem(5), 140);
    EXPECT_EQ(Setlist().GetItem(6), 60);
    EXPECT_EQ(Setlist().GetGuitarHitPercentage(), 70u) << "140 of 200";
    EXPECT_EQ(Setlist().GetLastTrackGuitarHitPercentage(), 50u);
    EXPECT_EQ(Setlist().GetItem(8), 4) << "the highest multiplier of the set list stays";
    EXPECT_EQ(Setlist().GetItem(16), 2) << "the last track's follows the track";
}

// Two songs whose scores each fit but not together: the set list's total
// stops at i32's top, as its telemetry item holds it, rather than wrapping.
TEST_F(SetlistStatsTest, ASetlistScorePastI32StopsAtItsTop) {
    stats->Begin(false);
    Post("EVENT_STATE_PLAYING_ENTER");
    // Each score is 2147483637. Their sum, 4294967274, still fits a u32 but would read as -22 in
    // the i32 item, which is why the total is held at 2147483647.
    Song(INT32_MAX - 10, 5, 1, 1, 0);
    Song(INT32_MAX - 10, 5, 1, 1, 0);
    EXPECT_EQ(Setlist().GetItem(1), INT32_MAX);
    EXPECT_EQ(Setlist().GetGuitarScore(), u32(INT32_MAX));
    // The last track's score is kept apart from the total, so the limit on the total does not
    // touch it.
    EXPECT_EQ(Setlist().GetLastTrackGuitarScore(), u32(INT32_MAX - 10));
}

TEST_F(SetlistStatsTest, AverageStarsUseUnsignedDivision) {
    stats->Begin(false);
    Post("EVENT_STATE_PLAYING_ENTER");
    // With no song added the divisor would be zero; the average is then defined as 0.
    EXPECT_EQ(Setlist().GetAverageGuitarStars(), 0u) << "no song played";
    // The stars add up to 2 + 3 + 5 = 10 over three songs, and 10 / 3 is cut to 3.
    for (u32 stars : {2u, 3u, 5u}) Song(100, stars, 1, 1, 0);
    EXPECT_EQ(Setlist().GetGuitarStars(), 10u);
    EXPECT_EQ(Setlist().GetAverageGuitarStars(), 3u);
    EXPECT_EQ(Setlist().GetLastTrackGuitarStars(), 5u);
}

TEST_F(SetlistStatsTest, TheStreakDifficultyOfTheSetlistMovesOnlyWhenItsStreakIsBeaten) {
    stats->Begin(false);
    Post("EVENT_STATE_PLAYING_ENTER");
    // The first song sets 50 at difficulty 4. The second reaches 30, which does not beat 50, so
    // the set list keeps 50 and 4 while the last-track difficulty moves to 2. The third reaches 80
    // and moves all three figures.
    const struct {
        i32 difficulty;
        u32 streak;
        i32 setlistStreak, setlistDifficulty, lastDifficulty;
    } songs[] = {{4, 50, 50, 4, 4}, {2, 30, 50, 4, 2}, {1, 80, 80, 1, 1}};
    for (const auto& s : songs) {
        // Set before the song begins, so that the whole streak is made at this difficulty.
        player->SetMenuDifficulty(s.difficulty);
        BeginStageSong();
        // The score state keeps the difficulty its best streak was made at.
        state->Record().SetStreak(0);
        // Both the running and the highest streak start from 0, so the best of this song is built
        // by the loop below and owes nothing to an earlier song.
        state->Record().SetHighestStreak(0);
        // The streak is raised step by step through the score state. Writing the highest streak
        // straight into the record would bypass the place that notes the difficulty.
        for (u32 i = 0; i < s.streak; ++i) state->IncrementStreak();
        Post("EVENT_STATE_LEADOUT_ENTER");
        EndStageSong(true);
        EXPECT_EQ(Setlist().GetItem(3), s.setlistStreak) << s.streak;
        EXPECT_EQ(Setlist().GetItem(4), s.setlistDifficulty) << s.streak;
        EXPECT_EQ(Setlist().GetItem(12), s.lastDifficulty) << "follows every track";
    }
}

TEST_F(SetlistStatsTest, VocalFiguresComeFromTheSingersScoreState) {
    // The fixture's container is destroyed before the singer's is made, so that a single container
    // answers the song and mode events of this test.
    stats.reset();
    // The roles are a bit mask, one bit per role, so this player has both a guitar and a vocal
    // score state. The last argument is the user.
    CPlayer* singer = players->AddPlayer(0, (1u << kRoleGuitar) | (1u << kRoleVocals), 1);
    stats = std::make_unique<CPlayerStatistics>(singer);
    // The score states belong to the container, so the old pointer died with it and has to be
    // fetched again.
    state = stats->GetGuitarStatistics();
    stats->Begin(false);
    Post("EVENT_STATE_PLAYING_ENTER");
    BeginStageSong();
    EXPECT_TRUE(state->IsAttached());
    EXPECT_TRUE(stats->GetVocalStatistics()->ScoreState().IsAttached()) << "both roles attach";
    // The figures are written straight into the vocal record; the set list reads them from there
    // at the lead-out. 3 hits and 1 miss make 3 / 4 = 75 percent.
    IGuitarStatsRecord& v = stats->GetVocalStatistics()->ScoreState().Record();
    v.SetScore(700);
    v.SetStars(4);
    v.SetHighestStreak(12);
    v.SetNotesHit(3);
    v.SetNotesMissed(1);
    Post("EVENT_STATE_LEADOUT_ENTER");
    EndStageSong(true);
    EXPECT_FALSE(state->IsAttached());
    EXPECT_FALSE(stats->GetVocalStatistics()->ScoreState().IsAttached()) << "both roles detach";
    EXPECT_EQ(Setlist().GetVocalScore(), 700u);
    EXPECT_EQ(Setlist().GetLastScore(2), 700u);
    EXPECT_EQ(Setlist().GetVocalStars(), 4u);
    EXPECT_EQ(Setlist().GetVocalHighestStreak(), 12u);
    EXPECT_EQ(Setlist().GetVocalHitPercentage(), 75u);
    EXPECT_EQ(Setlist().GetItem(28), 75);
}

TEST_F(SetlistStatsTest, ALeadOutOutsideTheSessionAddsNothing) {
    stats->Begin(false);
    // No playing state was entered, so the session is still closed when the song's lead-out comes.
    // The track is dropped and not held back for a later opening.
    Song(100, 1, 1, 1, 0);
    EXPECT_EQ(Setlist().GetItem(0), 0);
    EXPECT_EQ(Setlist().GetGuitarScore(), 0u);
}

// Runs the same songs with the boot set list switched on, which makes Begin(false) create the
// per-track object in place of the set-list one. In these tests Setlist() must therefore not be
// used unless the setting is turned off first.
class TrackStatsTest : public SetlistStatsTest {
protected:
    void SetUp() override {
        SetlistStatsTest::SetUp();
        config = GameConfig::Create();
        // The defaults go in first; applied afterwards they could overwrite the setting the tests
        // depend on.
        config->SetDefaults();
        config->BootSetlist = 1;
    }
    void TearDown() override {
        // Put back before the base class tears down. A value of 1 left behind would make Begin
        // keep per-track figures where other tests expect a set list.
        config->BootSetlist = 0;
        SetlistStatsTest::TearDown();
    }
    CTrackSessionStats& Tracks() { return *stats->GetTrackStats(); }
    CGameConfig* config = nullptr;
};

// Two different states are checked here. IsTrackSessionOpen() covers the telemetry session of the
// song in progress, from song begin to song end; IsOpen() turns true with the first recorded
// result at the lead-out.
TEST_F(TrackStatsTest, OneTrackSessionPerSongAndAResultEach) {
    stats->Begin(false);
    ASSERT_NE(stats->GetTrackStats(), nullptr) << "a boot set list keeps per-track figures";
    EXPECT_EQ(stats->GetSetlistStats(), nullptr);
    EXPECT_FALSE(Tracks().IsOpen()) << "no result yet";
    BeginStageSong();
    EXPECT_TRUE(Tracks().IsTrackSessionOpen());
    EXPECT_EQ(telemetry.Count("open", "SESSION_TRACK"), 1u);
    Play(2000, 3, 40, 30, 10);
    Post("EVENT_STATE_LEADOUT_ENTER");
    EXPECT_TRUE(Tracks().IsOpen());
    EndStageSong(true);
    EXPECT_FALSE(Tracks().IsTrackSessionOpen());
    EXPECT_EQ(telemetry.Count("close", "SESSION_TRACK"), 1u);
    // The index is the row the next song would use, so after one song the result is in row 0 and
    // the index is 1.
    EXPECT_EQ(Tracks().GetResultIndex(), 1u);
    const auto& r = Tracks().GetResult(0);
    EXPECT_EQ(r.recorded, 1u);
    EXPECT_EQ(r.score, 2000u);
    EXPECT_EQ(r.stars, 3u);
    EXPECT_EQ(r.highestStreak, 40u);
    EXPECT_EQ(r.hitPercentage, 75u);
    EXPECT_EQ(telemetry.Count("open", "SESSION_SETLIST"), 0u) << "no set-list session";
    // The event that opens a set-list session finds no object listening for it in this mode.
    Post("EVENT_STATE_PLAYING_ENTER");
    EXPECT_EQ(telemetry.Count("open", "SESSION_SETLIST"), 0u);
    stats->End();
    EXPECT_EQ(stats->GetTrackStats(), nullptr);
}

TEST_F(TrackStatsTest, AveragesAreOverTheRecordedTracksAndASixthSongHasNoRow) {
    stats->Begin(false);
    // Without a recorded track both averages are 0, so a reader needs no check of its own before
    // the first song.
    EXPECT_EQ(Tracks().GetAverageGuitarStars(), 0u);
    EXPECT_EQ(Tracks().GetGuitarHitPercentage(), 0u);
    const u32 stars[] = {2, 3, 5, 1, 4, 5};
    // Hits equal the stars and the misses fill up to five notes: 2 stars give 2 hits and 3 misses.
    // For 5 stars the expression leaves 1 miss, so no song is without one.
    for (u32 s : stars) Song(100, s, 1, s, 5 - (s < 5 ? s : 4));
    // The index counts songs and goes on past the last row. It reaches 6 while the rows stop at
    // kResults, so it must not be used as a row number without a range check.
    EXPECT_EQ(Tracks().GetResultIndex(), 6u);
    EXPECT_EQ(Tracks().GetAverageGuitarStars(), 3u) << "(2+3+5+1+4)/5: the sixth is not kept";
    for (u32 i = 0; i < CTrackSessionStats::kResults; ++i) EXPECT_EQ(Tracks().GetResult(i).stars, stars[i]);
}

TEST_F(TrackStatsTest, TheSetlistCrowdRatingComesFromTheAveragePositivePercentage) {
    CScoreConfig& score = *ScoreConfig::Create();
    // The thresholds are lower bounds in rising order, and the rating is the number of the highest
    // one reached: below 20 is 0, from 20 on 1, up to 5 from 90 on.
    score.None = 0;
    score.TwoThumbsDown = 20;
    score.OneThumbDown = 40;
    score.OneThumbUp = 60;
    score.TwoThumbsUp = 80;
    score.RockHand = 90;
    const struct {
        std::vector<f32> percentages;
        // The first case averages (40 + 55 + 70) / 3 = 55, which reaches 40 but not 60 and so
        // rates 2. 10 and 20 average 15 and stay at 0, as does a set list with no songs.
        u32 rating;
    } cases[] = {{{40.0f, 55.0f, 70.0f}, 2}, {{95.0f}, 5}, {{10.0f, 20.0f}, 0}, {{}, 0}, {{60.0f, 60.0f}, 3},
                 // Each threshold is reached exactly at its value.
                 {{20.0f}, 1}, {{19.5f}, 0}, {{80.0f}, 4}, {{89.5f}, 4}, {{90.0f}, 5}};
    for (const auto& c : cases) {
        // A Begin and an End around each case give it fresh rows; otherwise the percentages of
        // earlier cases would enter the average.
        stats->Begin(false);
        for (f32 p : c.percentages) {
            BeginStageSong();
            state->Record().SetPositivePercentage(p);
            Post("EVENT_STATE_LEADOUT_ENTER");
            EndStageSong(true);
        }
        EXPECT_EQ(Tracks().GetSetlistCrowdRating(), c.rating) << c.percentages.size();
        stats->End();
    }
}

TEST_F(TrackStatsTest, TheFrontEndSelectionAlsoChoosesPerTrackFiguresButNotInTheChannel) {
    config->BootSetlist = 0;
    // The object makes itself the one that CGameData::Get() returns, and Begin reads the selection
    // through it. That is why it exists before Begin and is deleted by hand at the end.
    auto* data = new CGameData();
    ASSERT_EQ(CGameData::Get(), data);
    const struct {
        // A selection of 0 keeps a set list and 3 asks for per-track figures. In the channel the
        // selection has no say: 3 still gives a set list.
        u32 selection;
        bool channel;
        bool perTrack;
    } cases[] = {{0, false, false}, {3, false, true}, {3, true, false}};
    for (const auto& c : cases) {
        data->SetSelectionWord(c.selection);
        stats->Begin(c.channel);
        EXPECT_EQ(stats->GetTrackStats() != nullptr, c.perTrack) << c.selection << c.channel;
        EXPECT_EQ(stats->GetSetlistStats() != nullptr, !c.perTrack) << c.selection << c.channel;
        stats->End();
        EXPECT_EQ(stats->GetTrackStats(), nullptr);
        EXPECT_EQ(stats->GetSetlistStats(), nullptr);
    }
    delete data;
}

TEST_F(TrackStatsTest, EndEndsTheFiguresBeginMadeWhenTheSelectionChangedBetween) {
    config->BootSetlist = 0;
    auto* data = new CGameData();
    data->SetSelectionWord(0);
    stats->Begin(false);
    ASSERT_NE(stats->GetSetlistStats(), nullptr);
    data->SetSelectionWord(3);  // a menu picks a selection during the mode
    // End has to go by the object that exists and not ask the selection again. With the selection
    // now at 3, a fresh decision would look for track figures and leave the set list alive and
    // still listening.
    stats->End();
    EXPECT_EQ(stats->GetSetlistStats(), nullptr) << "the set list Begin made is ended";
    EXPECT_EQ(stats->GetTrackStats(), nullptr);
    // The next mode keeps per-track figures only: no set-list session opens.
    stats->Begin(false);
    ASSERT_NE(stats->GetTrackStats(), nullptr);
    EXPECT_EQ(stats->GetSetlistStats(), nullptr);
    // A set list left over from the first mode would answer this event with a session of its own.
    Post("EVENT_STATE_PLAYING_ENTER");
    EXPECT_EQ(telemetry.Count("open", "SESSION_SETLIST"), 0u);
    // And the other way round: a track object is not left behind either.
    data->SetSelectionWord(0);
    stats->End();
    EXPECT_EQ(stats->GetTrackStats(), nullptr);
    stats->Begin(false);
    EXPECT_EQ(stats->GetTrackStats(), nullptr) << "a second Begin replaces either kind";
    data->SetSelectionWord(3);
    // There is no End before this Begin. The set list from the previous call has to go, since the
    // two kinds must not exist side by side.
    stats->Begin(false);
    EXPECT_EQ(stats->GetSetlistStats(), nullptr);
    ASSERT_NE(stats->GetTrackStats(), nullptr);
    stats->End();
    delete data;
}

TEST_F(SetlistStatsTest, APlayerThatDoesNotPlayKeepsNoTelemetryFigures) {
    // A player built with false is not a real one, so neither Begin nor the constructor gives it
    // set-list or superstar figures.
    CPlayer other(false);
    CPlayerStatistics s(&other);
    s.Begin(false);
    EXPECT_EQ(s.GetSetlistStats(), nullptr);
    EXPECT_EQ(s.GetSuperstarStats(), nullptr);
}

// ----------------------------------------------------------- song sessions

TEST_F(SetlistStatsTest, WithoutATelemetryLayerAPlayerHoldsNoRecordersAndOpensNoSongSessions) {
    // A companion keeps no score record, and without a telemetry layer there
    // are no per-song recorders: no song session opens for its user.
    CPlayer* companion = players->AddPlayer(1, 1u << kRoleCompanion, 5);
    ASSERT_NE(companion, nullptr);
    // The companion's user is 5. The cases cross primary or not with a playable or unplayable song
    // end, so neither condition alone opens a session.
    const struct {
        u32 primary;
        bool playable;
    } cases[] = {{5, false}, {5, true}, {1, true}, {1, false}};
    for (const auto& c : cases) {
        services.SetPrimaryUser(c.primary);
        CPlayerStatistics s(companion);
        EXPECT_EQ(s.GetTrackStatsRecorder(), nullptr);
        EXPECT_EQ(s.GetVantaPowerRecorder(), nullptr);
        EXPECT_EQ(s.GetTrackResults(), nullptr);
        // The log outlives the loop round, so it is emptied before each song.
        telemetry.calls.clear();
        BeginStageSong("TST0042");
        s.Update(0.25f);
        EndStageSong(c.playable);
        for (const char* session : {"SESSION_TRACK_RESULTS", "SESSION_TRACK_STATS", "SESSION_VANTAPOWER"})
            EXPECT_EQ(telemetry.CountFor(5, "open", session), 0u) << session;
    }
}

// ------------------------------------------------------------------ bests

TEST_F(SetlistStatsTest, AMarkedPlayerKeepsItsBestsUnderTheSongStartDifficulty) {
    auto* data = new CGameData();
    track.figures.trackingEnabled = true;
    // The player's menu difficulty is 1, the difficulty at song start 4 and the one in force later
    // 2. A marked player's 777 lands in slot 4, an unmarked player's in slot 1, and slot 2 stays
    // empty either way.
    const struct {
        bool marked;
        u32 expert, easy;
    } cases[] = {{true, 777, 0}, {false, 0, 777}};
    for (const auto& c : cases) {
        // Cleared for each case, because a best of 777 from the first round would otherwise still
        // be in its slot during the second.
        for (u32 d = 0; d < 5; ++d) track.figures.bestScore[d] = 0;
        data->SetSongStartBestsMark(0, c.marked);
        player->SetMenuDifficulty(1);
        // This must precede BeginSong(), which takes the song-start difficulty from the player.
        player->SetDifficulty(4, true);
        BeginSong();
        EXPECT_EQ(state->GetSongStartDifficulty(), 4);
        // The difficulty moves during the song.
        player->SetDifficulty(2, true);
        state->Record().SetScore(777);
        state->UpdateTrackBests();
        EXPECT_EQ(track.figures.bestScore[4], i32(c.expert)) << c.marked;
        EXPECT_EQ(track.figures.bestScore[1], i32(c.easy)) << c.marked;
        EXPECT_EQ(track.figures.bestScore[2], 0) << "never the difficulty in force at the lead-out";
        EndSong();
    }
    delete data;
}

}  // namespace
