// Authentication against a small HTTP authentication server of the test's
// own on the loopback: the key download, the request text, the reply and its
// tickets, the failures, and the auth info handed to the lobby.
#include "online/sdk/auth/lk_auth_game_center.h"
#include "online/sdk/auth/lk_game_center_stand_in.h"
#include "online/sdk/foundation/lk_base64.h"
#include "online/sdk/http/lk_http_wrapper.h"
#include "online/sdk/json/lk_json.h"
#include "online/sdk/lobby/lk_lobby_error_code.h"
#include "online/sdk/lobby/lk_lobby_service.h"
#include "tests/support/lobby_session.h"
#include "tests/support/test_auth_server.h"
#include "tests/support/test_lobby_server.h"
#include "tests/support/wall_wait.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using authtest::Answer;
using authtest::AuthServer;
using authtest::Base64;
using authtest::Http;
using authtest::kKeyBytes;
using authtest::Reply;
using authtest::Request;
using authtest::Tickets;

class Auth : public ::testing::Test {
protected:
    void SetUp() override {
        m_settings.signedIn = true;
        m_settings.playerId = "G:1234";
        m_settings.bundleId = "org.example.rhythm";
        m_settings.displayName = "Ann \"Q\"";
        const uint8_t signature[] = {0xFB, 0xFF, 0xBF};
        for (uint8_t b : signature) m_settings.signature.append(b);
        for (uint8_t b = 1; b <= 5; ++b) m_settings.salt.append(b);
        m_settings.timestamp = 1700000000123ull;
        m_settings.publicKeyURL = keyURL().c_str();
        m_server.setHandler([this](const Request& r) { return standardAnswer(r); });
    }
    void TearDown() override { lkAuthGameCenterObjC::setPlatform(nullptr); }

    std::string keyURL() const { return "http://127.0.0.1:" + std::to_string(m_server.port()) + "/keys/gc.cer"; }

    Answer standardAnswer(const Request& r) {
        if (r.method == "GET" && r.path == "/keys/gc.cer") {
            return Http(200, std::string(reinterpret_cast<const char*>(kKeyBytes), sizeof kKeyBytes));
        }
        if (r.method == "POST" && r.path == "/auth/") return Http(200, m_reply.empty() ? Reply(m_tickets) : m_reply);
        return Http(404, "");
    }

    // The stand-in is made from the settings as they are now.
    lkGameCenterStandIn& platform() {
        m_platform.reset(new lkGameCenterStandIn(m_settings));
        lkAuthGameCenterObjC::setPlatform(m_platform.get());
        return *m_platform;
    }
    std::unique_ptr<lkAuthGameCenter> makeAuth(const char* host0 = "127.0.0.1", const char* host1 = "",
                                               const char* host2 = "") {
        return std::make_unique<lkAuthGameCenter>(4711, lkEnvironmentString(host0, host1, host2), m_server.port());
    }
    static bool Finish(lkAuth& auth) {
        return WaitWallTime([&] { return auth.getStatus() == 0; });
    }
    // A whole exchange; the error code it ends with.
    int32_t run(lkAuthGameCenter& auth) {
        if (!lkAuthGameCenterObjC::getPlatform()) platform();
        if (!auth.authorize(3, true)) return -1;
        EXPECT_TRUE(Finish(auth));
        return auth.getErrorCode();
    }

    AuthServer m_server;
    lkGameCenterStandIn::Settings m_settings;
    std::unique_ptr<lkGameCenterStandIn> m_platform;
    Tickets m_tickets;
    std::string m_reply;
};

