// Flash phases and restarts, the shake of a streak drop for each lost
// multiplier, the strum flashes the guitar owner starts, the edge style by
// highway count and the archive handlers' wait on the render thread.
#include "render/material/mesh_material.h"
#include "render/shaders/shader.h"
#include "tests/hudscene/hudscene_fixture.h"

#include <array>
#include <cmath>
#include <cstring>
#include <functional>

namespace {

// Step length for the tests that drive a SHighwayFlash by hand. With a period of 2 each step moves
// the phase by 0.1 / 2 = 0.05. The tests on whole highways advance through Frames instead.
constexpr f32 kDt = 0.1f;

// Fixture with one guitar player's highway already started. Its helpers post the events the game
// would send, and the tests read the views straight after a post, with no frame between, so the
// handlers have to do their work inside Post.
class OwnerTest : public HUDSceneTest {
protected:
    void SetUp() override {
        HUDSceneTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function. Without this check
        // StartHighways would go on with a half-built scene.
        if (HasFatalFailure()) return;
        StartHighways(1);
    }
    CPlayer* Player() { return players->GetPlayerForRole(kRoleGuitar, 0); }
    // Takes any event name that carries this payload: the good strum, the bad strum and the
    // reached streak all go through here. Both the index and the pointer name the same player.
    void Strum(const char* name) {
        CEventDataGuitarPlayer p;
        p.m_iPlayerIndex = Player()->GetPlayerIndex();
        p.m_pPlayer = Player();
        EventManager::Instance().Post(CEventName(name), SEventArg::Payload(&p, 5));
    }
    // The payload's streak field carries the multiplier that was lost, not a count of notes. That
    // value picks the set of shake settings.
    void Drop(u32 multiplier) {
        CEventDataGuitarPlayerStreak p;
        p.m_pPlayer = Player();
        p.m_uStreak = multiplier;
        EventManager::Instance().Post(CEventName(HighwayOwnerEvents::kStreakDropped), SEventArg::Payload(&p, 5));
    }
};

}  // namespace

TEST(HighwayFlash, APulseStartsWithoutAdvancingThenRunsOnceAndEnds) {
    SHighwayFlash f;
    // Starts 0.7 into a period of 2. The first step only turns kStartOnce into kOnce; the second
    // moves the position to 0.8, so the phase is 0.4 and the output sin(0.4 pi), about 0.95.
    f.Start(0.7f, 2.0f);
    EXPECT_EQ(f.state, SHighwayFlash::kStartOnce);
    f.Step(kDt, false, 0.0f);
    EXPECT_EQ(f.output, 0.0f) << "the first frame draws 0";
    EXPECT_EQ(f.state, SHighwayFlash::kOnce);
    EXPECT_FLOAT_EQ(f.position, 0.7f) << "and does not advance";
    f.Step(kDt, false, 0.0f);
    EXPECT_NEAR(f.phase, (0.7f + kDt) / 2.0f, 1e-6f);
    EXPECT_NEAR(f.output, std::sin(3.14159265f * f.phase), 1e-5f);
    // A restart at phase 0.8 mirrors to 0.2 at position 0.4.
    f.phase = 0.8f;
    f.position = 1.6f;
    // The arguments are ignored apart from asking for a restart. Since sin(0.8 pi) equals sin(0.2
    // pi), about 0.59, mirroring the phase keeps the brightness where it was and lets the flash
    // rise again without a jump.
    f.Start(0.7f, 2.0f);
    EXPECT_EQ(f.state, SHighwayFlash::kRestart) << "a running flash keeps its position and period";
    f.Step(kDt, false, 0.0f);
    EXPECT_NEAR(f.phase, 0.2f, 1e-6f);
    // The mirrored phase 0.2 times the kept period 2 gives 0.4. No kDt is added, so the restart
    // step, like the first step of a new pulse, does not advance.
    EXPECT_NEAR(f.position, 0.4f, 1e-6f);
    EXPECT_EQ(f.state, SHighwayFlash::kOnce);
    // It ends on the first frame that finds its phase at 1 or more.
    u32 frames = 0;
    while (f.state == SHighwayFlash::kOnce && frames < 100) f.Step(kDt, false, 0.0f), ++frames;
    // From position 0.4 it takes about 16 steps of 0.1 to reach the period of 2, and one more step
    // to notice it. The limit of 100 turns a flash that never ends into a failure here instead of
    // a hang.
    EXPECT_EQ(f.state, SHighwayFlash::kFinished);
    EXPECT_GE(f.phase, 1.0f);
    // kFinished lasts until the next step, which puts the flash back to idle with amplitude 1 and
    // position 0, ready for a new start.
    f.Step(kDt, false, 0.0f);
    EXPECT_EQ(f.state, SHighwayFlash::kIdle);
    EXPECT_EQ(f.amplitude, 1.0f);
    EXPECT_EQ(f.position, 0.0f);
    // A period of 0 jumps to the end.
    f.Start(0.0f, 0.0f);
    f.Step(kDt, false, 0.0f);
    // The second step is the one that works out a phase, because the first only leaves the start
    // state. Dividing by the period of 0 would give no usable phase, so exactly 1 is expected.
    f.Step(kDt, false, 0.0f);
    EXPECT_EQ(f.phase, 1.0f);
}

TEST(HighwayFlash, OnlyAnIdleFlashTakesANewStart) {
    // Every other state, a finished flash that has not reset yet included,
    // is asked to restart and keeps its position and period.
    for (i32 state = SHighwayFlash::kIdle; state <= SHighwayFlash::kFinished; ++state) {
        // The loop counts from kIdle to kFinished, so it relies on the states between them having
        // consecutive values. A state numbered outside that range would not be covered.
        SHighwayFlash f;
        f.state = state;
        // Position, period and phase agree with each other (2.1 / 2.0 = 1.05) and lie just past
        // the end of a run. They differ from the values given to Start, so it shows whether the
        // old or the new ones were kept.
        f.position = 2.1f;
        f.period = 2.0f;
        f.phase = 1.05f;
        f.Start(0.35f, 1.0f);
        if (state == SHighwayFlash::kIdle) {
            EXPECT_EQ(f.state, SHighwayFlash::kStartOnce);
            EXPECT_FLOAT_EQ(f.position, 0.35f);
            EXPECT_FLOAT_EQ(f.period, 1.0f);
        } else {
            EXPECT_EQ(f.state, SHighwayFlash::kRestart) << state;
            EXPECT_FLOAT_EQ(f.position, 2.1f) << state;
            EXPECT_FLOAT_EQ(f.period, 2.0f) << state;
        }
    }
}

