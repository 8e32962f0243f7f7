// The terminal started as the host starts the program: a run mode in the host
// INI of the --home folder, the demo databases beside it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "demo/demo_data.h"
#include "platform/ini_profile.h"
#include "support/support.h"

namespace {

namespace fs = std::filesystem;
using prb::test::queryLines;
using prb::test::readFile;
using prb::test::TempDir;
using prb::test::writeFile;

using Result = prb::test::ProgramResult;

// Each test gets a fresh scratch folder whose home/Data holds the demo databases. run() puts
// --home first, so every run reads its host INI and finds its databases under that home.
class CliRunModeTest : public ::testing::Test {
protected:
    // The scratch root: home() sits under it, and it is also the working directory handed to each
    // program run.
    TempDir dir;
    fs::path home() const { return dir.path() / "home"; }
    fs::path destination() const { return home() / "Data" / prb::demo::kDemoDestinationFile; }
    fs::path source() const { return home() / "Data" / prb::demo::kDemoSourceFile; }
    fs::path saveFile() const { return home() / "Prebacivanje_Save.txt"; }

    // Data is created before the demo databases are written into it, with the minimum material
    // count the demo allows.
    void SetUp() override {
        fs::create_directories(home() / "Data");
        prb::demo::createDemoDatabases(home() / "Data", prb::demo::DemoOptions{prb::demo::kMinDemoMaterials, 7});
    }

    // Writes a one-section INI with CRLF line ends and a fixed Firma. An empty podtip gives
    // "Podtip=" with no value. The stopped-run cases expect no Error key in the empty mode even
    // after an earlier case left one, so each call has to replace the whole file.
    void hostSettings(const std::string& podtip) {
        writeFile(home() / "Dovazez.ini", "[Pokretanje]\r\nPodtip=" + podtip + "\r\nFirma=ZG01\r\n");
    }

