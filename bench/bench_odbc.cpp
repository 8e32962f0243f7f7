// Server round-trip benchmark.
//
// For each size N (default 20000): a keyed table of N rows in an embedded
// source file, and a destination holding every second of them with other
// values, reached through the ODBC backend and Debian's SQLite ODBC driver as
// a server would be. FunPrebaciTablicu copies the table as a run does (one
// transaction per connection): a block of keys looked up in one statement and
// the block's writes sent as arrays of parameters; and, for reference, row by
// row (a lookup and a write per row). The ODBC backend counts the statements
// it sent to the destination, and the benchmark prints them per transferred
// row for both.
//
// The driver's database does not know "SELECT TOP n", which the table probes
// use; a thin layer here writes those two probes in its own LIMIT form and
// passes everything else on unchanged. The resulting rows are compared value
// by value with the sqlite3 tool's bulk upsert of the same change.
//
// Then the whole catalog (--catalog M, M materials in the demo databases;
// both run modes): every catalog row with every rule's box ticked, source and
// destination both reached through the ODBC backend (the driver's database
// speaking the program's embedded dialect, as the whole-catalog ODBC test runs
// it), each table in its own transaction as the transfer button runs it. The
// statements both connections sent are counted per row read from the source;
// beside it, for reference, the same source rows (each catalog table's rows
// under its condition, and the dependent tables whole) read through ODBC and
// written into an empty copy of the schema by plain multi-row INSERTs
// (INSERT INTO t (...) VALUES (...), (...), ... up to 2,000 parameters each),
// also through ODBC, in one transaction.
//
// --explain prints each catalog row's statements, rows read, seconds and
// path; --trace-sql FILE writes the whole catalog's statements (both run
// modes, one after the other) as the program's statement trace does.
//
// Usage: bench_odbc [N ...] [--catalog M] [--explain] [--trace-sql FILE]
#include <sqlite3.h>
#include <unistd.h>

#include "bench_common.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "db/connections.h"
#include "db/sql_helpers.h"
#include "db/sql_trace.h"
#include "demo/demo_data.h"
#include "engine/run/catalog.h"
#include "engine/run/catalog_run.h"
#include "engine/run/transfer_counts.h"
#include "engine/transfer/material_rules.h"
#include "engine/transfer/transfer_internal.h"
#include "support/strict_server.h"
#include "engine/transfer/table_transfer.h"
#include "engine/window/transfer_app.h"
#include "platform/host.h"

namespace fs = std::filesystem;
using namespace prb;
using namespace prb::bench;

