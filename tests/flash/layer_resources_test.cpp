// The Flash manager's engine resources: the frame-update resource owning the
// manager and the running player, and the three layer resources that pump
// its background loads and draw its movies on the render thread, on Mesa.
#include "tests/flash/kit_fixture.h"
#include "tests/render2/render_fixture.h"
#include "tests/support/wall_wait.h"
#include "app/engine_maps.h"
#include "core/memory/heap_manager.h"
#include "core/memory/mem.h"
#include "core/string/paths.h"
#include "core/sysmap/memory_map.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/flash_layer_resources.h"
#include "ui/flash_asset_handler.h"

#include <filesystem>
#include <fstream>
#include <new>

using namespace FlashKit;

namespace {

// Draws a solid red movie through the Flash layers on a real render thread and reads the centre
// pixel back to tell whether it was drawn. Most tests create the layer set first, because the
// movie is registered with the manager that the set brings up, then draw frames and watch the
// manager, the player and the frame callback count. Releases only take effect after registry and
// render thread passes, so a test settles before it checks what is gone. The movie is dropped
// before the layers, and the teardown checks that neither manager nor player is left.
const char* const kRed = "root.addChild(new Shape(1280, 720, 0xFF0000));\n";

class FlashLayerResources : public RenderFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so this one has to
        // stop by itself.
        if (HasFatalFailure()) return;
        Platform::SetBundlePath(ENGINE_SOURCE_DIR "/data/bundle");
        ASSERT_NE(HeapManager::Create(), nullptr);
        m_map = std::make_unique<CMemoryMap>(Mem::DefaultHeap());
        m_map->Load(Engine::kMemoryMapPath);
        // Looked up by name, so this has to come after the heap manager exists and the memory map
        // has loaded.
        m_heap = HeapManager::Instance()->FindHeap("Scaleform");
        ASSERT_NE(m_heap, nullptr);
        // DrawFrame submits this layer ahead of the Flash layers, and a frame with no movie is
        // expected to read back black.
        m_clear = Layers().AddLayer("BackgroundClear", Target("Main"), Target("MainDepth"), 7, 0,
                                    CRenderLayer::DrawCallback(), 0);
        // Taken before any Flash layer exists, so the tests can count the callbacks that the
        // layers add, such as +3 for a full set.
        m_uCallbacksBefore = m_system->GetFrameCallbackCount();
    }
    void TearDown() override {
        // The movie has to leave while the manager still exists, because releasing the last layer
        // takes the manager and the player with it. After a test that has dropped its movie
        // already, this does nothing.
        DropMovie();
        ReleaseScaleformLayers(m_set);
        Settle();
        EXPECT_FALSE(CScaleformManager::HasInstance());
        EXPECT_FALSE(FlashKit::IsSystemStarted());
        m_clear.Reset();
        m_map.reset();
        HeapManager::Destroy();
        Platform::SetBundlePath(nullptr);
        RenderFixture::TearDown();
    }

    // While the render thread runs, released resources are destroyed a few
    // registry passes later, as the game loop's frames would.
    void Settle() {
        ResourceRegistry& r = ResourceRegistry::Instance();
        // Stops as soon as nothing is pending. The limit of 16 passes keeps a reference that is
        // never let go from hanging the test; the caller's own checks then fail instead.
        for (int i = 0; i < 16 && r.HasPendingReleases(); ++i) {
            r.Update();
            m_system->WaitForRenderThread();
        }
    }
    // A full-stage red card on the given Flash layer.
    void ShowRedCard(u32 layer) {
        m_loader = Ptr<Loader>::Adopt(new Loader());
        m_opener = new flashtest::MapOpener();
        m_loader->SetFileOpener(m_opener);
        // Gives up the creator's reference. The raw pointer is still used on the next line, so it
        // relies on the reference the loader keeps, and it must not be used once m_loader is
        // reset.
        m_opener->Release();
        m_opener->files["red.swf"] = flashtest::MakeMovie(kRed);
        Ptr<MovieDef> def = Ptr<MovieDef>::Adopt(m_loader->CreateMovie("red.swf"));
        ASSERT_TRUE(def) << m_loader->GetLastError();
        m_movie = Ptr<Movie>::Adopt(def->CreateInstance(MovieDef::MemoryParams(), true));
        ASSERT_TRUE(m_movie);
        Viewport vp;
        // With no border the 1280 by 720 card is scaled until it covers the square view: 256 / 720
        // makes it about 455 by 256, and the sides are cropped. The centre pixel is therefore well
        // inside the red.
        vp.iWidth = vp.iBufferWidth = vp.iHeight = vp.iBufferHeight = 256;
        m_movie->SetViewport(vp);
        m_movie->SetViewScaleMode(kScale_NoBorder);
        m_movie->Advance(1.0f / 30, 2, true);
        // Needs a manager, so the layers are created before this helper is called. If an assertion
        // above fails, only the helper returns; the id stays 0 and DrawFrame queues nothing.
        m_uMovieId = CScaleformManager::AddMovie(m_movie.Get());
        m_uLayer = layer;
    }
    // Can be called twice, since the zeroed id keeps the movie from being removed again. The
    // manager forgets the movie before its reference is let go, and the loader goes last.
    void DropMovie() {
        if (m_uMovieId) CScaleformManager::RemoveMovie(m_uMovieId);
        m_uMovieId = 0;
        m_movie.Reset();
        m_loader.Reset();
    }
    // One frame with the movie queued on its layer and every Flash layer
    // submitted; the colour at the centre.
    std::string DrawFrame() {
        if (m_uMovieId) {
            EXPECT_TRUE(CScaleformManager::QueueMovieRender(m_uMovieId, 100, i32(m_uLayer)));
        }
        m_clear->Submit();
        // A test may have reset some of these slots, in which case SubmitLayer is handed null.
        for (auto& l : m_set.layers) SubmitLayer(l.Get());
        std::vector<u8> rgba;
        u32 w = 0, h = 0;
        EXPECT_TRUE(CaptureFrame("flash_layers", w, h, rgba));
        // Guards the read below: a capture of 256 by 256 pixels at four bytes each holds 262144
        // bytes.
        if (rgba.size() < size_t(256) * 256 * 4) return "none";
        // Row 128, column 128: (128 * 256 + 128) * 4 = byte 131584. The row length is taken as
        // 256, not from w.
        const u8* p = &rgba[(size_t(128) * 256 + 128) * 4];
        // Wide margins leave room for small colour differences, and alpha is not looked at. A
        // half-bright red such as 128, 0, 0 counts as "other".
        if (p[0] > 200 && p[1] < 50 && p[2] < 50) return "red";
        if (p[0] < 30 && p[1] < 30 && p[2] < 30) return "black";
        return "other";
    }

    std::unique_ptr<CMemoryMap> m_map;
    IAllocPool* m_heap = nullptr;
    Pointer<CRenderLayer> m_clear;
    SScaleformLayers m_set;
    Ptr<Loader> m_loader;
    flashtest::MapOpener* m_opener = nullptr;
    Ptr<Movie> m_movie;
    u32 m_uMovieId = 0;
    u32 m_uLayer = 0;
    u32 m_uCallbacksBefore = 0;
};

