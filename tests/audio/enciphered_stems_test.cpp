// Concert stems stored enciphered: the track-audio key is registered from
// its key file, the paths name it, and the stems play through the real
// enciphered mount exactly as their plain copies would.
#include "audio/track_audio.h"
#include "storage/crypt/encrypted_filesystem.h"
#include "storage/crypt/key_store.h"
#include "tests/audio/audio_fixture.h"

#include <cstdio>

namespace {

// Checks that stems enciphered on disk decode into the same mix as plain ones, and that a bad key,
// a damaged stem or a malformed key file is refused. The fixture mounts the enciphered file system
// over its own key store and writes a good key file, but leaves registration to the tests.
// WriteStem then puts a plain and an enciphered copy of a sine on disk, Stems builds the paths
// that lead to the enciphered ones, and CTrackAudio plays them. Streams have to be pumped until
// the track is buffered before playing starts and the mix is rendered.
constexpr u32 kRate = 48000;
// Both the key file and the stems are made from these two strings, so registering that file is
// enough to open the stems.
const char* const kKeyHex = "00112233445566778899aabbccddeeff";
const char* const kCounterHex = "f0e0d0c0b0a090807060504030201000";

// A file that cannot be opened gives an empty vector, not an error.
std::vector<u8> ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<u8>((std::istreambuf_iterator<char>(f)), {});
}

void WriteText(const std::string& path, const std::string& text) {
    WriteBytes(path, std::vector<u8>(text.begin(), text.end()));
}

class EncipheredStems : public AudioFixture {
protected:
    // The mount gets the address of a store that is still empty. A key registered later, in the
    // test body, is therefore found without mounting again.
    void SetUp() override {
        AudioFixture::SetUp();
        m_keys.SetHeap(nullptr);
        SEncryptedFilesystemDesc d;
        d.pManager = m_fsm;
        d.pKeyStore = &m_keys;
        ASSERT_EQ(m_fsm->MountEncrypted("/encrypted", d, 0, &m_uMount), 0u);
        WriteText(File("audio/track_audio.keys"),
                  std::string("key=") + kKeyHex + "\ncounter=" + kCounterHex + "\n");
    }

    // The plain WAV of a stem, and its enciphered copy where the track's
    // path points (small chunks, so a stem spans many).
    void WriteStem(const std::string& track, const std::string& stem, f64 freq, const char* keyHex = kKeyHex) {
        // The song is stereo and the guitar stems mono. At 1.5 s a stem has 72000 frames, more
        // than the 48000 that the comparison renders.
        const std::string plain = File("plain/" + track + "_" + stem + ".wem");
        WriteSineWav(plain, kRate, stem == "song" ? 2 : 1, 1.5, freq, 0.4f);
        u8 key[16], counter[16];
        ASSERT_TRUE(EncryptionKeyStore::ParseHex16(keyHex, key));
        ASSERT_TRUE(EncryptionKeyStore::ParseHex16(kCounterHex, counter));
        const std::vector<u8> bytes = ReadAll(plain);
        std::vector<u8> out;
        ASSERT_TRUE(Enciphered::Encipher(bytes.data(), bytes.size(), key, counter, 10, out));
        WriteBytes(File("tracks/viredarozaz/" + track + "/audio/" + track + "_" + stem + ".wem"), out);
    }

    // Only builds names and paths, and opens nothing: a test that wrote just the song can still
    // call this and pass a count of 1 to Start. The two arrays must keep the same order, song,
    // left, right.
    void Stems(const std::string& track, STrackAudioStream (&stems)[3]) {
        CFixedString<260> song, left, right;
        ASSERT_TRUE(BuildEncryptedTrackAudioPath(track.c_str(), song, left, right));
        const char* names[3] = {"song", "guitar_left", "guitar_right"};
        const CString* paths[3] = {&song, &left, &right};
        for (int i = 0; i < 3; ++i) {
            stems[i].name.Assign(names[i]);
            stems[i].path.Assign(paths[i]->c_str());
        }
    }

