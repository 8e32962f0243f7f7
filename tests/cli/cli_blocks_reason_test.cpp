// Where the blocks give way partway through a table, the terminal says so:
// --explain under the table's path line, --trace-sql under "path". The
// destination is reached over ODBC (tests/tools/cli_over_odbc.cpp) behind a
// strict server's rules; the colours' destination table takes no Null name,
// and the fourth source colour has none.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/support.h"

namespace {

namespace fs = std::filesystem;

void exec(const fs::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.string().c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    const std::string text = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << text;
}

TEST(CliBlocksReasonTest, ExplainAndTraceSayWhereABlockFailed) {
    if (!prb::test::odbcDriverRegistered("SQLite3")) GTEST_SKIP() << "the SQLite3 ODBC driver is not registered";
    prb::test::TempDir dir;
    const fs::path home = dir / "home", data = home / "Data", trace = dir / "trace.txt";
    fs::create_directories(data);
    const auto made = prb::test::runProgram(
        PRB_CLI_PATH, {"demo", data.string(), "--seed", "3", "--materials", "200"}, dir.path());
    ASSERT_EQ(made.status, 0) << made.err;
    exec(data / "Korisnik-TRANS.mdb", "UPDATE tblBoja SET Naziv = NULL WHERE rowid = 4");
    exec(data / "Korisnik.mdb",
         "PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = replace(sql, '\"Naziv\" VARCHAR(80)', "
         "'\"Naziv\" VARCHAR(80) NOT NULL') WHERE name = 'tblBoja'");
    ASSERT_EQ(prb::test::queryLines(data / "Korisnik-TRANS.mdb", "SELECT COUNT(*) FROM tblBoja"),
              std::vector<std::string>{"5"});

    prb::test::EnvironmentVariable overOdbc("PRB_TEST_OVER_ODBC", "Korisnik.mdb");
    const auto r = prb::test::runProgram(PRB_CLI_OVER_ODBC_PATH,
                                         {"--home", home.string(), "--tables", "tblBoja", "--user", "1", "--explain",
                                          "--lang", "EN", "--trace-sql", trace.string()},
                                         dir.path());
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("NOT NULL constraint failed: tblBoja.Naziv"), std::string::npos) << r.err;
    const std::string pathLine = "tblBoja: blocks (keys looked up a block at a time)";
    const std::string gaveWay =
        "tblBoja: a block failed for rows 1-5 (the block's held writes failed when sent: NOT NULL constraint failed: "
        "tblBoja.Naziv (19); the error ended the transaction, so the block could not be undone; which row's write "
        "was refused could not be told)";
    EXPECT_NE(r.out.find("tblBoja: failed, rolled back\n    " + pathLine + "\n    " + gaveWay + "\n"),
              std::string::npos)
        << r.out;
    const std::string traced = prb::test::readFile(trace);
    // The path line before the table's statements, the line saying where it gave way after them.
    const auto pathAt = traced.find("path\t" + pathLine + "\n");
    ASSERT_NE(pathAt, std::string::npos) << traced;
    EXPECT_NE(traced.find("\npath\t" + gaveWay + "\n", pathAt), std::string::npos) << traced;

    // Row by row asked for: the path line alone, the same failure.
    const auto rows = prb::test::runProgram(
        PRB_CLI_OVER_ODBC_PATH,
        {"--home", home.string(), "--tables", "tblBoja", "--user", "1", "--explain", "--lang", "EN", "--row-by-row"},
        dir.path());
    EXPECT_EQ(rows.status, 1);
    EXPECT_NE(rows.out.find("tblBoja: row by row (row by row asked for)\nRun failed"), std::string::npos) << rows.out;
}

}  // namespace
