/*
 * Converts between seconds, ticks and measures in two steps: a tempo record links time to ticks,
 * and a time signature links ticks to measures. SetTime stores the current position; later queries
 * raise their search key to it when picking a record, while the arithmetic still uses the value
 * asked for. The tables stay the caller's, must outlive their use here, and are scanned as sorted
 * by ascending position.
 */
#include "game/chart/tempo_map.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// Arithmetic is in single precision throughout, as the charts' times are.

namespace {
// Float to integer without undefined behaviour on NaN or out-of-range values.
i32 ToI32(f32 v) {
    // The negated test also catches NaN, which fails every ordered comparison.
    if (!(v > -2147483648.0f))
        return v != v ? 0 : INT32_MIN;
    // INT32_MAX has no exact single-precision value, so the bound is 2^31, the first float too
    // large to cast.
    if (v >= 2147483648.0f)
        return INT32_MAX;
    return i32(v);
}
u32 ToU32(f32 v) {
    if (!(v > 0.0f))
        return 0;
    if (v >= 4294967296.0f)
        return UINT32_MAX;
    return u32(v);
}
}  // namespace

void CTempoMap::SetTempoTable(const SXmkTempo* table, u32 count) {
    m_pTempos = table;
    m_uTempoCount = table != nullptr ? count : 0;
}

void CTempoMap::SetTimeSignatureTable(const SXmkTimeSignature* table, u32 count) {
    m_pTimeSignatures = table;
    m_uTimeSignatureCount = table != nullptr ? count : 0;
}

u32 CTempoMap::TicksPerBeat(const SXmkTimeSignature& ts) {
    if (ts.m_uDenominator == 0)
        return 0;
    // The result is truncated: a denominator of 8 gives half a quarter's ticks, and one above 4 *
    // kTicksPerQuarter gives 0, which callers must not divide by.
    return ToU32(f32(Xmk::kTicksPerQuarter) * (4.0f / f32(ts.m_uDenominator)));
}

const SXmkTempo* CTempoMap::ChooseTempoByTime(f32 k) const {
    if (m_uTempoCount == 0)
        return nullptr;
    if (k < 0.0f)
        return &m_pTempos[0];
    // A record holds from its own time up to the next one's, so a key equal to m_fTime already
    // selects that record.
    for (u32 i = 0; i + 1 < m_uTempoCount; ++i)
        if (m_pTempos[i + 1].m_fTime > k)
            return &m_pTempos[i];
    return &m_pTempos[m_uTempoCount - 1];
}

const SXmkTempo* CTempoMap::ChooseTempoByTick(f32 k) const {
    if (m_uTempoCount == 0)
        return nullptr;
    for (u32 i = 0; i + 1 < m_uTempoCount; ++i)
        if (f32(m_pTempos[i + 1].m_uTick) > k)
            return &m_pTempos[i];
    return &m_pTempos[m_uTempoCount - 1];
}

f32 CTempoMap::TickOfTime(f32 searchTime, f32 time) const {
    const SXmkTempo* r = ChooseTempoByTime(searchTime);
    if (r == nullptr)
        return 0.0f;
    // Loaded charts never hold a zero tempo; tables from elsewhere might.
    if (r->m_uMicrosecondsPerQuarter == 0)
        return f32(r->m_uTick);
    // When searchTime is later than time, the chosen record may start after time; the difference
    // is then negative and the tick is extrapolated backwards. At 500000 microseconds per quarter,
    // 1.5 s past the record is 3 quarters.
    return f32(r->m_uTick) +
           ((time - r->m_fTime) * 1000000.0f / f32(r->m_uMicrosecondsPerQuarter)) * f32(m_uTicksPerQuarter);
}

// Scanning from the last record: the first whose tick (or measure) is at
// most v; the default when none is, or for any other kind of position.
SXmkTimeSignature CTempoMap::LastSignatureAtOrBefore(u32 mode, f32 v) const {
    for (u32 i = m_uTimeSignatureCount; i-- > 0;) {
        const SXmkTimeSignature& ts = m_pTimeSignatures[i];
        if (mode == POSITION_TICK && f32(ts.m_uTick) <= v)
            return ts;
        if (mode == POSITION_MEASURE && f32(ts.m_uMeasure) <= v)
            return ts;
    }
    return kDefaultTimeSignature;
}

void CTempoMap::SetTime(f32 time) {
    m_fCurrentTime = time;
    // Time and tick are stored before TimeToMeasure runs, since it reads both as floors; after a
    // jump backwards the old values would pick records from the later position.
    m_fCurrentTick = TickOfTime(time, time);
    m_fCurrentMeasure = TimeToMeasure(time);
}

