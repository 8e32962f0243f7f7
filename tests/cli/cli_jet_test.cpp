// Real Jet files at the terminal: converted with import-jet, read as a
// source, refused as a destination.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/support.h"

namespace {

namespace fs = std::filesystem;
using prb::test::ProgramResult;
using prb::test::TempDir;

// Fixture for tests that need real Jet files: each test gets its own TempDir, and the test is
// skipped when no fixture directory is found.
class CliJetTest : public ::testing::Test {
protected:
    void SetUp() override {
        fixtures = prb::test::jetFixtures();
        // GTEST_SKIP in SetUp stops the test before its body, so the test bodies can dereference
        // fixtures without checking it.
        if (!fixtures) GTEST_SKIP() << prb::test::kNoJetFixtures;
    }
    // Every program run of a test passes that test's own TempDir to runProgram, so files made by
    // one test never reach another.
    ProgramResult run(const std::vector<std::string>& args) const {
        return prb::test::runProgram(PRB_CLI_PATH, args, dir.path());
    }
    std::optional<fs::path> fixtures;
    TempDir dir;
};

// The import is checked through SQL on the written file: the row count, the primary key column, a
// declared type with its length and a decimal value.
TEST_F(CliJetTest, ImportJetWritesTheEmbeddedEquivalent) {
    const fs::path out = dir / "assets.db";
    ProgramResult r = run({"import-jet", (*fixtures / "ace12-assets.accdb").string(), out.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Asset Items: 65 rows"), std::string::npos) << r.out;
    EXPECT_EQ(prb::test::queryScalar(out, "SELECT COUNT(*) FROM [Asset Items]"), "65");
    EXPECT_EQ(prb::test::queryScalar(out, "SELECT name FROM pragma_table_info('Asset Items') WHERE pk = 1"), "Asset No");
    EXPECT_EQ(prb::test::queryScalar(out, "SELECT type FROM pragma_table_info('Asset Items') WHERE name = 'Make'"),
              "VARCHAR(25)");
    EXPECT_EQ(prb::test::queryScalar(out, "SELECT Cost FROM [Asset Items] WHERE [Asset No] = '30050'"), "1995.5");

    // Again onto the same file: refused, the file kept.
    r = run({"import-jet", (*fixtures / "jet4-dates.mdb").string(), out.string()});
    // A second import onto an existing output fails with status 1 and an error naming that path,
    // and the count still being 65 shows the first import's file was kept.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(out.string()), std::string::npos) << r.err;
    EXPECT_EQ(prb::test::queryScalar(out, "SELECT COUNT(*) FROM [Asset Items]"), "65");
}

TEST_F(CliJetTest, ImportJetOfABadFileSaysWhichAndWhy) {
    const fs::path bad = dir / "cut.mdb";
    // The first 6000 bytes of a valid Jet file make a truncated one, and the error must quote its
    // path and say it is cut short.
    prb::test::writeFile(bad, prb::test::readFile(*fixtures / "jet4-dates.mdb").substr(0, 6000));
    ProgramResult r = run({"import-jet", bad.string(), (dir / "out.db").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("'" + bad.string() + "' is cut short"), std::string::npos) << r.err;
    // Neither the output nor its ".part" file may remain after the failure, so a failed import
    // leaves nothing behind in the directory.
    EXPECT_FALSE(fs::exists(dir / "out.db"));
    EXPECT_FALSE(fs::exists(dir / "out.db.part"));
}

TEST_F(CliJetTest, AJetFileIsRefusedAsTheDestinationAndLeftAlone) {
    const fs::path home = dir / "home";
    const fs::path source = home / "Data" / "Korisnik-TRANS.mdb";
    const fs::path jet = dir / "Korisnik.mdb";
    prb::test::execSql(source, {"CREATE TABLE tblSerije (IDSerije TEXT, Naziv TEXT)",
                                "INSERT INTO tblSerije VALUES ('S1', 'serija')"});
    // The Jet file is named with --dest and lies outside home/Data; its bytes are kept to prove
    // the refused run never wrote to it.
    fs::copy_file(*fixtures / "jet4-dates.mdb", jet);
    const std::string before = prb::test::readFile(jet);
    ProgramResult r = run({"--home", home.string(), "--source", source.string(), "--dest", jet.string(), "--tables",
                           "tblSerije", "--user", "1"});
    EXPECT_EQ(r.status, 1) << r.err;
    // The message must name the file and mention import-jet, so the user learns how to convert the
    // file before using it as a destination.
    EXPECT_NE(r.err.find("Odredišna baza je Jet datoteka, u koju se ne može pisati: " + jet.string()), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("import-jet"), std::string::npos) << r.err;
    EXPECT_EQ(prb::test::readFile(jet), before);
}

TEST_F(CliJetTest, AJetFileServesAsTheSource) {
    const fs::path home = dir / "home";
    const fs::path destination = home / "Data" / "Korisnik.mdb";
    // The file's tables are none of the catalog's: the run passes them over and succeeds.
    prb::test::execSql(destination, {"CREATE TABLE tblKorisnik (IDKorisnik INTEGER, strUserName TEXT)",
                                     "INSERT INTO tblKorisnik VALUES (1, 'ana')"});
    // The destination needs only tblKorisnik with user 1 to satisfy --user 1; exit status 0 is the
    // whole check.
    ProgramResult r = run({"--home", home.string(), "--source", (*fixtures / "jet3-northwind.mdb").string(), "--dest",
                           destination.string(), "--tables", "tblSerije", "--user", "1"});
    EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace
