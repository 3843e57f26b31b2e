// The HTTP wrapper against nginx (files, ranges, slow bodies) and against a
// small server thread of the test's own that records every request as it
// arrived and answers what each test scripts.
#include "online/sdk/content/lk_content_interceptors.h"
#include "online/sdk/foundation/lk_clock.h"
#include "online/sdk/http/lk_http_wrapper.h"
#include "tests/storage2/nginx_server.h"
#include "tests/support/wall_wait.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// ---- a recording HTTP server -------------------------------------------

struct Request {
    std::string method;
    std::string target;
    std::vector<std::string> lines;  // header lines as sent, in order
    std::string body;
    // Tells how the body was framed, since body holds only the payload in either case. It stays
    // false both for a body sent with a Content-Length and for a request with no body at all.
    bool chunked = false;

    // Compares whole lines, case included: "X-One: 1" is not found in a request that sent "X-One:
    // 12" or "x-one: 1".
    bool has(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
    // The header lines starting with prefix.
    std::vector<std::string> starting(const std::string& prefix) const {
        // Keeps duplicates and their order, so a test can check the number of matches and catch a
        // header that was sent twice. has would accept that.
        std::vector<std::string> out;
        for (const std::string& l : lines)
            if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l);
        return out;
    }
    // Position of a line, -1 when absent.
    int indexOf(const std::string& line) const {
        // The position counts header lines from 0, without the request line. With repeated lines
        // the first one wins.
        auto it = std::find(lines.begin(), lines.end(), line);
        return it == lines.end() ? -1 : int(it - lines.begin());
    }
};

// Serves one connection at a time on its own thread, and one request per connection: read it
// whole, record it, answer, close. The responder therefore runs on the server thread, while tests
// look at the recorded requests from theirs.
class RecordingServer {
public:
    using Responder = std::function<std::string(const Request&)>;

    RecordingServer() : RecordingServer(Ok("")) {}
    explicit RecordingServer(Responder responder) : m_responder(std::move(responder)) {
        m_listen = socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        // The zeroed address leaves the port at 0, so the kernel picks a free one at bind and
        // getsockname reads it back. Several servers or test processes can then run side by side
        // without agreeing on a port.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t n = sizeof a;
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &n);
        m_port = ntohs(a.sin_port);
        // The socket listens before the constructor returns, so a client may connect at once. The
        // connection waits in the backlog until serve reaches its accept.
        listen(m_listen, 8);
        // Started in the constructor's body, when all members exist, including the mutex and the
        // condition variable that are declared after the thread.
        m_thread = std::thread([this] { serve(); });
    }
    ~RecordingServer() {
        // The order matters. A serve thread parked on a held connection must be let go first, then
        // m_stop has to be set before shutdown wakes the accept, so that the loop sees it and
        // ends. Without these steps the join would wait forever.
        release();
        m_stop = true;
        shutdown(m_listen, SHUT_RDWR);
        close(m_listen);
        m_thread.join();
    }

    static Responder Ok(std::string body, std::string status = "200 OK") {
        // Body and status are captured by value, because the responder outlives this call and runs
        // later on the server thread. Content-Length is derived from the body, so the two always
        // agree.
        return [body, status](const Request&) {
            return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
                   "\r\nConnection: close\r\n\r\n" + body;
        };
    }

    std::string url(const std::string& path = "/item") const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }
    int port() const { return m_port; }

    // Returns a copy made under the lock, which stays valid while the server thread goes on
    // appending. Binding a reference to an element of the returned temporary would dangle, so
    // tests copy the Request or keep the whole vector.
    std::vector<Request> requests() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }
    // A responder that returns an empty text holds the connection open,
    // after sending m_held, until release.
    void holdWith(std::string firstBytes) { m_held = std::move(firstBytes); }
    void release() {
        // The flag changes under the mutex so that a waiter cannot miss the notification between
        // testing it and going to sleep.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
        m_cv.notify_all();
    }

private:
    // Takes one CRLF-ended line out of pending and reads from the socket only when no complete
    // line is there. Whatever arrived beyond the line stays in pending for the next call, so one
    // pending string has to serve the whole request. False means the peer closed or the read
    // failed before the line was complete.
    static bool readLine(int c, std::string& pending, std::string& line) {
        for (;;) {
            const size_t end = pending.find("\r\n");
            if (end != std::string::npos) {
                line = pending.substr(0, end);
                pending.erase(0, end + 2);
                return true;
            }
            char buffer[4096];
            const ssize_t got = read(c, buffer, sizeof buffer);
            if (got <= 0) return false;
            pending.append(buffer, size_t(got));
        }
    }
    // Appends exactly count bytes to out. It starts with what pending already holds, because the
    // read that completed the headers often brings the first bytes of the body with it.
    static bool readBytes(int c, std::string& pending, size_t count, std::string& out) {
        while (pending.size() < count) {
            char buffer[4096];
            const ssize_t got = read(c, buffer, sizeof buffer);
            if (got <= 0) return false;
            pending.append(buffer, size_t(got));
        }
        out.append(pending, 0, count);
        pending.erase(0, count);
        return true;
    }

    // Parses one request into r. False means it broke off early; serve then neither records nor
    // answers it, so the list of requests holds just those that arrived in full.
    bool readRequest(int c, Request& r) {
        std::string pending, line;
        if (!readLine(c, pending, line)) return false;
        // The target lies between the first and the last space. For "GET /item HTTP/1.1" these are
        // at 3 and 9, which gives substr(4, 5), "/item".
        const size_t s1 = line.find(' '), s2 = line.rfind(' ');
        r.method = line.substr(0, s1);
        r.target = line.substr(s1 + 1, s2 - s1 - 1);
        size_t length = 0;
        // An empty line ends the headers. Lines are stored unparsed and in arrival order, since
        // the tests check exact spelling and sequence.
        while (readLine(c, pending, line) && !line.empty()) {
            r.lines.push_back(line);
            // The prefix "Content-Length: " is 16 characters long, so the number starts at index
            // 16. "Content-Length: 70000" gives 70000.
            if (line.rfind("Content-Length: ", 0) == 0) length = std::stoul(line.substr(16));
            if (line == "Transfer-Encoding: chunked") r.chunked = true;
        }
        if (r.chunked) {
            for (;;) {
                if (!readLine(c, pending, line)) return false;
                // Chunk sizes are hexadecimal: a line "64" announces 100 bytes.
                const size_t size = std::stoul(line, nullptr, 16);
                if (size == 0) {
                    // The zero chunk is followed by one more empty line, which is consumed here as
                    // the end of the request.
                    readLine(c, pending, line);
                    break;
                }
                // Each chunk's data is followed by its own CRLF. The extra readLine removes it,
                // otherwise the next size line would appear to be empty.
                if (!readBytes(c, pending, size, r.body) || !readLine(c, pending, line)) return false;
            }
        } else if (length) {
            if (!readBytes(c, pending, length, r.body)) return false;
        }
        return true;
    }

    void serve() {
        for (;;) {
            const int c = accept(m_listen, nullptr, nullptr);
            // A failed accept or a set m_stop ends the thread. A connection that was still
            // accepted while the server was stopping is closed unanswered.
            if (c < 0 || m_stop) {
                if (c >= 0) close(c);
                return;
            }
            Request r;
            if (readRequest(c, r)) {
                {
                    // Recorded before the reply goes out. A client that has seen its response can
                    // thus rely on requests().back() being its own request, with no further
                    // waiting.
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_requests.push_back(r);
                }
                const std::string reply = m_responder(r);
                if (reply.empty()) {
                    (void)!write(c, m_held.data(), m_held.size());
                    std::unique_lock<std::mutex> lock(m_mutex);
                    m_cv.wait(lock, [this] { return m_released; });
                } else {
                    (void)!write(c, reply.data(), reply.size());
                }
            }
            close(c);
        }
    }

    Responder m_responder;
    int m_listen = -1;
    int m_port = 0;
    // Written by the destructor's thread and read by the server thread outside the mutex, hence
    // atomic.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_released = false;
    std::string m_held;
    std::vector<Request> m_requests;
};

