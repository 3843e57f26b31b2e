// The NAT traversal client on real loopback sockets: direct probes and
// their echoes between two clients, an introduction through a NAT
// traversal server of the test's own, the retry schedule and its time-outs
// (driven by moving the SDK clock), the packets it must consume and ignore,
// and the reached-address cache that every client shares, also across
// threads.
#include "online/sdk/net/lk_nat_trav_client.h"

#include "online/sdk/foundation/lk_clock.h"
#include "tests/onlinesdk/nat_util.h"
#include "tests/onlinesdk/net_test_util.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using nattest::At;
using nattest::Deliver;
using nattest::MakeSet;
using nattest::ReceiveAll;
using nattest::Recorder;
using nattest::SdkSocket;
using nattest::SendFrom;
using nattest::TravServer;
using nattest::Wire;
using nettest::Advance;
using nettest::Bytes;
using nettest::Hex;
using nettest::LoopbackUdp;
using nettest::ToHex;

using Datagrams = std::vector<std::pair<lkAddr, Bytes>>;

Bytes U32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

// Answers every probe waiting on a test socket as a peer would: the same
// bytes, type 12, back to where they came from. The probes it answered.
Datagrams EchoProbes(LoopbackUdp& socket, int waitMilliseconds = 0) {
    Datagrams probes;
    for (auto& [from, bytes] : ReceiveAll(socket.handle(), waitMilliseconds)) {
        if (bytes.empty() || bytes[0] != 13) continue;
        Bytes echo = bytes;
        echo[0] = 12;
        SendFrom(socket.handle(), from, echo);
        probes.push_back({from, bytes});
    }
    return probes;
}

size_t CountType(const Datagrams& got, uint8_t type) {
    size_t n = 0;
    for (const auto& d : got) n += !d.second.empty() && d.second[0] == type;
    return n;
}

class NatTravClient : public ::testing::Test {
protected:
    void SetUp() override {
        lkPlatform::resetClock();
        lkNATTravAddrCache::reset();
    }
    void TearDown() override {
        lkPlatform::resetClock();
        lkNATTravAddrCache::reset();
    }

    // A client on its own socket whose address set lists that socket.
    struct Peer {
        SdkSocket socket;
        lkReference<lkCommonAddr> set;
        lkNATTravClient client;
        explicit Peer(bool withPublic = false) {
            set = MakeSet({socket.address()}, withPublic ? socket.address() : lkAddr());
            EXPECT_TRUE(client.init(socket.get(), set));
        }
    };
};

TEST_F(NatTravClient, InitSetServersAndQuitRules) {
    SdkSocket socket;
    const lkReference<lkCommonAddr> own = MakeSet({socket.address()});
    lkNATTravClient client;
    EXPECT_EQ(client.getState(), 0u);
    lkArray<lkAddr> servers;
    servers.append(At("127.0.0.1", 1));
    servers.append(At("127.0.0.1", 2));
    EXPECT_FALSE(client.setServerAddrs(servers));
    EXPECT_FALSE(client.init(nullptr, own));
    EXPECT_FALSE(client.init(socket.get(), lkReference<lkCommonAddr>()));
    EXPECT_EQ(client.getState(), 0u);
    EXPECT_FALSE(client.quit());

    EXPECT_TRUE(client.init(socket.get(), own));  // no servers: the sweep sends nothing
    EXPECT_EQ(client.getState(), 1u);
    EXPECT_FALSE(client.init(socket.get(), own));
    EXPECT_TRUE(client.setServerAddrs(servers));
    servers.append(At("127.0.0.1", 3));  // the client kept a copy
    ASSERT_EQ(client.getServerAddrs().getSize(), 2u);
    EXPECT_EQ(client.getServerAddrs()[1], At("127.0.0.1", 2));

    EXPECT_TRUE(client.quit());
    EXPECT_EQ(client.getState(), 0u);
    EXPECT_EQ(client.getServerAddrs().getSize(), 0u);
    EXPECT_FALSE(client.quit());
    EXPECT_FALSE(client.setServerAddrs(servers));
}

