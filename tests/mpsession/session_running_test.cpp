// A session join handler while its session runs and when things go wrong:
// the clock ping and its ring, the republish after the host went, changes
// of the published parameters, user messages both ways, a lost loopback,
// the time-outs, refused starts and the handler's own bookkeeping.
#include "tests/mpsession/session_world.h"

#include "multiplayer/session/session_messages.h"
#include "online/sdk/lobby/lk_lobby_error_code.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace mpworld;
using States = std::vector<u32>;

constexpr u64 kHostId = 0x0000000B00000001ull;
constexpr u64 kJoinerId = 0x0000000B00000002ull;
constexpr u64 kThirdId = 0x0000000B00000003ull;

// A history shorter than n is returned whole, so a handler that made too few state changes shows
// up as a mismatch instead of reading before the start.
States Tail(const States& all, size_t n) { return all.size() < n ? all : States(all.end() - long(n), all.end()); }

// A payload of one 32-bit word. The tests recognise it on the far side as payloadWord, which shows
// that the reader was left at the start of the payload.
struct SWord final : ISessionSerializable {
    explicit SWord(u32 v) : value(v) {}
    bool Serialize(ISessionSerializer& s) override { return s.SerializeUInt32(value); }
    u32 value;
};

class RunningSession : public CSessionWorld {
protected:
    // The devices must have been added before. Device 0 hosts and the others join one by one, each
    // after all sides list the one before, so the order of joining follows the order of Add. The
    // migration tests rely on this when they expect the second device to take over.
    void Form(size_t count, u32 open = 4, u32 reserved = 0) {
        ASSERT_NO_FATAL_FAILURE(Host(Device(0), open, reserved));
        for (size_t i = 1; i < count; ++i) {
            ASSERT_NO_FATAL_FAILURE(Join(Device(i), Device(0), open, reserved));
            ASSERT_TRUE(AllListed(u32(i + 1))) << "joiner " << i;
        }
    }
    // Moves every device's clock and runs frames until the pings are
    // answered.
    void Ping(int frames = 30) {
        for (auto& d : devices) d->ticks.Advance(CSessionJoinHandler::kPingPeriod);
        Frames(frames);
    }
};

// ---- the clock ----

TEST_F(RunningSession, PingsGoEveryThreeSecondsAndOnlyThePrimaryConnectionsRepliesAreKept) {
    CDevice& host = Add("Hana", kHostId);
    CDevice& joiner = Add("Jo", kJoinerId);
    // Time that passes before the session runs is not counted.
    host.ticks.Advance(10.0);
    ASSERT_NO_FATAL_FAILURE(Form(2));
    CSessionJoinHandler& h = host.handler();
    CSessionJoinHandler& j = joiner.handler();
    // Had the ten seconds before the start counted, the timer would have fired three times by now.
    EXPECT_EQ(h.GetPingTimer().GetFireCount(), 0u) << "establishment restarts the timer";
    EXPECT_FALSE(h.GetPingTimer().IsPaused());
    EXPECT_EQ(j.GetClockSamples().m_count, 0u);
    // The clocks move only when a test advances them, however many frames run. At 2.9 seconds the
    // twenty frames must bring no ping, and the next 0.1 completes the period.
    host.ticks.Advance(2.9);
    joiner.ticks.Advance(2.9);
    Frames(20);
    EXPECT_EQ(h.GetPingTimer().GetFireCount(), 0u);

    host.ticks.Advance(0.1);
    joiner.ticks.Advance(0.1);
    // Read before any frame runs. The host's clock then stands still until the reply, so this is
    // exactly the time its answer has to carry.
    const u64 hostSent = host.ticks.Ms();
    ASSERT_TRUE(RunUntil([&] { return h.GetClockSamples().m_count == 1 && j.GetClockSamples().m_count == 1; }));
    // These frames give the answers of the other connections time to arrive; if they were kept
    // too, the counts would pass 1.
    Frames(20);
    // Each side keeps one sample a ping: the host the answer from its own
    // primary connection, the joiner the host's; the other answers are not
    // on the primary connection.
    ASSERT_EQ(h.GetClockSamples().m_count, 1u);
    ASSERT_EQ(j.GetClockSamples().m_count, 1u);
    const SSessionClockSample& s = j.GetClockSamples().m_samples[0];
    EXPECT_EQ(s.m_sequence, 0u) << "the timer's fire count";
    EXPECT_EQ(s.m_pingSent, joiner.ticks.Ms());
    EXPECT_EQ(s.m_copied, 0u);
    EXPECT_EQ(s.m_replyTime, hostSent) << "the host's time when it answered";
    // Sent and received are the same time because the joiner's clock stood still in between; the
    // test expects no measured delay.
    EXPECT_EQ(s.m_received, joiner.ticks.Ms());

    // The ring keeps 20: the 21st overwrites the first.
    for (u32 i = 1; i <= 20; ++i) {
        SCOPED_TRACE(i);
        host.ticks.Advance(3.0);
        joiner.ticks.Advance(3.0);
        // Ping i belongs in slot i % 20: ping 19 fills the last slot, and ping 20 goes back to
        // slot 0. Waiting for its number in that slot shows both that it was answered and where it
        // was stored.
        ASSERT_TRUE(RunUntil([&] { return j.GetClockSamples().m_samples[i % 20].m_sequence == i; }));
    }
    EXPECT_EQ(j.GetClockSamples().m_count, 20u);
    // The index names the slot to be written next. After 21 samples it is 21 % 20 = 1, which now
    // holds the oldest sample, number 1, while the count stays at 20.
    EXPECT_EQ(j.GetClockSamples().m_index, 1u);
    EXPECT_EQ(j.GetClockSamples().m_samples[0].m_sequence, 20u);
    EXPECT_EQ(j.GetClockSamples().m_samples[1].m_sequence, 1u);

    j.Leave();
    EXPECT_TRUE(j.GetPingTimer().IsPaused()) << "every close pauses the timer";
    // Going offline empties the ring and sets the fire count back to 0, so a later session starts
    // numbering its pings afresh.
    ASSERT_TRUE(InState(joiner, ESESSIONSTATE_OFFLINE));
    EXPECT_EQ(j.GetClockSamples().m_count, 0u);
    EXPECT_EQ(j.GetPingTimer().GetFireCount(), 0u);
}

