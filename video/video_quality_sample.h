#pragma once
// A sample record of how a video plays, shared by the tracks of a song. Its
// reset lets go of the object it holds and starts both running bounds
// empty, so the first value taken sets each of them.
#include "core/base/types.h"
#include "core/ref/ref_counted.h"

struct SVideoQualitySample {
    Pointer<CRefCounted> m_pShared;
    u32 m_uCount = 0;
    bool m_bFirstFlag = false;
    bool m_bSecondFlag = false;
    f32 m_fFirst = -1.0f;
    f32 m_fSecond = -1.0f;
    f32 m_fMaximum;
    f32 m_fMinimum;
    u64 m_uRest = 0;

    SVideoQualitySample() { Reset(); }
    void Reset();
};
