// The allocation fast path: the system pool's block headers and per-thread
// counters, the small heap's per-thread caches (exact figures between
// frames, blocks freed on other threads), its 16-byte slots and the empty
// page each class keeps, and a small heap that outlives its memory map.
#include "core/memory/allocator_stack.h"
#include "core/memory/heap_manager.h"
#include "core/memory/mem.h"
#include "core/memory/slot_pool.h"
#include "core/memory/system_pool.h"
#include "core/sysmap/memory_map.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <cstring>
#include <thread>
#include <vector>

namespace {

TEST(SystemPoolHeader, SizesAlignmentsAndForeignAddresses) {
    CSystemPool pool;
    struct Case { size_t size, alignment; } cases[] = {{1, 4}, {24, 16}, {100, 32}, {5000, 64}, {64, 4096}, {0, 16}};
    std::vector<void*> blocks;
    size_t total = 0;
    for (const Case& c : cases) {
        auto* p = static_cast<unsigned char*>(pool.Alloc(c.size, c.alignment, 0, 0, nullptr));
        ASSERT_NE(p, nullptr) << c.size;
        EXPECT_EQ(uptr(p) % std::max<size_t>(c.alignment, 16), 0u) << c.alignment;
        EXPECT_TRUE(pool.Owns(p));
        EXPECT_EQ(pool.GetBlockSize(p), c.size);
        // Inside a block is not a block.
        if (c.size >= 32) {
            EXPECT_FALSE(pool.Owns(p + 16));
        }
        std::memset(p, 0xC5, c.size);
        blocks.push_back(p);
        total += c.size;
    }
    EXPECT_EQ(pool.GetUsedBytes(), total);
    EXPECT_EQ(pool.GetLiveAllocations(), blocks.size());
    // Another pool's blocks are not this one's.
    CSystemPool other;
    void* theirs = other.Alloc(40, 16, 0, 0, nullptr);
    EXPECT_FALSE(pool.Owns(theirs));
    EXPECT_TRUE(other.Owns(theirs));
    other.Free(theirs, 0, 0, nullptr);
    EXPECT_EQ(other.GetLiveAllocations(), 0u);

    // A resize in place keeps the bytes and moves the size.
    auto* r = static_cast<unsigned char*>(pool.Realloc(blocks[1], 3000, 16, 0, 0, nullptr));
    ASSERT_NE(r, nullptr);
    for (int i = 0; i < 24; ++i) EXPECT_EQ(r[i], 0xC5);
    EXPECT_EQ(pool.GetBlockSize(r), 3000u);
    EXPECT_EQ(pool.GetUsedBytes(), total - 24 + 3000);
    blocks[1] = r;
    // A wide-aligned block keeps its alignment through a resize.
    auto* w = static_cast<unsigned char*>(pool.Realloc(blocks[4], 128, 4096, 0, 0, nullptr));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(uptr(w) % 4096, 0u);
    EXPECT_EQ(w[63], 0xC5);
    blocks[4] = w;
    for (void* p : blocks) pool.Free(p, 0, 0, nullptr);
    EXPECT_EQ(pool.GetLiveAllocations(), 0u);
    EXPECT_EQ(pool.GetUsedBytes(), 0u);
    // The size of a block no heap serves comes from its header too.
    void* m = Mem::DefaultHeap()->Alloc(77, 16, 0, 0, nullptr);
    EXPECT_EQ(HeapManager::BlockSizeOf(Mem::DefaultHeap(), m), 77u);
    Mem::DefaultHeap()->Free(m, 0, 0, nullptr);
}

// Blocks on several threads, read between two "frames" while every thread
// waits: the folded figures are exact, for the system pool and for a slot
// pool with thread caches, also after threads freed each other's blocks.
TEST(ThreadCounts, ExactAtAFrameBoundaryWithSeveralThreads) {
    CSystemPool system;
    CSlotPool slots(Mem::DefaultHeap(), 1024 * 1024, "Slots", 4096);
    slots.EnableThreadCaches();
    ASSERT_TRUE(slots.HasThreadCaches());
    constexpr int kThreads = 4;
    constexpr int kBlocks = 300;
    std::vector<std::vector<void*>> sys(kThreads), small(kThreads);
    std::barrier frame(kThreads + 1);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kBlocks; ++i) {
                sys[t].push_back(system.Alloc(8 + t, 16, 0, 0, nullptr));
                small[t].push_back(slots.Alloc(16 * (1 + (i + t) % 8), 16, 0, 0, nullptr));
            }
            // Churn that leaves nothing behind.
            for (int i = 0; i < 500; ++i) slots.Free(slots.Alloc(40, 16, 0, 0, nullptr), 0, 0, nullptr);
            frame.arrive_and_wait();  // the first boundary
            frame.arrive_and_wait();
            // Each thread frees its neighbour's first half.
            const int n = (t + 1) % kThreads;
            for (int i = 0; i < kBlocks / 2; ++i) {
                system.Free(sys[n][i], 0, 0, nullptr);
                slots.Free(small[n][i], 0, 0, nullptr);
            }
            frame.arrive_and_wait();  // the second boundary
            frame.arrive_and_wait();
        });
    }
    size_t sysBytes = 0, smallBytes = 0;
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kBlocks; ++i) {
            sysBytes += 8 + t;
            smallBytes += 16 * (1 + (i + t) % 8);
        }
    frame.arrive_and_wait();
    for (const auto& v : small)
        for (void* p : v) ASSERT_NE(p, nullptr);
    EXPECT_EQ(system.GetLiveAllocations(), size_t(kThreads * kBlocks));
    EXPECT_EQ(system.GetUsedBytes(), sysBytes);
    EXPECT_EQ(slots.GetLiveAllocations(), size_t(kThreads * kBlocks));
    EXPECT_EQ(slots.GetUsedBytes(), smallBytes);
    EXPECT_EQ(slots.GetTotalAllocations(), size_t(kThreads * (kBlocks + 500)));
    frame.arrive_and_wait();
    frame.arrive_and_wait();
    size_t sysFreed = 0, smallFreed = 0;
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kBlocks / 2; ++i) {
            sysFreed += 8 + t;
            smallFreed += 16 * (1 + (i + t) % 8);
        }
    EXPECT_EQ(system.GetLiveAllocations(), size_t(kThreads * kBlocks / 2));
    EXPECT_EQ(system.GetUsedBytes(), sysBytes - sysFreed);
    EXPECT_EQ(slots.GetLiveAllocations(), size_t(kThreads * kBlocks / 2));
    EXPECT_EQ(slots.GetUsedBytes(), smallBytes - smallFreed);
    frame.arrive_and_wait();
    for (auto& t : threads) t.join();
    // Their caches went back to the pages as the threads ended; the rest is
    // freed here.
    for (int t = 0; t < kThreads; ++t)
        for (int i = kBlocks / 2; i < kBlocks; ++i) {
            system.Free(sys[t][i], 0, 0, nullptr);
            slots.Free(small[t][i], 0, 0, nullptr);
        }
    EXPECT_EQ(system.GetLiveAllocations(), 0u);
    EXPECT_EQ(system.GetUsedBytes(), 0u);
    EXPECT_EQ(slots.GetLiveAllocations(), 0u);
    EXPECT_EQ(slots.GetUsedBytes(), 0u);
}

