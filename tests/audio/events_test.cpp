// Events on game objects: gains, parameters with ramps, switches, states,
// dialogue paths and the end-of-event delegate, checked on rendered samples.
#include "tests/audio/audio_fixture.h"

namespace {

const char* const kBank = R"(
bank EventTest
param Volume default=100 min=0 max=100
tone beep freq=1000 ms=200 amp=0.5
tone low freq=1000 ms=200 amp=0.25
tone high freq=1000 ms=200 amp=1.0
sound Beep media=beep gain=-6.0206
sound Held media=beep loop bind=Volume:0:-40,100:0 state=Mood:Calm:-6.0206
sound Low media=low
sound High media=high
switch Pick group=Size default=Small Small=Low Large=High
event Play_Beep play=Beep
event Play_Held play=Held
event Play_Pick play=Pick
event Enter_Calm state=Mood:Calm
dialogue Radio_Line args=2 path=Intro/Rock:Low path=*/Pop:High
event Highway_Left_Appear play=Low
event Highway_Right_Disappear play=High
event Play_Chorus play=Low play=Low play=Low play=Low play=Low play=Low play=Low play=Low play=Low play=Low play=High play=High play=High play=High play=High play=High play=High play=High play=High play=High
)";

f32 Db(f32 db) { return std::pow(10.0f, db / 20.0f); }

class Events : public AudioFixture {
protected:
    void SetUp() override {
        AudioFixture::SetUp();
        StartAudio({{"events.bnk", kBank}});
    }
    // Peak of the next block of frames.
    f32 NextPeak(u32 frames = 1024) { return Peak(Render(frames)); }
};

TEST_F(Events, TheLayerRegistersTheObjectsTheGamePostsOn) {
    for (u32 o : {10u, 100u, 102u, 104u, 1000u, 1001u}) EXPECT_TRUE(Snd::IsGameObjRegistered(o)) << o;
    EXPECT_FALSE(Snd::IsGameObjRegistered(55));
    EXPECT_FALSE(AudioManager::Get()->PostEventById(55, Snd::HashName("Play_Beep")));  // unknown object
    EXPECT_FALSE(AudioManager::Get()->PostEventById(10, Snd::HashName("No_Such_Event")));
}

TEST_F(Events, APostedEventMixesItsSoundAtTheBanksGain) {
    EXPECT_TRUE(PostAudioEvent(AudioManager::Get(), 10, "Play_Beep"));
    const std::vector<f32> out = Render(4800);
    EXPECT_NEAR(Peak(out), 0.25f, 1e-3f);
    EXPECT_NEAR(Frequency(out, 48000), 1000.0, 15.0);
    EXPECT_NEAR(out[0], out[1], 1e-6f);  // mono sounds reach both sides
    Render(9600);  // the 200 ms tone is over
    EXPECT_EQ(Snd::GetActiveVoiceCount(), 0u);
    EXPECT_EQ(NextPeak(), 0.0f);
}

TEST_F(Events, AnEventStartsEveryOneOfItsManySoundsAsOnePlayingId) {
    // Twenty sounds: more than an event's sounds are listed on the stack.
    ASSERT_TRUE(PostAudioEvent(AudioManager::Get(), 10, "Play_Chorus"));
    EXPECT_EQ(Snd::GetActiveVoiceCount(), 20u);
    // Ten tones of 0.25 and ten of 1.0, in phase.
    EXPECT_NEAR(NextPeak(), 12.5f, 0.05f);
    Render(9600);
    EXPECT_EQ(Snd::GetActiveVoiceCount(), 0u);
}

