// The gamehaviour runner: three players with ten rulesets each, every
// machine switching state every frame through its change-state command,
// against the same state machines written as direct calls.
#include "alloc_counter.h"
#include "core/event/event_manager.h"
#include "game/component/gamehaviour.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// Times one frame of 30 two-state machines, first as CGamehaviour objects loaded from generated
// XML text, then as plain virtual calls. The string helpers nest Class, Property and Value
// elements into a ruleset whose states each run one counting update and have a transition that is
// always met. Both benchmarks add to the same update counter and abort unless it equals frames
// times 30, so neither can look fast by skipping work.
constexpr u32 kPlayers = 3;
constexpr u32 kRulesets = 10;

// Each benchmark zeroes this just before its timed loop, since the library may call a benchmark
// function several times with different iteration counts.
u64 g_uUpdates = 0;

class CBenchUpdate final : public IGamehaviour_Update {
    ENGINE_TYPE(CBenchUpdate)
public:
    u32 Update(f32) override {
        ++g_uUpdates;
        return 0;
    }
};

class CBenchAlways final : public IGamehaviour_Requirement {
    ENGINE_TYPE(CBenchAlways)
public:
    bool IsMet(f32) override { return true; }
};

// The ruleset text refers to these two types by name, so the strings given to Cls in State must
// change together with the class names.
ENGINE_REGISTER_TYPE(CBenchUpdate, &IGamehaviour_Update::s_TypeInfo, 0, &MakeInstance<CBenchUpdate>, &DeclareNoFields);
ENGINE_REGISTER_TYPE(CBenchAlways, &IGamehaviour_Requirement::s_TypeInfo, 0, &MakeInstance<CBenchAlways>,
                     &DeclareNoFields);

// Nothing is escaped, so body must already be valid XML content. Cls("CBenchAlways", "") gives a
// Class element with that Type and no content.
std::string Cls(const std::string& type, const std::string& body) {
    return "<Class Type=\"" + type + "\">" + body + "</Class>";
}
std::string Prop(const std::string& name, const std::string& body) {
    return "<Property Name=\"" + name + "\">" + body + "</Property>";
}
std::string Value(const std::string& item) { return "<Value>" + item + "</Value>"; }

// A state that updates once and then switches to the other.
std::string State(const std::string& name, const std::string& next) {
    // For State("Ready", "Steady") this command carries StateName Steady, the state to go to,
    // while the state's own StateName below is Ready.
    const std::string change =
        Cls("CGamehaviour_ChangeStateCommand", Prop("StateName", next) + Prop("TransitionType", "Switch"));
    const std::string transition = Cls(
        "CGamehaviour_Transition",
        Prop("RequirementContainer",
             Cls("CGamehaviour_RequirementContainer", Prop("Requirements", Value(Cls("CBenchAlways", ""))))) +
            Prop("CommandContainer", Cls("CGamehaviour_CommandContainer", Prop("Commands", Value(change)))));
    return Cls("CGamehaviour_State",
               Prop("StateName", name) +
                   Prop("UpdateContainer",
                        Cls("CGamehaviour_UpdateContainer", Prop("Updates", Value(Cls("CBenchUpdate", ""))))) +
                   Prop("TransitionContainer",
                        Cls("CGamehaviour_TransitionContainer", Prop("Transitions", Value(transition)))));
}

// Each state names the other as its target, so a machine alternates Ready, Steady, Ready. The
// names must match exactly in both places.
std::string RulesetFile() {
    return "<Gamehaviour>" +
           Cls("CGamehaviour",
               Prop("StateContainer", Cls("CGamehaviour_StateContainer",
                                          Prop("States", Value(State("Ready", "Steady")) +
                                                             Value(State("Steady", "Ready")))))) +
           "</Gamehaviour>";
}

