/*
 * Sets button edge flags, resets touch data, answers gesture questions about a touch screen and
 * allocates the control arrays of a feature set. The gesture queries scan the touch slots from 0
 * up and stop at the first match. They keep no state of their own, so the touches must be filled
 * in for the frame before they are asked.
 */
#include "input/feature_set.h"

// Keeps the bits above the edge bits. Starting from up, a value of 0.3 gives flags 3, the same
// value next frame gives 2, then 0 gives 4 and another 0 gives 0.
void SButton::ApplyRule(bool heldBefore) {
    u8 flags = m_uFlags & u8(~BUTTON_EDGE_BITS);
    if (m_fValue > 0.0f) {  // a NaN is up
        flags |= BUTTON_HELD;
        if (!heldBefore) flags |= BUTTON_PRESSED;
    } else if (heldBefore) {
        flags |= BUTTON_RELEASED;
    }
    m_uFlags = flags;
}

void STouch::Reset() {
    m_start = m_current = m_swipeVelocity = m_movement = m_anchor = SVec4{};
    m_fHeldTime = m_fSwipeTime = 0.0f;
    m_uFlags &= u8(~(TOUCH_DOWN | TOUCH_UPDATED));
}

void STouchScreen::ResetFrame() {
    m_a = m_b = m_c = SVec4{};
    m_fExtra = 0.0f;
    m_uFlags &= u8(~BUTTON_EDGE_BITS);
    m_fFlagValue = 0.0f;
    m_uLast = 0;
}

namespace {
// A point on the border is outside, and swapped corners match nothing.
bool Inside(const SVec4& p, const SVec4& lo, const SVec4& hi) {
    return p.x > lo.x && p.x < hi.x && p.y > lo.y && p.y < hi.y;
}
f32 Length2(const SVec4& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
// A held time of about zero marks the first frame. The down bit is not tested, so a touch that
// ends at once counts as started and released together.
bool Started(const STouch& t) { return (t.m_uFlags & TOUCH_UPDATED) && t.m_fHeldTime >= -0.00001f && t.m_fHeldTime <= 0.00001f; }
}  // namespace

bool STouchScreen::AnyTouchStarted(u32 n) const {
    for (u32 i = 0, e = Examined(n); i < e; ++i)
        if (Started(m_aTouches[i])) return true;
    return false;
}

bool STouchScreen::TouchStartedInRect(u32 n, const SVec4& lo, const SVec4& hi) const {
    for (u32 i = 0, e = Examined(n); i < e; ++i)
        if (Started(m_aTouches[i]) && Inside(m_aTouches[i].m_start, lo, hi)) return true;
    return false;
}

bool STouchScreen::AnyTouchReleased(u32 n) const {
    for (u32 i = 0, e = Examined(n); i < e; ++i)
        if (m_aTouches[i].IsReleased()) return true;
    return false;
}

bool STouchScreen::TouchReleasedInRect(u32 n, const SVec4& lo, const SVec4& hi) const {
    for (u32 i = 0, e = Examined(n); i < e; ++i)
        if (m_aTouches[i].IsReleased() && Inside(m_aTouches[i].m_current, lo, hi)) return true;
    return false;
}

// True in each frame the touch stays outside, not just when it crosses the border.
bool STouchScreen::TouchLeftRect(u32 n, const SVec4& lo, const SVec4& hi) const {
    for (u32 i = 0, e = Examined(n); i < e; ++i) {
        const STouch& t = m_aTouches[i];
        if (t.IsDown() && Inside(t.m_start, lo, hi) && !Inside(t.m_current, lo, hi)) return true;
    }
    return false;
}

// Only the two end points are tested; the path between them and the duration do not matter.
bool STouchScreen::TappedInRect(u32 n, const SVec4& lo, const SVec4& hi) const {
    for (u32 i = 0, e = Examined(n); i < e; ++i) {
        const STouch& t = m_aTouches[i];
        if (t.IsReleased() && Inside(t.m_start, lo, hi) && Inside(t.m_current, lo, hi)) return true;
    }
    return false;
}

bool STouchScreen::GetTouchMovement(u32 n, SVec4& movement) const {
    for (u32 i = 0, e = Examined(n); i < e; ++i) {
        const STouch& t = m_aTouches[i];
        // The length is squared, so the threshold is a movement of 0.01. If no touch qualifies,
        // movement keeps the caller's value.
        if (t.IsDown() && Length2(t.m_movement) > 0.0001f) {
            movement = t.m_movement;
            return true;
        }
    }
    return false;
}

bool STouchScreen::GetTouchMovementInRect(u32 n, const SVec4& lo, const SVec4& hi, SVec4& movement) const {
    for (u32 i = 0, e = Examined(n); i < e; ++i) {
        const STouch& t = m_aTouches[i];
        if (t.IsDown() && Length2(t.m_movement) > 0.0001f && Inside(t.m_start, lo, hi) && Inside(t.m_current, lo, hi)) {
            movement = t.m_movement;
            return true;
        }
    }
    return false;
}

bool STouchScreen::GetSwipeInRect(u32 n, const SVec4& lo, const SVec4& hi, SVec4& velocity) const {
    for (u32 i = 0, e = Examined(n); i < e; ++i) {
        const STouch& t = m_aTouches[i];
        // A squared limit: the swipe velocity must be longer than 3.
        if (t.IsReleased() && Length2(t.m_swipeVelocity) > 9.0f && Inside(t.m_start, lo, hi) &&
            Inside(t.m_current, lo, hi)) {
            velocity = t.m_swipeVelocity;
            return true;
        }
    }
    return false;
}

// A count of zero leaves that array empty, and its Get then returns null for every index.
void CFeatureSet::Init(u32 buttons, u32 sticks, u32 pointers, u32 touchScreens, u32 rotations, u32 transforms,
                       u32 audioStreams, u32 scalars) {
    m_uInitialised = 1;
    m_aRotations.Init(rotations);
    m_aScalars.Init(scalars);
    m_aButtons.Init(buttons);
    m_aTransforms.Init(transforms);
    m_aAudioStreams.Init(audioStreams);
    m_aPointers.Init(pointers);
    m_aSticks.Init(sticks);
    m_aTouchScreens.Init(touchScreens);
}
