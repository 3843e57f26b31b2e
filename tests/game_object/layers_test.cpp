// The game's render layers on the render system over Mesa: which exist by
// device tier, the order the frame submits them in, and the movie layers.
#include "tests/render2/render_fixture.h"
#include "tests/game_object/game_fixture.h"
#include "game/config/score_config.h"
#include "game/rules/hud_access.h"
#include "game/session/pause_controller.h"
#include "hud/components/guitar_score_component.h"
#include "hud/hud_system.h"
#include "render/font/bitmap_font.h"
#include "render/particle/particle_manager.h"
#include "video/media_player.h"
#include "render/system/render_system.h"
#include "render/system/swap_chain.h"

#include <functional>

namespace {
class GameLayers : public RenderFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        m_host = std::make_unique<CRecordingHost>(m_journal);
        GameHost::Set(m_host.get());
    }
    void TearDown() override {
        if (m_game) m_game->Shutdown();
        m_game.Reset();
        GameHost::Set(nullptr);
        CGameAudio::Destroy();
        GameConfig::Destroy();
        RenderFixture::TearDown();
    }
    Journal m_journal;
    std::unique_ptr<CRecordingHost> m_host;
    Pointer<CGame> m_game;
    // A booted game whose first frame the render thread has drawn.
    void BootAndDrawAFrame() {
        m_game = CGame::Create();
        ASSERT_EQ(m_game->Boot(), 1u);
        m_game->Update(1.0f / 60);
        Frame();
    }
    bool Has(const std::string& entry) const {
        for (const auto& e : m_journal)
            if (e == entry) return true;
        return false;
    }
};

TEST_F(GameLayers, TheDebugSceneExistsExceptOnLowTierDevices) {
    struct SCase {
        const char* model;
        bool debugScene;
    };
    for (const SCase c : {SCase{"iPhone8,1", true}, SCase{"iPhone5,1", false}}) {
        Device::SetModelString(c.model);
        m_game = CGame::Create();
        ASSERT_EQ(m_game->Boot(), 1u);
        EXPECT_EQ(m_game->GetLayer("DebugScene") != nullptr, c.debugScene) << c.model;
        EXPECT_NE(m_game->GetLayer("BackgroundClear"), nullptr) << c.model;
        EXPECT_NE(m_game->GetLayer("DepthStencilClear"), nullptr) << c.model;
        for (u32 i = 0; i < 3; ++i) EXPECT_NE(m_game->GetFlashLayer(i), nullptr) << c.model << " movie layer " << i;
        EXPECT_TRUE(Has("flash attach 2"));
        EXPECT_TRUE(Has("flash viewport 256x256")) << "the movies fill the scene target";
        m_game->Shutdown();
        m_game.Reset();
    }
}

// A scene target whose size fields are 0 and whose second ones are not.
class GameSecondSizeFields : public GameLayers {
protected:
    const char* ConfigText() const override {
        return "<config>"
               "<SwapChain Name=\"Main\" Width=\"256\" Height=\"256\" Format=\"R8G8B8A8_UNORM\" DepthFormat=\"D24S8\" "
               "VSync=\"60Hz\" Flags=\"Primary\"/>"
               "<Texture Name=\"Scene\" Width=\"0\" Height=\"0\" PixelWidth=\"200\" PixelHeight=\"120\" "
               "Format=\"R8G8B8A8_UNORM\" Dimension=\"2D\" Flags=\"RenderTarget|ShaderResource\"/>"
               "<Texture Name=\"SceneDepth\" Width=\"0\" Height=\"0\" PixelWidth=\"200\" PixelHeight=\"120\" "
               "Format=\"D24S8\" Dimension=\"2D\" Flags=\"DepthTarget|ShaderResource\"/>"
               "</config>";
    }
};

TEST_F(GameSecondSizeFields, TheMoviesViewportTakesTheSecondSizeFieldsOfASceneTargetSizedZero) {
    m_game = CGame::Create();
    ASSERT_EQ(m_game->Boot(), 1u);
    ASSERT_NE(m_game->GetFlashLayer(0), nullptr);
    EXPECT_TRUE(Has("flash viewport 200x120"));
}