TEST_F(Events, ParametersRampByTimeAndCurve) {
    struct Case {
        const char* name;
        Snd::ECurve curve;
        f32 halfway;  // value after half the ramp, going 100 -> 0
    };
    const Case cases[] = {{"linear", Snd::CURVE_LINEAR, 50.0f},
                          {"exp", Snd::CURVE_EXP, 75.0f},
                          {"log", Snd::CURVE_LOG, 100.0f - 100.0f * std::sqrt(0.5f)},
                          {"scurve", Snd::CURVE_SCURVE, 50.0f}};
    const u32 param = Snd::HashName("Volume");
    ASSERT_TRUE(AudioManager::Get()->PostEventById(10, Snd::HashName("Play_Held")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Snd::SetRTPCValue(param, 100.0f), Snd::RESULT_SUCCESS);
        Render(1024);
        EXPECT_NEAR(NextPeak(), 0.5f, 1e-3f);
        // 100 ms ramp to 0: 4800 frames.
        ASSERT_EQ(Snd::SetRTPCValue(param, 0.0f, Snd::kNoGameObject, 100, c.curve), Snd::RESULT_SUCCESS);
        Render(2400);
        f32 v = -1;
        Snd::GetRTPCValue(param, 10, v);
        EXPECT_NEAR(v, c.halfway, 0.01f);
        Render(2400);
        Snd::GetRTPCValue(param, 10, v);
        EXPECT_EQ(v, 0.0f);
        EXPECT_NEAR(NextPeak(), 0.5f * Db(-40.0f), 1e-4f);
    }
}

// A ramp longer than the frame counter holds (a day at 48 kHz) still
// moves by its time: it does not end within a block.
TEST_F(Events, ARampOfADayMovesByItsTime) {
    const u32 param = Snd::HashName("Volume");
    ASSERT_EQ(Snd::SetRTPCValue(param, 100.0f), Snd::RESULT_SUCCESS);
    // 89478486 ms at 48 kHz is 2^32 + 32 frames.
    ASSERT_EQ(Snd::SetRTPCValue(param, 0.0f, Snd::kNoGameObject, 89478486u), Snd::RESULT_SUCCESS);
    Render(4800);
    f32 v = -1;
    Snd::GetRTPCValue(param, 10, v);
    EXPECT_NEAR(v, 100.0f, 0.01f);
}

TEST_F(Events, AnObjectsOwnValueOverridesTheGlobalOne) {
    const u32 param = Snd::HashName("Volume");
    ASSERT_TRUE(AudioManager::Get()->PostEventById(10, Snd::HashName("Play_Held")));
    ASSERT_TRUE(AudioManager::Get()->PostEventById(102, Snd::HashName("Play_Held")));
    EXPECT_TRUE(SetGlobalAudioParameter(param, 50.0f));                   // both at -20 dB
    EXPECT_TRUE(SetAudioObjectParameter(AudioManager::Get(), 102, param, 0.0f));  // one at -40 dB
    Render(1024);
    EXPECT_NEAR(NextPeak(), 0.5f * (Db(-20.0f) + Db(-40.0f)), 2e-3f);
    EXPECT_FALSE(SetAudioObjectParameter(AudioManager::Get(), 77, param, 1.0f));  // not registered
    EXPECT_TRUE(SetGlobalAudioParameter(param, 1000.0f));                  // clamped to the range
    f32 v = 0;
    Snd::GetRTPCValue(param, 10, v);
    EXPECT_EQ(v, 100.0f);
}

TEST_F(Events, ASwitchPicksItsVariantPerObject) {
    const u32 group = Snd::HashName("Size");
    struct Case {
        u32 state;
        f32 peak;
    };
    const Case cases[] = {{Snd::HashName("Large"), 1.0f}, {Snd::HashName("Small"), 0.25f}, {Snd::HashName("Nothing"), 0.25f}};
    for (const Case& c : cases) {
        ASSERT_TRUE(SetAudioSwitch(1000, group, c.state));
        ASSERT_TRUE(AudioManager::Get()->PostEventById(1000, Snd::HashName("Play_Pick")));
        EXPECT_NEAR(NextPeak(2048), c.peak, 2e-3f);
        Render(9600);
    }
    // Another object keeps the default.
    ASSERT_TRUE(SetAudioSwitch(1000, group, Snd::HashName("Large")));
    ASSERT_TRUE(AudioManager::Get()->PostEventById(1001, Snd::HashName("Play_Pick")));
    EXPECT_NEAR(NextPeak(2048), 0.25f, 2e-3f);
}

