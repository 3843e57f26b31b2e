/*
 * Gives a loaded model a drawable instance: a tree of scene nodes, built inside one memory block
 * per sub-model. Create collects the materials first, then SceneNodes::Build walks the records
 * depth first, and nodes borrow players and mesh instances from arrays held by the model root,
 * using the counters in SNodeBuildContext. Per frame, Update advances the players and refreshes
 * world matrices parent before child, and Submit culls the model and adds its component instances
 * to the RenderQueue. On teardown the nodes let go of what they borrowed before the root's arrays
 * and the block are released.
 */
#include "render/model/model_instance.h"

#include "core/memory/mem.h"
#include "render/context/render_context.h"

#include <cmath>
#include <cstring>
#include <new>

ENGINE_REGISTER_TYPE(CMeshComponentInstance, &ISceneRenderable::s_TypeInfo, 1, MakeNothing, DeclareNoFields);
ENGINE_REGISTER_TYPE(CMSBModelInstance, &ISceneRenderable::s_TypeInfo, 1, MakeNothing, DeclareNoFields);

// ObjectSize advances by these sizes, and a node's pointer tables start right behind. A class
// larger than its size would have its own members overwritten by them.
static_assert(sizeof(CModelRootNode) <= SceneNodeSizes::kRoot, "model root node outgrew its storage");
static_assert(sizeof(CMeshNode) <= SceneNodeSizes::kMesh, "mesh node outgrew its storage");
static_assert(sizeof(CSwitchNode) <= SceneNodeSizes::kSwitch, "switch node outgrew its storage");
static_assert(sizeof(CTransformNode) <= SceneNodeSizes::kTransform, "transform node outgrew its storage");

namespace {

using namespace SceneNodeFlags;

u8* Align16(u8* p) { return reinterpret_cast<u8*>((reinterpret_cast<uptr>(p) + 15) & ~uptr(15)); }

// Works through a local result so that out may be a or b, as the in-place calls in UpdateTransform
// need. Vectors are rows: the product applies a first, then b.
void Multiply(const f32 a[16], const f32 b[16], f32 out[16]) {
    f32 r[16];
    for (u32 i = 0; i < 4; ++i)
        for (u32 j = 0; j < 4; ++j)
            r[i * 4 + j] = a[i * 4] * b[j] + a[i * 4 + 1] * b[4 + j] + a[i * 4 + 2] * b[8 + j] + a[i * 4 + 3] * b[12 + j];
    std::memcpy(out, r, sizeof(r));
}

// Must agree with the switch in SceneNodes::Build. A new node kind needs its size here and its
// constructor there, or it is laid out as a transform node.
u32 ObjectSize(i32 kind) {
    switch (kind) {
        case MsbFormat::NODE_MODEL_ROOT: return SceneNodeSizes::kRoot;
        case MsbFormat::NODE_MESH: return SceneNodeSizes::kMesh;
        case MsbFormat::NODE_SWITCH: return SceneNodeSizes::kSwitch;
        default: return SceneNodeSizes::kTransform;
    }
}

// Null stands for size 0 as well as for a failed allocation, so callers test the block before
// building in it.
u8* AllocBlock(u32 size) {
    u8* p = size ? static_cast<u8*>(Mem::AllocAligned(size, 16)) : nullptr;
    if (p) std::memset(p, 0, size);
    return p;
}

const f32 kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

}  // namespace

// ---------------------------------------------------------------------------

void CMeshComponentInstance::Init(CMeshComponent* component, CMeshMaterialInstance* material) {
    // Can run again on the same instance when a switch node builds another child, so the
    // component, sort box and material are replaced here.
    m_pComponent = component;
    if (component) {
        std::memcpy(m_afSortMin, component->m_afBoundsMin, sizeof(m_afSortMin));
        std::memcpy(m_afSortMax, component->m_afBoundsMax, sizeof(m_afSortMax));
    }
    if (m_pFrame) {
        u8* r = m_pFrame->GetWriteRecord(1);
        const f32 vector[4] = {1, 1, 0, 1};
        std::memcpy(r, kIdentity, 64);
        std::memcpy(r + 64, vector, 16);
    }
    m_pMaterial = material;
    // Without a material the mask is 0, so CMeshNode::Render finds no matching pass and does not
    // queue the instance.
    m_uPassMask = material ? material->m_uPassMask : 0;
}

