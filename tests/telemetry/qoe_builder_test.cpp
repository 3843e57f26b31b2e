// The QoE builder against the real online-service processor: the time the
// game waited for the service, posted when it is ready, and the running
// mean of the channel changes, posted after each one.
#include "telemetry/builders/qoe_telemetry_builder.h"
#include "tests/support/online_rig.h"
#include "tests/telemetry/builder_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using B = QoeTelemetryBuilder;

// Record builds its expected objects from these same three keys, and the tests compare whole
// objects, so the two have to stay in step.
const std::vector<const char*> kKeys = {B::kConnectionTime, B::kAverageChannelChangeTime, B::kNumChannelChanges};
constexpr u32 kQoeId = 24;

// Drives the builder by hand: events go in through Post and the rig, time goes in through Frames,
// and results are read back with Current and Posted. Posted keeps growing through a test, so the
// checks look at its size and at a fixed index or the last entry.
class QoeBuilder : public ::testing::Test, public CEventLogSets {
protected:
    void SetUp() override {
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        ASSERT_NO_FATAL_FAILURE(rig.Start(registry));
        ASSERT_NO_FATAL_FAILURE(rig.SetOnline(true));
        directory = TelemetryStart::CreateDirectory(registry, config, listener);
        ASSERT_NE(directory, nullptr);
        log = new CEventLogDispatcher();
        IRegistered* r = log;
        ASSERT_EQ(registry.RegisterService(CEventLogDispatcher::kKey, &r), 1u);
        // The rig's frames update the dispatcher too: it keeps its records.
        log->DelayDispatch(1e9f);
        LoadDataSets(DataSet(B::kDataSet, kQoeId, B::kSession, kKeys));
        tracker.Init(nullptr);
        builder = std::make_unique<B>(Context());
    }
    // The builder goes first, while the tracker, rig and configuration still stand. The listener
    // is declared after config and is destroyed before it, so it is taken off here and config
    // keeps no pointer to a dead object.
    void TearDown() override {
        builder.reset();
        tracker.Shutdown();
        rig.Stop();
        config.RemoveListener(&listener, "Telemetry");
        lobbytest::ResetWallClock();
    }
    // Advances the builder alone; the rig's own frames are not run from here.
    void Frames(u32 n, f32 dt) {
        for (u32 i = 0; i < n; ++i) builder->Update(dt);
    }
    // A channel change that takes the seconds from request to completion.
    void ChannelChange(u32 seconds) {
        Post(B::kChannelChangeRequested);
        // Four frames make one second. 0.25 is exact in binary, so the sums carry no rounding and
        // the means can be compared with ==.
        Frames(seconds * 4, 0.25f);
        Post(B::kChannelChangeCompleted);
    }
    // jsoncpp compares the kind of a number as well as its value, so the two times must be doubles
    // and the count unsigned.
    static Json::Value Record(double connection, double mean, u32 count) {
        Json::Value v;
        v[B::kConnectionTime] = connection;
        v[B::kAverageChannelChangeTime] = mean;
        v[B::kNumChannelChanges] = count;
        return v;
    }

    ServiceRegistry registry;
    CloudConfig config{"TestCloudConfig"};
    CTelemetryConfigListener listener;
    onlinerig::COnlineRig rig;
    TelemetryDirectory* directory = nullptr;
    TelemetrySessionTracker tracker;
    std::unique_ptr<B> builder;
};

TEST_F(QoeBuilder, ThreeChannelChangesPostTheirRunningMeanAndCount) {
    builder->Begin();
    Pump();
    ASSERT_TRUE(tracker.IsOpen(B::kSession));
    EXPECT_EQ(Current(B::kDataSet), Record(0.0, 0.0, 0));
    const struct {
        u32 seconds;
        // The mean after each change: 2 / 1 = 2, (2 + 4) / 2 = 3, (2 + 4 + 6) / 3 = 4.
        double mean;
    } changes[] = {{2, 2.0}, {4, 3.0}, {6, 4.0}};
    u32 n = 0;
    for (const auto& c : changes) {
        SCOPED_TRACE(c.seconds);
        ChannelChange(c.seconds);
        ++n;
        std::vector<SPosted> posted = Posted();
        // One post for each completion; the request before it posts nothing.
        ASSERT_EQ(posted.size(), n);
        EXPECT_EQ(posted.back().id, kQoeId);
        EXPECT_EQ(posted.back().record, Record(0.0, c.mean, n)) << posted.back().record.toStyledString();
    }
    // The timer runs on after the completion until the next request.
    Frames(4, 0.5f);
    EXPECT_TRUE(builder->IsChannelChangeRunning());
    // 6 s at the last completion plus 4 frames of 0.5 s. It is the request that sets the timer
    // back, not the completion.
    EXPECT_EQ(builder->GetChannelChangeTimer(), 8.0f);
}

