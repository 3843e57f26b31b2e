// Where the highways' particle effects draw: each system's settings choose
// the HUD scene's camera, layer and view for the player's slot; the effects
// come from the game's particle manager when none is installed with the
// scene's targets; and a slot's effect shows in that slot's part of a real
// frame on Mesa.
#include "game/rules/hud_access.h"
#include "render/particle/particle_manager.h"
#include "tests/hudscene/hudscene_fixture.h"
#include "tests/support/one_particle.h"

#include <string>

namespace {

// One still green particle, with the settings element when given.
std::string SystemText(const char* cameraType, const char* renderLayer) {
    std::string text;
    if (cameraType || renderLayer) {
        text += "<Class Type=\"CParticleSystemSettings\">";
        if (cameraType)
            text += std::string("<Property Name=\"Particle System Camera Type\">") + cameraType + "</Property>";
        if (renderLayer)
            text += std::string("<Property Name=\"Particle System Render Layer\">") + renderLayer + "</Property>";
        text += "</Class>";
    }
    return testing_support::OneGreenParticleSystem(text.c_str());
}

constexpr i32 kDrop = 4;  // the multiplier-drop effect, made by the guitar highway view

class HUDEffectBinding : public HUDSceneTest {
protected:
    void SetUp() override {
        HUDSceneTest::SetUp();
        if (HasFatalFailure()) return;
        for (const char* s : {"shaders/particlequad.vsl", "shaders/particlequad.psl", "shaders/particlebillboard.vsl",
                              "shaders/particlebillboard.psl"})
            LoadAsset(s);
        particles = CParticleManager::Create(nullptr, Layers().GetDevice(), &Layers());
        ASSERT_TRUE(particles);
    }
    void TearDown() override {
        HUDAccess::SetParticleManager(nullptr);
        delete hud;
        hud = nullptr;
        particles.Reset();
        ResourceRegistry::Instance().UpdateLane(1);
        HUDSceneTest::TearDown();
    }
    void Load(const char* name, const char* cameraType, const char* renderLayer) {
        const std::string text = SystemText(cameraType, renderLayer);
        ASSERT_TRUE(particles->LoadSystemFromMemory(name, text.data(), u32(text.size()))) << name;
    }
    // The view's mask in a layer of the scene.
    static u32 ViewMask(CSceneLayer* layer, u32 view) {
        return layer && view < layer->GetViewCount() ? layer->GetView(view).uViewMask : 0u;
    }
    static u32 EmitterMask(CParticleSystemInstance* e) {
        return e && e->GetEmitterCount() ? e->GetEntry(0)->pRenderer->GetRenderMask() : 0u;
    }

    Pointer<CParticleManager> particles;
};

}  // namespace

TEST_F(HUDEffectBinding, TheSystemsSettingsChooseTheCameraLayerAndViewOfTheSlot) {
    struct SCase {
        const char* cameraType;   // null: not given
        const char* renderLayer;  // null: not given
        bool settings;            // a settings element at all
        u32 material;             // the scene's effect layer
        u32 pair;                 // the camera pair
        bool slotView;            // layer s + 1 (else 1)
    };
    const SCase cases[] = {
        {nullptr, nullptr, false, 0, 0, true},
        {"Perspective", "Main", true, 0, 0, true},
        {"Perspective UI", "Main", true, 1, 1, false},
        {"Perspective", "Post OSD", true, 2, 0, false},
        {"Perspective UI", "Post OSD", true, 2, 1, false},
        {"Perspective", "Post UI Menu", true, 3, 0, false},
        {"Perspective UI", "Post UI Menu", true, 3, 1, false},
    };
    targets.particles = particles.Get();
    CHUDScene::SetTargets(&targets);
    u32 n = 0;
    for (const SCase& c : cases) {
        const std::string name = "drop" + std::to_string(n++);
        if (c.settings) Load(name.c_str(), c.cameraType, c.renderLayer);
        else Load(name.c_str(), nullptr, nullptr);
    }
    StartHighways(2);
    if (HasFatalFailure()) return;
    CHUDScene* scene = hud->GetScene();
    ASSERT_NE(scene->GetEffectMaterial(0), nullptr);
    for (u32 m = 1; m < 4; ++m) ASSERT_NE(scene->GetEffectMaterial(m), nullptr) << m;
    EXPECT_EQ(scene->GetEffectMaterial(0), scene->GetSceneLayer());
    EXPECT_EQ(static_cast<CRenderLayer*>(scene->GetEffectMaterial(3)), scene->GetParticleLayer(2));
    n = 0;
    for (const SCase& c : cases) {
        const std::string name = "drop" + std::to_string(n++);
        Settings().particleNames[kDrop].Assign(name.c_str());
        for (i32 i = 0; i < 2; ++i) {
            CHUDGuitarHighwayView& v = guitar->GetView(i);
            v.ClearEffects(0);
            v.CreateEffect(0, kDrop);
            Pointer<CParticleSystemInstance> e = v.FindEffect(0, kDrop);
            ASSERT_NE(e, nullptr) << name;
            const u32 s = u32(i);  // player index i holds slot i
            CSceneLayer* layer = scene->GetEffectMaterial(c.material);
            EXPECT_EQ(e->GetSceneLayer(), layer) << name << " player " << i;
            EXPECT_EQ(EmitterMask(e.Get()), ViewMask(layer, c.slotView ? s : 0)) << name << " player " << i;
            ASSERT_NE(e->GetEntry(0)->pRenderer->GetCamera(), nullptr) << name;
            EXPECT_EQ(e->GetEntry(0)->pRenderer->GetCamera(), scene->GetEffectTarget(c.pair, s))
                << name << " player " << i;
        }
    }
    EXPECT_NE(scene->GetEffectTarget(0, 1), scene->GetEffectTarget(0, 0)) << "one camera per slot";
    EXPECT_EQ(scene->GetEffectTarget(0, 2), nullptr);
}

