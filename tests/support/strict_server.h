// A connection that holds the program to what a strict server allows, over a
// connection of the ODBC backend (Debian's SQLite ODBC driver here):
//  - no second open result: a statement sent while a recordset of the
//    connection still holds its result fails with 24000, "Invalid cursor
//    state", as on a server without multiple active result sets;
//  - any error the database raises ends the transaction (as with XACT_ABORT
//    ON): what follows fails until the rollback, and COMMIT fails (the
//    backend's own checks, such as a row not located for an update, are no
//    error of the server's and end nothing);
//  - an insert of an explicit value into a column named as an identity
//    fails unless the statement sent switched IDENTITY_INSERT on for it, and
//    an update never sets it;
//  - text keys compare as on a server where the tables declare it (below).
// Errors the rules raise carry SQL Server's words.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/db/provider.h"

namespace prb::test {

class StrictServer final : public db::ForwardingConnection {
public:
    explicit StrictServer(std::unique_ptr<db::Connection> inner) : ForwardingConnection(std::move(inner)) {}

    // Columns the server numbers, as "table.column" (letter case ignored).
    void identityColumn(const std::string& table, const std::string& column);

    long execute(const std::string& sql, const std::vector<Value>& params) override;
    std::unique_ptr<db::Recordset> openRecordset(const std::string& sql, db::CursorType cursor, db::LockType lock,
                                                 const std::vector<Value>& params) override;
    void beginTransaction() override;
    void commit() override;
    void rollback() override;
    bool hasTable(const std::string& table) override;
    bool hasColumn(const std::string& table, const std::string& column) override;
    std::unique_ptr<db::KeyedRows> keyedRows(const std::string& table, const std::vector<std::string>& keyFields,
                                             db::KeyedRead read = db::KeyedRead::WholeRows) override;
    db::TableCopyOutcome copyTables(const std::vector<db::TableCopyPart>& parts) override;
    void savepoint(const std::string& name) override;
    void rollbackToSavepoint(const std::string& name) override;
    void releaseSavepoint(const std::string& name) override;

    // What the rules refused, in order (empty when the program kept to them).
    std::vector<std::string> refusals;
    // Errors that ended a transaction, in order.
    std::vector<std::string> transactionEnders;

    // Internal: the wrappers of recordsets and block lookups report here.
    class Watched;
    void forget(const Watched* rs) { live_.erase(rs); }
    template <typename F>
    auto guarded(F&& call, const db::Recordset* opened = nullptr) -> decltype(call());
    void checkWrite(const std::string& statement);

private:
    void beforeStatement();
    void afterStatement(const db::Recordset* opened);
    [[noreturn]] void refuse(const std::string& state, const std::string& text);

    std::set<const Watched*> live_;
    std::set<std::string> identity_;  // "TABLE.COLUMN" in capitals
    bool doomed_ = false;
};

// The attributes of the tests' ODBC connection strings
// (ProviderSettings::odbcExtra) to the SQLite ODBC driver:
//  - text keys compare as on a server (no letter case, no trailing blanks)
//    in columns declared "COLLATE prb_server": a collation of
//    tests/support/extension, which the driver loads (LoadExt) and
//    createDatabase (tests/engine/transfer_fixture.h) loads too;
//  - no wait for the disk at each commit (SyncPragma=OFF): the files are
//    thrown away after the test, and a suite of them would otherwise spend
//    most of its time in fsync.
std::string testDriverAttributes();

// A database file of the embedded kind reached through the ODBC backend and
// Debian's SQLite ODBC driver ("SQLite3"), speaking the program's own
// dialect: the provider name is the embedded database's, so the program
// writes what it writes there, and each statement is rewritten as the
// embedded database rewrites it. So a whole run goes through the ODBC calls.
std::unique_ptr<db::Connection> openOdbcInEmbeddedDialect(const std::filesystem::path& file);

}  // namespace prb::test
