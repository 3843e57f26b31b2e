// The port mapping: the SSDP search and its replies against a responder of
// the test's own on the loopback (with an HTTP server thread as the device),
// and against the real miniupnpd between network namespaces.
#include "online/sdk/net/startup/lk_upnp.h"

#include "upnp_gateway.h"
#include "upnp_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace upnptest;

namespace {

// Drives lkUPnP one pump() at a time and checks the state it reaches, the requests it sends and
// the mapping it reports. In the loopback tests, startSearch() sends the search to SsdpResponder,
// whose reply names the HttpServer that then plays scripted device answers in order. Discovery
// timeouts are crossed by advancing the platform clock rather than by waiting, so the clock has to
// be reset afterwards. The gateway tests run the same object from the LAN namespace against a real
// daemon and confirm the result through upnpc and the nftables rules. One lkUPnP serves several
// runs in some tests, and an immediate stop returns it to idle in between.
const char* kIP = "WANIPConnection:1";

// Builds the exact datagram a search is expected to be, so a change of header order, spacing or
// line ends fails the comparison. The fixed text with its line ends is 115 bytes, so the 17
// characters of "WANIPConnection:1" give 132.
std::string Search(const char* service) {
    return std::string("M-SEARCH * HTTP/1.1\r\nMX: 1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\nST: "
                       "urn:schemas-upnp-org:service:") +
           service + "\r\n\r\n";
}

// Puts location into the reply unescaped and unchecked, so a test can pass any text. The carriage
// return after it matters: the parser takes the path up to that character and rejects a reply
// without it.
std::string SsdpReply(const std::string& location) {
    return "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=120\r\nST: urn:schemas-upnp-org:service:WANIPConnection:1\r\n"
           "USN: uuid:3a5b4c6d-1111-2222-3333-444455556666::urn:schemas-upnp-org:service:WANIPConnection:1\r\n"
           "EXT:\r\nSERVER: Linux UPnP/1.1 gateway/2.3\r\nLOCATION: " +
           location + "\r\n\r\n";
}

// Takes the searches sent to it and answers each sender on demand.
class SsdpResponder {
public:
    lkAddr address() const { return m_socket.address(); }

    // The searches that arrived, after waiting up to waitMilliseconds.
    std::vector<std::string> take(int waitMilliseconds = 0) {
        // The wait ends at the first datagram, and the loop then drains what is queued without
        // blocking. Two searches sent together may therefore be split over two calls, which is why
        // callers that expect two take twice and add up the results.
        std::vector<std::string> got;
        if (waitMilliseconds > 0) nettest::WaitFor(m_socket.handle(), POLLIN, waitMilliseconds);
        char buffer[2048];
        for (;;) {
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const ssize_t n = recvfrom(m_socket.handle(), buffer, sizeof buffer, MSG_DONTWAIT,
                                       reinterpret_cast<sockaddr*>(&from), &length);
            // Ends the loop when the queue is empty (the call would block) or on any other receive
            // error. An empty datagram gives 0, not a negative value, and is kept as an empty
            // string.
            if (n < 0) break;
            // Only the sender of the latest datagram is remembered, and reply() answers that one.
            // Some take() must have received a search before reply() has an address to send to.
            m_searcher = from;
            got.emplace_back(buffer, size_t(n));
        }
        return got;
    }
    // Sends one datagram per call, and empty text still goes out as an empty datagram, which the
    // malformed reply test uses. A failed ASSERT returns from this function only; the calling test
    // goes on.
    void reply(const std::string& text) {
        ASSERT_EQ(sendto(m_socket.handle(), text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&m_searcher),
                         sizeof m_searcher),
                  ssize_t(text.size()));
    }

private:
    nettest::LoopbackUdp m_socket;
    // All zero until take() receives something; it outlives a run, so a reply needs a take() from
    // the current search first.
    sockaddr_in m_searcher{};
};

class UPnPTest : public ::testing::Test {
protected:
    // start() refuses an empty address list, so each test begins with the loopback address in it.
    void SetUp() override { m_locals.append(nettest::Inet("127.0.0.1")); }
    void TearDown() override {
        // The immediate stop needs no device to answer, which matters because servers local to the
        // test body are already destroyed here. The clock is reset because it is shared by the
        // process, and time advanced in one test would otherwise carry over into the next.
        m_upnp.stop(1);
        lkPlatform::resetClock();
    }

