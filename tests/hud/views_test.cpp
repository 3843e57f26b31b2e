// The game-to-HUD views: positions from the published data, highway speeds
// and their transitions, the highway and vocal windows, vanta-power fades,
// custom-guitar parts, the camera and the layout of the HUD's effects.
#include "game/config/game_config.h"
#include "game/config/guitar_config.h"
#include "game/config/hud_camera_config.h"
#include "game/config/hud_common_config.h"
#include "game/rules/markup_pool.h"
#include "tests/hud/hud_fixture.h"

#include <atomic>
#include <thread>

namespace {

// Fixture for the view tests that need configuration. It puts three config singletons on top of
// the event fixture, so a test can write the tunables it depends on and then drive a view through
// posted events, the fake game link and frame updates.
class ViewsTest : public HUDEventsTest {
protected:
    void SetUp() override {
        // The base comes up before the configs and goes down after them, so the configs only exist
        // while the event fixture is in place.
        HUDEventsTest::SetUp();
        GameConfig::Create()->SetDefaults();
        GuitarConfig::Create();
        HUDCommonConfig::Create();
    }
    void TearDown() override {
        HUDCommonConfig::Destroy();
        GuitarConfig::Destroy();
        GameConfig::Destroy();
        HUDEventsTest::TearDown();
    }
    static CGameConfig& Game() { return *GameConfig::Get(); }
    static CGuitarConfig& Guitar() { return *GuitarConfig::Get(); }
    // The player is changed first and the event posted second, so a handler that looks up the
    // player's difficulty finds the new value and not the one being left.
    void ChangeDifficulty(CPlayer* p, i32 d) {
        p->SetDifficulty(d, true);
        PostPlayer("EVENT_PLAYER_CHANGED_DIFFICULTY", p);
    }
};

}  // namespace

TEST_F(ViewsTest, PositionDataFollowsTheGuitarRoleListNotTheSlots) {
    // The vocalist takes slot 0, which pushes the guitarists to slots 1 and 2 while their
    // Guitar-role positions are 0 and 1. A view that indexed by slot would return the wrong block.
    players->AddPlayer(0, 1u << kRoleVocals, 1);
    CPlayer* second = AddGuitarist(2);
    CPlayer* first = AddGuitarist(1);
    // The two indices must be 0 and 1, but either guitarist may hold either one. The checks below
    // ask each player for its index and do not assume an order.
    ASSERT_EQ(first->GetRoleIndex(kRoleGuitar) + second->GetRoleIndex(kRoleGuitar), 1);
    CHUDGuitarDataView view(nullptr);
    view.Initialise();
    view.Activate();
    auto data = std::make_unique<CGameponentGameToHUDData>();
    Post(HUDViewEvents::kGameToHUD, *data);
    const u32 p1 = u32(first->GetRoleIndex(kRoleGuitar)), p2 = u32(second->GetRoleIndex(kRoleGuitar));
    // Addresses are compared, not contents: the view hands out the block inside the posted data
    // itself, so the pointer is good only as long as that data lives.
    EXPECT_EQ(view.GetPositionData(p1), &data->GetPlayerData(1));
    EXPECT_EQ(view.GetPositionData(p2), &data->GetPlayerData(2));
    // The same event arrives with a payload of another type. It must neither be read as HUD data
    // nor clear the pointer kept from the valid post; only the reset below does that.
    CEventDataTrackAssetError other;
    Post(HUDViewEvents::kGameToHUD, other);
    EXPECT_EQ(view.GetPositionData(p1), &data->GetPlayerData(1)) << "another payload counts as none";
    view.Reset();
    EXPECT_EQ(view.GetPositionData(0), nullptr);
    // Song time is scaled by the time multiplier, 4.0 * 1.5 = 6.0, while game time passes through
    // unscaled as 7.0.
    link.songTime = 4.0f;
    link.gameTime = 7.0f;
    Game().TimeMultiplier = 1.5f;
    view.Update(0.016f);
    EXPECT_FLOAT_EQ(view.GetSongTime(), 6.0f);
    EXPECT_FLOAT_EQ(view.GetGameTime(), 7.0f);
    view.Deactivate();
    view.Shutdown();
    // After shutdown the song time is the largest-float marker and not 0, which would read as a
    // real time at the start of a song.
    EXPECT_EQ(view.GetSongTime(), kHUDLargestFloat);
}

