/*
 * Reads values from the HUD movie, calls functions on them, and runs the fade that widgets share.
 * The fade methods set up state, value and timing in m_fade, and Update then advances the fade and
 * derives its output. A requested show or reveal waits as a flag until the widget is ready.
 */
#include "hud/widgets/hud_flash_widget.h"

#include "hud/hud_movie.h"
#include "hud/hud_system.h"

using FlashKit::Value;

FlashKit::Movie* HUDMovie::Get() {
    CHUDSystem* hud = CHUDSystem::Get();
    IHUDMovieLayer* layer = CHUDSystem::GetMovieLayer();
    if (!hud || !layer || hud->GetMovieHandle() == 0) return nullptr;
    return layer->FindMovie(hud->GetMovieHandle());
}

bool HUDMovie::GetVariable(Value* out, const char* path) {
    // Cleared before any check, so an early return never leaves a stale value behind; out itself
    // must not be null.
    out->SetUndefined();
    FlashKit::Movie* movie = Get();
    if (!movie || !path) return false;
    if (!movie->GetVariable(out, path)) {
        out->SetUndefined();
        return false;
    }
    return out->IsSet();
}

bool HUDMovie::Call(const Value& on, const char* name, const Value* args, u32 count) {
    if (!on.IsSet() || !on.IsObject()) return false;
    return on.Invoke(name, nullptr, args, count);
}

namespace {
bool Near(f32 v, f32 target) { return v >= target - 0.00001f && v <= target + 0.00001f; }
}  // namespace

void CHUDFlashWidget::Update(f32 timeStep) {
    if (m_bReady) {
        // A pending reveal goes first; a pending show stays flagged for a later update, once
        // RevealFade has cleared the reveal.
        if (m_bRevealPending) {
            Reveal(false);
        } else if (m_bShowPending) {
            Show(false);
            m_bShowPending = false;
        }
    }
    m_fade.Update(timeStep);
    // Worked out after the fade has advanced, so it uses the new value. In kFadingIn2, base 0.2,
    // range 0.6 and value 0.5 give 0.5; in other states the value is just scaled.
    m_fade.m_fOutput = m_fade.m_iState == CHUDFadeTimer::kFadingIn2 ? m_fade.m_fBase + m_fade.m_fValue * m_fade.m_fRange
                                                                    : m_fade.m_fValue * m_fade.m_fScale;
}

void CHUDFlashWidget::FadeIn(bool immediate) {
    m_fade.m_fDuration = 0.00001f;
    m_fade.m_fScale = 1.0f;
    m_fade.m_iPreviousState = m_fade.m_iState;
    if (immediate || Near(m_fade.m_fValue, 1.0f)) {
        m_fade.m_fValue = 1.0f;
        m_fade.m_iState = CHUDFadeTimer::kSettled;
    } else {
        m_fade.m_iState = CHUDFadeTimer::kFadingIn;
        m_fade.m_iNextState = CHUDFadeTimer::kSettled;
    }
    m_fade.m_fElapsed = 0.0f;
}

void CHUDFlashWidget::HideAtOnce() {
    m_fade.m_fDuration = 0.0f;
    m_fade.m_fValue = 0.0f;
    m_fade.m_iPreviousState = m_fade.m_iState;
    m_fade.m_iState = CHUDFadeTimer::kHidden;
    m_fade.m_fElapsed = 0.0f;
}

void CHUDFlashWidget::FadeReset() {
    m_fade.m_fScale = 1.0f;
    m_fade.m_fOutput = 0.0f;
    m_fade.m_fValue = 0.0f;
    m_fade.m_fDuration = 0.0f;
    m_fade.m_iState = m_fade.m_iPreviousState = m_fade.m_iNextState = CHUDFadeTimer::kNeverShown;
    m_fade.m_fElapsed = 0.0f;
}

void CHUDFlashWidget::ConcealFade(bool immediate) {
    m_fade.m_fDuration = 0.0f;
    m_fade.m_iPreviousState = m_fade.m_iState;
    // A value already within 0.00001 of 0 freezes directly; otherwise kFrozen is left as the next
    // state, which RevealFade looks for.
    if (immediate || Near(m_fade.m_fValue, 0.0f)) {
        m_fade.m_iState = CHUDFadeTimer::kFrozen;
    } else {
        m_fade.m_iState = CHUDFadeTimer::kFadingOut;
        m_fade.m_iNextState = CHUDFadeTimer::kFrozen;
    }
    m_fade.m_fElapsed = 0.0f;
}

void CHUDFlashWidget::RevealFade(bool immediate) {
    m_fade.m_fDuration = 0.00001f;
    m_fade.m_fScale = 1.0f;
    m_fade.m_iPreviousState = m_fade.m_iState;
    // Read before the branch below overwrites the next state. If a conceal was heading for
    // kFrozen, the elapsed time is kept instead of restarting at 0.
    const bool concealing = m_fade.m_iNextState == CHUDFadeTimer::kFrozen;
    if (immediate || Near(m_fade.m_fValue, 1.0f)) {
        m_fade.m_iState = CHUDFadeTimer::kSettled;
    } else {
        m_fade.m_iState = CHUDFadeTimer::kFadingIn;
        m_fade.m_iNextState = CHUDFadeTimer::kSettled;
    }
    if (!concealing) m_fade.m_fElapsed = 0.0f;
    m_bRevealPending = false;
}
