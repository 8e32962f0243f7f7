/*
 * Wraps a connection so that a test run fails wherever a strict server would refuse. Each
 * statement method first calls beforeStatement, which refuses everything once doomed_ is set, and
 * then runs the inner call through guarded. After a successful call, guarded refuses if any
 * watched recordset other than the one just opened still holds a result; after an error inside a
 * transaction, it marks the transaction doomed. Recordsets and keyed-row blocks are handed out
 * wrapped (Watched, StrictKeyedRows), so their reads and writes pass through the same guard, and
 * the write statements they report go through checkWrite. Only rollback or a failing commit clears
 * doomed_. EmbeddedDialect separately rewrites the program's statements for the driver's database.
 */
#include "support/strict_server.h"

#include <cctype>
#include <exception>
#include <unordered_map>

#include "platform/db/jet_sql.h"
#include "platform/errors.h"
#include "platform/text.h"

namespace prb::test {

namespace {

// Folds letter case for ASCII letters only, so identity names and SQL keywords compare without
// case.
std::string upper(const std::string& s) { return upperAscii(s); }

// The words after `keyword` up to a blank or "(": the table of an INSERT INTO
// or UPDATE.
std::string wordAfter(const std::string& sql, std::size_t at) {
    while (at < sql.size() && sql[at] == ' ') ++at;
    std::size_t end = at;
    while (end < sql.size() && sql[end] != ' ' && sql[end] != '(') ++end;
    std::string w = sql.substr(at, end - at);
    // A name in brackets or double quotes loses its first and last character, so "[T]" becomes
    // "T".
    if (w.size() >= 2 && (w.front() == '[' || w.front() == '"')) w = w.substr(1, w.size() - 2);
    return w;
}

// Column names of "INSERT INTO t (a, b) ..." or the assigned ones of
// "UPDATE t SET a = ?, b = ? WHERE ...", in capitals, without quotes.
std::vector<std::string> columnsWritten(const std::string& sql, bool insert) {
    std::vector<std::string> out;
    std::string list;
    if (insert) {
        // For an insert, the list runs from the first "(" to the first ")". For example, "INSERT
        // INTO t ([A], b) VALUES (?, ?)" gives "[A], b" and then the names "A" and "B". If either
        // parenthesis is absent, or they are in the wrong order, no names are returned.
        const auto open = sql.find('('), close = sql.find(')');
        if (open == std::string::npos || close == std::string::npos || close < open) return out;
        list = sql.substr(open + 1, close - open - 1);
    } else {
        // For an update, the list runs from " SET " to the next " WHERE ", or to the end. Both are
        // found in capitals, so any letter case matches, and the 5 skips " SET ". "UPDATE t SET a
        // = ?, b = ? WHERE k = ?" gives "a = ?, b = ?".
        const auto set = upper(sql).find(" SET ");
        if (set == std::string::npos) return out;
        const auto where = upper(sql).find(" WHERE ", set);
        list = sql.substr(set + 5, where == std::string::npos ? std::string::npos : where - set - 5);
    }
    std::size_t start = 0;
    for (;;) {
        const auto comma = list.find(',', start);
        std::string item(trim(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start), " "));
        // For an update, each item is cut at its "=", keeping only the assigned column.
        if (!insert) item = std::string(trim(item.substr(0, item.find('=')), " "));
        if (item.size() >= 2 && (item.front() == '[' || item.front() == '"')) item = item.substr(1, item.size() - 2);
        out.push_back(upper(item));
        // The last item has no comma after it and ends the loop. An empty list still yields one
        // empty name.
        if (comma == std::string::npos) return out;
        start = comma + 1;
    }
}

}  // namespace

