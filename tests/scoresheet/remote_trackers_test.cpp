// A rival's updates applied to its remote player: statistics, chord hits
// and the follow-on chords, and the vanta-power announcements; over a real
// chart, gem stream, players and score state.
#include "game/config/score_config.h"
#include "game/payload/payload_cast.h"
#include "game/payload/player_payloads.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/remote_trackers.h"
#include "game/rules/score/player_statistics.h"
#include "tests/judgement/judgement_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Judgement {
namespace {

// Posts a rival's reports and player events through the event manager and checks what three remote
// trackers do with them. A report is delivered before the post returns, so handler effects can be
// checked at once, while the statistics record and the follow-on list change only when a frame
// runs the tracker. The fixtures build on one another: the base loads a chart and players, then
// each derived one binds its tracker to the player's data, enters it, and exits it before the base
// is torn down. The hammer-on tests instead run the shipped remote logic from end to end.
constexpr u64 kRival = 11;  // the fixture's guitar player's user id
constexpr u64 kSomeoneElse = 12;

// Tests fill this by position, so the field order matters. The checks below show where the values
// end up: a is the reported kind (1 for a hit, 2 for a missed batch), b the index it speaks of, h
// the score and i the streak. A flag1 of 1 means vanta power is active, and a flag2 of 0 means the
// rival is asleep.
struct SReport {
    u64 user = kRival;
    i32 a = 1;
    u32 b = 0;
    u32 h = 0;
    u32 i = 0;
    u8 flag1 = 0;
    u8 flag2 = 1;
};

// The payload lives on this function's stack and is passed by address, so it is valid only while
// the post runs. A handler has to copy what it wants to keep.
void PostReport(const SReport& r) {
    CEventDataRemotePlayerUpdateData e;
    e.m_tUserID = UserID(r.user);
    e.m_tUpdate.m_iA = r.a;
    e.m_tUpdate.m_uB = r.b;
    e.m_tUpdate.m_uH = r.h;
    e.m_tUpdate.m_uI = r.i;
    e.m_tUpdate.m_uFlag1 = r.flag1;
    e.m_tUpdate.m_uFlag2 = r.flag2;
    EventManager::Instance().Post(CEventName(RemoteTrackerEvents::kPlayerUpdate), SEventArg::Payload(&e));
}

// Without a payload the event goes out with the empty argument, as song begin does.
void Post(const char* name, IObject* payload = nullptr) {
    EventManager::Instance().Post(CEventName(name), payload ? SEventArg::Payload(payload) : EventArgNone);
}

// Player indices of every payload heard under one name.
struct SHeard {
    const char* name;
    std::vector<i32> players;
    // A payload of another class is recorded as -99 instead of being dropped, so it still counts
    // as heard and then fails the check on the player index.
    void On(u32, u32 kind, u32, uptr value) {
        const auto* e = PayloadAs<CEventDataPlayer>(kind, value);
        players.push_back(e ? e->m_iPlayerIndex : -99);
    }
    // The delegate holds this object's address, so the listener must stay in place while
    // subscribed, and unsubscribing has to name the same object and method.
    void Listen(bool on) {
        if (on)
            EventManager::Instance().Subscribe(name, EventDelegate(this, &SHeard::On));
        else
            EventManager::Instance().Unsubscribe(name, EventDelegate(this, &SHeard::On));
    }
};

// Four chords on the expert chart: 1.0, 2.0 (two gems), 3.0 and 4.0 s.
class RemoteTrackers : public JudgementTest {
protected:
    // Gems are numbered in the order added, 0 to 4, and chords by time, 0 to 3. Gems 1 and 2 share
    // 2.0 s and form chord 1, so from there on a gem's index is one more than its chord's: gem 3
    // is chord 2 and gem 4 is chord 3.
    void SetUp() override {
        JudgementTest::SetUp();
        chart.Add(Gem(kGreen, 1.0f));
        chart.Add(Gem(kRed, 2.0f));
        chart.Add(Gem(kYellow, 2.0f));
        chart.Add(Gem(kGreen, 3.0f));
        chart.Add(Gem(kRed, 4.0f));
        Load(chart);
        ASSERT_EQ(stream->GetNoteWindow(0)->GetChordCount(0, kExpert), 4u);
    }
    SChart chart;
};

}  // namespace

