/*
 * Builds a whole HUD system for each test and takes it down again, with fakes in place of the
 * chart and song state. SetUp installs the process-wide hooks (players, game link, highway game,
 * configuration, scene targets, model finder) before it creates the HUD, and TearDown deletes the
 * HUD before it clears them. A test then calls StartHighways to get highways on screen, changes
 * the fakes or settings, and moves time with Frames. Models come through a static finder that
 * reaches the running test by a static pointer, so one fixture can be live at a time.
 */
#pragma once
// The HUD system over the real renderer on Mesa: its scene draws into the
// headless main target; highways read a debug highway whose shader shows the
// colour vector each model is handed. Players, the game link and the
// highway's game answers are the test's.
#include "game/chart/tempo_map.h"
#include "game/config/game_config.h"
#include "game/config/guitar_hud_type.h"
#include "game/config/hud_camera_config.h"
#include "game/config/hud_common_config.h"
#include "hud/highway/catcher_view.h"
#include "hud/highway/guitar_highway_view.h"
#include "hud/owners/catcher_view_owner.h"
#include "hud/owners/guitar_highway_owner.h"
#include "hud/scene/hud_scene.h"
#include "render/model/msb_model.h"
#include "storage/asset/asset.h"
#include "tests/hud/hud_fixture.h"
#include "tests/render2/render_fixture.h"

#include <map>
#include <string>

// The chart and song state as a test sets them.
class CTestHighwayGame : public IHUDHighwayGame {
public:
    u32 stateWord = 0, stateId = 0, tier = 3;
    // This songTime is separate from the link's: the marker tests move the look-ahead window with
    // link.songTime.
    f32 frameStep = -1.0f, songTime = 0.0f;
    // Borrowed, and null until a test sets it; a test that lends its own map sets this back to
    // null in its TearDown.
    const CTempoMap* map = nullptr;
    std::vector<std::pair<u32, f32>> markers;  // type, time
    bool tutorial = false;

    u32 GetSongStateWord() override { return stateWord; }
    u32 GetSongStateId() override { return stateId; }
    f32 GetFrameStep() override { return frameStep; }
    f32 GetSongTime() override { return songTime; }
    const CTempoMap* GetTempoMap() override { return map; }
    // Times are compared as exact floats, so a marker meant to match a line must hold the very
    // value asked for: 2.0 matches 2.0 and nothing beside it.
    bool HasMarkerAt(u32 type, f32 time) override {
        for (const auto& m : markers)
            if (m.first == type && m.second == time) return true;
        return false;
    }
    // Both ends are inclusive, so a window of [4, 4] still finds a marker at 4.0. Matches come in
    // the order the test listed them, not by time, and those past max are dropped and left out of
    // the count.
    u32 FindMarkers(u32 type, f32 lo, f32 hi, f32* times, u32 max) override {
        u32 n = 0;
        for (const auto& m : markers)
            if (m.first == type && m.second >= lo && m.second <= hi && n < max) times[n++] = m.second;
        return n;
    }
    u32 GetDeviceTier() override { return tier; }
    bool IsTutorialTrack() override { return tutorial; }
};

class HUDSceneTest : public RenderFixture {
protected:
    static constexpr const char* kHighway = "models/hud_debug_highway.msb";
    static constexpr const char* kMarker = "models/hud_debug_marker.msb";
    static constexpr const char* kCatcher = "models/hud_debug_catcher.msb";

    void SetUp() override {
        RenderFixture::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so each derived
        // SetUp has to repeat this check before using what the base made.
        if (HasFatalFailure()) return;
        for (const char* s : {"shaders/hud_debug_colour.vsl", "shaders/hud_debug_colour.psl", "shaders/model_colour.vsl",
                              "shaders/model_colour.psl"})
            LoadAsset(s);
        s_pFixture = this;
        players = CGamePlayers::Create();
        IHUDGameLink::Set(&link);
        IHUDHighwayGame::Set(&game);
        GameConfig::Create()->SetDefaults();
        targets.manager = &Layers();
        targets.colour = Target("Main");
        targets.depth = Target("MainDepth");
        CHUDScene::SetTargets(&targets);
        CHUDGuitarHighwayView::SetModelFinder(&FindModel);
        hud = CHUDSystem::Create();
        hud->Initialise();
        // Settings() dereferences this pointer on the next line, so a missing configuration must
        // stop here.
        ASSERT_NE(HUDCommonConfig::Get(), nullptr);
        SHUDCommonSettings& s = Settings();
        s.HUDCommonHighwayPosX = s.HUDCommonHighwayPosY = s.HUDCommonHighwayPosZ = 0.0f;
        s.HighwayOffsetX = s.HighwayOffsetY = s.HighwayOffsetZ = 0.0f;
        s.TouchHighwayOffsetX = s.TouchHighwayOffsetY = s.TouchHighwayOffsetZ = 0.0f;
        s.HighwayLaneWidth = 0.3f;
        s.HighwayLaneLength = 4.0f;
        s.HighwayScaleX = 1.0f;
        s.TouchHighwayScale = 1.0f;
        // Four of the event tests' 0.05 s steps make up this fade, so their runs of ten frames see
        // it settle.
        s.HUDFadeInOutTime = 0.2f;
        // A start of 100 lies far beyond the lane's length of 4, so everything on the lane sits
        // before the fade begins until a test moves it.
        s.GemFadeDownZStart = 100.0f;
        s.GemFadeDownZRange = 1.0f;
        s.highwayNodeIds[SHUDCommonSettings::FailFlash] = HashName("FailFlash").Value();
        s.highwayNodeIds[SHUDCommonSettings::StreakFlash] = HashName("FailFlash").Value();
        record.highwayModel.Assign(kHighway);
        record.highwayBarmarkerModel.Assign(kMarker);
        record.highwayBeatmarkerModel.Assign(kMarker);
        record.catcherUnpressedModel.Assign(kCatcher);
        record.catcherPressedModelsTemplate.Assign(kCatcher);
        camera.arrivalTime = 0.0f;
        camera.position[1] = 0.5f;
        camera.position[2] = -1.0f;
        camera.fieldOfView = 60.0f;
        camera.nearPlane = 0.1f;
        camera.farPlane = 100.0f;
        hud->GetScene()->SetCameraEntry(&camera);
    }

