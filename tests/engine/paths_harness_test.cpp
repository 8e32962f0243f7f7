// One harness for "leaves what row by row leaves": every case runs on every
// fast path, each against the row loop (the reference) on the same kind of
// destination, on fresh copies of the same files, and every field of the
// outcome is compared once: rows of the destination, transfer and error
// logs, messages, progress, and the run's counts. The paths: one statement
// (the embedded destination, transfer log off, as the copy needs) and blocks
// (the ODBC backend through the SQLite ODBC driver, as a server is reached,
// transfer log on). A new path adds one value to kPaths and takes every case.
//
// The cases come from the two case tables below, each as first written for
// its path; what a case states about its reference (it fails, it writes, the
// rows it leaves, whether the one statement did it) is checked on that path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <optional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/transfer/table_transfer.h"
#include "engine/run/transfer_counts.h"
#include "platform/db/odbc_backend.h"
#include "material_cases.h"
#include "support/strict_server.h"
#include "transfer_fixture.h"

namespace prb {
namespace {

using test::CopyWatch;
using test::Rows;
using test::TransferFixture;
using test::inserts;
using test::plus;

enum class FastPath { Copy, Blocks };
constexpr FastPath kPaths[] = {FastPath::Copy, FastPath::Blocks};

const char* nameOf(FastPath p) { return p == FastPath::Copy ? "OneStatement" : "Blocks"; }

// The driver's database writes "SELECT TOP 1 ..." (the table probes) as
// "SELECT ... LIMIT 1"; everything else goes through unchanged.
class LimitForm final : public db::ForwardingConnection {
public:
    using ForwardingConnection::ForwardingConnection;
    long execute(const std::string& sql, const std::vector<Value>& params) override {
        return inner().execute(withoutTop(sql), params);
    }
    std::unique_ptr<db::Recordset> openRecordset(const std::string& sql, db::CursorType cursor, db::LockType lock,
                                                 const std::vector<Value>& params) override {
        return inner().openRecordset(withoutTop(sql), cursor, lock, params);
    }

private:
    static std::string withoutTop(const std::string& sql) {
        const std::string top = "SELECT TOP 1 ";
        if (sql.rfind(top, 0) != 0) return sql;
        return "SELECT " + sql.substr(top.size()) + " LIMIT 1";
    }
};

struct Case {
    std::string name;
    FastPath origin;  // the path the case was first written for
    std::vector<std::string> source, dest;
    const char* keyFields;
    const char* keyTypes;
    const char* order;  // ORDER BY of the destination rows compared
    std::function<void(TableArgs&)> adjust;
    bool inTransaction = true;
    const char* check = nullptr;        // a query of the destination whose rows are compared as well
    std::optional<bool> copied;         // one statement did it (on its origin path)
    std::size_t expectedRows = 0;       // destination rows after the reference (0: not stated)
    std::optional<bool> referenceFails; // the reference fails (on its origin path)
    bool serverOnly = false;            // the destination compares as a server: on the server's path only
    bool foreignKeys = false;           // the destination's driver enforces foreign keys (server's path only)
};

struct Outcome {
    bool ok = false;
    Rows rows, checked;
    std::string runLog, errorLog, messages;
    std::int32_t ticks = 0;
    std::vector<std::int32_t> bar;  // the table bar's count each time it was shown
    TableCounts counts;
    int copiesTried = 0, copies = 0;
    std::uint64_t statements = 0;
    std::vector<std::string> refusals;  // of a strict server
    std::vector<std::string> paths;     // the path line and where the blocks gave way
};

// strict (blocks only): source and destination both through ODBC, each as a
// strict server (no second open result, an error ends the transaction).
// arrays: held writes go as arrays of parameter sets (else one at a time).
Outcome transfer(const Case& c, FastPath path, bool rowByRow, bool strict = false, bool arrays = true) {
    TransferFixture f;
    CopyWatch* watch = nullptr;
    test::StrictServer* strictSides[2] = {nullptr, nullptr};
    if (path == FastPath::Copy) {
        f.databases(c.source, c.dest);
        auto w = std::make_unique<CopyWatch>(std::move(f.dst));
        watch = w.get();
        f.dst = std::move(w);
    } else {
        f.src = test::createDatabase(f.dir / "source.db", c.source);
        test::createDatabase(f.dir / "dest.db", c.dest).reset();
        db::ProviderSettings odbc;
        odbc.odbcDriver = "SQLite3";
        odbc.connectTimeoutSeconds = 5;
        odbc.odbcExtra = test::testDriverAttributes() + (c.foreignKeys ? "FKSupport=1;" : "");
        odbc.parameterArrays = arrays;
        const auto overOdbc = [&](const char* file) {
            return std::make_unique<LimitForm>(db::openConnection(
                "Provider=SQLNCLI;Server=local;Database=" + (f.dir / file).string() + ";UID=t;PWD=t;", odbc));
        };
        if (strict) {
            f.src.reset();
            auto src = std::make_unique<test::StrictServer>(overOdbc("source.db"));
            auto dst = std::make_unique<test::StrictServer>(overOdbc("dest.db"));
            strictSides[0] = src.get();
            strictSides[1] = dst.get();
            f.src = std::move(src);
            f.dst = std::move(dst);
        } else {
            f.dst = overOdbc("dest.db");
        }
        f.form.setValue("chkFile", 1);
    }
    Outcome o;
    CountTarget target{&o.counts};
    auto countedSource = makeCountingConnection(*f.src, CountRole::Source, target);
    auto countedDest = makeCountingConnection(*f.dst, CountRole::Destination, target);
    f.env.rowByRow = rowByRow;
    f.env.paths = &o.paths;
    TableArgs a = f.args("tblX", c.keyFields, c.keyTypes);
    a.source = countedSource.get();
    a.destination = countedDest.get();
    a.Progress = true;
    if (c.adjust) c.adjust(a);
    f.progress.setObserver([&o](const ProgressState& p) { o.bar.push_back(p.done2); });
    const std::uint64_t before = f.dst->statementsRun();
    if (c.inTransaction) f.dst->beginTransaction();
    o.ok = f.run(a);
    // What was written up to a failure stays, so that it is compared too
    // (a strict server's transaction that an error ended is rolled back).
    if (c.inTransaction) {
        if (strict && !o.ok) f.dst->rollback();
        else f.dst->commit();
    }
    o.statements = f.dst->statementsRun() - before;
    o.rows = f.dest(std::string("SELECT * FROM tblX ORDER BY ") + c.order);
    if (c.check) o.checked = f.dest(c.check);
    o.runLog = f.runLogText();
    o.errorLog = f.errorLogText();
    for (const auto& m : f.host.messages) o.messages += m.text + "\n";
    o.ticks = f.progress.state().done2;
    if (watch) {
        o.copiesTried = watch->tried;
        o.copies = watch->done;
    }
    for (auto* side : strictSides)
        if (side) o.refusals.insert(o.refusals.end(), side->refusals.begin(), side->refusals.end());
    return o;
}

std::string q(const std::string& text) { return "'" + text + "'"; }
std::string n(int i) { return std::to_string(i); }

// Row i's picture: a few bytes, their count changing from row to row.
std::string pictureHex(int i) {
    static const char* digits = "0123456789ABCDEF";
    std::string hex;
    for (int k = 0; k < (i * 7) % 40 + 1; ++k) {
        const int b = (i * 31 + k * 17 + 1) % 256;
        hex += digits[b / 16];
        hex += digits[b % 16];
    }
    return hex;
}

// ---- the cases first written for the one statement ----

struct CopyScenario {
    const char* name;
    std::vector<std::string> source, dest;
    const char* keyFields;
    const char* keyTypes;
    const char* order;
    bool copied;  // done by one statement
    std::function<void(TableArgs&)> adjust = {};
    bool inTransaction = true;
};

std::vector<CopyScenario> copyScenarios() {
    const std::string intTable = "CREATE TABLE tblX (ID INTEGER PRIMARY KEY, Naziv VARCHAR(30), Kol INTEGER, Sys INTEGER)";
    const std::string looseTable = "CREATE TABLE tblX (Sifra VARCHAR(20), Naziv VARCHAR(50))";
    const std::string nocaseTable = "CREATE TABLE tblX (Sifra VARCHAR(20) COLLATE NOCASE PRIMARY KEY, Naziv VARCHAR(50))";
    std::vector<CopyScenario> out;
    // Every second row there with other values; a fixed field on every row.
    auto fixedSys = [](TableArgs& a) {
        a.Fields = "Sys";
        a.Types = "Lng";
        a.Values = "5";
    };
    out.push_back({"half there, half new, a fixed field",
                   plus({intTable}, inserts(1, 300, [](int i) { return n(i) + ", 'new " + n(i) + "', " + n(i * 3) + ", 1"; })),
                   plus({intTable}, inserts(1, 150, [](int i) { return n(i * 2) + ", 'old', 0, 2"; })), "ID", "Lng", "ID",
                   true, fixedSys});
    out.push_back({"without a transaction",
                   plus({intTable}, inserts(1, 100, [](int i) { return n(i) + ", 'new', " + n(i) + ", 1"; })),
                   plus({intTable}, inserts(1, 30, [](int i) { return n(i * 3) + ", 'old', 0, 2"; })), "ID", "Lng", "ID",
                   true, {}, false});
    out.push_back({"rows added only, found rows left as they are",
                   plus({intTable}, inserts(1, 100, [](int i) { return n(i) + ", 'new', " + n(i) + ", 1"; })),
                   plus({intTable}, inserts(1, 30, [](int i) { return n(i * 3) + ", 'old', 0, 2"; })), "ID", "Lng", "ID",
                   true, [](TableArgs& a) { a.Update = false; }});
    // A key twice, then once more in another case: the first adds the row,
    // the later ones update it; the destination compares without case.
    {
        auto src = plus({looseTable}, inserts(1, 100, [](int i) { return q("k" + n(i)) + ", 'first " + n(i) + "'"; }));
        src.push_back("INSERT INTO tblX VALUES ('k7', 'second k7')");
        src.push_back("INSERT INTO tblX VALUES ('K7', 'third k7')");
        src.push_back("INSERT INTO tblX VALUES ('K40', 'second k40')");
        out.push_back({"a key met again", src,
                       plus({nocaseTable}, inserts(1, 10, [](int i) { return q("K" + n(i * 20)) + ", 'old'"; })),
                       "Sifra", "Str", "Sifra", true});
    }
    // Values the field writer makes ready for other column types: text to a
    // number, halves rounded to even, a date from text with blanks, a
    // Boolean from a number, a number to text.
    out.push_back({"values made ready for their columns",
                   {"CREATE TABLE tblX (ID INTEGER PRIMARY KEY, A TEXT, B REAL, C TEXT, D INTEGER, E INTEGER)",
                    "INSERT INTO tblX VALUES (1, '12', 2.5, ' 2024-01-02 ', 5, 77)",
                    "INSERT INTO tblX VALUES (2, '-3', 3.5, '2024-02-29 10:11:12', 0, NULL)",
                    "INSERT INTO tblX VALUES (3, NULL, -0.5, NULL, -1, 123456)"},
                   {"CREATE TABLE tblX (ID INTEGER PRIMARY KEY, A INTEGER, B SMALLINT, C DATETIME, D BIT, E VARCHAR(10))",
                    "INSERT INTO tblX VALUES (2, 0, 0, NULL, 1, 'x')"},
                   "ID", "Lng", "ID", true});
    out.push_back({"a condition on the source rows",
                   plus({intTable}, inserts(1, 100, [](int i) { return n(i) + ", 'new', " + n(i % 4) + ", 1"; })),
                   plus({intTable}, inserts(1, 30, [](int i) { return n(i * 3) + ", 'old', 0, 2"; })), "ID", "Lng", "ID",
                   true, [](TableArgs& a) {
                       a.Where = "Kol = ?";
                       a.WhereParams = {Value(std::int32_t{2})};
                   }});
    // Text in an integer key column: the row loop finds it as the number it
    // reads as; the copy declines such a key and the table goes row by row.
    out.push_back({"numeric text against a number key",
                   plus({looseTable}, inserts(1, 60, [](int i) { return q(i % 2 ? "00" + n(i) : n(i)) + ", 'new'"; })),
                   plus({"CREATE TABLE tblX (Sifra INTEGER PRIMARY KEY, Naziv TEXT)"},
                        inserts(1, 30, [](int i) { return n(i * 2) + ", 'old'"; })),
                   "Sifra", "Str", "Sifra", false});
    // Without a unique index on the key the row loop updates the first row
    // it finds; the copy declines.
    out.push_back({"several destination rows for a key",
                   plus({looseTable}, inserts(1, 60, [](int i) { return q("k" + n(i)) + ", 'new'"; })),
                   plus(plus({looseTable}, inserts(1, 20, [](int i) { return q("k" + n(i * 3)) + ", 'old'"; })),
                        {"INSERT INTO tblX VALUES ('k6', 'old twice')"}),
                   "Sifra", "Str", "Sifra, Naziv", false});
    // The row loop looks the key up as its column compares (letter case
    // counts), while the unique index ignores case: the second row fails
    // there. The copy declines such an index.
    out.push_back({"a failing row: a unique index that compares otherwise than its column",
                   plus({looseTable}, inserts(1, 40, [](int i) { return q(i == 30 ? "K3" : "k" + n(i)) + ", 'new'"; })),
                   {looseTable, "CREATE UNIQUE INDEX ixX ON tblX (Sifra COLLATE NOCASE)",
                    "INSERT INTO tblX VALUES ('k1', 'old')"},
                   "Sifra", "Str", "Sifra", false});
    // A fixed value that is no number fails the table at its first row, also
    // where the destination has no such field to write it into.
    out.push_back({"a failing fixed value for a field the destination lacks",
                   plus({intTable}, inserts(1, 20, [](int i) { return n(i) + ", 'new', " + n(i) + ", 1"; })),
                   {"CREATE TABLE tblX (ID INTEGER PRIMARY KEY, Naziv VARCHAR(30), Kol INTEGER)"}, "ID", "Lng", "ID",
                   false, [](TableArgs& a) {
                       a.Fields = "Sys";
                       a.Types = "Lng";
                       a.Values = "many";
                   }});
    // A trigger acts on each row as it is written: row by row.
    out.push_back({"a trigger on the destination table",
                   plus({intTable}, inserts(1, 50, [](int i) { return n(i) + ", 'new', " + n(i) + ", 1"; })),
                   plus({intTable, "CREATE TABLE tblLog (ID INTEGER)",
                         "CREATE TRIGGER tgX AFTER INSERT ON tblX BEGIN INSERT INTO tblLog VALUES (new.ID); END"},
                        inserts(1, 10, [](int i) { return n(i * 5) + ", 'old', 0, 2"; })),
                   "ID", "Lng", "ID", false});
    // Row 70 is too long for its column, row 80 breaks a check: the copy is
    // undone and the row loop stops at row 70 with its own error.
    for (bool tx : {true, false}) {
        out.push_back({tx ? "a failing row" : "a failing row, no transaction",
                       plus({"CREATE TABLE tblX (ID INTEGER PRIMARY KEY, Naziv VARCHAR(50), Kol INTEGER, Sys INTEGER)"},
                            inserts(1, 100, [](int i) {
                                return n(i) + ", '" + (i == 70 ? std::string("far too long a name") : "new") + "', " +
                                       n(i == 80 ? -1 : i) + ", 1";
                            })),
                       plus({"CREATE TABLE tblX (ID INTEGER PRIMARY KEY, Naziv VARCHAR(10), Kol INTEGER CHECK (Kol >= 0), "
                             "Sys INTEGER)"},
                            inserts(1, 20, [](int i) { return n(i * 2) + ", 'old', 0, 2"; })),
                       "ID", "Lng", "ID", false, {}, tx});
    }
    // A row whose parent row is missing fails only at the statement's end
    // when written by one statement: the row loop names it.
    out.push_back({"a row without its parent",
                   plus({"CREATE TABLE tblX (ID INTEGER PRIMARY KEY, Naziv VARCHAR(20), IDP INTEGER)"},
                        inserts(1, 40, [](int i) { return n(i) + ", 'new', " + n(i == 33 ? 99 : 1); })),
                   {"CREATE TABLE tblP (IDP INTEGER PRIMARY KEY)", "INSERT INTO tblP VALUES (1)",
                    "CREATE TABLE tblX (ID INTEGER PRIMARY KEY, Naziv VARCHAR(20), IDP INTEGER REFERENCES tblP (IDP))"},
                   "ID", "Lng", "ID", false});
    // A Null key stops the transfer at its row with its own error.
    out.push_back({"a Null key",
                   plus({looseTable}, inserts(1, 60, [](int i) { return (i == 45 ? "NULL" : q("k" + n(i))) + ", 'new'"; })),
                   plus({nocaseTable}, inserts(1, 10, [](int i) { return q("k" + n(i * 4)) + ", 'old'"; })), "Sifra",
                   "Str", "Sifra", false});
    // Two key fields.
    out.push_back({"two key fields",
                   plus({"CREATE TABLE tblX (Sifra TEXT, Kol INTEGER, Naziv TEXT)"},
                        inserts(1, 100, [](int i) { return q("s" + n(i % 7)) + ", " + n(i) + ", 'new'"; })),
                   plus({"CREATE TABLE tblX (Sifra TEXT, Kol INTEGER, Naziv TEXT, PRIMARY KEY (Sifra, Kol))"},
                        inserts(1, 30, [](int i) { return q("s" + n((i * 3) % 7)) + ", " + n(i * 3) + ", 'old'"; })),
                   "Sifra,Kol", "Str,Lng", "Sifra, Kol", true});
    // A table without row ids: the row loop cannot update or add to it, so
    // the table fails at its first row either way.
    out.push_back({"a failing destination table without rowid",
                   plus({intTable}, inserts(1, 30, [](int i) { return n(i) + ", 'new', " + n(i) + ", 1"; })),
                   plus({"CREATE TABLE tblX (ID INTEGER PRIMARY KEY, Naziv VARCHAR(30), Kol INTEGER, Sys INTEGER) "
                         "WITHOUT ROWID"},
                        inserts(1, 10, [](int i) { return n(i * 2) + ", 'old', 0, 2"; })),
                   "ID", "Lng", "ID", false});
    return out;
}

// ---- the cases first written for the blocks ----

struct BlockScenario {
    const char* name;
    std::vector<std::string> source, dest;
    const char* keyFields;
    const char* keyTypes;
    const char* order;
    bool inTransaction = true;
    std::size_t expectedRows = 0;  // destination rows after the row-by-row run
    const char* check = nullptr;
    bool foreignKeys = false;  // the destination enforces foreign keys
};

std::vector<BlockScenario> blockScenarios() {
    const std::string intTable = "CREATE TABLE tblX (ID INTEGER PRIMARY KEY, Naziv TEXT, Kol INTEGER)";
    const std::string nocaseTable = "CREATE TABLE tblX (Sifra VARCHAR(20) COLLATE NOCASE PRIMARY KEY, Naziv VARCHAR(50))";
    const std::string looseTable = "CREATE TABLE tblX (Sifra VARCHAR(20), Naziv VARCHAR(50))";
    std::vector<BlockScenario> out;
    // Over two blocks; every second row there with other values.
    out.push_back({"half there, half new",
                   plus({intTable}, inserts(1, 600, [](int i) { return n(i) + ", 'new " + n(i) + "', " + n(i * 3); })),
                   plus({intTable}, inserts(1, 300, [](int i) { return n(i * 2) + ", 'old', 0"; })), "ID", "Lng", "ID",
                   true, 600});
    out.push_back({"without a transaction the writes go at once",
                   plus({intTable}, inserts(1, 300, [](int i) { return n(i) + ", 'new', " + n(i); })),
                   plus({intTable}, inserts(1, 100, [](int i) { return n(i * 3) + ", 'old', 0"; })), "ID", "Lng", "ID",
                   false, 300});
    // The destination compares text without letter case.
    out.push_back({"keys meet without regard to case",
                   plus({looseTable}, inserts(1, 300, [](int i) { return q("k" + n(i)) + ", 'new'"; })),
                   plus({nocaseTable}, inserts(1, 100, [](int i) { return q("K" + n(i * 2)) + ", 'old'"; })), "Sifra",
                   "Str", "Sifra", true, 300});
    // A key twice in the first block, and once more in another case: the
    // first adds the row, the later ones update it. With a primary key the
    // writes are held back to the block's end; without one they go at once.
    for (const char* destTable : {"CREATE TABLE tblX (Sifra VARCHAR(20) COLLATE NOCASE PRIMARY KEY, Naziv VARCHAR(50))",
                                  "CREATE TABLE tblX (Sifra VARCHAR(20) COLLATE NOCASE, Naziv VARCHAR(50))"}) {
        auto src = plus({looseTable}, inserts(1, 300, [](int i) { return q("k" + n(i)) + ", 'first " + n(i) + "'"; }));
        src.insert(src.begin() + 30, "INSERT INTO tblX VALUES ('k7', 'second k7')");
        src.insert(src.begin() + 40, "INSERT INTO tblX VALUES ('K9', 'second K9')");
        src.insert(src.begin() + 200, "INSERT INTO tblX VALUES ('k150', 'second k150')");
        src.insert(src.begin() + 20, "INSERT INTO tblX VALUES ('k11 ', 'k11 with a blank')");
        out.push_back({"a key met again in the same block", src,
                       plus({destTable}, inserts(1, 10, [](int i) { return q("k" + n(i * 20)) + ", 'old'"; })),
                       "Sifra", "Str", "Sifra", true, 301});
    }
    // A key found in the destination twice in the first block, in a table
    // without a primary key (its rows are found by their values, written at
    // once): the second update sees the first.
    {
        auto src = plus({looseTable}, inserts(1, 300, [](int i) { return q("k" + n(i)) + ", 'first " + n(i) + "'"; }));
        src.insert(src.begin() + 30, "INSERT INTO tblX VALUES ('K6', 'second k6')");
        src.insert(src.begin() + 60, "INSERT INTO tblX VALUES ('k6', 'third k6')");
        out.push_back({"a key found twice in the same block", src,
                       plus({"CREATE TABLE tblX (Sifra VARCHAR(20) COLLATE NOCASE, Naziv VARCHAR(50))"},
                            inserts(1, 50, [](int i) { return q("k" + n(i * 3)) + ", 'old'"; })),
                       "Sifra", "Str", "Sifra", true, 300});
    }
    // Keys beyond ASCII, which no signature vouches for (and which this
    // database's NOCASE does not fold): every added row ends its block, and
    // the table soon goes row by row.
    out.push_back({"keys no signature vouches for",
                   plus({looseTable}, inserts(1, 300, [](int i) { return q("š" + n(i)) + ", 'new'"; })),
                   plus({nocaseTable}, inserts(1, 30, [](int i) { return q("Š" + n(i * 10)) + ", 'old'"; })), "Sifra",
                   "Str", "Sifra", true, 330});
    // Numeric text meets whole numbers as the database compares them.
    out.push_back({"numeric text against a number column",
                   plus({looseTable}, inserts(1, 300, [](int i) { return q(i % 2 ? "00" + n(i) : n(i)) + ", 'new'"; })),
                   plus({"CREATE TABLE tblX (Sifra INTEGER PRIMARY KEY, Naziv TEXT)"},
                        inserts(1, 150, [](int i) { return n(i * 2) + ", 'old'"; })),
                   "Sifra", "Str", "Sifra", true, 300});
    // Row 150 breaks a rule of the destination: the rows before it are
    // written, it fails with its own error block, and nothing after it runs.
    for (bool tx : {true, false}) {
        out.push_back({tx ? "a failing row in the middle of a block" : "a failing row, no transaction",
                       plus({intTable}, inserts(1, 400, [](int i) {
                                return n(i) + ", '" + (i == 150 ? std::string("far too long a name") : "new") + "', " +
                                       n(i);
                            })),
                       plus({"CREATE TABLE tblX (ID INTEGER PRIMARY KEY, Naziv TEXT CHECK (length(Naziv) < 10), "
                             "Kol INTEGER)"},
                            inserts(1, 100, [](int i) { return n(i * 2) + ", 'old', 0"; })),
                       "ID", "Lng", "ID", tx, 100 + 75});
    }
    // Two destination rows hold one key (no primary key): that row is looked
    // up on its own, and the table's writes go at once.
    out.push_back({"several destination rows for a key",
                   plus({looseTable}, inserts(1, 300, [](int i) { return q("k" + n(i)) + ", 'new'"; })),
                   plus(plus({looseTable}, inserts(1, 50, [](int i) { return q("k" + n(i * 3)) + ", 'old'"; })),
                        {"INSERT INTO tblX VALUES ('k6', 'old twice')"}),
                   "Sifra", "Str", "Sifra, Naziv", true, 301});
    // A Null key stops the transfer at its row with its own error.
    out.push_back({"a Null key in the middle of a block",
                   plus({looseTable}, inserts(1, 300, [](int i) { return (i == 120 ? "NULL" : q("k" + n(i))) + ", 'new'"; })),
                   plus({nocaseTable}, inserts(1, 50, [](int i) { return q("k" + n(i * 4)) + ", 'old'"; })), "Sifra",
                   "Str", "Sifra", true, 50 + 119 - 29});
    // Binary values of many lengths, added and updated in one block: each
    // must land whole (a driver may cut or pad the values of one parameter
    // array to the first one's length).
    out.push_back({"binary values of mixed lengths",
                   plus({"CREATE TABLE tblX (ID INTEGER PRIMARY KEY, Slika BLOB)"},
                        inserts(1, 300, [](int i) { return n(i) + ", X'" + pictureHex(i) + "'"; })),
                   plus({"CREATE TABLE tblX (ID INTEGER PRIMARY KEY, Slika BLOB)"},
                        inserts(1, 150, [](int i) { return n(i * 2) + ", X'00'"; })),
                   "ID", "Lng", "ID", true, 300, "SELECT ID, hex(Slika) FROM tblX ORDER BY ID"});
    // The destination compares keys as a server does: without letter case
    // and without trailing blanks ('TB1' = 'tb1  '), also when a key of the
    // source comes again in another form in the same block.
    {
        auto src = plus({looseTable}, inserts(1, 300, [](int i) {
                            return q(i % 3 == 0 ? "TB" + n(i) + "  " : i % 3 == 1 ? "tb" + n(i) : "Tb" + n(i) + " ") +
                                   ", 'new " + n(i) + "'";
                        }));
        src.insert(src.begin() + 50, "INSERT INTO tblX VALUES ('tb20   ', 'again')");
        out.push_back({"keys meet as a server compares them", src,
                       plus({"CREATE TABLE tblX (Sifra VARCHAR(20) COLLATE prb_server PRIMARY KEY, Naziv VARCHAR(50))"},
                            inserts(1, 100, [](int i) { return q("TB" + n(i * 3)) + ", 'old'"; })),
                       "Sifra", "Str", "Sifra", true, 300});
    }
    // What only the destination's own rules refuse, or see, when a write is
    // sent: a trigger refuses the new row 151; a unique index besides the
    // primary key refuses it (its Kol is row 1000's); a trigger keeps a
    // record of every write, in the order the writes land. The rows before
    // the refusal are written, the refused one fails with its own error, and
    // the record holds the writes in the source's order, as row by row.
    {
        const auto src = [](int refusedKol) {
            return plus({"CREATE TABLE tblX (ID INTEGER PRIMARY KEY, Naziv TEXT, Kol INTEGER)"},
                        inserts(1, 300, [refusedKol](int i) {
                            return n(i) + ", 'new " + n(i) + "', " + n(i == 151 ? refusedKol : i);
                        }));
        };
        const auto dest = [](std::vector<std::string> rules) {
            return plus(plus(plus({"CREATE TABLE tblX (ID INTEGER PRIMARY KEY, Naziv TEXT, Kol INTEGER)"},
                                  inserts(1, 100, [](int i) { return n(i * 2) + ", 'old', " + n(10000 + i); })),
                             {"INSERT INTO tblX VALUES (1000, 'not in the source', 77777)"}),
                        rules);
        };
        out.push_back({"a trigger refuses a row in the middle of a block", src(151),
                       dest({"CREATE TRIGGER tgNo BEFORE INSERT ON tblX WHEN NEW.ID = 151 BEGIN SELECT "
                             "RAISE(ABORT, 'refused by a trigger'); END"}),
                       "ID", "Lng", "ID", true, 101 + 75});
        out.push_back({"a unique index besides the key refuses a row", src(77777),
                       dest({"CREATE UNIQUE INDEX ixKol ON tblX (Kol)"}), "ID", "Lng", "ID", true, 101 + 75});
        out.push_back({"a trigger keeps a record of every write", src(151),
                       dest({"CREATE TABLE tblZapis (Redak INTEGER, Kako TEXT)",
                             "CREATE TRIGGER tgAdd AFTER INSERT ON tblX BEGIN INSERT INTO tblZapis VALUES (NEW.ID, "
                             "'added'); END",
                             "CREATE TRIGGER tgUpd AFTER UPDATE ON tblX BEGIN INSERT INTO tblZapis VALUES (NEW.ID, "
                             "'updated'); END"}),
                       "ID", "Lng", "ID", true, 301, "SELECT Redak, Kako FROM tblZapis ORDER BY rowid"});
    }
    // A Null into a column that takes none: no catalog call shows it, so the
    // writes are held, and the block whose batch the database refuses is
    // undone and done again row by row, which stops at row 151.
    out.push_back({"a Null into a column that takes none",
                   plus({"CREATE TABLE tblX (ID INTEGER PRIMARY KEY, Naziv TEXT, Kol INTEGER)"},
                        inserts(1, 300, [](int i) { return n(i) + ", " + (i == 151 ? "NULL" : "'new'") + ", " + n(i); })),
                   plus({"CREATE TABLE tblX (ID INTEGER PRIMARY KEY, Naziv TEXT NOT NULL, Kol INTEGER)"},
                        inserts(1, 100, [](int i) { return n(i * 2) + ", 'old', 0"; })),
                   "ID", "Lng", "ID", true, 100 + 75});
    // The same refusals where the writes of every row before the refused one
    // go in batches sent before it (the block's first write is an update): a
    // Null into a column that takes none, added at row 151 or written over a
    // found row at row 120, and a row whose parent row is missing (row 160);
    // each in the middle of its batch and of its block.
    {
        const std::string notNull = "CREATE TABLE tblX (ID INTEGER PRIMARY KEY, Naziv TEXT NOT NULL, Kol INTEGER)";
        const auto src = [](int nullAt) {
            return plus({"CREATE TABLE tblX (ID INTEGER PRIMARY KEY, Naziv TEXT, Kol INTEGER)"},
                        inserts(1, 300, [nullAt](int i) {
                            return n(i) + ", " + (i == nullAt ? "NULL" : "'new'") + ", " + n(i);
                        }));
        };
        out.push_back({"a Null refused where the rows before it landed", src(151),
                       plus({notNull}, inserts(1, 100, [](int i) { return n(i) + ", 'old', 0"; })), "ID", "Lng", "ID",
                       true, 150});
        out.push_back({"a Null refused over a found row", src(120),
                       plus({notNull}, inserts(1, 300, [](int i) { return n(i) + ", 'old', 0"; })), "ID", "Lng", "ID",
                       true, 300, "SELECT count(*) FROM tblX WHERE Naziv = 'new'"});
        out.push_back({"a row without its parent in the middle of a block",
                       plus({"CREATE TABLE tblX (ID INTEGER PRIMARY KEY, Naziv TEXT, IDP INTEGER)"},
                            inserts(1, 300, [](int i) { return n(i) + ", 'new', " + n(i == 160 ? 99 : 1 + i % 2); })),
                       plus({"CREATE TABLE tblP (IDP INTEGER PRIMARY KEY)", "INSERT INTO tblP VALUES (1)",
                             "INSERT INTO tblP VALUES (2)",
                             "CREATE TABLE tblX (ID INTEGER PRIMARY KEY, Naziv TEXT, IDP INTEGER REFERENCES tblP (IDP))"},
                            inserts(1, 100, [](int i) { return n(i) + ", 'old', 1"; })),
                       "ID", "Lng", "ID", true, 159, nullptr, true});
    }
    // A key column of a number type that holds text (a column retyped): the
    // lookup finds the rows by the text, an update finds its row by its
    // primary key, bound as the column's type.
    out.push_back({"a number key column holding text",
                   plus({looseTable}, inserts(1, 300, [](int i) { return q("k" + n(i)) + ", 'new'"; })),
                   plus({"CREATE TABLE tblX (Sifra SMALLINT PRIMARY KEY, Naziv VARCHAR(50))"},
                        inserts(1, 100, [](int i) { return q("k" + n(i * 2 + 101)) + ", 'old'"; })),
                   "Sifra", "Str", "Sifra", true});
    // Two key fields.
    out.push_back({"two key fields",
                   plus({"CREATE TABLE tblX (Sifra TEXT, Kol INTEGER, Naziv TEXT)"},
                        inserts(1, 300, [](int i) { return q("s" + n(i % 7)) + ", " + n(i) + ", 'new'"; })),
                   plus({"CREATE TABLE tblX (Sifra TEXT, Kol INTEGER, Naziv TEXT, PRIMARY KEY (Sifra, Kol))"},
                        inserts(1, 100, [](int i) { return q("s" + n((i * 3) % 7)) + ", " + n(i * 3) + ", 'old'"; })),
                   "Sifra,Kol", "Str,Lng", "Sifra, Kol", true, 300});
    return out;
}

std::vector<Case> cases() {
    std::vector<Case> out;
    for (auto& s : copyScenarios()) {
        const std::string name = s.name;
        const bool fails = name.find("failing") != std::string::npos || name.find("Null") != std::string::npos ||
                           name.find("parent") != std::string::npos;
        out.push_back({name, FastPath::Copy, s.source, s.dest, s.keyFields, s.keyTypes, s.order, s.adjust,
                       s.inTransaction, nullptr, s.copied, 0, fails});
    }
    for (auto& s : blockScenarios()) {
        // The server's collation is loaded by the ODBC driver only.
        // So are foreign keys enforced.
        const bool serverOnly = s.foreignKeys || std::any_of(s.dest.begin(), s.dest.end(), [](const std::string& sql) {
            return sql.find("COLLATE prb_server") != std::string::npos;
        });
        out.push_back({s.name, FastPath::Blocks, s.source, s.dest, s.keyFields, s.keyTypes, s.order, {},
                       s.inTransaction, s.check, std::nullopt, s.expectedRows, std::nullopt, serverOnly,
                       s.foreignKeys});
    }
    return out;
}

const Case& caseNamed(const std::string& name) {
    static const std::vector<Case> all = cases();
    for (const Case& c : all)
        if (c.name == name) return c;
    throw std::runtime_error("no such case: " + name);
}

bool driverMissing(FastPath path) { return path == FastPath::Blocks && !test::odbcDriverRegistered("SQLite3"); }

struct Param {
    std::size_t index;
    FastPath path;
};

class LeavesWhatRowByRowLeaves : public ::testing::TestWithParam<Param> {
protected:
    void SetUp() override {
        if (driverMissing(GetParam().path))
            GTEST_SKIP() << "the SQLite3 ODBC driver is not registered (libsqliteodbc)";
    }
};

TEST_P(LeavesWhatRowByRowLeaves, OnThisPath) {
    static const std::vector<Case> all = cases();
    const Case& c = all[GetParam().index];
    const FastPath path = GetParam().path;
    const Outcome rows = transfer(c, path, true);
    const Outcome fast = transfer(c, path, false);
    // What the case states of its reference, on the path it was written for.
    if (path == c.origin) {
        if (c.expectedRows) {
            EXPECT_EQ(rows.rows.size(), c.expectedRows) << rows.messages;
        }
        if (c.referenceFails) {
            EXPECT_EQ(rows.ok, !*c.referenceFails) << rows.messages;
            if (!*c.referenceFails) {
                EXPECT_FALSE(rows.rows.empty());
                EXPECT_GT(rows.counts.added + rows.counts.updated, 0);
            }
        }
        if (c.copied) {
            EXPECT_EQ(fast.copies, *c.copied ? 1 : 0);
        }
    }
    EXPECT_EQ(rows.copiesTried, 0);  // the reference never tries the one statement
    // Every field of the outcome, once.
    EXPECT_EQ(fast.ok, rows.ok);
    EXPECT_EQ(fast.rows, rows.rows);
    EXPECT_EQ(fast.checked, rows.checked);
    EXPECT_EQ(fast.runLog, rows.runLog);
    EXPECT_EQ(fast.errorLog, rows.errorLog);
    EXPECT_EQ(fast.messages, rows.messages);
    EXPECT_EQ(fast.ticks, rows.ticks);
    // The blocks read a block of source rows ahead: after a failure (whose
    // table's counts the run drops) more rows were read than row by row.
    if (rows.ok || path != FastPath::Blocks) {
        EXPECT_EQ(fast.counts.read, rows.counts.read);
    }
    EXPECT_EQ(fast.counts.added, rows.counts.added);
    EXPECT_EQ(fast.counts.updated, rows.counts.updated);
    EXPECT_EQ(fast.counts.deleted, rows.counts.deleted);
    // The bar moves row by row; where a fast path was undone after a failure
    // it goes back to where it stood and moves again with the row loop.
    const bool undone = path == FastPath::Copy ? fast.copiesTried > fast.copies : !rows.ok;
    if (rows.ok && !undone) {
        EXPECT_EQ(fast.bar, rows.bar);
    }
}

std::vector<Param> everyCaseOnEveryPath() {
    std::vector<Param> out;
    const std::vector<Case> all = cases();
    for (FastPath p : kPaths)
        for (std::size_t i = 0; i < all.size(); ++i)
            if (!all[i].serverOnly || p == FastPath::Blocks) out.push_back({i, p});
    return out;
}

std::string testName(const ::testing::TestParamInfo<Param>& info) {
    static const std::vector<Case> all = cases();
    return std::string(nameOf(info.param.path)) + "_" + test::caseTestName(all[info.param.index].name, info.param.index);
}

INSTANTIATE_TEST_SUITE_P(EveryCase, LeavesWhatRowByRowLeaves, ::testing::ValuesIn(everyCaseOnEveryPath()), testName);

// ---- what the blocks save ----

class BlockPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (driverMissing(FastPath::Blocks)) GTEST_SKIP() << "the SQLite3 ODBC driver is not registered (libsqliteodbc)";
    }
};