TEST_F(NatTravClient, KeepsEveryServerAliveEvery15Seconds) {
    Peer peer;
    TravServer first;
    TravServer second;
    lkArray<lkAddr> servers;
    servers.append(first.address());
    servers.append(second.address());
    ASSERT_TRUE(peer.client.setServerAddrs(servers));

    Advance(14.9);
    peer.client.pump();
    first.serve(20);
    EXPECT_TRUE(first.keepalives.empty());

    Advance(0.2);
    peer.client.pump();
    peer.client.pump();  // the sweep restarted the stopwatch
    first.serve(1000);
    second.serve(1000);
    ASSERT_EQ(first.keepalives.size(), 1u);
    ASSERT_EQ(second.keepalives.size(), 1u);
    EXPECT_EQ(first.keepalives[0].first, peer.socket.address());
    EXPECT_EQ(ToHex(first.keepalives[0].second),
              ToHex(Hex("0e 0200 00000000000000000000 00000000 00ff00ff 0000 00ff00ff 0000")));
    EXPECT_EQ(second.keepalives[0].second, first.keepalives[0].second);

    Advance(15.1);
    peer.client.pump();
    first.serve(1000);
    EXPECT_EQ(first.keepalives.size(), 2u);
}

TEST_F(NatTravClient, DirectTraversalBetweenTwoClients) {
    Peer a;
    Peer b;
    Recorder heard;
    ASSERT_TRUE(a.client.startTraversal(b.set, &heard));
    EXPECT_EQ(a.client.getState(), 2u);
    EXPECT_TRUE(a.client.isTraversing(b.set));

    EXPECT_EQ(Deliver(b.client, b.socket, 1000), 1);  // b echoes the probe
    EXPECT_TRUE(heard.heard.empty());
    EXPECT_EQ(Deliver(a.client, a.socket, 1000), 1);
    ASSERT_EQ(heard.heard.size(), 1u);
    EXPECT_TRUE(heard.heard[0].succeeded);
    EXPECT_EQ(heard.heard[0].target, b.set->getHash());
    EXPECT_EQ(heard.heard[0].reached, b.socket.address());
    EXPECT_FALSE(a.client.isTraversing(b.set));

    // Idle again once the pump finds nothing pending.
    EXPECT_EQ(a.client.getState(), 2u);
    a.client.pump();
    EXPECT_EQ(a.client.getState(), 1u);

    lkAddr cached;
    ASSERT_TRUE(lkNATTravAddrCache::lookup(b.set->getHash(), cached));
    EXPECT_EQ(cached, b.socket.address());
}

TEST_F(NatTravClient, ProbesEveryAddressOfTheTargetAndCachesTheEchoSource) {
    Peer a;
    LoopbackUdp local1;
    LoopbackUdp local2;
    LoopbackUdp publicSide;
    const lkReference<lkCommonAddr> target = MakeSet({local1.address(), local2.address()}, publicSide.address());
    Recorder heard;
    ASSERT_TRUE(a.client.startTraversal(target, &heard));

    const Datagrams at1 = ReceiveAll(local1.handle(), 1000);
    const Datagrams atPublic = ReceiveAll(publicSide.handle(), 1000);
    const Datagrams at2 = EchoProbes(local2, 1000);
    const struct {
        const Datagrams& got;
        lkAddr probed;
    } probed[] = {{at1, local1.address()}, {at2, local2.address()}, {atPublic, publicSide.address()}};
    for (const auto& p : probed) {
        ASSERT_EQ(p.got.size(), 1u);
        const Bytes& bytes = p.got[0].second;
        ASSERT_EQ(bytes.size(), 29u);
        EXPECT_EQ(p.got[0].first, a.socket.address());
        EXPECT_EQ(ToHex(Bytes(bytes.begin(), bytes.begin() + 3)), "0d0200");
        EXPECT_NE(ToHex(Bytes(bytes.begin() + 3, bytes.begin() + 13)), std::string(20, '0'));
        EXPECT_EQ(ToHex(Bytes(bytes.begin() + 13, bytes.end())),
                  ToHex(U32(target->getHash())) + ToHex(Wire(a.socket.address())) + ToHex(Wire(p.probed)));
    }

    EXPECT_EQ(Deliver(a.client, a.socket, 1000), 1);
    ASSERT_EQ(heard.heard.size(), 1u);
    EXPECT_EQ(heard.heard[0].reached, local2.address());

    // Any client, even one never initialised, is answered from the cache at
    // once, inside the call.
    lkNATTravClient fresh;
    Recorder later;
    EXPECT_TRUE(fresh.startTraversal(target, &later));
    ASSERT_EQ(later.heard.size(), 1u);
    EXPECT_TRUE(later.heard[0].succeeded);
    EXPECT_EQ(later.heard[0].reached, local2.address());
    EXPECT_FALSE(fresh.isTraversing(target));
}

