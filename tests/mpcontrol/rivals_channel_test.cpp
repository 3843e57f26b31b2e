// The rivals data channel between this game and the session world's devices
// over the loopback: greets out and in, the local player's updates sent
// only when they changed, a rival's updates taken only from the greet in
// hand and in order, and nothing moving between a stop and the next start.
#include "tests/mpcontrol/rivals_world.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace rivalstest;

constexpr u64 kBo = 0x0000000C00000002ull;
constexpr u64 kCy = 0x0000000C00000003ull;

// Two listed entries and one flag are set; the second flag keeps its default. Both the sending and
// the receiving tests start from this one value, so a comparison with a fresh Sample() shows
// whether a field got lost on the way.
SRemotePlayerUpdate Sample() {
    SRemotePlayerUpdate u;
    u.m_iA = 2;
    u.m_uB = 17;
    u.m_iC = 3;
    u.m_iD = 1;
    u.m_iE = 4;
    u.m_fF = 0.25f;
    u.m_uG = 9;
    u.m_uH = 123456;
    u.m_uI = 42;
    u.m_uJ = 2;
    u.AddListed(7);
    u.AddListed(0xFFFFFFFFu);
    u.m_uFlag1 = 1;
    return u;
}

// Message 101 carries a greet and 102 an update in both directions. The tap holds what this game
// sent, while heard holds the events the channel posted here, so a test reads outgoing traffic
// from the first and accepted traffic from the second.
class RivalsChannel : public RivalsWorld {
protected:
    // The m_uH values serve as tags: each test update gets its own, and the returned list shows
    // which updates were accepted and in what order.
    std::vector<u32> IncomingH(const CRivalsHeard& heard) const {
        std::vector<u32> out;
        for (const auto& s : heard.Of(RivalsChannelEvents::kIncomingUpdate)) out.push_back(s.update.m_uH);
        return out;
    }
};

TEST_F(RivalsChannel, GreetsGoToTheOpponentAloneAndComeBackFromTheConnectionsPlayer) {
    CDevice& bo = HostedWith("Bo", kBo);
    ASSERT_FALSE(HasFatalFailure());
    dataController->Start();
    CRivalsHeard heard;
    Post(RivalsChannelEvents::kStart);
    ASSERT_NO_FATAL_FAILURE(Match(kBo));
    const auto sent = heard.Of(RivalsChannelEvents::kGreetTransmitted);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].player, kBo);
    EXPECT_EQ(sent[0].kind, kEventArgPayload);
    EXPECT_NE(transmitter->GetGreetTime(), 0u) << "the clock's milliseconds";

    ASSERT_TRUE(StepUntil([&] { return tap->Of(101).size() == 1; }));
    EXPECT_EQ(tap->Of(101)[0].payload, GreetBytes(kOnlineId, transmitter->GetGreetTime()));

    // Bo greets back claiming another id: the session's player is the greeter.
    ASSERT_TRUE(SendFrom(bo, 101, GreetBytes(0xBADull, 777)));
    ASSERT_TRUE(StepUntil([&] { return heard.Of(RivalsChannelEvents::kGreetReceived).size() == 1; }));
    EXPECT_EQ(heard.Of(RivalsChannelEvents::kGreetReceived)[0].player, kBo);
    EXPECT_EQ(relay->GetLastGreeter(), kBo);
    EXPECT_EQ(receiver->GetRivalId(), kBo);
    EXPECT_EQ(receiver->GetGreetTime(), 777u);
    EXPECT_EQ(transmitter->GetRival().m_userId.m_uId, kBo);
    // The extra steps give a second greet the time to reach the tap before the count is checked
    // again.
    Steps(10);
    EXPECT_EQ(tap->Of(101).size(), 1u) << "one greet, to the opponent alone";
}

