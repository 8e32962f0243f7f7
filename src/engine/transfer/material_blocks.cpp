// Materials with the rows they bring, a block at a time (a server
// destination that looks up blocks of keys and holds their writes back).
//
// Row by row, each material row is followed by a transfer of each dependent
// table for its number: the table's source rows read with "IDMaterijal=?",
// each looked up in the destination and updated or added. Here a block of
// materials goes at once:
//   - the materials' keys are looked up in one statement, as any table's blocks;
//   - each dependent table's source rows for the block's materials are read in
//     one statement (dependentRowsOfMaterials: "... WHERE IDMaterijal IN (?, ...)"),
//     each row told to its material by its key's signature (key_signature.h);
//   - each dependent table's keys are looked up in one statement;
//   - then, in the row loop's own order, each material is written and after
//     it each of its dependent tables' rows, by a transfer of that table set
//     up as the material's own call of it (dependentRowsArgs): the same
//     decide, field loop, log lines and held writes;
//   - the writes go in batches at the block's end; the once-per-run list
//     takes the entries the dependents' calls would have made, in their order.
// A block ends before a material whose key, number or dependent key might
// meet one of the block (a signature seen, or none), so no lookup of the block
// could have seen a row the block writes. A material whose own dependent rows
// meet each other goes on its own. The block runs inside the savepoint
// prb_block with its log lines held; should anything fail, it is undone and
// its materials done again row by row (the dependents' own calls and all),
// which stops at the failing row with its own error blocks.
#include "engine/transfer/transfer.h"

#include <algorithm>
#include <map>
#include <set>

#include "db/sql_helpers.h"
#include "engine/transfer/key_signature.h"
#include "engine/transfer/material_rules.h"
#include "platform/value_convert.h"

