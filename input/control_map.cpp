/*
 * Fills a virtual controller from the peripherals on a port and supplies helpers for merging and
 * filtering controls. AdvanceFrame has to run first, saving the old controls and clearing the
 * current ones; a map function then merges source values in, and UpdateButtons and FinishPointers
 * derive edges and movement against the saved copy. Button and stick merges keep the largest value
 * and the touch merge adds, so all of them depend on that clearing.
 */
#include "input/control_map.h"

#include <cmath>
#include <cstring>

// After this m_previous is the only record of last frame's held bits, because Clear drops the held
// bit along with the edges. A second call in the same frame would save the cleared controls and
// turn held buttons into new presses. Sticks are zeroed without a saved copy.
void CMapPeripheral::AdvanceFrame() {
    for (u32 i = 0; i < m_aButtons.Count(); ++i) {
        m_previous.m_aButtons[i] = m_aButtons[i];
        m_aButtons[i].Clear();
        m_aButtons[i].m_uAux = 0;
    }
    for (u32 i = 0; i < m_aSticks.Count(); ++i) m_aSticks[i] = SStick{};
    for (u32 i = 0; i < m_aPointers.Count(); ++i) {
        m_previous.m_aPointers[i] = m_aPointers[i];
        m_aPointers[i] = SPointer{};
    }
    for (u32 i = 0; i < m_aTouchScreens.Count(); ++i) {
        STouchScreen& cur = m_aTouchScreens[i];
        STouchScreen& prev = m_previous.m_aTouchScreens[i];
        const u32 count = cur.m_uTouchCount < STouchScreen::kTouches ? cur.m_uTouchCount : STouchScreen::kTouches;
        for (u32 t = 0; t < count; ++t) prev.m_aTouches[t] = cur.m_aTouches[t];
        prev.m_uTouchCount = cur.m_uTouchCount;
        prev.m_a = cur.m_a;
        prev.m_b = cur.m_b;
        prev.m_c = cur.m_c;
        prev.m_fExtra = cur.m_fExtra;
        prev.m_uFlags = cur.m_uFlags;
        prev.m_fFlagValue = cur.m_fFlagValue;
        prev.m_uLast = cur.m_uLast;
        cur.ResetFrame();
        for (u32 t = 0; t < count; ++t) cur.m_aTouches[t].Reset();
    }
}

// Runs after the map function has merged its values. A value of 0.5 with no held bit last frame
// gives pressed and held; with one, held alone.
void CMapPeripheral::UpdateButtons() {
    for (u32 i = 0; i < m_aButtons.Count(); ++i) m_aButtons[i].ApplyRule(m_previous.m_aButtons[i].IsHeld());
}

void CMapPeripheral::FinishPointers() {
    constexpr f32 kPi = 3.14159265358979323846f;
    for (u32 i = 0; i < m_aPointers.Count(); ++i) {
        SPointer& p = m_aPointers[i];
        // Bit 0 is validity and the rest is the sample count: a state of 5 is valid with two
        // samples, so an x summed to 1.0 becomes 0.5.
        const u32 n = p.m_uState / 2;
        if (n == 0) continue;
        p.x /= f32(n);
        p.y /= f32(n);
        p.m_fAngle /= f32(n);
        // Adding or subtracting a turn never changes an infinity, so without this test the loop
        // would not end.
        if (std::isfinite(p.m_fAngle)) {
            while (p.m_fAngle < -kPi) p.m_fAngle += 2.0f * kPi;
            while (p.m_fAngle > kPi) p.m_fAngle -= 2.0f * kPi;
        }
        // Drops the used-up count; a second call in the same frame then skips the pointer instead
        // of dividing again.
        p.m_uState &= 1;
        const SPointer& prev = m_previous.m_aPointers[i];
        // With no valid pointer last frame there is no position to subtract, so a reappearing
        // pointer starts with zero movement instead of a jump.
        if (prev.m_uState & 1) {
            p.dx = p.x - prev.x;
            p.dy = p.y - prev.y;
        } else {
            p.dx = p.dy = 0.0f;
        }
    }
}

