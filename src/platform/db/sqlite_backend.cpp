// The embedded file database: what the program opens under the Jet provider
// name. Statements arrive in the Jet dialect, are rewritten for SQLite
// (jet_sql.h) and run with the Jet functions registered (jet_functions.h);
// errors come back with the numbers and texts of the Jet provider.
//
// Sections, in order:
//   column types           declared types as FieldInfo; values read as their
//                          column's type and made ready for it on write (the
//                          field writer's conversions, shared with the copy)
//   the catalog            foreign keys, primary keys, statements of the
//                          program's own (shared with the copy)
//   prepared statements    the statement cache, loans from it, the database
//                          (related-record and duplicate checks, error texts)
//   recordsets             forward-only, and keyset (editable: the rows' ids
//                          first, a row's values when first asked for)
//   connection             open, transactions, the fixed page cache; creating
//                          a database file
// A table copied by one statement is sqlite_copy.cpp's (its checks, its
// statement, its virtual table); the connection hands it on. What the two
// share is declared in sqlite_internal.h.
#include "platform/db/sqlite_backend.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <list>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "platform/db/jet_functions.h"
#include "platform/db/jet_sql.h"
#include "platform/db/sqlite_copy.h"
#include "platform/db/sqlite_internal.h"
#include "platform/errors.h"
#include "platform/text.h"

namespace prb::db {

namespace {

constexpr int kBusyTimeoutMs = 5000;
constexpr std::size_t kStatementCacheSize = 300;
constexpr std::size_t kRewriteCacheSize = 1000;

const std::string kProviderName = "Microsoft.Jet.OLEDB.4.0";

struct DbDeleter {
    void operator()(sqlite3* d) const { sqlite3_close_v2(d); }
};
using DbPtr = std::unique_ptr<sqlite3, DbDeleter>;

const char* const kRelatedRequired = "You cannot add or change a record because a related record is required in table '";
const char* const kDuplicate =
    "The changes you requested to the table were not successful because they would create duplicate values in the "
    "index, primary key, or relationship.";

std::string relatedRequired(const std::string& parent) { return kRelatedRequired + parent + "'."; }
std::string includesRelated(const std::string& child) {
    return "The record cannot be deleted or changed because table '" + child + "' includes related records.";
}

// Memory statistics cost a global lock on every allocation (this build of the
// engine has no per-connection small-allocation pool, so a statement allocates
// on every run) and nothing reads them. Only possible before the engine's
// first use in the process; a later call is refused harmlessly.
void configureEngine() {
    static const bool configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
    (void)configured;
}

// Also at start-up, before a program's own first use of the engine (a tool
// that builds its files directly, a test fixture).
const bool kEngineConfigured = (configureEngine(), true);

}  // namespace

// ---- column types ---------------------------------------------------------

namespace sqlite {

FieldInfo describeDeclared(std::string name, const char* decl) {
    FieldInfo f;
    f.name = std::move(name);
    if (!decl || !*decl) return f;  // an expression: typed by its values
    const std::string u = upperAscii(trim(decl, kWhitespace));
    const auto paren = u.find('(');
    const std::string base(trim(std::string_view(u).substr(0, paren), kWhitespace));
    long width = 0;
    if (paren != std::string::npos) width = std::strtol(u.c_str() + paren + 1, nullptr, 10);
    auto is = [&](std::initializer_list<const char*> names) {
        for (const char* n : names)
            if (base == n) return true;
        return false;
    };
    if (is({"BOOLEAN", "BOOL", "BIT", "YESNO", "LOGICAL", "YES/NO"})) f.type = FieldType::Boolean;
    else if (is({"SMALLINT", "INT2", "SHORT", "TINYINT", "BYTE", "INTEGER1", "INTEGER2"})) f.type = FieldType::Int16;
    else if (is({"INTEGER", "INT", "LONG", "COUNTER", "AUTOINCREMENT", "INT4", "MEDIUMINT", "INTEGER4"})) f.type = FieldType::Int32;
    else if (is({"BIGINT", "INT8", "INTEGER8"})) f.type = FieldType::Int64;
    else if (is({"REAL", "DOUBLE", "DOUBLE PRECISION", "FLOAT", "FLOAT4", "FLOAT8", "SINGLE", "NUMERIC", "DECIMAL",
                 "NUMBER", "CURRENCY", "MONEY", "SMALLMONEY"}))
        f.type = FieldType::Double;
    else if (is({"DATE", "DATETIME", "TIME", "TIMESTAMP", "SMALLDATETIME", "DATETIME2"})) f.type = FieldType::Date;
    else if (is({"BLOB", "BINARY", "VARBINARY", "IMAGE", "LONGBINARY", "OLEOBJECT", "GENERAL"})) f.type = FieldType::Bytes;
    else if (u.find("INT") != std::string::npos) f.type = FieldType::Int32;  // the engine's own affinity rules
    else if (u.find("CHAR") != std::string::npos || u.find("CLOB") != std::string::npos ||
             u.find("TEXT") != std::string::npos || is({"MEMO", "STRING", "NTEXT"}))
        f.type = FieldType::Text;
    else if (u.find("BLOB") != std::string::npos) f.type = FieldType::Bytes;
    else f.type = FieldType::Double;
    switch (f.type) {
        case FieldType::Boolean:
        case FieldType::Int16: f.definedSize = 2; break;
        case FieldType::Int32: f.definedSize = 4; break;
        case FieldType::Int64:
        case FieldType::Double:
        case FieldType::Date: f.definedSize = 8; break;
        case FieldType::Text:
        case FieldType::Bytes: f.definedSize = width > 0 ? width : kUnlimitedTextSize; break;
        case FieldType::Unknown: break;
    }
    return f;
}

namespace {

// An expression column takes the type of the value it holds.
void typeFromValue(FieldInfo& f, sqlite3_stmt* s, int col) {
    switch (sqlite3_column_type(s, col)) {
        case SQLITE_INTEGER: {
            const auto v = sqlite3_column_int64(s, col);
            const bool small = v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
            f.type = small ? FieldType::Int32 : FieldType::Int64;
            f.definedSize = small ? 4 : 8;
            break;
        }
        case SQLITE_FLOAT: f.type = FieldType::Double; f.definedSize = 8; break;
        case SQLITE_TEXT: f.type = FieldType::Text; f.definedSize = kUnlimitedTextSize; break;
        case SQLITE_BLOB: f.type = FieldType::Bytes; f.definedSize = kUnlimitedTextSize; break;
        default: break;
    }
}

}  // namespace

std::string_view columnText(sqlite3_stmt* s, int col) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, col));
    return p ? std::string_view(p, static_cast<std::size_t>(sqlite3_column_bytes(s, col))) : std::string_view();
}

namespace {

// Cells are read through the column's value object: one call into the engine
// per cell instead of one for the type and one more for the content.
std::string_view valueText(sqlite3_value* v) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return p ? std::string_view(p, static_cast<std::size_t>(sqlite3_value_bytes(v))) : std::string_view();
}

Value integerValue(std::int64_t v, FieldType type) {
    if (type == FieldType::Int16 && v >= -32768 && v <= 32767) return Value(static_cast<std::int16_t>(v));
    if (type != FieldType::Int64 && v >= std::numeric_limits<std::int32_t>::min() &&
        v <= std::numeric_limits<std::int32_t>::max())
        return Value(static_cast<std::int32_t>(v));
    return Value(v);
}

Value naturalValue(sqlite3_value* v) {
    switch (sqlite3_value_type(v)) {
        case SQLITE_INTEGER: return integerValue(sqlite3_value_int64(v), FieldType::Int32);
        case SQLITE_FLOAT: return Value(sqlite3_value_double(v));
        case SQLITE_TEXT: return Value(std::string(valueText(v)));
        case SQLITE_BLOB: {
            const auto* p = static_cast<const std::uint8_t*>(sqlite3_value_blob(v));
            return Value(Bytes(p, p + sqlite3_value_bytes(v)));
        }
        default: return Value::null();
    }
}