TEST(HighwayFlash, TheFailFlashRampsWithSongTime) {
    SHighwayFlash f;
    // Set by hand because Start leads to a single pulse, through kStartOnce and kOnce. The running
    // state takes its speed and strength from the song time passed to Step.
    f.state = SHighwayFlash::kRunning;
    f.period = 1.0f;
    f.duration = 2.0f;
    f.startTime = 10.0f;
    f.amplitude = 0.5f;
    f.Step(kDt, true, 11.0f);
    // One second of a two-second duration has passed: (11 - 10) / 2 = 0.5.
    EXPECT_NEAR(f.ramp, 0.5f, 1e-6f);
    // The ramp speeds the pulse up, from 1 times the step at ramp 0 to 6 times at ramp 1. Here it
    // is 3.5 times 0.1, so the position becomes 0.35.
    EXPECT_NEAR(f.position, (1.0f + 5.0f * 0.5f) * kDt, 1e-6f);
    // The amplitude grows by 0.1 per second, so one step takes it from 0.5 to 0.51.
    EXPECT_NEAR(f.amplitude, 0.5f + 0.1f * kDt, 1e-6f);
    // The curve is 1 + (amplitude * sine - 1) cubed. At phase 0.35, for example, 0.51 * 0.891 is
    // about 0.454, d is about -0.546 and the output about 0.84: the cube lifts middle values
    // towards 1, while a sine of 0 still gives 0.
    const f32 d = f.amplitude * std::sin(3.14159265f * f.phase) - 1.0f;
    EXPECT_NEAR(f.output, 1.0f + d * d * d, 1e-5f);
    // With no duration the ramp cannot be a fraction of it. The step then has to give ramp 0 and
    // full amplitude instead of dividing by zero.
    f.duration = 0.0f;
    f.Step(kDt, true, 11.0f);
    EXPECT_EQ(f.ramp, 0.0f);
    EXPECT_EQ(f.amplitude, 1.0f);
}

TEST_F(OwnerTest, StrumsStartTheirFlashesOutsideTouchPlay) {
    Strum(GuitarOwnerEvents::kGoodStrum);
    // A reference, not a copy, so the later checks see what the next frames and strums do to the
    // same flash.
    SHighwayFlash& good = guitar->GetView(0).Flash(CHUDGuitarHighwayView::kPositiveStrum);
    EXPECT_EQ(good.state, SHighwayFlash::kStartOnce);
    // Both strum flashes start at phase 0.35 (0.7 / 2 here, 0.35 / 1 for the bad strum), where the
    // sine is already about 0.89, so they flare up at once. The streak flash starts at 0.03 /
    // 0.36, about 0.08, and rises from near dark.
    EXPECT_FLOAT_EQ(good.position, 0.7f);
    EXPECT_FLOAT_EQ(good.period, 2.0f);
    // Takes the flash out of kStartOnce while its run is still going, so the second strum meets a
    // running flash.
    Frames(2);
    Strum(GuitarOwnerEvents::kGoodStrum);
    EXPECT_EQ(good.state, SHighwayFlash::kRestart);
    Strum(GuitarOwnerEvents::kBadStrum);
    SHighwayFlash& bad = guitar->GetView(0).Flash(CHUDGuitarHighwayView::kNegativeStrum);
    EXPECT_FLOAT_EQ(bad.position, 0.35f);
    EXPECT_FLOAT_EQ(bad.period, 1.0f);
    Strum(GuitarOwnerEvents::kStreakReached);
    SHighwayFlash& streak = guitar->GetView(0).Flash(CHUDGuitarHighwayView::kStreakFlash);
    EXPECT_FLOAT_EQ(streak.position, 0.03f);
    EXPECT_FLOAT_EQ(streak.period, 0.36f);
    EXPECT_EQ(streak.state, SHighwayFlash::kStartOnce);
    link.touch = true;
    // The earlier bad strum left this flash started. Without the reset the state would not be
    // idle, even if touch play ignored the new strum.
    bad.Reset();
    Strum(GuitarOwnerEvents::kBadStrum);
    EXPECT_EQ(bad.state, SHighwayFlash::kIdle) << "no strum flash in touch play";
}

TEST_F(OwnerTest, AStreakReachedAsTheStreakFlashEndsPlaysTheWholeFlashAgain) {
    // The last frames of a run leave its phase at 1 or more: a new streak
    // reached then must not take that phase for the end of the new run.
    SHighwayFlash& streak = guitar->GetView(0).Flash(CHUDGuitarHighwayView::kStreakFlash);
    Strum(GuitarOwnerEvents::kStreakReached);
    u32 frames = 0;
    while (!(streak.phase >= 1.0f) && frames < 200) Frames(1), ++frames;
    ASSERT_GE(streak.phase, 1.0f) << "the first run reaches its end";
    // A step ends the run when it finds the phase already at 1, so the frame that first reaches 1
    // still leaves the state at kOnce. That one-frame gap is the moment this test aims at.
    ASSERT_EQ(streak.state, SHighwayFlash::kOnce) << "one frame before it finishes";
    Strum(GuitarOwnerEvents::kStreakReached);
    f32 brightest = 0.0f;
    frames = 0;
    // Runs the second flash until it is idle and keeps its highest output. If the old phase were
    // taken for the new run's end, the loop would stop after a few frames with hardly any light,
    // and both checks below would fail.
    while (streak.state != SHighwayFlash::kIdle && frames < 200) {
        Frames(1), ++frames;
        brightest = std::fmax(brightest, streak.output);
    }
    EXPECT_GT(brightest, 0.9f) << "the second run rises to its peak";
    EXPECT_GT(frames, 10u) << "and lasts its period";
}

