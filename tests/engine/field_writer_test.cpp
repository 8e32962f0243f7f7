// Which destination field a source field is written to, by run mode, with and
// without the transfer log: interactive use writes only a field of exactly
// the same name; a run mode finds the field as the recordset does (any case).
#include <gtest/gtest.h>

#include "engine/transfer/table_transfer.h"
#include "transfer_fixture.h"

namespace prb {
namespace {

using test::Rows;
using test::TransferFixture;

TEST(FieldWriterTest, DestinationFieldByRunModeWithAndWithoutTheLog) {
    const char* source = "CREATE TABLE tblX (Sifra VARCHAR(20), Naziv VARCHAR(50), Kol INTEGER)";
    const char* dest = "CREATE TABLE tblX (Sifra VARCHAR(20), naziv VARCHAR(50), Kol INTEGER)";
    struct Case {
        const char* podtip;
        bool log;
        Rows rows;
    };
    const Case cases[] = {
        {"", false, {{"A", "", "7"}, {"B", "", "8"}}},
        {"", true, {{"A", "", "7"}, {"B", "", "8"}}},
        {"Lomardis", false, {{"A", "a", "7"}, {"B", "b", "8"}}},
        {"Lomardis", true, {{"A", "a", "7"}, {"B", "b", "8"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.podtip) + (c.log ? " with the log" : ""));
        TransferFixture f;
        f.params.Podtip = c.podtip;
        f.form.setValue("chkFile", c.log ? 1 : 0);
        f.databases({source, "INSERT INTO tblX VALUES ('A','a',7)", "INSERT INTO tblX VALUES ('B','b',8)"},
                    {dest, "INSERT INTO tblX VALUES ('B','old',1)"});
        ASSERT_TRUE(f.run(f.args("tblX", "Sifra", "Str")));
        EXPECT_TRUE(f.host.messages.empty());
        EXPECT_EQ(f.dest("SELECT Sifra, naziv, Kol FROM tblX ORDER BY Sifra"),
                  c.podtip[0] ? c.rows : (Rows{{"A", "", "7"}, {"B", "old", "8"}}));
        const std::string log = f.runLogText();
        if (c.log) {
            EXPECT_NE(log.find("      Kol | 7\r\n"), std::string::npos) << log;
            EXPECT_NE(log.find("      Kol | 8\r\n"), std::string::npos) << log;
            EXPECT_EQ(log.find("      Naziv | ") != std::string::npos, c.podtip[0] != '\0') << log;
        } else {
            EXPECT_EQ(log.find(" | "), std::string::npos) << log;
        }
    }
}

}  // namespace
}  // namespace prb
