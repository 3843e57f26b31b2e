/*
 * Drives the frame timer from a tick counter moved by hand, so steps are exact and repeatable, and
 * checks the conversions, comparisons and arithmetic of the millisecond time value. A timer test
 * advances the counter and then reads the delta, which covers the ticks since the previous read
 * plus any remainder carried over. With smoothing on, a delta is the median of recent steps plus 5
 * % of the error, the time measured but not yet handed out.
 */
#include "core/time/frame_timer.h"
#include "core/time/time_value.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <thread>
#include <time.h>
#include <vector>

namespace {
// A tick counter the test moves by hand; nanosecond ticks by default.
class CFakeTicks final : public ITickSource {
public:
    explicit CFakeTicks(u64 rate = 1000000000ull) : m_rate(rate) {}
    u64 GetTicks() override { return m_now.load(); }
    u64 GetTicksPerSecond() override { return m_rate; }
    void Advance(u64 ticks) { m_now += ticks; }
    void AdvanceSeconds(double s) { m_now += u64(s * double(m_rate) + 0.5); }

private:
    // Atomic because one test reads the counter from a second thread while the first advances it.
    // It starts above zero, so a timer counting from 0 instead of from its creation would fail the
    // zero-tick case.
    std::atomic<u64> m_now{1000};
    u64 m_rate;
};

f32 Step(FrameTimer& timer, CFakeTicks& ticks, u64 advance) {
    ticks.Advance(advance);
    return timer.GetDeltaSeconds();
}
}  // namespace

TEST(FrameTimer, RawStepsAreKeptOrReplacedWhenTooLong) {
    struct Case {
        u64 ticks;
        f32 expected;
    };
    const Case cases[] = {
        {250000000, 0.25f},                  // exactly the limit is kept
        {250000100, 0.016683333f},           // just above it is one video frame
        {16666667, f32(0.016666667)},        // an ordinary frame
        {0, 0.0f},                           // no time passed
        {10000000000ull, 0.016683333f},      // ten seconds are dropped
    };
    for (const Case& c : cases) {
        // A fresh clock and timer for each case, so no remainder carries over from the one before.
        CFakeTicks ticks;
        FrameTimer timer(false, &ticks);
        EXPECT_FLOAT_EQ(Step(timer, ticks, c.ticks), c.expected) << c.ticks;
    }
    // Compared bit for bit, since EXPECT_FLOAT_EQ accepts values up to 4 units in the last place
    // away.
    EXPECT_EQ(std::bit_cast<u32>(FrameTimer::kLongStepReplacement), 0x3C88AB7Cu);
}

TEST(FrameTimer, WhatTheFloatCannotHoldCarriesOver) {
    CFakeTicks ticks;
    FrameTimer timer(false, &ticks);
    double measured = 0.0, handedOut = 0.0;
    for (int i = 0; i < 2000; ++i) {
        // The step length varies so that the rounding differs from frame to frame. A float near
        // 0.0167 has a spacing of about 1.9e-9, so dropped remainders could add up to nearly 2e-6
        // over 2000 steps, above the limit checked below.
        const u64 t = 16666667 + u64(i % 13) * 777;
        ticks.Advance(t);
        measured += double(t) / 1e9;
        handedOut += timer.GetDeltaSeconds();
    }
    EXPECT_NEAR(handedOut, measured, 1e-6);
}

TEST(FrameTimer, SmoothingStartsWithOnlyTheCorrection) {
    CFakeTicks ticks;
    FrameTimer timer(true, &ticks);
    const u64 t = 20000000;  // 0.02 s
    const f32 s = f32(0.02);
    // The median is 0 until four of the seven entries are nonzero.
    EXPECT_FLOAT_EQ(Step(timer, ticks, t), 0.0f);
    // The first step handed out 0 and left an error of 0.02, so this one gives 5 % of that, 0.001.
    // The error is then 0.04 - 0.001 = 0.039, and the third step gives 0.00195.
    EXPECT_FLOAT_EQ(Step(timer, ticks, t), 0.05f * s);
    EXPECT_FLOAT_EQ(Step(timer, ticks, t), 0.05f * (2 * s - 0.05f * s));
    const f32 fourth = Step(timer, ticks, t);
    EXPECT_GT(fourth, s);  // the median plus paying back the first frames
    f32 previous = fourth;
    // Each frame pays back 5 % of what is owed, so the steps shrink toward s without going below
    // it. After 200 frames the factor 0.95^200 leaves almost nothing.
    for (int i = 0; i < 200; ++i) {
        const f32 r = Step(timer, ticks, t);
        EXPECT_LE(r, previous + 1e-7f);
        EXPECT_GE(r, s - 1e-6f);
        previous = r;
    }
    EXPECT_NEAR(previous, s, 1e-6);
    EXPECT_NEAR(timer.GetError(), 0.0f, 1e-5);
}

