/*
 * Turns queued touch changes into a per-frame picture of the touches. QueueEvent only appends
 * under the lock; Update ages the slots, replays the queue in order, checks the result against the
 * reported touch count and hands the slots to ShellInput. One static state is shared by all
 * functions, and Reset must run before GetTouches gives a non-zero count.
 */
#include "shell/touch_input.h"

#include "core/thread/lock.h"
#include "platform/shell_input.h"

namespace {
struct STouchState {
    i32 queued = 0;
    STouchEvent queue[TouchInput::kQueueSize];
    i32 active = 0;
    // The touch count from the latest QueueEvent. Update does not clear it, so a frame without
    // events is still checked against it.
    i32 reported = 0;
    STouchSlot slots[TouchInput::kSlotCount];
    u32 slotCount = 0;
    CMutex lock;
};

STouchState& State() {
    static STouchState s;
    return s;
}

void FreeSlot(STouchSlot& s) { s = STouchSlot{}; }

// Every touch is dropped; the caller holds the lock.
void ClearAll(STouchState& s) {
    for (STouchSlot& slot : s.slots) FreeSlot(slot);
    s.active = 0;
    s.queued = 0;
}

// A slot that ended this frame is not held: its id may already belong to a
// new touch.
STouchSlot* FindHeld(STouchState& s, u32 id) {
    // Relies on the phase order: began, moved and stationary lie below kEnded.
    for (STouchSlot& slot : s.slots)
        if (slot.phase < TouchPhase::kEnded && slot.id == i32(id)) return &slot;
    return nullptr;
}
}  // namespace

namespace TouchInput {
void QueueEvent(f32 x, f32 y, u32 phase, i32 touches, u32 slot) {
    STouchState& s = State();
    CScopedLock guard(s.lock);
    if (s.queued >= i32(kQueueSize)) {
        // More changes than the queue holds between two frames: start afresh.
        ClearAll(s);
    } else {
        s.queue[s.queued++] = STouchEvent{x, y, phase, slot};
    }
    s.reported = touches;
}

void Update() {
    STouchState& s = State();
    CScopedLock guard(s.lock);
    for (STouchSlot& slot : s.slots) {
        // An ended touch keeps its slot for one frame so that readers can see the end; the next
        // Update frees it here.
        if (slot.phase == TouchPhase::kEnded) {
            FreeSlot(slot);
        } else if (slot.phase != TouchPhase::kNone) {
            slot.phase = TouchPhase::kStationary;
            slot.previousX = slot.x;
            slot.previousY = slot.y;
        }
    }
    for (i32 i = 0; i < s.queued; ++i) {
        const STouchEvent& e = s.queue[i];
        if (e.phase == TouchPhase::kEnded || e.phase == TouchPhase::kCancelled) {
            if (STouchSlot* slot = FindHeld(s, e.slot)) {
                slot->phase = TouchPhase::kEnded;
                slot->previousX = slot->x;
                slot->previousY = slot->y;
                slot->x = e.x;
                slot->y = e.y;
                s.active = s.active > 0 ? s.active - 1 : 0;
            }
        } else if (e.phase == TouchPhase::kMoved) {
            if (STouchSlot* slot = FindHeld(s, e.slot)) {
                // A touch that begins and moves within one frame stays began, so its start is not
                // missed.
                if (slot->phase != TouchPhase::kBegan) slot->phase = TouchPhase::kMoved;
                slot->previousX = slot->x;
                slot->previousY = slot->y;
                slot->x = e.x;
                slot->y = e.y;
            }
        } else if (e.phase == TouchPhase::kBegan && s.active < i32(kSlotCount)) {
            for (STouchSlot& slot : s.slots) {
                // Slots that ended this frame are not kNone yet, so a new touch cannot overwrite
                // them.
                if (slot.phase != TouchPhase::kNone) continue;
                slot.phase = TouchPhase::kBegan;
                slot.x = slot.previousX = slot.startX = e.x;
                slot.y = slot.previousY = slot.startY = e.y;
                slot.id = i32(e.slot);
                ++s.active;
                break;
            }
        }
    }
    s.queued = 0;
    // With 11 touches reported and ten slots held, 10 differs from 11 and everything is cleared
    // before the slots are passed on.
    i32 held = 0;
    for (const STouchSlot& slot : s.slots)
        if (slot.phase < TouchPhase::kEnded) ++held;
    // The view controller tracks more touches than we hold: drop them all.
    if (held != s.reported) ClearAll(s);
    // The touch-screen peripheral reads the latched slots through the
    // input's shell table.
    for (u32 i = 0; i < kSlotCount; ++i) {
        const STouchSlot& t = s.slots[i];
        // A free slot's id of -1 arrives as 4294967295.
        ShellInput::SetTouchSlot(i, SShellTouchSlot{t.x, t.y, t.previousX, t.previousY, t.startX, t.startY, t.phase,
                                                    u32(t.id)});
    }
}

const STouchSlot* GetTouches(u32& count) {
    STouchState& s = State();
    count = s.slotCount;
    return s.slots;
}

// The range test comes first and guards the array access. A slot that ended this frame still
// counts as in use.
bool IsSlotInUse(u32 slot) { return slot < kSlotCount && State().slots[slot].phase != TouchPhase::kNone; }

void Reset() {
    STouchState& s = State();
    CScopedLock guard(s.lock);
    s.queued = 0;
    s.active = 0;
    s.reported = 0;
    for (STouchEvent& e : s.queue) e = STouchEvent{};
    // Counted again from zero, so a repeated Reset gives 10 and not 20.
    s.slotCount = 0;
    for (STouchSlot& slot : s.slots) {
        FreeSlot(slot);
        ++s.slotCount;
    }
}

u32 GetQueuedCount() {
    STouchState& s = State();
    CScopedLock guard(s.lock);
    return u32(s.queued);
}

u32 GetActiveCount() {
    STouchState& s = State();
    CScopedLock guard(s.lock);
    return u32(s.active);
}
}  // namespace TouchInput
