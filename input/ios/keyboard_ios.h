#pragma once
// The hardware keyboard as a peripheral on hardware port 0: 102 buttons,
// filled from the shell's key states (HID usages) through the key table.
#include "input/keyboard_template.h"
#include "platform/shell_input.h"

class CPTM_Keyboard_iOS_Keyboard : public CKeyboardTemplate {
    ENGINE_TYPE(CPTM_Keyboard_iOS_Keyboard)
public:
    static constexpr u32 kButtons = 102;

    CPTM_Keyboard_iOS_Keyboard();
    void Update(f32 dt) override;

    // The button a HID usage drives, or -1 for a usage the table leaves out.
    static i32 ButtonForUsage(u32 usage);

private:
    u8 m_aCurrent[ShellInput::kKeyStates] = {};
    u8 m_aPrevious[ShellInput::kKeyStates] = {};
};

class CKeyboardPlugin_iOS : public CSingletonPlugin<CKeyboardPlugin_iOS> {
public:
    void Create() override;
    // Deletes the keyboard and the plug-in itself.
    void Destroy() override;
    void Update(f32 dt) override;

    CPTM_Keyboard_iOS_Keyboard* GetKeyboard() const { return m_pKeyboard; }

private:
    friend class CSingletonPlugin<CKeyboardPlugin_iOS>;
    CKeyboardPlugin_iOS() = default;

    CPTM_Keyboard_iOS_Keyboard* m_pKeyboard = nullptr;
};
