/*
 * Runs a real forward FFT through kiss_fftr with memory from the engine's allocators. Creation
 * builds three blocks, the setup, the plan and a bin buffer, and records the allocator so that
 * destruction gives each block back where it came from. The transform fills the bin buffer and
 * then copies it out as float pairs, so one handle must not run on two threads at once.
 */
#include "core/signal/fft.h"

#include "core/memory/alloc_pool.h"
#include "core/memory/mem.h"

#include <cmath>
#include <cstring>
#include <kiss_fftr.h>
#include <new>

struct SFFTSetup {
    u32 m_uHalfSize = 0;
    u32 m_uLog2Size = 0;
    kiss_fftr_cfg m_pPlan = nullptr;  // lives in memory we allocated
    kiss_fft_cpx* m_pBins = nullptr;  // N/2 + 1 bins
    IAllocPool* m_pAllocator = nullptr;  // null: the allocator stack
};

namespace {
void FreeBlock(void* p, IAllocPool* allocator) {
    if (allocator)
        allocator->Free(p, ALLOC_ARRAY, 0, nullptr);
    else
        Mem::FreeArray(p);
}
}  // namespace

void* AllocAligned(size_t size, size_t alignment, IAllocPool* allocator) {
    if (allocator) return allocator->Alloc(size, alignment < Mem::kMinAlignment ? Mem::kMinAlignment : alignment, ALLOC_ARRAY, 0, nullptr);
    return Mem::AllocAligned(size, alignment);
}

void FFTCreate(FFTHandle* outHandle, IAllocPool* allocator, u32 n) {
    void* mem = AllocAligned(sizeof(SFFTSetup), 4, allocator);
    SFFTSetup* s = new (mem) SFFTSetup();
    s->m_pAllocator = allocator;
    s->m_uHalfSize = n / 2;
    // Counted exactly: a truncated logarithm can come out one short, which
    // builds the transform for half the points.
    u32 log2 = 0;
    while ((2u << log2) <= n) ++log2;
    // For n = 8 the loop passes 2, 4 and 8 and stops at 16, giving 3.
    s->m_uLog2Size = log2;

    size_t planBytes = 0;
    // With null memory and a size of 0, this call only reports the bytes the plan needs; the
    // second one builds the plan in our block, which is why FreeBlock releases it.
    kiss_fftr_alloc(int(n), 0, nullptr, &planBytes);
    void* planMem = AllocAligned(planBytes, 16, allocator);
    s->m_pPlan = kiss_fftr_alloc(int(n), 0, planMem, &planBytes);
    s->m_pBins = static_cast<kiss_fft_cpx*>(AllocAligned(sizeof(kiss_fft_cpx) * (n / 2 + 1), 16, allocator));
    *outHandle = s;
}

void FFTForward(FFTHandle handle, const f32* samples, f32* out) {
    kiss_fftr(handle->m_pPlan, samples, handle->m_pBins);
    const u32 bins = handle->m_uHalfSize + 1;
    for (u32 k = 0; k < bins; ++k) {
        out[2 * k] = handle->m_pBins[k].r;
        out[2 * k + 1] = handle->m_pBins[k].i;
    }
    // DC and Nyquist are real.
    out[1] = 0.0f;
    out[2 * handle->m_uHalfSize + 1] = 0.0f;
}

void FFTDestroy(FFTHandle* handle) {
    if (!handle || !*handle) return;
    SFFTSetup* s = *handle;
    // Read before the setup goes, since the last FreeBlock still needs it.
    IAllocPool* allocator = s->m_pAllocator;
    FreeBlock(s->m_pBins, allocator);
    FreeBlock(s->m_pPlan, allocator);
    s->~SFFTSetup();
    FreeBlock(s, allocator);
    *handle = nullptr;
}

u32 FFTHalfSize(FFTHandle handle) { return handle->m_uHalfSize; }
u32 FFTLog2Size(FFTHandle handle) { return handle->m_uLog2Size; }
