// The network object's start-up: binding the game socket, the address set
// handed to the router, the discovery of the public address and NAT type
// against discovery servers the test runs, and shutdown.
#include "online/sdk/foundation/lk_socket.h"
#include "online/sdk/net/startup/lk_net_impl.h"
#include "online/sdk/net/transport/lk_connection.h"
#include "tests/onlinesdk/net_test_util.h"
#include "tests/support/test_discovery_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace nettest;

namespace {

// The address a socket is bound to.
std::string LocalAddressText(int handle) {
    sockaddr_in in{};
    socklen_t length = sizeof(in);
    if (getsockname(handle, reinterpret_cast<sockaddr*>(&in), &length) != 0) return "";
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &in.sin_addr, text, sizeof(text));
    return text;
}

// A UDP port nobody holds right now on the any-address.
uint16_t FreePort() {
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in in{};
    in.sin_family = AF_INET;
    bind(s, reinterpret_cast<sockaddr*>(&in), sizeof(in));
    const uint16_t port = LocalPort(s);
    close(s);
    return port;
}

using DiscoveryServer = discoverytest::TestDiscoveryServer;

class NetImplTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (net) net->shutdown();
        net.reset();
        lkPlatform::resetClock();
    }
    static lkNetConfig LocalConfig() {
        lkNetConfig c;
        c.port = FreePort();
        c.localAddrs.append(Loopback());
        return c;
    }
    // Pumps start-up (serving the servers in between) until it leaves the
    // starting state or the wall-clock bound passes; the SDK clock moves a
    // little each round so that the probes' retries come quickly.
    int32_t PumpStartUp(const std::vector<DiscoveryServer*>& servers, double advancePerRound = 0.05) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (net->getStatus() == LK_NET_STATUS_STARTING && std::chrono::steady_clock::now() < end) {
            net->pump();
            for (DiscoveryServer* s : servers) s->serve();
            std::vector<pollfd> fds;
            fds.push_back({net->getConfig().socket->getHandle(), POLLIN, 0});
            for (DiscoveryServer* s : servers) fds.push_back({s->handle(), POLLIN, 0});
            poll(fds.data(), fds.size(), 2);
            if (advancePerRound > 0) Advance(advancePerRound);
        }
        return net->getStatus();
    }

    std::unique_ptr<lkNetImpl> net = std::make_unique<lkNetImpl>();
};

TEST_F(NetImplTest, ADefaultConfigurationHoldsTheDocumentedValues) {
    const lkNetConfig c;
    EXPECT_FALSE(c.natDiscovery);
    EXPECT_EQ(c.port, 3074);
    EXPECT_EQ(c.stunPort, 3074);
    EXPECT_EQ(c.socket, nullptr);
    EXPECT_EQ(c.stunHosts.getSize(), 4u);
    EXPECT_TRUE(c.localAddrs.isEmpty());
    EXPECT_FALSE(c.publicAddr.getAddress().isValid());
    EXPECT_EQ(c.natType, uint32_t(LK_NAT_OPEN));
    EXPECT_FLOAT_EQ(c.hostLookupConfig.timeout, 10.0f);
    EXPECT_TRUE(c.bindAny);
    EXPECT_EQ(c.lookupStackSize, 0u);
    EXPECT_EQ(c.queryConfig.maxRetries, 5);
    EXPECT_FLOAT_EQ(c.queryConfig.timeout, 0.5f);
    EXPECT_EQ(c.queryConfig.version, 3);
    const lkNetConfig copy(c);
    ASSERT_EQ(copy.stunHosts.getSize(), 4u);
    EXPECT_EQ(copy.stunHosts[3], c.stunHosts[3]);
}