namespace prb::transfer {

namespace {

std::string entryOf(const std::string& id, const std::string& table) {
    return dependentRowsCondition(id) + " :: " + table;
}

// Whether a connection's transaction still stands after a statement of it
// failed: a server that ends it at any error takes no savepoint afterwards.
bool transactionStands(db::Connection& c) {
    if (!c.inTransaction()) return true;
    try {
        c.savepoint("prb_probe");
        c.releaseSavepoint("prb_probe");
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

void Transfer::readAheadFor(const db::HeldRows& held, std::size_t r) {
    // The rows read ahead for a material that goes on its own after all:
    // its own calls read them again.
    std::string id;
    for (const auto& t : brought_) {
        if (r >= t.of.size() || !t.of[r] || t.of[r]->empty()) continue;
        if (id.empty()) id = conv::toText(held.at(r, held.fieldIndex("IDMaterijal")));
        ctx.readAhead[entryOf(id, t.table)] = static_cast<long>(t.of[r]->size());
    }
}

std::string Transfer::prepareBroughtRows() {
    brought_.clear();
    db::Connection& source = *a.source;
    db::Connection& dest = *a.destination;
    std::string why;
    for (const char* d : kDependentTables) {
        // The tables a material's dependents pass over, as they pass them over.
        if (!ctx.columnExists(dest, d, "IDMaterijal")) continue;
        if (!ctx.tableExists(source, d) || !ctx.tableExists(dest, d)) continue;
        if (!ctx.columnExists(source, d, "IDMaterijal")) {
            why = std::string("the rows of ") + d + " are not read by material";
            break;
        }
        BroughtTable t;
        t.table = d;
        t.call = std::make_unique<Transfer>(dependentRowsArgs(call_, d, std::string()), ctx);
        Transfer& c = *t.call;
        c.readLists();
        c.rules_ = rulesOf(c.call_);
        if (const RowRule* r = firstRowOnlyRule(c.rules_)) {
            why = std::string("a rule acts on each row of ") + d + ": " + r->what;
            break;
        }
        if (bringsDependentRows(c.rules_)) {
            why = std::string("the rows of ") + d + " bring rows of their own";
            break;
        }
        if (const RowRule* r = firstRuleNotBrought(c.rules_)) {
            why = std::string("a rule acts on each row of ") + d + ": " + r->what;
            break;
        }
        c.blockRows_ = dest.keyedRows(d, c.keys_);
        if (!c.blockRows_) {
            why = std::string("the destination looks up no blocks of ") + d;
            break;
        }
        // A write sent at once among held ones would reach the database out
        // of the row loop's order (a trigger would see it before the
        // material), and its error could not be undone with the block.
        if (!c.blockRows_->holdsWrites()) {
            why = std::string("the destination writes each row of ") + d +
                  " at once (a trigger, a check or another unique index, or no primary key)";
            break;
        }
        brought_.push_back(std::move(t));
    }
    if (!why.empty()) brought_.clear();
    return why;
}

void Transfer::forgetBroughtRows(std::size_t heldRows) {
    // The rows read ahead are the held materials' own, and theirs only.
    ctx.readAhead.clear();
    for (auto& t : brought_) {
        if (t.rows) t.rows->clear();
        t.of.assign(heldRows, std::nullopt);
    }
}

bool Transfer::readBroughtRows(std::size_t first, const std::vector<std::string>& numbers,
                               const std::vector<bool>& listed) {
    db::Connection& source = *a.source;
    const std::size_t end = first + numbers.size();
    for (auto& t : brought_) {
        std::vector<std::size_t> need;
        std::vector<Value> ids;
        for (std::size_t i = first; i < end; ++i) {
            if (t.of[i]) continue;
            const std::string& id = numbers[i - first];
            if (listed[i - first] && ctx.alreadyTransferred(entryOf(id, t.table))) continue;
            need.push_back(i);
            ids.emplace_back(id);
        }
        if (need.empty()) continue;
        std::map<std::string, std::size_t> bySignature;
        for (std::size_t k = 0; k < need.size(); ++k)
            if (auto sig = keySignature({ids[k]})) bySignature[*sig] = need[k];
        auto rs = source.openRecordset(FunPripremiSQL(dependentRowsOfMaterials(t.table, ids.size()), source),
                                       db::CursorType::ForwardOnly, db::LockType::ReadOnly, ids);
        if (!t.rows) {
            t.rows = std::make_unique<db::HeldRows>(*rs);
            Transfer& c = *t.call;
            c.keySource_.clear();
            for (const auto& k : c.keys_) c.keySource_.push_back(rs->fieldIndex(k));
            if (std::find(c.keySource_.begin(), c.keySource_.end(), -1) != c.keySource_.end()) {
                if (!rs->eof()) source.rowsReadAgain(1);  // the first row came with the statement
                return false;
            }
        }
        for (std::size_t i : need) t.of[i].emplace();
        const int rowId = rs->fieldIndex("IDMaterijal");
        for (; !rs->eof(); rs->moveNext()) {
            std::size_t owner = need.front();
            if (need.size() > 1) {
                // The database matched the row to one of the numbers; numbers
                // it takes for equal share a signature, and the block's differ.
                const auto sig = keySignature({rs->value(rowId)});
                const auto it = sig ? bySignature.find(*sig) : bySignature.end();
                if (it == bySignature.end()) return false;
                owner = it->second;
            }
            t.rows->hold(*rs);
            t.of[owner]->push_back(t.rows->size() - 1);
        }
        rs->close();
    }
    return true;
}

std::size_t Transfer::runMaterialBlock(db::HeldRows& held, std::size_t first) {
    const int idField = held.fieldIndex("IDMaterijal");
    // The block's materials by their own keys and numbers: none that a key or
    // number of the block might meet.
    blockKeys_.clear();
    std::vector<std::string> ids;
    std::set<std::string> seen;
    std::vector<Value> key;
    std::size_t end = first;
    for (std::size_t i = first; i < held.size() && end - first < kBlockRows; ++i) {
        held.position(i);
        if (!plainKeyValues(held, key) || held.at(i, idField).isNull()) break;
        std::string id = conv::toText(held.at(i, idField));
        const auto keySig = keySignature(key);
        const auto idSig = keySignature({Value(id)});
        const bool vouched = keySig && idSig;
        if (i > first && (!vouched || seen.contains("k" + *keySig) || seen.contains("n" + *idSig))) {
            gaveWay(kCutShort,
                    vouched ? "its key or number may meet one of the block"
                            : "its key's or number's comparison cannot be foreseen",
                    i, i + 1);
            break;
        }
        blockKeys_.push_back(key);
        ids.push_back(std::move(id));
        end = i + 1;
        if (!vouched) break;  // a block of its own
        seen.insert("k" + *keySig);
        seen.insert("n" + *idSig);
    }
    if (end == first) {
        gaveWay(kRowByRow, "a Null key or number: the material goes on its own", first, first + 1);
        return rowsOnTheirOwn(held, first, first + 1, first);  // raises as row by row does
    }
    // Asked once a material: no entry of the list is made until the block's end.
    std::vector<bool> listed;
    for (const auto& id : ids) listed.push_back(ctx.anyTransferredUnder(dependentRowsCondition(id)));
    try {
        if (!readBroughtRows(first, ids, listed)) {
            gaveWay(kRowByRow, "the rows they bring cannot be told to their materials", first, end);
            return rowsOnTheirOwn(held, first, end, first);
        }
    } catch (const std::exception& e) {
        // Where the error ended the source's transaction, nothing more can be
        // read: it is the table's error, as it is where row by row meets it.
        if (!transactionStands(*a.source)) throw;
        // The dependents' own calls meet it, and name their table and condition.
        gaveWay(kRowByRow, std::string("reading the rows they bring failed: ") + firstLineOf(e.what()), first, end);
        return rowsOnTheirOwn(held, first, end, first);
    }
    const auto wanted = [&](const BroughtTable& t, std::size_t i) {
        return t.of[i].has_value() &&
               (!listed[i - first] || !ctx.alreadyTransferred(entryOf(ids[i - first], t.table)));
    };
    // The dependent rows' keys: the block ends before a material whose rows
    // might meet a row of the block.
    std::vector<std::set<std::string>> seenKeys(brought_.size());
    std::size_t admitted = first;
    for (std::size_t i = first; i < end; ++i) {
        bool meets = false, unvouched = false;
        std::vector<std::set<std::string>> mine(brought_.size());
        for (std::size_t b = 0; b < brought_.size(); ++b) {
            BroughtTable& t = brought_[b];
            if (!wanted(t, i)) continue;
            for (std::size_t r : *t.of[i]) {
                t.rows->position(r);
                if (!t.call->plainKeyValues(*t.rows, key)) {
                    meets = true;  // a Null key: its own call raises
                    continue;
                }
                const auto sig = keySignature(key);
                if (!sig) unvouched = true;
                else if (seenKeys[b].contains(*sig) || !mine[b].insert(*sig).second) meets = true;
            }
        }
        if (meets && i == first) {
            gaveWay(kRowByRow, "rows it brings meet each other or have a Null key: the material goes on its own",
                    first, first + 1);
            return rowsOnTheirOwn(held, first, first + 1, first);
        }
        if (meets || (unvouched && i > first)) {
            gaveWay(kCutShort,
                    meets ? "rows it brings may meet rows of the block"
                          : "rows it brings have keys whose comparison cannot be foreseen",
                    i, i + 1);
            break;
        }
        for (std::size_t b = 0; b < brought_.size(); ++b) seenKeys[b].merge(mine[b]);
        admitted = i + 1;
        if (unvouched) break;
    }
    end = admitted;
    blockKeys_.resize(end - first);

    std::vector<std::string> lines;
    const ProgressState barAtStart = ctx.env.progress.state();
    std::size_t i = first, ticked = first;
    bool flushing = false;  // a failure came from the writes held back, not from a row
    a.destination->savepoint(kBlockSavepoint);
    const auto letGo = [&] {
        call_.heldLog = nullptr;
        for (auto& t : brought_) t.call->call_.heldLog = nullptr;
        broughtInBlocks_ = false;
    };
    call_.heldLog = &lines;
    for (auto& t : brought_) t.call->call_.heldLog = &lines;
    broughtInBlocks_ = true;
    try {
        blockRows_->lookUp(blockKeys_);
        // Each dependent table's keys, material after material; where each material's start.
        std::vector<std::vector<std::size_t>> startOf(brought_.size());
        for (std::size_t b = 0; b < brought_.size(); ++b) {
            BroughtTable& t = brought_[b];
            Transfer& c = *t.call;
            c.blockKeys_.clear();
            for (std::size_t m = first; m < end; ++m) {
                startOf[b].push_back(c.blockKeys_.size());
                if (!wanted(t, m)) continue;
                for (std::size_t r : *t.of[m]) {
                    t.rows->position(r);
                    c.plainKeyValues(*t.rows, key);
                    c.blockKeys_.push_back(key);
                }
            }
            if (!c.blockKeys_.empty()) c.blockRows_->lookUp(c.blockKeys_);
        }
        for (; i < end; ++i) {
            held.position(i);
            if (a.Progress) ctx.env.progress.SubFlood2Korak();
            ticked = i + 1;
            keyValues_ = blockKeys_[i - first];
            call_.setWhereU(TableCall::KeyValues{&keys_, &keyQuoted_, &keyValues_, keys_.size()});
            call_.cutWhereU();
            db::Recordset* rs = blockRows_->rowsOf(i - first);
            if (!rs) {
                flushing = true;
                blockRows_->flush();
                flushing = false;
                rs = lookUp(keyValues_);
            }
            decideAndWrite(held, rs);
            // The material's dependent tables, as its own calls of them would go.
            for (std::size_t b = 0; b < brought_.size(); ++b) {
                BroughtTable& t = brought_[b];
                if (!wanted(t, i)) continue;
                Transfer& c = *t.call;
                c.a.WhereParams = {Value(ids[i - first])};
                std::size_t k = startOf[b][i - first];
                for (std::size_t r : *t.of[i]) {
                    t.rows->position(r);
                    c.keyValues_ = c.blockKeys_[k];
                    c.call_.setWhereU(TableCall::KeyValues{&c.keys_, &c.keyQuoted_, &c.keyValues_, c.keys_.size()});
                    c.call_.cutWhereU();
                    db::Recordset* drs = c.blockRows_->rowsOf(k);
                    if (!drs) {
                        flushing = true;
                        c.blockRows_->flush();
                        flushing = false;
                        drs = c.lookUp(c.keyValues_);
                    }
                    c.decideAndWrite(*t.rows, drs);
                    ++k;
                }
            }
        }
        flushing = true;
        blockRows_->flush();
        for (auto& t : brought_) t.call->blockRows_->flush();
        flushing = false;
        a.destination->releaseSavepoint(kBlockSavepoint);
    } catch (...) {
        letGo();
        const std::size_t redone = std::min(std::max(ticked, i), end);
        undoBlock(std::current_exception(),
                  flushing ? "the block's held writes failed when sent: "
                           : "a material of the block or a row it brings failed: ",
                  first, redone,
                  // A row that failed as it was written is the current material's or
                  // one it brings, as row by row; a held write may be any row's of the block.
                  flushing ? [&](const std::string& notUndone) { refusedRowUntold(notUndone, first, redone); }
                           : std::function<void(const std::string&)>());
        // The bar goes back to the block's start and moves again with the materials done again.
        ctx.env.progress.setState(barAtStart);
        return rowsOnTheirOwn(held, first, redone, first);
    }
    letGo();
    for (const auto& line : lines) ctx.env.runLog->LFWrite(line);
    // The entries the dependents' calls would have made, in their order.
    for (std::size_t m = first; m < end; ++m)
        for (const auto& t : brought_) ctx.markTransferred(entryOf(ids[m - first], t.table));
    return end;
}

}  // namespace prb::transfer
