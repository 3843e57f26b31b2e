/*
 * Runs a scripted HTTP server on its own thread and builds the XML answers it sends. A test queues
 * answers with script(), points the code it exercises at address(), drives that code with
 * PumpUntil() and then inspects requests(). Answers are matched to connections by order alone,
 * whatever the request says, so the queue order must follow the expected order of connections. The
 * script and the request log cross between the threads under one mutex, while a pipe carries the
 * signal to stop.
 */
#pragma once
// Helpers of the UPnP tests: a small HTTP server thread that answers each
// connection with the next scripted answer and records what it was sent,
// texts of a gateway's answers, and a pump loop with a bounded wait.
#include "net_test_util.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace upnptest {

// The bytes go out exactly as given, with no status line or length added, so a script can hold cut
// or malformed HTTP as well as what HttpAnswer() builds.
struct Answer {
    enum Mode {
        kClose,     // write the bytes, then close
        kKeepOpen,  // write the bytes and leave the connection open
    };
    std::string bytes;
    Mode mode = kClose;
};

// Listens on a free port of a loopback address. Connections are served one after
// another: the request is read whole (headers and CONTENT-LENGTH bytes),
// recorded, and given the next answer in the script; with no answer left
// the connection is held open without a word.
class HttpServer {
public:
    // backlog 0 and accepting false make a listener whose queue fills up.
    explicit HttpServer(int backlog = 8, bool accepting = true, const char* host = "127.0.0.1")
        : m_host(host), m_accepting(accepting) {
        m_listen = socket(AF_INET, SOCK_STREAM, 0);
        const int one = 1;
        setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        // The port stays zero, which makes bind() pick a free one; m_port is read back from the
        // socket afterwards.
        sockaddr_in in{};
        in.sin_family = AF_INET;
        inet_pton(AF_INET, host, &in.sin_addr);
        EXPECT_EQ(bind(m_listen, reinterpret_cast<sockaddr*>(&in), sizeof in), 0);
        EXPECT_EQ(listen(m_listen, backlog), 0);
        m_port = nettest::LocalPort(m_listen);
        EXPECT_EQ(pipe(m_wake), 0);
        // Started last because run() uses m_listen and m_wake without a lock, so both must be set
        // by now. Without the thread nothing calls accept(), and clients stay in the kernel's
        // queue.
        if (m_accepting) m_thread = std::thread([this] { run(); });
    }
    ~HttpServer() {
        const char stop = 1;
        // This byte is never read out of the pipe, so the pipe stays readable: it ends a wait
        // inside serve() and then also the next poll in run().
        EXPECT_EQ(write(m_wake[1], &stop, 1), 1);
        if (m_thread.joinable()) m_thread.join();
        // Only after the join is it certain that the server thread no longer adds to m_held.
        for (int fd : m_held) close(fd);
        close(m_listen);
        close(m_wake[0]);
        close(m_wake[1]);
    }
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    uint16_t port() const { return m_port; }
    lkAddr address() const { return lkAddr(nettest::Inet(m_host.c_str()), m_port); }
    std::string hostText() const { return m_host + ":" + std::to_string(m_port); }

    // Can be called while the server runs, since an answer is taken only once a request has been
    // read. A connection already held for want of an answer does not get one queued later.
    void script(const std::string& bytes, Answer::Mode mode = Answer::kClose) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_answers.push_back({bytes, mode});
    }
    // Returns a copy, so the caller can walk it without the lock while the server records more.
    std::vector<std::string> requests() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }
    size_t requestCount() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests.size();
    }

private:
    void run() {
        for (;;) {
            pollfd fds[2] = {{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
            if (poll(fds, 2, -1) < 0) continue;
            // Looked at before accept(), so a waiting client cannot delay the shutdown.
            if (fds[1].revents) return;
            const int fd = accept(m_listen, nullptr, nullptr);
            if (fd < 0) continue;
            // Served on this same thread: a client that sends half a request and stays connected
            // blocks those after it until it closes or the server stops.
            serve(fd);
        }
    }

    // False when the stop pipe was written while waiting.
    bool waitReadable(int fd) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        for (;;) {
            if (poll(fds, 2, -1) < 0) continue;
            if (fds[1].revents) return false;
            // Any event counts, not just POLLIN: a hangup or an error must reach recv(), which
            // then ends the read loop.
            if (fds[0].revents) return true;
        }
    }

    void serve(int fd) {
        std::string request;
        // npos means the end of the headers has not been seen yet, so the total size is still
        // unknown.
        size_t wanted = std::string::npos;
        char buffer[4096];
        while (wanted == std::string::npos || request.size() < wanted) {
            if (!waitReadable(fd)) {
                m_held.push_back(fd);
                return;
            }
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            // When the client closes early or the read fails, whatever arrived is still recorded,
            // even an empty string, and still uses up an answer.
            if (n <= 0) break;
            request.append(buffer, size_t(n));
            // Searches the whole request rather than the new bytes, because the blank line may be
            // split between two reads.
            const size_t end = request.find("\r\n\r\n");
            if (end != std::string::npos && wanted == std::string::npos) {
                // With the blank line found at 116 and a body length of 300, the request is
                // complete at 116 + 4 + 300 = 420 bytes.
                wanted = end + 4 + contentLength(request.substr(0, end));
            }
        }
        Answer answer;
        bool have = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Recorded before any byte of the answer is sent, so a client that has seen its answer
            // can rely on its request being in the log.
            m_requests.push_back(request);
            if (!m_answers.empty()) {
                answer = m_answers.front();
                m_answers.pop_front();
                have = true;
            }
        }
        if (!have) {
            m_held.push_back(fd);
            return;
        }
        size_t at = 0;
        while (at < answer.bytes.size()) {
            // send() may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a client
            // that has gone away into an error return instead of a SIGPIPE that would end the test
            // process.
            const ssize_t n = send(fd, answer.bytes.data() + at, answer.bytes.size() - at, MSG_NOSIGNAL);
            if (n <= 0) break;
            at += size_t(n);
        }
        if (answer.mode == Answer::kKeepOpen) m_held.push_back(fd);
        else close(fd);
    }

    // Lowercases first because header names ignore case. The 15 skips "content-length:" itself;
    // strtoul() then passes over blanks and stops at the line end. No such header means no body.
    static size_t contentLength(const std::string& headers) {
        std::string lower;
        for (char c : headers) lower += char(std::tolower(static_cast<unsigned char>(c)));
        const size_t at = lower.find("content-length:");
        if (at == std::string::npos) return 0;
        return size_t(std::strtoul(lower.c_str() + at + 15, nullptr, 10));
    }

    std::string m_host;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    uint16_t m_port = 0;
    bool m_accepting;
    std::thread m_thread;
    std::vector<int> m_held;  // server thread only, then the destructor
    mutable std::mutex m_mutex;
    std::deque<Answer> m_answers;
    std::vector<std::string> m_requests;
};

