// Movie images named by URL: placeholders, batch loads through the asset
// manager's loading thread, preloads told back to the movie's listener, and
// the render thread's texture swap.
#include "tests/flash/kit_fixture.h"
#include "tests/render2/render_fixture.h"
#include "core/thread/lock.h"
#include "render/asset/texture_file.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/flash_engine.h"
#include "ui/flash/flash_images.h"

#include <filesystem>
#include <fstream>
#include <new>
#include <thread>

using namespace FlashKit;

namespace {

// The movie keeps each "loadTDGImage" call of its listener; run() evaluates
// a line of script and answers its text.
const char* kScript =
    "var calls = [];\n"
    "var L = { loadTDGImage: function (u) { calls.push(String(u)); } };\n"
    "function preload(a, b, c) { return tdg.common.ImageCache.preloadTDGImage.apply(null, arguments); }\n"
    "function cancel(u) { tdg.common.ImageCache.cancelTDGImageLoad(u); }\n"
    "function run(code) { return String(eval(code)); }\n"
    "function show(url) { root.addChild(new Bitmap(url, 10, 10)); return 'ok'; }\n";

class FlashImageLoading : public RenderFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        if (HasFatalFailure()) return;
        m_dir = std::string(::testing::TempDir()) + "/flash_images_" + std::to_string(getpid());
        std::filesystem::create_directories(m_dir + "/art/ui/images");
        std::filesystem::create_directories(m_dir + "/ui");
        SNativeFilesystemDesc desc;
        desc.tBasePath.Assign(m_dir.c_str());
        CNativeFilesystem::Create(m_fsm.get(), "/", desc, 50, nullptr);
        WriteTexture(FlashImages::kPlaceholder, 2, 2);
        LoadAsset(FlashImages::kPlaceholder);
        const std::vector<u8> movie = flashtest::MakeMovie(kScript);
        std::ofstream(m_dir + "/m.swf", std::ios::binary).write(reinterpret_cast<const char*>(movie.data()), movie.size());

        m_block.reset(new (std::align_val_t(16)) u8[kBlock]);
        ASSERT_TRUE(InitSystem(m_block.get(), kBlock));
        Ptr<Loader> loader = Ptr<Loader>::Adopt(new Loader());
        auto opener = Ptr<FileOpener>::Adopt(new CFlashFileOpener());
        auto images = Ptr<ImageCreator>::Adopt(new CFlashImageCreator());
        loader->SetFileOpener(opener.Get());
        loader->SetImageCreator(images.Get());
        CScaleformManager::SetLoader(loader.Get());
        CScaleformManager::SubscribeImageEvents();
        EventManager::Instance().Subscribe("EVENT_SCALEFORM_IMAGE_LOADED", EventDelegate(this, &FlashImageLoading::OnLoaded));
        ASSERT_TRUE(CScaleformManager::LoadMovie("m.swf", &m_id, true));
    }
    void TearDown() override {
        EventManager::Instance().Unsubscribe("EVENT_SCALEFORM_IMAGE_LOADED",
                                             EventDelegate(this, &FlashImageLoading::OnLoaded));
        CScaleformManager::UnsubscribeImageEvents();
        m_images.clear();
        CScaleformManager::ShutdownImages();
        if (m_id) CScaleformManager::UnloadMovie(m_id);
        CScaleformManager::SetLoader(nullptr);
        if (m_block) {
            EXPECT_EQ(GetMemoryCounts().uBytesInUse, 0u);
            ShutdownSystem();
        }
        RenderFixture::TearDown();
        std::filesystem::remove_all(m_dir);
    }

    void WriteTexture(const std::string& name, u32 w, u32 h) {
        const std::vector<u8> img = TextureFile::WriteRGBA(w, h, {std::vector<u8>(size_t(w) * h * 4, 200)});
        std::ofstream(m_dir + "/" + name, std::ios::binary).write(reinterpret_cast<const char*>(img.data()), img.size());
    }
    std::string Run(const std::string& code) {
        Value arg(code.c_str());
        return CScaleformManager::InvokeWithResult(&m_id, "run", &arg, 1);
    }
    // One game frame: events, batches, preloads; then the render thread's pass.
    void GameFrame() {
        EventManager::Instance().Dispatch();
        CScaleformManager::ProcessImageBatches();
        CScaleformManager::ProcessPreloads();
        CScaleformManager::AdvanceMovie(1.0f / 30, m_id);
        EventManager::Instance().Dispatch();
    }
    // The batch filed for the texture, taken once the requests' events are
    // delivered and before a frame submits it: a submitted batch that has
    // loaded may leave the manager's list at any frame.
    CBatchPtr FiledBatch(const char* texture) {
        EventManager::Instance().Dispatch();
        return CScaleformManager::GetOrCreateImageBatch(texture);
    }
    // Waits for the loading thread to finish it.
    static void Await(const CBatchPtr& b) {
        ASSERT_TRUE(b);
        ASSERT_NE(b->GetState(), CAssetManager::STATE_CREATED) << "never submitted";
        b->Wait();
    }
    void OnLoaded(u32, u32 kind, u32, uptr value) {
        const auto* o = reinterpret_cast<const IObject*>(value);
        if (kind != 5 || !o || !o->GetTypeInfo()->IsKindOf(CEventDataScaleformImageLoaded::s_TypeInfo.NameHash()))
            return;
        m_images.push_back(*static_cast<const CEventDataScaleformImageLoaded*>(o));
    }

    static constexpr size_t kBlock = 24u << 20;
    struct AlignedDelete {
        void operator()(u8* p) const { ::operator delete[](p, std::align_val_t(16)); }
    };
    std::unique_ptr<u8[], AlignedDelete> m_block;
    std::string m_dir;
    u32 m_id = 0;
    std::vector<CEventDataScaleformImageLoaded> m_images;
};

