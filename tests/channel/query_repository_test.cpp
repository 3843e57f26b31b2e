// The request text holder and the query repository: statements written by
// the caller or taken by name from the "SqlQuery" table of a real queries
// database, read on the real SQL worker.
#include "channel/data/channel_databases.h"
#include "channel/data/query_repository.h"
#include "core/hash/hash_name.h"
#include "core/service/service_registry.h"
#include "tests/support/channel_databases.h"
#include "tests/support/wall_wait.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One row of the "SqlQuery" table, in the order AddStatement takes its arguments.
struct SRow {
    std::string name, text;
};

// Each test has its own set of database files, writes rows to the queries file and loads them
// through a separate connection, so nothing carries over but the installed repository, which
// TearDown removes.
class QueryRepositoryTest : public ::testing::Test {
protected:
    // Installed repositories are locals of the test body and already gone by now; leaving one
    // installed would give the next test a dead pointer.
    void TearDown() override { CSqlQueryRepository::Install(nullptr); }

    // Adds to what the table already holds, in the given order. A test that wants other contents
    // deletes the old rows first.
    void Rows(const std::vector<SRow>& rows) {
        for (const SRow& r : rows) files.AddStatement(r.name, r.text);
    }
    // Loads the table on a connection of the queries file; true once the
    // repository counts as loaded and the pending counter is back to 0.
    bool Load(CSqlQueryRepository& repository) {
        // Closed when this function returns, so whatever a test finds afterwards must come from
        // the repository's own copies.
        CDatabase connection;
        connection.Open(files.Path(CChannelDatabases::SLOT_QUERIES).c_str(), SQLITE_OPEN_READONLY, nullptr);
        // The repository is given the address of this local, which is why the function waits for
        // the count to return to 0 as well as for the loaded state.
        std::atomic<u32> pending{0};
        if (!repository.Load(&connection, &pending)) return false;
        // The worker may already be finished at this point, so either a pending load or a
        // completed one is accepted.
        EXPECT_TRUE(pending.load() == 1 || repository.IsLoaded()) << "counted while in flight";
        // Polls both conditions while updating the connection, which is what brings the worker's
        // results back to this thread. On a repeated load the repository may already count as
        // loaded from before, and the counter then does the telling.
        return WaitWallTime([&] { return repository.IsLoaded() && pending.load() == 0; },
                            [&] { connection.Update(); });
    }
    // Find copies the statement into a local text, so the string passed out does not depend on the
    // repository afterwards.
    static bool Has(const CSqlQueryRepository& repository, const std::string& name, std::string* text = nullptr) {
        StoredStatements::Text out;
        if (!repository.Find(name.c_str(), out)) return false;
        if (text) *text = out.c_str();
        return true;
    }

    CChannelDatabaseFiles files;
};

TEST_F(QueryRepositoryTest, SetTextTakesUpTo1499CharactersAndRefusesMoreLeavingTheRequestAsItWas) {
    SqlRequest request;
    EXPECT_FALSE(request.IsReady());
    EXPECT_STREQ(request.GetText(), "");
    // 1,499 characters is the longest text accepted, and one more is refused whole instead of
    // being cut. The refusal keeps "SELECT 1;" in place and the request ready.
    const std::string fits(1499, 'a');
    EXPECT_TRUE(request.SetText(fits.c_str()));
    EXPECT_EQ(request.GetText(), fits);
    EXPECT_TRUE(request.IsReady());

    ASSERT_TRUE(request.SetText("SELECT 1;"));
    const std::string tooLong(1500, 'b');
    EXPECT_FALSE(request.SetText(tooLong.c_str()));
    EXPECT_STREQ(request.GetText(), "SELECT 1;");
    EXPECT_TRUE(request.IsReady());
}