// ---- interceptors -------------------------------------------------------

class Collector : public lkDownloadInterceptor {
public:
    // Runs on the wrapper's worker, as write does. Tests therefore read the plain fields after the
    // request has finished or the wrapper is gone. Returning false refuses the body before a byte
    // of it is delivered.
    bool begin(uint32_t length, bool unknown) override {
        ++begins;
        this->length = length;
        this->unknown = unknown;
        return accept;
    }
    // Reports every byte as taken, so a test that uses a Collector can fail in begin or in the
    // transfer, but not through a short write.
    uint32_t write(const void* data, uint32_t size) override {
        body.append(static_cast<const char*>(data), size);
        return size;
    }
    bool accept = true;
    int begins = 0;
    uint32_t length = 0;
    bool unknown = false;
    std::string body;
};

// Feeds an upload from a string in pieces of at most step bytes. It holds no read position of its
// own: the caller's offset decides what is handed out, so the wrapper's bookkeeping of sent bytes
// is under test as well.
class Source : public lkUploadInterceptor {
public:
    Source(std::string body, uint32_t step) : body(std::move(body)), step(step) {}
    int32_t read(void* buffer, uint32_t maxSize, uint32_t offset) override {
        offsets.push_back(offset);
        // -1 is the interceptor's way to report an error. With step 100 and failAt 300 the reads
        // at 0, 100 and 200 succeed and the one at 300 fails. A negative failAt switches this off.
        if (failAt >= 0 && offset >= uint32_t(failAt)) return -1;
        // The smallest of the room offered, the step and what is left. The inner min keeps the
        // unsigned subtraction from wrapping when offset lies beyond the end. A body of 300 with
        // step 100 gives 100, 100, 100 and then 0, which ends a chunked upload.
        const uint32_t n = std::min({maxSize, step, uint32_t(body.size()) - std::min(offset, uint32_t(body.size()))});
        std::memcpy(buffer, body.data() + offset, n);
        return int32_t(n);
    }
    std::string body;
    uint32_t step;
    int failAt = -1;
    // The offset of each read in call order, including the last one that returned 0 or -1.
    std::vector<uint32_t> offsets;
};

// ---- helpers ------------------------------------------------------------

// Polls the wrapper until its request has finished: the worker moves on
// its own, so this waits on the real transfer, bounded by wall time.
int32_t Finish(lkHTTPWrapper& http) {
    // If the wait runs out, the status returned is still LK_HTTP_STATUS_RUNNING, so a stuck
    // transfer shows up as a failed comparison in the test and not as a hang.
    WaitWallTime([&] { return http.getStatus() != LK_HTTP_STATUS_RUNNING; });
    return http.getStatus();
}

template <class Predicate>
bool WaitFor(Predicate predicate) { return WaitWallTime(predicate); }

// Deterministic letters in which a shifted or misplaced piece shows. 7 and 26 share no factor, so
// each run of 26 holds every letter once, and i / 26 moves the next run on by one: index 0 is 'a',
// index 1 is 'h', index 26 is 'b'. The sequence repeats after 676 bytes.
std::string Pattern(size_t size) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i) s[i] = char('a' + (i * 7 + i / 26) % 26);
    return s;
}

lkReference<lkHTTPWrapper> MakeWrapper() { return lkMakeReference<lkHTTPWrapper>(); }

class Nginx : public ::testing::Test {
protected:
    // One nginx serves all tests of the suite, so they must leave file.bin as it is. The process
    // id in the directory name keeps parallel test processes apart, and remove_all clears what an
    // earlier process with the same id may have left.
    static void SetUpTestSuite() {
        s_dir = fs::temp_directory_path() / ("lkhttp-" + std::to_string(getpid()));
        fs::remove_all(s_dir);
        s_nginx = new NginxServer(s_dir);
        s_body = Pattern(1000);
        s_nginx->Put("file.bin", s_body);
        // The tests that abort, refuse or destroy in mid-transfer need a body that is still
        // arriving when they act, so they use this one and not file.bin.
        s_nginx->Put("slow/big.bin", Pattern(64 * 1024));
    }
    static void TearDownTestSuite() {
        // The server goes before its directory, so that it is not running on files that are being
        // removed.
        delete s_nginx;
        s_nginx = nullptr;
        fs::remove_all(s_dir);
    }
    // A fatal failure in SetUp makes gtest skip the test's body, so a missing nginx is reported as
    // such and not as a row of failed transfers.
    void SetUp() override { ASSERT_TRUE(s_nginx->Running()) << "nginx did not start"; }
    static std::string Url(const std::string& rel) { return s_nginx->Base() + rel; }

    static inline fs::path s_dir;
    static inline NginxServer* s_nginx = nullptr;
    static inline std::string s_body;
};

// ---- GET ----------------------------------------------------------------

TEST_F(Nginx, GetFillsTheBufferAndCountsTheBytes) {
    auto http = MakeWrapper();
    std::vector<char> buffer(2000, '\0');
    const int32_t started = http->httpGet(Url("file.bin").c_str(), buffer.data(), 2000, nullptr, 7, 0, 0, nullptr, 0);
    // Both answers are right: the worker runs on its own and may have finished a short transfer
    // before the call returns its status.
    EXPECT_TRUE(started == LK_HTTP_STATUS_RUNNING || started == LK_HTTP_STATUS_SUCCEEDED) << started;
    ASSERT_EQ(Finish(*http), LK_HTTP_STATUS_SUCCEEDED);
    EXPECT_EQ(http->getHTTPStatusCode(), 200);
    EXPECT_EQ(http->getTransferredBytes(), 1000u);
    EXPECT_EQ(std::string(buffer.data(), 1000), s_body);
    // Polled and not checked once, because the worker may become idle a moment after the final
    // status can be seen.
    EXPECT_TRUE(WaitFor([&] { return http->isIdle(); }));
}