void CMeshComponentInstance::Draw(CRenderContext& context, u32 pass) {
    CMeshComponent* c = m_pComponent.Get();
    if (!c || !m_pMaterial) return;  // nothing to bind: not drawn
    const bool alternative = context.IsAlternativePass();
    m_pMaterial->Bind(context, pass, m_pFrame.Get(), alternative);
    // An alternative pass uses the ordinary layout when the component has no alternative one.
    CInputLayout* layout = alternative && c->m_pAltLayout ? c->m_pAltLayout.Get() : c->m_pLayout.Get();
    context.Draw(4, layout, c->m_pIndices.Get(), c->m_pVertices.Get(), 0, c->m_uTriangleCount, 0,
                 c->m_uVertexCount);
}

void CMeshComponentInstance::Render(CRenderContext& context, u32 side) {
    if (!m_bDeferred) {
        Draw(context, side);
        return;
    }
    // A deferred instance hands the context a callback bound to itself instead of drawing here;
    // the side is not passed along.
    context.RunCallback(ContextCallback(this, &CMeshComponentInstance::DrawDeferred));
}

// ---------------------------------------------------------------------------

CModelRootNode* CSceneNode::FindRoot() {
    // Climbs by parent pointers, so it already works during the build once m_pParent is set. The
    // kind check makes the cast valid; a tree under some other top node gives null.
    CSceneNode* n = this;
    while (n->m_pParent) n = n->m_pParent;
    return (n->m_pRecord && n->m_pRecord->iKind == MsbFormat::NODE_MODEL_ROOT) ? static_cast<CModelRootNode*>(n)
                                                                                : nullptr;
}

u8* CSceneNode::Init(u8* storage, const SMsbNode* record, CSceneNode* parent, SNodeBuildContext& context) {
    m_pRecord = record;
    m_uNameHash = record->uNameHash;
    // Sets bits 4 and 8. CMeshNode::Render tests bit 4, so a new node starts out drawable.
    m_uFlags = 3 << 2;
    m_pParent = parent;
    // Players belong to the root and the node borrows the next one. The counter advances even if
    // none was available, so the numbering depends on the records alone.
    if (record->pTrack) {
        CModelRootNode* root = record->iKind == MsbFormat::NODE_MODEL_ROOT ? static_cast<CModelRootNode*>(this)
                                                                          : FindRoot();
        if (root && context.uPlayerIndex < root->m_uPlayerCount) {
            m_pPlayer = root->m_ppPlayers[context.uPlayerIndex];
            m_pPlayer->SetCurve(record->pTrack.Get());
        }
        ++context.uPlayerIndex;
    }
    // A switch starts without children because its child records are alternatives, built one at a
    // time by Select.
    const bool isSwitch = record->iKind == MsbFormat::NODE_SWITCH;
    m_uChildCount = isSwitch ? 0 : u32(record->children.size());
    m_ppChildren = reinterpret_cast<CSceneNode**>(storage);
    for (u32 i = 0; i < m_uChildCount; ++i) m_ppChildren[i] = nullptr;
    std::memcpy(m_afWorld, kIdentity, sizeof(m_afWorld));
    UpdateTransform(true);
    return storage + sizeof(CSceneNode*) * m_uChildCount;
}

// Needs the parent updated first, since the parent's kChanged flag carries a change down the tree.
// kChanged is renewed by each call, while kFrameDirty is left set for rendering to pick up.
void CSceneNode::UpdateTransform(bool forced) {
    m_uFlags &= u8(~kChanged);
    if (m_pParent && (m_pParent->m_uFlags & kChanged)) forced = true;
    if (m_pPlayer) {
        // The player answers its evaluated local matrix; it is taken on every
        // forced update and whenever it plays.
        if (forced || (m_uFlags & kAnimating)) {
            m_pPlayer->GetMatrix(m_afWorld);
            m_uFlags |= kChanged | kFrameDirty;
        }
    } else if (forced) {
        std::memcpy(m_afWorld, m_pRecord->afLocal, sizeof(m_afWorld));
        m_uFlags |= kChanged | kFrameDirty;
    }
    // After a change m_afWorld holds a fresh local matrix. Without one it still holds the finished
    // world matrix, and multiplying again would apply the parent twice.
    if ((m_uFlags & kChanged) && m_pParent) Multiply(m_afWorld, m_pParent->m_afWorld, m_afWorld);
}

