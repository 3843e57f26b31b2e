// The chart element pool: shares of one block by kind, the bounded arrays
// over them, the chord records and the limits a chart must keep.
#include "game/rules/markup_pool.h"

#include "game/chart/xmk_file.h"
#include "game/chart/xmk_source.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks how CMarkupPool divides one block of pointers among numbered element kinds, how the
// arrays over those shares fill, and how charts are measured against the limits. Assign gives a
// kind the next free stretch of the block, GetArray wraps it, and Push stores a pointer and writes
// the index into the element. The elements themselves stay with the caller. Chord records then
// name their gems by index into such an array. The last test compiles chart text and counts the
// gems and chords of the result.
TEST(MarkupPool, TheBlockHoldsOnePointerPerEntryOnThisMachine) {
    ASSERT_EQ(sizeof(void*), 8u) << "these figures are for 64-bit pointers";
    EXPECT_EQ(CMarkupPool::kBlockBytes, 38975u * sizeof(void*));
    EXPECT_EQ(CMarkupPool::kBlockBytes, 311800u);
    CMarkupPool pool(nullptr);
    ASSERT_TRUE(pool.Assign(0));
    ASSERT_TRUE(pool.Assign(1));
    // Kind 1 starts right after kind 0's 30000 pointers.
    const auto* a = pool.GetSlot(0);
    const auto* b = pool.GetSlot(1);
    EXPECT_EQ(reinterpret_cast<const char*>(b->m_ppStorage) - reinterpret_cast<const char*>(a->m_ppStorage),
              std::ptrdiff_t(30000 * sizeof(void*)));
}

TEST(MarkupPool, AllKindsInOrderFillTheBlockAndASecondKindZeroFindsNoRoom) {
    CMarkupPool pool(reinterpret_cast<void*>(0x1234));
    EXPECT_EQ(pool.GetOwner(), reinterpret_cast<void*>(0x1234));
    // Shares are handed out in the order of the calls, and the twenty kinds together use exactly
    // the 38975 entries.
    for (i32 kind = 0; kind < 20; ++kind) {
        SCOPED_TRACE(kind);
        ASSERT_TRUE(pool.Assign(kind));
        const auto* s = pool.GetSlot(kind);
        EXPECT_EQ(s->m_iKind, kind);
        EXPECT_EQ(s->m_uCapacity, CMarkupPool::kCapacities[kind]);
        EXPECT_EQ(s->m_ppStorage == nullptr, kind == 17 || kind == 18) << "only kinds 17 and 18 take no storage";
    }
    EXPECT_EQ(pool.GetEntriesUsed(), 38975u);
    // Asks for another 30000 entries when none are left. Assign still returns true, so the null
    // storage is the only sign that there was no room.
    ASSERT_TRUE(pool.Assign(0));
    EXPECT_EQ(pool.GetSlot(0)->m_ppStorage, nullptr);
    EXPECT_EQ(pool.GetSlot(0)->m_uCapacity, 30000u) << "the slot still records its capacity";
    GemRecord gem;
    // The array is empty and its capacity is 30000, so Push must look at the storage too; a test
    // of the count alone would let it write through null.
    EXPECT_EQ(pool.GetArray<GemRecord>(0).Push(&gem), nullptr);

    pool.Reset();
    EXPECT_EQ(pool.GetEntriesUsed(), 0u);
    // Reset empties the slots but keeps all twenty; one without a kind shows -1.
    EXPECT_EQ(pool.GetSlotCount(), 20u);
    EXPECT_EQ(pool.GetSlot(5)->m_iKind, -1);
    EXPECT_EQ(pool.GetSlot(5)->m_ppStorage, nullptr);
    ASSERT_TRUE(pool.Assign(0));
    EXPECT_NE(pool.GetSlot(0)->m_ppStorage, nullptr) << "a reset frees the shares again";
}

TEST(MarkupPool, KindsOutsideTheTableAreRefused) {
    CMarkupPool pool(nullptr);
    EXPECT_FALSE(pool.Assign(-1));
    EXPECT_FALSE(pool.Assign(20));
    EXPECT_EQ(pool.GetSlot(20), nullptr);
    EXPECT_EQ(pool.GetEntriesUsed(), 0u);
}

