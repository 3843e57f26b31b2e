/*
 * Drives the channel and concert policies directly to pin down when the next track may load and
 * when the set list may move on. Each test sets up a small set list, puts the ring's slots into
 * chosen load states, moves a clock and then asks CanPreload, SlotFits or ShouldAdvance. Channel
 * policies follow the date-time value in now, while the concert advance follows the song time.
 * Permission, blocking and chart counts reach a policy as events, so it has to be constructed
 * before they are posted, and their effect is expected by the very next check.
 */
#include "game/chart/xmk_file.h"
#include "game/setlist/setlist_policies.h"
#include "setlist_fixture.h"

namespace {

class SetlistPolicies : public SetlistTest {
protected:
    // A channel ring whose entry 0 plays now and entry 1 is the candidate.
    void ChannelPair(i64 firstStart, i64 secondStart, i64 secondEnd) {
        // The first entry ends one millisecond before the second starts, so the two never overlap:
        // (0, 50000, 110000) gives 0 to 49999 and 50000 to 110000.
        setlist.Clear();
        setlist.m_uRingSize = 4;
        setlist.m_bLooping = true;
        SScheduledTrack a = Scheduled(firstStart, secondStart - 1);
        SScheduledTrack b = Scheduled(secondStart, secondEnd);
        setlist.Add("first", &a);
        setlist.Add("second", &b);
    }
    CSetlistRecord setlist;
};

TEST_F(SetlistPolicies, ChannelEntriesBecomeLoadableTwentyFiveSecondsAhead) {
    const struct {
        i64 now;
        i64 start;         // of the candidate
        i64 loadableFrom;  // the first time it may load
    } cases[] = {
        {100000, 130000, 105000},  // 30 s ahead: 5 s from now
        {100000, 120000, 100000},  // 20 s ahead: at once
        {0, 25000, 0},             // a start of 25 s or less: threshold 0
        {0, 20000, 0},
    };
    for (const auto& c : cases) {
        // The first entry starts a second before now, held at 0 when that would be negative, so it
        // is already on air when the candidate is judged.
        ChannelPair(c.now - 1000 >= 0 ? c.now - 1000 : 0, c.start, c.start + 60000);
        // The policy takes the clock by address, so the times set in the loop below reach it
        // without building it again.
        CChannelPreloadPolicy policy(0, &now);
        for (const i64 t : {c.loadableFrom - 1, c.loadableFrom}) {
            // A time before now is not tried. This leaves the refusal to the first case, at
            // 104999; the others check only that loading is allowed at once.
            if (t < 0 || t < c.now) continue;
            now.m_iCurrent = t;
            i32 candidate = 1;
            // 9 is no index in a ring of four, so the 1 expected below must have been written by
            // the policy: entry 1 goes to slot 1.
            u32 slot = 9;
            const u32 answer = policy.CanPreload(setlist, 0, candidate, slot);
            EXPECT_EQ(answer, t >= c.loadableFrom ? 1u : 0u) << "start " << c.start << " at " << t;
            if (answer) {
                EXPECT_EQ(candidate, 1);
                EXPECT_EQ(slot, 1u);
            }
        }
    }
}

TEST_F(SetlistPolicies, ChannelSlotFitFollowsTheSlotsLoadState) {
    const struct {
        i32 state;
        const char* held;
        i64 heldStart;
        u32 sessionType;
        bool fits;
    } cases[] = {
        {-1, "", 0, 0, true},
        {0, "other", 0, 0, false},  // still loading
        {1, "other", 0, 0, false},
        {4, "other", 0, 0, false},  // stopping
        {5, "other", 0, 0, false},
        {2, "other", 0, 0, true},
        {3, "other", 0, 0, true},
        {3, "second", 50000, 0, false},  // the same item already
        {3, "second", 40000, 0, true},   // the same track at another time
        {3, "second", 40000, 3, false},  // a premium show never reloads it
    };
    for (const auto& c : cases) {
        // The candidate is "second", starting at 50000. A held record counts as the same item when
        // both name and start match, which is why the rows holding "second" at 50000 and at 40000
        // differ.
        ChannelPair(0, 50000, 110000);
        channel.sessionType = c.sessionType;
        CSetlistTrackSlots::SSlot& s = ring.Slot(1);
        // The slot is reset first so that no field of the previous row carries over into this one.
        s = CSetlistTrackSlots::SSlot();
        s.m_iLoadState = c.state;
        std::snprintf(s.m_szName, sizeof s.m_szName, "%s", c.held);
        s.m_bHasRecord = true;
        s.m_tRecord = Scheduled(c.heldStart, c.heldStart + 1000);
        // At 30000 the candidate's end, 110000, is still far off, so the slot's state and contents
        // decide the answer.
        EXPECT_EQ(SetlistPolicy::SlotFits(ring, 1, setlist, 1, 30000), c.fits) << c.state << " " << c.held;
    }
    // An entry whose end has passed fits no slot, even an empty one.
    ChannelPair(0, 50000, 110000);
    ring.Slot(1) = CSetlistTrackSlots::SSlot();
    // The end time itself already counts as passed: 109999 fits and 110000 does not.
    EXPECT_TRUE(SetlistPolicy::SlotFits(ring, 1, setlist, 1, 110000 - 1));
    EXPECT_FALSE(SetlistPolicy::SlotFits(ring, 1, setlist, 1, 110000));
    EXPECT_FALSE(SetlistPolicy::SlotFits(ring, 1, setlist, 3, 0));  // no record there
}

// The candidate index is both input and output. It goes in as 1, whose item already sits loaded in
// slot 1, and comes back as 2 with slot 2, because the third item starts at 100000 and may load
// from 75000.
TEST_F(SetlistPolicies, ChannelPreloadMovesPastAnItemAlreadyInItsSlot) {
    ChannelPair(0, 50000, 99999);
    SScheduledTrack third = Scheduled(100000, 150000);
    setlist.Add("third", &third);
    CSetlistTrackSlots::SSlot& s = ring.Slot(1);
    s.m_iLoadState = 3;
    std::snprintf(s.m_szName, sizeof s.m_szName, "second");
    s.m_bHasRecord = true;
    s.m_tRecord = Scheduled(50000, 99999);
    CChannelPreloadPolicy policy(0, &now);
    now.m_iCurrent = 80000;  // 20 s before the third item
    i32 candidate = 1;
    u32 slot = 1;
    ASSERT_EQ(policy.CanPreload(setlist, 0, candidate, slot), 1u);
    EXPECT_EQ(candidate, 2);
    EXPECT_EQ(slot, 2u);
    // Nothing started: kind 0 waits for the selector's schedule and the
    // channel change.
    candidate = 0;
    channel.changingChannel = false;
    EXPECT_EQ(policy.CanPreload(setlist, -1, candidate, slot), 0u);
    channel.changingChannel = true;
    ring.Slot(0) = CSetlistTrackSlots::SSlot();
    // Back to the start of entry 0, the candidate here, since no entry is current (-1).
    now.m_iCurrent = 0;
    EXPECT_EQ(policy.CanPreload(setlist, -1, candidate, slot), 1u);
    // Kind 1 depends on the schedule being loaded: it is refused here although the selector's
    // schedule is loaded and the channel is changing.
    CChannelPreloadPolicy online(1, &now);
    channel.scheduleLoaded = false;
    EXPECT_EQ(online.CanPreload(setlist, -1, candidate, slot), 0u);
}

// Held tracks and chart resources are each measured against a limit of two and are not added
// together. One held track with 6 resources (one track's worth) passes, yet 7 resources (two
// tracks' worth) refuse even with every slot empty.
TEST_F(SetlistPolicies, ChartResourcesInUseBlockConcertPreloading) {
    const struct {
        std::vector<i32> states;  // of slots 0..3
        u32 resources;
        u32 answer;
    } cases[] = {
        {{3, -1, -1, -1}, 7, 0},  // ceil(7 / 6) = 2
        {{3, -1, -1, -1}, 6, 1},
        {{-1, -1, -1, -1}, 0, 1},
        {{-1, -1, -1, -1}, 7, 0},
        {{3, 3, -1, -1}, 0, 0},   // two tracks held already
        {{3, 1, -1, -1}, 0, 0},   // the candidate's slot is still loading
        {{-1, 4, -1, -1}, 0, 0},  // or stopping
    };
    for (const auto& c : cases) {
        // Built before the count moves, because it learns the number of resources from the events
        // the counter posts.
        CConcertPreloadPolicy policy;
        CXMKBufferCount charts;  // posts the live count after every change
        for (u32 i = 0; i < c.resources; ++i) charts.Increment();
        EXPECT_EQ(policy.m_uChartResources, c.resources);
        for (u32 s = 0; s < 4; ++s) ring.Set(s, c.states[s]);
        CSetlistRecord list;
        list.Add("a", nullptr);
        list.Add("b", nullptr);
        i32 candidate = 1;
        u32 slot = 1;
        EXPECT_EQ(policy.CanPreload(list, 0, candidate, slot), c.answer) << c.resources;
        // Unlike the channel policy, which may move on to a later entry, this one leaves candidate
        // and slot as given whether it agrees or refuses.
        EXPECT_EQ(candidate, 1);
        EXPECT_EQ(slot, 1u);
        // Counting back down shows that the policy follows decreases too, and starts the next case
        // from zero.
        for (u32 i = 0; i < c.resources; ++i) charts.Decrement();
        EXPECT_EQ(policy.m_uChartResources, 0u);
    }
}

// The slot is in state 3 both times, so the held name alone makes the difference: "b" is the
// candidate's own name and is refused, "old" may be replaced. Concert entries carry no schedule
// record, so no times are compared.
TEST_F(SetlistPolicies, ConcertSlotHoldingTheSameTrackIsNotLoadedAgain) {
    CConcertPreloadPolicy policy;
    CSetlistRecord list;
    list.Add("a", nullptr);
    list.Add("b", nullptr);
    CSetlistTrackSlots::SSlot& s = ring.Slot(1);
    s.m_iLoadState = 3;
    std::snprintf(s.m_szName, sizeof s.m_szName, "b");
    i32 candidate = 1;
    u32 slot = 1;
    EXPECT_EQ(policy.CanPreload(list, 0, candidate, slot), 0u);
    std::snprintf(s.m_szName, sizeof s.m_szName, "old");
    EXPECT_EQ(policy.CanPreload(list, 0, candidate, slot), 1u);
}

TEST_F(SetlistPolicies, ConcertAdvancesAtTheEndOfTheSongOnceAllowed) {
    CConcertAdvancePolicy policy;
    CSetlistRecord list;
    list.Add("a", nullptr);
    list.Add("b", nullptr);
    // Nothing current in the ring yet.
    EXPECT_EQ(policy.ShouldAdvance(0.016f, list, -1), 0u);
    SSetlistLoadRequest first;
    first.m_pszName = "a";
    first.m_bFirst = true;
    ring.RequestLoad(first);
    // The request has been made but the load is not complete, so the list cannot start yet.
    EXPECT_EQ(policy.ShouldAdvance(0.016f, list, -1), 0u);
    ring.Complete(0, 3, 100.0f);
    // The first track starts as soon as it is loaded; the permission event needed between tracks
    // is not needed here.
    EXPECT_EQ(policy.ShouldAdvance(0.016f, list, -1), 1u);

    // Track b waits loaded in slot 1.
    ring.Complete(1, 3, 200.0f);
    SetSongTime(100.0f);
    EXPECT_EQ(policy.ShouldAdvance(0.016f, list, 0), 0u);  // the song flow has not allowed it
    Post(SetlistEvents::kCanIncreaseTrack);
    SetSongTime(99.99f);
    EXPECT_EQ(policy.ShouldAdvance(0.016f, list, 0), 0u);
    // A concert track plays to its end time; its tolerance does not count.
    ring.Slot(0).m_fEndTolerance = 5.0f;
    // With the tolerance counted, 95 seconds would be enough and 99.99 would advance.
    EXPECT_EQ(policy.ShouldAdvance(0.016f, list, 0), 0u);
    SetSongTime(100.0f);
    CEventDataBlockTrackChanges block;
    block.m_bBlock = true;
    PostPayload(SetlistEvents::kBlockTrackChanges, block);
    // Time and permission are both in place now, so the block alone holds the list back. It does
    // not use up the permission, which still works once the block is lifted below.
    EXPECT_EQ(policy.ShouldAdvance(0.016f, list, 0), 0u);
    SetSongTime(150.0f);
    EXPECT_EQ(policy.ShouldAdvance(0.016f, list, 0), 0u);  // blocked whatever the time
    block.m_bBlock = false;
    PostPayload(SetlistEvents::kBlockTrackChanges, block);
    EXPECT_EQ(policy.ShouldAdvance(0.016f, list, 0), 1u);
    EXPECT_EQ(policy.ShouldAdvance(0.016f, list, 0), 0u);  // the permission is used up
    // No next track.
    Post(SetlistEvents::kCanIncreaseTrack);
    EXPECT_EQ(policy.ShouldAdvance(0.016f, list, 1), 0u);
}

TEST_F(SetlistPolicies, ABlockPayloadOfAnotherClassUnblocks) {
    CConcertAdvancePolicy policy;
    CEventDataBlockTrackChanges block;
    block.m_bBlock = true;
    PostPayload(SetlistEvents::kBlockTrackChanges, block);
    // The flag must be seen set first; otherwise the 0 below could be just its initial value.
    EXPECT_EQ(policy.m_bBlocked, 1);
    CEventDataTrackSync other;
    PostPayload(SetlistEvents::kBlockTrackChanges, other);
    EXPECT_EQ(policy.m_bBlocked, 0);
}

TEST_F(SetlistPolicies, TheFirstChannelTrackFailingShowsExactlyOneError) {
    const struct {
        i32 state;
        const char* description;
    } cases[] = {
        {5, "STR_DIALOGDESCRIPTION_MUSIC_LOAD_FAIL"},
        {6, "STR_DIALOGDESCRIPTION_MARKUP_LOAD_FAIL"},
        {7, "PLT_STR_DIALOGDESCRIPTION_VIDEO_LOAD_FAIL"},
    };
    for (const auto& c : cases) {
        ChannelPair(1000, 50000, 99999);
        // A new policy for each case, since one policy reports a failed first track once and stays
        // silent afterwards.
        CChannelAdvancePolicy policy(0, &now);
        CSetlistEventLog log({SetlistEvents::kErrorOnline});
        ring.Set(0, c.state);
        now.m_iCurrent = 0;
        EXPECT_EQ(policy.ShouldAdvance(0.016f, setlist, -1), 0u);
        // The second call finds the same failed state and must not add a second log entry.
        EXPECT_EQ(policy.ShouldAdvance(0.016f, setlist, -1), 0u);
        ASSERT_EQ(log.entries.size(), 1u);
        EXPECT_EQ(log.entries[0].text, c.description);
        EXPECT_EQ(log.entries[0].kind, u32(kEventArgPayload2));
        EXPECT_EQ((std::vector<i32>(log.entries[0].codes, log.entries[0].codes + 4)), (std::vector<i32>{2, 0, 3, 2}));
        // A later failure in the same set list shows none.
        ring.Set(0, 3);
        ring.Set(1, 6);
        now.m_iCurrent = 60000;
        Post(SetlistEvents::kCanIncreaseTrack);
        // Entry 0 ended at 49999 and permission is given, so the failed load in slot 1 is what
        // prevents the advance.
        EXPECT_EQ(policy.ShouldAdvance(0.016f, setlist, 0), 0u);
        EXPECT_EQ(log.entries.size(), 1u);
        // Empties slot 1 so that the next case does not begin with a failed second track.
        ring.Set(1, -1);
    }
}

TEST_F(SetlistPolicies, ChannelClockWaitsForTheFirstTrackThenAdvancesAndMarksItsLeadOut) {
    ChannelPair(1000, 50000, 99999);
    CChannelAdvancePolicy policy(0, &now);
    CSetlistEventLog log({SetlistEvents::kDateTimePause, SetlistEvents::kDateTimeResume,
                          SetlistEvents::kOnLeadOutFrame});
    ring.Set(0, 0);
    now.m_iCurrent = 0;
    EXPECT_EQ(policy.ShouldAdvance(0.016f, setlist, -1), 0u);
    // Repeated while the track is still loading: the log checked below holds one pause, not one
    // for each call.
    EXPECT_EQ(policy.ShouldAdvance(0.016f, setlist, -1), 0u);
    ring.Set(0, 3);
    EXPECT_EQ(policy.ShouldAdvance(0.016f, setlist, -1), 0u);  // the channel mode has not loaded
    EXPECT_EQ(log.Names(), (std::vector<std::string>{SetlistEvents::kDateTimePause, SetlistEvents::kDateTimeResume}));
    Post(SetlistEvents::kChannelLoaded);
    EXPECT_EQ(policy.ShouldAdvance(0.016f, setlist, -1), 0u);  // before its start
    now.m_iCurrent = 1000;
    // Loaded track, loaded channel mode and reached start time are all needed; the calls above
    // each lacked at least one.
    EXPECT_EQ(policy.ShouldAdvance(0.016f, setlist, -1), 1u);
    EXPECT_EQ(policy.m_bLeadOutPending, 1);
    log.entries.clear();
    // One frame before the entry ends: the lead-out frame, once.
    now.m_iCurrent = 49999 - 17;
    // The frame of 0.016 s is 16 ms and the entry ends at 49999. At 49982 there are 17 ms left,
    // more than a frame, so nothing is posted; at 49983 exactly 16 ms remain and the event goes
    // out.
    EXPECT_EQ(policy.ShouldAdvance(0.016f, setlist, 0), 0u);
    EXPECT_TRUE(log.entries.empty());
    now.m_iCurrent = 49999 - 16;
    policy.ShouldAdvance(0.016f, setlist, 0);
    policy.ShouldAdvance(0.016f, setlist, 0);
    EXPECT_EQ(log.Count(SetlistEvents::kOnLeadOutFrame), 1u);
    // A channel change clears both flags.
    Post(SetlistEvents::kCanIncreaseTrack);
    // The permission posted just before gives the channel change something to clear.
    Post(SetlistEvents::kChannelChangeRequested);
    EXPECT_EQ(policy.m_bCanIncrease, 0);
    EXPECT_EQ(policy.m_bLeadOutPending, 0);
}

}  // namespace
