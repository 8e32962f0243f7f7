/*
 * Applies the run modes' action scripts and writes the window's changes back as a script.
 * splitText and splitActionBlocks cut text into blocks and lines, and SubIzvrsiAkcije sends each
 * trimmed line either to SubPostaviXDB for catalog cells or to setControls for scripted controls.
 * SubAkcijeIzBaze feeds it lines from tblZasDwn rows, and SubAkcijeIzDatoteke feeds it lines from
 * a file, taking the snapshots in P before the file's last block. SubSpremiAkcije later compares
 * the window with those snapshots and writes the differences in the encoding the file came in.
 * Throughout, a column index of A is the index of the same column in G.
 */
#include "startup/actions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>

#include "db/sql_helpers.h"
#include "db/values.h"
#include "i18n/captions.h"
#include "platform/host_text.h"
#include "platform/files.h"
#include "platform/text.h"
#include "platform/value_convert.h"
#include "startup/ini.h"

namespace prb {

namespace {

// The match on the data-field name is exact and case-sensitive. A name that appears twice resolves
// to its first column, and a name that is absent gives -1.
int columnOf(const std::vector<GridColumn>& G, const std::string& dataField) {
    for (std::size_t i = 0; i < G.size(); ++i)
        if (G[i].dataField == dataField) return static_cast<int>(i);
    return -1;
}

// A column that both the grid and the array have.
int arrayColumnOf(const XArray& A, const std::vector<GridColumn>& G, const std::string& dataField) {
    // The array may have fewer columns than the grid, so this check keeps later A.at and A.set
    // calls in range.
    const int c = columnOf(G, dataField);
    return c >= 0 && c < A.colCount() ? c : -1;
}

// Check boxes and option buttons keep their setting in value, while text boxes keep theirs in
// text.
bool holdsValue(ControlKind kind) { return kind == ControlKind::CheckBox || kind == ControlKind::OptionButton; }

// The control's setting as the snapshots keep it: a text box's text, a check
// box's 0/1/2, an option button's Boolean.
Value settingOf(const Control& c) {
    // Any other kind of control gives Empty, but the callers filter controls to these three kinds
    // first.
    switch (c.kind) {
        case ControlKind::TextBox: return Value(c.text);
        case ControlKind::CheckBox: return Value(static_cast<std::int16_t>(c.value));
        case ControlKind::OptionButton: return Value(c.value != 0);
        default: return Value();
    }
}

// A check box's value from a script: a whole number 0, 1 or 2.
std::optional<int> checkBoxValue(const std::string& text) {
    // Examples: "1" gives 1. "1.5" fails the floor test, "3" is above 2, and "abc" does not parse,
    // so each of those gives nullopt and leaves the box unchanged. isfinite rejects infinities
    // before floor is applied.
    const auto n = conv::parseNumber(text);
    if (!n || !std::isfinite(*n) || *n != std::floor(*n) || *n < 0 || *n > 2) return std::nullopt;
    return static_cast<int>(*n);
}

// An option button's value from a script: a Boolean text ("True", "False", a number).
std::optional<int> optionButtonValue(const std::string& text) {
    const Value v(text);
    // For a text such as "maybe", the two calls give true and false, so the value is refused.
    // "True" gives true under both defaults.
    const bool whenTrue = FunUBool(v, true);
    // Only a text that converts gives the same answer for both defaults.
    if (whenTrue != FunUBool(v, false)) return std::nullopt;
    return whenTrue ? 1 : 0;
}

// Every scripted control with that exact name is set, not only the first one. Controls that are
// not scripted are ignored, and a check box or option button keeps its value when the text does
// not convert.
void setControls(Form& W, const std::string& name, const std::string& value) {
    for (Control& c : W.controls()) {
        if (c.name != name || !c.scripted) continue;
        if (c.kind == ControlKind::TextBox) {
            c.text = value;
        } else if (c.kind == ControlKind::CheckBox) {
            if (auto v = checkBoxValue(value)) c.value = *v;
        } else if (c.kind == ControlKind::OptionButton) {
            if (auto v = optionButtonValue(value)) c.value = *v;
        }
    }
}

// A field of a written line must come back as one field of one line.
bool carriable(const std::string& field) {
    // On reading back, a "::" would become a field boundary in SubIzvrsiAkcije, and a CR or LF
    // would break the line.
    return field.find("::") == std::string::npos && field.find_first_of("\r\n") == std::string::npos;
}

// The CR LF goes only between lines, so the script neither begins nor ends with a separator.
void appendLine(std::string& script, const std::string& line) {
    if (!script.empty()) script += kCrLf;
    script += line;
}

}  // namespace

// n separators give n+1 items, and empty items are kept. With "," as separator, "a,,b" gives "a",
// "", "b", and "a," gives "a", "".
std::vector<std::string> splitText(const std::string& text, const std::string& separator) {
    std::vector<std::string> items;
    std::size_t start = 0;
    for (;;) {
        const auto at = text.find(separator, start);
        if (at == std::string::npos) break;
        items.push_back(text.substr(start, at - start));
        start = at + separator.size();
    }
    items.push_back(text.substr(start));
    return items;
}

std::vector<std::string> splitActionBlocks(const std::string& text) {
    // Unlike splitText, an empty text gives no block at all, which SubAkcijeIzDatoteke relies on
    // to detect an empty file.
    if (text.empty()) return {};
    // Only ASCII letters are folded, so positions in the folded copy are
    // positions in the text.
    std::string folded = text;
    for (char& ch : folded)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    // The marker is lower case because it is matched against the folded copy. "A\r\n[NEW]\r\nB"
    // gives "A" and "B", and a text ending with the marker gives a last block that is empty.
    const std::string marker = "\r\n[new]\r\n";
    std::vector<std::string> blocks;
    std::size_t start = 0;
    for (;;) {
        const auto at = folded.find(marker, start);
        if (at == std::string::npos) break;
        blocks.push_back(text.substr(start, at - start));
        start = at + marker.size();
    }
    blocks.push_back(text.substr(start));
    return blocks;
}

void SubPostaviXDB(XArray& A, const std::vector<GridColumn>& G, const StartupParams& P, const std::string& keys,
                   const std::string& column, const std::string& value) {
    // Without this column, the call changes nothing, even with keys given.
    const int col = arrayColumnOf(A, G, column);
    if (col < 0) return;
    if (keys.empty()) {
        // The value is always stored as text, whatever type the column holds.
        for (int r = 0; r < A.rowCount(); ++r) A.set(r, col, Value(value));
        return;
    }
    // Modes whose key column the catalog lacks ("Sifra") address no row.
    const int keyCol = arrayColumnOf(A, G, FunKljucnaKolona(P));
    if (keyCol < 0) return;
    // Keys are not trimmed, so "1, 2" looks up "1" and " 2". A key that is not found changes
    // nothing.
    for (const std::string& key : splitText(keys, ",")) {
        const std::int32_t row = FunNadjiRed(A, 0, keyCol, Value(key), 0, 1, 0);
        if (row >= 0) A.set(row, col, Value(value));
    }
}

void SubIzvrsiAkcije(Form& W, XArray& A, const std::vector<GridColumn>& G, const StartupParams& P,
                     const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        if (line.empty()) continue;
        // splitText always returns at least one item, so fields[0] exists. Because a value is also
        // split at "::", a value that contains it is cut short.
        std::vector<std::string> fields = splitText(line, "::");
        for (auto& f : fields) f = std::string(trim(f, kSpaces));  // script fields lose spaces only
        const std::string& command = fields[0];
        if (command == "XDB") {
            // Fields beyond the fourth are ignored, and lines with any other command word do
            // nothing.
            if (fields.size() < 4) continue;
            SubPostaviXDB(A, G, P, fields[1], fields[2], fields[3]);
        } else if (command == "CONTROL") {
            if (fields.size() < 3) continue;
            setControls(W, fields[1], fields[2]);
        }
    }
}

