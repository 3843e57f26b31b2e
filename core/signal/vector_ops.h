#pragma once
// Element-wise operations over float arrays, stride 1.
#include "core/base/types.h"

void VecMinMax(const f32* data, f32* outMin, f32* outMax, u32 count);
void VecSum(const f32* data, f32* outSum, u32 count);
void VecMultiply(const f32* a, const f32* b, f32* out, u32 count);
// out[i] = data[i] raised to exponent.
void VecPower(const f32* data, i32 exponent, f32* out, u32 count);
