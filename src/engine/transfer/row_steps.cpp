// The steps every path takes for a row and the working state they share:
// the call's state (key condition, logs, error block), the run's context
// (probes, once-per-run list, recordsets kept for a later call), the field
// writer, and the steps of one row: key condition, lookup, decide, update or
// add, field loop, the rules' values, save.
#include "engine/transfer/transfer.h"

#include <algorithm>

#include "db/sql_helpers.h"
#include "db/values.h"
#include "engine/window/controls.h"
#include "platform/text.h"
#include "platform/value_convert.h"

namespace prb::transfer {

namespace {

// Null becomes the word Null and numbers other than booleans stay bare; everything else is quoted
// with each single quote doubled, so O'Brien becomes 'O''Brien'.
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

// Each '?' in turn takes the next parameter as a literal, and '?' left after the parameters run
// out stays as written: "ID=? AND Sifra=?" with 7 and "A1" gives "ID=7 AND Sifra='A1'".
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

// Empty text gives no items; otherwise n commas give n+1 items, untrimmed, so "a,,b" gives "a", ""
// and "b", and "a," gives "a" and "".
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

// A list shorter than the index raises the runtime's subscript error instead of reading past the
// end.
const std::string& listItem(const std::vector<std::string>& list, std::size_t i) {
    if (i >= list.size()) raise(errnum::SubscriptOutOfRange, "Subscript out of range");
    return list[i];
}

// The window's controls are looked up once per run and shared by every call that runs under this
// context.
RunContext::RunContext(TransferEnv& e)
    : env(e),
      chkFile(e.form.find(controls::kWriteRunLog)),
      chkMatKompBoj(e.form.find(controls::kComponentMaterials)),
      chkMatVerZ(e.form.find(controls::kMaterialVersion)),
      txtFaktor(e.form.find(controls::kPriceFactor)),
      txtPartner(e.form.find(controls::kPartner)),
      txtKorisnik(e.form.find(controls::kUser)) {}

// The empty column keeps a table probe apart from column probes under the same key; true and false
// answers are both kept for the rest of the run.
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

// Spares are matched on connection, statement and lock together, and the last one kept is the
// first handed out.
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
    // Only a closed recordset that can be opened again is kept, at most two per statement; any
    // further one is simply destroyed.
    if (!rs || rs->isOpen() || !rs->canReopen()) return;
    auto& kept = spares_[{&cn, sql, lock}];
    if (kept.size() < 2) kept.push_back(std::move(rs));  // more only when a table's transfer nests itself
}

bool RunContext::alreadyTransferred(const std::string& key) const { return env.PrebaceneTablice.contains(key); }

bool RunContext::anyTransferredUnder(const std::string& condition) const {
    return env.PrebaceneTablice.hasCondition(condition);
}

void RunContext::markTransferred(const std::string& key) { env.PrebaceneTablice.add(key); }

// Built lazily: while key pointers are pending, the text becomes "name=value AND " for the first
// count keys (quoted keys in single quotes, not doubled), cut only if cutWhereU was called. Then
// the pointers are dropped so later calls return the stored text. Keys ID and Sifra, with 7 and
// A1, give "ID=7 AND Sifra='A1'".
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
        // Five is the length of the trailing " AND ".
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

// Only pointers into the Transfer's key vectors are kept, so the text must be read before those
// vectors change for the next row.
void TableCall::setWhereU(KeyValues keys) {
    keys_ = keys;
    cut_ = false;
}

// keyCondition calls this only when there is at least one key, so the text, or the text to be
// built, ends in " AND ".
void TableCall::cutWhereU() {
    if (keys_.names)
        cut_ = true;
    else
        whereU_.resize(whereU_.size() - 5);
}

void TableCall::log(const std::string& line) const {
    if (!logging()) return;
    // Held lines are kept in memory instead of being written to the run log.
    if (heldLog)
        heldLog->push_back(line);
    else
        ctx.env.runLog->LFWrite(line);
}

// With BlockLines::Six each of the six parts is its own line; otherwise the Where, WhereU,
// WhereDel and flag parts run together on the third line. Update with AddNew gives the flags
// "UpdAdd".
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

// Only a std::exception from the write is swallowed; anything else still propagates.
void TableCall::writeErrorLog(const std::string& block) const {
    if (!ctx.env.errorLog) return;
    // A log that cannot be written must not hide the failure from the person.
    try {
        ctx.env.errorLog->LFWrite(block);
    } catch (const std::exception&) {
    }
}

// Only the connections and the table are carried over; every other argument of the nested call
// keeps its default.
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

// An attended run writes only to a destination field of exactly the same name and skips the field
// otherwise. An unattended run uses the recordset's own name lookup and, finding nothing, lets
// setValue by name raise. The log line follows the write.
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

// Falls back to the copying overload when a log line needs the value afterwards or the unattended
// missing-field error must be raised. Otherwise the value is moved in, or dropped where an
// attended run has no exact field.
void writeField(const TableCall& call, db::Recordset& dest, const std::string& name, int destExact, int destByName,
                Value&& value) {
    // Handed over whole where nothing reads it after the write.
    const int d = call.ctx.unattended() ? destByName : destExact;
    if (call.logging() || (call.ctx.unattended() && d < 0))
        return writeField(call, dest, name, destExact, destByName, std::as_const(value));
    if (d >= 0) dest.setValue(d, std::move(value));
}

// Rows of a source statement: rs (a spare recordset, or the last use of
// this one, closed) opened again with params where it can be, else the
// statement opened anew.
void openSourceAgain(std::unique_ptr<db::Recordset>& rs, db::Connection& source, const std::string& sql,
                     const std::vector<Value>& params) {
    // A recordset that cannot be reopened with the parameters is replaced by a new forward-only,
    // read-only one.
    if (!rs || !rs->reopen(params))
        rs = source.openRecordset(sql, db::CursorType::ForwardOnly, db::LockType::ReadOnly, params);
}

// keyValues_ is reused for every row, so the bound values live only until the next row's key
// condition.
void Transfer::rowOnItsOwn(const db::Recordset& src) {
    keyCondition(src, keyValues_);
    decideAndWrite(src, lookUp(keyValues_));
}

// A null rs means there are no keys, so the row counts as not found and goes the add way. Found
// rows follow Update and missing ones AddNew, and a blank recordset is opened only for an add.
// Only the lookup and blank recordsets are closed here. afterRow hooks run for every row, written
// or not, except dependent rows already going a block at a time.
void Transfer::decideAndWrite(const db::Recordset& src, db::Recordset* rs) {
    const bool found = rs && !rs->eof();
    if (found ? a.Update : a.AddNew) {
        if (!rs) rs = &openBlank();
        writeRow(src, *rs, found);
    }
    if (rs && (rs == lookup_.get() || rs == blank_.get())) closeForNextRow(*rs);
    for (const RowRule* r : rules_)
        if (r->afterRow && !(broughtInBlocks_ && r->set == SetForm::DependentRows)) r->afterRow(call_, src);
}

// The key rules run on the condition with its trailing " AND " still in place; the cut comes after
// them.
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
    // Source field indexes are resolved again only when the key list's size changes, not for every
    // row.
    if (keySource_.size() != keys_.size()) {
        keySource_.clear();
        for (const auto& k : keys_) {
            const int i = src.fieldIndex(k);
            // When the field is missing, reading it by name raises the recordset's own error
            // before a -1 index is stored.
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
            // The pending condition covers only the keys bound before the failure, so the error
            // shows the condition up to the failing key.
            call_.setWhereU(TableCall::KeyValues{&keys_, &keyQuoted_, &bound, bound.size()});
            throw;
        }
        if (plain) {
            call_.setWhereU(TableCall::KeyValues{&keys_, &keyQuoted_, &bound, keys_.size()});
            return;
        }
        // A Null key left the fast path: the text path below reads the keys again and raises at
        // the Null one.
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
        bound.push_back(boundKey(i, std::move(v)));
    }
    return true;
}

