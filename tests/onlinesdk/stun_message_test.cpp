// STUN and TURN messages: the type interleaving, the attribute layouts, the
// parser's acceptance rules, MESSAGE-INTEGRITY with the long-term key
// (checked against the RFC 5769 vectors and RFC 2202/1321 known answers),
// and a real exchange with a TURN server.
#include "online/sdk/foundation/lk_crypto.h"
#include "online/sdk/net/relay/lk_relay_hash.h"
#include "online/sdk/net/relay/lk_stun_message.h"
#include "tests/onlinesdk/net_test_util.h"
#include "tests/onlinesdk/turn_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using nettest::Bytes;
using nettest::Hex;
using nettest::ToHex;

using nettest::PutU16;
using nettest::PutU32;

lkAddr Addr(const char* text) { return lkAddr(text); }

std::string AddrText(const lkAddr& address) {
    char text[64] = {};
    address.toString(text, sizeof(text));
    return text;
}

// Builds datagrams by hand: a header and attributes appended in order, the
// header's length kept equal to the bytes after it unless fixed.
struct Datagram {
    // The wire image so far. The constructor puts the 20-byte header in first, and the offsets
    // used by fixLength() and integrity() rely on that.
    Bytes bytes;

    // The header is 20 bytes: type, length 0, magic cookie, then a 12-byte transaction id made
    // from the 64-bit value. The first loop writes all eight bytes, high byte first, and the
    // second repeats the low four, lowest byte first. The default gives 01 02 03 04 05 06 07 08
    // followed by 08 07 06 05.
    Datagram(uint16_t type, uint64_t transaction = 0x0102030405060708ull) {
        PutU16(bytes, type);
        PutU16(bytes, 0);
        PutU32(bytes, 0x2112A442);
        for (int i = 7; i >= 0; --i) bytes.push_back(uint8_t(transaction >> (8 * i)));
        for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(transaction >> (8 * i)));
    }

    // The attribute's own length field holds the size before padding, as STUN requires, so the
    // reader has to round up to find the next attribute. Padding is counted from the start of the
    // datagram, which works because the header is itself a multiple of four. Returning through
    // fixLength() keeps a chain of calls well formed after each step.
    Datagram& attribute(uint16_t type, const Bytes& value, bool pad = true) {
        PutU16(bytes, type);
        PutU16(bytes, uint16_t(value.size()));
        bytes.insert(bytes.end(), value.begin(), value.end());
        if (pad)
            while (bytes.size() % 4 != 0) bytes.push_back(0);
        return fixLength();
    }

    Datagram& text(uint16_t type, const std::string& value) { return attribute(type, Bytes(value.begin(), value.end())); }

    // Rounds the byte count after the header down to a multiple of four, so a body of 14 bytes is
    // declared as 12. The subtraction is unsigned and needs at least 20 bytes, which the
    // constructor supplies. Tests that want a wrong length patch bytes 2 and 3 afterwards.
    Datagram& fixLength() {
        const size_t body = bytes.size() - 20;
        const size_t declared = body - body % 4;
        bytes[2] = uint8_t(declared >> 8);
        bytes[3] = uint8_t(declared);
        return *this;
    }

    // MESSAGE-INTEGRITY over what is there, the length field covering it
    // (RFC 5389 section 15.4).
    Datagram& integrity(const char* user, const char* realm, const char* password) {
        // The order matters here. A zeroed tag is appended first so that the length field already
        // counts the 24 bytes of this attribute, and only then is the HMAC taken over the bytes
        // before it. With "realm" and a LIFETIME in front, start is 20 + 12 + 8 = 40, the length
        // field reads 44, and the tag lands at offset 44, past the attribute's type and length.
        const size_t start = bytes.size();
        attribute(0x0008, Bytes(20, 0));
        uint8_t key[16];
        // The key takes user, realm, password, while parse() and setIntegrity() take user,
        // password, realm. All are plain strings, so a swapped pair compiles and shows up only as
        // a failed tag. EXPECT is used because gtest's ASSERT macros need a function returning
        // void.
        EXPECT_TRUE(lkStunMessage::computeLongTermKey(user, realm, password, key));
        uint8_t tag[20];
        EXPECT_TRUE(hmacSha1Key16(bytes.data(), uint32_t(start), key, tag));
        std::memcpy(bytes.data() + start + 4, tag, 20);
        return *this;
    }
};

// Builds an ERROR-CODE value: two zero bytes, the hundreds digit, the remainder, then the reason
// without a terminating zero. The pair 4 and 38 stands for 438. Nothing is range checked, which
// lets the tests make codes the parser must refuse.
Bytes ErrorValue(uint8_t codeClass, uint8_t number, const std::string& reason = "Unauthorized") {
    Bytes value(4 + reason.size());
    value[2] = codeClass;
    value[3] = number;
    std::copy(reason.begin(), reason.end(), value.begin() + 4);
    return value;
}

Bytes XorAddressValue(const char* address, uint16_t port, uint8_t family = 1) {
    lkAddr parsed(address);
    const uint8_t* bytes = parsed.getAddress().getStorage();
    const uint16_t x = uint16_t(port ^ 0x2112);
    return {0, family, uint8_t(x >> 8), uint8_t(x), uint8_t(bytes[0] ^ 0x21), uint8_t(bytes[1] ^ 0x12),
            uint8_t(bytes[2] ^ 0xA4), uint8_t(bytes[3] ^ 0x42)};
}

// Size of the DATA buffer in the parsing tests. The parser wants DATA shorter than the buffer, so
// 1199 bytes is the longest value accepted with it.
constexpr uint32_t kDataCapacity = 1200;

// Keeps the DATA buffer next to the message that was given it, so received bytes can still be read
// after the parse. The message stays open to inspection when ok is false, which is how tests read
// the integrity state of a refused datagram.
struct Parsed {
    uint8_t data[kDataCapacity] = {};
    lkStunMessage message{data, kDataCapacity};
    bool ok = false;

    explicit Parsed(const Bytes& bytes, const char* user = "user", const char* password = "pass",
                    const char* realm = "realm") {
        ok = message.parse(bytes.data(), uint32_t(bytes.size()), user, password, realm);
    }
};

// Failure is -1 from serialize(). Here it is recorded as a test failure and turned into an empty
// result, so the negative count does not become a huge size in resize(). Tests that expect a
// failure call serialize() directly.
Bytes Serialize(lkStunMessage& message, uint32_t size = 1500) {
    Bytes out(size);
    const int32_t n = message.serialize(out.data(), size);
    EXPECT_GE(n, 0);
    out.resize(n < 0 ? 0 : size_t(n));
    return out;
}

// The attributes of a serialized message as (type, value) pairs; checks the
// framing as it goes.
std::vector<std::pair<uint16_t, Bytes>> Attributes(const Bytes& message) {
    std::vector<std::pair<uint16_t, Bytes>> out;
    EXPECT_GE(message.size(), 20u);
    // The header's length field leaves out the 20 bytes of the header itself.
    EXPECT_EQ(size_t(message[2] << 8 | message[3]), message.size() - 20);
    size_t at = 20;
    while (at + 4 <= message.size()) {
        const uint16_t type = uint16_t(message[at] << 8 | message[at + 1]);
        const size_t length = size_t(message[at + 2] << 8 | message[at + 3]);
        EXPECT_LE(at + 4 + length, message.size());
        out.emplace_back(type, Bytes(message.begin() + long(at + 4), message.begin() + long(at + 4 + length)));
        // Rounds up to the next multiple of four: a 5-byte value takes 8 bytes on the wire. The
        // returned value has only the 5 real bytes, and the 3 after it are required to be zero.
        const size_t padded = (length + 3) & ~size_t(3);
        for (size_t i = length; i < padded; ++i) EXPECT_EQ(message[at + 4 + i], 0) << "padding of " << type;
        at += 4 + padded;
    }
    // Landing exactly on the end shows that no bytes trail the last attribute and that the last
    // one was padded too.
    EXPECT_EQ(at, message.size());
    return out;
}

// Keeps wire order and repeated types, so comparing with a list checks the order of the attributes
// as well as their presence.
std::vector<uint16_t> Types(const Bytes& message) {
    std::vector<uint16_t> types;
    for (const auto& attribute : Attributes(message)) types.push_back(attribute.first);
    return types;
}

