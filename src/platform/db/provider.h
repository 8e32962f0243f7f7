// The database provider: connections, recordsets and fields with the object
// model the rest of the program expects, over two backends:
//   sqlite - the embedded file database that stands where a Jet file stands;
//            a real Jet file is loaded into a temporary one (jet_file.h);
//   odbc   - SQL Server (or anything with an ODBC driver) through unixODBC.
// Every failure raises prb::RuntimeError with a provider error number.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/value.h"

namespace prb::db {

enum class CursorType { ForwardOnly = 0, Keyset = 1 };
enum class LockType { ReadOnly = 1, Optimistic = 3 };

enum class FieldType { Boolean, Int16, Int32, Int64, Double, Date, Text, Bytes, Unknown };

struct FieldInfo {
    std::string name;
    FieldType type = FieldType::Unknown;
    // Declared width of a text column (VARCHAR(50) gives 50); a text column
    // without a declared width reports a width that cuts nothing.
    long definedSize = 0;
};

inline constexpr long kUnlimitedTextSize = 1073741823;

class Recordset {
public:
    virtual ~Recordset() = default;

    virtual bool eof() const = 0;
    virtual void moveNext() = 0;
    // Number of rows, or -1 when the cursor cannot tell (forward-only).
    virtual long recordCount() const = 0;

    virtual int fieldCount() const = 0;
    virtual const FieldInfo& field(int index) const = 0;
    // Index of the field of that name, compared without regard to letter case
    // as the field collection does; -1 when absent.
    int fieldIndex(std::string_view name) const;
    // Value of a field of the current row.
    virtual Value value(int index) const = 0;
    // By name; a missing name raises "Item cannot be found in the collection
    // corresponding to the requested name or ordinal."
    Value value(std::string_view name) const;

    // Editable (keyset, optimistic) recordsets only.
    virtual void addNew() = 0;
    virtual void setValue(int index, const Value& v) = 0;
    // The same, taking the value over (a backend may keep it without a copy).
    virtual void setValue(int index, Value&& v) { setValue(index, static_cast<const Value&>(v)); }
    void setValue(std::string_view name, const Value& v);
    // Writes the row being added, or the fields set on the current row;
    // only fields that were set are written. Exactly one row is changed.
    virtual void update() = 0;

    // All remaining rows, row by row (each row one value per field).
    virtual std::vector<std::vector<Value>> getRows() = 0;

    virtual void close() = 0;
    virtual bool isOpen() const = 0;

    // Opens the recordset again after close(): the same text, cursor and lock
    // on the same connection, with these values for its parameters, as a new
    // openRecordset would. A row-by-row caller saves preparing the text anew
    // for every row. False when the recordset cannot (nothing changes then;
    // the caller opens the text anew).
    virtual bool reopen(const std::vector<Value>& params) {
        (void)params;
        return false;
    }
    // Whether reopen can do that; a caller keeps a closed recordset only then.
    virtual bool canReopen() const { return false; }

    // The statement the last update() sent to the database, as the backend
    // wrote it (parameters as "?"); empty when nothing was sent.
    virtual std::string lastWriteStatement() const { return {}; }

    // Whether rows of this recordset are still pending in the database's
    // answer, so that its connection holds an open result for it. A server
    // without multiple active result sets takes no other statement then.
    virtual bool holdsResult() const { return false; }

    // The recordset whose values this one hands on unchanged: itself, or the
    // one a wrapper (counting, tracing) passes value() on to. A backend may
    // read the current row's values there as its database holds them.
    virtual const Recordset& valuesFrom() const { return *this; }
};

// What a block lookup reads of the rows it finds.
enum class KeyedRead { WholeRows, KeysOnly };

// The destination rows of a table transfer, found a block of keys at a time
// instead of one lookup per row. Made by Connection::keyedRows for one table
// and its key fields.
class KeyedRows {
public:
    virtual ~KeyedRows() = default;