// An object's switches and values go with it: objects come and go with
// every movie and song, and one registered again under the same id starts
// from the defaults instead of the last one's picks.
TEST_F(Events, AnUnregisteredObjectLeavesNoSwitchOrValueBehind) {
    constexpr u32 kObject = 55;
    const u32 group = Snd::HashName("Size"), param = Snd::HashName("Volume");
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(Snd::RegisterGameObj(kObject), Snd::RESULT_SUCCESS);
        f32 v = -1;
        Snd::GetRTPCValue(param, kObject, v);
        EXPECT_EQ(v, 100.0f) << "the parameter's default";
        ASSERT_TRUE(AudioManager::Get()->PostEventById(kObject, Snd::HashName("Play_Pick")));
        EXPECT_NEAR(NextPeak(2048), 0.25f, 2e-3f) << "the switch's default";
        Render(9600);
        ASSERT_TRUE(SetAudioSwitch(kObject, group, Snd::HashName("Large")));
        ASSERT_TRUE(SetAudioObjectParameter(AudioManager::Get(), kObject, param, 0.0f));
        ASSERT_TRUE(AudioManager::Get()->PostEventById(kObject, Snd::HashName("Play_Pick")));
        EXPECT_NEAR(NextPeak(2048), 1.0f, 2e-3f);
        Render(9600);
        ASSERT_EQ(Snd::UnregisterGameObj(kObject), Snd::RESULT_SUCCESS);
    }
}

TEST_F(Events, StatesShapeTheSoundsThatListenToThem) {
    ASSERT_TRUE(AudioManager::Get()->PostEventById(10, Snd::HashName("Play_Held")));
    EXPECT_NEAR(NextPeak(), 0.5f, 1e-3f);
    EXPECT_TRUE(SetAudioState(Snd::HashName("Mood"), Snd::HashName("Calm")));
    Render(1024);  // the gain glides over one block
    EXPECT_NEAR(NextPeak(), 0.25f, 1e-3f);
    EXPECT_TRUE(SetAudioState(AudioManager::Get(), Snd::HashName("Mood"), 0));
    Render(1024);
    EXPECT_NEAR(NextPeak(), 0.5f, 1e-3f);
    // An event can set the state too.
    EXPECT_TRUE(AudioManager::Get()->PostEventById(10, Snd::HashName("Enter_Calm")));
    EXPECT_EQ(Snd::GetState(Snd::HashName("Mood")), Snd::HashName("Calm"));
}

TEST_F(Events, DialogueArgumentsChooseThePath) {
    const u32 ev = Snd::HashName("Radio_Line");
    struct Case {
        const char* a;
        const char* b;
        bool plays;
        f32 peak;
    };
    const Case cases[] = {{"Intro", "Rock", true, 0.25f}, {"Outro", "Pop", true, 1.0f}, {"Intro", "Jazz", false, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + "/" + c.b);
        const u32 args[2] = {Snd::HashName(c.a), Snd::HashName(c.b)};
        EXPECT_EQ(CGameAudio::Get()->PostDialogueEvent(ev, args, 2), c.plays);
        EXPECT_NEAR(NextPeak(2048), c.peak, 2e-3f);
        Render(9600);
    }
    const u32 one[1] = {1};
    EXPECT_FALSE(CGameAudio::Get()->PostDialogueEvent(ev, one, 1));  // wrong argument count
}

struct EndCounter {
    std::vector<u32> objects;
    void OnEnd(u32 object) { objects.push_back(object); }
};

TEST_F(Events, TheEndDelegateRunsOncePerFinishedEventAndNeverAfterClearing) {
    EndCounter ends;
    CGameAudio::Get()->SetEventEndCallback(AudioManager::EndDelegate(&ends, &EndCounter::OnEnd));
    ASSERT_TRUE(CGameAudio::Get()->PostEventById(10, Snd::HashName("Play_Beep")));
    ASSERT_TRUE(CGameAudio::Get()->PostEventById(102, Snd::HashName("Play_Beep")));
    Render(4800);
    EXPECT_TRUE(ends.objects.empty());  // still playing
    Render(9600);
    ASSERT_EQ(ends.objects.size(), 2u);
    EXPECT_EQ(ends.objects[0] + ends.objects[1], 112u);
    Render(9600);
    EXPECT_EQ(ends.objects.size(), 2u);  // once each

    ASSERT_TRUE(CGameAudio::Get()->PostEventById(10, Snd::HashName("Play_Beep")));
    CGameAudio::Get()->ClearEventEndCallback();
    Render(19200);
    EXPECT_EQ(ends.objects.size(), 2u);
}

