// Content streaming: its result records read from hand-written replies, its
// interceptors, and whole transfers whose lobby tasks go over a real lobby
// connection to the loopback lobby server and whose HTTP requests go to a
// small HTTP server thread of this test, which answers each path exactly.
#include "online/sdk/content/lk_content_interceptors.h"
#include "online/sdk/content/lk_content_records.h"
#include "online/sdk/content/lk_content_streaming.h"
#include "online/sdk/foundation/lk_addr.h"
#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/foundation/lk_clock.h"
#include "online/sdk/http/lk_http_wrapper.h"
#include "online/sdk/lobby/lk_auth_info.h"
#include "online/sdk/lobby/lk_foundation_clients.h"
#include "online/sdk/lobby/lk_lobby_connection.h"
#include "online/sdk/lobby/lk_remote_task_manager.h"
#include "tests/support/lobby_session.h"
#include "tests/support/task_wire.h"
#include "tests/support/test_lobby_server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using taskwire::Frame;
using taskwire::Wire;

namespace {

// ---- wire helpers ----

Wire U16(Wire w, uint16_t value) { return w.raw({6}).le(value, 2); }

// An array header: element tag + 100, typed total length, bare count.
Wire ArrayHeader(uint8_t elementTag, uint32_t count, uint32_t elementSize) {
    // The byte length is the count times the element size, computed in 64 bits and written as four
    // bytes. Six 8-byte elements with tag 10 give the bytes 110 and 8, then 48, then 6.
    return Wire().raw({uint8_t(100 + elementTag), 8}).le(uint64_t(count) * elementSize, 4).le(count, 4);
}

// The values FileRecord writes. The defaults make a record that is read successfully; a test
// changes one field to break it in one place.
struct FileFields {
    uint64_t fileId = 0x1122334455667788ull;
    uint32_t size = 1000;
    std::string url = "http://example.invalid/file";
    std::vector<uint8_t> meta = {1, 2, 3};
    // Kept apart from tagValuesSent so that a header can announce more values than follow it.
    uint32_t tagElements = 6;  // what the array header says
    uint32_t tagValuesSent = 6;
    bool withOwnerId = true;
};

// An lkFileMetaData record in reply order.
Wire FileRecord(const FileFields& f) {
    Wire w;
    w.u64(f.fileId).u32(11).u32(12).u32(f.size);
    // Ends the record early, with a string where the reader expects the 64-bit owner id.
    if (!f.withOwnerId) return w.str("owner");
    w.u64(0xAA).str("owner");
    w = U16(w, 7);
    w.str("name.bin").str(f.url);
    w = U16(w, 3);
    w.blob(f.meta).u32(13);
    w.append(ArrayHeader(10, f.tagElements, 8));
    // Array elements carry no type tag of their own; the tag in the header stands for all of them.
    // The values 100, 101 and so on let a test see which one landed where.
    for (uint32_t i = 0; i < f.tagValuesSent; ++i) w.le(100 + i, 8);
    return w.u32(14).u64(15);
}

lkReference<lkByteBuffer> Typed(const Wire& w) { return Frame(w); }

// ---- records ----

TEST(ContentRecords, AURLOfFourHundredCharactersKeepsItsFirst383) {
    const std::string longURL(400, 'u');
    Wire w = Wire().str(longURL);
    w = U16(w, 9);
    w.str("server-name").u64(77);
    lkReference<lkByteBuffer> reply = Typed(w);
    lkURL url;
    ASSERT_TRUE(url.deserialize(*reply));
    // The text is cut at 383 characters, yet the fields behind it still read correctly, so the
    // reader has to step over all 400 characters on the wire and not just the part it keeps.
    EXPECT_EQ(std::string(url.m_url), longURL.substr(0, 383));
    EXPECT_EQ(url.m_serverIndex, 9);
    EXPECT_STREQ(url.m_serverFileName, "server-name");
    EXPECT_EQ(url.m_fileId, 77u);
}

TEST(ContentRecords, FileMetaDataReadsEveryFieldAndHalvesTheTagElements) {
    FileFields f;
    lkReference<lkByteBuffer> reply = Typed(FileRecord(f));
    lkFileMetaData record;
    ASSERT_TRUE(record.deserialize(*reply));
    EXPECT_EQ(record.m_fileId, f.fileId);
    EXPECT_EQ(record.m_firstNumber, 11u);
    EXPECT_EQ(record.m_secondNumber, 12u);
    EXPECT_EQ(record.m_fileSize, 1000u);
    EXPECT_EQ(record.m_ownerId, 0xAAu);
    EXPECT_STREQ(record.m_ownerName, "owner");
    EXPECT_EQ(record.m_fileSlot, 7);
    EXPECT_STREQ(record.m_fileName, "name.bin");
    EXPECT_EQ(std::string(record.m_url), f.url);
    EXPECT_EQ(record.m_category, 3);
    EXPECT_EQ(record.m_metaDataLength, 3u);
    EXPECT_EQ(record.m_metaData[2], 3);
    EXPECT_EQ(record.m_thirdNumber, 13u);
    // The header counts single values, and two of them make a tag: 100 to 105 become (100, 101),
    // (102, 103) and (104, 105).
    ASSERT_EQ(record.m_tagCount, 3u);
    EXPECT_EQ(record.m_tags[0].getFirst(), 100u);
    EXPECT_EQ(record.m_tags[2].getSecond(), 105u);
    EXPECT_EQ(record.m_fourthNumber, 14u);
    EXPECT_EQ(record.m_lastValue, 15u);
    // Nothing may be left over, which shows that the record's reader and FileRecord agree on the
    // whole layout.
    EXPECT_EQ(reply->getUnreadSize(), 0u);
}

TEST(ContentRecords, BrokenFileMetaDataRepliesAreRefused) {
    struct Case {
        const char* name;
        FileFields fields;
        // It also shows how far the read got. A record that fails before its metadata holds 512,
        // one that fails after it holds the 3 bytes read, and one with too much metadata holds the
        // length that was sent, 513.
        uint32_t metaDataLength;  // what the record holds afterwards
    };
    std::vector<Case> cases;
    {
        Case c{"tag array cut short", {}, 3};
        // The header still announces six values, 48 bytes, but only four values follow.
        c.fields.tagValuesSent = 4;
        cases.push_back(c);
    }
    {
        Case c{"owner id missing", {}, 512};
        c.fields.withOwnerId = false;
        cases.push_back(c);
    }
    {
        Case c{"61 tags", {}, 3};
        // 122 values are 61 pairs, one more than the 60 tags a record holds.
        c.fields.tagElements = 122;
        c.fields.tagValuesSent = 122;
        cases.push_back(c);
    }
    {
        Case c{"metadata longer than the record", {}, 513};
        // One byte more than the 512 the record has room for.
        c.fields.meta.assign(513, 0x5A);
        cases.push_back(c);
    }
    for (const Case& c : cases) {
        lkReference<lkByteBuffer> reply = Typed(FileRecord(c.fields));
        lkFileMetaData record;
        EXPECT_FALSE(record.deserialize(*reply)) << c.name;
        EXPECT_EQ(record.m_metaDataLength, c.metaDataLength) << c.name;
    }
}

TEST(ContentRecords, ARecordReadAgainForgetsTheFirstReply) {
    lkFileMetaData record;
    lkReference<lkByteBuffer> first = Typed(FileRecord(FileFields()));
    ASSERT_TRUE(record.deserialize(*first));
    FileFields broken;
    // The second reply breaks off after the file size, before the URL and the tags. Both must come
    // out empty although the first reply filled them, so the reader has to clear the record before
    // it starts.
    broken.withOwnerId = false;
    lkReference<lkByteBuffer> second = Typed(FileRecord(broken));
    EXPECT_FALSE(record.deserialize(*second));
    EXPECT_EQ(record.m_tagCount, 0u);
    EXPECT_STREQ(record.m_url, "");
    EXPECT_EQ(record.m_fileSize, 1000u);  // read before the failure
}

TEST(ContentRecords, SummaryCarriesOnlyTheURLAndTheSize) {
    lkSummaryMetaHandler summary;
    // Set beforehand to show that reading clears it, since this reply carries no file id.
    summary.m_fileId = 5;
    lkReference<lkByteBuffer> reply = Typed(Wire().str("http://h/x").u32(4096));
    ASSERT_TRUE(summary.deserialize(*reply));
    EXPECT_STREQ(summary.m_url, "http://h/x");
    EXPECT_EQ(summary.m_fileSize, 4096u);
    EXPECT_EQ(summary.m_fileId, 0u);
}

Wire StringArray(const std::vector<std::string>& texts) {
    // The header declares 385 bytes per string, but each string is sent at its own length with a
    // terminating zero. {"a", "bb"} declares 770 bytes and sends 5, so a reader has to go by the
    // terminators and the count, not by the declared length.
    Wire w = ArrayHeader(16, uint32_t(texts.size()), 385);
    for (const std::string& t : texts) {
        w.bytes.insert(w.bytes.end(), t.begin(), t.end());
        w.bytes.push_back(0);
    }
    return w;
}

TEST(ContentRecords, MultiPartURLsAndTheirLimit) {
    {
        // The number behind the array is there for the check below: it reads back as a typed value
        // only if the reader stopped exactly at the end of the last string.
        lkReference<lkByteBuffer> reply = Typed(Wire().u64(9).append(StringArray({"a", "bb"})).u32(1234));
        lkMultiPartURL urls;
        ASSERT_TRUE(urls.deserialize(*reply));
        EXPECT_EQ(urls.m_fileId, 9u);
        EXPECT_EQ(urls.m_urlCount, 2u);
        EXPECT_STREQ(urls.m_urls[1], "bb");
        // The type checking is back after the array.
        uint32_t after = 0;
        EXPECT_TRUE(reply->readUInt32(after));
        EXPECT_EQ(after, 1234u);
    }
    {
        // Eleven URLs are more than the record takes, so the whole reply is refused.
        lkReference<lkByteBuffer> reply = Typed(Wire().u64(9).append(StringArray(std::vector<std::string>(11, "x"))));
        lkMultiPartURL urls;
        EXPECT_FALSE(urls.deserialize(*reply));
    }
    {
        // The file id is sent as 32 bits where 64 are expected. The failed read must not consume
        // the value, which is why it can still be read below with its real type.
        lkReference<lkByteBuffer> reply = Typed(Wire().u32(9).append(StringArray({"a"})));
        lkMultiPartURL urls;
        EXPECT_FALSE(urls.deserialize(*reply));
        uint32_t first = 0;
        EXPECT_TRUE(reply->readUInt32(first));
    }
}

TEST(ContentRecords, CopyResultReadsItsSourceThenDestinationAndSize) {
    Wire w = Wire().str("http://src/1");
    w = U16(w, 4);
    w.str("srv").u64(31).str("http://dst/1").u32(640);
    lkReference<lkByteBuffer> reply = Typed(w);
    lkPreCopyResult copy;
    ASSERT_TRUE(copy.deserialize(*reply));
    EXPECT_STREQ(copy.m_source.m_url, "http://src/1");
    EXPECT_EQ(copy.m_source.m_serverIndex, 4);
    EXPECT_EQ(copy.m_source.m_fileId, 31u);
    EXPECT_STREQ(copy.m_destination, "http://dst/1");
    EXPECT_EQ(copy.m_fileSize, 640u);

    // Stops after the first string. The record is the one filled above, so its destination and
    // size also have to be cleared when the source cannot be read.
    lkReference<lkByteBuffer> cut = Typed(Wire().str("http://src/1"));
    EXPECT_FALSE(copy.deserialize(*cut));
    EXPECT_STREQ(copy.m_destination, "");
    EXPECT_EQ(copy.m_fileSize, 0u);
}

Wire LiveRecord(uint64_t fileId, uint32_t size, int32_t finalCount, int32_t newest,
                const std::vector<std::string>& urls) {
    Wire w;
    // Both part numbers travel as four bytes behind their tag, so -1 goes out as 0xFFFFFFFF.
    w.u64(fileId).u32(size).raw({7}).le(uint32_t(finalCount), 4).raw({7}).le(uint32_t(newest), 4);
    return w.append(StringArray(urls));
}

TEST(ContentRecords, LiveStreamRecordAndItsRanges) {
    lkLiveStreamRecord live;
    lkReference<lkByteBuffer> reply = Typed(LiveRecord(3, 50, -1, 12, {"p0", "p1"}));
    ASSERT_TRUE(live.deserialize(*reply));
    EXPECT_EQ(live.m_finalPartCount, -1);
    EXPECT_EQ(live.m_newestPart, 12);
    EXPECT_EQ(live.m_urlCount, 2u);
    EXPECT_STREQ(live.m_urls[1], "p1");
    // 40000 is above 32767, the largest signed 16-bit value. It is refused, and the count
    // afterwards is -1 and not a number cut down from 40000.
    lkReference<lkByteBuffer> outOfRange = Typed(LiveRecord(3, 50, 40000, 0, {"p0"}));
    EXPECT_FALSE(live.deserialize(*outOfRange));
    EXPECT_EQ(live.m_finalPartCount, -1);
}

// ---- interceptors ----

struct CollectingDownload : lkDownloadInterceptor {
    uint32_t write(const void* data, uint32_t size) override {
        // write can come from the HTTP worker while the test thread calls taken(), so both take
        // the lock.
        std::lock_guard<std::mutex> lock(mutex);
        const uint8_t* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
        // Reporting the full size tells the caller that all bytes were accepted; a smaller number
        // would mean that some were not taken.
        return size;
    }
    std::vector<uint8_t> taken() {
        // Returns a copy made under the lock, so the caller can look at it while more data
        // arrives.
        std::lock_guard<std::mutex> lock(mutex);
        return bytes;
    }
    std::mutex mutex;
    std::vector<uint8_t> bytes;
};

// Hands out count bytes of 'b' whatever the declared length.
struct CountingUpload : lkUploadInterceptor {
    explicit CountingUpload(uint32_t count) : count(count) {}
    int32_t read(void* buffer, uint32_t maxSize, uint32_t offset) override {
        // The offset is how far the caller has got, and 0 marks the end of the data. With count 5,
        // a read of up to 8 bytes at offset 2 gives 3 bytes and one at offset 5 gives 0.
        if (offset >= count) return 0;
        const uint32_t n = std::min(maxSize, count - offset);
        std::memset(buffer, 'b', n);
        return int32_t(n);
    }
    uint32_t count;
};

TEST(ContentInterceptors, WithoutInnerInterceptorsNothingIsTaken) {
    lkReference<lkHTTPWrapper> wrapper = lkMakeReference<lkHTTPWrapper>();
    lkLiveStreamingInterceptor live(wrapper.get());
    char buffer[8] = {};
    // With no inner interceptor the upload side reports the end of data and the download side
    // accepts nothing, while begin still succeeds.
    EXPECT_EQ(live.read(buffer, sizeof buffer, 0), 0);
    EXPECT_EQ(live.write("abc", 3), 0u);
    EXPECT_TRUE(live.begin(10, false));

    CollectingDownload down;
    CountingUpload up(5);
    live.setDownloadInterceptor(&down);
    live.setUploadInterceptor(&up);
    EXPECT_EQ(live.read(buffer, sizeof buffer, 2), 3);
    EXPECT_EQ(live.write("abc", 3), 3u);
    EXPECT_EQ(down.taken(), (std::vector<uint8_t>{'a', 'b', 'c'}));
}

TEST(ContentStreamingLimits, MetaDataOfMaxSizeIsTakenAndOneMoreRefused) {
    // initUpload needs no task manager: it checks and stores its arguments and sends nothing, so
    // the limits can be tested without a connection.
    lkContentStreaming streaming(nullptr);
    const std::vector<uint8_t> meta(256, 1);
    // The limit itself is allowed: 255 bytes pass and 256 do not.
    EXPECT_FALSE(streaming.initUpload(1, "x", nullptr, 1, "f", 0, meta.data(), 256, 0, nullptr, nullptr, nullptr,
                                      false, false));
    EXPECT_TRUE(streaming.initUpload(1, "x", nullptr, 1, "f", 0, meta.data(), 255, 0, nullptr, nullptr, nullptr,
                                     false, false));
    EXPECT_EQ(streaming.getMaxMetaDataSize(), 255u);
    // More tags than a record holds are refused rather than overrun it.
    std::vector<lkTag> tags(61);
    EXPECT_FALSE(streaming.initUpload(1, "x", nullptr, 1, "f", 0, nullptr, 0, 61, tags.data(), nullptr, nullptr,
                                      false, false));
    EXPECT_TRUE(streaming.initUpload(1, "x", nullptr, 1, "f", 0, nullptr, 0, 60, tags.data(), nullptr, nullptr,
                                     false, false));
}

TEST(ContentStreamingLimits, MetaDataTaskSizes) {
    // Must outlive the table below, which holds plain pointers into it.
    const std::string name128(128, 'n');
    // All rows fit one sum: 28, plus 80 and the name's length, plus 2 and the server name's
    // length, plus the metadata bytes, plus 16 per tag, plus 13 for a copy. The first row is 28 +
    // 90 + 7 + 20 + 32 = 177 and its copy is 190. A null server name counts as an empty one.
    struct Case {
        bool copy;
        uint32_t tags;
        const char* name;
        uint32_t meta;
        const char* server;
        uint32_t size;
    } cases[] = {
        {false, 2, "0123456789", 20, "abcde", 177},
        {true, 2, "0123456789", 20, "abcde", 190},
        {false, 0, name128.c_str(), 0, name128.c_str(), 28 + 208 + 130},
        {false, 0, "", 0, nullptr, 28 + 80 + 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lkContentStreaming::getMetaDataTaskSize(c.copy, c.tags, c.name, c.meta, c.server), c.size)
            << c.name << " " << c.copy;
}

TEST(ContentStreamingLimits, StateNames) {
    const char* names[] = {"READY", "PRE_HTTP", "HTTP_OPERATION", "THROTTLED", "WRITE_METADATA", "DONE", "FAILED"};
    // The position in this list is the state's number, so the order matters. 7 is the first number
    // without a name.
    for (int i = 0; i < 7; ++i) EXPECT_STREQ(lkGetContentStreamingStateName(i), names[i]);
    EXPECT_STREQ(lkGetContentStreamingStateName(7), "UNKNOWN");
}

TEST(ContentStreamingLimits, ANewClientIsIdleWithAFailedBatchTask) {
    lkContentStreaming streaming(nullptr);
    EXPECT_EQ(streaming.getState(), LK_CS_READY);
    EXPECT_EQ(streaming.getOperation(), 0);
    // A batch task exists before any batch has been started, already failed, so a caller can ask
    // for its status without a null check.
    ASSERT_TRUE(streaming.getBatchTask());
    EXPECT_EQ(streaming.getBatchTask()->getStatus(), LK_FAILED);
    EXPECT_EQ(streaming.getBatchTask()->getErrorCode(), LK_START_TASK_FAILED);
    // No task manager: the located task fails at once and nothing starts.
    lkFileMetaData record;
    lkReference<lkRemoteTask> task = streaming.downloadFileStreamA(1, nullptr, &record, 0, 0);
    EXPECT_EQ(task->getStatus(), LK_FAILED);
    EXPECT_EQ(task->getErrorCode(), LK_START_TASK_FAILED);
    EXPECT_EQ(streaming.getState(), LK_CS_READY);
}

// ---- an HTTP server thread ----

struct HttpRequest {
    std::string method;
    std::string path;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
};

struct HttpAnswer {
    int status = 200;
    std::string body;
};

// Accepts and answers connections one after another on its own thread, one request per connection.
// A handler that waits therefore also holds up the requests behind it. Requests are recorded in
// the order they were answered.
class HttpServer {
public:
    using Handler = std::function<HttpAnswer(const HttpRequest&)>;

    explicit HttpServer(Handler handler) : m_handler(std::move(handler)) {
        m_listen = socket(AF_INET, SOCK_STREAM, 0);
        const int one = 1;
        setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        // Zeroed, so the port is 0 and the system picks a free one; getsockname below reads back
        // which. Tests can then run side by side without agreeing on a port.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t n = sizeof a;
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &n);
        m_port = ntohs(a.sin_port);
        listen(m_listen, 16);
        // Started last, once the socket listens and the port is known, because loop() uses the
        // members at once.
        m_thread = std::thread([this] { loop(); });
    }
    ~HttpServer() {
        // The order matters: the flag ends the loop, join waits for a request still being served,
        // and only then is the socket closed that the loop polls.
        m_stop = true;
        m_thread.join();
        close(m_listen);
    }

    // Gives an absolute URL with the port the system picked, so a test can put it in a lobby
    // reply.
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }
    std::vector<HttpRequest> requests() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }
    size_t count() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests.size();
    }

