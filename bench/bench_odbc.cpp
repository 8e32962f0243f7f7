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
// Usage: bench_odbc [N ...]
#include <sqlite3.h>
#include <unistd.h>

#include "bench_common.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "db/connections.h"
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


}  // namespace

int main(int argc, char** argv) {
    std::vector<long> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atol(argv[i]));
    if (sizes.empty()) sizes = {20000};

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
    fs::remove_all(dir);
    return worst;
}
