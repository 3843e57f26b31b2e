// The skill model's reset contents, its packed form and the two holders
// that own a model.
#include "core/event/event_manager.h"
#include "game/config/score_config.h"
#include "game/rules/zeruzevura_model.h"
#include "game/session/players.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Resets, packs and unpacks the skill model, then drives a model holder against a profile store
// kept in memory. A reset depends on the seed and on two streak settings, which the fixture fixes
// for each test and restores afterwards, so equal seeds give equal bytes and models can be
// compared by their packed strings. The holder's downloads advance only when they are polled, so
// the test controls each step without a network or waiting. ReadWord and Bits give the raw words
// for checking the packed layout.
u32 ReadWord(const std::string& bytes, u32 offset) {
    u32 v = 0;
    // The cast to u8 comes first because char may be signed, and a byte such as 0xCD would then
    // widen with its upper bits set. The shifts put the lowest byte first whatever the host's byte
    // order.
    for (u32 i = 0; i < 4; ++i) v |= u32(u8(bytes[offset + i])) << (8 * i);
    return v;
}
// Copies the float's bits unchanged; a numeric cast would turn 0.25 into 0.
u32 Bits(f32 f) {
    u32 u;
    std::memcpy(&u, &f, 4);
    return u;
}

class SkillModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // SetUp and TearDown both reach the settings through Create, so saving and restoring works
        // only as long as it gives the same object each time.
        CStreakConfig* streak = StreakConfig::Create();
        saved[0] = streak->StreakPerMultiplierLevel;
        saved[1] = streak->MaxMultiplier;
        // A reset copies these two settings into the model, where the tests look for 7 and 5, also
        // at offsets 36 and 40 of the packed form.
        streak->StreakPerMultiplierLevel = 7;
        streak->MaxMultiplier = 5;
    }
    void TearDown() override {
        CStreakConfig* streak = StreakConfig::Create();
        streak->StreakPerMultiplierLevel = saved[0];
        streak->MaxMultiplier = saved[1];
    }
    std::unique_ptr<SZeruzevuraSkillModel> Fresh(u32 seed) {
        auto m = std::make_unique<SZeruzevuraSkillModel>();
        m->Reset(seed);
        return m;
    }
    u32 saved[2] = {};
};

TEST_F(SkillModelTest, AResetWritesEveryItemInOrder) {
    auto m = Fresh(1234);
    EXPECT_EQ(m->m_uVersion, 11u);
    EXPECT_TRUE(m->IsValid());
    EXPECT_EQ(m->m_fWeight, 0.0f);
    const f32 averages[7] = {m->m_fStreak, m->m_fScorePercent, m->m_fVantaActivations, m->m_fVantaMultiplier,
                             m->m_fVantaStatistic, m->m_fVantaDelay, m->m_fVantaDuration};
    const f32 expected[7] = {10.0f, 100.0f, 2.0f, 2.0f, 0.0f, 10.0f, 4.0f};
    for (u32 i = 0; i < 7; ++i) EXPECT_EQ(averages[i], expected[i]) << i;
    EXPECT_EQ(m->m_uStreakPerMultiplierLevel, 7u);
    EXPECT_EQ(m->m_uMaxMultiplier, 5u);
    EXPECT_EQ(m->m_fMultiplierSetting, 2.0f);
    EXPECT_EQ(m->m_uLevel, 1u);
    EXPECT_EQ(m->m_uPlayerCardId, 787u);
    EXPECT_EQ(m->m_uHighwayId, 573u);
    for (u32 v : m->m_auModifiers) EXPECT_EQ(v, 1u);
    for (f32 v : m->m_afSectionRates) ASSERT_EQ(v, 0.0f);
    for (u32 d = 0; d < 4; ++d) EXPECT_EQ(m->m_afDifficultyShares[d], 0.0f) << d;
    EXPECT_EQ(m->m_afDifficultyShares[4], 0.01f);
    // The table is the generator's output order, each word times 2^-32.
    std::mt19937 reference(1234);
    // The standard fixes the output of mt19937, so the table can be rebuilt here. The plain
    // division matches only for words below 0xFFFFFF80; from there on it rounds to 1.0, which the
    // model avoids.
    for (u32 i = 0; i < 64; ++i) EXPECT_EQ(m->m_afPatternRates[i], f32(u32(reference())) / 4294967296.0f) << i;
    for (f32 v : m->m_afTransitionRates) ASSERT_EQ(v, 0.5f);
    for (f32 v : m->m_afScorePerReference) EXPECT_EQ(v, 1.0f);
    EXPECT_EQ(m->m_iVantaPowerId, -1);
    EXPECT_EQ(m->m_auPlayerValues[0], 0u);
    EXPECT_EQ(m->m_auPlayerValues[1], 0u);
}

