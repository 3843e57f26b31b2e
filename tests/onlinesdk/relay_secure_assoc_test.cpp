// The relay secure association: two associations talk over an in-test
// datagram link (what one writes is handed to the other's handlePacket),
// with the SDK clock moved forward to drive the resends and time-outs.
#include "online/sdk/foundation/lk_clock.h"
#include "online/sdk/foundation/lk_socket.h"
#include "online/sdk/net/relay/lk_relay_assoc_packets.h"
#include "online/sdk/net/relay/lk_relay_secure_assoc.h"
#include "online/sdk/net/relay/lk_turn_client.h"
#include "tests/onlinesdk/net_test_util.h"
#include "tests/onlinesdk/relay_assoc_test_access.h"
#include "tests/onlinesdk/turn_server.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

using nettest::Bytes;
using Credentials = lkTurnDTLSTestCredentials;

constexpr int kNothing = lkTurnDTLSAssociation::kNothingToSend;

using nettest::Advance;

// The SDK clock is the process's: each test puts it back, so that tests
// comparing it with the wall clock still can.
class RelaySecureAssoc : public testing::Test {
protected:
    void TearDown() override { lkPlatform::resetClock(); }
};

const lkAddr kAddrA("10.0.0.1:5000");  // A's relayed address, as B reaches it
const lkAddr kAddrB("10.0.0.2:6000");  // B's

// What an association delivered from one datagram.
struct Received {
    int result = 0;
    Bytes reply;
    Bytes payload;
    uint8_t kind = 0;
};

Received Feed(lkTurnDTLSAssociation& to, const Bytes& datagram, uint32_t outSize = 512) {
    Bytes out(outSize);
    uint8_t payload[1024];
    uint32_t payloadLength = 0xFFFF;
    uint8_t kind = 0x55;
    Received r;
    r.result = to.handlePacket(datagram.data(), uint32_t(datagram.size()), out.data(), outSize, payload,
                               sizeof(payload), payloadLength, kind);
    if (r.result > 0) r.reply.assign(out.begin(), out.begin() + r.result);
    r.payload.assign(payload, payload + payloadLength);
    r.kind = kind;
    return r;
}

Bytes Packet(int result, const uint8_t* out) { return result > 0 ? Bytes(out, out + result) : Bytes(); }

Bytes Connect(lkTurnDTLSAssociation& a, const Credentials& peer, int* result = nullptr) {
    uint8_t out[512];
    const int n = a.connect(out, sizeof(out), peer.id, peer.key);
    if (result) *result = n;
    return Packet(n, out);
}

Bytes Poll(lkTurnDTLSAssociation& a, int* result = nullptr) {
    uint8_t out[512];
    const int n = a.poll(out, sizeof(out));
    if (result) *result = n;
    return Packet(n, out);
}

Bytes Send(lkTurnDTLSAssociation& a, const std::string& text, uint8_t kind = lkTurnDTLSAssociation::kDataKind) {
    uint8_t out[1024];
    const int n = a.sendData(reinterpret_cast<const uint8_t*>(text.data()), uint16_t(text.size()), kind, out,
                             sizeof(out));
    EXPECT_GT(n, 0);
    return Packet(n, out);
}

std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// The datagram link between two associations: every packet one writes goes
// to the other, and replies go back, until nothing is left to send.
class Link {
public:
    Link(lkTurnDTLSAssociation& a, lkTurnDTLSAssociation& b) : m_ends{&a, &b} {}

    void post(int from, const Bytes& datagram) {
        if (!datagram.empty()) m_queue.push_back({1 - from, datagram});
    }
    // Delivers everything, replies included; returns the datagrams moved.
    int run() {
        int moved = 0;
        while (!m_queue.empty()) {
            const Item item = m_queue.front();
            m_queue.pop_front();
            ++moved;
            Received r = Feed(*m_ends[item.to], item.bytes);
            if (!r.payload.empty()) m_delivered[item.to].push_back(Text(r.payload));
            post(item.to, r.reply);
        }
        return moved;
    }
    std::vector<std::string>& delivered(int end) { return m_delivered[end]; }

private:
    struct Item {
        int to;
        Bytes bytes;
    };
    lkTurnDTLSAssociation* m_ends[2];
    std::deque<Item> m_queue;
    std::vector<std::string> m_delivered[2];
};

// A initiates towards B.
struct Pair {
    Credentials credsA;
    Credentials credsB;
    lkTurnDTLSAssociation a{kAddrB, credsA.id, credsA.key};
    lkTurnDTLSAssociation b{kAddrA, credsB.id, credsB.key};
    Link link{a, b};

    void establish() {
        link.post(0, Connect(a, credsB));
        link.run();
        ASSERT_EQ(a.getStatus(), lkTurnDTLSAssociation::kStatusConnected);
        ASSERT_EQ(b.getStatus(), lkTurnDTLSAssociation::kStatusConnected);
    }
};

