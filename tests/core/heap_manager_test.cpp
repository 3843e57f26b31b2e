#include "core/memory/heap.h"
#include "core/memory/heap_manager.h"
#include "core/memory/mem.h"
#include "core/memory/slot_pool.h"
#include "core/memory/static_slot_heap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

namespace {

class HeapManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fresh manager: Create hands back the one the engine's run kept
        // (an earlier test's), with that run's heaps and settings.
        HeapManager::Destroy();
        m = HeapManager::Create();
        ASSERT_NE(m, nullptr);
    }
    void TearDown() override {
        for (IAllocPool* h : registered) m->RemoveHeap(h);
        HeapManager::Destroy();
    }
    CHeap* Make(const char* name, size_t size = 64 * 1024) {
        heaps.push_back(std::make_unique<CHeap>(Mem::DefaultHeap(), size, name));
        Register(heaps.back().get());
        return heaps.back().get();
    }
    void Register(IAllocPool* h) {
        ASSERT_TRUE(m->AddHeap(h));
        registered.push_back(h);
    }
    HeapManager* m = nullptr;
    std::vector<std::unique_ptr<CHeap>> heaps;
    std::vector<IAllocPool*> registered;
};

TEST_F(HeapManagerTest, ThreadsAllocateFromTheTopOfTheirStack) {
    CHeap* h = Make("H");
    EXPECT_EQ(m->GetThreadHeap(), Mem::DefaultHeap());
    void* before = m->Alloc(40, 4, 0, 0, nullptr);
    m->PushThreadHeap(h);
    void* inside = m->Alloc(40, 4, 0, 0, nullptr);
    int* viaNew = new int(7);
    EXPECT_EQ(m->PopThreadHeap(), h);
    void* after = m->Alloc(40, 4, 0, 0, nullptr);
    EXPECT_FALSE(h->Owns(before));
    EXPECT_TRUE(h->Owns(inside));
    EXPECT_TRUE(h->Owns(viaNew));
    EXPECT_FALSE(h->Owns(after));
    delete viaNew;
    for (void* p : {before, inside, after}) m->Free(p, 0, 0, nullptr);
    EXPECT_EQ(h->GetLiveAllocations(), 0u);
}

TEST_F(HeapManagerTest, SmallAllocationsNeedSizeAndAlignment) {
    CHeap* small = Make("Small");
    EXPECT_EQ(m->GetSmallThreshold(), 32u);
    m->SetSmallHeap(small, 32);
    void* a = m->Alloc(9, 4, 0, 0, nullptr);
    // Operator new's alignment of 16 is served too; wider ones are not.
    void* e = m->Alloc(9, 16, 0, 0, nullptr);
    void* b = m->Alloc(9, 32, 0, 0, nullptr);
    void* c = m->Alloc(100, 4, 0, 0, nullptr);
    m->SetSmallHeap(small, 128);
    void* d = m->Alloc(100, 4, 0, 0, nullptr);
    m->SetSmallHeap(nullptr, 32);
    EXPECT_TRUE(small->Owns(a));
    EXPECT_TRUE(small->Owns(e));
    EXPECT_FALSE(small->Owns(b));
    EXPECT_FALSE(small->Owns(c));
    EXPECT_TRUE(small->Owns(d));
    for (void* p : {a, b, c, d, e}) m->Free(p, 0, 0, nullptr);
}

// The slot heaps serve requests at the platform's minimum alignment (what
// operator new asks for) with aligned slots, and take them back.
TEST_F(HeapManagerTest, SlotHeapsServeThePlatformAlignment) {
    auto* slots = new CSlotPool(Mem::DefaultHeap(), 16 * 4096, "Slots", 4096);
    auto* stat = new CStaticSlotHeap(Mem::DefaultHeap(), 16, 128, 1024, 32 * 1024, 0, "Static", nullptr, 0);
    for (IAllocPool* small : {static_cast<IAllocPool*>(slots), static_cast<IAllocPool*>(stat)}) {
        SCOPED_TRACE(small->GetName());
        std::vector<void*> blocks;
        for (size_t n : {1u, 9u, 24u, 40u, 100u, 128u}) {
            void* p = small->Alloc(n, Mem::kMinAlignment, 0, 0, nullptr);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(reinterpret_cast<uptr>(p) % Mem::kMinAlignment, 0u);
            std::memset(p, 0xAB, n);
            blocks.push_back(p);
        }
        EXPECT_EQ(small->GetLiveAllocations(), blocks.size());
        for (void* p : blocks) small->Free(p, 0, 0, nullptr);
        EXPECT_EQ(small->GetLiveAllocations(), 0u);
    }
    delete stat;
    delete slots;
}

