// The one place that chooses how a table is written, and the one table of
// rules it reads: a rule that acts on each row without a set-oriented form
// keeps its table off both fast paths, whatever the rule is.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/transfer/path_choice.h"
#include "engine/transfer/row_rules.h"

namespace prb::transfer {
namespace {

// Facts under which each fast path is open.
PathFacts open(bool copies) {
    PathFacts f;
    f.table = "tblX";
    f.destinationCopies = copies;
    f.keyFields = 1;
    f.destinationBlocks = [copies] { return !copies; };
    f.keyNotWrittenAsRead = [] { return false; };
    f.moreThanOneRow = [] { return true; };
    f.destinationHoldsWrites = [] { return true; };
    f.broughtRowsNotInBlocks = [] { return std::string(); };
    return f;
}

// The material rule that brings each material's dependent rows.
const RowRule& dependentsRule() {
    for (const RowRule& r : rowRules())
        if (r.set == SetForm::DependentRows) return r;
    throw std::runtime_error("no rule brings dependent rows");
}

TEST(PathChoiceTest, OpenFactsTakeTheFastPathTheDestinationOffers) {
    EXPECT_EQ(choosePath(open(true)).path, Path::Copy);
    EXPECT_EQ(choosePath(open(false)).path, Path::Blocks);
    // Materials with the rows they bring: on either fast path, saying so.
    for (bool copies : {true, false}) {
        PathFacts f = open(copies);
        f.rules = {&dependentsRule()};
        const PathChoice choice = choosePath(f);
        EXPECT_EQ(choice.path, copies ? Path::Copy : Path::Blocks);
        EXPECT_EQ(choice.reason, copies ? "the rows and the rows they bring of other tables"
                                        : "materials and the rows they bring, a block at a time");
    }
}

TEST(PathChoiceTest, EachReasonNamesWhatKeptTheTableRowByRow) {
    struct Case {
        const char* reason;
        bool copies;  // the destination's fast path the case keeps the table off
        void (*set)(PathFacts&);
    };
    const Case cases[] = {
        {"row by row asked for", true, [](PathFacts& f) { f.rowByRowAsked = true; }},
        {"row by row asked for", false, [](PathFacts& f) { f.rowByRowAsked = true; }},
        {"no key fields", false, [](PathFacts& f) { f.keyFields = 0; }},
        {"a key field without its type", true, [](PathFacts& f) { f.everyKeyTyped = false; }},
        {"a fixed value on a key field", false, [](PathFacts& f) { f.fixedValueOnKey = true; }},
        {"no source rows", true, [](PathFacts& f) { f.sourceHasRows = false; }},
        {"a key field missing in the source", false, [](PathFacts& f) { f.sourceHasKeys = false; }},
        {"transfer log on", true, [](PathFacts& f) { f.transferLog = true; }},
        {"a delete step first", true, [](PathFacts& f) { f.deleteStep = true; }},
        {"missing rows are not added", true, [](PathFacts& f) { f.addsMissingRows = false; }},
        {"a call for one row of another table", true, [](PathFacts& f) { f.forOneRowOfAnother = true; }},
        {"source and destination are one connection", true, [](PathFacts& f) { f.sameConnection = true; }},
        {"the destination offers no fast path", false, [](PathFacts& f) { f.destinationBlocks = [] { return false; }; }},
        {"a key field excluded, fixed or missing in the destination", true,
         [](PathFacts& f) { f.keyNotWrittenAsRead = [] { return true; }; }},
        {"a key field excluded, fixed or missing in the destination", false,
         [](PathFacts& f) { f.keyNotWrittenAsRead = [] { return true; }; }},
        {"a single row", false, [](PathFacts& f) { f.moreThanOneRow = [] { return false; }; }},
        // Rows that bring rows of other tables go a block at a time only where
        // a failing block can be undone, and their tables can go so too.
        {"the destination writes each row at once (no transaction, or a table without a primary key)", false,
         [](PathFacts& f) {
             f.rules = {&dependentsRule()};
             f.destinationHoldsWrites = [] { return false; };
         }},
        {"the rows of tblLakovi are not read by material", false,
         [](PathFacts& f) {
             f.rules = {&dependentsRule()};
             f.broughtRowsNotInBlocks = [] { return std::string("the rows of tblLakovi are not read by material"); };
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        PathFacts f = open(c.copies);
        c.set(f);
        const PathChoice choice = choosePath(f);
        EXPECT_EQ(choice.path, Path::RowByRow);
        EXPECT_EQ(choice.reason, c.reason);
    }
}

TEST(PathChoiceTest, TheBlocksKeepWhatOnlyTheCopyCannotDo) {
    // The blocks write the log lines, delete first, and look up calls for
    // one row of another table.
    PathFacts f = open(false);
    f.transferLog = f.deleteStep = f.forOneRowOfAnother = true;
    f.addsMissingRows = false;
    EXPECT_EQ(choosePath(f).path, Path::Blocks);
}

TEST(PathChoiceTest, ARuleWithoutASetFormKeepsItsTableOffBothFastPaths) {
    // Any rule: one made here, with a step of each kind and no set form.
    RowRule made;
    made.what = "a rule made by the test";
    made.applies = [](const TableCall&) { return true; };
    made.onAdd = [](TableCall&, db::Recordset&) {};
    std::vector<const RowRule*> candidates{&made};
    for (const RowRule& r : rowRules())
        if (r.set == SetForm::None) candidates.push_back(&r);
    ASSERT_GT(candidates.size(), 4u);  // partners, notes, machining, components
    for (const RowRule* r : candidates) {
        SCOPED_TRACE(r->what);
        for (bool copies : {true, false}) {
            PathFacts f = open(copies);
            f.rules = {r};
            const PathChoice choice = choosePath(f);
            EXPECT_EQ(choice.path, Path::RowByRow);
            EXPECT_EQ(choice.reason, std::string("a rule acts on each row of tblX: ") + r->what);
        }
    }
}

TEST(PathChoiceTest, SetFormsSayWhichFastPathsApplyThem) {
    for (const RowRule& r : rowRules()) {
        SCOPED_TRACE(r.what);
        // A rule with a step only the row loop can take has no set form, but
        // for the two the blocks ask a whole block's named rows for.
        if (r.keyCondition || r.onAdd) {
            EXPECT_EQ(r.set, SetForm::None);
        }
        if (r.skipAdd) {
            EXPECT_TRUE(r.set == SetForm::None || r.set == SetForm::AddedWhereNamedFound);
        }
        if (r.retrySave) {
            EXPECT_TRUE(r.set == SetForm::None || r.set == SetForm::RetriedApart);
        }
        // A set form comes with what the fast paths need of it.
        switch (r.set) {
            case SetForm::Transform: EXPECT_TRUE(r.field && r.transform); break;
            case SetForm::WrittenAfter: EXPECT_TRUE(r.field && r.value); break;
            case SetForm::DependentRows: EXPECT_TRUE(r.afterRow); break;
            case SetForm::AddedWhereNamedFound:
                EXPECT_TRUE(r.skipAdd && r.namedTable && r.namedKey);
                EXPECT_EQ(r.namingFields.size(), 1u);
                break;
            case SetForm::RetriedApart:
                EXPECT_TRUE(r.retrySave && r.namedTable && r.namedKey);
                EXPECT_FALSE(r.namingFields.empty());
                break;
            case SetForm::None: EXPECT_TRUE(r.keyCondition || r.skipAdd || r.onAdd || r.retrySave || r.afterRow); break;
        }
        // The one statement takes the value forms and the dependent rows;
        // the blocks take those and the named rows' forms too.
        const bool copied = r.set == SetForm::Transform || r.set == SetForm::WrittenAfter ||
                            r.set == SetForm::DependentRows;
        const bool inBlocks = copied || r.set == SetForm::AddedWhereNamedFound || r.set == SetForm::RetriedApart;
        for (bool copies : {true, false}) {
            PathFacts f = open(copies);
            f.rules = {&r};
            const PathChoice choice = choosePath(f);
            EXPECT_EQ(choice.path != Path::RowByRow, copies ? copied : inBlocks) << copies;
            if (choice.path == Path::RowByRow) {
                EXPECT_EQ(choice.reason, std::string("a rule acts on each row of tblX: ") + r.what) << copies;
            }
        }
    }
}

// The translations' and the compositions' rules: a block at a time on a
// server; on the embedded destination, row by row, saying which rule.
TEST(PathChoiceTest, TheNamedRowsRulesGoInBlocksButNotInOneStatement) {
    int seen = 0;
    for (const RowRule& r : rowRules()) {
        if (r.set != SetForm::AddedWhereNamedFound && r.set != SetForm::RetriedApart) continue;
        ++seen;
        SCOPED_TRACE(r.what);
        PathFacts blocks = open(false);
        blocks.rules = {&r};
        EXPECT_EQ(choosePath(blocks).path, Path::Blocks);
        EXPECT_EQ(choosePath(blocks).reason, "keys looked up a block at a time");
        PathFacts copy = open(true);
        copy.rules = {&r};
        EXPECT_EQ(choosePath(copy).path, Path::RowByRow);
    }
    EXPECT_EQ(seen, 2);
}

}  // namespace
}  // namespace prb::transfer
