// The table copy of the embedded database: the checks, the statement (shown
// at the top of sqlite_copy.h), its run in a savepoint, and the virtual table
// prb_copy_rows that hands the statement the source's rows.
//
// Sections, in order:
//   the copy's rows        prb_copy_rows and prb_copy_updated()
//   the checks             whyNotCopied: a copy applies only where its
//                          statement does what the row loop does
//   the statement          copyStatement
//   the run                TableCopier::copyTables: every table checked, then
//                          the statements in the savepoint prb_copy
//   the dependent rows     rowsForEachStatement and jsonTexts
#include "platform/db/sqlite_copy.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <regex>
#include <set>

#include "platform/db/jet_sql.h"
#include "platform/db/sqlite_internal.h"
#include "platform/errors.h"
#include "platform/text.h"
#include "platform/utf.h"

namespace prb::db::sqlite {

namespace {

// ---- the copy's rows --------------------------------------------------------

// How a value is handed to the engine: as bindValue binds it. `keep`: the
// value's text or bytes stay where they are until the copy's next row, so the
// engine need not copy them (SQLITE_STATIC).
void resultValue(sqlite3_context* ctx, const Value& v, sqlite3_destructor_type keep = SQLITE_TRANSIENT) {
    switch (v.kind()) {
        case ValueKind::Empty:
        case ValueKind::Null: sqlite3_result_null(ctx); break;
        case ValueKind::Boolean: sqlite3_result_int(ctx, v.boolean() ? 1 : 0); break;
        case ValueKind::Int16:
        case ValueKind::Int32:
        case ValueKind::Int64: sqlite3_result_int64(ctx, v.integerValue()); break;
        case ValueKind::Double: sqlite3_result_double(ctx, v.dbl()); break;
        case ValueKind::Date: {
            const auto iso = isoText(v.date());
            sqlite3_result_text(ctx, iso.data(), static_cast<int>(iso.size()), SQLITE_TRANSIENT);
            break;
        }
        case ValueKind::Text:
            sqlite3_result_text(ctx, v.text().data(), static_cast<int>(v.text().size()), keep);
            break;
        case ValueKind::Bytes:
            if (v.bytes().empty()) sqlite3_result_zeroblob(ctx, 0);
            else sqlite3_result_blob(ctx, v.bytes().data(), static_cast<int>(v.bytes().size()), keep);
            break;
    }
}

struct CopyRowsTable {
    sqlite3_vtab base{};
    CopyRun* run = nullptr;
};

struct CopyRowsCursor {
    sqlite3_vtab_cursor base{};
    sqlite3_int64 rowid = 0;
};

CopyRun& runOf(sqlite3_vtab_cursor* cur) { return *reinterpret_cast<CopyRowsTable*>(cur->pVtab)->run; }

int copyRowsFail(sqlite3_vtab_cursor* cur, const std::string& why) {
    sqlite3_free(cur->pVtab->zErrMsg);
    cur->pVtab->zErrMsg = sqlite3_mprintf("%s", why.c_str());
    return SQLITE_ERROR;
}

// The row now under the source recordset: counted, and shown to the caller.
int copyRowsArrive(sqlite3_vtab_cursor* cur) {
    CopyRun& run = runOf(cur);
    try {
        if (run.rows->eof()) return SQLITE_OK;
        ++run.read;
        if (run.copy->eachRow) run.copy->eachRow();
        return SQLITE_OK;
    } catch (const std::exception& e) {
        return copyRowsFail(cur, e.what());
    }
}

int copyRowsConnect(sqlite3* db, void* aux, int, const char* const*, sqlite3_vtab** out, char**) {
    std::string decl = "CREATE TABLE x(";
    for (int i = 0; i < kCopyColumns; ++i) decl += (i ? ",c" : "c") + std::to_string(i);
    decl += ")";
    const int rc = sqlite3_declare_vtab(db, decl.c_str());
    if (rc != SQLITE_OK) return rc;
    sqlite3_vtab_config(db, SQLITE_VTAB_DIRECTONLY);  // never from a trigger or a view
    auto* t = static_cast<CopyRowsTable*>(sqlite3_malloc(sizeof(CopyRowsTable)));
    if (!t) return SQLITE_NOMEM;
    new (t) CopyRowsTable{};
    t->run = static_cast<CopyRun*>(aux);
    *out = &t->base;
    return SQLITE_OK;
}

int copyRowsDisconnect(sqlite3_vtab* vtab) {
    sqlite3_free(vtab);
    return SQLITE_OK;
}

int copyRowsBestIndex(sqlite3_vtab*, sqlite3_index_info* info) {
    info->estimatedCost = 1e12;  // read once, in order
    info->estimatedRows = 1000000;
    return SQLITE_OK;
}

int copyRowsOpen(sqlite3_vtab*, sqlite3_vtab_cursor** out) {
    auto* c = static_cast<CopyRowsCursor*>(sqlite3_malloc(sizeof(CopyRowsCursor)));
    if (!c) return SQLITE_NOMEM;
    new (c) CopyRowsCursor{};
    *out = &c->base;
    return SQLITE_OK;
}

int copyRowsClose(sqlite3_vtab_cursor* cur) {
    sqlite3_free(cur);
    return SQLITE_OK;
}

int copyRowsFilter(sqlite3_vtab_cursor* cur, int, const char*, int, sqlite3_value**) {
    CopyRun& run = runOf(cur);
    if (!run.rows) return copyRowsFail(cur, "no table copy is running");
    // Read once: the recordset stands at its first row and cannot go back.
    if (run.touched) return copyRowsFail(cur, "the rows of a table copy are read once");
    run.touched = true;
    reinterpret_cast<CopyRowsCursor*>(cur)->rowid = 1;
    return copyRowsArrive(cur);
}

int copyRowsNext(sqlite3_vtab_cursor* cur) {
    try {
        runOf(cur).rows->moveNext();
    } catch (const std::exception& e) {
        return copyRowsFail(cur, e.what());
    }
    ++reinterpret_cast<CopyRowsCursor*>(cur)->rowid;
    return copyRowsArrive(cur);
}

int copyRowsEof(sqlite3_vtab_cursor* cur) {
    CopyRun& run = runOf(cur);
    try {
        return !run.rows || run.rows->eof() ? 1 : 0;
    } catch (const std::exception&) {
        return 1;
    }
}

// A copied value handed to the engine as the source's statement holds it,
// where that is exactly what the field writer would hand on: a value of the
// kind the source field's declared type reads as, which the destination
// column of that same type takes as it is (a text within its width, a whole
// number within its range); a Null, except into a key. False: the value goes
// the field writer's way. A text or bytes are handed where the source's
// statement holds them: the engine has stored the row (also an update's
// values) before the copy asks the source for its next row, and nothing else
// reads that column again in between, so nothing moves them first.
bool passedAsHeld(sqlite3_context* ctx, sqlite3_stmt* s, int c, const FieldInfo& f, bool key) {
    const int st = sqlite3_column_type(s, c);
    if (st == SQLITE_NULL) {
        if (key) return false;  // refused as the row loop's lookup would
        sqlite3_result_null(ctx);
        return true;
    }
    switch (f.type) {
        case FieldType::Text: {
            if (st != SQLITE_TEXT) return false;
            const std::string_view t = columnText(s, c);
            if (tooLong(t, f)) return false;
            sqlite3_result_text(ctx, t.data(), static_cast<int>(t.size()), SQLITE_STATIC);
            return true;
        }
        case FieldType::Int16:
        case FieldType::Int32:
        case FieldType::Int64: {
            if (st != SQLITE_INTEGER) return false;
            const sqlite3_int64 v = sqlite3_column_int64(s, c);
            if (f.type == FieldType::Int16 && (v < -32768 || v > 32767)) return false;
            if (f.type == FieldType::Int32 && (v < std::numeric_limits<std::int32_t>::min() ||
                                               v > std::numeric_limits<std::int32_t>::max()))
                return false;
            sqlite3_result_int64(ctx, v);
            return true;
        }
        case FieldType::Double:
            if (st != SQLITE_FLOAT) return false;
            sqlite3_result_double(ctx, sqlite3_column_double(s, c));
            return true;
        case FieldType::Bytes: {
            if (st != SQLITE_BLOB) return false;
            const int n = sqlite3_column_bytes(s, c);
            if (n == 0) sqlite3_result_zeroblob(ctx, 0);
            else sqlite3_result_blob(ctx, sqlite3_column_blob(s, c), n, SQLITE_STATIC);
            return true;
        }
        default: return false;  // Booleans and dates are read into their own form
    }
}

int copyRowsColumn(sqlite3_vtab_cursor* cur, sqlite3_context* ctx, int i) {
    CopyRun& run = runOf(cur);
    auto stop = [&](const std::string& why) {
        sqlite3_result_error(ctx, why.c_str(), -1);
        return SQLITE_ERROR;
    };
    if (!run.copy || i < 0 || static_cast<std::size_t>(i) >= run.copy->columns.size())
        return stop("no such column of the table copy");
    const auto at = static_cast<std::size_t>(i);
    const TableCopy::Column& col = run.copy->columns[at];
    const FieldInfo& f = run.fields[at];
    const sqlite3_int64 row = reinterpret_cast<CopyRowsCursor*>(cur)->rowid;
    try {
        if (col.source < 0 || col.overwritten) {
            if (col.overwritten && run.heldAt[at] != row) {
                Value v = run.rows->value(col.source);
                if (col.transform) v = col.transform(v);
                if (!fitsAsIs(v, f)) (void)toColumn(v, f, run.copy->table);  // raises where the field writer does
                run.heldAt[at] = row;
            }
            resultValue(ctx, run.fixed[at], SQLITE_STATIC);  // kept for the whole copy
            return SQLITE_OK;
        }
        if (run.statementRows && run.passed[at])
            if (sqlite3_stmt* s = run.statementRows->rowStatement())
                if (passedAsHeld(ctx, s, col.source, f, col.key)) return SQLITE_OK;
        // The row's value is kept in the run until the next row, so the
        // engine takes its text or bytes where they are.
        Value& held = run.held[at];
        if (run.heldAt[at] != row) {
            Value v = run.rows->value(col.source);
            if (col.transform && !col.key) v = col.transform(v);
            if (col.key) {
                // A key the row loop would look up as it is and find as the
                // database's own key comparison finds it.
                if (!fitsAsIs(v, f)) return stop("a key value the row loop converts or refuses");
                held = std::move(v);
            } else if (fitsAsIs(v, f)) {
                held = std::move(v);
            } else {
                held = toColumn(v, f, run.copy->table);
            }
            run.heldAt[at] = row;
        }
        resultValue(ctx, held, SQLITE_STATIC);
        return SQLITE_OK;
    } catch (const std::exception& e) {
        return stop(e.what());
    }
}

int copyRowsRowid(sqlite3_vtab_cursor* cur, sqlite3_int64* out) {
    *out = reinterpret_cast<CopyRowsCursor*>(cur)->rowid;
    return SQLITE_OK;
}

// Counts the rows an upsert updates (its DO UPDATE ... WHERE calls it once a row).
void copyUpdatedFn(sqlite3_context* ctx, int, sqlite3_value**) {
    ++static_cast<CopyRun*>(sqlite3_user_data(ctx))->updated;
    sqlite3_result_int(ctx, 1);
}

// ---- the checks --------------------------------------------------------------

// The upsert takes a unique index on the key fields whatever its
// collation, while a lookup compares as the columns do: every such index
// must compare as its columns.
bool keyIndexesCompareAsColumns(sqlite3* h, const TableCopy& copy) {
    std::set<std::string> keys;
    for (const auto& c : copy.columns)
        if (c.key) keys.insert(upperAscii(c.destination));
    std::vector<std::string> indexes;
    {
        StmtPtr s = preparedWith(h, "SELECT name FROM pragma_index_list(?, 'main') WHERE \"unique\"", {copy.table});
        if (!s) return false;
        while (sqlite3_step(s.get()) == SQLITE_ROW) indexes.emplace_back(columnText(s.get(), 0));
    }
    for (const auto& index : indexes) {
        StmtPtr s = preparedWith(h, "SELECT name, coll FROM pragma_index_xinfo(?, 'main') WHERE key", {index});
        if (!s) return false;
        std::set<std::string> names;
        std::vector<std::pair<std::string, std::string>> collations;
        while (sqlite3_step(s.get()) == SQLITE_ROW) {
            if (sqlite3_column_type(s.get(), 0) == SQLITE_NULL) return false;  // an expression
            names.insert(upperAscii(columnText(s.get(), 0)));
            collations.emplace_back(columnText(s.get(), 0), columnText(s.get(), 1));
        }
        if (names != keys) continue;
        for (const auto& [column, coll] : collations) {
            const char* declared = nullptr;
            const char* own = nullptr;
            if (sqlite3_table_column_metadata(h, "main", copy.table.c_str(), column.c_str(), &declared, &own,
                                              nullptr, nullptr, nullptr) != SQLITE_OK ||
                !own || !equalsNoCase(own, coll))
                return false;
        }
    }
    return true;
}

// A copy applies when its statement does to every row what the row loop
// does: the key fields hold a unique index of the table (the upsert's
// target; the statement does not prepare otherwise), keys are numbers or
// texts, no trigger acts and no foreign key can see the rows between two
// of them (one of the table to itself, or another table's to a column the
// copy writes). fields: each column's destination field.
// An empty text when it applies; otherwise why not, in words.
std::string whyNotCopied(sqlite3* h, const TableCopy& copy, std::vector<FieldInfo>& fields) {
    if (copy.columns.empty()) return "no field to write";
    if (copy.columns.size() > static_cast<std::size_t>(kCopyColumns)) return "more fields than one statement takes";
    // The row loop's editable recordset finds its rows by their row ids:
    // a table without them is not updatable there, so not here either.
    {
        StmtPtr s = preparedWith(h, "SELECT 1 FROM pragma_table_list(?) WHERE schema = 'main' AND wr", {copy.table});
        if (!s) return "the table's kind is not known";
        if (sqlite3_step(s.get()) == SQLITE_ROW) return "destination table without rowid";
    }
    std::vector<std::pair<std::string, FieldInfo>> declared;
    {
        StmtPtr s = preparedWith(h, "SELECT name, type, hidden FROM pragma_table_xinfo(?, 'main')", {copy.table});
        if (!s) return "the table's columns are not known";
        while (sqlite3_step(s.get()) == SQLITE_ROW) {
            if (sqlite3_column_int(s.get(), 2) != 0) continue;  // generated: never written
            const auto* decl = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 1));
            std::string name(columnText(s.get(), 0));
            declared.emplace_back(name, describeDeclared(name, decl ? decl : ""));
        }
    }
    bool anyKey = false;
    std::set<std::string> written;
    fields.clear();
    for (const auto& c : copy.columns) {
        const auto it = std::find_if(declared.begin(), declared.end(),
                                     [&](const auto& d) { return equalsNoCase(d.first, c.destination); });
        if (it == declared.end()) return "no such column: " + c.destination;
        const FieldType t = it->second.type;
        if (c.key) {
            if (c.source < 0) return "a fixed value on a key field";
            if (t != FieldType::Int16 && t != FieldType::Int32 && t != FieldType::Int64 && t != FieldType::Text)
                return "a key column neither number nor text: " + c.destination;
            anyKey = true;
        }
        if (!written.insert(upperAscii(c.destination)).second) return "a column written twice: " + c.destination;
        fields.push_back(it->second);
    }
    if (!anyKey) return "no key column";
    if (!keyIndexesCompareAsColumns(h, copy)) return "a unique index on the key fields compares otherwise than its columns";
    if (copy.update && std::none_of(copy.columns.begin(), copy.columns.end(), [](const auto& c) { return !c.key; }))
        return "only key fields to write";
    {
        // A trigger acts on each row as it is written; a table of the
        // copy's rows' name would stand in their place.
        StmtPtr s = preparedWith(h,
                                 "SELECT 1 FROM main.sqlite_master WHERE type = 'trigger' AND tbl_name = ?1 COLLATE NOCASE "
                                 "UNION ALL SELECT 1 FROM main.sqlite_master WHERE name = ?2 COLLATE NOCASE "
                                 "UNION ALL SELECT 1 FROM temp.sqlite_master WHERE name = ?2 COLLATE NOCASE",
                                 {copy.table, kCopyRowsTable});
        if (!s || sqlite3_step(s.get()) != SQLITE_DONE) return "a trigger on the destination table";
    }
    for (const auto& fk : foreignKeys(h, copy.table))
        if (equalsNoCase(fk.parent, copy.table)) return "a foreign key of the table to itself";
    {
        // Every table's foreign keys to this one, in one statement.
        StmtPtr s = preparedWith(h,
                                 "SELECT f.\"to\" FROM main.sqlite_master AS m, pragma_foreign_key_list(m.name, 'main') AS f "
                                 "WHERE m.type = 'table' AND f.\"table\" = ? COLLATE NOCASE",
                                 {copy.table});
        if (!s) return "the foreign keys are not known";
        std::vector<std::string> to;
        while (sqlite3_step(s.get()) == SQLITE_ROW) {
            const std::string_view col = columnText(s.get(), 0);
            if (col.empty()) {
                for (auto& k : primaryKey(h, copy.table)) to.push_back(std::move(k));
            } else {
                to.emplace_back(col);
            }
        }
        for (const auto& col : to)
            for (const auto& c : copy.columns)
                if (!c.key && equalsNoCase(c.destination, col))
                    return "another table's foreign key to a written column: " + c.destination;
    }
    return {};
}

