// The TURN client: every answer path against a scripted server on a
// loopback socket of the test's own, and end to end against a real TURN
// server, two clients relaying datagrams to each other through it. The SDK
// clock is moved forward by the test instead of waiting.
#include "online/sdk/net/relay/lk_turn_client.h"

#include "online/sdk/foundation/lk_clock.h"
#include "online/sdk/foundation/lk_socket.h"
#include "online/sdk/net/relay/lk_relay_hash.h"
#include "online/sdk/net/relay/lk_stun_message.h"
#include "online/sdk/platform/lk_platform.h"
#include "tests/onlinesdk/net_test_util.h"
#include "tests/onlinesdk/turn_server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using nettest::Advance;
using nettest::Bytes;
using nettest::GetU16;
using nettest::Inet;
using nettest::LocalPort;
using nettest::PutU16;
using nettest::PutU32;

// The client is built with this user name and password, and both build() and integrityVerifies()
// derive their key from the same strings. Changing them on one side alone makes the integrity
// checks fail.
constexpr char kUser[] = "turnuser";
constexpr char kPassword[] = "turnpass";
// The realm is part of the long-term key as well as an attribute, so a scripted answer has to be
// signed with the realm its challenge announced.
constexpr char kRealm[] = "scripted.test";



// One STUN attribute as it goes on the wire (value unpadded).
struct Attribute {
    uint16_t type;
    Bytes value;
};

// The terminating zero counts in the attribute's length, so "nonce-1" goes out as 8 bytes.
// Request::text() cuts at the first zero, which lets tests compare echoed values with plain
// strings.
Attribute Text(uint16_t type, const std::string& text) {
    Bytes v(text.begin(), text.end());
    v.push_back(0);
    return {type, v};
}
// STUN splits an error code into its hundreds and the rest: 438 becomes the bytes 4 and 38. The
// short reason text makes the value 7 bytes long, so build() also has to pad it to 8.
Attribute ErrorCode(int code) {
    Bytes v{0, 0, uint8_t(code / 100), uint8_t(code % 100), 'x', 'x', 0};
    return {LK_STUN_ATTR_ERROR_CODE, v};
}
Attribute Lifetime(uint32_t seconds) {
    Bytes v;
    PutU32(v, seconds);
    return {LK_STUN_ATTR_LIFETIME, v};
}
// STUN hides addresses by XOR with its magic cookie: the port with the upper half, the IPv4
// address with all four bytes. Port 40000 is 0x9C40 and goes out as 0xBD52. The leading bytes 0
// and 1 are the reserved byte and the IPv4 family, so this helper cannot express IPv6.
Attribute XorAddress(uint16_t type, const lkAddr& address) {
    Bytes v{0, 1};
    PutU16(v, uint16_t(address.getPort() ^ 0x2112));
    const uint8_t cookie[4] = {0x21, 0x12, 0xA4, 0x42};
    for (int i = 0; i < 4; ++i) v.push_back(uint8_t(address.getAddress().getStorage()[i] ^ cookie[i]));
    return {type, v};
}
Attribute Data(const Bytes& bytes) { return {LK_STUN_ATTR_DATA, bytes}; }

// A request the client sent, read by the test itself (the SDK's parser
// takes only responses and indications).
struct Request {
    uint16_t type = 0;
    uint8_t id[12] = {};
    // Keyed by type, so when an attribute occurs twice the first one is kept, because next() fills
    // the map with emplace().
    std::map<uint16_t, Bytes> attributes;
    // The whole datagram is kept because MESSAGE-INTEGRITY covers the exact bytes sent, header and
    // padding included, which the parsed map no longer holds.
    Bytes raw;
    lkAddr from;

    bool has(uint16_t t) const { return attributes.count(t) != 0; }
    // A missing attribute gives "<absent>" and an empty one gives "", so a test can tell the two
    // apart. Bytes after the first zero are ignored.
    std::string text(uint16_t t) const {
        auto it = attributes.find(t);
        if (it == attributes.end()) return "<absent>";
        return std::string(it->second.begin(), std::find(it->second.begin(), it->second.end(), uint8_t(0)));
    }
    // The value must be at least four bytes long. at() throws when the attribute is missing, which
    // GoogleTest reports as a failure of the running test.
    uint32_t u32(uint16_t t) const {
        const Bytes& v = attributes.at(t);
        return uint32_t(v[0]) << 24 | uint32_t(v[1]) << 16 | uint32_t(v[2]) << 8 | v[3];
    }
    // Inverse of XorAddress(): two bytes of reserved and family are skipped, the port is at offset
    // 2 and the IPv4 address at offset 4. XOR with the same cookie restores both.
    lkAddr xorAddress(uint16_t t) const {
        const Bytes& v = attributes.at(t);
        lkInetAddr a = Inet("0.0.0.0");
        const uint8_t cookie[4] = {0x21, 0x12, 0xA4, 0x42};
        for (int i = 0; i < 4; ++i) a.getStorage()[i] = uint8_t(v[4 + i] ^ cookie[i]);
        return lkAddr(a, uint16_t(GetU16(&v[2]) ^ 0x2112));
    }
    // MESSAGE-INTEGRITY over the bytes before it, with the given realm.
    bool integrityVerifies(const std::string& realm, const std::string& password = kPassword) const {
        // The tag is recomputed from kUser, the given realm and the password, then compared with
        // the one received. A request without MESSAGE-INTEGRITY runs off the end of the walk and
        // counts as not verified.
        uint8_t key[16];
        if (!lkStunMessage::computeLongTermKey(kUser, realm.c_str(), password.c_str(), key)) return false;
        // Attributes start right behind the 20-byte STUN header.
        size_t offset = 20;
        while (offset + 4 <= raw.size()) {
            const uint16_t t = GetU16(&raw[offset]);
            const uint16_t length = GetU16(&raw[offset + 2]);
            if (t == LK_STUN_ATTR_MESSAGE_INTEGRITY) {
                uint8_t tag[20];
                // The header is hashed as received. Its length field must therefore already count
                // the 24 bytes of this attribute and nothing behind it, which is how build() signs
                // as well.
                if (!hmacSha1Key16(raw.data(), uint32_t(offset), key, tag)) return false;
                return length == 20 && std::memcmp(tag, &raw[offset + 4], 20) == 0;
            }
            // The length field excludes the padding, so it is rounded up to a multiple of four: a
            // 7-byte value moves the offset by 4 + 8 = 12.
            offset += 4 + ((length + 3u) & ~3u);
        }
        return false;
    }
};

// A loopback UDP socket that plays the TURN server as each test scripts it.
class ScriptedServer {
public:
    lkAddr address() const { return m_socket.address(); }