// ---- host migration ----

TEST_F(RunningSession, WhenTheHostGoesTheFirstJoinerTakesOverAndRepublishes) {
    CDevice& host = Add("Hana", kHostId);
    CDevice& next = Add("Jo", kJoinerId);
    CDevice& third = Add("Tim", kThirdId);
    ASSERT_NO_FATAL_FAILURE(Form(3));
    CSessionJoinHandler& n = next.handler();
    CSessionJoinHandler& t = third.handler();
    // Copied while the old host still runs, to be compared later with the id of the republished
    // session.
    const lkSecurityId first = host.handler().GetSessionID().getId();
    ASSERT_TRUE(RunUntil([&] { return desk.requests.size() >= 7; }));
    // Waiting for the set-up requests first makes this a clean border: what the desk receives from
    // here on comes after the old host was told to leave.
    const size_t before = desk.requests.size();

    host.handler().Leave();
    ASSERT_TRUE(RunUntil([&] { return n.GetState() == ESESSIONSTATE_MIGRATING_PEERS; }));
    const auto roles = events.Of(&n, SessionEvents::kRoleChange);
    ASSERT_EQ(roles.size(), 1u);
    EXPECT_EQ(roles[0].isHost, 1u);
    EXPECT_EQ(roles[0].newState, 5u) << "posted with the argument 5";
    EXPECT_TRUE(n.IsHost());
    // The new host goes from running, 12, into the republish, 13, and through the steps up to 16,
    // migrating peers. Each state is listed, so a skipped or repeated step fails.
    EXPECT_EQ(Tail(events.States(&n), 5), (States{12, 13, 14, 15, 16}));

    // The new host published its own address under a new id.
    const CLobbyDesk::SRequest* publish = nullptr;
    // The search starts behind the set-up requests, so the first publication by the old host is
    // not mistaken for the new one. The pointer refers to an entry of the desk's list; no frame
    // runs before it is read, so the list does not grow under it.
    for (size_t i = before; i < desk.requests.size(); ++i)
        if (desk.requests[i].task == 1) publish = &desk.requests[i];
    ASSERT_NE(publish, nullptr);
    EXPECT_EQ(publish->payload, CLobbyDesk::Sent(1, InfoWire(n.GetSessionInfo())));
    lkReference<lkCommonAddr> host1;
    n.GetSessionInfo().GetHostAddress(host1, next.net.get());
    ASSERT_TRUE(host1);
    EXPECT_TRUE(host1->isLoopback()) << "the new host's own address";
    // Three devices formed the session and the old host is no longer counted.
    EXPECT_EQ(n.GetSessionInfo().GetPlayerCount(), 2u);
    EXPECT_STREQ(n.GetSessionInfo().GetName(), "Evening") << "the republished record carries the session name";
    const lkSecurityId republished = n.GetSessionID().getId();
    EXPECT_EQ(IdBytes(republished), CLobbyDesk::CreatedId(2));
    EXPECT_EQ(n.GetRegisteredSessionIds().size(), 1u) << "the old id is kept for the reset";

    // The notice reaches the other joiner, which takes the new id and key.
    ASSERT_TRUE(RunUntil([&] { return t.GetSessionID().getId() == republished; }));
    EXPECT_EQ(t.GetSessionInfo().GetSessionId(), republished);
    EXPECT_EQ(t.GetSessionInfo().GetSessionKey(), n.GetSessionInfo().GetSessionKey());
    EXPECT_STREQ(t.GetSessionInfo().GetName(), "Evening");
    EXPECT_FALSE(t.IsHost());
    EXPECT_EQ(t.GetRegisteredSessionIds().size(), 1u);
    lkSecurityKey key;
    // The new id in the session info is not enough: the joiner's own router must also have the key
    // registered under that id. getKey has to find it there.
    EXPECT_TRUE(third.net->getSocketRouter()->getSecurityKeyMap()->getKey(republished, key));
    EXPECT_NE(republished, first);

    // Three seconds of migrating, then the session plays on; no ping goes
    // meanwhile.
    const u32 pings = n.GetPingTimer().GetFireCount();
    // Just the new host's clock moves, because it is its own timer that ends the migration. At 2.9
    // seconds it must still wait; another 0.1 reaches the three seconds.
    next.ticks.Advance(2.9);
    Frames(5);
    EXPECT_EQ(n.GetState(), ESESSIONSTATE_MIGRATING_PEERS);
    EXPECT_EQ(n.GetPingTimer().GetFireCount(), pings);
    next.ticks.Advance(0.1);
    ASSERT_TRUE(InState(next, ESESSIONSTATE_TICKING));
    ASSERT_TRUE(InState(host, ESESSIONSTATE_OFFLINE));
    // The old host runs through its whole closing sequence, from 20 to 23, and ends offline in
    // state 1.
    EXPECT_EQ(Tail(events.States(&host.handler()), 6), (States{12, 20, 21, 22, 23, 1}));
}

