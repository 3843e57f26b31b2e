// The game socket's secure association: two associations on two real UDP
// sockets on 127.0.0.1, pumped by the test, which also plays the part of
// the socket router (an Init or CookieEcho from an unknown sender goes to a
// short-lived association; a CookieEcho that leaves it connected makes a
// lasting one). Time moves through the SDK clock.
#include "online/sdk/foundation/lk_clock.h"
#include "online/sdk/foundation/lk_common_addr.h"
#include "online/sdk/foundation/lk_ecc.h"
#include "online/sdk/foundation/lk_socket.h"
#include "online/sdk/net/secure/lk_dtls_association.h"
#include "online/sdk/net/secure/lk_dtls_packets.h"
#include "online/sdk/net/secure/lk_security_key_map.h"
#include "online/sdk/net/transport/lk_addr_handle.h"
#include "tests/onlinesdk/net_test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

// The association's inner counters, key and window, for the cases that
// need them set or seen.
struct lkDTLSAssociationTestAccess {
    // Writes the raw state with no check or transition, so a test can enter a state without its
    // packets and can even set numbers that name no state, such as 77.
    static void setState(lkDTLSAssociation& a, uint32_t state) { a.m_state = state; }
    // Returned by reference: tests read the counter of the last number sent and also assign it, as
    // the wrap case does to reach packet 65536 without sending the others.
    static uint32_t& sendSeq(lkDTLSAssociation& a) { return a.m_sendSeq; }
    static lkReplayWindow& window(lkDTLSAssociation& a) { return a.m_replayWindow; }
    // The whole key array as hex, 24 bytes giving 48 digits, so two keys compare as strings and a
    // failed check prints them.
    static std::string dataKey(const lkDTLSAssociation& a) { return nettest::ToHex(a.m_dataKey, sizeof(a.m_dataKey)); }
    // Points into the association itself, so the bytes are valid while it lives and change
    // whenever its keys are derived again.
    static const uint8_t* dataKeyBytes(const lkDTLSAssociation& a) { return a.m_dataKey; }
    static const lkDTLSInitAck& storedInitAck(const lkDTLSAssociation& a) { return a.m_storedInitAck; }
};

namespace {

using Access = lkDTLSAssociationTestAccess;
using nettest::Advance;
using nettest::Bytes;
using nettest::Hex;
using nettest::ToHex;

// Eight consecutive bytes from the given one: Id(0x40) is 40 41 up to 47 in hex. Different first
// bytes therefore give different ids.
lkSecurityId Id(uint8_t first) {
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = uint8_t(first + i);
    return lkSecurityId(bytes);
}

// Byte i is first * 3 + i, so Key(1) runs from 3 to 18 and Key(2) from 6 to 21. Neighbouring keys
// share values but at shifted places, which makes them different keys.
lkSecurityKey Key(uint8_t first) {
    uint8_t bytes[16];
    for (int i = 0; i < 16; ++i) bytes[i] = uint8_t(first * 3 + i);
    return lkSecurityKey(bytes);
}

const lkSecurityId kId = Id(0x40);

struct Datagram {
    lkAddr from;
    Bytes bytes;
    // An empty datagram reads as type 0 instead of indexing past the end of its bytes.
    uint8_t type() const { return bytes.empty() ? 0 : bytes[0]; }
};

// The three algorithm numbers handed to each association. All zero is the default pairing used by
// nearly every test; both hosts must be given the same codes for their packets to match.
struct Codes {
    uint32_t cipher = 0;
    uint32_t hash = 0;
    uint32_t cookie = 0;
};

// One host: its socket on 127.0.0.1, key map, key pair, address set and
// address-handle list, and the association a test gives it.
struct Host {
    // Binding to port 0 lets the system pick a free port, so the real one is read back before the
    // address is built. The address set comes last because it wraps that final address; built
    // before the bind it would name no reachable port.
    Host() {
        EXPECT_TRUE(socket.create(false, false));
        EXPECT_EQ(socket.bind(lkAddr(nettest::Loopback(), 0)), 1);
        addr = lkAddr(nettest::Loopback(), nettest::LocalPort(socket.getHandle()));
        EXPECT_TRUE(ecc.generate());
        lkArray<lkAddr> locals;
        locals.append(addr);
        local = new lkCommonAddr(locals, lkAddr(), LK_NAT_OPEN);
    }

    // Builds an association around pointers to this host's own socket, key map, key pair and
    // handle list, so it must not outlive the host. Nothing is sent here. The responder's side
    // passes a null handle, since it learns who the peer is from the handshake.
    std::unique_ptr<lkDTLSAssociation> make(const lkAddr& peer, const lkReference<lkAddrHandle>& handle,
                                            float timeout = 30.0f, Codes codes = {}) {
        return std::make_unique<lkDTLSAssociation>(&socket, &keys, &ecc, peer, handle, local, &handles, timeout,
                                                   codes.cipher, codes.hash, codes.cookie);
    }
    // The initiator's side, as the router opens it: a resolved handle to
    // the peer, then connect.
    void open(const Host& peer, const lkSecurityId& id = kId, float timeout = 30.0f, Codes codes = {}) {
        // The handle gets its real address before the association sees it, because pump() closes
        // an association whose handle is not resolved. The timeout and codes used below are the
        // parameters, not the host's fields of the same names: those fields serve the associations
        // that route() makes.
        lkReference<lkAddrHandle> handle;
        handles.getAddrHandle(peer.local, id, handle);
        handle->setRealAddr(peer.addr);
        // A second open() on the same host replaces the earlier association with a new one that
        // knows nothing of the old tags or keys. The restart tests rely on this.
        assoc = make(peer.addr, handle, timeout, codes);
        EXPECT_TRUE(assoc->connect());
    }

    // Every datagram waiting, after up to `wait` ms for the first.
    std::vector<Datagram> drain(int wait = 20) {
        // Waits for the first datagram at most; the rest are read until the socket reports an
        // error, which is how having nothing left ends the loop. A datagram of length zero is
        // still kept. Larger packets than the 2048-byte buffer do not occur here: the longest one
        // the tests send is 1280 bytes.
        std::vector<Datagram> got;
        if (wait > 0) nettest::WaitFor(socket.getHandle(), POLLIN, wait);
        for (;;) {
            Datagram d;
            d.bytes.resize(2048);
            const int32_t n = socket.receiveFrom(d.from, d.bytes.data(), uint32_t(d.bytes.size()));
            if (n < 0) break;
            d.bytes.resize(size_t(n));
            got.push_back(d);
        }
        return got;
    }

