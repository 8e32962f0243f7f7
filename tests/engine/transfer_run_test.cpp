// The transfer window's model and its run, on real database files: the
// model's defaults, the checks before a run, the rows in their turn, a failing
// table, the run modes' runs and the logs.
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "db/connections.h"
#include "db/values.h"
#include "engine/run/catalog.h"
#include "engine/window/transfer_app.h"
#include "platform/ini_profile.h"
#include "platform/number_format.h"
#include "support/support.h"
#include "window_fixture.h"

namespace prb {
namespace {

namespace fs = std::filesystem;
using test::writeFile;

// Five plain tables of the catalog (no table rules apply to them), in catalog
// order: tblPrijevod, tblCustomMenu, tblCeTipGl, tblSerije, tblSPOstakljenje
// (the only one with a delete step), and tblMsRs further down.
std::vector<std::string> schema() {
    // Both files get these tables. SetUp then adds the rows to copy to the source, and the
    // existing rows and the user table to the destination.
    return {
        "CREATE TABLE tblPrijevod (Grupa TEXT, IndeksKey TEXT, Tekst TEXT)",
        "CREATE TABLE tblCustomMenu (Form TEXT, Rb INTEGER, Naziv TEXT)",
        "CREATE TABLE tblCeTipGl (ID INTEGER, Naziv TEXT)",
        "CREATE TABLE tblSerije (IDSerije TEXT, Naziv TEXT)",
        "CREATE TABLE tblSPOstakljenje (ID INTEGER, Naziv TEXT)",
        "CREATE TABLE tblMsRs (Ind TEXT, Naziv TEXT)",
    };
}

// Runs the full window on the fixture's folder. Loaded there, the database boxes default to
// Data/Korisnik-TRANS.mdb and Data/Korisnik.mdb, as LoadBuildsTheWindowModel checks.
class TransferRunTest : public test::WindowFixture<> {
protected:
    void SetUp() override {
        auto s = schema();
        // tblCeTipGl holds IDs 1 and 2 here but only 1 in the destination. The failing-table test
        // therefore expects one update and one add for it.
        s.push_back("INSERT INTO tblPrijevod VALUES ('G', 'K1', 'jedan'), ('G', 'K2', 'dva')");
        s.push_back("INSERT INTO tblCustomMenu VALUES ('frm', 1, 'izbor')");
        s.push_back("INSERT INTO tblCeTipGl VALUES (1, 'tip novi'), (2, 'tip dva')");
        s.push_back("INSERT INTO tblSerije VALUES ('S1', 'serija')");
        // A row without its key: the table fails after its delete step ran.
        s.push_back("INSERT INTO tblSPOstakljenje VALUES (1, 'novo'), (NULL, 'bez kljuca')");
        s.push_back("INSERT INTO tblMsRs VALUES ('M', 'ms')");
        // The price-transfer modes read their scripts from here (none in this source).
        s.push_back("CREATE TABLE tblZasDwn (ID INTEGER, Tip TEXT, Firma TEXT, FirmaZ TEXT, Akcija TEXT)");
        test::execSql(source(), s);

        // User 1 in tblKorisnik lets runs with txtKorisnik "1" pass the user check. Rows 7 and 8
        // of tblSPOstakljenje are what that table's delete step removes, giving deleted = 2.
        auto d = schema();
        d.push_back("CREATE TABLE tblKorisnik (IDKorisnik INTEGER, strUserName TEXT, Ime TEXT, Prezime TEXT)");
        d.push_back("INSERT INTO tblKorisnik VALUES (1, 'ana', 'Ana', 'A')");
        d.push_back("INSERT INTO tblCeTipGl VALUES (1, 'tip stari')");
        d.push_back("INSERT INTO tblSPOstakljenje VALUES (7, 'staro'), (8, 'staro')");
        test::execSql(destination(), d);
    }

    std::unique_ptr<TransferApp> load() { return WindowFixture::load(dir.path()); }
};

// Two tables: tblSerije transfers, tblSPOstakljenje fails on its row without
// a key. The program runs from the Data folder, as from a host's, with the
// boxes naming the databases.
class TwoTableRunTest : public test::WindowFixture<test::ObservingHost> {
protected:
    // The source holds only the two tables the tests tick. The destination adds user 1, so a run
    // with that user passes the check.
    void SetUp() override {
        test::execSql(source(), {"CREATE TABLE tblSerije (IDSerije TEXT, Naziv TEXT)",
                                 "INSERT INTO tblSerije VALUES ('S1', 'jedan'), ('S2', 'dva')",
                                 // A row without its key makes the table fail.
                                 "CREATE TABLE tblSPOstakljenje (ID INTEGER, Naziv TEXT)",
                                 "INSERT INTO tblSPOstakljenje VALUES (NULL, 'bez kljuca')"});
        test::execSql(destination(),
                      {"CREATE TABLE tblSerije (IDSerije TEXT, Naziv TEXT)",
                       "CREATE TABLE tblSPOstakljenje (ID INTEGER, Naziv TEXT)",
                       "CREATE TABLE tblKorisnik (IDKorisnik INTEGER, strUserName TEXT, Ime TEXT, Prezime TEXT)",
                       "INSERT INTO tblKorisnik VALUES (1, 'ana', 'Ana', 'A')"});
    }