// A stored value as the column's declared type reads it; a value that the
// type cannot read comes back as stored rather than being lost.
Value readColumn(sqlite3_stmt* s, int col, FieldType type) {
    sqlite3_value* v = sqlite3_column_value(s, col);
    const int st = sqlite3_value_type(v);
    if (st == SQLITE_NULL) return Value::null();
    switch (type) {
        case FieldType::Boolean:
            if (st == SQLITE_INTEGER) return Value(sqlite3_value_int64(v) != 0);
            if (st == SQLITE_FLOAT) return Value(sqlite3_value_double(v) != 0.0);
            if (st == SQLITE_TEXT) {
                const std::string u = upperAscii(trim(valueText(v), kWhitespace));
                if (u == "TRUE") return Value(true);
                if (u == "FALSE") return Value(false);
                if (const auto n = jet::parseNumber(u)) return Value(*n != 0.0);
            }
            break;
        case FieldType::Int16:
        case FieldType::Int32:
        case FieldType::Int64:
            if (st == SQLITE_INTEGER) return integerValue(sqlite3_value_int64(v), type);
            break;
        case FieldType::Double:
            if (st == SQLITE_INTEGER || st == SQLITE_FLOAT) return Value(sqlite3_value_double(v));
            break;
        case FieldType::Date:
            if (st == SQLITE_TEXT)
                if (const auto d = DateTime::parse(trim(valueText(v), kWhitespace))) return Value(*d);
            break;
        case FieldType::Text:
            if (st == SQLITE_INTEGER) return Value(std::to_string(sqlite3_value_int64(v)));
            if (st == SQLITE_FLOAT) return Value(jet::formatNumber(sqlite3_value_double(v)));
            break;
        case FieldType::Bytes:
            if (st == SQLITE_TEXT) {
                const auto t = valueText(v);
                return Value(Bytes(t.begin(), t.end()));
            }
            break;
        case FieldType::Unknown: break;
    }
    return naturalValue(v);
}

}  // namespace

// The field writer's column conversions, shared with the table copy.

// "yyyy-mm-dd hh:mm:ss", the form dates are stored in; written by hand, as
// a transfer writes one per date field and row.
std::array<char, 19> isoText(const DateTime& d) {
    int y, mo, day, h, mi, se;
    d.parts(y, mo, day, h, mi, se);
    std::array<char, 19> out{};
    auto put = [&](std::size_t pos, int value, int width) {
        for (int k = width - 1; k >= 0; --k, value /= 10) out[pos + static_cast<std::size_t>(k)] = static_cast<char>('0' + value % 10);
    };
    if (y < 0 || y > 9999) {  // outside the four-digit years the general form is right
        const std::string iso = d.iso();
        std::copy_n(iso.begin(), std::min<std::size_t>(iso.size(), out.size()), out.begin());
        return out;
    }
    put(0, y, 4);
    out[4] = '-';
    put(5, mo, 2);
    out[7] = '-';
    put(8, day, 2);
    out[10] = ' ';
    put(11, h, 2);
    out[13] = ':';
    put(14, mi, 2);
    out[16] = ':';
    put(17, se, 2);
    return out;
}

// `copy`: the engine keeps its own copy of texts and bytes, for values that
// do not outlive the statement's use.
void bindValue(sqlite3_stmt* s, int idx, const Value& v, bool copy = true) {
    const auto keep = copy ? SQLITE_TRANSIENT : SQLITE_STATIC;
    switch (v.kind()) {
        case ValueKind::Empty:
        case ValueKind::Null: sqlite3_bind_null(s, idx); break;
        case ValueKind::Boolean: sqlite3_bind_int(s, idx, v.boolean() ? 1 : 0); break;  // Booleans are kept as 1/0
        case ValueKind::Int16:
        case ValueKind::Int32:
        case ValueKind::Int64: sqlite3_bind_int64(s, idx, v.integerValue()); break;
        case ValueKind::Double: sqlite3_bind_double(s, idx, v.dbl()); break;
        case ValueKind::Date: {
            const auto iso = isoText(v.date());
            sqlite3_bind_text(s, idx, iso.data(), static_cast<int>(iso.size()), SQLITE_TRANSIENT);
            break;
        }
        case ValueKind::Text:
            sqlite3_bind_text(s, idx, v.text().data(), static_cast<int>(v.text().size()), keep);
            break;
        case ValueKind::Bytes:
            // An empty value is bound as an empty blob: a null pointer would bind Null.
            if (v.bytes().empty()) sqlite3_bind_zeroblob(s, idx, 0);
            else sqlite3_bind_blob(s, idx, v.bytes().data(), static_cast<int>(v.bytes().size()), keep);
            break;
    }
}

std::size_t characterCount(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// Wider than a text column's declared width (in characters; a text no longer
// in bytes than the width fits without counting).
bool tooLong(std::string_view s, const FieldInfo& f) {
    if (f.definedSize <= 0 || f.definedSize >= kUnlimitedTextSize) return false;
    const auto width = static_cast<std::size_t>(f.definedSize);
    return s.size() > width && characterCount(s) > width;
}

// A value that the column keeps as it is: same kind, and a text that fits.
bool fitsAsIs(const Value& v, const FieldInfo& f) {
    switch (v.kind()) {
        case ValueKind::Boolean: return f.type == FieldType::Boolean;
        case ValueKind::Int16: return f.type == FieldType::Int16;
        case ValueKind::Int32: return f.type == FieldType::Int32;
        case ValueKind::Int64: return f.type == FieldType::Int64;
        case ValueKind::Double: return f.type == FieldType::Double;
        case ValueKind::Date: return f.type == FieldType::Date;
        case ValueKind::Text: return f.type == FieldType::Text && !tooLong(v.text(), f);
        case ValueKind::Bytes: return f.type == FieldType::Bytes;
        default: return false;
    }
}

// A value made ready for a column of the recordset being edited, in the form
// that reading the column back gives.
Value toColumn(const Value& v, const FieldInfo& f, const std::string& table) {
    if (fitsAsIs(v, f)) return v;
    if (v.isEmpty() || v.isNull()) return Value::null();
    auto where = [&] { return "'" + table + "." + f.name + "'"; };  // for messages only
    auto mismatch = [&]() -> Value {
        raise(errnum::TypeMismatch, "Type mismatch: the value " + v.debugString() + " cannot be stored in the field " + where() + ".");
    };
    auto number = [&]() -> std::optional<double> {
        if (v.kind() == ValueKind::Boolean) return v.boolean() ? -1.0 : 0.0;
        if (v.kind() == ValueKind::Double) return v.dbl();
        if (v.isNumberKind()) return static_cast<double>(v.integerValue());
        if (v.isText()) return jet::parseNumber(v.text());
        return std::nullopt;
    };
    switch (f.type) {
        case FieldType::Boolean: {
            if (v.kind() == ValueKind::Boolean) return v;
            if (v.isText()) {
                const std::string u = upperAscii(trim(v.text(), kWhitespace));
                if (u == "TRUE") return Value(true);
                if (u == "FALSE") return Value(false);
            }
            const auto n = number();
            if (!n) return mismatch();
            return Value(*n != 0.0);
        }
        case FieldType::Int16:
        case FieldType::Int32:
        case FieldType::Int64: {
            std::int64_t i;
            if (v.isNumberKind() && v.kind() != ValueKind::Double) {
                i = v.integerValue();
            } else {
                const auto n = number();
                if (!n) return mismatch();
                const double r = std::nearbyint(*n);  // halves go to the even neighbour
                if (!(r >= -9.2e18 && r <= 9.2e18)) raise(errnum::Overflow, "Overflow: the value does not fit the field " + where() + ".");
                i = static_cast<std::int64_t>(r);
            }
            const bool fits = f.type == FieldType::Int64 ||
                              (f.type == FieldType::Int16 ? (i >= -32768 && i <= 32767)
                                                          : (i >= std::numeric_limits<std::int32_t>::min() &&
                                                             i <= std::numeric_limits<std::int32_t>::max()));
            if (!fits) raise(errnum::Overflow, "Overflow: the value does not fit the field " + where() + ".");
            return integerValue(i, f.type);
        }
        case FieldType::Double: {
            const auto n = number();
            if (!n) return mismatch();
            return Value(*n);
        }
        case FieldType::Date: {
            if (v.kind() == ValueKind::Date) return v;
            if (v.isText())
                if (const auto d = DateTime::parse(trim(v.text(), kWhitespace))) return Value(*d);
            return mismatch();
        }
        case FieldType::Text: {
            std::string s;
            switch (v.kind()) {
                case ValueKind::Text: s = v.text(); break;
                case ValueKind::Boolean: s = v.boolean() ? "True" : "False"; break;
                case ValueKind::Double: s = jet::formatNumber(v.dbl()); break;
                case ValueKind::Date: s = v.date().iso(); break;
                case ValueKind::Bytes: s.assign(v.bytes().begin(), v.bytes().end()); break;
                default: s = std::to_string(v.integerValue()); break;
            }
            if (tooLong(s, f))
                raise(errnum::ProviderGeneric, "The field " + where() +
                                                   " is too small to accept the amount of data you attempted to add. "
                                                   "Try inserting or pasting less data.");
            return Value(std::move(s));
        }
        case FieldType::Bytes:
            if (v.kind() == ValueKind::Bytes) return v;
            if (v.isText()) return Value(Bytes(v.text().begin(), v.text().end()));
            return mismatch();
        case FieldType::Unknown: break;
    }
    return v;
}

// ---- the catalog ------------------------------------------------------------

std::vector<ForeignKey> foreignKeys(sqlite3* db, const std::string& table) {
    std::vector<ForeignKey> out;
    sqlite3_stmt* raw = nullptr;
    const std::string sql = "SELECT id, \"table\", \"from\", \"to\" FROM pragma_foreign_key_list(?) ORDER BY id, seq";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) return out;
    StmtPtr s(raw);
    sqlite3_bind_text(s.get(), 1, table.c_str(), -1, SQLITE_TRANSIENT);
    int lastId = -1;
    while (sqlite3_step(s.get()) == SQLITE_ROW) {
        const int id = sqlite3_column_int(s.get(), 0);
        if (id != lastId) {
            out.push_back({std::string(columnText(s.get(), 1)), {}, {}});
            lastId = id;
        }
        out.back().from.emplace_back(columnText(s.get(), 2));
        out.back().to.emplace_back(columnText(s.get(), 3));  // empty: the parent's primary key
    }
    return out;
}

