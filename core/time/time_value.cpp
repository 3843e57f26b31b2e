/*
 * Converts between the millisecond count, float durations and calendar fields. ToClock does its
 * own Gregorian arithmetic in UTC, while ToLocalDateTime leaves the time zone to localtime_r; both
 * read the count as unsigned.
 */
#include "core/time/time_value.h"

#include <cstdint>
#include <time.h>

namespace {
constexpr u64 kMsPerDay = 86400000ull;
// Days from 1601-01-01, the start of a 400-year cycle, to 1970-01-01.
constexpr u32 kDaysFrom1601To1970 = 134774;

u32 Min(u32 a, u32 b) { return a < b ? a : b; }
}  // namespace

namespace {
// Truncates toward zero; what a millisecond count cannot hold saturates at its
// ends (a cast would be undefined there), and not-a-number gives 0.
i64 ToMs(f32 ms) {
    if (!(ms == ms)) return 0;
    // The limit is 2^63, which a float holds exactly; it cannot hold INT64_MAX itself, hence >=
    // here and < for the lower end.
    if (ms >= 9223372036854775808.0f) return INT64_MAX;
    if (ms < -9223372036854775808.0f) return INT64_MIN;
    return i64(ms);
}
}  // namespace

void CTimeValue::SetSeconds(f32 seconds) { m_iMs = ToMs(seconds * 1000.0f); }
void CTimeValue::SetDays(f32 days) { m_iMs = ToMs(days * 86400000.0f); }

void CTimeValue::ToClock(SDateTime& out) const {
    const u64 value = u64(m_iMs);
    u64 r = value % kMsPerDay;
    out.hour = u16(r / 3600000);
    r %= 3600000;
    out.minute = u16(r / 60000);
    r %= 60000;
    out.second = u16(r / 1000);
    out.millisecond = u16(r % 1000);

    const u32 days = u32(value / kMsPerDay);
    // 1970-01-01 was a Thursday, so day 0 gives 4.
    out.weekday = u16((days + 4) % 7);

    u32 d = days + kDaysFrom1601To1970;
    const u32 q400 = d / 146097;
    d -= 146097 * q400;
    // Without the cap, the last day of a 400-year cycle would fall into a fifth century: for
    // 2000-12-31, d is 146096 and 146096 / 36524 is 4, held to 3. The cap on q1 does the same for
    // the last day of a leap year, so the year comes out as 2000 and the day of the year as 365.
    const u32 q100 = Min(d / 36524, 3);
    d -= 36524 * q100;
    const u32 q4 = Min(d / 1461, 24);
    d -= 1461 * q4;
    const u32 q1 = Min(d / 365, 3);
    d -= 365 * q1;
    const u32 year = 1601 + 400 * q400 + 100 * q100 + 4 * q4 + q1;
    out.year = u16(year);
    out.dayOfYear = u16(d);

    const bool leap = (year % 4 == 0) && (year % 100 != 0 || year % 400 == 0);
    const u32 lengths[12] = {31, leap ? 29u : 28u, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    u32 month = 0;
    while (month < 12 && d >= lengths[month]) d -= lengths[month++];
    if (month == 12) {
        out.day = 33;
        out.month = 13;
    } else {
        out.day = u16(d + 1);
        out.month = u16(month + 1);
    }
    out.daylightSaving = 0;
}

void CTimeValue::ToLocalDateTime(SDateTime& out) const {
    const time_t seconds = time_t(u64(m_iMs) / 1000ull);
    tm local{};
    if (!localtime_r(&seconds, &local)) return;
    out.millisecond = u16(u64(m_iMs) % 1000ull);
    out.second = u16(local.tm_sec);
    out.minute = u16(local.tm_min);
    out.hour = u16(local.tm_hour);
    out.day = u16(local.tm_mday);
    // The tm structure counts months from 0 and years from 1900.
    out.month = u16(local.tm_mon + 1);
    out.year = u16(local.tm_year + 1900);
    out.weekday = u16(local.tm_wday);
    out.dayOfYear = u16(local.tm_yday);
    // A negative tm_isdst means the answer is unknown, and it is stored as 0.
    out.daylightSaving = local.tm_isdst >= 1 ? 1 : 0;
}
