// The favourites of the channel session: the ids read from the
// FavouriteSongs table of a real "UserPrefs.db" through the SQL worker, the
// 256-id limit, the reload on each inventory publication, and the one-shot
// add of the offered song with its event.
#include "channel/session/favourites.h"
#include "channel/session/song_offer.h"
#include "core/event/event_manager.h"
#include "game/payload/payload_cast.h"
#include "game/payload/track_payloads.h"
#include "storage/sql/database.h"
#include "tests/storage/temp_dir.h"
#include "tests/support/run_sql.h"
#include "tests/support/wall_wait.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

// The track id set here is what the song offer finds as the playing song. An add goes from
// CSongOffer through CQBTVFavourites to an event that OnAdded records, so the tests steer that
// whole path through this one field. At kNoTrack, GetPlayingSong returns false and leaves its
// output untouched, as when nothing plays. The other callbacks do nothing.
class CPlayingSong final : public ISongOfferHost {
public:
    bool GetPlayingSong(SPlayingSong& out) override {
        if (trackId == CSongOffer::kNoTrack) return false;
        out.m_uTrackId = trackId;
        out.m_szArtist.Assign("Artist");
        out.m_szTitle.Assign("Title");
        return true;
    }
    bool IsExternalDisplayActive() override { return false; }
    bool CanStartOnDemand() override { return false; }
    void StartOnDemand(const SQBTVOnDemandRequest&) override {}
    void ActivatePlayer() override {}
    u32 trackId = CSongOffer::kNoTrack;
};

// Keeps the SQL worker inside a row until released, so a statement queued
// behind it is still running when the test looks.
struct SWorkerHold {
    // Sets inside before it starts to wait, so a test that has seen inside knows the worker is
    // busy here. It returns only once release is set, and a Drain before that would wait in vain.
    bool Row(SqlStatement*) {
        inside = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return true;
    }
    // Both flags are written on one thread and read on the other, so they have to be atomic.
    std::atomic<bool> inside{false};
    std::atomic<bool> release{false};
};

class FavouritesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The event manager is shared by the whole process and an earlier test may have
        // initialised it already.
        if (!EventManager::Instance().IsInitialised()) ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        EventManager::Instance().Subscribe(SongOffer::kAddedToFavourites,
                                           EventDelegate(this, &FavouritesTest::OnAdded));
        ISongOfferHost::Install(&song);
        path = dir.File(PlayerPrefsStore::kFileName);
        RunSql(path, "CREATE TABLE FavouriteSongs(SongId INTEGER, Added INTEGER);");
    }
    // The store pointer goes first, so nothing can reach the database through it while it closes.
    // Close is followed by a Drain to finish what is still pending before the member is destroyed.
    void TearDown() override {
        PlayerPrefsStore::Install(nullptr);
        if (db.IsOpen()) {
            db.Close();
            Drain();
        }
        ISongOfferHost::Install(nullptr);
        EventManager::Instance().Unsubscribe(SongOffer::kAddedToFavourites,
                                             EventDelegate(this, &FavouritesTest::OnAdded));
    }
    // The asserts here only leave this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // stop the test as well.
    void OpenPrefs() {
        // Opened without SQLITE_OPEN_CREATE, so the file has to exist already; SetUp makes it by
        // creating the table.
        db.Open(path.c_str(), SQLITE_OPEN_READWRITE, nullptr);
        Drain();
        ASSERT_TRUE(db.IsOpen());
        PlayerPrefsStore::Install(&db);
    }
    void Drain() {
        EXPECT_TRUE(WaitWallTime([this] { return !db.HasPendingRequests(); }, [this] { db.Update(); }));
    }
    // Writes by path rather than through db. One transaction holds all the rows, so 300 ids cost a
    // single commit.
    void Add(const std::vector<u32>& ids) {
        std::string sql = "BEGIN;";
        for (u32 id : ids) sql += "INSERT INTO FavouriteSongs VALUES(" + std::to_string(id) + ", 0);";
        RunSql(path, sql + "COMMIT;");
    }
    // Waits twice: an empty request queue does not by itself say that the favourites have dropped
    // their loading flag.
    void Load(CQBTVFavourites& favourites) {
        favourites.LoadFavourites();
        Drain();
        EXPECT_TRUE(WaitWallTime([&] { return !favourites.IsLoadingFavourites(); }));
    }
    // A payload of another kind casts to null and is ignored, so added holds track ids only, in
    // order of arrival.
    void OnAdded(u32, u32 kind, u32, uptr value) {
        if (const auto* p = PayloadAs<CEventDataTrack>(kind, value)) added.push_back(p->m_tTrack.Value());
    }
    static std::vector<u32> Ids(const CQBTVFavourites& f) {
        std::vector<u32> ids;
        for (u32 i = 0; i < f.GetFavouriteCount(); ++i) ids.push_back(f.GetFavourite(i));
        return ids;
    }

    // Declared before db and so destroyed after it, when the file is no longer in use.
    TempDir dir;
    std::string path;
    CDatabase db;
    CPlayingSong song;
    std::vector<u32> added;
};

