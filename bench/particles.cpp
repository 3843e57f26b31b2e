// Particle update and vertex write at 100,000 live particles: time per
// particle for the simulation step and the four vertices written, and the
// heap allocations per frame once the arrays exist.
#include "bench/alloc_counter.h"
#include "core/resource/resource_registry.h"
#include "render/particle/particle_manager.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

// Builds one particle system from an XML string, fills it with a single burst, then times an
// update and a vertex write per frame. Both benchmarks go through Run and differ only in the
// particle type put into the string. The count here must agree with the 100000 literals in that
// string, because the vertex array is sized from it and the time per particle is divided by it.
constexpr u32 kParticles = 100000;

void Run(benchmark::State& state, const char* type) {
    Pointer<CParticleManager> manager = CParticleManager::Create();
    // The burst delay and max age of 1000000 dwarf steps of 1/60, so the one burst is meant to
    // stay alive and alone for the whole run.
    const std::string text = std::string("<P><Class Type=\"CParticleEmitterTemplate\">") +
                             "<Property Name=\"Emitter Burst Type\">Burst</Property>"
                             "<Property Name=\"Emitter Burst_1 Num Particles to Burst\">100000</Property>"
                             "<Property Name=\"Burst delay (time between bursts)\">1000000</Property>"
                             "<Property Name=\"Max Particles\">100000</Property>"
                             "<Property Name=\"Max Age\">1000000</Property>"
                             "<Property Name=\"Source Shape Type\">Box</Property>"
                             "<Property Name=\"Source Shape Size\">10 10 10 1</Property>"
                             "<Property Name=\"Random Velocity Shape Type\">Sphere</Property>"
                             "<Property Name=\"Gravity\">-9.8</Property>"
                             "<Property Name=\"Damping (Linear)\">0.1</Property>"
                             "<Property Name=\"Rotation Speed\">1</Property>"
                             "<Property Name=\"Start Max Size\">1 1 0 2</Property>"
                             "<Property Name=\"Source Particle Type\">" +
                             type + "</Property></Class></P>";
    manager->LoadSystemFromMemory("bench", text.data(), u32(text.size()));
    Pointer<CParticleSystemInstance> instance = manager->CreateInstance("bench", {0, 0, 0, 1}, 0);
    instance->Restart();
    instance->Update(0.0f);
    SParticleEmitterEntry* entry = instance->GetEntry(0);
    entry->pRenderer->SetFade(1.0f);
    // 400,000 vertices, allocated before the counter goes in so that this array never shows up in
    // the allocation count.
    std::vector<SParticleVertex> vertices(size_t(kParticles) * 4);
    for (int k = 0; k < 10; ++k) {  // warm-up
        instance->Update(1.0f / 60.0f);
        entry->pRenderer->WriteVertices(vertices.data());
    }
    CCountingEntry counter;
    const bool counting = counter.Push();
    u64 frames = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        instance->Update(1.0f / 60.0f);
        entry->pRenderer->WriteVertices(vertices.data());
        benchmark::DoNotOptimize(vertices.data());
        ++frames;
    }
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    // Taken before the probe, so the probe's own allocation stays out of the result.
    const u64 allocs = counter.Count();
    void* probe = Mem::Alloc(16);  // the counter must see allocations
    const bool seen = counter.Count() == allocs + 1;
    Mem::Free(probe);
    if (counting) counter.Pop();
    state.counters["particles"] = double(instance->GetTotalLive());
    state.counters["written"] = double(entry->pRenderer->GetWrittenCount());
    // -1 marks a count that can't be believed, either because Push failed or because the probe did
    // not raise it by exactly one. A real zero therefore means that no allocation was seen. The
    // inner test avoids dividing by zero frames.
    state.counters["allocs_per_frame"] = counting && seen ? double(allocs) / double(frames ? frames : 1) : -1.0;
    state.counters["ns_per_particle"] = ns / (double(frames ? frames : 1) * kParticles);
    instance.Reset();
    ResourceRegistry::Instance().Update();
    manager.Reset();
    ResourceRegistry::Instance().Update();
}

void BM_ParticlesBillboarded(benchmark::State& state) { Run(state, "Billboarded"); }
void BM_ParticlesRotatable(benchmark::State& state) { Run(state, "Non-Billboarded(rotateable particles)"); }
BENCHMARK(BM_ParticlesBillboarded)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParticlesRotatable)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