TEST_F(GameLayers, TheFrameSubmitsItsLayersBackToFront) {
    m_game = CGame::Create();
    ASSERT_EQ(m_game->Boot(), 1u);
    m_game->Update(1.0f / 60);
    std::vector<std::string> order;
    for (u32 i = 0; i < m_game->GetSubmittedCount(); ++i) order.push_back(m_game->GetSubmitted(i));
    const std::vector<std::string> expected = {"BackgroundClear", "MediaPlayer", "GameUI", "Dialogs",
                                               "ScaleformLayerOSD", "ScaleformLayerMenus", "Fade",
                                               "ScaleformLayerSpinner", "FontManager"};
    EXPECT_EQ(order, expected);
    // A layer named for particles after the OSD comes with the depth clear;
    // the media player drawing above the interface goes after the menus.
    Pointer<CRenderLayer> post = Layers().AddLayer("PostOSD_Particles", Target("Main"), nullptr, 0, 0,
                                                   CRenderLayer::DrawCallback(), 0);
    ASSERT_NE(m_game->GetMediaPlayer(), nullptr);
    m_game->GetMediaPlayer()->layersAboveInterface = 1;
    m_game->Update(1.0f / 60);
    order.clear();
    for (u32 i = 0; i < m_game->GetSubmittedCount(); ++i) order.push_back(m_game->GetSubmitted(i));
    const std::vector<std::string> above = {"BackgroundClear", "GameUI", "Dialogs", "ScaleformLayerOSD",
                                            "DepthStencilClear", "PostOSD_Particles", "ScaleformLayerMenus",
                                            "MediaPlayer", "Fade", "ScaleformLayerSpinner", "FontManager"};
    EXPECT_EQ(order, above);
    Frame();
}

// Leaving a state and ending a reset each hand two frames of their own to
// the render thread, so what goes after them is no longer drawn; a frame
// that changes nothing hands none.
TEST_F(GameLayers, AStateChangeAndTheEndOfAResetEachFlushTwoFramesThroughTheRenderThread) {
    ASSERT_NO_FATAL_FAILURE(BootAndDrawAFrame());
    CRenderSystem* rs = CRenderSystem::Get();
    ASSERT_NE(rs, nullptr);
    struct SCase {
        const char* what;
        i32 target;
        u32 argument;
        u32 handOffs;
    };
    const SCase cases[] = {
        {"no change asked for", -1, 0, 0},
        {"the state it is in, not forced", CGame::STATE_INTRO, 0, 0},
        {"a forced change", CGame::STATE_INTRO, 1, 2},
    };
    ASSERT_EQ(m_game->GetGameState(), CGame::STATE_INTRO);
    for (const SCase& c : cases) {
        m_game->SetBootTarget(c.target, c.argument);
        const u32 before = rs->GetHandOffCount();
        m_game->UpdateGameState();
        EXPECT_EQ(rs->GetHandOffCount() - before, c.handOffs) << c.what;
        Frame();
    }
    // The frame that ends the reset hands over its own two frames.
    m_game->RequestReset(3);
    for (u32 i = 0; i < 500 && m_game->IsResetRequested(); ++i) {
        const u32 before = rs->GetHandOffCount();
        m_game->Update(1.0f / 60);
        if (!m_game->IsResetRequested()) {
            EXPECT_EQ(rs->GetHandOffCount() - before, 2u) << "the end of the reset";
        }
        Frame();
        usleep(2000);
    }
    EXPECT_EQ(m_game->IsResetRequested(), 0u);
}

// A texture that notes the thread it went on and the hand-offs made by then.
class CLetGoTexture : public CTexture {
public:
    ~CLetGoTexture() override {
        s_thread.store(Thread::GetCurrentId());
        if (CRenderSystem* rs = CRenderSystem::Get()) s_handOffs.store(rs->GetHandOffCount());
    }
    static inline std::atomic<ThreadId> s_thread{0};
    static inline std::atomic<u32> s_handOffs{0};
};