    std::unique_ptr<TransferApp> load() { return loadNamingTheDatabases(data()); }
};

// ---- the window model ----

TEST_F(TransferRunTest, LoadBuildsTheWindowModel) {
    // Comma decimals, so the factor default must show as "1,000".
    ScopedNumberFormat commaDecimals(',', '.');
    auto app = load();
    const Form& f = app->form();

    const std::vector<std::pair<std::string, ControlKind>> expected = {
        {"lblBazaIz", ControlKind::Label},      {"txtBazaIz", ControlKind::TextBox},
        {"cmdBazaIz", ControlKind::CommandButton}, {"lblBazaU", ControlKind::Label},
        {"txtBazaU", ControlKind::TextBox},     {"cmdBazaU", ControlKind::CommandButton},
        {"lblPartner", ControlKind::Label},     {"txtPartner", ControlKind::TextBox},
        {"cmdPartner", ControlKind::CommandButton}, {"lblKorisnik", ControlKind::Label},
        {"txtKorisnik", ControlKind::TextBox},  {"cmdKorisnik", ControlKind::CommandButton},
        {"lblFaktor", ControlKind::Label},      {"txtFaktor", ControlKind::TextBox},
        {"chkFile", ControlKind::CheckBox},     {"chkMatKompBoj", ControlKind::CheckBox},
        {"chkMatVerZ", ControlKind::CheckBox},  {"cmdUcitaj", ControlKind::CommandButton},
        {"cmdPrebaci", ControlKind::CommandButton}, {"cmdIzlaz", ControlKind::CommandButton},
        {"cmdJezik", ControlKind::CommandButton}, {"Flood", ControlKind::ProgressBar},
        {"Flood2", ControlKind::ProgressBar},   {"Container0", ControlKind::Panel},
        {"Container1", ControlKind::Panel},     {"chkProbniPrijenos", ControlKind::CheckBox},
    };
    // Controls are compared by position, so a control added or moved anywhere shifts every later
    // one and fails the loop.
    ASSERT_EQ(f.controls().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(f.controls()[i].name, expected[i].first) << i;
        EXPECT_EQ(f.controls()[i].kind, expected[i].second) << expected[i].first;
    }

    EXPECT_EQ(f.text("txtBazaIz"), (dir.path() / "Data" / "Korisnik-TRANS.mdb").string());
    EXPECT_EQ(f.text("txtBazaU"), (dir.path() / "Data" / "Korisnik.mdb").string());
    EXPECT_EQ(f.text("txtPartner"), "0");
    EXPECT_EQ(f.text("txtKorisnik"), "0");
    EXPECT_EQ(f.text("txtFaktor"), "1,000");
    EXPECT_EQ(f.value("chkFile"), 0);
    EXPECT_EQ(f.at("lblBazaIz").caption, "Polazna baza");
    EXPECT_EQ(f.at("cmdPrebaci").caption, "Prebaci");

    // Fourteen grid columns. Two of them show a caption that differs from the data field they are
    // bound to.
    ASSERT_EQ(f.gridColumns.size(), 14u);
    EXPECT_EQ(f.gridColumns[9].caption, "FixFields");
    EXPECT_EQ(f.gridColumns[9].dataField, "Fields");
    EXPECT_EQ(f.gridColumns[12].caption, "ExcFields");
    EXPECT_EQ(f.gridColumns[12].dataField, "FieldsNo");
    EXPECT_FALSE(f.gridColumns[1].visible);  // Progress
    EXPECT_FALSE(f.gridColumns[7].visible);  // KeyFields
    EXPECT_TRUE(f.gridColumns[2].visible);
    EXPECT_EQ(f.gridColumns[2].width, 2000);
    EXPECT_EQ(f.gridColumns[0].alignment, Alignment::Center);
    EXPECT_EQ(f.gridColumns[6].alignment, Alignment::Left);
    // Columns 1, 2, 7 and 8, and only these, are locked and take the other back colour.
    for (int c : {1, 2, 7, 8}) {
        EXPECT_TRUE(f.gridColumns[c].locked) << c;
        EXPECT_EQ(f.gridColumns[c].backColor, 0xC0FFFFu) << c;
    }
    for (int c : {0, 3, 4, 5, 6, 9, 10, 11, 12, 13}) {
        EXPECT_FALSE(f.gridColumns[c].locked) << c;
        EXPECT_EQ(f.gridColumns[c].backColor, 0xFFFFFFu) << c;
    }
    // The check-box columns are 0 to 5 without 2, that is 0, 1, 3, 4 and 5.
    for (int c = 0; c < 14; ++c) EXPECT_EQ(f.gridColumns[c].checkBox, c <= 5 && c != 2) << c;

    // 73 catalog rows by default, with tblTvrtka first. In the Travenko_PoslijeOkova mode it is
    // last, at row 72.
    EXPECT_EQ(app->XDB().rowCount(), 73);
    EXPECT_EQ(app->XDB().at(0, colTablica), Value("tblTvrtka"));
    EXPECT_EQ(f.width, 12435);
    EXPECT_EQ(f.height, 8200 + 1965 + 725);
}

// Point decimals, so the same value shows as "1.000".
TEST_F(TransferRunTest, PriceFactorIsTheValueOneInThePointFormatToo) {
    ScopedNumberFormat pointDecimals('.', ',');
    auto app = load();
    EXPECT_EQ(app->form().text("txtFaktor"), "1.000");
}

// Each case sets the format, types a text and validates it. For example, with ',' decimals
// "1234,5" shows as "1.234,500", with group marks and three decimals. "-0,25", "0", "1,0005" and,
// with ',' decimals, "1.5" are all replaced by one. "1,250.5" under point decimals is taken, since
// its comma stands where a group mark may.
TEST_F(TransferRunTest, PriceFactorIsNormalisedOrReplacedByOne) {
    struct Case {
        char decimal;
        char group;
        const char* typed;
        const char* shown;
    } cases[] = {
        {',', '.', "2,5", "2,500"},   {',', '.', "1234,5", "1.234,500"}, {',', '.', "abc", "1,000"},
        {',', '.', "", "1,000"},      {',', '.', " 3 ", "3,000"},         {'.', ',', "2.5", "2.500"},
        {'.', ',', "1234.5", "1,234.500"}, {'.', ',', "x1", "1.000"},
        // Once "15,000", "105.000" and "-0,250": a text that is no factor becomes the one.
        {',', '.', "1.5", "1,000"},   {'.', ',', "1,05", "1.000"},       {',', '.', "-0,25", "1,000"},
        {',', '.', "0", "1,000"},     {',', '.', "1,0005", "1,000"},     {'.', ',', "1,250.5", "1,250.500"},
    };
    auto app = load();
    for (const auto& c : cases) {
        // The format changes per case while the same app stays loaded, so validation follows the
        // format in force at the time, not the one at load.
        ScopedNumberFormat format(c.decimal, c.group);
        app->form().setText("txtFaktor", c.typed);
        app->txtFaktor_Validate();
        EXPECT_EQ(app->form().text("txtFaktor"), c.shown) << c.typed;
    }
}

TEST_F(TransferRunTest, CompactLayoutShowsOnlyTheBars) {
    // TipForme=P in the INI gives the compact layout: a narrow window at the left edge with only
    // the two bars visible.
    writeFile(dir.path() / "Dovazez.ini", "[Pokretanje]\r\nTipForme=P\r\n");
    auto app = load();
    const Form& f = app->form();
    EXPECT_EQ(f.width, 5310);
    EXPECT_EQ(f.height, 1350);
    EXPECT_EQ(f.left, 0);
    EXPECT_FALSE(f.at("Container0").visible);
    EXPECT_FALSE(f.at("cmdPrebaci").visible);
    EXPECT_TRUE(f.at("Flood").visible);
    EXPECT_EQ(f.at("Flood2").top, 450);
}

// ---- checks before anything is written ----

TEST_F(TransferRunTest, DatabaseTextsThatNameNoDatabaseStopTheRunBeforeAnythingOpens) {
    // In turn: a missing source file, a missing destination file, an empty source, and a folder
    // given as the destination.
    struct Case {
        std::string source;
        std::string destination;
    } cases[] = {
        {(dir.path() / "Data" / "nema.mdb").string(), destination().string()},
        {source().string(), (dir.path() / "Data" / "nema.mdb").string()},
        {"", destination().string()},
        {source().string(), (dir.path() / "Data").string()},  // a folder is no database
    };
    auto app = load();
    for (const auto& c : cases) {
        host.messages.clear();
        app->form().setText("txtBazaIz", c.source);
        app->form().setText("txtBazaU", c.destination);
        app->cmdPrebaci_Click();
        // Each case shows just this one message. The error log object exists but was never opened,
        // so nothing was written.
        EXPECT_EQ(messageTexts(), std::vector<std::string>{"Krivi odabir baza!"}) << c.source << " " << c.destination;
        EXPECT_EQ(app->lastOutcome(), RunOutcome::Stopped);
        ASSERT_NE(app->errorLog(), nullptr);
        EXPECT_FALSE(app->errorLog()->isOpen());
    }
}

TEST_F(TransferRunTest, SameDatabaseOnBothSidesStopsTheRunBeforeAnythingOpens) {
    const fs::path link = dir.path() / "Data" / "veza.mdb";
    // A symbolic link and a path with "." name the same file in another form, so the sameness
    // check must resolve paths, not compare texts.
    fs::create_symlink(destination(), link);
    const std::string dest = destination().string();
    const std::string other = (destination().parent_path() / "." / destination().filename()).string();
    struct Case {
        std::string source;
        std::string destination;
    } cases[] = {
        {dest, dest},
        {other, dest},
        {link.string(), dest},
        {"SQLNCLI;srv01;Baza", "SQLOLEDB; SRV01 ;baza"},
    };
    // The server texts in the last case differ in provider, spacing and letter case, yet they
    // count as the same database.
    auto app = load();
    // An unchanged write time and no journal file show that the destination was never opened for
    // writing.
    const auto before = fs::last_write_time(destination());
    for (const auto& c : cases) {
        host.messages.clear();
        app->form().setText("txtBazaIz", c.source);
        app->form().setText("txtBazaU", c.destination);
        app->cmdPrebaci_Click();
        EXPECT_EQ(messageTexts(), std::vector<std::string>{"Krivi odabir baza!"}) << c.source << " " << c.destination;
        EXPECT_EQ(app->lastOutcome(), RunOutcome::Stopped);
    }
    EXPECT_EQ(fs::last_write_time(destination()), before);
    EXPECT_FALSE(fs::exists(destination().string() + "-journal"));
}

TEST_F(TransferRunTest, DamagedDestinationIsNoticedBeforeTheFirstWrite) {
    std::vector<std::string> big = {"CREATE TABLE tblVelika (ID INTEGER, Tekst TEXT)"};
    // 400 rows of 200 characters make the file span many pages, so the last 4096 bytes belong to
    // this table and not to the schema page.
    for (int i = 0; i < 400; ++i)
        big.push_back("INSERT INTO tblVelika VALUES (" + std::to_string(i) + ", '" + std::string(200, 'x') + "')");
    test::execSql(destination(), big);
    // The last page (the big table's) overwritten; the schema on page 1 still reads.
    const auto size = fs::file_size(destination());
    {
        std::fstream f(destination(), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(static_cast<std::streamoff>(size - 4096));
        const std::string garbage(4096, '\xFF');
        f.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    }
    // Read back byte for byte after the run, to prove that nothing was written into the damaged
    // file.
    const std::string before = test::readFile(destination());
    auto app = load();
    app->form().setText("txtKorisnik", "1");
    // Every catalog row is ticked, so the run would write at once if the damage went unnoticed.
    for (int r = 0; r < app->XDB().rowCount(); ++r) app->XDB().set(r, colIde, Value(true));
    app->cmdPrebaci_Click();
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "Pogreška kod otvaranja baze: " + destination().string() + "\r\n" +
                                         "Datoteka baze je oštećena; u nju nije ništa zapisano. Vratite je iz kopije.");
    EXPECT_EQ(app->lastOutcome(), RunOutcome::Stopped);
    EXPECT_EQ(test::readFile(destination()), before);
}

TEST_F(TransferRunTest, ServerTextPassesTheNameCheckAndFailsToOpen) {
    auto app = load();
    // A text with ';' is treated as a server name, so it skips the file checks and fails only at
    // open, with the text itself in the message.
    app->form().setText("txtBazaIz", "x;y");
    app->cmdPrebaci_Click();
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "Pogreška kod otvaranja baze: x;y");
    EXPECT_EQ(app->lastOutcome(), RunOutcome::Stopped);
}

TEST_F(TransferRunTest, DestinationThatDoesNotOpenStopsWithItsOwnMessageOnly) {
    // Plain text in place of a database: the only message is the open error, and no further
    // message follows.
    writeFile(destination(), "this is not a database file, only text that fills a page or two");
    auto app = load();
    app->cmdPrebaci_Click();
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text.rfind("Pogreška kod otvaranja baze: ", 0), 0u);
    EXPECT_EQ(app->lastOutcome(), RunOutcome::Stopped);
}