    // The next request, waiting a little for it (loopback is immediate).
    std::optional<Request> next(int waitMilliseconds = 200) {
        pollfd p{m_handle, POLLIN, 0};
        // Both a timeout and a poll error end up as "no request". A wait of 0 just looks at what
        // has already arrived.
        if (poll(&p, 1, waitMilliseconds) <= 0) return std::nullopt;
        uint8_t buffer[2048];
        sockaddr_in from{};
        socklen_t fromLength = sizeof(from);
        const ssize_t n = recvfrom(m_handle, buffer, sizeof(buffer), MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&from), &fromLength);
        // Covers a failed receive (-1) as well as a datagram shorter than a STUN header. Such a
        // datagram has been taken off the socket and is lost to the test.
        if (n < 20) return std::nullopt;
        Request r;
        r.raw.assign(buffer, buffer + n);
        r.type = GetU16(buffer);
        // The 12-byte transaction id follows type, length and magic cookie, 2 + 2 + 4 bytes.
        // answer() must send it back unchanged for the client to match the response.
        std::memcpy(r.id, buffer + 8, 12);
        lkInetAddr a = Inet("0.0.0.0");
        // The address is already in network byte order and is copied byte by byte, while the port
        // has to be converted to host order.
        std::memcpy(a.getStorage(), &from.sin_addr, 4);
        r.from = lkAddr(a, ntohs(from.sin_port));
        size_t offset = 20;
        while (offset + 4 <= size_t(n)) {
            const uint16_t t = GetU16(buffer + offset);
            const uint16_t length = GetU16(buffer + offset + 2);
            // A value that claims to run past the datagram ends the parse; the attributes read
            // before it are kept.
            if (offset + 4 + length > size_t(n)) break;
            r.attributes.emplace(t, Bytes(buffer + offset + 4, buffer + offset + 4 + length));
            offset += 4 + ((length + 3u) & ~3u);
        }
        return r;
    }
    // Any request that arrives during the wait is consumed, so a failed check cannot be followed
    // by next() to fetch that request.
    bool quiet(int waitMilliseconds = 20) { return !next(waitMilliseconds).has_value(); }

    // A message for the request's transaction (or a new one), with the
    // attributes in order and, when realm is given, a MESSAGE-INTEGRITY
    // computed with it.
    static Bytes build(uint16_t type, const uint8_t* id, const std::vector<Attribute>& attributes,
                       const std::optional<std::string>& integrityRealm = std::nullopt) {
        Bytes b;
        PutU16(b, type);
        // Placeholder for the length, which is known once the attributes are in place and is then
        // written into bytes 2 and 3.
        PutU16(b, 0);
        PutU32(b, 0x2112A442);
        b.insert(b.end(), id, id + 12);
        for (const Attribute& a : attributes) {
            PutU16(b, a.type);
            // The length written is that of the unpadded value; the zeros that follow bring the
            // message back to a multiple of four.
            PutU16(b, uint16_t(a.value.size()));
            b.insert(b.end(), a.value.begin(), a.value.end());
            while (b.size() % 4) b.push_back(0);
        }
        if (integrityRealm) {
            const size_t start = b.size();
            // The header has to count the integrity attribute before the hash is taken: 4 bytes of
            // attribute header plus 20 of tag, less the 20-byte message header. With one Lifetime
            // attribute start is 28, so the length is 32, and the finished message of 52 bytes
            // gives 32 again below.
            const uint16_t length = uint16_t(start + 24 - 20);
            b[2] = uint8_t(length >> 8);
            b[3] = uint8_t(length);
            uint8_t key[16];
            uint8_t tag[20];
            EXPECT_TRUE(lkStunMessage::computeLongTermKey(kUser, integrityRealm->c_str(), kPassword, key));
            EXPECT_TRUE(hmacSha1Key16(b.data(), uint32_t(start), key, tag));
            PutU16(b, LK_STUN_ATTR_MESSAGE_INTEGRITY);
            PutU16(b, 20);
            b.insert(b.end(), tag, tag + 20);
        }
        // Needed for unsigned messages, whose length is still the placeholder. For signed ones it
        // writes the value that was hashed, so the tag stays valid.
        const uint16_t length = uint16_t(b.size() - 20);
        b[2] = uint8_t(length >> 8);
        b[3] = uint8_t(length);
        return b;
    }

    // Sends from the server's own socket, so the client sees the source address it was given as
    // its server. An empty vector is allowed and goes out as a datagram of zero length.
    void sendBytes(const Bytes& b, const lkAddr& to) {
        sockaddr_in in{};
        in.sin_family = AF_INET;
        std::memcpy(&in.sin_addr, to.getAddress().getStorage(), 4);
        in.sin_port = htons(to.getPort());
        EXPECT_EQ(sendto(m_handle, b.data(), b.size(), 0, reinterpret_cast<sockaddr*>(&in), sizeof(in)),
                  ssize_t(b.size()));
    }

    // Success (0x01) or error (0x11) response of the request's method.
    void answer(const Request& r, bool success, const std::vector<Attribute>& attributes,
                const std::optional<std::string>& integrityRealm = std::nullopt) {
        // The class bits are added to the request's method: Allocate 0x0003 becomes 0x0103 for
        // success and 0x0113 for an error.
        const uint16_t type = uint16_t(r.type | (success ? 0x0100 : 0x0110));
        sendBytes(build(type, r.id, attributes, integrityRealm), r.from);
    }

    // An indication belongs to no request, so the id can be constant and the destination has to be
    // passed in; ScriptedFixture::clientAddress supplies it. It carries no integrity.
    void dataIndication(const lkAddr& to, const std::vector<Attribute>& attributes) {
        const uint8_t id[12] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2};
        sendBytes(build(0x0017, id, attributes), to);
    }

private:
    // Must stay declared before m_handle, which is initialised from it; members are initialised in
    // the order of their declaration.
    nettest::LoopbackUdp m_socket;
    const int m_handle = m_socket.handle();
};

struct Event {
    // One of "data", "allocated", "error" or "permission", naming the callback that recorded the
    // event. The status is set for "error", the bytes for "data".
    std::string what;
    int32_t status = 0;
    lkAddr address;
    Bytes bytes;
};

class Recorder : public lkRfcTurnListener {
public:
    void onTurnData(lkTurnClient*, const lkAddr& peer, const uint8_t* bytes, uint32_t length) override {
        // The payload is copied during the callback, so the recorded event does not depend on the
        // buffer behind the pointer once the callback has returned.
        events.push_back({"data", 0, peer, Bytes(bytes, bytes + length)});
    }
    void onTurnAllocated(lkTurnClient*, const lkAddr& relayed) override {
        events.push_back({"allocated", 0, relayed, {}});
    }
    void onTurnError(lkTurnClient*, int32_t status) override { events.push_back({"error", status, lkAddr(), {}}); }
    void onTurnPermissionCreated(lkTurnClient*, const lkAddr& peer) override {
        events.push_back({"permission", 0, peer, {}});
    }
    // Hands over what was recorded so far and leaves the list empty, so the next check counts new
    // events alone. Calling it for its side effect discards earlier events.
    std::vector<Event> take() { return std::exchange(events, {}); }
    std::vector<Event> events;
};

// This address and the next travel inside STUN attributes and client calls. The scripted server
// relays nothing, so neither has to be reachable.
const lkAddr kRelayed(Inet("198.51.100.7"), 49152);
const lkAddr kPeer(Inet("203.0.113.5"), 40000);

// One client over a loopback socket against the scripted server.
struct ScriptedFixture {
    // An empty expectedRealm lets the client accept whichever realm the server names. With
    // permissions on, the client must obtain a permission for a peer before it sends to it.
    explicit ScriptedFixture(bool permissions = false, const char* expectedRealm = "") {
        EXPECT_TRUE(socket.create(false, false));
        // Port 0 lets the system choose a free port, so fixtures do not collide with each other.
        EXPECT_EQ(socket.bind(lkAddr(Inet("127.0.0.1"), 0)), 1);
        // The client works with pointers to the fixture's socket, listener and buffers, so these
        // must outlive it.
        client = new lkTurnClient(&socket, server.address(), permissions, kUser, kPassword, expectedRealm, &listener,
                                  sendBuffer, sizeof(sendBuffer), dataBuffer, sizeof(dataBuffer));
    }
    // The destructor body runs before the members are destroyed, so the client goes while its
    // socket, listener and buffers still exist.
    ~ScriptedFixture() { delete client; }

    // Runs the client until the scripted server sees its next request.
    std::optional<Request> pumpUntilRequest(int tries = 20) {
        for (int i = 0; i < tries; ++i) {
            // The server is asked before the client runs, so a request already on its way is
            // returned without another update. Each miss costs 5 ms at most, about 100 ms for the
            // default 20 tries.
            if (auto r = server.next(5)) return r;
            client->update();
        }
        return std::nullopt;
    }

