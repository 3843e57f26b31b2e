// The feature and service registry: a look-up by key (the name folded and
// hashed at each call, as every caller does) against a
// std::unordered_map<std::string, void*> found by the same name; and one
// frame's update of every registered updatable, counted for allocations.
#include "alloc_counter.h"
#include "core/service/service_registry.h"

#include "bench/peer_alloc.h"

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace {

class CFeature final : public IRegistered, public IUpdatable {
public:
    void Initialise(IAllocPool*) override {}
    void Update(f32 dt) override { m_fTime += dt; }
    void Shutdown() override {}
    f32 m_fTime = 0.0f;
};

// Names shaped like the program's keys.
std::vector<std::string> Names(u32 count) {
    std::vector<std::string> names;
    for (u32 i = 0; i < count; ++i)
        names.push_back("GameFeatureNumber" + std::to_string(i) + (i % 2 ? "Ref_featureTypeInfo" : "Ref_serviceTypeInfo"));
    return names;
}

void BM_RegistryGetFeature(benchmark::State& state) {
    const std::vector<std::string> names = Names(98);
    ServiceRegistry registry;
    for (const std::string& n : names) {
        IRegistered* o = new CFeature;
        registry.RegisterFeature(RegistryTypeInfo{n.c_str()}, &o);
    }
    std::vector<RegistryTypeInfo> keys;
    for (const std::string& n : names) keys.push_back(RegistryTypeInfo{n.c_str()});
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(registry.GetFeature(keys[i]));
        if (++i == keys.size()) i = 0;
    }
    registry.Shutdown();
}
BENCHMARK(BM_RegistryGetFeature);

void BM_UnorderedMapByName(benchmark::State& state) {
    const std::vector<std::string> names = Names(98);
    peer::unordered_map<peer::string, void*, peer::StringHash> map;
    std::vector<CFeature> objects(names.size());
    for (size_t k = 0; k < names.size(); ++k) map.emplace(peer::string(names[k].c_str()), &objects[k]);
    // Callers hold the key's C string, as they do with the registry.
    std::vector<const char*> keys;
    for (const std::string& n : names) keys.push_back(n.c_str());
    size_t i = 0;
    for (auto _ : state) {
        auto it = map.find(keys[i]);
        benchmark::DoNotOptimize(it == map.end() ? nullptr : it->second);
        if (++i == keys.size()) i = 0;
    }
}
BENCHMARK(BM_UnorderedMapByName);

void BM_RegistryUpdateFrame(benchmark::State& state) {
    const std::vector<std::string> names = Names(u32(state.range(0)));
    ServiceRegistry registry;
    for (size_t k = 0; k < names.size(); ++k) {
        auto* o = new CFeature;
        IRegistered* r = o;
        IUpdatable* u = o;
        registry.RegisterFeature(RegistryTypeInfo{names[k].c_str()}, &r);
        registry.AddUpdatable(&u, RegistryTypeInfo{names[k].c_str()}, k % 3 ? 2 : 1, nullptr);
    }
    registry.Initialise(nullptr, nullptr);
    registry.Update(0.016f);  // warm up
    CCountingEntry counter;
    counter.Push();
    for (auto _ : state) registry.Update(0.016f);
    counter.Pop();
    state.counters["allocs_per_frame"] = double(counter.Count()) / double(state.iterations());
    registry.Shutdown();
}
BENCHMARK(BM_RegistryUpdateFrame)->Arg(16)->Arg(80);

}  // namespace

BENCHMARK_MAIN();
