// The unicast connection: two of them talking over a datagram channel of the
// test's own (and once over real UDP sockets), with the SDK clock moved
// forward to drive the resend, heartbeat, silence and shutdown timers.
#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/net/transport/lk_chunk.h"
#include "online/sdk/net/transport/lk_data_chunks.h"
#include "online/sdk/net/transport/lk_handshake_chunks.h"
#include "online/sdk/net/transport/lk_message.h"
#include "online/sdk/net/transport/lk_packet.h"
#include "online/sdk/net/transport/lk_unicast_connection.h"
#include "tests/onlinesdk/datagram_channel.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

using nettest::Advance;
using nettest::Bytes;
using unicasttest::Feed;
using unicasttest::kBufferSize;
using unicasttest::Pair;
using unicasttest::Recorder;
using unicasttest::Take;

// The tests push the SDK's clock forward with Advance, and that clock outlives a single test.
// TearDown runs after a failed ASSERT too, so the reset gives the next test an unshifted clock
// whatever happened in this one.
class UnicastConnection : public ::testing::Test {
protected:
    void TearDown() override { lkPlatform::resetClock(); }
};

// ---- datagrams and messages

uint32_t TagOf(const Bytes& d) {
    // The tag sits in bytes 2 to 5, low byte first: 0D F0 AD 0B at those places reads as
    // 0x0BADF00D. A datagram too short to hold it gives 0, which is also the tag a first INIT goes
    // under, so a check for 0 needs a check of the chunk types beside it.
    return d.size() < 6 ? 0 : uint32_t(d[2]) | uint32_t(d[3]) << 8 | uint32_t(d[4]) << 16 | uint32_t(d[5]) << 24;
}

// Reads a datagram back through the SDK's own packet parser. An unreadable datagram gives an empty
// list rather than a failure, so a comparison with the expected chunk types is what brings it to
// light.
std::vector<lkReference<lkChunk>> ChunksOf(const Bytes& d) {
    std::vector<lkReference<lkChunk>> out;
    lkPacket packet;
    if (!packet.deserialize(d.data(), uint32_t(d.size()))) return out;
    lkReference<lkChunk> chunk;
    while (packet.getNextChunk(chunk)) out.push_back(chunk);
    return out;
}

// Reduces a datagram to its chunk types in wire order, so that one comparison checks what it
// carries, how many chunks there are and how they are ordered.
std::vector<uint32_t> TypesOf(const Bytes& d) {
    std::vector<uint32_t> out;
    for (const auto& c : ChunksOf(d)) out.push_back(c->getType());
    return out;
}

using Types = std::vector<uint32_t>;

// Forges a datagram under any tag, with chunks the sending connection would not have produced in
// its present state. It checks with EXPECT because gtest's ASSERT needs a function that returns
// void.
Bytes Build(uint32_t tag, std::initializer_list<lkReference<lkChunk>> chunks) {
    lkPacket packet(tag, kBufferSize);
    for (const auto& c : chunks) EXPECT_TRUE(packet.addChunk(c));
    Bytes out(kBufferSize);
    // The buffer starts at full packet size and is cut to the length serialize() reports, so no
    // trailing zeros are fed to the receiver as part of the datagram.
    out.resize(packet.serialize(out.data(), kBufferSize));
    return out;
}

// A game message whose byte part holds its index (little-endian) and
// `extra` filler bytes after it.
lkReference<lkMessage> Msg(uint32_t index, uint32_t extra = 0) {
    // Index 1000 (0x3E8) becomes E8 03 00 00. IndexOf reads the same layout back, so the two must
    // change together.
    Bytes bytes = {uint8_t(index), uint8_t(index >> 8), uint8_t(index >> 16), uint8_t(index >> 24)};
    // The resize keeps the four index bytes and fills what it adds, so a message has 4 + extra
    // bytes: extra = 200 gives 204.
    bytes.resize(4 + extra, 0x5A);
    return lkMakeReference<lkMessage>(29, nullptr, 0, false, bytes.data(), uint32_t(bytes.size()));
}