TEST_F(OwnerTest, AStreakDropShakesByItsMultiplierAndClampsOthers) {
    SHUDCommonSettings& s = Settings();
    // Each multiplier gets its own amount, count and time, so the measured width and length tell
    // which set the drop used.
    s.HighwayShakeAmountMul2 = 0.1f, s.HighwayNumShakesMul2 = 2, s.HighwayShakeTimeMul2 = 0.4f;
    s.HighwayShakeAmountMul3 = 0.2f, s.HighwayNumShakesMul3 = 3, s.HighwayShakeTimeMul3 = 0.6f;
    s.HighwayShakeAmountMul4 = 0.3f, s.HighwayNumShakesMul4 = 4, s.HighwayShakeTimeMul4 = 0.8f;
    struct SCase {
        u32 multiplier;
        f32 amount, time;
    };
    // The last three cases lie outside 2 to 4: 0 and 1 have to shake like 2, and 9 like 4. The 0
    // matters because the value is unsigned, so subtracting 2 from it before clamping would wrap
    // to a huge index.
    const SCase cases[] = {{2, 0.1f, 0.4f}, {3, 0.2f, 0.6f}, {4, 0.3f, 0.8f}, {1, 0.1f, 0.4f}, {9, 0.3f, 0.8f}, {0, 0.1f, 0.4f}};
    CHUDGuitarHighwayView& v = guitar->GetView(0);
    for (const SCase& c : cases) {
        // The previous case has run its shake out by now, so each drop starts from rest and its
        // frames can be counted on their own.
        Drop(c.multiplier);
        ASSERT_TRUE(v.IsShaking()) << c.multiplier;
        // Run the shake out: never more sideways than the amount, never up,
        // ending exactly at the base offset.
        f32 widest = 0.0f;
        bool up = false;
        u32 frames = 0;
        // A short step samples the swing finely and keeps the measured time close. A multiplier of
        // 3 should take about 0.6 / 0.01 = 60 frames, and the tolerance of 0.02 allows two frames
        // either way.
        const f32 dt = 0.01f;
        while (v.IsShaking() && frames < 1000) {
            Frames(1, dt);
            widest = std::fmax(widest, std::fabs(v.GetOffset()[0]));
            // Collected over all frames, so one upward frame anywhere in the shake fails the case.
            // The small threshold lets rounding around zero pass.
            up |= v.GetOffset()[1] > 1e-7f;
            ++frames;
        }
        EXPECT_LE(widest, c.amount + 1e-6f) << c.multiplier;
        // Only a movement above zero is asked for, because the sampled frames need not hit the
        // exact peak of a swing.
        EXPECT_GT(widest, 0.0f) << c.multiplier;
        EXPECT_FALSE(up) << c.multiplier;
        EXPECT_NEAR(f32(frames) * dt, c.time, 0.02f) << c.multiplier;
        // Compared exactly, so the end of the shake has to put the offset back and not merely let
        // it die down to a small remainder.
        EXPECT_EQ(v.GetOffset()[0], 0.0f);
        EXPECT_EQ(v.GetOffset()[1], 0.0f);
    }
}

TEST_F(OwnerTest, TheArchiveHandlersReturnWithTheRenderThreadIdle) {
    // The render thread waits for work: the frame-end wait returns at once
    // and the loaded view is announced.
    CHUDEventLog log({HighwayOwnerEvents::kViewLoaded});
    CEventDataHUDGuitarArchive archive;
    archive.m_szArchiveName.Assign("Standard");
    archive.m_iRole = 0;
    // If the handler's wait on the render thread did not return, this call would block, so
    // reaching the next line is already part of the check.
    EventManager::Instance().Post(CEventName(HighwayOwnerEvents::kArchiveLoaded), SEventArg::Payload(&archive, 5));
    EXPECT_EQ(log.Count(HighwayOwnerEvents::kViewLoaded), 3u) << "each of the three owners announces its kind";
    // The same payload with role 0 now goes out as an unload request, and one event has to
    // deactivate view 0 of both the guitar and the catcher owner.
    EventManager::Instance().Post(CEventName(HighwayOwnerEvents::kArchiveUnloadRequested), SEventArg::Payload(&archive, 5));
    EXPECT_FALSE(guitar->GetView(0).IsLoaded()) << "the unload request deactivated the view";
    EXPECT_FALSE(catcher->GetView(0).IsLoaded());
}

TEST_F(OwnerTest, TheEdgeStyleFollowsTheHighwayCount) {
    EXPECT_EQ(guitar->GetLastHighwayCount(), 1);
    guitar->GetView(0).StartExit(true);
    // An exit takes effect through the frames that follow, and the count of highways is renewed
    // there as well, so the test runs a few before reading it.
    Frames(3);
    EXPECT_EQ(guitar->GetLastHighwayCount(), 0);
    guitar->Reset();
    // A real count is never negative, so -1 keeps "not counted yet" apart from 0, "no highway on
    // screen".
    EXPECT_EQ(guitar->GetLastHighwayCount(), -1);
}

TEST_F(OwnerTest, WithTheGuitarHUDDisabledActivationSubscribesNothing) {
    for (const bool disabled : {true, false}) {
        // Has to be set before Activate, because that is where the owner subscribes to its events
        // or leaves them alone.
        GameConfig::Get()->DisableGuitarHUD = disabled ? 1 : 0;
        // A second owner beside the fixture's own, which subscribed during SetUp. Each pass needs
        // a fresh one to see what activation does under the current setting.
        CHUDGuitarHighwayOwner owner;
        owner.Attach(hud);
        owner.Activate();
        Strum(GuitarOwnerEvents::kGoodStrum);
        // Comparing with disabled lets one line serve both passes: the flash has to stay idle when
        // the HUD is disabled and has to be started when it is not.
        EXPECT_EQ(owner.GetView(0).Flash(CHUDGuitarHighwayView::kPositiveStrum).state == SHighwayFlash::kIdle, disabled)
            << "disabled " << disabled;
        // An arriving player enters its allowed, never-shown highway only
        // when the table was subscribed.
        owner.SetAppearAllowed(0, true);
        CEventDataPlayer p(Player()->GetPlayerIndex(), Player());
        EventManager::Instance().Post(CEventName(HighwayOwnerEvents::kPlayerActivated), SEventArg::Payload(&p, 5));
        EXPECT_EQ(owner.GetView(0).Fade().m_iState == CHUDFadeTimer::kNeverShown, disabled) << "disabled " << disabled;
        // The owner is a local that dies at the end of the pass, so it is deactivated and shut
        // down before the next pass posts more events.
        owner.Deactivate();
        owner.Shutdown();
    }
    // The configuration is reached through a global accessor and outlives this test, so it is left
    // with the guitar HUD enabled for the tests that follow.
    GameConfig::Get()->DisableGuitarHUD = 0;
}

