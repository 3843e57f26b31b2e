#pragma once
// A booted game over the real input system: the input manager with the
// guitar, keyboard and touch-screen plug-ins, so that the game's user ports,
// player set-up and controller claims work on real controllers.
#include "input/input_manager.h"
#include "input/ios/guitar_ios.h"
#include "input/ios/keyboard_ios.h"
#include "input/ios/touchscreen_ios.h"
#include "input/user_ports.h"
#include "platform/shell_input.h"
#include "tests/game_object/game_fixture.h"

class GameInputFixture : public GameFixture {
protected:
    static constexpr u32 kNone = 0xFFFFFFFFu;

    void SetUp() override {
        GameFixture::SetUp();
        ShellInput::Reset();
        SInputManagerDesc desc;
        ASSERT_NE(InputManager::Create(&desc), nullptr);
        CGuitarPlugin_iOS::Get();
        CKeyboardPlugin_iOS::Get();
        CTouchscreenPlugin_iOS::Get();
        InputManager::Get()->InitialisePlugins();
    }
    void TearDown() override {
        GameFixture::TearDown();
        InputManager::Destroy();
        ShellInput::Reset();
    }
    // The game hears the event as it is posted, the user ports when the
    // events are dispatched, as in a frame.
    static void Post(const char* name, u32 user) {
        EventManager::Instance().Post(CEventName(name), SEventArg{1, 0, user});
        EventManager::Instance().Dispatch();
    }
    static CHWPeripheral* Guitar(u32 slot) { return CGuitarPlugin_iOS::Get()->GetGuitar(slot); }
    static CHWPeripheral* Keyboard() { return CKeyboardPlugin_iOS::Get()->GetKeyboard(); }
    static CHWPeripheral* Touch() { return CTouchscreenPlugin_iOS::Get()->GetTouchscreen(); }
};
