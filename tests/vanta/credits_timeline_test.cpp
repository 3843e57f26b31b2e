// The credits on the asset timeline: one entry per request from the
// front end's clock, all of them ended at once by the stop request.
#include "core/event/event_manager.h"
#include "game/component/gameponent_set.h"
#include "game/payload/payload_cast.h"
#include "game/payload/track_payloads.h"
#include "game/rules/channel_gameponents.h"
#include "game/session/game_clock.h"

#include <gtest/gtest.h>

namespace {

// Drives the credits provider through the global event manager and reads its schedule ring
// directly after each post. A play request turns the provider's current time and the requested
// duration into a ring entry, and a stop request ends the running ones. The first test feeds that
// time from a clock through a gameponent set, while the later ones write it into the provider by
// hand or leave it at zero. The provider hears requests between Initialise and Shutdown, so each
// test that initialises one shuts it down before it dies.
class CHeldTicks final : public ITickSource {
public:
    // Nothing moves this value, so the clock built on it gets no elapsed time between updates.
    u64 ticks = 1000;
    u64 GetTicks() override { return ticks; }
    u64 GetTicksPerSecond() override { return 1000; }
};

class CreditsTimeline : public ::testing::Test {
protected:
    // The event manager is a singleton that may already be running from an earlier test, so Init
    // is called only when needed. ASSERT_TRUE leaves SetUp on failure, before anything is
    // subscribed.
    void SetUp() override {
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        EventManager::Instance().Subscribe(CGameponentCreditsAssetTimelineProvider::kChannelChanged,
                                           EventDelegate(this, &CreditsTimeline::OnChannelChanged));
    }
    // The delegate holds a pointer to this fixture, so it has to be taken off before the fixture
    // is destroyed. It is built from the same object and method as in SetUp, which is how the
    // subscription is found again.
    void TearDown() override {
        EventManager::Instance().Unsubscribe(CGameponentCreditsAssetTimelineProvider::kChannelChanged,
                                             EventDelegate(this, &CreditsTimeline::OnChannelChanged));
    }
    // A payload of another type makes the cast null; the assertion then returns before the pointer
    // is read and both members keep their starting values.
    void OnChannelChanged(u32, u32 kind, u32, uptr payload) {
        const auto* e = PayloadAs<CEventScheduledAssetChannelChanged>(kind, payload);
        ASSERT_NE(e, nullptr);
        announcedChannel = e->m_iChannel;
        announcedRing = e->m_pChannelData;
    }
    // The request lives on the stack and is posted by address. The tests rely on the provider
    // handling it inside Post, since they look at the ring on the next line.
    static void Play(u32 durationMs) {
        CEventDataPlayCreditsRequested request;
        request.m_uDurationMs = durationMs;
        EventManager::Instance().Post(CEventName(CGameponentCreditsAssetTimelineProvider::kPlayRequested),
                                      SEventArg::Payload(&request));
    }
    static void Stop() {
        EventManager::Instance().Post(CEventName(CGameponentCreditsAssetTimelineProvider::kStopRequested), SEventArg{});
    }
    // Counts live slots over the whole ring, because an ended entry keeps its old times in its
    // slot and would be counted if only the times were looked at.
    static u32 Scheduled(const CScheduleRing& ring) {
        u32 n = 0;
        for (const CScheduledContentRecord& r : ring.m_aSlots) n += r.IsLive() ? 1u : 0u;
        return n;
    }