std::vector<std::string> primaryKey(sqlite3* db, const std::string& table) {
    std::vector<std::pair<int, std::string>> cols;
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT pk, name FROM pragma_table_info(?) WHERE pk > 0", -1, &raw, nullptr) != SQLITE_OK)
        return {};
    StmtPtr s(raw);
    sqlite3_bind_text(s.get(), 1, table.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(s.get()) == SQLITE_ROW) cols.emplace_back(sqlite3_column_int(s.get(), 0), std::string(columnText(s.get(), 1)));
    std::sort(cols.begin(), cols.end());
    std::vector<std::string> out;
    for (auto& c : cols) out.push_back(c.second);
    return out;
}

// A statement of the program's own, its "?" bound to texts in order; null
// when it does not prepare.
StmtPtr preparedWith(sqlite3* db, const char* sql, std::initializer_list<std::string_view> texts) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) return StmtPtr(raw);
    int i = 0;
    for (auto t : texts) sqlite3_bind_text(raw, ++i, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
    return StmtPtr(raw);
}

}  // namespace sqlite

namespace {

using namespace sqlite;

// ---- prepared statements ---------------------------------------------------

// The fields of a statement's result, with their names ready for statements
// that write them; shared by every recordset opened on the same statement.
struct Columns {
    std::vector<FieldInfo> fields;
    std::vector<std::string> quoted;
    // INSERT and UPDATE texts by the set of fields they write (single-table queries).
    mutable std::unordered_map<std::string, std::string> writeSql;
};
using ColumnsPtr = std::shared_ptr<const Columns>;

ColumnsPtr describeColumns(sqlite3_stmt* s, int first) {
    auto c = std::make_shared<Columns>();
    const int n = sqlite3_column_count(s);
    for (int i = first; i < n; ++i) {
        c->fields.push_back(describeDeclared(sqlite3_column_name(s, i), sqlite3_column_decltype(s, i)));
        c->quoted.push_back(jet::quoteName(c->fields.back().name));
    }
    return c;
}

// A prepared statement with the description of its result, which stays
// valid until the engine prepares the statement anew (after a table change).
struct Prepared {
    StmtPtr stmt;
    ColumnsPtr columns;
    int first = 0;
    int reprepares = -1;
};

// Prepared statements by SQL text. Each text keeps its idle statements; one
// in use is out of that list, so two users never share a statement. Texts not
// used for a while go first when there are too many.
class StatementCache {
public:
    struct Entry {
        std::string sql;
        std::vector<Prepared> idle;
        int inUse = 0;
        std::list<Entry*>::iterator lru;
    };

    Entry& entry(const std::string& sql) {
        auto [it, inserted] = map_.try_emplace(sql);
        Entry& e = it->second;
        if (inserted) {
            e.sql = sql;
            lru_.push_front(&e);
            e.lru = lru_.begin();
            evict();
        } else if (e.lru != lru_.begin()) {
            lru_.splice(lru_.begin(), lru_, e.lru);
        }
        return e;
    }
    void clear() {
        lru_.clear();
        map_.clear();
    }

private:
    void evict() {
        auto it = lru_.end();
        while (map_.size() > kStatementCacheSize && it != lru_.begin() && std::prev(it) != lru_.begin()) {
            --it;
            Entry* e = *it;
            if (e->inUse > 0) continue;  // on loan: stays until it is back
            it = lru_.erase(it);
            map_.erase(map_.find(e->sql));
        }
    }

    std::unordered_map<std::string, Entry> map_;  // nodes stay put: entries are held by address
    std::list<Entry*> lru_;
};

class Database;

// A prepared statement on loan from the cache; goes back reset when dropped.
// Lives within its database (recordsets hold the database longer than their statements).
class Lease {
public:
    Lease() = default;
    Lease(Database* db, StatementCache::Entry* entry, Prepared p) : db_(db), entry_(entry), p_(std::move(p)) {}
    Lease(Lease&& o) noexcept : db_(o.db_), entry_(o.entry_), p_(std::move(o.p_)) { o.entry_ = nullptr; }
    Lease& operator=(Lease&& o) noexcept {
        if (this != &o) {
            release();
            db_ = o.db_;
            entry_ = o.entry_;
            p_ = std::move(o.p_);
            o.entry_ = nullptr;
        }
        return *this;
    }
    ~Lease() { release(); }
    sqlite3_stmt* get() const { return p_.stmt.get(); }
    explicit operator bool() const { return p_.stmt != nullptr; }
    void release();

    // The result's fields from column `first` on; call after the first step.
    const ColumnsPtr& columns(int first) {
        const int reprepares = sqlite3_stmt_status(get(), SQLITE_STMTSTATUS_REPREPARE, 0);
        if (!p_.columns || p_.first != first || p_.reprepares != reprepares) {
            p_.columns = describeColumns(get(), first);
            p_.first = first;
            p_.reprepares = reprepares;
        }
        return p_.columns;
    }

private:
    Database* db_ = nullptr;
    StatementCache::Entry* entry_ = nullptr;
    Prepared p_;
};

// What an error needs to name the table a foreign key is missing in: the
// row as it stands and the values set on it.
struct RowContext {
    const std::string& table;
    const std::vector<FieldInfo>* fields = nullptr;
    const std::vector<Value>* values = nullptr;
    const std::vector<std::optional<Value>>* pending = nullptr;
    // Reads the stored row first, when its values have not been read yet.
    std::function<void()> readValues;
};

class Database final : public CopyDatabase {
public:
    Database(DbPtr db, std::string path) : db_(std::move(db)), path_(std::move(path)), copier_(db_.get(), *this) {
        jet::registerFunctions(db_.get(), &fnError_);
    }
    ~Database() { cache_.clear(); }

    sqlite3* handle() const override { return db_.get(); }

    struct Plan {
        std::string sql;                                     // as the engine runs it
        std::shared_ptr<const jet::EditableSelect> editable;  // when it reads one whole table
    };
    // The Jet text made ready; remembered, since the same texts come again and again.
    // The reference holds until the next call.
    const Plan& plan(const std::string& jetSql) {
        auto it = plans_.find(jetSql);
        if (it != plans_.end()) return it->second;
        if (plans_.size() >= kRewriteCacheSize) plans_.clear();
        Plan p;
        p.sql = jet::toSqlite(jetSql);
        if (auto e = jet::parseEditableSelect(p.sql)) p.editable = std::make_shared<const jet::EditableSelect>(std::move(*e));
        return plans_.emplace(jetSql, std::move(p)).first->second;
    }

