// The play pass over the real event manager, the real online user service
// and connection processor, and a file system manager whose "/UserStorage"
// mount lies in a temporary folder; the time provider's clock and the
// refresh timer's ticks are stepped by the test.
#include "shop/inventory/play_pass.h"

#include "core/event/event_manager.h"
#include "core/service/service_registry.h"
#include "core/string/paths.h"
#include "game/payload/payload_cast.h"
#include "game/payload/ui_payloads.h"
#include "online/time_provider.h"
#include "shop/commerce/store_commerce.h"
#include "storage/fs/file_request.h"
#include "storage/fs/file_system_manager.h"
#include "storage/fs/native_filesystem.h"
#include "storage/save/user_storage.h"
#include "tests/storage/temp_dir.h"
#include "tests/support/online_users.h"
#include "tests/support/test_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {
constexpr u64 kAccount = 0x00A1B2C3D4E5F607ull;
constexpr i64 kStart = 1798934400000;  // 2027-01-03T00:00:00Z


std::vector<std::string> g_audit;
void OnAudit(u32, u32 kind, u32, uptr value) {
    if (const auto* p = PayloadAs<CEventData_PlayPassAuditLogReceived>(kind, value)) g_audit.push_back(p->m_szPlayPass.c_str());
}
const EventDelegate kAuditListener = EventDelegate::FromFunction(&OnAudit);

class PlayPassTest : public ::testing::Test, protected SOnlineUsers {
protected:
    void SetUp() override {
        g_audit.clear();
        registry = std::make_unique<ServiceRegistry>();
        ASSERT_NO_FATAL_FAILURE(StartOnlineUsers(*registry));
        ASSERT_NO_FATAL_FAILURE(SignIn(kAccount, user));

        SNativeFilesystemDesc d;
        d.tBasePath.Assign(dir.Path().string().c_str());
        d.uFlags = NATIVE_WRITABLE;
        ASSERT_EQ(CNativeFilesystem::Create(&files, "/", d, 99, nullptr), 0u);
        Platform::SetDocumentsPath(dir.Path().string().c_str());
        ASSERT_EQ(CUserStorageFilesystem::Mount(&files, nullptr), 0u);

        Clock::Create().AddProvider(&clock, 1);
        EventManager::Instance().Subscribe(CPlayPass::kAuditLogReceived, kAuditListener);

        Fresh();
    }
    void Fresh() {
        pass = std::make_unique<CPlayPass>();
        pass->SetUserSource(CPlayPass::UserSource(static_cast<PlayPassTest*>(this), &PlayPassTest::ActiveUser));
        pass->SetItemQuery(CPlayPass::ItemQuery(static_cast<PlayPassTest*>(this), &PlayPassTest::OnItemQuery));
        pass->SetTickSource(&ticks);
    }
    void TearDown() override {
        pass.reset();
        EventManager::Instance().Unsubscribe(CPlayPass::kAuditLogReceived, kAuditListener);
        Clock::Destroy();
        Platform::SetDocumentsPath(nullptr);
        users->Shutdown();
        registry->Shutdown();
        registry.reset();
        StopOnlineUsers();
    }

    u32 ActiveUser() { return active; }
    void OnItemQuery(i32 id, u32 argument) { queries.push_back({id, argument}); }

    // The native file of a user's pass UUID.
    std::string UuidFile(u64 account) const {
        std::string native;
        char path[260];
        std::snprintf(path, sizeof path, CPlayPass::kPathFormat, static_cast<unsigned long long>(account));
        EXPECT_TRUE(UserStorage::ResolvePath(path, native)) << path;
        return native;
    }
    void WriteUuidFile(u64 account, const std::string& bytes) {
        const std::string native = UuidFile(account);
        std::filesystem::create_directories(std::filesystem::path(native).parent_path());
        std::ofstream(native, std::ios::binary) << bytes;
    }
    // Frames until the reader has ended (or a generous bound).
    // The file is read on the file system's worker: wait by wall time, not
    // by a count of frames, so a loaded machine does not cut the read short.
    void RunReader() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            pass->Update();
            EventManager::Instance().Dispatch();
            const u32 s = pass->GetReaderState();
            if (s == CPlayPass::kReceived || s == CPlayPass::kFailed) {
                pass->Update();
                return;
            }
            std::this_thread::yield();
        }
    }
    // The write runs on the file system's worker and nothing waits for it:
    // wait (by wall time) until the whole record is on disk.
    static void WaitForFile(const std::string& native, std::uintmax_t size) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::error_code ec;
        while (std::chrono::steady_clock::now() < deadline &&
               !(std::filesystem::exists(native, ec) && std::filesystem::file_size(native, ec) >= size))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A synchronised store transaction, announced as the store commerce does.
    void Synchronised(const char* product, const char* transaction) {
        SMarketplaceTransactionEvent event(product, transaction, "1000000123456789", 0);
        EventManager::Instance().Post(CEventName(CPlayPass::kSynchronised),
                                      SEventArg::Copied(kEventArgBlock, &event, u32(sizeof event)));
        EventManager::Instance().Dispatch();
    }

    std::unique_ptr<ServiceRegistry> registry;
    TempDir dir;
    FileSystemManager files{nullptr};
    CTestClock clock{kStart};
    CTestTicks ticks;
    std::unique_ptr<CPlayPass> pass;
    u32 user = 0;
    u32 active = CPlayPass::kNoUser;
    std::vector<std::pair<i32, u32>> queries;
};

