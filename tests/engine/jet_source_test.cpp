// A real Jet file as the source of a table transfer, and refused as its destination.
#include <gtest/gtest.h>

#include "engine/transfer/table_transfer.h"
#include "platform/db/provider.h"
#include "transfer_fixture.h"

namespace prb {
namespace {

using test::Rows;
using test::TransferFixture;

// The embedded source built here is replaced by the Jet connection below. The destination holds
// ALFKI with stale values to be overwritten, and ZZZZZ, which the file lacks and which must
// survive the transfer.
TEST(JetSourceTest, TableTransfersFromAJetFileIntoAnEmbeddedDatabase) {
    const auto fixtures = test::jetFixtures();
    // Without the Jet fixture files the test is skipped, not failed.
    if (!fixtures) GTEST_SKIP() << test::kNoJetFixtures;
    TransferFixture f;
    f.databases({"CREATE TABLE unused (x)"}, {"CREATE TABLE Customers (CustomerID VARCHAR(5), CompanyName VARCHAR(40), City VARCHAR(15), "
                     "Region VARCHAR(15), PRIMARY KEY (CustomerID))",
                     "INSERT INTO Customers VALUES ('ALFKI', 'old name', 'nowhere', 'x')",
                     "INSERT INTO Customers VALUES ('ZZZZZ', 'only here', NULL, NULL)"});
    f.src = db::openConnection("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + (*fixtures / "jet3-northwind.mdb").string() +
                                   ";Persist Security Info=False",
                               {});
    // Customers is keyed by CustomerID, read as a string.
    auto a = f.args("Customers", "CustomerID", "Str");
    // On failure the first host message is printed, because it carries the error text.
    ASSERT_TRUE(f.run(a)) << (f.host.messages.empty() ? "" : f.host.messages[0].text);
    EXPECT_TRUE(f.host.messages.empty());
    EXPECT_EQ(f.dest("SELECT COUNT(*) FROM Customers"), (Rows{{"92"}}));  // 91 from the file, one of its own
    // The stale Region 'x' must give way to the file's value, which reads back here as an empty
    // field.
    EXPECT_EQ(f.dest("SELECT CompanyName, City, Region FROM Customers WHERE CustomerID = 'ALFKI'"),
              (Rows{{"Alfreds Futterkiste", "Berlin", ""}}));
    EXPECT_EQ(f.dest("SELECT CompanyName FROM Customers WHERE CustomerID = 'ZZZZZ'"), (Rows{{"only here"}}));
    EXPECT_EQ(f.dest("SELECT City FROM Customers WHERE CustomerID = 'LILAS'"), (Rows{{"Barquisimeto"}}));
    // The +1 is ZZZZZ's Null Region. Every other Null in the file has to arrive as a Null, not as
    // empty text, for the counts to match.
    EXPECT_EQ(f.dest("SELECT COUNT(*) FROM Customers WHERE Region IS NULL"),
              f.source("SELECT COUNT(*) + 1 FROM Customers WHERE Region IS NULL"));
}

}  // namespace
}  // namespace prb