namespace {

// "SELECT TOP 1 x FROM t" in the driver database's form; all else unchanged.
std::string withoutTop(const std::string& sql) {
    const std::string top = "SELECT TOP 1 ";
    if (sql.rfind(top, 0) != 0) return sql;
    return "SELECT " + sql.substr(top.size()) + " LIMIT 1";
}

class ProbeForm final : public db::ForwardingConnection {
public:
    explicit ProbeForm(std::unique_ptr<db::Connection> inner) : ForwardingConnection(std::move(inner)) {}
    long execute(const std::string& sql, const std::vector<Value>& params) override {
        return inner().execute(withoutTop(sql), params);
    }
    std::unique_ptr<db::Recordset> openRecordset(const std::string& sql, db::CursorType cursor, db::LockType lock,
                                                 const std::vector<Value>& params) override {
        return inner().openRecordset(withoutTop(sql), cursor, lock, params);
    }
};

struct OdbcRun {
    double seconds = -1;
    std::uint64_t statements = 0;
};

OdbcRun transferThroughOdbc(const fs::path& dir, const fs::path& source, const fs::path& destination, bool rowByRow) {
    RecordingHost host;
    StartupParams params;
    ProgramSettings settings = loadProgramSettings(fs::path(PRB_PROGRAM_DIR));
    TransferApp app(host, params, dir, settings);
    app.Form_Load();
    app.form().setText("txtKorisnik", "1");

    std::unique_ptr<db::Connection> src;
    if (!FunOtvoriBazu(src, source.string(), settings.transferPassword, host, settings)) return {};
    db::ProviderSettings odbc;
    odbc.odbcDriver = "SQLite3";
    ProbeForm dst(db::openConnection(
        "Provider=SQLNCLI;Server=local;Database=" + destination.string() + ";UID=bench;PWD=bench;", odbc));

    TableArgs args = keyedTableArgs();
    args.source = src.get();
    args.destination = &dst;
    TransferEnv env{host, app.form(), app.progress(), nullptr, nullptr, app.PrebaceneTablice(), params, rowByRow};

    const std::uint64_t before = dst.statementsRun();
    const auto start = std::chrono::steady_clock::now();
    dst.beginTransaction();
    src->beginTransaction();
    const bool ok = FunPrebaciTablicu(args, env);
    if (!ok) {
        for (const auto& m : host.messages) std::cerr << m.text << "\n";
        return {};
    }
    dst.commit();
    src->commit();
    return {secondsSince(start), dst.statementsRun() - before};
}


struct CatalogRun {
    double seconds = -1;
    std::uint64_t statements = 0;
    long rowsRead = 0, rowsWritten = 0;
    std::vector<std::string> paths;
    std::vector<std::string> perTable;  // statements and rows of each catalog row, and its path
    std::vector<std::pair<std::string, std::string>> reads;  // table, source statement of the rows read
};

// The whole catalog over the demo databases in folder, both sides through ODBC.
CatalogRun wholeCatalogThroughOdbc(const fs::path& folder, const std::string& podtip) {
    RecordingHost host;
    StartupParams params;
    ProgramSettings settings = loadProgramSettings(fs::path(PRB_PROGRAM_DIR));
    TransferApp app(host, params, folder, settings);
    app.Form_Load();
    params.Podtip = podtip;  // after the start-up parameters are read
    app.form().setText("txtKorisnik", "1");
    app.form().setValue("chkMatKompBoj", 1);
    app.form().setValue("chkMatVerZ", 1);
    XArray XDB;
    buildCatalog(XDB, podtip, "0");
    invertIde(XDB);  // every row ticked

    auto src = test::openOdbcInEmbeddedDialect(folder / demo::kDemoSourceFile);
    auto dst = test::openOdbcInEmbeddedDialect(folder / demo::kDemoDestinationFile);
    traceConnection(src, "source");
    traceConnection(dst, "destination");
    TableCounts counts;
    CountTarget target{&counts};
    auto countedSource = makeCountingConnection(*src, CountRole::Source, target);
    auto countedDest = makeCountingConnection(*dst, CountRole::Destination, target);
    CatalogRun out;
    TransferEnv env{host, app.form(), app.progress(), nullptr, nullptr, app.PrebaceneTablice(), params, false, &out.paths};
    const std::uint64_t before = src->statementsRun() + dst->statementsRun();
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < XDB.rowCount(); ++r) {
        const TableArgs a = argsOfCatalogRow(XDB, r, countedSource.get(), countedDest.get());
        if (a.Preskoci) continue;
        const std::uint64_t sent = src->statementsRun() + dst->statementsRun();
        const long readBefore = counts.read;
        const std::size_t pathsBefore = out.paths.size();
        const auto tableStart = std::chrono::steady_clock::now();
        const bool ok = transferOneTable(a, env, *countedSource, *countedDest);
        char took[32];
        std::snprintf(took, sizeof took, ", %.3f s", secondsSince(tableStart));
        out.perTable.push_back(a.Tablica + ": " + std::to_string(src->statementsRun() + dst->statementsRun() - sent) +
                               " statements, " + std::to_string(counts.read - readBefore) + " rows read" + took +
                               (out.paths.size() > pathsBefore ? "; " + out.paths[pathsBefore] : std::string()));
        if (!ok) {
            for (const auto& m : host.messages) std::cerr << m.text << "\n";
            return {};
        }
        std::string sql = "SELECT * FROM " + a.Tablica;
        if (!a.Where.empty()) sql += " WHERE " + transfer::renderCondition(a.Where, a.WhereParams);
        out.reads.emplace_back(a.Tablica, FunPripremiSQL(sql, *src));
    }
    out.seconds = secondsSince(start);
    out.statements = src->statementsRun() + dst->statementsRun() - before;
    out.rowsRead = counts.read;
    out.rowsWritten = counts.written();
    for (const char* d : transfer::kDependentTables) out.reads.emplace_back(d, std::string("SELECT * FROM ") + d);
    return out;
}

