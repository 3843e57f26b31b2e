// The shipped one-triangle model, drawn through its material on real
// OpenGL ES into a render target.
#include "../render/gl_fixture.h"

#include "render/context/render_context_hardware.h"
#include "render/model/model_instance.h"
#include "render/system/render_device.h"
#include "storage/blocks/block_container.h"

namespace {

Pointer<CShader> s_vertex, s_pixel;

class ModelPixels : public GLFixture {
protected:
    void SetUp() override {
        GLFixture::SetUp();
        m_device = RenderResource::Create<CRenderDevice>();
        m_device->Initialise();
        s_vertex = RenderResource::Create<CShader>();
        s_pixel = RenderResource::Create<CShader>();
        s_vertex->m_uPairKey = s_pixel->m_uPairKey = HashName("Shaders/Model_Colour").Value();
        const std::vector<u8> vsl = ReadBundleFile("shaders/model_colour.vsl");
        const std::vector<u8> psl = ReadBundleFile("shaders/model_colour.psl");
        ASSERT_TRUE(s_vertex->Load(0, vsl.data(), vsl.size())) << s_vertex->GetError();
        ASSERT_TRUE(s_pixel->Load(1, psl.data(), psl.size())) << s_pixel->GetError();
        MaterialAssets::SetShaderFinder([](const char* name) {
            const std::string n(name);
            return n == "Shaders/Model_Colour.vsl" ? s_vertex
                                                   : (n == "Shaders/Model_Colour.psl" ? s_pixel : Pointer<CShader>());
        });
        m_target = RenderResource::Create<CRenderTexture>();
        m_target->Initialise(m_device.Get(), GL_RGBA8, 1, 32, 32, 1, RESOURCE_RENDER_TARGET, 1, 1, 0, 0, nullptr, 0, 0,
                             1.0f);
        m_hw = RenderResource::Create<CRenderContextHardware>();
        m_hw->Initialise(m_device.Get(), RenderCallback(), 0, 0, false);
        // The view's camera constants: identity view-projection.
        const f32 identity[20] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1};
        m_cameraConstants = RenderResource::Create<CDataProviderConstantBuffer>();
        m_cameraConstants->Init(m_device.Get(), "Camera", identity);
        m_camera = RenderResource::Create<CCamera>();
        m_camera->InitPerspective(m_device.Get(), 90.0f, 0.5f, 10.0f, 1.0f);
    }
    void TearDown() override {
        m_hw.Reset();
        m_instance.Reset();
        m_model.Reset();
        m_camera.Reset();
        m_cameraConstants.Reset();
        MaterialAssets::SetShaderFinder(nullptr);
        s_vertex.Reset();
        s_pixel.Reset();
        m_device->Shutdown();
        m_device.Reset();
        GLFixture::TearDown();
    }

    // Loads, instances, submits and draws; answers the target's pixels.
    std::vector<u32> Draw(std::vector<u8> file, size_t* items = nullptr) {
        m_model = RenderResource::Create<CMSBModel>();
        std::string error;
        EXPECT_TRUE(m_model->LoadContainer(m_device.Get(), file.data(), file.size(), error)) << error;
        m_instance = CMSBModelInstance::Create(m_model.Get(), m_device.Get());
        RenderQueue queue;
        m_instance->Update(0.0f);
        m_instance->Submit(queue, 0, m_camera.Get(), 1, 1);
        if (items) *items = queue.Count();
        ContextTable::Get()->Flush();  // the hand-off: the render side sees the game side's writes
        const f32 blue[4] = {0, 0, 1, 1};
        SRenderTargetSet t;
        t.AddTargetPointer(m_target.Get(), TARGET_CLEAR_NOW, blue, 0);
        m_hw->ResetState(0, 1);
        m_hw->SetRenderTargets(t, nullptr);
        m_hw->SetDefaultDataProvider(m_cameraConstants.Get(), 0);
        m_cameraConstants->Upload(*m_hw, 0);  // as a view uploads its providers
        for (size_t i = 0; i < queue.Count(); ++i) queue.Item(i).pRenderable->Render(*m_hw, 0);
        // Every component instance, submitted or not, asked to draw itself.
        if (CModelRootNode* root = m_instance->Root())
            for (u32 i = 0; i < root->m_uMeshInstanceCount; ++i) root->m_ppMeshInstances[i]->Render(*m_hw, 0);
        std::vector<u32> pixels(32 * 32);
        glBindFramebuffer(GL_FRAMEBUFFER, m_hw->GetFramebuffer());
        glReadPixels(0, 0, 32, 32, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

    Pointer<CRenderDevice> m_device;
    Pointer<CRenderTexture> m_target;
    Pointer<CRenderContextHardware> m_hw;
    Pointer<CDataProviderConstantBuffer> m_cameraConstants;
    Pointer<CCamera> m_camera;
    Pointer<CMSBModel> m_model;
    Pointer<CMSBModelInstance> m_instance;
};

constexpr u32 kGreen = 0xFF00FF00u;  // bytes R, G, B, A as a little-endian word
constexpr u32 kClear = 0xFFFF0000u;  // blue

TEST_F(ModelPixels, GreenTriangleAtTheCentre) {
    size_t items = 0;
    const std::vector<u32> px = Draw(ReadBundleFile("models/triangle.msb"), &items);
    EXPECT_EQ(items, 1u);
    EXPECT_EQ(px[16 * 32 + 16], kGreen);
    EXPECT_EQ(px[31 * 32 + 0], kClear);  // top left: outside the triangle
    EXPECT_EQ(px[0], kClear);            // below its lower left corner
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
    EXPECT_EQ(px[16 * 32 + 16], kClear);
}

}  // namespace
