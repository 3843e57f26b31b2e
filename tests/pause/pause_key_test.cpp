// The pause key on the real input system: Escape on the keyboard and the
// guitar's pause button reach player 0's "UIControlMap", whose pause button
// the controller reads as the players press it, frame after frame.
#include "game/front/control_maps.h"
#include "game/front/player_setup.h"
#include "input/guitar_status.h"
#include "input/input_manager.h"
#include "input/ios/guitar_ios.h"
#include "input/ios/keyboard_ios.h"
#include "input/ios/touchscreen_ios.h"
#include "input/user_ports.h"
#include "platform/shell_input.h"
#include "tests/pause/pause_fixture.h"
#include "tests/support/session_hooks.h"

#include <memory>

namespace {

constexpr u32 kAlice = 5;
i32 AlicePrimary() { return i32(kAlice); }

// The menus as the fixture keeps them; the two buttons from the real map.
class CRealButtonsHost final : public CMenuHost {
public:
    bool IsPauseButtonDown(i32 p) override { return IPauseHost::IsPauseButtonDown(p); }
    bool IsFirstButtonDown(i32 p) override { return IPauseHost::IsFirstButtonDown(p); }
};

constexpr u32 kEscape = 41;  // the shell's key code
constexpr u32 kKeyS = 22;    // the second fret: the first button of the UI map
constexpr u16 kGuitarPauseBit = 0x200;

class PauseKey : public PauseSession {
protected:
    void SetUp() override {
        PauseSession::SetUp();
        IPauseHost::Install(&buttons);
        GuitarStatus::ResetAll();
        ShellInput::Reset();
        hooks.ble = true;
        GameHost::SetSessionHooks(&hooks);
        SInputManagerDesc desc;
        ASSERT_NE(InputManager::Create(&desc), nullptr);
        CGuitarPlugin_iOS::Get();
        CKeyboardPlugin_iOS::Get();
        CTouchscreenPlugin_iOS::Get();
        InputManager::Get()->InitialisePlugins();
        ports = std::make_unique<CUserPorts>();
        ports->Build();
        ASSERT_TRUE(ports->OnUserSignedIn(kAlice));
        setup = std::make_unique<CPlayerSetupState>(ports.get(), &AlicePrimary);
        ASSERT_EQ(CPlayerSetupState::Get(), setup.get());
        ASSERT_NE(setup->GetUIControlMap(0), nullptr);
    }
    void TearDown() override {
        if (machine) machine->Destroy();
        machine = nullptr;
        setup.reset();
        if (ports) ports->Shutdown();
        ports.reset();
        InputManager::Destroy();
        GameHost::SetSessionHooks(nullptr);
        GuitarStatus::ResetAll();
        ShellInput::Reset();
        PauseSession::TearDown();
    }
    // A concert song in play, early in its track of 100 s.
    CGamePauseController* InPlay() {
        CGamePauseController* c = Playing();
        pauseHost.hasTrack = true;
        pauseHost.trackEnd = 100.0f;
        pauseHost.trackMode = 2;
        return c;
    }
    // One frame: the input, then the song and its pause controller.
    void Frame() {
        InputManager::Get()->Update(kFrame);
        machine->Update(kFrame);
    }
    // How the pause is pressed: down for a few frames, then let go.
    enum EWay { kKeyboard, kGuitar };
    void Press(EWay way, u32 frames = 4) {
        for (u32 i = 0; i < frames; ++i) {
            Down(way, true);
            Frame();
        }
        Down(way, false);
        Frame();
    }
    void Down(EWay way, bool down) {
        if (way == kKeyboard) {
            ShellInput::SetKeyState(kEscape, down);
        } else {
            InputFixtureReport(down ? kGuitarPauseBit : 0);
        }
    }
    static void InputFixtureReport(u16 buttons) {
        u8 r[20] = {};
        r[0] = u8(buttons);
        r[1] = u8(buttons >> 8);
        r[2] = 8;
        r[4] = 0x80;
        ASSERT_TRUE(GuitarStatus::ReceiveReport(r, sizeof(r), 0));
    }
    // The pause menu's intro has played: the stack is idle on the popup.
    void Settle() {
        buttons.menus[0] = "PauseMenu";
        buttons.idle[0] = true;
    }

    CRealButtonsHost buttons;
    CTestSessionHooks hooks;
    std::unique_ptr<CUserPorts> ports;
    std::unique_ptr<CPlayerSetupState> setup;
};

// A press pauses the song and opens the pause menu; the key held on does not
// end the pause; a second press on the idle popup starts the countdown.
TEST_F(PauseKey, APressPausesAndASecondOnTheIdlePopupStartsTheCountdown) {
    for (EWay way : {kKeyboard, kGuitar}) {
        SCOPED_TRACE(way == kKeyboard ? "Escape" : "the guitar's pause button");
        Guitarist(0);
        CGamePauseController* c = InPlay();
        ASSERT_NE(c, nullptr);
        // Guitar 0 plays for player 0 once it is attached.
        if (way == kGuitar) {
            GuitarStatus::SetConnected(1, 0);
            Frame();
        }
        ASSERT_EQ(c->GetPlayerPauseState(0), CGamePauseController::kPlaying);
        Down(way, true);
        Frame();
        EXPECT_EQ(c->GetPlayerPauseState(0), CGamePauseController::kPaused);
        EXPECT_EQ(buttons.menus[0], "QPPauseMenu");
        // Still down while the popup settles, and after.
        Settle();
        for (u32 i = 0; i < 10; ++i) Frame();
        EXPECT_EQ(c->GetPlayerPauseState(0), CGamePauseController::kPaused) << "a held key ended the pause";
        Down(way, false);
        Frame();
        EXPECT_EQ(c->GetPlayerPauseState(0), CGamePauseController::kPaused);
        Press(way);
        EXPECT_EQ(c->GetPlayerPauseState(0), CGamePauseController::kCountdown);
        EXPECT_EQ(buttons.menus[0], "PauseCountdown");
        // The countdown runs; the key held from its press did not pause again.
        EXPECT_LT(c->GetCountdown(), CGamePauseController::kCountdownStart);
        machine->Destroy();
        machine = nullptr;
        players->RemoveAllPlayers();
        static_cast<CMenuHost&>(buttons) = CMenuHost();
        GuitarStatus::ResetAll();
    }
}

// The first button held on the popup keeps a pause press from unpausing.
TEST_F(PauseKey, TheFirstButtonHeldOnThePopupKeepsThePause) {
    Guitarist(0);
    CGamePauseController* c = InPlay();
    ASSERT_NE(c, nullptr);
    Press(kKeyboard);
    ASSERT_EQ(c->GetPlayerPauseState(0), CGamePauseController::kPaused);
    Settle();
    ShellInput::SetKeyState(kKeyS, true);
    Frame();
    Press(kKeyboard);
    EXPECT_EQ(c->GetPlayerPauseState(0), CGamePauseController::kPaused);
    ShellInput::SetKeyState(kKeyS, false);
    Frame();
    Press(kKeyboard);
    EXPECT_EQ(c->GetPlayerPauseState(0), CGamePauseController::kCountdown);
}

// Only an activated guitar player pauses with the key.
TEST_F(PauseKey, AnInactivePlayerDoesNotPause) {
    CPlayer* p = players->AddPlayer(0, 1u << kRoleGuitar, 1);
    CGamePauseController* c = InPlay();
    ASSERT_NE(c, nullptr);
    ASSERT_FALSE(p->IsActivated());
    Press(kKeyboard);
    EXPECT_EQ(c->GetPlayerPauseState(0), CGamePauseController::kPlaying);
}

}  // namespace
