// One catalog row's turn in a run: the row's cells as transfer arguments, and
// the table's transaction. The transfer button and whoever else runs the
// catalog (tests, tools) go through the same two pieces.
#pragma once

#include <string>

#include "db/grid_array.h"
#include "engine/transfer/table_transfer.h"
#include "engine/transfer/transfer_env.h"
#include "platform/db/provider.h"

namespace prb {

// "(" + text + ")" for a non-empty text, "" otherwise.
std::string FunUZagrade(const std::string& text);

// Arguments of catalog row `row` on the two connections, from its cells as
// they are now: Where in parentheses (FunUZagrade), Preskoci when the row is
// not ticked (Ide), SamoJednom always.
TableArgs argsOfCatalogRow(const XArray& XDB, int row, db::Connection* source, db::Connection* destination);

// A ticked table lands whole or not at all: a transaction on each connection
// (destination, then source) around the transfer of the table and everything
// it pulls in. True: both committed, in the same order. False: the transfer
// failed and both are rolled back. An error is passed on after both are rolled
// back.
bool transferOneTable(TableArgs args, TransferEnv& env, db::Connection& source, db::Connection& destination);

// A ticked table that one database or both lack is passed over without a
// word and counts as transferred; the summaries say so, in these words.
enum class MissingTable { None, InSource, InDestination, InBoth };

// Which side lacks `table`, asked of each database's catalog.
MissingTable whichSideLacks(db::Connection& source, db::Connection& destination, const std::string& table);

// "not in the source database" / "nema je u izvornoj bazi", and so on; empty
// for None.
std::string missingTableText(MissingTable missing, bool english);

// Rolls back an open transaction; an error doing so is swallowed (the
// connection is being released, or its table has already failed).
void rollbackQuietly(db::Connection* cn);

}  // namespace prb
