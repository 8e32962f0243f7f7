// Material benchmark.
//
// For each size N (default 100000): a source of N materials, each with one row
// in each of the seven dependent tables, and a destination holding every
// second material and its dependent rows with other values. The catalog row
// of tblMaterijal (key IDMaterijal, fixed SysKorisnik) is transferred three
// times, on copies of the same files:
//   interactive - FunPrebaciTablicu with Podtip empty: each material's
//                 dependent tables right after the material;
//   unattended  - the same with Podtip set: the materials marked, then every
//                 dependent table at once for the marked materials;
//   sqlite3     - for reference, the sqlite3 command-line tool: ATTACH and one
//                 INSERT ... ON CONFLICT DO UPDATE per table;
//   same work   - the tool again, doing what the unattended mode's own
//                 statements do: the materials marked on the source and
//                 upserted, then for each dependent table the destination's
//                 rows of marked materials deleted (DELETE ... rowid IN a join
//                 with the marked materials, as the run's statement reads on
//                 this database) and the source's rows of marked materials
//                 inserted (SELECT T.* ... INNER JOIN ... Prebacen). The
//                 unattended mode is also compared with it ("unatt/same x"):
//                 deleting and writing again is more work than an upsert.
// The engine runs in one transaction per connection as a run does. Each run is
// a child process, so each one's peak memory is its own. Each is run five
// times on fresh copies and the medians are compared; every run's resulting
// destinations must hold the same rows as the tool's (the mark Prebacen
// aside, which the unattended mode sets). The "cpu x" columns compare the
// processes' processor seconds (start and end included), which other work
// on the machine moves less than the seconds.
//
// Usage: bench_materials [N ...]
#include <sqlite3.h>

#include "bench_common.h"

#include <algorithm>
#include <array>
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

struct Table {
    const char* name;
    std::vector<const char*> columns;  // after IDMaterijal
    const char* ddl;                   // the columns after the key, declared
};

const Table kMaterial = {"tblMaterijal",
                         {"Naziv", "Cijena", "IDPartner", "SysKorisnik", "VerzijaZ", "Prebacen", "JedMjere",
                          "DatumPromjene"},
                         "Naziv VARCHAR(80), Cijena DOUBLE, IDPartner INTEGER, SysKorisnik INTEGER, VerzijaZ SMALLINT, "
                         "Prebacen BOOLEAN, JedMjere VARCHAR(10), DatumPromjene DATETIME"};

const std::array<Table, 7> kDependents = {{
    {"tblIspune", {"Debljina", "Vrsta", "Opis"}, "Debljina DOUBLE, Vrsta VARCHAR(50), Opis VARCHAR(80)"},
    {"tblKlupcice", {"Dubina", "Materijal", "Zavrsetak"}, "Dubina DOUBLE, Materijal VARCHAR(50), Zavrsetak BOOLEAN"},
    {"tblZaluzine", {"Lamela", "Motor", "Sirina"}, "Lamela VARCHAR(50), Motor BOOLEAN, Sirina DOUBLE"},
    {"tblLakovi", {"Nijansa", "Sjaj", "Cijena"}, "Nijansa VARCHAR(50), Sjaj SMALLINT, Cijena DOUBLE"},
    {"tblOpsav", {"Sirina", "Savijanja", "Opis"}, "Sirina DOUBLE, Savijanja SMALLINT, Opis VARCHAR(80)"},
    {"tblMaterijalUsluga", {"Usluga", "Sati", "Cijena"}, "Usluga VARCHAR(50), Sati DOUBLE, Cijena DOUBLE"},
    {"tblMaterijalOstalo", {"Napomena", "Kolicina", "Datum"}, "Napomena VARCHAR(255), Kolicina DOUBLE, Datum DATETIME"},
}};

std::vector<const Table*> allTables() {
    std::vector<const Table*> out{&kMaterial};
    for (const auto& t : kDependents) out.push_back(&t);
    return out;
}

