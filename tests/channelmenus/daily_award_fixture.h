/*
 * Builds what the daily award cache reads from and reports to, and drives it through its loading.
 * StartAwards comes first, because it starts the inventory and creates the award tables that
 * Awards and PackItem fill. Load then attaches the databases, installs the stored queries and
 * steps a cache until it is done. After that, Acquire and DailyAward post the notifications the
 * cache reacts to, and Award and Items turn its contents into values a test can compare.
 * StopAwards undoes the installs.
 */
#pragma once
// The daily award's world: the real inventory over the test's shop
// database with the award tables and stored queries, online, with a
// telemetry sink that keeps what reached it.
#include "core/event/event_manager.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/score/stats_payloads.h"
#include "game/rules/vanta/stored_statements.h"
#include "tests/support/inventory_fixture.h"
#include "ui/frontend/daily_award.h"
#include "ui/frontend/reward_results_caches.h"
#include "ui/menus/online_connection_check.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// Only being online can be switched; the other answers describe a connection in good order, so a
// test that goes offline changes one condition and no more.
class CAwardLink final : public IOnlineConnectionLink {
public:
    bool IsOnline() override { return online; }
    bool IsBanned() override { return false; }
    bool IsNetworkAvailable() override { return true; }
    bool IsPlatformSignedIn() override { return true; }
    void Connect() override {}
    bool online = true;
};

// The telemetry layer's side: what reached it.
class CAwardTelemetry final : public IRewardResultsTelemetry {
public:
    // Takes over the record: the description is copied into the text before the record is deleted.
    // The cast is unchecked, so this sink suits only events of the reward cache class.
    void Post(const char* eventClass, const char* item, IObject* record) override {
        auto* r = static_cast<CTelemetryEvent_RewardCache*>(record);
        posts.push_back(std::string(eventClass) + "/" + item + "/" + r->m_szDescription.c_str());
        delete record;
    }
    std::vector<std::string> posts;
};

// The shop database's award tables and the three stored queries. The shop
// queries give the columns the award reads: 0 the item, 9 its name, 12 its
// image revision, then the key and counter blobs (15 and 16 for highways,
// 14 and 15 for player cards).
inline constexpr const char* kSchema =
    "CREATE TABLE DailyAward(Day INTEGER, Coins INTEGER, RewardpackId INTEGER);"
    "CREATE TABLE GameRewardPackItem(Id INTEGER PRIMARY KEY, RewardPackId INTEGER, ProductId INTEGER,"
    " ItemType INTEGER, ItemId INTEGER, ItemCount INTEGER);"
    "CREATE TABLE SqlQuery(Id INTEGER PRIMARY KEY, Query TEXT NOT NULL, Name TEXT NOT NULL UNIQUE);"
    "INSERT INTO SqlQuery(Name, Query) VALUES('GetRewardPackItems', 'SELECT GameRewardPackItem.Id,"
    " GameRewardPackItem.RewardPackId, GameRewardPackItem.ProductId, GameRewardPackItem.ItemType,"
    " GameRewardPackItem.ItemId, GameRewardPackItem.ItemCount FROM GameRewardPackItem WHERE"
    " GameRewardPackItem.RewardPackId = @RewardPackId ORDER BY GameRewardPackItem.Id;');"
    "INSERT INTO SqlQuery(Name, Query) VALUES('ShopGetSingleHighway', 'SELECT ShopItemId, 1, 2, 3, 4, 5, 6, 7, 8,"
    " Name, 10, 11, 42, 13, 14, zeroblob(16), zeroblob(16) FROM Highway WHERE ShopItemId = @itemId;');"
    "INSERT INTO SqlQuery(Name, Query) VALUES('ShopGetPlayerCard', 'SELECT ShopItemId, 1, 2, 3, 4, 5, 6, 7, 8,"
    " Name, 10, 11, 43, 13, zeroblob(16), zeroblob(16) FROM PlayerCard WHERE ShopItemId = @itemId;');";

// The fields stand in the column order of the DailyAward table; pack refers to
// GameRewardPackItem.RewardPackId and need not have items there.
struct SRow {
    int day, coins, pack;
};

class CDailyAwardWorld : public CInventoryWorld {
public:
    // The link and the telemetry sink are in place before a cache is made, and the tables exist
    // before a test inserts rows. The tests drive this through ASSERT_NO_FATAL_FAILURE, as an
    // assert in here only returns from this function.
    void StartAwards() {
        ASSERT_NO_FATAL_FAILURE(Start());
        OnlineConnection::InstallLink(&link);
        RewardResultsCaches::SetTelemetry(&telemetry);
        databases.Sql(IChannelDatabaseFeature::SHOP, kSchema);
    }
    // The cache goes first, since it may still have a request under way, and Settle lets the
    // inventory finish. The repository is uninstalled before it is freed, so the installed pointer
    // does not outlive it. The started check covers a world whose Start failed.
    void StopAwards() {
        cache.reset();
        if (started) Settle();
        CSqlQueryRepository::Install(nullptr);
        repository.reset();
        RewardResultsCaches::SetTelemetry(nullptr);
        OnlineConnection::InstallLink(nullptr);
        Stop();
    }