TEST_F(RelaySecureAssoc, AHandshakeEstablishesBothEndsAndDataFlowsBothWays) {
    Pair p;
    EXPECT_EQ(p.a.getStatus(), lkTurnDTLSAssociation::kStatusClosed);
    EXPECT_NE(p.a.getLocalTag(), 0u);

    const Bytes init = Connect(p.a, p.credsB);
    ASSERT_EQ(init.size(), 28u);
    EXPECT_EQ(p.a.getState(), lkTurnDTLSAssociation::kStateCookieWait);
    EXPECT_EQ(p.a.getStatus(), lkTurnDTLSAssociation::kStatusConnecting);

    const Received initAck = Feed(p.b, init);
    ASSERT_EQ(initAck.result, 62);
    EXPECT_EQ(p.b.getState(), lkTurnDTLSAssociation::kStateClosed);  // the responder keeps no state

    const Received echo = Feed(p.a, initAck.reply);
    ASSERT_EQ(echo.result, 82 + 50);  // the credentials record rides along
    EXPECT_EQ(p.a.getState(), lkTurnDTLSAssociation::kStateCookieEchoed);
    EXPECT_EQ(p.a.getPeerTag(), p.b.getLocalTag());
    EXPECT_FALSE(p.a.getPeerSessionId().isValid());  // not before established

    const Received ack = Feed(p.b, echo.reply);
    ASSERT_EQ(ack.result, 18);
    EXPECT_EQ(p.b.getStatus(), lkTurnDTLSAssociation::kStatusConnected);
    EXPECT_EQ(p.b.getPeerTag(), p.a.getLocalTag());

    EXPECT_EQ(Feed(p.a, ack.reply).result, kNothing);
    EXPECT_EQ(p.a.getStatus(), lkTurnDTLSAssociation::kStatusConnected);
    EXPECT_EQ(p.a.getPeerSessionId(), p.credsB.id);
    EXPECT_EQ(p.a.getPeerSessionKey(), p.credsB.key);
    EXPECT_EQ(p.b.getPeerSessionId(), p.credsA.id);
    EXPECT_EQ(p.b.getPeerSessionKey(), p.credsA.key);

    const Bytes toB = Send(p.a, "to B");
    const Received atB = Feed(p.b, toB);
    EXPECT_EQ(atB.result, kNothing);  // data is never answered
    EXPECT_EQ(Text(atB.payload), "to B");
    EXPECT_EQ(atB.kind, 0xDA);
    const Received atA = Feed(p.a, Send(p.b, "to A", 0x42));
    EXPECT_EQ(Text(atA.payload), "to A");
    EXPECT_EQ(atA.kind, 0x42);
}

TEST_F(RelaySecureAssoc, AnUnansweredConnectSendsSixInitsTwoSecondsApartThenCloses) {
    Pair p;
    ASSERT_EQ(Connect(p.a, p.credsB).size(), 28u);
    int inits = 1;
    int result = 0;
    for (int round = 0; round < 5; ++round) {
        Advance(1.9);
        Poll(p.a, &result);
        EXPECT_EQ(result, kNothing) << "not yet due";
        Advance(0.2);
        const Bytes init = Poll(p.a, &result);
        ASSERT_EQ(init.size(), 28u);
        ++inits;
    }
    EXPECT_EQ(inits, 6);
    const uint32_t tag = p.a.getLocalTag();
    Advance(2.1);
    Poll(p.a, &result);
    EXPECT_EQ(result, lkTurnDTLSAssociation::kAttemptsUsedUp);
    EXPECT_EQ(p.a.getStatus(), lkTurnDTLSAssociation::kStatusClosed);
    EXPECT_NE(p.a.getLocalTag(), tag);  // reset draws a new tag
    Advance(2.1);
    Poll(p.a, &result);
    EXPECT_EQ(result, kNothing);
}

TEST_F(RelaySecureAssoc, ASecondConnectContinuesTheSameCount) {
    Pair p;
    int result = 0;
    Connect(p.a, p.credsB);                  // 1
    Advance(2.1), Poll(p.a, &result);        // 2
    ASSERT_GT(result, 0);
    ASSERT_EQ(Connect(p.a, p.credsB).size(), 28u);  // 3
    for (int i = 0; i < 3; ++i) {            // 4, 5, 6
        Advance(2.1);
        Poll(p.a, &result);
        ASSERT_GT(result, 0) << i;
    }
    Connect(p.a, p.credsB, &result);
    EXPECT_EQ(result, lkTurnDTLSAssociation::kAttemptsUsedUp);
    EXPECT_EQ(p.a.getStatus(), lkTurnDTLSAssociation::kStatusClosed);
}

TEST_F(RelaySecureAssoc, AnUnansweredCookieEchoIsSentSixTimesThenTheAssociationCloses) {
    Pair p;
    const Received initAck = Feed(p.b, Connect(p.a, p.credsB));
    const Received echo = Feed(p.a, initAck.reply);
    ASSERT_GT(echo.result, 0);
    int echoes = 1;
    int result = 0;
    for (int i = 0; i < 5; ++i) {
        Advance(2.1);
        const Bytes again = Poll(p.a, &result);
        ASSERT_EQ(again, echo.reply) << i;  // the same init-ack echoed, the same record
        ++echoes;
    }
    EXPECT_EQ(echoes, 6);
    Advance(2.1);
    Poll(p.a, &result);
    EXPECT_EQ(result, kNothing);
    EXPECT_EQ(p.a.getStatus(), lkTurnDTLSAssociation::kStatusClosed);
    // A late cookie-ack no longer completes anything.
    const Received ack = Feed(p.b, echo.reply);
    Feed(p.a, ack.reply);
    EXPECT_EQ(p.a.getStatus(), lkTurnDTLSAssociation::kStatusClosed);
}