TEST_F(NetImplTest, TheHostsSettingOfTheDiscoveryServersReachesTheConfigurationsMadeAfterIt) {
    const lkNetConfig before;
    const std::string longName(300, 'h');
    const char* hosts[] = {"127.0.0.1", "localhost", longName.c_str(), "four.invalid", "five.invalid"};
    struct Case {
        const char* what;
        uint32_t count;
        std::vector<std::string> listed;
        uint16_t port;
    } const cases[] = {
        {"two names", 2, {"127.0.0.1", "localhost"}, 4567},
        {"a fifth name is dropped, a long one cut", 5,
         {"127.0.0.1", "localhost", std::string(lkNetConfig::kMaxStunHostLength, 'h'), "four.invalid"}, 4567},
    };
    for (const Case& c : cases) {
        lkNetConfig::setDefaultStunServers(hosts, c.count, 4567);
        const lkNetConfig made;
        ASSERT_EQ(made.stunHosts.getSize(), c.listed.size()) << c.what;
        for (uint32_t i = 0; i < c.listed.size(); ++i) EXPECT_EQ(made.stunHosts[i], c.listed[i].c_str()) << c.what;
        EXPECT_EQ(made.stunPort, c.port) << c.what;
    }
    // What existed before keeps the defaults it was made with.
    ASSERT_EQ(before.stunHosts.getSize(), 4u);
    EXPECT_EQ(before.stunHosts[0], lkNetConfig::kDefaultStunHosts[0]);
    EXPECT_EQ(before.stunPort, lkNetConfig::kDefaultPort);
    // No names: the defaults again.
    lkNetConfig::setDefaultStunServers(nullptr, 0, 9);
    const lkNetConfig reset;
    ASSERT_EQ(reset.stunHosts.getSize(), 4u);
    EXPECT_EQ(reset.stunHosts[3], lkNetConfig::kDefaultStunHosts[3]);
    EXPECT_EQ(reset.stunPort, lkNetConfig::kDefaultPort);
}

TEST_F(NetImplTest, WithoutDiscoveryTheLocalAddressesMakeTheAddressSetAndRoutingStarts) {
    const lkNetConfig c = LocalConfig();
    net->init(c);
    ASSERT_EQ(net->getStatus(), LK_NET_STATUS_READY);
    ASSERT_NE(net->getSocketRouter(), nullptr);
    EXPECT_EQ(net->getConnectionRegistry().getState(), uint32_t(LK_REGISTRY_RUNNING));
    EXPECT_EQ(net->getConfig().port, c.port);
    EXPECT_EQ(LocalPort(net->getConfig().socket->getHandle()), c.port);
    EXPECT_EQ(LocalAddressText(net->getConfig().socket->getHandle()), "0.0.0.0");

    lkReference<lkCommonAddr> own;
    net->getLocalCommonAddr(own);
    ASSERT_TRUE(own);
    ASSERT_EQ(own->getLocalAddrCount(), 1u);
    EXPECT_EQ(own->getLocalAddr(0), lkAddr(Loopback(), c.port));
    EXPECT_FALSE(own->getPublicAddr().getAddress().isValid());
    EXPECT_EQ(own->getNATType(), LK_NAT_OPEN);

    // A second init while running changes nothing.
    lkSocketRouter* router = net->getSocketRouter();
    lkNetConfig other = LocalConfig();
    other.bindAny = false;
    net->init(other);
    EXPECT_EQ(net->getSocketRouter(), router);
    EXPECT_EQ(net->getConfig().port, c.port);
    EXPECT_TRUE(net->getConfig().bindAny);
}

TEST_F(NetImplTest, WithoutTheAnyAddressTheFirstLocalAddressIsBound) {
    lkNetConfig c = LocalConfig();
    c.bindAny = false;
    c.localAddrs = lkArray<lkInetAddr>();
    c.localAddrs.append(Inet("127.0.0.2"));
    c.localAddrs.append(Inet("127.0.0.1"));
    net->init(c);
    ASSERT_EQ(net->getStatus(), LK_NET_STATUS_READY);
    EXPECT_EQ(LocalAddressText(net->getConfig().socket->getHandle()), "127.0.0.2");
    lkReference<lkCommonAddr> own;
    net->getLocalCommonAddr(own);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->getLocalAddrCount(), 2u);
}

TEST_F(NetImplTest, ATakenPortMovesTheBindWithinAHundredAndTheAddressSetCarriesIt) {
    const uint16_t taken = FreePort();
    const int holder = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = htons(taken);
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&in), sizeof(in)), 0);

    lkNetConfig c = LocalConfig();
    c.port = taken;
    net->init(c);
    close(holder);
    ASSERT_EQ(net->getStatus(), LK_NET_STATUS_READY);
    const uint16_t bound = net->getConfig().port;
    EXPECT_NE(bound, taken);
    EXPECT_GE(bound, taken);
    EXPECT_LT(bound, taken + 100);
    EXPECT_EQ(LocalPort(net->getConfig().socket->getHandle()), bound);
    lkReference<lkCommonAddr> own;
    net->getLocalCommonAddr(own);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->getLocalAddr(0).getPort(), bound);
}