    // Finds the rows of every key of a block in one go (or few statements);
    // keys[i] holds row i's values in key-field order, as they would be bound
    // to "k1=? AND k2=?": the database compares them exactly as it would
    // there. Replaces the block found before.
    virtual void lookUp(const std::vector<std::vector<Value>>& keys) = 0;
    // The editable recordset of key i of the last block, as that key's own
    // lookup would open it: on the row it found, at its end when it found none
    // (addNew adds a row). Null when the block cannot stand in for the key's
    // own lookup (several rows hold the key): the caller looks it up itself.
    // Valid until the next call.
    virtual Recordset* rowsOf(std::size_t i) = 0;
    // True when update() on those recordsets holds the writes back until
    // flush(); false when each write is sent at once, as it is row by row.
    virtual bool holdsWrites() const { return false; }
    // Sends the writes held back, in order. A failure raises; the caller
    // undoes the block and does it again row by row where it can.
    virtual void flush() {}
    // After a flush that failed: the place in the last block of the row whose
    // write the database refused, when that can be told for sure: that write
    // failed and every write of the rows before it landed (so row by row would
    // have stopped at that row). None when it cannot be told (a driver that
    // does not say which write of an array failed, writes of earlier rows not
    // sent yet, a failure that was no write's).
    virtual std::optional<std::size_t> refusedRow() const { return std::nullopt; }
    // The statements the last lookUp or flush sent, as written (for the trace).
    virtual std::vector<std::string> lastStatements() const { return {}; }
};

// The rows of a source recordset written into a destination table by the
// destination database itself, in one statement, in place of the row loop:
// each row (in the order the recordset gives them) is added, or, when a row
// of its key is there, updated; a key met again sees the row written before
// it. Values are made ready for their columns as the field writer makes them.
struct TableCopy {
    struct Column {
        std::string destination;  // the destination column
        int source = -1;          // the source recordset's field copied into it; -1: `fixed`
        Value fixed;              // written into every row
        bool key = false;         // written when a row is added, left as it is when one is updated
        // What a rule makes of the source value before it is made ready for
        // the column (not for keys); may raise, which fails the copy.
        std::function<Value(const Value&)> transform;
        // A copied value that a rule then writes over (the row loop writes
        // both): the source value is made ready for the column all the same
        // (which may fail the copy, as it fails the row), and `fixed` written.
        bool overwritten = false;
    };
    std::string table;
    std::vector<Column> columns;  // the key fields among them
    bool update = false;          // found rows are updated (else left as they are)
    // Called for each source row as it is read.
    std::function<void()> eachRow;
};

// One table of a copy of several: its rows and what is done with them.
struct TableCopyPart {
    Recordset* rows = nullptr;
    const TableCopy* copy = nullptr;
};

struct TableCopyOutcome {
    // False: nothing was changed (the copy does not apply to a table, a value
    // needs what only the row loop does, or a statement failed); the caller
    // goes row by row, which reproduces any error at its own row.
    bool done = false;
    // Whether the first table's source recordset was read from (the caller
    // reads it again from its first row when the copy was not done).
    bool read = false;
    long rows = 0;     // source rows copied, of every table
    long added = 0;    // destination rows added
    long updated = 0;  // destination rows updated
    std::vector<std::string> statements;  // sent, as written, also when not done (for the trace)
    std::string declined;  // not done: why, in words ("a trigger on the table", "the disk is full")
};

// A recordset owned elsewhere, lent through the interface (to a wrapper that
// takes its recordsets by ownership); a wrapper that changes a few calls
// derives from it.
class LentRecordset : public Recordset {
public:
    explicit LentRecordset(Recordset& rs) : rs_(rs) {}
    bool eof() const override { return rs_.eof(); }
    void moveNext() override { rs_.moveNext(); }
    long recordCount() const override { return rs_.recordCount(); }
    int fieldCount() const override { return rs_.fieldCount(); }
    const FieldInfo& field(int index) const override { return rs_.field(index); }
    Value value(int index) const override { return rs_.value(index); }
    void addNew() override { rs_.addNew(); }
    void setValue(int index, const Value& v) override { rs_.setValue(index, v); }
    void setValue(int index, Value&& v) override { rs_.setValue(index, std::move(v)); }
    void update() override { rs_.update(); }
    std::vector<std::vector<Value>> getRows() override { return rs_.getRows(); }
    void close() override { rs_.close(); }
    bool isOpen() const override { return rs_.isOpen(); }
    std::string lastWriteStatement() const override { return rs_.lastWriteStatement(); }
    bool holdsResult() const override { return rs_.holdsResult(); }

protected:
    Recordset& lent() const { return rs_; }

private:
    Recordset& rs_;
};

class Connection {
public:
    virtual ~Connection() = default;