    // What the router does with one datagram; a delivered payload is
    // returned (empty when nothing was delivered).
    Bytes route(const Datagram& d) {
        Bytes out(2048);
        lkAddr from = d.from;
        lkReference<lkAddrHandle> handle;
        // Once the host has an association, every datagram goes to it, Inits and CookieEchoes
        // included. That is what lets a lasting association see a peer's restart.
        if (assoc) {
            const int32_t n = assoc->processPacket(from, d.bytes.data(), uint32_t(d.bytes.size()), &handle,
                                                   out.data(), uint32_t(out.size()));
            // A positive result is the payload's length. With it the call must also report the
            // sender and handle of this very association, since the layer above identifies the
            // connection by them. Zero and negative results both come back as an empty payload.
            if (n > 0) {
                EXPECT_EQ(from, assoc->getPeerAddr());
                lkReference<lkAddrHandle> own;
                assoc->getAddrHandle(own);
                EXPECT_EQ(handle.get(), own.get());
                out.resize(size_t(n));
                return out;
            }
            return {};
        }
        if (d.type() != LK_DTLS_INIT && d.type() != LK_DTLS_COOKIE_ECHO) return {};
        // The short-lived association has to return -2 even when the echo connects it, because
        // handshake packets never carry a payload to deliver.
        auto temp = make(d.from, nullptr, timeout, codes);
        EXPECT_EQ(temp->processPacket(from, d.bytes.data(), uint32_t(d.bytes.size()), &handle, out.data(),
                                      uint32_t(out.size())),
                  -2);
        // Counts the packets answered without a lasting association: a normal first handshake
        // gives 2, one for the Init and one for the CookieEcho.
        ++temporaries;
        if (d.type() == LK_DTLS_COOKIE_ECHO && temp->getStatus() == lkDTLSAssociation::kStatusConnected) {
            // The temporary's tags and keys die with it, so the lasting association processes the
            // same echo again from the start. The sender is set afresh because processPacket takes
            // it by reference. Each of the two answers the echo, so the initiator can hear a
            // second CookieAck when it is already established and has to ignore it.
            assoc = make(d.from, nullptr, timeout, codes);
            from = d.from;
            assoc->processPacket(from, d.bytes.data(), uint32_t(d.bytes.size()), &handle, out.data(),
                                 uint32_t(out.size()));
        }
        return {};
    }
    // Routes what is waiting in arrival order and keeps the delivered payloads. Even a message
    // with no content is two count bytes long, so an empty result can stand for "nothing
    // delivered".
    std::vector<Bytes> routeAll(int wait = 20) {
        std::vector<Bytes> delivered;
        for (const Datagram& d : drain(wait)) {
            Bytes payload = route(d);
            if (!payload.empty()) delivered.push_back(payload);
        }
        return delivered;
    }

    lkSocket socket;
    lkAddr addr;
    lkSecurityKeyMap keys;
    lkECCKey ecc;
    lkReference<lkCommonAddr> local;
    lkAddrHandleList handles;
    // Declared after the socket, keys, key pair, address set and handle list it points to, so it
    // is destroyed before them. Moving it up would leave it with dangling pointers during
    // destruction.
    std::unique_ptr<lkDTLSAssociation> assoc;
    // Used with the codes below for the associations that route() makes; a test sets them before
    // the handshake packets arrive.
    float timeout = 30.0f;
    Codes codes;
    int temporaries = 0;
};

// A payload as the connection hands it over: the count, the part to
// encipher, the tail in clear.
Bytes Payload(const std::string& clear, const std::string& tail) {
    // The count is little-endian and covers just the first part; the tail runs to the end of the
    // buffer. Payload("hello", "world") is 05 00 followed by ten letters, 12 bytes in all. Despite
    // its name, the first argument is the part that gets enciphered on the wire.
    Bytes p{uint8_t(clear.size()), uint8_t(clear.size() >> 8)};
    p.insert(p.end(), clear.begin(), clear.end());
    p.insert(p.end(), tail.begin(), tail.end());
    return p;
}

// Writes from offset 0 and cuts the buffer at the end offset the packet reports, giving exactly
// the bytes that would go on the wire.
Bytes Serialize(const lkDTLSHeader& packet) {
    Bytes out(1288);
    uint32_t end = 0;
    EXPECT_TRUE(packet.serialize(out.data(), uint32_t(out.size()), 0, &end));
    out.resize(end);
    return out;
}

// Calls processPacket directly, without the router's part and its checks, so a test can choose the
// sender address and the output size and see the raw return value. When nothing is delivered, the
// caller's buffer is emptied, so an earlier payload cannot be mistaken for a new one.
int32_t Feed(lkDTLSAssociation& a, const lkAddr& from, const Bytes& bytes, Bytes* out = nullptr,
             uint32_t outSize = 2048) {
    Bytes buffer(outSize);
    lkAddr sender = from;
    lkReference<lkAddrHandle> handle;
    const int32_t n = a.processPacket(sender, bytes.data(), uint32_t(bytes.size()), &handle, buffer.data(), outSize);
    if (out) *out = n > 0 ? Bytes(buffer.begin(), buffer.begin() + n) : Bytes();
    return n;
}

class DTLSAssociation : public testing::Test {
protected:
    void SetUp() override {
        // Both hosts start with the same key under the same id. A test that wants a mismatch must
        // unregister it first, because a second registration does not replace it.
        a.keys.registerKey(kId, Key(1));
        b.keys.registerKey(kId, Key(1));
    }
    // Advance() moves a clock shared by the whole process; without the reset the next test would
    // start with the time this one left behind.
    void TearDown() override { lkPlatform::resetClock(); }

    // Routes both ways until neither host hears anything more.
    void exchange() {
        // A full handshake takes three rounds: b answers the Init, then a echoes and b
        // acknowledges, then a hears the acknowledgement. A fourth, silent round ends the loop.
        // The limit of ten stops two hosts that keep answering each other. Since a is drained
        // first in each round, its payloads come before b's in the collected list.
        for (int round = 0; round < 10; ++round) {
            const size_t before = got.size();
            bool heard = false;
            for (Host* h : {&a, &b}) {
                const auto datagrams = h->drain(5);
                heard = heard || !datagrams.empty();
                for (const Datagram& d : datagrams) {
                    Bytes p = h->route(d);
                    if (!p.empty()) got.push_back(p);
                }
            }
            if (!heard && got.size() == before) return;
        }
    }
    // Connects a as initiator and b as responder through the real packets. It replaces a's
    // association if there is one, so it can also follow a test's own attempt.
    void handshake() {
        a.open(b);
        exchange();
        ASSERT_TRUE(a.assoc && b.assoc);
        ASSERT_EQ(a.assoc->getStatus(), lkDTLSAssociation::kStatusConnected);
        ASSERT_EQ(b.assoc->getStatus(), lkDTLSAssociation::kStatusConnected);
    }

