#pragma once
// Score arithmetic kept inside the i32 the player's record holds. A damaged
// chart's endless sustain (end=1e9) or a tiny "HeldNoteSegmentLength" gives
// more segments than an i32 counts, and their points wrapped negative; a
// total that cannot be held stops at the top instead.
#include "core/base/types.h"

#include <climits>

namespace ScoreMath {
constexpr f64 kTop = f64(INT32_MAX);
constexpr f64 kBottom = f64(INT32_MIN);

// A figure of points as an i32, truncated toward zero; NaN counts nothing.
inline i32 Clamp(f64 v) {
    if (!(v == v)) return 0;
    return v >= kTop ? INT32_MAX : v <= kBottom ? INT32_MIN : i32(v);
}
// Whole segments of a span (negative for a span that ends before it starts,
// as before); no segment length counts none.
inline i32 Segments(f32 span, f32 segment) { return segment > 0.0f ? Clamp(f64(span) / f64(segment)) : 0; }
// Within i32, doubles hold these products and sums exactly.
inline i32 Mul(f64 a, f64 b) { return Clamp(a * b); }
inline i32 Add(i32 a, i32 b) { return Clamp(f64(a) + f64(b)); }
}  // namespace ScoreMath