TEST_F(BlockPathTest, BinaryValuesLandWhole) {
    const Outcome blocks = transfer(caseNamed("binary values of mixed lengths"), FastPath::Blocks, false);
    ASSERT_TRUE(blocks.ok) << blocks.messages;
    ASSERT_EQ(blocks.checked.size(), 300u);
    for (int i = 1; i <= 300; ++i) EXPECT_EQ(blocks.checked[static_cast<std::size_t>(i - 1)].at(1), pictureHex(i)) << i;
}

TEST_F(BlockPathTest, SendsFewStatementsPerRow) {
    const Case& c = caseNamed("half there, half new");
    const Outcome rows = transfer(c, FastPath::Blocks, true);
    const Outcome blocks = transfer(c, FastPath::Blocks, false);
    ASSERT_TRUE(blocks.ok);
    // Row by row: a lookup and a write per row. In blocks: a lookup, the
    // batched writes and the savepoint's two statements per block.
    EXPECT_GE(rows.statements, 2u * 600u);
    EXPECT_LE(blocks.statements, 30u);
}

// The blocks' cases with both sides on ODBC behind a strict server: where
// the reference succeeds, both ways keep to the server's rules and leave what
// the reference leaves. (Where a row fails, a strict server ends the
// transaction, and nothing of the table stays.)
TEST_F(BlockPathTest, AStrictServerOnBothSidesGetsWhatRowByRowLeaves) {
    int compared = 0;
    for (const Case& c : cases()) {
        if (c.origin != FastPath::Blocks) continue;
        SCOPED_TRACE(c.name);
        const Outcome reference = transfer(c, FastPath::Blocks, true);
        if (!reference.ok) continue;
        ++compared;
        for (bool rowByRow : {true, false}) {
            const Outcome strict = transfer(c, FastPath::Blocks, rowByRow, true);
            EXPECT_EQ(strict.refusals, std::vector<std::string>{}) << rowByRow;
            EXPECT_TRUE(strict.ok) << strict.messages;
            EXPECT_TRUE(strict.rows == reference.rows) << rowByRow;
            EXPECT_TRUE(strict.runLog == reference.runLog) << rowByRow;
            EXPECT_EQ(strict.messages, reference.messages) << rowByRow;
        }
    }
    EXPECT_GE(compared, 8);
}

