// Transfer benchmark.
//
// For each size N (default 100000 and 1000000): a source table of N rows and a
// destination holding every second of them with other values; one fixed field.
// The same change is made three times, on copies of the same files:
//   default - FunPrebaciTablicu as a run does it (on this embedded
//             destination: the table in one statement of the database), in
//             one transaction per connection;
//   rows    - the same, each row looked up and written on its own
//             (PRB_ROW_BY_ROW=1, the reference path);
//   sqlite3 - the command-line tool: ATTACH + INSERT ... ON CONFLICT DO UPDATE.
// Each runs in a child process, so its peak memory is its own. Each is
// run five times on fresh copies and the medians are compared; every run's
// resulting tables must hold the same rows. "cpu x" compares the processor
// seconds of the default's and the tool's processes (start and end
// included), which other work on the machine moves less than the seconds.
//
// Usage: bench_transfer [N ...]
#include <sqlite3.h>

#include "bench_common.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "engine/transfer/table_transfer.h"

namespace fs = std::filesystem;
using namespace prb;

using namespace prb::bench;

namespace {

// Child: the table transfer as a run does it; rowByRow: each row looked up and
// written on its own (the reference path).
double engineChild(const fs::path& dir, const fs::path& source, const fs::path& destination, bool rowByRow) {
    if (rowByRow) setenv("PRB_ROW_BY_ROW", "1", 1);
    TableArgs args = keyedTableArgs();
    return timedTransfer(dir, fs::path(PRB_PROGRAM_DIR), source, destination, "", args);
}

ChildResult runEngine(const fs::path& dir, const fs::path& source, const fs::path& destination, bool rowByRow) {
    return runInChild([&] { return engineChild(dir, source, destination, rowByRow); }, "engine transfer");
}

ChildResult runSqliteTool(const fs::path& source, const fs::path& destination) {
    return bench::runSqliteTool(destination, "ATTACH '" + source.string() +
                            "' AS s; BEGIN; INSERT INTO main.tblBench (ID, Sifra, Naziv, Cijena, Kolicina, SysKorisnik) "
                            "SELECT ID, Sifra, Naziv, Cijena, Kolicina, 5 FROM s.tblBench WHERE true "
                            "ON CONFLICT(ID) DO UPDATE SET Sifra = excluded.Sifra, Naziv = excluded.Naziv, "
                            "Cijena = excluded.Cijena, Kolicina = excluded.Kolicina, SysKorisnik = excluded.SysKorisnik;"
                            " COMMIT;");
}


}  // namespace

int main(int argc, char** argv) {
    std::vector<long> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atol(argv[i]));
    if (sizes.empty()) sizes = {100000, 1000000};

    fs::path dir = fs::temp_directory_path() / ("prb-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    int worst = 0;
    constexpr int kRuns = 5;
    std::printf("%10s %14s %14s %14s %10s %8s %10s %14s %12s %s\n", "rows", "default s", "row-by-row s", "sqlite3 s",
                "default x", "rows x", "cpu x", "default maxKB", "sqlite3 maxKB", "same rows");
    for (long n : sizes) {
        const fs::path src = dir / "source.db", dst = dir / "destination.db";
        makeKeyedTableDatabases(src, dst, n);
        std::vector<double> blockSeconds, rowSeconds, toolSeconds, blockCpu, toolCpu;
        long engineKb = 0, toolKb = 0;
        bool same = true;
        // Median of five, each on fresh copies of the same files; every run's
        // rows are compared with the tool's.
        for (int run = 0; run < kRuns; ++run) {
            const fs::path s1 = dir / "s1.db", d1 = dir / "d1.db", s2 = dir / "s2.db", d2 = dir / "d2.db",
                           s3 = dir / "s3.db", d3 = dir / "d3.db";
            for (const auto& [from, to] : {std::pair{src, s1}, std::pair{dst, d1}, std::pair{src, s2},
                                           std::pair{dst, d2}, std::pair{src, s3}, std::pair{dst, d3}})
                fs::copy_file(from, to, fs::copy_options::overwrite_existing);
            const ChildResult blocks = runEngine(dir, s1, d1, false);
            const ChildResult rows = runEngine(dir, s3, d3, true);
            const ChildResult tool = runSqliteTool(s2, d2);
            blockSeconds.push_back(blocks.seconds);
            rowSeconds.push_back(rows.seconds);
            toolSeconds.push_back(tool.seconds);
            blockCpu.push_back(blocks.cpuSeconds);
            toolCpu.push_back(tool.cpuSeconds);
            engineKb = std::max(engineKb, blocks.maxRssKb);
            toolKb = std::max(toolKb, tool.maxRssKb);
            same = same && keyedTableDifferences(d1, d2) == 0 && keyedTableDifferences(d3, d2) == 0;
        }
        for (auto* v : {&blockSeconds, &rowSeconds, &toolSeconds, &blockCpu, &toolCpu}) std::sort(v->begin(), v->end());
        const double blockMedian = blockSeconds[kRuns / 2], rowMedian = rowSeconds[kRuns / 2],
                     toolMedian = toolSeconds[kRuns / 2];
        std::printf("%10ld %14.3f %14.3f %14.3f %10.2f %8.2f %10.2f %14ld %12ld %s\n", n, blockMedian, rowMedian,
                    toolMedian, blockMedian / toolMedian, rowMedian / toolMedian,
                    blockCpu[kRuns / 2] / toolCpu[kRuns / 2], engineKb, toolKb, same ? "yes" : "NO");
        std::fflush(stdout);
        if (!same) worst = 1;
    }
    fs::remove_all(dir);
    return worst;
}