TEST_F(TransferRunTest, UserMustExistInTheDestination) {
    const std::string refused = "Korisnik ne postoji!\r\nAžuriranje nije moguće.";
    struct Case {
        const char* user;
        bool exists;
    } cases[] = {{"0", false}, {"", false}, {"2", false}, {"abc", false}, {"1 OR 1=1", false}, {"1", true}};
    // The same app runs every case. Non-numeric text, text shaped like an injection, and absent
    // IDs are all refused. "1" comes last, so every refused case still sees the original "tip
    // stari" row.
    auto app = load();
    tick(*app, {"tblCeTipGl"});
    for (const auto& c : cases) {
        host.messages.clear();
        app->form().setText("txtKorisnik", c.user);
        app->cmdPrebaci_Click();
        if (c.exists) {
            EXPECT_EQ(messageTexts(), std::vector<std::string>{"Podaci su ažurirani!"}) << c.user;
            EXPECT_EQ(app->lastOutcome(), RunOutcome::Succeeded);
        } else {
            EXPECT_EQ(messageTexts(), std::vector<std::string>{refused}) << c.user;
            EXPECT_EQ(app->lastOutcome(), RunOutcome::Stopped) << c.user;
            EXPECT_EQ(test::queryLines(destination(), "SELECT Naziv FROM tblCeTipGl WHERE ID = 1"),
                      std::vector<std::string>{"tip stari"});
        }
    }
}