TEST_F(ViewsTest, ADifficultyChangeMovesTheSpeedOverTheLerpTimeAndEndsOnTheTarget) {
    CPlayer* p = AddGuitarist(0);
    p->SetMenuDifficulty(2);
    link.chartState = IHUDGameLink::kChartUsable;
    link.speeds[2] = 1.5f;
    link.speeds[4] = 3.0f;
    Guitar().DifficultyChangeLerpTime = 1.0f;
    CHUDCustomGuitarView view;
    view.Initialise();
    view.Activate();
    // The reset is where the view takes up the starting speed: the player's menu difficulty 2
    // selects speeds[2], 1.5.
    view.Reset();
    EXPECT_FLOAT_EQ(view.GetSpeed(0), 1.5f) << "the menu difficulty's speed";
    ChangeDifficulty(p, 4);
    EXPECT_TRUE(view.IsTransitionActive(0));
    EXPECT_FLOAT_EQ(view.GetSpeed(0), 1.5f);
    // The first three frames add up to 0.83 s, inside the 1.0 s lerp; the fourth brings the sum to
    // 1.53 s. The overshoot must stop on the target and not extrapolate past 3.0.
    const f32 frames[] = {0.3f, 0.33f, 0.2f, 0.7f};
    f32 last = view.GetSpeed(0);
    for (f32 dt : frames) {
        view.Update(dt);
        // Only the direction is checked, so the easing curve may change shape as long as the speed
        // never steps back on its way up.
        EXPECT_GE(view.GetSpeed(0), last);
        last = view.GetSpeed(0);
    }
    EXPECT_FALSE(view.IsTransitionActive(0));
    EXPECT_EQ(view.GetSpeed(0), 3.0f) << "exactly the Expert speed, whatever the frame times";
    link.atOnce = true;
    ChangeDifficulty(p, 2);
    EXPECT_EQ(view.GetSpeed(0), 1.5f) << "applied at once";
    EXPECT_FALSE(view.IsTransitionActive(0));
    link.atOnce = false;
    // Starts a second transition, 1.5 towards 3.0, and leaves it 0.3 s into its 1.0 s so that the
    // immediate change below has something to interrupt.
    ChangeDifficulty(p, 4);
    view.Update(0.3f);
    ASSERT_TRUE(view.IsTransitionActive(0));
    link.atOnce = true;
    ChangeDifficulty(p, 2);
    // This extra frame matters: a transition that was still running would pull the speed towards
    // 3.0 again, even if the change itself had set 1.5 correctly.
    view.Update(0.3f);
    EXPECT_EQ(view.GetSpeed(0), 1.5f) << "a change at once also ends the transition under way";
    EXPECT_FALSE(view.IsTransitionActive(0));
    view.Deactivate();
}

// Covers both ways into a transition with a duration of zero, the direct call and the difficulty
// change. No frame update runs here, so the target has to be in place when each call returns.
TEST_F(ViewsTest, TransitionsWithoutDurationEndAtOnce) {
    CPlayer* p = AddGuitarist(0);
    p->SetMenuDifficulty(1);
    link.chartState = IHUDGameLink::kChartUsable;
    link.speeds[1] = 2.0f;
    link.speeds[3] = 4.0f;
    Guitar().DifficultyChangeLerpTime = 0.0f;
    CHUDCustomGuitarView view;
    view.Initialise();
    view.Activate();
    view.Reset();
    // The second argument is a factor on the current speed, not a speed: 0.5 * 2.0 gives the 1.0
    // expected below.
    view.StartSpeedTransition(0, 0.5f, 0.0f);
    EXPECT_FALSE(view.IsTransitionActive(0));
    EXPECT_EQ(view.GetSpeed(0), 1.0f);
    ChangeDifficulty(p, 3);
    EXPECT_FALSE(view.IsTransitionActive(0)) << "a zero lerp time must not leave it active for ever";
    EXPECT_EQ(view.GetSpeed(0), 4.0f);
    view.Deactivate();
}

TEST_F(ViewsTest, AVantaPowerCommandHalvesTheSpeedLinearly) {
    AddGuitarist(0)->SetMenuDifficulty(0);
    link.chartState = IHUDGameLink::kChartUsable;
    link.speeds[0] = 2.0f;
    CHUDCustomGuitarView view;
    view.Initialise();
    view.Activate();
    view.Reset();
    // The speed goes from 2.0 to 1.0 over 2 s, that is 0.5 per second: 1.75 after 0.5 s, 1.25
    // after 1.5 s and exactly 1.0 at 2.0 s, where the transition ends.
    view.StartSpeedTransition(0, 0.5f, 2.0f);
    view.Update(0.5f);
    EXPECT_FLOAT_EQ(view.GetSpeed(0), 1.75f);
    view.Update(1.0f);
    EXPECT_FLOAT_EQ(view.GetSpeed(0), 1.25f);
    view.Update(0.5f);
    EXPECT_EQ(view.GetSpeed(0), 1.0f);
    EXPECT_FALSE(view.IsTransitionActive(0));
    view.Deactivate();
}

// The next track loads while the last one's vanta-power slow-down (4.0 to
// 2.0 over 2 s) is under way: the new track's speed holds from then on.
TEST_F(ViewsTest, ATrackLoadedDuringATransitionKeepsTheNewTracksSpeed) {
    // The speed offered by the next track and the speed expected are separate fields because they
    // differ without a chart: the link still offers 3.0, yet the view must fall back to 1.
    struct SCase {
        const char* what;
        i32 nextChart;
        f32 nextSpeed;
        f32 expected;
    };
    const SCase cases[] = {
        {"a usable chart", IHUDGameLink::kChartUsable, 3.0f, 3.0f},
        {"no chart", IHUDGameLink::kChartNone, 3.0f, 1.0f},
    };
    AddGuitarist(0)->SetMenuDifficulty(2);
    for (const SCase& c : cases) {
        // The previous case leaves the link on its own next chart and speed, so both are put back
        // before a fresh view reads them.
        link.chartState = IHUDGameLink::kChartUsable;
        link.speeds[2] = 4.0f;
        CHUDCustomGuitarView view;
        view.Initialise();
        view.Activate();
        view.Reset();
        view.StartSpeedTransition(0, 0.5f, 2.0f);
        view.Update(0.5f);
        // A quarter of the way from 4.0 to 2.0 is 3.5. This confirms that the slow-down is really
        // under way before the next track arrives.
        ASSERT_FLOAT_EQ(view.GetSpeed(0), 3.5f) << c.what;
        link.chartState = c.nextChart;
        link.speeds[2] = c.nextSpeed;
        // The link's track key moves along with the chart and the speed, so the view sees a
        // different track and not new values for the old one.
        link.trackKey += 1;
        PostNothing("EVENT_TRACK_LOADED");
        EXPECT_EQ(view.GetSpeed(0), c.expected) << c.what;
        // These frames add up to 3.0 s, more than the 1.5 s the old slow-down had left. A leftover
        // transition would show either as a drifting speed or as a jump to 2.0 at its end.
        for (f32 dt : {0.5f, 0.5f, 2.0f}) {
            view.Update(dt);
            EXPECT_EQ(view.GetSpeed(0), c.expected) << c.what << ": not carried to the last track's target";
        }
        EXPECT_FALSE(view.IsTransitionActive(0)) << c.what;
        view.Deactivate();
    }
}

