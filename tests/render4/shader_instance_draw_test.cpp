// Sprites and screen quads drawn with their own shader instances: the
// instance's shader draws and its bindings (here a texture from a
// resource provider) are bound over the sprite's own.
#include "render/asset/texture_file.h"
#include "render/sprite/screen_quad.h"
#include "tests/render4/render4_fixture.h"

namespace {

// Holds two solid textures: red is set on the sprites themselves, blue is reachable only through
// the pixel instance's provider. The colour of a drawn pixel therefore tells which binding was
// used.
class ShaderInstanceDraws : public Render4Fixture {
protected:
    void SetUp() override {
        Render4Fixture::SetUp();
        for (const auto& [name, rgba] : std::vector<std::pair<std::string, std::vector<u8>>>{
                 {"art/red.img", {255, 0, 0, 255}}, {"art/blue.img", {0, 0, 255, 255}}}) {
            std::vector<u8> pixels;
            // Sixteen copies of one four-byte colour fill the 4x4 image, 64 bytes in all. As every
            // texel is equal, the result does not depend on where or how the texture is sampled.
            for (int i = 0; i < 16; ++i) pixels.insert(pixels.end(), rgba.begin(), rgba.end());
            WriteScratch(name, TextureFile::WriteRGBA(4, 4, {pixels}));
            LoadAsset(name.c_str());
        }
        m_red = CTexture::Find("art/red.img");
        m_blue = CTexture::Find("art/blue.img");
        // A fatal failure here ends the set-up and skips the test body, but TearDown still runs,
        // so it must cope with pointers that were never filled.
        ASSERT_TRUE(m_red && m_blue);
        // A pixel instance of the textured sprite shader whose "Texture" is blue.
        ASSERT_TRUE(CShaderInstance::Find("shaders/sprite_textured.psl", m_pixel));
        m_textures = RenderResource::Create<CDataProviderResourceArray>();
        m_textures->SetResource("Texture", m_blue.Get());
        m_pixel->AddProvider(m_textures.Get());
    }
    // The references are dropped first and a frame is then run while the base fixture is still up;
    // its own tear-down comes last.
    void TearDown() override {
        m_pixel.Reset();
        m_textures.Reset();
        m_red.Reset();
        m_blue.Reset();
        Frame();
        Render4Fixture::TearDown();
    }
    static std::vector<u8> Rgb(const SFrame& f, u32 x, u32 y) { return {f.At(x, y)[0], f.At(x, y)[1], f.At(x, y)[2]}; }

    Pointer<CTexture> m_red, m_blue;
    Pointer<CShaderInstance> m_pixel;
    Pointer<CDataProviderResourceArray> m_textures;
};

TEST_F(ShaderInstanceDraws, FindGivesANewInstanceOfTheLoadedShader) {
    Pointer<CShaderInstance> other;
    // The different letter case must still reach the same shader, while the instance is a new one.
    ASSERT_TRUE(CShaderInstance::Find("Shaders/Sprite_Textured.psl", other));
    EXPECT_NE(other.Get(), m_pixel.Get());
    EXPECT_EQ(other->GetShader(), m_pixel->GetShader());
    EXPECT_EQ(other->GetShader(), CShader::Find("shaders/sprite_textured.psl").Get());
    // The pointer still holds the instance found above, so the check after this one shows that a
    // failed look-up clears it.
    EXPECT_FALSE(CShaderInstance::Find("shaders/absent.psl", other));
    EXPECT_FALSE(other);
    EXPECT_FALSE(CShaderInstance::Find("art/red.img", other)) << "not a shader asset";
}

TEST_F(ShaderInstanceDraws, ASpritesOwnPixelInstanceBindsItsTexture) {
    Pointer<CRenderLayer> clear =
        Layers().AddLayer("Clear", Target("Main"), Target("MainDepth"), 7, 0, CRenderLayer::DrawCallback(), 0);
    Pointer<CRenderLayer> sprites = Layers().AddLayer("Sprites", Target("Main"), nullptr, 0, 16,
                                                      CRenderLayer::DrawCallback(), 0);
    SFrame f;
    // The layers are filled and submitted anew for each frame, and only the third is captured.
    for (int frame = 0; frame < 3; ++frame) {
        clear->Submit();
        SpriteDesc plain, own;
        plain.SetRect(ANCHOR_TOP_LEFT, 0.0f, 0.0f, 0.5f, 0.5f);  // left half
        plain.SetTexture(m_red.Get(), false);
        // The copy keeps the red texture, so blue on the right half can come only from the
        // instance.
        own = plain;
        own.SetRect(ANCHOR_TOP_LEFT, 0.5f, 0.0f, 0.5f, 0.5f);  // right half
        own.pPixelInstance = m_pixel;
        sprites->AddSprite(plain);
        sprites->AddSprite(own);
        sprites->Submit();
        if (frame < 2)
            Frame();
        else
            f = Capture("sprite_instance");
    }
    EXPECT_EQ(Rgb(f, 64, 64), (std::vector<u8>{255, 0, 0})) << "the sprite's texture";
    EXPECT_EQ(Rgb(f, 192, 64), (std::vector<u8>{0, 0, 255})) << "the instance's texture";
}

TEST_F(ShaderInstanceDraws, ScreenQuadsBindTheirInstancesOnlyWhenAsked) {
    // The layer's callback keeps a pointer to this object, so it must outlive the layer. In the
    // loop it is declared first and therefore destroyed last.
    struct SDraw {
        CFramePass* pass;
        CShaderInstance* pixel;
        u32 flags;
        void Draw(CRenderContext& context, u32) {
            IShaderResourceView* white = pass->GetDefaultTexture(0);
            // White is bound before the quad is drawn. Without the flag it stays and the quad is
            // white; with the flag the instance's blue texture replaces it.
            context.SetShaderResources(&white, 1, 1);
            pass->DrawScreenQuad(context, nullptr, pixel, flags);
        }
    };
    struct Case {
        u32 flags;
        std::vector<u8> rgb;
    } cases[] = {{0, {255, 255, 255}}, {SCREENQUAD_BIND_INSTANCES, {0, 0, 255}}};
    for (const Case& c : cases) {
        SDraw draw{&m_pass, m_pixel.Get(), c.flags};
        // The flags go into the name so that each case has a layer of its own.
        const std::string name = "Quad" + std::to_string(c.flags);
        Pointer<CRenderLayer> layer = Layers().AddLayer(name.c_str(), Target("Main"), Target("MainDepth"), 7, 0,
                                                        CRenderLayer::DrawCallback(&draw, &SDraw::Draw), 0);
        layer->Submit();
        Frame();
        layer->Submit();
        const SFrame f = Capture("quad_instance");
        EXPECT_EQ(Rgb(f, 128, 128), c.rgb) << c.flags;
        // A second point near the lower left edge shows that the quad covers more than the middle
        // of the target.
        EXPECT_EQ(Rgb(f, 3, 250), c.rgb) << c.flags;
    }
}

}  // namespace
