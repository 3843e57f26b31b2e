// The remote file systems: paths under "/UserStorage" and "/cvncontent"
// through the real file system manager, their queries, the status of their
// requests, and the storage tasks they become, byte for byte, against the
// tests' lobby server that the online rig connects the real processor to.
// Without a lobby every request ends as "no such file"; beside the native
// "/UserStorage" of the save system the native files keep answering first.
#include "online/clients/remote_file_system.h"

#include "core/service/service_registry.h"
#include "core/string/paths.h"
#include "online/clients/remote_file_query.h"
#include "online/corvent_core.h"
#include "online/corvent_processor.h"
#include "online/deferred_task_trigger.h"
#include "online/remote_time_provider.h"
#include "online/sdk/lobby/lk_lobby_error_code.h"
#include "online/sdk/lobby/lk_remote_task.h"
#include "storage/fs/deferred_handle.h"
#include "storage/fs/file_system_manager.h"
#include "storage/save/user_storage.h"
#include "tests/onlinesdk/lobby_service_fixture.h"
#include "tests/storage/temp_dir.h"
#include "tests/support/online_rig.h"
#include "tests/support/task_wire.h"
#include "tests/support/test_lobby_server.h"
#include "tests/support/wall_wait.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using servicetest::Bool;
using servicetest::Head;
using taskwire::Wire;
using Bytes = std::vector<uint8_t>;

// ------------------------------------------------------------------ queries

