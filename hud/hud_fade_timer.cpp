/*
 * Advances a fade by one frame: hidden, shown and settled states rewrite their fixed value on each
 * call, while the fading states add dt until the fade ends and the owner's chosen next state takes
 * over.
 */
#include "hud/hud_fade_timer.h"

void CHUDFadeTimer::Update(f32 dt) {
    switch (m_iState) {
    case kHidden:
        m_fElapsed = 0.0f;
        m_fValue = 0.0f;
        break;
    case kShown:
        m_fElapsed = 0.0f;
        m_fValue = 1.0f;
        break;
    case kFadingIn:
    case kFadingIn2: {
        m_fElapsed += dt;
        m_fValue = m_fDuration > 0.0f ? m_fElapsed / m_fDuration : 1.0f;
        if (m_fValue < 1.0f) break;
        // Whatever the last step overshot, a finished fade-in rests at 1.
        m_iPreviousState = m_iState;
        m_iState = m_iNextState;
        m_iNextState = kNeverShown;
        m_fElapsed = 0.0f;
        m_fValue = 1.0f;
        break;
    }
    case kSettled:
        m_fElapsed = m_fDuration;
        m_fValue = 1.0f;
        break;
    case kFadingOut:
        m_fElapsed += dt;
        // With a duration of 2 and 0.5 elapsed the value is 0.75; a duration of zero or less ends
        // the fade on its first update.
        m_fValue = m_fDuration > 0.0f ? 1.0f - m_fElapsed / m_fDuration : 0.0f;
        if (m_fValue > 0.0f) break;
        m_iPreviousState = kFadingOut;
        m_iState = m_iNextState;
        m_iNextState = kNeverShown;
        m_fElapsed = 0.0f;
        m_fValue = 0.0f;
        break;
    default:
        break;
    }
}
