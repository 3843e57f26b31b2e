/*
 * Drives streamed content from request to delivered bytes, against a local server and a cache
 * device in the temporary folder. A test queues a path, a fetch thread gets the bytes from cache
 * or server, and Pump on the test's own thread brings the request to its finished state. System
 * and cache are shared and reference counted, so each pointer taken from SS is handed back. The
 * later tests leave the fixture aside and look at single parts under strain: the HTTP client short
 * of memory, a system without its thread, and bandwidth figures read during writes.
 */
#include "storage/cache/cache_device.h"
#include "storage/stream/streamed_content.h"
#include "tests/storage2/nginx_server.h"
#include "tests/storage2/storage_fixture.h"
#include "tests/storage/huge_allocation.h"
#include "tests/core/no_new_threads.h"

#include <atomic>
#include <optional>
#include <thread>

namespace {

// Records what the cache asks for and refuses it. The hit and miss counts the tests read are
// inherited from the base.
class CPolicy final : public CStreamCachePolicy {
public:
    explicit CPolicy(CCacheStorageDevice* d) : device(d) {}
    bool MakeRoom(u64 bytes) override {
        ++roomAsked;
        lastRoom = bytes;
        // Refusing means nothing is evicted, so a file that does not fit has to be delivered
        // without being cached.
        return false;
    }
    CCacheStorageDevice* GetStorageDevice() override { return device; }
    CCacheStorageDevice* device;
    int roomAsked = 0;
    u64 lastRoom = 0;
};

class StreamTest : public StorageTest {
protected:
    void SetUp() override {
        StorageTest::SetUp();
        ASSERT_TRUE(server.Running());
        CacheDeviceDesc d;
        // The 4096 is the room the tests count on: a 1000-byte chunk fits, a 5000-byte file does
        // not.
        CacheDeviceDesc::Init(d, "streamcache", nullptr, 0, 4096, 0);
        ASSERT_EQ(fsm.MountCache("/streamcache", d, 0, &cacheId), 0u);
        device = fsm.FindById(cacheId);
        policy = std::make_unique<CPolicy>(device.Get());
        ASSERT_TRUE(SS::CreateSystem(nullptr, nullptr, nullptr));
        SS::SetServerBase(server.Base().c_str());
        CStreamCache* cache = SS::GetStreamCache();
        // The cache gets a bare pointer; the fixture keeps ownership, so the policy must live
        // until Shutdown.
        cache->SetPolicy(policy.get());
        SS::ReleaseStreamCache(cache);
    }
    void TearDown() override {
        // Shutdown comes first, while the policy, device, server and folder that the system works
        // with still exist. It also runs after a test that has already shut the system down
        // itself.
        SS::Shutdown();
        StorageTest::TearDown();
    }
    // Frames until the request is finished.
    static void PumpUntil(const Pointer<CStreamRequest>& r) {
        // Gives up after 1000 rounds of 2 ms, roughly two seconds, without reporting a failure.
        // Callers therefore check the request's state afterwards.
        for (int i = 0; i < 1000 && !r->IsFinished(); ++i) {
            SS::Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // Uses the folder of the base fixture, which is constructed before this member. Being declared
    // first here, the server is also the last of these members to go.
    NginxServer server{dir.Path() / "nginx"};
    u32 cacheId = 0;
    Pointer<CCacheStorageDevice> device;
    std::unique_ptr<CPolicy> policy;
};

}  // namespace

// The cases run in order and depend on it: the first fills the cache that the second must hit.
TEST_F(StreamTest, SecondRequestIsACacheHitAndCountsAreKept) {
    server.Put("songs/a/chunk0.bin", std::string(1000, 'c'));
    CStreamedContentSystem* system = SS::GetSystem();
    ASSERT_NE(system, nullptr);
    struct Case {
        const char* name;
        const char* path;
        u32 status;
        bool hit;
    } cases[] = {
        {"miss fetches", "songs/a/chunk0.bin", FILE_OK, false},
        {"hit from the cache", "songs/a/chunk0.bin", FILE_OK, true},
        {"missing file", "songs/a/none.bin", FILE_NOT_OPENED, false},
    };
    for (const Case& c : cases) {
        Pointer<CStreamRequest> r;
        // A return of 1 means the request was accepted; a refused path gives 0 and no request
        // object.
        ASSERT_EQ(StreamedContent::RequestFile(system, c.path, r), 1u) << c.name;
        PumpUntil(r);
        ASSERT_TRUE(r->IsFinished()) << c.name;
        EXPECT_EQ(r->GetStatus(), c.status) << c.name;
        EXPECT_EQ(r->WasHit(), c.hit) << c.name;
        if (c.status == FILE_OK) {
            EXPECT_EQ(std::string(r->GetData().begin(), r->GetData().end()), std::string(1000, 'c'));
        }
    }
    EXPECT_EQ(policy->hits, 1u);
    // The file the server lacks counts as a miss too, so three requests give one hit and two
    // misses.
    EXPECT_EQ(policy->misses, 2u);
    EXPECT_EQ(system->GetActiveCount(), 0u);
    CStreamCache* cache = SS::GetStreamCache();
    std::vector<std::string> entries;
    cache->Enumerate([&](const char* p) { entries.push_back(p); });
    // The failed fetch must leave no entry behind.
    EXPECT_EQ(entries, (std::vector<std::string>{"songs/a/chunk0.bin"}));
    // Only the first request downloaded a body. Neither the hit nor the failed fetch adds a
    // bandwidth sample.
    EXPECT_EQ(cache->GetSampleCount(), 1u);
    EXPECT_GT(cache->averageDownload, 0.0f);
    EXPECT_EQ(cache->estimatedBandwidth, cache->averageDownload);
    SS::ReleaseStreamCache(cache);
    EXPECT_EQ(device->GetUsed(), 1000u);

    // Too big for the device: the policy is asked for room, the file still arrives.
    server.Put("songs/big.bin", std::string(5000, 'b'));
    Pointer<CStreamRequest> big;
    ASSERT_EQ(system->RequestFile("songs/big.bin", big), 1u);
    PumpUntil(big);
    EXPECT_EQ(big->GetStatus(), u32(FILE_OK));
    EXPECT_EQ(policy->roomAsked, 1);
    // The policy is told the size of the whole file, not just the 1904 bytes by which 1000 + 5000
    // exceeds 4096.
    EXPECT_EQ(policy->lastRoom, 5000u);
    EXPECT_EQ(device->GetUsed(), 1000u);  // nothing half-written stays
    cache = SS::GetStreamCache();
    EXPECT_FALSE(cache->Has("songs/big.bin"));  // never a hit for a file that is not there
    SS::ReleaseStreamCache(cache);
    SS::ReleaseSystem(system);
}

// A file the cache no longer lists is fetched afresh, not read from what the
// device still holds of it.
TEST_F(StreamTest, AFileTheCacheDroppedIsFetchedAgain) {
    server.Put("songs/a/chunk0.bin", std::string(1000, 'o'));
    CStreamedContentSystem* system = SS::GetSystem();
    ASSERT_NE(system, nullptr);
    Pointer<CStreamRequest> first;
    ASSERT_EQ(system->RequestFile("songs/a/chunk0.bin", first), 1u);
    PumpUntil(first);
    ASSERT_EQ(first->GetStatus(), u32(FILE_OK));
    CStreamCache* cache = SS::GetStreamCache();
    ASSERT_TRUE(cache->Has("songs/a/chunk0.bin"));
    cache->RemoveEntry("songs/a/chunk0.bin");
    SS::ReleaseStreamCache(cache);
    // The server now holds different bytes of the same length, so only the content can tell a
    // fresh fetch from a read of the old copy.
    server.Put("songs/a/chunk0.bin", std::string(1000, 'n'));
    Pointer<CStreamRequest> again;
    ASSERT_EQ(system->RequestFile("songs/a/chunk0.bin", again), 1u);
    PumpUntil(again);
    ASSERT_EQ(again->GetStatus(), u32(FILE_OK));
    EXPECT_FALSE(again->WasHit());
    EXPECT_EQ(std::string(again->GetData().begin(), again->GetData().end()), std::string(1000, 'n'));
    SS::ReleaseSystem(system);
}

// A cached file grown past what memory holds (here a sparse one) is no hit:
// the file is fetched again, and the fetch thread goes on.
TEST_F(StreamTest, ACachedFileTooLargeToHoldIsFetchedAgain) {
    // The test needs an allocation of 2^40 bytes to fail; where it succeeds, the case cannot be
    // produced.
    if (!HugeAllocationFails(size_t(1) << 40)) GTEST_SKIP() << "this machine hands out such a buffer";
    server.Put("songs/a/chunk0.bin", std::string(1000, 'c'));
    CStreamedContentSystem* system = SS::GetSystem();
    ASSERT_NE(system, nullptr);
    Pointer<CStreamRequest> first;
    ASSERT_EQ(system->RequestFile("songs/a/chunk0.bin", first), 1u);
    PumpUntil(first);
    ASSERT_EQ(first->GetStatus(), u32(FILE_OK));
    const std::filesystem::path cached = std::filesystem::path(device->GetFolder()) / "songs/a/chunk0.bin";
    ASSERT_TRUE(std::filesystem::exists(cached));
    // Grows the file behind the cache's back: its entry stays listed, so the next request finds it
    // and fails only when it tries to hold the content.
    std::filesystem::resize_file(cached, u64(1) << 40);

    Pointer<CStreamRequest> again;
    ASSERT_EQ(system->RequestFile("songs/a/chunk0.bin", again), 1u);
    PumpUntil(again);
    ASSERT_TRUE(again->IsFinished());
    EXPECT_EQ(again->GetStatus(), u32(FILE_OK));
    EXPECT_FALSE(again->WasHit());
    // Compared inside EXPECT_TRUE so that a failure does not print both buffers.
    EXPECT_TRUE(std::string(again->GetData().begin(), again->GetData().end()) == std::string(1000, 'c'));
    EXPECT_EQ(policy->hits, 0u);
    // The unreadable cached copy is counted as a miss, not as a hit that failed later.
    EXPECT_EQ(policy->misses, 2u);
    SS::ReleaseSystem(system);
}

TEST_F(StreamTest, CancelledRequestsLeaveTheTableAndRefusedPaths) {
    server.Put("slow/x.bin", std::string(64 * 1024, 's'));
    CStreamedContentSystem* system = SS::GetSystem();
    Pointer<CStreamRequest> r;
    ASSERT_EQ(system->RequestFile("slow/x.bin", r), 1u);
    EXPECT_EQ(system->GetActiveCount(), 1u);
    // Gives the fetch thread time to take up the request, so that the cancel can meet work under
    // way and not just a queued entry.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    SS::CancelRequest(system, r.Get());
    EXPECT_EQ(system->GetActiveCount(), 0u);
    SS::CancelRequest(system, r.Get());  // not in the table: ignored
    // Pumps on for a while so that a late result from the fetch thread would have its chance to
    // complete the cancelled request.
    for (int i = 0; i < 50; ++i) {
        SS::Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // A cancelled request does not become finished, so a loop that waits on IsFinished alone would
    // not end for it.
    EXPECT_FALSE(r->IsFinished());
    EXPECT_EQ(r->GetStatus(), u32(FILE_CANCELLED));
    // Covers steps to a parent folder, also in mid-path, the empty path, a query mark and a
    // control character. Each is turned down before a request exists, so b stays null.
    for (const char* bad : {"../x", "a/../../b", "", "a?b", "a\x01"}) {
        Pointer<CStreamRequest> b;
        EXPECT_EQ(system->RequestFile(bad, b), 0u) << bad;
        EXPECT_FALSE(b);
    }
    SS::ReleaseSystem(system);
}

// The server says how much comes: a body past the system's limit fails the
// request instead of growing in memory for as long as the server sends,
// whether its length was announced or the body just goes on.
TEST_F(StreamTest, AFilePastTheLimitFailsAndNothingOfItIsKept) {
    constexpr u64 kLimit = 4096;
    const std::string body(8 * kLimit, 'o');
    // With no Content-Length the body ends when the connection closes, so its size is known only
    // by counting what arrives. Here that is 32768 bytes against a limit of 4096.
    ShortBodyPeer endless("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body);
    ShortBodyPeer endlessAtLimit("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body.substr(0, kLimit));
    server.Put("songs/at.bin", std::string(kLimit, 'a'));
    // 4097 bytes: together with the file of exactly 4096 this pins the limit as inclusive.
    server.Put("songs/over.bin", std::string(kLimit + 1, 'o'));
    struct Case {
        const char* what;
        std::string base;
        const char* path;
        u32 status;
        u64 size;
    };
    const Case cases[] = {
        {"announced, at the limit", server.Base(), "songs/at.bin", FILE_OK, kLimit},
        {"announced, one byte over", server.Base(), "songs/over.bin", FILE_READ_FAILED, 0},
        {"unannounced, at the limit", endlessAtLimit.Base(), "songs/until-close-at.bin", FILE_OK, kLimit},
        {"unannounced, over", endless.Base(), "songs/until-close.bin", FILE_READ_FAILED, 0},
    };
    CStreamedContentSystem* system = SS::GetSystem();
    system->SetMaxFileBytes(kLimit);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The base is switched between requests, each of which is finished before the next case
        // changes it.
        SS::SetServerBase(c.base.c_str());
        Pointer<CStreamRequest> r;
        ASSERT_EQ(system->RequestFile(c.path, r), 1u);
        PumpUntil(r);
        ASSERT_TRUE(r->IsFinished());
        EXPECT_EQ(r->GetStatus(), c.status);
        // A failed request hands out no partial data: its size is 0, not the 4096 bytes that were
        // still allowed.
        EXPECT_EQ(r->GetData().size(), c.size);
        CStreamCache* cache = SS::GetStreamCache();
        if (c.status != FILE_OK) {
            EXPECT_FALSE(cache->Has(c.path)) << "nothing of a cut file is cached";
        }
        SS::ReleaseStreamCache(cache);
    }
    SS::ReleaseSystem(system);
}

TEST_F(StreamTest, ChunksLinkIntoTheirSourceInPositionOrder) {
    CStreamedContentSystem* system = SS::GetSystem();
    CStreamCache* cache = SS::GetStreamCache();
    // Entries are put in by hand, so linking is tested without any download.
    for (const char* k : {"src", "c1", "c2", "c3"}) cache->AddEntry(k, 1);
    // Linked in the order 20, 10, 30, so that the sorted result cannot come from insertion order.
    SS::LinkStreamChunk(system, "src", "c2", 20);
    SS::LinkStreamChunk(system, "src", "c1", 10);
    SS::LinkStreamChunk(system, "src", "c3", 30);
    SS::LinkStreamChunk(system, "src", "nope", 5);  // no such entry: nothing
    SS::LinkStreamChunk(system, "src", "c1", 10);   // a second link of c1
    // Reads the chain anew on each call, keeping only the keys in the order the cache stores them.
    auto chain = [&] {
        std::vector<std::string> v;
        for (auto& [pos, key] : cache->Entries()["src"].chain) v.push_back(key);
        return v;
    };
    EXPECT_EQ(chain(), (std::vector<std::string>{"c1", "c2", "c3"}));
    // The repeated link at position 10 raised the count to 2 but did not list c1 twice.
    EXPECT_EQ(cache->Entries()["c1"].linkCount, 2u);
    SS::UnlinkStreamChunk(system, "c2");
    EXPECT_EQ(chain(), (std::vector<std::string>{"c1", "c3"}));
    SS::UnlinkStreamChunk(system, "c1");
    EXPECT_EQ(chain(), (std::vector<std::string>{"c1", "c3"}));  // one link left
    // Second unlink for the two links: the count goes from 1 to 0, and only now does c1 leave the
    // chain.
    SS::UnlinkStreamChunk(system, "c1");
    EXPECT_EQ(chain(), (std::vector<std::string>{"c3"}));
    SS::UnlinkStreamChunk(system, "c1");  // not linked: nothing
    // The extra unlink must not take the unsigned count below zero.
    EXPECT_EQ(cache->Entries()["c1"].linkCount, 0u);
    SS::ReleaseStreamCache(cache);
    SS::ReleaseSystem(system);
}

// The fetch thread records each fetched file in the cache while the game
// links chunks: both change the one entry map.
TEST_F(StreamTest, ChunksLinkWhileTheFetchThreadRecordsFiles) {
    constexpr int kFiles = 24;
    for (int i = 0; i < kFiles; ++i) server.Put("songs/f" + std::to_string(i) + ".bin", std::string(64, 'f'));
    CStreamedContentSystem* system = SS::GetSystem();
    // Held for the whole test, since the links and the final checks need the same cache that the
    // fetch thread writes to.
    CStreamCache* cache = SS::GetStreamCache();
    for (const char* k : {"src", "c1"}) cache->AddEntry(k, 1);
    std::vector<Pointer<CStreamRequest>> requests;
    for (int i = 0; i < kFiles; ++i) {
        Pointer<CStreamRequest> r;
        ASSERT_EQ(system->RequestFile(("songs/f" + std::to_string(i) + ".bin").c_str(), r), 1u);
        requests.push_back(r);
    }
    // Looks at the status without pumping: it leaves FILE_PENDING through the fetch thread's work
    // alone, so the loop below can spend its time on links.
    auto allFetched = [&] {
        for (const auto& r : requests)
            if (r->GetStatus() == FILE_PENDING) return false;
        return true;
    };
    // Keeps changing the map while downloads are recorded. The round limit ends the loop even if a
    // fetch hangs, and PumpUntil then gives the rest more time.
    for (int round = 0; round < 20000 && !allFetched(); ++round) {
        SS::LinkStreamChunk(system, "src", "c1", 10);
        SS::UnlinkStreamChunk(system, "c1");
    }
    for (const auto& r : requests) PumpUntil(r);
    for (const auto& r : requests) EXPECT_EQ(r->GetStatus(), u32(FILE_OK)) << r->GetPath();
    for (int i = 0; i < kFiles; ++i) EXPECT_TRUE(cache->Has(("songs/f" + std::to_string(i) + ".bin").c_str())) << i;
    // Every round pairs one link with one unlink, so whatever the number of rounds, an empty chain
    // and a zero count must remain. Anything else means a lost update.
    EXPECT_TRUE(cache->Entries()["src"].chain.empty());
    EXPECT_EQ(cache->Entries()["c1"].linkCount, 0u);
    SS::ReleaseStreamCache(cache);
    SS::ReleaseSystem(system);
}

TEST_F(StreamTest, StreamedDataMountServesFilesAndTheLastCacheReleaseResets) {
    server.Put("audio/song.ogg", "OggS....");
    SSSettings s;
    SSSettings::Init(s);
    // Ties the mount to the fixture's cache device, by the id that MountCache gave.
    SSSettings::SetCacheMountId(s, cacheId);
    SSSettings::SetBaseUrl(s, server.Base().c_str());
    u32 id = 0;
    ASSERT_EQ(SS::MountStreamedData(&fsm, "/streamed", s, 0, &id), 0u);
    Pointer<IFileHandle> h;
    fsm.ResolveOpen(0, h, "/streamed/audio/song.ogg", 0);
    ASSERT_TRUE(h);
    char buffer[16] = {};
    Pointer<IFileRequest> r;
    // Asks for 16 bytes of an 8-byte file: the read succeeds short, and the zeroed rest of the
    // buffer ends the string compared below.
    h->Read(r, SFileBuffer{buffer, sizeof buffer}, 0, 0, sizeof buffer);
    r->Wait();
    EXPECT_EQ(r->GetTransferred(), 8u);
    EXPECT_EQ(std::string(buffer), "OggS....");
    Pointer<IFileHandle> missing;
    fsm.ResolveOpen(0, missing, "/streamed/audio/none.ogg", 0);
    // A file the server lacks already fails at opening, with a null handle and not with a later
    // read error.
    EXPECT_FALSE(missing);
    SS::Pump();

    CStreamCache* cache = SS::GetStreamCache();
    EXPECT_TRUE(cache->Has("audio/song.ogg"));
    // From here the test owns two references, one from GetStreamCache and this one. The release
    // below leaves one, which keeps the cache alive when Shutdown drops the system's own.
    cache->AddRef();  // hold it past shutdown
    SS::ReleaseStreamCache(cache);
    SS::Shutdown();
    EXPECT_EQ(SS::GetSystem(), nullptr);
    EXPECT_EQ(SS::GetStreamCache(), nullptr);
    EXPECT_TRUE(cache->Has("audio/song.ogg"));  // still referenced
    // Up to two and back to one: a release that is not the last must leave the entries alone.
    cache->AddRef();
    SS::ReleaseStreamCache(cache);
    EXPECT_TRUE(cache->Has("audio/song.ogg"));
    // The last release empties it before freeing it; nothing to observe after.
    SS::ReleaseStreamCache(cache);
}

#include "storage/stream/http_client.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

// A body larger than the memory left: growing the buffer fails inside the
// transfer library's write callback. The get runs in a child whose address
// space is capped a little above what it already uses.
TEST(HttpClientMemory, ABodyNoMemoryHoldsFailsTheGet) {
#if defined(HUGE_ALLOCATION_SANITIZED)
    GTEST_SKIP() << "the sanitizers' shadow memory does not live under an address-space cap";
#else
    const size_t size = size_t(192) << 20;
    // Built before the fork, so the memory for this body is already part of what the child
    // measures as its own use.
    ShortBodyPeer peer("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n" +
                       std::string(size, 'x'));
    const std::string url = peer.Base() + "big.bin";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        long pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        // The first number in statm is the total program size in pages. Adding 64 MiB to it leaves
        // far less than the 192 MiB body needs, yet enough for the client's ordinary work.
        const rlim_t cap = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(64) << 20);
        const rlimit limit{cap, cap};
        // Exit codes tell the parent what happened: 3 for no cap, 4 for an exception that escaped,
        // 2 for a wrong result and 0 for the expected failure.
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
        // The child never returns into the test runner.
        try {
            SHttpResult out;
            HttpClient::Get(url, 20000, nullptr, out);
            // Success here is a get that reports itself incomplete and keeps no part of the body.
            // _exit skips the exit handlers and buffers inherited from the parent.
            _exit(!out.complete && out.body.empty() ? 0 : 2);
        } catch (...) {
            _exit(4);
        }
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Checked before the exit code, which has a meaning only if the child ended by itself; an
    // uncaught failure in the callback could abort it.
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_NE(WEXITSTATUS(status), 4) << "what the write callback threw came out of the get";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the get reports a body that did not arrive";
#endif
}

// A system whose fetch thread the system could not make refuses requests
// (nothing would fetch them) and shuts down without a thread to join.
TEST(StreamWithoutItsThread, RefusesRequestsAndShutsDown) {
    // Held in an optional so that it can be constructed inside the block below and still be used
    // and destroyed after it.
    std::optional<CStreamedContentSystem> system;
    {
        // Blocks thread creation only while the constructor runs; the rest of the test proceeds
        // under normal conditions.
        const CNoNewThreads noThreads;
        system.emplace(nullptr, nullptr);
    }
    Pointer<CStreamRequest> r;
    EXPECT_EQ(system->RequestFile("songs/a.bin", r), 0u);
    EXPECT_FALSE(r);
    EXPECT_EQ(system->GetActiveCount(), 0u);
    // Stop and then the destructor: both must cope with a thread that was never started.
    system->Stop();
    system.reset();
}

// The download thread adds samples while the game thread reads the figures:
// each read is one sample's set, never half of one.
TEST(StreamCacheBandwidth, FiguresReadBesideTheDownloadThreadAreOneSet) {
    Pointer<CStreamCache> cache(new CStreamCache());
    std::atomic<bool> done{false};
    std::thread downloads([&] {
        // Sizes grow from 1000 to 2000000 while the second argument cycles through 1 to 7, so the
        // figures keep changing and a mixed set would show.
        for (u32 i = 1; i <= 2000; ++i) cache->AddSample(u64(i) * 1000, 1.0 + (i % 7));
        done.store(true);
    });
    u32 reads = 0;
    // The second condition forces at least one read even if the writer is done before the loop
    // begins.
    while (!done.load() || reads == 0) {
        const CStreamCache::SBandwidth figures = cache->GetBandwidth();
        // Holds after any number of samples, including none, so the reader needs no knowledge of
        // how far the writer is.
        EXPECT_EQ(figures.estimated, figures.averageDownload);
        EXPECT_GE(figures.confidence, 0.0f);
        EXPECT_LE(figures.confidence, 1.0f);
        ++reads;
    }
    // After the join all 2000 samples are in, so the last figures no longer depend on timing.
    downloads.join();
    const CStreamCache::SBandwidth last = cache->GetBandwidth();
    EXPECT_GT(last.estimated, 0.0f);
    // The count stops at kSamples although more were added.
    EXPECT_EQ(cache->GetSampleCount(), CStreamCache::kSamples);
}
