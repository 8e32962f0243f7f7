/*
 * Builds the throwaway databases and the transfer environment that the transfer tests run against.
 * createDatabase writes each file directly with SQLite, loading the server collation first, then
 * closes that handle and reopens the file through the provider, so tests only ever work through
 * the provider's connection. TransferFixture's constructor adds the form controls a transfer reads
 * and opens both logs. databases() must run before source(), dest() and args(), since those use
 * src and dst. The string helpers build the expected log text and the fixture SQL for the tests.
 */
#include "transfer_fixture.h"

#include <sqlite3.h>

#include <stdexcept>

#include "db/values.h"

namespace prb::test {

std::unique_ptr<db::Connection> createDatabase(const std::filesystem::path& file,
                                               const std::vector<std::string>& statements) {
    sqlite3* raw = nullptr;
    // sqlite3_open can hand back a handle even when it fails, so that handle is closed before the
    // throw.
    if (sqlite3_open(file.string().c_str(), &raw) != SQLITE_OK) {
        sqlite3_close(raw);
        throw std::runtime_error("cannot create " + file.string());
    }
    // From here on the handle is closed on every exit, the throws below included.
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close);
    // Columns may compare as a server does (COLLATE prb_server, support/strict_server.h).
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 1, nullptr);
    char* loadError = nullptr;
    // Extension loading was switched on just before this call. SQLite allocates the error text, so
    // it is copied first and then released with sqlite3_free.
    if (sqlite3_load_extension(db.get(), PRB_SERVER_COLLATION, nullptr, &loadError) != SQLITE_OK) {
        const std::string msg = loadError ? loadError : "?";
        sqlite3_free(loadError);
        throw std::runtime_error("the server collation does not load: " + msg);
    }
    // A file made for one test: no wait for the disk at each statement.
    sqlite3_exec(db.get(), "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
    // Statements run in the given order. The first one that fails throws with its SQL and SQLite's
    // message, and the partly built file stays on disk.
    for (const auto& sql : statements) {
        char* err = nullptr;
        if (sqlite3_exec(db.get(), sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            std::string msg = err ? err : "?";
            sqlite3_free(err);
            throw std::runtime_error("fixture statement failed: " + sql + ": " + msg);
        }
    }
    // The SQLite handle is closed before the provider opens the file, so the file is not held by
    // two connections at once.
    db.reset();
    return db::openConnection("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file.string() + ";",
                              db::ProviderSettings{});
}

// A single forward-only, read-only pass. Each cell goes through FunUTekst with the arguments
// shown, and a query with no rows gives an empty Rows.
Rows queryRows(db::Connection& cn, const std::string& sql) {
    auto rs = cn.openRecordset(sql, db::CursorType::ForwardOnly, db::LockType::ReadOnly);
    Rows rows;
    for (; !rs->eof(); rs->moveNext()) {
        std::vector<std::string> row;
        for (int i = 0; i < rs->fieldCount(); ++i) row.push_back(FunUTekst(rs->value(i), "", true));
        rows.push_back(std::move(row));
    }
    return rows;
}

// Only the Table and ErrNum parts end in line breaks; Where, WhereU, WhereDel and the flags are
// joined by three spaces. For example, ("tblX", "a", "b", "c", "1/1/0") gives "Table | tblX\r\n
// ErrNum | 0\r\n   Where | a   WhereU | b   WhereDel | c   Upd/Add/Del | 1/1/0".
std::string nestedBlock(const std::string& table, const std::string& where, const std::string& whereU,
                        const std::string& whereDel, const std::string& flags) {
    return "Table | " + table + "\r\n   ErrNum | 0\r\n   Where | " + where + "   WhereU | " + whereU +
           "   WhereDel | " + whereDel + "   Upd/Add/Del | " + flags;
}

// Unlike nestedBlock, each part starts its own "\r\n   " line, and there is no line break after
// the flags.
std::string blockTail(const std::string& where, const std::string& whereU, const std::string& whereDel,
                      const std::string& flags) {
    return "\r\n   Where | " + where + "\r\n   WhereU | " + whereU + "\r\n   WhereDel | " + whereDel +
           "\r\n   Upd/Add/Del | " + flags;
}

std::size_t countOf(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    // After a match the search resumes past its end, so matches never overlap: countOf("aaaa",
    // "aa") is 2, not 3.
    for (std::size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + part.size())) ++n;
    return n;
}

TransferFixture::TransferFixture() {
    // The form holds only the controls the transfer reads, set to the window's defaults: user and
    // partner "0", and the factor in its comma-decimal form.
    form.add("txtKorisnik", ControlKind::TextBox).text = "0";
    form.add("txtPartner", ControlKind::TextBox).text = "0";
    form.add("txtFaktor", ControlKind::TextBox).text = "1,000";
    form.add("chkFile", ControlKind::CheckBox);
    form.add("chkMatKompBoj", ControlKind::CheckBox);
    form.add("chkMatVerZ", ControlKind::CheckBox);
    // Both logs are opened here, so a run writes into open files. errorLogText and runLogText
    // close them before reading.
    errorLog.Init("KLOP_ErrLog");
    errorLog.LFOpen();
    runLog.Init("KLOP_Log");
    runLog.LFOpen();
}

void TransferFixture::databases(const std::vector<std::string>& sourceSql, const std::vector<std::string>& destSql) {
    src = createDatabase(dir / "source.db", sourceSql);
    dst = createDatabase(dir / "dest.db", destSql);
}

ServerLikeConnection& TransferFixture::serverDestination(const std::vector<std::string>& sourceSql,
                                                        const std::vector<std::string>& destSql) {
    databases(sourceSql, destSql);
    // The wrapper takes ownership of the inner destination and then becomes dst itself. The
    // returned reference points at the object dst now owns, and its statements list records the
    // SQL passed through execute and openRecordset.
    auto server = std::make_unique<ServerLikeConnection>(std::move(dst));
    ServerLikeConnection& ref = *server;
    dst = std::move(server);
    return ref;
}

TableArgs TransferFixture::args(const std::string& table, const std::string& keyFields,
                                const std::string& keyTypes) {
    // Update, AddNew and SamoJednom are switched on. Every other field keeps its TableArgs default
    // for the test to set.
    TableArgs a;
    a.source = src.get();
    a.destination = dst.get();
    a.Tablica = table;
    a.Update = true;
    a.AddNew = true;
    a.KeyFields = keyFields;
    a.KeyTypes = keyTypes;
    a.SamoJednom = true;
    return a;
}

std::string TransferFixture::errorLogText() {
    // Closing first puts the whole log on disk before it is read, and the log stays closed
    // afterwards.
    errorLog.LFClose();
    return readFile(errorLog.filePath());
}

std::string TransferFixture::runLogText() {
    runLog.LFClose();
    return readFile(runLog.filePath());
}

// The range includes both ends: inserts(1, 3, f) gives three statements, and from > to gives none.
std::vector<std::string> inserts(int from, int to, const std::function<std::string(int)>& row) {
    std::vector<std::string> out;
    for (int i = from; i <= to; ++i) out.push_back("INSERT INTO tblX VALUES (" + row(i) + ")");
    return out;
}

// a is taken by value, so the caller's vector is left as it was.
std::vector<std::string> plus(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace prb::test
