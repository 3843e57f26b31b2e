// The HUD data the build ships: its configurations, the common archives and
// the standard highway in both tier forms, read from the built bundle.
#include "core/device/device.h"
#include "game/config/hud_camera_config.h"
#include "game/config/hud_common_config.h"
#include "game/config/vanta_power_hud_config.h"
#include "game/config/vocal_hud_config.h"
#include "render/asset/asset_lookup.h"
#include "render/camera/camera.h"
#include "render/model/msb_model.h"
#include "render/particle/particle_desc.h"
#include "render/particle/particle_manager.h"
#include "render/render_asset_handlers.h"
#include "render/resources/render_resource.h"
#include "tests/hud/hud_fixture.h"
#include "tests/storage/shipped_bundle.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

class ShippedHUDData : public ::testing::Test {
protected:
    void SetUp() override {
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        m_bundle.Mount();
        m_textures = ResourceRegistry::Instance().Create<CTextureHandler>(nullptr);
        m_shaders = ResourceRegistry::Instance().Create<CShaderHandler>(nullptr);
        m_models = ResourceRegistry::Instance().Create<CModelHandler>(nullptr);
        players = CGamePlayers::Create();
    }
    void TearDown() override {
        CGamePlayers::Destroy();
        Device::SetModelString(nullptr);
        m_textures.Reset();
        m_shaders.Reset();
        m_models.Reset();
        m_bundle.Unmount();
    }
    CShippedBundle m_bundle;
    Pointer<CTextureHandler> m_textures;
    Pointer<CShaderHandler> m_shaders;
    Pointer<CModelHandler> m_models;
    CGamePlayers* players = nullptr;
};

// Loads the standard highway's archive for role 0 at the current tier and
// waits for it.
::testing::AssertionResult LoadStandardHighway(CHUDRoleArchives& role, CHUDHighwayAssets* assets) {
    role.SetPendingHighway("Standard", -1, Device::GetTier());
    if (!role.Load(HUD_ARCHIVE_VIEW, assets, false, true)) return ::testing::AssertionFailure() << "not queued";
    for (int i = 0; i < 1000 && role.IsLoadPending(HUD_ARCHIVE_VIEW); ++i) Thread::SleepMs(5);
    if (!role.IsLoaded(HUD_ARCHIVE_VIEW)) return ::testing::AssertionFailure() << "not loaded";
    return ::testing::AssertionSuccess();
}

// Where each play puts the highway's surface and its lanes.
struct SPlay {
    const char* name;
    u32 lanes;
    f32 scale;       // of the model about its origin
    f32 surface[3];  // where the view puts the model's origin
    f32 strike[3];   // the lanes' centre at the strike line (the highway position)
};

// Touch play scales the model about the world's origin and runs its four lanes
// from the touch offset; guitar play moves the model as it is to the highway's
// position, where its three lanes run.
std::vector<SPlay> Plays(const SHUDCommonSettings& s) {
    const f32 guitar[3] = {s.HUDCommonHighwayPosX + s.HighwayOffsetX, s.HUDCommonHighwayPosY + s.HighwayOffsetY,
                           s.HUDCommonHighwayPosZ + s.HighwayOffsetZ};
    return {
        {"touch", 4, s.TouchHighwayScale, {0.0f, 0.0f, 0.0f},
         {s.HUDCommonHighwayPosX + s.TouchHighwayOffsetX, s.HUDCommonHighwayPosY + s.TouchHighwayOffsetY,
          s.HUDCommonHighwayPosZ + s.TouchHighwayOffsetZ}},
        {"guitar", 3, 1.0f, {guitar[0], guitar[1], guitar[2]}, {guitar[0], guitar[1], guitar[2]}},
    };
}

// The box, in the model root's frame, around the meshes a play draws of the
// highway model.
struct SExtents {
    f32 lo[3] = {1e30f, 1e30f, 1e30f};
    f32 hi[3] = {-1e30f, -1e30f, -1e30f};
};