private:
    void loop() {
        while (!m_stop) {
            pollfd p{m_listen, POLLIN, 0};
            // Waits at most 20 ms at a time, so that the loop looks at m_stop again even when
            // nobody connects.
            if (poll(&p, 1, 20) <= 0) continue;
            const int client = accept(m_listen, nullptr, nullptr);
            if (client < 0) continue;
            serve(client);
            close(client);
        }
    }

    // Appends what one receive gives, up to 4096 bytes. It returns false after five seconds of
    // silence, on an error, or when the client has closed its end; serve then gives up without an
    // answer and without recording the request.
    bool readSome(int fd, std::string& into) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 5000) <= 0) return false;
        char chunk[4096];
        const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        into.append(chunk, size_t(n));
        return true;
    }

    void serve(int fd) {
        std::string data;
        size_t end = std::string::npos;
        // The blank line that ends the headers may arrive in pieces, so the search is repeated
        // after every receive.
        while ((end = data.find("\r\n\r\n")) == std::string::npos)
            if (!readSome(fd, data)) return;
        HttpRequest request;
        const std::string head = data.substr(0, end);
        // The last receive may already have brought part of the body, which has to be kept for the
        // reads below.
        std::string rest = data.substr(end + 4);
        size_t lineEnd = head.find("\r\n");
        const std::string first = head.substr(0, lineEnd);
        const size_t sp1 = first.find(' ');
        const size_t sp2 = first.find(' ', sp1 + 1);
        request.method = first.substr(0, sp1);
        request.path = first.substr(sp1 + 1, sp2 - sp1 - 1);
        // lineEnd is the line break before the header to read, and next is the one after it. The
        // last header has none, since head was cut in front of the blank line, so its text runs to
        // the end and the loop stops.
        while (lineEnd != std::string::npos) {
            const size_t next = head.find("\r\n", lineEnd + 2);
            const std::string line = head.substr(lineEnd + 2, next == std::string::npos ? std::string::npos
                                                                                        : next - lineEnd - 2);
            const size_t colon = line.find(':');
            if (colon != std::string::npos) {
                std::string name = line.substr(0, colon);
                // Header names are case-insensitive in HTTP. Storing them in lower case lets tests
                // look them up with one spelling.
                std::transform(name.begin(), name.end(), name.begin(), ::tolower);
                size_t v = colon + 1;
                while (v < line.size() && line[v] == ' ') ++v;
                request.headers[name] = line.substr(v);
            }
            lineEnd = next;
        }
        // A stated length wins; without one the body is read as chunks if the request says so, and
        // otherwise the request has no body.
        if (request.headers.count("content-length")) {
            const size_t length = std::stoul(request.headers["content-length"]);
            while (rest.size() < length)
                if (!readSome(fd, rest)) return;
            request.body = rest.substr(0, length);
        } else if (request.headers["transfer-encoding"] == "chunked") {
            size_t at = 0;
            // A chunk is its size in hex, a line break, the data and another line break. For seven
            // bytes, "7" starts at 0, its line break is at 1, the data starts at 3 and the next
            // chunk at 1 + 2 + 7 + 2 = 12. The chunk of size 0 ends the body.
            for (;;) {
                size_t lineAt;
                while ((lineAt = rest.find("\r\n", at)) == std::string::npos)
                    if (!readSome(fd, rest)) return;
                const size_t size = std::stoul(rest.substr(at, lineAt - at), nullptr, 16);
                // Waits for the data and the line break behind it, so that the next round starts
                // exactly on a size line.
                while (rest.size() < lineAt + 2 + size + 2)
                    if (!readSome(fd, rest)) return;
                request.body += rest.substr(lineAt + 2, size);
                at = lineAt + 2 + size + 2;
                if (size == 0) break;
            }
        }
        // Called without the lock, so a handler that waits does not block a test calling count()
        // or requests().
        HttpAnswer answer = m_handler(request);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Recorded before the answer goes out: once a test sees the transfer finished, its
            // request is already in the list.
            m_requests.push_back(request);
        }
        std::string out = "HTTP/1.1 " + std::to_string(answer.status) + " X\r\nContent-Length: " +
                          std::to_string(answer.body.size()) + "\r\nConnection: close\r\n\r\n" + answer.body;
        // The client may have hung up, as a cancelled transfer does. Without MSG_NOSIGNAL the
        // write could then raise SIGPIPE and end the whole test program.
        send(fd, out.data(), out.size(), MSG_NOSIGNAL);
    }

    Handler m_handler;
    int m_listen = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<HttpRequest> m_requests;
    std::thread m_thread;
};