    // Lets what the server just sent reach the client's socket, then runs
    // the client once.
    void deliver() {
        // Used for its short wait. A datagram from the client that comes in meanwhile is swallowed
        // here, so fetch an expected request before calling deliver().
        server.quiet(5);
        client->update();
    }

    std::optional<Request> nextRequest() {
        auto r = server.next();
        // Remembered because indications answer no request and need a destination of their own. It
        // stays unset until this method, or a helper that calls it, has seen a request.
        if (r) clientAddress = r->from;
        return r;
    }

    // Unauthenticated Allocate, 401, authenticated Allocate.
    std::optional<Request> toAuthenticatedAllocate(const std::vector<Attribute>& challenge = {
                                                       Text(LK_STUN_ATTR_REALM, kRealm),
                                                       Text(LK_STUN_ATTR_NONCE, "nonce-1")}) {
        if (!client->startAllocation()) return std::nullopt;
        auto first = nextRequest();
        if (!first) return std::nullopt;
        // The 401 comes first and the challenge attributes after it, so a case can leave out the
        // realm or the nonce by passing its own list.
        server.answer(*first, false, [&] {
            std::vector<Attribute> a{ErrorCode(401)};
            a.insert(a.end(), challenge.begin(), challenge.end());
            return a;
        }());
        // Empty when the client sends no second request, which is the expected result for a
        // challenge it refuses.
        return pumpUntilRequest();
    }

    // All the way to allocated with the given lifetime.
    bool allocate(uint32_t lifetime = 600) {
        auto second = toAuthenticatedAllocate();
        if (!second) return false;
        // The answer has to be signed: an Allocate success without integrity ends the client in a
        // failure state.
        server.answer(*second, true,
                      {XorAddress(LK_STUN_ATTR_XOR_RELAYED_ADDRESS, kRelayed), Lifetime(lifetime),
                       XorAddress(LK_STUN_ATTR_XOR_MAPPED_ADDRESS, kPeer)},
                      std::string(kRealm));
        // Loopback delivery may lag behind the first update, so the client is run up to 20 times
        // with a 5 ms wait between rounds.
        for (int i = 0; i < 20 && client->getStatus() != LK_TURN_ALLOCATED; ++i) {
            client->update();
            if (client->getStatus() != LK_TURN_ALLOCATED) server.quiet(5);
        }
        // Drops the "allocated" event, so tests built on allocate() count their events from zero.
        listener.take();
        return client->getStatus() == LK_TURN_ALLOCATED;
    }

    ScriptedServer server;
    lkSocket socket;
    Recorder listener;
    uint8_t sendBuffer[1200];
    uint8_t dataBuffer[1200];
    lkTurnClient* client = nullptr;
    lkAddr clientAddress;  // as the server sees it
};

// Every test that moves the SDK clock puts it back when it ends.
class TurnClient : public ::testing::Test {
protected:
    void TearDown() override { lkPlatform::resetClock(); }
};

TEST_F(TurnClient, AllocatesWithLongTermCredentials) {
    ScriptedFixture f;
    EXPECT_EQ(f.client->getStatus(), LK_TURN_IDLE);
    // Results of sendTo() seen in these tests: -3 before an allocation is started or after a final
    // failure, -2 while the allocation or a permission is awaited, -6 for unusable arguments, -1
    // when the socket fails, otherwise the number of bytes sent.
    EXPECT_EQ(f.client->sendTo("x", 1, kPeer), -3);
    ASSERT_TRUE(f.client->startAllocation());
    EXPECT_EQ(f.client->getStatus(), LK_TURN_ALLOCATING);
    EXPECT_EQ(f.client->sendTo("x", 1, kPeer), -2);

    auto first = f.server.next();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->type, 0x0003);
    // 17 is the IP protocol number of UDP; the other three bytes are reserved and zero.
    EXPECT_EQ(first->attributes.at(LK_STUN_ATTR_REQUESTED_TRANSPORT), (Bytes{17, 0, 0, 0}));
    EXPECT_TRUE(first->has(LK_STUN_ATTR_DONT_FRAGMENT));
    EXPECT_EQ(first->u32(LK_STUN_ATTR_LIFETIME), 300u);
    // The first Allocate goes out without credentials, because the realm and nonce needed to sign
    // it come with the server's 401.
    EXPECT_FALSE(first->has(LK_STUN_ATTR_USERNAME));
    EXPECT_FALSE(first->has(LK_STUN_ATTR_MESSAGE_INTEGRITY));

    // A second start sends nothing.
    EXPECT_FALSE(f.client->startAllocation());
    // Also shows that the first request has not been duplicated so far.
    EXPECT_TRUE(f.server.quiet());

    f.server.answer(*first, false, {ErrorCode(401), Text(LK_STUN_ATTR_REALM, kRealm), Text(LK_STUN_ATTR_NONCE, "n-1")});
    auto second = f.pumpUntilRequest();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->type, 0x0003);
    EXPECT_EQ(second->text(LK_STUN_ATTR_USERNAME), kUser);
    EXPECT_EQ(second->text(LK_STUN_ATTR_REALM), kRealm);
    EXPECT_EQ(second->text(LK_STUN_ATTR_NONCE), "n-1");
    EXPECT_EQ(second->u32(LK_STUN_ATTR_LIFETIME), 300u);
    EXPECT_TRUE(second->integrityVerifies(kRealm));
    // A difference within the first eight bytes is enough to prove a fresh id. A resend, by
    // contrast, repeats the whole id.
    EXPECT_EQ(std::memcmp(first->id, second->id, 8) != 0, true) << "a new transaction";
    EXPECT_EQ(f.client->getStatus(), LK_TURN_ALLOCATING);
    EXPECT_EQ(f.client->getRealm(), kRealm);
    EXPECT_EQ(f.client->getNonce(), "n-1");

    lkAddr relayed;
    // A relayed address exists once the server has granted it, not while the request is out.
    EXPECT_FALSE(f.client->getRelayedAddress(relayed));
    // The server grants 600 s although 300 were asked for; the client has to adopt the granted
    // value.
    f.server.answer(*second, true, {XorAddress(LK_STUN_ATTR_XOR_RELAYED_ADDRESS, kRelayed), Lifetime(600)},
                    std::string(kRealm));
    for (int i = 0; i < 20 && f.client->getStatus() != LK_TURN_ALLOCATED; ++i) {
        f.deliver();
    }
    ASSERT_EQ(f.client->getStatus(), LK_TURN_ALLOCATED);
    ASSERT_TRUE(f.client->getRelayedAddress(relayed));
    EXPECT_EQ(relayed, kRelayed);
    EXPECT_EQ(f.client->getLifetime(), 600u);
    auto events = f.listener.take();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].what, "allocated");
    EXPECT_EQ(events[0].address, kRelayed);

    // Both requests were answered: nothing is resent.
    Advance(1.0);
    // One second is past the first resend, which other tests find within 0.6 s, so a transaction
    // left open would show itself here.
    f.client->update();
    EXPECT_TRUE(f.server.quiet());
}

TEST_F(TurnClient, ChallengeWithoutNonceGivesAnEmptyNonce) {
    ScriptedFixture f;
    auto second = f.toAuthenticatedAllocate({Text(LK_STUN_ATTR_REALM, kRealm)});
    ASSERT_TRUE(second);
    // Checked first because the nonce must be present but empty; text() would return "<absent>" if
    // it were left out.
    ASSERT_TRUE(second->has(LK_STUN_ATTR_NONCE));
    EXPECT_EQ(second->text(LK_STUN_ATTR_NONCE), "");
    EXPECT_TRUE(second->integrityVerifies(kRealm));
}