Value Transfer::boundKey(std::size_t i, Value v) const {
    // In a delete run each key is bound to the missing-row value whatever the source holds.
    if (a.Delete) return keyQuoted_[i] ? Value(std::string("QQQ")) : Value(std::int32_t(-9999));
    // Quoted keys and non-numeric values are bound as text; numeric keys keep their own kind.
    if (keyQuoted_[i] || !v.isNumberKind()) return v.isText() ? std::move(v) : Value(conv::toText(v));
    return v;
}

void Transfer::appendKey(const db::Recordset& src, std::size_t i, std::string& w, std::vector<Value>& bound) {
    // A key type list shorter than the key list raises the subscript error here.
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
    // The bound value follows the text just built: the missing-row value, the text, or the numeric
    // value itself.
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
        // Built and prepared once per Transfer; the "?" follow the keys' order, the order the
        // values are bound in, so keys ID and Sifra give "... WHERE ID=? AND Sifra=?".
        std::string sql = "SELECT * FROM " + a.Tablica + " WHERE ";
        for (std::size_t i = 0; i < keys_.size(); ++i) sql += (i ? " AND " : "") + keys_[i] + "=?";
        lookupSql_ = FunPripremiSQL(sql, *a.destination);
    }
    return &openAgain(lookup_, lookupSql_, bound);
}