// What was let go before a state change or the end of a reset goes with
// their frame-clock pass, after the two flush frames, on the render thread;
// until then the render thread's deferred releases keep it.
TEST_F(GameLayers, WhatWasLetGoBeforeAStateChangeOrTheEndOfAResetGoesAfterTheirFlushFrames) {
    ASSERT_NO_FATAL_FAILURE(BootAndDrawAFrame());
    CRenderSystem* rs = CRenderSystem::Get();
    ASSERT_NE(rs, nullptr);
    ResourceRegistry* registry = ResourceRegistry::Get();
    ASSERT_NE(registry, nullptr);
    ASSERT_TRUE(registry->GetBudgetMode());
    auto letGo = [] {
        CLetGoTexture::s_thread.store(0);
        Pointer<CTexture> t = RenderResource::Create<CLetGoTexture>();
        t.Reset();
    };
    struct SCase {
        const char* what;
        i32 target;
        u32 argument;
        bool released;
    };
    const SCase cases[] = {
        {"no change asked for", -1, 0, false},
        {"a forced change", CGame::STATE_INTRO, 1, true},
    };
    for (const SCase& c : cases) {
        letGo();
        EXPECT_EQ(CLetGoTexture::s_thread.load(), 0u) << c.what << ": deferred";
        m_game->SetBootTarget(c.target, c.argument);
        const u32 before = rs->GetHandOffCount();
        m_game->UpdateGameState();
        Frame();
        if (c.released) {
            EXPECT_EQ(CLetGoTexture::s_thread.load(), rs->GetRenderThreadId()) << c.what;
            EXPECT_GE(CLetGoTexture::s_handOffs.load(), before + 2) << c.what << ": not before the flush frames";
        } else {
            EXPECT_EQ(CLetGoTexture::s_thread.load(), 0u) << c.what;
        }
        EXPECT_TRUE(registry->GetBudgetMode()) << c.what << ": deferred releases again after the pass";
    }
    letGo();
    m_game->RequestReset(3);
    for (u32 i = 0; i < 500 && m_game->IsResetRequested(); ++i) {
        m_game->Update(1.0f / 60);
        if (m_game->IsResetRequested()) {
            EXPECT_EQ(CLetGoTexture::s_thread.load(), 0u) << "released before the end of the reset, frame " << i;
        }
        Frame();
        usleep(2000);
    }
    ASSERT_EQ(m_game->IsResetRequested(), 0u);
    EXPECT_EQ(CLetGoTexture::s_thread.load(), rs->GetRenderThreadId()) << "the end of the reset";
    EXPECT_TRUE(registry->GetBudgetMode());
}

}  // namespace

