/*
 * Sets the GL defaults, builds the shared state objects and textures, and publishes the device
 * through one reference-counted global pointer. Initialise needs a current GL context. It makes
 * the presets first, then the white texture, then the immediate context, and Shutdown lets them go
 * in the reverse order after the swap chains. The two waiting calls poll a counter that the render
 * thread's frame pass moves.
 */
#include "render/system/render_device.h"

#include "core/device/device.h"
#include "render/context/render_context_hardware.h"
#include "render/gl/gl_api.h"
#include "render/system/swap_chain.h"

ENGINE_REGISTER_TYPE(CRenderDevice, &IRenderResource::s_TypeInfo, 1, &MakeNothing, &DeclareNoFields);

namespace {
// Holds a reference of its own, so the current device stays alive until SetCurrent replaces it.
std::atomic<CRenderDevice*> g_current{nullptr};
}

// The answer carries no reference: a caller that keeps it past the current frame needs a Pointer
// of its own.
CRenderDevice* CRenderDevice::Current() { return g_current.load(std::memory_order_acquire); }

// The new device gains its reference before the old one loses its own, so setting the same device
// again cannot destroy it. The exchange hands the old pointer to exactly one caller, which then
// releases it once.
void CRenderDevice::SetCurrent(CRenderDevice* device) {
    if (device)
        device->AddRef();
    CRenderDevice* old = g_current.exchange(device);
    if (old)
        old->Release();
}

// Shutdown may already have run at the render thread's exit. A second run finds an empty chain
// list and null pointers and changes nothing.
CRenderDevice::~CRenderDevice() { Shutdown(); }

void CRenderDevice::Initialise() {
    const SGLApi& g = gl();
    g.Disable(GL_DITHER);
    g.Disable(GL_BLEND);
    g.Disable(GL_DEPTH_TEST);
    g.Disable(GL_CULL_FACE);
    g.Disable(GL_SCISSOR_TEST);
    CreatePresetStates();
    // 4 x 4 texels of 4 bytes each make the 64 bytes.
    u8 white[64];
    for (u8& b : white) b = 0xFF;
    const STextureLevel level{white, sizeof(white)};
    m_pDefaultTexture = RenderResource::Create<CTexture>();
    if (m_pDefaultTexture)
        m_pDefaultTexture->Initialise(this, GL_RGBA8, 1, 4, 4, 1, RESOURCE_READ_ONLY | RESOURCE_SHADER_RESOURCE, 1, 1,
                                      1, 0, &level, 0, 0, 1.0f);
    m_pImmediate = RenderResource::Create<CRenderContextHardware>();
    m_pImmediate->Initialise(this, RenderCallback(), 0, 0, false);
}

void CRenderDevice::Shutdown() {
    m_bShuttingDown = 1;
    // The list is swapped out under the lock and released after it, so no swap chain's clean-up
    // runs with m_lock held.
    std::vector<Pointer<CRenderSwapChain>> chains;
    {
        CScopedLock guard(m_lock);
        chains.swap(m_aSwapChains);
    }
    for (auto& c : chains)
        c->ReleaseGpuObjects();
    chains.clear();
    if (m_pImmediate)
        m_pImmediate->ReleaseGpuObjects();
    m_pImmediate.Reset();
    if (m_pDefaultTexture) m_pDefaultTexture->ReleaseGpuObjects();
    m_pDefaultTexture.Reset();
    for (auto& p : m_aTotalPresets) p.Reset();
    for (auto& p : m_aSamplerPresets) p.Reset();
    for (auto& p : m_aDepthPresets) p.Reset();
    for (auto& p : m_aRasterizerPresets) p.Reset();
    for (auto& p : m_aBlendPresets) p.Reset();
}

void CRenderDevice::ProcessPendingCreations(CRenderContextHardware&) {
    if (ResourceRegistry* r = ResourceRegistry::Get()) r->RunPostBatchCallbacks();
}

