// One frame of a mode's gameponent set: 32 gameponents each updating and
// publishing one data object that three consumers copy through data links,
// against a plain hash map of delegate vectors doing the same posts. The
// frame must not allocate once warmed up.
#include "alloc_counter.h"
#include "core/event/event_manager.h"
#include "game/component/gameponent.h"
#include "game/component/gameponent_set.h"

#include "bench/peer_alloc.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unordered_map>
#include <vector>

namespace {

constexpr u32 kProducers = 32;
constexpr u32 kSubscribers = 3;

// A producer: one output object whose value moves every frame.
class CBenchProducer final : public CGameponent_Base {
    ENGINE_TYPE(CBenchProducer)
public:
    u32 Initialise(IAllocPool* heap) override {
        if (const u32 r = CGameponent_Base::Initialise(heap)) return r;
        return m_pOutput->Add(&m_output);
    }
    u32 Reset(f32) override { return 0; }
    u32 Update(f32) override {
        ++m_output.m_iSimpleInt;
        return 0;
    }
    u32 GetOutputStreamSize() const override { return 1; }
    CGameponent_ExampleData m_output;
};

ENGINE_REGISTER_TYPE(CBenchProducer, &CGameponent_Base::s_TypeInfo, 0, &MakeInstance<CBenchProducer>,
                     &DeclareNoFields);

void EnsureEvents() {
    if (!EventManager::Instance().IsInitialised()) EventManager::Instance().Init(nullptr);
}

struct SNames {
    char names[kProducers][32];
    SNames() {
        for (u32 i = 0; i < kProducers; ++i) std::snprintf(names[i], sizeof names[i], "BENCH_GAMEPONENT_DATA_%u", i);
    }
};
const SNames& Names() {
    static SNames n;
    return n;
}

void BM_GameponentSetFrame(benchmark::State& state) {
    EnsureEvents();
    CGameponentSet set;
    set.Initialise(kProducers, nullptr);
    // 96 links: a group holds 80, the rest go to a second group.
    CEventListenerGroup extra;
    std::vector<std::unique_ptr<CBenchProducer>> producers;
    std::vector<std::unique_ptr<CGameponent_ExampleData>> consumers;
    for (u32 i = 0; i < kProducers; ++i) {
        producers.push_back(std::make_unique<CBenchProducer>());
        producers.back()->m_output.SetPublishName(Names().names[i]);
        if (set.Add(producers.back().get()) != 0) {
            state.SkipWithError("the set refused a gameponent");
            return;
        }
        for (u32 s = 0; s < kSubscribers; ++s) {
            consumers.push_back(std::make_unique<CGameponent_ExampleData>());
            CEventListenerGroup& group =
                set.GetListenerGroup().GetCount() < CEventListenerGroup::kCapacity ? set.GetListenerGroup() : extra;
            if (Gameponent::LinkData(Names().names[i], consumers.back().get(), group) != 0) {
                state.SkipWithError("a link was refused");
                return;
            }
        }
    }
    set.GetListenerGroup().SubscribeAll();
    extra.SubscribeAll();
    for (int warm = 0; warm < 4; ++warm) set.Update(0.016f);

    CCountingEntry counter;
    counter.Push();
    u64 frames = 0;
    for (auto _ : state) {
        set.Update(0.016f);
        ++frames;
    }
    counter.Pop();
    if (consumers.back()->m_iSimpleInt != producers.back()->m_output.m_iSimpleInt) {
        std::fprintf(stderr, "a consumer missed its producer's data: %d against %d\n", consumers.back()->m_iSimpleInt, producers.back()->m_output.m_iSimpleInt);
        std::abort();
    }
    state.counters["allocs_per_frame"] = frames ? double(counter.Count()) / double(frames) : 0.0;
    set.GetListenerGroup().UnsubscribeAll();
    extra.UnsubscribeAll();
    set.Shutdown();
}

// The same frame through a plain bus (name hash -> delegates): the same 32
// producers get the same reset and update calls, then each output object
// goes to its consumers through the map. Only the posting differs: no
// listener lock, no post frame, no thread hand-over.
void BM_PlainBusFrame(benchmark::State& state) {
    peer::unordered_map<uint32_t, peer::vector<EventDelegate>> bus;
    std::vector<std::unique_ptr<CBenchProducer>> producers;
    std::vector<CGameponent_Base*> table;
    std::vector<std::unique_ptr<CGameponent_ExampleData>> consumers;
    for (u32 i = 0; i < kProducers; ++i) {
        producers.push_back(std::make_unique<CBenchProducer>());
        producers.back()->Initialise(nullptr);
        producers.back()->m_output.SetPublishName(Names().names[i]);
        table.push_back(producers.back().get());
        for (u32 s = 0; s < kSubscribers; ++s) {
            consumers.push_back(std::make_unique<CGameponent_ExampleData>());
            bus[producers.back()->m_output.GetPublishHash().Value()].push_back(
                EventDelegate(static_cast<CGameponent_Data*>(consumers.back().get()), &CGameponent_Data::Receive));
        }
    }
    CCountingEntry counter;
    counter.Push();
    u64 frames = 0;
    for (auto _ : state) {
        for (CGameponent_Base* g : table)
            if (g->IsEnabled()) g->Reset(0.016f);
        for (CGameponent_Base* g : table) {
            if (!g->IsEnabled() || g->Update(0.016f) != 0) continue;
            CGameponent_OutputDataStream* out = g->GetOutputStream();
            for (u32 d = 0; d < out->GetSize(); ++d) {
                CGameponent_Data* data = out->Get(d);
                if (!data) continue;
                auto it = bus.find(data->GetPublishHash().Value());
                if (it == bus.end()) continue;
                const uptr payload = reinterpret_cast<uptr>(static_cast<IObject*>(data));
                for (const EventDelegate& listener : it->second) listener(0, kEventArgPayload2, 0, payload);
            }
        }
        ++frames;
    }
    counter.Pop();
    if (consumers.back()->m_iSimpleInt != producers.back()->m_output.m_iSimpleInt) std::abort();
    state.counters["allocs_per_frame"] = frames ? double(counter.Count()) / double(frames) : 0.0;
    for (auto& p : producers) p->Shutdown();
}

BENCHMARK(BM_GameponentSetFrame);
BENCHMARK(BM_PlainBusFrame);

}  // namespace

BENCHMARK_MAIN();
