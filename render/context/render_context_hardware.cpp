/*
 * Turns the pending state of a render context into OpenGL ES calls. Setters compare each new value
 * with the stored one and raise dirty bits; Draw, Dispatch and an immediate clear then run Apply.
 * Apply works out the target size, switches the program, walks the vertex and pixel stages for
 * textures, samplers and uniforms, sets targets and fixed-function state, and binds textures last.
 * The steps lean on one another: uniforms need the program in use, and a clear disturbs masks that
 * the state step puts back. ResetState drops what is known, so the next draw sends everything
 * again.
 */
#include "render/context/render_context_hardware.h"

#include "core/log/log.h"
#include "platform/display_host.h"
#include "render/gl/gl_api.h"
#include "render/gl/gl_shadow.h"
#include "render/resources/texture.h"
#include "render/shaders/shader.h"
#include "render/system/render_device.h"

#include <cfloat>
#include <cstring>

ENGINE_REGISTER_TYPE(CRenderContextHardware, &CRenderContext::s_TypeInfo, 1, &MakeNothing, &DeclareNoFields);

namespace {
// FLT_MAX stands for "unknown": no rectangle given as fractions of a target holds it, so the next
// Differs against it reports a change.
void SetMax(f32* v) {
    for (u32 i = 0; i < 4; ++i)
        v[i] = FLT_MAX;
}
// Compares bytes, not numbers: 0.0 and -0.0 count as different, which costs one extra GL call,
// while a NaN equals an identical NaN and does not stay dirty forever.
bool Differs(const f32* a, const f32* b) { return std::memcmp(a, b, 4 * sizeof(f32)) != 0; }

// Counts from a model file or a batch that run past the buffer's end would
// have the GL read what the buffer does not hold (garbage, or zeros it draws
// as stray triangles): such a draw is refused, and logged once per buffer.
bool FitsBuffer(IBuffer& buffer, bool indices, u64 first, u64 count, u64 capacity) {
    // The sum is taken in 64 bits, so two large 32-bit values cannot wrap round to a small one.
    // With first 90, count 12 and capacity 100 the sum is 102 and the draw is refused. A zero
    // count passes whatever first is, which also keeps the count - 1 in the message from wrapping.
    if (count == 0 || first + count <= capacity)
        return true;
    if (!buffer.m_bOverrunLogged) {
        buffer.m_bOverrunLogged = 1;
        Log::Print(1, "Render", "a draw reads %s %llu to %llu of %s buffer of %llu: not drawn",
                   indices ? "indices" : "vertices", (unsigned long long)first,
                   (unsigned long long)(first + count - 1), indices ? "an index" : "a vertex",
                   (unsigned long long)capacity);
    }
    return false;
}

// Grows an inclusive range to take in lo to hi. An empty range is 0xFFFF to 0, so the first call
// sets both ends: widening by 3 to 3 and then by 5 to 6 gives 3 to 6, slot 4 included though
// nothing marked it.
void WidenRange(u16& min, u16& max, u32 lo, u32 hi) {
    if (lo < min)
        min = u16(lo);
    if (hi > max)
        max = u16(hi);
}
}  // namespace

// The per-unit arrays and rectangles have no initialisers in the class, so they must be filled
// here. Applied values get markers that differ from the pending ones, which makes the first
// comparison on each unit fail and reach the GL.
CRenderContextHardware::CRenderContextHardware() {
    SetMax(m_afViewport);
    SetMax(m_afPixelViewport);
    SetMax(m_afScissor);
    for (u32 i = 0; i < kUnits; ++i) {
        m_auAppliedSamplerLoc[i] = m_auAppliedWrapS[i] = m_auAppliedWrapT[i] = 0xFFFF;
        m_auAppliedTexture[i] = ~0u;
        m_auPendingTexture[i] = m_auRepeatAllowed[i] = m_auPendingWrapS[i] = m_auPendingWrapT[i] = 0;
        // Apply caps the pending anisotropy at 0xFFFE, so this marker can never be mistaken for a
        // value that was really applied.
        m_auAppliedAnisotropy[i] = 0xFFFF;
        m_auPendingAnisotropy[i] = 1;
    }
}

// The frame buffer goes through the same release as an explicit ReleaseGpuObjects call, which may
// already have run. The GL context has to be current if the name is still held.
CRenderContextHardware::~CRenderContextHardware() {
    CRenderContextHardware::ReleaseGpuObjects();
    m_targets.uColourCount = 0;
    m_pProgramHolder.Reset();
}

u32 CRenderContextHardware::ReleaseGpuObjects() {
    // Zeroing the name makes a second call do nothing, and BindAndClear attaches nothing while it
    // is zero.
    if (m_uFramebuffer) {
        const GLuint fb = m_uFramebuffer;
        gl().DeleteFramebuffers(1, &fb);
        m_uFramebuffer = 0;
    }
    return 0;
}

void CRenderContextHardware::Initialise(CRenderDevice* device, const RenderCallback& callback, u32 callbackValue,
                                        u32 storageSize, bool external) {
    CRenderContext::Initialise(device, callback, callbackValue, storageSize, external);
    GLuint fb = 0;
    gl().GenFramebuffers(1, &fb);
    m_uFramebuffer = fb;
    // -1 equals no GL name, so the first off-screen target is certain to be bound and attached.
    m_iAttachedColour = m_iAttachedDepth = -1;
}

// ------------------------------------------------------------------ setters