TEST_F(FlashLayerResources, StartUpMakesTheManagerAndThreeBoundLayersThatDrawTheirMovies) {
    ASSERT_FALSE(FlashKit::IsSystemStarted());
    ASSERT_TRUE(CreateScaleformLayers(m_set, m_heap, &Layers(), Target("Main"), nullptr));
    EXPECT_TRUE(FlashKit::IsSystemStarted());
    EXPECT_TRUE(CScaleformManager::HasInstance());
    EXPECT_NE(CScaleformSwfFileHandler::GetHandler(), nullptr) << "the manager registers the Flash files' handler";
    EXPECT_TRUE(IsKindOf(m_set.update->GetTypeInfo(), HashName("CScaleformZoruvUpdateResource")));
    for (u32 i = 0; i < SScaleformLayers::kCount; ++i) {
        CScaleformLayerResource* l = m_set.layers[i].Get();
        ASSERT_TRUE(l);
        EXPECT_EQ(l->GetTypeInfo(), &IResource::s_TypeInfo) << "reported as the base";
        ASSERT_TRUE(l->GetRenderLayer()) << i;
        EXPECT_EQ(Layers().FindLayer(kScaleformLayers[i].name).Get(), l->GetRenderLayer()) << i;
        EXPECT_EQ(l->GetRenderTarget(), Target("Main")) << "a null target binds the default one";
        EXPECT_EQ(l->GetUpdateResource(), m_set.update.Get());
        EXPECT_TRUE(l->IsPumpRegistered());
    }
    // One frame callback for each layer; the update resource adds none to the count.
    EXPECT_EQ(m_system->GetFrameCallbackCount(), m_uCallbacksBefore + 3);

    ShowRedCard(0);
    EXPECT_EQ(CScaleformManager::GetRenderSide(), nullptr) << "nothing drawn yet";
    EXPECT_EQ(DrawFrame(), "red");
    CScaleformRenderSide* side = CScaleformManager::GetRenderSide();
    ASSERT_NE(side, nullptr) << "the first render callback made the render side";
    EXPECT_EQ(side->GetTarget(), Target("Main"));
    // Kept so that the next frame can be compared with it; the exact number of draws in a frame is
    // not fixed here.
    const u32 drawn = side->GetMoviesDrawn(0);
    EXPECT_GE(drawn, 1u);
    EXPECT_EQ(DrawFrame(), "red");
    EXPECT_EQ(CScaleformManager::GetRenderSide(), side) << "later callbacks only draw";
    EXPECT_GT(side->GetMoviesDrawn(0), drawn);
    EXPECT_EQ(side->GetMoviesDrawn(1), 0u) << "the movie was queued on the menus layer only";
    // Without the movie queued the layer draws nothing.
    DropMovie();
    EXPECT_EQ(DrawFrame(), "black");
}

