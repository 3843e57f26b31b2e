#pragma once
// The five downloaded channel databases (Definitions, Shop, Premium, Assets,
// RivalSeasons) as small SQLite files in a temporary folder, with the shop
// tables that the inventory's queries join. Rows are added by the test.
#include "channel/channel_features.h"
#include "core/service/service_registry.h"
#include "game/services/stream_cache_policy.h"
#include "tests/storage/temp_dir.h"
#include "tests/support/run_sql.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <string>

class CShopDatabases {
public:
    using EDownloaded = IChannelDatabaseFeature::EDownloaded;
    static constexpr u32 kCount = IChannelDatabaseFeature::DOWNLOADED_COUNT;

    CShopDatabases() {
        RunSql(Path(IChannelDatabaseFeature::DEFINITIONS),
               "CREATE TABLE Track(Id INTEGER, Artist TEXT, Title TEXT, Intensity INTEGER, Length REAL, EncryptionKey "
               "BLOB, EncryptionCounter BLOB, PreviewStartTime REAL, AudioRevision INTEGER, VideoRevision INTEGER, "
               "MarkupRevision INTEGER, CoverImageRevision INTEGER, LeaderboardId INTEGER, ReleaseYear INTEGER, "
               "MasterGenreId INTEGER, ReleasedToCatalogue INTEGER);"
               "CREATE TABLE TrackToGenreMapping(TrackId INTEGER, GenreId INTEGER);"
               "CREATE TABLE GameParameter(Name TEXT, Value TEXT);");
        RunSql(Path(IChannelDatabaseFeature::SHOP),
               "CREATE TABLE Booster(ShopItemId INTEGER, Name TEXT, Description TEXT);"
               "CREATE TABLE GuitarModifier(ShopItemId INTEGER, ShopProductId TEXT, ShopCoinsSkuId TEXT, CoinsPrice "
               "INTEGER, Kind INTEGER, Name TEXT, Description TEXT, RequiredItemId INTEGER);"
               "CREATE TABLE VantaPower(ShopItemId INTEGER, Name TEXT, Description TEXT);"
               "CREATE TABLE Highway(ShopItemId INTEGER, Name TEXT, Description TEXT);"
               "CREATE TABLE PlayerCard(ShopItemId INTEGER, Name TEXT, Description TEXT);"
               "CREATE TABLE ShopTrack(ShopItemId INTEGER, ShopProductId TEXT, ShopVantaCashSkuId TEXT, TrackId "
               "INTEGER, UnlockAtLevel INTEGER, VantaCashPrice INTEGER, IsEarlyAccess INTEGER, IsPurchasable INTEGER, "
               "PromoText TEXT);");
        RunSql(Path(IChannelDatabaseFeature::PREMIUM), "CREATE TABLE PremiumShow(Id INTEGER, Name TEXT);");
        RunSql(Path(IChannelDatabaseFeature::ASSETS), "CREATE TABLE Asset(Id INTEGER, Path TEXT);");
        RunSql(Path(IChannelDatabaseFeature::RIVAL_SEASONS), "CREATE TABLE RivalSeason(Id INTEGER, Name TEXT);");
    }

    std::string Path(u32 which) const {
        static const char* const names[kCount] = {"definitions.db", "shop.db", "premium.db", "assets.db",
                                                  "rivalseasons.db"};
        return dir.File(which < kCount ? names[which] : "none.db");
    }
    void Sql(u32 which, const std::string& sql) const { RunSql(Path(which), sql); }

    // A row of one of the shop's item tables (Booster, GuitarModifier,
    // VantaPower, Highway, PlayerCard).
    void AddItem(const std::string& table, int shopItemId, const std::string& name, const std::string& description) {
        Sql(IChannelDatabaseFeature::SHOP, "INSERT INTO " + table + "(ShopItemId, Name, Description) VALUES(" +
                                               std::to_string(shopItemId) + ", '" + name + "', '" + description +
                                               "');");
    }
    // A shop track and its catalogue row.
    void AddTrack(int shopItemId, int trackId, const std::string& title, const std::string& artist) {
        Sql(IChannelDatabaseFeature::SHOP, "INSERT INTO ShopTrack(ShopItemId, TrackId) VALUES(" +
                                               std::to_string(shopItemId) + ", " + std::to_string(trackId) + ");");
        Sql(IChannelDatabaseFeature::DEFINITIONS, "INSERT INTO Track(Id, Title, Artist) VALUES(" +
                                                      std::to_string(trackId) + ", '" + title + "', '" + artist +
                                                      "');");
    }

    // Gives the feature the local path of every database.
    void SetPaths(CDatabaseDownloadManager& feature) const {
        for (u32 i = 0; i < kCount; ++i) EXPECT_TRUE(feature.SetDownloadedPath(i, Path(i).c_str()));
    }

    // Registers a database feature holding these paths and a schedule with
    // the registry, which owns both from then on.
    void Register(ServiceRegistry& registry, CDatabaseDownloadManager*& feature, CSchedule*& schedule) const {
        feature = new CDatabaseDownloadManager();
        IRegistered* f = feature;
        ASSERT_EQ(registry.RegisterFeature(CDatabaseDownloadManager::kKey, &f), 1u);
        schedule = new CSchedule();
        IRegistered* s = schedule;
        ASSERT_EQ(registry.RegisterFeature(CSchedule::kKey, &s), 1u);
        SetPaths(*feature);
    }

    TempDir dir;
};
