// The main window's choices that need a person but no toolkit: picking a
// database file for the source or destination box, and the lookup list of
// partners and users (its query, its re-sorting by heading, its opening).
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "db/connections.h"
#include "platform/db/provider.h"
#include "platform/form.h"
#include "platform/host.h"
#include "platform/value.h"

namespace prb {

// ---- Database choice (the "..." buttons beside the database boxes) ----

// The open dialog of a database box: the title is the box's label caption,
// the dialog starts in the program folder and offers database files.
FileDialogRequest databaseDialogRequest(const std::string& title, const std::filesystem::path& programDir);

// The text a chosen file puts into a database box: the path itself, or for a
// path holding ".mdf" (exact letter case) "SQLNCLI;SQL Server Name;" and the
// file's name cut before its first ".mdf", for the user to fill in the server.
std::string databaseTextForChosenFile(const std::string& path);

// SubOdaberiBazu: asks the host for a file and writes the box; a cancelled
// dialog changes nothing. Returns true when the box was written.
bool SubOdaberiBazu(Host& host, Control& box, const std::string& title, const std::filesystem::path& programDir);

// ---- Lookup list (frmSifarnik) ----

// What the caller sets before showing the list.
struct LookupRequest {
    std::string PubKey;      // list kind: "Partneri" or "Korisnici" (captions)
    std::string PubCaption;  // window caption before translation
    std::string PubSQL;      // "SELECT code, name FROM ..." without a sort clause
    std::string PubOrderBy;  // "column", "column ASC", "column DESC" or ""
};

LookupRequest partnerLookup();
LookupRequest userLookup();

// PubSQL with " ORDER BY " + orderBy when orderBy is not empty.
std::string lookupQuery(const std::string& sql, const std::string& orderBy);

// The sort after a click on heading `column` (0-based): the column's name from
// the select list (trimmed, cut at its first space) and the direction opposite
// to the current one ("ASC" when orderBy ends in "DESC", otherwise "DESC").
// A column the select list does not have leaves the sort as it is.
std::string lookupOrderByAfterHeadingClick(const std::string& sql, const std::string& orderBy, int column);

// SubUcitajListu: the rows of the list query on cn, forward-only and
// read-only, one vector per record with one value per select-list item.
std::vector<std::vector<Value>> SubUcitajListu(db::Connection& cn, const std::string& sql,
                                               const std::string& orderBy);

// Shows the list over an open connection and returns the chosen code, ""
// when nothing was chosen.
using LookupChooser = std::function<std::string(db::Connection& cn, const LookupRequest& request)>;

// SubOdaberiSifru: opens the database that databaseText names with the
// transfer password, lets chooser pick a code and writes it into box when one
// was chosen. A database that does not open shows no list and leaves the box
// as it was. Returns true when the box was written.
bool SubOdaberiSifru(const LookupRequest& request, const std::string& databaseText, Control& box, Host& host,
                     const ProgramSettings& settings, const LookupChooser& chooser);

}  // namespace prb
