// Row counts of one catalog row's transfer, for the run's summary. The run
// wraps its two connections so the counts come from what the databases were
// actually asked to do, not from the engine's own bookkeeping.
#pragma once

#include <memory>
#include <string>

#include "platform/db/provider.h"

namespace prb {

struct TableCounts {
    long read = 0;     // source rows visited by the table reads ("SELECT * FROM ...")
    long added = 0;    // destination rows added
    long updated = 0;  // destination rows overwritten
    long deleted = 0;  // destination rows removed by DELETE statements
    long written() const { return added + updated; }
};

// Where a counting connection adds its counts; the run points it at the
// current row's counts (nullptr: count nothing).
struct CountTarget {
    TableCounts* current = nullptr;
};

enum class CountRole { Source, Destination };

// A connection that forwards everything to inner and counts, by role, the
// rows read (source) or written and deleted (destination).
std::unique_ptr<db::Connection> makeCountingConnection(db::Connection& inner, CountRole role, CountTarget& target);

}  // namespace prb