// Gives 0xFFFFFFFF for a message without a byte part of at least four bytes. No test sends that
// index, so a damaged message shows up as a wrong number in the list instead of passing for a real
// one.
uint32_t IndexOf(const lkReference<lkMessage>& m) {
    lkReference<lkByteBuffer> bytes;
    m->getByteBuffer(bytes);
    if (!bytes || bytes->getDataSize() < 4) return 0xFFFFFFFF;
    const uint8_t* p = bytes->getData();
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Takes out everything received so far, in the order the connection hands it over. The messages
// are gone afterwards, so a test that waits over several rounds has to add up the results itself.
std::vector<uint32_t> Drain(lkUnicastConnection& c) {
    std::vector<uint32_t> out;
    lkReference<lkMessage> m;
    while (c.getMessage(m)) out.push_back(IndexOf(m));
    return out;
}

// The late queue is apart from the normal one: overtaken unreliable messages land here, and only
// when the Pair was built to accept them.
std::vector<uint32_t> DrainLate(lkUnicastConnection& c) {
    std::vector<uint32_t> out;
    lkReference<lkMessage> m;
    while (c.getLateMessage(m)) out.push_back(IndexOf(m));
    return out;
}

// Makes a DATA chunk with a sequence number of the caller's choice, past any send window. That
// lets a test deliver data the peer never sent, or a number too far ahead, which real sends would
// not give on demand.
lkReference<lkChunk> Data(uint32_t index, uint16_t sequence, bool reliable = true) {
    auto chunk = lkMakeReference<lkDataChunk>(Msg(index), reliable ? uint8_t(0) : uint8_t(LK_DATA_UNRELIABLE));
    chunk->setSequenceNumber(sequence);
    return chunk;
}

// The acknowledgement is cumulative and numbering starts at 0, so Sack(0) does not mean "nothing
// yet": it confirms the first reliable message.
lkReference<lkChunk> Sack(uint16_t cumulative) {
    auto sack = lkMakeReference<lkSAckChunk>(15000, 0);
    sack->setCumulativeAck(cumulative);
    return sack;
}

// Makes a chunk that needs no arguments and returns it as the base reference, because the list
// given to Build holds one element type.
template <class T>
lkReference<lkChunk> Ctl() {
    return lkMakeReference<T>();
}

// The INIT_ACK of a datagram, null when it holds none.
lkReference<lkInitAckChunk> InitAckOf(const Bytes& d) {
    // The type is checked before the cast, so the static_cast holds. The returned reference keeps
    // the chunk once the temporary list is gone.
    for (const auto& c : ChunksOf(d))
        if (c->getType() == LK_CHUNK_INIT_ACK) return lkReference<lkInitAckChunk>(static_cast<lkInitAckChunk*>(c.get()));
    return nullptr;
}

// A COOKIE_ECHO carrying the cookie bytes of an INIT_ACK datagram.
lkReference<lkChunk> EchoOf(const Bytes& initAckDatagram) {
    lkReference<lkByteBuffer> cookie;
    auto ack = InitAckOf(initAckDatagram);
    // InitAckOf may return null, hence the test of ack before it is used. The cookie's bytes go
    // back exactly as they came, since a change of a single bit makes the responder reject the
    // datagram.
    EXPECT_TRUE(ack && ack->getCookieData(cookie));
    return lkMakeReference<lkCookieEchoChunk>(cookie);
}

// The four datagrams of a set-up from A to B, each delivered as it is taken.
struct Handshake {
    // The bytes are kept after delivery so that a test can replay one of them later or compare
    // their sizes with the traffic counters.
    Bytes init, initAck, cookieEcho, cookieAck;
};

// Each Take depends on the Feed before it: B has no INIT_ACK to give until it has seen the INIT,
// and so on down the line. Afterwards both sides are established and the four datagrams have been
// used up, with no clock movement and so no resends among them.
Handshake RunHandshake(Pair& p) {
    Handshake h;
    EXPECT_TRUE(p.A().connect());
    h.init = Take(p.A());
    EXPECT_TRUE(Feed(p.B(), h.init));
    h.initAck = Take(p.B());
    EXPECT_TRUE(Feed(p.A(), h.initAck));
    h.cookieEcho = Take(p.A());
    EXPECT_TRUE(Feed(p.B(), h.cookieEcho));
    h.cookieAck = Take(p.B());
    EXPECT_TRUE(Feed(p.A(), h.cookieAck));
    return h;
}

// ---- set-up

TEST_F(UnicastConnection, FourWaySetUpMovesEachSideThroughItsStatesWithTheRightTags) {
    Pair p;
    p.b.open(p.addrA, /*knowPeer=*/false);  // as the registry builds it for an unknown sender
    lkReference<lkCommonAddr> none;
    p.B().getCommonAddr(none);
    EXPECT_FALSE(none);
    EXPECT_EQ(LK_CONNECTION_DISCONNECTED, p.A().getStatus());
    ASSERT_TRUE(p.A().connect());
    EXPECT_EQ(LK_UNICAST_INIT_SENT, p.A().getState());
    EXPECT_EQ(LK_CONNECTION_CONNECTING, p.A().getStatus());

    const Bytes init = Take(p.A());
    EXPECT_EQ(Types{LK_CHUNK_INIT}, TypesOf(init));
    EXPECT_EQ(0u, TagOf(init));  // the peer's tag is not known yet
    EXPECT_TRUE(Feed(p.B(), init));
    // The responder keeps no association for an INIT, only the tag to answer with.
    EXPECT_EQ(LK_UNICAST_CLOSED, p.B().getState());
    // Although B still counts as closed, it has already noted A's tag. It needs it because the
    // INIT_ACK must go out under the tag of the side that asked.
    EXPECT_EQ(p.A().getLocalTag(), p.B().getPeerTag());

    const Bytes initAck = Take(p.B());
    EXPECT_EQ(Types{LK_CHUNK_INIT_ACK}, TypesOf(initAck));
    EXPECT_EQ(p.A().getLocalTag(), TagOf(initAck));
    EXPECT_EQ(p.B().getLocalTag(), InitAckOf(initAck)->getInitiateTag());
    EXPECT_TRUE(Feed(p.A(), initAck));
    EXPECT_EQ(LK_UNICAST_COOKIE_ECHOED, p.A().getState());
    EXPECT_EQ(p.B().getLocalTag(), p.A().getPeerTag());

    const Bytes echo = Take(p.A());
    EXPECT_EQ(Types{LK_CHUNK_COOKIE_ECHO}, TypesOf(echo));
    EXPECT_EQ(p.B().getLocalTag(), TagOf(echo));
    EXPECT_TRUE(Feed(p.B(), echo));
    EXPECT_EQ(LK_UNICAST_ESTABLISHED, p.B().getState());
    // The responder is up one datagram earlier than the initiator. B reports its connect on the
    // COOKIE_ECHO, while A has nothing to report until the COOKIE_ACK arrives.
    EXPECT_EQ("connect", p.b.listener.text());
    EXPECT_EQ("", p.a.listener.text());

    const Bytes ack = Take(p.B());
    EXPECT_EQ(Types{LK_CHUNK_COOKIE_ACK}, TypesOf(ack));
    EXPECT_EQ(p.A().getLocalTag(), TagOf(ack));
    EXPECT_TRUE(Feed(p.A(), ack));
    EXPECT_EQ(LK_UNICAST_ESTABLISHED, p.A().getState());
    EXPECT_EQ(LK_CONNECTION_CONNECTED, p.A().getStatus());
    EXPECT_EQ("connect", p.a.listener.text());

    // Built without the peer's address set, the responder has it from its handle now.
    lkReference<lkCommonAddr> addr;
    p.B().getCommonAddr(addr);
    ASSERT_TRUE(addr);
    EXPECT_EQ(p.addrA->getHash(), addr->getHash());
    // With the set-up over, neither side has anything left to send: no acknowledgement is owed for
    // handshake chunks and no heartbeat is due yet.
    EXPECT_EQ(0u, Take(p.A()).size());
    EXPECT_EQ(0u, Take(p.B()).size());
}

TEST_F(UnicastConnection, SimultaneousOpenEstablishesBothSidesWithOneConnectEach) {
    Pair p;
    ASSERT_TRUE(p.A().connect());
    ASSERT_TRUE(p.B().connect());
    // Both INITs are taken before either is delivered, so they cross. If one were fed first, this
    // would turn into an ordinary set-up with a responder.
    const Bytes initA = Take(p.A()), initB = Take(p.B());
    EXPECT_TRUE(Feed(p.B(), initA));
    EXPECT_TRUE(Feed(p.A(), initB));
    // Both still in INIT_SENT: each answers with its current tag and keeps
    // its own peer tag unset until the INIT_ACK comes.
    EXPECT_EQ(LK_UNICAST_INIT_SENT, p.A().getState());
    EXPECT_EQ(0u, p.A().getPeerTag());
    const Bytes ackA = Take(p.A()), ackB = Take(p.B());
    EXPECT_EQ(p.A().getLocalTag(), InitAckOf(ackA)->getInitiateTag());
    EXPECT_EQ(p.B().getLocalTag(), InitAckOf(ackB)->getInitiateTag());
    // A answers under B's tag while its own peer tag is still 0, so the tag for the answer comes
    // from the INIT that was received and not from the association's state.
    EXPECT_EQ(p.B().getLocalTag(), TagOf(ackA));
    // These two were taken out by hand for the checks above, so they go back into the channel to
    // continue their way. Otherwise they would count as lost and the set-up would have to wait for
    // a resend.
    p.bToA.push(ackB);
    p.aToB.push(ackA);
    ASSERT_TRUE(p.runUntil(20, 0.01, [&] {
        return p.A().getState() == LK_UNICAST_ESTABLISHED && p.B().getState() == LK_UNICAST_ESTABLISHED &&
               p.A().getControlQueueCount() == 0 && p.B().getControlQueueCount() == 0;
    }));
    // One more round after the condition held, so a second connect caused by a datagram still
    // under way would be seen by the listener checks.
    p.round();
    EXPECT_EQ("connect", p.a.listener.text());
    EXPECT_EQ("connect", p.b.listener.text());
    EXPECT_EQ(p.A().getLocalTag(), p.B().getPeerTag());
    EXPECT_EQ(p.B().getLocalTag(), p.A().getPeerTag());

    ASSERT_TRUE(p.A().send(Msg(7), true));
    p.round();
    EXPECT_EQ(std::vector<uint32_t>{7}, Drain(p.B()));
}

TEST_F(UnicastConnection, SetUpSurvivesLossDuplicatesAndReordering) {
    Pair p(5);
    p.aToB.setFaults(0.3, 0.3, 0.3);
    p.bToA.setFaults(0.3, 0.3, 0.3);
    ASSERT_TRUE(p.A().connect());
    // Each round moves the clock 0.1 s, so the half-second resend timers come due about every
    // fifth round. The 200 rounds make 20 s of SDK time and bound the test should the set-up never
    // finish.
    ASSERT_TRUE(p.runUntil(200, 0.1, [&] {
        return p.A().getState() == LK_UNICAST_ESTABLISHED && p.B().getState() == LK_UNICAST_ESTABLISHED;
    }));
    EXPECT_EQ("connect", p.a.listener.text());
    EXPECT_EQ("connect", p.b.listener.text());
}

TEST_F(UnicastConnection, ATamperedCookieMakesTheWholeDatagramUnreadable) {
    Pair p;
    ASSERT_TRUE(p.A().connect());
    ASSERT_TRUE(Feed(p.B(), Take(p.A())));
    ASSERT_TRUE(Feed(p.A(), Take(p.B())));
    Bytes echo = Take(p.A());
    echo.back() ^= 0x01;  // the cookie's last byte

    // The counters are read before the bad datagram because the INIT has already been counted; the
    // checks below look at the difference alone.
    const uint32_t bytesBefore = p.B().getStatistics().getBytesReceived();
    const uint32_t packetsBefore = p.B().getStatistics().getPacketsReceived();
    EXPECT_FALSE(Feed(p.B(), echo));
    EXPECT_EQ(LK_UNICAST_CLOSED, p.B().getState());
    EXPECT_EQ(0u, p.B().getControlQueueCount());
    EXPECT_EQ("", p.b.listener.text());
    // Bytes are counted before the datagram is parsed, at its size plus 28, while packets are
    // counted once it has proved readable. So an unreadable datagram moves the first counter and
    // leaves the second alone.
    EXPECT_EQ(bytesBefore + echo.size() + 28, p.B().getStatistics().getBytesReceived());
    EXPECT_EQ(packetsBefore, p.B().getStatistics().getPacketsReceived());
}

TEST_F(UnicastConnection, ACookieOfAnotherAssociationIsDroppedWithoutAnAnswer) {
    // A cookie from an earlier association of other tags (a replay), and a
    // fresh cookie that names the current peer tag but not this side's.
    struct Case {
        const char* name;
        bool stale;
        // What processPacket returns differs between the two cases, though the effect is the same:
        // no new state, no new tags and no answer. The return value therefore does not tell a
        // caller whether a cookie was used.
        bool result;
    };
    for (const Case& c : {Case{"replayed from another association", true, true},
                          Case{"answer to a repeated INIT of the same peer", false, false}}) {
        SCOPED_TRACE(c.name);
        // A separate pair with tags of its own supplies the stale cookie. One from the same pair
        // would name the current association and be acknowledged as a repeat.
        Pair old(11);
        const Handshake first = RunHandshake(old);
        Pair p(12);
        RunHandshake(p);
        ASSERT_EQ(LK_UNICAST_ESTABLISHED, p.B().getState());

        Bytes echo;
        if (c.stale) {
            echo = first.cookieEcho;
        } else {
            // The established side answers a repeated INIT with a new tag
            // and its current tags as tie tags.
            ASSERT_TRUE(Feed(p.B(), Build(0, {lkMakeReference<lkInitChunk>(p.A().getLocalTag())})));
            // Taking the INIT_ACK here also empties B's control queue, so the zero count further
            // down shows that the echo itself queued no answer.
            const Bytes initAck = Take(p.B());
            ASSERT_NE(p.B().getLocalTag(), InitAckOf(initAck)->getInitiateTag());
            // The echo goes under B's current tag, so it is the cookie's content and not the
            // packet's tag that gets it turned away.
            echo = Build(p.B().getLocalTag(), {EchoOf(initAck)});
        }
        const uint32_t localTag = p.B().getLocalTag(), peerTag = p.B().getPeerTag();
        EXPECT_EQ(c.result, Feed(p.B(), echo));
        EXPECT_EQ(LK_UNICAST_ESTABLISHED, p.B().getState());
        EXPECT_EQ(localTag, p.B().getLocalTag());
        EXPECT_EQ(peerTag, p.B().getPeerTag());
        EXPECT_EQ(0u, p.B().getControlQueueCount());
        EXPECT_EQ("connect", p.b.listener.text());
    }
}

// This is what happens when the COOKIE_ACK was lost: the initiator is still resending its
// COOKIE_ECHO. Without a second COOKIE_ACK it would use up its five sends and give up on an
// association the responder holds to be established.
TEST_F(UnicastConnection, ARepeatedCookieForTheCurrentAssociationIsAcknowledgedAgainWithoutASecondConnect) {
    Pair p;
    const Handshake h = RunHandshake(p);
    EXPECT_TRUE(Feed(p.B(), h.cookieEcho));
    EXPECT_EQ(LK_UNICAST_ESTABLISHED, p.B().getState());
    EXPECT_EQ(Types{LK_CHUNK_COOKIE_ACK}, TypesOf(Take(p.B())));
    EXPECT_EQ("connect", p.b.listener.text());
}

TEST_F(UnicastConnection, APeerThatRestartsIsReportedAsReconnectAndStartsFresh) {
    Pair p;
    ASSERT_TRUE(p.connect());
    // A listener that handles the reconnect itself hears that single event. The pair's own
    // listener, which does not, hears the same restart as a disconnect followed by a connect.
    Recorder explicitReconnect(/*recordReconnect=*/true);
    p.B().addListener(&explicitReconnect);
    for (uint32_t i = 0; i < 3; ++i) ASSERT_TRUE(p.A().send(Msg(i), true));
    p.round();
    p.round();
    // These three messages move B's receive window past TSNs 0 to 2. The check after the restart
    // depends on it, since the new connection starts again at 0.
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2}), Drain(p.B()));
    const uint32_t oldLocal = p.B().getLocalTag();

    // The peer's process starts over: a new connection with new tags and
    // numbering from TSN 0.
    p.a.open(p.addrB);
    ASSERT_TRUE(p.connect());
    EXPECT_EQ("connect disconnect connect", p.b.listener.text());
    EXPECT_EQ("reconnect", explicitReconnect.text());
    EXPECT_NE(oldLocal, p.B().getLocalTag());
    EXPECT_EQ(p.A().getLocalTag(), p.B().getPeerTag());
    EXPECT_EQ(p.B().getLocalTag(), p.A().getPeerTag());

    // A receive window kept from before would take TSN 0 for a repeat.
    ASSERT_TRUE(p.A().send(Msg(40), true));
    p.round();
    EXPECT_EQ(std::vector<uint32_t>{40}, Drain(p.B()));
    // The recorder was declared after the pair and is destroyed before it, so the connection must
    // not keep a pointer to it while it is being torn down.
    p.B().removeListener(&explicitReconnect);
}

