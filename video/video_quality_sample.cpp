/*
 * Gives a sample record its empty state; the constructor relies on it for both bounds.
 */
#include "video/video_quality_sample.h"

#include <cfloat>

void SVideoQualitySample::Reset() {
    m_pShared.Reset();
    m_uCount = 0;
    m_bFirstFlag = false;
    m_bSecondFlag = false;
    m_fFirst = -1.0f;
    m_fSecond = -1.0f;
    m_fMaximum = -FLT_MAX;
    m_fMinimum = FLT_MAX;
    m_uRest = 0;
}
