// The favourite-songs store over the real file system manager and SQL
// worker: "/sql" is a cache device over a temporary folder, as the game
// mounts it, and "/UserStorage" a writable native folder that stands in for
// the player's online user storage, so the cloud copy is a real file. The
// channel session's favourites read through the store's queue.
#include "channel/session/favourites.h"
#include "core/event/event_manager.h"
#include "game/payload/track_payloads.h"
#include "progression/setlists/favourite_songs.h"
#include "storage/cache/cache_device.h"
#include "storage/fs/file_system_manager.h"
#include "storage/fs/native_filesystem.h"
#include "tests/storage/temp_dir.h"
#include "tests/support/run_sql.h"
#include "tests/support/wall_wait.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr u64 kOnlineId = 1234567890123ull;

std::vector<u32> Rows(const std::string& path) {
    std::vector<u32> ids;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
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

class FavouriteSongsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        std::filesystem::create_directories(Sql());
        std::filesystem::create_directories(Cloud());
        CacheDeviceDesc sql;
        CacheDeviceDesc::Init(sql, "Sql", nullptr, 0, 16ull << 20, 0);
        sql.tFolder.Assign(Sql().c_str());
        u32 id = 0;
        ASSERT_EQ(files.MountCache("/sql", sql, 0, &id), 0u);
        ASSERT_TRUE(CDatabase::NativePath(FavouriteSongs::LocalPath().c_str(), local));
    }
    void TearDown() override {
        store.reset();
        EventManager::Instance().Dispatch();
    }
    std::string Sql() const { return dir.File("sql"); }
    std::string Cloud() const { return dir.File("cloud"); }
    // The cloud copy's file in the folder that stands for the user storage.
    std::string CloudFile() const {
        std::string name = FavouriteSongs::CloudPath(kOnlineId).c_str() + std::strlen("/UserStorage/");
        for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
        return Cloud() + "/" + name;
    }
    void MountCloud() {
        SNativeFilesystemDesc desc;
        desc.tBasePath.Assign(Cloud().c_str());
        desc.uFlags = NATIVE_WRITABLE;
        u32 id = 0;
        ASSERT_EQ(files.MountNative("/UserStorage", desc, 0, &id), 0u);
    }
    void Make() { store = std::make_unique<CFavouriteSongs>(); }
    // Frames of the given time step until the condition holds.
    bool Until(const std::function<bool()>& done, f32 step = 0.0f) {
        return WaitWallTime(done, [&] {
            files.Update();
            store->Update(step);
            EventManager::Instance().Dispatch();
        });
    }
    bool Settled() {
        return Until([&] {
            return store->IsReady() && store->GetState() == CUserPrefsDatabase::kReady && store->GetQueuedRequests() == 0 &&
                   !store->GetDatabase().HasPendingRequests() && store->GetPendingAdds() == 0 &&
                   store->GetPendingRemoves() == 0;
        });
    }
    static void Post(const char* event, u32 song) {
        CEventDataTrack track;
        track.m_tTrack = HashName::FromValue(song);
        EventManager::Instance().Post(CEventName(event), SEventArg::Payload(&track));
    }
    void OnWritten(u32, u32, u32, uptr) { ++written; }
    void WatchWritten(bool on) {
        const EventDelegate d(this, &FavouriteSongsTest::OnWritten);
        if (on)
            EventManager::Instance().Subscribe(FavouriteSongs::kWrittenEvent, d);
        else
            EventManager::Instance().Unsubscribe(FavouriteSongs::kWrittenEvent, d);
    }

    TempDir dir;
    FileSystemManager files{nullptr};
    CFixedString<260> local;
    std::unique_ptr<CFavouriteSongs> store;
    u32 written = 0;
};

TEST_F(FavouriteSongsTest, PathsAndStatementsAreTheStoresOwn) {
    EXPECT_STREQ(FavouriteSongs::LocalPath().c_str(), "/sql/UserPrefs.db");
    EXPECT_STREQ(FavouriteSongs::CloudPath(42).c_str(), "/UserStorage/UserPrefs.db?userid=42");
    // The table's statement makes the table the readers and writers use.
    const std::string path = dir.File("made.db");
    RunSql(path, FavouriteSongs::kCreateTable);
    RunSql(path, "INSERT OR REPLACE INTO FavouriteSongs ( SongId ) VALUES( 7 );");
    EXPECT_EQ(Rows(path), std::vector<u32>{7});
}