    // A prepared statement for one statement text; `shown` is the text errors name.
    Lease prepare(const std::string& sql, const std::string& shown) {
        StatementCache::Entry& entry = cache_.entry(sql);
        if (!entry.idle.empty()) {
            Prepared p = std::move(entry.idle.back());
            entry.idle.pop_back();
            ++entry.inUse;
            return Lease(this, &entry, std::move(p));
        }
        sqlite3_stmt* raw = nullptr;
        const char* tail = nullptr;
        const int rc = sqlite3_prepare_v3(db_.get(), sql.c_str(), static_cast<int>(sql.size() + 1),
                                          SQLITE_PREPARE_PERSISTENT, &raw, &tail);
        StmtPtr s(raw);
        if (rc != SQLITE_OK) fail(sqlite3_extended_errcode(db_.get()), shown);
        if (!s) raise(errnum::SyntaxOrAccess, "The statement is empty: " + shown);
        if (tail && !trim(tail, kWhitespace).empty())
            raise(errnum::SyntaxOrAccess, "Only one statement can run at a time: " + shown);
        ++entry.inUse;
        return Lease(this, &entry, Prepared{std::move(s), nullptr, 0, -1});
    }

    // `copy`: the statement outlives the caller's values (a streaming recordset).
    void bindAll(sqlite3_stmt* s, const std::vector<Value>& params, const std::string& shown, bool copy = false) {
        const int wanted = sqlite3_bind_parameter_count(s);
        if (static_cast<std::size_t>(wanted) != params.size())
            raise(errnum::SyntaxOrAccess, "The statement takes " + std::to_string(wanted) + " parameter(s) but " +
                                              std::to_string(params.size()) + " were given: " + shown);
        for (std::size_t i = 0; i < params.size(); ++i) bindValue(s, static_cast<int>(i + 1), params[i], copy);
    }

    // One step; true while a row is there. Errors are raised with the statement's context.
    bool step(sqlite3_stmt* s, const std::string& shown, const RowContext* row = nullptr,
              const std::vector<Value>* params = nullptr) {
        fnError_ = {};
        const int rc = sqlite3_step(s);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        const int code = sqlite3_extended_errcode(db_.get());
        const std::string msg = sqlite3_errmsg(db_.get());
        sqlite3_reset(s);
        fail(code == 0 ? rc : code, shown, msg, row, s, params);
    }

    // Runs a statement of the program's own making (no rows expected).
    void run(const std::string& sql) {
        char* err = nullptr;
        const int rc = sqlite3_exec(db_.get(), sql.c_str(), nullptr, nullptr, &err);
        std::string msg = err ? err : "";
        sqlite3_free(err);
        if (rc != SQLITE_OK) fail(sqlite3_extended_errcode(db_.get()), sql, msg);
    }

    void giveBack(StatementCache::Entry& entry, Prepared p) {
        sqlite3_reset(p.stmt.get());
        sqlite3_clear_bindings(p.stmt.get());
        --entry.inUse;
        // A few idle copies serve nested use of the same text; more are dropped.
        if (entry.idle.size() < 4) entry.idle.push_back(std::move(p));
    }

    [[noreturn]] void fail(int code, const std::string& shown, std::string msg = {}, const RowContext* row = nullptr,
                           sqlite3_stmt* stmt = nullptr, const std::vector<Value>* params = nullptr);

    // After a write the file did not take (a full disk, an I/O error): the
    // file read once more, which plays back what an unfinished rollback left
    // in its journal, and checked. "the file is whole", or what is wrong.
    std::string stateAfterFailedWrite();

    std::string parentMissingFor(const RowContext& row);
    std::string firstReferencingTable(const std::string& table);
    std::pair<std::string, std::string> replayForeignKeys(sqlite3_stmt* stmt, const std::vector<Value>* params,
                                                          const std::string& table);

    const std::string& path() const { return path_; }

    // The table copies of this connection (sqlite_copy.h).
    TableCopier& copier() { return copier_; }
    void runOwn(const std::string& sql) override { run(sql); }
    [[noreturn]] void raiseFailed(int code, const std::string& shown) override { fail(code, shown); }

    // Set when the connection is closed; recordsets may still hold the database.
    void markClosed() { closed_ = true; }
    bool closed() const { return closed_; }

private:
    bool closed_ = false;
    DbPtr db_;
    std::string path_;
    TableCopier copier_;
    jet::FunctionError fnError_;
    StatementCache cache_;  // after db_: finalised before the handle closes
    std::unordered_map<std::string, Plan> plans_;
};

void Lease::release() {
    if (p_.stmt && entry_) db_->giveBack(*entry_, std::move(p_));
    p_ = {};
    entry_ = nullptr;
}

std::vector<std::string> tableNames(sqlite3* db) {
    std::vector<std::string> out;
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", -1, &raw, nullptr) != SQLITE_OK)
        return out;
    StmtPtr s(raw);
    while (sqlite3_step(s.get()) == SQLITE_ROW) out.emplace_back(columnText(s.get(), 0));
    return out;
}

// The parent table whose row the values of the row being written point at in vain.
std::string Database::parentMissingFor(const RowContext& row) {
    if (row.readValues) row.readValues();
    if (!row.fields || !row.values) return {};
    auto valueOf = [&](const std::string& col) -> const Value* {
        for (std::size_t i = 0; i < row.fields->size(); ++i)
            if (equalsNoCase((*row.fields)[i].name, col)) {
                if (row.pending && i < row.pending->size() && (*row.pending)[i]) return &*(*row.pending)[i];
                return i < row.values->size() ? &(*row.values)[i] : nullptr;
            }
        return nullptr;
    };
    for (const auto& fk : foreignKeys(db_.get(), row.table)) {
        std::vector<std::string> to = fk.to;
        if (to.empty() || to[0].empty()) to = primaryKey(db_.get(), fk.parent);
        if (to.size() != fk.from.size()) continue;
        std::vector<const Value*> vals;
        for (const auto& c : fk.from) {
            const Value* v = valueOf(c);
            if (!v || v->isNull() || v->isEmpty()) break;
            vals.push_back(v);
        }
        if (vals.size() != fk.from.size()) continue;  // a Null in the key points nowhere and is allowed
        std::string sql = "SELECT 1 FROM " + jet::quoteName(fk.parent) + " WHERE ";
        for (std::size_t i = 0; i < to.size(); ++i) sql += (i ? " AND " : "") + jet::quoteName(to[i]) + " = ?";
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(db_.get(), sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) continue;
        StmtPtr s(raw);
        for (std::size_t i = 0; i < vals.size(); ++i) bindValue(s.get(), static_cast<int>(i + 1), *vals[i]);
        if (sqlite3_step(s.get()) != SQLITE_ROW) return fk.parent;
    }
    return {};
}

std::string Database::firstReferencingTable(const std::string& table) {
    for (const auto& t : tableNames(db_.get()))
        for (const auto& fk : foreignKeys(db_.get(), t))
            if (equalsNoCase(fk.parent, table)) return t;
    return {};
}

using Violations = std::set<std::tuple<std::string, std::int64_t, std::string>>;

Violations violations(sqlite3* db, const std::string& table) {
    Violations out;
    sqlite3_stmt* raw = nullptr;
    const std::string sql = "PRAGMA foreign_key_check(" + jet::quoteName(table) + ")";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) return out;
    StmtPtr s(raw);
    while (sqlite3_step(s.get()) == SQLITE_ROW)
        out.emplace(std::string(columnText(s.get(), 0)), sqlite3_column_int64(s.get(), 1), std::string(columnText(s.get(), 2)));
    return out;
}

// Runs the failed statement again with the keys checked only at the end, sees
// which rows it would leave pointing nowhere, and undoes it. Gives the parent
// table a written row needs, or else the child table whose rows would be cut off.
std::pair<std::string, std::string> Database::replayForeignKeys(sqlite3_stmt* stmt, const std::vector<Value>* params,
                                                                const std::string& table) {
    std::pair<std::string, std::string> found;
    if (!stmt || table.empty()) return found;
    sqlite3* db = db_.get();
    std::vector<std::string> checked{table};
    for (const auto& t : tableNames(db))
        for (const auto& fk : foreignKeys(db, t))
            if (equalsNoCase(fk.parent, table) && !equalsNoCase(t, table)) {
                checked.push_back(t);
                break;
            }
    if (sqlite3_exec(db, "SAVEPOINT prb_key_probe", nullptr, nullptr, nullptr) != SQLITE_OK) return found;
    sqlite3_exec(db, "PRAGMA defer_foreign_keys = ON", nullptr, nullptr, nullptr);
    std::vector<Violations> before;
    for (const auto& t : checked) before.push_back(violations(db, t));
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sqlite3_sql(stmt), -1, &raw, nullptr) == SQLITE_OK) {
        StmtPtr again(raw);
        if (params && static_cast<std::size_t>(sqlite3_bind_parameter_count(again.get())) == params->size())
            for (std::size_t i = 0; i < params->size(); ++i) bindValue(again.get(), static_cast<int>(i + 1), (*params)[i]);
        int rc;
        while ((rc = sqlite3_step(again.get())) == SQLITE_ROW) {
        }
        if (rc == SQLITE_DONE) {
            for (std::size_t i = 0; i < checked.size() && found.first.empty() && found.second.empty(); ++i)
                for (const auto& v : violations(db, checked[i]))
                    if (!before[i].count(v)) {
                        if (i == 0 && equalsNoCase(std::get<0>(v), table)) found.first = std::get<2>(v);
                        else found.second = std::get<0>(v);
                        break;
                    }
        }
    }
    sqlite3_exec(db, "ROLLBACK TO prb_key_probe", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "RELEASE prb_key_probe", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA defer_foreign_keys = OFF", nullptr, nullptr, nullptr);
    return found;
}

