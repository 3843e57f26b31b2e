/*
 * Holds one constant table that says, for each pair of session and telemetry name, which number
 * type the value has, whether it is the loadable variant and which number it starts from.
 * FindDeclared looks a row up by its two strings, while GetDeclaredCount and GetDeclared walk the
 * rows by index. Nothing here creates or registers a value, and the table is never written, so
 * these lookups need no lock.
 */
#include "telemetry/directory/typed_values.h"

namespace {

// The rows share these three session strings. Lookups compare the text and not the pointer, so a
// caller may pass its own copy of a string.
constexpr const char* kSuperstar = "SESSION_QBTV_METAGAME";
constexpr const char* kTrackStats = "SESSION_TRACK_STATS";
constexpr const char* kSetlist = "SESSION_SETLIST";

// Each row gives session, name, type code, loadable flag and initial number. The row order is what
// GetDeclared's index refers to, so a row inserted in the middle shifts the index of those after
// it: index 0 is the first superstar row and index 13 is TELEMETRY_NOTES_PERFECT_HIT. The initial
// number is an f64 for all four types, which holds any 32-bit integer exactly but a 64-bit one
// only up to 2^53 in magnitude. Three rows start at 1, the others at 0.
constexpr STypedValueDeclaration kDeclared[] = {
    {kSuperstar, "TELEMETRY_SUPERSTAR_STATUS_CURRENT", kFieldUInt32, false, 1.0},
    {kSuperstar, "TELEMETRY_SUPERSTAR_STATUS_AT_TRACK_START", kFieldUInt32, true, 1.0},
    {kSuperstar, "TELEMETRY_SUPERSTAR_STATUS_DELTA", kFieldUInt32, true, 0.0},
    {kSuperstar, "TELEMETRY_SUPERSTAR_XP", kFieldUInt32, true, 0.0},
    {kSuperstar, "TELEMETRY_SUPERSTAR_XP_AT_TRACK_START", kFieldUInt32, true, 0.0},
    {kSuperstar, "TELEMETRY_SUPERSTAR_XP_DELTA", kFieldInt64, true, 0.0},
    {kSuperstar, "TELEMETRY_SUPERSTAR_XP_TOTAL", kFieldUInt32, true, 0.0},
    {kSuperstar, "TELEMETRY_SUPERSTAR_XP_REQUIRED_FOR_NEXT_LEVEL", kFieldUInt32, true, 0.0},
    {kSuperstar, "TELEMETRY_SUPERSTAR_XP_REQUIRED_FOR_CURRENT_LEVEL", kFieldUInt32, true, 0.0},
    {kSuperstar, "TELEMETRY_SUPERSTAR_PERCENT_TO_LEVEL_AT_TRACK_START", kFieldUInt32, true, 0.0},
    {kSuperstar, "TELEMETRY_SUPERSTAR_PERCENT_TO_LEVEL", kFieldFloat, true, 0.0},
    {kSuperstar, "TELEMETRY_SUPERSTAR_PREVIOUS_PERCENT_TO_LEVEL", kFieldFloat, true, 0.0},
    {kSuperstar, "TELEMETRY_SUPERSTAR_MAX_TIER", kFieldInt32, false, 0.0},

    {kTrackStats, "TELEMETRY_NOTES_PERFECT_HIT", kFieldUInt32, false, 0.0},
    {kTrackStats, "TELEMETRY_NOTES_HIT", kFieldUInt32, false, 0.0},
    {kTrackStats, "TELEMETRY_NOTES_MISSED", kFieldUInt32, false, 0.0},
    {kTrackStats, "TELEMETRY_HIGHEST_MULTIPLIER", kFieldUInt32, false, 0.0},
    {kTrackStats, "TELEMETRY_SCORE", kFieldInt32, false, 0.0},
    {kTrackStats, "TELEMETRY_BASE_SCORE", kFieldInt32, false, 0.0},
    {kTrackStats, "TELEMETRY_CROWD_RATING", kFieldUInt32, false, 0.0},
    {kTrackStats, "TELEMETRY_POSITIVE_PERCENTAGE_OF_PLAYBLE_WINDOW", kFieldFloat, false, 0.0},
    {kTrackStats, "TELEMETRY_STARS", kFieldUInt32, false, 0.0},
    {kTrackStats, "TELEMETRY_STREAK", kFieldUInt32, false, 0.0},
    {kTrackStats, "TELEMETRY_HIGHEST_STREAK", kFieldUInt32, true, 0.0},
    {kTrackStats, "TELEMETRY_AVERAGE_STREAK", kFieldFloat, false, 0.0},
    {kTrackStats, "TELEMETRY_AVERAGE_MULTIPLIER", kFieldFloat, false, 1.0},

    {kSetlist, "TELEMETRY_SETLIST_GUITAR_SCORE", kFieldUInt32, true, 0.0},
    {kSetlist, "TELEMETRY_SETLIST_GUITAR_STARS", kFieldUInt32, true, 0.0},
    {kSetlist, "TELEMETRY_SETLIST_GUITAR_HIGHEST_STREAK", kFieldUInt32, true, 0.0},
    {kSetlist, "TELEMETRY_SETLIST_GUITAR_NOTES_HIT", kFieldUInt32, true, 0.0},
    {kSetlist, "TELEMETRY_SETLIST_GUITAR_NOTES_MISSED", kFieldUInt32, true, 0.0},
    {kSetlist, "TELEMETRY_SETLIST_GUITAR_HIT_PERCENTAGE", kFieldUInt32, true, 0.0},
    {kSetlist, "TELEMETRY_SETLIST_GUITAR_HIGHEST_MULTIPLIER", kFieldUInt32, true, 0.0},
    {kSetlist, "TELEMETRY_LAST_TRACK_GUITAR_SCORE", kFieldUInt32, true, 0.0},
    {kSetlist, "TELEMETRY_LAST_TRACK_GUITAR_STARS", kFieldUInt32, true, 0.0},
    {kSetlist, "TELEMETRY_LAST_TRACK_GUITAR_HIGHEST_STREAK", kFieldUInt32, true, 0.0},
    {kSetlist, "TELEMETRY_LAST_TRACK_GUITAR_NOTES_HIT", kFieldUInt32, true, 0.0},
    {kSetlist, "TELEMETRY_LAST_TRACK_GUITAR_NOTES_MISSED", kFieldUInt32, true, 0.0},
    {kSetlist, "TELEMETRY_LAST_TRACK_GUITAR_HIT_PERCENTAGE", kFieldUInt32, true, 0.0},
    {kSetlist, "TELEMETRY_LAST_TRACK_GUITAR_HIGHEST_MULTIPLIER", kFieldUInt32, true, 0.0},
    {kSetlist, "TELEMETRY_SETLIST_VOCAL_SCORE", kFieldUInt32, true, 0.0},
    {kSetlist, "TELEMETRY_SETLIST_VOCAL_STARS", kFieldUInt32, true, 0.0},
    {kSetlist, "TELEMETRY_SETLIST_VOCAL_HIGHEST_STREAK", kFieldUInt32, true, 0.0},
    {kSetlist, "TELEMETRY_SETLIST_VOCAL_NOTES_HIT", kFieldUInt32, true, 0.0},
    {kSetlist, "TELEMETRY_SETLIST_VOCAL_NOTES_MISSED", kFieldUInt32, true, 0.0},
    {kSetlist, "TELEMETRY_SETLIST_VOCAL_HIT_PERCENTAGE", kFieldUInt32, true, 0.0},
    {kSetlist, "TELEMETRY_SETLIST_LAST_VOCAL_SCORE", kFieldUInt32, true, 0.0},
    {kSetlist, "TELEMETRY_SETLIST_LAST_VOCAL_STARS", kFieldUInt32, true, 0.0},
    {kSetlist, "TELEMETRY_SETLIST_LAST_VOCAL_HIGHEST_STREAK", kFieldUInt32, true, 0.0},
    {kSetlist, "TELEMETRY_SETLIST_LAST_VOCAL_NOTES_HIT", kFieldUInt32, true, 0.0},
    {kSetlist, "TELEMETRY_SETLIST_LAST_VOCAL_NOTES_MISSED", kFieldUInt32, true, 0.0},
    {kSetlist, "TELEMETRY_SETLIST_LAST_VOCAL_HIT_PERCENTAGE", kFieldUInt32, true, 0.0},
};

}  // namespace

