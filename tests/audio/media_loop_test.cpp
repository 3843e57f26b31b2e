// A looped sound from the bank shorter than one step of the mix: each frame
// of the mix reads the loop at its position modulo the loop's length.
#include "tests/audio/audio_fixture.h"

#include <string>

namespace {

class MediaLoop : public AudioFixture {};

TEST_F(MediaLoop, ALoopShorterThanAStepOfTheMixReadsWithinItself) {
    struct Case {
        u32 mediaRate, mixRate;
    };
    // 5 frames of tone; the first steps 24 frames of it per mixed frame.
    for (const Case c : {Case{192000, 8000}, Case{96000, 16000}, Case{16000, 8000}}) {
        SCOPED_TRACE(testing::Message() << c.mediaRate << " into " << c.mixRate);
        const f32 ms = 5.5f * 1000.0f / f32(c.mediaRate);
        const std::string bank = "bank Loops\ntone t freq=" + std::to_string(c.mediaRate / 19) +
                                 " amp=0.5 rate=" + std::to_string(c.mediaRate) + " ms=" + std::to_string(ms) +
                                 "\nsound Tiny media=t loop\nevent Play_Tiny play=Tiny\n";
        Snd::SBankData data;
        std::string error;
        ASSERT_TRUE(Snd::CompileBankSource(bank, data, error)) << error;
        const std::vector<i16>& media = data.media.at(0).samples;
        ASSERT_EQ(media.size(), 5u);

        Snd::SInitSettings s;
        s.uSampleRate = c.mixRate;
        StartAudio({{"loops.bnk", bank}}, s);
        ASSERT_TRUE(Snd::RegisterGameObj(7) == Snd::RESULT_SUCCESS);
        ASSERT_NE(Snd::PostEvent(Snd::HashName("Play_Tiny"), 7), 0u);
        const u32 frames = 4096;
        const std::vector<f32> out = Render(frames);
        const u64 step = c.mediaRate / c.mixRate;
        u32 wrong = 0;
        for (u32 i = 0; i < frames; ++i) {
            const f32 want = f32(media[size_t((step * i) % 5)]) / 32768.0f;
            wrong += std::fabs(out[2 * i] - want) > 1e-5f || std::fabs(out[2 * i + 1] - want) > 1e-5f;
        }
        EXPECT_EQ(wrong, 0u);
        CGameAudio::Destroy();
    }
}

}  // namespace