TEST_F(PlayPassTest, BeginsForTheActiveUserAndRegistersTheEndTimeAtZero) {
    pass->SetEndTime(kStart + 5000);  // before Begin: dropped
    pass->Update();
    EXPECT_FALSE(pass->IsBegun()) << "no user yet";
    EXPECT_FALSE(pass->IsEndTimeRegistered());
    EXPECT_EQ(pass->GetEndTime(), 0);

    active = user;
    pass->Update();
    EXPECT_TRUE(pass->IsBegun());
    EXPECT_TRUE(pass->IsEndTimeRegistered());
    EXPECT_EQ(pass->GetEndTime(), 0);
    EXPECT_FALSE(pass->IsActive());

    pass->SetEndTime(kStart + 5000);
    EXPECT_EQ(pass->GetEndTime(), kStart + 5000);
    EXPECT_TRUE(pass->IsActive());

    // Begun again (after a sign-out), the end time starts from 0 until the
    // store reports it.
    pass->OnUserSigningOut(0, 1, 0, uptr(user));
    pass->Update();
    EXPECT_TRUE(pass->IsBegun());
    EXPECT_EQ(pass->GetEndTime(), 0);
}

TEST_F(PlayPassTest, EndTimeQueriesAroundNow) {
    active = user;
    pass->Update();
    pass->SetEndTime(kStart + 60000);
    EXPECT_TRUE(pass->IsActive());
    EXPECT_EQ(pass->GetRemainingTime(), 60000u);
    EXPECT_FALSE(pass->EndsWithin(30000));
    EXPECT_TRUE(pass->EndsWithin(90000));
    EXPECT_TRUE(pass->EndsBefore(u64(kStart + 60001)));
    EXPECT_FALSE(pass->EndsBefore(u64(kStart + 60000)));

    clock.ms = kStart + 60000;  // the end time itself: ended
    EXPECT_FALSE(pass->IsActive());
    EXPECT_EQ(pass->GetRemainingTime(), 0u);
    EXPECT_TRUE(pass->EndsWithin(0));
}

TEST_F(PlayPassTest, BeforeBeginThePassHasEndedWhateverTheStoredTime) {
    active = user;
    pass->Update();
    pass->SetEndTime(kStart + 60000);
    // The user signs out: the pass is no longer begun, the value stays.
    pass->OnUserSigningOut(0, 1, 0, uptr(user));
    EXPECT_FALSE(pass->IsBegun());
    EXPECT_FALSE(pass->IsActive());
    EXPECT_TRUE(pass->EndsWithin(0));
    EXPECT_EQ(pass->GetRemainingTime(), 0u);
    EXPECT_EQ(pass->GetEndTime(), kStart + 60000);
    EXPECT_TRUE(pass->EndsBefore(u64(kStart + 60001)));
}

TEST_F(PlayPassTest, OnlyThePassProductsTransactionIsWrittenLetterCaseAside) {
    active = user;
    pass->SetProductId(CFixedString<CPlayPass::kProductIdCapacity>("com.game.PartyPass"));
    pass->Update();

    Synchronised("com.game.coins500", "TXN-OTHER");
    EXPECT_STREQ(pass->GetUuid().c_str(), "");
    Synchronised("COM.GAME.partypass", "0123456789abcdef01234567XYZ");
    EXPECT_STREQ(pass->GetUuid().c_str(), "0123456789abcdef01234567") << "at most 24 characters";

    // Nothing waits for the write; wait here until the file is there.
    const std::string native = UuidFile(kAccount);
    WaitForFile(native, 25);
    std::string bytes;
    ASSERT_EQ(UserStorage::ReadWhole(native.c_str(), bytes), 0);
    EXPECT_EQ(bytes.size(), 25u);
    EXPECT_EQ(bytes, std::string("0123456789abcdef01234567") + '\0');
}

