#pragma once
// What a captured frame of the concert shows, read from its pixels at the
// places the shipped HUD puts things (the movie is 1280 x 720 on any screen
// without a border, the highway in the lower middle).
#include "core/base/types.h"

#include <cstdlib>
#include <vector>

namespace HudFramePixels {

struct SFrame {
    u32 w = 0, h = 0;
    std::vector<u8> rgba;
    const u8* At(u32 x, u32 y) const { return &rgba[(size_t(y) * w + x) * 4]; }
};

// The highway's surface: grey-blue (red and green alike, blue above them).
inline bool IsSurface(const u8* p) {
    return p[0] >= 6 && std::abs(int(p[0]) - int(p[1])) <= 2 && int(p[2]) >= int(p[0]) + 3;
}

// Surface pixels on the row at `percent` of the height (90% by default,
// just above the strike line), around the middle.
inline int SurfacePixels(const SFrame& f, u32 percent = 90) {
    int n = 0;
    for (u32 x = f.w / 2 - 20; x <= f.w / 2 + 20; ++x) n += IsSurface(f.At(x, f.h * percent / 100));
    return n;
}

// The shipped green gem (0.2, 0.8, 0.3) on the highway's part of the screen;
// green well above blue tells it from the crowd video's greens behind it.
inline int GemPixels(const SFrame& f) {
    int n = 0;
    for (u32 y = f.h * 55 / 100; y < f.h; ++y)
        for (u32 x = f.w * 42 / 100; x < f.w * 58 / 100; ++x) {
            const u8* p = f.At(x, y);
            n += p[1] >= 150 && p[0] < 120 && int(p[1]) - int(p[2]) >= 90;
        }
    return n;
}

// The shipped crowd videos' palettes (data/CMakeLists.txt): the positive
// version's greens and the negative's dim reds, each within a tolerance.
// Every other pixel of columns x0 .. x1 (the whole width by default).
inline int CrowdVideoPixels(const SFrame& f, u32 x0 = 0, u32 x1 = ~0u) {
    static const u32 kColours[] = {0x2E8B57, 0x3CB371, 0x20B2AA, 0x66CDAA, 0x4B0000, 0x5A1E1E, 0x3C1414, 0x5A0A0A};
    int n = 0;
    for (u32 y = 0; y < f.h; y += 2)
        for (u32 x = x0; x < f.w && x < x1; x += 2) {
            const u8* p = f.At(x, y);
            for (u32 c : kColours)
                if (std::abs(int(p[0]) - int(c >> 16)) <= 20 && std::abs(int(p[1]) - int((c >> 8) & 0xFF)) <= 20 &&
                    std::abs(int(p[2]) - int(c & 0xFF)) <= 20) {
                    ++n;
                    break;
                }
        }
    return n;
}

// A sustain's trail: the white trail texture blended over the surface
// lightens it evenly (red and green alike, blue no longer far above them).
inline bool IsTrail(const u8* p) {
    return std::abs(int(p[0]) - int(p[1])) <= 2 && p[0] >= 60 && p[2] >= p[0] && p[2] - p[0] <= 12;
}

// The most trail pixels in one column of the highway's lower part, below
// the popups (a bar or beat line crosses a column on one row only).
inline int TrailColumnPixels(const SFrame& f) {
    int best = 0;
    for (u32 x = f.w * 40 / 100; x < f.w * 60 / 100; ++x) {
        int n = 0;
        for (u32 y = f.h * 72 / 100; y < f.h; ++y) n += IsTrail(f.At(x, y));
        if (n > best) best = n;
    }
    return best;
}

// The score's glyphs (white) start at stage (400, 60); the pause button
// further right is left out.
struct SRegion {
    u32 x0, y0, x1, y1;
};
inline SRegion ScoreRegion(const SFrame& f) { return {f.w * 27 / 100, f.h * 6 / 100, f.w * 42 / 100, f.h * 16 / 100}; }

inline int ScoreGlyphPixels(const SFrame& f) {
    const SRegion r = ScoreRegion(f);
    int n = 0;
    for (u32 y = r.y0; y < r.y1; ++y)
        for (u32 x = r.x0; x < r.x1; ++x) n += f.At(x, y)[0] > 200;
    return n;
}

// Whether the score region of two frames of one size differs anywhere.
inline bool ScoreRegionDiffers(const SFrame& a, const SFrame& b) {
    if (a.w != b.w || a.h != b.h) return true;
    const SRegion r = ScoreRegion(a);
    for (u32 y = r.y0; y < r.y1; ++y)
        for (u32 x = r.x0; x < r.x1; ++x)
            for (u32 c = 0; c < 3; ++c)
                if (a.At(x, y)[c] != b.At(x, y)[c]) return true;
    return false;
}

}  // namespace HudFramePixels