// The multiplier is looked up by difficulty: 2.0 * 1.25 = 2.5 at difficulty 1. Difficulty 0 has an
// entry of 9.0 on purpose, since applying it would give 18.0 and be plain to see.
TEST_F(ViewsTest, TouchPlayMultipliesTheSpeedAboveBeginner) {
    link.chartState = IHUDGameLink::kChartUsable;
    link.touch = true;
    link.speeds[0] = link.speeds[1] = 2.0f;
    Guitar().TouchHighwaySpeedMultiplier[1] = 1.25f;
    Guitar().TouchHighwaySpeedMultiplier[0] = 9.0f;
    CHUDCustomGuitarView view;
    view.Initialise();
    view.Activate();
    EXPECT_FLOAT_EQ(view.SpeedForDifficulty(1), 2.5f);
    EXPECT_FLOAT_EQ(view.SpeedForDifficulty(0), 2.0f) << "Beginner keeps the chart's speed";
    view.Deactivate();
}

TEST_F(ViewsTest, AnAssetErrorIsPostedOncePerTrack) {
    // The log has to exist before the views start looking at the chart, or it could miss the
    // single report each of them makes.
    CHUDEventLog log{{HUDViewEvents::kTrackAssetError}};
    AddGuitarist(0)->SetMenuDifficulty(2);
    link.chartState = IHUDGameLink::kChartAssetError;
    link.assetPath = "tracks/broken/chart.xmk";
    CHUDCustomGuitarView custom;
    custom.Initialise();
    custom.Activate();
    CHUDVocalView vocal;
    vocal.Initialise();
    vocal.Activate();
    // Each frame makes the views look at the broken chart by several routes: recomputing the
    // speeds, asking for the scalar and the two updates. All of them have to share one report per
    // view.
    for (int frame = 0; frame < 5; ++frame) {
        custom.RecomputeSpeeds();
        custom.GetCurrentChartHighwayScalar();
        custom.Update(0.016f);
        vocal.Update(0.016f);
    }
    // Guards the test itself: if the views had hardly asked the link for the chart, finding no
    // repeated reports would prove nothing.
    EXPECT_GT(link.consulted, 10u) << "the chart is consulted many times";
    auto entries = log.Take();
    ASSERT_EQ(entries.size(), 2u) << "one report from each of the two views, not one per look";
    EXPECT_EQ(entries[0].path, "tracks/broken/chart.xmk");
    EXPECT_EQ(custom.GetSpeed(0), 1.0f) << "speeds fall back to 1";
    link.trackKey = 2;
    link.assetPath = "tracks/next/chart.xmk";
    PostNothing("EVENT_TRACK_LOADED");
    custom.RecomputeSpeeds();
    entries = log.Take();
    // Only a lower bound, because the vocal view has also been sent the track event and this test
    // does not settle whether it reports by then. The path check makes sure that the first report
    // belongs to the new track.
    ASSERT_GE(entries.size(), 1u) << "the next track reports its own error";
    EXPECT_EQ(entries[0].path, "tracks/next/chart.xmk");
    custom.Deactivate();
    vocal.Deactivate();
}

