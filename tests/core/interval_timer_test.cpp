/*
 * Drives an interval timer from a clock that moves only when a test says so, which makes every
 * elapsed time exact and repeatable. The fixture hands that clock to the timer and records the
 * count passed to each callback. A test binds the callback with Init, leaves the initial pause
 * with Resume, then advances the clock and calls Update, where the firing is checked. The last
 * test alone uses the real clock.
 */
#include "core/time/interval_timer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A clock the test moves by hand, in nanoseconds.
class CManualTicks final : public ITickSource {
public:
    u64 GetTicks() override { return m_now; }
    u64 GetTicksPerSecond() override { return 1000000000ull; }
    // The added half rounds to the nearest nanosecond. Plain truncation could lose a tick, and
    // steps such as 0.99 and 0.01 would then fall short of a 1.0 interval.
    void AdvanceSeconds(double s) { m_now += u64(s * 1e9 + 0.5); }

private:
    // The clock does not start at zero, so a timer that measured from tick 0 would show 5
    // microseconds too much.
    u64 m_now = 5000;
};

struct SFires {
    std::vector<u32> counts;
    void On(u32 count) { counts.push_back(count); }
};

class IntervalTimerTest : public testing::Test {
protected:
    // Init has to come first, as Resume refuses a timer without a callback. A failed ASSERT here
    // leaves only this helper, not the test that called it.
    void Start(f64 interval) {
        ASSERT_TRUE(timer.Init(IntervalTimer::Callback(&fires, &SFires::On), interval));
        ASSERT_TRUE(timer.Resume());
    }
    // One Update follows the whole step, however long it is, so the timer sees a single jump.
    void Pass(double seconds) {
        ticks.AdvanceSeconds(seconds);
        timer.Update();
    }
    // Declared before the timer that takes its address, so it is built first and destroyed last.
    CManualTicks ticks;
    IntervalTimer timer{&ticks};
    SFires fires;
};

