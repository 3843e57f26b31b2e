/*
 * Checks the names of the channel databases against real SQLite files in a temporary directory.
 * One test builds the name of a day's downloaded schedule and attaches that file to the local
 * schedule; the other makes a database under each local name and counts the files. Both build
 * their files with the fixture's Make, which relies on the sql directory that SetUp creates.
 */
#include "game/config/config_constants.h"
#include "game/types/players_unit.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

class ChannelDatabaseFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time apart; a directory left
        // under the same id is removed first.
        root = fs::temp_directory_path() / ("channel_db_" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "sql");
    }
    void TearDown() override { fs::remove_all(root); }
    // A real database file with one table and one row.
    static void Make(const fs::path& file, const char* value) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        // CREATE TABLE fails if the file already holds Tracks, so making the same file twice is
        // reported here too. The value is pasted into the SQL and must not contain a single quote.
        const std::string sql = std::string("CREATE TABLE Tracks(name TEXT); INSERT INTO Tracks VALUES('") + value + "');";
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    fs::path root;
};

TEST_F(ChannelDatabaseFiles, TheDaysDownloadedScheduleAttachesBesideTheLocalOne) {
    CFixedString<260> day;
    ASSERT_TRUE(ChannelDatabases::DayScheduleName(2014, 3, 7, day));
    // Skips the leading slash: joined to root, an absolute path would replace it.
    const fs::path local = root / (ChannelDatabases::LocalFile(ChannelDatabases::kDaySchedule).c_str() + 1);
    const fs::path downloaded = root / day.c_str();
    Make(local, "local");
    Make(downloaded, "march seventh");

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(local.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* attach = nullptr;
    // The file name is a bound parameter, as the game's attach statements take it.
    ASSERT_EQ(sqlite3_prepare_v2(db, "ATTACH ?1 AS Day", -1, &attach, nullptr), SQLITE_OK);
    sqlite3_bind_text(attach, 1, downloaded.c_str(), -1, SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(attach), SQLITE_DONE);
    sqlite3_finalize(attach);
    sqlite3_stmt* read = nullptr;
    // Each table has one row, so the join gives one row with both names.
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT a.name, b.name FROM main.Tracks a, Day.Tracks b", -1, &read, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(read), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(read, 0)), "local");
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(read, 1)), "march seventh");
    sqlite3_finalize(read);
    sqlite3_close(db);
    // Month and day are padded to two digits: 2014, 3, 7 gives 20140307.
    EXPECT_EQ(downloaded.filename().string(), "dayschedule_20140307.db");
}

TEST_F(ChannelDatabaseFiles, EveryLocalFileOpensAsItsOwnDatabase) {
    for (u32 i = 0; i < ChannelDatabases::kCount; ++i) {
        const std::string name = ChannelDatabases::LocalFile(i).c_str();
        SCOPED_TRACE(name);
        ASSERT_EQ(name.rfind("/sql/", 0), 0u);
        Make(root / (name.c_str() + 1), name.c_str());
    }
    u32 files = 0;
    for (const auto& e : fs::directory_iterator(root / "sql")) files += e.is_regular_file() ? 1u : 0u;
    EXPECT_EQ(files, u32(ChannelDatabases::kCount));  // no two databases share a file
}

}  // namespace