// The window's reach is divided by the highway speed. At speed 2.0 a past of 1.0 becomes 0.5 and a
// future of 3.0 becomes 1.5, so at song time 10.0 it runs from 9.5 to 11.5. The last two logged
// values are those reaches, the future one first.
TEST_F(ViewsTest, TheHighwayWindowFollowsTheSpeedAndTheSongTime) {
    CHUDEventLog log{{HUDViewEvents::kHighwayViewUpdated}};
    AddGuitarist(0)->SetMenuDifficulty(2);
    link.chartState = IHUDGameLink::kChartUsable;
    link.speeds[2] = 2.0f;
    link.songTime = 10.0f;
    Game().HighwayViewPast = 1.0f;
    Game().HighwayViewFuture = 3.0f;
    Game().TimeMultiplier = 1.0f;
    CHUDCustomGuitarView speeds;
    speeds.Initialise();
    speeds.Activate();
    speeds.Reset();
    CHUDHighwayWindowView window(nullptr);
    // The window view works from the other view's speeds through this pointer. It is declared
    // after that view and so destroyed before it.
    window.SetSpeedSource(&speeds);
    window.Initialise();
    window.Activate();
    window.Update(0.016f);
    auto entries = log.Take();
    ASSERT_EQ(entries.size(), 1u) << "one guitar-role player, one window";
    EXPECT_FLOAT_EQ(entries[0].window[0], 9.5f);
    EXPECT_FLOAT_EQ(entries[0].window[1], 11.5f);
    EXPECT_FLOAT_EQ(entries[0].window[2], 1.5f);
    EXPECT_FLOAT_EQ(entries[0].window[3], 0.5f);
    EXPECT_EQ(entries[0].guitar, 0);
    // Factor 0 with no duration sets the speed to 0 at once. Dividing the reach by that speed
    // would give no finite window, so both ends must collapse onto the song time.
    speeds.StartSpeedTransition(0, 0.0f, 0.0f);
    window.Update(0.016f);
    entries = log.Take();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].window[0], 10.0f) << "speed 0: an empty window";
    EXPECT_EQ(entries[0].window[1], 10.0f);
    CEventDataHighwayScrollSpeedOverridePercentage scroll;
    scroll.m_fScale = 0.75f;
    Post("EVENT_HIGHWAY_SCROLL_SPEED_OVERRIDEN", scroll);
    EXPECT_FLOAT_EQ(window.GetScrollOverride(), 0.75f);
    // A payload of the wrong type under the scroll event must leave the last valid override, 0.75,
    // in place.
    CEventDataPlayer wrong;
    Post("EVENT_HIGHWAY_SCROLL_SPEED_OVERRIDEN", wrong);
    EXPECT_FLOAT_EQ(window.GetScrollOverride(), 0.75f);
    window.Deactivate();
    window.Shutdown();
    speeds.Deactivate();
}

TEST_F(ViewsTest, ThreePartsOfOnePositionEquipItsGuitarOnce) {
    CHUDEventLog log{{HUDViewEvents::kCustomGuitarEquipped}};
    CHUDCustomGuitarView view;
    view.Initialise();
    view.Activate();
    // Announces one loaded part, as the owner of that part would: the position says whose guitar
    // it belongs to and k which of its parts it is.
    auto part = [&](i32 position, u32 k) {
        CEventDataCustomGuitarViewLoaded loaded;
        loaded.m_iGuitarIndex = position;
        loaded.m_uViewKind = k;
        loaded.m_pszGuitarName.Assign("Neon");
        Post("EVENT_HUD_CUSTOM_GUITAR_VIEW_LOADED", loaded);
    };
    // Position 1 has announced three times before the log is checked, but only parts 0 and 1.
    // Counting announcements would equip too early, so each part needs its own flag, kept apart
    // for each position.
    part(1, 0);
    part(1, 0);
    part(0, 1);
    part(1, 1);
    EXPECT_TRUE(log.Take().empty());
    // Part 2 completes the set of position 1. Position 0 has only its part 1 and must not be
    // equipped along with it.
    part(1, 2);
    auto entries = log.Take();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].guitar, 1);
    part(1, 0);
    EXPECT_TRUE(log.Take().empty()) << "the flags start again after the equip";
    view.Deactivate();
}

// The owners announce their loaded parts from the asset loading thread,
// while the session's reset clears the flags on the game thread.
TEST_F(ViewsTest, PartsAnnouncedOnTheLoadingThreadMeetASessionResetWithoutARace) {
    CHUDEventLog log{{HUDViewEvents::kCustomGuitarEquipped}};
    CHUDCustomGuitarView view;
    view.Initialise();
    view.Activate();
    // Tells the game-thread loop when to stop. It is atomic because the loader writes it while
    // this thread polls it.
    std::atomic<bool> done{false};
    // The loader announces full sets for position 0 while this thread keeps resetting the view, so
    // setting and clearing the same flags overlap many times.
    std::thread loader([&] {
        for (u32 round = 0; round < 2000; ++round)
            for (u32 k = 0; k < CHUDCustomGuitarView::kParts; ++k) {
                CEventDataCustomGuitarViewLoaded loaded;
                loaded.m_iGuitarIndex = 0;
                loaded.m_uViewKind = k;
                Post("EVENT_HUD_CUSTOM_GUITAR_VIEW_LOADED", loaded);
            }
        done = true;
    });
    while (!done) view.Reset();
    // Joining first means that no announcement is still on its way when the reset and the emptying
    // of the log below set a known start.
    loader.join();
    view.Reset();
    // How many equips the overlapping phase produced depends on thread timing, so they are dropped
    // uncounted. Only the single full set that follows has a fixed result.
    log.Take();
    for (u32 k = 0; k < CHUDCustomGuitarView::kParts; ++k) {
        CEventDataCustomGuitarViewLoaded loaded;
        loaded.m_iGuitarIndex = 0;
        loaded.m_uViewKind = k;
        Post("EVENT_HUD_CUSTOM_GUITAR_VIEW_LOADED", loaded);
    }
    EXPECT_EQ(log.Take().size(), 1u) << "a reset leaves no part marked";
    view.Deactivate();
}