std::string materialId(long i) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "M%07ld", i);
    return buf;
}

// A value of a declared column for material i: the source's and the older
// destination's differ.
void bindCell(sqlite3_stmt* st, int idx, const std::string& decl, long i, bool isSource, int column) {
    const long v = isSource ? i + column : column;
    if (decl.rfind("VARCHAR", 0) == 0) {
        const std::string text = (isSource ? "I" : "S") + std::to_string(v);  // fits VARCHAR(10)
        sqlite3_bind_text(st, idx, text.c_str(), -1, SQLITE_TRANSIENT);
    } else if (decl == "DOUBLE") {
        sqlite3_bind_double(st, idx, static_cast<double>(v) * 0.25);
    } else if (decl == "BOOLEAN") {
        sqlite3_bind_int(st, idx, 0);  // the marks start cleared; other flags alike
    } else if (decl == "DATETIME") {
        const std::string date = isSource ? "2024-05-06 07:08:09" : "2001-01-01 00:00:00";
        sqlite3_bind_text(st, idx, date.c_str(), -1, SQLITE_TRANSIENT);
    } else {  // INTEGER, SMALLINT
        sqlite3_bind_int64(st, idx, v % 1000);
    }
}

// The declared type of each column after the key, from the table's declaration.
std::vector<std::string> declaredTypes(const Table& t) {
    std::vector<std::string> out;
    std::string ddl = t.ddl;
    std::size_t start = 0;
    while (start < ddl.size()) {
        std::size_t comma = ddl.find(',', start);
        if (comma == std::string::npos) comma = ddl.size();
        std::string part = ddl.substr(start, comma - start);
        while (!part.empty() && part.front() == ' ') part.erase(0, 1);
        out.push_back(part.substr(part.find(' ') + 1));
        start = comma + 1;
    }
    return out;
}

// Source: materials 1..N with their dependent rows. Destination: every second
// material, with other values.
void makeDatabases(const fs::path& source, const fs::path& destination, long n) {
    for (const auto& [file, isSource] : {std::pair{source, true}, std::pair{destination, false}}) {
        fs::remove(file);
        sqlite3* db = nullptr;
        check(sqlite3_open(file.string().c_str(), &db), db, "open");
        check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
        for (const Table* t : allTables()) {
            const std::string create =
                std::string("CREATE TABLE ") + t->name + " (IDMaterijal VARCHAR(20) PRIMARY KEY, " + t->ddl + ")";
            check(sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr), db, "schema");
            std::string insert = std::string("INSERT INTO ") + t->name + " VALUES (?";
            for (std::size_t c = 0; c < t->columns.size(); ++c) insert += ", ?";
            insert += ")";
            sqlite3_stmt* st = nullptr;
            check(sqlite3_prepare_v2(db, insert.c_str(), -1, &st, nullptr), db, "prepare");
            const auto types = declaredTypes(*t);
            for (long i = 1; i <= n; ++i) {
                if (!isSource && i % 2 != 0) continue;
                const std::string id = materialId(i);
                sqlite3_bind_text(st, 1, id.c_str(), -1, SQLITE_TRANSIENT);
                for (std::size_t c = 0; c < types.size(); ++c)
                    bindCell(st, static_cast<int>(c) + 2, types[c], i, isSource, static_cast<int>(c));
                check(sqlite3_step(st), db, "insert");
                sqlite3_reset(st);
            }
            sqlite3_finalize(st);
        }
        check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
        sqlite3_close(db);
    }
}

// Child: the table transfer as a run does it.
double engineChild(const fs::path& dir, const fs::path& source, const fs::path& destination, bool unattended) {
    TableArgs args;
    args.Progress = true;
    args.Tablica = "tblMaterijal";
    args.Update = true;
    args.AddNew = true;
    args.KeyFields = "IDMaterijal";
    args.KeyTypes = "Str";
    args.Fields = "SysKorisnik";
    args.Types = "Lng";
    args.Values = "1";
    args.SamoJednom = true;
    return timedTransfer(dir, fs::path(PRB_PROGRAM_DIR), source, destination, unattended ? "Travenko_PoslijeOkova" : "", args);
}