// Reads the loaded role's highway model from its archive and measures the
// meshes each play draws: in touch play the view hides every node but the
// neck and the edge, in guitar play it draws them all.
::testing::AssertionResult MeasureHighway(CHUDHighwayAssets& assets, SExtents& touch, SExtents& guitar) {
    SGuitarHUDType config;
    assets.CopyConfig(config);
    std::string name = config.highwayModel.c_str();
    for (char& c : name) c = char(std::tolower(u8(c)));
    const std::string path = "HUDRole1/" + name;
    Pointer<CGenericFileContainer> file = CAssetManager::Get()->FindGenericFile(path.c_str());
    if (!file) return ::testing::AssertionFailure() << path << " is not in the archive";
    CMSBModel highway;
    std::string error;
    if (!highway.LoadContainer(nullptr, reinterpret_cast<const u8*>(file->GetBuffer()), file->GetSize(), error))
        return ::testing::AssertionFailure() << path << ": " << error;
    if (highway.m_subModels.empty()) return ::testing::AssertionFailure() << path << " has no sub-model";

    const u32 shownInTouch[] = {HashName("highway_neck_node").Value(), HashName("highway_edge_node").Value()};
    auto add = [](SExtents& e, const f32* w) {
        for (int a = 0; a < 3; ++a) e.lo[a] = std::min(e.lo[a], w[a]), e.hi[a] = std::max(e.hi[a], w[a]);
    };
    std::function<void(const SMsbNode&, const f32*, bool)> walk = [&](const SMsbNode& n, const f32* parent,
                                                                      bool inTouch) {
        // Below the root, row vectors: the child's local times its parent's.
        f32 m[16];
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                m[r * 4 + c] = 0.0f;
                for (int k = 0; k < 4; ++k) m[r * 4 + c] += n.afLocal[r * 4 + k] * parent[k * 4 + c];
            }
        if (n.iKind == MsbFormat::NODE_MODEL_ROOT)
            for (int i = 0; i < 16; ++i) m[i] = i % 5 == 0 ? 1.0f : 0.0f;  // its placement is the view's
        inTouch = inTouch || std::find(std::begin(shownInTouch), std::end(shownInTouch), n.uNameHash) !=
                                 std::end(shownInTouch);
        for (const auto& comp : n.components)
            for (int corner = 0; corner < 8; ++corner) {
                const f32 v[3] = {(corner & 1) ? comp->m_afBoundsMax[0] : comp->m_afBoundsMin[0],
                                  (corner & 2) ? comp->m_afBoundsMax[1] : comp->m_afBoundsMin[1],
                                  (corner & 4) ? comp->m_afBoundsMax[2] : comp->m_afBoundsMin[2]};
                f32 w[3];
                for (int a = 0; a < 3; ++a) w[a] = v[0] * m[a] + v[1] * m[4 + a] + v[2] * m[8 + a] + m[12 + a];
                add(guitar, w);
                if (inTouch) add(touch, w);
            }
        for (const auto& child : n.children) walk(*child, m, inTouch);
    };
    const f32 identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    walk(*highway.m_subModels[0].pRoot, identity, false);
    if (touch.lo[0] >= touch.hi[0]) return ::testing::AssertionFailure() << "no neck or edge mesh for touch play";
    return ::testing::AssertionSuccess();
}

void UnloadStandardHighway(CHUDRoleArchives& role) {
    role.Unload(HUD_ARCHIVE_VIEW);
    for (int i = 0; i < 1000 && role.IsUnloadPending(HUD_ARCHIVE_VIEW); ++i) Thread::SleepMs(5);
}