std::string Database::stateAfterFailedWrite() {
    sqlite3* h = db_.get();
    // A transaction still open keeps its own view; the check reads what the
    // file holds once the database has undone what it had to.
    StmtPtr s = preparedWith(h, "PRAGMA main.quick_check(1)", {});
    if (!s) return "the file could not be checked: " + std::string(sqlite3_errmsg(h));
    const int rc = sqlite3_step(s.get());
    if (rc != SQLITE_ROW) return "the file could not be checked: " + std::string(sqlite3_errmsg(h));
    const std::string answer(columnText(s.get(), 0));
    return answer == "ok" ? "the file is whole" : "the file is damaged: " + answer;
}

std::string afterColon(const std::string& msg) {
    const auto p = msg.find(": ");
    return p == std::string::npos ? std::string() : msg.substr(p + 2);
}

void Database::fail(int code, const std::string& shown, std::string msg, const RowContext* row, sqlite3_stmt* stmt,
                    const std::vector<Value>* params) {
    if (fnError_.number != 0) {
        auto e = std::move(fnError_);
        fnError_ = {};
        raise(e.number, e.description);
    }
    if (msg.empty()) msg = sqlite3_errmsg(db_.get());
    switch (code) {
        case SQLITE_CONSTRAINT_FOREIGNKEY: {
            std::string parent, child;
            if (row) {
                parent = parentMissingFor(*row);
                if (parent.empty()) child = firstReferencingTable(row->table);
            } else if (stmt) {
                std::tie(parent, child) = replayForeignKeys(stmt, params, jet::dmlTargetTable(sqlite3_sql(stmt)));
            }
            if (!parent.empty()) raise(errnum::IntegrityViolation, relatedRequired(parent));
            if (!child.empty()) raise(errnum::IntegrityViolation, includesRelated(child));
            raise(errnum::IntegrityViolation,
                  "The change would break a relationship between tables: a related record is missing or still in use.");
        }
        case SQLITE_CONSTRAINT_NOTNULL:
            raise(errnum::IntegrityViolation,
                  "The field '" + afterColon(msg) + "' cannot contain a Null value. Enter a value in this field.");
        case SQLITE_CONSTRAINT_UNIQUE:
        case SQLITE_CONSTRAINT_PRIMARYKEY:
        case SQLITE_CONSTRAINT_ROWID: raise(errnum::IntegrityViolation, kDuplicate);
        case SQLITE_CONSTRAINT_CHECK:
            raise(errnum::IntegrityViolation,
                  "One or more values are prohibited by the validation rule '" + afterColon(msg) + "' set for the table.");
        default: break;
    }
    switch (code & 0xFF) {
        case SQLITE_CONSTRAINT: raise(errnum::IntegrityViolation, msg);
        case SQLITE_READONLY: raise(errnum::ProviderGeneric, "Cannot update. Database or object is read-only.");
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            raise(errnum::ProviderGeneric, "The database '" + path_ + "' is locked by another user or program; try again when it is free.");
        case SQLITE_NOTADB: raise(errnum::ProviderGeneric, "Unrecognized database format '" + path_ + "'.");
        case SQLITE_CORRUPT: raise(errnum::ProviderGeneric, "The database '" + path_ + "' is damaged: " + msg);
        case SQLITE_MISMATCH: raise(errnum::TypeMismatch, "Data type mismatch in criteria expression.");
        case SQLITE_FULL:
            raise(errnum::ProviderGeneric, "The disk is full: the database '" + path_ +
                                               "' could not be written, and what was being written is undone; " +
                                               stateAfterFailedWrite() + ".");
        case SQLITE_IOERR:
            raise(errnum::ProviderGeneric, "Disk or network error on '" + path_ + "': " + msg + "; " +
                                               stateAfterFailedWrite() + ".");
        case SQLITE_CANTOPEN:
        case SQLITE_PERM: raise(errnum::ProviderGeneric, "Disk or network error on '" + path_ + "': " + msg);
        case SQLITE_TOOBIG:
        case SQLITE_RANGE: raise(errnum::ErrorsOccurred, msg + " in the statement: " + shown);
        default: break;
    }
    if (msg.rfind("no such table: ", 0) == 0) {
        std::string name = msg.substr(15);
        if (name.rfind("main.", 0) == 0) name = name.substr(5);
        raise(errnum::NoSuchTable,
              "Cannot find the input table or query '" + name + "'. Make sure it exists and that its name is spelled correctly.");
    }
    raise(errnum::SyntaxOrAccess, msg + " in the statement: " + shown);
}

// ---- recordsets -------------------------------------------------------------

class RecordsetBase : public Recordset {
public:
    int fieldCount() const override {
        requireOpen();
        return static_cast<int>(fields().size());
    }
    const FieldInfo& field(int index) const override {
        requireOpen();
        return fields()[checkIndex(index)];
    }
    bool isOpen() const override { return open_; }

protected:
    void requireOpen() const {
        if (!open_) raiseObjectClosed();
    }
    std::size_t checkIndex(int index) const {
        if (index < 0 || static_cast<std::size_t>(index) >= fields().size())
            raiseItemNotFound();
        return static_cast<std::size_t>(index);
    }

    const std::vector<FieldInfo>& fields() const { return columns_->fields; }

    // Expression columns take their types from the first row.
    void typeExpressions(sqlite3_stmt* s, int first) {
        bool unknown = false;
        for (const auto& f : fields()) unknown = unknown || f.type == FieldType::Unknown;
        if (!unknown) return;
        auto typed = std::make_shared<Columns>(*columns_);
        for (std::size_t i = 0; i < typed->fields.size(); ++i)
            if (typed->fields[i].type == FieldType::Unknown) typeFromValue(typed->fields[i], s, static_cast<int>(i) + first);
        columns_ = std::move(typed);
    }

    std::shared_ptr<Database> db_;
    ColumnsPtr columns_;
    bool open_ = true;
};

// Read-only rows, one at a time, straight from the statement.
class ForwardRecordset : public RecordsetBase, public sqlite::RowOfStatement {
public:
    ForwardRecordset(std::shared_ptr<Database> db, Lease stmt, std::string text, std::string shown)
        : stmt_(std::move(stmt)), text_(std::move(text)), shown_(std::move(shown)) {
        db_ = std::move(db);
        start();
    }

    bool canReopen() const override { return true; }
    bool reopen(const std::vector<Value>& params) override {
        if (open_) close();
        if (db_->closed()) raiseObjectClosed();
        stmt_ = db_->prepare(text_, shown_);
        // Copied: the statement outlives the caller's values.
        db_->bindAll(stmt_.get(), params, shown_, true);
        start();
        open_ = true;
        return true;
    }

