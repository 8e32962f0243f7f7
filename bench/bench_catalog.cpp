// Whole-catalog memory benchmark.
//
// For each size N (default 25000 and 100000): the demo databases with N
// materials, and one run of the terminal program over every catalog table,
// interactive, with the rules at work as scripts/run-demo.sh runs them
// (colour components, material version, agent users, the compositions'
// retry, the transfer log). Each run is a child process; its peak memory and
// time are printed, and each size's peak against the first size's.
//
// Usage: bench_catalog [N ...]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "bench_common.h"


namespace fs = std::filesystem;

namespace {

struct Run {
    double seconds = 0;
    long maxRssKb = 0;
};

Run runProgram(const std::vector<std::string>& args, const fs::path& output) {
    const prb::bench::ProgramRun run = prb::bench::runMeasured(args, output);
    if (run.status != 0) {
        std::cerr << args[0] << " failed (status " << run.status << "), see " << output << "\n";
        std::exit(3);
    }
    return {run.seconds, run.maxRssKb};
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<long> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atol(argv[i]));
    if (sizes.empty()) sizes = {25000, 100000};

    const fs::path binDir = PRB_PROGRAM_DIR;
    const fs::path root = fs::temp_directory_path() / ("prb_bench_catalog_" + std::to_string(getpid()));
    long firstKb = 0;
    for (long n : sizes) {
        const fs::path home = root / std::to_string(n);
        fs::create_directories(home / "Data");
        fs::copy_file(binDir / "prebacivanje.ini", home / "prebacivanje.ini", fs::copy_options::overwrite_existing);
        // The demo is written by the program too: a child's peak counts what it
        // inherited, so this process stays small.
        const std::string cli = (binDir / "prebacivanje-cli").string();
        runProgram({cli, "demo", "--force", "--materials", std::to_string(n), (home / "Data").string()},
                   home / "demo.txt");

        const Run r = runProgram(
            {cli, "--home", home.string(), "--all", "--user", "1", "--set",
             "tblKorisnikOvlasti:Where=$ZAS$", "--set", "tblKorisnikDefaulti:Where=$ZAS$", "--set",
             "tblMaterijal:Where=IDMaterijal NOT LIKE 'R%' AND IDMaterijal NOT IN (SELECT SifraZ FROM "
             "tblMaterijalSastavnica)",
             "--material-version", "--color-materials", "--partner", "10001", "--factor", "1.1", "--log"},
            home / "run.txt");
        if (firstKb == 0) firstKb = r.maxRssKb;
        std::printf("materials %8ld  peak %7.1f MB  %6.2f s  peak / first size %.2f\n", n, r.maxRssKb / 1024.0,
                    r.seconds, static_cast<double>(r.maxRssKb) / static_cast<double>(firstKb));
    }
    fs::remove_all(root);
    return 0;
}
