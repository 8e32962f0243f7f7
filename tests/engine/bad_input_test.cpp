// Bad input through the whole run: a catalog row or data that cannot be
// transferred fails its table with a message and the error log, the table is
// undone whole (its delete step too), the tables before it stay transferred
// and the ones after it are not reached.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "db/connections.h"
#include "db/values.h"
#include "engine/run/catalog.h"
#include "engine/window/transfer_app.h"
#include "platform/host.h"
#include "support/support.h"
#include "window_fixture.h"

namespace prb {
namespace {

namespace fs = std::filesystem;
using test::readFile;

// Three plain catalog tables in catalog order: tblCeTipGl goes well before the
// bad one, tblSerije, and tblMsRs comes after it.
class BadInputTest : public test::WindowFixture<> {
protected:
    // The source's Kol is text; the destination's is a number.
    void databases(const std::vector<std::string>& sourceExtra, const std::vector<std::string>& destinationExtra) {
        // The source gives tblSerije two good rows, S1 and S2, while the destination holds the
        // stale S0 and S1. With the delete step on, both source rows count as added, which is the
        // 2 that several cases expect.
        std::vector<std::string> s = {
            "CREATE TABLE tblCeTipGl (ID INTEGER, Naziv TEXT)",
            "CREATE TABLE tblSerije (IDSerije TEXT, Naziv TEXT, Kol TEXT)",
            "CREATE TABLE tblMsRs (Ind TEXT, Naziv TEXT)",
            "INSERT INTO tblCeTipGl VALUES (1, 'tip')",
            "INSERT INTO tblSerije VALUES ('S1', 'nova', '5'), ('S2', 'druga', '6')",
            "INSERT INTO tblMsRs VALUES ('M', 'ms')",
        };
        // Extra rows go after the base inserts, so a case's bad row is inserted after S1 and S2.
        s.insert(s.end(), sourceExtra.begin(), sourceExtra.end());
        test::execSql(source(), s);
        // The destination's Kol is INTEGER, so a source Kol of 'abc' cannot be stored. Its
        // tblSerije rows are what a failed table must be restored to.
        std::vector<std::string> d = {
            "CREATE TABLE tblKorisnik (IDKorisnik INTEGER, strUserName TEXT)",
            "INSERT INTO tblKorisnik VALUES (1, 'ana')",
            "CREATE TABLE tblCeTipGl (ID INTEGER, Naziv TEXT)",
            "CREATE TABLE tblSerije (IDSerije TEXT, Naziv TEXT, Kol INTEGER)",
            "CREATE TABLE tblMsRs (Ind TEXT, Naziv TEXT)",
            "INSERT INTO tblSerije VALUES ('S0', 'stara', 0), ('S1', 'stara', 1)",
        };
        d.insert(d.end(), destinationExtra.begin(), destinationExtra.end());
        test::execSql(destination(), d);
    }

    // The fixture's loader is used as is, so each test names the two databases the same way.
    std::unique_ptr<TransferApp> load(const fs::path& programDir) { return loadNamingTheDatabases(programDir); }

