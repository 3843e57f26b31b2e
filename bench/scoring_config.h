#pragma once
// The streak and score configuration the scoring benchmarks play with:
// ten notes a multiplier level up to 4x, 50 points a note, half again for a
// perfect hit, held notes paid in quarter-second segments.
#include "game/config/score_config.h"

inline void ConfigureBenchScoring() {
    CStreakConfig& streak = *StreakConfig::Create();
    streak.StreakPerMultiplierLevel = 10;
    streak.MaxMultiplier = 4;
    streak.MaxStreakValue = 100000;
    for (u32 d = 0; d < 5; ++d) {
        for (u32 i = 0; i < 10; ++i) streak.StreakValue[d][i] = 10 * (i + 1);
        streak.StreakIncrement[d] = 50;
    }
    CScoreConfig& score = *ScoreConfig::Create();
    score.SingleNoteScore = 50;
    score.PerfectHitPercentage = 0.5f;
    score.PointsPerHeldNoteSegment = 10;
    score.HeldNoteSegmentLength = 0.25f;
    score.OneStar = 10, score.TwoStar = 20, score.ThreeStar = 30, score.FourStar = 40, score.FiveStar = 50;
}
