// The per-table transfer. Reads like its algorithm, one banner a step: the call
// (progress step, passed over, error handler), entry, the lists, delete step,
// source rows, the path (row by row, blocks, one statement) and why, then the
// path's own file (row_loop.cpp, blocks.cpp, table_copy.cpp) over the row
// steps they share (row_steps.cpp), completion. Rules bound to table names
// live in table_rules and material_rules; the ones acting on each row are
// entries of row_rules, read by every path.
#include "engine/transfer/table_transfer.h"

#include <algorithm>
#include <utility>

#include "db/sql_helpers.h"
#include "db/sql_trace.h"
#include "db/values.h"
#include "engine/window/controls.h"
#include "engine/transfer/material_rules.h"
#include "engine/transfer/table_rules.h"
#include "engine/transfer/transfer.h"
#include "platform/text.h"
#include "platform/value_convert.h"

namespace prb {

namespace transfer {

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
    f.destinationHoldsWrites = [this] { return blockRows_ && blockRows_->holdsWrites(); };
    f.broughtRowsNotInBlocks = [this, &src] {
        if (src.fieldIndex("IDMaterijal") < 0) return std::string("the rows bring their dependents by a field they lack: IDMaterijal");
        return prepareBroughtRows();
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
    if (!ctx.readAhead.empty())
        if (auto ahead = ctx.readAhead.extract(K)) readAgain_ = ahead.mapped();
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
    if (readAgain_ > 0) source.rowsReadAgain(std::exchange(readAgain_, 0));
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

// ---- completion: recordsets kept for a later call, dependents of marked materials ----

void Transfer::completion(std::unique_ptr<db::Recordset> src) {
    ctx.keepSpare(*a.destination, lookupSql_, db::LockType::Optimistic, std::move(lookup_));
    ctx.keepSpare(*a.destination, blankSql_, db::LockType::Optimistic, std::move(blank_));
    src->close();
    ctx.keepSpare(*a.source, sourceSql_, db::LockType::ReadOnly, std::move(src));
    transferDependentsOfMarked(call_);
}

bool transferNested(TableArgs args, RunContext& ctx) { return Transfer(std::move(args), ctx).run(); }

}  // namespace transfer

bool FunPrebaciTablicu(TableArgs args, TransferEnv& env) {
    transfer::RunContext ctx(env);
    return transfer::transferNested(std::move(args), ctx);
}

// The catalog answers; a failing statement could end the open transaction.
// A catalog that cannot answer (a lost connection) is an error, not a missing
// table: passing the table over would report it transferred.
bool FunPostojiTablica(db::Connection& cn, const std::string& table) { return cn.hasTable(table); }

bool FunPostojiKolona(db::Connection& cn, const std::string& table, const std::string& column) {
    return cn.hasColumn(table, column);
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