TEST_F(SkillModelTest, ResetsWithTheSameSeedAreIdenticalAndOthersAreNot) {
    const std::string a = Fresh(99)->Pack();
    EXPECT_EQ(a, Fresh(99)->Pack());
    EXPECT_NE(a, Fresh(100)->Pack());
    // A reset over a used model gives the same bytes as a fresh one.
    auto used = Fresh(5);
    // Leaves values behind that a reset does not produce; if Reset skipped either member, the
    // packed strings would differ.
    used->m_afTransitionRates[17] = 3.0f;
    used->m_auPlayerValues[1] = 9;
    used->Reset(99);
    EXPECT_EQ(used->Pack(), a);
}

TEST_F(SkillModelTest, RandomValuesStayBelowOne) {
    struct SCase {
        u32 word;
        f32 at_least;
    };
    // A float has 24 significant bits, so just below 2^32 the steps are 256 wide. 0xFFFFFF7F still
    // rounds down, to 0.99999994 after scaling, but 0xFFFFFF80 lies halfway and rounds up to 2^32,
    // which would give 1.0. The last two rows must therefore be held at the largest float below
    // one.
    const SCase cases[] = {{0u, 0.0f}, {0x80000000u, 0.5f}, {0xFFFFFF7Fu, 0.99999994f}, {0xFFFFFF80u, 0.99999994f},
                           {0xFFFFFFFFu, 0.99999994f}};
    for (const SCase& c : cases) {
        const f32 v = ZeruzevuraModel::UnitFromWord(c.word);
        EXPECT_LT(v, 1.0f) << std::hex << c.word;
        EXPECT_GE(v, c.at_least) << std::hex << c.word;
    }
    // Seed 508205's 36th word is 0xFFFFFFC9, whose product with 2^-32 is
    // exactly 1.0 in float.
    std::mt19937 reference(508205);
    u32 word = 0;
    for (u32 i = 0; i < 36; ++i) word = u32(reference());
    // These two assertions confirm the premise, so the checks on the model cannot pass merely
    // because the seed gives harmless words.
    ASSERT_EQ(word, 0xFFFFFFC9u);
    ASSERT_EQ(f32(word) * (1.0f / 4294967296.0f), 1.0f);
    auto m = Fresh(508205);
    for (f32 v : m->m_afPatternRates) {
        EXPECT_GE(v, 0.0f);
        EXPECT_LT(v, 1.0f);
    }
    // The 36th word lands at index 35, and it has to stay just under one rather than wrap round to
    // zero.
    EXPECT_GT(m->m_afPatternRates[35], 0.9999999f);
}

