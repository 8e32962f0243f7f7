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
//   sqlite3 - the command-line tool: ATTACH + INSERT ... ON CONFLICT DO UPDATE;
//   floor   - the least this design can do: the same upsert fed by a bare
//             virtual table that hands over each value of a statement on a
//             second connection to the source (texts without a copy), with
//             no checks, no progress and no rules; it is what the default
//             would cost if the program added nothing ("floor x" against the
//             tool, "default/floor x" what the program adds).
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

// ---- floor: an upsert fed by a bare virtual table over a second connection ----

struct FloorTable {
    sqlite3_vtab base{};
};
struct FloorCursor {
    sqlite3_vtab_cursor base{};
    sqlite3_stmt* rows = nullptr;
    bool eof = true;
    sqlite3_int64 row = 0;
};
sqlite3_stmt* gFloorRows = nullptr;  // the source statement of the running copy

int floorConnect(sqlite3* db, void*, int, const char* const*, sqlite3_vtab** out, char**) {
    const int rc = sqlite3_declare_vtab(db, "CREATE TABLE x(c0, c1, c2, c3, c4)");
    if (rc != SQLITE_OK) return rc;
    *out = &(new FloorTable)->base;
    return SQLITE_OK;
}
int floorDisconnect(sqlite3_vtab* t) {
    delete reinterpret_cast<FloorTable*>(t);
    return SQLITE_OK;
}
int floorBestIndex(sqlite3_vtab*, sqlite3_index_info* info) {
    info->estimatedCost = 1e6;
    return SQLITE_OK;
}
int floorOpen(sqlite3_vtab*, sqlite3_vtab_cursor** out) {
    *out = &(new FloorCursor)->base;
    return SQLITE_OK;
}
int floorClose(sqlite3_vtab_cursor* c) {
    delete reinterpret_cast<FloorCursor*>(c);
    return SQLITE_OK;
}
int floorStep(FloorCursor* c) {
    const int rc = sqlite3_step(c->rows);
    c->eof = rc != SQLITE_ROW;
    ++c->row;
    return rc == SQLITE_ROW || rc == SQLITE_DONE ? SQLITE_OK : rc;
}
int floorFilter(sqlite3_vtab_cursor* base, int, const char*, int, sqlite3_value**) {
    auto* c = reinterpret_cast<FloorCursor*>(base);
    c->rows = gFloorRows;
    sqlite3_reset(c->rows);
    c->row = 0;
    return floorStep(c);
}
int floorNext(sqlite3_vtab_cursor* c) { return floorStep(reinterpret_cast<FloorCursor*>(c)); }
int floorEof(sqlite3_vtab_cursor* c) { return reinterpret_cast<FloorCursor*>(c)->eof; }
int floorColumn(sqlite3_vtab_cursor* base, sqlite3_context* ctx, int i) {
    sqlite3_stmt* rows = reinterpret_cast<FloorCursor*>(base)->rows;
    switch (sqlite3_column_type(rows, i)) {
    case SQLITE_INTEGER: sqlite3_result_int64(ctx, sqlite3_column_int64(rows, i)); break;
    case SQLITE_FLOAT: sqlite3_result_double(ctx, sqlite3_column_double(rows, i)); break;
    case SQLITE_TEXT:
        sqlite3_result_text(ctx, reinterpret_cast<const char*>(sqlite3_column_text(rows, i)),
                            sqlite3_column_bytes(rows, i), SQLITE_STATIC);
        break;
    case SQLITE_BLOB:
        sqlite3_result_blob(ctx, sqlite3_column_blob(rows, i), sqlite3_column_bytes(rows, i), SQLITE_STATIC);
        break;
    default: sqlite3_result_null(ctx);
    }
    return SQLITE_OK;
}
int floorRowid(sqlite3_vtab_cursor* c, sqlite3_int64* out) {
    *out = reinterpret_cast<FloorCursor*>(c)->row;
    return SQLITE_OK;
}

// Eponymous only (no xCreate): "floor_rows" needs no statement to exist.
sqlite3_module floorModule() {
    sqlite3_module m{};
    m.xConnect = floorConnect;
    m.xBestIndex = floorBestIndex;
    m.xDisconnect = floorDisconnect;
    m.xOpen = floorOpen;
    m.xClose = floorClose;
    m.xFilter = floorFilter;
    m.xNext = floorNext;
    m.xEof = floorEof;
    m.xColumn = floorColumn;
    m.xRowid = floorRowid;
    return m;
}
const sqlite3_module kFloorModule = floorModule();

sqlite3* openFloorConnection(const fs::path& file) {
    sqlite3* db = nullptr;
    check(sqlite3_open_v2(file.string().c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr), db,
          "open");
    check(sqlite3_exec(db, "PRAGMA cache_size = -2000", nullptr, nullptr, nullptr), db, "cache size");
    return db;
}

