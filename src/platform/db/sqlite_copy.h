// A table copy on the embedded database: the rows of a source recordset
// written into a destination table by one statement of the destination
// (Connection::copyTables). For a keyed table (key ID, a fixed SysKorisnik):
//
//   INSERT INTO main."tblX" ("ID", "Naziv", "Cijena", "SysKorisnik")
//   SELECT c0, c1, c2, c3 FROM prb_copy_rows WHERE true
//   ON CONFLICT ("ID") DO UPDATE SET "Naziv" = excluded."Naziv",
//     "Cijena" = excluded."Cijena", "SysKorisnik" = excluded."SysKorisnik"
//   WHERE prb_copy_updated()
//
// Interactive materials are one copy of several tables, all or none: the
// materials first, then one statement for each dependent table, whose rows
// are every material's rows of that table in the materials' order:
//
//   INSERT INTO main."tblMaterijal" ("IDMaterijal", "Naziv", "Cijena", "SysKorisnik")
//   SELECT c0, c1, c2, c3 FROM prb_copy_rows WHERE true
//   ON CONFLICT ("IDMaterijal") DO UPDATE SET "Naziv" = excluded."Naziv",
//     "Cijena" = excluded."Cijena", "SysKorisnik" = excluded."SysKorisnik"
//   WHERE prb_copy_updated();
//   INSERT INTO main."tblIspune" ("IDMaterijal", "Debljina", "Opis")
//   SELECT c0, c1, c2 FROM prb_copy_rows WHERE true
//   ON CONFLICT ("IDMaterijal") DO UPDATE SET "Debljina" = excluded."Debljina",
//     "Opis" = excluded."Opis"
//   WHERE prb_copy_updated();
//   ... (tblKlupcice, tblZaluzine and the other dependent tables alike)
//
// A table whose found rows are left as they are ends in DO NOTHING.
//
// "prb_copy_rows" is a virtual table of the connection only (no statement
// creates it) whose rows are those of the copy running now (CopyRun): column
// i is the copy's column i, read from the source recordset and made ready for
// its destination column as the field writer makes it; a fixed column gives
// its value (a copied value a rule writes over is made ready all the same). A
// value the copy cannot take as the row loop would (a key that is Null or not
// of its column's own kind, a value the column refuses) fails the statement.
// prb_copy_updated() counts the rows the upsert updates.
//
// The dependent tables' rows for the materials, which the row loop reads by
// "SELECT * FROM tblX WHERE IDMaterijal=?" once for each material, come from
// the source by one statement for up to 1,000 materials
// (Connection::openRowsForEach), the numbers bound as one JSON array (numbers
// JSON cannot carry as they are go by that statement for one number):
//
//   SELECT prb_d.* FROM json_each(?1) AS prb_n
//   CROSS JOIN tblX AS prb_d INDEXED BY "sqlite_autoindex_tblX_1"
//   WHERE prb_d.IDMaterijal = prb_n.value
//
// It reads each number's rows where and as the statement for one number
// reads them: the same comparison (the column's own affinity and collation
// against a value that has none), by the same index, whose order is the
// rows' order (rowsForEachStatement says when that holds).
//
// Before anything is written every table is checked: a copy applies only
// where the statement does to every row what the row loop does (whyNotCopied
// in sqlite_copy.cpp says why not, in words). The statements run in the
// savepoint prb_copy; a failed one undoes them all.
#pragma once

#include <sqlite3.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/db/provider.h"

namespace prb::db::sqlite {

class RowOfStatement;

inline constexpr int kCopyColumns = 400;
inline constexpr const char* kCopyRowsTable = "prb_copy_rows";

// The copy running now, read by prb_copy_rows.
struct CopyRun {
    Recordset* rows = nullptr;  // null: no copy running
    const TableCopy* copy = nullptr;
    std::vector<FieldInfo> fields;  // of each column's destination
    std::vector<Value> fixed;       // each fixed column's value, made ready
    long read = 0;
    long updated = 0;
    bool touched = false;           // the recordset was read from
    // Each column's value of the row now read (rows count from 1), handed to
    // the engine without a copy: it stays here until the next row.
    std::vector<Value> held;
    std::vector<sqlite3_int64> heldAt;
    // The source's statement, where its values can be read as the database
    // holds them (RowOfStatement), and the columns a value may go from there
    // to the engine as it is: copied, no rule's transform, the source field
    // of the destination column's own type.
    const RowOfStatement* statementRows = nullptr;
    std::vector<bool> passed;
};

// What the copy asks of its connection's database (sqlite_backend.cpp).
class CopyDatabase {
public:
    virtual sqlite3* handle() const = 0;
    // Runs a statement of the program's own making; raises as the connection does.
    virtual void runOwn(const std::string& sql) = 0;
    // Raises what the connection raises for a statement that failed with
    // `code` (a write the file did not take: its real cause, and whether the
    // file is whole).
    [[noreturn]] virtual void raiseFailed(int code, const std::string& shown) = 0;

protected:
    ~CopyDatabase() = default;
};

// The table copies of one connection: makes prb_copy_rows and
// prb_copy_updated() of the connection read its runs.
class TableCopier {
public:
    TableCopier(sqlite3* handle, CopyDatabase& db);
    TableCopier(const TableCopier&) = delete;
    TableCopier& operator=(const TableCopier&) = delete;

    // See Connection::copyTables.
    TableCopyOutcome copyTables(const std::vector<TableCopyPart>& parts);

private:
    CopyDatabase& db_;
    CopyRun run_;
};

// The statement of the picture above for `perValue`, a statement as the
// connection runs it ("SELECT * FROM tblX WHERE Col=?"); none unless the
// database finds that statement's rows by an index (then the joined
// statement is made to use the same one, and the database is asked that it
// does) and no statistics of values can change that index from one value to
// the next.
std::optional<std::string> rowsForEachStatement(sqlite3* h, const std::string& perValue);

// The values as a JSON array of strings that json_each gives back as exactly
// those texts; none when a value is no text, or a text JSON does not carry as
// it is (not UTF-8, or holding a NUL).
std::optional<std::string> jsonTexts(const std::vector<Value>& values);

}  // namespace prb::db::sqlite