    // Starts at -7 so that a missing announcement can't pass for channel 0, nor for the -1 of an
    // output that is not yet set.
    i32 announcedChannel = -7;
    const void* announcedRing = nullptr;
};

// The front end's own wiring: the asynchronous clock feeds the provider's
// date-time input through the mode's link, and the entry starts at that time.
TEST_F(CreditsTimeline, APlayRequestSchedulesOneCreditsEntryFromTheClockForItsDuration) {
    CHeldTicks ticks;
    CGameponentSet set;
    ASSERT_EQ(set.Initialise(4, nullptr), 0u);
    auto* clock = new CGameponentAsynchronousDateTime(5'000'000, &ticks);
    auto* credits = new CGameponentCreditsAssetTimelineProvider();
    ASSERT_EQ(set.Add(clock), 0u);
    ASSERT_EQ(set.Add(credits), 0u) << "its published data is named";
    // The link writes into a member of the provider, so the listener group must let go of it
    // before the provider is deleted.
    ASSERT_EQ(Gameponent::LinkData(kDateTimePublishName, &credits->m_dateTime, set.GetListenerGroup()), 0u);
    set.GetListenerGroup().SubscribeAll();
    EXPECT_EQ(credits->m_output.m_iChannel, -1);
    EXPECT_EQ(credits->m_output.m_pAssets, nullptr);
    set.Update(0.016f);
    EXPECT_EQ(credits->m_output.m_iChannel, 0);
    EXPECT_EQ(credits->m_output.m_pAssets, &credits->m_assets);
    // The start is compared with the time the provider itself received, not with the clock's, so
    // the check stays exact whatever the clock adds to 5'000'000.
    const i64 now = credits->m_dateTime.m_iCurrent;
    ASSERT_GE(now, 5'000'000);

    Play(3'600'000);
    ASSERT_EQ(Scheduled(credits->m_assets), 1u);
    const CScheduledContentRecord& entry = credits->m_assets.m_aSlots[0];
    EXPECT_EQ(entry.m_uKind, 1u);
    EXPECT_EQ(entry.m_tStart.GetMs(), now);
    EXPECT_EQ(entry.m_tEnd.GetMs(), now + 3'600'000);
    EXPECT_EQ(entry.m_iChannel, 0);
    EXPECT_STREQ(entry.m_szTitle.c_str(), "");
    EXPECT_STREQ(entry.m_szKeyName.c_str(), "t0");
    EXPECT_EQ(entry.m_bFinal, 1);
    EXPECT_STREQ(entry.m_szAssetPath.c_str(), "");

    // The links go first, then the set. The ring still holds the first entry after that, so a
    // count of 1 means the second request added nothing. Both gameponents were made with new and
    // are deleted here, after the set has shut down.
    set.GetListenerGroup().UnsubscribeAll();
    set.Shutdown();
    Play(1000);
    EXPECT_EQ(Scheduled(credits->m_assets), 1u) << "a shut-down provider no longer listens";
    delete credits;
    delete clock;
}

TEST_F(CreditsTimeline, WithoutATimeYetTheEntryStartsAtZeroAndOtherPayloadsScheduleNothing) {
    CGameponentCreditsAssetTimelineProvider credits;
    ASSERT_EQ(credits.Initialise(nullptr), 0u);
    // Two requests that must be ignored: one with no payload at all, then one whose payload is of
    // another type. Neither carries a duration to schedule.
    EventManager::Instance().Post(CEventName(CGameponentCreditsAssetTimelineProvider::kPlayRequested), SEventArg{});
    CEventDataPlayActCompleted other;
    EventManager::Instance().Post(CEventName(CGameponentCreditsAssetTimelineProvider::kPlayRequested),
                                  SEventArg::Payload(&other));
    EXPECT_EQ(Scheduled(credits.m_assets), 0u);
    // No time was ever linked or written, so the entry runs from 0 to 0 + 2500.
    Play(2500);
    ASSERT_EQ(Scheduled(credits.m_assets), 1u);
    EXPECT_EQ(credits.m_assets.m_aSlots[0].m_tStart.GetMs(), 0);
    EXPECT_EQ(credits.m_assets.m_aSlots[0].m_tEnd.GetMs(), 2500);
    credits.Shutdown();
}

// The stopped entries stay in the ring, ended, but hold no slot: the next
// request writes over the first of them.
TEST_F(CreditsTimeline, StopEndsEveryEntryAtOnceAndFreesItsSlot) {
    CGameponentCreditsAssetTimelineProvider credits;
    ASSERT_EQ(credits.Initialise(nullptr), 0u);
    Stop();
    EXPECT_EQ(Scheduled(credits.m_assets), 0u) << "a stop with nothing scheduled does nothing";

    // The time is written straight into the input the clock would feed. The two requests then give
    // entries from 400 to 500 and from 400 to 600.
    credits.m_dateTime.m_iCurrent = 400;
    Play(100);
    Play(200);
    ASSERT_EQ(Scheduled(credits.m_assets), 2u);
    Stop();
    EXPECT_EQ(Scheduled(credits.m_assets), 0u) << "ended entries hold no slot";
    for (u32 i = 0; i < 2; ++i) {
        // Stopping sets the end to 0 and leaves the start at 400. The end now lies before the
        // start, whatever the clock says.
        EXPECT_EQ(credits.m_assets.m_aSlots[i].m_tStart.GetMs(), 400) << i;
        EXPECT_EQ(credits.m_assets.m_aSlots[i].m_tEnd.GetMs(), 0) << i;
    }
    // The first slot is taken again and ends at 400 + 300 = 700, while the second keeps its end of
    // 0.
    Play(300);
    ASSERT_EQ(Scheduled(credits.m_assets), 1u);
    EXPECT_EQ(credits.m_assets.m_aSlots[0].m_tEnd.GetMs(), 700);
    EXPECT_EQ(credits.m_assets.m_aSlots[1].m_tEnd.GetMs(), 0) << "the other ended entry is left as it was";
    credits.Shutdown();
}

// Running entries keep their slots: a ring full of them drops the next
// request until the clock has passed their end.
TEST_F(CreditsTimeline, AFullRingOfRunningEntriesDropsTheNextRequest) {
    CGameponentCreditsAssetTimelineProvider credits;
    ASSERT_EQ(credits.Initialise(nullptr), 0u);
    credits.m_dateTime.m_iCurrent = 400;
    // Each of these entries ends at 400 + 300 = 700, so none has run out while the time is 400.
    for (u32 i = 0; i < CScheduleRing::kSlots; ++i) Play(300);
    ASSERT_EQ(Scheduled(credits.m_assets), CScheduleRing::kSlots);
    Play(999);
    EXPECT_EQ(Scheduled(credits.m_assets), CScheduleRing::kSlots);
    // 1399 is 400 + 999, the end the dropped request would have had. Looking for it in every slot
    // shows that no running entry was overwritten, which the count alone would not.
    for (const CScheduledContentRecord& r : credits.m_assets.m_aSlots) EXPECT_NE(r.m_tEnd.GetMs(), 1399);

    // The boundary itself: at 700 the entries are at their end but not past it, so the request,
    // which would end at 1699, is dropped as well.
    credits.m_dateTime.m_iCurrent = 700;
    Play(999);
    for (const CScheduledContentRecord& r : credits.m_assets.m_aSlots)
        EXPECT_NE(r.m_tEnd.GetMs(), 1699) << "an entry whose end is now still runs";

    // One millisecond later all the slots are free. The count falls to 1, so the request leaves
    // none of the other run-out entries live, and the new one ends at 701 + 999 = 1700 in the
    // first slot.
    credits.m_dateTime.m_iCurrent = 701;
    Play(999);
    EXPECT_EQ(Scheduled(credits.m_assets), 1u) << "every entry had ended";
    EXPECT_EQ(credits.m_assets.m_aSlots[0].m_tEnd.GetMs(), 1700);
    credits.Shutdown();
}

// Credits shown again and again, closed each time or left to run out: every
// request finds a slot, however many came before.
TEST_F(CreditsTimeline, ManyPlaysNeverFillTheRing) {
    const struct {
        const char* name;
        bool stop;
    } cases[] = {{"stopped", true}, {"ran to their end", false}};
    for (const auto& c : cases) {
        CGameponentCreditsAssetTimelineProvider credits;
        ASSERT_EQ(credits.Initialise(nullptr), 0u);
        // Three times as many requests as slots, so a slot that was never given back would be
        // missed before the loop ends. The times are 10'000 apart and an entry lasts 5000: the one
        // from 10'000 ends at 15'000, well before the next request at 20'000.
        for (u32 play = 0; play < 3 * CScheduleRing::kSlots; ++play) {
            const i64 now = 10'000 * i64(play + 1);
            credits.m_dateTime.m_iCurrent = now;
            Play(5000);
            ASSERT_EQ(Scheduled(credits.m_assets), 1u) << c.name << ", play " << play;
            // The new entry may land in any slot, so the whole ring is searched for a live one
            // with exactly this start and end.
            bool scheduled = false;
            for (const CScheduledContentRecord& r : credits.m_assets.m_aSlots)
                scheduled |= r.IsLive() && r.m_tStart.GetMs() == now && r.m_tEnd.GetMs() == now + 5000;
            ASSERT_TRUE(scheduled) << c.name << ", play " << play;
            if (c.stop) Stop();
        }
        credits.Shutdown();
    }
}

TEST_F(CreditsTimeline, TheChannelAnnouncementNamesChannelZeroAndTheProvidersRing) {
    CGameponentCreditsAssetTimelineProvider credits;
    // Announced without Initialise, so the ring's address and the channel don't depend on the
    // provider being started, and no Shutdown is needed.
    credits.AnnounceChannelChanged();
    EXPECT_EQ(announcedChannel, 0);
    EXPECT_EQ(announcedRing, &credits.m_assets);
}

}  // namespace
