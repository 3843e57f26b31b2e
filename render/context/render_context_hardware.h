/*
 * Declares the context's two sets of values, pending and applied, and the dirty marks between
 * them. A setter writes to an SStage or to the shared pending fields and raises a bit; Apply
 * visits the marked stages, uses each SRange to limit the slots it walks, and clears the marks.
 * m_bFullReapply overrides all marks for one pass.
 */
#pragma once
// The render context that carries each operation out on OpenGL ES, on the
// render thread. Setters only update a pending block and mark what changed;
// draws apply the changed parts in a fixed order. GL calls are filtered
// against this context's applied values and the thread's GL shadow.
#include "render/context/render_context.h"

class CRenderContextHardware : public CRenderContext {
    ENGINE_TYPE(CRenderContextHardware)
public:
    // Each stage has one bit in the 8-bit m_uStageMask, so this cannot grow past 8 as it stands.
    static constexpr u32 kStages = 6;
    // Sizes both the per-stage slots and the per-unit arrays: slot i of a stage feeds texture unit
    // i.
    static constexpr u32 kUnits = 8;
    static constexpr u32 kMaxConstantBuffers = 14;

    CRenderContextHardware();
    ~CRenderContextHardware() override;
    i32 GetOwnerThread() const override { return kRenderThread; }
    u32 ReleaseGpuObjects() override;

    u32 GetSubmitMode() const override { return m_bExternal ? SUBMIT_EXTERNAL : SUBMIT_DIRECT; }
    void Initialise(CRenderDevice* device, const RenderCallback& callback, u32 callbackValue, u32 storageSize,
                    bool external) override;
    // Overriding one overload hides the others of the base class; the using declaration brings
    // them back.
    void SetRenderTargets(const SRenderTargetSet& targets, const SRect* viewport) override;
    using CRenderContext::SetRenderTargets;
    void SetScissorRect(const SRect* rect) override;
    void SetShaders(CShader* vertex, CShader* pixel, CShader* geometry, CShader* hull, CShader* domain) override;
    void Draw(u32 primitiveType, CInputLayout* layout, CIndexBuffer* indices, CVertexBuffer* vertices,
              u32 startIndex, u32 primitiveCount, u32 baseVertex, u32 vertexCount) override;
    // Runs the callback at once, inside the call, with this context as its argument.
    void RunCallback(const ContextCallback& callback) override { callback(*this); }
    u32 Map(SBufferMapping& out, IBuffer* buffer, u32 mode, u32 subResource) override;
    void Unmap(const SBufferMapping& mapping, u32 word, u32 byteCount) override;
    void SetShaderResources(IShaderResourceView* const* views, u32 count, u32 stage) override;
    void SetSamplers(CSamplerState* const* samplers, u32 count, u32 stage) override;
    void SetConstantBuffers(IBuffer* const* buffers, u32 count, u32 stage) override;
    // Stored; OpenGL ES has no unordered-access views to apply them to.
    void SetUnorderedAccessViews(IRenderResource* const* views, u32 count, u32 stage) override;
    void Dispatch(CShaderInstance* instance, u32 x, u32 y, u32 z) override;
    void SetTotalState(CTotalState* state) override;
    void ResetState(u8 first, u8 forgetTargets) override;
    // Makes the next draw send its whole state again, as does CopyTexture.
    void ResolveTexture(CTexture*, u32, CTexture*, u32) override { m_bFullReapply = 1; }
    void CopyTexture(CTexture*, CTexture*) override { m_bFullReapply = 1; }
    void ApplyPendingState() override;
    // Also forgets the frame buffer attachments, so ours is bound again at the next off-screen
    // target.
    void InvalidateState() override { ResetState(0, 1); }

