// Transfer benchmark.
//
// For each size N (default 100000 and 1000000): a source table of N rows and a
// destination holding every second of them with other values; one fixed field.
// The same change is made twice, on two copies of the same files:
//   engine  - FunPrebaciTablicu (key lookup, update or add, field by field),
//             in one transaction per connection as a run does;
//   sqlite3 - the command-line tool: ATTACH + INSERT ... ON CONFLICT DO UPDATE.
// Both run in child processes, so each one's peak memory is its own. Each is
// run five times on fresh copies and the medians are compared; every run's
// resulting tables must hold the same rows.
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

#include "engine/table_transfer.h"

namespace fs = std::filesystem;
using namespace prb;

using namespace prb::bench;

namespace {

// Child: the table transfer as a run does it.
double engineChild(const fs::path& dir, const fs::path& source, const fs::path& destination) {
    TableArgs args;
    args.Progress = true;
    args.Tablica = "tblBench";
    args.Update = true;
    args.AddNew = true;
    args.KeyFields = "ID";
    args.KeyTypes = "Lng";
    args.Fields = "SysKorisnik";
    args.Types = "Lng";
    args.Values = "5";
    args.SamoJednom = true;
    return timedTransfer(dir, fs::path(PRB_PROGRAM_DIR), source, destination, "", args);
}

ChildResult runEngine(const fs::path& dir, const fs::path& source, const fs::path& destination) {
    return runInChild([&] { return engineChild(dir, source, destination); }, "engine transfer");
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
    std::printf("%10s %16s %16s %8s %14s %14s %s\n", "rows", "engine s (med)", "sqlite3 s (med)", "ratio",
                "engine maxKB", "sqlite3 maxKB", "same rows");
    for (long n : sizes) {
        const fs::path src = dir / "source.db", dst = dir / "destination.db";
        makeKeyedTableDatabases(src, dst, n);
        std::vector<double> engineSeconds, toolSeconds;
        long engineKb = 0, toolKb = 0;
        bool same = true;
        // Median of five, each on fresh copies of the same files; every run's
        // rows are compared with the tool's.
        for (int run = 0; run < kRuns; ++run) {
            const fs::path s1 = dir / "s1.db", d1 = dir / "d1.db", s2 = dir / "s2.db", d2 = dir / "d2.db";
            for (const auto& [from, to] : {std::pair{src, s1}, std::pair{dst, d1}, std::pair{src, s2}, std::pair{dst, d2}})
                fs::copy_file(from, to, fs::copy_options::overwrite_existing);
            const ChildResult engine = runEngine(dir, s1, d1);
            const ChildResult tool = runSqliteTool(s2, d2);
            engineSeconds.push_back(engine.seconds);
            toolSeconds.push_back(tool.seconds);
            engineKb = std::max(engineKb, engine.maxRssKb);
            toolKb = std::max(toolKb, tool.maxRssKb);
            same = same && keyedTableDifferences(d1, d2) == 0;
        }
        std::sort(engineSeconds.begin(), engineSeconds.end());
        std::sort(toolSeconds.begin(), toolSeconds.end());
        const double engineMedian = engineSeconds[kRuns / 2], toolMedian = toolSeconds[kRuns / 2];
        std::printf("%10ld %16.3f %16.3f %8.2f %14ld %14ld %s\n", n, engineMedian, toolMedian,
                    engineMedian / toolMedian, engineKb, toolKb, same ? "yes" : "NO");
        std::fflush(stdout);
        if (!same) worst = 1;
    }
    fs::remove_all(dir);
    return worst;
}