// Where a row fails on a strict server (its error may end the transaction,
// leaving no savepoint to undo a block with), the blocks fail the table as
// row by row does: at the same row, with the same error and logs. Where held
// writes failed, the row is the one whose write the driver says was refused,
// when every write of the rows before it had landed. Where that cannot be told
// (writes of earlier rows still waiting in a batch of their own, or, as with
// the SQLite ODBC driver here, an array of parameter sets whose driver marks
// no set as failed), the error names no row and the line where the blocks
// gave way says so; what the table leaves is still row by row's.
TEST_F(BlockPathTest, AStrictServerFailsTheTableWhereRowByRowFails) {
    // Refused in a held batch sent as an array of parameter sets.
    const std::set<std::string> cannotTell = {
        "a Null into a column that takes none", "a Null refused where the rows before it landed",
        "a Null refused over a found row", "a row without its parent in the middle of a block"};
    int compared = 0;
    for (const Case& c : cases()) {
        if (c.origin != FastPath::Blocks || !c.inTransaction) continue;
        SCOPED_TRACE(c.name);
        const Outcome rows = transfer(c, FastPath::Blocks, true, true);
        if (rows.ok) continue;
        ++compared;
        const Outcome blocks = transfer(c, FastPath::Blocks, false, true);
        EXPECT_FALSE(blocks.ok);
        EXPECT_EQ(blocks.rows, rows.rows);
        const auto said = [&](const char* words) {
            return std::any_of(blocks.paths.begin(), blocks.paths.end(),
                               [&](const std::string& line) { return line.find(words) != std::string::npos; });
        };
        if (cannotTell.contains(c.name)) {
            EXPECT_TRUE(said("which row's write was refused could not be told"))
                << ::testing::PrintToString(blocks.paths);
            // The same error, naming no row.
            EXPECT_NE(blocks.errorLog.find("   WhereU | \r\n"), std::string::npos) << blocks.errorLog;
            const auto head = [](const std::string& text) { return text.substr(0, text.find("Table | ")); };
            EXPECT_EQ(head(blocks.messages), head(rows.messages));
            // The one thing the blocks asked that the server refused: going
            // back to the block's savepoint, which the error had ended.
            std::vector<std::string> withUndo = rows.refusals;
            withUndo.push_back("25000 The current transaction cannot be committed and cannot support operations that "
                               "write to the log file. Roll back the transaction.");
            EXPECT_EQ(blocks.refusals, withUndo);
            continue;
        }
        EXPECT_FALSE(said("could not be told")) << ::testing::PrintToString(blocks.paths);
        EXPECT_EQ(blocks.refusals, rows.refusals);
        EXPECT_EQ(blocks.messages, rows.messages);
        EXPECT_EQ(blocks.errorLog, rows.errorLog);
        EXPECT_EQ(blocks.runLog, rows.runLog);
        EXPECT_EQ(blocks.ticks, rows.ticks);
    }
    // The failing row, the Null key, the trigger, the unique index, the retyped
    // key, the Nulls and the missing parent.
    EXPECT_GE(compared, 8);
}

