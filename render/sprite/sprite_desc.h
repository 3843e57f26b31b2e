#pragma once
// A sprite: a coloured, optionally textured quad in sprite space. y runs
// from 0 at the top of the target to 1 at the bottom; x is in units of the
// target's height with the target's centre at 0.5, so the target spans
// 0.5 - k/2 .. 0.5 + k/2 for a pool of aspect factor k.
#include "core/ref/ref_counted.h"
#include "render/resources/render_states.h"
#include "render/resources/texture.h"
#include "render/shaders/data_provider.h"
#include "render/shaders/shader.h"

enum ESpriteAnchor : u32 {
    ANCHOR_CENTRE = 0,
    ANCHOR_TOP_LEFT = 1,
    ANCHOR_TOP_CENTRE = 2,
    ANCHOR_TOP_RIGHT = 3,
    ANCHOR_BOTTOM_LEFT = 4,
    ANCHOR_BOTTOM_CENTRE = 5,
    ANCHOR_BOTTOM_RIGHT = 6,
    ANCHOR_LEFT_MIDDLE = 7,
    ANCHOR_RIGHT_MIDDLE = 8,
};

struct SpriteDesc {
    f32 fLeftU = 0, fBottomV = 0, fRightU = 1, fTopV = 1;
    u32 auColour[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};  // TL, TR, BL, BR; R in the low byte
    f32 fX = 0, fY = 0, fWidth = 1, fHeight = 1;
    Pointer<CTexture> pTexture;
    u32 uAnchor = ANCHOR_CENTRE;
    f32 fRotation = 0;  // radians, clockwise on screen
    u32 uGroup = 7;
    f32 fShear = 0;
    u8 bGrouped = 0;
    u32 uSamplerPreset = 0;
    Pointer<CSamplerState> pSampler;
    u32 uTotalStatePreset = 2;
    Pointer<CTotalState> pTotalState;
    // Own shader instances: drawn with their shaders, their bindings bound
    // over the sprite's texture and sampler.
    Pointer<CShaderInstance> pVertexInstance;
    Pointer<CShaderInstance> pPixelInstance;

    void SetTexture(CTexture* texture, bool flip);
    // Places the anchor point of a w x h rectangle on (x, y).
    void SetRect(u32 anchor, f32 x, f32 y, f32 w, f32 h);
    void SetColour(u32 rgba) { auColour[0] = auColour[1] = auColour[2] = auColour[3] = rgba; }
    bool IsInvisible() const { return (auColour[0] | auColour[1] | auColour[2] | auColour[3]) < 0x01000000u; }
};

// Packs four 0..1 components as bytes R, G, B, A (R lowest).
u32 PackColour(f32 r, f32 g, f32 b, f32 a);

inline f32 SpriteSpaceFromClipX(f32 x) { return 0.5f + 0.5f * x; }
inline f32 SpriteSpaceFromClipY(f32 y) { return 0.5f - 0.5f * y; }

struct SSpriteCorner {
    f32 x, y;
};
// The clip-space corners TL, TR, BL, BR of a sprite whose target spans
// left .. right in sprite-space x.
void SpriteCorners(const SpriteDesc& s, f32 left, f32 right, SSpriteCorner out[4]);
