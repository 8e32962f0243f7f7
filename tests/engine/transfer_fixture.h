// Two small database files built in the test, both connections open, and the
// environment a transfer reads (window settings, logs, progress, run list).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/run/progress.h"
#include "engine/transfer/table_transfer.h"
#include "engine/transfer/transfer_env.h"
#include "log/log_file.h"
#include "platform/db/provider.h"
#include "platform/form.h"
#include "platform/host.h"
#include "startup/startup_params.h"
#include "support/support.h"

namespace prb::test {

// Creates a database file with the given statements (run as written, outside
// the provider) and opens it through the provider as a Jet file.
std::unique_ptr<db::Connection> createDatabase(const std::filesystem::path& file,
                                               const std::vector<std::string>& statements);

// Every row of a query, each cell as FunUTekst gives it ("" for Null).
using Rows = std::vector<std::vector<std::string>>;
Rows queryRows(db::Connection& cn, const std::string& sql);

// A connection that reports a server provider name and hands every statement
// (after the server translation) to an embedded database: the server branches
// of the rules run for real.
class ServerLikeConnection : public db::Connection {
public:
    explicit ServerLikeConnection(std::unique_ptr<db::Connection> inner) : inner_(std::move(inner)) {}
    const std::string& connectionString() const override { return inner_->connectionString(); }
    const std::string& provider() const override { return provider_; }
    int state() const override { return inner_->state(); }
    void close() override { inner_->close(); }
    long execute(const std::string& sql, const std::vector<Value>& params = {}) override {
        statements.push_back(sql);
        return inner_->execute(sql, params);
    }
    std::unique_ptr<db::Recordset> openRecordset(const std::string& sql, db::CursorType cursor, db::LockType lock,
                                                 const std::vector<Value>& params = {}) override {
        statements.push_back(sql);
        return inner_->openRecordset(sql, cursor, lock, params);
    }
    void beginTransaction() override { inner_->beginTransaction(); }
    void commit() override { inner_->commit(); }
    void rollback() override { inner_->rollback(); }
    bool inTransaction() const override { return inner_->inTransaction(); }
    bool hasTable(const std::string& table) override { return inner_->hasTable(table); }
    bool hasColumn(const std::string& table, const std::string& column) override {
        return inner_->hasColumn(table, column);
    }

    std::vector<std::string> statements;

private:
    std::unique_ptr<db::Connection> inner_;
    std::string provider_ = "SQLNCLI11";
};

// A destination that counts the table copies asked of it, and those done.
class CopyWatch final : public db::ForwardingConnection {
public:
    using ForwardingConnection::ForwardingConnection;
    db::TableCopyOutcome copyTables(const std::vector<db::TableCopyPart>& parts) override {
        db::TableCopyOutcome out = inner().copyTables(parts);
        ++tried;
        if (out.done) ++done;
        return out;
    }
    int tried = 0, done = 0;
};

// The caller's short error block after a nested transfer returned False.
std::string nestedBlock(const std::string& table, const std::string& where, const std::string& whereU,
                        const std::string& whereDel, const std::string& flags);
// The last four lines of a full error block, from "\r\n   Where | " on.
std::string blockTail(const std::string& where, const std::string& whereU, const std::string& whereDel,
                      const std::string& flags);
// How often part stands in text, not overlapping.
std::size_t countOf(const std::string& text, const std::string& part);
// "INSERT INTO tblX VALUES (...)" for i in [from, to], each row's values made by row(i).
std::vector<std::string> inserts(int from, int to, const std::function<std::string(int)>& row);
// a, then b.
std::vector<std::string> plus(std::vector<std::string> a, const std::vector<std::string>& b);

class TransferFixture {
public:
    TransferFixture();

    // Builds the source and destination databases.
    void databases(const std::vector<std::string>& sourceSql, const std::vector<std::string>& destSql);
    // The same with a destination that reports itself as a server.
    ServerLikeConnection& serverDestination(const std::vector<std::string>& sourceSql,
                                            const std::vector<std::string>& destSql);

    // Arguments on the two connections, the rest as given later.
    TableArgs args(const std::string& table, const std::string& keyFields = "", const std::string& keyTypes = "");
    bool run(const TableArgs& a) { return FunPrebaciTablicu(a, env); }

    Rows source(const std::string& sql) { return queryRows(*src, sql); }
    Rows dest(const std::string& sql) { return queryRows(*dst, sql); }

    // Closes the logs and returns their content.
    std::string errorLogText();
    std::string runLogText();

    TempDir dir;
    RecordingHost host;
    Form form{"frmPrebacivanje"};
    Progress progress{host};
    clsLogFile errorLog{dir.path(), host};
    clsLogFile runLog{dir.path(), host};
    TransferredList done;
    StartupParams params;
    TransferEnv env{host, form, progress, &errorLog, &runLog, done, params};
    std::unique_ptr<db::Connection> src, dst;
};

}  // namespace prb::test
