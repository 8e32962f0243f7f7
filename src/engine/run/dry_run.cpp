/*
 * Builds a dry run's report from the app's last table results. The report starts with a heading,
 * then has one line per table in lastTables order. Each line is chosen by state, then by missing
 * side, then by the would-change counts. The other three functions all reuse these lines, as row
 * tooltips, a status line, or one joined text.
 */
#include "engine/run/dry_run.h"

#include "i18n/captions.h"
#include "platform/text.h"

namespace prb {

std::vector<std::string> dryRunSummaryLines(const TransferApp& app, int language) {
    const std::vector<TableRunResult>& tables = app.lastTables();
    const bool en = language == kLanguageEnglish;
    std::vector<std::string> lines;
    lines.push_back(en ? "Dry run: nothing was changed in either database." : "Probni prijenos: ništa nije promijenjeno ni u jednoj bazi.");
    for (std::size_t place = 0; place < tables.size(); ++place) {
        const TableRunResult& t = tables[place];
        const TableCounts& c = t.counts;
        std::string line = t.table + ": ";
        // Failed and NotReached are checked before the missing side, so a failed table reports its
        // failure first.
        if (t.state == TableRunResult::State::Failed) {
            line += en ? "skipped: the table failed (details in KLOP_ErrLog)"
                       : "preskočena: tablica nije prošla (pojedinosti u KLOP_ErrLog)";
        } else if (t.state == TableRunResult::State::NotReached) {
            line += en ? "skipped: the run stopped at an earlier table" : "preskočena: prijenos je stao na ranijoj tablici";
        } else if (t.missing != MissingTable::None) {
            line += (en ? "skipped: " : "preskočena: ") + missingTableText(t.missing, en);
        } else {
            // Example: added 3, updated 0, deleted 1, read 10 gives "would add 3, would update 0,
            // would delete 1 (read 10)".
            const auto n = [](long v) { return std::to_string(v); };
            line += en ? "would add " + n(c.added) + ", would update " + n(c.updated) + ", would delete " + n(c.deleted) +
                             " (read " + n(c.read) + ")"
                       : "dodalo bi se " + n(c.added) + ", ažuriralo " + n(c.updated) + ", obrisalo " + n(c.deleted) +
                             " (pročitano " + n(c.read) + ")";
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

std::vector<RowOutcome> dryRunRowOutcomes(const TransferApp& app, int language) {
    const std::vector<std::string> lines = dryRunSummaryLines(app, language);
    std::vector<RowOutcome> out;
    const auto& tables = app.lastTables();
    // lines[0] is the heading, so the table at place takes lines[place + 1]; the second bound
    // keeps that index inside lines.
    for (std::size_t place = 0; place < tables.size() && place + 1 < lines.size(); ++place)
        out.push_back({tables[place].row, RowMark::None, lines[place + 1]});
    return out;
}

std::string dryRunStatusText(const TransferApp& app, int language) {
    // Only a succeeded run shows the heading; any other outcome gets the fixed unfinished text.
    if (app.lastOutcome() == RunOutcome::Succeeded) return dryRunSummaryLines(app, language).front();
    return language == kLanguageEnglish ? "The dry run did not finish; nothing was changed."
                                        : "Probni prijenos nije dovršen; ništa nije promijenjeno.";
}

std::string dryRunSummaryText(const TransferApp& app, int language) {
    std::string text;
    for (const std::string& line : dryRunSummaryLines(app, language)) {
        // The separator goes only between lines, so the text ends without CR LF.
        if (!text.empty()) text += kCrLf;
        text += line;
    }
    return text;
}

}  // namespace prb
