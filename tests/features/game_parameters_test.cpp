// The game parameter store over real SQLite files: the inventory database
// with the definitions database attached as "Definitions"; and what the
// objects that read their settings from it then do.
#include "game/services/game_parameters.h"

#include "channel/channel_features.h"
#include "game/config/cloud_config.h"
#include "game/config/hud_settings_config.h"
#include "game/services/game_data.h"
#include "game/services/game_feature_objects.h"
#include "storage/cloud/cloud_config.h"
#include "core/event/event_manager.h"
#include "game/payload/payload_cast.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/inventory.h"
#include "game/rules/score/rivals_stats.h"
#include "game/rules/score/stats_payloads.h"
#include "game/rules/score/superstar_stats.h"
#include "game/session/player_services.h"
#include "game/session/players.h"
#include "multiplayer/player_rating.h"
#include "progression/leaderboards/stats_leaderboards.h"
#include "tests/support/leaderboard_lobby.h"
#include "storage/sql/database.h"
#include "tests/storage/log_capture.h"
#include "tests/storage/temp_dir.h"
#include "tests/support/decimal_comma_locale.h"
#include "tests/support/session_hooks.h"
#include "tests/support/shop_databases.h"
#include "shop/inventory/inventory.h"
#include "shop/inventory/inventory_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

namespace {
// Rebuilds the table from scratch, so a test can call it again on the same path to replace the
// definitions, even while the fixture's own connection has the file attached. With empty rows it
// leaves an existing but empty table. The ASSERTs end just this helper, not the test that called
// it.
void MakeDefinitions(const std::string& path, const std::string& rows) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    const std::string sql = "DROP TABLE IF EXISTS GameParameter;"
                            "CREATE TABLE GameParameter(Name TEXT, Type INTEGER, Value TEXT);" + rows;
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_close(db);
}

// A listener that counts its calls and notes how many records the store held at the moment of the
// call. A seenCount equal to the loaded count therefore shows that the new set was already in
// place when the listeners were told.
struct SCalls {
    int calls = 0;
    u32 seenCount = 0;
    void On(CGameParameters* store) {
        ++calls;
        seenCount = store->GetParameterCount();
    }
    // Each call builds a fresh delegate from the same object and method. The store treats such
    // delegates as equal, which is what lets the tests register one twice or remove it through a
    // second Delegate() call. The object must stay where it is for as long as it is registered.
    CGameParameters::Listener Delegate() { return CGameParameters::Listener(this, &SCalls::On); }
};

// The shop's inventory on the fixture's database feature: the downloaded
// databases of a temporary folder with the given definitions, a loaded
// schedule, and the inventory attaching them when the feature publishes.
struct SShopInventory {
    // Returns false as soon as a step fails. It has to run before the feature publishes, because
    // the publish is what makes the inventory attach the files.
    bool Start(ServiceRegistry& registry, CDatabaseDownloadManager& feature, const std::string& definitions) {
        // A schedule that is already registered is used again: a test that starts a second shop on
        // the same registry finds the one from its first start.
        CSchedule* schedule = CSchedule::Find();
        if (!schedule) {
            schedule = new CSchedule();
            IRegistered* r = schedule;
            if (registry.RegisterFeature(CSchedule::kKey, &r) != 1u) return false;
        }
        schedule->SetDataState(CSchedule::kDataReady);
        schedule->SetCurrentChannel(1);
        files.SetPaths(feature);
        // Set after the folder's own paths, so that the definitions passed in are the last path
        // the feature is given for that database.
        if (!feature.SetDownloadedPath(IChannelDatabaseFeature::DEFINITIONS, definitions.c_str())) return false;
        return inventory.Initialise();
    }
    // Frames of the inventory until its connection and its request table
    // have nothing left to do (at most the frames given).
    void Frames(int frames = 20000) {
        // At least one update runs before the first check, so work that an update itself starts is
        // waited for too. The yield gives the database's worker a chance to run between frames.
        // Running out of frames is not reported here; callers see it in the state they check next.
        CInventoryStore& store = inventory.GetStore();
        for (int i = 0; i < frames; ++i) {
            inventory.Update(0.016f);
            EventManager::Instance().Dispatch();
            if (!store.GetDatabase().HasPendingRequests() && store.GetRequestsInUse() == 0) return;
            std::this_thread::yield();
        }
    }
    CShopDatabases files;
    CInventory inventory;
};