void CRenderContextHardware::SetRenderTargets(const SRenderTargetSet& t, const SRect* viewport) {
    // Equal targets leave DIRTY_TARGETS alone, which spares a rebind when the same set is given
    // twice.
    if (!t.Equals(m_targets)) {
        for (u32 i = m_targets.uColourCount; i < t.uColourCount && i < 8; ++i)
            m_targets.aColour[i] = SColourTargetEntry();
        m_targets = t;
        // Apply copies the entries into local arrays of eight, so a larger count would write past
        // them.
        if (m_targets.uColourCount > 8)
            m_targets.uColourCount = 8;
        m_uStateDirty |= DIRTY_TARGETS;
    }
    // Rectangles are fractions of the target, not pixels: 0, 0, 1, 1 covers it whatever its size.
    // They become pixels in ApplyTargetsAndState, once the size is known.
    const SRect whole{0, 0, 1, 1};
    const SRect& v = viewport ? *viewport : whole;
    const f32 vp[4] = {v.x, v.y, v.w, v.h};
    if (Differs(vp, m_afViewport)) {
        std::memcpy(m_afViewport, vp, sizeof(vp));
        m_uStateDirty |= DIRTY_VIEWPORT;
    }
    // The scissor follows the viewport on each call, so a caller that wants a different scissor
    // has to set it after the targets.
    SetScissorRect(&v);
    // TARGETCLEAR_NOW on the depth or on a colour target runs Apply here, without waiting for a
    // draw. TARGETCLEAR_ON_USE waits for the next Apply.
    bool clearNow = t.uDepthClearMode == TARGETCLEAR_NOW;
    for (u32 i = 0; i < m_targets.uColourCount && !clearNow; ++i)
        clearNow = m_targets.aColour[i].uClearMode == TARGETCLEAR_NOW;
    if (clearNow)
        Apply(1);
}

void CRenderContextHardware::SetScissorRect(const SRect* rect) {
    const SRect whole{0, 0, 1, 1};
    // A null rectangle opens the scissor to the whole target; it does not switch the scissor test
    // off, which belongs to the rasterizer state.
    const SRect& r = rect ? *rect : whole;
    const f32 s[4] = {r.x, r.y, r.w, r.h};
    if (Differs(s, m_afScissor)) {
        std::memcpy(m_afScissor, s, sizeof(s));
        m_uStateDirty |= DIRTY_SCISSOR;
    }
}

// The array order fixes the bits of m_uShaderDirty: vertex 1, pixel 2, geometry 4, hull 8, domain
// 16. Apply looks at the pixel bit to decide on a program switch.
void CRenderContextHardware::SetShaders(CShader* v, CShader* p, CShader* g, CShader* h, CShader* d) {
    CShader* const s[5] = {v, p, g, h, d};
    for (u32 i = 0; i < 5; ++i)
        if (m_apShaders[i] != s[i]) {
            m_apShaders[i] = s[i];
            m_uShaderDirty |= u8(1u << i);
        }
}

void CRenderContextHardware::SetTotalState(CTotalState* state) {
    // Null means the device's first preset. Without a device the state stays null and no sub-state
    // is marked.
    if (!state && m_pDevice)
        state = m_pDevice->m_aTotalPresets[0].Get();
    if (state == m_pTotalState)
        return;
    m_pTotalState = state;
    if (!state)
        return;
    // The hashes let two different state objects share sub-states. If only the depth hash differs,
    // m_uSubStateDirty gains 2 and ApplyTotalState leaves blending and culling alone. The order
    // here must match the bits tested there: 1 blend, 2 depth and stencil, 4 rasterizer.
    const u32 hashes[3] = {state->m_uBlendHash, state->m_uDepthHash, state->m_uRasterizerHash};
    for (u32 i = 0; i < 3; ++i)
        if (hashes[i] != m_auStateHash[i]) {
            m_auStateHash[i] = hashes[i];
            m_uSubStateDirty |= u8(1u << i);
            m_uStateDirty |= DIRTY_STATE;
        }
}

// Copies the items that differ into the pending slots and widens the range over them; returns true
// if a slot changed. With A, B, C pending and A, X, C, Y given, lo is 1 and hi is 3. Slots at or
// past count keep their earlier pointers.
template <class T>
static bool SetList(T** pending, CRenderContextHardware::SRange& range, T* const* items, u32 count, u32 capacity) {
    if (count == 0) {
        // An empty list changes the count alone. That is enough for constant buffers, whose walks
        // in Apply stop at the count; views and samplers already pending stay in use.
        range.count = 0;
        return false;
    }
    if (count > capacity)
        count = capacity;
    u32 lo = 0xFFFF, hi = 0;
    for (u32 i = 0; i < count; ++i)
        if (pending[i] != items[i]) {
            pending[i] = items[i];
            if (i < lo)
                lo = i;
            hi = i;
        }
    range.count = u16(count);
    // lo still holds its marker, so every item matched and nothing needs marking.
    if (lo == 0xFFFF)
        return false;
    WidenRange(range.min, range.max, lo, hi);
    return true;
}

void CRenderContextHardware::SetShaderResources(IShaderResourceView* const* views, u32 count, u32 stage) {
    if (stage >= kStages)
        return;
    SStage& s = m_aStages[stage];
    if (SetList(s.apViews, s.views, views, count, kUnits)) {
        // Two levels of marking: s.dirty says what changed within the stage, m_uStageMask which
        // stages Apply has to visit. Setting just one of them would leave the change unsent.
        s.dirty |= 1;
        m_uStageMask |= u8(1u << stage);
    }
}