// What preloadTDGImage answers for its arguments.
TEST_F(FlashImageLoading, PreloadAnswersOneBooleanPerURL) {
    WriteTexture("ui/have.img", 4, 4);
    LoadAsset("ui/have.img");
    struct SCase {
        const char* call;
        const char* answer;
    };
    const SCase cases[] = {
        {"preload('img://ui/have.png', L, 'u')", "true"},
        {"preload('img://ui/new.png', L, 'u')", "false"},
        {"preload(['img://ui/have.png', 'img://ui/new.png'], L, ['a', 'b'])", "true,false"},
        {"preload(['img://ui/have.png', 'img://ui/new.png'], L, 'u')", "false"},  // two URLs, one user value
        {"preload(['img://ui/have.png'], L, ['a', 'b'])", "false"},
        {"preload([], L, [])", "false"},
        {"preload(5, L, 'u')", "false"},
        {"preload()", "false"},
    };
    for (const SCase& c : cases) EXPECT_EQ(Run(c.call), c.answer) << c.call;
}

// A preload of a file not yet loaded is told once, after its batch loaded;
// a texture already loaded answers true and is never told.
TEST_F(FlashImageLoading, ThePreloadListenerIsToldOnceWhenItsTextureHasLoaded) {
    WriteTexture("ui/have.img", 4, 4);
    LoadAsset("ui/have.img");
    WriteTexture("ui/cover.img", 8, 4);
    EXPECT_EQ(Run("preload('img://ui/have.png', L, 'h')"), "true");
    EXPECT_EQ(Run("preload('img://ui/cover.png', L, 'c1')"), "false");
    const CBatchPtr b = FiledBatch("ui/cover.img");
    GameFrame();
    Await(b);
    for (int i = 0; i < 3; ++i) GameFrame();
    EXPECT_EQ(Run("calls.join()"), "c1");
    EXPECT_TRUE(TextureAsset::FindDirect("ui/cover.img"));
}

// Cancelling by user value drops only that movie's preloads of that value.
TEST_F(FlashImageLoading, ACancelledPreloadIsNeverTold) {
    WriteTexture("ui/late.img", 4, 4);
    WriteTexture("ui/kept.img", 4, 4);
    EXPECT_EQ(Run("preload(['img://ui/late.png', 'img://ui/kept.png'], L, ['x', 'y'])"), "false,false");
    Run("cancel('x')");
    const CBatchPtr b = FiledBatch("ui/kept.img");
    GameFrame();
    Await(b);
    for (int i = 0; i < 3; ++i) GameFrame();
    EXPECT_EQ(Run("calls.join()"), "y");
}

