// The zeruzevura profile in the online user storage: its stored form word
// by word, its two paths, the reader and writer over the real mount, and
// the store the game's model holders use.
#include "game/config/score_config.h"
#include "game/rules/player_entries.h"
#include "multiplayer/zeruzevuras/zeruzevura_profile.h"
#include "storage/fs/file_request.h"
#include "tests/zeruzevura/storage_fixture.h"

#include <cstring>
#include <random>

namespace {

// Checks a skill record of 4945 little-endian words on its way from memory to stored bytes and
// back. The tests build a profile, pack it with Bytes and compare single words or the whole string
// with what the mount holds. Transfers are asynchronous: a read or write puts an entry in the
// shared helper, and its outcome can be checked once PumpUntilIdle or Pump has driven that helper.
// The fixture sets the streak settings first, because a new profile takes two of its words from
// them. The later tests run the same transfers through the store and the model holders.
u32 Bits(f32 f) {
    u32 u;
    std::memcpy(&u, &f, 4);
    return u;
}
// Word i of stored bytes, least significant byte first.
u32 WordAt(const std::string& bytes, u32 i) {
    u32 v = 0;
    // The cast to u8 comes first because char may be signed: a stored 0xFF would otherwise widen
    // to 0xFFFFFFFF and spill into the bytes above it. Bytes 0B 00 00 00 give 11. The caller keeps
    // i below a quarter of the size, as the length is not checked here.
    for (u32 b = 0; b < 4; ++b) v |= u32(u8(bytes[4 * i + b])) << (8 * b);
    return v;
}
// Comparing packed strings instead of fields makes a difference in any stored word show, including
// the ones a test never names.
std::string Bytes(const SZeruzevuraSkillModel& m) { return m.Pack(); }

class ProfileTest : public UserStorageTest {
protected:
    // The base fixture comes up first. The old streak values are saved before they are replaced,
    // since the config outlives the test and later tests would otherwise inherit 6 and 4.
    void SetUp() override {
        UserStorageTest::SetUp();
        CStreakConfig* streak = StreakConfig::Create();
        saved[0] = streak->StreakPerMultiplierLevel;
        saved[1] = streak->MaxMultiplier;
        // These two values must be in place before a profile is built: the word table below
        // expects them as words 9 and 10 of a fresh one.
        streak->StreakPerMultiplierLevel = 6;
        streak->MaxMultiplier = 4;
    }
    void TearDown() override {
        // Relies on Create handing back the same config that SetUp changed. The values go back
        // before the base fixture is torn down.
        CStreakConfig* streak = StreakConfig::Create();
        streak->StreakPerMultiplierLevel = saved[0];
        streak->MaxMultiplier = saved[1];
        UserStorageTest::TearDown();
    }
    // A profile whose every part holds a value of its own.
    static CZeruzevuraProfile Marked() {
        // The fixed seed makes the random pattern rates repeatable, so two separate calls of
        // Marked pack to equal bytes. Tests depend on this when they store one copy and compare
        // with another.
        CZeruzevuraProfile p(77);
        p.m_fWeight = 3.5f;
        p.m_fStreak = 12.25f;
        p.m_fVantaDuration = 6.5f;
        p.m_uLevel = 14;
        p.m_uPlayerCardId = 901;
        p.m_uHighwayId = 902;
        p.m_auModifiers[0] = 2;
        p.m_auModifiers[3] = 5;
        p.m_afSectionRates[0] = 0.125f;
        // The last of the 500 section rates. The array starts at word 19, so this lands in word
        // 518, right before the difficulty shares; an array of the wrong length would move it.
        p.m_afSectionRates[499] = 0.875f;
        p.m_afDifficultyShares[2] = 0.75f;
        // The transition rates are a flat table of 64 by 64. Row 3, column 5 is entry 197, which
        // is word 588 + 197 = 785 of the record.
        p.m_afTransitionRates[64 * 3 + 5] = 0.0625f;
        p.m_afScorePerReference[4] = 1.5f;
        p.m_iVantaPowerId = 31;
        p.m_auPlayerValues[0] = 17;
        p.m_auPlayerValues[1] = 88;
        return p;
    }
    u32 saved[2] = {};
};

TEST_F(ProfileTest, AFreshProfileHoldsTheDefaultsWordByWord) {
    const std::string b = Bytes(CZeruzevuraProfile(5));
    ASSERT_EQ(b.size(), 19780u);
    struct SWord {
        u32 index;
        u32 value;
    };
    // Arrays are probed at their first and last words, so that a wrong length or offset shows at
    // the boundary: 588 and 4683 enclose the 4096 transition rates, 4684 and 4688 the five scores
    // per reference. Word 4689 is the vanta power id, whose default of -1 is stored as 0xFFFFFFFF.
    const SWord words[] = {
        {0, 11u},          {1, 0u},           {2, Bits(10.0f)},   {3, Bits(100.0f)}, {4, Bits(2.0f)},
        {5, Bits(2.0f)},   {6, 0u},           {7, Bits(10.0f)},   {8, Bits(4.0f)},   {9, 6u},
        {10, 4u},          {11, Bits(2.0f)},  {12, 1u},           {13, 787u},        {14, 573u},
        {15, 1u},          {18, 1u},          {19, 0u},           {518, 0u},         {519, 0u},
        {522, 0u},         {523, Bits(0.01f)}, {588, Bits(0.5f)}, {4683, Bits(0.5f)}, {4684, Bits(1.0f)},
        {4688, Bits(1.0f)}, {4689, 0xFFFFFFFFu}, {4690, 0u},      {4691, 0u},        {4944, 0u},
    };
    for (const SWord& w : words) EXPECT_EQ(WordAt(b, w.index), w.value) << "P[" << w.index << "]";
    // The pattern rates are the generator's words in order, times 2^-32.
    std::mt19937 reference(5);
    // Compares bit patterns, so the order of the operations matters: each 32-bit word is first
    // rounded to f32 and then scaled. The generator has the profile's own seed, 5, and any extra
    // draw before these 64 would shift the whole sequence.
    for (u32 i = 0; i < 64; ++i)
        EXPECT_EQ(WordAt(b, 524 + i), Bits(f32(u32(reference())) * (1.0f / 4294967296.0f))) << i;
    // Two fresh profiles differ only in their pattern rates.
    const std::string other = Bytes(CZeruzevuraProfile(6));
    for (u32 i = 0; i < 4945; ++i) {
        // Words 524 to 587 are the 64 pattern rates, the one part that depends on the seed. ASSERT
        // ends the test at the first difference instead of reporting thousands.
        if (i < 524 || i >= 588) {
            ASSERT_EQ(WordAt(b, i), WordAt(other, i)) << i;
        }
    }
    EXPECT_NE(b.substr(524 * 4, 256), other.substr(524 * 4, 256));
}

TEST_F(ProfileTest, TheWriterStoresTheRecordByteForByte) {
    const CZeruzevuraProfile p = Marked();
    CZeruzevuraProfileWriter writer("");
    // A return of 1 means only that the upload has been queued. The file and the final status can
    // be checked after the pump.
    ASSERT_EQ(writer.WriteAs(p, 42), 1u);
    ASSERT_TRUE(PumpUntilIdle());
    EXPECT_FALSE(writer.IsBusy());
    EXPECT_EQ(writer.GetLastStatus(), 0u);
    std::string stored;
    ASSERT_TRUE(Get("/UserStorage/ZeruzevuraProfile?userid=42&visibility=public", stored));
    ASSERT_EQ(stored.size(), 19780u);
    // Explicit little-endian words, by hand.
    const std::string head("\x0B\x00\x00\x00\x00\x00\x60\x40\x00\x00\x44\x41", 12);  // 11, 3.5, 12.25
    EXPECT_EQ(stored.substr(0, 12), head);
    struct SWord {
        u32 index;
        u32 value;
    };
    const SWord words[] = {{8, Bits(6.5f)},      {12, 14u},           {13, 901u},          {14, 902u},
                           {15, 2u},             {18, 5u},            {19, Bits(0.125f)},  {518, Bits(0.875f)},
                           {521, Bits(0.75f)},   {588 + 197, Bits(0.0625f)}, {4688, Bits(1.5f)},
                           {4689, 31u},          {4690, 17u},         {4691, 88u},         {4692, 0u}};
    for (const SWord& w : words) EXPECT_EQ(WordAt(stored, w.index), w.value) << "P[" << w.index << "]";
    // The sampled words locate a layout error; this last comparison covers the words they skip.
    EXPECT_EQ(stored, Bytes(p));
}

TEST_F(ProfileTest, TheReaderTakesOnlyAWholeRecord) {
    const std::string good = Bytes(Marked());
    std::string version10 = good;
    // Changes the low byte of the version word, 11 to 10, and leaves the size alone. The reader
    // judges the size only, so this record is still taken with code 0 and its old version word
    // ends up in the destination.
    version10[0] = 10;
    struct SCase {
        const char* name;
        bool present;
        std::string file;
        u32 code;
        bool taken;
    };
    const SCase cases[] = {
        {"current record", true, good, 0, true},
        {"record of version 10", true, version10, 0, true},
        {"one byte short", true, good.substr(0, 19779), FILE_READ_FAILED, false},
        {"one byte long", true, good + "x", FILE_READ_FAILED, false},
        {"empty file", true, "", FILE_READ_FAILED, false},
        {"missing file", false, "", FILE_NOT_OPENED, false},
    };
    for (const SCase& c : cases) {
        const char* path = "/UserStorage/ZeruzevuraProfile?userid=42";
        // Each case starts without a file. Otherwise the missing-file case would find the record
        // left by the case before it.
        std::filesystem::remove(Native(path));
        if (c.present) Put(path, c.file);
        CZeruzevuraProfile destination(1);
        // The destination has to come through a failed read unchanged, so its bytes are kept from
        // before the read.
        const std::string before = Bytes(destination);
        CZeruzevuraProfileReader reader("", 42);
        ASSERT_EQ(reader.Read(&destination), 1u) << c.name;
        // 99 is none of the expected codes, so the later check cannot pass on a value that Poll
        // never wrote. Poll returns 0 while the read runs and 1 once it has ended.
        u32 code = 99;
        EXPECT_EQ(reader.Poll(code), 0u) << c.name;
        ASSERT_TRUE(PumpUntilIdle()) << c.name;
        ASSERT_EQ(reader.Poll(code), 1u) << c.name;
        EXPECT_EQ(code, c.code) << c.name;
        if (c.taken)
            EXPECT_EQ(Bytes(destination), c.file) << c.name;
        else
            EXPECT_EQ(Bytes(destination), before) << c.name;
        // A short, long or empty file counts as a failed transfer. A missing file does not,
        // although it too leaves the destination as it was, so callers can tell the two apart.
        EXPECT_EQ(CZeruzevuraProfile::IsFailedTransfer(code), c.code == FILE_READ_FAILED) << c.name;
    }
}

TEST_F(ProfileTest, TheProfileLoadTellsRecordsApart) {
    const std::string good = Bytes(Marked());
    std::string other = good;
    // A higher version than the current 11, with the size still right.
    other[0] = 12;
    struct SCase {
        const char* name;
        std::string bytes;
        CZeruzevuraProfile::ELoad load;
    };
    const SCase cases[] = {{"current", good, CZeruzevuraProfile::kLoaded},
                           {"version 12", other, CZeruzevuraProfile::kOtherVersion},
                           {"short", good.substr(0, 100), CZeruzevuraProfile::kWrongSize},
                           {"long", good + good, CZeruzevuraProfile::kWrongSize}};
    for (const SCase& c : cases) {
        CZeruzevuraProfile p(9);
        const std::string before = Bytes(p);
        EXPECT_EQ(p.Load(reinterpret_cast<const u8*>(c.bytes.data()), c.bytes.size()), c.load) << c.name;
        // Only a wrong size leaves the profile alone. Another version is still copied in whole, so
        // a caller must look at the result or at IsCurrentVersion before using the fields.
        EXPECT_EQ(Bytes(p), c.load == CZeruzevuraProfile::kWrongSize ? before : c.bytes) << c.name;
        // After a wrong size the profile still holds its own fresh contents, which is why it still
        // reports the current version.
        EXPECT_EQ(p.IsCurrentVersion(), c.load != CZeruzevuraProfile::kOtherVersion) << c.name;
    }
}

TEST_F(ProfileTest, TouchAndGuitarProfilesHaveTheirOwnPaths) {
    // The flag chooses the prefix that goes before the file name: "Touch" for true, nothing for
    // false.
    CZeruzevuraProfileWriter touch(CZeruzevuraProfile::PrefixFor(true));
    ASSERT_EQ(touch.WriteAs(CZeruzevuraProfile(3), 42), 1u);
    EXPECT_STREQ(touch.GetPath(), "/UserStorage/TouchZeruzevuraProfile?userid=42&visibility=public");
    ASSERT_TRUE(PumpUntilIdle());
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "userstorage/42/public/touchzeruzevuraprofile"));
    // Declared before the reader, so it outlives the reader that was given its address.
    CZeruzevuraProfile destination(1);
    CZeruzevuraProfileReader guitar(CZeruzevuraProfile::PrefixFor(false), 42);
    guitar.Read(&destination);
    EXPECT_STREQ(guitar.GetPath(), "/UserStorage/ZeruzevuraProfile?userid=42");
    // The touch upload was pumped to its end above, so the single entry must be the read just
    // started.
    ASSERT_EQ(helper->GetCount(), 1u);
    EXPECT_STREQ(helper->GetEntry(0).m_szPath.c_str(), "/UserStorage/ZeruzevuraProfile?userid=42");
    EXPECT_EQ(helper->GetEntry(0).m_uCaller, CZeruzevuraProfileReader::kCallerWord);
    // The literal holds one backslash, which the path builder turns into a slash.
    EXPECT_STREQ(CZeruzevuraProfile::ReadPath("Tou\\ch", 5).c_str(), "/UserStorage/Tou/chZeruzevuraProfile?userid=5");
}