TEST(FrameTimer, OneSpikeIsIgnoredByTheMedianAndPaidOutLater) {
    CFakeTicks ticks;
    FrameTimer timer(true, &ticks);
    const u64 frame = 16666667;
    // Long enough for the error from the first frames to be paid off.
    for (int i = 0; i < 300; ++i) Step(timer, ticks, frame);
    const f32 steady = f32(double(frame) / 1e9);
    const f32 errorBefore = timer.GetError();
    const f32 spike = Step(timer, ticks, 200000000);
    // One outlier cannot move the median of seven, and the correction uses the error from before
    // the spike, so the 0.2 s does not show in this step.
    EXPECT_NEAR(spike, steady + 0.05f * errorBefore, 1e-6);
    f32 paid = 0.0f;
    for (int i = 0; i < 300; ++i) {
        const f32 error = timer.GetError();
        const f32 r = Step(timer, ticks, frame);
        EXPECT_LE(r, steady + 0.05f * error + 1e-6f);  // at most 5 % on top
        paid += r - steady;
    }
    // The spike measured 0.2 s but handed out about one frame, which leaves roughly 0.183 s owed;
    // the later steps return it in small parts.
    EXPECT_NEAR(paid, 0.2f - steady, 1e-3);
    EXPECT_NEAR(timer.GetError(), 0.0f, 1e-4);
}

TEST(FrameTimer, LargeNegativeErrorIsPaidBackAtHalfAMedianPerFrame) {
    CFakeTicks ticks;
    FrameTimer timer(true, &ticks);
    for (int i = 0; i < 50; ++i) Step(timer, ticks, 200000000);  // 0.2 s
    // Four of the seven entries are still 0.2, so each of these 1 ms frames hands out nearly 0.2 s
    // and the error falls to about -0.5 s.
    for (int i = 0; i < 3; ++i) Step(timer, ticks, 1000000);      // median still 0.2
    const f32 small = f32(0.001);
    EXPECT_LT(timer.GetError(), -10 * small);
    for (int i = 0; i < 100; ++i) {
        const f32 r = Step(timer, ticks, 1000000);
        EXPECT_GT(r, 0.0f);
        // Once the median drops to 0.001, 5 % of the error would outweigh it and turn the step
        // negative. The floor of half a median, 0.0005, keeps time moving forward.
        EXPECT_GE(r, 0.5f * small - 1e-7f);
    }
}

TEST(FrameTimer, StoppedTimerHandsOutWhatWasAccumulatedThenZero) {
    CFakeTicks ticks;
    FrameTimer timer(false, &ticks);
    ticks.Advance(10000000);
    timer.Stop();
    // Had these 5 s been counted, the step would pass the limit and come back as the replacement
    // value, not as 0.01.
    ticks.Advance(5000000000ull);
    EXPECT_FLOAT_EQ(timer.GetDeltaSeconds(), 0.01f);
    // Only the part of a tick the float could not hold is left.
    EXPECT_NEAR(timer.GetDeltaSeconds(), 0.0f, 1e-9);
    EXPECT_NEAR(timer.GetDeltaSeconds(), 0.0f, 1e-15);
}

TEST(FrameTimer, SuspendedTimeNeverCountsAndRepeatsChangeNothing) {
    CFakeTicks ticks;
    FrameTimer timer(false, &ticks);
    ticks.Advance(10000000);
    timer.Stop();
    ticks.Advance(3000000);
    timer.Stop();  // a second stop adds nothing
    ticks.Advance(10000000000ull);
    timer.Resume();
    ticks.Advance(2000000);
    timer.Resume();  // a second resume does not move the start
    ticks.Advance(4000000);
    // 10 ms before the first stop plus 2 and 4 ms after the first resume. Counting up to the
    // second stop would give 0.019, and starting again at the second resume 0.014.
    EXPECT_FLOAT_EQ(timer.GetDeltaSeconds(), 0.016f);
    EXPECT_FALSE(timer.IsStopped());
}

TEST(FrameTimer, RestartDropsTheTimeSoFar) {
    CFakeTicks ticks;
    FrameTimer timer(false, &ticks);
    ticks.Advance(100000000);
    timer.Restart();
    // The 100 ms before Restart are gone, so only the 5 ms after it count.
    EXPECT_FLOAT_EQ(Step(timer, ticks, 5000000), 0.005f);
}

TEST(FrameTimer, ClockWithoutRateCountsNominalFrames) {
    CFakeTicks ticks(0);
    FrameTimer timer(false, &ticks);
    // With a rate of 0 ticks cannot be turned into seconds, so a counter that has moved counts as
    // one nominal frame and one that has not counts as 0.
    EXPECT_FLOAT_EQ(Step(timer, ticks, 123), FrameTimer::kLongStepReplacement);
    EXPECT_FLOAT_EQ(Step(timer, ticks, 0), 0.0f);
}