TEST_F(SkillModelTest, ThePackedFormIsLittleEndianInItemOrder) {
    auto m = Fresh(7);
    m->m_afSectionRates[0] = 0.25f;
    m->m_auPlayerValues[1] = 0xCDu;
    const std::string bytes = m->Pack();
    ASSERT_EQ(bytes.size(), 19780u);
    ASSERT_EQ(SZeruzevuraSkillModel::kPackedSize, 19780u);
    // The length is given because the text contains zero bytes and would otherwise end after the
    // first one. The float 10.0 is 0x41200000, so it appears as 00 00 20 41.
    const std::string head("\x0B\x00\x00\x00\x00\x00\x00\x00\x00\x00\x20\x41\x00\x00\xC8\x42", 16);
    EXPECT_EQ(bytes.substr(0, 16), head);  // version 11, 0, 10.0, 100.0
    struct SWord {
        u32 offset;
        u32 value;
    };
    // Many offsets mark the first or last word of an array, so a member added, dropped or moved
    // shifts a checked word. The 64 pattern rates start at 2096, the last is at 2096 + 63 * 4 =
    // 2348, and the transition rates follow at 2352. The final word at 19776 ends at 19780, the
    // full size.
    const SWord words[] = {
        {24, 0u},           {28, Bits(10.0f)},  {32, Bits(4.0f)},     {36, 7u},
        {40, 5u},           {44, Bits(2.0f)},   {48, 1u},             {52, 787u},
        {56, 573u},         {60, 1u},           {72, 1u},             {76, Bits(0.25f)},
        {2092, Bits(0.01f)}, {2096, Bits(m->m_afPatternRates[0])},  {2348, Bits(m->m_afPatternRates[63])},
        {2352, Bits(0.5f)}, {18732, Bits(0.5f)}, {18736, Bits(1.0f)}, {18752, Bits(1.0f)},
        {18756, 0xFFFFFFFFu}, {18760, 0u},      {18764, 0xCDu},       {19776, 0u},
    };
    for (const SWord& w : words) EXPECT_EQ(ReadWord(bytes, w.offset), w.value) << w.offset;

    SZeruzevuraSkillModel back;
    // The target was never reset, so all that matches afterwards came out of the bytes.
    ASSERT_TRUE(back.Unpack(reinterpret_cast<const u8*>(bytes.data()), u32(bytes.size())));
    EXPECT_EQ(back.Pack(), bytes);
    EXPECT_EQ(back.m_afPatternRates[63], m->m_afPatternRates[63]);
    EXPECT_EQ(back.m_iVantaPowerId, -1);
}

TEST_F(SkillModelTest, AProfileOfTheWrongSizeIsRefusedAndChangesNothing) {
    auto m = Fresh(3);
    const std::string before = m->Pack();
    std::string other = Fresh(4)->Pack();
    // The sizes are empty, one byte short, one byte over and a whole word over, so a longer
    // profile is refused as well and not just cut off.
    for (u32 size : {0u, 19779u, 19781u, 19784u}) {
        other.resize(size, '\0');
        EXPECT_FALSE(m->Unpack(reinterpret_cast<const u8*>(other.data()), size)) << size;
    }
    // Here the size is right and the null pointer alone is the reason to refuse.
    EXPECT_FALSE(m->Unpack(nullptr, SZeruzevuraSkillModel::kPackedSize));
    EXPECT_EQ(m->Pack(), before);
}

TEST(ZeruzevuraProfilePath, NamesTheProfileAndThePublicUpload) {
    // The user id is larger than 32 bits can hold. The profile name goes in front of the fixed
    // part, and an empty name simply leaves it out.
    EXPECT_STREQ(ZeruzevuraModel::ProfilePath("Touch", 12345678901ull, false).c_str(),
                 "/UserStorage/TouchZeruzevuraProfile?userid=12345678901");
    EXPECT_STREQ(ZeruzevuraModel::ProfilePath("", 7, true).c_str(),
                 "/UserStorage/ZeruzevuraProfile?userid=7&visibility=public");
}

