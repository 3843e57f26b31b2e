#pragma once
// The awards' telemetry layer installed over one engine run of telemetry
// (as the festival tests have it), a clock the test sets for the day logic
// and a tick counter it moves for the play timers.
#include "online/time_provider.h"
#include "progression/awards/award_statistics.h"
#include "telemetry/sessions/award_telemetry_bridge.h"
#include "tests/progression/festival_fixture.h"
#include "tests/support/test_clock.h"

class AwardTest : public FestivalTest {
protected:
    static constexpr u32 kUser = 42;
    static constexpr i64 kDay = 86400000;
    // Midday of some day: a few hours either way stays on it.
    static constexpr i64 kToday = 20000 * kDay + kDay / 2;

    void SetUp() override {
        FestivalTest::SetUp();
        IAwardTelemetry::Install(&m_awardBridge);
        Clock::Create().AddProvider(&clock, 1000);
        clock.ms = kToday;
    }
    void TearDown() override {
        if (Clock* t = Clock::Get()) t->RemoveProvider(&clock);
        Clock::Destroy();
        IAwardTelemetry::Install(nullptr);
        FestivalTest::TearDown();
    }

    // The statistics' item in the directory (the user's awards session).
    static TelemetryProvider* Item(const char* name, u32 user = kUser) {
        return Provider(name, CAwardStatistics::kSession, "", user);
    }
    static u64 ItemValue(const char* name, u32 user = kUser) {
        TelemetryProvider* p = Item(name, user);
        if (!p) return ~u64(0);
        u32 code = 0;
        const void* v = p->GetValue(code);
        if (code == kFieldUInt64) return *static_cast<const u64*>(v);
        if (code == kFieldUInt32) return *static_cast<const u32*>(v);
        return ~u64(0);
    }
    static std::vector<u32> ItemList(const char* name, u32 user = kUser) {
        std::vector<u32> out;
        void* as = nullptr;
        TelemetryProvider* p = Item(name, user);
        if (!p || !p->IsA(&ITelemetryArray_Id, as)) return out;
        auto* array = static_cast<ITelemetryArray*>(as);
        u32 type = 0;
        const u32 n = array->GetCount(type);
        for (u32 i = 0; i < n; ++i) out.push_back(*static_cast<const u32*>(array->GetAt(i)));
        return out;
    }

    // Registered, the stored values asked back, active: as the awards
    // manager opens them when the save has loaded.
    std::unique_ptr<CAwardStatistics> Open(u32 user = kUser) {
        auto s = std::make_unique<CAwardStatistics>(&ticks);
        m_awardBridge.PostSession(0, user, CAwardStatistics::kSession, "");
        s->RegisterValues(user);
        m_awardBridge.PostSessionData(0, user, CAwardStatistics::kSession, "");
        Pump();
        s->Activate();
        return s;
    }
    void Close(std::unique_ptr<CAwardStatistics>& s, u32 user = kUser) {
        s->Deactivate();
        m_awardBridge.PostSession(1, user, CAwardStatistics::kSession, "");
        Pump();
        s.reset();
    }

    CAwardTelemetryBridge m_awardBridge;
    CTestClock clock;
    CTestTicks ticks;
};