void CSceneNode::Update(f32 dt, bool frozen) {
    if (m_pPlayer) {
        // Time runs on for hidden and frozen nodes as well. It is their matrices that stand still,
        // so an animation shown again has moved on meanwhile.
        m_pPlayer->Advance(dt);
        if (m_pPlayer->GetState() >= 2)
            m_uFlags |= kAnimating;
        else
            m_uFlags &= u8(~kAnimating);
    }
    bool childrenFrozen = frozen;
    if (!frozen) {
        // The node's own matrix is refreshed before the children are visited, because they
        // multiply by it. A hidden node also freezes the matrices below it.
        if (IsHidden())
            childrenFrozen = true;
        else
            UpdateTransform(false);
    }
    // Rebuilt from the children on each update, so the flag rises level by level to the root and
    // clears once no player below is running.
    m_uFlags &= u8(~kSubtreeAnimating);
    auto visit = [&](CSceneNode* c) {
        if (!c) return;
        c->Update(dt, childrenFrozen);
        if (c->m_uFlags & (kAnimating | kSubtreeAnimating)) m_uFlags |= kSubtreeAnimating;
    };
    for (u32 i = 0; i < m_uChildCount; ++i) visit(m_ppChildren[i]);
    for (u32 i = 0; i < AlternativeCount(); ++i) visit(Alternative(i));
}

void CSceneNode::RenderChildren(RenderQueue& list, u32 layer, CCamera* camera, u32 side, u32 passMask) {
    if (IsHidden()) return;
    for (u32 i = 0; i < m_uChildCount; ++i)
        if (m_ppChildren[i]) m_ppChildren[i]->Render(list, layer, camera, side, passMask);
    for (u32 i = 0; i < AlternativeCount(); ++i)
        if (CSceneNode* a = Alternative(i)) a->Render(list, layer, camera, side, passMask);
}

void CSceneNode::Render(RenderQueue& list, u32 layer, CCamera* camera, u32 side, u32 passMask) {
    RenderChildren(list, layer, camera, side, passMask);
}

void CSceneNode::Release() {
    // Drops a borrowed pointer without deleting it; the root's array owns the players.
    m_pPlayer = nullptr;
    for (u32 i = 0; i < m_uChildCount; ++i)
        if (m_ppChildren[i]) m_ppChildren[i]->Release();
    for (u32 i = 0; i < AlternativeCount(); ++i)
        if (CSceneNode* a = Alternative(i)) a->Release();
}

// ---------------------------------------------------------------------------

u8* CModelRootNode::Init(u8* storage, const SMsbNode* record, CSceneNode* parent, SNodeBuildContext& context) {
    std::memcpy(m_afPlacement, kIdentity, sizeof(m_afPlacement));
    m_bPlacementDirty = 1;
    // Three pointer tables follow the object: children, mesh instances, players. With 8-byte
    // pointers, 2 children, 3 mesh instances and 1 player take 16 + 24 + 8 = 48 bytes, and storage
    // + 48 is returned.
    const u32 children = u32(record->children.size());
    u8* p = storage + sizeof(void*) * children;
    m_ppMeshInstances = reinterpret_cast<CMeshComponentInstance**>(p);
    m_uMeshInstanceCount = record->uMeshInstances;
    p += sizeof(void*) * m_uMeshInstanceCount;
    m_ppPlayers = reinterpret_cast<CTransformCurvePlayer**>(p);
    m_uPlayerCount = record->uPlayers;
    p += sizeof(void*) * m_uPlayerCount;
    CRenderDevice* device = context.pInstance ? context.pInstance->m_pDevice : nullptr;
    for (u32 i = 0; i < m_uMeshInstanceCount; ++i) {
        Pointer<CMeshComponentInstance> inst = RenderResource::Create<CMeshComponentInstance>();
        inst->m_pFrame = RenderResource::Create<CDataProviderConstantBuffer>();
        inst->m_pFrame->Init(device, "Frame", nullptr);
        inst->AddRef();  // held by the array until the instance releases it
        m_ppMeshInstances[i] = inst.Get();
    }
    for (u32 i = 0; i < m_uPlayerCount; ++i) m_ppPlayers[i] = new CTransformCurvePlayer();
    // Comes after the arrays are filled, because the base Init may already take the first player
    // for the root's own track. It writes the child table at the start of storage.
    CSceneNode::Init(storage, record, parent, context);
    return p;
}

