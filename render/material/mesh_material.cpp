/*
 * Turns a decoded material record and its parameter values into a CMeshMaterial, and that material
 * into instances a context can bind. Read checks the texture indices, finds the shaders,
 * translates the flags and has BuildImages lay the parameters out as constant-buffer bytes.
 * CreateInstance wraps those bytes, the textures and the samplers in providers that both shader
 * stages share, and Bind hands the result to the context. Read has to succeed before
 * CreateInstance, which works from the fields it fills. Asset lookups go through two file-wide
 * finder pointers, so installing a finder affects later lookups by all materials.
 */
#include "render/material/mesh_material.h"

#include "core/hash/hash_name.h"
#include "render/asset/shader_asset.h"
#include "render/asset/texture_asset.h"
#include "render/context/render_context.h"
#include "render/material/le_read.h"
#include "render/system/render_device.h"

#include <algorithm>
#include <cstring>

ENGINE_REGISTER_TYPE(CMeshMaterial, &IRenderResource::s_TypeInfo, 1, MakeNothing, DeclareNoFields);
ENGINE_REGISTER_TYPE(CMeshMaterialInstance, &IRenderResource::s_TypeInfo, 1, MakeNothing, DeclareNoFields);
ENGINE_REGISTER_TYPE(CMaterialConstants, &CDataProviderConstantBufferBase::s_TypeInfo, 1, MakeNothing,
                     DeclareNoFields);

namespace {

MaterialAssets::ShaderFinder s_shaderFinder = nullptr;
MaterialAssets::TextureFinder s_textureFinder = nullptr;

// With duplicate hashes the first parameter wins; null means the material sets no such value. The
// pointer leads into the caller's vector.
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

// End of a variable in 16-byte registers, with a start inside a register rounded up. A 4-row
// matrix at byte 32 gives 4 + 47 / 16 = 6. A one-row value at byte 4 gives 1 + 1 = 2, one more
// than it touches, so the result can be too large but not too small.
u32 Extent(const SShaderConstant& c) { return c.m_uCount * c.m_uRows + (c.m_uOffset + 15) / 16; }

}  // namespace

// Reads fixed offsets without a length check, so b must hold all kSize bytes: the vertex shader
// name ends at 0xC0 + 128 = 320.
SMaterialRecord SMaterialRecord::Decode(const u8* b) {
    SMaterialRecord r;
    LeRead::Name(b, 32, r.szName);
    r.iTextureCount = LeRead::I32(b + 0x20);
    // The bytes are sign-extended, so 0xFF becomes -1, which Read rejects when it lies within the
    // texture count. Usable indices stop at 127.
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
        // Selector 0 gives blend index 2, 1 gives 1 and other values give 0. An unblended material
        // also has index 0, so bBlended is what tells the two apart.
        s.uBlend = selector == 0 ? 2 : (selector == 1 ? 1 : 0);
    }
    s.uCull = (flags & kCullBoth) ? 2 : ((flags & kCullNone) ? 0 : 1);
    const bool a = (flags & kDepthA) != 0, b = (flags & kDepthB) != 0;
    // Both depth bits give 0, kDepthA alone 2, kDepthB alone 1 and neither 3. Flags 0x082, for
    // example, mean blended, depth index 2, cull index 1 and a shared instance.
    s.uDepth = (a && b) ? 0 : (a ? 2 : (b ? 1 : 3));
    s.bShared = (flags & kPerInstance) ? 0 : 1;
    return s;
}

void MaterialAssets::SetShaderFinder(ShaderFinder finder) { s_shaderFinder = finder; }
void MaterialAssets::SetTextureFinder(TextureFinder finder) { s_textureFinder = finder; }
Pointer<CShader> MaterialAssets::FindShader(const char* name) {
    // An empty name does not reach the finder. The null result is allowed: BuildImages and
    // CreateInstance skip a shader that is null.
    if (!name || !*name) return Pointer<CShader>();
    return s_shaderFinder ? s_shaderFinder(name) : ShaderAsset::Find(name);
}
Pointer<CTexture> MaterialAssets::FindTexture(const char* name) {
    if (!name || !*name) return Pointer<CTexture>();
    return s_textureFinder ? s_textureFinder(name) : TextureAsset::Find(name);
}

