#pragma once
// A small mailbox of overlay messages: a locked ring of four slots, three of
// which can be filled. Any thread posts through the global post hook; the
// application takes one message out per frame.
#include "core/base/delegate.h"
#include "core/base/types.h"
#include "core/string/string.h"
#include "core/thread/lock.h"

class IAllocPool;

struct SOverlayMessage {
    static constexpr u64 kEmptyId = ~u64(0);

    u64 m_uId = kEmptyId;
    CFixedString<128> m_text;  // at most 127 characters kept
};

using OverlayPostHook = Delegate<bool(u64 id, const char* text, bool blocking)>;
using OverlayValueHook = Delegate<void(u32 value)>;

namespace OverlayHooks {
// The global hooks; unbound until a queue installs them.
OverlayPostHook& Post();
OverlayValueHook& Value();
}  // namespace OverlayHooks

class COverlayMessageQueue {
public:
    static constexpr u32 kSlots = 4;

    COverlayMessageQueue();
    virtual ~COverlayMessageQueue();
    COverlayMessageQueue(const COverlayMessageQueue&) = delete;
    COverlayMessageQueue& operator=(const COverlayMessageQueue&) = delete;

    virtual void DiscardOne();
    // Overlay drawing; there is nothing to draw on this platform.
    virtual void Draw() {}

    // Stores the heap and publishes the two hooks.
    void InstallHooks(IAllocPool* heap, const OverlayPostHook& post, const OverlayValueHook& value);
    // Hooks bound to this queue's own Post and SetValue.
    OverlayPostHook MakePostHook() { return OverlayPostHook(this, &COverlayMessageQueue::Post); }
    OverlayValueHook MakeValueHook() { return OverlayValueHook(this, &COverlayMessageQueue::SetValue); }
    // Nothing to release on this platform; the hooks stay until destruction.
    void Shutdown() {}

    // Queues a copy of the message. False when the lock was busy in the
    // non-blocking form, or when the ring was full and the message dropped.
    bool Post(u64 id, const char* text, bool blocking);
    // Takes the oldest message. False, leaving out untouched, when the lock
    // is busy or the ring empty.
    bool Pop(SOverlayMessage& out);
    void SetValue(u32 value) { m_uValue = value; }

    u32 GetValue() const { return m_uValue; }
    IAllocPool* GetHeap() const { return m_pHeap; }

protected:
    CMutex m_lock;

private:
    IAllocPool* m_pHeap = nullptr;
    u32 m_uValue = 0;
    SOverlayMessage m_aSlots[kSlots];
    u32 m_uHead = 0;
    u32 m_uTail = 0;
};