// A recordset handed out by the strict connection: its statements (writes)
// are held to the rules too, and it is known while it may hold a result.
class StrictServer::Watched final : public db::Recordset {
public:
    // Either owns the recordset it is given (own) or borrows one that a keyed-row block keeps
    // (lent, with own null). It joins live_ at once so that afterStatement sees any result it
    // holds.
    Watched(StrictServer& owner, std::unique_ptr<db::Recordset> own, db::Recordset* lent)
        : owner_(owner), own_(std::move(own)), rs_(own_ ? *own_ : *lent) {
        owner_.live_.insert(this);
    }
    // Leaving live_ on destruction means a recordset that is gone can never be blamed for a second
    // open result.
    ~Watched() override { owner_.forget(this); }
    Watched(const Watched&) = delete;
    Watched& operator=(const Watched&) = delete;

    bool eof() const override { return rs_.eof(); }
    // Passing this as the opened recordset lets the move leave this recordset's own result held,
    // while any other live recordset that holds one is refused.
    void moveNext() override {
        owner_.guarded([&] {
            rs_.moveNext();
            return 0;
        }, this);
    }
    long recordCount() const override { return rs_.recordCount(); }
    int fieldCount() const override { return rs_.fieldCount(); }
    const db::FieldInfo& field(int index) const override { return rs_.field(index); }
    Value value(int index) const override { return rs_.value(index); }
    void addNew() override { rs_.addNew(); }
    void setValue(int index, const Value& v) override { rs_.setValue(index, v); }
    void setValue(int index, Value&& v) override { rs_.setValue(index, std::move(v)); }
    // The guard gets no opened recordset here, so after the write every live recordset holding a
    // result counts against it, this one included. The statement the recordset reports is then
    // held to the identity rules.
    void update() override {
        owner_.guarded([&] {
            rs_.update();
            owner_.checkWrite(rs_.lastWriteStatement());
            return 0;
        });
    }
    std::vector<std::vector<Value>> getRows() override {
        return owner_.guarded([&] { return rs_.getRows(); }, this);
    }
    // Closing is not guarded, so it is allowed even while the transaction is doomed.
    void close() override { rs_.close(); }
    bool isOpen() const override { return rs_.isOpen(); }
    bool reopen(const std::vector<Value>& params) override {
        return owner_.guarded([&] { return rs_.reopen(params); }, this);
    }
    bool canReopen() const override { return rs_.canReopen(); }
    std::string lastWriteStatement() const override { return rs_.lastWriteStatement(); }
    bool holdsResult() const override { return rs_.holdsResult(); }

private:
    StrictServer& owner_;
    // Null when the recordset is lent; rs_ then refers to the lent one.
    std::unique_ptr<db::Recordset> own_;
    db::Recordset& rs_;
};

namespace {

// Block lookups and held writes, held to the same rules.
class StrictKeyedRows final : public db::KeyedRows {
public:
    StrictKeyedRows(StrictServer& owner, std::unique_ptr<db::KeyedRows> inner)
        : owner_(owner), inner_(std::move(inner)) {}
    // The wrappers of an earlier lookup are dropped first, because the inner row sets they pointed
    // at belong to that lookup.
    void lookUp(const std::vector<std::vector<Value>>& keys) override {
        wrappers_.clear();
        owner_.guarded([&] {
            inner_->lookUp(keys);
            return 0;
        });
    }
    // Each inner row set gets one borrowing wrapper, kept by its pointer, so repeated calls return
    // the same Watched and live_ holds one entry per row set. A missing row set stays null.
    db::Recordset* rowsOf(std::size_t i) override {
        db::Recordset* rs = inner_->rowsOf(i);
        if (!rs) return nullptr;
        auto& w = wrappers_[rs];
        if (!w) w = std::make_unique<StrictServer::Watched>(owner_, nullptr, rs);
        return w.get();
    }
    bool holdsWrites() const override { return inner_->holdsWrites(); }
    // The statements a flush sent are checked only after they ran, inside the guard. A refused
    // write therefore dooms an open transaction like any database error.
    void flush() override {
        owner_.guarded([&] {
            inner_->flush();
            for (const auto& sql : inner_->lastStatements()) owner_.checkWrite(sql);
            return 0;
        });
    }
    std::vector<std::string> lastStatements() const override { return inner_->lastStatements(); }
    std::optional<std::size_t> refusedRow() const override { return inner_->refusedRow(); }

private:
    StrictServer& owner_;
    std::unique_ptr<db::KeyedRows> inner_;
    std::map<db::Recordset*, std::unique_ptr<StrictServer::Watched>> wrappers_;
};

}  // namespace

