// The guitar tracker's counts and their resets, and the local totem's posts.
#include "game/component/gameponent_set.h"
#include "game/config/hud_settings_config.h"
#include "game/payload/player_payloads.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/autoplay.h"
#include "game/rules/guitar_tracker.h"
#include "game/rules/local_totem.h"
#include "play_fixture.h"

#include <memory>

namespace {

// Tests here run the tracker frame by frame: Input fills the entry of one slot, Update counts it,
// and GetRecord shows the running totals.
class Tracker : public PlayComponents {
protected:
    // The hooks are set through static functions, so a query left in place would still answer in
    // later tests. Both are cleared before the base teardown runs.
    void TearDown() override {
        GuitarTrackerHooks::SetBlockedQuery(nullptr);
        GuitarTrackerHooks::SetLayoutQuery(nullptr);
        PlayComponents::TearDown();
    }
    // Builds a fresh entry and replaces the whole slot, so no button from an earlier frame stays
    // set. Held and pressed are lane masks: 1u << 4 sets lane 4. The strum word is passed on
    // unmasked, which lets a test send bits that must not count.
    static void Input(CGameponentGuitarTracker& t, i32 slot, u32 held, u32 pressed, u32 strum) {
        SGuitarPlayerInput f;
        f.valid = 1;
        for (u32 i = 0; i < SGuitarPlayerInput::kLanes; ++i) {
            if ((held >> i) & 1u) f.Hold(i);
            if ((pressed >> i) & 1u) f.Press(i);
        }
        f.strum = strum;
        t.GetPlayerInput().entries[slot] = f;
    }
    // Static because the blocked query is a lambda without captures and can only read static
    // storage. The value outlasts a test, so a test using it must set it before each Update.
    static bool s_blocked;
};
bool Tracker::s_blocked = false;

TEST_F(Tracker, ItsDataHoldsTwoClearedRecordsOfElevenCounters) {
    CGameponentGuitarTrackerData d;
    ASSERT_EQ(d.m_PlayerData.Count(), 2u);
    for (const SGuitarTrackerPlayerData& r : d.m_PlayerData) {
        EXPECT_EQ(r.m_afButtonPressTime.Count(), 11u);
        EXPECT_EQ(r.m_auButtonPressCounts.Count(), 11u);
        u32 zeros = 0;
        // Each index adds one for a zero count and one for a zero time, so 11 cleared buttons give
        // 22.
        for (u32 i = 0; i < 11; ++i) zeros += (r.m_auButtonPressCounts[i] == 0) + (r.m_afButtonPressTime[i] == 0.0f);
        EXPECT_EQ(zeros, 22u);
        EXPECT_EQ(r.m_uNotesHit + r.m_uNotesMissed + r.m_uStrumCount, 0u);
        EXPECT_FALSE(r.m_bGuitarTilted);
    }
    // Dirties the second record first; otherwise the zero after shrinking and growing again would
    // prove nothing.
    d.m_PlayerData[1].m_auButtonPressCounts[3] = 9;
    ResizeGuitarTrackerPlayerData(d.m_PlayerData, 1);
    EXPECT_EQ(d.m_PlayerData.Count(), 1u);
    // Shrinking must also empty the dropped record's own arrays, not just lower the outer count.
    EXPECT_EQ(d.m_PlayerData[1].m_auButtonPressCounts.Count(), 0u);
    ResizeGuitarTrackerPlayerData(d.m_PlayerData, 2);
    EXPECT_EQ(d.m_PlayerData[1].m_auButtonPressCounts[3], 0u) << "a record grown again starts cleared";
    EXPECT_EQ(d.m_PlayerData[1].m_auButtonPressCounts.Count(), 11u);
    // The registry creates the object by its type name and the unique_ptr takes ownership. The
    // null check has to come before the cast below.
    std::unique_ptr<IObject> made(TypeRegistry::Create("CGameponentGuitarTrackerData"));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(static_cast<CGameponentGuitarTrackerData*>(made.get())->m_PlayerData.Count(), 2u);
}

TEST_F(Tracker, AButtonHeldTwoSecondsAtThirtyFramesAddsTwoSeconds) {
    // The guitarist sits in slot 1 but is the first one, so input goes to entry 1 while the totals
    // appear in record 0.
    Guitarist(1, 2);
    CGameponentGuitarTracker t;
    ASSERT_EQ(t.Initialise(nullptr), 0u);
    EXPECT_STREQ(t.GetOutput().GetPublishName(), "EVENT_GAMEPONENT_DATA_PUBLISH_GUITAR_TRACKER");
    for (int i = 0; i < 60; ++i) {
        // The lane is held in all 60 frames but pressed only in the first, which separates time
        // from presses: 60 frames of 1/30 s add 2 s, with one press.
        Input(t, 1, 1u << 4, i == 0 ? 1u << 4 : 0u, 0);
        t.Update(1.0f / 30.0f);
    }
    const SGuitarTrackerPlayerData& r = t.GetRecord(0);
    // Adding 1/30 sixty times in floats gathers rounding error, hence the tolerance.
    EXPECT_NEAR(r.m_afButtonPressTime[4], 2.0f, 1e-4f);
    EXPECT_EQ(r.m_auButtonPressCounts[4], 1u);
    EXPECT_EQ(r.m_afButtonPressTime[3], 0.0f);
}

// Fault mended: a control map whose layout flag is set added a press of
// button 6 in every frame, whatever the player did.
TEST_F(Tracker, CountsOnlyRealPressesAndStrums) {
    Guitarist(0, 2);
    GuitarTrackerHooks::SetLayoutQuery([](i32) { return 1u; });
    CGameponentGuitarTracker t;
    ASSERT_EQ(t.Initialise(nullptr), 0u);
    // Ten idle frames with the layout flag set must leave button 6 and the strums at zero, so the
    // totals in the table below start from nothing.
    for (int i = 0; i < 10; ++i) {
        Input(t, 0, 0, 0, 0);
        t.Update(1.0f / 60.0f);
    }
    EXPECT_EQ(t.GetRecord(0).m_auButtonPressCounts[6], 0u);
    EXPECT_EQ(t.GetRecord(0).m_uStrumCount, 0u);
    // The last three columns are running totals after each frame, so the order of the rows
    // matters. Button 6 goes to 1 with the press of button 0, then to 2 and 3 with the two strums.
    const struct {
        u32 pressed, strum;
        u32 presses0, presses6, strums;
    } frames[] = {
        {1u << 0, 0, 1, 1, 0},  // a real press: the layout's press of button 6 too
        {0, 1, 1, 2, 1},        // a strum (bit 0)
        {0, 2, 1, 3, 2},        // a strum (bit 1)
        {0, 4, 1, 3, 2},        // other bits are no strum
        {0, 0, 1, 3, 2},
    };
    for (const auto& f : frames) {
        // A newly pressed button is also held in that frame, so the same mask serves for both.
        Input(t, 0, f.pressed, f.pressed, f.strum);
        t.Update(1.0f / 60.0f);
        EXPECT_EQ(t.GetRecord(0).m_auButtonPressCounts[0], f.presses0);
        EXPECT_EQ(t.GetRecord(0).m_auButtonPressCounts[6], f.presses6);
        EXPECT_EQ(t.GetRecord(0).m_uStrumCount, f.strums);
    }
}

TEST_F(Tracker, AnOpenMenuCountsHitsAndMissesButNoButtons) {
    Guitarist(0, 2);
    GuitarTrackerHooks::SetBlockedQuery([] { return s_blocked; });
    CGameponentGuitarTracker t;
    ASSERT_EQ(t.Initialise(nullptr), 0u);
    // The hit and miss lists are filled once and left in the input, so both updates below count
    // them again.
    CGuitaristData& g = t.GetGuitarInput().guitarists[0];
    // Only a valid hit with a chord and a valid miss that counts as one count.
    static const SChordRecord s_chord;
    const struct {
        u8 valid;
        const SChordRecord* chord;
    } hits[] = {{1, &s_chord}, {1, nullptr}, {1, &s_chord}, {0, &s_chord}};
    g.hitCount = 4;
    for (u32 i = 0; i < 4; ++i) {
        g.hits[i].m_uValid = hits[i].valid;
        g.hits[i].m_pChord = hits[i].chord;
    }
    const struct {
        u8 valid, counts;
    } misses[] = {{1, 1}, {1, 0}, {0, 1}};
    g.missCount = 3;
    for (u32 i = 0; i < 3; ++i) {
        g.misses[i].m_uValid = misses[i].valid;
        g.misses[i].m_uCountsAsMiss = misses[i].counts;
    }
    // The same input runs once with the menu open and once with it closed. Only the second frame
    // may add to buttons and strums: one press, one strum and 0.5 s.
    for (bool blocked : {true, false}) {
        s_blocked = blocked;
        Input(t, 0, 1u << 2, 1u << 2, 1);
        t.Update(0.5f);
    }
    const SGuitarTrackerPlayerData& r = t.GetRecord(0);
    // Rows 0 and 2 of the hits count, giving two per update and four over both frames; the single
    // counting miss gives two.
    EXPECT_EQ(r.m_uNotesHit, 4u);
    EXPECT_EQ(r.m_uNotesMissed, 2u);
    EXPECT_EQ(r.m_uStrumCount, 1u);
    EXPECT_EQ(r.m_auButtonPressCounts[2], 1u);
    EXPECT_FLOAT_EQ(r.m_afButtonPressTime[2], 0.5f);
}

TEST_F(Tracker, ResetEventsClearTheRecordOfTheirGuitarist) {
    CPlayer* first = Guitarist(0, 2);
    CPlayer* second = Guitarist(1, 2);
    CPlayer* singer = players->AddPlayer(2, 1u << kRoleVocals, 3);
    CGameponentGuitarTracker t;
    ASSERT_EQ(t.Initialise(nullptr), 0u);
    // As the vanta-power gameponent publishes a power in use: its slot's
    // state, not the unused active word.
    t.GetVantaPowerInput().records[1].slot.m_iState = CVantaPowerSlotInfo::STATE_ACTIVE;
    t.GetVantaPowerInput().records[0].active = 1;
    // Both guitarists get one counting miss, so a reset that clears the wrong record, or both,
    // shows up.
    for (CGuitaristData& g : t.GetGuitarInput().guitarists) {
        g.missCount = 1;
        g.misses[0].m_uValid = 1;
        g.misses[0].m_uCountsAsMiss = 1;
    }
    Input(t, 0, 1, 1, 1);
    Input(t, 1, 1, 1, 1);
    t.Update(0.25f);
    ASSERT_TRUE(t.GetRecord(1).m_bGuitarTilted);
    ASSERT_FALSE(t.GetRecord(0).m_bGuitarTilted);

    CEventDataGuitarPlayer who;
    who.m_pPlayer = second;
    // Each reset clears its own group of counters for the player in the payload, and the other
    // guitarist's record is checked after each one.
    Post(CGameponentGuitarTracker::kResetStrums, who);
    EXPECT_EQ(t.GetRecord(1).m_uStrumCount, 0u);
    EXPECT_EQ(t.GetRecord(0).m_uStrumCount, 1u);
    Post(CGameponentGuitarTracker::kResetNotes, who);
    EXPECT_EQ(t.GetRecord(1).m_uNotesMissed, 0u);
    EXPECT_EQ(t.GetRecord(0).m_uNotesMissed, 1u);
    // The button reset covers press counts, hold times and the tilt flag together.
    Post(CGameponentGuitarTracker::kResetButtons, who);
    EXPECT_EQ(t.GetRecord(1).m_auButtonPressCounts[0], 0u);
    EXPECT_EQ(t.GetRecord(1).m_afButtonPressTime[0], 0.0f);
    EXPECT_FALSE(t.GetRecord(1).m_bGuitarTilted);
    EXPECT_EQ(t.GetRecord(0).m_auButtonPressCounts[0], 1u);

    // A player without the guitar role has no record: nothing is cleared.
    who.m_pPlayer = singer;
    Post(CGameponentGuitarTracker::kResetButtons, who);
    Post(CGameponentGuitarTracker::kResetStrums, who);
    EXPECT_EQ(t.GetRecord(0).m_auButtonPressCounts[0], 1u);
    EXPECT_EQ(t.GetRecord(0).m_uStrumCount, 1u);
    (void)first;
    // Shut down: the resets no longer reach it.
    t.Shutdown();
    // The first guitarist's strum count is still 1, so a tracker that still listened would drop it
    // to 0.
    who.m_pPlayer = first;
    Post(CGameponentGuitarTracker::kResetStrums, who);
    EXPECT_EQ(t.GetRecord(0).m_uStrumCount, 1u);
}

// A track record whose entry at difficulty d is 100 + d; the entry's
// state is the track input's.
const CTrackConfig& HundredsRecord() {
    // Entries keep a pointer to the record, so it must outlive the call; the lambda fills it once.
    // The part count stays as constructed, and has to be above 4 for difficulty 4 to give 104.
    static CTrackConfig record = [] {
        CTrackConfig r;
        for (u32 d = 0; d < 5; ++d) r.parts[d] = 100 + d;
        return r;
    }();
    return record;
}
// Returning true says there is an entry, so tests using this query steer posting through the load
// state alone.
bool HundredsEntry(const CGameponentDataTrack& track, SPlayerTrackEntry& out) {
    out.state = track.m_iLoadState;
    out.record = &HundredsRecord();
    return true;
}

class Totem : public PlayComponents {
protected:
    // Removes the entry query before the base teardown, since it would otherwise stay set for
    // later tests.
    void TearDown() override {
        LocalTotemHooks::SetCurrentEntryQuery(nullptr);
        PlayComponents::TearDown();
    }
};

TEST_F(Totem, PostsTheActivatedGuitaristsWhenTheTrackIsLoaded) {
    LocalTotemHooks::SetCurrentEntryQuery(&HundredsEntry);
    CGameponentLocalTotem totem;
    ASSERT_EQ(totem.Initialise(nullptr), 0u);
    totem.OnGameModeStarted();
    // Logging starts before the guitarists are added, so the zero checked below covers that step
    // too.
    CPayloadLog<CEventLocalTotemPlayerInfoChanged> log(CGameponentLocalTotem::kInfoUpdated);

    Guitarist(0, 1);
    CPlayer* second = Guitarist(1, 4);
    CPlayer* third = Guitarist(2, 2);
    totem.GetTrackInput().m_iLoadState = 1;
    Post("EVENT_SONG_BEGIN");
    EXPECT_EQ(log.count, 0u) << "not while the track loads";

    totem.GetTrackInput().m_iLoadState = CGameponentLocalTotem::kTrackLoaded;
    Post("EVENT_SONG_BEGIN");
    ASSERT_EQ(log.seen.size(), 1u);
    // Three guitarists are active, but the list holds two, taken in player order: indices 0 and 1.
    EXPECT_EQ(log.seen[0].m_uEntryCount, 2u);
    EXPECT_EQ(log.seen[0].m_aEntries[0].m_iPlayerIndex, 0);
    EXPECT_EQ(log.seen[0].m_aEntries[1].m_iPlayerIndex, 1);
    EXPECT_EQ(log.seen[0].m_uValue, 104u) << "the highest difficulty of all three";

    (void)third;
    // The deactivation itself makes the totem post, so no event is sent by hand. Difficulties 1
    // and 2 remain, which gives 100 + 2 = 102.
    second->Deactivate();  // posts its deactivation
    ASSERT_EQ(log.seen.size(), 2u);
    EXPECT_EQ(log.seen[1].m_uEntryCount, 2u);
    EXPECT_EQ(log.seen[1].m_aEntries[1].m_iPlayerIndex, 2) << "the third takes the free place";
    EXPECT_EQ(log.seen[1].m_uValue, 102u);

    // The track is still loaded, so only the stopped game mode can explain the silence after the
    // next song begin.
    totem.OnGameModeStopped();
    Post("EVENT_SONG_BEGIN");
    EXPECT_EQ(log.seen.size(), 2u);
}

TEST_F(Totem, WithoutGuitaristsItStillPostsAnEmptyList) {
    LocalTotemHooks::SetCurrentEntryQuery(&HundredsEntry);
    CGameponentLocalTotem totem;
    ASSERT_EQ(totem.Initialise(nullptr), 0u);
    totem.OnGameModeStarted();
    // With the track loaded, the missing post after the singer's change comes from the role and
    // not from the load state.
    totem.GetTrackInput().m_iLoadState = CGameponentLocalTotem::kTrackLoaded;
    CPlayer* singer = players->AddPlayer(0, 1u << kRoleVocals, 9);
    singer->Activate();
    CPayloadLog<CEventLocalTotemPlayerInfoChanged> log(CGameponentLocalTotem::kInfoUpdated);
    // A singer's difficulty change posts nothing.
    CEventDataPlayer change(-1, singer);
    Post("EVENT_PLAYER_CHANGED_DIFFICULTY", change);
    EXPECT_EQ(log.count, 0u);
    totem.PublishLocalPlayerInfo();
    ASSERT_EQ(log.seen.size(), 1u);
    EXPECT_EQ(log.seen[0].m_uEntryCount, 0u);
    // Difficulty 0 would give 100 from this record, so a value of 0 shows that nothing was looked
    // up without a guitarist.
    EXPECT_EQ(log.seen[0].m_uValue, 0u);
}

}  // namespace