void SubAkcijeIzBaze(Form& W, XArray& A, const std::vector<GridColumn>& G, StartupParams& P, Host& host,
                     db::Connection* cn, const std::string& tip) {
    if (P.Podtip.empty()) return;
    if (!cn || cn->connectionString().empty() || cn->state() != 1) return;

    // The action type and the company codes are bound, so a quote in a
    // company code cannot change the query.
    const std::string sql =
        "SELECT * FROM tblZasDwn WHERE Tip = ? AND (ISNULL(Firma) OR Firma <= '' OR Firma = ?) "
        "AND (ISNULL(FirmaZ) OR FirmaZ <= '' OR FirmaZ = ?) ORDER BY Firma, FirmaZ";
    // Each row's Akcija is run as its own script in query order, so a later row overrides an
    // earlier row's setting of the same cell or control.
    auto rs = cn->openRecordset(FunPripremiSQL(sql, *cn), db::CursorType::ForwardOnly, db::LockType::ReadOnly,
                                {Value(tip), Value(P.Firma), Value(P.FirmaZ)});
    while (!rs->eof()) {
        const std::string script = FunUTekst(rs->value("Akcija"));
        SubIzvrsiAkcije(W, A, G, P, splitText(script, kCrLf));
        rs->moveNext();
    }
    rs->close();
    // The window is refreshed once, after all rows have run, rather than after each row.
    host.refreshWindow();
    host.processEvents();
}

