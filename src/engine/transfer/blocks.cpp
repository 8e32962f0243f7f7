#include "engine/transfer/transfer.h"

#include <algorithm>
#include <exception>
#include <map>
#include <set>

#include "db/sql_trace.h"
#include "engine/transfer/key_signature.h"
#include "platform/value_convert.h"

namespace prb::transfer {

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
// Rules that ask whether the destination holds a row another table's row
// names (row_rules.h) are asked for the whole block in one lookup of that
// table, before the block's writes (which are not of that table):
//   - AddedWhereNamedFound (a translation is added only where its material is
//     there): each row that is to be added gets the answer its own statement
//     would have given;
//   - RetriedApart (a composition that lacks a material adds it and is saved
//     again): the block ends before the first row naming a row that is not
//     there, and that row goes on its own, as row by row, where its save may
//     fail and be retried; the next block asks again, seeing what it added.
// Tables whose other rules act on each row (nested transfers, counters), keys
// without their types, a fixed value or an exclusion on a key field, and
// calls of a single row go row by row; so does the rest of a table whose
// blocks keep ending after a row or two.
//
// Wherever rows give way to row by row (or a block is cut short), the
// statement trace and the run's paths say so under the table's path line,
// once per reason, with the rows (counted from the first source row) and the
// reason in words: "tblX: row by row for rows 251-500 (a row of the block
// failed: ...; the block was undone and done again row by row)".

std::string firstLineOf(const std::string& text) { return text.substr(0, text.find_first_of("\r\n")); }

namespace {

// What failed, for the reason.
std::string failureText(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return firstLineOf(e.what());
    } catch (...) {
        return "a transfer the row's rules started failed";
    }
}

}  // namespace

void Transfer::gaveWay(const char* what, const std::string& why, std::size_t first, std::size_t end) {
    auto it = std::find_if(gaveWay_.begin(), gaveWay_.end(),
                           [&](const GaveWay& g) { return g.what == what && g.why == why; });
    if (it == gaveWay_.end()) it = gaveWay_.insert(gaveWay_.end(), GaveWay{what, why, {}});
    const std::size_t from = heldBefore_ + first + 1, to = end == 0 ? 0 : heldBefore_ + end;
    if (!it->rows.empty() && it->rows.back() == std::pair{from, to}) return;  // said already (a block tried again)
    if (!it->rows.empty() && it->rows.back().second != 0 && it->rows.back().second + 1 == from)
        it->rows.back().second = to;  // runs on from the rows before
    else
        it->rows.emplace_back(from, to);
}

void Transfer::noteGaveWay() noexcept {
    try {
        // Only under a path line of its own (a call for one row of another table has none).
        if (ctx.rowLoopsUnderWay > 1) gaveWay_.clear();
        constexpr std::size_t kRangesShown = 8;
        for (const GaveWay& g : gaveWay_) {
            std::string rows;
            std::size_t more = 0;
            for (std::size_t r = 0; r < g.rows.size(); ++r) {
                const auto [from, to] = g.rows[r];
                if (r >= kRangesShown) {
                    more += to == 0 ? 1 : to - from + 1;
                    continue;
                }
                if (r > 0) rows += ", ";
                rows += std::to_string(from);
                if (to == 0) rows += " to the end";
                else if (to != from) rows += "-" + std::to_string(to);
            }
            if (more > 0) rows += " and " + std::to_string(more) + " more";
            const std::string line = a.Tablica + ": " + g.what + rows + " (" + g.why + ")";
            tracePath(line);
            if (ctx.env.paths) ctx.env.paths->push_back(line);
        }
    } catch (...) {
        // What could not be said is left unsaid; the transfer goes on as it would.
    }
    gaveWay_.clear();
}

void Transfer::blocksDoNotPay(db::HeldRows& held, std::size_t blocks, std::size_t next) {
    // The blocks keep ending after a row or two (keys met again, keys no
    // signature vouches for): row by row costs less.
    gaveWay(kRowByRow,
            "the first " + std::to_string(blocks) + " blocks averaged fewer than " + std::to_string(kRowsABlockPays) +
                " rows (keys met again, or keys whose comparison cannot be foreseen): the rest costs less row by row",
            next, 0);
    rowsOnTheirOwn(held, next, held.size(), next);
}

void Transfer::holdBlock(db::Recordset& src, db::HeldRows& held) {
    held.clear();
    while (!src.eof() && held.size() < kBlockRows) {
        held.hold(src);
        src.moveNext();
    }
}