TEST_F(FlashLayerResources, TheManagerOutlivesEveryLayerAndGoesWithTheLast) {
    ASSERT_TRUE(CreateScaleformLayers(m_set, m_heap, &Layers(), Target("Main"), nullptr));
    ShowRedCard(1);
    EXPECT_EQ(DrawFrame(), "red");
    DropMovie();
    // The game lets its frame-update resource go first: the layers hold it.
    m_set.update.Reset();
    // Without these passes the checks below would prove little, because a resource waiting to be
    // destroyed would still look alive.
    Settle();
    EXPECT_TRUE(CScaleformManager::HasInstance());
    EXPECT_TRUE(FlashKit::IsSystemStarted());
    m_set.layers[0].Reset();
    Settle();
    EXPECT_EQ(CScaleformManager::GetRenderSide(), nullptr) << "an unbound layer shuts the render side down";
    EXPECT_EQ(m_system->GetFrameCallbackCount(), m_uCallbacksBefore + 2);
    // A layer still bound makes the render side again when it next draws.
    EXPECT_EQ(DrawFrame(), "black");
    // No movie is needed for this: submitting the two remaining layers is enough to reach a render
    // callback.
    EXPECT_NE(CScaleformManager::GetRenderSide(), nullptr);
    m_set.layers[1].Reset();
    Settle();
    EXPECT_TRUE(CScaleformManager::HasInstance());
    m_set.layers[2].Reset();
    Settle();
    EXPECT_FALSE(CScaleformManager::HasInstance()) << "gone with the last layer";
    EXPECT_FALSE(FlashKit::IsSystemStarted());
    EXPECT_EQ(m_system->GetFrameCallbackCount(), m_uCallbacksBefore);
    // Started again after a shutdown.
    ASSERT_TRUE(CreateScaleformLayers(m_set, m_heap, &Layers(), Target("Main"), nullptr));
    // This second set is left to TearDown, which checks that it shuts down completely too.
    EXPECT_TRUE(FlashKit::IsSystemStarted());
}

TEST_F(FlashLayerResources, ARequestedHalResetIsDoneByTheNextRenderCallback) {
    ASSERT_TRUE(CreateScaleformLayers(m_set, m_heap, &Layers(), Target("Main"), nullptr));
    ShowRedCard(2);
    EXPECT_EQ(DrawFrame(), "red");
    CScaleformRenderSide* side = CScaleformManager::GetRenderSide();
    ASSERT_NE(side, nullptr);
    EXPECT_EQ(side->GetHalResets(), 0u);
    // Both flags are set against drawing, so the next frame has to clear the request and make the
    // HAL ready again before red can appear.
    side->SetHalReady(false);
    side->RequestHalReset();
    EXPECT_EQ(DrawFrame(), "red") << "drawn again after the reset";
    EXPECT_EQ(side->GetHalResets(), 1u);
    EXPECT_FALSE(side->IsHalResetRequested());
    EXPECT_TRUE(side->IsHalReady());
    EXPECT_EQ(DrawFrame(), "red");
    // The request was used up by the earlier frame, so another frame must not reset again.
    EXPECT_EQ(side->GetHalResets(), 1u);
}

