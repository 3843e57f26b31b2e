#pragma once
// Placed, drawable copies of a loaded model. Each sub-model's scene nodes
// live in one storage block sized at load; each drawn mesh component gets
// an instance with its own "Frame" constants (world matrix and the model's
// frame vector). Per frame the owner updates the instance and submits it
// into a draw list with 64-bit sort keys (blending, layer, depth).
#include "render/camera/camera.h"
#include "render/model/msb_model.h"
#include "render/scene/renderable.h"

class CMSBModelInstance;
class CModelRootNode;

class CMeshComponentInstance final : public ISceneRenderable {
    ENGINE_TYPE(CMeshComponentInstance)
public:
    void Init(CMeshComponent* component, CMeshMaterialInstance* material);
    // Binds the material and draws the component; an instance without a
    // material instance (its index is outside the model's) draws nothing.
    void Render(CRenderContext& context, u32 side) override;
    void Submit(RenderQueue&, u32, CCamera*, u32, u32) override {}
    void Draw(CRenderContext& context, u32 pass);
    void DrawDeferred(CRenderContext& context) { Draw(context, 0); }

    u32 m_uPassMask = 1;
    u8 m_bDeferred = 0;
    // 1: the part's model is placed anew every frame (an owner's pooled
    // copies): its world matrix is written at every submission, not only
    // when its node's placement changed.
    u8 m_bPlacedEachFrame = 0;
    Pointer<CMeshComponent> m_pComponent;
    Pointer<CMeshMaterialInstance> m_pMaterial;
    Pointer<CDataProviderConstantBuffer> m_pFrame;
    f32 m_afSortMin[4] = {0, 0, 0, 1};
    f32 m_afSortMax[4] = {0, 0, 0, 1};
};

struct SNodeBuildContext {
    u8* pCursor;
    CMSBModelInstance* pInstance;
    u32 uMeshIndex;
    u32 uPlayerIndex;
};

namespace SceneNodeFlags {
enum : u8 {
    kChanged = 1,
    kFrameDirty = 2,
    kVisibilityMask = 0xC,
    kAnimating = 0x10,
    kSubtreeAnimating = 0x20,
};
}  // namespace SceneNodeFlags

// A node of a model instance, placed in its sub-model's storage block.
class CSceneNode {
public:
    virtual ~CSceneNode() = default;
    // Lays out the node's arrays from storage on; answers their end.
    virtual u8* Init(u8* storage, const SMsbNode* record, CSceneNode* parent, SNodeBuildContext& context);
    virtual void Render(RenderQueue& list, u32 layer, CCamera* camera, u32 side, u32 passMask);
    virtual void Update(f32 dt, bool frozen);
    virtual u32 HasAlternative() const { return 0; }
    virtual u32 AlternativeCount() const { return 0; }
    virtual CSceneNode* Alternative(u32) const { return nullptr; }
    virtual void Release();
    virtual void UpdateTransform(bool forced);

    u32 GetVisibility() const { return (m_uFlags >> 2) & 3; }
    void SetVisibility(u32 state) { m_uFlags = u8((m_uFlags & ~SceneNodeFlags::kVisibilityMask) | ((state & 3) << 2)); }
    bool IsHidden() const { return GetVisibility() == 2; }
    CModelRootNode* FindRoot();

    u8 m_uFlags = 0;
    f32 m_afWorld[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const SMsbNode* m_pRecord = nullptr;
    u32 m_uNameHash = 0;
    CTransformCurvePlayer* m_pPlayer = nullptr;
    CSceneNode* m_pParent = nullptr;
    CSceneNode** m_ppChildren = nullptr;
    u32 m_uChildCount = 0;
    u32 m_uLayer = 17;  // 17: the caller's layer

protected:
    void RenderChildren(RenderQueue& list, u32 layer, CCamera* camera, u32 side, u32 passMask);
};

class CModelRootNode final : public CSceneNode {
public:
    u8* Init(u8* storage, const SMsbNode* record, CSceneNode* parent, SNodeBuildContext& context) override;
    void UpdateTransform(bool forced) override;
    // Users write the placement through this so that it is picked up.
    void SetPlacement(const f32 m[16]);

    f32 m_afPlacement[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    f32 m_afFrameVector[4] = {1, 1, 0, 1};
    u32 m_uDepthMode = 0;
    i32 m_iPassShift = 0;
    CMeshComponentInstance** m_ppMeshInstances = nullptr;
    u32 m_uMeshInstanceCount = 0;
    CTransformCurvePlayer** m_ppPlayers = nullptr;
    u32 m_uPlayerCount = 0;
    u8 m_bPlacementDirty = 1;
};

class CMeshNode final : public CSceneNode {
public:
    u8* Init(u8* storage, const SMsbNode* record, CSceneNode* parent, SNodeBuildContext& context) override;
    void Render(RenderQueue& list, u32 layer, CCamera* camera, u32 side, u32 passMask) override;
    void Release() override;

