#pragma once
// What the keyboard and touch-screen templates read of the shell: the key
// states and the touch table latched at the start of the frame.
//
// Stand-in until the shell's platform layer delivers them: a plain table the
// headless control surface below writes. The templates read only through
// CopyKeyStates and GetTouchSlots.
#include "core/base/types.h"

struct SShellTouchSlot {
    f32 m_fX = -1.0f, m_fY = -1.0f;
    f32 m_fPrevX = -1.0f, m_fPrevY = -1.0f;
    f32 m_fStartX = -1.0f, m_fStartY = -1.0f;
    u32 m_uPhase = 5;  // 0 began, 1 moved, 2 stationary, 3 ended, 5 free
    u32 m_uId = 0xFFFFFFFFu;
};

struct SShellTouchTable {
    static constexpr u32 kSlots = 10;
    SShellTouchSlot m_aSlots[kSlots];
    u32 m_uCount = kSlots;
};

namespace ShellInput {
constexpr u32 kKeyStates = 256;

// Copies the 256 key states, indexed by HID keyboard usage (non-zero is
// down); 1 when copied.
u32 CopyKeyStates(u8* out);
const SShellTouchTable& GetTouchSlots();
bool IsSlotInUse(u32 slot);

// Control surface: headless runs and tests set what the next frame reads.
void SetKeyState(u32 usage, bool down);
void SetTouchSlot(u32 slot, const SShellTouchSlot& touch);
void ClearTouchSlot(u32 slot);
void Reset();
}  // namespace ShellInput