// For example, ("t", "id") is stored as "T.ID", the form checkWrite builds from the statement
// text.
void StrictServer::identityColumn(const std::string& table, const std::string& column) {
    identity_.insert(upper(table) + "." + upper(column));
}

// The refusal is recorded before it is raised, so a test can read refusals even after catching the
// error.
[[noreturn]] void StrictServer::refuse(const std::string& state, const std::string& text) {
    refusals.push_back(state + " " + text);
    raise(errnum::SyntaxOrAccess, text);
}

// Once an error has ended the transaction, every statement is refused with 25000 until rollback
// clears doomed_.
void StrictServer::beforeStatement() {
    if (doomed_)
        refuse("25000", "The current transaction cannot be committed and cannot support operations that write to the "
                        "log file. Roll back the transaction.");
}

// The backend may set a pending result aside before it sends a statement;
// what matters is that no result but the one just opened is held afterwards.
void StrictServer::afterStatement(const db::Recordset* opened) {
    // Only a result held by some recordset other than the one just opened is refused, with 24000.
    for (const Watched* w : live_)
        if (w != opened && w->holdsResult())
            refuse("24000", "Invalid cursor state: a second result was opened on the connection.");
}

namespace {

// An error the database raised, which ends the transaction here. The ODBC
// backend's own checks (a row not located, a batch of writes that changed
// fewer rows) raise the provider's generic number: the server saw no error
// then, and its transaction goes on.
bool endsTransaction(const std::exception& e) {
    // Anything that is not a RuntimeError counts as ending the transaction. Only the provider's
    // generic number, raised by the backend's own checks, does not.
    const auto* runtime = dynamic_cast<const RuntimeError*>(&e);
    return !runtime || runtime->number() != errnum::ProviderGeneric;
}

}  // namespace

// Runs one call under the rules. The inner call runs first, and afterStatement follows only when
// it succeeded.
template <typename F>
auto StrictServer::guarded(F&& call, const db::Recordset* opened) -> decltype(call()) {
    // Callers such as Watched and StrictKeyedRows call guarded directly, and this is their only
    // doomed check.
    if (doomed_) beforeStatement();
    try {
        auto out = call();
        afterStatement(opened);
        return out;
    } catch (const std::exception& e) {
        // Only the first transaction-ending error is recorded. Errors outside a transaction doom
        // nothing. The original exception is then rethrown unchanged.
        if (inner().inTransaction() && !doomed_ && endsTransaction(e)) {
            doomed_ = true;
            transactionEnders.push_back(e.what());
        }
        throw;
    }
}

// For example, "SET IDENTITY_INSERT T ON; INSERT INTO T (ID, A) VALUES (?, ?)" sets identityOn and
// leaves only the INSERT to check. A statement that is neither INSERT nor UPDATE is not checked.
void StrictServer::checkWrite(const std::string& statement) {
    // An insert into an identity column goes between SET IDENTITY_INSERT ON
    // and OFF; an update never sets it.
    if (statement.empty()) return;
    std::string sql = statement;
    bool identityOn = false;
    const std::string on = "SET IDENTITY_INSERT ";
    if (sql.rfind(on, 0) == 0) {
        const auto semi = sql.find("; ");
        // The prefix must name something and end with " ON" in capitals. If there is no "; ",
        // nothing remains to check, and the statement passes.
        identityOn = sql.substr(0, semi).size() > on.size() && upper(sql.substr(0, semi)).ends_with(" ON");
        sql = semi == std::string::npos ? std::string() : sql.substr(semi + 2);
    }
    const std::string head = upper(sql);
    const bool insert = head.rfind("INSERT INTO ", 0) == 0;
    const bool update = head.rfind("UPDATE ", 0) == 0;
    if (!insert && !update) return;
    // 12 and 7 are the lengths of "INSERT INTO " and "UPDATE ".
    const std::string table = upper(wordAfter(sql, insert ? 12 : 7));
    for (const auto& column : columnsWritten(sql, insert)) {
        if (!identity_.count(table + "." + column)) continue;
        // An update of an identity column is refused even when IDENTITY_INSERT was switched on.
        if (update) refuse("42000", "Cannot update identity column '" + column + "'.");
        if (!identityOn)
            refuse("23000", "Cannot insert explicit value for identity column in table '" + table +
                                "' when IDENTITY_INSERT is set to OFF.");
    }
}

