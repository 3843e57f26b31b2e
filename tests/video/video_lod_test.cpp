/*
 * Exercises the level-of-detail service for videos: streams registered by key and counted by
 * reference, the cap on the level, the events a change posts, and the tracker that moves the level
 * from timing samples. Level 0 is the best and higher numbers are worse. The fixture subscribes a
 * recorder to the process-wide event manager before each test and removes it afterwards.
 */
#include "video/video_lod.h"

#include "core/event/event_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records the level-of-detail events in the order they come.
struct SRecorder {
    std::vector<std::string> names;
    void Up(u32, u32, u32, uptr) { names.push_back("up"); }
    void Down(u32, u32, u32, uptr) { names.push_back("down"); }
    void Changed(u32, u32, u32, uptr) { names.push_back("changed"); }
};

class VideoLodTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The manager outlives a single test, so it may already be initialised.
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        EventManager& e = EventManager::Instance();
        e.Subscribe("EVENT_VIDEOLOD_QUALITY_UP", EventDelegate(&rec, &SRecorder::Up));
        e.Subscribe("EVENT_VIDEOLOD_QUALITY_DOWN", EventDelegate(&rec, &SRecorder::Down));
        e.Subscribe("EVENT_VIDEOLOD_QUALITY_CHANGED", EventDelegate(&rec, &SRecorder::Changed));
    }
    void TearDown() override {
        // Delegates built anew from the same object and method stand for the earlier
        // subscriptions. They must go before rec does, or a later event would call into a
        // destroyed recorder.
        EventManager& e = EventManager::Instance();
        e.Unsubscribe("EVENT_VIDEOLOD_QUALITY_UP", EventDelegate(&rec, &SRecorder::Up));
        e.Unsubscribe("EVENT_VIDEOLOD_QUALITY_DOWN", EventDelegate(&rec, &SRecorder::Down));
        e.Unsubscribe("EVENT_VIDEOLOD_QUALITY_CHANGED", EventDelegate(&rec, &SRecorder::Changed));
    }
    SRecorder rec;
};

TEST_F(VideoLodTest, StreamsRegisterUnderKeysUpToSixteen) {
    CVideoLod lod;
    EXPECT_EQ(lod.GetCurrentLevel(), CVideoLod::kNone);
    // Only the addresses matter, as the identities of the streams.
    int streams[17];
    EXPECT_FALSE(lod.Register(&streams[0], nullptr, 0, 0));
    EXPECT_FALSE(lod.Register(&streams[0], "", 0, 0));
    ASSERT_TRUE(lod.Register(&streams[0], "crowd", 3, 1));
    EXPECT_EQ(lod.GetCurrentLevel(), 1);
    // Registered again: one more reference, still one stream.
    EXPECT_TRUE(lod.Register(&streams[0], "crowd", 3, 1));
    EXPECT_EQ(lod.GetStreamCount(), 1u);
    // Fills places 2 to 16, so the next registration is the seventeenth and is refused.
    for (int i = 1; i < 16; ++i) ASSERT_TRUE(lod.Register(&streams[i], ("s" + std::to_string(i)).c_str(), u32(i), 0));
    EXPECT_FALSE(lod.Register(&streams[16], "one too many", 0, 0));
    // Moves the stream from slot 3, given at registration, to slot 7.
    EXPECT_TRUE(lod.Update("crowd", 7));
    EXPECT_FALSE(lod.Update("nobody", 7));
    u32 slot = 0;
    ASSERT_TRUE(lod.FindStream("crowd", slot));
    EXPECT_EQ(slot, 7u);
    lod.Unregister(&streams[0]);
    EXPECT_TRUE(lod.FindStream("crowd", slot)) << "one reference is left";
    lod.Unregister(&streams[0]);
    EXPECT_FALSE(lod.FindStream("crowd", slot));
    EXPECT_EQ(lod.GetStreamCount(), 15u);
}