void CRenderContextHardware::SetSamplers(CSamplerState* const* samplers, u32 count, u32 stage) {
    if (stage >= kStages)
        return;
    SStage& s = m_aStages[stage];
    if (SetList(s.apSamplers, s.samplers, samplers, count, kUnits)) {
        s.dirty |= 2;
        m_uStageMask |= u8(1u << stage);
    }
}

void CRenderContextHardware::SetConstantBuffers(IBuffer* const* buffers, u32 count, u32 stage) {
    if (stage >= kStages)
        return;
    SStage& s = m_aStages[stage];
    if (SetList(s.apBuffers, s.buffers, buffers, count, kMaxConstantBuffers)) {
        s.dirty |= 8;
        m_uStageMask |= u8(1u << stage);
    }
    // The pointer comparison in SetList cannot see a buffer that was rewritten while bound. Each
    // bound buffer is therefore checked for changed contents, or for a last upload under another
    // generation, and recorded in min2 and max2, apart from the binding range. Setting the same
    // buffer again is thus what gets its new data sent.
    for (u32 i = 0; i < s.buffers.count; ++i) {
        IBuffer* b = s.apBuffers[i];
        if (b && (b->m_bChanged || b->m_uUploadKey != m_uUploadGeneration)) {
            WidenRange(s.buffers.min2, s.buffers.max2, i, i);
            s.dirty |= 16;
            m_uStageMask |= u8(1u << stage);
        }
    }
}

void CRenderContextHardware::SetUnorderedAccessViews(IRenderResource* const* views, u32 count, u32 stage) {
    if (stage >= kStages)
        return;
    SStage& s = m_aStages[stage];
    if (SetList(s.apUavs, s.uavs, views, count, kUnits)) {
        // Apply has no branch for this bit.
        s.dirty |= 4;
        m_uStageMask |= u8(1u << stage);
    }
}

void CRenderContextHardware::Dispatch(CShaderInstance* instance, u32, u32, u32) {
    BindShaderInstance(instance, 5, 0, nullptr);
    Apply(1);
}

u32 CRenderContextHardware::Map(SBufferMapping& out, IBuffer* buffer, u32, u32) {
    // The output is reset before the null check, so a caller that ignores the returned 0 does not
    // go on with an old mapping.
    out = SBufferMapping();
    if (!buffer)
        return 0;
    // Marked when mapped, not when unmapped. SetConstantBuffers reads the flag, and Apply clears
    // it after the upload.
    buffer->m_bChanged = 1;
    return buffer->Map(out);
}

void CRenderContextHardware::Unmap(const SBufferMapping& mapping, u32, u32) {
    if (mapping.pBuffer)
        mapping.pBuffer->Unmap();
}

// Forgets pending and applied state, for use after something outside this context may have changed
// the GL. Stages, targets, shaders and the total state are empty afterwards, so callers must set
// what they need again before drawing.
void CRenderContextHardware::ResetState(u8, u8 forgetTargets) {
    if (forgetTargets) {
        m_bTargetsChanged = 0;
        // Whoever made us forget may have bound another frame buffer: ours is
        // bound and attached again at the next target.
        m_iAttachedColour = m_iAttachedDepth = -1;
    }
    for (SStage& s : m_aStages)
        s = SStage();
    m_pTotalState = nullptr;
    // Zeroed along with the state pointer, so the next SetTotalState gets past its early return
    // and marks each sub-state with a non-zero hash.
    std::memset(m_auStateHash, 0, sizeof(m_auStateHash));
    m_uSubStateDirty = 0;
    SetMax(m_afViewport);
    SetMax(m_afPixelViewport);
    SetMax(m_afScissor);
    m_targets.uColourCount = 0;
    m_targets.pDepth = nullptr;
    m_targets.uDepthClearMode = TARGETCLEAR_UNSET;
    m_targets.uDepthFlags = 0;
    std::memset(m_apShaders, 0, sizeof(m_apShaders));
    m_pLayout = nullptr;
    // The next Apply with mode 1 ignores the dirty bits and sends everything.
    m_bFullReapply = 1;
    const SGLApi& g = gl();
    SGLShadow& sh = GL::Shadow();
    // Blending and depth test are really switched off, so the shadow holds a known 0 for them. The
    // values below are marked unknown instead.
    if (sh.bBlend) {
        g.Disable(GL_BLEND);
        sh.bBlend = 0;
    }
    if (sh.bDepthTest) {
        g.Disable(GL_DEPTH_TEST);
        sh.bDepthTest = 0;
    }
    // 0xFFFFFFFF serves as "unknown": it differs from the names and enums compared with it, so the
    // next use calls the GL and brings the shadow up to date.
    sh.uProgram = sh.uArrayBuffer = 0xFFFFFFFFu;
    for (u32& v : sh.aBlendFunc)
        v = 0xFFFFFFFFu;
    sh.aBlendEquation[0] = sh.aBlendEquation[1] = 0xFFFFFFFFu;
    for (u32 i = 0; i < kUnits; ++i) {
        m_auAppliedSamplerLoc[i] = m_auAppliedWrapS[i] = m_auAppliedWrapT[i] = 0xFFFF;
        m_auAppliedTexture[i] = ~0u;
        m_auPendingTexture[i] = m_auRepeatAllowed[i] = m_auPendingWrapS[i] = m_auPendingWrapT[i] = 0;
        m_auAppliedAnisotropy[i] = 0xFFFF;
        m_auPendingAnisotropy[i] = 1;
    }
    m_pProgramHolder.Reset();
    m_pAppliedPixel = m_pAppliedVertex = nullptr;
    // Moving the generation to the current frame makes buffers uploaded under an older key count
    // as changed in SetConstantBuffers, even if nobody wrote to them.
    m_uUploadGeneration = m_pDevice ? m_pDevice->GetFrameCounter() : 0;
}

