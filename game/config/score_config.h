#pragma once
// The numbers of scoring, streaks and the meta game. None has a value of its
// own: every field starts at zero and takes its value from its file.
#include "game/config/config_file.h"
#include "game/config/difficulty.h"

class CScoreConfig : public CConfigFile {
public:
    static constexpr const char* kPath = "Configs/ConfigScore.xml";
    CScoreConfig();
    ~CScoreConfig() override;

    u32 ScoreRollSpeed = 0;
    u32 SingleNoteScore = 0;  // per gem of a chord
    u32 PointsPerHeldNoteSegment = 0;
    f32 HeldNoteSegmentLength = 0;
    f32 PerfectHitPercentage = 0;  // share of the note's base score
    f32 StarBoundaryMaxScorePercentage = 0;
    i32 VocalScorePointsPerInterval = 0;
    f32 VocalScoreIntervalInSecs = 0;
    u32 OneStar = 0, TwoStar = 0, ThreeStar = 0, FourStar = 0, FiveStar = 0;
    // Crowd ratings, worst to best.
    u32 None = 0, TwoThumbsDown = 0, OneThumbDown = 0, OneThumbUp = 0, TwoThumbsUp = 0, RockHand = 0;
};

class CStreakConfig : public CConfigFile {
public:
    static constexpr const char* kPath = "Configs/Config_Streak.xml";
    static constexpr u32 kStreakValues = 10;
    CStreakConfig();
    ~CStreakConfig() override;

    // "StreakValue<Difficulty><1..10>"
    u32 StreakValue[ConfigNames::kDifficultyCount][kStreakValues];
    u32 MaxMultiplier;
    u32 StreakPerMultiplierLevel;
    u32 MaxStreakValue;
    // "StreakIncrement<Difficulty>"
    u32 StreakIncrement[ConfigNames::kDifficultyCount];
};

class CMetaGameConfig : public CConfigFile {
public:
    static constexpr const char* kPath = "Configs/Config_MetaGame.xml";
    CMetaGameConfig();
    ~CMetaGameConfig() override;

    u32 BaseCoinMultiplier = 0;
    u32 XPRequiredPerLevel = 0;
    u32 CoinsAwardedPerLevel = 0;
};

using ScoreConfig = TConfigSingleton<CScoreConfig, CREATIONLOCK_SCORE_CONFIG>;
using StreakConfig = TConfigSingleton<CStreakConfig, CREATIONLOCK_STREAK_CONFIG>;
using MetaGameConfig = TConfigSingleton<CMetaGameConfig, CREATIONLOCK_META_GAME_CONFIG>;
