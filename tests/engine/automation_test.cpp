// The window's first activation in the run modes, its accept and load buttons
// and Ctrl+S, on the demo databases and a host main database built here.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "db/connections.h"
#include "db/values.h"
#include "demo/demo_data.h"
#include "engine/run/catalog.h"
#include "engine/window/transfer_app.h"
#include "platform/ini_profile.h"
#include "platform/number_format.h"
#include "platform/value_convert.h"
#include "support/support.h"
#include "window_fixture.h"

namespace prb {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::writeFile;

class AutomationTest : public test::WindowFixture<> {
protected:
    // The host's main database goes into the same data folder that SetUp fills with the demo
    // databases, so wiping data() also removes it.
    fs::path hostDb() const { return data() / "db01.mdb"; }
    // The Pokretanje section written here picks the run mode. Tests read its Error key back after
    // a run, using "<missing>" as the default so that an absent key differs from an empty one.
    fs::path hostIni() const { return dir.path() / "Dovazez.ini"; }
    // Accept writes here. Tests compare its exact bytes, CRLF line endings included, so any change
    // in line order or ending shows up.
    fs::path saveFile() const { return dir.path() / "Prebacivanje_Save.txt"; }

    // Each test starts from new demo databases plus a host tblZasDwn with three rows. ID 1 is a
    // general CIJ_1 row whose two action lines are joined by CR LF. ID 2 is a CIJ_1 row for
    // company ST02 only. ID 3 is a CIJ_2 row.
    void SetUp() override {
        fs::create_directories(data());
        demo::createDemoDatabases(data(), demo::DemoOptions{demo::kMinDemoMaterials, 7});
        // The host's main database: a general row, one for another company,
        // one of the other action type.
        test::execSql(hostDb(), {
            "CREATE TABLE tblZasDwn (ID INTEGER, Tip TEXT, Firma TEXT, FirmaZ TEXT, Akcija TEXT)",
            "INSERT INTO tblZasDwn VALUES (1, 'CIJ_1', NULL, NULL, "
            "'CONTROL :: txtKorisnik :: 1' || char(13) || char(10) || 'XDB :: tblSerije :: Ide :: True')",
            "INSERT INTO tblZasDwn VALUES (2, 'CIJ_1', 'ST02', NULL, 'XDB :: tblBoja :: Ide :: True')",
            "INSERT INTO tblZasDwn VALUES (3, 'CIJ_2', NULL, NULL, 'XDB :: tblCeTipGl :: Ide :: True')",
        });
    }

    // Company ZG01 is fixed, so ST02's row never applies. Text in more is appended as it is and
    // must carry its own CRLF, as in "FirmaZ=ZG01\r\n".
    void hostSettings(const std::string& podtip, const std::string& more = "") {
        writeFile(hostIni(), "[Pokretanje]\r\nPodtip=" + podtip + "\r\nFirma=ZG01\r\n" + more);
    }

    std::unique_ptr<TransferApp> load() { return WindowFixture::load(dir.path()); }

