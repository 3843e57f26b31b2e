/*
 * Turns one pointer's input into touch records and into the state of touch slot 0. QueueTouch
 * gives each event a phase and queues it under the lock; FlushPendingTouches later drains the
 * queue in order, keeps the records and passes each to UpdateTouchSlot, which derives movement,
 * held time and swipe velocity.
 */
#include "input/touchscreen_template.h"

CTouchscreenIOSTemplate::CTouchscreenIOSTemplate(u32 portIndex)
    : CHWPeripheral(InputType::kTouchscreenIOS, portIndex) {}

void CTouchscreenIOSTemplate::QueueTouch(const STouchPoint& current, const STouchPoint& previous,
                                         const STouchPoint& start, u32 down) {
    // Covers the pointer state and the queue together, so phases are queued in the order they were
    // decided: down, down, up gives BEGAN, MOVED, ENDED.
    CScopedLock lock(m_lock);
    if (down != 1 && m_uLastPointerState == 0) return;
    u32 phase = TOUCH_PHASE_ENDED;
    if (down == 1) phase = m_uLastPointerState ? TOUCH_PHASE_MOVED : TOUCH_PHASE_BEGAN;
    m_pending.PushBack(STouchRecord{current.x, current.y, previous.x, previous.y, start.x, start.y, phase});
    m_uLastPointerState = u8(down == 1 ? 1 : 0);
}

void CTouchscreenIOSTemplate::FlushPendingTouches(STouchScreen& screen, f32 dt) {
    CScopedLock lock(m_lock);
    for (const STouchRecord& r : m_pending) {
        m_records.PushBack(r);
        // A BEGAN record passes a step of 0, which makes UpdateTouchSlot clear the movement and
        // velocity left by the previous touch.
        UpdateTouchSlot(screen, 0, Point4(r.m_fStartX, r.m_fStartY), Point4(r.m_fX, r.m_fY),
                        r.m_uPhase < TOUCH_PHASE_ENDED, r.m_uPhase == TOUCH_PHASE_BEGAN ? 0.0f : dt);
    }
    m_pending.Clear();
}

namespace {
SVec4 Sub(const SVec4& a, const SVec4& b) { return SVec4{a.x - b.x, a.y - b.y, a.z - b.z, 1.0f}; }
f32 Dot(const SVec4& a, const SVec4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
}  // namespace

void CTouchscreenIOSTemplate::UpdateTouchSlot(STouchScreen& screen, u32 slot, const SVec4& p, const SVec4& q,
                                              bool down, f32 step) {
    if (slot >= screen.m_uTouchCount || slot >= STouchScreen::kTouches) return;
    STouch& t = screen.m_aTouches[slot];
    if (down) {
        // Must come before m_current is overwritten below, since it measures from the previous
        // position.
        t.m_movement = Sub(q, t.m_current);
        if (step > 0.00001f || step < -0.00001f) {
            const SVec4 d = t.m_movement;
            const SVec4 e = Sub(q, t.m_anchor);
            // Lengths are squared, so 9 means 3 units: a move of (3, 0) restarts the swipe, (4, 0)
            // does not. Turning back towards the anchor restarts it too.
            if (Dot(d, d) <= 9.0f || Dot(d, e) < 0.0f) {
                t.m_anchor = p;
                t.m_fSwipeTime = 0.0f;
                t.m_swipeVelocity = SVec4{};
            } else if (Dot(e, e) > 9.0f) {
                t.m_fSwipeTime += step;
                const SVec4 travel = Sub(q, t.m_start);
                // An average: a travel of 30 over a swipe time of 0.1 gives 300.
                t.m_swipeVelocity = SVec4{travel.x / t.m_fSwipeTime, travel.y / t.m_fSwipeTime,
                                          travel.z / t.m_fSwipeTime, 1.0f};
            }
        } else {
            t.m_movement = SVec4{};
            t.m_swipeVelocity = SVec4{};
            t.m_anchor = p;
        }
    }
    t.m_start = p;
    t.m_current = q;
    t.m_fHeldTime += step;
    t.m_uFlags = u8((t.m_uFlags & ~(TOUCH_DOWN | TOUCH_UPDATED)) | (down ? TOUCH_DOWN : 0) | TOUCH_UPDATED);
}

bool CTouchscreenIOSTemplate::IsAnyTouchActive(const STouchScreen& screen, u32 count) {
    const u32 n = count < screen.m_uTouchCount ? count : screen.m_uTouchCount;
    for (u32 i = 0; i < n && i < STouchScreen::kTouches; ++i)
        if (screen.m_aTouches[i].IsDown()) return true;
    return false;
}

bool CTouchscreenIOSTemplate::IsAnyTouchActive(const CFeatureSet* device, u32 count) {
    if (!device) return false;
    for (u32 i = 0; i < device->m_aTouchScreens.Count(); ++i)
        if (IsAnyTouchActive(device->m_aTouchScreens[i], count)) return true;
    return false;
}
