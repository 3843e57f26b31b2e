// accessdb: builds the play-access database the inventory answers "may this
// song be played" from, out of a readable table.
//
// Input: one song a line, "TrackId<TAB>Access"; blank lines and lines
// starting with '#' are skipped. TrackId is an unsigned number, Access 0 (the
// song must be paid for) or 1 (the player may play it). Output: a SQLite file
// with the table PlayAccess(TrackId INTEGER PRIMARY KEY, Access INTEGER).
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {
bool ParseUnsigned(const std::string& text, unsigned long& out) {
    if (text.empty() || text[0] == '-' || text[0] == '+') return false;
    char* end = nullptr;
    out = std::strtoul(text.c_str(), &end, 10);
    return end != text.c_str() && *end == 0 && out <= 0xFFFFFFFFul;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: accessdb <playaccess.tsv> <out.db>\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "accessdb: cannot read %s\n", argv[1]);
        return 1;
    }
    std::remove(argv[2]);
    sqlite3* db = nullptr;
    if (sqlite3_open(argv[2], &db) != SQLITE_OK) {
        std::fprintf(stderr, "accessdb: cannot create %s\n", argv[2]);
        sqlite3_close(db);
        return 1;
    }
    int rc = sqlite3_exec(db, "CREATE TABLE PlayAccess(TrackId INTEGER PRIMARY KEY, Access INTEGER NOT NULL);",
                          nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    if (rc == SQLITE_OK) rc = sqlite3_prepare_v2(db, "INSERT INTO PlayAccess VALUES(?1, ?2);", -1, &insert, nullptr);
    std::string line;
    int lineNo = 0;
    while (rc == SQLITE_OK && std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        const size_t tab = line.find('\t');
        unsigned long id = 0, access = 0;
        if (tab == std::string::npos || !ParseUnsigned(line.substr(0, tab), id) ||
            !ParseUnsigned(line.substr(tab + 1), access) || access > 1) {
            std::fprintf(stderr, "accessdb: %s:%d: expected TrackId<TAB>0 or 1\n", argv[1], lineNo);
            rc = SQLITE_ERROR;
            break;
        }
        sqlite3_bind_int64(insert, 1, sqlite3_int64(id));
        sqlite3_bind_int(insert, 2, int(access));
        if (sqlite3_step(insert) != SQLITE_DONE) {
            std::fprintf(stderr, "accessdb: %s:%d: track %lu listed twice\n", argv[1], lineNo, id);
            rc = SQLITE_ERROR;
        }
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_close(db);
    if (rc != SQLITE_OK) {
        std::remove(argv[2]);
        return 1;
    }
    return 0;
}
