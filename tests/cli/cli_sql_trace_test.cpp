// The terminal's statement trace over the demo's whole-catalog run with every
// rule on: each line names its connection, and every distinct statement, in
// the form a server connection would send it, parses as T-SQL.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "db/sql_translate.h"
#include "engine/transfer/material_rules.h"
#include "platform/db/odbc_backend.h"
#include "support/support.h"

namespace {

namespace fs = std::filesystem;
using prb::test::readFile;
using prb::test::TempDir;
using prb::test::writeFile;

prb::test::ProgramResult runCli(const std::vector<std::string>& args, const fs::path& scratch) {
    return prb::test::runProgram(PRB_CLI_PATH, args, scratch);
}

// The program's "?" marks, outside quoted texts, as a server driver numbers them.
std::string numberedParameters(const std::string& sql) {
    std::string out;
    bool quoted = false;
    int n = 0;
    for (char ch : sql) {
        if (ch == '\'') quoted = !quoted;
        if (ch == '?' && !quoted)
            out += "@P" + std::to_string(++n);
        else
            out += ch;
    }
    return out;
}

std::string unescapeLineBreaks(const std::string& line) {
    std::string out;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += line[i];
        }
    }
    return out;
}

std::vector<std::string> argumentsOfTheDemoRun(const fs::path& home, const fs::path& trace) {
    return {"--home", home.string(), "--all", "--user", "1",
            "--set", "tblKorisnikOvlasti:Where=$ZAS$", "--set", "tblKorisnikDefaulti:Where=$ZAS$",
            "--set", "tblMaterijal:Where=IDMaterijal NOT LIKE 'R%' AND IDMaterijal NOT IN (SELECT SifraZ FROM tblMaterijalSastavnica)",
            "--material-version", "--color-materials", "--partner", "10001", "--log",
            "--trace-sql", trace.string()};
}