    // Plays the event from its start and gives `frames` of the mix.
    std::vector<f32> Play(const char* event, const STrackAudioStream* stems, u32 count, u32 frames) {
        // This method returns a value, so it can use only EXPECT checks; gtest's ASSERT needs a
        // void function.
        CTrackAudio t;
        EXPECT_TRUE(t.Start(event, AudioObjects::kTrack, 0.0f, stems, count, 0));
        // Buffering needs repeated pumping; the bound of 200 turns a stream that never fills into
        // a failed check instead of a hang.
        for (int i = 0; i < 200 && !t.IsBuffered(); ++i) Snd::PumpStreams(10);
        EXPECT_TRUE(t.IsBuffered());
        t.SetPlayState(CTrackAudio::PLAY_START);
        std::vector<f32> out = Render(frames);
        // The position equals the frames rendered only if the stems sound from the first frame,
        // which is what lets two runs be compared index by index.
        EXPECT_EQ(t.GetPositionSamples(), frames);
        t.Stop();
        Render(256);  // the stop takes effect
        return out;
    }

    EncryptionKeyStore m_keys;
    u32 m_uMount = 0;
};

TEST_F(EncipheredStems, RegisteredKeyPlaysTheStemsSampleForSampleLikeTheirPlainCopies) {
    WriteStem("demo", "song", 440.0);
    WriteStem("demo", "guitar_left", 660.0);
    WriteStem("demo", "guitar_right", 880.0);
    StartAudio({{"tracks.bnk", kTrackBank}});
    ASSERT_TRUE(RegisterTrackAudioKey(&m_keys, "/audio/track_audio.keys"));
    EXPECT_EQ(m_keys.GetKeyCount(), 1u);
    u8 key[16], counter[16];
    ASSERT_TRUE(m_keys.Find(TrackAudio::kConcertKeyName, key, counter));

    STrackAudioStream enc[3];
    Stems("demo", enc);
    STrackAudioStream plain[3];
    // Same event and stem names, only the paths differ, so any difference in the mix comes from
    // the enciphered route.
    for (int i = 0; i < 3; ++i) {
        plain[i].name = enc[i].name;
        plain[i].path.Format("/plain/demo_%s.wem", enc[i].name.c_str());
    }
    const u32 frames = kRate;  // many 1 KiB chunks of each stem
    const std::vector<f32> a = Play("External_StemsTrack", enc, 3, frames);
    const std::vector<f32> b = Play("External_StemsTrack", plain, 3, frames);
    ASSERT_EQ(a.size(), b.size());
    // Two silent mixes would also match, so the level is checked first.
    EXPECT_GT(Peak(a), 0.3f);
    size_t differing = 0;
    // The comparison is exact, with no tolerance: each unequal sample adds one to the count.
    for (size_t i = 0; i < a.size(); ++i) differing += a[i] != b[i];
    EXPECT_EQ(differing, 0u);
    // Stopped tracks must have given back their file records.
    EXPECT_EQ(AudioFiles::FreeRecords(), kAudioFileRecords);
}

TEST_F(EncipheredStems, WithoutTheKeyOrWithAnotherKeyTheStartFailsAndNothingIsHeld) {
    WriteStem("demo", "song", 440.0);
    // Its path leads to the registered key just as the demo track's does, but the bytes were made
    // with a different one.
    WriteStem("other", "song", 440.0, "ffeeddccbbaa99887766554433221100");
    StartAudio({{"tracks.bnk", kTrackBank}});
    STrackAudioStream stems[3];
    Stems("demo", stems);
    {
        // The key is not registered yet.
        CTrackAudio t;
        EXPECT_FALSE(t.Start("External_StereoTrack", AudioObjects::kTrack, 0.0f, stems, 1, 0));
        EXPECT_TRUE(t.IsLoadFailed());
        EXPECT_FALSE(t.IsStarted());
    }
    ASSERT_TRUE(RegisterTrackAudioKey(&m_keys, "/audio/track_audio.keys"));
    Stems("other", stems);  // enciphered with another key: its header tag fails
    CTrackAudio t;
    // A wrong key is noticed in the header, so Start itself fails, unlike damage further into the
    // file.
    EXPECT_FALSE(t.Start("External_StereoTrack", AudioObjects::kTrack, 0.0f, stems, 1, 0));
    EXPECT_TRUE(t.IsLoadFailed());
    EXPECT_EQ(AudioFiles::FreeRecords(), kAudioFileRecords);
}

