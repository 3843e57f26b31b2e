// The favourites' cloud copy as the game mounts it: the device's own
// "/UserStorage" (the save system's) first, the online user storage behind
// it. A copy on the device answers as before; one the device lacks comes
// from the tests' lobby server, which the online rig connects the real
// processor to; without a lobby it is "no such file".
#include "core/event/event_manager.h"
#include "core/service/service_registry.h"
#include "core/string/paths.h"
#include "online/clients/remote_file_system.h"
#include "online/corvent_core.h"
#include "online/deferred_task_trigger.h"
#include "online/remote_time_provider.h"
#include "online/sdk/lobby/lk_lobby_error_code.h"
#include "progression/setlists/favourite_songs.h"
#include "storage/cache/cache_device.h"
#include "storage/fs/file_system_manager.h"
#include "storage/save/user_storage.h"
#include "storage/sql/database.h"
#include "tests/onlinesdk/lobby_service_fixture.h"
#include "tests/storage/temp_dir.h"
#include "tests/support/online_rig.h"
#include "tests/support/run_sql.h"
#include "tests/support/task_wire.h"
#include "tests/support/wall_wait.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using servicetest::Bool;
using servicetest::Head;
using taskwire::Wire;
using Bytes = std::vector<uint8_t>;

// The id picks the cloud path and reappears as the owner in the expected requests, so both sides
// have to use this one constant.
constexpr u64 kOnlineId = 4242;

// Reads the file over its own read-only connection, so a test sees what is on disk and not what
// the store holds in memory. A failure returns one made-up id, 0xFFFFFFFF when the file won't open
// and 0xFFFFFFFE when the query won't prepare, so it can't pass for an empty table, which some
// tests expect.
std::vector<u32> Rows(const std::string& path) {
    std::vector<u32> ids;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite usually hands back a handle even when the open fails, and it must still be
        // closed; closing null does nothing.
        sqlite3_close(db);
        return {0xFFFFFFFFu};
    }
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT SongId FROM FavouriteSongs ORDER BY SongId;", -1, &s, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return {0xFFFFFFFEu};
    }
    while (sqlite3_step(s) == SQLITE_ROW) ids.push_back(u32(sqlite3_column_int64(s, 0)));
    sqlite3_finalize(s);
    sqlite3_close(db);
    return ids;
}

