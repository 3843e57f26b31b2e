/*
 * Walks a node pool through its states: unusable before Init, drained until Take gives null,
 * refilled by Return, and built anew by a second Init. The in-use count is checked after the steps
 * that should move it and after the refused returns that should not.
 */
#include "game/config/config_node_pool.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(ConfigNodePool, NodesAreTakenUntilNoneIsFreeAndComeBackEmpty) {
    CConfigNodePool pool;
    EXPECT_EQ(pool.Take(), nullptr);  // before Init
    EXPECT_FALSE(pool.Init(0, nullptr));
    ASSERT_TRUE(pool.Init(3, nullptr));
    EXPECT_EQ(pool.GetCapacity(), 3u);
    std::set<SConfigTextNode*> taken;
    for (int i = 0; i < 3; ++i) {
        SConfigTextNode* n = pool.Take();
        ASSERT_NE(n, nullptr);
        EXPECT_TRUE(n->m_aTexts[0].IsEmpty() && n->m_aMore[1].IsEmpty() && n->m_last.IsEmpty());
        taken.insert(n);
    }
    // A set drops repeated pointers, so a size of 3 proves that no node was handed out twice.
    EXPECT_EQ(taken.size(), 3u);
    EXPECT_EQ(pool.GetInUse(), 3u);
    EXPECT_EQ(pool.Take(), nullptr);

    SConfigTextNode* n = *taken.begin();
    n->m_aTexts[2].Assign("GemNode");
    n->m_last.Assign("Material");
    ASSERT_TRUE(pool.Return(n));
    EXPECT_EQ(pool.GetInUse(), 2u);
    EXPECT_FALSE(pool.Return(n));  // already free
    SConfigTextNode stranger;
    EXPECT_FALSE(pool.Return(&stranger));
    EXPECT_FALSE(pool.Return(nullptr));
    EXPECT_EQ(pool.GetInUse(), 2u);
    // The returned node is the head of the free list, its texts emptied.
    SConfigTextNode* again = pool.Take();
    EXPECT_EQ(again, n);
    EXPECT_TRUE(again->m_aTexts[2].IsEmpty());
    EXPECT_TRUE(again->m_last.IsEmpty());
}

TEST(ConfigNodePool, InitAgainReplacesThePool) {
    CConfigNodePool pool;
    ASSERT_TRUE(pool.Init(2, nullptr));
    // One node is left out here, so the count of 0 below shows that Init forgets nodes still
    // taken.
    pool.Take();
    ASSERT_TRUE(pool.Init(5, nullptr));
    EXPECT_EQ(pool.GetInUse(), 0u);
    for (int i = 0; i < 5; ++i) EXPECT_NE(pool.Take(), nullptr);
    EXPECT_EQ(pool.Take(), nullptr);
}

}  // namespace