// The lines under a table's path line, each as wanted: whole, or
// "head...piece...tail" where the error's own words vary with the driver.
void expectGaveWayLines(const std::vector<std::string>& paths, const std::vector<std::string>& lines) {
    ASSERT_FALSE(paths.empty());
    const std::vector<std::string> gaveWay(paths.begin() + 1, paths.end());
    ASSERT_EQ(gaveWay.size(), lines.size()) << ::testing::PrintToString(gaveWay);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& want = lines[i];
        const auto dots = want.find("...");
        if (dots == std::string::npos) {
            EXPECT_EQ(gaveWay[i], want);
            continue;
        }
        const auto dots2 = want.find("...", dots + 3);
        EXPECT_TRUE(gaveWay[i].starts_with(want.substr(0, dots))) << gaveWay[i];
        EXPECT_NE(gaveWay[i].find(want.substr(dots + 3, dots2 - dots - 3)), std::string::npos) << gaveWay[i];
        EXPECT_TRUE(gaveWay[i].ends_with(want.substr(dots2 + 3))) << gaveWay[i];
    }
}

// Held writes sent one at a time (parameter arrays turned off, as for a
// driver that mishandles them): the refused write is told, and where every
// write of the rows before it landed the table fails at that row as row by
// row does, with the same error, logs and bar; the line where the blocks
// gave way names the row.
TEST_F(BlockPathTest, AStrictServerWithoutArraysNamesTheRefusedRow) {
    // Whether the row can be told: not where updates of earlier rows wait in
    // a batch of their own when the refused add is sent.
    const std::map<std::string, bool> refusedWhenSent = {{"a Null into a column that takes none", false},
                                                         {"a Null refused where the rows before it landed", true},
                                                         {"a Null refused over a found row", true},
                                                         {"a row without its parent in the middle of a block", true}};
    int seen = 0;
    for (const Case& c : cases()) {
        const auto want = refusedWhenSent.find(c.name);
        if (want == refusedWhenSent.end()) continue;
        ++seen;
        SCOPED_TRACE(c.name);
        const Outcome rows = transfer(c, FastPath::Blocks, true, true, false);
        const Outcome blocks = transfer(c, FastPath::Blocks, false, true, false);
        ASSERT_FALSE(rows.ok);
        EXPECT_FALSE(blocks.ok);
        EXPECT_EQ(blocks.rows, rows.rows);
        const bool told = std::any_of(blocks.paths.begin(), blocks.paths.end(), [](const std::string& line) {
            return line.find("; the write refused was row ") != std::string::npos;
        });
        EXPECT_EQ(told, want->second) << ::testing::PrintToString(blocks.paths);
        if (!want->second) {
            // Said so, and no row named.
            EXPECT_TRUE(std::any_of(blocks.paths.begin(), blocks.paths.end(), [](const std::string& line) {
                return line.find("could not be told") != std::string::npos;
            })) << ::testing::PrintToString(blocks.paths);
            EXPECT_NE(blocks.errorLog.find("   WhereU | \r\n"), std::string::npos) << blocks.errorLog;
            continue;
        }
        EXPECT_EQ(blocks.messages, rows.messages);
        EXPECT_EQ(blocks.errorLog, rows.errorLog);
        EXPECT_EQ(blocks.runLog, rows.runLog);
        EXPECT_EQ(blocks.ticks, rows.ticks);
    }
    EXPECT_EQ(seen, 4);
}

