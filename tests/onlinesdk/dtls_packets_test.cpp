// The game socket's secure-association packets: every kind written and read
// byte for byte, every length limit, the cookie MAC and the protected form
// of Data packets checked against the cipher, hash and HMAC themselves.
#include "online/sdk/foundation/lk_common_addr.h"
#include "online/sdk/foundation/lk_crypto.h"
#include "online/sdk/foundation/lk_ecc.h"
#include "online/sdk/net/secure/lk_dtls_packets.h"
#include "tests/onlinesdk/net_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using nettest::Bytes;
using nettest::Hex;
using nettest::ToHex;

// Fills the eight bytes with a run that starts at first: Id(1) is 01 to 08 and Id(9) is 09 to 10
// in hex. The run makes an id easy to find in the expected byte strings and shows any reordering.
lkSecurityId Id(uint8_t first) {
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = uint8_t(first + i);
    return lkSecurityId(bytes);
}

// Serialises in two passes. The null buffer only counts, then the packet is written into a buffer
// of exactly that size, so a count that disagrees with the real write shows as a failed write or a
// different end. The checks are EXPECT because gtest's ASSERT cannot be used in a function that
// returns a value.
Bytes Write(const lkDTLSHeader& packet) {
    uint32_t size = 0;
    EXPECT_TRUE(packet.serialize(nullptr, 0, 0, &size));
    Bytes out(size);
    uint32_t end = 0;
    EXPECT_TRUE(packet.serialize(out.data(), size, 0, &end));
    EXPECT_EQ(end, size);
    return out;
}

// The five tags have two equal bytes each, so byte order shows only in the other fields: 0xA1B2
// travels as b2 a1, the timestamp as 04 03 02 01, and port 8080 (0x1F90) as 90 1f, while the IP
// address keeps its written order. The MAC stays zero until signCookie is called.
lkDTLSInitAck SampleInitAck() {
    return lkDTLSInitAck(0xA1B2, 0x1111, 0x2222, 0x3333, 0x4444, 0x5555, 0x01020304, lkAddr("10.0.0.1:8080"), Id(1));
}

// One kind: a sample packet, its bytes, a fresh object to read into, and
// what the read object must show.
struct Kind {
    const char* name;
    // Makes a new packet on each call, so a loop can ask for as many as it needs without one read
    // or write affecting the next.
    std::function<std::unique_ptr<lkDTLSHeader>()> sample;
    std::function<std::unique_ptr<lkDTLSHeader>()> fresh;
    std::string hex;
    // Takes the base type and casts down, which holds only because fresh in the same row makes
    // that very type. Keep the two in step when adding a kind.
    std::function<void(const lkDTLSHeader&)> check;
};