// --- type interleaving ---

TEST(StunMessage, TypeEncodingTable) {
    struct Case {
        uint32_t messageClass, method;
        uint16_t type;
    };
    // The two class bits sit at bits 4 and 8, and the method's twelve bits fill the places around
    // them. For class 2 and method 0xFFF, the low four method bits give 0x000F, the next three
    // move up one place to 0x00E0, the top five move up two to 0x3E00, and the class adds 0x0100,
    // making 0x3FEF.
    const Case cases[] = {
        {0, 3, 0x0003}, {0, 8, 0x0008}, {0, 4, 0x0004}, {1, 6, 0x0016}, {1, 7, 0x0017},
        {2, 3, 0x0103}, {3, 3, 0x0113}, {2, 9, 0x0109}, {3, 0x13, 0x0133}, {2, 0xFFF, 0x3FEF},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lkStunMessage::encodeType(c.messageClass, c.method), c.type) << std::hex << c.type;
        // 99 is neither a valid class nor a method in the table, so an output that decodeType()
        // left unwritten would be noticed.
        uint32_t messageClass = 99, method = 99;
        ASSERT_TRUE(lkStunMessage::decodeType(c.type, messageClass, method));
        EXPECT_EQ(messageClass, c.messageClass) << std::hex << c.type;
        EXPECT_EQ(method, c.method) << std::hex << c.type;
    }
    uint32_t messageClass = 0, method = 0;
    // The top two bits of a STUN type must be zero. Both values would be ordinary types without
    // them.
    EXPECT_FALSE(lkStunMessage::decodeType(0x4103, messageClass, method));
    EXPECT_FALSE(lkStunMessage::decodeType(0x8003, messageClass, method));
}

// One object is reused for every builder, so the exact attribute lists also show that nothing from
// the previous message leaks into the next. For example, the credentials of the Refresh do not
// reappear in the Send indication.
TEST(StunMessage, BuildersSetClassMethodAndSlots) {
    uint8_t data[64];
    lkStunMessage message(data, sizeof(data));
    lkInetAddr peer;
    ASSERT_TRUE(peer.setFromString("192.0.2.1"));

    // A lifetime of 0 leaves LIFETIME out of an Allocate, whereas a Refresh further down writes
    // the 0.
    message.initAllocate(0);
    EXPECT_EQ(Types(Serialize(message)), (std::vector<uint16_t>{0x0019, 0x001A}));
    message.initAllocate(600);
    Bytes allocate = Serialize(message);
    EXPECT_EQ(ToHex(Bytes(allocate.begin(), allocate.begin() + 2)), "0003");
    EXPECT_EQ(Types(allocate), (std::vector<uint16_t>{0x000D, 0x0019, 0x001A}));
    // 600 seconds is 0x258, written as four bytes with the high byte first.
    EXPECT_EQ(ToHex(Attributes(allocate)[0].second), "00000258");
    // 0x11 is 17, the IP protocol number of UDP. It fills the first byte and the other three are
    // reserved zeros.
    EXPECT_EQ(ToHex(Attributes(allocate)[1].second), "11000000");

    message.initAuthenticatedAllocate("realm", "nonce", "user", "pass", 600);
    Bytes authenticated = Serialize(message);
    // MESSAGE-INTEGRITY (0x0008) has to come last, because its tag covers only the bytes in front
    // of it. An attribute written after it would not be protected, and this parser would ignore
    // it.
    EXPECT_EQ(Types(authenticated),
              (std::vector<uint16_t>{0x0014, 0x0006, 0x0015, 0x000D, 0x0019, 0x001A, 0x0008}));

    message.initRefresh("user", "pass", "realm", "nonce", 0);
    Bytes refresh = Serialize(message);
    EXPECT_EQ(ToHex(Bytes(refresh.begin(), refresh.begin() + 2)), "0004");
    // The lifetime goes out even when it is 0 (that is how an allocation ends).
    EXPECT_EQ(Types(refresh), (std::vector<uint16_t>{0x0014, 0x0006, 0x0015, 0x000D, 0x0008}));
    EXPECT_EQ(ToHex(Attributes(refresh)[3].second), "00000000");

    message.initCreatePermission(peer, "user", "pass", "realm", "nonce");
    Bytes permission = Serialize(message);
    EXPECT_EQ(ToHex(Bytes(permission.begin(), permission.begin() + 2)), "0008");
    EXPECT_EQ(Types(permission), (std::vector<uint16_t>{0x0014, 0x0006, 0x0015, 0x0012, 0x0008}));
    // Port 0 is 0x2112 once XORed.
    EXPECT_EQ(ToHex(Attributes(permission)[3].second), "00012112e112a643");

    // The payload has five bytes on purpose, so the DATA attribute needs three padding bytes,
    // which Attributes() checks. An indication carries no credentials and no integrity tag, as the
    // list of types shows.
    const uint8_t payload[5] = {1, 2, 3, 4, 5};
    message.initSendIndication(payload, sizeof(payload), Addr("192.0.2.1:5000"));
    Bytes send = Serialize(message);
    EXPECT_EQ(ToHex(Bytes(send.begin(), send.begin() + 2)), "0016");
    EXPECT_EQ(Types(send), (std::vector<uint16_t>{0x0012, 0x0013, 0x001A}));
    EXPECT_EQ(ToHex(Attributes(send)[0].second), "0001329ae112a643");
    EXPECT_EQ(ToHex(Attributes(send)[1].second), "0102030405");
}

TEST(StunMessage, HeaderCarriesTransactionTwice) {
    // A null buffer of size 0 is enough for any message that carries no DATA; text, numbers and
    // addresses do not need it.
    lkStunMessage message(nullptr, 0);
    message.setHeader(LK_STUN_REQUEST, LK_STUN_ALLOCATE, 0x0123456789ABCDEFull);
    const Bytes bytes = Serialize(message);
    // In order: type 0003, length 0000, the cookie, the eight transaction bytes with the high byte
    // first, then the low four again reversed, so 89abcdef becomes efcdab89.
    EXPECT_EQ(ToHex(bytes), "000300002112a4420123456789abcdefefcdab89");
}

// A reply is matched to its request by the transaction, so after a second init an answer to the
// first request must no longer match. A caller that still needs the old id has to read it before
// calling init again.
TEST(StunMessage, EachInitDrawsANewTransaction) {
    lkStunMessage message(nullptr, 0);
    message.initAllocate(0);
    const uint64_t first = message.getTransaction();
    message.initAllocate(0);
    EXPECT_NE(message.getTransaction(), first);
    EXPECT_TRUE(message.isTransaction(message.getTransaction()));
    EXPECT_FALSE(message.isTransaction(first));
}

// The setters are used directly here, without a builder, to pin the bytes of attributes that the
// builders do not write, such as ERROR-CODE and CHANNEL-NUMBER.
TEST(StunMessage, AttributeValueLayouts) {
    uint8_t data[8];
    lkStunMessage message(data, sizeof(data));
    message.setHeader(LK_STUN_ERROR_RESPONSE, LK_STUN_ALLOCATE, 1);
    message.setErrorCode(401);
    message.setUserName("ab");
    message.setUnknownAttributes();
    message.setChannelNumber(0x4001);
    const Bytes bytes = Serialize(message);
    const auto attributes = Attributes(bytes);
    ASSERT_EQ(attributes.size(), 4u);
    EXPECT_EQ(attributes[0].first, 0x0009);
    // Class 4, number 1, the reason "xx" and its zero.
    EXPECT_EQ(ToHex(attributes[0].second), "00000401787800");
    EXPECT_EQ(attributes[1].first, 0x0006);
    // Two characters: length 3 with the zero, then one padding byte.
    EXPECT_EQ(ToHex(attributes[1].second), "616200");
    // The offset skips the header and the ERROR-CODE attribute, whose 4 + 7 bytes are padded to
    // 12. The length field must say 3 even though four value bytes follow.
    EXPECT_EQ(ToHex(Bytes(bytes.begin() + 20 + 12, bytes.begin() + 20 + 12 + 8)), "0006000361620000");
    EXPECT_EQ(attributes[2].first, 0x000A);
    EXPECT_TRUE(attributes[2].second.empty());
    EXPECT_EQ(attributes[3].first, 0x000C);
    // The channel number fills the first two bytes and the last two are reserved zeros.
    EXPECT_EQ(ToHex(attributes[3].second), "40010000");
}