// ---- transfers over the lobby ----

class QuietListener : public lkLobbyConnectionListener {};

// A successful lobby reply: the transaction id, a 0 where ErrorReply has its code, and the number
// of records, written twice, in front of the records themselves.
Wire Reply(uint64_t transaction, uint32_t count, const Wire& records = Wire()) {
    return Wire().u64(transaction).u32(0).u8(0).u32(count).u32(count).append(records);
}

// A failed reply ends after the code, with no counts or records behind it.
Wire ErrorReply(uint64_t transaction, uint32_t code) { return Wire().u64(transaction).u32(code); }

std::vector<uint8_t> Bytes(const Wire& w) { return w.bytes; }

class ContentStreamingOverTheLobby : public ::testing::Test {
protected:
    void SetUp() override {
        connection = new lkLobbyConnection(lobbytest::AddressOf(server), &listener, true, false, 524391, 524391);
        ASSERT_TRUE(connection->connect(lobbytest::AuthFor(server)));
        // Client and server share this thread, so the handshake is given Pump to let the client
        // side move on while the server waits for it.
        ASSERT_TRUE(server.handshake([this] { Pump(); }));
        Pump();
        ASSERT_EQ(connection->getStatus(), lkLobbyConnection::STATUS_CONNECTED);
        // Made only after the connection is up. Until then Pump finds no manager and drops the
        // messages it receives.
        manager = std::make_unique<lkRemoteTaskManager>(connection);
        streaming = std::make_unique<lkContentStreaming>(manager.get());
    }
    void TearDown() override {
        // Torn down in reverse: the streaming client was given a plain pointer to the manager, and
        // the manager was given the connection.
        streaming.reset();
        manager.reset();
        if (connection) connection->disconnect();
        // Undoes advanceClock, so that a throttling test does not shift the time for the tests
        // after it.
        lkPlatform::resetClock();
    }

