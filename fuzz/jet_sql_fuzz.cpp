// The Jet dialect of the embedded backend: the rewrite of any text, the
// statement shapes read from it, and the rewritten statement run on an
// in-memory database with the dialect's functions. Statements that could reach
// outside the database (ATTACH, VACUUM INTO) are refused by the authorizer;
// long statements are cut short.
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/db/jet_functions.h"
#include "platform/db/jet_sql.h"

namespace {

// The input's statement may not end the savepoint that keeps the tables.
bool inputStatement = false;

int authorize(void*, int action, const char*, const char*, const char*, const char*) {
    switch (action) {
        case SQLITE_ATTACH:
        case SQLITE_DETACH:
        case SQLITE_PRAGMA: return SQLITE_DENY;
        case SQLITE_TRANSACTION:
        case SQLITE_SAVEPOINT: return inputStatement ? SQLITE_DENY : SQLITE_OK;
        default: return SQLITE_OK;
    }
}

int stopLongRuns(void* steps) { return ++*static_cast<int*>(steps) > 2000; }

struct Database {
    sqlite3* db = nullptr;
    prb::db::jet::FunctionError sink;
    int steps = 0;
    Database() {
        sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        prb::db::jet::registerFunctions(db, &sink);
        sqlite3_exec(db,
                     "CREATE TABLE tblBoja (IDBoja INTEGER PRIMARY KEY, Naziv TEXT, Cijena REAL, Prebacen INTEGER);"
                     "INSERT INTO tblBoja VALUES (1, 'Bijela', 1.5, 0), (2, NULL, NULL, 1);"
                     "CREATE TABLE tblMaterijal (IDMaterijal TEXT, Naziv TEXT, Datum TEXT, Slika BLOB);"
                     "INSERT INTO tblMaterijal VALUES ('A', 'a', '2024-03-03', X'00FF');",
                     nullptr, nullptr, nullptr);
        sqlite3_set_authorizer(db, authorize, nullptr);
        sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
        sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 1 << 20);
        sqlite3_progress_handler(db, 1000, stopLongRuns, &steps);
    }
};

bool mentionsVacuum(const std::string& s) {
    std::string upper = s;
    for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return upper.find("VACUUM") != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Database database;
    const std::string jet(reinterpret_cast<const char*>(data), size);
    const std::string sql = prb::db::jet::toSqlite(jet);
    (void)prb::db::jet::parseEditableSelect(sql);
    (void)prb::db::jet::dmlTargetTable(sql);
    (void)prb::db::jet::quoteName(jet);
    (void)prb::db::jet::parseNumber(jet);
    if (mentionsVacuum(sql)) return 0;
    // Inside a transaction that is always rolled back, so every input meets
    // the same tables.
    sqlite3_exec(database.db, "SAVEPOINT fuzz", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    database.steps = 0;
    inputStatement = true;
    const int prepared = sqlite3_prepare_v2(database.db, sql.c_str(), static_cast<int>(sql.size()), &st, nullptr);
    inputStatement = false;
    if (prepared == SQLITE_OK && st) {
        for (int rows = 0; rows < 1000 && sqlite3_step(st) == SQLITE_ROW; ++rows)
            for (int c = 0; c < sqlite3_column_count(st); ++c) (void)sqlite3_column_text(st, c);
    }
    sqlite3_finalize(st);
    sqlite3_exec(database.db, "ROLLBACK TO fuzz; RELEASE fuzz", nullptr, nullptr, nullptr);
    return 0;
}