void CRenderContextHardware::ApplyPendingState() {
    // Mode 0 sends only what is marked dirty and never forces a full pass.
    Apply(0);
    m_bTargetsChanged = 0;
}

// -------------------------------------------------------------------- apply

void CRenderContextHardware::Apply(u32 mode) {
    bool forced = mode == 1 && m_bFullReapply;
    m_uClearMask = forced ? 0xFF : 0;
    if (forced || (m_uStateDirty & (DIRTY_TARGETS | DIRTY_VIEWPORT | DIRTY_SCISSOR))) {
        // The first colour target gives the size, or the depth target if there is no colour. With
        // neither, the size is 0 by 0. This must come before the rectangles are turned into
        // pixels.
        CTexture* size = m_targets.uColourCount ? m_targets.aColour[0].pTarget : m_targets.pDepth;
        m_uTargetWidth = size ? size->GetWidth() : 0;
        m_uTargetHeight = size ? size->GetHeight() : 0;
        m_bTargetsChanged = 1;
        CTexture* colours[8];
        u32 flags[8];
        for (u32 i = 0; i < m_targets.uColourCount; ++i) {
            colours[i] = m_targets.aColour[i].pTarget;
            flags[i] = m_targets.aColour[i].uFlags;
        }
        SetBoundTargets(m_targets.uColourCount, colours, flags, m_targets.pDepth, m_targets.uDepthFlags);
        // Read again after SetBoundTargets, so that a change to m_bFullReapply during that call
        // counts for this pass.
        forced = mode == 1 && m_bFullReapply;
        m_uClearMask = forced ? 0xFF : 0;
    }
    const SGLApi& g = gl();
    SGLShadow& sh = GL::Shadow();
    if (m_uShaderDirty & 2) {
        m_pAppliedVertex = m_apShaders[0];
        m_pAppliedPixel = m_apShaders[1];
        m_pProgramHolder = m_apShaders[1];
        // The linked GL program is taken from the pixel shader; without one, program 0 is put in
        // use.
        const u32 program = m_pAppliedPixel ? m_pAppliedPixel->m_uProgram : 0;
        if (program != sh.uProgram) {
            g.UseProgram(program);
            sh.uProgram = program;
        }
    }
    // Only stages 0 and 1, vertex and pixel, are sent to the GL. Both write the same per-unit
    // arrays, so where both hold a view for a unit, the pixel stage's texture wins.
    for (u32 stage = 0; stage < 2; ++stage) {
        SStage& s = m_aStages[stage];
        // Uniform values belong to a GL program object, so after a switch the new program has not
        // seen the current buffers. All slots of both stages are sent, whatever their dirty bits
        // say.
        const bool stageForced = forced || (m_uShaderDirty & 2);
        if (!stageForced && !(m_uStageMask & (1u << stage)))
            continue;
        if (stageForced || (s.dirty & 1)) {
            // An empty range on a dirty stage means "unknown", and all units are walked. A range
            // of 2 to 4 visits just those three.
            const bool all = stageForced || s.views.min > s.views.max;
            const u32 lo = all ? 0 : s.views.min, hi = all ? kUnits - 1 : s.views.max;
            for (u32 i = lo; i <= hi && i < kUnits; ++i)
                if (IShaderResourceView* v = s.apViews[i]) {
                    m_auPendingTexture[i] = v->GetGLName();
                    // OpenGL ES 2.0 lets textures whose sides are not powers of two wrap only by
                    // clamping to the edge; with repeat they are incomplete and sample as black.
                    const u16 repeat = v->IsPowerOfTwo() ? 1 : 0;
                    // The unit's sampler, unchanged, chose its wrap for the
                    // texture before: it chooses again for this one.
                    if (repeat != m_auRepeatAllowed[i]) {
                        m_auRepeatAllowed[i] = repeat;
                        WidenRange(s.samplers.min, s.samplers.max, i, i);
                        s.dirty |= 2;
                    }
                }
            s.views.Clear();
        }
        // Must follow the views block, which may have just widened the sampler range for a unit
        // whose texture changed kind.
        if (stageForced || (s.dirty & 2)) {
            const bool all = stageForced || s.samplers.min > s.samplers.max;
            const u32 lo = all ? 0 : s.samplers.min, hi = all ? kUnits - 1 : s.samplers.max;
            for (u32 i = lo; i <= hi && i < kUnits; ++i)
                if (CSamplerState* smp = s.apSamplers[i]) {
                    const bool repeat = m_auRepeatAllowed[i] != 0;
                    m_auPendingWrapS[i] = u16(repeat ? smp->m_iWrapU : GL_CLAMP_TO_EDGE);
                    m_auPendingWrapT[i] = u16(repeat ? smp->m_iWrapV : GL_CLAMP_TO_EDGE);
                    // Held below 0xFFFF, the "unknown" marker: 16 stays 16, while 70000 becomes
                    // 65534 instead of being cut to 4464 by the cast.
                    m_auPendingAnisotropy[i] = u16(smp->m_uMaxAnisotropy < 0xFFFF ? smp->m_uMaxAnisotropy : 0xFFFE);
                }
            s.samplers.Clear();
        }
        if ((stageForced || (s.dirty & (8 | 16))) && s.buffers.count) {
            u32 lo, hi;
            // The count was tested above, so count - 1 cannot wrap.
            if (stageForced || (s.buffers.min > s.buffers.max && s.buffers.min2 > s.buffers.max2)) {
                lo = 0;
                hi = s.buffers.count - 1;
            } else {
                // One span covers both kinds of change: bindings 1 to 2 and contents 4 to 4 upload
                // 1 to 4, with buffer 3 sent again for nothing. If one range is empty, the other
                // is used alone.
                lo = s.buffers.min < s.buffers.min2 ? s.buffers.min : s.buffers.min2;
                hi = s.buffers.max > s.buffers.max2 ? s.buffers.max : s.buffers.max2;
                if (s.buffers.min > s.buffers.max) {
                    lo = s.buffers.min2;
                    hi = s.buffers.max2;
                } else if (s.buffers.min2 > s.buffers.max2) {
                    lo = s.buffers.min;
                    hi = s.buffers.max;
                }
            }
            UploadUniforms(stage, lo, hi);
            for (u32 i = lo; i <= hi && i < s.buffers.count; ++i)
                if (IBuffer* b = s.apBuffers[i]) {
                    // Cleared only after the upload. A buffer bound to both stages still reaches
                    // the second one, because SetConstantBuffers recorded the change in that
                    // stage's own range.
                    b->m_bChanged = 0;
                    b->m_uUploadKey = m_uUploadGeneration;
                }
            s.buffers.Clear();
        }
        s.dirty = 0;
    }
    m_uStageMask = 0;
    m_uShaderDirty = 0;
    // Comes after the stages and before the textures; BindAndClear in there may mark more state
    // for the same pass.
    ApplyTargetsAndState(forced, m_uClearMask);
    ApplyTextures();
    m_bFullReapply = 0;
}

