// The game's movie host and the HUD's movie layer as the game runs them: a
// picture missing at first arrives through the asset manager and becomes
// the movie's image on the render thread's draw, a preload is told to its
// listener, the movies advance under the Flash lock, and the host's finish
// leaves no image subscription and no queued image behind.
#include "tests/flash/kit_fixture.h"
#include "tests/render2/render_fixture.h"
#include "core/thread/lock.h"
#include "game/game_host.h"
#include "hud/hud_movie.h"
#include "render/asset/texture_file.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/flash_images.h"
#include "ui/game/game_host_standin.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

using namespace FlashKit;

namespace {

const char* const kImageEvents[] = {"EVENT_SCALEFORM_IMAGE_LOADED", "EVENT_SCALEFORM_IMAGE_PRELOAD_REQUESTED",
                                    "EVENT_SCALEFORM_IMAGE_PRELOAD_CANCELLED"};

// Shows a picture by URL, keeps its listener's "loadTDGImage" calls, and
// asks its root's "probe" (when one is installed) in every frame it runs.
const char* const kScript =
    "defineClass('tdg.common.callbacks.CommonCallbacks', function CommonCallbacks() {});\n"
    "var calls = [];\n"
    "var L = { loadTDGImage: function (u) { calls.push(String(u)); } };\n"
    "function run(code) { return String(eval(code)); }\n"
    "function show(url) { root.addChild(new Bitmap(url, 10, 10)); return 'ok'; }\n"
    "root.addEventListener('enterFrame', function () { if (root.probe) root.probe(); });\n";

// Called by the movie while it advances: whether another thread could take
// the Flash lock then.
class CLockProbe final : public FunctionHandler {
public:
    void Call(const CallParams&) override {
        bool busy = false;
        std::thread([&] {
            CMutex& lock = CScaleformManager::GetFlashLock();
            busy = lock.TryLock();
            if (!busy) lock.Unlock();
        }).join();
        (busy ? held : unheld).fetch_add(1);
    }
    std::atomic<u32> held{0}, unheld{0};
};

class MovieHostImages : public RenderFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        if (HasFatalFailure()) return;
        m_dir = std::string(::testing::TempDir()) + "/movie_host_images_" + std::to_string(getpid());
        for (const char* d : {"/art/ui/images", "/ui", "/flash/output", "/far"})
            std::filesystem::create_directories(m_dir + d);
        // Over the bundle: the movies are this test's, not the common UI
        // archive's (which then does not load).
        SNativeFilesystemDesc desc;
        desc.tBasePath.Assign(m_dir.c_str());
        CNativeFilesystem::Create(m_fsm.get(), "/", desc, 150, nullptr);
        Write("far/commonui.far", std::vector<u8>(64, 7));
        WriteTexture(FlashImages::kPlaceholder, 2, 2);
        LoadAsset(FlashImages::kPlaceholder);
        Write("flash/output/frontend.swf", flashtest::MakeMovie(kScript));
        Write("flash/output/hud.swf", flashtest::MakeMovie(kScript));
        for (const char* e : kImageEvents) m_baseListeners.push_back(EventManager::Instance().ListenerCount(e));

