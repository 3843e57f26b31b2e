// Random values of the SDK and its bit math.
#include "online/sdk/foundation/lk_bit_math.h"
#include "online/sdk/foundation/lk_random.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Two generators with the same seed run side by side, one asked value by value and one through
// fill, so fill must use up exactly one value per byte.
TEST(PseudoRandom, FillStoresTheLowByteOfEachValue) {
    lkPseudoRandom reference(1);
    std::vector<uint8_t> expected;
    for (int i = 0; i < 5; ++i) expected.push_back(uint8_t(reference.next()));
    // Seed 1 gives 16807 first, which is 0x41A7, so the first stored byte is 0xA7.
    EXPECT_EQ(expected[0], uint8_t(16807 & 0xFF));
    lkPseudoRandom generator(1);
    std::vector<uint8_t> filled(5, 0);
    generator.fill(filled.data(), uint32_t(filled.size()));
    EXPECT_EQ(filled, expected);
    // The generator went on from where the fill stopped.
    EXPECT_EQ(generator.next(), reference.next());
}

TEST(Random, ReadsTheDevice) {
    lkRandom& random = lkRandom::getInstance();
    EXPECT_EQ(&random, &lkRandom::getInstance());
    uint8_t a[32] = {};
    uint8_t b[32] = {};
    random.getBytes(a, sizeof a);
    random.getBytes(b, sizeof b);
    const uint8_t zero[32] = {};
    // 256 random bits twice the same, or all zero, does not happen.
    EXPECT_NE(std::memcmp(a, b, sizeof a), 0);
    EXPECT_NE(std::memcmp(a, zero, sizeof a), 0);
    uint64_t values[4];
    for (uint64_t& v : values) v = random.getUInt64();
    // Two equal values may occur; only four equal ones fail the test.
    EXPECT_FALSE(values[0] == values[1] && values[1] == values[2] && values[2] == values[3]);
    uint32_t words[4];
    for (uint32_t& v : words) v = random.getUInt32();
    EXPECT_FALSE(words[0] == words[1] && words[1] == words[2] && words[2] == words[3]);
}

TEST(BitMath, PowersOfTwoAndLogarithms) {
    struct Case {
        uint32_t x, next, log;
    };
    // An exact power of two maps to itself and other values round up, while the logarithm rounds
    // down: 65 gives 128 and 6.
    const Case cases[] = {
        {1, 1, 0},          {2, 2, 1},           {3, 4, 1},           {64, 64, 6},
        {65, 128, 6},       {65536, 65536, 16},  {0x80000000u, 0x80000000u, 31},
        {0x7FFFFFFF, 0x80000000u, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(lkBitMath::nextPowerOfTwo(c.x), c.next);
        EXPECT_EQ(lkBitMath::floorLog2(c.x), c.log);
    }
    // The next power above 0x80000001 is 2^32, which 32 bits cannot hold, so the result is 0. The
    // logarithm of 0 is 0, the same answer as for 1.
    EXPECT_EQ(lkBitMath::nextPowerOfTwo(0x80000001u), 0u);
    EXPECT_EQ(lkBitMath::floorLog2(0), 0u);
}

}  // namespace
