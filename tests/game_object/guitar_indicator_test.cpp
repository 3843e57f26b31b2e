// The player set-up's guitar indicators on the two guitars the plug-in
// makes, by the touch-guitar rule and the configured guitar kinds.
#include "game/config/game_config.h"
#include "game/front/player_setup.h"
#include "game/game_host.h"
#include "tests/input/input_fixture.h"
#include "tests/support/session_hooks.h"

namespace {
class GuitarIndicators : public InputFixture {
protected:
    void SetUp() override {
        InputFixture::SetUp();
        m_hooks.ble = true;  // unless a case says otherwise
        GameHost::SetSessionHooks(&m_hooks);
        m_config = GameConfig::Create();
    }
    void BeforeDestroy() override {
        GameHost::SetSessionHooks(nullptr);
        GameConfig::Destroy();
    }
    CTestSessionHooks m_hooks;
    CGameConfig* m_config = nullptr;
};

TEST_F(GuitarIndicators, EachGuitarPortGetsItsKindAndKindsOutOfRangeBecomeTwo) {
    ASSERT_NE(m_config, nullptr);
    ASSERT_NE(Guitar(0), nullptr);
    ASSERT_NE(Guitar(1), nullptr);
    struct SCase {
        bool ble;
        i32 p1, p2;
        u32 port0, port1;
    };
    // Without a Bluetooth guitar both play the touch guitar (8); with one,
    // the configured kinds, 0, 9 and negative ones as 2.
    for (const SCase c : {SCase{false, 3, 4, 8, 8}, SCase{true, 3, 4, 3, 4}, SCase{true, 9, 0, 2, 2},
                          SCase{true, -1, 8, 2, 8}, SCase{true, 1, 7, 1, 7}}) {
        m_hooks.ble = c.ble;
        m_config->DefaultP1Guitar = c.p1;
        m_config->DefaultP2Guitar = c.p2;
        CPlayerSetupState setup;
        setup.ApplyGuitarIndicators();
        EXPECT_EQ(Guitar(0)->GetIndicator(), c.port0) << c.ble << " " << c.p1;
        EXPECT_EQ(Guitar(1)->GetIndicator(), c.port1) << c.ble << " " << c.p2;
    }
}
}  // namespace

#include "game/game_ports.h"
#include "input/type_ids.h"

namespace {
TEST_F(GuitarIndicators, TheUserPortsShutdownDestroysTheMapPeripheralsOfEveryHardwarePort) {
    ASSERT_GE(m_pManager->GetPortCount(), 2u);
    for (u32 i = 0; i < 2; ++i) {
        CRootPort* port = m_pManager->GetPort(i);
        ASSERT_NE(port, nullptr);
        ASSERT_NE(port->CreateMapPeripheral(&InputType::kDPADMenuControlMap), nullptr);
    }
    GameUserPorts::Shutdown(nullptr);
    for (u32 i = 0; i < 2; ++i)
        EXPECT_EQ(m_pManager->GetPort(i)->FindMapPeripheral(&InputType::kDPADMenuControlMap), nullptr) << i;
}
}  // namespace
