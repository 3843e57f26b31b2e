/*
 * Turns descriptions of render state into stored values. CTotalState gathers blend, rasterizer and
 * depth descriptions with their hashes, from the caller or from the device's presets, and
 * CSamplerState translates a description into GL filters. CInputLayout first packs the declared
 * vertex elements into streams, then ties them to a shader's inputs and drops those without a
 * location. The Semantic functions translate between semantic names, slots and name hashes.
 */
#include "render/resources/render_states.h"

#include "core/device/device.h"
#include "render/shaders/shader.h"
#include "render/system/render_device.h"

ENGINE_REGISTER_TYPE(CBlendState, &IRenderResource::s_TypeInfo, 1, &MakeNothing, &DeclareNoFields);
ENGINE_REGISTER_TYPE(CRasterizerState, &IRenderResource::s_TypeInfo, 1, &MakeNothing, &DeclareNoFields);
ENGINE_REGISTER_TYPE(CDepthState, &IRenderResource::s_TypeInfo, 1, &MakeNothing, &DeclareNoFields);
ENGINE_REGISTER_TYPE(CTotalState, &IRenderResource::s_TypeInfo, 1, &MakeNothing, &DeclareNoFields);
ENGINE_REGISTER_TYPE(CSamplerState, &IRenderResource::s_TypeInfo, 1, &MakeNothing, &DeclareNoFields);
ENGINE_REGISTER_TYPE(CInputLayout, &IRenderResource::s_TypeInfo, 1, &MakeNothing, &DeclareNoFields);

void CTotalState::Set(CRenderDevice* device, u32 blendPreset, u32 rasterizerPreset, u32 depthPreset,
                      const SBlendDesc* blend, const SRasterizerDesc* rasterizer, const SDepthStencilDesc* depth) {
    // Blend, rasterizer and depth are each chosen on their own: the caller's description wins,
    // then a preset that is in range and present. With neither, the part and its hash keep their
    // earlier values.
    Pointer<CRenderDevice> dev(device ? device : CRenderDevice::Current());
    if (blend) {
        m_blend = *blend;
        m_uBlendHash = DescHash(m_blend);
    } else if (dev && blendPreset < CRenderDevice::kBlendPresets && dev->m_aBlendPresets[blendPreset]) {
        m_blend = dev->m_aBlendPresets[blendPreset]->m_desc;
        m_uBlendHash = dev->m_aBlendPresets[blendPreset]->m_uHash;
    }
    if (rasterizer) {
        m_rasterizer = *rasterizer;
        m_uRasterizerHash = DescHash(m_rasterizer);
    } else if (dev && rasterizerPreset < CRenderDevice::kRasterizerPresets &&
               dev->m_aRasterizerPresets[rasterizerPreset]) {
        m_rasterizer = dev->m_aRasterizerPresets[rasterizerPreset]->m_desc;
        m_uRasterizerHash = dev->m_aRasterizerPresets[rasterizerPreset]->m_uHash;
    }
    if (depth) {
        m_depth = *depth;
        m_uDepthHash = DescHash(m_depth);
    } else if (dev && depthPreset < CRenderDevice::kDepthPresets && dev->m_aDepthPresets[depthPreset]) {
        m_depth = dev->m_aDepthPresets[depthPreset]->m_desc;
        m_uDepthHash = dev->m_aDepthPresets[depthPreset]->m_uHash;
    }
}

void CSamplerState::Set(CRenderDevice*, const SSamplerDesc& desc) {
    // The index reads as three bits: 4 for linear minification, 2 for linear magnification, 1 for
    // linear blending between mip levels. Filter 5 is 4 + 1, so it gives GL_LINEAR_MIPMAP_LINEAR
    // and GL_NEAREST.
    static const i32 kFilters[8][2] = {
        {GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST}, {GL_NEAREST_MIPMAP_LINEAR, GL_NEAREST},
        {GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR},  {GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR},
        {GL_LINEAR_MIPMAP_NEAREST, GL_NEAREST},  {GL_LINEAR_MIPMAP_LINEAR, GL_NEAREST},
        {GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR},   {GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR},
    };
    m_iWrapU = i32(desc.uWrapU);
    m_iWrapV = i32(desc.uWrapV);
    m_uMaxAnisotropy = desc.uMaxAnisotropy < 1 ? 1 : desc.uMaxAnisotropy;
    if (desc.uFilter < 8) {
        m_iMinFilter = kFilters[desc.uFilter][0];
        m_iMagFilter = kFilters[desc.uFilter][1];
    } else {
        m_iMinFilter = -1;
        m_iMagFilter = -1;
    }
    // Comes last so that tier 1 replaces whichever minification filter was chosen above, even the
    // -1 of an out-of-range filter; magnification stays as chosen.
    if (Device::GetTier() == 1)
        m_iMinFilter = GL_LINEAR_MIPMAP_NEAREST;
}

