#include "storage/download/download_queue.h"
#include "tests/storage2/nginx_server.h"
#include "tests/storage2/temp_dir.h"
#include "tests/storage/huge_allocation.h"
#include "tests/core/no_new_threads.h"

#include <map>
#include <optional>

namespace {

struct SCompletion {
    int calls = 0;
    u32 result = ~0u;
    std::string data;
    u8 validator[kDownloadValidatorSize] = {};
    std::thread::id thread;
    void Done(u32 r, const SDownloadData& d, const u8* v) {
        ++calls;
        result = r;
        data.assign(reinterpret_cast<const char*>(d.pData), size_t(d.uSize));
        EXPECT_EQ(d.pData[d.uSize], 0);  // texts end with a zero byte
        std::memcpy(validator, v, kDownloadValidatorSize);
        thread = std::this_thread::get_id();
    }
};

class DownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.Running());
        SDownloadSettings s;
        s.baseUrl = server.Base();
        s.timeoutMs = 1500;
        queue.Configure(s);
    }
    // Frames of the game loop until every request is reported.
    void Pump(CFileDownloadQueue& q) {
        for (int i = 0; i < 1000 && q.GetLiveCount() > 0; ++i) {
            q.Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        q.Update();
    }
    TempDir dir;
    NginxServer server{dir.Path() / "nginx"};
    FilteredFileDownloadQueue queue;
};

}  // namespace

TEST_F(DownloadTest, ResultsAgainstTheServer) {
    server.Put("live/news.xml", "<News/>");
    server.Put("slow/big.bin", std::string(64 * 1024, 'x'));
    queue.SetLiveCategory(CFixedString<128>("live"));
    struct Case {
        const char* name;
        const char* path;
        u32 category;
        u32 result;
        u32 state;
        const char* data;
    } cases[] = {
        {"new data", "news.xml", FilteredFileDownloadQueue::CATEGORY_LIVE, DOWNLOAD_NEW_DATA, DOWNLOAD_DONE,
         "<News/>"},
        {"not found", "missing.xml", 0, DOWNLOAD_NOT_FOUND, DOWNLOAD_FAILED, ""},
        {"server error", "error/any.xml", 0, DOWNLOAD_SERVER_ERROR, DOWNLOAD_FAILED, ""},
        {"slow server", "slow/big.bin", 0, DOWNLOAD_TIMED_OUT, DOWNLOAD_FAILED, ""},
    };
    std::vector<std::unique_ptr<CFileDownloadRequest>> requests;
    std::vector<SCompletion> done(std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        auto r = std::make_unique<CFileDownloadRequest>();
        r->tPath.Assign(cases[i].path);
        r->uCategory = cases[i].category;
        r->tCompletion = DownloadCompletion(&done[i], &SCompletion::Done);
        ASSERT_TRUE(queue.Enqueue(r.get())) << cases[i].name;
        EXPECT_EQ(r->uState.load(), u32(DOWNLOAD_LIVE));
        requests.push_back(std::move(r));
    }
    Pump(queue);
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(done[i].calls, 1) << cases[i].name;
        EXPECT_EQ(done[i].result, cases[i].result) << cases[i].name;
        EXPECT_EQ(requests[i]->uState.load(), cases[i].state) << cases[i].name;
        EXPECT_EQ(done[i].data, cases[i].data) << cases[i].name;
        EXPECT_EQ(done[i].thread, std::this_thread::get_id()) << cases[i].name;  // on the game loop
    }
    // The validator of the first makes the next fetch conditional.
    CFileDownloadRequest again;
    again.tPath.Assign("news.xml");
    again.uCategory = FilteredFileDownloadQueue::CATEGORY_LIVE;
    std::memcpy(again.aValidator, done[0].validator, kDownloadValidatorSize);
    SCompletion c;
    again.tCompletion = DownloadCompletion(&c, &SCompletion::Done);
    ASSERT_TRUE(queue.Enqueue(&again));
    Pump(queue);
    EXPECT_EQ(c.calls, 1);
    EXPECT_EQ(c.result, u32(DOWNLOAD_NOT_MODIFIED));
    EXPECT_EQ(again.uState.load(), u32(DOWNLOAD_DONE));
}

TEST_F(DownloadTest, ABodyCutShortIsAFailure) {
    ShortBodyPeer peer;
    SDownloadSettings s;
    s.baseUrl = peer.Base();
    queue.Configure(s);
    CFileDownloadRequest r;
    r.tPath.Assign("file.bin");
    SCompletion c;
    r.tCompletion = DownloadCompletion(&c, &SCompletion::Done);
    ASSERT_TRUE(queue.Enqueue(&r));
    Pump(queue);
    EXPECT_EQ(c.calls, 1);
    EXPECT_EQ(c.result, u32(DOWNLOAD_INCOMPLETE));
    EXPECT_EQ(r.uState.load(), u32(DOWNLOAD_FAILED));
    EXPECT_TRUE(c.data.empty());
}

