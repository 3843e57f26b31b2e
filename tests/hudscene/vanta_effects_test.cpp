// The highway-level particle effects on real instances of a real particle
// manager: the vanta-power effects bound from each role's record, placed by
// layout and screen, driven by the vanta-power events; the multiplier-drop
// effect by game type and track; the zoruv effects of held and sliding
// notes; the catchers' touch glows and the handedness re-placing of their
// held-note flames; the node set-up of new models, the GPU heap of activation and the
// guide's say in a highway's entry.
#include "core/commit/context_table.h"
#include "core/memory/heap.h"
#include "core/memory/heap_manager.h"
#include "core/memory/mem.h"
#include "core/sysmap/memory_map.h"
#include "game/rules/guitar/guitar_gameponent.h"
#include "game/config/vanta_power_hud_config.h"
#include "hud/views/hud_archive_view.h"
#include "render/particle/particle_manager.h"
#include "tests/hudscene/hudscene_fixture.h"

#include <array>
#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <thread>

namespace {

// One emitter that bursts a single still particle: enough for an instance.
const std::string kSystemText =
    "<P><Class Type=\"CParticleEmitterTemplate\">"
    "<Property Name=\"Source Particle Type\">Non-Billboarded(rotateable particles)</Property>"
    "<Property Name=\"Emitter Burst Type\">Burst</Property>"
    "<Property Name=\"Emitter Burst_1 Num Particles to Burst\">1</Property>"
    "<Property Name=\"Max Age\">100</Property>"
    "</Class></P>";

constexpr u32 kVantaEffects = HudNames::kVantaParticleCount;

// A link that also answers for the channel guide's state.
class CGuideLink : public CTestGameLink {
public:
    bool guideIdle = true, guideOverlay = false;
    bool IsGuideIdle() override { return guideIdle; }
    bool IsGuideInOverlay() override { return guideOverlay; }
};

class VantaEffectsTest : public HUDSceneTest {
protected:
    void SetUp() override {
        HUDSceneTest::SetUp();
        if (HasFatalFailure()) return;
        IHUDGameLink::Set(&guideLink);
        particles = CParticleManager::Create(nullptr, Layers().GetDevice());
        for (const char* name : {"vp_power", "vp_touch", "streak_flare", "multiplier_drop", "zoruv"})
            ASSERT_TRUE(particles->LoadSystemFromMemory(name, kSystemText.data(), u32(kSystemText.size()))) << name;
        targets.particles = particles.Get();
        CHUDScene::SetTargets(&targets);
        Settings().particleNames[0].Assign("streak_flare");
        Settings().particleNames[4].Assign("multiplier_drop");
        for (u32 k = 0; k < 4; ++k) record.particleName[k].Assign("zoruv");
        config = VantaPowerHUDConfig::Get();
        ASSERT_NE(config, nullptr);
        // The shipped list's first power is "DoubleMultiplier", kind 2.
        ASSERT_GE(config->GetCount(), 1u);
        power = &config->Get(0);
        ASSERT_EQ(power->kind, 2u);
        power->loaded = 1;
        for (u32 k = 0; k < kVantaEffects; ++k) {
            power->particleName[k].Assign("vp_power");
            for (u32 slot = 0; slot < HudNames::kLayoutSlots; ++slot) {
                power->particleOffset[slot][k] = SVec4{{f32(slot), 0.1f * f32(k), 2.0f, 1.0f}};
                for (u32 d = 0; d < HudNames::kScreenConfigCount; ++d)
                    power->screenParticleOffset[slot][d][k] = SVec4{{0.0f, 0.0f, 10.0f * f32(d), 0.0f}};
            }
        }
    }
    void TearDown() override {
        delete hud;
        hud = nullptr;
        particles.Reset();
        ResourceRegistry::Instance().UpdateLane(1);
        IHUDGameLink::Set(nullptr);
        HUDSceneTest::TearDown();
    }

    CPlayer* Player(i32 i = 0) { return players->GetPlayerForRole(kRoleGuitar, u32(i)); }
    template <class T>
    void Post(const char* name, T& payload) {
        EventManager::Instance().Post(CEventName(name), SEventArg::Payload(&payload, 5));
    }
    template <class T>
    void PostForPlayer(const char* name, T& payload, i32 i = 0) {
        payload.m_pPlayer = Player(i);
        payload.m_iPlayerIndex = Player(i)->GetPlayerIndex();
        Post(name, payload);
    }
    void ArchiveLoaded(i32 role, i32 id) {
        CEventDataHUDVantaPowerArchive a;
        a.m_iRole = role;
        a.m_iVantaPowerId = id;
        Post(HUDArchiveEvents::kVantaLoaded, a);
    }
    Pointer<CParticleSystemInstance> Effect(i32 id, i32 view = 0) { return guitar->GetView(view).FindEffect(2, id); }
    static void Position(const Pointer<CParticleSystemInstance>& e, f32 out[3]) {
        const f32* m = e->GetWriteTransform().afMatrix;
        out[0] = m[12], out[1] = m[13], out[2] = m[14];
    }
    bool Enabled(u32 list, i32 id, i32 view = 0) {
        Pointer<CParticleSystemInstance> e = guitar->GetView(view).FindEffect(list, id);
        return e && e->GetEnabled() != 0;
    }

    CGuideLink guideLink;
    Pointer<CParticleManager> particles;
    CVantaPowerHUDConfig* config = nullptr;
    SVantaPowerHUD* power = nullptr;
};

}  // namespace

TEST_F(VantaEffectsTest, TheArchiveBindsTheRolesRecordAndMakesItsEffectsAtTheirPlaces) {
    StartHighways(1);
    CHUDGuitarHighwayView& v = guitar->GetView(0);
    ASSERT_NE(v.GetVantaPowerView(), nullptr);
    EXPECT_EQ(v.GetEffectCount(2), 0u) << "no vanta-power effects before the archive";
    ArchiveLoaded(0, 2);
    EXPECT_EQ(v.GetVantaPowerView()->GetRoleVantaPower(0), power);
    EXPECT_EQ(v.GetVantaPowerView()->GetRoleVantaPower(1), nullptr) << "only the archive's role is bound";
    ASSERT_EQ(v.GetEffectCount(2), 7u) << "effects 40 to 46";
    EXPECT_EQ(Effect(47), nullptr);
    // One player on a landscape phone: layout 0, screen variant 0.
    for (i32 id = 40; id <= 46; ++id) {
        const Pointer<CParticleSystemInstance> e = Effect(id);
        ASSERT_NE(e, nullptr) << id;
        f32 p[3];
        Position(e, p);
        EXPECT_FLOAT_EQ(p[0], 0.0f) << id;
        EXPECT_FLOAT_EQ(p[1], 0.1f * f32(id - 40)) << id;
        EXPECT_FLOAT_EQ(p[2], 2.0f) << id;
    }
    // Loaded again without an unload request in between: still one each.
    ArchiveLoaded(0, 2);
    EXPECT_EQ(v.GetEffectCount(2), 7u);
    // The unload request clears them before the archive goes.
    CEventDataHUDVantaPowerArchive a;
    a.m_iRole = 0;
    a.m_iVantaPowerId = 2;
    Post(HUDArchiveEvents::kVantaUnloadRequested, a);
    EXPECT_EQ(v.GetEffectCount(2), 0u);
}

// Making and clearing a view's effects each run under a render context id
// of their own: from a thread other than the game's, each opens a fresh
// transaction and ends it.
TEST_F(VantaEffectsTest, EffectsAreMadeAndClearedUnderARenderContextId) {
    StartHighways(1);
    CHUDGuitarHighwayView& v = guitar->GetView(0);
    ArchiveLoaded(0, 2);
    ASSERT_EQ(v.GetEffectCount(2), 7u);
    ContextTable* table = ContextTable::Get();
    ASSERT_NE(table, nullptr);
    table->SetNextIdForTest(50000);
    const u32 open = table->OpenCount();
    std::thread loader([&] {
        v.ClearEffects(2);
        v.CreateEffects(2);
    });
    loader.join();
    EXPECT_EQ(v.GetEffectCount(2), 7u);
    EXPECT_TRUE(table->IsReleased(50000)) << "the clearing's context";
    EXPECT_TRUE(table->IsReleased(50001)) << "the creation's context";
    EXPECT_EQ(table->OpenCount(), open) << "both ended";
}

// The catcher view's effects too, made again from another thread.
TEST_F(VantaEffectsTest, TheCatchersEffectsAreMadeUnderARenderContextId) {
    StartHighways(1);
    CHUDCatcherView& v = catcher->GetView(0);
    const u32 count = v.GetEffectCount(1);
    ASSERT_GT(count, 0u);
    ContextTable* table = ContextTable::Get();
    ASSERT_NE(table, nullptr);
    table->SetNextIdForTest(51000);
    const u32 open = table->OpenCount();
    std::thread loader([&] {
        v.ClearEffects(1);
        v.CreateEffects(1);
    });
    loader.join();
    EXPECT_EQ(v.GetEffectCount(1), count);
    EXPECT_TRUE(table->IsReleased(51001)) << "the creation's context";
    EXPECT_EQ(table->OpenCount(), open);
}