// One guitar player: only its view is activated, both stay attached.
TEST_F(OwnerTest, ActivationWithOneGuitarPlayerActivatesOnlyItsView) {
    for (CHUDComponent* owner : {static_cast<CHUDComponent*>(guitar), static_cast<CHUDComponent*>(catcher)}) {
        // The two owners return different view types. The cast gives both arms of the conditional
        // the common base, so that it yields a reference to the view itself.
        CHUDHighwayView& first = owner == guitar ? static_cast<CHUDHighwayView&>(guitar->GetView(0)) : catcher->GetView(0);
        CHUDHighwayView& second = owner == guitar ? static_cast<CHUDHighwayView&>(guitar->GetView(1)) : catcher->GetView(1);
        EXPECT_EQ(first.GetLaneCount(), 3u);
        EXPECT_EQ(first.GetRenderSlot(), 0);
        // Zero lanes and slot -1 mark a view that was never activated. Its system and player index
        // are set all the same, so those two come from attaching and do not depend on activation.
        EXPECT_EQ(second.GetLaneCount(), 0u) << "the second view is not activated";
        EXPECT_EQ(second.GetRenderSlot(), -1);
        EXPECT_EQ(first.GetSystem(), hud);
        EXPECT_EQ(second.GetSystem(), hud) << "but attached";
        EXPECT_EQ(second.GetPlayerIndex(), 1);
    }
}

namespace {

// Two guitar players with their highways settled on screen; each case sets
// the views' fades and appear flags, posts one event and reads the fades.
class OwnerHandlersTest : public HUDSceneTest {
public:
    // The part of a fade timer a case sets up: the current state, the state that follows it and
    // the fade value.
    struct SFade {
        i32 state, next;
        f32 value;
    };
    void SetUp() override {
        HUDSceneTest::SetUp();
        if (HasFatalFailure()) return;
        StartHighways(2);
    }
    CPlayer* Player(i32 i) { return players->GetPlayerForRole(kRoleGuitar, u32(i)); }
    // Writes the timer's fields directly, so a case can begin in any state without playing the
    // transitions that lead there. The old state moves to the previous state; duration, elapsed
    // time and output stay as they were.
    void SetFade(i32 i, SFade f) {
        CHUDFadeTimer& t = guitar->GetView(i).Fade();
        t.m_iPreviousState = t.m_iState;
        t.m_iState = f.state;
        t.m_iNextState = f.next;
        t.m_fValue = f.value;
    }
    // Takes the guitar index, 0 or 1, and looks up the player index for the payload, so callers
    // can use the same number for the player and for the view.
    void PostPlayer(const char* name, i32 i) {
        CEventDataPlayer p(Player(i)->GetPlayerIndex(), Player(i));
        EventManager::Instance().Post(CEventName(name), SEventArg::Payload(&p, 5));
    }
    void PostPause(const char* name, i32 i) {
        CEventDataGameplayHasPaused p;
        p.m_iPlayerIndex = Player(i)->GetPlayerIndex();
        p.m_pPlayer = Player(i);
        EventManager::Instance().Post(CEventName(name), SEventArg::Payload(&p, 5));
    }
    // A pointer, so that three cases can be told apart: null posts the event with no payload at
    // all, otherwise the payload's flag is true or false.
    void PostAppearExit(const bool* immediate) {
        CEventDataHUDAppear a;
        if (immediate) a.m_bEntered = *immediate;
        EventManager::Instance().Post(CEventName(HighwayOwnerEvents::kAppearExit),
                                      immediate ? SEventArg::Payload(&a, 5) : EventArgNone);
    }
    void PostValue(const char* name, i32 value) {
        // The value passes through u32 before it is widened, so -1 arrives as 0xFFFFFFFF and not
        // as a sign-extended pointer-sized number.
        EventManager::Instance().Post(CEventName(name), SEventArg{kEventArgInteger, 0, uptr(u32(value))});
    }
};

}  // namespace

