// The guitar tracker's published data and the receiving copies the Flash
// callbacks keep: a new object, what a delivery takes and leaves, and the
// real tracker's publication before and after its three reset events.
#include "core/event/event_manager.h"
#include "core/type/type_info.h"
#include "game/payload/player_payloads.h"
#include "game/rules/guitar_tracker.h"
#include "game/session/game_time.h"
#include "game/session/players.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

// A copy subscribed the way the Flash callbacks subscribe theirs.
class CSubscribedCopy {
public:
    // The subscription is tied to the address of the member copy, so the object has to stay where
    // it was built for as long as it is subscribed. Each test keeps it as a local, and its
    // delivered values are read straight from copy.
    CSubscribedCopy() {
        EventManager::Instance().Subscribe(CGameponentGuitarTrackerData::kPublishName, Delegate());
    }
    // The delegate is built anew from the same object and method, which is how the event manager
    // is told which subscription to end. The destructor body runs before the members are
    // destroyed, so copy is still alive while it is being unsubscribed.
    ~CSubscribedCopy() { EventManager::Instance().Unsubscribe(CGameponentGuitarTrackerData::kPublishName, Delegate()); }
    // A copied object would have its own member at another address, and its destructor would try
    // to end a subscription that was never made.
    CSubscribedCopy(const CSubscribedCopy&) = delete;
    CSubscribedCopy& operator=(const CSubscribedCopy&) = delete;
    EventDelegate Delegate() { return EventDelegate(&copy, &CGameponentGuitarTrackerData::ReceiveData); }
    CGameponentGuitarTrackerData copy;
};

class GuitarTrackerData : public ::testing::Test {
protected:
    // The event manager is one object for the whole process, so a test that ran earlier may have
    // set it up already; Init runs just when that has not happened.
    void SetUp() override {
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
    }
    template <class T>
    static void Post(const char* name, T& payload) {
        // The argument is built from the payload's address. Dispatch runs before this helper
        // returns, so a local of the calling test is still alive when the listeners read it.
        EventManager::Instance().Post(CEventName(name), SEventArg::Payload(&payload));
        EventManager::Instance().Dispatch();
    }
    static void Post(const char* name) {
        EventManager::Instance().Post(CEventName(name), EventArgNone);
        EventManager::Instance().Dispatch();
    }
    // Every value of record r, distinct per record and field.
    static void Fill(CGameponentGuitarTrackerData& d, u32 r, u32 base) {
        // With base 100 the record holds 101 hits, 102 misses, 103 strums, times from 100.0 to
        // 102.5 and counts from 110 to 120. The quarter steps are exact in binary floating point,
        // so the tests can compare times with plain equality. The tilt flag is 1 whatever the
        // base.
        SGuitarTrackerPlayerData& p = d.m_PlayerData[r];
        p.m_uNotesHit = base + 1;
        p.m_uNotesMissed = base + 2;
        p.m_uStrumCount = base + 3;
        p.m_bGuitarTilted = 1;
        for (u32 k = 0; k < 11; ++k) {
            p.m_afButtonPressTime[k] = f32(base) + 0.25f * f32(k);
            p.m_auButtonPressCounts[k] = base + 10 + k;
        }
    }
    static void ExpectZero(const SGuitarTrackerPlayerData& p) {
        EXPECT_EQ(p.m_uNotesHit, 0u);
        EXPECT_EQ(p.m_uNotesMissed, 0u);
        EXPECT_EQ(p.m_uStrumCount, 0u);
        EXPECT_EQ(p.m_bGuitarTilted, 0u);
        // The entry counts are asserted before the loop indexes the lists. A failed ASSERT leaves
        // just this helper; the calling test goes on.
        ASSERT_EQ(p.m_afButtonPressTime.Count(), 11u);
        ASSERT_EQ(p.m_auButtonPressCounts.Count(), 11u);
        for (u32 k = 0; k < 11; ++k) {
            EXPECT_EQ(p.m_afButtonPressTime[k], 0.0f) << k;
            EXPECT_EQ(p.m_auButtonPressCounts[k], 0u) << k;
        }
    }
};