TEST_F(NetImplTest, NoAddressToBindToAndNoLocalAddressForTheSet) {
    struct Case {
        bool bindAny;
        int32_t status;
        bool router;
    } cases[] = {
        // Nothing to bind to: nothing is opened.
        {false, LK_NET_STATUS_NO_BIND_ADDRESS, false},
        // Bound, but no address set: the router and registry wait.
        {true, LK_NET_STATUS_READY, true},
    };
    for (const Case& k : cases) {
        net = std::make_unique<lkNetImpl>();
        lkNetConfig c;
        c.port = FreePort();
        c.bindAny = k.bindAny;
        net->init(c);
        EXPECT_EQ(net->getStatus(), k.status) << k.bindAny;
        EXPECT_EQ(net->getSocketRouter() != nullptr, k.router) << k.bindAny;
        EXPECT_EQ(net->getConnectionRegistry().getState(), uint32_t(LK_REGISTRY_UNINITIALISED)) << k.bindAny;
        lkReference<lkCommonAddr> own;
        net->getLocalCommonAddr(own);
        EXPECT_FALSE(own) << k.bindAny;
        net->shutdown();
        EXPECT_EQ(net->getStatus(), LK_NET_STATUS_NOT_STARTED);
        EXPECT_EQ(net->getConfig().socket, nullptr);
    }
}

TEST_F(NetImplTest, AFixedPublicAddressSkipsTheProbesOnceTheNamesAreResolved) {
    lkNetConfig c = LocalConfig();
    c.natDiscovery = true;
    c.upnpConfig.disabled = true;
    // Two names of one address: one server.
    c.stunHosts = lkArray<lkString>();
    c.stunHosts.append(lkString("localhost"));
    c.stunHosts.append(lkString("127.0.0.1"));
    c.publicAddr = lkAddr("203.0.113.7:4000");
    c.natType = LK_NAT_MODERATE;
    net->init(c);
    ASSERT_EQ(net->getStatus(), LK_NET_STATUS_STARTING);
    ASSERT_EQ(PumpStartUp({}, 0.0), LK_NET_STATUS_READY);
    ASSERT_EQ(net->getStunServers().getSize(), 1u);
    EXPECT_EQ(net->getStunServers()[0], lkAddr(Loopback(), 3074));
    lkReference<lkCommonAddr> own;
    net->getLocalCommonAddr(own);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->getPublicAddr(), lkAddr("203.0.113.7:4000"));
    EXPECT_EQ(own->getNATType(), LK_NAT_MODERATE);
    EXPECT_EQ(net->getConnectionRegistry().getState(), uint32_t(LK_REGISTRY_RUNNING));
}

TEST_F(NetImplTest, NamesThatResolveToNothingLeaveNoServerToAsk) {
    lkNetConfig c = LocalConfig();
    c.natDiscovery = true;
    c.upnpConfig.disabled = true;
    c.stunHosts = lkArray<lkString>();
    c.stunHosts.append(lkString("no-such-host.invalid"));
    net->init(c);
    EXPECT_EQ(PumpStartUp({}, 0.0), LK_NET_STATUS_DISCOVERY_FAILED);
    EXPECT_EQ(net->getConnectionRegistry().getState(), uint32_t(LK_REGISTRY_UNINITIALISED));

    // An empty list cannot even start.
    net->shutdown();
    lkNetConfig empty = LocalConfig();
    empty.natDiscovery = true;
    empty.stunHosts = lkArray<lkString>();
    net->init(empty);
    EXPECT_EQ(net->getStatus(), LK_NET_STATUS_LOOKUP_FAILED);
}