// Same arithmetic as the guitar highway, but with the chart's own vocal speed: 1.0 / 2.0 before
// and 3.0 / 2.0 after song time 10.0 give 9.5 to 11.5, a length of 2.0. Outside activation the
// ends hold the largest-float marker.
TEST_F(ViewsTest, TheVocalWindowScalesWithTheChartsVocalSpeed) {
    link.chartState = IHUDGameLink::kChartUsable;
    link.vocalSpeed = 2.0f;
    link.songTime = 10.0f;
    Game().VocalHighwayViewPast = 1.0f;
    Game().VocalHighwayViewFuture = 3.0f;
    Game().TimeMultiplier = 1.0f;
    CHUDVocalView view;
    view.Initialise();
    EXPECT_EQ(view.GetWindowStart(), kHUDLargestFloat);
    view.Activate();
    view.Update(0.016f);
    EXPECT_FLOAT_EQ(view.GetWindowLength(), 2.0f);
    EXPECT_FLOAT_EQ(view.GetWindowStart(), 9.5f);
    EXPECT_FLOAT_EQ(view.GetWindowEnd(), 11.5f);
    PostNothing("EVENT_QBTV_ONBOARDING_STARTED");
    EXPECT_TRUE(view.IsOnboarding());
    PostNothing("EVENT_QBTV_ONBOARDING_ENDED");
    EXPECT_FALSE(view.IsOnboarding());
    view.Deactivate();
    EXPECT_EQ(view.GetWindowEnd(), kHUDLargestFloat);
}

// Both vocalists publish a note count, 3 and 7, so the value in the view shows whose block was
// copied.
TEST_F(ViewsTest, OnlyTheFirstVocalistIsCopied) {
    players->AddPlayer(0, 1u << kRoleVocals, 1);
    players->AddPlayer(1, 1u << kRoleVocals, 2);
    CHUDVocalView view;
    view.Initialise();
    view.Activate();
    auto data = std::make_unique<CGameponentGameToHUDData>();
    data->GetPlayerData(0).vocal.noteCount = 3;
    data->GetPlayerData(1).vocal.noteCount = 7;
    Post(HUDViewEvents::kGameToHUD, *data);
    EXPECT_EQ(view.GetVocalist().noteCount, 3u);
    players->RemovePlayer(0);
    players->RemovePlayer(1);
    // The block of slot 0 changes after its player has gone. Copying by slot without looking for a
    // vocalist would bring in the 5.
    data->GetPlayerData(0).vocal.noteCount = 5;
    Post(HUDViewEvents::kGameToHUD, *data);
    EXPECT_EQ(view.GetVocalist().noteCount, 3u) << "without a vocalist the record keeps its values";
    view.Reset();
    EXPECT_EQ(view.GetVocalist().noteCount, 0u);
    view.Deactivate();
}

// Each switch restarts a timer at the configured duration, 1.0 here, which then counts down, while
// the level moves by the frame time: 0.1 + 0.1 + 0.05 gives 0.25.
TEST_F(ViewsTest, AVantaPowerLevelClimbsAndFallsByTheFrameTimes) {
    HUDCommonConfig::Get()->settings.HUDSharedGlintsurgeActivateDuration = 1.0f;
    AddGuitarist(0);
    CHUDVantaPowerView view(nullptr);
    view.Initialise();
    view.Activate();
    CEventDataGuitarPlayer on;
    on.m_iGuitarIndex = 0;
    Post("EVENT_VANTAPOWER_ACTIVATED", on);
    view.Update(0.1f);
    EXPECT_FLOAT_EQ(view.GetChangeTimer(0), 0.9f) << "reset to F at the switch, then stepped";
    view.Update(0.1f);
    view.Update(0.05f);
    EXPECT_FLOAT_EQ(view.GetLevel(0), 0.25f);
    // Switching off restarts the timer but not the level, which falls from where it stood: 0.25 -
    // 0.1 = 0.15. A reversal halfway therefore causes no jump.
    Post("EVENT_VANTAPOWER_DEACTIVATED", on);
    view.Update(0.1f);
    EXPECT_FLOAT_EQ(view.GetChangeTimer(0), 0.9f);
    EXPECT_FLOAT_EQ(view.GetLevel(0), 0.15f);
    // Two more steps of 0.1 would take 0.15 down to -0.05, so the level has to stop at exactly 0.
    view.Update(0.1f);
    view.Update(0.1f);
    EXPECT_EQ(view.GetLevel(0), 0.0f);
    Post("EVENT_VANTAPOWER_ACTIVATED", on);
    // Losing readiness ends an active power just as the deactivation event does.
    Post("EVENT_VANTAPOWER_UNREADY", on);
    EXPECT_FALSE(view.IsActive(0));
    view.Deactivate();
    view.Shutdown();
}

// The positions are Guitar-role positions: with the first guitarist out,
// the one playing at position 1 still has its power fade in.
TEST_F(ViewsTest, AVantaPowerFadesAtTheSecondPositionWhileTheFirstGuitaristIsOut) {
    HUDCommonConfig::Get()->settings.HUDSharedGlintsurgeActivateDuration = 1.0f;
    CPlayer* out = AddGuitarist(0);
    CPlayer* playing = AddGuitarist(2);
    // Slot 2 but position 1: the slot, the position and the number of guitarists still playing all
    // differ, so using one in place of another would show up.
    ASSERT_EQ(playing->GetRoleIndex(kRoleGuitar), 1);
    // Taking the first guitarist out leaves one active. A loop bounded by the number of active
    // guitarists would stop after position 0 and never step position 1.
    out->Deactivate();
    CHUDVantaPowerView view(nullptr);
    view.Initialise();
    view.Activate();
    CEventDataGuitarPlayer on;
    on.m_iGuitarIndex = 1;
    Post("EVENT_VANTAPOWER_ACTIVATED", on);
    // Position 0 gets the same activation, so its level staying at 0 comes from its guitarist
    // being out and not from a missing event.
    on.m_iGuitarIndex = 0;
    Post("EVENT_VANTAPOWER_ACTIVATED", on);
    view.Update(0.1f);
    view.Update(0.1f);
    EXPECT_FLOAT_EQ(view.GetLevel(1), 0.2f) << "the playing guitarist's position";
    EXPECT_FLOAT_EQ(view.GetChangeTimer(1), 0.8f);
    EXPECT_EQ(view.GetLevel(0), 0.0f) << "the position of the guitarist who is out stands still";
    view.Deactivate();
    view.Shutdown();
}