TEST_F(GuitarTrackerData, ANewObjectIsEnabledUnnamedWithTwoZeroedRecords) {
    CGameponentGuitarTrackerData d;
    EXPECT_TRUE(d.IsEnabled());
    EXPECT_FALSE(d.HasPublishName());
    EXPECT_STREQ(d.GetPublishName(), "");
    ASSERT_EQ(d.m_PlayerData.Count(), 2u);
    for (u32 r = 0; r < 2; ++r) {
        SCOPED_TRACE(r);
        ExpectZero(d.m_PlayerData[r]);
    }
    // The factory builds the same.
    std::unique_ptr<IObject> made(TypeRegistry::Create("CGameponentGuitarTrackerData"));
    ASSERT_NE(made, nullptr);
    auto* byName = static_cast<CGameponentGuitarTrackerData*>(made.get());
    ASSERT_EQ(byName->m_PlayerData.Count(), 2u);
    ExpectZero(byName->m_PlayerData[1]);
    EXPECT_TRUE(byName->GetTypeInfo()->IsKindOf(CGameponent_Data::s_TypeInfo.NameHash()));
}

TEST_F(GuitarTrackerData, NoPayloadOrAnotherClassLeavesEveryValue) {
    CSubscribedCopy c;
    Fill(c.copy, 0, 100);
    Fill(c.copy, 1, 200);
    Post(CGameponentGuitarTrackerData::kPublishName);
    CEventDataGuitarPlayer stranger;
    Post(CGameponentGuitarTrackerData::kPublishName, stranger);
    CGameponent_Data plain;
    // The direct calls pass pairs that the two Post helpers do not make: an object of the plain
    // base class, then the payload kind with a null value. The cast to IObject* comes first, so
    // that the integer holds the address of that base.
    c.copy.ReceiveData(0, kEventArgPayload2, 0, reinterpret_cast<uptr>(static_cast<IObject*>(&plain)));
    c.copy.ReceiveData(0, kEventArgPayload2, 0, 0);
    for (u32 r = 0; r < 2; ++r) {
        const SGuitarTrackerPlayerData& p = c.copy.m_PlayerData[r];
        const u32 base = r == 0 ? 100 : 200;
        EXPECT_EQ(p.m_uNotesHit, base + 1);
        EXPECT_EQ(p.m_uStrumCount, base + 3);
        // The last entry is base + 10 + 10, and time 4 below is base + 4 * 0.25.
        EXPECT_EQ(p.m_auButtonPressCounts[10], base + 20);
        EXPECT_EQ(p.m_afButtonPressTime[4], f32(base) + 1.0f);
    }
}

TEST_F(GuitarTrackerData, ADeliveryTakesBothRecordsButNotTheCountsOrTheHeader) {
    CSubscribedCopy c;
    c.copy.SetPublishName("COPY");
    CGameponentGuitarTrackerData published;
    published.SetPublishName(CGameponentGuitarTrackerData::kPublishName);
    Fill(published, 0, 100);
    // Record 1 was never filled; a time whose bits are no ordinary number
    // arrives with its bits as they are.
    const u32 bits = 0x7FC01234u;
    // These bits have every exponent bit set and a fraction that is not zero, which is a NaN. They
    // are copied in with memcpy and later read back the same way, because a NaN does not compare
    // equal even to itself.
    std::memcpy(&published.m_PlayerData[0].m_afButtonPressTime[7], &bits, 4);
    const f32 negativeZero = -0.0f;
    published.m_PlayerData[0].m_afButtonPressTime[8] = negativeZero;
    // The copy's second record starts full, so the zeros expected after the delivery prove that
    // the published record was really taken.
    Fill(c.copy, 1, 900);

    published.PostPublished(EventManager::Instance());
    EventManager::Instance().Dispatch();
    const SGuitarTrackerPlayerData& p = c.copy.m_PlayerData[0];
    EXPECT_EQ(p.m_uNotesHit, 101u);
    EXPECT_EQ(p.m_uNotesMissed, 102u);
    EXPECT_EQ(p.m_uStrumCount, 103u);
    EXPECT_EQ(p.m_bGuitarTilted, 1u);
    for (u32 k = 0; k < 11; ++k) {
        if (k != 7 && k != 8) {
            EXPECT_EQ(p.m_afButtonPressTime[k], 100.0f + 0.25f * f32(k)) << k;
        }
        EXPECT_EQ(p.m_auButtonPressCounts[k], 110u + k) << k;
    }
    u32 got = 0;
    std::memcpy(&got, &p.m_afButtonPressTime[7], 4);
    EXPECT_EQ(got, bits);
    // Negative zero compares equal to 0.0f, so the sign bit is what shows that it arrived
    // unchanged.
    EXPECT_TRUE(std::signbit(p.m_afButtonPressTime[8]));
    ExpectZero(c.copy.m_PlayerData[1]);

    // A publisher that counts one record and no entries in its second:
    // the copy keeps two records of eleven entries and takes the values.
    Fill(c.copy, 1, 900);
    // Record 1 can still be indexed after the count drops to 1, but its lists then count no
    // entries.
    ResizeGuitarTrackerPlayerData(published.m_PlayerData, 1);
    ASSERT_EQ(published.m_PlayerData[1].m_auButtonPressCounts.Count(), 0u);
    published.PostPublished(EventManager::Instance());
    EventManager::Instance().Dispatch();
    ASSERT_EQ(c.copy.m_PlayerData.Count(), 2u);
    ExpectZero(c.copy.m_PlayerData[1]);
    EXPECT_STREQ(c.copy.GetPublishName(), "COPY");
    EXPECT_TRUE(c.copy.IsEnabled());
}