// The cookie echo is not in this table because it carries the public key of a newly generated key,
// so its bytes cannot be written down beforehand. It has its own test below.
std::vector<Kind> Kinds() {
    std::string key;
    for (int i = 0; i < 100; ++i) key += ToHex(Bytes{uint8_t(0x80 + i)});
    return {
        {"Init", [] { return std::make_unique<lkDTLSInit>(0x1234, Id(1)); },
         [] { return std::make_unique<lkDTLSInit>(); }, "01 02 0000 0000 3412 0102030405060708",
         [](const lkDTLSHeader& h) {
             auto& p = static_cast<const lkDTLSInit&>(h);
             EXPECT_EQ(p.getInitTag(), 0x1234);
             EXPECT_EQ(p.getSecId(), Id(1));
         }},
        {"InitAck", [] { return std::make_unique<lkDTLSInitAck>(SampleInitAck()); },
         [] { return std::make_unique<lkDTLSInitAck>(); },
         "02 02 b2a1 0000 04030201 00000000000000000000000000000000 1111 2222 3333 4444 5555 0a000001 901f "
         "0102030405060708",
         [](const lkDTLSHeader& h) {
             auto& p = static_cast<const lkDTLSInitAck&>(h);
             EXPECT_EQ(p.getTimestamp(), 0x01020304u);
             EXPECT_EQ(p.getInitTag(), 0x1111);
             EXPECT_EQ(p.getCookieLocalTag(), 0x2222);
             EXPECT_EQ(p.getCookiePeerTag(), 0x3333);
             EXPECT_EQ(p.getLocalTieTag(), 0x4444);
             EXPECT_EQ(p.getPeerTieTag(), 0x5555);
             EXPECT_EQ(p.getAddress(), lkAddr("10.0.0.1:8080"));
             EXPECT_EQ(p.getSecId(), Id(1));
         }},
        {"CookieAck",
         [] {
             uint8_t k[100];
             for (int i = 0; i < 100; ++i) k[i] = uint8_t(0x80 + i);
             return std::make_unique<lkDTLSCookieAck>(0x0102, k, Id(9));
         },
         [] { return std::make_unique<lkDTLSCookieAck>(); }, "04 02 0201 0000" + key + "090a0b0c0d0e0f10",
         [](const lkDTLSHeader& h) {
             auto& p = static_cast<const lkDTLSCookieAck&>(h);
             for (int i = 0; i < 100; ++i) EXPECT_EQ(p.getPublicKey()[i], uint8_t(0x80 + i));
             EXPECT_EQ(p.getSecId(), Id(9));
         }},
        {"Error", [] { return std::make_unique<lkDTLSError>(0xBEEF, lkDTLSError::kNoKey, Id(3)); },
         [] { return std::make_unique<lkDTLSError>(); }, "05 02 efbe 0000 00 030405060708090a",
         [](const lkDTLSHeader& h) {
             auto& p = static_cast<const lkDTLSError&>(h);
             // The sent type is 0 and a new lkDTLSError starts at 1, so seeing 0 here proves that
             // the field was read from the bytes.
             EXPECT_EQ(p.getErrorType(), 0u);
             EXPECT_EQ(p.getSecId(), Id(3));
         }},
        {"Data", [] { return std::make_unique<lkDTLSData>(0x7766, 0x5544); },
         [] { return std::make_unique<lkDTLSData>(); }, "06 02 6677 4455 0000000000000000",
         [](const lkDTLSHeader&) {}},
    };
}

TEST(DTLSPackets, EveryKindWritesItsBytesAndReadsBackItsFields) {
    // One byte each for type and version, two each for vtag and seq.
    EXPECT_EQ(lkDTLSHeader::getHeaderSize(), 6u);
    for (const Kind& kind : Kinds()) {
        SCOPED_TRACE(kind.name);
        auto packet = kind.sample();
        const Bytes bytes = Write(*packet);
        // Compared with the literal bytes before anything is read back, so a writer and a reader
        // that share the same wrong layout still fail. Passing the text through Hex and ToHex
        // drops the spacing used in the table.
        EXPECT_EQ(ToHex(bytes), ToHex(Hex(kind.hex)));

        auto read = kind.fresh();
        uint32_t end = 0;
        ASSERT_TRUE(read->deserialize(bytes.data(), uint32_t(bytes.size()), 0, &end));
        EXPECT_EQ(end, bytes.size());
        EXPECT_EQ(read->getType(), bytes[0]);
        EXPECT_EQ(read->getVersion(), 2);
        EXPECT_EQ(read->getVtag(), packet->getVtag());
        EXPECT_EQ(read->getSeq(), packet->getSeq());
        kind.check(*read);
        // Writing the read object again covers what check does not look at, such as the MAC field
        // of an InitAck or the eight bytes after the header of a Data packet.
        EXPECT_EQ(ToHex(Write(*read)), ToHex(bytes));
    }
}