// The peak is the most ever handed out: slots waiting in a thread's cache
// are free, so a request on the locked path must not count them as used.
TEST(ThreadCounts, ThePeakLeavesOutCachedSlots) {
    struct SCase {
        const char* name;
        void* (*take)(CSlotPool&);
    };
    const SCase cases[] = {
        {"alloc aligned to 4", [](CSlotPool& p) { return p.Alloc(4, 4, 0, 0, nullptr); }},
        {"realloc of nothing", [](CSlotPool& p) { return p.Realloc(nullptr, 4, 4, 0, 0, nullptr); }},
    };
    for (const SCase& c : cases) {
        CSlotPool slots(Mem::DefaultHeap(), 64 * 1024, "Slots", 4096);
        slots.EnableThreadCaches();
        // A refill: one slot handed out, the rest of its batch cached.
        void* a = slots.Alloc(32, 16, 0, 0, nullptr);
        ASSERT_NE(a, nullptr) << c.name;
        slots.Free(a, 0, 0, nullptr);
        EXPECT_EQ(slots.GetUsedBytes(), 0u) << c.name;
        EXPECT_EQ(slots.GetPeakUsedBytes(), 32u) << c.name;
        void* b = c.take(slots);
        ASSERT_NE(b, nullptr) << c.name;
        EXPECT_EQ(slots.GetUsedBytes(), 4u) << c.name;
        EXPECT_EQ(slots.GetPeakUsedBytes(), 32u) << c.name;
        slots.Free(b, 0, 0, nullptr);
    }
}

