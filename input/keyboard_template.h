#pragma once
// The keyboard family: buttons by key, plus a queue of key changes for a
// platform layer that delivers key events rather than key states.
#include "core/containers/pod_array.h"
#include "input/peripheral.h"

// Buttons of the keyboard, by the key that drives them (the iOS keyboard's
// key table fills them from HID usages).
enum EKeyboardButton : u32 {
    KEY_ESCAPE = 0,
    KEY_Q = 28,
    KEY_W = 29,
    KEY_E = 30,
    KEY_ENTER = 40,
    KEY_A = 42,
    KEY_S = 43,
    KEY_D = 44,
    KEY_LEFT_SHIFT = 54,
    KEY_LEFT_CONTROL = 67,
    KEY_SPACE = 69,
    KEY_RIGHT_SHIFT = 71,
    KEY_UP = 81,
    KEY_LEFT = 82,
    KEY_DOWN = 83,
    KEY_RIGHT = 84,
};

class CKeyboardTemplate : public CHWPeripheral {
    ENGINE_TYPE(CKeyboardTemplate)
public:
    explicit CKeyboardTemplate(u32 portIndex);

    // Applies the queued keys in order, then empties the queue.
    virtual void FlushPendingKeys();
    // May be called from any thread.
    virtual void QueueKey(u32 buttonIndex, u32 value);

    u32 GetPendingKeyCount();

private:
    struct SPendingKey {
        u32 m_uButton;
        u32 m_uValue;
    };
    PodArray<SPendingKey> m_pending;
    CMutex m_lock;
};
