#pragma once
// The game clock of play: one record, advanced once per frame by the
// game-time gameponent and read by every part that judges or shows time.
#include "core/base/types.h"

class CGameTimeRecord {
public:
    enum EOffset : u32 {
        kRaw = 0,
        kLatencyCorrected = 1,  // less the audio-video latency
    };

    static CGameTimeRecord* Get();
    // Replaces any existing record.
    static CGameTimeRecord* Create();
    static void Destroy();

    void Update(f32 step) { m_fTime += step; }
    void Reset() { m_fTime = 0.0f; }
    void SetTime(f32 seconds) { m_fTime = seconds; }
    f32 GetTime() const { return m_fTime; }
    void SetLatency(f32 seconds) { m_fLatency = seconds; }
    f32 GetLatency() const { return m_fLatency; }
    f32 GetGameTimeWithOffset(u32 kind) const { return kind == kLatencyCorrected ? m_fTime - m_fLatency : m_fTime; }

private:
    f32 m_fTime = 0.0f;
    f32 m_fLatency = 0.0f;
};