// Every cut of a packet short of its size fails; one extra byte is
// ignored. A failed field leaves the start offset, a failed common header 0.
TEST(DTLSPackets, EveryShortReadFailsAndExtraBytesAreIgnored) {
    // A start other than 0 separates offsets counted from the buffer's beginning from those
    // counted from the packet's beginning.
    constexpr uint32_t kStart = 3;
    for (const Kind& kind : Kinds()) {
        SCOPED_TRACE(kind.name);
        const Bytes bytes = Write(*kind.sample());
        // Three filler bytes, the packet, then one byte too many. The tail byte is given its own
        // value below.
        Bytes framed(kStart + bytes.size() + 1, 0xEE);
        std::copy(bytes.begin(), bytes.end(), framed.begin() + kStart);
        framed.back() = 0x99;
        for (uint32_t cut = 0; cut < bytes.size(); ++cut) {
            auto read = kind.fresh();
            // A value that no outcome expects, so the check on end passes only if the failing read
            // has set it.
            uint32_t end = 12345;
            // The second argument is the end of the readable data counted from the start of the
            // buffer, not the packet's length, hence kStart + cut.
            EXPECT_FALSE(read->deserialize(framed.data(), kStart + cut, kStart, &end)) << cut;
            // For the 16-byte Init, cuts 0 to 5 break the common header and give 0, while cuts 6
            // to 15 break a later field and give 3.
            EXPECT_EQ(end, cut < 6 ? 0u : kStart) << cut;
        }
        auto read = kind.fresh();
        uint32_t end = 0;
        ASSERT_TRUE(read->deserialize(framed.data(), uint32_t(framed.size()), kStart, &end));
        EXPECT_EQ(end, kStart + bytes.size());
        kind.check(*read);
    }
}

TEST(DTLSPackets, WritingIntoTooSmallABufferFailsAndKeepsTheStartOffset) {
    constexpr uint32_t kStart = 2;
    for (const Kind& kind : Kinds()) {
        SCOPED_TRACE(kind.name);
        auto packet = kind.sample();
        uint32_t size = 0;
        // Counting begins at the start offset as well, so the result is an end position: 18 for
        // the 16-byte Init. Taking kStart off leaves the packet's own size.
        ASSERT_TRUE(packet->serialize(nullptr, 0, kStart, &size));
        size -= kStart;
        for (uint32_t room = 0; room < size; ++room) {
            // The buffer has exactly the room under test, from none at all to one byte short of
            // the packet.
            Bytes buffer(kStart + room, 0xEE);
            uint32_t end = 999;
            EXPECT_FALSE(packet->serialize(buffer.data(), uint32_t(buffer.size()), kStart, &end)) << room;
            // Unlike a read, a write cut inside the common header also leaves the start offset, so
            // a caller can go on from end whichever field did not fit.
            EXPECT_EQ(end, kStart) << room;
        }
        Bytes buffer(kStart + size);
        uint32_t end = 0;
        EXPECT_TRUE(packet->serialize(buffer.data(), uint32_t(buffer.size()), kStart, &end));
        EXPECT_EQ(end, kStart + size);
    }
}

// Each size is the 6-byte header plus the kind's fields: Init 6+2+8 = 16, InitAck 6+4+16+10+6+8 =
// 50, CookieEcho 6+50+37+8+100 = 201, CookieAck 6+100+8 = 114, Error 6+1+8 = 15 and Data 6+8 = 14.
// The echo is built with a null address set and still counts 201, so its address block takes 37
// bytes either way.
TEST(DTLSPackets, CountingWritesGiveEachKindsSize) {
    lkECCKey key;
    ASSERT_TRUE(key.generate());
    const struct {
        const char* name;
        std::unique_ptr<lkDTLSHeader> packet;
        uint32_t size;
    } cases[] = {
        {"header", std::make_unique<lkDTLSHeader>(), 6},
        {"Init", std::make_unique<lkDTLSInit>(), 16},
        {"InitAck", std::make_unique<lkDTLSInitAck>(), 50},
        {"CookieEcho", std::make_unique<lkDTLSCookieEcho>(1, SampleInitAck(), nullptr, key), 201},
        {"CookieAck", std::make_unique<lkDTLSCookieAck>(), 114},
        {"Error", std::make_unique<lkDTLSError>(), 15},
        {"Data", std::make_unique<lkDTLSData>(), 14},
    };
    for (const auto& c : cases) {
        uint32_t end = 0;
        EXPECT_TRUE(c.packet->serialize(nullptr, 0, 0, &end)) << c.name;
        EXPECT_EQ(end, c.size) << c.name;
    }
}

