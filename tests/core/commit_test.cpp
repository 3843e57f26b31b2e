/*
 * Checks when a value written under a transaction id becomes visible. A writer acquires an id,
 * writes with it and releases it; the next Flush calls Commit on the queued managers, and a value
 * whose id was released moves from back to front. The owner thread always works under id 1, other
 * callers get ids from 2 upwards, and 0 means that nothing was opened. Releasing alone publishes
 * nothing, and an id that is never released keeps its change pending.
 */
#include "core/commit/context_table.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

// A manager of one double-buffered value.
class CValueManager : public ICommitManager {
public:
    void Commit(ContextTable& table) override {
        // Counts calls, not published values, so a test can tell whether a manager was reached at
        // all.
        ++commits;
        value.Commit(table);
    }
    CommitValue<int> value{0};
    int commits = 0;
};

// Runs f on a new thread and joins it before returning, so the result is complete and whatever f
// captured by reference is still alive. The result type must be default-constructible and cannot
// be void, which is why some callers return a dummy 0.
template <typename F>
auto OnOtherThread(F f) {
    decltype(f()) r{};
    std::thread t([&] { r = f(); });
    t.join();
    return r;
}

}  // namespace

TEST(ContextTable, OwnerThreadGetsOneAndOpensNothing) {
    auto t = std::make_unique<ContextTable>();
    t->RegisterOwnerThread();
    EXPECT_EQ(t->Acquire(), 1u);
    EXPECT_EQ(t->OpenCount(), 0u);
    EXPECT_TRUE(t->Release(1));
    // A second registration from another thread does not take ownership.
    OnOtherThread([&] {
        t->RegisterOwnerThread();
        return 0;
    });
    EXPECT_EQ(t->Acquire(), 1u);
}

TEST(ContextTable, OtherThreadsGetConsecutiveIds) {
    auto t = std::make_unique<ContextTable>();
    t->RegisterOwnerThread();
    std::pair<u32, u32> ids = OnOtherThread([&] {
        // Acquired in a statement of its own, because the order in which function arguments are
        // evaluated is not fixed and the two ids could come out swapped.
        u32 first = t->Acquire();
        return std::make_pair(first, t->Acquire());
    });
    EXPECT_EQ(ids.first, 2u);
    EXPECT_EQ(ids.second, 3u);
    EXPECT_EQ(t->OpenCount(), 2u);
    // The id was acquired on another thread and is released on this one, so a release is not tied
    // to the acquiring thread.
    EXPECT_TRUE(t->Release(ids.first));
    EXPECT_EQ(t->OpenCount(), 1u);
    EXPECT_TRUE(t->Release(0));  // ignored
    EXPECT_EQ(t->OpenCount(), 1u);
}

TEST(ContextTable, ChangesPublishOnlyAfterTheirRelease) {
    auto t = std::make_unique<ContextTable>();
    CValueManager m, never;
    t->QueueAdd(&m);
    t->QueueAdd(&never);
    // No owner is registered in this table, so this thread gets ordinary ids that stay open until
    // they are released.
    u32 id = t->Acquire();
    u32 other = t->Acquire();
    m.value.Write(5, id);
    never.value.Write(9, other);
    t->Flush();
    EXPECT_EQ(m.value.Front(), 0);  // still open
    t->Release(id);
    EXPECT_EQ(m.value.Front(), 0);  // published by the flush, not the release
    t->Flush();
    EXPECT_EQ(m.value.Front(), 5);
    EXPECT_EQ(m.value.Back(), 5);  // later writes start from it
    EXPECT_FALSE(m.value.IsPending());
    EXPECT_EQ(never.value.Front(), 0);  // never released: never published
    t->Flush();
    EXPECT_TRUE(never.value.IsPending());

    // An untagged change is never published; the owner's id 1 at once.
    m.value.Write(6, 0);
    t->Flush();
    EXPECT_EQ(m.value.Front(), 5);
    m.value.Write(7, ContextTable::kOwnerId);
    t->Flush();
    EXPECT_EQ(m.value.Front(), 7);
}

