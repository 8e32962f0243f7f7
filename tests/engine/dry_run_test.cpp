// The dry run: the whole transfer with every rule, each table rolled back at
// its end; nothing changes in either database or in the host's INI.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "db/values.h"
#include "demo/demo_data.h"
#include "engine/window/controls.h"
#include "engine/run/dry_run.h"
#include "i18n/captions.h"
#include "startup/startup_params.h"
#include "window_fixture.h"

namespace prb {
namespace {

namespace fs = std::filesystem;

using DryRunTest = test::WindowFixture<test::FastHost>;

// Every row of every table, in the database's own order.
std::map<std::string, std::vector<std::string>> contents(const fs::path& file) {
    // Keys each table named in sqlite_master to its rows as text lines; two snapshots compare
    // equal only when the set of tables and every row, in read order, match, so even one extra row
    // fails the comparison.
    std::map<std::string, std::vector<std::string>> out;
    for (const std::string& table :
         test::queryLines(file, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"))
        out[table] = test::queryLines(file, "SELECT * FROM \"" + table + "\"");
    return out;
}

using Counts = std::vector<std::tuple<std::string, long, long, long, long>>;
// Flattens lastTables into tuples of name, read, added, updated and deleted in the order the app
// lists them, so comparing two runs also compares their table order.
Counts countsOf(const TransferApp& app) {
    Counts out;
    for (const auto& t : app.lastTables())
        out.emplace_back(t.table, t.counts.read, t.counts.added, t.counts.updated, t.counts.deleted);
    return out;
}

// Same app and same selection, run twice: first as a dry run with the run log on, then for real
// with both boxes off.
TEST_F(DryRunTest, CountsEqualTheRealRunsAndNothingChanges) {
    fs::create_directories(data());
    demo::createDemoDatabases(data(), demo::DemoOptions{20, 7});
    auto app = loadNamingTheDatabases(dir.path());
    // colIde is set on every row of XDB once, before either run, so both runs work from the same
    // selection.
    for (int r = 0; r < app->XDB().rowCount(); ++r) app->XDB().set(r, colIde, Value(true));
    app->form().setValue(controls::kWriteRunLog, 1);
    app->form().setValue(controls::kDryRun, 1);
    // Taken after setup and before the first click, these snapshots are the baseline for both
    // runs.
    const auto sourceBefore = contents(source());
    const auto destinationBefore = contents(destination());

    app->cmdPrebaci_Click();
    // The empty check keeps back() from being called on an empty vector when the run fails without
    // a message.
    ASSERT_EQ(app->lastOutcome(), RunOutcome::Succeeded) << (host.messages.empty() ? "" : host.messages.back().text);
    EXPECT_TRUE(app->lastRunWasDryRun());
    const Counts dry = countsOf(*app);
    EXPECT_EQ(contents(source()), sourceBefore);
    EXPECT_EQ(contents(destination()), destinationBefore);
    ASSERT_EQ(host.messages.size(), 1u);
    // rfind with position 0 matches only at the start, so this checks that the summary opens with
    // its heading line and CRLF.
    EXPECT_EQ(host.messages[0].text.rfind("Probni prijenos: ništa nije promijenjeno ni u jednoj bazi.\r\n", 0), 0u);
    EXPECT_NE(host.messages[0].text.find("tblMaterijal: dodalo bi se "), std::string::npos) << host.messages[0].text;
    // Exactly one KLOP_Log file must exist, and it must start with kDryRunLogHeading followed by
    // CRLF.
    const auto logs = logFiles("KLOP_Log");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(test::readFile(logs[0]).rfind(std::string(kDryRunLogHeading) + "\r\n", 0), 0u);

    app->form().setValue(controls::kDryRun, 0);
    app->form().setValue(controls::kWriteRunLog, 0);
    app->cmdPrebaci_Click();
    ASSERT_EQ(app->lastOutcome(), RunOutcome::Succeeded) << host.messages.back().text;
    EXPECT_FALSE(app->lastRunWasDryRun());
    EXPECT_EQ(host.messages.back().text, "Podaci su ažurirani!");
    // The real run's counts must equal the dry run's, table by table and in the same order.
    EXPECT_EQ(countsOf(*app), dry);
    // The real run did change the destination: the counts above were not all zero.
    EXPECT_NE(contents(destination()), destinationBefore);
    long written = 0;
    // Tuple elements 2 and 3 are added and updated; deleted rows are left out of this sum.
    for (const auto& c : dry) written += std::get<2>(c) + std::get<3>(c);
    EXPECT_GT(written, 0);
}

// The three ticked tables cover the three line shapes: one with counts, one missing from the
// destination, one missing from the source.
TEST_F(DryRunTest, SummarySaysWhatEachTableWouldDoOrWhyNot) {
    // S2 exists only in the source and S1 has a different Naziv on each side, so tblSerije reads 2
    // rows and would add 1 and update 1.
    test::execSql(source(), {"CREATE TABLE tblSerije (IDSerije TEXT, Naziv TEXT)",
                             "INSERT INTO tblSerije VALUES ('S1', 'nova'), ('S2', 'druga')",
                             "CREATE TABLE tblCeTipGl (ID INTEGER, Naziv TEXT)"});
    test::execSql(destination(), {"CREATE TABLE tblKorisnik (IDKorisnik INTEGER, strUserName TEXT)",
                                  "INSERT INTO tblKorisnik VALUES (1, 'ana')",
                                  "CREATE TABLE tblSerije (IDSerije TEXT, Naziv TEXT)",
                                  "INSERT INTO tblSerije VALUES ('S1', 'stara')",
                                  "CREATE TABLE tblSPOstakljenje (ID INTEGER, Naziv TEXT)"});
    auto app = loadNamingTheDatabases(dir.path());
    // The box's caption follows the language button.
    EXPECT_EQ(app->form().at(controls::kDryRun).caption, "probni prijenos");
    app->cmdJezik_Click();
    EXPECT_EQ(app->form().at(controls::kDryRun).caption, "dry run");
    app->cmdJezik_Click();
    EXPECT_EQ(app->form().at(controls::kDryRun).caption, "probni prijenos");
    tick(*app, {"tblSerije", "tblCeTipGl", "tblSPOstakljenje"});
    app->form().setValue(controls::kDryRun, 1);
    app->cmdPrebaci_Click();
    ASSERT_EQ(app->lastOutcome(), RunOutcome::Succeeded);
    // The summary is asked for in English, although the window's language was switched back before
    // the run; it holds the heading plus one line per ticked table, hence 4.
    const std::vector<std::string> lines = dryRunSummaryLines(*app, kLanguageEnglish);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Dry run: nothing was changed in either database.");
    std::map<std::string, std::string> byTable;
    // Each line is keyed by the text before its first colon, e.g. "tblSerije" from "tblSerije:
    // would add 1, ...".
    for (std::size_t i = 1; i < lines.size(); ++i) byTable[lines[i].substr(0, lines[i].find(':'))] = lines[i];
    EXPECT_EQ(byTable["tblSerije"], "tblSerije: would add 1, would update 1, would delete 0 (read 2)");
    EXPECT_EQ(byTable["tblCeTipGl"], "tblCeTipGl: skipped: not in the destination database");
    EXPECT_EQ(byTable["tblSPOstakljenje"], "tblSPOstakljenje: skipped: not in the source database");
    // S1 still reads 'stara' in the destination: the update the summary counted was rolled back.
    EXPECT_EQ(test::queryLines(destination(), "SELECT Naziv FROM tblSerije"), (std::vector<std::string>{"stara"}));

    // The window's rows: no colour of a transfer, the table's line as the tooltip.
    const auto rows = dryRunRowOutcomes(*app, kLanguageEnglish);
    // One row outcome per ticked table; each row's table name picks its tooltip out of byTable.
    ASSERT_EQ(rows.size(), 3u);
    for (const auto& r : rows) {
        EXPECT_EQ(r.mark, RowMark::None);
        EXPECT_EQ(r.tooltip, byTable[FunUTekst(app->XDB().at(r.row, colTablica))]);
    }
    EXPECT_EQ(dryRunStatusText(*app, kLanguageEnglish), lines[0]);
}

// A dry run that stops at its checks in a run mode leaves the host's INI as
// it was; the same run for real reports the failure there.
TEST_F(DryRunTest, HostIniIsLeftAlone) {
    test::execSql(source(), {"CREATE TABLE tblSerije (IDSerije TEXT)"});
    test::execSql(destination(), {"CREATE TABLE tblKorisnik (IDKorisnik INTEGER, strUserName TEXT)"});
    // A non-empty Podtip puts the run in a run mode, and HostRoot makes hostIniPath resolve inside
    // the temporary directory.
    params.Podtip = "Lomardis";
    params.HostRoot = dir.path();
    const fs::path ini = hostIniPath(dir.path());
    // The INI starts with no Error= key, so the check below sees only what a run wrote.
    test::writeFile(ini, "[Pokretanje]\r\nPodtip=Lomardis\r\n");
    // The dry run goes first because both iterations share one INI file: a real run first would
    // leave Error= behind for the dry one.
    for (const int dryRun : {1, 0}) {
        SCOPED_TRACE(dryRun);
        auto app = loadNamingTheDatabases(dir.path());
        app->form().setText(controls::kUser, "7");  // no such user: the run stops
        app->form().setValue(controls::kDryRun, dryRun);
        app->cmdPrebaci_Click();
        EXPECT_EQ(app->lastOutcome(), RunOutcome::Stopped);
        const bool errorWritten = test::readFile(ini).find("Error=") != std::string::npos;
        EXPECT_EQ(errorWritten, dryRun == 0);
    }
}

}  // namespace
}  // namespace prb