TEST_F(TurnClient, ExpectedRealmRefusesAnotherOrNone) {
    struct Case {
        const char* name;
        std::vector<Attribute> challenge;
        int32_t status;
    };
    // The realm is compared byte for byte, so a difference in case alone is refused, and a missing
    // realm counts as a wrong one. The last case also lacks a nonce, which is no reason to refuse.
    const Case cases[] = {
        {"other realm", {Text(LK_STUN_ATTR_REALM, "elsewhere.test"), Text(LK_STUN_ATTR_NONCE, "n")}, LK_TURN_FAILED},
        {"no realm", {Text(LK_STUN_ATTR_NONCE, "n")}, LK_TURN_FAILED},
        {"case differs", {Text(LK_STUN_ATTR_REALM, "Scripted.test")}, LK_TURN_FAILED},
        {"same realm", {Text(LK_STUN_ATTR_REALM, kRealm)}, LK_TURN_ALLOCATING},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedFixture f(false, kRealm);
        auto second = f.toAuthenticatedAllocate(c.challenge);
        EXPECT_EQ(f.client->getStatus(), c.status);
        if (c.status == LK_TURN_FAILED) {
            // The refusal comes before anything is signed: no request with credentials leaves the
            // client.
            EXPECT_FALSE(second);
            EXPECT_EQ(f.client->getState(), uint32_t(LK_TURN_STATE_UNAUTHORIZED));
            auto events = f.listener.take();
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(events[0].what, "error");
            EXPECT_EQ(events[0].status, LK_TURN_FAILED);
        } else {
            EXPECT_TRUE(second);
        }
    }
}

// Answers to the unauthenticated Allocate.
TEST_F(TurnClient, AnswersToTheFirstAllocate) {
    struct Case {
        const char* name;
        bool success;
        std::vector<Attribute> attributes;
        uint32_t state;  // after the answer
        bool resent;     // the request stays pending and goes out again
    };
    // Before credentials are in play, 500, 508, an error without a code and even a success leave
    // the request pending, so the resend timer tries again. The other codes listed end the attempt
    // at once.
    const Case cases[] = {
        {"300", false, {ErrorCode(300)}, LK_TURN_STATE_OTHER_FAILURE, false},
        {"400", false, {ErrorCode(400)}, LK_TURN_STATE_OTHER_FAILURE, false},
        {"437", false, {ErrorCode(437)}, LK_TURN_STATE_OTHER_FAILURE, false},
        {"unknown code", false, {ErrorCode(499)}, LK_TURN_STATE_OTHER_FAILURE, false},
        {"500 busy", false, {ErrorCode(500)}, LK_TURN_STATE_ALLOCATE_SENT, true},
        {"508 busy", false, {ErrorCode(508)}, LK_TURN_STATE_ALLOCATE_SENT, true},
        {"error without code", false, {}, LK_TURN_STATE_ALLOCATE_SENT, true},
        {"success", true, {Lifetime(600)}, LK_TURN_STATE_ALLOCATE_SENT, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedFixture f;
        ASSERT_TRUE(f.client->startAllocation());
        auto first = f.server.next();
        ASSERT_TRUE(first);
        f.server.answer(*first, c.success, c.attributes);
        f.deliver();
        EXPECT_EQ(f.client->getState(), c.state);
        const auto events = f.listener.take();
        if (c.state == LK_TURN_STATE_OTHER_FAILURE) {
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(events[0].status, LK_TURN_FAILED);
        } else {
            EXPECT_TRUE(events.empty());
        }
        // Just past the first resend interval, so a request still pending goes out again while a
        // finished one stays silent.
        Advance(0.6);
        f.client->update();
        auto again = f.server.next(50);
        EXPECT_EQ(again.has_value(), c.resent);
        if (again) {
            // A resend belongs to the same transaction and must repeat all 12 bytes of the id, so
            // that a late answer to the first copy still matches.
            EXPECT_EQ(std::memcmp(again->id, first->id, 12), 0);
        }
    }
}

// Answers to the authenticated Allocate.
TEST_F(TurnClient, AnswersToTheAuthenticatedAllocate) {
    const auto relayed = XorAddress(LK_STUN_ATTR_XOR_RELAYED_ADDRESS, kRelayed);
    struct Case {
        const char* name;
        bool success;
        std::vector<Attribute> attributes;
        bool integrity;
        uint32_t state;
        int32_t error;  // the status reported, 0 for none
    };
    // The same code can mean something else than before the challenge: 508 is final here but was
    // retried there, while 499 is ignored here but was fatal there. Status 5 goes with the states
    // reported as LK_TURN_FAILED, and 4 with those reported as LK_TURN_NETWORK_ERROR.
    const Case cases[] = {
        {"success", true, {relayed, Lifetime(600)}, true, LK_TURN_STATE_ALLOCATED, 0},
        {"success without integrity", true, {relayed, Lifetime(600)}, false, LK_TURN_STATE_OTHER_FAILURE, 5},
        {"success without lifetime", true, {relayed}, true, LK_TURN_STATE_OTHER_FAILURE, 5},
        {"success without relayed address", true, {Lifetime(600)}, true, LK_TURN_STATE_OTHER_FAILURE, 5},
        {"300", false, {ErrorCode(300)}, false, LK_TURN_STATE_OTHER_FAILURE, 5},
        {"400", false, {ErrorCode(400)}, false, LK_TURN_STATE_BAD_REQUEST, 5},
        {"401", false, {ErrorCode(401)}, false, LK_TURN_STATE_UNAUTHORIZED, 5},
        {"403", false, {ErrorCode(403)}, false, LK_TURN_STATE_UNAUTHORIZED, 5},
        {"441", false, {ErrorCode(441)}, false, LK_TURN_STATE_UNAUTHORIZED, 5},
        {"420", false, {ErrorCode(420)}, false, LK_TURN_STATE_OTHER_FAILURE, 5},
        {"442", false, {ErrorCode(442)}, false, LK_TURN_STATE_OTHER_FAILURE, 5},
        {"437", false, {ErrorCode(437)}, false, LK_TURN_STATE_NETWORK_ERROR, 4},
        {"438", false, {ErrorCode(438)}, false, LK_TURN_STATE_NETWORK_ERROR, 4},
        {"486", false, {ErrorCode(486)}, false, LK_TURN_STATE_NO_CAPACITY, 4},
        {"508", false, {ErrorCode(508)}, false, LK_TURN_STATE_NO_CAPACITY, 4},
        {"500 ignored", false, {ErrorCode(500)}, false, LK_TURN_STATE_AUTH_ALLOCATE_SENT, 0},
        {"unknown code ignored", false, {ErrorCode(499)}, false, LK_TURN_STATE_AUTH_ALLOCATE_SENT, 0},
        {"no code ignored", false, {}, false, LK_TURN_STATE_AUTH_ALLOCATE_SENT, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedFixture f;
        auto second = f.toAuthenticatedAllocate();
        ASSERT_TRUE(second);
        f.listener.take();
        // Error cases are sent unsigned and still take effect; integrity is demanded of a success.
        f.server.answer(*second, c.success, c.attributes,
                        c.integrity ? std::optional<std::string>(kRealm) : std::nullopt);
        f.deliver();
        EXPECT_EQ(f.client->getState(), c.state);
        const auto events = f.listener.take();
        if (c.error) {
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(events[0].what, "error");
            EXPECT_EQ(events[0].status, c.error);
            // Final: nothing more is sent or accepted.
            EXPECT_EQ(f.client->sendTo("x", 1, kPeer), -3);
            // Longer than the 71.5 s a silent request lives, so one left pending would have timed
            // out by now and changed the state.
            Advance(100.0);
            f.client->update();
            EXPECT_EQ(f.client->getState(), c.state);
        } else if (c.state == LK_TURN_STATE_ALLOCATED) {
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(events[0].what, "allocated");
        } else {
            EXPECT_TRUE(events.empty());
        }
    }
}

TEST_F(TurnClient, ForgedIntegrityIsDroppedAsIfNeverSent) {
    ScriptedFixture f;
    auto second = f.toAuthenticatedAllocate();
    ASSERT_TRUE(second);
    Bytes forged = ScriptedServer::build(uint16_t(second->type | 0x0100), second->id,
                                         {XorAddress(LK_STUN_ATTR_XOR_RELAYED_ADDRESS, kRelayed), Lifetime(600)},
                                         std::string(kRealm));
    // The tag is the last 20 bytes of the message, so flipping one bit of the final byte spoils
    // the tag and leaves the rest valid.
    forged[forged.size() - 1] ^= 1;
    f.server.sendBytes(forged, second->from);
    f.deliver();
    // A wrong tag is treated differently from a missing one: the missing tag ends the allocation,
    // while this message is ignored and the request keeps waiting for the real answer.
    EXPECT_EQ(f.client->getState(), uint32_t(LK_TURN_STATE_AUTH_ALLOCATE_SENT));
}

TEST_F(TurnClient, SilentServerTimesOutAfterSeventyOneAndAHalfSeconds) {
    ScriptedFixture f;
    ASSERT_TRUE(f.client->startAllocation());
    int sent = 0;
    double elapsed = 0.0;
    // The bound of 100 s ends the loop if the client never gives up. The server's socket is
    // emptied on each round, so every resend is counted.
    while (f.client->getStatus() == LK_TURN_ALLOCATING && elapsed < 100.0) {
        while (f.server.next(0)) ++sent;
        // The clock takes microseconds: 100000 is the 0.1 s added to elapsed.
        lkPlatform::advanceClock(100000);
        elapsed += 0.1;
        f.client->update();
    }
    EXPECT_EQ(f.client->getStatus(), LK_TURN_TIMED_OUT);
    // The figures agree with an interval that doubles from 0.5 s: sends at 0, 0.5, 1.5, 3.5, 7.5,
    // 15.5, 31.5 and 63.5 s make eight, with 8 s of waiting after the last. The tolerance covers
    // the 0.1 s step.
    EXPECT_NEAR(elapsed, 71.5, 0.15);
    EXPECT_EQ(sent, 8);
    const auto events = f.listener.take();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].status, LK_TURN_TIMED_OUT);
}