TEST_F(Nginx, RangesSelectTheBytesNginxSends) {
    // start and end are what the caller passes, code and count what must come back, and from is
    // where the expected bytes begin in s_body. The end is inclusive, so 990 to 995 is 6 bytes. An
    // end of 0 means up to the end of the file: from 100 on that leaves 900 of 1000.
    struct Case { uint32_t start, end; int code; size_t from, count; };
    const Case cases[] = {
        {0, 0, 200, 0, 1000},     // no Range header
        {100, 0, 206, 100, 900},  // open range
        {0, 99, 206, 0, 100},     // closed range
        {990, 995, 206, 990, 6},
    };
    auto http = MakeWrapper();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + "-" + std::to_string(c.end));
        std::vector<char> buffer(1000, '\0');
        http->httpGet(Url("file.bin").c_str(), buffer.data(), 1000, nullptr, 1, c.start, c.end, nullptr, 0);
        ASSERT_EQ(Finish(*http), LK_HTTP_STATUS_SUCCEEDED);
        EXPECT_EQ(http->getHTTPStatusCode(), c.code);
        EXPECT_EQ(http->getTransferredBytes(), c.count);
        EXPECT_EQ(std::string(buffer.data(), c.count), s_body.substr(c.from, c.count));
    }
}

// Checks the header text itself, including starts and ends above 2147483647, which would come out
// negative if they were formatted as signed 32-bit numbers. The default server ignores the range
// and answers an empty 200, so the small buffer is enough.
TEST(HttpWrapper, RangeHeaderForms) {
    RecordingServer server;
    auto http = MakeWrapper();
    char buffer[16];
    struct Case { uint32_t start, end; std::vector<std::string> lines; };
    const Case cases[] = {
        {0, 0, {}},
        {100, 0, {"Range: bytes=100-"}},
        {0, 99, {"Range: bytes=0-99"}},
        {4000000000u, 4294967295u, {"Range: bytes=4000000000-4294967295"}},
    };
    for (const Case& c : cases) {
        http->httpGet(server.url().c_str(), buffer, sizeof buffer, nullptr, 5, c.start, c.end, nullptr, 0);
        ASSERT_EQ(Finish(*http), LK_HTTP_STATUS_SUCCEEDED);
        EXPECT_EQ(server.requests().back().starting("Range:"), c.lines) << c.start << "-" << c.end;
    }
}

// A body larger than the buffer is an error and not a silent cut: 1000 bytes fit into 1000, while
// a size of 999 ends in LK_HTTP_ERROR_WRITE.
TEST_F(Nginx, ABufferFilledExactlySucceedsAndOneByteShortFails) {
    auto http = MakeWrapper();
    std::vector<char> buffer(1000, '\0');
    http->httpGet(Url("file.bin").c_str(), buffer.data(), 1000, nullptr, 1, 0, 0, nullptr, 0);
    EXPECT_EQ(Finish(*http), LK_HTTP_STATUS_SUCCEEDED);

    http->httpGet(Url("file.bin").c_str(), buffer.data(), 999, nullptr, 1, 0, 0, nullptr, 0);
    EXPECT_EQ(Finish(*http), LK_HTTP_STATUS_FAILED);
    EXPECT_EQ(http->getErrorCode(), LK_HTTP_ERROR_WRITE);
}

TEST_F(Nginx, NotFoundFailsWithItsStatusAndKeepsTheErrorCode) {
    auto http = MakeWrapper();
    char buffer[4096];
    // A transport failure first, so the error code has a value to keep.
    const int closed = FreePort();
    http->httpGet(("http://127.0.0.1:" + std::to_string(closed) + "/x").c_str(), buffer, sizeof buffer, nullptr, 1,
                  0, 0, nullptr, 0);
    ASSERT_EQ(Finish(*http), LK_HTTP_STATUS_FAILED);
    ASSERT_EQ(http->getErrorCode(), LK_HTTP_ERROR_CANNOT_CONNECT);
    // Without a response there is no status, so 0 tells a transport failure from an HTTP one.
    EXPECT_EQ(http->getHTTPStatusCode(), 0);

    // Here a response does arrive, so the request fails through its status alone. getErrorCode
    // still shows the connection failure from before, which means a caller has to look at the
    // status code first.
    http->httpGet(Url("missing.bin").c_str(), buffer, sizeof buffer, nullptr, 1, 0, 0, nullptr, 0);
    EXPECT_EQ(Finish(*http), LK_HTTP_STATUS_FAILED);
    EXPECT_EQ(http->getHTTPStatusCode(), 404);
    EXPECT_EQ(http->getErrorCode(), LK_HTTP_ERROR_CANNOT_CONNECT);

    http->httpGet(Url("error/x").c_str(), buffer, sizeof buffer, nullptr, 1, 0, 0, nullptr, 0);
    EXPECT_EQ(Finish(*http), LK_HTTP_STATUS_FAILED);
    EXPECT_EQ(http->getHTTPStatusCode(), 500);
}

TEST_F(Nginx, ADownloadInterceptorIsToldTheLengthAndGetsTheBody) {
    auto http = MakeWrapper();
    Collector collector;
    http->httpGet(Url("file.bin").c_str(), nullptr, 0, &collector, 1, 0, 0, nullptr, 0);
    ASSERT_EQ(Finish(*http), LK_HTTP_STATUS_SUCCEEDED);
    EXPECT_EQ(collector.begins, 1);
    EXPECT_EQ(collector.length, 1000u);
    EXPECT_FALSE(collector.unknown);
    EXPECT_EQ(collector.body, s_body);
    EXPECT_EQ(http->getHTTPStatusCode(), 200);
    EXPECT_EQ(http->getTransferredBytes(), 1000u);
}

// A chunked response has no length to announce. begin must then set unknown and pass 0, which is
// how an interceptor tells this case from a body that is really empty.
TEST(HttpWrapper, AnInterceptorIsToldWhenTheLengthIsUnknown) {
    RecordingServer server([](const Request&) {
        return std::string("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
                           "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n");
    });
    auto http = MakeWrapper();
    Collector collector;
    http->httpGet(server.url().c_str(), nullptr, 0, &collector, 1, 0, 0, nullptr, 0);
    ASSERT_EQ(Finish(*http), LK_HTTP_STATUS_SUCCEEDED);
    EXPECT_TRUE(collector.unknown);
    EXPECT_EQ(collector.length, 0u);
    EXPECT_EQ(collector.body, "hello world");
}

// Refusing in begin counts as an abort: the request fails, isAborted is true and no byte reaches
// write. The status code is still 200, because the response headers had arrived by then.
TEST_F(Nginx, AnInterceptorThatRefusesTheBeginningStopsTheTransfer) {
    auto http = MakeWrapper();
    Collector collector;
    collector.accept = false;
    http->httpGet(Url("file.bin").c_str(), nullptr, 0, &collector, 1, 0, 0, nullptr, 0);
    EXPECT_EQ(Finish(*http), LK_HTTP_STATUS_FAILED);
    EXPECT_TRUE(http->isAborted());
    EXPECT_TRUE(collector.body.empty());
    EXPECT_EQ(http->getHTTPStatusCode(), 200);
}

TEST_F(Nginx, AbortDuringADownloadEndsItAndTheNextRequestClearsTheFlag) {
    auto http = MakeWrapper();
    Collector collector;
    http->httpGet(Url("slow/big.bin").c_str(), nullptr, 0, &collector, 1, 0, 0, nullptr, 0);
    // Waiting for the first bytes makes sure that the abort hits a running transfer and not one
    // that has yet to connect.
    ASSERT_TRUE(WaitFor([&] { return http->getTransferredBytes() > 0; }));
    EXPECT_EQ(http->getStatus(), LK_HTTP_STATUS_RUNNING);
    EXPECT_FALSE(http->isIdle());
    http->abortOperation();
    EXPECT_EQ(Finish(*http), LK_HTTP_STATUS_FAILED);
    EXPECT_EQ(http->getErrorCode(), LK_HTTP_ERROR_ABORTED);
    EXPECT_LT(collector.body.size(), 64u * 1024u);

    std::vector<char> buffer(1000);
    http->httpGet(Url("file.bin").c_str(), buffer.data(), 1000, nullptr, 1, 0, 0, nullptr, 0);
    // Checked before Finish on purpose: the flag has to be cleared by starting the request, not by
    // its completion.
    EXPECT_FALSE(http->isAborted());
    EXPECT_EQ(Finish(*http), LK_HTTP_STATUS_SUCCEEDED);
}