// Where the blocks give way to row by row, or a block is cut short, a line
// under the table's path line says so: the rows (counted from the first
// source row) and why. The run's paths take it (--explain), and the
// statement trace (--trace-sql).
TEST_F(BlockPathTest, BlocksSayWhereTheyGaveWay) {
    struct Expected {
        const char* caseName;
        bool strict;
        std::vector<std::string> lines;  // each the start of one line, or a piece of it after "..."
    };
    const std::vector<Expected> table = {
        {"a Null key in the middle of a block", false,
         {"tblX: row by row for rows 120 (a Null key, which the row's own lookup refuses)"}},
        {"several destination rows for a key", false,
         {"tblX: row by row for rows 6 (several destination rows hold the key: the row is looked up on its own)"}},
        {"a key met again in the same block", false,
         {"tblX: a block cut short before rows 20, 201 (its key may meet a row the block wrote)"}},
        {"keys no signature vouches for", false,
         {"tblX: a block cut short before rows 2-9 (a key the block wrote has a comparison that cannot be foreseen)",
          "tblX: row by row for rows 9 to the end (the first 8 blocks averaged fewer than 4 rows (keys met again, "
          "or keys whose comparison cannot be foreseen): the rest costs less row by row)"}},
        {"a Null into a column that takes none", false,
         {"tblX: row by row for rows 1-250 (the block's held writes failed when sent: ...NOT NULL...; the block "
          "was undone and done again row by row)"}},
        {"a Null into a column that takes none", true,
         {"tblX: a block failed for rows 1-250 (the block's held writes failed when sent: ...NOT NULL...; the error "
          "ended the transaction, so the block could not be undone; which row's write was refused could not be told)"}},
        {"a row without its parent in the middle of a block", false,
         {"tblX: row by row for rows 1-250 (the block's held writes failed when sent: ...FOREIGN KEY...; the block "
          "was undone and done again row by row)"}},
        {"a row without its parent in the middle of a block", true,
         {"tblX: a block failed for rows 1-250 (the block's held writes failed when sent: ...FOREIGN KEY...; the "
          "error ended the transaction, so the block could not be undone; which row's write was refused could not "
          "be told)"}},
    };
    for (const Expected& e : table) {
        SCOPED_TRACE(std::string(e.caseName) + (e.strict ? ", strict server" : ""));
        const Outcome o = transfer(caseNamed(e.caseName), FastPath::Blocks, false, e.strict);
        ASSERT_FALSE(o.paths.empty());
        EXPECT_EQ(o.paths.front(), "tblX: blocks (keys looked up a block at a time)");
        expectGaveWayLines(o.paths, e.lines);
        // Row by row asked for: the path line alone.
        const Outcome rows = transfer(caseNamed(e.caseName), FastPath::Blocks, true, e.strict);
        EXPECT_EQ(rows.paths, std::vector<std::string>{"tblX: row by row (row by row asked for)"});
    }
}

