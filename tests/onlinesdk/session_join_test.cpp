// Joining a session between real peers on 127.0.0.1: the host's admission
// through its handler, refusals and their reasons, three peers agreeing on
// one member list, queued joiners, a member that cannot be reached, member
// data and the host's member list. Where a host must say something no real
// host says, a bare network object of the test's own plays it and answers
// over its registry connection.
#include "session_util.h"

#include "online/sdk/foundation/lk_bit_buffer.h"
#include "online/sdk/foundation/lk_byte_packer.h"
#include "online/sdk/foundation/lk_common_addr.h"
#include "online/sdk/foundation/lk_security_id.h"
#include "online/sdk/net/lk_socket_router.h"
#include "online/sdk/net/secure/lk_security_key_map.h"
#include "online/sdk/net/session/lk_session.h"
#include "online/sdk/net/session/lk_session_messages.h"
#include "online/sdk/net/startup/lk_net_impl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace {

using sessiontest::PeerRig;
using sessiontest::RecordingListener;
using Events = std::vector<std::string>;

// Fills the id with consecutive bytes starting at the seed, so Id(5) is 5, 6, 7 and so on,
// wrapping past 255. The same seed gives an equal id each time, and different seeds differ from
// the first byte on, which lets tests compare ids by rebuilding them.
lkSecurityId Id(uint8_t seed) {
    uint8_t bytes[lkSecurityId::kSize];
    for (uint32_t i = 0; i < sizeof bytes; ++i) bytes[i] = uint8_t(seed + i);
    return lkSecurityId(bytes);
}

// Starts at three times the seed, so Key(1) runs 3, 4, 5 while Id(1) runs 1, 2, 3. An id and the
// key paired with it therefore do not start with the same byte for the seeds used here.
lkSecurityKey Key(uint8_t seed) {
    uint8_t bytes[lkSecurityKey::kSize];
    for (uint32_t i = 0; i < sizeof bytes; ++i) bytes[i] = uint8_t(seed * 3 + i);
    return lkSecurityKey(bytes);
}

// Adds the pair to one peer's key map only; a test chooses which peers know a pair by which nets
// it passes. A failed ASSERT returns from this helper alone, so the calling test runs on with the
// failure recorded.
void RegisterKey(lkNetImpl& net, const lkSecurityId& id, const lkSecurityKey& key) {
    ASSERT_NE(net.getSocketRouter(), nullptr);
    ASSERT_TRUE(net.getSocketRouter()->getSecurityKeyMap()->registerKey(id, key));
}

// A join-data or reason buffer holding one 16-bit value.
std::unique_ptr<lkBitBuffer> Value16(uint16_t value) {
    auto buffer = std::make_unique<lkBitBuffer>();
    // Low byte first, matching Read16: 0x5A17 is written as 0x17, 0x5A.
    const uint8_t bytes[2] = {uint8_t(value), uint8_t(value >> 8)};
    buffer->writeBits(bytes, 16);
    return buffer;
}

// Returns 0 to 65535, or -1 when fewer than 16 bits are left, so a missing value cannot be
// mistaken for a real one. It reads from the buffer's current position, so a caller that shares
// the buffer has to set that position first.
int Read16(lkBitBuffer& bits) {
    uint8_t bytes[2] = {};
    if (!bits.readBits(bytes, 16)) return -1;
    return bytes[0] | bytes[1] << 8;
}

// The application's admission: notes each joiner's 16-bit join data and
// answers as told, writing its reason when it refuses.
class Handler : public lkSessionHandler {
public:
    // A reason of -1 writes nothing into the reply, so a refusal can be tested with and without a
    // payload.
    explicit Handler(bool admit, int reason = -1) : admit(admit), reason(reason) {}
    bool acceptJoin(const lkReference<lkBitBuffer>& request, lkBitBuffer& reply) override {
        // Noted before the decision, so refused joiners count too. The size of seenData is thus
        // the number of times the session consulted the handler, and its order is the order in
        // which requests were taken up.
        seenData.push_back(Read16(*request));
        if (!admit && reason >= 0) {
            const uint8_t bytes[2] = {uint8_t(reason), uint8_t(reason >> 8)};
            reply.writeBits(bytes, 16);
        }
        return admit;
    }
    // Public so that a test can change the answer between two joins on the same host.
    bool admit;
    int reason;
    std::vector<int> seenData;
};

// Reads the host's 16-bit reason when told of a refusal.
class ReasonReader : public lkSessionListener {
public:
    // Reading moves the shared reply's position. Two of these on one session see the same reason
    // only if the position is put back between listeners, which is what HandlerOutcomes checks.
    void onJoinRejected(const lkReference<lkBitBuffer>& reply) override { reasons.push_back(Read16(*reply)); }
    std::vector<int> reasons;
};

// Sits on a registry and notes the session messages that arrive, with the
// connection each came on; consumes them when it is the only receiver.
class Tap : public lkDispatchInterceptor {
public:
    explicit Tap(bool consume) : consume(consume) {}
    bool interceptMessage(const lkDispatchedMessage& dispatched) override {
        lkReference<lkMessage> message;
        dispatched.getMessage(message);
        // Anything that is not a session message is passed on unrecorded, even by a consuming tap,
        // so other traffic on the registry is not disturbed.
        if (!message || !lkIsSessionMessageType(message->getType())) return false;
        lkReference<lkConnection> connection;
        dispatched.getConnection(connection);
        // The three vectors grow together, so one index names a message, its type and its
        // connection. The stored references let a test inspect a message, or answer over its
        // connection, long after dispatch.
        types.push_back(message->getType());
        messages.push_back(message);
        from.push_back(connection);
        return consume;
    }
    size_t count(uint8_t type) const {
        size_t n = 0;
        // The comparison adds 1 for a match and 0 otherwise.
        for (uint8_t t : types) n += t == type;
        return n;
    }
    int lastIndexOf(uint8_t type) const {
        // The index is tested before it is decremented, so the unsigned counter stops at zero
        // without wrapping and an empty tap gives -1.
        for (size_t i = types.size(); i-- > 0;)
            if (types[i] == type) return int(i);
        return -1;
    }
    bool consume;
    std::vector<uint8_t> types;
    std::vector<lkReference<lkMessage>> messages;
    std::vector<lkReference<lkConnection>> from;
};

