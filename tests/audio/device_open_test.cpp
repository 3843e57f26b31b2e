// The output device opens on a thread of its own: the start returns at once,
// and the sink becomes the device or, when the sound system offers none,
// the paced sink. Either way the mixer runs afterwards.
#include "platform/sound/sound_engine.h"
#include "platform/driver_load.h"
#include "tests/core/no_new_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

class DeviceOpen : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        const char* old = std::getenv("SDL_AUDIODRIVER");
        m_hadDriver = old != nullptr;
        if (old) m_oldDriver = old;
        setenv("SDL_AUDIODRIVER", GetParam(), 1);
    }
    void TearDown() override {
        Snd::Term();
        if (m_hadDriver)
            setenv("SDL_AUDIODRIVER", m_oldDriver.c_str(), 1);
        else
            unsetenv("SDL_AUDIODRIVER");
    }
    bool m_hadDriver = false;
    std::string m_oldDriver;
};

}  // namespace

TEST_P(DeviceOpen, TheDeviceOpensBehindTheStartAndTheMixerRuns) {
    Snd::SInitSettings s;
    s.eSink = Snd::SINK_DEVICE;
    ASSERT_EQ(Snd::Init(s, nullptr), Snd::RESULT_SUCCESS);
    EXPECT_EQ(Snd::StartDevices(), Snd::RESULT_SUCCESS);
    EXPECT_EQ(Snd::StartDevices(), Snd::RESULT_SUCCESS);  // a second ask opens nothing more
    Snd::WaitForDevices();
    const bool dummy = std::string(GetParam()) == "dummy";
    EXPECT_EQ(Snd::GetSink(), dummy ? Snd::SINK_DEVICE : Snd::SINK_PACED);
    const u64 before = Snd::GetRenderedFrames();
    for (int i = 0; i < 300 && Snd::GetRenderedFrames() < before + 4096; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(Snd::GetRenderedFrames(), before + 4096);
}

// While the GL driver loads, the devices wait for it: nothing opens, and a
// wait for the devices lasts until the driver's start has ended. Then they
// open as before.
TEST_P(DeviceOpen, TheDevicesOpenOnceTheDriverHasLoaded) {
    Snd::SInitSettings s;
    s.eSink = Snd::SINK_DEVICE;
    ASSERT_EQ(Snd::Init(s, nullptr), Snd::RESULT_SUCCESS);
    DriverLoad::Begin();
    EXPECT_EQ(Snd::StartDevices(), Snd::RESULT_SUCCESS);
    std::atomic<bool> opened{false};
    std::thread waiter([&] {
        Snd::WaitForDevices();
        opened.store(true);
    });
    // An opening that ran beside the driver would be over well within this.
    for (int i = 0; i < 50 && !opened.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(opened.load());
    EXPECT_EQ(Snd::GetSink(), Snd::SINK_DEVICE);
    DriverLoad::End();
    waiter.join();
    EXPECT_TRUE(opened.load());
    const bool dummy = std::string(GetParam()) == "dummy";
    EXPECT_EQ(Snd::GetSink(), dummy ? Snd::SINK_DEVICE : Snd::SINK_PACED);
}

// When the system cannot make the opener's thread the devices open on the
// caller's: the start returns, and a device the sound system cannot open
// (nor a pacing thread to stand in for it) leaves the engine to shut down.
TEST_P(DeviceOpen, DevicesWhoseThreadCannotBeMadeOpenOnTheCaller) {
    Snd::SInitSettings s;
    s.eSink = Snd::SINK_DEVICE;
    ASSERT_EQ(Snd::Init(s, nullptr), Snd::RESULT_SUCCESS);
    {
        const CNoNewThreads noThreads;
        EXPECT_EQ(Snd::StartDevices(), Snd::RESULT_SUCCESS);
    }
    Snd::WaitForDevices();
    if (std::string(GetParam()) != "dummy") EXPECT_EQ(Snd::GetSink(), Snd::SINK_PACED);
    Snd::Term();
    EXPECT_FALSE(Snd::IsInitialized());
}

// "dummy": SDL's silent driver, which opens; the other names no driver at all.
INSTANTIATE_TEST_SUITE_P(Drivers, DeviceOpen, ::testing::Values("dummy", "no_such_driver"));

namespace {

// Throws from the first calls the sound system's thread makes into it, as
// engine code may; counts every call.
struct SThrowingListener {
    std::atomic<int> throwsLeft{3};
    std::atomic<int> calls{0};
};

void ThrowingListener(void* cookie, const f32*, u32, u64) {
    auto* l = static_cast<SThrowingListener*>(cookie);
    l->calls.fetch_add(1);
    if (l->throwsLeft.fetch_sub(1) > 0) throw std::runtime_error("listener");
}

}  // namespace

// What engine code throws inside the device's callbacks stays on this side
// of the sound system: the block is lost, the device plays on.
TEST(DeviceCallbacks, AThrowingListenerLosesItsBlockAndTheDevicePlaysOn) {
    const char* old = std::getenv("SDL_AUDIODRIVER");
    const std::string oldDriver = old ? old : "";
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const struct {
        const char* name;
        i32 loopbackDelay;  // >= 0: the listener hears the output's own callback
        bool captureDevice;
    } cases[] = {{"the output's callback", 0, false}, {"the capture device's callback", -1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Snd::SInitSettings s;
        s.eSink = Snd::SINK_DEVICE;
        s.iLoopbackDelay = c.loopbackDelay;
        s.bCaptureDevice = c.captureDevice;
        ASSERT_EQ(Snd::Init(s, nullptr), Snd::RESULT_SUCCESS);
        SThrowingListener listener;
        Snd::SetCaptureListener(&ThrowingListener, &listener);
        EXPECT_EQ(Snd::StartDevices(), Snd::RESULT_SUCCESS);
        Snd::WaitForDevices();
        ASSERT_EQ(Snd::GetSink(), Snd::SINK_DEVICE);
        ASSERT_TRUE(Snd::HasCaptureSource()) << "the dummy driver offers a capture device";
        for (int i = 0; i < 500 && listener.calls.load() < 10; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_GE(listener.calls.load(), 10) << "called on after it threw";
        const u64 before = Snd::GetRenderedFrames();
        for (int i = 0; i < 300 && Snd::GetRenderedFrames() < before + 4096; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_GE(Snd::GetRenderedFrames(), before + 4096) << "the mixer runs on";
        Snd::SetCaptureListener(nullptr, nullptr);
        Snd::Term();
    }
    if (old) setenv("SDL_AUDIODRIVER", oldDriver.c_str(), 1);
    else unsetenv("SDL_AUDIODRIVER");
}
