// The per-table transfer: copies one table from the source into the destination
// as one catalog row prescribes, applying the table rules at their steps.
#pragma once

#include <string>
#include <vector>

#include "engine/transfer/transfer_env.h"
#include "platform/db/provider.h"

namespace prb {

// The seventeen arguments. The transfer rewrites some of them, so it takes its
// own copy; callers keep theirs.
struct TableArgs {
    db::Connection* source = nullptr;
    db::Connection* destination = nullptr;
    bool Progress = false;
    std::string Tablica;
    bool Delete = false;
    bool Update = false;
    bool AddNew = false;
    std::string Where;
    std::string KeyFields;
    std::string KeyTypes;
    std::string Fields;
    std::string Types;
    std::string Values;
    std::string FieldsNo;
    std::string WhereDel;
    bool Preskoci = false;
    bool SamoJednom = false;
    // Values bound to the "?" of Where and WhereDel, in order. Rules that build
    // a condition from a row's value pass the value here, never in the text;
    // logs, error blocks and the once-per-run key show the values in place.
    std::vector<Value> WhereParams;
    std::vector<Value> WhereDelParams;
};

// True when the table was handled or passed over; False after a failure
// (the message has been shown and the error block logged).
// It never commits or rolls back: the run wraps each top-level call in a
// transaction on both connections.
bool FunPrebaciTablicu(TableArgs args, TransferEnv& env);

// Probes, asked of the database's catalog (Connection::hasTable, hasColumn),
// never by a statement that may fail. False when the table or column is not
// there; a catalog that cannot answer raises its error (the table fails
// instead of being passed over as missing).
bool FunPostojiTablica(db::Connection& cn, const std::string& table);
bool FunPostojiKolona(db::Connection& cn, const std::string& table, const std::string& column);
// Exact, case-sensitive scan of the recordset's field names.
bool FunPostojiPolje(const db::Recordset& rs, const std::string& name);

// Writes one value into the current row of the destination recordset: in
// interactive use a field the destination lacks is left out; in a run mode it
// raises. Logs the field when chkFile is ticked.
void SubUpisiPolje(db::Recordset& rs, const std::string& name, const Value& value, TransferEnv& env);

}  // namespace prb
