// Translate of 1,000 keys against a plain std::unordered_map look-up.
#include "storage/localisation.h"

#include "bench/peer_alloc.h"

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace {
constexpr int kKeys = 1000;
// Builds the names STR_MENU_ITEM_0 to STR_MENU_ITEM_999. The benchmarks must keep the returned
// vector alive while they run, since they pass c_str pointers into its strings.
std::vector<std::string> Keys() {
    std::vector<std::string> k;
    for (int i = 0; i < kKeys; ++i) k.push_back("STR_MENU_ITEM_" + std::to_string(i));
    return k;
}

void BM_Translate(benchmark::State& state) {
    CLocalisation table;
    const auto keys = Keys();
    // Filling happens before the timed loop, so the loop measures look-ups alone.
    for (const auto& k : keys) table.SetText(k, "text of " + k);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.Translate(keys[i].c_str()));
        // The index wraps from 999 to 0, so the look-ups walk all keys in insertion order however
        // many iterations the library picks.
        i = (i + 1) % keys.size();
    }
}

void BM_TranslatePlatformKey(benchmark::State& state) {
    CLocalisation table;
    const auto keys = Keys();
    std::vector<std::string> plt;
    for (const auto& k : keys) {
        table.SetText(k, "text of " + k);
        // The table is filled under the plain key while the query carries the prefix:
        // STR_MENU_ITEM_7 is stored, PLT_STR_MENU_ITEM_7 is asked for.
        plt.push_back("PLT_" + k);
    }
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.Translate(plt[i].c_str()));
        i = (i + 1) % plt.size();
    }
}

void BM_UnorderedMap(benchmark::State& state) {
    peer::unordered_map<peer::string, peer::string, peer::StringHash> map;
    const auto keys = Keys();
    for (const auto& k : keys) map[peer::string(k.c_str())] = peer::string(("text of " + k).c_str());
    size_t i = 0;
    for (auto _ : state) {
        // The same question Translate answers: a C text in, a C text out.
        const char* key = keys[i].c_str();
        // The key arrives without its length, so finding its end is part of the measured cost.
        auto it = map.find(key);
        benchmark::DoNotOptimize(it == map.end() ? nullptr : it->second.c_str());
        i = (i + 1) % keys.size();
    }
}
// The map's best case: the key is already a std::string.
void BM_UnorderedMapStringKey(benchmark::State& state) {
    peer::unordered_map<peer::string, peer::string, peer::StringHash> map;
    peer::vector<peer::string> keys;
    for (const auto& k : Keys()) keys.emplace_back(k.c_str());
    // The map gets its own copy of each key, so a hit compares characters in two separate strings.
    for (const auto& k : keys) map[k] = peer::string("text of ") + k;
    size_t i = 0;
    for (auto _ : state) {
        auto it = map.find(keys[i]);
        benchmark::DoNotOptimize(it == map.end() ? nullptr : it->second.c_str());
        i = (i + 1) % keys.size();
    }
}
}  // namespace

BENCHMARK(BM_Translate);
BENCHMARK(BM_UnorderedMapStringKey);
BENCHMARK(BM_TranslatePlatformKey);
BENCHMARK(BM_UnorderedMap);
BENCHMARK_MAIN();
