// What the benchmarks share: measuring a piece of work in a child process
// (time and peak memory of that process alone) and running the sqlite3 tool.
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/transfer/table_transfer.h"

namespace prb::bench {

struct ChildResult {
    double seconds = 0;
    long maxRssKb = 0;
    // Processor seconds (user and system) of the whole child, its start and
    // end included: less moved by other work on the machine than seconds.
    double cpuSeconds = 0;
};

// A program run in a child process: its exit status (-1 when it did not exit
// normally), seconds and peak memory.
struct ProgramRun {
    int status = -1;
    double seconds = 0;
    long maxRssKb = 0;
    double cpuSeconds = 0;  // user and system
};

// Runs args (args[0] a path, or a name looked up on PATH) in a child, its
// standard output and error appended to output (left as they are when output
// is empty), and waits for it.
ProgramRun runMeasured(const std::vector<std::string>& args, const std::filesystem::path& output = {});

// Stops the benchmark when a fixture statement fails.
void check(int rc, sqlite3* db, const char* what);

double secondsSince(std::chrono::steady_clock::time_point start);

// Runs work in a forked child. work returns its own measured seconds, or a
// negative number when it failed; the child's peak memory is read from the
// kernel. A failure stops the benchmark with the label named.
ChildResult runInChild(const std::function<double()>& work, const std::string& label);

// The table transfer as a run does it, loaded like the window (user 1) in the
// given run mode, in one transaction on each database: its seconds, or -1 when
// it failed (the messages go to standard error). args names the table, its key
// and fixed fields; the connections are filled in here.
double timedTransfer(const std::filesystem::path& programDir, const std::filesystem::path& settingsDir,
                     const std::filesystem::path& source, const std::filesystem::path& destination,
                     const std::string& podtip, TableArgs args);

// The keyed table of the table benchmarks, tblBench: the source holds IDs 1..n,
// the destination every even ID with other values, so a transfer updates half
// of the rows and adds the other half.
void makeKeyedTableDatabases(const std::filesystem::path& source, const std::filesystem::path& destination,
                             long n);

// The keyed table's transfer as the benchmarks run it: key ID, update and
// add, SysKorisnik fixed to 5, with progress; no connections yet.
TableArgs keyedTableArgs();

// Rows of tblBench that differ between two databases, compared value by value
// (type and content), plus the difference of their row counts: 0 when equal.
long keyedTableDifferences(const std::filesystem::path& a, const std::filesystem::path& b);

// Runs `sqlite3 -bail <destination> <sql>` and measures it.
ChildResult runSqliteTool(const std::filesystem::path& destination, const std::string& sql);

}  // namespace prb::bench
