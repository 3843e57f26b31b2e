// The NAT traversal packet on the wire: every type written byte for byte,
// and what the reader accepts and refuses.
#include "online/sdk/net/lk_nat_trav_messages.h"

#include "tests/onlinesdk/nat_util.h"
#include "tests/onlinesdk/net_test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using nattest::At;
using nettest::Bytes;
using nettest::Hex;
using nettest::ToHex;

struct WriteCase {
    const char* name;
    uint8_t type;
    uint32_t id;
    lkAddr first;
    lkAddr second;
    const char* wire;
};

TEST(NatTravPacket, WritesEveryTypeInWireOrder) {
    const WriteCase cases[] = {
        {"introduction request", 10, 0x11223344, At("203.0.113.7", 0x1234), At("198.51.100.9", 3074),
         "0a 0200 00000000000000000000 44332211 cb007107 3412 c6336409 020c"},
        {"introduction", 11, 1, At("10.0.0.1", 1), At("10.0.0.2", 2),
         "0b 0200 00000000000000000000 01000000 0a000001 0100 0a000002 0200"},
        {"reply", 12, 0xFFFFFFFF, At("127.0.0.1", 65535), At("0.0.0.0", 0),
         "0c 0200 00000000000000000000 ffffffff 7f000001 ffff 00000000 0000"},
        {"probe", 13, 0xA5A5A5A5, At("192.168.1.20", 3074), At("192.168.1.21", 3075),
         "0d 0200 00000000000000000000 a5a5a5a5 c0a80114 020c c0a80115 030c"},
        // The unset address goes out as 00 FF 00 FF, port 0.
        {"keepalive", 14, 0, lkAddr(), lkAddr(), "0e 0200 00000000000000000000 00000000 00ff00ff 0000 00ff00ff 0000"},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        const lkNATTravPacket packet(c.type, c.id, c.first, c.second);
        uint8_t buffer[lkNATTravPacket::kBufferSize];
        uint32_t end = 0;
        ASSERT_TRUE(packet.serialize(buffer, sizeof(buffer), 0, end));
        EXPECT_EQ(end, lkNATTravPacket::kSize);
        EXPECT_EQ(ToHex(buffer, end), ToHex(Hex(c.wire)));
    }
}

TEST(NatTravPacket, TagIsWrittenAfterTheVersion) {
    lkNATTravPacket packet(13, 7, At("1.2.3.4", 5), At("6.7.8.9", 10));
    const Bytes tag = Hex("01 02 03 04 05 06 07 08 09 0a");
    packet.setTag(tag.data());
    uint8_t buffer[64] = {};
    uint32_t end = 0;
    ASSERT_TRUE(packet.serialize(buffer, sizeof(buffer), 5, end));
    EXPECT_EQ(end, 5u + 29u);
    EXPECT_EQ(ToHex(buffer + 5, 29), ToHex(Hex("0d 0200 0102030405060708090a 07000000 01020304 0500 06070809 0a00")));
}

TEST(NatTravPacket, SerializeMeasuresWithoutBufferAndRefusesShortOnes) {
    const lkNATTravPacket packet(14, 0, lkAddr(), lkAddr());
    uint32_t end = 99;
    EXPECT_TRUE(packet.serialize(nullptr, 0, 3, end));
    EXPECT_EQ(end, 32u);

    uint8_t small[28];
    end = 99;
    EXPECT_FALSE(packet.serialize(small, sizeof(small), 0, end));
    EXPECT_EQ(end, 0u);
    uint8_t exact[29];
    EXPECT_TRUE(packet.serialize(exact, sizeof(exact), 0, end));
}

TEST(NatTravPacket, OnlyIPv4AddressesTravel) {
    lkAddr v6;
    ASSERT_TRUE(v6.setFromString("[2001:db8::1]:3074"));
    const lkNATTravPacket packet(13, 1, v6, At("1.2.3.4", 5));
    uint8_t buffer[64];
    uint32_t end = 42;
    EXPECT_FALSE(packet.serialize(buffer, sizeof(buffer), 2, end));
    EXPECT_EQ(end, 2u);
}

