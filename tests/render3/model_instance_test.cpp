/*
 * Builds small models from source text, instances them without a device and inspects what they
 * submit to a render queue. Make compiles, loads and instances; Submit updates the instance and
 * returns the queue, whose item count, sort keys and renderables the tests compare. Between
 * submissions the tests change node visibility, switch children, pass shifts or animation and look
 * at the effect on the next queue. No pixels are drawn, so many meshes are a single vertex or a
 * degenerate triangle.
 */
#include "core/hash/hash_name.h"
#include "core/resource/resource_registry.h"
#include "render/model/model_instance.h"
#include "tools/modelc/model_source.h"

#include <gtest/gtest.h>

namespace {

// Holds one model, its instance and a camera at a time. Calling Make again replaces the three, so
// node and mesh pointers taken from the earlier instance must not be used after it.
class ModelInstanceTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The instance goes before the model it was made from, and the registry's update comes
        // last, when no handle here holds the resources any more.
        m_instance.Reset();
        m_model.Reset();
        m_camera.Reset();
        ResourceRegistry::Instance().Update();
    }
    CMSBModelInstance* Make(const std::string& source) {
        std::vector<uint8_t> bytes;
        std::string error;
        // EXPECT lets the function run on after a failure, so the first message in the log is the
        // one to follow.
        EXPECT_TRUE(ModelSource::Compile(source, bytes, error)) << error;
        m_model = RenderResource::Create<CMSBModel>();
        EXPECT_TRUE(m_model->Load(nullptr, bytes.data(), bytes.size(), error)) << error;
        m_instance = CMSBModelInstance::Create(m_model.Get(), nullptr);
        m_camera = RenderResource::Create<CCamera>();
        // A near plane of 1 and a far plane of 3 give a range of 2, which the depth keys below are
        // divided by. The camera is not moved, so its view is the identity.
        m_camera->InitPerspective(nullptr, 90.0f, 1.0f, 3.0f, 1.0f);
        return m_instance.Get();
    }
    RenderQueue Submit(u32 passMask = 1) {
        RenderQueue q;
        // The update comes first so that the submission sees current node matrices; a step of zero
        // moves no animation forward. The 3 is the layer value the tests look for in the items and
        // keys.
        m_instance->Update(0.0f);
        m_instance->Submit(q, 3, m_camera.Get(), 1, passMask);
        return q;
    }
    Pointer<CMSBModel> m_model;
    Pointer<CMSBModelInstance> m_instance;
    Pointer<CCamera> m_camera;
};

// A mesh at depth z (view space equals world space under the identity view).
std::string MeshAt(f32 z, const char* flags = "0x0") {
    // The three vertices share one z, so the mesh has a single depth and its key can be worked out
    // by hand.
    const std::string zs = std::to_string(z);
    return std::string("material M vs=v ps=p flags=") + flags +
           "\nnode R parent=- kind=1\nnode Mesh parent=R mesh=0\ncomponent material=0 format=0x1\nv 0 0 " + zs +
           "\nv 1 0 " + zs + "\nv 0 1 " + zs + "\ntri 0 1 2\n";
}

TEST(ModelSortKey, DepthKeysAndTheBlendedBit) {
    // Depth is clamped to 0..1 and spread over 24 bits, whose largest value is 16777215: 1.5 ends
    // up like 1.0, and -0.25 becomes 0.
    EXPECT_EQ(ModelSortKey::DepthKey(1.5f), 16777215u);
    EXPECT_EQ(ModelSortKey::DepthKey(1.0f), 16777215u);
    EXPECT_EQ(ModelSortKey::DepthKey(-0.25f), 0u);
    EXPECT_EQ(ModelSortKey::DepthKey(0.5f), 8388608u);
    const u64 blended = ModelSortKey::Make(2, 5, true);
    // The key has depth in bits 13 to 36, the layer from bit 37 and the blended flag in bit 41.
    // Blended depth is turned round, 16777215 - 5 = 16777210, so that far items sort before near
    // ones.
    EXPECT_EQ((blended >> 13) & 0xFFFFFF, 16777210u);
    EXPECT_TRUE(blended & (u64(1) << 41));
    EXPECT_EQ((blended >> 37) & 0xF, 2u);
    EXPECT_GT(blended, ModelSortKey::Make(2, 16777215, false));  // after every opaque item of its layer
    const u64 opaque = ModelSortKey::Make(3, 7, false);
    // The layer begins at bit 37, which is bit 5 of the upper word: 3 << 5 = 96.
    EXPECT_EQ(u32(opaque >> 32), 3u * 32u);
    EXPECT_EQ(u32(opaque), 7u << 13);
}