    // The connection string as it was given (the ADO form).
    virtual const std::string& connectionString() const = 0;
    // The provider name: the "Provider=" field of the connection string.
    virtual const std::string& provider() const = 0;
    // 1 when open, 0 when closed.
    virtual int state() const = 0;
    virtual void close() = 0;

    // Runs a statement that returns no rows; returns the rows affected.
    // Parameters bind to "?" placeholders, in order.
    virtual long execute(const std::string& sql, const std::vector<Value>& params = {}) = 0;
    virtual std::unique_ptr<Recordset> openRecordset(const std::string& sql, CursorType cursor, LockType lock,
                                                     const std::vector<Value>& params = {}) = 0;

    virtual void beginTransaction() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    virtual bool inTransaction() const = 0;

    // Whether the database has a table (or view) of that name, and a column
    // of that name in a table, letter case ignored. Asked of the database's
    // catalog, never by a statement that fails: on a server an error may end
    // the open transaction. Backends without a catalog raise.
    virtual bool hasTable(const std::string& table);
    virtual bool hasColumn(const std::string& table, const std::string& column);

    // Statements this connection has run on its database so far, counted by
    // the backend (each execution once, the writes of recordsets included);
    // 0 where the backend does not count.
    virtual std::uint64_t statementsRun() const { return 0; }

    // Block lookups and writes for a table transfer matching rows by these
    // key fields; null where the backend has none (the transfer then looks up
    // and writes row by row). KeysOnly: the rows found hold their key fields
    // alone (whether a row is there, asked without reading the rest of it);
    // they take no writes.
    virtual std::unique_ptr<KeyedRows> keyedRows(const std::string& table, const std::vector<std::string>& keyFields,
                                                 KeyedRead read = KeyedRead::WholeRows) {
        (void)table;
        (void)keyFields;
        (void)read;
        return nullptr;
    }
    // Writes the rows of each part into its table, one statement a table, in
    // order; all of them or (not done) none. See TableCopy. Backends without
    // it answer "not done" and change nothing.
    virtual TableCopyOutcome copyTables(const std::vector<TableCopyPart>& parts) {
        (void)parts;
        return {};
    }
    TableCopyOutcome copyTable(Recordset& source, const TableCopy& copy) { return copyTables({{&source, &copy}}); }
    // Whether copyTables can do anything here (the table transfer's path chooser asks).
    virtual bool copiesTables() const { return false; }
    // A savepoint in the open transaction, and going back to it or letting it
    // go. Backends whose KeyedRows hold writes back have them.
    virtual void savepoint(const std::string& name);
    virtual void rollbackToSavepoint(const std::string& name);
    virtual void releaseSavepoint(const std::string& name);

    // The engine read these rows ahead and reads them again by a statement of
    // their own, having left the first reading unused: a connection that
    // counts the rows read takes them off, so that each counts once.
    virtual void rowsReadAgain(long rows) { (void)rows; }

    // The next values to read rows for, at most `most` of them, put into
    // `values` (emptied first); false when none are left.
    using ValueFeed = std::function<bool(std::vector<Value>& values, std::size_t most)>;
    // The rows a read-only statement with one parameter ("SELECT * FROM tblX
    // WHERE Col=?") reads for each value the feed gives, in turn, read by as
    // few statements as the database takes: the same rows, in the same order
    // and as the same values, as opening it with each value one after the
    // other would read. The feed is asked as the rows are read. Null, before
    // the feed is asked, where the backend cannot promise that for this
    // statement (the caller opens it value by value).
    virtual std::unique_ptr<Recordset> openRowsForEach(const std::string& sql, ValueFeed feed) {
        (void)sql;
        (void)feed;
        return nullptr;
    }
};

// A connection that passes everything on to another one; wrappers override
// what they change.
class ForwardingConnection : public Connection {
public:
    explicit ForwardingConnection(std::unique_ptr<Connection> inner) : owned_(std::move(inner)), inner_(owned_.get()) {}
    // Passes on to a connection owned elsewhere, which must outlive it.
    explicit ForwardingConnection(Connection& inner) : inner_(&inner) {}

