// The relay association's packets: their byte layouts, the readers' checks,
// the state cookie's MAC and the sealing of data packets, against bytes
// built independently from the standard primitives.
#include "online/sdk/foundation/lk_crypto.h"
#include "online/sdk/net/relay/lk_relay_assoc_keys.h"
#include "online/sdk/net/relay/lk_relay_assoc_packets.h"
#include "online/sdk/net/relay/lk_relay_hash.h"
#include "tests/onlinesdk/net_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using nettest::Bytes;
using nettest::Hex;

// The bytes after the first count up from the seed, so SessionId() is E2 01 02 03 04 05 06 07 and
// another seed gives an id that differs in each of those seven bytes.
lkMessageRelaySessionId SessionId(uint8_t first = 0xE2, uint8_t seed = 1) {
    lkMessageRelaySessionId id;
    uint8_t* bytes = id.getBytes();
    bytes[0] = first;
    for (uint32_t i = 1; i < lkMessageRelaySessionId::kSize; ++i) bytes[i] = uint8_t(seed + i - 1);
    return id;
}

lkAddr Addr(const char* text) { return lkAddr(text); }

// Serializes through the base class, so one helper serves each packet type. The buffer starts as
// 0xCC rather than zero, so a field that the writer skips shows up in a comparison; the result is
// cut at the end offset the writer reports.
Bytes Write(const lkTurnDTLSHeader& packet) {
    Bytes out(256, 0xCC);
    uint32_t end = 0;
    EXPECT_TRUE(packet.serialize(out.data(), uint32_t(out.size()), 0, end));
    out.resize(end);
    return out;
}

// Each tag has its own value, so two swapped fields cannot go unnoticed. The verification tag and
// the timestamp consist of different bytes, so they also show the byte order. The cookie MAC is
// left unset.
lkTurnDTLSInitAck SampleInitAck() {
    return lkTurnDTLSInitAck(0x99AABBCC, 0x11111111, 0x22222222, 0x33333333, 0x44444444, 0x55555555, 0x0A0B0C0D,
                             Addr("192.168.1.2:3478"), Addr("10.1.2.3:49152"), SessionId(0xE2, 1));
}

// A fixed secret, in place of the process-wide one, lets the cookie's MAC be compared with a
// constant.
const uint8_t kCookieSecret[16] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7,
                                   0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF};

// The key is first, first + 1 and so on. Each call makes a new object, so sealing and opening
// share equal keys but no cipher state.
lkReference<lkMessageRelayAES> Cipher(uint8_t first) {
    uint8_t key[16];
    for (int i = 0; i < 16; ++i) key[i] = uint8_t(first + i);
    lkReference<lkMessageRelayAES> cipher(new lkMessageRelayAES());
    EXPECT_TRUE(cipher->init(key, 16));
    return cipher;
}

struct MacKey {
    uint8_t bytes[16];
    explicit MacKey(uint8_t first) {
        for (int i = 0; i < 16; ++i) bytes[i] = uint8_t(first + i);
    }
};

// Seals payload into a fresh buffer of the given size; empty when refused.
Bytes Seal(uint32_t tag, uint32_t sequence, const Bytes& payload, uint8_t kind = 0xDA, uint32_t bufferSize = 1024) {
    // These are the keys that Open uses too, so what is sealed here can be opened there.
    auto cipher = Cipher(0x00);
    MacKey mac(0x10);
    Bytes out(bufferSize, 0);
    lkTurnDTLSData data(tag, sequence);
    uint32_t end = 0;
    if (!data.serializeEncrypted(out.data(), bufferSize, 0, end, sequence, mac.bytes, payload.data(),
                                 uint32_t(payload.size()), kind, cipher.get())) {
        // A refusal must also reset the end offset to the start, which is 0 here.
        EXPECT_EQ(end, 0u);
        return {};
    }
    out.resize(end);
    return out;
}

struct Opened {
    bool ok = false;
    Bytes payload;
    uint8_t kind = 0;
};

// The default reference 0xFFFFFFFF makes the reader take the sequence number from the header as it
// stands. Length and kind start with junk values, so that a failed read has to clear them.
Opened Open(const Bytes& packet, uint32_t reference = 0xFFFFFFFF, uint32_t capacity = 1024) {
    auto cipher = Cipher(0x00);
    MacKey mac(0x10);
    Bytes output(capacity + 16, 0xEE);
    lkTurnDTLSData data;
    uint32_t end = 0;
    uint32_t length = 0xDEAD;
    Opened result;
    result.kind = 0x77;
    result.ok = data.deserializeDecrypted(packet.data(), uint32_t(packet.size()), 0, end, reference, mac.bytes,
                                          output.data(), capacity, length, result.kind, cipher.get());
    if (result.ok) {
        // On success the reader must have consumed the whole packet.
        EXPECT_EQ(end, packet.size());
        result.payload.assign(output.begin(), output.begin() + length);
    } else {
        // After a refusal nothing may be left that a caller could take for a payload: length, kind
        // and end offset are all 0. Every test that opens a bad packet through this helper checks
        // this as well.
        EXPECT_EQ(length, 0u);
        EXPECT_EQ(result.kind, 0);
        EXPECT_EQ(end, 0u);
    }
    return result;
}

