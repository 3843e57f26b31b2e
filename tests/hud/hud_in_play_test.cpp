// The game drives the real HUD system through its access functions: no
// system, nothing happens; once made, readiness lets the session activate
// it, the frame's update assigns the highway slots, and the session's end
// takes it down.
#include "core/resource/resource_registry.h"
#include "game/rules/hud_access.h"
#include "render/particle/particle_manager.h"
#include "tests/hud/hud_fixture.h"

namespace {

class HUDInPlayTest : public HUDContentTest {
protected:
    // The access layer's system and factory outlast the test object, so both are dropped here,
    // which also covers a test that an ASSERT ended early. The system goes before the factory and
    // the base fixture's own teardown.
    void TearDown() override {
        HUDAccess::DestroyHUDSystem();
        HUDAccess::SetFactory(nullptr);
        HUDContentTest::TearDown();
    }
    // The payload lives in this call's frame and is gone when the helper returns. The slot itself
    // changes at a later update, not here.
    static void Highway(const char* event, CPlayer* player) {
        CEventDataPlayer p(player->GetPlayerIndex(), player);
        EventManager::Instance().Post(CEventName(event), SEventArg::Payload(&p, 5));
    }
    CHUDEventLog log{{HUDSystemEvents::kSlotAssigned, HUDSystemEvents::kActivated, HUDSystemEvents::kDeactivated}};
};

}  // namespace

TEST_F(HUDInPlayTest, WithoutASystemTheCallsDoNothing) {
    EXPECT_FALSE(HUDAccess::AreGuitarHUDsReady());
    EXPECT_FALSE(HUDAccess::IsGuitarHUDActive());
    HUDAccess::ActivateHUD();
    HUDAccess::UpdateHUD(0.016f);
    HUDAccess::RenderHUD();
    HUDAccess::ResetHUDSession();
    HUDAccess::DeactivateHUD();
    EXPECT_FALSE(HUDAccess::CreateHUDSystem()) << "no factory installed";
    EXPECT_TRUE(log.Names().empty());
}

TEST_F(HUDInPlayTest, TheSessionActivatesUpdatesAndTakesDownTheRealSystem) {
    HUDAccess::SetFactory(&CHUDSystem::Make);
    ASSERT_TRUE(HUDAccess::CreateHUDSystem());
    CHUDSystem* hud = CHUDSystem::Get();
    ASSERT_NE(hud, nullptr);
    EXPECT_EQ(HUDAccess::GetHUDSystem(), hud);
    EXPECT_EQ(hud->GetView(HUD_VIEW_ARCHIVE) != nullptr, true) << "initialised on creation";
    CPlayer* guitarist = AddGuitarist(0);
    // One guitar HUD in use and its highway not loaded: not ready yet.
    hud->SetGuitarHUDCount(1);
    EXPECT_FALSE(HUDAccess::AreGuitarHUDsReady());
    hud->SetGuitarHUDCount(0);
    EXPECT_TRUE(HUDAccess::AreGuitarHUDsReady()) << "none in use: the idle render frame decides";
    // An event posted before activation is lost, not kept for later: the update below leaves slot
    // 0 at -1, and the same event has to be posted again after ActivateHUD.
    Highway(HUDSystemEvents::kHighwayActivated, guitarist);
    HUDAccess::UpdateHUD(0.016f);
    EXPECT_EQ(hud->GetRenderSlots().m_aiSlots[0], -1) << "not active yet: nothing listens";
    HUDAccess::ActivateHUD();
    EXPECT_TRUE(hud->IsRunning());
    // The guitar counts as active once the shown input is set; without this the update would
    // assign slot 0 but kActivated would not follow.
    hud->SetHUDShown(1);
    Highway(HUDSystemEvents::kHighwayActivated, guitarist);
    HUDAccess::UpdateHUD(0.016f);
    HUDAccess::RenderHUD();
    EXPECT_EQ(hud->GetRenderSlots().m_aiSlots[0], 0);
    EXPECT_TRUE(HUDAccess::IsGuitarHUDActive());
    EXPECT_EQ(log.Names(), (std::vector<std::string>{HUDSystemEvents::kSlotAssigned, HUDSystemEvents::kActivated}));
    // The session's reset takes back the active count but not the active flag, so the system keeps
    // running until DeactivateHUD.
    HUDAccess::ResetHUDSession();
    EXPECT_FALSE(HUDAccess::IsGuitarHUDActive()) << "the session's reset counts again";
    EXPECT_TRUE(hud->IsRunning()) << "and keeps the flags";
    HUDAccess::DeactivateHUD();
    EXPECT_FALSE(hud->IsRunning());
    EXPECT_EQ(hud->GetRenderSlots().m_aiSlots[0], -1);
    HUDAccess::DestroyHUDSystem();
    EXPECT_EQ(CHUDSystem::Get(), nullptr);
}

TEST_F(HUDInPlayTest, MakingTheSystemEmptiesTheGamesParticleInstances) {
    Pointer<CParticleManager> particles = CParticleManager::Create();
    const char kText[] = "<ParticleSystem><Class Type=\"CParticleEmitterTemplate\"></Class></ParticleSystem>";
    ASSERT_TRUE(particles->LoadSystemFromMemory("fx/left_over", kText, sizeof(kText) - 1));
    Pointer<CParticleSystemInstance> leftOver = particles->CreateInstance("fx/left_over", {0, 0, 0, 1}, 0);
    ASSERT_TRUE(leftOver);
    ASSERT_EQ(particles->GetGameInstanceCount(), 1u);
    HUDAccess::SetParticleManager(particles.Get());
    // The particle manager is set but the factory is not, so creation fails and the left-over
    // instance stays counted.
    EXPECT_FALSE(HUDAccess::CreateHUDSystem());
    EXPECT_EQ(particles->GetGameInstanceCount(), 1u) << "no system made: nothing is reset";
    HUDAccess::SetFactory(&CHUDSystem::Make);
    ASSERT_TRUE(HUDAccess::CreateHUDSystem());
    // The count falls to 0 while leftOver still holds the instance, so it follows what the manager
    // lists for the game and not the instance's lifetime.
    EXPECT_EQ(particles->GetGameInstanceCount(), 0u);
    // The access layer was given a plain pointer, so it is cleared before this test releases the
    // manager.
    HUDAccess::SetParticleManager(nullptr);
    leftOver.Reset();
    particles.Reset();
    ResourceRegistry::Instance().Update();
}