namespace {

// The current entry decides: a loaded record's entry at the highest
// difficulty, 0 past the record's count or without a record, and nothing
// posted without an entry or before it is loaded.
TEST_F(Totem, TheCurrentEntryGivesTheStateAndTheRecordsEntry) {
    // The count goes into the record's part count, and the value is compared only in cases that
    // expect a post.
    struct SCase {
        const char* label;
        bool hasEntry;
        i32 state;
        bool hasRecord;
        u32 count;
        i32 posts;
        u32 value;
    };
    // The guitarist plays at difficulty 3. With 5 parts that gives 100 + 3 = 103; with 3 parts the
    // last index is 2, so the value is 0 but the post is still made.
    const SCase cases[] = {
        {"loaded", true, 3, true, 5, 1, 103},      {"count below the difficulty", true, 3, true, 3, 1, 0},
        {"no record", true, 3, false, 5, 1, 0},     {"loading", true, 0, true, 5, 0, 0},
        {"unloading", true, 4, true, 5, 0, 0},      {"no entry", false, 3, true, 5, 0, 0},
    };
    // The query lambda captures nothing, so each case reaches it through these statics. It fills
    // the entry even when it returns false, so the "no entry" case offers a loaded state that must
    // be ignored.
    static SPlayerTrackEntry s_entry;
    static bool s_has = false;
    static CTrackConfig s_record;
    LocalTotemHooks::SetCurrentEntryQuery([](const CGameponentDataTrack&, SPlayerTrackEntry& out) {
        out = s_entry;
        return s_has;
    });
    CGameponentLocalTotem totem;
    ASSERT_EQ(totem.Initialise(nullptr), 0u);
    // The track input says loaded throughout: the entry alone decides.
    totem.GetTrackInput().m_iLoadState = CGameponentLocalTotem::kTrackLoaded;
    Guitarist(0, 3);
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Starts each case from a new record, so no part count carries over from the case before.
        s_record = CTrackConfig();
        for (u32 d = 0; d < 5; ++d) s_record.parts[d] = 100 + d;
        s_record.partCount = c.count;
        s_has = c.hasEntry;
        s_entry.state = c.state;
        s_entry.record = c.hasRecord ? &s_record : nullptr;
        // A new log for each pass starts its count at zero, so the expected posts are those of
        // this case alone.
        CPayloadLog<CEventLocalTotemPlayerInfoChanged> log(CGameponentLocalTotem::kInfoUpdated);
        totem.PublishLocalPlayerInfo();
        // Must stop the test on a mismatch, because the checks below read the first logged
        // payload.
        ASSERT_EQ(i32(log.seen.size()), c.posts);
        if (c.posts) {
            EXPECT_EQ(log.seen[0].m_uValue, c.value);
            EXPECT_EQ(log.seen[0].m_uEntryCount, 1u);
        }
    }
}

}  // namespace