    // Starts, sends the searches and has the responder take both.
    void startSearch() {
        // Without this drain, searches left from a previous run would be counted below, and the
        // exact count of 2 would fail.
        m_responder.take();  // searches of an earlier run
        // The address has to be set before the first pump(), since that is the call that sends the
        // searches.
        m_upnp.setSearchAddress(m_responder.address());
        ASSERT_TRUE(m_upnp.start(kGamePort, &m_locals, m_config));
        m_upnp.pump();
        ASSERT_EQ(m_upnp.getState(), lkUPnP::kCollect);
        // One search goes out for the IP service and one for the PPP service. Taking them here
        // also records the sender, so reply() can be used as soon as this returns.
        ASSERT_EQ(m_responder.take(2000).size() + m_responder.take(20).size(), 2u);
    }
    // Gives up after the given number of rounds and returns false, so a state that is never
    // reached fails the test rather than hanging it.
    bool pumpUntilState(uint32_t state, int rounds = 5000) {
        return PumpUntil([&] { m_upnp.pump(); }, [&] { return m_upnp.getState() == state; }, rounds);
    }
    // The full answers of a device that maps the port and removes it.
    static void scriptGateway(HttpServer& server) {
        // The answers are consumed in the order of the exchange: description, external address,
        // add, delete. A run that is mapped but not removed uses three of them, so a request count
        // of 3 means mapped and 4 means the removal was sent too.
        server.script(Description(kIP, "/ctl/IPConn"));
        server.script(ExternalAddrAnswer("80.90.100.110"));
        server.script(SoapAnswer("AddPortMapping", kIP, ""));
        server.script(SoapAnswer("DeletePortMapping", kIP, ""));
    }
    static std::string location(const HttpServer& server) { return "http://" + server.hostText() + "/rootDesc.xml"; }

    static constexpr uint16_t kGamePort = 3074;
    lkArray<lkInetAddr> m_locals;
    lkUPnPConfig m_config;
    SsdpResponder m_responder;
    // Declared last so that it is destroyed first, while the address list given to start() and the
    // responder's socket still exist.
    lkUPnP m_upnp;
};

// The steps build on each other: the refused starts and the disabled one must leave the object
// idle, or the enabled start that follows could not be accepted.
TEST_F(UPnPTest, StartNeedsIdleAndAnAddressListAndDisabledStaysIdle) {
    lkArray<lkInetAddr> none;
    EXPECT_FALSE(m_upnp.start(kGamePort, &none, m_config));
    EXPECT_FALSE(m_upnp.start(kGamePort, nullptr, m_config));
    EXPECT_EQ(m_upnp.getState(), lkUPnP::kIdle);

    lkUPnPConfig disabled;
    disabled.disabled = true;
    // Being disabled is not an error: start() returns true, yet nothing is begun and the state
    // stays idle.
    EXPECT_TRUE(m_upnp.start(kGamePort, &m_locals, disabled));
    EXPECT_EQ(m_upnp.getState(), lkUPnP::kIdle);
    EXPECT_FALSE(m_upnp.isBusy());

    EXPECT_TRUE(m_upnp.start(kGamePort, &m_locals, m_config));
    EXPECT_EQ(m_upnp.getState(), lkUPnP::kSearch);
    EXPECT_TRUE(m_upnp.isBusy());
    // The same arguments were accepted a moment ago, so this refusal comes from the search already
    // under way.
    EXPECT_FALSE(m_upnp.start(kGamePort, &m_locals, m_config));
    EXPECT_EQ(m_upnp.stop(1), 0);
    EXPECT_EQ(m_upnp.getState(), lkUPnP::kIdle);
}

