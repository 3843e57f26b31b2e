/*
 * Passes overlay messages between threads through a small ring under one lock, and holds the
 * global hooks that lead to it. Post writes at the tail and Pop reads at the head, each moving its
 * own index. Pop gives up when the lock is busy, while Post waits if asked to.
 */
#include "core/overlay/overlay_message_queue.h"

namespace OverlayHooks {
OverlayPostHook& Post() {
    static OverlayPostHook s_hook;
    return s_hook;
}
OverlayValueHook& Value() {
    static OverlayValueHook s_hook;
    return s_hook;
}
}  // namespace OverlayHooks

COverlayMessageQueue::COverlayMessageQueue() = default;

COverlayMessageQueue::~COverlayMessageQueue() {
    // The hooks must not outlive the queue they call.
    if (OverlayHooks::Post().GetObject() == this) OverlayHooks::Post().Reset();
    if (OverlayHooks::Value().GetObject() == this) OverlayHooks::Value().Reset();
}

void COverlayMessageQueue::InstallHooks(IAllocPool* heap, const OverlayPostHook& post, const OverlayValueHook& value) {
    m_pHeap = heap;
    OverlayHooks::Post() = post;
    OverlayHooks::Value() = value;
}

bool COverlayMessageQueue::Post(u64 id, const char* text, bool blocking) {
    if (blocking)
        m_lock.Lock();
    else if (m_lock.TryLock())
        return false;  // held elsewhere
    // One slot stays empty so that equal indices can mean an empty ring. With head 0 and tail 3,
    // (3 + 1) % 4 is 0: full at three messages.
    if (m_uHead == (m_uTail + 1) % kSlots) {
        m_lock.Unlock();
        return false;  // full: the message is dropped, and the caller told so
    }
    SOverlayMessage& slot = m_aSlots[m_uTail];
    slot.m_uId = id;
    slot.m_text = text ? text : "";
    m_uTail = (m_uTail + 1) % kSlots;
    m_lock.Unlock();
    return true;
}

bool COverlayMessageQueue::Pop(SOverlayMessage& out) {
    if (m_lock.TryLock()) return false;
    if (m_uHead == m_uTail) {
        m_lock.Unlock();
        return false;
    }
    SOverlayMessage& slot = m_aSlots[m_uHead];
    out = slot;
    slot.m_uId = SOverlayMessage::kEmptyId;
    slot.m_text = "";
    m_uHead = (m_uHead + 1) % kSlots;
    m_lock.Unlock();
    return true;
}

void COverlayMessageQueue::DiscardOne() {
    SOverlayMessage scratch;
    Pop(scratch);
}
