// The game's render layers on the render system over Mesa: which exist by
// device tier, the order the frame submits them in, and the movie layers.
#include "tests/render2/render_fixture.h"
#include "tests/game_object/game_fixture.h"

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
        GameConfig::Destroy();
        RenderFixture::TearDown();
    }
    Journal m_journal;
    std::unique_ptr<CRecordingHost> m_host;
    Pointer<CGame> m_game;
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

TEST_F(GameLayers, TheFrameSubmitsItsLayersBackToFront) {
    m_game = CGame::Create();
    ASSERT_EQ(m_game->Boot(), 1u);
    m_game->Update(1.0f / 60);
    std::vector<std::string> order;
    for (u32 i = 0; i < m_game->GetSubmittedCount(); ++i) order.push_back(m_game->GetSubmitted(i));
    const std::vector<std::string> expected = {"BackgroundClear", "GameUI", "ScaleformLayerOSD", "ScaleformLayerMenus",
                                               "Fade", "ScaleformLayerSpinner", "FontManager"};
    EXPECT_EQ(order, expected);
    // A layer named for particles after the OSD comes with the depth clear.
    Pointer<CRenderLayer> post = Layers().AddLayer("PostOSD_Particles", Target("Main"), nullptr, 0, 0,
                                                   CRenderLayer::DrawCallback(), 0);
    m_game->Update(1.0f / 60);
    order.clear();
    for (u32 i = 0; i < m_game->GetSubmittedCount(); ++i) order.push_back(m_game->GetSubmitted(i));
    ASSERT_GE(order.size(), 5u);
    EXPECT_EQ(order[2], "ScaleformLayerOSD");
    EXPECT_EQ(order[3], "DepthStencilClear");
    EXPECT_EQ(order[4], "PostOSD_Particles");
    Frame();
}


}  // namespace
