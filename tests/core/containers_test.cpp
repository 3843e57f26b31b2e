/*
 * Exercises the core containers by comparing them with hand-worked numbers or standard-library
 * models. Most cases create their own container, and several route storage through a CountingPool,
 * whose live-allocation count shows whether blocks went back. Trees and lists link nodes that the
 * test itself owns, whereas the hash map takes its nodes from an allocator passed to Init.
 * Declaration order therefore matters: pools and allocators come before the containers that use
 * them, so they are destroyed later. Inner scopes let a destructor run before the checks on its
 * effects.
 */
#include "core/containers/pod_array.h"
#include "tests/core/test_pool.h"

#include <gtest/gtest.h>

namespace {
// The expected capacities fit one pattern: 0 and 1 go to 16, and the larger ones grow by 16 or by
// half, whichever is more. So 2 gives 2 + 16 = 18, while 40 gives 40 + 20 = 60.
TEST(PodArray, GrowthSteps) {
    struct {
        u32 count, grown;
    } cases[] = {{0, 16}, {1, 16}, {2, 18}, {16, 32}, {40, 60}, {100, 150}};
    for (auto& c : cases) {
        PodArray<u32> a;
        // Reserving the exact count makes the next PushBack the one that must grow; a count of
        // zero must succeed too.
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
        // The requested alignment is 4 even though the elements are u64.
        EXPECT_EQ(pool.lastAlignment, 4u);
        EXPECT_EQ(pool.lastFlags, u32(ALLOC_ARRAY));
        EXPECT_EQ(pool.GetUsedBytes(), 10 * sizeof(u64));
        // A smaller request succeeds without touching the storage, so capacity stays 10 and there
        // is still one live block.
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
    // Set only after the first push has obtained room for 16, so the pushes up to that limit need
    // no memory and the seventeenth element is the first to be refused.
    pool.failAfter = 0;
    ASSERT_TRUE(a.Reserve(16));  // already there
    for (u32 i = 1; i < 16; ++i) ASSERT_TRUE(a.PushBack(i));
    EXPECT_FALSE(a.PushBack(99));
    EXPECT_EQ(a.Count(), 16u);
    EXPECT_EQ(a[15], 15u);
}

TEST(PodArray, PushBackOfOwnElementWhileGrowing) {
    PodArray<u64> a;
    // Sixteen elements fill the first allocation exactly. The next push must grow while its
    // argument still refers to the old storage, so the value has to survive the move: a[5] is 5 *
    // 3 = 15.
    for (u64 i = 0; i < 16; ++i) a.PushBack(i * 3);
    a.PushBack(a[5]);
    EXPECT_EQ(a.Back(), 15u);
}

TEST(PodArray, EraseAndClear) {
    PodArray<int> a;
    for (int i = 0; i < 5; ++i) a.PushBack(i);
    a.EraseAt(1);
    // An index past the end is ignored: only the erase at 1 takes effect, leaving 0, 2, 3, 4 in
    // their old order.
    a.EraseAt(9);
    ASSERT_EQ(a.Count(), 4u);
    EXPECT_EQ(a[0], 0);
    EXPECT_EQ(a[1], 2);
    EXPECT_EQ(a[3], 4);
    a.PopBack();
    EXPECT_EQ(a.Count(), 3u);
    a.Clear();
    EXPECT_EQ(a.Count(), 0u);
    // Clear keeps the 16 slots from the first growth; Release is what gives them up.
    EXPECT_EQ(a.Capacity(), 16u);
    a.Release();
    EXPECT_EQ(a.Capacity(), 0u);
}
}  // namespace

#include "core/containers/fixed_block_pool.h"
#include "core/containers/hash_map.h"
#include "core/containers/intrusive_link.h"
#include "core/hash/hash_name.h"

#include <algorithm>
#include <memory>
#include <set>
#include <map>
#include <random>
#include <vector>

namespace {
// The tag tells apart nodes with equal keys. Casting an RBNode back to KeyNode is valid here
// because these trees hold no other node type.
struct KeyNode : RBNode {
    explicit KeyNode(u32 k, int t = 0) : RBNode(k), tag(t) {}
    int tag;
};

TEST(RBTree, EmptyTree) {
    RBTree t;
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_EQ(t.First(), nullptr);
    EXPECT_EQ(t.Find(5), nullptr);
    EXPECT_TRUE(t.Validate());
}

TEST(RBTree, OrderBalanceAndErase) {
    std::mt19937 rng(3);
    // Each node has its own heap allocation, so its address stays fixed while the vector grows and
    // is later shuffled; the tree holds those addresses.
    std::vector<std::unique_ptr<KeyNode>> nodes;
    RBTree t;
    std::multiset<u32> model;
    for (int i = 0; i < 2000; ++i) {
        u32 k = rng() % 500;  // plenty of equal keys
        nodes.push_back(std::make_unique<KeyNode>(k, i));
        t.Insert(nodes.back().get());
        model.insert(k);
    }
    ASSERT_TRUE(t.Validate());
    std::vector<u32> walked;
    for (RBNode* n = t.First(); n; n = t.Next(n)) walked.push_back(n->Key());
    EXPECT_EQ(walked, std::vector<u32>(model.begin(), model.end()));
    // Next on the largest key gives null.
    RBNode* last = t.First();
    while (t.Next(last)) last = t.Next(last);
    EXPECT_EQ(last->Key(), *model.rbegin());
    EXPECT_EQ(t.Next(last), nullptr);

    std::shuffle(nodes.begin(), nodes.end(), rng);
    for (size_t i = 0; i < nodes.size(); ++i) {
        // Erase takes the node, not a key, so it must remove this one among its equals. The node's
        // key is still read afterwards to update the model.
        t.Erase(nodes[i].get());
        // Erasing through an iterator drops one entry; erasing by key would drop all the equal
        // ones and put the model out of step.
        model.erase(model.find(nodes[i]->Key()));
        // The full check walks the whole tree, so it runs at 0, 97, 194 and so on rather than
        // after each erase.
        if (i % 97 == 0) {
            ASSERT_TRUE(t.Validate()) << i;
            size_t count = 0;
            for (RBNode* n = t.First(); n; n = t.Next(n)) ++count;
            ASSERT_EQ(count, model.size());
        }
    }
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_TRUE(t.Validate());
}

TEST(RBTree, FindGivesRightmostOfEqualKeys) {
    RBTree t;
    KeyNode a(7, 1), b(7, 2), c(3), d(9), e(7, 3);
    // The third 7 goes in after 3 and 9, so Find must return the latest equal key even when other
    // inserts came between.
    for (KeyNode* n : {&a, &b, &c, &d, &e}) t.Insert(n);
    EXPECT_EQ(static_cast<KeyNode*>(t.Find(7))->tag, 3);
    EXPECT_EQ(t.Find(8), nullptr);
    // Equal keys keep their insertion order in a walk.
    std::vector<int> tags;
    for (RBNode* n = t.First(); n; n = t.Next(n))
        if (n->Key() == 7) tags.push_back(static_cast<KeyNode*>(n)->tag);
    EXPECT_EQ(tags, (std::vector<int>{1, 2, 3}));
}

TEST(CFixedBlockPool, ExhaustionAndReuse) {
    CountingPool heap;
    CFixedBlockPool pool(&heap);
    ASSERT_TRUE(pool.Init(1024, 40));
    std::vector<void*> blocks;
    for (int i = 0; i < 1024; ++i) {
        void* b = pool.Alloc();
        ASSERT_NE(b, nullptr);
        blocks.push_back(b);
    }
    EXPECT_EQ(pool.Alloc(), nullptr);
    EXPECT_EQ(pool.InUse(), 1024u);
    pool.Free(blocks[100]);
    // The freed block is the only one available, so it must come back. The vector then again lists
    // exactly the blocks in use, which the duplicate check below relies on.
    EXPECT_EQ(pool.Alloc(), blocks[100]);
    EXPECT_EQ(pool.HighWater(), 1024u);
    std::sort(blocks.begin(), blocks.end());
    // After sorting, a block handed out twice would sit next to itself.
    EXPECT_EQ(std::adjacent_find(blocks.begin(), blocks.end()), blocks.end());
    // Release returns the storage even though all 1024 blocks are still out; those pointers must
    // not be used afterwards.
    pool.Release();
    EXPECT_EQ(heap.GetLiveAllocations(), 0u);
    EXPECT_EQ(pool.Capacity(), 0u);
    EXPECT_EQ(pool.Alloc(), nullptr);
}

TEST(CFixedBlockPool, SmallestBlocksStayInside) {
    CFixedBlockPool pool;
    ASSERT_TRUE(pool.Init(0, 1));  // raised to one block of three words
    EXPECT_EQ(pool.Capacity(), 1u);
    EXPECT_EQ(pool.BlockSize(), 3 * sizeof(void*));
    void* b = pool.Alloc();
    ASSERT_NE(b, nullptr);
    pool.Free(b);  // must not write past the block (ASan checks)
    EXPECT_EQ(pool.InUse(), 0u);
    int outside;
    // A pointer from outside the pool is ignored. Had it joined the free blocks, one of the next
    // two Alloc calls would have returned it.
    pool.Free(&outside);
    EXPECT_EQ(pool.Alloc(), b);
    EXPECT_EQ(pool.Alloc(), nullptr);
}

TEST(HashMap, InsertFindEraseClear) {
    CountingPool heap;
    CFixedBlockPool nodes(&heap);
    ASSERT_TRUE(nodes.Init(300, HashMap<int>::kNodeSize));
    HashMap<int> map;
    // Lookup before Init must cope with having no buckets and report nothing found.
    EXPECT_EQ(map.Find(HashName("a").Value()), nullptr);
    EXPECT_FALSE(map.Insert(1, 1));  // no buckets yet
    ASSERT_TRUE(map.Init(&nodes, 64, &heap));
    for (u32 i = 0; i < 256; ++i) ASSERT_TRUE(map.Insert(i * 64 + 5, int(i)));  // all in one bucket
    EXPECT_EQ(map.Count(), 256u);
    EXPECT_TRUE(map.Bucket(5)->Validate());
    EXPECT_TRUE(map.Bucket(6)->IsEmpty());
    // Key 69 was stored with i = 1. A duplicate insert is refused and leaves the old value 1 in
    // place.
    EXPECT_FALSE(map.Insert(64 + 5, 999));
    EXPECT_EQ(*map.FindValue(64 + 5), 1);
    EXPECT_EQ(map.Find(6), nullptr);
    ASSERT_TRUE(map.Insert(HashName("EVENT_X").Value(), -1));
    EXPECT_EQ(*map.FindValue(HashName("EVENT_X").Value()), -1);
    EXPECT_TRUE(map.Erase(5));
    EXPECT_FALSE(map.Erase(5));
    EXPECT_EQ(map.Find(5), nullptr);
    // 256 numbered keys plus one hashed name, less the erased key 5, leaves 256; the refused
    // duplicate holds no node.
    EXPECT_EQ(nodes.InUse(), 256u);
    u32 seen = 0;
    map.ForEach([&](u32, int) { ++seen; });
    EXPECT_EQ(seen, 256u);
    map.Clear();
    EXPECT_EQ(nodes.InUse(), 0u);
    EXPECT_EQ(map.Count(), 0u);
    map.Destroy();
    EXPECT_EQ(map.BucketCount(), 0u);
    EXPECT_EQ(heap.GetLiveAllocations(), 1u);  // only the node pool's storage
}

// The bucket of a key is the key modulo the bucket count, whether that is a
// power of two or not.
TEST(HashMap, EveryKeyLivesInItsBucketForAnyBucketCount) {
    for (const u32 buckets : {1u, 7u, 64u, 100u, 128u}) {
        SCOPED_TRACE(buckets);
        CFixedBlockPool nodes;
        ASSERT_TRUE(nodes.Init(200, HashMap<u32>::kNodeSize));
        HashMap<u32> map;
        ASSERT_TRUE(map.Init(&nodes, buckets));
        std::vector<u32> keys;
        // The product wraps at 32 bits, but an odd multiplier keeps the 200 keys distinct, so each
        // insert below must succeed.
        for (u32 i = 0; i < 200; ++i) keys.push_back(i * 2654435761u);
        for (u32 k : keys) ASSERT_TRUE(map.Insert(k, ~k));
        for (u32 k : keys) {
            const HashMap<u32>::Node* n = map.Find(k);
            ASSERT_NE(n, nullptr) << k;
            EXPECT_EQ(n->value, ~k);
            EXPECT_EQ(map.Bucket(k % buckets)->FindUnique(k), n) << k;
            // For the neighbouring key the map and its bucket must agree, whether that means the
            // same node or null.
            EXPECT_EQ(map.Find(k + 1), map.Bucket((k + 1) % buckets)->FindUnique(k + 1));
        }
        for (u32 i = 0; i < buckets; ++i) EXPECT_TRUE(map.Bucket(i)->Validate());
        for (u32 k : keys) ASSERT_TRUE(map.Erase(k));
        EXPECT_EQ(map.Count(), 0u);
        EXPECT_EQ(nodes.InUse(), 0u);
    }
}

TEST(HashMap, FailsWhenNodesRunOut) {
    CFixedBlockPool nodes;
    ASSERT_TRUE(nodes.Init(2, HashMap<u64>::kNodeSize));
    HashMap<u64> map;
    ASSERT_TRUE(map.Init(&nodes, 1));
    EXPECT_TRUE(map.Insert(1, 10));
    EXPECT_TRUE(map.Insert(2, 20));
    // The third insert finds no free node and must leave the map unchanged: the count stays 2 and
    // the key is absent.
    EXPECT_FALSE(map.Insert(3, 30));
    EXPECT_EQ(map.Count(), 2u);
    EXPECT_EQ(map.Find(3), nullptr);
}

// Declaring the copy constructor suppresses the implicit move constructor, so each way of creating
// an object is counted.
struct Counted {
    static int live;
    Counted() { ++live; }
    Counted(const Counted&) { ++live; }
    ~Counted() { --live; }
};
int Counted::live = 0;

TEST(HashMap, DestroysValues) {
    CHeapNodeAllocator nodes(HashMap<Counted>::kNodeSize);
    {
        HashMap<Counted> map;
        ASSERT_TRUE(map.Init(&nodes, 4));
        // Each temporary dies at the end of its statement, so only the ten stored copies remain
        // alive.
        for (u32 k = 0; k < 10; ++k) map.Insert(k, Counted());
        EXPECT_EQ(Counted::live, 10);
    }
    EXPECT_EQ(Counted::live, 0);
}

struct Member : CIntrusiveLink {
    int id = 0;
};

TEST(CIntrusiveLink, UnlinkCountsAtTheEnd) {
    CIntrusiveList list;
    // Declared after the list, so the members are destroyed first and unlink themselves from a
    // list that still exists.
    Member m[4];
    for (int i = 0; i < 4; ++i) {
        m[i].id = i;
        list.PushBack(&m[i]);
    }
    EXPECT_EQ(list.Count(), 4u);
    m[1].Unlink();
    EXPECT_FALSE(m[1].IsLinked());
    EXPECT_EQ(list.Count(), 3u);
    std::vector<int> ids;
    for (CIntrusiveLink* l = list.First(); l; l = list.Next(l)) ids.push_back(static_cast<Member*>(l)->id);
    EXPECT_EQ(ids, (std::vector<int>{0, 2, 3}));
    // This member is already linked at the end. Pushing it to the front moves it, so the count
    // stays 3 and m[2] becomes last.
    list.PushFront(&m[3]);
    EXPECT_EQ(list.Count(), 3u);
    EXPECT_EQ(list.First(), &m[3]);
    EXPECT_EQ(list.Last(), &m[2]);
    {
        Member temp;
        list.PushBack(&temp);
        EXPECT_EQ(list.Count(), 4u);
    }  // destruction unlinks
    EXPECT_EQ(list.Count(), 3u);
    EXPECT_EQ(list.Last(), &m[2]);
}

TEST(CIntrusiveLink, NeverLinkedIsLeftAlone) {
    CIntrusiveList list;
    Member a;
    list.PushBack(&a);
    {
        Member loose;
        // Neither this call nor the destructor that follows may lower the count of a list the
        // member never joined.
        loose.Unlink();
        EXPECT_FALSE(loose.IsLinked());
    }
    EXPECT_EQ(list.Count(), 1u);
    EXPECT_EQ(list.First(), &a);
}

TEST(CIntrusiveLink, ListLetsMembersGo) {
    Member a;
    {
        CIntrusiveList list;
        list.PushBack(&a);
    }
    // The list dies first here and must detach its members; otherwise the member's own destructor
    // would reach into a dead list.
    EXPECT_FALSE(a.IsLinked());
}
}  // namespace

#include "core/containers/typed_value_array.h"

namespace {
TEST(CTypedValueArray, KindsAndCopies) {
    CountingPool a, b;
    CTypedValueArray v;
    EXPECT_EQ(v.Kind(), -1);
    EXPECT_EQ(v.Count(), 0u);
    ASSERT_TRUE(v.Init(8, &a));
    // Asking for the elements of a kind other than the current one gives null.
    EXPECT_EQ(v.Elements<2>(), nullptr);
    auto* strings = v.Elements<8>();
    ASSERT_NE(strings, nullptr);
    strings->PushBack(CFixedString<260>("first"));
    strings->PushBack(CFixedString<260>("second"));
    EXPECT_EQ(v.Count(), 2u);

    CTypedValueArray w;
    ASSERT_TRUE(w.Assign(v, &b));
    EXPECT_EQ(w.Kind(), 8);
    ASSERT_EQ(w.Count(), 2u);
    auto& copied = (*w.Elements<8>())[1];
    EXPECT_STREQ(copied.c_str(), "second");
    EXPECT_EQ(copied.c_str(), copied.Buffer());  // its own characters, not the source's
    EXPECT_GT(b.GetLiveAllocations(), 0u);

    ASSERT_TRUE(v.Init(9, &a));  // clears the strings first
    STypedValue16 q{{1, 2, 3, 4}};
    v.Elements<9>()->PushBack(q);
    CTypedValueArray x(v);
    EXPECT_EQ((*x.Elements<9>())[0].words[3], 4u);
    // Cleared by hand because the arrays would otherwise outlive the allocation checks below.
    v.Clear();
    w.Clear();
    x.Clear();
    EXPECT_EQ(a.GetLiveAllocations(), 0u);
    EXPECT_EQ(b.GetLiveAllocations(), 0u);

    ASSERT_TRUE(v.Init(10, &a));  // the kind without values
    EXPECT_EQ(v.Kind(), 10);
    EXPECT_EQ(v.Count(), 0u);
    EXPECT_EQ(a.GetLiveAllocations(), 0u);
}
}  // namespace
