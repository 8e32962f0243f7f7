// A seeded randomized comparison of the fast paths against row by row: the
// demo databases, mutated where the paths could part (keys differing in case
// or trailing blanks, Null keys, text in number columns, texts beyond their
// width, binary values of mixed lengths, unique indexes, triggers and
// missing columns on the destination) and run with drawn options, once as
// the run does it and once --row-by-row. Both must end alike: exit status,
// output, every table of both databases (values and their storage kinds)
// and every file written.
//
// ctest runs a few fixed seeds. scripts/compare-paths.sh [SECONDS] runs
// seeds until the time is up (PRB_COMPARE_SECONDS, PRB_COMPARE_SEED from
// where to start); a difference is shrunk to the fewest mutations and options
// that still show it and saved with its databases under PRB_COMPARE_SAVE.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "support/support.h"

namespace {

namespace fs = std::filesystem;
using prb::test::TempDir;

// splitmix64: a seed always draws the same case.
struct Draw {
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
};

struct Mutation {
    std::string file;  // "Korisnik-TRANS.mdb" (source) or "Korisnik.mdb" (destination)
    std::string sql;
};

struct Case {
    unsigned seed = 0;
    std::vector<Mutation> mutations;
    std::vector<std::string> options;
};

const char* const kSource = "Korisnik-TRANS.mdb";
const char* const kDest = "Korisnik.mdb";

std::vector<std::string> tablesOf(const fs::path& file) {
    return prb::test::queryLines(file,
                                 "SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE 'tbl%' ORDER BY name");
}

std::vector<std::string> columnsOf(const fs::path& file, const std::string& table) {
    return prb::test::queryLines(file, "SELECT name FROM pragma_table_info('" + table + "') ORDER BY cid");
}

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

// The mutations and options of a seed, drawn against the demo databases in data.
Case drawCase(unsigned seed, const fs::path& data) {
    Case c;
    c.seed = seed;
    Draw d{seed * 7919ULL + 17};
    const auto tables = tablesOf(data / kSource);
    const int count = 2 + static_cast<int>(d.below(6));
    for (int i = 0; i < count && !tables.empty(); ++i) {
        const std::string table = tables[d.below(tables.size())];
        const auto columns = columnsOf(data / kSource, table);
        if (columns.empty()) continue;
        const std::string col = quoted(columns[d.below(columns.size())]);
        const std::string t = quoted(table);
        const std::string k = std::to_string(d.below(5));
        switch (d.below(9)) {
            case 0:  // keys and texts differing in case only
                c.mutations.push_back({kSource, "UPDATE " + t + " SET " + col + " = upper(" + col + ") WHERE typeof(" +
                                                    col + ") = 'text' AND rowid % 5 = " + k});
                break;
            case 1:  // ... or in trailing blanks
                c.mutations.push_back({kSource, "UPDATE " + t + " SET " + col + " = " + col + " || ' ' WHERE typeof(" +
                                                    col + ") = 'text' AND rowid % 5 = " + k});
                break;
            case 2:  // Null, also in keys
                c.mutations.push_back({kSource, "UPDATE " + t + " SET " + col + " = NULL WHERE rowid % 11 = " + k});
                break;
            case 3:  // text in a number column
                c.mutations.push_back({kSource, "UPDATE " + t + " SET " + col + " = 'n' || " + col + " WHERE typeof(" +
                                                    col + ") IN ('integer', 'real') AND rowid % 13 = " + k});
                break;
            case 4:  // a text beyond its column's width
                c.mutations.push_back({kSource, "UPDATE " + t + " SET " + col + " = " + col +
                                                    " || ' and a good deal more than the column holds, surely' WHERE "
                                                    "typeof(" + col + ") = 'text' AND rowid % 3 = " + k});
                break;
            case 5:  // binary values of mixed lengths
                c.mutations.push_back({kSource, "UPDATE " + t + " SET " + col + " = CAST(printf('%.*c', rowid % 23 + 1, 'b') AS BLOB) WHERE rowid % 4 = " + k});
                break;
            case 6:  // a unique index on the destination that ignores case
                c.mutations.push_back(
                    {kDest, "CREATE UNIQUE INDEX ixCmp" + std::to_string(i) + " ON " + t + " (" + col + " COLLATE NOCASE)"});
                break;
            case 7:  // a trigger on the destination
                c.mutations.push_back({kDest, "CREATE TRIGGER tgCmp" + std::to_string(i) + " AFTER UPDATE ON " + t +
                                                  " BEGIN SELECT 1; END"});
                break;
            default:  // a column the destination lacks
                c.mutations.push_back({kDest, "ALTER TABLE " + t + " DROP COLUMN " + col});
                break;
        }
    }
    for (const char* option : {"--log", "--dry-run", "--material-version", "--color-materials"})
        if (d.below(3) == 0) c.options.push_back(option);
    return c;
}

// Every row of every table of a database file, each value with its storage kind.
std::vector<std::string> contents(const fs::path& file) {
    std::vector<std::string> out;
    for (const auto& table : prb::test::queryLines(file, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
        std::string select;
        for (const auto& col : columnsOf(file, table))
            select += std::string(select.empty() ? "" : " || '|' || ") + "typeof(" + quoted(col) + ") || ':' || quote(" +
                      quoted(col) + ")";
        out.push_back("== " + table);
        if (select.empty()) continue;
        for (auto& row : prb::test::queryLines(file, "SELECT " + select + " FROM " + quoted(table) + " ORDER BY rowid"))
            out.push_back(std::move(row));
    }
    return out;
}

// The files a run wrote into its home, by kind (the time in a log's name left out).
std::map<std::string, std::vector<std::string>> filesWritten(const fs::path& home) {
    static const std::regex stamp("_[0-9]{2}\\.[0-9]{2}\\.[0-9]{4}_[0-9]{2}\\.[0-9]{2}\\.[0-9]{2}");
    std::map<std::string, std::vector<std::string>> out;
    for (const auto& e : fs::directory_iterator(home))
        if (e.is_regular_file())
            out[std::regex_replace(e.path().filename().string(), stamp, "")].push_back(prb::test::readFile(e.path()));
    for (auto& [name, texts] : out) std::sort(texts.begin(), texts.end());
    return out;
}

struct Ending {
    int status = -1;
    std::string out, err;
    std::vector<std::string> source, dest;
    std::map<std::string, std::vector<std::string>> files;
    bool operator==(const Ending&) const = default;
};

// Demo databases of the seed, mutated (a mutation the database refuses is
// left out, the same way each time), in home/Data.
void prepare(const Case& c, const fs::path& home, const fs::path& scratch) {
    fs::create_directories(home / "Data");
    const auto made = prb::test::runProgram(PRB_CLI_PATH, {"demo", (home / "Data").string(), "--seed",
                                                           std::to_string(c.seed), "--materials", "200"},
                                            scratch);
    ASSERT_EQ(made.status, 0) << made.err;
    for (const auto& m : c.mutations) {
        sqlite3* db = nullptr;
        if (sqlite3_open((home / "Data" / m.file).string().c_str(), &db) == SQLITE_OK)
            sqlite3_exec(db, m.sql.c_str(), nullptr, nullptr, nullptr);  // refused: left out
        sqlite3_close(db);
    }
}

Ending run(const Case& c, bool rowByRow, const fs::path& home, const fs::path& scratch) {
    std::vector<std::string> args = {"--home", home.string(), "--all", "--user", "1"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    if (rowByRow) args.push_back("--row-by-row");
    const auto r = prb::test::runProgram(PRB_CLI_PATH, args, scratch);
    Ending e;
    e.status = r.status;
    e.out = r.out;
    e.err = r.err;
    e.source = contents(home / "Data" / kSource);
    e.dest = contents(home / "Data" / kDest);
    e.files = filesWritten(home);
    return e;
}

// Both ways on fresh copies; true when they end alike. what: the first difference.
bool endAlike(const Case& c, const fs::path& dir, std::string& what, int* status = nullptr) {
    fs::remove_all(dir);
    const fs::path fast = dir / "fast", rows = dir / "rows";
    prepare(c, fast, dir);
    prepare(c, rows, dir);
    const Ending a = run(c, false, fast, dir);
    const Ending b = run(c, true, rows, dir);
    if (status) *status = a.status;
    if (a == b) return true;
    if (a.status != b.status) what = "exit status " + std::to_string(a.status) + " against " + std::to_string(b.status);
    else if (a.out != b.out) what = "output:\n" + a.out + "\nagainst\n" + b.out;
    else if (a.err != b.err) what = "messages:\n" + a.err + "\nagainst\n" + b.err;
    else if (a.source != b.source) what = "the source database";
    else if (a.dest != b.dest) what = "the destination database";
    else what = "the files written";
    return false;
}

std::string describe(const Case& c) {
    std::string s = "seed " + std::to_string(c.seed) + "\noptions:";
    for (const auto& o : c.options) s += " " + o;
    s += "\nmutations:\n";
    for (const auto& m : c.mutations) s += "  " + m.file + ": " + m.sql + "\n";
    return s;
}

// The fewest mutations and options that still show a difference.
Case shrink(Case c, const fs::path& dir) {
    std::string what;
    for (std::size_t i = 0; i < c.mutations.size();) {
        Case less = c;
        less.mutations.erase(less.mutations.begin() + static_cast<std::ptrdiff_t>(i));
        if (!endAlike(less, dir, what)) c = less;
        else ++i;
    }
    for (std::size_t i = 0; i < c.options.size();) {
        Case less = c;
        less.options.erase(less.options.begin() + static_cast<std::ptrdiff_t>(i));
        if (!endAlike(less, dir, what)) c = less;
        else ++i;
    }
    return c;
}

Case caseOfSeed(unsigned seed, const fs::path& dir) {
    // The mutations are drawn against the seed's own demo databases.
    const fs::path probe = dir / "probe";
    fs::remove_all(probe);
    fs::create_directories(probe);
    Case plain;
    plain.seed = seed;
    prepare(plain, probe, dir);
    Case c = drawCase(seed, probe / "Data");
    fs::remove_all(probe);
    return c;
}

TEST(ComparePathsTest, SeededMutationsEndAlikeEitherWay) {
    const char* secondsText = std::getenv("PRB_COMPARE_SECONDS");
    const char* seedText = std::getenv("PRB_COMPARE_SEED");
    const char* saveText = std::getenv("PRB_COMPARE_SAVE");
    const long seconds = secondsText ? std::atol(secondsText) : 0;
    unsigned seed = seedText ? static_cast<unsigned>(std::atol(seedText)) : 1;
    const unsigned fixedSeeds = 3;  // the short run of ctest
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    TempDir dir;
    unsigned runs = 0, succeeded = 0;
    for (;; ++seed, ++runs) {
        if (seconds > 0 ? std::chrono::steady_clock::now() >= until : runs >= fixedSeeds) break;
        const Case c = caseOfSeed(seed, dir / "work");
        std::string what;
        int status = -1;
        const bool alike = endAlike(c, dir / "work", what, &status);
        if (status == 0) ++succeeded;
        if (alike) continue;
        Case small = c;
        if (saveText) {
            small = shrink(c, dir / "work");
            endAlike(small, dir / "work", what);
            const fs::path save = fs::path(saveText) / ("seed-" + std::to_string(seed));
            fs::create_directories(save);
            fs::copy(dir / "work", save / "databases", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
            prb::test::writeFile(save / "case.txt", describe(small) + "\ndifference: " + what + "\n");
        }
        ADD_FAILURE() << describe(small) << "differs in " << what;
    }
    std::printf("compared %u seeds, %u of them transferred\n", runs, succeeded);
    // The cases are runs that go through, not only ones that stop at a check.
    EXPECT_GT(succeeded, 0u);
}

}  // namespace