ChildResult runEngine(const fs::path& dir, const fs::path& source, const fs::path& destination, bool unattended) {
    return runInChild([&] { return engineChild(dir, source, destination, unattended); },
                      unattended ? "unattended transfer" : "interactive transfer");
}

// A table's columns as the tool writes them: their names, the values read
// (SysKorisnik fixed), and the upsert's SET list.
struct ToolColumns {
    std::string names = "IDMaterijal", values = "IDMaterijal", sets;
    explicit ToolColumns(const Table& t) {
        for (const char* c : t.columns) {
            names += std::string(", ") + c;
            values += std::string(", ") + (std::string(c) == "SysKorisnik" && &t == &kMaterial ? "1" : c);
            sets += std::string(sets.empty() ? "" : ", ") + c + " = excluded." + c;
        }
    }
};

// One upsert per table: the same change as the engine's, SysKorisnik fixed.
std::string toolScript(const fs::path& source) {
    std::string sql = "ATTACH '" + source.string() + "' AS s; BEGIN;";
    for (const Table* t : allTables()) {
        const ToolColumns c(*t);
        sql += std::string(" INSERT INTO main.") + t->name + " (" + c.names + ") SELECT " + c.values + " FROM s." +
               t->name + " WHERE true ON CONFLICT(IDMaterijal) DO UPDATE SET " + c.sets + ";";
    }
    return sql + " COMMIT;";
}

// The unattended mode's statements, written for the tool: the materials
// marked and upserted, then each dependent table's rows of marked materials
// deleted and inserted again.
std::string sameWorkScript(const fs::path& source) {
    std::string sql = "ATTACH '" + source.string() + "' AS s; BEGIN; UPDATE s.tblMaterijal SET Prebacen = 1;";
    const auto marked = [](const char* schema) {
        return std::string(" T INNER JOIN ") + schema + ".tblMaterijal M ON T.IDMaterijal = M.IDMaterijal WHERE M.Prebacen = 1";
    };
    for (const Table* t : allTables()) {
        const ToolColumns c(*t);
        const std::string upsert = " ON CONFLICT(IDMaterijal) DO UPDATE SET " + c.sets + ";";
        if (t == &kMaterial) {
            sql += std::string(" INSERT INTO main.") + t->name + " (" + c.names + ") SELECT " + c.values + " FROM s." +
                   t->name + " WHERE true" + upsert;
            continue;
        }
        sql += std::string(" DELETE FROM main.") + t->name + " WHERE rowid IN (SELECT T.rowid FROM main." + t->name +
               marked("main") + ");";
        sql += std::string(" INSERT INTO main.") + t->name + " (" + c.names + ") SELECT T.* FROM s." + t->name +
               marked("s") + upsert;
    }
    return sql + " COMMIT;";
}

ChildResult runSqliteTool(const fs::path& source, const fs::path& destination, bool sameWork = false) {
    return bench::runSqliteTool(destination, sameWork ? sameWorkScript(source) : toolScript(source));
}

