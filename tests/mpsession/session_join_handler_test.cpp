// The session join handler and its players on real peer sessions between
// devices on 127.0.0.1, against the tests' lobby server: publishing,
// joining, greetings, establishment, players coming and going, refusals,
// places, the clock ring, the republish after a host change, parameter
// changes, closing and deleting, time-outs and user messages.
#include "tests/mpsession/session_world.h"

#include "multiplayer/session/session_messages.h"
#include "online/sdk/lobby/lk_lobby_error_code.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace mpworld;
using States = std::vector<u32>;

// Runs whole devices against one lobby desk and checks three records of each step: the events the
// handlers post, the requests the desk receives, and the handlers' own lists. Form brings up a
// host and then joiners one by one, and RunUntil drives everything until a condition holds. The
// desk and the event log are shared by all devices of a test, so request indexes and event counts
// depend on waiting for the earlier traffic first. Refusals are checked three ways: on the bare
// decision function, on a raw SDK peer that can read the reason, and on a joining handler that
// ends back in state 1.
constexpr u64 kHostId = 0x0000000A00000001ull;
constexpr u64 kJoinerId = 0x0000000A00000002ull;
constexpr u64 kThirdId = 0x0000000A00000003ull;
constexpr u64 kFourthId = 0x0000000A00000004ull;

// A list shorter than n comes back whole, so a comparison then fails on its content and no
// iterator is moved before the beginning. Tail({12, 20, 23, 1}, 2) gives {23, 1}. The cast to long
// keeps the iterator offset signed.
States Tail(const States& all, size_t n) { return all.size() < n ? all : States(all.end() - long(n), all.end()); }

// Puts the first eight id bytes together with byte 0 lowest: the loop runs from byte 7 down to
// byte 0 and shifts what it has up each time. Bytes 01 02 followed by six zeros give 0x0201. The
// test i-- > 0 compares before it decrements, so the unsigned index is 7 to 0 inside the body.
u64 Word(const lkSecurityId& id) {
    u64 w = 0;
    for (u32 i = 8; i-- > 0;) w = (w << 8) | id.getBytes()[i];
    return w;
}

// A payload of one word.
struct SWord final : ISessionSerializable {
    explicit SWord(u32 v) : value(v) {}
    bool Serialize(ISessionSerializer& s) override { return s.SerializeUInt32(value); }
    u32 value;
};

// The SDK's own peer session on a network object of the test: it asks to
// join with whatever join data the test writes, and notes what it is told.
struct SRawPeer {
    // The order matters: the network object is initialised before the session is built on it, and
    // the listener knows its session before it is added and can be called.
    SRawPeer() {
        net = std::make_unique<lkNetImpl>();
        lkNetConfig config;
        config.port = sessiontest::FreeUdpPort();
        config.localAddrs.append(nettest::Loopback());
        net->init(config);
        session = std::make_unique<lkSession>(nullptr, net.get());
        listener.session = session.get();
        session->addListener(&listener);
    }
    // Takes things down in the reverse order. The listener is a member that outlives the session's
    // reset, and the session goes before the network object whose raw pointer it was given.
    ~SRawPeer() {
        session->removeListener(&listener);
        session.reset();
        net->shutdown();
    }
    // The session key is registered under the session id before the join is started. An info
    // without a usable host address gives false without calling join, though the key has been
    // registered by then.
    bool Join(const CSessionMatchMakingInfo& info, lkBitBuffer* data) {
        lkReference<lkCommonAddr> host;
        info.GetHostAddress(host, net.get());
        net->getSocketRouter()->getSecurityKeyMap()->registerKey(info.GetSessionId(), info.GetSessionKey());
        return host && session->join(host, info.GetSessionId(), info.GetSessionKey(), data);
    }
    std::unique_ptr<lkNetImpl> net;
    std::unique_ptr<lkSession> session;
    sessiontest::RecordingListener listener;
};

