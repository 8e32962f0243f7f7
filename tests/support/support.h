// Shared helpers of the test suites.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "platform/host.h"
#include "platform/language.h"
#include <string>
#include <vector>

namespace prb::test {

// A fresh empty folder under the system's temporary folder, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

std::string readFile(const std::filesystem::path& p);
void writeFile(const std::filesystem::path& p, const std::string& content);

// The decimal separator the programs take from the environment (what
// `locale decimal_point` gives), for numbers written on their command lines.
std::string decimalPoint();

// Sets or clears an environment variable for one test and puts it back.
class EnvironmentVariable {
public:
    EnvironmentVariable(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) setenv(name, value->c_str(), 1);
        else unsetenv(name);
    }
    ~EnvironmentVariable() {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }
    EnvironmentVariable(const EnvironmentVariable&) = delete;
    EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// The run's language for a test's scope, then Croatian again.
struct ScopedRunLanguage {
    explicit ScopedRunLanguage(bool english) { setEnglishRun(english); }
    ~ScopedRunLanguage() { setEnglishRun(false); }
    ScopedRunLanguage(const ScopedRunLanguage&) = delete;
    ScopedRunLanguage& operator=(const ScopedRunLanguage&) = delete;
};

}  // namespace prb::test

namespace prb::test {

// Runs statements on a database file, created when missing, outside the
// provider (fixtures); a failing statement fails the test.
void execSql(const std::filesystem::path& file, const std::vector<std::string>& statements);
// Rows of a query as "a|b|c" lines ("NULL" for Null), in the query's order.
std::vector<std::string> queryLines(const std::filesystem::path& file, const std::string& sql);
// First cell of the first row: "NULL" for Null, "<error>" when there is none.
std::string queryScalar(const std::filesystem::path& file, const std::string& sql);

}  // namespace prb::test

namespace prb::test {

struct ProgramResult {
    int status = -1;  // exit status; -1 when the program did not exit normally
    std::string out;
    std::string err;
};

// Runs a program with an argument vector of its own (no shell), standard
// input from /dev/null and its output caught in files under scratch.
ProgramResult runProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::filesystem::path& scratch);

}  // namespace prb::test

namespace prb::test {

// A host whose clock moves on by itself, so pauses end at once.
class FastHost : public RecordingHost {
public:
    double monotonicSeconds() const override { return clock_ += 0.25; }

private:
    mutable double clock_ = 0;
};

}  // namespace prb::test

namespace prb::test {

// The public Jet test files kept beside the repository (../shared/fixtures/jet
// from its root; a worktree may sit one folder deeper), or nothing: tests
// that need them skip, saying why.
std::optional<std::filesystem::path> jetFixtures();
inline constexpr const char* kNoJetFixtures = "the Jet test files (../shared/fixtures/jet) are not beside the repository";

}  // namespace prb::test

namespace prb::test {

// Whether the ODBC driver manager knows a driver of that name (the SQLite
// one, "SQLite3", comes with Debian's libsqliteodbc).
bool odbcDriverRegistered(const std::string& name);

}  // namespace prb::test
