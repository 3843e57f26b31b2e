// The SDK's growable array, linked list and hash table.
#include "online/sdk/foundation/lk_array.h"
#include "online/sdk/foundation/lk_hash_map.h"
#include "online/sdk/foundation/lk_linked_list.h"
#include "online/sdk/foundation/lk_memory.h"
#include "online/sdk/foundation/lk_reference.h"
#include "online/sdk/foundation/lk_string.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// Number of Counted objects alive at the moment. The constructor raises it and the destructor
// lowers it, so a container that keeps or loses a reference leaves it wrong, and TearDown checks
// that it is back at zero.
int g_live = 0;

// The element type for reference tests. It carries a value to tell elements apart and keeps g_live
// in step with its own lifetime.
struct Counted : lkReferencable {
    explicit Counted(int v) : value(v) { ++g_live; }
    ~Counted() override { --g_live; }
    int value;
};

using Ref = lkReference<Counted>;

// Raised by CountingAllocate alone; freeing and reallocating leave it as it is. Tests take its
// value before an action and compare the difference, so earlier allocations do not matter.
int g_allocations = 0;
void* CountingAllocate(size_t size) { ++g_allocations; return std::malloc(size); }
void CountingFree(void* pointer) { std::free(pointer); }
void* CountingRealloc(void* pointer, size_t size) { return std::realloc(pointer, size); }

// Runs each test with the counting hooks in place. A test's local containers are destroyed before
// TearDown runs, so the check there also covers what their destructors release.
class Containers : public ::testing::Test {
protected:
    void SetUp() override {
        g_live = 0;
        g_allocations = 0;
        lkSetMemoryHooks(CountingAllocate, CountingFree, CountingRealloc);
    }
    void TearDown() override {
        lkSetMemoryHooks(nullptr, nullptr, nullptr);
        EXPECT_EQ(g_live, 0) << "an element was not released";
    }
};

// Copies the elements in storage order, so one comparison checks the size, the values and their
// order.
template <class T>
std::vector<T> Values(const lkArray<T>& array) {
    return std::vector<T>(array.begin(), array.end());
}

// ---- array ----