TEST_F(PlayPassTest, AShortTransactionIsPaddedWithZerosAndReadBack) {
    active = user;
    pass->SetProductId(CFixedString<CPlayPass::kProductIdCapacity>("pass"));
    pass->Update();
    Synchronised("pass", "TX1");
    const std::string native = UuidFile(kAccount);
    WaitForFile(native, 25);
    std::string bytes;
    ASSERT_EQ(UserStorage::ReadWhole(native.c_str(), bytes), 0);
    EXPECT_EQ(bytes, std::string("TX1") + std::string(22, '\0'));
}

TEST_F(PlayPassTest, WithoutAUserStorageFileTheReaderFailsQuietly) {
    active = user;
    RunReader();
    EXPECT_EQ(pass->GetReaderState(), u32(CPlayPass::kFailed));
    SPlayPassStatus status;
    EXPECT_TRUE(pass->GetStatus(status)) << "finished";
    EXPECT_STREQ(status.m_szUuid.c_str(), "");
    EXPECT_TRUE(g_audit.empty());
}

TEST_F(PlayPassTest, TheStoredUuidIsReadAndAnnouncedAsItsFirst24Characters) {
    struct Case {
        std::string stored, delivered;
    } cases[] = {
        {std::string("ABCDEF") + std::string(19, '\0'), "ABCDEF"},
        {"0123456789abcdefghijklmnopqrstuvwxyz", "0123456789abcdefghijklmn"},
        {"0123456789abcdefghijklmnX", "0123456789abcdefghijklmn"},
    };
    for (const Case& c : cases) {
        g_audit.clear();
        Fresh();
        WriteUuidFile(kAccount, c.stored);
        active = user;
        RunReader();
        EXPECT_EQ(pass->GetReaderState(), u32(CPlayPass::kReceived)) << c.delivered;
        SPlayPassStatus status;
        EXPECT_TRUE(pass->GetStatus(status));
        EXPECT_EQ(std::string(status.m_szUuid.c_str()), c.delivered);
        ASSERT_EQ(g_audit.size(), 1u) << c.delivered;
        EXPECT_EQ(g_audit[0], c.delivered);
    }
}

TEST_F(PlayPassTest, OfflineTheReaderWaitsAndWithoutAnOnlineIdItFails) {
    active = user;
    ASSERT_NO_FATAL_FAILURE(rig->SetRefused());
    for (int i = 0; i < 5; ++i) pass->Update();
    EXPECT_EQ(pass->GetReaderState(), u32(CPlayPass::kIdle));
    SPlayPassStatus status;
    EXPECT_FALSE(pass->GetStatus(status));

    ASSERT_NO_FATAL_FAILURE(rig->SetOnline(true));
    active = 0x7777u;  // a user the online service has no id for
    pass->Update();
    EXPECT_EQ(pass->GetReaderState(), u32(CPlayPass::kFailed));
}

TEST_F(PlayPassTest, AfterTheActiveUserSignsOutTheReaderRunsAgain) {
    WriteUuidFile(kAccount, "FIRST-UUID");
    active = user;
    RunReader();
    ASSERT_EQ(g_audit, std::vector<std::string>{"FIRST-UUID"});

    // Another user's sign-out changes nothing.
    pass->OnUserSigningOut(0, 1, 0, uptr(user + 1));
    EXPECT_TRUE(pass->IsBegun());
    EXPECT_EQ(pass->GetReaderState(), u32(CPlayPass::kReceived));

    EventManager::Instance().PostKind1(CEventName(CPlayPass::kSigningOut), 0, uptr(user));
    EventManager::Instance().Dispatch();
    EXPECT_FALSE(pass->IsBegun());
    EXPECT_STREQ(pass->GetUuid().c_str(), "");
    EXPECT_EQ(pass->GetReaderState(), u32(CPlayPass::kIdle));
    SPlayPassStatus status;
    EXPECT_FALSE(pass->GetStatus(status));

    // The online service drops the user's id at the sign-out; the next
    // sign-in (here the same profile, once the service is ready again)
    // brings it back.
    EventManager::Instance().Post(CEventName("EVENT_CORVENT_READY"), EventArgNone);
    EventManager::Instance().Dispatch();
    ASSERT_EQ(users->GetUserID(user), kAccount);
    WriteUuidFile(kAccount, "SECOND-UUID");
    RunReader();
    EXPECT_TRUE(pass->IsBegun());
    EXPECT_EQ(g_audit, (std::vector<std::string>{"FIRST-UUID", "SECOND-UUID"}));

    // Begun again in the frame that dropped the old handlers: the next
    // sign-out is still heard.
    EventManager::Instance().PostKind1(CEventName(CPlayPass::kSigningOut), 0, uptr(user));
    EventManager::Instance().Dispatch();
    EXPECT_FALSE(pass->IsBegun());
}