// Type and version are 0 in a packet made for reading, and only a read or a sending constructor
// fills them in. That is why the round trip can trust a 2 in the version it reads.
TEST(DTLSPackets, DefaultsAreThoseOfANewPacket) {
    const lkDTLSInit init;
    EXPECT_EQ(init.getType(), 0);
    EXPECT_EQ(init.getVersion(), 0);
    EXPECT_EQ(init.getInitTag(), 0);
    EXPECT_EQ(init.getSecId(), lkSecurityId());
    const lkDTLSInitAck ack;
    EXPECT_EQ(ack.getTimestamp(), 0u);
    EXPECT_EQ(ToHex(ack.getMac(), 16), std::string(32, '0'));
    EXPECT_FALSE(ack.getAddress().getAddress().isValid());
    EXPECT_EQ(ack.getSecId(), lkSecurityId());
    EXPECT_EQ(lkDTLSCookieAck().getSecId(), lkSecurityId());
    // The starting value 1 differs both from kNoKey, which is 0, and from the 255 left by a read
    // that did not reach the type.
    EXPECT_EQ(lkDTLSError().getErrorType(), 1u);
    // The sending constructors set version 2 and leave seq 0.
    const lkDTLSInit sent(7, Id(1));
    EXPECT_EQ(sent.getType(), LK_DTLS_INIT);
    EXPECT_EQ(sent.getVersion(), 2);
    EXPECT_EQ(sent.getVtag(), 0);
    EXPECT_EQ(sent.getSeq(), 0);
}

// The type is the seventh byte of a 15-byte packet. Lengths 3 and 6 stop before it and give 255.
// Lengths 7 and 14 include it and give the sent 0, although the read still fails because the
// security id is cut. The type can therefore be set while the return value is false.
TEST(DTLSPackets, AnErrorThatDoesNotReadItsTypeShows255) {
    const Bytes bytes = Write(lkDTLSError(0x0102, 0, Id(1)));
    const struct {
        uint32_t length;
        uint32_t type;
    } cases[] = {{3, 255}, {6, 255}, {7, 0}, {14, 0}};
    for (const auto& c : cases) {
        lkDTLSError error;
        uint32_t end = 0;
        EXPECT_FALSE(error.deserialize(bytes.data(), c.length, 0, &end)) << c.length;
        EXPECT_EQ(error.getErrorType(), c.type) << c.length;
    }
}

// The 201 bytes checked here lie as follows: header at 0, the whole InitAck with its own header at
// 6, the address set at 56, the security id at 93 and the public key from 101 to the end.
TEST(DTLSPackets, ACookieEchoCarriesTheInitAckAsItArrived) {
    lkECCKey key;
    ASSERT_TRUE(key.generate());
    lkDynamicHMAC signer(0, "0123456789abcdef", 16);
    lkDTLSInitAck sent = SampleInitAck();
    // Signed before it is written, so the echo has a real MAC to carry and the responder's check
    // further down has something to verify.
    ASSERT_TRUE(sent.signCookie(signer));
    const Bytes ackBytes = Write(sent);
    // The echo is built from this object, read from bytes as an initiator would have it, and not
    // from the one that was signed.
    lkDTLSInitAck arrived;
    uint32_t end = 0;
    ASSERT_TRUE(arrived.deserialize(ackBytes.data(), uint32_t(ackBytes.size()), 0, &end));

    lkArray<lkAddr> locals;
    locals.append(lkAddr("192.168.1.2:3074"));
    lkReference<lkCommonAddr> set(new lkCommonAddr(locals, lkAddr("81.2.3.4:3075"), LK_NAT_MODERATE));
    const lkDTLSCookieEcho echo(0x4321, arrived, set, key);
    const Bytes bytes = Write(echo);
    ASSERT_EQ(bytes.size(), 201u);
    EXPECT_EQ(ToHex(Bytes(bytes.begin(), bytes.begin() + 6)), "03022143" "0000");
    EXPECT_EQ(ToHex(Bytes(bytes.begin() + 6, bytes.begin() + 56)), ToHex(ackBytes));
    uint8_t fixed[37];
    ASSERT_TRUE(set->serializeBytes(fixed));
    EXPECT_EQ(ToHex(Bytes(bytes.begin() + 56, bytes.begin() + 93)), ToHex(fixed, 37));
    // The constructor was given no id of its own, so these eight bytes come from the InitAck.
    EXPECT_EQ(ToHex(Bytes(bytes.begin() + 93, bytes.begin() + 101)), "0102030405060708");
    uint8_t exported[100];
    uint32_t exportedLength = sizeof(exported);
    ASSERT_TRUE(key.exportPublicKey(exported, exportedLength));
    EXPECT_EQ(ToHex(Bytes(bytes.begin() + 101, bytes.end())), ToHex(exported, 100));

    // The responder reads it and checks the MAC over the same fields.
    lkDTLSCookieEcho read;
    ASSERT_TRUE(read.deserialize(bytes.data(), uint32_t(bytes.size()), 0, &end));
    EXPECT_EQ(ToHex(Write(read.getCookie())), ToHex(ackBytes));
    // A second HMAC object with the same secret, so the check rests on the secret alone and not on
    // state left in the signer.
    lkDynamicHMAC checker(0, "0123456789abcdef", 16);
    EXPECT_TRUE(read.getCookie().verifyCookie(checker));
    EXPECT_EQ(read.getSecId(), Id(1));
    lkReference<lkCommonAddr> carried;
    // The first argument is the reader's own address set. Given the same set that the echo
    // carries, the result counts as loopback; given null below, the same bytes do not.
    ASSERT_TRUE(read.getCommonAddr(set, carried));
    EXPECT_EQ(carried->getHash(), set->getHash());
    EXPECT_TRUE(carried->isLoopback());
    EXPECT_EQ(carried->getLocalAddrCount(), 1u);
    ASSERT_TRUE(read.getCommonAddr(nullptr, carried));
    EXPECT_FALSE(carried->isLoopback());
}