// ---- parameters ----

TEST_F(RunningSession, NewSortValuesArePublishedByTheHostOnly) {
    CDevice& host = Add("Hana", kHostId);
    CDevice& joiner = Add("Jo", kJoinerId);
    ASSERT_NO_FATAL_FAILURE(Form(2));
    CSessionJoinHandler& h = host.handler();
    CSessionJoinHandler& j = joiner.handler();
    // The set-up requests have to be in before the change, so that the last request seen by the
    // desk afterwards is the change itself.
    ASSERT_TRUE(RunUntil([&] { return desk.requests.size() >= 5; }));

    const f32 same[4] = {0, 0, 0, 0};
    // The values are compared with the current ones first. Four zeros equal what the session
    // started with, so the host stays in its state and publishes nothing.
    h.SetSortValues(same);
    EXPECT_EQ(h.GetState(), ESESSIONSTATE_TICKING) << "nothing changed";
    const f32 values[4] = {1.5f, 0, 0, 2};
    h.SetSortValues(values);
    // No frame has run since the call: the state changes and the values are taken at once, while
    // the request itself goes out on later frames.
    EXPECT_EQ(h.GetState(), ESESSIONSTATE_CHANGE_PARAMETERS);
    EXPECT_EQ(h.GetSessionInfo().GetSort(0), 1.5f);
    ASSERT_TRUE(InState(host, ESESSIONSTATE_TICKING));
    EXPECT_EQ(Tail(events.States(&h), 4), (States{12, 17, 18, 12}));
    ASSERT_EQ(desk.requests.back().task, 2);
    // The payload is the session id followed by the complete session info, not just the sort
    // values that changed.
    EXPECT_EQ(desk.requests.back().payload,
              CLobbyDesk::Sent(2, Wire().blob(IdBytes(h.GetSessionID().getId())).append(InfoWire(h.GetSessionInfo()))));

    // A joiner keeps them and publishes nothing.
    j.SetSortValues(values);
    // The values are stored on the joiner, but its state does not move, and it is the state change
    // that leads to a publication on the host.
    EXPECT_EQ(j.GetState(), ESESSIONSTATE_TICKING);
    EXPECT_EQ(j.GetSessionInfo().GetSort(3), 2.0f);

    // Outside state 12 nothing is taken.
    desk.hold = true;
    const f32 more[4] = {9, 9, 9, 9};
    h.SetSortValues(more);
    // With the answer held back the host stays in this state, so the next call meets a change that
    // is still under way.
    ASSERT_TRUE(InState(host, ESESSIONSTATE_CHANGING_PARAMETERS));
    const f32 later[4] = {7, 7, 7, 7};
    h.SetSortValues(later);
    // The 7s were ignored and the 9s of the running change are still there; they are not queued
    // for later either.
    EXPECT_EQ(h.GetSessionInfo().GetSort(0), 9.0f);
    desk.Release(LK_ACCESS_DENIED);
    ASSERT_TRUE(InState(host, ESESSIONSTATE_OFFLINE)) << "a refused change fails the session";
    const auto errors = events.Of(&h, SessionEvents::kError);
    ASSERT_EQ(errors.size(), 1u);
    // The text carries the name and the number of the failed action, and the same number comes
    // separately in the event.
    EXPECT_EQ(errors[0].text, "Session FAILED during \"change parameters\" (10) action");
    EXPECT_EQ(errors[0].action, 10u);
}

