// Working state shared by the table transfer and its rules. Not for other
// modules: the run calls FunPrebaciTablicu only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "engine/transfer/table_transfer.h"
#include "platform/db/provider.h"
#include "platform/errors.h"
#include "platform/form.h"
#include "platform/text.h"

namespace prb::transfer {

// Thrown by a rule when a nested transfer returned False: the nested call has
// shown its own message, the caller only logs the short block and fails.
struct NestedFailure {};

// A condition with "?" for bound values, shown with the values in place as
// SQL literals (texts quoted, quotes doubled) for logs, error blocks and the
// once-per-run key.
std::string renderCondition(const std::string& sql, const std::vector<Value>& params);

// Split at every ",", no trimming; the empty text gives no items.
std::vector<std::string> splitList(const std::string& text);

// Item i of a list parallel to another; a shorter list raises "Subscript out of range".
const std::string& listItem(const std::vector<std::string>& list, std::size_t i);

// Shared by a top-level transfer and every nested transfer it starts.
class RunContext {
public:
    explicit RunContext(TransferEnv& env);

    TransferEnv& env;

    bool unattended() const { return !env.params.Podtip.empty(); }
    // Window settings, read live at each use (a missing control reads as
    // unticked or empty).
    bool ticked(const Control* c) const { return c && c->value == 1; }
    std::string textOf(const Control* c) const { return c ? c->text : std::string(); }
    const Control* chkFile;
    const Control* chkMatKompBoj;
    const Control* chkMatVerZ;
    const Control* txtFaktor;
    const Control* txtPartner;
    const Control* txtKorisnik;

    // Row loops under way: a call made while one runs is for one row of
    // another table (its dependents, its material) and goes row by row.
    int rowLoopsUnderWay = 0;

    // Table and column probes; the answers do not change within a run.
    bool tableExists(db::Connection& cn, const std::string& table);
    bool columnExists(db::Connection& cn, const std::string& table, const std::string& column);

    // The once-per-run list (PrebaceneTablice) with an index for quick search.
    bool alreadyTransferred(const std::string& key) const;
    // False when no entry of the list has this condition (whatever its table).
    bool anyTransferredUnder(const std::string& condition) const;
    void markTransferred(const std::string& key);
    // Rows read ahead for a call not yet made (materials in blocks: a
    // material's dependent rows), by the call's once-per-run entry: should
    // the call read them itself after all, its source is told so.
    std::map<std::string, long> readAhead;

    // Closed recordsets that a later call on the same text, with the same
    // lock, may open again (a material's dependent tables are transferred once
    // per material, each call reading and looking up rows with the same statements).
    std::unique_ptr<db::Recordset> takeSpare(const db::Connection& cn, const std::string& sql, db::LockType lock);
    void keepSpare(const db::Connection& cn, const std::string& sql, db::LockType lock,
                   std::unique_ptr<db::Recordset> rs);

private:
    std::map<std::tuple<const db::Connection*, std::string, std::string>, bool> probes_;
    std::map<std::tuple<const db::Connection*, std::string, db::LockType>, std::vector<std::unique_ptr<db::Recordset>>>
        spares_;
};

// The first line of an error's text, for a reason in one line.
std::string firstLineOf(const std::string& text);

// One call of the transfer: its own copy of the arguments and its working state.
struct TableCall {
    TableCall(TableArgs args, RunContext& ctx) : a(std::move(args)), ctx(ctx) {}

    TableArgs a;
    RunContext& ctx;
    std::int16_t materialVersion = 0;    // read at entry, written into every written material row

    // The key condition of the current row, as logged and shown in error
    // blocks ("IDKorisnik=12 AND Sekcija='A'").
    const std::string& whereU() const;
    // Sets it as written.
    void setWhereU(std::string text);
    // Sets it from the row's key values: the text is made only when it is shown.
    // The lists stay as they are until the next set.
    struct KeyValues {
        const std::vector<std::string>* names = nullptr;
        const std::vector<bool>* quoted = nullptr;
        const std::vector<Value>* values = nullptr;
        std::size_t count = 0;  // keys shown (fewer when a key could not be read)
    };
    void setWhereU(KeyValues keys);
    // Takes the trailing " AND " off.
    void cutWhereU();

    std::string whereShown() const { return renderCondition(a.Where, a.WhereParams); }
    std::string whereDelShown() const { return renderCondition(a.WhereDel, a.WhereDelParams); }

    // Whether transfer log lines are written now (chkFile ticked, log open).
    bool logging() const { return ctx.ticked(ctx.chkFile) && ctx.env.runLog; }
    // A transfer log line, when chkFile is ticked.
    void log(const std::string& line) const;
    // The error block: table, error number, conditions and flags. A failed
    // nested call leaves its caller the short form, whose last four entries
    // run on in the third line.
    enum class BlockLines { Six, Three };
    std::string errorBlock(std::int32_t number, BlockLines lines = BlockLines::Six) const;
    void writeErrorLog(const std::string& block) const;

    // While set, transfer log lines are kept here instead of written (a block
    // whose writes the database holds back: its lines go out once they landed).
    std::vector<std::string>* heldLog = nullptr;

private:
    mutable std::string whereU_;
    mutable KeyValues keys_;       // names set: whereU_ is still to be made from these
    mutable bool cut_ = false;
};

// A nested transfer sharing the run context.
bool transferNested(TableArgs args, RunContext& ctx);
// The same, taking the nested-failure path (NestedFailure) on False.
void transferNestedOrFail(TableArgs args, RunContext& ctx);
// Arguments of a nested transfer on the caller's connections.
TableArgs nestedArgs(const TableCall& call, const std::string& table);

// Text of a field of the current source row (Null raises "Invalid use of Null").
std::string fieldText(const db::Recordset& rs, const std::string& name);

// SubUpisiPolje with the destination's answers known: destExact is the
// position of the field of exactly this name (-1 when none), used while the
// run mode is empty; otherwise destByName, the field as the recordset finds
// it by name (-1: none, which raises the recordset's own error).
void writeField(const TableCall& call, db::Recordset& dest, const std::string& name, int destExact, int destByName,
                const Value& value);
void writeField(const TableCall& call, db::Recordset& dest, const std::string& name, int destExact, int destByName,
                Value&& value);

}  // namespace prb::transfer
