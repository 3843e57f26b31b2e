// The paced sink keeps to the monotonic clock; held up, it goes on from
// where it was instead of mixing the lost time in one burst (which would
// make the music clock jump).
#include "audio/game_audio.h"
#include "platform/sound/sound_engine.h"
#include "tests/core/no_new_threads.h"

#include <gtest/gtest.h>

#include <algorithm>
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

namespace {

u64 RenderedAfter(std::chrono::milliseconds wait) {
    std::this_thread::sleep_for(wait);
    return Snd::GetRenderedFrames();
}

void MarkFramesFor(std::chrono::milliseconds span) {
    const auto end = Clock::now() + span;
    while (Clock::now() < end) {
        Snd::MarkGameFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(8));
    }
}

}  // namespace

TEST(PacedSink, WhileTheGameMarksItsFramesTheMixWaitsForAStarvedGame) {
    Snd::SInitSettings s;
    s.eSink = Snd::SINK_PACED;
    ASSERT_EQ(Snd::Init(s, nullptr), Snd::RESULT_SUCCESS);
    const u64 leash = std::max(s.uBufferFrames, s.uSampleRate / 20);

    MarkFramesFor(std::chrono::milliseconds(100));
    const u64 atStall = Snd::GetRenderedFrames();
    EXPECT_GT(atStall, 0u);
    // The game stops for 0.4 s: the music moves on by the leash, no more.
    const u64 afterStall = RenderedAfter(std::chrono::milliseconds(400));
    EXPECT_LE(afterStall - atStall, leash + s.uBufferFrames);

    // It goes on in real time once the game does.
    MarkFramesFor(std::chrono::milliseconds(200));
    const u64 resumed = Snd::GetRenderedFrames();
    EXPECT_GT(resumed - afterStall, u64(s.uSampleRate) / 10);

    // A game that marks no more frames for over a second is not waited for.
    const u64 atQuiet = RenderedAfter(std::chrono::milliseconds(1300));
    const u64 later = RenderedAfter(std::chrono::milliseconds(200));
    Snd::Term();
    EXPECT_GT(later - atQuiet, u64(s.uSampleRate) / 20);
}

// An engine whose threads the system cannot make does not start (its
// streams would never be read, nothing would mix), and leaves nothing that
// keeps a later start from succeeding.
TEST(PacedSink, AnEngineWhoseThreadsCannotBeMadeFailsToStartAndStartsLater) {
    Snd::SInitSettings s;
    s.eSink = Snd::SINK_PACED;
    {
        const CNoNewThreads noThreads;
        EXPECT_EQ(Snd::Init(s, nullptr), Snd::RESULT_FAIL);
    }
    EXPECT_FALSE(Snd::IsInitialized());
    ASSERT_EQ(Snd::Init(s, nullptr), Snd::RESULT_SUCCESS);
    const u64 before = Snd::GetRenderedFrames();
    for (int i = 0; i < 300 && Snd::GetRenderedFrames() < before + 1024; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(Snd::GetRenderedFrames(), before + 1024);
    Snd::Term();
}

// The game's audio starts and stops on a thread of its own. One the system
// cannot make fails the start with the engine left down; a stop without its
// thread stops the engine on the caller, so that a later start succeeds.
TEST(AudioSystemThread, AStartOrStopWhoseThreadCannotBeMadeLeavesTheEngineDown) {
    SAudioSettings settings;
    settings.engine.eSink = Snd::SINK_PACED;
    {
        const CNoNewThreads noThreads;
        EXPECT_FALSE(AudioSystem::Start(settings));
    }
    EXPECT_FALSE(AudioSystem::IsStarted());
    EXPECT_FALSE(Snd::IsInitialized());
    ASSERT_TRUE(AudioSystem::Start(settings));
    {
        const CNoNewThreads noThreads;
        AudioSystem::Stop();
    }
    EXPECT_FALSE(AudioSystem::IsStarted());
    EXPECT_FALSE(Snd::IsInitialized());
    EXPECT_EQ(AudioSystem::DeferredHook(), nullptr);
    ASSERT_TRUE(AudioSystem::Start(settings));
    AudioSystem::Stop();
    EXPECT_FALSE(Snd::IsInitialized());
}