long StrictServer::execute(const std::string& sql, const std::vector<Value>& params) {
    beforeStatement();
    return guarded([&] {
        // The statement already ran on the inner connection when checkWrite refuses it. The
        // refusal is not the provider's generic error, so inside a transaction it dooms that
        // transaction.
        const long n = inner().execute(sql, params);
        checkWrite(sql);
        return n;
    });
}

std::unique_ptr<db::Recordset> StrictServer::openRecordset(const std::string& sql, db::CursorType cursor,
                                                           db::LockType lock, const std::vector<Value>& params) {
    beforeStatement();
    // The recordset is watched before the check, so the result it holds is
    // the one allowed.
    std::unique_ptr<Watched> out;
    // The open does not go through guarded, because the Watched must exist before afterStatement
    // can allow its result. The catch repeats guarded's doom rule. If the check refuses, out is
    // destroyed while unwinding and leaves live_.
    try {
        out = std::make_unique<Watched>(*this, inner().openRecordset(sql, cursor, lock, params), nullptr);
        afterStatement(out.get());
    } catch (const std::exception& e) {
        if (inner().inTransaction() && !doomed_ && endsTransaction(e)) {
            doomed_ = true;
            transactionEnders.push_back(e.what());
        }
        throw;
    }
    return out;
}

// Beginning a transaction is not guarded, so an error here dooms nothing.
void StrictServer::beginTransaction() {
    beforeStatement();
    inner().beginTransaction();
}

void StrictServer::commit() {
    // A commit after an error rolls back, clears doomed_, records a 25000 refusal and fails, so a
    // new transaction can start afterwards.
    if (doomed_) {
        doomed_ = false;
        inner().rollback();
        refusals.push_back("25000 COMMIT after an error");
        raise(errnum::SyntaxOrAccess, "COMMIT can only be used in transaction blocks");
    }
    beforeStatement();
    inner().commit();
}

void StrictServer::rollback() {
    // doomed_ is cleared before the inner rollback, so it is cleared even if that rollback throws.
    doomed_ = false;
    inner().rollback();
}

bool StrictServer::hasTable(const std::string& table) {
    beforeStatement();
    return guarded([&] { return inner().hasTable(table); });
}

bool StrictServer::hasColumn(const std::string& table, const std::string& column) {
    beforeStatement();
    return guarded([&] { return inner().hasColumn(table, column); });
}

std::unique_ptr<db::KeyedRows> StrictServer::keyedRows(const std::string& table,
                                                       const std::vector<std::string>& keyFields, db::KeyedRead read) {
    // No beforeStatement here: asking for a block is allowed while doomed, and its later lookups
    // are refused through guarded. A null block is passed on unwrapped.
    auto rows = inner().keyedRows(table, keyFields, read);
    if (!rows) return nullptr;
    return std::make_unique<StrictKeyedRows>(*this, std::move(rows));
}

db::TableCopyOutcome StrictServer::copyTables(const std::vector<db::TableCopyPart>& parts) {
    beforeStatement();
    return guarded([&] { return inner().copyTables(parts); });
}

void StrictServer::savepoint(const std::string& name) {
    beforeStatement();
    guarded([&] {
        inner().savepoint(name);
        return 0;
    });
}

void StrictServer::rollbackToSavepoint(const std::string& name) {
    // A transaction an error ended has no savepoint to go back to.
    beforeStatement();
    guarded([&] {
        inner().rollbackToSavepoint(name);
        return 0;
    });
}

void StrictServer::releaseSavepoint(const std::string& name) {
    beforeStatement();
    guarded([&] {
        inner().releaseSavepoint(name);
        return 0;
    });
}