TEST_F(TransferRunTest, HostMainDatabaseIsNotAskedForTheUser) {
    // A destination without any user table, named like the host's main database.
    fs::path db01 = dir.path() / "Data" / "db01.mdb";
    // This file has only schema(), with no tblKorisnik, so the run can only succeed if its name
    // spares it the user check.
    test::execSql(db01, schema());
    auto app = load();
    app->form().setText("txtBazaU", db01.string());
    app->form().setText("txtKorisnik", "0");
    tick(*app, {"tblSerije"});
    app->cmdPrebaci_Click();
    EXPECT_EQ(messageTexts(), std::vector<std::string>{"Podaci su ažurirani!"});
    EXPECT_EQ(test::queryLines(db01, "SELECT IDSerije, Naziv FROM tblSerije"), std::vector<std::string>{"S1|serija"});
}

TEST_F(TwoTableRunTest, EveryRunMessageIsAPlainBoxWithTheApplicationsTitle) {
    const std::string refused = "Korisnik ne postoji!\r\nAžuriranje nije moguće.";
    struct Case {
        std::string source, destination, user, table, text;
    } cases[] = {
        {"", destination().string(), "1", "", "Krivi odabir baza!"},
        {source().string(), destination().string(), "5", "", refused},
        {source().string(), destination().string(), "1", "tblSerije", "Podaci su ažurirani!"},
        {source().string(), destination().string(), "1", "tblSPOstakljenje", "Greška u funkciji 'SubPrebaciPodatke'.\r\n"},
    };
    for (const auto& c : cases) {
        // A fresh app per case. Each case checks only the last message, which is the one that ends
        // the run.
        auto app = load();
        host.messages.clear();
        app->form().setText("txtBazaIz", c.source);
        app->form().setText("txtBazaU", c.destination);
        app->form().setText("txtKorisnik", c.user);
        if (!c.table.empty()) tick(*app, {c.table});
        app->cmdPrebaci_Click();
        ASSERT_FALSE(host.messages.empty()) << c.text;
        const auto& last = host.messages.back();
        EXPECT_EQ(last.text, c.text);
        EXPECT_EQ(last.title, "Prebacivanje") << c.text;
        EXPECT_EQ(last.icon, MsgIcon::None) << c.text;
    }
}

TEST_F(TwoTableRunTest, Db01IsLookedForWithItsLetterCase) {
    struct Case {
        const char* name;
        bool userChecked;
    } cases[] = {{"db01.mdb", false}, {"xdb01x.mdb", false}, {"DB01.mdb", true}, {"Db01.mdb", true}};
    for (const auto& c : cases) {
        const fs::path db = data() / c.name;
        test::execSql(db, {"CREATE TABLE tblSerije (IDSerije TEXT, Naziv TEXT)",
                           "CREATE TABLE tblKorisnik (IDKorisnik INTEGER, strUserName TEXT)"});
        auto app = load();
        host.messages.clear();
        app->form().setText("txtBazaU", db.string());
        app->form().setText("txtKorisnik", "0");
        app->cmdPrebaci_Click();
        ASSERT_EQ(host.messages.size(), 1u) << c.name;
        if (c.userChecked) {
            EXPECT_EQ(host.messages[0].text, "Korisnik ne postoji!\r\nAžuriranje nije moguće.") << c.name;
        } else {
            EXPECT_EQ(host.messages[0].text, "Podaci su ažurirani!") << c.name;
        }
        // Each case's file is removed so that the next case starts without it.
        fs::remove(db);
    }
}

// ---- the rows in their turn ----

