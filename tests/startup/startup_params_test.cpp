// Start-up parameters read from the host's INI file, with real INI files and
// real database files.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "db/connections.h"
#include "db/sql_trace.h"
#include "platform/ini_profile.h"
#include "platform/number_format.h"
#include "startup/startup_params.h"
#include "support/support.h"

namespace prb {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::writeFile;


// Builds a source defaults table. An empty argument leaves that counter's row out. The argument is
// pasted in as an SQL literal, so "'7'" stores text, "7" a number and "NULL" a null value.
std::vector<std::string> defaults(const std::string& sdCounter, const std::string& tipske) {
    std::vector<std::string> s{"CREATE TABLE tblDefaulti (Sekcija TEXT, Podsekcija TEXT, Kljuc TEXT, Vrijednost TEXT)"};
    if (!sdCounter.empty())
        s.push_back("INSERT INTO tblDefaulti VALUES ('Zastupnik', '', 'SD_Counter', " + sdCounter + ")");
    if (!tipske.empty())
        s.push_back("INSERT INTO tblDefaulti VALUES ('Zastupnik', '', 'SD_Counter_TipskeDovazez', " + tipske + ")");
    return s;
}

// "<missing>" comes back for an absent key, so a test can tell a key that was never written from
// one written as "" or "0".
std::string iniValue(const fs::path& ini, const std::string& key) {
    return getProfileString(kStartSection, key, "<missing>", 255, ini);
}

// Each test gets its own temporary folder, with the host under "Host", a host that records its
// messages, and the settings shipped beside the programs.
class StartupParamsTest : public ::testing::Test {
protected:
    TempDir dir;
    RecordingHost host;
    ProgramSettings settings = testProgramSettings();
    StartupParams params;

    static ProgramSettings testProgramSettings() {
        // The settings shipped beside the programs.
        return loadProgramSettings(fs::path(PRB_CLI_PATH).parent_path());
    }

    fs::path root() const { return dir.path() / "Host"; }
    fs::path ini() const { return root() / "Dovazez.ini"; }

