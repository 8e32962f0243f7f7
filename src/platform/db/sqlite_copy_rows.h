// The rows of a table copy on the embedded database, as a virtual table of
// the connection. The destination writes a whole table in one statement:
//
//   INSERT INTO main."tblX" ("ID", "Naziv", "Sys")
//   SELECT c0, c1, c2 FROM prb_copy_rows WHERE true
//   ON CONFLICT ("ID") DO UPDATE SET "Naziv" = excluded."Naziv", "Sys" = excluded."Sys"
//   WHERE prb_copy_updated()
//
// "prb_copy_rows" is a table of this connection only (no statement creates
// it) whose rows are those of the copy running now (CopyRun): column i is the
// copy's column i, read from the source recordset and made ready for its
// destination column as the field writer makes it; a fixed column gives its
// value (a copied value a rule writes over is made ready all the same). A
// value the copy cannot take as the row loop would (a key that is Null or not
// of its column's own kind, a value the column refuses) fails the statement.
// prb_copy_updated() counts the rows the upsert updates. The connection
// (sqlite_backend.cpp) checks that a table may be copied so, builds the
// statement and runs it in the savepoint prb_copy.
#pragma once

#include <sqlite3.h>

#include <array>
#include <string>
#include <vector>

#include "platform/db/provider.h"

namespace prb::db::sqlite {

// The column conversions of the field writer (sqlite_backend.cpp).
std::array<char, 19> isoText(const DateTime& d);
bool fitsAsIs(const Value& v, const FieldInfo& f);
Value toColumn(const Value& v, const FieldInfo& f, const std::string& table);

inline constexpr int kCopyColumns = 400;
inline constexpr const char* kCopyRowsTable = "prb_copy_rows";

struct CopyRun {
    Recordset* rows = nullptr;  // null: no copy running
    const TableCopy* copy = nullptr;
    std::vector<FieldInfo> fields;  // of each column's destination
    std::vector<Value> fixed;       // each fixed column's value, made ready
    long read = 0;
    long updated = 0;
    bool touched = false;           // the recordset was read from
};

// Makes prb_copy_rows and prb_copy_updated() of the connection read run.
void registerCopyRows(sqlite3* db, CopyRun* run);

}  // namespace prb::db::sqlite