TEST_F(ModelInstanceTest, SubmittedItemsCarryDepthKeys) {
    const struct {
        // View depth is divided by the range without taking off the near plane: 1 / 2 = 0.5 gives
        // 8388608, while 4 / 2 = 2 and -1 / 2 are clamped to the two ends.
        f32 z;
        u32 key;
    } cases[] = {{4.0f, 16777215u}, {-1.0f, 0u}, {1.0f, 8388608u}};  // range far - near = 2
    for (const auto& c : cases) {
        Make(MeshAt(c.z));
        const RenderQueue q = Submit();
        ASSERT_EQ(q.Count(), 1u) << c.z;
        EXPECT_EQ((q.Item(0).uSortKey >> 13) & 0xFFFFFF, c.key) << c.z;
        EXPECT_EQ(q.Item(0).uLayerValue, 3u);
        EXPECT_EQ(q.Item(0).uSortKey >> 37, 3u);
    }
    // Flag 0x002 makes the material blended, so the same depth of 1 now gives the reversed key,
    // 16777215 - 8388608 = 8388607.
    Make(MeshAt(1.0f, "0x002"));
    const RenderQueue q = Submit();
    ASSERT_EQ(q.Count(), 1u);
    EXPECT_EQ((q.Item(0).uSortKey >> 13) & 0xFFFFFF, 16777215u - 8388608u);
    EXPECT_TRUE(q.Item(0).uSortKey & (u64(1) << 41));
}

TEST_F(ModelInstanceTest, FrameConstantsTakeTheWorldMatrix) {
    // The root's (1, 2, 3) and the mesh node's (0, 0, 1) add up to the world translation (1, 2,
    // 4).
    Make("material M vs=v ps=p\nnode R parent=- kind=1 pos=1,2,3\nnode Mesh parent=R mesh=0 pos=0,0,1\n"
         "component material=0 format=0x1\nv 0 0 0\ntri 0 0 0\n");
    ASSERT_EQ(Submit().Count(), 1u);
    CModelRootNode* root = m_instance->Root();
    ASSERT_TRUE(root);
    const CMeshComponentInstance* inst = root->m_ppMeshInstances[0];
    f32 m[20];
    // Twenty floats: the 4 x 4 world matrix, then the four floats of the frame vector.
    std::memcpy(m, inst->m_pFrame->GetRecord(1), sizeof(m));
    // Transposed: the translation (1, 2, 4) is the fourth column.
    EXPECT_EQ(m[3], 1.0f);
    EXPECT_EQ(m[7], 2.0f);
    EXPECT_EQ(m[11], 4.0f);
    EXPECT_EQ(m[16], 1.0f);  // frame vector (1, 1, 0, 1)
    EXPECT_EQ(m[18], 0.0f);
}

// A part whose model is placed anew every frame has its matrix written at
// every submission; another part's is written only when its node moved.
TEST_F(ModelInstanceTest, APartPlacedEachFrameHasItsMatrixWrittenAtEverySubmission) {
    for (const bool each : {false, true}) {
        Make("material M vs=v ps=p\nnode R parent=- kind=1 pos=1,2,3\nnode Mesh parent=R mesh=0\n"
             "component material=0 format=0x1\nv 0 0 0\ntri 0 0 0\n");
        CMeshComponentInstance* inst = m_instance->Root()->m_ppMeshInstances[0];
        inst->m_bPlacedEachFrame = each ? 1 : 0;
        // The first submission writes the matrix in both runs, since the instance is new. What
        // differs is whether the next one writes it again.
        ASSERT_EQ(Submit().Count(), 1u);
        // Another writer's matrix in the part's record; the node stays put.
        u8* record = inst->m_pFrame->GetWriteRecord(1);
        const f32 stale = 99.0f;
        // Float 3 is the x translation of the transposed matrix. It is 1 when written by the node,
        // so a surviving 99 shows that the record was left alone.
        std::memcpy(record + 3 * sizeof(f32), &stale, sizeof(stale));
        ASSERT_EQ(Submit().Count(), 1u);
        f32 x = 0.0f;
        std::memcpy(&x, inst->m_pFrame->GetRecord(1) + 3 * sizeof(f32), sizeof(x));
        EXPECT_EQ(x, each ? 1.0f : stale) << each;
    }
}

