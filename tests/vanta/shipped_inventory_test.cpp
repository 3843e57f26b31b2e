// The inventory database the build ships (bundle/definitions/inventory.db),
// as the shop database of the real inventory, with its owned rows in the
// store: the booster query, the decrement and the stored statements work on
// what the bundle holds.
#include "core/event/event_manager.h"
#include "game/payload/player_payloads.h"
#include "game/payload/track_payloads.h"
#include "game/rules/score/stats_payloads.h"
#include "game/rules/vanta/booster.h"
#include "game/rules/vanta/stored_statements.h"
#include "game/session/players.h"
#include "storage/sql/sql_statement.h"
#include "tests/storage/temp_dir.h"
#include "tests/support/inventory_fixture.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Holds the bundle's contents to exact rows and quantities, so a changed SQL source shows up here.
// SetUp points the fixture at the built database files and copies the owned items into the store;
// the tests then send requests through Run, which submits them to the inventory, waits for the end
// and gives the rows as text. The installed repository and the player list are shared by the whole
// process, so they have to be cleared again. The last test uses no fixture: it starts the sqldb
// program through the shell and inspects the file it leaves.
const std::string kShipped = std::string(ENGINE_BINARY_DIR) + "/bundle/definitions/inventory.db";
const std::string kDefinitions = std::string(ENGINE_BINARY_DIR) + "/bundle/definitions/definitions.db";

// Each test must start from the listed quantities: the decrement test takes 5001 from 3 to 2, and
// the gameponent test needs it at 3 again.
class ShippedInventoryTest : public CInventoryFixture {
protected:
    void SetUp() override {
        // A fatal failure inside a called function only returns from that function. The wrapper
        // ends this SetUp too, so nothing runs on a half-made fixture.
        ASSERT_NO_FATAL_FAILURE(CInventoryFixture::SetUp());
        ASSERT_TRUE(std::filesystem::exists(kShipped)) << kShipped;
        ASSERT_TRUE(feature->SetDownloadedPath(IChannelDatabaseFeature::SHOP, kShipped.c_str()));
        ASSERT_TRUE(feature->SetDownloadedPath(IChannelDatabaseFeature::DEFINITIONS, kDefinitions.c_str()));
        ASSERT_NO_FATAL_FAILURE(AttachNow());
        // The owned items the bundle lists go into the store's table.
        std::vector<std::pair<u32, u32>> owned;
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(kShipped.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* s = nullptr;
        // Not fatal on purpose of the cleanup below: a failed prepare leaves s null, the loop is
        // skipped, sqlite3_finalize accepts null and the file is still closed. The check for an
        // empty list then stops the test.
        EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT ItemId, Quantity FROM Inventory;", -1, &s, nullptr), SQLITE_OK);
        while (s && sqlite3_step(s) == SQLITE_ROW) owned.emplace_back(sqlite3_column_int(s, 0), sqlite3_column_int(s, 1));
        sqlite3_finalize(s);
        sqlite3_close(db);
        ASSERT_FALSE(owned.empty()) << "the bundle owns items";
        ASSERT_NO_FATAL_FAILURE(OwnRows(owned));
    }
    void TearDown() override {
        // Requests still under way finish before the repository is uninstalled and the base
        // fixture is taken down.
        Settle();
        CSqlQueryRepository::Install(nullptr);
        CInventoryFixture::TearDown();
    }
    // Runs a ready request to its end and gives its rows, one text a row.
    std::vector<std::string> Run(SqlRequest* request, SqlRequest::Bind bind = {}) {
        // Reads six columns whatever the query selects and writes a null text as "-", so every
        // expected row has six fields split by commas. The second reward item, for example, reads
        // "2,1,0,5,5002,2".
        struct SReader {
            std::vector<std::string> rows;
            u32 On(SqlStatement* s) {
                std::string row;
                for (int c = 0; c < 6; ++c) row += (c ? "," : "") + std::string(s->GetText(c) ? s->GetText(c) : "-");
                rows.push_back(row);
                return 1;
            }
        } reader;
        // The callbacks point into reader, and into the caller's binder if there is one. Both live
        // on the stack, so the request has to end before Run returns; Settle sees to that.
        request->SetCallbacks(bind, SqlRequest::Row(&reader, &SReader::On), {});
        Pointer<SqlRequest> handle;
        inventory->SubmitRequest(handle, Pointer<SqlRequest>(request));
        // Checks here are EXPECT because gtest's ASSERT macros return without a value and so
        // cannot stand in a function that returns rows. The caller must hold its own Pointer to
        // the request, since IsDone is read after the submitted one is handed over.
        EXPECT_TRUE(handle);
        EXPECT_TRUE(Settle());
        EXPECT_TRUE(request->IsDone());
        return reader.rows;
    }
};

TEST_F(ShippedInventoryTest, TheBoosterQueryGivesTheOwnedBoostersByValue) {
    // The expected order is by falling value, 2.0, 1.5, 1.25, and not by item id or quantity. Item
    // 5004 is missing from the result because its quantity is 0.
    Pointer<CBoosterSqlRequest> request(new CBoosterSqlRequest(CBoosterSqlRequest::kOwnedBoosters, false));
    ASSERT_TRUE(request->IsReady());
    // Quantity, ShopItemId, Name, Type, GameType, Value: the used-up touch
    // booster and the vanta power are not boosters the player has.
    EXPECT_EQ(Run(request.Get()), (std::vector<std::string>{"3,5001,Double Coins,Coins,PlayerFacing,2.0",
                                                            "1,5002,XP Surge,Xp,PlayerFacing,1.5",
                                                            "2,5003,Fair Match Coins,Coins,MatchmakingSkill,1.25"}));
}

TEST_F(ShippedInventoryTest, TheDecrementTakesOneUnitAndNeverGoesBelowNothing) {
    // Item 5002 goes from 1 to 0 and its row stays; 5004 is at 0 already and must not turn into
    // -1. Item 9999 has no row, which Quantity reports as -1, and the decrement must not create
    // one.
    struct SCase {
        int item, before, after;
    } cases[] = {{5001, 3, 2}, {5002, 1, 0}, {5004, 0, 0}, {9999, -1, -1}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.item);
        EXPECT_EQ(Quantity(c.item), c.before);
        Pointer<CInventorySqlRequest> request(new CInventorySqlRequest(CInventorySqlRequest::kDecrement, false));
        ASSERT_TRUE(request->IsReady());
        struct SBinder {
            int item;
            void Bind(SqlStatement* s) { s->BindInt(s->GetParameterIndex("@itemId"), item); }
        } binder{c.item};
        // An update yields no rows, so the empty result only shows that none came back. The effect
        // is read from the store on the next line.
        EXPECT_TRUE(Run(request.Get(), SqlRequest::Bind(&binder, &SBinder::Bind)).empty());
        EXPECT_EQ(Quantity(c.item), c.after);
    }
}