// The MAC is HMAC over timestamp, the five tags and the address in wire
// order; the header, the MAC itself and the security id are outside it.
TEST(DTLSPackets, TheCookieMacCoversTheTimestampTagsAndAddress) {
    const char* secret = "fedcba9876543210";
    lkDTLSInitAck ack = SampleInitAck();
    lkDynamicHMAC signer(0, secret, 16);
    ASSERT_TRUE(ack.signCookie(signer));
    lkDynamicHMAC reference(0, secret, 16);
    // The 20 bytes that go into the MAC: timestamp 4, tags 10, IP address 4 and port 2. The MAC
    // field lies between timestamp and tags on the wire and is left out.
    const Bytes fields = Hex("04030201 1111 2222 3333 4444 5555 0a000001 901f");
    ASSERT_TRUE(reference.process(fields.data(), uint32_t(fields.size())));
    uint8_t expected[16];
    uint32_t length = 16;
    ASSERT_TRUE(reference.getResult(expected, length));
    EXPECT_EQ(ToHex(ack.getMac(), 16), ToHex(expected, 16));

    const Bytes bytes = Write(ack);
    for (uint32_t i = 0; i < bytes.size(); ++i) {
        Bytes changed = bytes;
        changed[i] ^= 0x40;
        lkDTLSInitAck read;
        uint32_t end = 0;
        // The read has to succeed at every position, a changed type or version byte included, so
        // that the verdict comes from verifyCookie alone.
        ASSERT_TRUE(read.deserialize(changed.data(), uint32_t(changed.size()), 0, &end));
        lkDynamicHMAC checker(0, secret, 16);
        // Bytes 6 to 9 are the timestamp, 10 to 25 the MAC, 26 to 35 the tags and 36 to 41 the
        // address. The MAC is not part of its own input, but a changed MAC no longer matches the
        // computed one, so its bytes count as covered here. Bytes 0 to 5 and 42 to 49 may change
        // unnoticed.
        const bool covered = i >= 6 && i < 42;
        EXPECT_EQ(read.verifyCookie(checker), !covered) << i;
    }
    lkDynamicHMAC otherKey(0, "another secret!!", 16);
    EXPECT_FALSE(ack.verifyCookie(otherKey));
    lkDynamicHMAC sha1(2, secret, 16);
    EXPECT_FALSE(ack.verifyCookie(sha1));
    // A code with no hash behind it makes signing fail, and the last check shows that the failed
    // call left the earlier MAC in place.
    lkDynamicHMAC none(7, secret, 16);
    EXPECT_FALSE(ack.signCookie(none));
    EXPECT_EQ(ToHex(ack.getMac(), 16), ToHex(expected, 16));
}

