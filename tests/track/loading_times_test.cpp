// The channel loader's timing: download-rate tiers, the start-up delay and
// the programme position a joining viewer starts at.
#include "game/track/track_loaders.h"

#include <gtest/gtest.h>

namespace {

TEST(LoadingTiers, TheDelayIsInterpolatedWithinTheRatesTier) {
    struct {
        f32 rate;
        u32 tier;
        f32 delay;
    } cases[] = {
        {0.0f, 0, 4.0f},  {1.25f, 0, 3.5f}, {2.5f, 1, 4.0f}, {3.75f, 1, 3.5f}, {7.5f, 2, 3.5f},
        {10.0f, 3, 4.0f}, {55.0f, 3, 3.25f}, {99.0f, 3, 2.5f + 1.5f / 90.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(TrackLoading::TierOf(c.rate), c.tier);
        EXPECT_NEAR(TrackLoading::StartDelay(c.rate), c.delay, 1e-5f);
    }
}

TEST(LoadingTiers, RatesAboveTheTableKeepTheUpperDelayAndNeverGoNegative) {
    for (f32 rate : {100.0f, 250.0f, 1.0e6f, FLT_MAX}) {
        SCOPED_TRACE(rate);
        EXPECT_EQ(TrackLoading::TierOf(rate), 3u);
        EXPECT_FLOAT_EQ(TrackLoading::StartDelay(rate), 2.5f);
    }
    EXPECT_FLOAT_EQ(TrackLoading::StartDelay(-5.0f), 4.0f);
}

TEST(LoadingTiers, TheProgrammePositionFollowsTheElapsedTimeAndStopsOneSecondBeforeTheEnd) {
    // Rate 3.75: delay 3.5 s, restart lead 2.0.
    EXPECT_FLOAT_EQ(TrackLoading::ScheduleStartPosition(10.0f, 3.75f, true, 0.0f, 0.0f, 100.0f), 13.5f);
    EXPECT_FLOAT_EQ(TrackLoading::ScheduleStartPosition(10.0f, 3.75f, false, 0.0f, 0.0f, 100.0f), 11.5f);
    EXPECT_FLOAT_EQ(TrackLoading::ScheduleStartPosition(10.0f, 3.75f, true, 0.5f, 2.0f, 100.0f), 16.0f);
    // Long before the item: the media starts at its offset.
    EXPECT_FLOAT_EQ(TrackLoading::ScheduleStartPosition(-20.0f, 3.75f, true, 0.0f, 2.0f, 100.0f), 2.0f);
    // Joined one second before the end: one second before the end.
    EXPECT_FLOAT_EQ(TrackLoading::ScheduleStartPosition(99.0f, 3.75f, true, 0.0f, 0.0f, 100.0f), 99.0f);
    EXPECT_FLOAT_EQ(TrackLoading::ScheduleStartPosition(99.0f, 3.75f, true, 0.0f, 5.0f, 100.0f), 104.0f);
}

TEST(LoaderEvent, ASignalWakesTheWaiterAndAutoResets) {
    CLoaderEvent e;
    EXPECT_FALSE(e.Wait(1));
    e.Signal();
    EXPECT_TRUE(e.Wait(1000));
    EXPECT_FALSE(e.Wait(1));  // cleared by the last waiter
    CLoaderEvent manual(false);
    manual.Signal();
    EXPECT_TRUE(manual.Wait(1));
    EXPECT_TRUE(manual.Wait(1));
}

}  // namespace