TEST_F(Containers, ArrayGrowsByDoublingAndShrinksWhenSparse) {
    lkArray<Ref> array;
    std::vector<uint32_t> capacities;
    for (int i = 0; i < 5; ++i) {
        // The temporary Ref is gone at the end of this statement, which leaves the array as sole
        // owner. That is why the reference counts below are 1.
        ASSERT_TRUE(array.append(Ref(new Counted(i))));
        capacities.push_back(array.getCapacity());
    }
    // A full array doubles: the third append finds 2 of 2 used and goes to 4, the fifth finds 4 of
    // 4 used and goes to 8.
    EXPECT_EQ(capacities, (std::vector<uint32_t>{1, 2, 4, 4, 8}));
    EXPECT_EQ(g_live, 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(array[i]->getReferenceCount(), 1u);

    capacities.clear();
    while (!array.isEmpty()) {
        array.removeAt(0);
        capacities.push_back(array.getCapacity());
    }
    // A removal halves the capacity once if it is more than four times the new size. Sizes 4, 3
    // and 2 keep 8 (8 > 8 is false), size 1 gives 4 because 8 > 4, and size 0 gives 2 because 4 >
    // 0.
    EXPECT_EQ(capacities, (std::vector<uint32_t>{8, 8, 8, 4, 2}));
    EXPECT_EQ(g_live, 0);
}

TEST_F(Containers, ArrayRemoveAtMovesTheLastElementIntoTheHole) {
    lkArray<int> array;
    for (int v : {10, 20, 30}) array.append(v);
    // 30 moves from the end to index 0, so removal by index does not keep the order, unlike remove
    // by value in the next test.
    array.removeAt(0);
    EXPECT_EQ(Values(array), (std::vector<int>{30, 20}));
    // An index past the end is ignored.
    array.removeAt(5);
    EXPECT_EQ(array.getSize(), 2u);
    // Index 1 is the last element here, so nothing has to move into the hole.
    array.removeAt(1);
    EXPECT_EQ(Values(array), std::vector<int>{30});
}

TEST_F(Containers, ArrayRemoveOfEqualValuesKeepsTheOrder) {
    lkArray<int> array;
    for (int v : {1, 2, 1, 3, 1, 4, 5, 6}) array.append(v);
    EXPECT_EQ(array.remove(1), 3u);
    EXPECT_EQ(Values(array), (std::vector<int>{2, 3, 4, 5, 6}));
    EXPECT_EQ(array.remove(7), 0u);
    // An element of the array itself as the value to remove.
    EXPECT_EQ(array.remove(array[0]), 1u);
    EXPECT_EQ(Values(array), (std::vector<int>{3, 4, 5, 6}));
    // Four elements are left, and 8 > 16 is false, so the array has not shrunk yet.
    EXPECT_EQ(array.getCapacity(), 8u);
    array.remove(3);
    array.remove(4);
    array.remove(5);  // size 1: 8 > 4, halved after that removal
    EXPECT_EQ(array.getCapacity(), 4u);
}

TEST_F(Containers, ArrayRemoveRange) {
    lkArray<Ref> array;
    for (int i = 0; i < 6; ++i) array.append(Ref(new Counted(i)));
    // Three ranges that change nothing: a start behind its end, an end past the size of 6, and an
    // empty range.
    array.removeRange(3, 2);
    array.removeRange(2, 7);
    array.removeRange(2, 2);
    EXPECT_EQ(array.getSize(), 6u);
    // The end is exclusive: indexes 1 and 2 go, and the elements behind them close up in order.
    array.removeRange(1, 3);
    ASSERT_EQ(array.getSize(), 4u);
    std::vector<int> left;
    for (const Ref& r : array) left.push_back(r->value);
    EXPECT_EQ(left, (std::vector<int>{0, 3, 4, 5}));
    EXPECT_EQ(g_live, 4);
    array.removeRange(0, 4);
    EXPECT_EQ(array.getCapacity(), 4u);  // 8 > 0: halved once
    EXPECT_EQ(g_live, 0);
}

TEST_F(Containers, ArrayAppendOfItsOwnElementWhileGrowing) {
    lkArray<Ref> array;
    array.append(Ref(new Counted(7)));
    array.append(Ref(new Counted(8)));
    // The array must be full here, so that the next append has to grow while its argument still
    // refers to an element in the old storage.
    ASSERT_EQ(array.getCapacity(), 2u);
    array.append(array[0]);
    EXPECT_EQ(array[2]->value, 7);
    // Held by array[0] and by the new array[2].
    EXPECT_EQ(array[0]->getReferenceCount(), 2u);
}

TEST_F(Containers, ArrayCopiesHoldTheirOwnReferences) {
    lkArray<Ref> array;
    array.append(Ref(new Counted(1)));
    {
        lkArray<Ref> copy(array);
        EXPECT_EQ(array[0]->getReferenceCount(), 2u);
        lkArray<Ref> moved(std::move(copy));
        // Moving hands over the storage without touching the counts: one reference is in array and
        // one in moved, while copy is left empty.
        EXPECT_EQ(array[0]->getReferenceCount(), 2u);
        EXPECT_TRUE(copy.isEmpty());
    }
    EXPECT_EQ(array[0]->getReferenceCount(), 1u);
}

// ---- linked list ----

TEST_F(Containers, ListAppendsAtTheTailAndTakesFromTheHead) {
    lkLinkedList<Ref> list;
    Ref out(new Counted(99));
    // Taking from an empty list reports failure and leaves the caller's reference as it was.
    EXPECT_FALSE(list.takeFront(out));
    EXPECT_EQ(out->value, 99);
    out.reset();

    // Taken after the object 99 was made, so that one is not part of the difference.
    const int before = g_allocations;
    for (int i = 0; i < 3; ++i) list.append(Ref(new Counted(i)));
    EXPECT_EQ(g_allocations - before, 3 + 3);  // the objects and one node each
    EXPECT_EQ(list.getCount(), 3u);
    EXPECT_EQ(list.getHead()->previous, nullptr);
    EXPECT_EQ(list.getTail()->value->value, 2);
    EXPECT_EQ(list.getTail()->previous->value->value, 1);

    std::vector<int> order;
    for (const Ref& r : list) order.push_back(r->value);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));

    ASSERT_TRUE(list.takeFront(out));
    EXPECT_EQ(out->value, 0);
    // The new head must drop its link to the node just taken.
    EXPECT_EQ(list.getHead()->previous, nullptr);
    ASSERT_TRUE(list.takeFront(out));
    ASSERT_TRUE(list.takeFront(out));
    EXPECT_EQ(out->value, 2);
    EXPECT_EQ(list.getHead(), nullptr);
    EXPECT_EQ(list.getTail(), nullptr);
    EXPECT_EQ(list.getCount(), 0u);
    EXPECT_EQ(list.getFront(), nullptr);
    // Emptying the list has to clear both ends; with a stale tail this append would link to a node
    // that is gone.
    list.append(out);
    EXPECT_EQ(list.getHead(), list.getTail());
}

