// Gem kinds and shatters: the kind of each note id, a hit gem keeping its
// model until its start reaches the strike line and then shattering by its
// kind and lane, the touch z offsets of a strike, the vanta-power gem
// effect's idle-instance rule and cooldown, and a good touch's glow at its
// struck gem.
#include "game/config/vanta_power_hud_config.h"
#include "render/resources/render_resource.h"
#include "tests/hudgems/hudgems_fixture.h"

#include <atomic>
#include <functional>
#include <thread>

namespace {

using K = GemKinds::EKind;

class GemStrikeTest : public GemHighwayTest {
protected:
    void SetUp() override {
        GemHighwayTest::SetUp();
        if (HasFatalFailure()) return;
        MakeEffects();
    }
    void Step(f32 songTime) {
        At(songTime);
        hud->Render();
    }
    // The first configured vanta power, as if its archive had loaded, with
    // every particle system the built-in shatter.
    static SVantaPowerHUD* FirstPowerAsShatter() {
        CVantaPowerHUDConfig* config = VantaPowerHUDConfig::Get();
        if (!config || config->GetCount() < 1) return nullptr;
        SVantaPowerHUD& power = config->Get(0);
        power.loaded = 1;
        for (u32 k = 0; k < HudNames::kVantaParticleCount; ++k) power.particleName[k].Assign("shatter");
        return &power;
    }
    static void Where(const CParticleSystemInstance* e, f32 out[3]) {
        const f32* m = e->GetWriteTransform().afMatrix;
        out[0] = m[12], out[1] = m[13], out[2] = m[14];
    }
};

}  // namespace

