/*
 * Puts a gem source under the test's control behind the HUD's gem highway, so a case can write a
 * chart, move the song time and read back which gems the view holds. SetUp installs that source
 * before any view is entered, and TearDown takes it away only after the HUD is deleted. A test
 * adds its gems, calls Start, checks for a fatal failure, then steps with At and inspects View or
 * Indices. The test data are plain public fields, so a change made between frames is what the next
 * query returns.
 */
#pragma once
// The HUD system over the real renderer on Mesa with the gem highways'
// owner it makes, fed from a chart of gems the test writes. Gems draw with
// a debug model whose shader shows the colour vector the view hands it.
#include "game/config/guitar_config.h"
#include "hud/owners/custom_guitar_highway_owner.h"
#include "render/particle/particle_manager.h"
#include "tests/hudscene/hudscene_fixture.h"

#include <cstdio>
#include <map>
#include <set>
#include <vector>

class CTestHighlighter : public IGemHighlighter {
public:
    std::map<u32, u32> state;
    std::set<u32> hit, hidden, vantaGems, active;
    u32 streak = 0;
    u32 GetPlayState(u32 g) const override {
        // A gem with no entry in the map reports state 1, so a test lists only the gems that
        // differ.
        auto it = state.find(g);
        return it == state.end() ? 1 : it->second;
    }
    bool IsHit(u32 g) const override { return hit.count(g) != 0; }
    // Listed gems are the hidden ones: with an empty set every gem is shown.
    bool IsShown(u32 g) const override { return hidden.count(g) == 0; }
    u32 GetStreak(u32) const override { return streak; }
    bool IsVantaPowerActive(u32 g) const override { return active.count(g) != 0; }
    bool IsVantaPowerGem(u32 g) const override { return vantaGems.count(g) != 0; }
};

class CTestGems : public IHUDCustomGems {
public:
    std::vector<GemRecord> chart;
    // The array points into this vector, and its entries point into the chart. Growing the chart
    // can move its records, so Build must run after each addition.
    std::vector<const GemRecord*> pointers;
    SGemArray array;
    CTestHighlighter highlighter;
    // Far below any song time a test uses, so no gem counts as being at or before the activation.
    // With 10.5 instead, gems at 10.0 and 10.5 stay off and one at 11.0 shows.
    f32 activation = -1e30f;
    i32 personalBest = -1;
    bool leftHanded = false, touchGuitar = false;
    std::map<u32, i32> links;
    f32 gameTime = 0.0f;
    bool haveCollect = false, section = false;
    f32 collect[3] = {};
    bool haveTrail = false;
    f32 trailValue = 0.0f;
    u32 laneFlags[5] = {};

    // The top block's up gem of lane 0 (the down gem is the next id, lane k
    // two ids on); open note 69.
    static constexpr u32 kLaneType = 59;
    static constexpr u32 kOpenType = 69;
    // Without an end, or with a negative one, the gem ends where it starts and is plain. Only an
    // end later than the start sets the sustain bit: 9.0 to 11.0 is held, 9.8 alone is not. Gems
    // keep the order they are added in, and the tests name them by that position, from 0.
    void Add(u32 type, f32 start, f32 end = -1.0f) {
        GemRecord g;
        g.m_uFlags = type | (4u << 11);
        g.m_fTime = start;
        g.m_fEnd = end < 0.0f ? start : end;
        if (end > start) g.m_uFlags |= GemRecord::kSustainBit;
        chart.push_back(g);
        Build();
    }
    // Lane 2 becomes type 59 + 2 * 2 = 63, the up gem of that lane.
    void AddLane(i32 lane, f32 start, f32 end = -1.0f) { Add(kLaneType + 2 * u32(lane), start, end); }
    void Build() {
        pointers.clear();
        for (const GemRecord& g : chart) pointers.push_back(&g);
        array.m_ppGems = pointers.data();
        array.m_uCount = u32(pointers.size());
    }

    // Only role 0 has a chart, and an empty chart is reported as null rather than as an array of
    // no gems. The other queries ignore their role argument, apart from a forwarded section flag.
    const SGemArray* GetGems(i32 role) override { return role == 0 && !chart.empty() ? &array : nullptr; }
    const IGemHighlighter* GetHighlighter(i32) override { return &highlighter; }
    f32 GetActivationTime(i32) override { return activation; }
    i32 FindLinkedGem(i32, u32 gem) override {
        auto it = links.find(gem);
        return it == links.end() ? -1 : it->second;
    }
    i32 GetPersonalBestGem(i32) override { return personalBest; }
    bool IsLeftHanded(i32) override { return leftHanded; }
    bool IsTouchGuitarEnabled() override { return touchGuitar; }
    f32 GetGameTimeWithOffset() override { return gameTime; }
    // The three values are written even when the result is false, unlike GetTrailInput, which
    // leaves its outputs untouched then.
    bool GetCollectWindow(i32, f32 w[3]) override {
        for (u32 k = 0; k < 3; ++k) w[k] = collect[k];
        return haveCollect;
    }
    // The section flag from another source (the composition root's) when set.
    IHUDCustomGems* sectionFrom = nullptr;
    bool IsSectionFlagSet(i32 role) override { return sectionFrom ? sectionFrom->IsSectionFlagSet(role) : section; }
    bool GetTrailInput(i32, f32& value, u32 flags[5]) override {
        if (!haveTrail) return false;
        value = trailValue;
        for (u32 k = 0; k < 5; ++k) flags[k] = laneFlags[k];
        return true;
    }
};