TEST_F(Containers, ListClearReleasesEveryElement) {
    lkLinkedList<Ref> list;
    for (int i = 0; i < 4; ++i) list.append(Ref(new Counted(i)));
    EXPECT_EQ(g_live, 4);
    list.clear();
    EXPECT_EQ(g_live, 0);
    EXPECT_TRUE(list.isEmpty());
    list.append(Ref(new Counted(5)));
    // The destructor releases what is left.
}

// ---- hash table ----

TEST_F(Containers, HashOfKeys) {
    const lkHasher<uint64_t> ids;
    const lkHasher<lkString> texts;
    // From a start of 0, the hash is multiplied by 0x01000193 and then XORed with the next byte.
    // "a" gives 0x61; for "ab", 0x61 * 0x01000193 = 0x610098B3, and XOR with 0x62 gives
    // 0x610098D1.
    EXPECT_EQ(texts.hash(lkString("a")), 0x61u);
    EXPECT_EQ(texts.hash(lkString("ab")), 0x610098D1u);
    EXPECT_EQ(texts.hash(lkString("")), 0u);
    EXPECT_EQ(ids.hash(0), 0u);
    EXPECT_EQ(ids.hash(1), 0x34555CFBu);  // 8 bytes, least significant first
}

TEST_F(Containers, HashMapGrowsWhenAnInsertPassesThreeQuarters) {
    lkHashMap<uint64_t, int> map(4);
    EXPECT_EQ(map.getBucketCount(), 4u);
    EXPECT_EQ(map.getThreshold(), 3u);
    struct Step {
        uint32_t buckets, threshold;
    };
    // State after each insert. The threshold is three quarters of the buckets: the fourth entry
    // passes 3 and doubles the table to 8, the seventh passes 6 and doubles it to 16.
    const Step after[] = {{4, 3}, {4, 3}, {4, 3}, {8, 6}, {8, 6}, {8, 6}, {16, 12}};
    for (uint64_t key = 0; key < 7; ++key) {
        ASSERT_TRUE(map.insert(key * 1000, int(key)));
        EXPECT_EQ(map.getBucketCount(), after[key].buckets) << "after key " << key;
        EXPECT_EQ(map.getThreshold(), after[key].threshold);
    }
    for (uint64_t key = 0; key < 7; ++key) {
        int value = -1;
        ASSERT_TRUE(map.find(key * 1000, value));
        EXPECT_EQ(value, int(key));
    }
    EXPECT_EQ(map.getCount(), 7u);
}

TEST_F(Containers, HashMapBucketCountsArePowersOfTwo) {
    struct SizeCase {
        uint32_t requested, buckets, threshold;
    };
    // Requests are rounded up to a power of two, with 1 as the least. Three quarters of one bucket
    // rounds down to a threshold of 0.
    const SizeCase cases[] = {{4, 4, 3}, {5, 8, 6}, {1, 1, 0}, {0, 1, 0}};
    for (const SizeCase& c : cases) {
        lkHashMap<uint64_t, int> map(c.requested);
        EXPECT_EQ(map.getBucketCount(), c.buckets) << c.requested;
        EXPECT_EQ(map.getThreshold(), c.threshold);
        // Even a table asked for with no buckets takes entries.
        ASSERT_TRUE(map.insert(1, 1));
        ASSERT_TRUE(map.insert(2, 2));
        EXPECT_NE(map.find(2), nullptr);
    }
    lkHashMap<uint64_t, int> map(8);
    // 5 rounds up to the 8 buckets already there, while 9 below needs 16.
    map.rebuild(5);
    EXPECT_EQ(map.getBucketCount(), 8u);
    map.rebuild(9);
    EXPECT_EQ(map.getBucketCount(), 16u);
    EXPECT_EQ(map.getThreshold(), 12u);
}

TEST_F(Containers, HashMapKeepsTheFirstValueOfAKey) {
    lkHashMap<lkString, int> map;
    EXPECT_TRUE(map.add(lkString("stats"), 4));
    // A second add of a key is refused and the stored 4 stays.
    EXPECT_FALSE(map.add(lkString("stats"), 5));
    ASSERT_NE(map.find(lkString("stats")), nullptr);
    EXPECT_EQ(*map.find(lkString("stats")), 4);
    EXPECT_EQ(map.getCount(), 1u);
    int out = -1;
    EXPECT_FALSE(map.find(lkString("storage"), out));
    EXPECT_EQ(out, -1);
    EXPECT_TRUE(map.erase(lkString("stats")));
    EXPECT_FALSE(map.erase(lkString("stats")));
    EXPECT_EQ(map.getCount(), 0u);
}