TEST_F(Auth, AnExchangeDownloadsTheKeyPostsTheRequestAndReadsBothTickets) {
    auto auth = makeAuth();
    ASSERT_EQ(run(*auth), LK_AUTH_NO_ERROR);

    const std::vector<Request> requests = m_server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/keys/gc.cer");
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].path, "/auth/");
    EXPECT_NE(requests[1].head.find("\r\nContent-Type: application/json\r\n"), std::string::npos);
    EXPECT_NE(requests[1].head.find("\r\nX-TransactionID: "), std::string::npos);

    // SHA-1 of "abc" is the fingerprint; the 3 signature bytes are
    // zero-filled to 256 and only 4 of the 5 salt bytes are sent.
    const std::string signature = "+/+/" + std::string() + [] {
        std::string s;
        for (int i = 0; i < 84; ++i) s += "AAAA";
        return s;
    }() + "AA==";
    const std::string expected = "{\"auth_task\": \"58\", \"iv_seed\": \"" + std::to_string(auth->getIVSeed()) +
                                 "\", \"title_id\": \"4711\", \"extra_data\": \"{\\\"version\\\": \\\"3\\\", "
                                 "\\\"game_center_id\\\": \\\"G:1234\\\", \\\"bundle_id\\\": \\\"org.example.rhythm\\\", "
                                 "\\\"public_key_url\\\": \\\"" +
                                 keyURL() + "\\\", \\\"signature\\\": \\\"" + signature +
                                 "\\\", \\\"salt\\\": \\\"AQIDBA==\\\", \\\"fingerprint\\\": "
                                 "\\\"qZk+NkcGgWq6PiVxeFDCbJzQ2J0=\\\", \\\"timestamp\\\": 1700000000123, "
                                 "\\\"game_center_display_name\\\": \\\"Ann \\\\\\\"Q\\\\\\\"\\\"}\"}";
    EXPECT_EQ(requests[1].body, expected);

    // What the lobby gets, and what the game reads.
    const lkAuthInfo& info = auth->getAuthInfo();
    EXPECT_EQ(info.m_word0, m_tickets.client.m_value);
    EXPECT_EQ(info.m_word1, uint32_t(m_tickets.ivSeed));
    EXPECT_EQ(0, std::memcmp(info.m_ticket, m_tickets.server, 128));
    EXPECT_EQ(0, std::memcmp(info.m_key, m_tickets.client.m_sessionKey, 24));
    EXPECT_EQ(auth->getAuthTicket().m_userId, 0x0102030405060708ull);
    EXPECT_EQ(auth->getReplyTask(), 59);
    EXPECT_EQ(auth->getRequestTask(), 58);
    EXPECT_EQ(auth->getState(), 0);
    // The body is released when the exchange ends.
    EXPECT_EQ(auth->getRequestBody(), nullptr);
}

TEST_F(Auth, TheAuthInfoOpensALobbySession) {
    auto auth = makeAuth();
    ASSERT_EQ(run(*auth), LK_AUTH_NO_ERROR);

    lobbytest::TestLobbyServer lobby;
    lkLobbyService service;
    const lkAuthInfo info = auth->getAuthInfo();
    ASSERT_TRUE(service.connect(lobbytest::AddressOf(lobby), &info, true));
    ASSERT_TRUE(lobby.handshake([&] { service.pump(); }));
    service.pump();
    EXPECT_EQ(service.getStatus(), 2u);
    service.disconnect();
}

TEST_F(Auth, TheTicketLayoutIsLittleEndianAtItsOffsets) {
    uint8_t bytes[128];
    for (int i = 0; i < 128; ++i) bytes[i] = uint8_t(i);
    lkAuthTicket ticket;
    EXPECT_EQ(ticket.m_bytes121[0], 0x55);
    EXPECT_EQ(ticket.m_bytes121[1], 0x33);
    EXPECT_EQ(ticket.m_bytes121[2], 0x22);
    EXPECT_FALSE(ticket.read(bytes, 127));
    EXPECT_EQ(ticket.m_magic, 0u);
    ASSERT_TRUE(ticket.read(bytes, sizeof bytes));
    EXPECT_EQ(ticket.m_magic, 0x03020100u);
    EXPECT_EQ(ticket.m_byte4, 4);
    EXPECT_EQ(ticket.m_value, 0x08070605u);
    EXPECT_EQ(ticket.m_word9, 0x0C0B0A09u);
    EXPECT_EQ(ticket.m_word13, 0x100F0E0Du);
    EXPECT_EQ(ticket.m_word17, 0x1817161514131211ull);
    EXPECT_EQ(ticket.m_userId, 0x201F1E1D1C1B1A19ull);
    EXPECT_EQ(uint8_t(ticket.m_text[0]), 33);
    EXPECT_EQ(ticket.m_sessionKey[0], 97);
    EXPECT_EQ(ticket.m_bytes121[0], 121);
    EXPECT_EQ(ticket.m_bytes124[3], 127);
    uint8_t back[128];
    ticket.write(back);
    EXPECT_EQ(0, std::memcmp(back, bytes, sizeof bytes));
}

