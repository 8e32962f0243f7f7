// A seeded randomized comparison of the fast paths against row by row: the
// demo databases, mutated where the paths could part (keys differing in case
// or trailing blanks, also met again in the source, Null keys, text in number
// columns and numbers in text ones, texts beyond their width, binary values
// of mixed lengths with Null among them, columns retyped, narrowed or missing
// on either side, unique indexes and triggers on the destination, some of
// them refusing rows) and run with drawn options in a drawn run mode, once as
// the run does it and once --row-by-row. Both must end alike: exit status,
// output, every table of both databases (values and their storage kinds)
// and every file written.
//
// A case runs on embedded databases (the one statement against row by row)
// or with the destination, and in some cases the source, reached over ODBC
// (tests/tools/cli_over_odbc.cpp: the SQLite ODBC driver behind a strict
// server's rules), which compares blocks of keys and held writes against row
// by row; there a destination table may compare its keys as a server does
// (the collation prb_server: no letter case, no trailing blanks).
//
// ctest runs a few fixed seeds of each kind. scripts/compare-paths.sh
// [SECONDS] runs seeds until the time is up (PRB_COMPARE_SECONDS,
// PRB_COMPARE_SEED from where to start, PRB_COMPARE_OVER=embedded, odbc or
// mixed, the default); a difference is shrunk to the fewest mutations and
// options that still show it and saved with its databases under
// PRB_COMPARE_SAVE.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "platform/text.h"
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

// Which databases a case reaches over ODBC.
enum class Over { None, Destination, Both };

const char* nameOf(Over o) {
    return o == Over::None ? "embedded" : o == Over::Destination ? "destination over ODBC" : "both over ODBC";
}