TEST_F(ModelInstanceTest, PassShiftAndPassMaskSelectItems) {
    Make(MeshAt(1.0f));
    EXPECT_EQ(Submit(1).Count(), 1u);
    EXPECT_EQ(Submit(2).Count(), 0u);
    // The shift moves the model's pass bit: 1 << 1 = 2 now matches mask 2, which found nothing
    // before.
    m_instance->Root()->m_iPassShift = 1;
    EXPECT_EQ(Submit(2).Count(), 1u);
    // A negative shift takes the model out of the passes, even with each mask bit set.
    m_instance->Root()->m_iPassShift = -1;
    EXPECT_EQ(Submit(0xFFFFFFFF).Count(), 0u);
}

TEST_F(ModelInstanceTest, VisibilityStates) {
    // B hangs below A while C is its sibling, so the counts tell a node's own mesh from its
    // subtree: 3 at first, 2 without A's mesh, 1 without A and B.
    Make("material M vs=v ps=p\nnode R parent=- kind=1\nnode A parent=R mesh=0\nnode B parent=A mesh=1\n"
         "node C parent=R mesh=2\n"
         "component material=0 format=0x1\nv 0 0 1\ncomponent material=0 format=0x1\nv 0 0 1\n"
         "component material=0 format=0x1\nv 0 0 1\n");
    EXPECT_EQ(Submit().Count(), 3u);
    CSceneNode* a = m_instance->FindNode("A");
    ASSERT_TRUE(a);
    EXPECT_EQ(m_instance->FindNode("R"), nullptr);  // the root is not compared
    a->SetVisibility(0);  // its own meshes go, its children stay
    EXPECT_EQ(Submit().Count(), 2u);
    a->SetVisibility(2);  // hidden: the subtree goes
    EXPECT_EQ(Submit().Count(), 1u);
    m_instance->HideAll();
    // B lies under A, which HideAll has hidden. The static call still gets B drawn, and A's own
    // mesh stays out of the count.
    CMSBModelInstance::SetNodeVisibility(m_instance->FindNode("B"), 3);
    EXPECT_EQ(Submit().Count(), 1u);
}

TEST_F(ModelInstanceTest, SwitchNodesReuseOneBlockAndTheSameMeshInstances) {
    // The three choices need one, four and two nodes, so the selections first outgrow and then
    // undercut the one before. Each has a mesh referring to component 0.
    Make("material M vs=v ps=p\nnode R parent=- kind=1\nnode S parent=R kind=23\n"
         "node Small parent=S mesh=0\n"
         "node Large parent=S\nnode L1 parent=Large mesh=0\nnode L2 parent=Large\nnode L3 parent=Large\n"
         "node Middle parent=S\nnode M1 parent=Middle mesh=0\n"
         "component material=0 format=0x1\nv 0 0 1\n");
    CSwitchNode* s = static_cast<CSwitchNode*>(m_instance->FindNode("S"));
    ASSERT_TRUE(s);
    u32 largest = 0;
    for (const auto& c : s->m_pRecord->children) largest = std::max(largest, c->uStorageSize);
    // The block is sized for the largest child from the start. That is why later selections can
    // rebuild in place and m_pBlock keeps its address.
    EXPECT_EQ(s->m_uBlockSize, largest);
    EXPECT_EQ(Submit().Count(), 0u);  // nothing active yet
    u8* block = s->m_pBlock;
    const ISceneRenderable* seen = nullptr;
    for (const char* name : {"Small", "Large", "Middle"}) {
        // Select answers 0 for a change and, further down, also for an unknown name; 1 means the
        // child was already drawn. The result alone therefore does not show that a name was found.
        EXPECT_EQ(s->Select(HashName(name).Value()), 0u) << name;
        EXPECT_EQ(s->m_pBlock, block);
        const RenderQueue q = Submit();
        ASSERT_EQ(q.Count(), 1u) << name;
        if (seen) {
            // The renderable is the same object after each change: the new nodes take over the
            // mesh instance instead of making another.
            EXPECT_EQ(q.Item(0).pRenderable.Get(), seen);
        }
        seen = q.Item(0).pRenderable.Get();
    }
    const ISceneRenderable* middle = seen;
    EXPECT_EQ(s->Select(HashName("Middle").Value()), 1u) << "already the one drawn";
    EXPECT_EQ(s->Select(HashName("Nope").Value()), 0u) << "no child of that name";
    EXPECT_EQ(s->Select(0u), 0u);
    EXPECT_STREQ(s->m_pActive->m_pRecord->szName, "Middle") << "a missing name leaves the drawn child";
    const RenderQueue q = Submit();
    ASSERT_EQ(q.Count(), 1u);
    EXPECT_EQ(q.Item(0).pRenderable.Get(), middle);
}

