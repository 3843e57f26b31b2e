#pragma once
// A running input system as start-up builds it: the event manager, the
// input manager with 8 hardware ports and 32 event records, the guitar,
// keyboard and touch-screen plug-ins, and frames stepped by the test.
#include "core/event/event_manager.h"
#include "input/control_map.h"
#include "input/guitar_status.h"
#include "input/input_manager.h"
#include "input/ios/guitar_ios.h"
#include "input/ios/keyboard_ios.h"
#include "platform/shell_input.h"
#include "input/ios/touchscreen_ios.h"

#include <gtest/gtest.h>

#include <cstring>

class InputFixture : public ::testing::Test {
protected:
    static constexpr f32 kStep = 1.0f / 60.0f;

    void SetUp() override {
        GuitarStatus::ResetAll();
        ShellInput::Reset();
        ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        SInputManagerDesc desc;
        desc.m_pHeap = HeapForTest();
        m_pManager = InputManager::Create(&desc);
        ASSERT_NE(m_pManager, nullptr);
        CGuitarPlugin_iOS::Get();
        CKeyboardPlugin_iOS::Get();
        CTouchscreenPlugin_iOS::Get();
        m_pManager->InitialisePlugins();
    }
    void TearDown() override {
        BeforeDestroy();
        InputManager::Destroy();
        EventManager::Instance().Shutdown();
        GuitarStatus::ResetAll();
        ShellInput::Reset();
    }
    virtual IAllocPool* HeapForTest() { return nullptr; }
    virtual void BeforeDestroy() {}

    void Frame(f32 dt = kStep) { m_pManager->Update(dt); }

    CPTM_Guitar_iOS_Guitar* Guitar(u32 slot) { return CGuitarPlugin_iOS::Get()->GetGuitar(slot); }
    CPTM_Keyboard_iOS_Keyboard* Keyboard() { return CKeyboardPlugin_iOS::Get()->GetKeyboard(); }
    CPTM_Touchscreen_iOS_Touchscreen* Touch() { return CTouchscreenPlugin_iOS::Get()->GetTouchscreen(); }

    // A report straight into the slot's record, as the guitar side stores it.
    static void Report(u32 slot, u16 buttons, u8 hat = 8, u8 extra = 0, u8 strum = 0x80, u8 whammy = 0, u8 tilt = 0) {
        u8 r[20] = {};
        r[0] = u8(buttons);
        r[1] = u8(buttons >> 8);
        r[2] = hat;
        r[3] = extra;
        r[4] = strum;
        r[6] = whammy;
        r[19] = tilt;
        ASSERT_TRUE(GuitarStatus::ReceiveReport(r, sizeof(r), i32(slot)));
    }

    static u8 Flags(const SButton& b) { return b.m_uFlags & BUTTON_EDGE_BITS; }

    InputManager* m_pManager = nullptr;
};

// A hardware peripheral of any type on any port, with its own answers to
// connection requests: stands for pads and the like that no plug-in makes.
class CTestPad : public CHWPeripheral {
public:
    CTestPad(u32 typeId, u32 port, u32 buttons = 16, u32 sticks = 2) : CHWPeripheral(typeId, port) {
        Init(buttons, sticks, 0, 0);
    }
    void Update(f32) override {}
    bool OnConnect() override { return m_bAcceptConnect; }
    bool OnDisconnect() override { return m_bAcceptDisconnect; }

    bool m_bAcceptConnect = true;
    bool m_bAcceptDisconnect = true;
};