namespace TelemetryTypedValues {
// Scans the table from the top and returns a pointer into it, which stays valid for the whole run
// and must not be freed. Should two rows ever have the same session and name, the earlier one
// would win and the later one could be reached only by index.
const STypedValueDeclaration* FindDeclared(const char* session, const char* name) {
    // strcmp must not be given null, so a missing string counts as not declared.
    if (!session || !name) return nullptr;
    // Both strings must match exactly, case included: TELEMETRY_SCORE is found under
    // SESSION_TRACK_STATS, but the same name with SESSION_SETLIST gives null.
    for (const STypedValueDeclaration& d : kDeclared)
        if (std::strcmp(d.m_szSession, session) == 0 && std::strcmp(d.m_szName, name) == 0) return &d;
    return nullptr;
}
// Taken from the array's size, so it follows the table when rows are added or removed.
u32 GetDeclaredCount() { return u32(sizeof(kDeclared) / sizeof(kDeclared[0])); }
// An index past the end gives the first row instead of reading outside the table. The result
// therefore does not show where the table ends, and a loop over the rows has to stop at
// GetDeclaredCount.
const STypedValueDeclaration& GetDeclared(u32 index) { return kDeclared[index < GetDeclaredCount() ? index : 0]; }
}  // namespace TelemetryTypedValues
