// The microphone peripheral on a real input manager, fed by the engine's
// WAV feeder, and the vocal capture that listens to it.
#include "audio/microphone.h"
#include "core/event/event_manager.h"
#include "input/input_manager.h"
#include "tests/audio/audio_fixture.h"

namespace {

class Microphone : public AudioFixture {
protected:
    void SetUp() override {
        AudioFixture::SetUp();
        // The event manager comes up before the input manager, and TearDown takes the two down in
        // the opposite order.
        ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        SInputManagerDesc desc;
        ASSERT_NE(InputManager::Create(&desc), nullptr);
    }
    void TearDown() override {
        CGameAudio::Destroy();  // the microphone leaves its port first
        InputManager::Destroy();
        EventManager::Instance().Shutdown();
        AudioFixture::TearDown();
    }
    void StartWithFeeder() {
        m_mic.resize(4800);
        // A ramp from 0 to 0.49 that repeats every 50 samples: neighbouring samples differ by at
        // least 0.01, so a read that is off by one frame shows.
        for (size_t i = 0; i < m_mic.size(); ++i) m_mic[i] = 0.01f * f32(i % 50);
        WriteMonoWav(File("mic.wav"), 48000, m_mic);
        // The settings take a bare character pointer, so the path is kept in the fixture and not
        // in a local that dies with this function.
        m_path = File("mic.wav");
        Snd::SInitSettings s;
        s.pCaptureWav = m_path.c_str();
        StartAudio({{"m.bnk", "bank M\nsound S input\nevent E play=S\n"}}, s);
    }
    std::vector<f32> m_mic;
    std::string m_path;
};

TEST_F(Microphone, TheVocalCaptureReadsThePortsMicrophone) {
    StartWithFeeder();
    CMicrophonePeripheral* mic = CMicrophonePeripheral::Get();
    ASSERT_NE(mic, nullptr);
    EXPECT_EQ(InputManager::Get()->FindPeripheral(&InputType::kMicrophone, 0), mic);
    CVocalCapture vocal;
    struct Case {
        i32 port;
        u32 result;
    };
    // The two ports without a microphone come first: a failed Open returns 0, leaves the port at
    // -1 and does not spoil the object for the good one. Port 0 comes last because the rest of the
    // test needs it open.
    for (const Case& c : {Case{3, 0u}, Case{-1, 0u}, Case{0, 1u}}) {
        EXPECT_EQ(vocal.Open(2000, CVocalCapture::kClientId, c.port), c.result) << c.port;
        EXPECT_EQ(vocal.IsOpen(), c.result == 1);
        EXPECT_EQ(vocal.GetPort(), c.result ? c.port : -1);
    }
    EXPECT_EQ(vocal.GetStateWord(), u32(CMicrophonePeripheral::STATE_CONNECTED));
    EXPECT_TRUE(vocal.IsDevicePresent());
    ASSERT_TRUE(vocal.Start());
    EXPECT_FALSE(vocal.Start());
    // Rendering is what moves the microphone on: 1024 mixed frames bring 1024 captured ones.
    Render(1024);
    std::vector<f32> got(2048);
    // Read hands over what has arrived, here half of the 2048 asked for, and does not wait for
    // more.
    ASSERT_EQ(vocal.Read(got.data(), 2048), 1024u);
    for (u32 i = 0; i < 1024; ++i) ASSERT_NEAR(got[i], m_mic[i], 1e-6f) << i;
    vocal.Stop();
    Render(1024);
    EXPECT_EQ(vocal.Read(got.data(), 2048), 0u);  // no longer listening
    // The peripheral counts both renders, 1024 + 1024, although the capture listened only to the
    // first.
    EXPECT_EQ(mic->GetFramesSeen(), 2048u);
    vocal.Close();
    EXPECT_FALSE(vocal.IsOpen());
    EXPECT_EQ(vocal.GetPort(), -1);
}

TEST_F(Microphone, WithoutACaptureSourceThereIsNoMicrophone) {
    // No settings are passed, so no capture WAV is named and port 0, which opened in the test
    // above, has nothing to offer.
    StartAudio({{"m.bnk", "bank M\nsound S input\nevent E play=S\n"}});
    EXPECT_EQ(CMicrophonePeripheral::Get(), nullptr);
    CVocalCapture vocal;
    EXPECT_EQ(vocal.Open(2000, CVocalCapture::kClientId, 0), 0u);
    EXPECT_FALSE(vocal.IsDevicePresent());
    EXPECT_FALSE(vocal.Start());
}

}  // namespace