    // Moves lobby traffic only: it hands each waiting message to the task manager and lets the
    // manager tidy up. The streaming client notices a finished task in its own update(), which
    // RunUntil calls as well.
    void Pump() {
        uint8_t kind = 0;
        lkReference<lkByteBuffer> message;
        while (connection->receiveMessage(kind, message)) {
            if (!manager) continue;
            // For pushed messages the type is read off first, so handleAsyncResult gets the
            // message positioned behind it. Pushes of another type are dropped.
            uint32_t type = 0;
            if (kind == lkLobbyConnection::MESSAGE_TASK_REPLY) manager->handleTaskReply(message);
            else if (kind == lkLobbyConnection::MESSAGE_PUSHED && message->readUInt32(type) && type == 20)
                manager->handleAsyncResult(message);
        }
        if (manager) manager->cleanUpTasks();
    }

    // The next request the lobby receives, as its payload bytes.
    std::vector<uint8_t> NextRequest() {
        // Takes the frame off the stream. Tests that do not care about the contents still have to
        // call this, or the next check would see the old request.
        lobbytest::DataFrame frame;
        EXPECT_TRUE(server.readDataFrame(frame));
        return frame.payload;
    }

    void Answer(const Wire& reply) {
        // A fatal failure here leaves this function but not the test that called it.
        ASSERT_TRUE(server.sendData(1, reply.bytes));
        Pump();
    }