TEST_F(TransferRunTest, NoTickedRowCopiesNothingAndStepsTheBarOncePerRowAndOnceMore) {
    auto app = load();
    app->form().setText("txtKorisnik", "1");
    // Nothing is ticked. The bar still steps once for each of the 73 rows and once more: done 74,
    // and 74/73 gives the 101 percent.
    app->cmdPrebaci_Click();
    EXPECT_EQ(messageTexts(), std::vector<std::string>{"Podaci su ažurirani!"});
    EXPECT_EQ(app->lastOutcome(), RunOutcome::Succeeded);
    EXPECT_EQ(app->progress().state().total, 73);
    EXPECT_EQ(app->progress().state().done, 74);
    EXPECT_EQ(app->progress().state().percent, 101);
    EXPECT_TRUE(app->lastTables().empty());
    EXPECT_EQ(test::queryLines(destination(), "SELECT COUNT(*) FROM tblSerije"), std::vector<std::string>{"0"});
    EXPECT_TRUE(app->PrebaceneTablice().empty());
}

TEST_F(TwoTableRunTest, PointerIsTheHourglassWhileRowsAreHandedOverAndDefaultAfter) {
    auto app = load();
    tick(*app, {"tblSerije"});
    std::vector<MousePointer> atCommit;
    // Both callbacks copy the pointer history at their moment. The last entry must be the
    // hourglass while the edit is committed, and the default when the message shows.
    app->commitPendingEdit = [&] { atCommit = host.pointers; };
    std::vector<MousePointer> atMessage;
    host.onMessage = [&](const std::string&) { atMessage = host.pointers; };
    app->cmdPrebaci_Click();
    ASSERT_EQ(app->lastOutcome(), RunOutcome::Succeeded);
    ASSERT_FALSE(atCommit.empty());
    EXPECT_EQ(atCommit.back(), MousePointer::Hourglass);
    ASSERT_FALSE(atMessage.empty());
    EXPECT_EQ(atMessage.back(), MousePointer::Default);
}

TEST_F(TwoTableRunTest, PendingEditIsCommittedAfterTheChecksAndBeforeTheCatalogIsRead) {
    auto app = load();
    int commits = 0;
    // Ticking inside the commit only counts if the catalog is read after the commit. S1 and S2 in
    // the destination prove that it was.
    app->commitPendingEdit = [&] {
        ++commits;
        // The user's last click, not yet in the catalog.
        app->XDB().set(catalogRowOf(app->XDB(), "tblSerije"), colIde, Value(true));
    };
    app->form().setText("txtKorisnik", "9");
    app->cmdPrebaci_Click();
    EXPECT_EQ(commits, 0);  // the user check stops the run first

    app->form().setText("txtKorisnik", "1");
    app->cmdPrebaci_Click();
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(app->lastOutcome(), RunOutcome::Succeeded);
    EXPECT_EQ(test::queryLines(destination(), "SELECT IDSerije FROM tblSerije ORDER BY IDSerije"),
              (std::vector<std::string>{"S1", "S2"}));
}

TEST_F(TwoTableRunTest, OverallStepsFollowTheProgressCellsAndTheRunModeTotal) {
    struct Case {
        const char* podtip;
        int progressOff;  // rows whose Progress is False
        int total;
        int done;
    } cases[] = {{"", 0, 73, 74}, {"", 3, 73, 71}, {"Travenko_PoslijeOkova", 0, 78, 74},
                 {"Travenko_PrijeOkova", 0, 73, 74}};
    for (const auto& c : cases) {
        // params is reset per case, so one case's Podtip does not reach the next load.
        params = StartupParams();
        auto app = load();
        params.Podtip = c.podtip;  // the mode alone, without its automation
        for (int r = 0; r < c.progressOff; ++r) app->XDB().set(r * 10, colProgress, Value(false));
        app->SubPrebaciPodatke();
        EXPECT_EQ(app->lastOutcome(), RunOutcome::Succeeded) << c.podtip;
        EXPECT_EQ(app->progress().state().total, c.total) << c.podtip;
        EXPECT_EQ(app->progress().state().done, c.done) << c.podtip << " " << c.progressOff;
    }
}

TEST_F(TwoTableRunTest, ARunLeavesTheCatalogAsItWas) {
    auto app = load();
    tick(*app, {"tblSerije"});
    app->XDB().set(catalogRowOf(app->XDB(), "tblSerije"), colWhere, Value("IDSerije = 'S2'"));
    // A copy of the whole catalog taken before the run. Afterwards every cell must match, while
    // the Where filter still applied, since only S2 reached the destination.
    const XArray before = app->XDB();
    app->cmdPrebaci_Click();
    ASSERT_EQ(app->lastOutcome(), RunOutcome::Succeeded);
    ASSERT_EQ(app->XDB().rowCount(), before.rowCount());
    for (int r = 0; r < before.rowCount(); ++r)
        for (int c = 0; c < kCatalogColumns; ++c) EXPECT_EQ(app->XDB().at(r, c), before.at(r, c)) << r << "," << c;
    EXPECT_EQ(test::queryLines(destination(), "SELECT IDSerije FROM tblSerije"), std::vector<std::string>{"S2"});
}

TEST_F(TwoTableRunTest, ListOfTransferredTablesStartsEmptyInEveryRun) {
    auto app = load();
    // An entry left from before must be gone after the run.
    app->PrebaceneTablice().add("stale entry");
    app->cmdPrebaci_Click();
    ASSERT_EQ(app->lastOutcome(), RunOutcome::Succeeded);
    EXPECT_TRUE(app->PrebaceneTablice().empty());
}

// ---- a failing table ----

