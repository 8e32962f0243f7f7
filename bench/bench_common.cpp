/*
 * Measures benchmark work in separate processes and builds the keyed-table fixture. runInChild
 * forks and runs a callback whose child sends its own timed seconds back through a pipe, while the
 * parent takes peak memory and processor time from wait4; runMeasured forks and execs a program
 * the same way, and runSqliteTool builds on it. timedTransfer loads the transfer window, opens
 * both databases and times one table transfer. makeKeyedTableDatabases writes the fixture that
 * keyedTableArgs describes, and keyedTableDifferences checks a result against another database.
 */
#include "bench_common.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <utility>

#include "db/connections.h"
#include "engine/window/transfer_app.h"
#include "platform/host.h"

namespace prb::bench {

namespace {

constexpr const char* kSchema =
    "CREATE TABLE tblBench (ID INTEGER PRIMARY KEY, Sifra TEXT, Naziv TEXT, Cijena REAL, Kolicina INTEGER, "
    "SysKorisnik INTEGER)";

}  // namespace

void check(int rc, sqlite3* db, const char* what) {
    // SQLITE_DONE is accepted too because the same check wraps sqlite3_step of an INSERT, which
    // returns it on success.
    if (rc != SQLITE_OK && rc != SQLITE_DONE) {
        std::cerr << what << ": " << sqlite3_errmsg(db) << "\n";
        std::exit(3);
    }
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

namespace {

// Each measured run starts with nothing waiting to be written to disk: the
// copies of its files and the runs before it are written out first, so that
// no run pays for another's writes.
void settle() { sync(); }

// Adds user and system time, each a timeval: 1 s 500000 µs user plus 0 s 250000 µs system gives
// 1.75.
double cpuSecondsOf(const rusage& usage) {
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace

ChildResult runInChild(const std::function<double()>& work, const std::string& label) {
    int fds[2];
    if (pipe(fds) != 0) std::exit(3);
    settle();
    // Flushing before fork keeps buffered output from being written twice, once by each process.
    std::cout.flush();
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const double seconds = work();
        // A negative result writes nothing and exits with 4, so the parent sees a short read and a
        // nonzero status.
        const bool written = seconds >= 0 && write(fds[1], &seconds, sizeof seconds) == static_cast<ssize_t>(sizeof seconds);
        _exit(written ? 0 : 4);
    }
    close(fds[1]);
    ChildResult r;
    // The parent closed its write end first, so a child that exits without writing makes this read
    // return 0 instead of blocking.
    const ssize_t got = read(fds[0], &r.seconds, sizeof r.seconds);
    close(fds[0]);
    int status = 0;
    rusage usage{};
    // wait4 reports this child's own resource use; on Linux ru_maxrss is in kilobytes.
    wait4(pid, &status, 0, &usage);
    if (got != static_cast<ssize_t>(sizeof r.seconds) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::cerr << label << " failed (status " << status << ")\n";
        std::exit(3);
    }
    r.maxRssKb = usage.ru_maxrss;
    r.cpuSeconds = cpuSecondsOf(usage);
    return r;
}

double timedTransfer(const std::filesystem::path& programDir, const std::filesystem::path& settingsDir,
                     const std::filesystem::path& source, const std::filesystem::path& destination,
                     const std::string& podtip, TableArgs args) {
    RecordingHost host;
    StartupParams params;
    ProgramSettings settings = loadProgramSettings(settingsDir);
    TransferApp app(host, params, programDir, settings);
    app.Form_Load();
    app.form().setText("txtKorisnik", "1");
    params.Podtip = podtip;

    std::unique_ptr<db::Connection> src;
    std::unique_ptr<db::Connection> dst;
    // A failed open returns -1, which runInChild treats as a failed run.
    if (!FunOtvoriBazu(src, source.string(), settings.transferPassword, host, settings) ||
        !FunOtvoriBazu(dst, destination.string(), settings.transferPassword, host, settings)) {
        std::cerr << "cannot open the bench databases\n";
        return -1;
    }
    TransferEnv env{host, app.form(), app.progress(), nullptr, nullptr, app.PrebaceneTablice(), params, settings.rowByRow};
    args.source = src.get();
    args.destination = dst.get();

    const auto start = std::chrono::steady_clock::now();
    // The timed span covers both transactions and their commits, not the loading of the window or
    // the opening of the databases; on failure nothing is committed.
    dst->beginTransaction();
    src->beginTransaction();
    const bool ok = FunPrebaciTablicu(args, env);
    if (ok) {
        dst->commit();
        src->commit();
    }
    const double seconds = secondsSince(start);
    if (!ok) {
        for (const auto& m : host.messages) std::cerr << m.text << "\n";
        return -1;
    }
    return seconds;
}

ProgramRun runMeasured(const std::vector<std::string>& args, const std::filesystem::path& output) {
    std::vector<char*> argv;
    // exec needs a null-terminated char* array; the strings in args stay alive until execvp has
    // copied them.
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    settle();
    const auto start = std::chrono::steady_clock::now();
    std::cout.flush();
    const pid_t pid = fork();
    if (pid == 0) {
        // In the child, standard output is reopened in append mode on output and standard error
        // duplicated onto it; 126 marks a failed redirect and 127 a failed exec, both seen as the
        // status.
        if (!output.empty() && (!std::freopen(output.string().c_str(), "a", stdout) || dup2(fileno(stdout), 2) < 0))
            _exit(126);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    ProgramRun r;
    // start is taken before fork, so these seconds include process creation and program start.
    r.seconds = secondsSince(start);
    r.maxRssKb = usage.ru_maxrss;
    r.cpuSeconds = cpuSecondsOf(usage);
    // A child ended by a signal reports -1.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

ChildResult runSqliteTool(const std::filesystem::path& destination, const std::string& sql) {
    // -bail stops the tool at the first failing statement, so any SQL error shows as a nonzero
    // status.
    const ProgramRun run = runMeasured({"sqlite3", "-bail", destination.string(), sql});
    if (run.status != 0) {
        std::cerr << "sqlite3 failed (status " << run.status << "); is the sqlite3 tool installed?\n";
        std::exit(3);
    }
    return {run.seconds, run.maxRssKb, run.cpuSeconds};
}

void makeKeyedTableDatabases(const std::filesystem::path& source, const std::filesystem::path& destination, long n) {
    for (const auto& [file, isSource] : {std::pair{source, true}, std::pair{destination, false}}) {
        std::filesystem::remove(file);
        sqlite3* db = nullptr;
        check(sqlite3_open(file.string().c_str(), &db), db, "open");
        check(sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr), db, "schema");
        check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
        sqlite3_stmt* st = nullptr;
        check(sqlite3_prepare_v2(db, "INSERT INTO tblBench VALUES (?, ?, ?, ?, ?, ?)", -1, &st, nullptr), db,
              "prepare");
        for (long id = 1; id <= n; ++id) {
            // With n = 5 the source gets IDs 1 to 5 and the destination only 2 and 4.
            if (!isSource && id % 2 != 0) continue;
            const std::string sifra = "S" + std::to_string(id);
            const std::string naziv = (isSource ? "Materijal " : "Stari naziv ") + std::to_string(id);
            sqlite3_bind_int64(st, 1, id);
            sqlite3_bind_text(st, 2, sifra.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 3, naziv.c_str(), -1, SQLITE_TRANSIENT);
            // Every non-key column differs between the two files, so each update really changes
            // the row: for ID 4 the source has Cijena 5.0, Kolicina 4, SysKorisnik 1, the
            // destination 0.5, -1 and 2.
            sqlite3_bind_double(st, 4, isSource ? id * 1.25 : 0.5);
            sqlite3_bind_int64(st, 5, isSource ? id % 97 : -1);
            sqlite3_bind_int64(st, 6, isSource ? 1 : 2);
            check(sqlite3_step(st), db, "insert");
            // Resetting reuses the one prepared statement; each pass binds all six parameters
            // again.
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        // All inserts of one file share a single transaction.
        check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
        sqlite3_close(db);
    }
}

TableArgs keyedTableArgs() {
    TableArgs args;
    args.Progress = true;
    args.Tablica = "tblBench";
    args.Update = true;
    args.AddNew = true;
    args.KeyFields = "ID";
    args.KeyTypes = "Lng";
    args.Fields = "SysKorisnik";
    args.Types = "Lng";
    // SysKorisnik is written as 5 in both updated and added rows, instead of the source's 1.
    args.Values = "5";
    args.SamoJednom = true;
    return args;
}

long keyedTableDifferences(const std::filesystem::path& a, const std::filesystem::path& b) {
    sqlite3* db = nullptr;
    sqlite3_open(a.string().c_str(), &db);
    const std::string attach = "ATTACH '" + b.string() + "' AS other";
    check(sqlite3_exec(db, attach.c_str(), nullptr, nullptr, nullptr), db, "attach");
    // The typeof columns make values of different storage class count as different, such as 5 and
    // 5.0. If a holds 10 rows and b 9 that all match, EXCEPT gives 1 and the count difference 1,
    // so the result is 2.
    const char* sql =
        "SELECT COUNT(*) FROM (SELECT ID, typeof(Sifra), Sifra, typeof(Naziv), Naziv, typeof(Cijena), Cijena, "
        "typeof(Kolicina), Kolicina, typeof(SysKorisnik), SysKorisnik FROM main.tblBench "
        "EXCEPT SELECT ID, typeof(Sifra), Sifra, typeof(Naziv), Naziv, typeof(Cijena), Cijena, typeof(Kolicina), "
        "Kolicina, typeof(SysKorisnik), SysKorisnik FROM other.tblBench) "
        "UNION ALL SELECT (SELECT COUNT(*) FROM main.tblBench) - (SELECT COUNT(*) FROM other.tblBench)";
    sqlite3_stmt* st = nullptr;
    check(sqlite3_prepare_v2(db, sql, -1, &st, nullptr), db, "compare");
    long diff = 0;
    while (sqlite3_step(st) == SQLITE_ROW) diff += std::labs(sqlite3_column_int64(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return diff;
}

}  // namespace prb::bench