// Sends the shader variables whose constant buffer lies in first to last. Plain uniforms stand in
// for constant buffers: each variable names its buffer by m_uLink and its place there by
// m_uOffset. The glUniform calls write to the program in use, so Apply has to switch programs
// beforehand.
void CRenderContextHardware::UploadUniforms(u32 stage, u32 first, u32 last) {
    const CShader* shader = stage == 0 ? m_pAppliedVertex : m_pAppliedPixel;
    if (!shader)
        return;
    const SGLApi& g = gl();
    const SStage& s = m_aStages[stage];
    for (const SShaderConstant* v : shader->m_aUploadVariables) {
        const u32 index = v->m_uLink;
        if (index < first || index > last || index >= s.buffers.count)
            continue;
        auto* cb = static_cast<CConstantBuffer*>(s.apBuffers[index]);
        // A row takes 16 bytes. One 4-row variable at offset 64 ends at 64 + 16 * 4 * 1 = 128, so
        // a buffer of 112 bytes skips it and the uniform keeps its old value.
        if (!cb || !cb->GetStorage() || v->m_uOffset + 16u * v->m_uRows * v->m_uCount > cb->GetSize())
            continue;
        const f32* data = reinterpret_cast<const f32*>(cb->GetStorage() + v->m_uOffset);
        // Four rows go out as mat4, one row as vec4; a variable with another row count is not
        // sent. The matrix is passed untransposed, as OpenGL ES 2.0 demands.
        if (v->m_uRows == 4)
            g.UniformMatrix4fv(v->m_iLocation, i32(v->m_uCount), GL_FALSE, data);
        else if (v->m_uRows == 1)
            g.Uniform4fv(v->m_iLocation, i32(v->m_uCount), data);
    }
}

// Flips a rectangle measured from the top into the GL's coordinates, which start at the bottom. In
// a target 720 high, y 100 with height 200 becomes 720 - 300 = 420. Fractions of a pixel are cut
// off by the casts.
void CRenderContextHardware::ScissorPixels(const f32* px) {
    gl().Scissor(i32(px[0]), i32(f32(m_uTargetHeight) - (px[1] + px[3])), i32(px[2]), i32(px[3]));
}

void CRenderContextHardware::ApplyTargetsAndState(bool forced, u32 mask) {
    if (!forced) {
        if (m_uStateDirty == 0)
            return;
    }
    if (forced || (m_uStateDirty & (DIRTY_TARGETS | DIRTY_VIEWPORT | DIRTY_SCISSOR))) {
        const f32 w = f32(m_uTargetWidth), h = f32(m_uTargetHeight);
        const f32 pv[4] = {m_afViewport[0] * w, m_afViewport[1] * h, m_afViewport[2] * w, m_afViewport[3] * h};
        // The same fractions give other pixels on a target of another size: the full rectangle is
        // 1280 by 720 on one and 640 by 360 on the next. Comparing pixels catches this where the
        // setters saw no change.
        if (Differs(pv, m_afPixelViewport))
            m_uStateDirty |= DIRTY_VIEWPORT | DIRTY_SCISSOR;
        const u32 dirty = m_uStateDirty | mask;
        if (dirty & DIRTY_SCISSOR) {
            const f32 ps[4] = {m_afScissor[0] * w, m_afScissor[1] * h, m_afScissor[2] * w, m_afScissor[3] * h};
            const u32 colourMode = m_targets.uColourCount ? m_targets.aColour[0].uClearMode : TARGETCLEAR_UNSET;
            const bool clears = colourMode == TARGETCLEAR_NOW || colourMode == TARGETCLEAR_ON_USE ||
                                (m_targets.pDepth && (m_targets.uDepthClearMode == TARGETCLEAR_NOW ||
                                                      m_targets.uDepthClearMode == TARGETCLEAR_ON_USE));
            // glClear obeys the scissor, so when a clear is due the scissor is opened to the full
            // target first. The wanted rectangle is parked in m_afDeferredScissor, and
            // BindAndClear sets it after clearing.
            if ((dirty & DIRTY_VIEWPORT) && clears) {
                std::memcpy(m_afDeferredScissor, ps, sizeof(ps));
                m_bDeferredScissor = 1;
                gl().Scissor(0, 0, i32(m_uTargetWidth), i32(m_uTargetHeight));
            } else {
                m_bDeferredScissor = 0;
                ScissorPixels(ps);
            }
        }
        if (dirty & DIRTY_TARGETS)
            BindAndClear();
        if (dirty & DIRTY_VIEWPORT) {
            // Flipped to the bottom origin in the same way as the scissor.
            gl().Viewport(i32(pv[0]), i32(h - (pv[1] + pv[3])), i32(pv[2]), i32(pv[3]));
            std::memcpy(m_afPixelViewport, pv, sizeof(pv));
        }
    }
    // Tested after BindAndClear on purpose: that call raises DIRTY_STATE to have the write masks
    // it changed put back before the draw.
    if (forced || (m_uStateDirty & DIRTY_STATE)) {
        CTotalState* state = m_pTotalState;
        if (!state && m_pDevice)
            state = m_pDevice->m_aTotalPresets[0].Get();
        if (state)
            ApplyTotalState(*state, m_uSubStateDirty | mask);
        m_uSubStateDirty = 0;
    }
    m_uStateDirty = 0;
}