void CModelRootNode::SetPlacement(const f32 m[16]) {
    std::memcpy(m_afPlacement, m, sizeof(m_afPlacement));
    m_bPlacementDirty = 1;
}

void CModelRootNode::UpdateTransform(bool forced) {
    // A dirty placement forces the base update, which reloads the local matrix, so the placement
    // is applied to fresh values instead of piling up on the old result. The kChanged flag set on
    // the way makes the children follow.
    CSceneNode::UpdateTransform(forced || m_bPlacementDirty);
    if (m_uFlags & kChanged) Multiply(m_afWorld, m_afPlacement, m_afWorld);
    m_bPlacementDirty = 0;
}

u8* CMeshNode::Init(u8* storage, const SMsbNode* record, CSceneNode* parent, SNodeBuildContext& context) {
    u8* end = CSceneNode::Init(storage, record, parent, context);
    m_pRoot = record->iKind == MsbFormat::NODE_MODEL_ROOT ? nullptr : FindRoot();
    // The instance table follows the child table and gets room for all meshRefs even when fewer
    // entries are filled, so the end depends on the record alone.
    m_ppInstances = reinterpret_cast<CMeshComponentInstance**>(end);
    m_uInstanceCount = 0;
    const u32 refs = u32(record->meshRefs.size());
    CMSBModelInstance* owner = context.pInstance;
    for (u32 i = 0; i < record->components.size() && i < refs; ++i) {
        // Instances are handed out in build order. A node with no model root above it, or one that
        // finds the array used up, ends with fewer instances or none.
        if (!m_pRoot || context.uMeshIndex >= m_pRoot->m_uMeshInstanceCount) break;
        CMeshComponentInstance* inst = m_pRoot->m_ppMeshInstances[context.uMeshIndex++];
        CMeshComponent* comp = record->components[i].Get();
        CMeshMaterialInstance* material = nullptr;
        if (owner && comp->m_uMaterialIndex < owner->m_materials.size())
            material = owner->m_materials[comp->m_uMaterialIndex].Get();
        inst->Init(comp, material);
        m_ppInstances[m_uInstanceCount++] = inst;
    }
    return end + sizeof(void*) * refs;
}

