#pragma once
// The one rendering interface. The hardware context carries each call out
// on OpenGL ES; the software context records it into a command stream that
// a hardware context replays later on the render thread.
#include "core/base/delegate.h"
#include "render/resources/buffer.h"
#include "render/resources/render_states.h"
#include "render/resources/texture.h"
#include "render/shaders/data_provider.h"

#include <vector>

class CRenderContext;
class CRenderDevice;
class CShader;
class CShaderInstance;
class IDataProvider;

enum ETargetClearMode : u32 {
    TARGETCLEAR_NOW = 0,   // bind and clear when the targets are set
    TARGETCLEAR_KEEP = 1,
    TARGETCLEAR_ON_USE = 2,  // clear when the targets are next applied
    TARGETCLEAR_UNSET = 3,
};

struct SColourTargetEntry {
    CTexture* pTarget = nullptr;
    f32 aColour[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    u32 uClearMode = TARGETCLEAR_UNSET;
    u32 uFlags = 0;  // bit 0: do not resolve when unbound
};

// A target set of plain pointers: up to 8 colour targets and one depth
// target with their clear values.
struct SRenderTargetSet {
    static constexpr u32 kMaxColour = 8;
    SColourTargetEntry aColour[kMaxColour];
    u32 uColourCount = 0;
    CTexture* pDepth = nullptr;
    f32 fDepthClear = 1.0f;
    u32 uStencilClear = 0;
    u32 uDepthClearMode = TARGETCLEAR_UNSET;
    u32 uDepthFlags = 0;

    void AddTargetPointer(CTexture* target, u32 clearMode, const f32* colour, u32 flags);
    void SetDepthTargetPointer(CTexture* target, u32 clearMode, f32 depthClear, u32 stencilClear, u32 flags);
    void InitDepth();
    bool Equals(const SRenderTargetSet& other) const;
};

// The same with counted references, for descriptions that outlive a call.
class RenderLayerDesc {
public:
    RenderLayerDesc() = default;
    ~RenderLayerDesc() { Reset(); }
    RenderLayerDesc(const RenderLayerDesc&) = delete;
    RenderLayerDesc& operator=(const RenderLayerDesc&) = delete;

    // Beyond 8 targets: nothing.
    void AddTarget(CTexture* target, u32 clearMode, const f32* colour, u32 flags);
    void SetDepthTarget(CTexture* target, u32 clearMode, f32 depthClear, u32 stencilClear, u32 flags);
    void InitDepth();
    void Reset();
    bool Equals(const RenderLayerDesc& other) const { return m_set.Equals(other.m_set); }
    const SRenderTargetSet& Plain() const { return m_set; }

private:
    SRenderTargetSet m_set;
};

struct SRect {
    f32 x, y, w, h;
};

using RenderCallback = Delegate<void(CRenderContext& context, u32 value)>;
using ContextCallback = Delegate<void(CRenderContext& context)>;
using ConditionCallback = Delegate<u32(CRenderContext& context, u32 value)>;

enum ESubmitMode : u32 { SUBMIT_RECORDED = 0, SUBMIT_DIRECT = 1, SUBMIT_EXTERNAL = 2 };

class CRenderContext : public IRenderResource {
    ENGINE_TYPE(CRenderContext)
public:
    ~CRenderContext() override;

    virtual u32 GetSubmitMode() const = 0;
    virtual u32 GetStatus() const { return 0; }
    virtual void Initialise(CRenderDevice* device, const RenderCallback& callback, u32 callbackValue, u32 storageSize,
                            bool external);
    virtual void SetMark() {}
    virtual void* WriteEnd() { return nullptr; }
    // viewport: fractions of the target, null for the whole target. Sets the
    // scissor rectangle to the viewport too.
    virtual void SetRenderTargets(const SRenderTargetSet& targets, const SRect* viewport) = 0;
    void SetRenderTargets(const RenderLayerDesc& targets, const SRect* viewport) {
        SetRenderTargets(targets.Plain(), viewport);
    }
    virtual void SetScissorRect(const SRect* rect) = 0;
    virtual void SetShaders(CShader* vertex, CShader* pixel, CShader* geometry, CShader* hull, CShader* domain) = 0;
    // primitiveType: GL_POINTS .. GL_TRIANGLE_FAN.
    virtual void Draw(u32 primitiveType, CInputLayout* layout, CIndexBuffer* indices, CVertexBuffer* vertices,
                      u32 startIndex, u32 primitiveCount, u32 baseVertex, u32 vertexCount) = 0;
    virtual void RunCallback(const ContextCallback& callback) = 0;
    virtual u32 Map(SBufferMapping& out, IBuffer* buffer, u32 mode, u32 subResource) = 0;
    void GetEmptyMapping(SBufferMapping& out) const { out = SBufferMapping(); }
    virtual void Unmap(const SBufferMapping& mapping, u32 word, u32 byteCount) = 0;
    virtual void SetShaderResources(IShaderResourceView* const* views, u32 count, u32 stage) = 0;
    virtual void SetSamplers(CSamplerState* const* samplers, u32 count, u32 stage) = 0;
    virtual void SetConstantBuffers(IBuffer* const* buffers, u32 count, u32 stage) = 0;
    virtual void SetUnorderedAccessViews(IRenderResource* const* views, u32 count, u32 stage) = 0;
    // Compute work with the instance on stage 5; OpenGL ES 2 has no dispatch.
    virtual void Dispatch(CShaderInstance* instance, u32 x, u32 y, u32 z) = 0;
    // Null: the device's default state (total preset 0).
    virtual void SetTotalState(CTotalState* state) = 0;
    virtual void ResetState(u8 first, u8 forgetTargets) = 0;
    virtual void ResolveTexture(CTexture* dst, u32 dstSub, CTexture* src, u32 srcSub) = 0;
    virtual void CopyTexture(CTexture* dst, CTexture* src) = 0;
    virtual void BeginEvent(u32 /*colour*/, const char* /*name*/) {}
    virtual void EndEvent() {}
    virtual void PushMarker(u32 /*colour*/, const char* /*name*/) {}
    virtual void PopMarker() {}
    virtual void ApplyPendingState() {}
    virtual void InvalidateState() {}
    virtual void ReplayFromMark(CRenderContext& /*target*/) {}
    virtual bool HasMark() const { return false; }

