/*
 * Holds the shell's key states and touch table in process-wide storage that setters write and
 * readers poll. Keys are atomic one by one, so a copy may mix older and newer keys; the touch
 * table is plain data and needs its callers to keep order.
 */
#include "platform/shell_input.h"

#include <atomic>

namespace {
std::atomic<u8> g_aKeys[ShellInput::kKeyStates];
SShellTouchTable g_touches;
}  // namespace

u32 ShellInput::CopyKeyStates(u8* out) {
    for (u32 i = 0; i < kKeyStates; ++i) out[i] = g_aKeys[i].load(std::memory_order_relaxed);
    return 1;
}

const SShellTouchTable& ShellInput::GetTouchSlots() { return g_touches; }

bool ShellInput::IsSlotInUse(u32 slot) {
    return slot < SShellTouchTable::kSlots && g_touches.m_aSlots[slot].m_uPhase != 5;
}

void ShellInput::SetKeyState(u32 usage, bool down) {
    if (usage < kKeyStates) g_aKeys[usage].store(down ? 1 : 0, std::memory_order_relaxed);
}

void ShellInput::SetTouchSlot(u32 slot, const SShellTouchSlot& touch) {
    if (slot < SShellTouchTable::kSlots) g_touches.m_aSlots[slot] = touch;
}

void ShellInput::ClearTouchSlot(u32 slot) {
    // A default slot has phase 5, which IsSlotInUse reads as free.
    if (slot < SShellTouchTable::kSlots) g_touches.m_aSlots[slot] = SShellTouchSlot{};
}

void ShellInput::Reset() {
    for (auto& k : g_aKeys) k.store(0, std::memory_order_relaxed);
    g_touches = SShellTouchTable{};
}