// Blocks made on one thread and freed on another, through the heap manager:
// nothing is lost, and once the threads have ended every page is free again
// (held by no thread's cache).
TEST(ThreadCounts, CrossThreadFreesComeBackToThePages) {
    HeapManager* m = HeapManager::Create();
    ASSERT_NE(m, nullptr);
    auto* pool = new CSlotPool(Mem::DefaultHeap(), 64 * 4096, "Small", 4096);
    ASSERT_TRUE(m->AddHeap(pool));
    constexpr int kRounds = 20, kBlocks = 400;
    std::vector<void*> handoff(kBlocks);
    std::barrier step(2);
    // The threads exist before the pool serves: only their blocks are in it,
    // none of this thread's.
    std::barrier start(3);
    std::thread maker([&] {
        start.arrive_and_wait();
        for (int r = 0; r < kRounds; ++r) {
            for (int i = 0; i < kBlocks; ++i) {
                auto* p = static_cast<unsigned char*>(Mem::Alloc(1 + (i * 7 + r) % 128));
                p[0] = u8(i);
                handoff[i] = p;
            }
            step.arrive_and_wait();
            step.arrive_and_wait();
        }
    });
    std::thread freer([&] {
        start.arrive_and_wait();
        for (int r = 0; r < kRounds; ++r) {
            step.arrive_and_wait();
            for (int i = 0; i < kBlocks; ++i) {
                EXPECT_TRUE(pool->Owns(handoff[i]));
                EXPECT_EQ(static_cast<unsigned char*>(handoff[i])[0], u8(i));
                Mem::Free(handoff[i]);
            }
            step.arrive_and_wait();
        }
    });
    m->SetSmallHeap(pool, 128);
    EXPECT_TRUE(pool->HasThreadCaches());
    start.arrive_and_wait();
    maker.join();
    freer.join();
    m->SetSmallHeap(nullptr, 32);
    EXPECT_EQ(pool->GetLiveAllocations(), 0u);
    EXPECT_EQ(pool->GetUsedBytes(), 0u);
    EXPECT_EQ(pool->GetTotalAllocations(), size_t(kRounds * kBlocks));
    EXPECT_EQ(pool->GetFreeBlocks(), pool->GetPageCount());
    m->RemoveHeap(pool);
    delete pool;
    HeapManager::Destroy();
}

// The shutdown takes the small heap away (and a later map sets one again)
// while the shell's thread goes on allocating and freeing small blocks: each
// request finds the pool that was there or none, never the region of one
// with the pointer of the other.
TEST(SmallHeapRouting, ChangingTheSmallHeapWhileAnotherThreadAllocatesAndFrees) {
    HeapManager* m = HeapManager::Create();
    ASSERT_NE(m, nullptr);
    auto* pool = new CSlotPool(Mem::DefaultHeap(), 64 * 4096, "Small", 4096);
    ASSERT_TRUE(m->AddHeap(pool));
    m->SetSmallHeap(pool, 128);
    std::atomic<bool> stop{false};
    std::atomic<u64> rounds{0};
    std::thread shell([&] {
        while (!stop.load(std::memory_order_relaxed)) {
            void* p = Mem::Alloc(64);
            std::memset(p, 0x3C, 64);
            Mem::Free(p);
            rounds.fetch_add(1, std::memory_order_relaxed);
        }
    });
    while (rounds.load() == 0) std::this_thread::yield();
    for (int i = 0; i < 2000000; ++i) {
        m->SetSmallHeap(nullptr, 128);
        m->SetSmallHeap(pool, 128);
    }
    stop.store(true);
    shell.join();
    EXPECT_GT(rounds.load(), 0u);
    m->SetSmallHeap(nullptr, 32);
    EXPECT_EQ(pool->GetLiveAllocations(), 0u);
    m->RemoveHeap(pool);
    delete pool;
    HeapManager::Destroy();
}

