// Texture and shader assets through their handlers, and bitmap text drawn
// from the shipped font.
#include "platform/frame_capture.h"
#include "render/font/bitmap_font.h"
#include "render/sprite/sprite_pool.h"
#include "tests/render2/render_fixture.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

// Follows assets from a file path through the asset manager to a typed lookup, and text from a
// font through a layer's sprite pool to the pixels of a captured frame. Tests that need files of
// their own call MountScratch before they write or load anything. It records the folder in m_dir,
// which TearDown uses to delete it. The shader key test is a plain TEST, because it only computes
// on strings.
class AssetsAndText : public RenderFixture {
protected:
    void TearDown() override {
        // The base teardown goes first, so whatever it still does with the mounted folder finds
        // the files in place.
        RenderFixture::TearDown();
        if (!m_dir.empty())
            std::filesystem::remove_all(m_dir);
    }
    // A second folder mounted before the bundle, for files made by a test.
    std::string MountScratch() {
        // The process id keeps test processes that run side by side out of each other's folders.
        // Tests in one process get the same name and rely on TearDown to empty it between them.
        m_dir = std::string(::testing::TempDir()) + "/render2_assets_" + std::to_string(getpid());
        std::filesystem::create_directories(m_dir + "/art");
        SNativeFilesystemDesc desc;
        desc.tBasePath.Assign(m_dir.c_str());
        CNativeFilesystem::Create(m_fsm.get(), "/", desc, 50, nullptr);
        return m_dir;
    }
    std::string m_dir;
};

TEST_F(AssetsAndText, ShippedTextureLoadsWithItsLevels) {
    LoadAsset("art/textures/checker.img");
    // The case differs from the path loaded above, so this succeeds only if lookups ignore case.
    Pointer<CTexture> t = TextureAsset::Find("Art/Textures/Checker.img");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->GetWidth(), 16u);
    // A full chain for 16 pixels: 16, 8, 4, 2, 1.
    EXPECT_EQ(t->GetMipCount(), 5u);
    EXPECT_NE(t->GetGLName(), 0u);
}

TEST_F(AssetsAndText, ARejectedTextureFailsToLoad) {
    const std::string dir = MountScratch();
    std::vector<u8> bad = TextureFile::WriteRGBA(4, 4, {std::vector<u8>(64, 1)});
    bad.resize(bad.size() - 1);  // one byte short of its level
    // The stream is a temporary, closed at the end of this statement, so the whole file is on disk
    // before FindAsset reads it.
    std::ofstream(dir + "/art/bad.img", std::ios::binary).write(reinterpret_cast<const char*>(bad.data()), bad.size());
    Pointer<CAsset> record;
    // A failed load returns false but still hands out the record, so the checks below can look at
    // its state.
    EXPECT_FALSE(CAssetManager::Get()->FindAsset("art/bad.img", true, &record));
    ASSERT_TRUE(record);
    EXPECT_FALSE(record->HasData());
    EXPECT_NE(record->GetTag(), CTextureAssetHandler::kLoaded);
    EXPECT_FALSE(TextureAsset::Find("art/bad.img"));

    std::string error;
    // The same bytes go straight to the parser, which gives the reason for the refusal as text.
    EXPECT_FALSE(CTextureAssetHandler::CreateFromFile(bad.data(), bad.size(), false, &error));
    EXPECT_NE(error.find("past the file end"), std::string::npos) << error;
}

TEST_F(AssetsAndText, CompressedTexturesLoadByTheirExtension) {
    const std::string dir = MountScratch();
    const std::vector<u8> img = TextureFile::WriteRGBA(2, 2, {std::vector<u8>(16, 200)});
    const std::vector<u8> z = TextureFile::Compress(img);
    std::ofstream(dir + "/art/small.imgz", std::ios::binary).write(reinterpret_cast<const char*>(z.data()), z.size());
    // The file on disk ends in .imgz, so both the choice of handler and the opening of the file
    // must cope with the other case.
    LoadAsset("art/small.IMGZ");
    Pointer<CTexture> t = TextureAsset::Find("art/small.imgz");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->GetWidth(), 2u);
}

TEST(ShaderAssetKeys, PairKeysAndStages) {
    // The two stages of one shader share a key: the extension is left out of it, and so is a query
    // such as ?v=2. The folder does count.
    EXPECT_EQ(ShaderAsset::PairKey("Shaders/Sprite_Textured.vsl"), ShaderAsset::PairKey("Shaders/Sprite_Textured.psl"));
    EXPECT_EQ(ShaderAsset::PairKey("Shaders/Sprite_Textured.psl?v=2"),
              ShaderAsset::PairKey("Shaders/Sprite_Textured.vsl"));
    EXPECT_NE(ShaderAsset::PairKey("Shaders/A.vsl"), ShaderAsset::PairKey("Other/A.vsl"));
    EXPECT_EQ(ShaderAsset::PairKey("Sprite.vsl"), HashName("Sprite").Value());
    EXPECT_EQ(ShaderAsset::StageOf("PSL"), 1);
    EXPECT_EQ(ShaderAsset::StageOf("vsl"), 0);
    EXPECT_EQ(ShaderAsset::StageOf("CSL"), 5);
    // An unknown extension gives -1, which cannot be mistaken for stage 0.
    EXPECT_EQ(ShaderAsset::StageOf("txt"), -1);
}

