// The periodic event timer over a tick counter the test drives: strictly
// more than the period fires once, a stall fires once, the owner's list
// takes eight timers.
#include "shop/periodic_event.h"

#include "core/event/event_manager.h"
#include "game/payload/player_payloads.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Drives periodic timers with a hand-stepped millisecond counter and records the events they post.
// The fixture subscribes a recorder to one event name. Each frame then advances the counter,
// updates the timers in the list and dispatches the event manager, so a firing is heard within the
// same frame.
class CTicks final : public ITickSource {
public:
    u64 GetTicks() override { return ticks; }
    u64 GetTicksPerSecond() override { return 1000; }  // milliseconds
    // Starts above zero, so a timer measuring from tick 0 instead of from its creation would see
    // 2005 ms after a 2000 ms frame and fire too early.
    u64 ticks = 5;
};

struct SHeard {
    std::vector<i32> players;
    u32 kinds = 0;
    void On(u32, u32 kind, u32, uptr value) {
        kinds = kind;
        const IObject* o = reinterpret_cast<const IObject*>(value);
        const CEventDataPlayer* p = o ? dynamic_cast<const CEventDataPlayer*>(o) : nullptr;
        // A null or differently typed payload is recorded as -99, so the delivery still counts but
        // cannot pass for a player index.
        players.push_back(p ? p->m_iPlayerIndex : -99);
    }
};

// Payloads that count their destruction.
int g_destroyed = 0;
class CCountedPayload : public CEventDataPlayer {
public:
    ~CCountedPayload() override { ++g_destroyed; }
};

class PeriodicEventTest : public ::testing::Test {
protected:
    static constexpr const char* kEvent = "EVENT_MARKETPLACE_REFRESH_BALANCE_REQUEST";
    void SetUp() override {
        EventManager& events = EventManager::Instance();
        // The event manager is a singleton that outlives each test, so it is initialised only if
        // an earlier test has not done so.
        if (!events.IsInitialised()) ASSERT_TRUE(events.Init(nullptr));
        events.Subscribe(kEvent, EventDelegate(&heard, &SHeard::On));
    }
    void TearDown() override {
        // The timers were given a pointer to the fixture's tick source, so they go before the
        // fixture's members do.
        CPeriodicEvent::DestroyAll(list);
        EventManager::Instance().Unsubscribe(kEvent, EventDelegate(&heard, &SHeard::On));
    }
    // One frame: the clock moves, the timers step, the events arrive.
    void Frame(u64 ms) {
        ticks.ticks += ms;
        for (u32 i = 0; i < list.m_uCount; ++i) list.m_apEvents[i]->Update();
        EventManager::Instance().Dispatch();
    }
    static CEventDataPlayer* Player(i32 index) {
        CEventDataPlayer* p = new CEventDataPlayer();
        p->m_iPlayerIndex = index;
        return p;
    }
    CTicks ticks;
    SPeriodicEventList list;
    SHeard heard;
};

TEST_F(PeriodicEventTest, FiresOnceJustAfterThePeriodAndStartsAgain) {
    ASSERT_NE(CPeriodicEvent::Create(list, 30, kEvent, Player(0), &ticks), nullptr);
    u64 elapsed = 0;
    while (heard.players.empty() && elapsed < 40000) {
        Frame(16);
        elapsed += 16;
    }
    ASSERT_EQ(heard.players.size(), 1u);
    EXPECT_GT(elapsed, 30000u);
    // 1875 frames of 16 ms make exactly 30000, which is not yet more than the period; frame 1876
    // fires at 30016.
    EXPECT_LE(elapsed, 30016u);
    EXPECT_EQ(heard.players[0], 0);
    EXPECT_EQ(heard.kinds, u32(kEventArgPayload2));
    // The 16 ms overshoot is dropped, not carried into the next period.
    EXPECT_EQ(list.m_apEvents[0]->GetElapsed(), 0.0);
    // The next one needs a whole period again.
    for (int i = 0; i < 1800; ++i) Frame(16);  // 28.8 s
    EXPECT_EQ(heard.players.size(), 1u);
    // Brings the total to 32000 ms since the first firing, enough for one more but not two.
    for (int i = 0; i < 200; ++i) Frame(16);
    EXPECT_EQ(heard.players.size(), 2u);
}

TEST_F(PeriodicEventTest, ElapsedEqualToThePeriodDoesNotFire) {
    CPeriodicEvent::Create(list, 2, kEvent, Player(1), &ticks);
    Frame(2000);
    EXPECT_TRUE(heard.players.empty());
    Frame(1);
    EXPECT_EQ(heard.players.size(), 1u);
}

TEST_F(PeriodicEventTest, AStallOfSeveralPeriodsFiresOnce) {
    CPeriodicEvent::Create(list, 30, kEvent, Player(2), &ticks);
    // Spans six whole periods.
    Frame(200000);
    EXPECT_EQ(heard.players.size(), 1u);
    Frame(16);
    EXPECT_EQ(heard.players.size(), 1u) << "no catching up of missed periods";
}

TEST_F(PeriodicEventTest, APausedTimerAccumulatesNothing) {
    CPeriodicEvent* timer = CPeriodicEvent::Create(list, 10, kEvent, Player(3), &ticks);
    Frame(5000);
    timer->SetPaused(true);
    Frame(60000);
    EXPECT_TRUE(heard.players.empty());
    EXPECT_DOUBLE_EQ(timer->GetElapsed(), 5.0);
    timer->SetPaused(false);
    // 5 s before the pause plus 4 s gives 9 s; the next 1001 ms passes 10 s.
    Frame(4000);
    EXPECT_TRUE(heard.players.empty()) << "the paused minute does not count";
    Frame(1001);
    EXPECT_EQ(heard.players.size(), 1u);
}

TEST_F(PeriodicEventTest, TheListTakesEightAndANinthGoesWithItsPayload) {
    g_destroyed = 0;
    for (int i = 0; i < 8; ++i) EXPECT_NE(CPeriodicEvent::Create(list, 1, kEvent, new CCountedPayload(), &ticks), nullptr);
    EXPECT_EQ(list.m_uCount, 8u);
    EXPECT_EQ(CPeriodicEvent::Create(list, 1, kEvent, new CCountedPayload(), &ticks), nullptr);
    EXPECT_EQ(list.m_uCount, 8u);
    EXPECT_EQ(g_destroyed, 1);
    CPeriodicEvent::DestroyAll(list);
    // Eight held payloads plus the refused one.
    EXPECT_EQ(g_destroyed, 9);
    EXPECT_EQ(list.m_uCount, 0u);
}

}  // namespace