namespace {
// The shipped configurations' shape: the game's scene targets beside the
// main ones.
class GameCompose : public GameLayers {
protected:
    void TearDown() override {
        if (m_game) m_game->Shutdown();
        m_game.Reset();
        Frame();
        // The configuration's own targets: this fixture's render thread ends
        // without the engine's last registry pass, so their storage is given
        // back here, by a layer drawn on the render thread after the game's.
        struct SRelease {
            CTexture* targets[2];
            void Draw(CRenderContext&, u32) {
                for (CTexture* t : targets)
                    if (t) t->ReleaseGpuObjects();
            }
        } release{{Target("Scene"), Target("SceneDepth")}};
        Pointer<CRenderLayer> layer = Layers().AddLayer("ReleaseTargets", Target("Main"), nullptr, 0, 0,
                                                        CRenderLayer::DrawCallback(&release, &SRelease::Draw), 0);
        layer->Submit();
        Frame();
        layer.Reset();
        Frame();
        GameLayers::TearDown();
    }
    const char* ConfigText() const override {
        return "<config>"
               "<SwapChain Name=\"Main\" Width=\"256\" Height=\"256\" Format=\"R8G8B8A8_UNORM\" DepthFormat=\"D24S8\" "
               "VSync=\"60Hz\" Flags=\"Primary\"/>"
               "<Texture Name=\"MainDepth\" Width=\"256\" Height=\"256\" Format=\"D24S8\" Dimension=\"2D\" "
               "Flags=\"DepthTarget|ShaderResource|ScreenFit\"/>"
               "<Texture Name=\"Scene\" Width=\"256\" Height=\"256\" Format=\"R8G8B8A8_UNORM\" Dimension=\"2D\" "
               "Flags=\"RenderTarget|ShaderResource|ScreenFit\"/>"
               "<Texture Name=\"SceneDepth\" Width=\"256\" Height=\"256\" Format=\"D24S8\" Dimension=\"2D\" "
               "Flags=\"DepthTarget|ShaderResource|ScreenFit\"/>"
               "</config>";
    }
    // A frame of the game with the scene cleared to this colour, read back.
    std::vector<u8> ComposedFrame(const f32 colour[4]) {
        m_game->GetLayer("BackgroundClear")->SetClearColour(colour);
        for (int i = 0; i < 3; ++i) {
            m_game->Update(1.0f / 60);
            Frame();
        }
        m_game->Update(1.0f / 60);
        u32 w = 0, h = 0;
        std::vector<u8> rgba;
        EXPECT_TRUE(CaptureFrame("compose", w, h, rgba));
        EXPECT_EQ(w, 256u);
        return rgba;
    }
    static std::vector<u8> Rgb(const std::vector<u8>& rgba, u32 x, u32 y) {
        const size_t i = (size_t(y) * 256 + x) * 4;
        return i + 2 < rgba.size() ? std::vector<u8>{rgba[i], rgba[i + 1], rgba[i + 2]} : std::vector<u8>{};
    }
};

TEST_F(GameCompose, TheSceneTargetIsComposedOntoTheMainTargetLast) {
    m_game = CGame::Create();
    ASSERT_EQ(m_game->Boot(), 1u);
    CRenderLayer* compose = m_game->GetLayer("Compose");
    ASSERT_NE(compose, nullptr);
    EXPECT_EQ(compose->GetColourTarget(0).Get(), Target("Main"));
    EXPECT_EQ(m_game->GetLayer("BackgroundClear")->GetColourTarget(0).Get(), Target("Scene"));
    EXPECT_EQ(m_game->GetLayer("BackgroundClear")->GetDepthTarget().Get(), Target("SceneDepth"));
    EXPECT_EQ(m_game->GetFlashLayer(0)->GetColourTarget(0).Get(), Target("Scene")) << "the movies draw into the scene";
    m_game->Update(1.0f / 60);
    ASSERT_GT(m_game->GetSubmittedCount(), 0u);
    EXPECT_STREQ(m_game->GetSubmitted(m_game->GetSubmittedCount() - 1), "Compose");
    // What is cleared into the scene reaches the screen, edge to edge.
    struct SCase {
        f32 colour[4];
        std::vector<u8> rgb;
    };
    for (const SCase& c : {SCase{{1, 0, 0, 1}, {255, 0, 0}}, SCase{{0, 0, 1, 1}, {0, 0, 255}}}) {
        const std::vector<u8> rgba = ComposedFrame(c.colour);
        for (const auto& [x, y] : {std::pair<u32, u32>{128, 128}, {2, 2}, {253, 253}, {2, 253}})
            EXPECT_EQ(Rgb(rgba, x, y), c.rgb) << x << "," << y;
    }
    // A state change's frame-clock pass leaves what the compose still draws.
    m_game->SetBootTarget(m_game->GetGameState(), 1);
    m_game->UpdateGameState();
    const f32 green[4] = {0, 1, 0, 1};
    const std::vector<u8> rgba = ComposedFrame(green);
    EXPECT_EQ(Rgb(rgba, 128, 128), (std::vector<u8>{0, 255, 0})) << "after a state change";
}

}  // namespace

