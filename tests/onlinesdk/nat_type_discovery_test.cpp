// NAT type discovery: the request and reply forms, and the client run
// against a discovery server of the test's own on the loopback, with the
// server's answers chosen so that each NAT type is concluded. Time-outs are
// driven by moving the SDK clock.
#include "online/sdk/net/lk_nat_type_discovery.h"

#include "online/sdk/foundation/lk_clock.h"
#include "tests/onlinesdk/nat_util.h"
#include "tests/onlinesdk/net_test_util.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using nattest::At;
using nattest::DiscoveryServer;
using nettest::Advance;
using nettest::Bytes;
using nettest::Hex;
using nettest::ToHex;

TEST(NatTypeRequest, WritesEachTest) {
    const struct {
        uint8_t test;
        const char* wire;
    } cases[] = {{LK_NAT_TYPE_TEST_1, "14 0200 00"}, {LK_NAT_TYPE_TEST_2, "14 0200 03"}, {LK_NAT_TYPE_TEST_3, "14 0200 02"}};
    for (const auto& c : cases) {
        uint8_t buffer[4];
        uint32_t end = 0;
        ASSERT_TRUE(lkNATTypeRequest(c.test).serialize(buffer, sizeof(buffer), 0, end));
        EXPECT_EQ(end, 4u);
        EXPECT_EQ(ToHex(buffer, end), ToHex(Hex(c.wire)));
    }
    uint8_t small[3];
    uint32_t end = 9;
    EXPECT_FALSE(lkNATTypeRequest(0).serialize(small, sizeof(small), 0, end));
    EXPECT_EQ(end, 0u);
    EXPECT_TRUE(lkNATTypeRequest(0).serialize(nullptr, 0, 4, end));
    EXPECT_EQ(end, 8u);
}

struct ReplyCase {
    const char* name;
    std::string wire;
    bool accepted;
    uint8_t type;
    uint32_t end;
};

TEST(NatTypeReply, ReadsBothLayouts) {
    const std::string a = "cb007107 409c";  // 203.0.113.7:40000
    const std::string b = "c6336409 020c";  // 198.51.100.9:3074
    const ReplyCase cases[] = {
        {"version 2", "15 0200 " + a + " " + b, true, 21, 15},
        {"version 1 with its pad bytes", "15 ee 0100 " + a + " eeee " + b, true, 21, 18},
        {"version 2, trailing bytes", "15 0200 " + a + " " + b + " 00", true, 21, 15},
        {"type 22 is read", "16 0200 " + a + " " + b, true, 22, 15},
        {"type 29 is read", "1d 0200 " + a + " " + b, true, 29, 15},
        {"version 3", "15 0300 " + a + " " + b, false, 0, 0},
        {"version 0", "15 0000 " + a + " " + b, false, 0, 0},
        {"type 30", "1e 0200 " + a + " " + b, false, 0, 0},
        {"type 19", "13 0200 " + a + " " + b, false, 0, 0},
        {"version 2 one byte short", "15 0200 " + a + " c6336409 02", false, 0, 0},
        {"version 1 without its second address", "15 ee 0100 " + a + " eeee", false, 0, 0},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = Hex(c.wire);
        lkNATTypeReply reply;
        uint32_t end = 66;
        ASSERT_EQ(reply.deserialize(bytes.data(), uint32_t(bytes.size()), 0, end), c.accepted);
        EXPECT_EQ(end, c.end);
        EXPECT_EQ(reply.getType(), c.type);
        if (c.accepted) {
            EXPECT_EQ(reply.getFirstAddr(), At("203.0.113.7", 40000));
            EXPECT_EQ(reply.getSecondAddr(), At("198.51.100.9", 3074));
        }
    }
}

TEST(NatTypeDiscoveryConfig, DefaultsAndAdvisedRanges) {
    const lkNATTypeDiscoveryConfig config;
    EXPECT_EQ(config.maxAttempts, 5u);
    EXPECT_FLOAT_EQ(config.timeout, 0.5f);
    const struct {
        uint32_t attempts;
        float timeout;
        bool advised;
    } cases[] = {{2, 0.05f, true}, {10, 2.0f, true}, {1, 0.5f, false}, {11, 0.5f, false},
                 {5, 0.04f, false}, {5, 2.5f, false}};
    for (const auto& c : cases) EXPECT_EQ((lkNATTypeDiscoveryConfig{c.attempts, c.timeout}.validate()), c.advised);
}

class NatTypeDiscovery : public ::testing::Test {
protected:
    void TearDown() override { lkPlatform::resetClock(); }

    // One receive attempt on the client's socket, handed to the client.
    void pumpOnce(int waitMilliseconds = 0) {
        const auto got = socket.receive(waitMilliseconds);
        if (got.empty()) {
            client.pump(lkAddr(), nullptr, -2);
            return;
        }
        for (const auto& [from, bytes] : got) client.pump(from, bytes.data(), int32_t(bytes.size()));
    }