void Transfer::rowLoopInBlocks(db::Recordset& src, db::HeldRows& held, bool materials) {
    // Where the blocks gave way is said when they are done, also when a row
    // fails; the rows the materials brought are let go.
    struct AtTheEnd {
        Transfer& t;
        bool materials;
        ~AtTheEnd() {
            if (materials) t.forgetBroughtRows(0);
            t.noteGaveWay();
        }
    } atTheEnd{*this, materials};
    heldBefore_ = 0;
    std::size_t blocks = 0, rows = 0;
    for (;;) {
        if (materials) forgetBroughtRows(held.size());
        for (std::size_t next = 0; next < held.size();) {
            if (blocks >= kBlocksBeforeJudging && rows < kRowsABlockPays * blocks) {
                blocksDoNotPay(held, blocks, next);
                return;
            }
            const std::size_t after = materials ? runMaterialBlock(held, next) : runBlock(held, next);
            ++blocks;
            rows += after - next;
            next = after;
        }
        if (src.eof()) return;
        heldBefore_ += held.size();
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
    const bool nullKey = blockKeys_.empty();
    if (!blockKeys_.empty()) {
        // Rows a rule retries apart end the block before them.
        const std::size_t apart = firstRowApart(held, first, first + blockKeys_.size());
        blockKeys_.resize(apart - first);
    }
    if (blockKeys_.empty()) {
        // A Null key: the row on its own raises as it does row by row. A
        // row a rule retries apart: on its own, as row by row.
        if (nullKey)
            gaveWay(kRowByRow, "a Null key, which the row's own lookup refuses", first, first + 1);
        else
            gaveWay(kRowByRow, "a rule takes the row on its own: it names a row the destination lacks", first,
                    first + 1);
        held.position(first);
        if (a.Progress) ctx.env.progress.SubFlood2Korak();
        rowOnItsOwn(held);
        return first + 1;
    }
    const bool holds = blockRows_->holdsWrites();
    std::vector<std::string> lines;
    std::vector<std::size_t> linesOf;  // where each row's held log lines start
    std::size_t i = first, ticked = first;
    const ProgressState barAtStart = ctx.env.progress.state();
    if (holds) {
        a.destination->savepoint(kBlockSavepoint);
        call_.heldLog = &lines;
    }
    const std::size_t end = first + blockKeys_.size();
    bool flushing = false;  // a failure came from the writes held back, not from a row
    struct Answering {
        std::optional<std::size_t>& row;
        ~Answering() { row.reset(); }
    } answering{blockRow_};
    try {
        blockRows_->lookUp(blockKeys_);
        answerAdds(held, first, end);
    } catch (const std::exception& e) {
        // Nothing of the block is written yet: its rows go on their own.
        gaveWay(kRowByRow, "the block's lookup failed: " + firstLineOf(e.what()), first, end);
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
                if (!sig || written.contains(*sig)) {
                    // May meet a row written in this block: the next block looks it up as written.
                    gaveWay(kCutShort,
                            sig ? "its key may meet a row the block wrote"
                                : "its key's comparison cannot be foreseen and the block wrote rows",
                            i, i + 1);
                    break;
                }
            }
            if (a.Progress) ctx.env.progress.SubFlood2Korak();
            ticked = i + 1;
            linesOf.push_back(lines.size());
            keyValues_ = k;
            call_.setWhereU(TableCall::KeyValues{&keys_, &keyQuoted_, &keyValues_, keys_.size()});
            call_.cutWhereU();
            db::Recordset* rs = blockRows_->rowsOf(i - first);
            if (!rs) {
                gaveWay(kRowByRow, "several destination rows hold the key: the row is looked up on its own", i,
                        i + 1);
                flushing = true;
                if (holds) blockRows_->flush();
                flushing = false;
                rs = lookUp(keyValues_);
            }
            const bool adds = rs->eof() && a.AddNew;
            const bool updatesAtOnce = !rs->eof() && a.Update && !holds;
            blockRow_ = i - first;
            decideAndWrite(held, rs);
            blockRow_.reset();
            if (adds || updatesAtOnce) {
                // An added row carries its source key; an updated one keeps the key it was found by.
                std::vector<Value> writtenKey;
                if (adds)
                    for (int f : keySource_) writtenKey.push_back(held.at(i, f));
                const auto sig = keySignature(adds ? writtenKey : k);
                if (!sig) {
                    ++i;
                    // A key no signature can vouch for: the next block looks again.
                    if (i < end)
                        gaveWay(kCutShort, "a key the block wrote has a comparison that cannot be foreseen", i,
                                i + 1);
                    break;
                }
                written.insert(*sig);
            }
        }
        if (holds) {
            flushing = true;
            blockRows_->flush();
            flushing = false;
            a.destination->releaseSavepoint(kBlockSavepoint);
            call_.heldLog = nullptr;
            for (const auto& line : lines) ctx.env.runLog->LFWrite(line);
        }
        return i;
    } catch (...) {
        blockRow_.reset();
        if (!holds) throw;
        const std::size_t redone = std::min(std::max(ticked, i), end);
        call_.heldLog = nullptr;
        undoBlock(std::current_exception(),
                  flushing ? "the block's held writes failed when sent: " : "a row of the block failed: ", first,
                  redone, [&](const std::string& notUndone) {
                      // A row that failed as it was written is the current row, as row by row.
                      if (!flushing) {
                          gaveWay(kNotUndone, notUndone, first, redone);
                          return;
                      }
                      const std::optional<std::size_t> refused = blockRows_->refusedRow();
                      if (!refused || first + *refused >= i) {
                          refusedRowUntold(notUndone, first, redone);
                          return;
                      }
                      failAtRefusedRow(held, first, first + *refused, lines, linesOf, barAtStart);
                      gaveWay(kNotUndone,
                              notUndone + "; the write refused was row " +
                                  std::to_string(heldBefore_ + first + *refused + 1) + "'s",
                              first, first + *refused + 1);
                  });
        // The bar goes back to the block's start and moves again with the rows done again.
        ctx.env.progress.setState(barAtStart);
        // The rows done, and the one that failed, if one did before the flush.
        return rowsOnTheirOwn(held, first, redone, first);
    }
}