namespace {
// Text drawn through the font manager's fonts without a layer of its own
// lands in the font manager's layer, whichever of the two fonts a slot holds.
TEST_F(GameLayers, TheFontManagersFontsDrawInItsLayer) {
    char tmpl[] = "/tmp/game_fonts_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::filesystem::path dir = tmpl;
    std::filesystem::create_directories(dir / "fonts");
    const std::string font = "common lineHeight=16 base=12 scaleW=64 scaleH=64 pages=1\n"
                             "char id=65 x=0 y=0 width=8 height=12 xoffset=0 yoffset=0 xadvance=9 page=0\n";
    // Over the bundle: the game finds its fonts here.
    SNativeFilesystemDesc desc;
    desc.tBasePath.Assign(dir.c_str());
    CNativeFilesystem::Create(m_fsm.get(), "/", desc, 98, nullptr);
    for (const bool first : {true, false}) {
        SCOPED_TRACE(first);
        std::filesystem::remove_all(dir / "fonts");
        std::filesystem::create_directories(dir / "fonts");
        if (first) std::ofstream(dir / "fonts" / "avenirltstdmedium.fnt") << font;
        std::ofstream(dir / "fonts" / "avenirltstdmedium22.fnt") << font;
        m_game = CGame::Create();
        ASSERT_EQ(m_game->Boot(), 1u);
        CFontManager* fonts = m_game->GetFontManager();
        ASSERT_NE(fonts, nullptr);
        CRenderLayer* layer = fonts->GetLayer();
        ASSERT_NE(layer, nullptr);
        ASSERT_NE(layer->GetSpritePool(), nullptr);
        for (u32 slot = 1; slot <= CFontManager::kSlots; ++slot) {
            CBitmapFont* f = fonts->GetFont(slot);
            ASSERT_NE(f, nullptr) << slot;
            const u32 before = layer->GetSpritePool()->GameCount();
            f->DrawText("A", 10, 10, 1.0f, nullptr);
            EXPECT_EQ(layer->GetSpritePool()->GameCount(), before + 1) << slot;
        }
        m_game->Shutdown();
        m_game.Reset();
        Frame();
    }
    std::filesystem::remove_all(dir);
}

TEST_F(GameLayers, WithoutSceneTargetsTheGameDrawsIntoTheMainTargetAndComposesNothing) {
    m_game = CGame::Create();
    ASSERT_EQ(m_game->Boot(), 1u);
    EXPECT_EQ(m_game->GetLayer("Compose"), nullptr);
    EXPECT_EQ(m_game->GetLayer("BackgroundClear")->GetColourTarget(0).Get(), Target("Main"));
    m_game->Update(1.0f / 60);
    for (u32 i = 0; i < m_game->GetSubmittedCount(); ++i) EXPECT_STRNE(m_game->GetSubmitted(i), "Compose");
    Frame();
}
}  // namespace