TEST_F(UnicastConnection, InitsAreRefusedWithoutAnAddressHandleListOrAnInitiateTag) {
    Pair p;
    // Built without an address handle list, this connection has nowhere to send an INIT_ACK, so it
    // refuses the INIT instead of queueing an answer.
    auto orphan = lkMakeReference<lkUnicastConnection>(nullptr, false);
    EXPECT_FALSE(Feed(*orphan, Build(0, {lkMakeReference<lkInitChunk>(0x1234u)})));
    EXPECT_EQ(0u, orphan->getControlQueueCount());

    // Tag 0 stands for "not known yet", so an INIT offering it cannot name a peer. The refusal
    // must leave the peer tag and the queue as they were.
    EXPECT_FALSE(Feed(p.B(), Build(0, {lkMakeReference<lkInitChunk>(0u)})));
    EXPECT_EQ(0u, p.B().getControlQueueCount());
    EXPECT_EQ(0u, p.B().getPeerTag());
    EXPECT_EQ(0u, Take(p.B()).size());
}

TEST_F(UnicastConnection, ConnectOnlyFromClosedAndFiveInitsAtMost) {
    Pair p;
    Recorder& heard = p.a.listener;
    ASSERT_TRUE(p.A().connect());
    EXPECT_FALSE(p.A().connect());
    EXPECT_EQ(1u, p.A().getControlQueueCount());  // the second call queued nothing

    int inits = 0;
    for (int i = 0; i < 10 && p.A().getState() == LK_UNICAST_INIT_SENT; ++i) {
        const Bytes d = Take(p.A());
        if (!d.empty()) {
            EXPECT_EQ(Types{LK_CHUNK_INIT}, TypesOf(d));
            ++inits;
        }
        // The resend interval is half a second. At 0.4 s nothing may go out, and the further 0.2 s
        // makes 0.6 s, so the next Take finds the INIT due.
        Advance(0.4);
        EXPECT_EQ(0u, Take(p.A()).size());  // not yet due
        Advance(0.2);
    }
    // Five passes send one INIT each. The sixth Take finds the timer due with the sends used up;
    // it returns nothing, closes the connection and reports the failure, which ends the loop.
    EXPECT_EQ(5, inits);
    EXPECT_EQ(LK_UNICAST_CLOSED, p.A().getState());
    EXPECT_EQ("failed", heard.text());
    // The sends are used up: no new attempt until the association is reset.
    EXPECT_FALSE(p.A().connect());
    EXPECT_EQ(LK_UNICAST_CLOSED, p.A().getState());
}

// Ending a set-up early reports the failure at once but does not stop the INIT timer. The
// remaining INITs still go out, and an INIT_ACK they bring back must not revive the connection.
TEST_F(UnicastConnection, CloseOrAbortDuringSetUpReportsFailureWhileInitsGoOnUntilFiveAndInitAcksAreIgnored) {
    for (bool useClose : {true, false}) {
        SCOPED_TRACE(useClose ? "close" : "abort");
        Pair p;
        ASSERT_TRUE(p.A().connect());
        if (useClose) p.A().close();
        else p.A().abort();
        EXPECT_EQ(LK_UNICAST_CLOSED, p.A().getState());
        EXPECT_EQ("failed", p.a.listener.text());

        Bytes init = Take(p.A());  // the one queued before the end
        int inits = TypesOf(init) == Types{LK_CHUNK_INIT} ? 1 : 0;
        ASSERT_TRUE(Feed(p.B(), init));
        const Bytes initAck = Take(p.B());
        // A is closed by now, so a valid INIT_ACK is refused. Accepting it would move A on to
        // COOKIE_ECHOED after its listener has been told the set-up failed.
        EXPECT_FALSE(Feed(p.A(), initAck));
        EXPECT_EQ(LK_UNICAST_CLOSED, p.A().getState());
        for (int i = 0; i < 8; ++i) {
            // Eight steps of 0.51 s give eight chances to resend. With one INIT already counted,
            // four of them send and the other four must stay empty, which makes five in all.
            Advance(0.51);
            const Bytes d = Take(p.A());
            if (!d.empty()) {
                EXPECT_EQ(Types{LK_CHUNK_INIT}, TypesOf(d));
                ++inits;
            }
        }
        EXPECT_EQ(5, inits);
        EXPECT_EQ(LK_UNICAST_CLOSED, p.A().getState());
        // Running out of INITs would normally report a failure. Here it was reported when the
        // set-up was ended, so it must not be heard a second time.
        EXPECT_EQ("failed", p.a.listener.text());
    }
}

TEST_F(UnicastConnection, CookieEchoIsResentEveryHalfSecondFiveTimesThenTheSetUpFails) {
    Pair p;
    ASSERT_TRUE(p.A().connect());
    ASSERT_TRUE(Feed(p.B(), Take(p.A())));
    ASSERT_TRUE(Feed(p.A(), Take(p.B())));
    int echoes = 0;
    // Five passes each send a COOKIE_ECHO and the sixth Take closes the connection. The limit of
    // ten passes keeps the loop finite if that never happens.
    for (int i = 0; i < 10 && p.A().getState() == LK_UNICAST_COOKIE_ECHOED; ++i) {
        const Bytes d = Take(p.A());
        if (!d.empty()) {
            EXPECT_EQ(Types{LK_CHUNK_COOKIE_ECHO}, TypesOf(d));
            ++echoes;
        }
        Advance(0.51);
    }
    EXPECT_EQ(5, echoes);
    EXPECT_EQ(LK_UNICAST_CLOSED, p.A().getState());
    EXPECT_EQ("failed", p.a.listener.text());
}

