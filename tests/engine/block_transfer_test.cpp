// A table transfer to a server destination looks up a block of keys at once
// and holds its writes back until the block's end; the run counts them when
// they are sent. (What the blocks leave against row by row is compared for
// every case in paths_harness_test.cpp.)
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/transfer/table_transfer.h"
#include "engine/run/transfer_counts.h"
#include "platform/db/odbc_backend.h"
#include "support/strict_server.h"
#include "transfer_fixture.h"

namespace prb {
namespace {

using test::Rows;
using test::TransferFixture;
using test::inserts;
using test::plus;

class BlockTransferTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::odbcDriverRegistered("SQLite3")) GTEST_SKIP() << "the SQLite3 ODBC driver is not registered (libsqliteodbc)";
    }
};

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

// A table the server lacks is passed over, found so in the catalog: no
// statement fails, so the transaction goes on and commits.
TEST_F(BlockTransferTest, ATableTheServerLacksIsPassedOverAndTheTransactionGoesOn) {
    TransferFixture f;
    f.src = test::createDatabase(f.dir / "source.db", {"CREATE TABLE tblX (ID INTEGER PRIMARY KEY, Naziv TEXT)",
                                                         "INSERT INTO tblX VALUES (1, 'a')"});
    test::createDatabase(f.dir / "dest.db", {"CREATE TABLE tblY (ID INTEGER PRIMARY KEY)"}).reset();
    db::ProviderSettings odbc;
    odbc.odbcDriver = "SQLite3";
    auto strict = std::make_unique<test::StrictServer>(db::openConnection(
        "Provider=SQLNCLI;Server=local;Database=" + (f.dir / "dest.db").string() + ";UID=t;PWD=t;", odbc));
    test::StrictServer& server = *strict;
    f.dst = std::move(strict);
    f.dst->beginTransaction();
    f.dst->execute("INSERT INTO tblY VALUES (7)", {});
    EXPECT_TRUE(f.run(f.args("tblX", "ID", "Lng")));
    EXPECT_NO_THROW(f.dst->commit());
    EXPECT_EQ(server.refusals, std::vector<std::string>{});
    EXPECT_EQ(server.transactionEnders, std::vector<std::string>{});
    EXPECT_TRUE(f.host.messages.empty());
    EXPECT_EQ(f.dest("SELECT ID FROM tblY"), (Rows{{"7"}}));
}

// A block's rows that name rows of another table (a translation names its
// material) ask whether those rows are there by their key alone, as the
// rule's own statement does: the named table's other columns (a picture, a
// column a driver may fail to read) are neither read nor risked.
TEST_F(BlockTransferTest, TheRowsABlockNamesAreLookedUpByTheirKeyAlone) {
    class KeyedReadWatch final : public db::ForwardingConnection {
    public:
        using ForwardingConnection::ForwardingConnection;
        std::unique_ptr<db::KeyedRows> keyedRows(const std::string& table, const std::vector<std::string>& keys,
                                                 db::KeyedRead read) override {
            asked.push_back(table + (read == db::KeyedRead::KeysOnly ? ": keys alone" : ": whole rows"));
            return inner().keyedRows(table, keys, read);
        }
        std::vector<std::string> asked;
    };
    TransferFixture f;
    const std::string translations =
        "CREATE TABLE tblMaterijalPrijevod (IDMaterijal VARCHAR(20), Jezik VARCHAR(5), Naziv VARCHAR(50), "
        "PRIMARY KEY (IDMaterijal, Jezik))";
    f.src = test::createDatabase(f.dir / "source.db",
                                 {translations, "INSERT INTO tblMaterijalPrijevod VALUES ('M1', 'EN', 'one'), "
                                                "('M2', 'EN', 'two'), ('M3', 'DE', 'drei')"});
    test::createDatabase(f.dir / "dest.db",
                         {translations,
                          "CREATE TABLE tblMaterijal (IDMaterijal VARCHAR(20) PRIMARY KEY, Slika BLOB, Naziv VARCHAR(50))",
                          "INSERT INTO tblMaterijal VALUES ('M1', zeroblob(70000), 'a'), ('M3', x'00', 'c')"})
        .reset();
    db::ProviderSettings odbc;
    odbc.odbcDriver = "SQLite3";
    auto watch = std::make_unique<KeyedReadWatch>(std::make_unique<test::StrictServer>(db::openConnection(
        "Provider=SQLNCLI;Server=local;Database=" + (f.dir / "dest.db").string() + ";UID=t;PWD=t;", odbc)));
    KeyedReadWatch& watched = *watch;
    f.dst = std::move(watch);
    f.dst->beginTransaction();
    TableArgs a = f.args("tblMaterijalPrijevod", "IDMaterijal,Jezik", "Str,Str");
    a.AddNew = true;
    a.Update = true;
    EXPECT_TRUE(f.run(a));
    f.dst->commit();
    EXPECT_EQ(watched.asked, (std::vector<std::string>{"tblMaterijalPrijevod: whole rows", "tblMaterijal: keys alone"}));
    // A translation of a material the destination lacks is not added.
    EXPECT_EQ(f.dest("SELECT IDMaterijal, Jezik, Naziv FROM tblMaterijalPrijevod ORDER BY IDMaterijal"),
              (Rows{{"M1", "EN", "one"}, {"M3", "DE", "drei"}}));
}

}  // namespace
}  // namespace prb
