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

#include <gtest/gtest.h>

namespace {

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
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.type->Parent(), nullptr) << c.type->Name();
        EXPECT_STREQ(c.type->Parent()->Name(), c.parent) << c.type->Name();
        EXPECT_EQ(c.type->Flag(), 1u) << c.type->Name();
        EXPECT_EQ(TypeRegistry::Find(HashName(c.type->Name())), nullptr) << c.type->Name() << " is found by name";
        EXPECT_EQ(TypeRegistry::Create(c.type->Name()), nullptr) << c.type->Name();
    }
    EXPECT_TRUE(CRenderTexture::s_TypeInfo.IsKindOf(HashName("CTexture")));
    EXPECT_TRUE(CRenderTexture::s_TypeInfo.IsKindOf(HashName("IShaderResourceView")));
    EXPECT_TRUE(CRenderTexture::s_TypeInfo.IsKindOf(HashName("IRenderResource")));
    EXPECT_FALSE(CRenderTexture::s_TypeInfo.IsKindOf(HashName("IBuffer")));
}

}  // namespace
