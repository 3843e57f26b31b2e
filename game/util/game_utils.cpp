/*
 * Turns numbers, remaining times and tokens into display text, and draws random numbers and the
 * language code. A translation passes CountIntegerConversions before it reaches CString::Format;
 * one that fails is copied out unformatted, so a bad table entry cannot make the formatter read
 * arguments that were not passed. The time functions chain a choice of unit, a translation lookup
 * and that checked formatting. The generators are the one mutable state here that threads share,
 * and a single mutex guards them.
 */
#include "game/util/game_utils.h"

#include "core/log/log.h"
#include "core/platformhooks/platform_hooks.h"
#include "core/signal/mersenne_twister.h"
#include "storage/localisation.h"

#include <cfloat>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

namespace {
// Indexed by difficulty, so the order matters; the bound 5 in GetDifficultyNameId has to follow
// the number of entries.
const char* const kDifficultyNames[] = {"STR_BEGINNER", "STR_ROOKIE", "STR_REGULAR", "STR_ADVANCED", "STR_VETERAN"};
const u32 kSupportedLanguages[] = {5, 7, 9, 8, 16};
constexpr u32 kDefaultLanguage = 5;

struct SGenerators {
    std::mutex lock;
    MersenneTwister twisters[GameUtils::kRandomGenerators];
};
// Built on the first call, so a draw made during another unit's static initialisation still finds
// constructed generators.
SGenerators& Generators() {
    static SGenerators g;
    return g;
}

// One integer conversion and any number of "%%": the only formats a
// translation may be used as.
bool IsSingleNumberFormat(const char* text) {
    u32 conversions = 0;
    return GameUtils::CountIntegerConversions(text, true, conversions) && conversions == 1;
}

// A copy per thread: the loading thread replaces tables while it is used.
const char* TranslateOrKey(const char* key) {
    thread_local std::string buffer;
    const char* text = CLocalisation::Get().TranslateInto(key, buffer);
    return text ? text : key;
}
}  // namespace

