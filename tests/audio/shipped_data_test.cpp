// The banks and song audio the build ships: every event the game posts is
// there, and the demo song's stems play on its tempo map.
#include "audio/radio_ids.h"
#include "audio/track_audio.h"
#include "storage/crypt/encrypted_filesystem.h"
#include "storage/crypt/key_store.h"
#include "tests/audio/audio_fixture.h"

namespace {

// Runs the game's own audio start-up over the built bundle. The fixture mounts the bundle folder
// at the root and an encrypted view at "/encrypted", then initialises the audio engine with
// settings that differ from the defaults in the stream wait alone. The tests look up and post
// events, parameters and dialogue through that engine, then render frames themselves and judge the
// sound by its frequency or by its peak in a given window. The mounts come before Initialise,
// because the banks are loaded from them.
class ShippedData : public ::testing::Test {
protected:
    void SetUp() override {
        m_fsm = new FileSystemManager(nullptr);
        SNativeFilesystemDesc d;
        d.tBasePath.Assign(ENGINE_BINARY_DIR "/bundle");
        CNativeFilesystem::Create(m_fsm, "/", d, 99, nullptr);
        m_keys.SetHeap(nullptr);
        SEncryptedFilesystemDesc e;
        // The encrypted mount is given the manager it is mounted on and a pointer to the fixture's
        // own key store. m_keys therefore has to outlive the manager, which it does: TearDown
        // deletes the manager while the members still exist.
        e.pManager = m_fsm;
        e.pKeyStore = &m_keys;
        m_fsm->MountEncrypted("/encrypted", e, 0, nullptr);
        SAudioSettings s;  // the shipped defaults: "/audio/", init and game banks
        s.engine.uStreamWaitMs = 5000;
        CGameAudio::SetSettings(s);
        CGameAudio::Get()->Initialise();
    }
    void TearDown() override {
        // The engine goes first, since it was initialised over files that the manager mounts.
        CGameAudio::Destroy();
        delete m_fsm;
    }
    FileSystemManager* m_fsm = nullptr;
    EncryptionKeyStore m_keys;
};

TEST_F(ShippedData, EveryEventAndParameterTheGameUsesIsInTheBanks) {
    // Stops here if a bank did not load; otherwise every lookup below would fail for that one
    // reason.
    ASSERT_EQ(Snd::GetLoadedBankCount(), 2u);
    for (const char* name : {"External_StereoTrack", "External_StemsTrack", "External_VideoStream", "Play_LatencyClick",
                             "Play_LatencyCapture", "Play_MicCapture", "Highway_Left_Appear", "Highway_Right_Disappear",
                             "Highway_Centre_Appear", "Play_Style"})
        EXPECT_TRUE(Snd::HasEvent(Snd::HashName(name))) << name;
    // These events are known by id alone, so a failure prints the id in hex to match the list.
    for (u32 id : {0x095FDFA2u, 0x8475b47eu, 0xaab81e7au, 0x9bb8dc01u, 0x33e31e67u, 0x3c47be9du})
        EXPECT_TRUE(Snd::HasEvent(id)) << std::hex << id;
    // The value written and the value expected back are kept apart because they can differ: the
    // row that sets 500 expects 400, while the others read back what they set.
    struct Param {
        u32 id;
        f32 set, expect;
    };
    for (const Param& p : {Param{0x958C81CD, 1.0f, 1.0f}, Param{0x4803AFCC, 500.0f, 400.0f}, Param{1337482106, 5.0f, 5.0f},
                           Param{0xA1BE6BFC, 1.0f, 1.0f}, Param{0xBA369574, 50.0f, 50.0f}, Param{0xBBC47C4F, 0.0f, 0.0f},
                           Param{0x17D29D47, 70.0f, 70.0f}}) {
        EXPECT_TRUE(SetGlobalAudioParameter(p.id, p.set));
        // No row expects -1, so a read that leaves v untouched fails the comparison.
        f32 v = -1;
        Snd::GetRTPCValue(p.id, Snd::kNoGameObject, v);
        EXPECT_EQ(v, p.expect) << std::hex << p.id;
    }
    EXPECT_TRUE(AudioManager::Get()->PostEventById(10, 0x095FDFA2));
    EXPECT_TRUE(SetAudioState(0xFE62B54A, 0xADE8FA7E));
    EXPECT_TRUE(SetAudioState(0xA39D8697, 0x6E6F9C21));
    EXPECT_TRUE(SetAudioSwitch(1000, 0x2BB361E6, Snd::HashName("Style_B_State")));
    // The event is the last id of the list above. Its arguments are plain small numbers, not
    // entries of the radio table, and the post is still expected to succeed.
    const u32 args[4] = {1, 2, 3, 4};
    EXPECT_TRUE(CGameAudio::Get()->PostDialogueEvent(0x3c47be9d, args, 4));
}

TEST_F(ShippedData, RadioLineKindsChooseTheirVoice) {
    using RadioIds::kTable;
    struct Case {
        u32 kind;
        f64 hz;
    };
    for (const Case& c : {Case{7, 660.0}, Case{8, 990.0}, Case{9, 770.0}, Case{5, 880.0}}) {
        // Only the third argument changes from case to case, so a change of pitch can come from
        // nothing else.
        const u32 args[4] = {kTable[21], kTable[12], kTable[c.kind], kTable[2]};
        ASSERT_TRUE(CGameAudio::Get()->PostDialogueEvent(RadioIds::kLineEvent, args, 4)) << c.kind;
        std::vector<f32> out(9600 * 2);
        Snd::RenderFrames(out.data(), 9600);
        // The expected tones lie at least 110 Hz apart, so a tolerance of 12 Hz cannot take one
        // voice for another.
        EXPECT_NEAR(Frequency(out, 48000), c.hz, 12.0) << c.kind;
        // A line still sounding would mix into the next case and spoil its frequency.
        std::vector<f32> rest(48000 * 2);
        Snd::RenderFrames(rest.data(), 48000);  // the line ends
    }
}

TEST_F(ShippedData, TheDemoSongPlaysClicksOnItsTempoMap) {
    // The stems are shipped enciphered; the bundle's key file opens them.
    ASSERT_TRUE(CGameAudio::Get()->RegisterTrackAudioKey(&m_keys));
    CFixedString<260> song, left, right;
    ASSERT_TRUE(BuildEncryptedTrackAudioPath("warmup", song, left, right));
    // Song and guitar stems are enciphered, the crowd stems plain.
    for (const char* stem : {"song", "guitar_left", "guitar_right", "positive", "negative"}) {
        // Reads the file straight from disk and not through the mounts, so the magic is that of
        // the bytes as shipped, before any deciphering.
        std::ifstream f(std::string(ENGINE_BINARY_DIR "/bundle/tracks/viredarozaz/warmup/audio/warmup_") + stem + ".wem",
                        std::ios::binary);
        // Four bytes are read into five zeroed ones: the text stays terminated, and a file that is
        // missing leaves an empty string that matches neither magic.
        char magic[5] = {};
        f.read(magic, 4);
        const bool crowd = std::string(stem) == "positive" || std::string(stem) == "negative";
        EXPECT_STREQ(magic, crowd ? "RIFF" : "ENCF") << stem;
    }
    STrackAudioStream stems[3];
    const char* names[3] = {"song", "guitar_left", "guitar_right"};
    const CString* paths[3] = {&song, &left, &right};
    for (int i = 0; i < 3; ++i) {
        stems[i].name.Assign(names[i]);
        stems[i].path.Assign(paths[i]->c_str());
    }
    CTrackAudio track;
    // Only the first of the three stems is passed here; the other two wait for the second start.
    ASSERT_TRUE(track.Start("External_StereoTrack", AudioObjects::kTrack, 0.0f, stems, 1, 0));
    for (int i = 0; i < 200 && !track.IsBuffered(); ++i) Snd::PumpStreams(10);
    ASSERT_TRUE(track.IsBuffered());
    EXPECT_EQ(track.GetLengthSamples(), 18u * 48000u);  // 16 s of chart and 2 s of tail
    track.SetPlayState(CTrackAudio::PLAY_START);
    std::vector<f32> out(48000 * 2);
    Snd::RenderFrames(out.data(), 48000);
    // 120 bpm: a click starts every 24000 frames, the pad alone in between.
    EXPECT_GT(Peak(out, 0, 2 * 1000), 0.3f);
    // Peak takes bounds in interleaved samples, hence the factor of two: frames 24000 to 25000 are
    // samples 48000 to 50000.
    EXPECT_GT(Peak(out, 2 * 24000, 2 * 25000), 0.2f);
    EXPECT_LT(Peak(out, 2 * 12000, 2 * 13000), 0.15f);
    EXPECT_EQ(track.GetPositionSamples(), 48000u);
    track.Stop();

    // With the guitar stems, gems sound where the chart has them (1.0 s).
    ASSERT_TRUE(track.Start("External_StemsTrack", AudioObjects::kTrack, 0.8f, stems, 3, 0));
    for (int i = 0; i < 200 && !track.IsBuffered(); ++i) Snd::PumpStreams(10);
    track.Update();
    track.SetPlayState(CTrackAudio::PLAY_START);
    Snd::RenderFrames(out.data(), 48000);
    // Play began at 0.8 s, so frames 9600 to 14400 are 1.0 to 1.1 s of the song, where the gem is,
    // and frames 2400 to 7200 are 0.85 to 0.95 s, before it.
    EXPECT_GT(Peak(out, 2 * 9600, 2 * 14400), Peak(out, 2 * 2400, 2 * 7200) + 0.2f);
}

}  // namespace
