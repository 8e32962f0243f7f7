// The server backend's fast path: a block of keys found in one statement, and
// the block's writes held back and sent a batch at a time. (A lookup that only
// asks whether rows are there reads their key columns alone.)
//
// A table transfer on a server destination asks Connection::keyedRows for a
// table's block lookups (class OdbcKeyedRows below). For a block of 250 source
// rows keyed on (Sifra, Kol) it sends one statement, the keys bound as values:
//
//     SELECT prb_v.prb_n, prb_t.*
//     FROM (SELECT ? AS prb_n, ? AS prb_k0, ? AS prb_k1
//           UNION ALL SELECT ?, ?, ?
//           UNION ALL SELECT ?, ?, ?) AS prb_v
//     INNER JOIN tblX AS prb_t ON prb_t."Sifra" = prb_v.prb_k0 AND prb_t."Kol" = prb_v.prb_k1
//
// prb_n is the row's place in the block, so each key gets back the rows its
// own "Sifra = ? AND Kol = ?" would have found, compared by the database as it
// compares that condition. Keys of other value kinds go in statements of their
// own (one type for a joined column), at most 2,000 parameters a statement.
//
// Each key's rows come back as an editable recordset (makeHeldRowsRecordset,
// odbc_backend.cpp); inside a transaction its writes are held back and sent
// at the block's end, grouped by statement text, one execution per batch with
// an array of parameter sets (SQL_ATTR_PARAMSET_SIZE, bound by column):
//
//     UPDATE tblX SET "Naziv" = ?, "Sys" = ? WHERE "ID" = ?     -- n sets
//     INSERT INTO tblX ("ID", "Naziv", "Sys") VALUES (?, ?, ?)  -- m sets
//
// Each batch must touch one row per set, or the caller undoes the block and
// does it again row by row. A batch holds values of one kind per parameter,
// and binary values of one length (a driver has been seen to cut or pad the
// binary values of one array to the first one's length).
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <string_view>

#include "platform/db/odbc_backend.h"
#include "platform/db/odbc_internal.h"
#include "platform/utf.h"

namespace prb::db::odbc_internal {

namespace {

// ---------------------------------------------------------------------------
// Held writes: sent a batch at a time

// The writes of one statement text whose values can share one binding: in
// each column every value that is not Null is of one kind, and binary values
// of one length (drivers have been seen to cut or pad the binary values of a
// parameter array to the first one's length; of one length, there is nothing
// to cut).
struct WriteBatch {
    const std::string* sql = nullptr;
    std::vector<const HeldWrite*> writes;
    std::vector<std::optional<ValueKind>> kinds;  // per parameter; none while only Nulls came
    std::vector<std::size_t> byteLengths;         // per parameter, of its binary values