TEST_F(NetImplTest, AServerWithoutTheNatTypeGivesWayToTheNextAndTheOneThatAnsweredGoesFirst) {
    const uint16_t port = FreePort();
    DiscoveryServer addressOnly("127.0.0.1", port, true, false);
    DiscoveryServer full("127.0.0.2", port, true, true);
    ASSERT_TRUE(addressOnly.bound());
    ASSERT_TRUE(full.bound());

    lkNetConfig c = LocalConfig();
    c.natDiscovery = true;
    c.upnpConfig.disabled = true;
    c.stunPort = port;
    c.stunHosts = lkArray<lkString>();
    c.stunHosts.append(lkString("127.0.0.1"));
    c.stunHosts.append(lkString("127.0.0.2"));
    net->init(c);
    ASSERT_EQ(PumpStartUp({&addressOnly, &full}), LK_NET_STATUS_READY);
    EXPECT_GT(addressOnly.addressRequests(), 0u);
    EXPECT_GT(addressOnly.typeRequests(), 0u);
    EXPECT_GT(full.typeRequests(), 0u);
    EXPECT_EQ(net->getStunServerIndex(), 1u);
    // The router's traversal servers start with the one that answered.
    const lkArray<lkAddr>& servers = net->getSocketRouter()->getNATTravClient()->getServerAddrs();
    ASSERT_EQ(servers.getSize(), 2u);
    EXPECT_EQ(servers[0], lkAddr(Inet("127.0.0.2"), port));
    EXPECT_EQ(servers[1], lkAddr(Inet("127.0.0.1"), port));

    lkReference<lkCommonAddr> own;
    net->getLocalCommonAddr(own);
    ASSERT_TRUE(own);
    // The public address is the game socket's as the server saw it.
    EXPECT_EQ(own->getPublicAddr(), lkAddr(Loopback(), net->getConfig().port));
    // Every test answered from one socket with the same mapping: moderate.
    EXPECT_EQ(own->getNATType(), LK_NAT_MODERATE);
    EXPECT_EQ(net->getConnectionRegistry().getState(), uint32_t(LK_REGISTRY_RUNNING));
}

TEST_F(NetImplTest, WhenNoServerGivesBothAnswersStartUpFails) {
    const uint16_t port = FreePort();
    DiscoveryServer first("127.0.0.1", port, true, false);
    DiscoveryServer second("127.0.0.2", port, false, true);
    lkNetConfig c = LocalConfig();
    c.natDiscovery = true;
    c.upnpConfig.disabled = true;
    c.stunPort = port;
    c.stunHosts = lkArray<lkString>();
    c.stunHosts.append(lkString("127.0.0.1"));
    c.stunHosts.append(lkString("127.0.0.2"));
    net->init(c);
    EXPECT_EQ(PumpStartUp({&first, &second}), LK_NET_STATUS_DISCOVERY_FAILED);
    EXPECT_GT(second.addressRequests(), 0u);
    EXPECT_EQ(net->getConnectionRegistry().getState(), uint32_t(LK_REGISTRY_UNINITIALISED));
    // Failure stays until shutdown; pumping changes nothing.
    net->pump();
    EXPECT_EQ(net->getStatus(), LK_NET_STATUS_DISCOVERY_FAILED);
    net->shutdown();
    EXPECT_EQ(net->getStatus(), LK_NET_STATUS_NOT_STARTED);
    EXPECT_TRUE(net->getStunServers().isEmpty());
    EXPECT_TRUE(net->getConfig().stunHosts.isEmpty());
}

TEST_F(NetImplTest, ShutdownGivesUpOnConnectionsThatNeverCloseAfterAboutASecond) {
    net->init(LocalConfig());
    ASSERT_EQ(net->getStatus(), LK_NET_STATUS_READY);
    // A peer that never answers: its connection cannot finish closing.
    LoopbackUdp silent;
    lkArray<lkAddr> locals;
    locals.append(silent.address());
    lkReference<lkCommonAddr> peer(new lkCommonAddr(locals, lkAddr(), LK_NAT_OPEN));
    lkReference<lkConnection> connection;
    net->getConnectionRegistry().connect(connection, peer, lkSecurityId());
    ASSERT_TRUE(connection);

    const int64_t before = lkPlatform::getMicroseconds();
    net->shutdown();
    const double seconds = double(lkPlatform::getMicroseconds() - before) / 1e6;
    EXPECT_GE(seconds, 1.0);
    EXPECT_EQ(net->getConnectionRegistry().getState(), uint32_t(LK_REGISTRY_UNINITIALISED));
    EXPECT_EQ(net->getStatus(), LK_NET_STATUS_NOT_STARTED);
    EXPECT_EQ(net->getSocketRouter(), nullptr);

    // The object starts again.
    net->init(LocalConfig());
    EXPECT_EQ(net->getStatus(), LK_NET_STATUS_READY);
}

TEST_F(NetImplTest, TheInstanceIsOneAndTheSame) {
    lkNetImpl* a = lkNetImpl::getInstance();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(lkNetImpl::getInstance(), a);
    EXPECT_EQ(a->getStatus(), LK_NET_STATUS_NOT_STARTED);
}

}  // namespace