TEST_F(FavouriteSongsTest, WithoutACloudCopyTheFavouritesStartEmpty) {
    RunSql(local.c_str(), std::string(FavouriteSongs::kCreateTable) + "INSERT INTO FavouriteSongs VALUES(9);");
    ASSERT_NO_FATAL_FAILURE(MountCloud());
    Make();
    EXPECT_FALSE(store->IsReady());
    ASSERT_TRUE(store->StartDownloadFor(kOnlineId));
    EXPECT_EQ(store->GetDownloadPhase(), CUserPrefsDatabase::kProbing);
    EXPECT_TRUE(store->HasTransferBuffer());
    ASSERT_TRUE(Settled());
    EXPECT_FALSE(store->HasTransferBuffer()) << "the buffer goes with the transfer";
    EXPECT_EQ(Rows(local.c_str()), std::vector<u32>{}) << "dropped and made again";
}

TEST_F(FavouriteSongsTest, ACloudCopyReplacesTheLocalFileWhichTheChannelFavouritesThenRead) {
    RunSql(local.c_str(), std::string(FavouriteSongs::kCreateTable) + "INSERT INTO FavouriteSongs VALUES(9);");
    ASSERT_NO_FATAL_FAILURE(MountCloud());
    RunSql(CloudFile(), std::string(FavouriteSongs::kCreateTable) + "INSERT INTO FavouriteSongs VALUES(5), (6);");
    Make();
    ASSERT_TRUE(store->StartDownloadFor(kOnlineId));
    EXPECT_FALSE(store->StartDownloadFor(kOnlineId)) << "a transfer is still running";
    ASSERT_TRUE(Settled());
    EXPECT_EQ(Rows(local.c_str()), (std::vector<u32>{5, 6})) << "no merge: the cloud copy wins";

    CQBTVFavourites channel;
    channel.LoadFavourites();
    EXPECT_TRUE(channel.IsLoadingFavourites());
    EXPECT_EQ(store->GetQueuedRequests(), 1u) << "the read waits in the store's queue";
    ASSERT_TRUE(Until([&] { return !channel.IsLoadingFavourites(); }));
    EXPECT_EQ(channel.GetFavouriteCount(), 2u);
    EXPECT_TRUE(channel.IsSongFavourite(6));
}

TEST_F(FavouriteSongsTest, AnUnreachableUserStorageKeepsTheLocalFavourites) {
    RunSql(local.c_str(), std::string(FavouriteSongs::kCreateTable) + "INSERT INTO FavouriteSongs VALUES(9);");
    Make();
    EXPECT_FALSE(store->StartDownloadFor(0)) << "no online user";
    EXPECT_FALSE(store->IsReady());
    ASSERT_TRUE(store->StartDownloadFor(kOnlineId));
    ASSERT_TRUE(Settled());
    EXPECT_EQ(Rows(local.c_str()), std::vector<u32>{9});
}

TEST_F(FavouriteSongsTest, ChangesWaitForTheDatabaseAndEndAsOneRowPerSongInTheOrderPosted) {
    ASSERT_NO_FATAL_FAILURE(MountCloud());
    Make();
    WatchWritten(true);
    // Before the download: they wait in the pending lists.
    Post(FavouriteSongs::kAddedEvent, 11);
    Post(FavouriteSongs::kAddedEvent, 11);
    Post(FavouriteSongs::kAddedEvent, 12);
    EventManager::Instance().Dispatch();
    EXPECT_EQ(store->GetPendingAdds(), 3u);
    ASSERT_TRUE(store->StartDownloadFor(kOnlineId));
    ASSERT_TRUE(Settled());
    EXPECT_EQ(Rows(local.c_str()), (std::vector<u32>{11, 12})) << "the same song twice is one row";
    EXPECT_TRUE(store->IsChanged());
    EXPECT_EQ(written, 1u);

    // Added and removed within one frame, nothing in flight: removed.
    Post(FavouriteSongs::kAddedEvent, 13);
    Post(FavouriteSongs::kRemovedEvent, 13);
    Post(FavouriteSongs::kRemovedEvent, 11);
    EventManager::Instance().Dispatch();
    ASSERT_TRUE(Settled());
    EXPECT_EQ(Rows(local.c_str()), std::vector<u32>{12});
    EXPECT_EQ(written, 2u) << "once per batch written";
    WatchWritten(false);
}