class GemHighwayTest : public HUDSceneTest {
protected:
    static constexpr const char* kGem = "models/hud_debug_gem.msb";
    static constexpr const char* kTrailTexture = "art/textures/white.img";

    void SetUp() override {
        HUDSceneTest::SetUp();
        if (HasFatalFailure()) return;
        IHUDCustomGems::Set(&gems);
        // An existing configuration is reused. The flag records whether this fixture made it, so
        // that TearDown destroys only its own.
        if (!GuitarConfig::Get()) {
            GuitarConfig::Create();
            m_bOwnGuitarConfig = true;
        }
        record.gemModelsTemplate.Assign(kGem);
        // The shipped trail shaders, from the guitar HUD archive's staged
        // folder; a white trail texture.
        SNativeFilesystemDesc desc;
        desc.tBasePath.Assign((std::string(ENGINE_BINARY_DIR) + "/hud_stage/common/hudguitar_common").c_str());
        CNativeFilesystem::Create(m_fsm.get(), "/", desc, 60, nullptr);
        for (const char* s : {"hud/shaders/gemtrail.vsl", "hud/shaders/gemtrail.psl", kTrailTexture}) LoadAsset(s);
        std::snprintf(Settings().GemTrailShader, sizeof Settings().GemTrailShader, "%s", "HUD\\Shaders\\GemTrail.vsl");
        record.gemTrailTexture.Assign(kTrailTexture);
        Settings().gemNodeIds[SHUDCommonSettings::Normal] = HashName("Normal").Value();
        Settings().GemTrailWidth = 0.05f;
        // Nothing fades by depth unless a test asks for it.
        Settings().GemFadeDownZStart = -100.0f;
        Settings().GemFadeDownZRange = 1.0f;
    }
    void TearDown() override {
        // The HUD goes first, while the particle manager and the gem source its views were given
        // still exist.
        delete hud;
        hud = nullptr;
        particles.Reset();
        ResourceRegistry::Instance().UpdateLane(1);
        IHUDCustomGems::Set(nullptr);
        if (m_bOwnGuitarConfig) GuitarConfig::Destroy();
        HUDSceneTest::TearDown();
    }

    // Particle systems named by the record's effect names, so that the
    // view's shatter and vanta-power gem effects exist.
    void MakeEffects() {
        static const std::string kSystem =
            "<P><Class Type=\"CParticleEmitterTemplate\">"
            "<Property Name=\"Source Particle Type\">Non-Billboarded(rotateable particles)</Property>"
            "<Property Name=\"Emitter Burst Type\">Burst</Property>"
            "<Property Name=\"Emitter Burst_1 Num Particles to Burst\">1</Property>"
            "<Property Name=\"Max Age\">100</Property>"
            "</Class></P>";
        // The targets keep only a raw pointer to the manager, so this member has to hold it for as
        // long as the HUD draws.
        particles = CParticleManager::Create(nullptr, Layers().GetDevice());
        ASSERT_TRUE(particles->LoadSystemFromMemory("shatter", kSystem.data(), u32(kSystem.size())));
        targets.particles = particles.Get();
        CHUDScene::SetTargets(&targets);
        for (u32 k = 0; k < HudNames::kTypeParticleCount; ++k) record.particleName[k].Assign("shatter");
    }

    // One guitar player's gem highway (and its guitar highway) entered at once.
    void Start(u32 n = 1) {
        // Pass at most 2 for n, as only views 0 and 1 are given the record below. A failed
        // assertion returns from this function alone, so the calling test must check
        // HasFatalFailure before it goes on.
        for (u32 i = 0; i < n; ++i) AddGuitarist(i32(i));
        hud->GetComponents().ForEach([this](CHUDComponent* c) {
            if (auto* g = dynamic_cast<CHUDCustomGuitarHighwayOwner*>(c)) owner = g;
            if (auto* g = dynamic_cast<CHUDGuitarHighwayOwner*>(c)) guitar = g;
        });
        ASSERT_NE(owner, nullptr) << "the HUD system makes the gem highways' owner";
        for (i32 i = 0; i < 2; ++i) {
            owner->GetView(i).SetHighwayRecord(&record);
            if (guitar) guitar->GetView(i).SetHighwayRecord(&record);
        }
        // Both views have their record before the HUD is activated and any view enters.
        hud->Activate();
        for (u32 i = 0; i < n; ++i) {
            owner->GetView(i32(i)).StartEnter(true);
            if (withGuitarHighway && guitar) guitar->GetView(i32(i)).StartEnter(true);
        }
        Frames(2);
        ASSERT_TRUE(View().IsLoaded());
    }
    CCustomGuitarHighwayView& View(i32 i = 0) { return owner->GetView(i); }
    // Song and game time move together here, while the gem source's own gameTime stays as the test
    // set it. Tests that depend on the draw pass call Render themselves afterwards.
    void At(f32 songTime, u32 frames = 1) {
        link.songTime = songTime;
        link.gameTime = songTime;
        Frames(frames);
    }
    // Lists the gems in the order the view holds them, so comparing the result checks order as
    // well as content.
    std::vector<u32> Indices() {
        std::vector<u32> out;
        for (u32 i = 0; i < View().GetGemCount(); ++i) out.push_back(View().Gem(i).GetIndex());
        return out;
    }

    CTestGems gems;
    // Null until Start finds it among the HUD's components, so View must not be called earlier.
    CHUDCustomGuitarHighwayOwner* owner = nullptr;
    bool withGuitarHighway = true;
    Pointer<CParticleManager> particles;
    bool m_bOwnGuitarConfig = false;
};
