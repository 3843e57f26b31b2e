/*
 * Drives a timer from a hand-moved clock and records the counts its delegate receives, so expected
 * times can be stated exactly. Moving the clock does nothing by itself: the timer sees the new
 * time when Update or another of its calls reads the source, and the delegate is called from
 * Update. The timer works through pointers to the clock and the recorder, so both have to exist
 * while it is updated. One last test leaves the source out and runs on the real clock instead.
 */
#include "core/time/callback_timer.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

// A clock the test moves by hand, in nanoseconds.
class CManualTicks final : public ITickSource {
public:
    u64 GetTicks() override { return m_now; }
    u64 GetTicksPerSecond() override { return 1000000000ull; }
    // Adding 0.5 before the cast rounds to the nearest nanosecond, so 0.1 s is 100000000 ticks and
    // ten such steps make exactly one second. Plain truncation could drop a tick when the product
    // lands just under a whole number.
    void AdvanceSeconds(double s) { m_now += u64(s * 1e9 + 0.5); }
    void BackSeconds(double s) { m_now -= u64(s * 1e9 + 0.5); }

private:
    // Starting at 5 s leaves room for BackSeconds, because the value is unsigned and would wrap if
    // taken below zero.
    u64 m_now = 5000000000ull;
};

struct SFires {
    std::vector<u32> counts;
    void On(u32 count) { counts.push_back(count); }
};

class CallbackTimerTest : public testing::Test {
protected:
    // ASSERT_TRUE returns from Set alone, so a refusal marks the test as failed but its body still
    // runs on.
    void Set(f64 period) { ASSERT_TRUE(timer.SetCallback(CCallbackTimer::Callback(&fires, &SFires::On), period)); }
    void Pass(double seconds) {
        ticks.AdvanceSeconds(seconds);
        timer.Update();
    }
    // Declared before the timer, which is built with its address, and so destroyed after it.
    CManualTicks ticks;
    CCallbackTimer timer{&ticks};
    SFires fires;
};

