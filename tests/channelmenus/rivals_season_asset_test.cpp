// The rivals arena UI state's season asset: the asset query on the real
// inventory over a shop database made with SQLite, bound to the current
// season, the streamed path it makes from the row and the file it loads
// from the content server.
#include "core/event/event_manager.h"
#include "game/payload/content_handle.h"
#include "game/services/game_storage.h"
#include "tests/playcomponents/shop_fixture.h"
#include "tests/storage/asset_fixture.h"
#include "tests/support/streamed_content_server.h"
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

// The shop's asset rows: season 42 in revision 5, season 43 in revision 1.
constexpr const char* kSeasonRows =
    "CREATE TABLE AssetRevision(Id INTEGER, Type INTEGER, Revision INTEGER);"
    "CREATE TABLE AssetTypeMetadata(Type INTEGER, Category INTEGER, Kind INTEGER, Version INTEGER, "
    "Width INTEGER, Height INTEGER, PathPattern TEXT);"
    "INSERT INTO AssetTypeMetadata VALUES(7, 1400, 3, 2, 64, 64, 'rivals/{id}/v{version}/r{revision}/"
    "season.img');"
    "INSERT INTO AssetTypeMetadata VALUES(8, 1400, 4, 9, 64, 64, 'other/{id}.img');"
    "INSERT INTO AssetRevision VALUES(42, 7, 5);"
    "INSERT INTO AssetRevision VALUES(42, 8, 6);"
    "INSERT INTO AssetRevision VALUES(43, 7, 1);";

// The shop database with the season rows open, the season query answered
// from g_season and the state listening for season updates.
void OpenSeasonWorld(CShopWorld& world, CRivalsArenaUIState& state) {
    RunSql(world.shop(), kSeasonRows);
    ASSERT_TRUE(world.Open());
    RivalsArenaHooks::SetSeasonQuery(&CurrentSeason);
    state.StartListening();
}
void CloseSeasonWorld() {
    RivalsArenaHooks::SetSeasonQuery(nullptr);
    g_season = -1;
}
void SeasonUpdated() {
    EventManager::Instance().Post(CEventName("EVENT_RIVALS_ARENA_SEASON_DATA_UPDATED"), EventArgNone);
    EventManager::Instance().Dispatch();
}

class RivalsSeasonAsset : public ::testing::Test {
protected:
    void SetUp() override { OpenSeasonWorld(world, state); }
    void TearDown() override { CloseSeasonWorld(); }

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

// The season's file is held by the content server enciphered with the
// season's own key: the game's content mounts fetch it and decipher it with
// the key registered under the location's key name; with the wrong key the
// load is reported as not done.
class RivalsSeasonFile : public AssetTest {
protected:
    // The season's picture read as plain bytes: the test needs the opened
    // file, not a texture.
    class CPictureBytes : public CGenericFileHandler {
    public:
        CPictureBytes() : CGenericFileHandler(SNoRegistration{}) { CAssetManager::RegisterHandler(this, 1, "img"); }
    };
    void SetUp() override {
        AssetTest::SetUp();
        m_pictures = ResourceRegistry::Instance().Create<CPictureBytes>(nullptr);
        OpenSeasonWorld(world, state);
    }
    void TearDown() override {
        CloseSeasonWorld();
        if (m_pictures) CAssetManager::UnregisterHandler(m_pictures.Get());
        m_pictures.Reset();
        AssetTest::TearDown();
    }
    // The loading thread takes batches in order: once a later batch is
    // done, the season's batch has called back.
    void WaitForLoader() {
        WriteFile("fence.txt", {'f'});
        Pointer<CAssetManager::CAssetBatch> fence = CAssetManager::CreateAssetBatch(false);
        fence->AddLoose("fence.txt");
        Manager().SubmitBatch(CBatchPtr(fence.Get()));
        fence->Wait();
    }

    Pointer<CPictureBytes> m_pictures;
    CShopWorld world;
    CRivalsArenaUIState state;
};

TEST_F(RivalsSeasonFile, TheSeasonsFileIsFetchedAndDecipheredWithTheKeyItsLocationNames) {
    CStreamedContentServer server(m_dir.Path(), m_fsm.get());
    ASSERT_TRUE(server.Ready());
    const u8* const key = server.key;
    const u8* const otherKey = server.otherKey;
    const u8* const counter = server.counter;
    const std::string plain = "season pixels";
    const struct {
        i32 season;
        const char* file;
        const u8* key;
        bool loads;
    } cases[] = {{42, "rivals/42/v2/r5/season.img", key, true}, {43, "rivals/43/v2/r1/season.img", otherKey, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "season " << c.season);
        ASSERT_TRUE(server.Put(c.file, std::vector<u8>(plain.begin(), plain.end())));
        ContentHandle content;
        content.Set(11, c.season, c.key, counter);
        g_season = c.season;
        SeasonUpdated();
        ASSERT_TRUE(world.RunUntil([&] { return !state.IsSeasonQueryBusy(); }));
        const std::string location = state.GetSeasonAssetPath();
        EXPECT_EQ(location.rfind("/streamed_data/" + std::string(c.file) + "?keyname=", 0), 0u)
            << "the location itself is not rewritten: " << location;
        WaitForLoader();
        EXPECT_EQ(state.IsSeasonLoadDone(), c.loads);
        EXPECT_FALSE(state.IsSeasonBatchPending());
        // What the batch opened holds the season's own bytes.
        if (c.loads) EXPECT_EQ(Text(CGenericFileHandler::ReadWholeFile(("/encrypted" + location).c_str())), plain);
        content.Release();
    }
}

// The game thread asks after the season's batch while the loading thread
// ends it, and a season update in between gives the first batch up: its
// late answer changes nothing of the second's.
TEST_F(RivalsSeasonFile, TheGameThreadPollsTheBatchWhileTheLoaderEndsIt) {
    WriteFile("rivals/42/v2/r5/season.img", {'p'});
    g_season = 42;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        SeasonUpdated();
        ASSERT_TRUE(world.RunUntil([&] { return !state.IsSeasonQueryBusy(); }));
        ASSERT_STRNE(state.GetSeasonAssetPath(), "");
        // Without the streamed mounts the location opens nothing: the batch
        // ends not done, and the poll sees it end.
        ASSERT_TRUE(world.RunUntil([&] { return !state.IsSeasonBatchPending(); }));
        EXPECT_FALSE(state.IsSeasonLoadDone());
    }
    state.ResetSeasonAsset();
    EXPECT_FALSE(state.IsSeasonBatchPending());
}

}  // namespace
