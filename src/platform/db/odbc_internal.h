// What the ODBC backend's two files share (odbc_backend.cpp: the connection,
// its recordsets and their parts; odbc_blocks.cpp: the block lookups and the
// held writes sent a batch at a time): the handles, the session, a statement,
// parameters, result columns and the table behind an editable recordset. Not
// for other modules.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/db/provider.h"
#include "platform/errors.h"

namespace prb::db::odbc_internal {

// ---------------------------------------------------------------------------
// Handles

template <SQLSMALLINT HandleType>
class OdbcHandle {
public:
    OdbcHandle() = default;
    ~OdbcHandle() { reset(); }
    OdbcHandle(const OdbcHandle&) = delete;
    OdbcHandle& operator=(const OdbcHandle&) = delete;

    SQLHANDLE get() const { return handle_; }
    SQLHANDLE* receive() {
        reset();
        return &handle_;
    }
    void reset() noexcept {
        if (handle_ != SQL_NULL_HANDLE) {
            SQLFreeHandle(HandleType, handle_);
            handle_ = SQL_NULL_HANDLE;
        }
    }
    explicit operator bool() const { return handle_ != SQL_NULL_HANDLE; }

private:
    SQLHANDLE handle_ = SQL_NULL_HANDLE;
};

using EnvHandle = OdbcHandle<SQL_HANDLE_ENV>;
using DbcHandle = OdbcHandle<SQL_HANDLE_DBC>;
using StmtHandle = OdbcHandle<SQL_HANDLE_STMT>;


// ---------------------------------------------------------------------------
// Diagnostics and errors

// Raises the first error the driver recorded on the handle (warnings only explain).
[[noreturn]] void raiseDiagnostics(SQLSMALLINT type, SQLHANDLE handle);
void check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle);

// ---------------------------------------------------------------------------
// The connection's shared state

// A result whose rows are still pending on the connection. A server without
// multiple active result sets takes no other statement while one is, so the
// session asks it to set its rows aside first.
class PendingResult {
public:
    virtual void setAside() = 0;

protected:
    ~PendingResult() = default;
};

// Lives as long as the connection or any recordset opened on it, so that a
// statement is always freed before its connection handle.
class Session {
public:
    ~Session() { disconnect(); }

    EnvHandle env;  // declared before dbc: freed after it
    DbcHandle dbc;
    bool connected = false;
    bool inTransaction = false;
    bool canDescribeParams = false;
    std::uint64_t statementsRun = 0;  // executions sent to the server
    std::string identifierQuote;
    bool serverSavepoints = false;  // SAVE TRANSACTION / ROLLBACK TRANSACTION instead of SAVEPOINT
    bool identityInsert = false;    // explicit values into identity columns need SET IDENTITY_INSERT
    bool sqliteCatalog = false;     // the driver's database is SQLite (its schema lists the triggers)
    PendingResult* pendingResult = nullptr;  // at most one: the connection needs no second open result
    // The first error of a statement since the last savepoint: when going
    // back to the savepoint fails too, that error is the one to show.
    std::optional<RuntimeError> failureSinceSavepoint;
    void noteFailure(const RuntimeError& e) {
        if (!failureSinceSavepoint) failureSinceSavepoint = e;
    }
    bool paramArrays = true;        // one execution runs many sets of parameters (until the driver refuses)
    std::map<std::string, std::vector<std::string>> primaryKeyCache;
    std::map<std::string, bool> holdsWritesCache;  // table, in capitals -> its block writes may be held back
    std::map<std::string, std::set<std::string>> identityCache;  // table -> identity columns, in capitals
    std::set<StmtHandle*> liveStatements;

    void requireOpen() const {
        if (!connected) raiseObjectClosed();
    }

    // Before anything else goes to the server: the pending result's rows are
    // read and set aside, so its cursor is closed.
    void freeConnection() {
        if (PendingResult* p = pendingResult) {
            pendingResult = nullptr;
            p->setAside();
        }
    }