void CMeshNode::Render(RenderQueue& list, u32 layer, CCamera* camera, u32 side, u32 passMask) {
    if ((m_uFlags & 4) && m_uInstanceCount && camera && m_pRoot) {
        const SCameraParams& params = camera->Params(side);
        f32 worldView[16];
        Multiply(m_afWorld, &params.view.m[0][0], worldView);
        const f32 range = params.fFar - params.fNear;
        // Layer 17 means the caller's layer is used; other values override it.
        const u32 useLayer = m_uLayer == 17 ? layer : m_uLayer;
        const i32 shift = m_pRoot->m_iPassShift;
        for (u32 i = 0; i < m_uInstanceCount; ++i) {
            CMeshComponentInstance* inst = m_ppInstances[i];
            // Shifting a 32-bit value by a negative amount or by 32 and more is undefined, so
            // those shifts mean no pass. Mask 1 with shift 2 gives 4, and the instance is queued
            // when passMask contains that bit.
            const u32 passBits = shift < 0 ? 0 : (shift >= 32 ? 0 : inst->m_uPassMask << shift);
            if (!(passBits & passMask)) continue;
            if (inst->m_pFrame) {
                u8* record = inst->m_pFrame->GetWriteRecord(side);
                if ((m_uFlags & kFrameDirty) || inst->m_bPlacedEachFrame) {
                    // Transposed for the record: the translation in elements 12 to 14 of m_afWorld
                    // lands in 3, 7 and 11.
                    f32 t[16];
                    for (u32 r = 0; r < 4; ++r)
                        for (u32 c = 0; c < 4; ++c) t[r * 4 + c] = m_afWorld[c * 4 + r];
                    std::memcpy(record, t, 64);
                }
                std::memcpy(record + 64, m_pRoot->m_afFrameVector, 16);
            }
            auto depthOf = [&](const f32* p) {
                // This is the z column of the product with w taken as 1; x and y are not needed
                // for a sort depth.
                return p[0] * worldView[2] + p[1] * worldView[6] + p[2] * worldView[10] + worldView[14];
            };
            const f32 a = depthOf(inst->m_afSortMin), b = depthOf(inst->m_afSortMax);
            // Mode 0 sorts by the smaller z of the two box corners, other modes by the larger.
            // With fNear 1, fFar 101 and z 50 the ratio is 0.5 and the key 8388608. A zero range
            // passes -1, which DepthKey turns into 0.
            const f32 z = m_pRoot->m_uDepthMode == 0 ? std::fmin(a, b) : std::fmax(a, b);
            const u32 depth = ModelSortKey::DepthKey(range != 0.0f ? z / range : -1.0f);
            const bool blended = inst->m_pMaterial && inst->m_pMaterial->m_bBlended;
            SRenderItem item;
            item.pRenderable = inst;
            item.uSortKey = ModelSortKey::Make(useLayer, depth, blended);
            item.uLayerValue = useLayer;
            list.AddItem(item);
        }
        m_uFlags &= u8(~kFrameDirty);
    }
    RenderChildren(list, layer, camera, side, passMask);
}

void CMeshNode::Release() {
    // The pointers are forgotten, not released: the reference to each instance is held by the
    // root's array.
    for (u32 i = 0; i < m_uInstanceCount; ++i) m_ppInstances[i] = nullptr;
    m_uInstanceCount = 0;
    CSceneNode::Release();
}

// SceneNodes::Destroy does not reach the active child through m_ppChildren, so the switch takes it
// down itself. After an earlier Release m_pActive is already null.
CSwitchNode::~CSwitchNode() { Release(); }

u8* CSwitchNode::Init(u8* storage, const SMsbNode* record, CSceneNode* parent, SNodeBuildContext& context) {
    u8* end = CSceneNode::Init(storage, record, parent, context);
    // Read after the base Init, so a player taken by the switch's own track lies before the
    // reserved range.
    m_uFirstMesh = context.uMeshIndex;
    m_uFirstPlayer = context.uPlayerIndex;
    u32 meshes = 0, players = 0, largest = 0;
    for (const auto& child : record->children) {
        // One child exists at a time, so the largest need is reserved, not the sum. Children with
        // 3 and 5 mesh instances and 2 and 1 players reserve 5 and 2, and later nodes count on
        // from there.
        meshes = std::max(meshes, child->uMeshInstances);
        players = std::max(players, child->uPlayers);
        largest = std::max(largest, child->uStorageSize);
    }
    context.uMeshIndex += meshes;
    context.uPlayerIndex += players;
    m_uBlockSize = largest;
    if (!m_bPerSelection) m_pBlock = AllocBlock(largest);
    m_pOwner = context.pInstance;
    m_pActive = nullptr;
    return end;
}

u32 CSwitchNode::Select(u32 nameHash) {
    // Returns 1 when the child was already active and 0 otherwise, whether it was newly built,
    // unknown or left without a block. An unknown name leaves the current child in place.
    if (m_pActive && m_pActive->m_uNameHash == nameHash) return 1;
    const SMsbNode* child = nullptr;
    for (const auto& c : m_pRecord->children)
        if (c->uNameHash == nameHash) {
            child = c.get();
            break;
        }
    if (!child) return 0;
    if (m_pActive) {
        // The old child must go before the new one is built, because both use the same mesh
        // instances and players and, without m_bPerSelection, the same block.
        m_pActive->Release();
        SceneNodes::Destroy(m_pActive);
        m_pActive = nullptr;
        if (m_bPerSelection) {
            Mem::Free(m_pBlock);
            m_pBlock = nullptr;
        }
    }
    if (m_bPerSelection) m_pBlock = AllocBlock(child->uStorageSize);
    if (!m_pBlock) return 0;
    SNodeBuildContext context{m_pBlock, m_pOwner, m_uFirstMesh, m_uFirstPlayer};
    m_pActive = SceneNodes::Build(child, this, context);
    return 0;
}

