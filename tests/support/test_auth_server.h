#pragma once
// A small HTTP authentication server of the tests' own on the loopback:
// one request per connection, answered by a handler the test sets, every
// request kept. Beside it the tickets such a server issues, by default for
// the account of the test lobby server, so that the auth info a successful
// exchange yields opens a session there.
#include "online/sdk/auth/lk_auth.h"
#include "tests/support/test_lobby_server.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace authtest {

struct Request {
    std::string method;
    std::string path;
    std::string head;
    std::string body;
};

// What the server does with one request.
struct Answer {
    enum Mode { kReply, kClose, kHold };
    Mode mode = kReply;
    std::string bytes;
};

// A whole HTTP/1.1 reply with its length.
Answer Http(int status, const std::string& body, const char* reason = "X");

class AuthServer {
public:
    using Handler = std::function<Answer(const Request&)>;

    AuthServer();
    ~AuthServer();
    AuthServer(const AuthServer&) = delete;
    AuthServer& operator=(const AuthServer&) = delete;

    uint16_t port() const { return m_port; }
    void setHandler(Handler handler);
    std::vector<Request> requests() const;

private:
    void run();
    bool readRequest(int fd, Request& request);
    void serve(int fd);

    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    uint16_t m_port = 0;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    Handler m_handler;
    std::vector<Request> m_requests;
    std::vector<int> m_held;
};

std::string Base64(const uint8_t* bytes, size_t length);

// What the server's key download answers.
extern const uint8_t kKeyBytes[3];

// The tickets a server issues; the defaults are the test lobby server's
// account.
struct Tickets {
    lkAuthTicket client;
    uint8_t server[128] = {};
    uint64_t ivSeed = 0;

    Tickets();
    std::string clientText() const;
    std::string serverText() const;
};

// The JSON reply of a game-centre exchange.
std::string Reply(const Tickets& t, const std::string& task = "59", const std::string& code = "700");

// A server that answers the key download at keyPath and the exchange at
// "/auth/" with the reply text (Reply(Tickets()) unless given).
class StandardAuthServer {
public:
    static constexpr const char* kKeyPath = "/keys/gc.cer";
    StandardAuthServer();
    AuthServer& server() { return m_server; }
    uint16_t port() const { return m_server.port(); }
    std::string keyURL() const;
    // The reply and its HTTP status for later exchanges.
    void setReply(const std::string& reply, int status = 200);

private:
    std::mutex m_mutex;
    std::string m_reply;
    int m_status = 200;
    // Last: its thread, which reads the reply, ends first.
    AuthServer m_server;
};

}  // namespace authtest