    void disconnect() noexcept {
        if (!connected) return;
        pendingResult = nullptr;
        for (StmtHandle* s : liveStatements) s->reset();
        liveStatements.clear();
        if (inTransaction) {
            // Closing the connection abandons unfinished work, as the server would.
            SQLEndTran(SQL_HANDLE_DBC, dbc.get(), SQL_ROLLBACK);
            SQLSetConnectAttr(dbc.get(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON),
                              SQL_IS_UINTEGER);
            inTransaction = false;
        }
        SQLDisconnect(dbc.get());
        connected = false;
        dbc.reset();
        env.reset();
    }

    std::string quoteIdentifier(const std::string& name) const {
        if (identifierQuote.empty()) return name;
        std::string out = identifierQuote;
        for (char c : name) {
            out += c;
            if (identifierQuote.size() == 1 && c == identifierQuote[0]) out += c;
        }
        out += identifierQuote;
        return out;
    }
};

// A statement handle registered with its session; freed with the object or
// when the connection closes, whichever comes first.
class Statement {
public:
    explicit Statement(std::shared_ptr<Session> session) : session_(std::move(session)) {
        session_->requireOpen();
        session_->freeConnection();
        check(SQLAllocHandle(SQL_HANDLE_STMT, session_->dbc.get(), handle_.receive()), SQL_HANDLE_DBC,
              session_->dbc.get());
        session_->liveStatements.insert(&handle_);
    }
    ~Statement() { session_->liveStatements.erase(&handle_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    SQLHSTMT get() const { return handle_.get(); }
    bool valid() const { return static_cast<bool>(handle_); }
    void free() {
        session_->liveStatements.erase(&handle_);
        handle_.reset();
    }
    [[noreturn]] void raiseError() const {
        try {
            raiseDiagnostics(SQL_HANDLE_STMT, handle_.get());
        } catch (const RuntimeError& e) {
            session_->noteFailure(e);
            throw;
        }
    }
    void verify(SQLRETURN rc) const {
        if (!SQL_SUCCEEDED(rc)) raiseError();
    }

private:
    std::shared_ptr<Session> session_;
    StmtHandle handle_;
};

// ---------------------------------------------------------------------------
// Parameters

struct ParamType {
    SQLSMALLINT sqlType = SQL_VARCHAR;
    SQLULEN size = 1;
    SQLSMALLINT digits = 0;
};

// Storage whose address the driver keeps until the statement has run.
struct ParamSlot {
    SQLLEN indicator = 0;
    unsigned char bit = 0;
    SQLSMALLINT i16 = 0;
    SQLINTEGER i32 = 0;
    SQLBIGINT i64 = 0;
    SQLDOUBLE dbl = 0;
    SQL_TIMESTAMP_STRUCT timestamp{};
    std::u16string text;
    Bytes bytes;
    char nullBuffer[2] = {};
};

// Binds the values to the "?" placeholders of a prepared statement (see odbc_backend.cpp).
void bindParameters(Statement& st, const std::vector<Value>& params,
                    const std::vector<std::optional<ParamType>>& nullTypes, bool canDescribe,
                    std::vector<ParamSlot>& slots);
SQLINTEGER sqlLength(const std::string& sql);
// Runs a statement; true when it ran, false when the driver answered that no
// row was touched (SQL_NO_DATA).
bool run(Statement& st, Session& session, const std::string& sql, const std::vector<Value>& params,
         const std::vector<std::optional<ParamType>>& nullTypes, std::vector<ParamSlot>& slots);
long rowsAffected(Statement& st);

// ---------------------------------------------------------------------------
// Columns and values

enum class ReadAs { Boolean, Int16, Int32, Int64, Double, Date, Time, Text, Bytes };

struct Column {
    FieldInfo info;
    SQLSMALLINT sqlType = SQL_UNKNOWN_TYPE;
    SQLULEN size = 0;
    SQLSMALLINT digits = 0;
    ReadAs readAs = ReadAs::Text;
    bool isLong = false;
    bool identity = false;  // the database numbers it (SQL_DESC_AUTO_UNIQUE_VALUE)

    // The type a Null bound for this column takes.
    ParamType paramType() const {
        if (info.type == FieldType::Unknown) return ParamType{};
        return ParamType{sqlType, size, digits};
    }
};

std::vector<Column> describeColumns(Statement& st);
Value readValue(Statement& st, std::size_t index, const Column& c);
// A row's values, read in column order.
std::vector<Value> readRow(Statement& st, const std::vector<Column>& columns);

// ---------------------------------------------------------------------------
// The table behind an editable recordset

struct TableRef {
    std::string text;    // as the statement writes it, reused in UPDATE and INSERT
    std::string schema;  // unquoted parts, for the catalog functions
    std::string name;
};

// Marks the identity columns among the result columns of an editable
// recordset of `table`, the first at result column `first` (1-based).
void markIdentityColumns(Session& session, Statement& st, const TableRef& table, std::vector<Column>& columns,
                         SQLUSMALLINT first);
// The table's primary key fields in key order (asked of the catalog once per table).
std::vector<std::string> primaryKeyOf(const std::shared_ptr<Session>& session, const TableRef& table);

// ---------------------------------------------------------------------------
// Held writes

// A write a recordset holds back until its block is flushed: the statement,
// its values, and the types of the Nulls among them.
struct HeldWrite {
    std::string sql;
    std::vector<Value> params;
    std::vector<std::optional<ParamType>> nullTypes;
    std::string identityTable;  // an insert with an explicit value for this table's identity column
    std::size_t place = 0;      // the place in its block of the row it writes
};

// A server takes an explicit value for an identity column only between
// these two statements (one table at a time per connection).
inline std::string identityInsertStatement(const std::string& table, bool on) {
    return "SET IDENTITY_INSERT " + table + (on ? " ON" : " OFF");
}

// Runs a statement that returns nothing and must succeed.
inline void runPlain(const std::shared_ptr<Session>& session, const std::string& sql) {
    Statement st(session);
    std::vector<ParamSlot> slots;
    run(st, *session, sql, {}, {}, slots);
}

// Sends `write` with IDENTITY_INSERT on for `table` around it (nothing more
// where table is empty); switched off again also when the write fails, since
// the setting outlives the transaction.
template <typename Write>
auto withIdentityInsert(const std::shared_ptr<Session>& session, const std::string& table, Write&& write) {
    if (table.empty()) return write();
    runPlain(session, identityInsertStatement(table, true));
    try {
        auto out = write();
        runPlain(session, identityInsertStatement(table, false));
        return out;
    } catch (...) {
        try {
            runPlain(session, identityInsertStatement(table, false));
        } catch (...) {
            // The write's error is the one to show.
        }
        throw;
    }
}

// Where the recordsets of a block put their writes while the session is in a
// transaction; null writes at once.
struct WriteQueue {
    std::shared_ptr<Session> session;
    std::vector<HeldWrite> writes;
    bool holding() const { return session->inTransaction; }
};


// An editable recordset holding the rows of `table` in memory (odbc_backend.cpp);
// with heldWrites, its writes go there while the session is in a transaction,
// marked with place (the place in its block of the row they write).
std::unique_ptr<Recordset> makeHeldRowsRecordset(std::shared_ptr<Session> session, std::vector<Column> columns,
                                                 std::vector<std::vector<Value>> rows, TableRef table,
                                                 WriteQueue* heldWrites, std::size_t place = 0);

// The block lookups of a table (odbc_blocks.cpp); holdWrites: its recordsets'
// writes are held back until the block's flush; keysOnly: the rows found are
// read with their key columns alone.
std::unique_ptr<KeyedRows> makeKeyedRows(std::shared_ptr<Session> session, const std::string& table,
                                         std::vector<std::string> keyFields, bool holdWrites, bool keysOnly);

}  // namespace prb::db::odbc_internal