    // The server answers what came, then the client reads what it sent back.
    void exchange() {
        server.serve(1000);
        pumpOnce(1000);
    }

    DiscoveryServer server;
    nattest::SdkSocket socket;
    lkNATTypeDiscoveryClient client;
};

TEST(NatTypeDiscoveryRun, ConcludesEachNatType) {
    const struct {
        const char* name;
        DiscoveryServer::Test2 test2;
        DiscoveryServer::Test3 test3;
        bool version1Replies;
        lkNATType expected;
    } cases[] = {
        {"answered from the other port", DiscoveryServer::Test2::FromOtherPort, DiscoveryServer::Test3::Silent, false,
         LK_NAT_OPEN},
        {"open, padded replies", DiscoveryServer::Test2::FromOtherPort, DiscoveryServer::Test3::Silent, true,
         LK_NAT_OPEN},
        {"same mapping", DiscoveryServer::Test2::Silent, DiscoveryServer::Test3::SameMapping, false, LK_NAT_MODERATE},
        {"same mapping, padded replies", DiscoveryServer::Test2::Silent, DiscoveryServer::Test3::SameMapping, true,
         LK_NAT_MODERATE},
        {"new mapping", DiscoveryServer::Test2::Silent, DiscoveryServer::Test3::NewMapping, false, LK_NAT_STRICT},
        {"test 3 unanswered", DiscoveryServer::Test2::Silent, DiscoveryServer::Test3::Silent, false, LK_NAT_STRICT},
        // From the reported address on the reported port: not open.
        {"test 2 from the reported port", DiscoveryServer::Test2::FromReportedPort,
         DiscoveryServer::Test3::SameMapping, false, LK_NAT_MODERATE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lkPlatform::resetClock();
        DiscoveryServer server;
        server.test2 = c.test2;
        server.test3 = c.test3;
        server.version1Replies = c.version1Replies;
        nattest::SdkSocket socket;
        lkNATTypeDiscoveryClient client;
        ASSERT_TRUE(client.start(socket.get(), server.address(), lkNATTypeDiscoveryConfig()));
        EXPECT_EQ(client.getStatus(), 1u);
        for (int i = 0; i < 40 && client.isRunning(); ++i) {
            server.serve(i == 0 ? 1000 : 5);
            const auto got = socket.receive(5);
            if (got.empty()) client.pump(lkAddr(), nullptr, 0);
            for (const auto& [from, bytes] : got) client.pump(from, bytes.data(), int32_t(bytes.size()));
            if (client.isRunning()) {
                EXPECT_EQ(client.getNATType(), 0);
            }
            Advance(0.3);
        }
        EXPECT_EQ(client.getStatus(), 4u);
        EXPECT_EQ(client.getNATType(), c.expected);
        EXPECT_EQ(client.getMappedAddr(), socket.address());
        EXPECT_EQ(client.getReportedAddr(), server.reportedAddress());
    }
    lkPlatform::resetClock();
}

TEST_F(NatTypeDiscovery, TestOneAnsweredByTheServerSends6And5AndEndsStrict) {
    ASSERT_TRUE(client.start(socket.get(), server.address(), lkNATTypeDiscoveryConfig()));
    exchange();  // test 1 answered: the first test-2 request goes out at once
    EXPECT_EQ(client.getStatus(), 2u);
    server.serve(1000);
    EXPECT_EQ(server.seen[0], 1);
    EXPECT_EQ(server.seen[3], 1);

    // Test 2 times out from the test-1 request: five more, 0.5 s apart.
    for (int i = 0; i < 5; ++i) {
        Advance(0.51);
        pumpOnce();
        EXPECT_EQ(client.getStatus(), 2u);
    }
    Advance(0.51);
    pumpOnce();  // attempts used up: test 3, nothing sent yet
    EXPECT_EQ(client.getStatus(), 3u);
    server.serve(50);
    EXPECT_EQ(server.seen[3], 6);
    EXPECT_EQ(server.seen[2], 0);

    pumpOnce();  // the stopwatch was left expired: the first test-3 request
    for (int i = 0; i < 4; ++i) {
        Advance(0.51);
        pumpOnce();
    }
    EXPECT_EQ(client.getStatus(), 3u);
    Advance(0.51);
    pumpOnce();
    server.serve(50);
    EXPECT_EQ(server.seen[2], 5);
    EXPECT_EQ(client.getStatus(), 4u);
    EXPECT_EQ(client.getNATType(), LK_NAT_STRICT);
}

TEST_F(NatTypeDiscovery, NoAnswerFailsAfterSixRequests) {
    server.answerTest1 = false;
    ASSERT_TRUE(client.start(socket.get(), server.address(), lkNATTypeDiscoveryConfig()));
    Advance(0.45);
    pumpOnce();
    server.serve(200);
    EXPECT_EQ(server.seen[0], 1);  // not yet timed out
    for (int i = 0; i < 5; ++i) {
        Advance(0.51);
        pumpOnce();
        EXPECT_EQ(client.getStatus(), 1u);
    }
    Advance(0.51);
    pumpOnce();
    server.serve(200);
    EXPECT_EQ(server.seen[0], 6);
    EXPECT_EQ(client.getStatus(), 5u);
    EXPECT_EQ(client.getNATType(), 0);
    EXPECT_FALSE(client.isRunning());

    // Final until quit: nothing more is sent.
    Advance(1.0);
    pumpOnce();
    server.serve(50);
    EXPECT_EQ(server.seen[0], 6);
}

TEST_F(NatTypeDiscovery, IgnoresWhatIsNotAReplyOfType21) {
    ASSERT_TRUE(client.start(socket.get(), server.address(), lkNATTypeDiscoveryConfig()));
    server.serve(1000);
    const lkAddr from = server.address();
    const Bytes reply = server.typeReply(socket.address());
    Bytes type22 = reply;
    type22[0] = 22;
    Bytes version3 = reply;
    version3[1] = 3;
    const Bytes shortOne(reply.begin(), reply.begin() + 14);
    for (const Bytes& bytes : {type22, version3, shortOne}) {
        client.pump(from, bytes.data(), int32_t(bytes.size()));
        EXPECT_EQ(client.getStatus(), 1u);
    }
    // A positive length with a reply in it moves on; the length decides.
    client.pump(from, reply.data(), 0);
    EXPECT_EQ(client.getStatus(), 1u);
    client.pump(from, reply.data(), int32_t(reply.size()));
    EXPECT_EQ(client.getStatus(), 2u);
}

TEST_F(NatTypeDiscovery, StartQuitAndStatusRules) {
    lkNATTypeDiscoveryClient unstarted;
    EXPECT_FALSE(unstarted.isRunning());
    EXPECT_FALSE(unstarted.quit());
    EXPECT_FALSE(unstarted.start(nullptr, server.address(), lkNATTypeDiscoveryConfig()));
    EXPECT_EQ(unstarted.getStatus(), 5u);
    EXPECT_FALSE(unstarted.start(socket.get(), server.address(), lkNATTypeDiscoveryConfig()));
    EXPECT_TRUE(unstarted.quit());
    EXPECT_EQ(unstarted.getStatus(), 0u);

    ASSERT_TRUE(client.start(socket.get(), server.address(), lkNATTypeDiscoveryConfig()));
    EXPECT_TRUE(client.isRunning());
    EXPECT_FALSE(client.start(socket.get(), server.address(), lkNATTypeDiscoveryConfig()));
    server.serve(1000);
    EXPECT_EQ(server.seen[0], 1);  // the refused start sent nothing
    EXPECT_TRUE(client.quit());
    EXPECT_EQ(client.getStatus(), 0u);
    pumpOnce(200);  // not running: the reply changes nothing
    EXPECT_EQ(client.getStatus(), 0u);

    // The names the network start-up uses reach the same operations.
    lkNATTypeDiscovery& same = client;
    EXPECT_FALSE(same.isBusy());
    EXPECT_EQ(same.getState(), 0u);
}

TEST_F(NatTypeDiscovery, AFailedFirstSendFailsTheDiscovery) {
    lkSocket closed;  // never opened: every send fails
    lkNATTypeDiscoveryClient failing;
    EXPECT_TRUE(failing.start(&closed, server.address(), lkNATTypeDiscoveryConfig()));
    EXPECT_EQ(failing.getStatus(), 5u);
    EXPECT_EQ(failing.getNATType(), 0);
}

TEST_F(NatTypeDiscovery, ADoneDiscoveryKeepsItsTypeUntilQuit) {
    server.test2 = DiscoveryServer::Test2::FromOtherPort;
    ASSERT_TRUE(client.start(socket.get(), server.address(), lkNATTypeDiscoveryConfig()));
    exchange();
    server.serve(1000);
    pumpOnce(1000);
    ASSERT_EQ(client.getStatus(), 4u);
    EXPECT_EQ(client.getNATType(), LK_NAT_OPEN);
    // A late reply of any kind is not looked at.
    const Bytes reply = server.typeReply(At("10.9.9.9", 9));
    client.pump(server.address(), reply.data(), int32_t(reply.size()));
    EXPECT_EQ(client.getNATType(), LK_NAT_OPEN);
    EXPECT_TRUE(client.quit());
    EXPECT_EQ(client.getNATType(), 0);  // only reported while done
}

// The attempts counter is eight bits wide: with a limit above 255 a test
// never runs out of attempts, so it goes on sending.
TEST_F(NatTypeDiscovery, AttemptLimitAbove255NeverEndsATest) {
    server.answerTest1 = false;
    ASSERT_TRUE(client.start(socket.get(), server.address(), lkNATTypeDiscoveryConfig{300, 0.5f}));
    for (int i = 0; i < 400; ++i) {
        Advance(0.51);
        client.pump(lkAddr(), nullptr, 0);
        server.serve();
    }
    EXPECT_EQ(client.getStatus(), 1u);
    server.serve(50);
    EXPECT_EQ(server.seen[0], 401);
}

}  // namespace
