// The bank format: byte layout, round trip, damaged banks refused whole.
#include "tests/audio/audio_fixture.h"

#include <cstring>

namespace {

// No media, one sound, one event: every field at a known offset.
const char* const kOneEvent = R"(
bank 0x01020304
sound 0x0A0B0C0D external=song gain=-3
event 0x11223344 play=0x0A0B0C0D
)";

// Overwrites four bytes low byte first, whatever the host's order: 0x4B4E4254 becomes "TBNK", one
// letter off the real magic. Nothing checks the range, so the caller keeps at + 4 within the
// buffer.
void Put32(std::vector<u8>& b, size_t at, u32 v) {
    for (int i = 0; i < 4; ++i) b[at + i] = u8(v >> (8 * i));
}

TEST(BankFormat, TheLayoutIsLittleEndianAndVersioned) {
    const std::vector<u8> b = CompileBank(kOneEvent);
    // 84 is 12 bytes of magic, version and bank id, 24 of counts, 28 for the sound from offset 36
    // and 20 for the event from offset 64. The damage test below relies on these offsets.
    ASSERT_EQ(b.size(), 84u);
    const u8 head[] = {'S', 'B', 'N', 'K', 1, 0, 0, 0, 4, 3, 2, 1};
    EXPECT_EQ(0, std::memcmp(b.data(), head, sizeof head));
    const u8 counts[] = {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(b.data() + 12, counts, sizeof counts));
    const u8 sound[] = {0x0D, 0x0C, 0x0B, 0x0A, 2, 0, 0, 0};  // id, external source
    EXPECT_EQ(0, std::memcmp(b.data() + 36, sound, sizeof sound));
    EXPECT_EQ(b[64], 0x44);
    EXPECT_EQ(b[67], 0x11);
    Snd::SBankData d;
    std::string why;
    ASSERT_TRUE(Snd::ReadBank(b.data(), b.size(), d, why)) << why;
    EXPECT_EQ(d.uBankId, 0x01020304u);
    ASSERT_EQ(d.sounds.size(), 1u);
    // The bank stores the hash of the external name, not its text, so the text cannot be read
    // back.
    EXPECT_EQ(d.sounds[0].uSource, Snd::HashName("song"));
    EXPECT_FLOAT_EQ(d.sounds[0].fGainDb, -3.0f);
    // Writing back what was read must give the same bytes, so the reader may not lose or change a
    // field.
    EXPECT_EQ(Snd::WriteBank(d), b);
}

TEST(BankFormat, NamesHashTheDocumentedWay) {
    // FNV-1a over the lower-cased name.
    EXPECT_EQ(Snd::HashName(""), 2166136261u);
    // One round of the hash: 2166136261 xor 0x61, times 16777619, cut to 32 bits.
    EXPECT_EQ(Snd::HashName("a"), 0xE40C292Cu);
    EXPECT_EQ(Snd::HashName("Play_Beep"), Snd::HashName("play_beep"));
}

