/*
 * Binds the guitar tuning keys to their fields and serves the timing windows for the current way
 * of playing. The constructor clears the value block, sets the one value that has no key, and then
 * registers the names, building those that vary by difficulty or leniency from name tables. The
 * window getters choose between two parallel sets of arrays, so the same difficulty index must
 * mean the same thing in both.
 */
#include "game/config/guitar_config.h"

#include "game/config/touch_play.h"

#include <cstring>

// The clearing depends on the declaration order in the class: MeterIncrement has to stay the first
// value field and CatcherDisplayTime the last. A field declared outside that span would start with
// an indeterminate value, and a member with a constructor placed inside it would be overwritten.
CGuitarConfig::CGuitarConfig() {
    // Every value field, from the first to the last, is 32 bits wide.
    std::memset(static_cast<void*>(MeterIncrement), 0,
                size_t(reinterpret_cast<char*>(&CatcherDisplayTime + 1) - reinterpret_cast<char*>(MeterIncrement)));
    // Has to come after the clearing, which would set it back to 0.
    TouchHighwaySpeedMultiplier[0] = 1.0f;

    for (u32 d = 0; d < D; ++d)
        for (u32 l = 0; l < L; ++l) {
            // The string lives for one pass and is rewritten for the second key, so the key table
            // must not hold on to this pointer.
            CFixedString<64> name;
            // The name puts leniency before difficulty, in the same order as the array indexes;
            // swapping one without the other would load values into the wrong cells.
            name.Format("MeterIncrement%s%s", ConfigNames::kLeniency[l], ConfigNames::kDifficulty[d]);
            RegisterFloat(name.c_str(), &MeterIncrement[l][d]);
            name.Format("MeterDecrement%s%s", ConfigNames::kLeniency[l], ConfigNames::kDifficulty[d]);
            RegisterFloat(name.c_str(), &MeterDecrement[l][d]);
        }
    RegisterInt("AllowKickOut", &AllowKickOut);
    // Bool keys are backed by i32 fields, which keeps the cleared block made up of 32-bit values.
    RegisterBool("RenderKickoutDebugText", &RenderKickoutDebugText);
    RegisterFloat("NeedleMovementDivision", &NeedleMovementDivision);
    RegisterInt("MeterCheckPointPass", &MeterCheckPointPass);
    RegisterInt("MeterSoloPassAmount", &MeterSoloPassAmount);
    RegisterInt("MeterSoloFailAmount", &MeterSoloFailAmount);
    RegisterInt("MeterStartPosition", &MeterStartPosition);
    RegisterBool("AllowBeginnerButtonFlipping", &AllowBeginnerButtonFlipping);
    RegisterBool("HOPOsAsTaps", &HOPOsAsTaps);
    // The index d picks both the name's ending and the array element, so the two cannot drift
    // apart.
    for (u32 d = 0; d < D; ++d) {
        RegisterIndexed("GemBeforeTolerance", d, kKeyFloat, &GemBeforeTolerance[d]);
        RegisterIndexed("GemAfterTolerance", d, kKeyFloat, &GemAfterTolerance[d]);
        RegisterIndexed("HeldNoteGracePeriod", d, kKeyFloat, &HeldNoteGracePeriod[d]);
        RegisterIndexed("StrumTimingWindow", d, kKeyFloat, &StrumTimingWindow[d]);
        RegisterIndexed("PerfectHitTolerance", d, kKeyFloat, &PerfectHitTolerance[d]);
    }
    // The touch windows have keys and storage of their own. One that the file leaves out stays 0
    // and does not take over the guitar value.
    for (u32 d = 0; d < D; ++d) {
        RegisterIndexed("TouchGemBeforeTolerance", d, kKeyFloat, &TouchGemBeforeTolerance[d]);
        RegisterIndexed("TouchGemAfterTolerance", d, kKeyFloat, &TouchGemAfterTolerance[d]);
        RegisterIndexed("TouchHeldNoteGracePeriod", d, kKeyFloat, &TouchHeldNoteGracePeriod[d]);
        RegisterIndexed("TouchStrumTimingWindow", d, kKeyFloat, &TouchStrumTimingWindow[d]);
        RegisterIndexed("TouchPerfectHitTolerance", d, kKeyFloat, &TouchPerfectHitTolerance[d]);
    }
    RegisterFloat("TouchWhammyMinimumWiggle", &TouchWhammyMinimumWiggle);
    RegisterFloat("TouchWhammyMaximumWiggle", &TouchWhammyMaximumWiggle);
    // Starts at 1 because element 0 is the constant set above, which no key registered here can
    // change.
    for (u32 d = 1; d < D; ++d)
        RegisterIndexed("TouchHighwaySpeedMultiplier", d, kKeyFloat, &TouchHighwaySpeedMultiplier[d]);
    RegisterFloat("GoodVideoSwitchThreshold", &GoodVideoSwitchThreshold);
    RegisterFloat("BadVideoSwitchThreshold", &BadVideoSwitchThreshold);
    RegisterFloat("BadVideoWarningThreshold", &BadVideoWarningThreshold);
    RegisterFloat("GemTrailHitAlpha", &GemTrailHitAlpha);
    RegisterFloat("GemTrailHitColourMulti", &GemTrailHitColourMulti);
    RegisterFloat("GemTrailHitWidth", &GemTrailHitWidth);
    RegisterFloat("GemTrailMissedAlpha", &GemTrailMissedAlpha);
    RegisterFloat("GemTrailMissedColourMulti", &GemTrailMissedColourMulti);
    RegisterFloat("GemTrailOpenAlpha", &GemTrailOpenAlpha);
    RegisterFloat("GemTrailOpenColourMulti", &GemTrailOpenColourMulti);
    RegisterFloat("GemTrailLerpSpeed", &GemTrailLerpSpeed);
    // The start and end keys are registered in the opposite order to their declarations. Each name
    // is bound by address, so the values do not get crossed.
    RegisterFloat("GemTrailCapTexVStart", &GemTrailCapTexVStart);
    RegisterFloat("GemTrailCapTexVEnd", &GemTrailCapTexVEnd);
    RegisterFloat("GemTrailTexVStart", &GemTrailTexVStart);
    RegisterFloat("GemTrailEndCapLengthMulti", &GemTrailEndCapLengthMulti);
    RegisterFloat("TouchGemTrailRenderTimeOffset", &TouchGemTrailRenderTimeOffset);
    RegisterFloat("TouchGemSmashSpawnZOffset_TabletLandscape", &TouchGemSmashSpawnZOffset_TabletLandscape);
    RegisterFloat("TouchGemSmashSpawnZOffset_PhonePortrait", &TouchGemSmashSpawnZOffset_PhonePortrait);
    RegisterInt("HotStartBonus", &HotStartBonus);
    RegisterInt("StrongFinishBonus", &StrongFinishBonus);
    for (u32 d = 0; d < D; ++d) {
        // The fields are u32, so the type must be kKeyUInt; passing kKeyFloat would still compile.
        RegisterIndexed("NotesRequiredForStartBonus", d, kKeyUInt, &NotesRequiredForStartBonus[d]);
        RegisterIndexed("NotesRequiredForEndBonus", d, kKeyUInt, &NotesRequiredForEndBonus[d]);
    }
    RegisterUInt("MinNotesForPersonalBest", &MinNotesForPersonalBest);
    RegisterFloat("PerformanceHistoryMissThreshold", &PerformanceHistoryMissThreshold);
    RegisterFloat("SoloSectionEntryDelay", &SoloSectionEntryDelay);
    RegisterFloat("DifficultyChangeCoolDownTime", &DifficultyChangeCoolDownTime);
    RegisterFloat("DifficultyChangePercentage", &DifficultyChangePercentage);
    RegisterFloat("DifficultyChangeLerpTime", &DifficultyChangeLerpTime);
    RegisterFloat("CatcherDisplayTime", &CatcherDisplayTime);
}

