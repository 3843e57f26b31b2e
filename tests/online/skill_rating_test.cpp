// The skill-rating values the creator makes, from the heap it is given or
// the current allocator, and the query text a value writes.
#include "online/clients/skill_rating.h"

#include "core/memory/mem.h"
#include "core/memory/simple_heap.h"
#include "core/memory/system_pool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Makes values through the creator, reads back their fields and returns the storage through the
// static Release, which gets the same heap pointer the creator got, null included. Two tests use a
// heap they own, so they can count live allocations or run it out of room; one passes null
// instead. The query test needs no creator: it builds values on the stack and checks both the text
// appended to a caller's buffer and that a refused write leaves that buffer's text as it was.
TEST(SkillRatingValueCreator, MakesDefaultAndRecordValuesFromTheHeapItIsGiven) {
    CSystemPool heap;
    CSkillRatingValueCreator creator;
    struct {
        const char* what;
        bool fromRecord;
        SSkillRatingRecord record;
        f64 rating;
        u32 word;
    } const cases[] = {
        {"default", false, {}, 0.0, 0},
        {"from {1234.5, 7}", true, {1234.5, 7}, 1234.5, 7},
        {"a negative rating and every bit of the word", true, {-0.25, 0xFFFFFFFFu}, -0.25, 0xFFFFFFFFu},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CSkillRatingValue* value = c.fromRecord ? creator.CreateFrom(&heap, c.record) : creator.CreateDefault(&heap);
        ASSERT_NE(value, nullptr);
        EXPECT_TRUE(heap.Owns(value));
        // One and not a running total, because each round releases its value before the next
        // begins; a value left behind would show in the round that made it.
        EXPECT_EQ(heap.GetLiveAllocations(), 1u);
        EXPECT_EQ(value->GetSkillRating(), c.rating);
        EXPECT_EQ(value->GetWord(), c.word);
        EXPECT_EQ(value->GetBaseWord(), 0u);
        CSkillRatingValue::Release(value, &heap);
        EXPECT_EQ(heap.GetLiveAllocations(), 0u);
    }
}

TEST(SkillRatingValueCreator, WithoutAHeapTheCurrentAllocatorGivesTheStorage) {
    CSkillRatingValueCreator creator;
    CSkillRatingValue* value = creator.CreateFrom(nullptr, {12.0, 3});
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->GetSkillRating(), 12.0);
    EXPECT_EQ(value->GetWord(), 3u);
    // The null heap given at creation is given again here, so the storage goes back to the place
    // it came from.
    CSkillRatingValue::Release(value, nullptr);
    CSkillRatingValue::Release(nullptr, nullptr);  // nothing to release
}

TEST(SkillRatingValueCreator, AFullHeapGivesNoValue) {
    CSimpleHeap heap(Mem::DefaultHeap(), 256, "Ratings", nullptr, false);
    CSkillRatingValueCreator creator;
    std::vector<CSkillRatingValue*> made;
    for (int i = 0; i < 64; ++i) {
        CSkillRatingValue* v = creator.CreateDefault(&heap);
        if (!v) break;
        made.push_back(v);
    }
    ASSERT_FALSE(made.empty());
    // 64 values in 256 bytes would leave 4 bytes for each, less than the 8-byte rating alone, so
    // the loop has to meet a null before its bound.
    ASSERT_LT(made.size(), 64u) << "the heap never ran out";
    EXPECT_EQ(creator.CreateFrom(&heap, {1.0, 1}), nullptr);
    CSkillRatingValue::Release(made.back(), &heap);
    made.pop_back();
    CSkillRatingValue* again = creator.CreateFrom(&heap, {2.5, 9});
    ASSERT_NE(again, nullptr) << "the released room is used again";
    EXPECT_EQ(again->GetSkillRating(), 2.5);
    made.push_back(again);
    // The heap is a local of this test, so its values go back while it still exists.
    for (CSkillRatingValue* v : made) CSkillRatingValue::Release(v, &heap);
}

TEST(SkillRatingValue, WritesItsRatingIntoTheQueryWithFourDecimals) {
    struct {
        f64 rating;
        const char* before;
        u32 capacity;
        bool written;
        const char* after;
    } const cases[] = {
        {1234.5, "", 64, true, "skillRating=1234.5000"},
        {0.0, "mode=2&", 64, true, "mode=2&skillRating=0.0000"},
        {-3.14159, "", 64, true, "skillRating=-3.1416"},
        // "skillRating=1.0000" is 18 characters: 19 bytes hold it, 18 do not.
        {1.0, "", 19, true, "skillRating=1.0000"},
        {1.0, "", 18, false, ""},
        {1.0, "a=1&", 20, false, "a=1&"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.after);
        char query[64];
        // With no zero bytes left in the buffer, only strcpy and the value itself can end the
        // string, so a missing terminator would show in the comparison.
        std::memset(query, 'x', sizeof query);
        std::strcpy(query, c.before);
        const CSkillRatingValue value(c.rating, 0);
        // The capacity is the case's and counts the whole buffer, the text already there and the
        // terminator included: "a=1&" needs 4 + 18 + 1 = 23 bytes, so 20 are refused.
        EXPECT_EQ(value.WriteQuery(query, c.capacity), c.written);
        EXPECT_STREQ(query, c.after);
    }
    const CSkillRatingValue value(1.0, 0);
    EXPECT_FALSE(value.WriteQuery(nullptr, 8));
    char unterminated[4] = {'a', 'b', 'c', 'd'};
    EXPECT_FALSE(value.WriteQuery(unterminated, sizeof unterminated));
    // Compared by length, since the array has no terminator for a string comparison to stop at.
    EXPECT_EQ(std::string(unterminated, 4), "abcd");
}

}  // namespace
