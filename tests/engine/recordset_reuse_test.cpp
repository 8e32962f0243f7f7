// Recordsets kept by one call and opened again by the next on the same text:
// the source's rows and the destination's lookup stay apart also when both
// are the same database, and every call sees the rows written before it.
#include <gtest/gtest.h>

#include "engine/transfer/table_transfer.h"
#include "transfer_fixture.h"

namespace prb {
namespace {

using test::Rows;
using test::TransferFixture;

const char* kMat =
    "CREATE TABLE tblMaterijal (IDMaterijal VARCHAR(20), Naziv VARCHAR(50), Cijena DOUBLE, SysKorisnik INTEGER, "
    "IDPartner INTEGER, VerzijaZ SMALLINT, Prebacen BIT)";
const char* kIspune = "CREATE TABLE tblIspune (IDMaterijal VARCHAR(20), Debljina INTEGER)";

TableArgs materials(TransferFixture& f) {
    auto a = f.args("tblMaterijal", "IDMaterijal", "Str");
    a.Fields = "SysKorisnik";
    a.Types = "Lng";
    a.Values = "3";
    return a;
}

TEST(RecordsetReuseTest, MaterialsOntoTheSameDatabase) {
    // Each material's dependent rows are read and looked up with the same
    // statement text on the one connection.
    TransferFixture f;
    f.databases({kMat, kIspune, "INSERT INTO tblMaterijal VALUES ('A','a',1,0,0,1,0)",
                 "INSERT INTO tblMaterijal VALUES ('B','b',2,0,0,1,0)", "INSERT INTO tblMaterijal VALUES ('C','c',3,0,0,1,0)",
                 "INSERT INTO tblIspune VALUES ('A',4)", "INSERT INTO tblIspune VALUES ('B',5)",
                 "INSERT INTO tblIspune VALUES ('C',6)"},
                {kMat});
    auto a = materials(f);
    a.destination = a.source;
    ASSERT_TRUE(f.run(a));
    EXPECT_TRUE(f.host.messages.empty());
    EXPECT_EQ(f.source("SELECT IDMaterijal, Naziv, SysKorisnik FROM tblMaterijal ORDER BY IDMaterijal"),
              (Rows{{"A", "a", "3"}, {"B", "b", "3"}, {"C", "c", "3"}}));
    EXPECT_EQ(f.source("SELECT IDMaterijal, Debljina FROM tblIspune ORDER BY IDMaterijal"),
              (Rows{{"A", "4"}, {"B", "5"}, {"C", "6"}}));
}

TEST(RecordsetReuseTest, EachCallSeesTheRowsWrittenBeforeIt) {
    // Materials A and B, the dependent rows keyed by the material alone: the
    // second source row of A overwrites the row that the first one added, and
    // B's row, already there, is overwritten too.
    for (const char* podtip : {"", "Lomardis"}) {
        SCOPED_TRACE(podtip);
        TransferFixture f;
        f.params.Podtip = podtip;
        f.databases({kMat, kIspune, "INSERT INTO tblMaterijal VALUES ('A','a',1,0,0,1,0)",
                     "INSERT INTO tblMaterijal VALUES ('B','b',2,0,0,1,0)", "INSERT INTO tblIspune VALUES ('A',4)",
                     "INSERT INTO tblIspune VALUES ('A',5)", "INSERT INTO tblIspune VALUES ('B',6)"},
                    {kMat, kIspune, "INSERT INTO tblIspune VALUES ('B',1)", "INSERT INTO tblIspune VALUES ('Z',9)"});
        ASSERT_TRUE(f.run(materials(f)));
        EXPECT_TRUE(f.host.messages.empty());
        EXPECT_EQ(f.dest("SELECT IDMaterijal, Debljina FROM tblIspune ORDER BY IDMaterijal"),
                  (Rows{{"A", "5"}, {"B", "6"}, {"Z", "9"}}));
    }
}

}  // namespace
}  // namespace prb