// An HTTP answer with the given status line tail and body.
inline std::string HttpAnswer(const std::string& status, const std::string& body) {
    return "HTTP/1.1 " + status + "\r\nContent-Type: text/xml; charset=\"utf-8\"\r\nConnection: close\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

// A gateway description with one WAN connection service.
inline std::string Description(const std::string& service, const std::string& controlURL,
                               const std::string& urlBase = "", bool withURLBase = false) {
    // withURLBase is separate from urlBase so that an empty URLBase element can be told apart from
    // none at all.
    std::string body = "<?xml version=\"1.0\"?>\r\n<root xmlns=\"urn:schemas-upnp-org:device-1-0\">"
                       "<specVersion><major>1</major><minor>0</minor></specVersion>";
    if (withURLBase) body += "<URLBase>" + urlBase + "</URLBase>";
    // The Layer3Forwarding service comes first with a control URL of its own, so a reader that
    // takes the first controlURL in the text ends up with /ctl/L3F instead of the WAN service's.
    body += "<device><deviceType>urn:schemas-upnp-org:device:InternetGatewayDevice:1</deviceType>"
            "<serviceList><service><serviceType>urn:schemas-upnp-org:service:Layer3Forwarding:1</serviceType>"
            "<controlURL>/ctl/L3F</controlURL></service></serviceList>"
            "<deviceList><device><deviceType>urn:schemas-upnp-org:device:WANConnectionDevice:1</deviceType>"
            "<serviceList><service><serviceType>urn:schemas-upnp-org:service:" +
            service +
            "</serviceType><serviceId>urn:upnp-org:serviceId:WANConn1</serviceId>"
            "<controlURL>" +
            controlURL +
            "</controlURL><eventSubURL>/evt/Conn</eventSubURL><SCPDURL>/Conn.xml</SCPDURL>"
            "</service></serviceList></device></deviceList></device></root>\r\n";
    return HttpAnswer("200 OK", body);
}

// The service carries its version, as in "WANIPConnection:1", since it completes the namespace URN
// as it stands.
inline std::string SoapAnswer(const std::string& action, const std::string& service, const std::string& arguments) {
    return HttpAnswer("200 OK",
                      "<?xml version=\"1.0\"?>\r\n<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                      "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:" +
                          action + "Response xmlns:u=\"urn:schemas-upnp-org:service:" + service + "\">" + arguments +
                          "</u:" + action + "Response></s:Body></s:Envelope>\r\n");
}

inline std::string ExternalAddrAnswer(const std::string& address, const std::string& service = "WANIPConnection:1") {
    return SoapAnswer("GetExternalIPAddress", service, "<NewExternalIPAddress>" + address + "</NewExternalIPAddress>");
}

// The code is text, so a test can also send an empty or non-numeric one.
inline std::string UPnPErrorAnswer(const std::string& code, const std::string& description = "Error") {
    return HttpAnswer("500 Internal Server Error",
                      "<?xml version=\"1.0\"?>\r\n<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                      "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><s:Fault>"
                      "<faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail>"
                      "<UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\"><errorCode>" +
                          code + "</errorCode><errorDescription>" + description +
                          "</errorDescription></UPnPError></detail></s:Fault></s:Body></s:Envelope>\r\n");
}

// Pumps until done() holds, waiting a millisecond between pumps for the
// server thread; false after `rounds` pumps.
template <class Pump, class Done>
bool PumpUntil(Pump pump, Done done, int rounds = 5000) {
    // Pumps before asking done(), so at least one pump runs even if the condition already holds.
    // The default 5000 rounds wait about five seconds at the least before giving up; zero rounds
    // return false at once.
    for (int round = 0; round < rounds; ++round) {
        pump();
        if (done()) return true;
        poll(nullptr, 0, 1);
    }
    return false;
}

}  // namespace upnptest
