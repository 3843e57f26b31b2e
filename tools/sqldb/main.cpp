// sqldb: builds a SQLite database from readable SQL source files (the
// tables and rows of a shipped database, written as SQL text).
//
// usage: sqldb <out.db> <source.sql>...
// The sources run in the order given, all in one transaction on a new file:
// any error names the source and SQLite's message, and leaves no output, so
// a half-built database is never shipped.
#include <sqlite3.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {
bool Exec(sqlite3* db, const std::string& sql, const char* where) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK) return true;
    std::fprintf(stderr, "sqldb: %s: %s\n", where, error ? error : "failed");
    sqlite3_free(error);
    return false;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: sqldb <out.db> <source.sql>...\n");
        return 2;
    }
    const char* out = argv[1];
    std::remove(out);
    sqlite3* db = nullptr;
    if (sqlite3_open(out, &db) != SQLITE_OK) {
        std::fprintf(stderr, "sqldb: cannot create %s\n", out);
        sqlite3_close(db);
        std::remove(out);
        return 1;
    }
    bool ok = Exec(db, "BEGIN;", out);
    for (int i = 2; ok && i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "sqldb: cannot read %s\n", argv[i]);
            ok = false;
            break;
        }
        std::ostringstream text;
        text << in.rdbuf();
        const std::string sql = text.str();
        // SQLite reads the text to its first zero byte: the statements after
        // one would be left out of a database reported as built.
        if (sql.find('\0') != std::string::npos) {
            std::fprintf(stderr, "sqldb: %s holds a zero byte\n", argv[i]);
            ok = false;
            break;
        }
        // A source must hold whole statements: a last one left open is a
        // mistake in the source, not something to finish for it.
        if (!sql.empty() && !sqlite3_complete(sql.c_str())) {
            std::fprintf(stderr, "sqldb: %s: the last statement is not complete\n", argv[i]);
            ok = false;
            break;
        }
        ok = Exec(db, sql, argv[i]);
    }
    if (ok) ok = Exec(db, "COMMIT;", out);
    sqlite3_close(db);
    if (!ok) {
        std::remove(out);
        return 1;
    }
    return 0;
}
