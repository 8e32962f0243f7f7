// What the window shows a person about the last run, beside the described
// columns: each ticked table's outcome (a colour and a tooltip on its row) and
// one status line under the grid, in the window's language.
#pragma once

#include <string>
#include <vector>

#include "engine/window/transfer_app.h"

namespace prb {

enum class RowMark { None, Transferred, Failed, Skipped };

struct RowOutcome {
    int row = 0;
    RowMark mark = RowMark::None;
    std::string tooltip;
};

// One entry per table of the run's list (ticked rows), in catalog order.
std::vector<RowOutcome> rowOutcomes(const std::vector<TableRunResult>& tables, int language);

// The status line after a run: how many tables were transferred, which one
// failed, how many were not reached, or why nothing was transferred. Empty
// before the first run and for the settings buttons.
std::string runStatusText(RunOutcome outcome, const std::vector<TableRunResult>& tables, int language);

// The status line during a run: the table being transferred and its place
// among the ticked tables.
std::string runningStatusText(const std::string& table, int place, int count, int language);

}  // namespace prb