TEST(RelayAssocPackets, EachPacketHasItsSizeAndACountingWriteFindsIt) {
    const lkTurnDTLSInitAck initAck = SampleInitAck();
    struct Case {
        const char* name;
        const lkTurnDTLSHeader* packet;
        uint32_t size;
    };
    const lkTurnDTLSHeader header;
    const lkTurnDTLSInit init(7, SessionId(), Addr("10.0.0.1:5"));
    const lkTurnDTLSCookieEcho echo(3, initAck);
    const lkTurnDTLSCookieAck ack(3, SessionId());
    const lkTurnDTLSError error(3, lkTurnDTLSError::kCodeWrongSession, SessionId());
    const lkTurnDTLSData data(3, 4);
    // The sizes add up from the fields. An init is header 10, tag 4, address 6 and id 8, so 28. An
    // init-ack is header 10, timestamp 4, MAC 8, five tags 20, two addresses 12 and id 8, so 62. A
    // cookie echo wraps that in header 10, id 8 and length 2, so 82.
    const Case cases[] = {{"header", &header, 10}, {"init", &init, 28},   {"init-ack", &initAck, 62},
                          {"cookie-echo", &echo, 82}, {"cookie-ack", &ack, 18}, {"error", &error, 19},
                          {"data without body", &data, 18}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t end = 0;
        // A null buffer makes serialize count instead of write, and the capacity of 0 does not
        // make it fail. The count starts at the given offset, hence 5 plus the size.
        EXPECT_TRUE(c.packet->serialize(nullptr, 0, 5, end));
        EXPECT_EQ(end, 5 + c.size);
        EXPECT_EQ(Write(*c.packet).size(), c.size);
    }
    EXPECT_EQ(lkTurnDTLSHeader::getSerializedSize(), 10u);

    uint32_t end = 0;
    const uint8_t payload[5] = {1, 2, 3, 4, 5};
    // The payload adds only its own bytes, since its length field is already in the 82.
    EXPECT_TRUE(echo.serialize(nullptr, 0, 0, end, payload, 5));
    EXPECT_EQ(end, 87u);
}

TEST(RelayAssocPackets, HandshakePacketsAreLaidOutLittleEndian) {
    const Bytes id = {0xE2, 1, 2, 3, 4, 5, 6, 7};
    auto cat = [](std::initializer_list<Bytes> parts) {
        Bytes out;
        for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };

    const Bytes init = Write(lkTurnDTLSInit(0x0D0C0B0A, SessionId(), Addr("10.0.0.1:5000")));
    // The verification tag is zero in an init. The address keeps its usual byte order, but the
    // port is little-endian: 5000 is 0x1388 and becomes 88 13.
    EXPECT_EQ(init, cat({{0x81, 0xE2, 0, 0, 0, 0, 0, 0, 0, 0}, {0x0A, 0x0B, 0x0C, 0x0D}, {10, 0, 0, 1, 0x88, 0x13}, id}));

    const Bytes initAck = Write(SampleInitAck());
    // The eight zero bytes after the timestamp are the cookie MAC, which the sample leaves unset.
    // The timestamp stands before the MAC and the tags, although the constructor takes it after
    // the tags.
    EXPECT_EQ(initAck, cat({{0x82, 0xE2, 0xCC, 0xBB, 0xAA, 0x99, 0, 0, 0, 0},
                            {0x0D, 0x0C, 0x0B, 0x0A},
                            {0, 0, 0, 0, 0, 0, 0, 0},
                            {0x11, 0x11, 0x11, 0x11, 0x22, 0x22, 0x22, 0x22, 0x33, 0x33, 0x33, 0x33},
                            {0x44, 0x44, 0x44, 0x44, 0x55, 0x55, 0x55, 0x55},
                            {192, 168, 1, 2, 0x96, 0x0D},
                            {10, 1, 2, 3, 0x00, 0xC0},
                            id}));

    const Bytes payload = {0xF0, 0xF1, 0xF2};
    const lkTurnDTLSCookieEcho echo(0x01020304, SampleInitAck());
    Bytes echoBytes(200, 0);
    uint32_t end = 0;
    ASSERT_TRUE(echo.serialize(echoBytes.data(), 200, 0, end, payload.data(), 3));
    echoBytes.resize(end);
    // The echo carries the init-ack whole, with that packet's own header, then repeats the session
    // id and ends with a 16-bit payload length and the payload.
    EXPECT_EQ(echoBytes, cat({{0x83, 0xE2, 0x04, 0x03, 0x02, 0x01, 0, 0, 0, 0}, initAck, id, {3, 0}, payload}));

    EXPECT_EQ(Write(lkTurnDTLSCookieAck(0x01020304, SessionId())),
              cat({{0x84, 0xE2, 0x04, 0x03, 0x02, 0x01, 0, 0, 0, 0}, id}));
    // The error code takes one byte on the wire, so 0x1A0 is cut to 0xA0.
    EXPECT_EQ(Write(lkTurnDTLSError(0x01020304, 0x1A0, SessionId())),
              cat({{0x85, 0xE2, 0x04, 0x03, 0x02, 0x01, 0, 0, 0, 0}, {0xA0}, id}));
}

