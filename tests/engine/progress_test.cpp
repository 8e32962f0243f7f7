/*
 * Tests the two bars that Progress keeps: the overall bar (SubFloodInit/SubFloodKorak) and the
 * table bar (SubFlood2Init/SubFlood2Korak). Each init or step updates a ProgressState, copies its
 * percentage onto the form's "Flood" or "Flood2" control when the form has one, passes the state
 * to the observer and lets the host process events. Percentages come from Progress::percentage,
 * which rounds half to even and stops at 32767. A step past the largest 32-bit counter raises an
 * Overflow runtime error.
 */
#include "engine/run/progress.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "platform/errors.h"

using prb::Form;
using prb::Progress;
using prb::ProgressState;
using prb::RecordingHost;

namespace {

// Fixture with a form that carries both bar controls and an observer that records every state
// Progress reports.
struct Bars {
    RecordingHost host;
    Form form{"frmPrebacivanje"};
    // Declared after host and form so both exist when progress is built from them, since members
    // are initialized in declaration order.
    Progress progress{host, &form};
    std::vector<ProgressState> seen;
    Bars() {
        form.add("Flood", prb::ControlKind::ProgressBar);
        form.add("Flood2", prb::ControlKind::ProgressBar);
        progress.setObserver([this](const ProgressState& s) { seen.push_back(s); });
    }
};

}  // namespace

TEST(Progress, StepsShowRoundedPercentagesOnBothBars) {
    struct Case { std::int32_t total; std::vector<int> shown; };
    // Each case lists the percentage expected after each step in turn. Non-positive totals show 0,
    // and steps past the total keep counting, so the fourth step of 3 shows 133.
    const Case cases[] = {
        {0, {0, 0, 0}},
        {-1, {0, 0}},
        {3, {33, 67, 100, 133}},
        {8, {12, 25, 38, 50, 62, 75, 88, 100}},
        {1, {100, 200}},
    };
    for (const auto& c : cases) {
        for (const bool second : {false, true}) {
            Bars b;
            // The same case runs once on each bar, so both bars must compute their percentages the
            // same way.
            second ? b.progress.SubFlood2Init(c.total) : b.progress.SubFloodInit(c.total);
            for (std::size_t i = 0; i < c.shown.size(); ++i) {
                second ? b.progress.SubFlood2Korak() : b.progress.SubFloodKorak();
                const auto& s = b.progress.state();
                EXPECT_EQ(second ? s.percent2 : s.percent, c.shown[i]) << c.total << " step " << i + 1;
                EXPECT_EQ(b.form.value(second ? "Flood2" : "Flood"), c.shown[i]);
                EXPECT_EQ(second ? s.done2 : s.done, static_cast<std::int32_t>(i + 1));
                // The other bar is untouched.
                EXPECT_EQ(second ? s.percent : s.percent2, 0);
            }
        }
    }
}

TEST(Progress, InitStartsTheBarAfreshAndEveryOperationLetsTheWindowRepaint) {
    Bars b;
    b.progress.SubFloodInit(4);
    b.progress.SubFloodKorak();
    b.progress.SubFlood2Init(2);
    b.progress.SubFlood2Korak();
    b.progress.SubFlood2Korak();
    EXPECT_EQ(b.form.value("Flood"), 25);
    EXPECT_EQ(b.form.value("Flood2"), 100);
    b.progress.SubFlood2Init(10);
    EXPECT_EQ(b.form.value("Flood2"), 0);
    EXPECT_EQ(b.progress.state().done2, 0);
    EXPECT_EQ(b.progress.state().total2, 10);
    EXPECT_EQ(b.form.value("Flood"), 25);

    // Six operations ran (three inits, three steps), and each one processed events once and
    // notified the observer once.
    EXPECT_EQ(b.host.eventsProcessed, 6);
    ASSERT_EQ(b.seen.size(), 6u);
    EXPECT_EQ(b.seen[0].total, 4);
    EXPECT_EQ(b.seen[1].percent, 25);
    // seen[3] is the first Flood2 step after Init(2), so it shows 1/2 = 50.
    EXPECT_EQ(b.seen[3].percent2, 50);
    EXPECT_EQ(b.seen[4].percent2, 100);
    EXPECT_EQ(b.seen[5].percent2, 0);
}

TEST(Progress, WorksWithoutAFormOrWithoutTheBarsOnIt) {
    RecordingHost host;
    Progress bare(host);
    bare.SubFloodInit(2);
    bare.SubFloodKorak();
    EXPECT_EQ(bare.state().percent, 50);
    Form other("frmOther");
    Progress onOther(host, &other);
    onOther.SubFlood2Init(2);
    onOther.SubFlood2Korak();
    EXPECT_EQ(onOther.state().percent2, 50);
    // Two operations on each Progress, and each one processes events even when there is no control
    // to update.
    EXPECT_EQ(host.eventsProcessed, 4);
}

