#pragma once
// Feature sets: the typed controls of a peripheral (buttons, sticks,
// pointers, touch screens and a few others), eight arrays in a fixed order.
#include "core/base/types.h"
#include "core/thread/lock.h"
#include "core/type/type_info.h"
#include "input/input_memory.h"

enum : u8 {
    BUTTON_PRESSED = 1,   // went down in this frame
    BUTTON_HELD = 2,      // is down
    BUTTON_RELEASED = 4,  // went up in this frame
    BUTTON_EDGE_BITS = 7,
};

// In its own namespace: other layers have records of the same name.
namespace InputTypes {
struct SVec4 {
    f32 x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;
};
}  // namespace InputTypes
using InputTypes::SVec4;

inline SVec4 Point4(f32 x, f32 y) { return SVec4{x, y, 0.0f, 1.0f}; }

struct SRotation {
    u32 m_uState = 0;
    f32 x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;
};

struct SScalar {
    u32 m_uWord = 0;
};

struct SButton {
    u8 m_uFlags = 0;
    f32 m_fValue = 0.0f;
    u32 m_uAux = 0;

    bool IsPressed() const { return m_uFlags & BUTTON_PRESSED; }
    bool IsHeld() const { return m_uFlags & BUTTON_HELD; }
    bool IsReleased() const { return m_uFlags & BUTTON_RELEASED; }
    // Sets the three edge bits from the value against the held bit before.
    void ApplyRule(bool heldBefore);
    // Value and rule together, against the button's own held bit.
    void Set(f32 value) {
        const bool held = IsHeld();
        m_fValue = value;
        ApplyRule(held);
    }
    void Clear() {
        m_uFlags &= u8(~BUTTON_EDGE_BITS);
        m_fValue = 0.0f;
    }
};

struct STransform {
    u32 m_uState = 0;
    f32 m_afMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    f32 m_afExtra[4];
};

struct SAudioStream {
    struct SConsumer {
        void* m_pConsumer = nullptr;
        u32 m_uA = 16;
        u32 m_uB = 1;
    };
    u32 m_auFormat[2] = {0, 0};
    CMutex m_lock;
    SConsumer m_aConsumers[4];
    u32 m_uConsumerCount = 0;
};

struct SPointer {
    u32 m_uState = 0;  // bit 0: valid this frame; bits 1 and up: samples summed
    f32 m_fAngle = 0.0f, x = 0.0f, y = 0.0f, dx = 0.0f, dy = 0.0f;
};

struct SStick {
    f32 x = 0.0f, y = 0.0f;
};

enum : u8 {
    TOUCH_DOWN = 1,
    TOUCH_UPDATED = 2,
};

namespace InputTypes {
struct STouch {
    SVec4 m_start;
    SVec4 m_current;
    SVec4 m_swipeVelocity;
    SVec4 m_movement;
    SVec4 m_anchor;
    f32 m_fHeldTime = 0.0f;
    f32 m_fSwipeTime = 0.0f;
    u8 m_uFlags = 0;

    bool IsDown() const { return (m_uFlags & (TOUCH_DOWN | TOUCH_UPDATED)) == (TOUCH_DOWN | TOUCH_UPDATED); }
    bool IsReleased() const { return (m_uFlags & (TOUCH_DOWN | TOUCH_UPDATED)) == TOUCH_UPDATED; }
    // Vectors to (0, 0, 0, 1), times to 0, bits 0 and 1 cleared.
    void Reset();
};
}  // namespace InputTypes
using InputTypes::STouch;

struct STouchScreen {
    static constexpr u32 kTouches = 10;

    STouch m_aTouches[kTouches];
    u32 m_uTouchCount = kTouches;
    SVec4 m_a, m_b, m_c;
    f32 m_fExtra = 0.0f;
    u8 m_uFlags = 0;
    f32 m_fFlagValue = 0.0f;
    u32 m_uLast = 0;

    // Vectors A to C, the float after them, the edge bits, the flag value
    // and the last word back to their initial values.
    void ResetFrame();

    // Gesture queries over slots 0 to min(n, touch count) - 1; "inside" is
    // strictly inside the rectangle of the two corners, x and y.
    bool AnyTouchStarted(u32 n) const;
    bool TouchStartedInRect(u32 n, const SVec4& lo, const SVec4& hi) const;
    bool AnyTouchReleased(u32 n) const;
    bool TouchReleasedInRect(u32 n, const SVec4& lo, const SVec4& hi) const;
    bool TouchLeftRect(u32 n, const SVec4& lo, const SVec4& hi) const;
    bool TappedInRect(u32 n, const SVec4& lo, const SVec4& hi) const;
    bool GetTouchMovement(u32 n, SVec4& movement) const;
    bool GetTouchMovementInRect(u32 n, const SVec4& lo, const SVec4& hi, SVec4& movement) const;
    bool GetSwipeInRect(u32 n, const SVec4& lo, const SVec4& hi, SVec4& velocity) const;

private:
    u32 Examined(u32 n) const { return n < m_uTouchCount ? n : m_uTouchCount; }
};

// One array of controls: a count and the elements, from the input heap.
template <class T>
class CControlArray {
public:
    CControlArray() = default;
    virtual ~CControlArray() { Release(); }
    CControlArray(const CControlArray&) = delete;
    CControlArray& operator=(const CControlArray&) = delete;

    void Init(u32 count) {
        Release();
        if (count == 0) return;
        m_pData = static_cast<T*>(InputMemory::Alloc(sizeof(T) * count));
        for (u32 i = 0; i < count; ++i) new (&m_pData[i]) T();
        m_uCount = count;
    }
    void Release() {
        for (u32 i = 0; i < m_uCount; ++i) m_pData[i].~T();
        InputMemory::Free(m_pData);
        m_pData = nullptr;
        m_uCount = 0;
    }
    u32 Count() const { return m_uCount; }
    T* Data() { return m_pData; }
    const T* Data() const { return m_pData; }
    T& operator[](u32 i) { return m_pData[i]; }
    const T& operator[](u32 i) const { return m_pData[i]; }
    // Null past the end.
    T* Get(u32 i) { return i < m_uCount ? &m_pData[i] : nullptr; }
    const T* Get(u32 i) const { return i < m_uCount ? &m_pData[i] : nullptr; }

private:
    u32 m_uCount = 0;
    T* m_pData = nullptr;
};

class CFeatureSet : public IObject, public CInputObject {
    ENGINE_TYPE(CFeatureSet)
public:
    CFeatureSet() = default;
    ~CFeatureSet() override = default;
    CFeatureSet(const CFeatureSet&) = delete;
    CFeatureSet& operator=(const CFeatureSet&) = delete;

    const CTypeInfo* GetType() const { return GetTypeInfo(); }
    bool IsKindOf(const CTypeInfo& type) const { return GetTypeInfo()->IsKindOf(type.NameHash()); }

    // Once, right after construction.
    void Init(u32 buttons, u32 sticks, u32 pointers, u32 touchScreens, u32 rotations = 0, u32 transforms = 0,
              u32 audioStreams = 0, u32 scalars = 0);
    bool IsInitialised() const { return m_uInitialised != 0; }

    u32 m_uInitialised = 0;
    CControlArray<SRotation> m_aRotations;
    CControlArray<SScalar> m_aScalars;
    CControlArray<SButton> m_aButtons;
    CControlArray<STransform> m_aTransforms;
    CControlArray<SAudioStream> m_aAudioStreams;
    CControlArray<SPointer> m_aPointers;
    CControlArray<SStick> m_aSticks;
    CControlArray<STouchScreen> m_aTouchScreens;
};
