#include "core/containers/pod_array.h"
#include "tests/core/test_pool.h"

#include <gtest/gtest.h>

namespace {
TEST(PodArray, GrowthSteps) {
    struct {
        u32 count, grown;
    } cases[] = {{0, 16}, {1, 16}, {2, 18}, {16, 32}, {40, 60}, {100, 150}};
    for (auto& c : cases) {
        PodArray<u32> a;
        ASSERT_TRUE(a.Reserve(c.count));
        for (u32 i = 0; i < c.count; ++i) a.PushBack(i);
        ASSERT_EQ(a.Capacity(), c.count);  // full
        ASSERT_TRUE(a.PushBack(7));
        EXPECT_EQ(a.Capacity(), c.grown) << "count " << c.count;
        EXPECT_EQ(a.Count(), c.count + 1);
        for (u32 i = 0; i < c.count; ++i) ASSERT_EQ(a[i], i);
        EXPECT_EQ(a.Back(), 7u);
    }
}

TEST(PodArray, ReserveNeverShrinksAndUsesItsAllocator) {
    CountingPool pool;
    {
        PodArray<u64> a(&pool);
        ASSERT_TRUE(a.Reserve(10));
        EXPECT_EQ(pool.lastAlignment, 4u);
        EXPECT_EQ(pool.lastFlags, u32(ALLOC_ARRAY));
        EXPECT_EQ(pool.GetUsedBytes(), 10 * sizeof(u64));
        ASSERT_TRUE(a.Reserve(4));
        EXPECT_EQ(a.Capacity(), 10u);
        EXPECT_EQ(pool.GetLiveAllocations(), 1u);
    }
    EXPECT_EQ(pool.GetLiveAllocations(), 0u);
}

TEST(PodArray, FailedGrowthKeepsContents) {
    CountingPool pool;
    PodArray<u32> a(&pool);
    ASSERT_TRUE(a.PushBack(1));
    pool.failAfter = 0;
    ASSERT_TRUE(a.Reserve(16));  // already there
    for (u32 i = 1; i < 16; ++i) ASSERT_TRUE(a.PushBack(i));
    EXPECT_FALSE(a.PushBack(99));
    EXPECT_EQ(a.Count(), 16u);
    EXPECT_EQ(a[15], 15u);
}

TEST(PodArray, PushBackOfOwnElementWhileGrowing) {
    PodArray<u64> a;
    for (u64 i = 0; i < 16; ++i) a.PushBack(i * 3);
    a.PushBack(a[5]);
    EXPECT_EQ(a.Back(), 15u);
}

TEST(PodArray, EraseAndClear) {
    PodArray<int> a;
    for (int i = 0; i < 5; ++i) a.PushBack(i);
    a.EraseAt(1);
    a.EraseAt(9);
    ASSERT_EQ(a.Count(), 4u);
    EXPECT_EQ(a[0], 0);
    EXPECT_EQ(a[1], 2);
    EXPECT_EQ(a[3], 4);
    a.PopBack();
    EXPECT_EQ(a.Count(), 3u);
    a.Clear();
    EXPECT_EQ(a.Count(), 0u);
    EXPECT_EQ(a.Capacity(), 16u);
    a.Release();
    EXPECT_EQ(a.Capacity(), 0u);
}
}  // namespace
