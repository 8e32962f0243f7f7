// Action scripts of the run modes: small texts that set cells of the table
// catalog (XDB lines) and controls of the window (CONTROL lines), read from the
// host's tblZasDwn rows or from a settings file, and the differences of the
// window since a snapshot written back in the same language.
//
// Script lines are separated by CR LF and split into fields at "::", each
// field trimmed of spaces:
//   XDB :: keys :: column :: value    keys: "" for every row, else key values separated by ","
//   CONTROL :: name :: value
// Command words are case-sensitive; any other line is a comment.
//
// W is the window model, A its catalog array and G the catalog grid's column
// set (W.gridColumns for the main window); the column index of A is the index
// of G's column. P carries the run mode and the snapshots. Refreshing the grid
// is the window's own business; "let the window repaint" is host.processEvents().
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "db/grid_array.h"
#include "platform/db/provider.h"
#include "platform/errors.h"
#include "platform/form.h"
#include "platform/host.h"
#include "startup/startup_params.h"

namespace prb {

// Runs the tblZasDwn scripts of one action type from one database: rows whose
// Firma and FirmaZ are Null, empty or equal to the start-up codes, general
// rows first. Skipped when there is no run mode, or the connection is absent,
// never given a connection text, or not open. Query failures reach the caller.
void SubAkcijeIzBaze(Form& W, XArray& A, const std::vector<GridColumn>& G, StartupParams& P, Host& host,
                     db::Connection* cn, const std::string& tip);

// Applies an action file in blocks cut at CR LF "[NEW]" CR LF (any letter
// case): every block but the last, then the snapshot (SubSpremiStanje), then
// the last block. Nothing happens without a run mode or without the file; an
// empty file applies nothing and takes no snapshot. True when the snapshot
// was taken.
bool SubAkcijeIzDatoteke(Form& W, XArray& A, const std::vector<GridColumn>& G, StartupParams& P, Host& host,
                         const std::filesystem::path& path);

// Executes script lines in order. A line with fewer fields than its command
// needs is skipped; so is a CONTROL value the control cannot take (a check box
// takes 0, 1 or 2, an option button a Boolean text).
void SubIzvrsiAkcije(Form& W, XArray& A, const std::vector<GridColumn>& G, const StartupParams& P,
                     const std::vector<std::string>& lines);

// One XDB command: value (as text) into the column whose data-field name is
// column, in the first row whose key cell (column FunKljucnaKolona) equals
// each key, or in every row when keys is empty. Keys are not trimmed. A column
// the grid does not have, or keys in a mode without a key column, change nothing.
void SubPostaviXDB(XArray& A, const std::vector<GridColumn>& G, const StartupParams& P, const std::string& keys,
                   const std::string& column, const std::string& value);

// GridSnapshot := a copy of A; ControlSnapshot := (name, value) of every text
// box (its text), check box and option button (its value), in collection order.
void SubSpremiStanje(const Form& W, const XArray& A, StartupParams& P);

// A setting the script language cannot carry: a value holding "::" or a line
// break would be read back as other fields or other lines. what names the
// control, or the table and column.
class UnwritableSetting : public RuntimeError {
public:
    explicit UnwritableSetting(const std::string& what);
};

// What SubSpremiAkcije could not write: catalog changes in rows that no line
// can name (no key column in the run mode, or an empty key), as
// "table: column" texts in catalog order.
struct SavedActions {
    std::vector<std::string> unkeyedChanges;
};

// Writes the differences from the snapshots to path as a script (CONTROL
// lines, then XDB lines keyed by the row's key cell); the text ends with one
// CR LF. The file is replaced whole (written beside it, then renamed). Cells
// that are Null on either side are never reported; check-box columns compare
// as Booleans. A value or key holding "::" or a line break raises
// UnwritableSetting before anything is written, so the earlier file stays.
// With write false nothing is written: what would be written is checked
// (UnwritableSetting) and what could not be kept is returned, to be asked first.
SavedActions SubSpremiAkcije(const Form& W, const XArray& A, const std::vector<GridColumn>& G,
                             const StartupParams& P, const std::filesystem::path& path, bool write = true);

// Every row of A gets values[j] in the column named by the j-th item of the
// comma list names (names the grid does not have are passed over). Nothing
// happens without a run mode.
void SubPostaviKolone(XArray& A, const std::vector<GridColumn>& G, const StartupParams& P, Host& host,
                      const std::string& names, const std::vector<Value>& values);

// Text split at every occurrence of separator (an empty text gives one empty item).
std::vector<std::string> splitText(const std::string& text, const std::string& separator);

// An action file's text cut into blocks at CR LF "[NEW]" CR LF, matched
// without regard to letter case; an empty text gives no block.
std::vector<std::string> splitActionBlocks(const std::string& text);

}  // namespace prb
