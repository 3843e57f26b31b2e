// The front end's particle systems over the real renderer on Mesa and the
// real movie player: the scene's layers and camera, systems made for a
// menu's entries, the "tdg.common.Particle" object the movie drives them
// through, and the pixels they draw.
#include "core/serial/property_serialiser.h"
#include "core/xml/xml_memory_parse.h"
#include "render/camera/camera.h"
#include "render/particle/particle_manager.h"
#include "render/scene/scene_layer.h"
#include "storage/asset/asset.h"
#include "tests/flash/kit_fixture.h"
#include "tests/menus/menu_fixture.h"
#include "tests/render2/render_fixture.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/frontend_particles.h"
#include "ui/menus/menu.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

using FlashKit::Value;

namespace {

// One still particle at the instance position, 0.4 wide: about a quarter
// of what the scene's 1-degree camera sees at 100 units.
std::string SystemText(const char* renderLayer, const char* src = "One", const char* dst = "Zero",
                       const char* alpha = "1") {
    // The defaults give the plain case, opaque green written over the frame. A null renderLayer
    // leaves out the whole settings element, which is a different input from naming a layer.
    std::string text = "<P>";
    if (renderLayer)
        text += std::string("<Class Type=\"CParticleSystemSettings\"><Property Name=\"Particle System Render "
                            "Layer\">") +
                renderLayer + "</Property></Class>";
    // One particle with no speed, an age limit of 1000 and equal sizes and alphas at start and end
    // looks the same from frame to frame, so the pixels do not depend on which frame is captured.
    text += std::string(
                "<Class Type=\"CParticleEmitterTemplate\">"
                "<Property Name=\"Source Particle Type\">Non-Billboarded(rotateable particles)</Property>"
                "<Property Name=\"Emitter Burst Type\">Burst</Property>"
                "<Property Name=\"Emitter Burst_1 Num Particles to Burst\">1</Property>"
                "<Property Name=\"Random Velocity Shape Min Speed\">0</Property>"
                "<Property Name=\"Random Velocity Shape Max Speed\">0</Property>"
                "<Property Name=\"Max Age\">1000</Property>"
                "<Property Name=\"Colour\">0 1 0 ") +
            alpha + "</Property><Property Name=\"End Alpha\">" + alpha +
            "</Property>"
            "<Property Name=\"Source Blend\">" +
            src + "</Property><Property Name=\"Destination Blend\">" + dst +
            "</Property>"
            "<Property Name=\"Start Min Size\">0.4 0.4 0 0</Property>"
            "<Property Name=\"Start Max Size\">0.4 0.4 0 0</Property>"
            "<Property Name=\"End Min Size\">0.4 0.4 0 0</Property>"
            "<Property Name=\"End Max Size\">0.4 0.4 0 0</Property>"
            "</Class>";
    return text + "</P>";
}

// The menu movie: "panel" is a member whose addParticle keeps what it is
// given, and the script can call the particles' functions the way the
// movie's own code does.
const char* const kMovie = R"JS(
defineClass('tdg.common.Particle', function Particle() {});
root.calls = [];
root.particles = [];
var panel = new Sprite();
panel.addParticle = function (p) { root.particles.push(p); root.calls.push('addParticle ' + p.m_name); };
root.panel = root.addChild(panel);
root.nothing = null;
root.run = function (src) { return eval(src); };
)JS";

// Joins a renderer, a particle manager and a movie player that runs in a memory block of its own.
// A test loads a system from text, makes an entry for it and usually hands the entry to a menu,
// whose binding passes a script object to the movie. Run then calls that object as the movie
// would, and Draw reads back the pixels. The scene and the test's background share the Main and
// MainDepth targets.
class FrontEndParticles : public RenderFixture {
protected:
    // 24u << 20 is 25,165,824 bytes, the whole memory given to the movie player.
    static constexpr size_t kBlock = 24u << 20;
    static constexpr u32 kSize = 256;

    void SetUp() override {
        RenderFixture::SetUp();
        if (HasFatalFailure()) return;
        for (const char* s : {"shaders/particlequad.vsl", "shaders/particlequad.psl", "shaders/particlebillboard.vsl",
                              "shaders/particlebillboard.psl"})
            LoadAsset(s);
        particles = CParticleManager::Create(nullptr, Layers().GetDevice(), &Layers());
        ASSERT_TRUE(particles);
        targets.manager = &Layers();
        targets.colour = Target("Main");
        targets.depth = Target("MainDepth");
        targets.particles = particles.Get();
        // The scene class is given the address of a fixture member, so TearDown passes null in its
        // place while that member still exists.
        CFEParticleScene::SetTargets(&targets);
        generic = ResourceRegistry::Instance().Create<CGenericFileHandler>(nullptr);

        m_block.reset(new (std::align_val_t(16)) u8[kBlock]);
        ASSERT_TRUE(FlashKit::InitSystem(m_block.get(), kBlock));
        m_loader = FlashKit::Ptr<FlashKit::Loader>::Adopt(new FlashKit::Loader());
        m_opener = new flashtest::MapOpener();
        m_loader->SetFileOpener(m_opener);
        // Gives up the fixture's own reference. The loader's reference keeps the opener alive, and
        // m_opener stays usable as a plain pointer for as long as the loader holds it.
        m_opener->Release();
        CScaleformManager::SetLoader(m_loader.Get());
        // The opener must know the movie before LoadMovie asks for it, since no such file exists
        // on disk.
        m_opener->files["UI/Particles.swf"] = flashtest::MakeMovie(kMovie);
        ASSERT_TRUE(CScaleformManager::LoadMovie("UI/Particles.swf", &movie, true)) << m_loader->GetLastError();
    }