namespace {
class CDPADMenuControlMap final : public CControlMap {
public:
    using CControlMap::CControlMap;
};
class CHWAnalogueSticksControlMap final : public CControlMap {
public:
    using CControlMap::CControlMap;
};

// The first source whose type id has the low 16 bits of the type.
CPeripheral* FirstOfType(CInputList<CPeripheral>* sources, u32 typeId) {
    for (CPeripheral* p : *sources)
        if (InputType::SameKind(p->GetTypeId(), typeId)) return p;
    return nullptr;
}

constexpr u32 kNone = 0xFFFFFFFFu;
struct SMenuRow {
    u32 m_uType;
    u32 m_auButtons[MENU_BUTTON_COUNT];
    u32 m_auSecond[MENU_BUTTON_COUNT];  // a second source of the same menu button
};
constexpr u32 N = kNone;
// In the guitar row, menu button 0 reads source buttons 12 and 13, and the stronger one wins.
const SMenuRow kMenuRows[] = {
    {InputType::kKeyboard, {81, 83, 82, 84, 69, 26, 0, 54, 67}, {N, N, N, N, N, N, N, N, N}},
    {InputType::kPS3Pad, {4, 6, 7, 5, 14, 12, 3, 13, 15}, {N, N, N, N, N, N, N, N, N}},
    {InputType::kPS4Pad, {3, 5, 6, 4, 13, 11, 2, 12, 14}, {N, N, N, N, N, N, N, N, N}},
    {InputType::kX360Pad, {3, 2, 0, 1, 4, 5, 13, 7, 6}, {N, N, N, N, N, N, N, N, N}},
    {InputType::kDurangoPad, {3, 2, 0, 1, 4, 5, 13, 7, 6}, {N, N, N, N, N, N, N, N, N}},
    {InputType::kDRC, {3, 2, 0, 1, 4, 5, 13, 6, 7}, {N, N, N, N, N, N, N, N, N}},
    {InputType::kWiiURemote, {3, 2, 0, 1, 4, 5, 9, 10, N}, {N, N, N, N, N, N, N, N, N}},
    {InputType::kGuitar, {12, 16, 19, 20, 0, 1, 23, 2, N}, {13, 17, N, N, N, N, N, N, N}},
};

// The larger value wins, but the auxiliary word comes from the latest source even when its value
// loses. Flags are not touched; UpdateButtons sets them later.
void MergeInto(SButton& target, const SButton& source) {
    if (source.m_fValue > target.m_fValue) target.m_fValue = source.m_fValue;
    target.m_uAux = source.m_uAux;
}
}  // namespace

void ControlMaps::RegisterBuiltIns(CControlMap* out[2]) {
    const u32 menuId = InputType::kDPADMenuControlMap;
    CControlMap* menu = new CDPADMenuControlMap(&menuId);
    menu->SetFunction(&ControlMaps::MenuDirectionPad);
    menu->SetFeatureCounts(MENU_BUTTON_COUNT, 0, 0, 1);
    menu->Register();
    const u32 sticksId = InputType::kHWAnalogueSticks;
    CControlMap* sticks = new CHWAnalogueSticksControlMap(&sticksId);
    sticks->SetFunction(&ControlMaps::AnalogueSticks);
    sticks->SetFeatureCounts(0, 2, 0, 0);
    sticks->Register();
    out[0] = menu;
    out[1] = sticks;
}

void ControlMaps::MenuDirectionPad(f32, CInputList<CPeripheral>* sources, CMapPeripheral* target) {
    for (const SMenuRow& row : kMenuRows) {
        CPeripheral* src = FirstOfType(sources, row.m_uType);
        if (!src) continue;
        for (u32 i = 0; i < MENU_BUTTON_COUNT; ++i) {
            SButton* t = target->m_aButtons.Get(i);
            if (!t) break;
            for (u32 index : {row.m_auButtons[i], row.m_auSecond[i]}) {
                if (index == kNone) continue;
                // A colliding type id may name a peripheral with fewer buttons.
                if (const SButton* s = src->m_aButtons.Get(index)) MergeInto(*t, *s);
            }
        }
    }
}

void ControlMaps::AnalogueSticks(f32, CInputList<CPeripheral>* sources, CMapPeripheral* target) {
    static const u32 kTypes[] = {InputType::kPS3Pad,     InputType::kPS4Pad, InputType::kX360Pad,
                                 InputType::kDurangoPad, InputType::kDRC,    InputType::kNunchuk};
    for (u32 type : kTypes) {
        CPeripheral* src = FirstOfType(sources, type);
        if (!src) continue;
        const u32 sticks = type == InputType::kNunchuk ? 1 : 2;
        for (u32 i = 0; i < sticks; ++i) {
            SStick* t = target->m_aSticks.Get(i);
            const SStick* s = src->m_aSticks.Get(i);
            if (!t || !s) continue;
            // Compares deflection lengths and copies the whole stick, so x and y come from one
            // device: (0.5, 0.5), about 0.71 long, replaces (0.6, 0). On a tie the type listed
            // earlier stays.
            if (std::sqrt(s->x * s->x + s->y * s->y) > std::sqrt(t->x * t->x + t->y * t->y)) *t = *s;
        }
    }
}