void BM_GamehaviourRunner(benchmark::State& state) {
    if (!EventManager::Instance().IsInitialised()) EventManager::Instance().Init(nullptr);
    const std::string text = RulesetFile();
    CGamehaviourFile file;
    std::vector<CGamehaviour*> machines;
    // One address per player serves as the owner passed to LoadFromText, so a player's ten
    // rulesets share an owner and differ by index r.
    int owners[kPlayers] = {};
    for (u32 p = 0; p < kPlayers; ++p)
        for (u32 r = 0; r < kRulesets; ++r) {
            CGamehaviour* g = nullptr;
            // The machine comes back through g and belongs to this function, which deletes it
            // after the timed loop.
            if (file.LoadFromText(text.data(), text.size(), g, &owners[p], r) != 0 || !g) {
                state.SkipWithError("the ruleset did not load");
                return;
            }
            g->Start();
            machines.push_back(g);
        }
    // Four frames take each machine through both of its states twice, so allocations made on first
    // use are not counted.
    for (int warm = 0; warm < 4; ++warm)
        for (CGamehaviour* g : machines) g->Update(0.016f);

    CCountingEntry counter;
    counter.Push();
    // The warm-up has already added 4 * 30 = 120 updates, which would break the total checked
    // after the loop.
    g_uUpdates = 0;
    u64 frames = 0;
    for (auto _ : state) {
        for (CGamehaviour* g : machines) g->Update(0.016f);
        ++frames;
    }
    counter.Pop();
    // Every machine runs one state update a frame.
    if (g_uUpdates != frames * kPlayers * kRulesets) {
        // With 1000 frames the total must be 30000. Any other figure means the two benchmarks did
        // not do equal work.
        std::fprintf(stderr, "updates %llu for %llu frames\n", (unsigned long long)g_uUpdates,
                     (unsigned long long)frames);
        std::abort();
    }
    // With an empty state stack there is no entry 0 to read, so an empty name stands in.
    const char* name = machines.front()->m_pStates->m_uDepth ? machines.front()->m_pStates->m_apStack[0]->GetName() : "";
    benchmark::DoNotOptimize(name);
    state.counters["allocs_per_frame"] = frames ? double(counter.Count()) / double(frames) : 0.0;
    for (CGamehaviour* g : machines) {
        g->Stop();
        delete g;
    }
}

// The same two-state machines as direct virtual calls.
class IRule {
public:
    virtual ~IRule() = default;
    virtual void Update(f32) = 0;
    virtual bool IsMet(f32) = 0;
    virtual void Enter() {}
    virtual void Exit() {}
};

class CDirectRule final : public IRule {
public:
    void Update(f32) override { ++g_uUpdates; }
    bool IsMet(f32) override { return true; }
};

// Holds plain pointers and owns neither state; the rules vector in BM_DirectDispatch keeps them
// alive.
struct SDirectMachine {
    IRule* states[2];
    u32 current = 0;
    // The new state is entered but not updated until the next call, which keeps it at one update
    // per machine per frame.
    void Update(f32 t) {
        IRule* s = states[current];
        s->Update(t);
        if (s->IsMet(t)) {
            s->Exit();
            // Flips the index between 0 and 1. It comes after Exit and before Enter, so the old
            // state is left and the new one entered.
            current ^= 1u;
            states[current]->Enter();
        }
    }
};

void BM_DirectDispatch(benchmark::State& state) {
    // The rules are held by unique_ptr, so they stay in place when this vector grows and the raw
    // pointers in machines remain valid.
    std::vector<std::unique_ptr<CDirectRule>> rules;
    std::vector<SDirectMachine> machines;
    for (u32 i = 0; i < kPlayers * kRulesets; ++i) {
        rules.push_back(std::make_unique<CDirectRule>());
        rules.push_back(std::make_unique<CDirectRule>());
        // Pairs the two rules just added: for i = 2 the vector holds six, and the machine gets
        // entries 4 and 5.
        machines.push_back(SDirectMachine{{rules[rules.size() - 2].get(), rules.back().get()}});
    }
    g_uUpdates = 0;
    u64 frames = 0;
    for (auto _ : state) {
        for (SDirectMachine& m : machines) m.Update(0.016f);
        ++frames;
    }
    if (g_uUpdates != frames * kPlayers * kRulesets) std::abort();
    benchmark::DoNotOptimize(machines.front().current);
}

BENCHMARK(BM_GamehaviourRunner);
BENCHMARK(BM_DirectDispatch);

}  // namespace

BENCHMARK_MAIN();