TEST(MarkupPool, PushNumbersElementsAndRefusesPastTheCapacity) {
    CMarkupPool pool(nullptr);
    ASSERT_TRUE(pool.Assign(5));  // 25 entries
    BoundedArray<GemRecord> gems = pool.GetArray<GemRecord>(5);
    ASSERT_EQ(gems.m_uCapacity, 25u);
    // One element more than fits, for the push that must fail. The vector never grows, so the
    // stored pointers stay valid.
    std::vector<GemRecord> storage(26);
    for (u32 i = 0; i < 25; ++i) {
        // 999 is none of the indices 0 to 24, so the check below proves that Push wrote the word.
        storage[i].m_uId = 999;
        ASSERT_EQ(gems.Push(&storage[i]), &storage[i]);
        EXPECT_EQ(storage[i].m_uId, i) << "the first word becomes the index";
    }
    storage[25].m_uId = 777;
    EXPECT_EQ(gems.Push(&storage[25]), nullptr);
    EXPECT_EQ(gems.Count(), 25u);
    EXPECT_EQ(storage[25].m_uId, 777u) << "a refused element is not written";
    EXPECT_EQ(gems.Get(24), &storage[24]);
    EXPECT_EQ(gems.Get(25), nullptr) << "index count reads nothing";
    EXPECT_EQ(gems.Push(nullptr), nullptr);

    // Kind 6 starts where kind 5 ends: the 26th push did not reach into it.
    ASSERT_TRUE(pool.Assign(6));
    EXPECT_EQ(pool.GetSlot(6)->m_ppStorage[0], nullptr);
}

TEST(MarkupPool, ChordRecordsCountAndIndexTheirGems) {
    // A first index of 0xFFFF marks an empty chord, whatever the offsets say. Otherwise gem 0 is
    // the first index and gem i adds offset i-1: 10 with offset 3 gives 13. The count is one plus
    // the offsets before the first 255, yet the lookup judges each offset alone, so in the last
    // case gem 3 is 7 + 3 = 10 although the count is 2.
    struct {
        u16 first;
        std::vector<u8> offsets;
        u32 count;
        std::vector<i32> indexes;  // gems 0-5
    } cases[] = {
        {0xFFFF, {3, 255, 255, 255, 255}, 0, {-1, -1, -1, -1, -1, -1}},
        {10, {255, 255, 255, 255, 255}, 1, {10, -1, -1, -1, -1, -1}},
        {10, {3, 255, 255, 255, 255}, 2, {10, 13, -1, -1, -1, -1}},
        {7, {1, 2, 3, 4, 5}, 6, {7, 8, 9, 10, 11, 12}},
        {7, {1, 255, 3, 255, 255}, 2, {7, 8, -1, 10, -1, -1}},  // counting stops at the first 255
    };
    for (const auto& c : cases) {
        SChordRecord r;
        r.m_uFirst = c.first;
        for (u32 i = 0; i < 5; ++i) r.m_auOffsets[i] = c.offsets[i];
        SCOPED_TRACE(c.first);
        EXPECT_EQ(r.GetGemCount(), c.count);
        for (u32 i = 0; i < 6; ++i) EXPECT_EQ(GemIndexTable::Lookup(r, i), c.indexes[i]) << i;
        // One first gem and five offsets make six at most, so index 6 is out of range.
        EXPECT_EQ(GemIndexTable::Lookup(r, 6), -1);
    }
}

TEST(MarkupPool, ASustainGemMakesASustainChordAndGemsOutsideTheArrayDoNot) {
    CMarkupPool pool(nullptr);
    ASSERT_TRUE(pool.Assign(0));
    BoundedArray<GemRecord> gems = pool.GetArray<GemRecord>(0);
    GemRecord g[3];
    // The extra low bits show that the sustain bit is tested by itself and not by comparing the
    // whole word.
    g[2].m_uFlags = GemRecord::kSustainBit | 5;
    for (GemRecord& r : g) gems.Push(&r);

    SChordRecord chord;
    chord.m_uFirst = 0;
    // First 0 plus offset 2 leads to gem 2, the one with the bit.
    chord.m_auOffsets[0] = 2;
    EXPECT_TRUE(ChordHasSustainGem(chord, gems));
    chord.m_auOffsets[0] = 1;
    EXPECT_FALSE(ChordHasSustainGem(chord, gems));
    chord.m_auOffsets[0] = 9;  // gem 9 does not exist
    // Index 9 lies within the capacity of 30000 but past the three gems pushed, so the count has
    // to be the bound.
    EXPECT_FALSE(ChordHasSustainGem(chord, gems));
}