TEST_F(RemoteTrackers, EachIsMadeByNameWithItsStartingValuesAndTheRemoteLogicBindsThem) {
    // Creating by name depends on the types being registered, so this comes before the first
    // Create.
    GameplayRegistration::EnsureRegistered();
    std::unique_ptr<IObject> s(TypeRegistry::Create("CTraitRemoteStatsTracker"));
    std::unique_ptr<IObject> g(TypeRegistry::Create("CTraitRemoteGemHitTracker"));
    std::unique_ptr<IObject> v(TypeRegistry::Create("CTraitRemoteVantaPowerHandler"));
    auto* madeStats = dynamic_cast<CTraitRemoteStatsTracker*>(s.get());
    auto* madeGems = dynamic_cast<CTraitRemoteGemHitTracker*>(g.get());
    auto* madeVanta = dynamic_cast<CTraitRemoteVantaPowerHandler*>(v.get());
    ASSERT_NE(madeStats, nullptr);
    ASSERT_NE(madeGems, nullptr);
    ASSERT_NE(madeVanta, nullptr);
    for (IObject* o : {s.get(), g.get(), v.get()})
        EXPECT_TRUE(o->GetTypeInfo()->IsKindOf(IGamehaviour_Update::s_TypeInfo.NameHash()));
    // An index of -1 means not bound to any player, since 0 is a real role position and a real
    // player index.
    EXPECT_EQ(madeStats->m_iPlayerIndex, -1);
    EXPECT_EQ(madeStats->m_iGuitarIndex, -1);
    EXPECT_EQ(madeStats->m_pStats, nullptr);
    EXPECT_EQ(madeStats->m_iReportedKind, 0);
    EXPECT_EQ(madeGems->m_iGuitarIndex, -1);
    EXPECT_EQ(madeGems->m_pChart, nullptr);
    // Starting at 1, the hit kind, means that a first report of a hit is not a change and marks
    // nothing.
    EXPECT_EQ(madeGems->m_iLastReportedKind, 1);
    EXPECT_EQ(madeVanta->m_iGuitarIndex, -1);
    EXPECT_FALSE(madeVanta->m_bRemoteVantaActive);

    // The shipped remote logic holds each once, bound to the remote
    // player's data: its role position, the note window and the tables.
    UseShippedLogic("guitar_remote_logic.xml");
    const CGamehaviour_State* playing = logic->m_pStates->FindState("Playing");
    ASSERT_NE(playing, nullptr);
    const CTraitRemoteStatsTracker* boundStats = nullptr;
    const CTraitRemoteGemHitTracker* boundGems = nullptr;
    const CTraitRemoteVantaPowerHandler* boundVanta = nullptr;
    u32 found = 0;
    // The trackers sit among the other updates of the Playing state, so each entry is tried
    // against all three classes, and the total shows that none is missing or doubled.
    for (u32 i = 0; i < playing->m_pUpdates->m_updates.m_uCount; ++i) {
        IGamehaviour_Update* u = playing->m_pUpdates->m_updates[i];
        if (auto* t = dynamic_cast<CTraitRemoteStatsTracker*>(u)) boundStats = t, ++found;
        if (auto* t = dynamic_cast<CTraitRemoteGemHitTracker*>(u)) boundGems = t, ++found;
        if (auto* t = dynamic_cast<CTraitRemoteVantaPowerHandler*>(u)) boundVanta = t, ++found;
    }
    ASSERT_EQ(found, 3u);
    EXPECT_EQ(boundStats->m_iGuitarIndex, 0);
    EXPECT_EQ(boundStats->m_iPlayerIndex, 0);
    EXPECT_EQ(boundGems->m_iGuitarIndex, 0);
    EXPECT_EQ(boundGems->m_pChart, stream->GetNoteWindow(0));
    EXPECT_EQ(boundGems->m_pChordStates, &chords[0]);
    EXPECT_EQ(boundGems->m_pGemStates, &gems[0]);
    EXPECT_EQ(boundVanta->m_iGuitarIndex, 0);
    // Started with the logic: a report reaches them.
    PostReport({kRival, 1, 0, 0, 0, 1, 1});
    EXPECT_TRUE(boundVanta->m_bRemoteVantaActive);
}