TEST_F(QoeBuilder, ASecondCompletionUsesTheRunningTimerAndTheSameCount) {
    builder->Begin();
    ChannelChange(2);
    // 3 s on top of the 2 s already on the timer, so the second completion reads 5 s. With the
    // count still 1 that value replaces the mean of 2: it is neither averaged with it nor added to
    // it.
    Frames(12, 0.25f);
    Post(B::kChannelChangeCompleted);
    std::vector<SPosted> posted = Posted();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].record, Record(0.0, 2.0, 1));
    EXPECT_EQ(posted[1].record, Record(0.0, 5.0, 1)) << posted[1].record.toStyledString();
}

TEST_F(QoeBuilder, ACompletionBeforeAnyRequestPostsTheMeanUnchanged) {
    builder->Begin();
    Frames(8, 0.25f);
    Post(B::kChannelChangeCompleted);
    std::vector<SPosted> posted = Posted();
    // The completion still posts, with a count of 0 and the mean left at 0; the 2 s of frames
    // never reached the timer because no request had started it.
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].record, Record(0.0, 0.0, 0));
    EXPECT_FALSE(builder->IsChannelChangeRunning());
    EXPECT_EQ(builder->GetChannelChangeTimer(), 0.0f);
}

TEST_F(QoeBuilder, TheServiceReadyAfterFiveSecondsOfflinePostsTheConnectionTime) {
    // Taken offline before Begin, so the wait counts from the builder's first frame: 20 frames of
    // 0.25 s are the 5 s expected below.
    ASSERT_NO_FATAL_FAILURE(rig.SetConnecting());
    builder->Begin();
    Frames(20, 0.25f);
    EXPECT_TRUE(Posted().empty());
    ASSERT_NO_FATAL_FAILURE(rig.SetOnline(true));
    std::vector<SPosted> posted = Posted();
    ASSERT_EQ(posted.size(), 1u) << "posted at EVENT_CORVENT_READY";
    EXPECT_EQ(posted[0].record, Record(5.0, 0.0, 0)) << posted[0].record.toStyledString();

    // Online frames add nothing; a later loss of the service adds on, and
    // the next ready posts the sum.
    Frames(40, 0.25f);
    ASSERT_NO_FATAL_FAILURE(rig.SetConnecting());
    Frames(8, 0.25f);
    ASSERT_NO_FATAL_FAILURE(rig.SetOnline(true));
    posted = Posted();
    ASSERT_EQ(posted.size(), 2u);
    // 5 s from the first wait plus 8 frames of 0.25 s from the second; the 10 s online in between
    // are left out.
    EXPECT_EQ(posted[1].record, Record(7.0, 0.0, 0)) << posted[1].record.toStyledString();
}

TEST_F(QoeBuilder, EventsWhileUnboundChangeNothingAndPostNothing) {
    // Before Begin, and again after End.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        Post(B::kChannelChangeRequested);
        ASSERT_NO_FATAL_FAILURE(rig.SetConnecting());
        Frames(8, 0.25f);
        Post(B::kChannelChangeCompleted);
        ASSERT_NO_FATAL_FAILURE(rig.SetOnline(true));
        EXPECT_TRUE(Posted().empty());
        EXPECT_FALSE(builder->IsChannelChangeRunning());
        // Null on the first pass because no session has begun, and on the second because End took
        // the record away.
        EXPECT_TRUE(Current(B::kDataSet).isNull());
        builder->Begin();
        builder->End();
        // Begin and End are both handled by this one Pump, and the session must end up closed.
        Pump();
        EXPECT_FALSE(tracker.IsOpen(B::kSession));
    }
}

TEST_F(QoeBuilder, ANewBeginStartsTheValuesAgainButNotTheRunningChange) {
    builder->Begin();
    ChannelChange(2);
    Post(B::kChannelChangeRequested);
    // The open change has 1 s on its timer when End comes; the 4 frames after the new Begin bring
    // it to 2 s.
    Frames(4, 0.25f);
    builder->End();
    Pump();
    EXPECT_FALSE(tracker.IsOpen(B::kSession));
    builder->Begin();
    Pump();
    EXPECT_TRUE(tracker.IsOpen(B::kSession));
    EXPECT_EQ(Current(B::kDataSet), Record(0.0, 0.0, 0));
    // The change requested before End still runs: its completion counts
    // against no request of this session.
    Frames(4, 0.25f);
    EXPECT_EQ(builder->GetChannelChangeTimer(), 2.0f);
    Post(B::kChannelChangeCompleted);
    // The first post is the completed change from before End, the second the completion just
    // above.
    ASSERT_EQ(Posted().size(), 2u);
    EXPECT_EQ(Posted()[1].record, Record(0.0, 0.0, 0));
}

}  // namespace