namespace {
i32 g_idiom = 1;

TEST_F(GameLayers, TheBootAndTheForcedOrientationOnPhonesAskTheScreenForOrientationFour) {
    SPlatformShell shell;
    shell.getUserInterfaceIdiom = [] { return g_idiom; };
    Platform::SetShell(shell);
    g_idiom = 1;
    m_game = CGame::Create();
    ASSERT_EQ(m_game->Boot(), 1u);
    EXPECT_EQ(m_game->GetOrientationRequests(), 1u) << "the boot asks once";
    const auto force = [] {
        EventManager::Instance().Post(CEventName("EVENT_FORCE_TO_UI_ORIENTATION"), EventArgNone);
        EventManager::Instance().Dispatch();
    };
    force();
    EXPECT_EQ(m_game->GetOrientationRequests(), 1u) << "a tablet asks nothing more";
    g_idiom = 0;
    force();
    EXPECT_EQ(m_game->GetOrientationRequests(), 2u);
    EXPECT_EQ(m_game->GetForcedOrientation(), 1u);
    Platform::SetShell(SPlatformShell());
    Frame();
}

// A pause menu on a sideways phone holds the menu orientation: the screen's
// next request is 4 and 4 while it is held and 3 and 0 once it is let go;
// a tablet's screen is never asked. The pause controller's host reaches
// the game object's by default.
TEST_F(GameLayers, ThePauseMenusOrientationIsHeldAndLetGoOnPhonesOnly) {
    SPlatformShell shell;
    shell.getUserInterfaceIdiom = [] { return g_idiom; };
    Platform::SetShell(shell);
    g_idiom = 0;
    m_game = CGame::Create();
    ASSERT_EQ(m_game->Boot(), 1u);
    CRenderSwapChain* chain = CRenderSystem::Get()->GetPrimarySwapChain();
    ASSERT_NE(chain, nullptr);
    IPauseHost host;
    const auto request = [&](u32 a, u32 b, bool held) {
        EXPECT_EQ(chain->GameSide().uOrientationA, a);
        EXPECT_EQ(chain->GameSide().uOrientationB, b);
        EXPECT_EQ(m_game->IsMenuOrientationHeld(), held);
    };
    u32 serial = chain->GameSide().uOrientationSerial;
    host.ReleaseMenuOrientation();
    request(3, 0, false);
    EXPECT_EQ(chain->GameSide().uOrientationSerial, ++serial);
    host.RequestMenuOrientation();
    request(4, 4, true);
    EXPECT_EQ(chain->GameSide().uOrientationSerial, ++serial);
    host.ReleaseMenuOrientation();
    request(3, 0, false);
    EXPECT_EQ(chain->GameSide().uOrientationSerial, ++serial);
    g_idiom = 1;
    m_game->RequestMenuOrientation();
    request(3, 0, false);
    EXPECT_EQ(chain->GameSide().uOrientationSerial, serial) << "a tablet's screen is not asked";
    Platform::SetShell(SPlatformShell());
    Frame();
}
}  // namespace

// The in-play HUD is made by the boot-configuration step, once the game has
// its particle manager: the HUD takes the manager, and the boot's particle
// instances are cleared for play.
namespace {
class CManagerSeenHUD final : public CHUDSystemBase {
public:
    static inline CParticleManager* s_pSeen = nullptr;
    static inline u32 s_uMade = 0;
    static CHUDSystemBase* Make() { return new CManagerSeenHUD(); }
    void Initialise() override {
        ++s_uMade;
        s_pSeen = HUDAccess::GetParticleManager();
    }
    void Reset() override {}
    void SetViewGemStateTable(u32, u32, const void*) override {}
    void SetViewPlayContext(u32, u32, const void*) override {}
    bool AnyGuitarHUDActive() const override { return false; }
    bool IsSettled() const override { return true; }
    bool GetRoleFailureFlag(u32, u32) const override { return false; }
    void UpdatePlayerElement(i32) override {}
};
}  // namespace

TEST_F(GameLayers, TheHUDIsMadeByTheBootConfigurationsAfterTheParticleManager) {
    HUDAccess::SetFactory(&CManagerSeenHUD::Make);
    CManagerSeenHUD::s_pSeen = nullptr;
    CManagerSeenHUD::s_uMade = 0;
    m_game = CGame::Create();
    ASSERT_EQ(m_game->Boot(), 1u);
    CParticleManager* particles = HUDAccess::GetParticleManager();
    ASSERT_NE(particles, nullptr) << "the boot made the game's particle manager";
    EXPECT_EQ(CManagerSeenHUD::s_uMade, 0u) << "not made by the boot's steps";
    m_game->LoadBootConfigs();
    EXPECT_EQ(CManagerSeenHUD::s_uMade, 1u);
    EXPECT_EQ(CManagerSeenHUD::s_pSeen, particles) << "made with the manager in place";
    m_game->LoadBootConfigs();
    EXPECT_EQ(CManagerSeenHUD::s_uMade, 1u) << "made once";
    m_game->Shutdown();
    m_game.Reset();
    HUDAccess::SetFactory(nullptr);
}

