#pragma once
// The nine channel database files as small SQLite files in a temporary
// folder that stands for "/sql/" (mount it with MountSql, or serve Folder()
// through nginx with ServeNumbered), with the tables and columns the
// channel-mode statements read. Rows are added by the test.
#include "channel/data/channel_databases.h"
#include "storage/cache/cache_device.h"
#include "storage/fs/file_system_manager.h"
#include "tests/storage/temp_dir.h"
#include "tests/support/run_sql.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

class CChannelDatabaseFiles {
public:
    static constexpr u32 kCount = CChannelDatabases::kEntryCount;

    // The files' names under "/sql/" by slot (the day schedule's local name).
    static const char* LocalName(u32 slot) {
        static const char* const names[kCount] = {"sqlqueries.db", "Definitions.db", "EpgSchedule.db",
                                                  "TrackSchedule.db", "shop.db", "Premium.db",
                                                  "assets.db", "onboarding.db", "rivalseasons.db"};
        return slot < kCount ? names[slot] : "none.db";
    }

    // Creates every file with its tables.
    CChannelDatabaseFiles() { CreateTables(); }

    std::string Folder() const { return dir.Path().string(); }
    std::string Path(u32 slot) const { return dir.File(LocalName(slot)); }
    void Sql(u32 slot, const std::string& sql) const { RunSql(Path(slot), sql); }

    // A stored statement of the query repository (Id, Query, Name).
    void AddStatement(const std::string& name, const std::string& text) const;

    // The tables of each database (also used to lay out a served copy).
    static const char* Schema(u32 slot);
    void CreateTables() const {
        for (u32 i = 0; i < kCount; ++i) Sql(i, Schema(i));
    }

    TempDir dir;
};

inline void CChannelDatabaseFiles::AddStatement(const std::string& name, const std::string& text) const {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(Path(CChannelDatabases::SLOT_QUERIES).c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO SqlQuery(Query, Name) VALUES(?1, ?2);", -1, &st, nullptr), SQLITE_OK);
    sqlite3_bind_text(st, 1, text.c_str(), int(text.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, name.c_str(), int(name.size()), SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
    sqlite3_finalize(st);
    sqlite3_close(db);
}

inline const char* CChannelDatabaseFiles::Schema(u32 slot) {
    switch (slot) {
    case CChannelDatabases::SLOT_QUERIES:
        return "CREATE TABLE SqlQuery(Id INTEGER PRIMARY KEY, Query TEXT, Name TEXT);";
    default:
        return "";
    }
}
