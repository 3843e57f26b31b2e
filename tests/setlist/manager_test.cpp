#include "game/session/game_types.h"
#include "game/setlist/setlist_manager.h"
#include "game/setlist/setlist_populator.h"
#include "setlist_fixture.h"

namespace {

class SetlistManagerStates : public SetlistTest {
protected:
    static SSetlistEntry Named(const char* name) {
        SSetlistEntry e;
        e.m_szName.Assign(name);
        return e;
    }
};

TEST_F(SetlistManagerStates, ANewManagerGoesFromIdleToPlayingInItsFirstUpdate) {
    CSetlistEventLog log({SetlistEvents::kVideoTransitionCommanded, SetlistEvents::kStarted,
                          SetlistEvents::kFinished});
    CSetlistManager manager(2, &now);
    manager.Assign("Rock Set", 1, 20, false);
    manager.ResetIndices();
    EXPECT_STREQ(manager.GetStateName(), SetlistEvents::kIdleState);
    manager.Update(0.016f);
    EXPECT_STREQ(manager.GetStateName(), SetlistEvents::kPlayingState);
    ASSERT_EQ(log.Names(), (std::vector<std::string>{SetlistEvents::kVideoTransitionCommanded, SetlistEvents::kStarted}));
    EXPECT_EQ(log.entries[0].kind, u32(kEventArgPayload));
    EXPECT_EQ(log.entries[0].transition, 1u);
    EXPECT_EQ(log.entries[1].text, "Rock Set");
    EXPECT_EQ(log.entries[1].type, 1u);
    manager.Update(0.016f);
    EXPECT_EQ(log.entries.size(), 2u);  // playing stays playing
}

TEST_F(SetlistManagerStates, AThirdPendingStateChangeIsDropped) {
    CSetlistManager manager(2, &now);
    EXPECT_TRUE(manager.RequestState(SetlistEvents::kPlayingState));
    EXPECT_TRUE(manager.RequestState(SetlistEvents::kIdleState));
    EXPECT_FALSE(manager.RequestState(SetlistEvents::kPlayingState));
    EXPECT_EQ(manager.GetPendingRequests(), 2u);
    CSetlistEventLog log({SetlistEvents::kStarted, SetlistEvents::kFinished});
    manager.Update(0.016f);  // not assigned: idle asks for nothing more
    // The two queued changes ran in order; the dropped one did not.
    EXPECT_EQ(log.Names(), (std::vector<std::string>{SetlistEvents::kStarted, SetlistEvents::kFinished}));
    EXPECT_STREQ(manager.GetStateName(), SetlistEvents::kIdleState);
    EXPECT_EQ(manager.GetPendingRequests(), 0u);
}

TEST_F(SetlistManagerStates, EndPoliciesWaitBetweenSongBeginAndThePermissionToMoveOn) {
    CConcertSetlistEndPolicy concert;
    CChannelSetlistEndPolicy channel(&now);
    ring.Complete(0, 3, 100.0f);
    ring.Slot(0).m_iMode = 0;  // a streamed track keeps its tolerance
    ring.Slot(0).m_fEndTolerance = 2.0f;
    ring.Slot(0).m_bHasRecord = true;
    ring.Slot(0).m_tRecord = Scheduled(0, 50000);
    SetSongTime(1000.0f);
    now.m_iCurrent = 1000000;
    EXPECT_EQ(concert.IsSetlistFinished(0), 1u);
    EXPECT_EQ(channel.IsSetlistFinished(0), 1u);
    CEventDataSongBegin begin;
    PostPayload(SetlistEvents::kSongBegin, begin);
    EXPECT_EQ(concert.IsSetlistFinished(0), 0u);
    EXPECT_EQ(channel.IsSetlistFinished(0), 0u);
    Post(SetlistEvents::kCanIncreaseTrack);
    EXPECT_EQ(concert.IsSetlistFinished(0), 1u);
    EXPECT_EQ(channel.IsSetlistFinished(0), 1u);
}

TEST_F(SetlistManagerStates, EndPoliciesFinishAtTheTracksEnd) {
    CConcertSetlistEndPolicy concert;
    ring.Complete(0, 3, 100.0f);
    ring.Slot(0).m_fEndTolerance = 2.0f;
    const struct {
        i32 mode;
        f32 time;
        u32 finished;
    } cases[] = {
        {2, 99.99f, 0}, {2, 100.0f, 1},  // a concert track: its end exactly
        {0, 97.99f, 0}, {0, 98.0f, 1},   // others: less their tolerance
    };
    for (const auto& c : cases) {
        ring.Slot(0).m_iMode = c.mode;
        SetSongTime(c.time);
        EXPECT_EQ(concert.IsSetlistFinished(0), c.finished) << c.mode << " " << c.time;
    }
    CChannelSetlistEndPolicy channel(&now);
    ring.Slot(0).m_bHasRecord = false;
    now.m_iCurrent = 1000000;
    EXPECT_EQ(channel.IsSetlistFinished(0), 0u);  // no scheduled record
    ring.Slot(0).m_bHasRecord = true;
    ring.Slot(0).m_tRecord = Scheduled(0, 50000);
    for (const auto& [t, finished] : {std::pair<i64, u32>{50000, 0}, {50001, 1}}) {
        now.m_iCurrent = t;
        EXPECT_EQ(channel.IsSetlistFinished(0), finished) << t;
    }
}

// A concert of three songs from the first load to the end of the list: the
// manager loads at most two songs at a time, advances when each song has
// played to its end, and finishes the list after the last.
TEST_F(SetlistManagerStates, AConcertSetListPlaysThroughToItsEnd) {
    CSetlistEventLog log({SetlistEvents::kAssigned, SetlistEvents::kTrackAdded, SetlistEvents::kStarted,
                          SetlistEvents::kIncreasedTrack, SetlistEvents::kExhausted, SetlistEvents::kFinished,
                          SetlistEvents::kDestroyed});
    {
        CSetlistManager manager(2, &now);
        manager.Assign("Three", 0, 20, false);
        manager.ResetIndices();
        const SSetlistEntry tracks[] = {Named("one"), Named("two"), Named("three")};
        manager.AddTracks(tracks, 3);
        manager.Update(0.016f);  // idle -> playing
        manager.Update(0.016f);  // loads "one" into slot 0
        EXPECT_EQ(ring.GetLoadRequests(), 1u);
        EXPECT_STREQ(ring.GetTrackName(0), "one");
        EXPECT_TRUE(manager.IsPreloadRequested());
        manager.Update(0.016f);
        EXPECT_EQ(ring.GetLoadRequests(), 1u);  // still loading
        ring.Complete(0, 3, 10.0f);
        manager.Update(0.016f);  // "one" is current
        EXPECT_EQ(manager.GetCurrentIndex(), 0);
        EXPECT_EQ(ring.GetSongStarts(), 1u);
        manager.Update(0.016f);  // "two" pre-loads beside it
        EXPECT_EQ(ring.GetLoadRequests(), 2u);
        EXPECT_STREQ(ring.GetTrackName(1), "two");
        manager.Update(0.016f);
        EXPECT_EQ(ring.GetLoadRequests(), 2u);  // two songs in memory at most
        ring.Complete(1, 3, 20.0f);
        SetSongTime(10.0f);
        manager.Update(0.016f);
        EXPECT_EQ(manager.GetCurrentIndex(), 0);  // the song flow has not allowed it
        Post(SetlistEvents::kCanIncreaseTrack);
        manager.Update(0.016f);
        EXPECT_EQ(manager.GetCurrentIndex(), 1);
        EXPECT_EQ(ring.GetCurrentSlot(), 1);
        manager.Update(0.016f);  // slot 0 was released: "three" goes to slot 2
        EXPECT_STREQ(ring.GetTrackName(2), "three");
        ring.Complete(2, 3, 30.0f);
        CEventDataSongBegin begin;
        PostPayload(SetlistEvents::kSongBegin, begin);
        SetSongTime(20.0f);
        Post(SetlistEvents::kCanIncreaseTrack);
        manager.Update(0.016f);
        EXPECT_EQ(manager.GetCurrentIndex(), 2);
        PostPayload(SetlistEvents::kSongBegin, begin);
        SetSongTime(30.0f);
        manager.Update(0.016f);
        EXPECT_FALSE(manager.IsFinished());  // the last song may not finish yet
        Post(SetlistEvents::kCanIncreaseTrack);
        manager.Update(0.016f);
        EXPECT_TRUE(manager.IsFinished());
        EXPECT_EQ(ring.GetStops(), 1u);
        manager.Update(0.016f);
        EXPECT_STREQ(manager.GetStateName(), SetlistEvents::kIdleState);
        manager.Update(0.016f);
        EXPECT_STREQ(manager.GetStateName(), SetlistEvents::kIdleState);  // finished stays idle
    }
    std::vector<std::string> expected = {SetlistEvents::kAssigned,       SetlistEvents::kTrackAdded,
                                         SetlistEvents::kTrackAdded,     SetlistEvents::kTrackAdded,
                                         SetlistEvents::kStarted,        SetlistEvents::kIncreasedTrack,
                                         SetlistEvents::kIncreasedTrack, SetlistEvents::kIncreasedTrack,
                                         SetlistEvents::kExhausted,      SetlistEvents::kFinished,
                                         SetlistEvents::kDestroyed};
    EXPECT_EQ(log.Names(), expected);
    std::vector<uptr> indices;
    for (const auto& e : log.entries)
        if (e.name == SetlistEvents::kIncreasedTrack) indices.push_back(e.value);
    EXPECT_EQ(indices, (std::vector<uptr>{0, 1, 2}));
    // The payloads: the list's name, track count and type; the count after
    // each addition; no payload on the end of the list.
    std::vector<std::string> infos;
    for (const auto& e : log.entries) {
        if (e.name == SetlistEvents::kAssigned || e.name == SetlistEvents::kDestroyed)
            infos.push_back(e.name + " " + e.text + " " + std::to_string(e.count) + " " + std::to_string(e.type));
        if (e.name == SetlistEvents::kTrackAdded) infos.push_back("added " + std::to_string(e.count));
        if (e.name == SetlistEvents::kExhausted) {
            EXPECT_EQ(e.kind, 0u) << "no payload";
        }
    }
    EXPECT_EQ(infos, (std::vector<std::string>{"EVENT_SETLIST_ASSIGNED Three 0 0", "added 1", "added 2", "added 3",
                                               "EVENT_SETLIST_DESTROYED Three 3 0"}));
}

TEST_F(SetlistManagerStates, AnEmptySetListNeverAdvancesAndEndsOnceTheLoaderHasSettled) {
    CSetlistEventLog log({SetlistEvents::kIncreasedTrack, SetlistEvents::kExhausted});
    CSetlistManager manager(2, &now);
    manager.Assign("Empty", 1, 20, false);
    manager.ResetIndices();
    for (int i = 0; i < 10; ++i) manager.Update(1.0f / 64.0f);
    EXPECT_STREQ(manager.GetStateName(), SetlistEvents::kPlayingState);
    EXPECT_EQ(ring.GetLoadRequests(), 0u);
    EXPECT_EQ(log.Count(SetlistEvents::kIncreasedTrack), 0u);
    EXPECT_FALSE(manager.IsFinished()) << "the loader has no current song";
    // A song the loader still holds, over by the clock: the list ends, once.
    ring.StartCurrentSong();
    ring.Complete(0, 3, 5.0f);
    SetSongTime(5.0f);
    for (int i = 0; i < 4; ++i) manager.Update(1.0f / 64.0f);
    EXPECT_TRUE(manager.IsFinished());
    EXPECT_EQ(log.Count(SetlistEvents::kExhausted), 1u);
    EXPECT_EQ(log.Count(SetlistEvents::kIncreasedTrack), 0u);
    EXPECT_STREQ(manager.GetStateName(), SetlistEvents::kIdleState);
}

TEST_F(SetlistManagerStates, AListEndedEarlyIsDestroyedWithoutBeingExhausted) {
    CSetlistEventLog log({SetlistEvents::kAssigned, SetlistEvents::kTrackAdded, SetlistEvents::kStarted,
                          SetlistEvents::kIncreasedTrack, SetlistEvents::kExhausted, SetlistEvents::kFinished,
                          SetlistEvents::kDestroyed});
    {
        CSetlistManager manager(2, &now);
        manager.Assign("Aborted", 0, 20, false);
        manager.ResetIndices();
        const SSetlistEntry tracks[] = {Named("one"), Named("two"), Named("three")};
        manager.AddTracks(tracks, 3);
        EXPECT_EQ(manager.GetTrack(0), nullptr) << "a named track has no scheduled record";
        manager.Update(1.0f / 64.0f);
        manager.Update(1.0f / 64.0f);
        ring.Complete(0, 3, 10.0f);
        manager.Update(1.0f / 64.0f);
        ASSERT_EQ(manager.GetCurrentIndex(), 0);
        // The song states go back to idle (a channel change, a restart): the
        // indices start again from nothing and the list does not end.
        manager.RequestIdle();
        EXPECT_EQ(manager.GetCurrentIndex(), -1);
        EXPECT_EQ(manager.GetPreviousIndex(), -1);
        EXPECT_FALSE(manager.IsPreloadRequested());
        // The playing state's update still runs before the queued change:
        // it takes the first track again, then the machine goes idle.
        manager.Update(1.0f / 64.0f);
        EXPECT_STREQ(manager.GetStateName(), SetlistEvents::kIdleState);
        EXPECT_EQ(manager.GetCurrentIndex(), 0);
        // The song is aborted: the session destroys the manager.
    }
    const std::vector<std::string> expected = {
        SetlistEvents::kAssigned,       SetlistEvents::kTrackAdded,     SetlistEvents::kTrackAdded,
        SetlistEvents::kTrackAdded,     SetlistEvents::kStarted,        SetlistEvents::kIncreasedTrack,
        SetlistEvents::kIncreasedTrack, SetlistEvents::kFinished,       SetlistEvents::kDestroyed};
    EXPECT_EQ(log.Names(), expected);
    EXPECT_EQ(log.entries.back().text, "Aborted");
    EXPECT_EQ(log.entries.back().count, 3u);
}

// A channel's programme plays item after item: the scheduled populator
// hands out the next item once a song that follows another begins, and the
// ring of four takes it into the place the played item freed.
TEST_F(SetlistManagerStates, AChannelsProgrammePlaysEveryItemInTurn) {
    channel.Programme(0, std::vector<i64>(10, 60000));
    now.m_iCurrent = 0;
    CScheduledSetlistPopulator populator(&now);
    Post(SetlistEvents::kChannelLoaded);
    Post(SetlistEvents::kChannelChangeResetCompleted);
    CSetlistManager manager(0, &now);
    manager.Assign("ScheduledSetlist", 0, 4, true);
    manager.ResetIndices();
    auto populate = [&] {
        CSetlistPopulatorGameponentData list;
        populator.Fill(list);
        manager.AddTracks(list.m_aEntries, list.m_uCount);
    };
    populate();
    std::vector<std::string> played, expected;
    for (u32 song = 0; song < 8; ++song) {
        manager.IncreaseTrack();
        // The track ring's song begin carries the set list's second value.
        CEventDataSongBegin begin;
        begin.m_iTrackValueB = manager.GetSetlist().m_aiSongValues[1];
        PostPayload(SetlistEvents::kSongBegin, begin);
        const SSetlistEntry* entry = manager.GetSetlist().GetEntry(manager.GetCurrentIndex());
        played.push_back(entry ? entry->m_szName.c_str() : "");
        expected.push_back("/QBTV/item" + std::to_string(song));
        now.m_iCurrent += 60000;
        populate();
    }
    EXPECT_EQ(played, expected);
}

TEST_F(SetlistManagerStates, ARequestedTrackIsJumpedTo) {
    CSetlistManager manager(2, &now);
    manager.Assign("Jump", 0, 20, false);
    manager.ResetIndices();
    const SSetlistEntry tracks[] = {Named("one"), Named("two"), Named("three")};
    manager.AddTracks(tracks, 3);
    EXPECT_EQ(manager.GetSetlist().m_aiSongValues[1], -1);
    manager.IncreaseTrack();
    EXPECT_EQ(manager.GetCurrentIndex(), 0);
    // What the song begin carries: the first song follows none.
    EXPECT_EQ(manager.GetSetlist().m_aiSongValues[1], -1);
    manager.RequestTrack("THREE");
    manager.IncreaseTrack();
    EXPECT_EQ(manager.GetCurrentIndex(), 2);
    EXPECT_EQ(manager.GetSetlist().m_aiSongValues[1], 2);
    EXPECT_EQ(manager.GetPreviousIndex(), 0);
    // A name that matches nothing leaves the index and stays requested.
    manager.RequestTrack("none");
    CSetlistEventLog log({SetlistEvents::kIncreasedTrack});
    manager.IncreaseTrack();
    EXPECT_EQ(manager.GetCurrentIndex(), 2);
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].value, 2u);
}

