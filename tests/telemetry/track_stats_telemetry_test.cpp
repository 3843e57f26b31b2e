// A player's track statistics over the real telemetry layer: the session
// its statistics open for each song, its values and handlers, the end
// reason, the timings, and the data set of the play mode posted to the
// event log.
#include "game/payload/ui_payloads.h"
#include "game/rules/score/stats_payloads.h"
#include "game/stage/channel_mode_host.h"
#include "progression/setlists/favourite_songs.h"
#include "storage/cache/cache_device.h"
#include "storage/fs/file_system_manager.h"
#include "storage/fs/native_filesystem.h"
#include "tests/storage/temp_dir.h"
#include "tests/support/wall_wait.h"
#include "tests/telemetry/player_recorder_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

// The statistics hand their recorder out through a base pointer, so the cast yields null when no
// recorder is there or it is of another class. The first test asserts that it is there; the tests
// after it dereference the result directly.
TrackStatsTelemetry* TrackStatsOf(const CPlayerStatistics& s) {
    return dynamic_cast<TrackStatsTelemetry*>(s.GetTrackStatsRecorder());
}

// Keys handed to the session watches below. EndTrack closes the session and empties its values, so
// the final end reason has to be caught by a watch while the session is still open; reading the
// directory afterwards would find nothing.
const std::vector<const char*> kEndKeys = {"TELEMETRY_END_REASON", "TELEMETRY_TRACK_ID"};

TEST_F(PlayerRecorderTest, ACountedTrackOpensTheUsersSessionAndPostsTheLiveDataSetWithItsEndReason) {
    ASSERT_NE(TrackStatsOf(*stats), nullptr);
    BeginTrack("TST0042");
    EXPECT_TRUE(tracker.IsOpen(kTrackGroup));
    // The exact total pins the contents of the session: registering one value more or fewer in the
    // recorder breaks this line, so the second number has to move together with the recorder.
    EXPECT_EQ(GroupSize(kTrackGroup), 4u + 53u) << "the four meta values and every value";
    const struct {
        const char* key;
        const char* text;
    } texts[] = {{"TELEMETRY_TRACK_STATS", "TrackStats"},        {"TELEMETRY_PLAYERINDEX", "Player1"},
                 {"TELEMETRY_PLAYERROLE", "Guitar"},             {"TELEMETRY_TRACK_ID", "TST0042"},
                 {"TELEMETRY_END_REASON", "eTrackEndReason_NotSet"}, {"TELEMETRY_NEXT_TRACK_ID", ""}};
    for (const auto& t : texts) EXPECT_EQ(Text(t.key), t.text) << t.key;
    EXPECT_EQ(UInt64("TELEMETRY_TRACK_START_TIME"), 1234567u);
    EXPECT_EQ(EnumName("TELEMETRY_PLAYERDIFFICULTY"), "Expert");
    EXPECT_EQ(EnumName("TELEMETRY_QBTV_SETLIST_TYPE"), "Free");
    EXPECT_EQ(EnumName("TELEMETRY_RIVAL_RESULT"), "None");
    EXPECT_EQ(Int("TELEMETRY_TRACK_START_DIFFICULTY"), 4);
    EXPECT_EQ(Int("TELEMETRY_FINISH_POSITION"), -1);
    EXPECT_EQ(Int("TELEMETRY_CHANNELID"), -1) << "no schedule";
    EXPECT_EQ(Int("TELEMETRY_SHOWID"), -1);
    EXPECT_EQ(UInt("TELEMETRY_TRACK_START_LEVEL"), 0u) << "no valid superstar statistics";
    for (const char* s : {"TELEMETRY_STREAK_25", "TELEMETRY_STREAK_500"}) EXPECT_EQ(UInt(s), 0u) << s;

    CSessionDataWatch watch(directory, kTrackGroup, kEndKeys);
    // Taken after the track has begun and just before it ends, so the difference counts the posts
    // of the track's end alone, whatever was queued earlier.
    const u32 queued = log->GetQueueCount();
    EndTrack(true, true);
    EXPECT_EQ(log->GetQueueCount(), queued + 2) << "the live data set and the vanta power one";
    EXPECT_STREQ(TrackStatsOf(*stats)->GetLastDataSet(), "DATASET_QB_LIVE");
    ASSERT_FALSE(watch.seen.empty());
    EXPECT_EQ(watch.seen.back()["TELEMETRY_END_REASON"], "eTrackEndReason_Complete")
        << "the recorder's own song-end handler runs before the data set is posted";
    EXPECT_EQ(watch.seen.back()["TELEMETRY_TRACK_ID"], "TST0042");
    // Ending the track closes the track group and the vanta group alike, and the values leave the
    // directory with their session.
    EXPECT_FALSE(tracker.IsOpen(kTrackGroup));
    EXPECT_FALSE(tracker.IsOpen(kVantaGroup));
    EXPECT_EQ(GroupSize(kTrackGroup), 0u);
    EXPECT_FALSE(TrackStatsOf(*stats)->IsActive());
}