// Hiding every node reaches the switch's drawn child too; a node shown
// afterwards draws alone, without the meshes of the nodes above it.
TEST_F(ModelInstanceTest, HideAllReachesTheSwitchChildAndLeavesOneShownNodeAlone) {
    // Down, Normal and Other lie at depths 1.1, 1.2 and 1.3, so the sort key of a lone item tells
    // which mesh it is. Up is not selected and adds nothing to the counts.
    Make("material M vs=v ps=p\nnode R parent=- kind=1\nnode S parent=R kind=23\n"
         "node Down parent=S mesh=1\nnode Normal parent=Down mesh=2\nnode Up parent=S mesh=1\n"
         "node Other parent=R mesh=3\n"
         "component material=0 format=0x1\nv 0 0 1\ncomponent material=0 format=0x1\nv 0 0 1.1\n"
         "component material=0 format=0x1\nv 0 0 1.2\ncomponent material=0 format=0x1\nv 0 0 1.3\n");
    CSwitchNode* s = static_cast<CSwitchNode*>(m_instance->FindNode("S"));
    ASSERT_TRUE(s);
    ASSERT_EQ(s->Select(HashName("Down").Value()), 0u);
    ASSERT_TRUE(s->m_pActive);
    EXPECT_EQ(Submit().Count(), 3u) << "Down, Normal and Other";
    m_instance->HideAll();
    EXPECT_EQ(Submit().Count(), 0u);
    CSceneNode* normal = m_instance->FindNode("Normal");
    ASSERT_TRUE(normal) << "found through the switch's drawn child";
    CMSBModelInstance::SetNodeVisibility(normal, 1);
    const RenderQueue q = Submit();
    ASSERT_EQ(q.Count(), 1u) << "Normal alone: Down above it and Other stay hidden";
    const u32 depth = u32((q.Item(0).uSortKey >> 13) & 0xFFFFFF);
    EXPECT_EQ(depth, ModelSortKey::DepthKey(1.2f / 2.0f)) << "the item is Normal's mesh";
    // Hidden by state 2 instead, a subtree stays hidden under a shown child.
    m_instance->HideAll();
    CMSBModelInstance::SetNodeVisibility(m_instance->FindNode("Down"), 2);
    normal->SetVisibility(1);
    EXPECT_EQ(Submit().Count(), 0u);
}