    CMeshComponentInstance** m_ppInstances = nullptr;
    u32 m_uInstanceCount = 0;
    CModelRootNode* m_pRoot = nullptr;
};

class CSwitchNode final : public CSceneNode {
public:
    ~CSwitchNode() override;
    u8* Init(u8* storage, const SMsbNode* record, CSceneNode* parent, SNodeBuildContext& context) override;
    void Render(RenderQueue& list, u32 layer, CCamera* camera, u32 side, u32 passMask) override;
    void Update(f32 dt, bool frozen) override;
    u32 HasAlternative() const override { return m_pActive ? 1 : 0; }
    u32 AlternativeCount() const override { return m_pActive ? 1 : 0; }
    CSceneNode* Alternative(u32 i) const override { return i == 0 ? m_pActive : nullptr; }
    void Release() override;
    // Makes the child of that name the active alternative; 1 when it was
    // already active, else 0 (also when no child has the name).
    u32 Select(u32 nameHash);

    u8* m_pBlock = nullptr;
    u32 m_uBlockSize = 0;
    CSceneNode* m_pActive = nullptr;
    CMSBModelInstance* m_pOwner = nullptr;
    u32 m_uFirstMesh = 0;
    u32 m_uFirstPlayer = 0;
    u8 m_bPerSelection = 0;
};

class CTransformNode final : public CSceneNode {};

namespace SceneNodes {
// Builds a node and (but for switch nodes) its subtree at the cursor.
CSceneNode* Build(const SMsbNode* record, CSceneNode* parent, SNodeBuildContext& context);
// Destroys a built tree (the storage stays with its owner).
void Destroy(CSceneNode* node);
}  // namespace SceneNodes

namespace ModelSortKey {
// The 24-bit depth key: view depth over the camera's depth range.
u32 DepthKey(f32 ratio);
u64 Make(u32 layer, u32 depthKey, bool blended);
}  // namespace ModelSortKey

class CMSBModelInstance final : public ISceneRenderable {
    ENGINE_TYPE(CMSBModelInstance)
public:
    struct SSubModelInstance {
        CSceneNode* pRoot = nullptr;
        u8* pBlock = nullptr;
    };

    ~CMSBModelInstance() override;
    u32 ReleaseGpuObjects() override;

    static Pointer<CMSBModelInstance> Create(CMSBModel* model, CRenderDevice* device, u32 context = 0);
    // A new instance of a loaded model asset (the "msb" handler's), or null.
    // Find takes the asset manager's path prefix first when asked to;
    // FindDirect always does.
    static Pointer<CMSBModelInstance> Find(const char* name, bool prefix = true);
    static Pointer<CMSBModelInstance> FindDirect(const char* name);

    void Render(CRenderContext&, u32) override {}
    // The per-frame update (animation and transforms of sub-model 0).
    void SetFade(f32 dt) override { Update(dt); }
    void Update(f32 dt);
    void Submit(RenderQueue& list, u32 layer, CCamera* camera, u32 side, u32 passMask) override;

    CSceneNode* FindNode(u32 nameHash) const;
    CSceneNode* FindNode(const char* name) const { return FindNode(HashName(name).Value()); }
    Pointer<CMeshMaterialInstance>& FindMaterialInstance(u32 nameHash);
    // Calls fn(instance, slot) for every material-instance slot in order.
    template <class Fn>
    void ForEachMaterialInstance(Fn&& fn) {
        Pointer<CMSBModelInstance> self(this);
        for (Pointer<CMeshMaterialInstance>& slot : m_materials) fn(self, &slot);
    }
    // Clears the visible state of every node (switch alternatives included),
    // so that showing one node afterwards draws that node alone.
    void HideAll();
    static void SetNodeVisibility(CSceneNode* node, u32 state);
    // The play mode of the node's player (and, recursive, of its subtree's).
    static void SetAnimationMode(CSceneNode* node, i32 mode, bool recursive);
    void SetSortAnchor(u32 modeX, u32 modeY, u32 modeZ, u32 depthMode);
    bool IsVisible(CCamera* camera, u32 side);
    template <class Fn>
    void ForEachNodeOfKind(i32 kind, Fn&& fn) {
        Walk(Root(), [&](CSceneNode* n) {
            if (n->m_pRecord && n->m_pRecord->iKind == kind) fn(n);
        });
    }
    CModelRootNode* Root() const;

    Pointer<CMSBModel> m_pModel;
    Pointer<IRenderResource> m_pUser;
    std::vector<SSubModelInstance> m_subModels;
    std::vector<Pointer<CMeshMaterialInstance>> m_materials;
    CRenderDevice* m_pDevice = nullptr;
    f32 m_afBoundsMin[4] = {0, 0, 0, 1};
    f32 m_afBoundsMax[4] = {0, 0, 0, 1};
    u8 m_bCull = 0;

    template <class Fn>
    static void Walk(CSceneNode* n, Fn&& fn) {
        if (!n) return;
        fn(n);
        for (u32 i = 0; i < n->m_uChildCount; ++i) Walk(n->m_ppChildren[i], fn);
        for (u32 i = 0; i < n->AlternativeCount(); ++i) Walk(n->Alternative(i), fn);
    }
};