class JoinHandler : public CSessionWorld {
protected:
    // Host and joiners with every player listed everywhere.
    void Form(size_t count, u32 open = 4, u32 reserved = 0) {
        ASSERT_NO_FATAL_FAILURE(Host(Device(0), open, reserved));
        // Joiners come one at a time, and each must be listed everywhere before the next starts:
        // with i = 1 the wait is for two players. This keeps the order of the joins, and so of the
        // desk's requests, the same from run to run.
        for (size_t i = 1; i < count; ++i) {
            ASSERT_NO_FATAL_FAILURE(Join(Device(i), Device(0), open, reserved));
            ASSERT_TRUE(AllListed(u32(i + 1))) << "joiner " << i;
        }
    }
    // A raw peer's connections closed before its network object goes.
    void Drop(SRawPeer& peer) {
        // leave only starts the closing. finishLeave is called again on each round until the
        // registry holds no connection, with 1000 as the limit of the wait.
        peer.session->leave();
        RunUntil([&] {
            peer.session->finishLeave();
            return peer.net->getConnectionRegistry().getConnections().getCount() == 0;
        }, 1000);
        // The list holds a raw pointer to the peer's network object, which dies with the peer at
        // the end of the caller's scope. Clearing empties the whole list, so this suits one raw
        // peer at a time.
        others.clear();
    }
    const CLobbyDesk::SRequest* LastOf(u8 task) const {
        for (auto it = desk.requests.rbegin(); it != desk.requests.rend(); ++it)
            if (it->task == task) return &*it;
        return nullptr;
    }
    // The refusal a joining handler got: its error, and its way back to 1.
    void ExpectRefused(CDevice& joiner) {
        // Waits for a count of exactly one error, so the handler must not have posted another
        // since the log was last cleared.
        CSessionJoinHandler& j = joiner.handler();
        ASSERT_TRUE(RunUntil([&] { return events.Count(&j, SessionEvents::kError) == 1; }));
        const auto errors = events.Of(&j, SessionEvents::kError);
        EXPECT_EQ(errors[0].action, 2u);
        EXPECT_EQ(errors[0].errorState, u32(ESESSIONSTATE_JOINING));
        EXPECT_EQ(errors[0].text, "Session FAILED during \"join\" (2) action");
        ASSERT_TRUE(InState(joiner, ESESSIONSTATE_OFFLINE));
        // The way goes from 7 straight to 20, so the states 8 to 12 of an established session are
        // not entered. 21 and 22, which a leaving host passes through for its delete, are missing
        // too.
        EXPECT_EQ(Tail(events.States(&j), 4), (States{7, 20, 23, 1}));
    }
};

// ---- publish, join, establish, leave ----

