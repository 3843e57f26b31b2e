/*
 * Runs an asynchronous file writer against a real temporary directory mounted at "/dl" and checks
 * both what it reports and what it leaves on disk. A test starts a write, then drives it with
 * repeated polls or ends it with a cancel, while results pile up in an owner object in the order
 * they arrive. The cases cover success, an unmounted path, a write cut short, cancelling at two
 * stages, and starting over a running write. Several also check that no ".part" file remains and
 * that an earlier target file keeps its contents.
 */
#include "storage/writer/async_file_writer.h"
#include "tests/storage/fs_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sys/resource.h>
#include <fstream>
#include <thread>

namespace {

struct Owner {
    std::vector<std::pair<u32, std::string>> results;
    // Plain vector without a lock, so the tests rely on reports arriving on the thread that calls
    // Poll or Cancel.
    void OnResult(u32 status, CFixedString<260> path) { results.emplace_back(status, path.c_str()); }
    WriterResultCallback Callback() { return WriterResultCallback(this, &Owner::OnResult); }
};

// Polls once a frame until the writer reported; a time-out only guards.
bool PollUntilReported(CAsyncFileWriter& w, Owner& o, size_t count = 1) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The count is the total since the Owner was made, not the number of new reports: a second
    // write with the same Owner has to wait for 2.
    while (o.results.size() < count) {
        w.Poll();
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::yield();
    }
    return true;
}

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as an empty string, so comparing with non-empty text also
    // proves that the file exists.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct WriterFixture {
    // Member order matters: the directory must exist before it is mounted, and it is removed only
    // after the manager declared below it is destroyed.
    TempDir dir;
    FileSystemManager fsm{nullptr};
    WriterFixture() { CNativeFilesystem::Create(&fsm, "/dl", NativeDesc(dir), 99, nullptr); }
};

}  // namespace

TEST(AsyncFileWriter, WritesACopyAndReportsOnce) {
    WriterFixture f;
    CAsyncFileWriter w;
    Owner o;
    w.Poll();  // idle: nothing
    EXPECT_TRUE(o.results.empty());
    std::string data(100000, 'a');
    w.Start(SFileBuffer{data.data(), data.size()}, CFixedString<260>("/dl/channel.db"), o.Callback());
    EXPECT_EQ(w.GetState(), u32(CAsyncFileWriter::STATE_WRITING));
    // If the writer still read from this buffer, 'z' bytes could turn up in the contents check
    // below.
    std::fill(data.begin(), data.end(), 'z');  // the caller's buffer is free at once
    ASSERT_TRUE(PollUntilReported(w, o));
    ASSERT_EQ(o.results.size(), 1u);
    EXPECT_EQ(o.results[0].first, 0u);
    EXPECT_EQ(o.results[0].second, "/dl/channel.db");
    EXPECT_EQ(Contents(f.dir.File("channel.db")), std::string(100000, 'a'));
    EXPECT_FALSE(std::filesystem::exists(f.dir.File("channel.db.part")));
    EXPECT_EQ(w.GetState(), u32(CAsyncFileWriter::STATE_IDLE));
    for (int i = 0; i < 10; ++i) w.Poll();
    EXPECT_EQ(o.results.size(), 1u);
}

TEST(AsyncFileWriter, PathUnderNoMountReportsOne) {
    WriterFixture f;
    CAsyncFileWriter w;
    Owner o;
    char data[] = "x";
    w.Start(SFileBuffer{data, 1}, CFixedString<260>("/nowhere/a.db"), o.Callback());
    ASSERT_TRUE(PollUntilReported(w, o));
    EXPECT_EQ(o.results[0].first, u32(FILE_NOT_OPENED));
}

TEST(AsyncFileWriter, FailedWriteLeavesThePreviousFileWhole) {
    WriterFixture f;
    // The unnamed stream closes at the end of this statement, so "previous" is on disk before the
    // write starts.
    std::ofstream(f.dir.File("a.db"), std::ios::binary) << "previous";
    // Files may not grow past 4 KiB in this process: the write fails part
    // way, after some of the data reached the disk.
    signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Only the soft limit drops, so the process may raise it again. The 100000 bytes below cannot
    // fit in 4096.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    CAsyncFileWriter w;
    Owner o;
    std::string data(100000, 'n');
    w.Start(SFileBuffer{data.data(), data.size()}, CFixedString<260>("/dl/a.db"), o.Callback());
    const bool reported = PollUntilReported(w, o);
    // Restored before the assertion, because a failing ASSERT returns at once and would leave the
    // limit on for later tests.
    setrlimit(RLIMIT_FSIZE, &old);
    ASSERT_TRUE(reported);
    EXPECT_EQ(o.results[0].first, u32(FILE_WRITE_FAILED));
    EXPECT_EQ(Contents(f.dir.File("a.db")), "previous");
    EXPECT_FALSE(std::filesystem::exists(f.dir.File("a.db.part")));

    // A temporary name that cannot be created fails the open instead.
    std::filesystem::create_directories(f.dir.Path() / "a.db.part");
    w.Start(SFileBuffer{data.data(), data.size()}, CFixedString<260>("/dl/a.db"), o.Callback());
    ASSERT_TRUE(PollUntilReported(w, o, 2));
    EXPECT_EQ(o.results[1].first, u32(FILE_NOT_OPENED));
    EXPECT_EQ(Contents(f.dir.File("a.db")), "previous");
}

