// The shared statistics result between the online side and its requesters,
// the fixed-capacity result lists and the multiplayer controller
// interfaces' defaults.
#include "online/clients/stats_result.h"

#include "core/memory/heap.h"
#include "core/memory/heap_manager.h"
#include "multiplayer/controller_interface.h"
#include "online/sdk/foundation/lk_byte_buffer.h"
#include "tests/support/wall_wait.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Fills each field with a value derived from its index, so a swapped or missing element shows up.
// With firstUser 5000, entry 2 has id 5002, rating 200 and rank 3.
SStatsAnswer Answer(u64 value, u64 firstUser) {
    SStatsAnswer a;
    a.m_uValue = value;
    for (u32 i = 0; i < SStatsAnswer::kUserCount; ++i) a.m_aUserIds[i] = CCorventUserID(firstUser + i);
    for (u32 i = 0; i < SStatsAnswer::kEntryCount; ++i) {
        a.m_aEntries[i].m_entityId = firstUser + i;
        a.m_aEntries[i].m_rating = i64(100 * i);
        a.m_aEntries[i].m_rank = i + 1;
    }
    return a;
}

void ExpectAnswer(const SStatsAnswer& got, const SStatsAnswer& want) {
    EXPECT_EQ(got.m_uValue, want.m_uValue);
    for (u32 i = 0; i < SStatsAnswer::kUserCount; ++i) EXPECT_EQ(got.m_aUserIds[i], want.m_aUserIds[i]) << i;
    for (u32 i = 0; i < SStatsAnswer::kEntryCount; ++i) {
        EXPECT_EQ(got.m_aEntries[i].m_entityId, want.m_aEntries[i].m_entityId) << i;
        EXPECT_EQ(got.m_aEntries[i].m_rating, want.m_aEntries[i].m_rating) << i;
        EXPECT_EQ(got.m_aEntries[i].m_rank, want.m_aEntries[i].m_rank) << i;
    }
}

TEST(StatsResult, RequestersThatStartWhilePendingShareOneResultAndBothGetItsAnswer) {
    SStatsRequestOwner owner;
    SStatsRequester a, b;
    // The owner starts empty, so this first request creates the shared result and leaves it
    // pending.
    ASSERT_TRUE(StatsResults::StartStatsRequest(owner, nullptr, a));
    ASSERT_TRUE(owner.m_pCurrent);
    CStatsResult* shared = owner.m_pCurrent.Get();
    EXPECT_EQ(shared->GetState(), u32(CStatsResult::kPending));
    ASSERT_TRUE(StatsResults::StartStatsRequest(owner, nullptr, b));
    EXPECT_EQ(owner.m_pCurrent.Get(), shared) << "the second requester shares the pending result";
    EXPECT_EQ(a.m_pShared.Get(), shared);
    EXPECT_EQ(b.m_pShared.Get(), shared);
    // One reference each for the owner, a and b.
    EXPECT_EQ(shared->GetRefCount(), 3);
    EXPECT_EQ(a.m_uState, u32(CStatsResult::kPending));

    // Still waiting: polled, it keeps its reference, and cannot start again.
    StatsResults::PollStatsResult(a);
    EXPECT_EQ(a.m_uState, u32(CStatsResult::kPending));
    EXPECT_EQ(a.m_pShared.Get(), shared);
    // A requester that is still pending is refused, which keeps it from losing the answer it waits
    // for.
    EXPECT_FALSE(StatsResults::StartStatsRequest(owner, nullptr, a));

    const SStatsAnswer answer = Answer(77, 5000);
    StatsResults::CompleteStatsResult(*shared, answer);
    EXPECT_EQ(shared->GetState(), u32(CStatsResult::kDone));
    // Each requester collects the answer by its own poll, which copies it and drops the reference.
    // The raw pointer stays valid because the owner still holds the result.
    StatsResults::PollStatsResult(a);
    StatsResults::PollStatsResult(b);
    for (SStatsRequester* r : {&a, &b}) {
        EXPECT_EQ(r->m_uState, u32(CStatsResult::kDone));
        EXPECT_FALSE(r->m_pShared) << "a finished requester holds no reference";
        ExpectAnswer(r->m_answer, answer);
    }
    EXPECT_EQ(shared->GetRefCount(), 1) << "only the owner's";

    // A requester starting while the owner holds the finished result takes
    // its answer at once.
    SStatsRequester c;
    ASSERT_TRUE(StatsResults::StartStatsRequest(owner, nullptr, c));
    EXPECT_EQ(c.m_uState, u32(CStatsResult::kDone));
    EXPECT_FALSE(c.m_pShared);
    ExpectAnswer(c.m_answer, answer);
}

