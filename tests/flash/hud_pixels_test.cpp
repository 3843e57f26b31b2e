// The shipped HUD movie drawn through the engine's sprites and bitmap font
// on Mesa: fed a score and a multiplier by its functions, as the score
// widget does, it shows them.
#include "tests/flash/flash_stage_fixture.h"
#include "tests/flash/kit_fixture.h"

using namespace FlashKit;

namespace {

// Draws a Flash movie through the engine's renderer with a loader of its own. Each test puts its
// movie in m_hud, so TearDown can release it even when an assertion has ended the test early.
class HudPixels : public FlashStageFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        StartPlayer();
        // A fatal assertion inside StartPlayer returns only from StartPlayer, so the failure is
        // checked here before a loader is built.
        if (HasFatalFailure()) return;
        m_loader = Ptr<Loader>::Adopt(new Loader());
        // The casts decide which loader slot each object fills, so their order in the list does
        // not matter. Release drops the reference from new and leaves the loader's own.
        for (RefCounted* r : std::initializer_list<RefCounted*>{new CFlashFileOpener(), new CFlashImageCreator()}) {
            if (auto* f = dynamic_cast<FileOpener*>(r)) m_loader->SetFileOpener(f);
            if (auto* c = dynamic_cast<ImageCreator*>(r)) m_loader->SetImageCreator(c);
            r->Release();
        }
        UseShippedFonts(m_loader.Get());
    }
    void TearDown() override {
        // Movie, then loader, then player: each goes while what it was built on still stands.
        m_hud.Reset();
        m_loader.Reset();
        StopPlayer();
        RenderFixture::TearDown();
    }

    Ptr<Loader> m_loader;
    Ptr<Movie> m_hud;
};