// The written form adds a zero byte, so 62 characters become a 63-byte value. A longer text is
// dropped whole, not shortened: the slot counts as present, its text is empty, and one zero byte
// goes out. The setter call gives no sign of this, so callers must keep to the limit themselves.
// The parser's limit is one higher, at 63 bytes with no zero.
TEST(StunMessage, TextsAboveSixtyTwoCharactersAreNotCopied) {
    lkStunMessage message(nullptr, 0);
    message.setHeader(LK_STUN_REQUEST, LK_STUN_ALLOCATE, 1);
    const std::string fits(62, 'r');
    const std::string tooLong(63, 'n');
    message.setRealm(fits.c_str());
    message.setNonce(tooLong.c_str());
    EXPECT_EQ(std::string(message.getRealm().value.text), fits);
    EXPECT_TRUE(message.getNonce().isPresent());
    EXPECT_EQ(std::string(message.getNonce().value.text), "");
    const auto attributes = Attributes(Serialize(message));
    ASSERT_EQ(attributes.size(), 2u);
    EXPECT_EQ(attributes[0].second.size(), 63u);
    EXPECT_EQ(attributes[1].second, Bytes{0});
}

// A payload larger than the buffer is not cut to size; DATA stays present with length 0. Sending
// may fill the buffer exactly, 4 bytes into 4, while parsing needs the value to be shorter than
// the buffer.
TEST(StunMessage, SendIndicationCopiesOnlyWhatFits) {
    uint8_t data[4];
    lkStunMessage message(data, sizeof(data));
    const uint8_t payload[5] = {1, 2, 3, 4, 5};
    message.initSendIndication(payload, 5, Addr("10.0.0.1:9"));
    EXPECT_TRUE(message.getData().isPresent());
    EXPECT_EQ(message.getData().value.length, 0u);
    message.initSendIndication(payload, 4, Addr("10.0.0.1:9"));
    EXPECT_EQ(message.getData().value.length, 4u);
    EXPECT_EQ(ToHex(Attributes(Serialize(message))[1].second), "01020304");
}

TEST(StunMessage, SerializeFailures) {
    lkStunMessage message(nullptr, 0);
    message.setHeader(LK_STUN_REQUEST, LK_STUN_ALLOCATE, 1);
    message.setUserName("user");
    // The realm passed here feeds the key only. It does not create the REALM attribute, which must
    // be set separately.
    message.setIntegrity("user", "pass", "realm");
    uint8_t buffer[300];
    // MESSAGE-INTEGRITY needs a REALM.
    EXPECT_EQ(message.serialize(buffer, sizeof(buffer)), -1);

    message.initAuthenticatedAllocate("realm", "nonce", "user", "pass", 600);
    const int32_t full = message.serialize(buffer, sizeof(buffer));
    ASSERT_GT(full, 0);
    // The sizes stop the writer at different points: no room at all, one byte short of the header,
    // a header with no room for attributes, and one byte short of the whole. Each must return -1,
    // not the length of a partial message.
    for (uint32_t size : {0u, 19u, 20u, uint32_t(full - 1)}) {
        EXPECT_EQ(message.serialize(buffer, size), -1) << size;
    }
    EXPECT_EQ(message.serialize(nullptr, 300), -1);
    // An exact fit is enough; the writer needs no spare byte.
    EXPECT_EQ(message.serialize(buffer, uint32_t(full)), full);

    // Only IPv4 peers are written.
    lkAddr v6("[2001:db8::1]:5000");
    // The init call takes the IPv6 peer without complaint, and the failure appears only when the
    // message is serialized. Callers therefore have to check the result of serialize().
    message.initSendIndication(nullptr, 0, v6);
    EXPECT_EQ(message.serialize(buffer, sizeof(buffer)), -1);
}

TEST(StunMessage, LargestAuthenticatedRequestsStayWithinBound) {
    const std::string longest(62, 'x');
    const char* t = longest.c_str();
    lkStunMessage message(nullptr, 0);
    uint8_t buffer[400];
    message.initAuthenticatedAllocate(t, t, t, t, 600);
    const int32_t allocate = message.serialize(buffer, sizeof(buffer));
    // Each of the three texts takes 4 + 64 bytes, since 62 characters and a zero are padded from
    // 63 to 64. With the header that is 20 + 204 = 224. LIFETIME adds 8, 0x0019 adds 8, the empty
    // 0x001A adds 4 and MESSAGE-INTEGRITY adds 24, giving 268. The password only enters the key
    // and takes no space.
    EXPECT_EQ(allocate, 268);
    lkInetAddr peer = lkInetAddr::any();
    message.initCreatePermission(peer, t, t, t, t);
    // Callers size their send buffers with kMaxRequestSize, so a new attribute in a builder must
    // be matched by a check of that constant. CreatePermission comes to 224 + 12 + 24 = 260 bytes
    // here and Refresh to 224 + 8 + 24 = 256.
    EXPECT_LE(message.serialize(buffer, sizeof(buffer)), int32_t(lkStunMessage::kMaxRequestSize));
    message.initRefresh(t, t, t, t, 600);
    EXPECT_LE(message.serialize(buffer, sizeof(buffer)), int32_t(lkStunMessage::kMaxRequestSize));
}

// --- integrity ---

TEST(StunMessage, SerializedIntegrityVerifiesAndCoversTheHeader) {
    lkStunMessage message(nullptr, 0);
    message.initAuthenticatedAllocate("realm", "nonce", "user", "pass", 600);
    Bytes bytes = Serialize(message);
    // The tag attribute is the last 24 bytes, a 4-byte header and a 20-byte tag. The HMAC is
    // recomputed over everything before it, with the length field as sent, which already counts
    // those 24 bytes.
    const size_t start = bytes.size() - 24;
    EXPECT_EQ(ToHex(Bytes(bytes.begin() + long(start), bytes.begin() + long(start) + 4)), "00080014");
    uint8_t key[16];
    ASSERT_TRUE(lkStunMessage::computeLongTermKey("user", "realm", "pass", key));
    uint8_t tag[20];
    ASSERT_TRUE(hmacSha1Key16(bytes.data(), uint32_t(start), key, tag));
    EXPECT_EQ(ToHex(tag, 20), ToHex(bytes.data() + start + 4, 20));
    // serialize() also leaves the computed tag in the message's own slot.
    EXPECT_EQ(ToHex(message.getIntegrity().value.tag, 20), ToHex(tag, 20));
}

// RFC 5769 section 2.4: a request with long-term authentication. The user
// name and realm need no SASLprep; the password is given as SASLprep makes it.
TEST(StunMessage, Rfc5769LongTermIntegrity) {
    const Bytes vector = Hex(
        "00 01 00 60 21 12 a4 42 78 ad 34 33 c6 ad 72 c0 29 da 41 2e"
        "00 06 00 12 e3 83 9e e3 83 88 e3 83 aa e3 83 83 e3 82 af e3 82 b9 00 00"
        "00 15 00 1c 66 2f 2f 34 39 39 6b 39 35 34 64 36 4f 4c 33 34 6f 4c 39 46 53 54 76 79 36 34 73 41"
        "00 14 00 0b 65 78 61 6d 70 6c 65 2e 6f 72 67 00"
        "00 08 00 14 f6 70 24 65 6d d6 4a 3e 02 b8 e0 71 2e 85 c9 a2 8c a8 96 66");
    ASSERT_EQ(vector.size(), 116u);
    const std::string user = "\xe3\x83\x9e\xe3\x83\x88\xe3\x83\xaa\xe3\x83\x83\xe3\x82\xaf\xe3\x82\xb9";
    uint8_t key[16];
    // The key and HMAC functions are called directly because parse() refuses Binding requests,
    // type 0x0001. The user name goes in as raw UTF-8 bytes.
    ASSERT_TRUE(lkStunMessage::computeLongTermKey(user.c_str(), "example.org", "TheMatrIX", key));
    uint8_t tag[20];
    // 92 is the offset of MESSAGE-INTEGRITY: the header's 20 bytes, then 24 for USERNAME, 32 for
    // NONCE and 16 for REALM, padding included. The vector needs no change to its length field,
    // since the tag is its last attribute.
    ASSERT_TRUE(hmacSha1Key16(vector.data(), 92, key, tag));
    EXPECT_EQ(ToHex(tag, 20), "f67024656dd64a3e02b8e0712e85c9a28ca89666");
    // The counter-check changes only the case of two letters in the password, which must be enough
    // to give a different tag.
    uint8_t wrong[16];
    ASSERT_TRUE(lkStunMessage::computeLongTermKey(user.c_str(), "example.org", "TheMatrix", wrong));
    ASSERT_TRUE(hmacSha1Key16(vector.data(), 92, wrong, tag));
    EXPECT_NE(ToHex(tag, 20), "f67024656dd64a3e02b8e0712e85c9a28ca89666");
}

