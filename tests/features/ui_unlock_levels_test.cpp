// The UI unlock-level table over the shop's inventory: UIUnlockLevel in the
// downloaded definitions database, the game parameters read from a database
// of the test's own, and the inventory coming and going under the game UI's
// frames.
#include "ui/frontend/ui_unlock_levels.h"

#include "ui/frontend/game_ui.h"

#include "channel/channel_features.h"
#include "core/event/event_manager.h"
#include "core/service/service_registry.h"
#include "game/rules/inventory.h"
#include "game/services/game_data.h"
#include "game/services/game_parameters.h"
#include "storage/sql/database.h"
#include "tests/storage/log_capture.h"
#include "tests/storage/temp_dir.h"
#include "tests/support/inventory_fixture.h"
#include "tests/support/run_sql.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace {

// Two databases feed the table. UIUnlockLevel goes into the shop's DEFINITIONS database through
// the base fixture, and GameParameter into defs.db in the test's own directory, which db attaches
// as Definitions for the parameter source to read. SetUp leaves both sides undelivered: a test
// calls ParametersArrive and OpenInventory in the order it wants to examine, then runs Frames.
class UIUnlockLevelsTest : public CInventoryFixture {
protected:
    void SetUp() override {
        CInventoryFixture::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so without this
        // check the lines below would run over a half-built base.
        if (HasFatalFailure()) return;
        // Published, not yet ready: the shop databases are not attached.
        // It hears the download manager's announcement.
        game = std::make_unique<CGameData>();
        Parameters("('Rivals.UnlockLevel',1,'12')");
        // Ids 0, 5 and 21 have entries in the table. 22 is one past the last, and -1 and 300 lie
        // further out, so both bounds are covered.
        databases.Sql(IChannelDatabaseFeature::DEFINITIONS,
             "CREATE TABLE UIUnlockLevel(Id INTEGER, UIName TEXT, UnlockLevel INTEGER);"
             "INSERT INTO UIUnlockLevel VALUES(0,'Shop',3),(5,'Rivals Lobby',7),(21,'Rivals',9),"
             "(22,'Past the table',4),(-1,'Before it',4),(300,'Far past',4);");
        // Requests complete through Update, so the opening is drained before IsOpen is asserted,
        // and the ATTACH before the source is handed over.
        db.Open(dir.File("defs_host.db").c_str(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        Drain();
        ASSERT_TRUE(db.IsOpen());
        db.Execute(("ATTACH '" + dir.File("defs.db") + "' AS Definitions;").c_str());
        Drain();
        game->GetParameters().SetSource(&source);
    }
    void TearDown() override {
        CInventoryFixture::TearDown();
        game.reset();
    }
    // Rewrites the whole table, so the given rows are its only ones. An empty string leaves a
    // table without rows, because INSERT with nothing after VALUES would be a syntax error.
    void Parameters(const std::string& rows) {
        RunSql(dir.File("defs.db"), "DROP TABLE IF EXISTS GameParameter;"
                                  "CREATE TABLE GameParameter(Name TEXT, Type INTEGER, Value TEXT);" +
                                      (rows.empty() ? std::string() : "INSERT INTO GameParameter VALUES" + rows + ";"));
    }
    // Gives up after 2000 passes of at least a millisecond each instead of hanging on a stuck
    // request. It reports nothing itself, so the caller's own checks must show the failure.
    void Drain() {
        for (int i = 0; i < 2000 && db.HasPendingRequests(); ++i) {
            db.Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // The game parameters arrive.
    void ParametersArrive() {
        EventManager& events = EventManager::Instance();
        feature->AnnounceInitialised();
        events.Post(CEventName("EVENT_QBTV_INVENTORY_UPDATED"), EventArgNone);
        events.Dispatch();
        feature->Publish(&db);
        // Each round drains what its Update asked for, so the next Update can take up the finished
        // result.
        for (int i = 0; i < 4; ++i) {
            game->GetParameters().Update();
            Drain();
        }
    }
    // The shop databases attach: the inventory becomes ready.
    void OpenInventory() {
        AttachNow(&db);
        // A fatal failure here leaves only this helper; the calling test runs on.
        ASSERT_TRUE(Settle());
    }
    // Frames of the game UI until the query has run.
    void Frames(CUIUnlockLevels& table) {
        // Update comes before Settle, so a query handed over in one round is finished before the
        // next round's Update.
        for (int i = 0; i < 3; ++i) {
            table.Update();
            if (inventory->GetStore().IsAttached()) {
                EXPECT_TRUE(Settle());
            } else {
                // Without an attached store there is nothing to settle. Thirty plain frames in
                // total give the table time to load if it were going to.
                for (int f = 0; f < 10; ++f) Frame();
            }
        }
    }

    // Members are destroyed in reverse order: the source goes before the database it points to,
    // and the database before the directory that holds its files.
    TempDir dir;
    CDatabase db;
    CDatabaseParameterSource source{&db};
    std::unique_ptr<CGameData> game;
    CLogCapture log;
};

TEST_F(UIUnlockLevelsTest, BeforeTheInventoryIsReadyOnlyTheRivalsParameterIsKnown) {
    {
        CUIUnlockLevels before;  // parameters not in yet
        // 255 is the answer for an entry that has no level, and for an index past the table too.
        for (u32 f = 0; f < CUIUnlockLevels::kFeatures; ++f) EXPECT_EQ(before.Get(f), 255u) << f;
        ParametersArrive();
        EXPECT_EQ(before.Get(CUIUnlockLevels::kRivalsFeature), 12u) << "the listener hears them";
    }
    CUIUnlockLevels table;  // the parameters are in: called at once
    EXPECT_EQ(table.Get(CUIUnlockLevels::kRivalsFeature), 12u);
    Frames(table);
    EXPECT_FALSE(table.IsLoaded()) << "no inventory";
    for (u32 f = 0; f < CUIUnlockLevels::kRivalsFeature; ++f) EXPECT_EQ(table.Get(f), 255u) << f;
    EXPECT_EQ(table.Get(CUIUnlockLevels::kFeatures), 255u) << "past the table";
}

TEST_F(UIUnlockLevelsTest, TheTableIsReadWhenTheInventoryIsReadyAndAgainWhenItComesBack) {
    ParametersArrive();
    CUIUnlockLevels table;
    OpenInventory();
    Frames(table);
    ASSERT_TRUE(table.IsLoaded());
    EXPECT_FALSE(table.IsQueryPending());
    // The load reset the parameter's entry with the others; the row of id 21
    // holds it now. Rows whose id lies outside the table wrote nothing.
    const u8 want[CUIUnlockLevels::kFeatures] = {3,   255, 255, 255, 255, 7,   255, 255, 255, 255, 255,
                                                 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 9};
    for (u32 f = 0; f < CUIUnlockLevels::kFeatures; ++f) EXPECT_EQ(table.Get(f), want[f]) << f;

    // The inventory goes: the table is no longer loaded, its entries stay.
    InventoryCache::SetInventory(nullptr);
    table.Update();
    EXPECT_FALSE(table.IsLoaded());
    EXPECT_EQ(table.Get(5), 7u);
    // The rows change while no inventory is set, so the 8 and the missing row can only show
    // through a second read.
    WriteShopDatabase(IChannelDatabaseFeature::DEFINITIONS, "UPDATE UIUnlockLevel SET UnlockLevel = 8 WHERE Id = 5;"
                                   "DELETE FROM UIUnlockLevel WHERE Id = 21;");
    InventoryCache::SetInventory(inventory.get());
    Frames(table);
    ASSERT_TRUE(table.IsLoaded());
    EXPECT_EQ(table.Get(5), 8u) << "read again";
    EXPECT_EQ(table.Get(0), 3u);
    // The parameter still says 12, but the load reset the entry and nothing has notified since, so
    // 255 stands.
    EXPECT_EQ(table.Get(CUIUnlockLevels::kRivalsFeature), 255u) << "no row of id 21, until the parameters notify";
}

TEST_F(UIUnlockLevelsTest, ANewRivalsParameterOverridesTheDatabasesRow) {
    struct SCase {
        const char* rows;
        u32 want;
    };
    ParametersArrive();
    CUIUnlockLevels table;
    OpenInventory();
    Frames(table);
    ASSERT_EQ(table.Get(CUIUnlockLevels::kRivalsFeature), 9u);
    // A level is kept in eight bits, so 260 arrives as 260 - 256 = 4. The third case then turns
    // that 4 into 255: a row that is not accepted clears the entry and does not leave the earlier
    // level in place.
    for (const SCase& c : {SCase{"('Rivals.UnlockLevel',1,'15')", 15}, SCase{"('Rivals.UnlockLevel',1,'260')", 4},
                           SCase{"('Rivals.UnlockLevel',4,'15')", 255}, SCase{"('Rivals.UnlockLevel',0,'15')", 255},
                           SCase{"('Other',1,'15')", 255}}) {
        SCOPED_TRACE(c.rows);
        Parameters(c.rows);
        // The database itself stays open. Being told that it closed and opened makes the
        // parameters read the new rows and notify the table.
        game->GetParameters().OnDatabaseClosed();
        game->GetParameters().OnDatabaseOpened(&db);
        for (int i = 0; i < 4; ++i) {
            game->GetParameters().Update();
            Drain();
        }
        EXPECT_EQ(table.Get(CUIUnlockLevels::kRivalsFeature), c.want);
        EXPECT_EQ(table.Get(5), 7u) << "the other entries stay";
    }
}

TEST_F(UIUnlockLevelsTest, ATableThatGoesWhileItsQueryIsPendingCancelsIt) {
    OpenInventory();
    // Declared outside the block so that the request can still be examined after the table is
    // destroyed.
    Pointer<SqlRequest> query;
    {
        CUIUnlockLevels table;
        table.Update();  // the query is handed to the worker
        ASSERT_TRUE(table.IsQueryPending());
        query = table.GetQuery();
    }
    EXPECT_TRUE(query->IsCancelled()) << "its rows and completion would reach a table that is gone";
    EXPECT_TRUE(Settle());
}

TEST_F(UIUnlockLevelsTest, AQueryDroppedWithTheInventoryIsCancelledAndAskedAgain) {
    OpenInventory();
    CUIUnlockLevels table;
    table.Update();
    ASSERT_TRUE(table.IsQueryPending());
    // Holding a reference keeps the first request alive after the table drops it, so its state can
    // be checked below.
    const Pointer<SqlRequest> first = table.GetQuery();
    table.Load();
    EXPECT_EQ(table.GetQuery().Get(), first.Get()) << "one query at a time";
    InventoryCache::SetInventory(nullptr);
    table.Update();
    EXPECT_FALSE(table.IsQueryPending());
    EXPECT_FALSE(table.IsLoaded());
    // Nothing could cancel it at the store: it still runs there, emptied.
    EXPECT_TRUE(first->IsCancelled()) << "its rows and completion reach nothing";
    InventoryCache::SetInventory(inventory.get());
    Frames(table);
    EXPECT_TRUE(table.IsLoaded());
    EXPECT_EQ(table.Get(5), 7u);
}

// The game UI owns the table and reads it each frame.
TEST_F(UIUnlockLevelsTest, TheGameUIsFramesFillTheTableItAnswersFrom) {
    CGameUI ui;
    EXPECT_EQ(ui.GetUIUnlockLevel(5), 255u);
    OpenInventory();
    for (int i = 0; i < 3; ++i) {
        // The frame time is zero, so the load cannot depend on time passing.
        ui.Update(0.0f);
        EXPECT_TRUE(Settle());
    }
    EXPECT_TRUE(ui.GetUnlockLevels().IsLoaded());
    EXPECT_EQ(ui.GetUIUnlockLevel(0), 3u);
    EXPECT_EQ(ui.GetUIUnlockLevel(5), 7u);
    EXPECT_EQ(ui.GetUIUnlockLevel(CGameUI::kUnlockFeatures), 255u);
    EXPECT_FALSE(ui.IsUIUnlocked(0)) << "no local player: level 0";
}

// A level of 0 would satisfy a minimum of 0, so false here shows that having no primary player
// fails the check by itself.
TEST_F(UIUnlockLevelsTest, NoPrimaryPlayerHasNoLevel) { EXPECT_FALSE(CUIUnlockLevels::IsPrimaryPlayerLevelAtLeast(0)); }

}  // namespace