// Binds the frame buffer for the current targets, attaches them if they changed, and performs any
// clear that is due. Only the first colour target is attached and cleared.
void CRenderContextHardware::BindAndClear() {
    const SGLApi& g = gl();
    CTexture* colour = m_targets.uColourCount ? m_targets.aColour[0].pTarget : nullptr;
    CTexture* depth = m_targets.pDepth;
    // A RESOURCE_TV depth target belongs to the display's frame buffer, so it has no renderbuffer
    // name to attach but still counts as depth.
    const bool depthIsDrawable = depth && (depth->GetFlags() & RESOURCE_TV);
    const u32 depthName = depth && !depthIsDrawable ? depth->GetGLName() : 0;
    // Only this depth format doubles as stencil. For the others 0 is attached, which removes a
    // stencil left by the previous target.
    const u32 stencilName = depth && depth->GetFormat() == 0x88F0 ? depthName : 0;
    bool hasDepth = depth != nullptr && (depthName != 0 || depthIsDrawable);
    if (colour && (colour->GetFlags() & RESOURCE_TV)) {
        DisplayHost::BindFrameBuffer(colour->GetView());
        // The display's frame buffer is bound now. Forgetting the attachments makes the next
        // off-screen target bind ours again, even if it is the same texture as before.
        m_iAttachedColour = m_iAttachedDepth = -1;
    } else if (colour && (colour->GetFlags() & RESOURCE_RENDER_TARGET) &&
               (i64(colour->GetGLName()) != m_iAttachedColour || i64(depthName) != m_iAttachedDepth ||
                TextureCreation::TargetGeneration() != m_uAttachedGeneration)) {
        g.BindFramebuffer(GL_FRAMEBUFFER, m_uFramebuffer);
        if (m_uFramebuffer) {
            g.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour->GetGLName(), 0);
            g.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthName);
            g.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencilName);
            m_iAttachedColour = colour->GetGLName();
            m_iAttachedDepth = depthName;
            m_uAttachedGeneration = TextureCreation::TargetGeneration();
        }
    }
    GLbitfield bits = 0;
    if (colour) {
        const SColourTargetEntry& e = m_targets.aColour[0];
        if (e.uClearMode == TARGETCLEAR_NOW || e.uClearMode == TARGETCLEAR_ON_USE) {
            g.ClearColor(e.aColour[0], e.aColour[1], e.aColour[2], e.aColour[3]);
            // A clear writes only what the last state's masks let through.
            g.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            // Has the blend part of ApplyTotalState run in this same pass and restore the state's
            // own colour mask.
            m_uSubStateDirty |= 1;
            bits |= GL_COLOR_BUFFER_BIT;
        }
    }
    if (m_targets.uDepthClearMode == TARGETCLEAR_NOW || m_targets.uDepthClearMode == TARGETCLEAR_ON_USE) {
        g.ClearDepthf(m_targets.fDepthClear);
        g.ClearStencil(i32(m_targets.uStencilClear));
        // The stencil clear obeys the stencil write mask, so all bits are opened first.
        g.StencilMask(0xFFFFFFFFu);
        bits |= GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
    }
    // The depth clear obeys the depth mask, so this has to precede glClear. Without a depth
    // target, depth writes are turned off.
    g.DepthMask(hasDepth ? GL_TRUE : GL_FALSE);
    // The masks the draws rely on are the state's again once the clear is done.
    m_uSubStateDirty |= 2;
    m_uStateDirty |= DIRTY_STATE;
    if (bits)
        g.Clear(bits);
    // Only now may the parked scissor take effect; any earlier, the clear would have been confined
    // to it.
    if (m_bDeferredScissor) {
        ScissorPixels(m_afDeferredScissor);
        m_bDeferredScissor = 0;
    }
}

