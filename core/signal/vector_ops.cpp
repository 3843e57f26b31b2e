/*
 * Plain loops over float arrays that find the range, sum, multiply and raise to a power.
 */
#include "core/signal/vector_ops.h"

#include <cmath>

void VecMinMax(const f32* data, f32* outMin, f32* outMax, u32 count) {
    // An empty array leaves both outputs as they were.
    if (count == 0) return;
    f32 lo = data[0];
    f32 hi = data[0];
    for (u32 i = 1; i < count; ++i) {
        // Comparisons with NaN are false, so a NaN is skipped unless it comes first, when it stays
        // as both results.
        if (data[i] < lo) lo = data[i];
        if (data[i] > hi) hi = data[i];
    }
    *outMin = lo;
    *outMax = hi;
}

void VecSum(const f32* data, f32* outSum, u32 count) {
    f32 sum = 0.0f;
    for (u32 i = 0; i < count; ++i) sum += data[i];
    *outSum = sum;
}

void VecMultiply(const f32* a, const f32* b, f32* out, u32 count) {
    for (u32 i = 0; i < count; ++i) out[i] = a[i] * b[i];
}

void VecPower(const f32* data, i32 exponent, f32* out, u32 count) {
    if (exponent == 2) {
        // Squaring is the common case and needs no power function.
        for (u32 i = 0; i < count; ++i) out[i] = data[i] * data[i];
        return;
    }
    const f32 e = f32(exponent);
    for (u32 i = 0; i < count; ++i) out[i] = std::pow(data[i], e);
}