// The open batch takes requests for new files until it holds three; the
// next request submits it and opens another, and a file already asked for
// gets the batch that asks for it.
TEST_F(FlashImageLoading, TheOpenBatchIsSubmittedOnceItHoldsThreeRequests) {
    for (const char* f : {"ui/n1.img", "ui/n2.img", "ui/n3.img", "ui/n4.img"}) WriteTexture(f, 2, 2);
    EXPECT_EQ(Run("preload(['img://ui/n1.png', 'img://ui/n2.png', 'img://ui/n3.png'], L, [1, 2, 3])"),
              "false,false,false");
    EventManager::Instance().Dispatch();
    CBatchPtr first = CScaleformManager::GetOrCreateImageBatch("ui/n1.img");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->GetItemCount(), 3u);
    EXPECT_EQ(CScaleformManager::GetOrCreateImageBatch("ui/n3.img").Get(), first.Get());
    EXPECT_EQ(first->GetState(), CAssetManager::STATE_CREATED);
    CBatchPtr second = CScaleformManager::GetOrCreateImageBatch("ui/n4.img");
    EXPECT_NE(second.Get(), first.Get());
    EXPECT_NE(first->GetState(), CAssetManager::STATE_CREATED) << "submitted at the fourth request";
    EXPECT_EQ(CScaleformManager::GetOrCreateImageBatch("ui/n2.img").Get(), first.Get());
    first->Wait();
    for (int i = 0; i < 2; ++i) GameFrame();
    EXPECT_EQ(Run("calls.join()"), "1,2,3");
}

// A movie's image shows the placeholder, then its own texture once loaded;
// a file that never loads keeps the placeholder. The image is not asked for
// again after the swap.
TEST_F(FlashImageLoading, TheRenderPassSwapsTheLoadedTextureIntoTheImage) {
    WriteTexture("ui/art.img", 8, 4);
    struct SCase {
        const char* url;
        const char* requested;  // the texture its batch loads
        const char* texture;    // what the image shows in the end
        u32 width, height;
    };
    const SCase cases[] = {
        {"img://ui/art.png", "ui/art.img", "ui/art.img", 8, 4},
        {"img://ui/nowhere.png", "ui/nowhere.img", FlashImages::kPlaceholder, 2, 2},
    };
    for (const SCase& c : cases) {
        m_images.clear();
        EXPECT_EQ(Run(std::string("show('") + c.url + "')"), "ok");
        CScaleformManager::AdvanceMovie(1.0f / 30, m_id);
        EventManager::Instance().Dispatch();
        ASSERT_EQ(m_images.size(), 1u) << c.url;
        const Ptr<CFlashTextureImage> image = m_images[0].m_pImage;
        ASSERT_TRUE(image);
        EXPECT_TRUE(m_images[0].m_bNotFound);
        EXPECT_EQ(image->GetTexture().Get(), TextureAsset::Find(FlashImages::kPlaceholder).Get()) << c.url;
        EXPECT_EQ(image->uUseFlags, 0x10u);
        const CBatchPtr b = FiledBatch(c.requested);
        CScaleformManager::ProcessImageBatches();
        CScaleformManager::ProcessLoadedImages();
        if (b->GetState() == CAssetManager::STATE_SUBMITTED)
            EXPECT_EQ(image->GetTexture().Get(), TextureAsset::Find(FlashImages::kPlaceholder).Get())
                << "no swap before the batch has loaded";
        Await(b);
        CScaleformManager::ProcessLoadedImages();
        const Pointer<CTexture> shown = TextureAsset::Find(c.texture);
        ASSERT_TRUE(shown) << c.texture;
        EXPECT_EQ(image->GetTexture().Get(), shown.Get()) << c.url;
        EXPECT_EQ(image->uWidth, c.width);
        EXPECT_EQ(image->uHeight, c.height);
        EXPECT_EQ(image->uFormat, FlashImages::KitFormatOf(*shown));
        for (int i = 0; i < 3; ++i) {
            GameFrame();
            CScaleformManager::ProcessLoadedImages();
        }
        EXPECT_EQ(m_images.size(), 1u) << "the refreshed movie keeps its image";
        Run("while (root.children.length) root.removeChild(root.children[0]); 0");
    }
}