void CSwitchNode::Render(RenderQueue& list, u32 layer, CCamera* camera, u32 side, u32 passMask) {
    RenderChildren(list, layer, camera, side, passMask);
}

void CSwitchNode::Update(f32 dt, bool frozen) { CSceneNode::Update(dt, frozen); }

void CSwitchNode::Release() {
    // The active child lives in m_pBlock, so its destructors run before the block is freed.
    if (m_pActive) {
        m_pActive->Release();
        SceneNodes::Destroy(m_pActive);
        m_pActive = nullptr;
    }
    CSceneNode::Release();
    Mem::Free(m_pBlock);
    m_pBlock = nullptr;
}

// ---------------------------------------------------------------------------

CSceneNode* SceneNodes::Build(const SMsbNode* record, CSceneNode* parent, SNodeBuildContext& context) {
    // Node, tables and children are placed one after another without a bounds check. The block
    // must therefore cover the whole subtree, including alignment gaps such as 0x1008 moving up to
    // 0x1010.
    u8* at = Align16(context.pCursor);
    CSceneNode* node;
    switch (record->iKind) {
        case MsbFormat::NODE_MODEL_ROOT: node = new (at) CModelRootNode(); break;
        case MsbFormat::NODE_MESH: node = new (at) CMeshNode(); break;
        case MsbFormat::NODE_SWITCH: node = new (at) CSwitchNode(); break;
        default: node = new (at) CTransformNode(); break;
    }
    context.pCursor = Align16(node->Init(at + ObjectSize(record->iKind), record, parent, context));
    if (record->iKind != MsbFormat::NODE_SWITCH)
        for (u32 i = 0; i < node->m_uChildCount; ++i) {
            CSceneNode* child = Build(record->children[i].get(), node, context);
            if (!node->m_ppChildren[i]) node->m_ppChildren[i] = child;
        }
    return node;
}

void SceneNodes::Destroy(CSceneNode* node) {
    if (!node) return;
    // Children go first, while the node's table of them is still in use. Destructors run but no
    // memory is freed here, since it belongs to the block.
    for (u32 i = 0; i < node->m_uChildCount; ++i) Destroy(node->m_ppChildren[i]);
    node->~CSceneNode();
}

u32 ModelSortKey::DepthKey(f32 ratio) {
    // The negated test also catches NaN, which gives 0 like a negative ratio.
    if (!(ratio >= 0.0f)) return 0;
    const f32 scaled = ratio * 16777216.0f;
    // Clamps to 24 bits: 0.25 gives 4194304, and 1 or more gives 16777215. Testing before the cast
    // matters because converting a float too large for u32 is undefined.
    return scaled >= 16777215.0f ? 16777215u : u32(scaled);
}

u64 ModelSortKey::Make(u32 layer, u32 depthKey, bool blended) {
    // Bit 41 is the blended flag, bits 37 to 40 the layer and bits 13 to 36 the depth, so opaque
    // layer 3 with depth 16 gives 0x6000020000. In ascending order opaque keys come before blended
    // ones; within a layer depth rises for opaque items and, being inverted, falls for blended
    // ones. Layers above 15 lose their upper bits.
    u32 depth = depthKey & 0xFFFFFF;
    if (blended) depth = ~depth & 0xFFFFFF;
    return (blended ? (u64(1) << 41) : 0) | (u64(layer & 0xF) << 37) | (u64(depth) << 13);
}

// ---------------------------------------------------------------------------