    // Pumps until the predicate holds (bounded: the HTTP worker is real).
    bool RunUntil(const std::function<bool()>& done) {
        // 5000 rounds with a sleep of 1 ms allow at least five seconds. The condition is checked
        // straight after update(), so on success the caller sees the state exactly as that update
        // left it.
        for (int i = 0; i < 5000; ++i) {
            Pump();
            streaming->update();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    bool RunToEnd() {
        // Ends on success as well as on failure; the caller has to check which of the two it was.
        return RunUntil([this] {
            return streaming->getState() == LK_CS_DONE || streaming->getState() == LK_CS_FAILED;
        });
    }

    lobbytest::TestLobbyServer server;
    QuietListener listener;
    lkReference<lkLobbyConnection> connection;
    // For a test that ends with a part still in flight: it outlives the client.
    CollectingDownload keptSink;
    // Declared before streaming, so it is destroyed after it even where TearDown has not reset
    // them.
    std::unique_ptr<lkRemoteTaskManager> manager;
    std::unique_ptr<lkContentStreaming> streaming;
};

// Serves /file as `size` bytes (0..255 repeating), honouring a Range header
// except where a shorter count is forced.
struct FileServer {
    // shortBy takes that many bytes off the end of every file body. The server's thread starts
    // before the two numbers are set, but no request can come until a test has handed out the URL.
    explicit FileServer(uint32_t size, int32_t shortBy = 0)
        : http([this](const HttpRequest& r) { return answer(r); }), size(size), shortBy(shortBy) {}
    HttpAnswer answer(const HttpRequest& r) {
        if (r.path.rfind("/fail", 0) == 0) return {500, "error page"};
        std::string body;
        for (uint32_t i = 0; i < size; ++i) body.push_back(char(i & 0xFF));
        auto range = r.headers.find("range");
        int status = 200;
        if (range != r.headers.end()) {
            unsigned long start = 0, end = 0;
            const int n = sscanf(range->second.c_str(), "bytes=%lu-%lu", &start, &end);
            // An open range such as "bytes=100-" fills only one of the two numbers. Both that and
            // an end past the file mean up to the last byte: for a file of 1000 bytes, 100-5000
            // gives bytes 100 to 999, which is 900.
            if (n < 2 || end >= size) end = size - 1;
            body = body.substr(start, end - start + 1);
            status = 206;
        }
        // Cut before the answer's Content-Length is worked out, so the HTTP transfer itself looks
        // complete and only a comparison with the expected size can find the gap.
        if (shortBy > 0) body.resize(body.size() - size_t(shortBy));
        return {status, body};
    }
    HttpServer http;
    uint32_t size;
    int32_t shortBy;
};

TEST_F(ContentStreamingOverTheLobby, DownloadByIdLocatesTheFileThenFetchesItWithTheTransactionId) {
    FileServer files(300);
    std::vector<uint8_t> buffer(1024, 0);
    lkReference<lkRemoteTask> task = streaming->downloadFileByID(0x0102030405060708ull, buffer.data(), 1024, 0, 0);
    ASSERT_EQ(task->getStatus(), LK_PENDING);
    EXPECT_EQ(streaming->getState(), LK_CS_PRE_HTTP);
    EXPECT_EQ(NextRequest(), Bytes(Wire().raw({50}).u8(19).u64(0x0102030405060708ull).raw({0})));

    // The transaction id of this reply comes back in the HTTP request as decimal text, here
    // 12648430.
    Answer(Reply(0xC0FFEE, 1, Wire().str(files.http.url("/file")).u32(300)));
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(streaming->getState(), LK_CS_DONE);
    EXPECT_EQ(task->getStatus(), LK_DONE);
    EXPECT_EQ(task->getErrorCode(), LK_NO_ERROR);
    EXPECT_EQ(streaming->getOperation(), 0);
    EXPECT_EQ(streaming->getFileSummary().m_fileSize, 300u);
    ASSERT_EQ(files.http.count(), 1u);
    const HttpRequest request = files.http.requests()[0];
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.headers.at("x-transactionid"), std::to_string(0xC0FFEE));
    EXPECT_EQ(request.headers.count("range"), 0u);
    // The body counts from 0 to 255 and starts over, so the last byte, 299, is 43.
    EXPECT_EQ(buffer[299], uint8_t(299 & 0xFF));
}

TEST_F(ContentStreamingOverTheLobby, StreamedDownloadsLocateWithTheirOwnTasks) {
    struct Case {
        uint8_t taskId;
        bool streamB;
    } cases[] = {{10, false}, {9, true}};
    // Both cases use the same client, so the second one starts from the DONE state the first left
    // behind.
    for (const Case& c : cases) {
        FileServer files(64);
        CollectingDownload sink;
        lkFileMetaData record;
        lkReference<lkRemoteTask> task =
            c.streamB ? streaming->downloadFileStreamB(42, &sink, &record, 0, 0)
                      : streaming->downloadFileStreamA(42, &sink, &record, 0, 0);
        // The two kinds of stream differ in the task id; the rest of the request is the same.
        EXPECT_EQ(NextRequest(), Bytes(Wire().raw({50}).u8(c.taskId).u64(42).u32(0x40000000).raw({0})));
        FileFields f;
        f.size = 64;
        f.url = files.http.url("/file");
        Answer(Reply(7, 1, FileRecord(f)));
        ASSERT_TRUE(RunToEnd());
        EXPECT_EQ(task->getStatus(), LK_DONE) << int(c.taskId);
        EXPECT_EQ(sink.taken().size(), 64u);
        EXPECT_EQ(record.m_tagCount, 3u);
    }
}

TEST_F(ContentStreamingOverTheLobby, RangesAgainstTheFileSize) {
    // The file has 1000 bytes. An end of 0 means up to the end of the file, and a start and end of
    // 0 send no Range header. The header carries the end as the caller gave it, but the expected
    // length is worked out from the clamped one: for 100 to 5000 that is 999 - 100 + 1 = 900. One
    // byte less is a failure.
    struct Case {
        uint32_t start, end;
        int32_t shortBy;
        const char* rangeHeader;
        int32_t state;
    } cases[] = {
        {0, 5000, 0, "bytes=0-5000", LK_CS_DONE},   // the end is clamped to 999
        {100, 5000, 0, "bytes=100-5000", LK_CS_DONE}, // 900 bytes: clamped as well
        {100, 0, 0, "bytes=100-", LK_CS_DONE},      // 900 bytes
        {100, 0, 1, "bytes=100-", LK_CS_FAILED},    // 899 bytes
        {100, 199, 0, "bytes=100-199", LK_CS_DONE}, // 100 bytes
        {0, 0, 1, "", LK_CS_FAILED},                // 999 of 1000 without a range
    };
    for (const Case& c : cases) {
        FileServer files(1000, c.shortBy);
        CollectingDownload sink;
        lkFileMetaData record;
        lkReference<lkRemoteTask> task = streaming->downloadFileStreamA(1, &sink, &record, c.start, c.end);
        NextRequest();
        FileFields f;
        f.url = files.http.url("/file");
        Answer(Reply(8, 1, FileRecord(f)));
        ASSERT_TRUE(RunToEnd());
        EXPECT_EQ(streaming->getState(), c.state) << c.rangeHeader << " short " << c.shortBy;
        // The task must agree with the state: a short transfer fails the caller's task too,
        // although the HTTP answer itself was a success.
        EXPECT_EQ(task->getStatus(), c.state == LK_CS_DONE ? LK_DONE : LK_FAILED) << c.rangeHeader;
        ASSERT_EQ(files.http.count(), 1u);
        const auto headers = files.http.requests()[0].headers;
        EXPECT_EQ(headers.count("range") ? headers.at("range") : std::string(), c.rangeHeader);
    }
}

TEST_F(ContentStreamingOverTheLobby, LobbyAndHttpFailuresCarryTheirCodes) {
    {
        lkFileMetaData record;
        CollectingDownload sink;
        lkReference<lkRemoteTask> task = streaming->downloadFileStreamA(1, &sink, &record, 0, 0);
        NextRequest();
        // The lobby refuses before any URL is known, and its code reaches the caller's task
        // unchanged.
        Answer(ErrorReply(9, LK_CONTENTSTREAMING_FILE_NOT_AVAILABLE));
        ASSERT_TRUE(RunToEnd());
        EXPECT_EQ(task->getStatus(), LK_FAILED);
        EXPECT_EQ(task->getErrorCode(), LK_CONTENTSTREAMING_FILE_NOT_AVAILABLE);
    }
    {
        FileServer files(10);
        lkFileMetaData record;
        CollectingDownload sink;
        lkReference<lkRemoteTask> task = streaming->downloadFileStreamA(1, &sink, &record, 0, 0);
        NextRequest();
        FileFields f;
        // A path that FileServer answers with a 500; whatever the status was, the task reports the
        // one general HTTP error.
        f.url = files.http.url("/fail/x");
        Answer(Reply(10, 1, FileRecord(f)));
        ASSERT_TRUE(RunToEnd());
        EXPECT_EQ(task->getStatus(), LK_FAILED);
        EXPECT_EQ(task->getErrorCode(), LK_CONTENTSTREAMING_HTTP_ERROR);
    }
    {
        // A URL the wrapper cannot set up a request for.
        lkFileMetaData record;
        CollectingDownload sink;
        lkReference<lkRemoteTask> task = streaming->downloadFileStreamA(1, &sink, &record, 0, 0);
        NextRequest();
        FileFields f;
        f.url = "";
        Answer(Reply(11, 1, FileRecord(f)));
        ASSERT_TRUE(RunToEnd());
        EXPECT_EQ(task->getStatus(), LK_FAILED);
        // Only some error is required here, not a particular code.
        EXPECT_NE(task->getErrorCode(), LK_NO_ERROR);
    }
}

TEST_F(ContentStreamingOverTheLobby, ASecondDownloadWhileOneRunsFailsAtOnceAndLeavesItAlone) {
    FileServer files(100);
    CollectingDownload sink;
    lkFileMetaData record;
    lkReference<lkRemoteTask> first = streaming->downloadFileStreamA(1, &sink, &record, 0, 0);
    NextRequest();
    lkFileMetaData other;
    // The first download still waits for its lobby reply. The second must fail without sending a
    // request or touching the first one's state, so that the reply below still completes the
    // first.
    lkReference<lkRemoteTask> second = streaming->downloadFileStreamB(2, &sink, &other, 0, 0);
    EXPECT_EQ(second->getStatus(), LK_FAILED);
    EXPECT_EQ(second->getErrorCode(), LK_START_TASK_FAILED);
    lkReference<lkRemoteTask> third = streaming->downloadFileByID(3, nullptr, 0, 0, 0);
    EXPECT_EQ(third->getErrorCode(), LK_START_TASK_FAILED);
    EXPECT_EQ(streaming->getMainTask().get(), first.get());

    FileFields f;
    f.size = 100;
    f.url = files.http.url("/file");
    Answer(Reply(12, 1, FileRecord(f)));
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(first->getStatus(), LK_DONE);
    EXPECT_EQ(sink.taken().size(), 100u);
}

TEST_F(ContentStreamingOverTheLobby, TheUpdateThatFinishesAlsoFreesTheClient) {
    FileServer files(10);
    CollectingDownload sink;
    lkFileMetaData record;
    streaming->downloadFileStreamA(1, &sink, &record, 0, 0);
    NextRequest();
    FileFields f;
    f.size = 10;
    f.url = files.http.url("/file");
    // This reply and the loop below finish the transfer; the last update has to release the
    // client's operation as well as complete the task, or the next start would be refused.
    Answer(Reply(13, 1, FileRecord(f)));
    ASSERT_TRUE(RunToEnd());
    // Right after that update, with nothing pumped in between.
    lkReference<lkRemoteTask> next = streaming->downloadFileStreamA(2, &sink, &record, 0, 0);
    EXPECT_EQ(next->getStatus(), LK_PENDING);
    EXPECT_EQ(streaming->getState(), LK_CS_PRE_HTTP);
}

TEST_F(ContentStreamingOverTheLobby, ACancelledTransferWindsDownAsFailed) {
    lkFileMetaData record;
    CollectingDownload sink;
    lkReference<lkRemoteTask> task = streaming->downloadFileStreamA(1, &sink, &record, 0, 0);
    NextRequest();
    // Cancelled while the lobby request is still unanswered. One update is enough to notice it,
    // with no reply needed.
    task->cancel();
    streaming->update();
    EXPECT_EQ(streaming->getState(), LK_CS_FAILED);
    EXPECT_EQ(task->getStatus(), LK_FAILED);
    EXPECT_EQ(streaming->getOperation(), 0);
}

TEST_F(ContentStreamingOverTheLobby, CancellingDuringTheRequestAbortsIt) {
    // Declared before the server, whose handler reads it from another thread, so that it outlives
    // that thread.
    std::atomic<bool> release{false};
    HttpServer slow([&](const HttpRequest&) {
        // Holds the answer back (bounded) until the test lets it go.
        for (int i = 0; i < 5000 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return HttpAnswer{200, "late"};
    });
    lkFileMetaData record;
    // Uses the fixture's sink, which outlives the client, because the request is still being held
    // when it is cancelled.
    lkReference<lkRemoteTask> task = streaming->downloadFileStreamA(1, &keptSink, &record, 0, 0);
    NextRequest();
    FileFields f;
    f.size = 4;
    f.url = slow.url("/held");
    Answer(Reply(14, 1, FileRecord(f)));
    // Cancelling before this state would take the path of the previous test, where no HTTP request
    // exists yet.
    ASSERT_TRUE(RunUntil([this] { return streaming->getState() == LK_CS_HTTP_OPERATION; }));
    task->cancel();
    ASSERT_TRUE(RunToEnd());
    // Lets the handler return. The server's destructor joins its thread and would otherwise wait
    // until the handler's own limit runs out.
    release = true;
    EXPECT_EQ(streaming->getState(), LK_CS_FAILED);
    EXPECT_EQ(task->getStatus(), LK_FAILED);
    // Cancelling during the request is reported as an HTTP error, and none of the late body
    // reaches the sink.
    EXPECT_EQ(task->getErrorCode(), LK_CONTENTSTREAMING_HTTP_ERROR);
    EXPECT_TRUE(streaming->getHTTPWrapper()->isAborted());
    EXPECT_TRUE(keptSink.taken().empty());
}

// ---- uploads ----

TEST_F(ContentStreamingOverTheLobby, AnUploadWithoutAURLIsDoneWithoutHttp) {
    FileServer files(0);
    lkFileMetaData result;
    lkReference<lkRemoteTask> task =
        streaming->uploadFile(2, "hello", nullptr, 5, "a.txt", 4, nullptr, 0, 0, nullptr, &result, false);
    ASSERT_EQ(task->getStatus(), LK_PENDING);
    EXPECT_EQ(NextRequest(), Bytes(U16(Wire().raw({50}).u8(5).str("a.txt"), 2).u32(5).append(U16(Wire(), 4)).u64(0).raw({0})));
    // A reply without a record gives no place to upload to. The upload then counts as finished,
    // and no HTTP request is made.
    Answer(Reply(20, 0));
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(task->getStatus(), LK_DONE);
    EXPECT_EQ(files.http.count(), 0u);
}

// The fields in the order in which lkURL reads them.
Wire URLRecord(const std::string& url, uint16_t serverIndex, const std::string& serverName, uint64_t fileId) {
    Wire w = Wire().str(url);
    w = U16(w, serverIndex);
    return w.str(serverName).u64(fileId);
}

TEST_F(ContentStreamingOverTheLobby, AnUploadRecordsTheBytesSentInItsMetadataTask) {
    FileServer files(0);
    // Gives seven bytes while the upload below declares a size of 0, so the real size is known
    // only after the transfer.
    CountingUpload body(7);
    lkFileMetaData result;
    const lkTag tags[2] = {lkTag(1, 2), lkTag(3, 4)};
    const uint8_t meta[3] = {9, 8, 7};
    // Size 0 with an interceptor: a chunked PUT of what the interceptor gives.
    lkReference<lkRemoteTask> task =
        streaming->uploadFile(6, nullptr, &body, 0, "song.dat", 11, meta, 3, 2, tags, &result, false);
    NextRequest();
    Answer(Reply(21, 1, URLRecord(files.http.url("/put/1"), 3, "srv-name", 0xABCD)));
    // Waiting for this state makes sure that the PUT is over before it is inspected, and that the
    // metadata request is the next one to read.
    ASSERT_TRUE(RunUntil([this] { return streaming->getState() == LK_CS_WRITE_METADATA; }));
    ASSERT_EQ(files.http.count(), 1u);
    EXPECT_EQ(files.http.requests()[0].method, "PUT");
    EXPECT_EQ(files.http.requests()[0].body, "bbbbbbb");
    EXPECT_EQ(files.http.requests()[0].headers.at("x-transactionid"), "21");

    Wire expected = U16(U16(Wire().raw({50}).u8(6).str("song.dat"), 6), 3);
    // 7 is the number of bytes actually sent, not the declared size of 0. The server index and
    // name come from the URL record in the reply above.
    expected.str("srv-name").u32(7);
    expected = U16(expected, 11);
    // The two tags go out as one array of four 8-byte values: 1, 2, 3, 4.
    expected.blob({9, 8, 7}).append(ArrayHeader(10, 4, 8)).le(1, 8).le(2, 8).le(3, 8).le(4, 8).str("").raw({0});
    EXPECT_EQ(NextRequest(), expected.bytes);

    FileFields f;
    f.fileId = 0xABCD;
    f.size = 7;
    // The record in this second reply fills the caller's result, and only now does the upload's
    // task complete.
    Answer(Reply(22, 1, FileRecord(f)));
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(task->getStatus(), LK_DONE);
    EXPECT_EQ(result.m_fileId, 0xABCDu);
    EXPECT_EQ(result.m_fileSize, 7u);
}

TEST_F(ContentStreamingOverTheLobby, ACommitOnlyUploadEndsWithTheCommitTask) {
    FileServer files(0);
    lkReference<lkRemoteTask> task =
        streaming->uploadFile(1, "0123456789", nullptr, 10, "c", 0, nullptr, 0, 0, nullptr, nullptr, true);
    NextRequest();
    Answer(Reply(23, 1, URLRecord(files.http.url("/put/2"), 0, "", 0x55)));
    ASSERT_TRUE(RunUntil([this] { return streaming->getState() == LK_CS_WRITE_METADATA; }));
    EXPECT_EQ(files.http.requests()[0].body, "0123456789");
    // The commit carries just the file id from the URL record and the size sent, in place of the
    // full metadata.
    EXPECT_EQ(NextRequest(), Bytes(Wire().raw({50}).u8(18).u64(0x55).u32(10).raw({0})));
    // The file is already uploaded at this point, yet an error from the commit still fails the
    // whole upload with its own code.
    Answer(ErrorReply(24, LK_CONTENTSTREAMING_STORAGE_SPACE_EXCEEDED));
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(task->getStatus(), LK_FAILED);
    EXPECT_EQ(task->getErrorCode(), LK_CONTENTSTREAMING_STORAGE_SPACE_EXCEEDED);
}

TEST_F(ContentStreamingOverTheLobby, TheCopyMetadataTaskCarriesTheFirstCopyPart) {
    const lkTag tag(5, 6);
    const uint8_t meta[2] = {0xEE, 0xFF};
    lkFileMetaData result;
    ASSERT_TRUE(streaming->initUpload(9, nullptr, nullptr, 0, "copy.bin", 2, meta, 2, 1, &tag, &result, nullptr,
                                      false, false));
    // No copy is run here, so the first result is filled in by hand with what the metadata task
    // needs: the server's name and index and the size.
    lkPreCopyResult* copies = streaming->getCopyResults();
    std::strcpy(copies[0].m_source.m_serverFileName, "srv0");
    copies[0].m_source.m_serverIndex = 4;
    copies[0].m_fileSize = 321;
    lkReference<lkRemoteTask> task = streaming->createCopyMetaDataTask();
    ASSERT_TRUE(task);
    EXPECT_EQ(task->getStatus(), LK_PENDING);
    Wire expected = U16(U16(Wire().raw({50}).u8(16).str("copy.bin"), 9), 4);
    expected.str("srv0").u32(321);
    expected = U16(expected, 2);
    expected.u32(0).blob({0xEE, 0xFF}).append(ArrayHeader(10, 2, 8)).le(5, 8).le(6, 8).raw({1, 0}).u64(0).raw({0});
    EXPECT_EQ(NextRequest(), expected.bytes);
    FileFields f;
    // The task completes when the reply is handled; no update() of the streaming client is needed
    // for it.
    Answer(Reply(25, 1, FileRecord(f)));
    EXPECT_EQ(task->getStatus(), LK_DONE);
    EXPECT_EQ(result.m_fileId, f.fileId);
}

// ---- live downloads ----

// Parts p0..p9 of a live stream; listed parts fail with a 404 and a body.
struct LiveServer {
    LiveServer()
        : http([this](const HttpRequest& r) {
              std::lock_guard<std::mutex> lock(mutex);
              // Each failure uses up one of the count, so a part fails the given number of times
              // and then succeeds. The lock is needed because fail() runs on the test's thread.
              if (failing.count(r.path) && failing[r.path] > 0) {
                  --failing[r.path];
                  return HttpAnswer{404, "not here"};
              }
              // The path is part of the body, so the collected bytes show which parts arrived and
              // in what order.
              return HttpAnswer{200, "data" + r.path};
          }) {}
    std::vector<std::string> urls(int first, int count) {
        std::vector<std::string> out;
        for (int i = first; i < first + count; ++i) out.push_back(http.url("/p" + std::to_string(i)));
        return out;
    }
    void fail(const std::string& path, int times) {
        std::lock_guard<std::mutex> lock(mutex);
        failing[path] = times;
    }
    std::vector<std::string> paths() {
        std::vector<std::string> out;
        for (const HttpRequest& r : http.requests()) out.push_back(r.path);
        return out;
    }
    std::mutex mutex;
    std::map<std::string, int> failing;
    // Declared last, so it is destroyed first: its thread is joined before the mutex and the map
    // go that its handler uses.
    HttpServer http;
};

TEST_F(ContentStreamingOverTheLobby, ALiveDownloadAsksForItsPartURLsAndEndsAtTheFinalCount) {
    LiveServer parts;
    CollectingDownload sink;
    lkLiveStreamRecord live;
    live.m_fileId = 0x77;
    lkReference<lkRemoteTask> task = streaming->downloadLiveStream(&sink, &live, 2);
    ASSERT_EQ(task->getStatus(), LK_PENDING);
    EXPECT_EQ(NextRequest(), Bytes(Wire().raw({50}).u8(22).u64(0x77).u32(0x40000000).raw({5}).le(0, 2).raw({5})
                                       .le(10, 2).raw({0})));
    // Says that the stream has three parts in all and lists URLs for all of them, so the download
    // ends after p2 without asking the lobby again.
    Answer(Reply(30, 1, LiveRecord(0x77, 0, 3, 2, parts.urls(0, 3))));
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(task->getStatus(), LK_DONE);
    EXPECT_EQ(task->getNumResults(), 1u);
    EXPECT_EQ(parts.paths(), (std::vector<std::string>{"/p0", "/p1", "/p2"}));
    const std::vector<uint8_t> got = sink.taken();
    // The parts reach the caller joined together in order, with nothing in between.
    EXPECT_EQ(std::string(got.begin(), got.end()), "data/p0data/p1data/p2");
}

TEST_F(ContentStreamingOverTheLobby, AnErrorBodyOfALivePartNeverReachesTheCaller) {
    LiveServer parts;
    parts.fail("/p0", 1);
    CollectingDownload sink;
    lkLiveStreamRecord live;
    streaming->downloadLiveStream(&sink, &live, -1);
    NextRequest();
    // A final count of -1 means that the length is not known yet, so the stream cannot end by
    // counting its parts.
    Answer(Reply(31, 1, LiveRecord(1, 0, -1, 0, parts.urls(0, 2))));
    ASSERT_TRUE(RunToEnd());
    // Throttle period -1: the first failed part ends the stream as done.
    EXPECT_EQ(streaming->getState(), LK_CS_DONE);
    // p1 was listed too but is not asked for after the failure.
    EXPECT_EQ(parts.paths(), (std::vector<std::string>{"/p0"}));
    EXPECT_TRUE(sink.taken().empty());
}

TEST_F(ContentStreamingOverTheLobby, AFailedLivePartIsRetriedTwiceAfterTheThrottleWait) {
    LiveServer parts;
    // Three failures cover the first attempt and both retries.
    parts.fail("/p1", 3);
    CollectingDownload sink;
    lkLiveStreamRecord live;
    lkReference<lkRemoteTask> task = streaming->downloadLiveStream(&sink, &live, 1);
    NextRequest();
    Answer(Reply(32, 1, LiveRecord(1, 0, -1, 0, parts.urls(0, 3))));
    ASSERT_TRUE(RunUntil([this] { return streaming->getState() == LK_CS_THROTTLED; }));
    EXPECT_EQ(parts.paths(), (std::vector<std::string>{"/p0", "/p1"}));
    // Waits for its period before the retry.
    for (int i = 0; i < 20; ++i) streaming->update();
    EXPECT_EQ(streaming->getState(), LK_CS_THROTTLED);
    // The clock runs in microseconds: 1.1 s is just past the period of 1 s.
    lkPlatform::advanceClock(1100000);
    // Waits for the third request and for the throttled state together. The failure must have been
    // handled before the clock moves again, or the second wait would begin after the jump.
    ASSERT_TRUE(RunUntil([&] { return parts.http.count() == 3 && streaming->getState() == LK_CS_THROTTLED; }));
    lkPlatform::advanceClock(2100000);
    ASSERT_TRUE(RunToEnd());
    // The third failure in a row ends a stream of unknown length as done.
    EXPECT_EQ(streaming->getState(), LK_CS_DONE);
    EXPECT_EQ(task->getStatus(), LK_DONE);
    // p2 is listed but not fetched, since the stream ends at the part it could not get.
    EXPECT_EQ(parts.paths(), (std::vector<std::string>{"/p0", "/p1", "/p1", "/p1"}));
}

TEST_F(ContentStreamingOverTheLobby, ThrottlingPacesPartsFromWhereItBegan) {
    LiveServer parts;
    parts.fail("/p5", 1);
    // Only the record is local. The sink is the fixture's, because this test ends while p9 may
    // still be on its way.
    lkLiveStreamRecord live;
    streaming->downloadLiveStream(&keptSink, &live, 2);
    NextRequest();
    Answer(Reply(33, 1, LiveRecord(1, 0, -1, 0, parts.urls(0, 10))));
    // Parts 0 to 4 run back to back; part 5 fails and throttling begins.
    // Each step settles: the part asked for, then nothing more for a while.
    auto settle = [&](size_t count) {
        if (!RunUntil([&] { return parts.http.count() == count && streaming->getState() == LK_CS_THROTTLED; }))
            return false;
        // Thirty more rounds without moving the clock, to show that no further part is asked for
        // before its time.
        for (int i = 0; i < 30; ++i) {
            Pump();
            streaming->update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return parts.http.count() == count && streaming->getState() == LK_CS_THROTTLED;
    };
    // Six requests: p0 to p4, which succeeded, and p5, which failed.
    ASSERT_TRUE(settle(6));
    const char* steps[] = {"part 5 again after (5 - 5 + 1) x 2 s", "part 6 at 4 s", "part 7 at 6 s",
                           "part 8 at 8 s"};
    // A part is due at (part - 5 + 1) x 2 s after throttling began. Starting at 2.5 s and adding 2
    // s per step puts the clock half a second past each due time, at 2.5, 4.5, 6.5 and 8.5 s, so
    // each step releases exactly one part.
    lkPlatform::advanceClock(2500000);
    for (size_t step = 0; step < 4; ++step) {
        ASSERT_TRUE(settle(7 + step)) << steps[step];
        if (step < 3) lkPlatform::advanceClock(2000000);
    }
    lkPlatform::advanceClock(1000000);  // 9.5 s: part 9 waits for 10 s
    ASSERT_TRUE(settle(10));
    // 10.5 s is past the 10 s at which p9 is due, which makes the eleventh request.
    lkPlatform::advanceClock(1000000);
    ASSERT_TRUE(RunUntil([&] { return parts.http.count() == 11; }));
    EXPECT_EQ(parts.paths().back(), "/p9");
    // The seventh request repeats p5, so the part that failed is fetched again and not skipped.
    EXPECT_EQ(parts.paths()[6], "/p5");
}

// ---- batches ----

TEST_F(ContentStreamingOverTheLobby, ABatchStopsAtItsFailedItem) {
    FileServer files(20);
    CollectingDownload sinks[3];
    lkContentStreamingItem items[3];
    for (int i = 0; i < 3; ++i) {
        items[i].metaData.m_fileId = uint64_t(i + 1);
        items[i].interceptor = &sinks[i];
    }
    lkReference<lkRemoteTask> batch = streaming->startBatch(lkContentStreaming::BATCH_STREAM_A, items, 3);
    ASSERT_EQ(batch->getStatus(), LK_PENDING);
    // The item statuses seen in this test are 0 for not started, 2 for running, 1 for finished and
    // 4 for failed.
    EXPECT_EQ(items[0].status, 2u);
    EXPECT_EQ(NextRequest(), Bytes(Wire().raw({50}).u8(10).u64(1).u32(0x40000000).raw({0})));
    FileFields f;
    f.size = 20;
    f.url = files.http.url("/file");
    Answer(Reply(40, 1, FileRecord(f)));
    // The next item starts in the same update that finishes this one, which is why item 1 is
    // already running on the next line.
    ASSERT_TRUE(RunUntil([&] { return items[0].status == 1u; }));
    EXPECT_EQ(items[1].status, 2u);
    EXPECT_EQ(NextRequest(), Bytes(Wire().raw({50}).u8(10).u64(2).u32(0x40000000).raw({0})));
    f.url = files.http.url("/fail/2");
    Answer(Reply(41, 1, FileRecord(f)));
    // The batch kind goes back to 0 when no batch is running any more, whether it succeeded or
    // failed.
    ASSERT_TRUE(RunUntil([&] { return streaming->getBatchKind() == 0u; }));
    EXPECT_EQ(items[0].status, 1u);
    EXPECT_EQ(items[1].status, 4u);
    // The third item is left untouched: a failure ends the batch and gives it the failed item's
    // code.
    EXPECT_EQ(items[2].status, 0u);
    EXPECT_EQ(batch->getStatus(), LK_FAILED);
    EXPECT_EQ(batch->getErrorCode(), LK_CONTENTSTREAMING_HTTP_ERROR);
    EXPECT_EQ(sinks[0].taken().size(), 20u);
    EXPECT_TRUE(sinks[2].taken().empty());
}

TEST_F(ContentStreamingOverTheLobby, AStreamedBatchItemResumesFromItsTransferredBytes) {
    FileServer files(1000);
    CollectingDownload sink;
    lkContentStreamingItem item;
    item.metaData.m_fileId = 5;
    item.interceptor = &sink;
    // Half of the file's 1000 bytes count as already there, so the request starts at byte 500 and
    // the sink receives just the other 500.
    item.bytesTransferred = 500;
    lkReference<lkRemoteTask> batch = streaming->startBatch(lkContentStreaming::BATCH_STREAM_B, &item, 1);
    EXPECT_EQ(NextRequest(), Bytes(Wire().raw({50}).u8(9).u64(5).u32(0x40000000).raw({0})));
    FileFields f;
    f.url = files.http.url("/file");
    Answer(Reply(42, 1, FileRecord(f)));
    ASSERT_TRUE(RunUntil([&] { return streaming->getBatchKind() == 0u; }));
    EXPECT_EQ(batch->getStatus(), LK_DONE);
    EXPECT_EQ(item.status, 1u);
    ASSERT_EQ(files.http.count(), 1u);
    EXPECT_EQ(files.http.requests()[0].headers.at("range"), "bytes=500-");
    EXPECT_EQ(sink.taken().size(), 500u);
}

TEST_F(ContentStreamingOverTheLobby, BatchItemsThatCannotStart) {
    // An unknown kind fails the item and the batch at once.
    lkContentStreamingItem item;
    // The item is still marked as failed, so a caller who looks only at the items sees the error
    // too.
    lkReference<lkRemoteTask> batch = streaming->startBatch(7, &item, 1);
    EXPECT_EQ(batch->getStatus(), LK_FAILED);
    EXPECT_EQ(batch->getErrorCode(), LK_START_TASK_FAILED);
    EXPECT_EQ(item.status, 4u);
    EXPECT_EQ(streaming->getBatchKind(), 0u);
    // An empty list has no item to start.
    lkReference<lkRemoteTask> empty = streaming->startBatch(lkContentStreaming::BATCH_BY_ID, &item, 0);
    EXPECT_EQ(empty->getStatus(), LK_FAILED);
    EXPECT_EQ(empty->getErrorCode(), LK_START_TASK_FAILED);
}

TEST_F(ContentStreamingOverTheLobby, ABatchItemWhoseLocatingTaskEndsAtOnceFailsTheBatch) {
    // A finished transfer leaves the state DONE behind it.
    FileServer files(4);
    std::vector<uint8_t> buffer(16);
    // Run just to leave DONE behind. A batch that went by the state alone could take this for the
    // success of its own first item.
    streaming->downloadFileByID(1, buffer.data(), 16, 0, 0);
    NextRequest();
    Answer(Reply(43, 1, Wire().str(files.http.url("/file")).u32(4)));
    ASSERT_TRUE(RunToEnd());
    ASSERT_EQ(streaming->getState(), LK_CS_DONE);

    // Without a connection the next item's locating task fails at once.
    connection->disconnect();
    lkContentStreamingItem items[2];
    items[0].buffer = buffer.data();
    items[0].capacity = 16;
    lkReference<lkRemoteTask> batch = streaming->startBatch(lkContentStreaming::BATCH_BY_ID, items, 2);
    // A single update has to notice that the item's task has already failed, mark the item and end
    // the batch without starting the second one.
    streaming->update();
    EXPECT_EQ(items[0].status, 4u);
    EXPECT_EQ(items[1].status, 0u);
    EXPECT_EQ(batch->getStatus(), LK_FAILED);
    EXPECT_EQ(streaming->getBatchKind(), 0u);
}

}  // namespace