    // Finds the catalog row by table name and reads the column as text. An unset condition
    // therefore compares as "" rather than failing.
    static std::string cell(const TransferApp& app, const std::string& table, int column) {
        return FunUTekst(app.XDB().at(catalogRowOf(app.XDB(), table), column));
    }
    // Walks the catalog in row order, so the result follows catalog order rather than script
    // order. FunUBool's false default means an empty or unconvertible Ide counts as unticked.
    static std::vector<std::string> ticked(const TransferApp& app) {
        std::vector<std::string> out;
        for (int r = 0; r < app.XDB().rowCount(); ++r)
            if (FunUBool(app.XDB().at(r, colIde), false)) out.push_back(FunUTekst(app.XDB().at(r, colTablica)));
        return out;
    }
    // Returns one string per result row of the query.
    std::vector<std::string> ids(const fs::path& file, const std::string& sql) {
        return test::queryLines(file, sql);
    }
    bool logExists(const std::string& prefix) const { return !logFiles(prefix).empty(); }
};

// With Podtip Travenko_PrijeOkova, the first activation applies the host's and the source's
// scripts, transfers and unloads the window, all inside Form_Activate.
TEST_F(AutomationTest, UnattendedPriceRunAppliesTheScriptsTransfersAndUnloads) {
    hostSettings("Travenko_PrijeOkova");
    // The expected Where at the first check below is this same text without the outer parentheses.
    const std::string wanted = "(IDMaterijal LIKE 'A%' OR IDMaterijal LIKE 'P%')";
    const auto wantedInSource = ids(source(), "SELECT IDMaterijal FROM tblMaterijal WHERE " + wanted + " ORDER BY 1");
    const auto otherInSource = ids(source(), "SELECT IDMaterijal FROM tblMaterijal WHERE NOT " + wanted);
    const auto destinationBefore = ids(destination(), "SELECT IDMaterijal FROM tblMaterijal");
    const auto coloursBefore = ids(destination(), "SELECT IDBoje FROM tblBoja ORDER BY 1");
    // Without wanted materials, the membership loop further down would pass with nothing checked.
    ASSERT_FALSE(wantedInSource.empty());

    auto app = load();
    app->Form_Activate();

    // Host rows, then the source's: general rows and company ZG01's, not ST02's.
    EXPECT_EQ(ticked(*app), (std::vector<std::string>{"tblDefaulti", "tblSerije", "tblMaterijal"}));
    EXPECT_EQ(cell(*app, "tblMaterijal", colWhere), "IDMaterijal LIKE 'A%' OR IDMaterijal LIKE 'P%'");
    EXPECT_EQ(cell(*app, "tblDefaulti", colWhere), "Sekcija = 'Cijene'");
    // The reset before the scripts: no delete step and no built-in condition is left.
    EXPECT_EQ(cell(*app, "tblKorisnikOvlasti", colDelete), "False");
    EXPECT_EQ(cell(*app, "tblPartner", colWhere), "");
    EXPECT_EQ(app->form().text("txtKorisnik"), "1");
    EXPECT_EQ(app->form().text("txtFaktor"), conv::formatFixed3Grouped(1.05));
    EXPECT_EQ(app->form().value("chkFile"), 1);
    EXPECT_EQ(app->form().text("txtBazaIz"), source().string());
    EXPECT_EQ(app->form().text("txtBazaU"), destination().string());

    // The run itself, without a message, and the window gone.
    EXPECT_EQ(app->lastOutcome(), RunOutcome::Succeeded);
    EXPECT_TRUE(app->unloaded());
    // The streamed message is evaluated only when the expectation fails, that is, when messages is
    // non-empty, so front() then has an element.
    EXPECT_TRUE(host.messages.empty()) << host.messages.front().text;
    ASSERT_EQ(app->lastTables().size(), 3u);
    for (const auto& t : app->lastTables()) EXPECT_EQ(t.state, TableRunResult::State::Transferred) << t.table;
    EXPECT_TRUE(logExists("KLOP_Log"));
    // A successful run leaves no Error key, so the default comes back.
    EXPECT_EQ(getProfileString("Pokretanje", "Error", "<missing>", 255, hostIni()), "<missing>");

    // Every wanted material is in the destination now; the others only if they were before.
    const auto after = ids(destination(), "SELECT IDMaterijal FROM tblMaterijal");
    const std::set<std::string> afterSet(after.begin(), after.end());
    const std::set<std::string> beforeSet(destinationBefore.begin(), destinationBefore.end());
    for (const auto& id : wantedInSource) EXPECT_TRUE(afterSet.count(id)) << id;
    // A material outside the condition is present afterwards exactly when it was present before,
    // which proves the run added none of them.
    for (const auto& id : otherInSource) EXPECT_EQ(afterSet.count(id), beforeSet.count(id)) << id;
    // Another company's row ticked tblBoja: not applied, so the colours stay.
    EXPECT_EQ(ids(destination(), "SELECT IDBoje FROM tblBoja ORDER BY 1"), coloursBefore);
}

// The demo's price script writes its factor in the system's number format,
// so it multiplies by 1.05 under a decimal point as under a decimal comma
// (under a point it once read "1,05" as 105); the log names the factor applied.
TEST_F(AutomationTest, TheDemoPriceScriptAppliesItsFactorUnderEitherNumberFormat) {
    // Runs once with a decimal point and once with a decimal comma. Each iteration's
    // ScopedNumberFormat lives only for that iteration.
    for (const char decimal : {'.', ','}) {
        ScopedNumberFormat format(decimal, decimal == '.' ? ',' : '.');
        // Rebuilding the demo databases and the host database each time means the second pass
        // starts from unmultiplied prices. Otherwise it would multiply prices already multiplied
        // by 1.05.
        fs::remove_all(data());
        fs::create_directories(data());
        demo::createDemoDatabases(data(), demo::DemoOptions{demo::kMinDemoMaterials, 7});
        // The host's only row sets txtKorisnik, so the factor applied comes from the demo source's
        // own scripts.
        test::execSql(hostDb(), {"CREATE TABLE tblZasDwn (ID INTEGER, Tip TEXT, Firma TEXT, FirmaZ TEXT, Akcija TEXT)",
                                 "INSERT INTO tblZasDwn VALUES (1, 'CIJ_1', NULL, NULL, 'CONTROL :: txtKorisnik :: 1')"});
        hostSettings("Travenko_PrijeOkova");
        // Rows come back as "ID=price" and are split at the first '='. For example, "A001=10"
        // expects 10.5 in the destination.
        const auto before = ids(source(), "SELECT IDMaterijal || '=' || Cijena FROM tblMaterijal "
                                          "WHERE IDMaterijal LIKE 'A%' AND Cijena IS NOT NULL ORDER BY 1");
        ASSERT_FALSE(before.empty());
        auto app = load();
        app->Form_Activate();
        ASSERT_EQ(app->lastOutcome(), RunOutcome::Succeeded) << decimal;
        for (const std::string& row : before) {
            const auto eq = row.find('=');
            const std::string id = row.substr(0, eq);
            const double price = std::stod(row.substr(eq + 1));
            const auto after = ids(destination(), "SELECT Cijena FROM tblMaterijal WHERE IDMaterijal = '" + id + "'");
            ASSERT_EQ(after.size(), 1u) << id;
            EXPECT_NEAR(std::stod(after[0]), price * 1.05, 1e-9) << id << " under " << decimal;
        }
        // This run's log alone: the last one's is gone.
        const auto logs = logFiles("KLOP_Log");
        // Exactly one log, because the removal loop at the end of the previous iteration deleted
        // that run's files.
        ASSERT_EQ(logs.size(), 1u) << decimal;
        const std::string log = readFile(logs.front());
        EXPECT_NE(log.find("Faktor cijene: " + conv::formatFixed3Grouped(1.05)), std::string::npos) << log;
        for (const char* prefix : {"KLOP_Log", "KLOP_ErrLog"})
            for (const auto& f : logFiles(prefix)) fs::remove(f);
    }
}

// The Init file's tblCNCMain tick must show up only in the "Postavke CIJ_2" case. The run modes
// must ignore it.
TEST_F(AutomationTest, EachModeRunsItsOwnScripts) {
    writeFile(dir.path() / "Prebacivanje_Init.txt", "XDB :: tblCNCMain :: Ide :: True");
    struct Case {
        const char* mode;
        const char* firmaZ;
        std::vector<std::string> ticked;
    };
    // Lomardis and Postavke OKO tick nothing at all: no host row, source row or Init line applies
    // to them.
    const Case cases[] = {
        {"Travenko_PrijeOkova", "", {"tblDefaulti", "tblSerije", "tblMaterijal"}},
        // CIJ_2: the host's row, the source's general row and, for agent ZG01, its own.
        {"Travenko_PoslijeOkova",
         "ZG01",
         {"tblKorisnikOvlasti", "tblKorisnikDefaulti", "tblCeTipGl", "tblTipStGrupe", "tblTvrtka"}},
        {"Travenko_PoslijeOkova", "", {"tblKorisnikOvlasti", "tblKorisnikDefaulti", "tblCeTipGl", "tblTvrtka"}},
        {"Postavke CIJ_2", "", {"tblCNCMain"}},
        {"Lomardis", "", {}},
        {"Postavke OKO", "", {}},
    };
    for (const auto& c : cases) {
        // With an empty firmaZ the line reads "FirmaZ=". The two Travenko_PoslijeOkova cases
        // differ only in whether tblTipStGrupe is ticked.
        hostSettings(c.mode, std::string("FirmaZ=") + c.firmaZ + "\r\n");
        auto app = load();
        // Only the run mode's actions are applied, with no activation, so each case checks the
        // ticks alone.
        app->applyRunModeActions();
        EXPECT_EQ(ticked(*app), c.ticked) << c.mode << " " << c.firmaZ;
    }
}

TEST_F(AutomationTest, FailedScriptsStopTheUnattendedRunBeforeItTransfers) {
    // Without the source's script table the source scripts cannot be read. The host's rows,
    // applied first, have already ticked tblSerije by then.
    test::execSql(source(), {"DROP TABLE tblZasDwn"});
    hostSettings("Travenko_PrijeOkova");
    const auto before = ids(destination(), "SELECT IDSerije FROM tblSerije ORDER BY 1");
    auto app = load();
    app->Form_Activate();

    EXPECT_TRUE(app->automationFailed());
    EXPECT_EQ(app->lastOutcome(), RunOutcome::Failed);
    EXPECT_TRUE(app->unloaded());
    ASSERT_EQ(host.messages.size(), 1u);
    // rfind with position 0 matches only at the start, so this checks that the message begins with
    // the function name.
    EXPECT_EQ(host.messages[0].text.rfind("Greška u funkciji 'Form_Activate'.\r\n", 0), 0u) << host.messages[0].text;
    // After a failure the Error key holds the Podtip of the failed run.
    EXPECT_EQ(getProfileString("Pokretanje", "Error", "<missing>", 255, hostIni()), "Travenko_PrijeOkova");
    // The host's scripts ran (tblSerije ticked), but nothing was transferred.
    EXPECT_EQ(ticked(*app), std::vector<std::string>{"tblSerije"});
    EXPECT_FALSE(logExists("KLOP_ErrLog"));
    EXPECT_EQ(ids(destination(), "SELECT IDSerije FROM tblSerije ORDER BY 1"), before);
}

// A factor no number in the system's format stops the unattended run as a
// failure the host learns of, naming the value; no price is written.
TEST_F(AutomationTest, AScriptFactorThatIsNoNumberFailsTheRunAndTellsTheHost) {
    // With a point as the decimal separator, "1,05" is not a number, so reading the factor fails.
    ScopedNumberFormat pointDecimals('.', ',');
    test::execSql(hostDb(), {"UPDATE tblZasDwn SET Akcija = 'CONTROL :: txtKorisnik :: 1' || char(13) || char(10) || "
                             "'XDB :: tblMaterijal :: Ide :: True' || char(13) || char(10) || "
                             "'CONTROL :: txtFaktor :: 1,05' WHERE ID = 1"});
    // Emptying the source's scripts leaves the host's row 1, with its unparsable factor, as the
    // only source of actions.
    test::execSql(source(), {"DELETE FROM tblZasDwn"});
    hostSettings("Travenko_PrijeOkova");
    const auto before = ids(destination(), "SELECT IDMaterijal || '=' || Cijena FROM tblMaterijal ORDER BY 1");
    auto app = load();
    app->Form_Activate();
    EXPECT_EQ(app->lastOutcome(), RunOutcome::Failed);
    EXPECT_TRUE(app->unloaded());
    ASSERT_FALSE(host.messages.empty());
    EXPECT_NE(host.messages[0].text.find("\"1,05\" nije broj"), std::string::npos) << host.messages[0].text;
    EXPECT_EQ(getProfileString("Pokretanje", "Error", "<missing>", 255, hostIni()), "Travenko_PrijeOkova");
    // Prices are compared as "ID=price" pairs, so a single rewritten price would fail the test.
    EXPECT_EQ(ids(destination(), "SELECT IDMaterijal || '=' || Cijena FROM tblMaterijal ORDER BY 1"), before);
}

// A dry-run tick in a host script once made every unattended run a silent
// no-op: the box is no script's to set, and a run mode does not show it.
TEST_F(AutomationTest, AScriptCannotMakeTheUnattendedRunADryRun) {
    // Appends a dry-run tick as a third line of host row 1.
    test::execSql(hostDb(), {"UPDATE tblZasDwn SET Akcija = Akcija || char(13) || char(10) || "
                             "'CONTROL :: chkProbniPrijenos :: 1' WHERE ID = 1"});
    hostSettings("Travenko_PrijeOkova");
    // Recomputed on each call: the source series IDs not yet in the destination, in source order.
    auto missingInDestination = [&] {
        const auto there = ids(destination(), "SELECT IDSerije FROM tblSerije");
        std::vector<std::string> missing;
        for (const auto& id : ids(source(), "SELECT IDSerije FROM tblSerije"))
            if (std::find(there.begin(), there.end(), id) == there.end()) missing.push_back(id);
        return missing;
    };
    // Some series must be missing beforehand, or the final check could not tell a real transfer
    // from a dry run.
    ASSERT_FALSE(missingInDestination().empty());
    auto app = load();
    EXPECT_FALSE(app->form().at("chkProbniPrijenos").visible);
    app->Form_Activate();
    EXPECT_EQ(app->form().value("chkProbniPrijenos"), 0);
    EXPECT_EQ(app->lastOutcome(), RunOutcome::Succeeded);
    EXPECT_FALSE(app->lastRunWasDryRun());
    EXPECT_TRUE(missingInDestination().empty());
}

// --- Settings modes ----------------------------------------------------------

class SettingsModeTest : public AutomationTest {
protected:
    // The block before the [NEW] marker. In the tests below its state serves as the base that the
    // saved file is compared against.
    const std::string base = "XDB :: tblBoja :: Ide :: True\r\nCONTROL :: txtFaktor :: 1,05";
    // The block after [NEW]. It adds tblSerije with a condition and chkMatVerZ, and repeats
    // tblBoja's tick from base.
    const std::string last =
        "XDB :: tblSerije :: Ide :: True\r\n"
        "XDB :: tblSerije :: Where :: IDSerije LIKE 'A%'\r\n"
        "XDB :: tblBoja :: Ide :: True\r\n"
        "CONTROL :: chkMatVerZ :: 1";

