// Particle templates' "Texture" and "Texture Colour Lifetime": looked up
// among the loaded textures when the file is parsed, bound as "diffuseMap"
// and "lifetimeColour" when drawn, the device's white texture standing in
// for a missing one. Drawn through the render thread and read back.
#include "render/asset/texture_file.h"
#include "render/particle/particle_manager.h"
#include "render/scene/scene_layer.h"
#include "tests/render4/render4_fixture.h"

namespace {

// Fixture that writes two 4 x 4 images to the scratch folder, loads them as assets, and builds a
// one-view scene on the "Main" target with a particle manager to draw into it. The images are
// loaded before any test parses a template, since a template finds its textures only among those
// already loaded. Tests build their template text with System, load it, make an instance and read
// the result through Centre.
class ParticleTextures : public Render4Fixture {
protected:
    void SetUp() override {
        Render4Fixture::SetUp();
        LoadAsset("shaders/particlequad.vsl");
        LoadAsset("shaders/particlequad.psl");
        // Red and blue share no channel, so the centre pixel tells which image was sampled.
        for (const auto& [name, rgba] : std::vector<std::pair<std::string, std::vector<u8>>>{
                 {"art/red.img", {255, 0, 0, 255}}, {"art/blue.img", {0, 0, 255, 255}}}) {
            std::vector<u8> pixels;
            // Sixteen copies of one colour fill the 4 x 4 image, so the sampled value does not
            // depend on texture coordinates or filtering.
            for (int i = 0; i < 16; ++i) pixels.insert(pixels.end(), rgba.begin(), rgba.end());
            WriteScratch(name, TextureFile::WriteRGBA(4, 4, {pixels}));
            LoadAsset(name.c_str());
        }
        CTexture* main = Target("Main");
        m_scene = Layers().AddScene("ParticleTextureScene", 1, 64, 4096);
        m_scene->AddView(1, 1, &main, Target("MainDepth"), LAYERCLEAR_COLOUR | LAYERCLEAR_DEPTH, 0, nullptr);
        m_scene->GetView(0).pCamera = m_pass.GetDefaultCamera(0);
        // Against black, a white, red or blue centre can come only from the particle.
        const f32 black[4] = {0, 0, 0, 1};
        m_scene->SetClearColour(black);
        m_manager = CParticleManager::Create(nullptr, Layers().GetDevice(), &Layers());
    }
    void TearDown() override {
        // The instance goes first and one more frame is run before the manager that made it and
        // the scene it draws in are released; the base fixture comes last.
        m_instance.Reset();
        Frame();
        m_manager.Reset();
        m_scene.Reset();
        Render4Fixture::TearDown();
    }

    // One still particle of half size at the centre, white, drawn as is.
    static std::string System(const std::string& textures) {
        // Blending One with Zero writes the shaded colour over the target unmixed, so the pixel
        // read back is the particle's own colour. Zero speed and equal start and end sizes keep it
        // over the centre, and an age limit of 100 is far beyond the few sixtieths a test
        // advances. The caller's properties are spliced in before the closing tag; an empty string
        // adds none.
        return "<P><Class Type=\"CParticleEmitterTemplate\">"
               "<Property Name=\"Source Particle Type\">Non-Billboarded(rotateable particles)</Property>"
               "<Property Name=\"Emitter Burst Type\">Burst</Property>"
               "<Property Name=\"Emitter Burst_1 Num Particles to Burst\">1</Property>"
               "<Property Name=\"Random Velocity Shape Min Speed\">0</Property>"
               "<Property Name=\"Random Velocity Shape Max Speed\">0</Property>"
               "<Property Name=\"Max Age\">100</Property>"
               "<Property Name=\"Colour\">1 1 1 1</Property>"
               "<Property Name=\"End Alpha\">1</Property>"
               "<Property Name=\"Source Blend\">One</Property>"
               "<Property Name=\"Destination Blend\">Zero</Property>"
               "<Property Name=\"Start Min Size\">0.5 0.5 0 0</Property>"
               "<Property Name=\"Start Max Size\">0.5 0.5 0 0</Property>"
               "<Property Name=\"End Min Size\">0.5 0.5 0 0</Property>"
               "<Property Name=\"End Max Size\">0.5 0.5 0 0</Property>" +
               textures + "</Class></P>";
    }

    // The centre pixel after the instance's particle has been drawn.
    std::vector<u8> Centre(const char* name) {
        // Manager and scene are submitted again for each frame. Three frames are run through, and
        // the fourth submission is the one Capture reads, so a call advances the particles by 4/60
        // in all.
        for (int i = 0; i < 3; ++i) {
            m_manager->Submit(1.0f / 60.0f);
            m_scene->Submit();
            Frame();
        }
        m_manager->Submit(1.0f / 60.0f);
        m_scene->Submit();
        const SFrame f = Capture(name);
        // The middle of a 256 x 256 frame; alpha is left out of the comparison.
        return {f.At(128, 128)[0], f.At(128, 128)[1], f.At(128, 128)[2]};
    }

