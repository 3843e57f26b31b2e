/*
 * Binds the numbers of scoring, streaks and the meta game to the names their configuration files
 * use. Each constructor hands the base class pairs of a name and a field address; no file is read
 * here, so a field without a registration keeps its zero. The Register call must match the field's
 * type, because the base class gets only the address to write through. The streak constructor
 * builds its per-difficulty names in a loop.
 */
#include "game/config/score_config.h"

#include <cstring>

CScoreConfig::CScoreConfig() {
    RegisterUInt("ScoreRollSpeed", &ScoreRollSpeed);
    RegisterUInt("SingleNoteScore", &SingleNoteScore);
    RegisterUInt("PointsPerHeldNoteSegment", &PointsPerHeldNoteSegment);
    RegisterFloat("HeldNoteSegmentLength", &HeldNoteSegmentLength);
    RegisterFloat("PerfectHitPercentage", &PerfectHitPercentage);
    RegisterFloat("StarBoundaryMaxScorePercentage", &StarBoundaryMaxScorePercentage);
    RegisterInt("VocalScorePointsPerInterval", &VocalScorePointsPerInterval);
    RegisterFloat("VocalScoreIntervalInSecs", &VocalScoreIntervalInSecs);
    RegisterUInt("OneStar", &OneStar);
    RegisterUInt("TwoStar", &TwoStar);
    RegisterUInt("ThreeStar", &ThreeStar);
    RegisterUInt("FourStar", &FourStar);
    RegisterUInt("FiveStar", &FiveStar);
    RegisterUInt("None", &None);
    RegisterUInt("TwoThumbsDown", &TwoThumbsDown);
    RegisterUInt("OneThumbDown", &OneThumbDown);
    RegisterUInt("OneThumbUp", &OneThumbUp);
    RegisterUInt("TwoThumbsUp", &TwoThumbsUp);
    RegisterUInt("RockHand", &RockHand);
}

CScoreConfig::~CScoreConfig() = default;

CStreakConfig::CStreakConfig() {
    // Unlike the other two classes, the streak fields have no initialisers in the class, so they
    // are cleared here before registration.
    std::memset(StreakValue, 0, sizeof(StreakValue));
    std::memset(StreakIncrement, 0, sizeof(StreakIncrement));
    MaxMultiplier = StreakPerMultiplierLevel = MaxStreakValue = 0;
    for (u32 d = 0; d < ConfigNames::kDifficultyCount; ++d) {
        const char* difficulty = ConfigNames::DifficultyName(i32(d));
        // Positions count from 1 in the key and from 0 in the array: for a difficulty named
        // "Easy", p = 10 gives "StreakValueEasy10", bound to StreakValue[d][9].
        for (u32 p = 1; p <= kStreakValues; ++p) {
            CFixedString<64> key("StreakValue");
            key.Append(difficulty);
            CFixedString<16> position;
            position.Format("%d", int(p));
            key.Append(position);
            RegisterUInt(key.c_str(), &StreakValue[d][p - 1]);
        }
        CFixedString<64> key("StreakIncrement");
        key.Append(difficulty);
        RegisterUInt(key.c_str(), &StreakIncrement[d]);
    }
    RegisterUInt("MaxMultiplier", &MaxMultiplier);
    RegisterUInt("StreakPerMultiplierLevel", &StreakPerMultiplierLevel);
    RegisterUInt("MaxStreakValue", &MaxStreakValue);
}

CStreakConfig::~CStreakConfig() = default;

CMetaGameConfig::CMetaGameConfig() {
    RegisterUInt("BaseCoinMultiplier", &BaseCoinMultiplier);
    RegisterUInt("XPRequiredPerLevel", &XPRequiredPerLevel);
    RegisterUInt("CoinsAwardedPerLevel", &CoinsAwardedPerLevel);
}

CMetaGameConfig::~CMetaGameConfig() = default;