TEST_F(FavouritesTest, LoadReadsTheIdsInTheDatabasesOrder) {
    // Neither ascending nor descending, so a list sorted on the way would show: it would read 7,
    // 42, 1001.
    Add({42, 7, 1001});
    ASSERT_NO_FATAL_FAILURE(OpenPrefs());
    CQBTVFavourites favourites;
    Load(favourites);
    ASSERT_EQ(favourites.GetFavouriteCount(), 3u);
    SWorkerHold hold;
    // With the worker held first, the reload queued below cannot finish before the checks on its
    // loading state and its count.
    ASSERT_TRUE(db.QueueQuery("SELECT 1;", SqlCallback(), SqlRowCallback(&hold, &SWorkerHold::Row), SqlDoneCallback()));
    ASSERT_TRUE(WaitWallTime([&] { return hold.inside.load(); }));
    favourites.LoadFavourites();
    EXPECT_TRUE(favourites.IsLoadingFavourites());
    EXPECT_EQ(favourites.GetFavouriteCount(), 0u) << "the count starts again at 0";
    hold.release = true;
    Drain();
    ASSERT_TRUE(WaitWallTime([&] { return !favourites.IsLoadingFavourites(); }));
    EXPECT_EQ(Ids(favourites), (std::vector<u32>{42, 7, 1001}));
    EXPECT_TRUE(favourites.IsSongFavourite(7));
    EXPECT_FALSE(favourites.IsSongFavourite(8));
}

TEST_F(FavouritesTest, IdsPastTheLimitAreDropped) {
    std::vector<u32> ids;
    // Index i holds id i + 1, so the last kept index, 255, holds 256, and the 44 ids from 257 to
    // 300 are dropped.
    for (u32 i = 1; i <= 300; ++i) ids.push_back(i);
    Add(ids);
    ASSERT_NO_FATAL_FAILURE(OpenPrefs());
    CQBTVFavourites favourites;
    Load(favourites);
    EXPECT_EQ(favourites.GetFavouriteCount(), CQBTVFavourites::kMaxFavourites);
    EXPECT_EQ(favourites.GetFavourite(255), 256u);
    EXPECT_TRUE(favourites.IsSongFavourite(256));
    EXPECT_FALSE(favourites.IsSongFavourite(257));
}

TEST_F(FavouritesTest, EachInventoryPublicationReloads) {
    Add({5});
    ASSERT_NO_FATAL_FAILURE(OpenPrefs());
    CQBTVFavourites favourites;
    Load(favourites);
    EXPECT_EQ(Ids(favourites), std::vector<u32>{5});
    // Written behind the object's back: only a reload can bring the 6 into the list.
    Add({6});
    // Post queues the event and Dispatch delivers it. The test itself does not call LoadFavourites
    // again.
    EventManager::Instance().Post(CEventName("EVENT_QBTV_INVENTORY_UPDATED"), EventArgNone);
    EventManager::Instance().Dispatch();
    Drain();
    ASSERT_TRUE(WaitWallTime([&] { return !favourites.IsLoadingFavourites(); }));
    EXPECT_EQ(Ids(favourites), (std::vector<u32>{5, 6}));
}