// Expects a fresh material, because texture indices are appended and the emissive flags are set
// but not cleared here. After a false return some of them may already be stored.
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
        // At most 8 indices are kept although a record can list 12. Later ones are still
        // range-checked and can still mark the material emissive, but CreateInstance does not see
        // them.
        if (m_uTextureIndexCount < kMaxTextureIndices) m_aTextureIndices[m_uTextureIndexCount++] = u8(index);
        if (textures[u32(index)].uResourceHash == kEmissiveMap) m_bEmissive = m_bEmissiveMapped = 1;
    }
    if (const SMaterialParameter* p = FindParameter(params, kEmissive)) {
        f32 sum = 0;
        for (u32 i = 0; i < 3 && i < p->values.size(); ++i) sum += p->values[i];
        if (sum > 0) m_bEmissive = 1;
    }
    // Both shaders must be in place before BuildImages, which sizes the buffers from their
    // constant tables.
    m_pVertexShader = MaterialAssets::FindShader(rec.szVertexShader);
    m_pPixelShader = MaterialAssets::FindShader(rec.szPixelShader);
    BuildImages(params);
    const SMaterialStates s = MaterialFlags::Decode(rec.uFlags, rec.iBlendSelector);
    m_uBlendIndex = s.uBlend;
    m_bBlended = s.bBlended;
    m_uCullIndex = s.uCull;
    m_uDepthIndex = s.uDepth;
    m_bSharedInstance = s.bShared;
    // A record with hash 0 takes the hash of its name, so it can still be found by hash.
    m_uNameHash = rec.uNameHash ? rec.uNameHash : HashName(rec.szName).Value();
    return true;
}

// Works in two passes: the first collects the buffers that parameters touch, with their sizes in
// registers, and the second copies the values in. With neither shader found, m_images ends up
// empty.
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
            // A buffer already listed, by this shader or the one before, grows to fit the
            // variable, so both stages share one image per buffer hash.
            if (found) {
                found->size = std::max(found->size, Extent(c));
                continue;
            }
            if (count == kMaxBuffers) continue;
            SPair& p = table[count++];
            p = {c.m_uParentHash, c.m_uCount * c.m_uRows};
            // When this shader declares the buffer, the size covers all its variables there, not
            // just those with parameters. A parameter at byte 0 beside an unset 4-row matrix at
            // byte 16 gives 4 + 1 = 5 registers, an 80-byte image.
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
                // The copy is cut to the smallest of the variable's registers, the values supplied
                // and the room left in the image. Three floats for a one-row variable copy 12
                // bytes and leave the last 4 zero.
                size_t n = size_t(c.m_uCount) * c.m_uRows * 16;
                n = std::min(n, p->values.size() * sizeof(f32));
                n = std::min(n, image.data.size() - c.m_uOffset);
                std::memcpy(image.data.data() + c.m_uOffset, p->values.data(), n);
            }
        }
    }
}

void CMaterialConstants::InitFromImage(CRenderDevice* device, u32 nameHash, const void* data, u32 size) {
    Init(device, "", data, size);
    // Assigned after Init so that this hash is the one that stands; the buffer is then allocated
    // under it.
    m_uNameHash = nameHash;
    if (m_pBuffer) m_pBuffer->Allocate(device, m_uRecordSize, nameHash, nullptr);
}