TEST_F(SetlistManagerStates, TheChannelRingFreesEachPlayedItemsPlace) {
    CSetlistManager manager(0, &now);
    manager.Assign("ScheduledSetlist", 0, 4, true);
    manager.ResetIndices();
    SSetlistEntry items[4];
    for (u32 i = 0; i < 4; ++i) {
        items[i].m_szName.Format("item%u", i);
        items[i].m_tTrack = Scheduled(i64(i) * 1000, i64(i) * 1000 + 999);
        items[i].m_uKind = 1;
    }
    manager.AddTracks(items, 4);
    EXPECT_STREQ(manager.GetSetlist().GetEntry(0)->m_szName.c_str(), "/QBTV/item0");
    ASSERT_NE(manager.GetTrack(2), nullptr);
    EXPECT_EQ(manager.GetTrack(2)->m_tStart.GetMs(), 2000);
    EXPECT_EQ(manager.GetTrack(4), nullptr) << "an empty slot holds no track";
    EXPECT_EQ(manager.GetSetlist().m_uCount, 4u);
    for (i32 k = 0; k < 4; ++k) manager.IncreaseTrack();
    EXPECT_EQ(manager.GetCurrentIndex(), 3);
    EXPECT_EQ(manager.GetSetlist().m_uCount, 1u);  // three places freed
    EXPECT_FALSE(manager.HasNextTrack(3));          // nothing later in the ring
    SSetlistEntry later;
    later.m_szName.Assign("item4");
    later.m_tTrack = Scheduled(4000, 4999);
    later.m_uKind = 1;
    manager.AddTracks(&later, 1);
    EXPECT_STREQ(manager.GetSetlist().GetEntry(0)->m_szName.c_str(), "/QBTV/item4");
    EXPECT_TRUE(manager.HasNextTrack(3));
    EXPECT_EQ(manager.NextIndex(3), 0);  // wraps
}

}  // namespace