TEST_F(VantaEffectsTest, ScreenRotationRePlacesTheEffectsByTheScreensVariant) {
    StartHighways(1);
    ArchiveLoaded(0, 2);
    struct SCase {
        bool tablet, portrait, external;
        u32 variant;
    };
    const SCase cases[] = {{true, false, false, 4}, {false, true, false, 2}, {false, false, true, 6}, {false, false, false, 0}};
    for (const SCase& c : cases) {
        guideLink.tablet = c.tablet;
        guideLink.portrait = c.portrait;
        guideLink.external = c.external;
        EventManager::Instance().Post(CEventName(HighwayEvents::kScreenRotating), EventArgNone);
        EventManager::Instance().Dispatch();  // the game loop pumps it
        for (i32 id : {40, 43, 46}) {
            f32 p[3];
            Position(Effect(id), p);
            EXPECT_FLOAT_EQ(p[2], 2.0f + 10.0f * f32(c.variant)) << "variant " << c.variant << " effect " << id;
            EXPECT_FLOAT_EQ(p[1], 0.1f * f32(id - 40));
        }
    }
}

// A highway archive swapped for another mid-song: the unload request
// deactivates the view, the load brings it back. While the HUD is active the
// view follows rotations again; while it is not, nothing listens until the
// next activation.
TEST_F(VantaEffectsTest, AHighwayReloadedWhileTheHUDIsActiveFollowsRotationsAgain) {
    StartHighways(1);
    ArchiveLoaded(0, 2);
    auto reload = [&] {
        CEventDataHUDGuitarArchive a;
        a.m_szArchiveName.Assign("Standard");
        a.m_iRole = 0;
        Post(HighwayOwnerEvents::kArchiveUnloadRequested, a);
        Post(HighwayOwnerEvents::kArchiveLoaded, a);
    };
    auto rotateTo = [&](bool portrait) {
        guideLink.portrait = portrait;
        EventManager::Instance().Post(CEventName(HighwayEvents::kScreenRotating), EventArgNone);
        EventManager::Instance().Dispatch();  // the game loop pumps it
        f32 p[3];
        Position(Effect(40), p);
        return p[2];
    };
    struct SCase {
        bool hudActive;
        f32 portraitZ;  // screen variant 2 when followed, else the place of variant 0
    };
    const SCase cases[] = {{true, 2.0f + 10.0f * 2.0f}, {false, 2.0f}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.hudActive ? "HUD active" : "HUD inactive");
        ASSERT_FLOAT_EQ(rotateTo(false), 2.0f);
        // The owner alone, so the render slot stays held and only the
        // subscription decides.
        if (!c.hudActive) guitar->Deactivate();
        reload();
        ASSERT_NE(Effect(40), nullptr) << "the vanta-power effects outlive the highway archive";
        EXPECT_FLOAT_EQ(rotateTo(true), c.portraitZ);
    }
    // The next activation listens again.
    guitar->Activate();
    EXPECT_FLOAT_EQ(rotateTo(true), 2.0f + 10.0f * 2.0f);
    EXPECT_FLOAT_EQ(rotateTo(false), 2.0f);
}

// The shell turns the screen on its own thread: the highway re-places its
// effects when the game thread pumps the events, also after its archive was
// swapped on the loading thread, which makes the view follow rotations again.
TEST_F(VantaEffectsTest, ARotationFromTheShellsThreadRePlacesTheEffectsOnTheGameThread) {
    StartHighways(1);
    ArchiveLoaded(0, 2);
    auto rotateFromTheShell = [&](bool portrait) {
        guideLink.portrait = portrait;
        std::thread shell([] { EventManager::Instance().Post(CEventName(HighwayEvents::kScreenRotating), EventArgNone); });
        shell.join();
    };
    auto z = [&] {
        f32 p[3];
        Position(Effect(40), p);
        return p[2];
    };
    const struct {
        const char* what;
        bool reloadFirst;
    } cases[] = {{"activated view", false}, {"view reloaded on the loading thread", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.reloadFirst) {
            std::thread loader([&] {
                CEventDataHUDGuitarArchive a;
                a.m_szArchiveName.Assign("Standard");
                a.m_iRole = 0;
                Post(HighwayOwnerEvents::kArchiveUnloadRequested, a);
                Post(HighwayOwnerEvents::kArchiveLoaded, a);
            });
            loader.join();
            EventManager::Instance().Dispatch();
        }
        ASSERT_NE(Effect(40), nullptr);
        ASSERT_FLOAT_EQ(z(), 2.0f);
        rotateFromTheShell(true);
        EXPECT_FLOAT_EQ(z(), 2.0f) << "nothing moved on the shell's thread";
        EventManager::Instance().Dispatch();
        EXPECT_FLOAT_EQ(z(), 2.0f + 10.0f * 2.0f) << "portrait phone: screen variant 2";
        rotateFromTheShell(false);
        EventManager::Instance().Dispatch();
        EXPECT_FLOAT_EQ(z(), 2.0f);
    }
}

TEST_F(VantaEffectsTest, TwoPlayersTakeTheirOwnLayoutRows) {
    StartHighways(2);
    ASSERT_EQ(hud->GetRenderSlots().CountHeld(), 2u);
    ArchiveLoaded(0, 2);
    ArchiveLoaded(1, 2);
    ASSERT_EQ(guitar->GetView(1).GetEffectCount(2), 7u);
    f32 p0[3], p1[3];
    Position(Effect(40, 0), p0);
    Position(Effect(40, 1), p1);
    EXPECT_FLOAT_EQ(p0[0], 1.0f) << "player 0 of two: layout row 1";
    EXPECT_FLOAT_EQ(p1[0], 2.0f) << "player 1 of two: layout row 2";
}

// Role i holds slot i, so role 1 stays alone in slot 1 when role 0 leaves:
// its highway then fills the screen and its effects take the one-player row.
TEST_F(VantaEffectsTest, ASecondSlotHeldAloneTakesTheOnePlayerLayoutRow) {
    constexpr i32 kDrop = 4;
    for (u32 row = 0; row < HudNames::kLayoutSlots; ++row) {
        Settings().particleOffsets[row][kDrop] = SVec4{{10.0f * f32(row), 0.0f, 0.0f, 1.0f}};
        for (u32 d = 0; d < HudNames::kScreenConfigCount; ++d)
            Settings().screenParticleOffsets[row][d][kDrop] = SVec4{{0.0f, 0.0f, 0.0f, 0.0f}};
    }
    StartHighways(2);
    ArchiveLoaded(1, 2);
    CHUDGuitarHighwayView& v = guitar->GetView(1);
    ASSERT_NE(Effect(40, 1), nullptr);
    ASSERT_NE(v.FindEffect(0, kDrop), nullptr);
    auto& slots = const_cast<CHUDRenderSlots&>(hud->GetRenderSlots());
    struct SCase {
        const char* what;
        void (*place)(CHUDGuitarHighwayView&);
    };
    const SCase cases[] = {
        {"screen rotation", [](CHUDGuitarHighwayView&) {
             EventManager::Instance().Post(CEventName(HighwayEvents::kScreenRotating), EventArgNone);
             EventManager::Instance().Dispatch();  // the game loop pumps it
         }},
        {"re-placement", [](CHUDGuitarHighwayView& view) {
             view.RepositionEffects(0);
             view.RepositionEffects(2);
         }},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        slots.m_aiSlots[0] = 0;
        slots.m_aiSlots[1] = 1;
        c.place(v);
        f32 p[3];
        Position(Effect(40, 1), p);
        ASSERT_FLOAT_EQ(p[0], 2.0f) << "second of two: row 2";
        slots.m_aiSlots[0] = -1;
        c.place(v);
        Position(Effect(40, 1), p);
        EXPECT_FLOAT_EQ(p[0], 0.0f) << "alone: row 0";
        Position(v.FindEffect(0, kDrop), p);
        EXPECT_FLOAT_EQ(p[0], 0.0f) << "alone: row 0";
    }
}

TEST_F(VantaEffectsTest, InTouchPlayTheTouchNamesAreUsedAndFallBackToTheNormalOnes) {
    guideLink.touch = true;
    power->iosParticleName[1].Assign("vp_touch");
    StartHighways(1);
    ArchiveLoaded(0, 2);
    ASSERT_EQ(guitar->GetView(0).GetEffectCount(2), 7u);
    EXPECT_EQ(Effect(41)->GetSystem(), particles->FindSystem("vp_touch"));
    EXPECT_EQ(Effect(40)->GetSystem(), particles->FindSystem("vp_power"));
    EXPECT_STREQ(power->iosParticleName[0].c_str(), "vp_power") << "an empty touch name took the normal one";
}