void Transfer::failAtRefusedRow(db::HeldRows& held, std::size_t first, std::size_t row,
                                const std::vector<std::string>& lines, const std::vector<std::size_t>& linesOf,
                                const ProgressState& barAtStart) {
    // The log lines of the rows before it, and its own up to the write that
    // failed (row by row's "Update end" follows a write that landed).
    std::size_t upTo = row + 1 - first < linesOf.size() ? linesOf[row + 1 - first] : lines.size();
    if (upTo > linesOf[row - first] && lines[upTo - 1] == "   Update end") --upTo;
    if (ctx.env.runLog)
        for (std::size_t l = 0; l < upTo; ++l) ctx.env.runLog->LFWrite(lines[l]);
    // The bar stands at the refused row, as row by row leaves it.
    if (a.Progress) {
        ctx.env.progress.setState(barAtStart);
        for (std::size_t r = first; r <= row; ++r) ctx.env.progress.SubFlood2Korak();
    }
    // Its key condition, for the error block.
    held.position(row);
    keyValues_ = blockKeys_[row - first];
    call_.setWhereU(TableCall::KeyValues{&keys_, &keyQuoted_, &keyValues_, keys_.size()});
    call_.cutWhereU();
}

void Transfer::refusedRowUntold(const std::string& notUndone, std::size_t first, std::size_t end) {
    // Which row's write was refused cannot be told: no row is named.
    call_.setWhereU(std::string());
    gaveWay(kNotUndone, notUndone + "; which row's write was refused could not be told", first, end);
}

void Transfer::undoBlock(std::exception_ptr failure, const char* whatFailed, std::size_t first, std::size_t end,
                         const std::function<void(const std::string&)>& notUndone) {
    const std::string what = whatFailed + failureText(failure);
    try {
        a.destination->rollbackToSavepoint(kBlockSavepoint);
        a.destination->releaseSavepoint(kBlockSavepoint);
    } catch (const std::exception&) {
        // The database ended the transaction at the error (a server may):
        // there is nothing to go back to or do again, and the error that
        // ended it is the table's, not the undo's that could not follow.
        const std::string line = what + "; the error ended the transaction, so the block could not be undone";
        if (notUndone)
            notUndone(line);
        else
            gaveWay(kNotUndone, line, first, end);
        std::rethrow_exception(failure);
    }
    gaveWay(kRowByRow, what + "; the block was undone and done again row by row", first, end);
}

// ---- the rows a block's rows name in another table ----