TEST_F(FlashLayerResources, TheFramesPumpTheManagersBackgroundLoads) {
    // The process id keeps test runs going on at the same time out of each other's files.
    const std::string dir = std::string(::testing::TempDir()) + "/flash_layers_" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    const std::vector<u8> movie = flashtest::MakeMovie(kRed);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before anything tries to load it.
    std::ofstream(dir + "/bg.swf", std::ios::binary)
        .write(reinterpret_cast<const char*>(movie.data()), std::streamsize(movie.size()));
    SNativeFilesystemDesc desc;
    desc.tBasePath.Assign(dir.c_str());
    u32 mount = 0;
    ASSERT_EQ(CNativeFilesystem::Create(m_fsm.get(), "/", desc, 10, &mount), 0u);

    ASSERT_TRUE(CreateScaleformLayers(m_set, m_heap, &Layers(), Target("Main"), nullptr));
    CScaleformBackgroundLoads* loads = CScaleformManager::GetBackgroundLoads();
    ASSERT_NE(loads, nullptr);
    // No file stands behind this one and it is added first, so its entry has to drop out before
    // bg.swf can be the only load, at index 0.
    ASSERT_TRUE(loads->Add("missing.swf", "/missing.swf"));
    ASSERT_TRUE(loads->Add("bg.swf", "/bg.swf"));
    // Only the frames drive them.
    EXPECT_TRUE(WaitWallTime([&] { return loads->GetCount() == 1 && loads->GetState(0) == 5u; },
                             [&] { Frame(); }))
        << loads->GetCount();
    // Opening the path through the manager's loads hands out the finished one; the length matches
    // the movie written above, and the list is empty once the file is released.
    auto opener = Ptr<CScaleformFileOpener>::Adopt(new CScaleformFileOpener(loads));
    Ptr<File> file = Ptr<File>::Adopt(opener->OpenFile("/bg.swf"));
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->IsValid());
    EXPECT_EQ(file->GetLength(), i64(movie.size()));
    file.Reset();
    EXPECT_EQ(loads->GetCount(), 0u);
    m_fsm->Unmount(mount);
    std::filesystem::remove_all(dir);
}

TEST_F(FlashLayerResources, ShutdownStopsOnlyAPlayerItStarted) {
    // No manager: a started player is still stopped.
    ASSERT_TRUE(CScaleformManager::InitFlashKit(m_heap, 0));
    EXPECT_TRUE(FlashKit::IsSystemStarted());
    EXPECT_FALSE(CScaleformManager::HasInstance());
    ShutdownFlash();
    EXPECT_FALSE(FlashKit::IsSystemStarted());

    // A player someone else started: only the manager goes.
    constexpr size_t kBlock = 24u << 20;
    // Memory from aligned new[] must go back through the aligned delete[] with the same alignment,
    // which the default deleter of unique_ptr would not call for u8.
    struct AlignedDelete {
        void operator()(u8* p) const { ::operator delete[](p, std::align_val_t(16)); }
    };
    std::unique_ptr<u8[], AlignedDelete> block(new (std::align_val_t(16)) u8[kBlock]);
    ASSERT_TRUE(FlashKit::InitSystem(block.get(), kBlock));
    ASSERT_TRUE(StartFlash(m_heap, 0));
    EXPECT_TRUE(CScaleformManager::HasInstance());
    ShutdownFlash();
    EXPECT_FALSE(CScaleformManager::HasInstance());
    EXPECT_TRUE(FlashKit::IsSystemStarted()) << "not ours to stop";
    // Stopped by hand while the block still exists: the player lives in that memory, which is
    // freed when the test returns, and TearDown expects no player to be running.
    FlashKit::ShutdownSystem();
}

}  // namespace