TEST_F(HeapManagerTest, HighFlagGoesToTheHighHeapOverAPushedHeap) {
    CHeap* hi = Make("Hi");
    CHeap* pushed = Make("Pushed");
    m->SetHiHeap(hi);
    m->PushThreadHeap(pushed);
    void* p = m->Alloc(64, 4, ALLOC_HIGH, 0, nullptr);
    m->PopThreadHeap();
    m->SetHiHeap(nullptr);
    EXPECT_TRUE(hi->Owns(p));
    m->Free(p, 0, 0, nullptr);
    EXPECT_EQ(hi->GetLiveAllocations(), 0u);
}

TEST_F(HeapManagerTest, BlocksFreedOnAnotherThreadReachTheirHeap) {
    CHeap* h = Make("Shared");
    std::vector<void*> blocks;
    blocks.reserve(10);  // the vector's own storage stays outside the heap
    std::thread t([&] {
        m->PushThreadHeap(h);
        for (int i = 0; i < 10; ++i) blocks.push_back(m->Alloc(100, 4, 0, 0, nullptr));
        m->PopThreadHeap();
    });
    t.join();
    EXPECT_EQ(h->GetLiveAllocations(), 10u);
    for (void* p : blocks) Mem::Free(p);
    EXPECT_EQ(h->GetLiveAllocations(), 0u);
}

TEST_F(HeapManagerTest, BlocksMadeBeforeTheManagerAreFreedByTheSystemPool) {
    HeapManager::Destroy();
    void* early = Mem::Alloc(48);
    const size_t live = Mem::DefaultHeap()->GetLiveAllocations();
    m = HeapManager::Create();
    Mem::Free(early);
    EXPECT_EQ(Mem::DefaultHeap()->GetLiveAllocations(), live - 1);
}

TEST_F(HeapManagerTest, ReallocOfASlotKeepsOrMovesByPageSlotSize) {
    auto* slots = new CSlotPool(Mem::DefaultHeap(), 8 * 1024, "Slots", 1024);
    Register(slots);
    m->SetSmallHeap(slots, 128);
    auto* p = static_cast<unsigned char*>(m->Alloc(32, 4, 0, 0, nullptr));
    ASSERT_EQ(slots->GetSlotSize(p), 32u);
    for (int i = 0; i < 32; ++i) p[i] = u8(0xA0 + i);
    EXPECT_EQ(m->Realloc(p, 20, 4, 0, 0, nullptr), p);
    auto* q = static_cast<unsigned char*>(m->Realloc(p, 40, 4, 0, 0, nullptr));
    EXPECT_NE(q, p);
    EXPECT_EQ(slots->GetSlotSize(q), 40u);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(q[i], u8(0xA0 + i));
    EXPECT_EQ(slots->GetLiveAllocations(), 1u);
    m->Free(q, 0, 0, nullptr);
    m->SetSmallHeap(nullptr, 32);
    m->RemoveHeap(slots);
    registered.pop_back();
    delete slots;
}

TEST_F(HeapManagerTest, ReallocOfAnUnknownAddressLeavesItAlone) {
    int local = 0;
    // The system pool's owns test rejects it, and no other heap claims it.
    EXPECT_EQ(m->Realloc(&local, 64, 4, 0, 0, nullptr), nullptr);
}