// Rows that differ between two destinations over all eight tables, value by
// value (type and content), the mark Prebacen aside.
long differences(const fs::path& a, const fs::path& b) {
    sqlite3* db = nullptr;
    sqlite3_open(a.string().c_str(), &db);
    std::string attach = "ATTACH '" + b.string() + "' AS other";
    check(sqlite3_exec(db, attach.c_str(), nullptr, nullptr, nullptr), db, "attach");
    long diff = 0;
    for (const Table* t : allTables()) {
        std::string cols = "IDMaterijal";
        for (const char* c : t->columns)
            if (std::string(c) != "Prebacen") cols += std::string(", typeof(") + c + "), " + c;
        const std::string one = "SELECT " + cols + " FROM main." + t->name;
        const std::string other = "SELECT " + cols + " FROM other." + t->name;
        const std::string sql = "SELECT (SELECT COUNT(*) FROM (" + one + " EXCEPT " + other + ")) + (SELECT COUNT(*) FROM (" +
                                other + " EXCEPT " + one + "))";
        sqlite3_stmt* st = nullptr;
        check(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), db, "compare");
        while (sqlite3_step(st) == SQLITE_ROW) diff += sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return diff;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<long> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atol(argv[i]));
    if (sizes.empty()) sizes = {100000};

    fs::path dir = fs::temp_directory_path() / ("prb-bench-materials-" + std::to_string(getpid()));
    fs::create_directories(dir);
    int worst = 0;
    std::printf("%10s %14s %14s %12s %12s %8s %8s %13s %10s %10s %16s %16s %14s %s\n", "materials", "interactive s",
                "unattended s", "sqlite3 s", "same work s", "inter x", "unatt x", "unatt/same x", "inter cpu x",
                "unatt cpu x", "interactive maxKB", "unattended maxKB", "sqlite3 maxKB", "same rows");
    for (long n : sizes) {
        const fs::path src = dir / "source.db", dst = dir / "destination.db";
        makeDatabases(src, dst, n);
        struct Copy {
            fs::path source, destination;
        };
        auto copyOf = [&](const std::string& name) {
            Copy c{dir / ("source-" + name + ".db"), dir / ("destination-" + name + ".db")};
            fs::copy_file(src, c.source, fs::copy_options::overwrite_existing);
            fs::copy_file(dst, c.destination, fs::copy_options::overwrite_existing);
            return c;
        };
        constexpr int kRuns = 5;
        std::vector<double> aSeconds, bSeconds, cSeconds, sSeconds, aCpu, bCpu, cCpu;
        long aKb = 0, bKb = 0, cKb = 0, diff = 0;
        for (int run = 0; run < kRuns; ++run) {
            const Copy interactive = copyOf("interactive"), unattended = copyOf("unattended"), tool = copyOf("tool"),
                       same = copyOf("same");
            const ChildResult a = runEngine(dir, interactive.source, interactive.destination, false);
            const ChildResult b = runEngine(dir, unattended.source, unattended.destination, true);
            const ChildResult c = runSqliteTool(tool.source, tool.destination);
            const ChildResult w = runSqliteTool(same.source, same.destination, true);
            sSeconds.push_back(w.seconds);
            aSeconds.push_back(a.seconds);
            bSeconds.push_back(b.seconds);
            cSeconds.push_back(c.seconds);
            aCpu.push_back(a.cpuSeconds);
            bCpu.push_back(b.cpuSeconds);
            cCpu.push_back(c.cpuSeconds);
            aKb = std::max(aKb, a.maxRssKb);
            bKb = std::max(bKb, b.maxRssKb);
            cKb = std::max(cKb, c.maxRssKb);
            diff += differences(interactive.destination, tool.destination) +
                    differences(unattended.destination, tool.destination) +
                    differences(same.destination, tool.destination);
        }
        for (auto* v : {&aSeconds, &bSeconds, &cSeconds, &sSeconds, &aCpu, &bCpu, &cCpu}) std::sort(v->begin(), v->end());
        const double a = aSeconds[kRuns / 2], b = bSeconds[kRuns / 2], c = cSeconds[kRuns / 2], w = sSeconds[kRuns / 2];
        const double cpu = cCpu[kRuns / 2];
        std::printf("%10ld %14.3f %14.3f %12.3f %12.3f %8.2f %8.2f %13.2f %10.2f %10.2f %16ld %16ld %14ld %s\n", n, a, b, c,
                    w, a / c, b / c, b / w, aCpu[kRuns / 2] / cpu, bCpu[kRuns / 2] / cpu, aKb, bKb, cKb,
                    diff == 0 ? "yes" : "NO");
        std::fflush(stdout);
        if (diff != 0) worst = 1;
    }
    fs::remove_all(dir);
    return worst;
}