    void TearDown() override {
        // What uses the player and the particle manager goes first: entries, menu and scene, then
        // the movie, then the loader. The targets and the manager are let go only after that.
        entries.clear();
        menu.reset();
        scene.reset();
        CScaleformManager::UnloadMoviesOfFile("UI/Particles.swf");
        CScaleformManager::SetLoader(nullptr);
        m_loader.Reset();
        // The block is null when SetUp returned early, and then there is no player to shut down.
        // The byte count is read after the movie and the loader are gone, so anything left is a
        // leak, and before the shutdown ends the player's memory system.
        if (m_block) {
            EXPECT_EQ(FlashKit::GetMemoryCounts().uBytesInUse, 0u) << "player memory left allocated";
            FlashKit::ShutdownSystem();
        }
        CFEParticleScene::SetTargets(nullptr);
        generic.Reset();
        background.Reset();
        particles.Reset();
        ResourceRegistry::Instance().UpdateLane(1);
        // The name is empty unless WriteConfig ran, so tests without a configuration file skip the
        // removal.
        if (!m_configDir.empty()) std::system(("rm -rf '" + m_configDir + "'").c_str());
        RenderFixture::TearDown();
    }

    void Load(const char* name, const std::string& text) {
        ASSERT_TRUE(particles->LoadSystemFromMemory(name, text.data(), u32(text.size()))) << name;
    }
    CFEParticleScene& Scene() {
        // Made on first use, so a test that resets scene gets a new one from its next call. The
        // new scene has no layers or camera until the test calls Initialise. The three numbers
        // equal the camera configuration's own defaults.
        if (!scene) scene = std::make_unique<CFEParticleScene>(1.0f, 0.1f, 500.0f);
        return *scene;
    }
    // Only fills in the entry; its system is made by Create. The pointer is borrowed: entries owns
    // the object until a test releases it to a menu, which leaves a null slot in the vector.
    CUIParticleSystemInstance* Entry(const char* name, const char* file, std::vector<f32> offset = {},
                                     u32 rate = 60) {
        auto p = std::make_unique<CUIParticleSystemInstance>();
        p->name.Assign(name);
        p->fileName.Assign(file);
        // The count grows with each value, so {4, 5} gives a count of 2, and the missing third
        // component is left for Create to settle.
        for (f32 v : offset) p->offset[p->offsetCount++] = v;
        p->updateFrameRate = rate;
        entries.push_back(std::move(p));
        return entries.back().get();
    }
    // A menu whose render data is bound to the movie's "panel".
    CMenuScaleformData* MenuData(const char* member = "panel") {
        menu = std::make_unique<CMenu>();
        auto* data = new CMenuScaleformData();
        menu->SetRenderData(data);
        data->Bind("UI/Particles.swf", member);
        return data;
    }
    // Sends the line as one string to root.run, which evaluates it and returns the result. Tests
    // use this both to call the particle's functions and to read the script's state. A failed call
    // is recorded, but the test goes on.
    Value Run(const std::string& line) {
        Value src(line.c_str()), out;
        EXPECT_TRUE(CScaleformManager::InvokeWithResult(&movie, "run", &out, &src, 1)) << line;
        return out;
    }
    void WriteConfig(const std::string& xml) {
        // The process id keeps test processes that run side by side apart. Repeated calls in one
        // process share the folder, and each overwrites the file.
        m_configDir = testing::TempDir() + "feparticles_" + std::to_string(getpid());
        const std::string folder = m_configDir + "/configs/fe";
        ASSERT_EQ(std::system(("mkdir -p '" + folder + "'").c_str()), 0);
        FILE* f = std::fopen((folder + "/configparticlecamera.xml").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs(xml.c_str(), f);
        std::fclose(f);
        SNativeFilesystemDesc desc;
        desc.tBasePath.Assign(m_configDir.c_str());
        // The folder is mounted at the root, so the file is found as
        // /configs/fe/configparticlecamera.xml. This has to happen before Scene().Initialise(),
        // which reads it.
        CNativeFilesystem::Create(m_fsm.get(), "/", desc, 60, nullptr);
    }

    // Frames drawn with the scene's layers over a blue background; the last
    // one read back.
    std::vector<u8> Draw(u32 frames = 3) {
        // Made at the first draw and kept for later ones. Its view clears the colour and depth
        // targets that the scene's layers draw into, so nothing from an earlier frame is left to
        // be counted.
        if (!background) {
            CTexture* main = Target("Main");
            background = Layers().AddScene("TestBackground", 1, 8, 1024);
            background->AddView(1, 1, &main, Target("MainDepth"), LAYERCLEAR_COLOUR | LAYERCLEAR_DEPTH, 0, nullptr);
            const f32 blue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
            background->SetClearColour(blue);
        }
        std::vector<u8> rgba;
        for (u32 f = 0; f < frames; ++f) {
            // Each pass advances the particles by a sixtieth of a second, then submits the
            // background, then the scene's layers, and captures the result. With frames at 0 the
            // returned vector would be empty and Pixel could not index it.
            particles->Submit(1.0f / 60.0f);
            background->Submit();
            // A scene that has been released answers null for its layers, and those are skipped.
            for (u32 i = 0; i < CFEParticleScene::kLayerCount; ++i)
                if (CRenderLayer* l = Scene().GetLayer(i)) l->Submit();
            u32 w = 0, h = 0;
            EXPECT_TRUE(CaptureFrame("feparticles", w, h, rgba));
            EXPECT_EQ(w, kSize);
            EXPECT_EQ(h, kSize);
        }
        return rgba;
    }
    // Four bytes a pixel, row after row: (128, 128) starts at byte (128 * 256 + 128) * 4 = 131584.
    static const u8* Pixel(const std::vector<u8>& rgba, u32 x, u32 y) { return &rgba[(size_t(y) * kSize + x) * 4]; }
    static u32 GreenCount(const std::vector<u8>& rgba) {
        u32 n = 0;
        // The limits leave out mixed pixels such as a half-blended 0, 128, 128. The comparison
        // yields 0 or 1, which is added directly.
        for (size_t i = 0; i + 3 < rgba.size(); i += 4) n += rgba[i] < 20 && rgba[i + 1] > 200 && rgba[i + 2] < 20;
        return n;
    }
    // The centre column of green pixels (its mean x), -1 without any.
    static f32 GreenCentreX(const std::vector<u8>& rgba) {
        // Reads kSize by kSize pixels, so it needs a full capture. The -1 also keeps a division by
        // zero away, and it fails the tests that want the centre near or right of the middle.
        f64 sum = 0;
        u32 n = 0;
        for (u32 y = 0; y < kSize; ++y)
            for (u32 x = 0; x < kSize; ++x) {
                const u8* p = Pixel(rgba, x, y);
                if (p[0] < 20 && p[1] > 200 && p[2] < 20) sum += x, ++n;
            }
        return n ? f32(sum / n) : -1.0f;
    }

    Pointer<CParticleManager> particles;
    Pointer<CGenericFileHandler> generic;
    SFEParticleTargets targets;
    std::unique_ptr<CFEParticleScene> scene;
    std::unique_ptr<CMenu> menu;
    std::vector<std::unique_ptr<CUIParticleSystemInstance>> entries;
    Pointer<CSceneLayer> background;
    u32 movie = 0;
    std::string m_configDir;

    // Memory from new[] with an explicit alignment must be freed by operator delete[] with the
    // same alignment, which the default deleter would not do here. Bytes have no destructor, so
    // calling the operator directly is enough.
    struct AlignedDelete {
        void operator()(u8* p) const { ::operator delete[](p, std::align_val_t(16)); }
    };
    std::unique_ptr<u8[], AlignedDelete> m_block;
    FlashKit::Ptr<FlashKit::Loader> m_loader;
    flashtest::MapOpener* m_opener = nullptr;
};

}  // namespace

