// Statements by row id and by stored name, run on a real SQLite database.
#include "game/rules/vanta/stored_statements.h"

#include "core/event/event_manager.h"
#include "core/hash/hash_name.h"
#include "storage/sql/sql_statement.h"
#include "tests/support/inventory_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

// Checks how a request finds its SQL text: by row id in a fixed table, or by a name that a
// repository has loaded from the shop database. The first tests work on the tables, the request
// type and the map alone, with their limits on length and number. The later ones run a load
// through the inventory, which ends some frames after Load returns, so they wait with Loaded or
// Settle before they look. A named request needs an installed repository when it is constructed.
TEST(StoredStatements, ARowIsFoundByItsIdAndAMissingRowGivesNoStatement) {
    // Row ids may have gaps: 6 lies below the valid 7 and still names nothing, so a range check
    // alone would not be enough.
    struct SCase {
        const char* what;
        i32 row;
        bool ready;
        const char* starts;
    } cases[] = {
        {"the decrement", 7, true, "UPDATE Inventory SET Quantity = Quantity - 1 WHERE"},
        {"the quantity query", 9, true, "SELECT Quantity FROM Inventory"},
        {"no row 6", 6, false, ""},
        {"past the table", 10, false, ""},
        {"below it", -1, false, ""},
    };
    for (const SCase& c : cases) {
        CInventorySqlRequest r(c.row, false);
        EXPECT_EQ(r.IsReady(), c.ready) << c.what;
        // The text is read even for a request that is not ready, so GetText must give a valid
        // string there and not null.
        EXPECT_EQ(std::string(r.GetText()).rfind(c.starts, 0), 0u) << c.what << ": " << r.GetText();
    }
    CBoosterSqlRequest boosters(CBoosterSqlRequest::kOwnedBoosters, false);
    ASSERT_TRUE(boosters.IsReady());
    EXPECT_NE(std::string(boosters.GetText()).find("ORDER BY Booster.Value DESC"), std::string::npos);
    CRewardPackSqlRequest daily(4, false);
    EXPECT_NE(std::string(daily.GetText()).find("WHERE DailyAward.Day = @Day"), std::string::npos);
}

TEST(StoredStatements, ARowIdGivenTwiceNamesNoStatement) {
    const StoredStatements::SRow rows[] = {{1, "SELECT 1;"}, {2, "SELECT 2;"}, {1, "SELECT 3;"}};
    const StoredStatements::STable table{rows, 3};
    // An id that occurs twice gives neither of its texts, not the first or the last. Id 2 in the
    // same table is not affected.
    EXPECT_EQ(StoredStatements::FindRow(table, 1), nullptr);
    EXPECT_STREQ(StoredStatements::FindRow(table, 2), "SELECT 2;");
}

// Whatever does not fit whole is refused: a statement cut short is never
// stored or run.
TEST(StoredStatements, OnlyStatementsThatFitWholeAreKept) {
    // The longest text kept has 1499 characters, which take 1500 bytes with the closing zero.
    struct SCase {
        u32 length;
        bool kept;
    } cases[] = {{1499, true}, {1500, false}, {1501, false}};
    for (const SCase& c : cases) {
        // Pads to the exact length: 8 characters of "SELECT 1", length - 9 spaces and the
        // semicolon. For 1499 that is 8 + 1490 + 1.
        const std::string text = "SELECT 1" + std::string(c.length - 9, ' ') + ";";
        ASSERT_EQ(text.size(), c.length);
        SqlQueryMap map;
        map.Init(4, 2);
        EXPECT_EQ(map.Insert(5, text.c_str()), c.kept ? 1u : 0u) << c.length;
        StoredStatements::Text out;
        EXPECT_EQ(map.Find(5, out), c.kept ? 1u : 0u) << c.length;
        if (c.kept) {
            EXPECT_EQ(std::string(out.c_str()), text);
        }

        const StoredStatements::SRow rows[] = {{0, text.c_str()}};
        CTypedSqlRequest request(StoredStatements::STable{rows, 1}, 0, false);
        EXPECT_EQ(request.IsReady(), c.kept) << c.length;
        // A refused text leaves the request empty. A size of 1499 for the longer inputs would mean
        // it had been cut.
        EXPECT_EQ(std::string(request.GetText()).size(), c.kept ? c.length : 0u);
    }
}

