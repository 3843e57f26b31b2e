// 1,000 model instances culled and submitted per frame: CPU time per frame
// for the update, the culling test and the render items with their sort
// keys and frame constants.
#include "core/resource/resource_registry.h"
#include "render/model/model_instance.h"
// The model source compiler of the modelc tool, built in to make the model.
#include "tools/modelc/model_source.cpp"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

const char kModel[] = R"(
bounds -1 -1 -1 1 1 1
material M vs=v ps=p
node Root parent=- kind=1
node A parent=Root mesh=0
node B parent=Root mesh=1
node T parent=Root
component material=0 format=0x1
v -1 -1 0
v 1 -1 0
v 0 1 0
tri 0 1 2
component material=0 format=0x1
v -1 -1 1
v 1 -1 1
v 0 1 1
tri 0 1 2
)";

void BM_ModelInstancesSubmit(benchmark::State& state) {
    const u32 count = u32(state.range(0));
    std::vector<uint8_t> bytes;
    std::string error;
    Pointer<CMSBModel> model = RenderResource::Create<CMSBModel>();
    if (!ModelSource::Compile(kModel, bytes, error) || !model->Load(nullptr, bytes.data(), bytes.size(), error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    Pointer<CCamera> camera = RenderResource::Create<CCamera>();
    camera->InitPerspective(nullptr, 60.0f, 0.5f, 200.0f, 1.0f);
    const f32 eye[3] = {0, 0, -20}, at[3] = {0, 0, 0}, up[3] = {0, 1, 0};
    camera->LookAt(eye, at, up);
    std::vector<Pointer<CMSBModelInstance>> instances;
    for (u32 i = 0; i < count; ++i) {
        instances.push_back(CMSBModelInstance::Create(model.Get(), nullptr));
        CMSBModelInstance* inst = instances.back().Get();
        inst->m_bCull = 1;
        f32 m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        // A grid in front of the camera, a quarter of it behind.
        m[12] = f32(i % 40) - 20.0f;
        m[13] = f32((i / 40) % 25) - 12.0f;
        m[14] = (i % 4 == 0) ? -40.0f : f32(i % 7);
        inst->Root()->SetPlacement(m);
    }
    RenderQueue queue;
    queue.Reserve(size_t(count) * 2);
    size_t items = 0;
    for (auto _ : state) {
        queue.Clear();
        for (auto& inst : instances) {
            inst->Update(1.0f / 60.0f);
            inst->Submit(queue, 0, camera.Get(), 1, 1);
        }
        items = queue.Count();
        benchmark::DoNotOptimize(items);
    }
    state.counters["instances"] = double(count);
    state.counters["items_per_frame"] = double(items);
    state.SetItemsProcessed(i64(state.iterations()) * count);
    queue.Clear();
    instances.clear();
    model.Reset();
    camera.Reset();
    ResourceRegistry::Instance().Update();
}
BENCHMARK(BM_ModelInstancesSubmit)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