// Both clients behind "NATs" that drop what they did not ask for: the
// direct probes go nowhere, and only the server's introduction reaches the
// target, whose echo to the initiator's public address completes it.
TEST_F(NatTravClient, IntroductionBetweenTwoClientsThroughTheServer) {
    TravServer server;
    Peer a(true);  // reachable on its public address
    SdkSocket bSocket;
    LoopbackUdp bLocal;   // a private address that cannot be reached
    LoopbackUdp bPublic;  // the outside of b's NAT
    const lkReference<lkCommonAddr> bSet = MakeSet({bLocal.address()}, bPublic.address());
    lkNATTravClient b;
    ASSERT_TRUE(b.init(bSocket.get(), bSet));
    server.route(bPublic.address(), bSocket.address());
    lkArray<lkAddr> servers;
    servers.append(server.address());
    ASSERT_TRUE(a.client.setServerAddrs(servers));

    Recorder heard;
    ASSERT_TRUE(a.client.startTraversal(bSet, &heard));
    int step = 0;
    for (; step < 12 && heard.heard.empty(); ++step) {
        Advance(1.0);
        a.client.pump();
        server.serve(5);
        Deliver(b, bSocket, 5);
        Deliver(a.client, a.socket, 5);
    }
    ASSERT_EQ(heard.heard.size(), 1u);
    EXPECT_TRUE(heard.heard[0].succeeded);
    EXPECT_EQ(heard.heard[0].reached, bSocket.address());
    EXPECT_EQ(step, 4);  // four direct sweeps, then the first introduction
    EXPECT_EQ(CountType(ReceiveAll(bLocal.handle(), 0), 13), 4u);
    EXPECT_EQ(CountType(ReceiveAll(bPublic.handle(), 0), 13), 4u);

    ASSERT_EQ(server.introductions.size(), 1u);
    const Bytes& request = server.introductions[0].second;
    EXPECT_EQ(server.introductions[0].first, a.socket.address());
    EXPECT_EQ(ToHex(Bytes(request.begin(), request.begin() + 3)), "0a0200");
    EXPECT_EQ(ToHex(Bytes(request.begin() + 13, request.end())),
              ToHex(U32(bSet->getHash())) + ToHex(Wire(a.socket.address())) + ToHex(Wire(bPublic.address())));
}