// Replies that end the exchange, each with its code.
TEST_F(Auth, RepliesEndTheExchangeWithTheirCodes) {
    Tickets shortClient;
    Tickets wrongMagic;
    wrongMagic.client.m_magic = lkAuthTicket::kMagic ^ 1;
    uint8_t clientBytes[128];
    m_tickets.client.write(clientBytes);
    const std::string good = Reply(m_tickets);
    auto replace = [&](const std::string& from, const std::string& to) {
        std::string s = good;
        s.replace(s.find(from), from.size(), to);
        return s;
    };
    const std::string client = m_tickets.clientText();
    const std::string server = m_tickets.serverText();
    struct Case {
        const char* name;
        std::string reply;
        int32_t code;
    } cases[] = {
        {"code 714", Reply(m_tickets, "59", "714"), 714},
        {"code as text", Reply(m_tickets, "59", "\"716\""), 716},
        {"task 58", Reply(m_tickets, "58"), LK_AUTH_REPLY_CONTENT_ERROR},
        {"task as text", Reply(m_tickets, "\"59\""), LK_AUTH_NO_ERROR},
        {"no task", replace("\"auth_task\": 59, ", ""), LK_AUTH_REPLY_CONTENT_ERROR},
        {"no code", replace("\"code\": 700, ", ""), LK_AUTH_REPLY_CONTENT_ERROR},
        {"no iv seed", replace("\"iv_seed\": \"" + std::to_string(m_tickets.ivSeed) + "\", ", ""),
         LK_AUTH_REPLY_CONTENT_ERROR},
        {"no client ticket", replace("\"client_ticket\": \"" + client + "\", ", ""), LK_AUTH_REPLY_CONTENT_ERROR},
        {"no server ticket", replace(", \"server_ticket\": \"" + server + "\"", ""), LK_AUTH_REPLY_CONTENT_ERROR},
        {"client ticket of 127 bytes", replace(client, Base64(clientBytes, 127)), LK_AUTH_REPLY_CONTENT_ERROR},
        {"server ticket of 127 bytes", replace(server, Base64(m_tickets.server, 127)), LK_AUTH_REPLY_CONTENT_ERROR},
        // 153 bytes in 204 characters: cut at 128.
        {"server ticket of 153 bytes", replace(server, server.substr(0, 168) + std::string(36, 'A')), LK_AUTH_NO_ERROR},
        {"ticket text of 205 characters", replace(server, server.substr(0, 172) + std::string(33, 'A')),
         LK_AUTH_REPLY_CONTENT_ERROR},
        {"ticket number", replace("\"" + server + "\"", "12"), LK_AUTH_REPLY_CONTENT_ERROR},
        {"wrong magic", Reply(wrongMagic), LK_AUTH_TICKET_DECRYPTION_ERROR},
        {"not JSON", "auth ok", LK_AUTH_JSON_FORMAT_ERROR},
        {"an array", "[59, 700]", LK_AUTH_JSON_FORMAT_ERROR},
        {"empty", "", LK_AUTH_JSON_FORMAT_ERROR},
        // The reader takes the object as far as it goes; a ticket is missing.
        {"cut short", good.substr(0, good.size() / 2), LK_AUTH_REPLY_CONTENT_ERROR},
        // Padded to the buffer's size exactly, and one past it.
        {"1024 bytes", good + std::string(1024 - good.size(), ' '), LK_AUTH_NO_ERROR},
        {"1025 bytes", good + std::string(1025 - good.size(), ' '), LK_AUTH_UNKNOWN_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_server.setHandler([&](const Request& r) {
            if (r.method == "POST") return Http(200, c.reply);
            return standardAnswer(r);
        });
        auto auth = makeAuth();
        EXPECT_EQ(run(*auth), c.code);
        EXPECT_EQ(auth->getState(), 0);
    }
}

TEST_F(Auth, ALongServerTicketIsCutAt128Bytes) {
    uint8_t longer[153];
    for (size_t i = 0; i < sizeof longer; ++i) longer[i] = uint8_t(200 - i);
    const std::string text = Base64(longer, sizeof longer);
    ASSERT_EQ(text.size(), 204u);
    std::string reply = Reply(m_tickets);
    const std::string server = m_tickets.serverText();
    reply.replace(reply.find(server), server.size(), text);
    m_reply = reply;
    auto auth = makeAuth();
    ASSERT_EQ(run(*auth), LK_AUTH_NO_ERROR);
    EXPECT_EQ(0, std::memcmp(auth->getAuthInfo().m_ticket, longer, 128));
}

// The codes of replies read as they would arrive, for tasks other than the
// game centre's.
TEST_F(Auth, AWrongMagicIsAnIncorrectPasswordOnlyForTasks11And13) {
    Tickets wrongMagic;
    wrongMagic.client.m_magic = 0;
    const struct {
        const char* task;
        int32_t code;
    } cases[] = {{"11", LK_AUTH_INCORRECT_PASSWORD}, {"13", LK_AUTH_INCORRECT_PASSWORD}, {"12", LK_AUTH_TICKET_DECRYPTION_ERROR}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.task);
        auto auth = makeAuth();
        const std::string text = Reply(wrongMagic, c.task);
        EXPECT_EQ(auth->readReplyText(text.data(), text.size(), std::stoi(c.task), 128), c.code);
    }
}