TEST(ContextTable, AddedAndRemovedBeforeOneFlushIsNeverCommitted) {
    auto t = std::make_unique<ContextTable>();
    CValueManager a, b;
    t->QueueAdd(&a);
    t->QueueAdd(&b);
    t->QueueRemove(&a);
    // Queued adds and removals are settled before any Commit runs, so a is already gone when the
    // managers are called.
    t->Flush();
    EXPECT_EQ(a.commits, 0);
    EXPECT_EQ(b.commits, 1);
    EXPECT_EQ(t->ManagerCount(), 1u);
    t->QueueRemove(&a);  // matches nothing: stays queued
    t->Flush();
    EXPECT_EQ(b.commits, 2);
    t->QueueAdd(&a);
    t->Flush();  // the old removal now meets it
    EXPECT_EQ(a.commits, 0);
}

TEST(ContextTable, IdsWrapToTwo) {
    auto t = std::make_unique<ContextTable>();
    u32 id = 0;
    // Walk the counter to its end by acquiring and releasing.
    for (u32 i = 0; i < 4; ++i) {
        id = t->Acquire();
        t->Release(id);
    }
    // Four rounds hand out 2, 3, 4 and 5: a released id is not given out again straight away.
    EXPECT_EQ(id, 5u);
    t->SetNextIdForTest(0xFFFFFFFFu);
    EXPECT_EQ(t->Acquire(), 0xFFFFFFFFu);
    // A plain increment would go on to 0 and then 1, but those already mean "not opened" and the
    // owner, so the counter skips both.
    EXPECT_EQ(t->Acquire(), 2u);
}

TEST(ContextTable, FullTableRefusesAndTellsTheCaller) {
    auto t = std::make_unique<ContextTable>();
    for (u32 i = 0; i < ContextTable::kMaxTransactions; ++i)
        ASSERT_GE(t->Acquire(), 2u);
    EXPECT_EQ(t->OpenCount(), ContextTable::kMaxTransactions);
    EXPECT_EQ(t->Acquire(), 0u);  // not opened
    EXPECT_EQ(t->OpenCount(), ContextTable::kMaxTransactions);
    // 2 is the first id a new table hands out, so it is open here. Its release frees the slot at
    // once, without a Flush.
    t->Release(2);
    u32 next = t->Acquire();
    EXPECT_GE(next, 2u);
    EXPECT_EQ(t->OpenCount(), ContextTable::kMaxTransactions);
}

TEST(ContextTable, UnrecordableReleaseStaysOpenUntilRepeated) {
    auto t = std::make_unique<ContextTable>();
    CValueManager m;
    t->QueueAdd(&m);
    // Fill the released ids of this frame.
    for (u32 i = 0; i < ContextTable::kMaxTransactions; ++i)
        ASSERT_TRUE(t->Release(t->Acquire()));
    u32 id = t->Acquire();
    m.value.Write(3, id);
    EXPECT_FALSE(t->Release(id));
    EXPECT_EQ(t->OpenCount(), 1u);
    // Empties the released list, which makes room for the repeated release below. The value stays
    // at 0 because its id still counts as open.
    t->Flush();
    EXPECT_EQ(m.value.Front(), 0);
    EXPECT_TRUE(t->Release(id));
    EXPECT_EQ(t->OpenCount(), 0u);
    t->Flush();
    EXPECT_EQ(m.value.Front(), 3);
}

TEST(ContextTable, ProgramInstanceIsCreatedOnce) {
    // Relies on no earlier code in the process having left an instance behind, and the Destroy at
    // the end leaves none for later tests.
    EXPECT_EQ(ContextTable::Get(), nullptr);
    ContextTable* a = ContextTable::Create();
    EXPECT_EQ(ContextTable::Create(), a);
    EXPECT_EQ(ContextTable::Get(), a);
    ContextTable::Destroy();
    EXPECT_EQ(ContextTable::Get(), nullptr);
}