namespace {

// Keeps "CSTR(" or "INT(" that ends a longer name, such as "XINT(", from being rewritten.
bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The embedded database's rewrite, and for the two functions of the dialect
// the run needs that the driver's database lacks, CStr(x) and Int(x), a cast
// (the same for the whole numbers they meet there).
std::string driverForm(const std::string& sql) {
    // Each call of CStr or Int becomes a cast. For example, "Int(a+1)" becomes "CAST((a+1) AS
    // INTEGER)". The search works on a capitalised copy, so any letter case is found. Search
    // resumes at at + 1 in the rewritten text, so the "INT(" pass also reaches calls nested inside
    // a rewritten CStr.
    std::string s = db::jet::toSqlite(sql);
    for (const auto& [name, type] : {std::pair{"CSTR(", "TEXT"}, std::pair{"INT(", "INTEGER"}}) {
        for (std::size_t at = upperAscii(s).find(name); at != std::string::npos; at = upperAscii(s).find(name, at + 1)) {
            if (at > 0 && isNameChar(s[at - 1])) continue;
            const std::size_t open = at + std::string_view(name).size() - 1;
            int depth = 0;
            std::size_t close = open;
            // depth counts parentheses from the call's "(" until the matching ")".
            for (; close < s.size(); ++close) {
                if (s[close] == '(') ++depth;
                if (s[close] == ')' && --depth == 0) break;
            }
            // An unbalanced call ends the rewriting of that function, and the rest of the text
            // keeps it as written.
            if (close >= s.size()) break;
            s = s.substr(0, at) + "CAST((" + s.substr(open + 1, close - open - 1) + ") AS " + type + ")" +
                s.substr(close + 1);
        }
    }
    return s;
}

class EmbeddedDialect final : public db::ForwardingConnection {
public:
    using ForwardingConnection::ForwardingConnection;
    // The embedded database's provider name is reported, so the program writes the statements it
    // writes for that database.
    const std::string& provider() const override { return provider_; }
    long execute(const std::string& sql, const std::vector<Value>& params) override {
        return inner().execute(cached(sql), params);
    }
    std::unique_ptr<db::Recordset> openRecordset(const std::string& sql, db::CursorType cursor, db::LockType lock,
                                                 const std::vector<Value>& params) override {
        return inner().openRecordset(cached(sql), cursor, lock, params);
    }

private:
    // A run sends the same texts again and again (a statement for each
    // material): each is rewritten once, as a server parses a text once.
    const std::string& cached(const std::string& sql) {
        // The whole cache is dropped once it passes 4096 texts, which bounds its memory. The
        // returned reference lives in forms_ until a later call may clear it.
        if (forms_.size() > 4096) forms_.clear();
        auto it = forms_.find(sql);
        if (it == forms_.end()) it = forms_.emplace(sql, driverForm(sql)).first;
        return it->second;
    }

    std::unordered_map<std::string, std::string> forms_;
    std::string provider_ = "Microsoft.Jet.OLEDB.4.0";
};

}  // namespace

// The collation extension is loaded from the value the build supplies in PRB_SERVER_COLLATION, and
// the driver does not wait for the disk at each commit.
std::string testDriverAttributes() { return std::string("LoadExt=") + PRB_SERVER_COLLATION + ";SyncPragma=OFF;"; }

std::unique_ptr<db::Connection> openOdbcInEmbeddedDialect(const std::filesystem::path& file) {
    db::ProviderSettings odbc;
    odbc.odbcExtra = testDriverAttributes();
    odbc.odbcDriver = "SQLite3";
    odbc.connectTimeoutSeconds = 5;
    // The server-style connection text carries the database file as its Database, while the
    // driver, its extra attributes and a 5-second connect timeout come from the settings. The
    // EmbeddedDialect wrapper rewrites each statement before the driver sees it.
    return std::make_unique<EmbeddedDialect>(
        db::openConnection("Provider=SQLNCLI;Server=local;Database=" + file.string() + ";UID=t;PWD=t;", odbc));
}

}  // namespace prb::test
