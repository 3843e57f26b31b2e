#pragma once
// The screen fade: one coloured quad over the whole screen in its own
// layer ("Fade"), whose opacity is animated towards a target alpha, held,
// and optionally run back. Game thread only.
#include "render/layer/render_layer.h"

enum EFadeState : u32 { FADE_IDLE = 0, FADE_FADING = 1, FADE_HOLDING = 2, FADE_FINISHED = 3 };
enum EFadeReturn : u32 { FADE_ONE_WAY = 0, FADE_OUTWARD = 1, FADE_RETURN = 2 };

class CScreenFade {
public:
    static constexpr f32 kHoldTime = 3.0f;

    static CScreenFade* CreateInstance();
    static CScreenFade* GetInstance();
    static void DestroyInstance();

    CScreenFade() = default;
    // Makes the "Fade" layer (no clearing, 128 sprites) with the targets.
    void Init(CRenderLayerManager* manager, CTexture* colour, CTexture* depth);
    // Draws the fade in a layer made elsewhere instead (null: no layer).
    void UseLayer(CRenderLayer* layer) {
        m_pLayer = layer;
        m_pSubmitLayer = layer;
    }

    void FadeOut(f32 duration, const f32 colour[4], f32 delay, bool thereAndBack);
    void FadeIn(f32 duration, const f32 colour[4], f32 delay, bool thereAndBack);
    void FadeTo(f32 duration, const f32 colour[4], f32 alpha, f32 delay, bool thereAndBack);
    // The same from the alpha the overlay shows now, not the last target:
    // fades that follow each other at once never jump.
    void FadeToAlpha(f32 duration, const f32 colour[4], f32 alpha, f32 delay, bool halveDuration);

    void Update(f32 dt);
    void Tick(f32 dt) { Update(dt); }
    // Builds the quad and submits the layer for this frame.
    void Submit();
    // The quad into the layer (when fading or done).
    void Render();

    bool IsFading() const { return m_uState == FADE_FADING || m_uState == FADE_HOLDING; }
    bool IsFinished() const { return m_uState == FADE_FINISHED && m_uReturn != FADE_RETURN; }
    f32 GetProgress() const { return m_fProgress; }
    f32 GetAlpha() const { return m_fAlpha; }
    u32 GetState() const { return m_uState; }
    u32 GetReturnMode() const { return m_uReturn; }
    CRenderLayer* GetLayer() const { return m_pLayer.Get(); }

private:
    void Start(f32 duration, const f32 colour[4], f32 alpha, f32 delay, bool thereAndBack);

    f32 m_fDuration = 0, m_fDurationCopy = 0;
    f32 m_afStart[4] = {}, m_afEnd[4] = {};
    f32 m_fStartAlpha = 0, m_fEndAlpha = 0;
    f32 m_fDelay = 0;
    f32 m_fHold = kHoldTime;
    u32 m_uState = FADE_IDLE;
    u32 m_uReturn = FADE_ONE_WAY;
    f32 m_fAlpha = 0, m_fProgress = 0;
    f32 m_fElapsed = 0;
    Pointer<CRenderLayer> m_pLayer;
    Pointer<CRenderLayer> m_pSubmitLayer;
};