Pointer<CMSBModelInstance> CMSBModelInstance::Create(CMSBModel* model, CRenderDevice* device, u32 context) {
    Pointer<CMSBModelInstance> inst = RenderResource::Create<CMSBModelInstance>();
    // A null model gives an empty instance, not a null one; Update and Submit then do nothing.
    if (!inst || !model) return inst;
    inst->m_pModel = model;
    inst->m_pDevice = device;
    std::memcpy(inst->m_afBoundsMin, model->m_afBoundsMin, sizeof(inst->m_afBoundsMin));
    std::memcpy(inst->m_afBoundsMax, model->m_afBoundsMax, sizeof(inst->m_afBoundsMax));
    u32 shared = 0;
    for (const Pointer<CMeshMaterial>& m : model->m_materials) {
        // One entry per model material in the same order, since components index this list by
        // m_uMaterialIndex. Shared materials take m_sharedInstances in turn: with shared, own,
        // shared, the third gets entry 1. Once that list runs out, a material gets an instance of
        // its own.
        if (m->m_bSharedInstance && shared < model->m_sharedInstances.size())
            inst->m_materials.push_back(model->m_sharedInstances[shared++]);
        else
            inst->m_materials.push_back(m->CreateInstance(device, model->m_textures, context));
    }
    // Mesh nodes look up their materials while being built, so m_materials has to be complete by
    // now.
    for (const SMsbSubModel& sub : model->m_subModels) {
        SSubModelInstance s;
        s.pBlock = AllocBlock(sub.pRoot->uStorageSize);
        if (s.pBlock) {
            SNodeBuildContext build{s.pBlock, inst.Get(), 0, 0};
            s.pRoot = SceneNodes::Build(sub.pRoot.get(), nullptr, build);
        }
        // Added even when the block could not be allocated, so positions match the model's
        // sub-models; pRoot is then null.
        inst->m_subModels.push_back(s);
    }
    return inst;
}

CMSBModelInstance::~CMSBModelInstance() {
    ReleaseGpuObjects();
    m_materials.clear();
}

u32 CMSBModelInstance::ReleaseGpuObjects() {
    m_pUser.Reset();
    // The order matters. Nodes first drop their borrowed pointers, then the instances and players
    // are given back, then the destructors run, and last goes the block that holds both nodes and
    // arrays. A second call, such as the destructor's, finds the list empty.
    for (SSubModelInstance& s : m_subModels) {
        if (s.pRoot && s.pRoot->m_pRecord->iKind == MsbFormat::NODE_MODEL_ROOT) {
            CModelRootNode* root = static_cast<CModelRootNode*>(s.pRoot);
            s.pRoot->Release();
            for (u32 i = 0; i < root->m_uMeshInstanceCount; ++i) root->m_ppMeshInstances[i]->Release();
            for (u32 i = 0; i < root->m_uPlayerCount; ++i) delete root->m_ppPlayers[i];
            root->m_uMeshInstanceCount = root->m_uPlayerCount = 0;
        } else if (s.pRoot) {
            s.pRoot->Release();
        }
        SceneNodes::Destroy(s.pRoot);
        Mem::Free(s.pBlock);
        s = SSubModelInstance();
    }
    m_subModels.clear();
    return 0;
}

CModelRootNode* CMSBModelInstance::Root() const {
    // Looks at the first sub-model alone, as Update and Submit do, while HideAll and
    // ReleaseGpuObjects go through all of them.
    if (m_subModels.empty() || !m_subModels[0].pRoot) return nullptr;
    CSceneNode* n = m_subModels[0].pRoot;
    return n->m_pRecord->iKind == MsbFormat::NODE_MODEL_ROOT ? static_cast<CModelRootNode*>(n) : nullptr;
}

void CMSBModelInstance::Update(f32 dt) {
    if (!m_subModels.empty() && m_subModels[0].pRoot) m_subModels[0].pRoot->Update(dt, false);
}

void CMSBModelInstance::Submit(RenderQueue& list, u32 layer, CCamera* camera, u32 side, u32 passMask) {
    if (m_subModels.empty() || !m_subModels[0].pRoot) return;
    if (m_bCull && camera && !IsVisible(camera, side)) return;
    m_subModels[0].pRoot->Render(list, layer, camera, side, passMask);
}

