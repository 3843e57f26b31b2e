// The address probe request and reply: byte-exact forms, the reader's
// layouts by version with the XOR-coded second address, and a real
// exchange with a discovery server of the test's own on the loopback.
#include "online/sdk/net/lk_addr_probe.h"

#include "tests/onlinesdk/nat_util.h"
#include "tests/onlinesdk/net_test_util.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using nattest::At;
using nettest::Bytes;
using nettest::Hex;
using nettest::ToHex;

TEST(AddrProbeRequest, WritesTypeAndVersion) {
    const struct {
        uint16_t version;
        const char* wire;
    } cases[] = {{3, "1e 0300"}, {2, "1e 0200"}, {1, "1e 0100"}, {0x1234, "1e 3412"}};
    for (const auto& c : cases) {
        const lkAddrProbeRequest request(c.version);
        uint8_t buffer[8] = {};
        uint32_t end = 0;
        ASSERT_TRUE(request.serialize(buffer, sizeof(buffer), 1, end));
        EXPECT_EQ(end, 4u);
        EXPECT_EQ(ToHex(buffer + 1, 3), ToHex(Hex(c.wire)));
    }
}

TEST(AddrProbeRequest, MeasuresWithoutBufferAndRefusesShortOnes) {
    const lkAddrProbeRequest request(3);
    uint32_t end = 0;
    EXPECT_TRUE(request.serialize(nullptr, 0, 10, end));
    EXPECT_EQ(end, 13u);
    uint8_t buffer[4];
    end = 99;
    EXPECT_FALSE(request.serialize(buffer, 4, 2, end));
    EXPECT_EQ(end, 2u);
    EXPECT_TRUE(request.serialize(buffer, 4, 1, end));
}

struct ReplyCase {
    const char* name;
    std::string wire;
    bool accepted;
    uint16_t version;
    uint32_t end;
    lkAddr first;
    lkAddr second;
};

TEST(AddrProbeReply, ReadsEachLayout) {
    const lkAddr plain = At("203.0.113.7", 40000);  // cb 00 71 07, port 9c40
    // The plain address XORed with 42 A4 12 21, the port with 0x2112.
    const std::string coded = "89a46326 52bd";
    const ReplyCase cases[] = {
        {"version 3", "1e 0300 cb007107 409c " + coded, true, 3, 15, plain, plain},
        {"version 3, the two differ", "1e 0300 0a000001 0100 " + coded, true, 3, 15, At("10.0.0.1", 1), plain},
        {"version 3, trailing bytes", "27 0300 cb007107 409c " + coded + " 0102", true, 3, 15, plain, plain},
        {"version 2", "1e 0200 cb007107 409c", true, 2, 9, plain, lkAddr()},
        {"version 1", "1e ee 0100 cb007107 409c eeee", true, 1, 12, plain, lkAddr()},
        {"version 3 of nine bytes", "1e 0300 cb007107 409c", false, 0, 0, lkAddr(), lkAddr()},
        {"version 3 one byte short", "1e 0300 cb007107 409c 89a46326 52", false, 0, 0, lkAddr(), lkAddr()},
        {"version 2 one byte short", "1e 0200 cb007107 40", false, 0, 0, lkAddr(), lkAddr()},
        {"version 1 without its pad", "1e ee 0100 cb007107 409c ee", false, 0, 0, lkAddr(), lkAddr()},
        {"version 0", "1e 0000 cb007107 409c " + coded, false, 0, 0, lkAddr(), lkAddr()},
        {"version 4", "1e 0400 cb007107 409c " + coded, false, 0, 0, lkAddr(), lkAddr()},
        {"type 40", "28 0300 cb007107 409c " + coded, false, 0, 0, lkAddr(), lkAddr()},
        {"type 29", "1d 0300 cb007107 409c " + coded, false, 0, 0, lkAddr(), lkAddr()},
        {"type only", "1e", false, 0, 0, lkAddr(), lkAddr()},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = Hex(c.wire);
        lkAddrProbeReply reply;
        uint32_t end = 55;
        ASSERT_EQ(reply.deserialize(bytes.data(), uint32_t(bytes.size()), 0, end), c.accepted);
        EXPECT_EQ(end, c.end);
        EXPECT_EQ(reply.getVersion(), c.version);
        EXPECT_EQ(reply.getFirstAddr(), c.first);
        EXPECT_EQ(reply.getSecondAddr(), c.second);
    }
}

TEST(AddrProbeReply, XorCodingIsItsOwnInverse) {
    lkAddr address = At("1.2.3.4", 0x0506);
    lkAddrProbeReply::xorAddr(address);
    EXPECT_EQ(address, At("67.166.17.37", 0x2414));  // 01^42 02^a4 03^12 04^21
    lkAddrProbeReply::xorAddr(address);
    EXPECT_EQ(address, At("1.2.3.4", 0x0506));
}

TEST(AddrProbeReply, ReadsAtAnOffsetAndKeepsItOnFailure) {
    const Bytes bytes = Hex("0000 1e 0200 7f000001 3930");
    lkAddrProbeReply reply;
    uint32_t end = 0;
    EXPECT_FALSE(reply.deserialize(bytes.data(), uint32_t(bytes.size()), 1, end));
    EXPECT_EQ(end, 1u);
    ASSERT_TRUE(reply.deserialize(bytes.data(), uint32_t(bytes.size()), 2, end));
    EXPECT_EQ(end, 11u);
    EXPECT_EQ(reply.getFirstAddr(), At("127.0.0.1", 12345));
    EXPECT_FALSE(reply.deserialize(nullptr, 0, 0, end));
}

// The request goes out on a real SDK socket; the server answers with the
// source it saw, and the reply read back names this socket, in every
// version the server speaks.
TEST(AddrProbeExchange, LearnsTheAddressTheServerSaw) {
    nattest::DiscoveryServer server;
    nattest::SdkSocket socket;
    for (uint16_t version : {uint16_t(1), uint16_t(2), uint16_t(3)}) {
        SCOPED_TRACE(version);
        uint8_t buffer[1288];
        uint32_t length = 0;
        ASSERT_TRUE(lkAddrProbeRequest(version).serialize(buffer, sizeof(buffer), 0, length));
        ASSERT_EQ(socket.get()->sendTo(server.address(), buffer, length), 3);
        server.serve(2000);

        const auto got = socket.receive(2000);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].first, server.address());
        lkAddrProbeReply reply;
        uint32_t end = 0;
        ASSERT_TRUE(reply.deserialize(got[0].second.data(), uint32_t(got[0].second.size()), 0, end));
        EXPECT_EQ(reply.getVersion(), version);
        EXPECT_EQ(reply.getFirstAddr(), socket.address());
        if (version == 3) {
            EXPECT_EQ(reply.getSecondAddr(), socket.address());
        }
    }
    EXPECT_EQ(server.seen[30], 3);
}

}  // namespace
