#include "engine/transfer/transfer.h"

#include <algorithm>
#include <set>

#include "engine/transfer/key_signature.h"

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

}  // namespace prb::transfer