// The render thread's swap, from the Flash layer's draw, runs while the
// game thread advances the movie that shows the image.
TEST_F(FlashImageLoading, TheFlashLayersDrawSwapsTheTextureOnTheRenderThread) {
    WriteTexture("ui/race.img", 8, 4);
    auto lists = std::make_unique<CFlashRenderLists>();
    Pointer<CRenderLayer> layer =
        Layers().AddLayer("ScaleformLayerMenus", Target("Main"), nullptr, 0, 1000, CRenderLayer::DrawCallback(), 0);
    layer->GetSpritePool()->SetRenderThreadOnly(true);
    auto drawer = std::make_unique<CFlashLayerDrawer>(lists.get(), 0, layer.Get());
    layer->SetDrawCallback(drawer->Callback());

    // No size of its own: each capture reads the image's size.
    EXPECT_EQ(Run("root.addChild(new Bitmap('img://ui/race.png')); 'ok'"), "ok");
    CScaleformManager::AdvanceMovie(1.0f / 30, m_id);
    EventManager::Instance().Dispatch();
    ASSERT_EQ(m_images.size(), 1u);
    const Ptr<CFlashTextureImage> image = m_images[0].m_pImage;
    const CBatchPtr b = FiledBatch("ui/race.img");
    CScaleformManager::ProcessImageBatches();
    Await(b);
    const Pointer<CTexture> real = TextureAsset::FindDirect("ui/race.img");
    ASSERT_TRUE(real);
    bool swapped = false;
    for (int frame = 0; frame < 4 && !swapped; ++frame) {
        layer->Submit();
        m_system->WaitForRenderThread();
        for (int i = 0; i < 20; ++i) CScaleformManager::AdvanceMovie(1.0f / 30, m_id);
        m_system->WaitForRenderThread();
        CScopedLock flash(CScaleformManager::GetFlashLock());
        swapped = image->GetTexture().Get() == real.Get();
    }
    EXPECT_TRUE(swapped);
    EXPECT_EQ(drawer->GetDrawThread() != 0 && drawer->GetDrawThread() != Thread::GetCurrentId(), true)
        << "drawn on the render thread";
    EXPECT_EQ(image->uWidth, 8u);
    layer->SetDrawCallback(CRenderLayer::DrawCallback());
    drawer.reset();
    lists.reset();
}

TEST(FlashImageQueue, HoldsSixtyFourInOrderAndRefusesMore) {
    auto q = std::make_unique<TImageQueue<int>>();
    int v = 0;
    EXPECT_FALSE(q->Pop(v));
    // Past the 128 indices twice over: the slots and indices wrap.
    for (int round = 0; round < 5; ++round) {
        for (int i = 0; i < 64; ++i) ASSERT_TRUE(q->Push(round * 100 + i));
        EXPECT_FALSE(q->Push(-1)) << "a full queue refuses the entry";
        EXPECT_EQ(q->Count(), 64u);
        for (int i = 0; i < 64; ++i) {
            ASSERT_TRUE(q->Pop(v));
            EXPECT_EQ(v, round * 100 + i);
        }
        EXPECT_FALSE(q->Pop(v));
    }
}

// Producers and consumers on several threads: each entry comes out once.
TEST(FlashImageQueue, EveryEntryPoppedExactlyOnceAcrossThreads) {
    auto q = std::make_unique<TImageQueue<int>>();
    constexpr int kPerProducer = 20000, kThreads = 4;
    std::vector<std::atomic<int>> seen(kPerProducer * kThreads);
    std::atomic<int> popped{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerProducer; ++i)
                while (!q->Push(t * kPerProducer + i)) std::this_thread::yield();
        });
        threads.emplace_back([&] {
            int v;
            while (popped.load() < kPerProducer * kThreads)
                if (q->Pop(v)) {
                    seen[v].fetch_add(1);
                    popped.fetch_add(1);
                } else {
                    std::this_thread::yield();
                }
        });
    }
    for (auto& th : threads) th.join();
    int wrong = 0;
    for (auto& s : seen) wrong += s.load() != 1;
    EXPECT_EQ(wrong, 0);
}

}  // namespace
