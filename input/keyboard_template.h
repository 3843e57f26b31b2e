#pragma once
// The keyboard family: buttons by key, plus a queue of key changes for a
// platform layer that delivers key events rather than key states.
#include "core/containers/pod_array.h"
#include "input/peripheral.h"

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
