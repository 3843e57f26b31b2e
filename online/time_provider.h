#pragma once
// The game's clock: a chain of time providers in descending order of
// priority (the online service's time ahead of the device's own), whose
// time is that of the first provider available, and the date converter
// that breaks a time into the parts of a date. Beside it the small text
// helpers of the online layer: the date text of a time, a random
// identifier text in the form of a version-4 UUID, and the build's texts.
#include "core/base/types.h"
#include "core/string/string.h"
#include "core/time/time_value.h"

#include <mutex>
#include <vector>

class ITimeProvider {
public:
    virtual ~ITimeProvider() = default;
    virtual bool IsAvailable() = 0;
    virtual CTimeValue GetTime() = 0;
};

struct DateParts {
    i16 milliseconds = 0;  // 0 to 999
    i16 seconds = 0;
    i16 minutes = 0;
    i16 hours = 0;
    i16 day = 0;        // of the month, from 1
    i16 month = 0;      // 1 to 12
    i16 year = 0;       // four digits
    i16 weekday = 0;    // 0 = Sunday
    i16 dayOfYear = 0;  // 0 to 365
    u8 daylightSaving = 0;  // 1 while daylight-saving time is in force
};

class IDateConverter {
public:
    virtual ~IDateConverter() = default;
    virtual void ToDate(CTimeValue time, DateParts& out) = 0;
};

class Clock final : public ITimeProvider {
public:
    Clock() = default;
    ~Clock() override = default;
    Clock(const Clock&) = delete;
    Clock& operator=(const Clock&) = delete;

    // Inserted before the first provider whose priority is not above it, so
    // a new provider goes ahead of older ones of equal priority.
    void AddProvider(ITimeProvider* provider, i32 priority);
    // The first pair holding the provider goes; one not listed changes nothing.
    void RemoveProvider(ITimeProvider* provider);
    size_t GetProviderCount();
    // The same two under the names the engine's start-up knows them by.
    void AddSource(ITimeProvider* provider, i32 priority) { AddProvider(provider, priority); }
    void RemoveSource(ITimeProvider* provider) { RemoveProvider(provider); }

    // Any provider available.
    bool IsAvailable() override;
    // The time of the first available provider; 0 when none is.
    CTimeValue GetTime() override;
    // The same; false, out unchanged, when no provider is available.
    bool GetTime(CTimeValue& out);

    // Through the date converter; without one the parts stay as they were.
    void ToDate(CTimeValue time, DateParts& out);
    // "Thu 17 Dec 2026 10:04:05": the parts of ToDate, written into out,
    // whose text is returned.
    const char* FormatDate(CString& out, CTimeValue time);
    void SetDateConverter(IDateConverter* converter);
    IDateConverter* GetDateConverter();

    // The game's clock, made on first use under its creation lock and
    // destroyed by the application's shutdown; Get answers null before.
    static Clock* Get();
    static Clock& Create();
    static void Destroy();

private:
    struct SEntry {
        i32 priority;
        ITimeProvider* provider;
    };
    // Providers come and go at start-up and shutdown, but tests and worker
    // threads read the clock meanwhile: the list keeps a lock.
    std::mutex m_lock;
    std::vector<SEntry> m_providers;
    IDateConverter* m_pConverter = nullptr;
};

namespace TimeProvider {
// The provider's own time; 0 for none.
CTimeValue GetTime(ITimeProvider* provider);
}  // namespace TimeProvider

// A random identifier text: 36 lower-case characters in the 8-4-4-4-12
// form of a version-4 UUID, drawn from a generator seeded with the low 32
// bits of the current Unix time in milliseconds (so two texts made within
// one millisecond are equal). Written into out (at most 63 characters).
const char* GenerateUuidText(CString& out);
// The same from a given seed.
const char* GenerateUuidText(CString& out, u32 seed);

namespace BuildInfo {
// The product's name.
const char* GetGameName();
// The compiler's build date: "Mmm dd yyyy", the day padded to two
// characters with a space.
const char* GetBuildDate();
// The compiler's build time: "hh:mm:ss".
const char* GetBuildTime();
}  // namespace BuildInfo