TEST_F(FavouriteSongsTest, SeveralChangesWithinTheIntervalMakeOneUploadNoEarlierThanTheInterval) {
    ASSERT_NO_FATAL_FAILURE(MountCloud());
    Make();
    EXPECT_EQ(store->GetUploadInterval(), 30.0f) << "the cloud configuration's default";
    ASSERT_TRUE(store->StartDownloadFor(kOnlineId));
    ASSERT_TRUE(Settled());

    // One-second frames; after each, the worker and the transfers finish
    // what the frame started (frames of no time).
    std::vector<f32> uploadStarts;  // the timer as each upload began
    std::vector<std::vector<u32>> cloudAfter;
    const f32 changesAt[2][3] = {{0.0f, 10.0f, 20.0f}, {5.0f, 15.0f, 25.0f}};
    u32 next = 100, batch = 0, inBatch = 0;
    for (int frame = 0; frame < 200 && uploadStarts.size() < 2; ++frame) {
        const f32 timer = store->GetUploadTimer();
        if (inBatch < 3 && timer >= changesAt[batch][inBatch]) {
            store->OnSongAdded(next++);
            ++inBatch;
        }
        store->Update(1.0f);
        const bool uploading = store->GetState() == CUserPrefsDatabase::kUploading;
        if (uploading) uploadStarts.push_back(timer);
        ASSERT_TRUE(Settled());
        if (uploading) {
            cloudAfter.push_back(Rows(CloudFile()));
            batch = 1;
            inBatch = 0;
        }
    }
    ASSERT_EQ(uploadStarts.size(), 2u);
    EXPECT_EQ(uploadStarts[0], 30.0f) << "three changes, one upload, once the interval has passed";
    EXPECT_EQ(uploadStarts[1], 30.0f) << "again a whole interval after the previous upload began";
    EXPECT_EQ(store->GetUploadCount(), 2u);
    EXPECT_EQ(cloudAfter[0], (std::vector<u32>{100, 101, 102}));
    EXPECT_EQ(cloudAfter[1], (std::vector<u32>{100, 101, 102, 103, 104, 105}));
}

TEST_F(FavouriteSongsTest, NoChangeNoUpload) {
    ASSERT_NO_FATAL_FAILURE(MountCloud());
    Make();
    ASSERT_TRUE(store->StartDownloadFor(kOnlineId));
    ASSERT_TRUE(Settled());
    for (int i = 0; i < 100; ++i) store->Update(1.0f);
    EXPECT_EQ(store->GetUploadCount(), 0u);
    EXPECT_FALSE(std::filesystem::exists(CloudFile()));
}

TEST_F(FavouriteSongsTest, AReadQueuedDuringAnUploadRunsOnceTheDatabaseIsOpenAgain) {
    ASSERT_NO_FATAL_FAILURE(MountCloud());
    Make();
    store->SetUploadInterval(0.0f);
    ASSERT_TRUE(store->StartDownloadFor(kOnlineId));
    ASSERT_TRUE(Settled());
    store->OnSongAdded(21);
    ASSERT_TRUE(Until([&] { return store->GetState() == CUserPrefsDatabase::kUploading; }));
    ASSERT_TRUE(Until([&] { return !store->GetDatabase().IsOpen(); }));
    CQBTVFavourites channel;
    channel.LoadFavourites();
    ASSERT_TRUE(channel.IsLoadingFavourites());
    ASSERT_TRUE(Until([&] { return !channel.IsLoadingFavourites(); }));
    EXPECT_TRUE(store->GetDatabase().IsOpen());
    EXPECT_EQ(channel.GetFavouriteCount(), 1u);
    EXPECT_TRUE(channel.IsSongFavourite(21));
    EXPECT_EQ(Rows(CloudFile()), std::vector<u32>{21}) << "the upload finished first";
}