// ---- the statement -----------------------------------------------------------

// The upsert of sqlite_copy.h: every column from prb_copy_rows, keyed by
// the key fields; found rows updated (counted) or left as they are.
std::string copyStatement(const TableCopy& copy) {
    std::string names, values, keys, sets;
    for (std::size_t i = 0; i < copy.columns.size(); ++i) {
        const auto& c = copy.columns[i];
        const std::string q = jet::quoteName(c.destination);
        names += (i ? ", " : "") + q;
        values += (i ? ", c" : "c") + std::to_string(i);
        if (c.key)
            keys += (keys.empty() ? "" : ", ") + q;
        else
            sets += (sets.empty() ? "" : ", ") + q + " = excluded." + q;
    }
    std::string sql = "INSERT INTO main." + jet::quoteName(copy.table) + " (" + names + ") SELECT " + values +
                      " FROM " + kCopyRowsTable + " WHERE true ON CONFLICT (" + keys + ") DO ";
    sql += copy.update ? "UPDATE SET " + sets + " WHERE prb_copy_updated()" : std::string("NOTHING");
    return sql;
}

}  // namespace

// ---- the run -----------------------------------------------------------------

TableCopier::TableCopier(sqlite3* handle, CopyDatabase& db) : db_(db) {
    static const sqlite3_module module = [] {
        sqlite3_module m{};
        m.iVersion = 1;
        m.xCreate = nullptr;  // a table of the connection only: no statement creates one
        m.xConnect = copyRowsConnect;
        m.xBestIndex = copyRowsBestIndex;
        m.xDisconnect = copyRowsDisconnect;
        m.xDestroy = copyRowsDisconnect;
        m.xOpen = copyRowsOpen;
        m.xClose = copyRowsClose;
        m.xFilter = copyRowsFilter;
        m.xNext = copyRowsNext;
        m.xEof = copyRowsEof;
        m.xColumn = copyRowsColumn;
        m.xRowid = copyRowsRowid;
        return m;
    }();
    sqlite3_create_module_v2(handle, kCopyRowsTable, &module, &run_, nullptr);
    // Not deterministic: called for every updated row.
    sqlite3_create_function_v2(handle, "prb_copy_updated", 0, SQLITE_UTF8 | SQLITE_DIRECTONLY, &run_, copyUpdatedFn,
                               nullptr, nullptr, nullptr);
}