// RFC 5769 section 2.2: the IPv4 response's XOR-MAPPED-ADDRESS and SOFTWARE,
// carried in an Allocate success response (the parser takes no Binding
// responses), give 192.0.2.1 port 32853. Its MESSAGE-INTEGRITY uses a
// short-term key, which the relay HMAC reproduces over the bytes before it
// with the length field set back to end at the tag.
TEST(StunMessage, Rfc5769IPv4Response) {
    const Bytes vector = Hex(
        "01 01 00 3c 21 12 a4 42 b7 e7 a7 01 bc 34 d6 86 fa 87 df ae"
        "80 22 00 0b 74 65 73 74 20 76 65 63 74 6f 72 20"
        "00 20 00 08 00 01 a1 47 e1 12 a6 43"
        "00 08 00 14 2b 91 f5 99 fd 9e 90 c3 8c 74 89 f9 2a f9 ba 53 f0 6b e7 d7"
        "80 28 00 04 c0 7d 4c 96");
    ASSERT_EQ(vector.size(), 80u);
    const std::string password = "VOgYmcXo6WrTqBz/QlBxDz";

    Bytes adjusted(vector.begin(), vector.begin() + 48);
    // 0x34 is 52: the 28 bytes of attributes before the tag plus the 24 of the tag attribute. The
    // vector says 0x3c, 60, because its length also counts the 8-byte FINGERPRINT.
    adjusted[3] = 0x34;  // up to the end of the tag
    // A short-term key is the password itself, 22 bytes here, so the one-shot helper with its
    // fixed 16-byte key cannot be used.
    lkMessageRelayHmac hmac(password.data(), uint32_t(password.size()));
    ASSERT_TRUE(hmac.process(adjusted.data(), uint32_t(adjusted.size())));
    uint8_t tag[20];
    uint32_t tagLength = sizeof(tag);
    ASSERT_TRUE(hmac.getData(tag, tagLength));
    EXPECT_EQ(ToHex(tag, 20), "2b91f599fd9e90c38c7489f92af9ba53f06be7d7");

    Bytes response = vector;
    response[1] = 0x03;  // Allocate success response
    response[3] = 0x1c;  // ending after the XOR-MAPPED-ADDRESS
    // The datagram is cut before MESSAGE-INTEGRITY, which the parser would check with a long-term
    // key and refuse. The SOFTWARE attribute is padded with a space, 0x20, so this also shows that
    // the parser does not insist on zero padding.
    Parsed parsed(Bytes(response.begin(), response.begin() + 48));
    ASSERT_TRUE(parsed.ok);
    ASSERT_TRUE(parsed.message.getXorMappedAddress().isPresent());
    EXPECT_EQ(AddrText(parsed.message.getXorMappedAddress().value), "192.0.2.1:32853");
    // Only the first eight bytes of the id are returned. The last four here, fa 87 df ae, are not
    // the reversed repeat this class writes, and the parser accepts them all the same.
    EXPECT_EQ(parsed.message.getTransaction(), 0xb7e7a701bc34d686ull);
    // A message without a tag still parses. A true result from parse() therefore says nothing
    // about who sent it, and callers that need that must ask isIntegrityVerified().
    EXPECT_EQ(parsed.message.getIntegrityState(), uint32_t(LK_STUN_INTEGRITY_NOT_CHECKED));
}

// A FINGERPRINT after the tag raises the length field; the tag is checked
// with the length set back to end at it, as the sender computed it.
TEST(StunMessage, IntegrityVerifiesWithAndWithoutAFingerprintAfterIt) {
    Datagram plain(0x0103);
    plain.text(0x0014, "realm").attribute(0x000D, {0, 0, 2, 0x58}).integrity("user", "realm", "pass");
    Parsed verified(plain.bytes);
    ASSERT_TRUE(verified.ok);
    EXPECT_TRUE(verified.message.isIntegrityVerified());
    EXPECT_EQ(verified.message.getLifetime().value, 600u);

    Datagram withFingerprint = plain;
    // The four bytes are not a real checksum. The message still passes, so the parser does not
    // compare the FINGERPRINT value.
    withFingerprint.attribute(0x8028, {1, 2, 3, 4});
    Parsed fingerprinted(withFingerprint.bytes);
    EXPECT_TRUE(fingerprinted.ok);
    EXPECT_TRUE(fingerprinted.message.isIntegrityVerified());

    // A tag computed over the raised length field is not the sender's.
    Bytes overFullLength = withFingerprint.bytes;
    uint8_t key[16];
    ASSERT_TRUE(lkStunMessage::computeLongTermKey("user", "realm", "pass", key));
    // Steps back over the 8-byte FINGERPRINT and the 24-byte tag attribute to offset 40. The
    // header now says 52 where the sender's tag was computed with 44, and that difference alone
    // must make the check fail.
    const size_t start = overFullLength.size() - 8 - 24;
    ASSERT_TRUE(hmacSha1Key16(overFullLength.data(), uint32_t(start), key, overFullLength.data() + start + 4));
    Parsed failed(overFullLength);
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.message.getIntegrityState(), uint32_t(LK_STUN_INTEGRITY_FAILED));

    struct Case {
        const char* user;
        const char* password;
        const char* realm;
    };
    // Each of the three parts goes into the key and is case sensitive. Null credentials do not
    // switch the check off: a datagram that carries a tag is refused when the tag cannot be
    // confirmed.
    for (const Case& c : {Case{"user", "Pass", "realm"}, Case{"usr", "pass", "realm"}, Case{"user", "pass", "Realm"},
                          Case{nullptr, nullptr, nullptr}}) {
        Parsed wrong(plain.bytes, c.user, c.password, c.realm);
        EXPECT_FALSE(wrong.ok);
        EXPECT_EQ(wrong.message.getIntegrityState(), uint32_t(LK_STUN_INTEGRITY_FAILED));
    }

    // With no FINGERPRINT behind it, the last byte of the datagram is the last byte of the tag.
    Bytes corrupted = plain.bytes;
    corrupted[corrupted.size() - 1] ^= 1;
    EXPECT_FALSE(Parsed(corrupted).ok);
    Bytes shortTag = Datagram(0x0103).attribute(0x0008, Bytes(19, 0)).bytes;
    EXPECT_FALSE(Parsed(shortTag).ok);
}

TEST(StunMessage, AttributesAfterAVerifiedIntegrityAreIgnored) {
    // What follows the tag is not covered by it, so anyone on the path could have added it. The
    // parser still accepts the message but leaves the ERROR-CODE and NONCE slots absent, so a
    // forged late nonce is not taken up.
    Datagram datagram(0x0113);
    datagram.text(0x0014, "realm").integrity("user", "realm", "pass");
    datagram.attribute(0x0009, ErrorValue(4, 1)).text(0x0015, "late");
    Parsed parsed(datagram.bytes);
    ASSERT_TRUE(parsed.ok);
    EXPECT_TRUE(parsed.message.isIntegrityVerified());
    EXPECT_FALSE(parsed.message.getErrorCode().isPresent());
    EXPECT_FALSE(parsed.message.getNonce().isPresent());
}

// --- parse rules ---