TEST_F(Nginx, TheTransferRateIsZeroInTheFirstTenthOfASecond) {
    auto http = MakeWrapper();
    Collector collector;
    http->httpGet(Url("slow/big.bin").c_str(), nullptr, 0, &collector, 1, 0, 0, nullptr, 0);
    ASSERT_TRUE(WaitFor([&] { return http->getTransferredBytes() > 0; }));
    // Back to the moment of the start: no time has passed on the SDK clock.
    lkPlatform::advanceClock(-3600LL * 1000000);
    EXPECT_EQ(http->getTransferRate(), 0.0f);
    lkPlatform::resetClock();
    // The clock counts microseconds, so this is 100 seconds on top of the real time since the
    // start. The elapsed time is then at least 100 seconds, and the rate at most bytes / 100.
    lkPlatform::advanceClock(100LL * 1000000);
    const float rate = http->getTransferRate();
    // Read after the rate. The count can only have grown in between, so the upper bound holds
    // although the transfer is still running. In the opposite order, bytes arriving between the
    // two calls could break it.
    const uint32_t bytes = http->getTransferredBytes();
    EXPECT_GT(rate, 0.0f);
    EXPECT_LE(rate, float(bytes) / 100.0f);
    // The offset belongs to the process-wide SDK clock, so it has to be taken back before other
    // code relies on the time.
    lkPlatform::resetClock();
    http->abortOperation();
    ASSERT_EQ(Finish(*http), LK_HTTP_STATUS_FAILED);
    // Once the transfer is over, the last value stands.
    EXPECT_EQ(http->getTransferRate(), rate);
    http->resetProgress();
    EXPECT_EQ(http->getTransferRate(), 0.0f);
    EXPECT_EQ(http->getTransferredBytes(), 0u);
}

// One wrapper carries one request at a time. The refusal is reported in the return value alone;
// the status, the progress and the target of the running request must stay untouched, and it must
// still react to an abort.
TEST_F(Nginx, ASecondRequestWhileOneRunsIsRefusedAndTheFirstGoesOn) {
    auto http = MakeWrapper();
    Collector collector;
    http->httpGet(Url("slow/big.bin").c_str(), nullptr, 0, &collector, 1, 0, 0, nullptr, 0);
    ASSERT_TRUE(WaitFor([&] { return http->getTransferredBytes() > 0; }));
    char buffer[2000];
    EXPECT_EQ(http->httpGet(Url("file.bin").c_str(), buffer, sizeof buffer, nullptr, 2, 0, 0, nullptr, 0),
              LK_HTTP_STATUS_NOT_SET_UP);
    // The running one still owns its fields and its status.
    EXPECT_EQ(http->getStatus(), LK_HTTP_STATUS_RUNNING);
    EXPECT_FALSE(http->isIdle());
    EXPECT_GT(http->getTransferredBytes(), 0u);
    http->abortOperation();
    EXPECT_EQ(Finish(*http), LK_HTTP_STATUS_FAILED);
    EXPECT_EQ(http->getErrorCode(), LK_HTTP_ERROR_ABORTED);
}

TEST_F(Nginx, DestroyingAWrapperMidTransferStopsItsWorker) {
    // Declared outside the block so that it outlives the wrapper, whose worker writes into it
    // until the destructor has stopped it.
    Collector collector;
    {
        auto http = MakeWrapper();
        http->httpGet(Url("slow/big.bin").c_str(), nullptr, 0, &collector, 1, 0, 0, nullptr, 0);
        ASSERT_TRUE(WaitFor([&] { return http->getTransferredBytes() > 0; }));
    }
    // Reading the body without a lock relies on the worker having ended with the wrapper. A size
    // below 64 KiB shows that the destructor broke the transfer off and did not wait for its end.
    const size_t got = collector.body.size();
    EXPECT_GT(got, 0u);
    EXPECT_LT(got, 64u * 1024u);
}

// stopWorker may be called at any point between requests, even before the first one. Three rounds
// show that stopping is not final and that a new worker takes requests as the first did.
TEST_F(Nginx, AStoppedWorkerIsMadeAgainByTheNextRequest) {
    auto http = MakeWrapper();
    std::vector<char> buffer(1000);
    http->stopWorker();  // nothing to stop yet
    for (int round = 0; round < 3; ++round) {
        http->httpGet(Url("file.bin").c_str(), buffer.data(), 1000, nullptr, 1, 0, 0, nullptr, 0);
        ASSERT_EQ(Finish(*http), LK_HTTP_STATUS_SUCCEEDED) << round;
        http->stopWorker();
    }
}

// nginx handles DELETE only with its WebDAV module switched on, and this fixture leaves it off.
// The 405 has to arrive as a failed request with its status, and the file has to survive.
TEST_F(Nginx, DeleteWithoutWebDAVIsRefusedByNginx) {
    auto http = MakeWrapper();
    http->httpDelete(Url("file.bin").c_str(), 1, nullptr, 0, nullptr, 0);
    EXPECT_EQ(Finish(*http), LK_HTTP_STATUS_FAILED);
    EXPECT_EQ(http->getHTTPStatusCode(), 405);
    EXPECT_TRUE(fs::exists(s_nginx->Html() / "file.bin"));
}