    // Writes the action file that the settings modes read on their first activation.
    void init(const std::string& text) { writeFile(dir.path() / "Prebacivanje_Init.txt", text); }
};

// In a settings mode the activation neither runs nor unloads. The load and transfer buttons become
// accept and discard, and the database paths are locked.
TEST_F(SettingsModeTest, AcceptWritesTheLastBlockAndTheUsersChanges) {
    hostSettings("Postavke CIJ_1");
    init(base + "\r\n[NEW]\r\n" + last + "\r\n");
    auto app = load();
    app->Form_Activate();

    EXPECT_FALSE(app->unloaded());
    EXPECT_EQ(app->lastOutcome(), RunOutcome::NotRun);
    EXPECT_EQ(app->form().at("cmdUcitaj").caption, "Prihvati");
    EXPECT_EQ(app->form().at("cmdPrebaci").caption, "Odbaci");
    EXPECT_FALSE(app->form().at("cmdIzlaz").visible);
    EXPECT_FALSE(app->form().at("txtBazaIz").enabled);
    EXPECT_FALSE(app->form().at("txtBazaU").enabled);
    // Both blocks are applied, and the order shown is catalog order.
    EXPECT_EQ(ticked(*app), (std::vector<std::string>{"tblBoja", "tblSerije"}));
    // The factor comes back exactly as written, "1,05".
    EXPECT_EQ(app->form().text("txtFaktor"), "1,05");
    EXPECT_FALSE(app->form().at("chkProbniPrijenos").visible);

    // The person's own edits: a box, a check box and a grid tick. The dry
    // run, hidden here, is never written into the settings file.
    app->form().setText("txtPartner", "10001");
    app->form().setValue("chkFile", 1);
    app->form().setValue("chkProbniPrijenos", 1);
    app->XDB().set(catalogRowOf(app->XDB(), "tblCeTipGl"), colIde, Value(true));
    app->cmdUcitaj_Click();

    EXPECT_EQ(app->lastOutcome(), RunOutcome::Accepted);
    EXPECT_TRUE(app->unloaded());
    // Only what differs from the base block's state is written. tblBoja, ticked in the base as
    // well, and txtFaktor, set only in the base, are absent. Controls come first, then catalog
    // lines, and chkProbniPrijenos is left out.
    EXPECT_EQ(readFile(saveFile()),
              "CONTROL :: txtPartner :: 10001\r\n"
              "CONTROL :: chkFile :: 1\r\n"
              "CONTROL :: chkMatVerZ :: 1\r\n"
              "XDB :: tblCeTipGl :: Ide :: True\r\n"
              "XDB :: tblSerije :: Ide :: True\r\n"
              "XDB :: tblSerije :: Where :: IDSerije LIKE 'A%'\r\n");
}

TEST_F(SettingsModeTest, AcceptingUnchangedTwiceGivesTheSameFile) {
    hostSettings("Postavke CIJ_2");
    // A lower-case "[new]" splits the blocks as well.
    init(base + "\r\n[new]\r\n" + last);
    auto first = load();
    first->Form_Activate();
    const auto tickedFirst = ticked(*first);
    first->cmdUcitaj_Click();
    const std::string saved = readFile(saveFile());
    // An unchanged accept writes the last block minus tblBoja's tick, which the base already
    // gives.
    EXPECT_EQ(saved,
              "CONTROL :: chkMatVerZ :: 1\r\n"
              "XDB :: tblSerije :: Ide :: True\r\n"
              "XDB :: tblSerije :: Where :: IDSerije LIKE 'A%'\r\n");

    // The host hands the saved changes back as the last block.
    init(base + "\r\n[NEW]\r\n" + saved);
    auto second = load();
    second->Form_Activate();
    EXPECT_EQ(ticked(*second), tickedFirst);
    second->cmdUcitaj_Click();
    EXPECT_EQ(readFile(saveFile()), saved);
}

// An Init file that is there but cannot be read (here: a read error on every
// read, as from a damaged disk) once let the accept replace the save file
// with the person's few edits: the accept is refused and the file stays.
TEST_F(SettingsModeTest, AcceptIsRefusedWhenTheInitFileCouldNotBeRead) {
    hostSettings("Postavke CIJ_1");
    // The path exists but every read of it fails. It therefore does not count as a missing file,
    // which, in the test without an action file further down, still lets the accept write.
    fs::create_symlink("/proc/self/mem", dir.path() / "Prebacivanje_Init.txt");
    writeFile(saveFile(), "CONTROL :: chkFile :: 1\r\nXDB :: tblBoja :: Ide :: True\r\n");
    auto app = load();
    app->Form_Activate();
    EXPECT_TRUE(app->automationFailed());
    ASSERT_EQ(host.messages.size(), 1u);
    // The file is named, not the stream library's words.
    EXPECT_NE(host.messages[0].text.find("cannot read " + (dir.path() / "Prebacivanje_Init.txt").string()),
              std::string::npos)
        << host.messages[0].text;
    // The message must carry the path only, with no text from the stream library.
    EXPECT_EQ(host.messages[0].text.find("basic_filebuf"), std::string::npos) << host.messages[0].text;

    app->form().setText("txtPartner", "10001");
    // This accept is refused, so the earlier save file is kept byte for byte.
    app->cmdUcitaj_Click();
    EXPECT_FALSE(app->unloaded());
    EXPECT_EQ(app->lastOutcome(), RunOutcome::Failed);
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_EQ(host.messages[1].text.rfind("Postavke nisu spremljene: datoteka ", 0), 0u) << host.messages[1].text;
    EXPECT_EQ(readFile(saveFile()), "CONTROL :: chkFile :: 1\r\nXDB :: tblBoja :: Ide :: True\r\n");
    // Discarding still leaves.
    app->cmdPrebaci_Click();
    EXPECT_TRUE(app->unloaded());
    EXPECT_EQ(readFile(saveFile()), "CONTROL :: chkFile :: 1\r\nXDB :: tblBoja :: Ide :: True\r\n");
}

// The host writes its files in its code page: a company code with a Croatian
// letter in a Windows-1250 Dovazez.ini matches its scripts' rows, and a
// Windows-1250 action file is read and the settings written back in it.
TEST_F(SettingsModeTest, HostFilesInWindows1250AreReadAndWrittenBackInIt) {
    // The company code in this row has a Croatian first letter, stored as text in the database.
    test::execSql(hostDb(), {"INSERT INTO tblZasDwn VALUES (4, 'CIJ_1', 'ČK01', NULL, "
                             "'XDB :: tblTvrtka :: Ide :: True')"});
    // The single byte before "K01" is the host's code-page form of that letter. The load must
    // decode it to match the row's "ČK01".
    writeFile(hostIni(), "[Pokretanje]\r\nPodtip=Travenko_PoslijeOkova\r\nFirma=\xC8K01\r\n");
    {
        auto app = load();
        // params is filled by the load and is read directly here.
        EXPECT_EQ(params.Firma, "ČK01");
        writeFile(hostIni(), "[Pokretanje]\r\nPodtip=Travenko_PrijeOkova\r\nFirma=\xC8K01\r\n");
        auto prices = load();
        prices->applyRunModeActions();
        const auto t = ticked(*prices);
        EXPECT_NE(std::find(t.begin(), t.end(), "tblTvrtka"), t.end());  // the row of company ČK01
    }

    writeFile(hostIni(), "[Pokretanje]\r\nPodtip=Postavke CIJ_1\r\n");
    // The Where line carries a code-page byte that must be read as 'Ž'.
    init("XDB :: tblBoja :: Where :: Naziv = '\x8Euta'\r\n[NEW]\r\nXDB :: tblSerije :: Ide :: True\r\n");
    auto app = load();
    app->Form_Activate();
    EXPECT_EQ(cell(*app, "tblBoja", colWhere), "Naziv = 'Žuta'");
    app->XDB().set(catalogRowOf(app->XDB(), "tblSerije"), colWhere, Value("Naziv = 'Čelik'"));
    app->cmdUcitaj_Click();
    EXPECT_EQ(app->lastOutcome(), RunOutcome::Accepted);
    // The literal is split after "\xC8" because a hex escape would otherwise swallow the following
    // 'e', itself a hex digit.
    EXPECT_EQ(readFile(saveFile()),
              "XDB :: tblSerije :: Ide :: True\r\nXDB :: tblSerije :: Where :: Naziv = '\xC8" "elik'\r\n");
}

// Discard unloads without touching the existing save file, even after a control was changed.
TEST_F(SettingsModeTest, DiscardKeepsTheEarlierFileAndFittingsModeSavesItsControls) {
    hostSettings("Postavke CIJ_1");
    init(base + "\r\n[NEW]\r\n" + last);
    writeFile(saveFile(), "CONTROL :: chkFile :: 1\r\n");
    auto app = load();
    app->Form_Activate();
    app->form().setValue("chkMatKompBoj", 1);
    app->cmdPrebaci_Click();
    EXPECT_EQ(app->lastOutcome(), RunOutcome::Discarded);
    EXPECT_TRUE(app->unloaded());
    EXPECT_EQ(readFile(saveFile()), "CONTROL :: chkFile :: 1\r\n");

    // No action file in the fittings settings mode; the state at the first
    // activation is the base, so the controls' changes are written, and catalog
    // changes, which no line can name there, are named in a message.
    hostSettings("Postavke OKO");
    auto oko = load();
    oko->Form_Activate();
    EXPECT_TRUE(ticked(*oko).empty());
    oko->form().setValue("chkFile", 1);
    oko->cmdUcitaj_Click();
    EXPECT_EQ(oko->lastOutcome(), RunOutcome::Accepted);
    EXPECT_EQ(readFile(saveFile()), "CONTROL :: chkFile :: 1\r\n");
    // Only controls changed, so no catalog message is shown.
    EXPECT_TRUE(host.messages.empty());

    auto withCatalog = load();
    withCatalog->Form_Activate();
    withCatalog->XDB().set(catalogRowOf(withCatalog->XDB(), "tblSerije"), colIde, Value(true));
    withCatalog->XDB().set(catalogRowOf(withCatalog->XDB(), "tblBoja"), colWhere, Value("IDBoje > 3"));
    withCatalog->form().setText("txtPartner", "12");
    // Asked before anything is written: going back keeps the window and the earlier file.
    host.questionAnswers = {false};
    // On each window refresh made before any question is asked, the save file must still be the
    // earlier one. Writing before asking would fail this check.
    host.onRefreshWindow = [&] {
        if (host.questions.empty()) {
            EXPECT_EQ(readFile(saveFile()), "CONTROL :: chkFile :: 1\r\n");
        }
    };
    withCatalog->cmdUcitaj_Click();
    // The hook is cleared so that later refreshes do not run the check.
    host.onRefreshWindow = nullptr;
    ASSERT_EQ(host.questions.size(), 1u);
    const std::string& text = host.questions[0].text;
    EXPECT_NE(text.find("\r\ntblSerije: Ide"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\ntblBoja: Where"), std::string::npos) << text;
    EXPECT_EQ(host.questions[0].goOn, "Spremi");
    EXPECT_EQ(host.questions[0].back, "Natrag");
    EXPECT_FALSE(withCatalog->unloaded());
    // Going back neither writes nor closes.
    EXPECT_EQ(readFile(saveFile()), "CONTROL :: chkFile :: 1\r\n");
    // Saving: the other settings are written and the window closes.
    withCatalog->cmdUcitaj_Click();
    ASSERT_EQ(host.questions.size(), 2u);
    EXPECT_EQ(withCatalog->lastOutcome(), RunOutcome::Accepted);
    EXPECT_TRUE(withCatalog->unloaded());
    // Only the control change is written. The catalog changes named in the question are left out,
    // and the earlier chkFile line is replaced.
    EXPECT_EQ(readFile(saveFile()), "CONTROL :: txtPartner :: 12\r\n");
    EXPECT_TRUE(host.messages.empty());
}

// Both a missing and an empty Init file leave an empty base, so every edit is written.
TEST_F(SettingsModeTest, WithoutAnActionFileTheEditsAreStillWritten) {
    struct Case {
        const char* name;
        std::function<void()> prepare;
    } cases[] = {
        {"missing file", [] {}},
        {"empty file", [this] { init(""); }},
    };
    for (const auto& c : cases) {
        // Removing an absent file is no error, so the "missing file" case really starts without
        // one.
        fs::remove(dir.path() / "Prebacivanje_Init.txt");
        c.prepare();
        hostSettings("Postavke CIJ_1");
        auto app = load();
        app->Form_Activate();
        app->form().setText("txtKorisnik", "5");
        app->XDB().set(catalogRowOf(app->XDB(), "tblSerije"), colIde, Value(true));
        app->cmdUcitaj_Click();
        EXPECT_EQ(app->lastOutcome(), RunOutcome::Accepted) << c.name;
        EXPECT_EQ(readFile(saveFile()), "CONTROL :: txtKorisnik :: 5\r\nXDB :: tblSerije :: Ide :: True\r\n")
            << c.name;
    }
}

TEST_F(SettingsModeTest, AValueHoldingALineBreakIsRefusedAndTheWindowStaysOpen) {
    hostSettings("Postavke CIJ_1");
    init(base);
    const std::string earlier = "CONTROL :: chkFile :: 1\r\n";
    writeFile(saveFile(), earlier);
    auto app = load();
    app->Form_Activate();
    // The Where value holds a CR LF followed by text shaped like another action line. Writing it
    // as it is would split it into two lines.
    app->XDB().set(catalogRowOf(app->XDB(), "tblSerije"), colWhere, Value("IDSerije = 1\r\nXDB ::  :: Ide :: False"));
    app->cmdUcitaj_Click();

    EXPECT_FALSE(app->unloaded());
    EXPECT_EQ(app->lastOutcome(), RunOutcome::Failed);
    EXPECT_EQ(readFile(saveFile()), earlier);
    ASSERT_EQ(host.messages.size(), 1u);
    // The refusal names the table and the column that hold the bad value.
    EXPECT_NE(host.messages[0].text.find("tblSerije, stupac Where"), std::string::npos) << host.messages[0].text;

    // Mended, the same window accepts.
    app->XDB().set(catalogRowOf(app->XDB(), "tblSerije"), colWhere, Value("IDSerije = 1"));
    app->cmdUcitaj_Click();
    EXPECT_EQ(app->lastOutcome(), RunOutcome::Accepted);
    // With no [NEW] marker, base's own lines come back in the file together with the mended Where.
    EXPECT_EQ(readFile(saveFile()),
              "CONTROL :: txtFaktor :: 1,05\r\nXDB :: tblBoja :: Ide :: True\r\n"
              "XDB :: tblSerije :: Where :: IDSerije = 1\r\n");
}

TEST_F(SettingsModeTest, LanguageButtonKeepsAcceptAndDiscardAndTheDatabasesStayFixed) {
    hostSettings("Postavke CIJ_2");
    auto app = load();
    app->Form_Activate();
    // All four database path controls stay disabled in a settings mode.
    for (const char* name : {"txtBazaIz", "cmdBazaIz", "txtBazaU", "cmdBazaU"})
        EXPECT_FALSE(app->form().at(name).enabled) << name;
    struct Step {
        const char* language;
        const char* accept;
        const char* discard;
        const char* label;
    } steps[] = {{"EN", "Accept", "Discard", "Source"}, {"HR", "Prihvati", "Odbaci", "Polazna baza"}};
    // Each click switches the language. The first goes to EN and the second back to HR, and accept
    // and discard keep their meaning in both.
    for (const auto& step : steps) {
        app->cmdJezik_Click();
        EXPECT_EQ(app->form().at("cmdJezik").caption, step.language);
        EXPECT_EQ(app->form().at("cmdUcitaj").caption, step.accept);
        EXPECT_EQ(app->form().at("cmdPrebaci").caption, step.discard);
        EXPECT_EQ(app->form().at("lblBazaIz").caption, step.label);
    }

    // In ordinary use the button gives the ordinary captions.
    fs::remove(hostIni());
    auto ordinary = load();
    ordinary->Form_Activate();
    ordinary->cmdJezik_Click();
    EXPECT_EQ(ordinary->form().at("cmdUcitaj").caption, "Load");
    EXPECT_EQ(ordinary->form().at("cmdPrebaci").caption, "Transfer");
    ordinary->cmdJezik_Click();
    EXPECT_EQ(ordinary->form().at("cmdPrebaci").caption, "Prebaci");
}

// A folder at the save path makes the write fail. The window then stays open and the failure is
// reported under cmdUcitaj_Click.
TEST_F(SettingsModeTest, AcceptThatCannotWriteKeepsTheWindowOpen) {
    hostSettings("Postavke CIJ_1");
    init(base);
    fs::create_directories(saveFile());  // a folder where the file should go
    auto app = load();
    app->Form_Activate();
    app->cmdUcitaj_Click();
    EXPECT_FALSE(app->unloaded());
    EXPECT_EQ(app->lastOutcome(), RunOutcome::Failed);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text.rfind("Greška u funkciji 'cmdUcitaj_Click'.\r\n", 0), 0u);
}

// --- Interactive use: the load button and Ctrl+S -----------------------------

TEST_F(AutomationTest, LoadButtonAppliesAChosenFileInOrdinaryUse) {
    const fs::path file = dir.path() / "moje.txt";
    writeFile(file, "XDB :: tblSerije :: Ide :: True\r\nCONTROL :: txtPartner :: 10001\r\n");
    auto app = load();
    ASSERT_TRUE(params.Podtip.empty());
    host.fileAnswers = {""};
    app->cmdUcitaj_Click();  // cancelled
    EXPECT_TRUE(ticked(*app).empty());

    // The second dialog's answer is applied like an action file. It leaves the run mode unset,
    // writes no save file and closes nothing.
    host.fileAnswers = {file.string()};
    app->cmdUcitaj_Click();
    EXPECT_EQ(ticked(*app), std::vector<std::string>{"tblSerije"});
    EXPECT_EQ(app->form().text("txtPartner"), "10001");
    EXPECT_TRUE(params.Podtip.empty());
    EXPECT_FALSE(app->unloaded());
    EXPECT_FALSE(fs::exists(saveFile()));
    // One dialog per click, and both carry the same title, filter and folder.
    ASSERT_EQ(host.dialogs.size(), 2u);
    EXPECT_EQ(host.dialogs[1].title, "Učitaj postavke forme");
    EXPECT_EQ(host.dialogs[1].filter, "Učitaj postavke forme (*.txt;*.ini)|*.txt;*.ini");
    EXPECT_EQ(host.dialogs[1].initialDir, dir.path());
}

// Keys are read from the Prebacivanje section, named "frmPrebacivanje :: " followed by the control
// name.
TEST_F(AutomationTest, CtrlSSavesTheBoxesOnlyIntoAnExistingIni) {
    const fs::path ini = dir.path() / "Dovazez.ini";
    auto key = [&](const std::string& name) {
        return getProfileString("Prebacivanje", "frmPrebacivanje :: " + name, "<missing>", 255, ini);
    };
    {
        auto app = load();
        // Key code 83 with mask 2, the Ctrl+S that this test's name and comments refer to. Setting
        // the code to 0 swallows the key.
        std::int16_t keyCode = 83;
        app->Form_KeyDown(keyCode, 2);
        EXPECT_EQ(keyCode, 0);
        // With no ini file, the key is still swallowed but no file is created.
        EXPECT_FALSE(fs::exists(ini));
    }

    // The ini must exist. Its TipForme key, empty here, must come out of the save unchanged.
    writeFile(ini, "[Pokretanje]\r\nTipForme=\r\n");
    auto app = load();
    app->form().setValue("chkFile", 1);
    app->form().setValue("chkMatVerZ", 2);
    app->form().setValue("chkProbniPrijenos", 1);
    app->form().setText("txtPartner", "42");
    // The dry-run box is shown in ordinary use, yet its value is still never saved.
    EXPECT_TRUE(app->form().at("chkProbniPrijenos").visible);

    // Ctrl+Shift+S and S alone do nothing and pass the key on.
    for (std::int16_t shift : {3, 0, 1}) {
        std::int16_t keyCode = 83;
        app->Form_KeyDown(keyCode, shift);
        EXPECT_EQ(keyCode, 83);
    }
    EXPECT_EQ(key("txtPartner"), "<missing>");

    std::int16_t keyCode = 83;
    app->Form_KeyDown(keyCode, 2);
    EXPECT_EQ(keyCode, 0);
    // The database paths are saved as well, pointing at the demo source and destination.
    EXPECT_EQ(key("txtBazaIz"), (dir.path() / "Data" / "Korisnik-TRANS.mdb").string());
    EXPECT_EQ(key("txtBazaU"), (dir.path() / "Data" / "Korisnik.mdb").string());
    EXPECT_EQ(key("txtPartner"), "42");
    // An untouched txtKorisnik is saved as "0".
    EXPECT_EQ(key("txtKorisnik"), "0");
    EXPECT_EQ(key("txtFaktor"), app->form().text("txtFaktor"));
    EXPECT_EQ(key("chkFile"), "1");
    EXPECT_EQ(key("chkMatKompBoj"), "0");
    EXPECT_EQ(key("chkMatVerZ"), "2");
    // Buttons, labels and the dry-run box get no keys.
    EXPECT_EQ(key("cmdUcitaj"), "<missing>");
    EXPECT_EQ(key("chkProbniPrijenos"), "<missing>");
    EXPECT_EQ(key("lblBazaIz"), "<missing>");
    EXPECT_EQ(getProfileString("Pokretanje", "TipForme", "<missing>", 255, ini), "");
    EXPECT_TRUE(host.messages.empty());
}

}  // namespace
}  // namespace prb
