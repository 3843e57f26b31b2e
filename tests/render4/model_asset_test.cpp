// Models through the asset manager: the "msb" handler loads the model once
// and every lookup answers a new instance of it, drawn on real GL.
#include "render/asset/model_asset.h"
#include "render/model/model_instance.h"
#include "render/model/msb_model.h"
#include "render/material/mesh_material.h"
#include "render/scene/scene_layer.h"
#include "storage/blocks/block_container.h"
#include "tests/render4/render4_fixture.h"

namespace {

// Loads a small triangle model through the asset manager and checks the sharing, the drawing and
// the failures. FindAsset loads the file and keeps the model in the asset's record, and each typed
// lookup then gives a new instance that points to that one model. Instances are updated, recorded
// into a scene layer and submitted, and the captured frame's centre pixel tells whether the
// triangle was drawn. The handler is created after the base fixture is up and dropped before it
// goes down.
class ModelAssets : public Render4Fixture {
protected:
    void SetUp() override {
        Render4Fixture::SetUp();
        m_models = ResourceRegistry::Instance().Create<CMSBModelAssetHandler>(nullptr);
        // Loading a model makes GL objects on this thread, so it needs a current context.
        AppDelegate::MakeGameLoopGLContextCurrent();
    }
    void TearDown() override {
        // The GL finishes with the models' objects before the handler lets them go.
        glFinish();
        m_models.Reset();
        Render4Fixture::TearDown();
    }
    Pointer<CMSBModelAssetHandler> m_models;
};

TEST_F(ModelAssets, EachLookupIsANewInstanceOfTheOneLoadedModel) {
    EXPECT_FALSE(CMSBModelInstance::Find("models/triangle.msb")) << "lookups do not load";
    Pointer<CAsset> record;
    // The loading call itself already returns an instance, so this test holds three of them:
    // first, a and b.
    Pointer<IResource> first = CAssetManager::Get()->FindAsset("models/triangle.msb", true, &record);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->GetTag(), CMSBModelAssetHandler::kLoaded);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->GetTypeInfo()->IsKindOf(CMSBModelInstance::s_TypeInfo.NameHash()));
    Pointer<CMSBModel> model = CMSBModelAssetHandler::GetModel(record.Get());
    ASSERT_TRUE(model);
    EXPECT_FALSE(model->m_subModels.empty());
    EXPECT_TRUE(m_models->Owns(record.Get(), model.Get()));

    Pointer<CMSBModelInstance> a = CMSBModelInstance::Find("models/triangle.msb");
    // The other letter case finds the same asset, so names are compared without regard to case.
    Pointer<CMSBModelInstance> b = CMSBModelInstance::FindDirect("Models/Triangle.msb");
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    EXPECT_NE(a.Get(), b.Get());
    EXPECT_NE(a.Get(), first.Get());
    EXPECT_EQ(a->m_pModel.Get(), model.Get());
    EXPECT_EQ(b->m_pModel.Get(), model.Get());
    EXPECT_FALSE(CTexture::Find("models/triangle.msb")) << "typed lookups accept their class only";

    // The instances and the model are still referenced here. The lookup fails all the same,
    // because it goes by the asset's record and not by what is still alive.
    m_models->Unload(record.Get());
    EXPECT_FALSE(CMSBModelInstance::Find("models/triangle.msb"));
    a.Reset();
    b.Reset();
    first.Reset();
    model.Reset();
    record.Reset();
}

TEST_F(ModelAssets, AnInstanceFromTheAssetManagerDrawsTheTriangle) {
    LoadAsset("shaders/model_colour.vsl");
    LoadAsset("shaders/model_colour.psl");
    Pointer<CAsset> record;
    ASSERT_TRUE(CAssetManager::Get()->FindAsset("models/triangle.msb", true, &record));
    Pointer<CMSBModelInstance> instance = CMSBModelInstance::Find("models/triangle.msb");
    ASSERT_TRUE(instance);
    // Completes this thread's GL work on the model before the render thread draws with it.
    glFinish();
    CTexture* main = Target("Main");
    Pointer<CSceneLayer> scene = Layers().AddScene("ModelAssetScene", 1, 64, 4096);
    scene->AddView(1, 1, &main, Target("MainDepth"), LAYERCLEAR_COLOUR | LAYERCLEAR_DEPTH, 0, nullptr);
    scene->GetView(0).pCamera = m_pass.GetDefaultCamera(0);
    // The background has no green and the triangle is full green, so the green channel alone tells
    // them apart.
    const f32 background[4] = {0.0f, 0.0f, 0.25f, 1.0f};
    scene->SetClearColour(background);
    // The instance is updated before it is recorded, and the batch is recorded before the layer is
    // submitted for the frame.
    instance->Update(0.0f);
    scene->RecordBatch(*instance, 0, ConditionCallback(), 0);
    scene->Submit();
    const SFrame f = Capture("model_asset");
    // The limits 254 and 1 leave one step for rounding.
    EXPECT_GE(f.At(128, 128)[1], 254) << "the triangle";
    EXPECT_LE(f.At(128, 128)[0], 1);
    EXPECT_LE(f.At(2, 2)[1], 1) << "the background";
    instance.Reset();
    scene.Reset();
    record.Reset();
}

