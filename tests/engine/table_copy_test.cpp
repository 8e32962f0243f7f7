// On the embedded database a plain keyed table is written by the destination
// in one statement. (What it leaves against row by row is compared for every
// case in paths_harness_test.cpp.) Here: a full disk during the table.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/transfer/table_transfer.h"
#include "engine/run/transfer_counts.h"
#include "transfer_fixture.h"

namespace prb {
namespace {

using test::Rows;
using test::CopyWatch;
using test::TransferFixture;
using test::inserts;
using test::plus;

std::string n(int i) { return std::to_string(i); }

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
