// Bank sounds in the mix, on samples made to show them: a stereo sound's
// two channels, and a gain change gliding over the block that follows it.
#include "tests/audio/audio_fixture.h"

#include <string>

namespace {

constexpr u32 kRate = 48000;

class MediaMix : public AudioFixture {
protected:
    // A bank of one sound whose media is replaced by these frames; the mix
    // runs at the media's own rate, so every mixed frame is one source frame.
    void StartWith(const std::vector<i16>& interleaved, u32 channels) {
        const std::string source =
            "bank Mix\nparam Volume default=100 min=0 max=100\ntone t freq=100 amp=0.5 rate=48000 ms=100\n"
            "sound S media=t loop bind=Volume:0:-96,100:0\nevent Play_S play=S\n";
        Snd::SBankData data;
        std::string error;
        ASSERT_TRUE(Snd::CompileBankSource(source, data, error)) << error;
        data.media.at(0).uChannels = channels;
        data.media.at(0).samples = interleaved;
        WriteBytes(File("audio/mix.bnk"), Snd::WriteBank(data));
        SAudioSettings s;
        s.engine.uSampleRate = kRate;
        s.engine.uStreamWaitMs = 5000;
        s.banks.push_back(m_bank.c_str());
        CGameAudio::SetSettings(s);
        CGameAudio::Get()->Initialise();
        ASSERT_TRUE(CGameAudio::Get()->IsInitialised());
        ASSERT_TRUE(Snd::RegisterGameObj(7) == Snd::RESULT_SUCCESS);
        ASSERT_NE(Snd::PostEvent(Snd::HashName("Play_S"), 7), 0u);
    }
    std::string m_bank = "mix.bnk";
};

TEST_F(MediaMix, AStereoSoundKeepsItsChannelsApart) {
    std::vector<i16> frames;
    for (u32 i = 0; i < 4800; ++i) {
        frames.push_back(8192);    // left: a quarter
        frames.push_back(-16384);  // right: minus a half
    }
    StartWith(frames, 2);
    const std::vector<f32> out = Render(1024);
    u32 wrong = 0;
    for (u32 i = 0; i < 1024; ++i) wrong += out[2 * i] != 0.25f || out[2 * i + 1] != -0.5f;
    EXPECT_EQ(wrong, 0u);
}

// A change of gain glides from the old gain to the new over the next block
// instead of stepping at its start (a click) or waiting for the block after.
TEST_F(MediaMix, AGainChangeGlidesOverTheNextBlock) {
    StartWith(std::vector<i16>(4800, 16384), 1);
    const u32 n = 1024;
    const std::vector<f32> before = Render(n);
    ASSERT_FLOAT_EQ(before[2 * (n - 1)], 0.5f);
    ASSERT_TRUE(Snd::SetRTPCValue(Snd::HashName("Volume"), 0.0f, 7) == Snd::RESULT_SUCCESS);
    const std::vector<f32> glide = Render(n);
    EXPECT_NEAR(glide[0], 0.5f, 1e-6f) << "the block starts at the old gain";
    EXPECT_NEAR(glide[2 * (n / 2)], 0.25f, 0.01f) << "halfway down halfway through";
    EXPECT_LT(glide[2 * (n - 1)], 0.01f);
    const std::vector<f32> after = Render(n);
    EXPECT_EQ(Peak(after), 0.0f);
}

}  // namespace