TEST_F(TurnClient, RefreshKeepsTheAllocation) {
    ScriptedFixture f;
    ASSERT_TRUE(f.allocate(600));
    // The Refresh is due after 30 s or half the lifetime, whichever comes first. For 600 s that is
    // min(30, 300) = 30, so 29 s is quiet and 30.5 s is not.
    Advance(29.0);
    f.client->update();
    EXPECT_TRUE(f.server.quiet());
    Advance(1.5);
    f.client->update();
    auto refresh = f.server.next();
    ASSERT_TRUE(refresh);
    EXPECT_EQ(refresh->type, 0x0004);
    // The client asks for its own 300 s each time, whatever the server granted before.
    EXPECT_EQ(refresh->u32(LK_STUN_ATTR_LIFETIME), 300u);
    EXPECT_EQ(refresh->text(LK_STUN_ATTR_USERNAME), kUser);
    EXPECT_EQ(refresh->text(LK_STUN_ATTR_REALM), kRealm);
    EXPECT_EQ(refresh->text(LK_STUN_ATTR_NONCE), "nonce-1");
    EXPECT_TRUE(refresh->integrityVerifies(kRealm));
    EXPECT_TRUE(f.client->isRefreshPending());

    // A success without integrity is ignored; the request stays.
    f.server.answer(*refresh, true, {Lifetime(100)});
    f.deliver();
    EXPECT_TRUE(f.client->isRefreshPending());
    // The unsigned answer offered 100 s; the old value shows that nothing was taken from it.
    // Unlike an Allocate success without integrity, it does not end the client.
    EXPECT_EQ(f.client->getLifetime(), 600u);

    f.server.answer(*refresh, true, {Lifetime(100)}, std::string(kRealm));
    f.deliver();
    EXPECT_FALSE(f.client->isRefreshPending());
    EXPECT_EQ(f.client->getLifetime(), 100u);
    EXPECT_EQ(f.client->getStatus(), LK_TURN_ALLOCATED);
    // A successful Refresh is silent: the listener hears nothing of it.
    EXPECT_TRUE(f.listener.take().empty());

    // With 100 s granted, 30 s comes before half the lifetime.
    Advance(25.0);
    // The interval counts anew from the answered Refresh: 25 s is still quiet, and the 6 s added
    // next make 31.
    f.client->update();
    EXPECT_TRUE(f.server.quiet());
    Advance(6.0);
    f.client->update();
    EXPECT_TRUE(f.server.next());
}

TEST_F(TurnClient, ShortLifetimeRefreshesAtHalfOfIt) {
    ScriptedFixture f;
    ASSERT_TRUE(f.allocate(20));
    // Half of 20 s is 10 s, which comes before the 30 s limit: quiet at 9.5 s, due at 10.5 s.
    Advance(9.5);
    f.client->update();
    EXPECT_TRUE(f.server.quiet());
    Advance(1.0);
    f.client->update();
    auto refresh = f.server.next();
    ASSERT_TRUE(refresh);
    EXPECT_EQ(refresh->type, 0x0004);
    // Unanswered, the allocation expires at its lifetime, before the
    // retransmitter would give the request up.
    for (int i = 0; i < 100 && f.client->getStatus() == LK_TURN_ALLOCATED; ++i) {
        // The loop covers at most 50 s, up to 60.5 s after the grant. That is well past the 20 s
        // lifetime but short of about 82 s, where the retransmitter would give up, so a timeout
        // seen here must come from the expiry.
        Advance(0.5);
        f.client->update();
    }
    EXPECT_EQ(f.client->getStatus(), LK_TURN_TIMED_OUT);
    const auto events = f.listener.take();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].status, LK_TURN_TIMED_OUT);
}

TEST_F(TurnClient, OneStaleNonceIsRetriedTwoInARowFail) {
    // Both rounds share the first stale nonce; they differ in whether the retry is accepted or
    // answered with another 438.
    for (const bool twice : {false, true}) {
        SCOPED_TRACE(twice ? "twice" : "once");
        ScriptedFixture f;
        ASSERT_TRUE(f.allocate(600));
        Advance(31.0);
        f.client->update();
        auto refresh = f.server.next();
        ASSERT_TRUE(refresh);
        f.server.answer(*refresh, false, {ErrorCode(438), Text(LK_STUN_ATTR_NONCE, "nonce-2")});
        f.deliver();  // takes the new nonce
        f.client->update();  // sends the new Refresh
        auto retry = f.server.next();
        ASSERT_TRUE(retry);
        EXPECT_EQ(retry->type, 0x0004);
        EXPECT_EQ(retry->text(LK_STUN_ATTR_NONCE), "nonce-2");
        // The retry is a new transaction signed with the new nonce, not a resend, so its id must
        // differ.
        EXPECT_NE(std::memcmp(retry->id, refresh->id, 8), 0);
        EXPECT_TRUE(retry->integrityVerifies(kRealm));
        if (twice) {
            f.server.answer(*retry, false, {ErrorCode(438), Text(LK_STUN_ATTR_NONCE, "nonce-3")});
            f.deliver();
            // The second 438 brings a usable nonce too and is still final, which keeps a server
            // that rejects each nonce from holding the client in an endless exchange.
            EXPECT_EQ(f.client->getState(), uint32_t(LK_TURN_STATE_OTHER_FAILURE));
            const auto events = f.listener.take();
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(events[0].status, LK_TURN_FAILED);
        } else {
            f.server.answer(*retry, true, {Lifetime(600)}, std::string(kRealm));
            f.deliver();
            EXPECT_EQ(f.client->getStatus(), LK_TURN_ALLOCATED);
            // One successful retry closes the matter: the Refresh is done and the listener never
            // learns of the stale nonce.
            EXPECT_FALSE(f.client->isRefreshPending());
            EXPECT_TRUE(f.listener.take().empty());
        }
    }
}