TEST(Progress, PercentageRoundsHalfToEvenAndStaysWithinSixteenBits) {
    struct Case { std::int32_t done, total; int expected; };
    // Halves go to the even neighbour: 1/8 is 12.5 and gives 12, 3/8 is 37.5 and gives 38, and
    // 1/40 is 2.5 and gives 2. 400/1 would be 40000, so it stops at 32767.
    const Case cases[] = {
        {1, 8, 12},   {3, 8, 38},   {5, 8, 62},  {1, 40, 2},  {3, 40, 8},  {7, 40, 18}, {1, 3, 33},
        {2, 3, 67},   {0, 5, 0},    {5, 0, 0},   {5, -3, 0},  {327, 1, 32700},
        {400, 1, 32767},  // more than the percentage can hold
        {std::numeric_limits<std::int32_t>::max(), 1, 32767},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Progress::percentage(c.done, c.total), c.expected) << c.done << "/" << c.total;
}

// The table bar computes a percentage only where it changes: every step
// still shows what the step's own computation gives.
TEST(Progress, EveryTableStepShowsItsOwnPercentage) {
    // The totals include non-positive ones and ones where the percentage repeats or skips between
    // steps. Each step is checked against the direct computation.
    for (const std::int32_t total : {-1, 0, 1, 2, 3, 7, 8, 40, 99, 100, 101, 333, 1000, 4099, 65543}) {
        Bars b;
        b.progress.SubFlood2Init(total);
        const std::int32_t steps = std::max(3 * total, 400);  // past the total, and past 32767 for total 1
        for (std::int32_t done = 1; done <= steps; ++done) {
            b.progress.SubFlood2Korak();
            ASSERT_EQ(b.progress.state().percent2, Progress::percentage(done, total)) << done << "/" << total;
        }
    }
    // Taken over mid-way, and started again.
    Bars b;
    ProgressState s;
    s.total2 = 8;
    s.done2 = 2;
    // setState takes over at done2 = 2 of 8, so the next step is 3/8 = 37.5, which rounds to 38.
    b.progress.setState(s);
    b.progress.SubFlood2Korak();
    EXPECT_EQ(b.progress.state().percent2, 38);
    // Init resets the counter, so one step of 3 gives 33 and does not carry on from the earlier
    // count.
    b.progress.SubFlood2Init(3);
    b.progress.SubFlood2Korak();
    EXPECT_EQ(b.progress.state().percent2, 33);
}

// A row's step asks the host for events in a way it may answer less often
// (the window does, at most every few milliseconds); a new table, the overall
// bar and the start of a run always let the window repaint.
TEST(Progress, RowStepsAskForEventsInTheirOwnWay) {
    struct RowStepHost : RecordingHost {
        int rowSteps = 0;
        void processEventsAtRowStep() override { ++rowSteps; }
    } host;
    Progress progress{host};
    progress.SubFloodInit(2);
    progress.SubFloodKorak();
    progress.SubFlood2Init(5, "tblX");
    for (int i = 0; i < 5; ++i) progress.SubFlood2Korak();
    // The overall bar's init and step and the table init use the regular event processing. The
    // five row steps go through processEventsAtRowStep.
    EXPECT_EQ(host.eventsProcessed, 3);
    EXPECT_EQ(host.rowSteps, 5);
}

TEST(Progress, AStepPastTheLargestCounterRaisesOverflow) {
    Bars b;
    ProgressState s;
    s.total = 10;
    // done starts one below the maximum, so the first overall step reaches it without an error.
    s.done = std::numeric_limits<std::int32_t>::max() - 1;
    s.total2 = 10;
    s.done2 = std::numeric_limits<std::int32_t>::max();
    b.progress.setState(s);
    EXPECT_NO_THROW(b.progress.SubFloodKorak());
    EXPECT_EQ(b.progress.state().done, std::numeric_limits<std::int32_t>::max());
    for (const bool second : {false, true}) {
        try {
            second ? b.progress.SubFlood2Korak() : b.progress.SubFloodKorak();
            ADD_FAILURE() << "no overflow";
        } catch (const prb::RuntimeError& e) {
            EXPECT_EQ(e.number(), prb::errnum::Overflow);
        }
    }
    // After the failed steps, both counters stay at the maximum.
    EXPECT_EQ(b.progress.state().done, std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(b.progress.state().done2, std::numeric_limits<std::int32_t>::max());
}
