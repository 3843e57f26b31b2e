/*
 * Turns the live particles of an emitter into textured quads and draws them. Init ties an emitter
 * to its range of a vertex block shared through CParticleSystemRenderer, and InitDrawing then
 * derives blend state, textures and mirror constants from the emitter's template. WriteVertices
 * expands render records into four vertices each and leaves the count in m_uWritten, which Draw
 * later reads to size its call. Render only records Draw as a callback, so Draw repeats the checks
 * on replay. The busy flag is up during both WriteVertices and Draw, so an owner can detach the
 * emitter and wait.
 */
#include "render/particle/particle_renderer.h"

#include "core/hash/hash_name.h"
#include "render/asset/shader_asset.h"
#include "render/context/render_context.h"
#include "render/shaders/shader.h"
#include "render/system/render_device.h"

#include <cmath>
#include <cstring>
#include <vector>

ENGINE_REGISTER_TYPE(CParticleRenderer, &ISceneRenderable::s_TypeInfo, 1, MakeNothing, DeclareNoFields);
ENGINE_REGISTER_TYPE(CParticleSystemShader, &IRenderResource::s_TypeInfo, 1, MakeNothing, DeclareNoFields);

namespace {
// A "Frame" record: the 4x4 identity and a vector.
const f32 kIdentity[CDataProviderConstantBuffer::kRecordSize / sizeof(f32)] = {1, 0, 0, 0, 0, 1, 0, 0,
                                                                               0, 0, 1, 0, 0, 0, 0, 1};

// As many as a context binds of each, and the sizes of the draw's arrays.
constexpr u32 kBufferSlots = 14;
// Bounds the sampler search as well as the texture search in Build.
constexpr u32 kViewSlots = 8;

// The slot of a name in a shader's list; -1 when it is absent or past the
// slots the draw's array holds.
i8 SlotOf(const std::vector<SShaderConstant*>& list, const char* name, u32 slots) {
    // Lists hold name hashes, so the text is hashed once and compared as a number. The result is
    // the position in the list, and the slots limit keeps it a valid index into the draw's array.
    const u32 h = HashName(name).Value();
    for (size_t i = 0; i < list.size() && i < slots; ++i)
        if (list[i]->m_uNameHash == h) return i8(i);
    return -1;
}
}  // namespace

// Indexed by variant together with kPixelFiles, so both tables must keep the same order.
const char* const CParticleSystemShader::kVertexFiles[4] = {
    "Shaders/ParticleBillboard.vsl", "Shaders/ParticleQuad.vsl", "Shaders/ParticleBillboardOverdraw.vsl",
    "Shaders/ParticleQuadOverdraw.vsl"};
const char* const CParticleSystemShader::kPixelFiles[4] = {
    "Shaders/ParticleBillboard.psl", "Shaders/ParticleQuad.psl", "Shaders/ParticleBillboardOverdraw.psl",
    "Shaders/ParticleQuadOverdraw.psl"};

void CParticleSystemShader::Init(CRenderDevice* device, u32 variant) {
    m_pDevice = device;
    // A variant of 4 or more would index past the file tables. The shader then stays without its
    // vertex stage, and Draw skips on that.
    if (variant >= 4) return;
    Build(device, ShaderAsset::Find(kVertexFiles[variant]).Get(), ShaderAsset::Find(kPixelFiles[variant]).Get());
}