TEST_F(JoinHandler, AHostPublishesReportsItselfAndDeletesItsSessionOnLeaving) {
    CDevice& host = Add("Hana", kHostId);
    CSessionJoinHandler& h = host.handler();
    EXPECT_EQ(h.GetState(), ESESSIONSTATE_OFFLINE);
    ASSERT_NO_FATAL_FAILURE(Host(host));
    // States 2 and 3 belong to publishing; a joiner's list goes from 1 directly to 6.
    EXPECT_EQ(events.States(&h), (States{0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_TRUE(h.IsHost());
    // A copy, because leaving resets the handler's id to the default one and the delete request is
    // compared with the published id after that.
    const lkSecurityId published = h.GetSessionID().getId();
    EXPECT_EQ(IdBytes(published), CLobbyDesk::CreatedId(1));
    EXPECT_EQ(h.GetSessionInfo().GetSessionId(), published);
    // The key the host published is the one its network now holds.
    lkSecurityKey key;
    ASSERT_TRUE(host.net->getSocketRouter()->getSecurityKeyMap()->getKey(published, key));
    EXPECT_EQ(key, h.GetSessionInfo().GetSessionKey());

    // Established events are logged under the session information as their sender, so the lookup
    // uses its address and not the handler's.
    const auto established = events.Of(&h.GetSessionInfo(), SessionEvents::kEstablished);
    ASSERT_EQ(established.size(), 1u);
    EXPECT_EQ(established[0].handlerId, 12345u);
    EXPECT_EQ(established[0].sessionWord, Word(published));
    EXPECT_EQ(established[0].sessionName, "room");
    // The host gets a join event for itself, with the first place of its first group.
    const auto joins = events.Of(&h, SessionEvents::kPeerJoin);
    ASSERT_EQ(joins.size(), 1u);
    EXPECT_EQ(joins[0].playerId, kHostId);
    EXPECT_EQ(joins[0].playerName, "Hana");
    EXPECT_TRUE(joins[0].playerConnected);
    EXPECT_TRUE(joins[0].hasSlot);
    EXPECT_EQ(joins[0].slot, 0u);

    // The reports to the lobby may still be under way when the host is up, so the test waits for
    // the third request before it reads any by index. Task 1 carries the information, 6 the id and
    // a player, 12 the id, the player count and the information.
    ASSERT_TRUE(RunUntil([&] { return desk.requests.size() >= 3; }));
    ASSERT_EQ(desk.Tasks(), (std::vector<u8>{1, 6, 12}));
    EXPECT_EQ(desk.requests[0].payload, CLobbyDesk::Sent(1, InfoWire(h.GetSessionInfo())));
    EXPECT_EQ(desk.requests[1].payload, CLobbyDesk::Sent(6, Wire().blob(IdBytes(published)).u64(kHostId)));
    EXPECT_EQ(desk.requests[2].payload,
              CLobbyDesk::Sent(12, Wire().blob(IdBytes(published)).u32(1).append(InfoWire(h.GetSessionInfo()))));

    h.Leave();
    ASSERT_TRUE(InState(host, ESESSIONSTATE_OFFLINE));
    // 21 and 22 lie between 20 and 23 because this handler had a published session to delete. The
    // request that goes with them, task 3, carries nothing but the session id.
    EXPECT_EQ(Tail(events.States(&h), 6), (States{12, 20, 21, 22, 23, 1}));
    EXPECT_EQ(desk.requests.back().payload, CLobbyDesk::Sent(3, Wire().blob(IdBytes(published))));
    EXPECT_FALSE(h.IsHost());
    EXPECT_EQ(h.GetPeers().Count(), 0u);
    EXPECT_FALSE(h.HasLocalPlayer());
    EXPECT_EQ(h.GetSessionInfo().GetSessionId(), lkSecurityId()) << "the reset restores the default id";
    EXPECT_EQ(h.GetSessionInfo().GetSessionKey(), lkSecurityKey());
    EXPECT_EQ(h.GetSlotGroups().m_count, 0u);
    EXPECT_EQ(h.GetSdkSessionState(), 0u);

    // Back in 1, the handler starts again.
    ASSERT_NO_FATAL_FAILURE(Host(host));
    // The desk goes on counting its sessions, so the second one has another id, which shows that
    // nothing of the first was used again.
    EXPECT_EQ(IdBytes(h.GetSessionID().getId()), CLobbyDesk::CreatedId(2));
}

TEST_F(JoinHandler, AJoinerIsAdmittedAndBothSidesListEachOther) {
    CDevice& host = Add("Hana", kHostId);
    // The 2 is the user index the joiner announces; it is read back below from the joiner's own
    // record.
    CDevice& joiner = Add("Jo", kJoinerId, 2);
    ASSERT_NO_FATAL_FAILURE(Form(2));
    CSessionJoinHandler& h = host.handler();
    CSessionJoinHandler& j = joiner.handler();
    EXPECT_EQ(events.States(&j), (States{0, 1, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_FALSE(j.IsHost());
    EXPECT_EQ(j.GetSessionID(), h.GetSessionID()) << "the joiner takes the published id";
    EXPECT_TRUE(j.IsGatherDone());
    // Two join events on each side, one for the device's own player and one for the other. They
    // are waited for separately, as Form has only checked the lists.
    ASSERT_TRUE(RunUntil([&] {
        return events.Count(&h, SessionEvents::kPeerJoin) == 2 && events.Count(&j, SessionEvents::kPeerJoin) == 2;
    }));
    EXPECT_EQ(events.Count(&j, SessionEvents::kEstablished), 0u) << "posted with the information, not the handler";
    EXPECT_EQ(events.Count(&j.GetSessionInfo(), SessionEvents::kEstablished), 1u);

    // Each lists the other with the place its own groups gave, and its own
    // record carries the announced user index.
    SSessionPlayer seen;
    ASSERT_TRUE(SessionPlayers::FindByUserId(h.GetPeers(), seen, CCorventUserID(kJoinerId)));
    EXPECT_STREQ(seen.m_name.c_str(), "Jo");
    EXPECT_FALSE(seen.m_hasAnnouncedIndex) << "a greeting's index is not stored";
    EXPECT_EQ(SSessionPlayer::GetRole(seen), SESSION_PLAYER_ROLE_REMOTE);
    // The same variable is filled anew by each lookup, so the checks after a call are about that
    // player alone: here the joiner itself, then the host as the joiner sees it.
    ASSERT_TRUE(j.FindPeer(seen));
    EXPECT_EQ(seen.m_userId.m_uId, kJoinerId);
    EXPECT_TRUE(seen.m_hasAnnouncedIndex);
    EXPECT_EQ(seen.m_announcedIndex, 2u);
    EXPECT_EQ(SSessionPlayer::GetRole(seen), SESSION_PLAYER_ROLE_LOCAL);
    ASSERT_TRUE(j.FindHostPeer(seen));
    EXPECT_EQ(seen.m_userId.m_uId, kHostId);
    EXPECT_EQ(h.GetSlotGroups().m_groups[0].m_members, 2u);
    EXPECT_EQ(j.GetSlotGroups().m_groups[0].m_members, 2u);

    // Only the host reports the joiner to the lobby.
    ASSERT_TRUE(RunUntil([&] { return desk.requests.size() >= 5; }));
    EXPECT_EQ(desk.Tasks(), (std::vector<u8>{1, 6, 12, 6, 12}));
    const Bytes id = IdBytes(h.GetSessionID().getId());
    EXPECT_EQ(desk.requests[3].payload, CLobbyDesk::Sent(6, Wire().blob(id).u64(kJoinerId)));
    EXPECT_EQ(desk.requests[4].payload, CLobbyDesk::Sent(12, Wire().blob(id).u32(2).append(InfoWire(h.GetSessionInfo()))));
    // Both devices send to the same desk, so a report by the joiner would show up as a sixth
    // request. The extra frames give it the time to arrive.
    Frames(20);
    EXPECT_EQ(desk.requests.size(), 5u);
}

TEST_F(JoinHandler, AJoinerThatLeavesGoesBackToOneAndTheHostReportsItGone) {
    CDevice& host = Add("Hana", kHostId);
    CDevice& joiner = Add("Jo", kJoinerId);
    ASSERT_NO_FATAL_FAILURE(Form(2));
    CSessionJoinHandler& h = host.handler();
    CSessionJoinHandler& j = joiner.handler();
    // The five requests of the forming must be in before the joiner leaves; otherwise indexes 5
    // and 6 below could be something other than the reports of the leave.
    ASSERT_TRUE(RunUntil([&] { return desk.requests.size() >= 5; }));
    const Bytes id = IdBytes(h.GetSessionID().getId());

    j.Leave();
    ASSERT_TRUE(InState(joiner, ESESSIONSTATE_OFFLINE));
    // Without 21 and 22, as only a host has a session to delete.
    EXPECT_EQ(Tail(events.States(&j), 4), (States{12, 20, 23, 1}));
    ASSERT_TRUE(RunUntil([&] { return events.Count(&h, SessionEvents::kPeerLeave) == 1; }));
    const auto left = events.Of(&h, SessionEvents::kPeerLeave);
    EXPECT_EQ(left[0].playerId, kJoinerId);
    EXPECT_EQ(left[0].playerName, "Jo");
    EXPECT_EQ(h.GetPeers().Count(), 1u);
    EXPECT_EQ(h.GetSlotGroups().m_groups[0].m_members, 1u) << "the place is free again";
    // Two more requests follow the leave: task 7 names the player that went, then task 12 repeats
    // the session information with the count down from 2 to 1.
    ASSERT_TRUE(RunUntil([&] { return desk.requests.size() >= 7; }));
    EXPECT_EQ(desk.requests[5].payload, CLobbyDesk::Sent(7, Wire().blob(id).u64(kJoinerId)));
    EXPECT_EQ(desk.requests[6].payload, CLobbyDesk::Sent(12, Wire().blob(id).u32(1).append(InfoWire(h.GetSessionInfo()))));
    EXPECT_EQ(h.GetState(), ESESSIONSTATE_TICKING);
    EXPECT_EQ(desk.Tasks().back(), 12) << "a joiner deletes nothing";
}

TEST_F(JoinHandler, APlayerWhoseReplyComesAgainRejoinsWithAFreshPlace) {
    CDevice& host = Add("Hana", kHostId);
    CDevice& joiner = Add("Jo", kJoinerId);
    // Two open places and no reserved one, so host and joiner fill the session. A rejoin that
    // asked for a new place before returning the old one would find none left.
    ASSERT_NO_FATAL_FAILURE(Form(2, 2, 0));
    CSessionJoinHandler& h = host.handler();
    ASSERT_TRUE(RunUntil([&] { return events.Count(&h, SessionEvents::kPeerJoin) == 2; }));
    ASSERT_TRUE(RunUntil([&] { return desk.requests.size() >= 5; }));
    EXPECT_EQ(h.GetSlotGroups().m_groups[0].m_members, 2u) << "both places taken";

    // The joiner's device answers a greeting again, as it does after it
    // lost and regained its connection while still listed.
    SSessionPlayer own;
    ASSERT_TRUE(joiner.handler().FindPeer(own));
    // The reply is built from the joiner's own record, so the host finds a player it already lists
    // under the same user id.
    const CSessionPlayerDetails details(own);
    lkReference<lkMessage> again = lkMakeReference<lkMessage>(u8(SESSION_MESSAGE_PLAYER_REPLY), false);
    lkReference<lkBitBuffer> bits;
    again->getBitBuffer(bits);
    ASSERT_TRUE(details.write(*bits));
    lkReference<lkConnection> toHost;
    joiner.session().getHostConnection(toHost);
    // Sent over the joiner's existing connection to the host; no new join request is made.
    ASSERT_TRUE(joiner.session().sendTo(toHost, again, true));
    ASSERT_TRUE(RunUntil([&] { return events.Count(&h, SessionEvents::kPeerRejoin) == 1; }));
    const auto rejoin = events.Of(&h, SessionEvents::kPeerRejoin);
    EXPECT_EQ(rejoin[0].playerId, kJoinerId);
    EXPECT_TRUE(rejoin[0].playerConnected);
    EXPECT_EQ(rejoin[0].slot, 0u);
    EXPECT_EQ(events.Count(&h, SessionEvents::kPeerJoin), 2u) << "a rejoin instead of a join";
    EXPECT_EQ(h.GetPeers().Count(), 2u);
    EXPECT_EQ(h.GetSlotGroups().m_groups[0].m_members, 2u) << "the old place was given back first";
    Frames(20);
    EXPECT_EQ(desk.requests.size(), 5u) << "a rejoin is not reported";
}

TEST_F(JoinHandler, ALobbyThatRefusesThePublishOrTheDeleteStillEndsInOne) {
    CDevice& host = Add("Hana", kHostId);
    CSessionJoinHandler& h = host.handler();
    // The create is refused: the publish fails and nothing is hosted.
    desk.refuseWith = LK_ACCESS_DENIED;
    // Start answers true although the lobby will refuse: it only sets the work going, and the
    // refusal comes later as an error event.
    ASSERT_TRUE(host.Start(host.HostInfo(), 4, 0));
    ASSERT_TRUE(RunUntil([&] { return events.Count(&h, SessionEvents::kError) == 1; }));
    auto errors = events.Of(&h, SessionEvents::kError);
    EXPECT_EQ(errors[0].text, "Session FAILED during \"create/publish\" (1) action");
    EXPECT_EQ(errors[0].action, 1u);
    EXPECT_EQ(errors[0].errorState, u32(ESESSIONSTATE_PUBLISHING));
    ASSERT_TRUE(InState(host, ESESSIONSTATE_OFFLINE));
    // The failure leads from 3 to 20 and, with no session to delete, past 21 and 22. The desk has
    // therefore seen the create request and nothing else.
    EXPECT_EQ(events.States(&h), (States{0, 1, 2, 3, 20, 23, 1})) << "not host yet: no delete";
    EXPECT_EQ(desk.Tasks(), (std::vector<u8>{1}));

    // Published, then the delete is refused: the handler still resets.
    desk.refuseWith = 0;
    // Clears the error of the first half, so that the count of zero at the end speaks for the
    // delete alone.
    events.Clear();
    ASSERT_NO_FATAL_FAILURE(Host(host));
    // Set once hosting has succeeded, so the create gets through and the delete meets the refusal.
    desk.refuseWith = LK_ACCESS_DENIED;
    h.Leave();
    ASSERT_TRUE(InState(host, ESESSIONSTATE_OFFLINE));
    EXPECT_EQ(Tail(events.States(&h), 6), (States{12, 20, 21, 22, 23, 1}));
    EXPECT_EQ(desk.requests.back().task, 3);
    EXPECT_EQ(events.Count(&h, SessionEvents::kError), 0u) << "a failed delete is no session failure";
    EXPECT_FALSE(h.IsHost());
}

// ---- join requests ----

TEST(JoinDecision, EveryReasonOfTheHostsAnswer) {
    // In spite of its name this lets only id 77 take a reserved place; the cases use 9 for a
    // player that does not qualify.
    struct SAllowAll final : ISessionReservedPlaces {
        u32 MayTakeReservedPlace(const u32*, const CCorventUserID& id) override { return id.m_uId == 77 ? 1 : 0; }
    } reserved;
    // Fills the groups from index 0 and counts them. The last two numbers of a group are its
    // places and how many are taken: {0, 1, 2, 1} has one of two places free, {1, 2, 1, 1} is a
    // full group of one.
    const auto groups = [](std::vector<SSessionSlotGroup> list) {
        SSessionSlotGroups g;
        for (const auto& x : list) g.m_groups[g.m_count++] = x;
        return g;
    };
    const SSessionSlotGroups open2 = groups({{0, 1, 2, 1}});
    const SSessionSlotGroups openFull = groups({{0, 1, 2, 2}});
    const SSessionSlotGroups openFullReserved = groups({{0, 1, 2, 2}, {1, 2, 1, 0}});
    const SSessionSlotGroups bothFull = groups({{0, 1, 2, 2}, {1, 2, 1, 1}});
    const SSessionSlotGroups none;
    // A reason of 0 admits. With both groups full the answer depends on the player: 77 gets 10 and
    // 9 gets 7, so qualifying is decided before the reserved group's free places count. A missing
    // group gives 10 without that question.
    struct SCase {
        const char* what;
        u32 version, places;
        u64 id;
        bool host;
        u32 players;
        const SSessionSlotGroups* groups;
        bool provider;
        int truncateTo;  // bits of the request kept; -1 all
        u16 reason;
    } const cases[] = {
        {"admitted to an open place", 5, 1, 9, true, 1, &open2, true, -1, 0},
        {"a request cut short", 5, 1, 9, true, 1, &open2, true, 40, 2},
        {"another version", 4, 1, 9, true, 1, &open2, true, -1, 3},
        {"two places", 5, 2, 9, true, 1, &open2, true, -1, 5},
        {"no places at all", 5, 0, 9, true, 1, &open2, true, -1, 5},
        {"not the host", 5, 1, 9, false, 1, &open2, true, -1, 6},
        {"twelve players", 5, 1, 9, true, 12, &open2, true, -1, 9},
        {"no groups", 5, 1, 9, true, 1, &none, true, -1, 10},
        {"open full, no reserved group", 5, 1, 9, true, 2, &openFull, true, -1, 10},
        {"open full, reserved free, not qualified", 5, 1, 9, true, 2, &openFullReserved, true, -1, 7},
        {"open full, reserved free, qualified", 5, 1, 77, true, 2, &openFullReserved, true, -1, 0},
        {"open full, reserved free, no provider", 5, 1, 77, true, 2, &openFullReserved, false, -1, 7},
        {"both full, qualified", 5, 1, 77, true, 3, &bothFull, true, -1, 10},
        {"both full, not qualified", 5, 1, 9, true, 3, &bothFull, true, -1, 7},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        CSessionJoinRequest request(CCorventUserID(c.id), 0, c.places, "Ann");
        // The constructor takes no version, so the case's own is put in before the request is
        // written.
        request.m_version = c.version;
        lkBitBuffer written(0, false);
        ASSERT_TRUE(request.write(written));
        // The length is in bits, not bytes. The short case keeps 40 bits, which end before the
        // request does, so reading fails and the answer is 2 whatever the state says.
        const u32 bits = c.truncateTo < 0 ? written.getBitSize() : u32(c.truncateTo);
        lkBitBuffer arrived(written.getData(), bits, true);
        const u32 key = 12345;
        SSessionPlaceState state;
        state.m_isHost = c.host;
        state.m_playerCount = c.players;
        state.m_groups = c.groups;
        // Without a provider nobody qualifies: even 77 is then answered with 7.
        state.m_reserved = c.provider ? &reserved : nullptr;
        state.m_handlerKey = &key;
        CCorventUserID requester;
        EXPECT_EQ(DecideSessionJoin(arrived, state, &requester), c.reason);
        // The requester is filled in for refusals too, once the request has been read. A request
        // cut short has no id to rely on, so it is left out.
        if (c.reason != 2) {
            EXPECT_EQ(requester.m_uId, c.id);
        }
    }
}

TEST_F(JoinHandler, TheHostRefusesRequestsItCannotTakeAndSaysWhy) {
    CDevice& host = Add("Hana", kHostId);
    // The host takes the only place itself, so the session is full for all four cases. The first
    // three still get their own reasons, which shows that the request is checked before the places
    // are.
    ASSERT_NO_FATAL_FAILURE(Host(host, 1, 0));
    const CSessionMatchMakingInfo info = host.handler().GetSessionInfo();
    struct SCase {
        const char* what;
        u32 version, places;
        int bits;  // -1 all
        u16 reason;
    } const cases[] = {
        {"a request cut short", 5, 1, 20, 2},
        {"version 6", 6, 1, -1, 3},
        {"three places", 5, 3, -1, 5},
        {"no place is left", 5, 1, -1, 10},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new peer for each case, as each is refused once and the listener's count of rejections
        // has to start at zero.
        SRawPeer peer;
        others.push_back(peer.net.get());
        CSessionJoinRequest request(CCorventUserID(kJoinerId), 0, c.places, "Raw");
        request.m_version = c.version;
        lkBitBuffer written(0, false);
        ASSERT_TRUE(request.write(written));
        lkBitBuffer data(written.getData(), c.bits < 0 ? written.getBitSize() : u32(c.bits), true);
        ASSERT_TRUE(peer.Join(info, &data));
        ASSERT_TRUE(RunUntil([&] { return peer.listener.count("rejected") == 1; }));
        // The reply is dereferenced below, so a rejection without one has to stop the test here.
        ASSERT_TRUE(peer.listener.rejectReply);
        u16 reason = 0;
        ASSERT_TRUE(CSessionListenerAdapter::ReadRefusalReason(*peer.listener.rejectReply, reason));
        EXPECT_EQ(reason, c.reason);
        Drop(peer);
    }
    EXPECT_EQ(host.handler().GetState(), ESESSIONSTATE_TICKING) << "refusals leave the session as it is";
    EXPECT_EQ(host.handler().GetPeers().Count(), 1u);
}

TEST_F(JoinHandler, AJoinerTheHostRefusesFailsItsJoinAndGoesBackToOne) {
    CDevice& host = Add("Hana", kHostId);
    CDevice& joiner = Add("Jo", kJoinerId);
    ASSERT_NO_FATAL_FAILURE(Host(host, 1, 0));
    // The joiner's own setting of four places does not help it: the host's single, taken place
    // decides.
    ASSERT_TRUE(joiner.Start(host.handler().GetSessionInfo(), 4, 0));
    ASSERT_NO_FATAL_FAILURE(ExpectRefused(joiner));
    EXPECT_EQ(host.handler().GetPeers().Count(), 1u);
}

// ---- places ----

TEST_F(JoinHandler, WithoutAReservedGroupTheFourthOfThreePlacesIsRefusedWithTen) {
    // The lowest four bits of the ids give the names P1 to P4.
    for (u64 id : {kHostId, kJoinerId, kThirdId, kFourthId}) Add("P" + std::to_string(id & 0xF), id);
    // The host counts as one of the three, so two joiners fill the open group.
    ASSERT_NO_FATAL_FAILURE(Form(3, 3, 0));
    EXPECT_EQ(Device(0).handler().GetSlotGroupFlags(), 1u);
    ASSERT_TRUE(Device(3).Start(Device(0).handler().GetSessionInfo(), 3, 0));
    ASSERT_NO_FATAL_FAILURE(ExpectRefused(Device(3)));
    EXPECT_EQ(Device(0).places.asked.size(), 0u) << "no reserved group: nobody is asked";
}

TEST_F(JoinHandler, AFourthThatDoesNotQualifyIsRefusedWithSevenWhileTheReservedPlaceStaysFree) {
    for (u64 id : {kHostId, kJoinerId, kThirdId, kFourthId}) Add("P" + std::to_string(id & 0xF), id);
    ASSERT_NO_FATAL_FAILURE(Form(3, 3, 1));
    CSessionJoinHandler& h = Device(0).handler();
    // 3 where the session without a reserved group has 1: the second group adds its own bit, 2.
    EXPECT_EQ(h.GetSlotGroupFlags(), 3u);
    // A raw peer, because it keeps the host's reply and the reason can be read from it.
    SRawPeer peer;
    others.push_back(peer.net.get());
    CSessionJoinRequest request(CCorventUserID(kFourthId), 0, 1, "Four");
    lkBitBuffer data(0, false);
    ASSERT_TRUE(request.write(data));
    ASSERT_TRUE(peer.Join(h.GetSessionInfo(), &data));
    ASSERT_TRUE(RunUntil([&] { return peer.listener.count("rejected") == 1; }));
    u16 reason = 0;
    ASSERT_TRUE(CSessionListenerAdapter::ReadRefusalReason(*peer.listener.rejectReply, reason));
    EXPECT_EQ(reason, 7u);
    // back() on an empty list is undefined, so this has to be fatal. The entry pairs the host's
    // handler key with the id of the player that asked.
    ASSERT_FALSE(Device(0).places.asked.empty());
    EXPECT_EQ(Device(0).places.asked.back(), (std::pair<u32, u64>{12345, kFourthId}));
    EXPECT_EQ(h.GetSlotGroups().m_groups[0].m_members, 3u);
    EXPECT_EQ(h.GetSlotGroups().m_groups[1].m_members, 0u) << "the reserved place stays free";
    Drop(peer);
}

TEST_F(JoinHandler, AQualifiedJoinerTakesTheReservedPlace) {
    CDevice& host = Add("Hana", kHostId);
    CDevice& friendly = Add("Fay", kJoinerId);
    CDevice& other = Add("Oz", kThirdId);
    host.places.allowed = {kJoinerId};
    // Each device places the players by its own groups: on the joiner the
    // host is the one that qualifies.
    friendly.places.allowed = {kHostId};
    // One place of each kind. The host is not in its own allowed list, so it can only take the
    // open one and leaves the reserved one for the joiner.
    ASSERT_NO_FATAL_FAILURE(Host(host, 1, 1));
    CSessionJoinHandler& h = host.handler();
    EXPECT_EQ(h.GetSlotGroups().m_groups[0].m_members, 1u) << "the host takes the open place";
    ASSERT_NO_FATAL_FAILURE(Join(friendly, host, 1, 1));
    ASSERT_TRUE(AllListed(2));
    SSessionPlayer seen;
    ASSERT_TRUE(SessionPlayers::FindByUserId(h.GetPeers(), seen, CCorventUserID(kJoinerId)));
    EXPECT_TRUE(seen.m_hasSlot);
    EXPECT_EQ(seen.m_slot, 1u) << "the reserved group";
    EXPECT_EQ(h.GetSlotGroups().m_groups[1].m_members, 1u);
    // Both groups full now.
    ASSERT_TRUE(other.Start(h.GetSessionInfo(), 1, 1));
    // Oz is on no allowed list and finds both groups full; in the decision cases above such a
    // request is answered with 7.
    ASSERT_NO_FATAL_FAILURE(ExpectRefused(other));
}

}  // namespace
