// Booster slot and entry lists with the content references they hold, and
// the delegate sort of the channel game type.
#include "game/types/rules_unit.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Content is counted by kind and index together, so a handle must be set with this same kind for
// Refs to see it.
constexpr u32 kKind = 3;

// The table is one shared instance, so counts can carry over between tests. Each test here
// therefore uses indices of its own: 9100 to 9103 in one, 9200 in another.
i32 Refs(i32 index) { return ContentReferenceTable::Instance().GetCount(kKind, index); }

TEST(Boosters, ShrinkingTheSlotsGivesBackOnlyTheReferencesTheyHold) {
    auto list = std::make_unique<CBoosterSlotList>();
    ResizeBoosterSlots(*list, 4);
    ASSERT_EQ(list->m_uCount, 4u);
    // A new slot has no id and no content, so dropping slot 2 later has nothing to give back.
    EXPECT_EQ(list->m_aSlots[2].m_iId, -1);
    EXPECT_EQ(list->m_aSlots[2].m_content.GetKind(), ContentHandle::kKindNone);
    list->m_aSlots[0].m_content.Set(kKind, 9100);
    list->m_aSlots[1].m_content.Set(kKind, 9101);
    list->m_aSlots[3].m_content.Set(kKind, 9103);
    EXPECT_EQ(Refs(9100), 1);
    // Going from 4 slots to 1 drops slots 1 to 3. 9101 and 9103 lose their only reference, while
    // 9100 sits in the kept slot and stays at 1.
    ResizeBoosterSlots(*list, 1);
    EXPECT_EQ(list->m_uCount, 1u);
    EXPECT_EQ(Refs(9100), 1);
    EXPECT_LE(Refs(9101), 0);
    EXPECT_LE(Refs(9103), 0);
}

TEST(Boosters, EntryListsTakeSlotsInOrderAndStopWhenFull) {
    auto lists = std::make_unique<CBoosterEntryLists>();
    ResizeBoosterEntryLists(*lists, 1);
    ASSERT_EQ(lists->m_uCount, 1u);
    CBoosterEntryList& list = lists->m_aLists[0];
    SBoosterEntryData data;
    data.m_uValue = 5;
    data.m_text.Assign("boost");
    for (u32 i = 0; i < 32; ++i) {
        // The entries are chained by index. Each append takes the next free slot and becomes the
        // tail, so after append i the tail is i.
        ASSERT_TRUE(AppendBoosterEntry(list, data));
        EXPECT_EQ(list.m_iTail, i32(i));
        EXPECT_EQ(list.m_aEntries[i].m_uSlot, i);
    }
    // The 33rd append is refused and leaves the chain as it was, with entry 0 leading to 1 and
    // entry 31 pointing back to 30.
    EXPECT_FALSE(AppendBoosterEntry(list, data));
    EXPECT_EQ(list.m_uInUse, 32u);
    EXPECT_EQ(list.m_iHead, 0);
    EXPECT_EQ(list.m_aEntries[0].m_iNext, 1);
    EXPECT_EQ(list.m_aEntries[31].m_iPrevious, 30);
    EXPECT_STREQ(list.m_aEntries[31].m_data.m_text.c_str(), "boost");
}

TEST(Boosters, EntriesReferenceOnlyLiveContent) {
    auto lists = std::make_unique<CBoosterEntryLists>();
    ResizeBoosterEntryLists(*lists, 2);
    SBoosterEntryData none;  // kind 21: nothing to reference
    ASSERT_TRUE(AppendBoosterEntry(lists->m_aLists[0], none));
    EXPECT_EQ(lists->m_aLists[0].m_aEntries[0].m_data.m_content.GetValid(), 0);
    SBoosterEntryData live;
    live.m_content.Set(kKind, 9200);
    EXPECT_EQ(Refs(9200), 1);
    // The append copies the data, and the copied handle takes a second reference beside the one
    // live holds.
    ASSERT_TRUE(AppendBoosterEntry(lists->m_aLists[1], live));
    EXPECT_EQ(Refs(9200), 2);
    // Dropping the second list releases its entry's reference only, so the count falls from 2 to
    // 1.
    ResizeBoosterEntryLists(*lists, 1);
    EXPECT_EQ(lists->m_uCount, 1u);
    EXPECT_EQ(Refs(9200), 1);
}

