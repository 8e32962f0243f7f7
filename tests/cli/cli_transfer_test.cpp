// The terminal transfer: the program run as a person or a script runs it.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/number_format.h"
#include "platform/value_convert.h"
#include "support/support.h"

namespace {

namespace fs = std::filesystem;
using prb::test::readFile;
using prb::test::TempDir;



using Result = prb::test::ProgramResult;

// Each test builds small SQLite files under home/Data with its own rows. Only the destination has
// tblKorisnik, with user 1. Runs that pass no --source or --dest find these two files by their
// names.
class CliTransferTest : public ::testing::Test {
protected:
    TempDir dir;
    fs::path home() const { return dir.path() / "home"; }
    fs::path source() const { return home() / "Data" / "Korisnik-TRANS.mdb"; }
    fs::path destination() const { return home() / "Data" / "Korisnik.mdb"; }

    // The three tables get the same schema on both sides, and then each side gets its own rows.
    void SetUp() override {
        std::vector<std::string> schema = {
            "CREATE TABLE tblCeTipGl (ID INTEGER, Naziv TEXT)",
            "CREATE TABLE tblSerije (IDSerije TEXT, Naziv TEXT)",
            "CREATE TABLE tblSPOstakljenje (ID INTEGER, Naziv TEXT)",
        };
        auto s = schema;
        s.push_back("INSERT INTO tblCeTipGl VALUES (1, 'novi'), (2, 'dva')");
        s.push_back("INSERT INTO tblSerije VALUES ('S1', 'serija')");
        // The source row with a NULL ID makes tblSPOstakljenje the table that fails in
        // FailedTableExitsWithOneAndIsRolledBack.
        s.push_back("INSERT INTO tblSPOstakljenje VALUES (1, 'novo'), (NULL, 'bez kljuca')");
        prb::test::execSql(source(), s);
        auto d = schema;
        d.push_back("CREATE TABLE tblKorisnik (IDKorisnik INTEGER, strUserName TEXT, Ime TEXT, Prezime TEXT)");
        d.push_back("INSERT INTO tblKorisnik VALUES (1, 'ana', 'Ana', 'A')");
        // With this row, transferring tblCeTipGl updates ID 1 to 'novi' and adds ID 2, which gives
        // "dodano 1, ažurirano 1" in the summary.
        d.push_back("INSERT INTO tblCeTipGl VALUES (1, 'stari')");
        // This destination row must survive a rolled-back tblSPOstakljenje transfer. It is the
        // only value the failure test expects afterwards.
        d.push_back("INSERT INTO tblSPOstakljenje VALUES (7, 'staro')");
        prb::test::execSql(destination(), d);
    }

