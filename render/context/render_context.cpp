/*
 * Holds the part of a rendering context that does not depend on whether calls are carried out or
 * recorded. Render runs one frame through the render callback; Replay later plays a recorded frame
 * into a target context, or renders at once if nothing was marked. Both work on the record of
 * bound targets, and a target leaving that record is asked to resolve itself unless its flag bit 0
 * is set. Shader instances are bound slot by slot, with data providers filling what an instance
 * leaves empty. The upload bookkeeping at the end lets a provider skip an upload that this context
 * already has.
 */
#include "render/context/render_context.h"

#include "render/shaders/data_provider.h"
#include "render/shaders/shader.h"
#include "render/system/render_device.h"

#include <atomic>
#include <cmath>

ENGINE_REGISTER_TYPE(CRenderContext, &IRenderResource::s_TypeInfo, 1, &MakeNothing, &DeclareNoFields);

namespace {
// Atomic, so contexts initialised on different threads still draw different numbers.
std::atomic<u16> g_nextContextId{0};

// The tolerance is absolute: 0.5 and 0.500005 count as equal, 0.5 and 0.5001 do not. A NaN is near
// nothing, not even itself.
bool Near(f32 a, f32 b) { return std::fabs(a - b) <= 1e-5f; }
}  // namespace

void SRenderTargetSet::AddTargetPointer(CTexture* target, u32 clearMode, const f32* colour, u32 flags) {
    if (uColourCount >= kMaxColour)
        return;
    SColourTargetEntry& e = aColour[uColourCount++];
    e.pTarget = target;
    e.uClearMode = clearMode;
    e.uFlags = flags;
    // Without a colour the entry keeps the one it holds, which is opaque black in a fresh set.
    if (colour)
        for (u32 i = 0; i < 4; ++i)
            e.aColour[i] = colour[i];
}

void SRenderTargetSet::SetDepthTargetPointer(CTexture* target, u32 clearMode, f32 depthClear, u32 stencilClear,
                                             u32 flags) {
    pDepth = target;
    uDepthClearMode = clearMode;
    fDepthClear = depthClear;
    // Only the low 8 bits are kept, so 0x1FF is stored as 0xFF and Equals compares the reduced
    // values.
    uStencilClear = stencilClear & 0xFF;
    uDepthFlags = flags;
}

void SRenderTargetSet::InitDepth() {
    pDepth = nullptr;
    fDepthClear = 1.0f;
    uStencilClear = 0;
    uDepthClearMode = TARGETCLEAR_UNSET;
    uDepthFlags = 0;
}

// Order matters: the same targets in different slots are not equal. Clear values count whatever
// the clear mode is, while entries past the count are ignored.
bool SRenderTargetSet::Equals(const SRenderTargetSet& o) const {
    if (uColourCount != o.uColourCount || pDepth != o.pDepth || uDepthClearMode != o.uDepthClearMode ||
        uDepthFlags != o.uDepthFlags || uStencilClear != o.uStencilClear || !Near(fDepthClear, o.fDepthClear))
        return false;
    for (u32 i = 0; i < uColourCount; ++i) {
        const SColourTargetEntry& a = aColour[i];
        const SColourTargetEntry& b = o.aColour[i];
        if (a.pTarget != b.pTarget || a.uClearMode != b.uClearMode || a.uFlags != b.uFlags)
            return false;
        for (u32 c = 0; c < 4; ++c)
            if (!Near(a.aColour[c], b.aColour[c]))
                return false;
    }
    return true;
}

void RenderLayerDesc::AddTarget(CTexture* target, u32 clearMode, const f32* colour, u32 flags) {
    // Tested here as well as in AddTargetPointer, because a ninth target would otherwise gain a
    // reference that no entry holds and Reset could never release.
    if (m_set.uColourCount >= SRenderTargetSet::kMaxColour)
        return;
    if (target)
        target->AddRef();
    m_set.AddTargetPointer(target, clearMode, colour, flags);
}

void RenderLayerDesc::SetDepthTarget(CTexture* target, u32 clearMode, f32 depthClear, u32 stencilClear, u32 flags) {
    // The new reference is taken before the old one is dropped. Setting the same target again
    // could otherwise destroy it in between, if this description held the last reference.
    if (target)
        target->AddRef();
    if (m_set.pDepth)
        m_set.pDepth->Release();
    m_set.SetDepthTargetPointer(target, clearMode, depthClear, stencilClear, flags);
}

void RenderLayerDesc::InitDepth() {
    if (m_set.pDepth)
        m_set.pDepth->Release();
    m_set.InitDepth();
}

// Drops each reference once and zeroes the count, so a second call, or the destructor after it,
// releases nothing. Clear colours and the depth and stencil clear values stay as they were;
// InitDepth is what restores the latter two.
void RenderLayerDesc::Reset() {
    for (u32 i = 0; i < m_set.uColourCount; ++i) {
        if (m_set.aColour[i].pTarget)
            m_set.aColour[i].pTarget->Release();
        m_set.aColour[i].pTarget = nullptr;
    }
    m_set.uColourCount = 0;
    if (m_set.pDepth)
        m_set.pDepth->Release();
    m_set.pDepth = nullptr;
    m_set.uDepthClearMode = TARGETCLEAR_UNSET;
    m_set.uDepthFlags = 0;
}

