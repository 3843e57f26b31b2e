#pragma once
// A layer's sprites: collected on the game side, sorted on the render thread
// by their drawing state (group, states, shaders, texture), written into one
// vertex stream and drawn in as few batches as possible.
#include "core/commit/context_table.h"
#include "render/asset/asset_lookup.h"
#include "render/context/render_context.h"
#include "render/sort/radix_sort.h"
#include "render/sprite/sprite_desc.h"

#include <atomic>
#include <vector>

class CVertexBuffer;
class CInputLayout;
class CConstantBuffer;

// Vertex of a sprite: clip-space position, RGBA bytes, texture coordinates.
struct SSpriteVertex {
    f32 x, y;
    u32 uColour;
    f32 u, v;
};
static_assert(sizeof(SSpriteVertex) == 20, "sprite vertices are 20 bytes");

class CSpritePool : public IRenderResource, public ICommitManager {
    ENGINE_TYPE(CSpritePool)
public:
    static constexpr u32 kIndexBits = 25;
    static constexpr u64 kIndexMask = 0x1FFFFFF;
    static constexpr u32 kVerticesPerSprite = 6;

    CSpritePool();
    ~CSpritePool() override;
    i32 GetOwnerThread() const override { return kRenderThread; }
    u32 ReleaseGpuObjects() override;

    // Capacity N (0: no storage, aspect factor only); colour target 0 of
    // the description is the target and gives the aspect factor.
    void Init(CRenderDevice* device, u32 capacity, const RenderLayerDesc& targets);

    // Game side. False when the sprite is dropped: all four colours fully
    // transparent, or the side already holds the pool's capacity.
    bool AddSprite(const SpriteDesc& sprite);
    // Render thread: sorts, builds the vertices and draws the render side.
    void Draw(CRenderContext& context);

    void Commit(ContextTable&) override { Flip(); }
    // Both sides toggle; the new game side is emptied. Nothing for a pool
    // the render thread alone fills.
    void Flip();
    // For sprites made on the render thread while it draws (from a layer's
    // draw callback): AddSprite then writes the side Draw reads, and Draw
    // empties it once drawn. Set before the pool is first drawn.
    void SetRenderThreadOnly(bool on) { m_bRenderThreadOnly.store(on, std::memory_order_relaxed); }
    bool IsRenderThreadOnly() const { return m_bRenderThreadOnly.load(std::memory_order_relaxed); }

    void SetAspect(f32 k) { m_fAspect = k; }
    f32 GetAspect() const { return m_fAspect; }
    u32 GetCapacity() const { return m_uCapacity; }
    u32 GameCount() const { return u32(m_aSides[m_uGameSide].sprites.size()); }
    u32 RenderCount() const { return u32(m_aSides[m_uGameSide ^ 1].sprites.size()); }
    // Draw calls of the last Draw.
    u32 GetLastBatchCount() const { return m_uLastBatches; }
    const SSpriteVertex* GetScratch() const { return m_aScratch.data(); }

    // The sort key of a sprite with its resolved objects (64 bits; the
    // texture's id keeps all its bits).
    static u64 SortKey(u32 group, u32 samplerId, u32 totalId, u32 vertexId, u32 pixelId, u32 textureId);
    // The small per-kind sort id of an object (0 for none); kinds 0 sampler,
    // 1 total state (5 bits), 2 vertex shader, 3 pixel shader, 4 texture
    // (8 bits).
    static u32 SortId(u32 kind, const void* object);

private:
    struct SResolved {
        CSamplerState* pSampler;
        CTotalState* pTotal;
        CShaderInstance* pVertex;
        CShaderInstance* pPixel;
        CTexture* pTexture;
        bool operator==(const SResolved& o) const {
            return pSampler == o.pSampler && pTotal == o.pTotal && pVertex == o.pVertex && pPixel == o.pPixel &&
                   pTexture == o.pTexture;
        }
    };
    struct SSide {
        std::vector<SpriteDesc> sprites;
        std::vector<SResolved> resolved;
        RadixSortBuffer sort;
        Pointer<CVertexBuffer> pVertices;
    };
    bool PrepareStorage(SSide& side);
    void DrawBatch(CRenderContext& context, SSide& side, u32 first, u32 count, const SResolved& r);
    void DrawSide(CRenderContext& context, SSide& side);
    static void Empty(SSide& side);

    SSide m_aSides[2];
    u32 m_uGameSide = 1;
    u32 m_uCapacity = 0;
    f32 m_fAspect = 1.0f;
    Pointer<CRenderDevice> m_pDevice;
    Pointer<CTexture> m_pTarget;
    std::vector<SSpriteVertex> m_aScratch;
    std::vector<u32> m_aBatchStart;
    std::vector<u32> m_aBatchLength;
    Pointer<CInputLayout> m_pTexturedLayout;
    Pointer<CInputLayout> m_pUntexturedLayout;
    Pointer<CShader> m_apShaders[4];  // textured vs, ps; untextured vs, ps
    u32 m_uLastBatches = 0;
    CFlipRegistration m_flip;
    bool m_bShadersMissingLogged = false;
    std::atomic<bool> m_bRenderThreadOnly{false};
};
