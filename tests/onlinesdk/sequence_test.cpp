// Sequence-number extension, the replay window and the bandwidth limiter.
#include "online/sdk/foundation/lk_bandwidth_limiter.h"
#include "online/sdk/foundation/lk_sequence.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(SequenceNumber, CounterArithmeticAndComparisons) {
    lkSequenceNumber a(5);
    lkSequenceNumber old = a++;
    EXPECT_EQ(old.get(), 5);
    EXPECT_EQ(a.get(), 6);
    a.add(-10);
    EXPECT_EQ(a.get(), -4);
    EXPECT_LT(a, old);
    EXPECT_EQ(old.subtract(a), 9);
    a.set(0x7FFFFFFF);
    a++;
    EXPECT_EQ(a.get(), int32_t(0x80000000u));  // wraps, no overflow
}

TEST(SequenceNumber, ExtendTakesTheNearestNumberWithThoseLowBits) {
    struct ExtendCase {
        const char* name;
        int32_t reference;
        uint32_t low;
        uint32_t bits;
        int32_t full;
    };
    const std::vector<ExtendCase> cases = {
        {"negative reference: the bits themselves", -1, 5, 16, 5},
        {"the reference's own low bits", 100, 100, 16, 100},
        {"ahead in the same block", 100, 200, 16, 200},
        {"behind in the same block", 70000, 4000, 16, 69536},
        {"far ahead in the block is the block before", 70000, 40000, 16, 40000},
        {"exactly half a block ahead stays in the block", 70000, 4464 + 32768, 16, 102768},
        {"exactly half a block behind stays in the block", 105536, 7232, 16, 72768},
        {"one more than half behind is the next block", 105536, 7231, 16, 138303},
        {"wraps into the next block", 65535, 0, 16, 65536},
        {"wraps back into the block before", 65536, 65535, 16, 65535},
        {"before zero", 10, 65535, 16, -1},
        {"bits above the count are ignored", 100, 0x10000 + 200, 16, 200},
        {"eight bits", 300, 200, 8, 200},
        {"eight bits ahead", 300, 50, 8, 306},
    };
    for (const ExtendCase& c : cases) {
        EXPECT_EQ(lkSequenceNumber::extend(c.reference, c.low, c.bits), c.full) << c.name;
    }
}

TEST(ReplayWindow, AcceptsEachNumberOnceWithin31OfTheHighest) {
    lkReplayWindow window;
    EXPECT_EQ(window.getHighest(), 0xFFFFFFFFu);
    struct Step {
        uint32_t full;
        int32_t result;
        uint32_t highest;
        uint32_t mask;
    };
    const std::vector<Step> steps = {
        {0, 1, 0, 0x1},
        {0, 0, 0, 0x1},
        {2, 1, 2, 0x5},
        {1, -1, 2, 0x7},
        {1, 0, 2, 0x7},
        {40, 2, 40, 0x1},
        {9, -1, 40, 0x80000001u},
        {8, -2, 40, 0x80000001u},
        {9, 0, 40, 0x80000001u},
        {71, 1, 71, 0x80000001u},  // 40 is now 31 behind; 9 has left the window
        {40, 0, 71, 0x80000001u},
        {39, -2, 71, 0x80000001u},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "number " << s.full);
        EXPECT_EQ(window.update(s.full), s.result);
        EXPECT_EQ(window.getHighest(), s.highest);
        EXPECT_EQ(window.getMask(), s.mask);
    }
    window.reset();
    EXPECT_EQ(window.getHighest(), 0xFFFFFFFFu);
    EXPECT_EQ(window.getMask(), 0u);
    EXPECT_EQ(window.update(5), 1);
    EXPECT_EQ(window.getMask(), 1u);
}

TEST(ReplayWindow, ComparesSigned) {
    lkReplayWindow window;
    EXPECT_EQ(window.update(0x7FFFFFFF), 2);
    // 0x80000000 is negative: far older than the highest.
    EXPECT_EQ(window.update(0x80000000u), -2);
    EXPECT_EQ(window.getHighest(), 0x7FFFFFFFu);
}

TEST(SequenceNumber, RebuiltFromItsWireBitsNearTheReference) {
    struct Case {
        int32_t reference;
        uint32_t truncated;
        int32_t full;
    };
    const Case cases[] = {
        {-1, 0x1234, 0x1234},         // not yet set: the wire value itself
        {0x1FFF0, 0x0005, 0x20005},   // ahead, into the next cycle
        {0x1FFF0, 0xFFE0, 0x1FFE0},   // behind in the same cycle
        {0x20005, 0xFFF0, 0x1FFF0},   // behind, in the previous cycle
        {0x20005, 0x0005, 0x20005},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.reference << " " << c.truncated);
        const lkSequenceNumber reference(c.reference);
        EXPECT_EQ(lkSequenceNumber(reference, c.truncated, 16).getValue(), c.full);
    }
    // 30 bits, as the secure association sends them.
    EXPECT_EQ(lkSequenceNumber(lkSequenceNumber(0x3FFFFFFF), 2, 30).getValue(), 0x40000002);
}

