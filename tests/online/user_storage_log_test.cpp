// The user storage log over the real log channels and a file system manager
// mounted on a temporary folder, with a clock the test steps.
#include "online/clients/user_storage_log.h"

#include "core/log/log.h"
#include "online/time_provider.h"
#include "storage/fs/file_system_manager.h"
#include "storage/fs/native_filesystem.h"
#include "tests/storage/temp_dir.h"
#include "tests/support/wall_wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <strings.h>
#include <functional>
#include <map>
#include <mutex>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Drives the user storage log through line stamping, buffer switching, timed flushes and shutdown,
// and checks both its state and the files it leaves. Logged lines are appended to one of two
// memory buffers; a full buffer or a flush from Update starts a write, and a later update notices
// that it is done, so tests settle before reading files or hold the write back on purpose. The
// plain fixture mounts a temporary folder, the held one a file system that completes writes on
// request. Time moves only when a test advances the clock, which makes stamps and the five-minute
// limit exact.
class CSteppedClock final : public ITimeProvider {
public:
    bool IsAvailable() override { return true; }
    CTimeValue GetTime() override { return CTimeValue::FromMs(m_iMs.load()); }
    void Advance(i64 ms) { m_iMs += ms; }
    // 2027-01-03T00:00:00Z
    std::atomic<i64> m_iMs{1798934400000};
};

constexpr u32 kBuffer = CUserStorageLog::kBufferBytes;
// "2027-01-03T00:00:00Z > " and "[t] ": 23 + 4 characters around a text.
constexpr u32 kStamp = 23;

class UserStorageLogTest : public ::testing::Test {
protected:
    // The file system, clock and directory are handed over before Initialise, and the folder is
    // created before a write can need it. "/logs" is a path inside the manager: with the temporary
    // folder mounted at "/", it is the folder that Read and Exists look into.
    void SetUp() override {
        SNativeFilesystemDesc d;
        d.tBasePath.Assign(dir.Path().string().c_str());
        d.uFlags = NATIVE_WRITABLE;
        u32 id = 0;
        ASSERT_EQ(fs.MountNative("/", d, 0, &id), 0u);
        log.SetFileSystem(&fs);
        log.SetClock(&clock);
        log.SetLogDirectory("/logs");
        std::filesystem::create_directories(dir.Path() / "logs");
        log.Initialise(nullptr);
    }
    void TearDown() override { log.Shutdown(); }

