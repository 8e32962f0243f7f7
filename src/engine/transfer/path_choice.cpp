/*
 * Picks how one table is transferred: row by row, in blocks, or by one statement, and returns the
 * reason as text. choosePath runs its checks in a fixed order, and the first check that applies
 * returns row by row with its reason. Some facts are callbacks, which are called only when their
 * check is reached. A null callback counts as "no" for destinationBlocks and
 * destinationHoldsWrites, and as "no objection" for the rest.
 */
#include "engine/transfer/path_choice.h"

#include "engine/transfer/row_rules.h"

namespace prb::transfer {

const char* pathName(Path path) {
    switch (path) {
        case Path::Blocks: return "blocks";
        case Path::Copy: return "one statement";
        // RowByRow breaks out of the switch instead of returning, so it and any value outside the
        // enum both read "row by row".
        case Path::RowByRow: break;
    }
    return "row by row";
}

namespace {

PathChoice rowByRow(std::string reason) { return {Path::RowByRow, std::move(reason)}; }

}  // namespace

PathChoice choosePath(const PathFacts& f) {
    if (f.rowByRowAsked) return rowByRow("row by row asked for");
    // What keeps a table off either fast path.
    if (f.keyFields == 0) return rowByRow("no key fields");
    if (!f.everyKeyTyped) return rowByRow("a key field without its type");
    if (f.fixedValueOnKey) return rowByRow("a fixed value on a key field");
    if (!f.sourceHasRows) return rowByRow("no source rows");
    if (!f.sourceHasKeys) return rowByRow("a key field missing in the source");
    const bool copy = f.destinationCopies;
    // Rules that need the row loop win over both fast paths, including the one statement.
    if (const RowRule* r = firstRowOnlyRule(f.rules))
        return rowByRow(std::string("a rule acts on each row of ") + f.table + ": " + r->what);
    if (copy) {
        // The one statement writes rows only; everything else of the row loop
        // is missing from it.
        if (const RowRule* r = firstRuleNotCopied(f.rules))
            return rowByRow(std::string("a rule acts on each row of ") + f.table + ": " + r->what);
        if (f.forOneRowOfAnother) return rowByRow("a call for one row of another table");
        if (f.transferLog) return rowByRow("transfer log on");
        if (f.deleteStep) return rowByRow("a delete step first");
        if (!f.addsMissingRows) return rowByRow("missing rows are not added");
        if (f.sameConnection) return rowByRow("source and destination are one connection");
    } else if (!f.destinationBlocks || !f.destinationBlocks()) {
        return rowByRow("the destination offers no fast path");
    }
    // This check applies to both fast paths, one statement and blocks.
    if (f.keyNotWrittenAsRead && f.keyNotWrittenAsRead())
        return rowByRow("a key field excluded, fixed or missing in the destination");
    if (copy) {
        if (bringsDependentRows(f.rules)) return {Path::Copy, "the rows and the rows they bring of other tables"};
        return {Path::Copy, "every row by one upsert"};
    }
    // Only a callback that answers false forces row by row; a null one lets blocks go ahead.
    if (f.moreThanOneRow && !f.moreThanOneRow()) return rowByRow("a single row");
    if (bringsDependentRows(f.rules)) {
        if (!f.destinationHoldsWrites || !f.destinationHoldsWrites())
            return rowByRow("the destination writes each row at once (no transaction, or a table without a primary key)");
        if (f.broughtRowsNotInBlocks)
            if (std::string why = f.broughtRowsNotInBlocks(); !why.empty()) return rowByRow(std::move(why));
        return {Path::Blocks, "materials and the rows they bring, a block at a time"};
    }
    return {Path::Blocks, "keys looked up a block at a time"};
}

}  // namespace prb::transfer