// Every small request of the program is a 16-aligned slot of the small heap
// (operator new asks for 16); larger or wider ones are not.
TEST(SmallHeapRouting, EverySmallBlockIsA16ByteSlot) {
    HeapManager* m = HeapManager::Create();
    ASSERT_NE(m, nullptr);
    auto* pool = new CSlotPool(Mem::DefaultHeap(), 32 * 4096, "Small", 4096);
    ASSERT_TRUE(m->AddHeap(pool));
    m->SetSmallHeap(pool, 128);
    std::vector<void*> blocks;
    for (size_t size = 0; size <= 128; ++size) {
        void* p = Mem::Alloc(size);
        void* q = Mem::AllocArrayDefault(size);
        for (void* b : {p, q}) {
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(uptr(b) % 16, 0u) << size;
            EXPECT_TRUE(pool->Owns(b)) << size;
            EXPECT_EQ(pool->GetSlotSize(b), std::max<size_t>(16, (size + 15) / 16 * 16)) << size;
            blocks.push_back(b);
        }
    }
    void* big = Mem::Alloc(129);
    void* wide = Mem::AllocAligned(64, 64);
    EXPECT_FALSE(pool->Owns(big));
    EXPECT_FALSE(pool->Owns(wide));
    EXPECT_EQ(uptr(wide) % 64, 0u);
    EXPECT_EQ(pool->GetLiveAllocations(), blocks.size());
    for (void* b : blocks) Mem::Free(b);
    Mem::Free(big);
    Mem::Free(wide);
    EXPECT_EQ(pool->GetLiveAllocations(), 0u);
    m->SetSmallHeap(nullptr, 32);
    m->RemoveHeap(pool);
    delete pool;
    HeapManager::Destroy();
}

// Operator new itself (pre-empted under ThreadSanitizer).
TEST(SmallHeapRouting, OperatorNewTakesA16ByteSlot) {
    HeapManager* m = HeapManager::Create();
    ASSERT_NE(m, nullptr);
    auto* pool = new CSlotPool(Mem::DefaultHeap(), 8 * 4096, "Small", 4096);
    ASSERT_TRUE(m->AddHeap(pool));
    m->SetSmallHeap(pool, 128);
    struct S24 { char c[24]; };
    auto* a = new S24();
    auto* b = new int[30]();
    EXPECT_TRUE(pool->Owns(a));
    EXPECT_TRUE(pool->Owns(b));
    EXPECT_EQ(uptr(a) % 16, 0u);
    EXPECT_EQ(pool->GetSlotSize(a), 32u);
    EXPECT_EQ(pool->GetSlotSize(b), 128u);
    delete a;
    delete[] b;
    EXPECT_EQ(pool->GetLiveAllocations(), 0u);
    m->SetSmallHeap(nullptr, 32);
    m->RemoveHeap(pool);
    delete pool;
    HeapManager::Destroy();
}

// Operator new reaches the small heap's thread cache without the stack's
// dispatch only while the manager is the stack's top entry: every change of
// the small heap or of the stack takes the shortcut away, and the counts
// stay exact either way.
TEST(SmallHeapRouting, OperatorNewGoesStraightToTheCacheOnlyWhileTheManagerServes) {
    HeapManager* m = HeapManager::Create();
    ASSERT_NE(m, nullptr);
    auto* pool = new CSlotPool(Mem::DefaultHeap(), 8 * 4096, "Small", 4096);
    ASSERT_TRUE(m->AddHeap(pool));
    m->SetSmallHeap(pool, 64);
    EXPECT_EQ(AllocatorStack::SmallRoute(), pool);
    struct S48 { char c[48]; };
    struct S100 { char c[100]; };
    std::vector<S48*> blocks;
    blocks.reserve(200);  // the vector's own block is above the threshold
    for (int i = 0; i < 200; ++i) blocks.push_back(new S48());  // past a cache's refills
    for (S48* b : blocks) EXPECT_TRUE(pool->Owns(b));
    EXPECT_EQ(pool->GetLiveAllocations(), 200u);
    for (S48* b : blocks) delete b;
    std::vector<S48*>().swap(blocks);
    EXPECT_EQ(pool->GetLiveAllocations(), 0u);
    // Above the threshold: not the pool's, as the manager routes it.
    auto* big = new S100();
    EXPECT_FALSE(pool->Owns(big));
    delete big;
    EXPECT_EQ(pool->GetLiveAllocations(), 0u);
    // Another small heap, or none: no shortcut to the old one.
    m->SetSmallHeap(nullptr, 32);
    EXPECT_EQ(AllocatorStack::SmallRoute(), nullptr);
    auto* after = new S48();
    EXPECT_FALSE(pool->Owns(after));
    delete after;
    m->SetSmallHeap(pool, 64);
    EXPECT_EQ(AllocatorStack::SmallRoute(), pool);
    m->SetSmallHeap(nullptr, 32);
    m->RemoveHeap(pool);
    delete pool;
    HeapManager::Destroy();
    EXPECT_EQ(AllocatorStack::SmallRoute(), nullptr);
}