TEST_F(CallbackTimerTest, SetCallbackRefusesAnEmptyDelegateOrABadPeriodAndKeepsWhatItHad) {
    struct Case {
        bool bound;
        f64 period;
        bool accepted;
    };
    // NaN needs its own row because every ordered comparison with it is false: a check for period
    // < 0 alone would let it in.
    const Case cases[] = {{false, 1.0, false},
                          {true, -0.001, false},
                          {true, std::numeric_limits<f64>::quiet_NaN(), false},
                          {true, 0.0, true},
                          {true, 2.5, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bound " << c.bound << " period " << c.period);
        CCallbackTimer t(&ticks);
        // No row uses 7.0, so reading it back after a refusal shows that the earlier period was
        // kept.
        ASSERT_TRUE(t.SetCallback(CCallbackTimer::Callback(&fires, &SFires::On), 7.0));
        const CCallbackTimer::Callback cb =
            c.bound ? CCallbackTimer::Callback(&fires, &SFires::On) : CCallbackTimer::Callback();
        EXPECT_EQ(t.SetCallback(cb, c.period), c.accepted);
        EXPECT_EQ(t.GetPeriod(), c.accepted ? c.period : 7.0);
    }
}

TEST_F(CallbackTimerTest, ANewTimerRunsFromItsConstructionAndStartNeedsADelegate) {
    EXPECT_FALSE(timer.IsPaused());
    EXPECT_FALSE(timer.Start()) << "no delegate yet";
    // 0.75 s pass before the delegate is set and 0.25 s after it, so the period of 1.0 is reached
    // only if SetCallback leaves the running clock alone.
    ticks.AdvanceSeconds(0.75);
    Set(1.0);
    Pass(0.25);
    EXPECT_EQ(fires.counts, (std::vector<u32>{0})) << "counted from construction, without Start";
}

TEST_F(CallbackTimerTest, EachPeriodCallsTheDelegateWithTheCountAndSumsTheElapsedTimes) {
    Set(3.0);
    Pass(1.5);
    EXPECT_TRUE(fires.counts.empty());
    Pass(1.5);
    EXPECT_EQ(fires.counts, (std::vector<u32>{0}));
    EXPECT_EQ(timer.GetElapsedSeconds(), 0.0);
    Pass(2.99);
    EXPECT_EQ(timer.GetFireCount(), 1u);
    Pass(0.01);
    Pass(3.25);
    EXPECT_EQ(fires.counts, (std::vector<u32>{0, 1, 2}));
    // The total adds the time that had really elapsed at each call, not the period, so the last
    // step gives 3.25 and not 3.
    EXPECT_DOUBLE_EQ(timer.GetTotalSeconds(), 3.0 + 3.0 + 3.25);
}

TEST_F(CallbackTimerTest, AfterALongStallOneCallIsMadeAndNoneIsCaughtUp) {
    Set(3.0);
    Pass(10.0);
    EXPECT_EQ(fires.counts, (std::vector<u32>{0}));
    EXPECT_EQ(timer.GetElapsedSeconds(), 0.0);
    EXPECT_DOUBLE_EQ(timer.GetTotalSeconds(), 10.0);
    // Ten seconds hold three whole periods of 3; two updates with no time passing would bring out
    // the other two calls if they were owed.
    timer.Update();
    timer.Update();
    Pass(2.5);
    EXPECT_EQ(timer.GetFireCount(), 1u) << "elapsed restarted from 0 at the call";
    Pass(0.5);
    EXPECT_EQ(fires.counts, (std::vector<u32>{0, 1}));
}

TEST_F(CallbackTimerTest, PauseBanksTheTimeSoFarAndAPausedTimerCountsNothingMore) {
    Set(1.0);
    Pass(0.4);
    // No Update follows this step, so only Pause itself can bank the 0.2 s.
    ticks.AdvanceSeconds(0.2);
    timer.Pause();
    EXPECT_TRUE(timer.IsPaused());
    EXPECT_NEAR(timer.GetElapsedSeconds(), 0.6, 1e-9) << "the time since the last update is banked too";
    ticks.AdvanceSeconds(5.0);
    // A second Pause must not bank the 5 s that went by since the first.
    timer.Pause();
    timer.Update();
    EXPECT_NEAR(timer.GetElapsedSeconds(), 0.6, 1e-9);
    EXPECT_TRUE(fires.counts.empty());

    ASSERT_TRUE(timer.Start());
    EXPECT_FALSE(timer.IsPaused());
    // 0.6 banked and 0.3 more make 0.9, still under the period; the next 0.1 completes it.
    Pass(0.3);
    EXPECT_TRUE(fires.counts.empty()) << "the paused time is not counted";
    Pass(0.1);
    EXPECT_EQ(fires.counts, (std::vector<u32>{0}));
}

TEST_F(CallbackTimerTest, APausedTimerWhoseBankedTimeReachesThePeriodStillFires) {
    Set(3.0);
    ticks.AdvanceSeconds(3.5);
    timer.Pause();
    ticks.AdvanceSeconds(20.0);
    timer.Update();
    EXPECT_EQ(fires.counts, (std::vector<u32>{0}));
    EXPECT_TRUE(timer.IsPaused()) << "firing does not start it";
    EXPECT_DOUBLE_EQ(timer.GetTotalSeconds(), 3.5);
    // The call used up the banked 3.5 s; had it stayed, this update would fire again.
    timer.Update();
    EXPECT_EQ(timer.GetFireCount(), 1u);
}

TEST_F(CallbackTimerTest, StartOnARunningTimerAnswersTrueAndKeepsItsClock) {
    Set(1.0);
    Pass(0.5);
    ticks.AdvanceSeconds(0.5);
    EXPECT_TRUE(timer.Start());
    timer.Update();
    EXPECT_EQ(fires.counts, (std::vector<u32>{0})) << "the half second before Start still counts";
}

TEST_F(CallbackTimerTest, ResetZeroesTheCountersAndTheClockButKeepsThePause) {
    Set(1.0);
    Pass(1.0);
    Pass(1.0);
    Pass(0.7);
    ASSERT_EQ(timer.GetFireCount(), 2u);
    timer.Reset();
    EXPECT_EQ(timer.GetFireCount(), 0u);
    EXPECT_EQ(timer.GetTotalSeconds(), 0.0);
    EXPECT_EQ(timer.GetElapsedSeconds(), 0.0);
    EXPECT_FALSE(timer.IsPaused());
    Pass(0.9);
    EXPECT_EQ(timer.GetFireCount(), 0u);
    Pass(0.1);
    EXPECT_EQ(fires.counts, (std::vector<u32>{0, 1, 0}));

    // Reset while paused: stays paused, and the time before it is gone.
    Pass(0.5);
    timer.Pause();
    // Had the 0.5 s before the pause survived the reset, the 0.9 s below would make 1.4 and fire.
    ticks.AdvanceSeconds(3.0);
    timer.Reset();
    EXPECT_TRUE(timer.IsPaused());
    ASSERT_TRUE(timer.Start());
    Pass(0.9);
    EXPECT_EQ(timer.GetFireCount(), 0u);
}

TEST_F(CallbackTimerTest, AZeroPeriodFiresAtEveryUpdate) {
    Set(0.0);
    // No time has passed here, so a period counts as reached when elapsed equals it, not only when
    // it is greater.
    timer.Update();
    Pass(0.0);
    Pass(0.25);
    EXPECT_EQ(fires.counts, (std::vector<u32>{0, 1, 2}));
}

TEST_F(CallbackTimerTest, ManyShortStepsThatAddUpToThePeriodFireOnTheLastOne) {
    Set(1.0);
    // Summing 0.1 ten times in doubles gives 0.9999999999999999, so a timer that added up rounded
    // seconds would miss the tenth step.
    for (int i = 0; i < 9; ++i) Pass(0.1);
    EXPECT_TRUE(fires.counts.empty());
    Pass(0.1);
    EXPECT_EQ(fires.counts, (std::vector<u32>{0}));
}

TEST_F(CallbackTimerTest, AClockThatStepsBackCountsNothingForTheStep) {
    Set(1.0);
    Pass(0.5);
    // The clock goes from 5.5 s to 3.5 s. An unsigned difference would come out enormous and fire
    // at once; the step must count as zero, and later time is measured from the lower reading.
    ticks.BackSeconds(2.0);
    timer.Update();
    EXPECT_NEAR(timer.GetElapsedSeconds(), 0.5, 1e-9);
    Pass(0.5);
    EXPECT_EQ(fires.counts, (std::vector<u32>{0}));
}

TEST(CallbackTimerClock, WithoutASourceItCountsTheMonotonicClock) {
    SFires fires;
    CCallbackTimer timer;
    ASSERT_TRUE(timer.SetCallback(CCallbackTimer::Callback(&fires, &SFires::On), 3600.0));
    const u64 start = Time::GetTicks();
    // Spins until the clock shows a new value. The timer was built before start was read, so its
    // elapsed time is then above zero, while the hour-long period keeps the delegate quiet.
    while (Time::GetTicks() == start) {
    }
    timer.Update();
    EXPECT_GT(timer.GetElapsedSeconds(), 0.0);
    EXPECT_TRUE(fires.counts.empty());
}

}  // namespace
