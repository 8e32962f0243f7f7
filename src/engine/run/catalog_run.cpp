/*
 * Turns one catalog row into transfer arguments, runs that table inside a transaction on each
 * connection, and words which database lacks a table. argsOfCatalogRow reads the row's cells as
 * they stand, and transferOneTable then wraps FunPrebaciTablicu with begin, commit or rollback.
 * rollbackQuietly is the shared undo step for both the failure and the error path. whichSideLacks
 * classifies a table's absence, and missingTableText turns that class into English or Croatian
 * text.
 */
#include "engine/run/catalog_run.h"

#include <exception>
#include <utility>

#include "db/values.h"
#include "engine/run/catalog.h"

namespace prb {

// "A = 1" becomes "(A = 1)"; an empty condition stays empty, so no bare "()" reaches the
// statement.
std::string FunUZagrade(const std::string& text) { return text.empty() ? std::string() : "(" + text + ")"; }

TableArgs argsOfCatalogRow(const XArray& XDB, int row, db::Connection* source, db::Connection* destination) {
    TableArgs args;
    args.source = source;
    args.destination = destination;
    args.Progress = FunUBool(XDB.at(row, colProgress), false);
    args.Delete = FunUBool(XDB.at(row, colDelete), false);
    args.Update = FunUBool(XDB.at(row, colUpdate), false);
    args.AddNew = FunUBool(XDB.at(row, colAddNew), false);
    args.Tablica = FunUTekst(XDB.at(row, colTablica));
    args.Where = FunUZagrade(FunUTekst(XDB.at(row, colWhere)));
    args.KeyFields = FunUTekst(XDB.at(row, colKeyFields));
    args.KeyTypes = FunUTekst(XDB.at(row, colKeyTypes));
    args.Fields = FunUTekst(XDB.at(row, colFields));
    args.Types = FunUTekst(XDB.at(row, colTypes));
    args.Values = FunUTekst(XDB.at(row, colValues));
    args.FieldsNo = FunUTekst(XDB.at(row, colFieldsNo));
    args.WhereDel = FunUTekst(XDB.at(row, colWhereDel));
    // An unticked row still yields full arguments; only Preskoci marks it to be passed over.
    args.Preskoci = !FunUBool(XDB.at(row, colIde), false);
    args.SamoJednom = true;
    return args;
}

bool transferOneTable(TableArgs args, TransferEnv& env, db::Connection& source, db::Connection& destination) {
    bool ok = false;
    try {
        // Destination is opened first and committed first, so both connections follow one fixed
        // order.
        destination.beginTransaction();
        source.beginTransaction();
        ok = FunPrebaciTablicu(std::move(args), env);
        if (ok) {
            destination.commit();
            source.commit();
        }
    } catch (...) {
        // On an error both sides are undone before it is rethrown, so the caller never sees a
        // half-open transaction.
        rollbackQuietly(&destination);
        rollbackQuietly(&source);
        throw;
    }
    // A false result means nothing was committed, so both transactions are undone here.
    if (!ok) {
        rollbackQuietly(&destination);
        rollbackQuietly(&source);
    }
    return ok;
}

void rollbackQuietly(db::Connection* cn) {
    if (!cn) return;
    try {
        // Checking inTransaction lets this run on a connection that was never begun or is already
        // closed.
        if (cn->inTransaction()) cn->rollback();
    } catch (const std::exception&) {
        // The connection is being released or its table has failed; the open
        // transaction ends with it.
    }
}

MissingTable whichSideLacks(db::Connection& source, db::Connection& destination, const std::string& table) {
    const bool inSource = FunPostojiTablica(source, table);
    const bool inDestination = FunPostojiTablica(destination, table);
    // Example: present only in the source gives InDestination, naming the side that lacks it.
    return inSource && inDestination ? MissingTable::None
           : inSource                ? MissingTable::InDestination
           : inDestination           ? MissingTable::InSource
                                     : MissingTable::InBoth;
}

std::string missingTableText(MissingTable missing, bool english) {
    switch (missing) {
        case MissingTable::InSource: return english ? "not in the source database" : "nema je u izvornoj bazi";
        case MissingTable::InDestination:
            return english ? "not in the destination database" : "nema je u odredišnoj bazi";
        case MissingTable::InBoth: return english ? "in neither database" : "nema je ni u jednoj bazi";
        // None falls through to the empty string.
        case MissingTable::None: break;
    }
    return {};
}

}  // namespace prb