    void TearDown() override {
        // The pointers guitar and catcher dangle after this, so a derived TearDown does its own
        // work with them before calling this one. If SetUp stopped early hud is null, and deleting
        // null does nothing.
        delete hud;  // its components (the owners) with it
        hud = nullptr;
        CHUDGuitarHighwayView::SetModelFinder(nullptr);
        CHUDScene::SetTargets(nullptr);
        // The layer and the cached models are released while the render fixture they were made
        // with still stands.
        background.Reset();
        m_models.clear();
        IHUDHighwayGame::Set(nullptr);
        IHUDGameLink::Set(nullptr);
        CGamePlayers::Destroy();
        GameConfig::Destroy();
        s_pFixture = nullptr;
        RenderFixture::TearDown();
    }

    static SHUDCommonSettings& Settings() { return HUDCommonConfig::Get()->settings; }

    // Every model name loads its own instance of the file under the bundle.
    static Pointer<CMSBModelInstance> FindModel(const char* name) {
        HUDSceneTest* f = s_pFixture;
        if (!f || !name || !name[0]) return {};
        // The lookup adds an empty entry for a new name. A file that cannot be read leaves it
        // empty, so the next request tries again.
        Pointer<CMSBModel>& model = f->m_models[name];
        if (!model) {
            Pointer<CGenericFileContainer> file = CGenericFileHandler::ReadWholeFile(name);
            if (!file) return {};
            model = RenderResource::Create<CMSBModel>();
            std::string error;
            if (!model->LoadContainer(f->Layers().GetDevice(), reinterpret_cast<const u8*>(file->GetBuffer()),
                                      file->GetSize(), error))
                return {};
            glFinish();
        }
        // The model is shared by name but the instance is new for each call, so bar and beat lines
        // can use one file and still hold their own placement and colour vectors.
        return CMSBModelInstance::Create(model.Get(), f->Layers().GetDevice());
    }

    CPlayer* AddGuitarist(i32 slot) {
        CPlayer* p = players->AddPlayer(slot, 1u << kRoleGuitar, u32(slot + 1));
        if (p) p->Activate();
        return p;
    }

    // The HUD system's own owners with both views reading the debug record,
    // activated with the system, then n guitar players' highways entered at
    // once and given their render slots.
    void StartHighways(u32 n) {
        for (u32 i = 0; i < n; ++i) AddGuitarist(i32(i));
        hud->GetComponents().ForEach([this](CHUDComponent* c) {
            if (auto* g = dynamic_cast<CHUDGuitarHighwayOwner*>(c)) guitar = g;
            if (auto* k = dynamic_cast<CHUDCatcherViewOwner*>(c)) catcher = k;
        });
        ASSERT_NE(guitar, nullptr) << "the HUD system makes the guitar owner";
        ASSERT_NE(catcher, nullptr) << "and the catcher owner";
        // Both views get the record even when n is 1, because a test may load the second view
        // without a player on a render slot. For the same reason n must not exceed 2.
        for (i32 i = 0; i < 2; ++i) {
            guitar->GetView(i).SetHighwayRecord(&record);
            catcher->GetView(i).SetHighwayRecord(&record);
        }
        hud->Activate();
        for (u32 i = 0; i < n; ++i) {
            guitar->GetView(i32(i)).StartEnter(true);
            catcher->GetView(i32(i)).StartEnter(true);
        }
        // The event tests expect the entered fade to be settled when this returns.
        Frames(2);
    }

    void Frames(u32 count, f32 dt = 1.0f / 60.0f) {
        // Updates only; a test that wants drawing asks for it itself.
        for (u32 i = 0; i < count; ++i) hud->Update(dt);
    }

    // A layer under the HUD that clears the frame to dark blue.
    void SubmitBackground() {
        // Made on the first call and reused afterwards, while the submit below runs on every call.
        if (!background) {
            CTexture* main = Target("Main");
            background = Layers().AddScene("TestBackground", 1, 8, 1024);
            background->AddView(1, 1, &main, Target("MainDepth"), LAYERCLEAR_COLOUR | LAYERCLEAR_DEPTH, 0, nullptr);
            const f32 blue[4] = {0.0f, 0.0f, 0.25f, 1.0f};
            background->SetClearColour(blue);
        }
        background->Submit();
    }

    CHUDSystem* hud = nullptr;
    CGamePlayers* players = nullptr;
    CTestGameLink link;
    CTestHighwayGame game;
    SHUDSceneTargets targets;
    SGuitarHUDType record;
    SHUDCamera camera;
    CHUDGuitarHighwayOwner* guitar = nullptr;
    CHUDCatcherViewOwner* catcher = nullptr;
    Pointer<CSceneLayer> background;
    std::map<std::string, Pointer<CMSBModel>> m_models;
    static inline HUDSceneTest* s_pFixture = nullptr;
};