// The booster gameponent on the shipped items: both player-facing boosters
// are equipped, the matchmaking one waits for a slot the player's level
// does not open, and a coin award uses one coin booster in the file.
TEST_F(ShippedInventoryTest, TheBoosterGameponentEquipsAndUsesTheShippedBoosters) {
    CGamePlayers* players = CGamePlayers::Create();
    players->AddPlayer(0, 1u << kRoleGuitar, 1);
    auto booster = std::make_unique<CGameponentBooster>();
    ASSERT_EQ(booster->Initialise(nullptr), 0u);
    CEventDataSongBegin begin;
    EventManager::Instance().Post(CEventName("EVENT_SONG_BEGIN"), SEventArg::Payload(&begin));
    // The first Update after the song begins starts the query, Settle lets it finish, and the
    // second Update takes up the answer. Without the second one the state would not yet be
    // kReceived.
    booster->Update(0.016f);
    ASSERT_TRUE(Settle());
    booster->Update(0.016f);
    ASSERT_EQ(booster->GetState(), u32(CGameponentBooster::kReceived));
    EventManager::Instance().Post(CEventName("EVENT_PLAYER_SUPERSTAR_STATS_READY"), SEventArg{});
    CEventDataAutoBoosterEnabled skill;
    skill.m_iPlayerIndex = 1;
    skill.m_uValue = 300;
    EventManager::Instance().Post(CEventName("EVENT_AUTO_BOOSTER_ENABLED"), SEventArg::Payload(&skill));
    booster->Update(0.016f);
    ASSERT_EQ(booster->GetState(), u32(CGameponentBooster::kIdle));
    // Counts kinds of booster and not units: 5001 and 5003 are the two coin boosters, though the
    // player owns 3 + 2 = 5 units of them.
    EXPECT_EQ(booster->CountOwned(Boosters::kCoins), 2u);
    EXPECT_EQ(booster->CountOwned(Boosters::kXp), 1u);
    EXPECT_TRUE(booster->GetSlots().Get(1).held.IsEmpty()) << "unlocked at level 5";
    const CGameponentBoosterData& out = booster->GetOutput();
    // Only the equipped boosters are in the output. 5003 is owned and counted above but has no
    // open slot, so it is absent here.
    ASSERT_EQ(out.count, 2u);
    EXPECT_EQ(out.items[0].m_iShopItemId, 5001);
    EXPECT_EQ(out.items[1].m_iShopItemId, 5002);

    CRewardsProcessEventData_Coins coins;
    coins.AmountIssued = 20;
    EventManager::Instance().Post(CEventName("EVENT_REWARD_NOTIFICATION_COINS_UPDATE"), SEventArg::Payload(&coins));
    booster->Update(0.016f);
    ASSERT_TRUE(Settle());
    booster->Update(0.016f);
    // The award uses one coin booster, 3 - 1 = 2, and leaves the Xp booster at 1. The output is
    // compared as well, so the gameponent's own figure must follow the stored one.
    EXPECT_EQ(Quantity(5001), 2);
    EXPECT_EQ(Quantity(5002), 1);
    EXPECT_EQ(booster->GetOutput().items[0].m_iQuantity, 2);
    booster->Shutdown();
    booster.reset();
    CGamePlayers::Destroy();
}

