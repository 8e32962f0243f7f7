// The transfer of one table, as a class whose steps live in a file each:
// the call, its entry, the lists and the path chosen (table_transfer.cpp);
// the row steps every path shares (row_steps.cpp); the row loop, the
// reference (row_loop.cpp); blocks of keys looked up at once (blocks.cpp);
// the whole table in one statement (table_copy.cpp). Not for other modules.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/transfer/path_choice.h"
#include "engine/transfer/row_rules.h"
#include "engine/transfer/transfer_internal.h"
#include "platform/db/held_rows.h"

namespace prb::transfer {

// Rows of a source statement: rs (a spare recordset, or the last use of
// this one, closed) opened again with params where it can be, else the
// statement opened anew.
void openSourceAgain(std::unique_ptr<db::Recordset>& rs, db::Connection& source, const std::string& sql,
                     const std::vector<Value>& params);

// Rows read and looked up together; within the compound-statement limits of
// the databases (500 terms, 2100 parameters for a few key fields).
constexpr std::size_t kBlockRows = 250;
// A block costs a few statements of its own (savepoint, lookup, batches); once
// this many blocks average fewer rows than this, the rest goes row by row.
constexpr std::size_t kBlocksBeforeJudging = 8;
constexpr std::size_t kRowsABlockPays = 4;
inline const std::string kBlockSavepoint = "prb_block";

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
    // Key i's value as bound to the lookup (not Null).
    Value boundKey(std::size_t i, Value v) const;

