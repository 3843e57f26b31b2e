// Render classes are registered for type tests under their parents, and
// none of them can be found or made by name.
#include "core/type/type_info.h"
#include "render/model/msb_model.h"
#include "render/resources/buffer.h"
#include "render/resources/texture.h"
#include "render/shaders/data_provider.h"
#include "render/shaders/shader.h"
#include "render/system/render_device.h"
#include "render/system/swap_chain.h"
#include "render/camera/camera.h"
#include "render/context/render_context_hardware.h"
#include "render/context/render_context_software.h"
#include "render/scene/scene_layer.h"
#include "render/sprite/sprite_pool.h"

#include <gtest/gtest.h>

namespace {

// Each row pairs a class with its immediate parent only; longer chains are followed by the
// IsKindOf checks after the loop. A class whose parent changes needs its row changed with it.
TEST(RenderClasses, RegisteredUnderTheirParentsAndNotByName) {
    struct Case {
        const CTypeInfo* type;
        const char* parent;
    } cases[] = {
        {&CRenderDevice::s_TypeInfo, "IRenderResource"},
        {&CRenderSwapChain::s_TypeInfo, "IRenderResource"},
        {&IShaderResourceView::s_TypeInfo, "IRenderResource"},
        {&IUnorderedAccessView::s_TypeInfo, "IShaderResourceView"},
        {&CTexture::s_TypeInfo, "IShaderResourceView"},
        {&CRenderTexture::s_TypeInfo, "CTexture"},
        {&CDepthTexture::s_TypeInfo, "CTexture"},
        {&CVideoTextureGLES::s_TypeInfo, "CTexture"},
        {&CConstantBuffer::s_TypeInfo, "IBuffer"},
        {&CVertexBuffer::s_TypeInfo, "IBuffer"},
        {&CIndexBuffer::s_TypeInfo, "IBuffer"},
        {&CShader::s_TypeInfo, "IRenderResource"},
        {&CBlendState::s_TypeInfo, "IRenderResource"},
        {&CSamplerState::s_TypeInfo, "IRenderResource"},
        {&CInputLayout::s_TypeInfo, "IRenderResource"},
        {&CDataProviderRawConstantBuffer::s_TypeInfo, "IDataProvider"},
        {&CDataProviderConstantBuffer352::s_TypeInfo, "CDataProviderConstantBufferBase"},
        {&CDataProviderConstantBuffer32::s_TypeInfo, "CDataProviderConstantBufferBase"},
        {&CDataProviderConstantBuffer208::s_TypeInfo, "CDataProviderConstantBufferBase"},
        {&CShaderInstance::s_TypeInfo, "CDataProviderProxy"},
        {&CMSBModel::s_TypeInfo, "IRenderResource"},
        {&CRenderContext::s_TypeInfo, "IRenderResource"},
        {&CRenderContextHardware::s_TypeInfo, "CRenderContext"},
        {&CRenderContextSoftware::s_TypeInfo, "CRenderContext"},
        {&CRenderLayer::s_TypeInfo, "IRenderResource"},
        {&CSceneLayer::s_TypeInfo, "CRenderLayer"},
        {&CRenderLayerManager::s_TypeInfo, "IRenderResource"},
        {&IDataProvider::s_TypeInfo, "IRenderResource"},
        {&CDataProviderConstantBufferBase::s_TypeInfo, "IDataProvider"},
        {&CDataProviderProxy::s_TypeInfo, "IDataProvider"},
        {&CDataProviderSamplerArray::s_TypeInfo, "IDataProvider"},
        {&CDataProviderResourceArray::s_TypeInfo, "IDataProvider"},
        {&IBuffer::s_TypeInfo, "IRenderResource"},
        {&CRasterizerState::s_TypeInfo, "IRenderResource"},
        {&CDepthState::s_TypeInfo, "IRenderResource"},
        {&CTotalState::s_TypeInfo, "IRenderResource"},
        {&CCamera::s_TypeInfo, "CDataProviderConstantBufferBase"},
        {&CSpritePool::s_TypeInfo, "IRenderResource"},
        {&CFrameAllocator::s_TypeInfo, "IRenderResource"},
        {&ISceneRenderable::s_TypeInfo, "IRenderResource"},
    };
    for (const Case& c : cases) {
        // Stops the test here, since the next line reads the parent's name through this pointer.
        ASSERT_NE(c.type->Parent(), nullptr) << c.type->Name();
        EXPECT_STREQ(c.type->Parent()->Name(), c.parent) << c.type->Name();
        EXPECT_EQ(c.type->Flag(), 1u) << c.type->Name();
        // Find takes the hashed name and Create the text, so both ways into the registry are
        // tried, and both must come back null. The type tests above work from the static type
        // objects and do not need the registry.
        EXPECT_EQ(TypeRegistry::Find(HashName(c.type->Name())), nullptr) << c.type->Name() << " is found by name";
        EXPECT_EQ(TypeRegistry::Create(c.type->Name()), nullptr) << c.type->Name();
    }
    // Follows the chain upwards one step at a time: CTexture, then IShaderResourceView, then
    // IRenderResource. IBuffer hangs from the same root on another branch, so it must not match; a
    // test that compared only the roots would accept it.
    EXPECT_TRUE(CRenderTexture::s_TypeInfo.IsKindOf(HashName("CTexture")));
    EXPECT_TRUE(CRenderTexture::s_TypeInfo.IsKindOf(HashName("IShaderResourceView")));
    EXPECT_TRUE(CRenderTexture::s_TypeInfo.IsKindOf(HashName("IRenderResource")));
    EXPECT_FALSE(CRenderTexture::s_TypeInfo.IsKindOf(HashName("IBuffer")));
    // Renderables are known by the name the render classes give them.
    EXPECT_STREQ(ISceneRenderable::s_TypeInfo.Name(), "IRenderable");
    EXPECT_TRUE(CSceneLayer::s_TypeInfo.IsKindOf(HashName("CRenderLayer")));
    // Two steps up: the camera's parent is CDataProviderConstantBufferBase, whose own parent is
    // IDataProvider.
    EXPECT_TRUE(CCamera::s_TypeInfo.IsKindOf(HashName("IDataProvider")));
}

TEST(RenderClasses, CamerasProvideTheirConstantBufferByName) {
    // A provider is asked for a buffer by the hash of its name and answers with a null pObject
    // when it has none to give. The camera is asked before and after InitPerspective, so the test
    // shows that set-up, not construction, makes the buffer.
    Pointer<CCamera> camera = RenderResource::Create<CCamera>();
    EXPECT_EQ(camera->FindConstantBuffer(HashName("Camera").Value(), 1).pObject, nullptr) << "none before set-up";
    // The buffer is made at set-up; no GL context is needed to hold it.
    camera->InitPerspective(nullptr, 90.0f, 0.1f, 10.0f, 1.0f);
    // Checked first, because two null pointers would satisfy the comparison that follows.
    ASSERT_NE(camera->GetConstantBuffer(), nullptr);
    EXPECT_EQ(camera->FindConstantBuffer(HashName("Camera").Value(), 1).pObject, camera->GetConstantBuffer());
    // Having a buffer is not enough: a name other than the camera's own still gets null.
    EXPECT_EQ(camera->FindConstantBuffer(HashName("Fog").Value(), 1).pObject, nullptr);
}

// The expected codes are written as plain numbers, so a change to the order SlotOf uses fails here
// and does not pass unnoticed into vertex layouts.
TEST(RenderClasses, SemanticCodesOfVertexInputs) {
    struct Case {
        const char* name;
        u32 code;
    } cases[] = {{"POSITION", 0}, {"NORMAL", 1}, {"TEXCOORD", 2}, {"TANGENT", 3},
                 {"BINORMAL", 4}, {"COLOR", 5},  {"", 6}};
    for (const Case& c : cases) EXPECT_EQ(Semantic::SlotOf(c.name), c.code) << c.name;
}

}  // namespace

