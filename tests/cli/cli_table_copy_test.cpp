// A whole-catalog run on the demo databases without the transfer log, where
// the embedded destination writes tables (and the materials with their
// dependent tables) a statement a table, leaves both databases row for row as
// the same run row by row does, with the same summary.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/support.h"

namespace {

namespace fs = std::filesystem;
using prb::test::TempDir;

prb::test::ProgramResult runCli(const std::vector<std::string>& args, const fs::path& scratch) {
    return prb::test::runProgram(PRB_CLI_PATH, args, scratch);
}

std::vector<std::string> runArguments(const fs::path& home) {
    return {"--home", home.string(), "--all", "--user", "1",
            "--set", "tblKorisnikOvlasti:Where=$ZAS$", "--set", "tblKorisnikDefaulti:Where=$ZAS$",
            "--set", "tblMaterijal:Where=IDMaterijal NOT LIKE 'R%' AND IDMaterijal NOT IN (SELECT SifraZ FROM tblMaterijalSastavnica)",
            "--material-version", "--color-materials", "--partner", "10001", "--factor", "1" + prb::test::decimalPoint() + "1"};
}

// Every row of every table of a database file, in the order the rows are kept.
std::vector<std::string> contents(const fs::path& file) {
    std::vector<std::string> out;
    for (const auto& table :
         prb::test::queryLines(file, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
        out.push_back("== " + table);
        for (auto& row : prb::test::queryLines(file, "SELECT * FROM \"" + table + "\" ORDER BY rowid"))
            out.push_back(std::move(row));
    }
    return out;
}

TEST(CliTableCopyTest, AWholeCatalogRunLeavesWhatRowByRowLeaves) {
    TempDir dir;
    const fs::path copyHome = dir / "copy", rowsHome = dir / "rows";
    for (const auto& home : {copyHome, rowsHome}) {
        fs::create_directories(home / "Data");
        ASSERT_EQ(runCli({"demo", (home / "Data").string()}, dir.path()).status, 0);
    }
    auto copyArgs = runArguments(copyHome);
    const fs::path trace = dir / "trace.txt";
    copyArgs.insert(copyArgs.end(), {"--trace-sql", trace.string()});
    auto rowsArgs = runArguments(rowsHome);
    rowsArgs.push_back("--row-by-row");

    const auto copied = runCli(copyArgs, dir.path());
    const auto rows = runCli(rowsArgs, dir.path());
    ASSERT_EQ(copied.status, 0) << copied.err << copied.out;
    ASSERT_EQ(rows.status, 0) << rows.err << rows.out;
    EXPECT_EQ(copied.out, rows.out);
    for (const char* file : {"Korisnik.mdb", "Korisnik-TRANS.mdb"}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(contents(copyHome / "Data" / file), contents(rowsHome / "Data" / file));
    }
    // Tables were written a statement a table, the materials' too.
    const std::string text = prb::test::readFile(trace);
    EXPECT_NE(text.find("destination\tINSERT INTO main.\"tblMaterijal\""), std::string::npos);
    EXPECT_NE(text.find("destination\tINSERT INTO main.\"tblIspune\""), std::string::npos);
    std::size_t statements = 0;
    for (auto at = text.find("FROM prb_copy_rows"); at != std::string::npos; at = text.find("FROM prb_copy_rows", at + 1))
        ++statements;
    EXPECT_GT(statements, 10u);
}

// --explain: under each table of the summary, how it and the tables its
// entry brought were written, and why; row by row when asked for.
TEST(CliTableCopyTest, TheSummarySaysHowEachTableWasWrittenAndWhy) {
    TempDir dir;
    const fs::path home = dir / "home";
    fs::create_directories(home / "Data");
    ASSERT_EQ(runCli({"demo", (home / "Data").string()}, dir.path()).status, 0);
    auto args = runArguments(home);
    args.insert(args.end(), {"--explain", "--tables", "tblKorisnik,tblPartner,tblMaterijal"});
    for (bool rowByRow : {false, true}) {
        SCOPED_TRACE(rowByRow ? "row by row" : "fast paths");
        auto these = args;
        if (rowByRow) these.push_back("--row-by-row");
        const auto run = runCli(these, dir.path());
        ASSERT_EQ(run.status, 0) << run.err << run.out;
        const auto has = [&](const std::string& line) { return run.out.find(line + "\n") != std::string::npos; };
        if (rowByRow) {
            EXPECT_TRUE(has("    tblKorisnik: row by row (row by row asked for)")) << run.out;
            EXPECT_TRUE(has("    tblMaterijal: row by row (row by row asked for)")) << run.out;
        } else {
            EXPECT_TRUE(has("    tblKorisnik: one statement (every row by one upsert)")) << run.out;
            EXPECT_TRUE(has("    tblPartner: row by row (a rule acts on each row of tblPartner: a new partner gets the "
                            "next partner number)"))
                << run.out;
            EXPECT_TRUE(has("    tblMaterijal: one statement (the rows and the rows they bring of other tables)"))
                << run.out;
        }
        // The dependent tables of a material follow their caller, one line each table named.
        EXPECT_EQ(run.out.find("tblIspune:"), std::string::npos) << run.out;
    }
}

}  // namespace