TEST_F(RunningSession, AChangeThatFindsNoLobbyIsCancelledAndTheSessionPlaysOn) {
    CDevice& host = Add("Hana", kHostId);
    ASSERT_NO_FATAL_FAILURE(Form(1));
    CSessionJoinHandler& h = host.handler();
    CorventGlobals::TearDownLobby();
    lobby = nullptr;
    const f32 values[4] = {1, 2, 3, 4};
    h.SetSortValues(values);
    // With no lobby the request cannot start. That counts as cancelled and not as failed, so
    // unlike a refusal by the server it leaves the session running and posts no error.
    Frames(3);
    EXPECT_EQ(h.GetState(), ESESSIONSTATE_TICKING);
    EXPECT_EQ(Tail(events.States(&h), 4), (States{12, 17, 18, 12})) << "cancelled goes back to 12";
    EXPECT_EQ(events.Count(&h, SessionEvents::kError), 0u);
}

// ---- user messages ----

TEST_F(RunningSession, UserMessagesGoBothWaysThroughTheController) {
    CDevice& host = Add("Hana", kHostId);
    CDevice& joiner = Add("Jo", kJoinerId);
    ASSERT_NO_FATAL_FAILURE(Form(2));
    CSessionController& hc = *host.controller;
    CSessionController& jc = *joiner.controller;
    CSessionJoinHandler& h = host.handler();
    CSessionJoinHandler& j = joiner.handler();

    SWord word(0xCAFE);
    CSessionUserMessage toAll(210, &word);
    // The result counts the sends, not the messages that get posted. The host's send to itself is
    // included although its own copy is dropped on arrival.
    EXPECT_EQ(hc.SendToAllPeers(&host.key, toAll, nullptr, true), 2u) << "the host itself and the joiner";
    ASSERT_TRUE(RunUntil([&] { return events.From(kHostId).size() == 1; }));
    // The first copy has arrived by now; the extra frames would reveal a second one.
    Frames(10);
    auto got = events.From(kHostId);
    ASSERT_EQ(got.size(), 1u) << "our own message is not posted: only the joiner's copy";
    EXPECT_EQ(got[0].messageId, 210u);
    EXPECT_EQ(got[0].playerName, "Hana");
    EXPECT_EQ(got[0].payloadWord, 0xCAFEu) << "the reader stands at the payload";

    SSessionPlayer hostPlayer;
    // The record found here brings along the connection to the host, which is what SendToPeer
    // needs below.
    ASSERT_TRUE(jc.GetHostPeer(&joiner.key, hostPlayer));
    EXPECT_EQ(hostPlayer.m_userId.m_uId, kHostId);
    word.value = 7;
    CSessionUserMessage back(211, &word);
    EXPECT_TRUE(jc.SendToPeer(&joiner.key, back, hostPlayer, false));
    ASSERT_TRUE(RunUntil([&] { return events.From(kJoinerId).size() == 1; }));
    got = events.From(kJoinerId);
    EXPECT_EQ(got[0].messageId, 211u);
    EXPECT_EQ(got[0].playerName, "Jo");
    EXPECT_EQ(got[0].payloadWord, 7u);

    // Left out, to a list, and a message without a kind.
    const CCorventUserID joinerId(kJoinerId);
    // The joiner is left out, so the one send that remains is the host's to itself.
    EXPECT_EQ(hc.SendToAllPeers(&host.key, toAll, &joinerId, true), 1u);
    SessionPlayerList list;
    ASSERT_TRUE(hc.CopyPeers(&host.key, list));
    SSessionPlayer unconnected;
    unconnected.m_userId = CCorventUserID(99);
    // The list now has three records: the host, the joiner and user 99, who has an id but no
    // connection. Two sends are counted and the third record does not stop them.
    list.PushBack(unconnected);
    EXPECT_EQ(hc.SendToPeers(&host.key, toAll, list, true), 2u) << "the one without a connection is skipped";
    CSessionUserMessage none(0, &word);
    // A message of kind 0 is refused even though the peer itself could be reached.
    EXPECT_FALSE(hc.SendToPeer(&host.key, none, list[1], true));
    EXPECT_EQ(hc.SendToAllPeers(&host.key, none, nullptr, true), 0u);
    EXPECT_FALSE(hc.SendToPeer(&host.key, toAll, unconnected, true));
    // Handlers are looked up by the key's value, and none was registered under 7, so nothing is
    // sent and the count is 0.
    const u32 other = 7;
    EXPECT_EQ(hc.SendToAllPeers(&other, toAll, nullptr, true), 0u) << "no handler for the key";
    // The joiner gets the first send to all and the send to the list, two messages from the host.
    // The send that left it out and those with kind 0 add nothing.
    ASSERT_TRUE(RunUntil([&] { return events.From(kHostId).size() == 2; }));
    Frames(10);
    EXPECT_EQ(events.From(kHostId).size(), 2u) << "the left-out send and the kind 0 ones reached nobody else";
    (void)h;
    (void)j;
}

