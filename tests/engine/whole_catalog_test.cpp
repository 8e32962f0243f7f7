// The whole built-in catalog over the demo databases: every table transfers,
// and the rules leave their marks.
#include <gtest/gtest.h>

#include "db/values.h"
#include "demo/demo_data.h"
#include "engine/catalog.h"
#include "engine/catalog_run.h"
#include "transfer_fixture.h"

namespace prb {
namespace {

using test::Rows;
using test::TransferFixture;

class WholeCatalogTest : public ::testing::TestWithParam<const char*> {};

TEST_P(WholeCatalogTest, EveryTickedRowTransfers) {
    TransferFixture f;
    f.params.Podtip = GetParam();
    demo::createDemoDatabases(f.dir.path(), demo::DemoOptions{20, 7});
    f.src = db::openConnection("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" +
                                   (f.dir / demo::kDemoSourceFile).string() + ";",
                               db::ProviderSettings{});
    f.dst = db::openConnection("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" +
                                   (f.dir / demo::kDemoDestinationFile).string() + ";",
                               db::ProviderSettings{});
    f.form.setValue("chkFile", 1);
    f.form.setValue("chkMatKompBoj", 1);
    f.form.setValue("chkMatVerZ", 1);
    XArray XDB;
    buildCatalog(XDB, f.params.Podtip, "0");
    invertIde(XDB);  // every row ticked
    const auto partnersBefore = f.dest("SELECT COUNT(*) FROM tblPartner WHERE IDPartner >= 10000");
    for (int r = 0; r < XDB.rowCount(); ++r) {
        // The rows as the transfer button hands them over, each in its own transaction.
        const TableArgs a = argsOfCatalogRow(XDB, r, f.src.get(), f.dst.get());
        ASSERT_FALSE(a.Preskoci) << a.Tablica;
        const bool ok = transferOneTable(a, f.env, *f.src, *f.dst);
        EXPECT_TRUE(ok) << a.Tablica << ": " << (f.host.messages.empty() ? "" : f.host.messages.back().text);
    }
    EXPECT_TRUE(f.host.messages.empty());
    EXPECT_EQ(f.errorLogText(), "");
    // Every catalog row took its overall step; in a run mode every material
    // transfer (also those of the colour components) adds the dependent tables' steps.
    if (f.params.Podtip.empty())
        EXPECT_EQ(f.progress.state().done, 73);
    else
        EXPECT_GE(f.progress.state().done, 80);
    EXPECT_EQ(f.dest("SELECT COUNT(*) FROM tblMaterijal WHERE LEN(Naziv) > 50"), (Rows{{"0"}}));
    EXPECT_NE(f.dest("SELECT COUNT(*) FROM tblPartner WHERE IDPartner >= 10000"), partnersBefore);
    EXPECT_NE(f.runLogText().find("\r\ntblMaterijal | SQL open | IDMaterijal='"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(RunModes, WholeCatalogTest, ::testing::Values("", "Lomardis"));

}  // namespace
}  // namespace prb
