#pragma once
// Fixed-function state: blend, depth-stencil, rasterizer and sampler
// descriptions holding GL enum values, the state objects that carry them,
// and input layouts. A description's identity is the CRC-32 of its bytes,
// so the records have explicit padding and start zeroed.
#include "render/resources/render_resource.h"

#include <GLES3/gl3.h>

class CRenderDevice;
class CShader;

struct SBlendTargetDesc {
    u32 uSrcColour = GL_ONE;
    u32 uDstColour = GL_ZERO;
    u32 uColourOp = GL_FUNC_ADD;
    u32 uSrcAlpha = GL_ONE;
    u32 uDstAlpha = GL_ZERO;
    u32 uAlphaOp = GL_FUNC_ADD;
    u32 uWriteMask = 1;  // 0 none, 1 all, 2 red, 3 green, 4 blue, 5 alpha
    u8 bEnabled = 1;
    u8 aPad[3] = {0, 0, 0};
};

struct SBlendDesc {
    SBlendTargetDesc aTargets[8];
    u8 bAlphaToCoverage = 0;
    u8 bIndependent = 0;
    u8 aPad[2] = {0, 0};
};

struct SDepthStencilDesc {
    u8 bDepthEnable = 1;
    u8 aPad[3] = {0, 0, 0};
    u32 uDepthWriteMask = 1;
    u32 uDepthFunc = GL_LEQUAL;
    u8 bStencilEnable = 0;
    u8 uStencilReadMask = 0xFF;
    u8 uStencilWriteMask = 0xFF;
    u8 uStencilRef = 0;
    u32 uFrontFail = GL_KEEP, uFrontDepthFail = GL_KEEP, uFrontPass = GL_KEEP, uFrontFunc = GL_ALWAYS;
    u32 uBackFail = GL_KEEP, uBackDepthFail = GL_KEEP, uBackPass = GL_KEEP, uBackFunc = GL_GEQUAL;
};

struct SRasterizerDesc {
    i32 iMode = -1;
    i32 iCullFace = GL_BACK;  // -1: no culling
    u8 bFrontCCW = 0;
    u8 aPad[3] = {0, 0, 0};
    u32 aValues[3] = {0, 0, 0};
    u8 bFlag = 1;
    u8 bScissorEnable = 1;
    u8 aFlags[2] = {0, 0};
};

struct SSamplerDesc {
    u32 uFilter = 7;  // bit 0 mip linear, bit 1 mag linear, bit 2 min linear
    u32 uWrapU = GL_REPEAT;
    u32 uWrapV = GL_REPEAT;
    u32 uWrapW = GL_REPEAT;
    f32 fLodBias = 0.0f;
    u32 uMaxAnisotropy = 1;
    u32 uComparison = 0x202;
    f32 afBorder[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    f32 fMinLod = 0.0f;
    f32 fMaxLod = 255.0f;
    u32 uFlags = 0;
};

template <class T>
u32 DescHash(const T& desc) {
    return HashName::FromBuffer(&desc, i32(sizeof(T))).Value();
}

class CBlendState : public IRenderResource {
    ENGINE_TYPE(CBlendState)
public:
    u32 m_uHash = DescHash(SBlendDesc());
    SBlendDesc m_desc;
};

class CRasterizerState : public IRenderResource {
    ENGINE_TYPE(CRasterizerState)
public:
    u32 m_uHash = DescHash(SRasterizerDesc());
    SRasterizerDesc m_desc;
};

class CDepthState : public IRenderResource {
    ENGINE_TYPE(CDepthState)
public:
    u32 m_uHash = DescHash(SDepthStencilDesc());
    SDepthStencilDesc m_desc;
};

class CTotalState : public IRenderResource {
    ENGINE_TYPE(CTotalState)
public:
    // Each description may be null: the preset of that index is taken.
    void Set(CRenderDevice* device, u32 blendPreset, u32 rasterizerPreset, u32 depthPreset, const SBlendDesc* blend,
             const SRasterizerDesc* rasterizer, const SDepthStencilDesc* depth);

    SBlendDesc m_blend;
    SDepthStencilDesc m_depth;
    SRasterizerDesc m_rasterizer;
    u32 m_uBlendHash = DescHash(SBlendDesc());
    u32 m_uDepthHash = DescHash(SDepthStencilDesc());
    u32 m_uRasterizerHash = DescHash(SRasterizerDesc());
};

class CSamplerState : public IRenderResource {
    ENGINE_TYPE(CSamplerState)
public:
    void Set(CRenderDevice* device, const SSamplerDesc& desc);

    i32 m_iWrapU = -1;
    i32 m_iWrapV = -1;
    i32 m_iMinFilter = -1;
    i32 m_iMagFilter = -1;
    // Applied where the GL offers anisotropic filtering (clamped to its
    // largest); 1 is plain filtering.
    u32 m_uMaxAnisotropy = 1;
};

// Vertex element type codes of a declaration; 11 ends it.
enum EVertexElementType : u32 { VERTEX_ELEMENT_END = 11 };
// Semantic codes: 0 POSITION, 1 NORMAL, 2 TEXCOORD, 3 TANGENT, 4 BINORMAL,
// 5 COLOR.
namespace Semantic {
// The slot of a semantic name: the first of the eight hashed names equal to
// its CRC-32, else 1. An empty name hashes to 0 and gets slot 6.
u32 SlotOf(const char* name);
u32 HashOf(u32 slot);
}  // namespace Semantic

struct SVertexDeclEntry {
    u32 uType;
    u32 uSemantic;
    u32 uSemanticIndex;
    u32 uStream;
    u32 aUnused[2];
};

struct SInputElement {
    u32 uGLType = 0;
    i32 iLocation = -1;
    u32 uComponents = 0;
    u32 bNormalised = 0;
    u32 uZero = 0;
    u32 uOffset = 0;
    u32 uSemantic = 0;
    u32 uSemanticIndex = 0;
};

class CInputLayout : public IRenderResource {
    ENGINE_TYPE(CInputLayout)
public:
    static constexpr u32 kMaxElements = 16;
    static constexpr u32 kMaxStreams = 8;

    void AddElement(u32 typeCode, u32 semantic, u32 semanticIndex, u32 stream);
    // Adds the declaration's elements (when given), then matches them to the
    // program's vertex inputs and drops those the program does not use.
    void Initialise(const CShader* program, const SVertexDeclEntry* declaration);

    u32 GetElementCount() const { return m_uElementCount; }
    const SInputElement& GetElement(u32 i) const { return m_aElements[i]; }
    u32 GetVertexSize(u32 stream) const { return stream < kMaxStreams ? m_aStreamSize[stream] : 0; }

private:
    u32 m_uElementCount = 0;
    SInputElement m_aElements[kMaxElements];
    u32 m_uStoredCount = 0;
    u32 m_aStreamSize[kMaxStreams] = {};
};