// Data packets, against the primitives themselves.
struct Protected {
    uint32_t cipher;
    uint32_t hash;
};

// The cipher takes as many leading bytes as its key length, 16 for the fixture's code 0, while the
// MAC uses all 24.
const uint8_t kKey[24] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};

// Builds what serializeProtected takes: a little-endian count of the bytes to encipher, those
// bytes, then a tail that stays readable. Payload(10, 3) is 0a 00 followed by 13 bytes, 15 in all.
// The step of 7 keeps neighbouring bytes different, so shifted data is noticed.
Bytes Payload(uint16_t clear, uint32_t tail) {
    Bytes p{uint8_t(clear), uint8_t(clear >> 8)};
    for (uint32_t i = 0; i < clear + tail; ++i) p.push_back(uint8_t(0x30 + i * 7));
    return p;
}

class DTLSDataPacket : public testing::Test {
protected:
    // Codes 0 and 0 select AES-128 and SHA-256, which is why 16 key bytes are set.
    DTLSDataPacket() : cypher(0), hash(0) { EXPECT_TRUE(cypher.setKey(kKey, 16)); }

    // Takes the full 32-bit number. The packet object gets only its low 16 bits for the header,
    // and the full number is passed separately because the IV depends on it. A refused payload
    // gives an empty result.
    Bytes seal(uint16_t vtag, uint32_t seq, const Bytes& payload, bool expectOk = true) {
        lkDTLSData data(vtag, uint16_t(seq));
        // Room for the largest case in these tests, 16 + 1264 = 1280 bytes.
        Bytes out(1288);
        uint32_t end = 0;
        const bool ok = data.serializeProtected(out.data(), uint32_t(out.size()), 0, &end, seq, kKey, payload.data(),
                                                uint32_t(payload.size()), cypher, hash);
        EXPECT_EQ(ok, expectOk);
        out.resize(ok ? end : 0);
        return out;
    }
    // ref is the highest sequence number the receiver has seen so far, from which the full number
    // of this packet is worked out. room is the space offered for the opened payload.
    bool open(const Bytes& packet, uint32_t ref, Bytes& out, uint32_t room = 1400) {
        lkDTLSData data;
        out.assign(room, 0xCC);
        // Starts at a value that is not 0, so the check below proves that a failed open resets the
        // length itself.
        uint32_t length = 77;
        uint32_t end = 0;
        const bool ok = data.deserializeProtected(packet.data(), uint32_t(packet.size()), 0, &end, ref, kKey,
                                                  out.data(), room, &length, cypher, hash);
        out.resize(length);
        if (!ok) EXPECT_EQ(length, 0u);
        else EXPECT_EQ(end, packet.size());
        return ok;
    }

    lkDynamicCypher cypher;
    lkDynamicHash hash;
};

