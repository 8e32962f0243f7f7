// --dry-run at the terminal: the summary of what the run would change, exit
// status 0, both databases as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/value_convert.h"
#include "support/support.h"

namespace {

namespace fs = std::filesystem;
using prb::test::TempDir;

// Both runs below use the same arguments, so the dry run's predicted counts can be checked against
// what the real run then reports and writes.
TEST(CliDryRunTest, PrintsWhatWouldChangeAndChangesNothing) {
    TempDir dir;
    const fs::path home = dir / "home";
    const fs::path source = home / "Data" / "Korisnik-TRANS.mdb";
    const fs::path destination = home / "Data" / "Korisnik.mdb";
    // The source has S1 and S2 and the destination only S1 with another Naziv, so the expected
    // outcome is one update (S1), one insert (S2) and two rows read; tblKorisnik holds user 1,
    // whom --user names.
    prb::test::execSql(source, {"CREATE TABLE tblSerije (IDSerije TEXT, Naziv TEXT)",
                                "INSERT INTO tblSerije VALUES ('S1', 'nova'), ('S2', 'druga')"});
    prb::test::execSql(destination, {"CREATE TABLE tblKorisnik (IDKorisnik INTEGER, strUserName TEXT)",
                                     "INSERT INTO tblKorisnik VALUES (1, 'ana')",
                                     "CREATE TABLE tblSerije (IDSerije TEXT, Naziv TEXT)",
                                     "INSERT INTO tblSerije VALUES ('S1', 'stara')"});
    // The whole files are read as bytes, so the dry-run check covers every change to either
    // database and not just the rows queried later.
    const std::string sourceBefore = prb::test::readFile(source);
    const std::string destinationBefore = prb::test::readFile(destination);
    const std::vector<std::string> args = {"--home", home.string(), "--tables", "tblSerije", "--user", "1", "--log"};

    auto withDryRun = args;
    withDryRun.push_back("--dry-run");
    prb::test::ProgramResult r = prb::test::runProgram(PRB_CLI_PATH, withDryRun, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    // No --factor is given and the expected line is built with formatFixed3Grouped(1.0), so the
    // text follows that helper's formatting for the current locale.
    EXPECT_EQ(r.out,
              "Faktor cijene: " + prb::conv::formatFixed3Grouped(1.0) + "\n" +
                  "Probni prijenos: ništa nije promijenjeno ni u jednoj bazi.\n"
                  "tblSerije: dodalo bi se 1, ažuriralo 1, obrisalo 0 (pročitano 2)\n");
    EXPECT_EQ(prb::test::readFile(source), sourceBefore);
    EXPECT_EQ(prb::test::readFile(destination), destinationBefore);

    // Without --dry-run, the real run must report what the dry run predicted: 2 read, 2 written, 1
    // added, 1 updated, 0 deleted.
    r = prb::test::runProgram(PRB_CLI_PATH, args, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("tblSerije: prebačeno, pročitano 2, zapisano 2 (dodano 1, ažurirano 1), obrisano 0"), std::string::npos)
        << r.out;
    // Ordered by IDSerije, S1 comes first and now carries the source's 'nova' in place of 'stara';
    // S2's 'druga' is the added row.
    EXPECT_EQ(prb::test::queryLines(destination, "SELECT Naziv FROM tblSerije ORDER BY IDSerije"),
              (std::vector<std::string>{"nova", "druga"}));
}

}  // namespace