TEST_F(ProfileTest, ASecondWriteWhileTheFirstRunsIsIgnoredAndNotCopied) {
    const CZeruzevuraProfile first = Marked();
    CZeruzevuraProfile second(123);
    second.m_uLevel = 3;
    CZeruzevuraProfileWriter writer("");
    ASSERT_EQ(writer.WriteAs(first, 7), 1u);
    EXPECT_TRUE(writer.IsBusy());
    // The refused write returns 0, adds no entry and leaves the writer's buffer alone. That buffer
    // belongs to the running upload; copying the second profile into it could store a mix of the
    // two.
    EXPECT_EQ(writer.WriteAs(second, 7), 0u);
    EXPECT_EQ(helper->GetCount(), 1u);
    EXPECT_EQ(std::memcmp(writer.GetBytes(), Bytes(first).data(), 19780), 0);
    ASSERT_TRUE(PumpUntilIdle());
    std::string stored;
    ASSERT_TRUE(Get("/UserStorage/ZeruzevuraProfile?userid=7&visibility=public", stored));
    EXPECT_EQ(stored, Bytes(first));
    // Once it has ended, the next one goes.
    EXPECT_EQ(writer.WriteAs(second, 7), 1u);
    ASSERT_TRUE(PumpUntilIdle());
    ASSERT_TRUE(Get("/UserStorage/ZeruzevuraProfile?userid=7&visibility=public", stored));
    EXPECT_EQ(stored, Bytes(second));
}