TEST_F(FavouriteSongsTest, TheQueuesHoldWhatTheyHoldAndNoMore) {
    Make();
    for (u32 i = 0; i < CUserPrefsDatabase::kMaxIds; ++i) ASSERT_TRUE(store->OnSongAdded(i));
    EXPECT_FALSE(store->OnSongAdded(999)) << "a 65th id waiting";
    EXPECT_TRUE(store->OnSongRemoved(5)) << "the other list has its own room";
    struct SNothing final : public SqlRequest {
        SNothing() { SetText("SELECT 1;"); }
    };
    for (u32 i = 0; i < CUserPrefsDatabase::kMaxRequests; ++i)
        ASSERT_TRUE(store->Submit(Pointer<SqlRequest>(new SNothing())));
    EXPECT_FALSE(store->Submit(Pointer<SqlRequest>(new SNothing()))) << "a 129th request";
    EXPECT_FALSE(store->Submit(Pointer<SqlRequest>())) << "no request";
}

TEST_F(FavouriteSongsTest, ALaterDownloadClosesTheDatabaseBeforeTheCloudCopyReplacesIt) {
    ASSERT_NO_FATAL_FAILURE(MountCloud());
    Make();
    ASSERT_TRUE(store->StartDownloadFor(kOnlineId));
    ASSERT_TRUE(Settled());
    store->OnSongAdded(3);
    ASSERT_TRUE(Settled());
    RunSql(CloudFile(), std::string(FavouriteSongs::kCreateTable) + "INSERT INTO FavouriteSongs VALUES(40), (41);");
    ASSERT_TRUE(store->StartDownloadFor(kOnlineId));
    EXPECT_FALSE(store->IsReady());
    ASSERT_TRUE(Settled());
    EXPECT_EQ(Rows(local.c_str()), (std::vector<u32>{40, 41}));
    store->OnSongAdded(42);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(Rows(local.c_str()), (std::vector<u32>{40, 41, 42})) << "the database works on the new file";
}

// A copy larger than the transfer buffer would arrive cut short: the local
// favourites stay, and a local file that large is not uploaded either.
TEST_F(FavouriteSongsTest, AFileLargerThanTheTransferBufferIsNeitherTakenNorSent) {
    ASSERT_NO_FATAL_FAILURE(MountCloud());
    std::string big = std::string(FavouriteSongs::kCreateTable) + "BEGIN;";
    for (u32 i = 0; i < 40000; ++i) big += "INSERT INTO FavouriteSongs VALUES(" + std::to_string(100000 + i) + ");";
    RunSql(CloudFile(), big + "COMMIT;");
    ASSERT_GT(std::filesystem::file_size(CloudFile()), FavouriteSongs::kTransferBytes);
    RunSql(local.c_str(), std::string(FavouriteSongs::kCreateTable) + "INSERT INTO FavouriteSongs VALUES(9);");
    Make();
    ASSERT_TRUE(store->StartDownloadFor(kOnlineId));
    ASSERT_TRUE(Settled());
    EXPECT_EQ(Rows(local.c_str()), std::vector<u32>{9});

    std::filesystem::remove(CloudFile());
    RunSql(local.c_str(), big + "COMMIT;");
    store->SetUploadInterval(0.0f);
    store->OnSongAdded(10);
    ASSERT_TRUE(Until([&] { return store->GetState() == CUserPrefsDatabase::kUploading; }));
    ASSERT_TRUE(Settled());
    EXPECT_EQ(store->GetUploadCount(), 0u);
    EXPECT_FALSE(std::filesystem::exists(CloudFile()));
    EXPECT_EQ(Rows(local.c_str()).size(), 40002u) << "the local file is whole";
}

}  // namespace