TEST_F(BlockPathTest, BlocksThatKeepEndingEarlyGiveWayToRowByRow) {
    const Case& c = caseNamed("keys no signature vouches for");
    const Outcome rows = transfer(c, FastPath::Blocks, true);
    const Outcome blocks = transfer(c, FastPath::Blocks, false);
    ASSERT_TRUE(blocks.ok);
    // Eight short blocks at most (a savepoint, a lookup, a batch, a release
    // each), then two statements a row as row by row.
    EXPECT_LE(blocks.statements, rows.statements + 8u * 3u);
}

// ---- the material cases on the blocks ----
//
// The material family (tblMaterijal and the dependent tables each material
// brings, in both run modes) with both sides on ODBC in the embedded dialect
// (the whole-catalog test's connections), transfer log on: the blocks against
// row by row, every table of both databases, the once-per-run list in its
// order, the logs, messages, progress and counts; and the same through a
// strict server where the reference goes through.

struct MaterialOutcome {
    bool ok = false;
    std::vector<Rows> sourceRows, destRows;
    std::vector<std::string> done, paths, refusals, transactionEnders;
    std::string runLog, errorLog, messages;
    ProgressState progress;
    std::vector<std::int32_t> bar;
    TableCounts counts;
    std::uint64_t statements = 0;
};