// Deciphers by xor with the IV seed; counts its calls.
class CipheredAuth : public lkAuthGameCenter {
public:
    using lkAuthGameCenter::lkAuthGameCenter;
    bool decryptClientTicket(uint32_t ivSeed, uint8_t* ticket, uint32_t length) override {
        ++calls;
        seeds.push_back(ivSeed);
        for (uint32_t i = 0; i < length; ++i) ticket[i] ^= uint8_t(ivSeed >> (8 * (i % 4)));
        return accept;
    }
    int calls = 0;
    std::vector<uint32_t> seeds;
    bool accept = true;
};

TEST_F(Auth, OnlyAnEncipheredClientTicketIsDeciphered) {
    platform();
    {
        CipheredAuth plain(1, lkEnvironmentString("127.0.0.1", "", ""), m_server.port());
        EXPECT_EQ(run(plain), LK_AUTH_NO_ERROR);
        EXPECT_EQ(plain.calls, 0);
    }

    uint8_t bytes[128];
    m_tickets.client.write(bytes);
    const uint32_t seed = uint32_t(m_tickets.ivSeed);
    for (uint32_t i = 0; i < 128; ++i) bytes[i] ^= uint8_t(seed >> (8 * (i % 4)));
    std::string reply = Reply(m_tickets);
    const std::string plainText = m_tickets.clientText();
    reply.replace(reply.find(plainText), plainText.size(), Base64(bytes, sizeof bytes));
    m_reply = reply;
    {
        CipheredAuth ciphered(1, lkEnvironmentString("127.0.0.1", "", ""), m_server.port());
        EXPECT_EQ(run(ciphered), LK_AUTH_NO_ERROR);
        EXPECT_EQ(ciphered.calls, 1);
        EXPECT_EQ(ciphered.seeds, std::vector<uint32_t>{seed});
        EXPECT_EQ(ciphered.getAuthInfo().m_word0, m_tickets.client.m_value);
    }
    {
        CipheredAuth refused(1, lkEnvironmentString("127.0.0.1", "", ""), m_server.port());
        refused.accept = false;
        EXPECT_EQ(run(refused), LK_AUTH_REPLY_CONTENT_ERROR);
    }
    {
        // The base deciphers nothing, so the ticket keeps its wrong magic.
        auto base = makeAuth();
        EXPECT_EQ(run(*base), LK_AUTH_TICKET_DECRYPTION_ERROR);
    }
}

TEST_F(Auth, HTTPOutcomesMapToAuthCodes) {
    const struct {
        int32_t status;
        int32_t error;
        int32_t code;
    } cases[] = {
        {200, 0, 700}, {200, 2, 700}, {400, 0, 701}, {403, 0, 701}, {404, 4, 701}, {503, 0, 742}, {503, 1, 741},
        {503, 2, 740}, {503, 3, 733}, {503, 4, 742}, {503, 23, 742}, {503, -1, 742}, {0, 0, 715},  {0, 1, 741},
        {0, 2, 740},   {0, 3, 733},   {0, 4, 742},   {0, 23, 715},  {0, 42, 715},  {500, 4, 715}, {201, 0, 715},
        {302, 0, 715},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + "/" + std::to_string(c.error));
        EXPECT_EQ(lkAuth::mapHTTPOutcome(c.status, c.error), c.code);
    }
    EXPECT_STREQ(lkAuth::statusName(0), "LK_EMPTY");
    EXPECT_STREQ(lkAuth::statusName(5), "LK_FAILED_TO_START");
    EXPECT_STREQ(lkAuth::statusName(6), "Unknown");
    EXPECT_STREQ(lkAuth::statusName(-1), "Unknown");
}