    // Each test's own arguments follow "--home <home>". For example, {"--user", "999"} runs as
    // "--home <home> --user 999".
    Result run(const std::vector<std::string>& args) const {
        std::vector<std::string> all{"--home", home().string()};
        all.insert(all.end(), args.begin(), args.end());
        return prb::test::runProgram(PRB_CLI_PATH, all, dir.path());
    }
};

TEST_F(CliRunModeTest, UnattendedModeRunsTheScriptsThenTheOptionsThenTheTransfer) {
    hostSettings("Travenko_PrijeOkova");
    // The A materials are read from the source before the run so that each can be looked for in
    // the destination afterwards.
    const auto a = queryLines(source(), "SELECT IDMaterijal FROM tblMaterijal WHERE IDMaterijal LIKE 'A%'");
    const auto pBefore = queryLines(destination(), "SELECT IDMaterijal FROM tblMaterijal WHERE IDMaterijal LIKE 'P%'");
    ASSERT_FALSE(a.empty());

    // The scripts tick tblDefaulti and tblMaterijal (A and P materials); the
    // option narrows tblMaterijal to A materials and names the user.
    Result r = run({"--user", "1", "--set", "tblMaterijal:Where=IDMaterijal LIKE 'A%'"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("tblDefaulti: prebačeno"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("tblMaterijal: prebačeno"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("tblBoja"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Prijenos: uspio"), std::string::npos) << r.out;

    // The destination may hold other materials besides those transferred, so each A material is
    // checked for presence rather than comparing whole lists.
    const auto after = queryLines(destination(), "SELECT IDMaterijal FROM tblMaterijal");
    const std::set<std::string> afterSet(after.begin(), after.end());
    for (const auto& id : a) EXPECT_TRUE(afterSet.count(id)) << id;
    EXPECT_EQ(queryLines(destination(), "SELECT IDMaterijal FROM tblMaterijal WHERE IDMaterijal LIKE 'P%'"), pBefore);
}

// The Lomardis mode with a user number that does not exist must exit with 1 and put the message on
// standard error.
TEST_F(CliRunModeTest, UnattendedRunThatStopsExitsWithFailure) {
    hostSettings("Lomardis");
    Result r = run({"--user", "999"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("Korisnik ne postoji!"), std::string::npos) << r.err;
}

TEST_F(CliRunModeTest, AStoppedRunIsReportedToTheHost) {
    // One row of the table below: the host mode, a label for failure messages, the arguments, an
    // optional step run before the program, and the expected exit status.
    struct Case {
        const char* mode;
        const char* reason;
        std::vector<std::string> args;
        std::function<void(const CliRunModeTest&)> prepare;
        const char* errorKey;  // "Error" in the host's INI afterwards
        int status;
    };
    const auto noDatabase = std::vector<std::string>{"--user", "1", "--source", "/nowhere/Korisnik-TRANS.mdb"};
    const std::string bad = (home() / "Data" / "x.mdb").string();
    const auto notADatabase = [bad](const CliRunModeTest&) { writeFile(bad, "not a database"); };
    // A file whose header says Jet: read only, refused as the destination.
    const std::string jet = (home() / "Data" / "Stara.mdb").string();
    const auto jetFile = [jet](const CliRunModeTest&) {
        // The three-argument std::string constructor is given the length 19, so the embedded NUL
        // bytes are kept; a plain C-string would stop at the first one. The rest of the 4096 bytes
        // stay zero.
        std::string header(4096, '\0');
        header.replace(0, 19, std::string("\0\1\0\0Standard Jet DB", 19));
        writeFile(jet, header);
    };
    const auto jetDestination = std::vector<std::string>{"--user", "1", "--dest", jet};
    // An Error key appears only when a run stops in a named mode, and it holds that mode's name.
    // For example, "Lomardis / no such user" expects status 1 and Error=Lomardis. The empty mode
    // never gets the key, and neither does the successful first case.
    const Case cases[] = {
        {"Travenko_PrijeOkova", "nothing stops it", {"--user", "1"}, nullptr, "<missing>", 0},
        {"Travenko_PrijeOkova", "no such database", noDatabase, nullptr, "Travenko_PrijeOkova", 1},
        {"Lomardis", "no such database", noDatabase, nullptr, "Lomardis", 1},
        {"", "no such database", noDatabase, nullptr, "<missing>", 1},
        {"Travenko_PoslijeOkova", "database does not open", {"--user", "1", "--dest", bad}, notADatabase,
         "Travenko_PoslijeOkova", 1},
        {"Lomardis", "database does not open", {"--user", "1", "--source", bad}, notADatabase, "Lomardis", 1},
        {"", "database does not open", {"--user", "1", "--source", bad}, notADatabase, "<missing>", 1},
        {"Travenko_PrijeOkova", "no such user", {"--user", "999"}, nullptr, "Travenko_PrijeOkova", 1},
        {"Lomardis", "no such user", {"--user", "999"}, nullptr, "Lomardis", 1},
        {"", "no such user", {"--user", "999"}, nullptr, "<missing>", 1},
        {"Lomardis", "Jet file as destination", jetDestination, jetFile, "Lomardis", 1},
        {"Travenko_PoslijeOkova", "Jet file as destination", jetDestination, jetFile, "Travenko_PoslijeOkova", 1},
        {"", "Jet file as destination", jetDestination, jetFile, "<missing>", 1},
        {"Travenko_PrijeOkova", "first activation fails", {"--user", "1"},
         [src = source()](const CliRunModeTest&) { prb::test::execSql(src, {"DROP TABLE tblZasDwn"}); },
         "Travenko_PrijeOkova", 1},
    };
    // All cases share one fixture, so the files written by prepare steps and any rows an earlier
    // run added stay for later cases.
    for (const auto& c : cases) {
        // The count is taken anew for each case because an earlier successful case may have
        // changed tblMaterijal.
        const auto before = queryLines(destination(), "SELECT COUNT(*) FROM tblMaterijal");
        const std::string name = std::string(c.mode) + " / " + c.reason;
        hostSettings(c.mode);
        if (c.prepare) c.prepare(*this);
        Result r = run(c.args);
        EXPECT_EQ(r.status, c.status) << name << "\n" << r.out << r.err;
        // The default "<missing>" comes back when the key is absent, which is how "no Error
        // written" is told apart from an empty value.
        EXPECT_EQ(prb::getProfileString("Pokretanje", "Error", "<missing>", 255, home() / "Dovazez.ini"), c.errorKey)
            << name;
        // Only failing runs are checked for leaving no success line and the same tblMaterijal
        // count.
        if (c.status != 0) {
            EXPECT_EQ(r.out.find("Prijenos: uspio"), std::string::npos) << name << r.out;
            EXPECT_EQ(queryLines(destination(), "SELECT COUNT(*) FROM tblMaterijal"), before) << name;
        }
    }
}

TEST_F(CliRunModeTest, AcceptRefusesAValueTheSettingsFileCannotCarry) {
    hostSettings("Postavke CIJ_1");
    // The save file is pre-written so the loop can show that each refusal leaves it byte for byte
    // as it was.
    writeFile(saveFile(), "CONTROL :: chkFile :: 1\r\n");
    // Each value holds a line break (CRLF or bare LF) or " :: ", the separator the save file's
    // lines use, so none could be written as a single line.
    for (const char* value : {"IDBoje = 1\r\nXDB ::  :: Ide :: False", "a :: b", "IDBoje = 1\nx"}) {
        Result r = run({"--accept", "--set", std::string("tblBoja:Where=") + value, "--lang", "EN"});
        EXPECT_EQ(r.status, 1) << value << r.out << r.err;
        EXPECT_NE(r.err.find("The settings were not saved: table tblBoja, column Where"), std::string::npos) << value << r.err;
        EXPECT_EQ(readFile(saveFile()), "CONTROL :: chkFile :: 1\r\n") << value;
    }
}

TEST_F(CliRunModeTest, SettingsModeDiscardsUnlessAccepted) {
    hostSettings("Postavke CIJ_1");
    // Two blocks split by [NEW]. The saved file below keeps only the second block's tblSerije
    // line, not the first block's tblBoja.
    writeFile(home() / "Prebacivanje_Init.txt",
              "XDB :: tblBoja :: Ide :: True\r\n[NEW]\r\nXDB :: tblSerije :: Ide :: True\r\n");
    const auto coloursBefore = queryLines(destination(), "SELECT * FROM tblBoja");

    Result discarded = run({"--partner", "10001"});
    EXPECT_EQ(discarded.status, 0) << discarded.err;
    EXPECT_NE(discarded.out.find("Postavke odbačene"), std::string::npos) << discarded.out;
    EXPECT_FALSE(fs::exists(saveFile()));

    // The options are the person's edits, written with the last block's changes.
    Result accepted = run({"--accept", "--partner", "10001", "--tables", "tblCeTipGl"});
    EXPECT_EQ(accepted.status, 0) << accepted.err;
    EXPECT_NE(accepted.out.find("Postavke prihvaćene: " + saveFile().string()), std::string::npos) << accepted.out;
    // The partner control comes first, then the --tables choice, then the last block's line.
    EXPECT_EQ(readFile(saveFile()),
              "CONTROL :: txtPartner :: 10001\r\n"
              "XDB :: tblCeTipGl :: Ide :: True\r\n"
              "XDB :: tblSerije :: Ide :: True\r\n");
    // Settings editing transfers nothing.
    EXPECT_EQ(queryLines(destination(), "SELECT * FROM tblBoja"), coloursBefore);
}

TEST_F(CliRunModeTest, AcceptOutsideASettingsModeIsAUsageError) {
    // The empty mode and an unattended mode both refuse --accept with status 2 and write no save
    // file.
    for (const char* mode : {"", "Travenko_PrijeOkova"}) {
        hostSettings(mode);
        Result r = run({"--accept", "--all", "--user", "1"});
        EXPECT_EQ(r.status, 2) << mode;
        EXPECT_NE(r.err.find("--accept"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(saveFile()));
    }
}

}  // namespace