TEST_F(RivalsChannel, TheLocalPlayersUpdateGoesOutOnlyWhenItChanged) {
    CDevice& bo = HostedWith("Bo", kBo);
    ASSERT_FALSE(HasFatalFailure());
    dataController->Start();
    Post(RivalsChannelEvents::kStart);
    ASSERT_NO_FATAL_FAILURE(Match(kBo));
    const u64 greet = transmitter->GetGreetTime();
    // Our own greet is already out here, but Bo's has not arrived, so there is no rival to send
    // to. This update is dropped without being recorded as the last sent.
    Outgoing(Sample());
    ASSERT_TRUE(SendFrom(bo, 101, GreetBytes(kBo, 777)));
    ASSERT_TRUE(StepUntil([&] { return transmitter->GetRival().m_userId.m_uId == kBo; }));
    EXPECT_TRUE(tap->Of(102).empty()) << "the rival is the one whose greet arrived";
    watch.Advance(2.5);

    // This equals the update dropped above. If that one had been remembered as sent, this one
    // would count as unchanged and the wait for the first 102 would fail. Posting it twice must
    // still give one message.
    SRemotePlayerUpdate u = Sample();
    Outgoing(u);
    Outgoing(u);
    ASSERT_TRUE(StepUntil([&] { return tap->Of(102).size() == 1; }));
    EXPECT_EQ(tap->Of(102)[0].payload, UpdateBytes(kOnlineId, greet, 2.5f, u))
        << "the list goes as six values, the last four 0";

    u.m_fF += 0.000001f;  // within 0.00001: the same
    Outgoing(u);
    // The time in a message tells which post produced it: 2.5 s plus 0.5 s gives 3.0 for the
    // larger change, whereas the tiny change was posted at 2.5 and must leave no message.
    watch.Advance(0.5);
    u.m_fF += 0.001f;
    Outgoing(u);
    ASSERT_TRUE(StepUntil([&] { return tap->Of(102).size() == 2; }));
    EXPECT_EQ(tap->Of(102)[1].payload, UpdateBytes(kOnlineId, greet, 3.0f, u));
    Steps(20);
    EXPECT_EQ(tap->Of(102).size(), 2u);
    EXPECT_FALSE(RivalsTransmitter::Differs(transmitter->GetLastSent(), u)) << "the last that got out";
}

TEST_F(RivalsChannel, ARivalsUpdateIsTakenOnlyFromTheLastGreetAndInOrder) {
    CDevice& bo = HostedWith("Bo", kBo);
    ASSERT_FALSE(HasFatalFailure());
    dataController->Start();
    CRivalsHeard heard;
    Post(RivalsChannelEvents::kStart);
    ASSERT_TRUE(SendFrom(bo, 101, GreetBytes(kBo, 777)));
    ASSERT_TRUE(StepUntil([&] { return receiver->GetRivalId() == kBo; }));

    struct SCase {
        u64 greet;
        f32 elapsed;
        u32 h;
    };
    // Traced with the greet 777 in hand: 1.0 is taken, 0.5 is below it and dropped, 1.0 again is
    // equal and taken, 555 is the wrong greet, and 2.0 is taken. That leaves the tags 10, 12 and
    // 14.
    const SCase cases[] = {
        {777, 1.0f, 10},  // taken
        {777, 0.5f, 11},  // older than the last taken: dropped
        {777, 1.0f, 12},  // as old as the last taken: taken
        {555, 2.0f, 13},  // an earlier greet's: dropped
        {777, 2.0f, 14},  // taken
    };
    for (const SCase& c : cases) {
        SRemotePlayerUpdate u = Sample();
        u.m_uH = c.h;
        // Reliable here, so that the order on the wire is the order sent.
        ASSERT_TRUE(SendFrom(bo, 102, UpdateBytes(kBo, c.greet, c.elapsed, u)));
        Steps(3);
    }
    ASSERT_TRUE(StepUntil([&] { return IncomingH(heard).size() == 3; }));
    // Waiting for three alone would miss a fourth accepted late, so ten more steps run before the
    // list is compared.
    Steps(10);
    EXPECT_EQ(IncomingH(heard), (std::vector<u32>{10, 12, 14}));
    const auto in = heard.Of(RivalsChannelEvents::kIncomingUpdate);
    EXPECT_EQ(in[0].player, kBo);
    EXPECT_EQ(in[0].kind, kEventArgPayload2);
    // The sender lists two entries but the wire carries six values, so the reader counts six.
    // Differs compares the counts as well, hence the four zeros added to the expected value.
    SRemotePlayerUpdate want = Sample();
    want.m_uH = 10;
    want.AddListed(0);
    want.AddListed(0);
    want.AddListed(0);
    want.AddListed(0);
    EXPECT_FALSE(RivalsTransmitter::Differs(in[0].update, want)) << "every field, the list read back as six";
    EXPECT_EQ(in[0].update.m_uListedCount, 6u);
    EXPECT_FLOAT_EQ(receiver->GetLastAccepted(), 2.0f);
}

TEST_F(RivalsChannel, AfterAStopNothingIsSentOrTakenUntilTheNextStartAndGreet) {
    CDevice& bo = HostedWith("Bo", kBo);
    ASSERT_FALSE(HasFatalFailure());
    dataController->Start();
    CRivalsHeard heard;
    Post(RivalsChannelEvents::kStart);
    ASSERT_NO_FATAL_FAILURE(Match(kBo));
    ASSERT_TRUE(SendFrom(bo, 101, GreetBytes(kBo, 777)));
    ASSERT_TRUE(StepUntil([&] { return receiver->GetRivalId() == kBo; }));

    // The stop clears all three views of the rival together: the transmitter's, the receiver's and
    // the relay's last greeter. An id left in one of them would let traffic of the old match
    // through.
    Post(RivalsChannelEvents::kStop);
    EXPECT_FALSE(relay->IsRivalsRunning());
    EXPECT_EQ(transmitter->GetRival().m_userId.m_uId, 0u) << "the relay's reset clears the rival";
    EXPECT_EQ(receiver->GetRivalId(), 0u);
    EXPECT_EQ(relay->GetLastGreeter(), 0u);
    SRemotePlayerUpdate u = Sample();
    Outgoing(u);
    // This update carries the greet time that was valid before the stop, so it shows that the stop
    // itself, and not a mismatched greet, keeps it out.
    ASSERT_TRUE(SendFrom(bo, 102, UpdateBytes(kBo, 777, 1.0f, u)));
    Steps(30);
    EXPECT_TRUE(tap->Of(102).empty());
    EXPECT_TRUE(heard.Of(RivalsChannelEvents::kIncomingUpdate).empty());

    Post(RivalsChannelEvents::kStart);
    // Our own greet goes out here, yet that does not restore the rival. Sending resumes once Bo
    // greets again, this time with 778.
    ASSERT_NO_FATAL_FAILURE(Match(kBo));
    Outgoing(u);
    Steps(10);
    EXPECT_TRUE(tap->Of(102).empty()) << "no rival before its greet";
    ASSERT_TRUE(SendFrom(bo, 101, GreetBytes(kBo, 778)));
    ASSERT_TRUE(StepUntil([&] { return transmitter->GetRival().m_userId.m_uId == kBo; }));
    Outgoing(u);
    ASSERT_TRUE(StepUntil([&] { return tap->Of(102).size() == 1; }));

    // A stopped channel does nothing at all.
    dataController->Stop();
    // Each of the two matches before this one produced one greet. The counts staying at two show
    // that a match after the controller's stop produces none.
    ASSERT_NO_FATAL_FAILURE(Match(kBo));
    Steps(10);
    EXPECT_EQ(tap->Of(101).size(), 2u);
    EXPECT_EQ(heard.Of(RivalsChannelEvents::kGreetTransmitted).size(), 2u);
}