TEST(StunMessage, AcceptedClassesAndMethods) {
    struct Case {
        uint16_t type;
        bool accepted;
    };
    // Accepted are success and error responses for methods 3, 4, 8 and 9, and indications for
    // methods 6 and 7. Requests are refused, so a message built by initAllocate() cannot be parsed
    // back. Other mixes fail as well: 0x0106 is a success response for an indication method, and
    // 0x0018 is an indication for method 8.
    const Case cases[] = {
        {0x0103, true},  {0x0113, true},  {0x0104, true},  {0x0114, true},  {0x0108, true},  {0x0118, true},
        {0x0109, true},  {0x0119, true},  {0x0016, true},  {0x0017, true},  {0x0003, false}, {0x0008, false},
        {0x0013, false}, {0x0101, false}, {0x0111, false}, {0x0106, false}, {0x0107, false}, {0x0133, false},
        {0x0001, false}, {0x0116, false}, {0x4103, false}, {0x8017, false}, {0x0018, false},
    };
    for (const Case& c : cases) {
        // These datagrams are bare headers, so parse() does not insist on any attribute. A caller
        // has to check isPresent() before relying on a slot.
        Parsed parsed(Datagram(c.type).bytes);
        EXPECT_EQ(parsed.ok, c.accepted) << std::hex << c.type;
    }
    Parsed error(Datagram(0x0113).bytes);
    EXPECT_EQ(error.message.getClass(), uint32_t(LK_STUN_ERROR_RESPONSE));
    EXPECT_EQ(error.message.getMethod(), uint32_t(LK_STUN_ALLOCATE));
}

TEST(StunMessage, HeaderChecks) {
    const Bytes header = Datagram(0x0103).bytes;
    EXPECT_TRUE(Parsed(header).ok);
    EXPECT_FALSE(Parsed(Bytes(header.begin(), header.begin() + 19)).ok);

    Bytes badCookie = header;
    badCookie[7] ^= 1;
    EXPECT_FALSE(Parsed(badCookie).ok);

    Bytes oddLength = Datagram(0x0103).attribute(0x000D, {0, 0, 0, 1}).bytes;
    // 6 is not a multiple of four, although the 8 bytes after the header would cover it.
    oddLength[3] = 6;
    EXPECT_FALSE(Parsed(oddLength).ok);

    Bytes declaredTooLong = Datagram(0x0103).attribute(0x000D, {0, 0, 0, 1}).bytes;
    // 12 bytes are declared and only 8 follow the header, as in a datagram that was cut short.
    declaredTooLong[3] = 12;
    EXPECT_FALSE(Parsed(declaredTooLong).ok);

    // Bytes past the declared length are walked too.
    Bytes declaredShort = Datagram(0x0103).attribute(0x000D, {0, 0, 0, 7}).bytes;
    declaredShort[3] = 0;
    Parsed walked(declaredShort);
    ASSERT_TRUE(walked.ok);
    EXPECT_EQ(walked.message.getLifetime().value, 7u);

    uint8_t data[4];
    lkStunMessage message(data, sizeof(data));
    EXPECT_FALSE(message.parse(nullptr, 20, "u", "p", "r"));
}

TEST(StunMessage, WalkSkipsOverrunningAttributesAndStrayBytes) {
    // One to three bytes cannot hold an attribute header, so the walk ends there without failing.
    // They are pushed directly, without fixLength(), so the declared length still covers only the
    // LIFETIME.
    for (size_t stray = 1; stray <= 3; ++stray) {
        Datagram datagram(0x0103);
        datagram.attribute(0x000D, {0, 0, 0, 9});
        for (size_t i = 0; i < stray; ++i) datagram.bytes.push_back(0xAB);
        Parsed parsed(datagram.bytes);
        EXPECT_TRUE(parsed.ok) << stray;
        EXPECT_EQ(parsed.message.getLifetime().value, 9u);
    }
    // A REALM that claims 40 bytes with 8 left is passed over; the walk goes
    // on from the byte after its header and finds a LIFETIME there.
    Datagram overrun(0x0103);
    // The bytes are a REALM header claiming 0x28 and then a complete LIFETIME of 5. An overrunning
    // length is not believed, so the walk moves on by the 4 header bytes alone.
    overrun.bytes.insert(overrun.bytes.end(), {0x00, 0x14, 0x00, 0x28, 0x00, 0x0D, 0x00, 0x04, 0, 0, 0, 5});
    overrun.fixLength();
    Parsed parsed(overrun.bytes);
    ASSERT_TRUE(parsed.ok);
    EXPECT_FALSE(parsed.message.getRealm().isPresent());
    EXPECT_EQ(parsed.message.getLifetime().value, 5u);
}

// Repeats do not replace a slot or make the message fail, so the code stays 401 although a 438
// follows.
TEST(StunMessage, FirstOccurrenceWins) {
    Datagram datagram(0x0113);
    datagram.text(0x0014, "first").text(0x0014, "second");
    datagram.attribute(0x000D, {0, 0, 0, 1}).attribute(0x000D, {0, 0, 0, 2});
    datagram.attribute(0x0009, ErrorValue(4, 1)).attribute(0x0009, ErrorValue(4, 38));
    Parsed parsed(datagram.bytes);
    ASSERT_TRUE(parsed.ok);
    EXPECT_STREQ(parsed.message.getRealm().value.text, "first");
    EXPECT_EQ(parsed.message.getLifetime().value, 1u);
    EXPECT_EQ(parsed.message.getErrorCode().value, 401);
}

TEST(StunMessage, ErrorCodeTable) {
    struct Case {
        uint8_t codeClass, number;
        bool ok;
        int32_t code;
    };
    // The code is class * 100 + number, with the class from 3 to 6 and the number from 0 to 99;
    // anything outside refuses the whole message. Only the low three bits of the class byte count,
    // so 0x0C reads as 4 and gives 401. Codes 499 and 600 are in range and accepted, but are
    // reported as -1.
    const Case cases[] = {
        {4, 1, true, 401},   {4, 38, true, 438},  {3, 0, true, 300},   {5, 8, true, 508},   {4, 86, true, 486},
        {4, 99, true, -1},   {6, 0, true, -1},    {4, 0, true, 400},   {0, 1, false, 0},    {1, 1, false, 0},
        {2, 0, false, 0},    {7, 0, false, 0},    {4, 100, false, 0},  {0x0C, 1, true, 401},
    };
    for (const Case& c : cases) {
        Parsed parsed(Datagram(0x0113).attribute(0x0009, ErrorValue(c.codeClass, c.number)).bytes);
        EXPECT_EQ(parsed.ok, c.ok) << int(c.codeClass) << " " << int(c.number);
        if (c.ok) {
            EXPECT_TRUE(parsed.message.getErrorCode().isPresent());
            EXPECT_EQ(parsed.message.getErrorCode().value, c.code);
        }
    }
    // 762 reason bytes and the 4 fixed ones make a value of 766 bytes, the longest accepted; one
    // more is refused.
    Parsed longestReason(Datagram(0x0113).attribute(0x0009, ErrorValue(4, 1, std::string(762, 'r'))).bytes);
    EXPECT_TRUE(longestReason.ok);
    Parsed reasonTooLong(Datagram(0x0113).attribute(0x0009, ErrorValue(4, 1, std::string(763, 'r'))).bytes);
    EXPECT_FALSE(reasonTooLong.ok);
    EXPECT_FALSE(Parsed(Datagram(0x0113).attribute(0x0009, {0, 0, 4}).bytes).ok);
    Parsed none(Datagram(0x0113).bytes);
    EXPECT_FALSE(none.message.getErrorCode().isPresent());
    // An absent code reads as -1, the same as 499 above, so only isPresent() tells the two apart.
    EXPECT_EQ(none.message.getErrorCode().value, -1);
}

