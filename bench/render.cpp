// Recording and replaying 10,000 draws with state churn against issuing the
// same GL calls directly; engine heap allocations per frame after warm-up;
// the frame hand-off's signal ping-pong against std::binary_semaphore.
#include "core/commit/context_table.h"
#include "core/memory/allocator_stack.h"
#include "core/memory/mem.h"
#include "platform/gl_contexts.h"
#include "render/context/render_context_hardware.h"
#include "render/context/render_context_software.h"
#include "render/gl/gl_api.h"
#include "render/shaders/shader.h"
#include "render/system/render_device.h"
#include "core/thread/thread.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <fstream>
#include <semaphore>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace {

// Draws one scene in three ways: recorded in the software context and replayed on the hardware
// one, sent straight to the hardware context, and issued as plain GL calls. Scene() builds the
// headless context, the device and the resources on first use, and the draw benchmarks share them
// after checking ok. Frame takes either context, so the first two ways get identical commands, and
// DirectFrame mirrors them by hand. The hand-off benchmarks at the end use no scene, just two
// threads passing a signal back and forth.
constexpr u32 kDraws = 10000;
constexpr u32 kBuffers = 8;

// Engine allocations, counted by an allocator-stack entry over the system pool.
std::atomic<u64> g_allocs{0};
struct SCountingAllocator {
    void* Alloc(size_t size, size_t alignment, u32 flags, u32 site, const char* text) {
        // Relaxed order is enough, since only the total matters and no other data is published
        // through the counter.
        g_allocs.fetch_add(1, std::memory_order_relaxed);
        return Mem::DefaultHeap()->Alloc(size, alignment, flags, site, text);
    }
    void* Realloc(void* p, size_t size, size_t alignment, u32 flags, u32 site, const char* text) {
        g_allocs.fetch_add(1, std::memory_order_relaxed);
        return Mem::DefaultHeap()->Realloc(p, size, alignment, flags, site, text);
    }
    // Frees are not counted, so the figure is allocations plus reallocations, not the balance of
    // live blocks.
    void Free(void* p, u32 flags, u32 site, const char* text) { Mem::DefaultHeap()->Free(p, flags, site, text); }
} g_counting;

// GL calls, counted by a table that forwards to the real one.
std::atomic<u64> g_glCalls{0};
// For a list entry X this makes CountX, which adds one and forwards. It forwards through RealApi
// because the thread's table is the counting one during the measurement, and calling through that
// would come back here.
#define BENCH_GL_COUNT(name, ret, params, args) \
    ret Count##name params {                    \
        g_glCalls.fetch_add(1);                 \
        return GL::RealApi().name args;         \
    }
// The same list then fills g_countingApi by position, so its order has to be the member order of
// SGLApi.
ENGINE_GL_FUNCTIONS(BENCH_GL_COUNT)
#undef BENCH_GL_COUNT
const SGLApi g_countingApi = {
#define BENCH_GL_ENTRY(name, ret, params, args) &Count##name,
    ENGINE_GL_FUNCTIONS(BENCH_GL_ENTRY)
#undef BENCH_GL_ENTRY
};