Pointer<CMeshMaterialInstance> CMeshMaterial::CreateInstance(CRenderDevice* device,
                                                             const std::vector<SModelTextureEntry>& textures,
                                                             u32 context) {
    static const u32 kMaterial = HashName("Material").Value();
    static const u32 kEmissive = HashName("m_afEmissive").Value();
    static const u32 kEmissiveMap = HashName("emissiveMap").Value();
    static const u32 kDiffuseSampler = HashName("SAMPLER_diffuseMap").Value();
    Pointer<CMeshMaterialInstance> inst = RenderResource::Create<CMeshMaterialInstance>();
    if (!inst) return inst;
    inst->m_pMaterial = this;
    inst->m_uNameHash = m_uNameHash;
    inst->m_bBlended = m_bBlended;
    inst->m_bShared = m_bSharedInstance;
    inst->m_bEmissive = m_bEmissive;
    inst->m_bEmissiveMapped = m_bEmissiveMapped;
    inst->m_uPassMask = 1;
    inst->m_pVertexInstance = RenderResource::Create<CShaderInstance>();
    inst->m_pPixelInstance = RenderResource::Create<CShaderInstance>();
    inst->m_pVertexInstance->SetShader(m_pVertexShader.Get());
    inst->m_pPixelInstance->SetShader(m_pPixelShader.Get());
    inst->m_pResources = RenderResource::Create<CDataProviderResourceArray>();
    inst->m_pSamplers = RenderResource::Create<CDataProviderSamplerArray>();
    for (const SConstantImage& image : m_images) {
        Pointer<CMaterialConstants> provider = RenderResource::Create<CMaterialConstants>();
        provider->InitFromImage(device, image.uBufferHash, image.data.data(), u32(image.data.size()));
        // Both stages get the same provider, so a change to it reaches both.
        inst->m_pPixelInstance->AddProvider(provider.Get(), context);
        inst->m_pVertexInstance->AddProvider(provider.Get(), context);
        if (image.uBufferHash == kMaterial) inst->m_pMaterialBuffer = provider;
        for (const CShader* shader : {m_pPixelShader.Get(), m_pVertexShader.Get()}) {
            if (!shader) continue;
            for (const SShaderConstant& c : shader->m_aConstants) {
                // The + 12 keeps the three-float read inside the image: in a 16-byte image offset
                // 4 passes and offset 8 does not.
                if (c.m_eKind != SHADER_CONSTANT_VARIABLE || c.m_uNameHash != kEmissive ||
                    c.m_uParentHash != image.uBufferHash || c.m_uOffset + 12 > image.data.size())
                    continue;
                f32 v[3];
                std::memcpy(v, image.data.data() + c.m_uOffset, sizeof(v));
                // Squares let negative components count too: {-1, 0, 0.5} gives 1.25 here, while
                // the plain sum in Read would be -0.5.
                if (v[0] * v[0] + v[1] * v[1] + v[2] * v[2] > 0) inst->m_bEmissive = 1;
            }
        }
        inst->m_buffers.push_back(provider);
    }
    inst->m_pPixelInstance->AddProvider(inst->m_pResources.Get(), context);
    inst->m_pPixelInstance->AddProvider(inst->m_pSamplers.Get(), context);
    inst->m_pVertexInstance->AddProvider(inst->m_pResources.Get(), context);
    inst->m_pVertexInstance->AddProvider(inst->m_pSamplers.Get(), context);
    inst->m_pTotalState = RenderResource::Create<CTotalState>();
    inst->m_pTotalState->Set(device, m_uBlendIndex, m_uCullIndex, m_uDepthIndex, nullptr, nullptr, nullptr);
    if (const CShader* ps = m_pPixelShader.Get()) {
        for (const SShaderConstant* slot : ps->m_aResources) {
            for (u32 t = 0; t < textures.size(); ++t) {
                bool used = false;
                // A texture counts when this material lists its index, so one with the same
                // resource hash that belongs to another material of the model is passed over.
                for (u32 k = 0; k < m_uTextureIndexCount; ++k) used |= m_aTextureIndices[k] == t;
                if (used && textures[t].uResourceHash == slot->m_uNameHash) {
                    inst->m_pResources->SetResourceByHash(slot->m_uNameHash, textures[t].pTexture.Get(), context);
                    break;
                }
                if (slot->m_uNameHash == kEmissiveMap) inst->m_bEmissive = inst->m_bEmissiveMapped = 1;
            }
        }
        for (const SShaderConstant* slot : ps->m_aSamplers) {
            // The first table entry with a matching sampler hash supplies the wrap modes; the
            // break keeps a later duplicate from replacing it.
            for (const SModelTextureEntry& t : textures) {
                if (t.uSamplerHash != slot->m_uNameHash) continue;
                Pointer<CSamplerState> sampler = RenderResource::Create<CSamplerState>();
                SSamplerDesc desc;
                desc.uFilter = 7;
                desc.uWrapU = t.uWrapS;
                desc.uWrapV = t.uWrapT;
                desc.uMaxAnisotropy = slot->m_uNameHash == kDiffuseSampler ? 16 : 1;
                sampler->Set(device, desc);
                inst->m_pSamplers->SetSamplerByHash(slot->m_uNameHash, sampler.Get(), context);
                break;
            }
        }
    }
    return inst;
}

// This order replaces the reverse order of declaration the language would use. The shader
// instances go before m_buffers, so the constant buffers outlive them.
CMeshMaterialInstance::~CMeshMaterialInstance() {
    m_pMaterial.Reset();
    m_pSamplers.Reset();
    m_pResources.Reset();
    m_pTotalState.Reset();
    m_pAltTotalState.Reset();
    m_pVertexInstance.Reset();
    m_pPixelInstance.Reset();
    m_pAltVertexInstance.Reset();
    m_pAltPixelInstance.Reset();
    m_buffers.clear();
    m_pMaterialBuffer.Reset();
}

void CMeshMaterialInstance::Bind(CRenderContext& context, u32 pass, IDataProvider* frame, bool alternative) {
    // The two sets are not mixed: an alternative pass takes its state and shaders from the m_pAlt
    // members without falling back to the ordinary ones.
    if (!alternative) {
        context.SetTotalState(m_pTotalState.Get());
        context.SetShaderInstances(m_pVertexInstance.Get(), m_pPixelInstance.Get(), nullptr, nullptr, nullptr, true,
                                   pass, frame);
    } else {
        context.SetTotalState(m_pAltTotalState.Get());
        context.SetShaderInstances(m_pAltVertexInstance.Get(), m_pAltPixelInstance.Get(), nullptr, nullptr, nullptr,
                                   true, pass, frame);
    }
}