// Loads the standard highway for one role, measures what each play draws of
// its model (extents[0] touch, extents[1] guitar) and unloads it again.
::testing::AssertionResult MeasureStandardHighway(SExtents* extents) {
    CHUDHighwayAssets assets[2];
    CHUDArchiveView view(assets);
    CHUDRoleArchives& role = view.GetRole(0);
    ::testing::AssertionResult loaded = LoadStandardHighway(role, assets);
    if (!loaded) return loaded;
    ::testing::AssertionResult measured = MeasureHighway(assets[0], extents[0], extents[1]);
    UnloadStandardHighway(role);
    return measured;
}

}  // namespace

TEST_F(ShippedHUDData, TheConfigurationsLoadWithNoDivisorAtZero) {
    HUDConfigs::Load();
    const SHUDCommonSettings& s = HUDCommonConfig::Get()->settings;
    const struct {
        const char* key;
        f32 value;
    } divisors[] = {
        {"HUDFadeInOutTime", s.HUDFadeInOutTime},
        {"HUDSharedGlintsurgeActivateDuration", s.HUDSharedGlintsurgeActivateDuration},
        {"HUDSharedCatcherHitTime", s.HUDSharedCatcherHitTime},
        {"HUDSharedCatcherRaiseSpeedRatio", s.HUDSharedCatcherRaiseSpeedRatio},
        {"HUDMPResizeTime", s.HUDMPResizeTime},
        {"HUDSocialMsgDuration", s.HUDSocialMsgDuration},
        {"HUDSocialMsgTimeBase", s.HUDSocialMsgTimeBase},
        {"HighwayShakeTimeMul2", s.HighwayShakeTimeMul2},
        {"HighwayShakeTimeMul3", s.HighwayShakeTimeMul3},
        {"HighwayShakeTimeMul4", s.HighwayShakeTimeMul4},
        {"HighwayLaneWidth", s.HighwayLaneWidth},
        {"HighwayLaneLength", s.HighwayLaneLength},
        {"HighwayScaleX", s.HighwayScaleX},
        {"TouchHighwayScale", s.TouchHighwayScale},
        {"TouchButtonWidth", s.TouchButtonWidth},
        {"TouchButtonHeight", s.TouchButtonHeight},
        {"GemAlphaStartRange", s.GemAlphaStartRange},
        {"GemAlphaEndRange", s.GemAlphaEndRange},
        {"GemFadeDownZRange", s.GemFadeDownZRange},
        {"GemTrailWidth", s.GemTrailWidth},
        {"TouchGemScale", s.TouchGemScale},
        {"TouchGemHeight", s.TouchGemHeight},
    };
    for (const auto& d : divisors) EXPECT_GT(d.value, 0.0f) << d.key;
    EXPECT_STRNE(s.GemTrailShader, "");
    EXPECT_GT(VocalHUDCommonConfig::Get()->HUDFadeInOutTime, 0.0f);
    ASSERT_NE(VocalHUDTypesConfig::Get()->GetCurrentVocalHUDType(nullptr), nullptr) << "the default vocal type";
    EXPECT_STREQ(VocalHUDTypesConfig::Get()->Get(0).description.c_str(), "The default vocal highway");
    const CHUDCameraConfig* cameras = HUDCameraConfig::Get();
    for (const char* name : {"Standard", "PhonePortrait", "PhoneLandscape"}) {
        const SHUDCamera* c = cameras->FindHUDCamera(name);
        ASSERT_NE(c, nullptr) << name;
        EXPECT_GT(c->fieldOfView, 0.0f) << name;
        EXPECT_GT(c->arrivalTime, 0.0f) << name;
        EXPECT_GT(c->farPlane, c->nearPlane) << name;
    }
    EXPECT_NE(VantaPowerHUDConfig::Get()->FindVantaPowerHUD(2), nullptr) << "DoubleMultiplier";
    HUDConfigs::Release();
}