TEST_F(UnicastConnection, ACookieAckCountsOnlyInCookieEchoedAndUnderTheLocalTag) {
    struct Case {
        const char* name;
        int steps;  // handshake datagrams delivered before the COOKIE_ACK
        bool wrongTag;
        bool result;
        uint32_t stateAfter;
    };
    for (const Case& c : {Case{"in INIT_SENT", 0, false, false, LK_UNICAST_INIT_SENT},
                          Case{"under another tag", 2, true, false, LK_UNICAST_COOKIE_ECHOED},
                          Case{"when established", 4, false, false, LK_UNICAST_ESTABLISHED},
                          Case{"in COOKIE_ECHOED", 2, false, true, LK_UNICAST_ESTABLISHED}}) {
        SCOPED_TRACE(c.name);
        Pair p;
        ASSERT_TRUE(p.A().connect());
        Bytes d = Take(p.A());
        for (int i = 0; i < c.steps; ++i) {
            // The datagrams alternate, starting with the INIT to B. Two steps leave A in
            // COOKIE_ECHOED with its echo taken but not delivered; four complete the set-up.
            lkUnicastConnection& to = i % 2 == 0 ? p.B() : p.A();
            ASSERT_TRUE(Feed(to, d));
            d = Take(to);
        }
        // The wrong tag is just one away from the right one, so a match on part of the tag would
        // not pass. In the other cases the tag is right, which leaves A's state as the one reason
        // for a refusal.
        const uint32_t tag = p.A().getLocalTag() + (c.wrongTag ? 1 : 0);
        EXPECT_EQ(c.result, Feed(p.A(), Build(tag, {Ctl<lkCookieAckChunk>()})));
        EXPECT_EQ(c.stateAfter, p.A().getState());
        EXPECT_EQ(c.stateAfter == LK_UNICAST_ESTABLISHED ? "connect" : "", p.a.listener.text());
    }
}

// ---- the control queue and packet composition

TEST_F(UnicastConnection, AnInitAckGoesAloneUnderTheInitiatorsTagAndWhatWasTakenWaitsForTheNextDatagram) {
    Pair p;
    ASSERT_TRUE(p.A().connect());
    ASSERT_TRUE(Feed(p.B(), Take(p.A())));
    ASSERT_TRUE(Feed(p.A(), Take(p.B())));
    ASSERT_TRUE(Feed(p.B(), Take(p.A())));  // B established, COOKIE_ACK queued
    ASSERT_EQ(1u, p.B().getControlQueueCount());
    // Another INIT: B, established, answers it with a fresh tag.
    ASSERT_TRUE(Feed(p.B(), Build(0, {lkMakeReference<lkInitChunk>(0xA5A5A5A5u)})));
    ASSERT_EQ(2u, p.B().getControlQueueCount());

    const uint32_t sentBefore = p.B().getStatistics().getPacketsSent();
    const Bytes first = Take(p.B());
    EXPECT_EQ(Types{LK_CHUNK_INIT_ACK}, TypesOf(first));
    // The answer belongs to a possible new association, so it cannot share a packet with chunks
    // for A: a packet has a single tag. The COOKIE_ACK, already taken from the queue, is held back
    // and leaves next under A's tag.
    EXPECT_EQ(0xA5A5A5A5u, TagOf(first));
    EXPECT_NE(p.B().getLocalTag(), InitAckOf(first)->getInitiateTag());
    EXPECT_EQ(sentBefore, p.B().getStatistics().getPacketsSent());  // sent alone: not counted

    const Bytes second = Take(p.B());
    EXPECT_EQ(Types{LK_CHUNK_COOKIE_ACK}, TypesOf(second));
    EXPECT_EQ(p.A().getLocalTag(), TagOf(second));
    EXPECT_EQ(sentBefore + 1, p.B().getStatistics().getPacketsSent());
}

TEST_F(UnicastConnection, NoResendTimerIsLookedAtWhileTheControlQueueHoldsAnything) {
    Pair p;
    ASSERT_TRUE(p.A().connect());
    ASSERT_EQ(Types{LK_CHUNK_INIT}, TypesOf(Take(p.A())));
    // An INIT from the other side gives A an INIT_ACK to send without changing its state, so its
    // control queue is occupied when its own INIT timer falls due.
    ASSERT_TRUE(Feed(p.A(), Build(0, {lkMakeReference<lkInitChunk>(0x0BADF00Du)})));
    Advance(0.6);  // the INIT timer is due
    EXPECT_EQ(Types{LK_CHUNK_INIT_ACK}, TypesOf(Take(p.A())));
    EXPECT_EQ(0u, p.A().getControlQueueCount());  // no INIT was queued meanwhile
    // The timer was put off and not lost: as soon as the queue is empty, the next call sends the
    // overdue INIT.
    EXPECT_EQ(Types{LK_CHUNK_INIT}, TypesOf(Take(p.A())));
}

TEST_F(UnicastConnection, ADatagramCarriesControlChunksThenTheSackThenReliableThenUnreliableData) {
    Pair p;
    ASSERT_TRUE(p.connect());
    // A HEARTBEAT_ACK to queue and a reliable DATA to acknowledge.
    ASSERT_TRUE(Feed(p.A(), Build(p.A().getLocalTag(), {Ctl<lkHeartbeatChunk>(), Data(1, 0)})));
    // The unreliable message is sent first on purpose. It still ends up last in the datagram, so
    // the order comes from the kind of data and not from the order of the calls.
    ASSERT_TRUE(p.A().send(Msg(2), false));
    ASSERT_TRUE(p.A().send(Msg(3), true));
    const Bytes d = Take(p.A());
    const auto chunks = ChunksOf(d);
    ASSERT_EQ((Types{LK_CHUNK_HEARTBEAT_ACK, LK_CHUNK_SACK, LK_CHUNK_DATA, LK_CHUNK_DATA}), TypesOf(d));
    EXPECT_EQ(0, static_cast<lkDataChunk*>(chunks[2].get())->getFlags() & LK_DATA_UNRELIABLE);
    EXPECT_NE(0, static_cast<lkDataChunk*>(chunks[3].get())->getFlags() & LK_DATA_UNRELIABLE);
    EXPECT_EQ(p.B().getLocalTag(), TagOf(d));
    ASSERT_TRUE(Feed(p.B(), d));
    EXPECT_EQ((std::vector<uint32_t>{3, 2}), Drain(p.B()));  // reliable first, then unreliable
}

TEST_F(UnicastConnection, AHeartbeatAckIsQueuedOnlyWhenNothingElseIsWaiting) {
    Pair p;
    ASSERT_TRUE(p.connect());
    // Unacknowledged data: the DATA itself shows the peer this side is alive.
    ASSERT_TRUE(p.A().send(Msg(1), true));
    ASSERT_FALSE(Take(p.A()).empty());
    EXPECT_TRUE(Feed(p.A(), Build(p.A().getLocalTag(), {Ctl<lkHeartbeatChunk>()})));
    EXPECT_EQ(0u, p.A().getControlQueueCount());
    // Acknowledged: now it answers.
    ASSERT_TRUE(Feed(p.A(), Build(p.A().getLocalTag(), {Sack(0)})));
    EXPECT_TRUE(Feed(p.A(), Build(p.A().getLocalTag(), {Ctl<lkHeartbeatChunk>()})));
    EXPECT_EQ(1u, p.A().getControlQueueCount());
    // Not twice while one waits.
    EXPECT_TRUE(Feed(p.A(), Build(p.A().getLocalTag(), {Ctl<lkHeartbeatChunk>()})));
    EXPECT_EQ(1u, p.A().getControlQueueCount());
}

// ---- messages