void MergeButton(CFeatureSet* target, u32 targetIndex, const CFeatureSet* source, u32 sourceIndex) {
    SButton* t = target->m_aButtons.Get(targetIndex);
    const SButton* s = source->m_aButtons.Get(sourceIndex);
    if (t && s) MergeInto(*t, *s);
}

void MergeTouchScreen(CFeatureSet* target, u32 targetIndex, const CFeatureSet* source, u32 sourceIndex) {
    STouchScreen* t = target->m_aTouchScreens.Get(targetIndex);
    const STouchScreen* s = source->m_aTouchScreens.Get(sourceIndex);
    if (!t || !s) return;
    auto add3 = [](SVec4& a, const SVec4& b) {
        a.x += b.x;
        a.y += b.y;
        a.z += b.z;
    };
    add3(t->m_a, s->m_a);
    add3(t->m_b, s->m_b);
    add3(t->m_c, s->m_c);
    t->m_fExtra += s->m_fExtra;
    if (s->m_fFlagValue > t->m_fFlagValue) t->m_fFlagValue = s->m_fFlagValue;
    t->m_uLast = s->m_uLast;
    // A temporary button applies the press and release rule to the flag value, with the target's
    // own held bit as the earlier state.
    SButton flags{t->m_uFlags, t->m_fFlagValue, 0};
    flags.ApplyRule((t->m_uFlags & BUTTON_HELD) != 0);
    t->m_uFlags = flags.m_uFlags;
    // Slots are paired by index, so touches are merged only when both screens report the same
    // count.
    if (t->m_uTouchCount == s->m_uTouchCount && t->m_uTouchCount != 0) {
        const u32 count = t->m_uTouchCount < STouchScreen::kTouches ? t->m_uTouchCount : STouchScreen::kTouches;
        for (u32 i = 0; i < count; ++i) {
            STouch& a = t->m_aTouches[i];
            const STouch& b = s->m_aTouches[i];
            add3(a.m_start, b.m_start);
            add3(a.m_current, b.m_current);
            add3(a.m_swipeVelocity, b.m_swipeVelocity);
            add3(a.m_movement, b.m_movement);
            add3(a.m_anchor, b.m_anchor);
            a.m_fHeldTime += b.m_fHeldTime;
            a.m_fSwipeTime += b.m_fSwipeTime;
            a.m_uFlags |= u8(b.m_uFlags & (TOUCH_DOWN | TOUCH_UPDATED));
        }
    }
}

// Lets a held button through as a series of pulses by clearing it except in frames where the timer
// reaches the interval. The caller must refill the value before each call, since a cleared value
// reads as a release and restarts the sequence.
void UpdateButtonRepeat(SButton* button, f32 dt, SButtonRepeatState* state, const SButtonRepeatSettings* settings) {
    if (!(button->m_fValue > 0.0f)) {
        state->m_uActive = 0;
        return;
    }
    if (!state->m_uActive) {
        state->m_fInterval = 1.0f / settings->m_fStartRate;
        // A full timer makes the first frame fire at once.
        state->m_fTimer = state->m_fInterval;
    }
    state->m_fTimer += dt < settings->m_fMaximumStep ? dt : settings->m_fMaximumStep;
    if (state->m_fTimer >= state->m_fInterval) {
        state->m_fTimer = 0.0f;
        // Each pulse shortens the wait: with the default settings and a dt of 0.1, the first
        // interval of 0.5 drops to 0.4, and later ones stop at 0.1.
        state->m_fInterval -= dt / settings->m_fAccelerationTime;
        const f32 shortest = 1.0f / settings->m_fMaximumRate;
        if (state->m_fInterval < shortest) state->m_fInterval = shortest;
    } else {
        button->Clear();
    }
    state->m_uActive = 1;
}

// Leaves at most one direction. The axis with the stronger button wins, and a tie goes to left and
// right: up and right both at 1.0 leave right. Within an axis a tie keeps down or right.
void ResolveDirectionPad(SButton* up, SButton* down, SButton* left, SButton* right) {
    const f32 a = up->m_fValue > down->m_fValue ? up->m_fValue : down->m_fValue;
    const f32 b = left->m_fValue > right->m_fValue ? left->m_fValue : right->m_fValue;
    if (a > b) {
        left->Clear();
        right->Clear();
        if (up->m_fValue > down->m_fValue)
            down->Clear();
        else
            up->Clear();
    } else {
        up->Clear();
        down->Clear();
        if (left->m_fValue > right->m_fValue)
            right->Clear();
        else
            left->Clear();
    }
}
