// The per-table transfer. Reads like its algorithm, one banner a step: the call
// (progress step, passed over, error handler), entry, the lists, delete step,
// source rows, row loop (key condition, lookup, decide, update or add, field
// loop, save), completion. Rules bound to table names live in table_rules and
// material_rules; each is called at its step and checks its own table.
#include "engine/table_transfer.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <unordered_set>
#include <utility>

#include "db/sql_helpers.h"
#include "db/sql_trace.h"
#include "db/values.h"
#include "engine/controls.h"
#include "engine/key_signature.h"
#include "engine/material_rules.h"
#include "engine/path_choice.h"
#include "engine/row_rules.h"
#include "engine/table_rules.h"
#include "engine/transfer_internal.h"
#include "platform/db/held_rows.h"
#include "platform/text.h"
#include "platform/value_convert.h"

namespace prb {

namespace transfer {

namespace {

std::string literal(const Value& v) {
    if (v.isNull()) return "Null";
    if (v.isNumberKind() && v.kind() != ValueKind::Boolean) return conv::toText(v);
    std::string t = FunUTekst(v, "", true, false);
    std::string out = "'";
    for (char ch : t) {
        out += ch;
        if (ch == '\'') out += '\'';
    }
    return out + "'";
}

}  // namespace

std::string renderCondition(const std::string& sql, const std::vector<Value>& params) {
    if (params.empty()) return sql;
    std::string out;
    std::size_t p = 0;
    for (char ch : sql) {
        if (ch == '?' && p < params.size())
            out += literal(params[p++]);
        else
            out += ch;
    }
    return out;
}

std::vector<std::string> splitList(const std::string& text) {
    std::vector<std::string> items;
    if (text.empty()) return items;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        if (comma == std::string::npos) {
            items.push_back(text.substr(start));
            return items;
        }
        items.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
}

const std::string& listItem(const std::vector<std::string>& list, std::size_t i) {
    if (i >= list.size()) raise(errnum::SubscriptOutOfRange, "Subscript out of range");
    return list[i];
}

RunContext::RunContext(TransferEnv& e)
    : env(e),
      chkFile(e.form.find(controls::kWriteRunLog)),
      chkMatKompBoj(e.form.find(controls::kComponentMaterials)),
      chkMatVerZ(e.form.find(controls::kMaterialVersion)),
      txtFaktor(e.form.find(controls::kPriceFactor)),
      txtPartner(e.form.find(controls::kPartner)),
      txtKorisnik(e.form.find(controls::kUser)) {}

bool RunContext::tableExists(db::Connection& cn, const std::string& table) {
    const auto key = std::make_tuple(static_cast<const db::Connection*>(&cn), table, std::string());
    if (auto it = probes_.find(key); it != probes_.end()) return it->second;
    return probes_[key] = FunPostojiTablica(cn, table);
}

bool RunContext::columnExists(db::Connection& cn, const std::string& table, const std::string& column) {
    const auto key = std::make_tuple(static_cast<const db::Connection*>(&cn), table, column);
    if (auto it = probes_.find(key); it != probes_.end()) return it->second;
    return probes_[key] = FunPostojiKolona(cn, table, column);
}

std::unique_ptr<db::Recordset> RunContext::takeSpare(const db::Connection& cn, const std::string& sql,
                                                     db::LockType lock) {
    auto it = spares_.find({&cn, sql, lock});
    if (it == spares_.end() || it->second.empty()) return nullptr;
    auto rs = std::move(it->second.back());
    it->second.pop_back();
    return rs;
}

void RunContext::keepSpare(const db::Connection& cn, const std::string& sql, db::LockType lock,
                           std::unique_ptr<db::Recordset> rs) {
    if (!rs || rs->isOpen() || !rs->canReopen()) return;
    auto& kept = spares_[{&cn, sql, lock}];
    if (kept.size() < 2) kept.push_back(std::move(rs));  // more only when a table's transfer nests itself
}

bool RunContext::alreadyTransferred(const std::string& key) const { return env.PrebaceneTablice.contains(key); }

void RunContext::markTransferred(const std::string& key) { env.PrebaceneTablice.add(key); }

const std::string& TableCall::whereU() const {
    if (keys_.names) {
        whereU_.clear();
        for (std::size_t i = 0; i < keys_.count; ++i) {
            const bool q = (*keys_.quoted)[i];
            whereU_ += (*keys_.names)[i];
            whereU_ += '=';
            if (q) whereU_ += '\'';
            whereU_ += conv::toText((*keys_.values)[i]);
            if (q) whereU_ += '\'';
            whereU_ += " AND ";
        }
        if (cut_) whereU_.resize(whereU_.size() - 5);
        keys_ = {};
    }
    return whereU_;
}

void TableCall::setWhereU(std::string text) {
    whereU_ = std::move(text);
    keys_ = {};
    cut_ = false;
}

void TableCall::setWhereU(KeyValues keys) {
    keys_ = keys;
    cut_ = false;
}

void TableCall::cutWhereU() {
    if (keys_.names)
        cut_ = true;
    else
        whereU_.resize(whereU_.size() - 5);
}

void TableCall::log(const std::string& line) const {
    if (!logging()) return;
    if (heldLog)
        heldLog->push_back(line);
    else
        ctx.env.runLog->LFWrite(line);
}

std::string TableCall::errorBlock(std::int32_t number, BlockLines lines) const {
    const char* br = lines == BlockLines::Six ? kCrLf : "";
    std::string flags;
    if (a.Update) flags += "Upd";
    if (a.AddNew) flags += "Add";
    if (a.Delete) flags += "Del";
    return "Table | " + a.Tablica + kCrLf + "   ErrNum | " + FunUTekst(Value(number)) + kCrLf + "   Where | " +
           whereShown() + br + "   WhereU | " + whereU() + br + "   WhereDel | " + whereDelShown() + br +
           "   Upd/Add/Del | " + flags;
}

void TableCall::writeErrorLog(const std::string& block) const {
    if (!ctx.env.errorLog) return;
    // A log that cannot be written must not hide the failure from the person.
    try {
        ctx.env.errorLog->LFWrite(block);
    } catch (const std::exception&) {
    }
}

TableArgs nestedArgs(const TableCall& call, const std::string& table) {
    TableArgs n;
    n.source = call.a.source;
    n.destination = call.a.destination;
    n.Tablica = table;
    return n;
}

void transferNestedOrFail(TableArgs args, RunContext& ctx) {
    if (!transferNested(std::move(args), ctx)) throw NestedFailure{};
}

std::string fieldText(const db::Recordset& rs, const std::string& name) { return conv::toText(rs.value(name)); }

void writeField(const TableCall& call, db::Recordset& dest, const std::string& name, int destExact, int destByName,
                const Value& value) {
    if (!call.ctx.unattended()) {
        if (destExact < 0) return;
        dest.setValue(destExact, value);
    } else if (destByName >= 0) {
        dest.setValue(destByName, value);
    } else {
        dest.setValue(std::string_view(name), value);  // raises: no such field
    }
    if (call.logging()) call.log("      " + name + " | " + logFieldText(value));
}

void writeField(const TableCall& call, db::Recordset& dest, const std::string& name, int destExact, int destByName,
                Value&& value) {
    // Handed over whole where nothing reads it after the write.
    const int d = call.ctx.unattended() ? destByName : destExact;
    if (call.logging() || (call.ctx.unattended() && d < 0))
        return writeField(call, dest, name, destExact, destByName, std::as_const(value));
    if (d >= 0) dest.setValue(d, std::move(value));
}

namespace {

// Rows of a source statement: rs (a spare recordset, or the last use of
// this one, closed) opened again with params where it can be, else the
// statement opened anew.
void openSourceAgain(std::unique_ptr<db::Recordset>& rs, db::Connection& source, const std::string& sql,
                     const std::vector<Value>& params) {
    if (!rs || !rs->reopen(params))
        rs = source.openRecordset(sql, db::CursorType::ForwardOnly, db::LockType::ReadOnly, params);
}

// Rows read and looked up together; within the compound-statement limits of
// the databases (500 terms, 2100 parameters for a few key fields).
constexpr std::size_t kBlockRows = 250;
// A block costs a few statements of its own (savepoint, lookup, batches); once
// this many blocks average fewer rows than this, the rest goes row by row.
constexpr std::size_t kBlocksBeforeJudging = 8;
constexpr std::size_t kRowsABlockPays = 4;
const std::string kBlockSavepoint = "prb_block";

// How the field loop treats one source field; the same for every row of a call.
struct FieldPlan {
    std::string name;
    bool key = false;                 // skipped in update mode
    bool skipped = false;             // excluded, or (unless fixed) not in the copy-only list
    std::vector<std::size_t> fixed;   // positions in Fields with this name
    // A rule's transform of the copied value (row_rules.h), made once per call.
    std::function<Value(const Value&)> transform;
    bool exactOnly = false;           // the transformed value only into a field of exactly this name
    int destExact = -1;               // FunPostojiPolje's answer as a position
    int destByName = -1;              // the field of this name as the recordset finds it (any case)
};

class Transfer {
public:
    Transfer(TableArgs args, RunContext& ctx) : call_(std::move(args), ctx) {}