TEST(StunMessage, TextAttributeLimits) {
    const std::string r63(63, 'r');
    Datagram exact(0x0113);
    // The length field says 63, and the zero that follows is padding outside the value. The parser
    // has to end the text itself.
    exact.attribute(0x0014, Bytes(r63.begin(), r63.end()));  // no zero byte
    Parsed parsed(exact.bytes);
    ASSERT_TRUE(parsed.ok);
    EXPECT_EQ(std::string(parsed.message.getRealm().value.text), r63);

    const std::string r64(64, 'r');
    // A text that is too long fails the whole parse, where the setters quietly leave the slot
    // empty.
    for (uint16_t type : {uint16_t(0x0014), uint16_t(0x0015), uint16_t(0x8022)}) {
        EXPECT_FALSE(Parsed(Datagram(0x0113).text(type, r64).bytes).ok) << type;
        EXPECT_TRUE(Parsed(Datagram(0x0113).text(type, r63).bytes).ok) << type;
    }
    // A zero byte ends the text early.
    Parsed zero(Datagram(0x0113).attribute(0x0015, {'a', 'b', 0, 'c'}).bytes);
    EXPECT_STREQ(zero.message.getNonce().value.text, "ab");
}

TEST(StunMessage, AddressAttributes) {
    Datagram datagram(0x0103);
    datagram.attribute(0x0016, XorAddressValue("127.0.0.1", 50000));
    datagram.attribute(0x0020, XorAddressValue("10.1.2.3", 40000));
    datagram.attribute(0x0012, XorAddressValue("192.0.2.1", 0x1388));
    // This address is written without XOR. Its value is not read back, but its family is checked
    // further down.
    datagram.attribute(0x8023, {0, 1, 0x0D, 0x96, 10, 0, 0, 1});
    Parsed parsed(datagram.bytes);
    ASSERT_TRUE(parsed.ok);
    EXPECT_EQ(AddrText(parsed.message.getXorRelayedAddress().value), "127.0.0.1:50000");
    EXPECT_EQ(AddrText(parsed.message.getXorMappedAddress().value), "10.1.2.3:40000");
    EXPECT_EQ(AddrText(parsed.message.getXorPeerAddress().value), "192.0.2.1:5000");

    for (uint16_t type : {uint16_t(0x0012), uint16_t(0x0016), uint16_t(0x0020)}) {
        // The first value has the right length and a family of 2; the second has family 1 but ends
        // before the address. Either one refuses the message.
        EXPECT_FALSE(Parsed(Datagram(0x0103).attribute(type, XorAddressValue("1.2.3.4", 1, 2)).bytes).ok) << type;
        EXPECT_FALSE(Parsed(Datagram(0x0103).attribute(type, {0, 1, 0, 0}).bytes).ok) << type;
    }
    EXPECT_FALSE(Parsed(Datagram(0x0103).attribute(0x8023, {0, 2, 0, 1, 1, 2, 3, 4}).bytes).ok);
    // MAPPED-ADDRESS is not one the client needs: skipped, even with family 2.
    EXPECT_TRUE(Parsed(Datagram(0x0103).attribute(0x0001, {0, 2, 0, 1, 1, 2, 3, 4}).bytes).ok);
}

TEST(StunMessage, DataIndication) {
    Datagram datagram(0x0017);
    datagram.attribute(0x0012, XorAddressValue("127.0.0.1", 4000));
    datagram.attribute(0x0013, {9, 8, 7, 6, 5});
    Parsed parsed(datagram.bytes);
    ASSERT_TRUE(parsed.ok);
    EXPECT_EQ(parsed.message.getClass(), uint32_t(LK_STUN_INDICATION));
    EXPECT_EQ(parsed.message.getMethod(), uint32_t(LK_STUN_DATA));
    ASSERT_EQ(parsed.message.getData().value.length, 5u);
    EXPECT_EQ(ToHex(parsed.message.getData().value.buffer, 5), "0908070605");

    // Empty, or not shorter than the buffer: refused.
    EXPECT_FALSE(Parsed(Datagram(0x0017).attribute(0x0013, {}).bytes).ok);
    EXPECT_TRUE(Parsed(Datagram(0x0017).attribute(0x0013, Bytes(kDataCapacity - 1, 1)).bytes).ok);
    EXPECT_FALSE(Parsed(Datagram(0x0017).attribute(0x0013, Bytes(kDataCapacity, 1)).bytes).ok);
    lkStunMessage noBuffer(nullptr, 0);
    const Bytes one = Datagram(0x0017).attribute(0x0013, {1}).bytes;
    EXPECT_FALSE(noBuffer.parse(one.data(), uint32_t(one.size()), "u", "p", "r"));
}

TEST(StunMessage, OtherAttributeRules) {
    // The first byte is the IP protocol: 17, UDP, passes and 6, TCP, does not.
    EXPECT_TRUE(Parsed(Datagram(0x0103).attribute(0x0019, {17, 0, 0, 0}).bytes).ok);
    EXPECT_FALSE(Parsed(Datagram(0x0103).attribute(0x0019, {6, 0, 0, 0}).bytes).ok);
    EXPECT_TRUE(Parsed(Datagram(0x0103).attribute(0x8028, {1, 2, 3, 4}).bytes).ok);
    // Known attributes are checked for size even when their content is not used, here a
    // FINGERPRINT of 2 bytes and then a LIFETIME of 2.
    EXPECT_FALSE(Parsed(Datagram(0x0103).attribute(0x8028, {1, 2}).bytes).ok);
    EXPECT_FALSE(Parsed(Datagram(0x0103).attribute(0x000D, {1, 2}).bytes).ok);
    // An unfamiliar type such as 0x7777 is passed over and does not fail the message. For
    // UNKNOWN-ATTRIBUTES only its presence is checked here, not the listed types.
    Parsed unknown(Datagram(0x0113).attribute(0x000A, {0, 1, 0, 2}).attribute(0x7777, {1}).bytes);
    ASSERT_TRUE(unknown.ok);
    EXPECT_TRUE(unknown.message.getUnknownAttributes().isPresent());
    // USERNAME and CHANNEL-NUMBER are skipped, so their slots stay absent.
    Parsed skipped(Datagram(0x0109).text(0x0006, "user").attribute(0x000C, {0x40, 0, 0, 0}).bytes);
    ASSERT_TRUE(skipped.ok);
    EXPECT_FALSE(skipped.message.getUserName().isPresent());
    EXPECT_FALSE(skipped.message.getChannelNumber().isPresent());
}

// Because the first occurrence wins, parse() has to clear the slots before it walks. Otherwise
// "one" from the earlier datagram would hold the REALM slot and "two" would be skipped as a
// repeat.
TEST(StunMessage, ParseStartsFromEmptySlots) {
    uint8_t data[16];
    lkStunMessage message(data, sizeof(data));
    const Bytes first = Datagram(0x0113).text(0x0014, "one").bytes;
    const Bytes second = Datagram(0x0113).text(0x0014, "two").bytes;
    ASSERT_TRUE(message.parse(first.data(), uint32_t(first.size()), "u", "p", "r"));
    ASSERT_TRUE(message.parse(second.data(), uint32_t(second.size()), "u", "p", "r"));
    EXPECT_STREQ(message.getRealm().value.text, "two");
}

TEST(StunMessage, OwnMessagesParseBack) {
    // A success response built with the setters parses back to the same slots.
    uint8_t data[16];
    // A response is used because the parser refuses requests. The credentials given to
    // setIntegrity() are the defaults of Parsed, so the tag written here can be verified there.
    lkStunMessage message(data, sizeof(data));
    message.setHeader(LK_STUN_SUCCESS_RESPONSE, LK_STUN_REFRESH, 0xAABBCCDDEEFF0011ull);
    message.setRealm("realm");
    message.setLifetime(300);
    message.setXorPeerAddress(Addr("198.51.100.7:3478"));
    message.setIntegrity("user", "pass", "realm");
    const Bytes bytes = Serialize(message);
    Parsed parsed(bytes);
    ASSERT_TRUE(parsed.ok);
    EXPECT_TRUE(parsed.message.isIntegrityVerified());
    EXPECT_TRUE(parsed.message.isTransaction(0xAABBCCDDEEFF0011ull));
    EXPECT_EQ(parsed.message.getLifetime().value, 300u);
    EXPECT_EQ(AddrText(parsed.message.getXorPeerAddress().value), "198.51.100.7:3478");
}

// --- the relay's digests ---