namespace {

// The stats tracker over the remote player's real guitar statistics.
class RemoteStats : public RemoteTrackers {
protected:
    // The order matters: the statistics must exist before Bind, which looks them up and keeps a
    // pointer to them.
    void SetUp() override {
        RemoteTrackers::SetUp();
        CStreakConfig* streak = StreakConfig::Create();
        // This cap is what ends the runaway streak in the last test of this fixture.
        streak->MaxStreakValue = 1000;
        streak->StreakPerMultiplierLevel = 10;
        streak->MaxMultiplier = 4;
        statistics = std::make_unique<CPlayerStatistics>(player);
        // Only attached statistics are reset when the player is deactivated, so the tests need
        // this to see a reset.
        State()->Attach("guitar");
        tracker.Bind(&ctx, 0);
        tracker.Enter();
    }
    // The tracker stops first because it holds a raw pointer to the statistics that are destroyed
    // on the next line.
    void TearDown() override {
        tracker.Exit();
        statistics.reset();
        StreakConfig::Destroy();
        RemoteTrackers::TearDown();
    }
    CGuitarTrackScoreState* State() { return statistics->GetGuitarStatistics(); }
    // The record as play left it.
    void Played(i32 score, u32 streak, u32 notesHit) {
        State()->Record().SetScore(score);
        State()->Record().SetStreak(streak);
        State()->Record().SetNotesHit(notesHit);
    }
    std::unique_ptr<CPlayerStatistics> statistics;
    CTraitRemoteStatsTracker tracker;
};

}  // namespace

TEST_F(RemoteStats, BindingFindsThePlayerOfTheRolePositionAndItsStatistics) {
    EXPECT_EQ(tracker.m_iGuitarIndex, 0);
    EXPECT_EQ(tracker.m_iPlayerIndex, 0);
    EXPECT_EQ(tracker.m_pStats, State());
    // The role position is the data's; the player index is the role list's
    // entry there: a second guitarist in slot 2 holds position 1.
    CPlayer* second = players->AddPlayer(2, 1u << kRoleGuitar, 21);
    ASSERT_EQ(second->GetRoleIndex(kRoleGuitar), 1);
    // Built before the bind below, so that the tracker can find this player's statistics.
    CPlayerStatistics secondStats(second);
    CGuitaristData other;
    other.BindTo(stream.get(), &gems[1], &chords[1], nullptr, second, second->GetPlayerIndex(), 1);
    CTraitRemoteStatsTracker t;
    t.Bind(&other, 0);
    EXPECT_EQ(t.m_iGuitarIndex, 1);
    EXPECT_EQ(t.m_iPlayerIndex, 2);
    EXPECT_EQ(t.m_pStats, secondStats.GetGuitarStatistics());
    // Bound to something else: no player.
    CGuitarHitData notAGuitarist;
    t.Bind(&notAGuitarist, 0);
    EXPECT_EQ(t.m_iGuitarIndex, -1);
    EXPECT_EQ(t.m_iPlayerIndex, -1);
    EXPECT_EQ(t.m_pStats, nullptr);
}