    bool run();

private:
    void body();
    void fail(std::int32_t number, const std::string& description);

    // False: the call ends here (handled, passed over, or done earlier in the run).
    bool entry();
    void readLists();
    void deleteStep();
    std::unique_ptr<db::Recordset> openSourceRows();

    // How the table is written, and why (path_choice.h); noted in the
    // statement trace and the run's paths.
    PathChoice choose(const db::Recordset& src);
    void notePath() const;
    // The whole table written by the destination in one statement; false:
    // the row loop does it (src read again from its first row when the copy
    // read from it), and path_ says why.
    bool copiedWhole(std::unique_ptr<db::Recordset>& src);
    // Interactive materials with their dependent rows, a statement a table.
    bool copiedWithDependents(std::unique_ptr<db::Recordset>& src);
    // The columns of the copy as the field loop and the rules write them
    // (false: the row loop's own work is needed, path_ says why); the copy
    // of parts run, src read again when it did not go through.
    bool copyColumns(const db::Recordset& src, db::TableCopy& copy);
    bool copied(std::unique_ptr<db::Recordset>& src, const std::vector<db::TableCopyPart>& parts);
    // Each row the copy reads: the bar moves, and its key is kept as the
    // row loop keeps the last row's (for a later error block).
    void copyReadsRow(const db::Recordset& src);
    void declineCopy(std::string reason);
    void rowLoop(db::Recordset& src, bool blocks);
    // One row as looked up on its own: key condition, lookup, then decide.
    void rowOnItsOwn(const db::Recordset& src);
    // Update or add (or neither) on the row's destination recordset rs (null:
    // no lookup), then the rules that follow each row.
    void decideAndWrite(const db::Recordset& src, db::Recordset* rs);
    void keyCondition(const db::Recordset& src, std::vector<Value>& bound);
    // The values bound to the lookup when every key has its type and none is
    // Null (as the key condition binds them); false otherwise.
    bool plainKeyValues(const db::Recordset& src, std::vector<Value>& bound) const;

    // Blocks: rows read a block at a time, their keys looked up together.
    // Reads the next block of source rows into held, in place of the last.
    void holdBlock(db::Recordset& src, db::HeldRows& held);
    void rowLoopInBlocks(db::Recordset& src, db::HeldRows& held);
    // Rows from first on; returns the first row not done (a block ends early
    // where a later row might meet a row added in it).
    std::size_t runBlock(db::HeldRows& held, std::size_t first);
    // Held rows [first, end) each on its own (rows not put in a block, or a
    // block done again); the bar counts the rows from ticked on. Returns end.
    std::size_t rowsOnTheirOwn(db::HeldRows& held, std::size_t first, std::size_t end, std::size_t ticked);
    void buildKeyCondition(const db::Recordset& src, std::vector<Value>& bound);
    void appendKey(const db::Recordset& src, std::size_t i, std::string& w, std::vector<Value>& bound);
    // The destination row of the key condition; none without key fields.
    db::Recordset* lookUp(const std::vector<Value>& bound);
    // An empty recordset to add to when there is no lookup.
    db::Recordset& openBlank();
    // The destination recordset of a row: the one of the last row opened again
    // when it can be, else the text opened anew.
    db::Recordset& openAgain(std::unique_ptr<db::Recordset>& rs, const std::string& sql,
                             const std::vector<Value>& params);
    void writeRow(const db::Recordset& src, db::Recordset& dest, bool updateMode);
    void planFields(const db::Recordset& src, const db::Recordset& dest);
    void fieldLoop(const db::Recordset& src, db::Recordset& dest, bool updateMode);
    void writeAfterFieldLoop(db::Recordset& dest);
    std::optional<Value> fixedValue(std::size_t j);
    void save(db::Recordset& dest, const db::Recordset& src);
    void closeForNextRow(db::Recordset& rs);

    void completion(std::unique_ptr<db::Recordset> src);

    TableCall call_;
    TableArgs& a = call_.a;
    RunContext& ctx = call_.ctx;