namespace {
SSetlistEntry NamedEntry(const char* name) {
    SSetlistEntry e;
    e.m_szName.Assign(name);
    return e;
}
}  // namespace

// Each load request carries the current game type's value (0 without a
// game type), the list's type and whether no track is current yet.
TEST_F(SetlistManagerStates, LoadRequestsCarryTheGameTypesValueAndTheListsType) {
    const struct {
        bool haveType;
        u32 state;
        u32 listType;
        i32 expected;
    } cases[] = {{false, 0, 1, 0}, {true, 0, 0, 0}, {true, 1, 1, 1}, {true, 7, 0, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.haveType << " " << c.state << " " << c.listType);
        ring = CSetlistTrackSlots();
        CGameType_Base type;
        type.SetState(c.state);
        CurrentGameType = c.haveType ? &type : nullptr;
        {
            CSetlistManager manager(2, &now);
            manager.Assign("Values", c.listType, 20, false);
            manager.ResetIndices();
            const SSetlistEntry tracks[] = {NamedEntry("one"), NamedEntry("two")};
            manager.AddTracks(tracks, 2);
            manager.Update(0.016f);
            manager.Update(0.016f);  // "one" is requested with no track current
            ASSERT_EQ(ring.GetLoadRequests(), 1u);
            EXPECT_EQ(ring.Slot(0).m_iGameTypeValue, c.expected);
            EXPECT_EQ(ring.Slot(0).m_uSetlistType, c.listType);
            EXPECT_TRUE(ring.Slot(0).m_bFirst);
            ring.Complete(0, 3, 10.0f);
            manager.Update(0.016f);
            manager.Update(0.016f);  // "two" beside the current one
            ASSERT_EQ(ring.GetLoadRequests(), 2u);
            EXPECT_EQ(ring.Slot(1).m_iGameTypeValue, c.expected);
            EXPECT_EQ(ring.Slot(1).m_uSetlistType, c.listType);
            EXPECT_FALSE(ring.Slot(1).m_bFirst);
        }
        CurrentGameType = nullptr;
    }
}

// Asking for idle resets the indices; the plain request waits for the next
// update, the other variant changes state at once.
TEST_F(SetlistManagerStates, IdleRequestsWaitForTheUpdateUnlessAskedToRunAtOnce) {
    for (const bool now : {false, true}) {
        SCOPED_TRACE(now);
        CSetlistManager manager(2, &this->now);
        manager.Assign("Idle", 0, 20, false);
        manager.ResetIndices();
        manager.Update(0.016f);
        ASSERT_STREQ(manager.GetStateName(), SetlistEvents::kPlayingState);
        manager.IncreaseTrack();
        ASSERT_EQ(manager.GetCurrentIndex(), 0);
        if (now) manager.RequestIdleNow();
        else manager.RequestIdle();
        EXPECT_EQ(manager.GetCurrentIndex(), -1);
        EXPECT_EQ(manager.GetPreviousIndex(), -1);
        EXPECT_FALSE(manager.IsPreloadRequested());
        EXPECT_STREQ(manager.GetStateName(), now ? SetlistEvents::kIdleState : SetlistEvents::kPlayingState);
        EXPECT_EQ(manager.GetPendingRequests(), now ? 0u : 1u);
    }
}