TEST_F(PlayPassTest, RefreshesThePassItemAfterMoreThan300Seconds) {
    active = user;
    pass->Update();
    ticks.ticks += 299 * 1000;
    pass->Update();
    EXPECT_TRUE(queries.empty());
    ticks.ticks += 1000 + 1;  // just over 300 s
    pass->Update();
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_EQ(queries[0], (std::pair<i32, u32>{2, 1}));
    EXPECT_LT(pass->GetRefreshSeconds(), 1.0) << "restarted from 0";
    ticks.ticks += 200 * 1000;
    pass->Update();
    EXPECT_EQ(queries.size(), 1u);
    ticks.ticks += 101 * 1000;
    pass->Update();
    EXPECT_EQ(queries.size(), 2u);
}

TEST_F(PlayPassTest, EndUnregistersAndStopsTheTimer) {
    active = user;
    pass->Update();
    ASSERT_TRUE(pass->IsEndTimeRegistered());
    pass->End();
    EXPECT_FALSE(pass->IsEndTimeRegistered());
    EXPECT_FALSE(pass->IsRefreshTimerRunning());
    pass->SetEndTime(kStart + 1000);
    EXPECT_EQ(pass->GetEndTime(), 0) << "no longer registered: dropped";
}
}  // namespace

namespace {
// A "/UserStorage" whose writes wait until the test lets them run; each
// write then reads the caller's buffer, as the real worker does, and keeps
// the bytes it saw.
class CHeldWriteFilesystem final : public IFilesystem {
    class CHandle final : public IFileHandle {
    public:
        explicit CHandle(CHeldWriteFilesystem* fs) : m_fs(fs) {}
        void Read(Pointer<IFileRequest>& out, SFileBuffer b, u32, u64, u64 length) override {
            CHeldWriteFilesystem* fs = m_fs;
            Hold(out, [fs, b, length] {
                const size_t n = std::min<size_t>(size_t(length), fs->stored.size());
                std::memcpy(b.pData, fs->stored.data(), n);
                fs->reads.fetch_add(1);
                return u64(n);
            });
        }
        void Write(Pointer<IFileRequest>& out, SFileBuffer b, u32, u64, u64 length) override {
            CHeldWriteFilesystem* fs = m_fs;
            Hold(out, [fs, b, length] {
                fs->written.emplace_back(static_cast<const char*>(b.pData), size_t(length));
                return length;
            });
        }
        // A request that completes with what `run` did once the test lets it go.
        void Hold(Pointer<IFileRequest>& out, std::function<u64()> run) {
            CFileRequest* r = new CFileRequest;
            out = Pointer<IFileRequest>(r);
            Pointer<IFileRequest> keep = out;
            std::lock_guard<std::mutex> hold(m_fs->m_lock);
            m_fs->m_held.push_back([keep, r, run] {
                r->SetResult(FILE_OK, run());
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
        CHeldWriteFilesystem* m_fs;
    };

public:
    bool OnUnmount() override { return true; }
    void OpenRead(Pointer<IFileHandle>& out, const char*) override {
        if (holdReads)
            out = new CHandle(this);
        else
            out.Reset();
    }
    void OpenWrite(Pointer<IFileHandle>& out, const char*, u64) override { out = new CHandle(this); }
    void OpenUpdate(Pointer<IFileHandle>& out, const char*, u64) override { out.Reset(); }
    const char* GetName() override { return "held"; }
    // Writes reach the file system on the manager's scheduler thread: runs
    // the step (a frame) until one is held, or a generous bound passes.
    template <class Fn>
    bool WaitHeld(const Fn& step) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            if (HeldCount() != 0) return true;
            step();
            std::this_thread::yield();
        }
        return HeldCount() != 0;
    }
    bool WaitHeld() {
        return WaitHeld([] {});
    }
    size_t HeldCount() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_held.size();
    }
    // Runs the oldest held write; false when none waits.
    bool RunOne() {
        std::function<void()> run;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            if (m_held.empty()) return false;
            run = std::move(m_held.front());
            m_held.pop_front();
        }
        run();
        return true;
    }
    // Only read once the writes have run.
    std::vector<std::string> written;
    // Reads are held too when set (else they fail at once): what a read
    // hands back, and how many reads have filled their buffer.
    bool holdReads = false;
    std::string stored;
    std::atomic<int> reads{0};

private:
    std::mutex m_lock;
    std::deque<std::function<void()>> m_held;
};