// The repository loads the shipped stored statements; the reward-pack rows
// that name them run their texts.
TEST_F(ShippedInventoryTest, TheRepositoryLoadsTheStatementsTheNamedRowsAskFor) {
    CSqlQueryRepository repository;
    ASSERT_TRUE(repository.Load(*inventory));
    ASSERT_TRUE(Settle());
    ASSERT_EQ(repository.GetLoadState(), CSqlQueryRepository::kLoadDone);
    for (const char* name : {"GetRewardPackItems", "GetMultipleRewardPackItems"}) {
        StoredStatements::Text text;
        EXPECT_TRUE(repository.Find(name, text)) << name;
        // With a start position of 0, rfind can match only at the beginning, so this tests for a
        // prefix; any other text gives npos.
        EXPECT_EQ(std::string(text.c_str()).rfind("SELECT GameRewardPackItem.Id,", 0), 0u) << name;
    }
    CSqlQueryRepository::Install(&repository);

    // The second argument asks for a lookup by stored name, which goes through the installed
    // repository while the request is constructed. Install therefore has to come first.
    Pointer<CRewardPackSqlRequest> one(new CRewardPackSqlRequest(0, true));
    ASSERT_TRUE(one->IsReady());
    struct SBinder {
        void Bind(SqlStatement* s) { s->BindInt(s->GetParameterIndex("@RewardPackId"), 1); }
    } binder;
    EXPECT_EQ(Run(one.Get(), SqlRequest::Bind(&binder, &SBinder::Bind)),
              (std::vector<std::string>{"1,1,0,5,5001,1", "2,1,0,5,5002,2"}));

    Pointer<CRewardPackSqlRequest> all(new CRewardPackSqlRequest(1, true));
    ASSERT_TRUE(all->IsReady());
    // Nothing is bound here, so the row 3,2,0,5,5003,1 appears too; binding 1 above kept only the
    // rows with 1 in the second column.
    EXPECT_EQ(Run(all.Get()), (std::vector<std::string>{"1,1,0,5,5001,1", "2,1,0,5,5002,2", "3,2,0,5,5003,1"}));
}

// The build tool: the sources run in order in one transaction; any error
// leaves no file, so a half-built database never reaches the bundle.
TEST(SqlDatabaseTool, AnySourceErrorBuildsNothing) {
    TempDir dir;
    // The stream is a temporary, closed at the end of its statement, so the file is complete
    // before its path is returned. The text is a std::string because a zero byte would end a plain
    // C string early.
    const auto write = [&](const char* name, const std::string& text) {
        std::ofstream(dir.File(name), std::ios::binary) << text;
        return dir.File(name);
    };
    const std::string tables = write("tables.sql", "CREATE TABLE T(A INTEGER);\nINSERT INTO T VALUES (1);\n");
    const std::string rows = write("rows.sql", "-- a note\nINSERT INTO T VALUES (2);\n");
    // Each failing case runs the good tables source first. The error thus comes after work has
    // been done, and the missing file shows that this work was dropped as well.
    const std::string unknown = write("unknown.sql", "INSERT INTO U VALUES (3);\n");
    // SQLite accepts a last statement without its semicolon, so the tool has to refuse this text
    // by a check of its own.
    const std::string open = write("open.sql", "INSERT INTO T VALUES (4)\n");
    // SQLite reads a text to its first zero byte: what follows would be left
    // out of a database built as a success.
    const std::string zero = write("zero.sql", std::string("INSERT INTO T VALUES (5);\0INSERT INTO T VALUES (6);\n", 52));
    struct SCase {
        const char* what;
        std::vector<std::string> sources;
        int rows;  // -1: no database
    } cases[] = {
        {"two sources in order", {tables, rows}, 2},
        {"a table no source made", {tables, unknown}, -1},
        {"a statement left open", {tables, open}, -1},
        {"a source that is not there", {tables, dir.File("none.sql")}, -1},
        {"a zero byte in a source", {tables, zero}, -1},
    };
    const std::string tool = std::string(ENGINE_BINARY_DIR) + "/tools/sqldb/sqldb";
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out = dir.File("out.db");
        // Single quotes keep the shell from splitting paths that contain spaces.
        std::string command = "'" + tool + "' '" + out + "'";
        for (const std::string& source : c.sources) command += " '" + source + "'";
        const int status = std::system((command + " 2>/dev/null").c_str());
        // The exit status must agree with the result: zero just when a database is expected.
        EXPECT_EQ(status == 0, c.rows >= 0);
        if (c.rows < 0) {
            EXPECT_FALSE(std::filesystem::exists(out));
            continue;
        }
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(out.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* s = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM T;", -1, &s, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int(s, 0), c.rows);
        sqlite3_finalize(s);
        sqlite3_close(db);
        // All cases write to the same path. Left in place, the first case's database would make
        // the next case's check for no file fail.
        std::filesystem::remove(out);
    }
}

}  // namespace