TEST_F(IntervalTimerTest, InitRefusesAnEmptyCallbackOrANegativeIntervalAndKeepsWhatItHad) {
    struct Case {
        bool bound;
        f64 interval;
        bool accepted;
    };
    const Case cases[] = {{false, 1.0, false}, {true, -0.001, false}, {true, 0.0, true}, {true, 2.5, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bound " << c.bound << " interval " << c.interval);
        IntervalTimer t(&ticks);
        // 7.0 is in none of the cases, so finding it afterwards proves that a refused Init changed
        // nothing.
        ASSERT_TRUE(t.Init(IntervalTimer::Callback(&fires, &SFires::On), 7.0));
        const IntervalTimer::Callback cb = c.bound ? IntervalTimer::Callback(&fires, &SFires::On) : IntervalTimer::Callback();
        EXPECT_EQ(t.Init(cb, c.interval), c.accepted);
        EXPECT_EQ(t.GetInterval(), c.accepted ? c.interval : 7.0);
    }
}

TEST_F(IntervalTimerTest, ResumeNeedsACallbackAndAPausedTimerCountsNothing) {
    EXPECT_TRUE(timer.IsPaused()) << "made paused";
    EXPECT_FALSE(timer.Resume());
    EXPECT_TRUE(timer.IsPaused());
    ASSERT_TRUE(timer.Init(IntervalTimer::Callback(&fires, &SFires::On), 1.0));
    Pass(5.0);
    EXPECT_TRUE(fires.counts.empty());
    EXPECT_EQ(timer.GetElapsedSeconds(), 0.0);
    EXPECT_TRUE(timer.Resume());
    // Had the 5 paused seconds been counted, this step would have passed the 1.0 interval and
    // fired.
    Pass(0.5);
    EXPECT_TRUE(fires.counts.empty()) << "the time before the resume is not counted";
}

TEST_F(IntervalTimerTest, EachTimeTheIntervalIsReachedTheCallbackHearsTheCountAndCountingStartsAgain) {
    Start(1.0);
    Pass(0.5);
    EXPECT_TRUE(fires.counts.empty());
    Pass(0.5);
    // The callback hears how many fires came before it: 0 at the first, when GetFireCount already
    // gives 1.
    EXPECT_EQ(fires.counts, (std::vector<u32>{0}));
    EXPECT_EQ(timer.GetFireCount(), 1u);
    Pass(0.99);
    EXPECT_EQ(timer.GetFireCount(), 1u);
    Pass(0.01);
    EXPECT_EQ(fires.counts, (std::vector<u32>{0, 1}));
    // A long gap is one fire, then a whole interval again.
    Pass(3.5);
    EXPECT_EQ(fires.counts, (std::vector<u32>{0, 1, 2}));
    // The 2.5 seconds beyond the interval were dropped with the fire; if they had been carried
    // over, this step would fire.
    Pass(0.9);
    EXPECT_EQ(timer.GetFireCount(), 3u);
}

TEST_F(IntervalTimerTest, PauseKeepsTheTimeCountedBeforeItAndASecondPauseAddsNothing) {
    Start(1.0);
    Pass(0.6);
    timer.Pause();
    EXPECT_NEAR(timer.GetElapsedSeconds(), 0.6, 1e-9);
    ticks.AdvanceSeconds(5.0);
    // A second Pause that added the time since the first would give 5.6 instead of 0.6.
    timer.Pause();
    timer.Update();
    EXPECT_NEAR(timer.GetElapsedSeconds(), 0.6, 1e-9) << "paused time is not counted";
    ASSERT_TRUE(timer.Resume());
    // 0.6 from before the pause and 0.3 make 0.9, still short; the next 0.1 reaches the interval.
    Pass(0.3);
    EXPECT_TRUE(fires.counts.empty());
    Pass(0.1);
    EXPECT_EQ(fires.counts, (std::vector<u32>{0}));
}

TEST_F(IntervalTimerTest, PauseCountsTheTimeSinceTheLastUpdate) {
    Start(1.0);
    Pass(0.4);
    // No Update follows this step, so Pause itself must add the 0.3 to the 0.4 already counted.
    ticks.AdvanceSeconds(0.3);
    timer.Pause();
    EXPECT_NEAR(timer.GetElapsedSeconds(), 0.7, 1e-9);
}

TEST_F(IntervalTimerTest, RestartZeroesTheTimeAndTheCountButNotThePause) {
    Start(1.0);
    Pass(1.0);
    Pass(1.0);
    Pass(0.7);
    ASSERT_EQ(timer.GetFireCount(), 2u);
    timer.Restart();
    EXPECT_EQ(timer.GetFireCount(), 0u);
    EXPECT_EQ(timer.GetElapsedSeconds(), 0.0);
    EXPECT_FALSE(timer.IsPaused());
    // If Restart had kept the 0.7 seconds, this would make 1.6 and fire.
    Pass(0.9);
    EXPECT_EQ(timer.GetFireCount(), 0u);
    Pass(0.1);
    EXPECT_EQ(fires.counts, (std::vector<u32>{0, 1, 0}));

    // Restarted while paused: stays paused, and the time before is gone.
    timer.Pause();
    ticks.AdvanceSeconds(3.0);
    timer.Restart();
    EXPECT_TRUE(timer.IsPaused());
    ASSERT_TRUE(timer.Resume());
    Pass(0.5);
    EXPECT_EQ(timer.GetFireCount(), 0u);
}

TEST_F(IntervalTimerTest, AZeroIntervalFiresAtEveryUpdate) {
    Start(0.0);
    // The clock has not moved since Resume, yet this fires: an elapsed time of 0 already reaches
    // an interval of 0.
    timer.Update();
    Pass(0.0);
    Pass(0.25);
    EXPECT_EQ(fires.counts, (std::vector<u32>{0, 1, 2}));
}

TEST(IntervalTimerClock, WithoutASourceItCountsTheMonotonicClock) {
    SFires fires;
    IntervalTimer timer;
    ASSERT_TRUE(timer.Init(IntervalTimer::Callback(&fires, &SFires::On), 3600.0));
    ASSERT_TRUE(timer.Resume());
    const u64 start = Time::GetTicks();
    // Spins until the clock shows a later tick than one read after Resume, so the elapsed time
    // must be above zero. The one-hour interval keeps the callback out of it.
    while (Time::GetTicks() == start) {
    }
    timer.Update();
    EXPECT_GT(timer.GetElapsedSeconds(), 0.0);
    EXPECT_TRUE(fires.counts.empty());
}

}  // namespace