TEST(RelayAssocPackets, PacketsReadBackWhatWasWritten) {
    const lkTurnDTLSInit init(0x0D0C0B0A, SessionId(0xE2, 9), Addr("10.0.0.1:5000"));
    Bytes bytes = Write(init);
    bytes.push_back(0x55);  // bytes after the last field are ignored
    lkTurnDTLSInit readInit;
    uint32_t end = 0;
    ASSERT_TRUE(readInit.deserialize(bytes.data(), uint32_t(bytes.size()), 0, end));
    EXPECT_EQ(end, 28u);
    EXPECT_EQ(readInit.getType(), 0x81);
    EXPECT_EQ(readInit.getVersion(), 0xE2);
    EXPECT_EQ(readInit.getInitiateTag(), 0x0D0C0B0Au);
    EXPECT_TRUE(readInit.getAddress() == Addr("10.0.0.1:5000"));
    EXPECT_FALSE(readInit.getSessionId() != SessionId(0xE2, 9));

    const lkTurnDTLSInitAck initAck = SampleInitAck();
    bytes = Write(initAck);
    lkTurnDTLSInitAck readAck;
    ASSERT_TRUE(readAck.deserialize(bytes.data(), uint32_t(bytes.size()), 0, end));
    EXPECT_EQ(readAck.getVerificationTag(), 0x99AABBCCu);
    EXPECT_EQ(readAck.getTimestamp(), 0x0A0B0C0Du);
    EXPECT_EQ(readAck.getInitiateTag(), 0x11111111u);
    EXPECT_EQ(readAck.getCookieLocalTag(), 0x22222222u);
    EXPECT_EQ(readAck.getCookiePeerTag(), 0x33333333u);
    EXPECT_EQ(readAck.getLocalTieTag(), 0x44444444u);
    EXPECT_EQ(readAck.getPeerTieTag(), 0x55555555u);
    EXPECT_TRUE(readAck.getFirstAddress() == Addr("192.168.1.2:3478"));
    EXPECT_TRUE(readAck.getSecondAddress() == Addr("10.1.2.3:49152"));
    // Writing the packet again also covers the fields not compared above, the MAC and the session
    // id.
    EXPECT_EQ(Write(readAck), bytes);

    const lkTurnDTLSCookieEcho echo(0x01020304, initAck);
    Bytes echoBytes(200, 0);
    const Bytes payload = {9, 8, 7, 6};
    ASSERT_TRUE(echo.serialize(echoBytes.data(), 200, 0, end, payload.data(), 4));
    lkTurnDTLSCookieEcho readEcho;
    uint8_t got[16] = {};
    uint32_t gotLength = 0;
    ASSERT_TRUE(readEcho.deserialize(echoBytes.data(), end, 0, end, got, sizeof(got), gotLength));
    // 82 bytes of fixed fields and 4 of payload.
    EXPECT_EQ(end, 86u);
    EXPECT_EQ(Bytes(got, got + gotLength), payload);
    EXPECT_EQ(readEcho.getVerificationTag(), 0x01020304u);
    // The inner init-ack must survive byte for byte, because its cookie MAC is computed over these
    // fields.
    EXPECT_EQ(Write(readEcho.getInitAck()), bytes);
    EXPECT_FALSE(readEcho.getSessionId() != initAck.getSessionId());

    bytes = Write(lkTurnDTLSError(5, lkTurnDTLSError::kCodeWrongSession, SessionId(0xE2, 3)));
    lkTurnDTLSError readError;
    // Before any read the object reports kCodeUnset.
    EXPECT_EQ(readError.getErrorCode(), lkTurnDTLSError::kCodeUnset);
    ASSERT_TRUE(readError.deserialize(bytes.data(), uint32_t(bytes.size()), 0, end));
    EXPECT_EQ(readError.getErrorCode(), 0xA0u);
    EXPECT_FALSE(readError.getSessionId() != SessionId(0xE2, 3));

    bytes = Write(lkTurnDTLSCookieAck(5, SessionId(0xE2, 4)));
    lkTurnDTLSCookieAck readCookieAck;
    ASSERT_TRUE(readCookieAck.deserialize(bytes.data(), uint32_t(bytes.size()), 0, end));
    EXPECT_FALSE(readCookieAck.getSessionId() != SessionId(0xE2, 4));
}