bool SubAkcijeIzDatoteke(Form& W, XArray& A, const std::vector<GridColumn>& G, StartupParams& P, Host& host,
                         const std::filesystem::path& path) {
    if (P.Podtip.empty() || !FileExists(path.string())) return false;
    HostEncoding encoding;
    const std::vector<std::string> blocks = splitActionBlocks(FunCitajDatoteku(path, &encoding));
    // The encoding is recorded before the emptiness check, so SubSpremiAkcije writes back in it
    // even when the file was empty.
    P.ActionFileEncoding = encoding;
    // An empty file: nothing to apply and nothing to build on.
    if (blocks.empty()) return false;
    // Every block but the last is applied and the window refreshed after each. With a single block
    // this loop does not run.
    for (std::size_t i = 0; i + 1 < blocks.size(); ++i) {
        SubIzvrsiAkcije(W, A, G, P, splitText(blocks[i], kCrLf));
        host.refreshWindow();
    }
    host.processEvents();
    // The snapshot is taken before the last block is applied, so the last block's settings count
    // as changes that SubSpremiAkcije writes back. For a file without a marker, its whole content
    // is such a change.
    SubSpremiStanje(W, A, P);
    SubIzvrsiAkcije(W, A, G, P, splitText(blocks.back(), kCrLf));
    host.refreshWindow();
    host.processEvents();
    return true;
}

void SubSpremiStanje(const Form& W, const XArray& A, StartupParams& P) {
    SubKopirajNiz(A, P.GridSnapshot, true);
    // The control snapshot is reset before its rows are added. The filter below matches
    // SubSpremiAkcije's, so both walk the same controls.
    P.ControlSnapshot.redim(-1, 1);
    for (const Control& c : W.controls()) {
        if ((c.kind != ControlKind::TextBox && !holdsValue(c.kind)) || !c.scripted) continue;
        std::int32_t row = -1;
        SubDodajRed(P.ControlSnapshot, row, {Value(c.name), settingOf(c)});
    }
}

// The message is in the run language and carries the InvalidProcedureCall number.
UnwritableSetting::UnwritableSetting(const std::string& what)
    : RuntimeError(errnum::InvalidProcedureCall,
                   inRunLanguage("Postavke nisu spremljene: " + what +
                                     " sadrži \"::\" ili prijelom retka, što se u datoteci postavki ne može "
                                     "zapisati. Ispravite vrijednost pa prihvatite ponovo.",
                                 "The settings were not saved: " + what +
                                     " holds \"::\" or a line break, which the settings file cannot carry. Correct "
                                     "the value and accept again.")) {}

