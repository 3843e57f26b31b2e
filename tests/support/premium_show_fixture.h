/*
 * Extends the inventory fixture's databases with premium show columns and tables, then runs a show
 * manager against rows the test inserts. A test calls SetUpPremiumShows first, fills the tables
 * through ShowTrack and Requirement, and steps time with Frame or Until. TearDownPremiumShows must
 * come last, while the event manager still runs. The clock and the leaderboards pointer are static
 * state, so they outlive the fixture unless that teardown resets them.
 */
#pragma once
// The premium show tests' world: the shop inventory with the premium show's
// own tables and columns in its databases, the real show manager over it,
// and the frames that run both.
#include "tests/support/inventory_fixture.h"
#include "ui/frontend/premium_show_data.h"

#include <memory>
#include <string>
#include <thread>

class CPremiumShowFixture : public CInventoryFixture {
protected:
    using DB = IChannelDatabaseFeature;
    // In milliseconds, so the clock stands at 50,000 seconds, and Frame does not advance it.
    static constexpr i64 kNow = 50'000'000;

    // The clock at kNow, the leaderboards the manager asks, the premium
    // tables, then the manager: it listens for inventory changes, so it is
    // made once the event manager is up.
    void SetUpPremiumShows(IPremiumShowLeaderboards* leaderboards) {
        InventoryClock::SetNowMs(kNow);
        // The pointer is borrowed: the leaderboards must live until TearDownPremiumShows clears
        // it.
        CPremiumShowDataManager::SetLeaderboards(leaderboards);
        databases.Sql(DB::DEFINITIONS,
                      "ALTER TABLE Track ADD COLUMN HasAudio INTEGER; ALTER TABLE Track ADD COLUMN HasVideo INTEGER;"
                      "ALTER TABLE Track ADD COLUMN HasMarkup INTEGER;");
        std::string columns;
        // Each entry is a name and a type, and becomes its own statement, as in "ALTER TABLE
        // PremiumShow ADD COLUMN Title TEXT;".
        for (const char* c : {"Title TEXT", "StartTimeStamp INTEGER", "ValidForDuration INTEGER",
                              "LeaderboardId INTEGER", "SquareImageRevision INTEGER", "EncryptionKey BLOB",
                              "EncryptionCounter BLOB", "Description TEXT", "ShopSkipItemId INTEGER",
                              "Skip1VantaCashPrice INTEGER", "Skip2VantaCashPrice INTEGER", "Skip3VantaCashPrice INTEGER",
                              "ShopSkip1SkuId TEXT", "ShopSkip2SkuId TEXT", "ShopSkip3SkuId TEXT",
                              "MaxPlayThroughCount INTEGER", "ShopReplaySkuId TEXT", "ReplayVantaCashPrice INTEGER",
                              "Tier1TopPrize INTEGER", "LargeImageRevision INTEGER"})
            columns += std::string("ALTER TABLE PremiumShow ADD COLUMN ") + c + ";";
        // ShowTrack and Requirement insert by position, without column names, so a change to the
        // column order here must be made there too.
        databases.Sql(DB::PREMIUM, columns +
                                       "CREATE TABLE PremiumShowTrack (PremiumShowId INTEGER, Tier INTEGER, TrackId "
                                       "INTEGER, StartTimeOffset INTEGER, PlayLength INTEGER, PlayOffset INTEGER, LeadIn "
                                       "INTEGER, LeadOut INTEGER, IsPlayable INTEGER);"
                                       "CREATE TABLE EntryRequirement (Id INTEGER, PremiumShowId INTEGER, TrackId INTEGER,"
                                       " RequiredStars INTEGER, RequiredDifficulty INTEGER, Tier INTEGER, PlayThrough "
                                       "INTEGER);");
        manager = std::make_unique<CPremiumShowDataManager>();
    }
    void TearDownPremiumShows() {
        // The manager goes first, so the dispatch delivers what is still queued without it, and
        // the leaderboards are still set while it is destroyed.
        manager.reset();
        EventManager::Instance().Dispatch();
        CPremiumShowDataManager::SetLeaderboards(nullptr);
        InventoryClock::SetNowMs(0);
    }

    // A track of the show's tier, with its definition.
    void ShowTrack(int show, int tier, int track, const std::string& title, const std::string& artist,
                   int playable = 1) {
        databases.Sql(DB::DEFINITIONS, "INSERT INTO Track (Id, Title, Artist, CoverImageRevision) VALUES (" +
                                           std::to_string(track) + ",'" + title + "','" + artist + "',3);");
        // ShowTrack(7, 2, 31, ...) stores 7, 2, 31, 0, 1000, 0, 0, 0, 1: start offset 0, play
        // length 1000, no play offset or leads, playable.
        databases.Sql(DB::PREMIUM, "INSERT INTO PremiumShowTrack VALUES (" + std::to_string(show) + "," +
                                       std::to_string(tier) + "," + std::to_string(track) + ",0,1000,0,0,0," +
                                       std::to_string(playable) + ");");
    }
    // An entry requirement, its track sold as shop item 9000 + id.
    void Requirement(int id, int show, int track, int stars, int difficulty, int tier, int playThrough) {
        databases.Sql(DB::PREMIUM, "INSERT INTO EntryRequirement VALUES (" + std::to_string(id) + "," +
                                       std::to_string(show) + "," + std::to_string(track) + "," +
                                       std::to_string(stars) + "," + std::to_string(difficulty) + "," +
                                       std::to_string(tier) + "," + std::to_string(playThrough) + ");");
        // Requirement 4 gives item 9004, so distinct ids keep the items apart.
        databases.Sql(DB::SHOP, "INSERT INTO ShopTrack(ShopItemId, TrackId) VALUES(" + std::to_string(9000 + id) +
                                    "," + std::to_string(track) + ");");
    }

    void Frame() {
        // The manager updates before the base frame, so its next Update is the first to see what
        // that frame changes.
        manager->Update();
        CInventoryFixture::Frame();
    }
    // The limit counts frames, not time. The condition is tested before each frame and once after
    // the last: with frames = 2, up to three tests around two frames, and none run if it already
    // holds.
    template <class Fn>
    bool Until(const Fn& done, u32 frames = 200000) {
        for (u32 i = 0; i < frames; ++i) {
            if (done()) return true;
            Frame();
            // The loop never sleeps, so this gives other threads a chance to run.
            std::this_thread::yield();
        }
        return done();
    }

    // Null outside set-up and teardown, and Frame uses it unchecked.
    std::unique_ptr<CPremiumShowDataManager> manager;
};