TEST(RemoteFileQuery, KeysSetTheFilesSettings) {
    struct Case {
        const char* query;
        bool userStorage;
        u32 recognised;
        u16 category;
        bool hasUser;
        u64 user;
        bool cache;
        bool isPrivate;
    };
    const Case cases[] = {
        {"userid=42&visibility=public", true, 2, 0, true, 42, true, false},
        {"userid=42", true, 1, 0, true, 42, true, true},
        {"", true, 0, 0, false, 0, true, true},
        {"VISIBILITY=Public&UserId=7", true, 2, 0, true, 7, true, false},
        {"visibility=friends", true, 1, 0, false, 0, true, true},
        {"category=7", true, 1, 7, false, 0, true, true},
        {"category=70000", true, 1, 4464, false, 0, true, true},  // kept to 16 bits
        {"category=abc", true, 1, 0, false, 0, true, true},
        {"userid=12ab", true, 1, 0, true, 12, true, true},
        {"userid=99999999999999999999999", true, 1, 0, true, ~u64(0), true, true},
        {"userid=", true, 1, 0, true, 0, true, true},
        {"other=1&category=2", true, 1, 2, false, 0, true, true},
        // The content store has no cache flag.
        {"cacheinfo=0&category=3", false, 1, 3, false, 0, true, true},
        // Empty pieces are no pairs; a piece without "=" has an empty value.
        {"&&userid=5&&visibility", true, 2, 0, true, 5, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        SRemoteFileParams p;
        EXPECT_EQ(RemoteFileQuery::Parse(c.query, c.userStorage, p), c.recognised);
        EXPECT_EQ(p.uCategory, c.category);
        EXPECT_EQ(p.bHasUserId, c.hasUser);
        EXPECT_EQ(p.uUserId, c.user);
        EXPECT_EQ(p.bCache, c.cache);
        EXPECT_EQ(p.bPrivate, c.isPrivate);
    }
}

TEST(RemoteFileQuery, FalseZeroAndEmptyClearTheCacheFlagAnythingElseSetsIt) {
    struct Case {
        const char* query;
        bool cache;
    };
    const Case cases[] = {
        {"cacheinfo=FALSE", false}, {"cacheinfo=false", false}, {"cacheinfo=0", false},
        {"cacheinfo=", false},      {"cacheinfo", false},       {"cacheinfo=yes", true},
        {"cacheinfo=1", true},      {"cacheinfo=00", true},     {"CacheInfo=true", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        SRemoteFileParams p;
        EXPECT_EQ(RemoteFileQuery::Parse(c.query, true, p), 1u);
        EXPECT_EQ(p.bCache, c.cache);
    }
}

TEST(RemoteFileQuery, FourPairsAreKeptAndKeysAndValuesAreCut) {
    SRemoteQuery q;
    RemoteFileQuery::Split("a=1&b=2&c=3&d=4&userid=9", q);
    ASSERT_EQ(q.uCount, 4u);
    EXPECT_STREQ(q.aPairs[3].tKey.c_str(), "d");
    EXPECT_STREQ(q.aPairs[3].tValue.c_str(), "4");
    SRemoteFileParams p;
    EXPECT_EQ(RemoteFileQuery::Parse("a=1&b=2&c=3&d=4&userid=9", true, p), 0u);
    EXPECT_FALSE(p.bHasUserId) << "the fifth pair is dropped";

    const std::string longKey(40, 'k');
    const std::string longValue(80, 'v');
    RemoteFileQuery::Split((longKey + "=" + longValue + "&x=a=b").c_str(), q);
    ASSERT_EQ(q.uCount, 2u);
    EXPECT_EQ(std::string(q.aPairs[0].tKey.c_str()), std::string(31, 'k'));
    EXPECT_EQ(std::string(q.aPairs[0].tValue.c_str()), std::string(63, 'v'));
    EXPECT_STREQ(q.aPairs[1].tValue.c_str(), "a=b") << "split at the first '='";
    // A key that is only a known one once cut is not that key.
    EXPECT_EQ(RemoteFileQuery::Parse(("visibility" + std::string(30, 'x') + "=public").c_str(), true, p), 0u);
    RemoteFileQuery::Split(nullptr, q);
    EXPECT_EQ(q.uCount, 0u);
}

// ------------------------------------------------------------------ status

TEST(RemoteFileStatus, SdkStatusesAndErrorsMapToFileStatuses) {
    struct Case {
        const char* name;
        u32 status;
        lkLobbyErrorCode error;
        u32 expected;
    };
    const Case cases[] = {
        {"pending", LK_PENDING, LK_NO_ERROR, FILE_PENDING},
        {"cancelled", LK_FAILED_TO_START, LK_NO_ERROR, FILE_CANCELLED},
        {"finished", LK_DONE, LK_NO_ERROR, FILE_OK},
        {"finished with no file", LK_DONE, LK_NO_FILE, FILE_NOT_OPENED},
        {"finished with another error", LK_DONE, LK_INVALID_LEADERBOARD_ID, FILE_FAILED},
        {"failed with no file", LK_FAILED, LK_NO_FILE, FILE_NOT_OPENED},
        {"failed", LK_FAILED, LK_HANDLE_TASK_FAILED, FILE_FAILED},
        {"timed out", LK_TIMED_OUT, LK_NO_ERROR, FILE_FAILED},
        {"never started", LK_EMPTY, LK_NO_ERROR, FILE_FAILED},
        {"a status the SDK has no name for", 6, LK_NO_ERROR, FILE_WRITE_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lkRemoteTask task;
        task.setStatus(lkRemoteTaskStatus(c.status));
        task.setErrorCode(c.error);
        EXPECT_EQ(RemoteFileStatusOf(task), c.expected);
    }
}

// ------------------------------------------------------------------ helpers

class CNames final : public IDirectoryVisitor {
public:
    u32 Visit(const char* path, u32 isDirectory) override {
        names.emplace_back(path);
        EXPECT_EQ(isDirectory, 0u);
        return stopAfter == 0 || names.size() < stopAfter ? 1 : 0;
    }
    std::vector<std::string> names;
    size_t stopAfter = 0;
};

// The registry's own trigger and service, as the game's feature rows make
// them; a test's file system manager to mount into.
struct SRemoteStores {
    void Register(ServiceRegistry& registry) {
        trigger = new CDeferredCorventTaskTrigger();
        IRegistered* t = trigger;
        ASSERT_TRUE(registry.RegisterService(CDeferredCorventTaskTrigger::kKey, &t));
        IUpdatable* tu = trigger;
        ASSERT_TRUE(registry.AddUpdatable(&tu, CDeferredCorventTaskTrigger::kKey, 2, nullptr));
        service = new RemoteFileSystemService();
        IRegistered* s = service;
        ASSERT_TRUE(registry.RegisterService(RemoteFileSystemService::kKey, &s));
        IUpdatable* su = service;
        ASSERT_TRUE(registry.AddUpdatable(&su, RemoteFileSystemService::kKey, 2, nullptr));
        ASSERT_EQ(RemoteFileSystemService::Find(), service);
        ASSERT_TRUE(service->MountContent("/cvncontent"));
        ASSERT_TRUE(service->MountUserStorage("/UserStorage"));
    }
    CRemoteFileSystem* FileSystem(FileSystemManager& files, bool user) const {
        const i32 id = user ? service->GetUserStorageMountId() : service->GetContentMountId();
        return dynamic_cast<CRemoteFileSystem*>(files.FindFilesystem(u32(id)).Get());
    }
    CDeferredCorventTaskTrigger* trigger = nullptr;
    RemoteFileSystemService* service = nullptr;
};

// The file a path opens to, as the manager's scheduler would open it.
Pointer<IFileHandle> Resolve(FileSystemManager& files, const char* path) {
    Pointer<IFileHandle> h;
    files.ResolveOpen(CDeferredFileHandle::MODE_READ, h, path, 0);
    return h;
}

CRemoteFile* AsRemote(const Pointer<IFileHandle>& h) { return dynamic_cast<CRemoteFile*>(h.Get()); }

// ------------------------------------------------------------------ without a lobby

class RemoteStorageOffline : public ::testing::Test {
protected:
    void SetUp() override {
        ServiceRegistry::SetCoreServicesRegistrar(nullptr);
        ASSERT_NO_FATAL_FAILURE(stores.Register(registry));
        registry.Initialise(nullptr, [] {});
        ASSERT_EQ(GetLobbyService(), nullptr);
    }
    void TearDown() override { registry.Shutdown(); }
    // A frame of the registry: the trigger starts what it holds.
    void Frame() { registry.Update(1.0f / 60.0f); }

    // The request through the manager, once its file is open.
    Pointer<IFileRequest> Read(const char* path, SFileBuffer buffer) {
        Pointer<IFileRequest> r;
        files.ReadAsync(r, path, buffer, 0, buffer.uSize);
        r->Wait();
        return r;
    }

    FileSystemManager files{nullptr};
    ServiceRegistry registry;
    SRemoteStores stores;
    u8 buffer[64] = {};
};

TEST_F(RemoteStorageOffline, EveryRequestIsPendingUntilTheTriggerRunsThenNoSuchFile) {
    struct Case {
        const char* name;
        std::function<void(FileSystemManager&, Pointer<IFileRequest>&, SFileBuffer)> make;
    };
    const Case cases[] = {
        {"read", [](FileSystemManager& f, Pointer<IFileRequest>& r, SFileBuffer b) {
             f.ReadAsync(r, "/UserStorage/Favourites?userid=42", b, 0, b.uSize);
         }},
        {"write", [](FileSystemManager& f, Pointer<IFileRequest>& r, SFileBuffer b) {
             f.WriteAsync(r, "/UserStorage/Favourites?userid=42", b, 0, 4);
         }},
        {"delete", [](FileSystemManager& f, Pointer<IFileRequest>& r, SFileBuffer) {
             f.DeleteFile(r, "/UserStorage/Favourites?userid=42", 0);
         }},
        {"information", [](FileSystemManager& f, Pointer<IFileRequest>& r, SFileBuffer) {
             f.GetFileInfo(r, "/UserStorage/Favourites", 0);
         }},
        {"query", [](FileSystemManager& f, Pointer<IFileRequest>& r, SFileBuffer) {
             f.QueryAsync(r, "/UserStorage/Favourites", 0);
         }},
        {"content read", [](FileSystemManager& f, Pointer<IFileRequest>& r, SFileBuffer b) {
             f.ReadAsync(r, "/cvncontent/songs.db", b, 0, b.uSize);
         }},
        {"content information", [](FileSystemManager& f, Pointer<IFileRequest>& r, SFileBuffer) {
             f.GetFileInfo(r, "/cvncontent/songs.db", 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pointer<IFileRequest> r;
        c.make(files, r, SFileBuffer{buffer, sizeof buffer});
        r->Wait();  // returns once open: callers poll
        EXPECT_FALSE(r->IsComplete());
        EXPECT_EQ(r->GetStatus(), FILE_PENDING);
        EXPECT_EQ(stores.trigger->GetCount(), 1u);
        Frame();
        EXPECT_EQ(stores.trigger->GetCount(), 0u);
        EXPECT_TRUE(r->IsComplete());
        EXPECT_EQ(r->GetStatus(), FILE_NOT_OPENED);
        EXPECT_EQ(r->GetTransferred(), 0u);
    }
}

TEST_F(RemoteStorageOffline, OnlyTheInformationOfACachedRecordAnswersWithoutTheStore) {
    CRemoteFileSystem* fs = stores.FileSystem(files, true);
    ASSERT_NE(fs, nullptr);
    PodArray<RemoteFileInfo> records;
    RemoteFileInfo info;
    std::strcpy(info.m_szName, "Favourites");
    info.m_uSize = 321;
    info.m_uValueA = 5;
    records.PushBack(info);
    std::strcpy(info.m_szName, "Empty");
    info.m_uSize = 0;
    records.PushBack(info);
    fs->SetRecords(42, records);

    struct Case {
        const char* name;
        const char* path;
        u32 kind;
        u32 status;
    };
    const Case cases[] = {
        {"information", "/UserStorage/Favourites?userid=42", CRemoteFileTask::kInfo, FILE_OK},
        {"fetch", "/UserStorage/favourites?userid=42", CRemoteFileTask::kFetch, FILE_OK},
        {"information with value", "/UserStorage/Favourites?userid=42", CRemoteFileTask::kInfoWithValue, FILE_OK},
        {"a record of size 0", "/UserStorage/Empty?userid=42", CRemoteFileTask::kInfo, FILE_NOT_OPENED},
        {"another user's file", "/UserStorage/Favourites?userid=43", CRemoteFileTask::kInfo, FILE_NOT_OPENED},
        {"no user named", "/UserStorage/Favourites", CRemoteFileTask::kInfo, FILE_NOT_OPENED},
        // A read, write or delete that never reached the store did not happen.
        {"read", "/UserStorage/Favourites?userid=42", CRemoteFileTask::kRead, FILE_NOT_OPENED},
        {"delete", "/UserStorage/Favourites?userid=42", CRemoteFileTask::kDelete, FILE_NOT_OPENED},
        {"write", "/UserStorage/Favourites?userid=42", CRemoteFileTask::kWrite, FILE_NOT_OPENED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pointer<IFileHandle> h = Resolve(files, c.path);
        ASSERT_NE(AsRemote(h), nullptr);
        Pointer<IFileRequest> r;
        switch (c.kind) {
            case CRemoteFileTask::kInfo: h->GetInfo(r, 0); break;
            case CRemoteFileTask::kFetch: h->QueryStatus(r, 0); break;
            case CRemoteFileTask::kInfoWithValue: h->Operation8(r, 0); break;
            case CRemoteFileTask::kRead: h->Read(r, SFileBuffer{buffer, sizeof buffer}, 0, 0, sizeof buffer); break;
            case CRemoteFileTask::kDelete: h->Delete(r, 0); break;
            case CRemoteFileTask::kWrite: h->Write(r, SFileBuffer{buffer, sizeof buffer}, 0, 0, 8); break;
        }
        ASSERT_TRUE(r);
        EXPECT_EQ(r->GetStatus(), FILE_PENDING);
        Frame();
        EXPECT_EQ(r->GetStatus(), c.status);
        if (c.status == FILE_OK) {
            EXPECT_EQ(r->GetSize(), 321u);
            EXPECT_EQ(r->GetReserved(), c.kind == CRemoteFileTask::kInfoWithValue ? 5u : 0u);
        }
    }
}

TEST_F(RemoteStorageOffline, TheOpenedFileTakesItsNameAndQueryFromThePath) {
    struct Case {
        const char* path;
        const char* name;
        u64 user;
        bool isPrivate;
    };
    const Case cases[] = {
        {"/UserStorage/Favourites?userid=42&visibility=public", "Favourites", 42, false},
        {"/UserStorage/Favourites?userid=42", "Favourites", 42, true},
        {"\\UserStorage\\profiles\\x\\Favourites?userid=42", "Favourites", 42, true},
        {"/UserStorage/a/b/Touch.dat", "Touch.dat", 0, true},
        {"/UserStorage/", "", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Pointer<IFileHandle> h = Resolve(files, c.path);
        CRemoteFile* file = AsRemote(h);
        ASSERT_NE(file, nullptr);
        EXPECT_STREQ(file->GetFileName(), c.name);
        EXPECT_EQ(file->GetParams().uUserId, c.user);
        EXPECT_EQ(file->GetParams().bPrivate, c.isPrivate);
        EXPECT_TRUE(file->GetFileSystem().IsUserStorage());
    }
    // The file system itself takes backslashes for slashes.
    CRemoteFileSystem* fs = stores.FileSystem(files, true);
    Pointer<IFileHandle> h;
    fs->Open(h, "dir\\sub\\Favourites?userid=1");
    ASSERT_NE(AsRemote(h), nullptr);
    EXPECT_STREQ(AsRemote(h)->GetFileName(), "Favourites");
    // Past 259 characters the path is cut, the query with it.
    const std::string longPath = "/" + std::string(300, 'n') + "?userid=5";
    fs->Open(h, longPath.c_str());
    EXPECT_EQ(std::string(AsRemote(h)->GetFileName()), std::string(258, 'n'));
    EXPECT_FALSE(AsRemote(h)->GetParams().bHasUserId);
    // The content store has no cache flag: its information always asks.
    h = Resolve(files, "/cvncontent/songs.db?cacheinfo=1&userid=3");
    ASSERT_NE(AsRemote(h), nullptr);
    EXPECT_FALSE(AsRemote(h)->GetFileSystem().IsUserStorage());
    EXPECT_FALSE(AsRemote(h)->GetParams().bCache);
    EXPECT_EQ(AsRemote(h)->GetParams().uUserId, 3u);
}

TEST_F(RemoteStorageOffline, RefusedOperationsMakeNoRequest) {
    struct Case {
        const char* name;
        const char* path;
        std::function<void(IFileHandle&, Pointer<IFileRequest>&, SFileBuffer)> call;
    };
    const Case cases[] = {
        {"a content write", "/cvncontent/songs.db",
         [](IFileHandle& h, Pointer<IFileRequest>& r, SFileBuffer b) { h.Write(r, b, 0, 0, 4); }},
        {"a content delete", "/cvncontent/songs.db",
         [](IFileHandle& h, Pointer<IFileRequest>& r, SFileBuffer) { h.Delete(r, 0); }},
        {"a read past the start", "/UserStorage/a",
         [](IFileHandle& h, Pointer<IFileRequest>& r, SFileBuffer b) { h.Read(r, b, 0, 4, 4); }},
        {"a write past the start", "/UserStorage/a",
         [](IFileHandle& h, Pointer<IFileRequest>& r, SFileBuffer b) { h.Write(r, b, 0, 4, 4); }},
        {"a write longer than its buffer", "/UserStorage/a",
         [](IFileHandle& h, Pointer<IFileRequest>& r, SFileBuffer b) { h.Write(r, b, 0, 0, b.uSize + 1); }},
        {"a write without bytes", "/UserStorage/a",
         [](IFileHandle& h, Pointer<IFileRequest>& r, SFileBuffer) { h.Write(r, SFileBuffer{nullptr, 8}, 0, 0, 8); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pointer<IFileHandle> h = Resolve(files, c.path);
        ASSERT_NE(AsRemote(h), nullptr);
        Pointer<IFileRequest> r(new CCompletedFileRequest(FILE_OK));
        c.call(*h, r, SFileBuffer{buffer, sizeof buffer});
        EXPECT_FALSE(r);
        EXPECT_EQ(stores.trigger->GetCount(), 0u);
    }
    Pointer<IFileHandle> h = Resolve(files, "/UserStorage/a");
    Pointer<CRemoteListTask> list = AsRemote(h)->CreateListTask(3);
    EXPECT_EQ(list->GetCategory(), 3u);
    EXPECT_FALSE(list->IsQueued()) << "a bare listing is not queued";
    EXPECT_EQ(h->GetOpenStatus(), FILE_FAILED);
    EXPECT_EQ(h->GetProgress(), 0.0f);
    Pointer<CRefCounted> nothing(new CCompletedFileRequest(FILE_OK));
    h->Operation9(nothing);
    EXPECT_FALSE(nothing);
    // Through the manager a refused write is one it does not support.
    Pointer<IFileRequest> r;
    files.WriteAsync(r, "/cvncontent/songs.db", SFileBuffer{buffer, sizeof buffer}, 0, 4);
    r->Wait();
    EXPECT_EQ(r->GetStatus(), FILE_NOT_SUPPORTED);
}

TEST_F(RemoteStorageOffline, TheTriggerTakesTwentyRequestsAFrameAndTheRestOnTheirNextPoll) {
    std::vector<Pointer<IFileRequest>> requests;
    Pointer<IFileHandle> h = Resolve(files, "/UserStorage/Favourites?userid=42");
    for (int i = 0; i < 21; ++i) {
        Pointer<IFileRequest> r;
        h->GetInfo(r, 0);
        requests.push_back(r);
    }
    EXPECT_EQ(stores.trigger->GetCount(), CDeferredCorventTaskTrigger::kMaxTasks);
    auto* last = dynamic_cast<CRemoteFileTask*>(requests.back().Get());
    ASSERT_NE(last, nullptr);
    EXPECT_FALSE(last->IsQueued());
    EXPECT_EQ(last->GetStatus(), FILE_PENDING) << "still waiting while the trigger is full";
    EXPECT_FALSE(last->IsQueued());
    Frame();
    for (int i = 0; i < 20; ++i) EXPECT_EQ(requests[size_t(i)]->GetStatus(), FILE_NOT_OPENED) << i;
    EXPECT_FALSE(last->HasRun()) << "the twenty-first did not start in that frame";
    EXPECT_EQ(last->GetStatus(), FILE_PENDING);
    EXPECT_TRUE(last->IsQueued()) << "its poll handed it to the emptied trigger";
    Frame();
    EXPECT_EQ(last->GetStatus(), FILE_NOT_OPENED);
}

TEST_F(RemoteStorageOffline, ARequestLetGoOrCancelledBeforeItsFrameNeverRuns) {
    Pointer<IFileHandle> h = Resolve(files, "/UserStorage/Favourites?userid=42");
    Pointer<IFileRequest> kept, dropped, cancelled;
    h->GetInfo(kept, 0);
    h->GetInfo(dropped, 0);
    h->GetInfo(cancelled, 0);
    EXPECT_EQ(stores.trigger->GetCount(), 3u);
    dropped.Reset();
    EXPECT_EQ(stores.trigger->GetCount(), 2u) << "a request that goes leaves the trigger";
    cancelled->Cancel();
    EXPECT_TRUE(cancelled->IsComplete());
    EXPECT_EQ(cancelled->GetStatus(), FILE_CANCELLED);
    Frame();
    EXPECT_EQ(kept->GetStatus(), FILE_NOT_OPENED);
    EXPECT_EQ(cancelled->GetStatus(), FILE_CANCELLED);
    EXPECT_FALSE(dynamic_cast<CRemoteFileTask*>(cancelled.Get())->HasRun());
}

// The manager's scheduler thread makes the requests, and lets go of those
// their callers dropped first, while the frames run the trigger.
TEST_F(RemoteStorageOffline, RequestsMadeAndDroppedOnTheSchedulerThreadMeetTheFramesSafely) {
    std::vector<Pointer<IFileRequest>> kept;
    for (int i = 0; i < 60; ++i) {
        Pointer<IFileRequest> r;
        const std::string path = "/UserStorage/File" + std::to_string(i) + "?userid=42";
        files.ReadAsync(r, path.c_str(), SFileBuffer{buffer, sizeof buffer}, 0, sizeof buffer);
        if (i % 2 == 0) kept.push_back(r);
        if (i % 7 == 0) Frame();
    }
    auto allDone = [&] {
        for (Pointer<IFileRequest>& r : kept)
            if (!r->IsComplete()) return false;
        return true;
    };
    ASSERT_TRUE(WaitWallTime(allDone, [&] { Frame(); }));
    for (Pointer<IFileRequest>& r : kept) EXPECT_EQ(r->GetStatus(), FILE_NOT_OPENED);
    EXPECT_TRUE(WaitWallTime([&] { return files.GetScheduler()->GetQueuedCount() == 0; }));
    EXPECT_EQ(stores.trigger->GetCount(), 0u) << "a dropped request leaves the trigger as it goes";
}

TEST_F(RemoteStorageOffline, AListingWithoutALobbyEndsAsNoSuchFileAndTheNextOneStartsAfresh) {
    CNames names;
    EXPECT_EQ(files.EnumerateDirectory("/UserStorage/?userid=42", &names), FILE_PENDING);
    EXPECT_EQ(files.EnumerateDirectory("/UserStorage/?userid=42", &names), FILE_PENDING);
    EXPECT_EQ(stores.trigger->GetCount(), 1u) << "one listing for the whole system";
    Frame();
    EXPECT_EQ(files.EnumerateDirectory("/UserStorage/?userid=42", &names), FILE_NOT_OPENED);
    EXPECT_TRUE(names.names.empty());
    EXPECT_EQ(CRemoteListTask::GetInFlight(), 0u);
    // The failed listing went with its answer.
    EXPECT_EQ(files.EnumerateDirectory("/UserStorage/?userid=42", &names), FILE_PENDING);
    EXPECT_EQ(stores.trigger->GetCount(), 1u);
}

TEST_F(RemoteStorageOffline, TheServiceMountsEachStoreOnceAndItsShutdownUnmountsBoth) {
    const u32 before = files.GetMountCount();
    EXPECT_FALSE(stores.service->MountUserStorage("/UserStorage")) << "mounted already";
    EXPECT_EQ(files.GetMountCount(), before);
    const i32 content = stores.service->GetContentMountId();
    const i32 user = stores.service->GetUserStorageMountId();
    EXPECT_LT(content, user);
    CNames names;
    files.EnumerateDirectory("/UserStorage/", &names);  // a listing held
    stores.service->Shutdown();
    EXPECT_EQ(stores.service->GetContentMountId(), RemoteFileSystemService::kNotMounted);
    EXPECT_EQ(stores.service->GetUserStorageMountId(), RemoteFileSystemService::kNotMounted);
    EXPECT_FALSE(files.FindFilesystem(u32(content)));
    EXPECT_FALSE(files.FindFilesystem(u32(user)));
    EXPECT_EQ(stores.trigger->GetCount(), 0u) << "the listing went with the mounts";
    Pointer<IFileRequest> r;
    files.GetFileInfo(r, "/UserStorage/Favourites", 0);
    r->Wait();
    EXPECT_EQ(r->GetStatus(), FILE_NOT_OPENED) << "nothing serves the path any more";
}

TEST(RemoteFileSystemServiceAlone, WithoutAManagerOrRoomInItsTableNothingIsMounted) {
    ASSERT_EQ(FileSystemManager::Get(), nullptr);
    RemoteFileSystemService service;
    EXPECT_FALSE(service.MountContent("/cvncontent"));
    EXPECT_EQ(service.GetContentMountId(), RemoteFileSystemService::kNotMounted);
    FileSystemManager files(nullptr);
    for (u32 i = 0; i < FileSystemManager::kMaxMounts; ++i)
        files.Mount("/other", new CRemoteFileSystem(true, nullptr), 1, nullptr);
    EXPECT_FALSE(service.MountUserStorage("/UserStorage"));
    EXPECT_EQ(service.GetUserStorageMountId(), RemoteFileSystemService::kNotMounted);
    EXPECT_EQ(files.GetMountCount(), FileSystemManager::kMaxMounts);
    files.Unmount(FileSystemManager::kUnmountAll);
    EXPECT_TRUE(service.MountUserStorage("/UserStorage"));
    EXPECT_EQ(files.GetMount(0).uOrder, RemoteFileSystemService::kMountPriority);
    service.Unmount();
    EXPECT_EQ(files.GetMountCount(), 0u);
}

// ------------------------------------------------------------------ beside the native user storage

class RemoteBesideNative : public RemoteStorageOffline {
protected:
    void SetUp() override {
        m_sDocuments = Platform::GetDocumentsPath() ? Platform::GetDocumentsPath() : "";
        Platform::SetDocumentsPath(dir.Path().string().c_str());
        ASSERT_EQ(CUserStorageFilesystem::Mount(&files, nullptr), 0u);
        RemoteStorageOffline::SetUp();
    }
    void TearDown() override {
        RemoteStorageOffline::TearDown();
        Platform::SetDocumentsPath(m_sDocuments.c_str());
    }
    std::string NativeOf(const char* path) {
        std::string native;
        EXPECT_TRUE(UserStorage::ResolvePath(path, native));
        return native;
    }
    TempDir dir;
    std::string m_sDocuments;
};

TEST_F(RemoteBesideNative, TheDevicesFilesAnswerFirstTheStoreOnlyForWhatTheDeviceLacks) {
    const char* kSaved = "/UserStorage/UserPrefs.db?userid=42";
    ASSERT_EQ(UserStorage::WriteAtomic(NativeOf(kSaved).c_str(), "abcd", 4), 0);

    Pointer<IFileRequest> r = Read(kSaved, SFileBuffer{buffer, sizeof buffer});
    EXPECT_TRUE(r->IsComplete()) << "read from the device at once";
    EXPECT_EQ(r->GetStatus(), FILE_OK);
    EXPECT_EQ(r->GetTransferred(), 4u);
    EXPECT_EQ(std::memcmp(buffer, "abcd", 4), 0);
    EXPECT_EQ(stores.trigger->GetCount(), 0u) << "the store is not asked";

    // A file the device lacks goes to the store; without a lobby: no such file.
    r = Read("/UserStorage/UserPrefs.db?userid=43", SFileBuffer{buffer, sizeof buffer});
    EXPECT_EQ(r->GetStatus(), FILE_PENDING);
    Frame();
    EXPECT_EQ(r->GetStatus(), FILE_NOT_OPENED);

    // Writes land on the device, as the save system's own do.
    const u8 bytes[] = {9, 8, 7};
    files.WriteAsync(r, "/UserStorage/New.dat?userid=43", SFileBuffer{const_cast<u8*>(bytes), 3}, 0, 3);
    r->Wait();
    EXPECT_EQ(r->GetStatus(), FILE_OK);
    std::string stored;
    EXPECT_EQ(UserStorage::ReadWhole(NativeOf("/UserStorage/New.dat?userid=43").c_str(), stored), 0);
    EXPECT_EQ(stored, std::string("\x09\x08\x07", 3));
    EXPECT_EQ(stores.trigger->GetCount(), 0u);

    // A query on a saved file answers from the device too.
    files.QueryAsync(r, kSaved, 0);
    EXPECT_EQ(r->GetStatus(), FILE_OK);
    EXPECT_EQ(stores.trigger->GetCount(), 0u);
}

// ------------------------------------------------------------------ against the lobby

class RemoteStorageOnline : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(rig.Start(registry));
        // The server-time request would share the wire with the storage tasks.
        IUpdatable* time = RemoteTimeProvider::Find();
        ASSERT_NE(time, nullptr);
        ASSERT_TRUE(registry.RemoveUpdatable(&time));
        ASSERT_NO_FATAL_FAILURE(stores.Register(registry));
        ASSERT_NO_FATAL_FAILURE(rig.SetOnline(true));
        ASSERT_NE(GetStorageService(), nullptr);
        ASSERT_TRUE(Quiet());
    }
    void TearDown() override {
        rig.Stop();
        lobbytest::ResetWallClock();
    }
    static void Pump() { onlinerig::COnlineRig::PumpLobby(); }
    // One frame as the game runs it: the lobby's pump, then the trigger and
    // the service.
    void Frame() {
        Pump();
        stores.trigger->Update(1.0f / 60.0f);
        stores.service->Update(1.0f / 60.0f);
    }
    Bytes Request() {
        Pump();
        lobbytest::DataFrame frame;
        EXPECT_TRUE(rig.lobby().readDataFrame(frame));
        EXPECT_TRUE(frame.macOk);
        return frame.payload;
    }
    bool Quiet() { return rig.IsQuiet(); }
    void Reply(const Wire& reply) { ASSERT_TRUE(rig.SendReply(reply.bytes)); }
    void ReplyRecords(u32 count, const Wire& records = Wire()) { Reply(taskwire::RecordsReply(1, count, records)); }
    void ReplyError(u32 code) { Reply(Wire().u64(1).u32(code)); }

    // What the storage service of the empty context sends for a task.
    static Bytes Sent(uint8_t task, const Wire& arguments) {
        return servicetest::Request(Head(10, task), Wire().str("").append(arguments));
    }
    static Wire Owner(u64 id) { return Wire().u64(id).str(""); }
    static Wire U16(u16 value) { return Wire().raw({6}).le(value, 2); }
    static Wire UserInfo(u32 size, u32 first, u32 second, const std::string& name) {
        return Wire().u32(size).u32(first).u32(second).append(Bool(true)).append(Owner(42)).str(name);
    }
    static Wire ContentInfo(u32 size, u32 first, u32 second, const std::string& name) {
        return Wire().u32(size).u64(77).u32(first).u32(second).append(Bool(false)).u64(0).str(name);
    }

    // The manager's request once its file is open and the scheduler has let
    // it go, as it has by the frames a caller polls in.
    template <class Fn>
    Pointer<IFileRequest> Make(Fn make) {
        Pointer<IFileRequest> r;
        make(r);
        r->Wait();
        EXPECT_TRUE(WaitWallTime([&] { return files.GetScheduler()->GetQueuedCount() == 0; }));
        return r;
    }

    FileSystemManager files{nullptr};
    ServiceRegistry registry;
    onlinerig::COnlineRig rig;
    SRemoteStores stores;
};

TEST_F(RemoteStorageOnline, AReadFetchesTheUsersFileIntoTheCallersBuffer) {
    const Bytes contents = {1, 2, 3, 4, 5, 6, 7};
    struct Case {
        const char* name;
        u32 room;
        u64 transferred;
    };
    const Case cases[] = {{"a buffer with room", 16, 7}, {"a buffer of 4 bytes", 4, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes room(c.room + 4, 0xEE);
        Pointer<IFileRequest> r = Make([&](Pointer<IFileRequest>& out) {
            files.ReadAsync(out, "/UserStorage/Favourites?userid=42&category=3", SFileBuffer{room.data(), c.room}, 0,
                            c.room);
        });
        EXPECT_EQ(r->GetStatus(), FILE_PENDING);
        EXPECT_TRUE(Quiet()) << "nothing before the trigger's update";
        Frame();
        EXPECT_EQ(Request(), Sent(12, Wire().str("Favourites").append(Owner(42))));
        EXPECT_EQ(r->GetStatus(), FILE_PENDING);
        ReplyRecords(1, Wire().blob(contents));
        ASSERT_EQ(r->GetStatus(), FILE_OK);
        EXPECT_EQ(r->GetTransferred(), c.transferred);
        EXPECT_EQ(Bytes(room.begin(), room.begin() + long(c.transferred)),
                  Bytes(contents.begin(), contents.begin() + long(c.transferred)));
        EXPECT_EQ(room[c.room], 0xEE) << "nothing past the buffer";
    }
}

TEST_F(RemoteStorageOnline, AWriteStoresTheBytesWithTheFilesVisibilityAndOwner) {
    const u8 bytes[] = {10, 20, 30, 40};
    struct Case {
        const char* path;
        bool isPublic;
        u64 owner;
    };
    const Case cases[] = {
        {"/UserStorage/Favourites?userid=42&visibility=public", true, 42},
        {"/UserStorage/Favourites?userid=42", false, 42},
        {"/UserStorage/Favourites", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Pointer<IFileRequest> r = Make([&](Pointer<IFileRequest>& out) {
            files.WriteAsync(out, c.path, SFileBuffer{const_cast<u8*>(bytes), sizeof bytes}, 0, 3);
        });
        Frame();
        EXPECT_EQ(Request(), Sent(10, Wire()
                                          .str("Favourites")
                                          .append(Bool(c.isPublic))
                                          .blob({10, 20, 30})
                                          .append(Owner(c.owner))));
        ReplyRecords(0);
        EXPECT_EQ(r->GetStatus(), FILE_OK);
        EXPECT_EQ(r->GetTransferred(), 0u) << "a write transfers nothing back";
    }
}

TEST_F(RemoteStorageOnline, ADeleteRemovesTheFileAndForgetsItsRecord) {
    Pointer<IFileHandle> h = Resolve(files, "/UserStorage/Favourites?userid=42");
    Pointer<IFileRequest> r;
    h->GetInfo(r, 0);
    Frame();
    Request();
    ReplyRecords(1, UserInfo(50, 1, 2, "Favourites"));
    ASSERT_EQ(r->GetStatus(), FILE_OK);
    EXPECT_EQ(AsRemote(h)->GetRecord().m_uSize, 50u);

    h->Delete(r, 0);
    Frame();
    EXPECT_EQ(Request(), Sent(11, Wire().str("Favourites").append(Owner(42))));
    ReplyRecords(0);
    EXPECT_EQ(r->GetStatus(), FILE_OK);
    EXPECT_FALSE(AsRemote(h)->GetRecord().HasName());
    EXPECT_EQ(r->GetSize(), 0u);
}

TEST_F(RemoteStorageOnline, InformationListsTheOneFileAndKeepsWhatTheStoreSays) {
    struct Case {
        const char* name;
        u32 kind;
        Wire records;
        u32 count;
        u32 status;
        u64 size;
        u64 valueA;
    };
    const Case cases[] = {
        {"information", CRemoteFileTask::kInfo, UserInfo(321, 4, 9, "Favourites"), 1, FILE_OK, 321, 0},
        {"the second value stands in for a first of 0", CRemoteFileTask::kInfoWithValue,
         UserInfo(321, 0, 9, "Favourites"), 1, FILE_OK, 321, 9},
        {"the first value", CRemoteFileTask::kInfoWithValue, UserInfo(321, 4, 9, "Favourites"), 1, FILE_OK, 321, 4},
        {"a fetch", CRemoteFileTask::kFetch, UserInfo(8, 0, 0, "Favourites"), 1, FILE_OK, 8, 0},
        {"no such file listed", CRemoteFileTask::kInfo, Wire(), 0, FILE_NOT_OPENED, 0, 0},
        {"a file of size 0", CRemoteFileTask::kInfo, UserInfo(0, 1, 1, "Favourites"), 1, FILE_NOT_OPENED, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without the cache flag every request asks.
        Pointer<IFileHandle> h = Resolve(files, "/UserStorage/Favourites?userid=42&category=5&cacheinfo=0");
        Pointer<IFileRequest> r;
        if (c.kind == CRemoteFileTask::kInfo) h->GetInfo(r, 0);
        if (c.kind == CRemoteFileTask::kInfoWithValue) h->Operation8(r, 0);
        if (c.kind == CRemoteFileTask::kFetch) h->QueryStatus(r, 0);
        Frame();
        EXPECT_EQ(Request(), Sent(13, Wire(Owner(42)).u32(5).append(U16(64)).append(U16(1)).str("Favourites")));
        ReplyRecords(c.count, c.records);
        EXPECT_EQ(r->GetStatus(), c.status);
        EXPECT_EQ(r->GetSize(), c.size);
        EXPECT_EQ(r->GetReserved(), c.valueA);
        if (c.count) {
            EXPECT_STREQ(AsRemote(h)->GetRecord().m_szName, "Favourites");
        }
    }
}

TEST_F(RemoteStorageOnline, TheContentStoreReadsByNameAndListsWithTheContentFlag) {
    u8 room[8] = {};
    Pointer<IFileRequest> r = Make([&](Pointer<IFileRequest>& out) {
        files.ReadAsync(out, "/cvncontent/songs.db?userid=9", SFileBuffer{room, sizeof room}, 0, sizeof room);
    });
    Frame();
    EXPECT_EQ(Request(), Sent(21, Wire().str("songs.db")));
    ReplyRecords(1, Wire().blob({5, 6}));
    EXPECT_EQ(r->GetStatus(), FILE_OK);
    EXPECT_EQ(r->GetTransferred(), 2u);
    EXPECT_EQ(room[1], 6);

    r = Make([&](Pointer<IFileRequest>& out) { files.GetFileInfo(out, "/cvncontent/songs.db?category=2", 0); });
    Frame();
    EXPECT_EQ(Request(), Sent(20, Wire().u32(2).append(U16(64)).append(U16(0)).str("songs.db")));
    ReplyRecords(1, ContentInfo(1000, 3, 0, "songs.db"));
    EXPECT_EQ(r->GetStatus(), FILE_OK);
    EXPECT_EQ(r->GetSize(), 1000u);
}

TEST_F(RemoteStorageOnline, NoFileIsNoSuchFileOtherErrorsFailAndACancelledTaskIsCancelled) {
    u8 room[8] = {};
    auto read = [&] {
        return Make([&](Pointer<IFileRequest>& out) {
            files.ReadAsync(out, "/UserStorage/Missing?userid=42", SFileBuffer{room, sizeof room}, 0, sizeof room);
        });
    };
    Pointer<IFileRequest> r = read();
    Frame();
    Request();
    ReplyError(LK_NO_FILE);
    EXPECT_EQ(r->GetStatus(), FILE_NOT_OPENED) << "not 9";

    r = read();
    Frame();
    Request();
    ReplyError(LK_HANDLE_TASK_FAILED);
    EXPECT_EQ(r->GetStatus(), FILE_FAILED);

    r = read();
    Frame();
    Request();
    r->Cancel();
    EXPECT_EQ(r->GetStatus(), FILE_CANCELLED);
    ReplyRecords(1, Wire().blob({1, 2, 3}));
    EXPECT_EQ(r->GetStatus(), FILE_CANCELLED);
    EXPECT_EQ(room[0], 0) << "the late answer is dropped unread";
    EXPECT_EQ(r->GetTransferred(), 0u);
}

TEST_F(RemoteStorageOnline, ARequestLetGoWhileItRunsCancelsItsTask) {
    u8 room[8] = {};
    Pointer<IFileRequest> r = Make([&](Pointer<IFileRequest>& out) {
        files.ReadAsync(out, "/UserStorage/Favourites?userid=42", SFileBuffer{room, sizeof room}, 0, sizeof room);
    });
    Frame();
    Request();
    r.Reset();
    ReplyRecords(1, Wire().blob({1, 2, 3}));
    EXPECT_EQ(room[0], 0) << "nothing lands in a buffer whose request went";
}

// The manager's scheduler, say, held the last reference: the SDK task is
// the lobby thread's to cancel, in the service's next update.
TEST_F(RemoteStorageOnline, ARunningRequestLetGoOnAnotherThreadIsFinishedByTheServicesUpdate) {
    u8 room[8] = {};
    Pointer<IFileRequest> r = Make([&](Pointer<IFileRequest>& out) {
        files.ReadAsync(out, "/UserStorage/Favourites?userid=42", SFileBuffer{room, sizeof room}, 0, sizeof room);
    });
    Frame();
    Request();
    std::thread([&] { r.Reset(); }).join();
    EXPECT_EQ(CRemoteTaskBase::GetDroppedCount(), 1u) << "kept, its task still running";
    stores.service->Update(1.0f / 60.0f);
    EXPECT_EQ(CRemoteTaskBase::GetDroppedCount(), 0u);
    ReplyRecords(1, Wire().blob({1, 2, 3}));
    EXPECT_EQ(room[0], 0) << "cancelled before the answer came";

    // One that never ran goes at once on any thread.
    r = Make([&](Pointer<IFileRequest>& out) { files.GetFileInfo(out, "/UserStorage/Favourites", 0); });
    std::thread([&] { r.Reset(); }).join();
    EXPECT_EQ(CRemoteTaskBase::GetDroppedCount(), 0u);
    EXPECT_EQ(stores.trigger->GetCount(), 0u);
}

TEST_F(RemoteStorageOnline, OneListingForTheWholeSystemWhoseRecordsLaterOpensFind) {
    CNames names;
    EXPECT_EQ(files.EnumerateDirectory("/UserStorage/?userid=42", &names), FILE_PENDING);
    Frame();
    EXPECT_EQ(Request(), Sent(13, Wire(Owner(42)).u32(0).append(U16(64)).append(U16(1)).str("")));
    EXPECT_EQ(CRemoteListTask::GetInFlight(), 1u);
    // A second listing, of the other store even, answers the first's status.
    EXPECT_EQ(files.EnumerateDirectory("/cvncontent/", &names), FILE_PENDING);
    Frame();
    EXPECT_TRUE(Quiet()) << "no second listing";
    ReplyRecords(3, UserInfo(11, 0, 0, "Favourites").append(UserInfo(22, 0, 0, "Touch.dat")).append(UserInfo(0, 0, 0, "Zero")));
    EXPECT_EQ(files.EnumerateDirectory("/UserStorage/?userid=42", &names), FILE_OK);
    EXPECT_EQ(names.names, (std::vector<std::string>{"Favourites", "Touch.dat", "Zero"}));
    EXPECT_EQ(CRemoteListTask::GetInFlight(), 0u);
    CRemoteFileSystem* fs = stores.FileSystem(files, true);
    ASSERT_EQ(fs->GetRecordCount(), 3u);
    EXPECT_EQ(fs->GetRecordAt(1).m_uSize, 22u);

    // The listed file's information comes from its record, without a request.
    Pointer<IFileHandle> h = Resolve(files, "/UserStorage/touch.dat?userid=42");
    EXPECT_EQ(AsRemote(h)->GetRecord().m_uSize, 22u);
    Pointer<IFileRequest> r;
    h->GetInfo(r, 0);
    Frame();
    EXPECT_EQ(r->GetStatus(), FILE_OK);
    EXPECT_EQ(r->GetSize(), 22u);
    EXPECT_TRUE(Quiet());
    // Without the cache flag the store is asked all the same.
    h = Resolve(files, "/UserStorage/Touch.dat?userid=42&cacheinfo=0");
    EXPECT_EQ(AsRemote(h)->GetRecord().m_uSize, 22u);
    h->GetInfo(r, 0);
    Frame();
    EXPECT_EQ(Request(), Sent(13, Wire(Owner(42)).u32(0).append(U16(64)).append(U16(1)).str("Touch.dat")));
    ReplyRecords(1, UserInfo(23, 0, 0, "Touch.dat"));
    EXPECT_EQ(r->GetSize(), 23u);
    // Another user's file of that name is asked for.
    h = Resolve(files, "/UserStorage/Touch.dat?userid=43");
    EXPECT_FALSE(AsRemote(h)->GetRecord().HasName());
    h->GetInfo(r, 0);
    Frame();
    EXPECT_EQ(Request(), Sent(13, Wire(Owner(43)).u32(0).append(U16(64)).append(U16(1)).str("Touch.dat")));

    // The listing went once its 0 was read: the next one asks again.
    ReplyRecords(0);
    EXPECT_EQ(files.EnumerateDirectory("/UserStorage/?userid=42", &names), FILE_PENDING);
    Frame();
    Request();
    ReplyError(LK_HANDLE_TASK_FAILED);
    names.names.clear();
    EXPECT_EQ(files.EnumerateDirectory("/UserStorage/?userid=42", &names), FILE_FAILED);
    EXPECT_TRUE(names.names.empty());
    EXPECT_EQ(fs->GetRecordCount(), 3u) << "a failed listing leaves the records";
}

TEST_F(RemoteStorageOnline, AVisitorThatAnswers0StopsTheNames) {
    CNames names;
    names.stopAfter = 1;
    EXPECT_EQ(files.EnumerateDirectory("/cvncontent/?category=4", &names), FILE_PENDING);
    Frame();
    EXPECT_EQ(Request(), Sent(20, Wire().u32(0).append(U16(64)).append(U16(0)).str("")));
    ReplyRecords(2, ContentInfo(1, 0, 0, "a").append(ContentInfo(2, 0, 0, "b")));
    EXPECT_EQ(files.EnumerateDirectory("/cvncontent/", &names), FILE_OK);
    EXPECT_EQ(names.names, (std::vector<std::string>{"a"}));
    EXPECT_EQ(stores.FileSystem(files, false)->GetRecordCount(), 2u);
}

TEST_F(RemoteStorageOnline, ALobbyThatGoesAwayFailsTheRunningRequestAndLaterOnesFindNoFile) {
    u8 room[8] = {};
    auto read = [&] {
        return Make([&](Pointer<IFileRequest>& out) {
            files.ReadAsync(out, "/UserStorage/Favourites?userid=42", SFileBuffer{room, sizeof room}, 0, sizeof room);
        });
    };
    Pointer<IFileRequest> running = read();
    Frame();
    Request();
    CorventProcessor::TearDownLobby();
    ASSERT_EQ(GetStorageService(), nullptr);
    EXPECT_EQ(running->GetStatus(), FILE_FAILED);
    Pointer<IFileRequest> later = read();
    Frame();
    EXPECT_EQ(later->GetStatus(), FILE_NOT_OPENED);
}

}  // namespace
