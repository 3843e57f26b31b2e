// A rival's missed batches, announced by its updates, are judged for the
// remote player's record.
#include "game/payload/ui_payloads.h"
#include "tests/judgement/judgement_fixture.h"

#include <gtest/gtest.h>

namespace Judgement {
namespace {

// Keeps the remote trait outside the fixture's list, so Frame does not update it and RemoteFrame
// can run it last. It is bound after Load, once the context is complete.
class RemoteMisses : public JudgementTest {
protected:
    void SetUp() override {
        JudgementTest::SetUp();
        chart.Add(Gem(kGreen, 1.0f));
        chart.Add(Gem(kRed, 2.0f));
        chart.Add(Gem(kYellow, 3.0f));
        Load(chart);
        remote.Bind(&ctx, 0);
        remote.Enter();
    }
    void TearDown() override {
        // The trait must stop listening while the context and the event manager's other users are
        // still in place.
        remote.Exit();
        JudgementTest::TearDown();
    }
    struct SUpdate {
        u64 user;
        i32 kind;
        u32 chord;
        u32 streak;
        u32 session;
    };
    // The payload lives on the stack, so it is valid only during the post; tests read the trait's
    // pending state as soon as this returns.
    static void Post(const SUpdate& u) {
        CEventDataRemotePlayerUpdateData e;
        e.m_tUserID = UserID(u.user);
        e.m_uValue = u.session;
        e.m_tUpdate.m_iA = u.kind;
        e.m_tUpdate.m_uB = u.chord;
        e.m_tUpdate.m_uI = u.streak;
        EventManager::Instance().Post(CEventName("EVENT_RIVALS_INCOMING_PLAYER_UPDATE"), SEventArg::Payload(&e));
    }
    // One frame with the remote trait after the others.
    std::vector<std::string> RemoteFrame(f32 t) {
        // Drops older events, so the result belongs to this frame alone. The tests stay at 0.4 s
        // or earlier, well before the first gem's window at 0.9 s, so the other traits have
        // nothing to miss.
        log.Take();
        Frame(t);
        remote.Update(kStep);
        return log.Take();
    }
    SChart chart;
    CTraitRemoteMissedBatchHandler remote;
};

const std::vector<std::string> kMissEvents = {"EVENT_GUITAR_MISSED_NOTE", "EVENT_PLAYER_PUNISHED",
                                              "EVENT_GUITAR_FAILED"};

TEST_F(RemoteMisses, AMissedBatchWithAFallingStreakIsJudgedInTheNextFrame) {
    Post({11, 1, 0, 5, 0});  // a hit: the rival's streak is 5
    EXPECT_TRUE(RemoteFrame(0.2f).empty());
    chords[0].SetState(1, 1);
    Post({11, 2, 1, 0, 0});
    EXPECT_EQ(remote.m_uPending, 1u);
    EXPECT_EQ(remote.m_iPendingChord, 1);
    const i32 missRun = ctx.m_iMissRun;
    EXPECT_EQ(RemoteFrame(0.3f), kMissEvents);
    EXPECT_EQ(remote.m_uPending, 0u);
    ASSERT_EQ(ctx.misses[0].m_uValid, 1u);
    EXPECT_EQ(ctx.misses[0].m_iChordIndex, 1);
    EXPECT_EQ(ctx.misses[0].m_uCountsAsMiss, 1u);
    EXPECT_EQ(ctx.m_iMissRun, missRun + 1);
    EXPECT_TRUE(RemoteFrame(0.4f).empty()) << "judged once";
}

TEST_F(RemoteMisses, UpdatesThatAnnounceNoNewMissAreIgnored) {
    const struct {
        const char* what;
        std::vector<SUpdate> updates;
        bool pending;
    } cases[] = {
        {"another user", {{11, 1, 0, 5, 0}, {12, 2, 1, 0, 0}}, false},
        {"the streak did not fall", {{11, 1, 0, 5, 0}, {11, 2, 1, 5, 0}}, false},
        {"not a missed batch", {{11, 1, 0, 5, 0}, {11, 1, 1, 0, 0}}, false},
        {"a new session of the rival", {{11, 1, 0, 5, 3}, {11, 2, 1, 0, 3}, {11, 2, 2, 0, 4}}, false},
        {"the same session", {{11, 1, 0, 5, 3}, {11, 2, 1, 0, 3}, {11, 2, 2, 0, 3}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Binding clears the pending miss and the last streak; the session is put back by hand so
        // that no case inherits the one before.
        remote.Bind(&ctx, 0);
        remote.m_iLastSession = -1;
        for (const SUpdate& u : c.updates) Post(u);
        // In the new session case the streak falls from 5 to 0 in session 3 and leaves a miss
        // pending, which the update from session 4 discards. Within the same session it stays
        // pending.
        EXPECT_EQ(remote.m_uPending != 0, c.pending);
        EXPECT_EQ(RemoteFrame(0.2f).empty(), !c.pending);
    }
}

TEST_F(RemoteMisses, AChordPastTheChartIsReportedWithoutMissData) {
    Post({11, 1, 0, 5, 0});
    // The chart has three chords, so index 9 names none: the events are still posted, but no miss
    // record is filled.
    Post({11, 2, 9, 0, 0});
    EXPECT_EQ(RemoteFrame(0.2f), kMissEvents);
    EXPECT_EQ(ctx.misses[0].m_uValid, 0u);
}

TEST_F(RemoteMisses, ItListensOnlyBetweenEnterAndExit) {
    Post({11, 1, 0, 5, 0});
    remote.Exit();
    Post({11, 2, 1, 0, 0});
    EXPECT_EQ(remote.m_uPending, 0u);
    remote.Enter();
    // The update ignored after Exit now counts, because the streak of 5 heard earlier survived
    // leaving and entering again.
    Post({11, 2, 1, 0, 0});
    EXPECT_EQ(remote.m_uPending, 1u);
    remote.Bind(&ctx, 0);
    EXPECT_EQ(remote.m_uPending, 0u) << "binding starts over";
    EXPECT_EQ(remote.m_uLastStreak, 0u);
}

}  // namespace
}  // namespace Judgement