void CParticleSystemShader::Build(CRenderDevice* device, CShader* vertex, CShader* pixel) {
    m_pDevice = device;
    m_pVertex = vertex;
    m_pPixel = pixel;
    // Slots and counts are reset before the lookups, so a second Build with a missing shader keeps
    // no slot from the first.
    m_iFrameSlot = m_iCameraSlot = m_iDiffuseSlot = m_iLifetimeSlot = -1;
    m_uBufferSlots = m_uResourceSlots = 0;
    m_pLayout = RenderResource::Create<CInputLayout>();
    // POSITION float3, COLOR ubyte4 normalised, TEXCOORD0 and 1 float4.
    const SVertexDeclEntry decl[] = {{2, 0, 0, 0, {}}, {4, 5, 0, 0, {}}, {3, 2, 0, 0, {}}, {3, 2, 1, 0, {}},
                                     {11, 0, 0, 0, {}}};
    if (m_pLayout) m_pLayout->Initialise(m_pVertex.Get(), decl);
    if (m_pPixel) {
        m_iDiffuseSlot = SlotOf(m_pPixel->m_aResources, "diffuseMap", kViewSlots);
        m_iLifetimeSlot = SlotOf(m_pPixel->m_aResources, "lifetimeColour", kViewSlots);
        // The count is the highest used slot plus one: slots 0 and 2 give 3, with slot 1 bound as
        // null, and two absent names give -1 + 1 = 0.
        m_uResourceSlots = u8(std::max<i32>(m_iDiffuseSlot, m_iLifetimeSlot) + 1);
        CSamplerState* clamp = device ? device->GetPresetSampler(1) : nullptr;
        for (const char* name : {"SAMPLER_diffuseMap", "SAMPLER_lifetimeColour"}) {
            const i8 slot = SlotOf(m_pPixel->m_aSamplers, name, kViewSlots);
            // m_apSamplers holds two entries, so -1 and any slot above 1 are dropped here.
            if (slot == 0 || slot == 1) m_apSamplers[slot] = clamp;
        }
    }
    if (m_pVertex) {
        m_iFrameSlot = SlotOf(m_pVertex->m_aConstantBuffers, "Frame", kBufferSlots);
        m_iCameraSlot = SlotOf(m_pVertex->m_aConstantBuffers, "Camera", kBufferSlots);
        m_uBufferSlots = u8(std::max<i32>(m_iFrameSlot, m_iCameraSlot) + 1);
    }
}
ENGINE_REGISTER_TYPE(CParticleSystemRenderer, &IRenderResource::s_TypeInfo, 1, MakeNothing, DeclareNoFields);

// 10922 particles need 65532 indices and get 2 bytes; 10923 need 65538 and get 4. The product is
// taken in 64 bits so that a huge count can't wrap round to a small one.
u32 ParticleIndices::IndexSize(u32 maxParticles) { return u64(maxParticles) * 6 < 65536 ? 2 : 4; }

void ParticleIndices::Build(u32 maxParticles, u32 indexSize, void* out) {
    // Two triangles sharing the edge between corners 1 and 2, both wound the same way for the
    // corner order WriteVertices uses. Particle 1 starts at vertex 4 and gets 6, 5, 4, 7, 5, 6.
    static const u32 kPattern[6] = {2, 1, 0, 3, 1, 2};
    for (u32 q = 0; q < maxParticles; ++q) {
        const u32 v = q * 4;
        for (u32 k = 0; k < 6; ++k) {
            if (indexSize == 2)
                static_cast<u16*>(out)[q * 6 + k] = u16(v + kPattern[k]);
            else
                static_cast<u32*>(out)[q * 6 + k] = v + kPattern[k];
        }
    }
}

void CParticleSystemRenderer::CreateBuffers(CRenderDevice* device, u32 total, u32 largest) {
    if (total == 0 || largest == 0) return;
    m_uTotal = total;
    m_uLargest = largest;
    // Indices count from an emitter's own first vertex, so the largest emitter decides their
    // width, not the total. With a total of 300 and a largest of 100 there are 1200 vertices in
    // each buffer but only 600 indices.
    m_uIndexSize = ParticleIndices::IndexSize(largest);
    if (!device) return;
    m_pFrame = RenderResource::Create<CDataProviderConstantBuffer>();
    if (m_pFrame) m_pFrame->Init(device, "Frame", kIdentity);
    std::vector<u8> indices(size_t(largest) * 6 * m_uIndexSize);
    ParticleIndices::Build(largest, m_uIndexSize, indices.data());
    // Both vertex buffers have room for the whole instance; FlipBuffers changes which one Draw
    // takes.
    for (Pointer<CVertexBuffer>& vb : m_apVertices) {
        vb = RenderResource::Create<CVertexBuffer>();
        if (vb) vb->Initialise(device, sizeof(SParticleVertex), total * 4, true, nullptr, 0);
    }
    m_pIndices = RenderResource::Create<CIndexBuffer>();
    if (m_pIndices) m_pIndices->Initialise(device, largest * 6, m_uIndexSize, false, indices.data(), 0);
}