// The address set of member i's connection at the session.
lkReference<lkCommonAddr> MemberAddr(lkSession& session, uint32_t i) {
    lkReference<lkConnection> connection;
    session.getMemberConnection(connection, i);
    lkReference<lkCommonAddr> set;
    if (connection) connection->getCommonAddr(set);
    return set;
}

// Does no range check: i has to be below getMemberCount().
uint32_t MemberKey(lkSession& session, uint32_t i) { return session.getMembers()[i]->getMembershipKey(); }

// Checks the list by position as well as by content: {0, 2} demands peer 0 first and peer 2
// second. Members are identified by comparing address sets, since the sessions on different peers
// hold different connection objects for the same member. The count is checked first so that no
// index runs past the list.
void ExpectMembers(lkSession& session, PeerRig& rig, std::initializer_list<size_t> peers) {
    ASSERT_EQ(session.getMemberCount(), peers.size());
    uint32_t i = 0;
    for (size_t peer : peers) {
        const lkReference<lkCommonAddr> set = MemberAddr(session, i);
        ASSERT_TRUE(set) << i;
        EXPECT_TRUE(*set == *rig.addr(peer)) << "member " << i << " should be peer " << peer;
        ++i;
    }
}

// A session on one peer with its listener, created with a handler.
struct Peer {
    Peer(PeerRig& rig, size_t index, lkSessionHandler* handler = nullptr)
        : session(handler, rig.netPtr(index)), listener(&session) {
        session.addListener(&listener);
    }
    // Runs before either member is destroyed, so the listener is taken off while both still exist.
    // Listeners a test adds by itself are not covered and need their own removal.
    ~Peer() { session.removeListener(&listener); }
    lkSession session;
    RecordingListener listener;
};

// True only if every listed session is ready at the same moment; one that was ready and fell back
// to synchronising makes it false again.
bool Ready(std::initializer_list<lkSession*> sessions) {
    for (lkSession* s : sessions)
        if (s->getState() != LK_SESSION_READY) return false;
    return true;
}

// One round of the given peers only, waiting a few milliseconds on their
// sockets; the others hear nothing meanwhile.
void PumpSome(PeerRig& rig, std::initializer_list<size_t> peers) {
    // Built afresh on each call from the sockets the chosen nets hold now; a net without a socket
    // is still pumped but not waited on.
    std::vector<pollfd> fds;
    for (size_t i : peers) {
        rig.net(i).receive();
        rig.net(i).dispatch();
        rig.net(i).update();
        if (rig.net(i).getConfig().socket) fds.push_back({rig.net(i).getConfig().socket->getHandle(), POLLIN, 0});
    }
    // Only a wait of at most 2 ms that ends early when data arrives. The result is not needed,
    // because the next round's receive() reads whatever came. A loop of 1000 such rounds therefore
    // waits about two seconds at most.
    poll(fds.data(), fds.size(), 2);
}

// Hosts on peer 0 with the pair (Id(1), Key(1)), known to every peer.
void Host(PeerRig& rig, Peer& host) {
    for (size_t i = 0; i < rig.size(); ++i) RegisterKey(rig.net(i), Id(1), Key(1));
    ASSERT_TRUE(host.session.join(rig.hostAddr(0), Id(1), Key(1), nullptr));
    ASSERT_TRUE(rig.pumpUntil([&] { return host.session.getState() == LK_SESSION_READY; }));
    host.listener.clear();
}

// --- admission ----------------------------------------------------------

TEST(SessionJoin, AdmittedJoinerSeesTheWholeJoinInOrderAndBothHoldOneList) {
    PeerRig rig(2);
    Handler handler(true);
    Peer host(rig, 0, &handler);
    Host(rig, host);
    Peer joiner(rig, 1);

    const auto data = Value16(0x5A17);
    ASSERT_TRUE(joiner.session.join(rig.addr(0), Id(1), Key(1), data.get()));
    ASSERT_TRUE(rig.pumpUntil([&] { return Ready({&host.session, &joiner.session}); }));
    // A few more rounds after both are ready, so that a late or repeated notification would turn
    // up in the exact event list below.
    rig.pump(5);

    EXPECT_EQ(handler.seenData, std::vector<int>{0x5A17});
    // The reply listed only the host: the join completes while it is read.
    EXPECT_EQ(joiner.listener.events,
              (Events{"state 0>1", "state 1>2", "accepted", "state 2>3", "state 3>4", "joined", "state 4>5"}));
    EXPECT_EQ(host.listener.count("memberJoined"), 1u);
    ASSERT_EQ(host.listener.joinedConnections.size(), 1u);
    lkReference<lkCommonAddr> joinedAddr;
    host.listener.joinedConnections[0]->getCommonAddr(joinedAddr);
    EXPECT_TRUE(*joinedAddr == *rig.addr(1));

    ExpectMembers(host.session, rig, {0, 1});
    ExpectMembers(joiner.session, rig, {0, 1});
    EXPECT_EQ(joiner.session.getLocalMemberIndex(), 1u);
    // The key weights each member's address hash by its place, counted from 1, modulo 2^32. With
    // hashes 10 and 20 it is 10 + 2 * 20 = 50, while the reverse order would give 20 + 2 * 10 =
    // 40. Equal keys thus show agreement on the order as well as on the members.
    const uint32_t key = rig.addr(0)->getHash() + 2 * rig.addr(1)->getHash();
    for (lkSession* s : {&host.session, &joiner.session})
        for (uint32_t i = 0; i < 2; ++i) EXPECT_EQ(MemberKey(*s, i), key);

    // Joined with the host's own pair: nothing to register.
    EXPECT_FALSE(joiner.session.isKeyRegistered());
    EXPECT_EQ(joiner.session.getSessionSecurityId(), Id(1));
    // Once the join is finished the host must hold no joining connection, or it would still count
    // the join as in progress.
    lkReference<lkConnection> joining;
    host.session.getJoiningConnection(joining);
    EXPECT_FALSE(joining);
}