    // Unlike CliRunModeTest, no --home is added here; each test passes its own.
    Result run(const std::vector<std::string>& args) const {
        return prb::test::runProgram(PRB_CLI_PATH, args, dir.path());
    }
};

TEST_F(CliTransferTest, ListPrintsTheCatalogAndTransfersNothing) {
    Result r = run({"--home", home().string(), "--list"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("0    -   -   x   x   tblTvrtka"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("72   -   -   x   x   tblPonRnStNazPrm"), std::string::npos) << r.out;
    // A catalog row with a Where value prints that value after the table name.
    EXPECT_NE(r.out.find("44   -   -   x   x   tblPonRnGl                   VrDok = 'T'"), std::string::npos) << r.out;
    // Listing must not write: tblSerije stays empty.
    EXPECT_EQ(prb::test::queryScalar(destination(), "SELECT COUNT(*) FROM tblSerije"), "0");
}

TEST_F(CliTransferTest, BadCommandLinesExitWithTwo) {
    // An unknown table name, a home folder that does not exist, and an unknown option.
    const std::vector<std::vector<std::string>> cases = {
        {"--home", home().string(), "--tables", "tblSerije,tblNema"},
        {"--home", (dir.path() / "nema").string(), "--all"},
        {"--home", home().string(), "--no-such-option"},
    };
    for (const auto& args : cases) {
        Result r = run(args);
        // args[2] labels the case: "--tables" for the first case and "--all" for the second.
        EXPECT_EQ(r.status, 2) << args[2] << "\n" << r.err;
        EXPECT_FALSE(r.err.empty());
    }
    // The first case is run again to check that the message names the unknown table.
    EXPECT_NE(run(cases[0]).err.find("tblNema"), std::string::npos);
    EXPECT_EQ(prb::test::queryScalar(destination(), "SELECT COUNT(*) FROM tblSerije"), "0");
}

TEST_F(CliTransferTest, BadCellSettingsExitWithTwoBeforeAnythingIsWritten) {
    struct Case {
        const char* set;
        const char* message;
    };
    // The value after TABLE:FIELD= must name a catalog table and one of its columns, exactly as
    // spelled. Missing either name, the ':' or the '=' is a syntax error.
    const Case cases[] = {
        {"tblNema:Where=ID = 1", "the catalog has no table tblNema"},
        {"tblCeTipGl:Nema=1", "no catalog column Nema"},
        {"tblCeTipGl:Tablica=tblSerije", "no catalog column Tablica"},  // the row's name is not a setting
        {"tblCeTipGl:where=ID = 1", "no catalog column where"},          // names are exact
        {"tblCeTipGl=Where=1", "expected TABLE:FIELD=VALUE"},
        {"tblCeTipGl:Where", "expected TABLE:FIELD=VALUE"},
        {":Where=1", "expected TABLE:FIELD=VALUE"},
        {"tblCeTipGl:=1", "expected TABLE:FIELD=VALUE"},
    };
    for (const auto& c : cases) {
        // --tables and --user are valid here, so --set alone decides the outcome.
        Result r = run({"--home", home().string(), "--tables", "tblSerije", "--user", "1", "--set", c.set});
        EXPECT_EQ(r.status, 2) << c.set;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.set << "\n" << r.err;
    }
    EXPECT_EQ(prb::test::queryScalar(destination(), "SELECT COUNT(*) FROM tblSerije"), "0");
}

// The factor is read in the system's number format, as the child program
// reads it from the same environment.
TEST_F(CliTransferTest, FactorIsReadStrictlyAndTheAppliedOneIsPrinted) {
    // The expected texts are built from the current separators, so the cases hold in any locale.
    const std::string d = prb::numberFormat().decimal;
    const std::string g = prb::numberFormat().group;
    struct Case {
        std::string factor;
        int status;
        std::string shown;  // on standard output when taken, in the message when refused
    };
    // A taken factor is printed with three decimals: "2" shows as 2<d>000. Group separators are
    // accepted only in groups of three before the decimal point. Values that the three-decimal box
    // would round are refused; for example, 1<d>0005 would show as 1<d>001.
    const Case cases[] = {
        {"1" + d + "5", 0, "Price factor: 1" + d + "500\n"},
        {"1" + g + "250" + d + "125", 0, "Price factor: 1" + g + "250" + d + "125\n"},
        {"0" + d + "875", 0, "Price factor: 0" + d + "875\n"},
        {"2", 0, "Price factor: 2" + d + "000\n"},
        {"1" + g + "5", 2, "\"1" + g + "5\" is not a number above zero"},  // not a decimal separator
        {"1" + d + "5" + d + "5", 2, "is not a number"},
        {"abc", 2, "\"abc\" is not a number"},
        {"", 2, "\"\" is not a number"},
        {"1e400", 2, "\"1e400\" is not a number"},
        {"1e2", 2, "\"1e2\" is not a number"},
        {"-1", 2, "\"-1\" is not a number"},
        {" 1 ", 0, "Price factor: 1" + d + "000\n"},  // blanks around, as the box takes them
        {"0", 2, "\"0\" is not above zero"},
        {"0" + d + "000", 2, "is not above zero"},
        {"0" + d + "0000001", 2, "would become 0" + d + "000 in the price factor box"},
        {"1" + d + "0005", 2, "would become 1" + d + "001 in the price factor box"},
        {"12" + g + "34", 2, "is not a number"},
        {"1234" + g + "567", 2, "is not a number"},
    };
    for (const auto& c : cases) {
        Result r = run(
            {"--home", home().string(), "--tables", "tblSerije", "--user", "1", "--factor", c.factor, "--lang", "EN"});
        EXPECT_EQ(r.status, c.status) << c.factor << "\n" << r.err;
        if (c.status == 0) {
            EXPECT_NE(r.out.find(c.shown), std::string::npos) << c.factor << "\n" << r.out;
        } else {
            // When the message begins with the quoted input, "--factor: " must come directly
            // before it. Otherwise only the "--factor: " prefix is checked.
            EXPECT_NE(r.err.find("--factor: " + (c.shown[0] == '"' ? c.shown : "")), std::string::npos)
                << c.factor << "\n" << r.err;
            EXPECT_NE(r.err.find(c.shown), std::string::npos) << c.factor << "\n" << r.err;
            // Every refusal names a valid example built from the same separators.
            EXPECT_NE(r.err.find("such as 1" + g + "250" + d + "5"), std::string::npos) << r.err;
            EXPECT_EQ(r.out, "") << c.factor;
        }
    }
    // Only the accepted ones ran: each wrote the one series (the same row).
    EXPECT_EQ(prb::test::queryScalar(destination(), "SELECT COUNT(*) FROM tblSerije"), "1");
}

TEST_F(CliTransferTest, CellSettingsChangeTheCatalogBeforeTheRun) {
    // The value keeps every ':' and '=' after the field name; Ide=False wins over --tables.
    Result r = run({"--home", home().string(), "--tables", "tblCeTipGl,tblSerije", "--user", "1", "--set",
                    "tblCeTipGl:Where=ID = 2 OR Naziv = 'a:b=c'", "--set", "tblSerije:Ide=False"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The Where clause keeps only source row 2, so row 1 keeps 'stari' and row 2 'dva' is added.
    EXPECT_EQ(prb::test::queryScalar(destination(), "SELECT group_concat(ID || Naziv, ',') FROM tblCeTipGl"), "1stari,2dva");
    EXPECT_EQ(prb::test::queryScalar(destination(), "SELECT COUNT(*) FROM tblSerije"), "0");
    // A table turned off with Ide=False is left out of the summary altogether.
    EXPECT_EQ(r.out.find("tblSerije:"), std::string::npos) << r.out;

    // --list shows the catalog with the --set changes already applied; here Delete=True changes
    // the second column and the Where value appears.
    Result list = run({"--home", home().string(), "--list", "--set", "tblCeTipGl:Where=ID = 2", "--set",
                       "tblCeTipGl:Delete=True"});
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_NE(list.out.find("11   -   x   x   x   tblCeTipGl                   ID = 2"), std::string::npos)
        << list.out;
}

TEST_F(CliTransferTest, TransfersTheNamedTablesAndSummarisesThem) {
    Result r = run({"--home", home().string(), "--tables", "tblSerije,tblCeTipGl", "--user", "1", "--log"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "Prebacivanje: Podaci su ažurirani!\n");  // no bars: not a terminal
    // Of the two source rows, one updated ID 1 and one added ID 2.
    EXPECT_NE(r.out.find("tblCeTipGl: prebačeno, pročitano 2, zapisano 2 (dodano 1, ažurirano 1), obrisano 0"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("tblSerije: prebačeno, pročitano 1, zapisano 1 (dodano 1, ažurirano 0), obrisano 0"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Prijenos: uspio"), std::string::npos);
    EXPECT_EQ(prb::test::queryScalar(destination(), "SELECT Naziv FROM tblCeTipGl WHERE ID = 1"), "novi");
    EXPECT_EQ(prb::test::queryScalar(destination(), "SELECT COUNT(*) FROM tblSerije"), "1");
    // The log files are found by name prefix in the home folder, because the rest of each name is
    // not fixed.
    bool errorLog = false, runLog = false;
    for (const auto& e : fs::directory_iterator(home())) {
        errorLog |= e.path().filename().string().rfind("KLOP_ErrLog_", 0) == 0;
        runLog |= e.path().filename().string().rfind("KLOP_Log_", 0) == 0;
    }
    EXPECT_TRUE(errorLog);
    EXPECT_TRUE(runLog);
}

TEST_F(CliTransferTest, TablesMissingOnASideAreSummarisedAsSkipped) {
    // tblNorme exists only in the source, tblRabati only in the destination, tblBoja on neither
    // side, and tblNapomene on both sides but empty.
    prb::test::execSql(source(), {"CREATE TABLE tblNorme (ID INTEGER, Naziv TEXT)",
                                  "INSERT INTO tblNorme VALUES (1, 'n')",
                                  "CREATE TABLE tblNapomene (ID INTEGER, Naziv TEXT)"});
    prb::test::execSql(destination(), {"CREATE TABLE tblRabati (ID INTEGER, Naziv TEXT)",
                                       "CREATE TABLE tblNapomene (ID INTEGER, Naziv TEXT)"});
    Result r = run({"--home", home().string(), "--tables", "tblNorme,tblRabati,tblBoja,tblNapomene,tblSerije",
                    "--user", "1"});
    EXPECT_EQ(r.status, 0) << r.err;
    const struct {
        const char* line;
    } cases[] = {
        {"tblNorme: preskočena: nema je u odredišnoj bazi\n"},
        {"tblRabati: preskočena: nema je u izvornoj bazi\n"},
        {"tblBoja: preskočena: nema je ni u jednoj bazi\n"},
        {"tblNapomene: prebačeno, pročitano 0, zapisano 0 (dodano 0, ažurirano 0), obrisano 0\n"},  // there, but empty
        {"tblSerije: prebačeno, pročitano 1, zapisano 1 (dodano 1, ažurirano 0), obrisano 0\n"},
    };
    for (const auto& c : cases) EXPECT_NE(r.out.find(c.line), std::string::npos) << c.line << r.out;
    // Skipped tables do not make the run fail.
    EXPECT_NE(r.out.find("Prijenos: uspio"), std::string::npos);
}

TEST_F(CliTransferTest, UnknownUserStopsWithExitOneAndTheWholeMessage) {
    // Without --user the run stops before writing anything, and the whole two-line message goes to
    // standard error.
    Result r = run({"--home", home().string(), "--tables", "tblSerije"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Prebacivanje: Korisnik ne postoji!\nAžuriranje nije moguće.\n");
    EXPECT_EQ(prb::test::queryScalar(destination(), "SELECT COUNT(*) FROM tblSerije"), "0");
}

// One language a run: --lang HR gives Croatian messages and summary, EN
// English ones, and without a choice the run speaks Croatian as the window
// starts; never a mix.
TEST_F(CliTransferTest, LangChoosesTheLanguageOfMessagesAndSummary) {
    // The language code is taken in either case: "hr" and "HR" both work.
    Result hr = run({"--home", home().string(), "--tables", "tblSerije", "--lang", "hr"});
    EXPECT_EQ(hr.status, 1);
    EXPECT_EQ(hr.err, "Prebacivanje: Korisnik ne postoji!\nAžuriranje nije moguće.\n");
    Result ok = run({"--home", home().string(), "--tables", "tblSerije", "--user", "1", "--lang", "HR"});
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(ok.err, "Prebacivanje: Podaci su ažurirani!\n");
    // The factor line uses the same formatter the program uses, so the text matches in any locale.
    EXPECT_EQ(ok.out, "Faktor cijene: " + prb::conv::formatFixed3Grouped(1.0) +
                          "\ntblSerije: prebačeno, pročitano 1, zapisano 1 (dodano 1, ažurirano 0), obrisano 0\n"
                          "Prijenos: uspio\n");
    Result en = run({"--home", home().string(), "--tables", "tblSerije", "--user", "1", "--lang", "EN"});
    EXPECT_EQ(en.err, "Prebacivanje: The data has been updated!\n");
    EXPECT_NE(en.out.find("Run succeeded"), std::string::npos) << en.out;
    // The earlier successful runs already wrote S1, so this run updates it: "dodano 0, ažurirano
    // 1".
    Result unset = run({"--home", home().string(), "--tables", "tblSerije", "--user", "1"});
    EXPECT_EQ(unset.err, ok.err);
    EXPECT_EQ(unset.out, "Faktor cijene: " + prb::conv::formatFixed3Grouped(1.0) +
                             "\ntblSerije: prebačeno, pročitano 1, zapisano 1 (dodano 0, ažurirano 1), obrisano 0\n"
                             "Prijenos: uspio\n");
    // An unsupported language code is a usage error.
    Result bad = run({"--home", home().string(), "--lang", "de"});
    EXPECT_EQ(bad.status, 2);
}

TEST_F(CliTransferTest, FailedTableExitsWithOneAndIsRolledBack) {
    // tblSerije succeeds and is kept, while tblSPOstakljenje, whose source holds a row with a NULL
    // ID, fails and is rolled back on its own.
    Result r = run({"--home", home().string(), "--tables", "tblSerije,tblSPOstakljenje", "--user", "1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Greška u funkciji 'SubPrebaciPodatke'."), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("tblSPOstakljenje: nije prebačeno, poništeno"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Prijenos: nije uspio"), std::string::npos);
    EXPECT_EQ(prb::test::queryScalar(destination(), "SELECT COUNT(*) FROM tblSerije"), "1");
    // Only the original row 7 is left, so no row of the failed table was kept.
    EXPECT_EQ(prb::test::queryScalar(destination(), "SELECT group_concat(ID) FROM tblSPOstakljenje"), "7");
}

TEST_F(CliTransferTest, SourceAndDestinationCanBeNamed) {
    fs::path other = dir.path() / "drugi.mdb";
    // The copy already has the schema and user 1, so it can serve as a destination. The default
    // destination must stay untouched.
    fs::copy_file(destination(), other);
    Result r = run({"--home", home().string(), "--dest", other.string(), "--tables", "tblSerije", "--user", "1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(prb::test::queryScalar(other, "SELECT COUNT(*) FROM tblSerije"), "1");
    EXPECT_EQ(prb::test::queryScalar(destination(), "SELECT COUNT(*) FROM tblSerije"), "0");

    // A source path that does not open gives exit status 1, not 2, and the message repeats the
    // path as given.
    Result bad = run({"--home", home().string(), "--source", "x;y", "--all", "--user", "1"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("Pogreška kod otvaranja baze: x;y"), std::string::npos) << bad.err;
}

}  // namespace