class GameParametersTest : public ::testing::Test {
protected:
    // The order matters: the definitions file must exist before OpenDatabase attaches it, and the
    // store must be subscribed before MakeReady sends the announcements it waits for.
    void SetUp() override {
        // The event manager is one instance for the whole process, so the first test to get here
        // initialises it and the later ones find it ready.
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        // Seven rows, of which six can become records: types 0 to 4 are known and 9 is not. 'True'
        // differs from 'true' by its capital alone, and '17 apples' checks that a number is read
        // up to the first character that does not belong to it.
        MakeDefinitions(dir.File("defs.db"),
                        "INSERT INTO GameParameter VALUES"
                        "('LeaderboardBase',1,'4000'),('Greeting',0,'hello'),('Ratio',2,'0.25'),"
                        "('RivalsOn',3,'true'),('RivalsOff',3,'True'),('Second',4,'17 apples'),('Odd',9,'x');");
        OpenDatabase();
        manager = new CDatabaseDownloadManager();
        IRegistered* r = manager;
        ASSERT_EQ(registry.RegisterFeature(CDatabaseDownloadManager::kKey, &r), 1u);
        store.SetSource(&source);
        store.SubscribeEvents();
    }
    void TearDown() override {
        // The store stops listening before the features shut down, so nothing they announce on the
        // way out reaches it.
        store.UnsubscribeEvents();
        registry.Shutdown();
    }
    // Opening and attaching are queued requests, so each is drained before the next step relies on
    // it. The ATTACH goes through the same connection that the parameter source queries; an
    // attached name is known only to the connection that attached it.
    void OpenDatabase() {
        db.Open(dir.File("inventory.db").c_str(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        Drain();
        ASSERT_TRUE(db.IsOpen());
        const std::string attach = "ATTACH '" + dir.File("defs.db") + "' AS Definitions;";
        db.Execute(attach.c_str());
        Drain();
    }
    void Drain() {
        // Bounded, so a stuck worker cannot hang the test: 2000 rounds of at least one millisecond
        // are about two seconds. Giving up is silent, and the caller's next expectation is what
        // fails.
        for (int i = 0; i < 2000 && db.HasPendingRequests(); ++i) {
            db.Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // The three announcements the store waits for.
    void MakeReady() {
        // Publish comes last because it hands over the open database. Afterwards the three
        // readiness bits are set but nothing is loaded yet: the load is started by the store's
        // next Update.
        EventManager& events = EventManager::Instance();
        manager->AnnounceInitialised();
        events.Post(CEventName("EVENT_QBTV_INVENTORY_UPDATED"), EventArgNone);
        events.Dispatch();
        manager->Publish(&db);
    }
    // Frames until the load has finished and the listeners had their frame.
    void RunFrames(int frames = 4) {
        // Update runs before Drain, so a load queued in a frame can finish in that same frame, and
        // the frames after it leave room for the listeners to be called.
        for (int i = 0; i < frames; ++i) {
            store.Update();
            Drain();
        }
    }

    // The order of the fields is the order of their lifetimes. Members are destroyed from the last
    // to the first, so the store goes before the source it reads through, the source before its
    // database, and the database before the folder that holds its files.
    TempDir dir;
    ServiceRegistry registry;
    CDatabase db;
    CDatabaseParameterSource source{&db};
    // Created in SetUp and handed to the registry there; the fixture keeps the pointer for
    // announcing and never deletes it.
    CDatabaseDownloadManager* manager = nullptr;
    CGameParameters store;
    // Collects log lines through the whole test. A test that provokes the same message twice has
    // to remember how many lines there were before the second time.
    CLogCapture log;
};

TEST_F(GameParametersTest, LoadsTypedRecordsOnceEverythingIsReady) {
    EXPECT_EQ(store.Find("Greeting"), nullptr);
    store.Update();
    EXPECT_FALSE(store.IsLoading());  // nothing announced yet
    MakeReady();
    // The comparison is for the exact set of bits, so it also shows that the loaded bit is still
    // missing at this point.
    EXPECT_EQ(store.GetReadiness(), CGameParameters::kDownloadManagerReady | CGameParameters::kInventoryUpdated |
                                        CGameParameters::kDatabaseOpen);
    RunFrames();
    ASSERT_TRUE(store.HasParameters());
    EXPECT_EQ(store.GetParameterCount(), 6u);  // type 9 makes no record
    // Each getter is checked on each record, not just the one that fits its type. A getter of
    // another type answers with zero, false or an empty text: 'Second' gives 17 from GetInt, 0
    // from GetFloat and "" from GetText.
    struct Case {
        const char* name;
        CGameParameter::EType type;
        i32 i;
        f32 f;
        bool b;
        const char* text;
    } cases[] = {
        {"LeaderboardBase", CGameParameter::kInt, 4000, 0, false, ""},
        {"Greeting", CGameParameter::kText, 0, 0, false, "hello"},
        {"Ratio", CGameParameter::kFloat, 0, 0.25f, false, ""},
        {"RivalsOn", CGameParameter::kBool, 0, 0, true, ""},
        {"RivalsOff", CGameParameter::kBool, 0, 0, false, ""},  // only exactly "true"
        {"Second", CGameParameter::kInt2, 17, 0, false, ""},
    };
    for (const Case& c : cases) {
        auto p = store.Find(c.name);
        ASSERT_NE(p, nullptr) << c.name;
        EXPECT_EQ(p->GetType(), c.type) << c.name;
        EXPECT_EQ(p->GetInt(), c.i) << c.name;
        EXPECT_FLOAT_EQ(p->GetFloat(), c.f) << c.name;
        EXPECT_EQ(p->GetBool(), c.b) << c.name;
        EXPECT_STREQ(p->GetText(), c.text) << c.name;
    }
    EXPECT_EQ(store.Find("Odd"), nullptr);
    EXPECT_EQ(store.Find("greeting"), nullptr);  // names are exact
}

// Given no source of its own, a store reads the game's inventory database,
// once there is one, and hears the load finished on the thread that updates
// the inventory.
TEST_F(GameParametersTest, WithoutASourceTheStoreReadsTheGamesInventoryDatabase) {
    // A second store beside the fixture's, with SetSource never called on it, so it has to find
    // its database through InventoryCache.
    CGameParameters own;
    own.SubscribeEvents();
    SCalls calls;
    own.AddListener(calls.Delegate());
    SShopInventory shop;
    CInventory& inventory = shop.inventory;
    ASSERT_TRUE(shop.Start(registry, *manager, dir.File("defs.db")));
    MakeReady();
    auto frames = [&] {
        for (int i = 0; i < 4; ++i) {
            own.Update();
            shop.Frames();
        }
    };
    frames();  // no inventory known to the game yet: nothing to read from
    EXPECT_FALSE(own.IsLoading());
    EXPECT_FALSE(own.HasParameters());
    EXPECT_EQ(calls.calls, 0);
    // No announcement is repeated here. The store kept its readiness from MakeReady and looks for
    // an inventory again in a later Update, so setting the inventory is enough to start the load.
    InventoryCache::SetInventory(&inventory);
    frames();
    ASSERT_TRUE(own.HasParameters());
    EXPECT_EQ(own.GetParameterCount(), 6u);
    ASSERT_NE(own.Find("Greeting"), nullptr);
    EXPECT_STREQ(own.Find("Greeting")->GetText(), "hello");
    EXPECT_EQ(own.Find("LeaderboardBase")->GetInt(), 4000);
    EXPECT_EQ(calls.calls, 1);
    EXPECT_EQ(calls.seenCount, 6u);
    // Both the subscription and the cached pointer refer to locals of this test, so they are taken
    // back before those locals are destroyed.
    own.UnsubscribeEvents();
    InventoryCache::SetInventory(nullptr);
}

// The limit is 32. The early listener takes one place and many[0] to many[30] take the other 31,
// so extra is the 33rd; many[31] is never registered. If the duplicate or the empty delegate had
// taken a place, many[30] would not have been stored and its count below would be 0.
TEST_F(GameParametersTest, ListenersBeforeAndAfterTheLoadAndDuplicatesAndTheThirtyThird) {
    SCalls early, late, many[CGameParameters::kMaxListeners];
    store.AddListener(early.Delegate());
    store.AddListener(early.Delegate());  // stored once
    store.AddListener(CGameParameters::Listener());  // ignored
    for (u32 i = 0; i < CGameParameters::kMaxListeners - 1; ++i) store.AddListener(many[i].Delegate());
    SCalls extra;
    store.AddListener(extra.Delegate());  // the 33rd is not stored
    EXPECT_EQ(store.GetListenerCount(), CGameParameters::kMaxListeners);
    MakeReady();
    RunFrames();
    // One call although it was added twice before the load, because the second add found it
    // already stored.
    EXPECT_EQ(early.calls, 1);
    EXPECT_EQ(early.seenCount, 6u);
    EXPECT_EQ(many[30].calls, 1);
    EXPECT_EQ(extra.calls, 0);
    store.AddListener(late.Delegate());  // the list is full: called at once, not stored
    EXPECT_EQ(late.calls, 1);
    store.AddListener(early.Delegate());  // present: called again, not stored twice
    EXPECT_EQ(early.calls, 2);
    store.RemoveListener(many[0].Delegate());
    store.RemoveListener(extra.Delegate());  // not registered: nothing changes
    // Only many[0] left the list, which makes 31. Had late or extra been stored after all, the
    // count would be different.
    EXPECT_EQ(store.GetListenerCount(), CGameParameters::kMaxListeners - 1);
}

// A listener that removes another when it hears the load: the one removed
// is not called by that round; the others are, once each.
TEST_F(GameParametersTest, AListenerRemovedByAnotherDuringTheRoundIsNotCalled) {
    // The remover is registered first, so its call comes while b is still waiting for its turn in
    // the same round. The listener after b matters as well: closing the gap that b leaves must not
    // make the round skip c or call it twice.
    SCalls b, c;
    struct SRemover {
        CGameParameters* store;
        SCalls* victim;
        int calls = 0;
        void On(CGameParameters*) {
            ++calls;
            store->RemoveListener(victim->Delegate());
        }
    } a{&store, &b};
    store.AddListener(CGameParameters::Listener(&a, &SRemover::On));
    store.AddListener(b.Delegate());
    store.AddListener(c.Delegate());
    MakeReady();
    RunFrames();
    ASSERT_TRUE(store.HasParameters());
    EXPECT_EQ(a.calls, 1);
    EXPECT_EQ(b.calls, 0);
    EXPECT_EQ(c.calls, 1);
    // The remover and c are left, so the removal lasts beyond the round.
    EXPECT_EQ(store.GetListenerCount(), 2u);
}

TEST_F(GameParametersTest, CloseAndReopenReloadsAndCallsEveryListenerAgainWhileHandedOutRecordsStayValid) {
    // Stays registered through the close, so its count shows when a load was announced: 1 after
    // the first, still 1 while the database is closed, 2 after the second.
    SCalls listener;
    store.AddListener(listener.Delegate());
    MakeReady();
    RunFrames();
    ASSERT_EQ(listener.calls, 1);
    // Shared ownership is what keeps this record alive. The reload replaces the store's set, and
    // this pointer then holds the old 'Greeting' record on its own.
    std::shared_ptr<const CGameParameter> held = store.Find("Greeting");
    ASSERT_NE(held, nullptr);
    manager->Withdraw();
    // Closing takes away the database bit, and the store goes back to waiting. The other two
    // announcements still stand, which is why a single Publish is enough further down to load
    // again.
    EXPECT_TRUE(store.IsPending());
    EXPECT_EQ(store.GetReadiness() & CGameParameters::kDatabaseOpen, 0);
    // The definitions change while the database is closed.
    MakeDefinitions(dir.File("defs.db"), "INSERT INTO GameParameter VALUES('Greeting',0,'bye');");
    RunFrames();
    EXPECT_EQ(listener.calls, 1);  // nothing until it opens again
    manager->Publish(&db);
    RunFrames();
    EXPECT_EQ(listener.calls, 2);
    // Six records became one: a reload replaces the old set and does not merge the new rows into
    // it.
    EXPECT_EQ(store.GetParameterCount(), 1u);
    EXPECT_STREQ(store.Find("Greeting")->GetText(), "bye");
    EXPECT_STREQ(held->GetText(), "hello");  // the record handed out before is intact
}

// Look-ups from another thread while reloads run, their rows arriving on the
// database's worker: every look-up answers with an intact record of the
// loaded set, never a half-replaced list or a freed record.
TEST_F(GameParametersTest, LookUpsFromAnotherThreadDuringReloadsSeeWholeRecords) {
    // The first load must be complete before the reader starts. From then on a missing record
    // counts as an error, since the old set has to keep answering until a new one replaces it.
    MakeReady();
    RunFrames();
    ASSERT_EQ(store.GetParameterCount(), 6u);
    std::atomic<bool> stop{false};
    // The reader only counts, and the main thread judges the counts after the join.
    std::atomic<int> lookUps{0}, wrong{0};
    std::thread reader([&] {
        while (!stop) {
            std::shared_ptr<const CGameParameter> greeting = store.Find("Greeting");
            std::shared_ptr<const CGameParameter> base = store.Find("LeaderboardBase");
            // Each reload reads the same rows, so these answers are right whichever set a look-up
            // meets. The calls do not have to see the same set as one another; each must be whole
            // by itself.
            if (!greeting || !base || std::strcmp(greeting->GetText(), "hello") != 0 || base->GetInt() != 4000 ||
                store.GetParameterCount() != 6u)
                ++wrong;
            ++lookUps;
        }
    });
    SCalls listener;
    store.AddListener(listener.Delegate());
    // The parameters are already loaded, so AddListener called this listener at once. That call is
    // taken off below, leaving one for each of the 20 reloads.
    const int before = listener.calls;
    for (int round = 0; round < 20; ++round) {
        manager->Withdraw();
        manager->Publish(&db);
        RunFrames();
    }
    stop = true;
    // The join comes before the counts are read, so no look-up is still running when they are
    // compared.
    reader.join();
    EXPECT_EQ(listener.calls - before, 20);  // each reload finished and was heard
    // Without this the test would also pass if the reader had never completed a single look-up.
    EXPECT_GT(lookUps.load(), 0);
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(GameParametersTest, ALoadUnderWayWhenTheDatabaseClosesIsDroppedAndTheReopenedDatabaseIsRead) {
    SCalls listener;
    store.AddListener(listener.Delegate());
    MakeReady();
    // The worker waits at a gate until the database has closed: the load
    // queued behind it cannot finish first.
    struct SGate {
        // Must stay declared before the future, because members are initialised in this order and
        // the future is taken from the promise.
        std::promise<void> opened;
        std::shared_future<void> wait = opened.get_future().share();
        int Bind(SqlStatement*) {
            wait.wait();
            return 0;
        }
    } gate;
    // Queued before the store's Update so that the load lands behind it. While Bind waits, the
    // worker cannot reach the load, however the threads are scheduled.
    ASSERT_TRUE(db.QueueQuery("SELECT 1", SqlCallback(&gate, &SGate::Bind), SqlRowCallback(), SqlDoneCallback()));
    store.Update();  // the load is queued
    ASSERT_TRUE(db.HasPendingRequests());
    manager->Withdraw();
    // Opened after the close and before the Drain. Earlier, the load could finish while the
    // database still counted as open; later, Drain would use up its rounds waiting for a worker
    // that cannot move.
    gate.opened.set_value();
    Drain();  // its rows arrive from the database that has since closed
    MakeDefinitions(dir.File("defs.db"), "INSERT INTO GameParameter VALUES('Greeting',0,'bye');");
    // The late rows neither mark the store as loaded nor become its records. Accepting them would
    // leave 'hello' in place and give the listener a call too many.
    EXPECT_EQ(store.GetReadiness() & CGameParameters::kLoaded, 0);
    EXPECT_EQ(store.GetParameterCount(), 0u);
    manager->Publish(&db);
    RunFrames();
    // A single call that saw a single record: it belongs to the second load, as the first would
    // have shown six.
    EXPECT_EQ(listener.calls, 1);
    EXPECT_EQ(listener.seenCount, 1u);
    ASSERT_NE(store.Find("Greeting"), nullptr);
    EXPECT_STREQ(store.Find("Greeting")->GetText(), "bye");
}

TEST_F(GameParametersTest, AnEmptyTableStillAnswersAndNotifies) {
    // The table exists and has no rows, so the query succeeds with nothing to deliver. Having
    // loaded and having parameters are therefore separate answers: the readiness is complete while
    // HasParameters stays false.
    MakeDefinitions(dir.File("defs.db"), "");
    SCalls listener;
    store.AddListener(listener.Delegate());
    MakeReady();
    RunFrames();
    EXPECT_FALSE(store.HasParameters());
    EXPECT_EQ(store.GetReadiness(), CGameParameters::kAllReady);
    EXPECT_EQ(store.Find("Greeting"), nullptr);
    EXPECT_EQ(listener.calls, 1);
}

TEST_F(GameParametersTest, ADamagedDefinitionsDatabaseIsReportedAndThePreviousValuesKept) {
    MakeReady();
    RunFrames();
    ASSERT_EQ(store.GetParameterCount(), 6u);
    // The store is told that the database is gone before the file changes beneath it, so that the
    // publish further down is a reload and not a first load.
    manager->Withdraw();
    // Detach, damage the file, attach again.
    db.Execute("DETACH Definitions;");
    Drain();
    {
        // Opening with "wb" replaces the whole file. Its first bytes are then not those of a
        // SQLite header, so no GameParameter table can be read from it.
        FILE* f = std::fopen(dir.File("defs.db").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("this is not a database at all, just text long enough to be read as a header.....", f);
        std::fclose(f);
    }
    const std::string attach = "ATTACH '" + dir.File("defs.db") + "' AS Definitions;";
    db.Execute(attach.c_str());
    Drain();
    manager->Publish(&db);
    RunFrames();
    EXPECT_TRUE(log.Contains("The game parameters could not be read"));
    // A failed read must not look like an empty table, which would replace the six records with
    // none.
    EXPECT_EQ(store.GetParameterCount(), 6u);
    ASSERT_NE(store.Find("LeaderboardBase"), nullptr);
    EXPECT_EQ(store.Find("LeaderboardBase")->GetInt(), 4000);
}

// The same over the game's own source, the inventory database: its requests
// end without a result of their own, so the failure must come from the
// statement.
TEST_F(GameParametersTest, OverTheInventoryAFailedReadKeepsThePreviousValues) {
    // Two different failures: in the first the file cannot be read as a database at all, in the
    // second it is a sound database and the query fails because its table is missing.
    struct Case {
        const char* what;
        bool overwrite;  // else the table is dropped
    } cases[] = {{"a file that is no database", true}, {"no parameter table", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a file of its own, so the second starts from intact definitions and not
        // from the text that the first one wrote.
        const std::string tag = c.overwrite ? "a" : "b";
        const std::string defs = dir.File("own_defs_" + tag + ".db");
        MakeDefinitions(defs, "INSERT INTO GameParameter VALUES('LeaderboardBase',1,'4000'),('Greeting',0,'hello');");
        CGameParameters own;
        own.SubscribeEvents();
        SCalls calls;
        own.AddListener(calls.Delegate());
        SShopInventory shop;
        CInventory& inventory = shop.inventory;
        ASSERT_TRUE(shop.Start(registry, *manager, defs));
        InventoryCache::SetInventory(&inventory);
        auto frames = [&] {
            for (int i = 0; i < 4; ++i) {
                own.Update();
                shop.Frames();
            }
        };
        // Comes after Start, since the inventory attaches its databases when the feature publishes
        // and has to be initialised by then.
        MakeReady();
        frames();
        ASSERT_EQ(own.GetParameterCount(), 2u);
        ASSERT_EQ(calls.calls, 1);
        // The store lets go of the downloaded databases; the definitions
        // change under it, and it attaches them again at the next publish.
        manager->Withdraw();
        // The detaching takes inventory frames of its own. The file may be changed only once they
        // have run, which the assertion below confirms.
        shop.Frames();
        ASSERT_FALSE(inventory.GetStore().IsAttached());
        if (c.overwrite) {
            FILE* f = std::fopen(defs.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            std::fputs("this is not a database at all, just text long enough to be read as a header.....", f);
            std::fclose(f);
        } else {
            RunSql(defs, "DROP TABLE GameParameter;");
        }
        // The log covers both cases, so the search below starts after the lines that are already
        // there. Otherwise the message from the first case would satisfy the second.
        const size_t logged = log.Lines().size();
        manager->Publish(&db);
        frames();
        const std::vector<std::string> lines = log.Lines();
        // The fixture's own store is never updated in this test, so a new message of this kind
        // comes from the store under test.
        EXPECT_TRUE(std::any_of(lines.begin() + std::ptrdiff_t(logged), lines.end(), [](const std::string& l) {
            return l.find("The game parameters could not be read") != std::string::npos;
        }));
        EXPECT_TRUE(own.HasParameters());
        EXPECT_EQ(own.GetParameterCount(), 2u);
        ASSERT_NE(own.Find("LeaderboardBase"), nullptr);
        EXPECT_EQ(own.Find("LeaderboardBase")->GetInt(), 4000);
        own.UnsubscribeEvents();
        // Cleared before the end of the round, because the inventory it points to is destroyed
        // there and the next round makes another.
        InventoryCache::SetInventory(nullptr);
    }
}

TEST_F(GameParametersTest, TheLeaderboardConfigurationTakesItsTouchOffsetFromTheStore) {
    MakeDefinitions(dir.File("defs.db"), "INSERT INTO GameParameter VALUES('TrackTouchLeaderboardOffset',1,'500');");
    // The order of these objects is the test: this one is built before any CGameData exists and
    // keeps its default, the next is built after it and registers with its store.
    CLeaderboardConfig before;  // no game data yet: listens to nothing
    CGameData data;
    data.GetParameters().SetSource(&source);
    CLeaderboardConfig early;
    EXPECT_EQ(data.GetParameters().GetListenerCount(), 1u);
    MakeReady();
    for (int i = 0; i < 4; ++i) {
        data.GetParameters().Update();
        Drain();
    }
    EXPECT_EQ(early.touchOffset, 500);
    EXPECT_EQ(before.touchOffset, 0);
    {
        CLeaderboardConfig late;  // called at once
        EXPECT_EQ(late.touchOffset, 500);
        EXPECT_EQ(data.GetParameters().GetListenerCount(), 2u);
    }
    // Back to the early one. A listener that stayed behind would leave the store calling into a
    // destroyed object at its next load.
    EXPECT_EQ(data.GetParameters().GetListenerCount(), 1u);  // the destructor removed it
}

TEST_F(GameParametersTest, CloudValuesListenToTheRegisteredCloudConfiguration) {
    // The length is given without a terminating zero: "<CloudConfig/>" has 14 characters. The
    // documents below pass sizeof minus one for the same reason.
    CloudConfig::Main().LoadText("<CloudConfig/>", 14, "empty");
    // The main configuration is shared by the process and may already have listeners, so the test
    // compares against this count and not against zero.
    const u32 listeners = CloudConfig::Main().GetListenerCount();
    {
        CCloudConfigValues unregistered;  // no feature: the defaults stay, nothing registered
        EXPECT_EQ(CloudConfig::Main().GetListenerCount(), listeners);
    }
    auto* feature = new CCloudConfigFeature(CloudConfig::Main());
    IRegistered* r = feature;
    ASSERT_EQ(registry.RegisterFeature(CCloudConfigFeature::kCloudKey, &r), 1u);
    const char doc[] = "<CloudConfig><Gameplay><QBTVIdleTime>42</QBTVIdleTime></Gameplay>"
                       "<LeaderboardsEnabled>1</LeaderboardsEnabled></CloudConfig>";
    ASSERT_TRUE(CloudConfig::Main().LoadText(doc, sizeof doc - 1, "doc"));
    {
        CCloudConfigValues values;  // the held document at once
        EXPECT_FLOAT_EQ(values.QBTVIdleTime, 42.0f);
        CLeaderboardsEnabledConfig enabled;
        // Two more than before, one for each of the objects built in this block. The count after
        // the block shows that both took themselves off again.
        EXPECT_EQ(CloudConfig::Main().GetListenerCount(), listeners + 2);
        const char next[] = "<CloudConfig><Gameplay><QBTVIdleTime>7</QBTVIdleTime></Gameplay></CloudConfig>";
        ASSERT_TRUE(CloudConfig::Main().LoadText(next, sizeof next - 1, "next"));
        // No call is made on the values object between the two documents; loading the second one
        // is what changes 42 to 7.
        EXPECT_FLOAT_EQ(values.QBTVIdleTime, 7.0f);
    }
    EXPECT_EQ(CloudConfig::Main().GetListenerCount(), listeners);
    // Leaves the shared configuration holding an empty document instead of this test's values.
    CloudConfig::Main().LoadText("<CloudConfig/>", 14, "empty");
}

TEST_F(GameParametersTest, TheShippedDefinitionsLoadAndALateListenerIsCalledAtOnce) {
    // The inventory database again, with the definitions the build ships.
    manager->Withdraw();
    // SetUp attached the test's own definitions under this name, and SQLite refuses to attach a
    // second database under a name in use.
    db.Execute("DETACH Definitions;");
    Drain();
    const std::string shipped = std::string(ENGINE_BINARY_DIR) + "/bundle/definitions/definitions.db";
    // The test needs the built bundle as well as its own sources, so a missing file stops it here
    // with the path.
    ASSERT_TRUE(std::filesystem::exists(shipped)) << shipped;
    const std::string attach = "ATTACH '" + shipped + "' AS Definitions;";
    db.Execute(attach.c_str());
    Drain();
    MakeReady();
    RunFrames();
    ASSERT_TRUE(store.HasParameters());
    auto offset = store.Find("TrackTouchLeaderboardOffset");
    ASSERT_NE(offset, nullptr);
    EXPECT_TRUE(offset->IsInteger());
    // This value, the rivals switch and the count of four below mirror the shipped definitions.
    // Changing those means changing the expectations here too.
    EXPECT_EQ(offset->GetInt(), 100000);
    ASSERT_NE(store.Find("RivalsEnabled"), nullptr);
    EXPECT_TRUE(store.Find("RivalsEnabled")->GetBool());
    SCalls late;
    store.AddListener(late.Delegate());
    EXPECT_EQ(late.calls, 1);
    EXPECT_EQ(late.seenCount, 4u);
}

TEST(GameParameter, RecordsFromTheirTypeCodes) {
    // Codes 0 to 4 make records. The two tried here lie just outside, one on either side, and give
    // null.
    EXPECT_EQ(CGameParameter::Create("X", 5, "1"), nullptr);
    EXPECT_EQ(CGameParameter::Create("X", -1, "1"), nullptr);
    auto longName = CGameParameter::Create("ANameThatIsMuchLongerThanThirtyOneCharacters", 1, "3");
    ASSERT_NE(longName, nullptr);
    // An overlong name is cut to the limit and the record is still made, as with the text below.
    // The definitions builder refuses such rows, so that none of them is shipped to be cut.
    EXPECT_EQ(std::string(longName->GetName()).size(), CGameParameter::kMaxNameLength);
    const std::string text(300, 'a');
    auto longText = CGameParameter::Create("T", 0, text.c_str());
    EXPECT_EQ(std::string(longText->GetText()).size(), CGameParameter::kMaxTextLength);
}
// Whole numbers read as the C library of the 32-bit devices the
// definitions are made for reads them: past the range is the nearest
// limit, not the low 32 bits of a wider number with another sign.
TEST(GameParameter, WholeNumbersPastTheRangeStopAtItsEnds) {
    // Keeping the low 32 bits would turn 3000000000 into -1294967296 and -3000000000 into
    // 1294967296. It would turn 99999999999 into 1215752191, which has the right sign and looks
    // plausible, so checking the sign alone would not notice it.
    const struct {
        const char* text;
        i32 value;
    } cases[] = {
        {"4000", 4000},
        {"-4000", -4000},
        {" +12", 12},
        {"17 apples", 17},
        {"", 0},
        {"2147483647", 2147483647},
        {"2147483648", 2147483647},
        {"3000000000", 2147483647},
        {"99999999999", 2147483647},
        {"-2147483648", INT32_MIN},
        {"-3000000000", INT32_MIN},
    };
    // Both integer types go through the same table, so neither can drift to other rules.
    for (const i32 type : {i32(CGameParameter::kInt), i32(CGameParameter::kInt2)})
        for (const auto& c : cases) {
            auto p = CGameParameter::Create("Offset", type, c.text);
            ASSERT_NE(p, nullptr) << c.text;
            EXPECT_EQ(p->GetInt(), c.value) << c.text << " of type " << type;
        }
}
// The definitions write a full stop whatever the user's locale says.
TEST(GameParameter, FloatsReadAFullStopUnderADecimalCommaLocale) {
    // In force until the end of the test. A conversion that follows the locale would stop at the
    // full stop and read "0.25" as 0 and "-1.5" as -1; "3" has no separator and reads the same
    // either way.
    CDecimalCommaLocale comma;
    ASSERT_DECIMAL_COMMA(comma);
    const struct { const char* text; f32 value; } cases[] = {{"0.25", 0.25f}, {"-1.5", -1.5f}, {"3", 3.0f}};
    for (const auto& c : cases) {
        auto p = CGameParameter::Create("Ratio", CGameParameter::kFloat, c.text);
        ASSERT_NE(p, nullptr) << c.text;
        // Exact comparison is fine here, because 0.25, -1.5 and 3 can be held by a float without
        // rounding.
        EXPECT_EQ(p->GetFloat(), c.value) << c.text;
    }
}

// Records the online errors posted during its lifetime. The destructor unsubscribes with a
// delegate equal to the one subscribed, so no event reaches the object after it is gone.
struct SOnlineErrors {
    SOnlineErrors() { EventManager::Instance().Subscribe("ERROR_ONLINE", EventDelegate(this, &SOnlineErrors::On)); }
    ~SOnlineErrors() { EventManager::Instance().Unsubscribe("ERROR_ONLINE", EventDelegate(this, &SOnlineErrors::On)); }
    void On(u32, u32 kind, u32, uptr value) {
        // A payload of another kind casts to null and is passed over. The error is copied, so the
        // test can look at it after the handler has returned.
        if (const auto* e = PayloadAs<CEventDataOnlineError>(kind, value)) posted.push_back(*e);
    }
    std::vector<CEventDataOnlineError> posted;
};

// The rivals statistics take the lifetime leaderboard and the retries from
// the definitions database; the service receives that leaderboard, a failed
// read is tried again as often as the store says and then raises the
// lifetime dialog, and a delivered row becomes the lifetime figures.
TEST_F(GameParametersTest, TheRivalsLifetimeRowIsReadFromTheStoresLeaderboardWithItsRetries) {
    MakeDefinitions(dir.File("defs.db"), "INSERT INTO GameParameter VALUES"
                                         "('Rivals.LifetimeLeaderboardID',1,'77'),('Rivals.LeaderboardRetries',1,'2');");
    CGameData data;
    data.GetParameters().SetSource(&source);
    // Follows the creation of the game data, since a store can hear only the announcements made
    // while it exists.
    MakeReady();
    for (int i = 0; i < 4; ++i) {
        data.GetParameters().Update();
        Drain();
    }
    CPlayerServices services;
    CPlayerServices::Install(&services);
    CGamePlayers* players = CGamePlayers::Create();
    CPlayer* player = players->AddPlayer(0, 1u << kRoleGuitar, 1);
    ASSERT_NE(player, nullptr);
    lbtest::CLeaderboardLobby lobby;
    ASSERT_NO_FATAL_FAILURE(lobby.Start(&registry, 1));
    CStatsLeaderboardAdapters adapters;
    adapters.Install();
    // The lobby goes first, so that events posted while it handles an answer are dispatched within
    // the same frame.
    const auto frame = [&] {
        lobby.Frame();
        EventManager::Instance().Dispatch();
    };
    {
        // The inner block ends the lives of the arena and the error listener before the adapters,
        // the lobby and the players they depend on are taken down.
        CRivalsArenaStats arena(player);
        SOnlineErrors errors;
        arena.Begin();
        EXPECT_EQ(arena.GetLifetimeLeaderboardId(), 77) << "the loaded store answers at once";
        // Three attempts are the first read and the two retries given by
        // 'Rivals.LeaderboardRetries'. Each must ask for leaderboard 77 again.
        for (u32 attempt = 0; attempt < 3; ++attempt) {
            frame();
            ASSERT_TRUE(lobby.HasPending()) << attempt;
            EXPECT_EQ(lobby.Pending().leaderboardId, 77u) << attempt;
            lobby.Complete(false, 4);
            frame();
        }
        // One frame more than the attempts need, to show that no fourth request follows and that
        // the dialog is raised once.
        frame();
        EXPECT_EQ(lobby.CallCount(), 3u) << "two retries";
        EXPECT_FALSE(arena.IsReady());
        ASSERT_EQ(errors.posted.size(), 1u);
        EXPECT_STREQ(errors.posted[0].m_szOptionKey.c_str(), "STR_DIALOGOPTION_LEADERBOARD_CONNECTION_ERROR");
        EXPECT_STREQ(errors.posted[0].m_szDescriptionKey.c_str(),
                     "STR_DIALOGOPTION_LEADERBOARD_RIVAL_LIFETIME_CONNECTION_TRYAGAIN");
        arena.End();

        // Best streak 4, 12 wins, 20 matches, 60 %.
        lobby.SetAnswerColumns(lbtest::Wire().u32(4).u32(12).u32(20).append(lbtest::F32(60.0f)));
        // Begins again after the retries were used up: the earlier failure must not stop a new
        // start from asking.
        arena.Begin();
        frame();
        ASSERT_TRUE(lobby.HasPending());
        EXPECT_EQ(lobby.Pending().leaderboardId, 77u);
        lobby.Complete(true);
        frame();
        EXPECT_TRUE(arena.IsReady()) << "without a season the lifetime row is all it needs";
        EXPECT_EQ(arena.GetLifetimeWinTotal(), 12u);
        EXPECT_FLOAT_EQ(arena.GetLifetimeWinPercentage(), 60.0f);
        EXPECT_EQ(arena.GetLifetimeBestStreak(), 4u);
        EXPECT_EQ(arena.GetLifetimeMatchTotal(), 20u);
        // Still the one error from the first half; the successful read adds none.
        EXPECT_EQ(errors.posted.size(), 1u);
        arena.End();
    }
    // Taken down while the lobby, the players and the services still exist, in the reverse of the
    // order in which they were set up.
    adapters.Uninstall();
    lobby.Stop();
    CGamePlayers::Destroy();
    CPlayerServices::Install(nullptr);
}

}  // namespace

TEST_F(GameParametersTest, TheRatingTakesItsTouchBoardOffsetFromTheStoreAndAnUnusableOneDisablesTouchBoards) {
    // The second row holds the same digits as the first but is stored as a text, so it must not be
    // taken for a number. The third leaves the name out altogether. Both have to end in kNoOffset,
    // not in an offset of 0, which is what the guitar's board uses.
    const struct {
        const char* row;
        i32 offset;
    } cases[] = {
        {"('TrackTouchLeaderboardOffset',1,'500')", 500},
        {"('TrackTouchLeaderboardOffset',0,'500')", PlayerRating::kNoOffset},  // a text
        {"('SomethingElse',1,'500')", PlayerRating::kNoOffset},
    };
    CGameData data;
    data.GetParameters().SetSource(&source);
    MakeReady();
    for (const auto& c : cases) {
        MakeDefinitions(dir.File("defs.db"), std::string("INSERT INTO GameParameter VALUES") + c.row + ";");
        // The store reads its parameters again.
        data.GetParameters().OnDatabaseClosed();
        // The close and the open are told to this store directly. They make it read the table
        // again, and since it is not loaded in between, the rating set up next has to wait for the
        // new value and cannot be answered from the previous case.
        data.GetParameters().OnDatabaseOpened(&db);
        PlayerRating rating;
        rating.Initialise(nullptr);
        EXPECT_EQ(rating.Block(PlayerRating::kGuitar).boardOffset, 0);
        for (int i = 0; i < 6; ++i) {
            data.GetParameters().Update();
            Drain();
        }
        EXPECT_EQ(rating.Block(PlayerRating::kTouch).boardOffset, c.offset) << c.row;
        rating.Shutdown();
        EXPECT_EQ(data.GetParameters().GetListenerCount(), 0u) << "the listener goes at shutdown";
    }
}

// The superstar tiers and the rivals leaderboard read only unsigned
// parameters (type 1); a signed, text or float parameter of the same name
// counts as missing. The tier then follows the boundaries.
TEST_F(GameParametersTest, TierBoundariesAndRivalsIdsTakeOnlyUnsignedParameters) {
    // The value is 10 in each of the first four rows; only the type code differs, and -1 stands
    // for a missing boundary. A signed 10 would be a usable number, yet it is turned down as well.
    const struct {
        const char* row;
        i32 value;
    } cases[] = {
        {"('TierTwoLevelBoundary',1,'10')", 10},
        {"('TierTwoLevelBoundary',4,'10')", -1},  // signed
        {"('TierTwoLevelBoundary',0,'10')", -1},  // text
        {"('TierTwoLevelBoundary',2,'10')", -1},  // float
        {"('SomethingElse',1,'10')", -1},
    };
    CGameData data;
    data.GetParameters().SetSource(&source);
    MakeReady();
    // Replaces the whole table and runs the store until it has read it, so nothing from an earlier
    // call is left when the next object is built.
    const auto load = [&](const std::string& rows) {
        MakeDefinitions(dir.File("defs.db"), "INSERT INTO GameParameter VALUES" + rows + ";");
        data.GetParameters().OnDatabaseClosed();
        data.GetParameters().OnDatabaseOpened(&db);
        for (int i = 0; i < 6; ++i) {
            data.GetParameters().Update();
            Drain();
        }
    };
    for (const auto& c : cases) {
        load(c.row);
        CSuperstarStats star(nullptr);
        star.Begin();
        // Tiers are counted from 0, so index 1 is the boundary named TierTwo.
        EXPECT_EQ(star.GetTierBoundary(1), c.value) << c.row;
        star.End();
    }

    load("('Rivals.LeaderboardID',4,'55'),('Rivals.LeaderboardRetries',1,'3')");
    CRivalsResultsStats results(nullptr);
    EXPECT_EQ(results.GetLeaderboardId(), -1) << "a signed id";
    // The retries in the same table are still read, so the -1 above comes from the type of the id
    // and not from a load that failed.
    EXPECT_EQ(results.GetRetries(), 3);

    load("('TierOneLevelBoundary',1,'5'),('TierTwoLevelBoundary',1,'10'),('TierThreeLevelBoundary',1,'15')");
    CTestSessionHooks hooks;
    // The hooks are global and the test's own are a local object, so the previous ones are kept
    // here and put back before that object is destroyed.
    IGameSessionHooks* saved = GameHost::GetSessionHooks();
    GameHost::SetSessionHooks(&hooks);
    CSuperstarStats star(nullptr);
    star.Begin();
    // Levels rise one XP notification after another.
    const std::pair<u32, u32> tiers[] = {{9, 0}, {10, 1}, {14, 1}, {15, 2}, {40, 2}};
    // With boundaries 5, 10 and 15 a level belongs to a tier from the boundary itself on: 9 is
    // still tier 0, 10 and 14 are tier 1, 15 is tier 2. Level 40 stays at 2, the highest tier.
    for (const auto& [level, tier] : tiers) {
        CRewardsProcessEventData_XP xp;
        xp.Level = level;
        EventManager::Instance().Post(CEventName("EVENT_REWARD_NOTIFICATION_XP_UPDATE"), SEventArg::Payload(&xp));
        ASSERT_EQ(star.GetStatus(), level);
        // The same level is asked about twice, with the hooks available and without. The tier
        // drops to 0 in the second case although the level has not changed.
        hooks.available = true;
        EXPECT_EQ(star.GetTierState(), tier) << level;
        hooks.available = false;
        EXPECT_EQ(star.GetTierState(), 0u) << "the tiered shows are killed";
    }
    star.End();
    GameHost::SetSessionHooks(saved);
}

namespace {
// The definitions builder on real files: a row it writes is read back by the
// store's record as it was given, and a row the record would cut or drop is
// refused instead of shipped.
TEST(DefinitionsTool, WritesOnlyRowsTheStoreReadsBackWhole) {
    TempDir dir;
    const std::string tool = std::string(ENGINE_BINARY_DIR) + "/tools/defsdb/defsdb";
    // Built from the record's own limits, so the rows below stay exactly at the limit or one
    // character past it if those limits change.
    const std::string name31(CGameParameter::kMaxNameLength, 'N');
    const std::string text127(CGameParameter::kMaxTextLength, 't');
    // Each row is in the builder's input form, name, type and value separated by tabs. The last
    // case uses 4294967296, which is 2 to the power of 32: its low 32 bits are 0, the code for a
    // text, so a narrowing conversion would let the row through.
    struct SCase {
        const char* what;
        std::string row;
        bool builds;
    } cases[] = {
        {"a name and a text at their limits", name31 + "\t0\t" + text127, true},
        {"an integer", "Offset\t1\t-2147483648", true},
        {"a name past its limit", name31 + "N\t1\t5", false},
        {"a text past its limit", "Greeting\t0\t" + text127 + "t", false},
        {"a type the store has no record for", "Greeting\t5\thello", false},
        {"a type past 32 bits that wraps to a known one", "Greeting\t4294967296\thello", false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string source = dir.File("defs.tsv"), out = dir.File("defs.db");
        // The stream is a temporary that closes at the end of this statement, so the row is on
        // disk before the tool starts.
        std::ofstream(source, std::ios::binary) << "# Name Type Value\n" << c.row << "\n";
        // Removes the result of the previous case. Only then does an existing file show that this
        // run wrote it, and a missing one that a refused row leaves nothing behind.
        std::filesystem::remove(out);
        // The quotes keep paths with spaces in one piece. The tool's error output is discarded,
        // since four of the six cases are meant to be refused.
        const int status = std::system(("'" + tool + "' '" + source + "' '" + out + "' 2>/dev/null").c_str());
        EXPECT_EQ(status == 0, c.builds);
        EXPECT_EQ(std::filesystem::exists(out), c.builds);
        if (!c.builds) continue;
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(out.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* s = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT Name, Type, Value FROM GameParameter;", -1, &s, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
        // Copied into strings because SQLite's column pointers end with the statement, which is
        // finalised before the comparison.
        const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        const std::string value = reinterpret_cast<const char*>(sqlite3_column_text(s, 2));
        const auto record = CGameParameter::Create(name.c_str(), sqlite3_column_int(s, 1), value.c_str());
        sqlite3_finalize(s);
        sqlite3_close(db);
        ASSERT_NE(record, nullptr);
        // Puts the input row together again from what was read back, so a change to the name, the
        // type or the value shows up in a single comparison.
        EXPECT_EQ(name + "\t" + std::to_string(record->GetType()) + "\t" +
                      (record->IsInteger() ? std::to_string(record->GetInt()) : std::string(record->GetText())),
                  c.row);
        // The line above uses the name from the database; this one checks that the record kept it
        // whole too.
        EXPECT_STREQ(record->GetName(), name.c_str());
    }
}
}  // namespace