TEST_F(FrontEndParticles, TheFirstStartMakesTheLayersAndTheSecondFindsThem) {
    // Counted first, so that layers the fixture already has do not matter to the sums below.
    const u32 before = Layers().GetLayerCount();
    Scene().Initialise();
    for (u32 i = 0; i < CFEParticleScene::kLayerCount; ++i) {
        auto* layer = dynamic_cast<CSceneLayer*>(Scene().GetLayer(i));
        ASSERT_NE(layer, nullptr) << i;
        EXPECT_EQ(Layers().FindLayer(CFEParticleScene::kLayerNames[i]).Get(), layer) << i;
        ASSERT_EQ(layer->GetViewCount(), 1u);
        EXPECT_EQ(layer->GetView(0).uViewMask, CFEParticleScene::kLayerMasks[i]) << i;
        EXPECT_EQ(layer->GetColourTarget(0, 0).Get(), Target("Main")) << i;
        EXPECT_EQ(layer->GetDepthTarget(0).Get(), Target("MainDepth")) << i;
    }
    EXPECT_EQ(Layers().GetLayerCount(), before + 3);
    // A start on the same scene finds its layers and rebuilds the camera
    // and the block.
    CRenderLayer* first[3] = {Scene().GetLayer(0), Scene().GetLayer(1), Scene().GetLayer(2)};
    // Holding the old camera and the old block keeps their addresses in use. Otherwise the new
    // objects could be placed at the same addresses and the comparisons below would fail by
    // chance.
    Pointer<CCamera> oldCamera = Scene().GetCamera();
    Pointer<CDataProviderConstantBuffer32> oldFog = Scene().GetFogBlock();
    ASSERT_TRUE(oldCamera && oldFog);
    Scene().Initialise();
    EXPECT_EQ(Scene().GetInitialiseCount(), 2u);
    EXPECT_EQ(Layers().GetLayerCount(), before + 3) << "no layer made twice";
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(Scene().GetLayer(i), first[i]) << i;
    EXPECT_NE(Scene().GetCamera(), oldCamera.Get());
    EXPECT_NE(Scene().GetFogBlock(), oldFog.Get());
    // The controller destroys the scene at shutdown and makes a new one at
    // the next start: layers someone else still holds (the HUD's scene
    // draws into the same ones) are found again by name.
    Pointer<CRenderLayer> held = Layers().FindLayer(CFEParticleScene::kLayerNames[0]);
    scene.reset();
    Scene().Initialise();
    // Only the first layer is held across the reset, so only it must be the very same object. For
    // the other two, the test checks the count and the lookup by name.
    EXPECT_EQ(Scene().GetLayer(0), held.Get());
    EXPECT_EQ(Layers().GetLayerCount(), before + 3) << "no layer made twice";
    for (u32 i = 0; i < 3; ++i)
        EXPECT_EQ(Layers().FindLayer(CFEParticleScene::kLayerNames[i]).Get(), Scene().GetLayer(i)) << i;
    held.Reset();
    // Release empties the scene but leaves the object itself usable, so its getters answer null.
    Scene().Release();
    EXPECT_EQ(Scene().GetCamera(), nullptr);
    EXPECT_EQ(Scene().GetLayer(0), nullptr);
    EXPECT_EQ(Scene().GetFogBlock(), nullptr);
    EXPECT_EQ(Scene().GetParticleManager(), nullptr);
}

