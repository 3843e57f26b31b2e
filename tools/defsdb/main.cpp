// defsdb: builds the definitions database the game attaches as
// "Definitions" from a readable table of game parameters.
//
// Input: one parameter a line, "Name<TAB>Type<TAB>Value"; blank lines and
// lines starting with '#' are skipped. Type is 0 text, 1 integer, 2 float,
// 3 boolean, 4 integer. Output: a SQLite file with the table
// GameParameter(Name TEXT, Type INTEGER, Value TEXT), rows in input order.
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {
constexpr size_t kMaxName = 31;
constexpr size_t kMaxText = 127;
}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: defsdb <parameters.tsv> <out.db>\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "defsdb: cannot read %s\n", argv[1]);
        return 1;
    }
    std::remove(argv[2]);
    sqlite3* db = nullptr;
    if (sqlite3_open(argv[2], &db) != SQLITE_OK) {
        std::fprintf(stderr, "defsdb: cannot create %s\n", argv[2]);
        return 1;
    }
    int rc = sqlite3_exec(db, "CREATE TABLE GameParameter(Name TEXT, Type INTEGER, Value TEXT);", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    if (rc == SQLITE_OK) rc = sqlite3_prepare_v2(db, "INSERT INTO GameParameter VALUES(?1, ?2, ?3);", -1, &insert, nullptr);
    std::string line;
    int lineNo = 0;
    while (rc == SQLITE_OK && std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        const size_t a = line.find('\t');
        const size_t b = a == std::string::npos ? a : line.find('\t', a + 1);
        if (b == std::string::npos) {
            std::fprintf(stderr, "defsdb: %s:%d: expected Name<TAB>Type<TAB>Value\n", argv[1], lineNo);
            rc = SQLITE_ERROR;
            break;
        }
        const std::string name = line.substr(0, a), type = line.substr(a + 1, b - a - 1), value = line.substr(b + 1);
        char* end = nullptr;
        const long t = std::strtol(type.c_str(), &end, 10);
        if (end == type.c_str() || *end) {
            std::fprintf(stderr, "defsdb: %s:%d: type \"%s\" is not a number\n", argv[1], lineNo, type.c_str());
            rc = SQLITE_ERROR;
            break;
        }
        // The game's parameter record takes types 0 to 4, names of 31 and
        // texts of 127 characters: past them a row would be dropped or cut.
        if (t < 0 || t > 4 || name.size() > kMaxName || (t == 0 && value.size() > kMaxText)) {
            std::fprintf(stderr, "defsdb: %s:%d: type 0 to 4, a name of at most %zu and a text of at most %zu characters\n",
                         argv[1], lineNo, kMaxName, kMaxText);
            rc = SQLITE_ERROR;
            break;
        }
        sqlite3_bind_text(insert, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 2, int(t));
        sqlite3_bind_text(insert, 3, value.c_str(), -1, SQLITE_TRANSIENT);
        rc = sqlite3_step(insert) == SQLITE_DONE ? SQLITE_OK : SQLITE_ERROR;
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