// Online user storage kept in memory: downloads finish on the second poll.
class CMemoryProfileStore final : public IZeruzevuraProfileStore {
public:
    // Starting a download resets the poll count and gives the same handle each time, so the store
    // serves one download at a time.
    u32 StartDownload(const char* path) override {
        downloads.push_back(path);
        polls = 0;
        return 1;
    }
    // Ignores the handle and answers for the path started last. A missing file is reported on the
    // second poll too, so failure takes the same course as success.
    u32 Poll(u32, std::string& bytes) override {
        if (++polls < 2) return kPending;
        auto it = files.find(downloads.back());
        if (it == files.end()) return kFailed;
        bytes = it->second;
        return kDone;
    }
    bool Upload(const char* path, const std::string& bytes) override {
        files[path] = bytes;
        uploads.push_back(path);
        return true;
    }
    std::map<std::string, std::string> files;
    std::vector<std::string> downloads;
    std::vector<std::string> uploads;
    u32 polls = 0;
};

class CStepCounter final : public IZeruzevuraModelOwner {
public:
    void StepModel(SZeruzevuraSkillModel& m) override {
        ++steps;
        last = &m;
    }
    u32 steps = 0;
    SZeruzevuraSkillModel* last = nullptr;
};

TEST_F(SkillModelTest, TheProfileHolderCreatesStepsAndDownloadsItsModel) {
    CStepCounter owner;
    CMemoryProfileStore store;
    // The holder gets plain pointers to the owner and the store, which are declared before it and
    // so outlive it. The flag true goes with the name Touch, which then appears in the profile's
    // path.
    CZeruzevuraModelHolder holder(&owner, 42, true, &store);
    EXPECT_STREQ(holder.GetProfileName(), "Touch");
    EXPECT_FALSE(holder.IsModelValid());
    // Without a model an update must not reach the owner, which would otherwise be handed a null
    // model.
    holder.Update();
    EXPECT_EQ(owner.steps, 0u);

    holder.CreateModel(nullptr);
    ASSERT_NE(holder.GetModel(), nullptr);
    EXPECT_EQ(holder.GetModel()->Pack(), Fresh(0)->Pack()) << "created with seed 0";
    holder.Update();
    EXPECT_EQ(owner.steps, 1u);
    EXPECT_EQ(owner.last, holder.GetModel());

    // The model still exists but is no longer valid, as a reset writes 11 here; resetting makes it
    // usable again.
    holder.GetModel()->m_uVersion = 10;
    EXPECT_FALSE(holder.IsModelValid());
    holder.ResetModel(8);
    EXPECT_TRUE(holder.IsModelValid());

    auto stored = Fresh(77);
    store.files["/UserStorage/TouchZeruzevuraProfile?userid=42"] = stored->Pack();
    holder.DownloadProfile();
    // The status starts at 9, which is neither of the results expected later, so the 0 below must
    // have been written by GetStatus.
    u32 status = 9;
    EXPECT_FALSE(holder.GetStatus(status)) << "busy while the download runs";
    holder.PollDownload();
    EXPECT_FALSE(holder.GetStatus(status));
    // The store finishes on this second poll, and only then does the holder report a status and
    // take over the stored bytes.
    holder.PollDownload();
    EXPECT_TRUE(holder.GetStatus(status));
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(holder.GetModel()->Pack(), stored->Pack());

    // A profile that is not there leaves the model as it was.
    CZeruzevuraModelHolder other(&owner, 43, false, &store);
    other.CreateModel(nullptr);
    other.DownloadProfile();
    EXPECT_EQ(store.downloads.back(), "/UserStorage/ZeruzevuraProfile?userid=43");
    other.PollDownload();
    other.PollDownload();
    // A failed download also counts as finished: GetStatus answers true, and the status of 1 tells
    // it from success.
    EXPECT_TRUE(other.GetStatus(status));
    EXPECT_EQ(status, 1u);
    EXPECT_EQ(other.GetModel()->Pack(), Fresh(0)->Pack());

    holder.DestroyModel();
    EXPECT_EQ(holder.GetModel(), nullptr);
    EXPECT_FALSE(holder.IsModelValid());
}

}  // namespace