TEST(RelayAssocPackets, ReadersRefuseWrongVersionTypeAndShortDatagrams) {
    struct Case {
        const char* name;
        Bytes bytes;
        lkTurnDTLSHeader* reader;
    };
    lkTurnDTLSInit init;
    lkTurnDTLSInitAck initAck;
    lkTurnDTLSCookieAck ack;
    lkTurnDTLSError error;
    const Bytes goodInit = Write(lkTurnDTLSInit(1, SessionId(), Addr("1.2.3.4:5")));
    const Bytes goodAck = Write(lkTurnDTLSCookieAck(1, SessionId()));
    Bytes wrongVersion = goodInit;
    wrongVersion[1] = 0xE3;
    // With the init's type this packet gets past the type check, but its 18 bytes are too few for
    // the 28 of an init.
    Bytes ackAsInit = goodAck;
    ackAsInit[0] = 0x81;
    const Bytes goodError = Write(lkTurnDTLSError(1, 0xA0, SessionId()));
    std::vector<Case> cases = {
        {"init, version E3", wrongVersion, &init},
        {"init read as init-ack", goodInit, &initAck},
        {"init one byte short", Bytes(goodInit.begin(), goodInit.end() - 1), &init},
        {"cookie-ack with the init's type", ackAsInit, &init},
        {"cookie-ack read as error", goodAck, &error},
        {"cookie-ack one byte short", Bytes(goodAck.begin(), goodAck.end() - 1), &ack},
        {"error one byte short", Bytes(goodError.begin(), goodError.end() - 1), &error},
        {"header only", Bytes(goodInit.begin(), goodInit.begin() + 10), &init},
        {"nothing", Bytes(), &ack},
    };
    // The readers are called through the base class, and some serve several cases, so a failed
    // read must not disturb the next one.
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The junk value shows that a refused read sets the end offset back to the start and does
        // not just leave it alone.
        uint32_t end = 77;
        EXPECT_FALSE(c.reader->deserialize(c.bytes.data(), uint32_t(c.bytes.size()), 0, end));
        EXPECT_EQ(end, 0u);
    }
}

TEST(RelayAssocPackets, AnErrorReaderLeavesFFWhenTheCodeIsMissing) {
    // Ten bytes with the error's type form a complete header, so the read fails only at the code
    // that should follow. The code must then be kCodeUnread, not the value of a fresh object.
    const Bytes header = Write(lkTurnDTLSHeader(0x85, 1, 0));
    lkTurnDTLSError error;
    uint32_t end = 0;
    EXPECT_FALSE(error.deserialize(header.data(), uint32_t(header.size()), 0, end));
    EXPECT_EQ(error.getErrorCode(), lkTurnDTLSError::kCodeUnread);
}

TEST(RelayAssocPackets, WritersFailWhenTheBufferIsShortAndRestoreTheOffset) {
    const lkTurnDTLSInitAck initAck = SampleInitAck();
    for (uint32_t size = 0; size < 62 + 4; ++size) {
        // The extra byte keeps data() from being null at size 0, since a null buffer would turn
        // the write into a count.
        Bytes buffer(size + 1, 0);
        uint32_t end = 99;
        // From offset 4 the 62 bytes would end at 66, so the sizes tried here, 0 to 65, are too
        // small. The end offset must come back as 4, not as the place where writing stopped.
        const bool ok = initAck.serialize(buffer.data(), size, 4, end);
        EXPECT_EQ(ok, size >= 66u) << size;
        EXPECT_EQ(end, ok ? 66u : 4u) << size;
    }
    const lkTurnDTLSCookieEcho echo(1, initAck);
    Bytes buffer(90, 0);
    uint32_t end = 5;
    const uint8_t payload[8] = {};
    // The echo needs 82 + 8 = 90 bytes. Unlike a sealed data packet, it may fill its buffer to the
    // last byte.
    EXPECT_FALSE(echo.serialize(buffer.data(), 89, 0, end, payload, 8));
    EXPECT_EQ(end, 0u);
    EXPECT_TRUE(echo.serialize(buffer.data(), 90, 0, end, payload, 8));
    EXPECT_EQ(end, 90u);
}