std::optional<std::vector<bool>> Transfer::namedRowsThere(const RowRule& r, const std::vector<Value>& values) {
    auto it = std::find_if(namedLookups_.begin(), namedLookups_.end(), [&](const auto& l) { return l.first == &r; });
    if (it == namedLookups_.end()) it = namedLookups_.insert(namedLookups_.end(), {&r, NamedLookup{}});
    NamedLookup& l = it->second;
    if (!l.asked) {
        l.asked = true;
        // Only a lookup that cannot fail: on a server an error can end the
        // transaction, where the row's own statement might never have run.
        // It reads the named key alone, as the rule's own statement does
        // (another column, a picture, is neither needed nor to be risked).
        db::Connection& dest = *a.destination;
        if (ctx.tableExists(dest, r.namedTable) && ctx.columnExists(dest, r.namedTable, r.namedKey))
            l.rows = dest.keyedRows(r.namedTable, {r.namedKey}, db::KeyedRead::KeysOnly);
    }
    if (!l.rows) return std::nullopt;
    // Each distinct value once.
    std::map<std::string, std::size_t> place;
    std::vector<std::vector<Value>> keys;
    std::vector<std::size_t> of;
    for (const Value& v : values) {
        auto [at, added] = place.emplace(v.text(), keys.size());
        if (added) keys.push_back({v});
        of.push_back(at->second);
    }
    std::vector<bool> out;
    if (keys.empty()) return out;
    l.rows->lookUp(keys);
    std::vector<bool> there(keys.size());
    for (std::size_t k = 0; k < keys.size(); ++k) {
        // Several rows of the value (no recordset stands for them) are there too.
        db::Recordset* rs = l.rows->rowsOf(k);
        there[k] = !rs || !rs->eof();
    }
    for (std::size_t k : of) out.push_back(there[k]);
    return out;
}

std::size_t Transfer::firstRowApart(db::HeldRows& held, std::size_t first, std::size_t end) {
    std::size_t apart = end;
    for (const RowRule* r : rules_) {
        if (r->set != SetForm::RetriedApart) continue;
        std::vector<int> fields;
        for (const char* f : r->namingFields) fields.push_back(held.fieldIndex(f));
        // A naming field the rows lack: the rule's own step meets it, row by row.
        if (std::find(fields.begin(), fields.end(), -1) != fields.end()) return first;
        std::vector<Value> values;
        std::vector<std::size_t> rowOf;
        for (std::size_t i = first; i < apart; ++i)
            for (int f : fields) {
                const Value v = held.at(i, f);
                if (v.isNull()) continue;  // names nothing
                values.emplace_back(conv::toText(v));
                rowOf.push_back(i);
            }
        std::optional<std::vector<bool>> there;
        try {
            there = namedRowsThere(*r, values);
        } catch (const std::exception&) {
            return first;  // the row on its own meets what failed, as row by row
        }
        if (!there) return first;
        for (std::size_t k = 0; k < there->size(); ++k)
            if (!(*there)[k]) {
                apart = std::min(apart, rowOf[k]);
                break;  // rowOf rises with k
            }
    }
    return apart;
}

void Transfer::answerAdds(db::HeldRows& held, std::size_t first, std::size_t end) {
    addAnswers_.clear();
    if (!a.AddNew) return;
    for (const RowRule* r : rules_) {
        if (r->set != SetForm::AddedWhereNamedFound) continue;
        std::vector<std::optional<bool>> answers(end - first);
        const int field = held.fieldIndex(r->namingFields.at(0));
        std::vector<Value> values;
        std::vector<std::size_t> rowOf;
        for (std::size_t i = first; field >= 0 && i < end; ++i) {
            db::Recordset* rs = blockRows_->rowsOf(i - first);
            if (!rs || !rs->eof()) continue;  // found: updated, never added
            const Value v = held.at(i, field);
            if (v.isNull()) continue;  // the rule's own step raises, row by row
            values.emplace_back(conv::toText(v));
            rowOf.push_back(i - first);
        }
        if (const auto there = namedRowsThere(*r, values))
            for (std::size_t k = 0; k < there->size(); ++k) answers[rowOf[k]] = (*there)[k];
        addAnswers_.emplace_back(r, std::move(answers));
    }
}

bool Transfer::skipsAdd(const RowRule& r, const db::Recordset& src) {
    if (blockRow_ && r.set == SetForm::AddedWhereNamedFound)
        for (const auto& [rule, answers] : addAnswers_)
            if (rule == &r && *blockRow_ < answers.size() && answers[*blockRow_]) return !*answers[*blockRow_];
    return r.skipAdd(call_, src);
}

}  // namespace prb::transfer