TEST_F(TurnClient, RefreshErrors) {
    struct Case {
        const char* name;
        std::vector<Attribute> attributes;
        uint32_t state;
    };
    // 437 means the server no longer knows the allocation, and a 438 without a nonce gives nothing
    // to retry with, so both are final. A 486 leaves the Refresh pending and the allocation alive.
    const Case cases[] = {
        {"437", {ErrorCode(437)}, LK_TURN_STATE_NO_CAPACITY},
        {"438 without nonce", {ErrorCode(438)}, LK_TURN_STATE_NO_CAPACITY},
        {"486 ignored", {ErrorCode(486)}, LK_TURN_STATE_ALLOCATED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedFixture f;
        ASSERT_TRUE(f.allocate(600));
        Advance(31.0);
        f.client->update();
        auto refresh = f.server.next();
        ASSERT_TRUE(refresh);
        f.server.answer(*refresh, false, c.attributes);
        f.deliver();
        EXPECT_EQ(f.client->getState(), c.state);
        const auto events = f.listener.take();
        if (c.state == LK_TURN_STATE_NO_CAPACITY) {
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(events[0].status, LK_TURN_NETWORK_ERROR);
        } else {
            EXPECT_TRUE(events.empty());
            EXPECT_TRUE(f.client->isRefreshPending());
        }
    }
}

TEST_F(TurnClient, PermissionIsRequestedOnceThenDataFlows) {
    ScriptedFixture f(true);
    ASSERT_TRUE(f.allocate(600));
    // One byte more than the client accepts, so the same buffer serves the refused call with 613
    // and the accepted ones with 612.
    Bytes payload(613, 0x5A);
    EXPECT_EQ(f.client->sendTo(payload.data(), 613, kPeer), -6);
    EXPECT_EQ(f.client->sendTo(nullptr, 10, kPeer), -6);
    EXPECT_TRUE(f.server.quiet());
    // Arguments are checked before the peer is entered, so a refused call leaves no permission
    // behind.
    EXPECT_EQ(f.client->getPermissionCount(), 0u);

    // -2 means that the datagram was not sent and is not kept for later; the call merely starts
    // the CreatePermission. The caller has to send again once the permission is reported.
    EXPECT_EQ(f.client->sendTo(payload.data(), 612, kPeer), -2);
    auto create = f.server.next();
    ASSERT_TRUE(create);
    EXPECT_EQ(create->type, 0x0008);
    // A TURN permission covers an address with all its ports, so the port is sent as 0.
    EXPECT_EQ(create->xorAddress(LK_STUN_ATTR_XOR_PEER_ADDRESS), lkAddr(kPeer.getAddress(), 0));
    EXPECT_EQ(create->text(LK_STUN_ATTR_USERNAME), kUser);
    EXPECT_EQ(create->text(LK_STUN_ATTR_NONCE), "nonce-1");
    EXPECT_TRUE(create->integrityVerifies(kRealm));
    ASSERT_NE(f.client->findPermission(kPeer.getAddress()), nullptr);
    EXPECT_TRUE(f.client->findPermission(kPeer.getAddress())->pending);

    // Another port of the same address shares the pending permission.
    EXPECT_EQ(f.client->sendTo(payload.data(), 612, lkAddr(kPeer.getAddress(), 1234)), -2);
    EXPECT_TRUE(f.server.quiet());
    EXPECT_EQ(f.client->getPermissionCount(), 1u);

    // Without verified integrity the grant does not count.
    f.server.answer(*create, true, {});
    f.deliver();
    EXPECT_FALSE(f.client->findPermission(kPeer.getAddress())->established);

    // The same request can be answered again because the unsigned grant left its transaction open.
    f.server.answer(*create, true, {}, std::string(kRealm));
    f.deliver();
    auto events = f.listener.take();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].what, "permission");
    // Reported with port 0, as requested, so a listener has to match it by address alone.
    EXPECT_EQ(events[0].address, lkAddr(kPeer.getAddress(), 0));

    EXPECT_EQ(f.client->sendTo(payload.data(), 612, kPeer), 612);
    auto send = f.server.next();
    ASSERT_TRUE(send);
    EXPECT_EQ(send->type, 0x0016);
    EXPECT_EQ(send->xorAddress(LK_STUN_ATTR_XOR_PEER_ADDRESS), kPeer);
    EXPECT_TRUE(send->attributes.at(LK_STUN_ATTR_DATA) == Bytes(payload.begin(), payload.begin() + 612));
    EXPECT_TRUE(send->has(LK_STUN_ATTR_DONT_FRAGMENT));
    // 20 bytes of header, 12 for the peer address, 4 + 612 for the data and 4 for the empty
    // DONT-FRAGMENT attribute make 652.
    EXPECT_EQ(send->raw.size(), 652u);
    // Indications are never resent.
    Advance(1.0);
    f.client->update();
    EXPECT_TRUE(f.server.quiet());
}