// Nothing answers: 4 direct sweeps, 3 introductions, 4 more sweeps, each
// after more than 0.9 s, and the failure at the expiry after the last.
TEST_F(NatTravClient, UnansweredTraversalFollowsTheScheduleAndFails) {
    Peer a(true);
    TravServer server;
    LoopbackUdp local;
    LoopbackUdp publicSide;
    const lkReference<lkCommonAddr> target = MakeSet({local.address()}, publicSide.address());
    lkArray<lkAddr> servers;
    servers.append(server.address());
    ASSERT_TRUE(a.client.setServerAddrs(servers));
    Recorder heard;
    ASSERT_TRUE(a.client.startTraversal(target, &heard));
    EXPECT_EQ(CountType(ReceiveAll(local.handle(), 1000), 13), 1u);

    Advance(0.85);
    a.client.pump();
    EXPECT_EQ(CountType(ReceiveAll(local.handle(), 50), 13), 0u);  // not yet

    // Sends expected at each later expiry: 'D' a direct sweep, 'I' an
    // introduction, 'F' the failure.
    const std::string expected = "DDDIIIDDDDF";
    std::string seen;
    for (size_t i = 0; i < expected.size(); ++i) {
        Advance(i == 0 ? 0.06 : 0.91);
        a.client.pump();
        server.serve(expected[i] == 'I' ? 1000 : 0);
        const size_t probes = CountType(ReceiveAll(local.handle(), expected[i] == 'D' ? 1000 : 0), 13);
        ReceiveAll(publicSide.handle(), 0);
        const size_t introductions = server.introductions.size();
        server.introductions.clear();
        if (probes == 1 && introductions == 0 && heard.heard.empty()) seen += 'D';
        else if (probes == 0 && introductions == 1 && heard.heard.empty()) seen += 'I';
        else if (probes == 0 && introductions == 0 && heard.heard.size() == 1) seen += 'F';
        else seen += '?';
    }
    EXPECT_EQ(seen, expected);
    ASSERT_EQ(heard.heard.size(), 1u);
    EXPECT_FALSE(heard.heard[0].succeeded);
    EXPECT_EQ(heard.heard[0].target, target->getHash());
    EXPECT_FALSE(a.client.isTraversing(target));
    EXPECT_EQ(a.client.getState(), 1u);
}

