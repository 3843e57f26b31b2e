// PNG assets become GL textures: their texels read back from GL match the
// file's pixels as 8-bit RGBA, row 0 the file's top row.
#include "game/chart/chart_asset_handlers.h"
#include "tests/game/png_fixture.h"
#include "tests/render4/render4_fixture.h"

namespace {

using png_test::SPngSpec;
using png_test::WritePng;

// Fixture that registers a PNG handler for the length of one test and makes the Game Loop's GL
// context current on the test thread, because the tests load textures and read them back there.
class PngTextures : public Render4Fixture {
protected:
    void SetUp() override {
        Render4Fixture::SetUp();
        CPngAssetHandler::Create(m_png, nullptr);
        AppDelegate::MakeGameLoopGLContextCurrent();
    }
    void TearDown() override {
        // Pending GL work is finished before anything is released. The handler is unregistered
        // while m_png still holds it, so the pointer passed in is valid.
        glFinish();
        CAssetManager::UnregisterHandler(m_png.Get());
        m_png.Reset();
        Render4Fixture::TearDown();
    }
    // The texture's level 0 as GL holds it.
    static std::vector<u8> Texels(const CTexture& t) {
        // No expected texel contains 0x11, so a read that writes nothing shows up as a mismatch.
        std::vector<u8> out(size_t(t.GetWidth()) * t.GetHeight() * 4, 0x11);
        GLuint fbo = 0;
        glGenFramebuffers(1, &fbo);
        // OpenGL ES has no call that reads a texture directly, so level 0 is attached to a
        // temporary frame buffer and read from there. Rows come back from y = 0 upwards, which is
        // the first row uploaded, so no flip is needed to compare with the file's top row.
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.GetGLName(), 0);
        EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        glReadPixels(0, 0, GLsizei(t.GetWidth()), GLsizei(t.GetHeight()), GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &fbo);
        return out;
    }
    Pointer<CPngAssetHandler> m_png;
};

TEST_F(PngTextures, EveryFormatBecomesAnRGBA8Texture) {
    SPngSpec grey1;
    grey1.width = 3;
    grey1.height = 2;
    grey1.colourType = PNG_COLOR_TYPE_GRAY;
    grey1.bitDepth = 1;
    // One bit per pixel, highest bit first: 101 gives white, black, white, and the other five bits
    // only pad the row to a whole byte.
    grey1.rows = {{0b10100000}, {0b01000000}};
    SPngSpec palette;
    palette.width = 2;
    palette.height = 1;
    palette.colourType = PNG_COLOR_TYPE_PALETTE;
    palette.palette = {{255, 0, 0}, {0, 0, 255}};
    palette.paletteAlpha = {128};  // entry 1 has none: opaque
    palette.rows = {{0, 1}};
    SPngSpec rgba16;
    rgba16.width = 1;
    rgba16.height = 2;
    rgba16.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    rgba16.bitDepth = 16;
    // Each 16-bit sample is stored high byte first: 0xFFFF becomes 255, 0x8000 becomes 128 and
    // 0x4000 becomes 64.
    rgba16.rows = {{0xFF, 0xFF, 0x80, 0x00, 0x00, 0x00, 0x40, 0x00}, {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}};
    struct Case {
        const char* name;
        SPngSpec spec;
        std::vector<u8> texels;  // rows top first
    } cases[] = {
        {"art/grey1.png", grey1, {255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255,  //
                                  0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255}},
        {"art/palette.png", palette, {255, 0, 0, 128, 0, 0, 255, 255}},
        {"art/rgba16.png", rgba16, {255, 128, 0, 64, 0, 0, 255, 255}},
    };
    for (const Case& c : cases) WriteScratch(c.name, WritePng(c.spec));
    for (const Case& c : cases) {
        Pointer<CAsset> record;
        Pointer<IResource> data = CAssetManager::Get()->FindAsset(c.name, true, &record);
        ASSERT_TRUE(data) << c.name;
        // The record joins the fixture's list, so it outlives this turn of the loop.
        m_assets.push_back(record);
        Pointer<CTexture> t = CTexture::Find(c.name);
        ASSERT_TRUE(t) << c.name << " is a texture";
        EXPECT_EQ(t->GetWidth(), c.spec.width) << c.name;
        EXPECT_EQ(t->GetHeight(), c.spec.height) << c.name;
        EXPECT_NE(t->GetGLName(), 0u) << c.name;
        EXPECT_EQ(Texels(*t), c.texels) << c.name;
    }
}

TEST_F(PngTextures, FilesThatDoNotDecodeLeaveTheSlotAsItWas) {
    SPngSpec s;
    s.width = 4;
    s.height = 4;
    // Four pixels of three samples make the 12 bytes of a row.
    s.rows.assign(4, std::vector<u8>(12, 90));
    const std::vector<u8> good = WritePng(s);
    WriteScratch("art/a.png", good);
    Pointer<CAsset> record;
    ASSERT_TRUE(CAssetManager::Get()->FindAsset("art/a.png", true, &record));
    m_assets.push_back(record);
    // The address of the good image's data, which every failed load below must leave in place.
    const IResource* first = record->GetData().Get();
    // Cutting 20 bytes removes the 12-byte end chunk and 8 bytes of the chunk before it. The
    // signature is still intact, so this case fails in decoding and not at the signature check as
    // the other two do.
    struct Case {
        const char* what;
        std::vector<u8> bytes;
        EPngStatus status;
    } cases[] = {
        {"truncated image data", std::vector<u8>(good.begin(), good.end() - 20), EPngStatus::DECODE_FAILED},
        {"no signature", std::vector<u8>(64, 7), EPngStatus::NOT_PNG},
        {"empty", {}, EPngStatus::NOT_PNG},
    };
    for (const Case& c : cases) {
        WriteScratch("art/a.png", c.bytes);
        // Starts as OK, which no case expects, so a load that fails without setting the status is
        // noticed.
        EPngStatus status = EPngStatus::OK;
        EXPECT_FALSE(m_png->LoadImage(record, &status)) << c.what;
        EXPECT_EQ(status, c.status) << c.what;
        EXPECT_EQ(record->GetData().Get(), first) << c.what;
        // Reading the file directly, without the handler, must fail too and leave the pointer
        // empty.
        Pointer<CTexture> t;
        EXPECT_FALSE(ReadPngTexture(t, (Scratch() + "/art/a.png").c_str())) << c.what;
        EXPECT_FALSE(t);
    }
    // Unloading the record takes its texture out of the lookup by name.
    m_png->Unload(record.Get());
    EXPECT_FALSE(CTexture::Find("art/a.png"));
}

}  // namespace