// The real HUD made in the game's own boot order: its streak meters are
// built after the streak configuration is read, so they start with its
// notes per multiplier level, not the zero of an unread configuration.
TEST_F(GameLayers, TheHUDsStreakMetersStartWithTheLoadedNotesPerLevel) {
    HUDAccess::SetFactory(&CHUDSystem::Make);
    m_game = CGame::Create();
    ASSERT_EQ(m_game->Boot(), 1u);
    m_game->LoadBootConfigs();
    const u32 configured = StreakConfig::Create()->StreakPerMultiplierLevel;
    ASSERT_GT(configured, 1u) << "the shipped streak configuration names a step above the fallback of 1";
    CHUDSystem* hud = CHUDSystem::Get();
    ASSERT_NE(hud, nullptr);
    auto* score = static_cast<CHUDGuitarScoreComponent*>(hud->GetStreakComponent());
    ASSERT_NE(score, nullptr);
    for (u32 i = 0; i < CHUDGuitarScoreComponent::kMeters; ++i)
        EXPECT_EQ(score->GetMeter(i).GetNotesPerLevel(), configured) << "meter " << i;
    m_game->Shutdown();
    m_game.Reset();
    HUDAccess::SetFactory(nullptr);
}

// The boot loads the particle shaders before it makes the particle manager,
// which finds them only among the loaded assets: every particle type has its
// shader pair, with the texture slots its pixel shader reads.
TEST_F(GameLayers, TheGamesParticleManagerHasItsShaders) {
    m_game = CGame::Create();
    ASSERT_EQ(m_game->Boot(), 1u);
    CParticleManager* particles = HUDAccess::GetParticleManager();
    ASSERT_NE(particles, nullptr);
    for (u32 type = 0; type < 4; ++type) {
        const CParticleSystemShader* s = particles->GetShader(type);
        ASSERT_NE(s, nullptr) << "particle type " << type;
        EXPECT_TRUE(s->m_pVertex) << "particle type " << type;
        EXPECT_TRUE(s->m_pPixel) << "particle type " << type;
        EXPECT_GE(s->m_iDiffuseSlot, 0) << "particle type " << type;
        EXPECT_GE(s->m_iCameraSlot, 0) << "particle type " << type;
    }
    m_game->Shutdown();
    m_game.Reset();
}

// The low-resolution record follows the main target's width.
class GameWideMainTarget : public GameLayers {
protected:
    f32 ScreenWidth() const override { return 1024.0f; }
    const char* ConfigText() const override {
        return "<config>"
               "<SwapChain Name=\"Main\" Width=\"1024\" Height=\"256\" Format=\"R8G8B8A8_UNORM\" DepthFormat=\"D24S8\" "
               "VSync=\"60Hz\" Flags=\"Primary\"/>"
               "</config>";
    }
};

TEST_F(GameLayers, ANarrowMainTargetMarksTheGameLowResolution) {
    m_game = CGame::Create();
    EXPECT_FALSE(m_game->GetLowResolutionRecord().bLowResolution) << "zero until the boot";
    ASSERT_EQ(m_game->Boot(), 1u);
    EXPECT_TRUE(m_game->GetLowResolutionRecord().bLowResolution) << "256 pixels wide";
}

TEST_F(GameWideMainTarget, AWideMainTargetIsNotLowResolution) {
    m_game = CGame::Create();
    ASSERT_EQ(m_game->Boot(), 1u);
    CRenderSystem* rs = CRenderSystem::Get();
    ASSERT_NE(rs, nullptr);
    Pointer<CTexture> main = rs->FindRenderTargetByHash(HashName("Main").Value());
    ASSERT_TRUE(main);
    ASSERT_GE(main->GetWidth(), CGame::kLowResolutionWidth) << "the fixture's main target";
    EXPECT_FALSE(m_game->GetLowResolutionRecord().bLowResolution);
}
