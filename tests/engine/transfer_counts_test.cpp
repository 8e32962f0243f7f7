// The run's counting connections: rows read, added and updated, also when a
// recordset is opened again for the next call instead of anew.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/run/transfer_counts.h"
#include "platform/db/provider.h"
#include "support/support.h"

namespace prb {
namespace {

// Opens the file through the provider with default settings, after execSql has already written the
// table and its three rows into it.
std::unique_ptr<db::Connection> open(const std::filesystem::path& file) {
    return db::openConnection("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file.string() + ";", {});
}

// Walks to eof so that every row of the recordset is fetched, which is when the test expects
// counts.read to grow.
void readAll(db::Recordset& rs) {
    while (!rs.eof()) rs.moveNext();
}

TEST(TransferCountsTest, ARecordsetOpenedAgainCountsLikeANewOne) {
    test::TempDir dir;
    test::execSql(dir / "a.mdb", {"CREATE TABLE tblX (ID INTEGER PRIMARY KEY, Grupa INTEGER, Naziv TEXT)",
                                  "INSERT INTO tblX VALUES (1, 1, 'a'), (2, 1, 'b'), (3, 2, 'c')"});
    auto raw = open(dir / "a.mdb");
    TableCounts counts;
    CountTarget target{&counts};

    // Both wrappers share one CountTarget on the same raw connection, so every count below lands
    // in the single TableCounts. The Source role is the one whose fetched rows are added to read.
    auto source = makeCountingConnection(*raw, CountRole::Source, target);
    auto rs = source->openRecordset("SELECT * FROM tblX WHERE Grupa = ?", db::CursorType::ForwardOnly,
                                    db::LockType::ReadOnly, {Value(std::int32_t{1})});
    readAll(*rs);
    EXPECT_EQ(counts.read, 2);
    rs->close();
    ASSERT_TRUE(rs->canReopen());
    // Reopened with Grupa = 2 the recordset fetches one more row, so read goes from 2 to 3, just
    // as a fresh recordset would add it.
    ASSERT_TRUE(rs->reopen({Value(std::int32_t{2})}));
    readAll(*rs);
    EXPECT_EQ(counts.read, 3);
    rs->close();
    ASSERT_TRUE(rs->reopen({Value(std::int32_t{3})}));  // no rows
    readAll(*rs);
    EXPECT_EQ(counts.read, 3);
    rs->close();

    // With the Destination role, addNew and update are expected to count as added and updated,
    // while rows this recordset fetches leave read alone.
    auto destination = makeCountingConnection(*raw, CountRole::Destination, target);
    auto ed = destination->openRecordset("SELECT * FROM tblX WHERE ID = ?", db::CursorType::Keyset,
                                         db::LockType::Optimistic, {Value(std::int32_t{9})});
    // ID 9 is not in the table, so the recordset is empty and addNew makes a new row, counted as
    // added.
    ASSERT_TRUE(ed->eof());
    ed->addNew();
    ed->setValue(0, Value(std::int32_t{9}));
    ed->setValue(2, Value("novi"));
    ed->update();
    ed->close();
    // Reopened on ID 1, a row that exists, so the second update changes that row and counts as
    // updated, not added.
    ASSERT_TRUE(ed->reopen({Value(std::int32_t{1})}));
    ASSERT_FALSE(ed->eof());
    ed->setValue(2, Value("izmijenjen"));
    ed->update();
    ed->close();
    EXPECT_EQ(counts.added, 1);
    EXPECT_EQ(counts.updated, 1);
    EXPECT_EQ(counts.read, 3);  // destination reads are not the table's reads
    EXPECT_EQ(test::queryLines(dir / "a.mdb", "SELECT ID, Naziv FROM tblX WHERE ID IN (1, 9) ORDER BY ID"),
              (std::vector<std::string>{"1|izmijenjen", "9|novi"}));
}

}  // namespace
}  // namespace prb