struct Case {
    unsigned seed = 0;
    Over over = Over::None;
    std::string podtip;  // the run mode of the host's INI; "" for none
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

// A column's declaration in its table's text ("\"Naziv\" VARCHAR(50)") made
// another: the schema rewritten in place (the rows keep their values), then
// the table's indexes built again under it. A rewrite the rows do not fit
// (a unique key that now meets itself) fails and is left out.
std::string rewriteDeclaration(const std::string& table, const std::string& from, const std::string& to) {
    return "BEGIN; PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = replace(sql, '" + from + "', '" + to +
           "') WHERE type = 'table' AND name = '" + table + "'; PRAGMA writable_schema = RESET; REINDEX " +
           quoted(table) + "; COMMIT;";
}

// The mutations and options of a seed, drawn against the demo databases in
// data. over: the kinds of case drawn from (which databases are reached over ODBC).
Case drawCase(unsigned seed, const fs::path& data, const std::vector<Over>& over) {
    Case c;
    c.seed = seed;
    Draw d{seed * 7919ULL + 17};
    c.over = over.size() == 1 ? over[0] : over[d.below(over.size())];
    const bool odbc = c.over != Over::None;
    if (d.below(3) == 0) c.podtip = "Lomardis";
    const auto tables = tablesOf(data / kSource);
    const int count = 1 + static_cast<int>(d.below(5));
    for (int i = 0; i < count && !tables.empty(); ++i) {
        const std::string table = tables[d.below(tables.size())];
        const auto columns = columnsOf(data / kSource, table);
        if (columns.empty()) continue;
        const std::string name = columns[d.below(columns.size())];
        const std::string col = quoted(name);
        const std::string t = quoted(table);
        const std::string k = std::to_string(d.below(5));
        const std::string n = std::to_string(i);
        // The key column (the primary key's first, else the first column).
        const auto pk = prb::test::queryLines(data / kDest, "SELECT name FROM pragma_table_info('" + table +
                                                                "') WHERE pk = 1");
        const std::string key = quoted(pk.empty() || pk[0].rfind("<", 0) == 0 ? columns[0] : pk[0]);
        // Its declared type in the destination ("" where the destination lacks it).
        const auto types = prb::test::queryLines(
            data / kDest, "SELECT type FROM pragma_table_info('" + table + "') WHERE name = '" + name + "'");
        const std::string declared = types.empty() ? std::string() : types.front();
        switch (d.below(odbc ? 17 : 15)) {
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
            case 5:  // binary values of mixed lengths in one table: none, short, tens of KB, Null
                c.mutations.push_back(
                    {kSource, "UPDATE " + t + " SET " + col +
                                  " = CASE rowid % 5 WHEN 0 THEN X'' WHEN 1 THEN NULL WHEN 2 THEN CAST(printf('%.*c', "
                                  "20000 + rowid * 37 % 30000, 'b') AS BLOB) ELSE CAST(printf('%.*c', rowid % 23 + 1, "
                                  "'b') AS BLOB) END WHERE rowid % 4 <> " + k});
                break;
            case 6:  // a unique index on the destination that ignores case (as a server, over ODBC)
                c.mutations.push_back({kDest, "CREATE UNIQUE INDEX ixCmp" + n + " ON " + t + " (" + col +
                                                  (odbc && d.below(2) ? " COLLATE prb_server)" : " COLLATE NOCASE)")});
                break;
            case 7:  // a trigger on the destination
                c.mutations.push_back({kDest, "CREATE TRIGGER tgCmp" + n + " AFTER UPDATE ON " + t +
                                                  " BEGIN SELECT 1; END"});
                break;
            case 8:  // a column the destination lacks
                c.mutations.push_back({kDest, "ALTER TABLE " + t + " DROP COLUMN " + col});
                break;
            case 9:  // a column the source lacks
                c.mutations.push_back({kSource, "ALTER TABLE " + t + " DROP COLUMN " + col});
                break;
            case 10:  // numbers in a text column
                c.mutations.push_back({kSource, "UPDATE " + t + " SET " + col +
                                                    " = CASE WHEN rowid % 2 = 0 THEN rowid * 7 ELSE rowid + 0.5 END "
                                                    "WHERE typeof(" + col + ") = 'text' AND rowid % 7 = " + k});
                break;
            case 11: {  // a column of another type, or narrower, in the destination
                static const char* const kinds[] = {"INTEGER", "DOUBLE", "VARCHAR(5)", "VARCHAR(255)", "BLOB",
                                                    "DATETIME", "BOOLEAN", "SMALLINT", "LONGTEXT"};
                c.mutations.push_back(
                    {kDest, rewriteDeclaration(table, col + " " + declared, col + " " + kinds[d.below(9)])});
                break;
            }
            case 12:  // a key again in the source, in capitals and with a trailing blank
            {
                std::string list, select;
                for (const auto& other : columns) {
                    list += (list.empty() ? "" : ", ") + quoted(other);
                    select += (select.empty() ? "" : ", ") +
                              (quoted(other) == key ? "upper(" + key + ") || ' '" : quoted(other));
                }
                c.mutations.push_back({kSource, "INSERT OR IGNORE INTO " + t + " (" + list + ") SELECT " + select +
                                                    " FROM " + t + " WHERE typeof(" + key + ") = 'text' AND rowid % 6 = " +
                                                    k});
                break;
            }
            case 13:  // a trigger that keeps a record of every row written
                c.mutations.push_back(
                    {kDest, "CREATE TABLE IF NOT EXISTS tblZapisCmp (Tablica TEXT, Redak TEXT); CREATE TRIGGER tgRec" +
                                n + " AFTER INSERT ON " + t + " BEGIN INSERT INTO tblZapisCmp VALUES ('" + table +
                                "', quote(NEW." + col + ")); END; CREATE TRIGGER tgRecU" + n + " AFTER UPDATE ON " +
                                t + " BEGIN INSERT INTO tblZapisCmp VALUES ('" + table + "', quote(NEW." + col +
                                ")); END"});
                break;
            case 14:  // a trigger that refuses some rows
                c.mutations.push_back({kDest, "CREATE TRIGGER tgNo" + n + " BEFORE INSERT ON " + t +
                                                  " WHEN length(quote(NEW." + col + ")) % 7 = " + k +
                                                  " BEGIN SELECT RAISE(ABORT, 'refused by a trigger'); END"});
                break;
            default:  // over ODBC: the destination table compares its keys as a server does
                c.mutations.push_back({kDest, rewriteDeclaration(table, "COLLATE NOCASE", "COLLATE prb_server")});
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
        if (e.is_regular_file()) {
            std::string text = prb::test::readFile(e.path());
            prb::replaceAll(text, home.string(), "HOME");  // each way has a home of its own
            out[std::regex_replace(e.path().filename().string(), stamp, "")].push_back(std::move(text));
        }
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
// left out, the same way each time), in home/Data; the run mode in the
// host's INI.
void prepare(const Case& c, const fs::path& home, const fs::path& scratch) {
    fs::create_directories(home / "Data");
    const auto made = prb::test::runProgram(PRB_CLI_PATH, {"demo", (home / "Data").string(), "--seed",
                                                           std::to_string(c.seed), "--materials", "200"},
                                            scratch);
    ASSERT_EQ(made.status, 0) << made.err;
    for (const auto& m : c.mutations) {
        sqlite3* db = nullptr;
        if (sqlite3_open((home / "Data" / m.file).string().c_str(), &db) == SQLITE_OK) {
            // The server's collation, for the mutations that name it.
            sqlite3_enable_load_extension(db, 1);
            sqlite3_load_extension(db, PRB_SERVER_COLLATION, nullptr, nullptr);
            sqlite3_exec(db, m.sql.c_str(), nullptr, nullptr, nullptr);  // refused: left out
        }
        sqlite3_close(db);  // an unfinished transaction is rolled back
    }
    if (!c.podtip.empty()) prb::test::writeFile(home / "Dovazez.ini", "[Pokretanje]\r\nPodtip=" + c.podtip + "\r\n");
}

Ending run(const Case& c, bool rowByRow, const fs::path& home, const fs::path& scratch) {
    std::vector<std::string> args = {"--home", home.string(), "--all", "--user", "1"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    if (rowByRow) args.push_back("--row-by-row");
    const std::string overOdbc = c.over == Over::Both ? std::string(kDest) + "," + kSource : std::string(kDest);
    prb::test::EnvironmentVariable odbcFiles("PRB_TEST_OVER_ODBC", overOdbc);
    const auto r =
        prb::test::runProgram(c.over == Over::None ? PRB_CLI_PATH : PRB_CLI_OVER_ODBC_PATH, args, scratch);
    Ending e;
    e.status = r.status;
    // Each way runs in a home of its own: its folder is no difference.
    e.out = r.out;
    e.err = r.err;
    for (std::string* text : {&e.out, &e.err}) prb::replaceAll(*text, home.string(), "HOME");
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
    // The first line that differs, so that a long text says where.
    const auto firstDifference = [](const std::vector<std::string>& x, const std::vector<std::string>& y) {
        std::size_t i = 0;
        while (i < x.size() && i < y.size() && x[i] == y[i]) ++i;
        std::string table;
        for (std::size_t j = 0; j < i && j < x.size(); ++j)
            if (x[j].rfind("== ", 0) == 0) table = x[j];
        return table + "\n  " + (i < x.size() ? x[i] : "(none)") + "\nagainst\n  " + (i < y.size() ? y[i] : "(none)");
    };
    if (a.status != b.status) what = "exit status " + std::to_string(a.status) + " against " + std::to_string(b.status);
    else if (a.out != b.out) what = "output:\n" + a.out + "\nagainst\n" + b.out;
    else if (a.err != b.err) what = "messages:\n" + a.err + "\nagainst\n" + b.err;
    else if (a.source != b.source) what = "the source database: " + firstDifference(a.source, b.source);
    else if (a.dest != b.dest) what = "the destination database: " + firstDifference(a.dest, b.dest);
    else what = "the files written";
    return false;
}

std::string describe(const Case& c) {
    std::string s = "seed " + std::to_string(c.seed) + " (" + nameOf(c.over) + ")";
    if (!c.podtip.empty()) s += ", run mode " + c.podtip;
    s += "\noptions:";
    for (const auto& o : c.options) s += " " + o;
    s += "\nmutations:\n";
    for (const auto& m : c.mutations) s += "  " + m.file + ": " + m.sql + "\n";
    return s;
}

// The fewest mutations and options that still show a difference (and
// without the run mode, or with fewer databases over ODBC, where it still shows).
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
    if (!c.podtip.empty()) {
        Case less = c;
        less.podtip.clear();
        if (!endAlike(less, dir, what)) c = less;
    }
    if (c.over == Over::Both) {
        Case less = c;
        less.over = Over::Destination;
        if (!endAlike(less, dir, what)) c = less;
    }
    return c;
}

Case caseOfSeed(unsigned seed, const fs::path& dir, const std::vector<Over>& over) {
    // The mutations are drawn against the seed's own demo databases.
    const fs::path probe = dir / "probe";
    fs::remove_all(probe);
    fs::create_directories(probe);
    Case plain;
    plain.seed = seed;
    prepare(plain, probe, dir);
    Case c = drawCase(seed, probe / "Data", over);
    fs::remove_all(probe);
    return c;
}

// Seeds from PRB_COMPARE_SEED (else first) compared for PRB_COMPARE_SECONDS,
// else fixedSeeds of them; over: the kinds of case drawn from.
void compareSeeds(unsigned first, unsigned fixedSeeds, const std::vector<Over>& over) {
    const char* secondsText = std::getenv("PRB_COMPARE_SECONDS");
    const char* seedText = std::getenv("PRB_COMPARE_SEED");
    const char* saveText = std::getenv("PRB_COMPARE_SAVE");
    const long seconds = secondsText ? std::atol(secondsText) : 0;
    unsigned seed = seedText ? static_cast<unsigned>(std::atol(seedText)) : first;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    TempDir dir;
    unsigned runs = 0, succeeded = 0, overOdbc = 0;
    for (;; ++seed, ++runs) {
        if (seconds > 0 ? std::chrono::steady_clock::now() >= until : runs >= fixedSeeds) break;
        const Case c = caseOfSeed(seed, dir / "work", over);
        if (c.over != Over::None) ++overOdbc;
        std::string what;
        int status = -1;
        const bool alike = endAlike(c, dir / "work", what, &status);
        if (status == 0) ++succeeded;
        if (std::getenv("PRB_COMPARE_VERBOSE"))
            std::printf("%s-> status %d%s\n", describe(c).c_str(), status, alike ? "" : ", differs");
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
    std::printf("compared %u seeds (%u over ODBC), %u of them transferred\n", runs, overOdbc, succeeded);
    // The cases are runs that go through, not only ones that stop at a check.
    EXPECT_GT(succeeded, 0u);
}

// What the long run compares: PRB_COMPARE_OVER=embedded, odbc or mixed (the default).
std::vector<Over> overOfLongRun() {
    const char* text = std::getenv("PRB_COMPARE_OVER");
    const std::string over = text ? text : "mixed";
    if (over == "embedded") return {Over::None};
    if (over == "odbc") return {Over::Destination, Over::Both};
    return {Over::None, Over::Destination, Over::Both};
}

bool longRun() { return std::getenv("PRB_COMPARE_SECONDS") != nullptr; }

TEST(ComparePathsTest, SeededMutationsEndAlikeEitherWay) {
    if (longRun()) {
        compareSeeds(1, 0, overOfLongRun());
        return;
    }
    compareSeeds(1, 3, {Over::None});
}

// The same over ODBC: the blocks path against row by row.
TEST(ComparePathsTest, SeededMutationsEndAlikeOverOdbc) {
    if (longRun()) GTEST_SKIP() << "the long run compares the cases of every kind in the test above";
    if (!prb::test::odbcDriverRegistered("SQLite3")) GTEST_SKIP() << "the SQLite3 ODBC driver is not registered";
    compareSeeds(101, 4, {Over::Destination});
    compareSeeds(201, 2, {Over::Both});
}

}  // namespace
