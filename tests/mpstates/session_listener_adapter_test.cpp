// The session listener adapter, the message interceptors and the join-request
// handler on real SDK sessions between peers on 127.0.0.1: what each SDK
// callback becomes, the refusal reason a host writes, and which messages
// the interceptors hand on.
#include "multiplayer/session/session_listener_adapter.h"

#include "tests/onlinesdk/session_util.h"

#include "online/sdk/foundation/lk_bit_buffer.h"
#include "online/sdk/net/session/lk_session.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using sessiontest::GameMessage;
using sessiontest::GameValue;
using sessiontest::LeaveAndFinish;
using sessiontest::PeerRig;
using sessiontest::RecordingInterceptor;
using Events = std::vector<std::string>;

// What the owner's delegates are told, in order, as text.
struct SOwner {
    // Writes "action 3/3" for a report without a reason and "action 2/1 reason 9" for one with it,
    // so a reason of 0 still differs from none. sources grows with action reports only, not with
    // the other events.
    void OnAction(const SSessionActionReport* r) {
        std::string e = "action " + std::to_string(r->m_uAction) + "/" + std::to_string(r->m_uOutcome);
        if (r->m_bHasReason) e += " reason " + std::to_string(r->m_uReason);
        events.push_back(e);
        sources.push_back(r->m_pSource);
    }
    void OnConnection(u32 event, const lkReference<lkConnection>& connection) {
        events.push_back("connection " + std::to_string(event));
        // The count is read before the copy below is stored, so it shows what is held during the
        // call itself. The stored copy then raises the count seen by later calls.
        countsDuringCall.push_back(connection ? connection->getReferenceCount() : 0);
        connections.push_back(connection);
    }
    void OnState(u32 previous, u32 next) {
        events.push_back("state " + std::to_string(previous) + ">" + std::to_string(next));
    }
    void OnRole(u32 clientFlag) { events.push_back("role " + std::to_string(clientFlag)); }
    void OnLoss() { events.push_back("lost"); }

    // The delegates keep a plain pointer to this object, so it has to stay in place for as long as
    // the adapter may call them.
    void Bind(CSessionListenerAdapter& adapter) {
        adapter.SetActionDelegate(CSessionListenerAdapter::ActionDelegate(this, &SOwner::OnAction));
        adapter.SetConnectionDelegate(CSessionListenerAdapter::ConnectionDelegate(this, &SOwner::OnConnection));
        adapter.SetStateDelegate(CSessionListenerAdapter::StateDelegate(this, &SOwner::OnState));
        adapter.SetRoleDelegate(CSessionListenerAdapter::RoleDelegate(this, &SOwner::OnRole));
        adapter.SetLossDelegate(CSessionListenerAdapter::LossDelegate(this, &SOwner::OnLoss));
    }
    size_t count(const std::string& e) const {
        size_t n = 0;
        for (const auto& x : events) n += x == e;
        return n;
    }

    Events events;
    std::vector<const CSessionActionSource*> sources;
    std::vector<lkReference<lkConnection>> connections;
    std::vector<u32> countsDuringCall;
};

// The host's decision as a join handler makes it: admit, or refuse with a
// reason written as the session layer writes one (type code 5, 16 bits), or
// refuse with nothing written.
struct SDecision {
    bool Decide(const lkReference<lkBitBuffer>& request, lkBitBuffer& reply) {
        ++asked;
        sawRequest = bool(request);
        if (admit) return true;
        if (reason) {
            reply.writeDataType(CSessionListenerAdapter::kReasonTypeCode);
            // Low byte first: 0xBEEF is written as EF, BE. The type code goes before the value,
            // because a type-checked buffer is read in that order.
            const u8 bytes[2] = {u8(*reason), u8(*reason >> 8)};
            reply.writeBits(bytes, 16);
        }
        return false;
    }
    bool admit = false;
    // Empty means a refusal that writes nothing into the reply, which is not the same as a reason
    // of 0. It is ignored when admit is true.
    std::optional<u16> reason;
    int asked = 0;
    bool sawRequest = false;
};

// A session on one peer with an adapter bound to an owner, and the
// join-request handler the session asks.
struct SPeer {
    // The session takes the address of requests, which is declared earlier and so already
    // constructed. The owner is bound before the adapter starts to listen, so that no early
    // callback is lost.
    SPeer(PeerRig& rig, size_t index) : session(&requests, rig.netPtr(index)) {
        owner.Bind(adapter);
        session.addListener(&adapter);
    }
    // Runs while the members still exist, so the session forgets the adapter before either is
    // destroyed.
    ~SPeer() { session.removeListener(&adapter); }
    CSessionJoinRequestHandler requests;
    CSessionListenerAdapter adapter;
    SOwner owner;
    lkSession session;
};