TEST_F(TransferRunTest, FailureInTheFifthTableKeepsTheFirstFourAndUndoesTheFifthWhole) {
    auto app = load();
    app->form().setText("txtKorisnik", "1");
    // chkFile is on, so a run log is written beside the error log.
    app->form().setValue("chkFile", 1);
    tick(*app, {"tblPrijevod", "tblCustomMenu", "tblCeTipGl", "tblSerije", "tblSPOstakljenje", "tblMsRs"});
    app->cmdPrebaci_Click();

    EXPECT_EQ(app->lastOutcome(), RunOutcome::Failed);
    // Two messages: the failing table's own message first, then the run's message.
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_EQ(host.messages[0].text.rfind("Greška u funkciji 'FunPrebaciTablicu'.", 0), 0u);
    EXPECT_EQ(host.messages[1].text, "Greška u funkciji 'SubPrebaciPodatke'.\r\n");

    // The first four are in.
    EXPECT_EQ(test::queryLines(destination(), "SELECT Grupa, IndeksKey, Tekst FROM tblPrijevod ORDER BY IndeksKey"),
              (std::vector<std::string>{"G|K1|jedan", "G|K2|dva"}));
    EXPECT_EQ(test::queryLines(destination(), "SELECT Form, Rb, Naziv FROM tblCustomMenu"), std::vector<std::string>{"frm|1|izbor"});
    EXPECT_EQ(test::queryLines(destination(), "SELECT ID, Naziv FROM tblCeTipGl ORDER BY ID"),
              (std::vector<std::string>{"1|tip novi", "2|tip dva"}));
    EXPECT_EQ(test::queryLines(destination(), "SELECT IDSerije FROM tblSerije"), std::vector<std::string>{"S1"});
    // The fifth is as it was: its delete step and its first row were undone.
    EXPECT_EQ(test::queryLines(destination(), "SELECT ID, Naziv FROM tblSPOstakljenje ORDER BY ID"),
              (std::vector<std::string>{"7|staro", "8|staro"}));
    // The rows after it were not handled.
    EXPECT_EQ(test::queryLines(destination(), "SELECT COUNT(*) FROM tblMsRs"), std::vector<std::string>{"0"});

    // tblPrijevod read 2 rows and added 2. tblCeTipGl updated ID 1 and added ID 2.
    // tblSPOstakljenje counted its 2 deletes, though the data shows they were rolled back. tblMsRs
    // was never reached.
    const auto& t = app->lastTables();
    ASSERT_EQ(t.size(), 6u);
    using S = TableRunResult::State;
    EXPECT_EQ(t[0].state, S::Transferred);
    EXPECT_EQ(t[0].counts.read, 2);
    EXPECT_EQ(t[0].counts.added, 2);
    EXPECT_EQ(t[2].table, "tblCeTipGl");
    EXPECT_EQ(t[2].counts.updated, 1);
    EXPECT_EQ(t[2].counts.added, 1);
    EXPECT_EQ(t[3].state, S::Transferred);
    EXPECT_EQ(t[4].state, S::Failed);
    EXPECT_EQ(t[4].counts.deleted, 2);
    EXPECT_EQ(t[5].state, S::NotReached);

    // Both logs are closed and on disk; the error log holds the failed table's block.
    EXPECT_FALSE(app->errorLog()->isOpen());
    ASSERT_NE(app->runLog(), nullptr);
    EXPECT_FALSE(app->runLog()->isOpen());
    auto errorLogs = logFiles("KLOP_ErrLog");
    ASSERT_EQ(errorLogs.size(), 1u);
    EXPECT_NE(test::readFile(errorLogs[0]).find("Table | tblSPOstakljenje"), std::string::npos);
    auto runLogs = logFiles("KLOP_Log");
    ASSERT_EQ(runLogs.size(), 1u);
    EXPECT_NE(test::readFile(runLogs[0]).find("tblPrijevod | SQL open | "), std::string::npos);
}

TEST_F(TransferRunTest, InteractiveFailureWritesNoErrorKey) {
    // An INI without Podtip means an interactive run, which leaves the Error key unwritten even on
    // failure.
    writeFile(dir.path() / "Dovazez.ini", "[Pokretanje]\r\n");
    auto app = load();
    app->form().setText("txtKorisnik", "1");
    tick(*app, {"tblSPOstakljenje"});
    app->cmdPrebaci_Click();
    EXPECT_EQ(app->lastOutcome(), RunOutcome::Failed);
    EXPECT_EQ(getProfileString("Pokretanje", "Error", "<missing>", 255, dir.path() / "Dovazez.ini"), "<missing>");
}

