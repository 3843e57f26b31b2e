#pragma once
// The engine's time value: a signed count of milliseconds, used both for
// durations and for points in time (milliseconds since 1970-01-01 UTC).
// Its ordinary comparisons treat the count as unsigned; LessSigned is the
// one signed comparison.
#include "core/base/types.h"

struct SDateTime {
    u16 millisecond = 0;
    u16 second = 0;
    u16 minute = 0;
    u16 hour = 0;
    u16 day = 0;        // of the month, from 1
    u16 month = 0;      // from 1
    u16 year = 0;
    u16 weekday = 0;    // 0 = Sunday
    u16 dayOfYear = 0;  // from 0
    u8 daylightSaving = 0;
};

class CTimeValue {
public:
    CTimeValue() = default;
    static CTimeValue FromMs(i64 ms) {
        CTimeValue t;
        t.m_iMs = ms;
        return t;
    }

    void Set(u32 low, u32 high) { m_iMs = i64((u64(high) << 32) | u64(low)); }
    i64 GetMs() const { return m_iMs; }

    f32 GetSeconds() const { return f32(m_iMs) / 1000.0f; }
    f32 GetMinutes() const { return f32(m_iMs) / 60000.0f; }
    f32 GetHours() const { return f32(m_iMs) / 3600000.0f; }
    f32 GetDays() const { return f32(m_iMs) / 86400000.0f; }
    void SetSeconds(f32 seconds);
    void SetDays(f32 days);
    void SetWholeSeconds(u64 seconds) { m_iMs = i64(seconds * 1000ull); }
    u64 GetWholeSeconds() const { return u64(m_iMs) / 1000ull; }

    i16 GetMillisecondPart() const { return i16(m_iMs % 1000); }
    i16 GetSecondPart() const { return i16((m_iMs % 60000) / 1000); }
    i16 GetMinutePart() const { return i16((m_iMs % 3600000) / 60000); }

    static CTimeValue Add(CTimeValue a, CTimeValue b) { return FromMs(i64(u64(a.m_iMs) + u64(b.m_iMs))); }
    static CTimeValue Subtract(CTimeValue a, CTimeValue b) { return FromMs(i64(u64(a.m_iMs) - u64(b.m_iMs))); }
    void AddTo(CTimeValue b) { m_iMs = i64(u64(m_iMs) + u64(b.m_iMs)); }
    void AddTo(u32 low, u32 high) { m_iMs = i64(u64(m_iMs) + ((u64(high) << 32) | u64(low))); }

    static bool Equals(CTimeValue a, CTimeValue b) { return a.m_iMs == b.m_iMs; }
    static bool NotEquals(CTimeValue a, CTimeValue b) { return a.m_iMs != b.m_iMs; }
    static bool Less(CTimeValue a, CTimeValue b) { return u64(a.m_iMs) < u64(b.m_iMs); }
    static bool Greater(CTimeValue a, CTimeValue b) { return u64(a.m_iMs) > u64(b.m_iMs); }
    static bool LessOrEqual(CTimeValue a, CTimeValue b) { return u64(a.m_iMs) <= u64(b.m_iMs); }
    static bool GreaterOrEqual(CTimeValue a, CTimeValue b) { return u64(a.m_iMs) >= u64(b.m_iMs); }
    static bool LessSigned(CTimeValue a, CTimeValue b) { return a.m_iMs < b.m_iMs; }

    // Calendar breakdown in UTC.
    void ToClock(SDateTime& out) const;
    // Calendar breakdown in the device's time zone; out is left unchanged
    // when the conversion fails.
    void ToLocalDateTime(SDateTime& out) const;

private:
    i64 m_iMs = 0;
};