TEST_F(EncipheredStems, AChangedByteInsideTheStemFailsTheLoadOnceItIsRead) {
    WriteStem("demo", "song", 440.0);
    const std::string path = File("tracks/viredarozaz/demo/audio/demo_song.wem");
    std::vector<u8> bytes = ReadAll(path);
    // The header stays intact, so Start succeeds below. The flipped bit lies about halfway, near
    // 0.75 s of the 1.5 s stem.
    bytes[bytes.size() / 2] ^= 0x01;  // a chunk in the middle
    WriteBytes(path, bytes);
    StartAudio({{"tracks.bnk", kTrackBank}});
    ASSERT_TRUE(RegisterTrackAudioKey(&m_keys, "/audio/track_audio.keys"));
    STrackAudioStream stems[3];
    Stems("demo", stems);
    CTrackAudio t;
    ASSERT_TRUE(t.Start("External_StereoTrack", AudioObjects::kTrack, 0.0f, stems, 1, 0));
    // Also ends on a failed load, since read-ahead may reach the damaged chunk before playing
    // starts.
    for (int i = 0; i < 100 && !t.IsBuffered() && !t.IsLoadFailed(); ++i) Snd::PumpStreams(10);
    t.SetPlayState(CTrackAudio::PLAY_START);
    // Up to 40 rounds of 4800 frames make 192000, or 4 s, well past the damage and the stem's end.
    for (int i = 0; i < 40 && !t.IsLoadFailed(); ++i) {
        Snd::PumpStreams(10);
        Render(4800);
    }
    // The limit below is 48000 * 3 / 2 = 72000 frames, the whole stem; a position under it shows
    // that playback did not run to the end.
    EXPECT_TRUE(t.IsLoadFailed());
    // Nothing of the damaged chunk was played: the mix stops before it.
    EXPECT_LT(t.GetPositionSamples(), u64(kRate) * 3 / 2);
    t.Stop();
    Render(256);
    EXPECT_EQ(AudioFiles::FreeRecords(), kAudioFileRecords);
}

TEST_F(EncipheredStems, KeyFilesThatCannotGiveAKeyRegisterNothing) {
    StartAudio({{"tracks.bnk", kTrackBank}});
    struct Case {
        const char* what;
        const char* text;  // null: no file
    };
    const std::string good = std::string("key=") + kKeyHex + "\ncounter=" + kCounterHex + "\n";
    // The short key has 16 digits and the long one 34, where 32 are needed: neither may be padded
    // or cut. The "not hex" key has the right length, so only its final z can reject it.
    const Case cases[] = {
        {"missing", nullptr},
        {"empty", ""},
        {"no counter", "key=00112233445566778899aabbccddeeff\n"},
        {"no key", "counter=00112233445566778899aabbccddeeff\n"},
        {"short key", "key=0011223344556677\ncounter=00112233445566778899aabbccddeeff\n"},
        {"not hex", "key=0011223344556677889900112233445z\ncounter=00112233445566778899aabbccddeeff\n"},
        {"key too long", "key=00112233445566778899aabbccddeeff00\ncounter=00112233445566778899aabbccddeeff\n"},
    };
    for (const Case& c : cases) {
        const std::string path = File("audio/bad.keys");
        // Clears the previous case's file, so that "missing" really finds none; the result is
        // ignored because there may be nothing to remove.
        std::remove(path.c_str());
        if (c.text) WriteText(path, c.text);
        CLogCapture log;
        EXPECT_FALSE(RegisterTrackAudioKey(&m_keys, "/audio/bad.keys")) << c.what;
        // Holds for each case only because no good key has been registered yet; the valid files
        // have to come after the loop.
        EXPECT_EQ(m_keys.GetKeyCount(), 0u) << c.what;
        EXPECT_TRUE(log.Contains("bad.keys")) << c.what;
        // The keys and counters in the table all begin with these digits, so finding them in a log
        // line would mean key material was logged.
        for (const std::string& line : log.Lines()) EXPECT_EQ(line.find("00112233"), std::string::npos) << line;
    }
    // The file named here is the good one from SetUp, which leaves the null store as the reason
    // for the refusal.
    EXPECT_FALSE(RegisterTrackAudioKey(nullptr, "/audio/track_audio.keys"));
    // Windows line ends are read as well.
    WriteText(File("audio/crlf.keys"), std::string("key=") + kKeyHex + "\r\ncounter=" + kCounterHex + "\r\n");
    EXPECT_TRUE(RegisterTrackAudioKey(&m_keys, "/audio/crlf.keys"));
    // The layer's own call reads the bundle's key file.
    EXPECT_TRUE(CGameAudio::Get()->RegisterTrackAudioKey(&m_keys));
}

}  // namespace