TEST(BankFormat, AFullBankRoundTrips) {
    const char* src = R"(
bank Full
param Volume default=50 min=0 max=100
tone t freq=500 ms=10 rate=24000 shape=click
sound S media=t gain=-1 loop bind=Volume:0:-10,100:0 state=Mood:Calm:-3
sound In input
switch W group=G default=A A=S B=In
event E play=W stop=S state=Mood:Calm
dialogue D args=3 path=a/*/c:S
)";
    const std::vector<u8> b = CompileBank(src);
    Snd::SBankData d;
    std::string why;
    ASSERT_TRUE(Snd::ReadBank(b.data(), b.size(), d, why)) << why;
    // Comparing bytes also covers the lines with no check of their own below, such as the param,
    // the switch and the state binding.
    EXPECT_EQ(Snd::WriteBank(d), b);
    ASSERT_EQ(d.media.size(), 1u);
    EXPECT_EQ(d.media[0].uRate, 24000u);
    // 10 ms at 24000 Hz is 240 samples.
    EXPECT_EQ(d.media[0].samples.size(), 240u);
    ASSERT_EQ(d.dialogues.size(), 1u);
    EXPECT_EQ(d.dialogues[0].paths[0].auArgs[1], 0u);  // the wildcard
    // play, stop and state on one event line each become an action in the same list.
    EXPECT_EQ(d.events[0].actions.size(), 3u);
}

TEST(BankFormat, DamagedBanksAreRefusedWithAReason) {
    const std::vector<u8> good = CompileBank(kOneEvent);
    struct Case {
        const char* what;
        size_t at;
        u32 value;
        const char* reason;
    };
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    u32 nanBits;
    // Copies the bit pattern, since a cast would convert the value; Put32 can then write the NaN
    // like any integer.
    std::memcpy(&nanBits, &nan, 4);
    // Each case replaces one 32-bit field of the good bank. The oversized counts claim far more
    // records than 84 bytes can hold, and an event count of 2 asks for a second event after the
    // data ends.
    const Case cases[] = {
        {"magic", 0, 0x4B4E4254, "not a sound bank"},
        {"version", 4, 2, "unsupported bank version"},
        {"sound count", 16, 0xFFFFFFFF, "truncated"},
        {"event count", 24, 2, "truncated"},
        {"media count", 12, 1, "media"},
        {"source kind", 40, 9, "unknown source kind"},
        {"gain", 48, nanBits, "finite"},
        {"binding count", 56, 0x10000000, "truncated"},
        {"event target", 76, 0xDEAD, "unknown target"},
        {"action kind", 72, 7, "unknown action"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<u8> b = good;
        Put32(b, c.at, c.value);
        Snd::SBankData d;
        std::string why;
        EXPECT_FALSE(Snd::ReadBank(b.data(), b.size(), d, why));
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        // A refusal must leave the output empty, even when the fault lies in the last record and
        // the sound before it was sound.
        EXPECT_TRUE(d.sounds.empty() && d.events.empty());
    }
    // Every truncation, and trailing bytes.
    for (size_t n = 0; n < good.size(); ++n) {
        Snd::SBankData d;
        std::string why;
        // Lengths 0 to 83 must all fail; only the full 84 bytes make a bank.
        EXPECT_FALSE(Snd::ReadBank(good.data(), n, d, why)) << n;
    }
    std::vector<u8> longer = good;
    longer.push_back(0);
    Snd::SBankData d;
    std::string why;
    EXPECT_FALSE(Snd::ReadBank(longer.data(), longer.size(), d, why));
    EXPECT_NE(why.find("trailing"), std::string::npos);
}

TEST(BankSource, ErrorsNameTheLine) {
    struct Case {
        const char* src;
        const char* error;
    };
    // The expected text is matched as a substring, and line numbers count from 1. The curve
    // 5:0,1:0 is refused because its second point lies before its first.
    const Case cases[] = {
        {"bank B\nsound S media=nothing", "line 2: unknown tone 'nothing'"},
        {"bank B\n\nevent E play=Missing", "names unknown target"},
        {"widget W", "line 1: unknown line kind 'widget'"},
        {"sound S", "line 1: sound without a source"},
        {"tone t freq=abc", "line 1: bad tone attribute 'freq'"},
        {"sound S input bind=P:5:0,1:0", "curve out of order"},
        {"dialogue D args=2 path=a:S", "path"},
        {"sound S input\nsound S input", "duplicate sound"},
    };
    for (const Case& c : cases) {
        Snd::SBankData d;
        std::string why;
        EXPECT_FALSE(Snd::CompileBankSource(c.src, d, why)) << c.src;
        EXPECT_NE(why.find(c.error), std::string::npos) << why;
    }
}

class BankLoading : public AudioFixture {};

TEST_F(BankLoading, ARefusedBankNamesItsFileAndRegistersNothing) {
    CLogCapture log;
    std::vector<u8> broken = CompileBank("bank Broken\nsound S input\nevent Play_Broken play=S\n");
    // Only the end is missing, so a loader that registered records as it read them would already
    // have taken the sound.
    broken.resize(broken.size() - 3);
    WriteBytes(File("audio/broken.bnk"), broken);
    StartAudio({{"good.bnk", "bank Good\nsound S input\nevent Play_Good play=S\n"}});
    EXPECT_EQ(Snd::GetLoadedBankCount(), 1u);
    Snd::UniqueId id = 0;
    EXPECT_EQ(Snd::LoadBank("broken.bnk", id), Snd::RESULT_FAIL);
    EXPECT_TRUE(log.Contains("\"broken.bnk\" refused"));
    EXPECT_FALSE(Snd::HasEvent(Snd::HashName("Play_Broken")));
    EXPECT_EQ(Snd::LoadBank("absent.bnk", id), Snd::RESULT_FAIL);
    EXPECT_TRUE(log.Contains("\"absent.bnk\" could not be opened"));
    // A bank whose ids are already loaded is refused whole.
    WriteBytes(File("audio/clash.bnk"), CompileBank("bank Clash\nsound T input\nevent Play_New play=T\nevent Play_Good play=T\n"));
    EXPECT_EQ(Snd::LoadBank("clash.bnk", id), Snd::RESULT_FAIL);
    // Play_New clashes with nothing and comes before the clashing event, so its absence shows that
    // no part of the bank was kept.
    EXPECT_FALSE(Snd::HasEvent(Snd::HashName("Play_New")));
    EXPECT_EQ(Snd::GetLoadedBankCount(), 1u);
    // With all records free again, neither the refused loads nor the good one still holds a file.
    EXPECT_EQ(AudioFiles::FreeRecords(), kAudioFileRecords);
    // Unloading stops its voices and forgets its events.
    EXPECT_TRUE(AudioManager::Get()->PostEventById(10, Snd::HashName("Play_Good")));
    EXPECT_EQ(Snd::GetActiveVoiceCount(), 1u);
    // A bank is unloaded by the hash of the name on its bank line, here Good, not by its file name
    // good.bnk.
    EXPECT_EQ(Snd::UnloadBank(Snd::HashName("Good")), Snd::RESULT_SUCCESS);
    EXPECT_EQ(Snd::GetActiveVoiceCount(), 0u);
    EXPECT_FALSE(Snd::HasEvent(Snd::HashName("Play_Good")));
}

}  // namespace
