// A table transfer to a server destination looks up a block of keys at once
// and holds its writes back until the block's end. Each case here runs the
// same transfer twice, on fresh copies of the same files: once so, once row
// by row (the reference), and both must leave the same destination rows, the
// same transfer and error logs, messages and progress. The destination is
// reached through the ODBC backend and the SQLite ODBC driver, as a server is.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/table_transfer.h"
#include "engine/transfer_counts.h"
#include "platform/db/odbc_backend.h"
#include "transfer_fixture.h"

namespace prb {
namespace {

using test::Rows;
using test::TransferFixture;
using test::inserts;
using test::plus;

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

struct Scenario {
    const char* name;
    std::vector<std::string> source, dest;
    const char* keyFields;
    const char* keyTypes;
    const char* order;  // ORDER BY of the destination rows compared
    bool inTransaction = true;
    std::size_t expectedRows = 0;  // destination rows after the row-by-row run
    const char* check = nullptr;   // a query of the destination whose rows are compared as well
};

struct Outcome {
    bool ok = false;
    Rows rows;
    std::string runLog, errorLog, messages;
    std::int32_t ticks = 0;
    std::vector<std::int32_t> bar;  // the table bar's count each time it was shown
    std::uint64_t statements = 0;
    Rows checked;
};

Outcome transfer(const Scenario& s, bool rowByRow) {
    TransferFixture f;
    f.src = test::createDatabase(f.dir / "source.db", s.source);
    test::createDatabase(f.dir / "dest.db", s.dest).reset();
    db::ProviderSettings odbc;
    odbc.odbcDriver = "SQLite3";
    odbc.connectTimeoutSeconds = 5;
    f.dst = std::make_unique<LimitForm>(db::openConnection(
        "Provider=SQLNCLI;Server=local;Database=" + (f.dir / "dest.db").string() + ";UID=t;PWD=t;", odbc));
    f.env.rowByRow = rowByRow;
    f.form.setValue("chkFile", 1);
    TableArgs a = f.args("tblX", s.keyFields, s.keyTypes);
    a.Progress = true;
    Outcome o;
    f.progress.setObserver([&o](const ProgressState& p) { o.bar.push_back(p.done2); });
    const std::uint64_t before = f.dst->statementsRun();
    if (s.inTransaction) f.dst->beginTransaction();
    o.ok = f.run(a);
    // What was written up to a failure stays, so that it is compared too.
    if (s.inTransaction) f.dst->commit();
    o.statements = f.dst->statementsRun() - before;
    o.rows = f.dest(std::string("SELECT * FROM tblX ORDER BY ") + s.order);
    if (s.check) o.checked = f.dest(s.check);
    o.runLog = f.runLogText();
    o.errorLog = f.errorLogText();
    for (const auto& m : f.host.messages) o.messages += m.text + "\n";
    o.ticks = f.progress.state().done2;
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

std::vector<Scenario> scenarios() {
    const std::string intTable = "CREATE TABLE tblX (ID INTEGER PRIMARY KEY, Naziv TEXT, Kol INTEGER)";
    const std::string nocaseTable = "CREATE TABLE tblX (Sifra VARCHAR(20) COLLATE NOCASE PRIMARY KEY, Naziv VARCHAR(50))";
    const std::string looseTable = "CREATE TABLE tblX (Sifra VARCHAR(20), Naziv VARCHAR(50))";
    std::vector<Scenario> out;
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
    // Two key fields.
    out.push_back({"two key fields",
                   plus({"CREATE TABLE tblX (Sifra TEXT, Kol INTEGER, Naziv TEXT)"},
                        inserts(1, 300, [](int i) { return q("s" + n(i % 7)) + ", " + n(i) + ", 'new'"; })),
                   plus({"CREATE TABLE tblX (Sifra TEXT, Kol INTEGER, Naziv TEXT, PRIMARY KEY (Sifra, Kol))"},
                        inserts(1, 100, [](int i) { return q("s" + n((i * 3) % 7)) + ", " + n(i * 3) + ", 'old'"; })),
                   "Sifra,Kol", "Str,Lng", "Sifra, Kol", true, 300});
    return out;
}

class BlockTransferTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::odbcDriverRegistered("SQLite3")) GTEST_SKIP() << "the SQLite3 ODBC driver is not registered (libsqliteodbc)";
    }
};