TEST_F(TurnClient, PermissionErrors) {
    struct Case {
        const char* name;
        int code;
        uint32_t state;
        int32_t status;
    };
    // A refusal ends the whole client and not just the one peer: the state leaves ALLOCATED for
    // each code except 486, which is ignored.
    const Case cases[] = {
        {"400", 400, LK_TURN_STATE_BAD_REQUEST, LK_TURN_FAILED},
        {"403", 403, LK_TURN_STATE_PERMISSION_FORBIDDEN, LK_TURN_FAILED},
        {"508", 508, LK_TURN_STATE_NO_CAPACITY, LK_TURN_NETWORK_ERROR},
        {"486 ignored", 486, LK_TURN_STATE_ALLOCATED, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedFixture f(true);
        ASSERT_TRUE(f.allocate(600));
        EXPECT_EQ(f.client->sendTo("abc", 3, kPeer), -2);
        auto create = f.server.next();
        ASSERT_TRUE(create);
        f.server.answer(*create, false, {ErrorCode(c.code)});
        f.deliver();
        EXPECT_EQ(f.client->getState(), c.state);
        const auto events = f.listener.take();
        if (c.status) {
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(events[0].status, c.status);
        } else {
            EXPECT_TRUE(events.empty());
            // The ignored error leaves the permission pending, so the peer still has to wait.
            EXPECT_EQ(f.client->sendTo("abc", 3, kPeer), -2);
        }
    }
}

TEST_F(TurnClient, GrantedPermissionsAreRenewedAfterFourMinutes) {
    ScriptedFixture f(true);
    ASSERT_TRUE(f.allocate(600));
    ASSERT_EQ(f.client->sendTo("abc", 3, kPeer), -2);
    auto create = f.server.next();
    ASSERT_TRUE(create);
    f.server.answer(*create, true, {}, std::string(kRealm));
    f.deliver();
    ASSERT_TRUE(f.client->findPermission(kPeer.getAddress())->established);
    f.listener.take();

    // Answer every Refresh on the way; the first renewal comes after 240 s.
    double elapsed = 0.0;
    std::optional<Request> renewal;
    // Steps of 5 s are finer than the 30 s Refresh interval, so each Refresh is answered long
    // before the allocation could expire. The bound of 300 s is the lifetime of a TURN permission.
    while (!renewal && elapsed < 300.0) {
        Advance(5.0);
        elapsed += 5.0;
        f.client->update();
        while (auto r = f.server.next(5)) {
            if (r->type == 0x0004) {
                f.server.answer(*r, true, {Lifetime(600)}, std::string(kRealm));
                // Runs the client at once, so the Refresh is settled before the clock moves on.
                f.deliver();
            } else {
                renewal = r;
            }
        }
    }
    ASSERT_TRUE(renewal);
    EXPECT_EQ(renewal->type, 0x0008);
    EXPECT_GE(elapsed, 240.0);
    // Leaves room for a step or two of delay: deliver() swallows a datagram while it waits, so a
    // renewal sent together with a Refresh may be seen first as its resend.
    EXPECT_LE(elapsed, 250.0);
    // Still established while the renewal is out: data goes on.
    EXPECT_EQ(f.client->sendTo("abc", 3, kPeer), 3);
    // Takes the Send indication off the server's socket; the renewal itself is still unanswered at
    // this point.
    ASSERT_TRUE(f.server.next());
    f.server.answer(*renewal, true, {}, std::string(kRealm));
    f.deliver();
    EXPECT_FALSE(f.client->findPermission(kPeer.getAddress())->pending);
    EXPECT_TRUE(f.listener.take().empty()) << "only the first grant is reported";
}

TEST_F(TurnClient, WithoutPermissionsDataGoesAtOnce) {
    ScriptedFixture f(false);
    ASSERT_TRUE(f.allocate(600));
    EXPECT_EQ(f.client->sendTo("hello", 5, kPeer), 5);
    auto send = f.server.next();
    ASSERT_TRUE(send);
    EXPECT_EQ(send->type, 0x0016);
    // With permissions off, sending does not even create an entry for the peer.
    EXPECT_EQ(f.client->getPermissionCount(), 0u);
}

TEST_F(TurnClient, DataIndications) {
    struct Case {
        const char* name;
        bool permissions;
        bool entryFirst;  // a (pending) permission entry exists for the peer
        std::vector<Attribute> attributes;
        bool delivered;
    };
    const auto peer = XorAddress(LK_STUN_ATTR_XOR_PEER_ADDRESS, kPeer);
    // With permissions on, an entry for the peer is enough to receive; it need not be granted yet.
    // With them off, the peer is not checked. In either mode the indication needs a peer address
    // and at least one byte of data.
    const Case cases[] = {
        {"no permissions needed", false, false, {peer, Data({1, 2, 3})}, true},
        {"unknown peer dropped", true, false, {peer, Data({1, 2, 3})}, false},
        {"peer with an entry delivered", true, true, {peer, Data({1, 2, 3})}, true},
        {"empty data dropped", false, false, {peer, Data({})}, false},
        {"no data dropped", false, false, {peer}, false},
        {"no peer dropped", false, false, {Data({1, 2, 3})}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedFixture f(c.permissions);
        ASSERT_TRUE(f.allocate(600));
        if (c.entryFirst) {
            ASSERT_EQ(f.client->sendTo("x", 1, kPeer), -2);
            // Removes the CreatePermission and leaves it unanswered, so the entry stays pending.
            ASSERT_TRUE(f.server.next());
        }
        f.server.dataIndication(f.clientAddress, c.attributes);
        f.deliver();
        const auto events = f.listener.take();
        if (c.delivered) {
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(events[0].what, "data");
            EXPECT_EQ(events[0].address, kPeer);
            EXPECT_EQ(events[0].bytes, (Bytes{1, 2, 3}));
        } else {
            EXPECT_TRUE(events.empty());
        }
        // An indication that is dropped must not harm the allocation.
        EXPECT_EQ(f.client->getStatus(), LK_TURN_ALLOCATED);
    }
}

TEST_F(TurnClient, DatagramFromAnotherAddressIsDropped) {
    ScriptedFixture f;
    ASSERT_TRUE(f.allocate(600));
    ScriptedServer impostor;
    // The content is identical to the one sent later by the real server, so the source address
    // alone decides.
    impostor.dataIndication(f.clientAddress,
                            {XorAddress(LK_STUN_ATTR_XOR_PEER_ADDRESS, kPeer), Data({7, 7})});
    // Serves as a short wait for the datagram to arrive; deliver() would wait on the other
    // server's socket.
    impostor.quiet(5);
    f.client->update();
    EXPECT_TRUE(f.listener.take().empty());
    // The same datagram from the server is taken.
    f.server.dataIndication(f.clientAddress, {XorAddress(LK_STUN_ATTR_XOR_PEER_ADDRESS, kPeer), Data({7, 7})});
    f.deliver();
    EXPECT_EQ(f.listener.take().size(), 1u);
}

TEST_F(TurnClient, EmptyDatagramIsNoSocketFailure) {
    ScriptedFixture f;
    ASSERT_TRUE(f.allocate(600));
    // The null pointer selects the stranger made in each round, so the empty datagram comes once
    // from the server and once from an unknown address.
    for (ScriptedServer* from : {&f.server, static_cast<ScriptedServer*>(nullptr)}) {
        ScriptedServer stranger;
        (from ? *from : stranger).sendBytes({}, f.clientAddress);
        f.deliver();
        // A UDP receive of zero bytes is a valid empty datagram and not the end of a connection,
        // so it must not be taken for a socket error.
        EXPECT_EQ(f.client->getStatus(), LK_TURN_ALLOCATED);
        EXPECT_TRUE(f.listener.take().empty());
    }
    // Datagrams after it are still taken.
    f.server.dataIndication(f.clientAddress, {XorAddress(LK_STUN_ATTR_XOR_PEER_ADDRESS, kPeer), Data({4, 2})});
    f.deliver();
    EXPECT_EQ(f.listener.take().size(), 1u);
}

TEST_F(TurnClient, SocketFailuresAreNetworkErrors) {
    {
        ScriptedFixture f;
        ASSERT_TRUE(f.allocate(600));
        f.client->setNetworkError();
        EXPECT_EQ(f.client->getStatus(), LK_TURN_NETWORK_ERROR);
        auto events = f.listener.take();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].status, LK_TURN_NETWORK_ERROR);
        // Final: a second one reports nothing.
        f.client->setNetworkError();
        EXPECT_TRUE(f.listener.take().empty());
        lkAddr relayed;
        // The address was granted earlier but is withheld once the client has failed.
        EXPECT_FALSE(f.client->getRelayedAddress(relayed));
    }
    {
        ScriptedFixture f;
        ASSERT_TRUE(f.allocate(600));
        f.socket.close();  // the receive fails
        f.client->update();
        EXPECT_EQ(f.client->getStatus(), LK_TURN_NETWORK_ERROR);
        EXPECT_EQ(f.listener.take().size(), 1u);
    }
    {
        // Never created, so sending on it fails and the port given as server address is not
        // contacted.
        lkSocket closed;  // the first send fails
        Recorder listener;
        uint8_t sendBuffer[1200];
        uint8_t dataBuffer[1200];
        lkTurnClient client(&closed, lkAddr(Inet("127.0.0.1"), 9), false, kUser, kPassword, "", &listener, sendBuffer,
                            sizeof(sendBuffer), dataBuffer, sizeof(dataBuffer));
        EXPECT_FALSE(client.startAllocation());
        EXPECT_EQ(client.getStatus(), LK_TURN_NETWORK_ERROR);
        // The failure is reported twice over: startAllocation() returns false and the listener is
        // called as well.
        ASSERT_EQ(listener.events.size(), 1u);
        EXPECT_EQ(listener.events[0].status, LK_TURN_NETWORK_ERROR);
    }
    {
        ScriptedFixture f;
        ASSERT_TRUE(f.allocate(600));
        f.socket.close();  // a Send indication that cannot go out
        // The failed send returns -1 and also ends the client, without waiting for an update.
        EXPECT_EQ(f.client->sendTo("abc", 3, kPeer), -1);
        EXPECT_EQ(f.client->getStatus(), LK_TURN_NETWORK_ERROR);
    }
}

