#pragma once
// The compact per-gem record the highway's gem renderer reads: the gem's
// play state and flags packed in one word, a copy of the chart gem with its
// times relative to the drawing time, and its value.
#include "core/base/types.h"
#include "game/rules/markup_pool.h"
#include "render/model/model_instance.h"

// What the play rules know of each gem (the gem highlighter of a guitar
// position), asked by gem index.
class IGemHighlighter {
public:
    virtual ~IGemHighlighter() = default;
    virtual u32 GetPlayState(u32 gem) const = 0;  // 3 bits
    virtual bool IsHit(u32 gem) const = 0;
    virtual bool IsShown(u32 /*gem*/) const { return true; }
    virtual bool GetFurtherFlag(u32 /*gem*/) const { return false; }
    virtual u32 GetStreak(u32 gem) const = 0;  // 3 bits; not 0 means streak
    virtual bool IsVantaPowerActive(u32 gem) const = 0;
    virtual bool IsVantaPowerGem(u32 gem) const = 0;
};

struct CHighwayGemInstance {
    enum EFlags : u32 {
        kPlayStateMask = 0x7,
        kStreakShift = 3,
        kStreakMask = 0x7u << 3,
        kHammerOn = 1u << 6,
        kDoubleValue = 1u << 7,
        kHeld = 1u << 8,
        kOpen = 1u << 9,
        kVantaPowerActive = 1u << 10,
        kFurther = 1u << 11,
        kHit = 1u << 12,
        kVantaPowerGem = 1u << 13,
        kIndexShift = 14,
        kRetired = 1u << 29,
        kIndexMask = 0x7FFFu << 14,
        kRefreshed = kPlayStateMask | kStreakMask | kOpen | kVantaPowerActive | kFurther | kHit | kVantaPowerGem,
    };

    Pointer<CMSBModelInstance> renderable;
    u32 flags = 0;
    GemRecord gem;
    f32 start = 0.0f;
    f32 end = 0.0f;
    u8 value = 0;
    // The appearance last applied to the renderable (0 when it takes or
    // gives back one), and where and when the gem was struck.
    u32 appearance = 0;
    f32 strikeTime = -3.4028235e38f;
    f32 strikePosition[4] = {0, 0, 0, 1};

    u32 GetIndex() const { return (flags & kIndexMask) >> kIndexShift; }

    // Fills every field from the chart gem (index: its place in the chart;
    // doubleValue and value: the gem's own); bits 29-31 stay as they were.
    static void Set(CHighwayGemInstance& instance, const GemRecord& gem, u32 index, const IGemHighlighter* source,
                    f32 time, bool touch, bool doubleValue, u8 value);
    // The state bits again from the source, then the renderable's update
    // with the time (none: nothing more).
    static void Refresh(CHighwayGemInstance& instance, const GemRecord& gem, const IGemHighlighter* source, f32 time,
                        bool touch);
};
