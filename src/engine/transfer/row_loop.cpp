// The row loop: each row on its own, the reference every faster path is
// checked against (and the one a faster path gives its rows back to).
#include "engine/transfer/transfer.h"

namespace prb::transfer {

// ---- row loop: key condition, lookup, decide, update or add, field loop, save ----

void Transfer::rowLoop(db::Recordset& src, bool blocks) {
    if (!blocks) blockRows_.reset();
    if (firstBlock_) {
        // The first block was read while the path was chosen.
        db::HeldRows& held = *firstBlock_;
        if (blocks) {
            // Leaves the source at its end, or where blocks gave way; materials
            // bring their rows.
            rowLoopInBlocks(src, held, bringsDependentRows(rules_));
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

std::size_t Transfer::rowsOnTheirOwn(db::HeldRows& held, std::size_t first, std::size_t end, std::size_t ticked) {
    for (std::size_t r = first; r < end; ++r) {
        held.position(r);
        if (a.Progress && r >= ticked) ctx.env.progress.SubFlood2Korak();
        if (!brought_.empty()) readAheadFor(held, r);
        rowOnItsOwn(held);
    }
    return end;
}

}  // namespace prb::transfer
