// The key condition of the row being transferred, as the error block shows it
// when a later row fails: the row's own condition, cut short where a key could
// not be read.
#include <gtest/gtest.h>

#include "engine/transfer/table_transfer.h"
#include "transfer_fixture.h"

namespace prb {
namespace {

using test::TransferFixture;

const char* kItem = "CREATE TABLE tblX (Sifra VARCHAR(20), Kol INTEGER, Naziv VARCHAR(50))";
const char* kNarrow = "CREATE TABLE tblX (Sifra VARCHAR(20), Kol INTEGER, Naziv VARCHAR(3))";

TEST(KeyConditionTest, ErrorBlockShowsTheFailingRowsCondition) {
    struct Case {
        const char* name;
        const char* keyFields;
        const char* keyTypes;
        bool del;
        const char* secondRow;  // the first row ('A', 1, 'a') goes through
        const char* destTable;
        const char* num;
        const char* whereU;
    };
    const Case cases[] = {
        // Saving the second row fails: its whole condition.
        {"save", "Sifra,Kol", "Str,Lng", false, "('B', 2, 'toolong')", kNarrow, "-2147467259", "Sifra='B' AND Kol=2"},
        {"types swapped", "Sifra,Kol", "Lng,Str", false, "('B', 2, 'toolong')", kNarrow, "-2147467259",
         "Sifra=B AND Kol='2'"},
        {"delete", "Sifra,Kol", "Str,Lng", true, "('B', 2, 'toolong')", kNarrow, "-2147467259",
         "Sifra='QQQ' AND Kol=-9999"},
        // The second key of the second row is Null: up to the key before it.
        {"null key", "Sifra,Kol", "Str,Lng", false, "('B', NULL, 'b')", kItem, "94", "Sifra='B' AND "},
        {"null key with delete", "Sifra,Kol", "Str,Lng", true, "('B', NULL, 'b')", kItem, "94", "Sifra='QQQ' AND "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TransferFixture f;
        f.databases({kItem, "INSERT INTO tblX VALUES ('A', 1, 'a')", std::string("INSERT INTO tblX VALUES ") + c.secondRow},
                    {c.destTable});
        auto a = f.args("tblX", c.keyFields, c.keyTypes);
        a.Delete = c.del;
        EXPECT_FALSE(f.run(a));
        ASSERT_EQ(f.host.messages.size(), 1u);
        const std::string block = std::string("Table | tblX\r\n   ErrNum | ") + c.num + "\r\n   Where | \r\n   WhereU | " +
                                  c.whereU + "\r\n   WhereDel | \r\n   Upd/Add/Del | UpdAdd" + (c.del ? "Del" : "");
        EXPECT_NE(f.host.messages[0].text.find("\r\n\r\n" + block), std::string::npos) << f.host.messages[0].text;
        EXPECT_EQ(f.errorLogText(), block + "\r\n");
        // The first row was saved before the failure.
        EXPECT_EQ(f.dest("SELECT Sifra, Kol FROM tblX"), (test::Rows{{"A", "1"}}));
    }
}

}  // namespace
}  // namespace prb
