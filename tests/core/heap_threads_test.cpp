// Several threads on one heap of each kind: every block stays intact and the
// figures come back to zero.
#include "core/memory/heap.h"
#include "core/memory/mem.h"
#include "core/memory/per_frame_heap.h"
#include "core/memory/simple_heap.h"
#include "core/memory/slot_pool.h"
#include "core/memory/static_slot_heap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

// Eight threads work on one heap, each with its own table of 32 blocks. A block is filled with one
// byte value and checked when its slot is next drawn, so a write from any other block's owner
// shows as a wrong byte.
void Hammer(IAllocPool& heap, size_t maxSize, std::atomic<int>& bad) {
    constexpr int kThreads = 8;
    std::vector<std::thread> ts;
    for (int t = 0; t < kThreads; ++t)
        ts.emplace_back([&heap, maxSize, &bad, t] {
            // Fixed seeds 1 to 8 and three draws per round give each thread the same requests in
            // every run; only the interleaving varies.
            std::mt19937 rng(u32(t) + 1);
            struct Live { unsigned char* p; size_t n; u8 v; };
            Live live[32] = {};
            for (int i = 0; i < 20000; ++i) {
                Live& l = live[rng() % 32];
                if (l.p) {
                    for (size_t k = 0; k < l.n; ++k)
                        if (l.p[k] != l.v) {
                            // The break makes bad count damaged blocks, not damaged bytes.
                            bad.fetch_add(1);
                            break;
                        }
                    heap.Free(l.p, 0, 0, nullptr);
                    l.p = nullptr;
                }
                // The remainder is 0 to maxSize - 1, so the request is 1 to maxSize and never
                // zero.
                l.n = 1 + rng() % maxSize;
                l.v = u8(rng());
                l.p = static_cast<unsigned char*>(heap.Alloc(l.n, 4, 0, 0, nullptr));
                // A refused request leaves p null, so the next draw of this slot skips both the
                // check and the Free.
                if (l.p) std::memset(l.p, l.v, l.n);
            }
            // Blocks still held are given back here; without this the caller's zero live count and
            // zero used bytes could not hold.
            for (Live& l : live)
                if (l.p) heap.Free(l.p, 0, 0, nullptr);
        });
    for (auto& t : ts) t.join();
}

TEST(HeapThreads, SharedHeapsKeepBlocksApart) {
    // The second value of each pair is the largest request Hammer makes of that heap.
    std::vector<std::pair<std::unique_ptr<IAllocPool>, size_t>> heaps;
    heaps.emplace_back(std::make_unique<CHeap>(Mem::DefaultHeap(), 4u << 20, "Shared"), 600);
    heaps.emplace_back(std::make_unique<CSlotPool>(Mem::DefaultHeap(), 4u << 20, "SharedSlots", 4096), 128);
    heaps.emplace_back(
        std::make_unique<CStaticSlotHeap>(Mem::DefaultHeap(), 16, 128, 2048, 4u << 20, 1u << 20, "SharedStatic", nullptr, 0),
        300);
    for (auto& [heap, maxSize] : heaps) {
        std::atomic<int> bad{0};
        Hammer(*heap, maxSize, bad);
        EXPECT_EQ(bad.load(), 0) << heap->GetName();
        EXPECT_EQ(heap->GetLiveAllocations(), 0u) << heap->GetName();
        EXPECT_EQ(heap->GetUsedBytes(), 0u) << heap->GetName();
    }
}

TEST(HeapThreads, PerFrameBlocksDoNotOverlap) {
    CPerFrameHeap heap(Mem::DefaultHeap(), 1u << 20, "SharedFrame", 1);
    constexpr int kThreads = 8, kEach = 500;
    // The outer vector has its full size before the threads start, and thread t appends only to
    // got[t], so no lock is needed.
    std::vector<std::vector<std::pair<unsigned char*, u8>>> got(kThreads);
    std::vector<std::thread> ts;
    for (int t = 0; t < kThreads; ++t)
        ts.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                auto* p = static_cast<unsigned char*>(heap.Alloc(24, 8, 0, 0, nullptr));
                ASSERT_NE(p, nullptr);
                // memset keeps the low byte of the int, which is what the u8 cast below stores: t
                // = 7, i = 499 gives 716, kept as 204.
                std::memset(p, t * 31 + i, 24);
                got[t].emplace_back(p, u8(t * 31 + i));
            }
        });
    for (auto& t : ts) t.join();
    // The check waits until every block is written, so an earlier block overlapped by a later one
    // is caught too.
    for (auto& v : got)
        for (auto& [p, value] : v)
            for (int k = 0; k < 24; ++k) ASSERT_EQ(p[k], value);
    EXPECT_EQ(heap.GetLiveAllocations(), size_t(kThreads * kEach));
}

}  // namespace