// Sends the sub-states picked by mask: 1 blend, 2 depth and stencil, 4 rasterizer. Values with a
// shadow copy are skipped when equal; the rest are sent each time their bit is set, which is what
// undoes the masks changed for a clear.
void CRenderContextHardware::ApplyTotalState(const CTotalState& s, u32 mask) {
    const SGLApi& g = gl();
    SGLShadow& sh = GL::Shadow();
    if (mask & 1) {
        const SBlendTargetDesc& b = s.m_blend.aTargets[0];
        if (b.bEnabled != sh.bBlend) {
            b.bEnabled ? g.Enable(GL_BLEND) : g.Disable(GL_BLEND);
            sh.bBlend = b.bEnabled ? 1 : 0;
        }
        const u32 f[4] = {b.uSrcColour, b.uDstColour, b.uSrcAlpha, b.uDstAlpha};
        if (std::memcmp(f, sh.aBlendFunc, sizeof(f)) != 0) {
            g.BlendFuncSeparate(f[0], f[1], f[2], f[3]);
            std::memcpy(sh.aBlendFunc, f, sizeof(f));
        }
        if (b.uColourOp != sh.aBlendEquation[0] || b.uAlphaOp != sh.aBlendEquation[1]) {
            g.BlendEquationSeparate(b.uColourOp, b.uAlphaOp);
            sh.aBlendEquation[0] = b.uColourOp;
            sh.aBlendEquation[1] = b.uAlphaOp;
        }
        const u32 m = b.uWriteMask;
        // The write mask is a code, not a set of bits: 1 writes all channels, 2 red, 3 green, 4
        // blue, 5 alpha, and other values none. So 3 gives false, true, false, false.
        g.ColorMask(m == 1 || m == 2, m == 1 || m == 3, m == 1 || m == 4, m == 1 || m == 5);
    }
    if (mask & 4) {
        const SRasterizerDesc& r = s.m_rasterizer;
        g.FrontFace(r.bFrontCCW ? GL_CCW : GL_CW);
        // -1 means no culling; other values are passed to the GL as the face to cull.
        if (r.iCullFace == -1) {
            g.Disable(GL_CULL_FACE);
        } else {
            g.Enable(GL_CULL_FACE);
            if (u32(r.iCullFace) != sh.uCullFace) {
                g.CullFace(u32(r.iCullFace));
                sh.uCullFace = u32(r.iCullFace);
            }
        }
        r.bScissorEnable ? g.Enable(GL_SCISSOR_TEST) : g.Disable(GL_SCISSOR_TEST);
    }
    if (mask & 2) {
        const SDepthStencilDesc& d = s.m_depth;
        if (d.bDepthEnable != sh.bDepthTest) {
            d.bDepthEnable ? g.Enable(GL_DEPTH_TEST) : g.Disable(GL_DEPTH_TEST);
            sh.bDepthTest = d.bDepthEnable ? 1 : 0;
        }
        g.DepthMask((d.uDepthWriteMask & 0xFF) ? GL_TRUE : GL_FALSE);
        g.DepthFunc(d.uDepthFunc);
        d.bStencilEnable ? g.Enable(GL_STENCIL_TEST) : g.Disable(GL_STENCIL_TEST);
        g.StencilMask(d.uStencilWriteMask);
        g.StencilOp(d.uFrontFail, d.uFrontDepthFail, d.uFrontPass);
        g.StencilFunc(d.uFrontFunc, d.uStencilRef, 1);
    }
}

// Gives sampler i of the program texture unit i and sends a unit's values only if one of the five
// differs from what was last applied. It needs the program in use, as glUniform1i writes to that
// one.
void CRenderContextHardware::ApplyTextures() {
    const CShader* shader = m_pProgramHolder.Get();
    if (!shader)
        return;
    const SGLApi& g = gl();
    const u32 n = u32(shader->m_aSamplers.size()) < kUnits ? u32(shader->m_aSamplers.size()) : kUnits;
    for (u32 i = 0; i < n; ++i) {
        const u16 loc = u16(shader->m_aSamplers[i]->m_iLocation);
        if (loc == m_auAppliedSamplerLoc[i] && m_auPendingTexture[i] == m_auAppliedTexture[i] &&
            m_auPendingWrapS[i] == m_auAppliedWrapS[i] && m_auPendingWrapT[i] == m_auAppliedWrapT[i] &&
            m_auPendingAnisotropy[i] == m_auAppliedAnisotropy[i])
            continue;
        // Selects the unit first: glBindTexture and glTexParameter act on whichever unit is
        // active.
        g.ActiveTexture(GL_TEXTURE0 + i);
        g.Uniform1i(shader->m_aSamplers[i]->m_iLocation, i32(i));
        g.BindTexture(GL_TEXTURE_2D, m_auPendingTexture[i]);
        // In the GL, wrap and anisotropy are stored in the texture object, not in the unit, so
        // they are set again with each newly bound texture.
        g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, m_auPendingWrapS[i]);
        g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, m_auPendingWrapT[i]);
        // Without the extension the GL has no such parameter: plain filtering.
        if (const GLfloat most = GL::MaxAnisotropy(); most >= 1.0f) {
            // Limited to what the GL offers: a request for 16 where the most is 8 sets 8.
            const GLfloat want = GLfloat(m_auPendingAnisotropy[i]);
            g.TexParameterf(GL_TEXTURE_2D, kGLTextureMaxAnisotropy, want < most ? want : most);
        }
        // Records the request, not the limited value; otherwise a request above the limit would
        // look changed at each draw.
        m_auAppliedAnisotropy[i] = m_auPendingAnisotropy[i];
        m_auAppliedSamplerLoc[i] = loc;
        m_auAppliedTexture[i] = m_auPendingTexture[i];
        m_auAppliedWrapS[i] = m_auPendingWrapS[i];
        m_auAppliedWrapT[i] = m_auPendingWrapT[i];
    }
}

// --------------------------------------------------------------------- draw

