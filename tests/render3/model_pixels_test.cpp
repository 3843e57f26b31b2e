// The shipped one-triangle model, drawn through its material on real
// OpenGL ES into a render target.
#include "gl_scene.h"

#include "render/model/model_instance.h"
#include "storage/blocks/block_container.h"

namespace {

CShader* s_vertex = nullptr;
CShader* s_pixel = nullptr;

class ModelPixels : public GLSceneFixture {
protected:
    void SetUp() override {
        GLSceneFixture::SetUp();
        LoadShaders("model_colour", "Shaders/Model_Colour");
        s_vertex = m_vertex.Get();
        s_pixel = m_pixel.Get();
        MaterialAssets::SetShaderFinder([](const char* name) {
            const std::string n(name);
            return Pointer<CShader>(n == "Shaders/Model_Colour.vsl" ? s_vertex
                                                                    : (n == "Shaders/Model_Colour.psl" ? s_pixel : nullptr));
        });
        m_camera = RenderResource::Create<CCamera>();
        m_camera->InitPerspective(m_device.Get(), 90.0f, 0.5f, 10.0f, 1.0f);
    }
    void TearDown() override {
        m_instance.Reset();
        m_model.Reset();
        m_camera.Reset();
        MaterialAssets::SetShaderFinder(nullptr);
        GLSceneFixture::TearDown();
    }

    // Loads, instances, submits and draws; answers the target's pixels.
    std::vector<u32> Draw(std::vector<u8> file, size_t* items) {
        m_model = RenderResource::Create<CMSBModel>();
        std::string error;
        EXPECT_TRUE(m_model->LoadContainer(m_device.Get(), file.data(), file.size(), error)) << error;
        m_instance = CMSBModelInstance::Create(m_model.Get(), m_device.Get());
        RenderQueue queue;
        m_instance->Update(0.0f);
        m_instance->Submit(queue, 0, m_camera.Get(), 1, 1);
        *items = queue.Count();
        ContextTable::Get()->Flush();  // the hand-off: the render side sees the game side's writes
        BeginTarget();
        m_hw->SetDefaultDataProvider(m_cameraConstants.Get(), 0);
        m_cameraConstants->Upload(*m_hw, 0);  // as a view uploads its providers
        for (size_t i = 0; i < queue.Count(); ++i) queue.Item(i).pRenderable->Render(*m_hw, 0);
        // Every component instance, submitted or not, asked to draw itself.
        if (CModelRootNode* root = m_instance->Root())
            for (u32 i = 0; i < root->m_uMeshInstanceCount; ++i) root->m_ppMeshInstances[i]->Render(*m_hw, 0);
        return ReadTarget();
    }

    Pointer<CCamera> m_camera;
    Pointer<CMSBModel> m_model;
    Pointer<CMSBModelInstance> m_instance;
};

TEST_F(ModelPixels, GreenTriangleAtTheCentre) {
    size_t items = 0;
    const std::vector<u32> px = Draw(ReadBundleFile("models/triangle.msb"), &items);
    EXPECT_EQ(items, 1u);
    EXPECT_EQ(px[16 * kSize + 16], kGreen);
    EXPECT_EQ(px[31 * kSize + 0], kClear);  // top left: outside the triangle
    EXPECT_EQ(px[0], kClear);               // below its lower left corner
}

TEST_F(ModelPixels, AComponentWithoutAMaterialInstanceIsNotDrawn) {
    std::vector<u8> file = ReadBundleFile("models/triangle.msb");
    ASSERT_GT(file.size(), 200u);
    // The component record's material index, pointed past the one material.
    const size_t model = CBlockContainer::kHeaderSize + CBlockContainer::kBlockHeaderSize;
    auto word = [&](size_t at) {
        return u32(file[at]) | (u32(file[at + 1]) << 8) | (u32(file[at + 2]) << 16) | (u32(file[at + 3]) << 24);
    };
    const size_t record = model + 0x70 + 16 + word(model + 0x5C);
    file[record + 0x2C] = 7;
    size_t items = 0;
    const std::vector<u32> px = Draw(file, &items);
    EXPECT_EQ(items, 0u);  // nothing to draw with: not submitted, and skipped when asked to draw
    EXPECT_EQ(px[16 * kSize + 16], kClear);
}

}  // namespace