// Player index 1 alone holds slot 0: made in its index's slot, moved to the
// slot it holds by the next re-placement.
TEST_F(HUDEffectBinding, RePlacingMovesAnEffectToTheSlotThePlayerHolds) {
    targets.particles = particles.Get();
    CHUDScene::SetTargets(&targets);
    Load("drop", nullptr, nullptr);
    Settings().particleNames[kDrop].Assign("drop");
    StartHighways(2);
    if (HasFatalFailure()) return;
    CHUDScene* scene = hud->GetScene();
    CHUDGuitarHighwayView& v = guitar->GetView(1);
    Pointer<CParticleSystemInstance> e = v.FindEffect(0, kDrop);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(EmitterMask(e.Get()), ViewMask(scene->GetSceneLayer(), 1));
    auto& slots = const_cast<CHUDRenderSlots&>(hud->GetRenderSlots());
    slots.m_aiSlots[0] = 1;
    slots.m_aiSlots[1] = -1;
    v.RepositionEffects(0);
    EXPECT_EQ(EmitterMask(e.Get()), ViewMask(scene->GetSceneLayer(), 0));
    EXPECT_EQ(e->GetEntry(0)->pRenderer->GetCamera(), scene->GetEffectTarget(0, 0));
}

// The running game installs no particle manager with the scene's targets:
// the effects come from the game's.
TEST_F(HUDEffectBinding, WithoutAnInstalledManagerTheEffectsComeFromTheGames) {
    Load("drop", nullptr, nullptr);
    Settings().particleNames[kDrop].Assign("drop");
    ASSERT_EQ(CHUDScene::GetTargets().particles, nullptr);
    HUDAccess::SetParticleManager(particles.Get());
    StartHighways(1);
    if (HasFatalFailure()) return;
    EXPECT_EQ(hud->GetScene()->GetParticleManager(), particles.Get());
    Pointer<CParticleSystemInstance> e = guitar->GetView(0).FindEffect(0, kDrop);
    ASSERT_NE(e, nullptr) << "the view made its effect";
    EXPECT_EQ(e->GetSystem(), particles->FindSystem("drop"));
    EXPECT_EQ(e->GetSceneLayer(), hud->GetScene()->GetSceneLayer());
}

// Two players: player 1's multiplier drop draws in the right half only,
// seen through its slot's camera.
TEST_F(HUDEffectBinding, ASlotsEffectDrawsInThatSlotsHalfOfTheFrame) {
    targets.particles = particles.Get();
    CHUDScene::SetTargets(&targets);
    Load("drop", nullptr, nullptr);
    Settings().particleNames[kDrop].Assign("drop");
    // The effect sits in front of both slots' cameras (at (0, 0.5, -1)).
    for (u32 row = 0; row < HudNames::kLayoutSlots; ++row)
        Settings().particleOffsets[row][kDrop] = SVec4{{0.0f, 0.5f, 2.0f, 1.0f}};
    Settings().HighwayOffsetY = -50.0f;  // the highways themselves out of sight
    StartHighways(2);
    if (HasFatalFailure()) return;
    guitar->GetView(1).TriggerEffect(0, kDrop, true);
    auto greenIn = [](const std::vector<u8>& rgba, u32 x0, u32 x1) {
        u32 count = 0;
        for (u32 y = 0; y < 256; ++y)
            for (u32 x = x0; x < x1; ++x) {
                const u8* p = &rgba[(size_t(y) * 256 + x) * 4];
                count += p[0] < 20 && p[1] > 235 && p[2] < 20;
            }
        return count;
    };
    std::vector<u8> rgba;
    for (u32 f = 0; f < 3; ++f) {
        Frames(1);
        particles->Submit(1.0f / 60.0f);
        SubmitBackground();
        hud->Render();
        u32 w = 0, h = 0;
        ASSERT_TRUE(CaptureFrame("hudeffects", w, h, rgba));
        ASSERT_EQ(w, 256u);
        ASSERT_EQ(h, 256u);
    }
    EXPECT_GT(greenIn(rgba, 128, 256), 20u) << "player 1's effect in its half";
    EXPECT_EQ(greenIn(rgba, 0, 128), 0u) << "nothing of it in player 0's half";
}