TEST_F(BlockTransferTest, LeavesWhatRowByRowLeaves) {
    for (const Scenario& s : scenarios()) {
        SCOPED_TRACE(s.name);
        const Outcome rows = transfer(s, true);
        const Outcome blocks = transfer(s, false);
        EXPECT_EQ(rows.rows.size(), s.expectedRows) << rows.messages;
        EXPECT_EQ(blocks.ok, rows.ok);
        EXPECT_EQ(blocks.rows, rows.rows);
        EXPECT_EQ(blocks.checked, rows.checked);
        EXPECT_EQ(blocks.runLog, rows.runLog);
        EXPECT_EQ(blocks.errorLog, rows.errorLog);
        EXPECT_EQ(blocks.messages, rows.messages);
        EXPECT_EQ(blocks.ticks, rows.ticks);
        // The bar moves row by row; after a failure it may go back to where
        // its block began.
        if (rows.ok) {
            EXPECT_EQ(blocks.bar, rows.bar);
        }
    }
}

TEST_F(BlockTransferTest, BinaryValuesLandWhole) {
    for (const Scenario& s : scenarios()) {
        if (s.check == nullptr) continue;
        const Outcome blocks = transfer(s, false);
        ASSERT_TRUE(blocks.ok) << blocks.messages;
        ASSERT_EQ(blocks.checked.size(), 300u);
        for (int i = 1; i <= 300; ++i) EXPECT_EQ(blocks.checked[static_cast<std::size_t>(i - 1)].at(1), pictureHex(i)) << i;
        return;
    }
    FAIL() << "no such case";
}

TEST_F(BlockTransferTest, SendsFewStatementsPerRow) {
    const Scenario s = scenarios().front();
    const Outcome rows = transfer(s, true);
    const Outcome blocks = transfer(s, false);
    ASSERT_TRUE(blocks.ok);
    // Row by row: a lookup and a write per row. In blocks: a lookup, the
    // batched writes and the savepoint's two statements per block.
    EXPECT_GE(rows.statements, 2u * 600u);
    EXPECT_LE(blocks.statements, 30u);
}

TEST_F(BlockTransferTest, BlocksThatKeepEndingEarlyGiveWayToRowByRow) {
    for (const Scenario& s : scenarios()) {
        if (s.name != std::string("keys no signature vouches for")) continue;
        const Outcome rows = transfer(s, true);
        const Outcome blocks = transfer(s, false);
        ASSERT_TRUE(blocks.ok);
        // Eight short blocks at most (a savepoint, a lookup, a batch, a release
        // each), then two statements a row as row by row.
        EXPECT_LE(blocks.statements, rows.statements + 8u * 3u);
        return;
    }
    FAIL() << "no such case";
}

// The run's counts of added and updated rows take held writes once they are
// sent; writes of a block given up are not counted.
TEST_F(BlockTransferTest, HeldWritesAreCountedWhenSent) {
    test::TempDir dir;
    test::createDatabase(dir / "dest.db", {"CREATE TABLE tblX (ID INTEGER PRIMARY KEY, Naziv VARCHAR(20))",
                                           "INSERT INTO tblX VALUES (1, 'a'), (2, 'b')"})
        .reset();
    db::ProviderSettings odbc;
    odbc.odbcDriver = "SQLite3";
    auto raw = db::openConnection("Provider=SQLNCLI;Server=local;Database=" + (dir / "dest.db").string() + ";UID=t;PWD=t;",
                                  odbc);
    TableCounts counts;
    CountTarget target{&counts};
    auto dst = makeCountingConnection(*raw, CountRole::Destination, target);
    auto block = dst->keyedRows("tblX", {"ID"});
    ASSERT_TRUE(block);
    const auto writeBlock = [&] {
        block->lookUp({{Value(std::int32_t{1})}, {Value(std::int32_t{3})}, {Value(std::int32_t{2})}});
        for (std::size_t i = 0; i < 3; ++i) {
            db::Recordset* rs = block->rowsOf(i);
            ASSERT_TRUE(rs);
            if (rs->eof()) {
                rs->addNew();
                rs->setValue(0, Value(std::int32_t{3}));
            }
            rs->setValue(1, Value("new"));
            rs->update();
        }
    };
    dst->beginTransaction();
    ASSERT_TRUE(block->holdsWrites());
    dst->savepoint("prb_block");
    writeBlock();
    EXPECT_EQ(counts.added + counts.updated, 0);
    dst->rollbackToSavepoint("prb_block");  // given up: done again
    dst->releaseSavepoint("prb_block");
    writeBlock();
    block->flush();
    dst->commit();
    EXPECT_EQ(counts.added, 1);
    EXPECT_EQ(counts.updated, 2);
    // Without a transaction each write counts at once.
    writeBlock();  // row 3 is there now: three updates
    EXPECT_EQ(counts.updated, 5);
    EXPECT_EQ(test::queryRows(*raw, "SELECT ID, Naziv FROM tblX ORDER BY ID"),
              (Rows{{"1", "new"}, {"2", "new"}, {"3", "new"}}));
}

}  // namespace
}  // namespace prb