TEST_F(ProfileTest, NobodysProfileIsNeitherReadNorWritten) {
    // Both ids are refused before anything is queued: the calls return 0, nothing is busy and the
    // helper stays empty.
    for (u64 id : {CCorventUserID::kNull, CCorventUserID::kInvalid}) {
        CZeruzevuraProfile p(1);
        CZeruzevuraProfileReader reader("", id);
        EXPECT_EQ(reader.Read(&p), 0u);
        EXPECT_FALSE(reader.IsBusy());
        CZeruzevuraProfileWriter writer("");
        EXPECT_EQ(writer.WriteAs(p, id), 0u);
        EXPECT_EQ(helper->GetCount(), 0u);
    }
    // Without the online user service there is no signed-in player.
    CZeruzevuraProfileWriter writer("");
    EXPECT_EQ(writer.Write(CZeruzevuraProfile(1)), 0u);
    EXPECT_EQ(helper->GetCount(), 0u);
}

TEST_F(ProfileTest, AReadThatRunsRefusesAnotherAndACancelEndsIt) {
    Put("/UserStorage/ZeruzevuraProfile?userid=8", Bytes(Marked()));
    CZeruzevuraProfile destination(1);
    const std::string before = Bytes(destination);
    CZeruzevuraProfileReader reader("", 8);
    ASSERT_EQ(reader.Read(&destination), 1u);
    // One reader carries one read at a time. The refused call adds no second entry for the same
    // destination.
    EXPECT_EQ(reader.Read(&destination), 0u);
    ASSERT_EQ(helper->GetCount(), 1u);
    // Another caller's transfer of the same path stays.
    char other[4];
    FileTransferRequest foreign;
    foreign.m_szPath = reader.GetPath();
    // The foreign transfer has the same path but a buffer of its own. That buffer is the mark by
    // which the entry left after the cancel is recognised.
    foreign.m_tBuffer = SFileBuffer{other, sizeof other};
    OnlineFileTransferHelper::StartCheck(foreign);
    ASSERT_TRUE(helper->AddRequest(foreign));
    Pointer<IFileRequest> running = helper->GetEntry(0).m_pRequest;
    reader.Cancel();
    EXPECT_FALSE(reader.IsBusy());
    u32 code = 0;
    // A cancelled read counts as ended, so Poll returns 1 at once, without a pump, and gives the
    // cancel code.
    EXPECT_EQ(reader.Poll(code), 1u);
    EXPECT_EQ(code, u32(FILE_CANCELLED));
    ASSERT_EQ(helper->GetCount(), 1u);
    EXPECT_EQ(helper->GetEntry(0).m_tBuffer.pData, other);
    ASSERT_TRUE(PumpUntilIdle());
    // Checked after the pump, so that a late completion of the cancelled read would be noticed if
    // it still wrote here.
    EXPECT_EQ(Bytes(destination), before);
    // A new read works as before.
    ASSERT_EQ(reader.Read(&destination), 1u);
    ASSERT_TRUE(PumpUntilIdle());
    EXPECT_EQ(reader.GetLastResult(), 0u);
    EXPECT_EQ(Bytes(destination), Bytes(Marked()));
}

