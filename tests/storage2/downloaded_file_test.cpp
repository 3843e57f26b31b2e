// The write-to-disk job of a download entry, through the real file system
// manager into real files.
#include "storage/sql/database.h"
#include "tests/storage2/storage_fixture.h"

#include <chrono>
#include <csignal>
#include <sys/resource.h>
#include <thread>

namespace {

struct SCompletions {
    int calls = 0;
    bool failed = false;
    bool file = false;
    void Done(bool f, const Pointer<IFileHandle>& h) {
        ++calls;
        failed = f;
        file = bool(h);
    }
    CDownloadedFileWrite::Completion Delegate() { return CDownloadedFileWrite::Completion(this, &SCompletions::Done); }
};

class DownloadedFileTest : public StorageTest {
protected:
    // Frames until the job is idle again.
    void Run(CDownloadedFileWrite& job) {
        for (int i = 0; i < 5000 && job.GetState() != CDownloadedFileWrite::STATE_IDLE; ++i) {
            job.Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
};

TEST_F(DownloadedFileTest, WritesACopyAndCompletesOnceFromTheUpdate) {
    std::string body(100000, '\0');
    for (size_t i = 0; i < body.size(); ++i) body[i] = char(i * 7);
    const std::string expected = body;
    CDownloadedFileWrite job;
    SCompletions c;
    ASSERT_TRUE(CDatabase::WriteDownloadedFile(job, &fsm, "/channels.db", body.data(), body.size(), c.Delegate()));
    body.assign(body.size(), 'x');  // the job wrote its own copy
    EXPECT_EQ(c.calls, 0);          // only an update completes
    EXPECT_FALSE(CDatabase::WriteDownloadedFile(job, &fsm, "/other.db", "a", 1, c.Delegate()));  // busy
    Run(job);
    EXPECT_EQ(c.calls, 1);
    EXPECT_FALSE(c.failed);
    EXPECT_TRUE(c.file);
    EXPECT_EQ(Read("channels.db"), expected);
    job.Update();
    EXPECT_EQ(c.calls, 1);
    EXPECT_FALSE(std::filesystem::exists(dir.File("other.db")));
}

TEST_F(DownloadedFileTest, AWriteCutShortLeavesThePreviousDownloadWhole) {
    Write("channels.db", "previous download");
    // Files of this process may not grow past 4 KiB: the write stops part
    // way, after some of the new bytes reached the disk.
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    CDownloadedFileWrite job;
    SCompletions c;
    const std::string body(100000, 'n');
    const bool started = job.Start(&fsm, "/channels.db", body.data(), body.size(), c.Delegate());
    if (started) Run(job);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);
    ASSERT_TRUE(started);
    EXPECT_EQ(c.calls, 1);
    EXPECT_TRUE(c.failed);
    EXPECT_FALSE(c.file);
    EXPECT_EQ(Read("channels.db"), "previous download");
    for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
        EXPECT_EQ(e.path().filename(), "channels.db") << "nothing else is left beside it";

    // The next whole write replaces it.
    SCompletions next;
    ASSERT_TRUE(job.Start(&fsm, "/channels.db", body.data(), body.size(), next.Delegate()));
    Run(job);
    EXPECT_FALSE(next.failed);
    EXPECT_TRUE(next.file);
    EXPECT_EQ(Read("channels.db"), body);
}

TEST_F(DownloadedFileTest, FailuresAndResets) {
    struct Case {
        const char* name;
        const char* path;
        bool reset;
        int calls;
        bool failed;
    };
    const Case cases[] = {
        {"a folder in the way", "/taken/a.db", false, 1, true},
        {"missing folder", "/missing/folder/a.db", false, 1, true},
        {"reset before the update", "/b.db", true, 0, false},
    };
    Write("taken", "a file, not a folder");
    for (const Case& c : cases) {
        CDownloadedFileWrite job;
        SCompletions done;
        ASSERT_TRUE(job.Start(&fsm, c.path, "abc", 3, done.Delegate())) << c.name;
        if (c.reset) job.Reset();
        Run(job);
        EXPECT_EQ(done.calls, c.calls) << c.name;
        EXPECT_EQ(done.failed, c.failed) << c.name;
        EXPECT_FALSE(done.file) << c.name;
        EXPECT_EQ(job.GetState(), CDownloadedFileWrite::STATE_IDLE) << c.name;
    }
    CDownloadedFileWrite job;
    SCompletions done;
    EXPECT_FALSE(job.Start(nullptr, "/a.db", "a", 1, done.Delegate()));
    EXPECT_FALSE(job.Start(&fsm, "", "a", 1, done.Delegate()));
    EXPECT_FALSE(job.Start(&fsm, "/a.db", nullptr, 1, done.Delegate()));
    // An empty download is an empty file.
    ASSERT_TRUE(job.Start(&fsm, "/empty.db", nullptr, 0, done.Delegate()));
    Run(job);
    EXPECT_EQ(done.calls, 1);
    EXPECT_FALSE(done.failed);
    EXPECT_TRUE(std::filesystem::exists(dir.File("empty.db")));
    EXPECT_EQ(std::filesystem::file_size(dir.File("empty.db")), 0u);
}

TEST_F(DownloadedFileTest, AResetRequestLeavesTheRecordAsNewWhateverItWasDoing) {
    enum EStage { IDLE, WRITING, FINISHED };
    const struct {
        const char* name;
        EStage stage;
        int calls;
    } cases[] = {
        {"never started", IDLE, 0},
        {"writing", WRITING, 0},
        {"finished", FINISHED, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CDownloadedFileWrite job;
        SCompletions done;
        if (c.stage != IDLE)
            ASSERT_TRUE(CDatabase::WriteDownloadedFile(job, &fsm, "/first.db", "abc", 3, done.Delegate()));
        if (c.stage == FINISHED) Run(job);
        CDatabase::ResetRequest(job);
        EXPECT_EQ(job.GetState(), CDownloadedFileWrite::STATE_IDLE);
        EXPECT_STREQ(job.GetPath(), "") << "its 260-character text emptied";
        EXPECT_FALSE(std::filesystem::exists(dir.File("first.db.part"))) << "no half-written file stays";
        job.Update();
        EXPECT_EQ(done.calls, c.calls) << "a reset write never completes";
        // The record is as new: it takes the next write at once.
        SCompletions next;
        ASSERT_TRUE(CDatabase::WriteDownloadedFile(job, &fsm, "/second.db", "xyz", 3, next.Delegate()));
        EXPECT_STREQ(job.GetPath(), "/second.db");
        Run(job);
        EXPECT_EQ(next.calls, 1);
        EXPECT_FALSE(next.failed);
        EXPECT_EQ(Read("second.db"), "xyz");
        EXPECT_EQ(done.calls, c.calls);
        std::filesystem::remove(dir.File("second.db"));
    }
}

}  // namespace
