// 5,000 three-property gameplay objects read from one buffer by class name,
// against a parse-only pass and a hand-written fill of the same fields.
#include "core/serial/property_serialiser.h"
#include "game/types/gameplay_registration.h"
#include "game/types/rules_unit.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kObjects = 5000;

const std::string& Text() {
    static const std::string s = [] {
        std::string t = "<Doc>";
        for (int i = 0; i < kObjects; ++i) {
            t += "<Class Type=\"CTransitionCommand_Activate\">"
                 "<Property Name=\"Icon\">VantaPowerIcon_SmartBomb</Property>"
                 "<Property Name=\"UsesVantaPowerNotes\">true</Property>"
                 "<Property Name=\"ShouldUseCountdown\">false</Property></Class>";
        }
        return t + "</Doc>";
    }();
    return s;
}

void ParseOnly(benchmark::State& state) {
    std::vector<char> buf;
    for (auto _ : state) {
        buf.assign(Text().begin(), Text().end());
        buf.push_back(0);
        XmlDocument doc;
        doc.parse<0>(buf.data());
        benchmark::DoNotOptimize(doc.first_node());
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(ParseOnly)->Unit(benchmark::kMillisecond);

// Parse plus a hand-written fill: strcmp on class and property names.
void ParseAndHandFill(benchmark::State& state) {
    std::vector<char> buf;
    std::vector<CTransitionCommand_Activate> objects(kObjects);
    for (auto _ : state) {
        buf.assign(Text().begin(), Text().end());
        buf.push_back(0);
        XmlDocument doc;
        doc.parse<0>(buf.data());
        int n = 0;
        for (const XmlElement* c = doc.first_node()->first_node("Class"); c; c = c->next_sibling("Class")) {
            if (std::strcmp(c->first_attribute("Type")->value(), "CTransitionCommand_Activate") != 0) continue;
            CTransitionCommand_Activate& o = objects[n++ % kObjects];
            for (const XmlElement* p = c->first_node("Property"); p; p = p->next_sibling("Property")) {
                const char* name = p->first_attribute("Name")->value();
                if (std::strcmp(name, "Icon") == 0)
                    o.m_eIcon = std::strcmp(p->value(), "VantaPowerIcon_SmartBomb") == 0 ? 6 : 0;
                else if (std::strcmp(name, "UsesVantaPowerNotes") == 0)
                    o.m_bUsesVantaPowerNotes = std::strcmp(p->value(), "true") == 0;
                else if (std::strcmp(name, "ShouldUseCountdown") == 0)
                    o.m_bShouldUseCountdown = std::strcmp(p->value(), "true") == 0;
            }
        }
        benchmark::DoNotOptimize(objects.data());
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(ParseAndHandFill)->Unit(benchmark::kMillisecond);

// The text parsed and read by the engine's reader into list.
void ParseAndReadInto(std::vector<char>& buf, ObjectList& list, benchmark::State& state) {
    buf.assign(Text().begin(), Text().end());
    buf.push_back(0);
    XmlDocument doc;
    doc.parse<0>(buf.data());
    PropertySerialiser::ReadObject(list, doc.first_node(), PropertySerialiser::kModeTopLevel, SerialErrorFn());
    if (list.Count() != u32(kObjects)) state.SkipWithError("objects missing");
}

// Parse plus the engine's reader: objects created by class name and filled
// through their declared fields.
void ParseAndRead(benchmark::State& state) {
    GameplayRegistration::EnsureRegistered();
    std::vector<char> buf;
    for (auto _ : state) {
        ObjectList list;
        ParseAndReadInto(buf, list, state);
        for (IObject* o : list) delete o;
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(ParseAndRead)->Unit(benchmark::kMillisecond);

// The same read with the objects deleted outside the timed part: deleting
// them is the caller's work, not the read's, and the hand-written fill
// makes and deletes none. Shows how much of the read above is deletion.
void ParseAndReadObjectsKept(benchmark::State& state) {
    GameplayRegistration::EnsureRegistered();
    std::vector<char> buf;
    for (auto _ : state) {
        ObjectList list;
        ParseAndReadInto(buf, list, state);
        state.PauseTiming();
        for (IObject* o : list) delete o;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(ParseAndReadObjectsKept)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
