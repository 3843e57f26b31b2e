// Sprite pool: 10,000 sprites a frame over 1, 8 and 64 textures on a
// headless GL context. Reports draws per frame and the CPU time of
// AddSprite for every sprite plus the pool's Draw (sort, vertices, batches).
#include "core/commit/context_table.h"
#include "core/resource/resource_registry.h"
#include "platform/gl_contexts.h"
#include "render/asset/shader_asset.h"
#include "render/context/render_context_hardware.h"
#include "render/layer/render_layer.h"
#include "render/sprite/sprite_pool.h"
#include "render/system/render_device.h"
#include "render/system/swap_chain.h"
#include "storage/asset/asset_manager.h"
#include "storage/fs/file_system_manager.h"
#include "storage/fs/native_filesystem.h"

#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {
// Serves as both the pool's capacity and the number of sprites added each frame. The grid in
// BM_SpritePool counts on it being 100 rows of 100.
constexpr u32 kSprites = 10000;

// Everything the runs share, built once on the first call of World. A step that fails returns
// early and leaves ok false with the later members still empty, so check ok before using the rest.
struct SWorld {
    CGLContexts contexts;
    std::unique_ptr<FileSystemManager> fsm;
    Pointer<CShaderAssetHandler> shaders;
    std::vector<Pointer<CAsset>> assets;
    Pointer<CRenderDevice> device;
    Pointer<CRenderTexture> target;
    std::vector<Pointer<CTexture>> textures;
    bool ok = false;

    SWorld() {
        if (!contexts.CreateHeadless() || !contexts.MakeCurrent(0))
            return;
        ContextTable::Create()->RegisterOwnerThread();
        // One thread does all the work here, so it takes both lanes; the UpdateLane(1) that ends
        // each run is called from this same thread.
        ResourceRegistry::Instance().SetLaneOwner(0, Thread::GetCurrentId());
        ResourceRegistry::Instance().SetLaneOwner(1, Thread::GetCurrentId());
        char exe[1024] = {};
        // readlink writes no terminator; the zeroed buffer and the one byte held back supply it.
        if (readlink("/proc/self/exe", exe, sizeof(exe) - 1) <= 0)
            return;
        std::string bundle(exe);
        // An executable at /b/bench/sprites gives /b/bench/../bundle, whatever the working
        // directory is.
        bundle = bundle.substr(0, bundle.rfind('/')) + "/../bundle";
        fsm = std::make_unique<FileSystemManager>(nullptr);
        SNativeFilesystemDesc desc;
        desc.tBasePath.Assign(bundle.c_str());
        CNativeFilesystem::Create(fsm.get(), "/", desc, 99, nullptr);
        CAssetManager::Create();
        shaders = ResourceRegistry::Instance().Create<CShaderAssetHandler>(nullptr);
        for (const char* s : {"shaders/sprite_textured.vsl", "shaders/sprite_textured.psl",
                              "shaders/sprite_untextured.vsl", "shaders/sprite_untextured.psl"}) {
            Pointer<CAsset> record;
            if (!CAssetManager::Get()->FindAsset(s, true, &record))
                return;
            assets.push_back(record);
        }
        device = RenderResource::Create<CRenderDevice>();
        device->Initialise();
        CRenderDevice::SetCurrent(device.Get());
        target = RenderResource::Create<CRenderTexture>();
        target->Initialise(device.Get(), GL_RGBA8, 1, 512, 512, 1, RESOURCE_RENDER_TARGET, 1, 1, 1, 0, nullptr, 0, 0,
                           1.0f);
        // Two by two texels of four bytes each make these 16 bytes of opaque white.
        const u8 white[16] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
        STextureLevel level{white, sizeof(white)};
        // Separate textures with the same texels, as many as the largest argument registered
        // below. A larger argument would index past the end of this vector.
        for (int i = 0; i < 64; ++i) {
            Pointer<CTexture> t = RenderResource::Create<CTexture>();
            t->Initialise(device.Get(), GL_RGBA8, 1, 2, 2, 1, RESOURCE_READ_ONLY, 1, 1, 1, 0, &level, 0, 0, 1.0f);
            textures.push_back(t);
        }
        ok = true;
    }
};

SWorld& World() {
    static SWorld* w = new SWorld();  // kept to the end of the process
    return *w;
}

void BM_SpritePool(benchmark::State& state) {
    SWorld& w = World();
    if (!w.ok) {
        state.SkipWithError("no headless GL context or no sprite shaders in the bundle");
        return;
    }
    const u32 textureCount = u32(state.range(0));
    RenderLayerDesc desc;
    const f32 black[4] = {0, 0, 0, 1};
    desc.AddTarget(w.target.Get(), TARGETCLEAR_NOW, black, 0);
    Pointer<CSpritePool> pool = RenderResource::Create<CSpritePool>();
    pool->Init(w.device.Get(), kSprites, desc);
    CRenderContextHardware& context = *w.device->GetImmediateContext();
    std::vector<SpriteDesc> sprites(kSprites);
    for (u32 i = 0; i < kSprites; ++i) {
        // Neighbouring sprites get different textures unless there is only one: with 8, sprites 0
        // to 7 take textures 0 to 7 and sprite 8 takes 0 again. Sprites that share a texture are
        // therefore scattered through the order they are added in.
        sprites[i].SetTexture(w.textures[i % textureCount].Get(), false);
        // The cells tile the target: sprite 250 is column 50 of row 2, so it sits at x 0.5 and y
        // 0.02.
        sprites[i].SetRect(ANCHOR_TOP_LEFT, f32(i % 100) / 100.0f, f32(i / 100) / 100.0f, 0.01f, 0.01f);
        sprites[i].uGroup = 7;
        sprites[i].bGrouped = 1;
    }
    u64 draws = 0;
    for (auto _ : state) {
        for (const SpriteDesc& s : sprites)
            pool->AddSprite(s);
        pool->Flip();
        context.SetRenderTargets(desc, nullptr);
        pool->Draw(context);
        draws += pool->GetLastBatchCount();
        // Finishing each frame off the clock also stops queued GL work from piling up and stalling
        // a later, timed frame.
        state.PauseTiming();
        glFinish();  // the GPU's share is not the CPU time per frame
        state.ResumeTiming();
    }
    // The total covers all iterations, so this is the mean per frame.
    state.counters["draws_per_frame"] = benchmark::Counter(f64(draws) / f64(state.iterations()));
    state.counters["sprites"] = kSprites;
    pool.Reset();
    ResourceRegistry::Instance().UpdateLane(1);
}
}  // namespace

BENCHMARK(BM_SpritePool)->ArgName("textures")->Arg(1)->Arg(8)->Arg(64)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
