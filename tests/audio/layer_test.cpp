// The layer's smaller objects: the language table, wait events, external
// source streams, whammy routing, track player views and bank assets.
#include "audio/capture.h"
#include "audio/external_source.h"
#include "audio/track_audio.h"
#include "tests/audio/audio_fixture.h"

#include <thread>

namespace {

TEST(BankLanguages, SixLanguagesKeyedByTheDjb2OfTheirCode) {
    SoundBankManager m;
    const CBankLanguageTable& t = m.Languages();
    EXPECT_EQ(t.Count(), 6u);
    EXPECT_EQ(t.NodesInUse(), 6u);
    struct Case {
        const char* code;
        const char* name;
    };
    // A null name marks a code the table must not know, for which Find has to return a null
    // pointer.
    const Case cases[] = {{"de", "German"},         {"en", "English(US)"}, {"es", "Spanish(Spain)"}, {"fr", "French(France)"},
                          {"it", "Italian"},        {"pt", "Portuguese(Portugal)"}, {"nl", nullptr}, {"", nullptr}};
    for (const Case& c : cases) {
        const char* got = t.Find(c.code);
        // EXPECT_STREQ reports a null result as a failure instead of reading through it, so a
        // missing language fails its own case and the loop goes on.
        if (c.name) {
            EXPECT_STREQ(got, c.name) << c.code;
        }
        else EXPECT_EQ(got, nullptr) << c.code;
    }
    // The hash starts at 5381 and takes hash * 33 + character for each letter: 177674 after 'e',
    // 5863352 after 'n'. The unsigned literal keeps the sum in the hash's own wrapping arithmetic.
    EXPECT_EQ(CBankLanguageTable::Djb2("en"), (5381u * 33 + 'e') * 33 + 'n');
}

TEST(WaitEvents, AnAutoResetEventWakesItsWaiterOnceAndClears) {
    // The argument picks the kind: 1 resets itself once its waiter is through, 0 (used below)
    // stays signalled.
    CWaitEvent e(1);
    std::atomic<int> woke{0};
    std::thread t([&] {
        e.Wait();
        woke = 1;
    });
    // The pause gives the thread time to reach Wait. On a slow machine the check below merely
    // proves less; it cannot fail wrongly.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(woke.load(), 0);
    e.Signal();
    t.join();
    EXPECT_EQ(woke.load(), 1);
    EXPECT_EQ(e.IsSignalled(), 0u);  // the last waiter cleared it
    // A manual event stays signalled.
    CWaitEvent m(0);
    m.Signal();
    // Two waits in a row tell the kinds apart: had the first one cleared the event, the second
    // would block and the test would hang.
    m.Wait();
    m.Wait();
    EXPECT_EQ(m.IsSignalled(), 1u);
}

TEST(ExternalSources, StopClearsAndUnregistersAndReleaseFrees) {
    // The registry is shared by the whole process, so the counts are compared with what was there
    // at the start, not with zero.
    const u32 before = CExternalSourceStream::RegisteredCount();
    auto* never = new CExternalSourceStream;
    never->Stop();  // never set up: nothing changes
    EXPECT_FALSE(never->IsSetUp());
    EXPECT_EQ(CExternalSourceStream::RegisteredCount(), before);
    // Release frees the object, which is why it is made with new and must not be touched or
    // deleted afterwards.
    never->Release();

    auto* s = new CExternalSourceStream;
    // A refused Setup leaves nothing behind: the same object is set up properly on the next line
    // and the registry grows by just one.
    EXPECT_FALSE(s->Setup("", "/x.wav", 256));
    ASSERT_TRUE(s->Setup("song", "/x.wav", 256));
    EXPECT_EQ(CExternalSourceStream::RegisteredCount(), before + 1);
    // The size reported is not the size passed in: 256 comes back as 512.
    EXPECT_EQ(s->GetBufferSize(), 512u);
    EXPECT_EQ(s->GetSource().uCookie, Snd::HashName("song"));
    EXPECT_STREQ(s->GetSource().pFileName, "/x.wav");
    s->Stop();
    EXPECT_EQ(CExternalSourceStream::RegisteredCount(), before);
    EXPECT_EQ(s->GetBufferSize(), 0u);
    EXPECT_EQ(s->GetSource().pFileName, nullptr);
    // A stopped stream can be set up again, and this time it is released while still registered.
    ASSERT_TRUE(s->Setup("song", "/x.wav", 16));
    s->Release();  // stops first: no dangling registry entry
    EXPECT_EQ(CExternalSourceStream::RegisteredCount(), before);
}

class Layer : public AudioFixture {};

TEST_F(Layer, WhammyGoesToTheSharedParameterOnlyForASingleGuitarist) {
    StartAudio({{"w.bnk", "bank W\nsound S input\nevent E play=S\n"}});
    struct Case {
        std::vector<u32> active;
        u32 role;
        f32 value;
        u32 param;
        f32 stored;
    };
    // With role 1 alone active its value lands in the shared parameter. With two or three active,
    // or with none, it lands in the role's own parameter. The third case passes 2.0 and finds 1.0
    // stored.
    const Case cases[] = {
        {{1}, 1, 0.5f, TrackAudio::kWhammyShared, 0.5f},
        {{0, 1}, 1, 0.25f, TrackAudio::WhammyParameter(1), 0.25f},
        {{0, 1, 2}, 2, 2.0f, TrackAudio::WhammyParameter(2), 1.0f},  // clamped
        {{}, 0, 0.75f, TrackAudio::WhammyParameter(0), 0.75f},
    };
    for (const Case& c : cases) {
        // The active flags are static and outlast a case, so all four roles are cleared before the
        // case sets its own.
        for (u32 r = 0; r < 4; ++r) TrackAudio::SetGuitarPlayerActive(r, false);
        for (u32 r : c.active) TrackAudio::SetGuitarPlayerActive(r, true);
        ASSERT_TRUE(SetTrackWhammy(c.role, c.value));
        // No case stores -1, so a query that leaves v untouched fails the comparison.
        f32 v = -1;
        Snd::GetRTPCValue(c.param, Snd::kNoGameObject, v);
        EXPECT_EQ(v, c.stored);
    }
    // Roles run from 0 to 3, so 4 is the first one refused. NaN is refused as well, not clamped.
    EXPECT_FALSE(SetTrackWhammy(4, 0.5f));
    EXPECT_FALSE(SetTrackWhammy(0, std::nanf("")));
    // Later tests in this process would otherwise inherit the flags of the last case.
    for (u32 r = 0; r < 4; ++r) TrackAudio::SetGuitarPlayerActive(r, false);
}

TEST_F(Layer, TheTrackPlayerViewClampsItsPosition) {
    WriteSineWav(File("t/song.wav"), 48000, 2, 1.0, 440.0, 0.2f);
    StartAudio({{"t.bnk", "bank T\nsound Song external=song\nevent External_StereoTrack play=Song\n"}});
    CTrackAudio track;
    TrackAudioPlayer view(&track);
    // Updating the view before the track has started is allowed and shows it as not loaded.
    view.Update(10.0f);
    EXPECT_EQ(view.IsLoaded(), 0);
    EXPECT_FALSE(view.IsPlaying());
    STrackAudioStream song;
    // This name has to match external=song in the bank source above; it ties the file to the
    // sound.
    song.name.Assign("song");
    song.path.Assign("/t/song.wav");
    ASSERT_TRUE(track.Start("External_StereoTrack", 100, 0.75f, &song, 1, 0));
    // Streams are pumped by hand until the track is buffered. The limit of 100 rounds turns a
    // stream that never fills into failed checks below instead of a hang.
    for (int i = 0; i < 100 && !track.IsBuffered(); ++i) Snd::PumpStreams(10);
    // The track is updated before the view, which reports the track's state.
    track.Update();
    view.Update(0.5f);  // the caller's track length is shorter
    EXPECT_EQ(view.IsLoaded(), 1);
    EXPECT_EQ(view.IsPositionValid(), 1);
    EXPECT_FALSE(view.IsPlaying());  // prepared, not yet playing
    // The track was started at 0.75 s, but the length passed to Update is 0.5 s, so the smaller
    // wins. With a length of 10 s below, 0.75 comes through unchanged.
    EXPECT_FLOAT_EQ(view.GetPosition(), 0.5f);
    track.SetPlayState(CTrackAudio::PLAY_START);
    view.Update(10.0f);
    EXPECT_TRUE(view.IsPlaying());
    EXPECT_FLOAT_EQ(view.GetPosition(), 0.75f);
}

TEST_F(Layer, SoundBankAssetsAreFoundBelowTheAudioPath) {
    StartAudio({{"w.bnk", "bank W\nsound S input\nevent E play=S\n"}});
    Pointer<IResource> bank;
    EXPECT_FALSE(LoadSoundBankAsset("w.bnk", bank));  // no asset manager here
    EXPECT_FALSE(bank);
    EXPECT_FALSE(LoadSoundBankAsset(nullptr, bank));
}

TEST_F(Layer, StartAndStopRunTheEngineAndGiveBackEveryRecord) {
    StartAudio({{"w.bnk", "bank W\nsound S input\nevent E play=S\n"}});
    EXPECT_TRUE(AudioSystem::IsStarted());
    EXPECT_TRUE(Snd::IsInitialized());
    EXPECT_NE(CMicrophoneCaptureRegistry::Get(), nullptr);
    // The bank has been loaded by now, so a file record still held after loading would make this
    // count fall short.
    EXPECT_EQ(AudioFiles::FreeRecords(), kAudioFileRecords);
    CGameAudio::Get()->Shutdown();
    EXPECT_FALSE(Snd::IsInitialized());
    EXPECT_EQ(CMicrophoneCaptureRegistry::Get(), nullptr);
    EXPECT_FALSE(AudioSystem::IsStarted());
    CGameAudio::Get()->Initialise();  // starts again
    // The event comes from the bank, so finding it shows that the second start loaded the banks
    // again and did not just bring up an empty engine.
    EXPECT_TRUE(Snd::HasEvent(Snd::HashName("E")));
}

}  // namespace