void CParticleRenderer::Init(CParticleEmitter* emitter, CParticleSystemRenderer* system, u32 firstParticle) {
    m_pEmitter = emitter;
    m_pSystem = system;
    m_uFirstParticle = firstParticle;
    if (emitter) {
        // Capacity and type are copied here. WriteVertices and InitDrawing use the copies, so Init
        // has to run before them.
        m_uMaxParticles = emitter->GetCapacity();
        m_uType = emitter->Template()->m_eParticleType;
    }
}

void CParticleRenderer::SetMirror(const f32 m[16]) {
    // Only stores the matrix. It reaches the constants in Draw, and only if InitDrawing made a
    // mirror frame for this emitter.
    std::memcpy(m_afMirror, m, sizeof(m_afMirror));
    m_bMirrored = 1;
}

void CParticleRenderer::WriteVertices(SParticleVertex* base) {
    // Busy goes up before the emitter pointer is read and comes down on every exit, which an owner
    // waiting after Detach depends on.
    m_bBusy.store(1);
    // Zeroed before the early exit, so a skipped write also makes Draw skip instead of repeating
    // the last count.
    m_uWritten = 0;
    CParticleEmitter* e = m_pEmitter;
    // Written as a negated comparison so that a NaN fade is rejected along with zero and negative
    // ones.
    if (!e || !m_pSystem || !(m_fFade > 0.0f) || e->GetLiveCount() == 0 || !base) {
        m_bBusy.store(0);
        return;
    }
    const u32 live = e->GetLiveCount();
    // Clamped to the capacity seen at Init, because the vertices after this range belong to the
    // next emitter in the block.
    const u32 n = live < m_uMaxParticles ? live : m_uMaxParticles;
    SParticleVertex* out = base + size_t(m_uFirstParticle) * 4;
    const CParticleEmitterTemplate& t = *e->Template();
    // Width of one frame in a horizontal strip. With 4 frames the step is 0.25, and frame 2 spans
    // u from 0.5 to 0.75; a length below 2 uses the full width.
    const f32 step = t.m_iTextureLength >= 2 ? 1.0f / f32(t.m_iTextureLength) : 1.0f;
    const bool billboard = m_uType == PARTICLE_BILLBOARDED || m_uType == PARTICLE_OVERDRAW_BILLBOARDED;
    const SParticleRenderRecord* records = e->RenderRecords();
    for (u32 i = 0; i < n; ++i, out += 4) {
        const SParticleRenderRecord& r = records[i];
        const f32 a = f32(r.aColour[3]) * m_fFade;
        // Fade can exceed 1, so alpha is capped before the narrowing cast: 200 at fade 2 is 400
        // and becomes 255, while 200 at fade 0.5 becomes 100.
        const u8 colour[4] = {r.aColour[0], r.aColour[1], r.aColour[2], u8(a > 255.0f ? 255 : u32(a))};
        const f32 u0 = r.fFrame * step, u1 = (r.fFrame + 1.0f) * step;
        const f32 sx = r.fSizeX, sy = r.fSizeY;
        // Each row is an x and y offset from the centre, then u and v. Sizes act as half extents,
        // so the quad is 2 * sx wide.
        const f32 corners[4][4] = {{-sx, -sy, u0, 0}, {sx, -sy, u1, 0}, {-sx, sy, u0, 1}, {sx, sy, u1, 1}};
        // Billboards put all four vertices at the particle's centre; the corner offsets and the
        // sine and cosine of the roll travel in the texture coordinates, not yet applied.
        if (billboard) {
            const f32 s = std::sin(r.fDrawnRotZ), c = std::cos(r.fDrawnRotZ);
            for (u32 k = 0; k < 4; ++k) {
                SParticleVertex& v = out[k];
                v.afPosition[0] = r.fPosX;
                v.afPosition[1] = r.fPosY;
                v.afPosition[2] = r.fPosZ;
                std::memcpy(v.aColour, colour, 4);
                v.afTex0[0] = s;
                v.afTex0[1] = c;
                v.afTex0[2] = -s;
                v.afTex0[3] = r.fLife;
                std::memcpy(v.afTex1, corners[k], 16);
            }
        } else {
            // The corner turned by the particle's rotation, composed as the
            // instance rotation is.
            f32 m[16];
            // Corners lie in the z = 0 plane, so only the first two rows of the matrix are needed
            // below.
            ParticleMath::RotationRows(r.fRotX, r.fRotY, r.fDrawnRotZ, m);
            for (u32 k = 0; k < 4; ++k) {
                const f32 px = corners[k][0], py = corners[k][1];
                const f32 rx = px * m[0] + py * m[4], ry = px * m[1] + py * m[5], rz = px * m[2] + py * m[6];
                SParticleVertex& v = out[k];
                v.afPosition[0] = r.fPosX + rx;
                v.afPosition[1] = r.fPosY + ry;
                v.afPosition[2] = r.fPosZ + rz;
                std::memcpy(v.aColour, colour, 4);
                v.afTex0[0] = r.fRotX;
                v.afTex0[1] = r.fRotY;
                v.afTex0[2] = r.fDrawnRotZ;
                v.afTex0[3] = r.fLife;
                std::memcpy(v.afTex1, corners[k], 16);
            }
        }
    }
    // Set after the last vertex is filled in, so the count covers finished quads only.
    m_uWritten = n;
    m_bBusy.store(0);
}