TEST(StatsResult, AFailedResultKeepsThePreviousEntriesAndReportsTheErrorCode) {
    SStatsRequestOwner first;
    SStatsRequester r;
    ASSERT_TRUE(StatsResults::StartStatsRequest(first, nullptr, r));
    const SStatsAnswer before = Answer(1, 10);
    StatsResults::CompleteStatsResult(*first.m_pCurrent, before);
    StatsResults::PollStatsResult(r);
    ASSERT_EQ(r.m_uState, u32(CStatsResult::kDone));

    // A second owner is needed because the first still holds its finished result, and a request
    // there would be answered at once from it. The requester is reused so that it still carries
    // the earlier answer.
    SStatsRequestOwner second;
    ASSERT_TRUE(StatsResults::StartStatsRequest(second, nullptr, r));
    EXPECT_EQ(r.m_uState, u32(CStatsResult::kPending));
    second.m_pCurrent->Fail(0x8004);
    StatsResults::PollStatsResult(r);
    EXPECT_EQ(r.m_uState, u32(CStatsResult::kFailed));
    EXPECT_EQ(r.m_uErrorCode, 0x8004u);
    EXPECT_FALSE(r.m_pShared);
    // A failure sets the state and the error code but leaves the last good answer in place.
    ExpectAnswer(r.m_answer, before);

    // Attached to an already failed result, it copies the code at once.
    SStatsRequester late;
    StatsResults::AttachStatsResult(late, second.m_pCurrent.Get());
    EXPECT_EQ(late.m_uState, u32(CStatsResult::kFailed));
    EXPECT_EQ(late.m_uErrorCode, 0x8004u);
    EXPECT_FALSE(late.m_pShared);
}

TEST(StatsResult, AttachingAgainDropsThePreviousReference) {
    SStatsRequestOwner x, y;
    SStatsRequester r;
    ASSERT_TRUE(StatsResults::StartStatsRequest(x, nullptr, r));
    ASSERT_TRUE(StatsResults::StartStatsRequest(y, nullptr, r) == false) << "still pending on x";
    // Attaching null gives up the wait: the reference on x's result is dropped, leaving only the
    // owner's, and the requester may start again.
    StatsResults::AttachStatsResult(r, nullptr);
    EXPECT_FALSE(r.m_pShared);
    EXPECT_EQ(x.m_pCurrent->GetRefCount(), 1);
    ASSERT_TRUE(StatsResults::StartStatsRequest(y, nullptr, r));
    EXPECT_EQ(r.m_pShared.Get(), y.m_pCurrent.Get());
}

// A heap with no room left until Free.
struct SFullHeap {
    // Declared ahead of the heap, so the manager is created before it and destroyed after it.
    struct SManager {
        SManager() { HeapManager::Create(); }
        ~SManager() { HeapManager::Destroy(); }
    } manager;
    alignas(16) u8 region[4 * 1024];
    CHeap heap{region, sizeof region, "StatsTest"};
    std::vector<void*> filler;
    SFullHeap() {
        HeapManager::Instance()->AddHeap(&heap);
        // Takes the largest free block again and again until none is left, so that even a small
        // allocation has no room.
        for (size_t left = heap.GetLargestFreeBlock(0); left > 0; left = heap.GetLargestFreeBlock(0)) {
            void* p = heap.Alloc(left, 16, 0, 0, nullptr);
            // A reported block may still be refused, and since that would leave the size
            // unchanged, the loop has to stop here or it would not end.
            if (!p) break;
            filler.push_back(p);
        }
    }
    ~SFullHeap() {
        // The blocks go back while the heap is still registered with the manager.
        for (void* p : filler) heap.Free(p, 0, 0, nullptr);
        HeapManager::Instance()->RemoveHeap(&heap);
    }
};

TEST(StatsResult, StartFailsWhenTheSharedResultCannotBeAllocated) {
    SFullHeap full;
    SStatsRequestOwner owner;
    SStatsRequester r;
    // The failed start leaves no trace: the owner stays empty and the requester keeps its initial
    // state 0 with no reference.
    EXPECT_FALSE(StatsResults::StartStatsRequest(owner, &full.heap, r));
    EXPECT_FALSE(owner.m_pCurrent);
    EXPECT_EQ(r.m_uState, 0u);
    EXPECT_FALSE(r.m_pShared);
}

