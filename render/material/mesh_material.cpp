#include "render/material/mesh_material.h"

#include "core/hash/hash_name.h"
#include "render/material/le_read.h"

#include <algorithm>
#include <cstring>

ENGINE_REGISTER_TYPE(CMeshMaterial, &IRenderResource::s_TypeInfo, 1, MakeNothing, DeclareNoFields);

namespace {

MaterialAssets::ShaderFinder s_shaderFinder = nullptr;
MaterialAssets::TextureFinder s_textureFinder = nullptr;

const SMaterialParameter* FindParameter(const std::vector<SMaterialParameter>& params, u32 hash) {
    for (const SMaterialParameter& p : params)
        if (p.uNameHash == hash) return &p;
    return nullptr;
}

bool DeclaresBuffer(const CShader* shader, u32 hash) {
    if (!shader) return false;
    for (const SShaderConstant& c : shader->m_aConstants)
        if (c.m_eKind == SHADER_CONSTANT_BUFFER && c.m_uNameHash == hash) return true;
    return false;
}

u32 Extent(const SShaderConstant& c) { return c.m_uCount * c.m_uRows + (c.m_uOffset + 15) / 16; }

}  // namespace

SMaterialRecord SMaterialRecord::Decode(const u8* b) {
    SMaterialRecord r;
    LeRead::Name(b, 32, r.szName);
    r.iTextureCount = LeRead::I32(b + 0x20);
    for (u32 i = 0; i < kIndexBytes; ++i) r.aiTextureIndices[i] = i8(b[0x24 + i]);
    r.uFlags = LeRead::U32(b + 0x30);
    r.iBlendSelector = i8(b[0x34]);
    r.uNameHash = LeRead::U32(b + 0x38);
    LeRead::Name(b + 0x40, 128, r.szPixelShader);
    LeRead::Name(b + 0xC0, 128, r.szVertexShader);
    return r;
}

SMaterialStates MaterialFlags::Decode(u32 flags, i8 selector) {
    SMaterialStates s;
    if (flags & kBlended) {
        s.bBlended = 1;
        s.uBlend = selector == 0 ? 2 : (selector == 1 ? 1 : 0);
    }
    s.uCull = (flags & kCullBoth) ? 2 : ((flags & kCullNone) ? 0 : 1);
    const bool a = (flags & kDepthA) != 0, b = (flags & kDepthB) != 0;
    s.uDepth = (a && b) ? 0 : (a ? 2 : (b ? 1 : 3));
    s.bShared = (flags & kPerInstance) ? 0 : 1;
    return s;
}

void MaterialAssets::SetShaderFinder(ShaderFinder finder) { s_shaderFinder = finder; }
void MaterialAssets::SetTextureFinder(TextureFinder finder) { s_textureFinder = finder; }
Pointer<CShader> MaterialAssets::FindShader(const char* name) {
    return (s_shaderFinder && name && *name) ? s_shaderFinder(name) : Pointer<CShader>();
}
Pointer<CTexture> MaterialAssets::FindTexture(const char* name) {
    return (s_textureFinder && name && *name) ? s_textureFinder(name) : Pointer<CTexture>();
}