TEST_F(PlayerRecorderTest, OnlyTheCurrentUsersCountedTrackPostsDataSets) {
    // User 1 is the one these tracks belong to. A counted track with user 1 as primary posts two
    // data sets; the same track uncounted posts none, and a counted track posts none while user 7
    // is primary. So both conditions have to hold before anything is posted.
    const struct {
        u32 primary;
        bool counted;
        u32 posts;
    } cases[] = {{1, true, 2}, {1, false, 0}, {7, true, 0}};
    for (const auto& c : cases) {
        // Gives each case its own label: 11, 10 and 71.
        SCOPED_TRACE(c.primary * 10 + c.counted);
        services.SetPrimaryUser(c.primary);
        BeginTrack();
        const u32 queued = log->GetQueueCount();
        EndTrack(c.counted, true);
        EXPECT_EQ(log->GetQueueCount(), queued + c.posts);
        EXPECT_FALSE(tracker.IsOpen(kTrackGroup)) << "every song end closes the session";
    }
}

TEST_F(PlayerRecorderTest, TheFirstEndReasonOfATrackWins) {
    enum EBefore { kNothing, kChannelChange, kError, kErrorThenChange };
    // An online error becomes the reason only in mode 2 and with a high enough priority: 3 and 2
    // are taken there, 1 is not, and 3 in mode 1 is not either. When the error is passed over, the
    // reason falls back to what the song end says, Complete or Quit by the completed flag.
    const struct {
        EBefore before;
        i32 mode;
        i32 priority;
        bool completed;
        const char* reason;
    } cases[] = {
        {kNothing, 1, 0, true, "eTrackEndReason_Complete"},
        {kNothing, 1, 0, false, "eTrackEndReason_Quit"},
        {kChannelChange, 1, 0, true, "eTrackEndReason_ChannelChanged"},
        {kError, 2, 3, true, "OnlineError: Connection CVN"},
        {kError, 1, 3, true, "eTrackEndReason_Complete"},
        {kError, 2, 1, false, "eTrackEndReason_Quit"},
        {kErrorThenChange, 2, 2, true, "OnlineError: Connection CVN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        GameMode(c.mode);
        BeginTrack();
        CEventDataOnlineError error;
        // Source 6 is what turns into the text "OnlineError: Connection CVN", the same number the
        // name table test looks up. The priority travels in m_iValueC.
        error.m_iSource = 6;
        error.m_iValueC = c.priority;
        if (c.before == kChannelChange) Post("EVENT_TELEMETRY_CHANNEL_CHANGE_REQUESTED");
        if (c.before == kError || c.before == kErrorThenChange) Post("ERROR_ONLINE", &error);
        // The order of these posts is the point of the last case: the error has already set a
        // reason when the channel change arrives, so the change is not recorded. In the same way a
        // channel change keeps the song end from writing Complete over it.
        if (c.before == kErrorThenChange) Post("EVENT_TELEMETRY_CHANNEL_CHANGE_REQUESTED");
        CSessionDataWatch watch(directory, kTrackGroup, kEndKeys);
        EndTrack(true, c.completed);
        ASSERT_FALSE(watch.seen.empty());
        EXPECT_EQ(watch.seen.back()["TELEMETRY_END_REASON"], c.reason);
    }
}

TEST_F(PlayerRecorderTest, StreakMilestonesCountForTheGuitarPlayerOnly) {
    // The second player has index 1, the vocals role and user 2. Names seen from outside count
    // from one, so index 1 appears as "Player2" and its session as SESSION_TRACK_STATS2.
    CPlayer* singer = players->AddPlayer(1, 1u << kRoleVocals, 2);
    ASSERT_NE(singer, nullptr);
    // Has to exist before BeginTrack, because its session is opened by the start of the track and
    // is asserted to be open right after it.
    CPlayerStatistics singerStats(singer);
    BeginTrack();
    ASSERT_TRUE(tracker.IsOpen("SESSION_TRACK_STATS2"));
    // For the guitar player 24 is short of a milestone, the first 25 counts, 26 does not count
    // again, 0 breaks the streak, the second 25 counts once more, and 50 counts for its own
    // milestone without adding to the one of 25. That gives 2 for 25, 1 for 50 and 0 for the rest.
    for (u32 streak : {24u, 25u, 26u, 0u, 25u, 50u}) {
        state->Record().SetStreak(streak);
        PostPlayer("EVENT_GUITAR_STREAK_CHANGED", 0);
        // The singer gets the same streaks and the same events under index 1, so the zeros checked
        // below come from the role and not from missing input.
        singerStats.GetGuitarStatistics()->Record().SetStreak(streak);
        PostPlayer("EVENT_GUITAR_STREAK_CHANGED", 1);
    }
    const struct {
        const char* key;
        u32 guitar;
    } cases[] = {{"TELEMETRY_STREAK_25", 2}, {"TELEMETRY_STREAK_50", 1}, {"TELEMETRY_STREAK_100", 0},
                 {"TELEMETRY_STREAK_250", 0}, {"TELEMETRY_STREAK_500", 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(UInt(c.key), c.guitar) << c.key;
        EXPECT_EQ(UInt(c.key, "SESSION_TRACK_STATS2"), 0u) << "the singer's " << c.key;
    }
    EXPECT_EQ(Text("TELEMETRY_PLAYERROLE", "SESSION_TRACK_STATS2"), "Vocals");
    EXPECT_EQ(Text("TELEMETRY_PLAYERINDEX", "SESSION_TRACK_STATS2"), "Player2");
    EndTrack(true, true);
}

TEST_F(PlayerRecorderTest, HandlersWriteTheirValuesWhileTheTrackIsActive) {
    // Before the track nothing is registered, so nothing is written.
    CEventData_AuditLogFailure audit;
    audit.m_uReason = 2;
    Post("EVENT_TELEMETRY_AUDIT_LOG_FAILURE", &audit);
    BeginTrack();
    // An empty name means the value is still 0, so the post made before the track left no trace;
    // had it been taken, the name of reason 2 would be read here.
    EXPECT_EQ(EnumName("TELEMETRY_AUDIT_LOG_FAILURE"), "") << "0 has an empty name";
    Post("EVENT_TELEMETRY_AUDIT_LOG_FAILURE", &audit);
    EXPECT_EQ(EnumName("TELEMETRY_AUDIT_LOG_FAILURE"), "Empty play token audit log");

    CEventDataScheduleForecast forecast;
    // The id has 30 characters. The prefix "/QBTV/" adds 6 in front, which makes 36, and the cut
    // to 31 leaves room for 25 of the id, A to Y.
    forecast.m_tNext.m_szTrackId = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";
    forecast.m_tNext.m_tStart = CTimeValue::FromMs(987654321);
    Post("EVENT_SCHEDULE_FORECAST", &forecast);
    EXPECT_EQ(Text("TELEMETRY_NEXT_TRACK_ID"), "/QBTV/ABCDEFGHIJKLMNOPQRSTUVWXY") << "cut to 31 characters";
    EXPECT_EQ(UInt64("TELEMETRY_NEXT_TRACK_START_TIME"), 987654321u);

    CEventDataRivalsPlayer rival;
    rival.m_tUserID = UserID(4242);
    Post("EVENT_RIVALS_PAIRED", &rival);
    EXPECT_EQ(UInt64("TELEMETRY_RIVAL_CVNID"), 4242u);
    EXPECT_TRUE(Bool("TELEMETRY_RIVAL_MATCH"));
    // The lookup takes a bool for its found flag. The temporary one lives until the end of the
    // full expression, which is long enough because the flag is not looked at here.
    EXPECT_EQ(directory->GetValueFloat("TELEMETRY_RIVAL_SKILL_DIFFERENCE", kTrackGroup, *std::make_unique<bool>()), 0.0f)
        << "no options model: no skill difference";
    CEventDataRivalsResultsReady results;
    // The handler stores the number and the directory gives its name, so 2 reads as "Loss" where
    // the track started out with "None".
    results.m_uValue = 2;
    Post("EVENT_RIVALS_RESULTS_READY", &results);
    EXPECT_EQ(EnumName("TELEMETRY_RIVAL_RESULT"), "Loss");

    PostPlayer("EVENT_AWARDED_HOT_START", 1);
    EXPECT_FALSE(Bool("TELEMETRY_TRACK_HOT_START")) << "another player's award";
    PostPlayer("EVENT_AWARDED_HOT_START", 0);
    PostPlayer("EVENT_STATS_FULLCOMBO", 0);
    // The missed song start is what sets TELEMETRY_TRACK_MIDSONGPICKUP. No event for a strong
    // finish is posted, and that flag staying false shows that the award flags are set one by one.
    PostPlayer("EVENT_PLAYER_MISSED_SONG_START", 0);
    EXPECT_TRUE(Bool("TELEMETRY_TRACK_HOT_START"));
    EXPECT_TRUE(Bool("TELEMETRY_TRACK_FULL_COMBO"));
    EXPECT_FALSE(Bool("TELEMETRY_TRACK_STRONG_FINISH"));
    EXPECT_TRUE(Bool("TELEMETRY_TRACK_MIDSONGPICKUP"));

    // The event names only the player, so the new difficulty must already be set on the player
    // when it is posted. After it the current difficulty reads "Medium" and the changed flag is
    // up, while the start difficulty keeps its 4.
    player->SetMenuDifficulty(2);
    PostPlayer("EVENT_PLAYER_CHANGED_DIFFICULTY", 0);
    EXPECT_EQ(EnumName("TELEMETRY_PLAYERDIFFICULTY"), "Medium");
    EXPECT_TRUE(Bool("TELEMETRY_PLAYERDIFFICULTYCHANGED"));
    EXPECT_EQ(Int("TELEMETRY_TRACK_START_DIFFICULTY"), 4) << "never changed";

    CRewardsProcessEventData_SessionID session;
    session.SessionId = 77;
    Post("EVENT_REWARD_NOTIFICATION_SESSION_ID_RECIEVED", &session);
    EXPECT_EQ(UInt("TELEMETRY_REWARD_SESSION_ID"), 77u);
    // A payload of another class changes nothing.
    Post("EVENT_REWARD_NOTIFICATION_SESSION_ID_RECIEVED", &results);
    EXPECT_EQ(UInt("TELEMETRY_REWARD_SESSION_ID"), 77u);
    EndTrack(false, false);
}

TEST_F(PlayerRecorderTest, TheDataSetFollowsThePlayMode) {
    class CChannelAnswers final : public IChannelModeHost {
    public:
        bool IsOnDemand() override { return onDemand; }
        i32 GetChannelModeKind() override { return kind; }
        bool onDemand = false;
        i32 kind = 0;
    } host;
    IChannelModeHost::Install(&host);
    // Outside the channel mode the set is the live one even though the host answers on demand and
    // kind 3. Inside it on demand is asked first; otherwise kinds 2 and 3 both give the premium
    // set and kind 0 the plain channel set.
    const struct {
        bool channel;
        bool onDemand;
        i32 kind;
        const char* set;
    } cases[] = {{false, true, 3, "DATASET_QB_LIVE"},
                 {true, true, 0, "DATASET_ONDEMAND"},
                 {true, false, 3, "DATASET_PREMIUM"},
                 {true, false, 2, "DATASET_PREMIUM"},
                 {true, false, 0, "DATASET_QB_TV"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        // The channel flag and the host's answers are set before the track begins, so each case
        // runs from start to end under one mode.
        data->GetGameDataBlock()->SetChannelMode(c.channel);
        host.onDemand = c.onDemand;
        host.kind = c.kind;
        BeginTrack();
        EndTrack(true, true);
        EXPECT_STREQ(TrackStatsOf(*stats)->GetLastDataSet(), c.set);
    }
    // The host object lives on this test's stack, so its pointer has to be withdrawn before the
    // test returns; otherwise later tests would call into a dead object.
    IChannelModeHost::Install(nullptr);
    // The rule by the play kind itself.
    EXPECT_STREQ(TrackStatsTelemetry::DataSetName(true, 0), "DATASET_ONDEMAND");
    // The number here is a play kind, counted differently from the host's kind: play kind 0 is on
    // demand, while host kind 0 gave DATASET_QB_TV in the table above. With the channel flag
    // false, 0 gives the live set instead.
    EXPECT_STREQ(TrackStatsTelemetry::DataSetName(true, 5), "DATASET_QB_TV");
    EXPECT_STREQ(TrackStatsTelemetry::DataSetName(false, 0), "DATASET_QB_LIVE");
    // Without game data nothing is posted.
    delete data;
    // Cleared together with the delete, so the fixture is not left holding a dangling pointer.
    data = nullptr;
    BeginTrack();
    const u32 queued = log->GetQueueCount();
    // With user 1 as primary the user check cannot be what stops the post, which leaves the absent
    // game data as the reason. PostDataSets is called directly, and the track then ends uncounted
    // so that its end adds no post of its own.
    services.SetPrimaryUser(1);
    TrackStatsOf(*stats)->PostDataSets();
    EXPECT_EQ(log->GetQueueCount(), queued);
    EndTrack(false, true);
}

TEST(TrackStatsNames, TheNameTablesTakeTheOnlyEntryOfANumber) {
    // A number without an entry gives an empty string rather than null, and so does a number held
    // by two entries, such as role 6. An entry may stand for a negative number: player index -1 is
    // "Invalid", while 4 has no entry.
    const struct {
        const char* (*lookup)(i32);
        i32 number;
        const char* name;
    } cases[] = {
        {&TrackStatsTelemetry::PlayerIndexName, 1, "Player2"},
        {&TrackStatsTelemetry::PlayerIndexName, -1, "Invalid"},
        {&TrackStatsTelemetry::PlayerIndexName, 4, ""},
        {&TrackStatsTelemetry::RoleName, 2, "Vocals"},
        {&TrackStatsTelemetry::RoleName, 6, ""},  // held twice
        {&TrackStatsTelemetry::EndReasonName, 3, "eTrackEndReason_ChannelChanged"},
        {&TrackStatsTelemetry::OnlineErrorName, 6, "OnlineError: Connection CVN"},
        {&TrackStatsTelemetry::OnlineErrorName, 10, ""},
    };
    for (const auto& c : cases) EXPECT_STREQ(c.lookup(c.number), c.name) << c.number;
}

TEST(TrackStatsQualification, APlayerQualifiesUpToTheLowestAskedTier) {
    const i32 oneAndTwo[] = {1, 2};
    const i32 minusOne[] = {-1};
    // A tier qualifies when it is not above the smallest requirement. For {1, 2} the smallest is
    // 1, so tiers 0 and 1 pass and 2 fails; for {-1} even tier 0 is too high. Without requirements
    // each tier tried here passes, and the pointer may be null because the count is 0.
    const struct {
        const i32* requirements;
        u32 count;
        bool qualified[3];
    } cases[] = {{oneAndTwo, 2, {true, true, false}}, {nullptr, 0, {true, true, true}}, {minusOne, 1, {false, false, false}}};
    for (const auto& c : cases)
        for (i32 tier = 0; tier < 3; ++tier)
            EXPECT_EQ(TrackStatsTelemetry::IsQualified(tier, c.requirements, c.count), c.qualified[tier])
                << "tier " << tier << " of " << c.count << " requirements";
}

TEST_F(PlayerRecorderTest, ASkipUnlockWithoutValidSuperstarStatisticsLeavesTheTrackUnqualified) {
    BeginTrack();
    CRewardsProcessEventData_PremiumShowSkipUnlock unlock;
    // By the tier rule a requirement of 2 would let tiers 0 to 2 through, so the false below is
    // due to the lack of valid superstar statistics and not to the requirement.
    unlock.m_requirements.PushBack(2);
    Post("EVENT_REWARD_NOTIFICATION_PREMIUM_SHOW_SKIP_UNLOCK", &unlock);
    EXPECT_FALSE(TrackStatsOf(*stats)->IsQualified());
    EXPECT_FALSE(Bool("TELEMETRY_TRACK_QUALIFIED"));
    EndTrack(false, true);
}

// ------------------------------------------------------------ timings

TEST_F(DirectRecorderTest, TheGuideStopsThePlayedTimeInTheChannelAndResetsBothInTheConcert) {
    player->Activate();
    ASSERT_TRUE(player->IsActivated());
    // Built directly on the fixture's tick source, so the times move only when the test advances
    // the ticks. That makes whole-second results exact enough to compare.
    TrackStatsTelemetry rec(player, ticks);
    // Mode 2 brings the channel rule the test name speaks of, and mode 1, set further down, the
    // concert rule.
    GameMode(2);
    CEventDataSongBegin begin;
    rec.Start(&begin);
    ticks.AdvanceSeconds(2.0);
    // The directory values are compared after an Update that follows the tick step. A fresh
    // recorder counts as playing, so the 2 s land in the played time and none in the listened
    // time.
    rec.Update();
    bool found = false;
    EXPECT_FLOAT_EQ(directory->GetValueFloat("TELEMETRY_TIME_PLAYED", kTrackGroup, found), 2.0f);
    EXPECT_FLOAT_EQ(directory->GetValueFloat("TELEMETRY_TIME_LISTENED", kTrackGroup, found), 0.0f);

    // In the channel the guide swaps the two timers: the listened one starts and the played one
    // halts with its value kept. The next 3 s therefore give 3 listened and still 2 played.
    // Leaving the guide swaps them back.
    Post("EVENT_QBTV_MENU_GUIDE_ENTERED");
    ticks.AdvanceSeconds(3.0);
    rec.Update();
    EXPECT_FALSE(rec.Listened().IsStopped());
    EXPECT_TRUE(rec.Played().IsStopped());
    EXPECT_FLOAT_EQ(directory->GetValueFloat("TELEMETRY_TIME_LISTENED", kTrackGroup, found), 3.0f);
    EXPECT_FLOAT_EQ(directory->GetValueFloat("TELEMETRY_TIME_PLAYED", kTrackGroup, found), 2.0f);

    Post("EVENT_QBTV_MENU_GUIDE_EXITED");
    EXPECT_TRUE(rec.Listened().IsStopped());
    EXPECT_FALSE(rec.Played().IsStopped());

    GameMode(1);
    // In the concert both timers are stopped and set to zero, so the 3 s listened and 2 s played
    // from before are gone and the 4 s that follow are counted nowhere.
    Post("EVENT_QBTV_MENU_GUIDE_ENTERED");
    ticks.AdvanceSeconds(4.0);
    rec.Update();
    EXPECT_TRUE(rec.Listened().IsStopped());
    EXPECT_TRUE(rec.Played().IsStopped());
    EXPECT_EQ(rec.Listened().GetSeconds(), 0.0);
    EXPECT_EQ(rec.Played().GetSeconds(), 0.0);
    EXPECT_FLOAT_EQ(directory->GetValueFloat("TELEMETRY_TIME_LISTENED", kTrackGroup, found), 0.0f);

    // A pause of kind 1 stops the play; kinds 0 and 4 resume it.
    CEventDataGameplayHasPaused pause;
    pause.m_iPlayerIndex = 0;
    pause.m_uPauseContext = 0;
    Post("EVENT_GAMEPLAY_HAS_UNPAUSED", &pause);
    EXPECT_FALSE(rec.Played().IsStopped());
    pause.m_uPauseContext = 1;
    Post("EVENT_GAMEPLAY_HAS_PAUSED", &pause);
    EXPECT_TRUE(rec.Played().IsStopped());
    pause.m_uPauseContext = 4;
    // Context 4 would resume the play for player 0, so only the foreign index 2 keeps the timer
    // stopped here.
    pause.m_iPlayerIndex = 2;
    Post("EVENT_GAMEPLAY_HAS_UNPAUSED", &pause);
    EXPECT_TRUE(rec.Played().IsStopped()) << "another player's pause";
    rec.End();
}

TEST_F(DirectRecorderTest, TheChannelConnectionKeepsTheFirstConnectTime) {
    TrackStatsTelemetry rec(player, ticks);
    // The connection events are heard from construction on, before any Start, unlike the value
    // handlers, which are registered only while a track is active.
    clock.ms = 1000;
    Post("EVENT_FE_ENTERED");
    EXPECT_EQ(rec.GetDisconnectTime(), 0u) << "outside the channel mode no time changes";
    Post("EVENT_GAMEMODE_QBTV_STARTED");
    clock.ms = 2000;
    Post("EVENT_GAMEMODE_QBTV_STARTED");
    EXPECT_EQ(rec.GetConnectTime(), 1000u);
    EXPECT_TRUE(rec.IsInChannelMode());
    CEventDataSongBegin begin;
    // Start writes the connect time the recorder already holds, so the session shows 1000 although
    // the clock stands at 2000 when the song begins.
    rec.Start(&begin);
    EXPECT_EQ(UInt64("TELEMETRY_CONNECT_TO_SERVER_TIME"), 1000u);
    clock.ms = 3000;
    // The track is active now, so the disconnect time goes straight into its session. The same
    // event ends the channel mode, which is why the repeat at 4000 changes nothing and 3000 stays.
    Post("EVENT_FE_ENTERED");
    EXPECT_EQ(UInt64("TELEMETRY_DISCONNECT_FROM_SERVER_TIME"), 3000u);
    EXPECT_FALSE(rec.IsInChannelMode());
    clock.ms = 4000;
    Post("EVENT_FE_ENTERED");
    EXPECT_EQ(rec.GetDisconnectTime(), 3000u);
    rec.End();

    // The multiplayer session without a controller has no id.
    Post("EVENT_MULTIPLAYER_SESSION_CONNECTED");
    EXPECT_TRUE(rec.IsInMultiplayerSession());
    Post("EVENT_MULTIPLAYER_SESSION_FAILED");
    EXPECT_FALSE(rec.IsInMultiplayerSession());
    EXPECT_EQ(rec.GetMatchmakingSessionId(), 0u);
}

TEST_F(DirectRecorderTest, ARemoteOrAvatarPlayersRecordersDoNothing) {
    CPlayer avatar(false);
    TrackStatsTelemetry track(&avatar, ticks);
    VantaPowerTelemetry vanta(&avatar);
    EXPECT_FALSE(track.IsEnabled());
    EXPECT_FALSE(vanta.IsEnabled());
    // Both counts are taken after construction, so they cover just the calls below. Each of those
    // has to be a no-op on a disabled recorder: no session opened and nothing queued.
    const u32 open = tracker.GetOpenCount();
    const u32 queued = log->GetQueueCount();
    CEventDataSongBegin begin;
    track.Start(&begin);
    vanta.Begin();
    Post("EVENT_VANTAPOWER_DISABLED");
    vanta.Update();
    track.PostDataSets();
    vanta.Post();
    EXPECT_FALSE(track.IsActive());
    EXPECT_FALSE(vanta.IsBound());
    EXPECT_FALSE(vanta.IsPostPending()) << "it heard nothing";
    EXPECT_EQ(tracker.GetOpenCount(), open);
    EXPECT_EQ(log->GetQueueCount(), queued);
}

}  // namespace

// ------------------------------------------------------------ favourites

namespace {

// The favourite-song store over a cache device in a temporary folder, as
// the game mounts "/sql".
class FavouriteTrackTest : public PlayerRecorderTest {
protected:
    void SetUp() override {
        // A fatal assertion returns only from the function it is in. Without this wrapper a failed
        // base setup would let the rest run on a half-built fixture.
        ASSERT_NO_FATAL_FAILURE(PlayerRecorderTest::SetUp());
        std::filesystem::create_directories(dir.File("sql"));
        CacheDeviceDesc sql;
        CacheDeviceDesc::Init(sql, "Sql", nullptr, 0, 16ull << 20, 0);
        sql.tFolder.Assign(dir.File("sql").c_str());
        u32 id = 0;
        ASSERT_EQ(files.MountCache("/sql", sql, 0, &id), 0u);
        // An empty user storage: no cloud copy, so the table starts empty.
        std::filesystem::create_directories(dir.File("cloud"));
        SNativeFilesystemDesc cloud;
        cloud.tBasePath.Assign(dir.File("cloud").c_str());
        cloud.uFlags = NATIVE_WRITABLE;
        ASSERT_EQ(files.MountNative("/UserStorage", cloud, 0, &id), 0u);
        // The store comes after both mounts, since its table and its user storage are reached
        // through them. Starting the download only sets the work going; the wait below drives it
        // to the end.
        store = CFavouriteSongs::Create();
        ASSERT_TRUE(store->StartDownloadFor(1234567));
        ASSERT_TRUE(Until([&] { return Idle(); }));
    }
    void TearDown() override {
        // The store goes first, while the mounted file system and the base fixture are still
        // there.
        CFavouriteSongs::Destroy();
        Pump();
        PlayerRecorderTest::TearDown();
    }
    // A request may be waiting in the store's queue, in the database or among the pending adds, so
    // being ready is not enough. Only when all of them are empty may a test conclude that a row
    // not yet seen will not come.
    bool Idle() const {
        return store->IsReady() && store->GetState() == CUserPrefsDatabase::kReady && store->GetQueuedRequests() == 0 &&
               !store->GetDatabase().HasPendingRequests() && store->GetPendingAdds() == 0;
    }
    // Each round steps the file system, the store and the statistics and then pumps, so a lookup
    // can travel from the recorder through the store and back during the wait. The result tells
    // whether the condition was met, so callers have to check it.
    bool Until(const std::function<bool()>& done) {
        return WaitWallTime(done, [&] {
            files.Update();
            store->Update(0.0f);
            stats->Update(0.016f);
            Pump();
        });
    }

    // Declared before the file system on purpose of order: members are destroyed in reverse, so
    // the file system is gone before the folder it is mounted on.
    TempDir dir;
    FileSystemManager files{nullptr};
    CFavouriteSongs* store = nullptr;
};

TEST_F(FavouriteTrackTest, ACountedSongInTheFavouritesTableIsReportedAsAFavourite) {
    ASSERT_TRUE(store->OnSongAdded(42));
    ASSERT_TRUE(Until([&] { return Idle(); }));
    // Song 43 is looked up but has no row. Song 42 has a row, but the last case does not play it
    // as a stage song, so it is not reported either: both the row and the stage song are needed.
    const struct {
        u32 song;
        bool stageSong;
        bool favourite;
    } cases[] = {{42, true, true}, {43, true, false}, {42, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.song * 10 + c.stageSong);
        BeginTrack("TST0042", c.stageSong, c.song);
        if (c.favourite) {
            EXPECT_TRUE(Until([&] { return Bool("TELEMETRY_FAVOURITE_TRACK"); }));
        } else {
            // A false value could simply be read too early. Waiting for an idle store and then
            // giving the statistics one more update lets a late answer arrive before the check.
            ASSERT_TRUE(Until([&] { return Idle(); }));
            stats->Update(0.016f);
            EXPECT_FALSE(Bool("TELEMETRY_FAVOURITE_TRACK"));
        }
        EndTrack(false, true);
    }
}

TEST_F(FavouriteTrackTest, ARowThatComesAfterItsTrackEndedMarksNoLaterTrack) {
    ASSERT_TRUE(store->OnSongAdded(42));
    ASSERT_TRUE(Until([&] { return Idle(); }));
    // The lookup is still queued when the track ends; the next track makes
    // no lookup of its own.
    BeginTrack("TST0042", true, 42);
    // Nothing is pumped between BeginTrack and EndTrack, so the lookup is certain to be unanswered
    // when its track ends. A wait placed in between would defeat the test.
    EXPECT_EQ(store->GetQueuedRequests(), 1u);
    EndTrack(false, true);
    // Song 43 is not a stage song and asks for nothing, so the only row that can arrive during
    // this track is the one for 42. It belongs to the ended track and must be dropped.
    BeginTrack("TST0043", false, 43);
    ASSERT_TRUE(Until([&] { return Idle(); }));
    stats->Update(0.016f);
    EXPECT_FALSE(Bool("TELEMETRY_FAVOURITE_TRACK"));
    EndTrack(false, true);
}

}  // namespace