// Blend, rasterizer and depth presets must exist before the total states, which copy their
// descriptions and hashes. Each hash is taken once the fields of its description are set; a later
// change to a field would leave it stale.
void CRenderDevice::CreatePresetStates() {
    struct SDepthRow {
        u8 test, write, stencil;
        u32 pass, front, back;
    };
    // Rows 0 to 3 are the four pairs of depth test and depth write without stencil. Rows 4 and 5
    // use the stencil with depth off, one replacing the stored value and the other counting it up.
    static const SDepthRow kDepth[kDepthPresets] = {
        {1, 1, 0, GL_KEEP, GL_ALWAYS, GL_GEQUAL}, {0, 1, 0, GL_KEEP, GL_ALWAYS, GL_GEQUAL},
        {1, 0, 0, GL_KEEP, GL_ALWAYS, GL_GEQUAL}, {0, 0, 0, GL_KEEP, GL_ALWAYS, GL_GEQUAL},
        {0, 0, 1, GL_REPLACE, GL_GEQUAL, GL_GEQUAL}, {0, 0, 1, GL_INCR, GL_LESS, GL_LESS},
    };
    for (u32 i = 0; i < kDepthPresets; ++i) {
        Pointer<CDepthState> s = RenderResource::Create<CDepthState>();
        SDepthStencilDesc d;
        d.bDepthEnable = kDepth[i].test;
        d.uDepthWriteMask = kDepth[i].write;
        d.bStencilEnable = kDepth[i].stencil;
        d.uFrontPass = d.uBackPass = kDepth[i].pass;
        d.uFrontFunc = kDepth[i].front;
        d.uBackFunc = kDepth[i].back;
        s->m_desc = d;
        s->m_uHash = DescHash(d);
        m_aDepthPresets[i] = s;
    }
    static const i32 kCull[kRasterizerPresets] = {GL_BACK, GL_FRONT, -1};
    for (u32 i = 0; i < kRasterizerPresets; ++i) {
        Pointer<CRasterizerState> s = RenderResource::Create<CRasterizerState>();
        SRasterizerDesc r;
        r.iCullFace = kCull[i];
        s->m_desc = r;
        s->m_uHash = DescHash(r);
        m_aRasterizerPresets[i] = s;
    }
    struct SBlendRow {
        u32 src, dst, mask;
        u8 on;
    };
    static const SBlendRow kBlend[kBlendPresets] = {
        {GL_ONE, GL_ZERO, 1, 0},
        {GL_SRC_ALPHA, GL_ONE, 1, 1},
        {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, 1, 1},
        {GL_ONE, GL_ONE_MINUS_SRC_ALPHA, 1, 1},
        {GL_ONE, GL_ZERO, 0, 1},
    };
    // Decides when a state is made, not where it is kept: row 3 comes before row 2, yet each is
    // stored under its own row number.
    static const u32 kBlendOrder[kBlendPresets] = {0, 1, 3, 2, 4};
    for (u32 i : kBlendOrder) {
        Pointer<CBlendState> s = RenderResource::Create<CBlendState>();
        SBlendDesc b;
        b.aTargets[0].uSrcColour = kBlend[i].src;
        b.aTargets[0].uDstColour = kBlend[i].dst;
        b.aTargets[0].uWriteMask = kBlend[i].mask;
        b.aTargets[0].bEnabled = kBlend[i].on;
        s->m_desc = b;
        s->m_uHash = DescHash(b);
        m_aBlendPresets[i] = s;
    }
    // Each row gives the blend, rasterizer and depth preset to combine. {2, 0, 3} is source-alpha
    // blending, back faces culled, and neither depth test nor depth write.
    static const u32 kTotal[kTotalPresets][3] = {{0, 0, 0}, {0, 2, 0}, {2, 0, 3}, {2, 2, 3}, {1, 0, 3}, {1, 0, 2},
                                                 {0, 0, 3}, {0, 2, 3}, {2, 0, 2}, {4, 2, 4}, {4, 2, 5}};
    for (u32 i = 0; i < kTotalPresets; ++i) {
        Pointer<CTotalState> t = RenderResource::Create<CTotalState>();
        const CBlendState& b = *m_aBlendPresets[kTotal[i][0]];
        const CRasterizerState& r = *m_aRasterizerPresets[kTotal[i][1]];
        const CDepthState& d = *m_aDepthPresets[kTotal[i][2]];
        t->m_blend = b.m_desc;
        t->m_uBlendHash = b.m_uHash;
        t->m_rasterizer = r.m_desc;
        t->m_uRasterizerHash = r.m_uHash;
        t->m_depth = d.m_desc;
        t->m_uDepthHash = d.m_uHash;
        m_aTotalPresets[i] = t;
    }
    // Clamping appears twice because samplers 1 and 3 differ in their filters: 1 is linear, 3
    // takes the nearest texel.
    static const u32 kWrap[kSamplerPresets] = {GL_REPEAT, GL_CLAMP_TO_EDGE, GL_MIRRORED_REPEAT, GL_CLAMP_TO_EDGE};
    const bool low = Device::GetTier() == 1;
    for (u32 i = 0; i < kSamplerPresets; ++i) {
        Pointer<CSamplerState> s = RenderResource::Create<CSamplerState>();
        s->m_iWrapU = s->m_iWrapV = i32(kWrap[i]);
        s->m_iMinFilter = i == 3 ? GL_NEAREST_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_LINEAR;
        s->m_iMagFilter = i == 3 ? GL_NEAREST : GL_LINEAR;
        if (low)
            s->m_iMinFilter = GL_LINEAR_MIPMAP_NEAREST;
        m_aSamplerPresets[i] = s;
    }
}

// A pass with its layers disabled is not counted, so the wait lasts through a suspension. On the
// render thread itself it would never end. Testing for equality keeps it right when the counter
// wraps to zero.
void CRenderDevice::WaitForFrame() {
    const u32 start = GetFrameCounter();
    while (GetFrameCounter() == start)
        Thread::SleepMs(2);
}

void CRenderDevice::FlushResourceReleases() {
    ResourceRegistry* r = ResourceRegistry::Get();
    if (!r)
        return;
    // One frame may not clear the queue, so each round waits for a counted frame, updates the
    // registry and looks again.
    while (r->HasPendingReleases()) {
        WaitForFrame();
        r->Update();
    }
}