    bool takes(const HeldWrite& w) const {
        if (w.params.size() != kinds.size()) return false;
        for (std::size_t i = 0; i < kinds.size(); ++i) {
            const Value& v = w.params[i];
            if (v.isNull() || v.isEmpty() || !kinds[i]) continue;
            if (v.kind() != *kinds[i]) return false;
            if (v.kind() == ValueKind::Bytes && v.bytes().size() != byteLengths[i]) return false;
        }
        return true;
    }
    void add(const HeldWrite& w) {
        if (writes.empty()) {
            kinds.assign(w.params.size(), std::nullopt);
            byteLengths.assign(w.params.size(), 0);
        }
        for (std::size_t i = 0; i < kinds.size(); ++i) {
            const Value& v = w.params[i];
            if (!v.isNull() && !v.isEmpty()) kinds[i] = v.kind();
            if (v.kind() == ValueKind::Bytes) byteLengths[i] = v.bytes().size();
        }
        writes.push_back(&w);
    }
};

// The writes grouped by statement text, each text's writes in their order;
// the batches go in the order their first write came. Within a block the
// updates touch rows that were there before it and the added rows carry keys
// no other row of the block meets, so writes of different texts do not depend
// on each other's order; should a batch fail, the block is done again row by
// row in its own order.
std::vector<WriteBatch> batchesOf(const std::vector<HeldWrite>& writes) {
    std::vector<WriteBatch> batches;
    std::map<std::string_view, std::size_t> lastOfText;
    for (const auto& w : writes) {
        auto it = lastOfText.find(w.sql);
        if (it == lastOfText.end() || !batches[it->second].takes(w)) {
            batches.emplace_back();
            batches.back().sql = &w.sql;
            lastOfText[w.sql] = batches.size() - 1;
            it = lastOfText.find(w.sql);
        }
        batches[it->second].add(w);
    }
    return batches;
}

// One parameter's values for every set of a batch, bound by column.
struct ParamColumn {
    SQLSMALLINT cType = SQL_C_CHAR;
    ParamType type;
    SQLLEN width = 1;  // bytes per element
    std::vector<unsigned char> data;
    std::vector<SQLLEN> indicators;
};

template <typename T>
void putFixed(ParamColumn& c, std::size_t row, const T& value) {
    std::memcpy(c.data.data() + row * sizeof(T), &value, sizeof(T));
    c.indicators[row] = sizeof(T);
}

ParamColumn columnOf(const WriteBatch& b, std::size_t param, Statement& st, bool canDescribe) {
    ParamColumn c;
    const std::size_t n = b.writes.size();
    c.indicators.assign(n, SQL_NULL_DATA);
    const auto value = [&](std::size_t r) -> const Value& { return b.writes[r]->params[param]; };
    const auto present = [&](std::size_t r) { return !value(r).isNull() && !value(r).isEmpty(); };
    if (!b.kinds[param]) {
        // Only Nulls: the type the writer knows for the column, else the one
        // the driver describes, else text.
        for (std::size_t r = 0; r < n && c.type.sqlType == SQL_VARCHAR; ++r) {
            const auto& types = b.writes[r]->nullTypes;
            if (param < types.size() && types[param]) c.type = *types[param];
        }
        if (c.type.sqlType == SQL_VARCHAR && canDescribe) {
            SQLSMALLINT dt = 0, dd = 0, nullable = 0;
            SQLULEN size = 0;
            if (SQL_SUCCEEDED(SQLDescribeParam(st.get(), static_cast<SQLUSMALLINT>(param + 1), &dt, &size, &dd, &nullable)))
                c.type = ParamType{dt, size, dd};
        }
        if (c.type.sqlType == SQL_TYPE_TIMESTAMP || c.type.sqlType == SQL_TIMESTAMP) c.type = {SQL_TYPE_TIMESTAMP, 19, 0};
        if (c.type.size == 0) c.type.size = 1;
        c.cType = SQL_C_CHAR;
        c.width = 1;
        c.data.assign(n, 0);
        return c;
    }
    // Fixed-size values: width bytes each, as the driver reads them.
    const auto fixed = [&](SQLSMALLINT cType, ParamType type, std::size_t width, auto put) {
        c.cType = cType;
        c.type = type;
        c.width = static_cast<SQLLEN>(width);
        c.data.assign(n * width, 0);
        for (std::size_t r = 0; r < n; ++r)
            if (present(r)) put(r, value(r));
    };
    switch (*b.kinds[param]) {
        case ValueKind::Boolean:
            fixed(SQL_C_BIT, {SQL_BIT, 1, 0}, 1,
                  [&](std::size_t r, const Value& v) { putFixed<unsigned char>(c, r, v.boolean() ? 1 : 0); });
            break;
        case ValueKind::Int16:
            fixed(SQL_C_SSHORT, {SQL_SMALLINT, 5, 0}, sizeof(SQLSMALLINT),
                  [&](std::size_t r, const Value& v) { putFixed<SQLSMALLINT>(c, r, v.int16()); });
            break;
        case ValueKind::Int32:
            fixed(SQL_C_SLONG, {SQL_INTEGER, 10, 0}, sizeof(SQLINTEGER),
                  [&](std::size_t r, const Value& v) { putFixed<SQLINTEGER>(c, r, v.int32()); });
            break;
        case ValueKind::Int64:
            fixed(SQL_C_SBIGINT, {SQL_BIGINT, 19, 0}, sizeof(SQLBIGINT),
                  [&](std::size_t r, const Value& v) { putFixed<SQLBIGINT>(c, r, v.int64()); });
            break;
        case ValueKind::Double:
            fixed(SQL_C_DOUBLE, {SQL_DOUBLE, 15, 0}, sizeof(SQLDOUBLE),
                  [&](std::size_t r, const Value& v) { putFixed<SQLDOUBLE>(c, r, v.dbl()); });
            break;
        case ValueKind::Date:
            fixed(SQL_C_TYPE_TIMESTAMP, {SQL_TYPE_TIMESTAMP, 19, 0}, sizeof(SQL_TIMESTAMP_STRUCT),
                  [&](std::size_t r, const Value& v) {
                      int y, mo, d, h, mi, sec;
                      v.date().parts(y, mo, d, h, mi, sec);
                      putFixed(c, r,
                               SQL_TIMESTAMP_STRUCT{static_cast<SQLSMALLINT>(y), static_cast<SQLUSMALLINT>(mo),
                                                    static_cast<SQLUSMALLINT>(d), static_cast<SQLUSMALLINT>(h),
                                                    static_cast<SQLUSMALLINT>(mi), static_cast<SQLUSMALLINT>(sec), 0});
                  });
            break;
        case ValueKind::Text: {
            std::vector<std::u16string> texts(n);
            std::size_t widest = 1;
            for (std::size_t r = 0; r < n; ++r)
                if (present(r)) {
                    texts[r] = utf8ToUtf16(value(r).text());
                    widest = std::max(widest, texts[r].size());
                }
            c.cType = SQL_C_WCHAR;
            c.type = {static_cast<SQLSMALLINT>(widest > 4000 ? SQL_WLONGVARCHAR : SQL_WVARCHAR), widest, 0};
            c.width = static_cast<SQLLEN>(widest * sizeof(char16_t));
            c.data.assign(n * static_cast<std::size_t>(c.width), 0);
            for (std::size_t r = 0; r < n; ++r)
                if (present(r)) {
                    std::memcpy(c.data.data() + r * static_cast<std::size_t>(c.width), texts[r].data(),
                                texts[r].size() * sizeof(char16_t));
                    c.indicators[r] = static_cast<SQLLEN>(texts[r].size() * sizeof(char16_t));
                }
            break;
        }
        case ValueKind::Bytes: {
            std::size_t widest = 1;
            for (std::size_t r = 0; r < n; ++r)
                if (present(r)) widest = std::max(widest, value(r).bytes().size());
            c.cType = SQL_C_BINARY;
            c.type = {static_cast<SQLSMALLINT>(widest > 8000 ? SQL_LONGVARBINARY : SQL_VARBINARY), widest, 0};
            c.width = static_cast<SQLLEN>(widest);
            c.data.assign(n * widest, 0);
            for (std::size_t r = 0; r < n; ++r)
                if (present(r)) {
                    const Bytes& bytes = value(r).bytes();
                    if (!bytes.empty()) std::memcpy(c.data.data() + r * widest, bytes.data(), bytes.size());
                    c.indicators[r] = static_cast<SQLLEN>(bytes.size());
                }
            break;
        }
        case ValueKind::Empty:
        case ValueKind::Null:
            break;
    }
    return c;
}

[[noreturn]] void raiseHeldWriteFailed(const std::string& sql, long expected, long changed) {
    raise(errnum::ProviderGeneric, "A batch of " + std::to_string(expected) + " writes changed " +
                                       std::to_string(changed) + " rows: " + sql);
}

// Sends the batch in one execution where the driver takes arrays of
// parameters, else one write at a time. Each write must touch one row. When
// the database refuses a write, refused is set to its place in the batch
// where that can be told: one write at a time, the one that failed; with an
// array, the first set the driver marks as failed (SQL_PARAM_ERROR) when
// every set before it is marked as done. A driver that marks nothing (the
// marks stay "not reported") tells nothing.
void runBatchAsIs(const std::shared_ptr<Session>& session, const WriteBatch& b, std::optional<std::size_t>& refused);

void runBatch(const std::shared_ptr<Session>& session, const WriteBatch& b, std::optional<std::size_t>& refused) {
    withIdentityInsert(session, b.writes.front()->identityTable, [&] {
        runBatchAsIs(session, b, refused);
        return 0;
    });
}

void runBatchAsIs(const std::shared_ptr<Session>& session, const WriteBatch& b, std::optional<std::size_t>& refused) {
    const std::string& sql = *b.sql;
    const auto n = static_cast<SQLULEN>(b.writes.size());
    if (n == 1 || !session->paramArrays || b.kinds.empty()) {
        for (std::size_t k = 0; k < b.writes.size(); ++k) {
            const HeldWrite* w = b.writes[k];
            Statement st(session);
            std::vector<ParamSlot> slots;
            long changed = 0;
            try {
                changed = run(st, *session, sql, w->params, w->nullTypes, slots) ? rowsAffected(st) : 0;
            } catch (...) {
                refused = k;
                throw;
            }
            if (changed != 1) raiseHeldWriteFailed(sql, 1, changed);
        }
        return;
    }
    Statement st(session);
    if (!SQL_SUCCEEDED(SQLSetStmtAttr(st.get(), SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(n), 0))) {
        session->paramArrays = false;  // a driver without arrays: one write at a time from now on
        return runBatchAsIs(session, b, refused);
    }
    auto* text = reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.data()));
    st.verify(SQLPrepare(st.get(), text, sqlLength(sql)));
    std::vector<ParamColumn> columns;
    columns.reserve(b.kinds.size());
    for (std::size_t i = 0; i < b.kinds.size(); ++i) columns.push_back(columnOf(b, i, st, session->canDescribeParams));
    // Drivers that do not report each set leave the marks as they were.
    constexpr SQLUSMALLINT kNotReported = 0xFFFF;
    std::vector<SQLUSMALLINT> status(n, kNotReported);
    SQLULEN processed = 0;
    st.verify(SQLSetStmtAttr(st.get(), SQL_ATTR_PARAM_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_PARAM_BIND_BY_COLUMN), 0));
    st.verify(SQLSetStmtAttr(st.get(), SQL_ATTR_PARAM_STATUS_PTR, status.data(), 0));
    st.verify(SQLSetStmtAttr(st.get(), SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0));
    for (std::size_t i = 0; i < columns.size(); ++i) {
        ParamColumn& c = columns[i];
        st.verify(SQLBindParameter(st.get(), static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, c.cType, c.type.sqlType,
                                   c.type.size, c.type.digits, c.data.data(), c.width, c.indicators.data()));
    }
    ++session->statementsRun;
    const SQLRETURN rc = SQLExecute(st.get());
    const auto firstRefused = [&]() -> std::optional<std::size_t> {
        for (SQLULEN r = 0; r < n; ++r) {
            if (status[r] == SQL_PARAM_SUCCESS || status[r] == SQL_PARAM_SUCCESS_WITH_INFO) continue;
            if (status[r] == SQL_PARAM_ERROR) return static_cast<std::size_t>(r);
            return std::nullopt;  // not reported, or not run: nothing can be told
        }
        return std::nullopt;
    };
    if (rc != SQL_NO_DATA && !SQL_SUCCEEDED(rc)) {
        refused = firstRefused();
        st.verify(rc);
    }
    for (SQLULEN r = 0; r < n; ++r)
        if (status[r] != SQL_PARAM_SUCCESS && status[r] != SQL_PARAM_SUCCESS_WITH_INFO && status[r] != kNotReported) {
            refused = firstRefused();
            raise(errnum::ProviderGeneric, "Write " + std::to_string(r + 1) + " of a batch of " + std::to_string(n) +
                                               " failed: " + sql);
        }
    // Drivers count an array's rows together, or each set in a result of its
    // own; either way the sum is the rows written. A driver that counts
    // otherwise fails the check, and the block is done again row by row.
    long changed = rc == SQL_NO_DATA ? 0 : rowsAffected(st);
    for (SQLRETURN more = SQLMoreResults(st.get()); more != SQL_NO_DATA; more = SQLMoreResults(st.get())) {
        st.verify(more);
        changed += rowsAffected(st);
    }
    if (processed != n || changed != static_cast<long>(n)) {
        // A row gone, or a driver that counts an array its own way: the
        // block is done again row by row, and later batches go a write at a
        // time, whose counts are plain.
        session->paramArrays = false;
        raiseHeldWriteFailed(sql, static_cast<long>(n), changed);
    }
}

// ---------------------------------------------------------------------------
// Block lookups

// The destination rows of a table transfer a block of keys at a time: one
// statement joins the block's keys, bound as values, to the table, so that
// the database compares them as it compares "key = ?". Each key's rows come
// back as the editable recordset its own lookup would open.
class OdbcKeyedRows final : public KeyedRows {
public:
    OdbcKeyedRows(std::shared_ptr<Session> session, const std::string& table, std::vector<std::string> keyFields,
                  bool holdWrites, bool keysOnly)
        : session_(std::move(session)), keyFields_(std::move(keyFields)), holdWrites_(holdWrites), keysOnly_(keysOnly) {
        queue_.session = session_;
        table_.text = plainOrQuoted(table);
        table_.name = table;
    }

    void lookUp(const std::vector<std::vector<Value>>& keys) override {
        session_->requireOpen();
        last_.clear();
        refused_.reset();
        queue_.writes.clear();  // a block given up: its writes were undone with it
        found_.clear();
        found_.resize(keys.size());
        // Keys whose values are of the same kinds go in one statement, so
        // the database gives the joined column one type; the parameters of
        // one statement stay within what servers take (2100).
        std::map<std::vector<ValueKind>, std::vector<std::size_t>> byKinds;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            std::vector<ValueKind> kinds;
            for (const auto& v : keys[i]) kinds.push_back(v.kind());
            byKinds[kinds].push_back(i);
        }
        const std::size_t perStatement = std::max<std::size_t>(1, 2000 / (keyFields_.size() + 1));
        for (const auto& [kinds, rows] : byKinds)
            for (std::size_t from = 0; from < rows.size(); from += perStatement)
                select(keys, rows, from, std::min(rows.size(), from + perStatement));
        recordsets_.clear();
        recordsets_.resize(keys.size());
    }

    Recordset* rowsOf(std::size_t i) override {
        if (i >= found_.size()) raiseItemNotFound();
        if (found_[i].size() > 1) return nullptr;
        if (!recordsets_[i])
            recordsets_[i] = makeHeldRowsRecordset(session_, columns_, std::move(found_[i]), table_,
                                                   holdWrites_ ? &queue_ : nullptr, i);
        return recordsets_[i].get();
    }

    bool holdsWrites() const override { return holdWrites_ && session_->connected && session_->inTransaction; }

    void flush() override {
        try {
            flushAll();
        } catch (const RuntimeError& e) {
            session_->noteFailure(e);
            throw;
        }
    }

    void flushAll() {
        last_.clear();
        refused_.reset();
        const std::vector<HeldWrite> writes = std::move(queue_.writes);
        queue_.writes.clear();
        const std::vector<WriteBatch> batches = batchesOf(writes);
        for (std::size_t k = 0; k < batches.size(); ++k) {
            const WriteBatch& b = batches[k];
            const std::string& identityTable = b.writes.front()->identityTable;
            last_.push_back(identityTable.empty() ? *b.sql : odbc_detail::identityInsertTrace(identityTable, *b.sql));
            std::optional<std::size_t> refused;
            try {
                runBatch(session_, b, refused);
            } catch (...) {
                if (refused) refused_ = refusedPlace(batches, k, *refused);
                throw;
            }
        }
    }

    std::vector<std::string> lastStatements() const override { return last_; }
    std::optional<std::size_t> refusedRow() const override { return refused_; }