    // A placeholder stands in when no error log exists, so a failing find shows it instead of an
    // empty string.
    std::string errorLogText() const {
        // Only the first log whose name matches is read. The directory is wiped before each case,
        // so at most that case's logs are present.
        const auto logs = logFiles("KLOP_ErrLog");
        return logs.empty() ? "<no error log>" : readFile(logs.front());
    }
};

// One bad input for tblSerije: either extra rows in the databases or catalog cells that break that
// table's row.
struct BadCase {
    const char* name;
    std::vector<std::string> sourceExtra;
    std::vector<std::string> destinationExtra;
    // Keys are catalog field names, turned into columns by catalogColumnOf when the cells are
    // written.
    std::map<std::string, std::string> cells;  // of tblSerije's catalog row, as text like an XDB line
    const char* description;                    // in the message box
    // This stays 0 for catalog faults, because those fail before any row is written.
    int addedBeforeTheFailure = 0;              // rows in before the failure, undone with the table
};

// All cases run in one test. Each starts from fresh databases and logs, and SCOPED_TRACE names the
// failing case.
TEST_F(BadInputTest, TheBadTableIsUndoneWholeAndTheOnesBeforeItStay) {
    const BadCase cases[] = {
        {"a Null key after two written rows", {"INSERT INTO tblSerije VALUES (NULL, 'bez kljuca', '7')"}, {}, {},
         "Invalid use of Null", 2},
        {"a value the destination column cannot take", {"INSERT INTO tblSerije VALUES ('S3', 'treca', 'abc')"}, {},
         {}, "Type mismatch", 2},
        {"a fixed value that is no number", {}, {}, {{"Fields", "Kol"}, {"Types", "Lng"}, {"Values", "abc"}},
         "Type mismatch"},
        {"fewer key types than key fields", {}, {}, {{"KeyFields", "IDSerije,Naziv"}, {"KeyTypes", "Str"}},
         "Subscript out of range"},
        {"fewer types than fields", {}, {}, {{"Fields", "Naziv,Kol"}, {"Types", "Str"}, {"Values", "x,1"}},
         "Subscript out of range"},
        {"fewer values than fields", {}, {}, {{"Fields", "Naziv,Kol"}, {"Types", "Str,Lng"}, {"Values", "x"}},
         "Subscript out of range"},
        {"a key column the tables lack", {}, {}, {{"KeyFields", "Nema"}},
         "Item cannot be found in the collection"},
        {"a condition naming a missing column", {}, {}, {{"Where", "Nema = 1"}}, "Nema"},
        {"a condition with an unbalanced quote", {}, {}, {{"Where", "Naziv = 'O'Brien'"}}, "Brien"},
        // The destination refuses writes once the two new rows are in.
        {"a destination that turns read-only mid-table",
         {"INSERT INTO tblSerije VALUES ('S3', 'treca', '7')"},
         {"CREATE TRIGGER tblSerije_ro BEFORE INSERT ON tblSerije "
          "WHEN (SELECT COUNT(*) FROM tblSerije WHERE Naziv <> 'stara') >= 2 "
          "BEGIN SELECT RAISE(ABORT, 'attempt to write a readonly database'); END"},
         {},
         "attempt to write a readonly database",
         2},
    };
    // Each case is independent: files, messages and databases are rebuilt before the run.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The paths are gathered first and removed afterwards. Removing entries while a
        // directory_iterator walks them has unspecified effects.
        std::vector<fs::path> leftovers;  // the last case's databases and logs
        for (const auto& e : fs::directory_iterator(dir.path())) leftovers.push_back(e.path());
        for (const auto& p : leftovers) fs::remove_all(p);
        // Messages are cleared so the count of two belongs to this case alone.
        host.messages.clear();
        databases(c.sourceExtra, c.destinationExtra);
        // This is taken before the run, so the check after it proves that the deleted S0 and S1
        // came back, as well as the added rows going.
        const auto before = test::queryLines(destination(), "SELECT * FROM tblSerije ORDER BY IDSerije");

        auto app = load(dir.path());
        const int bad = catalogRowOf(app->XDB(), "tblSerije");
        ASSERT_GE(bad, 0);
        // The delete step runs first, so undoing the table must bring the deleted rows back.
        app->XDB().set(bad, colDelete, Value(std::string("True")));
        // The case's cells overwrite tblSerije's catalog row after the delete flag is set, on the
        // same row.
        for (const auto& [field, value] : c.cells) app->XDB().set(bad, catalogColumnOf(field), Value(value));
        // The three tables are selected explicitly, so the run order is tblCeTipGl, tblSerije,
        // tblMsRs.
        for (const char* t : {"tblCeTipGl", "tblSerije", "tblMsRs"}) app->XDB().set(catalogRowOf(app->XDB(), t), colIde, Value(true));
        // A failed table must be reported through messages and the outcome, never by an escaping
        // exception.
        ASSERT_NO_THROW(app->cmdPrebaci_Click());

        EXPECT_EQ(app->lastOutcome(), RunOutcome::Failed);
        ASSERT_EQ(host.messages.size(), 2u);
        // rfind with position 0 matches only at the start, so this is a prefix test.
        EXPECT_EQ(host.messages[0].text.rfind("Greška u funkciji 'FunPrebaciTablicu'.\r\n", 0), 0u);
        EXPECT_NE(host.messages[0].text.find(c.description), std::string::npos) << host.messages[0].text;
        EXPECT_NE(errorLogText().find("Table | tblSerije\r\n"), std::string::npos);

        EXPECT_EQ(test::queryLines(destination(), "SELECT * FROM tblSerije ORDER BY IDSerije"), before);
        // The table before the failure keeps its rows, so its work is not undone with tblSerije.
        EXPECT_EQ(test::queryLines(destination(), "SELECT ID, Naziv FROM tblCeTipGl"), std::vector<std::string>{"1|tip"});
        // The destination's tblMsRs starts empty, so 0 shows it was never reached.
        EXPECT_EQ(test::queryLines(destination(), "SELECT COUNT(*) FROM tblMsRs"), std::vector<std::string>{"0"});
        const auto& t = app->lastTables();
        ASSERT_EQ(t.size(), 3u);
        EXPECT_EQ(t[0].state, TableRunResult::State::Transferred);
        EXPECT_EQ(t[1].state, TableRunResult::State::Failed);
        // Rows added before the failure are still counted, even though the undo removed them.
        EXPECT_EQ(t[1].counts.added, c.addedBeforeTheFailure);
        EXPECT_EQ(t[2].state, TableRunResult::State::NotReached);
    }
}

// The source keys carry quotes and a statement-like tail, and the fixed value it's has an
// apostrophe. Every value must be bound as data.
TEST_F(BadInputTest, KeysAndFixedValuesWithQuotesAreDataNotStatements) {
    databases({"INSERT INTO tblSerije VALUES ('x'' OR ''1''=''1', 'navodnik', '7')",
               "INSERT INTO tblSerije VALUES ('O''Brien\"; DROP TABLE tblMsRs; --', 'o''brien', '8')"},
              {"INSERT INTO tblSerije VALUES ('x', 'ne dirati', 9)"});
    auto app = load(dir.path());
    const int row = catalogRowOf(app->XDB(), "tblSerije");
    app->XDB().set(row, colIde, Value(true));
    app->XDB().set(row, colFields, Value(std::string("Naziv")));
    app->XDB().set(row, colTypes, Value(std::string("Str")));
    // The fixed value replaces Naziv on every transferred row. S0 and the destination's own x are
    // not in the source, so they keep their names.
    app->XDB().set(row, colValues, Value(std::string("it's")));
    app->cmdPrebaci_Click();
    EXPECT_EQ(app->lastOutcome(), RunOutcome::Succeeded);
    // x stays untouched, so the key x' OR '1'='1 matched no other row. The query still succeeding
    // on tblMsRs shows the DROP text never ran.
    EXPECT_EQ(test::queryLines(destination(), "SELECT IDSerije, Naziv, Kol FROM tblSerije ORDER BY IDSerije"),
              (std::vector<std::string>{"O'Brien\"; DROP TABLE tblMsRs; --|it's|8", "S0|stara|0", "S1|it's|5",
                                        "S2|it's|6", "x|ne dirati|9", "x' OR '1'='1|it's|7"}));
    EXPECT_EQ(test::queryLines(destination(), "SELECT COUNT(*) FROM tblMsRs"), std::vector<std::string>{"0"});
}

// tblSifarnik exists only in the source and tblSerije only there too. Both are passed over, while
// tblMsRs between them still transfers.
TEST_F(BadInputTest, ATableMissingOnOneSideIsPassedOverAndTheRunGoesOn) {
    databases({"CREATE TABLE tblSifarnik (naziv TEXT, vrijednost TEXT)", "INSERT INTO tblSifarnik VALUES ('a', 'b')"},
              {"DROP TABLE tblSerije"});
    auto app = load(dir.path());
    for (const char* t : {"tblSerije", "tblMsRs", "tblSifarnik"}) app->XDB().set(catalogRowOf(app->XDB(), t), colIde, Value(true));
    app->cmdPrebaci_Click();
    EXPECT_EQ(app->lastOutcome(), RunOutcome::Succeeded);
    ASSERT_EQ(app->lastTables().size(), 3u);
    // The first result is tblSerije in catalog order, and it wrote nothing.
    EXPECT_EQ(app->lastTables()[0].counts.written(), 0);
    EXPECT_EQ(test::queryLines(destination(), "SELECT Ind FROM tblMsRs"), std::vector<std::string>{"M"});
    // Passing a table over never creates it in the destination.
    EXPECT_EQ(test::queryLines(destination(), "SELECT name FROM sqlite_master WHERE name IN ('tblSerije', 'tblSifarnik')"),
              std::vector<std::string>{});
}

TEST_F(BadInputTest, ALogFolderThatCannotTakeTheLogsStopsTheRunBeforeAnythingIsWritten) {
    databases({}, {});
    const auto before = test::queryLines(destination(), "SELECT * FROM tblSerije ORDER BY IDSerije");
    // A file where the program folder should be: no log can be created in it
    // (a permission would not stop a test run as root).
    const fs::path notAFolder = dir.path() / "program";
    test::writeFile(notAFolder, "x");
    auto app = load(notAFolder);
    // chkFile is turned on before the run, and this case expects the run to then need its error
    // log in that folder.
    app->form().setValue("chkFile", 1);
    app->XDB().set(catalogRowOf(app->XDB(), "tblSerije"), colIde, Value(true));
    ASSERT_NO_THROW(app->cmdPrebaci_Click());
    EXPECT_EQ(app->lastOutcome(), RunOutcome::Failed);
    ASSERT_EQ(host.messages.size(), 1u);
    // The failure comes from cmdPrebaci_Click itself, before any table function, so no table
    // results exist and the destination is unchanged.
    EXPECT_EQ(host.messages[0].text.rfind("Greška u funkciji 'cmdPrebaci_Click'.\r\n", 0), 0u);
    EXPECT_NE(host.messages[0].text.find("KLOP_ErrLog_"), std::string::npos) << host.messages[0].text;
    EXPECT_TRUE(app->lastTables().empty());
    EXPECT_EQ(test::queryLines(destination(), "SELECT * FROM tblSerije ORDER BY IDSerije"), before);
}

}  // namespace
}  // namespace prb
