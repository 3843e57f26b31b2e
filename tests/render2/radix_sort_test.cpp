/*
 * Fills a radix sort buffer, sorts it and reads the entries back, comparing them with orders
 * worked out by hand or with std::stable_sort. An entry is a single 64-bit word with the key above
 * an index field whose width is given to Setup, so key bits that do not fit are lost. The expected
 * orders rely on two rules: the key alone decides, and equal keys stay in the order they were
 * appended.
 */
#include "render/sort/radix_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {
std::vector<u32> SortedIndices(RadixSortBuffer& b) {
    b.Sort();
    std::vector<u32> out;
    for (u32 i = 0; i < b.Count(); ++i)
        out.push_back(b.Index(i));
    return out;
}
}  // namespace

TEST(RadixSortBuffer, KeysSortAscendingAndEqualKeysKeepAppendOrder) {
    RadixSortBuffer b;
    b.Setup(8, 20, 0xFFFFF);
    // Key 0 is at index 3, the 3s at 1 and 4, the 5s at 0 and 2.
    const u64 keys[] = {5, 3, 5, 0, 3};
    for (u32 i = 0; i < 5; ++i)
        b.Append(keys[i], i);
    EXPECT_EQ(SortedIndices(b), (std::vector<u32>{3, 1, 4, 0, 2}));
}

TEST(RadixSortBuffer, OnlyTheLowKeyBitsBelowTheIndexFieldTakePart) {
    // 20 index bits leave 44 key bits: keys 1 and 1 + 2^50 are equal.
    RadixSortBuffer b;
    b.Setup(4, 20, 0xFFFFF);
    b.Append(1ull + (1ull << 50), 0);
    b.Append(1ull, 1);
    // Bit 43 is the highest that still fits, so this key sorts last.
    b.Append(0ull + (1ull << 43), 2);
    EXPECT_EQ(SortedIndices(b), (std::vector<u32>{0, 1, 2}));
    // 25 index bits leave 39.
    RadixSortBuffer s;
    s.Setup(4, 25, 0x1FFFFFF);
    // Bit 39 is the first one lost, which leaves key 2.
    s.Append(2ull + (1ull << 39), 0);
    s.Append(1ull, 1);
    EXPECT_EQ(SortedIndices(s), (std::vector<u32>{1, 0}));
}

TEST(RadixSortBuffer, IndexBitsNeverDecideTheOrder) {
    // Same key, indices appended in falling order: order kept as appended.
    RadixSortBuffer b;
    b.Setup(100, 25, 0x1FFFFFF);
    for (u32 i = 0; i < 100; ++i)
        b.Append(42, 99 - i);
    b.Sort();
    for (u32 i = 0; i < 100; ++i)
        EXPECT_EQ(b.Index(i), 99 - i);
}

TEST(RadixSortBuffer, MatchesStableSortOnLargeRandomInput) {
    for (u32 bits : {20u, 25u}) {
        // The range of 2 makes long runs of equal keys, which tests stability; the widest one
        // fills the low 32 bits.
        for (u32 keyRange : {2u, 300u, 0xFFFFFFFFu}) {
            std::mt19937_64 rng(bits * 31 + keyRange);
            const u32 n = 5000;
            RadixSortBuffer b;
            b.Setup(n, bits, (1ull << bits) - 1);
            std::vector<u64> ref;
            for (u32 i = 0; i < n; ++i) {
                // The extra bits land at 34 and 35, inside even the 39 key bits left by a 25-bit
                // index.
                const u64 key = (rng() % keyRange) | (u64(rng() % 4) << 34);
                b.Append(key, i);
                ref.push_back((key << bits) | i);
            }
            // Comparing without the index bits leaves ties to the stable sort.
            std::stable_sort(ref.begin(), ref.end(), [bits](u64 x, u64 y) { return (x >> bits) < (y >> bits); });
            b.Sort();
            for (u32 i = 0; i < n; ++i)
                ASSERT_EQ(b.Entry(i), ref[i]) << "bits " << bits << " range " << keyRange << " at " << i;
        }
    }
}

TEST(RadixSortBuffer, FullBufferRefusesFurtherEntries) {
    RadixSortBuffer b;
    b.Setup(2, 25, 0x1FFFFFF);
    EXPECT_TRUE(b.Append(1, 0));
    EXPECT_TRUE(b.Append(0, 1));
    EXPECT_FALSE(b.Append(0, 2));
    EXPECT_EQ(b.Count(), 2u);
    EXPECT_EQ(SortedIndices(b), (std::vector<u32>{1, 0}));
    b.Reset();
    EXPECT_EQ(b.Count(), 0u);
}