TEST(RelayHash, Sha1KnownAnswersAndLengths) {
    lkHashSha1 sha1;
    uint8_t out[64];
    // The length is the room available on the way in and the bytes written on the way out. 20 is
    // enough; 19 fails and is left as it was.
    uint32_t length = 64;
    ASSERT_TRUE(sha1.hash("abc", 3, out, length));
    EXPECT_EQ(length, 20u);
    EXPECT_EQ(ToHex(out, 20), "a9993e364706816aba3e25717850c26c9cd0d89d");
    length = 20;
    ASSERT_TRUE(sha1.hash("", 0, out, length));
    EXPECT_EQ(ToHex(out, 20), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    length = 19;
    EXPECT_FALSE(sha1.hash("abc", 3, out, length));
    EXPECT_EQ(length, 19u);
    // Deletes through the base pointer, which is well defined only while lkHash has a virtual
    // destructor.
    lkHash* base = new lkHashSha1();
    delete base;
}

// RFC 2202 HMAC-SHA1 cases, fed in two halves.
TEST(RelayHash, HmacKnownAnswers) {
    struct Case {
        Bytes key;
        Bytes data;
        std::string tag;
    };
    const std::string jefe = "what do ya want for nothing?";
    // The cases vary the key length: 20 bytes, 4 bytes, and 80 bytes. The last is longer than
    // SHA-1's 64-byte block, so HMAC has to hash the key before using it.
    const Case cases[] = {
        {Bytes(20, 0x0b), {'H', 'i', ' ', 'T', 'h', 'e', 'r', 'e'}, "b617318655057264e28bc0b6fb378c8ef146be00"},
        {{'J', 'e', 'f', 'e'}, Bytes(jefe.begin(), jefe.end()), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {Bytes(20, 0xaa), Bytes(50, 0xdd), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
        {Bytes(80, 0xaa),
         Bytes({'T', 'e', 's', 't', ' ', 'U', 's', 'i', 'n', 'g', ' ', 'L', 'a', 'r', 'g', 'e', 'r', ' ', 'T', 'h', 'a',
                'n', ' ', 'B', 'l', 'o', 'c', 'k', '-', 'S', 'i', 'z', 'e', ' ', 'K', 'e', 'y', ' ', '-', ' ', 'H', 'a',
                's', 'h', ' ', 'K', 'e', 'y', ' ', 'F', 'i', 'r', 's', 't'}),
         "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
    };
    for (const Case& c : cases) {
        lkMessageRelayHmac hmac(c.key.data(), uint32_t(c.key.size()));
        EXPECT_TRUE(hmac.isOpen());
        // Feeding the data in two calls shows that the state carries over between them and that
        // the split does not affect the tag.
        const uint32_t half = uint32_t(c.data.size() / 2);
        ASSERT_TRUE(hmac.process(c.data.data(), half));
        ASSERT_TRUE(hmac.process(c.data.data() + half, uint32_t(c.data.size()) - half));
        uint8_t tag[32];
        uint32_t length = sizeof(tag);
        ASSERT_TRUE(hmac.getData(tag, length));
        EXPECT_EQ(length, 20u);
        EXPECT_EQ(ToHex(tag, 20), c.tag);
        // Taken once: the object is closed.
        EXPECT_FALSE(hmac.isOpen());
        EXPECT_FALSE(hmac.process("x", 1));
        length = 20;
        EXPECT_FALSE(hmac.getData(tag, length));
    }
}

TEST(RelayHash, HmacShortTagAndOneShotForm) {
    const Bytes key(16, 0x42);
    const std::string data = "The quick brown fox";
    uint8_t full[20];
    ASSERT_TRUE(hmacSha1Key16(data.data(), uint32_t(data.size()), key.data(), full));
    // The same as the foundation's HMAC over the same 16-byte key.
    lkHMacSHA1 reference(key.data(), 16);
    ASSERT_TRUE(reference.process(data.data(), uint32_t(data.size())));
    uint8_t expected[20];
    uint32_t expectedLength = 20;
    ASSERT_TRUE(reference.getData(expected, expectedLength));
    EXPECT_EQ(ToHex(full, 20), ToHex(expected, 20));

    lkMessageRelayHmac hmac(key.data(), 16);
    ASSERT_TRUE(hmac.process(data.data(), uint32_t(data.size())));
    // Room for 8 bytes gives the first 8 bytes of the tag and succeeds, unlike lkHashSha1, which
    // refuses a short output.
    uint8_t part[8];
    uint32_t length = sizeof(part);
    ASSERT_TRUE(hmac.getData(part, length));
    EXPECT_EQ(length, 8u);
    EXPECT_EQ(ToHex(part, 8), ToHex(full, 8));

    // A null pointer in any position is refused, including null data with length 0.
    EXPECT_FALSE(hmacSha1Key16(nullptr, 0, key.data(), full));
    EXPECT_FALSE(hmacSha1Key16(data.data(), 1, nullptr, full));
    EXPECT_FALSE(hmacSha1Key16(data.data(), 1, key.data(), nullptr));
}

TEST(RelayHash, RefusedKeyLeavesTheHmacClosed) {
    // The library takes no empty key.
    lkMessageRelayHmac hmac("", 0);
    // The constructor cannot return an error, so isOpen() is the way to learn that the key was
    // refused. Later calls then fail and leave the length untouched.
    EXPECT_FALSE(hmac.isOpen());
    EXPECT_FALSE(hmac.process("abc", 3));
    uint8_t tag[20];
    uint32_t length = 20;
    EXPECT_FALSE(hmac.getData(tag, length));
    EXPECT_EQ(length, 20u);
}

TEST(RelayHash, DestroyingAnOpenHmacCloses) {
    const Bytes key(16, 1);
    // Allocated on the heap so that the destructor runs at a known point, with data fed in and no
    // tag taken.
    auto* hmac = new lkMessageRelayHmac(key.data(), 16);
    ASSERT_TRUE(hmac->isOpen());
    ASSERT_TRUE(hmac->process("abc", 3));
    delete hmac;  // the sanitizer builds check that nothing is left behind
    lkMessageRelayHmac taken(key.data(), 16);
    uint8_t tag[20];
    uint32_t length = 20;
    // A tag may be taken before any data is processed, and taking it closes the object as usual.
    ASSERT_TRUE(taken.getData(tag, length));
    EXPECT_FALSE(taken.isOpen());
}

// RFC 1321 test suite.
TEST(RelayHash, Md5KnownAnswers) {
    struct Case {
        std::string message;
        std::string digest;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases) {
        lkMD5Digest md5;
        ASSERT_TRUE(md5.isOk());
        // For the empty and one-letter messages half is 0, so processing zero bytes has to
        // succeed. The 80-digit message runs past MD5's 64-byte block in its second half.
        const uint32_t half = uint32_t(c.message.size() / 2);
        ASSERT_TRUE(md5.process(c.message.data(), half));
        ASSERT_TRUE(md5.process(c.message.data() + half, uint32_t(c.message.size()) - half));
        uint8_t digest[16];
        ASSERT_TRUE(md5.finish(digest));
        EXPECT_EQ(ToHex(digest, 16), c.digest);
        // A digest can be finished only once. start() opens the object again, and the digest of
        // the empty message that follows shows that nothing of the old input is left.
        EXPECT_FALSE(md5.finish(digest));
        ASSERT_TRUE(md5.start());
        ASSERT_TRUE(md5.finish(digest));
        EXPECT_EQ(ToHex(digest, 16), "d41d8cd98f00b204e9800998ecf8427e");
    }
    lkMD5Digest md5;
    EXPECT_FALSE(md5.process(nullptr, 3));
    EXPECT_FALSE(md5.finish(nullptr));
}

// --- a real TURN server ---

class UdpPeer {
public:
    uint16_t port() const { return m_socket.port(); }

    // Sends to a loopback port given in host byte order. It returns void because ASSERT_EQ needs
    // that.
    void sendTo(const Bytes& bytes, uint16_t port) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)),
                  ssize_t(bytes.size()));
    }

    // The next datagram within two seconds; empty when none came.
    Bytes receive(uint16_t* fromPort = nullptr) {
        pollfd entry{m_fd, POLLIN, 0};
        // poll() returns 0 on a timeout and -1 on an error, and both give an empty result. In
        // those cases fromPort is not written, so the caller should set it beforehand.
        if (poll(&entry, 1, 2000) != 1) return {};
        Bytes bytes(2048);
        sockaddr_in from{};
        socklen_t length = sizeof(from);
        const ssize_t n = recvfrom(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
        bytes.resize(n < 0 ? 0 : size_t(n));
        if (fromPort) *fromPort = ntohs(from.sin_port);
        return bytes;
    }

private:
    nettest::LoopbackUdp m_socket;
    // Members are initialized in the order they are declared, so this has to stay below m_socket,
    // whose handle it reads.
    const int m_fd = m_socket.handle();
};

class StunWithTurnServer : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip or a fatal failure in SetUp() keeps gtest from running the test body, so the body
        // can rely on a started server.
        if (!turntest::TurnServer::isInstalled()) GTEST_SKIP() << "turnserver is not installed";
        ASSERT_TRUE(m_server.start()) << m_server.getError();
    }

    // Sends the message and parses the reply with the given credentials.
    bool exchange(lkStunMessage& request, lkStunMessage& reply, const char* password) {
        uint8_t buffer[lkStunMessage::kMaxRequestSize];
        const int32_t n = request.serialize(buffer, sizeof(buffer));
        EXPECT_GT(n, 0);
        m_client.sendTo(Bytes(buffer, buffer + n), m_server.getPort());
        const Bytes answer = m_client.receive();
        EXPECT_FALSE(answer.empty()) << m_server.readLog();
        m_lastReply = answer;
        const auto& options = m_server.getOptions();
        return reply.parse(answer.data(), uint32_t(answer.size()), options.userName.c_str(), password,
                           options.realm.c_str());
    }

    turntest::TurnServer m_server;
    UdpPeer m_client;
    Bytes m_lastReply;
};