TEST(StatsResult, TheOnlineSideCompletesOnItsOwnThreadWhileTheRequesterPolls) {
    SStatsRequestOwner owner;
    SStatsRequester r;
    ASSERT_TRUE(StatsResults::StartStatsRequest(owner, nullptr, r));
    const SStatsAnswer answer = Answer(9, 900);
    // Copied before the owner lets go, so the result stays alive through this pointer and the
    // requester's.
    Pointer<CStatsResult> online = owner.m_pCurrent;
    owner.m_pCurrent.Reset();  // the online side may hold the last reference but one
    // The thread holds its own reference to the result but only borrows the answer, which must
    // therefore outlive it; the join below sees to that.
    std::thread side([online, &answer] { StatsResults::CompleteStatsResult(*online, answer); });
    EXPECT_TRUE(WaitWallTime([&] {
        StatsResults::PollStatsResult(r);
        return r.m_uState != u32(CStatsResult::kPending);
    }));
    side.join();
    EXPECT_EQ(r.m_uState, u32(CStatsResult::kDone));
    ExpectAnswer(r.m_answer, answer);
}

// A reply of rows as the online service sends them.
void WriteRow(lkByteBuffer& b, u64 entity, i64 rating, u64 rank, const char* name) {
    // The order of the writes is the row layout the lists read back. A failing ASSERT only leaves
    // this helper, so the caller wraps it in ASSERT_NO_FATAL_FAILURE to stop the test as well.
    ASSERT_TRUE(b.writeUInt64(entity));
    ASSERT_TRUE(b.writeInt64(rating));
    ASSERT_TRUE(b.writeUInt64(rank));
    ASSERT_TRUE(b.writeString(name, 64));
    ASSERT_TRUE(b.writeUInt32(0));
}

TEST(StatsResultLists, AListTakesRowsUpToItsCapacityAndRefusesTheNext) {
    lkByteBuffer reply(46 * 128);
    reply.allocateData();
    // One row more than the list can hold, each with its own id, rating and rank so that the order
    // of reading can be checked.
    for (u32 i = 0; i < 46; ++i) ASSERT_NO_FATAL_FAILURE(WriteRow(reply, 100 + i, -i64(i), i + 1, "row"));
    auto list = std::make_unique<CLeaderboardResultList>();
    for (u32 i = 0; i < 45; ++i) {
        const lkStatsInfo* row = list->ReadNextResult(reply);
        ASSERT_NE(row, nullptr) << i;
        EXPECT_EQ(row->m_entityId, 100u + i);
        EXPECT_EQ(row->m_rank, u64(i + 1));
        EXPECT_STREQ(row->m_entityName, "row");
    }
    EXPECT_EQ(list->ReadNextResult(reply), nullptr) << "the 46th row is refused";
    EXPECT_EQ(list->Count(), 45u);

    CSingleStatsResultList one;
    // This reads the 46th row, so the full list must have refused it without consuming it from the
    // reply.
    EXPECT_NE(one.ReadNextResult(reply), nullptr);
    EXPECT_EQ(one.ReadNextResult(reply), nullptr);
    EXPECT_EQ(CStatsResultList::kCapacity, 9u);
}

TEST(StatsResultLists, ARowThatDoesNotReadIsNotCounted) {
    lkByteBuffer reply(8);  // the entity id alone: the rest of the row is missing
    reply.allocateData();
    ASSERT_TRUE(reply.writeUInt64(1));
    CStatsResultList list;
    // The id reads but the rating does not, so the row is dropped as a whole and the count stays
    // at 0.
    EXPECT_EQ(list.ReadNextResult(reply), nullptr);
    EXPECT_EQ(list.Count(), 0u);
}

// An interface whose own state says when its target is active.
class CAlwaysActive final : public CMultiplayerControllerInterface {
public:
    // Leaves the stored m_uState alone, so a target is reported only if GetActiveTarget asks this
    // virtual method instead of reading the field.
    u32 GetState() const override { return 2; }
};

TEST(ControllerInterface, TheTargetIsActiveOnlyInStateTwo) {
    CMultiplayerControllerInterface plain;
    plain.SetTarget(42);
    EXPECT_EQ(plain.GetState(), 0u);
    EXPECT_EQ(plain.GetActiveTarget(), 0u);
    // Derives only to reach the protected state and value, which it sets directly; GetState is not
    // overridden here.
    struct CStateOne final : CMultiplayerControllerInterface {
        CStateOne() { m_uState = 1; m_uValue = 5; }
    } one;
    one.SetTarget(42);
    EXPECT_EQ(one.GetActiveTarget(), 0u) << "state 1: no active target even though one was set";
    EXPECT_EQ(one.GetValue(), 5u);
    CAlwaysActive active;
    active.SetTarget(42);
    EXPECT_EQ(active.GetActiveTarget(), 42u) << "a derived state counts";
}

}  // namespace