CRenderContext::~CRenderContext() = default;

// The storage size is ignored at this level. ResetState is pure virtual here, so this has to run
// on a fully constructed object, not from this class's constructor.
void CRenderContext::Initialise(CRenderDevice* device, const RenderCallback& callback, u32 callbackValue, u32,
                                bool external) {
    m_uContextId = g_nextContextId.fetch_add(1);
    m_pDevice = device ? device : CRenderDevice::Current();
    m_renderCallback = callback;
    m_uCallbackValue = callbackValue;
    m_bExternal = external ? 1 : 0;
    // The reset runs with recording side 1, and the context is left on side 0.
    m_uRecordingSide = 1;
    ResetState(0, 1);
    m_uRecordingSide = 0;
}

void CRenderContext::SetBoundTargets(u32 colourCount, CTexture* const* colour, const u32* flags, CTexture* depth,
                                     u32 depthFlags) {
    if (colourCount > 8)
        colourCount = 8;
    // Covers the larger of the old and new counts, so vacated slots are emptied too. Going from 3
    // targets to 1 sets slot 0 and clears slots 1 and 2.
    const u32 n = colourCount > m_uBoundColourCount ? colourCount : m_uBoundColourCount;
    for (u32 i = 0; i < n; ++i) {
        CTexture* old = m_apBoundColour[i].Get();
        if (old && !(m_auBoundColourFlags[i] & 1)) {
            bool still = false;
            // A target that only moves to another slot is still bound and must not be resolved.
            for (u32 j = 0; j < colourCount; ++j)
                still = still || colour[j] == old;
            // Resolve comes before the slot is overwritten, since the slot's reference may be the
            // last one keeping the old target alive.
            if (!still)
                old->Resolve(*this);
        }
        if (i < colourCount) {
            m_apBoundColour[i] = colour[i];
            m_auBoundColourFlags[i] = flags ? flags[i] : 0;
        } else {
            m_apBoundColour[i].Reset();
            m_auBoundColourFlags[i] = 0;
        }
    }
    m_uBoundColourCount = colourCount;
    CTexture* oldDepth = m_pBoundDepth.Get();
    if (oldDepth && oldDepth != depth && !(m_uBoundDepthFlags & 1))
        oldDepth->Resolve(*this);
    m_pBoundDepth = depth;
    m_uBoundDepthFlags = depthFlags;
}

void CRenderContext::Render(CRenderContext& target, bool recording) {
    // Callbacks left from the previous frame go first; those the render callback adds from here on
    // wait for Replay.
    m_deferredCallbacks.clear();
    if (recording) {
        m_bRecording = 1;
        // Marked before the reset and the callback, so that when target is this context their
        // records fall between the mark and the end.
        SetMark();
    }
    // The record is forgotten, not resolved: the frame starts unbound.
    m_bTargetsChanged = 0;
    for (u32 i = 0; i < 8; ++i) {
        m_apBoundColour[i].Reset();
        m_auBoundColourFlags[i] = 0;
    }
    m_pBoundDepth.Reset();
    m_uBoundColourCount = 0;
    m_uBoundDepthFlags = 0;
    target.ResetState(0, 1);
    if (m_renderCallback.IsBound())
        m_renderCallback(target, m_uCallbackValue);
    if (recording) {
        WriteEnd();
        m_bRecording = 0;
    }
}

// Goes through SetBoundTargets rather than copying fields, so targets this context had and the
// other lacks are resolved on this context.
void CRenderContext::TakeBoundTargets(const CRenderContext& from) {
    CTexture* colour[8];
    u32 flags[8];
    const u32 n = from.m_uBoundColourCount < 8 ? from.m_uBoundColourCount : 8;
    for (u32 i = 0; i < n; ++i) {
        colour[i] = from.m_apBoundColour[i].Get();
        flags[i] = from.m_auBoundColourFlags[i];
    }
    SetBoundTargets(n, colour, flags, from.m_pBoundDepth.Get(), from.m_uBoundDepthFlags);
}

void CRenderContext::Replay(CRenderContext& target) {
    if (!HasMark()) {
        Render(target, false);
        return;
    }
    // Keeps this context alive if a callback or the replay drops the last outside reference.
    Pointer<CRenderContext> self(this);
    // The list is not emptied here but by the next Render, so replaying one recording twice runs
    // its callbacks twice.
    for (size_t i = 0; i < m_deferredCallbacks.size(); ++i)
        m_deferredCallbacks[i](*this);
    // What the target has bound is where the replay starts; what the replay
    // bound is what the target has bound after it.
    if (target.m_bTargetsChanged) {
        TakeBoundTargets(target);
        target.m_bTargetsChanged = 0;
    }
    ReplayFromMark(target);
    if (m_bTargetsChanged) {
        target.TakeBoundTargets(*this);
        m_bTargetsChanged = 0;
    }
}

void CRenderContext::SetDefaultDataProvider(IDataProvider* provider, u32 side) {
    if (side < 2)
        m_apDefaultProviders[side] = provider;
}