struct CByValue {
    std::vector<i32> values;
    // The sorted items are positions in values, not the values themselves. With values {5, 3},
    // Compare(0, 1) gives 1.
    i32 Compare(u32 a, u32 b) { return values[a] < values[b] ? -1 : (values[a] > values[b] ? 1 : 0); }
};

TEST(Boosters, DelegateSortOrdersRangesLongAndShort) {
    CByValue by;
    by.values = {5, 3, 9, 1, 3, 7, 2, 8, 6, 4, 0, 3, 11, 10, 12, 3, 5};
    std::vector<u32> items(by.values.size());
    for (u32 i = 0; i < items.size(); ++i) items[i] = i;
    SortWithDelegate(items.data(), SortComparison(&by, &CByValue::Compare), 0, u32(items.size()), 4);
    for (u32 i = 1; i < items.size(); ++i) EXPECT_LE(by.values[items[i - 1]], by.values[items[i]]) << i;
    // Only the range is touched.
    std::vector<u32> part = {4, 3, 2, 1, 0};
    by.values = {0, 1, 2, 3, 4};
    // The end is exclusive: positions 1 to 3 hold 3, 2, 1 and become 1, 2, 3, while the 4 and the
    // 0 outside stay put.
    SortWithDelegate(part.data(), SortComparison(&by, &CByValue::Compare), 1, 4, 9);
    EXPECT_EQ(part, (std::vector<u32>{4, 1, 2, 3, 0}));
}

// Ranges already in order put every item on one side of the first: the
// sort must not nest a call per item. Run on a thread with a small stack.
struct SLongSort {
    CByValue by;
    std::vector<u32> items;
    // Static, to fit the thread entry signature. The SLongSort stays the caller's and must outlive
    // the thread.
    static void* Run(void* p) {
        auto* s = static_cast<SLongSort*>(p);
        SortWithDelegate(s->items.data(), SortComparison(&s->by, &CByValue::Compare), 0, u32(s->items.size()), 9);
        return nullptr;
    }
};

TEST(Boosters, DelegateSortOfLongOrderedRangesStaysShallow) {
    constexpr u32 kItems = 8000;
    struct Case {
        const char* name;
        // A plain function pointer is enough because no lambda captures; kItems is a constant and
        // can be read without a capture.
        i32 (*value)(u32 i);
    } cases[] = {
        {"descending", [](u32 i) { return i32(kItems - i); }},
        {"ascending", [](u32 i) { return i32(i); }},
        {"all equal", [](u32) { return 7; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SLongSort s;
        for (u32 i = 0; i < kItems; ++i) {
            s.by.values.push_back(c.value(i));
            s.items.push_back(i);
        }
        pthread_attr_t attr;
        ASSERT_EQ(pthread_attr_init(&attr), 0);
        // 128 KiB over 8000 items is about 16 bytes each, too little for one nested call per item.
        ASSERT_EQ(pthread_attr_setstacksize(&attr, 128 * 1024), 0);
        pthread_t thread;
        ASSERT_EQ(pthread_create(&thread, &attr, &SLongSort::Run, &s), 0);
        // The thread writes into s, so it must have ended before the items are read or s goes out
        // of scope.
        pthread_join(thread, nullptr);
        pthread_attr_destroy(&attr);
        for (u32 i = 1; i < kItems; ++i) ASSERT_LE(s.by.values[s.items[i - 1]], s.by.values[s.items[i]]) << i;
        // Ordered values alone would not reveal a lost or doubled item, least of all when every
        // value is 7.
        std::vector<u32> sorted = s.items;
        std::sort(sorted.begin(), sorted.end());
        for (u32 i = 0; i < kItems; ++i) ASSERT_EQ(sorted[i], i);  // a permutation of the items
    }
}

}  // namespace