// An entry pushed before the manager keeps serving every request (the
// manager could not push itself), and the manager's end leaves it in place.
TEST(SmallHeapRouting, AnEntryAboveTheSystemPoolKeepsServingOperatorNew) {
    struct SCountingEntry {
        int allocs = 0, frees = 0;
        void* Alloc(size_t size, size_t alignment, u32 flags, u32 site, const char* text) {
            ++allocs;
            return Mem::DefaultHeap()->Alloc(size, alignment, flags, site, text);
        }
        void* Realloc(void* p, size_t size, size_t alignment, u32 flags, u32 site, const char* text) {
            return Mem::DefaultHeap()->Realloc(p, size, alignment, flags, site, text);
        }
        void Free(void* p, u32 flags, u32 site, const char* text) {
            ++frees;
            Mem::DefaultHeap()->Free(p, flags, site, text);
        }
    } counting;
    SAllocatorEntry e;
    e.m_alloc = SAllocatorEntry::AllocFn(&counting, &SCountingEntry::Alloc);
    e.m_realloc = SAllocatorEntry::ReallocFn(&counting, &SCountingEntry::Realloc);
    e.m_free = SAllocatorEntry::FreeFn(&counting, &SCountingEntry::Free);
    HeapManager::Destroy();  // one the engine's run kept would already be on the stack
    ASSERT_EQ(AllocatorStack::Get().GetCount(), 1u);
    ASSERT_TRUE(AllocatorStack::Get().Push(e));
    HeapManager* m = HeapManager::Create();
    ASSERT_NE(m, nullptr);
    auto* pool = new CSlotPool(Mem::DefaultHeap(), 8 * 4096, "Small", 4096);
    m->AddHeap(pool);
    m->SetSmallHeap(pool, 128);
    EXPECT_EQ(AllocatorStack::SmallRoute(), nullptr);
    const int allocsBefore = counting.allocs, freesBefore = counting.frees;
    auto* p = new int[4]();
    EXPECT_FALSE(pool->Owns(p));
    delete[] p;
    EXPECT_EQ(counting.allocs - allocsBefore, 1);
    EXPECT_EQ(counting.frees - freesBefore, 1);
    m->SetSmallHeap(nullptr, 32);
    m->RemoveHeap(pool);
    delete pool;
    HeapManager::Destroy();
    EXPECT_EQ(AllocatorStack::Get().GetCount(), 2u);
    AllocatorStack::Get().Pop();
    EXPECT_EQ(AllocatorStack::Get().GetCount(), 1u);
}

// A lone alloc and free keeps the class's page instead of giving it back
// and setting it up again; a kept page still counts as free and serves
// another class when no other page is left.
TEST(SlotPoolPages, EachClassKeepsOneEmptyPage) {
    {
        CSlotPool pool(Mem::DefaultHeap(), 2 * 4096, "Slots", 4096);
        void* a = pool.Alloc(32, 16, 0, 0, nullptr);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(pool.GetFreeBlocks(), 1u);
        pool.Free(a, 0, 0, nullptr);
        EXPECT_EQ(pool.GetFreeBlocks(), 2u);
        // The page is still the class's: its slots still read as 32 bytes,
        // and the next request is served from it.
        EXPECT_EQ(pool.GetSlotSize(a), 32u);
        for (int i = 0; i < 100; ++i) {
            void* p = pool.Alloc(32, 16, 0, 0, nullptr);
            EXPECT_EQ(pool.GetSlotSize(p), 32u);
            EXPECT_EQ((uptr(p) - pool.GetBase()) / 4096, (uptr(a) - pool.GetBase()) / 4096);
            pool.Free(p, 0, 0, nullptr);
        }
        EXPECT_EQ(pool.GetLiveAllocations(), 0u);
        // Another class takes the fresh page, then (none left) the kept one.
        void* b = pool.Alloc(48, 16, 0, 0, nullptr);
        EXPECT_NE((uptr(b) - pool.GetBase()) / 4096, (uptr(a) - pool.GetBase()) / 4096);
        void* c = pool.Alloc(100, 4, 0, 0, nullptr);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(pool.GetSlotSize(c), 100u);
        EXPECT_EQ(pool.GetFreeBlocks(), 0u);
        EXPECT_EQ(pool.Alloc(64, 4, 0, 0, nullptr), nullptr);
        pool.Free(b, 0, 0, nullptr);
        pool.Free(c, 0, 0, nullptr);
        EXPECT_EQ(pool.GetFreeBlocks(), 2u);
    }
}

