// The game's audio switch on the game audio layer's objects, heard in the
// rendered samples of a sound the switch picks.
#include "game/game.h"
#include "tests/audio/audio_fixture.h"

namespace {
// The tones differ only in amplitude, so the rendered peak alone tells which sound the switch
// picked: 0.25 for Low, 1.0 for High.
const char* const kBank = R"(
bank SwitchTest
tone low freq=1000 ms=200 amp=0.25
tone high freq=1000 ms=200 amp=1.0
sound Low media=low
sound High media=high
switch Pick group=0xFE62B54A default=0 0=Low 0xADE8FA7E=High
event Play_Pick play=Pick
)";

class GameAudioSwitch : public AudioFixture {
protected:
    void SetUp() override {
        AudioFixture::SetUp();
        StartAudio({{"switch.bnk", kBank}});
    }
    // Posts the event on the object and measures the first 2048 rendered samples. The further 9600
    // let the 200 ms tone run out, so that it does not add to the next pick's peak.
    f32 PickPeak(u32 object) {
        EXPECT_TRUE(AudioManager::Get()->PostEventById(object, Snd::HashName("Play_Pick")));
        const f32 peak = Peak(Render(2048));
        Render(9600);
        return peak;
    }
};

TEST_F(GameAudioSwitch, SetPicksTheSwitchedSoundOnTheLayersObjectsAndClearGoesBackToTheDefault) {
    EXPECT_NEAR(PickPeak(AudioObjects::kFrontEnd), 0.25f, 2e-3f) << "the default before any call";
    SetGameAudioSwitch();
    // The set call names no object, so both must follow it.
    for (u32 object : {AudioObjects::kFrontEnd, AudioObjects::kHighway})
        EXPECT_NEAR(PickPeak(object), 1.0f, 2e-3f) << "object " << object;
    ClearGameAudioSwitch();
    for (u32 object : {AudioObjects::kFrontEnd, AudioObjects::kHighway})
        EXPECT_NEAR(PickPeak(object), 0.25f, 2e-3f) << "object " << object;
}
}  // namespace
