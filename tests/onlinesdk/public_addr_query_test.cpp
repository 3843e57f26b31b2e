// The public address query against a discovery server of the test's own
// on a real UDP socket; time moves through the SDK clock.
#include "online/sdk/net/startup/lk_public_addr_query.h"

#include "online/sdk/foundation/lk_clock.h"
#include "online/sdk/foundation/lk_socket.h"
#include "tests/onlinesdk/net_test_util.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using nettest::Bytes;
using nettest::Loopback;
using nettest::LoopbackUdp;

// The address's wire form: 4 bytes in network order, the port low byte first.
void PutAddr(Bytes& out, const uint8_t ip[4], uint16_t port) {
    out.insert(out.end(), ip, ip + 4);
    out.push_back(uint8_t(port));
    out.push_back(uint8_t(port >> 8));
}

// A reply in one of the three layouts; for version 3 the second address is
// xorIp/xorPort, coded as the server codes it.
Bytes Reply(uint16_t version, const uint8_t ip[4], uint16_t port, const uint8_t xorIp[4] = nullptr,
            uint16_t xorPort = 0) {
    Bytes out{30};
    if (version == 1) out.push_back(0xEE);  // the ignored byte
    out.push_back(uint8_t(version));
    out.push_back(uint8_t(version >> 8));
    PutAddr(out, ip, port);
    if (version == 1) {
        out.push_back(0xAB);
        out.push_back(0xCD);
    }
    if (version == 3) {
        static const uint8_t kMask[4] = {0x42, 0xA4, 0x12, 0x21};
        uint8_t coded[4];
        for (int i = 0; i < 4; ++i) coded[i] = uint8_t(xorIp[i] ^ kMask[i]);
        PutAddr(out, coded, uint16_t(xorPort ^ 0x2112));
    }
    return out;
}

lkAddr AddrOf(const uint8_t ip[4], uint16_t port) {
    char text[32];
    std::snprintf(text, sizeof(text), "%u.%u.%u.%u:%u", ip[0], ip[1], ip[2], ip[3], port);
    return lkAddr(text);
}

// The discovery server: reads requests and answers with what the test says.
class DiscoveryServer {
public:
    lkAddr address() const { return m_socket.address(); }

    // The requests that arrived (each checked to be type 30 and 3 bytes).
    std::vector<Bytes> requests(int waitMilliseconds = 200) {
        std::vector<Bytes> got = m_socket.drain(waitMilliseconds);
        for (const Bytes& r : got) {
            EXPECT_EQ(r.size(), 3u);
            if (!r.empty()) {
                EXPECT_EQ(r[0], 30);
            }
        }
        return got;
    }

    void sendTo(uint16_t port, const Bytes& datagram) { SendFrom(m_socket.handle(), port, datagram); }

    static void SendFrom(int handle, uint16_t port, const Bytes& datagram) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(port);
        ASSERT_EQ(sendto(handle, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)),
                  ssize_t(datagram.size()));
    }

private:
    LoopbackUdp m_socket;
};

class PublicAddrQueryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_client.create(false, false));
        ASSERT_EQ(m_client.bind(lkAddr(Loopback(), 0)), 1);
        m_clientPort = nettest::LocalPort(m_client.getHandle());
    }
    void TearDown() override { lkPlatform::resetClock(); }

    // One pump as the owner runs it: read one datagram if any, hand it over.
    void pump(int waitMilliseconds = 0) {
        if (waitMilliseconds > 0) nettest::WaitFor(m_client.getHandle(), POLLIN, waitMilliseconds);
        uint8_t buffer[1288];
        lkAddr from;
        const int32_t n = m_client.receiveFrom(from, buffer, sizeof(buffer));
        m_query.processReply(from, buffer, n);
    }

    lkPublicAddrQueryConfig config(uint8_t retries, float timeout, uint16_t version = 3) {
        lkPublicAddrQueryConfig c;
        c.maxRetries = retries;
        c.timeout = timeout;
        c.version = version;
        return c;
    }

    lkSocket m_client;
    uint16_t m_clientPort = 0;
    DiscoveryServer m_server;
    lkPublicAddrQuery m_query;
};