double floorChild(const fs::path& source, const fs::path& destination) {
    sqlite3* src = openFloorConnection(source);
    sqlite3* dst = openFloorConnection(destination);
    check(sqlite3_create_module(dst, "floor_rows", &kFloorModule, nullptr), dst, "module");
    const auto start = std::chrono::steady_clock::now();
    check(sqlite3_exec(dst, "BEGIN", nullptr, nullptr, nullptr), dst, "begin");
    check(sqlite3_exec(src, "BEGIN", nullptr, nullptr, nullptr), src, "begin");
    check(sqlite3_prepare_v2(src, "SELECT ID, Sifra, Naziv, Cijena, Kolicina FROM tblBench", -1, &gFloorRows, nullptr),
          src, "source");
    check(sqlite3_exec(dst,
                       "INSERT INTO main.tblBench (ID, Sifra, Naziv, Cijena, Kolicina, SysKorisnik) "
                       "SELECT c0, c1, c2, c3, c4, 5 FROM floor_rows WHERE true "
                       "ON CONFLICT(ID) DO UPDATE SET Sifra = excluded.Sifra, Naziv = excluded.Naziv, "
                       "Cijena = excluded.Cijena, Kolicina = excluded.Kolicina, SysKorisnik = excluded.SysKorisnik",
                       nullptr, nullptr, nullptr),
          dst, "upsert");
    sqlite3_finalize(gFloorRows);
    check(sqlite3_exec(dst, "COMMIT", nullptr, nullptr, nullptr), dst, "commit");
    check(sqlite3_exec(src, "COMMIT", nullptr, nullptr, nullptr), src, "commit");
    const double seconds = secondsSince(start);
    sqlite3_close(src);
    sqlite3_close(dst);
    return seconds;
}

ChildResult runFloor(const fs::path& source, const fs::path& destination) {
    return runInChild([&] { return floorChild(source, destination); }, "floor copy");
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
    std::printf("%10s %12s %13s %10s %10s %10s %7s %7s %8s %16s %14s %13s %s\n", "rows", "default s", "row-by-row s",
                "sqlite3 s", "floor s", "default x", "rows x", "cpu x", "floor x", "default/floor x", "default maxKB",
                "sqlite3 maxKB", "same rows");
    for (long n : sizes) {
        const fs::path src = dir / "source.db", dst = dir / "destination.db";
        makeKeyedTableDatabases(src, dst, n);
        std::vector<double> blockSeconds, rowSeconds, toolSeconds, floorSeconds, blockCpu, toolCpu;
        long engineKb = 0, toolKb = 0;
        bool same = true;
        // Median of five, each on fresh copies of the same files; every run's
        // rows are compared with the tool's.
        for (int run = 0; run < kRuns; ++run) {
            const fs::path s1 = dir / "s1.db", d1 = dir / "d1.db", s2 = dir / "s2.db", d2 = dir / "d2.db",
                           s3 = dir / "s3.db", d3 = dir / "d3.db", s4 = dir / "s4.db", d4 = dir / "d4.db";
            for (const auto& [from, to] :
                 {std::pair{src, s1}, std::pair{dst, d1}, std::pair{src, s2}, std::pair{dst, d2}, std::pair{src, s3},
                  std::pair{dst, d3}, std::pair{src, s4}, std::pair{dst, d4}})
                fs::copy_file(from, to, fs::copy_options::overwrite_existing);
            const ChildResult blocks = runEngine(dir, s1, d1, false);
            const ChildResult rows = runEngine(dir, s3, d3, true);
            const ChildResult tool = runSqliteTool(s2, d2);
            const ChildResult floor = runFloor(s4, d4);
            blockSeconds.push_back(blocks.seconds);
            rowSeconds.push_back(rows.seconds);
            toolSeconds.push_back(tool.seconds);
            floorSeconds.push_back(floor.seconds);
            blockCpu.push_back(blocks.cpuSeconds);
            toolCpu.push_back(tool.cpuSeconds);
            engineKb = std::max(engineKb, blocks.maxRssKb);
            toolKb = std::max(toolKb, tool.maxRssKb);
            same = same && keyedTableDifferences(d1, d2) == 0 && keyedTableDifferences(d3, d2) == 0 &&
                   keyedTableDifferences(d4, d2) == 0;
        }
        for (auto* v : {&blockSeconds, &rowSeconds, &toolSeconds, &floorSeconds, &blockCpu, &toolCpu})
            std::sort(v->begin(), v->end());
        const double blockMedian = blockSeconds[kRuns / 2], rowMedian = rowSeconds[kRuns / 2],
                     toolMedian = toolSeconds[kRuns / 2], floorMedian = floorSeconds[kRuns / 2];
        std::printf("%10ld %12.3f %13.3f %10.3f %10.3f %10.2f %7.2f %7.2f %8.2f %16.2f %14ld %13ld %s\n", n,
                    blockMedian, rowMedian, toolMedian, floorMedian, blockMedian / toolMedian, rowMedian / toolMedian,
                    blockCpu[kRuns / 2] / toolCpu[kRuns / 2], floorMedian / toolMedian, blockMedian / floorMedian,
                    engineKb, toolKb, same ? "yes" : "NO");
        std::fflush(stdout);
        if (!same) worst = 1;
    }
    fs::remove_all(dir);
    return worst;
}