std::string Record(const std::string& uuid) { return uuid + std::string(CPlayPass::kUuidCapacity - uuid.size(), '\0'); }
}  // namespace

// The UUID's write reads the pass's buffer after the transaction has been
// handled: neither a second transaction nor a sign-out may touch the bytes
// of a write still running.
class PlayPassHeldWriteTest : public PlayPassTest {
protected:
    void SetUp() override {
        PlayPassTest::SetUp();
        if (HasFatalFailure()) return;
        held = Pointer<CHeldWriteFilesystem>(new CHeldWriteFilesystem);
        ASSERT_EQ(files.Mount(UserStorage::kMountName, held.Get(), 1, &heldId), 0u);
        active = user;
        pass->SetProductId(CFixedString<CPlayPass::kProductIdCapacity>("pass"));
        pass->Update();
    }
    void TearDown() override {
        while (held && held->RunOne()) {
        }
        pass.reset();
        files.Unmount(heldId);
        held.Reset();
        PlayPassTest::TearDown();
    }
    Pointer<CHeldWriteFilesystem> held;
    u32 heldId = 0;
};

TEST_F(PlayPassHeldWriteTest, ASecondTransactionWaitsForTheRunningWrite) {
    Synchronised("pass", "TX-FIRST");
    ASSERT_TRUE(held->WaitHeld());
    Synchronised("pass", "TX-SECOND");
    EXPECT_STREQ(pass->GetUuid().c_str(), "TX-SECOND");
    ASSERT_TRUE(held->RunOne());
    ASSERT_TRUE(held->WaitHeld([&] { pass->Update(); })) << "the second write follows once the first has ended";
    ASSERT_TRUE(held->RunOne());
    ASSERT_EQ(held->written.size(), 2u);
    EXPECT_EQ(held->written[0], Record("TX-FIRST"));
    EXPECT_EQ(held->written[1], Record("TX-SECOND"));
}

// A sign-out drops the reader's running read, but the file system still
// fills the reader's buffer: the pass must outlive that read.
TEST_F(PlayPassHeldWriteTest, APassGoneAfterASignOutWaitsForTheDroppedRead) {
    held->stored = Record("OLD-UUID");
    held->holdReads = true;
    // The set-up's read failed (no reads then); a sign-out starts the reader over.
    pass->OnUserSigningOut(0, 1, 0, uptr(user));
    ASSERT_TRUE(held->WaitHeld([&] {
        pass->Update();
        EventManager::Instance().Dispatch();
    })) << "the read is held";
    ASSERT_EQ(pass->GetReaderState(), u32(CPlayPass::kReading));
    pass->OnUserSigningOut(0, 1, 0, uptr(user));
    active = 0x7777u;  // nobody the online service knows: no new read starts
    pass->Update();
    EXPECT_EQ(held->HeldCount(), 1u) << "no second read while the dropped one runs";
    std::thread late([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        held->RunOne();
    });
    pass.reset();
    EXPECT_EQ(held->reads.load(), 1) << "the pass went before its dropped read had filled its buffer";
    late.join();
}

TEST_F(PlayPassHeldWriteTest, ASignOutLeavesTheRunningWriteItsBytes) {
    Synchronised("pass", "TX-BOUGHT");
    ASSERT_TRUE(held->WaitHeld());
    pass->OnUserSigningOut(0, 1, 0, uptr(user));
    ASSERT_TRUE(held->RunOne());
    ASSERT_EQ(held->written.size(), 1u);
    EXPECT_EQ(held->written[0], Record("TX-BOUGHT")) << "the signed-out user's purchase is stored whole";
}