TEST(GemKindsTable, KindsByNoteIdFlagsAndSwipe) {
    struct SCase {
        u32 id, flags, swipe;
        bool touch;
        u32 kind;
    };
    const u32 kDouble = CHighwayGemInstance::kDoubleValue;
    const SCase cases[] = {
        {6, 0, 0, false, K::kDown},     {60, 0, 0, false, K::kDown},   {64, 0, 0, false, K::kDown},
        {59, 0, 0, false, K::kUp},      {61, 0, 0, false, K::kUp},     {7, 0, 0, false, K::kUp},
        {1, 0, 0, false, K::kOpen},     {69, 0, 0, false, K::kOpen},   {60, kDouble, 0, false, K::kBoth},
        {69, kDouble, 0, false, K::kBoth},
        {526, 0, 0, true, K::kBoth},    {529, 0, 1, true, K::kLeft},   {550, 0, 2, true, K::kRight},
        {565, 0, 0, true, K::kBoth},    {530, 0, 2, true, K::kLeft},   {60, 0, 0, true, K::kLeft},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(GemKinds::KindOf(c.id, c.flags, c.swipe, c.touch), c.kind) << c.id << " touch " << c.touch;
    // Left takes the slide-left effects (28), Right the slide-right ones (24).
    EXPECT_EQ(GemKinds::kFirstShatter[K::kLeft], 28);
    EXPECT_EQ(GemKinds::kFirstShatter[K::kRight], 24);
}

TEST(GemKindsTable, LanesByNoteId) {
    struct SCase {
        u32 id;
        i32 lane;
    };
    // Guitar ids come in up/down pairs per lane in every block; a touch
    // block's first four ids are its lanes. Guitar and touch play alike.
    const SCase cases[] = {
        {5, 0},   {6, 0},   {7, 1},   {8, 1},   {9, 2},   {10, 2},  {11, 3},  {14, 4},  {23, 0},  {28, 2},
        {42, 0},  {49, 4},  {59, 0},  {60, 0},  {62, 1},  {64, 2},  {68, 4},  {1, 1},   {15, 1},  {69, 1},
        {4, 5},   {81, 5},  {33, 1},  {526, 0}, {527, 1}, {529, 3}, {538, 0}, {541, 3}, {550, 0}, {562, 0},
        {563, 1}, {565, 3}, {525, 5}, {530, 5}, {537, 5}, {561, 5}, {566, 5},
    };
    for (const SCase& c : cases) {
        GemRecord g;
        g.m_uFlags = c.id;
        EXPECT_EQ(GemKinds::NoteLaneOf(g), c.lane) << c.id;
    }
}

TEST_F(GemStrikeTest, AHitGemKeepsItsModelUntilTheStrikeLineThenShattersByKindAndLane) {
    gems.Add(63, 10.5f);  // 0: Up, lane 2
    gems.Add(62, 10.6f);  // 1: Down, lane 1
    Start();
    if (HasFatalFailure()) return;
    Step(10.0f);
    ASSERT_EQ(View().GetGemCount(), 2u);
    ASSERT_TRUE(View().Gem(0).renderable);
    gems.highlighter.hit = {0, 1};
    Step(10.4f);
    EXPECT_TRUE(View().Gem(0).renderable) << "hit, but its start is still ahead of the strike line";
    EXPECT_EQ(View().Gem(0).strikeTime, CCustomGuitarHighwayView::kNoTime);

    Pointer<CParticleSystemInstance> up = View().FindEffect(1, GemKinds::kFirstShatter[K::kUp] + 2);
    Pointer<CParticleSystemInstance> down = View().FindEffect(1, GemKinds::kFirstShatter[K::kDown] + 1);
    ASSERT_NE(up, nullptr) << "GemUpShatter3 was created";
    ASSERT_NE(down, nullptr) << "GemDownShatter2 was created";
    const u32 pooled = View().GetPoolCount();
    // 10.49 + one frame step reaches 10.5.
    Step(10.49f);
    const CHighwayGemInstance& g = View().Gem(0);
    EXPECT_FALSE(g.renderable) << "the model went back at the strike";
    EXPECT_EQ(View().GetPoolCount(), pooled + 1);
    EXPECT_NEAR(g.strikeTime, 10.49f, 1e-5f);
    f32 lane[4];
    View().GetLanePosition(lane, 2, 10.49f, 0);
    EXPECT_NEAR(g.strikePosition[0], lane[0], 1e-5f);
    EXPECT_NEAR(g.strikePosition[2], lane[2], 1e-5f);
    f32 p[3];
    Where(up.Get(), p);
    EXPECT_NEAR(p[0], lane[0], 1e-5f) << "the shatter of its kind and lane plays where it struck";
    EXPECT_NEAR(p[2], lane[2], 1e-5f);
    EXPECT_TRUE(up->GetEnabled());
    EXPECT_TRUE(View().Gem(1).renderable) << "the next gem is not there yet";

    // A struck gem takes no model again while it stays.
    Step(10.6f);
    EXPECT_FALSE(View().Gem(0).renderable);
    EXPECT_FALSE(View().Gem(1).renderable) << "the second struck too";
    EXPECT_TRUE(down->GetEnabled());
}

// A left-handed grip mirrors a gem's trail and its shatter with its lane.
TEST_F(GemStrikeTest, ALeftHandedGripMirrorsTheTrailAndTheShatterOfAGem) {
    gems.AddLane(0, 10.5f, 11.5f);  // 0: Up, lane 0, held
    Start();
    if (HasFatalFailure()) return;
    f32 lane0[4], lane2[4];
    View().GetLanePosition(lane0, 0, 10.49f, 0);
    View().GetLanePosition(lane2, 2, 10.49f, 0);
    ASSERT_LT(lane0[0] + 0.01f, lane2[0]);
    gems.leftHanded = true;
    Step(10.0f);
    ASSERT_TRUE(View().Gem(0).renderable);
    gems.highlighter.hit = {0};
    Step(10.49f);
    ASSERT_EQ(View().GetGemCount(), 1u);
    const CHighwayGemInstance& g = View().Gem(0);
    EXPECT_NEAR(g.strikePosition[0], lane2[0], 1e-5f) << "struck where lane 2 lies for a right hand";
    Pointer<CParticleSystemInstance> up = View().FindEffect(1, GemKinds::kFirstShatter[K::kUp]);
    ASSERT_NE(up, nullptr);
    f32 p[3];
    Where(up.Get(), p);
    EXPECT_NEAR(p[0], lane2[0], 1e-5f) << "the lane-0 shatter plays in the mirrored lane";
    ASSERT_NE(View().Sustains().FindRecord(0), nullptr) << "the held gem drew its trail";
    const STrailVertex* v = View().Sustains().Slot(0).vertices;
    EXPECT_NEAR(0.5f * (v[4].x + v[5].x), lane2[0], 1e-5f) << "the trail follows the mirrored lane";
    EXPECT_NEAR(0.5f * (v[2].x + v[3].x), lane2[0], 1e-5f);
}

// Ids 11 to 14 draw in lanes 3 and 4, past the three shatters of their
// kind: the kind's first effect plus the lane would be a Both shatter.
TEST_F(GemStrikeTest, AStrikeInALaneWithoutAShatterOfItsKindPlaysNone) {
    gems.Add(11, 10.5f);  // Up, lane 3
    gems.Add(13, 10.6f);  // Up, lane 4
    Start();
    if (HasFatalFailure()) return;
    Step(10.0f);
    ASSERT_EQ(View().GetGemCount(), 2u);
    EXPECT_EQ(GemKinds::ShatterOf(K::kUp, 3), -1);
    EXPECT_EQ(GemKinds::ShatterOf(K::kBoth, 3), 20);
    EXPECT_EQ(GemKinds::ShatterOf(K::kRight, 3), 27);
    EXPECT_EQ(GemKinds::ShatterOf(K::kDown, -1), -1);
    Pointer<CParticleSystemInstance> both[2] = {View().FindEffect(1, GemKinds::kFirstShatter[K::kUp] + 3),
                                        View().FindEffect(1, GemKinds::kFirstShatter[K::kUp] + 4)};
    ASSERT_NE(both[0], nullptr) << "GemBothShatter1 was created";
    ASSERT_NE(both[1], nullptr) << "GemBothShatter2 was created";
    ASSERT_FALSE(both[0]->GetEnabled());
    ASSERT_FALSE(both[1]->GetEnabled());
    const u32 pooled = View().GetPoolCount();
    gems.highlighter.hit = {0, 1};
    Step(10.6f);
    for (u32 i = 0; i < 2; ++i) {
        const CHighwayGemInstance& g = View().Gem(i);
        EXPECT_FALSE(g.renderable) << "gem " << i << " still gives its model back";
        EXPECT_NEAR(g.strikeTime, 10.6f, 1e-5f) << "gem " << i;
        f32 lane[4];
        View().GetLanePosition(lane, i32(3 + i), 10.6f, 0);
        EXPECT_NEAR(g.strikePosition[0], lane[0], 1e-5f) << "gem " << i;
        EXPECT_FALSE(both[i]->GetEnabled()) << "no Both shatter for an Up gem in lane " << 3 + i;
    }
    EXPECT_EQ(View().GetPoolCount(), pooled + 2);
}

TEST_F(GemStrikeTest, TouchStrikesAddTheDevicesZOffset) {
    GuitarConfig::Get()->TouchGemSmashSpawnZOffset_TabletLandscape = 0.5f;
    GuitarConfig::Get()->TouchGemSmashSpawnZOffset_PhonePortrait = 0.25f;
    struct SCase {
        const char* name;
        bool tablet, portrait;
        f32 offset;
    };
    const SCase cases[] = {{"tablet", true, false, 0.5f}, {"phone in portrait", false, true, 0.25f},
                           {"phone in landscape", false, false, 0.0f}};
    link.touch = true;
    gems.Add(526, 10.5f);
    Start();
    if (HasFatalFailure()) return;
    for (const SCase& c : cases) {
        link.tablet = c.tablet;
        link.portrait = c.portrait;
        View().ResetGems();
        gems.highlighter.hit = {};
        Step(10.0f);
        ASSERT_EQ(View().GetGemCount(), 1u);
        gems.highlighter.hit = {0};
        Step(10.49f);
        f32 lane[4];
        View().GetLanePosition(lane, 1, 10.49f, 0);
        EXPECT_NEAR(View().Gem(0).strikePosition[2], lane[2] + c.offset, 1e-5f) << c.name;
    }
}

TEST_F(GemStrikeTest, VantaPowerGemEffectsNeedIdleInstancesOfBothKindsAndWaitTheirCooldown) {
    // Three gems the vanta power takes once they are held.
    gems.AddLane(0, 10.5f);
    gems.AddLane(1, 10.6f);
    gems.AddLane(2, 10.7f);
    Start();
    if (HasFatalFailure()) return;
    Step(10.0f);
    ASSERT_EQ(View().GetGemCount(), 3u);
    gems.highlighter.vantaGems = {0, 1, 2};
    Step(10.0f);
    EXPECT_EQ(View().GetLastVantaGem(), 0u) << "no vanta-power gem effects exist yet";
    EXPECT_EQ(View().Gem(0).flags & CHighwayGemInstance::kRetired, 0u) << "neither retired nor cooled down";

    // The effects of list 2 exist once the role's vanta-power record binds.
    SVantaPowerHUD power;
    for (u32 k = 0; k < HudNames::kVantaParticleCount; ++k) power.particleName[k].Assign("shatter");
    View().GetVantaPowerView()->SetRoleVantaPower(0, &power);
    View().CreateEffects(2);
    ASSERT_EQ(View().GetEffectCount(2), 12u) << "six of each vanta-power gem effect";

    At(10.0f);
    EXPECT_EQ(View().Gem(0).flags & CHighwayGemInstance::kRetired, 0u) << "gem 0's index is not above the last id (0)";
    EXPECT_NE(View().Gem(1).flags & CHighwayGemInstance::kRetired, 0u) << "gem 1 played and retired";
    EXPECT_FALSE(View().Gem(1).renderable) << "its model went back";
    EXPECT_EQ(View().GetLastVantaGem(), 1u);
    EXPECT_EQ(View().Gem(2).flags & CHighwayGemInstance::kRetired, 0u) << "gem 2 waits for the cooldown";
    EXPECT_EQ(View().GetVantaCooldown(), 2);
    hud->Render();
    ASSERT_EQ(View().GetGemCount(), 2u) << "the draw pass dropped the retired gem";
    EXPECT_EQ(View().Gem(1).GetIndex(), 2u);
    At(10.0f);
    EXPECT_EQ(View().Gem(1).flags & CHighwayGemInstance::kRetired, 0u) << "one update of cooldown left";
    At(10.0f);
    EXPECT_NE(View().Gem(1).flags & CHighwayGemInstance::kRetired, 0u) << "two updates later gem 2 plays";
    EXPECT_EQ(View().GetLastVantaGem(), 2u);
    View().GetVantaPowerView()->SetRoleVantaPower(0, nullptr);
    View().ClearEffects(2);
}

// A vanta-power gem effect starts only while both kinds have an idle
// instance: once the six open-gem effects all play, a plain gem waits,
// though its own kind's six are idle.
TEST_F(GemStrikeTest, AVantaPowerGemWaitsWhileTheOtherKindsEffectsAreAllBusy) {
    gems.AddLane(0, 10.3f);  // 0: never above the last id (0)
    for (u32 i = 1; i <= 6; ++i) gems.Add(CTestGems::kOpenType, 10.3f + 0.05f * f32(i));
    gems.AddLane(1, 10.8f);  // 7
    Start();
    if (HasFatalFailure()) return;
    Step(10.0f);
    ASSERT_EQ(View().GetGemCount(), 8u);
    gems.highlighter.vantaGems = {1, 2, 3, 4, 5, 6, 7};
    SVantaPowerHUD power;
    for (u32 k = 0; k < HudNames::kVantaParticleCount; ++k) power.particleName[k].Assign("shatter");
    View().GetVantaPowerView()->SetRoleVantaPower(0, &power);
    View().CreateEffects(2);
    ASSERT_EQ(View().GetEffectCount(2), 12u);
    // One every other update: the six open gems take all six open effects.
    for (u32 i = 0; i < 12; ++i) At(10.0f);
    ASSERT_EQ(View().GetLastVantaGem(), 6u);
    for (u32 i = 0; i < 6; ++i) At(10.0f);
    EXPECT_EQ(View().Gem(7).flags & CHighwayGemInstance::kRetired, 0u) << "no idle open-gem effect";
    EXPECT_EQ(View().GetLastVantaGem(), 6u);
    // Idle instances of both kinds again.
    View().ClearEffects(2);
    View().CreateEffects(2);
    At(10.0f);
    EXPECT_NE(View().Gem(7).flags & CHighwayGemInstance::kRetired, 0u);
    EXPECT_EQ(View().GetLastVantaGem(), 7u);
    View().GetVantaPowerView()->SetRoleVantaPower(0, nullptr);
    View().ClearEffects(2);
}

// In touch-guitar play a gem stays while the gem it leads to shows, so its
// tie keeps drawing. A plain one the vanta power took keeps its place
// without its model, as the window scan never makes it again; a held one
// shows its head again, as the scan's new instance of it does.
TEST_F(GemStrikeTest, AVantaTakenGemKeptForItsTieShowsItsModelOnlyIfHeld) {
    struct SCase {
        const char* name;
        f32 end;  // of the taken gem
        bool model;
    };
    const SCase cases[] = {{"a plain gem", -1.0f, false}, {"a held gem", 11.5f, true}};
    SVantaPowerHUD power;
    for (u32 k = 0; k < HudNames::kVantaParticleCount; ++k) power.particleName[k].Assign("shatter");
    gems.touchGuitar = true;
    gems.links[1] = 2;
    for (const SCase& c : cases) {
        gems.chart.clear();
        gems.AddLane(0, 10.5f);         // 0
        gems.AddLane(1, 10.6f, c.end);  // 1, linked to 2, taken by the vanta power
        gems.AddLane(2, 10.9f);         // 2
        gems.highlighter.vantaGems.clear();
        if (!owner) {
            Start();
            if (HasFatalFailure()) return;
            View().GetVantaPowerView()->SetRoleVantaPower(0, &power);
            View().CreateEffects(2);
        }
        View().Reset();
        View().StartEnter(true);
        Step(10.0f);
        ASSERT_EQ(View().GetGemCount(), 3u) << c.name;
        ASSERT_TRUE(View().Gem(1).renderable) << c.name;
        gems.highlighter.vantaGems = {1};
        At(10.0f);
        ASSERT_NE(View().Gem(1).flags & CHighwayGemInstance::kRetired, 0u) << c.name << ": its effect played";
        ASSERT_FALSE(View().Gem(1).renderable) << c.name;
        for (u32 frame = 0; frame < 3; ++frame) {
            hud->Render();
            ASSERT_EQ(View().GetGemCount(), 3u) << c.name << ": it stays while gem 2 shows";
            EXPECT_EQ(bool(View().Gem(1).renderable), c.model) << c.name << ", frame " << frame;
            EXPECT_NE(View().Links().FindRecord(1), nullptr) << c.name << ": its tie still draws";
            At(10.0f);
        }
    }
    View().GetVantaPowerView()->SetRoleVantaPower(0, nullptr);
    View().ClearEffects(2);
}

TEST_F(GemStrikeTest, TheRolesVantaPowerArchiveMakesItsGemEffectsOnceAndItsUnloadClearsThem) {
    Start();
    if (HasFatalFailure()) return;
    SVantaPowerHUD* first = FirstPowerAsShatter();
    ASSERT_NE(first, nullptr);
    SVantaPowerHUD& power = *first;
    auto post = [](const char* name, i32 role, i32 id) {
        CEventDataHUDVantaPowerArchive a;
        a.m_iRole = role;
        a.m_iVantaPowerId = id;
        EventManager::Instance().Post(CEventName(name), SEventArg::Payload(&a, 5));
    };
    const i32 id = i32(power.kind);
    ASSERT_EQ(View().GetEffectCount(2), 0u);
    post(HUDArchiveEvents::kVantaLoaded, 0, id);
    EXPECT_EQ(View().GetVantaPowerView()->GetRoleVantaPower(0), &power) << "the role's record is bound";
    EXPECT_EQ(View().GetEffectCount(2), 12u) << "six of each vanta-power gem effect";
    EXPECT_EQ(View(1).GetEffectCount(2), 0u) << "only the archive's role";
    // Loaded again without an unload between: still one set.
    post(HUDArchiveEvents::kVantaLoaded, 0, id);
    EXPECT_EQ(View().GetEffectCount(2), 12u);
    post(HUDArchiveEvents::kVantaUnloadRequested, 0, id);
    EXPECT_EQ(View().GetEffectCount(2), 0u) << "no effect outlives the archive that holds its systems";
    // An id without a configured power binds nothing and makes nothing.
    post(HUDArchiveEvents::kVantaLoaded, 0, 1000);
    EXPECT_EQ(View().GetVantaPowerView()->GetRoleVantaPower(0), nullptr);
    EXPECT_EQ(View().GetEffectCount(2), 0u);
}

// The vanta-power archive's events clear list 2 on the loading thread: an
// effect the game thread has found stays alive through that clear, and goes
// with its last holder.
TEST_F(GemStrikeTest, AFoundEffectOutlivesAClearOfItsList) {
    Start();
    if (HasFatalFailure()) return;
    SVantaPowerHUD power;
    for (u32 k = 0; k < HudNames::kVantaParticleCount; ++k) power.particleName[k].Assign("shatter");
    View().GetVantaPowerView()->SetRoleVantaPower(0, &power);
    View().CreateEffects(2);
    ASSERT_EQ(View().GetEffectCount(2), 12u);
    auto live = [] { return RenderResource::Counts("CParticleSystemInstance").live; };
    const u32 before = live();
    auto fx = View().FindEffect(2, GemKinds::kVantaGemEffect);
    ASSERT_TRUE(fx);
    View().ClearEffects(2);
    ASSERT_EQ(live(), before - 11) << "the found instance is still held";
    fx->SetEnabled(1);
    fx->Restart();
    EXPECT_NE(fx->GetEnabled(), 0u);
    fx = nullptr;
    EXPECT_EQ(live(), before - 12);
    View().GetVantaPowerView()->SetRoleVantaPower(0, nullptr);
}

// The game thread plays, triggers and stops vanta-power effects while the
// loading thread loads the role's archive again and again, as its
// events arrive in play.
TEST_F(GemStrikeTest, VantaEffectsPlayWhileTheLoadingThreadRemakesThem) {
    gems.AddLane(0, 10.5f);
    Start();
    if (HasFatalFailure()) return;
    Step(10.0f);
    ASSERT_EQ(View().GetGemCount(), 1u);
    SVantaPowerHUD* first = FirstPowerAsShatter();
    ASSERT_NE(first, nullptr);
    SVantaPowerHUD& power = *first;
    const i32 id = i32(power.kind);
    auto post = [id](const char* name) {
        CEventDataHUDVantaPowerArchive a;
        a.m_iRole = 0;
        a.m_iVantaPowerId = id;
        EventManager::Instance().Post(CEventName(name), SEventArg::Payload(&a, 5));
    };
    post(HUDArchiveEvents::kVantaLoaded);
    ASSERT_EQ(View().GetEffectCount(2), 12u);

    // Each way the game thread uses a found instance, alone against the
    // loader. A play answers whether it found an idle instance; the others
    // count every use.
    struct SCase {
        const char* what;
        std::function<bool(u32)> use;
    };
    const SCase cases[] = {
        {"a vanta-power gem's effect",
         [&](u32 i) { return View().PlayVantaGemEffect(View().Gem(0), (i & 1) != 0); }},
        {"a triggered effect",
         [&](u32) {
             View().TriggerEffect(2, GemKinds::kVantaGemEffect, true);
             return true;
         }},
        {"a stopped effect",
         [&](u32) {
             View().StopEffect(2, GemKinds::kVantaOpenGemEffect, true);
             return true;
         }},
    };
    constexpr u32 kEnough = 50;
    for (const SCase& c : cases) {
        std::atomic<u32> rounds{0};
        std::atomic<bool> stop{false};
        std::thread loader([&] {
            while (!stop.load()) {
                post(HUDArchiveEvents::kVantaLoaded);
                rounds.fetch_add(1);
            }
        });
        u32 played = 0;
        for (u32 i = 0; (rounds.load() < kEnough || played < kEnough) && i < 10'000'000; ++i)
            played += c.use(i) ? 1 : 0;
        stop.store(true);
        loader.join();
        EXPECT_GE(played, kEnough) << c.what;
        EXPECT_GE(rounds.load(), kEnough) << c.what;
    }
    EXPECT_EQ(View().GetEffectCount(2), 12u) << "the last load's set";
    post(HUDArchiveEvents::kVantaUnloadRequested);
    EXPECT_EQ(View().GetEffectCount(2), 0u);
}

TEST_F(GemStrikeTest, TouchGemsAreTurnedAndPlacedByTheirSwipe) {
    link.touch = true;
    Settings().TouchGemScale = 2.0f;
    Settings().TouchGemHeight = 0.5f;
    Settings().TouchGemYOffset = 0.1f;
    gems.Add(526, 10.3f);  // no swipe
    gems.Add(527, 10.3f);  // swipe 1
    gems.Add(528, 10.3f);  // swipe 2
    gems.chart[1].m_uFlags |= 1u << 15;
    gems.chart[2].m_uFlags |= 2u << 15;
    gems.Build();
    Start();
    if (HasFatalFailure()) return;
    Step(10.0f);
    ASSERT_EQ(View().GetGemCount(), 3u);
    const f32 s = 2.0f;
    struct SCase {
        const char* name;
        f32 axes[12];  // the model's x, y and z axes
        f32 lowered;   // below the lane's depth
    };
    const SCase cases[] = {
        {"no swipe: lying flat, turned 90 degrees about x", {s, 0, 0, 0, 0, 0, s, 0, 0, -s, 0, 0}, 0.5f * s * 0.5f},
        {"swipe 1: turned 180 degrees about y", {-s, 0, 0, 0, 0, s, 0, 0, 0, 0, -s, 0}, 0.0f},
        {"swipe 2: upright", {s, 0, 0, 0, 0, s, 0, 0, 0, 0, s, 0}, 0.0f},
    };
    for (u32 i = 0; i < 3; ++i) {
        const CHighwayGemInstance& g = View().Gem(i);
        ASSERT_TRUE(g.renderable) << i;
        const f32* m = g.renderable->Root()->m_afPlacement;
        for (u32 k = 0; k < 12; ++k) EXPECT_FLOAT_EQ(m[k], cases[i].axes[k]) << cases[i].name << " [" << k << "]";
        f32 p[4];
        View().GetLanePosition(p, i32(i), g.start, 0);  // 526 to 528: lanes 0 to 2
        EXPECT_FLOAT_EQ(m[12], p[0]) << cases[i].name;
        EXPECT_FLOAT_EQ(m[13], p[1] + 0.1f) << cases[i].name;
        EXPECT_FLOAT_EQ(m[14], p[2] - cases[i].lowered) << cases[i].name;
    }
}

TEST_F(GemStrikeTest, AHandednessChangeClearsTheShattersOfThatPlayersHighway) {
    Start(2);
    if (HasFatalFailure()) return;
    // The particles' own steps (the render side's).
    auto simulate = [this] {
        particles->SortInstancesByBudget();
        for (u32 i = 0; i < 2; ++i) {
            particles->Submit(0.05f);
            particles->Flip();
            particles->Update(nullptr);
        }
    };
    auto live = [this](i32 view, i32 id) {
        Pointer<CParticleSystemInstance> fx = View(view).FindEffect(1, id);
        return fx && fx->GetEmitterCount() ? fx->GetEntry(0)->pEmitter->GetLiveCount() : 0u;
    };
    // Every shatter of both highways playing.
    for (i32 v = 0; v < 2; ++v)
        for (i32 id = 11; id <= 23; ++id)
            if (Pointer<CParticleSystemInstance> fx = View(v).FindEffect(1, id)) {
                fx->SetEnabled(1);
                fx->Restart();
            }
    simulate();
    for (i32 v = 0; v < 2; ++v) ASSERT_GT(live(v, 14), 0u) << v;
    players->GetPlayerForRole(kRoleGuitar, 1)->SetGrip(1);
    simulate();
    for (i32 id = 11; id <= 23; ++id) {
        if (id == 20) continue;
        EXPECT_EQ(live(1, id), 0u) << "the second player's shatter " << id << " cleared";
        EXPECT_GT(live(0, id), 0u) << "the first player's shatter " << id << " plays on";
    }
}

TEST_F(GemStrikeTest, TouchPlayHasFourLanesAndItsOwnShattersAndASecondLoadChangesNothing) {
    link.touch = true;
    Start();
    if (HasFatalFailure()) return;
    Step(10.0f);
    EXPECT_EQ(View().GetLaneCount(), 4u);
    // The twelve shatters of every play and, in touch play, GemBothShatter4
    // and the eight slide shatters.
    EXPECT_EQ(View().GetEffectCount(1), 21u);
    for (i32 id = 11; id <= 31; ++id) EXPECT_NE(View().FindEffect(1, id), nullptr) << id;
    const u32 pooled = View().GetPoolCount();
    View().Load();
    EXPECT_EQ(View().GetEffectCount(1), 21u) << "loaded already: no second set";
    EXPECT_EQ(View().GetPoolCount(), pooled);
    // A left-handed grip mirrors the four lanes.
    f32 right[4][4], left[4][4];
    for (i32 k = 0; k < 4; ++k) View().GetLanePosition(right[k], k, 10.5f, 0);
    gems.leftHanded = true;
    for (i32 k = 0; k < 4; ++k) View().GetLanePosition(left[k], k, 10.5f, 0);
    for (i32 k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(left[k][0], right[3 - k][0]) << k;
        EXPECT_FLOAT_EQ(left[k][2], right[k][2]) << k;
    }
    EXPECT_LT(right[0][0], right[3][0]);
}

// A good touch lights the success glow of the lane the judgement reports
// (the play rules' lane of the struck gem) where the highway drew that gem
// as it reached the strike line: each touch lane, with either grip.
TEST_F(GemStrikeTest, AGoodTouchGlowsWhereItsLanesGemIsStruck) {
    link.touch = true;
    gems.touchGuitar = true;
    for (u32 k = 0; k < 4; ++k) gems.Add(526 + k, 10.5f + f32(k));  // Easy's lanes 0 to 3
    // The catchers read the same record; their effects are made as they load.
    CHUDCatcherViewOwner* catcher = nullptr;
    hud->GetComponents().ForEach([&](CHUDComponent* c) {
        if (auto* k = dynamic_cast<CHUDCatcherViewOwner*>(c)) catcher = k;
    });
    ASSERT_NE(catcher, nullptr);
    catcher->GetView(0).SetHighwayRecord(&record);
    Start();
    if (HasFatalFailure()) return;
    catcher->GetView(0).StartEnter(true);
    Frames(2);
    CPlayer* player = players->GetPlayerForRole(kRoleGuitar, 0);
    ASSERT_NE(player, nullptr);
    for (i32 grip : {0, 1}) {
        player->SetGrip(grip);
        gems.leftHanded = grip == 1;
        View().ResetGems();
        gems.highlighter.hit = {};
        for (u32 k = 0; k < 4; ++k) {
            SCOPED_TRACE(::testing::Message() << "gem " << 526 + k << " grip " << grip);
            const f32 start = 10.5f + f32(k);
            Step(start - 0.3f);
            gems.highlighter.hit = {k};
            Step(start - 0.01f);  // a frame step on: the strike
            const CHighwayGemInstance* struck = nullptr;
            for (u32 i = 0; i < View().GetGemCount(); ++i)
                if (View().Gem(i).GetIndex() == k) struck = &View().Gem(i);
            ASSERT_NE(struck, nullptr);
            ASSERT_NE(struck->strikeTime, CCustomGuitarHighwayView::kNoTime) << "struck";
            const i32 lane = GemTypes::LaneOf(struck->gem, 0, true);
            ASSERT_GE(lane, 0);
            CEventDataPlayerTouchInput touch;
            touch.m_pPlayer = player;
            touch.m_iGuitarIndex = 0;
            touch.m_uTouchMask = 1u << lane;
            EventManager::Instance().Post(CEventName("EVENT_GUITAR_GOOD_TOUCH"), SEventArg::Payload(&touch));
            EventManager::Instance().Dispatch();
            Pointer<CParticleSystemInstance> glow = catcher->GetView(0).FindEffect(1, 32 + lane);
            ASSERT_NE(glow, nullptr);
            f32 p[3];
            Where(glow.Get(), p);
            EXPECT_NEAR(p[0], struck->strikePosition[0], 1e-5f) << "lane " << lane;
            EXPECT_NEAR(p[2], struck->strikePosition[2], 0.02f);
        }
    }
}