        m_block.reset(new (std::align_val_t(16)) u8[kBlock]);
        ASSERT_TRUE(InitSystem(m_block.get(), kBlock));
        // As the game's Flash set-up makes it: started, its three layers
        // attached, the scene's size and the visibility given.
        m_host = std::make_unique<CStandInGameHost>();
        GameHost::Set(m_host.get());
        m_flash = m_host->GetFlashManager();
        m_flash->Initialise(nullptr);
        static const char* const kNames[3] = {"ScaleformLayerMenus", "ScaleformLayerOSD", "ScaleformLayerSpinner"};
        for (u32 i = 0; i < 3; ++i) {
            m_layers[i] = Layers().AddLayer(kNames[i], Target("Main"), nullptr, 0, i == 2 ? 100 : 1000,
                                            CRenderLayer::DrawCallback(), 0);
            m_flash->AttachLayer(i, m_layers[i].Get());
        }
        m_flash->SetViewport(256, 256);
        m_flash->SetVisible(true);
        m_ui.reset(m_host->CreateGameUI());
        EventManager::Instance().Subscribe("EVENT_SCALEFORM_IMAGE_LOADED",
                                           EventDelegate(this, &MovieHostImages::OnLoaded));
    }
    void TearDown() override {
        if (EventManager::Instance().IsInitialised())
            EventManager::Instance().Unsubscribe("EVENT_SCALEFORM_IMAGE_LOADED",
                                                 EventDelegate(this, &MovieHostImages::OnLoaded));
        m_images.clear();
        m_hud.reset();
        m_ui.reset();
        if (m_flash) m_flash->Finish();
        GameHost::Set(nullptr);
        m_host.reset();
        for (auto& l : m_layers) l.Reset();
        if (m_block) ShutdownSystem();
        RenderFixture::TearDown();
        std::filesystem::remove_all(m_dir);
    }

    void Write(const std::string& name, const std::vector<u8>& bytes) {
        std::ofstream(m_dir + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    void WriteTexture(const std::string& name, u32 w, u32 h) {
        Write(name, TextureFile::WriteRGBA(w, h, {std::vector<u8>(size_t(w) * h * 4, 200)}));
    }
    // A line of the movie's script, answered as text ("" when it threw).
    static std::string Run(u32 id, const std::string& code) {
        Value arg(code.c_str());
        return CScaleformManager::InvokeWithResult(&id, "run", &arg, 1);
    }
    // One game frame as the game runs it: events, the movie host's update,
    // the HUD movie's advance and draw, the Flash layers submitted, and the
    // render thread's pass over them.
    void GameFrame() {
        constexpr f32 kStep = 1.0f / 30;
        EventManager::Instance().Dispatch();
        m_flash->Update(kStep);
        if (m_hud && m_hudHandle) {
            m_hud->Advance(m_hudHandle, kStep);
            m_hud->Queue(m_hudHandle, 5000);
        }
        for (u32 i = 0; i < 3; ++i) {
            m_flash->SubmitLayer(i);
            m_layers[i]->Submit();
        }
        Frame();
    }
    // The image's texture, read as the render thread leaves it.
    static const CTexture* Shown(const Ptr<CFlashTextureImage>& image) {
        CScopedLock flash(CScaleformManager::GetFlashLock());
        return image ? image->GetTexture().Get() : nullptr;
    }
    // Frames until the image shows the texture and the movie's listener
    // was told, at most 300; false when they never did.
    bool FramesUntilShownAndTold(u32 id, const Ptr<CFlashTextureImage>& image, const char* texture,
                                 const std::string& told) {
        // The picture comes from the asset thread: on a loaded machine it can
        // take more than a few hundred frames, so the bound is wall time.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            GameFrame();
            const Pointer<CTexture> t = TextureAsset::FindDirect(texture);
            if (t && Shown(image) == t.Get() && Run(id, "calls.join()") == told) return true;
        }
        return false;
    }
    // The image the movie was given for the texture.
    Ptr<CFlashTextureImage> ImageFor(const char* texture) {
        for (const CEventDataScaleformImageLoaded& e : m_images)
            if (std::strcmp(e.m_szTextureName.c_str(), texture) == 0) return e.m_pImage;
        return Ptr<CFlashTextureImage>();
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
    std::vector<u32> m_baseListeners;
    std::unique_ptr<CStandInGameHost> m_host;
    IFlashManager* m_flash = nullptr;
    std::unique_ptr<IGameUI> m_ui;
    Pointer<CRenderLayer> m_layers[3];
    std::unique_ptr<CHUDFlashMovieLayer> m_hud;
    u32 m_hudHandle = 0;
    std::vector<CEventDataScaleformImageLoaded> m_images;
};

// The front end's movie asks for a picture not loaded yet: it shows the
// placeholder, then the texture the asset manager loaded; a preload of
// another is told to its listener once that has loaded. Finish lets go
// of the subscriptions and of an image still waiting for its texture.
TEST_F(MovieHostImages, TheFrontEndsPictureArrivesAndItsPreloadIsToldThenFinishLeavesNothing) {
    WriteTexture("ui/cover.img", 8, 4);
    WriteTexture("ui/late.img", 4, 4);
    ASSERT_TRUE(m_ui->LoadMovie("FrontEnd"));
    const u32 id = m_ui->GetMovieId("FrontEnd");
    ASSERT_NE(id, 0u);
    for (size_t i = 0; i < std::size(kImageEvents); ++i)
        EXPECT_EQ(EventManager::Instance().ListenerCount(kImageEvents[i]), m_baseListeners[i] + 1 + (i == 0))
            << kImageEvents[i] << ": subscribed at the host's start";

    ASSERT_EQ(Run(id, "show('img://ui/cover.png')"), "ok");
    EXPECT_EQ(Run(id, "tdg.common.ImageCache.preloadTDGImage('img://ui/late.png', L, 'late')"), "false");
    GameFrame();
    Ptr<CFlashTextureImage> image = ImageFor("ui/cover.img");
    ASSERT_TRUE(image) << "EVENT_SCALEFORM_IMAGE_LOADED posted for the picture";
    EXPECT_EQ(Shown(image), TextureAsset::Find(FlashImages::kPlaceholder).Get()) << "the placeholder at first";
    EXPECT_TRUE(FramesUntilShownAndTold(id, image, "ui/cover.img", "late"))
        << "shown: " << (Shown(image) == TextureAsset::Find(FlashImages::kPlaceholder).Get() ? "placeholder" : "other")
        << ", told: " << Run(id, "calls.join()");
    EXPECT_EQ(image->uWidth, 8u);
    for (int i = 0; i < 3; ++i) GameFrame();
    EXPECT_EQ(Run(id, "calls.join()"), "late") << "told once";

    // A picture that never arrives is still queued when the host finishes.
    ASSERT_EQ(Run(id, "show('img://ui/never.png')"), "ok");
    m_flash->Update(1.0f / 30);
    EventManager::Instance().Dispatch();
    ASSERT_TRUE(ImageFor("ui/never.img"));
    m_images.clear();
    image.Reset();
    m_ui.reset();
    m_flash->Finish();
    m_flash = nullptr;
    for (size_t i = 0; i < std::size(kImageEvents); ++i)
        EXPECT_EQ(EventManager::Instance().ListenerCount(kImageEvents[i]), m_baseListeners[i] + (i == 0))
            << kImageEvents[i] << ": unsubscribed at the host's finish";
    EXPECT_EQ(GetMemoryCounts().uBytesInUse, 0u) << "a queued image still holds its movie";
}

// The HUD movie, loaded and given the common callbacks as the HUD system
// does, draws on the host's layer: its picture and its preload arrive the
// same way.
TEST_F(MovieHostImages, TheHUDMoviesPictureArrivesAndItsPreloadIsTold) {
    WriteTexture("ui/hudpic.img", 4, 8);
    WriteTexture("ui/hudlate.img", 4, 4);
    m_hud = std::make_unique<CHUDFlashMovieLayer>();
    m_hudHandle = m_hud->Load("Flash/Output/HUD.swf");
    ASSERT_NE(m_hudHandle, 0u);
    m_hud->InstallCommonCallbacks(m_hudHandle);
    const u32 id = m_hud->GetRegisteredId();
    ASSERT_NE(id, 0u);

    ASSERT_EQ(Run(id, "show('img://ui/hudpic.png')"), "ok");
    EXPECT_EQ(Run(id, "tdg.common.ImageCache.preloadTDGImage(['img://ui/hudlate.png'], L, ['h1'])"), "false");
    GameFrame();
    const Ptr<CFlashTextureImage> image = ImageFor("ui/hudpic.img");
    ASSERT_TRUE(image);
    EXPECT_TRUE(FramesUntilShownAndTold(id, image, "ui/hudpic.img", "h1")) << "told: " << Run(id, "calls.join()");
    EXPECT_EQ(image->uHeight, 8u);
    for (int i = 0; i < 3; ++i) GameFrame();
    EXPECT_EQ(Run(id, "calls.join()"), "h1") << "told once";
    m_hud->Release(m_hudHandle, "Flash/Output/HUD.swf");
    m_hudHandle = 0;
}

// Both hosts advance their movies holding the Flash lock, which the render
// thread's texture swap takes.
TEST_F(MovieHostImages, MoviesAdvanceUnderTheFlashLock) {
    ASSERT_TRUE(m_ui->LoadMovie("FrontEnd"));
    m_hud = std::make_unique<CHUDFlashMovieLayer>();
    m_hudHandle = m_hud->Load("Flash/Output/HUD.swf");
    ASSERT_NE(m_hudHandle, 0u);
    m_hud->InstallCommonCallbacks(m_hudHandle);
    struct SCase {
        const char* movie;
        u32 id;
    };
    const SCase cases[] = {{"the front end's", m_ui->GetMovieId("FrontEnd")}, {"the HUD's", m_hud->GetRegisteredId()}};
    for (const SCase& c : cases) {
        Ptr<CLockProbe> probe = Ptr<CLockProbe>::Adopt(new CLockProbe());
        ASSERT_TRUE(CScaleformManager::InstallFunctionOnRoot(&c.id, "probe", probe.Get())) << c.movie;
        for (int i = 0; i < 3; ++i) GameFrame();
        EXPECT_GT(probe->held.load(), 0u) << c.movie;
        EXPECT_EQ(probe->unheld.load(), 0u) << c.movie << " movie advanced without the lock";
        Run(c.id, "root.probe = null; 0");
    }
    m_hud->Release(m_hudHandle, "Flash/Output/HUD.swf");
    m_hudHandle = 0;
}

}  // namespace
