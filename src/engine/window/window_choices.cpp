/*
 * Turns the main window's database and lookup choices into plain values. A chosen file becomes the
 * database box's text through databaseDialogRequest and databaseTextForChosenFile. A lookup's
 * query and sort are built from LookupRequest strings, and SubUcitajListu reads its rows.
 * SubOdaberiSifru opens a connection, hands it to the chooser and releases it before writing the
 * box. Both choosers write the box only when the host or chooser returns a non-empty string.
 */
#include "engine/window/window_choices.h"

#include <memory>
#include <utility>

#include "db/sql_helpers.h"
#include "db/sql_trace.h"
#include "db/values.h"
#include "platform/text.h"

namespace prb {

namespace {

// Every separator starts a new item and none is dropped: n separators give n+1 items, "a,,b" gives
// "a", "" and "b", and an empty text gives one empty item.
std::vector<std::string> splitAt(const std::string& text, char separator) {
    std::vector<std::string> items;
    std::size_t start = 0;
    for (;;) {
        const auto pos = text.find(separator, start);
        items.push_back(text.substr(start, pos == std::string::npos ? std::string::npos : pos - start));
        if (pos == std::string::npos) break;
        start = pos + 1;
    }
    return items;
}

}  // namespace

FileDialogRequest databaseDialogRequest(const std::string& title, const std::filesystem::path& programDir) {
    return {title, programDir, title + " (*.mdb;*.mdf)|*.mdb;*.mdf"};
}

std::string databaseTextForChosenFile(const std::string& path) {
    // The mark is searched anywhere in the path with exact case: "/db/Firma.mdf" gives the name
    // "Firma.mdf", cut to "Firma", and the text "SQLNCLI;SQL Server Name;Firma".
    if (path.find(".mdf") == std::string::npos) return path;
    std::string name = std::filesystem::path(path).filename().string();
    // A folder named "x.mdf" holds the mark but the file name may not.
    const auto cut = name.find(".mdf");
    if (cut != std::string::npos) name.resize(cut);
    return "SQLNCLI;SQL Server Name;" + name;
}

bool SubOdaberiBazu(Host& host, Control& box, const std::string& title, const std::filesystem::path& programDir) {
    const std::string chosen = host.chooseOpenFile(databaseDialogRequest(title, programDir));
    // An empty answer counts as a cancelled dialog, so the box keeps its text.
    if (chosen.empty()) return false;
    box.text = databaseTextForChosenFile(chosen);
    return true;
}

LookupRequest partnerLookup() {
    return {"Partneri", "Partneri", "SELECT IDPartner, Naziv FROM tblPartner", "IDPartner"};
}

LookupRequest userLookup() {
    return {"Korisnici", "Korisnici",
            "SELECT IDKorisnik, strUserName + '  [' + Ime + ' ' + Prezime + ']' FROM tblKorisnik", "IDKorisnik"};
}

std::string lookupQuery(const std::string& sql, const std::string& orderBy) {
    return orderBy.empty() ? sql : sql + " ORDER BY " + orderBy;
}

std::string lookupOrderByAfterHeadingClick(const std::string& sql, const std::string& orderBy, int column) {
    // Only an exact trailing "DESC" turns into ascending; "", "Naziv" and "Naziv ASC" all give
    // "DESC".
    const std::string direction =
        orderBy.size() >= 4 && orderBy.compare(orderBy.size() - 4, 4, "DESC") == 0 ? "ASC" : "DESC";
    // Without "SELECT " the whole query is split. Example: "SELECT IDPartner, Naziv FROM
    // tblPartner" with column 1 gives the item " Naziv FROM tblPartner", which is trimmed and cut
    // to "Naziv"; with an empty orderBy the result is "Naziv DESC".
    const auto select = sql.find("SELECT ");
    const std::string list = select == std::string::npos ? sql : sql.substr(select + 7);
    const auto items = splitAt(list, ',');
    if (column < 0 || static_cast<std::size_t>(column) >= items.size()) return orderBy;
    std::string name(trim(items[static_cast<std::size_t>(column)], kSpaces));  // spaces only
    // The last item runs on into the FROM part, an expression into its operators.
    const auto space = name.find(' ');
    if (space != std::string::npos) name.resize(space);
    return name + " " + direction;
}

std::vector<std::vector<Value>> SubUcitajListu(db::Connection& cn, const std::string& sql,
                                               const std::string& orderBy) {
    auto rs = cn.openRecordset(FunPripremiSQL(lookupQuery(sql, orderBy), cn), db::CursorType::ForwardOnly,
                               db::LockType::ReadOnly);
    std::vector<std::vector<Value>> rows;
    // getRows is called only when the first read found a record, so an empty result gives an empty
    // vector.
    if (!rs->eof()) rows = rs->getRows();
    rs->close();
    return rows;
}

bool SubOdaberiSifru(const LookupRequest& request, const std::string& databaseText, Control& box, Host& host,
                     const ProgramSettings& settings, const LookupChooser& chooser) {
    std::unique_ptr<db::Connection> cn;
    if (!FunOtvoriBazu(cn, databaseText, settings.transferPassword, host, settings)) return false;
    traceConnection(cn, "lookup");
    const std::string chosen = chooser(*cn, request);
    // The connection is released before the box is written, whether or not a code was chosen.
    cn.reset();
    if (chosen.empty()) return false;
    box.text = chosen;
    return true;
}

}  // namespace prb