TEST_F(DownloadTest, ABodyNoMemoryHoldsFailsItsRequestOnly) {
    // A length no buffer holds, under a size limit that allows it: making
    // room for it fails inside the transfer library's write callback.
    const u64 announced = u64(1) << 60;
    if (!HugeAllocationFails(size_t(announced))) GTEST_SKIP() << "this machine hands out the bytes";
    ShortBodyPeer peer("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(announced) + "\r\n\r\n0123456789");
    SDownloadSettings s;
    s.baseUrl = peer.Base();
    s.maxBytes = announced * 2;
    queue.Configure(s);
    CFileDownloadRequest r;
    r.tPath.Assign("file.bin");
    SCompletion c;
    r.tCompletion = DownloadCompletion(&c, &SCompletion::Done);
    ASSERT_TRUE(queue.Enqueue(&r));
    Pump(queue);
    EXPECT_EQ(c.calls, 1);
    EXPECT_EQ(c.result, u32(DOWNLOAD_INCOMPLETE)) << "the bytes that came were taken; the rest never came";
    EXPECT_EQ(r.uState.load(), u32(DOWNLOAD_FAILED));
    EXPECT_TRUE(c.data.empty());

    // The queue goes on with the next request.
    ShortBodyPeer whole("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nnews");
    s.baseUrl = whole.Base();
    queue.Configure(s);
    CFileDownloadRequest next;
    next.tPath.Assign("next.bin");
    SCompletion d;
    next.tCompletion = DownloadCompletion(&d, &SCompletion::Done);
    ASSERT_TRUE(queue.Enqueue(&next));
    Pump(queue);
    EXPECT_EQ(d.result, u32(DOWNLOAD_NEW_DATA));
    EXPECT_EQ(d.data, "news");
}

TEST_F(DownloadTest, DuplicatesAreDroppedAndCancelledRequestsNeverComplete) {
    server.Put("slow/big.bin", std::string(8 * 1024, 'x'));
    server.Put("a.txt", "A");
    CFileDownloadRequest slow, twin, other, queued;
    SCompletion cs, ct, co, cq;
    slow.tPath.Assign("slow/big.bin");
    slow.tCompletion = DownloadCompletion(&cs, &SCompletion::Done);
    twin.tPath.Assign("slow/big.bin");
    twin.tCompletion = DownloadCompletion(&ct, &SCompletion::Done);
    other.tPath.Assign("slow/big.bin");
    other.uTag = 2;  // another tag is another request
    other.tCompletion = DownloadCompletion(&co, &SCompletion::Done);
    queued.tPath.Assign("a.txt");
    queued.tCompletion = DownloadCompletion(&cq, &SCompletion::Done);
    ASSERT_TRUE(queue.Enqueue(&slow));
    EXPECT_FALSE(queue.Enqueue(&twin));
    EXPECT_FALSE(queue.Enqueue(&slow));
    ASSERT_TRUE(queue.Enqueue(&other));
    ASSERT_TRUE(queue.Enqueue(&queued));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the slow one is running
    queue.Cancel(&slow);
    queue.Cancel(&other);  // still queued
    Pump(queue);
    EXPECT_EQ(cs.calls, 0);
    EXPECT_EQ(ct.calls, 0);
    EXPECT_EQ(co.calls, 0);
    EXPECT_EQ(slow.uState.load(), u32(DOWNLOAD_CANCELLED));
    EXPECT_EQ(other.uState.load(), u32(DOWNLOAD_CANCELLED));
    EXPECT_EQ(cq.calls, 1);
    EXPECT_EQ(cq.data, "A");
    // Once reported, the same path may be fetched again.
    EXPECT_TRUE(queue.Enqueue(&queued));
    Pump(queue);
    EXPECT_EQ(cq.calls, 2);
}

// A running request cancelled (and perhaps freed at once by its owner) no
// longer counts as the path's download: a new request for the same path is
// taken and completes, and the cancelled one is not read to compare them.
TEST_F(DownloadTest, ARequestForThePathOfACancelledRunningOneIsTaken) {
    // Over a second at the slow folder's rate, so the first is still running
    // when it is cancelled.
    server.Put("slow/two.bin", std::string(2048, 'x'));
    SDownloadSettings s;
    s.baseUrl = server.Base();
    s.timeoutMs = 6000;
    queue.Configure(s);
    for (const bool freed : {false, true}) {
        SCOPED_TRACE(freed ? "freed once cancelled" : "kept once cancelled");
        auto running = std::make_unique<CFileDownloadRequest>();
        SCompletion cr, cn;
        running->tPath.Assign("slow/two.bin");
        running->tCompletion = DownloadCompletion(&cr, &SCompletion::Done);
        ASSERT_TRUE(queue.Enqueue(running.get()));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // it is running
        queue.Cancel(running.get());
        if (freed) running.reset();
        CFileDownloadRequest next;
        next.tPath.Assign("slow/two.bin");
        next.tCompletion = DownloadCompletion(&cn, &SCompletion::Done);
        EXPECT_TRUE(queue.Enqueue(&next));
        Pump(queue);
        EXPECT_EQ(cr.calls, 0);
        EXPECT_EQ(cn.calls, 1);
        EXPECT_EQ(cn.result, u32(DOWNLOAD_NEW_DATA));
        EXPECT_EQ(cn.data, std::string(2048, 'x'));
        queue.Cancel(&next);
    }
}

TEST_F(DownloadTest, PathsThatWouldLeaveTheBaseAreRefused) {
    struct Case {
        const char* path;
        u32 category;
        const char* url;  // null: refused
    } cases[] = {
        {"a/b c.xml", 0, "a/b%20c.xml"},
        {"songs/x.lie", FilteredFileDownloadQueue::CATEGORY_CONTENT, "cvncontent/songs/x.lie"},
        {"../etc/passwd", 0, nullptr},
        {"a/../../b", 0, nullptr},
        {"/abs", 0, nullptr},
        {"", 0, nullptr},
        {"a?x=1", 0, nullptr},
        {"a\nb", 0, nullptr},
        {"a//b", 0, nullptr},
        {"x", FilteredFileDownloadQueue::CATEGORY_USER_STORAGE, nullptr},  // no name set
    };
    queue.SetContentCategory(CFixedString<128>("cvncontent"));
    for (const Case& c : cases) {
        CFileDownloadRequest r;
        r.tPath.Assign(c.path);
        r.uCategory = c.category;
        std::string url;
        const bool ok = queue.MakeUrl(r, url);
        EXPECT_EQ(ok, c.url != nullptr) << c.path;
        if (ok && c.url) {
            EXPECT_EQ(url, server.Base() + c.url);
        }
        if (!c.url) {
            EXPECT_FALSE(queue.Enqueue(&r)) << c.path;
        }
    }
}

TEST_F(DownloadTest, ARunningRequestMayBeFreedOnceCancelled) {
    // The owner frees a request as soon as Cancel returns; the fetch still in
    // flight must not read it afterwards (the sanitizer run sees it if it does).
    server.Put("slow/big.bin", std::string(8 * 1024, 'x'));
    server.Put("a.txt", "A");
    auto slow = std::make_unique<CFileDownloadRequest>();
    SCompletion cs, cq;
    slow->tPath.Assign("slow/big.bin");
    slow->aValidator[0] = 1;  // a validator to copy back once the fetch ends
    slow->tCompletion = DownloadCompletion(&cs, &SCompletion::Done);
    CFileDownloadRequest queued;
    queued.tPath.Assign("a.txt");
    queued.tCompletion = DownloadCompletion(&cq, &SCompletion::Done);
    ASSERT_TRUE(queue.Enqueue(slow.get()));
    ASSERT_TRUE(queue.Enqueue(&queued));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the slow one is running
    queue.Cancel(slow.get());
    slow.reset();
    Pump(queue);
    EXPECT_EQ(cs.calls, 0);
    EXPECT_EQ(cq.calls, 1) << "the queue goes on after the cancelled fetch";
    EXPECT_EQ(cq.data, "A");
}

// A queue whose thread the system could not make (out of memory, say) fails
// each request at the next update, instead of holding it live for ever.
TEST_F(DownloadTest, AQueueWhoseThreadCannotBeMadeFailsItsRequests) {
    server.Put("file.bin", "content");
    std::optional<CFileDownloadQueue> lone;
    {
        const CNoNewThreads noThreads;
        lone.emplace();
    }
    SDownloadSettings s;
    s.baseUrl = server.Base();
    lone->Configure(s);
    CFileDownloadRequest r;
    r.tPath.Assign("file.bin");
    SCompletion c;
    r.tCompletion = DownloadCompletion(&c, &SCompletion::Done);
    ASSERT_TRUE(lone->Enqueue(&r));
    Pump(*lone);
    EXPECT_EQ(c.calls, 1);
    EXPECT_EQ(c.result, u32(DOWNLOAD_NETWORK_ERROR));
    EXPECT_EQ(r.uState.load(), u32(DOWNLOAD_FAILED));
    EXPECT_EQ(lone->GetLiveCount(), 0u);
    lone.reset();  // nothing to join
}
