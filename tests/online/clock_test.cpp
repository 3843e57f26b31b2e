// The clock: its providers by priority, its date converter (the
// application's local-time one, under a time zone the test sets) and the
// date text; the identifier texts against a reference generator of the
// standard library; the build's texts.
#include "app/application.h"
#include "online/time_provider.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <regex>
#include <string>
#include <vector>

namespace {

// A provider whose availability and time the test sets.
class CSetClock final : public ITimeProvider {
public:
    // Both values are public so that a test can change them after the clock already holds the
    // provider.
    CSetClock(bool available, i64 ms) : available(available), ms(ms) {}
    bool IsAvailable() override { return available; }
    CTimeValue GetTime() override { return CTimeValue::FromMs(ms); }
    bool available;
    i64 ms;
};

// The process's time zone for the test's lifetime.
class CTimeZone {
public:
    // The old value is copied before setenv, which may invalidate the pointer getenv returned.
    // m_had keeps an unset TZ apart from an empty one, and tzset makes the C library take up the
    // new zone.
    explicit CTimeZone(const char* zone) {
        if (const char* tz = std::getenv("TZ")) m_before = tz, m_had = true;
        setenv("TZ", zone, 1);
        tzset();
    }
    // Puts back the earlier zone, or removes the variable if there was none, then makes the
    // library read it again.
    ~CTimeZone() {
        if (m_had)
            setenv("TZ", m_before.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::string m_before;
    bool m_had = false;
};

// timegm reads the fields as UTC whatever TZ says, so the tables can be built before a zone is
// set. The tm year counts from 1900 and its month from 0: 1 January 1970 becomes year 70, month 0,
// and gives 0 ms.
i64 UtcMs(int year, int month, int day, int h, int m, int s, int ms = 0) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = h;
    t.tm_min = m;
    t.tm_sec = s;
    return i64(timegm(&t)) * 1000 + ms;
}

}  // namespace

TEST(Clock, TheRemoteProviderAnswersOnceAvailableAndTheDeviceClockUntilThen) {
    Clock clock;
    CSetClock device(true, 1000), remote(false, 5000);
    clock.AddProvider(&device, 1);
    // The larger number is asked first, so remote goes ahead of device, yet it is passed over
    // while it reports itself unavailable.
    clock.AddProvider(&remote, 10);
    EXPECT_TRUE(clock.IsAvailable());
    EXPECT_EQ(clock.GetTime().GetMs(), 1000) << "not yet available: the device clock";
    remote.available = true;
    EXPECT_EQ(clock.GetTime().GetMs(), 5000);
    EXPECT_EQ(TimeProvider::GetTime(&clock).GetMs(), 5000) << "the form every caller uses";
    clock.RemoveProvider(&remote);
    EXPECT_EQ(clock.GetTime().GetMs(), 1000);
    clock.RemoveProvider(&remote);  // not listed: nothing changes
    EXPECT_EQ(clock.GetProviderCount(), 1u);
    EXPECT_EQ(clock.GetTime().GetMs(), 1000);
}

// Providers are asked from the highest priority down, and a new one goes ahead of those with its
// own priority. Three added at priority 3 with times 1, 2 and 3 therefore answer 3.
TEST(Clock, OfEqualPrioritiesTheLaterAddedIsAskedFirst) {
    struct SCase {
        const char* what;
        std::vector<std::pair<i32, i64>> added;  // priority, time
        i64 answer;
    };
    const SCase cases[] = {
        {"equal priorities", {{5, 1}, {5, 2}}, 2},
        {"higher first", {{9, 1}, {5, 2}}, 1},
        {"higher later", {{5, 1}, {9, 2}}, 2},
        {"three of one priority", {{3, 1}, {3, 2}, {3, 3}}, 3},
        {"negative below zero", {{0, 1}, {-1, 2}}, 1},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        Clock clock;
        // The clock is given raw pointers, so each provider lives in its own allocation and keeps
        // its address while the vector grows.
        std::vector<std::unique_ptr<CSetClock>> providers;
        for (const auto& [priority, ms] : c.added) {
            providers.push_back(std::make_unique<CSetClock>(true, ms));
            clock.AddProvider(providers.back().get(), priority);
        }
        EXPECT_EQ(clock.GetTime().GetMs(), c.answer);
    }
}

// An empty clock and one whose only provider is unavailable behave alike. The returning form gives
// 0; the out form returns false, which tells a missing time from a real 0.
TEST(Clock, WithNoProviderAvailableTheTimeIsZero) {
    Clock clock;
    EXPECT_FALSE(clock.IsAvailable());
    EXPECT_EQ(clock.GetTime().GetMs(), 0);
    CSetClock off(false, 77);
    clock.AddProvider(&off, 1);
    EXPECT_FALSE(clock.IsAvailable());
    EXPECT_EQ(clock.GetTime().GetMs(), 0);
    CTimeValue kept = CTimeValue::FromMs(12);
    EXPECT_FALSE(clock.GetTime(kept));
    EXPECT_EQ(kept.GetMs(), 12) << "the out form leaves the time alone";
    // The static form accepts a null clock and answers 0 as well.
    EXPECT_EQ(TimeProvider::GetTime(nullptr).GetMs(), 0);
}

TEST(Clock, TheGamesClockIsMadeOnFirstUseAndDestroyed) {
    // Clears an instance that earlier code may have left, so the first Get is known to return
    // null.
    Clock::Destroy();
    EXPECT_EQ(Clock::Get(), nullptr);
    Clock& made = Clock::Create();
    EXPECT_EQ(Clock::Get(), &made);
    EXPECT_EQ(&Clock::Create(), &made) << "one instance";
    Clock::Destroy();
    EXPECT_EQ(Clock::Get(), nullptr);
}

// The day has no leading zero while the time fields have two digits. Milliseconds are dropped, not
// rounded: 23:59:59.999 stays 23:59:59 on 29 February.
TEST(Clock, TheDateTextOfATime) {
    // Under UTC the local-time converter gives the same fields that UtcMs was called with.
    const CTimeZone utc("UTC");
    // Declared before the clock, which is given its address, so the converter is destroyed after
    // it.
    Application::LocalDateConverter local;
    Clock clock;
    clock.SetDateConverter(&local);
    struct SCase {
        i64 ms;
        const char* text;
    };
    const SCase cases[] = {
        {UtcMs(2026, 12, 17, 10, 4, 5), "Thu 17 Dec 2026 10:04:05"},
        {UtcMs(1970, 1, 1, 0, 0, 0), "Thu 1 Jan 1970 00:00:00"},
        {UtcMs(2000, 2, 29, 23, 59, 59, 999), "Tue 29 Feb 2000 23:59:59"},
        {UtcMs(2024, 3, 3, 1, 2, 3), "Sun 3 Mar 2024 01:02:03"},
        {UtcMs(2031, 11, 30, 12, 0, 9), "Sun 30 Nov 2031 12:00:09"},
        {UtcMs(2019, 6, 15, 8, 30, 0), "Sat 15 Jun 2019 08:30:00"},
    };
    for (const SCase& c : cases) {
        CFixedString<64> out;
        // The text is both returned and left in the buffer, and each is checked.
        EXPECT_STREQ(clock.FormatDate(out, CTimeValue::FromMs(c.ms)), c.text);
        EXPECT_STREQ(out.c_str(), c.text);
    }
}

// Months count from 1, but the day of the year from 0 and the weekday from Sunday as 0. Thursday
// 17 December 2026 is the 351st day, hence 350 and 4; the last day of the leap year 2024 gives
// 365.
TEST(Clock, TheDatePartsComeFromTheLocalTime) {
    struct SCase {
        const char* zone;
        i64 ms;
        i16 hours, day, month, year, weekday, dayOfYear, milliseconds;
        u8 daylightSaving;
    };
    const SCase cases[] = {
        {"UTC", UtcMs(2026, 12, 17, 10, 4, 5, 321), 10, 17, 12, 2026, 4, 350, 321, 0},
        {"UTC", UtcMs(2024, 12, 31, 23, 0, 0), 23, 31, 12, 2024, 2, 365, 0, 0},
        // Two hours ahead in summer, one in winter.
        {"CET-1CEST,M3.5.0,M10.5.0/3", UtcMs(2026, 7, 1, 22, 30, 0), 0, 2, 7, 2026, 4, 182, 0, 1},
        {"CET-1CEST,M3.5.0,M10.5.0/3", UtcMs(2026, 1, 1, 22, 30, 0), 23, 1, 1, 2026, 4, 0, 0, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.zone);
        // Made anew for each case and destroyed at the end of the pass, so one row's zone does not
        // reach the next. In the summer row 22:30 UTC plus two hours is 00:30 on 2 July, which
        // moves the day and weekday too.
        const CTimeZone zone(c.zone);
        Application::LocalDateConverter local;
        Clock clock;
        clock.SetDateConverter(&local);
        DateParts d;
        clock.ToDate(CTimeValue::FromMs(c.ms), d);
        EXPECT_EQ(d.hours, c.hours);
        EXPECT_EQ(d.day, c.day);
        EXPECT_EQ(d.month, c.month);
        EXPECT_EQ(d.year, c.year);
        EXPECT_EQ(d.weekday, c.weekday);
        EXPECT_EQ(d.dayOfYear, c.dayOfYear);
        EXPECT_EQ(d.milliseconds, c.milliseconds);
        EXPECT_EQ(d.daylightSaving, c.daylightSaving);
    }
}

// A clock without a converter fills nothing, and its text names no day or
// month rather than reading past its tables.
TEST(Clock, PartsThatCannotBeMadeAreLeftAlone) {
    Clock bare;
    DateParts e;
    // A marker value: if ToDate wrote anything to the hours, the 7 would be gone.
    e.hours = 7;
    bare.ToDate(CTimeValue::FromMs(0), e);
    EXPECT_EQ(e.hours, 7);
    CFixedString<64> out;
    // With every part zero, weekday 0 still prints as Sun, while month 0 lies outside 1 to 12 and
    // prints as question marks.
    EXPECT_STREQ(bare.FormatDate(out, CTimeValue::FromMs(0)), "Sun 0 ??? 0 00:00:00");
}

// ---- identifier texts ----

namespace {
// The identifier of a seed, drawn through the standard library's MT19937.
std::string ReferenceUuid(u32 seed) {
    std::mt19937 mt(seed);
    unsigned g[8];
    // Scales each 32-bit draw to 0 to 65535 and rounds up: 0x80000000 gives 32767.5, so 8000 in
    // hex. The arithmetic must stay in f32, since its rounding decides the digits. The largest
    // draw rounds to 2^32 and gives 65535, which still fits four digits.
    for (unsigned& group : g) group = unsigned(std::ceil(f32(u32(mt())) * (1.0f / 4294967296.0f) * 65535.0f));
    // Forces the version digit to 4 and, in the next group, the top two bits to 10: ffff becomes
    // 4fff and bfff. That is why the fourth group starts with 8, 9, a or b.
    g[3] = (g[3] & 0x0FFFu) | 0x4000u;
    g[4] = (g[4] & 0x3FFFu) | 0x8000u;
    char text[64];
    std::snprintf(text, sizeof text, "%04x%04x-%04x-%04x-%04x-%04x%04x%04x", g[0], g[1], g[2], g[3], g[4], g[5],
                  g[6], g[7]);
    return text;
}

// Wall-clock milliseconds, with the fraction cut off, for comparison with the time the generator
// takes as its seed.
i64 NowMs() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return i64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}
}  // namespace