TEST_F(Auth, FailedHTTPOperationsEndTheExchange) {
    struct Case {
        const char* name;
        Answer key;
        Answer auth;
        int32_t code;
        size_t requests;
    } cases[] = {
        {"key 404", Http(404, "gone"), Http(200, ""), LK_AUTH_BAD_REQUEST, 1},
        {"key 503", Http(503, ""), Http(200, ""), LK_AUTH_SERVER_UNAVAILABLE_ERROR, 1},
        {"auth 400", Http(200, "abc"), Http(400, "{}"), LK_AUTH_BAD_REQUEST, 2},
        {"auth 403", Http(200, "abc"), Http(403, "{}"), LK_AUTH_BAD_REQUEST, 2},
        {"auth 503", Http(200, "abc"), Http(503, "busy"), LK_AUTH_SERVER_UNAVAILABLE_ERROR, 2},
        {"auth 500", Http(200, "abc"), Http(500, ""), LK_AUTH_UNKNOWN_ERROR, 2},
        {"auth closed without a reply", Http(200, "abc"), Answer{Answer::kClose, ""}, LK_AUTH_UNKNOWN_ERROR, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AuthServer server;
        server.setHandler([&](const Request& r) { return r.method == "GET" ? c.key : c.auth; });
        m_settings.publicKeyURL = ("http://127.0.0.1:" + std::to_string(server.port()) + "/k").c_str();
        platform();
        lkAuthGameCenter auth(1, lkEnvironmentString("127.0.0.1", "", ""), server.port());
        EXPECT_EQ(run(auth), c.code);
        EXPECT_EQ(server.requests().size(), c.requests);
    }
}

TEST_F(Auth, ARefusedConnectionIsAnUnavailableServer) {
    // A port that was just free: nothing listens there.
    uint16_t closedPort;
    {
        AuthServer gone;
        closedPort = gone.port();
    }
    m_settings.publicKeyURL = ("http://127.0.0.1:" + std::to_string(closedPort) + "/k").c_str();
    platform();
    auto auth = makeAuth();
    EXPECT_EQ(run(*auth), LK_AUTH_SERVER_UNAVAILABLE_ERROR);
}

TEST_F(Auth, TheEnvironmentChoosesTheHost) {
    // Nothing listens on 127.0.0.2 at the server's port.
    struct Case {
        const char* name;
        int index;  // -1: never set
        int32_t code;
        uint32_t stored;
    } cases[] = {
        {"never set", -1, LK_AUTH_NO_ERROR, 3},
        {"0", 0, LK_AUTH_NO_ERROR, 0},
        {"1", 1, LK_AUTH_SERVER_UNAVAILABLE_ERROR, 1},
        {"2", 2, LK_AUTH_SERVER_UNAVAILABLE_ERROR, 2},
        {"5 stores 0", 5, LK_AUTH_NO_ERROR, 0},
        {"3 stores 0", 3, LK_AUTH_NO_ERROR, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto auth = makeAuth("127.0.0.1", "127.0.0.2", "127.0.0.2");
        if (c.index >= 0) auth->setEnvironment(uint32_t(c.index));
        EXPECT_EQ(auth->getEnvironmentIndex(), c.stored);
        uint32_t index = 9;
        EXPECT_TRUE(auth->getEnvironment(index));
        EXPECT_EQ(index, c.stored == 3 ? 0u : c.stored);
        EXPECT_EQ(run(*auth), c.code);
    }
}

TEST_F(Auth, HostNamesAreCutTo1023Characters) {
    const std::string longName(1500, 'h');
    lkEnvironmentString hosts(longName.c_str(), nullptr, "b");
    EXPECT_EQ(std::string(hosts.getHost(0)), longName.substr(0, 1023));
    EXPECT_STREQ(hosts.getHost(1), "");
    EXPECT_STREQ(hosts.getHost(2), "b");
    EXPECT_STREQ(hosts.getHost(3), "");
}

TEST_F(Auth, AHostTooLongForTheURLPostsNothing) {
    const std::string longName(600, 'h');
    auto auth = makeAuth(longName.c_str());
    EXPECT_EQ(run(*auth), LK_AUTH_BAD_REQUEST);
    EXPECT_EQ(m_server.requests().size(), 1u);
}

TEST_F(Auth, AuthorizeWhilePendingChangesNothing) {
    AuthServer server;
    server.setHandler([](const Request&) { return Answer{Answer::kHold, ""}; });
    m_settings.publicKeyURL = ("http://127.0.0.1:" + std::to_string(server.port()) + "/k").c_str();
    lkGameCenterStandIn& gc = platform();
    {
        lkAuthGameCenter auth(1, lkEnvironmentString("127.0.0.1", "", ""), server.port());
        ASSERT_TRUE(auth.authorize(3, true));
        ASSERT_TRUE(WaitWallTime([&] { return server.requests().size() == 1; }));
        EXPECT_EQ(auth.getStep(), lkAuthGameCenter::kDownloadingKey);
        EXPECT_FALSE(auth.authorize(9, false));
        EXPECT_EQ(auth.getVersion(), 3u);
        EXPECT_EQ(auth.getStep(), lkAuthGameCenter::kDownloadingKey);
        EXPECT_EQ(auth.getErrorCode(), LK_AUTH_NO_ERROR);
        EXPECT_EQ(gc.getSignatureRequests(), 1u);
        // An unanswered request keeps the exchange pending; there is no
        // time-out of its own.
        for (int i = 0; i < 50; ++i) EXPECT_EQ(auth.getStatus(), 1);
        EXPECT_EQ(server.requests().size(), 1u);
    }
    // Destroying the object mid-transfer ends the worker.
    SUCCEED();
}

TEST_F(Auth, SignInIsAwaitedWhenAskedFor) {
    m_settings.signedIn = false;
    lkGameCenterStandIn& gc = platform();
    auto auth = makeAuth();
    ASSERT_TRUE(auth->authorize(3, true));
    EXPECT_EQ(gc.getHandlerTarget(), auth.get());
    for (int i = 0; i < 20; ++i) EXPECT_EQ(auth->getStatus(), 1);
    EXPECT_EQ(auth->getStep(), lkAuthGameCenter::kWaitingForSignature);
    EXPECT_TRUE(m_server.requests().empty());

    // The platform answers on a thread of its own.
    std::thread signIn([&] { gc.completeSignIn(true); });
    EXPECT_TRUE(Finish(*auth));
    signIn.join();
    EXPECT_EQ(auth->getErrorCode(), LK_AUTH_NO_ERROR);
    EXPECT_EQ(gc.getHandlerTarget(), nullptr);
    EXPECT_EQ(m_server.requests().size(), 2u);
    EXPECT_STREQ(auth->getPlayerId(), "G:1234");
}

TEST_F(Auth, GameCentreFailuresEndWith733) {
    struct Case {
        const char* name;
        bool installed;
        bool signedIn;
        bool signIn;          // authorize's flag
        int completeSignIn;   // -1 none, 0 refused, 1 signed in
        bool signatureAvailable;
        const char* signatureError;
        bool accepted;        // authorize's result
    } cases[] = {
        {"no game centre", false, true, true, -1, true, "", false},
        {"not signed in, no sign-in", true, false, false, -1, true, "", false},
        {"signature cannot start", true, true, true, -1, false, "", false},
        {"signature error", true, true, true, -1, true, "no signature", true},
        {"sign-in refused", true, false, true, 0, true, "", true},
        {"signed in, signature cannot start", true, false, true, 1, false, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_settings.signedIn = c.signedIn;
        m_settings.signatureAvailable = c.signatureAvailable;
        m_settings.signatureError = c.signatureError;
        lkAuthGameCenterObjC::setPlatform(nullptr);
        if (c.installed) platform();
        auto auth = makeAuth();
        EXPECT_EQ(auth->authorize(3, c.signIn), c.accepted);
        if (c.completeSignIn >= 0) m_platform->completeSignIn(c.completeSignIn == 1);
        EXPECT_TRUE(Finish(*auth));
        EXPECT_EQ(auth->getErrorCode(), LK_AUTH_PLATFORM_TOKEN_RETRIEVAL_ERROR);
        if (m_platform) {
            EXPECT_EQ(m_platform->getHandlerTarget(), nullptr);
        }
        EXPECT_TRUE(m_server.requests().empty());
    }
}

TEST_F(Auth, AnotherExchangeAfterAFailureStartsAfresh) {
    int gets = 0;
    m_server.setHandler([&](const Request& r) {
        if (r.method == "GET" && ++gets == 1) return Http(404, "");
        return standardAnswer(r);
    });
    platform();
    auto auth = makeAuth();
    EXPECT_EQ(run(*auth), LK_AUTH_BAD_REQUEST);

    // The failed download's status is not this exchange's: while sign-in is
    // still awaited the exchange stays pending.
    m_settings.signedIn = false;
    lkGameCenterStandIn& waiting = platform();
    ASSERT_TRUE(auth->authorize(4, true));
    for (int i = 0; i < 20; ++i) EXPECT_EQ(auth->getStatus(), 1);
    EXPECT_EQ(auth->getErrorCode(), LK_AUTH_NO_ERROR);
    waiting.completeSignIn(true);
    EXPECT_TRUE(Finish(*auth));
    EXPECT_EQ(auth->getErrorCode(), LK_AUTH_NO_ERROR);
    EXPECT_EQ(auth->getVersion(), 4u);
    EXPECT_EQ(m_server.requests().size(), 3u);
    EXPECT_NE(m_server.requests()[2].body.find("{\\\"version\\\": \\\"4\\\""), std::string::npos);

    // And once more after a success, with a new identity.
    m_settings.signedIn = true;
    m_settings.playerId = "G:99";
    platform();
    EXPECT_EQ(run(*auth), LK_AUTH_NO_ERROR);
    EXPECT_STREQ(auth->getPlayerId(), "G:99");
    EXPECT_NE(m_server.requests()[4].body.find("G:99"), std::string::npos);
    EXPECT_EQ(m_server.requests()[4].body.find("G:1234"), std::string::npos);
}

// The base class writes only "version" into "extra_data".
class PlainAuth : public lkAuth {
public:
    using lkAuth::lkAuth;
    bool getEnvironment(uint32_t& index) override {
        index = 0;
        return allowed;
    }
    int32_t handleReply() override { return readReply(59, 128); }
    bool start() {
        m_requestTask = 58;
        m_version = 7;
        return sendAuthRequest();
    }
    bool allowed = true;
};

TEST_F(Auth, TheBaseRequestCarriesOnlyTheVersion) {
    PlainAuth auth(4711, lkEnvironmentString("127.0.0.1", "", ""), m_server.port());
    ASSERT_TRUE(auth.start());
    EXPECT_EQ(auth.getState(), 1);
    EXPECT_TRUE(Finish(auth));
    EXPECT_EQ(auth.getErrorCode(), LK_AUTH_NO_ERROR);
    ASSERT_EQ(m_server.requests().size(), 1u);
    EXPECT_EQ(m_server.requests()[0].body, "{\"auth_task\": \"58\", \"iv_seed\": \"" + std::to_string(auth.getIVSeed()) +
                                               "\", \"title_id\": \"4711\", \"extra_data\": \"{\\\"version\\\": \\\"7\\\"}\"}");

    PlainAuth refused(1, lkEnvironmentString("127.0.0.1", "", ""), m_server.port());
    refused.allowed = false;
    EXPECT_FALSE(refused.start());
    EXPECT_EQ(refused.getErrorCode(), LK_AUTH_ENVIRONMENT_ERROR);
    EXPECT_EQ(refused.getState(), 0);
    EXPECT_EQ(m_server.requests().size(), 1u);
}

TEST_F(Auth, ARequestThatCannotBeBuiltIsNotPosted) {
    // The display name alone fills the inner buffer.
    m_settings.displayName = lkString(std::string(2100, 'n').c_str());
    platform();
    auto auth = makeAuth();
    EXPECT_EQ(run(*auth), LK_AUTH_BAD_REQUEST);
    // Only the key was fetched.
    EXPECT_EQ(m_server.requests().size(), 1u);
}

} // namespace