TEST_F(DTLSDataPacket, LayoutCipherPaddingAndMacAreThePrimitivesOwn) {
    const struct {
        uint16_t clear;
        uint32_t tail;
        uint32_t cipherBytes;
    } cases[] = {{0, 0, 0}, {0, 9, 0}, {1, 0, 16}, {16, 3, 16}, {17, 0, 32}, {31, 40, 32}, {1253, 0, 1264}};
    // The clear part is rounded up to whole 16-byte blocks: 17 needs 32, 1253 needs 1264, and 0
    // needs no block at all, in which case the packet is the 16 fixed bytes plus the tail.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.clear << "+" << c.tail);
        const Bytes payload = Payload(c.clear, c.tail);
        // The upper half of the number is not zero. The header shows only 45 23, while the IV
        // input below has all four bytes, 45 23 01 00.
        const Bytes packet = seal(0xA55A, 0x00012345, payload);
        ASSERT_EQ(packet.size(), 16 + c.cipherBytes + c.tail);
        EXPECT_EQ(ToHex(Bytes(packet.begin(), packet.begin() + 6)), "0602" "5aa5" "4523");
        // The clear length travels unenciphered after the MAC, because the receiver needs it to
        // tell cipher blocks from tail.
        EXPECT_EQ(packet[14] | packet[15] << 8, c.clear);

        // IV: SHA-256 of the full number and the tag, little-endian.
        const Bytes ivInput = Hex("45230100 5aa5");
        uint8_t digest[32];
        uint32_t digestLength = 32;
        ASSERT_TRUE(hash.hash(ivInput.data(), 6, digest, digestLength));
        Bytes plain(c.cipherBytes);
        if (c.cipherBytes) {
            // The digest has 32 bytes, of which AES uses the first 16 as its IV.
            ASSERT_TRUE(cypher.decrypt(digest, packet.data() + 16, plain.data(), c.cipherBytes));
        }
        EXPECT_EQ(ToHex(Bytes(plain.begin(), plain.begin() + c.clear)),
                  ToHex(Bytes(payload.begin() + 2, payload.begin() + 2 + c.clear)));
        // Each padding byte is 0x01 however many there are, so the padding does not tell its own
        // length. Only the count at bytes 14 and 15 does.
        for (uint32_t i = c.clear; i < c.cipherBytes; ++i) EXPECT_EQ(plain[i], 0x01) << i;
        EXPECT_EQ(ToHex(Bytes(packet.end() - c.tail, packet.end())), ToHex(Bytes(payload.end() - c.tail, payload.end())));

        // MAC: HMAC-SHA256 under all 24 key bytes over the header and
        // everything after the MAC field.
        lkDynamicHMAC hmac(0, kKey, 24);
        ASSERT_TRUE(hmac.process(packet.data(), 6));
        // Starting at 14 skips the eight MAC bytes at 6 but takes in the clear length, the cipher
        // blocks and the tail.
        ASSERT_TRUE(hmac.process(packet.data() + 14, uint32_t(packet.size() - 14)));
        uint8_t mac[8];
        // Asks for 8 bytes of the HMAC, the width of the field in the packet.
        uint32_t macLength = 8;
        ASSERT_TRUE(hmac.getResult(mac, macLength));
        EXPECT_EQ(ToHex(Bytes(packet.begin() + 6, packet.begin() + 14)), ToHex(mac, 8));

        Bytes out;
        ASSERT_TRUE(open(packet, 0x00012344, out));
        EXPECT_EQ(ToHex(out), ToHex(payload));
    }
}

TEST_F(DTLSDataPacket, ChangingAnyByteFailsTheMac) {
    // 20 clear bytes take two blocks, so the packet has 16 + 32 + 11 = 59 bytes and the loop
    // passes through header, MAC, length, cipher blocks and tail.
    const Bytes packet = seal(0x1234, 7, Payload(20, 11));
    Bytes out;
    // The unchanged packet has to open first. Otherwise the failures below could have another
    // cause.
    ASSERT_TRUE(open(packet, 6, out));
    for (size_t i = 0; i < packet.size(); ++i) {
        Bytes changed = packet;
        changed[i] ^= 0x01;
        EXPECT_FALSE(open(changed, 6, out)) << i;
    }
}

TEST_F(DTLSDataPacket, TheReceiverExtendsTheSequenceFromItsHighest) {
    // Full number 65536 travels as seq 0; a receiver at 65535 takes it back.
    const Bytes payload = Payload(40, 2);
    const Bytes packet = seal(9, 65536, payload);
    EXPECT_EQ(packet[4] | packet[5] << 8, 0);
    Bytes out;
    ASSERT_TRUE(open(packet, 65535, out));
    EXPECT_EQ(ToHex(out), ToHex(payload));
    // A receiver that takes it as number 0 has the wrong IV: the MAC holds
    // (it covers the wire bytes) but the first block deciphers to other bytes.
    ASSERT_TRUE(open(packet, 0xFFFFFFFFu, out));
    // Offsets 2 to 18 are the first block behind the two length bytes. Only that block depends on
    // the IV, so everything from 18 on still comes out right.
    EXPECT_NE(ToHex(Bytes(out.begin() + 2, out.begin() + 18)), ToHex(Bytes(payload.begin() + 2, payload.begin() + 18)));
    EXPECT_EQ(ToHex(Bytes(out.begin() + 18, out.end())), ToHex(Bytes(payload.begin() + 18, payload.end())));
}