f32 CTempoMap::TimeToMeasure(f32 time) const {
    const f32 tick = TickOfTime(std::max(m_fCurrentTime, time), time);
    SXmkTimeSignature ts = kDefaultTimeSignature;
    if (HasSignatures()) {
        const f32 k = std::max(m_fCurrentTick, tick);
        ts = k < 0.0f ? m_pTimeSignatures[0] : LastSignatureAtOrBefore(POSITION_TICK, k);
    }
    const u64 ticksPerMeasure = TicksPerMeasure(ts);
    if (ticksPerMeasure == 0)
        return f32(ts.m_uMeasure);
    // With a 4/4 record at measure 5, a tick 6 quarters past it gives 5 + 6/4 = 6.5.
    return f32(ts.m_uMeasure) + (tick - f32(ts.m_uTick)) / f32(ticksPerMeasure);
}

f32 CTempoMap::MeasureToTime(f32 measure) const {
    SXmkTimeSignature ts = kDefaultTimeSignature;
    if (HasSignatures()) {
        const f32 k = std::max(m_fCurrentMeasure, measure);
        ts = k < 1.0f ? m_pTimeSignatures[0] : LastSignatureAtOrBefore(POSITION_MEASURE, k);
    }
    const f32 tick = f32(ts.m_uTick) + (measure - f32(ts.m_uMeasure)) * f32(TicksPerMeasure(ts));
    const SXmkTempo* r = ChooseTempoByTick(std::max(m_fCurrentTick, tick));
    if (r == nullptr)
        return 0.0f;
    return r->m_fTime + ((tick - f32(r->m_uTick)) / f32(m_uTicksPerQuarter)) * f32(r->m_uMicrosecondsPerQuarter) /
                            1000000.0f;
}

SXmkTimeSignature CTempoMap::GetTimeSignature(u32 mode, f32 value) const {
    if (!HasSignatures())
        return kDefaultTimeSignature;
    f32 v = value;
    if (mode == POSITION_TIME)
        v = std::max(m_fCurrentTime, value);
    else if (mode == POSITION_TICK)
        v = std::max(m_fCurrentTick, value);
    else if (mode == POSITION_MEASURE)
        v = std::max(m_fCurrentMeasure, value);
    if (v < 0.0f || (mode == POSITION_MEASURE && v < 1.0f))
        return m_pTimeSignatures[0];
    // Signature records are searched by tick or measure, so a time is turned into a tick first.
    if (mode == POSITION_TIME) {
        v = TickOfTime(std::max(m_fCurrentTime, v), v);
        mode = POSITION_TICK;
    }
    return LastSignatureAtOrBefore(mode, v);
}

SXmkTimeSignature CTempoMap::GetTimeSignatureAtMeasure(i32 measure) const {
    i32 m = ToI32(std::trunc(std::max(m_fCurrentMeasure, f32(measure))));
    if (m == 0)
        m = 1;
    if (!HasSignatures())
        return kDefaultTimeSignature;
    for (u32 i = 0; i < m_uTimeSignatureCount; ++i) {
        // The first record past m ends the scan; the one before it is in force, and a measure
        // ahead of the whole table gets the default.
        if (i32(m_pTimeSignatures[i].m_uMeasure) > m)
            return i == 0 ? kDefaultTimeSignature : m_pTimeSignatures[i - 1];
    }
    return m_pTimeSignatures[m_uTimeSignatureCount - 1];
}

void CTempoMap::GetBeatPosition(f32 time, i32& measure, u32& beat, bool always, i32* subBeatTicks) const {
    if (!always && !HasSignatures()) {
        measure = 0;
        beat = 0;
        if (subBeatTicks != nullptr)
            *subBeatTicks = 0;
        return;
    }
    const f32 mm = TimeToMeasure(time);
    const SXmkTimeSignature ts = GetTimeSignature(POSITION_TIME, time);
    // In 4/4, 6.625 gives measure 6 and 0.625 * 4 = 2.5 beats, so beat 3 and half a beat of ticks.
    // floor keeps the fraction positive below zero: -0.25 is measure -1, beat 4.
    const f32 whole = std::floor(mm);
    const f32 beats = (mm - whole) * f32(ts.m_uNumerator);
    const f32 b = std::floor(beats);
    if (subBeatTicks != nullptr)
        *subBeatTicks = ToI32(std::floor((beats - b) * f32(TicksPerBeat(ts)) + 0.5f));
    measure = ToI32(whole);
    beat = ToU32(b) + 1;
}

f32 SongTimeToSeconds(const SSongTime& time, const CTempoMap* songMap) {
    if (time.uKind == 1 || time.uKind == 4) return time.fValue;
    // The map's current measure is a floor here too, so the same value can convert differently
    // once SetTime has passed a signature or tempo change.
    return songMap ? songMap->MeasureToTime(time.fValue) : 0.0f;
}