bool CMSBModelInstance::IsVisible(CCamera* camera, u32 side) {
    if (!camera) return true;
    const SCameraConstants& k = camera->Compute(side);
    const SMatrix44 vp = k.viewProjection.Transposed();
    SVec4 planes[6];
    ExtractFrustumPlanes(planes, &vp.m[0][0]);
    const CModelRootNode* root = Root();
    const SVec4 bmin{m_afBoundsMin[0], m_afBoundsMin[1], m_afBoundsMin[2], 1};
    const SVec4 bmax{m_afBoundsMax[0], m_afBoundsMax[1], m_afBoundsMax[2], 1};
    // The bounds are moved by the root's placement but not by node animation. A box partly inside
    // the frustum counts as visible.
    return ClassifyBox(planes, bmin, bmax, root ? root->m_afPlacement : kIdentity) != BOX_OUTSIDE;
}

CSceneNode* CMSBModelInstance::FindNode(u32 nameHash) const {
    CSceneNode* found = nullptr;
    CSceneNode* root = m_subModels.empty() ? nullptr : m_subModels[0].pRoot;
    Walk(root, [&](CSceneNode* n) {
        // The root is left out even if its hash matches. The walk is not cut short, so the test on
        // found is what keeps the first match.
        if (!found && n != root && n->m_uNameHash == nameHash) found = n;
    });
    return found;
}

Pointer<CMeshMaterialInstance>& CMSBModelInstance::FindMaterialInstance(u32 nameHash) {
    static Pointer<CMeshMaterialInstance> s_empty;
    // Assigning through the result changes the slot, but components already built keep the
    // material they took in Init. Nodes a switch builds later get the new one.
    for (Pointer<CMeshMaterialInstance>& m : m_materials)
        if (m && m->m_uNameHash == nameHash) return m;
    // The empty pointer is shared by all callers, and one of them may have assigned through the
    // reference, so it is cleared before each return.
    s_empty.Reset();
    return s_empty;
}

void CMSBModelInstance::HideAll() {
    for (SSubModelInstance& s : m_subModels) Walk(s.pRoot, [](CSceneNode* n) { n->SetVisibility(0); });
}

void CMSBModelInstance::SetNodeVisibility(CSceneNode* node, u32 state) {
    Walk(node, [state](CSceneNode* n) { n->SetVisibility(state); });
}

void CMSBModelInstance::SetAnimationMode(CSceneNode* node, i32 mode, bool recursive) {
    if (!node) return;
    if (!recursive) {
        if (node->m_pPlayer) node->m_pPlayer->SetState(mode);
        return;
    }
    Walk(node, [mode](CSceneNode* n) {
        if (n->m_pPlayer) n->m_pPlayer->SetState(mode);
    });
}

void CMSBModelInstance::SetSortAnchor(u32 modeX, u32 modeY, u32 modeZ, u32 depthMode) {
    CModelRootNode* root = Root();
    if (!root) return;
    root->m_uDepthMode = depthMode;
    const u32 modes[3] = {modeX, modeY, modeZ};
    // Reaches the components present now. One that a later Select sets up starts again from its
    // bounds, because Init resets the sort box, so the anchor has to be set again.
    Walk(root, [&](CSceneNode* n) {
        if (n->m_pRecord->iKind != MsbFormat::NODE_MESH) return;
        CMeshNode* mesh = static_cast<CMeshNode*>(n);
        for (u32 i = 0; i < mesh->m_uInstanceCount; ++i) {
            CMeshComponentInstance* inst = mesh->m_ppInstances[i];
            const CMeshComponent* c = inst->m_pComponent.Get();
            for (u32 axis = 0; axis < 3; ++axis) {
                if (modes[axis] == 0 && c) {
                    inst->m_afSortMin[axis] = c->m_afBoundsMin[axis];
                    inst->m_afSortMax[axis] = c->m_afBoundsMax[axis];
                } else if (modes[axis] == 1) {
                    // Uses the current sort box, not the component's bounds: 2 and 6 become 4, but
                    // after mode 2 the centre stays 0 until mode 0 restores the bounds. Modes
                    // above 2 leave the axis as it is.
                    const f32 centre = (inst->m_afSortMin[axis] + inst->m_afSortMax[axis]) * 0.5f;
                    inst->m_afSortMin[axis] = inst->m_afSortMax[axis] = centre;
                } else if (modes[axis] == 2) {
                    inst->m_afSortMin[axis] = inst->m_afSortMax[axis] = 0.0f;
                }
            }
            inst->m_afSortMin[3] = inst->m_afSortMax[3] = 1.0f;
        }
    });
}