TEST_F(QueryRepositoryTest, NamedStatementsFollowTheNameLimitAndTheLoadState) {
    // The two names use different letters, so neither is the start of the other; a name cut to 31
    // characters could not find the wrong statement by chance.
    const std::string name31(31, 'n');
    const std::string name32(32, 'm');
    Rows({{name31, "SELECT 31;"}, {name32, "SELECT 32;"}, {"Shows", "SELECT Id FROM PremiumShow;"}});
    SQLQueryRepository repository;
    // Requests look names up in the installed repository, so it has to be in place before the
    // first SetNamedQuery.
    CSqlQueryRepository::Install(&repository);

    // Not loaded yet: only the name changes.
    SqlRequest request;
    ASSERT_TRUE(request.SetText("SELECT old;"));
    EXPECT_FALSE(request.SetNamedQuery("Shows"));
    EXPECT_STREQ(request.GetName(), "Shows");
    EXPECT_STREQ(request.GetText(), "SELECT old;");
    EXPECT_TRUE(request.IsReady()) << "callers that must not run the old statement clear it first";

    ASSERT_TRUE(Load(repository));
    EXPECT_TRUE(request.SetNamedQuery(name31.c_str()));
    EXPECT_STREQ(request.GetText(), "SELECT 31;");
    EXPECT_EQ(request.GetName(), name31);
    EXPECT_TRUE(request.IsReady());

    // A 32-character name is refused: the request keeps the 31's statement.
    EXPECT_FALSE(request.SetNamedQuery(name32.c_str()));
    EXPECT_EQ(request.GetName(), name31);
    EXPECT_STREQ(request.GetText(), "SELECT 31;");
    EXPECT_TRUE(request.IsReady());

    // The three failures differ. Before the load the name changes and the old text stays ready; a
    // name that is too long changes nothing; an unknown name is taken over but leaves the request
    // not ready.
    EXPECT_FALSE(request.SetNamedQuery("NoSuchStatement"));
    EXPECT_FALSE(request.IsReady());
    EXPECT_STREQ(request.GetName(), "NoSuchStatement");

    // A statement of the caller's empties the name.
    ASSERT_TRUE(request.SetNamedQuery("Shows"));
    // Text set directly has no name, so the old one must not stay and claim to describe it.
    ASSERT_TRUE(request.SetText("SELECT 2;"));
    EXPECT_STREQ(request.GetName(), "");
    EXPECT_TRUE(request.IsReady());

    request.ClearStatement();
    EXPECT_FALSE(request.IsReady());
    EXPECT_STREQ(request.GetText(), "");
}

TEST_F(QueryRepositoryTest, FindByHashCopiesTheStatementIntoTheRequest) {
    Rows({{"GetChannels", "SELECT Id FROM Channel;"}});
    CSqlQueryRepository repository;
    ASSERT_TRUE(Load(repository));
    SqlRequest request;
    EXPECT_TRUE(repository.Find(HashName("GetChannels").Value(), request));
    EXPECT_STREQ(request.GetText(), "SELECT Id FROM Channel;");
    // The two names differ only in case and have different hashes, so the lookup is
    // case-sensitive.
    EXPECT_FALSE(repository.Find(HashName("getchannels").Value(), request)) << "the hash is of the name as written";
}

TEST_F(QueryRepositoryTest, TheLaterOfTwoRowsWithOneNameWins) {
    Rows({{"Same", "SELECT 'first';"}, {"Other", "SELECT 0;"}, {"Same", "SELECT 'second';"}});
    CSqlQueryRepository repository;
    ASSERT_TRUE(Load(repository));
    std::string text;
    ASSERT_TRUE(Has(repository, "Same", &text));
    EXPECT_EQ(text, "SELECT 'second';");
    // Three rows give two entries: the second "Same" takes the place of the first and uses up no
    // further node.
    EXPECT_EQ(repository.GetCount(), 2u);
}

// A row that is one character past one of the table's limits, 32 for the name or 1,500 for the
// text, with the other field within bounds.
struct SStopCase {
    const char* label;
    std::string name, text;
};

TEST_F(QueryRepositoryTest, ARowPastTheTableLimitsEndsTheLoadWhichStillCountsAsLoaded) {
    const SStopCase cases[] = {
        {"a 33-character name", std::string(33, 'x'), "SELECT 1;"},
        {"a 1501-character text", "Long", std::string(1501, 'y')},
    };
    for (const SStopCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Removes the rows of the previous case, so the over-long row stands second again, between
        // "Before" and "After".
        files.Sql(CChannelDatabases::SLOT_QUERIES, "DELETE FROM SqlQuery;");
        for (const SRow& r : std::vector<SRow>{{"Before", "SELECT 'before';"}, {c.name, c.text}, {"After", "SELECT 'after';"}})
            files.AddStatement(r.name, r.text);
        CSqlQueryRepository repository;
        // A load cut short still reports loaded and returns the counter to 0; otherwise those
        // waiting for the queries would wait for ever.
        ASSERT_TRUE(Load(repository));
        EXPECT_TRUE(Has(repository, "Before"));
        EXPECT_FALSE(Has(repository, c.name));
        EXPECT_FALSE(Has(repository, "After")) << "the rows after it are not read";
    }
}

TEST_F(QueryRepositoryTest, NamesOf32AndTextsOf1499AreStoredButA1500TextThatCannotFitIsNot) {
    const std::string name32(32, 'k');
    const std::string text1499(1499, 't');
    const std::string text1500(1500, 'u');
    // "Cut" comes first with a short text and then with 1,500 characters. That is within the
    // table's limit but too long to store, so the row removes the earlier entry and adds none.
    // Unlike 1,501 characters, it does not stop the load, and "Later" is still read.
    Rows({{name32, "SELECT 32;"}, {"Full", text1499}, {"Cut", "SELECT 'older';"}, {"Cut", text1500},
          {"Later", "SELECT 'later';"}});
    CSqlQueryRepository repository;
    ASSERT_TRUE(Load(repository));
    // The repository finds the 32-character name, although SqlRequest refuses to take a name that
    // long.
    EXPECT_TRUE(Has(repository, name32)) << "stored under the whole name's hash";
    std::string text;
    ASSERT_TRUE(Has(repository, "Full", &text));
    EXPECT_EQ(text, text1499);
    // Cut short it would be another statement; the older one is not kept in
    // its place either.
    EXPECT_FALSE(Has(repository, "Cut"));
    EXPECT_TRUE(Has(repository, "Later")) << "the load goes on";
}