// Finds the bundle from the executable's own path, not the working directory: /x/bin/render reads
// /x/bin/../bundle/. A file that can't be opened gives an empty vector, with no error reported
// here.
std::vector<u8> ReadBundle(const char* rel) {
    char exe[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    std::string dir = n > 0 ? std::string(exe, size_t(n)) : std::string();
    dir = dir.substr(0, dir.find_last_of('/'));
    std::ifstream in(dir + "/../bundle/" + rel, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string s = ss.str();
    return std::vector<u8>(s.begin(), s.end());
}

struct SScene {
    CGLContexts contexts;
    Pointer<CRenderDevice> device;
    Pointer<CShader> vertex, pixel;
    Pointer<CRenderTexture> target;
    Pointer<CVertexBuffer> buffers[kBuffers];
    Pointer<CInputLayout> layout;
    Pointer<CConstantBuffer> constants[2];
    Pointer<CRenderContextHardware> hw;
    Pointer<CRenderContextSoftware> sw;
    // Becomes true only at the end of the constructor. Each early return leaves it false, and the
    // draw benchmarks then skip with an error.
    bool ok = false;

    SScene() {
        if (!contexts.CreateHeadless() || !contexts.MakeCurrent(0))
            return;
        // This call and the next tie the scene to the constructing thread, the one on which the GL
        // context was just made current.
        ContextTable::Create()->RegisterOwnerThread();
        ResourceRegistry::Instance().SetLaneOwner(1, Thread::GetCurrentId());
        device = RenderResource::Create<CRenderDevice>();
        device->Initialise();
        vertex = RenderResource::Create<CShader>();
        pixel = RenderResource::Create<CShader>();
        // Both shaders get the same key before either is loaded.
        vertex->m_uPairKey = pixel->m_uPairKey = HashName("Shaders/Sprite_Untextured").Value();
        const std::vector<u8> vsl = ReadBundle("shaders/sprite_untextured.vsl");
        const std::vector<u8> psl = ReadBundle("shaders/sprite_untextured.psl");
        if (!vertex->Load(0, vsl.data(), vsl.size()) || !pixel->Load(1, psl.data(), psl.size()))
            return;
        target = RenderResource::Create<CRenderTexture>();
        target->Initialise(device.Get(), GL_RGBA8, 1, 16, 16, 1, RESOURCE_RENDER_TARGET, 1, 1, 0, 0, nullptr, 0, 0,
                           1.0f);
        struct SVertex {
            f32 x, y, z;
            u8 c[4];
        };
        for (u32 i = 0; i < kBuffers; ++i) {
            // Each triangle is 0.1 wide in clip space, which is 0.8 of a pixel on the 16 by 16
            // target. Filling costs next to nothing, so the times show the cost of submitting
            // draws.
            const f32 o = -1.0f + 0.1f * f32(i);
            const SVertex tri[3] = {{o, -1, 0, {255, 0, 0, 255}}, {o + 0.1f, -1, 0, {0, 255, 0, 255}},
                                    {o, -0.9f, 0, {0, 0, 255, 255}}};
            buffers[i] = RenderResource::Create<CVertexBuffer>();
            buffers[i]->Initialise(device.Get(), sizeof(SVertex), 3, false, tri, 0);
        }
        layout = RenderResource::Create<CInputLayout>();
        const SVertexDeclEntry decl[] = {{2, 0, 0, 0, {}}, {4, 5, 0, 0, {}}, {11, 0, 0, 0, {}}};
        layout->Initialise(vertex.Get(), decl);
        const f32 identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        f32 scaled[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        for (u32 i = 0; i < 2; ++i) {
            constants[i] = RenderResource::Create<CConstantBuffer>();
            // 64 bytes hold the sixteen floats of one matrix. Buffer 0 is the identity and buffer
            // 1 halves x and y, so switching between them changes the uploaded values.
            constants[i]->Allocate(device.Get(), 64, HashName("Sprite").Value(), i ? scaled : identity);
        }
        hw = RenderResource::Create<CRenderContextHardware>();
        hw->Initialise(device.Get(), RenderCallback(), 0, 0, false);
        sw = RenderResource::Create<CRenderContextSoftware>();
        sw->Initialise(device.Get(), RenderCallback(), 0, 4096, false);
        ok = true;
    }
    ~SScene() {
        sw.Reset();
        hw.Reset();
        vertex.Reset();
        pixel.Reset();
        if (device)
            device->Shutdown();
        device.Reset();
        ResourceRegistry::Instance().UpdateLane(1);
    }

    // One frame of drawing with churn: a buffer per draw, a state change every
    // 8 draws, a constant-buffer change every 4.
    void Frame(CRenderContext& c) {
        const f32 grey[4] = {0.2f, 0.2f, 0.2f, 1};
        SRenderTargetSet t;
        t.AddTargetPointer(target.Get(), TARGETCLEAR_NOW, grey, 0);
        c.SetRenderTargets(t, nullptr);
        c.SetShaders(vertex.Get(), pixel.Get(), nullptr, nullptr, nullptr);
        for (u32 i = 0; i < kDraws; ++i) {
            // Draws 0 to 7 use preset 1, draws 8 to 15 preset 3, then preset 1 again. Neighbouring
            // groups always differ, so no change repeats the state already set.
            if ((i & 7) == 0)
                c.SetTotalState(device->m_aTotalPresets[(i >> 3) & 1 ? 3 : 1].Get());
            // Draw 0 takes constants 0, draw 4 constants 1, draw 8 constants 0 again.
            if ((i & 3) == 0) {
                IBuffer* cb[1] = {constants[(i >> 2) & 1].Get()};
                c.SetConstantBuffers(cb, 1, 0);
            }
            c.Draw(GL_TRIANGLES, layout.Get(), nullptr, buffers[i % kBuffers].Get(), 0, 1, 0, 3);
        }
    }

    // The GL calls the hardware context makes for that frame, issued by hand
    // with the same filtering a careful direct caller would do.
    void DirectFrame() {
        const u32 program = pixel->m_uProgram;
        // Takes the first upload variable as the transform. If the vertex shader has none, the
        // pointer is null and the matrix uploads below are skipped.
        const SShaderConstant* transform = vertex->m_aUploadVariables.empty() ? nullptr : vertex->m_aUploadVariables[0];
        glBindFramebuffer(GL_FRAMEBUFFER, hw->GetFramebuffer());
        glViewport(0, 0, 16, 16);
        glScissor(0, 0, 16, 16);
        glClearColor(0.2f, 0.2f, 0.2f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glUseProgram(program);
        for (u32 i = 0; i < kDraws; ++i) {
            if ((i & 7) == 0) {
                // Uses the same bit as Frame: blending is on where Frame picks preset 3 and off
                // where it picks preset 1. A change to those presets has to be repeated here to
                // keep the comparison fair.
                const bool blend = ((i >> 3) & 1) != 0;
                blend ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
                glBlendFuncSeparate(blend ? GL_SRC_ALPHA : GL_ONE, blend ? GL_ONE_MINUS_SRC_ALPHA : GL_ZERO, GL_ONE,
                                    GL_ZERO);
                glDisable(GL_DEPTH_TEST);
            }
            if ((i & 3) == 0 && transform)
                glUniformMatrix4fv(transform->m_iLocation, 1, GL_FALSE,
                                   reinterpret_cast<const f32*>(constants[(i >> 2) & 1]->GetStorage()));
            // Uses the vertex array stored in the engine's buffer and does not create one, so a
            // replay must have run before this.
            glBindVertexArray(buffers[i % kBuffers]->m_uVertexArray);
            glDrawArrays(GL_TRIANGLES, 0, 3);
            glBindVertexArray(0);
        }
    }
};

SScene* Scene() {
    static SScene* scene = [] {
        // Pushed before the scene is built and not popped, so the counter also holds setup
        // allocations. Users must therefore take differences, not the absolute value.
        AllocatorStack::Get().Push(SAllocatorEntry{
            SAllocatorEntry::AllocFn(&g_counting, &SCountingAllocator::Alloc),
            SAllocatorEntry::ReallocFn(&g_counting, &SCountingAllocator::Realloc),
            SAllocatorEntry::FreeFn(&g_counting, &SCountingAllocator::Free)});
        return new SScene();
    }();
    return scene;
}

void RecordAndReplay(SScene& s) {
    // The order matters: mark, record, write the end, flush the context table, and only then
    // replay from the mark. The recording side is 2 during the replay and goes back to 1, so that
    // the next frame is recorded on the same side as this one.
    s.sw->SetMark();
    s.Frame(*s.sw);
    s.sw->WriteEnd();
    ContextTable::Get()->Flush();
    s.sw->SetRecordingSide(2);
    s.hw->ResetState(0, 1);
    s.sw->ReplayFromMark(*s.hw);
    s.sw->SetRecordingSide(1);
}

void BM_RecordReplay(benchmark::State& state) {
    SScene& s = *Scene();
    if (!s.ok) {
        state.SkipWithError("no GL context or shaders");
        return;
    }
    for (u32 i = 0; i < 3; ++i)
        RecordAndReplay(s);  // warm-up: chunks reach their size, vertex arrays exist
    // Waits for the warm-up's GL work, which would otherwise be charged to the first timed frame.
    glFinish();
    u64 allocs = 0, frames = 0;
    double recordNs = 0, replayNs = 0;
    for (auto _ : state) {
        const u64 a0 = g_allocs.load();
        const auto t0 = std::chrono::steady_clock::now();
        // The steps of RecordAndReplay are written out here so that the clock can be read between
        // recording and replay. Keep the two sequences the same.
        s.sw->SetMark();
        s.Frame(*s.sw);
        s.sw->WriteEnd();
        const auto t1 = std::chrono::steady_clock::now();
        ContextTable::Get()->Flush();
        s.sw->SetRecordingSide(2);
        s.hw->ResetState(0, 1);
        s.sw->ReplayFromMark(*s.hw);
        s.sw->SetRecordingSide(1);
        // Read before glFinish, so the replay figure covers submitting the commands and not
        // waiting for them to complete. The benchmark's own time per iteration includes that wait.
        const auto t2 = std::chrono::steady_clock::now();
        glFinish();
        allocs += g_allocs.load() - a0;
        ++frames;
        recordNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        replayNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    // 10,000 draws, 1,250 state changes, 2,500 constant-buffer changes, and one call each for the
    // targets and the shaders make 13,752 commands.
    const double commands = double(kDraws + kDraws / 8 + kDraws / 4 + 2);
    state.counters["record_ns_per_cmd"] = recordNs / double(frames) / commands;
    state.counters["replay_ns_per_cmd"] = replayNs / double(frames) / commands;
    state.counters["allocs_per_frame"] = double(allocs) / double(frames);
    // GL calls per draw, from one counted frame.
    g_glCalls.store(0);
    // Installed only after the timed loop, so the atomic increment and the extra call do not slow
    // the measured frames. The count includes the frame's clears, state changes and uploads, so it
    // can exceed one per draw.
    GL::SetThreadApi(&g_countingApi);
    RecordAndReplay(s);
    GL::SetThreadApi(nullptr);
    state.counters["gl_calls_per_draw"] = double(g_glCalls.load()) / kDraws;
    state.SetItemsProcessed(i64(frames) * kDraws);
}
BENCHMARK(BM_RecordReplay)->Unit(benchmark::kMillisecond);

void BM_ImmediateContext(benchmark::State& state) {
    SScene& s = *Scene();
    if (!s.ok) {
        state.SkipWithError("no GL context or shaders");
        return;
    }
    for (auto _ : state) {
        // The same reset that precedes a replay, so both ways begin a frame from the same tracked
        // state.
        s.hw->ResetState(0, 1);
        s.Frame(*s.hw);
        // Inside the timed loop, as in the other two draw benchmarks, so all three include the
        // completion of their GL work.
        glFinish();
    }
    state.SetItemsProcessed(i64(state.iterations()) * kDraws);
}
BENCHMARK(BM_ImmediateContext)->Unit(benchmark::kMillisecond);

void BM_DirectGL(benchmark::State& state) {
    SScene& s = *Scene();
    if (!s.ok) {
        state.SkipWithError("no GL context or shaders");
        return;
    }
    RecordAndReplay(s);  // the vertex arrays exist
    for (auto _ : state) {
        s.DirectFrame();
        glFinish();
    }
    state.SetItemsProcessed(i64(state.iterations()) * kDraws);
}
BENCHMARK(BM_DirectGL)->Unit(benchmark::kMillisecond);

// The hand-off: the game thread signals frame-ready and waits for
// frame-done; the render thread does the reverse.
void BM_HandOffSignals(benchmark::State& state) {
    CThreadSignal ready(false), done(false);
    std::atomic<bool> stop{false};
    std::thread render([&] {
        for (;;) {
            ready.Wait();
            if (stop.load())
                return;
            done.Signal();
        }
    });
    for (auto _ : state) {
        // One iteration is a full round trip: two signals and two waits, one of each on either
        // thread.
        ready.Signal();
        done.Wait();
    }
    // The flag is set before the signal because the render thread reads it only after waking. The
    // other way round, it could see false, signal done and wait again for ever, and join would
    // hang.
    stop.store(true);
    ready.Signal();
    render.join();
}
// Wall time is used because the CPU time of this thread would leave out the time it spends blocked
// in Wait.
BENCHMARK(BM_HandOffSignals)->UseRealTime();

void BM_HandOffBinarySemaphore(benchmark::State& state) {
    // A binary semaphore must not be released while its count is already 1. The strict alternation
    // ensures this: each side releases again only after the other has taken the previous release.
    std::binary_semaphore ready(0), done(0);
    std::atomic<bool> stop{false};
    std::thread render([&] {
        for (;;) {
            ready.acquire();
            if (stop.load())
                return;
            done.release();
        }
    });
    for (auto _ : state) {
        ready.release();
        done.acquire();
    }
    // The same stop order as above: flag first, then the release that wakes the thread to read it.
    stop.store(true);
    ready.release();
    render.join();
}
BENCHMARK(BM_HandOffBinarySemaphore)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