// Needs Init first: the template and the cached type both feed the state.
void CParticleRenderer::InitDrawing(CRenderDevice* device, CParticleSystemShader* shader) {
    m_pDevice = device;
    m_pShader = shader;
    if (!m_pEmitter || !device) return;
    const CParticleEmitterTemplate& t = *m_pEmitter->Template();
    SBlendDesc blend;
    for (u32 i = 0; i < 8; ++i) {
        SBlendTargetDesc& b = blend.aTargets[i];
        // Only target 0 takes the template's factors; the other seven get fixed ones.
        b.uSrcColour = i == 0 ? t.m_eSourceBlend : 1;
        b.uDstColour = i == 0 ? t.m_eDestinationBlend : 0;
        b.uSrcAlpha = i == 0 ? t.m_eSourceAlphaBlend : 1;
        b.uDstAlpha = i == 0 ? t.m_eDestinationAlphaBlend : 0;
        b.uColourOp = b.uAlphaOp = 0x8006;  // add
        b.uWriteMask = 1;
        b.bEnabled = 1;
    }
    m_pState = RenderResource::Create<CTotalState>();
    // The overdraw billboard type takes the 2 here as well; only PARTICLE_BILLBOARDED takes the 0.
    if (m_pState) m_pState->Set(device, 0, m_uType == PARTICLE_BILLBOARDED ? 0 : 2, 2, &blend, nullptr, nullptr);
    BuildTextures();
    // A mirrored emitter needs its own "Frame" buffer, since writing its matrix to the system's
    // shared one would move every emitter of the instance. A repeated call keeps an existing
    // buffer, and a template that no longer mirrors drops it.
    if (t.m_bShouldMirror) {
        if (!m_pMirrorFrame) {
            m_pMirrorFrame = RenderResource::Create<CDataProviderConstantBuffer>();
            if (m_pMirrorFrame) m_pMirrorFrame->Init(device, "Frame", kIdentity);
        }
    } else {
        m_pMirrorFrame.Reset();
    }
}

void CParticleRenderer::BuildTextures() {
    CParticleEmitter* e = m_pEmitter;
    if (!e) return;
    const CParticleEmitterTemplate& t = *e->Template();
    CTexture* fallback = m_pDevice ? m_pDevice->GetDefaultTexture() : nullptr;
    m_pDiffuse = t.m_pTexture ? t.m_pTexture.Get() : fallback;
    m_pLifetime = t.m_pTextureColourLifetime ? t.m_pTextureColourLifetime.Get() : fallback;
    // Remembers the template's change counter. When it moves on, say from 5 to 6, TexturesChanged
    // reports true and the next Draw picks the textures again.
    m_uTexturesSeen = t.m_uTextureChanges;
}

bool CParticleRenderer::TexturesChanged() const {
    CParticleEmitter* e = m_pEmitter;
    return e && e->Template()->m_uTextureChanges != m_uTexturesSeen;
}