    // Rows are inserted in the order given, which matters because the cache goes by table order.
    void Awards(const std::vector<SRow>& rows) {
        for (const SRow& r : rows)
            databases.Sql(IChannelDatabaseFeature::SHOP, "INSERT INTO DailyAward VALUES(" + std::to_string(r.day) + "," +
                                                             std::to_string(r.coins) + "," + std::to_string(r.pack) + ");");
    }
    // A pack item: type, item id, count.
    void PackItem(int pack, int type, int item, int count, int product = 500) {
        // No Id is given, so SQLite numbers the rows as they are inserted and the stored query's
        // ORDER BY Id returns them in call order.
        databases.Sql(IChannelDatabaseFeature::SHOP,
                      "INSERT INTO GameRewardPackItem(RewardPackId, ProductId, ItemType, ItemId, ItemCount) VALUES(" +
                          std::to_string(pack) + "," + std::to_string(product) + "," + std::to_string(type) + "," +
                          std::to_string(item) + "," + std::to_string(count) + ");");
    }
    // The shop databases attached, the stored queries loaded, then the
    // cache made and stepped, a frame at a time, to the end of its loading.
    // The cache is made by the caller when given.
    void Load(CDailyAwardCache* own = nullptr) {
        // The order is fixed by who needs whom: the repository reads its queries through the
        // attached inventory, and the cache needs the repository installed before it asks for
        // packs.
        ASSERT_NO_FATAL_FAILURE(AttachNow());
        repository = std::make_unique<CSqlQueryRepository>();
        ASSERT_TRUE(repository->Load(*inventory));
        ASSERT_TRUE(RunUntil([&] { return repository->GetLoadState() != CSqlQueryRepository::kLoadRunning; }));
        ASSERT_EQ(repository->GetLoadState(), CSqlQueryRepository::kLoadDone);
        CSqlQueryRepository::Install(repository.get());
        CDailyAwardCache* c = own;
        if (!c) {
            cache = std::make_unique<CDailyAwardCache>();
            c = cache.get();
        }
        ASSERT_TRUE(RunUntil([&] {
            c->Update();
            return c->IsDone();
        }));
        EXPECT_FALSE(c->IsRequestPending());
    }
    // Reads the fixture's own cache, so it does not serve a cache the caller passed to Load. An
    // unknown day is recorded as a failure and yields a default award.
    SDailyAward Award(u32 day) {
        SDailyAward out;
        EXPECT_TRUE(cache->GetAward(day, out)) << day;
        return out;
    }
    // Writes each item as type:id:count, such as "7:77:1", with the day's coins as "-2:-1:100".
    // The last part is the item's display text, so for an item resolved in the shop it is the name
    // instead of a number.
    static std::vector<std::string> Items(const SDailyAward& a) {
        std::vector<std::string> out;
        for (u32 i = 0; i < a.m_tItems.m_uCount; ++i) {
            const CRewardPackItem& item = a.m_tItems.m_aItems[i];
            out.push_back(std::to_string(item.m_iItemType) + ":" + std::to_string(item.m_iItemId) + ":" +
                          item.m_szCountText.c_str());
        }
        return out;
    }
    // The one quantity fills both the quantity and the amount acquired, so tests here cannot tell
    // the two fields apart.
    void Acquire(i32 item, i32 type, u32 quantity, const char* name = "Got it") {
        CEventDataInventoryItemAcquired p;
        p.m_iPlayerIndex = 0;
        p.m_iItemId = item;
        p.m_iItemType = type;
        p.m_uQuantity = quantity;
        p.m_uAmountAcquired = quantity;
        p.m_szName.Assign(name);
        Post("EVENT_INVENTORY_ITEM_ACQUIRED", &p);
    }
    // The streak is the day number the cache then treats as today.
    void DailyAward(u32 streak) {
        CRewardsProcessEventData_DailyAward p;
        p.Streak = streak;
        Post("EVENT_REWARD_NOTIFICATION_DAILY_AWARD", &p);
    }

    CAwardLink link;
    CAwardTelemetry telemetry;
    std::unique_ptr<CSqlQueryRepository> repository;
    // Declared after the repository, so it is destroyed before it even if StopAwards was not
    // reached.
    std::unique_ptr<CDailyAwardCache> cache;
};

// Day n refers to pack 10 * n. A test adds items only to the packs it cares about; the other days
// then hold just their coins.
inline const std::vector<SRow> kFiveDays = {{1, 100, 10}, {2, 150, 20}, {3, 200, 30}, {4, 250, 40}, {5, 500, 50}};
