#include "tests/support/test_auth_server.h"

#include "online/sdk/foundation/lk_base64.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace authtest {

Answer Http(int status, const std::string& body, const char* reason) {
    Answer a;
    a.bytes = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Length: " + std::to_string(body.size()) +
              "\r\nConnection: close\r\n\r\n" + body;
    return a;
}

AuthServer::AuthServer() {
    m_listen = socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(m_listen, reinterpret_cast<sockaddr*>(&in), sizeof in), 0);
    EXPECT_EQ(listen(m_listen, 8), 0);
    socklen_t length = sizeof in;
    getsockname(m_listen, reinterpret_cast<sockaddr*>(&in), &length);
    m_port = ntohs(in.sin_port);
    EXPECT_EQ(pipe(m_wake), 0);
    m_thread = std::thread([this] { run(); });
}

AuthServer::~AuthServer() {
    const char stop = 1;
    EXPECT_EQ(write(m_wake[1], &stop, 1), 1);
    m_thread.join();
    for (int fd : m_held) close(fd);
    close(m_listen);
    close(m_wake[0]);
    close(m_wake[1]);
}

void AuthServer::setHandler(Handler handler) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_handler = std::move(handler);
}

std::vector<Request> AuthServer::requests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

void AuthServer::run() {
    for (;;) {
        pollfd fds[2] = {{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents) return;
        const int fd = accept(m_listen, nullptr, nullptr);
        if (fd >= 0) serve(fd);
    }
}

bool AuthServer::readRequest(int fd, Request& request) {
    std::string text;
    size_t wanted = std::string::npos;
    char buffer[4096];
    while (wanted == std::string::npos || text.size() < wanted) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents) return false;
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return false;
        text.append(buffer, size_t(n));
        const size_t end = text.find("\r\n\r\n");
        if (end != std::string::npos && wanted == std::string::npos) {
            size_t body = 0;
            const size_t at = text.find("Content-Length: ");
            if (at != std::string::npos && at < end) body = std::stoul(text.substr(at + 16));
            wanted = end + 4 + body;
        }
    }
    const size_t end = text.find("\r\n\r\n");
    request.head = text.substr(0, end + 4);
    request.body = text.substr(end + 4);
    const size_t space = text.find(' ');
    request.method = text.substr(0, space);
    request.path = text.substr(space + 1, text.find(' ', space + 1) - space - 1);
    return true;
}

void AuthServer::serve(int fd) {
    Request request;
    if (!readRequest(fd, request)) {
        close(fd);
        return;
    }
    Answer answer;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.push_back(request);
        if (m_handler) answer = m_handler(request);
    }
    if (answer.mode == Answer::kHold) {
        m_held.push_back(fd);
        return;
    }
    if (answer.mode == Answer::kReply) {
        size_t sent = 0;
        while (sent < answer.bytes.size()) {
            const ssize_t n = send(fd, answer.bytes.data() + sent, answer.bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += size_t(n);
        }
    }
    close(fd);
}

std::string Base64(const uint8_t* bytes, size_t length) {
    std::vector<char> text(((length + 2) / 3) * 4 + 1);
    lkBase64::encode(bytes, length, text.data(), text.size());
    return text.data();
}

const uint8_t kKeyBytes[3] = {'a', 'b', 'c'};

Tickets::Tickets() {
    const lobbytest::TestLobbyServer::Account account;
    client.m_magic = lkAuthTicket::kMagic;
    client.m_value = account.word0;
    client.m_userId = 0x0102030405060708ull;
    std::memcpy(client.m_sessionKey, account.key, sizeof client.m_sessionKey);
    std::memcpy(server, account.ticket, sizeof server);
    // The high half is not part of the auth info.
    ivSeed = 0x7700000000ull | account.word1;
}

std::string Tickets::clientText() const {
    uint8_t bytes[128];
    client.write(bytes);
    return Base64(bytes, sizeof bytes);
}

std::string Tickets::serverText() const { return Base64(server, sizeof server); }

std::string Reply(const Tickets& t, const std::string& task, const std::string& code) {
    return "{\"auth_task\": " + task + ", \"code\": " + code + ", \"iv_seed\": \"" + std::to_string(t.ivSeed) +
           "\", \"client_ticket\": \"" + t.clientText() + "\", \"server_ticket\": \"" + t.serverText() + "\"}";
}

StandardAuthServer::StandardAuthServer() : m_reply(Reply(Tickets())) {
    m_server.setHandler([this](const Request& r) {
        if (r.method == "GET" && r.path == kKeyPath)
            return Http(200, std::string(reinterpret_cast<const char*>(kKeyBytes), sizeof kKeyBytes));
        if (r.method == "POST" && r.path == "/auth/") {
            std::lock_guard<std::mutex> lock(m_mutex);
            return Http(m_status, m_reply);
        }
        return Http(404, "");
    });
}

std::string StandardAuthServer::keyURL() const {
    return "http://127.0.0.1:" + std::to_string(m_server.port()) + kKeyPath;
}

void StandardAuthServer::setReply(const std::string& reply, int status) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_reply = reply;
    m_status = status;
}

}  // namespace authtest