TEST_F(RunningSession, AHostWhoseGreetingHasNotComeBackSendsToNobody) {
    CDevice& host = Add("Hana", kHostId);
    ASSERT_TRUE(host.Start(host.HostInfo(), 4, 0));
    // At this point the host has listed itself, but its record gets a connection only when its own
    // greeting returns. A send skips unconnected records, so the result is 0 with one peer listed.
    ASSERT_TRUE(InState(host, ESESSIONSTATE_CREATE_PLAYER));
    SWord word(1);
    CSessionUserMessage message(5, &word);
    EXPECT_EQ(host.handler().GetPeers().Count(), 1u);
    EXPECT_FALSE(host.handler().GetPeers()[0].m_connection);
    EXPECT_EQ(host.controller->SendToAllPeers(&host.key, message, nullptr, true), 0u);
}

// ---- a lost loopback ----

// The connection through which one device reaches another.
lkReference<lkConnection> ConnectionTo(CDevice& at, CDevice& to) {
    // Connections belong to the device that holds them, so the one wanted is found by comparing
    // address sets by value. The result is null if no member matches; the callers have to allow
    // for that.
    const lkReference<lkCommonAddr> want = to.Address();
    for (u32 i = 0; i < at.session().getMemberCount(); ++i) {
        lkReference<lkConnection> c;
        at.session().getMemberConnection(c, i);
        lkReference<lkCommonAddr> a;
        // A member may have no connection and a connection no address set yet; both are passed
        // over.
        if (c) c->getCommonAddr(a);
        if (a && *a == *want) return c;
    }
    return nullptr;
}

void LoseLoopback(CDevice& d) {
    lkReference<lkConnection> loopback;
    d.session().getMemberConnection(loopback, d.session().getLocalMemberIndex());
    ASSERT_TRUE(loopback);
    lkReference<lkCommonAddr> own;
    loopback->getCommonAddr(own);
    // Makes sure that the connection about to be closed is the device's own loopback and not the
    // link to another member, which would test a different loss.
    ASSERT_TRUE(own && own->isLoopback());
    // This begins the loss; the handler takes notice on later frames, so the callers run frames
    // until the effect shows.
    loopback->close();
}

TEST_F(RunningSession, ALostLoopbackTakesTheLocalPlayerAndAGreetingCannotBeAnswered) {
    CDevice& host = Add("Hana", kHostId);
    CDevice& joiner = Add("Jo", kJoinerId);
    ASSERT_NO_FATAL_FAILURE(Form(2));
    CSessionJoinHandler& j = joiner.handler();
    ASSERT_NO_FATAL_FAILURE(LoseLoopback(joiner));
    ASSERT_TRUE(RunUntil([&] { return !j.HasLocalPlayer(); }));
    const auto left = events.Of(&j, SessionEvents::kPeerLeave);
    ASSERT_EQ(left.size(), 1u);
    // The leave event names the device's own user: the local player is removed from the list like
    // a peer.
    EXPECT_EQ(left[0].playerId, kJoinerId);
    SSessionPlayer own;
    EXPECT_FALSE(j.FindPeer(own));
    EXPECT_EQ(j.GetPeers().Count(), 1u) << "the host stays listed";

    // The host greets again; without a local player there is no answer.
    SSessionPlayer hostOwn;
    // Without a user or a connection given, FindPeer fills in the handler's own player, here the
    // host's.
    ASSERT_TRUE(host.handler().FindPeer(hostOwn));
    const CSessionPlayerDetails details(hostOwn);
    lkReference<lkMessage> greeting = lkMakeReference<lkMessage>(u8(SESSION_MESSAGE_PLAYER_DETAILS), false);
    lkReference<lkBitBuffer> bits;
    greeting->getBitBuffer(bits);
    // The greeting is put together by hand from the host's own record, in the order the receiver
    // reads it: the message type first, then the player details.
    ASSERT_TRUE(details.write(*bits));
    // Fetched before the greeting is sent, while the session still runs. The failure that follows
    // closes it, and the expected text needs this connection's pointer and address.
    const lkReference<lkConnection> toHost = ConnectionTo(joiner, host);
    ASSERT_TRUE(toHost);
    ASSERT_TRUE(host.session().sendTo(ConnectionTo(host, joiner), greeting, true));
    ASSERT_TRUE(RunUntil([&] { return events.Count(&j, SessionEvents::kError) == 1; }));
    const auto error = events.Of(&j, SessionEvents::kError)[0];
    // Action 0: the failure came from a message and not from a platform action, so there is no
    // action number to report.
    EXPECT_EQ(error.action, 0u);
    // The event keeps the state in which the failure happened, while the handler itself has moved
    // on to closing by the end of the test.
    EXPECT_EQ(error.errorState, u32(ESESSIONSTATE_TICKING));
    // The host's address set, as this device's connection holds it.
    lkReference<lkCommonAddr> hostSet;
    toHost->getCommonAddr(hostSet);
    char pub[256] = {};
    hostSet->getPublicAddr().getAddress().toString(pub, sizeof pub);
    // The pointer, the address and the port differ from run to run, so the expected text is
    // assembled from the connection itself. The address is printed without its port, which is
    // added separately.
    char expected[512];
    std::snprintf(expected, sizeof expected,
                  "Failed to greet session peer: { conn: &0x%llx, status: connected (2), lan0 ip: n/a, public ip: %s:%d }",
                  static_cast<unsigned long long>(reinterpret_cast<uptr>(toHost.get())), pub,
                  int(hostSet->getPublicAddr().getPort()));
    EXPECT_EQ(error.text, expected);
    EXPECT_EQ(j.GetState(), ESESSIONSTATE_CLOSING);
    // The SDK cannot finish closing a session whose loopback is gone (the
    // closed connection is asked to close again and never ends): the
    // device is shut down instead.
    joiner.controller->Shutdown();
}

