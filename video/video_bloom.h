#pragma once
// The bloom post effect of the crowd video: the bright parts of the frame,
// blurred at half size, added back over it at the transitions' level; and
// the blur the interface switches on, which softens the frame itself.
//
//   out = base + level x blur(max(frame - threshold, 0))
//   base = the frame, or with the blur on its 5 x 5 tap average spaced
//          value / 32 texels apart
//
// All drawing is in GL ES 3 with the caller's context current; the pass owns
// its programs and its two half-size targets.
#include "core/base/types.h"

struct SVideoPostEffect;

class CVideoBloomPass {
public:
    static constexpr f32 kThreshold = 0.7f;
    // The blur value the interface posts (32) spaces the taps one texel.
    static constexpr f32 kBlurUnit = 32.0f;

    CVideoBloomPass() = default;
    ~CVideoBloomPass() = default;  // GL objects go with ReleaseGpuObjects
    CVideoBloomPass(const CVideoBloomPass&) = delete;
    CVideoBloomPass& operator=(const CVideoBloomPass&) = delete;

    // Takes the effect's values when they changed (and clears its flag).
    void Take(SVideoPostEffect& effect);
    f32 GetLevel() const { return m_fLevel; }
    bool IsBlurOn() const { return m_bBlur; }

    // Draws the frame (a GL texture of width x height) with the effect over
    // the caller's bound frame buffer and viewport. False when a program
    // or a target cannot be made (nothing is drawn then).
    bool Draw(u32 texture, u32 width, u32 height);
    void ReleaseGpuObjects();

private:
    bool MakePrograms();
    bool MakeTargets(u32 width, u32 height);

    f32 m_fLevel = 0.0f;
    bool m_bBlur = false;
    f32 m_fBlurStep = 0.0f;
    u32 m_uBright = 0, m_uBlur = 0, m_uComposite = 0;
    u32 m_auTargets[2] = {0, 0};
    u32 m_auTextures[2] = {0, 0};
    u32 m_uTargetWidth = 0, m_uTargetHeight = 0;
    u32 m_uVertexArray = 0;
};
