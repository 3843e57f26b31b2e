#pragma once
// Mesh materials: how the components of a model are drawn. A material is
// read from the model file's material record and parameter block; it keeps
// its shaders, the texture indices it uses, its state indices and ready
// images of the constant buffers its parameters fill.
#include "render/resources/texture.h"
#include "render/shaders/data_provider.h"
#include "render/shaders/shader.h"

#include <string>
#include <vector>

// One texture of a model, shared by its materials.
struct SModelTextureEntry {
    u32 uResourceHash = 0;
    Pointer<CTexture> pTexture;
    u32 uSamplerHash = 0;
    u32 uWrapS = 0x812F;
    u32 uWrapT = 0x812F;
};

// A parameter of a material's block, decoded from the file.
struct SMaterialParameter {
    u32 uNameHash = 0;
    std::vector<f32> values;
};

// The 320-byte material record, decoded.
struct SMaterialRecord {
    static constexpr u32 kSize = 320;
    static constexpr u32 kIndexBytes = 12;
    char szName[33] = {};
    i32 iTextureCount = 0;
    i8 aiTextureIndices[kIndexBytes] = {};
    u32 uFlags = 0;
    i8 iBlendSelector = 0;
    u32 uNameHash = 0;
    char szPixelShader[129] = {};
    char szVertexShader[129] = {};

    // From exactly kSize little-endian bytes.
    static SMaterialRecord Decode(const u8* bytes);
};

struct SMaterialStates {
    u8 uBlend = 0;
    u8 uDepth = 3;
    u8 uCull = 1;
    u8 bBlended = 0;
    u8 bShared = 1;
};

namespace MaterialFlags {
enum : u32 {
    kBlended = 0x002,
    kCullBoth = 0x010,  // cull index 2
    kCullNone = 0x020,  // cull index 0
    kDepthA = 0x080,
    kDepthB = 0x100,
    kPerInstance = 0x200,
};
SMaterialStates Decode(u32 flags, i8 blendSelector);
}  // namespace MaterialFlags

// Finding assets already loaded by name: the shader and texture assets,
// unless a finder is installed in their place (tools, tests).
namespace MaterialAssets {
using ShaderFinder = Pointer<CShader> (*)(const char* assetName);
using TextureFinder = Pointer<CTexture> (*)(const char* assetName);
void SetShaderFinder(ShaderFinder finder);
void SetTextureFinder(TextureFinder finder);
Pointer<CShader> FindShader(const char* assetName);
Pointer<CTexture> FindTexture(const char* assetName);
}  // namespace MaterialAssets

class CRenderContext;
class CRenderDevice;
class CMeshMaterialInstance;

// A constant buffer filled from a material image; named by hash, since a
// buffer that neither shader declares has no name text to give.
class CMaterialConstants final : public CDataProviderConstantBufferBase {
    ENGINE_TYPE(CMaterialConstants)
public:
    void InitFromImage(CRenderDevice* device, u32 nameHash, const void* data, u32 size);
    u32 GetNameHash() const { return m_uNameHash; }
};

class CMeshMaterial : public IRenderResource {
    ENGINE_TYPE(CMeshMaterial)
public:
    static constexpr u32 kMaxTextureIndices = 8;
    static constexpr u32 kMaxBuffers = 64;

    struct SConstantImage {
        std::vector<u8> data;
        u32 uBufferHash = 0;
    };

    // Builds a material from its record; false (with the reason in error)
    // when the record names a texture the model does not have.
    bool Read(const SMaterialRecord& record, const std::vector<SMaterialParameter>& parameters,
              const std::vector<SModelTextureEntry>& textures, std::string& error);
    // Sizes and fills the constant-buffer images from the shaders'
    // reflection tables.
    void BuildImages(const std::vector<SMaterialParameter>& parameters);
    // A drawable instance of the material over the model's textures.
    Pointer<CMeshMaterialInstance> CreateInstance(CRenderDevice* device,
                                                  const std::vector<SModelTextureEntry>& textures, u32 context = 0);

    Pointer<CShader> m_pVertexShader;
    Pointer<CShader> m_pPixelShader;
    u32 m_uNameHash = 0;
    u8 m_uBlendIndex = 0;
    u8 m_uDepthIndex = 3;
    u8 m_uCullIndex = 1;
    u8 m_bBlended = 0;
    u8 m_bEmissive = 0;
    u8 m_bEmissiveMapped = 0;
    u8 m_bSharedInstance = 1;
    std::vector<SConstantImage> m_images;
    u8 m_aTextureIndices[kMaxTextureIndices] = {};
    u32 m_uTextureIndexCount = 0;
};

class CMeshMaterialInstance : public IRenderResource {
    ENGINE_TYPE(CMeshMaterialInstance)
public:
    ~CMeshMaterialInstance() override;
    // Makes the state and the shaders current; pass is the side the shader
    // bindings are read from; frame: the drawn object's own provider, asked
    // for what the material does not bind. alternative: the alternative
    // pass's set.
    void Bind(CRenderContext& context, u32 pass, IDataProvider* frame = nullptr, bool alternative = false);

    Pointer<CMaterialConstants> m_pMaterialBuffer;
    u32 m_uNameHash = 0;
    u32 m_uPassMask = 1;
    Pointer<CShaderInstance> m_pVertexInstance;
    Pointer<CShaderInstance> m_pPixelInstance;
    Pointer<CShaderInstance> m_pAltVertexInstance;
    Pointer<CShaderInstance> m_pAltPixelInstance;
    Pointer<CTotalState> m_pAltTotalState;
    Pointer<CTotalState> m_pTotalState;
    Pointer<CDataProviderResourceArray> m_pResources;
    Pointer<CDataProviderSamplerArray> m_pSamplers;
    std::vector<Pointer<CMaterialConstants>> m_buffers;
    u8 m_bBlended = 0;
    u8 m_bEmissive = 0;
    u8 m_bEmissiveMapped = 0;
    u8 m_bShared = 0;
    Pointer<CMeshMaterial> m_pMaterial;
};
