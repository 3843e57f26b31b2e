#pragma once
// One guitar player's note-streak meter: the segments of the current
// multiplier level light one per note, the current segment is marked, and a
// full level or a high multiplier shows the whole level as full. It also
// keeps a pulse phase that follows the progress through the level, the
// player's score for display and whether stage fright runs.
#include "core/base/types.h"
#include "game/rules/guitar_modifiers.h"

class CGuitarScoreState;
class CPlayer;

class CStreakMeter {
public:
    static constexpr u32 kSegments = 24;
    enum ESegment : u32 { kOff = 0, kLit = 1, kCurrent = 2 };

    CStreakMeter();
    virtual ~CStreakMeter();
    CStreakMeter(const CStreakMeter&) = delete;
    CStreakMeter& operator=(const CStreakMeter&) = delete;

    void Update(f32 dt);
    void Reset();

    // The segment states for a streak, notes per level (at least 1 is used),
    // level count and multiplier.
    static void ComputeSegments(u32 streak, u32 notesPerLevel, u32 levelCount, u32 multiplier, u32 (&out)[kSegments]);
    // The scoring object of a player's role that the meter reads (guitar,
    // else the touch roles), null when none.
    static CGuitarScoreState* ScoringOf(CPlayer* player);

    void SetPlayerIndex(u32 index) { m_uPlayerIndex = index; }
    u32 GetPlayerIndex() const { return m_uPlayerIndex; }
    f32 GetPulsePhase() const { return m_fPulsePhase; }
    u32 GetSegment(u32 i) const { return i < kSegments ? m_auSegments[i] : 0; }
    u32 GetSegmentCount() const { return m_uSegmentCount; }
    // The last segment in state 2, -1 when none.
    i32 GetCurrentSegment() const;
    f32 GetScore() const { return m_fScore; }
    u32 GetNotesPerLevel() const { return m_uNotesPerLevel; }
    u32 GetLevelCount() const { return m_uLevelCount; }
    bool IsStageFright() const { return m_bStageFright != 0; }
    // The section flag the score display sends with the streak.
    bool GetSectionFlag() const { return m_bSectionFlag; }
    void SetSectionFlag(bool on) { m_bSectionFlag = on; }

private:
    void RefreshLimits();
    void OnStageFrightStarted(u32, u32, u32, uptr) { m_bStageFright = 1; }
    void OnStageFrightEnded(u32, u32, u32, uptr) { m_bStageFright = 0; }

    u32 m_uPlayerIndex = 0;
    f32 m_fPulsePhase = 0.0f;
    u32 m_auSegments[kSegments] = {};
    u32 m_uSegmentCount = kSegments;
    f32 m_fScore = 0.0f;
    CGameponentGuitarModifiersData m_modifiers;
    u32 m_uNotesPerLevel = 1;
    u32 m_uLevelCount = 1;
    u8 m_bStageFright = 0;
    bool m_bSectionFlag = false;
    bool m_bSubscribed = false;
};