TEST_F(UnicastConnection, SendAdmitsMessagesUpTo1236BytesWhoseChunkFitsAPacket) {
    struct Case {
        uint32_t bits, bytes;
        bool accepted;
    };
    // Two limits apply. 0 + 1237 breaks the limit on the message size. 600 + 636 and 128 + 1108
    // both make exactly 1236 and are still refused, because their chunk no longer fits a packet;
    // 127 + 1109 has the same total and does fit.
    for (const Case& c : {Case{0, 1236, true}, Case{0, 1237, false}, Case{1236, 0, true}, Case{100, 1136, true},
                          Case{127, 1109, true}, Case{600, 636, false}, Case{128, 1108, false}}) {
        SCOPED_TRACE(testing::Message() << c.bits << " bit bytes, " << c.bytes << " bytes");
        Pair p;
        // 0x3C is 00111100 in binary, so its first bit is clear from whichever end the bits are
        // read, as the marker requires.
        const Bytes bits(c.bits, 0x3C);
        Bytes bytes(c.bytes, 0xC3);
        // The bit part taken whole, its first bit the (clear) marker.
        auto m = lkMakeReference<lkMessage>(40, c.bits ? bits.data() : nullptr, c.bits, true,
                                            c.bytes ? bytes.data() : nullptr, c.bytes);
        EXPECT_FALSE(p.A().send(m, true));  // never before the association is up
        ASSERT_TRUE(p.connect());
        for (bool reliable : {true, false}) {
            EXPECT_EQ(c.accepted, p.A().send(m, reliable));
            if (!c.accepted) continue;
            const Bytes d = Take(p.A());
            EXPECT_LE(d.size(), kBufferSize);
            ASSERT_TRUE(Feed(p.B(), d));
            lkReference<lkMessage> got;
            ASSERT_TRUE(p.B().getMessage(got));
            EXPECT_EQ(c.bits + c.bytes, got->getSize());
            // The round brings B's acknowledgement back to A, so that a later Take does not find
            // the reliable message still outstanding.
            p.round();
        }
        EXPECT_EQ(0u, Take(p.A()).size());  // nothing refused was queued
    }
}

TEST_F(UnicastConnection, The129thUnacknowledgedReliableMessageIsRefusedWhileUnreliableOnesAreNot) {
    Pair p;
    ASSERT_TRUE(p.connect());
    for (uint32_t i = 0; i < 128; ++i) ASSERT_TRUE(p.A().send(Msg(i), true)) << i;
    // Indices start at 0, so message 128 is the 129th. The send must fail and queue nothing; the
    // same index is sent again below once there is room.
    EXPECT_FALSE(p.A().send(Msg(128), true));
    // These take no place in the reliable window, so far more than 128 are accepted even while
    // that window is full.
    for (uint32_t i = 0; i < 300; ++i) ASSERT_TRUE(p.A().send(Msg(1000 + i), false)) << i;
    // Once the first is acknowledged there is room for one more.
    ASSERT_FALSE(Take(p.A()).empty());
    // Sack(0) frees one place out of 128, which message 128 takes, so 129 is refused again. The
    // Take before it is needed: an acknowledgement for a TSN that never went out closes the
    // connection.
    ASSERT_TRUE(Feed(p.A(), Build(p.A().getLocalTag(), {Sack(0)})));
    EXPECT_TRUE(p.A().send(Msg(128), true));
    EXPECT_FALSE(p.A().send(Msg(129), true));
}

TEST_F(UnicastConnection, ReliableMessagesArriveInOrderExactlyOnceOverALossyChannel) {
    Pair p(21);
    ASSERT_TRUE(p.connect());
    p.aToB.setFaults(0.2, 0.1, 0.2);
    p.bToA.setFaults(0.2, 0.1, 0.2);
    const uint32_t total = 400;
    uint32_t sent = 0;
    std::vector<uint32_t> got;
    // Every check first fills the send window until send() refuses, then collects what has
    // arrived. Sizes run from 4 to 303 bytes, so packets are filled unevenly. The condition is >=
    // and not ==, so a repeated message shows as a wrong count instead of a time-out.
    ASSERT_TRUE(p.runUntil(5000, 0.02, [&] {
        while (sent < total && p.A().send(Msg(sent, sent % 300), true)) ++sent;
        for (uint32_t i : Drain(p.B())) got.push_back(i);
        return got.size() >= total;
    }));
    ASSERT_EQ(total, got.size());
    for (uint32_t i = 0; i < total; ++i) ASSERT_EQ(i, got[i]);
    EXPECT_EQ(LK_UNICAST_ESTABLISHED, p.A().getState());
    // A round trip above zero shows that acknowledgements were timed as well as applied, despite
    // the losses.
    EXPECT_GT(p.A().getSmoothedRoundTrip(), 0.0f);
    EXPECT_GT(p.A().getStatistics().getLastRoundTrip(), 0.0f);
}

TEST_F(UnicastConnection, UnreliableMessagesAreNewestWinsAndOvertakenOnesAreLateOnlyWhenAsked) {
    for (bool acceptLate : {false, true}) {
        SCOPED_TRACE(acceptLate ? "late kept" : "late dropped");
        Pair p(1, acceptLate);
        ASSERT_TRUE(p.connect());
        Bytes d[3];
        for (uint32_t i = 0; i < 3; ++i) {
            ASSERT_TRUE(p.A().send(Msg(i), false));
            // Taking after each send puts every message in a datagram of its own, which allows
            // them to be delivered out of order below.
            d[i] = Take(p.A());
        }
        EXPECT_TRUE(Feed(p.B(), d[0]));
        EXPECT_TRUE(Feed(p.B(), d[2]));
        EXPECT_TRUE(Feed(p.B(), d[1]));
        EXPECT_TRUE(Feed(p.B(), d[2]));  // a repeat of the newest
        EXPECT_EQ((std::vector<uint32_t>{0, 2}), Drain(p.B()));
        // The arrival order is 0, 2, 1, 2. The 1 was overtaken by 2, and the second 2 is no newer
        // than what was delivered, so both count as late: they are kept apart if asked for and
        // dropped otherwise.
        EXPECT_EQ(acceptLate ? (std::vector<uint32_t>{1, 2}) : std::vector<uint32_t>{}, DrainLate(p.B()));
        // Unreliable data is never acknowledged or sent again.
        Advance(0.5);
        const Bytes again = Take(p.A());
        EXPECT_TRUE(again.empty() || TypesOf(again) == Types{LK_CHUNK_SACK});
    }
}

// ---- chunk dispatch