TEST(MarkupPool, ChartsBeyondTheTablesAreRefusedWithTheirCounts) {
    // Both limits are inclusive: exactly 30000 gems and 7500 chords fit, and one more of either is
    // refused.
    struct {
        u32 gems, chords;
        bool fits;
        const char* message;
    } cases[] = {
        {30000, 7500, true, ""},
        {30001, 10, false, "chart refused: 30001 gems, the gem table holds 30000"},
        {100, 7501, false, "chart refused: 7501 chords in one difficulty, the chord table holds 7500"},
    };
    for (const auto& c : cases) {
        CFixedString<128> error;
        EXPECT_EQ(ChordTableLimits::CheckChart(c.gems, c.chords, &error), c.fits);
        EXPECT_STREQ(error.c_str(), c.message);
    }
    CFixedString<128> error;
    // The check needs no pool, only the kind's capacity, so a chart can be measured before
    // anything is assigned.
    EXPECT_TRUE(CMarkupPool::CheckFits(10, 5120, &error));
    EXPECT_FALSE(CMarkupPool::CheckFits(10, 5121, &error));
    EXPECT_STREQ(error.c_str(), "chart holds 5121 elements of kind 10; at most 5120 fit");
    EXPECT_FALSE(CMarkupPool::CheckFits(21, 1, &error));
    EXPECT_STREQ(error.c_str(), "chart element kind 21 does not exist");
}

}  // namespace

namespace {

// A chart of gem events: per time, the ids given.
SXmkHeaderBlock* Chart(std::vector<u8>& bytes, const std::vector<std::pair<f32, u32>>& gems) {
    std::string src = "tempo tick=0 usq=500000\ntimesig tick=0 measure=1 sig=4/4\n";
    // std::to_string writes six decimals, which keeps times 0.01 apart distinct and the two notes
    // of a chord equal.
    for (const auto& g : gems) src += "event start=" + std::to_string(g.first) + " type=" + std::to_string(g.second) + "\n";
    std::string error;
    EXPECT_TRUE(CompileXmkSource(src, bytes, error)) << error;
    // Static so that the returned pointer outlives the call. All calls share this one header, so a
    // chart is good only until the next is built.
    static SXmkHeaderBlock header;
    header = SXmkHeaderBlock();
    EXPECT_EQ(XmkFixup(bytes.data(), bytes.size(), header).m_eStatus, EXmkStatus::OK);
    return &header;
}

TEST(ChartLimits, TheGemsAndChordsOfALoadedChartAreCounted) {
    std::vector<u8> bytes;
    // 7501 chords of two gems in one difficulty: too many chords.
    std::vector<std::pair<f32, u32>> gems;
    // Ids 5 and 6 at one time form one chord. The 15002 gems stay below 30000, so only the chord
    // limit is broken.
    for (u32 i = 0; i < 7501; ++i) {
        gems.push_back({i * 0.01f, 5});
        gems.push_back({i * 0.01f, 6});
    }
    CFixedString<128> error;
    EXPECT_FALSE(ChordTableLimits::CheckChartEvents(*Chart(bytes, gems), &error));
    EXPECT_STREQ(error.c_str(), "chart refused: 7501 chords in one difficulty, the chord table holds 7500");
    // The same notes spread over two difficulties fit.
    for (u32 i = 0; i < gems.size(); i += 2) gems[i].second = 23;
    // Id 5 has become 23, so each time now has one note in each of two difficulties. The 14000
    // events left make 7000 chords in each, under the limit of 7500, which is not applied to their
    // sum.
    gems.resize(2 * 7000);
    EXPECT_TRUE(ChordTableLimits::CheckChartEvents(*Chart(bytes, gems), &error));
    // Other events are no gems.
    std::vector<std::pair<f32, u32>> other(30001, {1.0f, 3});
    // If type 3 counted as a gem, 30001 of them would be one too many.
    EXPECT_TRUE(ChordTableLimits::CheckChartEvents(*Chart(bytes, other), &error));
}

}  // namespace
