#include "render/particle/particle_renderer.h"

#include <cmath>
#include <cstring>
#include <vector>

ENGINE_REGISTER_TYPE(CParticleRenderer, &IResource::s_TypeInfo, 1, MakeNothing, DeclareNoFields);
ENGINE_REGISTER_TYPE(CParticleSystemRenderer, &IRenderResource::s_TypeInfo, 1, MakeNothing, DeclareNoFields);

u32 ParticleIndices::IndexSize(u32 maxParticles) { return u64(maxParticles) * 6 < 65536 ? 2 : 4; }

void ParticleIndices::Build(u32 maxParticles, u32 indexSize, void* out) {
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
    m_uIndexSize = ParticleIndices::IndexSize(largest);
    if (!device) return;
    std::vector<u8> indices(size_t(largest) * 6 * m_uIndexSize);
    ParticleIndices::Build(largest, m_uIndexSize, indices.data());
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
        m_uMaxParticles = emitter->GetCapacity();
        m_uType = emitter->Template()->m_eParticleType;
    }
}

void CParticleRenderer::SetMirror(const f32 m[16]) {
    std::memcpy(m_afMirror, m, sizeof(m_afMirror));
    m_bMirrored = 1;
}

void CParticleRenderer::WriteVertices(SParticleVertex* base) {
    m_bBusy.store(1);
    m_uWritten = 0;
    CParticleEmitter* e = m_pEmitter;
    if (!e || !m_pSystem || !(m_fFade > 0.0f) || e->GetLiveCount() == 0 || !base) {
        m_bBusy.store(0);
        return;
    }
    const u32 live = e->GetLiveCount();
    const u32 n = live < m_uMaxParticles ? live : m_uMaxParticles;
    SParticleVertex* out = base + size_t(m_uFirstParticle) * 4;
    const CParticleEmitterTemplate& t = *e->Template();
    const f32 step = t.m_iTextureLength >= 2 ? 1.0f / f32(t.m_iTextureLength) : 1.0f;
    const bool billboard = m_uType == PARTICLE_BILLBOARDED || m_uType == PARTICLE_OVERDRAW_BILLBOARDED;
    const SParticleRenderRecord* records = e->RenderRecords();
    for (u32 i = 0; i < n; ++i, out += 4) {
        const SParticleRenderRecord& r = records[i];
        const f32 a = f32(r.aColour[3]) * m_fFade;
        const u8 colour[4] = {r.aColour[0], r.aColour[1], r.aColour[2], u8(a > 255.0f ? 255 : u32(a))};
        const f32 u0 = r.fFrame * step, u1 = (r.fFrame + 1.0f) * step;
        const f32 sx = r.fSizeX, sy = r.fSizeY;
        const f32 corners[4][4] = {{-sx, -sy, u0, 0}, {sx, -sy, u1, 0}, {-sx, sy, u0, 1}, {sx, sy, u1, 1}};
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
    m_uWritten = n;
    m_bBusy.store(0);
}