    u32 GetFramebuffer() const { return m_uFramebuffer; }
    u32 GetTargetWidth() const { return m_uTargetWidth; }
    u32 GetTargetHeight() const { return m_uTargetHeight; }

public:
    // Inclusive span of changed slots, empty while min is above max. The second pair is used for
    // constant buffers, to keep changed contents apart from changed bindings. Clear leaves count
    // alone, since it tells how many slots are set, not what changed.
    struct SRange {
        u16 count = 0, min = 0xFFFF, max = 0, min2 = 0xFFFF, max2 = 0;
        void Clear() { min = 0xFFFF, max = 0, min2 = 0xFFFF, max2 = 0; }
    };
private:
    // Holds plain pointers, so the objects must outlive their use by Apply or be replaced first.
    struct SStage {
        IShaderResourceView* apViews[kUnits] = {};
        CSamplerState* apSamplers[kUnits] = {};
        IBuffer* apBuffers[kMaxConstantBuffers] = {};
        IRenderResource* apUavs[kUnits] = {};
        SRange views, samplers, buffers, uavs;
        // Bit 2 marks unordered-access views.
        u8 dirty = 0;  // bit 0 views, 1 samplers, 3 buffer bindings, 4 buffer contents
    };
    // Separate bits, so a full reapply can pass 0xFF as a mask that includes them all.
    enum : u8 { DIRTY_TARGETS = 1, DIRTY_VIEWPORT = 2, DIRTY_SCISSOR = 4, DIRTY_STATE = 8 };

    void Apply(u32 mode);
    void ApplyTargetsAndState(bool forced, u32 mask);
    void BindAndClear();
    void ApplyTotalState(const CTotalState& state, u32 mask);
    void ApplyTextures();
    void UploadUniforms(u32 stage, u32 first, u32 last);
    void IssueDraw(u32 primitiveType, CInputLayout* layout, CIndexBuffer* indices, CVertexBuffer* vertices,
                   u32 startIndex, u32 primitiveCount, u32 baseVertex, u32 vertexCount);
    void ScissorPixels(const f32* px);

    // GL bindings of this context.
    CShader* m_pAppliedVertex = nullptr;
    CShader* m_pAppliedPixel = nullptr;
    Pointer<CShader> m_pProgramHolder;
    u32 m_uFramebuffer = 0;
    // 64 bits wide so that -1, "nothing attached", differs from every 32-bit GL name.
    i64 m_iAttachedColour = -1;
    i64 m_iAttachedDepth = -1;
    u32 m_uAttachedGeneration = 0;  // the target generation at the last attach
    // These per-unit arrays have no initialisers; the constructor and ResetState fill them with
    // the same starting values.
    u16 m_auAppliedSamplerLoc[kUnits];
    u32 m_auPendingTexture[kUnits];  // GL names: all 32 bits, none is cut
    u16 m_auRepeatAllowed[kUnits];
    u32 m_auAppliedTexture[kUnits];  // ~0u: none known bound
    u16 m_auPendingWrapS[kUnits], m_auPendingWrapT[kUnits];
    u16 m_auAppliedWrapS[kUnits], m_auAppliedWrapT[kUnits];
    u16 m_auPendingAnisotropy[kUnits], m_auAppliedAnisotropy[kUnits];
    // In pixels from the top, unlike m_afScissor; valid only while m_bDeferredScissor is set.
    f32 m_afDeferredScissor[4] = {};
    u8 m_bDeferredScissor = 0;

    // Pending block.
    SStage m_aStages[kStages];
    // Vertex, pixel, geometry, hull, domain, in the order of the bits in m_uShaderDirty.
    CShader* m_apShaders[5] = {};
    CInputLayout* m_pLayout = nullptr;
    SRenderTargetSet m_targets;
    CTotalState* m_pTotalState = nullptr;
    // Blend, depth and rasterizer hashes of the last state set; m_uSubStateDirty uses the same
    // order.
    u32 m_auStateHash[3] = {};
    u8 m_uSubStateDirty = 0;
    // Fractions of the target, as is m_afScissor. m_afPixelViewport is the result last sent, kept
    // to notice a change of target size.
    f32 m_afViewport[4];
    f32 m_afPixelViewport[4];
    f32 m_afScissor[4];
    u8 m_uStageMask = 0;
    u8 m_uShaderDirty = 0;
    u8 m_uStateDirty = 0;
    // Starts at 1, so the first draw sends everything.
    u8 m_bFullReapply = 1;

    // The key stamped on buffers at upload. ResetState renews it, and a buffer with a different
    // key counts as changed.
    u32 m_uUploadGeneration = 0;
    u32 m_uTargetWidth = 0;
    u32 m_uTargetHeight = 0;
    u32 m_uClearMask = 0;
};