TEST(CliSqlTraceTest, AWholeCatalogRunIsTracedAndEveryStatementParsesAsTSql) {
    TempDir dir;
    const fs::path home = dir / "home";
    fs::create_directories(home / "Data");
    ASSERT_EQ(runCli({"demo", (home / "Data").string()}, dir.path()).status, 0);
    const fs::path trace = dir / "trace.txt";
    const auto run = runCli(argumentsOfTheDemoRun(home, trace), dir.path());
    ASSERT_EQ(run.status, 0) << run.err << run.out;

    const std::string text = readFile(trace);
    ASSERT_FALSE(text.empty());
    ASSERT_EQ(text.back(), '\n');
    std::set<std::string> connections;
    std::set<std::string> statements;
    std::map<std::string, std::set<std::string>> byConnection;
    std::set<std::string> paths;  // how each table was written, and why
    std::size_t lines = 0;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t nl = text.find('\n', start);
        const std::string line = text.substr(start, nl - start);
        start = nl + 1;
        ++lines;
        const std::size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        connections.insert(line.substr(0, tab));
        EXPECT_FALSE(line.substr(tab + 1).empty()) << line;
        if (line.substr(0, tab) == "path") {
            paths.insert(line.substr(tab + 1));
            continue;
        }
        statements.insert(line.substr(tab + 1));
        byConnection[line.substr(0, tab)].insert(line.substr(tab + 1));
    }
    EXPECT_EQ(connections, (std::set<std::string>{"source", "destination", "path"}));
    EXPECT_TRUE(paths.count("tblPartner: row by row (a rule acts on each row of tblPartner: a new partner gets the "
                            "next partner number)"))
        << "the partners' path";
    EXPECT_TRUE(paths.count("tblMaterijal: row by row (transfer log on)")) << "the materials' path";
    EXPECT_GT(lines, statements.size());  // the same statements run row after row
    // The program's own texts, not a server's. Tables and columns are looked
    // up in the catalog, never probed by a statement that could fail.
    // (A probe was "SELECT TOP 1 <column or *> FROM <table>", nothing more.)
    const std::regex probe("SELECT TOP 1 [^ ]+ FROM [^ ]+");
    for (const auto& s : statements) EXPECT_FALSE(std::regex_match(s, probe)) << s;
    // Both sides' statements are checked below: the source's reads as well.
    EXPECT_GT(byConnection["source"].size(), 20u);
    EXPECT_GT(byConnection["destination"].size(), 20u);
    EXPECT_TRUE(statements.count("UPDATE tblMaterijal SET Prebacen = False") ||
                std::any_of(statements.begin(), statements.end(),
                            [](const std::string& s) { return s.rfind("SELECT * FROM tblMaterijal", 0) == 0; }));

    // Each distinct statement in a server's form, one file each, parsed with
    // the T-SQL grammar; a file that does not parse holds an unparsable part.
    const fs::path sqlDir = dir / "tsql";
    fs::create_directories(sqlDir);
    // An explicit value for an identity column goes between SET
    // IDENTITY_INSERT ON and OFF on a server (the tables a server numbers).
    for (const auto& [table, insert] :
         {std::pair{"tblTvrtka", "INSERT INTO tblTvrtka (IDTvrtka, strLicenca) VALUES (?, ?)"},
          std::pair{"tblNapomene", "INSERT INTO tblNapomene (vr_dok, g_d, rb, sifra, Tekst) VALUES (?, ?, ?, ?, ?)"}})
        statements.insert(prb::db::odbc_detail::identityInsertTrace(table, insert));
    // On a server the materials go a block at a time: each dependent table's
    // rows for a block of materials are read in one statement.
    statements.insert(prb::transfer::dependentRowsOfMaterials("tblIspune", 3));
    // The block lookups a server's backend writes itself (not translated): a
    // table's keys, and the materials the translations and compositions of a
    // block name (their numbers alone).
    const std::set<std::string> backendOwn = {
        prb::db::odbc_detail::blockLookupStatement("tblMaterijal", {"\"IDMaterijal\""}, 3),
        prb::db::odbc_detail::blockLookupStatement("tblMaterijal", {"\"IDMaterijal\""}, 3, true),
        prb::db::odbc_detail::blockLookupStatement("tblMaterijalSastavnica", {"\"Sifra\"", "\"Rb\"", "\"SifraZ\""},
                                                   2)};
    statements.insert(backendOwn.begin(), backendOwn.end());
    std::vector<std::string> serverForms;
    for (const auto& s : statements) {
        serverForms.push_back(
            numberedParameters(backendOwn.count(s) ? s : prb::FunPrevediSQL(unescapeLineBreaks(s))));
        char name[32];
        std::snprintf(name, sizeof name, "s%05zu.sql", serverForms.size() - 1);
        writeFile(sqlDir / name, serverForms.back() + "\n");
    }
    const auto parsed = prb::test::runProgram(
        "/usr/bin/sqlfluff", {"parse", "--dialect", "tsql", "--format", "json", "--nofail", sqlDir.string()},
        dir.path());
    ASSERT_EQ(parsed.status, 0) << "is sqlfluff installed (scripts/install-deps.sh)?\n" << parsed.err;
    const std::string& json = parsed.out;
    std::size_t files = 0;
    for (std::size_t at = json.find("\"filepath\": \""); at != std::string::npos;) {
        const std::size_t next = json.find("\"filepath\": \"", at + 1);
        const std::string part = json.substr(at, next == std::string::npos ? std::string::npos : next - at);
        ++files;
        const std::size_t end = part.find(".sql\"");
        ASSERT_NE(end, std::string::npos) << part.substr(0, 200);
        const std::size_t index = std::stoul(part.substr(end - 5, 5));
        EXPECT_EQ(part.find("unparsable"), std::string::npos) << serverForms.at(index);
        EXPECT_EQ(part.find("unlexable"), std::string::npos) << serverForms.at(index);
        at = next;
    }
    EXPECT_EQ(files, statements.size());
}

TEST(CliSqlTraceTest, ATraceFileThatCannotBeWrittenStopsBeforeAnythingRuns) {
    TempDir dir;
    const fs::path home = dir / "home";
    fs::create_directories(home / "Data");
    ASSERT_EQ(runCli({"demo", (home / "Data").string()}, dir.path()).status, 0);
    const std::string before = readFile(home / "Data" / "Korisnik.mdb");
    const auto run = runCli(argumentsOfTheDemoRun(home, dir / "missing" / "trace.txt"), dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("The statement trace cannot be written to"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(readFile(home / "Data" / "Korisnik.mdb") == before);
}

}  // namespace