const uint8_t kPlain[4] = {203, 0, 113, 7};
const uint8_t kOther[4] = {198, 51, 100, 20};

TEST(PublicAddrQueryConfig, DefaultsAndRangeReport) {
    const lkPublicAddrQueryConfig defaults;
    EXPECT_EQ(defaults.maxRetries, 5);
    EXPECT_FLOAT_EQ(defaults.timeout, 0.5f);
    EXPECT_EQ(defaults.version, 3);
    EXPECT_TRUE(defaults.check());

    struct Case {
        uint8_t retries;
        float timeout;
        bool inRange;
    } cases[] = {
        {2, 0.05f, true}, {10, 2.0f, true}, {1, 0.5f, false}, {11, 0.5f, false},
        {5, 0.04f, false}, {5, 2.1f, false}, {0, 0.0f, false},
    };
    for (const Case& c : cases) {
        lkPublicAddrQueryConfig cfg;
        cfg.maxRetries = c.retries;
        cfg.timeout = c.timeout;
        EXPECT_EQ(cfg.check(), c.inRange) << int(c.retries) << " " << c.timeout;
    }
}

TEST_F(PublicAddrQueryTest, ANewQueryIsIdleWithNoAddress) {
    EXPECT_EQ(m_query.getState(), LK_PUBLIC_ADDR_QUERY_IDLE);
    EXPECT_FALSE(m_query.getPublicAddr().getAddress().isValid());
    // Without a start there is nothing to resend or to time out.
    pump();
    EXPECT_EQ(m_query.getState(), LK_PUBLIC_ADDR_QUERY_IDLE);
    EXPECT_FALSE(m_query.sendRequest());
}

TEST_F(PublicAddrQueryTest, StartSendsTheRequestWithTheConfiguredVersion) {
    ASSERT_TRUE(m_query.start(&m_client, m_server.address(), config(5, 0.5f, 0x0203)));
    EXPECT_EQ(m_query.getState(), LK_PUBLIC_ADDR_QUERY_PENDING);
    const std::vector<Bytes> got = m_server.requests();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], (Bytes{30, 0x03, 0x02}));
}

TEST_F(PublicAddrQueryTest, StartIsRefusedWithoutASocketOrWhenNotIdle) {
    EXPECT_FALSE(m_query.start(nullptr, m_server.address(), lkPublicAddrQueryConfig()));
    EXPECT_EQ(m_query.getState(), LK_PUBLIC_ADDR_QUERY_IDLE);
    EXPECT_TRUE(m_server.requests(20).empty());

    ASSERT_TRUE(m_query.start(&m_client, m_server.address(), lkPublicAddrQueryConfig()));
    EXPECT_FALSE(m_query.start(&m_client, m_server.address(), lkPublicAddrQueryConfig()));
    EXPECT_EQ(m_server.requests().size(), 1u);
}