TEST_F(UnicastConnection, ChunksPastTheFirstCountOnlyUnderTheLocalTagAndHandshakeChunksOnlyFirst) {
    struct Case {
        const char* name;
        bool localTag;
        std::vector<lkReference<lkChunk>> chunks;
        bool result;
        std::vector<uint32_t> delivered;
        uint32_t queued;
    };
    // The result is that of the last chunk processed, and skipped chunks leave it alone. An INIT
    // after DATA is skipped, so the DATA's true stands. An INIT comes first under any tag and
    // queues an INIT_ACK, but the DATA after it needs the local tag and is skipped. A refused
    // SHUTDOWN_COMPLETE at the end gives false although the DATA before it was delivered.
    const std::vector<Case> cases = {
        {"DATA first under the local tag", true, {Data(5, 0)}, true, {5}, 0},
        {"DATA first under another tag", false, {Data(5, 0)}, false, {}, 0},
        {"INIT after DATA", true, {Data(5, 0), lkMakeReference<lkInitChunk>(77u)}, true, {5}, 0},
        {"COOKIE_ACK after HEARTBEAT_ACK", true, {Ctl<lkHeartbeatAckChunk>(), Ctl<lkCookieAckChunk>()}, true, {}, 0},
        {"HEARTBEAT under another tag", false, {Ctl<lkHeartbeatChunk>()}, false, {}, 0},
        {"SHUTDOWN under another tag", false, {Ctl<lkShutdownChunk>()}, false, {}, 0},
        {"SACK under another tag", false, {Sack(0)}, false, {}, 0},
        {"DATA after an INIT under another tag", false, {lkMakeReference<lkInitChunk>(77u), Data(5, 0)}, true, {}, 1},
        {"refused last chunk", true, {Data(5, 0), Ctl<lkShutdownCompleteChunk>()}, false, {5}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pair p;
        ASSERT_TRUE(p.connect());
        // Flipping a few bits gives a tag sure to differ from the local one, whatever value that
        // has in this run.
        lkPacket packet(c.localTag ? p.B().getLocalTag() : p.B().getLocalTag() ^ 0x10101010u, kBufferSize);
        for (const auto& chunk : c.chunks) ASSERT_TRUE(packet.addChunk(chunk));
        Bytes d(kBufferSize);
        d.resize(packet.serialize(d.data(), kBufferSize));
        EXPECT_EQ(c.result, Feed(p.B(), d));
        EXPECT_EQ(LK_UNICAST_ESTABLISHED, p.B().getState());
        EXPECT_EQ(c.delivered, Drain(p.B()));
        EXPECT_EQ(c.queued, p.B().getControlQueueCount());
    }
}

// A COOKIE_ECHO over a cookie sealed here, as a responder would have sealed it.
lkReference<lkChunk> EchoOfCookie(uint32_t local, uint32_t peer, uint32_t localTie, uint32_t peerTie) {
    // The tags are seen from the responder: local is the tag it will take on, peer is the
    // initiator's. The two tie tags name the association the cookie is to replace.
    lkCookie cookie(local, peer, localTie, peerTie);
    auto bytes = lkMakeReference<lkByteBuffer>(lkCookie::kSealedSize);
    // The cookie is sealed into a fixed array first and then copied into the reference-counted
    // buffer that the chunk holds, so the array may go when the function returns.
    uint8_t sealed[lkCookie::kSealedSize];
    cookie.serialize(sealed, sizeof(sealed));
    bytes->writeBytes(sealed, sizeof(sealed));
    return lkMakeReference<lkCookieEchoChunk>(bytes);
}

TEST_F(UnicastConnection, AnInitAckOrCookieEchoAfterTheFirstChunkIsSkipped) {
    Pair p;
    ASSERT_TRUE(p.connect());
    const uint32_t tag = p.B().getLocalTag();
    // First in a packet, this cookie would restart the association.
    const auto restart = EchoOfCookie(0x12345678u, 0x9ABCDEF0u, p.B().getLocalTag(), p.B().getPeerTag());
    const auto initAck = lkMakeReference<lkInitAckChunk>(0x55u, lkMakeReference<lkCookie>(1u, 2u, 3u, 4u), tag);
    for (const auto& late : {restart, lkReference<lkChunk>(initAck)}) {
        // The HEARTBEAT_ACK in front is accepted and the chunk after it is skipped, so the result
        // stays true. What shows the skipping is the unchanged tag and the empty queue.
        EXPECT_TRUE(Feed(p.B(), Build(tag, {Ctl<lkHeartbeatAckChunk>(), late})));
        EXPECT_EQ(LK_UNICAST_ESTABLISHED, p.B().getState());
        EXPECT_EQ(tag, p.B().getLocalTag());
        EXPECT_EQ(0u, p.B().getControlQueueCount());
    }
    EXPECT_EQ("connect", p.b.listener.text());
    // The same cookie first: the peer restarted.
    EXPECT_TRUE(Feed(p.B(), Build(tag, {restart})));
    EXPECT_EQ(0x12345678u, p.B().getLocalTag());
    EXPECT_EQ(0x9ABCDEF0u, p.B().getPeerTag());
    EXPECT_EQ("connect disconnect connect", p.b.listener.text());
}

TEST_F(UnicastConnection, AnInitAckIsRefusedUnderAnotherTagOrWithoutAnInitiateTag) {
    struct Case {
        const char* name;
        bool wrongTag;
        uint32_t initiateTag;
    };
    for (const Case& c : {Case{"under another tag", true, 0x77u}, Case{"initiate tag 0", false, 0u}}) {
        SCOPED_TRACE(c.name);
        Pair p;
        ASSERT_TRUE(p.A().connect());
        // Taking the INIT empties the control queue, so the zero count at the end proves that no
        // COOKIE_ECHO was queued in answer.
        ASSERT_FALSE(Take(p.A()).empty());
        const uint32_t tag = p.A().getLocalTag() ^ (c.wrongTag ? 0xFFu : 0u);
        auto ack = lkMakeReference<lkInitAckChunk>(c.initiateTag, lkMakeReference<lkCookie>(1u, 2u, 0u, 0u), tag);
        EXPECT_FALSE(Feed(p.A(), Build(tag, {ack})));
        EXPECT_EQ(LK_UNICAST_INIT_SENT, p.A().getState());
        EXPECT_EQ(0u, p.A().getPeerTag());
        EXPECT_EQ(0u, p.A().getControlQueueCount());
    }
}

TEST_F(UnicastConnection, PeerActivityFollowsTheResultOfTheLastChunk) {
    for (bool lastRefused : {true, false}) {
        SCOPED_TRACE(lastRefused ? "last chunk refused" : "last chunk accepted");
        Pair p;
        ASSERT_TRUE(p.connect());
        // 5 s and the 4.5 s below make 9.5 s, more than the nine seconds of silence allowed. If
        // the datagram counts as activity, only 4.5 s have passed and the connection lives; if it
        // does not, the connection ends.
        Advance(5.0);
        // Both datagrams hold the same two chunks and differ in their order. SHUTDOWN_COMPLETE is
        // refused in an established association, so its place decides the result, while the DATA
        // is delivered both times.
        const Bytes d = lastRefused ? Build(p.B().getLocalTag(), {Data(1, 0), Ctl<lkShutdownCompleteChunk>()})
                                    : Build(p.B().getLocalTag(), {Ctl<lkShutdownCompleteChunk>(), Data(1, 0)});
        EXPECT_EQ(!lastRefused, Feed(p.B(), d));
        EXPECT_EQ(std::vector<uint32_t>{1}, Drain(p.B()));
        Advance(4.5);
        // The datagram itself is of no interest. The call is made because asking for data to send
        // is what looks at the timers and notices the silence.
        Take(p.B());
        EXPECT_EQ(lastRefused ? LK_UNICAST_CLOSED : LK_UNICAST_ESTABLISHED, p.B().getState());
        EXPECT_EQ(lastRefused ? "connect disconnect" : "connect", p.b.listener.text());
    }
}

TEST_F(UnicastConnection, ASackTheSendWindowCannotApplyClosesTheConnectionAndNoWindowRefusesIt) {
    Pair p;
    ASSERT_TRUE(p.connect());
    // Without a reliable message sent there is no window to apply the SACK to. This is refused
    // with no further effect, unlike the impossible acknowledgement below.
    EXPECT_FALSE(Feed(p.A(), Build(p.A().getLocalTag(), {Sack(0)})));  // no send window yet
    EXPECT_EQ(LK_UNICAST_ESTABLISHED, p.A().getState());
    ASSERT_TRUE(p.A().send(Msg(1), true));
    ASSERT_FALSE(Take(p.A()).empty());
    EXPECT_FALSE(Feed(p.A(), Build(p.A().getLocalTag(), {Sack(3)})));  // TSN 3 was never sent
    // Only TSN 0 went out, so an acknowledgement up to 3 cannot be true. The connection starts an
    // orderly close and does not drop to CLOSED at once.
    EXPECT_EQ(LK_UNICAST_SHUTDOWN_PENDING, p.A().getState());
}

// ---- liveness

TEST_F(UnicastConnection, AnIdleAssociationSendsHeartbeatsAndEndsAfterNineSecondsOfSilence) {
    Pair p;
    ASSERT_TRUE(p.connect());
    // The two steps put the heartbeat interval between 1.7 s and 1.9 s after the last datagram
    // sent.
    Advance(1.7);
    EXPECT_EQ(0u, Take(p.A()).size());
    Advance(0.2);
    const Bytes beat = Take(p.A());
    EXPECT_EQ(Types{LK_CHUNK_HEARTBEAT}, TypesOf(beat));
    EXPECT_EQ(0u, Take(p.A()).size());  // the heartbeat restarted the send timer
    ASSERT_TRUE(Feed(p.B(), beat));
    const Bytes answer = Take(p.B());
    EXPECT_EQ(Types{LK_CHUNK_HEARTBEAT_ACK}, TypesOf(answer));
    ASSERT_TRUE(Feed(p.A(), answer));

    // From now on nothing arrives from B.
    Advance(8.8);
    EXPECT_EQ(Types{LK_CHUNK_HEARTBEAT}, TypesOf(Take(p.A())));
    EXPECT_EQ(LK_UNICAST_ESTABLISHED, p.A().getState());
    Advance(0.3);
    EXPECT_EQ(0u, Take(p.A()).size());
    EXPECT_EQ(LK_UNICAST_CLOSED, p.A().getState());
    EXPECT_EQ(LK_CONNECTION_DISCONNECTED, p.A().getStatus());
    EXPECT_EQ("connect disconnect", p.a.listener.text());
}

TEST_F(UnicastConnection, HeartbeatsKeepAQuietAssociationUp) {
    Pair p;
    ASSERT_TRUE(p.connect());
    // The condition is the failure being watched for, so runUntil has to return false. 150 rounds
    // of 0.2 s make 30 s, more than three times the silence limit, so only heartbeats that are
    // answered can keep the association up.
    ASSERT_FALSE(p.runUntil(150, 0.2, [&] { return p.A().getState() != LK_UNICAST_ESTABLISHED; }));
    EXPECT_EQ(LK_UNICAST_ESTABLISHED, p.B().getState());
    EXPECT_EQ("connect", p.a.listener.text());
}

// ---- closing

TEST_F(UnicastConnection, CloseFlushesReliableDataBeforeTheShutdownExchange) {
    Pair p;
    ASSERT_TRUE(p.connect());
    for (uint32_t i = 0; i < 5; ++i) ASSERT_TRUE(p.A().send(Msg(i), true));
    p.A().close();
    EXPECT_EQ(LK_UNICAST_SHUTDOWN_PENDING, p.A().getState());
    EXPECT_EQ(LK_CONNECTION_DISCONNECTING, p.A().getStatus());
    // Closing refuses new messages at once, while the five accepted before it are still delivered.
    EXPECT_FALSE(p.A().send(Msg(9), true));

    const Bytes lost = Take(p.A());
    // The parentheses matter: Types(5, x) is a list of five times x, whereas braces would make a
    // list of the two values. This datagram is not delivered, so the data has to be sent again.
    EXPECT_EQ(Types(5, LK_CHUNK_DATA), TypesOf(lost));
    EXPECT_EQ(0u, Take(p.A()).size());  // not acknowledged: no SHUTDOWN yet
    EXPECT_EQ(0u, p.A().getControlQueueCount());
    Advance(0.65);  // past the retransmission time-out, however it was doubled
    const Bytes resent = Take(p.A());
    EXPECT_EQ(Types(5, LK_CHUNK_DATA), TypesOf(resent));
    ASSERT_TRUE(Feed(p.B(), resent));
    ASSERT_TRUE(Feed(p.A(), Take(p.B())));  // the SACK

    // The call that finds nothing to send queues the SHUTDOWN; the next sends it.
    EXPECT_EQ(0u, Take(p.A()).size());
    EXPECT_EQ(LK_UNICAST_SHUTDOWN_SENT, p.A().getState());
    const Bytes shutdown = Take(p.A());
    EXPECT_EQ(Types{LK_CHUNK_SHUTDOWN}, TypesOf(shutdown));
    ASSERT_TRUE(Feed(p.B(), shutdown));
    EXPECT_EQ(LK_UNICAST_SHUTDOWN_RECEIVED, p.B().getState());
    // The responder takes two calls as well: the first finds nothing left to send and queues the
    // SHUTDOWN_ACK, the second sends it.
    EXPECT_EQ(0u, Take(p.B()).size());
    EXPECT_EQ(LK_UNICAST_SHUTDOWN_ACK_SENT, p.B().getState());
    const Bytes shutdownAck = Take(p.B());
    EXPECT_EQ(Types{LK_CHUNK_SHUTDOWN_ACK}, TypesOf(shutdownAck));
    ASSERT_TRUE(Feed(p.A(), shutdownAck));
    // The SHUTDOWN_ACK ends the association for A, but its SHUTDOWN_COMPLETE has yet to be
    // fetched. A caller that stopped asking for data at CLOSED would leave B waiting for it.
    EXPECT_EQ(LK_UNICAST_CLOSED, p.A().getState());
    EXPECT_EQ("connect disconnect", p.a.listener.text());
    const Bytes complete = Take(p.A());  // queued before the end, still sent
    EXPECT_EQ(Types{LK_CHUNK_SHUTDOWN_COMPLETE}, TypesOf(complete));
    ASSERT_TRUE(Feed(p.B(), complete));
    EXPECT_EQ(LK_UNICAST_CLOSED, p.B().getState());
    EXPECT_EQ("connect disconnect", p.b.listener.text());
    // The messages were received before the end and can still be taken afterwards, so closing does
    // not empty the receive queue.
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 3, 4}), Drain(p.B()));
}