namespace {
struct SElementType {
    u32 glType;
    u32 components;
    u32 bytes;
    u32 normalised;
};
// Indexed by type code, so the rows must keep the order of the codes. The one normalised row makes
// a byte of 255 read as 1.0 in the shader.
const SElementType kElementTypes[11] = {
    {GL_FLOAT, 1, 4, 0},         {GL_FLOAT, 2, 8, 0}, {GL_FLOAT, 3, 12, 0}, {GL_FLOAT, 4, 16, 0},
    {GL_UNSIGNED_BYTE, 4, 4, 1}, {GL_SHORT, 1, 2, 0}, {GL_SHORT, 2, 4, 0},  {GL_SHORT, 3, 6, 0},
    {GL_SHORT, 4, 8, 0},         {GL_UNSIGNED_INT, 1, 4, 0}, {GL_UNSIGNED_INT, 1, 4, 0},
};
const u32 kSemanticHashes[8] = {
    HashName("POSITION").Value(), HashName("NORMAL").Value(),   HashName("TEXCOORD").Value(),
    HashName("TANGENT").Value(),  HashName("BINORMAL").Value(), HashName("COLOR").Value(),
    0,                            0,
};
}  // namespace

u32 Semantic::SlotOf(const char* name) {
    const u32 h = HashName(name).Value();
    for (u32 i = 0; i < 8; ++i)
        if (kSemanticHashes[i] == h)
            return i;
    return 1;
}

u32 Semantic::HashOf(u32 slot) { return slot < 8 ? kSemanticHashes[slot] : 0; }

void CInputLayout::AddElement(u32 typeCode, u32 semantic, u32 semanticIndex, u32 stream) {
    if (typeCode >= VERTEX_ELEMENT_END || stream >= kMaxStreams)
        return;
    const SElementType& t = kElementTypes[typeCode];
    // Elements sit back to back in their stream: three floats, then two floats, get offsets 0 and
    // 12 and leave the stream size at 20.
    const u32 offset = m_aStreamSize[stream];
    m_aStreamSize[stream] += t.bytes;
    // Past kMaxElements an element is not stored, but its bytes and its count still add up, so the
    // stream size covers the full vertex.
    if (m_uStoredCount < kMaxElements) {
        SInputElement& e = m_aElements[m_uStoredCount++];
        e = SInputElement();
        e.uGLType = t.glType;
        e.uComponents = t.components;
        e.bNormalised = t.normalised;
        e.uOffset = offset;
        e.uSemantic = semantic;
        e.uSemanticIndex = semanticIndex;
    }
    ++m_uElementCount;
}

void CInputLayout::Initialise(const CShader* program, const SVertexDeclEntry* declaration) {
    for (const SVertexDeclEntry* d = declaration; d && d->uType != VERTEX_ELEMENT_END; ++d)
        AddElement(d->uType, d->uSemantic, d->uSemanticIndex, d->uStream);
    if (program) {
        // For a vertex input, m_uCount is matched against the semantic and m_uOffset against the
        // semantic index; both have to agree before an element takes the input's location.
        for (const SShaderConstant* input : program->m_aVertexInputs)
            for (u32 i = 0; i < m_uStoredCount; ++i)
                if (m_aElements[i].uSemantic == input->m_uCount && m_aElements[i].uSemanticIndex == input->m_uOffset)
                    m_aElements[i].iLocation = input->m_iLocation;
    }
    // Closes the gaps in place and in order: locations 0, -1, 2 keep the first and third elements.
    // Offsets and stream sizes stay as they were, because a dropped element still takes up room in
    // the vertex data.
    u32 kept = 0;
    for (u32 i = 0; i < m_uStoredCount; ++i)
        if (m_aElements[i].iLocation >= 0)
            m_aElements[kept++] = m_aElements[i];
    m_uStoredCount = kept;
    m_uElementCount = kept;
}
