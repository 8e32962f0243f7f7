// How a table is written, and why: the one place that chooses between the
// row loop (the reference), blocks of keys looked up at once (a destination
// that offers them) and one statement for the whole table (a destination
// that offers it). A fast path is chosen only where it leaves what the row
// loop leaves; the reason says, in words, what kept a table off the fast
// path its destination offers.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace prb::transfer {

struct RowRule;

enum class Path { RowByRow, Blocks, Copy };

// "row by row", "blocks", "one statement".
const char* pathName(Path path);

struct PathChoice {
    Path path = Path::RowByRow;
    std::string reason;  // why this path (for a fast path, what it offers)
};

// What the choice rests on, gathered once per call. The facts that cost a
// statement are asked for only when the cheaper ones leave a fast path open.
struct PathFacts {
    std::string table;
    bool rowByRowAsked = false;       // the settings or the command line ask for the reference
    bool destinationCopies = false;   // the destination writes a table in one statement
    bool forOneRowOfAnother = false;  // a call made while another table's row loop runs
    bool transferLog = false;         // transfer log lines are written
    bool deleteStep = false;
    bool addsMissingRows = true;
    bool sameConnection = false;      // source and destination are one connection
    std::size_t keyFields = 0;
    bool everyKeyTyped = true;        // a type for each key field
    bool fixedValueOnKey = false;
    bool sourceHasRows = true;
    bool sourceHasKeys = true;        // each key field is a field of the source rows
    // The rules acting on the call's rows (row_rules.h).
    std::vector<const RowRule*> rules;
    // The destination looks up a block of keys at once (asked of it).
    std::function<bool()> destinationBlocks;
    // A key field excluded, fixed, or missing in the destination (the row
    // loop would not write the source's key into an added row).
    std::function<bool()> keyNotWrittenAsRead;
    // More than one row (blocks pay only then).
    std::function<bool()> moreThanOneRow;
    // For rows that bring rows of other tables, a block at a time: the
    // destination holds the block's writes back (a transaction, a keyed
    // table), so a failing block is undone and done again row by row.
    std::function<bool()> destinationHoldsWrites;
    // Why the rows they bring cannot go a block at a time ("" when they can;
    // asked last, it prepares their tables).
    std::function<std::string()> broughtRowsNotInBlocks;
};

PathChoice choosePath(const PathFacts& facts);

}  // namespace prb::transfer