// A power's file is read when its archive loads and the record is not
// loaded yet; a loaded record is not read again.
TEST_F(VantaEffectsTest, TheArchiveOfAnUnloadedPowerReadsItsFileOnce) {
    const std::string dir = testing::TempDir() + "vanta_power_files";
    const std::string folder = dir + "/configs/hud/guitar/hudvantapowers";
    ASSERT_EQ(std::system(("mkdir -p '" + folder + "'").c_str()), 0);
    auto write = [&](const char* description) {
        FILE* f = std::fopen((folder + "/confighudvantapower_doublemultiplier.xml").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fprintf(f, "<HUDVantaPower description='%s'/>", description);
        std::fclose(f);
    };
    write("Twice the score");
    SNativeFilesystemDesc desc;
    desc.tBasePath.Assign(dir.c_str());
    CNativeFilesystem::Create(m_fsm.get(), "/", desc, 60, nullptr);
    StartHighways(1);
    ASSERT_STREQ(power->id.c_str(), "DoubleMultiplier");
    power->loaded = 0;
    power->description.Assign("");
    ArchiveLoaded(0, 2);
    EXPECT_EQ(power->loaded, 1u) << "its file was read";
    EXPECT_STREQ(power->description.c_str(), "Twice the score");
    EXPECT_EQ(guitar->GetView(0).GetEffectCount(2), 7u) << "and its effects made";
    write("Changed since");
    ArchiveLoaded(0, 2);
    EXPECT_STREQ(power->description.c_str(), "Twice the score") << "a loaded record is kept";
}

TEST_F(VantaEffectsTest, NoRecordOrAHiddenIconMakesNoVantaPowerEffects) {
    StartHighways(1);
    CHUDGuitarHighwayView& v = guitar->GetView(0);
    ArchiveLoaded(0, 7);  // no configured power of that id
    EXPECT_EQ(v.GetVantaPowerView()->GetRoleVantaPower(0), nullptr);
    EXPECT_EQ(v.GetEffectCount(2), 0u);
    ArchiveLoaded(0, -1);
    EXPECT_EQ(v.GetEffectCount(2), 0u);
    GameConfig::Get()->HideGuitarVantaPowerIcon = 1;
    ArchiveLoaded(0, 2);
    EXPECT_EQ(v.GetVantaPowerView()->GetRoleVantaPower(0), power) << "the record is still bound";
    EXPECT_EQ(v.GetEffectCount(2), 0u);
    // With nothing made, the vanta-power events find nothing to drive.
    CEventDataGuitarPlayerVantaPower on;
    PostForPlayer(GuitarOwnerEvents::kVantaPowerActivated, on);
    GameConfig::Get()->HideGuitarVantaPowerIcon = 0;
}

TEST_F(VantaEffectsTest, TheVantaPowerEventsDriveTheEffectsByHighwayCount) {
    StartHighways(1);
    ArchiveLoaded(0, 2);
    CEventDataGuitarPlayerVantaPower on;
    CEventDataGuitarPlayer ready;
    PostForPlayer(GuitarOwnerEvents::kVantaPowerReady, ready);
    EXPECT_TRUE(Enabled(2, 42));
    EXPECT_TRUE(Enabled(2, 44));
    // One highway on screen: the single-player forms.
    ASSERT_EQ(guitar->GetLastHighwayCount(), 1);
    PostForPlayer(GuitarOwnerEvents::kVantaPowerActivated, on);
    EXPECT_TRUE(Enabled(2, 40));
    EXPECT_TRUE(Enabled(2, 45));
    EXPECT_TRUE(Enabled(2, 43));
    EXPECT_FALSE(Enabled(2, 41));
    EXPECT_FALSE(Enabled(2, 46));
    EXPECT_FALSE(Enabled(2, 42)) << "the ready effects stop";
    EXPECT_FALSE(Enabled(2, 44));
    PostForPlayer(GuitarOwnerEvents::kVantaPowerUnready, ready);
    for (i32 id = 40; id <= 46; ++id) EXPECT_FALSE(Enabled(2, id)) << id;
    // With no highway on screen (count 0) the single-player forms again.
    guitar->GetView(0).StartExit(true);
    Frames(3);
    ASSERT_EQ(guitar->GetLastHighwayCount(), 0);
    PostForPlayer(GuitarOwnerEvents::kVantaPowerActivated, on);
    EXPECT_TRUE(Enabled(2, 40));
    EXPECT_FALSE(Enabled(2, 41));
    PostForPlayer(GuitarOwnerEvents::kVantaPowerUnready, ready);
    // After a reset the count is -1, compared unsigned: the multiplayer forms.
    guitar->Reset();
    ASSERT_EQ(guitar->GetLastHighwayCount(), -1);
    PostForPlayer(GuitarOwnerEvents::kVantaPowerActivated, on);
    EXPECT_TRUE(Enabled(2, 41));
    EXPECT_TRUE(Enabled(2, 46));
    EXPECT_FALSE(Enabled(2, 40));
    PostForPlayer(GuitarOwnerEvents::kVantaPowerDeactivated, ready);
    for (i32 id = 40; id <= 46; ++id) EXPECT_FALSE(Enabled(2, id)) << id;
}

TEST_F(VantaEffectsTest, EnablingAVantaPowerRequestsItsArchiveOncePerId) {
    StartHighways(1);
    CHUDArchiveView* archives = hud->GetViewAs<CHUDArchiveView>(HUD_VIEW_ARCHIVE);
    ASSERT_NE(archives, nullptr);
    CHUDGuitarHighwayView& v = guitar->GetView(0);
    // The loading thread ends each request (and announces it): wait for it.
    auto settle = [&] {
        if (CBatchPtr b = archives->GetRole(0).GetLoadBatch(HUD_ARCHIVE_VANTAPOWER)) b->Wait();
    };
    auto requested = [&](i32 id) {
        const CHUDRoleArchives& r = archives->GetRole(0);
        return r.GetPendingVantaPower() == id || r.GetLoadedVantaPower() == id;
    };
    // Ids with no configured power: the requests load nothing.
    CEventDataGuitarPlayerVantaPower e;
    e.m_tSlotInfo.m_iPowerID = 7;
    PostForPlayer(GuitarOwnerEvents::kVantaPowerEnabled, e);
    settle();
    EXPECT_TRUE(requested(7));
    EXPECT_EQ(v.GetOwnerWord(), 7u);
    // The same id again asks for nothing: the pending id is left alone.
    archives->GetRole(0).SetPendingVantaPower(5);
    PostForPlayer(GuitarOwnerEvents::kVantaPowerEnabled, e);
    settle();
    EXPECT_EQ(archives->GetRole(0).GetPendingVantaPower(), 5);
    e.m_tSlotInfo.m_iPowerID = 6;
    PostForPlayer(GuitarOwnerEvents::kVantaPowerEnabled, e);
    settle();
    EXPECT_TRUE(requested(6));
    EXPECT_EQ(v.GetOwnerWord(), 6u);
    EXPECT_EQ(archives->GetRole(1).GetPendingVantaPower(), 0) << "the other role is untouched";
    EXPECT_EQ(archives->GetRole(1).GetLoadedVantaPower(), 0);
    // Another payload class is not an enabling.
    CEventDataGuitarPlayer plain;
    PostForPlayer(GuitarOwnerEvents::kVantaPowerEnabled, plain);
    EXPECT_EQ(v.GetOwnerWord(), 6u);
    // Deactivation forgets the id.
    v.Deactivate();
    EXPECT_EQ(v.GetOwnerWord(), 0u);
}

TEST_F(VantaEffectsTest, AMultiplierDropPlaysItsEffectUnlessTheConcertIsCalm) {
    StartHighways(1);
    ASSERT_NE(guitar->GetView(0).FindEffect(0, 4), nullptr);
    struct SCase {
        i32 gameType;
        bool tutorial, stageFright, plays;
    };
    const SCase cases[] = {{0, false, false, true}, {0, true, false, false}, {0, false, true, false},
                           {0, true, true, false},  {1, true, false, true},  {-1, false, true, true}};
    struct CCalmGame : CTestHighwayGame {
        i32 type = -1;
        bool fright = false;
        i32 GetGameTypeIndex() override { return type; }
        bool HasStageFrightEntry() override { return fright; }
    } calm;
    IHUDHighwayGame::Set(&calm);
    for (const SCase& c : cases) {
        calm.type = c.gameType;
        calm.tutorial = c.tutorial;
        calm.fright = c.stageFright;
        guitar->GetView(0).StopEffect(0, 4, true);
        CEventDataGuitarPlayerStreak drop;
        drop.m_uStreak = 2;
        PostForPlayer(HighwayOwnerEvents::kStreakDropped, drop);
        EXPECT_EQ(Enabled(0, 4), c.plays) << "type " << c.gameType << " tutorial " << c.tutorial << " fright " << c.stageFright;
        EXPECT_TRUE(guitar->GetView(0).IsShaking()) << "the highway shakes either way";
    }
    IHUDHighwayGame::Set(&game);
}

namespace {
// A position's notes as the catcher's look-up reads them: one section of
// kind 0 with one gem, linked (for a slide) or not to a second gem. A note
// id is its lane group.
class CTestNotes : public IHUDSectionSource {
public:
    SGemRecord gem, target;
    bool present = true;
    f32 now = 0.0f;
    u32 gems[1] = {0};
    i32 GetCurrentIndex() const override { return 0; }
    bool GetSectionGems(i32, i32, i32, const u32*& out, u32& count) override {
        out = gems;
        count = present ? 1 : 0;
        return present;
    }
    u32 GetSectionCount() const override { return 1; }
    i32 GetSectionId(u32) const override { return 0; }
    bool GetGemRecord(u32 g, SGemRecord& out) const override {
        if (g > 1) return false;
        out = g == 0 ? gem : target;
        return true;
    }
    i32 GetNoteLaneGroup(u32 noteId) const override { return i32(noteId); }
    f32 GetCurrentTime() const override { return now; }
};
}  // namespace

TEST_F(VantaEffectsTest, HeldAndSlidingNotesCarryTheirZoruvEffects) {
    Settings().TouchZoruvEffectYOffset = 0.25f;
    Settings().TouchZoruvEffectZOffset = -0.5f;
    StartHighways(1);
    auto* input = hud->GetViewAs<CHUDGuitarInputView>(HUD_VIEW_GUITAR_INPUT);
    ASSERT_NE(input, nullptr);
    CTestNotes notes;
    input->SetNoteSource(0, &notes);
    CHUDCatcherView& v = catcher->GetView(0);
    ASSERT_EQ(v.GetLaneCount(), 3u);
    Pointer<CParticleSystemInstance> zoruv = v.FindEffect(1, 7);
    ASSERT_NE(zoruv, nullptr);
    f32 lane0[4], lane2[4];
    v.GetLanePosition(lane0, 0);
    v.GetLanePosition(lane2, 2);
    ASSERT_NE(lane0[0], lane2[0]);
    auto where = [&] {
        f32 p[3];
        Position(zoruv, p);
        return std::array<f32, 3>{p[0], p[1], p[2]};
    };

    // A slide from lane 0 to lane group 2, half way: the frame's update
    // lights it between the two lanes with the zoruv offsets.
    notes.gem = {1.0f, 1.0f, 0, 1, 2};
    notes.target = {2.0f, 2.0f, 2, -1, 2};
    notes.now = 1.5f;
    Frames(1);
    EXPECT_NE(zoruv->GetEnabled(), 0u);
    auto p = where();
    EXPECT_NEAR(p[0], 0.5f * (lane0[0] + lane2[0]), 1e-5f);
    EXPECT_NEAR(p[1], lane0[1] + 0.25f, 1e-5f);
    EXPECT_NEAR(p[2], lane0[2] - 0.5f, 1e-5f);
    // Progress beyond the target is held at it.
    notes.now = 1.9f;
    catcher->UpdateSlideEffects(0);
    EXPECT_NEAR(where()[0], lane0[0] + 0.9f * (lane2[0] - lane0[0]), 1e-5f);
    // Arrived: stopped in the same frame.
    notes.now = 2.0f;
    catcher->UpdateSlideEffects(0);
    EXPECT_EQ(zoruv->GetEnabled(), 0u);

    // A slide onto its own lane stays on the lane without the offsets.
    notes.target.noteId = 0;
    notes.now = 1.5f;
    catcher->UpdateSlideEffects(0);
    EXPECT_NE(zoruv->GetEnabled(), 0u);
    p = where();
    EXPECT_NEAR(p[0], lane0[0], 1e-5f);
    EXPECT_NEAR(p[1], lane0[1], 1e-5f);
    EXPECT_NEAR(p[2], lane0[2], 1e-5f);

    // No note under the lane: the effect stops emitting.
    notes.present = false;
    catcher->UpdateSlideEffects(0);
    EXPECT_EQ(zoruv->GetEnabled(), 0u);

    // A held note (value 2, not linked) lights the lane at the offsets.
    notes.present = true;
    notes.gem = {1.0f, 3.0f, 0, -1, 2};
    ResourceRegistry::Instance().UpdateLane(1);
    zoruv->Update(0.0f);  // the render thread's pass: no longer forced active
    ASSERT_FALSE(zoruv->IsActive());
    catcher->UpdateSlideEffects(0);
    EXPECT_NE(zoruv->GetEnabled(), 0u);
    p = where();
    EXPECT_NEAR(p[0], lane0[0], 1e-5f);
    EXPECT_NEAR(p[1], lane0[1] + 0.25f, 1e-5f);
    EXPECT_NEAR(p[2], lane0[2] - 0.5f, 1e-5f);
    // Another value is not a zoruv note.
    notes.gem.value = 1;
    catcher->UpdateSlideEffects(0);
    EXPECT_EQ(zoruv->GetEnabled(), 0u);
    input->SetNoteSource(0, nullptr);
}

namespace {
GemRecord ExpertGem(u32 type, f32 time, f32 end) {
    GemRecord g;
    g.m_uFlags = type | (4u << 11) | (end > time ? GemRecord::kSustainBit : 0u);
    g.m_fTime = time;
    g.m_fEnd = end;
    return g;
}
}  // namespace

// The guitar part's own data reaches the catchers: the play rules hand the
// HUD the position's play context, and through it a held note due in the
// player's note window lights its lane's held-note effect while the
// player's state of it is down. The effect stops once the note is let go or
// has run out; a note without a tail lights nothing.
TEST_F(VantaEffectsTest, APlayersHeldNoteLightsItsLaneWhileItIsDown) {
    // Flames as the shipped ones burn: emitted for as long as they are on,
    // each living a little after.
    const std::string flame =
        "<P><Class Type=\"CParticleEmitterTemplate\"><Property Name=\"Spawn Rate\">30</Property>"
        "<Property Name=\"Max Particles\">64</Property><Property Name=\"Max Age\">0.35</Property></Class></P>";
    ASSERT_TRUE(particles->LoadSystemFromMemory("flame", flame.data(), u32(flame.size())));
    for (u32 k = 0; k < 3; ++k) record.particleName[k].Assign("flame");
    StartHighways(1);
    Player(0)->SetDifficulty(4, true);
    auto part = std::make_unique<CGuitarGameponent>();
    // Expert ids 59, 61 and 63: the lanes of groups 0, 1 and 2.
    std::vector<GemRecord> chart = {ExpertGem(59, 1.0f, 3.0f), ExpertGem(61, 4.0f, 6.0f), ExpertGem(63, 7.0f, 7.0f),
                                    ExpertGem(59, 8.0f, 10.0f)};
    part->LoadChartGems(chart, 0.0f, 100.0f, 0);
    part->PreparePlayers();
    std::vector<const GemRecord*> song;
    for (u32 i = 0; i < chart.size(); ++i) {
        chart[i].m_uId = i;
        song.push_back(&chart[i]);
    }
    const i32 slots[2] = {Player(0)->GetPlayerIndex(), -1};
    part->GetStream().BeginSong(SGemArray{song.data(), u32(song.size())}, 1, slots, false);
    // As the play rules hand it over once the HUD exists.
    CPlayContext* context = CGuitarGameponent::GetPlayContext(0);
    ASSERT_NE(context, nullptr);
    for (u32 view : CHUDSystemBase::kPlayContextViews) hud->SetViewPlayContext(view, 0, context);
    CGuitaristData* record = context->GetRecord();
    ASSERT_NE(record, nullptr);
    CGemStateTable* states = CGuitarGameponent::GetGemStateTable(0);
    CHUDCatcherView& v = catcher->GetView(0);
    Pointer<CParticleSystemInstance> lanes[3] = {v.FindEffect(1, 7), v.FindEffect(1, 8), v.FindEffect(1, 9)};
    for (const Pointer<CParticleSystemInstance>& e : lanes) ASSERT_NE(e, nullptr);

    struct SStep {
        f32 time;
        i32 gem;  // the gem the judgement sets this frame (-1: none)
        u32 state;
        bool lit[3];
        const char* what;
    };
    const SStep steps[] = {
        {0.5f, -1, 0, {false, false, false}, "not due yet"},
        {1.0f, -1, 0, {false, false, false}, "due, not played"},
        {1.05f, 0, CGemStateTable::kDown, {true, false, false}, "played and held"},
        {2.0f, -1, 0, {true, false, false}, "still held"},
        {2.5f, 0, CGemStateTable::kFinished, {false, false, false}, "let go before its end"},
        {4.05f, 1, CGemStateTable::kDown, {false, true, false}, "the next one, in the second lane"},
        {6.2f, -1, 0, {false, false, false}, "held to its end and past it"},
        {7.02f, 2, CGemStateTable::kDown, {false, false, false}, "a note without a tail"},
        {8.05f, 3, CGemStateTable::kDown, {true, false, false}, "held again"},
    };
    for (const SStep& s : steps) {
        if (s.gem >= 0) states->SetState(s.gem, s.state);
        CGemStream::SWindowFrame f;
        f.slot = u32(Player(0)->GetPlayerIndex());
        f.difficulty = 4;
        f.activation = -1.0f;
        f.now = s.time;
        f.before = f.after = 0.1f;
        part->GetStream().UpdateNoteWindow(0, f);
        record->m_fJudgementTime = s.time;
        Frames(1);
        for (u32 k = 0; k < 3; ++k) {
            EXPECT_EQ(lanes[k]->GetEnabled() != 0, s.lit[k]) << s.what << ", lane " << k;
            lanes[k]->Update(1.0f / 60.0f);  // the render thread's pass
        }
    }
    // The part gone, the context it left on the views is not read: the
    // held note's effect stops.
    part.reset();
    Frames(1);
    EXPECT_EQ(lanes[0]->GetEnabled(), 0u);
}

TEST_F(VantaEffectsTest, NewModelsSortOnTheirOwnPlaneAndTheirRootDraws) {
    StartHighways(1);
    CMSBModelInstance* highway = guitar->GetView(0).GetHighwayModel();
    ASSERT_NE(highway, nullptr);
    ASSERT_NE(highway->Root(), nullptr);
    EXPECT_EQ(highway->Root()->GetVisibility(), 1u);
    EXPECT_EQ(highway->Root()->m_uDepthMode, 0u);
    u32 meshes = 0;
    bool deep = false;
    highway->ForEachNodeOfKind(MsbFormat::NODE_MESH, [&](CSceneNode* n) {
        auto* mesh = static_cast<CMeshNode*>(n);
        for (u32 i = 0; i < mesh->m_uInstanceCount; ++i) {
            const CMeshComponentInstance* inst = mesh->m_ppInstances[i];
            const CMeshComponent* c = inst->m_pComponent.Get();
            ++meshes;
            deep |= c->m_afBoundsMin[2] != c->m_afBoundsMax[2];
            EXPECT_EQ(inst->m_afSortMin[2], 0.0f);
            EXPECT_EQ(inst->m_afSortMax[2], 0.0f);
            EXPECT_EQ(inst->m_afSortMin[0], c->m_afBoundsMin[0]);
            EXPECT_EQ(inst->m_afSortMax[1], c->m_afBoundsMax[1]);
        }
    });
    EXPECT_GT(meshes, 0u);
    EXPECT_TRUE(deep) << "the highway has depth, so the collapse is seen";
    CMSBModelInstance* pressed = catcher->GetView(0).GetPressedModel(0);
    ASSERT_NE(pressed, nullptr);
    pressed->ForEachNodeOfKind(MsbFormat::NODE_MESH, [&](CSceneNode* n) {
        auto* mesh = static_cast<CMeshNode*>(n);
        for (u32 i = 0; i < mesh->m_uInstanceCount; ++i) {
            const CMeshComponentInstance* inst = mesh->m_ppInstances[i];
            const CMeshComponent* c = inst->m_pComponent.Get();
            const f32 centre = (c->m_afBoundsMin[1] + c->m_afBoundsMax[1]) * 0.5f;
            EXPECT_EQ(inst->m_afSortMin[1], centre);
            EXPECT_EQ(inst->m_afSortMax[1], centre);
            EXPECT_EQ(inst->m_afSortMin[2], c->m_afBoundsMin[2]);
        }
    });
}

namespace {
// The GPU heap on the calling thread's stack at each model load.
std::vector<IAllocPool*> g_gpuHeaps;
class ActivationHeapTest : public VantaEffectsTest {
public:
    static Pointer<CMSBModelInstance> FindNotingTheGpuHeap(const char* name) {
        HeapManager* m = HeapManager::Instance();
        g_gpuHeaps.push_back(m ? m->GetThreadGpuHeap() : nullptr);
        return FindModel(name);
    }
    static Pointer<CMSBModelInstance> FindPlain(const char* name) { return FindModel(name); }
};
}  // namespace

TEST_F(ActivationHeapTest, EachRolesLoadsRunUnderItsGpuHeapOrTheHUDs) {
    HeapManager* m = HeapManager::Instance();
    const bool own = m == nullptr;
    if (own) m = HeapManager::Create();
    ASSERT_NE(m, nullptr);
    CHeap shared(Mem::DefaultHeap(), 4096, "HUDGPU");
    CHeap second(Mem::DefaultHeap(), 4096, "HUDGPU (Role 2)");
    ASSERT_TRUE(m->AddHeap(&shared));
    ASSERT_TRUE(m->AddHeap(&second));
    IAllocPool* before = m->GetThreadGpuHeap();
    g_gpuHeaps.clear();
    CHUDGuitarHighwayView::SetModelFinder(&ActivationHeapTest::FindNotingTheGpuHeap);
    StartHighways(2);
    CHUDGuitarHighwayView::SetModelFinder(&ActivationHeapTest::FindPlain);
    EXPECT_EQ(m->GetThreadGpuHeap(), before) << "every push was popped";
    std::set<IAllocPool*> seen(g_gpuHeaps.begin(), g_gpuHeaps.end());
    EXPECT_EQ(seen.count(nullptr), 0u) << "no model was loaded without the tag";
    EXPECT_EQ(seen.count(&shared), 1u) << "role 1 has no GPU heap of its own";
    EXPECT_EQ(seen.count(&second), 1u);
    // Role 1's loads come first, under the HUD's heap; then role 2's.
    ASSERT_FALSE(g_gpuHeaps.empty());
    EXPECT_EQ(g_gpuHeaps.front(), &shared);
    EXPECT_EQ(g_gpuHeaps.back(), &second);
    m->RemoveHeap(&second);
    m->RemoveHeap(&shared);
    if (own) HeapManager::Destroy();
}

TEST_F(VantaEffectsTest, AnActivatedPlayersHighwayEntersOnlyWithTheGuideIdleOrInItsOverlay) {
    StartHighways(1);
    struct SCase {
        bool idle, overlay, enters;
    };
    const SCase cases[] = {{true, false, true}, {false, true, true}, {true, true, true}, {false, false, false}};
    for (const SCase& c : cases) {
        guitar->Reset();
        guitar->SetAppearAllowed(0, true);
        ASSERT_EQ(guitar->GetView(0).Fade().m_iState, CHUDFadeTimer::kNeverShown);
        guideLink.guideIdle = c.idle;
        guideLink.guideOverlay = c.overlay;
        CEventDataPlayer p;
        PostForPlayer(HighwayOwnerEvents::kPlayerActivated, p);
        const i32 s = guitar->GetView(0).Fade().m_iState;
        EXPECT_EQ(s == CHUDFadeTimer::kFadingIn || s == CHUDFadeTimer::kSettled, c.enters)
            << "idle " << c.idle << " overlay " << c.overlay;
    }
}

namespace {
// Touch play: every catcher effect named, so the touch glows exist.
class TouchCatcherTest : public VantaEffectsTest {
protected:
    void SetUp() override {
        VantaEffectsTest::SetUp();
        if (HasFatalFailure()) return;
        guideLink.touch = true;
        for (u32 k = 0; k < HudNames::kTypeParticleCount; ++k) record.particleName[k].Assign("zoruv");
        for (u32 k = 1; k <= 3; ++k) Settings().particleNames[k].Assign("zoruv");
        Settings().TouchSuccessVFXCatcherOffsetY = 0.25f;
        Settings().TouchSuccessVFXCatcherOffsetZ = -0.5f;
        StartHighways(1);
        ASSERT_EQ(View().GetLaneCount(), 4u);
    }
    CHUDCatcherView& View() { return catcher->GetView(0); }
    bool On(u32 list, i32 id) {
        Pointer<CParticleSystemInstance> e = View().FindEffect(list, id);
        return e && e->GetEnabled() != 0;
    }
};
}  // namespace

// A good touch restarts the success glow of each lane in its mask, at the
// lane as drawn (mirrored for a flipped grip) plus the touch offsets.
TEST_F(TouchCatcherTest, AGoodTouchGlowsAtEachMaskedLaneAsDrawn) {
    for (i32 grip : {0, 1}) {
        Player()->SetGrip(grip);
        for (i32 id = 32; id < 36; ++id) View().StopEffect(1, id, true);
        CEventDataPlayerTouchInput touch;
        touch.m_uTouchMask = 0x5;  // lanes 0 and 2
        PostForPlayer(CatcherOwnerEvents::kGoodTouch, touch);
        for (u32 k = 0; k < 4; ++k) {
            const bool masked = k == 0 || k == 2;
            EXPECT_EQ(On(1, i32(32 + k)), masked) << "grip " << grip << " lane " << k;
            if (!masked) continue;
            f32 p[3], lane[4];
            Position(View().FindEffect(1, i32(32 + k)), p);
            View().GetLanePosition(lane, grip ? 3 - k : k);
            EXPECT_NEAR(p[0], lane[0], 1e-5f) << "grip " << grip << " lane " << k;
            EXPECT_NEAR(p[1], lane[1] + 0.25f, 1e-5f);
            EXPECT_NEAR(p[2], lane[2] - 0.5f, 1e-5f);
        }
    }
}

// A touched lane starts its neutral glow; released, the glow stops once the
// lane has eased back down, and the next touch of the lane starts it again.
TEST_F(TouchCatcherTest, ALanesNeutralGlowStopsAfterItsReleaseAndStartsAgainAtTheNextTouch) {
    Settings().HUDSharedCatcherRaiseSpeedRatio = 1.0f;  // the shipped ratio
    auto* input = hud->GetViewAs<CHUDGuitarInputView>(HUD_VIEW_GUITAR_INPUT);
    ASSERT_NE(input, nullptr);
    auto& record = const_cast<SGuitarPlayerInput&>(input->GetInput(0));
    auto frame = [&] {
        hud->Update(1.0f / 60.0f);
        catcher->Render();
    };
    for (int touch = 0; touch < 2; ++touch) {
        SCOPED_TRACE(touch ? "second touch" : "first touch");
        record = SGuitarPlayerInput{};
        record.Hold(1);  // lane 1
        frame();
        EXPECT_TRUE(On(1, 37)) << "touched";
        record = SGuitarPlayerInput{};
        u32 frames = 0;
        while (On(1, 37) && frames < 60u * 60u) {
            frame();
            ++frames;
        }
        EXPECT_FALSE(On(1, 37)) << "still glowing " << frames << " frames after the release";
    }
}

// A bad touch plays the failure glow of the screen: the tablet's, or the
// phone's of its orientation; an empty touch plays none.
TEST_F(TouchCatcherTest, ABadTouchPlaysTheFailureGlowOfTheScreen) {
    struct SCase {
        bool tablet, portrait;
        u32 mask;
        i32 id;  // -1: none
    };
    const SCase cases[] = {
        {true, true, 1, 1}, {true, false, 1, 1}, {false, true, 1, 2}, {false, false, 8, 3}, {false, false, 0, -1},
    };
    for (const SCase& c : cases) {
        guideLink.tablet = c.tablet;
        guideLink.portrait = c.portrait;
        for (i32 id : {1, 2, 3}) View().StopEffect(0, id, true);
        CEventDataPlayerTouchInput touch;
        touch.m_uTouchMask = c.mask;
        PostForPlayer(CatcherOwnerEvents::kBadTouch, touch);
        for (i32 id : {1, 2, 3})
            EXPECT_EQ(On(0, id), id == c.id) << "tablet " << c.tablet << " portrait " << c.portrait << " mask "
                                              << c.mask << " glow " << id;
    }
}

// A handedness change marks the player's held-note flames for placing
// again: the next frame puts each lane's flame at the mirrored lane's place.
TEST_F(VantaEffectsTest, AHandednessChangePlacesTheHeldNoteFlamesMirrored) {
    for (u32 k = 0; k < 4; ++k) record.particleName[k].Assign("zoruv");
    for (u32 s = 0; s < HudNames::kLayoutSlots; ++s)
        for (u32 k = 0; k < 4; ++k) record.particleOffset[s][k] = SVec4{{f32(k), 0.0f, 0.0f, 1.0f}};
    StartHighways(1);
    CHUDCatcherView& v = catcher->GetView(0);
    Frames(1);
    ASSERT_FALSE(v.IsHeldNotePositionsDirty());
    auto places = [&] {
        std::vector<f32> x;
        for (i32 id = 7; id <= 9; ++id) {
            f32 p[3];
            Position(v.FindEffect(1, id), p);
            x.push_back(p[0]);
        }
        return x;
    };
    EXPECT_EQ(places(), (std::vector<f32>{0.0f, 1.0f, 2.0f}));
    Player()->SetGrip(1);
    CEventDataPlayer handedness;
    PostForPlayer(CatcherOwnerEvents::kHandedness, handedness);
    EXPECT_TRUE(v.IsHeldNotePositionsDirty());
    EXPECT_FALSE(catcher->GetView(1).IsHeldNotePositionsDirty()) << "only the player's own view";
    Frames(1);
    EXPECT_FALSE(v.IsHeldNotePositionsDirty());
    EXPECT_EQ(places(), (std::vector<f32>{2.0f, 1.0f, 0.0f}));
}

// An archive reload while the player keeps its render slot (its unload
// deactivates the view, its load makes the flames anew at their lanes'
// places): no slot change follows, yet a flipped player's flames are back
// at the mirrored lanes the next frame.
TEST_F(VantaEffectsTest, HeldNoteFlamesMadeByAReloadFollowTheGrip) {
    for (u32 s = 0; s < HudNames::kLayoutSlots; ++s)
        for (u32 k = 0; k < 4; ++k) record.particleOffset[s][k] = SVec4{{f32(k), 0.0f, 0.0f, 1.0f}};
    StartHighways(1);
    CHUDCatcherView& v = catcher->GetView(0);
    auto places = [&] {
        std::vector<f32> x;
        for (i32 id = 7; id <= 9; ++id) {
            f32 p[3] = {-1, -1, -1};
            if (Pointer<CParticleSystemInstance> e = v.FindEffect(1, id)) Position(e, p);
            x.push_back(p[0]);
        }
        return x;
    };
    struct SCase {
        i32 grip;
        std::vector<f32> x;
    };
    const SCase cases[] = {{1, {2.0f, 1.0f, 0.0f}}, {0, {0.0f, 1.0f, 2.0f}}};
    for (const SCase& c : cases) {
        Player()->SetGrip(c.grip);
        CEventDataPlayer handedness;
        PostForPlayer(CatcherOwnerEvents::kHandedness, handedness);
        Frames(1);
        ASSERT_EQ(places(), c.x) << "grip " << c.grip << " before the reload";
        const i32 slot = hud->GetRenderSlots().m_aiSlots[0];
        v.LockedDeactivate();
        v.Load();
        Frames(1);
        ASSERT_EQ(hud->GetRenderSlots().m_aiSlots[0], slot) << "the slot stays the player's";
        EXPECT_EQ(places(), c.x) << "grip " << c.grip << " after the reload";
        EXPECT_FALSE(v.IsHeldNotePositionsDirty());
    }
}

namespace {
// The HUD's heaps of a shipped memory map, alone (the engine's other heaps
// would take over the test's own allocations), registered for the HUD to
// look up by name.
class ShippedHUDHeapsTest : public VantaEffectsTest {
protected:
    void LoadHUDHeaps(const char* file) {
        m_pManager = HeapManager::Instance();
        if (!m_pManager) {
            m_pManager = HeapManager::Create();
            m_bOwnManager = true;
        }
        ASSERT_NE(m_pManager, nullptr);
        std::ifstream in(std::string(ENGINE_SOURCE_DIR) + "/data/bundle/system/" + file);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(text.empty()) << file;
        // "Default" keeps the shared GPU heap's records; the two HUD heaps
        // come with the role heaps nested in them.
        std::string doc = "<MemoryMap>";
        std::smatch found;
        const char* const pools[] = {"<Pool id=\"Default\"[^>]*/>", "<Pool id=\"HUD\"[^>]*[^/]>[\\s\\S]*?</Pool>",
                                     "<Pool id=\"HUDGPU\"[^>]*[^/]>[\\s\\S]*?</Pool>"};
        for (const char* pool : pools) {
            ASSERT_TRUE(std::regex_search(text, found, std::regex(pool))) << file << ": " << pool;
            doc += found.str();
        }
        doc += "</MemoryMap>";
        std::vector<char> buffer(doc.begin(), doc.end());
        buffer.push_back(0);
        m_map.LoadText(buffer.data());
    }
    void TearDown() override {
        VantaEffectsTest::TearDown();
        // A block still held in one of the map's heaps would be freed after
        // the heap went: keep the heaps (and fail) rather than corrupt.
        bool empty = true;
        for (const char* name : m_names)
            if (IAllocPool* h = Find(name)) empty = empty && h->GetLiveAllocations() == 0;
        EXPECT_TRUE(empty) << "nothing of the HUD outlives it in the role heaps";
        if (!empty) return;
        m_map.Clear(false);
        if (m_bOwnManager) HeapManager::Destroy();
    }
    IAllocPool* Find(const char* name) const { return m_pManager ? m_pManager->FindHeap(name) : nullptr; }
    static std::string Named(const char* format, i32 role) {
        char name[48];
        std::snprintf(name, sizeof name, format, role);
        return name;
    }

    CMemoryMap m_map{Mem::DefaultHeap()};
    std::vector<const char*> m_names;
    HeapManager* m_pManager = nullptr;
    bool m_bOwnManager = false;
};

constexpr const char* kRoleHeaps[] = {"HUD (Role %d)", "HUDGPU (Role %d)", "HUDInstanceGPU%d", "VantaPowerGPU (Role %d)"};
}  // namespace

// Both tiers' maps give each guitar role the four heaps the HUD looks up for
// it, carved from the HUD's shared heap of its kind and spilling into it when
// full.
TEST_F(ShippedHUDHeapsTest, BothMapsGiveEachRoleItsFourHeapsBackedByTheShared) {
    for (const char* file : {"memorymap.xml", "memorymaplow.xml"}) {
        SCOPED_TRACE(file);
        LoadHUDHeaps(file);
        IAllocPool* shared = Find("HUD");
        IAllocPool* sharedGpu = Find("HUDGPU");
        ASSERT_NE(shared, nullptr);
        ASSERT_NE(sharedGpu, nullptr);
        for (i32 role = 1; role <= 2; ++role) {
            for (const char* format : kRoleHeaps) {
                const std::string name = Named(format, role);
                auto* heap = dynamic_cast<CHeap*>(Find(name.c_str()));
                ASSERT_NE(heap, nullptr) << name;
                EXPECT_GE(heap->GetSize(), 128u * 1024u) << name;
                IAllocPool* parent = format == kRoleHeaps[0] ? shared : sharedGpu;
                EXPECT_EQ(heap->GetOverflowHeap(), parent) << name;
                EXPECT_TRUE(parent->Owns(reinterpret_cast<void*>(heap->GetBase()))) << name << " is carved from it";
            }
        }
        // A request larger than a role's heap still succeeds, from the shared one.
        IAllocPool* role = Find("HUD (Role 1)");
        const size_t held = shared->GetLiveAllocations();  // the role heaps' regions
        void* big = role->Alloc(role->GetSize() + 1024, 16, 0, 0, nullptr);
        ASSERT_NE(big, nullptr);
        EXPECT_FALSE(role->Owns(big));
        EXPECT_TRUE(shared->Owns(big));
        role->Free(big, 0, 0, nullptr);
        EXPECT_EQ(shared->GetLiveAllocations(), held);
        m_map.Clear(false);
    }
}

// With the shipped heaps registered, each role's activation and its shipped
// vanta power's effects land in that role's own heaps, not in the other
// role's, and fit them.
TEST_F(ShippedHUDHeapsTest, EachRolesHighwayLoadsAndEffectsLandInItsOwnHeaps) {
    // The shipped power's detail file from the bundle, its systems from its
    // staged archive.
    SNativeFilesystemDesc desc;
    desc.tBasePath.Assign((std::string(ENGINE_BINARY_DIR) + "/bundle").c_str());
    CNativeFilesystem::Create(m_fsm.get(), "/", desc, 60, nullptr);
    power->loaded = 0;
    config->LoadVantaPowerHUDFile(*power);
    ASSERT_EQ(power->loaded, 1u) << power->id.c_str();
    std::string id = power->id.c_str();
    for (char& c : id) c = char(std::tolower(u8(c)));
    for (u32 k = 0; k < kVantaEffects; ++k) {
        const std::string name = power->particleName[k].c_str();
        ASSERT_FALSE(name.empty()) << k;
        std::string file = std::string(ENGINE_BINARY_DIR) + "/hud_stage/vantapowers/" + id + "/" + name;
        for (size_t i = file.size() - name.size(); i < file.size(); ++i) file[i] = char(std::tolower(u8(file[i])));
        std::ifstream in(file);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_TRUE(particles->LoadSystemFromMemory(name.c_str(), text.data(), u32(text.size()))) << file;
    }
    // A first session grows what lives for the process (the event tables)
    // on the shared heaps; the second runs on the shipped heaps.
    StartHighways(2);
    ArchiveLoaded(0, 2);
    ArchiveLoaded(1, 2);
    hud->Deactivate();
    LoadHUDHeaps("memorymap.xml");
    if (HasFatalFailure()) return;
    m_names = {"HUD (Role 1)", "HUD (Role 2)", "HUDInstanceGPU1", "HUDInstanceGPU2", "VantaPowerGPU (Role 1)",
               "VantaPowerGPU (Role 2)"};
    hud->Activate();
    Frames(2);
    ArchiveLoaded(0, 2);
    ArchiveLoaded(1, 2);
    for (i32 role = 1; role <= 2; ++role) {
        SCOPED_TRACE(role);
        ASSERT_EQ(guitar->GetView(role - 1).GetEffectCount(2), 7u);
        for (const char* format : {"HUD (Role %d)", "HUDInstanceGPU%d", "VantaPowerGPU (Role %d)"}) {
            const std::string name = Named(format, role);
            IAllocPool* heap = Find(name.c_str());
            ASSERT_NE(heap, nullptr) << name;
            EXPECT_GT(heap->GetLiveAllocations(), 0u) << name;
            EXPECT_LT(heap->GetPeakUsedBytesWithOverhead(), heap->GetSize()) << name << ": nothing spilled";
        }
        // The list-0 effects of this role sit in its instance heap.
        const Pointer<CParticleSystemInstance> drop = guitar->GetView(role - 1).FindEffect(0, 4);
        ASSERT_NE(drop, nullptr);
        EXPECT_TRUE(Find(Named("HUDInstanceGPU%d", role).c_str())->Owns(drop.Get()));
        EXPECT_FALSE(Find(Named("HUDInstanceGPU%d", 3 - role).c_str())->Owns(drop.Get()));
        const Pointer<CParticleSystemInstance> power = Effect(40, role - 1);
        ASSERT_NE(power, nullptr);
        EXPECT_TRUE(Find(Named("VantaPowerGPU (Role %d)", role).c_str())->Owns(power.Get()));
        EXPECT_FALSE(Find(Named("VantaPowerGPU (Role %d)", 3 - role).c_str())->Owns(power.Get()));
    }
}

// Two highways on screen: the activation plays the multiplayer forms and the
// plectrum, and lets the ready effects' live particles run out.
TEST_F(VantaEffectsTest, APowerActivatedWithTwoHighwaysShownPlaysTheMultiplayerForms) {
    StartHighways(2);
    ArchiveLoaded(0, 2);
    ASSERT_EQ(guitar->GetLastHighwayCount(), 2);
    CEventDataGuitarPlayer ready;
    PostForPlayer(GuitarOwnerEvents::kVantaPowerReady, ready);
    for (i32 id : {42, 44}) {
        ASSERT_TRUE(Enabled(2, id)) << id;
        Effect(id)->Update(0.1f);
        ASSERT_GT(Effect(id)->GetTotalLive(), 0u) << "the ready effect " << id << " has burst";
    }
    CEventDataGuitarPlayerVantaPower on;
    PostForPlayer(GuitarOwnerEvents::kVantaPowerActivated, on);
    EXPECT_TRUE(Enabled(2, 41)) << "VantaPowerMultiplayer";
    EXPECT_TRUE(Enabled(2, 46)) << "VantaPowerDonutMultiplayer";
    EXPECT_TRUE(Enabled(2, 43)) << "VantaPowerPlectrum";
    EXPECT_FALSE(Enabled(2, 40));
    EXPECT_FALSE(Enabled(2, 45));
    for (i32 id : {42, 44}) {
        EXPECT_FALSE(Enabled(2, id)) << "the ready effect " << id << " stops";
        EXPECT_GT(Effect(id)->GetTotalLive(), 0u) << "and keeps its particles " << id;
    }
}

// A highway coming on or starting to leave stops the other role's plectrum
// and donut; a highway gone resets its own lists.
TEST_F(VantaEffectsTest, AHighwaysActivationEventsStopTheOtherViewsEffects) {
    StartHighways(2);
    ArchiveLoaded(0, 2);
    ArchiveLoaded(1, 2);
    auto lightAll = [&] {
        for (i32 view = 0; view < 2; ++view)
            for (i32 id : {43, 45, 46}) {
                guitar->GetView(view).TriggerEffect(2, id, true);
                ASSERT_TRUE(Enabled(2, id, view)) << view << " " << id;
            }
    };
    auto post = [&](const char* name, i32 index) {
        CEventDataGuitarPlayer g;
        g.m_iGuitarIndex = index;
        Post(name, g);
    };
    struct SCase {
        const char* event;
        i32 index;
        bool lit[2][3];  // views 0 and 1; effects 43, 45, 46
    };
    const SCase cases[] = {
        {HighwayEvents::kActivated, 0, {{true, true, true}, {false, false, true}}},
        {HighwayEvents::kActivated, 1, {{false, false, true}, {true, true, true}}},
        {HighwayEvents::kDeactivationStarted, 0, {{true, true, true}, {false, true, false}}},
        {HighwayEvents::kDeactivationStarted, 1, {{false, true, false}, {true, true, true}}},
        {HighwayEvents::kDeactivated, 1, {{true, true, true}, {false, false, false}}},
        {HighwayEvents::kActivated, -1, {{true, true, true}, {true, true, true}}},
        {HighwayEvents::kActivated, 2, {{true, true, true}, {true, true, true}}},
    };
    for (const SCase& c : cases) {
        lightAll();
        post(c.event, c.index);
        const i32 ids[3] = {43, 45, 46};
        for (i32 view = 0; view < 2; ++view)
            for (u32 k = 0; k < 3; ++k)
                EXPECT_EQ(Enabled(2, ids[k], view), c.lit[view][k])
                    << c.event << " for index " << c.index << ": view " << view << " effect " << ids[k];
    }
}

// The lens flare of a streak reached plays on high-tier devices only; the
// streak flash starts on every device.
TEST_F(VantaEffectsTest, AStreakReachedFlaresOnlyOnAHighTierDevice) {
    StartHighways(1);
    ASSERT_NE(guitar->GetView(0).FindEffect(0, 0), nullptr) << "made on the high-tier device";
    const struct {
        u32 tier;
        bool flare;
    } cases[] = {{2, false}, {3, true}, {1, false}};
    for (const auto& c : cases) {
        game.tier = c.tier;
        guitar->GetView(0).StopEffect(0, 0, true);
        SHighwayFlash& streak = guitar->GetView(0).Flash(CHUDGuitarHighwayView::kStreakFlash);
        streak.Reset();
        CEventDataGuitarPlayer reached;
        PostForPlayer(GuitarOwnerEvents::kStreakReached, reached);
        EXPECT_EQ(streak.state, SHighwayFlash::kStartOnce) << "tier " << c.tier;
        EXPECT_EQ(Enabled(0, 0), c.flare) << "tier " << c.tier;
    }
    game.tier = 3;
}

// A role's highway archive announced again while the views are loaded: no
// second load (the effect lists keep their one set), each owner still
// announces its kind, and a view whose player is not active is reset.
TEST_F(VantaEffectsTest, AnArchiveLoadedAgainLoadsNothingAnnouncesAndResetsAnInactiveRole) {
    StartHighways(1);
    CHUDGuitarHighwayView& v = guitar->GetView(0);
    ASSERT_TRUE(v.IsLoaded());
    const u32 effects = v.GetEffectCount(0);
    ASSERT_GT(effects, 0u);
    const u32 catcherEffects = catcher->GetView(0).GetEffectCount(1);
    CEventDataHUDGuitarArchive archive;
    archive.m_szArchiveName.Assign("Standard");
    archive.m_iRole = 0;
    struct SCase {
        bool active;
        i32 state;
    };
    const SCase cases[] = {{true, CHUDFadeTimer::kSettled}, {false, CHUDFadeTimer::kNeverShown}};
    for (const SCase& c : cases) {
        if (!c.active) {
            Player()->Deactivate();
            EventManager::Instance().Dispatch();
        }
        v.Fade().m_iState = CHUDFadeTimer::kSettled;
        CHUDEventLog log({HighwayOwnerEvents::kViewLoaded});
        // The pair the archive view posts: the request binds the role's
        // record, the load finds it bound.
        Post(HighwayOwnerEvents::kArchiveLoadRequested, archive);
        ASSERT_NE(hud->GetViewAs<CHUDGuitarDataView>(HUD_VIEW_GUITAR_DATA)->GetRoleBinding(0), nullptr);
        Post(HighwayOwnerEvents::kArchiveLoaded, archive);
        EXPECT_EQ(v.GetEffectCount(0), effects) << "active " << c.active << ": loaded once";
        EXPECT_EQ(catcher->GetView(0).GetEffectCount(1), catcherEffects) << "active " << c.active;
        EXPECT_EQ(log.Count(HighwayOwnerEvents::kViewLoaded), 3u) << "active " << c.active;
        EXPECT_EQ(v.Fade().m_iState, c.state) << "active " << c.active;
    }
    // The control: an unloaded view does load from the same pair.
    v.LockedDeactivate();
    ASSERT_FALSE(v.IsLoaded());
    Post(HighwayOwnerEvents::kArchiveLoadRequested, archive);
    Post(HighwayOwnerEvents::kArchiveLoaded, archive);
    EXPECT_TRUE(v.IsLoaded());
    EXPECT_EQ(v.GetEffectCount(0), effects);
}

// Hidden catchers draw no model, but the lanes' effects still play.
TEST_F(TouchCatcherTest, HiddenCatchersDrawNoModelWhileTheLaneEffectsPlay) {
    GameConfig::Get()->HideGuitarCatchers = 1;
    CEventDataPlayerTouchInput touch;
    touch.m_uTouchMask = 0x2;
    PostForPlayer(CatcherOwnerEvents::kGoodTouch, touch);
    EXPECT_TRUE(On(1, 33)) << "the success glow of lane 1";
    View().StopEffect(1, 36, true);
    View().PlayLaneEffect(0, 36, 0.0f, 0.0f);
    EXPECT_TRUE(On(1, 36)) << "a lane effect played directly";
    EXPECT_FALSE(View().DrawUnpressedModel(0));
    EXPECT_FALSE(View().DrawPressedModel(0, 0, 1.0f, true));
    GameConfig::Get()->HideGuitarCatchers = 0;
    EXPECT_TRUE(View().DrawUnpressedModel(0));
}

// A render-slot change resets the effects of every highway not shown on a
// slot and keeps those of a shown one; the catcher owner marks the held-note
// places of each role a slot holds for re-placing.
TEST_F(VantaEffectsTest, ARenderSlotChangeResetsTheEffectsOfHighwaysNotShown) {
    StartHighways(1);
    CHUDGuitarHighwayView& v = guitar->GetView(0);
    ASSERT_NE(v.FindEffect(0, 4), nullptr);
    ASSERT_FALSE(catcher->GetView(0).IsHeldNotePositionsDirty()) << "placed by the last frame";
    ASSERT_FALSE(catcher->GetView(1).IsHeldNotePositionsDirty());
    struct SCase {
        const char* event;
        f32 fade;
        bool kept;
    };
    const SCase cases[] = {{HUDSystemEvents::kSlotAssigned, 1.0f, true},
                           {HUDSystemEvents::kSlotUnassigned, 1.0f, true},
                           {HUDSystemEvents::kSlotAssigned, 0.0f, false},
                           {HUDSystemEvents::kSlotUnassigned, 0.0f, false}};
    for (const SCase& c : cases) {
        v.TriggerEffect(0, 4, true);
        ASSERT_TRUE(Enabled(0, 4));
        v.Fade().m_fValue = c.fade;
        EventManager::Instance().Post(CEventName(c.event), EventArgNone);
        EXPECT_EQ(Enabled(0, 4), c.kept) << c.event << " fade " << c.fade;
        EXPECT_TRUE(catcher->GetView(0).IsHeldNotePositionsDirty()) << c.event;
        EXPECT_FALSE(catcher->GetView(1).IsHeldNotePositionsDirty()) << "no slot holds index 1";
        Frames(1);
    }
}

// A lane held for several frames starts its neutral glow on the first frame
// only: stopped after it, the glow stays off while the lane stays raised.
TEST_F(TouchCatcherTest, ALaneTouchedForSeveralFramesStartsItsGlowOnce) {
    Settings().HUDSharedCatcherRaiseSpeedRatio = 1.0f;
    auto* input = hud->GetViewAs<CHUDGuitarInputView>(HUD_VIEW_GUITAR_INPUT);
    ASSERT_NE(input, nullptr);
    auto& record = const_cast<SGuitarPlayerInput&>(input->GetInput(0));
    record = SGuitarPlayerInput{};
    record.Hold(2);
    hud->Update(1.0f / 60.0f);
    catcher->Render();
    ASSERT_TRUE(On(1, 38)) << "the first frame of the touch";
    View().StopEffect(1, 38, true);
    for (int frame = 0; frame < 5; ++frame) {
        hud->Update(1.0f / 60.0f);
        catcher->Render();
        ASSERT_GT(catcher->GetLaneRaise(0, 2), 0.0f);
        EXPECT_FALSE(On(1, 38)) << "held frame " << frame;
    }
    record = SGuitarPlayerInput{};
}