    // Each call replaces the whole INI with the "[Pokretanje]" header and the given CRLF lines, so
    // a loop that calls it keeps no lines from the case before.
    void writeIni(const std::string& body) {
        fs::create_directories(root());
        writeFile(ini(), "[Pokretanje]\r\n" + body);
    }
};

// A trace of "/h/D/UpdFiles/Data": cutting "/Data" leaves "/h/D/UpdFiles", and cutting "/UpdFiles"
// then leaves "/h/D".
TEST(HostRoot, CutsOneDataAndThenOneUpdFilesFolder) {
    struct Case {
        const char* programDir;
        const char* hostRoot;
    } cases[] = {
        {"/h/D/Data", "/h/D"},
        {"/h/D/UpdFiles", "/h/D"},
        {"/h/D/UpdFiles/Data", "/h/D"},
        {"/h/D", "/h/D"},
        {"/h/D/data", "/h/D/data"},          // letter case counts
        {"/h/D/Data/Data", "/h/D/Data"},     // one "/Data" only
        {"/h/D/Data/UpdFiles", "/h/D/Data"}, // "/Data" is looked for before "/UpdFiles"
        {"/h/D/MyData", "/h/D/MyData"},      // a whole folder name only
        {"/h/D/Data/", "/h/D"},              // a trailing separator names the same folder
    };
    for (const auto& c : cases) EXPECT_EQ(hostRootOf(c.programDir).string(), c.hostRoot) << c.programDir;
}

// A plain file name is joined below the host's Data folder, while texts with a semicolon, as in
// both cases here, come back unchanged.
TEST(DatabaseNameRule, FileNamesGoBelowDataServerTextsStayAsTheyAre) {
    EXPECT_EQ(databaseTextFor("/h/D", "Korisnik.mdb"), "/h/D/Data/Korisnik.mdb");
    EXPECT_EQ(databaseTextFor("/h/D", "SQLNCLI;srv\\inst;Firma"), "SQLNCLI;srv\\inst;Firma");
    EXPECT_EQ(databaseTextFor("/h/D", "a;b"), "a;b");
}

// Podtip alone picks the key column and whether the run is in settings mode. The lower-case
// "postavke oko" matches neither.
TEST(RunModes, KeyColumnAndSettingsModes) {
    struct Case {
        const char* podtip;
        const char* keyColumn;
        bool settingsMode;
    } cases[] = {
        {"", "", false},
        {"Travenko_PrijeOkova", "Tablica", false},
        {"Travenko_PoslijeOkova", "Tablica", false},
        {"Postavke CIJ_1", "Tablica", true},
        {"Postavke CIJ_2", "Tablica", true},
        {"Lomardis", "Sifra", false},
        {"Postavke OKO", "Sifra", true},
        {"postavke oko", "", false},  // exact comparison
        {"Nesto", "", false},
    };
    for (const auto& c : cases) {
        // A fresh StartupParams for each case, so no field carries over between cases.
        StartupParams p;
        p.Podtip = c.podtip;
        EXPECT_EQ(FunKljucnaKolona(p), c.keyColumn) << c.podtip;
        EXPECT_EQ(FunPostavke(p), c.settingsMode) << c.podtip;
    }
}

TEST_F(StartupParamsTest, WithoutIniNothingIsReadOpenedOrWritten) {
    params.Podtip = "old";
    params.VerzijaZ = 9;
    params.GridSnapshot = XArray(2, 3);
    params.ControlSnapshot = XArray(1, 2);
    // Source counters of 5 and 6 sit ready. The zero counters below prove the source was never
    // opened when no INI exists.
    fs::create_directories(root() / "Data");
    test::execSql(root() / "Data" / "Korisnik-TRANS.mdb", defaults("5", "6"));

    SubUcitajParametre(params, root(), host, settings);

    EXPECT_EQ(params.Podtip, "");
    EXPECT_EQ(params.BazaIz, "");
    EXPECT_EQ(params.VerzijaZ, 0);
    EXPECT_EQ(params.SD_Counter, 0);
    EXPECT_EQ(params.HostRoot, root());
    EXPECT_EQ(params.HostDb, nullptr);
    EXPECT_EQ(params.SourceDb, nullptr);
    // The snapshots keep their earlier sizes, while the loaded fields are reset.
    EXPECT_EQ(params.GridSnapshot.rowCount(), 2);  // left as they were
    EXPECT_EQ(params.ControlSnapshot.rowCount(), 1);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_FALSE(fs::exists(ini()));
}

// The program folder ends in "/Data", so the host root is root(). db01.mdb is the host's main
// database. With Podtip "Travenko_PrijeOkova", the counters read from the source are also written
// to the INI.
TEST_F(StartupParamsTest, ReadsTheSevenKeysOpensBothDatabasesAndWritesCountersBeforeTheFittings) {
    writeIni(
        "Podtip=Travenko_PrijeOkova\r\nFirma=F1\r\nFirmaZ=Z7\r\nBazaIz=Izvor.mdb\r\nBazaU=Cilj.mdb\r\n"
        "TipForme=P\r\nVerzijaZ=12\r\n");
    test::execSql(root() / "Data" / "db01.mdb", {"CREATE TABLE t (a INTEGER)"});
    test::execSql(root() / "Data" / "Izvor.mdb", defaults("'7'", "'41'"));
    // A filled grid snapshot, so the check below shows the load clears it to 0 by 0.
    params.GridSnapshot = XArray(2, 3);

    SubUcitajParametre(params, root() / "Data", host, settings);

    EXPECT_EQ(params.Podtip, "Travenko_PrijeOkova");
    EXPECT_EQ(params.Firma, "F1");
    EXPECT_EQ(params.FirmaZ, "Z7");
    EXPECT_EQ(params.BazaIz, "Izvor.mdb");
    EXPECT_EQ(params.BazaU, "Cilj.mdb");
    EXPECT_EQ(params.TipForme, "P");
    EXPECT_EQ(params.VerzijaZ, 12);
    ASSERT_NE(params.HostDb, nullptr);
    // State 1 here, against the 0 allowed below for a host database that stays closed.
    EXPECT_EQ(params.HostDb->state(), 1);
    ASSERT_NE(params.SourceDb, nullptr);
    EXPECT_EQ(params.SourceDb->state(), 1);
    EXPECT_EQ(params.SD_Counter, 7);
    EXPECT_EQ(params.SD_Counter_TipskeDovazez, 41);
    // The counters stored as text '7' and '41' come back as numbers and are written as decimal
    // text under the "BazaIz_" keys.
    EXPECT_EQ(iniValue(ini(), "BazaIz_SD_Counter"), "7");
    EXPECT_EQ(iniValue(ini(), "BazaIz_SD_Counter_TipskeDovazez"), "41");
    EXPECT_EQ(params.GridSnapshot.rowCount(), 0);
    EXPECT_EQ(params.GridSnapshot.colCount(), 0);
    EXPECT_EQ(params.ControlSnapshot.colCount(), 0);
    EXPECT_TRUE(host.messages.empty());
}

// The trace holds one line per statement, starting with the connection's name and a tab.
TEST_F(StartupParamsTest, TheStatementTraceNamesTheHostConnections) {
    writeIni("Podtip=Travenko_PrijeOkova\r\nBazaIz=Izvor.mdb\r\n");
    test::execSql(root() / "Data" / "db01.mdb", {"CREATE TABLE t (a INTEGER)"});
    test::execSql(root() / "Data" / "Izvor.mdb", defaults("'7'", "'41'"));
    startSqlTrace(dir.path() / "trace.txt");
    SubUcitajParametre(params, root() / "Data", host, settings);
    ASSERT_NE(params.HostDb, nullptr);
    params.HostDb->execute("SELECT a FROM t", {});
    stopSqlTrace();
    const std::string trace = test::readFile(dir.path() / "trace.txt");
    // The counters read from the host's source database, then the statement on its main one.
    EXPECT_EQ(trace.rfind("host\t", 0), 0u) << trace;
    EXPECT_NE(trace.find("SD_Counter"), std::string::npos) << trace;
    EXPECT_NE(trace.find("host\tSELECT a FROM t\n"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("source\t"), std::string::npos) << trace;
}

// An empty INI gives BazaIz "Korisnik-TRANS.mdb" and BazaU "Korisnik.mdb". Only SD_Counter is
// stored, as the number 3, so the other counter reads 0.
TEST_F(StartupParamsTest, MissingKeysTakeTheirDefaultsAndTheSourceDefaultsToTheTransferFile) {
    writeIni("");
    test::execSql(root() / "Data" / "Korisnik-TRANS.mdb", defaults("3", ""));

    SubUcitajParametre(params, root() / "Data", host, settings);

    EXPECT_EQ(params.Podtip, "");
    EXPECT_EQ(params.BazaIz, "Korisnik-TRANS.mdb");
    EXPECT_EQ(params.BazaU, "Korisnik.mdb");
    EXPECT_EQ(params.VerzijaZ, 0);
    ASSERT_NE(params.SourceDb, nullptr);
    EXPECT_EQ(params.SourceDb->state(), 1);  // the source in that same Data folder
    EXPECT_EQ(params.SD_Counter, 3);
    EXPECT_EQ(params.SD_Counter_TipskeDovazez, 0);
    // No db01.mdb: the host database simply stays closed.
    EXPECT_TRUE(params.HostDb == nullptr || params.HostDb->state() == 0);
    // An empty Podtip is not a mode that writes the counters back.
    EXPECT_EQ(iniValue(ini(), "BazaIz_SD_Counter"), "<missing>");
}

// Neither counter row exists, yet both keys are written, as "0".
TEST_F(StartupParamsTest, CountersMissingFromTheSourceAreWrittenAsZero) {
    writeIni("Podtip=Travenko_PrijeOkova\r\n");
    test::execSql(root() / "Data" / "Korisnik-TRANS.mdb", defaults("", ""));

    // The program folder is the host root itself, and the source is found in its Data folder.
    SubUcitajParametre(params, root(), host, settings);

    EXPECT_EQ(iniValue(ini(), "BazaIz_SD_Counter"), "0");
    EXPECT_EQ(iniValue(ini(), "BazaIz_SD_Counter_TipskeDovazez"), "0");
}

// "Travenko_PoslijeOkova" reads the counters but leaves the INI without them.
TEST_F(StartupParamsTest, AfterTheFittingsTheCountersAreReadButNotWritten) {
    writeIni("Podtip=Travenko_PoslijeOkova\r\n");
    test::execSql(root() / "Data" / "Korisnik-TRANS.mdb", defaults("'8'", "'9'"));

    SubUcitajParametre(params, root(), host, settings);

    EXPECT_EQ(params.SD_Counter, 8);
    EXPECT_EQ(params.SD_Counter_TipskeDovazez, 9);
    EXPECT_EQ(iniValue(ini(), "BazaIz_SD_Counter"), "<missing>");
}

TEST_F(StartupParamsTest, CountersThatAreNoNumberNullOrTooLargeReadAsZero) {
    // Pins the number format to '.' and ',' so that "'7.5'" reads the same on any machine.
    ScopedNumberFormat pointDecimals('.', ',');
    struct Case {
        const char* stored;
        std::int16_t expected;
    } cases[] = {
        {"NULL", 0}, {"'abc'", 0}, {"''", 0}, {"'40000'", 0}, {"'7.5'", 8}, {"'-2'", -2}, {"12", 12},
    };
    for (const auto& c : cases) {
        // A separate folder for each case. The program folder is the host root, and no Podtip is
        // set, so nothing is written.
        TempDir d;
        fs::path r = d.path();
        writeFile(r / "Dovazez.ini", "[Pokretanje]\r\n");
        test::execSql(r / "Data" / "Korisnik-TRANS.mdb", defaults(c.stored, ""));
        StartupParams p;
        SubUcitajParametre(p, r, host, settings);
        EXPECT_EQ(p.SD_Counter, c.expected) << c.stored;
    }
}

// The INI holds 5 and 6 before each load. A counter beyond 16 bits is not written, so the key
// keeps 5. 32767 fits and is written, while NULL and 'abc' are written as "0".
TEST_F(StartupParamsTest, ACounterBeyondSixteenBitsLeavesTheHostsKeyAsItWas) {
    ScopedNumberFormat pointDecimals('.', ',');
    struct Case {
        const char* stored;
        const char* keyAfter;  // BazaIz_SD_Counter, which held "5" before the load
    } cases[] = {
        {"'40000'", "5"}, {"'-40000'", "5"}, {"'32767'", "32767"}, {"12", "12"}, {"NULL", "0"}, {"'abc'", "0"},
    };
    for (const auto& c : cases) {
        TempDir d;
        const fs::path r = d.path();
        writeFile(r / "Dovazez.ini",
                  "[Pokretanje]\r\nPodtip=Travenko_PrijeOkova\r\nBazaIz_SD_Counter=5\r\n"
                  "BazaIz_SD_Counter_TipskeDovazez=6\r\n");
        // The second counter is always 70000, so its key stays "6" in every case.
        test::execSql(r / "Data" / "Korisnik-TRANS.mdb", defaults(c.stored, "70000"));
        StartupParams p;
        SubUcitajParametre(p, r, host, settings);
        EXPECT_EQ(iniValue(r / "Dovazez.ini", "BazaIz_SD_Counter"), c.keyAfter) << c.stored;
        EXPECT_EQ(iniValue(r / "Dovazez.ini", "BazaIz_SD_Counter_TipskeDovazez"), "6") << c.stored;
    }
}

// A source without the defaults table yields zero counters, which are still written to the INI.
TEST_F(StartupParamsTest, SourceWithoutDefaultsTableGivesZeroCounters) {
    writeIni("Podtip=Travenko_PrijeOkova\r\n");
    test::execSql(root() / "Data" / "Korisnik-TRANS.mdb", {"CREATE TABLE other (a INTEGER)"});

    SubUcitajParametre(params, root(), host, settings);

    EXPECT_EQ(params.SD_Counter, 0);
    EXPECT_EQ(iniValue(ini(), "BazaIz_SD_Counter"), "0");
}

TEST_F(StartupParamsTest, VersionTextThatIsNoWholeNumberInRangeReadsAsZero) {
    struct Case {
        const char* line;
        std::int16_t expected;
    } cases[] = {
        {"VerzijaZ=5\r\n", 5}, {"VerzijaZ=-3\r\n", -3}, {"VerzijaZ=abc\r\n", 0}, {"VerzijaZ=\r\n", 0},
        {"VerzijaZ=99999\r\n", 0}, {"", 0},
    };
    for (const auto& c : cases) {
        // The same INI file is rewritten for each case, and no source database exists, so only
        // VerzijaZ is under test.
        writeIni(c.line);
        StartupParams p;
        SubUcitajParametre(p, root(), host, settings);
        EXPECT_EQ(p.VerzijaZ, c.expected) << c.line;
    }
}

// After a load with the run mode "Lomardis", SubZapisiGresku stores Podtip as the Error value.
TEST_F(StartupParamsTest, ErrorKeyIsWrittenOnlyInARunModeAndOnlyIntoAnExistingIni) {
    writeIni("Podtip=Lomardis\r\n");
    SubUcitajParametre(params, root(), host, settings);

    SubZapisiGresku(params, host);
    EXPECT_EQ(iniValue(ini(), "Error"), "Lomardis");

    StartupParams interactive;
    interactive.HostRoot = root();
    // Rewriting the INI removes the Error written above, so the empty-Podtip call is shown to add
    // none.
    writeIni("");
    SubZapisiGresku(interactive, host);
    EXPECT_EQ(iniValue(ini(), "Error"), "<missing>");

    StartupParams noIni;
    noIni.Podtip = "Lomardis";
    // A host root with no INI: the call neither creates one nor sends the host a message.
    noIni.HostRoot = dir.path() / "Elsewhere";
    SubZapisiGresku(noIni, host);
    EXPECT_FALSE(fs::exists(noIni.HostRoot / "Dovazez.ini"));
    EXPECT_TRUE(host.messages.empty());
}

}  // namespace
}  // namespace prb