private:
    // The place of the row whose write `refused` of batch k was, when every
    // write of the rows before it landed: the batches before k did, and so
    // did the writes before it in its own; a write of an earlier row in a
    // batch not sent yet (batches go by statement text) might have been
    // refused too, and row by row would have stopped there.
    static std::optional<std::size_t> refusedPlace(const std::vector<WriteBatch>& batches, std::size_t k,
                                                   std::size_t refused) {
        const std::size_t place = batches[k].writes[refused]->place;
        for (std::size_t j = k; j < batches.size(); ++j)
            for (std::size_t w = j == k ? refused + 1 : 0; w < batches[j].writes.size(); ++w)
                if (batches[j].writes[w]->place < place) return std::nullopt;
        return place;
    }

    std::string plainOrQuoted(const std::string& name) const {
        const bool plain = !name.empty() && !std::isdigit(static_cast<unsigned char>(name[0])) &&
                           std::all_of(name.begin(), name.end(), [](char c) {
                               return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
                           });
        return plain ? name : session_->quoteIdentifier(name);
    }

    // SELECT v.n, T.* FROM (SELECT ? AS n, ? AS k0 UNION ALL SELECT ?, ? ...) AS v
    //   INNER JOIN <table> AS T ON T.<key 0> = v.k0 AND ...
    void select(const std::vector<std::vector<Value>>& keys, const std::vector<std::size_t>& rows, std::size_t from,
                std::size_t to) {
        std::vector<Value> params;
        params.reserve((to - from) * (keyFields_.size() + 1));
        for (std::size_t r = from; r < to; ++r) {
            params.emplace_back(static_cast<std::int32_t>(rows[r]));
            for (std::size_t k = 0; k < keyFields_.size(); ++k) params.push_back(keys[rows[r]][k]);
        }
        std::vector<std::string> keyColumns;
        for (const auto& k : keyFields_) keyColumns.push_back(session_->quoteIdentifier(k));
        const std::string sql = odbc_detail::blockLookupStatement(table_.text, keyColumns, to - from, keysOnly_);
        Statement st(session_);
        std::vector<ParamSlot> slots;
        last_.push_back(sql);
        run(st, *session_, sql, params, {}, slots);
        std::vector<Column> columns = describeColumns(st);
        if (columns.empty()) raise(errnum::ProviderGeneric, "The lookup of a block of keys returned no columns.");
        // Asked while the result is open (column 1 is the block's row number).
        std::vector<Column> tableColumns(columns.begin() + 1, columns.end());
        markIdentityColumns(*session_, st, table_, tableColumns, 2);
        std::copy(tableColumns.begin(), tableColumns.end(), columns.begin() + 1);
        for (SQLRETURN rc = SQLFetch(st.get()); rc != SQL_NO_DATA; rc = SQLFetch(st.get())) {
            st.verify(rc);
            std::vector<Value> row = readRow(st, columns);
            const long i = rowNumber(row.front());
            if (i < 0 || static_cast<std::size_t>(i) >= found_.size())
                raise(errnum::ProviderGeneric, "The lookup of a block of keys returned a row of no key.");
            row.erase(row.begin());
            found_[static_cast<std::size_t>(i)].push_back(std::move(row));
        }
        columns.erase(columns.begin());
        if (columns_.empty()) columns_ = std::move(columns);
    }

    // The block's number of a row as the driver returns it: a whole number,
    // or its digits where the driver does not type the bound column.
    static long rowNumber(const Value& n) {
        switch (n.kind()) {
            case ValueKind::Int16: return n.int16();
            case ValueKind::Int32: return n.int32();
            case ValueKind::Int64: return static_cast<long>(n.int64());
            case ValueKind::Double: return static_cast<long>(n.dbl());
            case ValueKind::Text: {
                const std::string& t = n.text();
                if (t.empty() || t.size() > 9 || !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
                    return -1;
                return std::stol(t);
            }
            default: return -1;
        }
    }

    std::shared_ptr<Session> session_;
    std::vector<std::string> keyFields_;
    bool holdWrites_;
    bool keysOnly_;  // rows read with their key columns alone
    TableRef table_;
    std::vector<Column> columns_;
    std::vector<std::vector<std::vector<Value>>> found_;
    std::vector<std::unique_ptr<Recordset>> recordsets_;
    WriteQueue queue_;
    std::vector<std::string> last_;
    std::optional<std::size_t> refused_;  // see refusedRow
};

}  // namespace

}  // namespace prb::db::odbc_internal

