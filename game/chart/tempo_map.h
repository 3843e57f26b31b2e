#pragma once
// Song time to musical position (ticks, measures, beats) over a chart's
// tempo and time-signature tables, which the map references, never copies.
//
// The current position set by SetTime is a floor for later look-ups: a
// question about an earlier time still uses the records in force at the
// current position.
#include "core/base/types.h"
#include "game/chart/xmk_format.h"

class CTempoMap {
public:
    enum EPositionKind : u32 { POSITION_TIME = 0, POSITION_TICK = 1, POSITION_MEASURE = 2 };

    CTempoMap() = default;
    ~CTempoMap() = default;

    void SetTempoTable(const SXmkTempo* table, u32 count);
    // Null or a count of 0 means no time-signature records.
    void SetTimeSignatureTable(const SXmkTimeSignature* table, u32 count);

    void SetTime(f32 time);
    f32 TimeToMeasure(f32 time) const;
    f32 MeasureToTime(f32 measure) const;
    SXmkTimeSignature GetTimeSignature(u32 mode, f32 value) const;
    SXmkTimeSignature GetTimeSignatureAtMeasure(i32 measure) const;
    // Whole measure, 1-based beat within it and, when asked, the ticks past
    // that beat. Without time signatures and without always: all 0.
    void GetBeatPosition(f32 time, i32& measure, u32& beat, bool always, i32* subBeatTicks) const;

    f32 GetCurrentTime() const { return m_fCurrentTime; }
    f32 GetCurrentTick() const { return m_fCurrentTick; }
    f32 GetCurrentMeasure() const { return m_fCurrentMeasure; }
    u32 GetTicksPerQuarter() const { return m_uTicksPerQuarter; }

    static constexpr SXmkTimeSignature kDefaultTimeSignature = {0, 0, 4, 4};
    static u32 TicksPerBeat(const SXmkTimeSignature& ts);
    // Wide: a chart's numerator is any 32-bit count.
    static u64 TicksPerMeasure(const SXmkTimeSignature& ts) { return u64(TicksPerBeat(ts)) * ts.m_uNumerator; }

private:
    const SXmkTempo* ChooseTempoByTime(f32 k) const;
    const SXmkTempo* ChooseTempoByTick(f32 k) const;
    f32 TickOfTime(f32 searchTime, f32 time) const;
    SXmkTimeSignature LastSignatureAtOrBefore(u32 mode, f32 v) const;
    bool HasSignatures() const { return m_pTimeSignatures != nullptr && m_uTimeSignatureCount != 0; }

    const SXmkTempo* m_pTempos = nullptr;
    u32 m_uTempoCount = 0;
    const SXmkTimeSignature* m_pTimeSignatures = nullptr;
    u32 m_uTimeSignatureCount = 0;
    f32 m_fCurrentTime = 0.0f;
    f32 m_fCurrentTick = 0.0f;
    f32 m_fCurrentMeasure = 0.0f;
    u32 m_uTicksPerQuarter = Xmk::kTicksPerQuarter;
};

// A song position as the play code hands it around: kinds 1 and 4 hold
// seconds, every other kind a measure position.
struct SSongTime {
    u32 uKind = 1;
    f32 fValue = 0.0f;
};

// Seconds of a song position, measures read on the song's tempo map; a
// measure position without a map is 0.
f32 SongTimeToSeconds(const SSongTime& time, const CTempoMap* songMap);
