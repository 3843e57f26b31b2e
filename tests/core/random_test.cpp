/*
 * Checks the table that gives each thread its own random generator: a record added under a thread
 * id with a seed must be found by that id and yield the numbers of a lone MersenneTwister with the
 * same seed. Three cases use made-up ids on a single thread. The two threaded ones differ in
 * timing: in one all adds end before a worker looks itself up, in the other a reader searches
 * while records are added.
 */
#include "core/random/thread_random.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace {
// Advances the generator it is given, so a second call on it would continue the sequence; each
// comparison needs a reference not drawn from yet.
std::vector<u32> Draw(MersenneTwister* mt, int n) {
    std::vector<u32> out;
    for (int i = 0; i < n; ++i) out.push_back(mt->Next());
    return out;
}
}  // namespace

TEST(ThreadRandomTable, SeedsGiveTheirOwnSequences) {
    auto table = std::make_unique<CThreadRandomTable>();
    table->Add(101, 7);
    table->Add(102, 8);
    table->Add(103, 7);
    const auto a = Draw(table->Find(101), 50);
    const auto b = Draw(table->Find(102), 50);
    const auto c = Draw(table->Find(103), 50);
    EXPECT_NE(a, b);
    EXPECT_EQ(a, c);
    MersenneTwister ref(7);
    EXPECT_EQ(a, Draw(&ref, 50));
}

TEST(ThreadRandomTable, UnknownThreadAndFullTable) {
    auto table = std::make_unique<CThreadRandomTable>();
    EXPECT_EQ(table->Find(5), nullptr);
    // Ids 1000 to 1031 take the 32 places, so i = 32 is one add too many.
    for (u32 i = 0; i < 33; ++i) table->Add(1000 + i, i);
    EXPECT_EQ(table->GetCount(), 32u);
    EXPECT_NE(table->Find(1031), nullptr);
    EXPECT_EQ(table->Find(1032), nullptr);  // the 33rd was dropped
    table->Clear();
    EXPECT_EQ(table->Find(1000), nullptr);
}

TEST(ThreadRandomTable, ThreadAddedTwiceFindsTheFirst) {
    auto table = std::make_unique<CThreadRandomTable>();
    table->Add(9, 1);
    table->Add(9, 2);
    MersenneTwister first(1);
    EXPECT_EQ(table->Find(9)->Next(), first.Next());
}

TEST(ThreadRandomTable, EachThreadDrawsFromItsOwnGenerator) {
    auto table = std::make_unique<CThreadRandomTable>();
    constexpr int kThreads = 4;
    std::vector<std::thread> threads;
    std::vector<std::vector<u32>> drawn(kThreads);
    // Fill first, then read: the table takes no lock.
    std::vector<ThreadId> ids(kThreads, 0);
    // Each worker stores its id before it signals ready, and the adds wait for all four signals;
    // go then lets the lookups start.
    CSemaphore ready, go;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ids[t] = Thread::GetCurrentId();
            ready.Signal();
            go.Wait();
            drawn[t] = Draw(table->FindCurrent(), 2000);
        });
    }
    for (int t = 0; t < kThreads; ++t) ready.Wait();
    for (int t = 0; t < kThreads; ++t) table->Add(ids[t], 500 + u32(t));
    go.Signal(kThreads);
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) {
        MersenneTwister ref(500 + u32(t));
        EXPECT_EQ(drawn[t], Draw(&ref, 2000)) << t;
    }
}

// The render thread's record is added while the job threads already look
// their own up: a lookup beside an add sees either no record or a whole one.
TEST(ThreadRandomTable, ARecordAddedWhileAnotherThreadLooksUpIsSeenWhole) {
    auto table = std::make_unique<CThreadRandomTable>();
    table->Add(1, 11);
    constexpr ThreadId kLate = 77;
    std::vector<u32> drawn;
    std::thread reader([&] {
        for (;;) {
            if (MersenneTwister* g = table->Find(kLate)) {
                drawn = Draw(g, 20);
                return;
            }
            EXPECT_NE(table->Find(1), nullptr);
        }
    });
    for (u32 i = 0; i < 20; ++i) table->Add(1000 + i, i);
    // With 1 + 20 records before it, this one still fits in the 32 places; were it dropped, the
    // reader would loop forever and join would not return.
    table->Add(kLate, 4242);
    reader.join();
    MersenneTwister ref(4242);
    EXPECT_EQ(drawn, Draw(&ref, 20));
}