    std::vector<std::string> keys_, keyTypes_, fields_, types_, values_, fieldsNo_;
    bool copyOnly_ = false;
    std::vector<int> keySource_;             // source positions of the keys
    std::vector<bool> keyQuoted_;            // key types "Str"; empty while a type is missing
    std::vector<Value> keyValues_;           // the current row's, bound to the lookup; outlive the row
                                             // loop for the error block
    std::string sourceSql_;                  // the source rows' statement, kept open for a later call
    std::vector<Value> sourceParams_;
    std::string lookupSql_;                  // prepared once per call
    std::string blankSql_;                   // no row: the recordset to add to without key fields
    std::unique_ptr<db::Recordset> lookup_, blank_;
    std::unique_ptr<db::KeyedRows> blockRows_;  // the destination's block lookups, when blocks apply
    std::vector<std::vector<Value>> blockKeys_;
    bool planned_ = false;
    std::vector<FieldPlan> plan_;
    std::vector<const RowRule*> rules_;      // the rules acting on this call's rows
    PathChoice path_;
    std::unique_ptr<db::HeldRows> firstBlock_;  // the first block, held while the path was chosen
    std::vector<std::optional<std::optional<Value>>> fixedCache_;
};

// ---- the call: progress step, passed over, body, error handler ----

bool Transfer::run() {
    if (a.Progress) ctx.env.progress.SubFloodKorak();
    if (a.Preskoci) return true;
    try {
        body();
        return true;
    } catch (const NestedFailure&) {
        // The nested call has shown its own message; only the short block here.
        call_.writeErrorLog(call_.errorBlock(0, TableCall::BlockLines::Three));
        return false;
    } catch (const RuntimeError& e) {
        fail(e.number(), e.description());
        return false;
    } catch (const std::exception& e) {
        fail(errnum::InvalidProcedureCall, e.what());
        return false;
    }
}

void Transfer::fail(std::int32_t number, const std::string& description) {
    const std::string block = call_.errorBlock(number);
    call_.writeErrorLog(block);
    ctx.env.host.showMessage(failureMessage("FunPrebaciTablicu", description) + kCrLf + kCrLf + block, kAppTitle,
                             MsgIcon::None);
}

void Transfer::body() {
    if (!a.source || !a.destination || a.source->state() != 1 || a.destination->state() != 1)
        raise(errnum::ObjectClosed, "Operation is not allowed when the object is closed.");
    if (!entry()) return;
    readLists();
    rules_ = rulesOf(call_);
    if (a.Delete) deleteStep();
    std::unique_ptr<db::Recordset> src = openSourceRows();
    path_ = choose(*src);
    const bool copiedAll =
        path_.path == Path::Copy && (bringsDependentRows(rules_) ? copiedWithDependents(src) : copiedWhole(src));
    notePath();
    if (!copiedAll) {
        struct UnderWay {
            int& n;
            explicit UnderWay(int& count) : n(++count) {}
            ~UnderWay() { --n; }
        } underWay(ctx.rowLoopsUnderWay);
        rowLoop(*src, path_.path == Path::Blocks);
    }
    completion(std::move(src));
}

// ---- the path: row by row, blocks, or one statement, and why ----

PathChoice Transfer::choose(const db::Recordset& src) {
    PathFacts f;
    f.table = a.Tablica;
    f.rowByRowAsked = ctx.env.rowByRow;
    f.destinationCopies = a.destination->copiesTables();
    f.forOneRowOfAnother = ctx.rowLoopsUnderWay > 0;
    f.transferLog = call_.logging();
    f.deleteStep = a.Delete;
    f.addsMissingRows = a.AddNew;
    f.sameConnection = a.source == a.destination;
    f.keyFields = keys_.size();
    f.everyKeyTyped = keyQuoted_.size() == keys_.size();
    for (const auto& k : keys_)
        for (const auto& field : fields_)
            if (field == k) f.fixedValueOnKey = true;
    f.sourceHasRows = !src.eof();
    keySource_.clear();
    for (const auto& k : keys_) keySource_.push_back(src.fieldIndex(k));
    if (std::find(keySource_.begin(), keySource_.end(), -1) != keySource_.end()) {
        f.sourceHasKeys = false;  // the row loop raises the recordset's own error
        keySource_.clear();
    }
    f.rules = rules_;
    f.destinationBlocks = [this] { return (blockRows_ = a.destination->keyedRows(a.Tablica, keys_)) != nullptr; };
    f.keyNotWrittenAsRead = [this, &src] {
        // An added row must carry its source key, as the row loop writes it.
        db::Recordset& blank = openBlank();
        if (!planned_) planFields(src, blank);
        closeForNextRow(blank);
        for (const auto& p : plan_)
            if (p.key && (p.skipped || !p.fixed.empty() || (ctx.unattended() ? p.destByName : p.destExact) < 0))
                return true;
        return false;
    };
    f.moreThanOneRow = [this, &src] {
        // The first block is read to see; the row loop starts from it.
        firstBlock_ = std::make_unique<db::HeldRows>(src);
        holdBlock(const_cast<db::Recordset&>(src), *firstBlock_);
        return firstBlock_->size() > 1;
    };
    return choosePath(f);
}

void Transfer::notePath() const {
    // Only the tables a run names and the ones their entry brings: a call for
    // one row of another table follows its caller's path.
    if (ctx.rowLoopsUnderWay > 0) return;
    const std::string line = a.Tablica + ": " + pathName(path_.path) + " (" + path_.reason + ")";
    tracePath(line);
    if (ctx.env.paths) ctx.env.paths->push_back(line);
}

// ---- entry: placeholders, agent users, probes, once per run ----

bool Transfer::entry() {
    replaceVersionPlaceholders(call_);
    if (copyTemplateUserToAgents(call_)) return false;
    addMissingSettingsSections(call_);
    if (!ctx.tableExists(*a.source, a.Tablica) || !ctx.tableExists(*a.destination, a.Tablica)) return false;
    raiseWallTypeCounter(call_);
    readMaterialVersion(call_);
    if (!addIndToCncKey(call_)) return false;

    // Once per run: the condition as shown and the table name. A call marked
    // SamoJednom passes over a pair done earlier in the run.
    const std::string K = call_.whereShown() + " :: " + a.Tablica;
    if (ctx.alreadyTransferred(K)) return !a.SamoJednom;
    ctx.markTransferred(K);
    return true;
}

// ---- the lists: keys, fixed fields, exclusion or copy-only list ----

void Transfer::readLists() {
    keys_ = splitList(a.KeyFields);
    keyTypes_ = splitList(a.KeyTypes);
    fields_ = splitList(a.Fields);
    types_ = splitList(a.Types);
    values_ = splitList(a.Values);
    if (!a.FieldsNo.empty() && a.FieldsNo[0] == '+') {
        copyOnly_ = true;
        // At most 200 characters after the "+", counted as letters, not bytes.
        std::size_t end = 1;
        for (int n = 0; n < 200 && end < a.FieldsNo.size(); ++n) {
            ++end;
            while (end < a.FieldsNo.size() && (static_cast<unsigned char>(a.FieldsNo[end]) & 0xC0) == 0x80) ++end;
        }
        fieldsNo_ = splitList(a.FieldsNo.substr(1, end - 1));
    } else {
        fieldsNo_ = splitList(a.FieldsNo);
    }
    for (auto& f : fieldsNo_) f = upperLatin(f);
    if (keyTypes_.size() >= keys_.size())
        for (std::size_t i = 0; i < keys_.size(); ++i) keyQuoted_.push_back(keyTypes_[i] == "Str");
    fixedCache_.assign(fields_.size(), std::nullopt);
}

// ---- delete step ----

void Transfer::deleteStep() {
    if (a.WhereDel.empty()) {
        a.WhereDel = a.Where;
        a.WhereDelParams = a.WhereParams;
    }
    std::string sql = "DELETE FROM " + a.Tablica;
    if (!a.WhereDel.empty()) sql += " WHERE " + a.WhereDel;
    a.destination->execute(FunPripremiSQL(sql, *a.destination), a.WhereDelParams);
}

// ---- source rows: marks, the rows read, the row count for the progress bar ----

std::unique_ptr<db::Recordset> Transfer::openSourceRows() {
    db::Connection& source = *a.source;
    resetMaterialMarks(call_);
    std::string from = a.Tablica;
    std::vector<Value>& sourceParams = sourceParams_;
    const bool marked = readMarkedMaterialRows(call_, from);
    if (!marked && !a.Where.empty()) {
        from += " WHERE " + a.Where;
        sourceParams = a.WhereParams;
    }
    const std::string selectList = marked ? "T.*" : "*";
    sourceSql_ = FunPripremiSQL("SELECT " + selectList + " FROM " + from, source);
    // A source recordset of an earlier call on the same text is opened again.
    std::unique_ptr<db::Recordset> src = ctx.takeSpare(source, sourceSql_, db::LockType::ReadOnly);
    openSourceAgain(src, source, sourceSql_, sourceParams);
    if (a.Progress) {
        long count = src->recordCount();
        if (count < 0)
            count = static_cast<long>(conv::toInt32(
                source
                    .openRecordset(FunPripremiSQL("SELECT COUNT(*) FROM " + from, source),
                                   db::CursorType::ForwardOnly, db::LockType::ReadOnly, sourceParams)
                    ->value(0)));
        ctx.env.progress.SubFlood2Init(static_cast<std::int32_t>(count), a.Tablica);
    }
    return src;
}

// ---- the whole table at once ----
//
// Where nothing of the row loop acts on a row beyond the field loop (no log
// lines, no rule, no delete step, rows added when missing), the destination
// may write every row in one statement (an upsert by the key fields), with
// each value made ready for its column as the field writer makes it. The
// destination declines what it cannot do exactly so (a key of another kind
// than its column's, keys without a unique index, triggers, foreign keys that
// would see the rows between two of them); a copy that fails is undone whole
// and the row loop does the table, stopping at the failing row with its own
// error. The table bar moves with each row read; after a failed copy it goes
// back to where it stood. A call made for one row of another table (while its
// row loop runs) goes row by row: its few rows cost less than a statement.

bool Transfer::copyColumns(const db::Recordset& src, db::TableCopy& copy) {
    copy.table = a.Tablica;
    copy.update = a.Update;
    db::Recordset& blank = openBlank();
    if (!planned_) planFields(src, blank);
    std::string why;
    try {
        for (std::size_t i = 0; i < plan_.size() && why.empty(); ++i) {
            const FieldPlan& p = plan_[i];
            const int d = ctx.unattended() ? p.destByName : p.destExact;
            if (p.skipped) continue;
            // The last of the fixed values of this name is the one written;
            // each is reckoned (and may raise) as the field loop reckons it.
            std::optional<Value> fixed;
            for (std::size_t j : p.fixed)
                if (auto v = fixedValue(j)) fixed = std::move(v);
            if (d < 0) {
                // Unattended the row loop raises (no such field); otherwise the
                // field is not written, though a transform that writes any field
                // of its name is still reckoned.
                if (ctx.unattended()) why = "a field the destination lacks: " + p.name;
                else if (p.fixed.empty() && p.transform && !p.exactOnly) why = "a rule reckons a field the destination lacks";
                continue;
            }
            db::TableCopy::Column c;
            c.destination = blank.field(d).name;
            c.key = p.key;
            if (!p.fixed.empty()) {
                if (!fixed) continue;
                c.fixed = std::move(*fixed);
            } else {
                c.source = static_cast<int>(i);
                if (p.transform && p.exactOnly && p.destExact < 0) continue;
                c.transform = p.transform;
            }
            copy.columns.push_back(std::move(c));
        }
        // After the field loop the rules write their values, over any copied one.
        for (const RowRule* r : rules_) {
            if (r->set != SetForm::WrittenAfter || !why.empty()) continue;
            if (r->exactFieldOnly && !FunPostojiPolje(blank, r->field)) continue;
            const int field = blank.fieldIndex(r->field);
            if (field < 0) {
                why = std::string("a field the destination lacks: ") + r->field;  // the row loop raises
                continue;
            }
            const std::string name = blank.field(field).name;
            std::erase_if(copy.columns, [&](const auto& c) { return !c.key && equalsNoCase(c.destination, name); });
            for (const auto& c : copy.columns)
                if (equalsNoCase(c.destination, name)) why = "a rule writes a key field";
            db::TableCopy::Column c;
            c.destination = name;
            c.fixed = r->value(call_);
            copy.columns.push_back(std::move(c));
        }
    } catch (const std::exception& e) {
        why = std::string("a value fails: ") + e.what();  // the row loop raises it at the first row
    }
    closeForNextRow(blank);
    if (why.empty() && copy.columns.empty()) why = "no field to write";
    if (!why.empty()) declineCopy(why);
    return why.empty();
}

void Transfer::declineCopy(std::string reason) { path_ = {Path::RowByRow, std::move(reason)}; }

void Transfer::copyReadsRow(const db::Recordset& src) {
    if (a.Progress) ctx.env.progress.SubFlood2Korak();
    if (!plainKeyValues(src, keyValues_)) keyValues_.clear();
}

bool Transfer::copiedWhole(std::unique_ptr<db::Recordset>& src) {
    db::TableCopy copy;
    if (!copyColumns(*src, copy)) return false;
    copy.eachRow = [this, &src] { copyReadsRow(*src); };
    return copied(src, {{src.get(), &copy}});
}

bool Transfer::copied(std::unique_ptr<db::Recordset>& src, const std::vector<db::TableCopyPart>& parts) {
    const ProgressState barAtStart = ctx.env.progress.state();
    // The key condition stands as the row loop leaves it: the last row's
    // read (also when the destination fails the run, a full disk, at it).
    const auto lastRowsKey = [this] {
        if (keyValues_.size() != keys_.size()) return;
        call_.setWhereU(TableCall::KeyValues{&keys_, &keyQuoted_, &keyValues_, keys_.size()});
        call_.cutWhereU();
    };
    db::TableCopyOutcome outcome;
    try {
        outcome = a.destination->copyTables(parts);
    } catch (...) {
        lastRowsKey();
        throw;
    }
    if (outcome.done) {
        lastRowsKey();
        return true;
    }
    declineCopy(outcome.declined.empty() ? std::string("the destination declined the statement") : outcome.declined);
    ctx.env.progress.setState(barAtStart);
    if (outcome.read) {
        src->close();
        openSourceAgain(src, *a.source, sourceSql_, sourceParams_);
    }
    return false;
}

// ---- materials with their dependent rows ----
//
// Interactively each material row is followed by its rows of the dependent
// tables (a transfer of each table for the material's number). Done at once,
// the materials are written by one statement, then each dependent table by
// one statement over the rows the row loop would have transferred: for each
// material in order (once per material and table, as the once-per-run list
// lets it), that material's rows of the table. The statements go all or
// none; the once-per-run list takes the entries the row loop would have made,
// in its order, once they are done.

namespace {

// The materials' numbers in the order they are read, and which of them come
// for the first time.
struct MaterialNumbers {
    std::vector<std::string> ids;
    std::vector<bool> first;
    void complete() {
        if (first.size() == ids.size()) return;
        std::unordered_set<std::string_view> seen;
        seen.reserve(ids.size());
        first.clear();
        for (const auto& id : ids) first.push_back(seen.insert(id).second);
    }
};

// A dependent table's rows for every material the row loop would transfer
// them for, one material after another: the table's own statement for one
// material opened again with each number.
class DependentRows final : public db::Recordset {
public:
    DependentRows(std::unique_ptr<db::Recordset> rows, MaterialNumbers& numbers, std::function<bool(std::size_t)> wanted)
        : rows_(std::move(rows)), numbers_(numbers), wanted_(std::move(wanted)) {}

