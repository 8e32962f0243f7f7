#include "engine/transfer/transfer.h"

#include <exception>
#include <unordered_set>

#include "db/sql_helpers.h"
#include "engine/transfer/material_rules.h"
#include "platform/text.h"

namespace prb::transfer {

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
            bool over = false;
            for (auto& c : copy.columns) {
                if (!equalsNoCase(c.destination, name)) continue;
                if (c.key) why = "a rule writes a key field";
                // The field loop wrote it first: copied, it is still made
                // ready for the column before the rule's value goes in.
                if (c.source >= 0) c.overwritten = true;
                c.fixed = r->value(call_);
                over = true;
            }
            if (over) continue;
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
    // Kept as read; made the key condition's values only when the copy ends.
    lastReadKey_.resize(keySource_.size());
    for (std::size_t i = 0; i < keySource_.size(); ++i) lastReadKey_[i] = src.value(keySource_[i]);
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
        if (lastReadKey_.size() != keys_.size() || keyQuoted_.size() != keys_.size()) return;
        keyValues_.clear();
        for (std::size_t i = 0; i < keys_.size(); ++i) {
            if (lastReadKey_[i].isNull()) return;
            keyValues_.push_back(boundKey(i, lastReadKey_[i]));
        }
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

// The materials' numbers in the order they are read, which of them come for
// the first time, and which have an entry of the once-per-run list under
// their condition for some table (only theirs are looked up table by table).
struct MaterialNumbers {
    std::vector<std::string> ids;
    std::vector<bool> first, listed;
    std::function<bool(const std::string&)> isListed;
    void complete() {
        if (first.size() == ids.size()) return;
        std::unordered_set<std::string_view> seen;
        seen.reserve(ids.size());
        first.clear();
        listed.clear();
        for (const auto& id : ids) {
            first.push_back(seen.insert(id).second);
            listed.push_back(isListed(id));
        }
    }
};

// A dependent table's rows for every material the row loop would transfer
// them for, one material after another: the table's own statement for one
// material, read for all those numbers at once where the source can
// (Connection::openRowsForEach), else opened again with each number.
class DependentRows final : public db::Recordset {
public:
    DependentRows(std::unique_ptr<db::Recordset> rows, db::Connection& source, std::string sql, MaterialNumbers& numbers,
                  std::function<bool(std::size_t)> wanted)
        : rows_(std::move(rows)), source_(source), sql_(std::move(sql)), numbers_(numbers), wanted_(std::move(wanted)) {
        for (int i = 0; i < rows_->fieldCount(); ++i) fields_.push_back(rows_->field(i));
    }

    bool eof() const override {
        start();
        if (failed_) std::rethrow_exception(failed_);
        return at_ >= numbers_.ids.size();
    }
    void moveNext() override {
        start();
        if (failed_) std::rethrow_exception(failed_);
        if (at_ >= numbers_.ids.size()) db::raiseNoCurrentRecord();
        rows_->moveNext();
        if (!rows_->eof()) return;
        if (all_)
            at_ = numbers_.ids.size();
        else
            next(at_ + 1);
    }
    long recordCount() const override { return -1; }
    // As the table's statement describes them, before any material's rows.
    int fieldCount() const override { return static_cast<int>(fields_.size()); }
    const db::FieldInfo& field(int index) const override {
        if (index < 0 || index >= fieldCount()) db::raiseItemNotFound();
        return fields_[static_cast<std::size_t>(index)];
    }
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
    // The recordset the values come from stays the same from the first
    // question on (a copy keeps it while it reads). Where the source failed,
    // this one: its reading raises the fault.
    const db::Recordset& valuesFrom() const override {
        start();
        return failed_ ? *this : rows_->valuesFrom();
    }

private:
    // Once the materials are read: their numbers' rows, all of them at once
    // where the source can. Asked also before the copy reads (the recordset
    // its values come from): a source that fails here fails the reading, as
    // the first material's statement would.
    void start() const {
        if (started_) return;
        started_ = true;
        try {
            const_cast<DependentRows*>(this)->open();
        } catch (...) {
            failed_ = std::current_exception();
        }
    }
    void open() {
        numbers_.complete();
        // Given to the source as it reads, a thousand numbers at a time.
        auto feed = [this, from = std::size_t{0}](std::vector<Value>& values, std::size_t most) mutable {
            values.clear();
            numbers_.complete();
            for (; from < numbers_.ids.size() && values.size() < most; ++from)
                if (numbers_.first[from] && wanted_(from)) values.emplace_back(numbers_.ids[from]);
            return !values.empty();
        };
        std::unique_ptr<db::Recordset> all;
        try {
            all = source_.openRowsForEach(sql_, std::move(feed));
        } catch (const std::exception&) {
            // Read material by material, which meets the source's fault, if
            // it is one, where the row loop does.
        }
        if (all) {
            rows_->close();
            rows_ = std::move(all);
            all_ = true;
            at_ = rows_->eof() ? numbers_.ids.size() : 0;
            return;
        }
        next(0);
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
    std::vector<db::FieldInfo> fields_;
    db::Connection& source_;
    std::string sql_;
    MaterialNumbers& numbers_;
    std::function<bool(std::size_t)> wanted_;
    mutable bool started_ = false;
    mutable std::exception_ptr failed_;  // the source's fault, met on starting
    bool all_ = false;                   // rows_ reads every number's rows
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
    numbers.isListed = [this](const std::string& id) { return ctx.anyTransferredUnder(dependentRowsCondition(id)); };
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
        if (const RowRule* r = firstRuleNotCopied(rulesOf(TableCall(nestedArgs(call_, d), ctx)))) {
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
        dep.rows = std::make_unique<DependentRows>(std::move(rows), source, sql, numbers, [this, &numbers, table](std::size_t i) {
            return !numbers.listed[i] || !ctx.alreadyTransferred(dependentRowsCondition(numbers.ids[i]) + " :: " + table);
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

}  // namespace prb::transfer
