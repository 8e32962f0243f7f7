/*
 * Turns the per-table results of the last run into row marks with tooltips and into status lines,
 * in English or Croatian. rowOutcomes maps each result's state to a colour mark and a text built
 * from its counts. runStatusText first tallies transferred, failed and not-reached tables. It then
 * picks the wording by the run's outcome. runningStatusText words the table in progress and its
 * place during a run.
 */
#include "engine/run/run_summary.h"

#include "i18n/captions.h"

namespace prb {

namespace {

std::string n(long value) { return std::to_string(value); }

bool english(int language) { return language == kLanguageEnglish; }

}  // namespace

std::vector<RowOutcome> rowOutcomes(const std::vector<TableRunResult>& tables, int language) {
    const bool en = english(language);
    std::vector<RowOutcome> out;
    out.reserve(tables.size());
    for (const TableRunResult& t : tables) {
        RowOutcome o;
        o.row = t.row;
        const TableCounts& c = t.counts;
        switch (t.state) {
            case TableRunResult::State::Transferred:
                o.mark = RowMark::Transferred;
                // Written is whatever counts.written() returns; added, updated and deleted are
                // printed as stored.
                o.tooltip = en ? "Transferred: read " + n(c.read) + ", written " + n(c.written()) + " (added " +
                                     n(c.added) + ", updated " + n(c.updated) + "), deleted " + n(c.deleted)
                               : "Prebačeno: pročitano " + n(c.read) + ", zapisano " + n(c.written()) + " (dodano " +
                                     n(c.added) + ", ažurirano " + n(c.updated) + "), obrisano " + n(c.deleted);
                break;
            case TableRunResult::State::Failed:
                o.mark = RowMark::Failed;
                o.tooltip = en ? "Failed: the table's changes were undone (details in KLOP_ErrLog)"
                               : "Nije prebačeno: promjene tablice su poništene (pojedinosti u KLOP_ErrLog)";
                break;
            case TableRunResult::State::NotReached:
                // NotReached maps to the Skipped mark, not to Failed.
                o.mark = RowMark::Skipped;
                o.tooltip = en ? "Skipped: the run stopped at an earlier table"
                               : "Preskočeno: prijenos je stao na ranijoj tablici";
                break;
        }
        out.push_back(std::move(o));
    }
    return out;
}

std::string runStatusText(RunOutcome outcome, const std::vector<TableRunResult>& tables, int language) {
    const bool en = english(language);
    // Written and deleted rows are summed only over transferred tables.
    long transferred = 0, notReached = 0, written = 0, deleted = 0;
    std::string failed;
    for (const TableRunResult& t : tables) {
        if (t.state == TableRunResult::State::Transferred) {
            ++transferred;
            written += t.counts.written();
            deleted += t.counts.deleted;
        } else if (t.state == TableRunResult::State::Failed) {
            // With several failed tables, the last one in list order is named.
            failed = t.table;
        } else {
            // Every state other than Transferred or Failed counts as not reached.
            ++notReached;
        }
    }
    switch (outcome) {
        case RunOutcome::NotRun:
        case RunOutcome::Discarded:
        // These outcomes give an empty status line.
        case RunOutcome::Accepted: return {};
        case RunOutcome::Succeeded:
            return en ? "Tables transferred: " + n(transferred) + " (rows written " + n(written) + ", deleted " +
                            n(deleted) + ")."
                      : "Prebačeno tablica: " + n(transferred) + " (zapisano redaka " + n(written) + ", obrisano " +
                            n(deleted) + ").";
        case RunOutcome::Stopped:
            return en ? "Nothing transferred: the check of the databases or the user stopped the run."
                      : "Ništa nije prebačeno: prijenos je zaustavila provjera baza ili korisnika.";
        case RunOutcome::Failed:
            // No failed table and an empty list mean the run ended before any table began.
            if (failed.empty() && tables.empty())
                return en ? "Nothing transferred: the run failed before its first table."
                          : "Ništa nije prebačeno: prijenos je prekinut prije prve tablice.";
            // Example: two transferred, failure at T, three left gives "Run stopped at T: 2
            // transferred, 3 not reached."; " at T" is dropped when no table failed.
            return en ? "Run stopped" + (failed.empty() ? std::string() : " at " + failed) + ": " + n(transferred) +
                            " transferred, " + n(notReached) + " not reached."
                      : "Prijenos prekinut" + (failed.empty() ? std::string() : " na tablici " + failed) + ": " +
                            "prebačeno " + n(transferred) + ", nije došlo na red " + n(notReached) + ".";
    }
    return {};
}

// Place and count are printed as given, so 2 and 5 give "Transferring T (2 of 5)".
std::string runningStatusText(const std::string& table, int place, int count, int language) {
    return english(language) ? "Transferring " + table + " (" + std::to_string(place) + " of " +
                                   std::to_string(count) + ")"
                             : "Prebacuje se " + table + " (" + std::to_string(place) + " od " +
                                   std::to_string(count) + ")";
}

}  // namespace prb