TEST_F(StunWithTurnServer, AllocatePermitSendReceiveRefresh) {
    const auto& options = m_server.getOptions();
    const char* user = options.userName.c_str();
    const char* password = options.password.c_str();
    uint8_t data[kDataCapacity];
    // Request and reply are separate objects, so the request's transaction is still there to
    // compare once the reply has been parsed.
    lkStunMessage request(data, sizeof(data));
    uint8_t replyData[kDataCapacity];
    lkStunMessage reply(replyData, sizeof(replyData));

    // Unauthenticated: 401 with the realm and a nonce.
    request.initAllocate(600);
    ASSERT_TRUE(exchange(request, reply, password));
    EXPECT_TRUE(reply.isTransaction(request.getTransaction()));
    EXPECT_EQ(reply.getClass(), uint32_t(LK_STUN_ERROR_RESPONSE));
    EXPECT_EQ(reply.getMethod(), uint32_t(LK_STUN_ALLOCATE));
    EXPECT_EQ(reply.getErrorCode().value, 401);
    EXPECT_STREQ(reply.getRealm().value.text, options.realm.c_str());
    ASSERT_TRUE(reply.getNonce().isPresent());
    // Copied because reply is parsed into again below, which clears its slots. The later requests
    // all send this same nonce.
    const std::string nonce = reply.getNonce().value.text;
    EXPECT_FALSE(nonce.empty());

    // A wrong password is refused by the server.
    request.initAuthenticatedAllocate(options.realm.c_str(), nonce.c_str(), user, "wrong", 600);
    ASSERT_TRUE(exchange(request, reply, "wrong"));
    EXPECT_EQ(reply.getClass(), uint32_t(LK_STUN_ERROR_RESPONSE));
    EXPECT_EQ(reply.getErrorCode().value, 401);

    request.initAuthenticatedAllocate(options.realm.c_str(), nonce.c_str(), user, password, 600);
    ASSERT_TRUE(exchange(request, reply, password)) << ToHex(m_lastReply);
    EXPECT_EQ(reply.getClass(), uint32_t(LK_STUN_SUCCESS_RESPONSE)) << reply.getErrorCode().value;
    EXPECT_TRUE(reply.isIntegrityVerified());
    ASSERT_TRUE(reply.getXorRelayedAddress().isPresent());
    ASSERT_TRUE(reply.getXorMappedAddress().isPresent());
    // On loopback no address translation lies between client and server, so the server sees the
    // client's own port.
    EXPECT_EQ(reply.getXorMappedAddress().value.getPort(), m_client.port());
    EXPECT_EQ(reply.getLifetime().value, 600u);
    // Also copied before reply is reused; the peer exchange below needs the relayed port.
    const lkAddr relayed = reply.getXorRelayedAddress().value;
    // rfind() with position 0 tests for a prefix. Only the address is fixed, as the server picks
    // the port.
    EXPECT_EQ(AddrText(relayed).rfind("127.0.0.1:", 0), 0u);

    // The same response checked with another password fails as a forgery.
    uint8_t otherData[16];
    lkStunMessage forged(otherData, sizeof(otherData));
    EXPECT_FALSE(forged.parse(m_lastReply.data(), uint32_t(m_lastReply.size()), user, "wrong", options.realm.c_str()));
    EXPECT_EQ(forged.getIntegrityState(), uint32_t(LK_STUN_INTEGRITY_FAILED));

    UdpPeer peer;
    lkInetAddr loopback;
    ASSERT_TRUE(loopback.setFromString("127.0.0.1"));
    // A TURN server drops traffic for peers without a permission, so this must come before the
    // Send indication. The permission covers an IP address with no port.
    request.initCreatePermission(loopback, user, password, options.realm.c_str(), nonce.c_str());
    ASSERT_TRUE(exchange(request, reply, password));
    EXPECT_EQ(reply.getClass(), uint32_t(LK_STUN_SUCCESS_RESPONSE));
    EXPECT_EQ(reply.getMethod(), uint32_t(LK_STUN_CREATE_PERMISSION));
    EXPECT_TRUE(reply.isIntegrityVerified());

    // Send indication: the peer gets the bytes from the relayed address.
    const uint8_t hello[] = {'h', 'e', 'l', 'l', 'o'};
    // Indications get no response, so this one is not sent through exchange(), which would wait
    // for a reply. Delivery is observed at the peer instead.
    request.initSendIndication(hello, sizeof(hello), lkAddr(loopback, peer.port()));
    uint8_t buffer[lkStunMessage::kMaxRequestSize];
    const int32_t n = request.serialize(buffer, sizeof(buffer));
    ASSERT_GT(n, 0);
    m_client.sendTo(Bytes(buffer, buffer + n), m_server.getPort());
    uint16_t from = 0;
    EXPECT_EQ(peer.receive(&from), Bytes(hello, hello + sizeof(hello)));
    EXPECT_EQ(from, relayed.getPort());

    // The peer's answer comes back as a Data indication.
    peer.sendTo({'w', 'o', 'r', 'l', 'd', '!'}, relayed.getPort());
    const Bytes indication = m_client.receive();
    ASSERT_FALSE(indication.empty());
    ASSERT_TRUE(reply.parse(indication.data(), uint32_t(indication.size()), user, password, options.realm.c_str()));
    EXPECT_EQ(reply.getClass(), uint32_t(LK_STUN_INDICATION));
    EXPECT_EQ(reply.getMethod(), uint32_t(LK_STUN_DATA));
    EXPECT_EQ(reply.getXorPeerAddress().value.getPort(), peer.port());
    // Asserted before the buffer is read, so the next line does not take six bytes that did not
    // arrive. The length is passed to the string because the data is raw bytes, not a text with an
    // ending zero.
    ASSERT_EQ(reply.getData().value.length, 6u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(reply.getData().value.buffer), 6), "world!");

    // Refresh with lifetime 0 ends the allocation.
    request.initRefresh(user, password, options.realm.c_str(), nonce.c_str(), 0);
    // The reply must still carry a valid tag and report a lifetime of 0, which confirms that the
    // server released the allocation.
    ASSERT_TRUE(exchange(request, reply, password));
    EXPECT_EQ(reply.getClass(), uint32_t(LK_STUN_SUCCESS_RESPONSE));
    EXPECT_EQ(reply.getMethod(), uint32_t(LK_STUN_REFRESH));
    EXPECT_TRUE(reply.isIntegrityVerified());
    EXPECT_EQ(reply.getLifetime().value, 0u);
}

}  // namespace
