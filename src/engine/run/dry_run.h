// What a dry run would have changed, table by table, in the window's language:
// the terminal prints it and the window shows it after the run.
#pragma once

#include <string>
#include <vector>

#include "engine/run/run_summary.h"
#include "engine/window/transfer_app.h"

namespace prb {

// The first line says that nothing was changed; then one line per ticked
// table: would add, would update, would delete, or skipped and why (missing on
// one side, failed, not reached).
std::vector<std::string> dryRunSummaryLines(const TransferApp& app, int language);

// The same lines joined by CR LF, for a message box.
std::string dryRunSummaryText(const TransferApp& app, int language);

// After a dry run the window's rows carry no colour of a transfer: each
// ticked row's tooltip is its line of the summary.
std::vector<RowOutcome> dryRunRowOutcomes(const TransferApp& app, int language);

// The status line under the grid after a dry run.
std::string dryRunStatusText(const TransferApp& app, int language);

// The first line of a dry run's transfer log.
inline constexpr const char* kDryRunLogHeading = "PROBNI PRIJENOS (dry run): nista nije zapisano u baze";

}  // namespace prb