void CRenderContextHardware::Draw(u32 primitiveType, CInputLayout* layout, CIndexBuffer* indices,
                                  CVertexBuffer* vertices, u32 startIndex, u32 primitiveCount, u32 baseVertex,
                                  u32 vertexCount) {
    // Returns before Apply, so an empty draw flushes no state and pending changes wait for the
    // next one.
    if (primitiveCount == 0)
        return;
    m_pLayout = layout;
    Apply(1);
    IssueDraw(primitiveType, layout, indices, vertices, startIndex, primitiveCount, baseVertex, vertexCount);
}

// Binds the vertex input, checks the ranges and issues the GL draw, then unbinds the input. Vertex
// arrays are made on a buffer's first draw and kept in the buffer; buffers written through Map
// have their attributes set up and torn down around each draw.
void CRenderContextHardware::IssueDraw(u32 primitiveType, CInputLayout* layout, CIndexBuffer* indices,
                                       CVertexBuffer* vertices, u32 startIndex, u32 primitiveCount, u32 baseVertex,
                                       u32 vertexCount) {
    if (!vertices || !layout)
        return;
    const SGLApi& g = gl();
    SGLShadow& sh = GL::Shadow();
    bool vao = vertices->m_uVertexArray != 0;
    // A vertex array remembers buffer, attribute pointers and enables from the draw that created
    // it, so binding it replaces the whole setup below.
    if (vao) {
        if (sh.uVertexArray != vertices->m_uVertexArray) {
            g.BindVertexArray(vertices->m_uVertexArray);
            sh.uVertexArray = vertices->m_uVertexArray;
        }
    } else {
        if (!vertices->WasWrittenThroughMap()) {
            GLuint name = 0;
            g.GenVertexArrays(1, &name);
            g.BindVertexArray(name);
            sh.uVertexArray = name;
            vertices->m_uVertexArray = name;
            vao = true;
        }
        // Must be bound before the attribute loop: glVertexAttribPointer captures the buffer bound
        // at that moment and takes its pointer argument as a byte offset into it.
        if (sh.uArrayBuffer != vertices->GetGLName()) {
            g.BindBuffer(GL_ARRAY_BUFFER, vertices->GetGLName());
            sh.uArrayBuffer = vertices->GetGLName();
        }
        // glDrawElements has no base vertex, so for indexed draws it is folded into the attribute
        // offsets: base 100 with 32-byte vertices starts 3200 bytes in. Without indices,
        // glDrawArrays takes it as its first vertex instead.
        const uptr offset = uptr(indices ? baseVertex : 0) * layout->GetVertexSize(0);
        for (u32 i = 0; i < layout->GetElementCount(); ++i) {
            const SInputElement& e = layout->GetElement(i);
            // -1 marks an element without a shader attribute to feed.
            if (e.iLocation == -1)
                continue;
            g.VertexAttribPointer(u32(e.iLocation), i32(e.uComponents), e.uGLType, e.bNormalised ? GL_TRUE : GL_FALSE,
                                  i32(vertices->GetStride()), reinterpret_cast<const void*>(e.uOffset + offset));
            if (e.iLocation <= 63)
                g.EnableVertexAttribArray(u32(e.iLocation));
        }
        const u32 program = m_pProgramHolder ? m_pProgramHolder->m_uProgram : 0;
        if (program != sh.uProgram) {
            g.UseProgram(program);
            sh.uProgram = program;
        }
    }
    // Whole vertices only. A stride of 0 gives capacity 0, so a draw with any vertices is refused
    // instead of dividing by zero.
    const u64 vertexCapacity = vertices->GetStride() ? vertices->GetSize() / vertices->GetStride() : 0;
    const bool vertexFits = FitsBuffer(*vertices, false, baseVertex, vertexCount, vertexCapacity);
    if (!indices) {
        if (vertexFits)
            g.DrawArrays(primitiveType, i32(baseVertex), i32(vertexCount));
    } else {
        const u64 primitives = primitiveCount;  // a count from a file may not fit 32 bits tripled
        u64 count;
        switch (primitiveType) {
        case GL_POINTS: count = primitives; break;
        case GL_LINES: count = primitives * 2; break;
        case GL_LINE_STRIP: count = primitives + 1; break;
        case GL_TRIANGLES: count = primitives * 3; break;
        case GL_TRIANGLE_STRIP: count = primitives + 2; break;
        default: return;  // state applied, nothing drawn, input left bound
        }
        // The GL wants the start in bytes: index 6 is byte 12 with 16-bit indices and byte 24 with
        // 32-bit ones.
        const uptr bytes = uptr(startIndex) * (indices->GetIndexType() == GL_UNSIGNED_SHORT ? 2 : 4);
        if (vertexFits && FitsBuffer(*indices, true, startIndex, count, indices->GetIndexCount())) {
            // The element buffer binding is part of the bound vertex array, so it is removed again
            // after the draw and the cached array keeps no link to this index buffer.
            g.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices->GetGLName());
            g.DrawElements(primitiveType, i32(count), indices->GetIndexType(), reinterpret_cast<const void*>(bytes));
            g.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        }
    }
    if (vao) {
        // With no array bound, later attribute or buffer setup cannot alter the cached one by
        // accident.
        g.BindVertexArray(0);
        sh.uVertexArray = 0;
    } else {
        g.BindBuffer(GL_ARRAY_BUFFER, 0);
        sh.uArrayBuffer = 0;
        // Without a vertex array of their own, the enables would carry over to the next draw and
        // read from buffers it did not set up.
        for (u32 i = 0; i < layout->GetElementCount(); ++i) {
            const SInputElement& e = layout->GetElement(i);
            if (e.iLocation >= 0 && e.iLocation <= 63)
                g.DisableVertexAttribArray(u32(e.iLocation));
        }
    }
}
