/*
 * Starts and shuts down the input system without the fixture and checks which service
 * InputService::Get answers with: the started manager, or one that was installed beforehand.
 */
#include "input/input_system.h"
#include "input/ios/guitar_ios.h"
#include "input/ios/keyboard_ios.h"
#include "input/ios/touchscreen_ios.h"

#include <gtest/gtest.h>

TEST(InputSystem, StartupBuildsThePluginsAndTheFrameCallReachesTheManager) {
    InputManager* m = InputSystem::Startup(nullptr);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(&InputService::Get(), static_cast<IInputManager*>(m));
    ASSERT_NE(CKeyboardPlugin_iOS::Get()->GetKeyboard(), nullptr);
    EXPECT_FALSE(CTouchscreenPlugin_iOS::Get()->GetTouchscreen()->IsConnected());
    InputService::Get().Update(1.0f / 60.0f);  // as the frame calls it
    EXPECT_TRUE(CTouchscreenPlugin_iOS::Get()->GetTouchscreen()->IsConnected());
    InputSystem::Shutdown();
    EXPECT_EQ(InputManager::Get(), nullptr);
    EXPECT_NE(&InputService::Get(), static_cast<IInputManager*>(m));
}

TEST(InputSystem, AnInstalledInputServiceIsKept) {
    struct CCounting final : IInputManager {
        int updates = 0;
        void Update(f32) override { ++updates; }
    } other;
    InputService::Set(&other);
    InputSystem::Startup(nullptr);
    InputService::Get().Update(0.0f);
    EXPECT_EQ(other.updates, 1);
    InputSystem::Shutdown();
    EXPECT_EQ(&InputService::Get(), static_cast<IInputManager*>(&other));
    // Startup and Shutdown both leave an installed service in place, so the test has to remove it
    // itself; otherwise the service pointer would outlive this local object.
    InputService::Set(nullptr);
}
