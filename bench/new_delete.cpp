// Operator new and delete of 16 to 128 bytes against glibc's malloc and free,
// with the small heap set up as the memory map sets it up ("Small": a 16 MiB
// slot pool of 16 KiB pages): one block at a time, and bursts of 64 blocks
// freed in the order they came, at 1 and 4 threads. A program of its own:
// the heap benchmark links mimalloc, whose operator new would pre-empt the
// engine's.
#include "core/memory/heap_manager.h"
#include "core/memory/mem.h"
#include "core/memory/slot_pool.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <new>

namespace {

void SmallHeap() {
    static CSlotPool* s_pool = [] {
        HeapManager* m = HeapManager::Create();
        auto* pool = new CSlotPool(Mem::DefaultHeap(), 16u << 20, "Small", 16384);
        m->AddHeap(pool);
        m->SetSmallHeap(pool, 128);
        return pool;
    }();
    benchmark::DoNotOptimize(s_pool);
}

struct SGlibc {
    static void* Alloc(size_t n) { return std::malloc(n); }
    static void Free(void* p) { std::free(p); }
};
struct SEngineNew {
    static void* Alloc(size_t n) { return ::operator new(n); }
    static void Free(void* p) { ::operator delete(p); }
};

// 16 to 128 bytes, every 16-byte class in turn.
inline size_t Size(u32 i) { return 16 + (i & 7) * 16 - (i & 15); }

template <class A>
void Pairs(benchmark::State& state) {
    SmallHeap();
    u32 i = 0;
    for (auto _ : state) {
        auto* p = static_cast<unsigned char*>(A::Alloc(Size(i)));
        p[0] = u8(i);
        benchmark::DoNotOptimize(p);
        A::Free(p);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}

template <class A>
void Bursts(benchmark::State& state) {
    SmallHeap();
    constexpr u32 kBurst = 64;
    void* blocks[kBurst];
    u32 i = 0;
    for (auto _ : state) {
        for (u32 k = 0; k < kBurst; ++k, ++i) {
            auto* p = static_cast<unsigned char*>(A::Alloc(Size(i)));
            p[0] = u8(i);
            blocks[k] = p;
        }
        benchmark::DoNotOptimize(blocks);
        for (void* p : blocks) A::Free(p);
    }
    state.SetItemsProcessed(state.iterations() * kBurst);
}

void BM_NewDelete_GlibcMalloc(benchmark::State& s) { Pairs<SGlibc>(s); }
void BM_NewDelete_EngineNew(benchmark::State& s) { Pairs<SEngineNew>(s); }
void BM_NewDeleteBurst_GlibcMalloc(benchmark::State& s) { Bursts<SGlibc>(s); }
void BM_NewDeleteBurst_EngineNew(benchmark::State& s) { Bursts<SEngineNew>(s); }

BENCHMARK(BM_NewDelete_GlibcMalloc)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_NewDelete_EngineNew)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_NewDeleteBurst_GlibcMalloc)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_NewDeleteBurst_EngineNew)->Threads(1)->Threads(4)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