TEST(FrameTimer, SystemClockAdvances) {
    FrameTimer timer(false);
    EXPECT_GT(Time::GetTicksPerSecond(), 0u);
    const u64 a = Time::GetTicks();
    timespec pause{0, 2000000};
    nanosleep(&pause, nullptr);
    EXPECT_GT(Time::GetTicks(), a);
    const f32 step = timer.GetDeltaSeconds();
    EXPECT_GT(step, 0.0f);
    // Holds even on a stalled machine, because a longer step is replaced by one video frame.
    EXPECT_LE(step, 0.25f);
}

TEST(FrameTimer, SuspendAndResumeFromAnotherThreadLoseNoSteps) {
    CFakeTicks ticks;
    FrameTimer timer(false, &ticks);
    std::atomic<bool> done{false};
    std::thread shell([&] {
        while (!done.load()) {
            timer.Stop();
            timer.Resume();
        }
    });
    double handedOut = 0.0;
    for (int i = 0; i < 20000; ++i) {
        ticks.Advance(1000);
        handedOut += timer.GetDeltaSeconds();
    }
    done = true;
    shell.join();
    timer.Stop();
    handedOut += timer.GetDeltaSeconds();
    // Whatever the interleaving, every tick outside a stop counts at most once.
    EXPECT_LE(handedOut, 20000 * 1e-6 + 1e-9);
    EXPECT_GE(handedOut, 0.0);
}

TEST(TimeValue, ToClockBreaksDownUtcDates) {
    struct Case {
        i64 ms;
        u16 year, month, day, hour, minute, second, millisecond, weekday, dayOfYear;
    };
    // Month and day count from 1, dayOfYear from 0, and weekday from Sunday as 0, so the Thursday
    // 1 January 1970 has weekday 4 and dayOfYear 0. The last row lies just past 2^31 seconds,
    // where a signed 32-bit count would overflow.
    const Case cases[] = {
        {0, 1970, 1, 1, 0, 0, 0, 0, 4, 0},
        {951782400000, 2000, 2, 29, 0, 0, 0, 0, 2, 59},
        {1735689599999, 2024, 12, 31, 23, 59, 59, 999, 2, 365},
        {4107542400000, 2100, 3, 1, 0, 0, 0, 0, 1, 59},  // 2100 is no leap year
        {2147483648500, 2038, 1, 19, 3, 14, 8, 500, 2, 18},
    };
    for (const Case& c : cases) {
        SDateTime dt;
        // A value ToClock would not produce, so the 0 checked below proves that the field was
        // written.
        dt.daylightSaving = 7;
        CTimeValue::FromMs(c.ms).ToClock(dt);
        EXPECT_EQ(dt.year, c.year) << c.ms;
        EXPECT_EQ(dt.month, c.month) << c.ms;
        EXPECT_EQ(dt.day, c.day) << c.ms;
        EXPECT_EQ(dt.hour, c.hour) << c.ms;
        EXPECT_EQ(dt.minute, c.minute) << c.ms;
        EXPECT_EQ(dt.second, c.second) << c.ms;
        EXPECT_EQ(dt.millisecond, c.millisecond) << c.ms;
        EXPECT_EQ(dt.weekday, c.weekday) << c.ms;
        EXPECT_EQ(dt.dayOfYear, c.dayOfYear) << c.ms;
        EXPECT_EQ(dt.daylightSaving, 0) << c.ms;
    }
}

TEST(TimeValue, LocalBreakdownInUtcZoneMatchesClock) {
    setenv("TZ", "UTC", 1);
    // Makes the C library read the new TZ; local time is then UTC and both breakdowns must agree.
    tzset();
    SDateTime local, utc;
    const CTimeValue t = CTimeValue::FromMs(1735689599999);
    t.ToLocalDateTime(local);
    t.ToClock(utc);
    EXPECT_EQ(local.year, utc.year);
    EXPECT_EQ(local.month, utc.month);
    EXPECT_EQ(local.day, utc.day);
    EXPECT_EQ(local.hour, utc.hour);
    EXPECT_EQ(local.millisecond, utc.millisecond);
    EXPECT_EQ(local.weekday, utc.weekday);
    EXPECT_EQ(local.dayOfYear, utc.dayOfYear);
    EXPECT_EQ(local.daylightSaving, 0);
}

