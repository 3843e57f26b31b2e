// The rivals arena UI state's season asset: the asset query on the real
// inventory over a shop database made with SQLite, bound to the current
// season, and the streamed path it makes from the row.
#include "core/event/event_manager.h"
#include "tests/playcomponents/shop_fixture.h"
#include "ui/frontend/rivals_arena_ui_state.h"

#include <gtest/gtest.h>

#include <string>

namespace {

i32 g_season = -1;
bool CurrentSeason(i32& id) {
    if (g_season < 0) return false;
    id = g_season;
    return true;
}

class RivalsSeasonAsset : public ::testing::Test {
protected:
    void SetUp() override {
        RunSql(world.shop(),
               "CREATE TABLE AssetRevision(Id INTEGER, Type INTEGER, Revision INTEGER);"
               "CREATE TABLE AssetTypeMetadata(Type INTEGER, Category INTEGER, Kind INTEGER, Version INTEGER, "
               "Width INTEGER, Height INTEGER, PathPattern TEXT);"
               "INSERT INTO AssetTypeMetadata VALUES(7, 1400, 3, 2, 64, 64, 'rivals/{id}/v{version}/r{revision}/"
               "season.img');"
               "INSERT INTO AssetTypeMetadata VALUES(8, 1400, 4, 9, 64, 64, 'other/{id}.img');"
               "INSERT INTO AssetRevision VALUES(42, 7, 5);"
               "INSERT INTO AssetRevision VALUES(42, 8, 6);"
               "INSERT INTO AssetRevision VALUES(43, 7, 1);");
        ASSERT_TRUE(world.Open());
        RivalsArenaHooks::SetSeasonQuery(&CurrentSeason);
        state.StartListening();
    }
    void TearDown() override {
        RivalsArenaHooks::SetSeasonQuery(nullptr);
        g_season = -1;
    }
    void SeasonUpdated() {
        EventManager::Instance().Post(CEventName("EVENT_RIVALS_ARENA_SEASON_DATA_UPDATED"), EventArgNone);
        EventManager::Instance().Dispatch();
    }

    CShopWorld world;
    CRivalsArenaUIState state;
};

TEST_F(RivalsSeasonAsset, TheCurrentSeasonsRowMakesItsStreamedPath) {
    g_season = 42;
    SeasonUpdated();
    EXPECT_TRUE(state.IsSeasonQueryBusy());
    ASSERT_TRUE(world.RunUntil([&] { return !state.IsSeasonQueryBusy(); }));
    const std::string path = state.GetSeasonAssetPath();
    EXPECT_EQ(path.rfind("/streamed_data/rivals/42/v2/r5/season.img?keyname=", 0), 0u) << path;
}

TEST_F(RivalsSeasonAsset, WithoutACurrentSeasonNothingMatches) {
    SeasonUpdated();
    ASSERT_TRUE(world.RunUntil([&] { return !state.IsSeasonQueryBusy(); }));
    EXPECT_STREQ(state.GetSeasonAssetPath(), "");
    EXPECT_FALSE(state.IsSeasonBatchPending());
}

TEST_F(RivalsSeasonAsset, ASecondUpdateDropsTheQueryInFlight) {
    SWorkerHold hold;
    ASSERT_TRUE(hold.Hold(world));
    g_season = 43;
    SeasonUpdated();
    g_season = 42;
    SeasonUpdated();  // the first query is cancelled before it runs
    hold.release = true;
    ASSERT_TRUE(world.RunUntil([&] { return !state.IsSeasonQueryBusy(); }));
    EXPECT_EQ(std::string(state.GetSeasonAssetPath()).rfind("/streamed_data/rivals/42/", 0), 0u)
        << state.GetSeasonAssetPath();
}

}  // namespace
