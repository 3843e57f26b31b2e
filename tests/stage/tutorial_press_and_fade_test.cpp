// The concert's tutorial press of player 0's first game control, and the
// loading screen's own fade.
#include "game/front/control_maps.h"
#include "game/front/player_setup.h"
#include "game/services/game_data.h"
#include "input/input_manager.h"
#include "input/ios/guitar_ios.h"
#include "input/user_ports.h"
#include "stage_fixture.h"

#include <memory>

namespace {

constexpr u32 kUser = 31;
i32 Primary() { return i32(kUser); }

class TutorialPress : public StageTest {
protected:
    void SetUp() override {
        StageTest::SetUp();
        SInputManagerDesc desc;
        ASSERT_NE(InputManager::Create(&desc), nullptr);
        CGuitarPlugin_iOS::Get();
        InputManager::Get()->InitialisePlugins();
        ports = std::make_unique<CUserPorts>();
        ports->Build();
        ASSERT_TRUE(ports->OnUserSignedIn(kUser));
        setup = std::make_unique<CPlayerSetupState>(ports.get(), &Primary);
        data = std::make_unique<CGameData>();
        ASSERT_NE(data->GetGameDataBlock(), nullptr);
    }
    void TearDown() override {
        data.reset();
        setup.reset();
        if (ports) ports->Shutdown();
        ports.reset();
        InputManager::Destroy();
        StageTest::TearDown();
    }
    const SButton& Control0() { return setup->GetGameControlMap(0)->m_aButtons[0]; }

    std::unique_ptr<CUserPorts> ports;
    std::unique_ptr<CPlayerSetupState> setup;
    std::unique_ptr<CGameData> data;
};

// Only a tutorial with a request presses the control, once: pressed unless
// it was held already; the request is then cleared.
TEST_F(TutorialPress, ATutorialsRequestPressesPlayerZerosFirstControlOnce) {
    struct SCase {
        bool tutorial;
        u32 request;
        bool heldBefore;
        bool pressed;
        bool held;
        u32 requestAfter;
    };
    const SCase cases[] = {
        {true, 1, false, true, true, 0},   {true, 7, true, false, true, 0}, {true, 0, false, false, false, 0},
        {false, 1, false, false, false, 1},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "tutorial " << c.tutorial << " request " << c.request << " held "
                                        << c.heldBefore);
        CGameModeViredArozaz mode(Launch(0, c.tutorial));
        CPersistentGameData* persistent = data->GetGameDataBlock();
        persistent->SetControlMapResetRequest(c.request);
        // Fresh frames of the map: the last case's press is released, then gone.
        InputManager::Get()->Update(1.0f / 60.0f);
        InputManager::Get()->Update(1.0f / 60.0f);
        ASSERT_NE(setup->GetGameControlMap(0), nullptr);
        ASSERT_EQ(Control0().m_uFlags, 0u);
        if (c.heldBefore) {
            setup->GetGameControlMap(0)->m_aButtons[0].m_uFlags = BUTTON_HELD;
        }
        mode.ApplyControlMapReset();
        EXPECT_EQ(Control0().IsPressed(), c.pressed);
        EXPECT_EQ(Control0().IsHeld(), c.held);
        EXPECT_FALSE(Control0().IsReleased());
        EXPECT_EQ(Control0().m_fValue, c.held ? 1.0f : 0.0f);
        EXPECT_EQ(persistent->GetControlMapResetRequest(), c.requestAfter);
        EXPECT_EQ(setup->GetGameControlMap(0)->m_aButtons[1].m_fValue, 0.0f) << "only the first control";
    }
}

class LoadingFade : public StageTest {};

// The loading screen's fade is opaque black from its start to its end; with
// no video target to draw into it has no layer of its own.
TEST_F(LoadingFade, ItIsOpaqueWhileTheScreenIsUpAndClearAfter) {
    CStepTicks ticks;
    CStageLoadingScreen screen(&ticks);
    EXPECT_EQ(screen.GetFade().GetAlpha(), 0.0f);
    screen.Begin();
    EXPECT_EQ(screen.GetFade().GetAlpha(), 1.0f);
    EXPECT_EQ(screen.GetFade().GetLayer(), nullptr);
    ticks.Advance(1.0);
    EXPECT_TRUE(screen.Update(nullptr));
    EXPECT_EQ(screen.GetFade().GetAlpha(), 1.0f);
    screen.SubmitFade();  // nothing to submit into
    screen.End();
    EXPECT_EQ(screen.GetFade().GetAlpha(), 0.0f);
}

}  // namespace