TEST_F(NatTravClient, WithoutServersOrTargetPublicAddressFailsAfterFourSweeps) {
    TravServer server;
    LoopbackUdp local;
    LoopbackUdp publicSide;
    const struct {
        const char* name;
        bool servers;
        bool targetPublic;
    } cases[] = {{"no servers", false, true}, {"no public address", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Peer a(true);
        if (c.servers) {
            lkArray<lkAddr> servers;
            servers.append(server.address());
            ASSERT_TRUE(a.client.setServerAddrs(servers));
        }
        const lkReference<lkCommonAddr> target =
            MakeSet({local.address()}, c.targetPublic ? publicSide.address() : lkAddr());
        Recorder heard;
        ASSERT_TRUE(a.client.startTraversal(target, &heard));
        for (int i = 0; i < 3; ++i) {
            Advance(0.91);
            a.client.pump();
        }
        EXPECT_TRUE(heard.heard.empty());
        Advance(0.91);
        a.client.pump();
        ASSERT_EQ(heard.heard.size(), 1u);
        EXPECT_FALSE(heard.heard[0].succeeded);
        EXPECT_EQ(CountType(ReceiveAll(local.handle(), 100), 13), 4u);
        server.serve(20);
        EXPECT_TRUE(server.introductions.empty());
    }
}

// Listeners that log into one shared list, to show the order of calls.
class Logged : public lkNATTravListener {
public:
    Logged(std::vector<std::string>& log, std::string name) : m_log(log), m_name(std::move(name)) {}
    void onNATTravSucceeded(const lkReference<lkCommonAddr>&, const lkAddr&) override { m_log.push_back(m_name + "+"); }
    void onNATTravFailed(const lkReference<lkCommonAddr>&) override { m_log.push_back(m_name + "-"); }

private:
    std::vector<std::string>& m_log;
    std::string m_name;
};

TEST_F(NatTravClient, ASecondListenerHearsTheOutcomeAndAThirdIsRefused) {
    const struct {
        const char* name;
        bool answered;
        const char* expected;
    } cases[] = {{"answered", true, "first+ second+"}, {"cancelled", false, "first- second-"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lkNATTravAddrCache::reset();
        Peer a;
        LoopbackUdp peer;
        const lkReference<lkCommonAddr> target = MakeSet({peer.address()});
        std::vector<std::string> log;
        Logged first(log, "first");
        Logged second(log, "second");
        Logged third(log, "third");
        ASSERT_TRUE(a.client.startTraversal(target, &first));
        EXPECT_TRUE(a.client.startTraversal(target, &second));
        EXPECT_FALSE(a.client.startTraversal(target, &third));
        EXPECT_EQ(a.client.getPendingCount(), 1u);
        EXPECT_EQ(EchoProbes(peer, 1000).size(), 1u);  // the later calls sent nothing
        if (c.answered) {
            EXPECT_EQ(Deliver(a.client, a.socket, 1000), 1);
        } else {
            a.client.cancel(target);
        }
        std::string got;
        for (const std::string& entry : log) got += (got.empty() ? "" : " ") + entry;
        EXPECT_EQ(got, c.expected);
    }
}

TEST_F(NatTravClient, EchoesWithAnotherKeyOrNoPendingRequestChangeNothing) {
    Recorder heard;  // listeners outlive the clients that may still call them
    Recorder otherHeard;
    Peer a;
    Peer other;  // its own tag key
    LoopbackUdp peer;
    const lkReference<lkCommonAddr> target = MakeSet({peer.address()});
    ASSERT_TRUE(a.client.startTraversal(target, &heard));
    ASSERT_TRUE(other.client.startTraversal(target, &otherHeard));

    Datagrams probes = ReceiveAll(peer.handle(), 1000);
    if (probes.size() < 2) {
        const Datagrams more = ReceiveAll(peer.handle(), 1000);
        probes.insert(probes.end(), more.begin(), more.end());
    }
    ASSERT_EQ(probes.size(), 2u);
    Bytes mine;
    Bytes theirs;
    for (const auto& [from, bytes] : probes) (from == a.socket.address() ? mine : theirs) = bytes;
    ASSERT_FALSE(mine.empty());
    ASSERT_FALSE(theirs.empty());
    mine[0] = 12;
    theirs[0] = 12;

    // The other client's echo carries a tag a's key does not make; the
    // same holds for a's own echo with one tag byte changed.
    Bytes forged = mine;
    forged[5] ^= 0x01;
    for (const Bytes& bytes : {theirs, forged}) {
        SendFrom(peer.handle(), a.socket.address(), bytes);
        EXPECT_EQ(Deliver(a.client, a.socket, 1000), 1);
        EXPECT_TRUE(heard.heard.empty());
        EXPECT_TRUE(a.client.isTraversing(target));
    }

    SendFrom(peer.handle(), a.socket.address(), mine);
    EXPECT_EQ(Deliver(a.client, a.socket, 1000), 1);
    ASSERT_EQ(heard.heard.size(), 1u);
    EXPECT_EQ(lkNATTravAddrCache::getNextIndex(), 1u);

    // Again, now that nothing is pending for it.
    SendFrom(peer.handle(), a.socket.address(), mine);
    EXPECT_EQ(Deliver(a.client, a.socket, 1000), 1);
    EXPECT_EQ(heard.heard.size(), 1u);
    EXPECT_EQ(lkNATTravAddrCache::getNextIndex(), 1u);
    EXPECT_TRUE(otherHeard.heard.empty());
}

TEST_F(NatTravClient, AnswersProbesForItselfAndIntroductionsOnly) {
    Peer b;
    LoopbackUdp sender;
    LoopbackUdp elsewhere;
    const uint32_t own = b.set->getHash();
    const auto packet = [&](uint8_t type, uint32_t id) {
        Bytes bytes{type, 2, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        for (uint8_t x : U32(id)) bytes.push_back(x);
        for (uint8_t x : Wire(elsewhere.address())) bytes.push_back(x);
        for (uint8_t x : Wire(b.socket.address())) bytes.push_back(x);
        return bytes;
    };
    const struct {
        const char* name;
        Bytes sent;
        bool toSender;
        bool toElsewhere;
    } cases[] = {
        // Echoed to its source, not to the address inside.
        {"probe for this peer", packet(13, own), true, false},
        {"probe for another peer", packet(13, own + 1), false, false},
        // Echoed to the initiator's public address, the first one inside.
        {"introduction", packet(11, own + 7), false, true},
        {"introduction request", packet(10, own), false, false},
        {"echo without a request", packet(12, own), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SendFrom(sender.handle(), b.socket.address(), c.sent);
        EXPECT_EQ(Deliver(b.client, b.socket, 1000), 1);
        Bytes echo = c.sent;
        echo[0] = 12;
        const Datagrams atSender = ReceiveAll(sender.handle(), c.toSender ? 1000 : 20);
        const Datagrams atElsewhere = ReceiveAll(elsewhere.handle(), c.toElsewhere ? 1000 : 20);
        ASSERT_EQ(atSender.size(), c.toSender ? 1u : 0u);
        ASSERT_EQ(atElsewhere.size(), c.toElsewhere ? 1u : 0u);
        if (c.toSender) {
            EXPECT_EQ(ToHex(atSender[0].second), ToHex(echo));
        }
        if (c.toElsewhere) {
            EXPECT_EQ(ToHex(atElsewhere[0].second), ToHex(echo));
        }
    }
}

TEST_F(NatTravClient, ConsumesOnlyReadablePacketsOfItsRange) {
    Peer b;
    LoopbackUdp sender;
    const std::string body = "00000000000000000000 00000000 00ff00ff 0000 00ff00ff 0000";
    const struct {
        const char* name;
        std::string wire;
        bool consumed;
    } cases[] = {
        {"type 14", "0e 0200 " + body, true},
        {"type 15", "0f 0200 " + body, true},
        {"type 19", "13 0200 " + body, true},
        {"type 13, a later version", "0d 0900 " + body, true},
        {"first byte 9", "09 0200 " + body, false},
        {"first byte 20", "14 0200 " + body, false},
        {"28 bytes", "0e 0200 " + body.substr(0, body.size() - 2), false},
        {"version 1", "0e 0100 " + body, false},
        {"version 0", "0e 0000 " + body, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = Hex(c.wire);
        EXPECT_EQ(b.client.acceptPacket(b.socket.get(), sender.address(), bytes.data(), uint32_t(bytes.size()),
                                        bytes[0]),
                  c.consumed);
        EXPECT_TRUE(ReceiveAll(sender.handle(), 20).empty());
    }
    // An uninitialised client takes nothing.
    const Bytes keepalive = Hex("0e 0200 " + body);
    lkNATTravClient idle;
    EXPECT_FALSE(idle.acceptPacket(b.socket.get(), sender.address(), keepalive.data(), 29, 14));
}

TEST_F(NatTravClient, TheFiftyFirstSuccessOverwritesTheFirstEntry) {
    Recorder reached;
    Peer a;
    LoopbackUdp echo;
    std::vector<lkReference<lkCommonAddr>> targets;
    for (int i = 0; i < 51; ++i) {
        // The first local address names the target; only the echo answers.
        const std::string ip = "127.0.1." + std::to_string(i + 1);
        targets.push_back(MakeSet({At(ip.c_str(), 9), echo.address()}));
        ASSERT_TRUE(a.client.startTraversal(targets.back(), &reached));
        ASSERT_EQ(EchoProbes(echo, 1000).size(), 1u);
        ASSERT_EQ(Deliver(a.client, a.socket, 1000), 1);
        ASSERT_EQ(reached.heard.size(), size_t(i + 1));
        EXPECT_EQ(lkNATTravAddrCache::isFull(), i >= 49) << i;
    }
    EXPECT_EQ(lkNATTravAddrCache::getNextIndex(), 1u);

    lkNATTravClient fresh;  // never initialised: only the cache can answer
    Recorder heard;
    EXPECT_FALSE(fresh.startTraversal(targets[0], &heard));
    EXPECT_TRUE(fresh.startTraversal(targets[1], &heard));
    EXPECT_TRUE(fresh.startTraversal(targets[49], &heard));
    EXPECT_TRUE(fresh.startTraversal(targets[50], &heard));
    EXPECT_EQ(heard.heard.size(), 3u);
}

TEST_F(NatTravClient, DestroyingAClientFailsItsRequestsAndEmptiesTheCacheForAll) {
    Peer b;
    Peer c;
    Recorder reached;
    ASSERT_TRUE(b.client.startTraversal(c.set, &reached));
    Deliver(c.client, c.socket, 1000);
    Deliver(b.client, b.socket, 1000);
    ASSERT_EQ(reached.heard.size(), 1u);

    LoopbackUdp silent;
    const lkReference<lkCommonAddr> target = MakeSet({silent.address()});
    Recorder heard;
    {
        auto doomed = std::make_unique<Peer>();
        ASSERT_TRUE(doomed->client.startTraversal(target, &heard));
        EXPECT_TRUE(heard.heard.empty());
    }
    ASSERT_EQ(heard.heard.size(), 1u);
    EXPECT_FALSE(heard.heard[0].succeeded);
    EXPECT_EQ(heard.heard[0].target, target->getHash());

    lkAddr cached;
    EXPECT_FALSE(lkNATTravAddrCache::lookup(c.set->getHash(), cached));
    lkNATTravClient fresh;
    EXPECT_FALSE(fresh.startTraversal(c.set, &reached));
}

TEST_F(NatTravClient, RequestsSurviveAQuitAndResumeAfterTheNextInit) {
    Peer a;
    LoopbackUdp peer;
    const lkReference<lkCommonAddr> target = MakeSet({peer.address()});
    const lkReference<lkCommonAddr> other = MakeSet({At("127.0.0.1", 9)});
    Recorder heard;
    ASSERT_TRUE(a.client.startTraversal(target, &heard));
    Datagrams before = ReceiveAll(peer.handle(), 1000);
    ASSERT_EQ(before.size(), 1u);

    ASSERT_TRUE(a.client.quit());
    EXPECT_TRUE(a.client.isTraversing(target));
    EXPECT_FALSE(a.client.startTraversal(other, &heard));
    Advance(5.0);
    a.client.pump();
    EXPECT_TRUE(ReceiveAll(peer.handle(), 20).empty());
    EXPECT_TRUE(heard.heard.empty());

    ASSERT_TRUE(a.client.init(a.socket.get(), a.set));
    a.client.pump();  // its stopwatch expired long ago: the next sweep
    const Datagrams after = ReceiveAll(peer.handle(), 1000);
    ASSERT_EQ(after.size(), 1u);

    // The new init drew a new tag key: the old probe's echo is refused.
    before[0].second[0] = 12;
    SendFrom(peer.handle(), a.socket.address(), before[0].second);
    EXPECT_EQ(Deliver(a.client, a.socket, 1000), 1);
    EXPECT_TRUE(heard.heard.empty());
    Bytes echo = after[0].second;
    echo[0] = 12;
    SendFrom(peer.handle(), a.socket.address(), echo);
    EXPECT_EQ(Deliver(a.client, a.socket, 1000), 1);
    ASSERT_EQ(heard.heard.size(), 1u);
    EXPECT_TRUE(heard.heard[0].succeeded);
}

TEST_F(NatTravClient, CancelAndQueriesOfEmptyOrUnknownTargets) {
    Peer a;
    const lkReference<lkCommonAddr> none;
    const lkReference<lkCommonAddr> unknown = MakeSet({At("127.0.0.1", 9)});
    Recorder heard;
    EXPECT_FALSE(a.client.startTraversal(none, &heard));
    EXPECT_FALSE(a.client.isTraversing(none));
    EXPECT_FALSE(a.client.isTraversing(unknown));
    a.client.cancel(none);
    a.client.cancel(unknown);
    EXPECT_TRUE(heard.heard.empty());

    ASSERT_TRUE(a.client.startTraversal(unknown, &heard));
    a.client.cancel(unknown);
    ASSERT_EQ(heard.heard.size(), 1u);
    EXPECT_FALSE(heard.heard[0].succeeded);
    EXPECT_FALSE(a.client.isTraversing(unknown));
    a.client.cancel(unknown);
    EXPECT_EQ(heard.heard.size(), 1u);
}

// A listener told of a failure may start over at once: the failed request
// is gone by then, so the new one is a request of its own.
class Retrier : public lkNATTravListener {
public:
    explicit Retrier(lkNATTravClient& client) : m_client(client) {}
    void onNATTravFailed(const lkReference<lkCommonAddr>& target) override {
        ++failures;
        if (failures == 1) restarted = m_client.startTraversal(target, this);
    }
    int failures = 0;
    bool restarted = false;

private:
    lkNATTravClient& m_client;
};

TEST_F(NatTravClient, AListenerMayStartOverFromItsFailureCallback) {
    Peer a;
    const lkReference<lkCommonAddr> target = MakeSet({At("127.0.0.1", 9)});
    Retrier retrier(a.client);
    ASSERT_TRUE(a.client.startTraversal(target, &retrier));
    for (int i = 0; i < 4; ++i) {
        Advance(0.91);
        a.client.pump();
    }
    EXPECT_EQ(retrier.failures, 1);
    EXPECT_TRUE(retrier.restarted);
    EXPECT_TRUE(a.client.isTraversing(target));
    EXPECT_EQ(a.client.getState(), 2u);
    for (int i = 0; i < 4; ++i) {
        Advance(0.91);
        a.client.pump();
    }
    EXPECT_EQ(retrier.failures, 2);
}

// Clients on several threads reach their own peers at the same time and
// read each other's entries: every entry lands in the one cache.
TEST_F(NatTravClient, TheCacheIsSharedByClientsOnSeveralThreads) {
    constexpr int kThreads = 4;
    constexpr int kTargets = 10;
    struct Worker {
        Recorder heard;
        Peer peer;
        LoopbackUdp echo;
        std::vector<lkReference<lkCommonAddr>> targets;
    };
    std::vector<std::unique_ptr<Worker>> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.push_back(std::make_unique<Worker>());
        for (int i = 0; i < kTargets; ++i) {
            const std::string ip = "127.0." + std::to_string(t + 2) + "." + std::to_string(i + 1);
            workers.back()->targets.push_back(MakeSet({At(ip.c_str(), 9), workers.back()->echo.address()}));
        }
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            Worker& w = *workers[t];
            Worker& next = *workers[(t + 1) % kThreads];
            for (int i = 0; i < kTargets; ++i) {
                if (!w.peer.client.startTraversal(w.targets[i], &w.heard)) continue;
                EchoProbes(w.echo, 1000);
                Deliver(w.peer.client, w.peer.socket, 1000);
                lkAddr ignored;
                lkNATTravAddrCache::lookup(next.targets[i]->getHash(), ignored);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();

    EXPECT_EQ(lkNATTravAddrCache::getNextIndex(), uint32_t(kThreads * kTargets));
    for (const auto& w : workers) {
        ASSERT_EQ(w->heard.heard.size(), size_t(kTargets));
        for (const nattest::Heard& h : w->heard.heard) EXPECT_TRUE(h.succeeded);
        for (const auto& target : w->targets) {
            lkAddr cached;
            ASSERT_TRUE(lkNATTravAddrCache::lookup(target->getHash(), cached));
            EXPECT_EQ(cached, w->echo.address());
        }
    }
}

}  // namespace