TEST(AsyncFileWriter, CancelReportsNineAndLeavesNoPartialFile) {
    WriterFixture f;
    Pointer<IFilesystem> holder(new CRecordingFilesystem("holder", false));
    auto* rec = static_cast<CRecordingFilesystem*>(holder.Get());
    rec->holdPath = "/x";
    f.fsm.Mount("/hold", holder.Get(), 99, nullptr);
    Pointer<IFileHandle> held;
    f.fsm.OpenRead(held, "/hold/x");
    // Waits until the open of "/x" is held, so the write below starts while that request is still
    // pending.
    rec->held.Wait();
    std::ofstream(f.dir.File("b.db"), std::ios::binary) << "previous";

    CAsyncFileWriter w;
    Owner o;
    std::string data(200000, 'n');
    w.Start(SFileBuffer{data.data(), data.size()}, CFixedString<260>("/dl/b.db"), o.Callback());
    // Whether the scheduler issues the write before the cancel lands or
    // not, the outcome is the same.
    std::thread releaser([&] { rec->release.Signal(); });
    w.Cancel();
    releaser.join();
    // No Poll has run since Start, so this single report must have come out of Cancel itself.
    ASSERT_EQ(o.results.size(), 1u);
    EXPECT_EQ(o.results[0].first, u32(FILE_FAILED));
    EXPECT_EQ(o.results[0].second, "");
    for (int i = 0; i < 10; ++i) w.Poll();
    EXPECT_EQ(o.results.size(), 1u);
    EXPECT_EQ(Contents(f.dir.File("b.db")), "previous");
    EXPECT_FALSE(std::filesystem::exists(f.dir.File("b.db.part")));
    w.Cancel();  // nothing running: no report
    EXPECT_EQ(o.results.size(), 1u);
}

TEST(AsyncFileWriter, CancelAfterTheWriteEndedStillReportsOnce) {
    WriterFixture f;
    CAsyncFileWriter w;
    Owner o;
    char data[] = "abc";
    w.Start(SFileBuffer{data, 3}, CFixedString<260>("/dl/c.db"), o.Callback());
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // PollUntilReported would run past the state wanted here. This loop stops as soon as the
    // writer leaves STATE_WRITING, when the data is written but nothing has been reported yet.
    while (w.GetState() == CAsyncFileWriter::STATE_WRITING && std::chrono::steady_clock::now() < end) {
        w.Poll();
        std::this_thread::yield();
    }
    ASSERT_EQ(w.GetState(), u32(CAsyncFileWriter::STATE_WRITTEN));
    EXPECT_TRUE(o.results.empty());
    w.Cancel();
    ASSERT_EQ(o.results.size(), 1u);
    EXPECT_EQ(o.results[0].first, u32(FILE_FAILED));
    w.Poll();
    EXPECT_EQ(o.results.size(), 1u);
}

TEST(AsyncFileWriter, StartingAgainReportsTheRunningWrite) {
    WriterFixture f;
    CAsyncFileWriter w;
    Owner o;
    char one[] = "one", two[] = "two";
    w.Start(SFileBuffer{one, 3}, CFixedString<260>("/dl/d.db"), o.Callback());
    // Starting on a busy writer ends the first write with FILE_FAILED, ahead of the second one's
    // result. Both use the same path, so finding "two" shows that the later write won.
    w.Start(SFileBuffer{two, 3}, CFixedString<260>("/dl/d.db"), o.Callback());
    ASSERT_TRUE(PollUntilReported(w, o, 2));
    EXPECT_EQ(o.results[0].first, u32(FILE_FAILED));
    EXPECT_EQ(o.results[1].first, 0u);
    EXPECT_EQ(Contents(f.dir.File("d.db")), "two");
}