// A heap carved out of another registered heap has the smaller range: its
// blocks go back to it, the outer heap's own blocks to the outer heap, and
// an address no range holds falls through to the system pool's owns test.
TEST_F(HeapManagerTest, FreesFindTheMostSpecificRange) {
    CHeap* outer = Make("Outer", 256 * 1024);
    heaps.push_back(std::make_unique<CHeap>(outer, 64 * 1024, "Inner"));
    CHeap* inner = heaps.back().get();
    Register(inner);
    ASSERT_TRUE(outer->Owns(reinterpret_cast<void*>(inner->GetBase())));
    void* a = inner->Alloc(100, 16, 0, 0, nullptr);
    void* b = outer->Alloc(100, 16, 0, 0, nullptr);
    void* c = Mem::DefaultHeap()->Alloc(100, 16, 0, 0, nullptr);
    const size_t outerLive = outer->GetLiveAllocations();
    const size_t systemLive = Mem::DefaultHeap()->GetLiveAllocations();
    m->Free(a, 0, 0, nullptr);
    EXPECT_EQ(inner->GetLiveAllocations(), 0u);
    EXPECT_EQ(outer->GetLiveAllocations(), outerLive);
    m->Free(b, 0, 0, nullptr);
    EXPECT_EQ(outer->GetLiveAllocations(), outerLive - 1);
    m->Free(c, 0, 0, nullptr);
    EXPECT_EQ(Mem::DefaultHeap()->GetLiveAllocations(), systemLive - 1);
    // Once the inner heap leaves the registry the outer range decides, and
    // the outer heap ignores a block whose header names another heap.
    void* d = inner->Alloc(100, 16, 0, 0, nullptr);
    m->RemoveHeap(inner);
    registered.pop_back();
    m->Free(d, 0, 0, nullptr);
    EXPECT_EQ(inner->GetLiveAllocations(), 1u);
    EXPECT_EQ(outer->GetLiveAllocations(), outerLive - 1);
    inner->Free(d, 0, 0, nullptr);
    EXPECT_EQ(inner->GetLiveAllocations(), 0u);
    heaps.pop_back();  // the inner heap goes before the heap its region is in
    EXPECT_EQ(outer->GetLiveAllocations(), outerLive - 2);
}

// Heaps come and go on one thread (a memory map loading while the shell
// starts up) while another frees: each block still reaches the heap that made
// it, and none is handed to a heap that would keep it.
TEST_F(HeapManagerTest, FreesWhileHeapsComeAndGoReachTheirHeap) {
    constexpr int kChurned = 24;
    std::vector<CHeap*> churned;
    for (int i = 0; i < kChurned; ++i) churned.push_back(Make("Churned", 16 * 1024));
    CHeap* kept = Make("Kept");
    const size_t systemLive = Mem::DefaultHeap()->GetLiveAllocations();
    std::atomic<bool> stop{false};
    std::thread churn([&] {
        while (!stop.load()) {
            for (CHeap* h : churned) {
                m->RemoveHeap(h);
                m->AddHeap(h);
            }
        }
    });
    void* blocks[32];
    for (int round = 0; round < 20000; ++round) {
        for (void*& b : blocks) b = Mem::DefaultHeap()->Alloc(48, 16, 0, 0, nullptr);
        void* own = kept->Alloc(48, 16, 0, 0, nullptr);
        for (void* b : blocks) m->Free(b, 0, 0, nullptr);
        m->Free(own, 0, 0, nullptr);
    }
    stop.store(true);
    churn.join();
    EXPECT_EQ(Mem::DefaultHeap()->GetLiveAllocations(), systemLive);
    EXPECT_EQ(kept->GetLiveAllocations(), 0u);
}

// Each thread allocates from its own stack, whatever the others push, and a
// new manager knows nothing of the stacks of the one before.
TEST_F(HeapManagerTest, EachThreadSeesOnlyItsOwnStack) {
    CHeap* mine = Make("Mine");
    CHeap* theirs = Make("Theirs");
    void* here = nullptr;
    void* inThread = nullptr;
    void* afterPop = nullptr;
    {
        std::barrier sync(2);
        std::thread t([&] {
            m->PushThreadHeap(theirs);
            sync.arrive_and_wait();  // both stacks set
            inThread = m->Alloc(64, 16, 0, 0, nullptr);
            m->PopThreadHeap();
            afterPop = m->Alloc(64, 16, 0, 0, nullptr);
            sync.arrive_and_wait();
        });
        m->PushThreadHeap(mine);
        sync.arrive_and_wait();
        here = m->Alloc(64, 16, 0, 0, nullptr);
        m->PopThreadHeap();
        sync.arrive_and_wait();
        t.join();
    }
    EXPECT_TRUE(mine->Owns(here));
    EXPECT_TRUE(theirs->Owns(inThread));
    EXPECT_FALSE(theirs->Owns(afterPop));
    EXPECT_FALSE(mine->Owns(afterPop));
    for (void* p : {here, inThread, afterPop}) m->Free(p, 0, 0, nullptr);
    // A manager made after one where this thread still had a record starts
    // the thread afresh. Nothing is allocated between the push and the end.
    for (IAllocPool* h : registered) m->RemoveHeap(h);
    registered.clear();
    m->PushThreadHeap(mine);
    HeapManager::Destroy();
    m = HeapManager::Create();
    void* fresh = m->Alloc(64, 16, 0, 0, nullptr);
    EXPECT_FALSE(mine->Owns(fresh));
    EXPECT_EQ(m->PopThreadHeap(), nullptr);
    m->Free(fresh, 0, 0, nullptr);
}