TEST(NatTravPacket, ReadsWhatWasWritten) {
    lkNATTravPacket written(12, 0xCAFEF00D, At("203.0.113.7", 40000), At("198.51.100.9", 3074));
    const Bytes tag = Hex("a0 a1 a2 a3 a4 a5 a6 a7 a8 a9");
    written.setTag(tag.data());
    uint8_t buffer[40];
    uint32_t end = 0;
    ASSERT_TRUE(written.serialize(buffer, sizeof(buffer), 0, end));

    lkNATTravPacket read;
    uint32_t readEnd = 0;
    ASSERT_TRUE(read.deserialize(buffer, end, 0, readEnd));
    EXPECT_EQ(readEnd, 29u);
    EXPECT_EQ(read.getType(), 12);
    EXPECT_EQ(read.getVersion(), 2);
    EXPECT_EQ(read.getId(), 0xCAFEF00Du);
    EXPECT_EQ(ToHex(read.getTag(), 10), ToHex(tag));
    EXPECT_EQ(read.getFirstAddr(), At("203.0.113.7", 40000));
    EXPECT_EQ(read.getSecondAddr(), At("198.51.100.9", 3074));
}

struct ReadCase {
    const char* name;
    std::string wire;
    bool accepted;
};

TEST(NatTravPacket, ReaderAcceptsLengthsAndVersionsItShould) {
    const std::string body = "00000000000000000000 01000000 0a000001 0100 0a000002 0200";
    const ReadCase cases[] = {
        {"version 2", "0d 0200 " + body, true},
        {"a later version", "0d 0300 " + body, true},
        {"trailing bytes ignored", "0d 0200 " + body + " ffff", true},
        {"version 1", "0d 0100 " + body, false},
        {"version 0", "0d 0000 " + body, false},
        {"one byte short", "0d 0200 " + body.substr(0, body.size() - 2), false},
        {"empty", "", false},
        // The reader takes any type; the client checks the range.
        {"type outside the range", "28 0200 " + body, true},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = Hex(c.wire);
        lkNATTravPacket packet;
        uint32_t end = 77;
        EXPECT_EQ(packet.deserialize(bytes.empty() ? nullptr : bytes.data(), uint32_t(bytes.size()), 0, end),
                  c.accepted);
        EXPECT_EQ(end, c.accepted ? 29u : 0u);
        if (!c.accepted) {
            EXPECT_EQ(packet.getType(), 0);
        }
    }
}

TEST(NatTravPacket, ReadsAtAnOffset) {
    const Bytes bytes = Hex("ffff 0b 0200 00000000000000000000 05000000 0a000001 0100 0a000002 0200");
    lkNATTravPacket packet;
    uint32_t end = 0;
    EXPECT_FALSE(packet.deserialize(bytes.data(), uint32_t(bytes.size()), 3, end));
    EXPECT_EQ(end, 3u);
    ASSERT_TRUE(packet.deserialize(bytes.data(), uint32_t(bytes.size()), 2, end));
    EXPECT_EQ(end, 31u);
    EXPECT_EQ(packet.getType(), 11);
    EXPECT_EQ(packet.getId(), 5u);
}

TEST(NatTravPacket, DefaultPacket) {
    const lkNATTravPacket packet;
    EXPECT_EQ(packet.getType(), 0);
    EXPECT_EQ(packet.getVersion(), 0);
    EXPECT_EQ(packet.getId(), 0u);
    EXPECT_EQ(ToHex(packet.getTag(), 10), std::string(20, '0'));
    EXPECT_FALSE(packet.getFirstAddr().getAddress().isValid());
    EXPECT_FALSE(packet.getSecondAddr().getAddress().isValid());
}

// The public address query reads its type-30 exchange through the
// traversal names; they are the address probe's messages.
TEST(NatTravAddrMessages, AreTheAddressProbeMessages) {
    const lkNATTravAddrRequest request(3);
    uint8_t buffer[8];
    uint32_t end = 0;
    ASSERT_TRUE(request.serialize(buffer, sizeof(buffer), 0, end));
    EXPECT_EQ(ToHex(buffer, end), "1e0300");

    const Bytes reply = nattest::DiscoveryServer::probeReply(3, At("203.0.113.7", 40000));
    lkNATTravAddrReply read;
    ASSERT_TRUE(read.deserialize(reply.data(), uint32_t(reply.size()), 0, end));
    EXPECT_EQ(read.getVersion(), 3);
    EXPECT_EQ(read.getMappedAddr(), At("203.0.113.7", 40000));
    EXPECT_EQ(read.getXorMappedAddr(), At("203.0.113.7", 40000));
}

}  // namespace