// The real tracker publishes, a reset event clears a counter of its
// guitarist, and the next publication brings the cleared value to the copy.
TEST_F(GuitarTrackerData, APublicationAfterEachResetBringsTheClearedValues) {
    CGamePlayers* players = CGamePlayers::Create();
    CreateGameTimeRecord();
    CPlayer* guitarist = players->AddPlayer(0, 1u << kRoleGuitar, 1);
    ASSERT_NE(guitarist, nullptr);
    guitarist->Activate();
    {
        // This scope ends the tracker and the copy before the players and the time record, which
        // were created first, are torn down.
        CSubscribedCopy c;
        CGameponentGuitarTracker tracker;
        ASSERT_EQ(tracker.Initialise(nullptr), 0u);
        ASSERT_STREQ(tracker.GetOutput().GetPublishName(), CGameponentGuitarTrackerData::kPublishName);
        CGuitaristData& g = tracker.GetGuitarInput().guitarists[0];
        // One frame of input gives the first record something in each field checked below: one
        // miss, one strum, button 2 pressed and held for half a second, and an active power slot.
        g.missCount = 1;
        g.misses[0].m_uValid = 1;
        g.misses[0].m_uCountsAsMiss = 1;
        SGuitarPlayerInput frame;
        frame.valid = 1;
        frame.Hold(2);
        frame.Press(2);
        frame.strum = 1;
        tracker.GetPlayerInput().entries[0] = frame;
        tracker.GetVantaPowerInput().records[0].slot.m_iState = CVantaPowerSlotInfo::STATE_ACTIVE;
        tracker.Update(0.5f);
        // This was the test's single Update. With the input cleared and no further frame, later
        // changes in the records come from the reset events alone.
        g.missCount = 0;
        tracker.GetPlayerInput().entries[0] = SGuitarPlayerInput();

        // A failed ASSERT inside the lambda returns from the lambda, not from the test.
        auto publish = [&] {
            ASSERT_EQ(tracker.PublishOutputData(), 0u);
            EventManager::Instance().Dispatch();
        };
        publish();
        // A reference into the copy, so each check below reads whatever the latest delivery left
        // there.
        const SGuitarTrackerPlayerData& seen = c.copy.m_PlayerData[0];
        EXPECT_EQ(seen.m_uNotesMissed, 1u);
        EXPECT_EQ(seen.m_uStrumCount, 1u);
        EXPECT_EQ(seen.m_auButtonPressCounts[2], 1u);
        EXPECT_EQ(seen.m_afButtonPressTime[2], 0.5f);
        EXPECT_EQ(seen.m_bGuitarTilted, 1u);

        CEventDataGuitarPlayer who;
        who.m_pPlayer = guitarist;
        who.m_iPlayerIndex = guitarist->GetPlayerIndex();
        Post(CGameponentGuitarTracker::kResetStrums, who);
        EXPECT_EQ(seen.m_uStrumCount, 1u) << "the copy changes only with a publication";
        publish();
        EXPECT_EQ(seen.m_uStrumCount, 0u);
        EXPECT_EQ(seen.m_uNotesMissed, 1u);

        Post(CGameponentGuitarTracker::kResetNotes, who);
        publish();
        EXPECT_EQ(seen.m_uNotesMissed, 0u);
        // The notes reset leaves the button count alone; the buttons reset further down clears the
        // count, the held time and the tilt flag together.
        EXPECT_EQ(seen.m_auButtonPressCounts[2], 1u);

        Post(CGameponentGuitarTracker::kResetButtons, who);
        publish();
        EXPECT_EQ(seen.m_auButtonPressCounts[2], 0u);
        EXPECT_EQ(seen.m_afButtonPressTime[2], 0.0f);
        EXPECT_EQ(seen.m_bGuitarTilted, 0u);
        EXPECT_EQ(tracker.GetRecord(0).m_auButtonPressCounts.Count(), 11u) << "the lists keep their entries";
        tracker.Shutdown();
    }
    players->RemoveAllPlayers();
    DestroyGameTimeRecord();
    CGamePlayers::Destroy();
}

}  // namespace