void CParticleRenderer::Submit(RenderQueue& list, u32 layerValue, CCamera*, u32, u32 viewMask) {
    // Only the mask and the emitter are tested; an item with no vertices or no fade is still
    // queued and dropped in Draw.
    if (!m_pEmitter || !(m_uRenderMask & viewMask)) return;
    SRenderItem item;
    item.pRenderable = this;
    // The layer lands in the upper half of the key: layer 3 gives 96 | 0x200 = 0x260 there, and
    // layer 4 gives 0x280.
    item.uSortKey = SortKey(layerValue);
    item.uLayerValue = layerValue;
    list.AddItem(item);
}

void CParticleRenderer::Render(CRenderContext& context, u32 side) {
    // Kept in a member because the callback carries nothing but the object and the method.
    m_pViewProviders = context.GetDefaultDataProvider(side);
    context.RunCallback(ContextCallback(this, &CParticleRenderer::Draw));
}

void CParticleRenderer::Draw(CRenderContext& context) {
    m_bBusy.store(1);
    CParticleSystemShader* shader = m_pShader.Get();
    CParticleSystemRenderer* system = m_pSystem.Get();
    // Tested on replay, since fade, count and emitter may have changed after recording. Asking for
    // vertex buffer 0 shows whether CreateBuffers ran with a device.
    if (m_pEmitter && m_uWritten > 0 && m_fFade > 0.0f && shader && shader->m_pVertex && system &&
        system->GetVertexBuffer(0)) {
        if (TexturesChanged()) BuildTextures();
        context.SetTotalState(m_pState.Get());
        // A camera given through SetCamera takes precedence over the view's providers.
        IDataProvider* camera = m_pCamera ? m_pCamera.Get() : m_pViewProviders.Get();
        // Has to come before the frame upload below, so that the upload carries the new matrix.
        if (m_bMirrored && m_pMirrorFrame) std::memcpy(m_pMirrorFrame->GetWriteRecord(0), m_afMirror, 64);
        CDataProviderConstantBuffer* frame = m_pMirrorFrame ? m_pMirrorFrame.Get() : system->GetFrame();
        context.SetShaders(shader->m_pVertex.Get(), shader->m_pPixel.Get(), nullptr, nullptr, nullptr);
        IBuffer* buffers[kBufferSlots] = {};
        // Uploads run only when the data is not current for this context, and before the buffers
        // are fetched for binding.
        if (camera && camera->HasUploads() && !camera->IsCurrentFor(context, 0)) camera->Upload(context, 0);
        if (frame && !frame->IsCurrentFor(context, 0)) frame->Upload(context, 0);
        const u32 cameraHash = HashName("Camera").Value();
        if (shader->m_iCameraSlot >= 0 && camera)
            buffers[shader->m_iCameraSlot] =
                static_cast<IBuffer*>(camera->FindConstantBuffer(cameraHash, 0).pObject);
        if (shader->m_iFrameSlot >= 0 && frame) buffers[shader->m_iFrameSlot] = frame->GetBuffer();
        // These slots came from the vertex shader's list and go with a last argument of 0; the
        // views and samplers came from the pixel shader and go with 1.
        context.SetConstantBuffers(buffers, shader->m_uBufferSlots, 0);
        IShaderResourceView* views[kViewSlots] = {};
        if (shader->m_iDiffuseSlot >= 0) views[shader->m_iDiffuseSlot] = m_pDiffuse.Get();
        if (shader->m_iLifetimeSlot >= 0) views[shader->m_iLifetimeSlot] = m_pLifetime.Get();
        context.SetShaderResources(views, shader->m_uResourceSlots, 1);
        CSamplerState* samplers[2] = {shader->m_apSamplers[0].Get(), shader->m_apSamplers[1].Get()};
        context.SetSamplers(samplers, 2, 1);
        const u32 n = m_uWritten;
        // Two triangles and four vertices a particle, offset by the base vertex. For 50 particles
        // starting at 100 that is 100 triangles from vertex 400 over 200 vertices.
        context.Draw(4, shader->m_pLayout.Get(), system->GetIndexBuffer(),
                     system->GetVertexBuffer(system->GetCurrentBuffer()), 0, 2 * n, 4 * m_uFirstParticle, 4 * n);
    }
    m_bBusy.store(0);
}