TEST_F(QueryRepositoryTest, TheLoadEndsAtTheFirstRowThatFindsNoFreeNode) {
    std::vector<SRow> rows;
    // The names run from Statement0 to Statement104. The first hundred fill the nodes, so
    // Statement99 is the last one stored and Statement100 ends the load.
    for (int i = 0; i < 105; ++i) rows.push_back({"Statement" + std::to_string(i), "SELECT " + std::to_string(i) + ";"});
    Rows(rows);
    CSqlQueryRepository repository;
    ASSERT_TRUE(Load(repository));
    EXPECT_EQ(repository.GetCount(), CSqlQueryRepository::kNodes);
    EXPECT_TRUE(Has(repository, "Statement99"));
    EXPECT_FALSE(Has(repository, "Statement100"));
    EXPECT_FALSE(Has(repository, "Statement104"));
}

TEST_F(QueryRepositoryTest, ALaterLoadReplacesWhatTheNewTableHasAndKeepsTheRest) {
    Rows({{"Kept", "SELECT 'kept';"}, {"Changed", "SELECT 'old';"}});
    CSqlQueryRepository repository;
    ASSERT_TRUE(Load(repository));
    // "Kept" no longer exists in the file after this; finding it after the second load shows that
    // a load merges and does not clear first.
    files.Sql(CChannelDatabases::SLOT_QUERIES, "DELETE FROM SqlQuery;");
    Rows({{"Changed", "SELECT 'new';"}, {"Added", "SELECT 'added';"}});
    ASSERT_TRUE(Load(repository));
    std::string text;
    ASSERT_TRUE(Has(repository, "Changed", &text));
    EXPECT_EQ(text, "SELECT 'new';");
    EXPECT_TRUE(Has(repository, "Kept"));
    EXPECT_TRUE(Has(repository, "Added"));
}

TEST_F(QueryRepositoryTest, AnEmptyOrMissingTableStillEndsLoadedWithNothingPending) {
    {
        CSqlQueryRepository repository;
        ASSERT_TRUE(Load(repository)) << "an empty table";
        EXPECT_EQ(repository.GetCount(), 0u);
    }
    // Even the failing query has to finish the load, or the pending counter would never return to
    // 0.
    files.Sql(CChannelDatabases::SLOT_QUERIES, "DROP TABLE SqlQuery;");
    CSqlQueryRepository repository;
    EXPECT_TRUE(Load(repository)) << "no table: the worker reports the failure as done";
}

TEST_F(QueryRepositoryTest, TheFeatureRegistersItsLoaderWithTheChannelDatabasesAndTakesItBack) {
    ServiceRegistry registry;
    auto* databases = new CChannelDatabases();
    // RegisterFeature takes the address of an interface pointer, and the address of a pointer to
    // the concrete class would not convert to that, hence the extra variable.
    IRegistered* d = databases;
    ASSERT_EQ(registry.RegisterFeature(CChannelDatabases::kKey, &d), 1u);
    auto* repository = new SQLQueryRepository();
    IRegistered* r = repository;
    ASSERT_EQ(registry.RegisterFeature(SQLQueryRepository::kKey, &r), 1u);
    EXPECT_EQ(SQLQueryRepository::FindFeature(), repository);
    // Nothing is installed in this test, so the repository can only have come from the registry.
    EXPECT_EQ(CSqlQueryRepository::Get(), repository) << "requests find the feature in the registry";

    Rows({{"FromFeature", "SELECT 'feature';"}});
    EXPECT_FALSE(databases->HasQueriesListener());
    // Needs the channel databases to be registered already, since it leaves its listener with
    // them.
    repository->Initialise(nullptr);
    EXPECT_TRUE(databases->HasQueriesListener());
    // What the channel databases call once the queries file is open.
    CDatabase connection;
    connection.Open(files.Path(CChannelDatabases::SLOT_QUERIES).c_str(), SQLITE_OPEN_READONLY, nullptr);
    // Must outlive the load it counts, so the wait below checks it before the test moves on.
    std::atomic<u32> pending{0};
    repository->OnQueriesOpened(&connection, &pending);
    ASSERT_TRUE(WaitWallTime([&] { return repository->IsLoaded() && pending.load() == 0; }, [&] { connection.Update(); }));
    SqlRequest request;
    EXPECT_TRUE(request.SetNamedQuery("FromFeature"));
    EXPECT_STREQ(request.GetText(), "SELECT 'feature';");
    // Withdraws the listener while both features still exist; the registry is shut down only after
    // that.
    repository->Shutdown();
    EXPECT_FALSE(databases->HasQueriesListener());
    registry.Shutdown();
}

}  // namespace