    bool eof() const override {
        requireOpen();
        return eof_;
    }
    void moveNext() override {
        requireOpen();
        if (eof_) raiseNoCurrentRecord();
        eof_ = !db_->step(stmt_.get(), shown_);
        if (eof_) stmt_.release();  // done: the statement goes back for the next caller
    }
    long recordCount() const override {
        requireOpen();
        return -1;
    }
    Value value(int index) const override {
        requireOpen();
        const std::size_t i = checkIndex(index);
        if (eof_) raiseNoCurrentRecord();
        return readColumn(stmt_.get(), static_cast<int>(i), fields()[i].type);
    }
    sqlite3_stmt* rowStatement() const override { return open_ && !eof_ ? stmt_.get() : nullptr; }
    void addNew() override { raiseNotUpdatable(); }
    void setValue(int, const Value&) override { raiseNotUpdatable(); }
    void update() override { raiseNotUpdatable(); }
    std::vector<std::vector<Value>> getRows() override {
        requireOpen();
        std::vector<std::vector<Value>> rows;
        while (!eof_) {
            std::vector<Value> row;
            row.reserve(fields().size());
            for (std::size_t i = 0; i < fields().size(); ++i)
                row.push_back(readColumn(stmt_.get(), static_cast<int>(i), fields()[i].type));
            rows.push_back(std::move(row));
            moveNext();
        }
        return rows;
    }
    void close() override {
        stmt_.release();
        open_ = false;
    }

protected:
    // Opened by the subclass's first readAgain.
    struct NotStarted {};
    ForwardRecordset(std::shared_ptr<Database> db, std::string shown, NotStarted) : shown_(std::move(shown)) {
        db_ = std::move(db);
    }
    // Reads `text` with these values for its parameters, from its first row on.
    void readAgain(const std::string& text, const std::vector<Value>& params) {
        text_ = text;
        ForwardRecordset::reopen(params);
    }

private:
    void start() {
        // Described after the first step: a changed table re-prepares the statement there.
        eof_ = !db_->step(stmt_.get(), shown_);
        columns_ = stmt_.columns(0);
        if (!eof_) typeExpressions(stmt_.get(), 0);
        if (eof_) stmt_.release();
    }

    Lease stmt_;
    std::string text_;  // as the engine runs it, to prepare again for reopen
    std::string shown_;
    bool eof_ = true;
};

// The rows of a statement for each value of a feed (Connection::openRowsForEach):
// the statement of sqlite::rowsForEachStatement for each thousand values in
// turn; values JSON cannot carry as they are go by the statement for one
// value, each on its own.
class RowsForEachRecordset final : public ForwardRecordset {
public:
    static constexpr std::size_t kPerStatement = 1000;

    RowsForEachRecordset(std::shared_ptr<Database> db, std::string joined, std::string alone, std::string shown,
                         Connection::ValueFeed feed)
        : ForwardRecordset(std::move(db), std::move(shown), NotStarted{}),
          joined_(std::move(joined)), alone_(std::move(alone)), feed_(std::move(feed)) {
        skipDone();
        // No value at all: no row, and the fields as the statement describes them.
        if (!described_) readAgain(alone_, {Value::null()});
    }

    void moveNext() override {
        ForwardRecordset::moveNext();
        skipDone();
    }
    bool canReopen() const override { return false; }
    bool reopen(const std::vector<Value>&) override { return false; }

private:
    // The rows of the next values while those read so far are done.
    void skipDone() {
        while (eof()) {
            if (one_ < values_.size()) {
                readAgain(alone_, {values_[one_++]});
                described_ = true;
                continue;
            }
            if (!feed_ || !feed_(values_, kPerStatement) || values_.empty()) {
                feed_ = nullptr;
                values_ = {};
                return;
            }
            one_ = values_.size();
            if (auto json = sqlite::jsonTexts(values_)) {
                readAgain(joined_, {Value(std::move(*json))});
                described_ = true;
            } else {
                one_ = 0;  // each value on its own
            }
        }
    }

    std::string joined_, alone_;
    Connection::ValueFeed feed_;
    std::vector<Value> values_;
    std::size_t one_ = 0;  // the next of values_ to read on its own
    bool described_ = false;
};

// Rows loaded when opened; editable when the query reads one whole table.
class KeysetRecordset final : public RecordsetBase {
public:
    KeysetRecordset(std::shared_ptr<Database> db, Lease stmt, const std::string& shown,
                    std::shared_ptr<const jet::EditableSelect> edit)
        : edit_(std::move(edit)), stmt_(std::move(stmt)), shown_(shown) {
        db_ = std::move(db);
        load();
    }

    bool eof() const override {
        requireOpen();
        return pos_ >= rows_.size();
    }
    void moveNext() override {
        requireOpen();
        if (pos_ >= rows_.size()) raiseNoCurrentRecord();
        if (dirty()) update();
        ++pos_;
    }
    long recordCount() const override {
        requireOpen();
        return static_cast<long>(rows_.size());
    }
    Value value(int index) const override {
        requireOpen();
        const std::size_t i = checkIndex(index);
        if (pos_ >= rows_.size()) raiseNoCurrentRecord();
        if (pending_[i]) return *pending_[i];
        Row& row = rows_[pos_];
        if (row.stale) refresh(row);
        return row.values[i];
    }

    void addNew() override {
        requireEditable();
        if (dirty()) update();
        rows_.push_back(Row{0, std::vector<Value>(fields().size(), Value::null()), false});
        pos_ = rows_.size() - 1;
        adding_ = true;
    }
    void setValue(int index, const Value& v) override {
        requireEditable();
        const std::size_t i = checkIndex(index);
        if (pos_ >= rows_.size()) raiseNoCurrentRecord();
        pending_[i] = toColumn(v, fields()[i], edit_->table);
    }
    void setValue(int index, Value&& v) override {
        requireEditable();
        const std::size_t i = checkIndex(index);
        if (pos_ >= rows_.size()) raiseNoCurrentRecord();
        if (fitsAsIs(v, fields()[i]))
            pending_[i] = std::move(v);  // a long text is not copied
        else
            pending_[i] = toColumn(v, fields()[i], edit_->table);
    }
    void update() override {
        requireEditable();
        lastWrite_ = nullptr;
        if (pos_ >= rows_.size()) raiseNoCurrentRecord();
        Row& row = rows_[pos_];
        bool any = false;
        for (std::size_t i = 0; i < pending_.size() && !any; ++i) any = pending_[i].has_value();
        if (!adding_ && !any) return;
        WriteStatement& w = writeFor(adding_);
        sqlite3_stmt* stmt = w.stmt.get();
        int idx = 1;
        for (std::size_t i = 0; i < pending_.size(); ++i)
            if (pending_[i]) bindValue(stmt, idx++, *pending_[i], false);
        if (!adding_) sqlite3_bind_int64(stmt, idx, row.rowid);
        RowContext context{edit_->table, &fields(), &row.values, &pending_, nullptr};
        if (unread(row)) context.readValues = [this, &row] { refresh(row); };
        sqlite3* h = db_->handle();
        lastWrite_ = &w.sql;
        db_->step(stmt, w.sql, &context);
        const int changed = sqlite3_changes(h);
        sqlite3_reset(stmt);  // kept for the next row; every parameter is bound anew then
        if (adding_) {
            row.rowid = sqlite3_last_insert_rowid(h);
            row.stale = true;  // defaults and counters are read back when asked for
            adding_ = false;
        } else if (changed != 1) {
            raise(errnum::ProviderGeneric,
                  "Row cannot be located for updating. Some values may have been changed since it was last read.");
        }
        if (unread(row)) {
            // Still to be read: a later read gets the stored row, these values included.
            for (auto& p : pending_) p.reset();
            return;
        }
        for (std::size_t i = 0; i < pending_.size(); ++i)
            if (pending_[i]) {
                row.values[i] = std::move(*pending_[i]);
                pending_[i].reset();
            }
    }

    std::vector<std::vector<Value>> getRows() override {
        requireOpen();
        std::vector<std::vector<Value>> out;
        for (; pos_ < rows_.size(); ++pos_) {
            if (rows_[pos_].stale) refresh(rows_[pos_]);
            out.push_back(rows_[pos_].values);
        }
        return out;
    }
    void close() override {
        adding_ = false;
        for (auto& p : pending_) p.reset();
        rows_.clear();
        pos_ = 0;
        open_ = false;
    }

    std::string lastWriteStatement() const override { return lastWrite_ ? *lastWrite_ : std::string(); }
    bool canReopen() const override { return true; }
    bool reopen(const std::vector<Value>& params) override {
        if (open_) close();
        if (db_->closed()) raiseObjectClosed();
        if (idsOnly()) {
            loadIds(params);
        } else {
            db_->bindAll(stmt_.get(), params, shown_);
            load();
        }
        open_ = true;
        return true;
    }

private:
    struct Row {
        std::int64_t rowid = 0;
        std::vector<Value> values;
        bool stale = false;
    };

    // Opened again, an editable recordset reads only the ids of its rows; a
    // row's values are read when first asked for, as a keyset cursor does. A
    // caller that only writes to the row found (the table transfer) reads no
    // values at all. Not for a query whose ORDER BY may name result columns,
    // nor with columns typed by their values.
    bool idsOnly() {
        if (!edit_ || edit_->sqlRowidOnly.empty()) return false;
        for (const auto& f : fields())
            if (f.type == FieldType::Unknown) return false;
        return true;
    }