TEST(RelayAssocPackets, AnInitAckAlwaysReadsFourByteAddresses) {
    // The sender wrote IPv6 addresses; the reader takes the IPv4 form and
    // so reads the first 62 bytes, whatever its object held before.
    const lkAddr v6("[2001:db8::1]:7000");
    ASSERT_EQ(v6.getAddress().getFamily(), LK_AF_INET6);
    const lkTurnDTLSInitAck sent(1, 2, 3, 4, 5, 6, 7, v6, v6, SessionId());
    const Bytes bytes = Write(sent);
    // An IPv6 address with its port takes 18 bytes instead of 6, so two of them add 24.
    ASSERT_EQ(bytes.size(), 62u + 24u);

    lkTurnDTLSInitAck fresh;
    uint32_t end = 0;
    ASSERT_TRUE(fresh.deserialize(bytes.data(), uint32_t(bytes.size()), 0, end));
    EXPECT_EQ(end, 62u);
    EXPECT_EQ(fresh.getFirstAddress().getAddress().getFamily(), LK_AF_INET);
    // The first address is read from bytes 42 to 47, which are the start of the first IPv6
    // address, so its first byte is the 0x20 of 2001. The read succeeds although the addresses are
    // not those that were sent.
    EXPECT_EQ(fresh.getFirstAddress().getAddress().getStorage()[0], 0x20);

    // The copy holds IPv6 addresses before the read; their family must not decide how many bytes
    // are taken.
    lkTurnDTLSInitAck reused = sent;
    ASSERT_TRUE(reused.deserialize(bytes.data(), uint32_t(bytes.size()), 0, end));
    EXPECT_EQ(end, 62u);
    EXPECT_EQ(reused.getSecondAddress().getAddress().getFamily(), LK_AF_INET);
}

TEST(RelayAssocPackets, CookieEchoPayloadMustStayBelowTheCapacity) {
    const lkTurnDTLSCookieEcho echo(1, SampleInitAck());
    struct Case {
        uint16_t payloadLength;
        uint32_t capacity;
        bool accepted;
    };
    // A payload must be shorter than the capacity: 15 bytes go into 16, but 16 do not. An empty
    // payload is the exception and is accepted even with capacity 0.
    const Case cases[] = {{0, 0, true}, {0, 16, true}, {15, 16, true}, {16, 16, false}, {17, 16, false}, {1, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.payloadLength << " into " << c.capacity);
        Bytes payload(c.payloadLength, 0x5A);
        Bytes bytes(200, 0);
        uint32_t end = 0;
        ASSERT_TRUE(echo.serialize(bytes.data(), 200, 0, end, payload.data(), c.payloadLength));
        bytes.resize(end);
        lkTurnDTLSCookieEcho read;
        // One byte more than the stated capacity, so that the pointer is not null when the
        // capacity is 0.
        Bytes out(c.capacity + 1, 0);
        uint32_t length = 0xFFFF;
        uint32_t readEnd = 1;
        EXPECT_EQ(read.deserialize(bytes.data(), uint32_t(bytes.size()), 0, readEnd, out.data(), c.capacity, length),
                  c.accepted);
        EXPECT_EQ(readEnd, c.accepted ? bytes.size() : 0u);
        // A refused read reports length 0, so a caller cannot pick up the stated length of a
        // payload it did not get.
        EXPECT_EQ(length, c.accepted ? c.payloadLength : 0u);
    }
    // A payload that runs past the datagram.
    Bytes bytes(200, 0);
    uint32_t end = 0;
    const uint8_t payload[10] = {};
    ASSERT_TRUE(echo.serialize(bytes.data(), 200, 0, end, payload, 10));
    lkTurnDTLSCookieEcho read;
    uint8_t out[32];
    uint32_t length = 0;
    // The output has ample room for the stated 10 bytes, but the datagram now holds only 9 of
    // them, so the refusal comes from the datagram's end.
    EXPECT_FALSE(read.deserialize(bytes.data(), end - 1, 0, end, out, sizeof(out), length));
}

