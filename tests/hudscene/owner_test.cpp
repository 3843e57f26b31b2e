// Flash phases and restarts, the shake of a streak drop for each lost
// multiplier, the strum flashes the guitar owner starts, the edge style by
// highway count and the archive handlers' wait on the render thread.
#include "tests/hudscene/hudscene_fixture.h"

#include <cmath>

namespace {

constexpr f32 kDt = 0.1f;

class OwnerTest : public HUDSceneTest {
protected:
    void SetUp() override {
        HUDSceneTest::SetUp();
        if (HasFatalFailure()) return;
        StartHighways(1);
    }
    CPlayer* Player() { return players->GetPlayerForRole(kRoleGuitar, 0); }
    void Strum(const char* name) {
        CEventDataGuitarPlayer p;
        p.m_iPlayerIndex = Player()->GetPlayerIndex();
        p.m_pPlayer = Player();
        EventManager::Instance().Post(CEventName(name), SEventArg::Payload(&p, 5));
    }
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
    f.Start(0.7f, 2.0f);
    EXPECT_EQ(f.state, SHighwayFlash::kRestart) << "a running flash keeps its position and period";
    f.Step(kDt, false, 0.0f);
    EXPECT_NEAR(f.phase, 0.2f, 1e-6f);
    EXPECT_NEAR(f.position, 0.4f, 1e-6f);
    EXPECT_EQ(f.state, SHighwayFlash::kOnce);
    // It ends on the first frame that finds its phase at 1 or more.
    u32 frames = 0;
    while (f.state == SHighwayFlash::kOnce && frames < 100) f.Step(kDt, false, 0.0f), ++frames;
    EXPECT_EQ(f.state, SHighwayFlash::kFinished);
    EXPECT_GE(f.phase, 1.0f);
    f.Step(kDt, false, 0.0f);
    EXPECT_EQ(f.state, SHighwayFlash::kIdle);
    EXPECT_EQ(f.amplitude, 1.0f);
    EXPECT_EQ(f.position, 0.0f);
    // A period of 0 jumps to the end.
    f.Start(0.0f, 0.0f);
    f.Step(kDt, false, 0.0f);
    f.Step(kDt, false, 0.0f);
    EXPECT_EQ(f.phase, 1.0f);
}

TEST(HighwayFlash, OnlyAnIdleFlashTakesANewStart) {
    // Every other state, a finished flash that has not reset yet included,
    // is asked to restart and keeps its position and period.
    for (i32 state = SHighwayFlash::kIdle; state <= SHighwayFlash::kFinished; ++state) {
        SHighwayFlash f;
        f.state = state;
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
    f.state = SHighwayFlash::kRunning;
    f.period = 1.0f;
    f.duration = 2.0f;
    f.startTime = 10.0f;
    f.amplitude = 0.5f;
    f.Step(kDt, true, 11.0f);
    EXPECT_NEAR(f.ramp, 0.5f, 1e-6f);
    EXPECT_NEAR(f.position, (1.0f + 5.0f * 0.5f) * kDt, 1e-6f);
    EXPECT_NEAR(f.amplitude, 0.5f + 0.1f * kDt, 1e-6f);
    const f32 d = f.amplitude * std::sin(3.14159265f * f.phase) - 1.0f;
    EXPECT_NEAR(f.output, 1.0f + d * d * d, 1e-5f);
    f.duration = 0.0f;
    f.Step(kDt, true, 11.0f);
    EXPECT_EQ(f.ramp, 0.0f);
    EXPECT_EQ(f.amplitude, 1.0f);
}

TEST_F(OwnerTest, StrumsStartTheirFlashesOutsideTouchPlay) {
    Strum(GuitarOwnerEvents::kGoodStrum);
    SHighwayFlash& good = guitar->GetView(0).Flash(CHUDGuitarHighwayView::kPositiveStrum);
    EXPECT_EQ(good.state, SHighwayFlash::kStartOnce);
    EXPECT_FLOAT_EQ(good.position, 0.7f);
    EXPECT_FLOAT_EQ(good.period, 2.0f);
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
    bad.Reset();
    Strum(GuitarOwnerEvents::kBadStrum);
    EXPECT_EQ(bad.state, SHighwayFlash::kIdle) << "no strum flash in touch play";
}

TEST_F(OwnerTest, AStreakDropShakesByItsMultiplierAndClampsOthers) {
    SHUDCommonSettings& s = Settings();
    s.HighwayShakeAmountMul2 = 0.1f, s.HighwayNumShakesMul2 = 2, s.HighwayShakeTimeMul2 = 0.4f;
    s.HighwayShakeAmountMul3 = 0.2f, s.HighwayNumShakesMul3 = 3, s.HighwayShakeTimeMul3 = 0.6f;
    s.HighwayShakeAmountMul4 = 0.3f, s.HighwayNumShakesMul4 = 4, s.HighwayShakeTimeMul4 = 0.8f;
    struct SCase {
        u32 multiplier;
        f32 amount, time;
    };
    const SCase cases[] = {{2, 0.1f, 0.4f}, {3, 0.2f, 0.6f}, {4, 0.3f, 0.8f}, {1, 0.1f, 0.4f}, {9, 0.3f, 0.8f}, {0, 0.1f, 0.4f}};
    CHUDGuitarHighwayView& v = guitar->GetView(0);
    for (const SCase& c : cases) {
        Drop(c.multiplier);
        ASSERT_TRUE(v.IsShaking()) << c.multiplier;
        // Run the shake out: never more sideways than the amount, never up,
        // ending exactly at the base offset.
        f32 widest = 0.0f;
        bool up = false;
        u32 frames = 0;
        const f32 dt = 0.01f;
        while (v.IsShaking() && frames < 1000) {
            Frames(1, dt);
            widest = std::fmax(widest, std::fabs(v.GetOffset()[0]));
            up |= v.GetOffset()[1] > 1e-7f;
            ++frames;
        }
        EXPECT_LE(widest, c.amount + 1e-6f) << c.multiplier;
        EXPECT_GT(widest, 0.0f) << c.multiplier;
        EXPECT_FALSE(up) << c.multiplier;
        EXPECT_NEAR(f32(frames) * dt, c.time, 0.02f) << c.multiplier;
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
    EventManager::Instance().Post(CEventName(HighwayOwnerEvents::kArchiveLoaded), SEventArg::Payload(&archive, 5));
    EXPECT_EQ(log.Count(HighwayOwnerEvents::kViewLoaded), 3u) << "each of the three owners announces its kind";
    EventManager::Instance().Post(CEventName(HighwayOwnerEvents::kArchiveUnloadRequested), SEventArg::Payload(&archive, 5));
    EXPECT_FALSE(guitar->GetView(0).IsLoaded()) << "the unload request deactivated the view";
    EXPECT_FALSE(catcher->GetView(0).IsLoaded());
}

TEST_F(OwnerTest, TheEdgeStyleFollowsTheHighwayCount) {
    EXPECT_EQ(guitar->GetLastHighwayCount(), 1);
    guitar->GetView(0).StartExit(true);
    Frames(3);
    EXPECT_EQ(guitar->GetLastHighwayCount(), 0);
    guitar->Reset();
    EXPECT_EQ(guitar->GetLastHighwayCount(), -1);
}

TEST_F(OwnerTest, WithTheGuitarHUDDisabledActivationSubscribesNothing) {
    GameConfig::Get()->DisableGuitarHUD = 1;
    CHUDGuitarHighwayOwner owner;
    owner.Attach(hud);
    owner.Activate();
    Strum(GuitarOwnerEvents::kGoodStrum);
    EXPECT_EQ(owner.GetView(0).Flash(CHUDGuitarHighwayView::kPositiveStrum).state, SHighwayFlash::kIdle);
    owner.Deactivate();
    owner.Shutdown();
    GameConfig::Get()->DisableGuitarHUD = 0;
}
