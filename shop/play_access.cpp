/*
 * Reads the play-access table through SQLite into a local map and swaps it in under the lock once
 * the last row is read, so a failed load leaves the earlier answers in place. Queries and bank
 * requests take the same lock.
 */
#include "shop/play_access.h"

#include <sqlite3.h>

bool CPlayAccessTable::Load(const char* path, std::string* error) {
    auto fail = [&](sqlite3* db, const char* why) {
        if (error) *error = why;
        if (db) sqlite3_close(db);
        return false;
    };
    if (!path) return fail(nullptr, "no path");
    sqlite3* db = nullptr;
    // Read-only: a missing file is an error, never a new empty database.
    if (sqlite3_open_v2(path, &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return fail(db, "cannot open");
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT TrackId, Access FROM PlayAccess;", -1, &s, nullptr) != SQLITE_OK)
        return fail(db, "no PlayAccess table");
    std::unordered_map<u32, i32> rows;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        const sqlite3_int64 id = sqlite3_column_int64(s, 0);
        // Skipped because the cast would wrap: 4294967297 would overwrite track 1.
        if (id < 0 || id > 0xFFFFFFFFll) continue;
        // Values other than 1, NULL included, become 0; a repeated id keeps its last row.
        rows[u32(id)] = sqlite3_column_int(s, 1) == 1 ? 1 : 0;
    }
    sqlite3_finalize(s);
    // The loop also ends on an error, and a partly read table must not replace the map.
    if (rc != SQLITE_DONE) return fail(db, "cannot read PlayAccess");
    sqlite3_close(db);
    std::lock_guard<std::mutex> hold(m_lock);
    m_access.swap(rows);
    m_bLoaded = true;
    return true;
}

i32 CPlayAccessTable::Query(u32 trackId) const {
    std::lock_guard<std::mutex> hold(m_lock);
    auto it = m_access.find(trackId);
    return it == m_access.end() ? 0 : it->second;
}

void CPlayAccessTable::QueueBankRequest(u32 amount) {
    std::lock_guard<std::mutex> hold(m_lock);
    ++m_uBankRequests;
    m_uBankAmount += amount;
}
