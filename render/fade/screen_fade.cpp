/*
 * Runs a full-screen colour fade as a small state machine and draws it as one sprite on its own
 * layer. Start sets the end points, Update moves through fading, holding and finished while
 * working out alpha and progress, and Submit draws the result and passes the layer on. A
 * there-and-back fade runs a second leg with the end points swapped before going idle. Init has to
 * supply the layer before anything is drawn.
 */
#include "render/fade/screen_fade.h"

#include "render/sprite/sprite_desc.h"
#include "render/sprite/sprite_pool.h"

#include <utility>

namespace {
CScreenFade* g_fade = nullptr;
}

CScreenFade* CScreenFade::CreateInstance() {
    if (!g_fade)
        g_fade = new CScreenFade();
    return g_fade;
}

// Null until CreateInstance has run and again after DestroyInstance.
CScreenFade* CScreenFade::GetInstance() { return g_fade; }

void CScreenFade::DestroyInstance() {
    delete g_fade;
    g_fade = nullptr;
}

void CScreenFade::Init(CRenderLayerManager* manager, CTexture* colour, CTexture* depth) {
    if (!manager)
        return;
    m_pLayer = manager->AddLayer("Fade", colour, depth, 0, 128, CRenderLayer::DrawCallback(), 0);
    m_pSubmitLayer = m_pLayer;
}

// A new fade sets off from the previous fade's target colour and alpha, even if that was not
// reached. There-and-back gives each leg half the time, so a duration of 2 is 1 out and 1 back.
void CScreenFade::Start(f32 duration, const f32 colour[4], f32 alpha, f32 delay, bool thereAndBack) {
    m_uState = FADE_FADING;
    m_uReturn = thereAndBack ? FADE_OUTWARD : FADE_ONE_WAY;
    for (int i = 0; i < 4; ++i) {
        m_afStart[i] = m_afEnd[i];
        m_afEnd[i] = colour[i];
    }
    m_fDuration = m_fDurationCopy = thereAndBack ? duration / 2 : duration;
    m_fStartAlpha = m_fEndAlpha;
    m_fEndAlpha = alpha;
    m_fElapsed = 0;
    m_fDelay = delay;
    m_fAlpha = 0;
    m_fProgress = 0;
    // Applies the first step at once: without a delay, alpha becomes the start value instead of
    // the 0 set above, and a zero duration jumps straight to the end.
    Update(0);
}

void CScreenFade::FadeOut(f32 duration, const f32 colour[4], f32 delay, bool thereAndBack) {
    Start(duration, colour, 1.0f, delay, thereAndBack);
}

void CScreenFade::FadeIn(f32 duration, const f32 colour[4], f32 delay, bool thereAndBack) {
    Start(duration, colour, 0.0f, delay, thereAndBack);
}

void CScreenFade::FadeTo(f32 duration, const f32 colour[4], f32 alpha, f32 delay, bool thereAndBack) {
    Start(duration, colour, alpha, delay, thereAndBack);
}

void CScreenFade::FadeToAlpha(f32 duration, const f32 colour[4], f32 alpha, f32 delay, bool halveDuration) {
    // Start takes its starting alpha from m_fEndAlpha, so writing the current alpha there makes
    // the fade continue from what is on screen. Interrupted at 0.3 on the way to 1, it goes on
    // from 0.3.
    m_fEndAlpha = m_uState == FADE_IDLE ? 0.0f : m_fAlpha;
    Start(duration, colour, alpha, delay, halveDuration);
}

void CScreenFade::Update(f32 dt) {
    if (m_uState == FADE_IDLE) {
        m_fAlpha = m_fProgress = 0;
        return;
    }
    m_fElapsed += dt;
    switch (m_uState) {
    case FADE_FADING: {
        const f32 e = m_fElapsed - m_fDelay;
        // Still within the delay, so alpha and progress keep their values.
        if (e < 0)
            break;
        const f32 t = m_fDuration > 0 ? e / m_fDuration : 1.0f;
        if (m_fDuration > 0 && t < 1.0f) {
            m_fProgress = t;
            m_fAlpha = m_fStartAlpha + t * (m_fEndAlpha - m_fStartAlpha);
        } else {
            m_fAlpha = m_fEndAlpha;
            m_fProgress = 1.0f;
            m_fElapsed = 0;
            m_uState = FADE_HOLDING;
        }
        break;
    }
    case FADE_HOLDING:
        m_fElapsed += 1.0f;
        if (m_fElapsed > m_fHold)
            m_uState = FADE_FINISHED;
        break;
    case FADE_FINISHED:
        // A one-way fade matches neither branch and stays finished with its final alpha, so a
        // screen faded to black remains black until the next Start.
        if (m_uReturn == FADE_OUTWARD) {
            m_uReturn = FADE_RETURN;
            m_fElapsed = 0;
            // The delay applies to the outward leg alone; the way back begins without one.
            m_fDelay = 0;
            for (int i = 0; i < 4; ++i)
                std::swap(m_afStart[i], m_afEnd[i]);
            std::swap(m_fStartAlpha, m_fEndAlpha);
            m_uState = FADE_FADING;
        } else if (m_uReturn == FADE_RETURN) {
            m_uState = FADE_IDLE;
            m_uReturn = FADE_ONE_WAY;
            m_fAlpha = m_fProgress = 0;
        }
        break;
    default:
        m_fAlpha = m_fProgress = 0;
        break;
    }
}

void CScreenFade::Render() {
    if (m_uState == FADE_IDLE || m_fAlpha < 0 || !m_pLayer)
        return;
    SpriteDesc s;
    const CSpritePool* pool = m_pLayer->GetSpritePool();
    s.SetRect(ANCHOR_CENTRE, 0.5f, 0.5f, pool ? pool->GetAspect() : 1.0f, 1.0f);
    f32 rgb[3];
    for (int i = 0; i < 3; ++i)
        rgb[i] = m_afStart[i] + m_fProgress * (m_afEnd[i] - m_afStart[i]);
    s.SetColour(PackColour(rgb[0], rgb[1], rgb[2], m_fAlpha));
    s.uGroup = 15;
    s.bGrouped = 1;
    s.uSamplerPreset = 0;
    s.uTotalStatePreset = 2;
    m_pLayer->AddSprite(s);
}

void CScreenFade::Submit() {
    Render();
    if (m_pSubmitLayer)
        m_pSubmitLayer->Submit();
}