TableCopyOutcome TableCopier::copyTables(const std::vector<TableCopyPart>& parts) {
    TableCopyOutcome out;
    CopyRun& run = run_;
    if (run.rows || parts.empty()) return out;  // one copy at a time
    // Every table is checked before anything is written.
    std::vector<std::vector<FieldInfo>> fields(parts.size());
    std::vector<std::vector<Value>> fixed(parts.size());
    for (std::size_t p = 0; p < parts.size(); ++p) {
        const TableCopy& copy = *parts[p].copy;
        if (!parts[p].rows) return out;
        out.declined = whyNotCopied(db_.handle(), copy, fields[p]);
        if (!out.declined.empty()) {
            if (p > 0) out.declined = copy.table + ": " + out.declined;
            return out;
        }
        fixed[p].resize(copy.columns.size());
        try {
            for (std::size_t i = 0; i < copy.columns.size(); ++i)
                if (copy.columns[i].source < 0 || copy.columns[i].overwritten)
                    fixed[p][i] = toColumn(copy.columns[i].fixed, fields[p][i], copy.table);
        } catch (const RuntimeError& e) {
            out.declined = "a fixed value fails: " + e.description();  // the row loop raises it at the first row
            return out;
        }
    }
    sqlite3* h = db_.handle();
    db_.runOwn("SAVEPOINT prb_copy");
    bool ok = true;
    for (std::size_t p = 0; p < parts.size() && ok; ++p) {
        const TableCopy& copy = *parts[p].copy;
        out.statements.push_back(copyStatement(copy));
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(h, out.statements.back().c_str(), -1, &raw, nullptr) != SQLITE_OK) {
            ok = false;
            out.declined = "no unique index on the key fields of " + copy.table;
            break;
        }
        StmtPtr stmt(raw);
        run = CopyRun{parts[p].rows, &copy, std::move(fields[p]), std::move(fixed[p]), 0, 0, false, {}, {}, nullptr, {}};
        run.held.resize(copy.columns.size());
        run.heldAt.assign(copy.columns.size(), 0);
        run.statementRows = dynamic_cast<const RowOfStatement*>(&parts[p].rows->valuesFrom());
        run.passed.assign(copy.columns.size(), false);
        for (std::size_t i = 0; i < copy.columns.size() && run.statementRows; ++i) {
            const TableCopy::Column& c = copy.columns[i];
            if (c.source < 0 || c.overwritten || (c.transform && !c.key)) continue;
            if (c.source >= parts[p].rows->fieldCount()) continue;
            run.passed[i] = parts[p].rows->field(c.source).type == run.fields[i].type;
        }
        const int rc = sqlite3_step(stmt.get());
        stmt.reset();
        if (p == 0) out.read = run.touched;
        if (rc == SQLITE_DONE) {
            const long changed = static_cast<long>(sqlite3_changes64(h));
            out.rows += run.read;
            out.updated += run.updated;
            out.added += changed - run.updated;
        } else {
            ok = false;
            const int code = sqlite3_extended_errcode(h);
            out.declined = "the statement failed: " + std::string(sqlite3_errmsg(h));
            if (sqlite3_get_autocommit(h)) {
                // The database undid the whole transaction (a full disk,
                // an I/O error), the savepoint with it: the row loop must
                // not go on outside it. The real cause is raised.
                run = CopyRun{};
                db_.raiseFailed(code, out.statements.back());
            }
        }
        run = CopyRun{};
    }
    if (ok) {
        db_.runOwn("RELEASE SAVEPOINT prb_copy");
        out.done = true;
    } else {
        db_.runOwn("ROLLBACK TO SAVEPOINT prb_copy");
        db_.runOwn("RELEASE SAVEPOINT prb_copy");
        out.rows = out.added = out.updated = 0;
    }
    return out;
}