TEST_F(ViewsTest, TheLayoutReadsTheRowOfTheGuitarCountAndTheScreensVariant) {
    SHUDCommonSettings& s = HUDCommonConfig::Get()->settings;
    // Each cell encodes its own place as row * 10 + variant, so a result names the cell it was
    // read from: 13 is row 1, variant 3.
    for (u32 row = 0; row < 3; ++row)
        for (u32 v = 0; v < 7; ++v) s.screenParticleOffsets[row][v][2] = SVec4{{f32(row * 10 + v), 0, 0, 0}};
    for (u32 row = 0; row < 3; ++row) s.particleOffsets[row][2] = SVec4{{100.0f, 1.0f, 2.0f, f32(row) + 0.5f}};
    link.portrait = true;
    link.touch = true;
    EXPECT_EQ(GetHUDLayoutVariant(), 3u);
    SVec4 out;
    // The layout adds the two tables, both read at the entry named by the first argument, 2. Row 0
    // serves a lone guitar; with two guitars the row is the position plus 1, so x is 100 + 13 here
    // and 100 + 23 for position 1.
    GetHUDHighwayLayout(out, 2, 2, 0);
    EXPECT_EQ(out.v[0], 100.0f + 13.0f) << "two guitars, position 0: row 1";
    EXPECT_EQ(out.v[3], 1.5f);
    GetHUDHighwayLayout(out, 2, 2, 1);
    EXPECT_EQ(out.v[0], 100.0f + 23.0f) << "row 2";
    GetHUDHighwayLayout(out, 2, 1, 0);
    EXPECT_EQ(out.v[0], 100.0f + 3.0f) << "one guitar: row 0";
    // An external screen wins over everything else and gives 6. A tablet gives 4, or 5 in
    // portrait, where touch adds nothing more. Otherwise touch adds 1 and portrait adds 2, which
    // is how the case above reached 3.
    const struct {
        bool external, tablet, portrait, touch;
        u32 variant;
    } cases[] = {{true, true, true, true, 6}, {false, true, false, false, 4}, {false, true, true, true, 5},
                 {false, false, true, false, 2}, {false, false, false, false, 0}, {false, false, false, true, 1}};
    for (const auto& c : cases) {
        link.external = c.external;
        link.tablet = c.tablet;
        link.portrait = c.portrait;
        link.touch = c.touch;
        EXPECT_EQ(GetHUDLayoutVariant(), c.variant);
    }
}

namespace {

// Two sections of notes: kind 0 (section 4) with a held gem leading to a
// later gem, and a section of another kind whose gems must be skipped.
class CNotes final : public IHUDSectionSource {
public:
    // Public so that a test can move the clock; 2.0 lies between the held gem's end at 1.5 and the
    // linked gem at 3.5.
    f32 now = 2.0f;
    i32 GetCurrentIndex() const override { return 0; }
    // The lists are static because the caller gets a bare pointer to them that must outlast the
    // call. For an unknown section the outputs are left untouched.
    bool GetSectionGems(i32 section, i32, i32, const u32*& gems, u32& count) override {
        static const u32 kFour[] = {0, 1};
        static const u32 kSeven[] = {2};
        if (section == 4) gems = kFour, count = 2;
        else if (section == 7) gems = kSeven, count = 1;
        else return false;
        return true;
    }
    u32 GetSectionCount() const override { return 3; }
    // The first entry has no section (-1) and the second is section 7, of the other kind. A search
    // has to step over both to reach section 4 in the last entry.
    i32 GetSectionId(u32 i) const override { return i == 0 ? -1 : i == 1 ? 7 : 4; }
    u32 GetSectionKind(u32 i) const override { return i == 1 ? 1 : 0; }
    bool GetGemRecord(u32 gem, SGemRecord& out) const override {
        // Each record holds start, end, note id, linked gem (-1 for none) and value. Gem 0 is held
        // from 1.0 to 1.5 and leads to gem 1 at 3.5; gem 2 belongs to section 7.
        const SGemRecord records[] = {{1.0f, 1.5f, 10, 1, 77}, {3.5f, 3.5f, 20, -1, 88}, {1.0f, 1.0f, 30, -1, 99}};
        if (gem >= 3) return false;
        out = records[gem];
        return true;
    }
    // Note ids 10, 20 and 30 fall into lane groups 1, 2 and 3, so every gem here has a lane of its
    // own.
    i32 GetNoteLaneGroup(u32 noteId) const override { return i32(noteId / 10); }
    f32 GetCurrentTime() const override { return now; }
};

}  // namespace