db::Recordset& Transfer::openBlank() {
    // A condition no row meets gives an empty updatable recordset to add into.
    if (blankSql_.empty()) blankSql_ = FunPripremiSQL("SELECT * FROM " + a.Tablica + " WHERE 1=0", *a.destination);
    return openAgain(blank_, blankSql_, {});
}

db::Recordset& Transfer::openAgain(std::unique_ptr<db::Recordset>& rs, const std::string& sql,
                                   const std::vector<Value>& params) {
    // A spare is taken only for this connection, statement and optimistic lock; one that cannot
    // reopen is dropped and the statement opened anew.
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
            if (r->skipAdd && skipsAdd(*r, src)) return;
        if (call_.logging()) call_.log("\r\n   AddNew begin");
        dest.addNew();
        for (const RowRule* r : rules_)
            if (r->onAdd) r->onAdd(call_, dest);
    }
    // Fields first, then the rules' after-loop values, which replace a field-loop value of the
    // same field, then the save.
    fieldLoop(src, dest, updateMode);
    writeAfterFieldLoop(dest);
    save(dest, src);
    if (call_.logging()) call_.log("   Update end");
}


// Planned once per Transfer from the first written row, so every later row is taken to have the
// same source and destination fields. Key fields are flagged to be left alone on update. A listed
// field is skipped, or with copyOnly_ only listed fields are copied. Fixed entries are matched by
// position, and a later Transform rule on the same field replaces an earlier one.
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
        // destExact is the first destination field whose name matches exactly, while destByName is
        // whatever the recordset's own lookup finds.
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
    // The listed text is converted by the type Str, Lng, Int, Dbl or Bln; any other type gives no
    // value and nothing is written from that entry.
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
    // Plan entry i is source field i, so the source value is read by the same index.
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
        // The field is checked for every row; a rule without exactFieldOnly writes anyway and a
        // missing field raises.
        if (r->exactFieldOnly && !FunPostojiPolje(dest, r->field)) continue;
        dest.setValue(std::string_view(r->field), r->value(call_));  // a missing field raises
    }
}

void Transfer::save(db::Recordset& dest, const db::Recordset& src) {
    // The retry count starts at one and is handed to the rules; saving goes on as long as a rule
    // answers True.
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
    // A recordset that cannot be reopened is released, so openAgain opens a new one for the next
    // row; rs is always the lookup or the blank recordset.
    if (!rs.canReopen()) (&rs == lookup_.get() ? lookup_ : blank_).reset();
}

}  // namespace prb::transfer