    bool eof() const override {
        start();
        return at_ >= numbers_.ids.size();
    }
    void moveNext() override {
        start();
        if (at_ >= numbers_.ids.size()) db::raiseNoCurrentRecord();
        rows_->moveNext();
        if (rows_->eof()) next(at_ + 1);
    }
    long recordCount() const override { return -1; }
    int fieldCount() const override { return rows_->fieldCount(); }
    const db::FieldInfo& field(int index) const override { return rows_->field(index); }
    Value value(int index) const override {
        if (eof()) db::raiseNoCurrentRecord();
        return rows_->value(index);
    }
    void addNew() override { db::raiseNotUpdatable(); }
    void setValue(int, const Value&) override { db::raiseNotUpdatable(); }
    void update() override { db::raiseNotUpdatable(); }
    std::vector<std::vector<Value>> getRows() override {
        std::vector<std::vector<Value>> out;
        for (; !eof(); moveNext()) {
            std::vector<Value> row;
            for (int i = 0; i < fieldCount(); ++i) row.push_back(value(i));
            out.push_back(std::move(row));
        }
        return out;
    }
    void close() override { rows_->close(); }
    bool isOpen() const override { return rows_->isOpen(); }
    // The recordset of the last material, for a later call on its text.
    std::unique_ptr<db::Recordset> release() { return std::move(rows_); }

private:
    void start() const {
        if (started_) return;
        started_ = true;
        numbers_.complete();
        const_cast<DependentRows*>(this)->next(0);
    }
    // The first material from i on that has rows here.
    void next(std::size_t i) {
        for (at_ = i; at_ < numbers_.ids.size(); ++at_) {
            if (!numbers_.first[at_] || !wanted_(at_)) continue;
            rows_->close();
            if (!rows_->reopen({Value(numbers_.ids[at_])})) db::raiseObjectClosed();
            if (!rows_->eof()) return;
        }
    }