TEST_F(VideoLodTest, TheCapBoundsTheLevelAndTheLargestIsKept) {
    CVideoLod lod;
    int stream = 0;
    lod.Register(&stream, "crowd", 0, CVideoLod::kHigh);
    struct Step {
        i32 limit;
        i32 storedLimit, largest, level;
    };
    // The rows build on each other. -4 is stored as 0; 2 pushes the level from 0 down to 2;
    // lowering the cap to 1 and then 0 leaves both the largest cap and the level at 2.
    const Step steps[] = {{-4, 0, 0, 0}, {2, 2, 2, 2}, {1, 1, 2, 2}, {0, 0, 2, 2}};
    for (const Step& s : steps) {
        VideoLod::SetLimit(&lod, s.limit);
        EXPECT_EQ(lod.GetLimit(), s.storedLimit) << s.limit;
        EXPECT_EQ(lod.GetLargestLimit(), s.largest) << s.limit;
        EXPECT_EQ(lod.GetCurrentLevel(), s.level) << s.limit;
    }
    lod.SetLimit(1);
    lod.SetLevel(0);
    EXPECT_EQ(lod.GetCurrentLevel(), 1) << "no better than the cap";
    // Past the worst level, so it is held at kLow.
    lod.SetLevel(9);
    EXPECT_EQ(lod.GetCurrentLevel(), CVideoLod::kLow);
}

TEST_F(VideoLodTest, LevelChangesPostTheirEventsInOrder) {
    CVideoLod lod;
    int stream = 0;
    lod.Register(&stream, "crowd", 0, CVideoLod::kHigh);
    // Drops anything the registration itself may have posted.
    rec.names.clear();
    lod.SetLevel(1);
    lod.SetLevel(1);  // no change, no event
    lod.SetLevel(0);
    // Each change names its direction first and then reports the change. Nothing here calls
    // Dispatch, so the events must have arrived by the time SetLevel returns.
    EXPECT_EQ(rec.names, (std::vector<std::string>{"down", "changed", "up", "changed"}));
}

TEST_F(VideoLodTest, TheTrackerMovesTheLevelWithHowFarTheVideoRunsBehind) {
    CVideoLod lod;
    CVideoLodTracker& t = lod.GetTracker();
    // -3 marks a tracker without samples; Reset brings it back, as checked at the end.
    EXPECT_FLOAT_EQ(t.GetLastValue(), -3.0f);
    EXPECT_EQ(t.GetSampleLimit(), 256u);
    int stream = 0;
    lod.Register(&stream, "crowd", 0, CVideoLod::kHigh);
    // Stops one sample short of a full history, so the update that follows must not act yet.
    for (u32 i = 0; i + 1 < CVideoLodTracker::kHistory; ++i) t.AddSample(0.3f);
    lod.Update(0.016f);
    EXPECT_EQ(lod.GetCurrentLevel(), 0) << "not enough samples yet";
    t.AddSample(0.3f);
    lod.Update(0.016f);
    EXPECT_EQ(lod.GetCurrentLevel(), 1);
    EXPECT_EQ(t.GetSampleCount(), 0u) << "the new level starts a new history";
    // A full history without any lag brings the level back up.
    for (u32 i = 0; i < CVideoLodTracker::kHistory; ++i) t.AddSample(0.0f);
    lod.Update(0.016f);
    EXPECT_EQ(lod.GetCurrentLevel(), 0);
    t.AddSample(1.0f);
    t.Reset();
    EXPECT_FLOAT_EQ(t.GetLastValue(), -3.0f);
    EXPECT_EQ(t.GetSampleCount(), 0u);
    EXPECT_FLOAT_EQ(t.GetAverage(), 0.0f);
}

TEST_F(VideoLodTest, FoundThroughTheRegistryByItsKey) {
    // Null is the answer both without a registry and with one that has no such feature.
    EXPECT_EQ(CVideoLod::Find(), nullptr);
    ServiceRegistry registry;
    EXPECT_EQ(CVideoLod::Find(), nullptr);
    auto* lod = new CVideoLod;
    // Registration takes the address of a base-class pointer, hence the extra variable. Find must
    // still return the original CVideoLod address.
    IRegistered* r = lod;
    ASSERT_EQ(registry.RegisterFeature(CVideoLod::kKey, &r), 1u);
    EXPECT_EQ(CVideoLod::Find(), lod);
    registry.Shutdown();
}

}  // namespace