// Two clients against a real TURN server on loopback.
struct ServerClient {
    ServerClient(const lkAddr& server, bool permissions, const char* user, const char* password,
                 const char* expectedRealm) {
        EXPECT_TRUE(socket.create(false, false));
        EXPECT_EQ(socket.bind(lkAddr(Inet("127.0.0.1"), 0)), 1);
        // As in ScriptedFixture, the client points into this object, and the destructor deletes it
        // before those members go.
        client = new lkTurnClient(&socket, server, permissions, user, password, expectedRealm, &listener, sendBuffer,
                                  sizeof(sendBuffer), dataBuffer, sizeof(dataBuffer));
    }
    ~ServerClient() { delete client; }
    lkSocket socket;
    Recorder listener;
    uint8_t sendBuffer[1200];
    uint8_t dataBuffer[1200];
    lkTurnClient* client = nullptr;
};

// Updates the clients, waiting on their sockets between rounds, until done()
// holds or about five seconds have passed.
template <class Done>
bool PumpUntil(std::initializer_list<ServerClient*> clients, Done done) {
    for (int round = 0; round < 500; ++round) {
        // Clients run before done() is asked, so the check sees the effect of what has just
        // arrived.
        for (ServerClient* c : clients) c->client->update();
        if (done()) return true;
        std::vector<pollfd> fds;
        for (ServerClient* c : clients) fds.push_back({c->socket.getHandle(), POLLIN, 0});
        // Returns early as soon as a socket is readable. 500 rounds of at most 10 ms give the
        // limit of five seconds.
        poll(fds.data(), fds.size(), 10);
    }
    return false;
}

class TurnClientWithServer : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip or a failed assertion in SetUp() keeps the test body from running, so the tests
        // may rely on a started server.
        if (!turntest::TurnServer::isInstalled()) GTEST_SKIP() << "turnserver is not installed";
        ASSERT_TRUE(server.start()) << server.getError();
        address = lkAddr(Inet(server.getHost()), server.getPort());
    }
    void TearDown() override { lkPlatform::resetClock(); }
    const turntest::TurnServerOptions& options() const { return server.getOptions(); }

    turntest::TurnServer server;
    lkAddr address;
};

TEST_F(TurnClientWithServer, TwoClientsRelayDatagramsToEachOther) {
    ServerClient a(address, true, options().userName.c_str(), options().password.c_str(), options().realm.c_str());
    ServerClient b(address, true, options().userName.c_str(), options().password.c_str(), options().realm.c_str());
    ASSERT_TRUE(a.client->startAllocation());
    ASSERT_TRUE(b.client->startAllocation());
    // Waits for the end of the attempt and not for success, so a refused client fails the status
    // checks below at once instead of using up the five seconds.
    ASSERT_TRUE(PumpUntil({&a, &b}, [&] {
        return a.client->getStatus() != LK_TURN_ALLOCATING && b.client->getStatus() != LK_TURN_ALLOCATING;
    })) << server.readLog();
    ASSERT_EQ(a.client->getStatus(), LK_TURN_ALLOCATED) << server.readLog();
    ASSERT_EQ(b.client->getStatus(), LK_TURN_ALLOCATED) << server.readLog();
    EXPECT_EQ(a.client->getRealm(), options().realm.c_str());
    lkAddr relayedA, relayedB;
    ASSERT_TRUE(a.client->getRelayedAddress(relayedA));
    ASSERT_TRUE(b.client->getRelayedAddress(relayedB));
    EXPECT_EQ(relayedA.getAddress(), Inet("127.0.0.1"));
    EXPECT_NE(relayedA, relayedB);
    ASSERT_EQ(a.listener.events.size(), 1u);
    EXPECT_EQ(a.listener.events[0].what, "allocated");
    EXPECT_EQ(a.listener.events[0].address, relayedA);
    a.listener.take();
    b.listener.take();

    // Each side lets the other in.
    const std::string hello = "hello through the relay";
    // Neither greeting is delivered: each call asks for a permission. Both sides need one, because
    // the server drops data arriving at a relayed address from a peer that its owner has not
    // admitted.
    EXPECT_EQ(a.client->sendTo(hello.data(), uint32_t(hello.size()), relayedB), -2);
    EXPECT_EQ(b.client->sendTo(hello.data(), uint32_t(hello.size()), relayedA), -2);
    ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return !a.listener.events.empty() && !b.listener.events.empty(); }))
        << server.readLog();
    EXPECT_EQ(a.listener.events[0].what, "permission");
    EXPECT_EQ(a.listener.events[0].address, lkAddr(relayedB.getAddress(), 0));
    a.listener.take();
    b.listener.take();

    EXPECT_EQ(a.client->sendTo(hello.data(), uint32_t(hello.size()), relayedB), int32_t(hello.size()));
    ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return !b.listener.events.empty(); })) << server.readLog();
    ASSERT_EQ(b.listener.events[0].what, "data");
    // The receiver sees the sender's relayed address, not the address of its socket, and can
    // answer to it directly.
    EXPECT_EQ(b.listener.events[0].address, relayedA);
    EXPECT_EQ(std::string(b.listener.events[0].bytes.begin(), b.listener.events[0].bytes.end()), hello);

    Bytes big(612);
    // Multiplying by 7 runs through all 256 byte values before repeating, so lost, shifted or
    // swapped bytes show up in the comparison.
    for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 7);
    // 612 bytes is the largest payload sendTo() accepts, taken here through a real relay.
    EXPECT_EQ(b.client->sendTo(big.data(), uint32_t(big.size()), relayedA), 612);
    ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return !a.listener.events.empty(); })) << server.readLog();
    ASSERT_EQ(a.listener.events[0].what, "data");
    EXPECT_EQ(a.listener.events[0].address, relayedB);
    EXPECT_EQ(a.listener.events[0].bytes, big);

    // A refresh 30 s on keeps the allocation, and data still flows.
    Advance(31.0);
    // The test moved the SDK clock alone; the server's own time has not jumped, so its allocation
    // and permissions are still fresh.
    a.client->update();
    EXPECT_TRUE(a.client->isRefreshPending());
    ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return !a.client->isRefreshPending(); })) << server.readLog();
    EXPECT_EQ(a.client->getStatus(), LK_TURN_ALLOCATED);
    // Cleared so that a non-empty list below can only mean the new datagram.
    b.listener.take();
    EXPECT_EQ(a.client->sendTo("again", 5, relayedB), 5);
    ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return !b.listener.events.empty(); })) << server.readLog();
    EXPECT_EQ(b.listener.events[0].bytes, (Bytes{'a', 'g', 'a', 'i', 'n'}));
}

TEST_F(TurnClientWithServer, WrongCredentialsOrRealmAreRefused) {
    struct Case {
        const char* name;
        std::string password;
        std::string expectedRealm;
    };
    // The two cases fail at different points: a wrong password is rejected by the server after the
    // signed Allocate, an unexpected realm by the client on reading the challenge. Both end in the
    // same state.
    const Case cases[] = {
        {"wrong password", "not-the-password", ""},
        {"other realm expected", options().password, "not-" + options().realm},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The strings behind these pointers belong to the options and to the case, and both
        // outlive the client.
        ServerClient a(address, false, options().userName.c_str(), c.password.c_str(), c.expectedRealm.c_str());
        ASSERT_TRUE(a.client->startAllocation());
        ASSERT_TRUE(PumpUntil({&a}, [&] { return a.client->getStatus() != LK_TURN_ALLOCATING; }))
            << server.readLog();
        EXPECT_EQ(a.client->getState(), uint32_t(LK_TURN_STATE_UNAUTHORIZED));
        ASSERT_EQ(a.listener.events.size(), 1u);
        EXPECT_EQ(a.listener.events[0].status, LK_TURN_FAILED);
    }
}

}  // namespace