    void loadIds(const std::vector<Value>& params) {
        if (!ids_) ids_ = db_->prepare(edit_->sqlRowidOnly, shown_);
        sqlite3_stmt* s = ids_.get();
        db_->bindAll(s, params, shown_);
        for (bool more = db_->step(s, shown_); more; more = db_->step(s, shown_))
            rows_.push_back(Row{sqlite3_column_int64(s, 0), {}, true});
        sqlite3_reset(s);
    }

    // A row whose values have not been read yet.
    static bool unread(const Row& row) { return row.stale && row.values.empty(); }

    // Reads every row of the bound statement and leaves the statement reset,
    // kept for reopen.
    void load() {
        const int first = edit_ ? 1 : 0;
        sqlite3_stmt* s = stmt_.get();
        // Described after the first step: a changed table re-prepares the statement there.
        bool more = db_->step(s, shown_);
        const ColumnsPtr& described = stmt_.columns(first);
        if (described != described_) {
            described_ = described;
            columns_ = described;
            pending_.clear();
            pending_.resize(fields().size());
            insert_ = {};
            update_ = {};
        } else if (columns_ != described) {
            columns_ = described;  // expression columns are typed by each opening's first row
        }
        if (more) typeExpressions(s, first);
        for (; more; more = db_->step(s, shown_)) rows_.push_back(readRow(s, first));
        sqlite3_reset(s);
    }

    // An INSERT or UPDATE statement kept for the next row that sets the same fields.
    struct WriteStatement {
        std::vector<bool> set;
        std::string sql;
        Lease stmt;
    };
    const std::string* lastWrite_ = nullptr;  // the text of insert_ or update_ last run

    WriteStatement& writeFor(bool adding) {
        WriteStatement& w = adding ? insert_ : update_;
        bool same = static_cast<bool>(w.stmt) && w.set.size() == pending_.size();
        for (std::size_t i = 0; same && i < pending_.size(); ++i) same = w.set[i] == pending_[i].has_value();
        if (same) return w;
        std::string set(pending_.size(), '0');
        w.set.assign(pending_.size(), false);
        for (std::size_t i = 0; i < pending_.size(); ++i)
            if (pending_[i]) {
                set[i] = '1';
                w.set[i] = true;
            }
        w.stmt = Lease();
        w.sql = writeStatement(set);
        w.stmt = db_->prepare(w.sql, w.sql);
        return w;
    }

    Row readRow(sqlite3_stmt* s, int first) const {
        Row r;
        r.rowid = first ? sqlite3_column_int64(s, 0) : 0;
        r.values.reserve(fields().size());
        for (std::size_t i = 0; i < fields().size(); ++i)
            r.values.push_back(readColumn(s, static_cast<int>(i) + first, fields()[i].type));
        return r;
    }

    // The INSERT or UPDATE for one set of fields ('1' marks a field set),
    // made once per set: the same fields are written row after row.
    const std::string& writeStatement(const std::string& set) {
        const std::string key = (adding_ ? "I" : "U") + set;
        auto& known = columns_->writeSql;
        if (auto it = known.find(key); it != known.end()) return it->second;
        const auto& quoted = columns_->quoted;
        const std::string table = jet::quoteName(edit_->table);
        std::string sql;
        if (adding_) {
            std::string names, marks;
            for (std::size_t i = 0; i < set.size(); ++i)
                if (set[i] == '1') {
                    names += (names.empty() ? "" : ",") + quoted[i];
                    marks += marks.empty() ? "?" : ",?";
                }
            sql = names.empty() ? "INSERT INTO " + table + " DEFAULT VALUES"
                                : "INSERT INTO " + table + " (" + names + ") VALUES (" + marks + ")";
        } else {
            sql = "UPDATE " + table + " SET ";
            bool first = true;
            for (std::size_t i = 0; i < set.size(); ++i)
                if (set[i] == '1') {
                    sql += (first ? "" : ",") + quoted[i] + "=?";
                    first = false;
                }
            sql += " WHERE rowid=?";
        }
        return known.emplace(key, std::move(sql)).first->second;
    }

    void refresh(Row& row) const {
        const std::string sql = "SELECT rowid, * FROM " + jet::quoteName(edit_->table) + " WHERE rowid=?";
        Lease stmt = db_->prepare(sql, sql);
        sqlite3_bind_int64(stmt.get(), 1, row.rowid);
        if (db_->step(stmt.get(), sql) && sqlite3_column_count(stmt.get()) == static_cast<int>(fields().size()) + 1) {
            Row fresh = readRow(stmt.get(), 1);
            row.values = std::move(fresh.values);
        } else if (row.values.size() != fields().size()) {
            row.values.assign(fields().size(), Value::null());  // gone meanwhile: nothing to show
        }
        row.stale = false;
    }

    bool dirty() const {
        if (adding_) return true;
        for (const auto& p : pending_)
            if (p) return true;
        return false;
    }
    void requireEditable() const {
        requireOpen();
        if (!edit_) raiseNotUpdatable();
    }

    std::shared_ptr<const jet::EditableSelect> edit_;  // null: read-only
    Lease stmt_;            // the query, reset between openings
    Lease ids_;             // the ids of its rows alone, when opened again
    std::string shown_;
    ColumnsPtr described_;  // the statement's description at the last opening
    mutable std::vector<Row> rows_;
    std::size_t pos_ = 0;
    std::vector<std::optional<Value>> pending_;
    bool adding_ = false;
    WriteStatement insert_, update_;
};

// ---- connection --------------------------------------------------------------

class SqliteConnection final : public Connection {
public:
    SqliteConnection(std::string cs, std::shared_ptr<Database> db)
        : cs_(std::move(cs)), provider_(kProviderName), db_(std::move(db)) {}
    ~SqliteConnection() override { close(); }