TEST_F(HeapManagerTest, RemoveHeapDropsItsNameAndRanges) {
    CHeap* h = Make("Gone");
    EXPECT_EQ(m->FindHeap("Gone"), h);
    EXPECT_EQ(m->FindHeap("gone"), nullptr);
    m->RemoveHeap(h);
    registered.erase(std::find(registered.begin(), registered.end(), h));
    EXPECT_EQ(m->FindHeap("Gone"), nullptr);
    for (u32 i = 0; i < m->GetRangeCount(); ++i) EXPECT_NE(m->GetRange(i).heap, h);
    // The system pool's whole-address-space range stays last.
    EXPECT_TRUE(m->GetRange(m->GetRangeCount() - 1).ownsTest);
}

TEST_F(HeapManagerTest, StacksAreEightDeepAndPairPushesWithPops) {
    std::vector<CHeap*> hs;
    for (int i = 0; i < 9; ++i) hs.push_back(Make(("S" + std::to_string(i)).c_str(), 4096));
    for (int i = 0; i < 9; ++i) m->PushThreadHeap(hs[i]);
    EXPECT_EQ(m->GetThreadHeap(), hs[7]);
    EXPECT_EQ(m->PopThreadHeap(), nullptr);  // the refused ninth
    for (int i = 7; i >= 0; --i) EXPECT_EQ(m->PopThreadHeap(), hs[i]);
    EXPECT_EQ(m->GetThreadHeap(), Mem::DefaultHeap());
    EXPECT_EQ(m->PopThreadHeap(), nullptr);
}

TEST_F(HeapManagerTest, ASeventeenthThreadKeepsTheDefaultHeap) {
    CHeap* h = Make("Many");
    constexpr int kThreads = 17;
    std::barrier pushed(kThreads), done(kThreads);
    std::vector<IAllocPool*> seen(kThreads), popped(kThreads);
    std::vector<std::thread> ts;
    std::atomic<int> order{0};
    for (int i = 0; i < kThreads; ++i)
        ts.emplace_back([&, i] {
            // Threads push one at a time so that the last one is the 17th.
            while (order.load() != i) std::this_thread::yield();
            m->PushThreadHeap(h);
            order.fetch_add(1);
            pushed.arrive_and_wait();
            seen[i] = m->GetThreadHeap();
            done.arrive_and_wait();
            popped[i] = m->PopThreadHeap();
        });
    for (auto& t : ts) t.join();
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(seen[i], h) << i;
        EXPECT_EQ(popped[i], h) << i;
    }
    EXPECT_EQ(seen[16], Mem::DefaultHeap());
    EXPECT_EQ(popped[16], nullptr);
}

TEST_F(HeapManagerTest, GpuHeapFallsBackToTheHeapNamedGpuheap) {
    EXPECT_EQ(m->GetThreadGpuHeap(), nullptr);
    CHeap* gpu = Make("GPUHEAP");
    CHeap* mine = Make("Mine");
    EXPECT_EQ(HeapManager::GpuHeapResolver()(), gpu);
    m->PushThreadGpuHeap(mine);
    EXPECT_EQ(m->GetThreadGpuHeap(), mine);
    EXPECT_EQ(m->PopThreadGpuHeap(), mine);
    EXPECT_EQ(m->GetThreadGpuHeap(), gpu);
}

}  // namespace