    const std::string& connectionString() const override { return inner_->connectionString(); }
    const std::string& provider() const override { return inner_->provider(); }
    int state() const override { return inner_->state(); }
    void close() override { inner_->close(); }
    long execute(const std::string& sql, const std::vector<Value>& params) override {
        return inner_->execute(sql, params);
    }
    std::unique_ptr<Recordset> openRecordset(const std::string& sql, CursorType cursor, LockType lock,
                                             const std::vector<Value>& params) override {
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
    std::uint64_t statementsRun() const override { return inner_->statementsRun(); }
    std::unique_ptr<KeyedRows> keyedRows(const std::string& table, const std::vector<std::string>& keyFields,
                                         KeyedRead read = KeyedRead::WholeRows) override {
        return inner_->keyedRows(table, keyFields, read);
    }
    TableCopyOutcome copyTables(const std::vector<TableCopyPart>& parts) override { return inner_->copyTables(parts); }
    bool copiesTables() const override { return inner_->copiesTables(); }
    void savepoint(const std::string& name) override { inner_->savepoint(name); }
    void rollbackToSavepoint(const std::string& name) override { inner_->rollbackToSavepoint(name); }
    void releaseSavepoint(const std::string& name) override { inner_->releaseSavepoint(name); }
    void rowsReadAgain(long rows) override { inner_->rowsReadAgain(rows); }
    std::unique_ptr<Recordset> openRowsForEach(const std::string& sql, ValueFeed feed) override {
        return inner_->openRowsForEach(sql, std::move(feed));
    }

protected:
    Connection& inner() const { return *inner_; }

private:
    std::unique_ptr<Connection> owned_;
    Connection* inner_;
};

// Settings of the providers that do not come from the connection string.
struct ProviderSettings {
    // ODBC driver used for a server connection ("FreeTDS", "ODBC Driver 18 for SQL Server", ...).
    std::string odbcDriver = "FreeTDS";
    // Extra attributes appended to the ODBC connection string (e.g. "TDS_Version=7.4;").
    std::string odbcExtra;
    int connectTimeoutSeconds = 15;
    // Whether the writes a block holds back go as one array of parameter sets
    // per statement (else one write at a time, which a driver that mishandles
    // arrays needs, and which lets a refused write name its row).
    bool parameterArrays = true;
    // Login and password of the fixed server login, when the connection string
    // names one (UID=/PWD=); empty means: as the connection string says.
};

// The errors every backend raises in the same words.
[[noreturn]] void raiseObjectClosed();
[[noreturn]] void raiseNoCurrentRecord();
[[noreturn]] void raiseItemNotFound();
[[noreturn]] void raiseNotUpdatable();
// A savepoint's name, which goes into its statement as written: the
// program's own, letters, digits and _ only (at most 32, as servers take);
// any other raises.
const std::string& checkedSavepointName(const std::string& name);

// Opens a connection from an ADO-style connection string:
//  "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=<file>;..." -> sqlite backend
//  (a real Jet file, told by its header: a temporary copy, jet_file.h);
//  any other provider -> odbc backend with settings.odbcDriver.
// Failure raises RuntimeError.
std::unique_ptr<Connection> openConnection(const std::string& connectionString, const ProviderSettings& settings);

// The one reader of connection strings, for every backend.
// "Key=Value;Key=Value;...": a value may be quoted by ', " or {} (the closing
// character doubled inside stands for itself) and then holds ";" freely; an
// unquoted value runs to the next ";", blanks around it trimmed. "==" in a
// key is a literal "=", so a key ends at the first single "=". A part without
// "=" carries nothing.
struct ConnectionAttribute {
    std::string key;
    std::string value;
};
std::vector<ConnectionAttribute> parseConnectionString(std::string_view connectionString);

// The value of the last attribute with one of the names (letter case
// ignored); nullopt when there is none.
std::optional<std::string> findConnectionAttribute(const std::vector<ConnectionAttribute>& attributes,
                                                   std::initializer_list<std::string_view> names);

// The value of the attribute named key, "" when it is absent.
std::string connectionStringAttribute(const std::string& connectionString, std::string_view key);

}  // namespace prb::db