TEST_F(RunningSession, ATakeOverWithoutALocalPlayerFailsTheRepublish) {
    CDevice& host = Add("Hana", kHostId);
    CDevice& joiner = Add("Jo", kJoinerId);
    Add("Tim", kThirdId);
    // With three members the SDK hands the host role on when the host goes.
    ASSERT_NO_FATAL_FAILURE(Form(3));
    CSessionJoinHandler& j = joiner.handler();
    // The host goes; the moment the joiner is handed the host role, its
    // loopback goes too, before its next frame republishes.
    bool lost = false;
    // The hook runs while the event is being posted, so the loopback is closed before the joiner
    // gets another frame. Waiting with RunUntil would be too late, since the republish could
    // already have found the player.
    events.hook = [&](const CSessionEvents::SSeen& e) {
        // Role changes of other handlers and those that take the host role away are passed over.
        // The flag lets the loss happen once, because closing the loopback a second time would
        // fail the checks in LoseLoopback.
        if (e.event != SessionEvents::kRoleChange || e.model != &j || !e.isHost || lost) return;
        lost = true;
        LoseLoopback(joiner);
    };
    host.handler().Leave();
    ASSERT_TRUE(RunUntil([&] { return events.Count(&j, SessionEvents::kError) == 1; }));
    // The hook refers to local variables of this test, so it has to be removed before they go out
    // of scope and another event could call it.
    events.hook = nullptr;
    EXPECT_TRUE(lost);
    EXPECT_FALSE(j.HasLocalPlayer());
    const auto errors = events.Of(&j, SessionEvents::kError);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text, "trying to republish but no local player found");
    EXPECT_EQ(errors[0].errorState, u32(ESESSIONSTATE_REPUBLISH));
    // The handler enters the republish, 13, finds no local player and goes straight to closing,
    // 20. It never reaches 14, so no publication is begun.
    EXPECT_EQ(Tail(events.States(&j), 3), (States{12, 13, 20}));
    joiner.controller->Shutdown();
    ASSERT_TRUE(InState(host, ESESSIONSTATE_OFFLINE));
}

// ---- time-outs ----

TEST_F(RunningSession, AJoinThatGetsNoAnswerTimesOutAfterTwentySeconds) {
    CDevice& ghost = Add("Gus", kHostId);
    CDevice& joiner = Add("Jo", kJoinerId);
    // A device that is not pumped runs no frames, so the join request stays without an answer.
    ghost.pumped = false;
    CSessionMatchMakingInfo info = ghost.HostInfo();
    info.SetSessionId(lkSecurityId());
    ASSERT_TRUE(joiner.Start(info, 4, 0));
    ASSERT_TRUE(InState(joiner, ESESSIONSTATE_JOINING));
    // One millisecond short of the limit: five more frames must not end the wait. The final 0.001
    // reaches twenty seconds and a single frame is then enough.
    joiner.ticks.Advance(19.999);
    Frames(5);
    EXPECT_EQ(joiner.handler().GetState(), ESESSIONSTATE_JOINING);
    joiner.ticks.Advance(0.001);
    Frame();
    const auto errors = events.Of(&joiner.handler(), SessionEvents::kError);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text, "session model timeout expired");
    EXPECT_EQ(errors[0].errorState, u32(ESESSIONSTATE_JOINING));
    ASSERT_TRUE(InState(joiner, ESESSIONSTATE_OFFLINE));
    // The closing goes from 20 directly to 23, without the 21 and 22 that a host with a published
    // session passes through.
    EXPECT_EQ(Tail(events.States(&joiner.handler()), 4), (States{7, 20, 23, 1}));
}