SavedActions SubSpremiAkcije(const Form& W, const XArray& A, const std::vector<GridColumn>& G,
                             const StartupParams& P, const std::filesystem::path& path, bool write) {
    SavedActions saved;
    std::string script;

    const XArray& controls = P.ControlSnapshot;
    for (const Control& c : W.controls()) {
        if ((c.kind != ControlKind::TextBox && !holdsValue(c.kind)) || !c.scripted) continue;
        // A control that is missing from the snapshot, or a snapshot with fewer than two columns,
        // gives no line.
        const std::int32_t row = controls.colCount() >= 2 ? FunNadjiRed(controls, 0, 0, Value(c.name), 0, 1, 0) : -1;
        if (row < 0) continue;
        const std::string now = FunUTekst(settingOf(c));
        // Controls are compared by the text form of their setting.
        if (now == FunUTekst(controls.at(row, 1))) continue;
        // The exception is thrown while the script is still being built, so nothing has reached
        // the file yet.
        if (!carriable(now)) throw UnwritableSetting(inRunLanguage("kontrola ", "control ") + c.name);
        appendLine(script, "CONTROL :: " + c.name + " :: " + now);
    }

    const XArray& before = P.GridSnapshot;
    const int keyCol = arrayColumnOf(A, G, FunKljucnaKolona(P));
    const int tableCol = arrayColumnOf(A, G, "Tablica");
    if (before.rowCount() > 0) {
        // Only rows and columns present in both the array and the snapshot are compared, so rows
        // added after the snapshot are never reported.
        const int rows = std::min(A.rowCount(), before.rowCount());
        // Only the grid's columns have names a line can carry.
        const int cols = std::min({A.colCount(), before.colCount(), static_cast<int>(G.size())});
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < cols; ++c) {
                const Value& now = A.at(r, c);
                const Value& was = before.at(r, c);
                if (now.isNull() || was.isNull()) continue;
                // In check-box columns, -1 and 1 both count as true and are therefore the same.
                const bool same = G[static_cast<std::size_t>(c)].checkBox
                                      ? FunUBool(now, false) == FunUBool(was, false)
                                      : FunUTekst(now, "", true) == FunUTekst(was, "", true);
                if (same) continue;
                const std::string& column = G[static_cast<std::size_t>(c)].dataField;
                const std::string table =
                    tableCol >= 0 ? FunUTekst(A.at(r, tableCol), "", true) : "redak " + std::to_string(r);
                // A row without a key cannot be named: an empty key would mean
                // every row. Without a key column (the fittings modes) no row can.
                const std::string key = keyCol >= 0 ? FunUTekst(A.at(r, keyCol), "", true) : std::string();
                if (key.empty()) {
                    saved.unkeyedChanges.push_back(table + ": " + column);
                    continue;
                }
                const std::string value = FunUTekst(now);
                // A key is one item of a comma list.
                if (!carriable(key) || key.find(',') != std::string::npos)
                    throw UnwritableSetting(inRunLanguage("ključ retka ", "row key ") + key);
                if (!carriable(value)) throw UnwritableSetting(inRunLanguage("tablica ", "table ") + table +
                                                              inRunLanguage(", stupac ", ", column ") + column);
                appendLine(script, "XDB :: " + key + " :: " + column + " :: " + value);
            }
        }
    }

    // A check-only call stops here, after every UnwritableSetting check and before the encoding is
    // chosen.
    if (!write) return saved;
    // In the encoding the host's action file came in, else its INI file's.
    HostEncoding encoding;
    if (P.ActionFileEncoding) {
        encoding = *P.ActionFileEncoding;
    } else {
        std::ifstream in(hostIniPath(P.HostRoot), std::ios::binary);
        const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        encoding = decodeHostText(raw).encoding;
    }
    // When a character cannot be encoded, nullopt results, and the error is raised before anything
    // is written.
    const std::optional<std::string> bytes = encodeHostText(script, encoding);
    if (!bytes)
        raise(errnum::InvalidProcedureCall,
              inRunLanguage("Postavke nisu spremljene: neki znak se ne može zapisati u kodnoj stranici " +
                                encoding.codePage + " u kojoj ih domaćin čita. Ispravite vrijednost pa prihvatite ponovo.",
                            "The settings were not saved: a character cannot be written in code page " +
                                encoding.codePage + ", in which the host reads them. Correct the value and accept again."));
    writeFileAtomically(path, *bytes);
    return saved;
}

void SubPostaviKolone(XArray& A, const std::vector<GridColumn>& G, const StartupParams& P, Host& host,
                      const std::string& names, const std::vector<Value>& values) {
    if (P.Podtip.empty()) return;
    std::vector<int> cols;
    // Names are not trimmed, so "A, B" looks up " B". An unknown name gets -1 and its value is
    // passed over.
    for (const std::string& name : splitText(names, ",")) cols.push_back(arrayColumnOf(A, G, name));
    // The j-th name is paired with values[j], and names or values beyond the shorter list are
    // ignored.
    for (int r = 0; r < A.rowCount(); ++r)
        for (std::size_t j = 0; j < cols.size() && j < values.size(); ++j)
            if (cols[j] >= 0) A.set(r, cols[j], values[j]);
    host.refreshWindow();
    host.processEvents();
}

}  // namespace prb