TEST(StoredStatements, TheMapKeepsTheLastTextOfANameAndAFullPoolStoresNothing) {
    SqlQueryMap map;
    map.Init(2, 2);
    const u32 a = HashName("A").Value(), b = HashName("B").Value(), c = HashName("C").Value();
    EXPECT_EQ(map.Insert(a, "SELECT 1;"), 1u);
    // The same key again replaces the text and takes no second node, so the count stays at 1 and
    // there is still room for b.
    EXPECT_EQ(map.Insert(a, "SELECT 2;"), 1u);
    EXPECT_EQ(map.GetCount(), 1u);
    StoredStatements::Text out;
    ASSERT_EQ(map.Find(a, out), 1u);
    EXPECT_STREQ(out.c_str(), "SELECT 2;");
    EXPECT_EQ(map.Insert(b, "SELECT 3;"), 1u);
    EXPECT_EQ(map.Insert(c, "SELECT 4;"), 0u) << "both nodes in use";
    // The refused insert must leave no entry behind that a later Find could hit.
    EXPECT_EQ(map.Find(c, out), 0u);
    map.Clear();
    map.Init(2, 2);
    EXPECT_EQ(map.Insert(c, "SELECT 4;"), 1u) << "cleared nodes are used again";
}

// The statements load from the shop databases through the shop's inventory.
class StoredStatementsLoad : public CInventoryFixture {
protected:
    // Frames until the load is no longer running.
    bool Loaded(const CSqlQueryRepository& repository) {
        // Stops on success and on failure alike, so true only means that the load has ended.
        // Callers have to check the state for the outcome.
        return RunUntil([&] { return repository.GetLoadState() != CSqlQueryRepository::kLoadRunning; });
    }
};

// A named row runs the statement the repository loaded; names past 32
// characters are not stored.
TEST_F(StoredStatementsLoad, NamedRowsRunTheStatementTheRepositoryLoaded) {
    // The stored text differs from a real reward-pack query on purpose of the check below: rows
    // taken from Inventory prove that the loaded text ran. The second name has 33 characters, one
    // more than is stored.
    databases.Sql(IChannelDatabaseFeature::SHOP,
                  "CREATE TABLE SqlQuery(Id INTEGER PRIMARY KEY, Query TEXT, Name TEXT);"
                  "INSERT INTO SqlQuery(Name, Query) VALUES('GetRewardPackItems', 'SELECT ItemId, Quantity FROM Inventory ORDER BY "
                  "ItemId;');"
                  "INSERT INTO SqlQuery(Name, Query) VALUES('" + std::string(33, 'n') + "', 'SELECT 1;');");
    AttachNow();
    // Given with 9 before 4, so the expected "4x2 9x1 " also shows that the statement's ORDER BY
    // took effect.
    Own({{9, 1}, {4, 2}});
    CSqlQueryRepository repository;
    ASSERT_TRUE(repository.Load(*inventory));
    EXPECT_FALSE(repository.Load(*inventory)) << "a second load while one runs";
    ASSERT_TRUE(Loaded(repository));
    ASSERT_EQ(repository.GetLoadState(), CSqlQueryRepository::kLoadDone);
    StoredStatements::Text text;
    EXPECT_FALSE(repository.Find(std::string(33, 'n').c_str(), text)) << "a name past 32 characters";
    CSqlQueryRepository::Install(&repository);

    Pointer<CRewardPackSqlRequest> named(new CRewardPackSqlRequest(0, true));
    // Uninstalled right after the request was made. It is still ready and runs later, so the
    // lookup happens at construction and not at submission.
    CSqlQueryRepository::Install(nullptr);
    ASSERT_TRUE(named->IsReady());
    EXPECT_STREQ(named->GetName(), "GetRewardPackItems");
    std::string rows;
    bool done = false;
    struct SRows {
        std::string* out;
        bool* done;
        u32 On(SqlStatement* s) {
            *out += std::to_string(s->GetInt(0)) + "x" + std::to_string(s->GetInt(1)) + " ";
            return 1;
        }
        void Done() { *done = true; }
    } reader{&rows, &done};
    named->SetCallbacks({}, SqlRequest::Row(&reader, &SRows::On), SqlRequest::Done(&reader, &SRows::Done));
    Pointer<SqlRequest> out;
    inventory->SubmitRequest(out, Pointer<SqlRequest>(named.Get()));
    ASSERT_TRUE(out);
    // The reader holds pointers to rows and done on this stack, so the test waits for the Done
    // callback before it goes on.
    ASSERT_TRUE(RunUntil([&] { return done; }));
    EXPECT_EQ(rows, "4x2 9x1 ");

    CRewardPackSqlRequest unknown(1, true);
    EXPECT_FALSE(unknown.IsReady()) << "no repository installed";
}

