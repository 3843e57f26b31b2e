#pragma once
// Tuning of guitar play: timing windows per difficulty (and again for the
// touch screen), performance-meter steps per leniency and difficulty, meter
// thresholds, gem trails, bonus note counts and dynamic difficulty. Read
// from "Configs/Config_Guitar.xml"; a key the file leaves out stays 0.
#include "game/config/config_file.h"
#include "game/config/difficulty.h"

class CGuitarConfig : public CConfigFile {
public:
    static constexpr const char* kPath = "Configs/Config_Guitar.xml";
    static constexpr u32 D = ConfigNames::kDifficultyCount;
    static constexpr u32 L = ConfigNames::kLeniencyCount;

    CGuitarConfig();
    ~CGuitarConfig() override;

    // From the touch tables while touch play is set, else the guitar ones;
    // the flag is read at every call. difficulty is 0 to 4 (unchecked).
    f32 GetGemBeforeTolerance(u32 difficulty) const;
    f32 GetGemAfterTolerance(u32 difficulty) const;
    f32 GetHeldNoteGracePeriod(u32 difficulty) const;
    f32 GetStrumTimingWindow(u32 difficulty) const;
    f32 GetPerfectHitTolerance(u32 difficulty) const;

    f32 MeterIncrement[L][D];
    f32 MeterDecrement[L][D];
    i32 AllowKickOut;
    i32 RenderKickoutDebugText;
    f32 NeedleMovementDivision;
    i32 MeterCheckPointPass;
    i32 MeterSoloPassAmount;
    i32 MeterSoloFailAmount;
    // 0 midway between the video thresholds, 1 full, 2 0.05, else midway
    // only while the meter is below 0.
    i32 MeterStartPosition;
    i32 AllowBeginnerButtonFlipping;
    i32 HOPOsAsTaps;
    f32 GemBeforeTolerance[D];
    f32 GemAfterTolerance[D];
    f32 HeldNoteGracePeriod[D];
    f32 StrumTimingWindow[D];
    f32 PerfectHitTolerance[D];
    f32 TouchGemBeforeTolerance[D];
    f32 TouchGemAfterTolerance[D];
    f32 TouchHeldNoteGracePeriod[D];
    f32 TouchStrumTimingWindow[D];
    f32 TouchPerfectHitTolerance[D];
    f32 TouchWhammyMinimumWiggle;
    f32 TouchWhammyMaximumWiggle;
    // Element 0 (Beginner) has no key and stays 1.0.
    f32 TouchHighwaySpeedMultiplier[D];
    f32 GoodVideoSwitchThreshold;
    f32 BadVideoSwitchThreshold;
    f32 BadVideoWarningThreshold;
    f32 GemTrailHitAlpha;
    f32 GemTrailHitColourMulti;
    f32 GemTrailHitWidth;
    f32 GemTrailMissedAlpha;
    f32 GemTrailMissedColourMulti;
    f32 GemTrailOpenAlpha;
    f32 GemTrailOpenColourMulti;
    f32 GemTrailLerpSpeed;
    f32 GemTrailCapTexVEnd;
    f32 GemTrailCapTexVStart;
    f32 GemTrailTexVStart;
    f32 GemTrailEndCapLengthMulti;
    f32 TouchGemTrailRenderTimeOffset;
    f32 TouchGemSmashSpawnZOffset_TabletLandscape;
    f32 TouchGemSmashSpawnZOffset_PhonePortrait;
    i32 HotStartBonus;
    i32 StrongFinishBonus;
    u32 NotesRequiredForStartBonus[D];
    u32 NotesRequiredForEndBonus[D];
    u32 MinNotesForPersonalBest;
    f32 PerformanceHistoryMissThreshold;
    f32 SoloSectionEntryDelay;
    f32 DifficultyChangeCoolDownTime;
    f32 DifficultyChangePercentage;
    f32 DifficultyChangeLerpTime;
    f32 CatcherDisplayTime;

private:
    void RegisterIndexed(const char* prefix, u32 difficulty, u32 type, void* field);
};

using GuitarConfig = TConfigSingleton<CGuitarConfig, CREATIONLOCK_GUITAR_CONFIG>;