TEST_F(AssetsAndText, TextBecomesSpritesOfTheFontPage) {
    LoadAsset("art/fonts/small_0.img");
    // Flags 7 clear colour and depth, while the text layer's flags 0 keep what is already in the
    // target.
    Pointer<CRenderLayer> clear = Layers().AddLayer("BackgroundClear", Target("Main"), Target("MainDepth"), 7, 0,
                                                    CRenderLayer::DrawCallback(), 0);
    Pointer<CRenderLayer> layer =
        Layers().AddLayer("FontManager", Target("Main"), nullptr, 0, 1000, CRenderLayer::DrawCallback(), 0);
    CBitmapFont font("small", layer.Get());
    ASSERT_NE(font.GetPage(), nullptr);
    EXPECT_EQ(font.LineHeight(), 14);
    EXPECT_EQ(font.Kerning('L', 'T'), -2);

    font.DrawText("A V", -1000, 10, 1.0f, nullptr);  // wholly left of the target
    EXPECT_EQ(layer->GetSpritePool()->GameCount(), 0u);
    font.DrawText("A V", 10, 10, 0.0f, nullptr);  // invisible
    EXPECT_EQ(layer->GetSpritePool()->GameCount(), 0u);
    font.DrawText("A V\nI", 10, 10, 1.0f, nullptr);  // the space draws nothing
    EXPECT_EQ(layer->GetSpritePool()->GameCount(), 3u);
    // One sprite for each character of UTF-8 text, not for each byte.
    font.DrawText("Zur\xC3\xBC" "ck", 10, 40, 1.0f, nullptr);
    // No frame has been drawn since the last count, so the three sprites are still there. The new
    // text is seven bytes but six characters.
    EXPECT_EQ(layer->GetSpritePool()->GameCount(), 3u + 6u);
    // The shipped font has no u diaeresis, so it is measured as '?'.
    EXPECT_EQ(font.MeasureWidth("Zur\xC3\xBC" "ck", 1), font.MeasureWidth("Zur?ck", 1));

    // One large I and a red rectangle, read back from the frame.
    Frame();
    const f32 white[4] = {1, 1, 1, 1};
    font.DrawTextEx("I", 0, 0, 100, 100, 4, 4, 4, white, nullptr);
    CBitmapFont::DrawRectSprite(layer.Get(), 10, 10, 20, 20, 1, 0, 0, 1);
    // The clearing layer has to be submitted first, or it would wipe out the text and the
    // rectangle.
    clear->Submit();
    layer->Submit();
    const std::string path = std::string(::testing::TempDir()) + "/render2_text_" + std::to_string(getpid()) + ".png";
    // The request must come before Frame, since it is the next frame drawn that gets saved.
    m_pass.RequestCapture(path.c_str());
    Frame();
    ASSERT_TRUE(m_pass.LastCaptureSucceeded());
    u32 w = 0, h = 0;
    std::vector<u8> rgba;
    ASSERT_TRUE(FrameCapture::ReadPNG(path.c_str(), w, h, rgba, nullptr));
    // Prints the area around the letter to stderr, one character per sampled pixel: W for white, R
    // for red, g for dim and a dot for dark. It shows where the glyph landed when a check below
    // fails.
    for (u32 y = 90; y < 150; y += 4) { for (u32 x = 90; x < 140; x += 2) { const u8* q = &rgba[(size_t(y) * w + x) * 4]; fputc(q[0] > 128 ? (q[1] > 128 ? 'W' : 'R') : (q[0] > 10 ? 'g' : '.'), stderr);} fputc('\n', stderr);}
    // Rows are tightly packed at four bytes a pixel, so in an image 200 wide px(20, 20) would
    // start at byte (20 * 200 + 20) * 4 = 16080.
    auto px = [&](u32 x, u32 y) { return &rgba[(size_t(y) * w + x) * 4]; };
    EXPECT_GE(px(112, 120)[0], 250) << "the I's stem";
    // Blue is checked as well as red, because a red stem would pass the first check alone.
    EXPECT_GE(px(112, 120)[2], 250) << "the I's stem";
    EXPECT_LE(px(102, 120)[0], 5) << "beside the stem";
    // The middle of the rectangle, which starts at 10, 10 and is 20 wide and high.
    EXPECT_GE(px(20, 20)[0], 250) << "the rectangle";
    EXPECT_LE(px(20, 20)[1], 5) << "the rectangle";
    EXPECT_LE(px(50, 50)[0], 5) << "background";
    std::remove(path.c_str());
}