TEST_F(RunningSession, AJoinedSessionThatIsNeverEstablishedTimesOutAtExactlyTwentySeconds) {
    CDevice& host = Add("Hana", kHostId);
    CDevice& joiner = Add("Jo", kJoinerId);
    ASSERT_NO_FATAL_FAILURE(Host(host));
    ASSERT_TRUE(joiner.Start(host.handler().GetSessionInfo(), 4, 0));
    // The host stops once it has admitted the joiner: it never takes in the
    // joiner's member record, so the joiner's session never gets ready.
    ASSERT_TRUE(RunUntil([&] {
        // Frames run until the host has a connection in the joining stage, and the host is then
        // stopped at exactly that point. A frame too many could let it take in the member record
        // and finish the handshake.
        lkReference<lkConnection> joining;
        host.session().getJoiningConnection(joining);
        return bool(joining);
    }));
    host.pumped = false;
    ASSERT_TRUE(InState(joiner, ESESSIONSTATE_HANDSHAKING));
    CSessionJoinHandler& j = joiner.handler();
    // Tests the border itself: a billionth of a second before twenty seconds nothing happens, and
    // at twenty the time-out is due. The comparison therefore includes the limit.
    joiner.ticks.Advance(20.0 - 1e-9);
    Frames(5);
    EXPECT_EQ(j.GetState(), ESESSIONSTATE_HANDSHAKING);
    // The handshake cannot end while the SDK's session is not ready, which leaves the time-out as
    // the way out.
    EXPECT_NE(j.GetSdkSessionState(), u32(LK_SESSION_READY));
    joiner.ticks.Advance(1e-9);
    Frame();
    const auto errors = events.Of(&j, SessionEvents::kError);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text, "session model timeout expired");
    EXPECT_EQ(errors[0].errorState, u32(ESESSIONSTATE_HANDSHAKING));
    EXPECT_EQ(j.GetState(), ESESSIONSTATE_CLOSING);
    host.pumped = true;
}

TEST_F(RunningSession, ALocalPlayerThatIsNeverCreatedTimesOut) {
    CDevice& host = Add("Hana", kHostId);
    CDevice& joiner = Add("Jo", kJoinerId);
    ASSERT_NO_FATAL_FAILURE(Host(host));
    ASSERT_TRUE(joiner.Start(host.handler().GetSessionInfo(), 4, 0));
    // The host stops as soon as the joiner is a member: the joiner never
    // gets the host's delivery lists, so its player cannot be made.
    ASSERT_TRUE(RunUntil([&] { return host.session().getMemberCount() == 2 && host.session().getState() == LK_SESSION_READY; }));
    host.pumped = false;
    ASSERT_TRUE(InState(joiner, ESESSIONSTATE_CREATING_PLAYER));
    // Frames alone do not bring the time-out nearer, because the joiner's clock stands still; the
    // advance by twenty seconds below does.
    Frames(20);
    CSessionJoinHandler& j = joiner.handler();
    EXPECT_EQ(j.GetState(), ESESSIONSTATE_CREATING_PLAYER);
    joiner.ticks.Advance(20.0);
    Frame();
    const auto errors = events.Of(&j, SessionEvents::kError);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text, "session model timeout expired");
    EXPECT_EQ(errors[0].errorState, u32(ESESSIONSTATE_CREATING_PLAYER));
    host.pumped = true;
}

// ---- starting, states and the handler's own bookkeeping ----

TEST_F(RunningSession, StartRefusesWhatCannotBeASession) {
    CDevice& d = Add("Hana", kHostId, 3);
    // User 4 has a name but the online id 0, for the row that needs a user who is not online. User
    // 3 is the one the other rows can use.
    d.users.users[4] = {"Nobody", 0};
    CSessionJoinHandler& h = d.handler();
    struct SCase {
        const char* what;
        u32 major, minor, open, reserved, local;
        i32 user;
    } const cases[] = {
        {"no major version", 0, 1, 4, 0, 1, 3},
        {"no minor version", 3, 0, 4, 0, 1, 3},
        {"no places", 3, 1, 0, 0, 1, 3},
        {"no local players", 3, 1, 4, 0, 0, 3},
        {"eight and five places", 3, 1, 8, 5, 1, 3},
        {"no user", 3, 1, 4, 0, 1, -1},
        {"a user without a name", 3, 1, 4, 0, 1, 9},
        {"a user without an online id", 3, 1, 4, 0, 1, 4},
        {"two local players", 3, 1, 4, 0, 2, 3},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        CSessionMatchMakingInfo info(c.major, c.minor);
        // The host address is set for each row, so its absence cannot be the reason for a refusal.
        info.setHostAddr(d.Address());
        SSessionSlotRequest slots{c.open, c.reserved, c.local};
        EXPECT_FALSE(h.Start(kService, info, "Evening", slots, c.user));
        // A refusal leaves nothing behind, which also lets the next row start from the same
        // offline handler.
        EXPECT_EQ(h.GetState(), ESESSIONSTATE_OFFLINE);
        EXPECT_FALSE(h.HasLocalPlayer());
    }
    // 8 + 4 = 12 places is the largest request accepted, the counterpart to the 13 refused above.
    SSessionSlotRequest twelve{8, 4, 1};
    CSessionMatchMakingInfo info(3, 1);
    info.setHostAddr(d.Address());
    EXPECT_TRUE(h.Start(kService, info, "Evening", twelve, 3)) << "twelve places are allowed";
    EXPECT_EQ(h.GetState(), ESESSIONSTATE_PUBLISH);
    EXPECT_EQ(h.GetSlotGroupFlags(), 3u);
    ASSERT_TRUE(InState(d, ESESSIONSTATE_TICKING));
    EXPECT_FALSE(h.Start(kService, info, "Again", twelve, 3)) << "a session runs";
    EXPECT_STREQ(h.GetSessionName(), "Evening") << "a refused start takes nothing";
    // The refused second start did not take a place for its local player: the first group still
    // has the one member.
    EXPECT_EQ(h.GetSlotGroups().m_groups[0].m_members, 1u);
    h.Leave();
    ASSERT_TRUE(InState(d, ESESSIONSTATE_DELETING));
    // Leaving is not finished at once. The handler accepts a new start when it is back in the
    // offline state, not as soon as Leave was called.
    EXPECT_FALSE(h.Start(kService, info, "Again", twelve, 3)) << "nor while the published session goes";
    ASSERT_TRUE(InState(d, ESESSIONSTATE_OFFLINE));
}

