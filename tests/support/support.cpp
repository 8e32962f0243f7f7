/*
 * Test helpers shared by the suites: a temporary folder that removes itself, whole-file reads and
 * writes, direct SQLite access to fixture databases outside the program's provider, a program
 * launch through posix_spawn with its output caught in files, a search for the Jet fixture folder,
 * an ODBC driver lookup and the environment's decimal separator. Each function opens and releases
 * its own handles, so they share no state apart from the process's numeric locale, which
 * decimalPoint changes briefly and puts back. runProgram reads the child's output back through
 * readFile only after waitpid has returned.
 */
#include "support.h"

#include <sql.h>
#include <sqlext.h>

#include <clocale>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace prb::test {

// Names the folder from a random number and counts on create_directory returning false for a
// folder that already exists, so a name clash simply tries again; after 100 clashes it throws.
TempDir::TempDir() {
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = std::filesystem::temp_directory_path() / ("prb-test-" + std::to_string(rd()));
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
    std::error_code ec;
    // Gives the owner full rights on the top folder again, so a test that took them away does not
    // stop remove_all; both calls take an error_code, so the destructor never throws.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

// Returns the bytes unchanged; binary mode keeps "\r\n" as written.
std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::filesystem::path& p, const std::string& content) {
    // Truncates any earlier content; binary mode writes "\r\n" line ends exactly as given.
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << content;
}

}  // namespace prb::test

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace prb::test {

// The parent folders are made first because sqlite3_open creates a missing file but not its
// folders. ASSERT_EQ here returns from execSql only, not from the calling test.
void execSql(const std::filesystem::path& file, const std::vector<std::string>& statements) {
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.string().c_str(), &db), SQLITE_OK) << file;
    for (const auto& sql : statements) {
        char* err = nullptr;
        const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
        // The message is copied before sqlite3_free releases it.
        const std::string message = err ? err : "";
        sqlite3_free(err);
        EXPECT_EQ(rc, SQLITE_OK) << sql << ": " << message;
        // Stops at the first failing statement; the statements before it run without an explicit
        // transaction, so they stay applied.
        if (rc != SQLITE_OK) break;
    }
    sqlite3_close(db);
}

// Opens read-only, so a query cannot change the fixture. A failed open gives the single line
// "<open>", a failed prepare gives "<error> " plus SQLite's message, and a step error ends the
// rows early. Rows (3,'Staklo') and (7,NULL) come out as "3|Staklo" and "7|NULL".
std::vector<std::string> queryLines(const std::filesystem::path& file, const std::string& sql) {
    std::vector<std::string> out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // sqlite3_open_v2 can hand back a handle even when it fails, so it is closed here too.
        sqlite3_close(db);
        return {"<open>"};
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        out.push_back(std::string("<error> ") + sqlite3_errmsg(db));
    } else {
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::string line;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                if (i) line += "|";
                const unsigned char* t = sqlite3_column_text(st, i);
                line += t ? reinterpret_cast<const char*>(t) : "NULL";
            }
            out.push_back(line);
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

// "<error>" covers a failed open, a failed prepare and a query without rows alike; only the first
// cell of the first row is read.
std::string queryScalar(const std::filesystem::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    std::string out = "<error>";
    if (sqlite3_open_v2(file.string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
            const unsigned char* t = sqlite3_column_text(st, 0);
            out = t ? reinterpret_cast<const char*>(t) : "NULL";
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}

}  // namespace prb::test

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

extern char** environ;

namespace prb::test {

ProgramResult runProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::filesystem::path& scratch) {
    const std::string outPath = (scratch / "stdout.txt").string();
    const std::string errPath = (scratch / "stderr.txt").string();
    std::vector<std::string> argvStore{program};
    argvStore.insert(argvStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argvStore keeps the strings alive while posix_spawn reads argv; the list ends in nullptr as
    // exec requires, with the program itself as argv[0].
    for (auto& a : argvStore) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    // posix_spawn takes the path as given, without a PATH search, so program must name the file.
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);

    ProgramResult result;
    if (spawned != 0) {
        // The result keeps status -1 and empty outputs after this failure.
        ADD_FAILURE() << "cannot start " << program;
        return result;
    }
    int status = 0;
    // Retries only when a signal interrupts the wait.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal gets -1 rather than an exit code.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = readFile(outPath);
    result.err = readFile(errPath);
    return result;
}

}  // namespace prb::test

namespace prb::test {

// Climbs at most three folders up from PRB_SOURCE_DIR, stopping at the root. From /a/b/repo it
// tries /a/b/shared/fixtures/jet, then /a/shared/fixtures/jet, then /shared/fixtures/jet.
std::optional<std::filesystem::path> jetFixtures() {
    namespace fs = std::filesystem;
    fs::path dir = fs::path(PRB_SOURCE_DIR).lexically_normal();
    for (int up = 0; up < 3 && dir.has_parent_path() && dir != dir.parent_path(); ++up) {
        dir = dir.parent_path();
        std::error_code ec;
        const fs::path candidate = dir / "shared" / "fixtures" / "jet";
        // With the error_code, an unreadable candidate counts as absent instead of throwing.
        if (fs::is_directory(candidate, ec)) return candidate;
    }
    return std::nullopt;
}

}  // namespace prb::test

namespace prb::test {

bool odbcDriverRegistered(const std::string& wanted) {
    SQLHENV env = SQL_NULL_HANDLE;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) return false;
    // The ODBC version is set on the environment before SQLDrivers is called on it.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    bool found = false;
    SQLCHAR name[256];
    SQLCHAR attrs[1024];
    SQLSMALLINT nameLength = 0, attrsLength = 0;
    // Walks the whole driver list from SQL_FETCH_FIRST until a call no longer succeeds, as at the
    // list's end; names are compared in full, with no prefix match.
    for (SQLUSMALLINT dir = SQL_FETCH_FIRST;
         SQL_SUCCEEDED(SQLDrivers(env, dir, name, sizeof name, &nameLength, attrs, sizeof attrs, &attrsLength));
         dir = SQL_FETCH_NEXT)
        if (wanted == reinterpret_cast<const char*>(name)) found = true;
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return found;
}

}  // namespace prb::test

namespace prb::test {

std::string decimalPoint() {
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // The name is copied because the next setlocale call may overwrite the string it points to.
    const std::string saved = old ? old : "C";
    std::string dp = ".";
    // An empty name takes the locale from the environment; if that fails, or it has no decimal
    // point, "." is returned.
    if (std::setlocale(LC_NUMERIC, "")) {
        const std::lconv* lc = std::localeconv();
        if (lc && lc->decimal_point && lc->decimal_point[0]) dp = lc->decimal_point;
    }
    std::setlocale(LC_NUMERIC, saved.c_str());
    return dp;
}

}  // namespace prb::test