// nginx with its WebDAV methods switched on from its start. (A reload of a
// running server let an old worker, still without them, take a request.)
class NginxDav : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = fs::temp_directory_path() / ("lkhttp-dav-" + std::to_string(getpid()));
        fs::remove_all(s_dir);
        // The directory is made before nginx starts, so that its permissions are already open when
        // the first upload comes in.
        fs::create_directories(s_dir / "html");
        // nginx's workers may run as another user than the test.
        fs::permissions(s_dir / "html", fs::perms::all);
        // dav_methods enables the three methods used below. create_full_put_path lets a PUT create
        // missing directories, which the first upload to up/ depends on.
        s_nginx = new NginxServer(s_dir, "    dav_methods PUT DELETE COPY;\n    create_full_put_path on;\n");
        s_ready = s_nginx->Running();
    }
    static void TearDownTestSuite() {
        delete s_nginx;
        s_nginx = nullptr;
        fs::remove_all(s_dir);
    }
    void SetUp() override { ASSERT_TRUE(s_ready) << "nginx did not take its WebDAV methods"; }
    static std::string Url(const std::string& rel) { return s_nginx->Base() + rel; }
    // Reads the served file directly from disk, past nginx and the wrapper. A file that is missing
    // gives an empty string, so a comparison with a non-empty body fails cleanly.
    static std::string Read(const std::string& rel) {
        std::ifstream in(s_nginx->Html() / rel, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    static inline fs::path s_dir;
    static inline NginxServer* s_nginx = nullptr;
    static inline bool s_ready = false;
};

// The steps build on each other: the copy needs the first upload, the second delete needs the
// first, and the range at the end reads the copy after its source is gone. That is why each step
// asserts success before the next one starts.
TEST_F(NginxDav, PutCopyAndDeleteChangeTheServedFiles) {
    auto http = MakeWrapper();
    const std::string body = Pattern(50000);
    http->httpPut(Url("up/a.bin").c_str(), body.data(), nullptr, uint32_t(body.size()), 11, nullptr, nullptr, 0,
                  nullptr, 0);
    ASSERT_EQ(Finish(*http), LK_HTTP_STATUS_SUCCEEDED);
    // 201 is nginx's answer for a file that did not exist before.
    EXPECT_EQ(http->getHTTPStatusCode(), 201);
    EXPECT_EQ(Read("up/a.bin"), body);

    // A chunked upload from an interceptor.
    Source source(Pattern(20000), 4096);
    // A length of 0 together with an interceptor means that the size is not known, so the body
    // goes out in chunks. 20000 bytes in pieces of at most 4096 take at least five reads.
    http->httpPut(Url("up/b.bin").c_str(), nullptr, &source, 0, 12, nullptr, nullptr, 0, nullptr, 0);
    ASSERT_EQ(Finish(*http), LK_HTTP_STATUS_SUCCEEDED);
    EXPECT_EQ(Read("up/b.bin"), source.body);

    http->httpCopy(Url("up/a.bin").c_str(), Url("up/c.bin").c_str(), 13);
    ASSERT_EQ(Finish(*http), LK_HTTP_STATUS_SUCCEEDED);
    EXPECT_EQ(Read("up/c.bin"), body);

    http->httpDelete(Url("up/a.bin").c_str(), 14, nullptr, 0, nullptr, 0);
    ASSERT_EQ(Finish(*http), LK_HTTP_STATUS_SUCCEEDED);
    EXPECT_EQ(http->getHTTPStatusCode(), 204);
    EXPECT_FALSE(fs::exists(s_nginx->Html() / "up" / "a.bin"));

    // Deleting it again: nginx no longer has it.
    http->httpDelete(Url("up/a.bin").c_str(), 15, nullptr, 0, nullptr, 0);
    EXPECT_EQ(Finish(*http), LK_HTTP_STATUS_FAILED);
    EXPECT_EQ(http->getHTTPStatusCode(), 404);

    // A range of the copy.
    char part[10];
    // Bytes 5 to 14 inclusive are 14 - 5 + 1 = 10, exactly the size of part.
    http->httpGet(Url("up/c.bin").c_str(), part, sizeof part, nullptr, 16, 5, 14, nullptr, 0);
    ASSERT_EQ(Finish(*http), LK_HTTP_STATUS_SUCCEEDED);
    EXPECT_EQ(std::string(part, 10), body.substr(5, 10));
}

// ---- failures without a response -----------------------------------------

TEST(HttpWrapper, ARefusedConnectionFailsWithErrorFourAndNoStatus) {
    // A port on which nothing listens, so that the connection is refused at once and no timeout is
    // needed.
    const int port = FreePort();
    auto http = MakeWrapper();
    char buffer[64];
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
    // The calls are wrapped in lambdas so that all five methods pass through the same checks. They
    // capture by reference and run inside the loop, while url, buffer and http are still alive.
    struct Case { const char* name; std::function<int32_t()> start; };
    const Case cases[] = {
        {"GET", [&] { return http->httpGet(url.c_str(), buffer, sizeof buffer, nullptr, 1, 0, 0, nullptr, 0); }},
        {"PUT", [&] { return http->httpPut(url.c_str(), "abc", nullptr, 3, 1, nullptr, nullptr, 0, nullptr, 0); }},
        {"POST", [&] { return http->httpPost(url.c_str(), "{}", 2, buffer, sizeof buffer, nullptr, "a/b", 1, nullptr, 0); }},
        {"COPY", [&] { return http->httpCopy(url.c_str(), "/b", 1); }},
        {"DELETE", [&] { return http->httpDelete(url.c_str(), 1, nullptr, 0, nullptr, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.start();
        EXPECT_EQ(Finish(*http), LK_HTTP_STATUS_FAILED);
        EXPECT_EQ(http->getErrorCode(), LK_HTTP_ERROR_CANNOT_CONNECT);
        EXPECT_EQ(http->getHTTPStatusCode(), 0);
    }
}

TEST(HttpWrapper, ABodyCutShortByThePeerFails) {
    ShortBodyPeer peer;
    auto http = MakeWrapper();
    std::vector<char> buffer(2000);
    http->httpGet(peer.Base().c_str(), buffer.data(), 2000, nullptr,
                  1, 0, 0, nullptr, 0);
    EXPECT_EQ(Finish(*http), LK_HTTP_STATUS_FAILED);
    EXPECT_EQ(http->getErrorCode(), 18);  // libcurl's partial-file code, kept as it is
}

// ---- header lines ---------------------------------------------------------

TEST(HttpWrapper, EveryMethodSendsItsHeaderLinesInOrder) {
    RecordingServer server;
    auto http = MakeWrapper();
    char buffer[64];
    const lkHTTPHeader callers[] = {{"X-One", "1"}, {"X-Two", "two words"}};
    const std::string copyDestination = server.url("/copy");
    const std::string tx = "X-TransactionID: 18446744073709551615";
    // The largest 64-bit value, 18446744073709551615. A conversion to a signed or narrower type on
    // its way into the header would change the digits.
    const uint64_t maxId = ~0ull;
    struct Case {
        const char* name;
        std::function<int32_t()> start;
        std::string method;
        std::vector<std::string> ordered;  // lines that must appear in this order
        std::vector<std::string> absent;   // line prefixes that must not appear
        std::vector<std::string> present = {};  // lines libcurl places itself
    };
    Source chunks(Pattern(300), 100);
    const std::string host = "Host: 127.0.0.1:" + std::to_string(server.port());
    const Case cases[] = {
        {"GET", [&] { return http->httpGet(server.url().c_str(), buffer, sizeof buffer, nullptr, maxId, 0, 0, callers, 2); },
         "GET", {tx, "X-One: 1", "X-Two: two words"}, {"Range:", "Expect:"}},
        {"PUT from a buffer",
         [&] { return http->httpPut(server.url().c_str(), "abc", nullptr, 3, maxId, "sum", buffer, sizeof buffer, callers, 2); },
         "PUT", {tx, "X-Checksum: sum", "X-One: 1", "X-Two: two words", "Content-Length: 3"},
         {"Transfer-Encoding:"}},
        {"PUT chunked",
         [&] { return http->httpPut(server.url().c_str(), nullptr, &chunks, 0, maxId, nullptr, nullptr, 0, nullptr, 0); },
         "PUT", {"Transfer-Encoding: chunked", tx}, {"Content-Length:", "X-Checksum:"}},
        {"POST",
         [&] { return http->httpPost(server.url().c_str(), "{\"a\":1}", 7, buffer, sizeof buffer, nullptr, "application/json", maxId, callers, 2); },
         "POST", {tx, "Content-Type: application/json", "Content-Length: 7", "X-One: 1", "X-Two: two words"},
         {"Expect:", "Transfer-Encoding:"}},
        {"COPY", [&] { return http->httpCopy(server.url().c_str(), copyDestination.c_str(), maxId); },
         "COPY", {"Destination: " + copyDestination, tx, "Overwrite: T"}, {}, {host}},
        {"DELETE", [&] { return http->httpDelete(server.url().c_str(), maxId, callers, 2, buffer, sizeof buffer); },
         "DELETE", {tx, "X-One: 1", "X-Two: two words"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Counting before and after shows that each call leads to exactly one request, with no
        // repeat and no extra round trip.
        const size_t before = server.requests().size();
        c.start();
        ASSERT_EQ(Finish(*http), LK_HTTP_STATUS_SUCCEEDED);
        const auto all = server.requests();
        ASSERT_EQ(all.size(), before + 1);
        const Request& r = all.back();
        EXPECT_EQ(r.method, c.method);
        EXPECT_EQ(r.target, "/item");
        // Each expected line must stand later than the one before it; other lines may lie between
        // them. A missing line has the index -1, which is never greater than last, so absence
        // fails the same check.
        int last = -1;
        for (const std::string& line : c.ordered) {
            const int at = r.indexOf(line);
            EXPECT_GT(at, last) << line;
            last = at;
        }
        EXPECT_EQ(r.starting("X-TransactionID:").size(), 1u);
        for (const std::string& prefix : c.absent) EXPECT_TRUE(r.starting(prefix).empty()) << prefix;
        for (const std::string& line : c.present) EXPECT_TRUE(r.has(line)) << line;
        // COPY depends on a particular Host line, so it is worth checking that no second one is
        // sent beside it.
        EXPECT_EQ(r.starting("Host:").size(), 1u);
    }
}

// The extra header is set once and stays for the following requests until it is cleared with null.
// A POST leaves it out even while it is set.
TEST(HttpWrapper, TheExtraHeaderFollowsTheTransactionLineExceptInAPost) {
    RecordingServer server;
    auto http = MakeWrapper();
    http->setExtraHeader("X-Extra: here");
    char buffer[64];
    const std::string dest = server.url("/d");
    const std::vector<std::function<int32_t()>> starts = {
        [&] { return http->httpGet(server.url().c_str(), buffer, sizeof buffer, nullptr, 9, 0, 0, nullptr, 0); },
        [&] { return http->httpPut(server.url().c_str(), "x", nullptr, 1, 9, nullptr, nullptr, 0, nullptr, 0); },
        [&] { return http->httpCopy(server.url().c_str(), dest.c_str(), 9); },
        [&] { return http->httpDelete(server.url().c_str(), 9, nullptr, 0, nullptr, 0); },
    };
    for (size_t i = 0; i < starts.size(); ++i) {
        starts[i]();
        ASSERT_EQ(Finish(*http), LK_HTTP_STATUS_SUCCEEDED) << i;
        const Request r = server.requests().back();
        const int tx = r.indexOf("X-TransactionID: 9");
        ASSERT_GE(tx, 0) << i;
        // Stricter than the order check above: the line has to follow the transaction line
        // directly.
        EXPECT_EQ(r.indexOf("X-Extra: here"), tx + 1) << i;
    }
    http->httpPost(server.url().c_str(), "x", 1, buffer, sizeof buffer, nullptr, "text/plain", 9, nullptr, 0);
    ASSERT_EQ(Finish(*http), LK_HTTP_STATUS_SUCCEEDED);
    EXPECT_FALSE(server.requests().back().has("X-Extra: here"));

    http->setExtraHeader(nullptr);
    http->httpGet(server.url().c_str(), buffer, sizeof buffer, nullptr, 9, 0, 0, nullptr, 0);
    ASSERT_EQ(Finish(*http), LK_HTTP_STATUS_SUCCEEDED);
    EXPECT_FALSE(server.requests().back().has("X-Extra: here"));
}

TEST(HttpWrapper, LongLinesAreCutToTheirFixedSizes) {
    RecordingServer server;
    auto http = MakeWrapper();
    const std::string checksum(60, 'c');
    const std::string longValue(5000, 'v');
    const lkHTTPHeader callers[] = {{"X-Long", longValue.c_str()}};
    http->httpPut(server.url().c_str(), "x", nullptr, 1, 1, checksum.c_str(), nullptr, 0, callers, 1);
    ASSERT_EQ(Finish(*http), LK_HTTP_STATUS_SUCCEEDED);
    const Request r = server.requests().back();
    // 50 characters with the terminator: "X-Checksum: " and 37 of the text.
    EXPECT_EQ(r.starting("X-Checksum:"), std::vector<std::string>{"X-Checksum: " + checksum.substr(0, 37)});
    const auto lines = r.starting("X-Long:");
    ASSERT_EQ(lines.size(), 1u);
    // The header is shortened and still sent. "X-Long: " takes 8 characters, which leaves 4087 of
    // the 5000 characters of the value, 4095 in all.
    EXPECT_EQ(lines[0].size(), 4095u);
}

// ---- bodies ---------------------------------------------------------------

TEST(HttpWrapper, PutBodiesArriveWholeFromBufferAndInterceptor) {
    RecordingServer server(RecordingServer::Ok("stored", "201 Created"));
    auto http = MakeWrapper();
    // Larger than 64 KiB, so the body does not fit into a single read of the server and is
    // unlikely to leave the client in one piece.
    const std::string body = Pattern(70000);

    http->httpPut(server.url().c_str(), body.data(), nullptr, uint32_t(body.size()), 1, nullptr, nullptr, 0, nullptr, 0);
    ASSERT_EQ(Finish(*http), LK_HTTP_STATUS_SUCCEEDED);
    EXPECT_EQ(http->getHTTPStatusCode(), 201);
    EXPECT_EQ(server.requests().back().body, body);
    EXPECT_EQ(http->getTransferredBytes(), 70000u);

    // Known length through an interceptor: a length and no chunks.
    Source known(body, 5000);
    http->httpPut(server.url().c_str(), nullptr, &known, uint32_t(body.size()), 1, nullptr, nullptr, 0, nullptr, 0);
    ASSERT_EQ(Finish(*http), LK_HTTP_STATUS_SUCCEEDED);
    Request r = server.requests().back();
    EXPECT_FALSE(r.chunked);
    EXPECT_TRUE(r.has("Content-Length: 70000"));
    EXPECT_EQ(r.body, body);
    // Each read is offered the bytes sent so far.
    ASSERT_GE(known.offsets.size(), 14u);
    for (size_t i = 0; i < 14; ++i) EXPECT_EQ(known.offsets[i], i * 5000) << i;

    // Length 0: chunked, no length.
    Source chunked(body, 3000);
    http->httpPut(server.url().c_str(), nullptr, &chunked, 0, 1, nullptr, nullptr, 0, nullptr, 0);
    ASSERT_EQ(Finish(*http), LK_HTTP_STATUS_SUCCEEDED);
    r = server.requests().back();
    EXPECT_TRUE(r.chunked);
    EXPECT_TRUE(r.starting("Content-Length:").empty());
    EXPECT_EQ(r.body, body);
    // Only the payload counts as transferred. The chunk sizes and line ends on the wire are left
    // out, so the number equals that of the upload with a known length.
    EXPECT_EQ(http->getTransferredBytes(), 70000u);
}

// An error from the interceptor has to end the request as failed, even though 300 bytes were
// already handed over. The exact error code is left open; it just must not be 0.
TEST(HttpWrapper, AFailingUploadInterceptorFailsThePut) {
    RecordingServer server;
    auto http = MakeWrapper();
    Source source(Pattern(1000), 100);
    source.failAt = 300;
    http->httpPut(server.url().c_str(), nullptr, &source, 0, 1, nullptr, nullptr, 0, nullptr, 0);
    EXPECT_EQ(Finish(*http), LK_HTTP_STATUS_FAILED);
    EXPECT_NE(http->getErrorCode(), 0);
}

TEST(HttpWrapper, APutReplyLandsAtTheStartOfTheBuffer) {
    RecordingServer server(RecordingServer::Ok("etag-123", "201 Created"));
    auto http = MakeWrapper();
    char buffer[32];
    // The filler shows how far the wrapper writes. "etag-123" has 8 characters and the ninth is
    // still '#', so the reply comes without a terminator and the caller cannot treat the buffer as
    // a C string unless it was zeroed before.
    std::memset(buffer, '#', sizeof buffer);
    http->httpPut(server.url().c_str(), "body", nullptr, 4, 1, nullptr, buffer, sizeof buffer, nullptr, 0);
    ASSERT_EQ(Finish(*http), LK_HTTP_STATUS_SUCCEEDED);
    EXPECT_EQ(std::string(buffer, 9), "etag-123#");
    // The reply is not counted as transferred.
    EXPECT_EQ(http->getTransferredBytes(), 4u);
}

// libcurl writes a response body to standard output when no write callback is set. PUT and COPY
// are called here with nowhere to put the reply, so the wrapper itself has to swallow it.
TEST(HttpWrapper, AReplyNobodyAskedForStaysOffStandardOutput) {
    RecordingServer server(RecordingServer::Ok("<html>a reply body</html>", "201 Created"));
    auto http = MakeWrapper();
    testing::internal::CaptureStdout();
    http->httpPut(server.url().c_str(), "x", nullptr, 1, 1, nullptr, nullptr, 0, nullptr, 0);
    // The results are stored and checked after the capture has ended, because gtest's own failure
    // messages would otherwise land in the captured text.
    const int32_t put = Finish(*http);
    http->httpCopy(server.url().c_str(), "/elsewhere", 1);
    const int32_t copy = Finish(*http);
    // Pushes out what C stdio still buffers, so that stray output cannot slip past the capture.
    fflush(stdout);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(put, LK_HTTP_STATUS_SUCCEEDED);
    EXPECT_EQ(copy, LK_HTTP_STATUS_SUCCEEDED);
    EXPECT_EQ(printed, "");
}

TEST(HttpWrapper, PostSendsItsBodyAndReadsTheReply) {
    // Echoes the body behind "seen:", 5 characters, so the reply proves what the server received
    // and its length is always the body's plus 5.
    RecordingServer server([](const Request& r) {
        return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(r.body.size() + 5) +
               "\r\nConnection: close\r\n\r\nseen:" + r.body;
    });
    auto http = MakeWrapper();
    const std::string body = "{\"ticket\":\"abc\"}";
    // Zeroed and larger than the reply, which makes it possible to read the reply as a C string
    // below.
    std::vector<char> reply(64, '\0');
    http->httpPost(server.url().c_str(), body.data(), uint32_t(body.size()), reply.data(), 64, nullptr,
                   "application/json", 3, nullptr, 0);
    ASSERT_EQ(Finish(*http), LK_HTTP_STATUS_SUCCEEDED);
    EXPECT_EQ(server.requests().back().body, body);
    EXPECT_EQ(std::string(reply.data()), "seen:" + body);
    // A POST counts both directions, unlike a PUT. The body has 16 bytes and the reply 21, which
    // makes 37, or 16 * 2 + 5.
    EXPECT_EQ(http->getTransferredBytes(), body.size() * 2 + 5);

    // An empty body names neither type nor length of its own.
    http->httpPost(server.url().c_str(), nullptr, 0, reply.data(), 64, nullptr, "application/json", 3, nullptr, 0);
    ASSERT_EQ(Finish(*http), LK_HTTP_STATUS_SUCCEEDED);
    const Request r = server.requests().back();
    EXPECT_FALSE(r.has("Content-Type: application/json"));
    EXPECT_TRUE(r.body.empty());

    // The reply into an interceptor.
    Collector collector;
    http->httpPost(server.url().c_str(), "hi", 2, nullptr, 0, &collector, "text/plain", 3, nullptr, 0);
    ASSERT_EQ(Finish(*http), LK_HTTP_STATUS_SUCCEEDED);
    EXPECT_EQ(collector.body, "seen:hi");
}

// Success means a status from 200 to 299. The table tests the upper edge on both sides: 299
// succeeds and 300 fails, so a redirect status is reported to the caller as a failure.
TEST(HttpWrapper, StatusCodesSortSuccessFromFailure) {
    struct Case { const char* status; int32_t result; int code; };
    const Case cases[] = {
        {"204 No Content", LK_HTTP_STATUS_SUCCEEDED, 204},
        {"200 OK", LK_HTTP_STATUS_SUCCEEDED, 200},
        {"299 Edge", LK_HTTP_STATUS_SUCCEEDED, 299},
        {"300 Multiple", LK_HTTP_STATUS_FAILED, 300},
        {"404 Not Found", LK_HTTP_STATUS_FAILED, 404},
        {"503 Busy", LK_HTTP_STATUS_FAILED, 503},
    };
    for (const Case& c : cases) {
        const std::string status = c.status;
        RecordingServer server([status](const Request&) {
            return "HTTP/1.1 " + status + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        });
        auto http = MakeWrapper();
        http->httpDelete(server.url().c_str(), 1, nullptr, 0, nullptr, 0);
        EXPECT_EQ(Finish(*http), c.result) << c.status;
        EXPECT_EQ(http->getHTTPStatusCode(), c.code) << c.status;
    }
}

// ---- COPY and URLs --------------------------------------------------------

TEST(HttpWrapper, CopyHostLines) {
    struct Case { const char* source; const char* destination; const char* line; };
    const Case cases[] = {
        {"https://store.example/a/b", "/dest/b", "Host: store.example"},
        {"http://store.example/a", "http://other.example/x", "Host: store.example"},
        {"http://store.example:8080/a", "/dest", "Host: store.example:8080"},
        {"https://store.example/a", "https://other.example:9443/x", "Host: store.example:443"},
        {"http://store.example/a", "other.example:81/x", "Host: store.example:80"},
        {"store.example:7000/a", "/x", "Host: store.example:7000"},
    };
    for (const Case& c : cases) {
        char line[LK_HTTP_HOST_LINE_SIZE];
        ASSERT_TRUE(lkHTTPWrapper::buildCopyHostLine(c.source, c.destination, line, sizeof line)) << c.source;
        EXPECT_STREQ(line, c.line) << c.source << " -> " << c.destination;
    }
}

TEST(HttpWrapper, UrlSplitting) {
    struct Case { const char* url; bool ok; const char* host; uint32_t path; int32_t port; };
    const Case cases[] = {
        {"http://h.example/p", true, "h.example", 16, 80},
        {"https://h.example/p/q", true, "h.example", 17, 443},
        {"http://h.example:8080/p", true, "h.example", 21, 8080},
        {"https://h.example:1/", true, "h.example", 19, 1},
        {"h.example/p", true, "h.example", 9, 80},
        {"http://h.example/a:b", false, "", 0, 0},    // the only colon is in the path
        {"http://h.example:0/p", false, "", 0, 0},    // port 0
        {"http://h.example:x/p", false, "", 0, 0},    // no number
        {"http://h.example", false, "", 0, 0},        // no path
        {"http:", false, "", 0, 0},
        {"", false, "", 0, 0},
    };
    for (const Case& c : cases) {
        // Fresh outputs for every case, so that a value left from the previous URL cannot make a
        // comparison pass.
        char host[LK_HTTP_MAX_HOST_LENGTH + 1] = {};
        uint32_t path = 0;
        int32_t port = 0;
        EXPECT_EQ(lkHTTPWrapper::parseURL(c.url, host, sizeof host, path, port), c.ok) << c.url;
        if (!c.ok) continue;
        EXPECT_STREQ(host, c.host) << c.url;
        EXPECT_EQ(path, c.path) << c.url;
        EXPECT_EQ(port, c.port) << c.url;
    }
    // Hosts of 383 characters split; one more does not.
    char host[LK_HTTP_MAX_HOST_LENGTH + 1];
    uint32_t path = 0;
    int32_t port = 0;
    EXPECT_TRUE(lkHTTPWrapper::parseURL(("http://" + std::string(383, 'h') + "/p").c_str(), host, sizeof host, path, port));
    EXPECT_EQ(std::strlen(host), 383u);
    EXPECT_FALSE(lkHTTPWrapper::parseURL(("http://" + std::string(384, 'h') + "/p").c_str(), host, sizeof host, path, port));
}

TEST(HttpWrapper, PortsOfUrls) {
    struct Case { const char* text; int32_t port; };
    const Case cases[] = {
        {"http://h:8080/p", 8080}, {"h:65535/p", 65535}, {"https://h/p", 0}, {"http://h:0/p", 0},
        {"http://h:65536/p", 0},   {"/path/only", 0},    {"http://h:/p", 0}, {"h:1", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(lkHTTPWrapper::getPortFromURL(c.text), c.port) << c.text;
}

// Here the call itself fails, before anything is handed to the worker. Status and idleness can
// therefore be checked at once, without Finish.
TEST(HttpWrapper, ACopyWhoseSourceCannotBeSplitIsNotSetUp) {
    RecordingServer server;
    auto http = MakeWrapper();
    const std::string unsplittable = "http://127.0.0.1/a:b";
    EXPECT_EQ(http->httpCopy(unsplittable.c_str(), "/x", 1), LK_HTTP_STATUS_NOT_SET_UP);
    EXPECT_EQ(http->getStatus(), LK_HTTP_STATUS_NOT_SET_UP);
    EXPECT_TRUE(http->isIdle());
    // The wrapper is still usable.
    http->httpCopy(server.url().c_str(), "/x", 1);
    EXPECT_EQ(Finish(*http), LK_HTTP_STATUS_SUCCEEDED);
    // The one request on record is that of the second copy.
    EXPECT_EQ(server.requests().size(), 1u);
}

// Hooks that count the blocks the SDK holds, from any thread.
std::atomic<long> g_liveBlocks{0};
// Counts blocks handed out and never goes down, whereas g_liveBlocks rises and falls. The first
// shows whether a request allocates at all, the second whether everything came back.
std::atomic<long> g_allocations{0};
// Both counters are atomic because the SDK may allocate on a worker thread while the test thread
// does the same.
void* CountAllocate(size_t size) {
    ++g_liveBlocks;
    ++g_allocations;
    return std::malloc(size);
}
void CountFree(void* pointer) {
    // Freeing null is allowed and gives no block back, so it must not lower the count.
    if (pointer) --g_liveBlocks;
    std::free(pointer);
}
void* CountReallocate(void* pointer, size_t size) {
    // With a null pointer realloc acts as malloc and creates a block. In the other case a block is
    // resized and the number held stays the same.
    if (!pointer) {
        ++g_liveBlocks;
        ++g_allocations;
    }
    return std::realloc(pointer, size);
}

// The library is opened lazily and set up once for the whole process with
// the system allocator (storage's transfers share it): transfers work under
// counting SDK hooks, and what libcurl allocates never passes through them,
// so nothing of it is left to those hooks when the SDK changes them.
TEST(HttpWrapper, LibcurlKeepsTheProcessAllocatorUnderTheSdkHooks) {
    RecordingServer server(RecordingServer::Ok("reply"));
    // Reset right before the hooks go in, so that the balance at the end covers this test alone.
    g_liveBlocks = 0;
    lkSetMemoryHooks(CountAllocate, CountFree, CountReallocate);
    {
        auto http = MakeWrapper();
        char buffer[16];
        // The first request is a warm-up. What the wrapper or the library sets up just once
        // happens here, before the count is taken, so the second request shows the cost of a
        // request by itself.
        http->httpGet(server.url().c_str(), buffer, sizeof buffer, nullptr, 1, 0, 0, nullptr, 0);
        ASSERT_EQ(Finish(*http), LK_HTTP_STATUS_SUCCEEDED);
        const long before = g_allocations.load();
        http->httpGet(server.url().c_str(), buffer, sizeof buffer, nullptr, 1, 0, 0, nullptr, 0);
        ASSERT_EQ(Finish(*http), LK_HTTP_STATUS_SUCCEEDED);
        EXPECT_EQ(std::string(buffer, 5), "reply");
        EXPECT_EQ(g_allocations.load() - before, 0) << "a request allocates nothing through the SDK's hooks";
    }
    // The wrapper has gone out of scope by now, so its blocks were released through the counting
    // hooks. Had the hooks been taken out earlier, those releases would be missing from the count.
    lkSetMemoryHooks(nullptr, nullptr, nullptr);
    EXPECT_EQ(g_liveBlocks.load(), 0);
}

// Many wrappers, each with its own worker, at once.
TEST_F(Nginx, WrappersRunIndependently) {
    constexpr int kCount = 4;
    lkReference<lkHTTPWrapper> wrappers[kCount];
    // Sized once and not changed afterwards, because the workers write through the data pointers
    // while the loops run.
    std::vector<std::vector<char>> buffers(kCount, std::vector<char>(1000));
    for (int i = 0; i < kCount; ++i) {
        // All requests are started before the first one is waited for, which lets the transfers
        // overlap. Each has its own wrapper and buffer, so a mix-up between workers would show in
        // the contents.
        wrappers[i] = MakeWrapper();
        wrappers[i]->httpGet(Url("file.bin").c_str(), buffers[i].data(), 1000, nullptr, uint64_t(i), 0, 0, nullptr, 0);
    }
    for (int i = 0; i < kCount; ++i) {
        ASSERT_EQ(Finish(*wrappers[i]), LK_HTTP_STATUS_SUCCEEDED) << i;
        EXPECT_EQ(std::string(buffers[i].data(), 1000), s_body) << i;
    }
}

}  // namespace
