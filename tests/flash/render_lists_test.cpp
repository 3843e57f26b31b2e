// Movies drawn by the render thread alone: the game thread queues display
// handles on a Flash layer's list of the frame being built, and the layer's
// draw callback makes the sprites from the movies' last snapshots and draws
// them back to front by render order, on Mesa.
#include "tests/flash/kit_fixture.h"
#include "tests/render2/render_fixture.h"
#include "ui/flash/flash_engine.h"
#include "render/sprite/sprite_pool.h"

using namespace FlashKit;

namespace {

// A full-stage red card, and a green square in the middle of the stage.
const char* const kRed = "root.addChild(new Shape(1280, 720, 0xFF0000));\n";
// The offsets centre the square: 440 + 400 / 2 = 640 and 160 + 400 / 2 = 360, the middle of a 1280
// by 720 stage. The centre of a frame thus shows whichever movie lies on top, and its corner shows
// the card.
const char* const kGreen =
    "var s = root.addChild(new Shape(400, 400, 0x00FF00));\n"
    "s.x = 440; s.y = 160;\n";

class FlashRenderLists : public RenderFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        m_block.reset(new (std::align_val_t(16)) u8[kBlock]);
        ASSERT_TRUE(InitSystem(m_block.get(), kBlock));
        m_loader = Ptr<Loader>::Adopt(new Loader());
        m_opener = new flashtest::MapOpener();
        m_loader->SetFileOpener(m_opener);
        // The creator's reference is given up here. Load still writes through the bare m_opener
        // pointer, so that pointer depends on the loader keeping its own reference to the opener.
        m_opener->Release();
        m_lists = std::make_unique<CFlashRenderLists>();
        m_clear = Layers().AddLayer("BackgroundClear", Target("Main"), Target("MainDepth"), 7, 0,
                                    CRenderLayer::DrawCallback(), 0);
        m_layer = Layers().AddLayer("ScaleformLayerMenus", Target("Main"), nullptr, 0, 1000,
                                    CRenderLayer::DrawCallback(), 0);
        m_layer->GetSpritePool()->SetRenderThreadOnly(true);
        // The drawer takes list 0, the same list that Draw queues on, and keeps working through
        // the bare pointers passed here.
        m_drawer = std::make_unique<CFlashLayerDrawer>(m_lists.get(), 0, m_layer.Get());
        m_layer->SetDrawCallback(m_drawer->Callback());
    }
    void TearDown() override {
        // The teardown order matters: the layer lets go of the callback before its drawer dies,
        // and the drawer goes before the lists it reads.
        if (m_layer) m_layer->SetDrawCallback(CRenderLayer::DrawCallback());
        m_drawer.reset();
        m_lists.reset();
        m_movies.clear();
        m_loader.Reset();
        // Lists hold references to display handles, so the count can reach zero only after lists,
        // movies and loader are gone, and it must be read before the system shuts down.
        EXPECT_EQ(GetMemoryCounts().uBytesInUse, 0u);
        ShutdownSystem();
        m_layer.Reset();
        m_clear.Reset();
        RenderFixture::TearDown();
    }

    // The script is filed under its name first, because the loader looks the name up through the
    // opener. The result is a bare pointer kept alive by m_movies until TearDown, or null on
    // failure, which the tests assert against.
    Movie* Load(const char* name, const char* script) {
        m_opener->files[name] = flashtest::MakeMovie(script);
        Ptr<MovieDef> def = Ptr<MovieDef>::Adopt(m_loader->CreateMovie(name));
        EXPECT_TRUE(def) << m_loader->GetLastError();
        if (!def) return nullptr;
        Ptr<Movie> m = Ptr<Movie>::Adopt(def->CreateInstance(MovieDef::MemoryParams(), true));
        if (!m) return nullptr;
        Viewport vp;
        vp.iWidth = vp.iBufferWidth = 256;
        vp.iHeight = vp.iBufferHeight = 256;
        m->SetViewport(vp);
        // Filling a 256 by 256 view without a border takes the larger ratio, 256 / 720, or about
        // 0.36. The 400 unit square then covers some 142 pixels, from 57 to 199, which leaves
        // pixel (5, 5) to the red card.
        m->SetViewScaleMode(kScale_NoBorder);
        m->Advance(1.0f / 30, 2, true);
        m_movies.push_back(m);
        return m.Get();
    }

    // One frame: the queued movies, then the layers submitted and drawn.
    std::vector<u8> Draw(const std::vector<std::pair<Movie*, u32>>& queued) {
        for (const auto& [movie, order] : queued) EXPECT_TRUE(m_lists->Queue(0, movie->GetDisplayHandle(), order));
        m_clear->Submit();
        m_layer->Submit();
        std::vector<u8> rgba;
        u32 w = 0, h = 0;
        EXPECT_TRUE(CaptureFrame("lists", w, h, rgba));
        EXPECT_EQ(w, 256u);
        // A failed or short capture becomes a frame of zeros, so Colour can index any pixel of it
        // and answers "black" instead of reading past the end.
        if (rgba.size() < size_t(256) * 256 * 4) rgba.assign(size_t(256) * 256 * 4, 0);
        return rgba;
    }
    // The bands leave gaps on purpose of exactness: (255, 0, 0) is red, while a blend such as
    // (128, 128, 0) is "other" and matches no expectation.
    static std::string Colour(const std::vector<u8>& rgba, u32 x, u32 y) {
        const u8* p = &rgba[(size_t(y) * 256 + x) * 4];
        if (p[0] > 200 && p[1] < 50 && p[2] < 50) return "red";
        if (p[1] > 200 && p[0] < 50 && p[2] < 50) return "green";
        if (p[0] < 30 && p[1] < 30 && p[2] < 30) return "black";
        return "other";
    }

    static constexpr size_t kBlock = 24u << 20;
    // Memory from the aligned form of new[] has to go back through the aligned delete[] with the
    // same alignment, which the default deleter would not use.
    struct AlignedDelete {
        void operator()(u8* p) const { ::operator delete[](p, std::align_val_t(16)); }
    };
    std::unique_ptr<u8[], AlignedDelete> m_block;
    Ptr<Loader> m_loader;
    flashtest::MapOpener* m_opener = nullptr;
    std::vector<Ptr<Movie>> m_movies;
    std::unique_ptr<CFlashRenderLists> m_lists;
    Pointer<CRenderLayer> m_clear, m_layer;
    std::unique_ptr<CFlashLayerDrawer> m_drawer;
};