// Each case gets a fresh rig, so no connection or queued request carries over from the one before.
TEST(SessionJoin, HandlerOutcomes) {
    struct Case {
        const char* name;
        bool withHandler;
        bool admit;
        int reason;  // written by a refusing handler; -1 writes nothing
    };
    const Case cases[] = {
        {"no handler admits", false, true, -1},
        {"handler admits", true, true, 0x1234},
        {"handler refuses with a reason", true, false, 0xBEEF},
        {"handler refuses with nothing", true, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PeerRig rig(2);
        // Built even for the case that does not pass it to the host; its seenData then has to stay
        // empty.
        Handler handler(c.admit, c.reason);
        Peer host(rig, 0, c.withHandler ? &handler : nullptr);
        Host(rig, host);
        Peer joiner(rig, 1);
        // Each listener reads the reason from its start.
        ReasonReader first;
        ReasonReader second;
        // Both are told after the joiner's own recording listener, which keeps a reference to the
        // same reply. If the session did not reset the position for each of them, the second would
        // read past the reason and note -1.
        joiner.session.addListener(&first);
        joiner.session.addListener(&second);
        const auto data = Value16(7);
        ASSERT_TRUE(joiner.session.join(rig.addr(0), Id(1), Key(1), data.get()));
        // Either outcome ends the wait, so a wrong one fails on the checks below and not by
        // running out of rounds.
        ASSERT_TRUE(rig.pumpUntil([&] {
            return Ready({&host.session, &joiner.session}) || joiner.listener.count("rejected") > 0;
        }));
        rig.pump(5);
        EXPECT_EQ(handler.seenData.size(), c.withHandler ? 1u : 0u);

        if (c.admit) {
            // These listeners are declared after the joiner and so are destroyed before it. They
            // have to come off by hand on this path as well as on the refusal path, or the session
            // would keep pointers to dead objects.
            joiner.session.removeListener(&first);
            joiner.session.removeListener(&second);
            EXPECT_EQ(joiner.listener.count("accepted"), 1u);
            EXPECT_EQ(joiner.listener.count("rejected"), 0u);
            EXPECT_EQ(host.session.getMemberCount(), 2u);
            continue;
        }
        // A refusal goes straight from requested (2) back to idle (0), with the listener told
        // before the state changes. There is no "accepted" and no "failed".
        EXPECT_EQ(joiner.listener.events, (Events{"state 0>1", "state 1>2", "rejected", "state 2>0"}));
        EXPECT_EQ(joiner.session.getState(), LK_SESSION_IDLE);
        EXPECT_EQ(joiner.session.getMemberCount(), 0u);
        ASSERT_TRUE(joiner.listener.rejectReply);
        // The listener was given the reply just after the accepted bit.
        EXPECT_EQ(joiner.listener.rejectReadPosition, 2u);
        // The reply is shared with the other listeners, which have moved its position. Bits 0 and
        // 1 come before the reason, so reading resumes at bit 2.
        joiner.listener.rejectReply->setReadPosition(2);
        joiner.session.removeListener(&first);
        joiner.session.removeListener(&second);
        if (c.reason >= 0) {
            EXPECT_EQ(Read16(*joiner.listener.rejectReply), c.reason);
            EXPECT_EQ(first.reasons, std::vector<int>{c.reason});
            EXPECT_EQ(second.reasons, std::vector<int>{c.reason});
        } else {
            // Nothing but the padding of the last byte follows.
            EXPECT_LE(joiner.listener.rejectReply->getBitSize(), 8u);
        }

        // The host is untouched and free for the next joiner; the refused
        // peer's connection stays open.
        EXPECT_EQ(host.session.getState(), LK_SESSION_READY);
        EXPECT_EQ(host.session.getMemberCount(), 1u);
        lkReference<lkConnection> joining;
        host.session.getJoiningConnection(joining);
        EXPECT_FALSE(joining);
        // A refusal is not reported to the host's own listener, neither as a join nor as a change
        // of state.
        EXPECT_TRUE(host.listener.events.empty());
    }
}

TEST(SessionJoin, ARefusedPeerCanAskAgainAndBeAdmitted) {
    PeerRig rig(2);
    Handler handler(false, 1);
    Peer host(rig, 0, &handler);
    Host(rig, host);
    Peer joiner(rig, 1);
    ASSERT_TRUE(joiner.session.join(rig.addr(0), Id(1), Key(1), nullptr));
    ASSERT_TRUE(rig.pumpUntil([&] { return joiner.listener.count("rejected") == 1; }));
    ASSERT_EQ(joiner.session.getState(), LK_SESSION_IDLE);

    // Same host, same handler and the same connection partner: only the answer changes, so the
    // second join shows that the refusal left nothing behind on either side.
    handler.admit = true;
    rig.pump(3);
    ASSERT_TRUE(joiner.session.join(rig.addr(0), Id(1), Key(1), nullptr));
    ASSERT_TRUE(rig.pumpUntil([&] { return Ready({&host.session, &joiner.session}); }));
    // Asked once for each request; the earlier refusal is not remembered as the answer.
    EXPECT_EQ(handler.seenData.size(), 2u);
    ExpectMembers(host.session, rig, {0, 1});
}

// A member that asks to join again is not answered: the host keeps
// hearing of its connection and reports nobody new.
TEST(SessionJoin, AJoinRequestFromAMemberIsIgnored) {
    PeerRig rig(2);
    Handler handler(true);
    Peer host(rig, 0, &handler);
    Host(rig, host);
    Peer joiner(rig, 1);
    ASSERT_TRUE(joiner.session.join(rig.addr(0), Id(1), Key(1), nullptr));
    ASSERT_TRUE(rig.pumpUntil([&] { return Ready({&host.session, &joiner.session}); }));
    rig.pump(5);
    host.listener.clear();
    joiner.listener.clear();

    // If the host did take up the request, the handler would now be asked a second time and would
    // refuse. Both would show: seenData would grow to 2 and the joiner would hear "rejected".
    handler.admit = false;
    lkReference<lkMessage> request;
    ASSERT_TRUE(lkSessionJoinRequest::build(request, nullptr));
    lkReference<lkConnection> toHost;
    joiner.session.getHostConnection(toHost);
    ASSERT_TRUE(joiner.session.sendTo(toHost, request, true));
    rig.pump(30);
    EXPECT_EQ(handler.seenData.size(), 1u);
    EXPECT_TRUE(host.listener.events.empty());
    EXPECT_TRUE(joiner.listener.events.empty());

    // The joiner's departure still reaches the host.
    joiner.session.leave();
    // finishLeave() is called again each round because leaving needs traffic to complete. The test
    // waits for both ends: the host reporting the departure and the joiner returning to idle.
    ASSERT_TRUE(rig.pumpUntil([&] {
        joiner.session.finishLeave();
        return host.listener.count("memberLeft") == 1 && joiner.session.getState() == LK_SESSION_IDLE;
    }));
    EXPECT_EQ(host.session.getMemberCount(), 1u);
}

// --- three peers ---------------------------------------------------------

TEST(SessionJoin, ThreePeersAgreeOnOneListAndTheSessionPairIsLearnt) {
    PeerRig rig(3);
    Peer host(rig, 0);
    // The host's session pair is known only to the host; the joiners ask
    // with a pair of their own and learn the session's from the reply.
    RegisterKey(rig.net(0), Id(1), Key(1));
    // The host has to know the pair Id(2) as well, since the joiners use it to open their
    // connections to the host.
    for (size_t i = 0; i < 3; ++i) RegisterKey(rig.net(i), Id(2), Key(2));
    ASSERT_TRUE(host.session.join(rig.hostAddr(0), Id(1), Key(1), nullptr));
    ASSERT_TRUE(rig.pumpUntil([&] { return host.session.getState() == LK_SESSION_READY; }));

    Peer second(rig, 1);
    ASSERT_TRUE(second.session.join(rig.addr(0), Id(2), Key(2), nullptr));
    ASSERT_TRUE(rig.pumpUntil([&] { return Ready({&host.session, &second.session}); }));
    // True here and false in the two-peer test above, because this joiner asked with Id(2) and was
    // handed a different pair, which its session then registered.
    EXPECT_TRUE(second.session.isKeyRegistered());
    EXPECT_EQ(second.session.getSessionSecurityId(), Id(1));
    EXPECT_EQ(second.session.getSessionSecurityKey(), Key(1));
    lkSecurityKey learnt;
    // The test never gave Id(1) to peer 1, so finding it in that peer's map proves it came with
    // the reply.
    EXPECT_TRUE(rig.net(1).getSocketRouter()->getSecurityKeyMap()->getKey(Id(1), learnt));
    EXPECT_EQ(learnt, Key(1));

    host.listener.clear();
    second.listener.clear();
    Peer third(rig, 2);
    ASSERT_TRUE(third.session.join(rig.addr(0), Id(2), Key(2), nullptr));
    // The host and the second member each report the newcomer on their own, so both notifications
    // are awaited along with the three ready states.
    ASSERT_TRUE(rig.pumpUntil([&] {
        return Ready({&host.session, &second.session, &third.session}) &&
               host.listener.count("memberJoined") == 1 && second.listener.count("memberJoined") == 1;
    }));
    rig.pump(10);

    // The third peer connected to the second with the learnt session pair.
    EXPECT_EQ(third.listener.events,
              (Events{"state 0>1", "state 1>2", "accepted", "state 2>3", "state 3>4", "joined", "state 4>5"}));
    EXPECT_TRUE(third.session.isKeyRegistered());
    // The weighting carries on with the third member: h0 + 2 * h1 + 3 * h2. A peer still holding
    // the two-member list would have h0 + 2 * h1 and could not agree.
    const uint32_t key = rig.addr(0)->getHash() + 2 * rig.addr(1)->getHash() + 3 * rig.addr(2)->getHash();
    for (lkSession* s : {&host.session, &second.session, &third.session}) {
        ExpectMembers(*s, rig, {0, 1, 2});
        for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(MemberKey(*s, i), key);
    }
    EXPECT_EQ(third.session.getLocalMemberIndex(), 2u);
    // The second member first holds the newcomer and the host's old data.
    EXPECT_EQ(second.listener.events, (Events{"state 5>4", "state 4>5", "memberJoined"}));
    EXPECT_EQ(host.listener.count("memberJoined"), 1u);
    for (RecordingListener* l : {&host.listener, &second.listener}) {
        ASSERT_FALSE(l->joinedConnections.empty());
        lkReference<lkCommonAddr> set;
        l->joinedConnections.back()->getCommonAddr(set);
        EXPECT_TRUE(*set == *rig.addr(2));
    }
}

TEST(SessionJoin, JoinRequestsWhileAJoinIsInProgressAreAnsweredInArrivalOrder) {
    PeerRig rig(4);
    Handler handler(true);
    Peer host(rig, 0, &handler);
    Host(rig, host);
    // Sees each request before the session does.
    Tap arrivals(false);
    // Interceptors are offered messages in the order they were added. The session is taken off and
    // put back behind the tap; in front, it would consume the join requests and the tap would
    // count none. The tap returns false, so the session still handles each one.
    rig.net(0).getConnectionRegistry().removeInterceptor(&host.session);
    rig.net(0).getConnectionRegistry().addInterceptor(&arrivals);
    rig.net(0).getConnectionRegistry().addInterceptor(&host.session);

    std::vector<std::unique_ptr<Peer>> joiners;
    std::vector<std::unique_ptr<lkBitBuffer>> data;
    for (size_t i = 1; i <= 3; ++i) {
        joiners.push_back(std::make_unique<Peer>(rig, i));
        data.push_back(Value16(uint16_t(0xA0 + i)));
    }
    // The first is admitted, then hears nothing while the others ask, so
    // that its join stays in progress.
    ASSERT_TRUE(joiners[0]->session.join(rig.addr(0), Id(1), Key(1), data[0].get()));
    // Peer 1 is pumped only until its request is sent. The next loop leaves it out, so the host
    // reads the request and admits it while the reply lies unread on peer 1's socket.
    for (int round = 0; round < 1000 && joiners[0]->session.getState() != LK_SESSION_JOIN_REQUESTED; ++round)
        PumpSome(rig, {0, 1});
    for (int round = 0; round < 1000 && handler.seenData.size() < 1; ++round) PumpSome(rig, {0, 2, 3});
    ASSERT_EQ(handler.seenData.size(), 1u);
    lkReference<lkConnection> admitted;
    host.session.getJoiningConnection(admitted);
    EXPECT_TRUE(admitted);
    // The second request goes out only after the first is seen in the queue. Sent together, the
    // two could arrive in either order and the sequence expected below would not be fixed.
    for (size_t i = 1; i <= 2; ++i) {
        ASSERT_TRUE(joiners[i]->session.join(rig.addr(0), Id(1), Key(1), data[i].get()));
        for (int round = 0; round < 1000 && host.session.getJoinQueueCount() < i; ++round) PumpSome(rig, {0, 2, 3});
        ASSERT_EQ(host.session.getJoinQueueCount(), i);
    }
    // Requests are queued without asking the handler; it is consulted only when a request's turn
    // comes.
    EXPECT_EQ(handler.seenData.size(), 1u);

    // All peers run again, so the first joiner reads its reply, completes, and the queue drains
    // one join after another.
    ASSERT_TRUE(rig.pumpUntil([&] {
        for (auto& j : joiners)
            if (j->session.getState() != LK_SESSION_READY) return false;
        return host.session.getState() == LK_SESSION_READY && host.session.getMemberCount() == 4 &&
               host.listener.count("memberJoined") == 3;
    }, 3000));
    // The tap is destroyed before the rig, so it has to leave the registry here.
    rig.net(0).getConnectionRegistry().removeInterceptor(&arrivals);

    EXPECT_EQ(host.session.getJoinQueueCount(), 0u);
    EXPECT_EQ(handler.seenData, (std::vector<int>{0xA1, 0xA2, 0xA3}));
    // Three requests for three joins: the queued peers were served from their first request and
    // did not have to send another.
    ASSERT_EQ(arrivals.count(LK_SESSION_MSG_JOIN_REQUEST), 3u);
    ExpectMembers(host.session, rig, {0, 1, 2, 3});
    for (auto& j : joiners) ExpectMembers(j->session, rig, {0, 1, 2, 3});
}

// A queued joiner that goes is dropped from the queue; an admitted one that
// goes frees the host for the next.
TEST(SessionJoin, JoinersLostWhileQueuedOrAdmitted) {
    for (const bool admittedLeaves : {false, true}) {
        SCOPED_TRACE(admittedLeaves ? "the admitted joiner leaves" : "the queued joiner leaves");
        PeerRig rig(3);
        Handler handler(true);
        Peer host(rig, 0, &handler);
        Host(rig, host);
        Peer a(rig, 1);
        Peer b(rig, 2);
        const auto dataA = Value16(0xA);
        const auto dataB = Value16(0xB);
        ASSERT_TRUE(a.session.join(rig.addr(0), Id(1), Key(1), dataA.get()));
        // As in the test above, a is pumped only until its request is sent and then left silent,
        // which keeps its join in progress while b is queued.
        for (int round = 0; round < 1000 && a.session.getState() != LK_SESSION_JOIN_REQUESTED; ++round)
            PumpSome(rig, {0, 1});
        for (int round = 0; round < 1000 && handler.seenData.size() < 1; ++round) PumpSome(rig, {0, 2});
        ASSERT_TRUE(b.session.join(rig.addr(0), Id(1), Key(1), dataB.get()));
        for (int round = 0; round < 1000 && host.session.getJoinQueueCount() < 1; ++round) PumpSome(rig, {0, 2});
        ASSERT_EQ(host.session.getJoinQueueCount(), 1u);

        Peer& leaving = admittedLeaves ? a : b;
        Peer& staying = admittedLeaves ? b : a;
        leaving.session.leave();
        // Only the leaving peer and the host, until the host has seen it go.
        const size_t leavingPeer = admittedLeaves ? 1 : 2;
        // The sign of departure differs. When a leaves, b's request is taken up and seenData
        // becomes {0xA, 0xB}. When b leaves, the queue empties with the handler not asked again,
        // which the check of seenData below confirms.
        const auto gone = [&] {
            // The host takes up the queued request once the admitted joiner is gone.
            if (admittedLeaves) return handler.seenData.size() == 2;
            return host.session.getJoinQueueCount() == 0;
        };
        for (int round = 0; round < 3000 && !gone(); ++round) {
            leaving.session.finishLeave();
            // The staying peer is left out on purpose. If a were pumped while b leaves, a could
            // finish its join and b would be taken up from the queue before the host saw it go.
            PumpSome(rig, {0, leavingPeer});
        }
        ASSERT_TRUE(gone());
        ASSERT_TRUE(rig.pumpUntil([&] {
            leaving.session.finishLeave();
            // Exactly one "memberJoined" is expected in both cases: the joiner that left never
            // became a member, so only the one that stayed is reported.
            return leaving.session.getState() == LK_SESSION_IDLE && Ready({&host.session, &staying.session}) &&
                   host.session.getMemberCount() == 2 && host.listener.count("memberJoined") == 1;
        }, 3000));
        rig.pump(10);
        EXPECT_EQ(host.session.getJoinQueueCount(), 0u);
        EXPECT_EQ(handler.seenData, admittedLeaves ? (std::vector<int>{0xA, 0xB}) : (std::vector<int>{0xA}));
        ExpectMembers(host.session, rig, {0, admittedLeaves ? size_t(2) : size_t(1)});
        ExpectMembers(staying.session, rig, {0, admittedLeaves ? size_t(2) : size_t(1)});
        lkReference<lkConnection> joining;
        host.session.getJoiningConnection(joining);
        EXPECT_FALSE(joining);
    }
}

TEST(SessionJoin, AJoinerThatCannotReachOneMemberFails) {
    PeerRig rig(3);
    Peer host(rig, 0);
    Host(rig, host);
    Peer member(rig, 1);
    ASSERT_TRUE(member.session.join(rig.addr(0), Id(1), Key(1), nullptr));
    ASSERT_TRUE(rig.pumpUntil([&] { return Ready({&host.session, &member.session}); }));

    // From now on the member's peer is silent: nothing reads its socket.
    Peer joiner(rig, 2);
    ASSERT_TRUE(joiner.session.join(rig.addr(0), Id(1), Key(1), nullptr));
    // Peer 1 is left out, so the joiner gets the host's reply but cannot complete its connection
    // to the second listed member.
    for (int i = 0; i < 1000 && joiner.session.getState() != LK_SESSION_CONNECTING_MEMBERS; ++i) PumpSome(rig, {0, 2});
    ASSERT_EQ(joiner.session.getState(), LK_SESSION_CONNECTING_MEMBERS);
    EXPECT_EQ(joiner.session.getPendingConnectionCount(), 1u);
    EXPECT_EQ(joiner.session.getMemberCount(), 2u);  // the host, and the member being reached
    joiner.listener.clear();
    for (int i = 0; i < 400 && joiner.session.getState() != LK_SESSION_IDLE; ++i) {
        // Moves the test clock 0.3 on per round, up to 400 * 0.3 = 120 in all, so the connection
        // attempt runs out without the test waiting that long.
        nettest::Advance(0.3);
        PumpSome(rig, {0, 2});
    }
    // One unreachable member fails the whole join, although the host had accepted it. The list
    // ends with "failed": the return to idle shows in getState() but is not among the events. The
    // checks after it make sure that no member and no pending connection is left over.
    EXPECT_EQ(joiner.listener.events, (Events{"state 3>7", "failed"}));
    EXPECT_EQ(joiner.session.getState(), LK_SESSION_IDLE);
    EXPECT_EQ(joiner.session.getMemberCount(), 0u);
    EXPECT_EQ(joiner.session.getPendingConnectionCount(), 0u);
}

// --- member data ----------------------------------------------------------

lkReference<lkMessage> MemberData(uint32_t key) {
    lkReference<lkSessionData> data(new lkSessionData());
    lkBitBuffer scratch;
    uint8_t bytes[4];
    lkStoreUInt32LE(bytes, key);
    scratch.writeBits(bytes, 32);
    // The key begins at bit 1, after one leading bit. Read from bit 0, it would come out shifted
    // by one place.
    scratch.setReadPosition(1);
    const lkReference<lkBitBuffer> in(new lkBitBuffer(scratch));
    // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that returns
    // void.
    EXPECT_TRUE(data->deserialize(in));
    lkReference<lkMessage> message;
    lkSessionMemberData::build(message, data);
    return message;
}

// Injects member data through the joiner's real connection and watches only the host. The joiner's
// own session is unaware of the keys sent in its name, so the disagreement exists on the host
// alone.
TEST(SessionJoin, MemberDataFromAMemberIsEvaluatedEvenWhenUnchanged) {
    PeerRig rig(2);
    Peer host(rig, 0);
    Host(rig, host);
    Peer joiner(rig, 1);
    ASSERT_TRUE(joiner.session.join(rig.addr(0), Id(1), Key(1), nullptr));
    ASSERT_TRUE(rig.pumpUntil([&] { return Ready({&host.session, &joiner.session}); }));
    rig.pump(5);
    const uint32_t agreed = MemberKey(host.session, 0);
    lkReference<lkConnection> toHost;
    joiner.session.getHostConnection(toHost);

    struct Case {
        const char* name;
        lkReference<lkMessage> message;
        uint32_t keyAfter;
        Events events;
    };
    // The right type with no key in it, so reading it has to fail and leave the stored key as it
    // was.
    lkReference<lkMessage> empty(new lkMessage(LK_SESSION_MSG_MEMBER_DATA, false));
    // The cases share one rig and build on each other, so their order matters. With an agreed key
    // of 50, the host holds 50 for the joiner, then 51, still 51 after the unreadable message, and
    // 50 again at the end.
    const Case cases[] = {
        {"unchanged data notifies nothing", MemberData(agreed), agreed, {}},
        {"other data splits the session", MemberData(agreed + 1), agreed + 1, {"state 5>4"}},
        {"unreadable data is ignored", empty, agreed + 1, {}},
        {"agreeing data makes it ready", MemberData(agreed), agreed, {"state 4>5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.listener.clear();
        ASSERT_TRUE(joiner.session.sendTo(toHost, c.message, true));
        // For the first and third case the key already has its expected value, so this wait may
        // end before the message arrives. The rounds that follow deliver it, and the key is then
        // checked once more.
        ASSERT_TRUE(rig.pumpUntil([&] { return MemberKey(host.session, 1) == c.keyAfter; }));
        rig.pump(10);
        EXPECT_EQ(MemberKey(host.session, 1), c.keyAfter);
        EXPECT_EQ(host.listener.events, c.events);
    }
}

// A host whose members disagree holds a request until they agree again.
TEST(SessionJoin, ARequestWhileTheHostSynchronisesWaitsForReady) {
    PeerRig rig(3);
    Handler handler(true);
    Peer host(rig, 0, &handler);
    Host(rig, host);
    Peer member(rig, 1);
    ASSERT_TRUE(member.session.join(rig.addr(0), Id(1), Key(1), nullptr));
    ASSERT_TRUE(rig.pumpUntil([&] { return Ready({&host.session, &member.session}); }));
    rig.pump(5);
    const uint32_t agreed = MemberKey(host.session, 0);
    lkReference<lkConnection> toHost;
    member.session.getHostConnection(toHost);

    // A key that differs by one is enough to take the host out of ready while its member list
    // stays the same.
    ASSERT_TRUE(member.session.sendTo(toHost, MemberData(agreed + 1), true));
    ASSERT_TRUE(rig.pumpUntil([&] { return host.session.getState() == LK_SESSION_SYNCHRONISING; }));

    Peer joiner(rig, 2);
    ASSERT_TRUE(joiner.session.join(rig.addr(0), Id(1), Key(1), nullptr));
    ASSERT_TRUE(rig.pumpUntil([&] { return host.session.getJoinQueueCount() == 1; }));
    rig.pump(10);
    // Ten further rounds have passed and the handler has still not been asked about the joiner, so
    // the request is being held and not decided early.
    EXPECT_EQ(handler.seenData.size(), 1u);  // the member's own join only
    EXPECT_EQ(joiner.session.getState(), LK_SESSION_JOIN_REQUESTED);

    // Restoring the agreed key is the only change made here; the joiner does not ask again, so its
    // admission has to come from the queued request.
    ASSERT_TRUE(member.session.sendTo(toHost, MemberData(agreed), true));
    ASSERT_TRUE(rig.pumpUntil([&] {
        return Ready({&host.session, &member.session, &joiner.session}) && host.session.getMemberCount() == 3;
    }));
    EXPECT_EQ(handler.seenData.size(), 2u);
    EXPECT_EQ(host.session.getJoinQueueCount(), 0u);
}

// --- member list ----------------------------------------------------------

TEST(SessionJoin, MemberListFromTheHost) {
    PeerRig rig(3);
    Peer host(rig, 0);
    Host(rig, host);
    Peer second(rig, 1);
    ASSERT_TRUE(second.session.join(rig.addr(0), Id(1), Key(1), nullptr));
    ASSERT_TRUE(rig.pumpUntil([&] { return Ready({&host.session, &second.session}); }));
    Peer third(rig, 2);
    ASSERT_TRUE(third.session.join(rig.addr(0), Id(1), Key(1), nullptr));
    ASSERT_TRUE(rig.pumpUntil([&] {
        // Each member is waited for by its own count of newcomers: the host has seen two, the
        // second member one. Without this, a late notification could mix with the events of the
        // cases below.
        return Ready({&host.session, &second.session, &third.session}) && third.session.getMemberCount() == 3 &&
               host.listener.count("memberJoined") == 2 && second.listener.count("memberJoined") == 1;
    }));
    rig.pump(5);

    lkReference<lkConnection> hostToThird;
    host.session.getMemberConnection(hostToThird, 2);
    lkReference<lkConnection> secondToThird;
    // The third's connection to an ordinary member, used below to send a valid list from somebody
    // who is not the host.
    second.session.getMemberConnection(secondToThird, 2);
    const auto list = [&](std::initializer_list<lkReference<lkCommonAddr>> sets) {
        lkArray<lkReference<lkCommonAddr>> array;
        for (const auto& set : sets) array.append(set);
        lkReference<lkMessage> message;
        EXPECT_TRUE(lkSessionMemberList::build(message, array));
        return message;
    };
    lkArray<lkAddr> strangerLocals;
    strangerLocals.append(lkAddr("127.0.0.1:9"));
    // An address set that belongs to none of the three peers, so no member can match it.
    const lkReference<lkCommonAddr> nobody(new lkCommonAddr(strangerLocals, lkAddr(), LK_NAT_OPEN));
    lkReference<lkMessage> cut(new lkMessage(LK_SESSION_MSG_MEMBER_LIST, false));
    {
        lkReference<lkBitBuffer> bits;
        cut->getBitBuffer(bits);
        const uint8_t count[4] = {3, 0, 0, 0};
        // The count promises three sets and the message ends there, so reading fails at the first
        // one.
        bits->writeBits(count, 32);  // no sets follow
    }

    struct Case {
        const char* name;
        lkReference<lkConnection> via;
        lkReference<lkMessage> message;
        Events events;
        uint32_t membersAfter;
    };
    // All cases act on the same third session, so the one that removes a member comes last. In the
    // stranger case the list also leaves out the second peer, yet the count stays 3: a list with
    // an unknown entry is reported as a mismatch and no part of it is applied.
    const Case cases[] = {
        {"everyone listed", hostToThird, list({rig.addr(0), rig.addr(1), rig.addr(2)}), {}, 3},
        {"a stranger listed", hostToThird, list({rig.addr(0), nobody}), {"mismatch"}, 3},
        {"an unreadable list", hostToThird, cut, {}, 3},
        {"not from the host", secondToThird, list({rig.addr(0), rig.addr(2)}), {}, 3},
        // The host still counts the second, so the third stays synchronising.
        {"the second left out", hostToThird, list({rig.addr(0), rig.addr(2)}), {"state 5>4", "memberLeft"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        third.listener.clear();
        ASSERT_TRUE(c.via->send(c.message, true));
        // The result is not asserted, because a case that expects no events can never meet the
        // condition. Such a case just runs its 30 rounds to give a wrong reaction time to appear;
        // the others stop as soon as something is reported.
        rig.pumpUntil([&] { return third.session.getMemberCount() == c.membersAfter && !third.listener.events.empty(); },
                      c.events.empty() ? 30 : 1000);
        rig.pump(10);
        EXPECT_EQ(third.session.getMemberCount(), c.membersAfter);
        // What the third member was told, leaving aside the agreement's
        // passing states.
        Events told;
        // Searching backwards from position 0 can match only at the start, so this tests whether
        // the entry begins with "state".
        for (const auto& e : third.listener.events)
            if (e == "mismatch" || e == "memberLeft" || e.rfind("state", 0) == 0) told.push_back(e);
        EXPECT_EQ(told, c.events);
    }
    ExpectMembers(third.session, rig, {0, 2});
}

// --- replies no real host sends -------------------------------------------

// A peer whose network object answers the joiner itself.
struct ScriptedHost {
    // The tap consumes the session messages and no session runs on this net, so the joiner hears
    // only what the test sends. The registry holds the tap's address, which is why the destructor
    // takes it off again.
    explicit ScriptedHost(PeerRig& rig, size_t index) : net(rig.net(index)), tap(true) {
        net.getConnectionRegistry().addInterceptor(&tap);
    }
    ~ScriptedHost() { net.getConnectionRegistry().removeInterceptor(&tap); }
    // The connection of the first session message received, or null before there is one. Tests
    // wait for the join request before they use it.
    lkReference<lkConnection> joiner() const { return tap.from.empty() ? nullptr : tap.from[0]; }
    lkNetImpl& net;
    Tap tap;
};

// Builds an accepting reply with any pair and any list of address sets, whether or not they fit
// the joiner's real situation.
lkReference<lkMessage> Accepted(const lkSecurityId& id, const lkSecurityKey& key,
                                std::initializer_list<lkReference<lkCommonAddr>> sets) {
    lkArray<lkReference<lkCommonAddr>> array;
    for (const auto& set : sets) array.append(set);
    lkReference<lkMessage> message;
    EXPECT_TRUE(lkSessionJoinReply::buildAccepted(message, id, key, array));
    return message;
}

TEST(SessionJoin, RepliesFromOtherPeersOrAtOtherTimesAreIgnored) {
    PeerRig rig(3);
    for (size_t i = 0; i < 3; ++i) RegisterKey(rig.net(i), Id(1), Key(1));
    ScriptedHost host(rig, 0);
    Peer joiner(rig, 1);
    Tap late(false);  // behind the session: never offered the session's types
    ASSERT_TRUE(joiner.session.join(rig.addr(0), Id(1), Key(1), nullptr));
    // Added after the session, so it is offered only what the session lets through. If it stays
    // empty, the session consumed even the messages it ignored.
    rig.net(1).getConnectionRegistry().addInterceptor(&late);
    ASSERT_TRUE(rig.pumpUntil([&] { return host.tap.count(LK_SESSION_MSG_JOIN_REQUEST) == 1; }));
    ASSERT_EQ(joiner.session.getState(), LK_SESSION_JOIN_REQUESTED);

    // A third peer that is not the host answers, and asks to join.
    lkReference<lkConnection> stranger;
    rig.net(2).getConnectionRegistry().connect(stranger, rig.addr(1), Id(1));
    ASSERT_TRUE(stranger && stranger->connect());
    ASSERT_TRUE(rig.pumpUntil([&] { return stranger->getStatus() == LK_CONNECTION_CONNECTED; }));
    // Carries a pair and a list that differ from the real ones. If the joiner took it, "accepted"
    // would be recorded and Id(9) would be registered, and both are checked below.
    ASSERT_TRUE(stranger->send(Accepted(Id(9), Key(9), {rig.addr(2)}), true));
    lkReference<lkMessage> request;
    ASSERT_TRUE(lkSessionJoinRequest::build(request, nullptr));
    // The joiner is not a host, so this request must be ignored too, without disturbing its own
    // join.
    ASSERT_TRUE(stranger->send(request, true));
    rig.pump(30);
    EXPECT_EQ(joiner.session.getState(), LK_SESSION_JOIN_REQUESTED);
    EXPECT_EQ(joiner.listener.count("accepted"), 0u);
    EXPECT_FALSE(joiner.session.isKeyRegistered());
    EXPECT_TRUE(late.types.empty());

    // The host's own answer is taken, once.
    ASSERT_TRUE(host.joiner()->send(Accepted(Id(1), Key(1), {rig.addr(0)}), true));
    ASSERT_TRUE(rig.pumpUntil([&] { return joiner.listener.count("joined") == 1; }));
    // The count is taken before the same reply is sent again. A second acceptance would add events
    // or list the members twice; the list has to stay at two.
    const size_t events = joiner.listener.events.size();
    ASSERT_TRUE(host.joiner()->send(Accepted(Id(1), Key(1), {rig.addr(0)}), true));
    rig.pump(30);
    EXPECT_EQ(joiner.listener.events.size(), events);
    EXPECT_EQ(joiner.session.getMemberCount(), 2u);
    EXPECT_TRUE(late.types.empty());
    // The tap goes out of scope before the rig does, so it has to leave the registry first.
    rig.net(1).getConnectionRegistry().removeInterceptor(&late);
    stranger->close();
}

TEST(SessionJoin, ScriptedReplies) {
    struct Case {
        const char* name;
        int replyKind;  // 0 accepted with a new pair, 1 unreadable
        Events events;
    };
    const Case cases[] = {
        // The scripted host never sends its own data: the joiner stays
        // synchronising after joining.
        {"a new pair, listing only the host", 0, {"state 0>1", "state 1>2", "accepted", "state 2>3", "state 3>4", "joined"}},
        {"an unreadable reply", 1, {"state 0>1", "state 1>2", "state 2>0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PeerRig rig(2);
        for (size_t i = 0; i < 2; ++i) RegisterKey(rig.net(i), Id(1), Key(1));
        ScriptedHost host(rig, 0);
        Peer joiner(rig, 1);
        ASSERT_TRUE(joiner.session.join(rig.addr(0), Id(1), Key(1), nullptr));
        ASSERT_TRUE(rig.pumpUntil([&] { return host.tap.count(LK_SESSION_MSG_JOIN_REQUEST) == 1; }));

        lkReference<lkMessage> reply;
        if (c.replyKind == 0) {
            // Id(5) was not registered on either peer, so the joiner can only have it from this
            // reply.
            reply = Accepted(Id(5), Key(5), {rig.addr(0)});
        } else {
            reply = new lkMessage(LK_SESSION_MSG_JOIN_REPLY, false);
            lkReference<lkBitBuffer> bits;
            reply->getBitBuffer(bits);
            const uint8_t accepted[2] = {1, 0xFF};
            // Writes the 8 bits of the first byte and 4 of the second. The reply says yes but
            // breaks off inside the id, so the session has to give it up although the accepted bit
            // was set.
            bits->writeBits(accepted, 12);  // accepted, then 11 bits of the id
        }
        ASSERT_TRUE(host.joiner()->send(reply, true));
        // Waits for at least the expected number of events; the extra rounds then let any surplus
        // one arrive before the exact comparison.
        ASSERT_TRUE(rig.pumpUntil([&] { return joiner.listener.events.size() >= c.events.size(); }));
        rig.pump(10);
        EXPECT_EQ(joiner.listener.events, c.events);

        if (c.replyKind == 1) {
            EXPECT_EQ(joiner.session.getState(), LK_SESSION_IDLE);
            continue;
        }
        EXPECT_TRUE(joiner.session.isKeyRegistered());
        EXPECT_EQ(joiner.session.getSessionSecurityId(), Id(5));
        lkSecurityKey learnt;
        EXPECT_TRUE(rig.net(1).getSocketRouter()->getSecurityKeyMap()->getKey(Id(5), learnt));
        EXPECT_EQ(learnt, Key(5));
        // The joiner announced itself to the host: its key over [host, joiner].
        ASSERT_TRUE(rig.pumpUntil([&] { return host.tap.count(LK_SESSION_MSG_MEMBER_DATA) == 1; }));
        // The wait above guarantees one such message, so the index is not -1 when it is cast.
        lkReference<lkMessage> data = host.tap.messages[size_t(host.tap.lastIndexOf(LK_SESSION_MSG_MEMBER_DATA))];
        lkReference<lkBitBuffer> bits;
        data->getBitBuffer(bits);
        uint8_t expected[5] = {};
        const uint32_t key = rig.addr(0)->getHash() + 2 * rig.addr(1)->getHash();
        // Marker 0, then the key from bit 1.
        const uint64_t wire = uint64_t(key) << 1;
        for (int i = 0; i < 5; ++i) expected[i] = uint8_t(wire >> (8 * i));
        // Guards the comparison below, which reads five bytes straight from the buffer.
        ASSERT_GE(bits->getByteCount(), 5u);
        EXPECT_EQ(std::vector<uint8_t>(bits->getData(), bits->getData() + 5), std::vector<uint8_t>(expected, expected + 5));
    }
}

}  // namespace