TEST_F(FrontEndParticles, TheCameraTakesOnlyTheConfiguredFieldOfView) {
    WriteConfig(
        "<Config><Class Type=\"CConfigDataFEParticleCamera\">"
        "<Property Name=\"Position\"><Value>0</Value><Value>5</Value><Value>-50</Value></Property>"
        "<Property Name=\"Rotation\"><Value>10</Value><Value>20</Value></Property>"
        "<Property Name=\"FoV\">75</Property><Property Name=\"NearPlane\">2</Property>"
        "<Property Name=\"FarPlane\">900</Property></Class></Config>");
    Scene().Initialise();
    const CConfigDataFEParticleCamera& c = Scene().GetConfig();
    EXPECT_FLOAT_EQ(c.fieldOfView, 75.0f);
    EXPECT_FLOAT_EQ(c.nearPlane, 2.0f);
    EXPECT_FLOAT_EQ(c.farPlane, 900.0f);
    ASSERT_EQ(c.positionCount, 3u);
    EXPECT_EQ(c.rotationCount, 2u);
    // Components the file leaves out are filled in: three position values become (0, 5, -50, 1)
    // and two rotation values (10, 20, 0, 0). The fourth is 1 for a position and 0 for a rotation.
    const f32 position[4] = {0, 5, -50, 1}, rotation[4] = {10, 20, 0, 0};
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(c.positionVector[i], position[i]) << i;
        EXPECT_FLOAT_EQ(c.rotationVector[i], rotation[i]) << i;
    }
    CCamera* camera = Scene().GetCamera();
    ASSERT_NE(camera, nullptr);
    const SCameraParams& p = camera->Params(1);
    EXPECT_FLOAT_EQ(p.fFieldOfView, 75.0f);
    EXPECT_FLOAT_EQ(p.fNear, 0.1f) << "the file's near plane does not reach the camera";
    // The far plane is neither the file's 900 nor the 500 given to the scene's constructor.
    EXPECT_FLOAT_EQ(p.fFar, 200.0f);
    EXPECT_FLOAT_EQ(p.fAspect, 1.0f) << "the pre-OSD target is square";
    EXPECT_EQ(p.uProjection, u32(CAMERA_PERSPECTIVE));
    const SCameraConstants& k = camera->Compute(1);
    EXPECT_FLOAT_EQ(k.position[0], 0.0f);
    EXPECT_FLOAT_EQ(k.position[1], 0.0f);
    EXPECT_FLOAT_EQ(k.position[2], -100.0f) << "placed at (0, 0, -100) whatever the file says";
}

