// On the embedded database a plain keyed table is written by the destination
// in one statement. Each case here runs the same transfer twice, on fresh
// copies of the same files: once so, once row by row (the reference); both
// must leave the same destination rows, error log, messages, progress and
// counts. Each case also says whether the one statement did the table, or
// the table went row by row (the copy declined, or failed and was undone).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/table_transfer.h"
#include "engine/transfer_counts.h"
#include "transfer_fixture.h"

namespace prb {
namespace {

using test::Rows;
using test::CopyWatch;
using test::TransferFixture;
using test::inserts;
using test::plus;

struct Scenario {
    const char* name;
    std::vector<std::string> source, dest;
    const char* keyFields;
    const char* keyTypes;
    const char* order;  // ORDER BY of the destination rows compared
    bool copied;        // done by one statement
    std::function<void(TableArgs&)> adjust = {};
    bool inTransaction = true;
};

struct Outcome {
    bool ok = false;
    Rows rows;
    std::string errorLog, messages;
    std::int32_t ticks = 0;
    std::vector<std::int32_t> bar;
    TableCounts counts;
    int copies = 0;
};

Outcome transfer(const Scenario& s, bool rowByRow) {
    TransferFixture f;
    f.databases(s.source, s.dest);
    auto watch = std::make_unique<CopyWatch>(std::move(f.dst));
    CopyWatch& w = *watch;
    f.dst = std::move(watch);
    Outcome o;
    CountTarget target{&o.counts};
    auto countedSource = makeCountingConnection(*f.src, CountRole::Source, target);
    auto countedDest = makeCountingConnection(*f.dst, CountRole::Destination, target);
    f.env.rowByRow = rowByRow;
    TableArgs a = f.args("tblX", s.keyFields, s.keyTypes);
    a.source = countedSource.get();
    a.destination = countedDest.get();
    a.Progress = true;
    if (s.adjust) s.adjust(a);
    f.progress.setObserver([&o](const ProgressState& p) { o.bar.push_back(p.done2); });
    if (s.inTransaction) f.dst->beginTransaction();
    o.ok = f.run(a);
    // What was written up to a failure stays, so that it is compared too.
    if (s.inTransaction) f.dst->commit();
    o.rows = f.dest(std::string("SELECT * FROM tblX ORDER BY ") + s.order);
    o.errorLog = f.errorLogText();
    for (const auto& m : f.host.messages) o.messages += m.text + "\n";
    o.ticks = f.progress.state().done2;
    o.copies = w.done;
    if (rowByRow) {
        EXPECT_EQ(w.tried, 0);
    }
    return o;
}

std::string q(const std::string& text) { return "'" + text + "'"; }
std::string n(int i) { return std::to_string(i); }

std::vector<Scenario> scenarios() {
    const std::string intTable = "CREATE TABLE tblX (ID INTEGER PRIMARY KEY, Naziv VARCHAR(30), Kol INTEGER, Sys INTEGER)";
    const std::string looseTable = "CREATE TABLE tblX (Sifra VARCHAR(20), Naziv VARCHAR(50))";
    const std::string nocaseTable = "CREATE TABLE tblX (Sifra VARCHAR(20) COLLATE NOCASE PRIMARY KEY, Naziv VARCHAR(50))";
    std::vector<Scenario> out;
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

TEST(TableCopyTest, LeavesWhatRowByRowLeaves) {
    for (const Scenario& s : scenarios()) {
        SCOPED_TRACE(s.name);
        const Outcome rows = transfer(s, true);
        const Outcome copy = transfer(s, false);
        EXPECT_EQ(copy.copies, s.copied ? 1 : 0);
        EXPECT_EQ(copy.ok, rows.ok);
        EXPECT_EQ(copy.rows, rows.rows);
        EXPECT_EQ(copy.errorLog, rows.errorLog);
        EXPECT_EQ(copy.messages, rows.messages);
        EXPECT_EQ(copy.ticks, rows.ticks);
        EXPECT_EQ(copy.counts.read, rows.counts.read);
        EXPECT_EQ(copy.counts.added, rows.counts.added);
        EXPECT_EQ(copy.counts.updated, rows.counts.updated);
        // The bar moves row by row; after a copy that failed it goes back to
        // where it stood and moves again with the row loop.
        if (s.copied) {
            EXPECT_EQ(copy.bar, rows.bar);
        }
    }
}

TEST(TableCopyTest, TheCasesSayWhatTheyShow) {
    // Each case's reference outcome, so that a case cannot pass by doing nothing.
    for (const Scenario& s : scenarios()) {
        SCOPED_TRACE(s.name);
        const Outcome rows = transfer(s, true);
        const bool fails = std::string(s.name).find("failing") != std::string::npos ||
                           std::string(s.name).find("Null") != std::string::npos ||
                           std::string(s.name).find("parent") != std::string::npos;
        EXPECT_EQ(rows.ok, !fails) << rows.messages;
        if (!fails) {
            EXPECT_FALSE(rows.rows.empty());
            EXPECT_GT(rows.counts.added + rows.counts.updated, 0);
        }
    }
}

// A destination whose disk fills up during the table: the run says so,
// nothing of the table stays, no journal is left beside the file, and the
// file is checked before it is called whole. The same either way.
TEST(TableCopyTest, AFullDiskIsReportedAsSuchAndLeavesTheFileWhole) {
    const std::string table = "CREATE TABLE tblX (ID INTEGER PRIMARY KEY, Naziv VARCHAR(200), Kol INTEGER, Sys INTEGER)";
    const std::string name(150, 'x');
    for (bool rowByRow : {false, true}) {
        SCOPED_TRACE(rowByRow ? "row by row" : "one statement");
        TransferFixture f;
        f.databases(plus({table}, inserts(1, 2000, [&](int i) { return n(i) + ", '" + name + "', " + n(i) + ", 1"; })),
                    plus({table}, inserts(1, 10, [](int i) { return n(i * 2) + ", 'old', 0, 2"; })));
        // The file may grow by a few pages only, as on a disk that is full.
        const std::string pages = f.dest("PRAGMA page_count").at(0).at(0);
        f.dst->execute("PRAGMA max_page_count = " + n(std::stoi(pages) + 3));
        f.env.rowByRow = rowByRow;
        TableArgs a = f.args("tblX", "ID", "Lng");
        f.dst->beginTransaction();
        EXPECT_FALSE(f.run(a));
        if (f.dst->inTransaction()) f.dst->rollback();
        ASSERT_EQ(f.host.messages.size(), 1u);
        const std::string& said = f.host.messages[0].text;
        EXPECT_NE(said.find("The disk is full"), std::string::npos) << said;
        EXPECT_NE(said.find("the file is whole"), std::string::npos) << said;
        EXPECT_EQ(said.find("savepoint"), std::string::npos) << said;
        EXPECT_FALSE(std::filesystem::exists(f.dir / "dest.db-journal"));
        EXPECT_EQ(f.dest("SELECT COUNT(*), SUM(Kol) FROM tblX"), (Rows{{"10", "0"}}));
        EXPECT_EQ(f.dest("PRAGMA integrity_check"), (Rows{{"ok"}}));
    }
}

}  // namespace
}  // namespace prb