    const std::string& connectionString() const override { return cs_; }
    const std::string& provider() const override { return provider_; }
    int state() const override { return db_ ? 1 : 0; }
    void close() override {
        if (!db_) return;
        if (!sqlite3_get_autocommit(db_->handle()))  // an unfinished transaction does not land
            sqlite3_exec(db_->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        db_->markClosed();
        db_.reset();
    }

    long execute(const std::string& sql, const std::vector<Value>& params) override {
        Database& db = open();
        const std::string& text = db.plan(sql).sql;
        sqlite3* h = db.handle();
        // Several statements in one text (fixtures, scripts) run one after another.
        if (isSeveral(text)) return executeSeveral(text, sql, params);
        Lease stmt = db.prepare(text, sql);
        db.bindAll(stmt.get(), params, sql);
        const auto before = sqlite3_total_changes64(h);
        while (db.step(stmt.get(), sql, nullptr, &params)) {
        }
        return sqlite3_total_changes64(h) != before ? static_cast<long>(sqlite3_changes64(h)) : 0;
    }

    std::unique_ptr<Recordset> openRecordset(const std::string& sql, CursorType cursor, LockType lock,
                                             const std::vector<Value>& params) override {
        Database& db = open();
        const Database::Plan& plan = db.plan(sql);
        const std::string& text = plan.sql;
        if (lock == LockType::Optimistic) {
            if (const auto& edit = plan.editable) {
                std::optional<Lease> stmt;
                try {
                    stmt.emplace(db.prepare(edit->sqlWithRowid, sql));
                } catch (const RuntimeError&) {
                    // A table without row ids, or a text that only fails with the id added:
                    // read it plainly (then the real error, if any, is raised below).
                }
                if (stmt) {
                    db.bindAll(stmt->get(), params, sql);
                    return std::make_unique<KeysetRecordset>(db_, std::move(*stmt), sql, edit);
                }
            }
        }
        Lease stmt = db.prepare(text, sql);
        const bool loaded = cursor == CursorType::Keyset || lock == LockType::Optimistic;
        db.bindAll(stmt.get(), params, sql, !loaded);
        if (loaded) return std::make_unique<KeysetRecordset>(db_, std::move(stmt), sql, nullptr);
        return std::make_unique<ForwardRecordset>(db_, std::move(stmt), text, sql);
    }

    std::unique_ptr<Recordset> openRowsForEach(const std::string& sql, ValueFeed feed) override {
        Database& db = open();
        const std::string alone = db.plan(sql).sql;
        std::optional<std::string> joined = sqlite::rowsForEachStatement(db.handle(), alone);
        if (!joined) return nullptr;
        return std::make_unique<RowsForEachRecordset>(db_, std::move(*joined), alone, sql, std::move(feed));
    }

    void beginTransaction() override {
        Database& db = open();
        if (!sqlite3_get_autocommit(db.handle()))
            raise(errnum::ProviderGeneric, "A transaction is already running on this connection.");
        db.run("BEGIN IMMEDIATE");
    }
    void commit() override {
        Database& db = open();
        if (sqlite3_get_autocommit(db.handle())) raise(errnum::ProviderGeneric, "No transaction is active.");
        db.run("COMMIT");
    }
    void rollback() override {
        Database& db = open();
        if (sqlite3_get_autocommit(db.handle())) raise(errnum::ProviderGeneric, "No transaction is active.");
        db.run("ROLLBACK");
    }
    bool inTransaction() const override { return db_ && !sqlite3_get_autocommit(db_->handle()); }

    // The database's own catalog: tables and views of the file and of the
    // connection's temporary schema.
    bool hasTable(const std::string& table) override {
        return catalogHas("SELECT 1 FROM sqlite_master WHERE type IN ('table', 'view') AND name = ?1 COLLATE NOCASE "
                          "UNION ALL SELECT 1 FROM sqlite_temp_master WHERE type IN ('table', 'view') AND name = ?1 "
                          "COLLATE NOCASE",
                          table, {});
    }
    bool hasColumn(const std::string& table, const std::string& column) override {
        return catalogHas("SELECT 1 FROM pragma_table_info(?1) WHERE name = ?2 COLLATE NOCASE", table, column);
    }

    // No block lookups: in the same process, a row's own prepared lookup
    // costs less than its share of a block lookup (measured by the transfer
    // benchmark), so a table transfer goes row by row here.

    TableCopyOutcome copyTables(const std::vector<TableCopyPart>& parts) override {
        return open().copier().copyTables(parts);
    }

    bool copiesTables() const override { return true; }

    void savepoint(const std::string& name) override { open().run("SAVEPOINT " + checkedSavepointName(name)); }
    void rollbackToSavepoint(const std::string& name) override {
        open().run("ROLLBACK TO SAVEPOINT " + checkedSavepointName(name));
    }
    void releaseSavepoint(const std::string& name) override {
        open().run("RELEASE SAVEPOINT " + checkedSavepointName(name));
    }

private:
    Database& open() const {
        if (!db_) raiseObjectClosed();
        return *db_;
    }

    bool catalogHas(const char* sql, const std::string& first, const std::string& second) const {
        sqlite3* h = open().handle();
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(h, sql, -1, &raw, nullptr) != SQLITE_OK)
            raise(errnum::ProviderGeneric, std::string("The database's catalog cannot be read: ") + sqlite3_errmsg(h));
        StmtPtr s(raw);
        sqlite3_bind_text(s.get(), 1, first.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_bind_parameter_count(s.get()) > 1) sqlite3_bind_text(s.get(), 2, second.c_str(), -1, SQLITE_TRANSIENT);
        const int rc = sqlite3_step(s.get());
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            raise(errnum::ProviderGeneric, std::string("The database's catalog cannot be read: ") + sqlite3_errmsg(h));
        return rc == SQLITE_ROW;
    }

    static bool isSeveral(const std::string& text) {
        // A ";" inside a literal only costs the uncached way; the statement still runs once.
        const auto semi = text.find(';');
        return semi != std::string::npos && !trim(std::string_view(text).substr(semi + 1), kWhitespace).empty();
    }

    long executeSeveral(const std::string& text, const std::string& shown, const std::vector<Value>& params) {
        Database& db = open();
        sqlite3* h = db.handle();
        const char* p = text.c_str();
        std::size_t next = 0;
        long changed = 0;
        while (p && *p) {
            sqlite3_stmt* raw = nullptr;
            const char* tail = nullptr;
            const int rc = sqlite3_prepare_v2(h, p, -1, &raw, &tail);
            StmtPtr s(raw);
            if (rc != SQLITE_OK) db.fail(sqlite3_extended_errcode(h), shown);
            p = tail;
            if (!s) continue;
            const int wanted = sqlite3_bind_parameter_count(s.get());
            std::vector<Value> mine;
            for (int i = 0; i < wanted; ++i) {
                if (next >= params.size()) raise(errnum::SyntaxOrAccess, "Too few parameters for the statement: " + shown);
                mine.push_back(params[next++]);
            }
            for (std::size_t i = 0; i < mine.size(); ++i) bindValue(s.get(), static_cast<int>(i + 1), mine[i]);
            const auto before = sqlite3_total_changes64(h);
            while (db.step(s.get(), shown, nullptr, &mine)) {
            }
            if (sqlite3_total_changes64(h) != before) changed += static_cast<long>(sqlite3_changes64(h));
        }
        if (next != params.size()) raise(errnum::SyntaxOrAccess, "Too many parameters for the statement: " + shown);
        return changed;
    }

    std::string cs_;
    std::string provider_;
    std::shared_ptr<Database> db_;
};

}  // namespace

std::unique_ptr<Connection> openSqliteConnection(const std::string& cs) {
    namespace fs = std::filesystem;
    const std::string path = connectionStringAttribute(cs, "Data Source");
    if (path.empty()) raise(errnum::ProviderGeneric, "The connection string names no database file (Data Source).");
    std::error_code ec;
    const auto st = fs::status(path, ec);
    if (ec || !fs::exists(st)) raise(errnum::ProviderGeneric, "Could not find file '" + path + "'.");
    if (fs::is_directory(st)) raise(errnum::ProviderGeneric, "'" + path + "' is a folder, not a database file.");
    // An empty file would silently become a database on the first write.
    if (fs::is_regular_file(st) && fs::file_size(path, ec) == 0 && !ec)
        raise(errnum::ProviderGeneric, "Unrecognized database format '" + path + "'.");
    const std::string mode = upperAscii(trim(connectionStringAttribute(cs, "Mode"), kWhitespace));
    const bool readOnly = mode == "READ" || mode == "1";
    sqlite3* raw = nullptr;
    configureEngine();
    // One thread uses a connection at a time: no locking inside the engine.
    const int rc = sqlite3_open_v2(path.c_str(), &raw,
                                   (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX, nullptr);
    DbPtr db(raw);  // closed on every way out below
    if (rc != SQLITE_OK) {
        const std::string msg = raw ? sqlite3_errmsg(raw) : "out of memory";
        raise(errnum::ProviderGeneric, "Cannot open the database '" + path + "': " + msg);
    }
    sqlite3_extended_result_codes(db.get(), 1);
    sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
    // A first read proves that the file is a database; nothing is written.
    char* err = nullptr;
    const int check = sqlite3_exec(db.get(), "SELECT count(*) FROM sqlite_master", nullptr, nullptr, &err);
    const std::string msg = err ? err : "";
    sqlite3_free(err);
    if (check != SQLITE_OK) {
        if ((check & 0xFF) == SQLITE_NOTADB || (check & 0xFF) == SQLITE_CORRUPT)
            raise(errnum::ProviderGeneric, "Unrecognized database format '" + path + "'.");
        raise(errnum::ProviderGeneric, "Cannot open the database '" + path + "': " + msg);
    }
    sqlite3_exec(db.get(), "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
    // A page cache of a fixed size (2 MB, not stored in the file), so that the
    // memory a transfer needs does not grow with the tables: the pages a
    // transfer reads for every row (the upper levels of a table's tree, the
    // current leaf) stay in it; a million-row table is no slower for it.
    sqlite3_exec(db.get(), "PRAGMA cache_size = -2000", nullptr, nullptr, nullptr);
    auto database = std::make_shared<Database>(std::move(db), path);
    return std::make_unique<SqliteConnection>(cs, std::move(database));
}

void createSqliteDatabase(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) raise(errnum::PathFileAccess, "The file '" + path + "' already exists.");
    configureEngine();
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    DbPtr db(raw);
    if (rc != SQLITE_OK) raise(errnum::PathFileAccess, "Cannot create the database '" + path + "'.");
    // Writes the file's header, so that the file is a database and not an empty file.
    if (sqlite3_exec(db.get(), "CREATE TABLE prb_new(x); DROP TABLE prb_new;", nullptr, nullptr, nullptr) != SQLITE_OK)
        raise(errnum::PathFileAccess, "Cannot create the database '" + path + "'.");
}

}  // namespace prb::db
