#pragma once
// Particle vertices and the per-instance and per-emitter draw objects.
// Four 48-byte vertices per particle, one shared index buffer sized for the
// largest emitter, every emitter drawn with its own base vertex.
#include "render/particle/particle_emitter.h"
#include "render/resources/buffer.h"
#include "render/resources/render_states.h"
#include "render/scene/renderable.h"
#include "render/system/render_device.h"
#include "render/shaders/data_provider.h"

#include <atomic>

class CRenderDevice;
#include "render/shaders/shader.h"

// The shader pair of one particle variant with its input layout and the
// slots its constant buffers, textures and samplers bind to (-1: absent).
class CParticleSystemShader : public IRenderResource {
    ENGINE_TYPE(CParticleSystemShader)
public:
    static const char* const kVertexFiles[4];
    static const char* const kPixelFiles[4];

    // Variants 0 (billboarded) and 1 (rotatable) are what the manager uses.
    void Init(CRenderDevice* device, u32 variant);
    // The layout and binding slots for a shader pair.
    void Build(CRenderDevice* device, CShader* vertex, CShader* pixel);

    Pointer<CRenderDevice> m_pDevice;
    Pointer<CInputLayout> m_pLayout;
    Pointer<CShader> m_pVertex;
    Pointer<CShader> m_pPixel;
    Pointer<CSamplerState> m_apSamplers[2];
    i8 m_iFrameSlot = -1;
    i8 m_iCameraSlot = -1;
    u8 m_uBufferSlots = 0;
    i8 m_iDiffuseSlot = -1;
    i8 m_iLifetimeSlot = -1;
    u8 m_uResourceSlots = 0;
};

struct SParticleVertex {
    f32 afPosition[3];
    u8 aColour[4];
    f32 afTex0[4];
    f32 afTex1[4];
};
static_assert(sizeof(SParticleVertex) == 48, "particle vertices are 48 bytes");

namespace ParticleIndices {
// 2 below 65536 indices (6 per particle), else 4.
u32 IndexSize(u32 maxParticles);
// Six indices per quad: v+2, v+1, v, v+3, v+1, v+2 with v = 4q, written
// with the given index size into out (6 * maxParticles entries).
void Build(u32 maxParticles, u32 indexSize, void* out);
}  // namespace ParticleIndices

// The buffers all emitters of one instance share.
class CParticleSystemRenderer : public IRenderResource {
    ENGINE_TYPE(CParticleSystemRenderer)
public:
    // Nothing for a total or a largest capacity of 0. Without a device only
    // the sizes are recorded (the GL objects need the render device).
    void CreateBuffers(CRenderDevice* device, u32 total, u32 largest);

    u32 GetTotalParticles() const { return m_uTotal; }
    u32 GetIndexSize() const { return m_uIndexSize; }
    u32 GetCurrentBuffer() const { return m_uCurrent; }
    CVertexBuffer* GetVertexBuffer(u32 i) const { return m_apVertices[i & 1].Get(); }
    CIndexBuffer* GetIndexBuffer() const { return m_pIndices.Get(); }
    CDataProviderConstantBuffer* GetFrame() const { return m_pFrame.Get(); }
    void FlipBuffers() { m_uCurrent ^= 1; }

private:
    Pointer<CVertexBuffer> m_apVertices[2];
    Pointer<CIndexBuffer> m_pIndices;
    Pointer<CDataProviderConstantBuffer> m_pFrame;
    u32 m_uTotal = 0;
    u32 m_uLargest = 0;
    u32 m_uIndexSize = 2;
    u32 m_uCurrent = 0;
};

// The renderable of one emitter.
class CParticleRenderer : public ISceneRenderable {
    ENGINE_TYPE(CParticleRenderer)
public:
    void Init(CParticleEmitter* emitter, CParticleSystemRenderer* system, u32 firstParticle);
    // The drawing side: states, textures and the shader of the particle
    // type (device and shader may be null: nothing is drawn then).
    void InitDrawing(CRenderDevice* device, CParticleSystemShader* shader);
    // Keeps the view's providers and records the draw callback.
    void Render(CRenderContext& context, u32 side) override;
    void Submit(RenderQueue& list, u32 layerValue, CCamera* camera, u32 side, u32 viewMask) override;
    // The draw callback, on replay.
    void Draw(CRenderContext& context);
    void SetCamera(IDataProvider* camera) { m_pCamera = camera; }
    IDataProvider* GetCamera() const { return m_pCamera.Get(); }
    // Writes this emitter's vertices at its place in the instance's vertex
    // block (base points at particle 0 of the instance).
    void WriteVertices(SParticleVertex* base);
    // Cleared when the emitter goes; the owner then waits while busy.
    void Detach() { m_pEmitter = nullptr; }
    bool IsBusy() const override { return m_bBusy.load() != 0; }

    void SetFade(f32 fade) override { m_fFade = fade; }
    f32 GetFade() const { return m_fFade; }
    u32 GetWrittenCount() const { return m_uWritten; }
    u32 GetFirstParticle() const { return m_uFirstParticle; }
    u32 GetMaxParticles() const { return m_uMaxParticles; }
    void SetRenderMask(u32 mask) { m_uRenderMask = mask; }
    u32 GetRenderMask() const { return m_uRenderMask; }
    // The mirror matrix the "Frame" constants take while mirroring.
    void SetMirror(const f32 m[16]);
    void ClearMirror() { m_bMirrored = 0; }
    bool IsMirrored() const { return m_bMirrored != 0; }
    // "diffuseMap" and "lifetimeColour": the template's textures, each
    // missing one the device's default texture.
    void BuildTextures();
    CTexture* GetDiffuseTexture() const { return m_pDiffuse.Get(); }
    CTexture* GetLifetimeTexture() const { return m_pLifetime.Get(); }
    bool TexturesChanged() const;
    const f32* GetMirror() const { return m_afMirror; }

    // The 64-bit sort key of an item submitted with this sort priority.
    static u64 SortKey(u32 priority) { return (u64((priority * 32u) | 0x200u) << 32) | 0xFFFFE000u; }

private:
    CParticleEmitter* m_pEmitter = nullptr;
    Pointer<CParticleSystemRenderer> m_pSystem;
    f32 m_fFade = 0.0f;
    u32 m_uWritten = 0;
    u32 m_uMaxParticles = 0;
    u32 m_uFirstParticle = 0;
    u32 m_uRenderMask = 1;
    u32 m_uType = 0;
    Pointer<CRenderDevice> m_pDevice;
    Pointer<CTotalState> m_pState;
    Pointer<CParticleSystemShader> m_pShader;
    Pointer<IDataProvider> m_pViewProviders;
    Pointer<IDataProvider> m_pCamera;
    Pointer<CDataProviderConstantBuffer> m_pMirrorFrame;
    Pointer<CTexture> m_pDiffuse;
    Pointer<CTexture> m_pLifetime;
    u16 m_uTexturesSeen = 0;
    std::atomic<u8> m_bBusy{0};
    u8 m_bMirrored = 0;
    f32 m_afMirror[16] = {};
};
