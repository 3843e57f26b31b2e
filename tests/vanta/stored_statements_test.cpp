// Statements by row id and by stored name, run on a real SQLite database.
#include "game/rules/vanta/stored_statements.h"

#include "core/event/event_manager.h"
#include "core/hash/hash_name.h"
#include "storage/sql/sql_statement.h"
#include "tests/playcomponents/shop_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

TEST(StoredStatements, ARowIsFoundByItsIdAndAMissingRowGivesNoStatement) {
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
    EXPECT_EQ(StoredStatements::FindRow(table, 1), nullptr);
    EXPECT_STREQ(StoredStatements::FindRow(table, 2), "SELECT 2;");
}

// Whatever does not fit whole is refused: a statement cut short is never
// stored or run.
TEST(StoredStatements, OnlyStatementsThatFitWholeAreKept) {
    struct SCase {
        u32 length;
        bool kept;
    } cases[] = {{1499, true}, {1500, false}, {1501, false}};
    for (const SCase& c : cases) {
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
        EXPECT_EQ(std::string(request.GetText()).size(), c.kept ? c.length : 0u);
    }
}

TEST(StoredStatements, TheMapKeepsTheLastTextOfANameAndAFullPoolStoresNothing) {
    SqlQueryMap map;
    map.Init(2, 2);
    const u32 a = HashName("A").Value(), b = HashName("B").Value(), c = HashName("C").Value();
    EXPECT_EQ(map.Insert(a, "SELECT 1;"), 1u);
    EXPECT_EQ(map.Insert(a, "SELECT 2;"), 1u);
    EXPECT_EQ(map.GetCount(), 1u);
    StoredStatements::Text out;
    ASSERT_EQ(map.Find(a, out), 1u);
    EXPECT_STREQ(out.c_str(), "SELECT 2;");
    EXPECT_EQ(map.Insert(b, "SELECT 3;"), 1u);
    EXPECT_EQ(map.Insert(c, "SELECT 4;"), 0u) << "both nodes in use";
    EXPECT_EQ(map.Find(c, out), 0u);
    map.Clear();
    map.Init(2, 2);
    EXPECT_EQ(map.Insert(c, "SELECT 4;"), 1u) << "cleared nodes are used again";
}

// The repository reads the database's stored statements; a named row runs
// the stored text.
TEST(StoredStatements, NamedRowsRunTheStatementTheRepositoryLoaded) {
    if (!EventManager::Instance().IsInitialised()) {
        ASSERT_TRUE(EventManager::Instance().Init(nullptr));
    }
    CShopWorld shop;
    RunSql(shop.shop(),
           "CREATE TABLE SqlQuery(Name TEXT, Query TEXT);"
           "INSERT INTO SqlQuery VALUES('GetRewardPackItems', 'SELECT ItemId, Quantity FROM Inventory ORDER BY ItemId;');"
           "INSERT INTO SqlQuery VALUES('" + std::string(33, 'n') + "', 'SELECT 1;');"
           "INSERT INTO Inventory VALUES(4, 2);INSERT INTO Inventory VALUES(9, 1);");
    ASSERT_TRUE(shop.Open());
    CSqlQueryRepository repository;
    ASSERT_TRUE(repository.Load(shop.inventory));
    StoredStatements::Text text;
    EXPECT_FALSE(repository.Find(std::string(33, 'n').c_str(), text)) << "a name past 32 characters";
    CSqlQueryRepository::Install(&repository);

    Pointer<CRewardPackSqlRequest> named(new CRewardPackSqlRequest(0, true));
    CSqlQueryRepository::Install(nullptr);
    ASSERT_TRUE(named->IsReady());
    EXPECT_STREQ(named->GetName(), "GetRewardPackItems");
    std::string rows;
    struct SRows {
        std::string* out;
        u32 On(SqlStatement* s) {
            *out += std::to_string(s->GetInt(0)) + "x" + std::to_string(s->GetInt(1)) + " ";
            return 1;
        }
    } reader{&rows};
    named->SetCallbacks({}, SqlRequest::Row(&reader, &SRows::On), {});
    ASSERT_TRUE(SubmitTo(shop.inventory, Pointer<SqlRequest>(named.Get())));
    ASSERT_TRUE(shop.inventory.Drain());
    EXPECT_EQ(rows, "4x2 9x1 ");

    CRewardPackSqlRequest unknown(1, true);
    EXPECT_FALSE(unknown.IsReady()) << "no repository installed";
}

// A database without the stored-statement table: the query fails, and the
// load says so.
TEST(StoredStatements, ALoadWhoseQueryFailsReportsFailure) {
    CShopWorld shop;
    ASSERT_TRUE(shop.Open());
    CSqlQueryRepository repository;
    EXPECT_FALSE(repository.Load(shop.inventory)) << "no SqlQuery table";
    RunSql(shop.shop(), "CREATE TABLE SqlQuery(Name TEXT, Query TEXT);");
    EXPECT_TRUE(repository.Load(shop.inventory)) << "an empty table is a load that ran";
}

// A load that gives up waiting (the worker is busy past its time) takes its
// query back: no row comes into the repository after it reported failure.
TEST(StoredStatements, ALoadGivenUpOnStoresNoLaterRow) {
    CShopWorld shop;
    RunSql(shop.shop(),
           "CREATE TABLE SqlQuery(Name TEXT, Query TEXT);"
           "INSERT INTO SqlQuery VALUES('Late', 'SELECT 1;');");
    ASSERT_TRUE(shop.Open());
    SWorkerHold hold;
    ASSERT_TRUE(hold.Hold(shop.inventory));

    CSqlQueryRepository repository;
    EXPECT_FALSE(repository.Load(shop.inventory)) << "the worker never came to the query";
    hold.release = true;
    ASSERT_TRUE(shop.inventory.Drain());
    StoredStatements::Text text;
    EXPECT_FALSE(repository.Find("Late", text)) << "a row read after the load failed";
}

}  // namespace