TEST_F(FavouritesTest, WithoutTheDatabaseOrItsTableTheListIsEmptyAndNothingLoads) {
    // SetUp installs no store, so this load has no database to ask and must not stay in the
    // loading state.
    CQBTVFavourites favourites;
    favourites.LoadFavourites();
    EXPECT_FALSE(favourites.IsLoadingFavourites());
    EXPECT_EQ(favourites.GetFavouriteCount(), 0u);

    // Now the database opens but the query has no table to read; Load also checks that the loading
    // flag still falls.
    RunSql(path, "DROP TABLE FavouriteSongs;");
    ASSERT_NO_FATAL_FAILURE(OpenPrefs());
    Load(favourites);
    EXPECT_EQ(favourites.GetFavouriteCount(), 0u);
}

TEST_F(FavouritesTest, TheOfferedSongIsAddedOnceUntilTheNextLoad) {
    Add({9});
    ASSERT_NO_FATAL_FAILURE(OpenPrefs());
    CQBTVFavourites favourites;
    CSongOffer offer(&favourites, nullptr);
    Load(favourites);
    song.trackId = 12;

    favourites.AddOfferedSongToFavourites(offer);
    EventManager::Instance().Dispatch();
    EXPECT_EQ(added, std::vector<u32>{12});
    EXPECT_TRUE(favourites.IsFavouriteAddPending());
    favourites.AddOfferedSongToFavourites(offer);
    EventManager::Instance().Dispatch();
    EXPECT_EQ(added, std::vector<u32>{12}) << "a second add before the next load does nothing";

    // The store writes it; the reload clears the pending add and knows it.
    Add({12});
    Load(favourites);
    EXPECT_FALSE(favourites.IsFavouriteAddPending());
    favourites.AddOfferedSongToFavourites(offer);
    EventManager::Instance().Dispatch();
    EXPECT_EQ(added, std::vector<u32>{12}) << "a favourite already posts nothing";

    // While a load runs (held behind a statement the worker is inside)
    // nothing is added.
    Load(favourites);
    // Neither a favourite nor added before, so the running load alone can hold this id back. The
    // same call succeeds once the load is over.
    song.trackId = 13;
    SWorkerHold hold;
    ASSERT_TRUE(db.QueueQuery("SELECT 1;", SqlCallback(), SqlRowCallback(&hold, &SWorkerHold::Row), SqlDoneCallback()));
    ASSERT_TRUE(WaitWallTime([&] { return hold.inside.load(); }));
    favourites.LoadFavourites();
    ASSERT_TRUE(favourites.IsLoadingFavourites());
    favourites.AddOfferedSongToFavourites(offer);
    EXPECT_FALSE(favourites.IsFavouriteAddPending());
    hold.release = true;
    Drain();
    ASSERT_TRUE(WaitWallTime([&] { return !favourites.IsLoadingFavourites(); }));
    favourites.AddOfferedSongToFavourites(offer);
    EventManager::Instance().Dispatch();
    EXPECT_EQ(added, (std::vector<u32>{12, 13}));
}

TEST_F(FavouritesTest, NothingPlayingAddsNothing) {
    ASSERT_NO_FATAL_FAILURE(OpenPrefs());
    CQBTVFavourites favourites;
    // The playing track is still kNoTrack, and this time the add enters through the offer itself.
    CSongOffer offer(&favourites, nullptr);
    Load(favourites);
    offer.AddToFavourites();
    EventManager::Instance().Dispatch();
    EXPECT_TRUE(added.empty());
}

TEST_F(FavouritesTest, ALoadThatOutlivesItsOwnerEndsQuietly) {
    std::vector<u32> ids;
    for (u32 i = 1; i <= 200; ++i) ids.push_back(i);
    Add(ids);
    ASSERT_NO_FATAL_FAILURE(OpenPrefs());
    {
        // Destroyed right after its load is queued, so the Drain below finishes the request for an
        // owner that is gone.
        CQBTVFavourites favourites;
        favourites.LoadFavourites();
    }
    Drain();
}

}  // namespace