// Each shipped camera, where it arrives and on the screen shape it serves,
// shows the highway whole in either play: the near end of its lanes, where
// the catchers sit, in the lower part of the frame, their far end above it,
// both inside; and the surface drawn under them ends on the row where the
// lanes do, where the gems come in, not further up among the HUD's buttons.
TEST_F(ShippedHUDData, EveryCameraFramesTheHighwayFromItsCatchersToItsFarEnd) {
    HUDConfigs::Load();
    const SHUDCommonSettings& s = HUDCommonConfig::Get()->settings;
    SExtents extents[2];  // touch, guitar
    ASSERT_TRUE(MeasureStandardHighway(extents));

    const struct {
        const char* name;
        f32 aspect;
    } cameras[] = {{"Standard", 1136.0f / 640.0f}, {"PhoneLandscape", 1136.0f / 640.0f}, {"PhonePortrait", 640.0f / 1136.0f}};
    for (const auto& k : cameras) {
        const SHUDCamera* e = HUDCameraConfig::Get()->FindHUDCamera(k.name);
        ASSERT_NE(e, nullptr) << k.name;
        Pointer<CCamera> camera = RenderResource::Create<CCamera>();
        camera->InitPerspective(nullptr, e->fieldOfView, e->nearPlane, e->farPlane, k.aspect);
        const f32 position[4] = {e->position[0], e->position[1], e->position[2], 1.0f};
        camera->SetRotationAndPosition(e->rotation, position);
        camera->Compute(1);
        const SMatrix44& m = camera->Params(1).viewProjection;
        auto screen = [&](f32 x, f32 y, f32 z, f32& sx, f32& sy) {
            const f32 v[4] = {x, y, z, 1.0f};
            f32 clip[4] = {};
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 4; ++i) clip[j] += v[i] * m.m[i][j];
            ASSERT_GT(clip[3], 0.0f) << k.name << ": behind the camera";
            sx = clip[0] / clip[3];
            sy = clip[1] / clip[3];
        };
        const std::vector<SPlay> plays = Plays(s);
        for (size_t p = 0; p < plays.size(); ++p) {
            const SPlay& play = plays[p];
            SCOPED_TRACE(std::string(k.name) + ", " + play.name + " play");
            const f32* o = play.strike;
            const f32 edge = 0.5f * f32(play.lanes) * s.HighwayLaneWidth;  // the outer lanes' edges
            for (f32 x : {-edge, 0.0f, edge}) {
                f32 nearX = 0, nearY = 0, farX = 0, farY = 0;
                screen(o[0] + x, o[1], o[2], nearX, nearY);
                screen(o[0] + x, o[1], o[2] + s.HighwayLaneLength, farX, farY);
                EXPECT_GT(nearY, -0.95f) << "the catchers fall below the frame";
                EXPECT_LT(nearY, -0.4f) << "the catchers sit in the lower part";
                EXPECT_LT(std::fabs(nearX), 0.95f);
                EXPECT_GT(farY, nearY);
                EXPECT_LT(farY, 0.95f);
                EXPECT_LT(std::fabs(farX), 0.95f);
            }
            // The surface's far corners against the lanes' far end beside them
            // (0.01 is three rows of a 640-row frame).
            const SExtents& x = extents[p];
            for (f32 side : {x.lo[0], x.hi[0]}) {
                const f32 corner[3] = {play.surface[0] + play.scale * side, play.surface[1] + play.scale * x.hi[1],
                                       play.surface[2] + play.scale * x.hi[2]};
                f32 surfaceX = 0, surfaceY = 0, lanesX = 0, lanesY = 0;
                screen(corner[0], corner[1], corner[2], surfaceX, surfaceY);
                screen(corner[0], o[1], o[2] + s.HighwayLaneLength, lanesX, lanesY);
                EXPECT_NEAR(surfaceY, lanesY, 0.01f) << "the surface ends at " << corner[2] << ", the lanes at "
                                                     << o[2] + s.HighwayLaneLength;
                EXPECT_LT(surfaceY, 0.95f);
                EXPECT_LT(std::fabs(surfaceX), 0.95f);
            }
        }
    }
    HUDConfigs::Release();
}

