// What the powers' commands reach outside the play rules: the HUD's highway
// speed, the player's difficulty report, the other players' option.
#include "game/config/game_config.h"
#include "game/config/guitar_config.h"
#include "game/payload/payload_cast.h"
#include "game/rules/vanta/vanta_power.h"
#include "game/session/game_time.h"
#include "game/session/player_data.h"
#include "game/types/gameplay_registration.h"
#include "game/types/rules_unit.h"
#include "tests/hud/hud_fixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Runs vanta power commands created by name and checks their effects on a HUD view and on the
// difficulty events. Make binds each command to args, which points at params and record, so these
// members must outlive the commands; the player index in params picks whose power it is. The
// commands reach the HUD through a hook that an active view installs and its deactivation removes.
// The guitarist has menu difficulty 1 and difficulty 3, so a speed taken at the wrong one shows.
class PowerLinks : public HUDEventsTest {
protected:
    void SetUp() override {
        HUDEventsTest::SetUp();
        GameplayRegistration::EnsureRegistered();
        GameConfig::Create()->SetDefaults();
        GuitarConfig::Create();
        guitarist = AddGuitarist(0);
        guitarist->SetMenuDifficulty(1);
        guitarist->SetDifficulty(3, true);
        params.m_iPlayerIndex = 0;
        params.m_pPlayers = players;
        args.m_pParams = &params;
        args.m_pOwner = &record;
    }
    void TearDown() override {
        VantaPowerHooks::SetPrimaryUserQuery(nullptr);
        GuitarConfig::Destroy();
        GameConfig::Destroy();
        HUDEventsTest::TearDown();
    }
    template <typename T>
    std::unique_ptr<T> Make(const char* name) {
        IObject* o = TypeRegistry::Create(name);
        T* t = dynamic_cast<T*>(o);
        EXPECT_NE(t, nullptr) << name;
        // An object of another type is freed here, since no unique_ptr will own it; deleting null
        // does nothing.
        if (!t) delete o;
        if (t) t->Bind(&args, SVantaBindArgs::kTag);
        return std::unique_ptr<T>(t);
    }

    CPlayer* guitarist = nullptr;
    CEquipableItemInitParams params;
    CVantaPowerData record;
    SVantaBindArgs args;
};

TEST_F(PowerLinks, TheSpeedCommandsMoveTheHUDsHighwaySpeedAndResetIt) {
    link.chartState = IHUDGameLink::kChartUsable;
    link.speeds[1] = 2.0f;
    link.speeds[3] = 3.0f;
    auto set = Make<CTransitionCommand_SetHighwaySpeedMultiplier>("CTransitionCommand_SetHighwaySpeedMultiplier");
    auto reset = Make<CTransitionCommand_ResetHighwaySpeedMultiplier>("CTransitionCommand_ResetHighwaySpeedMultiplier");
    ASSERT_TRUE(set && reset);
    // The lists are indexed by difficulty. Only entry 3, the player's, has the wanted values; a 9
    // picked up from another entry would miss the target or the timing below.
    for (u32 d = 0; d < 5; ++d) {
        set->m_increaseHighwaySpeed.PushBack(d == 3 ? 1.5f : 9.0f);
        set->m_lerpValue.PushBack(d == 3 ? 0.75f : 9.0f);
    }
    // No view is active yet, so the command has to do without the hook.
    set->Execute();
    EXPECT_EQ(VantaPowerHooks::GetHighwaySpeed(), nullptr);

    CHUDCustomGuitarView view;
    view.Initialise();
    view.Activate();
    view.Reset();
    ASSERT_FLOAT_EQ(view.GetSpeed(0), 2.0f) << "the menu difficulty's speed";
    ASSERT_NE(VantaPowerHooks::GetHighwaySpeed(), nullptr) << "the HUD installs its speeds";
    // At Hard: 2 -> 3 at 0.75 a second takes 4/3 s.
    set->Execute();
    EXPECT_TRUE(view.IsTransitionActive(0));
    view.Update(2.0f / 3.0f);
    EXPECT_NEAR(view.GetSpeed(0), 2.5f, 1e-4f);
    // Another second at 0.75 would take 2.5 to 3.25, so the view has to stop at the target 3 and
    // end the transition.
    view.Update(1.0f);
    EXPECT_FLOAT_EQ(view.GetSpeed(0), 3.0f);
    EXPECT_FALSE(view.IsTransitionActive(0));

    // Changed after the view took its first speeds, so the reset must ask again, and the new value
    // applies with no Update in between.
    link.speeds[3] = 2.25f;
    reset->Execute();
    EXPECT_FLOAT_EQ(view.GetSpeed(0), 2.25f) << "the track's speed at the player's difficulty";
    view.Deactivate();
    EXPECT_EQ(VantaPowerHooks::GetHighwaySpeed(), nullptr);
}

// Back to the menu difficulty: reported at once unless it waits for the far
// end of the highway.
TEST_F(PowerLinks, ResetToMenuDifficultyReportsAChangeDueNowAtOnce) {
    CreateGameTimeRecord();
    int reports = 0;
    // Holds a pointer to the count, so the loop can zero reports while the subscription stays in
    // place.
    struct SCounter {
        int* n;
        void On(u32, u32, u32, uptr) { ++*n; }
    } counter{&reports};
    EventManager::Instance().Subscribe("EVENT_PLAYER_CHANGED_DIFFICULTY", EventDelegate(&counter, &SCounter::On));
    // A second guitarist has no menu difficulty.
    CPlayer* second = AddGuitarist(1);
    second->SetDifficulty(3, true);
    second->Find<CPlayerDataDifficulty>()->m_iMenuDifficultyLevel = -1;
    ASSERT_EQ(second->GetMenuDifficulty(), -1);
    struct SCase {
        i32 activation;
        i32 player;
        int reports;
    } cases[] = {{EVantaPowerGemActivationTimeImmediate, 0, 1},
                 {EVantaPowerGemActivationTimeHighwayViewFuture, 0, 0},
                 {EVantaPowerGemActivationTimeImmediate, 1, 0}};
    for (const SCase& c : cases) {
        params.m_iPlayerIndex = c.player;
        reports = 0;
        auto command = Make<CTransitionCommand_ResetToMenuDifficulty>("CTransitionCommand_ResetToMenuDifficulty");
        ASSERT_NE(command, nullptr);
        command->m_eActivationTime = c.activation;
        command->Enter();
        command->Execute();
        // The second run must add no report: an immediate change is counted once.
        command->Execute();
        EXPECT_EQ(reports, c.reports) << c.activation << " " << c.player;
        EXPECT_TRUE(command->m_bFlag) << "done in every case";
    }
    // Takes out the same object and method pair while counter still exists, since the manager
    // outlives this local.
    EventManager::Instance().Unsubscribe("EVENT_PLAYER_CHANGED_DIFFICULTY", EventDelegate(&counter, &SCounter::On));
    DestroyGameTimeRecord();
}

}  // namespace