bool CMeshMaterial::Read(const SMaterialRecord& rec, const std::vector<SMaterialParameter>& params,
                         const std::vector<SModelTextureEntry>& textures, std::string& error) {
    static const u32 kEmissiveMap = HashName("emissiveMap").Value();
    static const u32 kEmissive = HashName("m_afEmissive").Value();
    // The record holds 12 index bytes; a count beyond them, or an index
    // outside the model's texture table, names a texture that is not there.
    if (rec.iTextureCount > i32(SMaterialRecord::kIndexBytes)) {
        error = "material \"" + std::string(rec.szName) + "\" lists " + std::to_string(rec.iTextureCount) +
                " textures, more than its record holds";
        return false;
    }
    for (i32 k = 0; k < rec.iTextureCount; ++k) {
        const i32 index = rec.aiTextureIndices[k];
        if (index < 0 || u32(index) >= textures.size()) {
            error = "material \"" + std::string(rec.szName) + "\" uses texture " + std::to_string(index) +
                    " of a table of " + std::to_string(textures.size());
            return false;
        }
        if (m_uTextureIndexCount < kMaxTextureIndices) m_aTextureIndices[m_uTextureIndexCount++] = u8(index);
        if (textures[u32(index)].uResourceHash == kEmissiveMap) m_bEmissive = m_bEmissiveMapped = 1;
    }
    if (const SMaterialParameter* p = FindParameter(params, kEmissive)) {
        f32 sum = 0;
        for (u32 i = 0; i < 3 && i < p->values.size(); ++i) sum += p->values[i];
        if (sum > 0) m_bEmissive = 1;
    }
    m_pVertexShader = MaterialAssets::FindShader(rec.szVertexShader);
    m_pPixelShader = MaterialAssets::FindShader(rec.szPixelShader);
    BuildImages(params);
    const SMaterialStates s = MaterialFlags::Decode(rec.uFlags, rec.iBlendSelector);
    m_uBlendIndex = s.uBlend;
    m_bBlended = s.bBlended;
    m_uCullIndex = s.uCull;
    m_uDepthIndex = s.uDepth;
    m_bSharedInstance = s.bShared;
    m_uNameHash = rec.uNameHash ? rec.uNameHash : HashName(rec.szName).Value();
    return true;
}

void CMeshMaterial::BuildImages(const std::vector<SMaterialParameter>& params) {
    struct SPair {
        u32 hash, size;
    };
    SPair table[kMaxBuffers];
    u32 count = 0;
    for (const CShader* shader : {m_pPixelShader.Get(), m_pVertexShader.Get()}) {
        if (!shader) continue;
        for (const SShaderConstant& c : shader->m_aConstants) {
            if (c.m_eKind != SHADER_CONSTANT_VARIABLE || !FindParameter(params, c.m_uNameHash)) continue;
            SPair* found = nullptr;
            for (u32 i = 0; i < count; ++i)
                if (table[i].hash == c.m_uParentHash) found = &table[i];
            if (found) {
                found->size = std::max(found->size, Extent(c));
                continue;
            }
            if (count == kMaxBuffers) continue;
            SPair& p = table[count++];
            p = {c.m_uParentHash, c.m_uCount * c.m_uRows};
            if (DeclaresBuffer(shader, p.hash)) {
                u32 largest = 0;
                for (const SShaderConstant& v : shader->m_aConstants)
                    if (v.m_eKind == SHADER_CONSTANT_VARIABLE && v.m_uParentHash == p.hash)
                        largest = std::max(largest, Extent(v));
                p.size = largest;
            }
        }
    }
    m_images.resize(count);
    for (u32 i = 0; i < count; ++i) {
        SConstantImage& image = m_images[i];
        image.uBufferHash = table[i].hash;
        image.data.assign(size_t(table[i].size) * 16, 0);
        for (const CShader* shader : {m_pPixelShader.Get(), m_pVertexShader.Get()}) {
            if (!shader) continue;
            for (const SShaderConstant& c : shader->m_aConstants) {
                if (c.m_eKind != SHADER_CONSTANT_VARIABLE || c.m_uParentHash != image.uBufferHash) continue;
                const SMaterialParameter* p = FindParameter(params, c.m_uNameHash);
                if (!p || c.m_uOffset >= image.data.size()) continue;
                size_t n = size_t(c.m_uCount) * c.m_uRows * 16;
                n = std::min(n, p->values.size() * sizeof(f32));
                n = std::min(n, image.data.size() - c.m_uOffset);
                std::memcpy(image.data.data() + c.m_uOffset, p->values.data(), n);
            }
        }
    }
}
