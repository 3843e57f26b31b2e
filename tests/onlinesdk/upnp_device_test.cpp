// The gateway exchange against a small HTTP server of the test's own: the
// request texts byte for byte, the description, address and error readers,
// the retries after a port conflict, the time-outs and the stop.
#include "online/sdk/net/startup/lk_upnp_device.h"

#include "upnp_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace upnptest;

namespace {

// Service type and version without the URN prefix, which Envelope and Post put in front.
const char* kIP = "WANIPConnection:1";
const char* kPPP = "WANPPPConnection:1";

// The arguments are inserted as they stand, so each argument line must bring its own line break.
// An action without arguments still passes "\r\n", which puts an empty line between the action's
// tags.
std::string Envelope(const std::string& action, const std::string& service, const std::string& arguments) {
    return "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">\r\n"
           "<s:Body>\r\n"
           "<u:" + action + " xmlns:u=\"urn:schemas-upnp-org:service:" + service + "\">\r\n" +
           arguments + "</u:" + action + ">\r\n"
           "</s:Body>\r\n"
           "</s:Envelope>\r\n";
}

// The tests compare whole requests, so header order, spacing and letter case all count here. The
// content length is computed from the body, so a changed argument adjusts it by itself.
std::string Post(const std::string& path, const std::string& host, const std::string& service,
                 const std::string& action, const std::string& body) {
    return "POST " + path + " HTTP/1.1\r\nHOST: " + host + "\r\nSOAPACTION: \"urn:schemas-upnp-org:service:" + service +
           "#" + action + "\"\r\nCONTENT-TYPE: text/xml; charset=\"utf-8\"\r\nCONTENT-LENGTH: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Only the external port changes after a conflict; the internal port stays the game port. The six
// leading spaces belong to the expected bytes.
std::string AddMappingArguments(int external, int internal, const std::string& client) {
    return "      <NewRemoteHost></NewRemoteHost>\r\n"
           "      <NewExternalPort>" + std::to_string(external) + "</NewExternalPort>\r\n"
           "      <NewProtocol>UDP</NewProtocol>\r\n"
           "      <NewInternalPort>" + std::to_string(internal) + "</NewInternalPort>\r\n"
           "      <NewInternalClient>" + client + "</NewInternalClient>\r\n"
           "      <NewEnabled>1</NewEnabled>\r\n"
           "      <NewPortMappingDescription>CorventPortMapping</NewPortMappingDescription>\r\n"
           "      <NewLeaseDuration>0</NewLeaseDuration>\r\n";
}

// Names the mapping by remote host, external port and protocol. Unlike the add request, these
// lines have no indentation, and the exact comparison depends on that.
std::string DeleteMappingArguments(int external) {
    return "<NewRemoteHost></NewRemoteHost>\r\n<NewExternalPort>" + std::to_string(external) +
           "</NewExternalPort>\r\n<NewProtocol>UDP</NewProtocol>\r\n";
}

// The external port an AddPortMapping request asks for; -1 when none.
int RequestedExternalPort(const std::string& request) {
    // 17 is the length of "<NewExternalPort>". atoi stops at the next '<', so
    // "<NewExternalPort>3075</NewExternalPort>" gives 3075.
    const size_t at = request.find("<NewExternalPort>");
    return at == std::string::npos ? -1 : std::atoi(request.c_str() + at + 17);
}

// Shared setup: one device, its configuration and one local address. A test scripts its server,
// changes m_config if needed, calls initDevice and then drives the device by pumping. Nothing
// advances between pumps.
class UPnPDeviceTest : public ::testing::Test {
protected:
    // This address is expected as NewInternalClient in the mapping request, even though the test
    // server is reached over loopback.
    void SetUp() override { m_locals.append(nettest::Inet("192.168.1.20")); }
    // Several tests move the platform clock forward. Resetting it here keeps the shift out of the
    // next test.
    void TearDown() override { lkPlatform::resetClock(); }

    // Returns what init returns: false when the device is not idle or the path is too long. The
    // length is passed on its own and leaves out the terminator.
    bool initDevice(const lkAddr& address, const char* path = "/rootDesc.xml") {
        return m_device.init(m_config, &m_locals, address, kGamePort, path, uint32_t(std::strlen(path)));
    }
    // `rounds` limits the pumping, so a device that stays in another state makes the test fail
    // instead of hang.
    bool pumpUntilState(uint32_t state, int rounds = 5000) {
        return PumpUntil([&] { m_device.pump(); }, [&] { return m_device.getState() == state; }, rounds);
    }
    // Pumps until the device rests in 0, 15 or 16.
    uint32_t runToRest() {
        // PumpUntil's result is ignored, so the returned state may also be one the device is stuck
        // in when the rounds run out. Callers must therefore compare the state.
        PumpUntil([&] { m_device.pump(); }, [&] {
            const uint32_t s = m_device.getState();
            return s == lkUPnPDevice::kIdle || s == lkUPnPDevice::kFinished || s == lkUPnPDevice::kFailed;
        });
        return m_device.getState();
    }

    // Serves as the internal port, as the first external port asked for and as the port of the
    // reported external address.
    static constexpr uint16_t kGamePort = 3074;
    // The device gets a pointer to this list and reads it after init, so the list must outlive the
    // exchange. Declared before m_device, it is destroyed after it.
    lkArray<lkInetAddr> m_locals;
    lkUPnPConfig m_config;
    lkUPnPDevice m_device;
};

// The full life of a mapping: description, external address, add, then delete on a graceful stop.
// The answers are scripted in the order in which the device asks for them.
TEST_F(UPnPDeviceTest, MapsThePortAndRemovesItAtStopWithTheExactRequests) {
    HttpServer server;
    server.script(Description(kIP, "/ctl/IPConn"));
    server.script(ExternalAddrAnswer("80.90.100.110"));
    server.script(SoapAnswer("AddPortMapping", kIP, ""));
    server.script(SoapAnswer("DeletePortMapping", kIP, ""));

    ASSERT_TRUE(initDevice(server.address()));
    // init only prepares the exchange; the device rests at the first step until it is pumped.
    EXPECT_EQ(m_device.getState(), lkUPnPDevice::kOpenDescription);
    ASSERT_EQ(runToRest(), lkUPnPDevice::kFinished);
    EXPECT_EQ(m_device.getMappingStatus(), LK_UPNP_MAPPING_IN_PLACE);
    // The address comes from the gateway's answer, the port from the game port given to init.
    EXPECT_EQ(m_device.getExternalAddr(), lkAddr("80.90.100.110:3074"));
    EXPECT_STREQ(m_device.getControlURL(), "/ctl/IPConn");
    EXPECT_TRUE(m_device.getIsIPService());
    EXPECT_EQ(m_device.getMappingAttempts(), 1u);

    // stop(0) is the graceful form: the device needs further pumping to send the removal and reach
    // idle. stop(1) drops everything at once.
    m_device.stop(0);
    ASSERT_EQ(runToRest(), lkUPnPDevice::kIdle);
    EXPECT_EQ(m_device.getMappingStatus(), LK_UPNP_MAPPING_NONE);

    const std::string host = server.hostText();
    const std::vector<std::string> expected = {
        "GET /rootDesc.xml HTTP/1.1\r\nConnection: close\r\nHost: " + host + "\r\n\r\n",
        Post("/ctl/IPConn", host, kIP, "GetExternalIPAddress", Envelope("GetExternalIPAddress", kIP, "\r\n")),
        Post("/ctl/IPConn", host, kIP, "AddPortMapping",
             Envelope("AddPortMapping", kIP, AddMappingArguments(3074, 3074, "192.168.1.20"))),
        Post("/ctl/IPConn", host, kIP, "DeletePortMapping",
             Envelope("DeletePortMapping", kIP, DeleteMappingArguments(3074))),
    };
    // Comparing the complete list also catches an extra, missing or reordered request.
    EXPECT_EQ(server.requests(), expected);
}

// The service found in the description has to appear in every later request, both in the
// SOAPACTION header and in the body's namespace.
TEST_F(UPnPDeviceTest, APPPOnlyDescriptionSendsEveryActionForThatService) {
    HttpServer server;
    server.script(Description(kPPP, "/ctl/PPPConn"));
    server.script(ExternalAddrAnswer("80.90.100.111", kPPP));
    server.script(SoapAnswer("AddPortMapping", kPPP, ""));
    server.script(SoapAnswer("DeletePortMapping", kPPP, ""));

    ASSERT_TRUE(initDevice(server.address()));
    ASSERT_EQ(runToRest(), lkUPnPDevice::kFinished);
    EXPECT_FALSE(m_device.getIsIPService());
    m_device.stop(0);
    ASSERT_EQ(runToRest(), lkUPnPDevice::kIdle);

    const std::vector<std::string> requests = server.requests();
    ASSERT_EQ(requests.size(), 4u);
    // Starts at 1 because request 0 is the plain GET for the description, which names no service.
    for (size_t i = 1; i < requests.size(); ++i) {
        EXPECT_NE(requests[i].find("SOAPACTION: \"urn:schemas-upnp-org:service:WANPPPConnection:1#"), std::string::npos)
            << requests[i];
        EXPECT_NE(requests[i].find("xmlns:u=\"urn:schemas-upnp-org:service:WANPPPConnection:1\""), std::string::npos);
        EXPECT_EQ(requests[i].find("WANIPConnection"), std::string::npos);
    }
}

TEST_F(UPnPDeviceTest, AURLBaseHostReplacesTheAddressAndItsSlashJoinsTheControlPath) {
    HttpServer described;  // answers the description only
    HttpServer controlled; // the host the URLBase names
    // The base ends in a slash and the control path begins with one, and the joined path must
    // contain just one. The final true makes Description include the base element.
    described.script(Description(kIP, "/ctl/IPConn", "http://" + controlled.hostText() + "/", true));
    controlled.script(ExternalAddrAnswer("80.90.100.110"));
    controlled.script(SoapAnswer("AddPortMapping", kIP, ""));

    ASSERT_TRUE(initDevice(described.address()));
    ASSERT_EQ(runToRest(), lkUPnPDevice::kFinished);
    EXPECT_STREQ(m_device.getControlURL(), "/ctl/IPConn");
    // The device has taken over the base's host as its own address, so both later requests go
    // there and the first server sees only the GET.
    EXPECT_EQ(m_device.getAddr(), controlled.address());
    EXPECT_EQ(described.requestCount(), 1u);
    const std::vector<std::string> requests = controlled.requests();
    ASSERT_EQ(requests.size(), 2u);
    // rfind with position 0 can match only at the start, so a result of 0 means the request begins
    // with this text.
    EXPECT_EQ(requests[0].rfind("POST /ctl/IPConn HTTP/1.1\r\nHOST: " + controlled.hostText() + "\r\n", 0), 0u);
}

// Feeds texts straight to parseDescription without any network traffic, covering the choice of
// service, the joining of base and control path, and the length limits.
TEST_F(UPnPDeviceTest, ReadsTheDescription) {
    // One description and what must be read from it. The last three fields are compared only when
    // `ok` is true.
    struct Case {
        const char* name;
        std::string text;
        bool ok;
        // nullptr marks the row whose expected path is "/" followed by 100 times 'c'; the loop
        // below builds that text itself.
        const char* controlURL;
        const char* address;  // after the read; the device starts at 10.0.0.1:5000
        bool ip;
    };
    // A lambda with default arguments keeps the rows short: most of them need no base element.
    auto desc = [](const std::string& service, const std::string& control, const std::string& base = "",
                   bool withBase = false) { return Description(service, control, base, withBase); };
    // 127 characters in all, the longest path accepted; one more is refused. It is a named
    // variable because a row keeps a pointer to its text.
    const std::string longPath = "/" + std::string(126, 'p');
    const Case cases[] = {
        {"relative", desc(kIP, "/ctl/IPConn"), true, "/ctl/IPConn", "10.0.0.1:5000", true},
        {"ppp", desc(kPPP, "/ctl/PPP"), true, "/ctl/PPP", "10.0.0.1:5000", false},
        {"both prefers ip", desc(kPPP, "/ctl/PPP") + desc(kIP, "/ctl/IP"), true, "/ctl/IP", "10.0.0.1:5000", true},
        {"base slash and path slash", desc(kIP, "/ctl", "http://10.0.0.2:80/", true), true, "/ctl", "10.0.0.2:80", true},
        {"base path joined", desc(kIP, "ctl", "http://10.0.0.2:81/up/", true), true, "/up/ctl", "10.0.0.2:81", true},
        {"base without port", desc(kIP, "/ctl", "http://10.0.0.3/", true), true, "/ctl", "10.0.0.3:80", true},
        {"base host only", desc(kIP, "/ctl", "http://10.0.0.3:90", true), true, "/ctl", "10.0.0.3:90", true},
        {"empty base", desc(kIP, "/ctl", "", true), true, "/ctl", "10.0.0.1:5000", true},
        {"base not http", desc(kIP, "/ctl", "https://10.0.0.2/", true), false, "", "10.0.0.1:5000", true},
        {"base host of 22", desc(kIP, "/ctl", "http://100.100.100.100:655350/", true), false, "", "10.0.0.1:5000", true},
        {"absolute control", desc(kIP, "http://10.0.0.4:6000/ctl/x"), true, "/ctl/x", "10.0.0.4:6000", true},
        {"absolute control without port", desc(kIP, "http://10.0.0.4/c"), true, "/c", "10.0.0.4:80", true},
        {"absolute control long host keeps address", desc(kIP, "http://100.100.100.100:655350/c"), true, "/c",
         "10.0.0.1:5000", true},
        {"absolute control without path", desc(kIP, "http://10.0.0.4:6000"), false, "", "10.0.0.1:5000", true},
        {"empty control", desc(kIP, ""), false, "", "10.0.0.1:5000", true},
        {"path of 127", desc(kIP, longPath), true, longPath.c_str(), "10.0.0.1:5000", true},
        {"path of 128", desc(kIP, longPath + "q"), false, "", "10.0.0.1:5000", true},
        {"base and path too long take the path", desc(kIP, "/" + std::string(100, 'c'), "http://10.0.0.2/" + std::string(40, 'b'), true),
         true, nullptr, "10.0.0.2:80", true},
        {"no wan service", desc("WANIPConnection:2", "/ctl"), false, "", "10.0.0.1:5000", true},
        {"not 200", HttpAnswer("404 Not Found", "WANIPConnection:1<controlURL>/c</controlURL>"), false, "",
         "10.0.0.1:5000", true},
        {"control without close", HttpAnswer("200 OK", "WANIPConnection:1<controlURL>/ctl"), false, "", "10.0.0.1:5000",
         true},
        {"control before the service", HttpAnswer("200 OK", "<controlURL>/c</controlURL>WANIPConnection:1"), false, "",
         "10.0.0.1:5000", true},
        {"truncated", desc(kIP, "/ctl/IPConn").substr(0, 300), false, "", "10.0.0.1:5000", true},
        {"empty", "", false, "", "10.0.0.1:5000", true},
    };
    for (const Case& c : cases) {
        // A fresh device for each row, since a successful read changes the address and the control
        // URL.
        lkUPnPDevice device;
        ASSERT_TRUE(device.init(m_config, &m_locals, lkAddr("10.0.0.1:5000"), kGamePort, "/d", 2));
        EXPECT_EQ(device.parseDescription(c.text.c_str()), c.ok) << c.name;
        // Rows that must fail check only the return value; their remaining columns are not
        // compared.
        if (!c.ok) continue;
        if (c.controlURL) EXPECT_STREQ(device.getControlURL(), c.controlURL) << c.name;
        else EXPECT_EQ(std::string(device.getControlURL()), "/" + std::string(100, 'c')) << c.name;
        EXPECT_EQ(device.getAddr(), lkAddr(c.address)) << c.name;
        EXPECT_EQ(device.getIsIPService(), c.ip) << c.name;
    }
}

// Both readers work on plain text: no init or pumping comes before them here.
TEST_F(UPnPDeviceTest, ReadsTheExternalAddressAndTheErrorCode) {
    // `ok` and `address` are separate because reading can succeed without yielding an address.
    struct AddrCase {
        std::string text;
        bool ok;
        const char* address;  // nullptr: stays unset
    };
    const AddrCase addrs[] = {
        {ExternalAddrAnswer("80.90.100.110"), true, "80.90.100.110"},
        {ExternalAddrAnswer(""), true, nullptr},
        {ExternalAddrAnswer("not an address"), true, nullptr},
        {ExternalAddrAnswer("255.255.255.255:65535"), true, nullptr},
        {ExternalAddrAnswer("255.255.255.255:655350"), false, nullptr},
        {"200 OK <NewExternalIPAddress>1.2.3.4", true, nullptr},
        {"200 OK <NewExternalIPAddress", true, nullptr},
        {"200 OK", true, nullptr},
    };
    for (const AddrCase& c : addrs) {
        lkUPnPDevice device;
        EXPECT_EQ(device.parseExternalAddr(c.text.c_str()), c.ok) << c.text;
        const lkAddr out = device.getExternalAddr();
        // Only the address part is compared; the port is left out because this device was not
        // given a game port.
        if (c.address) EXPECT_EQ(out.getAddress(), nettest::Inet(c.address)) << c.text;
        else EXPECT_FALSE(out.getAddress().isValid()) << c.text;
    }

    // A text and the code expected from it, where -1 means that no code was found.
    struct CodeCase {
        std::string text;
        int32_t code;
    };
    // A code counts only after "UPnPError" and with its closing tag present. At most four digits
    // are used, so "71899" gives 7189, and reading stops at the first other character, so "7x"
    // gives 7.
    const CodeCase codes[] = {
        {UPnPErrorAnswer("718", "ConflictInMappingEntry"), 718},
        {UPnPErrorAnswer("724"), 724},
        {UPnPErrorAnswer("71899"), 7189},
        {UPnPErrorAnswer("7x"), 7},
        {UPnPErrorAnswer(""), -1},
        {"<errorCode>718</errorCode>", -1},
        {"UPnPError <errorCode>718", -1},
        {"UPnPError", -1},
        {HttpAnswer("500 Internal Server Error", ""), -1},
    };
    for (const CodeCase& c : codes) EXPECT_EQ(lkUPnPDevice::parseErrorCode(c.text.c_str()), c.code) << c.text;
}

// With the default of 4 retries the device makes 1 + 4 = 5 attempts, then gives up with nothing
// mapped.
TEST_F(UPnPDeviceTest, AConflictFiveTimesTriesFivePortsThenFails) {
    HttpServer server;
    server.script(Description(kIP, "/ctl/IPConn"));
    server.script(ExternalAddrAnswer("80.90.100.110"));
    // One conflict more than the device should ask for. A sixth attempt would get an answer and
    // show up in the request count.
    for (int i = 0; i < 6; ++i) server.script(UPnPErrorAnswer("718", "ConflictInMappingEntry"));

    ASSERT_TRUE(initDevice(server.address()));
    ASSERT_EQ(runToRest(), lkUPnPDevice::kFailed);
    EXPECT_EQ(m_device.getMappingAttempts(), 5u);
    EXPECT_EQ(m_device.getMappingStatus(), LK_UPNP_MAPPING_NONE);
    const std::vector<std::string> requests = server.requests();
    // One description, one address request and five mapping attempts. The check is fatal because
    // the lines below index into the list.
    ASSERT_EQ(requests.size(), 7u);
    // The first asks for the game port; retry i draws from a range of 125 * i.
    EXPECT_EQ(RequestedExternalPort(requests[2]), 3074);
    // The default range of 500 is spread over the 4 retries: the first draws from 3074 to 3198,
    // the fourth from 3074 to 3573. The draw is random, so only the limits can be tested.
    for (int i = 1; i < 5; ++i) {
        const int port = RequestedExternalPort(requests[2 + i]);
        EXPECT_GE(port, 3074) << i;
        EXPECT_LT(port, 3074 + 125 * i) << i;
        // The internal port must stay the game port, whatever external port is drawn.
        EXPECT_NE(requests[2 + i].find("<NewInternalPort>3074</NewInternalPort>"), std::string::npos);
    }
}

// Answers every attempt with a conflict and compares the ports asked for. The first attempt uses
// the game port under each strategy.
TEST_F(UPnPDeviceTest, PortStrategiesAfterAConflict) {
    // One configuration and the ports it should produce, given either as an exact list or as the
    // width of a range.
    struct Case {
        const char* name;
        uint32_t strategy;
        uint32_t range;
        uint32_t retries;
        uint16_t gamePort;
        std::vector<int> exact;  // expected ports in order, when fixed
        int width;                // else: each retry within [game, game + width)
    };
    // The unknown strategy 7 counts up like 0, and 65535 is followed by 0. With strategy 1 the
    // width of retry i is range * i / retries. For range 1 and 2 retries, retry 1 has width 0 and
    // counts up to 4001, while retry 2 has width 1 and can only draw 4000.
    const Case cases[] = {
        {"increment", 0, 500, 3, 3074, {3074, 3075, 3076, 3077}, 0},
        {"increment wraps", 7, 500, 2, 65535, {65535, 0, 1}, 0},
        {"no range falls back to increment", 2, 0, 2, 4000, {4000, 4001, 4002}, 0},
        {"no width falls back to increment", 1, 1, 2, 4000, {4000, 4001, 4000}, 0},
        {"uniform range", 2, 40, 4, 5000, {}, 40},
    };
    for (const Case& c : cases) {
        HttpServer server;
        server.script(Description(kIP, "/c"));
        server.script(ExternalAddrAnswer("80.90.100.110"));
        // An exact list already holds the first attempt and all retries, so its size is the number
        // of answers. Otherwise that number is retries + 1.
        const uint32_t answers = c.exact.empty() ? c.retries + 1 : uint32_t(c.exact.size());
        for (uint32_t i = 0; i < answers; ++i) server.script(UPnPErrorAnswer("718"));
        lkUPnPConfig config;
        config.portStrategy = c.strategy;
        config.portRange = c.range;
        config.mappingRetries = c.retries;
        lkUPnPDevice device;
        ASSERT_TRUE(device.init(config, &m_locals, server.address(), c.gamePort, "/d", 2));
        PumpUntil([&] { device.pump(); }, [&] { return device.getState() == lkUPnPDevice::kFailed; });
        EXPECT_EQ(device.getState(), lkUPnPDevice::kFailed) << c.name;
        const std::vector<std::string> requests = server.requests();
        // Two requests, for description and address, come before the mapping attempts. A mismatch
        // has to end the test before the list is indexed.
        ASSERT_EQ(requests.size(), 2 + answers) << c.name;
        for (uint32_t i = 0; i < answers; ++i) {
            const int port = RequestedExternalPort(requests[2 + i]);
            if (!c.exact.empty()) {
                EXPECT_EQ(port, c.exact[i]) << c.name << " " << i;
            } else {
                EXPECT_GE(port, c.gamePort) << c.name;
                EXPECT_LT(port, c.gamePort + c.width) << c.name;
            }
        }
    }
}

// After a conflict the device must remember the port that was finally mapped, because the removal
// has to name it.
TEST_F(UPnPDeviceTest, AConflictThenSuccessMapsTheNewPort) {
    HttpServer server;
    server.script(Description(kIP, "/c"));
    server.script(ExternalAddrAnswer("80.90.100.110"));
    server.script(UPnPErrorAnswer("718"));
    server.script(SoapAnswer("AddPortMapping", kIP, ""));
    server.script(SoapAnswer("DeletePortMapping", kIP, ""));
    // Strategy 0 counts up by one, so the second attempt is sure to ask for 3075. The default
    // strategy would draw at random.
    m_config.portStrategy = 0;

    ASSERT_TRUE(initDevice(server.address()));
    ASSERT_EQ(runToRest(), lkUPnPDevice::kFinished);
    EXPECT_EQ(m_device.getExternalPort(), 3075);
    EXPECT_EQ(m_device.getMappingAttempts(), 2u);
    // The game port stays the internal port and the external address's port.
    EXPECT_EQ(m_device.getExternalAddr().getPort(), 3074);
    m_device.stop(0);
    ASSERT_EQ(runToRest(), lkUPnPDevice::kIdle);
    const std::vector<std::string> requests = server.requests();
    ASSERT_EQ(requests.size(), 5u);
    // Request 4 is the removal. It must name the mapped port 3075; the game port 3074 was refused
    // and is not this device's mapping.
    EXPECT_EQ(RequestedExternalPort(requests[4]), 3075);
}

// Each row breaks the exchange at one step and expects the device to fail there without a further
// request.
TEST_F(UPnPDeviceTest, ErrorAndMalformedAnswersFailTheExchange) {
    // The answers are served in order and the last one is the faulty one.
    struct Case {
        const char* name;
        std::vector<std::string> answers;
        // Shows which step failed: 1 is the description, 2 the address, 3 the mapping.
        size_t requests;  // requests the server sees before the failure
    };
    const std::string desc = Description(kIP, "/c");
    const std::string addr = ExternalAddrAnswer("80.90.100.110");
    // Error codes 724 and 606 end the exchange at once, unlike 718, which leads to another port. A
    // status of "200 Fine" is refused although the body holds a good address, so the reader wants
    // "200 OK".
    const Case cases[] = {
        {"description 404", {HttpAnswer("404 Not Found", "")}, 1},
        {"description closed at once", {""}, 1},
        {"description truncated", {desc.substr(0, desc.size() / 2)}, 1},
        {"description garbage", {std::string("\x01\x02\x03 200 OK \xff", 9)}, 1},
        {"address error", {desc, UPnPErrorAnswer("501")}, 2},
        {"address without 200", {desc, HttpAnswer("200 Fine", "<NewExternalIPAddress>1.2.3.4</NewExternalIPAddress>")}, 2},
        {"address too long", {desc, ExternalAddrAnswer("1111.2222.3333.4444:55")}, 2},
        {"address closed at once", {desc, ""}, 2},
        {"mapping refused 724", {desc, addr, UPnPErrorAnswer("724", "SamePortValuesRequired")}, 3},
        {"mapping refused 606", {desc, addr, UPnPErrorAnswer("606", "Action not authorized")}, 3},
        {"mapping answer without a code", {desc, addr, HttpAnswer("500 Internal Server Error", "UPnPError")}, 3},
        {"mapping answer truncated", {desc, addr, SoapAnswer("AddPortMapping", kIP, "").substr(0, 10)}, 3},
    };
    for (const Case& c : cases) {
        HttpServer server;
        for (const std::string& a : c.answers) server.script(a);
        // Spare good answers: a device that went on after the fault would get a reply, and the
        // state or the request count would then give it away.
        for (int i = 0; i < 3; ++i) server.script(SoapAnswer("AddPortMapping", kIP, ""));
        lkUPnPDevice device;
        ASSERT_TRUE(device.init(m_config, &m_locals, server.address(), kGamePort, "/d", 2));
        // Waiting for either end state lets a device that finishes by mistake be reported at once,
        // without using up all rounds.
        PumpUntil([&] { device.pump(); }, [&] {
            return device.getState() == lkUPnPDevice::kFailed || device.getState() == lkUPnPDevice::kFinished;
        });
        EXPECT_EQ(device.getState(), lkUPnPDevice::kFailed) << c.name;
        EXPECT_EQ(device.getMappingStatus(), LK_UPNP_MAPPING_NONE) << c.name;
        EXPECT_EQ(server.requestCount(), c.requests) << c.name;
    }
}

// The external address is not needed for the mapping, so an empty one is no failure: the device
// still sends the add request and finishes.
TEST_F(UPnPDeviceTest, AnEmptyExternalAddressStillGoesOnToTheMapping) {
    HttpServer server;
    server.script(Description(kIP, "/c"));
    server.script(ExternalAddrAnswer(""));
    server.script(SoapAnswer("AddPortMapping", kIP, ""));
    ASSERT_TRUE(initDevice(server.address()));
    ASSERT_EQ(runToRest(), lkUPnPDevice::kFinished);
    EXPECT_FALSE(m_device.getExternalAddr().getAddress().isValid());
    EXPECT_EQ(m_device.getMappingStatus(), LK_UPNP_MAPPING_IN_PLACE);
}

TEST_F(UPnPDeviceTest, AResponseOfExactlyTheBufferIsKeptWholeAndALongerOneCut) {
    // The first size fills the buffer to the last character, the second runs 900 past it.
    for (size_t size : {size_t(lkUPnPDevice::kResponseSize), size_t(lkUPnPDevice::kResponseSize) + 900}) {
        // A description padded with a comment to the wanted size.
        const std::string head = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n<root><serviceType>urn:schemas-upnp-org:"
                                 "service:WANIPConnection:1</serviceType><controlURL>/c</controlURL><!--";
        // The 3 is the length of the closing "-->". The service and control URL stand in the head,
        // before the padding, so cutting the tail does not stop the description from being read.
        std::string text = head + std::string(size - head.size() - 3, 'x') + "-->";
        ASSERT_EQ(text.size(), size);
        HttpServer server;
        // Held open: the full buffer ends the response, not the peer or the clock.
        server.script(text, Answer::kKeepOpen);
        lkUPnPDevice device;
        ASSERT_TRUE(device.init(m_config, &m_locals, server.address(), kGamePort, "/d", 2));
        // Stopping at this state, before the next exchange gets going, leaves the description in
        // the response buffer for the checks below.
        ASSERT_TRUE(PumpUntil([&] { device.pump(); }, [&] { return device.getState() == lkUPnPDevice::kOpenExternalAddr; }))
            << size << " state " << device.getState();
        EXPECT_EQ(device.getResponseLength(), lkUPnPDevice::kResponseSize);
        // The string is built from a plain pointer, so this comparison also relies on the
        // terminator checked next.
        EXPECT_EQ(std::string(device.getResponse()), text.substr(0, lkUPnPDevice::kResponseSize));
        // The terminator sits just behind the kResponseSize characters, so the buffer must have
        // one more byte than that constant says.
        EXPECT_EQ(device.getResponse()[lkUPnPDevice::kResponseSize], '\0');
    }
}

// An address given without a port gets 80 at init, and the Host header then spells it out.
TEST_F(UPnPDeviceTest, ALocationWithoutAPortUsesPortEighty) {
    ASSERT_TRUE(initDevice(lkAddr("127.0.0.1")));
    EXPECT_EQ(m_device.getAddr(), lkAddr("127.0.0.1:80"));
    // One pump is enough to build the request text; whether anything listens on port 80 does not
    // matter here.
    m_device.pump();
    // The length is passed explicitly, so the whole request is compared without relying on a
    // terminator.
    EXPECT_EQ(std::string(m_device.getRequest(), m_device.getRequestLength()),
              "GET /rootDesc.xml HTTP/1.1\r\nConnection: close\r\nHost: 127.0.0.1:80\r\n\r\n");
}

// With skipMapping set, the exchange finishes after the external address. As nothing was mapped, a
// graceful stop has nothing to remove.
TEST_F(UPnPDeviceTest, SkipMappingEndsAfterTheAddressAndAStopSendsNothing) {
    HttpServer server;
    server.script(Description(kIP, "/c"));
    server.script(ExternalAddrAnswer("80.90.100.110"));
    // Scripted although it should stay unused: an unwanted mapping request would succeed and be
    // noticed in the status and the count.
    server.script(SoapAnswer("AddPortMapping", kIP, ""));
    // Must be set before initDevice, which hands the configuration to the device.
    m_config.skipMapping = 1;
    ASSERT_TRUE(initDevice(server.address()));
    ASSERT_EQ(runToRest(), lkUPnPDevice::kFinished);
    EXPECT_EQ(m_device.getMappingStatus(), LK_UPNP_MAPPING_NONE);
    EXPECT_EQ(m_device.getExternalAddr(), lkAddr("80.90.100.110:3074"));
    EXPECT_EQ(m_device.getMappingAttempts(), 0u);
    m_device.stop(0);
    // A single pump reaches idle because no removal has to be sent.
    m_device.pump();
    EXPECT_EQ(m_device.getState(), lkUPnPDevice::kIdle);
    EXPECT_EQ(server.requestCount(), 2u);
}

// The time-out ends the response, not necessarily the exchange: with nothing received the device
// fails, with a full description it reads it and goes on.
TEST_F(UPnPDeviceTest, ASilentGatewayTimesOutAndAHeldAnswerIsStillRead) {
    // No answer at all: the response times out empty.
    {
        HttpServer server;
        ASSERT_TRUE(initDevice(server.address()));
        ASSERT_TRUE(pumpUntilState(lkUPnPDevice::kReceiveDescription));
        // Waits until the request has reached the server, so that the later failure comes from the
        // missing answer and not from a request still under way.
        ASSERT_TRUE(PumpUntil([&] { m_device.pump(); }, [&] { return server.requestCount() == 1; }));
        // Pumping alone must not end the wait; the limit depends on the clock, not on the number
        // of pumps.
        for (int i = 0; i < 20; ++i) m_device.pump();
        EXPECT_EQ(m_device.getState(), lkUPnPDevice::kReceiveDescription);
        // The default limit is 10 seconds. 9.9 stays below it, and the 0.2 added next makes 10.1
        // and passes it.
        nettest::Advance(9.9);
        m_device.pump();
        EXPECT_EQ(m_device.getState(), lkUPnPDevice::kReceiveDescription);
        nettest::Advance(0.2);
        m_device.pump();
        EXPECT_EQ(m_device.getState(), lkUPnPDevice::kFailed);
        // The immediate stop returns the device to idle, without which the second initDevice would
        // be refused.
        m_device.stop(1);
        lkPlatform::resetClock();
    }
    // The whole description, the connection held: read at the time-out.
    {
        HttpServer server;
        server.script(Description(kIP, "/c"), Answer::kKeepOpen);
        // A shorter limit than the default, so moving the clock by 2.1 below is enough. This also
        // shows that the configured value is used.
        m_config.requestTimeout = 2.0f;
        ASSERT_TRUE(initDevice(server.address()));
        ASSERT_TRUE(pumpUntilState(lkUPnPDevice::kReceiveDescription));
        // Waits for the closing tag so that the description is complete before the clock moves. A
        // part of it could fail to parse.
        ASSERT_TRUE(PumpUntil([&] { m_device.pump(); }, [&] { return m_device.getResponseLength() > 0 &&
                                                                     std::strstr(m_device.getResponse(), "</root>"); }));
        // The whole text is there, yet the device keeps receiving, because the peer has not closed
        // and the buffer is not full.
        EXPECT_EQ(m_device.getState(), lkUPnPDevice::kReceiveDescription);
        nettest::Advance(2.1);
        m_device.pump();
        EXPECT_EQ(m_device.getState(), lkUPnPDevice::kOpenExternalAddr);
    }
}

// Needs a connection that stays pending, which depends on the kernel. Where the connection
// completes anyway, the test is skipped instead of failed.
TEST_F(UPnPDeviceTest, AConnectionThatNeverCompletesTimesOut) {
    // A listener that never accepts, its queue filled by two connections.
    HttpServer server(0, false);
    int fillers[2];
    for (int& fd : fillers) {
        // Non-blocking, because a connect to a listener that accepts nobody could otherwise hold
        // up the test.
        fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in in{};
        in.sin_family = AF_INET;
        in.sin_port = htons(server.port());
        in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The result is ignored: a non-blocking connect normally reports that it is still in
        // progress.
        connect(fd, reinterpret_cast<sockaddr*>(&in), sizeof in);
    }
    // Gives the fillers a moment to settle into the queue before the device tries. The outcome is
    // not checked.
    nettest::WaitFor(fillers[1], POLLOUT, 200);
    ASSERT_TRUE(initDevice(server.address()));
    m_device.pump();
    const auto first = m_device.getState();
    // The device should now wait in kSendDescription for its connection. The fillers are closed
    // first in each of these branches, because both the fatal assertion and the skip leave the
    // function.
    if (first != lkUPnPDevice::kSendDescription) {
        for (int fd : fillers) close(fd);
        ASSERT_NE(first, lkUPnPDevice::kFailed) << "the connection was refused";
        GTEST_SKIP() << "this kernel completed a connection to a full listen queue";
    }
    // Pauses for a millisecond after each pump, giving the kernel real time to complete the
    // connection if it is going to.
    for (int i = 0; i < 20; ++i) {
        m_device.pump();
        poll(nullptr, 0, 1);
    }
    if (m_device.getState() != lkUPnPDevice::kSendDescription) {
        for (int fd : fillers) close(fd);
        GTEST_SKIP() << "this kernel completed a connection to a full listen queue";
    }
    // The default connect limit is 5 seconds: 4.9 must leave the device waiting, and the further
    // 0.2 makes 5.1.
    nettest::Advance(4.9);
    m_device.pump();
    // A loaded kernel may still complete one of the queued connections late;
    // the device then goes on, which says nothing about its time-out.
    const auto early = m_device.getState();
    // kFailed is let through on purpose: failing before the limit is an error of the device, and
    // the next expectation reports it.
    if (early != lkUPnPDevice::kSendDescription && early != lkUPnPDevice::kFailed) {
        for (int fd : fillers) close(fd);
        GTEST_SKIP() << "this kernel completed a connection to a full listen queue late";
    }
    EXPECT_EQ(early, lkUPnPDevice::kSendDescription);
    nettest::Advance(0.2);
    m_device.pump();
    const auto last = m_device.getState();
    // Closed before the last checks, because the skip below returns from the test.
    for (int fd : fillers) close(fd);
    if (last != lkUPnPDevice::kSendDescription && last != lkUPnPDevice::kFailed)
        GTEST_SKIP() << "this kernel completed a connection to a full listen queue late";
    EXPECT_EQ(last, lkUPnPDevice::kFailed);
}

TEST_F(UPnPDeviceTest, ARefusedConnectionFails) {
    // Filled from a server that is destroyed at the end of the block, which leaves a port number
    // where this test no longer has a listener.
    uint16_t closedPort;
    {
        HttpServer gone;
        closedPort = gone.port();
    }
    ASSERT_TRUE(initDevice(lkAddr(nettest::Loopback(), closedPort)));
    // Fails without moving the clock, so a refusal does not have to wait for the connect time-out.
    EXPECT_EQ(runToRest(), lkUPnPDevice::kFailed);
}

// A gateway that refuses the removal leaves the mapping standing, so the status must go on saying
// so.
TEST_F(UPnPDeviceTest, AFailedRemovalEndsInTheFailedState) {
    HttpServer server;
    server.script(Description(kIP, "/c"));
    server.script(ExternalAddrAnswer("80.90.100.110"));
    server.script(SoapAnswer("AddPortMapping", kIP, ""));
    // Answers the removal, the fourth request, with an error code.
    server.script(UPnPErrorAnswer("714", "NoSuchEntryInArray"));
    ASSERT_TRUE(initDevice(server.address()));
    ASSERT_EQ(runToRest(), lkUPnPDevice::kFinished);
    m_device.stop(0);
    EXPECT_EQ(runToRest(), lkUPnPDevice::kFailed);
    // The status changes only when the removal succeeds; the failed state alone does not mean that
    // the port is free.
    EXPECT_EQ(m_device.getMappingStatus(), LK_UPNP_MAPPING_IN_PLACE);
    // Exactly four requests: a refused removal is not tried again.
    EXPECT_EQ(server.requestCount(), 4u);
}

// Covers when init is accepted, what each kind of stop leaves behind, and when the local address
// list is read.
TEST_F(UPnPDeviceTest, InitStopAndTheLocalAddressList) {
    // Only from idle; a path that does not fit is refused.
    EXPECT_FALSE(m_device.init(m_config, &m_locals, lkAddr("127.0.0.1:1"), kGamePort, std::string(64, '/').c_str(), 64));
    // A refused init leaves the device idle, so the next call can still succeed.
    EXPECT_EQ(m_device.getState(), lkUPnPDevice::kIdle);
    EXPECT_TRUE(m_device.init(m_config, &m_locals, lkAddr("127.0.0.1:1"), kGamePort, std::string(63, '/').c_str(), 63));
    // 63 characters is the longest path accepted. The string passed to init is gone by now, so the
    // device must hold a copy of its own.
    EXPECT_EQ(std::string(m_device.getDescriptionPath()), std::string(63, '/'));
    // The device is busy with the first init. The second is refused and must not touch the stored
    // address, as the next line checks.
    EXPECT_FALSE(initDevice(lkAddr("127.0.0.1:2")));
    EXPECT_EQ(m_device.getAddr(), lkAddr("127.0.0.1:1"));

    // An immediate stop goes back to the constructed state.
    m_device.stop(1);
    EXPECT_EQ(m_device.getState(), lkUPnPDevice::kIdle);
    EXPECT_EQ(m_device.getAddr(), lkAddr());
    EXPECT_EQ(m_device.getExternalPort(), 0);
    EXPECT_STREQ(m_device.getDescriptionPath(), "");

    // An empty local list fails once the description request is out.
    HttpServer server;
    server.script(Description(kIP, "/c"));
    // init accepts an empty list; the failure comes only while pumping, when the device looks for
    // a local address.
    lkArray<lkInetAddr> none;
    ASSERT_TRUE(m_device.init(m_config, &none, server.address(), kGamePort, "/d", 2));
    EXPECT_EQ(runToRest(), lkUPnPDevice::kFailed);
    // The device has already failed and is not pumped here. The loop only gives the server time to
    // record the request that was sent.
    EXPECT_TRUE(PumpUntil([] {}, [&] { return server.requestCount() == 1; }));

    // A graceful stop from the failed state goes back to idle without a request.
    m_device.stop(0);
    // Nothing was mapped, so one pump takes the device from failed to idle and the request count
    // stays at 1.
    m_device.pump();
    EXPECT_EQ(m_device.getState(), lkUPnPDevice::kIdle);
    EXPECT_EQ(server.requestCount(), 1u);
    // Nothing to stop when idle.
    m_device.stop(0);
    m_device.pump();
    EXPECT_EQ(m_device.getState(), lkUPnPDevice::kIdle);
}

// Pins the default values, which other tests here rely on, such as 4 retries and a range of 500,
// and then the limits that check() accepts.
TEST(UPnPConfigTest, DefaultsAndRangeCheck) {
    lkUPnPConfig config;
    EXPECT_FLOAT_EQ(config.discoveryTime, 3.0f);
    EXPECT_FLOAT_EQ(config.requestTimeout, 10.0f);
    EXPECT_FLOAT_EQ(config.connectTimeout, 5.0f);
    EXPECT_EQ(config.skipMapping, 0u);
    EXPECT_EQ(config.discoveryRetries, 1u);
    EXPECT_EQ(config.mappingRetries, 4u);
    EXPECT_EQ(config.portStrategy, 1u);
    EXPECT_EQ(config.portRange, 500u);
    EXPECT_FALSE(config.disabled);
    EXPECT_FALSE(config.gateway.isValid());
    EXPECT_FALSE(config.gatewayOnly);
    EXPECT_TRUE(config.check());

    // Each row changes one field through a function pointer; lambdas without captures convert to
    // it.
    struct Case {
        void (*set)(lkUPnPConfig&);
        bool ok;
    };
    // Values on both sides of a limit show where it lies: 12.0 passes and 12.5 does not, 16
    // retries pass and 17 do not. Strategy 99 and range 0 are valid because the device falls back
    // to counting up for both.
    const Case cases[] = {
        {[](lkUPnPConfig& c) { c.discoveryTime = 0.4f; }, false}, {[](lkUPnPConfig& c) { c.discoveryTime = 12.0f; }, true},
        {[](lkUPnPConfig& c) { c.discoveryTime = 12.5f; }, false}, {[](lkUPnPConfig& c) { c.requestTimeout = 0.9f; }, false},
        {[](lkUPnPConfig& c) { c.requestTimeout = 40.0f; }, true}, {[](lkUPnPConfig& c) { c.connectTimeout = 21.0f; }, false},
        {[](lkUPnPConfig& c) { c.skipMapping = 2; }, false},       {[](lkUPnPConfig& c) { c.discoveryRetries = 5; }, false},
        {[](lkUPnPConfig& c) { c.mappingRetries = 16; }, true},    {[](lkUPnPConfig& c) { c.mappingRetries = 17; }, false},
        {[](lkUPnPConfig& c) { c.portStrategy = 99; }, true},      {[](lkUPnPConfig& c) { c.portRange = 0; }, true},
    };
    for (const Case& c : cases) {
        lkUPnPConfig changed;
        c.set(changed);
        EXPECT_EQ(changed.check(), c.ok);
        // reset() has to repair whatever the row changed, including values that check() refuses.
        changed.reset();
        EXPECT_TRUE(changed.check());
        // Compared on its own because check() also accepts a range of 0, so passing it would not
        // prove that the default is back.
        EXPECT_EQ(changed.portRange, 500u);
    }
}

}  // namespace