IDataProvider* CRenderContext::GetDefaultDataProvider(u32 side) const {
    return side < 2 ? m_apDefaultProviders[side].Get() : nullptr;
}

void CRenderContext::SetShaderInstances(CShaderInstance* vertex, CShaderInstance* pixel, CShaderInstance* geometry,
                                        CShaderInstance* hull, CShaderInstance* domain, bool bind, u32 side,
                                        IDataProvider* fallback) {
    // A missing instance yields a null shader for its stage. Geometry, hull and domain get their
    // shaders set but no bindings, even with bind.
    auto shader = [](CShaderInstance* i) { return i ? i->GetShader() : nullptr; };
    SetShaders(shader(vertex), shader(pixel), shader(geometry), shader(hull), shader(domain));
    if (bind) {
        BindShaderInstance(pixel, 1, side, fallback);
        BindShaderInstance(vertex, 0, side, fallback);
    }
}

void CRenderContext::BindShaderInstance(CShaderInstance* instance, u32 stage, u32 side, IDataProvider* fallback) {
    if (!instance || !instance->GetShader())
        return;
    instance->Prepare(*this, side);
    // Done before the lookups below. Only the fallback is uploaded here; the side's default
    // provider is merely searched.
    if (fallback && fallback->HasUploads() && !fallback->IsCurrentFor(*this, side))
        fallback->Upload(*this, side);
    const CShader& shader = *instance->GetShader();
    IDataProvider* defaults = side < 2 ? m_apDefaultProviders[side].Get() : nullptr;
    // The instance's own binding wins, then the fallback, then the default provider. If none has
    // the name hash, the slot is passed on as null. The member pointer chooses which kind of
    // object is looked up, and the casts below rely on it matching.
    auto pick = [&](IRenderResource* bound, u32 hash, SProviderResult (IDataProvider::*find)(u32, u32)) {
        if (bound)
            return bound;
        if (fallback)
            if (IRenderResource* r = (fallback->*find)(hash, side).pObject)
                return r;
        return defaults ? (defaults->*find)(hash, side).pObject : nullptr;
    };
    IBuffer* buffers[14];
    // Slots follow the order of the shader's list, and the excess is left out: a shader with 16
    // constant buffers gets its first 14. Resources and samplers stop at 8 in the same way.
    const u32 nb = u32(shader.m_aConstantBuffers.size() < 14 ? shader.m_aConstantBuffers.size() : 14);
    for (u32 i = 0; i < nb; ++i)
        buffers[i] = static_cast<IBuffer*>(pick(instance->GetConstantBufferBinding(i),
                                                shader.m_aConstantBuffers[i]->m_uNameHash,
                                                &IDataProvider::FindConstantBuffer));
    SetConstantBuffers(buffers, nb, stage);
    IShaderResourceView* views[8];
    const u32 nr = u32(shader.m_aResources.size() < 8 ? shader.m_aResources.size() : 8);
    for (u32 i = 0; i < nr; ++i)
        views[i] = static_cast<IShaderResourceView*>(pick(instance->GetResourceBinding(i),
                                                          shader.m_aResources[i]->m_uNameHash,
                                                          &IDataProvider::FindResource));
    SetShaderResources(views, nr, stage);
    CSamplerState* samplers[8];
    const u32 ns = u32(shader.m_aSamplers.size() < 8 ? shader.m_aSamplers.size() : 8);
    for (u32 i = 0; i < ns; ++i)
        samplers[i] = static_cast<CSamplerState*>(pick(instance->GetSamplerBinding(i),
                                                       shader.m_aSamplers[i]->m_uNameHash,
                                                       &IDataProvider::FindSampler));
    SetSamplers(samplers, ns, stage);
}

// The providers' side of an upload: whether this context has their data
// already, and noting that it now has.
bool IDataProvider::IsCurrentFor(const CRenderContext& context, u32 side) const {
    const SProviderCounts& c = m_base.Side(side);
    // The last uploaded count is one value for both sides. If side 0 was uploaded at change 5 and
    // side 1 stands at 7, side 1 is not current, even if its own two counts agree.
    if (c.uChange != c.uUploaded || c.uChange != m_uLastUploaded || m_auUploadKey[0] != context.GetContextId())
        return false;
    // The view matters only for a non-zero view index on a context with a real id. After an upload
    // for view 2, view 0 of the same context is current but view 1 is not.
    if (context.GetViewIndex() != 0 && context.GetContextId() != 0xFFFF && m_auUploadKey[1] != context.GetViewIndex())
        return false;
    return true;
}

void IDataProvider::NoteUpload(const CRenderContext& context, u32 side) {
    SProviderCounts& c = m_base.Side(side);
    // Once these are equal IsCurrentFor can answer true, so call this only when the data has
    // really been handed over; a later change to the count makes the provider stale again.
    c.uUploaded = c.uChange;
    m_uLastUploaded = c.uChange;
    m_auUploadKey[0] = context.GetContextId();
    m_auUploadKey[1] = context.GetViewIndex();
    BaseClass().MarkWritten(m_base, ContextTable::kOwnerId);
}