TEST(TimeValue, UnsignedAndSignedComparisons) {
    const CTimeValue minusOne = CTimeValue::FromMs(-1), zero;
    // Less and Greater compare the bits as unsigned, so -1 ms is the largest value there. Only
    // LessSigned puts it below zero.
    EXPECT_FALSE(CTimeValue::Less(minusOne, zero));
    EXPECT_TRUE(CTimeValue::Greater(minusOne, zero));
    EXPECT_TRUE(CTimeValue::LessSigned(minusOne, zero));
    EXPECT_TRUE(CTimeValue::LessOrEqual(zero, zero));
    EXPECT_TRUE(CTimeValue::GreaterOrEqual(minusOne, minusOne));
    EXPECT_TRUE(CTimeValue::NotEquals(minusOne, zero));
    EXPECT_TRUE(CTimeValue::Equals(CTimeValue::FromMs(5), CTimeValue::FromMs(5)));
}

TEST(TimeValue, PartsKeepTheSignOfTheValue) {
    struct Case {
        i64 ms;
        i16 millisecond, second, minute;
    };
    // 3723456 ms is 1 h 2 min 3 s 456 ms, so the minute part is 2 and not 62. Negative values
    // divide toward zero, which gives -1500 ms the parts -1 s and -500 ms.
    const Case cases[] = {
        {-1500, -500, -1, 0},
        {3723456, 456, 3, 2},
        {-3723456, -456, -3, -2},
    };
    for (const Case& c : cases) {
        const CTimeValue t = CTimeValue::FromMs(c.ms);
        EXPECT_EQ(t.GetMillisecondPart(), c.millisecond) << c.ms;
        EXPECT_EQ(t.GetSecondPart(), c.second) << c.ms;
        EXPECT_EQ(t.GetMinutePart(), c.minute) << c.ms;
    }
}

// Values outside the range of a millisecond count saturate at its ends
// instead of wrapping to the other sign; not-a-number gives 0.
TEST(TimeValue, OutOfRangeSecondsAndDaysSaturate) {
    const f32 inf = std::numeric_limits<f32>::infinity();
    struct Case {
        f32 value;
        bool days;
        i64 expect;
    };
    // 1e17 days would still fit a 64-bit count; it is the product with 86400000 ms per day that
    // goes out of range.
    const Case cases[] = {
        {1e30f, false, INT64_MAX},  {-1e30f, false, INT64_MIN}, {inf, true, INT64_MAX},
        {-inf, true, INT64_MIN},    {std::nanf(""), false, 0},  {1e17f, true, INT64_MAX},
    };
    for (const Case& c : cases) {
        // Starts at 5, so the not-a-number case shows that 0 was stored and not that the old value
        // was left alone.
        CTimeValue t = CTimeValue::FromMs(5);
        if (c.days)
            t.SetDays(c.value);
        else
            t.SetSeconds(c.value);
        EXPECT_EQ(t.GetMs(), c.expect) << c.value << (c.days ? " days" : " seconds");
    }
}

TEST(TimeValue, ConversionsAndArithmetic) {
    CTimeValue t;
    EXPECT_EQ(t.GetMs(), 0);
    // The low 32 bits come first and the high 32 bits second.
    t.Set(0x00000001u, 0x00000002u);
    EXPECT_EQ(t.GetMs(), 0x0000000200000001ll);
    t.SetSeconds(1.5f);
    EXPECT_EQ(t.GetMs(), 1500);
    EXPECT_FLOAT_EQ(t.GetSeconds(), 1.5f);
    t.SetSeconds(-0.0015f);
    EXPECT_EQ(t.GetMs(), -1);  // truncated toward zero
    t.SetDays(0.5f);
    EXPECT_EQ(t.GetMs(), 43200000);
    EXPECT_FLOAT_EQ(t.GetHours(), 12.0f);
    EXPECT_FLOAT_EQ(t.GetMinutes(), 720.0f);
    EXPECT_FLOAT_EQ(t.GetDays(), 0.5f);
    t.SetWholeSeconds(90);
    EXPECT_EQ(t.GetMs(), 90000);
    EXPECT_EQ(t.GetWholeSeconds(), 90u);
    // Whole seconds are read as unsigned, so a negative time becomes a huge count and not -1.
    EXPECT_EQ(CTimeValue::FromMs(-1000).GetWholeSeconds(), (0ull - 1000ull) / 1000);

    const CTimeValue max = CTimeValue::FromMs(INT64_MAX);
    // Add and Subtract wrap around at the ends of the range, unlike SetSeconds and SetDays, which
    // saturate.
    EXPECT_EQ(CTimeValue::Add(max, CTimeValue::FromMs(1)).GetMs(), INT64_MIN);
    EXPECT_EQ(CTimeValue::Subtract(CTimeValue::FromMs(INT64_MIN), CTimeValue::FromMs(1)).GetMs(), INT64_MAX);
    CTimeValue sum = CTimeValue::FromMs(10);
    sum.AddTo(CTimeValue::FromMs(5));
    // The two-part form adds 2^32 + 1, so 10 + 5 + 1 gives the 16 below.
    sum.AddTo(1u, 1u);
    EXPECT_EQ(sum.GetMs(), 16 + (1ll << 32));
}