TEST(HUDGuitarInputView, FindsTheSectionGemOfALaneAndTheProgressToItsLinkedGem) {
    CNotes notes;
    CHUDGuitarInputView view(nullptr);
    // The outputs start with values no failed lookup should leave behind, so the checks show that
    // the call clears them even when it returns false.
    u32 value = 5;
    bool held = true;
    i32 group = 9;
    f32 progress = 9.0f;
    EXPECT_FALSE(view.FindSectionGemForLane(0, 1, value, held, group, progress)) << "no notes: nothing";
    EXPECT_EQ(value, 0u);
    EXPECT_FALSE(held);
    EXPECT_EQ(group, -1);
    EXPECT_EQ(progress, 0.0f);
    view.SetNoteSource(0, &notes);
    // Lane 1 finds gem 0, note 10. Its link to gem 1, note 20, supplies group 2, and at time 2.0
    // the progress is 0.5 / 2.0 = 0.25.
    ASSERT_TRUE(view.FindSectionGemForLane(0, 1, value, held, group, progress));
    EXPECT_EQ(value, 77u);
    EXPECT_TRUE(held);
    EXPECT_EQ(group, 2) << "the linked gem's lane group";
    EXPECT_FLOAT_EQ(progress, (2.0f - 1.5f) / (3.5f - 1.5f)) << "from the held note's end";
    // Time 9.0 is far beyond gem 1 at 3.5, so the progress must stop at 1. Gem 1 links to nothing,
    // which is why it does not count as held.
    notes.now = 9.0f;
    ASSERT_TRUE(view.FindSectionGemForLane(0, 2, value, held, group, progress));
    EXPECT_EQ(value, 88u);
    EXPECT_FALSE(held);
    EXPECT_EQ(progress, 1.0f) << "clamped";
    EXPECT_FALSE(view.FindSectionGemForLane(0, 3, value, held, group, progress)) << "lane 3 is only in a section of another kind";
    // Position 1 was never given a note source, so the lookup fails there although position 0 has
    // a gem in the same lane.
    EXPECT_FALSE(view.FindSectionGemForLane(1, 1, value, held, group, progress));
}

namespace {
// Records each call as the gem number with + or -, in call order. Comparing the list checks not
// only which gems are marked but also that old ones are unmarked before new ones are marked.
class CMarks final : public IHUDGemHighlighter {
public:
    void Mark(u32 gem, bool on) override { marks.push_back(std::to_string(gem) + (on ? "+" : "-")); }
    std::vector<std::string> marks;
};
}  // namespace

// The section words come from each guitar player's published block: a
// section that stays marks its gems once, another one moves the marks, and
// a block without one unmarks them. The block's section flag is kept as it
// comes, whatever the section words say.
TEST_F(ViewsTest, SectionWordsOfThePublishedBlocksMoveTheMarkedGems) {
    // With the vocalist in slot 0, the guitarist's block is number 1 while the view knows the
    // player as position 0. The data below is therefore written at 1 and the view is asked about
    // 0.
    players->AddPlayer(0, 1u << kRoleVocals, 1);
    CPlayer* guitarist = AddGuitarist(1);
    ASSERT_NE(guitarist, nullptr);
    CNotes notes;
    CMarks marks;
    CHUDSectionGemsView view(nullptr);
    view.Initialise();
    view.Activate();
    view.SetSectionSource(0, &notes);
    view.SetHighlighter(0, &marks);
    auto data = std::make_unique<CGameponentGameToHUDData>();
    // Until the play rules hand the position its note state, its section
    // words wait.
    data->GetPlayerData(1).sectionEnabled = 1;
    data->GetPlayerData(1).sectionId = 4;
    Post(HUDViewEvents::kGameToHUD, *data);
    view.Update(0.016f);
    EXPECT_TRUE(marks.marks.empty()) << "no note state, no marks";
    EXPECT_EQ(view.GetAppliedSection(0), -1);
    // The view gets only the address of this local; with it in place, the section words held back
    // above start to take effect.
    const int noteState = 0;
    view.SetPositionNoteState(0, &noteState);
    struct SStep {
        i32 enabled, section;
        u8 flag;
        std::vector<std::string> marks;
        i32 applied;
    };
    // The steps build on each other, since the marks depend on the section applied before. Moving
    // from 4 to 7 first unmarks gems 0 and 1, then marks 2. The flag column runs independently: 2
    // counts as set, and a disabled section still shows its flag.
    const SStep steps[] = {
        {1, 4, 1, {"0+", "1+"}, 4},
        {1, 4, 0, {}, 4},  // unchanged: marked once
        {1, 7, 2, {"0-", "1-", "2+"}, 7},
        {0, 4, 1, {"2-"}, -1},  // not enabled: nothing applies
        {1, -1, 0, {}, -1},
    };
    EXPECT_FALSE(view.IsSectionFlagSet(0)) << "no block yet";
    for (const SStep& s : steps) {
        data->GetPlayerData(1).sectionEnabled = s.enabled;
        data->GetPlayerData(1).sectionId = s.section;
        data->GetPlayerData(1).sectionFlag = s.flag;
        data->GetPlayerData(0).sectionEnabled = 1;  // the vocalist's block is not a guitar position's
        data->GetPlayerData(0).sectionId = 7;
        data->GetPlayerData(0).sectionFlag = 1;
        Post(HUDViewEvents::kGameToHUD, *data);
        view.Update(0.016f);
        EXPECT_EQ(marks.marks, s.marks) << "section " << s.section;
        EXPECT_EQ(view.GetAppliedSection(0), s.applied) << "section " << s.section;
        EXPECT_EQ(view.IsSectionFlagSet(0), s.flag != 0) << "section " << s.section;
        EXPECT_FALSE(view.IsSectionFlagSet(1)) << "no second guitarist";
        EXPECT_FALSE(view.IsSectionFlagSet(7)) << "no such position";
        // Emptied after every step so that each row lists only the calls that step caused; an
        // unchanged section then shows as an empty list.
        marks.marks.clear();
    }
    data->GetPlayerData(1).sectionFlag = 1;
    Post(HUDViewEvents::kGameToHUD, *data);
    // No update runs between the post and this check: the flag can be read as soon as the block
    // has arrived.
    ASSERT_TRUE(view.IsSectionFlagSet(0));
    view.Reset();
    EXPECT_FALSE(view.IsSectionFlagSet(0)) << "a reset view holds no flag";
    view.Deactivate();
    view.Shutdown();
    data->GetPlayerData(1).sectionId = 4;
    Post(HUDViewEvents::kGameToHUD, *data);
    view.Update(0.016f);
    EXPECT_TRUE(marks.marks.empty()) << "a deactivated view no longer reads the blocks";
}