TEST_F(Containers, HashMapEmptyFindLeavesOutAlone) {
    lkHashMap<uint64_t, Ref> map;
    Ref out(new Counted(3));
    EXPECT_FALSE(map.find(0, out));
    EXPECT_EQ(out->value, 3);
    EXPECT_EQ(map.find(0), nullptr);
}

TEST_F(Containers, HashMapReferenceValues) {
    lkHashMap<uint64_t, Ref> map;
    Ref a(new Counted(1)), b(new Counted(2));
    ASSERT_TRUE(map.insert(10, a));
    ASSERT_TRUE(map.insert(11, b));
    EXPECT_EQ(a->getReferenceCount(), 2u);
    Ref found;
    ASSERT_TRUE(map.find(10, found));
    EXPECT_EQ(found.get(), a.get());
    EXPECT_EQ(a->getReferenceCount(), 3u);
    found.reset();

    Ref taken;
    // The map's reference passes to taken, so the count stays at 2: a and taken.
    ASSERT_TRUE(map.remove(10, taken));
    EXPECT_EQ(taken.get(), a.get());
    EXPECT_EQ(a->getReferenceCount(), 2u);
    EXPECT_FALSE(map.remove(10));
    ASSERT_TRUE(map.remove(11));
    EXPECT_EQ(b->getReferenceCount(), 1u);

    map.insert(12, a);
    map.insert(13, b);
    // clear releases the entries but keeps the bucket array at its size.
    const uint32_t buckets = map.getBucketCount();
    map.clear();
    EXPECT_EQ(map.getCount(), 0u);
    EXPECT_EQ(map.getBucketCount(), buckets);
    EXPECT_EQ(a->getReferenceCount(), 2u);  // a, taken
    EXPECT_EQ(b->getReferenceCount(), 1u);
    EXPECT_EQ(map.begin(), map.end());
    map.insert(14, Ref(new Counted(4)));
    // The destructor releases the last entry.
}

TEST_F(Containers, HashMapIteratesByBucketNewestFirstInAChain) {
    // Buckets of these ids: with 4 buckets 1, 5 and 9 go to 3 and 2 to 2;
    // with 8 buckets 1 and 9 go to 3, 2 to 6 and 5 to 7.
    lkHashMap<uint64_t, int> map(4);
    for (uint64_t key : {1, 5, 2}) map.insert(key, 0);
    std::vector<uint64_t> order;
    for (auto it = map.begin(); it != map.end(); ++it) order.push_back(it.key());
    EXPECT_EQ(order, (std::vector<uint64_t>{2, 5, 1}));

    // The fourth entry passes the threshold of 3, so the rebuild comes first and 9 is then placed
    // by the new bucket count.
    map.insert(9, 0);  // grows to 8 buckets, then goes before 1 in bucket 3
    order.clear();
    for (auto& node : map) order.push_back(node.key);
    EXPECT_EQ(order, (std::vector<uint64_t>{9, 1, 2, 5}));
}

TEST_F(Containers, HashMapOneAllocationPerEntryAndNoneForGrowthOfEntries) {
    lkHashMap<uint64_t, int> map(4);
    // Taken after the map is built, so its first bucket array is not counted.
    const int before = g_allocations;
    for (uint64_t key = 0; key < 3; ++key) map.insert(key, 0);
    EXPECT_EQ(g_allocations - before, 3);
    map.insert(3, 0);
    EXPECT_EQ(g_allocations - before, 5);  // the entry and the new bucket array
}

// A key type with its own hash and equality, as the connection registry keys
// its table by address handle.
struct ModuloHasher {
    // Keys that compare equal must hash alike. 4, 104, 204 and 304 are equal modulo 100 and all
    // even, so they share a bucket and count as one key.
    uint32_t hash(const int& key) const { return uint32_t(key) % 2; }
    bool equals(const int& a, const int& b) const { return a % 100 == b % 100; }
};

TEST_F(Containers, HashMapUsesTheHashersEquality) {
    lkHashMap<int, int, ModuloHasher> map;
    ASSERT_TRUE(map.insert(4, 1));
    EXPECT_FALSE(map.insert(104, 2));
    ASSERT_NE(map.find(204), nullptr);
    EXPECT_EQ(*map.find(204), 1);
    EXPECT_TRUE(map.remove(304));
}

}  // namespace