    std::unique_ptr<db::Recordset> rows_;
    MaterialNumbers& numbers_;
    std::function<bool(std::size_t)> wanted_;
    mutable bool started_ = false;
    mutable std::size_t at_ = 0;
};

}  // namespace

bool Transfer::copiedWithDependents(std::unique_ptr<db::Recordset>& src) {
    if (src->fieldIndex("IDMaterijal") < 0) {
        declineCopy("the rows bring their dependents by a field they lack: IDMaterijal");
        return false;
    }
    db::TableCopy materials;
    if (!copyColumns(*src, materials)) return false;
    MaterialNumbers numbers;
    materials.eachRow = [this, &src, &numbers] {
        copyReadsRow(*src);
        numbers.ids.push_back(fieldText(*src, "IDMaterijal"));
    };
    struct Dependent {
        std::string table;
        std::unique_ptr<DependentRows> rows;
        db::TableCopy copy;
    };
    std::vector<Dependent> dependents;
    db::Connection& source = *a.source;
    db::Connection& dest = *a.destination;
    for (const char* d : kDependentTables) {
        // As the dependents of a row find their tables.
        if (!ctx.columnExists(dest, d, "IDMaterijal")) continue;
        if (!ctx.tableExists(source, d) || !ctx.tableExists(dest, d)) continue;
        if (const RowRule* r = firstRowOnlyRule(rulesOf(TableCall(nestedArgs(call_, d), ctx)), true)) {
            declineCopy(std::string("a rule acts on each row of ") + d + ": " + r->what);
            return false;
        }
        Dependent dep;
        dep.table = d;
        const std::string sql = FunPripremiSQL("SELECT * FROM " + dep.table + " WHERE " + kDependentRowsWhere, source);
        std::unique_ptr<db::Recordset> rows = ctx.takeSpare(source, sql, db::LockType::ReadOnly);
        try {
            openSourceAgain(rows, source, sql, {Value::null()});
        } catch (const std::exception& e) {
            // The dependent table's own transfer meets it, and names its table and condition.
            declineCopy(std::string("the rows of ") + d + " do not open: " + e.what());
            return false;
        }
        if (!rows->canReopen()) {
            declineCopy(std::string("the rows of ") + d + " are not read again by material");
            return false;
        }
        // The columns as the dependent table's own transfer plans them: every
        // source field into the destination field of the same name, the key
        // IDMaterijal, updated when found and added as the materials are.
        dep.copy.table = dep.table;
        dep.copy.update = true;
        auto blank = dest.openRecordset(FunPripremiSQL("SELECT * FROM " + dep.table + " WHERE 1=0", dest),
                                        db::CursorType::Keyset, db::LockType::Optimistic);
        bool keyed = false;
        for (int i = 0; i < rows->fieldCount(); ++i) {
            const std::string& name = rows->field(i).name;
            int target = -1;
            for (int j = 0; j < blank->fieldCount() && target < 0; ++j)
                if (blank->field(j).name == name) target = j;
            if (target < 0) continue;  // not written
            db::TableCopy::Column c;
            c.destination = blank->field(target).name;
            c.source = i;
            c.key = name == "IDMaterijal";
            keyed = keyed || c.key;
            dep.copy.columns.push_back(std::move(c));
        }
        blank->close();
        if (!keyed) {
            declineCopy(std::string("the rows of ") + d + " are not written by IDMaterijal");
            return false;
        }
        const std::string table = dep.table;
        dep.rows = std::make_unique<DependentRows>(std::move(rows), numbers, [this, &numbers, table](std::size_t i) {
            return !ctx.alreadyTransferred(dependentRowsCondition(numbers.ids[i]) + " :: " + table);
        });
        dependents.push_back(std::move(dep));
    }
    std::vector<db::TableCopyPart> parts{{src.get(), &materials}};
    for (auto& dep : dependents) parts.push_back({dep.rows.get(), &dep.copy});
    if (!copied(src, parts)) return false;
    // The entries the dependents' transfers would have made, in their order
    // (an entry already there is not made again).
    std::string entry;
    for (const auto& id : numbers.ids) {
        const std::string condition = dependentRowsCondition(id);
        for (const auto& dep : dependents) {
            entry = condition;
            entry += " :: ";
            entry += dep.table;
            ctx.markTransferred(entry);
        }
    }
    return true;
}

// ---- row loop: key condition, lookup, decide, update or add, field loop, save ----

void Transfer::rowLoop(db::Recordset& src, bool blocks) {
    if (!blocks) blockRows_.reset();
    if (firstBlock_) {
        // The first block was read while the path was chosen.
        db::HeldRows& held = *firstBlock_;
        if (blocks) {
            rowLoopInBlocks(src, held);  // leaves the source at its end, or where blocks gave way
        } else {
            rowsOnTheirOwn(held, 0, held.size(), 0);
        }
    }
    while (!src.eof()) {
        if (a.Progress) ctx.env.progress.SubFlood2Korak();
        rowOnItsOwn(src);
        src.moveNext();
    }
}

void Transfer::rowOnItsOwn(const db::Recordset& src) {
    keyCondition(src, keyValues_);
    decideAndWrite(src, lookUp(keyValues_));
}

void Transfer::decideAndWrite(const db::Recordset& src, db::Recordset* rs) {
    const bool found = rs && !rs->eof();
    if (found ? a.Update : a.AddNew) {
        if (!rs) rs = &openBlank();
        writeRow(src, *rs, found);
    }
    if (rs && (rs == lookup_.get() || rs == blank_.get())) closeForNextRow(*rs);
    for (const RowRule* r : rules_)
        if (r->afterRow) r->afterRow(call_, src);
}

// ---- blocks: the keys of many rows looked up at once ----
//
// Rows are read a block at a time and the destination finds the rows of all
// their keys in one go, comparing them as it compares a key condition. Each
// row is then updated or added as above, in order, with the same log lines and
// errors. What a row-by-row lookup would see differently is kept in view:
//   - a row added in the block, or updated at once, that a later row's key
//     may meet (a key twice in the source): the block ends before that row,
//     and the next block's lookup sees the row as written;
//   - several destination rows with one key: that row is looked up on its own;
//   - a backend that holds writes back until the block's end: the block runs
//     inside a savepoint with its log lines held; should anything fail, the
//     block is undone and done again row by row, which stops at the failing
//     row with its own error, as a transfer row by row does.
// Tables whose rules act on each row (nested transfers, counters), keys
// without their types, a fixed value or an exclusion on a key field, and
// calls of a single row go row by row; so does the rest of a table whose
// blocks keep ending after a row or two.

void Transfer::holdBlock(db::Recordset& src, db::HeldRows& held) {
    held.clear();
    while (!src.eof() && held.size() < kBlockRows) {
        held.hold(src);
        src.moveNext();
    }
}

void Transfer::rowLoopInBlocks(db::Recordset& src, db::HeldRows& held) {
    std::size_t blocks = 0, rows = 0;
    for (;;) {
        for (std::size_t next = 0; next < held.size();) {
            if (blocks >= kBlocksBeforeJudging && rows < kRowsABlockPays * blocks) {
                // The blocks keep ending after a row or two (keys met again,
                // keys no signature vouches for): row by row costs less.
                rowsOnTheirOwn(held, next, held.size(), next);
                return;
            }
            const std::size_t after = runBlock(held, next);
            ++blocks;
            rows += after - next;
            next = after;
        }
        if (src.eof()) return;
        holdBlock(src, held);
    }
}

std::size_t Transfer::runBlock(db::HeldRows& held, std::size_t first) {
    // The block: from first to the first row whose key is not plain.
    blockKeys_.clear();
    std::vector<Value> key;
    for (std::size_t i = first; i < held.size(); ++i) {
        held.position(i);
        if (!plainKeyValues(held, key)) break;
        blockKeys_.push_back(key);
    }
    if (blockKeys_.empty()) {
        // A Null key: the row on its own raises as it does row by row.
        held.position(first);
        if (a.Progress) ctx.env.progress.SubFlood2Korak();
        rowOnItsOwn(held);
        return first + 1;
    }
    const bool holds = blockRows_->holdsWrites();
    std::vector<std::string> lines;
    std::size_t i = first, ticked = first;
    const ProgressState barAtStart = ctx.env.progress.state();
    if (holds) {
        a.destination->savepoint(kBlockSavepoint);
        call_.heldLog = &lines;
    }
    const std::size_t end = first + blockKeys_.size();
    try {
        blockRows_->lookUp(blockKeys_);
    } catch (const std::exception&) {
        // Nothing of the block is written yet: its rows go on their own.
        call_.heldLog = nullptr;
        if (holds) a.destination->releaseSavepoint(kBlockSavepoint);
        return rowsOnTheirOwn(held, first, end, first);
    }
    try {
        // Signatures of the keys whose rows the block wrote and a later
        // lookup must see as written: added rows, and rows updated at once
        // (a held update is sent in order and finds its row by its primary
        // key, so a later update of the same row is still right).
        std::set<std::string> written;
        for (; i < end; ++i) {
            held.position(i);
            const std::vector<Value>& k = blockKeys_[i - first];
            if (!written.empty()) {
                const auto sig = keySignature(k);
                if (!sig || written.contains(*sig)) break;  // may meet a row written in this block
            }
            if (a.Progress) ctx.env.progress.SubFlood2Korak();
            ticked = i + 1;
            keyValues_ = k;
            call_.setWhereU(TableCall::KeyValues{&keys_, &keyQuoted_, &keyValues_, keys_.size()});
            call_.cutWhereU();
            db::Recordset* rs = blockRows_->rowsOf(i - first);
            if (!rs) {
                if (holds) blockRows_->flush();
                rs = lookUp(keyValues_);
            }
            const bool adds = rs->eof() && a.AddNew;
            const bool updatesAtOnce = !rs->eof() && a.Update && !holds;
            decideAndWrite(held, rs);
            if (adds || updatesAtOnce) {
                // An added row carries its source key; an updated one keeps the key it was found by.
                std::vector<Value> writtenKey;
                if (adds)
                    for (int f : keySource_) writtenKey.push_back(held.at(i, f));
                const auto sig = keySignature(adds ? writtenKey : k);
                if (!sig) {
                    ++i;
                    break;  // a key no signature can vouch for: the next block looks again
                }
                written.insert(*sig);
            }
        }
        if (holds) {
            blockRows_->flush();
            a.destination->releaseSavepoint(kBlockSavepoint);
            call_.heldLog = nullptr;
            for (const auto& line : lines) ctx.env.runLog->LFWrite(line);
        }
        return i;
    } catch (...) {
        if (!holds) throw;
        call_.heldLog = nullptr;
        a.destination->rollbackToSavepoint(kBlockSavepoint);
        a.destination->releaseSavepoint(kBlockSavepoint);
        // The bar goes back to the block's start and moves again with the rows done again.
        ctx.env.progress.setState(barAtStart);
        // The rows done, and the one that failed, if one did before the flush.
        return rowsOnTheirOwn(held, first, std::min(std::max(ticked, i), end), first);
    }
}

std::size_t Transfer::rowsOnTheirOwn(db::HeldRows& held, std::size_t first, std::size_t end, std::size_t ticked) {
    for (std::size_t r = first; r < end; ++r) {
        held.position(r);
        if (a.Progress && r >= ticked) ctx.env.progress.SubFlood2Korak();
        rowOnItsOwn(held);
    }
    return end;
}

void Transfer::keyCondition(const db::Recordset& src, std::vector<Value>& bound) {
    buildKeyCondition(src, bound);
    if (keys_.empty()) {
        // No key condition: every row is added, so both flags become True.
        if (a.Update || a.AddNew) a.Update = a.AddNew = true;
        return;
    }
    for (const RowRule* r : rules_)
        if (r->keyCondition) r->keyCondition(call_, src);
    call_.cutWhereU();
}

void Transfer::buildKeyCondition(const db::Recordset& src, std::vector<Value>& bound) {
    call_.setWhereU(std::string());
    bound.clear();
    if (keySource_.size() != keys_.size()) {
        keySource_.clear();
        for (const auto& k : keys_) {
            const int i = src.fieldIndex(k);
            if (i < 0) (void)src.value(std::string_view(k));  // raises the recordset's own error
            keySource_.push_back(i);
        }
    }
    // Every key has its type and no key is Null: the values are bound and the
    // condition's text is made only if it is shown.
    if (keyQuoted_.size() == keys_.size()) {
        bool plain = false;
        try {
            plain = plainKeyValues(src, bound);
        } catch (...) {
            call_.setWhereU(TableCall::KeyValues{&keys_, &keyQuoted_, &bound, bound.size()});
            throw;
        }
        if (plain) {
            call_.setWhereU(TableCall::KeyValues{&keys_, &keyQuoted_, &bound, keys_.size()});
            return;
        }
        bound.clear();
    }
    // Otherwise the text is built as it goes, so that the error a missing type
    // or a Null key raises shows the condition up to that key.
    std::string w;
    try {
        for (std::size_t i = 0; i < keys_.size(); ++i) appendKey(src, i, w, bound);
    } catch (...) {
        call_.setWhereU(std::move(w));
        throw;
    }
    call_.setWhereU(std::move(w));
}

bool Transfer::plainKeyValues(const db::Recordset& src, std::vector<Value>& bound) const {
    bound.clear();
    if (keyQuoted_.size() != keys_.size()) return false;
    for (std::size_t i = 0; i < keys_.size(); ++i) {
        Value v = src.value(keySource_[i]);
        if (v.isNull()) return false;
        if (a.Delete)
            bound.push_back(keyQuoted_[i] ? Value(std::string("QQQ")) : Value(std::int32_t(-9999)));
        else if (keyQuoted_[i] || !v.isNumberKind())
            bound.push_back(v.isText() ? std::move(v) : Value(conv::toText(v)));
        else
            bound.push_back(std::move(v));
    }
    return true;
}

void Transfer::appendKey(const db::Recordset& src, std::size_t i, std::string& w, std::vector<Value>& bound) {
    const bool str = listItem(keyTypes_, i) == "Str";
    const Value v = src.value(keySource_[i]);
    std::string t = conv::toText(v);  // a Null key raises here, also with Delete
    if (a.Delete) {
        // The missing-row value: normally nothing matches it, so every
        // source row goes the add way after the delete step.
        t = str ? "QQQ" : "-9999";
    }
    w += keys_[i];
    w += '=';
    if (str) w += '\'';
    w += t;
    if (str) w += '\'';
    w += " AND ";
    if (a.Delete)
        bound.push_back(str ? Value(std::move(t)) : Value(std::int32_t(-9999)));
    else if (str || !v.isNumberKind())
        bound.push_back(Value(std::move(t)));
    else
        bound.push_back(v);
}

db::Recordset* Transfer::lookUp(const std::vector<Value>& bound) {
    if (keys_.empty()) return nullptr;
    // One prepared, parameterised statement, opened again with each row's values.
    if (lookupSql_.empty()) {
        std::string sql = "SELECT * FROM " + a.Tablica + " WHERE ";
        for (std::size_t i = 0; i < keys_.size(); ++i) sql += (i ? " AND " : "") + keys_[i] + "=?";
        lookupSql_ = FunPripremiSQL(sql, *a.destination);
    }
    return &openAgain(lookup_, lookupSql_, bound);
}

db::Recordset& Transfer::openBlank() {
    if (blankSql_.empty()) blankSql_ = FunPripremiSQL("SELECT * FROM " + a.Tablica + " WHERE 1=0", *a.destination);
    return openAgain(blank_, blankSql_, {});
}

db::Recordset& Transfer::openAgain(std::unique_ptr<db::Recordset>& rs, const std::string& sql,
                                   const std::vector<Value>& params) {
    if (!rs) rs = ctx.takeSpare(*a.destination, sql, db::LockType::Optimistic);
    if (rs && rs->reopen(params)) return *rs;
    rs.reset();
    rs = a.destination->openRecordset(sql, db::CursorType::Keyset, db::LockType::Optimistic, params);
    return *rs;
}

// A found row is updated (its key fields left as they are), otherwise one is added.
void Transfer::writeRow(const db::Recordset& src, db::Recordset& dest, bool updateMode) {
    if (call_.logging()) call_.log(kCrLf + a.Tablica + " | SQL open | " + call_.whereU());
    if (updateMode) {
        if (call_.logging()) call_.log("\r\n   Update begin");
    } else {
        for (const RowRule* r : rules_)
            if (r->skipAdd && r->skipAdd(call_, src)) return;
        if (call_.logging()) call_.log("\r\n   AddNew begin");
        dest.addNew();
        for (const RowRule* r : rules_)
            if (r->onAdd) r->onAdd(call_, dest);
    }
    fieldLoop(src, dest, updateMode);
    writeAfterFieldLoop(dest);
    save(dest, src);
    if (call_.logging()) call_.log("   Update end");
}


void Transfer::planFields(const db::Recordset& src, const db::Recordset& dest) {
    plan_.clear();
    for (int i = 0; i < src.fieldCount(); ++i) {
        FieldPlan p;
        p.name = src.field(i).name;
        for (const auto& k : keys_)
            if (p.name == k) p.key = true;
        if (!a.FieldsNo.empty()) {
            const std::string n = upperLatin(p.name);
            bool listed = false;
            for (const auto& f : fieldsNo_)
                if (n == f) {
                    listed = true;
                    break;
                }
            p.skipped = copyOnly_ ? !listed : listed;
        }
        for (std::size_t j = 0; j < fields_.size(); ++j)
            if (p.name == fields_[j]) p.fixed.push_back(j);
        // A copy-only list limits what is copied from the source; fixed
        // fields are still written. An excluded field is not written at all.
        if (copyOnly_ && !p.fixed.empty()) p.skipped = false;
        for (const RowRule* r : rules_)
            if (r->set == SetForm::Transform && p.name == r->field) {
                p.transform = r->transform(call_, dest);
                p.exactOnly = r->exactFieldOnly;
            }
        for (int d = 0; d < dest.fieldCount(); ++d)
            if (dest.field(d).name == p.name) {
                p.destExact = d;
                break;
            }
        p.destByName = dest.fieldIndex(p.name);
        plan_.push_back(std::move(p));
    }
    planned_ = true;
}

std::optional<Value> Transfer::fixedValue(std::size_t j) {
    if (fixedCache_[j]) return *fixedCache_[j];
    const std::string& type = listItem(types_, j);
    std::optional<Value> v;
    if (type == "Str")
        v = Value(listItem(values_, j));
    else if (type == "Lng")
        v = Value(conv::toInt32(Value(listItem(values_, j))));
    else if (type == "Int")
        v = Value(conv::toInt16(Value(listItem(values_, j))));
    else if (type == "Dbl")
        v = Value(conv::toDouble(Value(listItem(values_, j))));
    else if (type == "Bln")
        v = Value(conv::toBool(Value(listItem(values_, j))));
    fixedCache_[j] = v;
    return v;
}

void Transfer::fieldLoop(const db::Recordset& src, db::Recordset& dest, bool updateMode) {
    if (!planned_) planFields(src, dest);
    for (std::size_t i = 0; i < plan_.size(); ++i) {
        const FieldPlan& p = plan_[i];
        if (updateMode && p.key) continue;
        if (p.skipped) continue;
        if (!p.fixed.empty()) {
            for (std::size_t j : p.fixed)
                if (auto v = fixedValue(j)) writeField(call_, dest, p.name, p.destExact, p.destByName, std::move(*v));
            continue;
        }
        Value v = src.value(static_cast<int>(i));
        if (!p.transform) {
            writeField(call_, dest, p.name, p.destExact, p.destByName, std::move(v));
        } else if (!p.exactOnly || p.destExact >= 0) {
            writeField(call_, dest, p.name, p.destExact, p.destByName, p.transform(v));
        }
    }
}

// The values rules write into every written row after the field loop.
void Transfer::writeAfterFieldLoop(db::Recordset& dest) {
    for (const RowRule* r : rules_) {
        if (r->set != SetForm::WrittenAfter) continue;
        if (r->exactFieldOnly && !FunPostojiPolje(dest, r->field)) continue;
        dest.setValue(std::string_view(r->field), r->value(call_));  // a missing field raises
    }
}

void Transfer::save(db::Recordset& dest, const db::Recordset& src) {
    for (int retry = 1;; ++retry) {
        try {
            dest.update();
            return;
        } catch (const RuntimeError& e) {
            bool again = false;
            for (const RowRule* r : rules_)
                if (!again && r->retrySave) again = r->retrySave(call_, e, retry, src);
            if (!again) throw;
        }
    }
}

// Closed, and kept to be opened again for the next row where it can be.
void Transfer::closeForNextRow(db::Recordset& rs) {
    rs.close();
    if (!rs.canReopen()) (&rs == lookup_.get() ? lookup_ : blank_).reset();
}

// ---- completion: recordsets kept for a later call, dependents of marked materials ----

void Transfer::completion(std::unique_ptr<db::Recordset> src) {
    ctx.keepSpare(*a.destination, lookupSql_, db::LockType::Optimistic, std::move(lookup_));
    ctx.keepSpare(*a.destination, blankSql_, db::LockType::Optimistic, std::move(blank_));
    src->close();
    ctx.keepSpare(*a.source, sourceSql_, db::LockType::ReadOnly, std::move(src));
    transferDependentsOfMarked(call_);
}

}  // namespace

bool transferNested(TableArgs args, RunContext& ctx) { return Transfer(std::move(args), ctx).run(); }

}  // namespace transfer

bool FunPrebaciTablicu(TableArgs args, TransferEnv& env) {
    transfer::RunContext ctx(env);
    return transfer::transferNested(std::move(args), ctx);
}

bool FunPostojiTablica(db::Connection& cn, const std::string& table) {
    try {
        auto rs = cn.openRecordset(FunPripremiSQL("SELECT TOP 1 * FROM " + table, cn), db::CursorType::ForwardOnly,
                                   db::LockType::ReadOnly);
        rs->close();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool FunPostojiKolona(db::Connection& cn, const std::string& table, const std::string& column) {
    try {
        auto rs = cn.openRecordset(FunPripremiSQL("SELECT TOP 1 " + column + " FROM " + table, cn),
                                   db::CursorType::ForwardOnly, db::LockType::ReadOnly);
        rs->close();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool FunPostojiPolje(const db::Recordset& rs, const std::string& name) {
    for (int i = 0; i < rs.fieldCount(); ++i)
        if (rs.field(i).name == name) return true;
    return false;
}

void SubUpisiPolje(db::Recordset& rs, const std::string& name, const Value& value, TransferEnv& env) {
    if (env.params.Podtip.empty() && !FunPostojiPolje(rs, name)) return;
    rs.setValue(std::string_view(name), value);
    const Control* chk = env.form.find(controls::kWriteRunLog);
    if (chk && chk->value == 1 && env.runLog) env.runLog->LFWrite("      " + name + " | " + logFieldText(value));
}

}  // namespace prb