TEST_F(OwnerHandlersTest, TheTemplatesHandlersByTheirRules) {
    using N = CHUDFadeTimer;
    namespace E = HighwayOwnerEvents;
    // Named variables because PostAppearExit takes the address of a bool. They live as long as the
    // table, so a lambda may capture them by reference.
    const bool yes = true, no = false;
    const SFade settled{N::kSettled, N::kNeverShown, 1.0f};
    const SFade fadingIn{N::kFadingIn, N::kSettled, 0.5f};
    const SFade hidden{N::kHidden, N::kNeverShown, 0.0f};
    const SFade frozen{N::kFrozen, N::kNeverShown, 0.0f};
    const SFade shown{N::kShown, N::kNeverShown, 1.0f};
    // One row per rule, filled by position: both views' fades and appear flags before, the events
    // to post, then the states, next states and appear flags expected after.
    struct SCase {
        const char* what;
        SFade before[2];
        bool appear[2];
        std::function<void(OwnerHandlersTest&)> post;
        // The states and next states after, and the appear flags.
        i32 state[2], next[2];
        bool appearAfter[2];
    };
    const SCase cases[] = {
        {"a player leaving while its highway fades in: index 0 shows it, index 1 exits",
         {fadingIn, fadingIn}, {yes, yes},
         [](OwnerHandlersTest& t) {
             // The same event gives two results. View 0 goes to kShown with kSettled to follow,
             // while view 1 fades out with kHidden to follow.
             t.PostPlayer(E::kPlayerDeactivated, 0);
             t.PostPlayer(E::kPlayerDeactivated, 1);
         },
         {N::kShown, N::kFadingOut}, {N::kSettled, N::kHidden}, {yes, yes}},
        {"a player leaving with its highway hidden only confirms",
         {hidden, settled}, {yes, yes}, [](OwnerHandlersTest& t) { t.PostPlayer(E::kPlayerDeactivated, 0); },
         {N::kHidden, N::kSettled}, {N::kNeverShown, N::kNeverShown}, {yes, yes}},
        {"the appear window's exit without its payload pauses the highways on screen, not at once",
         {settled, settled}, {yes, yes}, [](OwnerHandlersTest& t) { t.PostAppearExit(nullptr); },
         {N::kFadingOut, N::kFadingOut}, {N::kFrozen, N::kFrozen}, {no, no}},
        {"the appear window's exit with its flag pauses at once",
         {settled, settled}, {yes, yes}, [&](OwnerHandlersTest& t) { t.PostAppearExit(&yes); },
         {N::kFrozen, N::kFrozen}, {N::kNeverShown, N::kNeverShown}, {no, no}},
        {"a player sent to sleep while its highway may not appear keeps it",
         {settled, settled}, {no, no}, [](OwnerHandlersTest& t) { t.PostPlayer(E::kPlayerSentToSleep, 1); },
         {N::kSettled, N::kSettled}, {N::kNeverShown, N::kNeverShown}, {no, no}},
        {"a player sent to sleep while it may appear pauses only its own highway",
         {settled, settled}, {yes, yes}, [](OwnerHandlersTest& t) { t.PostPlayer(E::kPlayerSentToSleep, 1); },
         {N::kSettled, N::kFadingOut}, {N::kNeverShown, N::kFrozen}, {yes, yes}},
        {"a dorm activation of no guitar index does nothing",
         {settled, settled}, {yes, yes}, [](OwnerHandlersTest& t) { t.PostValue(E::kDormActivated, -1); },
         {N::kSettled, N::kSettled}, {N::kNeverShown, N::kNeverShown}, {yes, yes}},
        {"a dorm activation shows the index's highway",
         {settled, settled}, {yes, yes}, [](OwnerHandlersTest& t) { t.PostValue(E::kDormActivated, 1); },
         {N::kSettled, N::kShown}, {N::kNeverShown, N::kNeverShown}, {yes, yes}},
        {"a finished channel change changes no highway",
         {settled, fadingIn}, {yes, yes}, [](OwnerHandlersTest& t) { t.PostValue(E::kChannelChangeCompleted, 0); },
         {N::kSettled, N::kFadingIn}, {N::kNeverShown, N::kSettled}, {yes, yes}},
        {"a requested channel change fades out the highways in states 1 to 5, not a shown one",
         {shown, fadingIn}, {yes, yes}, [](OwnerHandlersTest& t) { t.PostValue(E::kChannelChangeRequested, 0); },
         {N::kShown, N::kFadingOut}, {N::kNeverShown, N::kHidden}, {yes, yes}},
        {"a gameplay pause freezes the player's highway at once when it may appear",
         {settled, settled}, {yes, no},
         [](OwnerHandlersTest& t) {
             // Both players are paused but only view 0 may appear, so view 1 is the counter-case
             // that has to stay settled. The unpause and wake-up rows are built the same way.
             t.PostPause(E::kGameplayPaused, 0);
             t.PostPause(E::kGameplayPaused, 1);
         },
         {N::kFrozen, N::kSettled}, {N::kNeverShown, N::kNeverShown}, {yes, no}},
        {"a gameplay unpause fades a frozen highway back in",
         {frozen, frozen}, {yes, no},
         [](OwnerHandlersTest& t) {
             t.PostPause(E::kGameplayUnpaused, 0);
             t.PostPause(E::kGameplayUnpaused, 1);
         },
         {N::kFadingIn, N::kFrozen}, {N::kSettled, N::kNeverShown}, {yes, no}},
        {"a hidden note pauses only its player's highway and closes its window",
         {settled, settled}, {yes, yes}, [](OwnerHandlersTest& t) { t.PostPlayer(E::kHideNoteEnter, 1); },
         {N::kSettled, N::kFadingOut}, {N::kNeverShown, N::kFrozen}, {yes, no}},
        {"the hidden note's end resumes its player's frozen highway and opens its window",
         {settled, frozen}, {yes, no}, [](OwnerHandlersTest& t) { t.PostPlayer(E::kHideNoteExit, 1); },
         {N::kSettled, N::kFadingIn}, {N::kNeverShown, N::kSettled}, {yes, yes}},
        {"a woken player's frozen highway fades back in when it may appear",
         {frozen, frozen}, {yes, no},
         [](OwnerHandlersTest& t) {
             t.PostPlayer(E::kPlayerWokenUp, 0);
             t.PostPlayer(E::kPlayerWokenUp, 1);
         },
         {N::kFadingIn, N::kFrozen}, {N::kSettled, N::kNeverShown}, {yes, no}},
        {"the appear window's entry resumes the frozen highways and opens both windows",
         {frozen, frozen}, {no, no}, [](OwnerHandlersTest& t) { t.PostValue(E::kAppearEnter, 0); },
         {N::kFadingIn, N::kFadingIn}, {N::kSettled, N::kSettled}, {yes, yes}},
        {"the tutorial's introduction opens both windows and enters the hidden highways",
         {hidden, settled}, {no, no},
         [](OwnerHandlersTest& t) { t.PostValue(E::kTutorialIntroduction, 0); },
         {N::kFadingIn, N::kSettled}, {N::kSettled, N::kNeverShown}, {yes, yes}},
    };
    for (const SCase& c : cases) {
        for (i32 i = 0; i < 2; ++i) {
            // Both views are rewritten before each event, so a row does not rest on the fades and
            // flags the row before it left behind.
            SetFade(i, c.before[i]);
            guitar->SetAppearAllowed(i, c.appear[i]);
        }
        c.post(*this);
        // Both views are compared even when the event names one player, so a handler that also
        // touched the other highway would fail. No frame has run since the post, so these are the
        // states the handlers set themselves.
        for (i32 i = 0; i < 2; ++i) {
            const CHUDFadeTimer& f = guitar->GetView(i).Fade();
            EXPECT_EQ(f.m_iState, c.state[i]) << c.what << ", view " << i;
            EXPECT_EQ(f.m_iNextState, c.next[i]) << c.what << ", view " << i;
            EXPECT_EQ(guitar->IsAppearAllowed(i), c.appearAfter[i]) << c.what << ", view " << i;
        }
    }
}

