/*
 * Serves the rows of the running table copy to the engine as a virtual table and counts upsert
 * updates through a SQL function, both reading the one CopyRun whose pointer is given at
 * registration. The engine calls filter once to start a scan, then alternates eof, column and
 * next. Each arriving row raises read and calls the copy's eachRow hook. Column values are made
 * ready as the field writer makes them, and any exception becomes an engine error that fails the
 * statement. Before a statement runs, the run needs rows and copy set and touched cleared, since a
 * second scan of one run is refused.
 */
#include "platform/db/sqlite_copy_rows.h"

#include <new>

namespace prb::db::sqlite {

namespace {

// How a value is handed to the engine: as bindValue binds it.
void resultValue(sqlite3_context* ctx, const Value& v) {
    // Empty and Null both become SQL NULL, and a date goes as its ISO text. SQLITE_TRANSIENT has
    // the engine copy the bytes, so the temporary iso buffer may die after the call.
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
            sqlite3_result_text(ctx, v.text().data(), static_cast<int>(v.text().size()), SQLITE_TRANSIENT);
            break;
        case ValueKind::Bytes:
            // An empty byte value is handed as a zero-length blob.
            if (v.bytes().empty()) sqlite3_result_zeroblob(ctx, 0);
            else sqlite3_result_blob(ctx, v.bytes().data(), static_cast<int>(v.bytes().size()), SQLITE_TRANSIENT);
            break;
    }
}

// base comes first so the engine's sqlite3_vtab pointer can be cast back to this struct, as runOf
// does.
struct CopyRowsTable {
    sqlite3_vtab base{};
    CopyRun* run = nullptr;
};

// base comes first for the same cast. rowid counts the rows of the scan from 1.
struct CopyRowsCursor {
    sqlite3_vtab_cursor base{};
    sqlite3_int64 rowid = 0;
};

CopyRun& runOf(sqlite3_vtab_cursor* cur) { return *reinterpret_cast<CopyRowsTable*>(cur->pVtab)->run; }

// Frees any earlier message and sets one the engine reads and frees. SQLITE_ERROR then fails the
// statement with that text.
int copyRowsFail(sqlite3_vtab_cursor* cur, const std::string& why) {
    sqlite3_free(cur->pVtab->zErrMsg);
    cur->pVtab->zErrMsg = sqlite3_mprintf("%s", why.c_str());
    return SQLITE_ERROR;
}

// The row now under the source recordset: counted, and shown to the caller.
int copyRowsArrive(sqlite3_vtab_cursor* cur) {
    CopyRun& run = runOf(cur);
    try {
        // At the end no row has arrived, so nothing is counted and eachRow is not called.
        if (run.rows->eof()) return SQLITE_OK;
        ++run.read;
        if (run.copy->eachRow) run.copy->eachRow();
        return SQLITE_OK;
    } catch (const std::exception& e) {
        return copyRowsFail(cur, e.what());
    }
}

// Declares c0 to c399 whatever the copy's width. aux is the CopyRun handed to
// sqlite3_create_module_v2.
int copyRowsConnect(sqlite3* db, void* aux, int, const char* const*, sqlite3_vtab** out, char**) {
    std::string decl = "CREATE TABLE x(";
    for (int i = 0; i < kCopyColumns; ++i) decl += (i ? ",c" : "c") + std::to_string(i);
    decl += ")";
    const int rc = sqlite3_declare_vtab(db, decl.c_str());
    if (rc != SQLITE_OK) return rc;
    sqlite3_vtab_config(db, SQLITE_VTAB_DIRECTONLY);  // never from a trigger or a view
    // The memory comes from sqlite3_malloc because disconnect frees it with sqlite3_free.
    // Placement new then sets the members' initial values.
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

// No constraint is taken, so filter ignores its index arguments and the engine applies any WHERE
// itself.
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
    // Each scan starts its rowid at 1, matching the first row counted by copyRowsArrive.
    reinterpret_cast<CopyRowsCursor*>(cur)->rowid = 1;
    return copyRowsArrive(cur);
}

int copyRowsNext(sqlite3_vtab_cursor* cur) {
    try {
        // The rowid moves only after the recordset has moved, so a failed move leaves it at the
        // last row.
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
        // An exception while asking is reported as the end of the rows.
        return !run.rows || run.rows->eof() ? 1 : 0;
    } catch (const std::exception&) {
        return 1;
    }
}

int copyRowsColumn(sqlite3_vtab_cursor* cur, sqlite3_context* ctx, int i) {
    CopyRun& run = runOf(cur);
    auto stop = [&](const std::string& why) {
        sqlite3_result_error(ctx, why.c_str(), -1);
        return SQLITE_ERROR;
    };
    // Columns past the copy's own count fail, although the table declares 400 of them.
    if (!run.copy || i < 0 || static_cast<std::size_t>(i) >= run.copy->columns.size())
        return stop("no such column of the table copy");
    const TableCopy::Column& col = run.copy->columns[static_cast<std::size_t>(i)];
    const FieldInfo& f = run.fields[static_cast<std::size_t>(i)];
    try {
        // With an overwritten column, the source value is still read, transformed and checked, so
        // a value the column refuses fails here as it does in the row loop. The engine is given
        // only the fixed value.
        if (col.source < 0 || col.overwritten) {
            if (col.overwritten) {
                Value v = run.rows->value(col.source);
                if (col.transform) v = col.transform(v);
                if (!fitsAsIs(v, f)) (void)toColumn(v, f, run.copy->table);  // raises where the field writer does
            }
            resultValue(ctx, run.fixed[static_cast<std::size_t>(i)]);
            return SQLITE_OK;
        }
        Value v = run.rows->value(col.source);
        // A key skips the transform and is never converted. For example, a text key for an integer
        // column fails instead of being matched by conversion.
        if (col.transform && !col.key) v = col.transform(v);
        if (col.key) {
            // A key the row loop would look up as it is and find as the
            // database's own key comparison finds it.
            if (!fitsAsIs(v, f)) return stop("a key value the row loop converts or refuses");
            resultValue(ctx, v);
        } else if (fitsAsIs(v, f)) {
            resultValue(ctx, v);
        } else {
            resultValue(ctx, toColumn(v, f, run.copy->table));
        }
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
    // Returns 1, so the DO UPDATE WHERE holds for every row and each update is counted once.
    ++static_cast<CopyRun*>(sqlite3_user_data(ctx))->updated;
    sqlite3_result_int(ctx, 1);
}

}  // namespace

void registerCopyRows(sqlite3* db, CopyRun* run) {
    // Built once and shared by every connection that registers it.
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
    // The same run pointer serves the table and the function. No destructor is given, so the
    // caller keeps it alive as long as the connection uses them.
    sqlite3_create_module_v2(db, kCopyRowsTable, &module, run, nullptr);
    // Not deterministic: called for every updated row.
    sqlite3_create_function_v2(db, "prb_copy_updated", 0, SQLITE_UTF8 | SQLITE_DIRECTONLY, run, copyUpdatedFn,
                               nullptr, nullptr, nullptr);
}

}  // namespace prb::db::sqlite