TEST_F(ModelInstanceTest, MaterialInstancesAndSortAnchors) {
    Make(MeshAt(1.0f));
    EXPECT_TRUE(m_instance->FindMaterialInstance(HashName("M").Value()));
    EXPECT_FALSE(m_instance->FindMaterialInstance(HashName("Other").Value()));
    // The result is a reference to the slot, so assigning to it replaces the instance's material.
    EXPECT_EQ(&m_instance->FindMaterialInstance(HashName("M").Value()), &m_instance->m_materials[0]) << "the slot itself";
    // None matching hands out one shared empty slot; what a caller left in it is gone next time.
    m_instance->FindMaterialInstance(HashName("Other").Value()) = m_instance->m_materials[0];
    EXPECT_FALSE(m_instance->FindMaterialInstance(HashName("Other").Value()));
    u32 slots = 0;
    m_instance->ForEachMaterialInstance([&](const Pointer<CMSBModelInstance>& self, Pointer<CMeshMaterialInstance>* slot) {
        EXPECT_EQ(self.Get(), m_instance.Get());
        EXPECT_EQ(slot, &m_instance->m_materials[slots]);
        ++slots;
    });
    EXPECT_EQ(slots, 1u);
    m_instance->SetSortAnchor(1, 2, 0, 1);
    CMeshComponentInstance* inst = m_instance->Root()->m_ppMeshInstances[0];
    // Minimum and maximum are equal on both axes: the sort box shrinks to a point there, and the
    // mesh's own extent no longer matters.
    EXPECT_EQ(inst->m_afSortMin[0], 0.5f);
    EXPECT_EQ(inst->m_afSortMax[0], 0.5f);
    EXPECT_EQ(inst->m_afSortMin[1], 0.0f);
    EXPECT_EQ(inst->m_afSortMax[1], 0.0f);
    EXPECT_EQ(m_instance->Root()->m_uDepthMode, 1u);
    u32 meshes = 0;
    // Nodes with a mesh are of kind 5, and the root is not one of them.
    m_instance->ForEachNodeOfKind(5, [&](CSceneNode*) { ++meshes; });
    EXPECT_EQ(meshes, 1u);
}

TEST_F(ModelInstanceTest, CullingAgainstTheCamera) {
    Make(MeshAt(1.0f));
    m_instance->m_bCull = 1;
    m_camera->SetPerspective(90.0f, 100.0f, 0.1f, 1.0f);
    // The eye at z = -5 first looks along +z, with the mesh 6 units ahead at z = 1. The second
    // target, z = -10, puts the mesh behind it.
    const f32 eye[3] = {0, 0, -5}, at[3] = {0, 0, 0}, up[3] = {0, 1, 0};
    m_camera->LookAt(eye, at, up);
    EXPECT_TRUE(m_instance->IsVisible(m_camera.Get(), 1));
    const f32 away[3] = {0, 0, -10};
    m_camera->LookAt(eye, away, up);  // looking away from the model
    EXPECT_FALSE(m_instance->IsVisible(m_camera.Get(), 1));
}

}  // namespace

namespace {

TEST_F(ModelInstanceTest, AnimatedNodesTakeTheirPlayersInOrder) {
    // R and B have keys and A has none, so two players are handed out in hierarchy order and A's
    // pointer stays null.
    Make("material M vs=v ps=p\nnode R parent=- kind=1\nnode A parent=R mesh=0\nnode B parent=R\n"
         "key R 0 0 0 0\nkey R 1 10 0 0\nkey B 0 0 0 0\nkey B 2 0 4 0\n"
         "component material=0 format=0x1\nv 0 0 1\n");
    const SMsbNode& rec = *m_model->m_subModels[0].pRoot;
    ASSERT_TRUE(rec.pTrack);
    EXPECT_EQ(rec.pTrack->m_positions.Count(), 2u);
    EXPECT_EQ(rec.uPlayers, 2u);
    EXPECT_FALSE(rec.children[0]->pTrack);
    CModelRootNode* root = m_instance->Root();
    ASSERT_EQ(root->m_uPlayerCount, 2u);
    EXPECT_EQ(root->m_pPlayer, root->m_ppPlayers[0]);  // the root's own track: the first player
    EXPECT_EQ(m_instance->FindNode("B")->m_pPlayer, root->m_ppPlayers[1]);
    EXPECT_EQ(m_instance->FindNode("A")->m_pPlayer, nullptr);
    // Playing once, B moves along its keys; the root, stopped, stays put.
    CSceneNode* b = m_instance->FindNode("B");
    CMSBModelInstance::SetAnimationMode(b, CTransformCurvePlayer::STATE_ONCE, false);
    m_instance->Update(1.0f);
    EXPECT_TRUE(b->m_uFlags & SceneNodeFlags::kAnimating);
    EXPECT_TRUE(root->m_uFlags & SceneNodeFlags::kSubtreeAnimating);
    // B goes from 0 to 4 in y between times 0 and 2, so at time 1 it is at 2. The root's track
    // would have moved x to 10 by then, but it was not started.
    EXPECT_NEAR(b->m_afWorld[13], 2.0f, 1e-4f);
    EXPECT_EQ(root->m_afWorld[12], 0.0f);
}

}  // namespace