TEST_F(UPnPTest, WithoutAGatewayTwoSearchesEndInTheFinishedState) {
    m_upnp.setSearchAddress(m_responder.address());
    ASSERT_TRUE(m_upnp.start(kGamePort, &m_locals, m_config));
    m_upnp.pump();
    ASSERT_EQ(m_upnp.getState(), lkUPnP::kCollect);
    std::vector<std::string> searches = m_responder.take(2000);
    // The first take() may return with only one of the two datagrams, so a short second one
    // collects the other. Appending keeps the order of arrival, which the checks by index need.
    if (searches.size() < 2) {
        const std::vector<std::string> more = m_responder.take(50);
        searches.insert(searches.end(), more.begin(), more.end());
    }
    ASSERT_EQ(searches.size(), 2u);
    EXPECT_EQ(searches[0], Search("WANIPConnection:1"));
    EXPECT_EQ(searches[0].size(), 132u);
    EXPECT_EQ(searches[1], Search("WANPPPConnection:1"));
    EXPECT_EQ(searches[1].size(), 133u);

    // Brackets the discovery time from both sides: at 2.9 seconds the object still collects, and
    // at 2.9 + 0.2 = 3.1 it goes back to search again.
    nettest::Advance(2.9);
    m_upnp.pump();
    EXPECT_EQ(m_upnp.getState(), lkUPnP::kCollect);
    nettest::Advance(0.2);
    m_upnp.pump();
    EXPECT_EQ(m_upnp.getState(), lkUPnP::kSearch);
    m_upnp.pump();
    EXPECT_EQ(m_upnp.getState(), lkUPnP::kCollect);
    // Counts rounds, not datagrams: two rounds of two datagrams each have gone out by now.
    EXPECT_EQ(m_upnp.getSearchCount(), 2u);
    EXPECT_EQ(m_responder.take(2000).size() + m_responder.take(50).size(), 2u);
    nettest::Advance(3.1);
    m_upnp.pump();
    EXPECT_EQ(m_upnp.getState(), lkUPnP::kFinished);
    EXPECT_FALSE(m_upnp.isBusy());
    // Finding no gateway ends as finished, not failed, so callers have to look at the mapping
    // status to tell whether a port was mapped.
    EXPECT_EQ(m_upnp.getMappingStatus(), 0u);
    lkAddr external;
    EXPECT_FALSE(m_upnp.getExternalAddr(external));

    // No retries configured: one search only.
    m_upnp.stop(1);
    // The retries come on top of the first search, so 0 still sends one round and then finishes
    // once its discovery time is over.
    m_config.discoveryRetries = 0;
    ASSERT_TRUE(m_upnp.start(kGamePort, &m_locals, m_config));
    m_upnp.pump();
    nettest::Advance(3.1);
    m_upnp.pump();
    EXPECT_EQ(m_upnp.getState(), lkUPnP::kFinished);
    EXPECT_EQ(m_upnp.getSearchCount(), 1u);
}

TEST_F(UPnPTest, AReplyIsMappedAndAGracefulStopRemovesTheMapping) {
    HttpServer server;
    scriptGateway(server);
    startSearch();
    m_responder.reply(SsdpReply(location(server)));
    ASSERT_TRUE(pumpUntilState(lkUPnP::kFinished)) << m_upnp.getState();
    EXPECT_EQ(m_upnp.getMappingStatus(), LK_UPNP_MAPPING_IN_PLACE);
    lkAddr external;
    ASSERT_TRUE(m_upnp.getExternalAddr(external));
    // The address is the one the device reported and the port is the game port, since the device
    // accepted the first mapping asked for.
    EXPECT_EQ(external, lkAddr("80.90.100.110:3074"));
    EXPECT_EQ(server.requestCount(), 3u);
    // Searching backwards from position 0 can only match at the start, so this checks that the
    // request begins with that line.
    EXPECT_EQ(server.requests()[0].rfind("GET /rootDesc.xml HTTP/1.1\r\n", 0), 0u);

    // A graceful stop only records the wish. The state changes at the next pump(), and the caller
    // has to keep pumping until idle for the removal to be sent.
    EXPECT_EQ(m_upnp.stop(0), 0);
    EXPECT_EQ(m_upnp.getState(), lkUPnP::kFinished);
    m_upnp.pump();
    EXPECT_EQ(m_upnp.getState(), lkUPnP::kStopping);
    ASSERT_TRUE(pumpUntilState(lkUPnP::kIdle));
    const std::vector<std::string> requests = server.requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_NE(requests[3].find("#DeletePortMapping\""), std::string::npos);
    EXPECT_EQ(m_upnp.getMappingStatus(), 0u);
    // Reaching idle clears the counters as well, so the next start() begins from zero.
    EXPECT_EQ(m_upnp.getSearchCount(), 0u);
}