TEST_F(ModelAssets, ViewsWithTheAlternativeBitDrawTheAlternativePass) {
    LoadAsset("shaders/model_colour.vsl");
    LoadAsset("shaders/model_colour.psl");
    Pointer<CAsset> record;
    ASSERT_TRUE(CAssetManager::Get()->FindAsset("models/triangle.msb", true, &record));
    Pointer<CMSBModelInstance> instance = CMSBModelInstance::Find("models/triangle.msb");
    ASSERT_TRUE(instance);
    ASSERT_FALSE(instance->m_materials.empty());
    // A reference into the instance, valid only as long as the instance is held.
    CMeshMaterialInstance& material = *instance->m_materials[0];
    glFinish();
    CTexture* main = Target("Main");
    Pointer<CSceneLayer> scene = Layers().AddScene("AlternativeScene", 1, 64, 4096);
    scene->AddView(1, 1, &main, Target("MainDepth"), LAYERCLEAR_COLOUR | LAYERCLEAR_DEPTH, 0, nullptr);
    scene->GetView(0).pCamera = m_pass.GetDefaultCamera(0);
    const f32 background[4] = {0.0f, 0.0f, 0.25f, 1.0f};
    scene->SetClearColour(background);
    // Draws one frame with the given view mask and returns the green of its centre. The batch is
    // recorded and submitted anew each time, so the four results do not depend on an earlier
    // frame's batch.
    auto centreGreen = [&](u32 mask, const char* name) {
        scene->GetView(0).uViewMask = mask;
        instance->Update(0.0f);
        scene->RecordBatch(*instance, 0, ConditionCallback(), 0);
        scene->Submit();
        return Capture(name).At(128, 128)[1];
    };
    // Mask 0x1 is the normal view. 0x1001 adds the bit 0x1000, which selects the alternative pass.
    EXPECT_GE(centreGreen(0x1, "normal"), 254) << "the normal pass";
    // Nothing installed for the alternative pass: nothing drawn.
    EXPECT_LE(centreGreen(0x1001, "alt_empty"), 1) << "the alternative pass without its shaders";
    // The alternative pass gets the normal pass's own shaders and state, so a triangle drawn by it
    // has the same full green.
    material.m_pAltVertexInstance = material.m_pVertexInstance;
    material.m_pAltPixelInstance = material.m_pPixelInstance;
    material.m_pAltTotalState = material.m_pTotalState;
    EXPECT_GE(centreGreen(0x1001, "alt_installed"), 254) << "the alternative pass with its set installed";
    // Filling the alternative set leaves the normal pass as it was, and the mask chooses between
    // them at each submit.
    EXPECT_GE(centreGreen(0x1, "normal_again"), 254);
    instance.Reset();
    scene.Reset();
    record.Reset();
}

TEST_F(ModelAssets, DamagedFilesLeaveTheAssetWithoutAModel) {
    const std::vector<u8> good = ReadBundle("models/triangle.msb");
    // Makes sure that the 40 bytes copied below lie inside the file.
    ASSERT_GT(good.size(), 200u);
    // The model block cut to 40 bytes, shorter than the model's header.
    const size_t model = CBlockContainer::kHeaderSize + CBlockContainer::kBlockHeaderSize;
    // The copy starts behind the container's header and the first block's header, so it holds the
    // first 40 bytes of the model itself.
    const std::vector<CBlockContainer::SBlock> shortModel = {
        {6, std::vector<u8>(good.begin() + model, good.begin() + model + 40)}};
    // A well-formed container whose only block is of another kind.
    const std::vector<CBlockContainer::SBlock> noModelBlock = {{3, {1, 2, 3, 4}}};
    // The cases fail at different depths: no bytes at all, 64 bytes that are no container, a
    // container with a model block that is too short, and a container without a model block.
    struct Case {
        const char* name;
        std::vector<u8> bytes;
    } cases[] = {
        {"bad/empty.msb", {}},
        {"bad/notacontainer.msb", std::vector<u8>(64, 0x5A)},
        {"bad/truncated.msb", CBlockContainer::Build(shortModel, false)},
        {"bad/nomodel.msb", CBlockContainer::Build(noModelBlock, false)},
    };
    for (const Case& c : cases) WriteScratch(c.name, c.bytes);
    for (const Case& c : cases) {
        Pointer<CAsset> record;
        EXPECT_FALSE(CAssetManager::Get()->FindAsset(c.name, true, &record)) << c.name;
        // A failed load still leaves a record. It has no data and is not tagged as loaded, so the
        // later typed lookup finds nothing either.
        ASSERT_TRUE(record) << c.name;
        EXPECT_FALSE(record->HasData()) << c.name;
        EXPECT_NE(record->GetTag(), CMSBModelAssetHandler::kLoaded) << c.name;
        EXPECT_FALSE(CMSBModelInstance::Find(c.name)) << c.name;
    }
}

}  // namespace
