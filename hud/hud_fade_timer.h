#pragma once
// The fade of a HUD element: a value from 0 (invisible) to 1 (shown), its
// state and the state a fade enters when it completes. Owners start fades by
// setting the fields and advance the timer once a frame.
#include "core/base/types.h"

class CHUDFadeTimer {
public:
    enum EState : i32 {
        kNeverShown = -2,
        kHidden = -1,
        kShown = 0,
        kFrozen = 1,
        kFadingIn = 2,
        kSettled = 3,
        kFadingOut = 4,
        kFadingIn2 = 5,
    };

    virtual ~CHUDFadeTimer() {}

    void Update(f32 dt);
    // States 0 to 5 count as on screen; -1 and -2 do not.
    bool IsOnScreen() const { return u32(m_iState) <= 5u; }

    f32 m_fValue = 0.0f;
    f32 m_fDuration = 0.0f;
    f32 m_fScale = 1.0f;
    f32 m_fOutput = 0.0f;
    f32 m_fBase = 1.0f;
    f32 m_fRange = 0.0f;
    i32 m_iState = kNeverShown;
    i32 m_iPreviousState = kNeverShown;
    i32 m_iNextState = kNeverShown;
    f32 m_fElapsed = 0.0f;
};
