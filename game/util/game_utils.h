#pragma once
// Small functions of the game layer used across the front end, the play
// rules and progression: grouped numbers, difficulty names, the remaining
// time as text, token substitution, the game's three random generators, the
// game's language and empty callbacks.
#include "core/base/types.h"
#include "core/string/string.h"
#include "core/time/time_value.h"

namespace GameUtils {
// value with separator between groups of three digits ("1,000,000"); writes
// nothing when capacity < 2, and never more than capacity - 1 characters.
void FormatGroupedNumber(u32 value, char* buffer, u32 capacity, const char* separator);

// "STR_BEGINNER" ... "STR_VETERAN" for difficulties 0 to 4, else outside.
const char* GetDifficultyNameId(i32 difficulty, const char* outside = "");

// The "time left" key of a remaining time and its number, by whole units:
// "STR_DAYLEFT" / "STR_DAYSLEFT" from a day, else the hour keys from an
// hour, else "STR_MINUTELEFT" / "STR_MINUTESLEFT" (0 minutes included).
struct STimeLeft {
    const char* key;
    u64 count;
};
STimeLeft TimeLeftOf(u64 remainingMs);

// Milliseconds from now (Unix time) to endTime, 0 when it has passed; text
// becomes the localised "STR_DAYLEFT", "STR_DAYSLEFT", "STR_HOURLEFT",
// "STR_HOURSLEFT", "STR_MINUTELEFT" or "STR_MINUTESLEFT" with its number.
u64 FormatTimeLeft(CTimeValue endTime, CString& text);
// The same against a given now (tests and callers that hold the time).
u64 FormatTimeLeftAt(CTimeValue endTime, CTimeValue now, CString& text);

// Formats a translated text with one number. A translation is data: it is
// used as a format only when it holds exactly one integer conversion, its
// width at most three digits (and "%%"); any other text is shown as it is,
// without the number.
bool FormatTranslatedNumber(CString& out, const char* translation, u32 value);
// The same with two numbers, in order: the translation must hold exactly
// two integer conversions.
bool FormatTranslatedNumbers(CString& out, const char* translation, u32 first, u32 second);
// A translation with one number put in by hand, never used as a format:
// the first "%d", "%i" or "%u" (and "%s" when textToo) becomes the number,
// "%%" becomes "%", anything else stays as written. Cut to out's capacity.
void PlaceNumber(CString& out, const char* translation, u32 number, bool textToo);

// Counts a text's integer conversions ("%d", "%i", and "%u" when unsigned
// ones are allowed; flags and a width of at most three digits), skipping
// "%%". False at any other conversion or a longer width, which would have
// the formatter pad for seconds: such a text is no format to use.
bool CountIntegerConversions(const char* text, bool allowUnsigned, u32& count);

struct STextToken {
    const char* name;   // without braces, at most 15 characters
    const char* value;
};
// Replaces "{name}" tokens in text by the values of the table, left to right.
void ReplaceTextTokens(CString& text, u32 count, const STextToken* table);

// The three game-wide MT19937 generators (0 to 2), each seeded with 5489.
// Another index answers 0.
constexpr u32 kRandomGenerators = 3;
u32 RandomUInt32(u32 generator);
u32 RandomUInt31(u32 generator);
f32 RandomFloat01(u32 generator);
void SeedRandom(u32 generator, u32 seed);

// The game's language: the device's preferred language if the game has it
// (English 5, French 7, Italian 9, German 8, Spanish 16), else its base
// language, else English.
u32 GetGameLanguage();

void EmptyFunction();

struct SRange {
    u32 words[3];
    f32 minimum;
    f32 maximum;
};
// Three zero words and two limits of the largest float.
void MakeUnboundedRange(SRange& range);
}  // namespace GameUtils