TEST_F(UPnPTest, AMalformedReplyFailsTheWholeAttempt) {
    HttpServer server;
    scriptGateway(server);
    const std::string good = SsdpReply(location(server));
    // The entries include a wrong scheme, a missing path, an empty host, a missing carriage
    // return, a host name instead of an address, and an empty datagram. The long one has a path of
    // 1 + 63 = 64 characters, one more than the parser accepts.
    const std::string cases[] = {
        "HTTP/1.1 200 OK\r\nLOCATION: ftp://127.0.0.1/x\r\n\r\n",
        "HTTP/1.1 200 OK\r\nLOCATION: http://127.0.0.1:5000\r\n\r\n",
        "HTTP/1.1 200 OK\r\nLOCATION: http:///rootDesc.xml\r\n\r\n",
        // A host part of 22 characters.
        "HTTP/1.1 200 OK\r\nLOCATION: http://127.000.000.001:50000/rootDesc.xml\r\n\r\n",
        "HTTP/1.1 200 OK\r\nLOCATION: http://127.0.0.1:5000/rootDesc.xml",
        "HTTP/1.1 200 OK\r\nLOCATION: http://gateway.lan:80/rootDesc.xml\r\n\r\n",
        "HTTP/1.1 200 OK\r\nLOCATION: http://127.0.0.1:5000/" + std::string(63, 'd') + "\r\n\r\n",
        "",
    };
    for (const std::string& reply : cases) {
        startSearch();
        m_responder.reply(reply);
        // A good reply right behind it changes nothing.
        m_responder.reply(good);
        // The first reply decides: a bad one ends the attempt in the failed state, even with a
        // usable one queued right behind it.
        ASSERT_TRUE(pumpUntilState(lkUPnP::kFailed, 2000)) << reply << " state " << m_upnp.getState();
        EXPECT_FALSE(m_upnp.isBusy());
        // Failed is a resting state; pumping again neither retries nor picks up the good reply.
        m_upnp.pump();
        EXPECT_EQ(m_upnp.getState(), lkUPnP::kFailed);
        m_upnp.stop(1);
    }
    // Checked once after the loop, so it covers every case: the good reply was never followed to
    // the server.
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(UPnPTest, ReadsTheLocationOfAReply) {
    // A null path on an accepted entry stands for the longest path, which is compared with a
    // string built at the end of the loop.
    struct Case {
        std::string text;
        bool ok;
        const char* address;
        const char* path;
    };
    const Case cases[] = {
        {SsdpReply("http://10.0.0.1:5000/rootDesc.xml"), true, "10.0.0.1:5000", "/rootDesc.xml"},
        {SsdpReply("http://10.0.0.1/desc"), true, "10.0.0.1:80", "/desc"},
        {"LOCATION: http://255.255.255.255:65535/d\r", true, "255.255.255.255:65535", "/d"},
        {"LOCATION: http://10.0.0.1:5000/\r", true, "10.0.0.1:5000", "/"},
        {"x http://10.0.0.2:1/a\r\nLOCATION: http://10.0.0.1:5000/b\r\n", true, "10.0.0.2:1", "/a"},
        {"LOCATION: http://10.0.0.1:5000/" + std::string(62, 'p') + "\r", true, "10.0.0.1:5000", nullptr},
        {"LOCATION: http://10.0.0.1:5000/" + std::string(63, 'p') + "\r", false, nullptr, nullptr},
        {"LOCATION: http://[::1]:80/d\r", false, nullptr, nullptr},
        {"LOCATION: http://10.0.0.1:99999/d\r", false, nullptr, nullptr},
        {"LOCATION: http://10.0.0.1:5000/d\n", false, nullptr, nullptr},
        {"LOCATION: HTTP://10.0.0.1:5000/d\r", false, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        // A new device for each entry, so the state checked below can only come from this one
        // reply.
        lkUPnPDevice device;
        EXPECT_EQ(m_upnp.handleReply(c.text.c_str(), device), c.ok) << c.text;
        if (!c.ok) {
            // A rejected reply must leave the device untouched, not half filled in.
            EXPECT_EQ(device.getState(), lkUPnPDevice::kIdle) << c.text;
            continue;
        }
        EXPECT_EQ(device.getState(), lkUPnPDevice::kOpenDescription);
        EXPECT_EQ(device.getAddr(), lkAddr(c.address)) << c.text;
        if (c.path) EXPECT_STREQ(device.getDescriptionPath(), c.path) << c.text;
        else EXPECT_EQ(std::string(device.getDescriptionPath()), "/" + std::string(62, 'p'));
    }
}

TEST_F(UPnPTest, APreferredGatewayAndTheFallback) {
    struct Case {
        const char* name;
        bool gatewayOnly;
        bool gatewayAnswers;  // after the other device
    };
    const Case cases[] = {
        {"fallback after the discovery time", false, false},
        {"gateway only searches again and finishes without one", true, false},
        {"the gateway's reply wins over the other", false, true},
    };
    for (const Case& c : cases) {
        // Both servers get the full script, so the request counts at the end show which one was
        // really used.
        HttpServer other(8, true, "127.0.0.2");
        HttpServer gateway;
        scriptGateway(other);
        scriptGateway(gateway);
        // Starts from the defaults again, so that gatewayOnly from one case does not leak into the
        // next.
        m_config = lkUPnPConfig();
        m_config.gateway = nettest::Inet("127.0.0.1");
        m_config.gatewayOnly = c.gatewayOnly;
        startSearch();
        m_responder.reply(SsdpReply(location(other)));
        if (c.gatewayAnswers) m_responder.reply(SsdpReply(location(gateway)));
        // Take what came within the discovery time.
        for (int i = 0; i < 50 && m_upnp.getState() == lkUPnP::kCollect; ++i) {
            m_upnp.pump();
            poll(nullptr, 0, 2);
        }
        if (c.gatewayAnswers) {
            // The preferred gateway is taken at once, without waiting for the discovery time to
            // run out.
            EXPECT_EQ(m_upnp.getState(), lkUPnP::kDeviceExchange) << c.name;
        } else {
            EXPECT_EQ(m_upnp.getState(), lkUPnP::kCollect) << c.name;
            // A reply from another device is held back as the fallback, unless only the gateway is
            // allowed; then it is dropped and the slot stays idle.
            EXPECT_EQ(m_upnp.getFallbackDevice().getState(), c.gatewayOnly ? lkUPnPDevice::kIdle
                                                                             : lkUPnPDevice::kOpenDescription)
                << c.name;
            nettest::Advance(3.1);
            m_upnp.pump();
            if (c.gatewayOnly) {
                // With no fallback to use, the time running out leads to a second round. The pump
                // after this sends it, and another 3.1 seconds without a reply finish the attempt.
                EXPECT_EQ(m_upnp.getState(), lkUPnP::kSearch) << c.name;
                m_upnp.pump();
                nettest::Advance(3.1);
                m_upnp.pump();
                EXPECT_EQ(m_upnp.getState(), lkUPnP::kFinished) << c.name;
                EXPECT_EQ(m_upnp.getSearchCount(), 2u);
            } else {
                // The fallback has now become the device in use. Closing the search takes a pump
                // of its own before the exchange begins.
                EXPECT_EQ(m_upnp.getState(), lkUPnP::kCloseSearch) << c.name;
                EXPECT_EQ(m_upnp.getDevice().getAddr(), other.address());
                m_upnp.pump();
                EXPECT_EQ(m_upnp.getState(), lkUPnP::kDeviceExchange) << c.name;
            }
        }
        PumpUntil([&] { m_upnp.pump(); }, [&] { return !m_upnp.isBusy(); });
        EXPECT_EQ(m_upnp.getState(), lkUPnP::kFinished) << c.name;
        // True only in the first case. A used server sees 3 requests (description, address, add),
        // an unused one none at all.
        const bool otherUsed = !c.gatewayOnly && !c.gatewayAnswers;
        EXPECT_EQ(other.requestCount(), otherUsed ? 3u : 0u) << c.name;
        EXPECT_EQ(gateway.requestCount(), c.gatewayAnswers ? 3u : 0u) << c.name;
        EXPECT_EQ(m_upnp.getMappingStatus(), c.gatewayOnly ? 0u : uint32_t(LK_UPNP_MAPPING_IN_PLACE)) << c.name;
        m_upnp.stop(1);
        lkPlatform::resetClock();
    }
}

TEST_F(UPnPTest, AGracefulStopWhileCollectingResetsWithoutContactingAnyDevice) {
    HttpServer server;
    scriptGateway(server);
    m_config.gateway = nettest::Inet("127.0.0.9");
    startSearch();
    m_responder.reply(SsdpReply(location(server)));
    // Waits until the fallback is recorded; a stop before that would not show that a known device
    // is left alone.
    ASSERT_TRUE(PumpUntil([&] { m_upnp.pump(); },
                          [&] { return m_upnp.getFallbackDevice().getState() != lkUPnPDevice::kIdle; }, 2000));
    EXPECT_EQ(m_upnp.stop(0), 0);
    // One pump is enough here, because no mapping exists that would first have to be removed.
    m_upnp.pump();
    EXPECT_EQ(m_upnp.getState(), lkUPnP::kIdle);
    EXPECT_EQ(m_upnp.getFallbackDevice().getState(), lkUPnPDevice::kIdle);
    // Pumps on for a while so that a late connection to the server would show up in the request
    // count.
    for (int i = 0; i < 20; ++i) {
        m_upnp.pump();
        poll(nullptr, 0, 1);
    }
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(UPnPTest, ADisabledStartWhileMappedGoesIdleWithoutRemovingTheMapping) {
    HttpServer server;
    scriptGateway(server);
    startSearch();
    m_responder.reply(SsdpReply(location(server)));
    ASSERT_TRUE(pumpUntilState(lkUPnP::kFinished));
    lkUPnPConfig disabled;
    disabled.disabled = true;
    // Unlike a graceful stop, this drops the device immediately. The mapping stays on the gateway,
    // and the object no longer knows of it.
    EXPECT_TRUE(m_upnp.start(kGamePort, &m_locals, disabled));
    EXPECT_EQ(m_upnp.getState(), lkUPnP::kIdle);
    m_upnp.stop(0);
    for (int i = 0; i < 50; ++i) {
        m_upnp.pump();
        poll(nullptr, 0, 1);
    }
    EXPECT_EQ(m_upnp.getState(), lkUPnP::kIdle);
    // Still the three requests that made the mapping; a removal would have been the fourth.
    EXPECT_EQ(server.requestCount(), 3u);
}

// The three parts share one lkUPnP, so each has to end in idle for the next startSearch() to
// succeed.
TEST_F(UPnPTest, DeviceFailuresAndTheirStops) {
    // A device that fails its description: failed; a graceful stop resets.
    {
        HttpServer server;
        server.script(HttpAnswer("404 Not Found", ""));
        startSearch();
        m_responder.reply(SsdpReply(location(server)));
        ASSERT_TRUE(pumpUntilState(lkUPnP::kFailed));
        EXPECT_EQ(m_upnp.getMappingStatus(), 0u);
        m_upnp.stop(0);
        // The small limit of 10 rounds is deliberate: there is nothing to remove, so the reset
        // must not wait for a device.
        ASSERT_TRUE(pumpUntilState(lkUPnP::kIdle, 10));
        EXPECT_EQ(server.requestCount(), 1u);
    }
    // A removal the device cannot finish: reset at once.
    {
        HttpServer server;
        server.script(Description(kIP, "/c"));
        server.script(ExternalAddrAnswer("80.90.100.110"));
        server.script(SoapAnswer("AddPortMapping", kIP, ""));
        // Answers the removal with an error. The object still goes to idle and does not send the
        // request again, as the count of 4 shows.
        server.script(UPnPErrorAnswer("501", "ActionFailed"));
        startSearch();
        m_responder.reply(SsdpReply(location(server)));
        ASSERT_TRUE(pumpUntilState(lkUPnP::kFinished));
        m_upnp.stop(0);
        ASSERT_TRUE(pumpUntilState(lkUPnP::kIdle));
        EXPECT_EQ(m_upnp.getDevice().getState(), lkUPnPDevice::kIdle);
        EXPECT_EQ(server.requestCount(), 4u);
    }
    // An immediate stop in the middle of the exchange.
    {
        // With no script the exchange stays open, so the stop below meets it halfway and must
        // reset the device without waiting for an answer.
        HttpServer server;  // never answers
        startSearch();
        m_responder.reply(SsdpReply(location(server)));
        ASSERT_TRUE(pumpUntilState(lkUPnP::kDeviceExchange));
        EXPECT_EQ(m_upnp.stop(1), 0);
        EXPECT_EQ(m_upnp.getState(), lkUPnP::kIdle);
        EXPECT_EQ(m_upnp.getDevice().getState(), lkUPnPDevice::kIdle);
    }
}

// Against the real gateway: the test's thread searches from the LAN side.
class UPnPGatewayTest : public ::testing::Test {
protected:
    void SetUp() override {
        // options() is virtual and is called here, not in a constructor, so a derived fixture's
        // choice takes effect before the daemon starts. A skip in SetUp() also skips the test
        // body.
        const std::string why = m_gateway.start(options());
        if (!why.empty()) GTEST_SKIP() << "no miniupnpd gateway between namespaces: " << why;
        m_locals.append(nettest::Inet(Gateway::kLanAddress));
    }
    virtual GatewayOptions options() const { return {}; }

    // Pumps inside the LAN namespace until the mapping rests.
    void runUntilRest(lkUPnP& upnp) {
        // Only this thread moves, and it moves back when the function returns. Sockets opened
        // while pumping stay in the LAN namespace, so a later call can go on using them.
        NamespaceScope lan(m_gateway.lanNamespace());
        ASSERT_TRUE(lan.entered());
        // The result is not checked here, so a run that never rests shows up only in the state the
        // caller checks next.
        PumpUntil([&] { upnp.pump(); }, [&] { return !upnp.isBusy(); }, 10000);
    }

    // The test framework makes a new fixture for each test, so every test gets its own gateway
    // without mappings from an earlier one. Its destructor also cleans up after a failed or
    // partial start.
    Gateway m_gateway;
    lkArray<lkInetAddr> m_locals;
};

// No search address is set, so the discovery uses its own default and has to reach the daemon over
// the LAN link.
TEST_F(UPnPGatewayTest, FindsTheGatewayMapsThePortAndRemovesItAtStop) {
    lkUPnP upnp;
    ASSERT_TRUE(upnp.start(3074, &m_locals, lkUPnPConfig()));
    runUntilRest(upnp);
    ASSERT_EQ(upnp.getState(), lkUPnP::kFinished) << m_gateway.readLog();
    EXPECT_EQ(upnp.getMappingStatus(), LK_UPNP_MAPPING_IN_PLACE);
    lkAddr external;
    ASSERT_TRUE(upnp.getExternalAddr(external));
    EXPECT_EQ(external, lkAddr((std::string(Gateway::kExternalAddress) + ":3074").c_str()));
    // The port is the one the daemon wrote to its log, so this shows that the description address
    // came from the real reply.
    EXPECT_EQ(upnp.getDevice().getAddr(), lkAddr((std::string(Gateway::kGatewayAddress) + ":" +
                                                  std::to_string(m_gateway.httpPort())).c_str()));

    const std::string listed = m_gateway.upnpc("-l");
    EXPECT_NE(listed.find("UDP  3074->192.168.77.2:3074"), std::string::npos) << listed;
    EXPECT_NE(listed.find("'CorventPortMapping'"), std::string::npos) << listed;
    // Reads the kernel's rules as well as the daemon's own list, so the mapping is known to be in
    // effect and not just recorded.
    EXPECT_NE(m_gateway.natRules().find("dport 3074 dnat ip to 192.168.77.2:3074"), std::string::npos)
        << m_gateway.natRules();

    upnp.stop(0);
    runUntilRest(upnp);
    // The stop runs through the stopping state, which is busy, back to idle.
    EXPECT_EQ(upnp.getState(), lkUPnP::kIdle);
    const std::string after = m_gateway.upnpc("-l");
    EXPECT_EQ(after.find("3074->192.168.77.2"), std::string::npos) << after;
    EXPECT_EQ(m_gateway.natRules().find("dport 3074"), std::string::npos) << m_gateway.natRules();
}

TEST_F(UPnPGatewayTest, ATakenPortMovesTheMappingToTheNextOne) {
    // Another host of the LAN holds the external port first.
    const std::string added = m_gateway.upnpc("-a 192.168.77.3 3074 3074 UDP");
    // Makes sure the conflict really exists; without it the first attempt would succeed and the
    // test would prove nothing.
    ASSERT_NE(m_gateway.upnpc("-l").find("3074->192.168.77.3:3074"), std::string::npos) << added;

    lkUPnPConfig config;
    config.portStrategy = 0;
    lkUPnP upnp;
    ASSERT_TRUE(upnp.start(3074, &m_locals, config));
    runUntilRest(upnp);
    ASSERT_EQ(upnp.getState(), lkUPnP::kFinished) << m_gateway.readLog();
    EXPECT_EQ(upnp.getDevice().getMappingAttempts(), 2u);
    // Only the external port moves: 3074 is refused, 3075 is accepted, and traffic still goes to
    // 3074 on the host, as the list below shows.
    EXPECT_EQ(upnp.getDevice().getExternalPort(), 3075);
    const std::string listed = m_gateway.upnpc("-l");
    EXPECT_NE(listed.find("UDP  3075->192.168.77.2:3074"), std::string::npos) << listed;

    upnp.stop(0);
    runUntilRest(upnp);
    EXPECT_EQ(upnp.getState(), lkUPnP::kIdle);
    const std::string after = m_gateway.upnpc("-l");
    EXPECT_EQ(after.find("3075->192.168.77.2"), std::string::npos) << after;
    // The removal must hit the object's own mapping at 3075 and leave the other host's 3074 in
    // place.
    EXPECT_NE(after.find("3074->192.168.77.3:3074"), std::string::npos) << after;
}

TEST_F(UPnPGatewayTest, SkipMappingLearnsTheAddressOnly) {
    lkUPnPConfig config;
    config.skipMapping = 1;
    lkUPnP upnp;
    ASSERT_TRUE(upnp.start(3074, &m_locals, config));
    runUntilRest(upnp);
    ASSERT_EQ(upnp.getState(), lkUPnP::kFinished) << m_gateway.readLog();
    EXPECT_EQ(upnp.getMappingStatus(), LK_UPNP_MAPPING_NONE);
    lkAddr external;
    EXPECT_TRUE(upnp.getExternalAddr(external));
    // Compares the address without the port, because no external port was mapped.
    EXPECT_EQ(external.getAddress(), nettest::Inet(Gateway::kExternalAddress));
    EXPECT_EQ(m_gateway.upnpc("-l").find("->192.168.77.2"), std::string::npos);
}

// miniupnpd's own default describes version 2 of the WAN service only; the
// exchange asks for version 1 and so leaves such a gateway alone.
class UPnPGatewayVersion2Test : public UPnPGatewayTest {
protected:
    // Turns off the version 1 description in the daemon's configuration; the rest of the base
    // fixture is used unchanged.
    GatewayOptions options() const override {
        GatewayOptions o;
        o.describeVersion1 = false;
        return o;
    }
};

TEST_F(UPnPGatewayVersion2Test, AGatewayDescribingOnlyVersionTwoIsNotUsed) {
    lkUPnP upnp;
    ASSERT_TRUE(upnp.start(3074, &m_locals, lkUPnPConfig()));
    runUntilRest(upnp);
    // Failed rather than finished: a gateway did answer, but its description offered no service
    // the exchange can use.
    EXPECT_EQ(upnp.getState(), lkUPnP::kFailed);
    // The device keeps the last response after failing. Finding the version 2 service in it shows
    // that the description was fetched and read, so the failure is not a connection problem.
    EXPECT_NE(std::strstr(upnp.getDevice().getResponse(), "WANIPConnection:2"), nullptr);
    EXPECT_EQ(upnp.getMappingStatus(), 0u);
    EXPECT_EQ(m_gateway.upnpc("-l").find("->192.168.77.2"), std::string::npos);
}

}  // namespace