TEST_F(FlashRenderLists, TheRenderThreadDrawsTheQueuedMoviesBackToFrontByOrder) {
    Movie* red = Load("red.swf", kRed);
    Movie* green = Load("green.swf", kGreen);
    ASSERT_TRUE(red && green);
    struct Case {
        u32 redOrder, greenOrder;
        const char* centre;
    };
    // Larger orders are drawn first, further back.
    for (const Case& c : {Case{50000, 10, "green"}, Case{10, 50000, "red"}, Case{1000, 1000 - 1, "green"}}) {
        // Green is queued first in each case, so the place in the queue cannot explain the result.
        // With orders 1000 and 999 red is still drawn first and green ends on top.
        const std::vector<u8> f = Draw({{green, c.greenOrder}, {red, c.redOrder}});
        EXPECT_EQ(Colour(f, 128, 128), c.centre) << c.redOrder << " / " << c.greenOrder;
        EXPECT_EQ(Colour(f, 5, 5), "red") << "the card fills the screen";
    }
    EXPECT_EQ(m_drawer->GetDrawThread(), m_system->GetRenderThreadId()) << "drawn by the render thread";
    EXPECT_EQ(m_layer->GetSpritePool()->GameCount(), 0u) << "no sprite went through the game side";
    // Three frames of two movies each make at least six.
    EXPECT_GE(m_drawer->GetMoviesDrawn(), 6u);
}

TEST_F(FlashRenderLists, AFrameDrawsOnlyWhatWasQueuedForIt) {
    Movie* red = Load("red.swf", kRed);
    ASSERT_TRUE(red);
    EXPECT_EQ(Colour(Draw({{red, 1}}), 128, 128), "red");
    // Submitted without a queued movie: the layer draws nothing.
    EXPECT_EQ(Colour(Draw({}), 128, 128), "black");
    EXPECT_EQ(Colour(Draw({{red, 1}}), 128, 128), "red");
}

TEST_F(FlashRenderLists, AListHoldsSixtyFourMoviesAndTheFlipDropsTheOldFrame) {
    Movie* red = Load("red.swf", kRed);
    ASSERT_TRUE(red);
    DisplayHandle* handle = red->GetDisplayHandle();
    // The handle already has references of its own, so the checks below compare against this
    // starting count.
    const i32 refs = handle->GetRefCount();
    for (u32 i = 0; i < CFlashRenderLists::kMaxEntries; ++i) EXPECT_TRUE(m_lists->Queue(0, handle, i));
    EXPECT_FALSE(m_lists->Queue(0, handle, 99)) << "the 65th entry is dropped";
    EXPECT_FALSE(m_lists->Queue(3, handle, 1)) << "no such layer";
    EXPECT_FALSE(m_lists->Queue(1, nullptr, 1));
    EXPECT_EQ(m_lists->GetWriteCount(0), 64u);
    EXPECT_EQ(m_lists->GetWriteCount(1), 0u);
    // Each accepted entry holds one reference, even for a handle queued before; the three refused
    // calls hold none.
    EXPECT_EQ(handle->GetRefCount(), refs + 64);
    m_lists->Flip();  // the frame goes to the render side
    EXPECT_EQ(m_lists->GetWriteCount(0), 0u);
    EXPECT_EQ(m_lists->SortRead(0), 64u);
    EXPECT_EQ(m_lists->GetRead(0, 0).uOrder, 63u) << "largest first";
    EXPECT_EQ(m_lists->GetRead(0, 63).uOrder, 0u);
    // The list just read becomes the one written to, and emptying it releases its 64 references.
    m_lists->Flip();  // and comes back empty
    EXPECT_EQ(handle->GetRefCount(), refs);
    EXPECT_TRUE(m_lists->Queue(0, handle, 1));
    m_lists->Clear();
    EXPECT_EQ(handle->GetRefCount(), refs);
}

}  // namespace
