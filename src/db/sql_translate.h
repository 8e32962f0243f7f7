// Rewriting of statements from the Jet dialect, in which all SQL of the
// program is written, into the SQL Server dialect.
#pragma once

#include <string>

namespace prb {

// Rewrites a Jet statement for SQL Server by fourteen fixed textual rules
// (True/False, CHR, &, DELETE *, ISNULL, IIF, ROUND, CSTR, INT/CINT, TRIM).
// It does not parse SQL: patterns are found without regard to letter case,
// also inside longer names (True and False only as whole words), but never
// inside a quoted literal ('...' or "..."), whose parentheses and commas do
// not count either. Input and output are UTF-8;
// positions count UTF-16 units and are held in 16 bits, so a text longer than
// 32767 units, a call whose parenthesis scan would pass position 32767, or an
// unclosed call standing at the very end (e.g. a text ending in "ISNULL(")
// raises RuntimeError Overflow. Invalid UTF-8 bytes come out as U+FFFD.
std::string FunPrevediSQL(const std::string& jetSql);

}  // namespace prb
