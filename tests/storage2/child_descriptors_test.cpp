/*
 * Starts a child process while a client is in the middle of a transfer and checks that the
 * client's socket isn't among the child's descriptors. A loopback peer withholds its answer, which
 * keeps the socket open for as long as the test needs. The socket is found by its inode in the
 * kernel's TCP tables and compared with what the child's descriptors point to. Each client is a
 * start function returning a finish function, which waits for the answer and so runs after the
 * peer is released.
 */
#include "storage/download/download_queue.h"
#include "storage/stream/http_client.h"
#include "tests/support/child_descriptors.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

namespace {

// Takes one connection, reads the request, and answers only when let go:
// the client's socket stays open meanwhile. Its own sockets are kept from
// children, so only the client's can show up in one.
class HoldingPeer {
public:
    // Binding to port 0 lets the kernel pick a free port, which getsockname reads back. Listening
    // begins before the thread starts, so a client that connects at once is queued.
    HoldingPeer() {
        m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t n = sizeof a;
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &n);
        m_port = ntohs(a.sin_port);
        listen(m_listen, 4);
        m_thread = std::thread([this] {
            const int c = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) return;
            char buffer[2048];
            (void)!read(c, buffer, sizeof buffer);
            std::unique_lock<std::mutex> hold(m_lock);
            m_bConnected = true;
            m_tChanged.notify_all();
            // The predicate makes a Release that came before this wait count as well.
            m_tChanged.wait(hold, [this] { return m_bRelease; });
            static const char kReply[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
            (void)!write(c, kReply, sizeof kReply - 1);
            close(c);
        });
    }
    // Release frees a thread that holds its answer back, and shutdown wakes one still in accept;
    // without them the join could hang. The descriptor is closed only after the join, while nobody
    // uses it.
    ~HoldingPeer() {
        Release();
        shutdown(m_listen, SHUT_RDWR);
        m_thread.join();
        close(m_listen);
    }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/"; }
    int Port() const { return m_port; }
    bool WaitConnected() {
        std::unique_lock<std::mutex> hold(m_lock);
        return m_tChanged.wait_for(hold, std::chrono::seconds(20), [this] { return m_bConnected; });
    }
    void Release() {
        std::lock_guard<std::mutex> hold(m_lock);
        m_bRelease = true;
        m_tChanged.notify_all();
    }

private:
    int m_listen = -1;
    int m_port = 0;
    std::mutex m_lock;
    std::condition_variable m_tChanged;
    bool m_bConnected = false;
    bool m_bRelease = false;
    std::thread m_thread;
};

// The socket inodes of this machine's TCP connections to the port.
std::vector<std::string> SocketsTo(int port) {
    std::vector<std::string> found;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);  // the heading
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
            const size_t colon = remote.rfind(':');
            // The tables give ports in hexadecimal, so 8080 stands there as 1F90. Matching the
            // remote port picks the client's end; the peer's own end has that port as its local
            // one.
            if (colon == std::string::npos || std::stoi(remote.substr(colon + 1), nullptr, 16) != port) continue;
            // Links under /proc/<pid>/fd read in this same form.
            found.push_back("socket:[" + inode + "]");
        }
    }
    return found;
}

struct SClient {
    const char* name;
    // Starts a GET of the peer's base that ends once the peer answers.
    std::function<std::function<void()>(const std::string& base)> start;
};

std::function<void()> StartHttpGet(const std::string& base) {
    // The thread sits behind a shared pointer because std::function needs a copyable target, which
    // std::thread isn't.
    auto result = std::make_shared<SHttpResult>();
    auto t = std::make_shared<std::thread>([base, result] { HttpClient::Get(base + "a.bin", 20000, nullptr, *result); });
    return [t, result] {
        t->join();
        EXPECT_TRUE(result->complete);
    };
}

std::function<void()> StartDownload(const std::string& base) {
    // The returned function shares ownership of queue and request, so both outlive this call;
    // Enqueue gets only a raw pointer.
    auto queue = std::make_shared<CFileDownloadQueue>();
    SDownloadSettings s;
    s.baseUrl = base;
    s.timeoutMs = 20000;
    queue->Configure(s);
    auto request = std::make_shared<CFileDownloadRequest>();
    request->tPath.Assign("a.bin");
    EXPECT_TRUE(queue->Enqueue(request.get()));
    return [queue, request] {
        // At most 4000 rounds of 5 ms, about the 20 seconds of the transfer's own timeout.
        for (int i = 0; i < 4000 && queue->GetLiveCount() > 0; ++i) {
            queue->Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(request->uState.load(), u32(DOWNLOAD_DONE));
    };
}

}  // namespace

TEST(ChildDescriptors, AProgramStartedDuringATransferGetsNoneOfItsConnection) {
    const SClient clients[] = {{"http get", &StartHttpGet}, {"download queue", &StartDownload}};
    for (const SClient& client : clients) {
        HoldingPeer peer;
        auto finish = client.start(peer.Base());
        ASSERT_TRUE(peer.WaitConnected()) << client.name;
        const std::vector<std::string> connection = SocketsTo(peer.Port());
        // With an empty list the comparison below would pass without comparing anything.
        ASSERT_FALSE(connection.empty()) << client.name << ": the connection is not in the table";
        const std::vector<std::string> inherited = ChildDescriptorTargets();
        for (const std::string& target : inherited)
            for (const std::string& socket : connection)
                EXPECT_NE(target, socket) << client.name << ": the child holds the transfer's connection";
        peer.Release();
        finish();
    }
}