TEST_F(ProfileTest, AFullHelperEndsTheReadAsFailedAndTakesNoUpload) {
    // Fills every entry with a made-up request in the reading state, so that the helper has no
    // room left.
    for (u32 i = 0; i < OnlineFileTransferHelper::kCapacity; ++i) {
        FileTransferRequest r;
        r.m_uState = FileTransferRequest::kReading;
        r.m_pRequest = Pointer<IFileRequest>(new CFileRequest());
        ASSERT_TRUE(helper->AddRequest(r));
    }
    CZeruzevuraProfile p(1);
    CZeruzevuraProfileReader reader("", 4);
    // The full helper gives a result of its own, neither the 1 of a started read nor the 0 of a
    // refused one. The reader is left idle with a failed code, so an owner that polls does not
    // wait forever.
    EXPECT_EQ(reader.Read(&p), 32u);
    EXPECT_FALSE(reader.IsBusy());
    u32 code = 0;
    EXPECT_EQ(reader.Poll(code), 1u);
    EXPECT_TRUE(CZeruzevuraProfile::IsFailedTransfer(code));
    CZeruzevuraProfileWriter writer("");
    EXPECT_EQ(writer.WriteAs(p, 4), 0u);
    EXPECT_FALSE(writer.IsBusy());
    // The made-up requests are completed by hand so that the pump can empty the helper. The cast
    // holds because each entry is one of the CFileRequest objects added above; neither the read
    // nor the upload got in.
    for (u32 i = 0; i < helper->GetCount(); ++i)
        static_cast<CFileRequest*>(helper->GetEntry(i).m_pRequest.Get())->Complete();
    ASSERT_TRUE(PumpUntilIdle());
}