    // The side's provider of last resort (0 render side, 1 game side).
    void SetDefaultDataProvider(IDataProvider* provider, u32 side);
    IDataProvider* GetDefaultDataProvider(u32 side) const;
    // Sets the shaders of the five instances and, with bind, binds the pixel
    // then the vertex instance for the side.
    void SetShaderInstances(CShaderInstance* vertex, CShaderInstance* pixel, CShaderInstance* geometry,
                            CShaderInstance* hull, CShaderInstance* domain, bool bind, u32 side,
                            IDataProvider* fallback);
    // Prepares the instance for the side and binds its constant buffers,
    // resources and samplers on the stage; empty slots are asked of the
    // fallback provider, then of the side's default provider.
    void BindShaderInstance(CShaderInstance* instance, u32 stage, u32 side, IDataProvider* fallback);

    // The hardware context's record of what is bound: targets no longer bound
    // are asked to resolve themselves unless their flag bit 0 is set.
    void SetBoundTargets(u32 colourCount, CTexture* const* colour, const u32* flags, CTexture* depth, u32 depthFlags);

    // One frame of the context: empty the deferred callbacks, forget the
    // bound targets, reset the target, run the render callback; recording
    // marks the stream first and ends it after.
    void Render(CRenderContext& target, bool recording);
    // Replays what Render recorded (the deferred callbacks first, bound
    // targets handed over both ways around the replay), or renders directly.
    void Replay(CRenderContext& target);
    // Called with this context by the next Replay of a recorded frame.
    void AddDeferredCallback(const ContextCallback& callback) { m_deferredCallbacks.push_back(callback); }
    u32 GetDeferredCallbackCount() const { return u32(m_deferredCallbacks.size()); }
    bool IsRecording() const { return m_bRecording != 0; }

    CRenderDevice* GetDevice() const { return m_pDevice.Get(); }
    u16 GetContextId() const { return m_uContextId; }
    u16 GetViewIndex() const { return m_uViewIndex; }
    void SetViewIndex(u16 view) { m_uViewIndex = view; }
    u32 GetViewMask() const { return m_uViewMask; }
    void SetViewMask(u32 mask) { m_uViewMask = mask; }
    // Views whose mask has this bit draw their models' alternative pass.
    static constexpr u32 kAlternativePassBit = 1u << 12;
    bool IsAlternativePass() const { return (m_uViewMask & kAlternativePassBit) != 0; }
    u32 GetRecordingSide() const { return m_uRecordingSide; }
    void SetRecordingSide(u32 side) { m_uRecordingSide = side; }
    bool TakeTargetsChanged() {
        const bool changed = m_bTargetsChanged != 0;
        m_bTargetsChanged = 0;
        return changed;
    }
    bool HaveTargetsChanged() const { return m_bTargetsChanged != 0; }
    u32 GetBoundColourCount() const { return m_uBoundColourCount; }
    CTexture* GetBoundColour(u32 i) const { return i < 8 ? m_apBoundColour[i].Get() : nullptr; }
    u32 GetBoundColourFlags(u32 i) const { return i < 8 ? m_auBoundColourFlags[i] : 0; }
    CTexture* GetBoundDepth() const { return m_pBoundDepth.Get(); }
    u32 GetBoundDepthFlags() const { return m_uBoundDepthFlags; }

protected:
    Pointer<CRenderDevice> m_pDevice;
    RenderCallback m_renderCallback;
    u32 m_uCallbackValue = 0;
    std::vector<ContextCallback> m_deferredCallbacks;
    u32 m_uViewMask = 0;
    u16 m_uContextId = 0xFFFF;
    u16 m_uViewIndex = 0xFFFF;
    u32 m_uRecordingSide = 0;
    u8 m_bExternal = 0;
    u8 m_bRecording = 0;
    u8 m_bTargetsChanged = 0;
    Pointer<CTexture> m_apBoundColour[8];
    Pointer<CTexture> m_pBoundDepth;
    u32 m_uBoundColourCount = 0;
    u32 m_auBoundColourFlags[8] = {};
    u32 m_uBoundDepthFlags = 0;
    Pointer<IDataProvider> m_apDefaultProviders[2];

private:
    // Copies the other context's bound-target record into this one.
    void TakeBoundTargets(const CRenderContext& from);
};