TEST(UuidText, EveryTextHasTheVersionAndVariantOfARandomUuid) {
    const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    for (u32 seed : {0u, 1u, 5489u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        CFixedString<64> out;
        GenerateUuidText(out, seed);
        EXPECT_EQ(std::string(out.c_str()), ReferenceUuid(seed)) << seed;
    }
    // The product wraps in 32 bits, and as the factor is odd the 2000 seeds are all different,
    // spread over the range.
    for (u32 seed = 0; seed < 2000; ++seed) {
        // The old content shows that the buffer is replaced: appending would give 13 + 36 = 49
        // characters.
        CFixedString<64> out("previous text");
        const std::string text = GenerateUuidText(out, seed * 2654435761u);
        ASSERT_EQ(text.size(), 36u);
        ASSERT_TRUE(std::regex_match(text, form)) << text;
        // Index 14 is the first digit of the third group (8 + 1 + 4 + 1) and index 19 that of the
        // fourth.
        EXPECT_EQ(text[14], '4');
        EXPECT_TRUE(text[19] == '8' || text[19] == '9' || text[19] == 'a' || text[19] == 'b') << text;
    }
}

TEST(UuidText, TextsOfOneMillisecondAreEqualAndComeFromTheTime) {
    CFixedString<64> a, b;
    GenerateUuidText(a, 42);
    GenerateUuidText(b, 42);
    EXPECT_STREQ(a.c_str(), b.c_str());
    GenerateUuidText(b, 43);
    EXPECT_STRNE(a.c_str(), b.c_str());

    // Drawn from now: the text of the millisecond around it.
    bool seen = false;
    for (int attempt = 0; attempt < 1000 && !seen; ++attempt) {
        const i64 before = NowMs();
        CFixedString<64> now;
        GenerateUuidText(now);
        // If the clock shows the same millisecond before and after, the generator must have read
        // that one too. Otherwise the seed is unknown and the attempt is repeated.
        if (NowMs() != before) continue;
        seen = true;
        // The seed is the low 32 bits of the millisecond count.
        EXPECT_EQ(std::string(now.c_str()), ReferenceUuid(u32(u64(before))));
    }
    EXPECT_TRUE(seen) << "no millisecond held still long enough";
}

// ---- build information ----

TEST(BuildInfo, TheTextsAreTheProductAndTheCompilersDateAndTime) {
    struct SCase {
        const char* what;
        const char* text;
        const char* form;
    };
    // The day of the date may start with a blank, since the compiler pads days below 10, as in
    // "Jan  5 2026".
    const SCase cases[] = {
        {"name", BuildInfo::GetGameName(), "QBLive"},
        {"date", BuildInfo::GetBuildDate(), "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [ 123][0-9] [0-9]{4}"},
        {"time", BuildInfo::GetBuildTime(), "([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Fatal, because building a match on a null text would be undefined behaviour.
        ASSERT_NE(c.text, nullptr);
        EXPECT_TRUE(std::regex_match(c.text, std::regex(c.form))) << c.text;
    }
    // Compares the pointers, not the characters: both calls must return the same text in memory.
    EXPECT_EQ(BuildInfo::GetBuildDate(), BuildInfo::GetBuildDate()) << "fixed texts";
}
