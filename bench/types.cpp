// Type look-up by hashed name and IsKindOf against std::unordered_map.
#include "core/type/type_info.h"

#include "bench/peer_alloc.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kClasses = 200;
CTypeInfo g_records[kClasses];
std::vector<std::string> g_names;

// kClasses records in chains of eight (each the parent of the next).
void RegisterAll() {
    if (!g_names.empty())
        return;
    g_names.reserve(kClasses);
    for (int i = 0; i < kClasses; ++i) {
        char name[32];
        std::snprintf(name, sizeof(name), "CBenchClass%03d", i);
        g_names.emplace_back(name);
    }
    for (int i = 0; i < kClasses; ++i)
        RegisterType(g_records[i], g_names[i].c_str(), i % 8 ? &g_records[i - 1] : nullptr, 0, &MakeNothing,
                     &DeclareNoFields);
}

std::vector<HashName> Queries() {
    std::mt19937 rng(3);
    std::vector<HashName> q(1024);
    for (auto& h : q)
        h = HashName(g_names[rng() % kClasses].c_str());
    return q;
}

void BM_TypeRegistryFind(benchmark::State& state) {
    RegisterAll();
    std::vector<HashName> q = Queries();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(TypeRegistry::Find(q[i++ & 1023]));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TypeRegistryFind);

void BM_UnorderedMapFind(benchmark::State& state) {
    RegisterAll();
    peer::unordered_map<u32, const CTypeInfo*> map;
    for (int i = 0; i < kClasses; ++i)
        map.emplace(g_records[i].NameHash().Value(), &g_records[i]);
    std::vector<HashName> q = Queries();
    size_t i = 0;
    for (auto _ : state) {
        auto it = map.find(q[i++ & 1023].Value());
        benchmark::DoNotOptimize(it == map.end() ? nullptr : it->second);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UnorderedMapFind);

// The deepest record of a chain asked for its root (eight steps) and for a
// class outside the chain (a full walk that fails).
void BM_IsKindOf(benchmark::State& state) {
    RegisterAll();
    const CTypeInfo* leaf = &g_records[15];
    HashName root = g_records[8].NameHash();
    HashName other = g_records[0].NameHash();
    for (auto _ : state) {
        benchmark::DoNotOptimize(leaf->IsKindOf(root));
        benchmark::DoNotOptimize(leaf->IsKindOf(other));
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_IsKindOf);

// The same class test with an unordered_map from class to its ancestors'
// hashes, the usual alternative to walking the chain.
void BM_UnorderedMapKindOf(benchmark::State& state) {
    RegisterAll();
    peer::unordered_map<u32, peer::vector<u32>> ancestors;
    for (int i = 0; i < kClasses; ++i)
        for (const CTypeInfo* r = &g_records[i]; r; r = r->Parent())
            ancestors[g_records[i].NameHash().Value()].push_back(r->NameHash().Value());
    u32 leaf = g_records[15].NameHash().Value();
    u32 root = g_records[8].NameHash().Value();
    u32 other = g_records[0].NameHash().Value();
    auto kindOf = [&](u32 cls, u32 want) {
        auto it = ancestors.find(cls);
        if (it == ancestors.end())
            return false;
        for (u32 h : it->second)
            if (h == want)
                return true;
        return false;
    };
    for (auto _ : state) {
        benchmark::DoNotOptimize(kindOf(leaf, root));
        benchmark::DoNotOptimize(kindOf(leaf, other));
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_UnorderedMapKindOf);

}  // namespace

BENCHMARK_MAIN();