#include "game/config/config_constants.h"
#include "render/render_names.h"
#include "render/system/render_system.h"
#include "shell/data_tables.h"

namespace {

// The rendering code's copies of names other code holds too are the same
// values: the controller type ids of the shell's table, the scene layer
// names of the game's configuration, the targets the render system names.
TEST(RenderNamesTest, TheRenderingCopiesMatchEveryOtherCopy) {
    // The shell's table is the reference. The loop runs over the rendering side's count and
    // compares index by index, so the order of the two tables has to agree as well as their
    // contents.
    const SControllerTypeIds& shell = Platform::GetControllerTypeIds();
    for (u32 i = 0; i < RenderNames::kControllerTypeCount; ++i)
        EXPECT_EQ(RenderNames::kControllerTypeIds[i], shell.ids[i]) << i;
    EXPECT_EQ(RenderNames::InvalidHash(), shell.invalid[0].Value());
    // This id has 1 in its upper half and the 16-bit checksum of the name in its lower half. It
    // therefore lies between 65536 and 131071, above anything a bare 16-bit checksum can be.
    EXPECT_EQ(RenderNames::kControllerTypeIds[6], (1u << 16) | Crc16Name("TOUCHSCREEN_IOS").Value());
    for (u32 i = 0; i < RenderNames::LAYER_COUNT; ++i) {
        // The text and the hash are checked separately, so a name and a hash that disagree with
        // each other are caught even when one of them is right.
        EXPECT_STREQ(RenderNames::kLayerNames[i], ConfigConstants::kRenderLayers[i]);
        EXPECT_EQ(RenderNames::LayerHash(i), HashName(ConfigConstants::kRenderLayers[i]).Value());
    }
    // LAYER_COUNT is one past the last valid index; LayerHash answers 0 for it.
    EXPECT_EQ(RenderNames::LayerHash(RenderNames::LAYER_COUNT), 0u);
    // Names are paired with enumerators, not with positions, so reordering the enumeration does
    // not upset this table.
    struct Case {
        u32 target;
        const char* name;
    } targets[] = {{RenderNames::TARGET_MAIN, "Main"},   {RenderNames::TARGET_MAIN_DEPTH, "MainDepth"},
                   {RenderNames::TARGET_DRC, "DRC"},     {RenderNames::TARGET_DRC_DEPTH, "DRCDepth"},
                   {RenderNames::TARGET_SCENE, "Scene"}, {RenderNames::TARGET_SCENE_DEPTH, "SceneDepth"}};
    for (const Case& c : targets) EXPECT_EQ(RenderNames::TargetHash(c.target), HashName(c.name).Value()) << c.name;
    // The same rule at the end of the targets: an index one past the last gives 0.
    EXPECT_EQ(RenderNames::TargetHash(RenderNames::TARGET_COUNT), 0u);
}

}  // namespace