TEST_F(UnicastConnection, AShutdownEndsFiveSecondsAfterItBeganWhateverThePeerDoes) {
    // The peer never acknowledges the data but keeps its heartbeats coming.
    Pair p;
    ASSERT_TRUE(p.connect());
    ASSERT_TRUE(p.A().send(Msg(1), true));
    p.A().close();
    // Everything from A to B is lost from here on, so the DATA can never be acknowledged and A
    // cannot get past SHUTDOWN_PENDING. B's datagrams still arrive, which rules out silence as the
    // cause of the end.
    p.aToB.setFaults(1.0, 0, 0);
    // 49 steps of 0.1 s bring the clock to 4.9 s after the close, just inside the guard of five.
    // The 0.2 s below make it 5.1 s.
    for (int i = 0; i < 49; ++i) {
        p.round();
        Advance(0.1);
    }
    EXPECT_EQ(LK_UNICAST_SHUTDOWN_PENDING, p.A().getState());
    Advance(0.2);
    p.round();
    EXPECT_EQ(LK_UNICAST_CLOSED, p.A().getState());
    EXPECT_EQ("connect disconnect", p.a.listener.text());
    // Once the guard has run out, datagrams are refused.
    EXPECT_FALSE(Feed(p.A(), Build(p.A().getLocalTag(), {Ctl<lkHeartbeatChunk>()})));
}

TEST_F(UnicastConnection, AShutdownNotAnsweredIsSentFiveTimesThenTheConnectionEnds) {
    Pair p;
    ASSERT_TRUE(p.connect());
    p.A().close();
    int shutdowns = 0;
    // Five sends about half a second apart are over within some 3 s. That is less than the
    // five-second guard on a shutdown, so it is the number of sends that ends the connection here.
    for (int i = 0; i < 12 && p.A().getState() != LK_UNICAST_CLOSED; ++i) {
        for (Bytes d = Take(p.A()); !d.empty(); d = Take(p.A())) {
            EXPECT_EQ(Types{LK_CHUNK_SHUTDOWN}, TypesOf(d));
            ++shutdowns;
        }
        Advance(0.51);
    }
    EXPECT_EQ(5, shutdowns);
    EXPECT_EQ(LK_UNICAST_CLOSED, p.A().getState());
    EXPECT_EQ("connect disconnect", p.a.listener.text());
}

TEST_F(UnicastConnection, AShutdownIsIgnoredWhilePendingAndAnsweredAtOnceWhenBothSidesClose) {
    Pair p;
    ASSERT_TRUE(p.connect());
    ASSERT_TRUE(p.A().send(Msg(1), true));
    p.A().close();
    ASSERT_FALSE(Take(p.A()).empty());  // the DATA, unacknowledged
    // The SHUTDOWN is accepted, yet the state stays: A still has data of its own outstanding and
    // has to flush it before it takes part in the exchange.
    EXPECT_TRUE(Feed(p.A(), Build(p.A().getLocalTag(), {Ctl<lkShutdownChunk>()})));
    EXPECT_EQ(LK_UNICAST_SHUTDOWN_PENDING, p.A().getState());

    // Both close: B's SHUTDOWN reaches A in SHUTDOWN_SENT.
    ASSERT_TRUE(Feed(p.A(), Build(p.A().getLocalTag(), {Sack(0)})));
    EXPECT_EQ(0u, Take(p.A()).size());
    ASSERT_EQ(LK_UNICAST_SHUTDOWN_SENT, p.A().getState());
    EXPECT_EQ(Types{LK_CHUNK_SHUTDOWN}, TypesOf(Take(p.A())));
    EXPECT_TRUE(Feed(p.A(), Build(p.A().getLocalTag(), {Ctl<lkShutdownChunk>()})));
    EXPECT_EQ(LK_UNICAST_SHUTDOWN_RECEIVED, p.A().getState());
    // One call is enough here. In SHUTDOWN_SENT the answer is queued as soon as the peer's
    // SHUTDOWN arrives, since A's data has already been flushed.
    EXPECT_EQ(Types{LK_CHUNK_SHUTDOWN_ACK}, TypesOf(Take(p.A())));
}

TEST_F(UnicastConnection, BothSidesClosingAtOnceEndBothAssociations) {
    Pair p;
    ASSERT_TRUE(p.connect());
    ASSERT_TRUE(p.A().send(Msg(1), true));
    ASSERT_TRUE(p.B().send(Msg(2), true));
    p.A().close();
    p.B().close();
    ASSERT_TRUE(p.runUntil(100, 0.05, [&] {
        return p.A().getState() == LK_UNICAST_CLOSED && p.B().getState() == LK_UNICAST_CLOSED;
    }));
    EXPECT_EQ("connect disconnect", p.a.listener.text());
    EXPECT_EQ("connect disconnect", p.b.listener.text());
    // Each side had a reliable message outstanding when both closed. Both messages still arrive,
    // so a side that is closing goes on accepting data.
    EXPECT_EQ(std::vector<uint32_t>{2}, Drain(p.A()));
    EXPECT_EQ(std::vector<uint32_t>{1}, Drain(p.B()));
}

TEST_F(UnicastConnection, DataAcceptedAfterTheShutdownWentOutSendsTheShutdownAgainCountedAgainstFive) {
    Pair p;
    ASSERT_TRUE(p.connect());
    p.A().close();
    EXPECT_EQ(0u, Take(p.A()).size());
    ASSERT_EQ(Types{LK_CHUNK_SHUTDOWN}, TypesOf(Take(p.A())));  // send 1 of 5
    for (uint32_t i = 0; i < 4; ++i) {
        // The clock stands still, so the SHUTDOWN seen here is caused by the arriving DATA and not
        // by the resend timer. TSNs 0 to 3 cause sends 2 to 5.
        EXPECT_TRUE(Feed(p.A(), Build(p.A().getLocalTag(), {Data(i, uint16_t(i))})));
        const Types sent = TypesOf(Take(p.A()));  // the SHUTDOWN, then the SACK
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(uint32_t(LK_CHUNK_SHUTDOWN), sent[0]) << i;
        EXPECT_EQ(LK_UNICAST_SHUTDOWN_SENT, p.A().getState());
    }
    // A chunk too far ahead is refused and sends nothing more.
    EXPECT_FALSE(Feed(p.A(), Build(p.A().getLocalTag(), {Data(99, 3 + 128)})));
    EXPECT_EQ(0u, p.A().getControlQueueCount());
    // The sixth would be one too many.
    EXPECT_TRUE(Feed(p.A(), Build(p.A().getLocalTag(), {Data(4, 4)})));
    EXPECT_EQ(LK_UNICAST_CLOSED, p.A().getState());
    EXPECT_EQ("connect disconnect", p.a.listener.text());
}

