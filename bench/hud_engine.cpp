// The HUD's engine facilities: the frame flip of marked constant blocks
// against a plain locked copy of the same bytes, and tracked creation
// against std::make_shared of the same class.
#include "core/commit/context_table.h"
#include "hud/engine/tracked_new.h"
#include "render/shaders/data_provider.h"

#include "bench/peer_alloc.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Times two pairs of operations: a context table flush after every provider has been written,
// against copying equally sized blocks under a mutex each, and TrackedNew against make_shared for
// one small class. The flush benchmark writes its blocks with the timer paused, so only the flush
// is measured.
constexpr u32 kProviders = 10000;
// Has to match the block size in the provider's type, since it sets the baseline's copy size and
// both byte rates.
constexpr u32 kBlock = 208;

void BM_FlushOfMarkedMaterialBlocks(benchmark::State& state) {
    ContextTable* table = ContextTable::Create();
    table->RegisterOwnerThread();
    std::vector<Pointer<CDataProviderConstantBuffer208>> providers(kProviders);
    for (auto& p : providers) p = RenderResource::Create<CDataProviderConstantBuffer208>();
    // Keeps work left over from creating the providers out of the first timed flush.
    table->Flush();
    f32 value = 0;
    for (auto _ : state) {
        state.PauseTiming();
        value += 1.0f;
        // The value grows each round, so the flush meets changed bytes in every block.
        for (auto& p : providers) std::memcpy(p->GetWriteRecord(1) + 4, &value, 4);
        state.ResumeTiming();
        table->Flush();
    }
    benchmark::DoNotOptimize(providers[0]->GetRecord(0));
    state.SetItemsProcessed(state.iterations() * kProviders);
    state.SetBytesProcessed(state.iterations() * kProviders * kBlock);
    // The references go first, so the last flush runs after their release.
    providers.clear();
    table->Flush();
}
BENCHMARK(BM_FlushOfMarkedMaterialBlocks)->Unit(benchmark::kMicrosecond);

// The baseline: each block copied under one mutex acquisition.
void BM_MutexGuardedCopyOfTheSameBytes(benchmark::State& state) {
    struct SBlock {
        std::mutex lock;
        u8 copies[2][kBlock] = {};
    };
    // Built at its full size, because a mutex cannot be moved and the vector could not grow.
    std::vector<SBlock> blocks(kProviders);
    for (auto _ : state) {
        for (SBlock& b : blocks) {
            std::lock_guard<std::mutex> hold(b.lock);
            std::memcpy(b.copies[1], b.copies[0], kBlock);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kProviders);
    state.SetBytesProcessed(state.iterations() * kProviders * kBlock);
}
BENCHMARK(BM_MutexGuardedCopyOfTheSameBytes)->Unit(benchmark::kMicrosecond);

class CBenchTracked final : public IResource {
    ENGINE_TYPE(CBenchTracked)
public:
    u8 m_aPayload[48] = {};
};
ENGINE_REGISTER_TYPE(CBenchTracked, &IResource::s_TypeInfo, 1, &MakeNothing, &DeclareNoFields);

void BM_TrackedNew(benchmark::State& state) {
    for (auto _ : state) {
        // Declared inside the loop, so the release is timed along with the creation, as in the
        // shared_ptr case.
        Pointer<CBenchTracked> p;
        TrackedNew(p);
        benchmark::DoNotOptimize(p.Get());
    }
}
BENCHMARK(BM_TrackedNew);

void BM_MakeSharedOfTheSameClass(benchmark::State& state) {
    for (auto _ : state) {
        std::shared_ptr<CBenchTracked> p = peer::make_shared<CBenchTracked>();
        benchmark::DoNotOptimize(p.get());
    }
}
BENCHMARK(BM_MakeSharedOfTheSameClass);

}  // namespace

BENCHMARK_MAIN();