    // Blocks: rows read a block at a time, their keys looked up together.
    // Reads the next block of source rows into held, in place of the last.
    void holdBlock(db::Recordset& src, db::HeldRows& held);
    // The table's rows a block at a time from held on; materials: with the
    // rows they bring (runMaterialBlock), else runBlock.
    void rowLoopInBlocks(db::Recordset& src, db::HeldRows& held, bool materials);
    // Rows from first on; returns the first row not done (a block ends early
    // where a later row might meet a row added in it).
    std::size_t runBlock(db::HeldRows& held, std::size_t first);
    // A block whose held writes failed where the error ended the transaction,
    // at the write of held row `row` that the database refused: the run log,
    // the bar and the key condition stand as row by row leaves them when that
    // row fails (lines: the block's held log lines, linesOf: where each row's start).
    void failAtRefusedRow(db::HeldRows& held, std::size_t first, std::size_t row, const std::vector<std::string>& lines,
                          const std::vector<std::size_t>& linesOf, const ProgressState& barAtStart);
    // Held rows [first, end) each on its own (rows not put in a block, or a
    // block done again); the bar counts the rows from ticked on. Returns end.
    std::size_t rowsOnTheirOwn(db::HeldRows& held, std::size_t first, std::size_t end, std::size_t ticked);
    // Back to the block's savepoint, after failure; where going back fails
    // (the transaction ended at the error), failure is raised. Either way the
    // give-way lines say so for held rows [first, end): whatFailed and the
    // failure's first line; notUndone, when given, says it where the block
    // could not be undone (and may name the row whose write was refused).
    void undoBlock(std::exception_ptr failure, const char* whatFailed, std::size_t first, std::size_t end,
                   const std::function<void(const std::string&)>& notUndone = {});
    // A block's held writes failed and could not be undone, and which row's
    // write was refused cannot be told: no row is named (WhereU empty), and
    // the give-way line says so.
    void refusedRowUntold(const std::string& notUndone, std::size_t first, std::size_t end);
    // The rows a block's rows name in another table (row_rules.h:
    // AddedWhereNamedFound, RetriedApart), asked for the block at once.
    // Whether each value (text) names a row of the rule's table, compared as
    // "namedKey = ?" compares it; none where the destination cannot be asked
    // by a lookup that cannot fail (the catalog lacks the table or its field).
    std::optional<std::vector<bool>> namedRowsThere(const RowRule& r, const std::vector<Value>& values);
    // The first of held rows [first, end) a RetriedApart rule sends on its
    // own (end: none); one lookup per rule.
    std::size_t firstRowApart(db::HeldRows& held, std::size_t first, std::size_t end);
    // The block's answers for AddedWhereNamedFound: whether the row each
    // added row of [first, end) names is there (one lookup per rule).
    void answerAdds(db::HeldRows& held, std::size_t first, std::size_t end);
    // A rule's skipAdd for the row under way: the block's answer where it has one.
    bool skipsAdd(const RowRule& r, const db::Recordset& src);
    // Materials with the rows they bring, a block at a time (material_blocks.cpp).
    // Why the dependent tables cannot go so ("" when they can); sets them up.
    std::string prepareBroughtRows();
    // Lets go of the rows read for the held materials, and sizes the room
    // for the next heldRows materials.
    void forgetBroughtRows(std::size_t heldRows);
    // Materials from first on with their dependent rows; returns the first
    // material not done.
    std::size_t runMaterialBlock(db::HeldRows& held, std::size_t first);
    // The dependent rows of the held materials from first on, of these
    // numbers, not read yet, one statement per table; listed: the number's
    // condition has an entry of the once-per-run list (only then are its
    // tables looked up there). False when a row cannot be told to its material.
    bool readBroughtRows(std::size_t first, const std::vector<std::string>& numbers, const std::vector<bool>& listed);
    // Held material r goes on its own: the rows read ahead for it are told
    // to the run (RunContext::readAhead), for its own calls to say so.
    void readAheadFor(const db::HeldRows& held, std::size_t r);
    // Where the blocks gave way (rows on their own, a block cut short) and
    // why: held rows [first, end) of the current block; end 0: to the table's
    // end. Said once per reason when the table's blocks are done (noteGaveWay).
    void gaveWay(const char* what, const std::string& why, std::size_t first, std::size_t end);
    void noteGaveWay() noexcept;
    static constexpr const char* kRowByRow = "row by row for rows ";
    static constexpr const char* kCutShort = "a block cut short before rows ";
    static constexpr const char* kNotUndone = "a block failed for rows ";
    // The blocks keep ending after a row or two: the rest of the table from
    // held row next goes row by row, which costs less (said why).
    void blocksDoNotPay(db::HeldRows& held, std::size_t blocks, std::size_t next);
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
    std::size_t heldBefore_ = 0;             // source rows read before the block held now
    long readAgain_ = 0;                     // of the rows the source reads, ones read ahead and left unused
    struct GaveWay {
        const char* what;  // "row by row for rows ", "a block cut short before rows ", ...
        std::string why;
        std::vector<std::pair<std::size_t, std::size_t>> rows;  // 1-based, inclusive; second 0: to the end
    };
    std::vector<GaveWay> gaveWay_;
    bool planned_ = false;
    std::vector<FieldPlan> plan_;
    std::vector<const RowRule*> rules_;      // the rules acting on this call's rows
    PathChoice path_;
    std::unique_ptr<db::HeldRows> firstBlock_;
    std::vector<Value> lastReadKey_;            // the copy's last row read, its keys as read  // the first block, held while the path was chosen
    std::vector<std::optional<std::optional<Value>>> fixedCache_;

    // The dependent tables of materials written a block at a time: each a
    // transfer set up as a material's own call of it would be, its rows read
    // for a block of materials at once.
    struct BroughtTable {
        std::string table;
        std::unique_ptr<Transfer> call;
        std::unique_ptr<db::HeldRows> rows;                   // read for the materials of the held source rows
        std::vector<std::optional<std::vector<std::size_t>>> of;  // per held material: its rows (none: not read)
    };
    std::vector<BroughtTable> brought_;
    bool broughtInBlocks_ = false;  // the dependents' rule is applied by the blocks, not after each row

    // The named rows' lookups, per rule (null: the destination cannot be asked so).
    struct NamedLookup {
        bool asked = false;
        std::unique_ptr<db::KeyedRows> rows;
    };
    std::vector<std::pair<const RowRule*, NamedLookup>> namedLookups_;
    // Per AddedWhereNamedFound rule, per row of the block under way: the
    // named row is there (none: the rule asks itself).
    std::vector<std::pair<const RowRule*, std::vector<std::optional<bool>>>> addAnswers_;
    std::optional<std::size_t> blockRow_;  // the row of the block under way, while answers stand
};

}  // namespace prb::transfer