// A pool built for many pages touches none of them until they are used.
TEST(SlotPoolPages, PagesAreSetUpOnFirstUse) {
    CSlotPool pool(Mem::DefaultHeap(), 1024 * 4096, "Slots", 4096);
    EXPECT_EQ(pool.GetFreeBlocks(), 1024u);
    EXPECT_EQ(pool.GetSlotSize(reinterpret_cast<void*>(pool.GetBase() + 500 * 4096)), 0u);
    std::vector<void*> v;
    for (int i = 0; i < 3 * 255; ++i) v.push_back(pool.Alloc(16, 16, 0, 0, nullptr));
    EXPECT_EQ(pool.GetFreeBlocks(), 1021u);
    EXPECT_EQ(uptr(v.back()) - pool.GetBase(), 2u * 4096 + 254 * 16);
    for (void* p : v) pool.Free(p, 0, 0, nullptr);
    EXPECT_EQ(pool.GetFreeBlocks(), 1024u);
}

// The small heap of a memory map cleared while a block of it is alive (a
// static made while it served) stays for the process: the block is freed
// into it later, and the next map of the same shape serves from it again.
TEST(SmallHeapLifetime, OutlivesItsMapWhileBlocksRemain) {
    ASSERT_NE(HeapManager::Create(), nullptr);
    const char text[] = "<MemoryMap><Pool id=\"Small\" type=\"Slot\" size=\"64KB\" chunkSize=\"4KB\" flags=\"small\"/></MemoryMap>";
    std::vector<char> buffer(text, text + sizeof text);
    void* survivor = nullptr;
    IAllocPool* first = nullptr;
    {
        CMemoryMap map(Mem::DefaultHeap());
        map.LoadText(buffer.data());
        first = map.Find("Small");
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(HeapManager::Instance()->GetSmallHeap(), first);
        survivor = Mem::Alloc(40);
        ASSERT_TRUE(first->Owns(survivor));
        std::memset(survivor, 0x5A, 40);
        EXPECT_EQ(CSlotPool::RetiredOwner(survivor), nullptr);
        map.Clear(false);
    }
    EXPECT_EQ(CSlotPool::RetiredOwner(survivor), first);
    HeapManager::Destroy();
    // No manager now: the system pool routes the free.
    EXPECT_EQ(first->GetLiveAllocations(), 1u);
    Mem::Free(survivor);
    EXPECT_EQ(first->GetLiveAllocations(), 0u);
    ASSERT_NE(HeapManager::Create(), nullptr);
    {
        std::vector<char> again(text, text + sizeof text);
        CMemoryMap map(Mem::DefaultHeap());
        map.LoadText(again.data());
        EXPECT_EQ(map.Find("Small"), first);
        EXPECT_STREQ(map.Find("Small")->GetName(), "Small");
        void* p = Mem::Alloc(40);
        EXPECT_TRUE(first->Owns(p));
        Mem::Free(p);
        map.Clear(false);  // empty now: destroyed, not kept
    }
    HeapManager::Destroy();
}

// Threads that come and go give their record slots back: far more threads
// than there are slots each get a cache, and the figures stay exact.
TEST(ThreadCounts, ShortLivedThreadsReuseTheirRecords) {
    CSlotPool pool(Mem::DefaultHeap(), 64 * 4096, "Slots", 4096);
    pool.EnableThreadCaches();
    std::vector<void*> kept;
    for (int t = 0; t < 200; ++t) {
        std::thread([&] {
            for (int i = 0; i < 40; ++i) pool.Free(pool.Alloc(64, 16, 0, 0, nullptr), 0, 0, nullptr);
            kept.push_back(pool.Alloc(16, 16, 0, 0, nullptr));
        }).join();
    }
    EXPECT_EQ(pool.GetLiveAllocations(), 200u);
    EXPECT_EQ(pool.GetUsedBytes(), 200u * 16);
    EXPECT_EQ(pool.GetTotalAllocations(), 200u * 41);
    for (void* p : kept) pool.Free(p, 0, 0, nullptr);
    EXPECT_EQ(pool.GetLiveAllocations(), 0u);
}

}  // namespace
