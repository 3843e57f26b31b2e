// The paced sink keeps to the monotonic clock; held up, it goes on from
// where it was instead of mixing the lost time in one burst (which would
// make the music clock jump).
#include "platform/sound/sound_engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

struct SStall {
    std::atomic<bool> armed{false};
    std::atomic<bool> done{false};
    std::atomic<u64> framesAtEnd{0};
    Clock::time_point end{};
};

// Called on the paced thread inside each mix: one block is held up.
void Listener(void* cookie, const f32*, u32 frames, u64 firstFrame) {
    auto* s = static_cast<SStall*>(cookie);
    if (!s->armed.exchange(false)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    s->end = Clock::now();
    s->framesAtEnd.store(firstFrame + frames);
    s->done.store(true);
}

}  // namespace

TEST(PacedSink, AHeldUpMixGoesOnInRealTimeWithoutABurst) {
    Snd::SInitSettings s;
    s.eSink = Snd::SINK_PACED;
    s.iLoopbackDelay = 0;  // the capture listener hears every mixed block
    ASSERT_EQ(Snd::Init(s, nullptr), Snd::RESULT_SUCCESS);
    SStall stall;
    Snd::SetCaptureListener(&Listener, &stall);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stall.armed.store(true);
    while (!stall.done.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const u64 frames = Snd::GetRenderedFrames() - stall.framesAtEnd.load();
    const double wall = std::chrono::duration<double>(Clock::now() - stall.end).count();
    Snd::SetCaptureListener(nullptr, nullptr);
    Snd::Term();
    // Catching up would add the 0.4 s held up to what the wall clock gives.
    const double mixed = double(frames) / double(s.uSampleRate);
    EXPECT_LT(mixed, wall + 0.2) << "mixed " << mixed << " s in " << wall << " s";
    EXPECT_GT(mixed, 0.0);
}