// The reply layouts, and which address the query takes from each.
TEST_F(PublicAddrQueryTest, TheReplyOfEachVersionGivesThePublicAddress) {
    struct Case {
        const char* name;
        Bytes reply;
        lkAddr expected;
    } cases[] = {
        {"version 1", Reply(1, kPlain, 40001), AddrOf(kPlain, 40001)},
        {"version 2 has the mapped address only", Reply(2, kPlain, 40002), AddrOf(kPlain, 40002)},
        {"version 3, both agree", Reply(3, kPlain, 40003, kPlain, 40003), AddrOf(kPlain, 40003)},
        {"version 3, the XOR-coded one differs", Reply(3, kPlain, 40004, kOther, 50004), AddrOf(kOther, 50004)},
        {"version 3, only the port differs", Reply(3, kPlain, 40005, kPlain, 40006), AddrOf(kPlain, 40006)},
        {"bytes after the layout", [] { Bytes b = Reply(2, kPlain, 40007); b.push_back(9); return b; }(),
         AddrOf(kPlain, 40007)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_query.reset();
        ASSERT_TRUE(m_query.start(&m_client, m_server.address(), lkPublicAddrQueryConfig()));
        ASSERT_EQ(m_server.requests().size(), 1u);
        m_server.sendTo(m_clientPort, c.reply);
        pump(200);
        EXPECT_EQ(m_query.getState(), LK_PUBLIC_ADDR_QUERY_DONE);
        EXPECT_TRUE(m_query.getPublicAddr() == c.expected);
    }
}

// Datagrams that are not a reply from the server leave the query pending.
TEST_F(PublicAddrQueryTest, WhatIsNotTheServersReplyIsIgnored) {
    LoopbackUdp stranger;
    struct Case {
        const char* name;
        bool fromStranger;
        Bytes datagram;
    } cases[] = {
        {"a valid reply from another port", true, Reply(2, kOther, 1234)},
        {"another message type", false, [] { Bytes b = Reply(2, kOther, 1234); b[0] = 40; return b; }()},
        {"version 4", false, [] { Bytes b = Reply(3, kOther, 1, kOther, 1); b[1] = 4; return b; }()},
        {"version 0", false, [] { Bytes b = Reply(2, kOther, 1); b[1] = 0; return b; }()},
        {"version 3 cut to 9 bytes", false, [] { Bytes b = Reply(3, kOther, 1, kOther, 1); b.resize(9); return b; }()},
        {"a type byte only", false, Bytes{30}},
    };
    ASSERT_TRUE(m_query.start(&m_client, m_server.address(), lkPublicAddrQueryConfig()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fromStranger)
            DiscoveryServer::SendFrom(stranger.handle(), m_clientPort, c.datagram);
        else
            m_server.sendTo(m_clientPort, c.datagram);
        pump(200);
        EXPECT_EQ(m_query.getState(), LK_PUBLIC_ADDR_QUERY_PENDING);
        EXPECT_FALSE(m_query.getPublicAddr().getAddress().isValid());
    }
    // The server's own reply still counts afterwards.
    m_server.sendTo(m_clientPort, Reply(2, kPlain, 4321));
    pump(200);
    EXPECT_EQ(m_query.getState(), LK_PUBLIC_ADDR_QUERY_DONE);
    EXPECT_TRUE(m_query.getPublicAddr() == AddrOf(kPlain, 4321));
}

TEST_F(PublicAddrQueryTest, WithTwoRetriesItFailsAfterThreeRequests) {
    ASSERT_TRUE(m_query.start(&m_client, m_server.address(), config(2, 0.05f)));
    int requests = int(m_server.requests().size());
    // Within the time-out nothing is resent.
    nettest::Advance(0.04);
    pump();
    EXPECT_EQ(m_query.getState(), LK_PUBLIC_ADDR_QUERY_PENDING);
    EXPECT_TRUE(m_server.requests(20).empty());
    int pumps = 0;
    while (m_query.getState() == LK_PUBLIC_ADDR_QUERY_PENDING && pumps < 100) {
        nettest::Advance(0.011);
        pump();
        ++pumps;
    }
    requests += int(m_server.requests().size());
    EXPECT_EQ(m_query.getState(), LK_PUBLIC_ADDR_QUERY_TIMED_OUT);
    EXPECT_EQ(requests, 3);
    // 0.04 + 0.011 per pump: the third time-out falls past 0.15 s.
    const double elapsed = 0.04 + 0.011 * pumps;
    EXPECT_GT(elapsed, 0.15);
    EXPECT_LT(elapsed, 0.2);

    // Final: a late reply changes nothing, nothing more is sent.
    m_server.sendTo(m_clientPort, Reply(2, kPlain, 1));
    pump(200);
    nettest::Advance(1.0);
    pump();
    EXPECT_EQ(m_query.getState(), LK_PUBLIC_ADDR_QUERY_TIMED_OUT);
    EXPECT_FALSE(m_query.getPublicAddr().getAddress().isValid());
    EXPECT_TRUE(m_server.requests(20).empty());
}

// The last resend is waited for like the others: a reply to it counts.
TEST_F(PublicAddrQueryTest, AReplyToTheLastResendIsStillTaken) {
    ASSERT_TRUE(m_query.start(&m_client, m_server.address(), config(2, 0.05f)));
    for (int i = 0; i < 2; ++i) {
        nettest::Advance(0.06);
        pump();
    }
    EXPECT_EQ(m_server.requests().size(), 3u);
    nettest::Advance(0.02);
    pump();
    ASSERT_EQ(m_query.getState(), LK_PUBLIC_ADDR_QUERY_PENDING);
    m_server.sendTo(m_clientPort, Reply(2, kPlain, 5555));
    pump(200);
    EXPECT_EQ(m_query.getState(), LK_PUBLIC_ADDR_QUERY_DONE);
    EXPECT_TRUE(m_query.getPublicAddr() == AddrOf(kPlain, 5555));
}

TEST_F(PublicAddrQueryTest, WithTheDefaultsSixRequestsGoOutAndItEndsAfterAboutThreeSeconds) {
    ASSERT_TRUE(m_query.start(&m_client, m_server.address(), lkPublicAddrQueryConfig()));
    double elapsed = 0;
    while (m_query.getState() == LK_PUBLIC_ADDR_QUERY_PENDING && elapsed < 10) {
        nettest::Advance(0.1);
        elapsed += 0.1;
        pump();
    }
    EXPECT_EQ(m_query.getState(), LK_PUBLIC_ADDR_QUERY_TIMED_OUT);
    EXPECT_EQ(m_server.requests().size(), 6u);
    EXPECT_GT(elapsed, 2.9);
    EXPECT_LT(elapsed, 3.3);
}

TEST_F(PublicAddrQueryTest, AReplyAfterAResendStillCompletesIt) {
    ASSERT_TRUE(m_query.start(&m_client, m_server.address(), lkPublicAddrQueryConfig()));
    nettest::Advance(0.6);
    pump();
    EXPECT_EQ(m_server.requests().size(), 2u);
    m_server.sendTo(m_clientPort, Reply(3, kPlain, 7, kPlain, 7));
    pump(200);
    EXPECT_EQ(m_query.getState(), LK_PUBLIC_ADDR_QUERY_DONE);
    EXPECT_TRUE(m_query.getPublicAddr() == AddrOf(kPlain, 7));
    // Done is final: no more resends.
    nettest::Advance(5.0);
    pump();
    EXPECT_EQ(m_query.getState(), LK_PUBLIC_ADDR_QUERY_DONE);
    EXPECT_TRUE(m_server.requests(20).empty());
}

TEST_F(PublicAddrQueryTest, ARequestThatCannotBeSentEndsTheQuery) {
    lkSocket closed;  // never opened: every send fails
    EXPECT_FALSE(m_query.start(&closed, m_server.address(), lkPublicAddrQueryConfig()));
    EXPECT_EQ(m_query.getState(), LK_PUBLIC_ADDR_QUERY_SEND_FAILED);
    // Final: no resend, and a reply is not taken.
    nettest::Advance(1.0);
    m_query.processReply(m_server.address(), Reply(2, kPlain, 1).data(), 9);
    EXPECT_EQ(m_query.getState(), LK_PUBLIC_ADDR_QUERY_SEND_FAILED);
    EXPECT_FALSE(m_query.getPublicAddr().getAddress().isValid());
    EXPECT_FALSE(m_query.sendRequest());
}

TEST_F(PublicAddrQueryTest, ResetReturnsToIdleAndTheQueryRunsAgain) {
    ASSERT_TRUE(m_query.start(&m_client, m_server.address(), config(2, 0.05f, 2)));
    m_server.sendTo(m_clientPort, Reply(2, kPlain, 99));
    pump(200);
    ASSERT_EQ(m_query.getState(), LK_PUBLIC_ADDR_QUERY_DONE);
    m_query.reset();
    EXPECT_EQ(m_query.getState(), LK_PUBLIC_ADDR_QUERY_IDLE);
    EXPECT_FALSE(m_query.getPublicAddr().getAddress().isValid());
    EXPECT_FALSE(m_query.sendRequest());
    m_server.requests(20);

    // It runs again from the start, with the settings the new start gives.
    ASSERT_TRUE(m_query.start(&m_client, m_server.address(), config(2, 0.05f, 3)));
    const std::vector<Bytes> got = m_server.requests();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], (Bytes{30, 3, 0}));
}

}  // namespace
