#pragma once
// The touch-screen family: one pointer and one ten-slot touch screen, plus
// the raw touch records of the last update for touch play.
#include "core/containers/pod_array.h"
#include "input/peripheral.h"

// Phases of the platform touch table; below 3 the finger is down.
enum ETouchPhase : u32 {
    TOUCH_PHASE_BEGAN = 0,
    TOUCH_PHASE_MOVED = 1,
    TOUCH_PHASE_STATIONARY = 2,
    TOUCH_PHASE_ENDED = 3,
    TOUCH_PHASE_FREE = 5,
};

struct STouchPoint {
    f32 x = 0.0f, y = 0.0f;
};

struct STouchRecord {
    f32 m_fX, m_fY;
    f32 m_fPrevX, m_fPrevY;
    f32 m_fStartX, m_fStartY;
    u32 m_uPhase;

    f32 DeltaX() const { return m_fX - m_fPrevX; }
    f32 DeltaY() const { return m_fY - m_fPrevY; }
    f32 MoveLengthSquared() const { return DeltaX() * DeltaX() + DeltaY() * DeltaY(); }
    f32 StartDistanceSquared() const {
        const f32 dx = m_fX - m_fStartX, dy = m_fY - m_fStartY;
        return dx * dx + dy * dy;
    }
};

class CTouchscreenIOSTemplate : public CHWPeripheral {
    ENGINE_TYPE(CTouchscreenIOSTemplate)
public:
    explicit CTouchscreenIOSTemplate(u32 portIndex);

    // A single pointer's input; may be called from any thread. down 1 is a
    // finger down; anything else lifts it, and is ignored when no finger
    // was down.
    virtual void QueueTouch(const STouchPoint& current, const STouchPoint& previous, const STouchPoint& start,
                            u32 down);

    const PodArray<STouchRecord>& GetTouchRecords() const { return m_records; }

    // True when one of the first count touch points (at most the screen's
    // own) is down.
    static bool IsAnyTouchActive(const STouchScreen& screen, u32 count);
    // The same over every touch screen of a device; false for none.
    static bool IsAnyTouchActive(const CFeatureSet* device, u32 count);

    // Moves slot i of the touch screen: P the start point, Q the current.
    static void UpdateTouchSlot(STouchScreen& screen, u32 slot, const SVec4& p, const SVec4& q, bool down, f32 step);

protected:
    // Appends the queued records to this update's and applies them to slot 0.
    void FlushPendingTouches(STouchScreen& screen, f32 dt);

    PodArray<STouchRecord> m_records;
    PodArray<STouchRecord> m_pending;
    u8 m_uLastPointerState = 0;
    CMutex m_lock;
};
