// Heap kinds against glibc malloc and mimalloc, with a game-like mix of sizes
// and lifetimes, at 1 and 8 threads.
//
// mimalloc's shared library replaces malloc (and glibc's __libc_ aliases)
// for the whole process once linked, so the glibc baseline looks glibc's own
// entry points up in libc itself.
#include "core/memory/heap.h"
#include "core/memory/heap_manager.h"
#include "core/memory/mem.h"
#include "core/memory/per_frame_heap.h"
#include "core/memory/slot_pool.h"
#include "core/memory/static_slot_heap.h"

#include <benchmark/benchmark.h>
#include <mimalloc.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory_resource>
#include <random>
#include <vector>


namespace {

// Runs one allocation loop, RunMix, over several allocators through small adapter structs with the
// same Alloc and Free shape, so the loop being timed does not differ between them. Block sizes
// come from tables built once from fixed seeds. The heaps under RunMix are function-local statics,
// built on first use and shared by the threads of a run. Two further benchmarks fill a frame with
// small blocks and drop them all with one call instead of freeing each.
constexpr u32 kSizes = 4096;
// This and kShort have to stay powers of two, because RunMix picks a slot by masking with the
// count minus one.
constexpr u32 kLong = 1024;  // long-lived blocks per thread
constexpr u32 kShort = 8;    // short-lived blocks per thread

// Sizes 16 to 4096 skewed to small: 60% up to 128, 30% up to 1024, 10% above.
std::vector<u32> MakeSizes(u32 lo, u32 hi, u32 seed) {
    std::mt19937 rng(seed);
    std::vector<u32> v(kSizes);
    for (u32& s : v) {
        const u32 band = rng() % 10;
        u32 a = lo, b = hi;
        // A hi of 128 or less keeps the plain range lo to hi. A larger hi has to be at least 1025,
        // because the last band starts there and the subtraction below is unsigned. With hi =
        // 4096, band 7 gives 129 to 1024, so s is 129 + rng() % 896.
        if (hi > 128) {
            if (band < 6) b = 128;
            else if (band < 9) a = 129, b = 1024;
            else a = 1025;
        }
        s = a + rng() % (b - a + 1);
    }
    return v;
}

const std::vector<u32>& MixedSizes() {
    static const std::vector<u32> v = MakeSizes(16, 4096, 1);
    return v;
}
const std::vector<u32>& SmallSizes() {
    static const std::vector<u32> v = MakeSizes(16, 128, 2);
    return v;
}

struct SGlibc {
    void* (*alloc)(size_t);
    void (*free)(void*);
};
const SGlibc& Glibc() {
    static const SGlibc s = [] {
        // RTLD_NOLOAD only returns a handle to the libc already in the process and loads nothing
        // new.
        void* libc = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
        SGlibc g{libc ? reinterpret_cast<void* (*)(size_t)>(dlsym(libc, "malloc")) : nullptr,
                 libc ? reinterpret_cast<void (*)(void*)>(dlsym(libc, "free")) : nullptr};
        Dl_info mi{}, fi{};
        // dladdr tells which object each address belongs to. Both must lie in libc.so, or the
        // baseline would measure a replacement allocator under glibc's name; the process aborts
        // rather than report that.
        if (!g.alloc || !g.free || !dladdr(reinterpret_cast<void*>(g.alloc), &mi) ||
            !dladdr(reinterpret_cast<void*>(g.free), &fi) || !std::strstr(mi.dli_fname, "libc.so") ||
            !std::strstr(fi.dli_fname, "libc.so")) {
            std::fprintf(stderr, "glibc's malloc not found\n");
            std::abort();
        }
        return g;
    }();
    return s;
}
struct SMalloc {
    void* Alloc(size_t n) { return Glibc().alloc(n); }
    void Free(void* p) { Glibc().free(p); }
};
struct SMimalloc {
    void* Alloc(size_t n) { return mi_malloc(n); }
    void Free(void* p) { mi_free(p); }
};
// Borrows the pool and calls it through the interface pointer.
struct SPool {
    IAllocPool* pool;
    void* Alloc(size_t n) { return pool->Alloc(n, 4, 0, 0, nullptr); }
    void Free(void* p) { pool->Free(p, 0, 0, nullptr); }
};
// Names no heap in its calls, so the benchmark pushes the heap it wants for the thread before
// running the mix.
struct SManager {
    void* Alloc(size_t n) { return HeapManager::Instance()->Alloc(n, 4, 0, 0, nullptr); }
    void Free(void* p) { HeapManager::Instance()->Free(p, 0, 0, nullptr); }
};

// One op: allocate, touch, and retire either a long-lived block (a random
// one of kLong) or the oldest of a short ring.
template <class A>
void RunMix(benchmark::State& state, A a, const std::vector<u32>& sizes) {
    // Both arrays belong to one thread, so a block is freed by the thread that allocated it. They
    // start null, so the first visit to a slot frees nothing.
    void* longLived[kLong] = {};
    void* ring[kShort] = {};
    // Seeded by thread index: threads pick different slots, yet each run repeats the same picks.
    std::mt19937 rng(u32(state.thread_index()) + 11);
    u32 i = 0;
    for (auto _ : state) {
        const u32 size = sizes[i & (kSizes - 1)];
        auto* p = static_cast<unsigned char*>(a.Alloc(size));
        // A failed allocation is stored as null, and the checks before Free then skip it.
        if (p) p[0] = u8(i);
        // One op in four goes to a random long-lived slot, the rest to the ring. For example, i =
        // 5 fills ring[5] and that block is freed at i = 13, eight ops later, while i = 8 replaces
        // a long-lived one.
        void*& slot = (i & 3) == 0 ? longLived[rng() & (kLong - 1)] : ring[i & (kShort - 1)];
        if (slot) a.Free(slot);
        slot = p;
        ++i;
    }
    // Timing has ended here. Returning what is left keeps the shared heaps from filling up over
    // repeated runs.
    for (void* p : longLived)
        if (p) a.Free(p);
    for (void* p : ring)
        if (p) a.Free(p);
    state.SetItemsProcessed(state.iterations());
}

HeapManager* Manager() {
    static HeapManager* m = HeapManager::Create();
    return m;
}
CHeap& GeneralHeap() {
    // The threads of an 8-thread run may get here together; the static's initialiser runs once, so
    // one heap is built and added.
    static CHeap* h = [] {
        Manager();
        auto* heap = new CHeap(Mem::DefaultHeap(), 256u << 20, "Bench General");
        Manager()->AddHeap(heap);
        return heap;
    }();
    return *h;
}
CSlotPool& SlotPool() {
    static CSlotPool* p = new CSlotPool(Mem::DefaultHeap(), 64u << 20, "Bench Slots", 16384);
    return *p;
}
CStaticSlotHeap& StaticSlots() {
    static CStaticSlotHeap* h =
        new CStaticSlotHeap(Mem::DefaultHeap(), 16, 128, 16384, 64u << 20, 0, "Bench Static", nullptr, 0);
    return *h;
}

void BM_Mixed_GlibcMalloc(benchmark::State& s) { RunMix(s, SMalloc{}, MixedSizes()); }
void BM_Mixed_Mimalloc(benchmark::State& s) { RunMix(s, SMimalloc{}, MixedSizes()); }
void BM_Mixed_HeapManagerGeneralHeap(benchmark::State& s) {
    CHeap& heap = GeneralHeap();
    // Pushed and popped by each thread for itself. The pop comes after RunMix, whose last frees
    // still run with the heap pushed.
    Manager()->PushThreadHeap(&heap);
    RunMix(s, SManager{}, MixedSizes());
    Manager()->PopThreadHeap();
}

void BM_Small_GlibcMalloc(benchmark::State& s) { RunMix(s, SMalloc{}, SmallSizes()); }
void BM_Small_Mimalloc(benchmark::State& s) { RunMix(s, SMimalloc{}, SmallSizes()); }
void BM_Small_SlotPool(benchmark::State& s) { RunMix(s, SPool{&SlotPool()}, SmallSizes()); }
void BM_Small_StaticSlotHeap(benchmark::State& s) { RunMix(s, SPool{&StaticSlots()}, SmallSizes()); }

// A frame's worth of scratch blocks (small sizes), then the frame ends. Both
// are called through their interfaces, as their users call them.
constexpr u32 kPerFrame = 256;
void BM_Frame_PerFrameHeap(benchmark::State& state) {
    CPerFrameHeap heap(Mem::DefaultHeap(), 256 * 1024, "Bench Frame", 2);
    IAllocPool* pool = &heap;
    // Hides the concrete type from the optimiser, so the calls below stay calls through the
    // interface.
    benchmark::DoNotOptimize(pool);
    const auto& sizes = SmallSizes();
    u32 i = 0;
    for (auto _ : state) {
        // i runs on across frames, so 16 frames of 256 blocks walk the whole size table before it
        // repeats.
        for (u32 k = 0; k < kPerFrame; ++k, ++i) {
            void* p = pool->Alloc(sizes[i & (kSizes - 1)], 4, 0, 0, nullptr);
            benchmark::DoNotOptimize(p);
        }
        pool->NextFrame();
    }
    state.SetItemsProcessed(state.iterations() * kPerFrame);
}
void BM_Frame_PmrMonotonic(benchmark::State& state) {
    std::vector<unsigned char> buffer(256 * 1024);
    // With the null resource upstream, outgrowing the buffer throws instead of quietly using the
    // heap. A frame needs at most 256 * 128 = 32768 bytes plus alignment padding, well within the
    // buffer.
    std::pmr::monotonic_buffer_resource res(buffer.data(), buffer.size(), std::pmr::null_memory_resource());
    std::pmr::memory_resource* mr = &res;
    benchmark::DoNotOptimize(mr);
    const auto& sizes = SmallSizes();
    u32 i = 0;
    for (auto _ : state) {
        for (u32 k = 0; k < kPerFrame; ++k, ++i) {
            void* p = mr->allocate(sizes[i & (kSizes - 1)], 4);
            benchmark::DoNotOptimize(p);
        }
        // Starts again at the front of the buffer; without it the frames would add up until
        // allocate throws.
        res.release();
    }
    state.SetItemsProcessed(state.iterations() * kPerFrame);
}

#define HEAP_BENCH(fn) BENCHMARK(fn)->Threads(1)->Threads(8)->UseRealTime()
HEAP_BENCH(BM_Mixed_GlibcMalloc);
HEAP_BENCH(BM_Mixed_Mimalloc);
HEAP_BENCH(BM_Mixed_HeapManagerGeneralHeap);
HEAP_BENCH(BM_Small_GlibcMalloc);
HEAP_BENCH(BM_Small_Mimalloc);
HEAP_BENCH(BM_Small_SlotPool);
HEAP_BENCH(BM_Small_StaticSlotHeap);
HEAP_BENCH(BM_Frame_PerFrameHeap);
HEAP_BENCH(BM_Frame_PmrMonotonic);

}  // namespace

BENCHMARK_MAIN();