TEST_F(ProfileTest, FailedCodesAreTheOnesTheOwnersReplace) {
    // Runs past the highest listed code and checks the others as well: 0, for success, must not
    // count as failed, and neither must 1, 4, 6, 8, 10 or 11.
    for (u32 code = 0; code < 12; ++code)
        EXPECT_EQ(CZeruzevuraProfile::IsFailedTransfer(code),
                  code == 2 || code == 3 || code == 5 || code == 7 || code == 9)
            << code;
}

// The game's model holders reach the real storage through the store.
TEST_F(ProfileTest, TheHoldersDownloadAndUploadThroughTheStore) {
    const CZeruzevuraProfile stored = Marked();
    Put("/UserStorage/TouchZeruzevuraProfile?userid=21", Bytes(stored));
    // The holders keep the store's address, so it is declared before them and is destroyed after
    // them.
    CZeruzevuraProfileStore store;
    CZeruzevuraModelHolder holder(nullptr, 21, true, &store);
    holder.CreateModel(nullptr);
    holder.DownloadProfile();
    u32 status = 0;
    EXPECT_FALSE(holder.GetStatus(status));
    ASSERT_TRUE(Pump([&] {
        // PollDownload has to be called in each round: the holder is asked to fetch its result
        // here, and GetStatus returns false until there is one.
        holder.PollDownload();
        return holder.GetStatus(status);
    }));
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(Bytes(*holder.GetModel()), Bytes(stored));

    // A missing profile fails the download and keeps the model.
    CZeruzevuraModelHolder nobody(nullptr, 22, false, &store);
    nobody.CreateModel(nullptr);
    // Taken before the download starts, as the state the model must still have after the failure.
    const std::string fresh = Bytes(*nobody.GetModel());
    nobody.DownloadProfile();
    ASSERT_TRUE(Pump([&] {
        nobody.PollDownload();
        return nobody.GetStatus(status);
    }));
    EXPECT_EQ(status, 1u);
    EXPECT_EQ(Bytes(*nobody.GetModel()), fresh);

    // The store's upload lands under the public path.
    CZeruzevuraProfile own(5);
    ASSERT_TRUE(store.Upload("/UserStorage/ZeruzevuraProfile?userid=23&visibility=public", Bytes(own)));
    // Waits for the store and the helper both, so the file is read back after each has let go of
    // the upload.
    ASSERT_TRUE(Pump([&] { return store.GetActiveCount() == 0 && helper->GetCount() == 0; }));
    std::string uploaded;
    ASSERT_TRUE(Get("/UserStorage/ZeruzevuraProfile?userid=23&visibility=public", uploaded));
    EXPECT_EQ(uploaded, Bytes(own));
}

