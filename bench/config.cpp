// Configuration documents: a load of a document naming all 350 game keys
// against RapidXML's parse alone of the same bytes, and key look-up by
// name hash against a std::unordered_map keyed by the name text.
#include "game/config/game_config.h"

#include "bench/peer_alloc.h"

#include <benchmark/benchmark.h>
#include <rapidxml/rapidxml.hpp>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

struct SKeyRow {
    const char* name;
    u32 type;
    const char* value;
};
const SKeyRow kKeys[] = {
#include "tests/config/game_config_keys_table.inc"
};

// Every key once, in a shuffled order, each with a number as its value.
std::string Document() {
    std::vector<const SKeyRow*> rows;
    for (const SKeyRow& r : kKeys) rows.push_back(&r);
    std::mt19937 rng(7);
    std::shuffle(rows.begin(), rows.end(), rng);
    std::string doc = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<config>\n";
    for (size_t i = 0; i < rows.size(); ++i)
        doc += std::string("  <") + rows[i]->name + ">" + std::to_string(i + 1) + "</" + rows[i]->name + ">\n";
    return doc + "</config>\n";
}

void BM_ConfigLoad350Keys(benchmark::State& state) {
    const std::string doc = Document();
    CGameConfig config;
    if (!config.LoadFromMemory(doc.data(), doc.size(), "bench") || config.WindowSizeX == 1280) {
        state.SkipWithError("the document did not load");
        return;
    }
    for (auto _ : state) {
        const bool ok = config.LoadFromMemory(doc.data(), doc.size(), "bench");
        benchmark::DoNotOptimize(ok);
    }
    state.SetBytesProcessed(i64(state.iterations()) * i64(doc.size()));
}

// The same bytes copied into a terminated buffer and parsed, nothing applied.
void BM_RapidXmlParseOnly(benchmark::State& state) {
    const std::string doc = Document();
    std::vector<char> text(doc.size() + 1);
    for (auto _ : state) {
        std::memcpy(text.data(), doc.data(), doc.size());
        text[doc.size()] = 0;
        rapidxml::xml_document<char> xml;
        xml.parse<0>(text.data());
        benchmark::DoNotOptimize(xml.first_node());
    }
    state.SetBytesProcessed(i64(state.iterations()) * i64(doc.size()));
}

// Names looked up in a fixed random order, every one registered.
std::vector<u32> LookupOrder() {
    std::mt19937 rng(3);
    std::vector<u32> order(4096);
    for (u32& i : order) i = rng() % u32(std::size(kKeys));
    return order;
}

void BM_KeyLookupByHash(benchmark::State& state) {
    CGameConfig config;
    std::vector<u32> hashes;
    for (u32 i : LookupOrder()) hashes.push_back(HashName(kKeys[i].name).Value());
    size_t n = 0;
    for (auto _ : state) {
        const CConfigFile::SKey* k = config.FindKey(hashes[n++ & 4095]);
        if (!k) std::abort();
        benchmark::DoNotOptimize(k);
    }
    state.SetItemsProcessed(i64(state.iterations()));
}

void BM_KeyLookupUnorderedMap(benchmark::State& state) {
    CGameConfig config;
    peer::unordered_map<peer::string, const CConfigFile::SKey*, peer::StringHash> map;
    for (const SKeyRow& r : kKeys) map.emplace(r.name, config.FindKey(r.name));
    peer::vector<peer::string> names;
    for (u32 i : LookupOrder()) names.emplace_back(kKeys[i].name);
    size_t n = 0;
    for (auto _ : state) {
        auto it = map.find(names[n++ & 4095]);
        if (it == map.end()) std::abort();
        benchmark::DoNotOptimize(it->second);
    }
    state.SetItemsProcessed(i64(state.iterations()));
}

}  // namespace

BENCHMARK(BM_ConfigLoad350Keys);
BENCHMARK(BM_RapidXmlParseOnly);
BENCHMARK(BM_KeyLookupByHash);
BENCHMARK(BM_KeyLookupUnorderedMap);
BENCHMARK_MAIN();