// The same source rows written into an empty copy of the destination's
// schema by multi-row INSERTs, both sides through ODBC: seconds, rows.
std::pair<double, long> plainInsertThroughOdbc(const fs::path& folder, const fs::path& empty,
                                               const std::vector<std::pair<std::string, std::string>>& reads) {
    auto src = test::openOdbcInEmbeddedDialect(folder / demo::kDemoSourceFile);
    auto dst = test::openOdbcInEmbeddedDialect(empty);
    long rows = 0;
    const auto start = std::chrono::steady_clock::now();
    dst->beginTransaction();
    std::set<std::string> done;
    for (const auto& [table, sql] : reads) {
        if (!done.insert(table).second) continue;
        auto rs = src->openRecordset(sql, db::CursorType::ForwardOnly, db::LockType::ReadOnly, {});
        // The columns both sides have (the destination may lack some).
        auto destColumns = dst->openRecordset("SELECT * FROM " + table + " WHERE 1=0", db::CursorType::ForwardOnly,
                                              db::LockType::ReadOnly, {});
        std::vector<int> copied;
        std::string names;
        for (int i = 0; i < rs->fieldCount(); ++i)
            if (destColumns->fieldIndex(rs->field(i).name) >= 0) {
                names += (copied.empty() ? "[" : ", [") + rs->field(i).name + "]";
                copied.push_back(i);
            }
        destColumns->close();
        const int columns = static_cast<int>(copied.size());
        const std::size_t perStatement = std::max(1, 2000 / std::max(columns, 1));
        std::vector<Value> params;
        std::size_t inStatement = 0;
        const auto send = [&] {
            if (inStatement == 0) return;
            std::string text = "INSERT INTO " + table + " (" + names + ") VALUES ";
            for (std::size_t r = 0; r < inStatement; ++r) {
                text += r ? ", (" : "(";
                for (int i = 0; i < columns; ++i) text += i ? ", ?" : "?";
                text += ")";
            }
            dst->execute(text, params);
            params.clear();
            inStatement = 0;
        };
        for (; !rs->eof(); rs->moveNext()) {
            for (int i : copied) params.push_back(rs->value(i));
            ++rows;
            if (++inStatement == perStatement) send();
        }
        send();
    }
    dst->commit();
    return {secondsSince(start), rows};
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<long> sizes;
    long catalogMaterials = 0;
    bool explain = false;
    std::string traceFile;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--catalog" && i + 1 < argc)
            catalogMaterials = std::atol(argv[++i]);
        else if (arg == "--explain")
            explain = true;
        else if (arg == "--trace-sql" && i + 1 < argc)
            traceFile = argv[++i];
        else
            sizes.push_back(std::atol(argv[i]));
    }
    if (sizes.empty() && catalogMaterials == 0) sizes = {20000};

    const fs::path dir = fs::temp_directory_path() / ("prb-bench-odbc-" + std::to_string(getpid()));
    fs::create_directories(dir);
    int worst = 0;
    std::printf("%10s %12s %12s %16s %14s %14s %s\n", "rows", "seconds", "statements", "statements/row",
                "row-by-row s", "row-by-row/row", "same rows");
    for (long n : sizes) {
        const fs::path src = dir / "source.db", dst = dir / "destination.db", dst2 = dir / "destination-tool.db",
                       dst3 = dir / "destination-rows.db";
        makeKeyedTableDatabases(src, dst, n);
        fs::copy_file(dst, dst2, fs::copy_options::overwrite_existing);
        fs::copy_file(dst, dst3, fs::copy_options::overwrite_existing);
        const OdbcRun run = transferThroughOdbc(dir, src, dst, false);
        const OdbcRun rows = transferThroughOdbc(dir, src, dst3, true);
        if (run.seconds < 0 || rows.seconds < 0) {
            std::cerr << "the transfer through ODBC failed\n";
            return 3;
        }
        runSqliteTool(dst2, "ATTACH '" + src.string() +
                                "' AS s; BEGIN; INSERT INTO main.tblBench (ID, Sifra, Naziv, Cijena, Kolicina, "
                                "SysKorisnik) SELECT ID, Sifra, Naziv, Cijena, Kolicina, 5 FROM s.tblBench WHERE true "
                                "ON CONFLICT(ID) DO UPDATE SET Sifra = excluded.Sifra, Naziv = excluded.Naziv, "
                                "Cijena = excluded.Cijena, Kolicina = excluded.Kolicina, "
                                "SysKorisnik = excluded.SysKorisnik; COMMIT;");
        const long diff = keyedTableDifferences(dst, dst2) + keyedTableDifferences(dst3, dst2);
        std::printf("%10ld %12.3f %12llu %16.3f %14.3f %14.3f %s\n", n, run.seconds,
                    static_cast<unsigned long long>(run.statements),
                    static_cast<double>(run.statements) / static_cast<double>(n), rows.seconds,
                    static_cast<double>(rows.statements) / static_cast<double>(n), diff == 0 ? "yes" : "NO");
        std::fflush(stdout);
        if (diff != 0) worst = 1;
    }
    if (catalogMaterials > 0) {
        if (!traceFile.empty()) startSqlTrace(traceFile);
        std::printf("\nwhole catalog, %ld materials, both sides through ODBC\n", catalogMaterials);
        std::printf("%-12s %10s %10s %12s %16s %10s %16s %12s\n", "run mode", "rows read", "written", "statements",
                    "statements/row", "seconds", "plain INSERT s", "time/INSERT");
        for (const char* podtip : {"", "Lomardis"}) {
            const fs::path folder = dir / (std::string("catalog-") + (*podtip ? podtip : "interactive"));
            fs::create_directories(folder);
            demo::createDemoDatabases(folder, demo::DemoOptions{catalogMaterials, 7});
            // An empty copy of the destination's schema for the plain INSERTs.
            const fs::path empty = folder / "empty.db";
            fs::copy_file(folder / demo::kDemoDestinationFile, empty, fs::copy_options::overwrite_existing);
            {
                sqlite3* db = nullptr;
                check(sqlite3_open(empty.string().c_str(), &db), db, "open the empty copy");
                check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
                std::vector<std::string> tables;
                sqlite3_stmt* st = nullptr;
                check(sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &st, nullptr),
                      db, "list tables");
                while (sqlite3_step(st) == SQLITE_ROW)
                    tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
                sqlite3_finalize(st);
                for (const auto& t : tables)
                    check(sqlite3_exec(db, ("DELETE FROM \"" + t + "\"").c_str(), nullptr, nullptr, nullptr), db,
                          "empty a table");
                check(sqlite3_exec(db, "COMMIT; VACUUM;", nullptr, nullptr, nullptr), db, "commit");
                sqlite3_close(db);
            }
            const CatalogRun run = wholeCatalogThroughOdbc(folder, podtip);
            if (run.seconds < 0) {
                std::cerr << "the whole catalog through ODBC failed\n";
                return 3;
            }
            const auto [insertSeconds, insertRows] = plainInsertThroughOdbc(folder, empty, run.reads);
            std::printf("%-12s %10ld %10ld %12llu %16.4f %10.2f %16.2f %12.2f\n", *podtip ? "unattended" : "interactive",
                        run.rowsRead, run.rowsWritten, static_cast<unsigned long long>(run.statements),
                        static_cast<double>(run.statements) / static_cast<double>(std::max(run.rowsRead, 1L)),
                        run.seconds, insertSeconds, run.seconds / insertSeconds);
            std::printf("%-12s (the plain INSERTs wrote %ld rows)\n", "", insertRows);
            if (explain)
                for (const auto& line : run.perTable) std::printf("    %s\n", line.c_str());
            std::fflush(stdout);
        }
    }
    fs::remove_all(dir);
    return worst;
}