Rows tableRows(db::Connection& cn, const std::string& table) {
    try {
        return test::queryRows(cn, "SELECT * FROM " + table + " ORDER BY 1, 2");
    } catch (const std::exception&) {
        return {{"(no table)"}};
    }
}

MaterialOutcome transferMaterials(const test::MaterialScenario& s, bool rowByRow, bool strict = false) {
    TransferFixture f;
    test::createDatabase(f.dir / "source.db", s.source).reset();
    test::createDatabase(f.dir / "dest.db", s.dest).reset();
    test::StrictServer* strictSides[2] = {nullptr, nullptr};
    auto src = test::openOdbcInEmbeddedDialect(f.dir / "source.db");
    auto dst = test::openOdbcInEmbeddedDialect(f.dir / "dest.db");
    if (strict) {
        auto s1 = std::make_unique<test::StrictServer>(std::move(src));
        auto s2 = std::make_unique<test::StrictServer>(std::move(dst));
        strictSides[0] = s1.get();
        strictSides[1] = s2.get();
        src = std::move(s1);
        dst = std::move(s2);
    }
    f.src = std::move(src);
    f.dst = std::move(dst);
    f.form.setValue("chkFile", 1);
    MaterialOutcome o;
    CountTarget target{&o.counts};
    auto countedSource = makeCountingConnection(*f.src, CountRole::Source, target);
    auto countedDest = makeCountingConnection(*f.dst, CountRole::Destination, target);
    f.env.rowByRow = rowByRow;
    f.env.paths = &o.paths;
    TableArgs a = test::materialCall(f, s, *countedSource, *countedDest);
    f.progress.setObserver([&o](const ProgressState& p) { o.bar.push_back(p.done2); });
    const std::uint64_t before = f.src->statementsRun() + f.dst->statementsRun();
    f.dst->beginTransaction();
    f.src->beginTransaction();
    o.ok = f.run(a);
    // A strict server's failed table is rolled back on both sides, as a run
    // rolls it back (a transaction an error ended takes no COMMIT); otherwise
    // what was written up to a failure stays, so that it is compared too.
    for (db::Connection* side : {f.dst.get(), f.src.get()}) {
        if (!side->inTransaction()) continue;
        if (strict && !o.ok)
            side->rollback();
        else
            side->commit();
    }
    o.statements = f.src->statementsRun() + f.dst->statementsRun() - before;
    for (const char* t : test::kMaterialTables) {
        o.sourceRows.push_back(tableRows(*f.src, t));
        o.destRows.push_back(tableRows(*f.dst, t));
    }
    o.done = f.done.entries();
    o.runLog = f.runLogText();
    o.errorLog = f.errorLogText();
    for (const auto& m : f.host.messages) o.messages += m.text + "\n";
    o.progress = f.progress.state();
    for (auto* side : strictSides)
        if (side) {
            o.refusals.insert(o.refusals.end(), side->refusals.begin(), side->refusals.end());
            o.transactionEnders.insert(o.transactionEnders.end(), side->transactionEnders.begin(),
                                       side->transactionEnders.end());
        }
    return o;
}

class MaterialsOnTheBlocks : public ::testing::TestWithParam<std::size_t> {
protected:
    void SetUp() override {
        if (driverMissing(FastPath::Blocks)) GTEST_SKIP() << "the SQLite3 ODBC driver is not registered (libsqliteodbc)";
    }
    const test::MaterialScenario& scenario() const {
        static const std::vector<test::MaterialScenario> all = test::materialScenarios();
        return all[GetParam()];
    }
};

TEST_P(MaterialsOnTheBlocks, LeaveWhatRowByRowLeaves) {
    const test::MaterialScenario& s = scenario();
    const MaterialOutcome rows = transferMaterials(s, true);
    const MaterialOutcome blocks = transferMaterials(s, false);
    if (s.serverPath) {
        ASSERT_FALSE(blocks.paths.empty());
        EXPECT_EQ(blocks.paths.front(), s.serverPath);
    }
    EXPECT_EQ(blocks.ok, rows.ok);
    EXPECT_EQ(blocks.sourceRows, rows.sourceRows);
    EXPECT_EQ(blocks.destRows, rows.destRows);
    EXPECT_EQ(blocks.done, rows.done);
    EXPECT_EQ(blocks.runLog, rows.runLog);
    EXPECT_EQ(blocks.errorLog, rows.errorLog);
    EXPECT_EQ(blocks.messages, rows.messages);
    EXPECT_EQ(blocks.progress.done, rows.progress.done);
    EXPECT_EQ(blocks.progress.done2, rows.progress.done2);
    EXPECT_EQ(blocks.counts.added, rows.counts.added);
    EXPECT_EQ(blocks.counts.updated, rows.counts.updated);
    if (rows.ok) {
        EXPECT_EQ(blocks.counts.read, rows.counts.read);
        EXPECT_EQ(blocks.bar, rows.bar);
    }
    // What the failing cases are about, on this path too: the failing
    // dependent table named with its condition; unattended, the material
    // table's block with the last material's key condition.
    const std::string name = s.name;
    if (name == "a failing dependent row") {
        EXPECT_FALSE(rows.ok);
        EXPECT_NE(rows.errorLog.find("Table | tblLakovi"), std::string::npos) << rows.errorLog;
        EXPECT_NE(rows.errorLog.find("Where | IDMaterijal='M8'"), std::string::npos) << rows.errorLog;
    }
    // The translations and compositions: rows added where their materials
    // are there, a material added by the composition that first names it.
    const auto destTable = [&](const MaterialOutcome& o, const char* table) -> const Rows& {
        const auto at = std::find_if(std::begin(test::kMaterialTables), std::end(test::kMaterialTables),
                                     [&](const char* t) { return std::string(t) == table; });
        return o.destRows.at(static_cast<std::size_t>(at - std::begin(test::kMaterialTables)));
    };
    if (name.find("translations of materials the destination lacks") != std::string::npos) {
        EXPECT_TRUE(rows.ok) << rows.messages;
        const Rows& translations = destTable(rows, "tblMaterijalPrijevod");
        EXPECT_EQ(translations.size(), 295u);  // 300 but the four of 13 and 140 and the one of 77 not there
        for (const auto& row : translations) {
            EXPECT_NE(row.at(1), "M13");
            if (row.at(1) == "M77") {
                EXPECT_EQ(row, (std::vector<std::string>{"2", "M77", "new 2 77"}));
            }
        }
    }
    if (name.find("compositions adding the materials they name") != std::string::npos) {
        EXPECT_TRUE(rows.ok) << rows.messages;
        EXPECT_EQ(destTable(rows, "tblMaterijal").size(), 130u);
        EXPECT_EQ(destTable(rows, "tblMaterijalSastavnica").size(), 260u);
        // Each retry logs the error it cured: rows 10 (17) and 34 (120).
        std::size_t blocks = 0;
        for (std::size_t at = rows.errorLog.find("Table | tblMaterijalSastavnica"); at != std::string::npos;
             at = rows.errorLog.find("Table | tblMaterijalSastavnica", at + 1))
            ++blocks;
        EXPECT_EQ(blocks, 2u) << rows.errorLog;
    }
    if (name == "a failing composition naming a material nowhere") {
        EXPECT_FALSE(rows.ok);
        EXPECT_NE(rows.messages.find("WhereU | Sifra='M25' AND Rb=2 AND SifraZ='M999'"), std::string::npos)
            << rows.messages;
    }
    if (name == "unattended, a failing dependent row") {
        EXPECT_FALSE(rows.ok);
        EXPECT_NE(rows.errorLog.find("Table | tblMaterijal"), std::string::npos) << rows.errorLog;
        EXPECT_NE(rows.errorLog.find("WhereU | IDMaterijal='M"), std::string::npos) << rows.errorLog;
    }
}

// The line of a message that says what failed (after "Greška u funkciji ...").
std::string causeOf(const std::string& messages) {
    const std::size_t first = messages.find('\n');
    if (first == std::string::npos) return messages;
    return messages.substr(first + 1, messages.find('\n', first + 1) - first - 1);
}