TEST(RelayAssocPackets, TheCookieMacIsTheFirstEightBytesOfHmacSha1OverTheCookie) {
    lkTurnDTLSInitAck initAck = SampleInitAck();
    {
        lkMessageRelayHmac hmac(kCookieSecret, 16);
        ASSERT_TRUE(initAck.setCookieMac(hmac));
    }
    // HMAC-SHA1 under A0..AF over the 44 packed cookie bytes, by an
    // independent implementation.
    EXPECT_EQ(Bytes(initAck.getCookieMac(), initAck.getCookieMac() + 8), Hex("e57195381ab82e56"));
    // Each computation in this test gets an HMAC object of its own.
    lkMessageRelayHmac verify(kCookieSecret, 16);
    EXPECT_TRUE(initAck.verifyCookieMac(verify));

    // Every byte of the cookie is covered; the header is not.
    const Bytes bytes = Write(initAck);
    for (uint32_t i = 0; i < bytes.size(); ++i) {
        if (i < 2) continue;  // type and version make it unreadable
        Bytes changed = bytes;
        changed[i] ^= 0x01;
        lkTurnDTLSInitAck read;
        uint32_t end = 0;
        ASSERT_TRUE(read.deserialize(changed.data(), uint32_t(changed.size()), 0, end));
        lkMessageRelayHmac hmac(kCookieSecret, 16);
        // Bytes 2 to 9 are the tag and sequence number of the header, and changing them leaves the
        // MAC valid. The 52 bytes from 10 on are the 8-byte MAC and the 44 bytes it covers, and a
        // change in any of them must fail. A valid cookie MAC therefore says nothing about the
        // header's tag.
        EXPECT_EQ(read.verifyCookieMac(hmac), i < 10) << "byte " << i;
    }

    uint8_t otherSecret[16] = {};
    lkMessageRelayHmac wrongKey(otherSecret, 16);
    EXPECT_FALSE(initAck.verifyCookieMac(wrongKey));
}

TEST(RelayAssocPackets, ACookieMacThatCannotBeMadeIsZero) {
    // Two IPv6 addresses do not pack into the 64-byte scratch buffer.
    const lkAddr v6("[2001:db8::1]:7000");
    // With IPv4 addresses 44 bytes are packed; two IPv6 addresses raise that to 68, more than the
    // 64 available.
    lkTurnDTLSInitAck initAck(1, 2, 3, 4, 5, 6, 7, v6, v6, SessionId());
    lkMessageRelayHmac hmac(kCookieSecret, 16);
    EXPECT_FALSE(initAck.setCookieMac(hmac));
    const uint8_t zero[8] = {};
    EXPECT_EQ(std::memcmp(initAck.getCookieMac(), zero, 8), 0);
    lkMessageRelayHmac again(kCookieSecret, 16);
    // Verification has to fail outright when the MAC cannot be computed. If it compared a zeroed
    // result with the zeroed field, the two would match.
    EXPECT_FALSE(initAck.verifyCookieMac(again));
}

TEST(RelayAssocPackets, ADataPacketMatchesAnIndependentSealing) {
    // AES-128-CBC under 00..0F with IV = SHA-1(seq | tag)[0..16), then
    // HMAC-SHA1 under 10..1F over the header and the ciphertext, cut to 8.
    const Bytes sealed = Seal(0x01020304, 7, Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'r', 'e', 'l', 'a', 'y'});
    // The packet is a 10-byte header, an 8-byte MAC and one 16-byte block: 11 payload bytes and 3
    // more make 14, rounded up to 16.
    EXPECT_EQ(sealed, Hex("86e20403020107000000659514d5051d59fc38fe247f9b5e32fa627937c23cef1fd2"));
    const Opened opened = Open(sealed);
    ASSERT_TRUE(opened.ok);
    EXPECT_EQ(std::string(opened.payload.begin(), opened.payload.end()), "hello relay");
    EXPECT_EQ(opened.kind, 0xDA);
}

TEST(RelayAssocPackets, TheBodyIsThePayloadAndThreeBytesRoundedUpToBlocks) {
    struct Case {
        uint32_t payload;
        uint32_t packet;
    };
    // The three bytes are the kind and a 16-bit payload length. 13 + 3 fills one block, so the
    // packet has 18 + 16 = 34 bytes; 14 + 3 = 17 needs two blocks and gives 50. An empty payload
    // still takes one block.
    const Case cases[] = {{0, 34}, {1, 34}, {13, 34}, {14, 50}, {29, 50}, {30, 66}, {500, 530}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload);
        Bytes payload(c.payload);
        for (uint32_t i = 0; i < c.payload; ++i) payload[i] = uint8_t(i * 7);
        const Bytes sealed = Seal(9, 1, payload, 0x8F);
        EXPECT_EQ(sealed.size(), c.packet);
        const Opened opened = Open(sealed);
        ASSERT_TRUE(opened.ok);
        EXPECT_EQ(opened.payload, payload);
        EXPECT_EQ(opened.kind, 0x8F);
    }
}

