#pragma once
// The go-to-channel dialog the front end and the concert keep: a context
// value, the blocked-legend prompt, and a per-frame step whose work belongs
// to the menu layer above (installed there; without it the step does
// nothing).
#include "core/base/types.h"

class CQBLIveGoToQBTVDialog {
public:
    using StepHook = void (*)(CQBLIveGoToQBTVDialog& dialog, f32 step);

    CQBLIveGoToQBTVDialog() = default;
    virtual ~CQBLIveGoToQBTVDialog() = default;

    void SetContext(u32 context) { m_uContext = context; }
    u32 GetContext() const { return m_uContext; }
    // Posts EVENT_UI_LEGEND_BLOCKED_TRIGGERED without a payload.
    void PostLegendBlocked();
    void Update(f32 step);

    static void SetStepHook(StepHook hook);

private:
    u32 m_uContext = 0;
};