TEST_F(RunningSession, StatesChangeOnceAndAFailureOutsideASessionOnlyReports) {
    CDevice& d = Add("Hana", kHostId);
    CSessionJoinHandler& h = d.handler();
    events.Clear();
    // Setting the state it already has returns false and posts no event, so listeners see real
    // changes only.
    EXPECT_FALSE(h.SetState(ESESSIONSTATE_OFFLINE));
    EXPECT_TRUE(events.seen.empty());
    EXPECT_TRUE(h.SetState(ESESSIONSTATE_OFFLINE + 0) == false);

    // A platform report that reaches the handler in state 1.
    CorventGlobals::TearDownLobby();
    lobby = nullptr;
    lkSessionID id;
    // The platform is called directly with the handler as receiver, past the handler's own state
    // steps. There is no lobby, so the failure is reported within this call and no frame is
    // needed.
    d.controller->GetPlatform()->Publish(h.GetSessionInfo(), id, h);
    const auto errors = events.Of(&h, SessionEvents::kError);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text, "Session FAILED during \"create/publish\" (1) action");
    EXPECT_EQ(errors[0].errorState, 1u);
    EXPECT_EQ(errors[0].action, 1u);
    // The error is posted, but there is no session to close, so the handler does not enter the
    // closing states. A direct call of Fail below behaves the same way.
    EXPECT_EQ(h.GetState(), ESESSIONSTATE_OFFLINE);
    h.Leave();
    EXPECT_EQ(h.GetState(), ESESSIONSTATE_OFFLINE) << "leaving without a session does nothing";
    h.Fail("outside");
    EXPECT_EQ(events.Of(&h, SessionEvents::kError).back().text, "outside");
    EXPECT_EQ(h.GetState(), ESESSIONSTATE_OFFLINE);
    EXPECT_STREQ(GetSessionActionName(11), "unknown");
    EXPECT_STREQ(GetSessionActionName(4), "create player (self)");
}

TEST_F(RunningSession, TheActionRecordsAndShutdown) {
    CDevice& d = Add("Hana", kHostId);
    CSessionJoinHandler& h = d.handler();
    // The records are not sorted by action: position 5 holds action 7 and position 6 holds action
    // 6. Code that looks up a record by action must not take the number minus one as its position.
    const u32 order[] = {1, 2, 3, 4, 5, 7, 6, 8, 9, 10};
    for (u32 i = 0; i < 10; ++i) EXPECT_EQ(h.GetActionRecord(i).m_action, order[i]) << i;
    EXPECT_TRUE(h.GetActionRecord(0).m_succeeded.IsBound());
    EXPECT_TRUE(h.GetActionRecord(0).m_started.IsBound()) << "started: a function that does nothing";
    EXPECT_FALSE(h.GetActionRecord(4).m_succeeded.IsBound()) << "tick reports are ignored";
    ASSERT_NO_FATAL_FAILURE(Host(d));
    // Shut down from a running session: the handler drops the SDK session and unbinds the report
    // delegates, so a late platform answer for a publish finds nothing to call.
    h.Shutdown();
    EXPECT_EQ(h.GetState(), ESESSIONSTATE_UNINITIALISED);
    EXPECT_EQ(h.GetSession(), nullptr);
    EXPECT_FALSE(h.GetActionRecord(0).m_succeeded.IsBound());
    EXPECT_FALSE(h.GetActionRecord(5).m_started.IsBound()) << "close";
    EXPECT_TRUE(h.GetActionRecord(6).m_started.IsBound()) << "delete keeps its delegates";
    // The state goes from 12 straight to 0 and skips the closing states 20 to 23 that Leave passes
    // through.
    EXPECT_EQ(Tail(events.States(&h), 2), (States{12, 0})) << "nothing is reported on the way down";
    // After a shutdown the handler can be used again once Init has brought it from uninitialised
    // back to offline.
    h.Init(nullptr);
    EXPECT_EQ(h.GetState(), ESESSIONSTATE_OFFLINE);
}

}  // namespace