// True when the given sessions are all ready and each counts the same number of members. Waiting
// for both sides matters, as host and joiner get there in different frames.
bool Ready(std::initializer_list<lkSession*> sessions, u32 members) {
    for (lkSession* s : sessions)
        if (s->getState() != LK_SESSION_READY || s->getMemberCount() != members) return false;
    return true;
}

// A session hosts by joining the host address of its own peer, and is ready with itself as the one
// member. A failed ASSERT here leaves this helper but not the test that called it.
void Host(PeerRig& rig, SPeer& host) {
    ASSERT_TRUE(host.session.join(rig.hostAddr(0), lkSecurityId(), lkSecurityKey(), nullptr));
    ASSERT_TRUE(rig.pumpUntil([&] { return Ready({&host.session}, 1); }));
}

TEST(SessionListenerAdapter, AHostedAndAnAdmittedJoinReachTheDelegatesInTheSdksOrder) {
    PeerRig rig(2);
    SPeer host(rig, 0);
    SDecision decision;
    decision.admit = true;
    host.requests.Init(CSessionJoinRequestHandler::DecisionDelegate(&decision, &SDecision::Decide));
    Host(rig, host);
    // A host asks nobody for admission, so it has no "action 2" report and goes straight from
    // state 0 to 3. The joiner below passes states 1 and 2 first.
    EXPECT_EQ(host.owner.events, (Events{"role 0", "state 0>3", "state 3>5", "action 3/3"}));

    SPeer joiner(rig, 1);
    ASSERT_TRUE(joiner.session.join(rig.addr(0), lkSecurityId(), lkSecurityKey(), nullptr));
    ASSERT_TRUE(rig.pumpUntil([&] { return Ready({&host.session, &joiner.session}, 2); }));
    // A few more frames let late callbacks arrive, so the exact comparisons below would also catch
    // an event too many.
    rig.pump(3);

    EXPECT_EQ(decision.asked, 1);
    EXPECT_TRUE(decision.sawRequest);
    EXPECT_EQ(joiner.owner.events, (Events{"state 0>1", "state 1>2", "action 2/3", "state 2>3", "state 3>4",
                                           "action 3/3", "state 4>5"}));
    // Reports carry the source of the adapter that sent them, so an owner listening to several
    // sessions can tell them apart.
    for (const CSessionActionSource* s : joiner.owner.sources) EXPECT_EQ(s, joiner.adapter.GetSource());
    for (const CSessionActionSource* s : host.owner.sources) EXPECT_EQ(s, host.adapter.GetSource());
    EXPECT_NE(joiner.adapter.GetSource(), host.adapter.GetSource());

    // The host hears the joiner's connection open.
    ASSERT_EQ(host.owner.connections.size(), 1u);
    // Being last, it came after the host's four start events. The host's own membership raised no
    // connection event, which is why there is just one connection.
    EXPECT_EQ(host.owner.events.back(), "connection 1");
    lkReference<lkConnection> joinerAtHost;
    // Index 1 is the joiner in the host's member list; index 0 is the host's own entry.
    host.session.getMemberConnection(joinerAtHost, 1);
    EXPECT_EQ(host.owner.connections[0], joinerAtHost);

    // The joiner leaves: the host hears the connection close.
    host.owner.events.clear();
    // Only the events were cleared, not the connections, so the joiner's leaving brings the
    // connection list to 2.
    ASSERT_TRUE(LeaveAndFinish(rig, joiner.session));
    ASSERT_TRUE(rig.pumpUntil([&] { return host.owner.count("connection 2") == 1; }));
    ASSERT_EQ(host.owner.connections.size(), 2u);
    EXPECT_EQ(host.owner.connections[1], joinerAtHost);
    EXPECT_EQ(joiner.owner.count("state 4>8"), 1u);
    ASSERT_TRUE(rig.pumpUntil([&] { return Ready({&host.session}, 1); }));
    ASSERT_TRUE(LeaveAndFinish(rig, host.session));
}