TEST_F(FrontEndParticles, FilesThatGiveNoCameraLeaveTheConfigurationAsItWas) {
    // Each text fails at a different point: a well-formed object of the wrong class, text that
    // breaks off inside a tag, and a root with nothing in it.
    const struct {
        const char* what;
        const char* xml;
    } cases[] = {
        {"another class", "<Config><Class Type=\"CParticleSystemSettings\"></Class></Config>"},
        {"not XML", "<Config><Class Type="},
        {"no object", "<Config/>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteConfig(c.xml);
        // A new scene is needed for each case, so that the values checked come from this start and
        // not from the one before.
        scene.reset();
        Scene().Initialise();
        EXPECT_FLOAT_EQ(Scene().GetFieldOfView(), 1.0f);
        EXPECT_FLOAT_EQ(Scene().GetNearPlane(), 0.1f);
        EXPECT_FLOAT_EQ(Scene().GetFarPlane(), 500.0f);
        EXPECT_EQ(Scene().GetConfig().positionCount, 0u);
        ASSERT_NE(Scene().GetCamera(), nullptr) << "the start goes on";
        EXPECT_FLOAT_EQ(Scene().GetCamera()->Params(1).fFieldOfView, 1.0f);
        EXPECT_NE(Scene().GetLayer(0), nullptr);
        // Removing the folder after the last case also means that the start below the loop finds
        // no file.
        std::system(("rm -rf '" + m_configDir + "'").c_str());
    }
    // Without any file: the defaults.
    scene.reset();
    Scene().Initialise();
    EXPECT_FLOAT_EQ(Scene().GetCamera()->Params(1).fFieldOfView, 1.0f);
}

TEST_F(FrontEndParticles, TheSystemsSettingsChooseItsLayer) {
    const struct {
        const char* name;
        const char* layer;  // null: no settings element
        u32 expected;
    } cases[] = {
        {"none", nullptr, CFEParticleScene::kPreOSD},
        {"main", "Main", CFEParticleScene::kPreOSD},
        {"osd", "Post OSD", CFEParticleScene::kPostOSD},
        {"menus", "Post UI Menu", CFEParticleScene::kPostUIMenus},
    };
    Scene().Initialise();
    // A system without settings and one that names Main both end on the same layer, so kPreOSD is
    // the default as well as a choice.
    for (const auto& c : cases) {
        Load(c.name, SystemText(c.layer));
        Pointer<CParticleSystemInstance> i = Scene().CreateSystem(c.name, {1, 2, 3, 1}, false);
        ASSERT_TRUE(i) << c.name;
        auto* layer = dynamic_cast<CSceneLayer*>(Scene().GetLayer(c.expected));
        EXPECT_EQ(i->GetSceneLayer(), layer) << c.name;
        EXPECT_EQ(Layers().FindLayer(CFEParticleScene::kLayerNames[c.expected]).Get(), Scene().GetLayer(c.expected));
        ASSERT_EQ(i->GetEmitterCount(), 1u);
        // The emitter's renderer must carry the mask of the chosen layer's own view and the
        // scene's camera, as these tie it to that layer's drawing.
        EXPECT_EQ(i->GetEntry(0)->pRenderer->GetRenderMask(), layer->GetView(0).uViewMask) << c.name;
        EXPECT_EQ(i->GetEntry(0)->pRenderer->GetCamera(), Scene().GetCamera()) << c.name;
        // Elements 12 to 14 of the matrix hold the translation, so the position (1, 2, 3) appears
        // there.
        EXPECT_FLOAT_EQ(i->GetWriteTransform().afMatrix[12], 1.0f);
        EXPECT_FLOAT_EQ(i->GetWriteTransform().afMatrix[13], 2.0f);
        EXPECT_FLOAT_EQ(i->GetWriteTransform().afMatrix[14], 3.0f);
        EXPECT_FALSE(i->IsPlaying()) << "made stopped";
    }
    EXPECT_FALSE(Scene().CreateSystem("never-loaded", {0, 0, 0, 1}, false)) << "what the manager makes: nothing";
}

TEST_F(FrontEndParticles, OnlyThirtyAsksForHalfRateUpdates) {
    Scene().Initialise();
    Load("sparks", SystemText(nullptr));
    const struct {
        u32 rate;
        u32 mode;
    } cases[] = {{30, 1}, {60, 0}, {25, 0}, {0, 0}};
    // 25 is below 30 and still gives mode 0, so the rate is compared for equality and not against
    // a limit.
    for (const auto& c : cases) {
        CUIParticleSystemInstance* p = Entry("s", "sparks", {}, c.rate);
        p->Create();
        ASSERT_NE(p->GetInstance(), nullptr) << c.rate;
        EXPECT_EQ(p->GetInstance()->GetUpdateMode(), c.mode) << c.rate;
    }
}

TEST_F(FrontEndParticles, CreateTakesTheOffsetAndReplacesAnEarlierSystem) {
    Scene().Initialise();
    Load("sparks", SystemText(nullptr));
    CUIParticleSystemInstance* p = Entry("s", "sparks", {4, 5});
    // Before the system exists the position is only stored.
    ASSERT_TRUE(p->GetInstance() == nullptr);
    p->OnSetPosition(7, 8, 9);
    EXPECT_FLOAT_EQ(p->GetPosition().x, 7.0f);
    // Create takes its position from the offset and not from what was stored before: (7, 8, 9)
    // becomes (4, 5, 0, 1), with even the z of 9 replaced.
    p->Create();
    ASSERT_NE(p->GetInstance(), nullptr);
    EXPECT_FLOAT_EQ(p->GetPosition().x, 4.0f);
    EXPECT_FLOAT_EQ(p->GetPosition().y, 5.0f);
    EXPECT_FLOAT_EQ(p->GetPosition().z, 0.0f) << "a component the offset does not give is 0";
    EXPECT_FLOAT_EQ(p->GetPosition().w, 1.0f);
    EXPECT_FLOAT_EQ(p->GetInstance()->GetWriteTransform().afMatrix[12], 4.0f);
    // This extra reference keeps the earlier system counted after the entry replaces it, hence 2
    // instances. Dropping it brings the count to 1, which shows that the entry kept no reference
    // of its own.
    Pointer<CParticleSystemInstance> first(p->GetInstance());
    p->Create();
    EXPECT_NE(p->GetInstance(), first.Get());
    EXPECT_EQ(particles->GetGameInstanceCount(), 2u);
    first.Reset();
    EXPECT_EQ(particles->GetGameInstanceCount(), 1u) << "the earlier one was let go";
    // A file the manager does not have leaves the entry without a system.
    CUIParticleSystemInstance* missing = Entry("m", "not-there");
    missing->Create();
    EXPECT_EQ(missing->GetInstance(), nullptr);
    missing->OnStart();  // nothing to start
    missing->OnSetPosition(1, 2, 3);
    EXPECT_FLOAT_EQ(missing->GetPosition().z, 3.0f);
}

TEST_F(FrontEndParticles, TheMovieGetsAParticleObjectThroughTheMenusRenderData) {
    Scene().Initialise();
    Load("sparks", SystemText(nullptr));
    CMenuScaleformData* data = MenuData();
    ASSERT_TRUE(data->IsMemberValid());
    CUIParticleSystemInstance* p = Entry("sparks_a", "sparks");
    p->Create();
    // p remains valid after the release because the menu now owns the entry. It must not be used
    // once the menu is gone.
    menu->AddParticle(entries.back().release());  // the menu owns its entries
    // Binding passes the menu's entry to the panel's addParticle as a script object, and the
    // entry's name travels with it as m_name.
    menu->BindData();
    EXPECT_EQ(std::string(Run("root.calls.join(',')").GetString()), "addParticle sparks_a");
    EXPECT_EQ(std::string(Run("String(root.particles[0] instanceof tdg.common.Particle)").GetString()), "true");
    for (const char* fn : {"setPosition", "start", "stop"})
        EXPECT_EQ(std::string(Run(std::string("typeof root.particles[0].") + fn).GetString()), "function") << fn;
    // Render data of another class gets nothing; a null member gets no call.
    menutest::Journal journal;
    // This render data is of a different class, so attaching must leave it alone; an empty journal
    // shows that it received no call.
    menutest::RecordingRender other(&journal, "other");
    p->AttachToRenderData(&other);
    EXPECT_TRUE(journal.empty());
    p->AttachToRenderData(nullptr);
    CMenu second;
    auto* nullData = new CMenuScaleformData();
    second.SetRenderData(nullData);
    // The member exists in the movie but holds null, so there is nothing to call addParticle on
    // and the script's list keeps its single object.
    nullData->Bind("UI/Particles.swf", "nothing");
    p->AttachToRenderData(nullData);
    EXPECT_EQ(Run("root.particles.length").GetNumeric(), 1.0);
    // By movie and member path: the same object, handed to that member.
    p->AttachToMember(movie, "root.panel");
    EXPECT_EQ(Run("root.particles.length").GetNumeric(), 2.0);
    EXPECT_EQ(std::string(Run("root.particles[1].m_name").GetString()), "sparks_a");
}

TEST_F(FrontEndParticles, TheMoviesCallsStartAndMoveTheSystem) {
    Scene().Initialise();
    Load("sparks", SystemText(nullptr));
    MenuData();
    CUIParticleSystemInstance* p = Entry("sparks_a", "sparks");
    p->Create();
    menu->AddParticle(entries.back().release());
    menu->BindData();
    CParticleSystemInstance* i = p->GetInstance();
    ASSERT_NE(i, nullptr);
    EXPECT_FALSE(i->IsPlaying());
    // "stop" on a stopped system starts it, at the stored position.
    Run("root.particles[0].setPosition(0.5, -0.25, 2)");
    EXPECT_FLOAT_EQ(i->GetWriteTransform().afMatrix[12], 0.5f) << "moved at once";
    // Moves the system directly, past the entry, whose stored position stays at (0.5, -0.25, 2).
    // Finding those values after the next call shows that starting puts the system back at the
    // stored position.
    i->SetPosition({9, 9, 9, 1});
    Run("root.particles[0].stop()");
    EXPECT_TRUE(i->IsPlaying());
    EXPECT_FLOAT_EQ(i->GetWriteTransform().afMatrix[12], 0.5f);
    EXPECT_FLOAT_EQ(i->GetWriteTransform().afMatrix[13], -0.25f);
    EXPECT_FLOAT_EQ(i->GetWriteTransform().afMatrix[14], 2.0f);
    // "start" on a playing system changes nothing.
    i->SetPosition({9, 9, 9, 1});
    // The version is compared as well as the position, because it would also give away a write of
    // the same values.
    const u16 version = i->GetWriteTransform().uVersion;
    Run("root.particles[0].start()");
    EXPECT_EQ(i->GetWriteTransform().uVersion, version);
    EXPECT_FLOAT_EQ(i->GetWriteTransform().afMatrix[12], 9.0f);
    // Arguments that are not three numbers are refused.
    Run("root.particles[0].setPosition('a', 1, 2)");
    // With two arguments an accepted call would have made x 1, and the check below still finds
    // 0.5.
    Run("root.particles[0].setPosition(1, 2)");
    EXPECT_FLOAT_EQ(p->GetPosition().x, 0.5f);
    // The menu goes; the movie still holds the object and calls it.
    menu.reset();
    // p went with the menu, so only the script's object is used from here on. The one thing
    // checked is that each call still goes through, which Run does itself.
    Run("root.particles[0].setPosition(1, 2, 3)");
    Run("root.particles[0].start()");
}

TEST_F(FrontEndParticles, ASystemDrawsOnItsLayerThroughTheSceneCamera) {
    Scene().Initialise();
    Load("sparks", SystemText(nullptr));
    MenuData();
    CUIParticleSystemInstance* p = Entry("sparks_a", "sparks");
    p->Create();
    menu->AddParticle(entries.back().release());
    menu->BindData();
    std::vector<u8> rgba = Draw();
    EXPECT_EQ(GreenCount(rgba), 0u) << "made stopped: nothing drawn";
    Run("root.particles[0].start()");
    rgba = Draw();
    const u8* centre = Pixel(rgba, kSize / 2, kSize / 2);
    EXPECT_TRUE(centre[0] < 20 && centre[1] > 200 && centre[2] < 20)
        << int(centre[0]) << " " << int(centre[1]) << " " << int(centre[2]);
    const u8* corner = Pixel(rgba, 2, 2);
    EXPECT_TRUE(corner[2] > 200 && corner[1] < 20) << "the background around it";
    // The camera sees about 1.75 units over 256 pixels, so a side of 0.4 is near 58 pixels and the
    // square near 3400. The limits are wide around that, but still rule out a speck or a frame
    // full of green, which would be 65536.
    const u32 area = GreenCount(rgba);
    EXPECT_GT(area, 1000u);
    EXPECT_LT(area, 40000u);
    EXPECT_NEAR(GreenCentreX(rgba), kSize / 2.0f, 4.0f);
}

// The movie places the system before it starts it: the particle is born
// there, right of the centre (the scene's camera sees about 1.75 units
// across at 100).
TEST_F(FrontEndParticles, TheMoviePlacesTheSystemWhereItStarts) {
    Scene().Initialise();
    Load("sparks", SystemText(nullptr));
    MenuData();
    CUIParticleSystemInstance* p = Entry("sparks_a", "sparks");
    p->Create();
    menu->AddParticle(entries.back().release());
    menu->BindData();
    Run("root.particles[0].setPosition(0.5, 0, 0)");
    Run("root.particles[0].start()");
    const std::vector<u8> rgba = Draw();
    // 0.5 units are about 73 pixels, which puts the centre near x = 201; the check asks for more
    // than 168. Without any green the mean is -1 and the check fails too.
    EXPECT_GT(GreenCentreX(rgba), kSize / 2.0f + 40.0f);
    const u8* left = Pixel(rgba, kSize / 4, kSize / 2);
    EXPECT_TRUE(left[2] > 200 && left[1] < 20) << "nothing of it left of the centre";
}

TEST_F(FrontEndParticles, TheBlendFactorsMixTheParticleIntoTheFrame) {
    // The result is source times its factor plus frame times its factor, with green over blue. At
    // alpha 0.5 both halves give 127.5, stored as about 128. With Dst and Zero, green is
    // multiplied by blue channel by channel, which leaves black.
    const struct {
        const char* src;
        const char* dst;
        const char* alpha;
        u8 r, g, b;
    } cases[] = {
        {"One", "Zero", "1", 0, 255, 0},
        {"Zero", "One", "1", 0, 0, 255},
        {"One", "One", "1", 0, 255, 255},
        {"Src Alpha", "Inv Src Alpha", "0.5", 0, 128, 128},
        {"Dst", "Zero", "1", 0, 0, 0},
    };
    Scene().Initialise();
    u32 n = 0;
    for (const auto& c : cases) {
        // Each case loads its system under a name of its own, so that no case picks up the blend
        // factors of an earlier one.
        const std::string name = "blend" + std::to_string(n++);
        SCOPED_TRACE(name + " " + c.src + " / " + c.dst);
        Load(name.c_str(), SystemText("Post OSD", c.src, c.dst, c.alpha));
        CUIParticleSystemInstance* p = Entry("b", name.c_str());
        p->Create();
        ASSERT_NE(p->GetInstance(), nullptr);
        EXPECT_EQ(p->GetInstance()->GetSceneLayer(), Scene().GetLayer(CFEParticleScene::kPostOSD));
        p->OnStart();
        const std::vector<u8> rgba = Draw();
        const u8* px = Pixel(rgba, kSize / 2, kSize / 2);
        // The tolerance of 3 allows for rounding in the blend and in the eight-bit target.
        EXPECT_NEAR(px[0], c.r, 3);
        EXPECT_NEAR(px[1], c.g, 3);
        EXPECT_NEAR(px[2], c.b, 3);
        entries.clear();  // the system goes before the next one
    }
}

TEST_F(FrontEndParticles, EachFrameOfTheFrontEndFillsTheFogBlock) {
    Scene().Initialise();
    const f32 fog[4] = {1.0f, 220.0f, 1.0f / 60.0f, 0.05f};
    // The scene must be initialised first, since that makes the block. SetFog keeps the four
    // values and also writes them to the block, so both places are compared.
    Scene().SetFog(fog);
    for (u32 i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(Scene().GetFog()[i], fog[i]);
    ASSERT_NE(Scene().GetFogBlock(), nullptr);
    EXPECT_EQ(Scene().GetFogBlock()->GetRecordSize(), CFEParticleScene::kFogBytes);
    f32 written[4];
    std::memcpy(written, Scene().GetFogBlock()->GetRecord(1), sizeof written);
    for (u32 i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(written[i], fog[i]) << i;
}

// Needs neither renderer nor movie, so it stands outside the fixture. The serialiser makes each
// object from its Type attribute, in document order. The two elements without properties show the
// defaults that a menu file may rely on.
TEST(FrontEndParticleClasses, TheClassesAreMadeByNameFromTheirAttributes) {
    std::string text =
        "<M><Class Type=\"CUIParticleSystemInstance\"><Property Name=\"Name\">sparks_a</Property>"
        "<Property Name=\"Filename\">FX/Menu/Sparks.xml</Property>"
        "<Property Name=\"Offset\"><Value>1.5</Value><Value>-2</Value></Property>"
        "<Property Name=\"UpdateFrameRate\">30</Property></Class>"
        "<Class Type=\"CUIParticleSystemInstance\"/>"
        "<Class Type=\"CConfigDataFEParticleCamera\"/></M>";
    XmlDocument doc;
    ASSERT_TRUE(ParseXmlFromMemory(doc, text.data(), u32(text.size())));
    ObjectList created;
    PropertySerialiser::ReadObject(created, doc.first_node(), PropertySerialiser::kModeTopLevel, SerialErrorFn());
    ASSERT_EQ(created.Count(), 3u);
    auto* p = dynamic_cast<CUIParticleSystemInstance*>(created[0]);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->GetTypeInfo()->IsKindOf(IUIParticleSystemInstance::s_TypeInfo.NameHash()));
    EXPECT_STREQ(p->name.c_str(), "sparks_a");
    EXPECT_STREQ(p->fileName.c_str(), "FX/Menu/Sparks.xml");
    ASSERT_EQ(p->offsetCount, 2u);
    EXPECT_FLOAT_EQ(p->offset[0], 1.5f);
    EXPECT_FLOAT_EQ(p->offset[1], -2.0f);
    EXPECT_EQ(p->updateFrameRate, 30u);
    // An element without properties still gives an object: an empty name, no offset values and a
    // rate of 60.
    auto* d = dynamic_cast<CUIParticleSystemInstance*>(created[1]);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->name.c_str(), "");
    EXPECT_EQ(d->offsetCount, 0u);
    EXPECT_EQ(d->updateFrameRate, 60u);
    auto* c = dynamic_cast<CConfigDataFEParticleCamera*>(created[2]);
    ASSERT_NE(c, nullptr);
    EXPECT_FLOAT_EQ(c->fieldOfView, 1.0f);
    EXPECT_FLOAT_EQ(c->nearPlane, 0.1f);
    EXPECT_FLOAT_EQ(c->farPlane, 500.0f);
    EXPECT_EQ(c->positionCount, 0u);
    // The objects belong to the test, which deletes them one by one. The list is released last
    // because the loop still reads it.
    for (u32 i = 0; i < created.Count(); ++i) delete created[i];
    created.Release();
}