TEST_F(TransferRunTest, UnattendedRunResetsTheCatalogRunsAndLeavesTheErrorKeyOnFailure) {
    writeFile(dir.path() / "Dovazez.ini", "[Pokretanje]\r\nPodtip=Lomardis\r\n");
    auto app = load();
    app->form().setText("txtKorisnik", "1");
    // What the automation would do: tick the failing table.
    bool resetSeen = false;
    // The automation hook checks that Where, Values and Delete were cleared in every row before it
    // ticks tables, then ticks the one good table and the one failing table.
    app->runAutomation = [&](TransferApp& a) {
        resetSeen = true;
        for (int r = 0; r < a.XDB().rowCount(); ++r) {
            EXPECT_EQ(FunUTekst(a.XDB().at(r, colWhere)), "");
            EXPECT_EQ(FunUTekst(a.XDB().at(r, colValues)), "");
            EXPECT_FALSE(FunUBool(a.XDB().at(r, colDelete), true));
        }
        tick(a, {"tblSerije", "tblSPOstakljenje"});
    };
    // In the unattended mode, activation runs the automation and the transfer, then unloads the
    // window.
    app->Form_Activate();

    EXPECT_TRUE(resetSeen);
    EXPECT_EQ(app->form().text("txtBazaIz"), source().string());
    EXPECT_EQ(app->lastOutcome(), RunOutcome::Failed);
    EXPECT_TRUE(app->unloaded());
    // The failure is still shown and waited for.
    ASSERT_FALSE(host.messages.empty());
    EXPECT_EQ(host.messages.back().text, "Greška u funkciji 'SubPrebaciPodatke'.\r\n");
    // On failure the Error key gets the Podtip value. tblSerije, run before the failing table,
    // keeps its S1.
    EXPECT_EQ(getProfileString("Pokretanje", "Error", "<missing>", 255, dir.path() / "Dovazez.ini"), "Lomardis");
    EXPECT_EQ(test::queryLines(destination(), "SELECT IDSerije FROM tblSerije"), std::vector<std::string>{"S1"});

    // Later activations do nothing.
    host.messages.clear();
    // A second activation neither runs nor shows anything again.
    app->Form_Activate();
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(TwoTableRunTest, FailureBlockRestoresThePointerAndWritesTheMarkerBeforeItsMessage) {
    writeFile(dir.path() / "Dovazez.ini", "[Pokretanje]\r\nPodtip=Lomardis\r\n");
    auto app = load();
    tick(*app, {"tblSPOstakljenje"});
    std::vector<MousePointer> pointerAtMessage;
    std::string markerAtMessage;
    host.onMessage = [&](const std::string& text) {
        // Only the run's failure message is handled; other messages pass through untouched.
        if (text.rfind("Greška u funkciji 'SubPrebaciPodatke'.", 0) != 0) return;
        pointerAtMessage = host.pointers;
        markerAtMessage = getProfileString("Pokretanje", "Error", "<none>", 255, dir.path() / "Dovazez.ini");
        // The connections are released: another writer gets the destination at once.
        test::execSql(destination(), {"INSERT INTO tblSerije VALUES ('X', 'drugi')"});
    };
    app->cmdPrebaci_Click();
    EXPECT_EQ(app->lastOutcome(), RunOutcome::Failed);
    ASSERT_FALSE(pointerAtMessage.empty());
    EXPECT_EQ(pointerAtMessage.back(), MousePointer::Default);
    EXPECT_EQ(markerAtMessage, "Lomardis");
    EXPECT_EQ(test::queryLines(destination(), "SELECT IDSerije FROM tblSerije"), std::vector<std::string>{"X"});
}

// The host reads a missing "Error" as a success: a host's INI that cannot
// take it is named on standard error and in the error log.
TEST_F(TwoTableRunTest, AnErrorKeyTheHostsIniCannotTakeIsSaidOnStandardErrorAndInTheErrorLog) {
    // The read-only INI below would not stop the superuser from writing, so the test would prove
    // nothing.
    if (::geteuid() == 0) GTEST_SKIP() << "the superuser writes read-only files anyway";
    const fs::path ini = dir.path() / "Dovazez.ini";
    writeFile(ini, "[Pokretanje]\r\nPodtip=Lomardis\r\n");
    auto app = load();
    tick(*app, {"tblSPOstakljenje"});
    // The INI is made read-only for the run only, so writing the Error key fails. Write rights
    // come back right after the click.
    fs::permissions(ini, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    app->cmdPrebaci_Click();
    fs::permissions(ini, fs::perms::owner_all);
    EXPECT_EQ(app->lastOutcome(), RunOutcome::Failed);
    EXPECT_EQ(getProfileString("Pokretanje", "Error", "<none>", 255, ini), "<none>");
    ASSERT_EQ(host.standardError.size(), 1u);
    EXPECT_NE(host.standardError[0].find(ini.string() + " (Error=Lomardis)"), std::string::npos)
        << host.standardError[0];
    const auto logs = logFiles(data(), "KLOP_ErrLog");
    ASSERT_EQ(logs.size(), 1u);
    // The line on standard error also appears word for word in the error log.
    EXPECT_NE(test::readFile(logs[0]).find(host.standardError[0]), std::string::npos);
}

// A library's own words never reach a person: the box says what failed and
// what to do, the error log keeps the words.
TEST_F(TwoTableRunTest, ALibrarysWordsGoToTheErrorLogBehindASentence) {
    auto app = load();
    tick(*app, {"tblSerije"});
    // A library-style exception raised during the run: the box must hide its text and point to the
    // log.
    app->commitPendingEdit = [] {
        throw std::ios_base::failure("basic_filebuf::underflow error reading the file: Input/output error");
    };
    app->cmdPrebaci_Click();
    EXPECT_EQ(app->lastOutcome(), RunOutcome::Failed);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text.find("basic_filebuf"), std::string::npos) << host.messages[0].text;
    EXPECT_NE(host.messages[0].text.find("pojedinosti su u dnevniku grešaka KLOP_ErrLog"), std::string::npos)
        << host.messages[0].text;
    const auto logs = logFiles(data(), "KLOP_ErrLog");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_NE(test::readFile(logs[0]).find("basic_filebuf::underflow error reading the file"), std::string::npos);
}

// One language a run: the language button turns every message, not only the captions.
TEST_F(TwoTableRunTest, TheLanguageButtonTurnsTheMessagesToo) {
    auto app = load();
    // The same database on both sides gives the first message. After the language switch the same
    // mistake gives the English one. After switching back, a missing user gives the Croatian
    // refusal.
    app->form().setText("txtBazaU", app->form().text("txtBazaIz"));
    app->cmdPrebaci_Click();
    app->cmdJezik_Click();
    app->cmdPrebaci_Click();
    app->cmdJezik_Click();
    app->form().setText("txtKorisnik", "999");
    app->form().setText("txtBazaU", destination().string());
    app->cmdPrebaci_Click();
    EXPECT_EQ(messageTexts(), (std::vector<std::string>{"Krivi odabir baza!", "Wrong choice of databases!",
                                                        "Korisnik ne postoji!\r\nAžuriranje nije moguće."}));
}

TEST_F(TwoTableRunTest, ErrorMarkerOfAnEarlierRunIsNeverCleared) {
    // An Error key from before is present. A silent unattended success must leave it as it is.
    writeFile(dir.path() / "Dovazez.ini", "[Pokretanje]\r\nPodtip=Lomardis\r\nError=Lomardis\r\n");
    auto app = load();
    tick(*app, {"tblSerije"});
    app->cmdPrebaci_Click();
    ASSERT_EQ(app->lastOutcome(), RunOutcome::Succeeded);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(getProfileString("Pokretanje", "Error", "<none>", 255, dir.path() / "Dovazez.ini"), "Lomardis");
}

// ---- run modes and repeated runs ----

TEST_F(TransferRunTest, UnattendedSuccessShowsNoMessageAndCountsFiveMoreSteps) {
    writeFile(dir.path() / "Dovazez.ini", "[Pokretanje]\r\nPodtip=Travenko_PoslijeOkova\r\n");
    auto app = load();
    // In this mode the catalog order differs, with tblTvrtka at row 72. The total of 78 is five
    // more than the 73 rows.
    EXPECT_EQ(app->XDB().at(72, colTablica), Value("tblTvrtka"));
    app->form().setText("txtKorisnik", "1");
    app->Form_Activate();
    EXPECT_EQ(app->lastOutcome(), RunOutcome::Succeeded);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(app->progress().state().total, 78);
    EXPECT_EQ(getProfileString("Pokretanje", "Error", "<missing>", 255, dir.path() / "Dovazez.ini"), "<missing>");
}

TEST_F(TransferRunTest, SettingsModeTurnsTheTransferButtonIntoDiscard) {
    // The settings mode relabels the buttons, hides the exit button and locks the source box. Its
    // transfer button only discards, without running anything.
    writeFile(dir.path() / "Dovazez.ini", "[Pokretanje]\r\nPodtip=Postavke OKO\r\n");
    auto app = load();
    app->Form_Activate();
    EXPECT_FALSE(app->unloaded());
    EXPECT_EQ(app->form().at("cmdPrebaci").caption, "Odbaci");
    EXPECT_EQ(app->form().at("cmdUcitaj").caption, "Prihvati");
    EXPECT_FALSE(app->form().at("cmdIzlaz").visible);
    EXPECT_FALSE(app->form().at("txtBazaIz").enabled);

    app->cmdPrebaci_Click();
    EXPECT_EQ(app->lastOutcome(), RunOutcome::Discarded);
    EXPECT_TRUE(app->unloaded());
    // A discarded run writes no error log file.
    EXPECT_TRUE(logFiles("KLOP_ErrLog").empty());
}

TEST_F(TransferRunTest, SecondRunStartsAfresh) {
    auto app = load();
    app->form().setText("txtKorisnik", "1");
    tick(*app, {"tblSerije"});
    app->cmdPrebaci_Click();
    ASSERT_EQ(app->lastOutcome(), RunOutcome::Succeeded);
    EXPECT_EQ(app->PrebaceneTablice().size(), 1u);
    // A second source row added between runs. The second run reads 2 rows, updates S1 and adds S2,
    // while the list still holds the one table, so it was emptied first.
    test::execSql(source(), {"INSERT INTO tblSerije VALUES ('S2', 'druga')"});
    app->cmdPrebaci_Click();
    EXPECT_EQ(app->lastOutcome(), RunOutcome::Succeeded);
    EXPECT_EQ(app->PrebaceneTablice().size(), 1u);
    EXPECT_EQ(test::queryLines(destination(), "SELECT IDSerije FROM tblSerije ORDER BY IDSerije"),
              (std::vector<std::string>{"S1", "S2"}));
    EXPECT_EQ(app->lastTables().at(0).counts.read, 2);
    EXPECT_EQ(app->lastTables().at(0).counts.updated, 1);
}

// ---- the logs ----

TEST_F(TwoTableRunTest, LogsLieInTheProgramsOwnFolderNotTheHostRoot) {
    writeFile(dir.path() / "Dovazez.ini", "[Pokretanje]\r\n");
    auto app = load();
    app->form().setValue("chkFile", 1);
    app->cmdPrebaci_Click();
    ASSERT_EQ(app->lastOutcome(), RunOutcome::Succeeded);
    int inProgram = 0, inRoot = 0;
    for (const auto& e : fs::directory_iterator(data()))
        if (e.path().filename().string().rfind("KLOP_", 0) == 0) ++inProgram;
    for (const auto& e : fs::directory_iterator(dir.path()))
        if (e.path().filename().string().rfind("KLOP_", 0) == 0) ++inRoot;
    // Two files, the error log and the run log, both in Data, and none in the host root.
    EXPECT_EQ(inProgram, 2);
    EXPECT_EQ(inRoot, 0);
}

TEST_F(TwoTableRunTest, ClosingTheRunLogFollowsTheCheckBoxWithoutLeavingAFileOpen) {
    auto app = load();
    // Ticked only during the run: there is no run log to close.
    app->commitPendingEdit = [&] { app->form().setValue("chkFile", 1); };
    app->cmdPrebaci_Click();
    EXPECT_EQ(app->lastOutcome(), RunOutcome::Succeeded);
    EXPECT_FALSE(app->errorLog()->isOpen());

    // Unticked during the run: the log opened for it is still closed.
    app->commitPendingEdit = [&] { app->form().setValue("chkFile", 0); };
    // Set before the click, so a run log is opened. Cleared during the run, yet that log must
    // still end closed.
    app->form().setValue("chkFile", 1);
    app->cmdPrebaci_Click();
    ASSERT_NE(app->runLog(), nullptr);
    EXPECT_FALSE(app->runLog()->isOpen());
    EXPECT_FALSE(app->errorLog()->isOpen());
}

TEST_F(TwoTableRunTest, ARunLogThatCannotBeWrittenOutStillLetsTheErrorLogClose) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // The run log's name points to /dev/full, where every write fails. The run itself succeeds,
    // then a second message names the run log, and the error log is still closed and on disk.
    fs::create_symlink("/dev/full", data() / ("KLOP_Log_" + host.stamp() + ".txt"));
    auto app = load();
    app->form().setValue("chkFile", 1);
    tick(*app, {"tblSerije"});
    app->cmdPrebaci_Click();
    EXPECT_EQ(app->lastOutcome(), RunOutcome::Succeeded);
    ASSERT_NE(app->errorLog(), nullptr);
    EXPECT_FALSE(app->errorLog()->isOpen());
    EXPECT_FALSE(app->runLog()->isOpen());
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_EQ(host.messages[0].text, "Podaci su ažurirani!");
    EXPECT_EQ(host.messages[1].text.rfind("Greška u funkciji 'cmdPrebaci_Click'.\r\n", 0), 0u);
    EXPECT_NE(host.messages[1].text.find("KLOP_Log_"), std::string::npos);
    EXPECT_TRUE(fs::exists(data() / ("KLOP_ErrLog_" + host.stamp() + ".txt")));
}

}  // namespace
}  // namespace prb