TEST_F(OwnerTest, TheHighwayModelTakesTheHighwaysPlaceOutsideTouchPlayAndStaysAtTheOriginInIt) {
    SHUDCommonSettings& s = Settings();
    // Outside touch play the expected x is 0.2 + 0.1 = 0.3. The touch offset of 0.7 is set only to
    // show that it does not reach the model in either mode.
    s.HUDCommonHighwayPosX = 0.2f, s.HUDCommonHighwayPosY = -0.5f, s.HUDCommonHighwayPosZ = 0.3f;
    s.HighwayOffsetX = 0.1f;
    s.TouchHighwayOffsetX = 0.7f;
    s.TouchHighwayScale = 2.0f;
    struct SCase {
        bool touch;
        // A 4 by 4 matrix with its translation in elements 12 to 14. The touch row has the scale
        // of 2 on the diagonal and no translation.
        f32 placement[16];
    };
    const SCase cases[] = {
        {false, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.3f, -0.5f, 0.3f, 1}},
        {true, {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1}},
    };
    CHUDGuitarHighwayView& v = guitar->GetView(0);
    ASSERT_NE(v.GetHighwayModel(), nullptr);
    for (const SCase& c : cases) {
        link.touch = c.touch;
        // The shake is started in both modes, so the touch row proves that it leaves the model at
        // the origin.
        Drop(3);  // a shake moves the highway, but not in touch play
        Frames(1);
        const f32* m = v.GetHighwayModel()->Root()->m_afPlacement;
        for (u32 i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(m[i], c.placement[i]) << "touch " << c.touch << " element " << i;
        if (c.touch) {
            for (u32 i = 12; i < 16; ++i) EXPECT_FLOAT_EQ(m[i], c.placement[i]) << "touch element " << i;
        } else {
            f32 p[4];
            v.GetHighwayPosition(p);
            // The shake may have moved the highway in this frame, so the row's resting place
            // cannot be compared. The translation is checked against the position the view itself
            // reports.
            for (u32 i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(m[12 + i], p[i]) << "the translation is the highway's place " << i;
        }
        while (v.IsShaking()) Frames(1);
        // One more frame after the shake's end, so the next case starts from a highway drawn at
        // rest.
        Frames(1);
    }
    link.touch = false;
    Frames(1);
    const f32* m = v.GetHighwayModel()->Root()->m_afPlacement;
    // With no shake left, the place can be compared with the fixed number 0.2 + 0.1.
    EXPECT_FLOAT_EQ(m[12], 0.3f) << "the shake over, at the common place plus the offset";
}

TEST_F(OwnerTest, TheEdgeStylesShowTheirNodesAndTheSecondPlayerTakesTheSecondaryEdgeMaterial) {
    // The debug highway's two nodes stand for the two edges, its two
    // materials for the main and secondary edge materials.
    SHUDCommonSettings& s = Settings();
    // The debug model uses each of these names for a node and for a material, so one hash serves
    // as both ids below.
    const u32 surface = HashName("Surface").Value(), flash = HashName("FailFlash").Value();
    s.highwayNodeIds[SHUDCommonSettings::Edge] = surface;
    s.highwayNodeIds[SHUDCommonSettings::EdgeMultiPlayer] = flash;
    s.highwayMaterialIds[4] = surface;
    s.highwayMaterialIds[5] = flash;
    // The fixture started a single highway, so the second view is not active yet. It gets its
    // player and its highway record first, and is then activated by hand.
    AddGuitarist(1);
    guitar->GetView(1).SetHighwayRecord(&record);
    guitar->GetView(1).Activate();
    struct SCase {
        i32 view;
        bool multi;
        u32 boundMaterial;  // of the "Surface" node's mesh
    };
    // The expected material follows the view and not the edge style: view 0 keeps the first in
    // both styles, view 1 the second. Each view goes from one style to the other, so hidden nodes
    // also have to be shown again.
    const SCase cases[] = {{0, true, surface}, {1, true, flash}, {1, false, flash}, {0, false, surface}};
    for (const SCase& c : cases) {
        CHUDGuitarHighwayView& v = guitar->GetView(c.view);
        CMSBModelInstance* model = v.GetHighwayModel();
        ASSERT_NE(model, nullptr) << c.view;
        if (c.multi) v.UseMultiplayerEdge();
        else v.UseSinglePlayerEdge();
        EXPECT_EQ(model->FindNode(surface)->IsHidden(), c.multi) << "view " << c.view << " multi " << c.multi;
        EXPECT_EQ(model->FindNode(flash)->IsHidden(), !c.multi) << "view " << c.view << " multi " << c.multi;
        auto* mesh = static_cast<CMeshNode*>(model->FindNode(surface));
        ASSERT_GT(mesh->m_uInstanceCount, 0u);
        // The binding is read from the "Surface" node even when the multiplayer style hides it, so
        // the material has to be bound whichever edge is visible.
        EXPECT_EQ(mesh->m_ppInstances[0]->m_pMaterial->m_uNameHash, c.boundMaterial)
            << "view " << c.view << " multi " << c.multi;
    }
}

namespace {

// Two guitar players' highways on screen, the debug highway's two nodes
// standing for the single-player and the multiplayer edge.
class OwnerEdgeTest : public HUDSceneTest {
protected:
    void SetUp() override {
        HUDSceneTest::SetUp();
        if (HasFatalFailure()) return;
        SHUDCommonSettings& s = Settings();
        // The ids are in place before StartHighways, so the first edge choice already finds both
        // nodes. The constants are declared further down but are initialised with the object,
        // before SetUp runs.
        s.highwayNodeIds[SHUDCommonSettings::Edge] = kSingle;
        s.highwayNodeIds[SHUDCommonSettings::EdgeMultiPlayer] = kMulti;
        s.highwayMaterialIds[4] = kSingle;
        s.highwayMaterialIds[5] = kMulti;
        StartHighways(2);
    }
    // Whether the view's highway model shows the multiplayer edge only.
    bool ShowsMultiplayerEdge(i32 view) {
        CMSBModelInstance* model = guitar->GetView(view).GetHighwayModel();
        // Also false when the view has no model, so a false result alone does not prove the
        // single-player edge. The tests check in addition that its node is visible.
        return model && model->FindNode(kSingle)->IsHidden() && !model->FindNode(kMulti)->IsHidden();
    }
    void PostArchive(const char* name, i32 role) {
        CEventDataHUDGuitarArchive archive;
        archive.m_szArchiveName.Assign("Standard");
        archive.m_iRole = role;
        EventManager::Instance().Post(CEventName(name), SEventArg::Payload(&archive, 5));
    }
    const u32 kSingle = HashName("Surface").Value();
    const u32 kMulti = HashName("FailFlash").Value();
};

}  // namespace

TEST_F(OwnerEdgeTest, AHighwayReloadedBetweenTwoFramesShowsTheEdgeOfTheHighwaysOnScreen) {
    ASSERT_EQ(guitar->GetLastHighwayCount(), 2);
    ASSERT_TRUE(ShowsMultiplayerEdge(0));
    ASSERT_TRUE(ShowsMultiplayerEdge(1));
    // The second player's highway archive goes and comes back (the same
    // highway equipped again) while the game thread runs no frame: the
    // count of highways on screen is 2 before and after.
    PostArchive(HighwayOwnerEvents::kArchiveUnloadRequested, 1);
    // The three events follow the order of a real swap: unload, request, loaded. The load has to
    // end with view 1 loaded before any frame runs.
    PostArchive(HighwayOwnerEvents::kArchiveLoadRequested, 1);
    PostArchive(HighwayOwnerEvents::kArchiveLoaded, 1);
    ASSERT_TRUE(guitar->GetView(1).IsLoaded());
    // An owner that chose the edge only when the count changes would see 2 again and leave the
    // fresh model as it was loaded. This single frame has to give it the multiplayer edge all the
    // same.
    Frames(1);
    EXPECT_EQ(guitar->GetLastHighwayCount(), 2);
    EXPECT_TRUE(ShowsMultiplayerEdge(1)) << "the reloaded highway takes the edge of two highways";
    EXPECT_TRUE(ShowsMultiplayerEdge(0));

    // With the first player's highway gone, the next frame gives the
    // reloaded one the single-player edge as well.
    guitar->GetView(0).StartExit(true);
    Frames(3);
    ASSERT_EQ(guitar->GetLastHighwayCount(), 1);
    // Two checks are needed: the multiplayer edge has to be gone, and the node of the
    // single-player edge has to be visible.
    EXPECT_FALSE(ShowsMultiplayerEdge(1));
    EXPECT_FALSE(guitar->GetView(1).GetHighwayModel()->FindNode(kSingle)->IsHidden());
}

namespace {
// Starts no highways: these tests take the debug model straight from the fixture and call the
// model functions on it.
class HighwayModelSetupTest : public HUDSceneTest {};
}  // namespace

// Overrides bind the nodes of a material by its name; an empty override
// binds them back to the table's own; a set with count 0 leaves every
// binding as it was.
TEST_F(HighwayModelSetupTest, OverridesRebindByNameAndAnEmptySetLeavesTheBindings) {
    Pointer<CMSBModelInstance> model = FindModel(kHighway);
    ASSERT_TRUE(model);
    const u32 surface = HashName("Surface").Value(), flash = HashName("FailFlash").Value();
    auto* mesh = static_cast<CMeshNode*>(model->FindNode(surface));
    ASSERT_NE(mesh, nullptr);
    ASSERT_GT(mesh->m_uInstanceCount, 0u);
    // Follows the instance to its material on each call, because Setup may point the instance at
    // another one between two reads.
    auto bound = [&] { return mesh->m_ppInstances[0]->m_pMaterial->m_uNameHash; };
    ASSERT_EQ(bound(), surface);
    ASSERT_TRUE(model->FindMaterialInstance(flash));
    const f32 identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    struct SCase {
        const char* what;
        u32 count;
        bool toFlash;
        u32 expected;
    };
    // The rows build on each other, so their order matters. The second expects the flash material
    // only because the first bound it, and the fourth the surface material only because the third
    // bound it back.
    const SCase cases[] = {{"override by name", 1, true, flash},
                           {"count 0 keeps the override", 0, true, flash},
                           {"an empty override binds back", 1, false, surface},
                           {"count 0 keeps the table's", 0, true, surface}};
    for (const SCase& c : cases) {
        // A new set for each row, so the third row's pair has a name but no material, which is
        // what makes its override an empty one.
        CHighwayModel::SOverrideSet set;
        set.count = c.count;
        // The pair is filled in even when the count is 0, so those rows prove that the count
        // decides and not what the pairs hold.
        set.pairs[0].nameHash = surface;
        if (c.toFlash) set.pairs[0].material = model->FindMaterialInstance(flash);
        CHighwayModel::Setup(model.Get(), nullptr, 12, identity, 1.0f, 0, set, CHighwayModel::SDrawOptions{});
        EXPECT_EQ(bound(), c.expected) << c.what;
    }
}

// A material's vector constant is read, one component changed and written
// back; a name the material's shaders lack changes nothing.
TEST_F(HighwayModelSetupTest, OneComponentOfAMaterialVectorIsWrittenBack) {
    Pointer<CMSBModelInstance> model = FindModel(kHighway);
    ASSERT_TRUE(model);
    CMeshMaterialInstance* m = model->FindMaterialInstance(HashName("FailFlash").Value()).Get();
    ASSERT_NE(m, nullptr);
    // Reads the colour back from the material's buffer, so the checks see what was really written.
    // The offset comes from the pixel shader's constant list; without a constant of that name the
    // result stays all zero and the first assertion fails.
    auto colour = [&] {
        std::array<f32, 4> v{};
        const u32 size = m->m_pMaterialBuffer->GetRecordSize();
        std::vector<u8> bytes(m->m_pMaterialBuffer->GetRecord(1), m->m_pMaterialBuffer->GetRecord(1) + size);
        for (const SShaderConstant& k : m->m_pMaterial->m_pPixelShader->m_aConstants)
            if (k.m_uNameHash == HashName("m_afColour").Value()) std::memcpy(v.data(), bytes.data() + k.m_uOffset, 16);
        return v;
    };
    ASSERT_EQ(colour(), (std::array<f32, 4>{1, 0, 1, 1})) << "the model's own value";
    // Component 3 is the last of the four, so only the final 1 may turn into 0.25. The three
    // values before it show that the rest was written back unchanged.
    EXPECT_TRUE(SetMaterialVectorComponent(m, HashName("m_afColour").Value(), 3, 0.25f));
    EXPECT_EQ(colour(), (std::array<f32, 4>{1, 0, 1, 0.25f}));
    EXPECT_FALSE(SetMaterialVectorComponent(m, HashName("m_fScalars2").Value(), 1, 0.5f)) << "no such constant";
    // Valid components are 0 to 3. Index 4 would write past the vector into whatever follows it,
    // so it has to be refused, and the next check confirms that the colour is unchanged.
    EXPECT_FALSE(SetMaterialVectorComponent(m, HashName("m_afColour").Value(), 4, 0.5f)) << "no fifth component";
    EXPECT_EQ(colour(), (std::array<f32, 4>{1, 0, 1, 0.25f}));
    SetMaterialScalars2Y(model.Get(), 0.5f);
    EXPECT_EQ(colour(), (std::array<f32, 4>{1, 0, 1, 0.25f})) << "materials without the scroll constant are skipped";
}

// An onboarding fade of the highway feature (kind 3) eases an on-screen
// highway from its current output to the target; other kinds, hidden
// highways and other payloads leave it.
TEST_F(OwnerHandlersTest, AnOnboardingFeatureFadeEasesAnOnScreenHighwayToItsTarget) {
    using N = CHUDFadeTimer;
    struct SCase {
        const char* what;
        i32 state;
        u32 feature;
        // rightClass chooses the payload that is posted; fades says whether the highway should
        // react.
        bool rightClass, fades;
    };
    const SCase cases[] = {
        {"the highway feature on screen", N::kSettled, 3, true, true},
        {"another feature", N::kSettled, 2, true, false},
        {"a hidden highway", N::kHidden, 3, true, false},
        {"a player payload without the fade", N::kSettled, 3, false, false},
    };
    for (const SCase& c : cases) {
        CHUDFadeTimer& t = guitar->GetView(0).Fade();
        SetFade(0, {c.state, N::kNeverShown, 1.0f});
        // The output differs from the value of 1.0 set just before, so the base checked below
        // shows that the fade starts from what is on screen and not from the timer's value.
        t.m_fOutput = 0.8f;
        // Serves as a marker: an ignored event leaves 0.25, while a new fade starts again at 0.
        t.m_fElapsed = 0.25f;
        const i32 before = t.m_iState;
        CEventDataOnboardingHUDFeatureFade f;
        f.m_iPlayerIndex = Player(0)->GetPlayerIndex();
        f.m_pPlayer = Player(0);
        f.m_uFeature = c.feature;
        f.m_fDuration = 0.5f;
        f.m_fTargetAlpha = 0.2f;
        // Names the same player but has no feature, duration or target. The handler therefore has
        // to check the payload's class before it reads those fields.
        CEventDataPlayer plain(Player(0)->GetPlayerIndex(), Player(0));
        EventManager::Instance().Post(CEventName(HighwayOwnerEvents::kFeatureFade),
                                      c.rightClass ? SEventArg::Payload(&f, 5) : SEventArg::Payload(&plain, 5));
        if (!c.fades) {
            EXPECT_EQ(t.m_iState, before) << c.what;
            EXPECT_EQ(t.m_fElapsed, 0.25f) << c.what;
            continue;
        }
        // The fade has its own state and returns to kSettled when done. It runs from base 0.8 over
        // a range of -0.6, so it ends at 0.2, which is also the scale.
        EXPECT_EQ(t.m_iState, N::kFadingIn2) << c.what;
        EXPECT_EQ(t.m_iNextState, N::kSettled) << c.what;
        EXPECT_EQ(t.m_iPreviousState, before) << c.what;
        EXPECT_FLOAT_EQ(t.m_fDuration, 0.5f);
        EXPECT_FLOAT_EQ(t.m_fScale, 0.2f);
        EXPECT_FLOAT_EQ(t.m_fBase, 0.8f);
        EXPECT_FLOAT_EQ(t.m_fRange, 0.2f - 0.8f);
        EXPECT_EQ(t.m_fElapsed, 0.0f);
        EXPECT_EQ(guitar->GetView(1).Fade().m_iState, N::kSettled) << "the other highway is left";
    }
}

// Both highways on their slots take the multiplayer edge; once one has left
// its slot the next frame gives every loaded highway the single-player edge.
TEST_F(OwnerEdgeTest, AHighwayLeavingItsSlotGivesEveryLoadedHighwayTheSinglePlayerEdge) {
    ASSERT_EQ(guitar->GetLastHighwayCount(), 2);
    ASSERT_TRUE(ShowsMultiplayerEdge(0));
    ASSERT_TRUE(ShowsMultiplayerEdge(1));
    guitar->GetView(1).StartExit(true);
    Frames(3);
    // Makes sure the slot was really given back. Otherwise a count of 1 would not show that the
    // second highway's leaving caused it.
    ASSERT_EQ(guitar->GetView(1).FindRenderSlot(), -1) << "the second highway gave its slot back";
    EXPECT_EQ(guitar->GetLastHighwayCount(), 1);
    for (i32 view = 0; view < 2; ++view) {
        // Only a loaded view has a model to look at. The last check of the test confirms that view
        // 1 is still loaded, so the highway that left is not skipped unnoticed.
        if (!guitar->GetView(view).IsLoaded()) continue;
        EXPECT_FALSE(ShowsMultiplayerEdge(view)) << "view " << view;
        CMSBModelInstance* model = guitar->GetView(view).GetHighwayModel();
        ASSERT_NE(model, nullptr);
        EXPECT_FALSE(model->FindNode(kSingle)->IsHidden()) << "view " << view << " shows the single-player edge";
    }
    EXPECT_TRUE(guitar->GetView(1).IsLoaded()) << "an exit keeps the highway loaded";
}