// The current gems are the current track entry's first gem record: not the
// section list that position 0 marks, and none once the entry has no gems.
TEST_F(ViewsTest, TheCurrentGemsAreTheEntrysFirstRecordNotASectionsList) {
    CPlayer* guitarist = AddGuitarist(0);
    ASSERT_NE(guitarist, nullptr);
    CNotes notes;
    CMarks marks;
    CHUDSectionGemsView view(nullptr);
    view.Initialise();
    view.Activate();
    view.SetSectionSource(0, &notes);
    view.SetHighlighter(0, &marks);
    const int noteState = 0;
    view.SetPositionNoteState(0, &noteState);
    auto data = std::make_unique<CGameponentGameToHUDData>();
    data->GetPlayerData(0).sectionEnabled = 1;
    data->GetPlayerData(0).sectionId = 4;
    Post(HUDViewEvents::kGameToHUD, *data);
    view.Update(0.016f);
    ASSERT_EQ(view.GetAppliedSection(0), 4) << "position 0 marks a section";
    EXPECT_EQ(view.GetCurrentGems(), nullptr) << "no entry: none, whatever is marked";
    // Two separate arrays give two distinct addresses. The test compares pointers, so the view
    // must return the entry's own record and not a copy.
    GemRecord first[2], second[1];
    first[0].m_fTime = 1.0f;
    second[0].m_fTime = 7.0f;
    const struct {
        const char* what;
        const GemRecord* entry;
    } cases[] = {{"the entry's first record", &first[0]}, {"the next entry's", &second[0]}, {"an entry without gems", nullptr}};
    for (const auto& c : cases) {
        // Only the link changes between cases, with no post and no update, so the view has to ask
        // the link on each call and not keep an earlier answer.
        link.firstGem = c.entry;
        EXPECT_EQ(view.GetCurrentGems(), c.entry) << c.what;
    }
    view.Deactivate();
    view.Shutdown();
}

// The vocal highway's anchor comes from the configured position and the
// HUD layer's size from the game's screen at activation.
TEST_F(ViewsTest, TheVocalAnchorUsesTheScreenTheGameReports) {
    // A link that can refuse to give a screen size. While the size is unknown it returns false and
    // leaves both outputs alone, so the view needs a fallback of its own.
    struct CScreenLink final : public CTestGameLink {
        bool known = false;
        bool GetScreenSize(f32& w, f32& h) override {
            if (!known) return false;
            w = 2048.0f, h = 1536.0f;
            return true;
        }
    } screen;
    IHUDGameLink::Set(&screen);
    screen.chartState = IHUDGameLink::kChartUsable;
    screen.songTime = 10.0f;
    Game().VocalHighwayViewPast = 1.0f;
    Game().VocalHighwayViewFuture = 3.0f;
    Game().TimeMultiplier = 1.0f;
    CHUDVocalView view;
    view.Initialise();
    view.SetAnchor(0.5f, 0.25f);
    view.Activate();
    EXPECT_EQ(view.GetRenderWidth(), 1280.0f) << "unknown screen: the standard layer";
    // The layer's size is read at activation, so the view is taken down and brought up again to
    // pick up the screen that is now known.
    view.Deactivate();
    screen.known = true;
    view.Activate();
    EXPECT_EQ(view.GetRenderWidth(), 2048.0f);
    // The reset places the anchor. There is no window to scale by yet, so x is plainly 0.5 * 2048
    // = 1024.
    view.Reset();
    EXPECT_FLOAT_EQ(view.GetAnchorX(), 0.5f * 2048.0f) << "no window yet: the configured place";
    // This frame computes the window, 9.0 to 13.0 around song time 10.0; the second reset then
    // places the anchor with it, at 9 / 4 * 1024 = 2304.
    view.Update(0.016f);
    view.Reset();
    // |9| / 4 of the anchor's half of the width; a quarter of the height.
    EXPECT_FLOAT_EQ(view.GetAnchorX(), 9.0f / 4.0f * 0.5f * 2048.0f);
    EXPECT_FLOAT_EQ(view.GetAnchorY(), 0.25f * 1536.0f);
    view.Deactivate();
    // The local link ends with this test, so the fixture's own one is put back before the global
    // pointer would dangle. The checks above are EXPECTs, which carry on after a failure; a
    // failing ASSERT would return before this line.
    IHUDGameLink::Set(&link);
}