    Host a;
    Host b;
    // Payloads delivered to either host through exchange(); it is not emptied between calls, so a
    // test that counts a second batch clears it first.
    std::vector<Bytes> got;
};

TEST_F(DTLSAssociation, TheHandshakeConnectsBothSidesAndResolvesTheRespondersHandle) {
    a.open(b);
    EXPECT_EQ(a.assoc->getStatus(), lkDTLSAssociation::kStatusConnecting);
    EXPECT_EQ(a.assoc->getState(), lkDTLSAssociation::initSent);

    // Init, then InitAck: the responder keeps nothing yet.
    auto init = b.drain();
    ASSERT_EQ(init.size(), 1u);
    EXPECT_EQ(init[0].type(), LK_DTLS_INIT);
    EXPECT_EQ(init[0].bytes.size(), 16u);
    b.route(init[0]);
    // The Init was answered by a temporary, and neither an association nor a handle remains: an
    // initiator that never echoes costs the responder no lasting state.
    EXPECT_FALSE(b.assoc);
    EXPECT_EQ(b.handles.getHandles().getSize(), 0u);
    auto initAck = a.drain();
    ASSERT_EQ(initAck.size(), 1u);
    EXPECT_EQ(initAck[0].type(), LK_DTLS_INIT_ACK);
    a.route(initAck[0]);
    EXPECT_EQ(a.assoc->getState(), lkDTLSAssociation::cookieEchoed);
    EXPECT_EQ(a.assoc->getStatus(), lkDTLSAssociation::kStatusConnecting);

    auto echo = b.drain();
    ASSERT_EQ(echo.size(), 1u);
    EXPECT_EQ(echo[0].type(), LK_DTLS_COOKIE_ECHO);
    EXPECT_EQ(echo[0].bytes.size(), 201u);
    b.route(echo[0]);
    ASSERT_TRUE(b.assoc);
    EXPECT_EQ(b.assoc->getStatus(), lkDTLSAssociation::kStatusConnected);
    // Carries the CookieAck back, which is what moves the initiator from cookie-echoed to
    // established. The responder was already connected by the echo.
    exchange();
    EXPECT_EQ(a.assoc->getStatus(), lkDTLSAssociation::kStatusConnected);

    EXPECT_EQ(a.assoc->getSecurityId(), kId);
    EXPECT_EQ(b.assoc->getSecurityId(), kId);
    EXPECT_EQ(Access::dataKey(*a.assoc), Access::dataKey(*b.assoc));
    EXPECT_NE(Access::dataKey(*a.assoc), std::string(48, '0'));
    // Each side's tag for the other is the one the other chose for itself; a packet is accepted
    // when it carries the receiver's own tag.
    EXPECT_EQ(a.assoc->getPeerTag(), b.assoc->getLocalTag());
    EXPECT_EQ(b.assoc->getPeerTag(), a.assoc->getLocalTag());

    // The responder's handle names the initiator's address set and is
    // resolved to the address the handshake came from.
    lkReference<lkAddrHandle> handle;
    b.assoc->getAddrHandle(handle);
    ASSERT_TRUE(handle);
    EXPECT_EQ(handle->getStatus(), uint32_t(LK_ADDR_RESOLVED));
    EXPECT_EQ(handle->getRealAddr(), a.addr);
    EXPECT_EQ(handle->getEndpoint().getCommonAddr()->getHash(), a.local->getHash());
    EXPECT_EQ(handle->getEndpoint().getSecID(), kId);
    // The temporary and the lasting association both handled the echo, yet the list holds one
    // handle: the second found the first one's entry.
    ASSERT_EQ(b.handles.getHandles().getSize(), 1u);
    EXPECT_EQ(b.handles.getHandles()[0].get(), handle.get());
    EXPECT_EQ(b.assoc->getPeerAddr(), a.addr);
}

TEST_F(DTLSAssociation, DataTravelsBothWaysEncipheredWithItsTailInClear) {
    handshake();
    const Bytes toB = Payload("secret chunk area", "data bytes");
    // Sixteen bytes of overhead, then the 17 bytes to encipher rounded up to two 16-byte blocks,
    // then the 10 tail bytes as they are. The two count bytes add nothing to the length.
    ASSERT_EQ(a.assoc->send(b.addr, toB.data(), uint32_t(toB.size())), int32_t(16 + 32 + 10));
    auto wire = b.drain();
    ASSERT_EQ(wire.size(), 1u);
    EXPECT_EQ(wire[0].type(), LK_DTLS_DATA);
    // Bytes 4 and 5 hold the low 16 bits of the packet number, low byte first.
    EXPECT_EQ(wire[0].bytes[4] | wire[0].bytes[5] << 8, 1) << "the first packet carries seq 1";
    const std::string text(wire[0].bytes.begin(), wire[0].bytes.end());
    EXPECT_EQ(text.find("secret chunk area"), std::string::npos);
    EXPECT_NE(text.find("data bytes"), std::string::npos);
    EXPECT_EQ(ToHex(b.route(wire[0])), ToHex(toB));
    EXPECT_EQ(Access::window(*b.assoc).getHighest(), 1u) << "seq 1 over a fresh window is number 1";

    // The two edge shapes of a payload: nothing to encipher but a tail, then neither. The second
    // is sent as the 16 overhead bytes alone and must still arrive as a message, two zero count
    // bytes.
    const Bytes toA = Payload("", "only a tail");
    ASSERT_GT(b.assoc->send(a.addr, toA.data(), uint32_t(toA.size())), 0);
    const Bytes none = Payload("", "");
    ASSERT_EQ(b.assoc->send(a.addr, none.data(), uint32_t(none.size())), 16);
    exchange();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(ToHex(got[0]), ToHex(toA));
    EXPECT_EQ(ToHex(got[1]), ToHex(none));
}

TEST_F(DTLSAssociation, SendRefusesBeforeTheHandshakeAndPayloadsOf1256BytesOrMore) {
    const Bytes p = Payload("x", "y");
    a.open(b);
    EXPECT_EQ(a.assoc->send(b.addr, p.data(), uint32_t(p.size())), -1);
    exchange();
    // The count is 0x04E5, 1253, so with its own two bytes it fills a 1255-byte payload exactly.
    // Those 1253 bytes pad to 1264, and 16 of overhead give the 1280 expected below. One byte more
    // is refused for its size.
    Bytes big(1256, 0x55);
    big[0] = 0xE5;  // L = 1253
    big[1] = 0x04;
    EXPECT_EQ(a.assoc->send(b.addr, big.data(), 1256), -6);
    EXPECT_EQ(a.assoc->send(b.addr, big.data(), 1255), 1280);
    EXPECT_EQ(b.routeAll().size(), 1u);
    // A payload whose count passes its end builds nothing, yet the number
    // is spent: the next packet carries 3.
    const Bytes bad = Hex("0900 01");
    // The count says 9 but one byte follows. This attempt uses number 2, after the 1255-byte
    // packet's 1; the -6 refusal before them used none, which is why the next packet carries 3.
    EXPECT_EQ(a.assoc->send(b.addr, bad.data(), uint32_t(bad.size())), -1);
    EXPECT_EQ(a.assoc->send(b.addr, p.data(), uint32_t(p.size())), 33);
    auto wire = b.drain();
    ASSERT_EQ(wire.size(), 1u);
    EXPECT_EQ(wire[0].bytes[4], 3);
}

TEST_F(DTLSAssociation, AnUnknownSecurityIdIsRefusedWithAnErrorAndTheInitiatorCloses) {
    b.keys.unregisterKey(kId);
    a.open(b);
    exchange();
    EXPECT_FALSE(b.assoc);
    // The responder answers the Init without looking the id up, so the refusal comes at the
    // CookieEcho: two temporaries, and neither leaves an association or a handle.
    EXPECT_EQ(b.temporaries, 2);
    EXPECT_EQ(a.assoc->getStatus(), lkDTLSAssociation::kStatusDisconnected);
    EXPECT_EQ(b.handles.getHandles().getSize(), 0u);
}

TEST_F(DTLSAssociation, AWrongPreSharedKeyGivesKeysThatOpenNothing) {
    // A registered id keeps its first key: the other one goes in its place.
    b.keys.unregisterKey(kId);
    b.keys.registerKey(kId, Key(2));
    // The handshake completes even though the keys differ, since nothing in it proves that both
    // sides hold the same one. The mismatch shows when data arrives: send() succeeds on both sides
    // and the receivers drop everything.
    handshake();
    EXPECT_NE(Access::dataKey(*a.assoc), Access::dataKey(*b.assoc));
    const Bytes p = Payload("hello", "world");
    ASSERT_GT(a.assoc->send(b.addr, p.data(), uint32_t(p.size())), 0);
    ASSERT_GT(b.assoc->send(a.addr, p.data(), uint32_t(p.size())), 0);
    exchange();
    EXPECT_TRUE(got.empty());
}

TEST_F(DTLSAssociation, TamperedReplayedAndTooOldDataIsDropped) {
    handshake();
    std::vector<Datagram> wire;
    // Packet i carries number i + 1, so these are numbers 1 to 34, enough to reach past both edges
    // of a 32-number window.
    for (int i = 0; i < 34; ++i) {
        const Bytes p = Payload("n" + std::to_string(i), "t");
        ASSERT_GT(a.assoc->send(b.addr, p.data(), uint32_t(p.size())), 0);
    }
    wire = b.drain();
    ASSERT_EQ(wire.size(), 34u);

    // Every changed byte fails the MAC, and a refused packet changes nothing.
    const Datagram& first = wire[0];
    // The loop passes over the header, the enciphered part and the clear tail, so the tail is
    // shown to be readable but not changeable. That the original is accepted afterwards proves
    // that the refused copies did not mark its number as seen.
    for (size_t i = 0; i < first.bytes.size(); ++i) {
        Datagram changed = first;
        changed.bytes[i] ^= 0x80;
        EXPECT_TRUE(b.route(changed).empty()) << i;
    }
    EXPECT_EQ(ToHex(b.route(first)), ToHex(Payload("n0", "t")));
    EXPECT_TRUE(b.route(first).empty()) << "a copy of an accepted packet";

    // Number 33 first; then 1 (32 behind) is too old, 2 (31 behind) is
    // late but new, and only once.
    EXPECT_FALSE(b.route(wire[33]).empty());
    // In packet numbers, index 33 is 34. Index 1 is number 2, and 34 - 2 = 32 falls outside the
    // window; index 2 is number 3, and 34 - 3 = 31 is the oldest distance still taken.
    EXPECT_EQ(Access::window(*b.assoc).getHighest(), 34u);
    EXPECT_TRUE(b.route(wire[1]).empty());
    EXPECT_EQ(ToHex(b.route(wire[2])), ToHex(Payload("n2", "t")));
    EXPECT_TRUE(b.route(wire[2]).empty());

    // A packet under the right key but another tag is not taken either.
    lkDynamicCypher cypher(0);
    // The default cipher uses the first 16 of the 24 key bytes. Building the packet by hand gives
    // it a correct MAC, so the tag is the one thing left that can get it refused.
    ASSERT_TRUE(cypher.setKey(Access::dataKeyBytes(*b.assoc), 16));
    const lkDynamicHash hash(0);
    const Bytes p = Payload("other tag", "");
    // The wrong tag goes first and both packets use number 40, ahead of the window's 34. The
    // second is accepted, so refusing the first did not spend the number.
    for (uint16_t tag : {uint16_t(b.assoc->getLocalTag() + 1), b.assoc->getLocalTag()}) {
        lkDTLSData data(tag, 40);
        Datagram d{a.addr, Bytes(64)};
        uint32_t end = 0;
        ASSERT_TRUE(data.serializeProtected(d.bytes.data(), 64, 0, &end, 40, Access::dataKeyBytes(*b.assoc), p.data(),
                                            uint32_t(p.size()), cypher, hash));
        d.bytes.resize(end);
        EXPECT_EQ(b.route(d).empty(), tag != b.assoc->getLocalTag()) << tag;
    }
    EXPECT_EQ(b.assoc->getState(), lkDTLSAssociation::established);
}

TEST_F(DTLSAssociation, TheOutputMustHoldThePayloadAndOneBlock) {
    handshake();
    const Bytes p = Payload("0123456789", "abc");
    ASSERT_GT(a.assoc->send(b.addr, p.data(), uint32_t(p.size())), 0);
    auto wire = b.drain();
    ASSERT_EQ(wire.size(), 1u);
    Bytes out;
    // The payload is 2 + 10 + 3 = 15 bytes, so 30 bytes of room are refused and 31 are enough. The
    // same datagram is used twice: a refusal for lack of room must leave its number unused.
    EXPECT_EQ(Feed(*b.assoc, a.addr, wire[0].bytes, &out, uint32_t(p.size() + 15)), -2);
    EXPECT_EQ(Feed(*b.assoc, a.addr, wire[0].bytes, &out, uint32_t(p.size() + 16)), int32_t(p.size()));
    EXPECT_EQ(ToHex(out), ToHex(p));
}

TEST_F(DTLSAssociation, Packet65536CarriesSeq0AndIsExtendedByTheReceiver) {
    handshake();
    // The next packet is number 65536, whose low 16 bits are 0. The receiver's window is put at
    // 65535 to match, as if it had heard everything before.
    Access::sendSeq(*a.assoc) = 65535;
    Access::window(*b.assoc).reset();
    EXPECT_EQ(Access::window(*b.assoc).update(65535), 2);
    const Bytes p = Payload("sixteen bytes!!!and more", "");
    ASSERT_GT(a.assoc->send(b.addr, p.data(), uint32_t(p.size())), 0);
    auto wire = b.drain();
    ASSERT_EQ(wire.size(), 1u);
    EXPECT_EQ(wire[0].bytes[4] | wire[0].bytes[5] << 8, 0);
    EXPECT_EQ(ToHex(b.route(wire[0])), ToHex(p));
    // The receiver chose 65536 for the 0 on the wire. Read as plain 0, the packet would lie 65535
    // behind the window and be dropped as too old.
    EXPECT_EQ(Access::window(*b.assoc).getHighest(), 65536u);
}

TEST_F(DTLSAssociation, AForgedCookieOrOneFromAnotherAddressIsDroppedSilently) {
    a.open(b);
    b.routeAll();
    auto initAck = a.drain();
    ASSERT_EQ(initAck.size(), 1u);
    // A changed tag inside the cookie: the initiator echoes it as it came,
    // the responder's MAC check fails and nothing comes back.
    Datagram forged = initAck[0];
    forged.bytes[30] ^= 0x01;  // cookiePeerTag
    // The initiator cannot check the cookie, which is protected by the responder's MAC, so it
    // moves on to cookie-echoed all the same.
    a.route(forged);
    EXPECT_EQ(a.assoc->getState(), lkDTLSAssociation::cookieEchoed);
    auto echo = b.drain();
    ASSERT_EQ(echo.size(), 1u);
    b.route(echo[0]);
    EXPECT_FALSE(b.assoc);
    // Silence, not an Error: the answer to a bad cookie would go to an address that nothing has
    // confirmed.
    EXPECT_TRUE(a.drain().empty());

    // The real cookie, echoed from another address, is dropped as well.
    lkDTLSCookieEcho real(a.assoc->getPeerTag(), lkDTLSInitAck(), a.local, a.ecc);
    lkDTLSInitAck cookie;
    uint32_t end = 0;
    // Read from the untouched InitAck, because a's association now holds the forged cookie and
    // would echo that one.
    ASSERT_TRUE(cookie.deserialize(initAck[0].bytes.data(), uint32_t(initAck[0].bytes.size()), 0, &end));
    const Bytes echoed = Serialize(lkDTLSCookieEcho(cookie.getInitTag(), cookie, a.local, a.ecc));
    auto responder = b.make(a.addr, nullptr);
    lkAddr elsewhere("127.0.0.1:9");
    // The association is made for a's address and just the sender differs. The same bytes from the
    // right address connect a fresh association below, so the address alone explains the refusal.
    Feed(*responder, elsewhere, echoed);
    EXPECT_EQ(responder->getStatus(), lkDTLSAssociation::kStatusDisconnected);
    auto fresh = b.make(a.addr, nullptr);
    Feed(*fresh, a.addr, echoed);
    EXPECT_EQ(fresh->getStatus(), lkDTLSAssociation::kStatusConnected);
}

TEST_F(DTLSAssociation, ACookieLivesUnderSixtySeconds) {
    const struct {
        double age;
        bool accepted;
    } cases[] = {{59.5, true}, {60.0, false}, {3600.0, false}};  // 59.5: room for the test's own time
    for (const auto& c : cases) {
        SCOPED_TRACE(c.age);
        lkPlatform::resetClock();
        Host initiator;
        initiator.keys.registerKey(kId, Key(1));
        // The long timeout keeps the initiator's idle limit out of a test that moves the clock by
        // up to an hour.
        initiator.open(b, kId, 10000.0f);
        b.routeAll();
        initiator.routeAll();
        auto echo = b.drain();
        ASSERT_EQ(echo.size(), 1u);
        // The echo has already been taken off the wire, so moving the clock ages the cookie
        // between its making and its check. A responder other than the one that issued it can
        // check it, so the check needs nothing from the issuer.
        Advance(c.age);
        auto responder = b.make(initiator.addr, nullptr);
        Feed(*responder, echo[0].from, echo[0].bytes);
        EXPECT_EQ(responder->getStatus() == lkDTLSAssociation::kStatusConnected, c.accepted);
        // An accepted echo brings one CookieAck, an aged one no answer at all. The shorter wait is
        // for the cases where silence is expected.
        EXPECT_EQ(initiator.drain(c.accepted ? 20 : 5).size(), c.accepted ? 1u : 0u);
    }
}

TEST_F(DTLSAssociation, WithNoAnswerTheInitiatorSendsSixInitsAndCloses) {
    a.open(b);
    std::vector<size_t> sentBy;
    EXPECT_EQ(b.drain().size(), 1u);
    // No time has passed since the first Init, so pumping alone must not send another; resending
    // depends on the clock and not on the number of calls.
    a.assoc->pump();
    EXPECT_TRUE(b.drain(5).empty()) << "nothing before a second";
    for (int second = 1; second <= 5; ++second) {
        // A little over one second, so each step passes the resend timer once. The first Init and
        // five resends make six, and the sixth expiry after the loop closes the association at
        // about 6.3 seconds, well inside the 30-second idle limit.
        Advance(1.05);
        a.assoc->pump();
        auto inits = b.drain();
        ASSERT_EQ(inits.size(), 1u) << second;
        EXPECT_EQ(inits[0].type(), LK_DTLS_INIT);
        EXPECT_EQ(a.assoc->getStatus(), lkDTLSAssociation::kStatusConnecting);
    }
    Advance(1.05);
    a.assoc->pump();
    EXPECT_TRUE(b.drain(5).empty());
    EXPECT_EQ(a.assoc->getStatus(), lkDTLSAssociation::kStatusDisconnected);
}

TEST_F(DTLSAssociation, WithNoCookieAckTheInitiatorEchoesSixTimesAndCloses) {
    a.open(b);
    b.routeAll();
    a.routeAll();
    EXPECT_EQ(a.assoc->getState(), lkDTLSAssociation::cookieEchoed);
    // Taken off the socket without being routed, so the responder never answers. The resend count
    // starts again for the echo: this one and five more, whatever the Init used.
    EXPECT_EQ(b.drain().size(), 1u);
    for (int second = 1; second <= 5; ++second) {
        Advance(1.05);
        a.assoc->pump();
        auto echoes = b.drain();
        ASSERT_EQ(echoes.size(), 1u) << second;
        EXPECT_EQ(echoes[0].type(), LK_DTLS_COOKIE_ECHO);
        EXPECT_EQ(a.assoc->getState(), lkDTLSAssociation::cookieEchoed);
    }
    Advance(1.05);
    a.assoc->pump();
    EXPECT_TRUE(b.drain(5).empty());
    EXPECT_EQ(a.assoc->getStatus(), lkDTLSAssociation::kStatusDisconnected);
}

TEST_F(DTLSAssociation, IdleForLongerThanTheTimeOutCloses) {
    handshake();
    const Bytes p = Payload("k", "");
    // Idle time by side: a last heard something at 0, b hears this packet at 20. At 29 a is still
    // open and at 35 it is past its 30 seconds, while b has waited 15. At 49 b has waited 29, and
    // at 51 it has waited 31 and closes.
    Advance(20);
    ASSERT_GT(a.assoc->send(b.addr, p.data(), uint32_t(p.size())), 0);
    ASSERT_EQ(b.routeAll().size(), 1u);
    Advance(9);
    a.assoc->pump();
    EXPECT_EQ(a.assoc->getStatus(), lkDTLSAssociation::kStatusConnected);
    Advance(6);
    a.assoc->pump();
    b.assoc->pump();
    EXPECT_EQ(a.assoc->getStatus(), lkDTLSAssociation::kStatusDisconnected) << "sending keeps nothing alive";
    EXPECT_EQ(b.assoc->getStatus(), lkDTLSAssociation::kStatusConnected) << "received data restarted it";
    Advance(14);
    b.assoc->pump();
    EXPECT_EQ(b.assoc->getStatus(), lkDTLSAssociation::kStatusConnected);
    Advance(2);
    b.assoc->pump();
    EXPECT_EQ(b.assoc->getStatus(), lkDTLSAssociation::kStatusDisconnected);
    EXPECT_EQ(b.assoc->send(a.addr, p.data(), uint32_t(p.size())), -1);
}

TEST_F(DTLSAssociation, TheIdleTimeOutAlsoBoundsTheHandshake) {
    // Pumps at 1.05 and 2.10 seconds resend the Init; at 3.15 the 2.5-second limit has passed and
    // the association closes instead of sending a fourth. Hence three Inits, where the resend
    // limit would allow six.
    a.open(b, kId, 2.5f);
    Advance(1.05);
    a.assoc->pump();
    Advance(1.05);
    a.assoc->pump();
    EXPECT_EQ(a.assoc->getStatus(), lkDTLSAssociation::kStatusConnecting);
    Advance(1.05);
    a.assoc->pump();
    EXPECT_EQ(a.assoc->getStatus(), lkDTLSAssociation::kStatusDisconnected);
    EXPECT_EQ(b.drain().size(), 3u);
}

TEST_F(DTLSAssociation, AHandleThatIsNotResolvedClosesTheAssociation) {
    handshake();
    lkReference<lkAddrHandle> handle;
    b.assoc->getAddrHandle(handle);
    // The expected numbers are statuses, 2 for connected and 3 for disconnected. A resolved handle
    // is the one that leaves the association open.
    const struct {
        uint32_t status;
        uint32_t reported;
    } cases[] = {{LK_ADDR_RESOLVED, 2}, {0, 3}, {LK_ADDR_NOT_RESOLVED, 3}, {2, 3}, {LK_ADDR_CLOSED, 3}};
    for (const auto& c : cases) {
        // Set again for each case, because the case before it may have closed the association.
        Access::setState(*b.assoc, lkDTLSAssociation::established);
        handle->setStatus(c.status);
        b.assoc->pump();
        EXPECT_EQ(b.assoc->getStatus(), c.reported) << c.status;
    }
    // The router removing the handle closes it, and so the association.
    handle->setRealAddr(a.addr);
    lkReference<lkAddrHandle> initiatorHandle;
    a.assoc->getAddrHandle(initiatorHandle);
    // Removal closes the handle, while the association and this test keep references to it. The
    // association learns of it at its next pump().
    EXPECT_TRUE(a.handles.removeAddrHandle(initiatorHandle));
    a.assoc->pump();
    EXPECT_EQ(a.assoc->getStatus(), lkDTLSAssociation::kStatusDisconnected);
}

TEST_F(DTLSAssociation, StatusFollowsTheState) {
    auto fresh = a.make(b.addr, nullptr);
    // An association that has not called connect() reports disconnected, the same as one that has
    // closed. Without a handle it has no security id to give and returns the default one.
    EXPECT_EQ(fresh->getStatus(), lkDTLSAssociation::kStatusDisconnected) << "never connected";
    EXPECT_EQ(fresh->getState(), lkDTLSAssociation::closed);
    EXPECT_EQ(fresh->getSecurityId(), lkSecurityId());
    EXPECT_EQ(fresh->getPeerTag(), 0);
    lkReference<lkAddrHandle> none;
    fresh->getAddrHandle(none);
    EXPECT_FALSE(none);
    // Raw state numbers against raw statuses: the two handshake states 1 and 2 report connecting,
    // 3 reports connected, and everything else tried, even 77, falls back to disconnected.
    const struct {
        uint32_t state;
        uint32_t status;
    } cases[] = {{0, 3}, {1, 1}, {2, 1}, {3, 2}, {4, 3}, {77, 3}};
    for (const auto& c : cases) {
        Access::setState(*fresh, c.state);
        EXPECT_EQ(fresh->getStatus(), c.status) << c.state;
    }
}

TEST_F(DTLSAssociation, UnreadableAndUnexpectedPacketsGiveMinus2AndChangeNothing) {
    handshake();
    const uint16_t local = b.assoc->getLocalTag();
    const uint16_t peer = b.assoc->getPeerTag();
    const Bytes cases[] = {
        {},
        Hex("01 02 00"),
        Hex("00 02 0000 0000"),
        Hex("07 02 0000 0000 00000000"),
        Serialize(lkDTLSError(uint16_t(local + 1), 0, kId)),  // wrong tag
        Serialize(lkDTLSError(local, 3, kId)),                // a type never sent
        Serialize(lkDTLSCookieAck(local, nullptr, kId)),     // not expected when established
        Serialize(lkDTLSInitAck(local, 1, 1, 1, 0, 0, 0, a.addr, kId)),
        Bytes{5, 2, uint8_t(local), uint8_t(local >> 8), 0, 0, 0},  // an Error cut short
        Hex("06 02 0000 0100 0102030405060708 0000"),
    };
    for (const Bytes& bytes : cases) {
        // -2 also comes back for handshake packets that were handled, so the return value alone
        // does not show that a packet was ignored. The state and both tags are checked as well.
        EXPECT_EQ(Feed(*b.assoc, a.addr, bytes), -2) << ToHex(bytes);
        EXPECT_EQ(b.assoc->getState(), lkDTLSAssociation::established) << ToHex(bytes);
        EXPECT_EQ(b.assoc->getLocalTag(), local);
        EXPECT_EQ(b.assoc->getPeerTag(), peer);
    }
    EXPECT_TRUE(a.drain(5).empty());
    // The Error that does count: type 0 under the receiver's own tag.
    EXPECT_EQ(Feed(*b.assoc, a.addr, Serialize(lkDTLSError(local, 0, kId))), -2);
    EXPECT_EQ(b.assoc->getState(), lkDTLSAssociation::closed);
}

// Answers to an Init, by state: the tag the InitAck offers and its tie tags.
TEST_F(DTLSAssociation, AnInitIsAnsweredByStateAndNeverChangesIt) {
    handshake();
    const uint16_t local = b.assoc->getLocalTag();
    const uint16_t peer = b.assoc->getPeerTag();
    auto initAckFor = [&](lkDTLSAssociation& to, uint16_t tag) {
        // Id(7) is registered on neither host. The Init is answered anyway and the id comes back
        // in the InitAck, since the key is looked up later, when the cookie is echoed.
        EXPECT_EQ(Feed(to, a.addr, Serialize(lkDTLSInit(tag, Id(7)))), -2);
        auto answer = a.drain();
        EXPECT_EQ(answer.size(), 1u);
        lkDTLSInitAck ack;
        uint32_t end = 0;
        if (!answer.empty()) {
            EXPECT_TRUE(ack.deserialize(answer[0].bytes.data(), uint32_t(answer[0].bytes.size()), 0, &end));
        }
        return ack;
    };

    // Established: a fresh tag, the current tags as tie tags.
    bool freshTag = false;
    // A freshly chosen tag may happen to equal the current one, so one differing tag in three
    // answers is enough.
    for (int i = 0; i < 3; ++i) {
        const lkDTLSInitAck ack = initAckFor(*b.assoc, 0x7777);
        EXPECT_EQ(ack.getVtag(), 0x7777);
        EXPECT_EQ(ack.getCookiePeerTag(), 0x7777);
        EXPECT_EQ(ack.getCookieLocalTag(), ack.getInitTag());
        EXPECT_EQ(ack.getLocalTieTag(), local);
        EXPECT_EQ(ack.getPeerTieTag(), peer);
        EXPECT_EQ(ack.getAddress(), a.addr);
        EXPECT_EQ(ack.getSecId(), Id(7));
        freshTag = freshTag || ack.getInitTag() != local;
    }
    EXPECT_TRUE(freshTag);
    EXPECT_EQ(b.assoc->getState(), lkDTLSAssociation::established);
    EXPECT_EQ(b.assoc->getPeerTag(), peer);

    // Closed: the peer's tag is kept, the offered tag is the own, no ties.
    auto closedOne = b.make(a.addr, nullptr);
    // With no peer yet, the closed association takes the tag from the Init. In the next case it
    // keeps 0x1234 although the Init says 0x5555: once a handshake is under way, an Init must not
    // redirect it.
    lkDTLSInitAck ack = initAckFor(*closedOne, 0x1234);
    EXPECT_EQ(closedOne->getPeerTag(), 0x1234);
    EXPECT_EQ(ack.getInitTag(), closedOne->getLocalTag());
    EXPECT_EQ(ack.getCookieLocalTag(), closedOne->getLocalTag());
    EXPECT_EQ(ack.getLocalTieTag(), 0);
    EXPECT_EQ(ack.getPeerTieTag(), 0);
    EXPECT_EQ(closedOne->getState(), lkDTLSAssociation::closed);

    // Cookie-echoed: the own tag, and the current tags as ties.
    Access::setState(*closedOne, lkDTLSAssociation::cookieEchoed);
    ack = initAckFor(*closedOne, 0x5555);
    EXPECT_EQ(ack.getInitTag(), closedOne->getLocalTag());
    EXPECT_EQ(ack.getLocalTieTag(), closedOne->getLocalTag());
    EXPECT_EQ(ack.getPeerTieTag(), 0x1234);
    EXPECT_EQ(closedOne->getPeerTag(), 0x1234);
    EXPECT_EQ(closedOne->getState(), lkDTLSAssociation::cookieEchoed);

    // Another state value: no answer.
    Access::setState(*closedOne, 9);
    // The answer depends on the state, and for a number that names none there is no InitAck, not
    // even a default one.
    EXPECT_EQ(Feed(*closedOne, a.addr, Serialize(lkDTLSInit(1, kId))), -2);
    EXPECT_TRUE(a.drain(5).empty());
}

TEST_F(DTLSAssociation, AnInitAckCountsOnlyInInitSentAndWithTheOwnTag) {
    a.open(b);
    EXPECT_EQ(b.drain().size(), 1u);
    const uint16_t local = a.assoc->getLocalTag();
    // Everything fits except the tag it is addressed to, one above the initiator's own.
    const lkDTLSInitAck wrong(uint16_t(local + 1), 0x2222, 0x2222, local, 0, 0, 1234, a.addr, kId);
    EXPECT_EQ(Feed(*a.assoc, b.addr, Serialize(wrong)), -2);
    EXPECT_EQ(a.assoc->getState(), lkDTLSAssociation::initSent);
    EXPECT_EQ(a.assoc->getPeerTag(), 0);
    // The packet is stored before its tag is checked, so the stored InitAck says nothing about
    // whether it was accepted; the state and the peer tag do.
    EXPECT_EQ(Access::storedInitAck(*a.assoc).getInitTag(), 0x2222) << "stored all the same";
    EXPECT_TRUE(b.drain(5).empty());

    handshake();
    // Here the tag is right and the state is wrong. The state is checked before the packet is
    // stored, so the cookie in use survives a late or repeated InitAck.
    for (uint32_t state : {uint32_t(lkDTLSAssociation::cookieEchoed), uint32_t(lkDTLSAssociation::established)}) {
        Access::setState(*a.assoc, state);
        const uint16_t peer = a.assoc->getPeerTag();
        const lkDTLSInitAck right(a.assoc->getLocalTag(), 0x3333, 0x3333, 0, 0, 0, 1, a.addr, kId);
        EXPECT_EQ(Feed(*a.assoc, b.addr, Serialize(right)), -2);
        EXPECT_EQ(a.assoc->getState(), state);
        EXPECT_EQ(a.assoc->getPeerTag(), peer);
        EXPECT_NE(Access::storedInitAck(*a.assoc).getInitTag(), 0x3333);
        EXPECT_TRUE(b.drain(5).empty());
    }
}

// Cookies the established responder hands out, echoed back with a new
// public key: which case each is and whether new keys are made.
class DTLSAssociationCookieCases : public DTLSAssociation {
protected:
    // An InitAck of b's association for an Init from a's address.
    lkDTLSInitAck cookieFrom(lkDTLSAssociation& to, uint16_t initTag) {
        Feed(to, a.addr, Serialize(lkDTLSInit(initTag, kId)));
        auto answer = a.drain();
        EXPECT_EQ(answer.size(), 1u);
        lkDTLSInitAck ack;
        uint32_t end = 0;
        if (!answer.empty()) ack.deserialize(answer[0].bytes.data(), uint32_t(answer[0].bytes.size()), 0, &end);
        return ack;
    }
    // Echoes the cookie with a key pair other than a's. If the responder derives keys from it,
    // they differ from the handshake's, so comparing data keys tells whether it did.
    Bytes echoOf(const lkDTLSInitAck& cookie) {
        return Serialize(lkDTLSCookieEcho(cookie.getInitTag(), cookie, a.local, other));
    }
    void SetUp() override {
        DTLSAssociation::SetUp();
        ASSERT_TRUE(other.generate());
    }
    lkECCKey other;
};

TEST_F(DTLSAssociationCookieCases, ADuplicateEchoResendsTheAckWithoutNewKeys) {
    handshake();
    const std::string keys = Access::dataKey(*b.assoc);
    // In this state an Init is answered with the association's own tag. Sent with the peer's
    // current tag, it gives a cookie whose two tags both match the association, which marks a
    // duplicate. An established association would offer a fresh tag instead.
    Access::setState(*b.assoc, lkDTLSAssociation::cookieEchoed);
    const lkDTLSInitAck cookie = cookieFrom(*b.assoc, b.assoc->getPeerTag());
    ASSERT_NE(cookie.getPeerTieTag(), 0);
    Feed(*b.assoc, a.addr, echoOf(cookie));
    EXPECT_EQ(b.assoc->getState(), lkDTLSAssociation::established);
    // The echo carries a new public key, yet the keys stay: deriving them again would break a peer
    // that is already using them.
    EXPECT_EQ(Access::dataKey(*b.assoc), keys);
    auto ack = a.drain();
    ASSERT_EQ(ack.size(), 1u);
    EXPECT_EQ(ack[0].type(), LK_DTLS_COOKIE_ACK);
}

TEST_F(DTLSAssociationCookieCases, CrossedTagsDeriveTheKeysAgain) {
    handshake();
    const std::string keys = Access::dataKey(*b.assoc);
    // In init-sent the InitAck offers the own tag and no tie tags. With the Init's 0x4242, the
    // cookie matches the local tag but not the peer's, as when both sides opened at once.
    Access::setState(*b.assoc, lkDTLSAssociation::initSent);
    const lkDTLSInitAck cookie = cookieFrom(*b.assoc, 0x4242);
    ASSERT_EQ(cookie.getPeerTieTag(), 0);
    Feed(*b.assoc, a.addr, echoOf(cookie));
    EXPECT_EQ(b.assoc->getState(), lkDTLSAssociation::established);
    EXPECT_EQ(b.assoc->getPeerTag(), 0x4242);
    EXPECT_NE(Access::dataKey(*b.assoc), keys);
    auto ack = a.drain();
    ASSERT_EQ(ack.size(), 1u);
    EXPECT_EQ(ack[0].type(), LK_DTLS_COOKIE_ACK);
    // The acknowledgement is addressed to the new peer tag, in bytes 2 and 3, low byte first.
    EXPECT_EQ(ack[0].bytes[2] | ack[0].bytes[3] << 8, 0x4242);
}

TEST_F(DTLSAssociationCookieCases, AStaleEchoIsDroppedButRestartsTheIdleTimer) {
    handshake();
    const uint16_t local = b.assoc->getLocalTag();
    const uint16_t peer = b.assoc->getPeerTag();
    const std::string keys = Access::dataKey(*b.assoc);
    // Established: the cookie has a fresh tag (L != Cl), P = Cp.
    lkDTLSInitAck cookie = cookieFrom(*b.assoc, peer);
    while (cookie.getCookieLocalTag() == local) cookie = cookieFrom(*b.assoc, peer);
    // The echo arrives 20 seconds after the handshake. At 40 the association is still open, which
    // it would not be if the 30 seconds ran from the handshake; at 51, 31 after the echo, it
    // closes.
    Advance(20);
    Feed(*b.assoc, a.addr, echoOf(cookie));
    EXPECT_TRUE(a.drain(5).empty());
    EXPECT_EQ(b.assoc->getLocalTag(), local);
    EXPECT_EQ(Access::dataKey(*b.assoc), keys);
    Advance(20);
    b.assoc->pump();
    EXPECT_EQ(b.assoc->getStatus(), lkDTLSAssociation::kStatusConnected);
    Advance(11);
    b.assoc->pump();
    EXPECT_EQ(b.assoc->getStatus(), lkDTLSAssociation::kStatusDisconnected);
}

// The initiator starts over with a new association (a new tag) and the
// responder's lasting one takes the restart.
TEST_F(DTLSAssociation, APeerRestartGivesNewKeysAndFreshCounters) {
    handshake();
    const Bytes p = Payload("before", "");
    for (int i = 0; i < 3; ++i) {
        ASSERT_GT(a.assoc->send(b.addr, p.data(), uint32_t(p.size())), 0);
        ASSERT_GT(b.assoc->send(a.addr, p.data(), uint32_t(p.size())), 0);
    }
    exchange();
    ASSERT_EQ(got.size(), 6u);
    const std::string keys = Access::dataKey(*b.assoc);
    lkDTLSAssociation* lasting = b.assoc.get();

    // New pre-shared keys on both sides show that the keys are made again.
    for (auto* host : {&a, &b}) {
        // Unregistering comes first because an id keeps the key it was first given.
        host->keys.unregisterKey(kId);
        host->keys.registerKey(kId, Key(9));
    }
    // a now has a new association with a new tag, while b keeps its own, which receives the Init
    // itself instead of a temporary.
    a.open(b);
    exchange();
    // The restart happens inside the same object, so whoever holds the association keeps a valid
    // pointer across it.
    EXPECT_EQ(b.assoc.get(), lasting);
    EXPECT_EQ(a.assoc->getStatus(), lkDTLSAssociation::kStatusConnected);
    EXPECT_EQ(b.assoc->getStatus(), lkDTLSAssociation::kStatusConnected);
    EXPECT_EQ(b.assoc->getPeerTag(), a.assoc->getLocalTag());
    EXPECT_NE(Access::dataKey(*b.assoc), keys);
    EXPECT_EQ(Access::dataKey(*b.assoc), Access::dataKey(*a.assoc));
    // The value of a window that has received nothing. Left at its old value, the window would
    // drop the restarted peer's packets, whose numbers begin at 1 again, as repeats.
    EXPECT_EQ(Access::window(*b.assoc).getHighest(), 0xFFFFFFFFu);
    EXPECT_EQ(Access::sendSeq(*b.assoc), 0u);

    const Bytes q = Payload("after", "");
    ASSERT_GT(a.assoc->send(b.addr, q.data(), uint32_t(q.size())), 0);
    ASSERT_GT(b.assoc->send(a.addr, q.data(), uint32_t(q.size())), 0);
    // Empties the six payloads from before the restart, so the count and the order below concern
    // the new keys alone.
    got.clear();
    exchange();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(ToHex(got[0]), ToHex(q));
}

TEST_F(DTLSAssociation, AFailedKeyAgreementLeavesTheAssociationAsItWas) {
    handshake();
    const std::string keys = Access::dataKey(*b.assoc);
    const uint16_t peer = b.assoc->getPeerTag();
    a.open(b);
    b.routeAll();
    a.routeAll();
    auto echo = b.drain();
    ASSERT_EQ(echo.size(), 1u);
    // The public key lies outside the cookie's MAC; a broken one fails the
    // key agreement of the restart.
    Datagram broken = echo[0];
    // Overwrites bytes 101 to 200 of the 201, leaving the cookie before them intact, so its check
    // passes and the failure comes from the key agreement.
    for (size_t i = 101; i < broken.bytes.size(); ++i) broken.bytes[i] = uint8_t(i);
    b.route(broken);
    // The old state, tag and keys must all stand after the failure, so nothing of the restart may
    // be taken over until the new keys exist.
    EXPECT_EQ(b.assoc->getState(), lkDTLSAssociation::established);
    EXPECT_EQ(b.assoc->getPeerTag(), peer);
    EXPECT_EQ(Access::dataKey(*b.assoc), keys);
    EXPECT_TRUE(a.drain(5).empty());
    // The genuine echo still works, so the failed attempt did not use up the cookie.
    b.route(echo[0]);
    exchange();
    EXPECT_EQ(a.assoc->getStatus(), lkDTLSAssociation::kStatusConnected);
    EXPECT_EQ(b.assoc->getPeerTag(), a.assoc->getLocalTag());
}

TEST_F(DTLSAssociation, APeerRestartWithoutAKeyIsRefused) {
    handshake();
    b.keys.unregisterKey(kId);
    a.open(b);
    exchange();
    // Unlike a broken public key, a missing pre-shared key also ends the association that was
    // running: both sides finish disconnected.
    EXPECT_EQ(a.assoc->getStatus(), lkDTLSAssociation::kStatusDisconnected);
    EXPECT_EQ(b.assoc->getStatus(), lkDTLSAssociation::kStatusDisconnected);
}

TEST_F(DTLSAssociation, OtherCipherAndHashCodes) {
    const struct {
        Codes codes;
        // Connecting and carrying data are separate outcomes: one pair of codes completes the
        // handshake and derives keys but then cannot send.
        bool connects;
        bool carries;
    } cases[] = {
        {{3, 2, 2}, true, true},    // triple DES, SHA-1, HMAC-SHA1 cookies
        {{1, 0, 0}, true, true},    // AES-192
        {{0, 1, 0}, true, false},   // Tiger: keys, but no data HMAC
        {{2, 0, 0}, false, false},  // AES-256 wants 32 key bytes of 24
        {{0, 0, 5}, false, false},  // no cookie HMAC: no InitAck
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.codes.cipher << "/" << c.codes.hash << "/" << c.codes.cookie);
        Host x;
        Host y;
        x.keys.registerKey(kId, Key(5));
        y.keys.registerKey(kId, Key(5));
        // Both sides need the codes: y takes them from its field when route() makes its
        // associations, x from the argument to open().
        y.codes = c.codes;
        x.open(y, kId, 30.0f, c.codes);
        // Two rounds complete a handshake, as y answers first and x replies in the same round; the
        // others are spare. The clock stands still, so an x that gets no answer stays connecting,
        // which is why the check below asks for "not connected" and not for "closed".
        for (int round = 0; round < 4; ++round) {
            y.routeAll(5);
            x.routeAll(5);
        }
        EXPECT_EQ(x.assoc->getStatus() == lkDTLSAssociation::kStatusConnected, c.connects);
        EXPECT_EQ(y.assoc != nullptr, c.connects);
        if (!c.connects) continue;
        const Bytes p = Payload("enciphered part", "tail");
        const int32_t sent = x.assoc->send(y.addr, p.data(), uint32_t(p.size()));
        // Without a data HMAC the packet cannot be protected, and send() must refuse it and not
        // send it unprotected.
        EXPECT_EQ(sent > 0, c.carries);
        if (!c.carries) continue;
        auto delivered = y.routeAll();
        ASSERT_EQ(delivered.size(), 1u);
        EXPECT_EQ(ToHex(delivered[0]), ToHex(p));
    }
}

}  // namespace
