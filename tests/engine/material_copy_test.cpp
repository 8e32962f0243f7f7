// Materials with their dependent tables written by the embedded destination a
// statement a table. Each case runs the same material transfer twice, on
// fresh copies of the same files: once so, once row by row (the reference);
// both must leave the same rows in every table of both databases, the same
// once-per-run list (its entries in their order), error log, messages,
// progress and counts. Each case also says whether the statements did it.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/transfer/table_transfer.h"
#include "engine/run/transfer_counts.h"
#include "support/support.h"
#include "material_cases.h"
#include "transfer_fixture.h"

namespace prb {
namespace {

using test::Rows;
using test::CopyWatch;
using test::TransferFixture;
using test::MaterialScenario;
using test::materialScenarios;


using test::kMaterialTables;

struct Outcome {
    bool ok = false;
    std::vector<Rows> sourceRows, destRows;
    std::vector<std::string> done;
    std::string errorLog, messages;
    ProgressState progress;
    std::vector<std::int32_t> bar;
    TableCounts counts;
    int copies = 0;
};

Rows rowsOf(db::Connection& cn, const std::string& table) {
    try {
        return test::queryRows(cn, "SELECT * FROM " + table + " ORDER BY 1, 2");
    } catch (const std::exception&) {
        return {{"(no table)"}};
    }
}

Outcome transfer(const MaterialScenario& s, bool rowByRow) {
    TransferFixture f;
    f.databases(s.source, s.dest);
    auto watch = std::make_unique<CopyWatch>(std::move(f.dst));
    CopyWatch& w = *watch;
    f.dst = std::move(watch);
    Outcome o;
    CountTarget target{&o.counts};
    auto countedSource = makeCountingConnection(*f.src, CountRole::Source, target);
    auto countedDest = makeCountingConnection(*f.dst, CountRole::Destination, target);
    f.env.rowByRow = rowByRow;
    TableArgs a = test::materialCall(f, s, *countedSource, *countedDest);
    f.progress.setObserver([&o](const ProgressState& p) { o.bar.push_back(p.done2); });
    f.dst->beginTransaction();
    f.src->beginTransaction();
    o.ok = f.run(a);
    // What was written up to a failure stays, so that it is compared too.
    f.dst->commit();
    f.src->commit();
    for (const char* t : kMaterialTables) {
        o.sourceRows.push_back(rowsOf(*f.src, t));
        o.destRows.push_back(rowsOf(*f.dst, t));
    }
    o.done = f.done.entries();
    o.errorLog = f.errorLogText();
    for (const auto& m : f.host.messages) o.messages += m.text + "\n";
    o.progress = f.progress.state();
    o.copies = w.done;
    return o;
}

// Each case its own test: the reference and the one statement compared field
// by field, then what the reference shows.
class MaterialCopyTest : public ::testing::TestWithParam<std::size_t> {
protected:
    const MaterialScenario& scenario() const {
        static const std::vector<MaterialScenario> all = materialScenarios();
        return all[GetParam()];
    }
};

TEST_P(MaterialCopyTest, LeavesWhatRowByRowLeaves) {
    {
        const MaterialScenario& s = scenario();
        const Outcome rows = transfer(s, true);
        const Outcome copy = transfer(s, false);
        EXPECT_EQ(rows.copies, 0);
        EXPECT_EQ(copy.copies > 0, s.copied);
        EXPECT_EQ(copy.ok, rows.ok);
        EXPECT_EQ(copy.sourceRows, rows.sourceRows);
        EXPECT_EQ(copy.destRows, rows.destRows);
        EXPECT_EQ(copy.done, rows.done);
        EXPECT_EQ(copy.errorLog, rows.errorLog);
        EXPECT_EQ(copy.messages, rows.messages);
        EXPECT_EQ(copy.progress.done, rows.progress.done);
        EXPECT_EQ(copy.progress.done2, rows.progress.done2);
        EXPECT_EQ(copy.counts.read, rows.counts.read);
        EXPECT_EQ(copy.counts.added, rows.counts.added);
        EXPECT_EQ(copy.counts.updated, rows.counts.updated);
        // After a failure the bar may have gone back where a copy was undone.
        if (s.copied && rows.ok) {
            EXPECT_EQ(copy.bar, rows.bar);
        }
    }
}

// The reference outcomes show what each case is about.
TEST_P(MaterialCopyTest, TheCaseSaysWhatItShows) {
    {
        const MaterialScenario& s = scenario();
        const Outcome rows = transfer(s, true);
        const std::string name = s.name;
        const bool fails = name.find("failing") != std::string::npos || name.find("overflows") != std::string::npos ||
                           name.find("no number") != std::string::npos;
        EXPECT_EQ(rows.ok, !fails) << rows.messages;
        if (name.find("no number") != std::string::npos) return;  // fails before anything is written
        EXPECT_GT(rows.counts.added + rows.counts.updated, 0);
        const Rows& dependents = rows.destRows[1];
        EXPECT_FALSE(dependents.empty());
        if (name == "rows done earlier in the run") {
            // M2's filling was not written: M2 is not in the destination's tblIspune.
            for (const auto& r : dependents) EXPECT_NE(r.at(0), "M2");
        }
        if (name == "unattended, the mark not copied") {
            for (const auto& r : rows.destRows[0]) EXPECT_EQ(r.at(5), "True") << r.at(0);
        }
        if (name.rfind("the material version", 0) == 0) {
            for (const auto& r : rows.destRows[0]) EXPECT_EQ(r.at(4), "5") << r.at(0);
        }
    }
}

std::string caseName(const ::testing::TestParamInfo<std::size_t>& info) {
    static const std::vector<MaterialScenario> all = materialScenarios();
    return test::caseTestName(all[info.param].name, info.param);
}

INSTANTIATE_TEST_SUITE_P(EveryCase, MaterialCopyTest, ::testing::Range<std::size_t>(0, materialScenarios().size()), caseName);

}  // namespace
}  // namespace prb