TEST_F(ShippedHUDData, TheCommonArchivesLoad) {
    CHUDCommonArchives& archives = CHUDCommonArchives::Get();
    archives.Load();
    for (int i = 0; i < 1000 && archives.GetState() == CAssetManager::STATE_SUBMITTED; ++i) Thread::SleepMs(5);
    EXPECT_TRUE(archives.IsLoaded());
    EXPECT_TRUE(CAssetManager::Get()->FindAsset("art/hud/textures/guitar/gemtrail.img", false));
    EXPECT_TRUE(CAssetManager::Get()->FindAsset("hud/shaders/gemtrail.vsl", false));
    EXPECT_TRUE(CAssetManager::Get()->FindAsset("art/hud/textures/vocal/phrase.img", false));
    archives.Release();
    CHUDCommonArchives::DestroyInstance();
}

TEST_F(ShippedHUDData, TheStandardHighwayLoadsOnEveryTierWithItsConfigurationAndModels) {
    for (const char* model : {"iPhone6,1", "iPhone8,1"}) {
        Device::SetModelString(model);
        CHUDHighwayAssets assets[2];
        CHUDArchiveView view(assets);
        CHUDRoleArchives& role = view.GetRole(0);
        ASSERT_TRUE(LoadStandardHighway(role, assets)) << model;
        EXPECT_FALSE(role.HasLoadFailed(HUD_ARCHIVE_VIEW));
        SGuitarHUDType config;
        assets[0].CopyConfig(config);
        EXPECT_STREQ(config.camera.c_str(), "Standard") << model;
        const char* const names[] = {config.highwayModel.c_str(), config.highwayBarmarkerModel.c_str(),
                                     config.highwayBeatmarkerModel.c_str(), config.gemModelsTemplate.c_str(),
                                     config.catcherUnpressedModel.c_str(), config.catcherPressedModelsTemplate.c_str()};
        for (const char* name : names) {
            ASSERT_STRNE(name, "") << model;
            CFixedString<260> path("HUDRole1/");
            path.Append(name);
            EXPECT_TRUE(CAssetManager::Get()->FindAsset(path.c_str(), false)) << model << ": " << name;
        }
        EXPECT_TRUE(CAssetManager::Get()->FindAsset("HUDRole1/art/hud/effects/highway.psl", false)) << model;
        role.Unload(HUD_ARCHIVE_VIEW);
        for (int i = 0; i < 1000 && role.IsUnloadPending(HUD_ARCHIVE_VIEW); ++i) Thread::SleepMs(5);
    }
}

// The surface the standard highway draws covers the lanes its gems run in,
// across and along: in touch play four lanes on the neck node scaled by
// "TouchHighwayScale" about the origin; in guitar play three on the whole
// model as it is, moved to the highway's position. Along the lanes it starts
// at the strike line and ends where the gems come in, "HighwayLaneLength" up
// them. The model is read from the archive of each tier.
TEST_F(ShippedHUDData, TheStandardHighwaysSurfaceCoversEveryLaneOnEveryTier) {
    HUDConfigs::Load();
    const SHUDCommonSettings& s = HUDCommonConfig::Get()->settings;
    for (const char* model : {"iPhone6,1", "iPhone8,1"}) {
        SCOPED_TRACE(model);
        Device::SetModelString(model);
        SExtents extents[2];  // touch, guitar
        ASSERT_TRUE(MeasureStandardHighway(extents));

        const f32 w = s.HighwayLaneWidth;
        const std::vector<SPlay> plays = Plays(s);
        for (size_t p = 0; p < plays.size(); ++p) {
            const SPlay& play = plays[p];
            const SExtents& x = extents[p];
            const f32 left = play.surface[0] + play.scale * x.lo[0], right = play.surface[0] + play.scale * x.hi[0];
            for (u32 k = 0; k < play.lanes; ++k) {
                const f32 from = play.strike[0] + f32(k) * w - f32(play.lanes) * w / 2.0f;
                EXPECT_GE(from, left - 1e-4f) << play.name << " lane " << k << " from " << from << " past the surface's left edge " << left;
                EXPECT_LE(from + w, right + 1e-4f) << play.name << " lane " << k << " to " << from + w << " past its right edge " << right;
            }
            const f32 nearZ = play.surface[2] + play.scale * x.lo[2], farZ = play.surface[2] + play.scale * x.hi[2];
            EXPECT_NEAR(nearZ, play.strike[2], 1e-4f) << play.name << ": the surface starts at the strike line";
            EXPECT_NEAR(farZ, play.strike[2] + s.HighwayLaneLength, 1e-4f) << play.name << ": the surface ends where the gems come in";
        }
    }
    HUDConfigs::Release();
}

