// The shipped crowd video loops under a song longer than itself: its video
// time starts again each round, while the time it has played (what a song's
// clock follows) keeps counting through rounds, pauses, seeks and the cut
// between its two versions.
#include "tests/video/video_fixture.h"

#include <cmath>
#include <filesystem>

namespace {
using namespace VideoTest;

class CrowdLoopClock : public ManagerFixture {
protected:
    // The first shipped song's crowd video of a kind, copied under the root
    // with its descriptor; answers the descriptor's path.
    std::string CopyShipped(const char* kind) {
        const std::filesystem::path root = std::filesystem::path(ENGINE_BINARY_DIR) / "bundle" / "video";
        std::filesystem::path song;
        for (const auto& e : std::filesystem::directory_iterator(root)) song = e.path();
        const std::string base = "Video/crowd/" + std::string(kind) + "/";
        for (const char* f : {"video.xml", "video.webm"}) {
            std::ifstream in(song / kind / f, std::ios::binary);
            WriteFile(base + f, std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
        }
        return base + "video.xml";
    }
    i32 Ready(const std::string& path) {
        SVideoRequest r;
        r.path = path.c_str();
        r.flags = SVideoRequest::kLoop;
        const i32 slot = manager->QueueRequest(r);
        EXPECT_GE(slot, 0);
        if (slot < 0) return slot;
        EXPECT_TRUE(manager->Prepare(slot));
        Settle(*manager);
        EXPECT_EQ(manager->GetSlotState(slot), CVideoManager::kSlotReady) << path;
        return slot;
    }
};

TEST_F(CrowdLoopClock, ThePlayedTimeCountsEveryRoundOfTheLoop) {
    const i32 positive = Ready(CopyShipped("positive"));
    const i32 negative = Ready(CopyShipped("negative"));
    ASSERT_GE(positive, 0);
    ASSERT_GE(negative, 0);
    ASSERT_TRUE(manager->LinkPair(positive, negative));
    const f64 d = manager->GetSlotDuration(positive);
    ASSERT_GT(d, 1.0);
    clock.Set(10.0);  // the song starts its video at clock 10
    ASSERT_TRUE(manager->StartNow(positive));

    // Each step: the clock, then what is done before reading.
    enum Act { kNone, kPause, kResume, kSeek, kCut };
    struct Case {
        const char* what;
        f64 clock;
        Act act;
        f64 played;  // expected played time after the act
    };
    const Case cases[] = {
        {"first round", 10.0 + 0.5 * d, kNone, 0.5 * d},
        {"into the third round", 10.0 + 2.25 * d, kNone, 2.25 * d},
        {"paused there", 10.0 + 2.25 * d, kPause, 2.25 * d},
        {"held while paused", 10.0 + 5.0 * d, kNone, 2.25 * d},
        {"resumed", 10.0 + 5.0 * d, kResume, 2.25 * d},
        {"on after resuming", 10.0 + 5.5 * d, kNone, 2.75 * d},
        {"seek past the end goes round", 10.0 + 5.5 * d, kSeek, 3.4 * d},
        {"cut to the other version", 10.0 + 6.0 * d, kCut, 3.9 * d + 0.2},
    };
    for (const Case& c : cases) {
        Step(*manager, c.clock);
        switch (c.act) {
            case kPause: ASSERT_TRUE(manager->Pause(positive)) << c.what; break;
            case kResume: ASSERT_TRUE(manager->Resume(positive)) << c.what; break;
            case kSeek: ASSERT_TRUE(manager->Seek(positive, 3.4 * d)) << c.what; break;
            case kCut:
                ASSERT_TRUE(manager->ScheduleCut(negative, c.clock, CVideoManager::CutCallback())) << c.what;
                Step(*manager, c.clock + 0.2);  // past the next frame boundary, where it cuts
                break;
            case kNone: break;
        }
        const i32 shown = manager->GetCurrentSlot();
        EXPECT_EQ(shown, c.act == kCut ? negative : positive) << c.what;
        EXPECT_NEAR(manager->GetPlayedTime(shown), c.played, 1e-6) << c.what;
        // The picture still goes round: the video time is the played time
        // within the round.
        EXPECT_NEAR(manager->GetVideoTime(shown), std::fmod(c.played, d), 1e-6) << c.what;
        EXPECT_LT(manager->GetVideoTime(shown), d) << c.what;
    }
}
}  // namespace
