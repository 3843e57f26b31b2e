#pragma once
// The input system as start-up builds it, user ports with signed-in users,
// and the player set-up over them, with the primary user the test chooses.
#include "game/config/game_config.h"
#include "game/front/control_maps.h"
#include "game/front/player_setup.h"
#include "game/game_host.h"
#include "input/user_ports.h"
#include "tests/input/input_fixture.h"
#include "tests/support/session_hooks.h"

#include <memory>

namespace PlayerSetupTest {

inline i32 g_iPrimary = -1;
inline i32 Primary() { return g_iPrimary; }

class PlayerSetup : public InputFixture {
protected:
    static constexpr u32 kAlice = 5, kBob = 6, kCarol = 7;

    void SetUp() override {
        InputFixture::SetUp();
        hooks.ble = true;  // unless a test says otherwise
        GameHost::SetSessionHooks(&hooks);
        config = GameConfig::Create();
        ports = std::make_unique<CUserPorts>();
        ports->Build();
        for (u32 u : {kAlice, kBob, kCarol}) ASSERT_TRUE(ports->OnUserSignedIn(u));
        g_iPrimary = i32(kAlice);
    }
    void BeforeDestroy() override {
        setup.reset();
        if (ports) ports->Shutdown();
        ports.reset();
        GameHost::SetSessionHooks(nullptr);
        GameConfig::Destroy();
        g_iPrimary = -1;
    }
    CPlayerSetupState& Make() {
        setup = std::make_unique<CPlayerSetupState>(ports.get(), &Primary);
        return *setup;
    }
    // The guitar of slot s, disconnected: its buttons are the test's own.
    void SetGuitar(u32 index, f32 value, u32 slot = 0) {
        SButton& b = Guitar(slot)->m_aButtons[index];
        b.Set(value);
    }
    void ReleaseGuitar(u32 slot = 0) {
        for (u32 i = 0; i < CGuitarTemplate::kButtons; ++i) SetGuitar(i, 0.0f, slot);
    }
    const SButton& Game(u32 i, u32 player = 0) { return setup->GetGameControlMap(player)->m_aButtons[i]; }
    const SButton& UI(u32 i, u32 player = 0) { return setup->GetUIControlMap(player)->m_aButtons[i]; }

    CTestSessionHooks hooks;
    CGameConfig* config = nullptr;
    std::unique_ptr<CUserPorts> ports;
    std::unique_ptr<CPlayerSetupState> setup;
};

}  // namespace PlayerSetupTest