TEST_F(HudPixels, ScoreAndMultiplierFedByTheWidgetsCallsAreShown) {
    Ptr<MovieDef> def = Ptr<MovieDef>::Adopt(m_loader->CreateMovie("Flash/Output/HUD.swf"));
    ASSERT_TRUE(def) << m_loader->GetLastError();
    m_hud = Ptr<Movie>::Adopt(def->CreateInstance(MovieDef::MemoryParams(), true));
    ASSERT_TRUE(m_hud);
    Viewport vp;
    vp.iWidth = vp.iBufferWidth = 256;
    vp.iHeight = vp.iBufferHeight = 256;
    m_hud->SetViewport(vp);
    // No-border scaling takes the larger of 256/1280 and 256/720, about 0.356, so stage x 280 to
    // 1000 stays visible and the rest is cropped.
    m_hud->SetViewScaleMode(kScale_NoBorder);

    Pointer<CRenderLayer> clear =
        Layers().AddLayer("BackgroundClear", Target("Main"), Target("MainDepth"), 7, 0, CRenderLayer::DrawCallback(), 0);
    Pointer<CRenderLayer> osd =
        Layers().AddLayer("ScaleformLayerOSD", Target("Main"), nullptr, 0, 1000, CRenderLayer::DrawCallback(), 0);
    auto* target = new CFlashLayerRenderer(osd.Get());
    Ptr<Renderer2D> renderer = Ptr<Renderer2D>::Adopt(new Renderer2D(target));
    // The renderer keeps its own reference to the target, so this one can go before the first
    // Display.
    target->Release();

    // What the score widget's bind and show do.
    Value clip, player, text;
    ASSERT_TRUE(m_hud->GetVariable(&clip, "_root.myGuitarSinglePlayer"));
    ASSERT_TRUE(clip.Invoke("showHUDDY"));
    // All three codes are hidden before 2 is shown, so the result does not depend on what
    // showHUDDY left visible.
    for (i32 code : {0, 1, 2}) {
        Value c = Value::Int(code);
        ASSERT_TRUE(clip.Invoke("hideHUD", nullptr, &c, 1));
    }
    Value two = Value::Int(2);
    ASSERT_TRUE(clip.Invoke("showHUD", nullptr, &two, 1));
    ASSERT_TRUE(clip.GetMember("m_SinglePlayer", &player));
    Value scoreValue;
    // The text field is reached one member at a time. The handles player and text are then reused
    // by both frames below.
    ASSERT_TRUE(player.GetMember("m_scoreValue", &scoreValue));
    ASSERT_TRUE(scoreValue.GetMember("myTextTF", &text));

    // Draws one frame and captures it. The score appears through SetText, while m_currentScore
    // stays 1234 in both frames, so a difference in the glyphs comes from the text. The lambda
    // returns nothing because ASSERT_TRUE needs a void function.
    auto frame = [&](const char* score, u32 multiplier, std::vector<u8>& rgba, u32& w) {
        EXPECT_TRUE(text.SetText(score));
        EXPECT_TRUE(player.SetMember("m_currentScore", Value::Int(1234)));
        Value m = Value::UInt(multiplier);
        EXPECT_TRUE(player.Invoke("updateMultiplier", nullptr, &m, 1));
        m_hud->Advance(1.0f / 30, 2, true);
        // Display fills the layer from the movie's current state, so it follows Advance and
        // precedes the layer's Submit.
        EXPECT_TRUE(renderer->Display(m_hud->GetDisplayHandle()));
        clear->Submit();
        osd->Submit();
        u32 h = 0;
        ASSERT_TRUE(CaptureFrame("hud", w, h, rgba));
    };
    std::vector<u8> a, b;
    u32 w = 0;
    frame("1,234,567", 3, a, w);
    // The multiplier's four segments (stage x 400 + 80 i, y 260, 60 x 60)
    // land at screen x 43 + 28.4 i, y 92..114 (1280 x 720 on 256 x 256, no
    // border: 720 x 720 visible, centred).
    const u32 cx[4] = {53, 82, 110, 139};
    for (u32 i = 0; i < 4; ++i) {
        // Samples the middle of each segment. Segment 0 has its centre at stage (430, 290), which
        // gives x (430 - 280) * 0.356 = 53 and y 290 * 0.356 = 103. With w at 256 its pixel starts
        // at byte (103 * 256 + 53) * 4 = 105684.
        const u8* px = &a[(size_t(103) * w + cx[i]) * 4];
        // Multiplier 3 lights segments 0 to 2. Lit means strong green with little red, so a white
        // pixel would fail.
        if (i < 3) {
            EXPECT_GE(px[1], 200) << "segment " << i << " lit";
            EXPECT_LE(px[0], 40) << "segment " << i;
        } else {
            EXPECT_LE(px[1], 80) << "segment 3 unlit at multiplier 3";
        }
    }
    // The score text at stage (400, 60): white glyphs at screen y 21 on.
    const u32 longText = Bright(a, w, 40, 18, 256, 50);
    EXPECT_GT(longText, 30u) << "the score's glyphs";
    frame("1", 4, b, w);
    const u32 shortText = Bright(b, w, 40, 18, 256, 50);
    EXPECT_GT(shortText, 0u);
    // The factor of three leaves room for glyphs of different widths: with 90 bright pixels in the
    // long text, the short one may have at most 29.
    EXPECT_LT(shortText * 3, longText) << "one digit draws far less than nine characters";
    // The same pixel had to be dark in the first frame, so this shows the segment following the
    // multiplier.
    EXPECT_GE(b[(size_t(103) * w + cx[3]) * 4 + 1], 200) << "segment 3 lit at multiplier 4";
    EXPECT_LE(Bright(b, w, 0, 200, 256, 256), 0u) << "nothing else on screen";
}

}  // namespace

