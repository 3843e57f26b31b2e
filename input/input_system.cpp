/*
 * Creates the manager before the plug-ins, because each joins the manager's list while it is
 * constructed, and initialises them once all three are listed.
 */
#include "input/input_system.h"

#include "input/ios/guitar_ios.h"
#include "input/ios/keyboard_ios.h"
#include "input/ios/touchscreen_ios.h"

InputManager* InputSystem::Startup(IAllocPool* heap) {
    SInputManagerDesc desc;
    desc.m_pHeap = heap;
    desc.m_uPortCount = 8;
    desc.m_uEventCount = 32;
    InputManager* m = InputManager::Create(&desc);
    if (!m) return nullptr;
    CGuitarPlugin_iOS::Get();
    CKeyboardPlugin_iOS::Get();
    CTouchscreenPlugin_iOS::Get();
    m->InitialisePlugins();
    return m;
}

void InputSystem::Shutdown() { InputManager::Destroy(); }
