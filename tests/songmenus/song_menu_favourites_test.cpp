// Favourites toggled from a song's details dialog end in the player's
// favourites store: the real store turns the menu's events into rows of its
// "UserPrefs.db" (on a cache device at "/sql", as the game mounts it) and
// the channel session's favourites read them back through the store.
#include "channel/session/favourites.h"
#include "channel/session/session_state.h"
#include "progression/setlists/favourite_songs.h"
#include "storage/cache/cache_device.h"
#include "storage/fs/native_filesystem.h"
#include "storage/sql/database.h"
#include "tests/songmenus/song_play_fixture.h"
#include "tests/support/wall_wait.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace songplay;
using Entry = CSongMenu::SSongEntry;

// The user the store starts its download for; SetUp waits for that download before any test
// toggles a song.
constexpr u64 kOnlineId = 42;
constexpr u32 kToggleFavourite = 0x200000;

// Opens the database file with its own read-only connection, so the rows are checked without going
// through the store under test. A failed open returns the single id 0xFFFFFFFF, which no expected
// list here holds, so it cannot be taken for an empty table.
std::vector<u32> Rows(const std::string& path) {
    std::vector<u32> ids;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, so it has to be closed on
        // this path too; closing a null handle does nothing.
        sqlite3_close(db);
        return {0xFFFFFFFFu};
    }
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT SongId FROM FavouriteSongs ORDER BY SongId;", -1, &s, nullptr) == SQLITE_OK)
        while (sqlite3_step(s) == SQLITE_ROW) ids.push_back(u32(sqlite3_column_int64(s, 0)));
    // The statement goes before the connection: sqlite3_close refuses to close while a statement
    // is still open. Finalizing a null statement does nothing.
    sqlite3_finalize(s);
    sqlite3_close(db);
    return ids;
}

class SongFavouritesTest : public SongPlayTest {
protected:
    // Both mounts have to stand before the store is created and its local path resolved. The
    // session comes last, once the store has settled, so it starts on a store that is ready.
    void SetUp() override {
        SongPlayTest::SetUp();
        std::filesystem::create_directories(m_dir.Path() / "sqlcache");
        std::filesystem::create_directories(m_dir.Path() / "cloud");
        CacheDeviceDesc sql;
        CacheDeviceDesc::Init(sql, "Sql", nullptr, 0, 16ull << 20, 0);
        sql.tFolder.Assign((m_dir.Path() / "sqlcache").string().c_str());
        u32 id = 0;
        ASSERT_EQ(m_fsm->MountCache("/sql", sql, 0, &id), 0u);
        SNativeFilesystemDesc cloud;
        cloud.tBasePath.Assign((m_dir.Path() / "cloud").string().c_str());
        cloud.uFlags = NATIVE_WRITABLE;
        ASSERT_EQ(m_fsm->MountNative("/UserStorage", cloud, 0, &id), 0u);
        // Turns the store's mounted path into the host path that Rows can open with plain SQLite.
        ASSERT_TRUE(CDatabase::NativePath(FavouriteSongs::LocalPath().c_str(), local));
        store = std::make_unique<CFavouriteSongs>();
        ASSERT_TRUE(store->StartDownloadFor(kOnlineId));
        ASSERT_TRUE(Settled());
        session = CQBTVSessionState::Create();
    }
    // Takes the session down before the store it reads from, then delivers the events still queued
    // before the base fixture goes.
    void TearDown() override {
        CQBTVSessionState::Destroy();
        store.reset();
        EventManager::Instance().Dispatch();
        SongPlayTest::TearDown();
    }
    // Nothing advances by itself here: between two checks of the condition this runs the
    // filesystem, the store and the event queue once, in that order.
    bool Until(const std::function<bool()>& done) {
        return WaitWallTime(done, [&] {
            m_fsm->Update();
            store->Update(0.0f);
            EventManager::Instance().Dispatch();
        });
    }
    // Work can sit in the queue, in the database or among the pending adds and removes, so a ready
    // store counts as settled only when all of them are empty.
    bool Settled() {
        return Until([&] {
            return store->IsReady() && store->GetState() == CUserPrefsDatabase::kReady &&
                   store->GetQueuedRequests() == 0 && !store->GetDatabase().HasPendingRequests() &&
                   store->GetPendingAdds() == 0 && store->GetPendingRemoves() == 0;
        });
    }
    // The store settled and the session's list read again after its write.
    bool Listed(u32 trackId, bool listed) {
        return Until([&] {
            return store->GetPendingAdds() == 0 && store->GetPendingRemoves() == 0 &&
                   !store->GetDatabase().HasPendingRequests() && !session->IsLoadingFavourites() &&
                   session->IsSongFavourite(trackId) == listed;
        });
    }
    // Answers the details dialog without opening it, with a blank request. Whether the song is
    // added or removed hangs on m_bDetailsFavourite, which the test sets first.
    void Toggle(u32 trackId) {
        Highlight(trackId);
        CDialogRequest r;
        menu->OnDetailsDialogAnswer(&r, kToggleFavourite);
        EventManager::Instance().Dispatch();
    }

    std::unique_ptr<CFavouriteSongs> store;
    CFixedString<260> local;
    // Not owned through this pointer: Create hands it out and Destroy in TearDown ends it.
    CQBTVSessionState* session = nullptr;
};

TEST_F(SongFavouritesTest, TogglingFromTheDetailsWritesTheStoreAndTheSessionReadsItBack) {
    AddTracks(3);
    ASSERT_NO_FATAL_FAILURE(Build());
    screens.external = true;
    // Zero means the details were opened on a song that is no favourite, so the answer adds it.
    menu->m_bDetailsFavourite = 0;
    Toggle(2);
    EXPECT_TRUE(menu->FindEntry(2)->flags & Entry::kFavourite);
    ASSERT_TRUE(Listed(2, true));
    EXPECT_EQ(Rows(local.c_str()), std::vector<u32>{2});
    EXPECT_TRUE(Row(u32(RowOfTrack(2)))->m_bInFavourites) << "the rows are filled again";

    // The dialog opened on a favourite removes it.
    menu->m_bDetailsFavourite = 1;
    Toggle(2);
    EXPECT_EQ(menu->m_bDetailsFavourite, 0u);
    EXPECT_FALSE(menu->FindEntry(2)->flags & Entry::kFavourite);
    ASSERT_TRUE(Listed(2, false));
    EXPECT_EQ(Rows(local.c_str()), std::vector<u32>{});
}

}  // namespace