TEST(SessionListenerAdapter, TheConnectionIsHeldForTheDelegateCall) {
    PeerRig rig(1);
    SPeer host(rig, 0);
    Host(rig, host);
    lkReference<lkConnection> local;
    host.session.getMemberConnection(local, 0);
    ASSERT_TRUE(local);
    // Taken with the local reference already counted, so the differences below come from the
    // adapter and the owner alone.
    const u32 outside = local->getReferenceCount();
    // The callbacks are made through the SDK's interface, as a session makes them, which allows a
    // join and a leave without a second peer.
    lkSessionListener& listener = host.adapter;
    listener.onMemberJoined(local);
    listener.onMemberLeft(local);
    // With 3 references outside, the first call sees 4. The owner then keeps its copy, so the
    // second call starts from 4 and sees 5.
    EXPECT_EQ(host.owner.countsDuringCall, (std::vector<u32>{outside + 1, outside + 2}))
        << "one more for the call (and the first call's copy the owner kept)";
    EXPECT_EQ(host.owner.events, (Events{"role 0", "state 0>3", "state 3>5", "action 3/3", "connection 1",
                                         "connection 2"}));
    host.owner.connections.clear();
    // Back to the starting count once the owner lets go, so the adapter itself kept no reference
    // after the calls.
    EXPECT_EQ(local->getReferenceCount(), outside);
    ASSERT_TRUE(LeaveAndFinish(rig, host.session));
}