TEST_F(RelaySecureAssoc, MalformedAndUnacceptableDatagramsAreDroppedWithoutReply) {
    Pair p;
    const Bytes init = Connect(p.a, p.credsB);
    Bytes taggedInit = init;
    taggedInit[2] = 1;  // verification tag 1
    const Bytes zeroInitiate = [&] {
        uint8_t out[64];
        uint32_t end = 0;
        lkTurnDTLSInit(0, p.credsB.id, kAddrB).serialize(out, sizeof(out), 0, end);
        return Bytes(out, out + end);
    }();
    Bytes wrongVersion = init;
    wrongVersion[1] = 0xE1;
    Bytes unknownType = init;
    unknownType[0] = 0x87;
    Bytes peerPacketType = init;
    peerPacketType[0] = 0x01;
    struct Case {
        const char* name;
        Bytes datagram;
    };
    const Case cases[] = {
        {"init with a verification tag", taggedInit},
        {"init with initiate tag 0", zeroInitiate},
        {"wrong version", wrongVersion},
        {"unknown type", unknownType},
        {"a direct association's type", peerPacketType},
        {"nine bytes", Bytes(init.begin(), init.begin() + 9)},
        {"init cut short", Bytes(init.begin(), init.end() - 1)},
        {"empty", Bytes()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t tag = p.b.getLocalTag();
        const Received r = Feed(p.b, c.datagram);
        EXPECT_EQ(r.result, kNothing);
        EXPECT_TRUE(r.payload.empty());
        EXPECT_EQ(r.kind, 0);
        EXPECT_EQ(p.b.getState(), lkTurnDTLSAssociation::kStateClosed);
        EXPECT_EQ(p.b.getPeerTag(), 0u);
        EXPECT_EQ(p.b.getLocalTag(), tag);
    }
    // An init-ack the initiator does not expect.
    const Received initAck = Feed(p.b, init);
    EXPECT_EQ(Feed(p.b, initAck.reply).result, kNothing);  // the responder is not in cookie wait
    Bytes otherTag = initAck.reply;
    otherTag[2] ^= 0x10;
    EXPECT_EQ(Feed(p.a, otherTag).result, kNothing);
    EXPECT_EQ(p.a.getState(), lkTurnDTLSAssociation::kStateCookieWait);
    // The right one still goes through afterwards.
    EXPECT_GT(Feed(p.a, initAck.reply).result, 0);
}

TEST_F(RelaySecureAssoc, AnInitAckEchoingAnotherAddressOrSessionIsDropped) {
    Pair p;
    const Bytes init = Connect(p.a, p.credsB);
    const Received initAck = Feed(p.b, init);
    // Fields 48..53 are the echoed address, 54..61 the echoed session id.
    for (const uint32_t at : {48u, 53u, 54u, 61u}) {
        SCOPED_TRACE(at);
        Bytes changed = initAck.reply;
        changed[at] ^= 0x01;
        EXPECT_EQ(Feed(p.a, changed).result, kNothing);
        EXPECT_EQ(p.a.getState(), lkTurnDTLSAssociation::kStateCookieWait);
    }
}

TEST_F(RelaySecureAssoc, AWrongSessionIdIsAnsweredWithAnErrorThatOnlyItsInitiatorHeeds) {
    Pair p;
    Credentials stranger;
    // A believes B has another session id.
    const Bytes init = Connect(p.a, stranger);
    const Received error = Feed(p.b, init);
    ASSERT_EQ(error.result, 19);
    EXPECT_EQ(error.reply[0], 0x85);
    EXPECT_EQ(error.reply[10], 0xA0);
    EXPECT_EQ(Bytes(error.reply.begin() + 11, error.reply.end()),
              Bytes(stranger.id.getBytes(), stranger.id.getBytes() + 8));
    // A just-reset responder's peer tag is 0, so the error carries 0 and A
    // ignores it.
    EXPECT_EQ(Bytes(error.reply.begin() + 2, error.reply.begin() + 6), Bytes(4, 0));
    EXPECT_EQ(Feed(p.a, error.reply).result, kNothing);
    EXPECT_EQ(p.a.getState(), lkTurnDTLSAssociation::kStateCookieWait);

    // Once B has answered a good init, its errors carry that peer's tag.
    Credentials c;
    lkTurnDTLSAssociation other(kAddrB, c.id, c.key);
    ASSERT_GT(Feed(p.b, Connect(other, p.credsB)).result, 0);
    const Received tagged = Feed(p.b, init);
    ASSERT_EQ(tagged.result, 19);
    uint32_t tag = 0;
    std::memcpy(&tag, tagged.reply.data() + 2, 4);
    EXPECT_EQ(tag, other.getLocalTag());
    EXPECT_EQ(Feed(other, tagged.reply).result, kNothing);
    EXPECT_EQ(other.getStatus(), lkTurnDTLSAssociation::kStatusClosed);  // not established: it closes

    // An error with other codes, or to an established association, changes nothing.
    p.establish();
    uint8_t out[64];
    uint32_t end = 0;
    lkTurnDTLSError(p.a.getLocalTag(), 0xA0, stranger.id).serialize(out, sizeof(out), 0, end);
    EXPECT_EQ(Feed(p.a, Bytes(out, out + end)).result, kNothing);
    EXPECT_EQ(p.a.getStatus(), lkTurnDTLSAssociation::kStatusConnected);
}

TEST_F(RelaySecureAssoc, AnErrorWithAnotherCodeIsIgnored) {
    Pair p;
    Connect(p.a, p.credsB);
    uint8_t out[64];
    uint32_t end = 0;
    lkTurnDTLSError(p.a.getLocalTag(), 0xA1, p.credsB.id).serialize(out, sizeof(out), 0, end);
    Feed(p.a, Bytes(out, out + end));
    EXPECT_EQ(p.a.getState(), lkTurnDTLSAssociation::kStateCookieWait);
    lkTurnDTLSError(p.a.getLocalTag(), 0xA0, p.credsB.id).serialize(out, sizeof(out), 0, end);
    Feed(p.a, Bytes(out, out + end));
    EXPECT_EQ(p.a.getState(), lkTurnDTLSAssociation::kStateClosed);
}

TEST_F(RelaySecureAssoc, ARestartedPeerIsRecognisedByTheTieTags) {
    Pair p;
    p.establish();
    const uint32_t oldLocal = p.b.getLocalTag();
    const uint32_t oldPeer = p.b.getPeerTag();
    for (int i = 0; i < 3; ++i) Feed(p.a, Send(p.b, "counting"));  // B's counter moves on

    // A restarts: a new association with the same credentials.
    lkTurnDTLSAssociation restarted(kAddrB, p.credsA.id, p.credsA.key);
    const Received initAck = Feed(p.b, Connect(restarted, p.credsB));
    ASSERT_EQ(initAck.result, 62);
    lkTurnDTLSInitAck read;
    uint32_t end = 0;
    ASSERT_TRUE(read.deserialize(initAck.reply.data(), 62, 0, end));
    EXPECT_NE(read.getInitiateTag(), oldLocal);  // a fresh tag is offered...
    EXPECT_EQ(read.getLocalTieTag(), oldLocal);  // ...with the current ones as tie-tags
    EXPECT_EQ(read.getPeerTieTag(), oldPeer);
    EXPECT_EQ(p.b.getStatus(), lkTurnDTLSAssociation::kStatusConnected);
    EXPECT_EQ(p.b.getLocalTag(), oldLocal);  // the fresh tag is not stored

    const Received echo = Feed(restarted, initAck.reply);
    const Received ack = Feed(p.b, echo.reply);
    ASSERT_EQ(ack.result, 18);
    EXPECT_EQ(p.b.getLocalTag(), read.getInitiateTag());
    EXPECT_EQ(p.b.getPeerTag(), restarted.getLocalTag());
    Feed(restarted, ack.reply);
    ASSERT_EQ(restarted.getStatus(), lkTurnDTLSAssociation::kStatusConnected);

    // B's counters were reset: its next packet is number 1 again.
    const Bytes next = Send(p.b, "after restart");
    uint32_t sequence = 0;
    std::memcpy(&sequence, next.data() + 6, 4);
    EXPECT_EQ(sequence, 1u);
    EXPECT_EQ(Text(Feed(restarted, next).payload), "after restart");
    EXPECT_EQ(Text(Feed(p.b, Send(restarted, "hello again")).payload), "hello again");
    // The old incarnation's packets no longer reach B.
    EXPECT_TRUE(Feed(p.b, Send(p.a, "stale")).payload.empty());
}

TEST_F(RelaySecureAssoc, TheInitAckDependsOnTheResponderState) {
    struct Case {
        const char* name;
        uint32_t state;
    };
    const Case cases[] = {{"closed", lkTurnDTLSAssociation::kStateClosed},
                          {"cookie wait", lkTurnDTLSAssociation::kStateCookieWait},
                          {"cookie echoed", lkTurnDTLSAssociation::kStateCookieEchoed},
                          {"established", lkTurnDTLSAssociation::kStateEstablished}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // B is brought into the state as an initiator towards A.
        Pair p;
        if (c.state != lkTurnDTLSAssociation::kStateClosed) {
            const Bytes init = Connect(p.b, p.credsA);
            if (c.state != lkTurnDTLSAssociation::kStateCookieWait) {
                const Received echo = Feed(p.b, Feed(p.a, init).reply);
                if (c.state == lkTurnDTLSAssociation::kStateEstablished) Feed(p.b, Feed(p.a, echo.reply).reply);
            }
        }
        ASSERT_EQ(p.b.getState(), c.state);
        const uint32_t local = p.b.getLocalTag();
        const uint32_t peer = p.b.getPeerTag();

        Credentials x;
        lkTurnDTLSAssociation initiator(kAddrB, x.id, x.key);
        const Bytes init = Connect(initiator, p.credsB);
        const Received r = Feed(p.b, init);
        ASSERT_EQ(r.result, 62);
        lkTurnDTLSInitAck ack;
        uint32_t end = 0;
        ASSERT_TRUE(ack.deserialize(r.reply.data(), 62, 0, end));
        const uint32_t t = initiator.getLocalTag();
        EXPECT_EQ(ack.getVerificationTag(), t);
        EXPECT_EQ(ack.getCookiePeerTag(), t);
        EXPECT_EQ(ack.getCookieLocalTag(), ack.getInitiateTag());
        EXPECT_TRUE(ack.getFirstAddress() == kAddrA);
        EXPECT_TRUE(ack.getSecondAddress() == kAddrB);
        EXPECT_EQ(p.b.getState(), c.state);
        EXPECT_EQ(p.b.getLocalTag(), local);
        const bool tied = c.state == lkTurnDTLSAssociation::kStateCookieEchoed ||
                          c.state == lkTurnDTLSAssociation::kStateEstablished;
        EXPECT_EQ(ack.getLocalTieTag(), tied ? local : 0u);
        EXPECT_EQ(ack.getPeerTieTag(), tied ? peer : 0u);
        if (c.state == lkTurnDTLSAssociation::kStateEstablished) {
            EXPECT_NE(ack.getInitiateTag(), local);
        } else {
            EXPECT_EQ(ack.getInitiateTag(), local);
        }
        EXPECT_EQ(p.b.getPeerTag(), c.state == lkTurnDTLSAssociation::kStateClosed ? t : peer);
    }
}

TEST_F(RelaySecureAssoc, ARestartProofMadeBeforeThePeerTagChangedIsRefused) {
    Pair p;
    Credentials y;
    Credentials z;
    lkTurnDTLSAssociation first(kAddrB, y.id, y.key);
    lkTurnDTLSAssociation second(kAddrB, z.id, z.key);
    // B answers both from closed, so both cookies carry B's one local tag.
    const Received echoFirst = Feed(first, Feed(p.b, Connect(first, p.credsB)).reply);
    const Received echoSecond = Feed(second, Feed(p.b, Connect(second, p.credsB)).reply);
    ASSERT_EQ(Feed(p.b, echoFirst.reply).result, 18);
    ASSERT_EQ(p.b.getPeerTag(), first.getLocalTag());

    // A restart offer now ties to the first peer's tag...
    lkTurnDTLSAssociation restarted(kAddrB, p.credsA.id, p.credsA.key);
    const Received restartEcho = Feed(restarted, Feed(p.b, Connect(restarted, p.credsB)).reply);
    ASSERT_GT(restartEcho.result, 0);
    // ...but the second cookie moves B's peer tag before it is echoed.
    ASSERT_EQ(Feed(p.b, echoSecond.reply).result, 18);
    ASSERT_EQ(p.b.getPeerTag(), second.getLocalTag());
    EXPECT_EQ(Feed(p.b, restartEcho.reply).result, kNothing);
    EXPECT_EQ(p.b.getPeerTag(), second.getLocalTag());
}

TEST_F(RelaySecureAssoc, TwoAssociationsConnectingAtOnceBothEndEstablished) {
    Pair p;
    const Bytes initA = Connect(p.a, p.credsB);
    const Bytes initB = Connect(p.b, p.credsA);
    // The inits cross; each answers from cookie wait.
    const Received ackFromB = Feed(p.b, initA);
    const Received ackFromA = Feed(p.a, initB);
    ASSERT_EQ(ackFromB.result, 62);
    ASSERT_EQ(ackFromA.result, 62);
    EXPECT_EQ(p.a.getState(), lkTurnDTLSAssociation::kStateCookieWait);
    p.link.post(1, ackFromB.reply);
    p.link.post(0, ackFromA.reply);
    p.link.run();
    EXPECT_EQ(p.a.getStatus(), lkTurnDTLSAssociation::kStatusConnected);
    EXPECT_EQ(p.b.getStatus(), lkTurnDTLSAssociation::kStatusConnected);
    EXPECT_EQ(p.a.getPeerTag(), p.b.getLocalTag());
    EXPECT_EQ(p.b.getPeerTag(), p.a.getLocalTag());
    EXPECT_EQ(Text(Feed(p.b, Send(p.a, "one")).payload), "one");
    EXPECT_EQ(Text(Feed(p.a, Send(p.b, "two")).payload), "two");
}

TEST_F(RelaySecureAssoc, ACookieIsGoodForTwentyEightWholeSeconds) {
    struct Case {
        double age;
        bool accepted;
    };
    const Case cases[] = {{0.0, true}, {28.9, true}, {29.1, false}, {60.0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.age);
        Pair p;
        const Received initAck = Feed(p.b, Connect(p.a, p.credsB));
        const Received echo = Feed(p.a, initAck.reply);
        ASSERT_GT(echo.result, 0);
        Advance(c.age);
        const Received ack = Feed(p.b, echo.reply);
        EXPECT_EQ(ack.result, c.accepted ? 18 : kNothing);
        EXPECT_EQ(p.b.getStatus(), c.accepted ? lkTurnDTLSAssociation::kStatusConnected
                                              : lkTurnDTLSAssociation::kStatusClosed);
    }
}

TEST_F(RelaySecureAssoc, ACookieAgeIsReadAcrossTheMillisecondClockWrap) {
    constexpr double kWrapSeconds = 4294967.296;  // 2^32 milliseconds
    struct Case {
        const char* name;
        double madeBeforeWrap;  // seconds before the 32-bit clock wraps
        double later;           // seconds from making to echoing
        bool accepted;
    };
    const Case cases[] = {
        {"ten seconds across the wrap", 5, 10, true},
        {"the clock went back five seconds", 1000, -5, true},
        {"one cycle less a minute later", 1000, kWrapSeconds - 60, false},
        {"one cycle and a minute later", 1000, kWrapSeconds + 60, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double toWrap = (4294967296.0 - double(lkPlatform::getMilliseconds())) / 1000.0;
        Advance(toWrap - c.madeBeforeWrap);
        Pair p;
        const Received initAck = Feed(p.b, Connect(p.a, p.credsB));
        const Received echo = Feed(p.a, initAck.reply);
        ASSERT_GT(echo.result, 0);
        Advance(c.later);
        EXPECT_EQ(Feed(p.b, echo.reply).result, c.accepted ? 18 : kNothing);
    }
}

TEST_F(RelaySecureAssoc, AForgedOrMisaddressedCookieIsDropped) {
    Pair p;
    const Received initAck = Feed(p.b, Connect(p.a, p.credsB));
    const Received echo = Feed(p.a, initAck.reply);
    struct Case {
        const char* name;
        uint32_t at;
    };
    // Offsets inside the cookie-echo: the init-ack starts at 10, the
    // credentials record at 82.
    const Case cases[] = {{"timestamp", 10 + 10}, {"cookie MAC", 10 + 14}, {"cookie local tag", 10 + 26},
                          {"cookie peer tag", 10 + 30}, {"first address", 10 + 42}, {"session id", 10 + 61},
                          {"credentials record", 82 + 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes changed = echo.reply;
        changed[c.at] ^= 0x01;
        EXPECT_EQ(Feed(p.b, changed).result, kNothing);
        EXPECT_EQ(p.b.getStatus(), lkTurnDTLSAssociation::kStatusClosed);
    }
    // A cookie made for A does not open an association with another peer.
    lkTurnDTLSAssociation elsewhere(lkAddr("10.0.0.9:5000"), p.credsB.id, p.credsB.key);
    EXPECT_EQ(Feed(elsewhere, echo.reply).result, kNothing);
    EXPECT_EQ(Feed(p.b, echo.reply).result, 18);
}

TEST_F(RelaySecureAssoc, ACookieEchoWithAnotherSessionIdIsAnsweredWithAnError) {
    // B's twin holds other credentials but knows A at the same address: the
    // cookie is good (the secret is per process), the session is not.
    Pair p;
    const Received initAck = Feed(p.b, Connect(p.a, p.credsB));
    const Received echo = Feed(p.a, initAck.reply);
    Credentials other;
    lkTurnDTLSAssociation twin(kAddrA, other.id, other.key);
    const Received error = Feed(twin, echo.reply);
    ASSERT_EQ(error.result, 19);
    EXPECT_EQ(error.reply[10], 0xA0);
    EXPECT_EQ(twin.getStatus(), lkTurnDTLSAssociation::kStatusClosed);
    // It carries the twin's new peer tag, A's tag, and so closes A.
    Feed(p.a, error.reply);
    EXPECT_EQ(p.a.getStatus(), lkTurnDTLSAssociation::kStatusClosed);
}

TEST_F(RelaySecureAssoc, ARepeatedCookieEchoIsAnsweredAgain) {
    Pair p;
    const Received initAck = Feed(p.b, Connect(p.a, p.credsB));
    const Received echo = Feed(p.a, initAck.reply);
    const Received ack = Feed(p.b, echo.reply);
    ASSERT_EQ(ack.result, 18);
    const Received again = Feed(p.b, echo.reply);
    EXPECT_EQ(again.result, 18);
    EXPECT_EQ(again.reply, ack.reply);
    EXPECT_EQ(p.b.getStatus(), lkTurnDTLSAssociation::kStatusConnected);
    Feed(p.a, again.reply);
    EXPECT_EQ(Text(Feed(p.a, Send(p.b, "still keyed")).payload), "still keyed");
    EXPECT_EQ(Text(Feed(p.b, Send(p.a, "both ways")).payload), "both ways");
}

TEST_F(RelaySecureAssoc, TheReplayWindowTakesEachNumberOnceWithin31OfTheHighest) {
    Pair p;
    p.establish();
    std::vector<Bytes> sent;
    for (int i = 1; i <= 40; ++i) sent.push_back(Send(p.a, "#" + std::to_string(i)));
    struct Step {
        int number;
        bool delivered;
    };
    const Step steps[] = {{40, true}, {9, true}, {8, false}, {40, false}, {9, false}, {10, true}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.number);
        const Received r = Feed(p.b, sent[s.number - 1]);
        EXPECT_EQ(r.result, kNothing);
        EXPECT_EQ(Text(r.payload), s.delivered ? "#" + std::to_string(s.number) : "");
    }
}

TEST_F(RelaySecureAssoc, DataIsDroppedUnreadUnlessEstablishedWithTheLocalTag) {
    Pair p;
    p.establish();
    const Bytes packet = Send(p.a, "for B only");

    // Another association at the same address that is not established.
    lkTurnDTLSAssociation fresh(kAddrA, p.credsB.id, p.credsB.key);
    EXPECT_TRUE(Feed(fresh, packet).payload.empty());

    // An established association whose local tag is another.
    Pair q;
    q.establish();
    EXPECT_TRUE(Feed(q.b, packet).payload.empty());
    Bytes retagged = packet;
    const uint32_t otherTag = q.b.getLocalTag();
    std::memcpy(retagged.data() + 2, &otherTag, 4);
    EXPECT_TRUE(Feed(q.b, retagged).payload.empty());

    // A small payload buffer refuses what does not fit.
    uint8_t out[64];
    uint8_t small[8];
    uint32_t length = 0;
    uint8_t kind = 0;
    EXPECT_EQ(p.b.handlePacket(packet.data(), uint32_t(packet.size()), out, sizeof(out), small, sizeof(small), length,
                               kind),
              kNothing);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(Text(Feed(p.b, packet).payload), "for B only");
}

TEST_F(RelaySecureAssoc, SendingNeedsAnEstablishedAssociationAndRoom) {
    Pair p;
    uint8_t out[64];
    const uint8_t message[3] = {1, 2, 3};
    EXPECT_EQ(p.a.sendData(message, 3, 0xDA, out, sizeof(out)), lkTurnDTLSAssociation::kFailed);
    p.establish();
    EXPECT_EQ(p.a.sendData(message, 3, 0xDA, out, 34), lkTurnDTLSAssociation::kFailed);
    // The refused packet used up number 1.
    ASSERT_EQ(p.a.sendData(message, 3, 0xDA, out, 35), 34);
    uint32_t sequence = 0;
    std::memcpy(&sequence, out + 6, 4);
    EXPECT_EQ(sequence, 2u);
}

TEST_F(RelaySecureAssoc, HandshakePacketsThatDoNotFitTheOutputGiveMinusSix) {
    Pair p;
    uint8_t out[128];
    EXPECT_EQ(p.a.connect(out, 27, p.credsB.id, p.credsB.key), lkTurnDTLSAssociation::kBufferTooSmall);
    EXPECT_EQ(p.a.getState(), lkTurnDTLSAssociation::kStateClosed);
    const Bytes init = Connect(p.a, p.credsB);
    EXPECT_EQ(Feed(p.b, init, 61).result, lkTurnDTLSAssociation::kBufferTooSmall);
    const Received initAck = Feed(p.b, init);
    EXPECT_EQ(Feed(p.a, initAck.reply, 131).result, lkTurnDTLSAssociation::kBufferTooSmall);
    EXPECT_EQ(p.a.getState(), lkTurnDTLSAssociation::kStateCookieWait);
}

TEST_F(RelaySecureAssoc, AResponderEstablishesEvenWhenItsCookieAckDoesNotFit) {
    Pair p;
    const Received initAck = Feed(p.b, Connect(p.a, p.credsB));
    const Received echo = Feed(p.a, initAck.reply);
    EXPECT_EQ(Feed(p.b, echo.reply, 17).result, lkTurnDTLSAssociation::kBufferTooSmall);
    EXPECT_EQ(p.b.getStatus(), lkTurnDTLSAssociation::kStatusConnected);
    // A's resent cookie-echo gets the cookie-ack.
    Advance(2.1);
    p.link.post(0, Poll(p.a));
    p.link.run();
    EXPECT_EQ(p.a.getStatus(), lkTurnDTLSAssociation::kStatusConnected);
}

TEST_F(RelaySecureAssoc, AfterTheLastSequenceNumberTheAssociationCloses) {
    Pair p;
    p.establish();
    lkTurnDTLSAssociationTestAccess::setSendCounter(p.a, 499999998);
    const Bytes last = Send(p.a, "last");
    uint32_t sequence = 0;
    std::memcpy(&sequence, last.data() + 6, 4);
    EXPECT_EQ(sequence, 499999999u);
    EXPECT_EQ(Text(Feed(p.b, last).payload), "last");
    uint8_t out[64];
    const uint8_t message[1] = {0};
    EXPECT_EQ(p.a.sendData(message, 1, 0xDA, out, sizeof(out)), lkTurnDTLSAssociation::kFailed);
    EXPECT_EQ(p.a.getStatus(), lkTurnDTLSAssociation::kStatusClosed);
}

TEST_F(RelaySecureAssoc, ASilentPeerTimesAnEstablishedAssociationOutAfterFortySeconds) {
    Pair p;
    p.establish();
    int result = 0;
    // Only accepted data counts as hearing the peer.
    Advance(30);
    const Bytes packet = Send(p.a, "heard");
    EXPECT_EQ(Text(Feed(p.b, packet).payload), "heard");
    Advance(30);
    Poll(p.b, &result);
    EXPECT_EQ(result, kNothing);
    EXPECT_EQ(p.b.getStatus(), lkTurnDTLSAssociation::kStatusConnected);
    Feed(p.b, packet);  // a replay is not the peer
    Advance(10.5);
    Poll(p.b, &result);
    EXPECT_EQ(result, kNothing);
    EXPECT_EQ(p.b.getStatus(), lkTurnDTLSAssociation::kStatusTimedOut);
    EXPECT_FALSE(p.b.getPeerSessionId().isValid());
    EXPECT_TRUE(Feed(p.b, Send(p.a, "too late")).payload.empty());

    // A timed-out association takes a new handshake like a closed one.
    lkTurnDTLSAssociation again(kAddrB, p.credsA.id, p.credsA.key);
    Link link(again, p.b);
    link.post(0, Connect(again, p.credsB));
    link.run();
    EXPECT_EQ(p.b.getStatus(), lkTurnDTLSAssociation::kStatusConnected);
    EXPECT_EQ(Text(Feed(p.b, Send(again, "back")).payload), "back");
}

TEST_F(RelaySecureAssoc, AnIdleAssociationDrawsANewTagEveryFortySeconds) {
    Pair p;
    int result = 0;
    const uint32_t first = p.a.getLocalTag();
    Advance(39);
    Poll(p.a, &result);
    EXPECT_EQ(p.a.getLocalTag(), first);
    Advance(1.5);
    Poll(p.a, &result);
    EXPECT_EQ(result, kNothing);
    EXPECT_EQ(p.a.getStatus(), lkTurnDTLSAssociation::kStatusClosed);
    EXPECT_NE(p.a.getLocalTag(), first);
}

TEST_F(RelaySecureAssoc, ACopySharesTheKeysAndCarriesOn) {
    Pair p;
    p.establish();
    lkTurnDTLSAssociation copy(p.a);
    EXPECT_EQ(copy.getStatus(), lkTurnDTLSAssociation::kStatusConnected);
    EXPECT_EQ(copy.getSendCipher().get(), p.a.getSendCipher().get());
    EXPECT_EQ(Text(Feed(p.b, Send(copy, "from the copy")).payload), "from the copy");
    EXPECT_EQ(Text(Feed(copy, Send(p.b, "to the copy")).payload), "to the copy");
}

// Two associations whose datagrams go through a real TURN server: each
// side's TURN client carries what its association writes to the other's
// relayed address, and hands what arrives to its association.
class RelayListener : public lkRfcTurnListener {
public:
    struct Datagram {
        lkAddr from;
        Bytes bytes;
    };
    void onTurnData(lkTurnClient*, const lkAddr& peer, const uint8_t* bytes, uint32_t length) override {
        received.push_back({peer, Bytes(bytes, bytes + length)});
    }
    void onTurnAllocated(lkTurnClient*, const lkAddr&) override {}
    void onTurnError(lkTurnClient*, int32_t) override {}
    void onTurnPermissionCreated(lkTurnClient*, const lkAddr&) override { ++permissions; }
    std::deque<Datagram> received;
    int permissions = 0;
};

struct RelaySide {
    RelaySide(const lkAddr& server, const turntest::TurnServerOptions& options) {
        EXPECT_TRUE(socket.create(false, false));
        EXPECT_EQ(socket.bind(lkAddr("127.0.0.1:0")), 1);
        client = new lkTurnClient(&socket, server, true, options.userName.c_str(), options.password.c_str(),
                                  options.realm.c_str(), &listener, sendBuffer, sizeof(sendBuffer), dataBuffer,
                                  sizeof(dataBuffer));
    }
    ~RelaySide() { delete client; }

    lkSocket socket;
    RelayListener listener;
    uint8_t sendBuffer[1500];
    uint8_t dataBuffer[1500];
    lkTurnClient* client = nullptr;
    lkAddr relayed;
};

// Updates both clients, waiting on their sockets between rounds, until done()
// holds or about ten seconds have passed.
template <class Done>
bool PumpUntil(RelaySide& a, RelaySide& b, Done done) {
    return nettest::StepUntil(
        1000,
        [&] {
            a.client->update();
            b.client->update();
        },
        [&] { return std::vector<int>{a.socket.getHandle(), b.socket.getHandle()}; }, done);
}

// Sends through the side's client, waiting while its permission for the
// peer is being installed.
bool RelaySend(RelaySide& from, RelaySide& other, const Bytes& bytes, const lkAddr& to) {
    int32_t result = -2;
    PumpUntil(from, other, [&] {
        result = from.client->sendTo(bytes.data(), uint32_t(bytes.size()), to);
        return result != -2;
    });
    return result == int32_t(bytes.size());
}

TEST(RelaySecureAssocThroughTurn, AHandshakeAndDataGoThroughARealTurnServer) {
    if (!turntest::TurnServer::isInstalled()) GTEST_SKIP() << "turnserver is not installed";
    turntest::TurnServer server;
    ASSERT_TRUE(server.start()) << server.getError();
    const lkAddr serverAddress(lkAddr(server.getHost()).getAddress(), server.getPort());
    RelaySide sideA(serverAddress, server.getOptions());
    RelaySide sideB(serverAddress, server.getOptions());
    ASSERT_TRUE(sideA.client->startAllocation());
    ASSERT_TRUE(sideB.client->startAllocation());
    ASSERT_TRUE(PumpUntil(sideA, sideB, [&] {
        return sideA.client->getRelayedAddress(sideA.relayed) && sideB.client->getRelayedAddress(sideB.relayed);
    })) << server.readLog();

    // The server relays only between peers that let each other in: each side
    // asks for a permission for the other before anything is sent.
    const uint8_t probe = 0;
    EXPECT_EQ(sideA.client->sendTo(&probe, 1, sideB.relayed), -2);
    EXPECT_EQ(sideB.client->sendTo(&probe, 1, sideA.relayed), -2);
    ASSERT_TRUE(PumpUntil(sideA, sideB, [&] {
        return sideA.listener.permissions > 0 && sideB.listener.permissions > 0;
    })) << server.readLog();

    Credentials credsA;
    Credentials credsB;
    lkTurnDTLSAssociation a(sideB.relayed, credsA.id, credsA.key);
    lkTurnDTLSAssociation b(sideA.relayed, credsB.id, credsB.key);
    struct End {
        RelaySide& side;
        RelaySide& other;
        lkTurnDTLSAssociation& association;
        std::vector<std::string> delivered;
    };
    End ends[2] = {{sideA, sideB, a, {}}, {sideB, sideA, b, {}}};
    // Hands every datagram that arrived to its association and relays the replies.
    auto deliver = [&] {
        for (End& e : ends) {
            while (!e.side.listener.received.empty()) {
                const RelayListener::Datagram d = e.side.listener.received.front();
                e.side.listener.received.pop_front();
                EXPECT_TRUE(d.from == e.association.getPeerAddress());
                const Received r = Feed(e.association, d.bytes);
                if (!r.payload.empty()) e.delivered.push_back(Text(r.payload));
                if (!r.reply.empty()) {
                    EXPECT_TRUE(RelaySend(e.side, e.other, r.reply, e.association.getPeerAddress()));
                }
            }
        }
    };

    ASSERT_TRUE(RelaySend(sideA, sideB, Connect(a, credsB), sideB.relayed)) << server.readLog();
    ASSERT_TRUE(PumpUntil(sideA, sideB, [&] {
        deliver();
        return a.getStatus() == lkTurnDTLSAssociation::kStatusConnected &&
               b.getStatus() == lkTurnDTLSAssociation::kStatusConnected;
    })) << server.readLog();
    EXPECT_EQ(b.getPeerSessionId(), credsA.id);

    ASSERT_TRUE(RelaySend(sideA, sideB, Send(a, "from A through the relay"), sideB.relayed));
    ASSERT_TRUE(RelaySend(sideB, sideA, Send(b, "from B through the relay"), sideA.relayed));
    ASSERT_TRUE(PumpUntil(sideA, sideB, [&] {
        deliver();
        return !ends[0].delivered.empty() && !ends[1].delivered.empty();
    })) << server.readLog();
    EXPECT_EQ(ends[1].delivered, std::vector<std::string>{"from A through the relay"});
    EXPECT_EQ(ends[0].delivered, std::vector<std::string>{"from B through the relay"});
}

}  // namespace