// Every effect the highways make is named by the shipped configurations, and
// each named system loads from the archives, its texture beside it: the type's
// effects from the highway archive under the role's folder, the shared ones
// from the guitar HUD archive. The touch buttons' model is there too.
TEST_F(ShippedHUDData, EveryHighwayEffectIsNamedAndLoadsWithItsTexture) {
    HUDConfigs::Load();
    CHUDCommonArchives& common = CHUDCommonArchives::Get();
    common.Load();
    for (int i = 0; i < 1000 && common.GetState() == CAssetManager::STATE_SUBMITTED; ++i) Thread::SleepMs(5);
    ASSERT_TRUE(common.IsLoaded());
    for (const char* model : {"iPhone6,1", "iPhone8,1"}) {
        Device::SetModelString(model);
        CHUDHighwayAssets assets[2];
        CHUDArchiveView view(assets);
        CHUDRoleArchives& role = view.GetRole(0);
        ASSERT_TRUE(LoadStandardHighway(role, assets)) << model;
        SGuitarHUDType config;
        assets[0].CopyConfig(config);

        // The views look their effects up while the role's folder is the prefix.
        CAssetManager::Get()->SetPathPrefix("HUDRole1/");
        Pointer<CParticleManager> particles = CParticleManager::Create();
        auto loads = [&](const char* name, const std::string& what) {
            ASSERT_STRNE(name, "") << model << ": " << what << " has no system";
            particles->LoadSystem(name);
            CParticleSystem* system = particles->FindSystem(name);
            ASSERT_NE(system, nullptr) << model << ": " << what << " " << name;
            ASSERT_GT(system->GetTemplateCount(), 0u) << name;
            // The texture is in the loaded archives (this suite keeps files,
            // not textures, so the template's own lookup finds no texture).
            for (u32 t = 0; t < system->GetTemplateCount(); ++t) {
                const char* texture = system->GetTemplate(t)->m_szTexture.c_str();
                ASSERT_STRNE(texture, "") << name;
                EXPECT_TRUE(AssetLookup::Find(texture, false)) << name << ": " << texture << " is not loaded";
            }
        };
        // Kinds 7 to 39: the held notes, every shatter, the touch glows.
        for (u32 k = 0; k < HudNames::kTypeParticleCount; ++k)
            loads(config.particleName[k].c_str(), "type effect " + std::to_string(k + HudNames::kTypeParticleFirst));
        // Kinds 0 to 4: the streak flare, the failed touch's three forms, the
        // multiplier drop (5 and 6 are made by nothing on the highways).
        const SHUDCommonSettings& s = HUDCommonConfig::Get()->settings;
        for (u32 k = 0; k <= 4; ++k) loads(s.particleNames[k].c_str(), "common effect " + std::to_string(k));
        // The held-note flames start over their lanes' catchers.
        const f32 w = s.HighwayLaneWidth;
        for (u32 slot = 0; slot < HudNames::kLayoutSlots; ++slot)
            for (u32 lane = 0; lane < 3; ++lane)
                EXPECT_NEAR(config.particleOffset[slot][lane].v[0], (f32(lane) - 1.0f) * w, 1e-5f)
                    << "slot " << slot << " lane " << lane;

        ASSERT_STRNE(config.catcherTouchButtonModel.c_str(), "") << model;
        EXPECT_TRUE(CAssetManager::Get()->FindAsset((std::string("HUDRole1/") + config.catcherTouchButtonModel.c_str()).c_str(), false))
            << model << ": " << config.catcherTouchButtonModel.c_str();
        CAssetManager::Get()->SetPathPrefix("");
        particles.Reset();
        role.Unload(HUD_ARCHIVE_VIEW);
        for (int i = 0; i < 1000 && role.IsUnloadPending(HUD_ARCHIVE_VIEW); ++i) Thread::SleepMs(5);
    }
    common.Release();
    CHUDCommonArchives::DestroyInstance();
    HUDConfigs::Release();
}