namespace GameUtils {

// On false, count holds only the conversions met before the offending one, so test the result
// before the count. "%d of %3u%%" gives 2; "%s", "%.2d" and "%1000d" are refused.
bool CountIntegerConversions(const char* text, bool allowUnsigned, u32& count) {
    count = 0;
    for (const char* p = text; *p; ++p) {
        if (*p != '%') continue;
        ++p;
        // Also steps over the second percent sign, so "%%d" is not taken for a conversion. A lone
        // "%" at the end leaves p on the terminator, which the type check below refuses before the
        // loop can run past it.
        if (*p == '%') continue;
        while (*p == '-' || *p == '+' || *p == ' ' || *p == '0' || *p == '#') ++p;
        const char* width = p;
        while (*p >= '0' && *p <= '9') ++p;
        if (p - width > 3) return false;
        if (*p != 'd' && *p != 'i' && !(allowUnsigned && *p == 'u')) return false;
        ++count;
    }
    return true;
}
void FormatGroupedNumber(u32 value, char* buffer, u32 capacity, const char* separator) {
    if (!buffer || capacity < 2) return;
    // Zero needs its own branch: a precision of 0 prints no digits for the value 0, so the format
    // below would give an empty text.
    if (value == 0) {
        buffer[0] = '0';
        buffer[1] = '\0';
        return;
    }
    if (!separator) separator = "";
    const u32 billions = value / 1000000000u;
    const u32 millions = (value % 1000000000u) / 1000000u;
    const u32 thousands = (value % 1000000u) / 1000u;
    const u32 units = value % 1000u;
    // Groups above the leading one vanish through precision 0 and an empty separator; groups
    // behind it are padded to three digits. 1234567 gives nothing for billions, then "1", "234"
    // and "567"; 1000 gives "1" and "000".
    std::snprintf(buffer, capacity, "%.0u%s%.*u%s%.*u%s%.*u", billions, value >= 1000000000u ? separator : "",
                  value >= 1000000000u ? 3 : 0, millions, value >= 1000000u ? separator : "", value >= 1000000u ? 3 : 0,
                  thousands, value >= 1000u ? separator : "", value >= 1000u ? 3 : 0, units);
}

const char* GetDifficultyNameId(i32 difficulty, const char* outside) {
    return difficulty >= 0 && difficulty < 5 ? kDifficultyNames[difficulty] : outside;
}

bool FormatTranslatedNumber(CString& out, const char* translation, u32 value) {
    if (!translation) translation = "";
    if (!IsSingleNumberFormat(translation)) {
        Log::Print(1, "GameUtils", "translation \"%.40s\" is not a one-number format; shown as it is\n", translation);
        out.Assign(translation);
        return false;
    }
    // Checked just above: one integer conversion.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
    return out.Format(translation, value);
#pragma GCC diagnostic pop
}

bool FormatTranslatedNumbers(CString& out, const char* translation, u32 first, u32 second) {
    if (!translation) translation = "";
    u32 conversions = 0;
    if (!CountIntegerConversions(translation, true, conversions) || conversions != 2) {
        Log::Print(1, "GameUtils", "translation \"%.40s\" is not a two-number format; shown as it is\n", translation);
        out.Assign(translation);
        return false;
    }
    // Checked just above: two integer conversions.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
    return out.Format(translation, first, second);
#pragma GCC diagnostic pop
}

// Only the bare two-character forms are recognised: "%5d" stays as written. With number 40, "%d%%
// of %d" becomes "40% of %d". The translation must not point into out, which is cleared before it
// is read.
void PlaceNumber(CString& out, const char* translation, u32 number, bool textToo) {
    out.Assign("");
    if (!translation) return;
    char digits[12];
    std::snprintf(digits, sizeof digits, "%u", number);
    bool placed = false;
    for (const char* p = translation; *p; ++p) {
        if (p[0] == '%' && p[1] == '%') {
            out.AppendChar('%');
            ++p;
        } else if (!placed && p[0] == '%' && (p[1] == 'd' || p[1] == 'i' || p[1] == 'u' || (textToo && p[1] == 's'))) {
            out.Append(digits);
            placed = true;
            ++p;
        } else {
            out.AppendChar(*p);
        }
    }
}

STimeLeft TimeLeftOf(u64 remainingMs) {
    // Whole units by integer division: in single precision 86,399,999 ms
    // would round up to a whole day.
    if (const u64 days = remainingMs / 86400000u; days >= 1) return {days == 1 ? "STR_DAYLEFT" : "STR_DAYSLEFT", days};
    if (const u64 hours = remainingMs / 3600000u; hours >= 1) return {hours == 1 ? "STR_HOURLEFT" : "STR_HOURSLEFT", hours};
    // No lower unit exists, so 59,999 ms gives 0 with the plural key, while 90,000,000 ms (25
    // hours) has already left above as 1 day.
    const u64 minutes = remainingMs / 60000u;
    return {minutes == 1 ? "STR_MINUTELEFT" : "STR_MINUTESLEFT", minutes};
}

u64 FormatTimeLeftAt(CTimeValue endTime, CTimeValue now, CString& text) {
    // The comparison comes first because the unsigned subtraction would wrap to a huge time once
    // the end has passed.
    const u64 remaining = CTimeValue::Greater(endTime, now) ? u64(endTime.GetMs()) - u64(now.GetMs()) : 0u;
    const STimeLeft left = TimeLeftOf(remaining);
    FormatTranslatedNumber(text, TranslateOrKey(left.key), u32(left.count));
    return remaining;
}

u64 FormatTimeLeft(CTimeValue endTime, CString& text) {
    // Unix time in whole seconds, as the shell's time source counts it.
    return FormatTimeLeftAt(endTime, CTimeValue::FromMs(i64(std::time(nullptr)) * 1000), text);
}

void ReplaceTextTokens(CString& text, u32 count, const STextToken* table) {
    if (text.IsEmpty() || !table || count == 0) return;
    u32 from = 0;
    for (;;) {
        // Fetched anew each round, because Assign below may change where the text is stored.
        const char* base = text.c_str();
        const char* open = std::strchr(base + from, '{');
        if (!open) return;
        const char* close = std::strchr(open + 1, '}');
        if (!close) return;
        const u32 start = u32(open - base);
        const u32 nameLength = u32(close - open - 1);
        // Without a match the search resumes one character on, so in "{a{b}" the failed name "a{b"
        // does not hide the token "{b}".
        u32 next = start + 1;
        if (nameLength <= 15) {
            char name[16];
            std::memcpy(name, open + 1, nameLength);
            name[nameLength] = '\0';
            for (u32 i = 0; i < count; ++i) {
                if (!table[i].name || std::strcmp(table[i].name, name) != 0) continue;
                // Rebuilt whole: the value may be longer than the token.
                const char* value = table[i].value ? table[i].value : "";
                const std::string rebuilt = std::string(base, start) + value + std::string(close + 1);
                text.Assign(rebuilt.c_str(), u32(rebuilt.size()));
                // The search goes on behind the value, never inside it: a
                // value holding its own token would be replaced in itself
                // forever, and behind an empty one the text that followed
                // the token starts at once.
                next = start + u32(std::strlen(value));
                break;
            }
        }
        from = next;
        // Stops before strchr could start behind the terminator, also when the assigned text came
        // out shorter than the rebuilt one.
        if (from >= text.Length()) return;
    }
}

u32 RandomUInt32(u32 generator) {
    if (generator >= kRandomGenerators) return 0;
    SGenerators& g = Generators();
    std::lock_guard<std::mutex> hold(g.lock);
    return g.twisters[generator].Next();
}

u32 RandomUInt31(u32 generator) { return RandomUInt32(generator) >> 1; }

// The result can be exactly 1.0: the largest draws round up to 2^32 in single precision. Code that
// scales it to an index must clamp.
f32 RandomFloat01(u32 generator) { return f32(RandomUInt32(generator)) * (1.0f / 4294967296.0f); }

void SeedRandom(u32 generator, u32 seed) {
    if (generator >= kRandomGenerators) return;
    SGenerators& g = Generators();
    std::lock_guard<std::mutex> hold(g.lock);
    g.twisters[generator].Seed(seed);
}

u32 GetGameLanguage() {
    return Language::ChooseSupported(kSupportedLanguages, u32(sizeof kSupportedLanguages / sizeof kSupportedLanguages[0]),
                                     kDefaultLanguage);
}

void EmptyFunction() {}

void MakeUnboundedRange(SRange& range) {
    range.words[0] = range.words[1] = range.words[2] = 0;
    range.minimum = FLT_MAX;
    range.maximum = FLT_MAX;
}
}  // namespace GameUtils
