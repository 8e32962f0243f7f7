// Jet reading benchmark.
//
// Converts every file of the public Jet corpus once with the terminal
// program's import-jet (each run a child process, which starts the watched
// reader in turn), then, for the files with the most rows, the best of three
// runs: rows, seconds, rows per second and peak memory (the largest of the
// program and its reader). The reader streams a table page by page, so the
// peak should stay flat as the rows grow.
//
// Usage: bench_jet [CORPUS_DIR [FILES]]   (default: the corpus the tests
// extract into the build folder, the 5 files with the most rows)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_common.h"

namespace fs = std::filesystem;

namespace {

struct Run {
    double seconds = 0;
    long maxRssKb = 0;
    long rows = -1;  // as the program reports them; -1 when it refused the file
};

Run importJet(const fs::path& cli, const fs::path& file, const fs::path& out, const fs::path& log) {
    fs::remove(out);
    fs::remove(log);
    const prb::bench::ProgramRun run = prb::bench::runMeasured({cli.string(), "import-jet", file.string(), out.string()}, log);
    Run r;
    r.seconds = run.seconds;
    r.maxRssKb = run.maxRssKb;
    if (run.status == 0) {
        // The last line: "OUT: N tables, M rows".
        std::ifstream in(log);
        std::string line, last;
        while (std::getline(in, line))
            if (line.find(" tables, ") != std::string::npos) last = line;
        const auto comma = last.rfind(", ");
        if (comma != std::string::npos) r.rows = std::atol(last.c_str() + comma + 2);
    }
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path corpus = argc > 1 ? fs::path(argv[1]) : fs::path(PRB_JET_CORPUS_DIR);
    const std::size_t top = argc > 2 ? static_cast<std::size_t>(std::atol(argv[2])) : 5;
    std::ifstream manifest(corpus / "MANIFEST.txt");
    if (!manifest) {
        std::cerr << "No corpus at " << corpus
                  << " (run the tests once: ctest -R jet_corpus_extract, or name the folder)\n";
        return 2;
    }
    const fs::path cli = fs::path(PRB_PROGRAM_DIR) / "prebacivanje-cli";
    const fs::path work = fs::temp_directory_path() / ("prb_bench_jet_" + std::to_string(getpid()));
    fs::create_directories(work);

    struct File {
        std::string path;
        long rows;
    };
    std::vector<File> files;
    std::string line;
    int refused = 0;
    while (std::getline(manifest, line)) {
        std::istringstream fields(line);
        std::string hash, path;
        if (!(fields >> hash >> path)) continue;
        const Run r = importJet(cli, corpus / path, work / "out.db", work / "log.txt");
        if (r.rows < 0) ++refused;
        else files.push_back({path, r.rows});
    }
    std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.rows > b.rows; });
    std::printf("%zu files read, %d refused\n\n", files.size(), refused);
    std::printf("%8s  %8s  %12s  %9s  %s\n", "rows", "seconds", "rows/second", "peak MB", "file");
    for (std::size_t i = 0; i < files.size() && i < top; ++i) {
        Run best;
        for (int k = 0; k < 3; ++k) {
            const Run r = importJet(cli, corpus / files[i].path, work / "out.db", work / "log.txt");
            if (k == 0 || r.seconds < best.seconds) best.seconds = r.seconds;
            best.maxRssKb = std::max(best.maxRssKb, r.maxRssKb);
        }
        std::printf("%8ld  %8.3f  %12.0f  %9.1f  %s\n", files[i].rows, best.seconds,
                    static_cast<double>(files[i].rows) / best.seconds, best.maxRssKb / 1024.0, files[i].path.c_str());
    }
    fs::remove_all(work);
    return 0;
}