TEST_F(ProfileTest, TheStoreRefusesWhatItCannotCarry) {
    CZeruzevuraProfileStore store;
    // Five bytes are not a whole record, so the store refuses them. The slot count below shows
    // that this attempt took no slot.
    EXPECT_FALSE(store.Upload("/UserStorage/ZeruzevuraProfile?userid=1&visibility=public", "short"));
    std::string bytes;
    EXPECT_EQ(store.Poll(12345, bytes), u32(IZeruzevuraProfileStore::kFailed));
    // Equal paths are not merged: each call takes a slot and returns a non-zero handle until
    // kSlots are in use, and the next one gets 0.
    for (u32 i = 0; i < CZeruzevuraProfileStore::kSlots; ++i)
        EXPECT_NE(store.StartDownload("/UserStorage/ZeruzevuraProfile?userid=1"), 0u) << i;
    EXPECT_EQ(store.StartDownload("/UserStorage/ZeruzevuraProfile?userid=1"), 0u);
    EXPECT_EQ(store.GetActiveCount(), CZeruzevuraProfileStore::kSlots);
    ASSERT_TRUE(PumpUntilIdle());
    // The slots stop counting as active when their transfers end, even though no handle was
    // polled.
    EXPECT_EQ(store.GetActiveCount(), 0u);
}

// A store that goes while its transfers run takes them out of the helper.
TEST_F(ProfileTest, AStoreThatGoesTakesItsTransfersWithIt) {
    {
        CZeruzevuraProfileStore store;
        EXPECT_TRUE(store.Upload("/UserStorage/ZeruzevuraProfile?userid=5&visibility=public", Bytes(Marked())));
        EXPECT_NE(store.StartDownload("/UserStorage/ZeruzevuraProfile?userid=6"), 0u);
        EXPECT_EQ(helper->GetCount(), 2u);
    }
    EXPECT_EQ(helper->GetCount(), 0u);
    // One more update after the store has gone: an entry left behind would now work on memory that
    // no longer exists.
    helper->Update(0.016f);
}

}  // namespace