namespace prb::db::odbc_detail {

std::string blockLookupStatement(const std::string& table, const std::vector<std::string>& keyColumns,
                                 std::size_t rows, bool keysOnly) {
    std::string values;
    for (std::size_t r = 0; r < rows; ++r) {
        values += r == 0 ? "SELECT ? AS prb_n" : " UNION ALL SELECT ?";
        for (std::size_t k = 0; k < keyColumns.size(); ++k)
            values += r == 0 ? ", ? AS prb_k" + std::to_string(k) : ", ?";
    }
    std::string on;
    for (std::size_t k = 0; k < keyColumns.size(); ++k) {
        if (k) on += " AND ";
        on += "prb_t." + keyColumns[k] + " = prb_v.prb_k" + std::to_string(k);
    }
    std::string read = "prb_t.*";
    if (keysOnly) {
        read.clear();
        for (const auto& k : keyColumns) read += (read.empty() ? "prb_t." : ", prb_t.") + k;
    }
    return "SELECT prb_v.prb_n, " + read + " FROM (" + values + ") AS prb_v INNER JOIN " + table + " AS prb_t ON " + on;
}

}  // namespace prb::db::odbc_detail

namespace prb::db::odbc_internal {

std::unique_ptr<KeyedRows> makeKeyedRows(std::shared_ptr<Session> session, const std::string& table,
                                         std::vector<std::string> keyFields, bool holdWrites, bool keysOnly) {
    return std::make_unique<OdbcKeyedRows>(std::move(session), table, std::move(keyFields), holdWrites && !keysOnly,
                                           keysOnly);
}

}  // namespace prb::db::odbc_internal
