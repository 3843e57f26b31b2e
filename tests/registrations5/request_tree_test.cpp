// The request tree's clear: every node's counted object released, the tree
// emptied, and the owner's two references released and cleared.
#include "game/rules/scheduled_content.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A counted object that records its destruction.
class CCounted : public CRefCounted {
public:
    explicit CCounted(int* destroyed = nullptr) : m_pDestroyed(destroyed) {}
    ~CCounted() override {
        // Without a counter the object is merely counted, for tests that look at reference counts
        // alone.
        if (m_pDestroyed) ++*m_pDestroyed;
    }

private:
    // Borrowed: the integer must outlive the object, since the destructor writes to it.
    int* m_pDestroyed;
};

// Its last release looks back into the tree it was held by.
class CLooksBack : public CRefCounted {
public:
    CLooksBack(CRequestTree& tree, bool& sawEmpty) : m_tree(tree), m_bSawEmpty(sawEmpty) {}
    // Runs inside the tree's own release, so it shows the state of the tree at that moment. The
    // tree and the flag are held by reference and must still exist then.
    ~CLooksBack() override { m_bSawEmpty = m_tree.IsEmpty() && m_tree.Find(1) == nullptr; }

private:
    CRequestTree& m_tree;
    bool& m_bSawEmpty;
};

TEST(RequestTreeClear, ReleasesEveryNodeAndBothHeldReferences) {
    std::vector<Pointer<CRefCounted>> held;
    for (int i = 0; i < 5; ++i) held.emplace_back(new CCounted());
    Pointer<CRefCounted> first(new CCounted());
    Pointer<CRefCounted> second(new CCounted());

    CRequestTree tree;
    // Unsorted, with a negative id and zero, so the clear is tried on a tree not built in key
    // order.
    const i32 ids[] = {40, -3, 7, 0, 12};
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(tree.Insert(ids[i], held[i]));
    tree.m_pFirstHeld = first;
    tree.m_pSecondHeld = second;
    // One reference in the vector and one in the tree's node.
    for (const auto& p : held) ASSERT_EQ(p->GetRefCount(), 2);
    ASSERT_EQ(first->GetRefCount(), 2);
    ASSERT_EQ(tree.GetCount(), 5u);

    RequestTree::Clear(tree);

    for (const auto& p : held) EXPECT_EQ(p->GetRefCount(), 1);
    EXPECT_EQ(first->GetRefCount(), 1);
    EXPECT_EQ(second->GetRefCount(), 1);
    EXPECT_TRUE(tree.IsEmpty());
    EXPECT_EQ(tree.GetCount(), 0u);
    for (i32 id : ids) EXPECT_EQ(tree.Find(id), nullptr);
    EXPECT_FALSE(tree.m_pFirstHeld);
    EXPECT_FALSE(tree.m_pSecondHeld);

    // Cleared, the tree takes nodes again.
    EXPECT_TRUE(tree.Insert(40, held[0]));
    EXPECT_EQ(tree.Find(40), held[0].Get());
}

TEST(RequestTreeClear, DestroysWhatOnlyTheTreeHeld) {
    int destroyed = 0;
    CRequestTree tree;
    // The temporary handle dies with the statement, which leaves the tree as sole owner.
    for (i32 id = 0; id < 3; ++id) ASSERT_TRUE(tree.Insert(id, Pointer<CRefCounted>(new CCounted(&destroyed))));
    tree.m_pFirstHeld = new CCounted(&destroyed);
    tree.m_pSecondHeld = new CCounted(&destroyed);
    ASSERT_EQ(destroyed, 0);

    RequestTree::Clear(tree);
    // Three nodes plus the two held references make five. A higher number would mean an object was
    // destroyed twice, a lower one that something was kept.
    EXPECT_EQ(destroyed, 5);
    EXPECT_TRUE(tree.IsEmpty());
}

TEST(RequestTreeClear, EmptyTreeAndSecondClear) {
    CRequestTree empty;
    RequestTree::Clear(empty);
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_FALSE(empty.m_pFirstHeld);

    // An empty tree still gives back its owner's references.
    Pointer<CRefCounted> first(new CCounted());
    empty.m_pFirstHeld = first;
    // Having no nodes must not cut the clear short before the held references are dropped.
    RequestTree::Clear(empty);
    EXPECT_EQ(first->GetRefCount(), 1);
    EXPECT_FALSE(empty.m_pFirstHeld);

    int destroyed = 0;
    Pointer<CRefCounted> kept(new CCounted(&destroyed));
    CRequestTree tree;
    ASSERT_TRUE(tree.Insert(1, kept));
    ASSERT_TRUE(tree.Insert(2, Pointer<CRefCounted>(new CCounted(&destroyed))));
    RequestTree::Clear(tree);
    RequestTree::Clear(tree);
    // Only the object under id 2 dies, because kept has a reference outside the tree. Had the
    // second clear released the nodes again, kept would be gone too and the count would be 2.
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(kept->GetRefCount(), 1);
    EXPECT_TRUE(tree.IsEmpty());
}

TEST(RequestTreeClear, ObjectReleasedLastSeesTheTreeEmpty) {
    CRequestTree tree;
    bool sawEmpty = false;
    // The tree has the last reference, so the destructor runs during Clear. Clear therefore has to
    // detach its nodes before it releases their objects, or the destructor would still find id 1.
    ASSERT_TRUE(tree.Insert(1, Pointer<CRefCounted>(new CLooksBack(tree, sawEmpty))));
    RequestTree::Clear(tree);
    EXPECT_TRUE(sawEmpty);
}

TEST(RequestTreeInsert, RefusesNullAndTakenIds) {
    Pointer<CRefCounted> a(new CCounted());
    Pointer<CRefCounted> b(new CCounted());
    CRequestTree tree;
    // The refused null does not use up the id: the next insert takes 1.
    EXPECT_FALSE(tree.Insert(1, Pointer<CRefCounted>()));
    ASSERT_TRUE(tree.Insert(1, a));
    EXPECT_FALSE(tree.Insert(1, b));
    EXPECT_EQ(tree.Find(1), a.Get());
    // A refused insert takes no reference, so b still belongs to the test alone, and a stays under
    // the id.
    EXPECT_EQ(b->GetRefCount(), 1);
    EXPECT_EQ(tree.GetCount(), 1u);
}

}  // namespace