    // The native file system keeps names in lower case.
    static std::string Lower(std::string name) {
        for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
        return name;
    }
    std::string Read(const char* name) const {
        std::ifstream in((dir.Path() / "logs" / Lower(name)).string(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    bool Exists(const char* name) const { return std::filesystem::exists(dir.Path() / "logs" / Lower(name)); }
    // Updates until the pending write is done.
    void Settle() {
        // Completion is noticed in Update, so the wait has to keep calling it; waiting on the flag
        // alone would not end. The assertion turns a wait that ran out into a failure, though it
        // only leaves this helper and not the calling test.
        WaitWallTime([&] { return !log.IsWritePending(); }, [&] { log.Update(0.016f); });
        ASSERT_FALSE(log.IsWritePending());
    }
    // A line of exactly n bytes (stamp, tag "t" and the text).
    static std::string TextFor(u32 n) { return std::string(n - kStamp - 4, 'x'); }

    // Members are destroyed in reverse order, so the log goes before the clock and the file system
    // it holds pointers to, and the folder is removed last.
    TempDir dir;
    FileSystemManager fs{nullptr};
    CSteppedClock clock;
    CUserStorageLog log;
};

TEST_F(UserStorageLogTest, AChannelTwoPrintBecomesOneTimestampedLine) {
    Log::Print(2, "Online", "signed in as %s\n", "Ann");
    Log::Print(1, "Engine", "not the user log\n");
    // 61.5 seconds on, the stamp reads 00:01:01: the milliseconds are cut off, not rounded.
    clock.Advance(61 * 1000 + 500);
    // The log adds no line break of its own: the first line ends with the one in its printed text,
    // and this one ends without.
    log.LogLine("Net", "second");
    EXPECT_EQ(log.CopyCurrent(), "2027-01-03T00:00:00Z > [Online] signed in as Ann\n"
                                 "2027-01-03T00:01:01Z > [Net] second");
    EXPECT_EQ(log.GetUsed(), u32(log.CopyCurrent().size()));
    log.Shutdown();
    Log::Print(2, "Online", "after shutdown\n");
    EXPECT_EQ(log.CopyCurrent(), "");
}

TEST_F(UserStorageLogTest, ALineThatExactlyFillsTheRestIsAppendedAndOneByteMoreSwitches) {
    // Fill to leave room for a line of 1,000 bytes (needed = 1,001).
    const u32 before = kBuffer - 1001;
    log.LogLine("t", TextFor(before).c_str());
    ASSERT_EQ(log.GetUsed(), before);
    // The room left is 1,001 bytes and the line needs its 1,000 plus one, so it just fits, and the
    // used count ends at kBuffer - 1.
    log.LogLine("t", TextFor(1000).c_str());
    EXPECT_EQ(log.GetUsed(), kBuffer - 1);
    EXPECT_EQ(log.GetCurrentBuffer(), 0u);
    EXPECT_FALSE(log.IsWritePending());

    // A second log starts from an empty buffer, so the same fill can be tried with a line one byte
    // longer. It needs 1,002 bytes where 1,001 are left: buffer 0 goes to file 0 and the line
    // becomes the first of buffer 1.
    CUserStorageLog other;
    other.SetFileSystem(&fs);
    other.SetClock(&clock);
    other.SetLogDirectory("/logs");
    other.Initialise(nullptr);
    other.LogLine("t", TextFor(before).c_str());
    other.LogLine("t", TextFor(1001).c_str());
    EXPECT_EQ(other.GetCurrentBuffer(), 1u);
    EXPECT_EQ(other.GetUsed(), 1001u);
    EXPECT_EQ(other.GetFileNumber(), 1u);
    EXPECT_TRUE(other.IsWritePending());
    EXPECT_EQ(other.GetBufferBeingWritten(), 0u);
    // Shutdown waits for the pending write, so the file can be read straight after it without
    // settling.
    other.Shutdown();
    EXPECT_EQ(Read("UserLog0.txt").size(), before);
    log.Initialise(nullptr);  // channel 2 back to the fixture's log
}

TEST_F(UserStorageLogTest, AFullBufferGoesToItsFileAndTheNextLinesToTheNextFile) {
    const std::string big = TextFor(30710);
    log.LogLine("t", big.c_str());
    log.LogLine("t", big.c_str());
    // The stamp, the tag and the six characters of the text make 33 bytes, more than the rest of
    // the buffer, so this line opens buffer 1 and belongs to file 1. That file does not exist
    // until buffer 1 is itself written.
    log.LogLine("t", "third\n");  // 20 bytes left: the first two are written
    Settle();
    EXPECT_EQ(log.GetBufferBeingWritten(), CUserStorageLog::kNoBuffer);
    const std::string first = Read("UserLog0.txt");
    EXPECT_EQ(first.size(), 61420u);
    EXPECT_EQ(first.substr(0, kStamp), "2027-01-03T00:00:00Z > ");
    EXPECT_EQ(log.CopyCurrent(), "2027-01-03T00:00:00Z > [t] third\n");
    EXPECT_EQ(log.GetFileNumber(), 1u);
    EXPECT_FALSE(Exists("UserLog1.txt"));
}

TEST_F(UserStorageLogTest, TheTimedFlushWritesTheSameFileFromItsStartEveryFiveMinutes) {
    log.LogLine("t", "one\n");
    clock.Advance(300 * 1000);
    log.Update(0.016f);
    EXPECT_FALSE(log.IsWritePending()) << "exactly 300 s is not more than 300 s";
    clock.Advance(1);
    log.Update(0.016f);
    Settle();
    EXPECT_EQ(Read("UserLog0.txt"), "2027-01-03T00:00:00Z > [t] one\n");
    log.LogLine("t", "two\n");
    // The interval counts from the last flush, which was at 300.001 s, so a further 300.001 s is
    // needed. The flush leaves the buffer and its used count alone: the second write carries both
    // lines and replaces the file's content, with no switch of buffer or file.
    clock.Advance(300 * 1000 + 1);
    log.Update(0.016f);
    Settle();
    EXPECT_EQ(Read("UserLog0.txt"), "2027-01-03T00:00:00Z > [t] one\n2027-01-03T00:05:00Z > [t] two\n");
    EXPECT_EQ(log.GetFileNumber(), 0u);
    EXPECT_EQ(log.GetCurrentBuffer(), 0u);
}

TEST_F(UserStorageLogTest, TwelveSwitchesEndAtFileTen) {
    const std::string big = TextFor(40000);
    // Two lines of 40,000 bytes do not fit in one buffer, so 13 lines make 12 switches. The file
    // number rises by one with each of the first ten and then stays at 10, so the last two
    // switches both write file 10.
    for (int i = 0; i < 13; ++i) {
        log.LogLine("t", big.c_str());  // the second and later each switch
        // Each write must finish before the next switch, otherwise the other buffer would still be
        // busy and lines would be dropped instead of switched.
        Settle();
    }
    EXPECT_EQ(log.GetFileNumber(), 10u);
    EXPECT_TRUE(Exists("UserLog9.txt"));
    EXPECT_FALSE(Exists("UserLog11.txt"));
    EXPECT_FALSE(Exists("UserLog12.txt"));
    log.LogLine("t", big.c_str());
    Settle();
    // File 10 has been written several times by now and still has the size of one line, so a later
    // write replaces it and does not append.
    EXPECT_EQ(Read("UserLog10.txt").size(), 40000u);
    EXPECT_EQ(log.GetFileNumber(), 10u);
}

// A file system whose writes stay pending until the test lets them go; a
// write let go stores its bytes under the file's name.
class CHeldWrites final : public IFilesystem {
public:
    // Shared by the file system and the handles it gives out, which keep a plain pointer to it.
    // The mutex is needed because writes arrive on another thread than the one that counts and
    // releases them.
    struct SFiles {
        std::mutex lock;
        std::map<std::string, std::string> files;
        std::vector<std::function<void()>> held;
    };
    class CHandle final : public IFileHandle {
    public:
        CHandle(SFiles* files, std::string path) : m_pFiles(files), m_sPath(std::move(path)) {}
        void Read(Pointer<IFileRequest>& out, SFileBuffer, u32, u64, u64) override {
            out = new CCompletedFileRequest(FILE_NOT_SUPPORTED);
        }
        void Write(Pointer<IFileRequest>& out, SFileBuffer b, u32, u64, u64 length) override {
            CFileRequest* r = new CFileRequest;
            out = Pointer<IFileRequest>(r);
            // The closure keeps a reference of its own, so the request is still alive when it is
            // completed, even if the caller has let go of it by then.
            Pointer<IFileRequest> keep = out;
            SFiles* files = m_pFiles;
            std::string path = m_sPath;
            std::lock_guard<std::mutex> l(files->lock);
            // The length is fixed now, but the bytes are copied only when the closure runs. The
            // log must therefore keep the buffer alive and its first bytes unchanged until then;
            // lines appended behind that length do not reach the file. Each write replaces the
            // whole entry under its path.
            files->held.push_back([files, path, keep, r, b, length] {
                files->files[path] = std::string(static_cast<const char*>(b.pData), size_t(length));
                r->SetResult(FILE_OK, length);
                r->Complete();
            });
        }
        void QueryStatus(Pointer<IFileRequest>& out, u32) override { out = new CCompletedFileRequest(FILE_OK); }
        void Delete(Pointer<IFileRequest>& out, u32) override { out = new CCompletedFileRequest(FILE_NOT_SUPPORTED); }
        void GetInfo(Pointer<IFileRequest>& out, u32) override { out = new CCompletedFileRequest(FILE_NOT_SUPPORTED); }
        void Operation8(Pointer<IFileRequest>& out, u32) override { out.Reset(); }
        u32 Enumerate(const char*, IDirectoryVisitor*) override { return 0; }
        f32 GetProgress() override { return 1; }
        u32 GetOpenStatus() override { return FILE_OK; }

    private:
        SFiles* m_pFiles;
        std::string m_sPath;
    };

    bool OnUnmount() override { return true; }
    void OpenRead(Pointer<IFileHandle>& out, const char*) override { out.Reset(); }
    void OpenWrite(Pointer<IFileHandle>& out, const char* path, u64) override { out = new CHandle(&m_files, path); }
    void OpenUpdate(Pointer<IFileHandle>& out, const char* path, u64) override { out = new CHandle(&m_files, path); }
    const char* GetName() override { return "held"; }

    // The manager opens files on its scheduler's thread and hands the write
    // on after: wait for it to arrive here.
    void WaitHeld(u32 n) {
        // At least n ends the wait and exactly n is then asserted, so a surplus write that has
        // already arrived fails the test.
        WaitWallTime([&] { return HeldCount() >= n; });
        ASSERT_EQ(HeldCount(), n);
    }
    u32 HeldCount() {
        std::lock_guard<std::mutex> l(m_files.lock);
        return u32(m_files.held.size());
    }
    void LetGo() {
        // The closures are swapped out and run without the lock, because completing a request may
        // lead to a new Write, which takes the same non-recursive mutex. A write that arrives
        // meanwhile stays held for the next call.
        std::vector<std::function<void()>> run;
        {
            std::lock_guard<std::mutex> l(m_files.lock);
            run.swap(m_files.held);
        }
        for (auto& f : run) f();
    }
    // The file whose path ends with the name, or "(none)".
    std::string File(const std::string& name) {
        std::lock_guard<std::mutex> l(m_files.lock);
        // Only the end of the path is compared, and without regard to case, so neither the folder
        // in front nor a change to lower case matters.
        for (auto& [path, bytes] : m_files.files)
            if (path.size() >= name.size() &&
                strcasecmp(path.c_str() + path.size() - name.size(), name.c_str()) == 0)
                return bytes;
        return "(none)";
    }

private:
    SFiles m_files;
};

class HeldUserStorageLogTest : public UserStorageLogTest {
protected:
    void SetUp() override {
        UserStorageLogTest::SetUp();
        held = Pointer<CHeldWrites>(new CHeldWrites);
        u32 id = 0;
        ASSERT_EQ(fs.Mount("/held", held.Get(), 10, &id), 0u);
        // The directory can be changed after Initialise: the writes that follow go to the held
        // mount instead of the temporary folder.
        log.SetLogDirectory("/held");
    }
    // Lets the held write go and updates until the log sees it done.
    void LetGo() {
        held->LetGo();
        Settle();
    }
    Pointer<CHeldWrites> held;
};

TEST_F(HeldUserStorageLogTest, WhileTheOtherBufferIsStillWrittenTheCurrentLinesAreDropped) {
    const std::string big = TextFor(40000);
    log.LogLine("t", big.c_str());
    log.LogLine("t", big.c_str());  // buffer 0 to file 0, lines go on in buffer 1
    ASSERT_TRUE(log.IsWritePending());
    EXPECT_EQ(log.GetCurrentBuffer(), 1u);
    EXPECT_EQ(log.GetFileNumber(), 1u);
    log.LogLine("t", "kept? no\n");
    // Buffer 1 already has 40,000 + 36 bytes, so this line does not fit, and buffer 0 cannot be
    // taken while its bytes are still being written. The content of buffer 1 is thrown away and
    // this line starts it afresh, under the same file number.
    log.LogLine("t", big.c_str());  // buffer 1 full while buffer 0 is still written
    EXPECT_EQ(log.GetCurrentBuffer(), 1u);
    EXPECT_EQ(log.GetFileNumber(), 1u);
    EXPECT_EQ(log.GetUsed(), 40000u) << "filling starts again from the buffer's beginning";
    held->WaitHeld(1);
    LetGo();
    EXPECT_EQ(held->File("UserLog0.txt").size(), 40000u);
    EXPECT_EQ(held->File("UserLog1.txt"), "(none)");
}

TEST_F(HeldUserStorageLogTest, AFullBufferWhoseOwnTimedWriteIsPendingSwitchesToTheOtherBuffer) {
    log.LogLine("t", "early\n");
    clock.Advance(300 * 1000 + 1);
    log.Update(0.016f);
    ASSERT_TRUE(log.IsWritePending());
    EXPECT_EQ(log.GetBufferBeingWritten(), 0u);
    const std::string big = TextFor(40000);
    // The early line takes 33 bytes, so this one still fits behind it in buffer 0, although that
    // buffer is being written. The next needs more than the 21,407 bytes left and moves to buffer
    // 1. The held write keeps its length of 33, which is why file 0 ends up with the early line
    // alone.
    log.LogLine("t", big.c_str());
    log.LogLine("t", big.c_str());
    EXPECT_EQ(log.GetCurrentBuffer(), 1u);
    EXPECT_EQ(log.GetFileNumber(), 1u);
    EXPECT_EQ(log.GetUsed(), 40000u);
    held->WaitHeld(1);  // no second write while one is pending
    LetGo();
    EXPECT_EQ(held->File("UserLog0.txt"), "2027-01-03T00:00:00Z > [t] early\n");
}

TEST_F(HeldUserStorageLogTest, ATimedFlushWhileAWriteIsPendingIsRetriedEachFrameUntilItCompletes) {
    log.LogLine("t", "one\n");
    clock.Advance(300 * 1000 + 1);
    log.Update(0.016f);
    ASSERT_TRUE(log.IsWritePending());
    const CTimeValue first = log.GetLastFlushTime();
    log.LogLine("t", "two\n");
    clock.Advance(300 * 1000 + 1);
    held->WaitHeld(1);
    for (int i = 0; i < 3; ++i) {
        // The flush is due but cannot start, and the last flush time stays as it was. Moving it
        // here would put the retry off by another five minutes.
        log.Update(0.016f);
        EXPECT_TRUE(log.IsWritePending());
        EXPECT_EQ(log.GetLastFlushTime().GetMs(), first.GetMs()) << "frame " << i;
    }
    // The fixture's LetGo would not do here: it waits until no write is pending, but the update
    // that sees this one done starts the next at once.
    held->LetGo();
    // The update that sees the write done starts the retried flush at once.
    WaitWallTime([&] { return log.GetLastFlushTime().GetMs() != first.GetMs(); }, [&] { log.Update(0.016f); });
    held->WaitHeld(1);
    EXPECT_EQ(log.GetLastFlushTime().GetMs(), clock.GetTime().GetMs());
    EXPECT_EQ(held->File("UserLog0.txt"), "2027-01-03T00:00:00Z > [t] one\n");
    LetGo();
    EXPECT_EQ(held->File("UserLog0.txt"), "2027-01-03T00:00:00Z > [t] one\n2027-01-03T00:05:00Z > [t] two\n");
}

TEST_F(HeldUserStorageLogTest, ShutdownWaitsForAPendingWriteBeforeFreeingTheBuffers) {
    log.LogLine("t", "last\n");
    clock.Advance(300 * 1000 + 1);
    log.Update(0.016f);
    ASSERT_TRUE(log.IsWritePending());
    // Shutdown blocks this thread until the write is done, so another one has to release it. The
    // held closure reads the log's buffer at that moment, so the expected text also shows that the
    // buffer was still there.
    std::thread letGo([&] {
        held->WaitHeld(1);
        held->LetGo();
    });
    log.Shutdown();
    letGo.join();
    EXPECT_FALSE(log.IsWritePending());
    EXPECT_EQ(held->File("UserLog0.txt"), "2027-01-03T00:00:00Z > [t] last\n");
}

TEST_F(UserStorageLogTest, WithAnEmptyDirectoryTheFileIsWrittenAtTheRoot) {
    log.SetLogDirectory("");
    log.LogLine("t", "root\n");
    clock.Advance(300 * 1000 + 1);
    log.Update(0.016f);
    Settle();
    // Read looks in the logs folder, so the file at the root is opened directly, by its lower-case
    // name.
    std::ifstream in((dir.Path() / "userlog0.txt").string());
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "2027-01-03T00:00:00Z > [t] root");
}

TEST_F(UserStorageLogTest, LinesFromManyThreadsStayWhole) {
    constexpr int kThreads = 4, kLines = 2000;
    std::vector<std::thread> threads;
    std::atomic<bool> done{false};
    // Update runs against the writers, so finished writes are noticed and buffers switch while
    // lines arrive: 8,000 lines of 46 bytes are 368,000 bytes, more than five buffers' worth.
    std::thread updater([&] {
        while (!done.load()) log.Update(0.016f);
    });
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) Log::Print(2, "T", "thread %d line %04d\n", t, i);
        });
    for (auto& t : threads) t.join();
    done = true;
    updater.join();
    // The updater has stopped, so the last write needs updates from this thread.
    Settle();
    // Every line in the buffer is whole: a stamp, the tag and a full text.
    std::istringstream lines(log.CopyCurrent());
    std::string line;
    u32 count = 0;
    while (std::getline(lines, line)) {
        ++count;
        EXPECT_EQ(line.size(), std::string("2027-01-03T00:00:00Z > [T] thread 0 line 0000").size()) << line;
    }
    // The exact number is not fixed: earlier lines went to files, and some may have been dropped
    // while both buffers were busy.
    EXPECT_GT(count, 0u);
}

}  // namespace