TEST(RelayAssocPackets, SealingRefusesPacketsThatDoNotFitOrWrap) {
    // A packet that would end exactly at the buffer's size is refused.
    EXPECT_TRUE(Seal(1, 1, Bytes(1), 0xDA, 34).empty());
    // The 34-byte packet needs a buffer of at least 35 bytes.
    EXPECT_EQ(Seal(1, 1, Bytes(1), 0xDA, 35).size(), 34u);
    // 17 bytes cannot even hold the header and the MAC, which take 18.
    EXPECT_TRUE(Seal(1, 1, Bytes(1), 0xDA, 17).empty());
    // 65,517 bytes are the most whose body length fits in 16 bits.
    EXPECT_EQ(Seal(1, 1, Bytes(65517), 0xDA, 70000).size(), 18u + 65520u);
    // 65,518 + 3 rounds up to 65,536, which is 0 in 16 bits. The buffer would be large enough, so
    // only the length check can refuse this.
    EXPECT_TRUE(Seal(1, 1, Bytes(65518), 0xDA, 70000).empty());
    // In 16 bits 70,000 would become 4,464 and look harmless, so the check has to use the full
    // length.
    EXPECT_TRUE(Seal(1, 1, Bytes(70000), 0xDA, 80000).empty());

    // Without a cipher nothing is sealed.
    Bytes out(64);
    lkTurnDTLSData data(1, 1);
    uint32_t end = 3;
    MacKey mac(0);
    const uint8_t payload[1] = {1};
    EXPECT_FALSE(data.serializeEncrypted(out.data(), 64, 0, end, 1, mac.bytes, payload, 1, 0xDA, nullptr));
    EXPECT_EQ(end, 0u);
}

// The MAC covers the packet's own header wherever the packet starts, so a
// packet sealed or opened behind other bytes is the same packet.
TEST(RelayAssocPackets, ADataPacketAtAnOffsetIsMacdOverItsOwnHeader) {
    const Bytes payload = {1, 2, 3, 4, 5};
    // The same payload sealed at offset 0 is the yardstick for the copy at offset 7.
    const Bytes atStart = Seal(0x01020304, 9, payload);
    ASSERT_FALSE(atStart.empty());

    constexpr uint32_t kOffset = 7;
    auto cipher = Cipher(0x00);
    MacKey mac(0x10);
    Bytes buffer(1024, 0x55);
    lkTurnDTLSData sealer(0x01020304, 9);
    uint32_t end = 0;
    ASSERT_TRUE(sealer.serializeEncrypted(buffer.data(), uint32_t(buffer.size()), kOffset, end, 9, mac.bytes,
                                          payload.data(), uint32_t(payload.size()), 0xDA, cipher.get()));
    ASSERT_EQ(end, kOffset + atStart.size());
    // Equal bytes show that the offset enters neither the IV nor the MAC.
    EXPECT_EQ(Bytes(buffer.begin() + kOffset, buffer.begin() + end), atStart);

    // Opened in place, with other bytes in front that the MAC must not see.
    buffer.resize(end);
    // The bytes in front change after sealing, from 0x55 to 0xAA. If the MAC started at the
    // buffer's beginning, the opening below would fail.
    std::fill(buffer.begin(), buffer.begin() + kOffset, 0xAA);
    lkTurnDTLSData opener;
    Bytes output(1024, 0);
    uint32_t openedEnd = 0;
    uint32_t length = 0;
    uint8_t kind = 0;
    // The packet states no body length in clear, so the body runs to the end of the given buffer.
    // That is why the buffer was cut to the packet's end before this call.
    ASSERT_TRUE(opener.deserializeDecrypted(buffer.data(), uint32_t(buffer.size()), kOffset, openedEnd, 9, mac.bytes,
                                            output.data(), uint32_t(output.size()), length, kind, cipher.get()));
    EXPECT_EQ(Bytes(output.begin(), output.begin() + length), payload);
    EXPECT_EQ(kind, 0xDA);

    // A header byte changed at the offset is seen.
    buffer[kOffset + 6] ^= 0x01;
    // Header byte 6 is the lowest byte of the sequence number, which turns from 9 into 8.
    EXPECT_FALSE(opener.deserializeDecrypted(buffer.data(), uint32_t(buffer.size()), kOffset, openedEnd, 9,
                                             mac.bytes, output.data(), uint32_t(output.size()), length, kind,
                                             cipher.get()));
}

TEST(RelayAssocPackets, FlippingAnyBitOfADataPacketBreaksTheRead) {
    const Bytes sealed = Seal(0x0BADF00D, 3, Bytes{1, 2, 3, 4, 5});
    ASSERT_EQ(sealed.size(), 34u);
    // All 272 bits are tried one at a time: type, version, tag, sequence number, MAC and
    // ciphertext.
    for (size_t bit = 0; bit < sealed.size() * 8; ++bit) {
        Bytes changed = sealed;
        changed[bit / 8] ^= uint8_t(1u << (bit % 8));
        EXPECT_FALSE(Open(changed).ok) << "bit " << bit;
    }
}