// A strict server on both sides. Where row by row goes through there, it
// meets no refused statement on either path and gets the same rows and log.
// Where row by row fails there (a row fails; a save the rule retries after
// an error, which a strict server takes as the end of the transaction), the
// blocks fail too, keep nothing of the table either, and say the same cause:
// where no statement failed, with the same table and condition (the block
// was undone and done again row by row); where one did, the error that ended
// the transaction is the same on both paths, and the blocks send nothing but
// going back after it.
TEST_P(MaterialsOnTheBlocks, AStrictServerGetsWhatRowByRowLeaves) {
    const test::MaterialScenario& s = scenario();
    const MaterialOutcome reference = transferMaterials(s, true);
    const MaterialOutcome strictRows = transferMaterials(s, true, true);
    const MaterialOutcome strictBlocks = transferMaterials(s, false, true);
    if (strictRows.ok) {
        for (const MaterialOutcome* strict : {&strictRows, &strictBlocks}) {
            const bool rowByRow = strict == &strictRows;
            EXPECT_EQ(strict->refusals, std::vector<std::string>{}) << rowByRow;
            EXPECT_TRUE(strict->ok) << strict->messages;
            EXPECT_EQ(strict->destRows, reference.destRows) << rowByRow;
            EXPECT_EQ(strict->done, reference.done) << rowByRow;
            EXPECT_TRUE(strict->runLog == reference.runLog) << rowByRow;
        }
        return;
    }
    EXPECT_FALSE(strictBlocks.ok) << strictBlocks.messages;
    EXPECT_EQ(strictBlocks.destRows, strictRows.destRows);
    EXPECT_EQ(strictBlocks.sourceRows, strictRows.sourceRows);
    EXPECT_EQ(causeOf(strictBlocks.messages), causeOf(strictRows.messages)) << strictBlocks.messages;
    EXPECT_EQ(strictBlocks.transactionEnders, strictRows.transactionEnders);
    if (strictRows.transactionEnders.empty()) {
        EXPECT_EQ(strictBlocks.messages, strictRows.messages);
        EXPECT_EQ(strictBlocks.errorLog, strictRows.errorLog);
        EXPECT_EQ(strictBlocks.refusals, std::vector<std::string>{});
    } else {
        for (const auto& r : strictBlocks.refusals) EXPECT_EQ(r.rfind("25000 ", 0), 0u) << r;
    }
    if (std::string(s.name) == "a failing dependent row a trigger refuses") {
        // The family went row by row: the dependent table's own error block,
        // then the material's.
        EXPECT_EQ(strictBlocks.messages, strictRows.messages);
        EXPECT_EQ(strictBlocks.errorLog, strictRows.errorLog);
        EXPECT_NE(strictBlocks.errorLog.find("Table | tblLakovi"), std::string::npos) << strictBlocks.errorLog;
    }
    if (std::string(s.name) == "a failing dependent row refused only as it is written") {
        // Refused in a held batch that the driver marks no set of: no row is
        // named, and the line where the blocks gave way says so.
        ASSERT_FALSE(strictRows.transactionEnders.empty());
        EXPECT_TRUE(std::any_of(strictBlocks.paths.begin(), strictBlocks.paths.end(), [](const std::string& line) {
            return line.find("the block's held writes failed when sent") != std::string::npos &&
                   line.ends_with("which row's write was refused could not be told)");
        })) << ::testing::PrintToString(strictBlocks.paths);
        EXPECT_NE(strictBlocks.errorLog.find("   WhereU | \r\n"), std::string::npos) << strictBlocks.errorLog;
        EXPECT_NE(strictRows.errorLog.find("IDMaterijal='M8'"), std::string::npos) << strictRows.errorLog;
    }
}

std::string materialCaseName(const ::testing::TestParamInfo<std::size_t>& info) {
    static const std::vector<test::MaterialScenario> all = test::materialScenarios();
    return test::caseTestName(all[info.param].name, info.param);
}

INSTANTIATE_TEST_SUITE_P(EveryMaterialCase, MaterialsOnTheBlocks,
                         ::testing::Range<std::size_t>(0, test::materialScenarios().size()), materialCaseName);

// Where the material blocks give way, or a block is cut short, a line under
// the path line says so, as for any table's blocks.
TEST_F(BlockPathTest, MaterialBlocksSayWhereTheyGaveWay) {
    struct Expected {
        const char* caseName;
        bool strict;
        std::vector<std::string> lines;
    };
    const std::vector<Expected> table = {
        {"several rows of one material in the database's order, a material without rows",
         false,
         {"tblMaterijal: row by row for rows 1, 250-252, 500 (rows it brings meet each other or have a Null key: the "
          "material goes on its own)",
          "tblMaterijal: a block cut short before rows 250, 500 (rows it brings may meet rows of the block)"}},
        {"numbers differing in letter case, rows compared without it",
         false,
         {"tblMaterijal: a block cut short before rows 13 (its key or number may meet one of the block)",
          "tblMaterijal: a block cut short before rows 5, 13 (rows it brings may meet rows of the block)",
          "tblMaterijal: row by row for rows 5, 13 (rows it brings meet each other or have a Null key: the material "
          "goes on its own)"}},
        {"a failing dependent row refused only as it is written",
         false,
         {"tblMaterijal: row by row for rows 1-12 (the block's held writes failed when sent: ...NOT NULL...; the "
          "block was undone and done again row by row)"}},
        {"a failing dependent row refused only as it is written",
         true,
         {"tblMaterijal: a block failed for rows 1-12 (the block's held writes failed when sent: ...NOT NULL...; the "
          "error ended the transaction, so the block could not be undone; which row's write was refused could not "
          "be told)"}},
    };
    static const std::vector<test::MaterialScenario> all = test::materialScenarios();
    for (const Expected& e : table) {
        SCOPED_TRACE(std::string(e.caseName) + (e.strict ? ", strict server" : ""));
        const auto it = std::find_if(all.begin(), all.end(), [&](const auto& s) { return s.name == std::string(e.caseName); });
        ASSERT_NE(it, all.end());
        const MaterialOutcome o = transferMaterials(*it, false, e.strict);
        ASSERT_FALSE(o.paths.empty());
        EXPECT_EQ(o.paths.front(), "tblMaterijal: blocks (materials and the rows they bring, a block at a time)");
        expectGaveWayLines(o.paths, e.lines);
    }
}

// The interactive materials take the new path, and it pays: a few statements
// a block of materials and their dependent rows, where row by row sends a
// few for each material and each dependent table.
TEST_F(BlockPathTest, MaterialsAndTheRowsTheyBringGoABlockAtATime) {
    const test::MaterialScenario* many = nullptr;
    static const std::vector<test::MaterialScenario> all = test::materialScenarios();
    for (const auto& s : all)
        if (std::string(s.name) == "materials over several blocks") many = &s;
    ASSERT_NE(many, nullptr);
    const MaterialOutcome rows = transferMaterials(*many, true);
    const MaterialOutcome blocks = transferMaterials(*many, false);
    ASSERT_TRUE(blocks.ok) << blocks.messages;
    ASSERT_FALSE(blocks.paths.empty());
    EXPECT_EQ(blocks.paths.front(), "tblMaterijal: blocks (materials and the rows they bring, a block at a time)");
    EXPECT_GE(rows.statements, 4u * 700u);
    EXPECT_LE(blocks.statements, 80u);
}

// The translations and the compositions go a block at a time on a server:
// a few statements a block (and a row on its own where a composition names a
// material that is not there), where row by row sends two or three a row.
TEST_F(BlockPathTest, TranslationsAndCompositionsGoABlockAtATime) {
    static const std::vector<test::MaterialScenario> all = test::materialScenarios();
    int seen = 0;
    for (const auto& s : all) {
        const std::string name = s.name;
        if (name != "translations of materials the destination lacks" &&
            name != "compositions adding the materials they name")
            continue;
        ++seen;
        SCOPED_TRACE(name);
        const MaterialOutcome rows = transferMaterials(s, true);
        const MaterialOutcome blocks = transferMaterials(s, false);
        ASSERT_TRUE(blocks.ok) << blocks.messages;
        EXPECT_GE(rows.statements, 2u * 260u);
        // The compositions' table has a trigger (it stands for the server's
        // foreign key), so their writes are not held but sent one at a time;
        // the lookups still go a block at a time.
        const bool writesAtOnce = name == "compositions adding the materials they name";
        EXPECT_LE(blocks.statements, (writesAtOnce ? 260u : 0u) + 60u);
    }
    EXPECT_EQ(seen, 2);
}

}  // namespace
}  // namespace prb