TEST_F(RemoteStats, EachFrameTheRecordFollowsTheReportedScoreStreakAndMissedBatches) {
    // In the streak case, 8 against a reported 3 closes the run of 8, one break, and then climbs
    // from 0 to 3. The missed batches 9, 9 and 10 give two misses, because only a changed index
    // counts. Notes hit stay at 7 while the streak climbs, so the climb does not count notes
    // again. The other user's report leaves the reported score at 0, and that 0 is what resets the
    // record.
    struct {
        const char* what;
        i32 score;
        u32 streak, notesHit;
        std::vector<SReport> reports;  // each followed by one frame
        i32 expectedScore;
        u32 expectedStreak, notesHitAfter, misses, breaks;
    } cases[] = {
        {"a score of 0 resets a record that holds one first", 500, 3, 7, {{kRival, 1, 0, 0, 0}}, 0, 0, 0, 0, 0},
        {"a reported score is set without a reset", 500, 3, 7, {{kRival, 1, 4, 650, 3}}, 650, 3, 7, 0, 0},
        {"a lower streak breaks it and rebuilds it in the same frame", 500, 8, 7, {{kRival, 1, 4, 700, 3}}, 700, 3, 7,
         0, 1},
        {"a higher streak is climbed note by note", 500, 2, 7, {{kRival, 1, 4, 700, 6}}, 700, 6, 7, 0, 0},
        {"an asleep rival reports no streak", 500, 5, 7, {{kRival, 1, 4, 700, 5, 0, 0}}, 700, 0, 7, 0, 1},
        {"the same missed batch twice counts once", 500, 0, 7,
         {{kRival, 2, 9, 500, 0}, {kRival, 2, 9, 500, 0}, {kRival, 2, 10, 500, 0}}, 500, 0, 7, 2, 0},
        {"a hit report adds no miss", 500, 0, 7, {{kRival, 1, 9, 500, 0}}, 500, 0, 7, 0, 0},
        {"another user's report is not taken", 500, 3, 7, {{kSomeoneElse, 2, 9, 0, 0}}, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the miss and break counts of the previous case, which the checks below expect to
        // start from 0.
        State()->Reset();
        tracker.Bind(&ctx, 0);
        // Forgets the previous case's reports. The last case relies on it: it needs a reported
        // score of 0, not the 500 of the case before.
        Post(RemoteTrackerEvents::kSongBegin);
        // This has to follow the reset, which would otherwise wipe the starting values.
        Played(c.score, c.streak, c.notesHit);
        for (const SReport& r : c.reports) {
            PostReport(r);
            // A report is only stored when it arrives and is applied here. Posting 9 and 10
            // without a frame between them would leave just the later one to be counted.
            tracker.Update(kStep);
        }
        EXPECT_EQ(State()->Record().GetScore(), c.expectedScore);
        EXPECT_EQ(State()->GetStreak(), c.expectedStreak);
        EXPECT_EQ(State()->Record().GetNotesHit(), c.notesHitAfter);
        EXPECT_EQ(State()->m_uMissCount, c.misses);
        // Each break closes a streak run that was not empty.
        EXPECT_EQ(State()->m_uStreakCount, c.breaks);
    }
}

TEST_F(RemoteStats, SongBeginAndTheBoundPlayersDeactivationForgetTheReports) {
    PostReport({kRival, 2, 9, 800, 4});
    EXPECT_EQ(tracker.m_iReportedScore, 800);
    EXPECT_EQ(tracker.m_iReportedStreak, 4);
    EXPECT_EQ(tracker.m_iReportedGem, 9);
    EXPECT_EQ(tracker.m_iReportedKind, 2);
    tracker.Update(kStep);
    EXPECT_EQ(tracker.m_iLastMissIndex, 9);
    Post(RemoteTrackerEvents::kSongBegin);
    // The last missed index is forgotten too, so a batch with the same index in the next song
    // counts as new.
    for (i32 v : {tracker.m_iReportedScore, tracker.m_iReportedStreak, tracker.m_iLastMissIndex, tracker.m_iReportedGem,
                  tracker.m_iReportedKind})
        EXPECT_EQ(v, 0);

    // Another player's deactivation leaves both alone.
    CPlayer* singer = players->AddPlayer(1, 1u << kRoleVocals, 30);
    // Reported again because song begin has just cleared the values that the singer's deactivation
    // is meant to leave alone.
    PostReport({kRival, 2, 9, 800, 4});
    Played(800, 4, 7);
    CEventDataPlayer other(1, singer);
    Post(RemoteTrackerEvents::kPlayerDeactivated, &other);
    EXPECT_EQ(tracker.m_iReportedScore, 800);
    EXPECT_EQ(State()->Record().GetNotesHit(), 7u);
    // The bound player's, named by index alone: statistics reset, reports gone.
    CEventDataPlayer mine(0, nullptr);
    Post(RemoteTrackerEvents::kPlayerDeactivated, &mine);
    EXPECT_EQ(tracker.m_iReportedScore, 0);
    EXPECT_EQ(tracker.m_iReportedGem, 0);
    EXPECT_EQ(State()->Record().GetScore(), 0);
    EXPECT_EQ(State()->Record().GetNotesHit(), 0u);
    // Detached statistics are not reset; the reports still go.
    PostReport({kRival, 2, 9, 800, 4});
    Played(800, 4, 7);
    State()->Detach();
    // Written again after the detach, so the 7 checked below does not depend on what detaching
    // does to the record.
    Played(800, 4, 7);
    Post(RemoteTrackerEvents::kPlayerDeactivated, &mine);
    EXPECT_EQ(tracker.m_iReportedScore, 0);
    EXPECT_EQ(State()->Record().GetNotesHit(), 7u);
}

TEST_F(RemoteStats, ItHearsNothingOnceStoppedAndAWildStreakEndsAtTheRecordsCap) {
    tracker.Exit();
    PostReport({kRival, 2, 9, 800, 4});
    EXPECT_EQ(tracker.m_iReportedScore, 0);
    // Entered again so that the posts below reach the tracker. Without it they would be ignored
    // for the wrong reason.
    tracker.Enter();
    // A payload of another class is ignored.
    CEventDataPlayer plain(0, player);
    Post(RemoteTrackerEvents::kPlayerUpdate, &plain);
    EXPECT_EQ(tracker.m_iReportedScore, 0);
    // A streak far past the configured cap stops there within the frame.
    PostReport({kRival, 1, 0, 100, 0x7FFFFFFFu});
    tracker.Update(kStep);
    EXPECT_EQ(State()->GetStreak(), 1000u);
    EXPECT_EQ(State()->Record().GetScore(), 100);
}

namespace {

class RemoteGemHits : public RemoteTrackers {
protected:
    void SetUp() override {
        RemoteTrackers::SetUp();
        tracker.Bind(&ctx, 0);
        tracker.Enter();
    }
    void TearDown() override {
        tracker.Exit();
        RemoteTrackers::TearDown();
    }
    // Chord states 0-3 and gem states 0-4.
    std::vector<u32> ChordStates() {
        std::vector<u32> out;
        for (i32 c = 0; c < 4; ++c) out.push_back(chords[0].GetState(c));
        return out;
    }
    std::vector<u32> GemStates() {
        std::vector<u32> out;
        for (i32 g = 0; g < 5; ++g) out.push_back(gems[0].GetState(g));
        return out;
    }
    // Copies just the entries in use, so comparing the result checks both the contents and the
    // count.
    std::vector<i32> Current() const {
        return {ctx.m_followOn.m_aiItems, ctx.m_followOn.m_aiItems + ctx.m_followOn.m_uCount};
    }
    CTraitRemoteGemHitTracker tracker;
};

}  // namespace

TEST_F(RemoteGemHits, AChangeIntoAHitReportMarksTheChordsThatHaveBegun) {
    const u32 d = CGemStateTable::kDown;
    const std::vector<u32> untouchedChords = ChordStates();
    const std::vector<u32> untouchedGems = GemStates();
    // Makes sure that 5, the state a marked chord gets, differs from the state it starts in.
    // Otherwise the checks below would prove nothing.
    ASSERT_NE(untouchedChords[1], 5u);
    ctx.m_fJudgementTime = 3.5f;
    // From chord 1 on: chords 1 and 2 have begun, chord 3 (4.0 s) has not.
    PostReport({kRival, 1, 2});  // still a hit report: the tracker starts in one
    EXPECT_EQ(ChordStates(), untouchedChords);
    // Moves the last kind to 2, so that the hit report on the next line is a change. It marks
    // nothing itself.
    PostReport({kRival, 2, 0});
    // Marking runs from the reported chord 1 up to the last one begun at 3.5 s, chord 2 at 3.0 s.
    // That covers gems 1, 2 and 3, while chord 0 lies before the reported index and stays as it
    // was.
    PostReport({kRival, 1, 1});
    EXPECT_EQ(ChordStates(), (std::vector<u32>{untouchedChords[0], 5, 5, untouchedChords[3]}));
    EXPECT_EQ(GemStates(), (std::vector<u32>{untouchedGems[0], d, d, d, untouchedGems[4]}));
    ASSERT_NE(untouchedGems[4], d);

    // A second hit report in a row marks nothing more.
    PostReport({kRival, 1, 0});
    EXPECT_EQ(chords[0].GetState(0), untouchedChords[0]);
    // Another user's report marks nothing but still counts as the last
    // kind: the rival's next hit report is a change again.
    PostReport({kSomeoneElse, 2, 0});
    EXPECT_EQ(tracker.m_iLastReportedKind, 2);
    // This is a change from 2 to 1, but from the wrong user: it marks nothing and sets the last
    // kind back to 1. The rival therefore has to report a miss before its next hit counts.
    PostReport({kSomeoneElse, 1, 0});
    EXPECT_EQ(chords[0].GetState(0), untouchedChords[0]);
    PostReport({kRival, 2, 0});
    ctx.m_fJudgementTime = 10.0f;
    PostReport({kRival, 1, 0});
    EXPECT_EQ(ChordStates(), (std::vector<u32>{5, 5, 5, 5}));
    EXPECT_EQ(GemStates(), (std::vector<u32>{d, d, d, d, d}));

    // A report past the chart, or one before any chord began, marks none.
    chords[0].ResetAll();
    PostReport({kRival, 2, 0});
    // Index 9 lies past the four chords, so there is nothing to mark even at 10 s.
    PostReport({kRival, 1, 9});
    PostReport({kRival, 2, 0});
    // Earlier than the first chord at 1.0 s, so not even chord 0, where the marking would start,
    // has begun.
    ctx.m_fJudgementTime = 0.5f;
    PostReport({kRival, 1, 0});
    EXPECT_EQ(ChordStates(), untouchedChords);
    // Unbound (no role position) it ignores reports, kind included.
    tracker.Bind(nullptr, 0);
    CGuitarHitData notAGuitarist;
    tracker.Bind(&notAGuitarist, 0);
    // Set by hand so that the hit report would be a change for a bound tracker. That it stays 2
    // shows the report is dropped before its kind is noted.
    tracker.m_iLastReportedKind = 2;
    PostReport({kRival, 1, 0});
    EXPECT_EQ(tracker.m_iLastReportedKind, 2);
}

TEST_F(RemoteGemHits, TheCurrentListHoldsTheLatestDownChordAndTheOneAfterIt) {
    // The gems are given by gem index and the list holds chord indices. With gems 0 and 3 down,
    // gem 3 opens chord 2, the later one, so the list becomes 2 and 3. Gem 2 is the second gem of
    // chord 1, whose first is gem 1, so it does not make that chord count as down.
    struct {
        const char* what;
        std::vector<i32> downGems;
        std::vector<i32> expected;
    } cases[] = {
        {"nothing down leaves the list", {}, {7}},
        {"the two-gem chord", {1}, {1, 2}},
        {"the latest of two down wins", {0, 3}, {2, 3}},
        {"the last chord has none after it", {4}, {3}},
        {"a chord's second gem alone is not its first", {2}, {7}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gems[0].ResetAll();
        ctx.m_followOn.Clear();
        // The 7 is no chord of this chart, so it tells a list left alone from one that was
        // written.
        ctx.m_followOn.Push(7);
        for (i32 g : c.downGems) gems[0].SetState(g, CGemStateTable::kDown);
        tracker.Update(kStep);
        EXPECT_EQ(Current(), c.expected);
    }
}

namespace {

// A green note and a red hammer-on after it, judged by the shipped remote
// logic; hammer-ons need a strum unless the follow-on list holds them.
class RemoteHammerOns : public JudgementTest {
protected:
    const char* HoposAsTaps() const override { return "0"; }
    // The chart is only described here. Each case loads it afresh, so no note state carries over.
    void SetUp() override {
        JudgementTest::SetUp();
        chart.Add(Gem(kGreen, 1.0f));
        chart.Add(Gem(kRed, 1.2f, kExpert, -1.0f, kHammerOn));
    }
    SChart chart;
};

}  // namespace

TEST_F(RemoteHammerOns, TheRivalsReportedHitLetsTheHammerOnAfterItGoDownWithoutAStrum) {
    // The hit case opens with a miss report because the tracker starts in the hit kind, and only a
    // change into it marks a chord. Chord 0 then goes down, and the list takes it and the
    // hammer-on, chord 1.
    struct {
        const char* what;
        std::vector<SReport> reports;
        std::vector<i32> followOn;
        u32 hammerOnState;
    } cases[] = {
        {"a hit of the green note: it and the hammer-on follow on", {{kRival, 2, 0}, {kRival, 1, 0}}, {0, 1}, 5},
        {"no hit reported: the hammer-on waits for a strum", {{kRival, 2, 0}}, {}, 0},
        {"another user's hit: the same", {{kRival, 2, 0}, {kSomeoneElse, 1, 0}}, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // There is no logic yet in the first case. Later ones stop the running logic before the
        // chart it works on is loaded again.
        if (logic) logic->Stop();
        Load(chart);
        UseShippedLogic("guitar_remote_logic.xml");
        // At 1.05 s the green note of 1.0 s has begun and the hammer-on of 1.2 s has not, so a
        // reported hit can mark the green note alone.
        Frame(1.05f);
        for (const SReport& r : c.reports) PostReport(r);
        // The gem-hit tracker runs in the logic's next frame.
        Frame(1.1f);
        EXPECT_EQ(std::vector<i32>(ctx.m_followOn.m_aiItems, ctx.m_followOn.m_aiItems + ctx.m_followOn.m_uCount),
                  c.followOn);
        // The red fret is held with no strum, so the hammer-on reaches state 5 only if the
        // follow-on list holds it. Otherwise it stays at 0.
        Frame(1.2f, Hold({1}));
        EXPECT_EQ(chords[0].GetState(1), c.hammerOnState);
    }
}

namespace {

class RemoteVanta : public RemoteTrackers {
protected:
    // The listeners subscribe before the handler starts, so they would also catch an announcement
    // made on entering.
    void SetUp() override {
        RemoteTrackers::SetUp();
        activated.Listen(true);
        deactivated.Listen(true);
        handler.Bind(&ctx, 0);
        handler.Enter();
    }
    void TearDown() override {
        handler.Exit();
        activated.Listen(false);
        deactivated.Listen(false);
        RemoteTrackers::TearDown();
    }
    SHeard activated{RemoteTrackerEvents::kRemotelyActivated, {}};
    SHeard deactivated{RemoteTrackerEvents::kRemotelyDeactivated, {}};
    CTraitRemoteVantaPowerHandler handler;
};

}  // namespace

TEST_F(RemoteVanta, EachChangeOfTheRivalsFlagIsAnnouncedOnceForItsPlayer) {
    // The counts are running totals after each step. The first 0 is no change, because the handler
    // starts inactive, and repeats add nothing. The other user's 0 and 1 each contradict the
    // current state and would be announced if they were taken for the rival's.
    struct {
        u64 user;
        u8 flag1;
        size_t activations, deactivations;
    } steps[] = {
        {kRival, 0, 0, 0},        {kRival, 1, 1, 0}, {kRival, 1, 1, 0}, {kRival, 1, 1, 0},
        {kSomeoneElse, 0, 1, 0},  {kRival, 0, 1, 1}, {kRival, 0, 1, 1}, {kSomeoneElse, 1, 1, 1},
        {kRival, 1, 2, 1},
    };
    u32 n = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(n++);
        PostReport({s.user, 1, 0, 0, 0, s.flag1});
        EXPECT_EQ(activated.players.size(), s.activations);
        EXPECT_EQ(deactivated.players.size(), s.deactivations);
    }
    // Index 0 is the bound player's, so this also rules out the -99 of a wrong payload.
    for (i32 p : activated.players) EXPECT_EQ(p, 0);
    for (i32 p : deactivated.players) EXPECT_EQ(p, 0);
    EXPECT_TRUE(handler.m_bRemoteVantaActive);
    // Stopped, it announces nothing.
    handler.Exit();
    // The rival is active at this point, so a running handler would announce a second
    // deactivation.
    PostReport({kRival, 1, 0, 0, 0, 0});
    EXPECT_EQ(deactivated.players.size(), 1u);
}

}  // namespace Judgement