TEST(SessionListenerAdapter, ARefusedJoinReportsOutcome1WithTheHostsReasonWhenItWroteOne) {
    struct Case {
        const char* name;
        bool initialised;
        std::optional<u16> reason;
        const char* told;
    };
    // 0xBEEF is 48879 and uses both bytes, so reading them in the wrong order would give 61374 and
    // fail.
    const Case cases[] = {
        {"reason 9", true, u16(9), "action 2/1 reason 9"},
        {"a wide reason", true, u16(0xBEEF), "action 2/1 reason 48879"},
        {"no reason written", true, std::nullopt, "action 2/1"},
        {"a host not initialised refuses without a reason", false, std::nullopt, "action 2/1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PeerRig rig(2);
        SPeer host(rig, 0);
        SDecision decision;
        // admit stays false, so each case is a refusal and they differ only in what the host
        // writes.
        decision.reason = c.reason;
        // Without Init the handler has no one to ask: the join is refused all the same and the
        // decision is never consulted.
        if (c.initialised) host.requests.Init(CSessionJoinRequestHandler::DecisionDelegate(&decision, &SDecision::Decide));
        EXPECT_EQ(host.requests.IsInitialised(), c.initialised);
        Host(rig, host);
        SPeer joiner(rig, 1);
        ASSERT_TRUE(joiner.session.join(rig.addr(0), lkSecurityId(), lkSecurityKey(), nullptr));
        // A refused joiner returns to idle, so that is the state to wait for, and it needs no
        // leave at the end.
        ASSERT_TRUE(rig.pumpUntil([&] { return joiner.session.getState() == LK_SESSION_IDLE; }));
        EXPECT_EQ(decision.asked, c.initialised ? 1 : 0);
        // The refusal is reported before the state falls back from 2 to 0, so an owner has the
        // reason in hand when it sees the session go idle.
        EXPECT_EQ(joiner.owner.events, (Events{"state 0>1", "state 1>2", c.told, "state 2>0"}));
        EXPECT_EQ(host.session.getMemberCount(), 1u);
        ASSERT_TRUE(LeaveAndFinish(rig, host.session));
    }
}

TEST(SessionListenerAdapter, TheReasonIsReadOnlyWhenTheReplyCarriesIt) {
    // Builds a reply by hand. A negative code writes no type code, and valueBits may be fewer or
    // more than the 16 a reason takes. The value goes in low byte first.
    auto bits = [](bool typeChecked, int code, int valueBits, u32 value) {
        lkReference<lkBitBuffer> b(new lkBitBuffer(0, typeChecked));
        if (code >= 0) b->writeDataType(u32(code));
        const u8 bytes[4] = {u8(value), u8(value >> 8), u8(value >> 16), u8(value >> 24)};
        b->writeBits(bytes, u32(valueBits));
        return b;
    };
    struct Case {
        const char* name;
        lkReference<lkBitBuffer> reply;
        const char* told;
    };
    // 0x0A07 is written as 07, 0A and read back as 2567. For 0xFF0006 the first 16 bits give 6 and
    // the remaining 8 are left alone. With 15 bits, another type code or an 8-bit value there is
    // no reason to read, and the refusal is reported without one.
    const Case cases[] = {
        {"no buffer", nullptr, "action 2/1"},
        {"plain, 16 bits", bits(false, -1, 16, 0x0A07), "action 2/1 reason 2567"},
        {"plain, more follows", bits(false, -1, 24, 0xFF0006), "action 2/1 reason 6"},
        {"plain, 15 bits", bits(false, -1, 15, 0x1234), "action 2/1"},
        {"checked, code 5", bits(true, 5, 16, 10), "action 2/1 reason 10"},
        {"checked, another code", bits(true, 8, 16, 10), "action 2/1"},
        {"checked, code 5 and 8 bits", bits(true, 5, 8, 10), "action 2/1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSessionListenerAdapter adapter;
        SOwner owner;
        owner.Bind(adapter);
        // Noted before the call, because the adapter may only look at the reply: position and
        // failure state must be as before, also in the cases where no reason could be read.
        const u32 at = c.reply ? c.reply->getReadPosition() : 0;
        static_cast<lkSessionListener&>(adapter).onJoinRejected(c.reply);
        EXPECT_EQ(owner.events, (Events{c.told}));
        if (c.reply) {
            EXPECT_EQ(c.reply->getReadPosition(), at) << "the next listener reads from the same place";
            EXPECT_FALSE(c.reply->hasFailed());
        }
    }
}

TEST(SessionListenerAdapter, AJoinThatCannotCompleteIsAFailedGather) {
    PeerRig rig(2);
    SPeer joiner(rig, 1);
    // Peer 0 runs no session: the join request is never answered, and then
    // peer 0 drops the connection.
    ASSERT_TRUE(joiner.session.join(rig.addr(0), lkSecurityId(), lkSecurityKey(), nullptr));
    ASSERT_TRUE(rig.pumpUntil([&] { return joiner.session.getState() == LK_SESSION_JOIN_REQUESTED; }));
    // Leaves time for an answer that never comes before the connection is closed from the other
    // side.
    rig.pump(3);
    for (auto it = rig.net(0).getConnectionRegistry().getConnections().begin();
         it != rig.net(0).getConnectionRegistry().getConnections().end(); ++it)
        it.value()->close();
    // "action 3/1" is what sets this apart from a refusal, which is "action 2/1": no reply
    // arrived, so none can be reported.
    ASSERT_TRUE(rig.pumpUntil([&] { return joiner.owner.count("action 3/1") > 0; }));
    EXPECT_EQ(joiner.owner.events, (Events{"state 0>1", "state 1>2", "action 3/1"}));
    // No state change had followed the failure at the check above, so the session still has to be
    // left, unlike after a refusal.
    ASSERT_TRUE(LeaveAndFinish(rig, joiner.session));
}

TEST(SessionListenerAdapter, RoleAndLossReachTheirDelegatesAndUnsetDelegatesDoNothing) {
    PeerRig rig(1);
    SPeer host(rig, 0);
    Host(rig, host);
    lkReference<lkConnection> local;
    host.session.getMemberConnection(local, 0);
    lkSessionListener& listener = host.adapter;
    // Removes the events of hosting, so the comparison shows just the two callbacks made here.
    host.owner.events.clear();
    listener.onRoleChanged(LK_SESSION_ROLE_CLIENT);
    listener.onMemberListMismatch();
    EXPECT_EQ(host.owner.events, (Events{"role 1", "lost"}));

    // From here each callback of the listener is called once with no delegate set, and must return
    // without calling anything.
    host.adapter.ClearDelegates();
    host.owner.events.clear();
    listener.onJoinAccepted();
    listener.onJoinRejected(lkReference<lkBitBuffer>(new lkBitBuffer()));
    listener.onJoinFailed();
    listener.onJoined();
    listener.onMemberJoined(local);
    listener.onMemberLeft(local);
    listener.onStateChanged(LK_SESSION_READY, LK_SESSION_LEFT);
    listener.onRoleChanged(LK_SESSION_ROLE_HOST);
    listener.onMemberListMismatch();
    // A real leave sends the session's own callbacks through the same empty delegates.
    ASSERT_TRUE(LeaveAndFinish(rig, host.session));
    EXPECT_TRUE(host.owner.events.empty()) << "nothing reached the owner, the real leave included";
}

// --- interceptors ---------------------------------------------------------

// The join handler's two interceptors: session messages 29-33, then user
// messages from 34 up. Each notes what it was offered.
struct SRouter {
    // True means the message is consumed. Types 29 to 33 stop here, while 34 and above are noted
    // and passed on to the next interceptor.
    bool Session(const lkDispatchedMessage& d) { return Note(d, sessionTypes) <= 33; }
    bool User(const lkDispatchedMessage& d) {
        Note(d, userTypes);
        return true;
    }
    // Both interceptors add to values and from, so a message that passes the first and stops at
    // the second is listed twice there, but once in each type list.
    int Note(const lkDispatchedMessage& d, std::vector<int>& into) {
        lkReference<lkMessage> m;
        d.getMessage(m);
        lkReference<lkConnection> c;
        d.getConnection(c);
        into.push_back(m->getType());
        values.push_back(GameValue(m));
        from.push_back(c);
        return m->getType();
    }
    std::vector<int> sessionTypes;
    std::vector<int> userTypes;
    std::vector<int> values;
    std::vector<lkReference<lkConnection>> from;
};

TEST(SessionMessageInterceptor, TypesBelow29GoOnToTheSdkAndTheRestToTheDelegates) {
    PeerRig rig(2);
    SPeer host(rig, 0);
    SDecision admit;
    admit.admit = true;
    host.requests.Init(CSessionJoinRequestHandler::DecisionDelegate(&admit, &SDecision::Decide));
    Host(rig, host);
    SPeer joiner(rig, 1);
    ASSERT_TRUE(joiner.session.join(rig.addr(0), lkSecurityId(), lkSecurityKey(), nullptr));
    ASSERT_TRUE(rig.pumpUntil([&] { return Ready({&host.session, &joiner.session}, 2); }));

    SRouter router;
    CSessionMessageInterceptor sessionMessages;
    CSessionMessageInterceptor userMessages;
    sessionMessages.SetDelegate(CSessionMessageInterceptor::MessageDelegate(&router, &SRouter::Session));
    userMessages.SetDelegate(CSessionMessageInterceptor::MessageDelegate(&router, &SRouter::User));
    Events order;
    RecordingInterceptor sdk(&order, "sdk", true);
    // The order of adding is the order of asking: session messages, then user messages, then the
    // recorder, which sees what the first two let through.
    host.session.addInterceptor(&sessionMessages);
    host.session.addInterceptor(&userMessages);
    host.session.addInterceptor(&sdk);

    // The types lie on both sides of each limit, 28 and 29, 33 and 34, with 255 as the largest.
    // Each message carries its type plus 1 in 8 bits, so 255 carries 0.
    const u8 types[] = {28, 29, 33, 34, 255, 15};
    for (u8 t : types) ASSERT_TRUE(joiner.session.sendToHost(GameMessage(t, u8(t + 1)), true));
    // Six notes by the router, as 29 and 33 are noted once and 34 and 255 twice, plus 28 and 15 at
    // the recorder.
    ASSERT_TRUE(rig.pumpUntil([&] { return router.values.size() + sdk.messages.size() >= 6 + 2; }));
    rig.pump(3);

    EXPECT_EQ(router.sessionTypes, (std::vector<int>{29, 33, 34, 255}));
    EXPECT_EQ(router.userTypes, (std::vector<int>{34, 255}));
    EXPECT_EQ(router.values, (std::vector<int>{30, 34, 35, 35, 0, 0})) << "the messages themselves";
    ASSERT_EQ(sdk.messages.size(), 2u) << "28 and 15 reach the SDK's own handling";
    EXPECT_EQ(sdk.messages[0]->getType(), 28);
    EXPECT_EQ(sdk.messages[1]->getType(), 15);
    lkReference<lkConnection> joinerAtHost;
    host.session.getMemberConnection(joinerAtHost, 1);
    for (const auto& c : router.from) EXPECT_EQ(c, joinerAtHost);

    // Without a delegate nothing is consumed.
    sessionMessages.ClearDelegate();
    // Has to go as well, because its delegate consumes whatever it is offered and would take type
    // 31 before the recorder.
    host.session.removeInterceptor(&userMessages);
    // Type 31 lies in the range the session delegate consumed earlier, so its arrival at the
    // recorder shows that the cleared delegate lets it pass.
    ASSERT_TRUE(joiner.session.sendToHost(GameMessage(31, 7), true));
    ASSERT_TRUE(rig.pumpUntil([&] { return sdk.messages.size() == 3; }));
    EXPECT_EQ(sdk.messages[2]->getType(), 31);
    EXPECT_EQ(router.sessionTypes.size(), 4u);

    // The interceptors are locals destroyed before the host's session, so they are removed first.
    // The list type is spelled out because the two pointers have different types and it couldn't
    // be deduced.
    for (lkSessionInterceptor* i : std::initializer_list<lkSessionInterceptor*>{&sessionMessages, &sdk})
        host.session.removeInterceptor(i);
    ASSERT_TRUE(LeaveAndFinish(rig, joiner.session));
    ASSERT_TRUE(LeaveAndFinish(rig, host.session));
}

}  // namespace