// An abort of a closed connection is silent, both before the first set-up and after an earlier
// abort, so the listener hears exactly one disconnect for each association that was up.
TEST_F(UnicastConnection, AbortReportsByStateAndNothingWhenClosed) {
    Pair p;
    p.A().abort();
    p.A().close();
    EXPECT_EQ("", p.a.listener.text());
    EXPECT_EQ(LK_UNICAST_CLOSED, p.A().getState());
    ASSERT_TRUE(p.connect());
    p.A().abort();
    EXPECT_EQ("connect disconnect", p.a.listener.text());
    p.A().abort();
    EXPECT_EQ("connect disconnect", p.a.listener.text());
}

// Removes itself from the connection when told of a disconnect.
struct Leaver : Recorder {
    // Not owned, and to be set before the first disconnect can arrive, as the callback uses it
    // without a check.
    lkConnection* from = nullptr;
    void onDisconnect(const lkReference<lkConnection>& c) override {
        // The event is recorded before the listener leaves, so the text shows that it was told
        // exactly once.
        Recorder::onDisconnect(c);
        from->removeListener(this);
    }
};

TEST_F(UnicastConnection, AListenerMayRemoveItselfWhenToldOfTheEnd) {
    Pair p;
    ASSERT_TRUE(p.connect());
    // Two in a row, because a removal that moves the list up during the walk would make the
    // connection pass over the one that follows.
    Leaver first, second;
    first.from = second.from = &p.A();
    p.A().addListener(&first);
    p.A().addListener(&second);
    p.A().abort();
    EXPECT_EQ("disconnect", first.text());
    EXPECT_EQ("disconnect", second.text());
    EXPECT_EQ("connect disconnect", p.a.listener.text());
    // The one left is the pair's own recorder. Both leavers are already off the list when they go
    // out of scope.
    EXPECT_EQ(1u, p.A().getListeners().getSize());
}

TEST_F(UnicastConnection, AListenerThatLeavesDuringAReconnectCostsTheNextOneNothing) {
    Pair p;
    ASSERT_TRUE(p.connect());
    Leaver leaver;
    Recorder after;
    leaver.from = &p.B();
    p.B().addListener(&leaver);
    p.B().addListener(&after);
    p.a.open(p.addrB);  // the peer restarts
    ASSERT_TRUE(p.connect());
    // The leaver removes itself on the disconnect and still hears the connect: the two belong to
    // one reconnect event, delivered to a listener as a whole before the next one has its turn.
    EXPECT_EQ("disconnect connect", leaver.text());
    EXPECT_EQ("disconnect connect", after.text());
    EXPECT_EQ(2u, p.B().getListeners().getSize());
    // This recorder is destroyed before the pair, so it has to leave the list first. The leaver
    // has done so by itself.
    p.B().removeListener(&after);
}

// ---- statistics

TEST_F(UnicastConnection, TrafficCountersCountNormalDatagramsOnly) {
    Pair p;
    const Handshake h = RunHandshake(p);
    const lkConnectionStats& a = p.A().getStatistics();
    const lkConnectionStats& b = p.B().getStatistics();
    EXPECT_EQ(2u, a.getPacketsSent());  // INIT and COOKIE_ECHO
    // Each datagram counts 28 bytes on top of its own size, so two make 56. The minimum and
    // maximum sizes below leave that addition out.
    EXPECT_EQ(h.init.size() + h.cookieEcho.size() + 56, a.getBytesSent());
    EXPECT_EQ(h.cookieEcho.size(), a.getMaxSentSize());
    EXPECT_EQ(h.init.size(), a.getMinSentSize());
    EXPECT_EQ(1u, b.getPacketsSent());  // the INIT_ACK went alone and is not counted
    EXPECT_EQ(h.cookieAck.size() + 28, b.getBytesSent());
    EXPECT_EQ(2u, b.getPacketsReceived());
    EXPECT_EQ(h.init.size() + h.cookieEcho.size() + 56, b.getBytesReceived());
    EXPECT_EQ(h.cookieEcho.size(), b.getMaxReceivedSize());

    const uint32_t bytes = b.getBytesReceived(), packets = b.getPacketsReceived();
    const uint8_t nothing = 0;
    // An empty datagram is refused before any counter moves, the byte counter included.
    EXPECT_FALSE(p.B().processPacket(&nothing, 0));
    EXPECT_EQ(bytes, b.getBytesReceived());
    const Bytes malformed = {0xFF, 0x00, 1, 2, 3, 4, 5, 6};
    EXPECT_FALSE(Feed(p.B(), malformed));
    // Eight unreadable bytes count as 36. They leave the packet counter alone, and the size of 8
    // does not enter the minimum either, which stays at the INIT's.
    EXPECT_EQ(bytes + malformed.size() + 28, b.getBytesReceived());
    EXPECT_EQ(packets, b.getPacketsReceived());
    EXPECT_EQ(h.init.size(), b.getMinReceivedSize());
}

// ---- over real UDP

class UdpEnd {
public:
    UdpEnd() = default;
    // Sends what the connection has ready, four datagrams at most in one call, then hands over
    // what has arrived at this end's socket. The peer is needed just for its port. Being void, it
    // can use ASSERT, which leaves the function at the first failed send.
    void pump(unicasttest::Side& side, const nettest::LoopbackUdp& peer) {
        uint8_t buffer[kBufferSize];
        for (int i = 0; i < 4; ++i) {
            const uint32_t n = side.connection->getDataToSend(buffer, kBufferSize);
            if (n == 0) break;
            sockaddr_in to{};
            to.sin_family = AF_INET;
            // Address and port go into the socket structure in network byte order, hence htonl and
            // htons.
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            to.sin_port = htons(peer.port());
            ASSERT_EQ(ssize_t(n), sendto(socket.handle(), buffer, n, 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)));
        }
        // The result is ignored: a refused datagram is a normal event for a connection, and the
        // test judges by states and messages.
        for (const Bytes& d : socket.drain()) side.connection->processPacket(d.data(), uint32_t(d.size()));
    }
    // Public because each end is given the other's socket for its port, and the stepping helper
    // needs both handles.
    nettest::LoopbackUdp socket;
};

TEST_F(UnicastConnection, TwoConnectionsTalkOverARealUdpSocketPair) {
    // Only the two connections and their listeners are used here. The pair's in-memory channels
    // stay idle, and every datagram passes through the sockets.
    Pair p;
    UdpEnd a, b;
    auto step = [&] {
        a.pump(p.a, b.socket);
        b.pump(p.b, a.socket);
    };
    auto handles = [&] { return std::vector<int>{a.socket.handle(), b.socket.handle()}; };
    ASSERT_TRUE(p.A().connect());
    ASSERT_TRUE(nettest::StepUntil(200, step, handles, [&] {
        return p.A().getState() == LK_UNICAST_ESTABLISHED && p.B().getState() == LK_UNICAST_ESTABLISHED;
    }));
    for (uint32_t i = 0; i < 20; ++i) {
        ASSERT_TRUE(p.A().send(Msg(i, 200), true));
        ASSERT_TRUE(p.B().send(Msg(100 + i, 200), true));
    }
    std::vector<uint32_t> atA, atB;
    ASSERT_TRUE(nettest::StepUntil(300, step, handles, [&] {
        // Drain removes what it returns, so the messages are gathered over all steps. A single
        // step need not bring all twenty.
        for (uint32_t i : Drain(p.A())) atA.push_back(i);
        for (uint32_t i : Drain(p.B())) atB.push_back(i);
        return atA.size() == 20 && atB.size() == 20;
    }));
    for (uint32_t i = 0; i < 20; ++i) {
        // The two directions use separate number ranges, 0 to 19 towards B and 100 to 119 towards
        // A, so a message that came back to its sender would not match.
        EXPECT_EQ(i, atB[i]);
        EXPECT_EQ(100 + i, atA[i]);
    }
    // Only A closes. B reaches CLOSED through the shutdown exchange and reports its disconnect
    // without any call of its own.
    p.A().close();
    ASSERT_TRUE(nettest::StepUntil(300, step, handles, [&] {
        return p.A().getState() == LK_UNICAST_CLOSED && p.B().getState() == LK_UNICAST_CLOSED;
    }));
    EXPECT_EQ("connect disconnect", p.a.listener.text());
    EXPECT_EQ("connect disconnect", p.b.listener.text());
}

}  // namespace