// A missing file gives an empty vector and no error, so a caller that needs content has to check
// for it.
Bytes FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class FavouritesOverRemoteStorage : public ::testing::Test {
protected:
    void SetUp() override {
        // The event manager is a singleton that outlives a single test, so only the first test to
        // run initialises it.
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        std::filesystem::create_directories(dir.File("sql"));
        CacheDeviceDesc sql;
        CacheDeviceDesc::Init(sql, "Sql", nullptr, 0, 16ull << 20, 0);
        sql.tFolder.Assign(dir.File("sql").c_str());
        u32 id = 0;
        ASSERT_EQ(files.MountCache("/sql", sql, 0, &id), 0u);
        ASSERT_TRUE(CDatabase::NativePath(FavouriteSongs::LocalPath().c_str(), local));
        // The documents path is process-wide; it is kept here for TearDown to put back. A null
        // path is kept as an empty string.
        documents = Platform::GetDocumentsPath() ? Platform::GetDocumentsPath() : "";
        Platform::SetDocumentsPath(dir.File("documents").c_str());
        // As the storage services mount it, then the remote stores.
        ASSERT_EQ(CUserStorageFilesystem::Mount(&files, nullptr), 0u);
        // Row 9 marks the untouched local file: {9} after a download means it was kept, anything
        // else that it was replaced.
        RunSql(local.c_str(), std::string(FavouriteSongs::kCreateTable) + "INSERT INTO FavouriteSongs VALUES(9);");
    }
    // The store goes first, while the rig and the mounts it works over still exist, and the events
    // still queued are dispatched before the rig stops.
    void TearDown() override {
        store.reset();
        EventManager::Instance().Dispatch();
        rig.Stop();
        Platform::SetDocumentsPath(documents.c_str());
        lobbytest::ResetWallClock();
    }
    // SetUp has already mounted the device's "/UserStorage", which puts the online one behind it.
    // The raw pointers are kept for Frame to drive; the fixture never deletes them.
    void Register() {
        trigger = new CDeferredCorventTaskTrigger();
        IRegistered* t = trigger;
        ASSERT_TRUE(registry.RegisterService(CDeferredCorventTaskTrigger::kKey, &t));
        service = new RemoteFileSystemService();
        IRegistered* s = service;
        ASSERT_TRUE(registry.RegisterService(RemoteFileSystemService::kKey, &s));
        ASSERT_TRUE(service->MountContent("/cvncontent"));
        ASSERT_TRUE(service->MountUserStorage("/UserStorage"));
    }
    void GoOnline() {
        ASSERT_NO_FATAL_FAILURE(rig.Start(registry));
        // The tests compare the first request to arrive, and one expects none at all, so requests
        // from elsewhere would upset them.
        IUpdatable* time = RemoteTimeProvider::Find();
        ASSERT_TRUE(registry.RemoveUpdatable(&time));
        ASSERT_NO_FATAL_FAILURE(Register());
        ASSERT_NO_FATAL_FAILURE(rig.SetOnline(true));
    }
    // Uses EXPECT because the ASSERT macros can't be used in a function that returns a value.
    std::string DeviceCopy() {
        std::string native;
        EXPECT_TRUE(UserStorage::ResolvePath(FavouriteSongs::CloudPath(kOnlineId).c_str(), native));
        return native;
    }
    // A game frame: the lobby, the trigger, the manager and the store.
    void Frame() {
        // Without a lobby there is nothing to pump, and the rest of the frame still runs. Register
        // must have run and a store must exist, as the pointers below aren't checked.
        if (lkLobbyService* lobby = GetLobbyService()) lobby->pump();
        trigger->Update(1.0f / 60.0f);
        service->Update(1.0f / 60.0f);
        files.Update();
        store->Update(0.0f);
        EventManager::Instance().Dispatch();
    }
    // Frames until the next request reaches the server.
    Bytes NextRequest() {
        EXPECT_TRUE(WaitWallTime([&] { return rig.lobby().available() > 0; }, [&] { Frame(); }));
        lobbytest::DataFrame frame;
        EXPECT_TRUE(rig.lobby().readDataFrame(frame));
        return frame.payload;
    }
    void Reply(const Wire& reply) { ASSERT_TRUE(rig.lobby().sendData(1, reply.bytes)); }
    // Waits for all the conditions at once, since a download that has ended may still leave
    // database requests pending. StartDownloadFor leaves the phase at kProbing, so this can't
    // succeed before the download has run.
    bool Settled() {
        return WaitWallTime(
            [&] {
                return store->IsReady() && store->GetState() == CUserPrefsDatabase::kReady &&
                       store->GetDownloadPhase() == CUserPrefsDatabase::kDownloadNone &&
                       !store->GetDatabase().HasPendingRequests();
            },
            [&] { Frame(); });
    }
    static Wire Owner(u64 id) { return Wire().u64(id).str(""); }
    // The byte 6, then the value in two bytes, low byte first: U16(64) is 06 40 00.
    static Wire U16(u16 value) { return Wire().raw({6}).le(value, 2); }
    // The whole request as the server should receive it, with an empty string ahead of the
    // arguments. The tests expect task 13 for the listing and 12 for the fetch.
    static Bytes Sent(uint8_t task, const Wire& arguments) {
        return servicetest::Request(Head(10, task), Wire().str("").append(arguments));
    }

    // Members are destroyed in reverse order, so the directory outlasts everything that has files
    // in it.
    TempDir dir;
    std::string documents;
    FileSystemManager files{nullptr};
    CFixedString<260> local;
    ServiceRegistry registry;
    onlinerig::COnlineRig rig;
    CDeferredCorventTaskTrigger* trigger = nullptr;
    RemoteFileSystemService* service = nullptr;
    std::unique_ptr<CFavouriteSongs> store;
};

