#pragma once
// Loaded model files: a texture table, materials with their parameters, one
// node hierarchy copied into every sub-model, and mesh components with
// their vertex and index buffers. Every table and position of the file is
// checked against its bytes before anything is built; a damaged file leaves
// the model empty and says why.
#include "core/math/vector_math.h"
#include "render/material/mesh_material.h"
#include "render/resources/buffer.h"
#include "render/resources/render_states.h"

#include <memory>
#include <string>
#include <vector>

class CRenderDevice;
class CMeshComponent;

namespace MsbFormat {
constexpr u32 kHeaderSize = 0x70;
constexpr u32 kSubModelRecordSize = 16;
constexpr u32 kNodeRecordSize = 0x80;
constexpr u32 kComponentRecordSize = 64;
constexpr u32 kTextureRecordSize = 288;
constexpr u32 kMaterialRecordSize = 320;
constexpr u32 kModelBlockKind = 6;  // the container block that holds the model
constexpr u32 kMaxDepth = 64;       // node nesting accepted
constexpr u32 kIndex32 = 1u << 30;

enum ENodeKind : i32 { NODE_MODEL_ROOT = 1, NODE_MESH = 5, NODE_SWITCH = 23 };
}  // namespace MsbFormat

// Byte sizes of the scene-node objects a model instance places, by kind;
// the instance code checks that its node classes fit.
namespace SceneNodeSizes {
constexpr u32 kRoot = 384;
constexpr u32 kMesh = 224;
constexpr u32 kSwitch = 256;
constexpr u32 kTransform = 192;
constexpr u32 kPointer = sizeof(void*);
}  // namespace SceneNodeSizes

struct SVertexElementDecl {
    u32 uType, uSemantic, uIndex, uStream;
};

namespace MsbVertexFormat {
// The input-layout elements of a vertex format word, in layout order.
u32 Elements(u32 flags, SVertexElementDecl out[16]);
inline u32 IndexSize(u32 flags) { return (flags & MsbFormat::kIndex32) ? 4 : 2; }
}  // namespace MsbVertexFormat

struct SMsbNode {
    char szName[65] = {};
    u32 uNameHash = 0;
    f32 afLocal[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    i32 iKind = 0;
    Pointer<CTransformCurve> pTrack;
    std::vector<std::unique_ptr<SMsbNode>> children;
    u8 aMeshHeader[16] = {};
    std::vector<u32> meshRefs;
    std::vector<Pointer<CMeshComponent>> components;
    u32 uStorageSize = 0;
    u32 uMeshInstances = 0;  // mesh-component instances of the subtree
    u32 uPlayers = 0;        // animation players of the subtree
};

struct SMsbSubModel {
    u32 uFlags = 0;
    std::unique_ptr<SMsbNode> pRoot;
};

class CMeshComponent : public IRenderResource {
    ENGINE_TYPE(CMeshComponent)
public:
    Pointer<CInputLayout> m_pLayout;
    Pointer<CInputLayout> m_pAltLayout;
    Pointer<CVertexBuffer> m_pVertices;
    Pointer<CIndexBuffer> m_pIndices;
    u32 m_uVertexCount = 0;
    u32 m_uTriangleCount = 0;
    u32 m_uMaterialIndex = 0;
    f32 m_afBoundsMin[4] = {};
    f32 m_afBoundsMax[4] = {};
    u32 m_uFormat = 0;
    u32 m_uStride = 0;
};

class CMSBModel : public IRenderResource {
    ENGINE_TYPE(CMSBModel)
public:
    ~CMSBModel() override;

    // Fills an empty model from the bytes of the model block. Without a
    // device no GPU buffers are made (the rest is). context: the calling
    // thread's write context for the shared material instances. False, with the model
    // left empty and the reason in error, for a damaged file.
    bool Load(CRenderDevice* device, const u8* bytes, size_t count, std::string& error, u32 context = 0);
    // The same from a whole container file (its block of kind 6).
    bool LoadContainer(CRenderDevice* device, const u8* bytes, size_t count, std::string& error, u32 context = 0);
    void Clear();

    std::vector<SMsbSubModel> m_subModels;
    std::vector<Pointer<CMeshMaterial>> m_materials;
    // One per material whose instance all model instances share.
    std::vector<Pointer<CMeshMaterialInstance>> m_sharedInstances;
    std::vector<SModelTextureEntry> m_textures;
    f32 m_afBoundsMin[4] = {0, 0, 0, 1};
    f32 m_afBoundsMax[4] = {0, 0, 0, 1};
    u32 m_uUserValue = 0;
    u32 m_uComponentCount = 0;  // components made at load, attached or not
};