TEST(RelayAssocPackets, DataBodiesOfTheWrongShapeAreRefused) {
    const Bytes sealed = Seal(5, 1, Bytes(20, 0x41));  // 32-byte body
    ASSERT_EQ(sealed.size(), 50u);
    struct Case {
        const char* name;
        Bytes packet;
        uint32_t capacity;
    };
    // The first three packets are cut in the body, right after the MAC, and inside the MAC, which
    // takes bytes 10 to 17. In the last case the 20-byte payload would fit into 31 bytes, but the
    // capacity is measured against the whole 32-byte body.
    const Case cases[] = {
        {"17-byte body", Bytes(sealed.begin(), sealed.begin() + 18 + 17), 1024},
        {"empty body", Bytes(sealed.begin(), sealed.begin() + 18), 1024},
        {"MAC cut short", Bytes(sealed.begin(), sealed.begin() + 14), 1024},
        {"body larger than the output", sealed, 31},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(Open(c.packet, 0xFFFFFFFF, c.capacity).ok);
    }
    // With room for the full body, the same packet opens.
    EXPECT_TRUE(Open(sealed, 0xFFFFFFFF, 32).ok);
}

TEST(RelayAssocPackets, AStatedPayloadLongerThanTheBodyIsRefused) {
    // A body whose MAC is right but which states 14 payload bytes in one block.
    auto cipher = Cipher(0x00);
    MacKey mac(0x10);
    // The header has tag 1 and sequence number 2. The last eight bytes are the place for the MAC,
    // which is filled in at the end.
    Bytes packet = {0x86, 0xE2, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // Kind, then the length 14 as a 16-bit number. One block has only 16 - 3 = 13 bytes left for
    // payload, so this states one too many.
    uint8_t body[16] = {0xDA, 14, 0};
    uint8_t seqTag[8] = {2, 0, 0, 0, 1, 0, 0, 0};
    uint8_t digest[20];
    uint32_t digestLength = 20;
    ASSERT_TRUE(lkHashSHA1().hash(seqTag, 8, digest, digestLength));
    // The first 16 bytes of the digest serve as the IV, and the block is encrypted in place.
    ASSERT_TRUE(cipher->encrypt(digest, body, body, 16));
    packet.insert(packet.end(), body, body + 16);
    lkHMacSHA1 hmac(mac.bytes, 16);
    // The MAC covers the header and the ciphertext but not its own field between them, so it can
    // only be computed after the encryption.
    ASSERT_TRUE(hmac.process(packet.data(), 10));
    ASSERT_TRUE(hmac.process(body, 16));
    uint32_t macLength = 8;
    ASSERT_TRUE(hmac.getData(packet.data() + 10, macLength));
    // MAC and encryption are right, so the refusal must come from the length found after
    // decrypting.
    EXPECT_FALSE(Open(packet).ok);

    // 13 bytes stated is the most one block holds.
    uint8_t fits[16] = {0xDA, 13, 0};
    // The digest serves as the IV again, since tag and sequence number are the same. This second
    // packet differs only in the stated length and the MAC, so its success shows that the
    // hand-made format is right.
    ASSERT_TRUE(cipher->encrypt(digest, fits, fits, 16));
    std::memcpy(packet.data() + 18, fits, 16);
    // The ciphertext has changed, so the old MAC no longer fits and is computed anew.
    lkHMacSHA1 again(mac.bytes, 16);
    ASSERT_TRUE(again.process(packet.data(), 10));
    ASSERT_TRUE(again.process(fits, 16));
    macLength = 8;
    ASSERT_TRUE(again.getData(packet.data() + 10, macLength));
    const Opened opened = Open(packet);
    ASSERT_TRUE(opened.ok);
    EXPECT_EQ(opened.payload.size(), 13u);
}

TEST(RelayAssocPackets, TheSequenceNumberIsExtendedAgainstTheReference) {
    const Bytes payload = {10, 20, 30};
    // The last number a sender uses; the IV is made from the full number.
    const Bytes sealed = Seal(7, 499999999, payload);
    ASSERT_FALSE(sealed.empty());
    struct Case {
        uint32_t reference;
        bool sameNumber;
    };
    // -1 takes the header as it stands, and so does a reference within half
    // of 2^30 of it; one further away extends the low 30 bits to another
    // number, and so to another IV.
    const Case cases[] = {{0xFFFFFFFF, true}, {499999990, true}, {3, true}, {0x3F000000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reference);
        const Opened opened = Open(sealed, c.reference);
        // The MAC covers the header as sent, so a wrongly extended number does not break it. It
        // only spoils the IV and with it the first block, where kind, length and this short
        // payload lie. The payload is therefore compared as well as the result.
        EXPECT_EQ(opened.ok && opened.payload == payload, c.sameNumber);
    }
}

}  // namespace