TEST_F(DTLSDataPacket, BadPayloadsAndShortBuffersAreRefused) {
    lkDTLSData data(1, 1);
    uint8_t out[64];
    uint32_t end = 5;
    const Bytes tooLong = Hex("0400 010203");  // L = 4 with 3 bytes
    EXPECT_FALSE(data.serializeProtected(out, sizeof(out), 5, &end, 1, kKey, tooLong.data(), 5, cypher, hash));
    EXPECT_EQ(end, 5u);
    const Bytes one = Hex("00");
    // A single byte cannot hold the two-byte clear length.
    EXPECT_FALSE(data.serializeProtected(out, sizeof(out), 5, &end, 1, kKey, one.data(), 1, cypher, hash));
    EXPECT_EQ(end, 5u);
    // 16 + 16 + 3 bytes need 35 bytes of room.
    const Bytes payload = Payload(10, 3);
    EXPECT_FALSE(data.serializeProtected(out, 34, 0, &end, 1, kKey, payload.data(), 15, cypher, hash));
    EXPECT_EQ(end, 0u);
    EXPECT_TRUE(data.serializeProtected(out, 35, 0, &end, 1, kKey, payload.data(), 15, cypher, hash));
    EXPECT_EQ(end, 35u);

    // A reader needs the payload plus one block; the padded part must fit.
    const Bytes packet(out, out + 35);
    Bytes opened;
    // The payload is 15 bytes long (2 + 10 + 3), yet 30 bytes of room are refused and 31 accepted,
    // so callers must offer a block more than they will get back.
    EXPECT_FALSE(open(packet, 0, opened, 15 + 16 - 1));
    EXPECT_TRUE(open(packet, 0, opened, 15 + 16));
    // Below 32 bytes either the 16 fixed bytes or the one cipher block is incomplete.
    for (uint32_t cut = 0; cut < 32; ++cut) EXPECT_FALSE(open(Bytes(packet.begin(), packet.begin() + cut), 0, opened)) << cut;
}

TEST(DTLSDataCodes, OtherCipherAndHashCodesProtectAndUnusableOnesRefuse) {
    const struct {
        uint32_t cipher;
        uint32_t hash;
        bool works;
        uint32_t length;  // of a 10-byte clear part with 2 tail bytes
    } cases[] = {
        {0, 2, true, 16 + 16 + 2},  // AES-128, SHA-1
        {1, 0, true, 16 + 16 + 2},  // AES-192
        {3, 0, true, 16 + 16 + 2},  // triple DES: blocks of 8
        {3, 2, true, 16 + 16 + 2},
        {0, 1, false, 0},  // Tiger has no HMAC
        {0, 3, false, 0},  // nor has MD5
        {9, 0, false, 0},  // no cipher
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cipher << "/" << c.hash);
        lkDynamicCypher cypher(c.cipher);
        lkDynamicHash hash(c.hash);
        // The key length is 0 for a code without a cipher, so code 9 reaches serializeProtected
        // with no key set and has to be refused there.
        const uint32_t keyLength = lkCipherKeyLength(c.cipher);
        if (keyLength) {
            ASSERT_TRUE(cypher.setKey(kKey, keyLength));
        }
        // Ten clear bytes fill 16 with blocks of 8 as well as of 16, so every working row gives
        // the same 34 bytes.
        const Bytes payload = Payload(10, 2);
        lkDTLSData data(3, 4);
        uint8_t packet[64];
        uint32_t end = 0;
        EXPECT_EQ(data.serializeProtected(packet, sizeof(packet), 0, &end, 4, kKey, payload.data(),
                                          uint32_t(payload.size()), cypher, hash),
                  c.works);
        if (!c.works) continue;
        EXPECT_EQ(end, c.length);
        lkDTLSData read;
        uint8_t out[64];
        uint32_t length = 0;
        // end goes in by value as the packet's length and is then overwritten through the pointer.
        // The reference 3 is one below the sent number 4.
        ASSERT_TRUE(read.deserializeProtected(packet, end, 0, &end, 3, kKey, out, sizeof(out), &length, cypher, hash));
        EXPECT_EQ(ToHex(out, length), ToHex(payload));
    }
}

}  // namespace
