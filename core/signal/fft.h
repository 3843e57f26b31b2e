#pragma once
// Real-to-complex forward FFT of a power-of-two number of samples.
// The output holds bins 0 to N/2 as (real, imaginary) float pairs: N + 2
// floats, with zero imaginary parts at DC and Nyquist. A constant signal of
// value 1 gives bin 0 = (N, 0).
#include "core/base/types.h"

class IAllocPool;
struct SFFTSetup;
using FFTHandle = SFFTSetup*;

// Builds the state for N samples from allocator, or the current allocator
// when null. N must be a power of two, at least 2.
void FFTCreate(FFTHandle* outHandle, IAllocPool* allocator, u32 n);
void FFTForward(FFTHandle handle, const f32* samples, f32* out);
// Frees the state and clears the handle.
void FFTDestroy(FFTHandle* handle);
u32 FFTHalfSize(FFTHandle handle);
u32 FFTLog2Size(FFTHandle handle);

// An array block from allocator, or the current allocator when null.
void* AllocAligned(size_t size, size_t alignment, IAllocPool* allocator);