TEST_F(Events, HighwaySoundsAreNamedForTheGuitarPosition) {
    struct Case {
        u32 position;
        const char* pattern;
        bool plays;
        f32 peak;
    };
    const Case cases[] = {
        {0, "Highway_%s_Appear", true, 0.25f},     {1, "Highway_%s_Disappear", true, 1.0f},
        {2, "Highway_%s_Appear", false, 0.0f},     // no such event in the bank
        {7, "Highway_%s_Appear", false, 0.0f},     // no such position
        {0, "Highway_%s_%s", false, 0.0f},         {0, "Highway_%n", false, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(PlayHighwaySound(c.position, c.pattern), c.plays);
        EXPECT_NEAR(NextPeak(2048), c.peak, 2e-3f);
        Render(9600);
    }
}

// Gains the bank may name however loud, its own or through a curve: what
// they give is loud, never infinite, and so never NaN where the sound is
// silent.
class Gains : public AudioFixture {};

TEST_F(Gains, AHugeGainMixesLoudButFinite) {
    StartAudio({{"loud.bnk", R"(
bank LoudGain
param Boost default=1 min=0 max=1
tone beep freq=1000 ms=100 amp=0.5
sound Own media=beep gain=1000
sound Curved media=beep bind=Boost:0:0,1:900
event Play_Own play=Own
event Play_Curved play=Curved
)"}});
    for (const char* event : {"Play_Own", "Play_Curved"}) {
        SCOPED_TRACE(event);
        ASSERT_TRUE(PostAudioEvent(AudioManager::Get(), 10, event));
        const std::vector<f32> out = Render(2400);
        size_t bad = 0;
        for (f32 v : out) bad += !std::isfinite(v);
        EXPECT_EQ(bad, 0u);
        EXPECT_GT(Peak(out), 1.0f);
        Render(4800);  // played out
    }
}

// An object's own ramp moves with the blocks as a global one does.
TEST_F(Events, AnObjectsRampMovesByItsTime) {
    const u32 param = Snd::HashName("Volume");
    ASSERT_EQ(Snd::SetRTPCValue(param, 100.0f, 10), Snd::RESULT_SUCCESS);
    ASSERT_EQ(Snd::SetRTPCValue(param, 0.0f, 10, 100), Snd::RESULT_SUCCESS);
    f32 v = -1;
    Render(2400);
    Snd::GetRTPCValue(param, 10, v);
    EXPECT_NEAR(v, 50.0f, 0.01f);
    Render(2400);
    Snd::GetRTPCValue(param, 10, v);
    EXPECT_EQ(v, 0.0f);
}

// With every playing slot taken, one more event is refused: it never
// takes the place of a sound still playing.
TEST_F(Events, AnEventPastTheLastFreeSlotIsRefusedAndTheOthersPlayOn) {
    std::vector<Snd::PlayingId> ids;
    for (;;) {
        const Snd::PlayingId id = Snd::PostEvent(Snd::HashName("Play_Held"), 10);
        if (!id) break;
        ids.push_back(id);
        ASSERT_LT(ids.size(), 1000u);
    }
    ASSERT_GT(ids.size(), 1u);
    Render(256);
    for (Snd::PlayingId id : ids) {
        Snd::SPlayingStatus s;
        ASSERT_EQ(Snd::GetPlayingStatus(id, s), Snd::RESULT_SUCCESS) << id;
        EXPECT_TRUE(s.bActive) << id;
    }
    EXPECT_EQ(Snd::GetActiveVoiceCount(), ids.size());
    for (Snd::PlayingId id : ids) Snd::StopPlayingId(id);
}

}  // namespace
