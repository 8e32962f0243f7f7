// The rules that act on the rows of a table, in one table. Each declares
// once which calls it acts on, the steps of the row loop it acts at, and
// whether it has a form the fast paths can apply to a whole set of rows
// (a value transformed, a value written into every row). The row loop, the
// path chooser and the fast paths all read this table: a rule added here
// without a set-oriented form keeps its tables row by row, with nothing else
// to remember.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "engine/transfer/transfer_internal.h"

namespace prb::transfer {

// What a fast path can do in place of the rule's per-row steps.
enum class SetForm {
    None,           // only the row loop can apply it: both fast paths are off
    Transform,      // a value of one field made by a function of the value (blocks and copy)
    WrittenAfter,   // one value written into one field of every written row (blocks and copy)
    DependentRows,  // the rows of other tables each row brings: copied after the table, or a block at a time
    // The two below ask whether the destination holds the rows of another
    // table that a row names (namedTable, namedKey, namingFields); the blocks
    // ask it for a whole block in one lookup. The one statement has no form
    // of them: on the embedded destination their tables go row by row.
    AddedWhereNamedFound,  // skipAdd: a row is added only where the row it names is there
    RetriedApart,          // retrySave: a row naming a row that is not there goes on its own, in its
                           // place between two blocks (its save may fail and be retried); the rest in blocks
};

struct RowRule {
    const char* what;  // in words, for the path's reason ("a new partner gets the next partner number")
    // Whether it acts on the rows of this call (table, run mode, window
    // settings), judged once when the call chooses its path.
    bool (*applies)(const TableCall&);
    SetForm set = SetForm::None;

    // ---- per-row steps; null where the rule does not act ----
    // Key condition built, before the lookup.
    void (*keyCondition)(TableCall&, const db::Recordset& src) = nullptr;
    // Before a row is added: True when it is not to be added.
    bool (*skipAdd)(TableCall&, const db::Recordset& src) = nullptr;
    // A row just added, before the field loop.
    void (*onAdd)(TableCall&, db::Recordset& dest) = nullptr;
    // The save failed: True when it is to be tried again.
    bool (*retrySave)(TableCall&, const RuntimeError&, int retry, const db::Recordset& src) = nullptr;
    // After each row (written or not).
    void (*afterRow)(TableCall&, const db::Recordset& src) = nullptr;

    // ---- SetForm::Transform: field's copied value made by the transform ----
    const char* field = nullptr;
    // Only where the destination has a field of exactly this name; otherwise
    // the field is not written.
    bool exactFieldOnly = false;
    // Made once per call for its destination (dest: a recordset of the table).
    std::function<Value(const Value&)> (*transform)(TableCall&, const db::Recordset& dest) = nullptr;

    // ---- SetForm::WrittenAfter: after the field loop, value into field ----
    // (field and exactFieldOnly as above; without exactFieldOnly a missing
    // field raises the recordset's own error.)
    Value (*value)(const TableCall&) = nullptr;

    // ---- SetForm::AddedWhereNamedFound and RetriedApart: the rows a row names ----
    // The row's fields naming rows of namedTable by its field namedKey, each
    // value compared as text, as "namedKey = ?" compares it; a Null names
    // nothing. For AddedWhereNamedFound, skipAdd is exactly "the row of the
    // first naming field is not there" (one naming field).
    const char* namedTable = nullptr;
    const char* namedKey = nullptr;
    std::vector<const char*> namingFields;
};

// Every rule, in the order their steps run within a step.
std::span<const RowRule> rowRules();

// The rules that act on this call's rows.
std::vector<const RowRule*> rulesOf(const TableCall& call);

// The first of rules no fast path can apply as a set (SetForm::None); null when none.
const RowRule* firstRowOnlyRule(const std::vector<const RowRule*>& rules);

// The first of rules the one statement cannot apply (the blocks' own set
// forms, and None); null when none.
const RowRule* firstRuleNotCopied(const std::vector<const RowRule*>& rules);

// The first of rules a dependent table's rows cannot take when materials go a
// block at a time (they take Transform and WrittenAfter); null when none.
const RowRule* firstRuleNotBrought(const std::vector<const RowRule*>& rules);

// Whether a rule of these brings rows of other tables with each row.
bool bringsDependentRows(const std::vector<const RowRule*>& rules);

}  // namespace prb::transfer