TEST(SequenceNumber, StaticArithmeticAndSignedComparisons) {
    const lkSequenceNumber a(7);
    const lkSequenceNumber b(-3);
    EXPECT_EQ(lkSequenceNumber::add(a, b).getValue(), 4);
    EXPECT_EQ(lkSequenceNumber::difference(a, b), 10);
    EXPECT_EQ(lkSequenceNumber::difference(b, a), -10);
    EXPECT_TRUE(lkSequenceNumber::greaterThan(a, b));
    EXPECT_FALSE(lkSequenceNumber::greaterThan(b, a));
    EXPECT_TRUE(lkSequenceNumber::lessThan(b, a));
    EXPECT_TRUE(lkSequenceNumber::lessOrEqual(a, a));
    EXPECT_FALSE(lkSequenceNumber::lessOrEqual(a, b));
    EXPECT_TRUE(lkSequenceNumber::equals(a, lkSequenceNumber(7)));
    EXPECT_TRUE(lkSequenceNumber::notEquals(a, b));
    lkSequenceNumber counter(41);
    EXPECT_EQ(counter.postIncrement().getValue(), 41);
    EXPECT_EQ(counter.getValue(), 42);
}

TEST(ReplayWindow, InitialisedWithAFirstNumber) {
    lkReplayWindow window;
    window.init(lkSequenceNumber(100));
    EXPECT_EQ(window.getHighestNumber().getValue(), 100);
    EXPECT_EQ(window.update(100), -1);  // the first number itself has not been seen
    EXPECT_EQ(window.update(100), 0);
    EXPECT_EQ(window.update(101), 1);
    EXPECT_EQ(window.update(140), 2);
    EXPECT_EQ(window.getMask(), 1u);
    EXPECT_EQ(window.getHighestNumber().getValue(), 140);
    EXPECT_EQ(window.update(108), -2);
    EXPECT_EQ(window.getMask(), 1u);
}

// ---- bandwidth limiter ----

constexpr uint64_t kStart = 5'000'000'000ull;
constexpr uint64_t kMs = 1000;

TEST(BandwidthLimiter, DisabledAllowsEverything) {
    lkBandwidthLimiter limiter(40);
    EXPECT_FALSE(limiter.isEnabled());
    EXPECT_EQ(limiter.getTokens(), 0u);
    EXPECT_EQ(limiter.getAllowed(100000), 100000u);
    limiter.setEnabled(true);
    EXPECT_EQ(limiter.getAllowed(10), 0u);
}

TEST(BandwidthLimiter, TokensComeAtTheRateUpToTheBurst) {
    lkBandwidthLimiter limiter(0);
    limiter.setEnabled(true);
    limiter.configure(2, 1000, kStart);  // the first update only starts the clock
    EXPECT_EQ(limiter.getTokens(), 0u);
    limiter.update(kStart + 100 * kMs);
    EXPECT_EQ(limiter.getTokens(), 200u);

    struct AllowedCase {
        uint32_t minimum, wanted, allowed;
    };
    const AllowedCase cases[] = {{250, 300, 0}, {100, 300, 200}, {250, 150, 150}, {250, 200, 200}};
    for (const AllowedCase& c : cases) {
        limiter.setMinimumChunk(c.minimum);
        EXPECT_EQ(limiter.getAllowed(c.wanted), c.allowed) << c.minimum << " " << c.wanted;
    }

    limiter.consume(50);
    EXPECT_EQ(limiter.getTokens(), 150u);
    limiter.consume(500);
    EXPECT_EQ(limiter.getTokens(), 0u);
    limiter.update(kStart + 5000 * kMs);
    EXPECT_EQ(limiter.getTokens(), 1000u);
}

TEST(BandwidthLimiter, IntervalRules) {
    struct IntervalCase {
        const char* name;
        int64_t elapsedMicroseconds;
        uint32_t tokens;
    };
    const IntervalCase cases[] = {
        {"part of a millisecond", 999, 0},
        {"whole milliseconds only", 2500, 2},
        {"just under 65 seconds", 64999 * 1000, 64999},
        {"65 seconds", 65000 * 1000, 0},
        {"the clock went back", -1000 * 1000, 0},
    };
    for (const IntervalCase& c : cases) {
        lkBandwidthLimiter limiter(0);
        limiter.configure(1, 100000, kStart);
        limiter.update(uint64_t(int64_t(kStart) + c.elapsedMicroseconds));
        EXPECT_EQ(limiter.getTokens(), c.tokens) << c.name;
        // Every update restarts the interval, whether or not it added.
        limiter.update(uint64_t(int64_t(kStart) + c.elapsedMicroseconds) + 10 * kMs);
        EXPECT_EQ(limiter.getTokens(), c.tokens + 10) << c.name;
    }
}

TEST(BandwidthLimiter, LimitedAfter100MillisecondsAtRateTwo) {
    lkBandwidthLimiter limiter(0);
    limiter.init(250);
    EXPECT_EQ(limiter.getAvailable(300), 300u);  // unlimited after init
    limiter.setLimited(true);
    limiter.configure(2, 1000, kStart);
    limiter.update(kStart + 100 * kMs);
    EXPECT_EQ(limiter.getAvailable(300), 0u);  // 200 is below the minimum of 250
    limiter.setMinimum(100);
    EXPECT_EQ(limiter.getAvailable(300), 200u);
    EXPECT_EQ(limiter.getAvailable(150), 150u);
    limiter.setLimited(false);
    EXPECT_EQ(limiter.getAvailable(300), 300u);
}

TEST(BandwidthLimiter, ConfigureCreditsAtTheOldRateAndCapsAtTheNewBurst) {
    lkBandwidthLimiter limiter(0);
    limiter.configure(2, 1000, kStart);
    limiter.configure(10, 5000, kStart + 100 * kMs);
    EXPECT_EQ(limiter.getTokens(), 200u);
    EXPECT_EQ(limiter.getRate(), 10u);
    EXPECT_EQ(limiter.getBurst(), 5000u);
    limiter.configure(10, 50, kStart + 200 * kMs);
    EXPECT_EQ(limiter.getTokens(), 50u);
}

}  // namespace