// ---- the dependent rows --------------------------------------------------------

namespace {

// The detail lines of the database's plan for a statement; none when it does not prepare.
std::optional<std::vector<std::string>> planOf(sqlite3* h, const std::string& sql) {
    sqlite3_stmt* raw = nullptr;
    const std::string explain = "EXPLAIN QUERY PLAN " + sql;
    if (sqlite3_prepare_v2(h, explain.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        return std::nullopt;
    }
    StmtPtr s(raw);
    std::vector<std::string> lines;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) lines.emplace_back(columnText(s.get(), 3));
    if (rc != SQLITE_DONE) return std::nullopt;
    return lines;
}

}  // namespace

std::optional<std::string> rowsForEachStatement(sqlite3* h, const std::string& perValue) {
    static const std::regex form(R"(SELECT \* FROM ([A-Za-z_][A-Za-z0-9_]*) WHERE ([A-Za-z_][A-Za-z0-9_]*) ?= ?\?)",
                                 std::regex::icase);
    std::smatch m;
    if (!std::regex_match(perValue, m, form)) return std::nullopt;
    const std::string table = m[1], column = m[2];
    {
        // With statistics of values the database may choose its index by the value.
        StmtPtr s = preparedWith(h, "SELECT 1 FROM main.sqlite_master WHERE name = 'sqlite_stat4'", {});
        if (!s || sqlite3_step(s.get()) != SQLITE_DONE) return std::nullopt;
    }
    // One line: "SEARCH tblX USING [COVERING ]INDEX name (Col=?)".
    static const std::regex search(R"(SEARCH \S+ (USING (?:COVERING )?INDEX (.+) \([^=()]+=\?\)))");
    const auto alone = planOf(h, perValue);
    if (!alone || alone->size() != 1 || !std::regex_match(alone->front(), m, search)) return std::nullopt;
    const std::string how = m[1], index = m[2];
    const std::string sql = "SELECT prb_d.* FROM json_each(?1) AS prb_n CROSS JOIN " + table + " AS prb_d INDEXED BY " +
                            jet::quoteName(index) + " WHERE prb_d." + column + " = prb_n.value";
    // The numbers one after the other, each one's rows found as alone.
    const auto joined = planOf(h, sql);
    if (!joined || joined->size() != 2 || joined->at(0).rfind("SCAN prb_n ", 0) != 0 ||
        joined->at(1) != "SEARCH prb_d " + how)
        return std::nullopt;
    return sql;
}

std::optional<std::string> jsonTexts(const std::vector<Value>& values) {
    std::string out = "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i].kind() != ValueKind::Text) return std::nullopt;
        const std::string& t = values[i].text();
        if (t.find('\0') != std::string::npos || !validUtf8(t)) return std::nullopt;
        out += i == 0 ? "\"" : ",\"";
        for (const char c : t) {
            const auto u = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\') {
                out += '\\';
                out += c;
            } else if (u < 0x20) {
                static constexpr char hex[] = "0123456789abcdef";
                out += "\\u00";
                out += hex[u >> 4];
                out += hex[u & 15];
            } else {
                out += c;
            }
        }
        out += '"';
    }
    out += ']';
    return out;
}

}  // namespace prb::db::sqlite