namespace {

// With the protocol flag set, the six characters of the scheme are dropped, and a following "png/"
// goes too and keeps the .png extension. Otherwise a .png ending becomes .img.
TEST(FlashImageNames, UrlsBecomeTextureNames) {
    struct Case {
        const char* url;
        bool protocol;
        const char* name;
    } cases[] = {
        {"img://png/ui/a.png", true, "ui/a.png"},
        {"img://ui/a.png", true, "ui/a.img"},
        {"img://ui/a.png?v=2", true, "ui/a.png?v=2"},  // does not end with the extension: unchanged
        {"img://art/ui/covers/x.png", true, "art/ui/covers/x.img"},
        {"art/b.png", false, "art/b.img"},             // bitmap files keep their scheme-less name
        {"art/b.png?x=1", false, "art/b.img?x=1"},     // the query stays
        {"img://x", true, "x"},
        {"short", true, "short"},                      // five characters: nothing dropped
    };
    for (const Case& c : cases) EXPECT_EQ(FlashImageTextureName(c.url, c.protocol), c.name) << c.url;
    // Without its scheme this name would have 404 characters; the result is cut to 259.
    EXPECT_EQ(FlashImageTextureName(("img://" + std::string(400, 'a') + ".png").c_str(), true).size(), 259u);
}

// One image names a loaded texture, the other a texture that was never loaded, with no placeholder
// loaded either. Only the first may reach the layer.
TEST_F(HudPixels, ImagesComeFromEngineTextures) {
    LoadAsset("art/textures/checker.img");
    // The stage scales by 0.2 on both axes, so nothing is cropped and each 640 x 720 image covers
    // 128 x 144 pixels, the second from x 128.
    const std::vector<u8> bytes = flashtest::MakeMovie(
        "var a = root.addChild(new Bitmap('img://art/textures/checker.png', 640, 720));\n"
        "var b = root.addChild(new Bitmap('img://art/textures/missing.png', 640, 720)); b.x = 640;\n",
        1280, 720);
    Ptr<MovieDef> def = Ptr<MovieDef>::Adopt(m_loader->CreateMovieFromMemory("images.swf", bytes.data(), bytes.size()));
    ASSERT_TRUE(def) << m_loader->GetLastError();
    m_hud = Ptr<Movie>::Adopt(def->CreateInstance(MovieDef::MemoryParams(), true));
    ASSERT_TRUE(m_hud);
    Viewport vp;
    vp.iWidth = vp.iBufferWidth = 256;
    vp.iHeight = vp.iBufferHeight = 144;
    m_hud->SetViewport(vp);
    m_hud->SetViewScaleMode(kScale_NoBorder);
    Pointer<CRenderLayer> clear =
        Layers().AddLayer("BackgroundClear", Target("Main"), Target("MainDepth"), 7, 0, CRenderLayer::DrawCallback(), 0);
    Pointer<CRenderLayer> menus =
        Layers().AddLayer("ScaleformLayerMenus", Target("Main"), nullptr, 0, 1000, CRenderLayer::DrawCallback(), 0);
    auto* target = new CFlashLayerRenderer(menus.Get());
    Renderer2D renderer(target);
    m_hud->Advance(0, 0, true);
    ASSERT_TRUE(renderer.Display(m_hud->GetDisplayHandle()));
    EXPECT_EQ(target->GetItemsDrawn(), 1u) << "no texture and no placeholder: the second image is left out";
    // Released only after the item count has been read through this pointer.
    target->Release();
    clear->Submit();
    menus->Submit();
    std::vector<u8> rgba;
    u32 w = 0, h = 0;
    ASSERT_TRUE(CaptureFrame("images", w, h, rgba));
    // The checker fills the left half of the 256 x 144 picture (rows 0-143).
    u32 lit = 0, distinct = 0;
    u8 first = rgba[(size_t(10) * w + 10) * 4];
    // Every third pixel is enough: 46 rows of 40 make 1840 samples. The range stops short of the
    // seam at x 128.
    for (u32 y = 4; y < 140; y += 3)
        for (u32 x = 4; x < 124; x += 3) {
            const u8* p = &rgba[(size_t(y) * w + x) * 4];
            // The OR is at least as large as the biggest channel, so one channel above 30 is
            // enough to count as lit.
            lit += (p[0] | p[1] | p[2]) > 30;
            // Compares red alone with the pixel at (10, 10); a flat fill would leave this at zero.
            distinct += p[0] != first;
        }
    EXPECT_GT(lit, 100u) << "the texture is drawn";
    EXPECT_GT(distinct, 20u) << "with its pattern";
    EXPECT_LE(Bright(rgba, w, 132, 4, 252, 140), 0u) << "the missing image draws nothing";
}

}  // namespace