// Every vanta power of the shipped list has its archive, and its detail file
// names all nine of its highway effects; each system loads from the archive
// while the role's folder is the prefix, as the owners make them, its texture
// in the loaded archives.
TEST_F(ShippedHUDData, EveryListedVantaPowerLoadsItsArchiveAndNamesEffectsThatLoad) {
    HUDConfigs::Load();
    CHUDCommonArchives& common = CHUDCommonArchives::Get();
    common.Load();
    for (int i = 0; i < 1000 && common.GetState() == CAssetManager::STATE_SUBMITTED; ++i) Thread::SleepMs(5);
    ASSERT_TRUE(common.IsLoaded());
    CVantaPowerHUDConfig* config = VantaPowerHUDConfig::Get();
    ASSERT_NE(config, nullptr);
    ASSERT_GE(config->GetCount(), 2u);
    for (u32 p = 0; p < config->GetCount(); ++p) {
        SVantaPowerHUD& power = config->Get(p);
        SCOPED_TRACE(power.id.c_str());
        ASSERT_NE(power.kind, 0u) << "a listed power has its icon kind";
        CHUDHighwayAssets assets[2];
        CHUDArchiveView view(assets);
        CHUDRoleArchives& role = view.GetRole(0);
        role.SetPendingVantaPower(i32(power.kind));
        ASSERT_TRUE(role.Load(HUD_ARCHIVE_VANTAPOWER, assets, false, true));
        for (int i = 0; i < 1000 && role.IsLoadPending(HUD_ARCHIVE_VANTAPOWER); ++i) Thread::SleepMs(5);
        ASSERT_TRUE(role.IsLoaded(HUD_ARCHIVE_VANTAPOWER));
        EXPECT_FALSE(role.HasLoadFailed(HUD_ARCHIVE_VANTAPOWER));

        CAssetManager::Get()->SetPathPrefix("VPRole1/");
        power.loaded = 0;
        config->LoadVantaPowerHUDFile(power);
        EXPECT_EQ(power.loaded, 1u) << "the detail file is there";
        Pointer<CParticleManager> particles = CParticleManager::Create();
        for (u32 k = 0; k < HudNames::kVantaParticleCount; ++k) {
            const char* name = power.particleName[k].c_str();
            ASSERT_STRNE(name, "") << "effect " << HudNames::kVantaParticleFirst + k;
            particles->LoadSystem(name);
            CParticleSystem* system = particles->FindSystem(name);
            ASSERT_NE(system, nullptr) << name << " is not in the power's archive";
            ASSERT_GT(system->GetTemplateCount(), 0u) << name;
            for (u32 t = 0; t < system->GetTemplateCount(); ++t)
                EXPECT_TRUE(AssetLookup::Find(system->GetTemplate(t)->m_szTexture.c_str(), false)) << name;
        }
        CAssetManager::Get()->SetPathPrefix("");
        particles.Reset();
        role.Unload(HUD_ARCHIVE_VANTAPOWER);
        for (int i = 0; i < 1000 && role.IsUnloadPending(HUD_ARCHIVE_VANTAPOWER); ++i) Thread::SleepMs(5);
    }
    common.Release();
    CHUDCommonArchives::DestroyInstance();
    HUDConfigs::Release();
}