    Pointer<CSceneLayer> m_scene;
    Pointer<CParticleManager> m_manager;
    // The instance under test, released before another is made in its place.
    Pointer<CParticleSystemInstance> m_instance;
};

// Each case loads under a name of its own, so FindSystem cannot return the templates of an earlier
// one. The two textures multiply: red (255, 0, 0) times blue (0, 0, 255) is 0 in every channel,
// which is why "both" expects black.
TEST_F(ParticleTextures, TheTemplatesTexturesColourTheParticle) {
    struct Case {
        const char* system;
        std::string properties;
        std::vector<u8> centre;
    } cases[] = {
        {"none", "", {255, 255, 255}},
        {"diffuse", "<Property Name=\"Texture\">art/red.img</Property>", {255, 0, 0}},
        {"lifetime", "<Property Name=\"Texture Colour Lifetime\">art/blue.img</Property>", {0, 0, 255}},
        {"both", "<Property Name=\"Texture\">art/red.img</Property>"
                 "<Property Name=\"Texture Colour Lifetime\">art/blue.img</Property>",
         {0, 0, 0}},
        {"null", "<Property Name=\"Texture\">(null)</Property>", {255, 255, 255}},
        {"notloaded", "<Property Name=\"Texture\">art/absent.img</Property>", {255, 255, 255}},
    };
    for (const Case& c : cases) {
        const std::string text = System(c.properties);
        ASSERT_TRUE(m_manager->LoadSystemFromMemory(c.system, text.data(), u32(text.size()))) << c.system;
        CParticleSystem* system = m_manager->FindSystem(c.system);
        ASSERT_TRUE(system);
        const CParticleEmitterTemplate* t = system->GetTemplate(0);
        // The search text includes the quote that ends the property name, so "Texture Colour
        // Lifetime" does not match. Only "diffuse" and "both" must have a texture; "(null)" and
        // the absent file leave the template's pointer empty.
        EXPECT_EQ(bool(t->m_pTexture), c.properties.find("\"Texture\">art/red") != std::string::npos) << c.system;
        // The previous case's particle is taken out of the scene, with a frame run after it,
        // before the next one is drawn at the same place.
        m_instance.Reset();
        Frame();
        m_manager->CreateInstance(m_instance, c.system, m_scene.Get(), {0, 0, 0, 1}, 0);
        ASSERT_TRUE(m_instance) << c.system;
        // An instance made by name starts with its emitters dead, so without the restart no
        // particle would be burst.
        m_instance->Restart();
        EXPECT_EQ(Centre(c.system), c.centre) << c.system;
        CParticleRenderer* r = m_instance->GetEntry(0)->pRenderer.Get();
        // Both slots are checked after drawing in every case, including those whose template names
        // no texture.
        EXPECT_TRUE(r->GetDiffuseTexture()) << c.system << ": never unbound";
        EXPECT_TRUE(r->GetLifetimeTexture()) << c.system;
    }
}

TEST_F(ParticleTextures, ARebuildTakesTheNewTextureAtTheNextDraw) {
    const std::string text = System("");
    ASSERT_TRUE(m_manager->LoadSystemFromMemory("plain", text.data(), u32(text.size())));
    m_manager->CreateInstance(m_instance, "plain", m_scene.Get(), {0, 0, 0, 1}, 0);
    ASSERT_TRUE(m_instance);
    // The instance is started once and kept for both captures, so the colour change can come only
    // from the template.
    m_instance->Restart();
    EXPECT_EQ(Centre("rebuild_before"), (std::vector<u8>{255, 255, 255}));
    CParticleEmitterTemplate* t = m_manager->FindSystem("plain")->GetTemplate(0);
    // RebuildTextures takes no argument and works from the template, so the name is set before the
    // call. The image it names was loaded in SetUp and can be found.
    t->m_szTexture = "art/red.img";
    t->RebuildTextures();
    EXPECT_EQ(Centre("rebuild_after"), (std::vector<u8>{255, 0, 0}));
    // Compared by address: the renderer holds the loaded texture itself.
    EXPECT_EQ(m_instance->GetEntry(0)->pRenderer->GetDiffuseTexture(), CTexture::Find("art/red.img").Get());
}

TEST_F(ParticleTextures, InstancesFromParamsTakeTheirEnabledFlagAndRotation) {
    const std::string text = System("");
    ASSERT_TRUE(m_manager->LoadSystemFromMemory("params", text.data(), u32(text.size())));
    SParticleInstanceParams params;
    params.pSceneLayer = m_scene.Get();
    std::snprintf(params.szName, sizeof(params.szName), "params");
    params.uEnabled = 1;
    params.vPosition = {0.25f, 0, 0, 1};
    // 1.5707964 is a quarter turn in radians. Its cosine, about 0, lands in element 0 and its
    // sine, 1, in element 1; the tolerance allows for the float not being exactly half of pi. The
    // x position of 0.25 lands in element 12.
    params.vRotation = {0, 0, 1.5707964f, 0};
    m_manager->CreateInstanceFromParams(m_instance, params, 0);
    ASSERT_TRUE(m_instance);
    EXPECT_EQ(m_instance->GetSceneLayer(), m_scene.Get());
    EXPECT_NE(m_instance->GetEntry(0)->pEmitter->GetState(), u32(EMITTER_DEAD)) << "enabled: its emitters restarted";
    const SParticleTransform& w = m_instance->GetWriteTransform();
    EXPECT_NEAR(w.afMatrix[0], 0.0f, 1e-6f);  // rotated a quarter turn about z
    EXPECT_NEAR(w.afMatrix[1], 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(w.afMatrix[12], 0.25f);

    // Made by name from the same system, with no enabled flag given, to set against the instance
    // above.
    Pointer<CParticleSystemInstance> disabled;
    m_manager->CreateInstance(disabled, "params", m_scene.Get(), {0, 0, 0, 1}, 0);
    ASSERT_TRUE(disabled);
    EXPECT_EQ(disabled->GetEntry(0)->pEmitter->GetState(), u32(EMITTER_DEAD)) << "disabled: stopped";
    // An unknown system name leaves the pointer empty, which callers can test for.
    Pointer<CParticleSystemInstance> missing;
    m_manager->CreateInstance(missing, "not-loaded", m_scene.Get(), {0, 0, 0, 1}, 0);
    EXPECT_FALSE(missing);
}

}  // namespace