TEST_F(FavouritesOverRemoteStorage, ACopyTheDeviceLacksComesFromTheOnlineStore) {
    ASSERT_NO_FATAL_FAILURE(GoOnline());
    const std::string cloud = dir.File("cloud.db");
    RunSql(cloud, std::string(FavouriteSongs::kCreateTable) + "INSERT INTO FavouriteSongs VALUES(5), (6);");
    const Bytes copy = FileBytes(cloud);
    ASSERT_FALSE(copy.empty());

    store = std::make_unique<CFavouriteSongs>();
    ASSERT_TRUE(store->StartDownloadFor(kOnlineId));
    EXPECT_EQ(NextRequest(), Sent(13, Wire(Owner(kOnlineId)).u32(0).append(U16(64)).append(U16(1)).str("UserPrefs.db")));
    // The listing gives the real size of the copy that the next reply carries.
    Reply(taskwire::RecordsReply(
        1, 1, Wire().u32(u32(copy.size())).u32(0).u32(0).append(Bool(false)).append(Owner(kOnlineId)).str("UserPrefs.db")));
    EXPECT_EQ(NextRequest(), Sent(12, Wire().str("UserPrefs.db").append(Owner(kOnlineId))));
    Reply(taskwire::RecordsReply(1, 1, Wire().blob(copy)));
    ASSERT_TRUE(Settled());
    // Starting from {9}, a merge would give {5, 6, 9}; {5, 6} shows a full replacement.
    EXPECT_EQ(Rows(local.c_str()), (std::vector<u32>{5, 6})) << "the online copy replaced the local file";
}

TEST_F(FavouritesOverRemoteStorage, ACopyOnTheDeviceIsTakenWithoutAskingTheStore) {
    ASSERT_NO_FATAL_FAILURE(GoOnline());
    RunSql(dir.File("device.db"), std::string(FavouriteSongs::kCreateTable) + "INSERT INTO FavouriteSongs VALUES(7);");
    const Bytes copy = FileBytes(dir.File("device.db"));
    ASSERT_EQ(UserStorage::WriteAtomic(DeviceCopy().c_str(), copy.data(), copy.size()), 0);
    store = std::make_unique<CFavouriteSongs>();
    ASSERT_TRUE(store->StartDownloadFor(kOnlineId));
    ASSERT_TRUE(Settled());
    EXPECT_EQ(Rows(local.c_str()), std::vector<u32>{7});
    // Means something only after Settled, when the download has had its chance to send a request.
    EXPECT_EQ(rig.lobby().available(), 0u) << "no storage task";
}

TEST_F(FavouritesOverRemoteStorage, AStoreThatFailsKeepsTheLocalFavouritesOneWithoutTheFileStartsThemEmpty) {
    ASSERT_NO_FATAL_FAILURE(GoOnline());
    struct Case {
        const char* name;
        Wire reply;
        std::vector<u32> rows;
    };
    // Only a real failure keeps row 9. An explicit "no such file" and a successful listing with
    // zero records both count as an absent copy and empty the table.
    const Case cases[] = {
        {"a failed listing", Wire().u64(1).u32(LK_HANDLE_TASK_FAILED), {9}},
        {"no such file", Wire().u64(1).u32(LK_NO_FILE), {}},
        {"nothing listed", taskwire::RecordsReply(1, 0), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts back the row an earlier case may have emptied; OR REPLACE copes with the first
        // pass, where SetUp's row is still there.
        RunSql(local.c_str(), "INSERT OR REPLACE INTO FavouriteSongs VALUES(9);");
        store = std::make_unique<CFavouriteSongs>();
        ASSERT_TRUE(store->StartDownloadFor(kOnlineId));
        NextRequest();
        Reply(c.reply);
        ASSERT_TRUE(Settled());
        EXPECT_EQ(Rows(local.c_str()), c.rows);
        // Closes the store before the next pass writes to the same file.
        store.reset();
    }
}

TEST_F(FavouritesOverRemoteStorage, WithoutALobbyTheStoreIsNoSuchFileAndTheFavouritesStartEmptyAsBefore) {
    // The rig isn't started here, so the test initialises the registry and shuts it down itself.
    ServiceRegistry::SetCoreServicesRegistrar(nullptr);
    ASSERT_NO_FATAL_FAILURE(Register());
    registry.Initialise(nullptr, [] {});
    store = std::make_unique<CFavouriteSongs>();
    ASSERT_TRUE(store->StartDownloadFor(kOnlineId));
    EXPECT_EQ(store->GetDownloadPhase(), CUserPrefsDatabase::kProbing);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(Rows(local.c_str()), std::vector<u32>{});
    registry.Shutdown();
}

}  // namespace