TEST_F(RivalsChannel, AnEarlyGreeterBecomesTheRivalAndAnotherGreetDoesNotReplaceItUntilAReset) {
    CDevice& bo = HostedWith("Bo", kBo);
    ASSERT_FALSE(HasFatalFailure());
    CDevice& cy = Add("Cy", kCy);
    ASSERT_TRUE(cy.Start(Game()->GetSessionInfo(), 4, 0));
    // Cy must be ticking and all three players listed before anyone greets, because the relay
    // names a greeter by the session's player on that connection.
    ASSERT_TRUE(StepUntil([&] { return cy.handler().GetState() == ESESSIONSTATE_TICKING && Listed(3); }));
    dataController->Start();
    Post(RivalsChannelEvents::kStart);

    ASSERT_TRUE(SendFrom(bo, 101, GreetBytes(kBo, 1)));
    ASSERT_TRUE(StepUntil([&] { return transmitter->GetRival().m_userId.m_uId == kBo; }))
        << "updates flow to a greeter before our own greet";
    // The relay notes the newest greeter whoever it is, but the transmitter keeps its first rival.
    // The two ids differ from here until the reset.
    ASSERT_TRUE(SendFrom(cy, 101, GreetBytes(kCy, 2)));
    ASSERT_TRUE(StepUntil([&] { return relay->GetLastGreeter() == kCy; }));
    EXPECT_EQ(transmitter->GetRival().m_userId.m_uId, kBo);
    Outgoing(Sample());
    ASSERT_TRUE(StepUntil([&] { return tap->Of(102).size() == 1; }));
    EXPECT_EQ(tap->Of(102)[0].payload, UpdateBytes(kOnlineId, 0, 0.0f, Sample()))
        << "no own greet yet: greet time 0, the stopwatch from the last reset";

    // The stop clears Bo as the rival, so the first greet after the new start decides again, and
    // this time it is Cy's.
    Post(RivalsChannelEvents::kStop);
    Post(RivalsChannelEvents::kStart);
    ASSERT_TRUE(SendFrom(cy, 101, GreetBytes(kCy, 3)));
    ASSERT_TRUE(StepUntil([&] { return transmitter->GetRival().m_userId.m_uId == kCy; }));
}

TEST(RivalsUpdateChange, EachFieldCountsAndFloatsWithinATolerance) {
    using Change = void (*)(SRemotePlayerUpdate&);
    struct SCase {
        const char* what;
        Change change;
        bool differs;
    };
    // Each case changes one field of a default update and compares it with an untouched one. The
    // tolerance for m_fF is 0.00001 either way: 0.000009 and -0.000009 count as equal, 0.00002
    // does not. An entry written past the count is ignored, since only counted entries are
    // compared.
    const SCase cases[] = {
        {"nothing", [](SRemotePlayerUpdate&) {}, false},
        {"a", [](SRemotePlayerUpdate& u) { u.m_iA = 2; }, true},
        {"b", [](SRemotePlayerUpdate& u) { u.m_uB = 1; }, true},
        {"c", [](SRemotePlayerUpdate& u) { u.m_iC = 5; }, true},
        {"d", [](SRemotePlayerUpdate& u) { u.m_iD = 0; }, true},
        {"e", [](SRemotePlayerUpdate& u) { u.m_iE = 0; }, true},
        {"f within", [](SRemotePlayerUpdate& u) { u.m_fF = 0.000009f; }, false},
        {"f below within", [](SRemotePlayerUpdate& u) { u.m_fF = -0.000009f; }, false},
        {"f beyond", [](SRemotePlayerUpdate& u) { u.m_fF = 0.00002f; }, true},
        {"g", [](SRemotePlayerUpdate& u) { u.m_uG = 0; }, true},
        {"h", [](SRemotePlayerUpdate& u) { u.m_uH = 1; }, true},
        {"i", [](SRemotePlayerUpdate& u) { u.m_uI = 1; }, true},
        {"j", [](SRemotePlayerUpdate& u) { u.m_uJ = 1; }, true},
        {"list count", [](SRemotePlayerUpdate& u) { u.AddListed(0); }, true},
        {"list beyond the count", [](SRemotePlayerUpdate& u) { u.m_auListed[3] = 9; }, false},
        {"flag 1", [](SRemotePlayerUpdate& u) { u.m_uFlag1 = 1; }, true},
        {"flag 2", [](SRemotePlayerUpdate& u) { u.m_uFlag2 = 1; }, true},
    };
    for (const SCase& c : cases) {
        SRemotePlayerUpdate a, b;
        c.change(b);
        EXPECT_EQ(RivalsTransmitter::Differs(b, a), c.differs) << c.what;
    }
    // Both lists hold one entry, so the counts agree and the difference must come from the
    // entries' values.
    SRemotePlayerUpdate a, b;
    a.AddListed(1);
    b.AddListed(2);
    EXPECT_TRUE(RivalsTransmitter::Differs(a, b)) << "a listed entry";
}

}  // namespace
