/*
 * Turns a sprite's anchored rectangle into clip-space corners. SetRect stores the top-left corner
 * whatever the anchor, and SpriteCorners works the anchor point out again as the pivot of the
 * rotation, so the two switches have to mirror each other.
 */
#include "render/sprite/sprite_desc.h"

#include "render/resources/render_states.h"
#include "render/resources/texture.h"
#include "render/shaders/shader.h"

#include <cmath>

// Also resets both presets, so a caller's own presets have to be set afterwards.
void SpriteDesc::SetTexture(CTexture* texture, bool flip) {
    pTexture = texture;
    uSamplerPreset = 0;
    uTotalStatePreset = 2;
    fLeftU = 0;
    fRightU = 1;
    fBottomV = flip ? 1.0f : 0.0f;
    fTopV = flip ? 0.0f : 1.0f;
}

void SpriteDesc::SetRect(u32 anchor, f32 x, f32 y, f32 w, f32 h) {
    uAnchor = anchor;
    fWidth = w;
    fHeight = h;
    switch (anchor) {
    // Centring a 0.2 x 0.1 rectangle on (0.5, 0.5) stores (0.4, 0.45).
    case ANCHOR_CENTRE: x -= w / 2, y -= h / 2; break;
    case ANCHOR_TOP_CENTRE: x -= w / 2; break;
    case ANCHOR_TOP_RIGHT: x -= w; break;
    case ANCHOR_BOTTOM_LEFT: y -= h; break;
    case ANCHOR_BOTTOM_CENTRE: x -= w / 2, y -= h; break;
    case ANCHOR_BOTTOM_RIGHT: x -= w, y -= h; break;
    case ANCHOR_LEFT_MIDDLE: y -= h / 2; break;
    case ANCHOR_RIGHT_MIDDLE: x -= w, y -= h / 2; break;
    default: break;
    }
    fX = x;
    fY = y;
}

u32 PackColour(f32 r, f32 g, f32 b, f32 a) {
    auto byte = [](f32 v) -> u32 {
        const f32 s = v * 255.0f;
        // Clamps, then truncates: 0.5 gives 127.5 and so 127.
        return s <= 0.0f ? 0u : s >= 255.0f ? 255u : u32(s);
    };
    return byte(r) | byte(g) << 8 | byte(b) << 16 | byte(a) << 24;
}

void SpriteCorners(const SpriteDesc& s, f32 left, f32 right, SSpriteCorner out[4]) {
    const f32 x = s.fX, y = s.fY, w = s.fWidth, h = s.fHeight, e = s.fShear;
    out[0] = {x + e, y};
    out[1] = {x + w + e, y};
    out[2] = {x - e, y + h};
    out[3] = {x + w - e, y + h};
    if (s.fRotation != 0.0f) {
        f32 px = x, py = y;
        switch (s.uAnchor) {
        case ANCHOR_CENTRE: px += w / 2, py += h / 2; break;
        case ANCHOR_TOP_CENTRE: px += w / 2; break;
        case ANCHOR_TOP_RIGHT: px += w; break;
        case ANCHOR_BOTTOM_LEFT: py += h; break;
        case ANCHOR_BOTTOM_CENTRE: px += w / 2, py += h; break;
        case ANCHOR_BOTTOM_RIGHT: px += w, py += h; break;
        case ANCHOR_LEFT_MIDDLE: py += h / 2; break;
        case ANCHOR_RIGHT_MIDDLE: px += w, py += h / 2; break;
        default: break;
        }
        const f32 c = std::cos(s.fRotation), sn = std::sin(s.fRotation);
        // Rotation comes before the clip mapping because x and y share one unit here; in clip
        // space a target that isn't square would skew the sprite.
        for (int i = 0; i < 4; ++i) {
            const f32 dx = out[i].x - px, dy = out[i].y - py;
            out[i] = {px + c * dx - sn * dy, py + sn * dx + c * dy};
        }
    }
    const f32 span = right - left;
    for (int i = 0; i < 4; ++i) {
        // For a target twice as wide as high, left is -0.5 and right 1.5, so x = 1 maps to 0.5.
        out[i].x = 2.0f * (out[i].x - left) / span - 1.0f;
        out[i].y = 1.0f - 2.0f * out[i].y;
    }
}
