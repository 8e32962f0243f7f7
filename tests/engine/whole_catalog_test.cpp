// The whole built-in catalog over the demo databases: every table transfers,
// and the rules leave their marks.
#include <gtest/gtest.h>

#include "db/values.h"
#include "demo/demo_data.h"
#include "engine/run/catalog.h"
#include "engine/run/catalog_run.h"
#include "platform/text.h"
#include "support/strict_server.h"
#include "transfer_fixture.h"

#include <algorithm>
#include <map>

namespace prb {
namespace {

using test::Rows;
using test::TransferFixture;

class WholeCatalogTest : public ::testing::TestWithParam<const char*> {};

// A file database opened as the window opens it.
std::unique_ptr<db::Connection> openEmbedded(const std::filesystem::path& file) {
    return db::openConnection("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file.string() + ";",
                              db::ProviderSettings{});
}

// The run mode's catalog with every row ticked, and every rule's box ticked.
XArray wholeCatalog(TransferFixture& f) {
    f.form.setValue("chkFile", 1);
    f.form.setValue("chkMatKompBoj", 1);
    f.form.setValue("chkMatVerZ", 1);
    XArray XDB;
    buildCatalog(XDB, f.params.Podtip, "0");
    invertIde(XDB);  // every row ticked
    return XDB;
}

TEST_P(WholeCatalogTest, EveryTickedRowTransfers) {
    TransferFixture f;
    f.params.Podtip = GetParam();
    demo::createDemoDatabases(f.dir.path(), demo::DemoOptions{20, 7});
    f.src = openEmbedded(f.dir / demo::kDemoSourceFile);
    f.dst = openEmbedded(f.dir / demo::kDemoDestinationFile);
    const XArray XDB = wholeCatalog(f);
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

// The whole catalog with source and destination reached through the ODBC
// backend, each behind a connection that allows only what a strict server
// allows (no second open result on a connection, an error ends the
// transaction). Every table must come out as the embedded run leaves it, and
// the program must never have met a rule.
struct WholeRun {
    std::map<std::string, std::vector<std::string>> tables;  // destination and source rows, sorted
    std::string messages, errorLog;
    std::vector<std::string> refusals, enders;
};

WholeRun runWholeCatalog(const std::string& podtip, bool strictOdbc) {
    TransferFixture f;
    f.params.Podtip = podtip;
    demo::createDemoDatabases(f.dir.path(), demo::DemoOptions{20, 7});
    const auto source = f.dir / demo::kDemoSourceFile, destination = f.dir / demo::kDemoDestinationFile;
    test::StrictServer* strict[2] = {nullptr, nullptr};
    if (strictOdbc) {
        auto s = std::make_unique<test::StrictServer>(test::openOdbcInEmbeddedDialect(source));
        auto d = std::make_unique<test::StrictServer>(test::openOdbcInEmbeddedDialect(destination));
        strict[0] = s.get();
        strict[1] = d.get();
        f.src = std::move(s);
        f.dst = std::move(d);
    } else {
        f.src = openEmbedded(source);
        f.dst = openEmbedded(destination);
    }
    const XArray XDB = wholeCatalog(f);
    for (int r = 0; r < XDB.rowCount(); ++r) {
        const TableArgs a = argsOfCatalogRow(XDB, r, f.src.get(), f.dst.get());
        transferOneTable(a, f.env, *f.src, *f.dst);
    }
    WholeRun out;
    for (const auto& m : f.host.messages) out.messages += m.text + "\n";
    out.errorLog = f.errorLogText();
    for (auto* s : strict)
        if (s) {
            out.refusals.insert(out.refusals.end(), s->refusals.begin(), s->refusals.end());
            out.enders.insert(out.enders.end(), s->transactionEnders.begin(), s->transactionEnders.end());
        }
    f.src.reset();
    f.dst.reset();
    for (const auto& [side, file] : {std::pair{"source ", source}, std::pair{"destination ", destination}})
        for (const auto& table : test::queryLines(file, "SELECT name FROM sqlite_master WHERE type = 'table'")) {
            auto rows = test::queryLines(file, "SELECT * FROM \"" + table + "\"");
            // The ODBC driver stores a date and time with its milliseconds: the same value.
            for (auto& row : rows) replaceAll(row, ".000|", "|");
            for (auto& row : rows)
                if (row.ends_with(".000")) row.resize(row.size() - 4);
            std::sort(rows.begin(), rows.end());
            out.tables[side + table] = std::move(rows);
        }
    return out;
}

TEST_P(WholeCatalogTest, OverOdbcAStrictServerGetsWhatTheEmbeddedRunGets) {
    if (!test::odbcDriverRegistered("SQLite3")) GTEST_SKIP() << "the SQLite3 ODBC driver is not registered (libsqliteodbc)";
    const WholeRun embedded = runWholeCatalog(GetParam(), false);
    const WholeRun odbc = runWholeCatalog(GetParam(), true);
    EXPECT_EQ(odbc.refusals, std::vector<std::string>{});
    EXPECT_EQ(odbc.enders, std::vector<std::string>{});
    EXPECT_EQ(odbc.messages, embedded.messages);
    EXPECT_EQ(odbc.errorLog.substr(0, 2000), embedded.errorLog.substr(0, 2000));
    ASSERT_EQ(odbc.tables.size(), embedded.tables.size());
    ASSERT_GT(embedded.tables.size(), 80u);
    for (const auto& [table, rows] : embedded.tables) {
        const auto& got = odbc.tables.at(table);
        if (got == rows) continue;
        // The first row that differs, so a failure says where.
        std::size_t i = 0;
        while (i < got.size() && i < rows.size() && got[i] == rows[i]) ++i;
        ADD_FAILURE() << table << ": " << got.size() << " rows, " << rows.size() << " expected; first difference: "
                      << (i < got.size() ? got[i] : "(none)") << " / " << (i < rows.size() ? rows[i] : "(none)");
    }
}

}  // namespace
}  // namespace prb
