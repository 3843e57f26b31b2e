/*
 * Holds key changes queued from any thread until the keyboard's update applies them; one lock
 * guards the queue.
 */
#include "input/keyboard_template.h"

CKeyboardTemplate::CKeyboardTemplate(u32 portIndex) : CHWPeripheral(InputType::kKeyboard, portIndex) {}

void CKeyboardTemplate::QueueKey(u32 buttonIndex, u32 value) {
    CScopedLock lock(m_lock);
    m_pending.PushBack(SPendingKey{buttonIndex, value});
}

void CKeyboardTemplate::FlushPendingKeys() {
    CScopedLock lock(m_lock);
    // If a button is queued twice, the later value stays.
    for (const SPendingKey& k : m_pending)
        if (SButton* b = m_aButtons.Get(k.m_uButton)) b->Set(f32(k.m_uValue));
    m_pending.Clear();
}

u32 CKeyboardTemplate::GetPendingKeyCount() {
    CScopedLock lock(m_lock);
    return m_pending.Count();
}