// Without the stored-statement table the query fails and the load says so;
// an empty table is a load that ran.
TEST_F(StoredStatementsLoad, ALoadWhoseQueryFailsReportsFailure) {
    AttachNow();
    CSqlQueryRepository repository;
    EXPECT_EQ(repository.GetLoadState(), CSqlQueryRepository::kLoadIdle);
    // Load returns true although the table is missing: it reports that the request was accepted,
    // and the query's failure shows only in the state.
    ASSERT_TRUE(repository.Load(*inventory));
    ASSERT_TRUE(Loaded(repository));
    EXPECT_EQ(repository.GetLoadState(), CSqlQueryRepository::kLoadFailed) << "no SqlQuery table";
    WriteShopDatabase(IChannelDatabaseFeature::SHOP, "CREATE TABLE SqlQuery(Id INTEGER PRIMARY KEY, Query TEXT, Name TEXT);");
    // A failed load does not block the repository; the next Load is accepted and can end in
    // kLoadDone.
    ASSERT_TRUE(repository.Load(*inventory));
    ASSERT_TRUE(Loaded(repository));
    EXPECT_EQ(repository.GetLoadState(), CSqlQueryRepository::kLoadDone) << "an empty table is a load that ran";
}

// A load taken back before the worker came to it stores no later row, and
// a repository that goes while its load runs leaves nothing behind.
TEST_F(StoredStatementsLoad, ALoadTakenBackStoresNoLaterRow) {
    databases.Sql(IChannelDatabaseFeature::SHOP,
                  "CREATE TABLE SqlQuery(Id INTEGER PRIMARY KEY, Query TEXT, Name TEXT);"
                  "INSERT INTO SqlQuery(Name, Query) VALUES('Late', 'SELECT 1;');");
    AttachNow();
    CSqlQueryRepository repository;
    ASSERT_TRUE(repository.Load(*inventory));
    // Called before any frame has run. The state turns to kLoadFailed at once, without waiting for
    // the worker.
    repository.CancelLoad(*inventory);
    EXPECT_EQ(repository.GetLoadState(), CSqlQueryRepository::kLoadFailed);
    // Gives the cancelled request time to play out, so a row that arrived late would be seen by
    // the Find below.
    ASSERT_TRUE(Settle());
    StoredStatements::Text text;
    EXPECT_FALSE(repository.Find("Late", text)) << "a row read after the load was taken back";
    EXPECT_EQ(repository.GetLoadState(), CSqlQueryRepository::kLoadFailed);

    auto gone = std::make_unique<CSqlQueryRepository>();
    ASSERT_TRUE(gone->Load(*inventory));
    // Destroys the repository with its request still under way. The inventory must still settle,
    // and no callback may reach the destroyed object.
    gone.reset();
    EXPECT_TRUE(Settle()) << "the request of a repository that went";

    ASSERT_TRUE(repository.Load(*inventory)) << "a load again after one was taken back";
    ASSERT_TRUE(Loaded(repository));
    EXPECT_EQ(repository.GetLoadState(), CSqlQueryRepository::kLoadDone);
    // The same row is found this time, which shows that the earlier miss came from the cancelled
    // load and not from the data.
    EXPECT_TRUE(repository.Find("Late", text));
}

}  // namespace