CGuitarConfig::~CGuitarConfig() = default;

// Joins the prefix and the difficulty's name into the key. The field comes in as void*, so the
// compiler cannot check it against the type argument, and the caller must pass a matching pair.
// The difficulty is not checked against the name table.
void CGuitarConfig::RegisterIndexed(const char* prefix, u32 difficulty, u32 type, void* field) {
    CFixedString<64> name;
    name.Format("%s%s", prefix, ConfigNames::kDifficulty[difficulty]);
    RegisterKey(name.c_str(), type, field);
}

// Game code should read the windows through these getters, as the public arrays bypass the touch
// choice. The flag may change between two calls, so a before and an after tolerance fetched
// separately can come from different sets.
f32 CGuitarConfig::GetGemBeforeTolerance(u32 d) const {
    return TouchPlay::IsActive() ? TouchGemBeforeTolerance[d] : GemBeforeTolerance[d];
}
// With touch play set and TouchGemAfterTolerance[2] at 0, the result for difficulty 2 is 0 even if
// GemAfterTolerance[2] is 0.1.
f32 CGuitarConfig::GetGemAfterTolerance(u32 d) const {
    return TouchPlay::IsActive() ? TouchGemAfterTolerance[d] : GemAfterTolerance[d];
}
f32 CGuitarConfig::GetHeldNoteGracePeriod(u32 d) const {
    return TouchPlay::IsActive() ? TouchHeldNoteGracePeriod[d] : HeldNoteGracePeriod[d];
}
f32 CGuitarConfig::GetStrumTimingWindow(u32 d) const {
    return TouchPlay::IsActive() ? TouchStrumTimingWindow[d] : StrumTimingWindow[d];
}
f32 CGuitarConfig::GetPerfectHitTolerance(u32 d) const {
    return TouchPlay::IsActive() ? TouchPerfectHitTolerance[d] : PerfectHitTolerance[d];
}
