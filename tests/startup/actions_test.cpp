// Action scripts and the window's settings files on a small catalog, with real
// script files, INI files and database files.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "db/values.h"
#include "platform/db/provider.h"
#include "platform/errors.h"
#include "platform/ini_profile.h"
#include "startup/actions.h"
#include "startup/form_settings.h"
#include "support/support.h"

namespace prb {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::writeFile;

// Columns of the small catalog: Ide, Tablica, Delete, Where (Ide and Delete
// shown as check boxes).
enum { cIde = 0, cTablica = 1, cDelete = 2, cWhere = 3 };

std::vector<GridColumn> smallGrid() {
    std::vector<GridColumn> g(4);
    g[cIde].dataField = "Ide", g[cIde].checkBox = true;
    g[cTablica].dataField = "Tablica";
    g[cDelete].dataField = "Delete", g[cDelete].checkBox = true;
    g[cWhere].dataField = "Where";
    return g;
}

// Rows tblBoja, tblSerije, tblMaterijal and a second tblBoja; the array has
// one column more than the grid, as the window's catalog does.
XArray smallCatalog() {
    XArray a(4, 5);
    const char* names[] = {"tblBoja", "tblSerije", "tblMaterijal", "tblBoja"};
    for (int r = 0; r < 4; ++r) {
        a.set(r, cIde, Value(false));
        a.set(r, cTablica, Value(names[r]));
        a.set(r, cDelete, Value(false));
        a.set(r, cWhere, Value(""));
    }
    return a;
}

Form smallForm() {
    Form f("frmPrebacivanje");
    f.add("lblFaktor", ControlKind::Label).caption = "Faktor cijene";
    f.add("txtFaktor", ControlKind::TextBox).text = "1,000";
    f.add("chkFile", ControlKind::CheckBox);
    f.add("optA", ControlKind::OptionButton);
    f.add("optA", ControlKind::OptionButton);  // a control array: both members answer to the name
    f.add("txtKorisnik", ControlKind::TextBox).text = "0";
    f.add("cmdUcitaj", ControlKind::CommandButton).caption = "Ucitaj";
    return f;
}

// Every cell of the array, for whole-state comparisons.
std::vector<std::string> dump(const XArray& a) {
    std::vector<std::string> out;
    for (int r = 0; r < a.rowCount(); ++r) {
        std::string line;
        for (int c = 0; c < a.colCount(); ++c) line += a.at(r, c).debugString() + " ";
        out.push_back(line);
    }
    return out;
}

// Every cell as the transfer reads it: check-box columns as Booleans, the rest as text.
std::vector<std::string> effect(const XArray& a, const std::vector<GridColumn>& g) {
    std::vector<std::string> out;
    for (int r = 0; r < a.rowCount(); ++r) {
        std::string line;
        for (std::size_t c = 0; c < g.size(); ++c) {
            const Value& v = a.at(r, static_cast<int>(c));
            line += (g[c].checkBox ? (FunUBool(v, false) ? "1" : "0") : FunUTekst(v, "", true)) + "|";
        }
        out.push_back(line);
    }
    return out;
}

std::string controlsDump(const Form& f) {
    std::string s;
    for (const auto& c : f.controls()) s += c.name + "=" + c.text + "/" + std::to_string(c.value) + "/" + c.caption + ";";
    return s;
}

class ActionsTest : public ::testing::Test {
protected:
    TempDir dir;
    RecordingHost host;
    StartupParams params;
    Form form = smallForm();
    XArray catalog = smallCatalog();
    std::vector<GridColumn> grid = smallGrid();

    void SetUp() override { params.Podtip = "Postavke CIJ_1"; }

    void run(const std::vector<std::string>& lines) { SubIzvrsiAkcije(form, catalog, grid, params, lines); }

    // The small catalog with the given cells changed.
    static std::vector<std::string> expected(const std::map<std::pair<int, int>, Value>& changes) {
        XArray a = smallCatalog();
        for (const auto& [cell, v] : changes) a.set(cell.first, cell.second, v);
        return dump(a);
    }
};

TEST_F(ActionsTest, XdbLines) {
    struct Case {
        const char* mode;
        std::vector<std::string> lines;
        std::map<std::pair<int, int>, Value> changes;
    };
    const Case cases[] = {
        // Two keys: the rows they name get the text "True".
        {"Postavke CIJ_1",
         {"XDB :: tblBoja,tblSerije :: Delete :: True"},
         {{{0, cDelete}, Value("True")}, {{1, cDelete}, Value("True")}}},
        // Keys are not trimmed: " tblSerije" names no row.
        {"Postavke CIJ_1", {"XDB :: tblBoja, tblSerije :: Delete :: True"}, {{{0, cDelete}, Value("True")}}},
        // Empty keys field: every row.
        {"Postavke CIJ_1",
         {"XDB ::  :: Ide :: False"},
         {{{0, cIde}, Value("False")}, {{1, cIde}, Value("False")}, {{2, cIde}, Value("False")},
          {{3, cIde}, Value("False")}}},
        // Command words are case-sensitive; other lines are comments.
        {"Postavke CIJ_1", {"xdb :: tblBoja :: Delete :: True", "' XDB :: tblBoja :: Delete :: True", ""}, {}},
        // Separators without spaces, fields trimmed, fields past the value ignored.
        {"Postavke CIJ_1",
         {"XDB::tblSerije::Where::  Sekcija = 'Cijene'  ", "XDB :: tblMaterijal :: Where :: a :: b"},
         {{{1, cWhere}, Value("Sekcija = 'Cijene'")}, {{2, cWhere}, Value("a")}}},
        // Only the first of two rows with the same key.
        {"Postavke CIJ_1", {"XDB :: tblBoja :: Where :: x"}, {{{0, cWhere}, Value("x")}}},
        // Too few fields, an unknown column, an unknown key, a column only the array has: nothing.
        {"Postavke CIJ_1",
         {"XDB :: tblBoja :: Delete", "XDB :: tblBoja :: Nema :: 1", "XDB :: tblNema :: Delete :: True",
          "XDB ::  :: delete :: True"},
         {}},
        // A mode whose key column the catalog lacks: keyed lines change nothing, unkeyed ones still apply.
        {"Postavke OKO",
         {"XDB :: tblBoja :: Delete :: True", "XDB ::  :: Where :: w"},
         {{{0, cWhere}, Value("w")}, {{1, cWhere}, Value("w")}, {{2, cWhere}, Value("w")}, {{3, cWhere}, Value("w")}}},
    };
    for (const auto& c : cases) {
        catalog = smallCatalog();
        params.Podtip = c.mode;
        run(c.lines);
        EXPECT_EQ(dump(catalog), expected(c.changes)) << c.lines.front();
    }
}

TEST_F(ActionsTest, ControlLines) {
    struct Case {
        std::string line;
        const char* name;
        int index;  // member of a control array
        std::string text;
        int value;
    };
    const Case cases[] = {
        {"CONTROL :: chkFile :: 1", "chkFile", 0, "", 1},
        {"CONTROL :: chkFile :: 2", "chkFile", 0, "", 2},
        {"CONTROL :: txtFaktor :: 1,05", "txtFaktor", 0, "1,05", 0},
        {"CONTROL :: txtKorisnik ::   17 ", "txtKorisnik", 0, "17", 0},
        {"CONTROL :: optA :: True", "optA", 0, "", 1},
        {"CONTROL :: optA :: True", "optA", 1, "", 1},
        // Values the control cannot take leave it as it was.
        {"CONTROL :: chkFile :: 3", "chkFile", 0, "", 0},
        {"CONTROL :: chkFile :: ja", "chkFile", 0, "", 0},
        {"CONTROL :: optA :: vielleicht", "optA", 0, "", 0},
        // Names are case-sensitive; too few fields; a command word in lower case.
        {"CONTROL :: txtfaktor :: 9", "txtFaktor", 0, "1,000", 0},
        {"CONTROL :: txtFaktor", "txtFaktor", 0, "1,000", 0},
        {"control :: txtFaktor :: 9", "txtFaktor", 0, "1,000", 0},
    };
    for (const auto& c : cases) {
        form = smallForm();
        run({c.line});
        std::vector<const Control*> members;
        for (const auto& ctl : form.controls())
            if (ctl.name == c.name) members.push_back(&ctl);
        ASSERT_GT(members.size(), static_cast<std::size_t>(c.index));
        EXPECT_EQ(members[c.index]->text, c.text) << c.line;
        EXPECT_EQ(members[c.index]->value, c.value) << c.line;
    }

    // Other kinds of controls are left alone.
    form = smallForm();
    const std::string before = controlsDump(form);
    run({"CONTROL :: lblFaktor :: x", "CONTROL :: cmdUcitaj :: 1", "CONTROL :: nema :: 1"});
    EXPECT_EQ(controlsDump(form), before);
    EXPECT_EQ(dump(catalog), dump(smallCatalog()));
}

TEST(ActionBlocks, CutAtTheMarkerOnItsOwnLineInAnyCase) {
    EXPECT_EQ(splitActionBlocks(""), std::vector<std::string>{});
    EXPECT_EQ(splitActionBlocks("a"), std::vector<std::string>{"a"});
    EXPECT_EQ(splitActionBlocks("a\r\n[new]\r\nb"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(splitActionBlocks("a\r\n[NeW]\r\nb\r\n[NEW]\r\nc"), (std::vector<std::string>{"a", "b", "c"}));
    // On the first line, at the end, or inside a line: no separator.
    EXPECT_EQ(splitActionBlocks("[NEW]\r\na"), std::vector<std::string>{"[NEW]\r\na"});
    EXPECT_EQ(splitActionBlocks("a\r\n[NEW]"), std::vector<std::string>{"a\r\n[NEW]"});
    EXPECT_EQ(splitActionBlocks("a\r\nx[NEW]\r\nb"), std::vector<std::string>{"a\r\nx[NEW]\r\nb"});
    // Two markers in a row leave an empty block between them.
    EXPECT_EQ(splitActionBlocks("a\r\n[NEW]\r\n\r\n[NEW]\r\nb"), (std::vector<std::string>{"a", "", "b"}));
}

// --- Scripts from the database ----------------------------------------------

class ActionsFromDatabaseTest : public ActionsTest {
protected:
    fs::path file() const { return dir.path() / "db01.mdb"; }

    std::unique_ptr<db::Connection> open() {
        return db::openConnection("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file().string() + ";",
                                  db::ProviderSettings{});
    }

    void SetUp() override {
        params.Podtip = "Travenko_PrijeOkova";
        params.Firma = "ZG01";
        params.FirmaZ = "AG1";
        // Company-specific rows come first in the table, so only the order of
        // the query puts the general ones before them.
        test::execSql(file(), {
            "CREATE TABLE tblZasDwn (ID INTEGER PRIMARY KEY, Tip VARCHAR(20), Firma VARCHAR(20), "
            "FirmaZ VARCHAR(20), Akcija TEXT)",
            "INSERT INTO tblZasDwn VALUES (1, 'CIJ_1', 'ZG01', NULL, 'XDB :: tblBoja :: Where :: own')",
            "INSERT INTO tblZasDwn VALUES (2, 'CIJ_1', 'ZG01', 'AG1', 'XDB :: tblMaterijal :: Where :: own agent')",
            "INSERT INTO tblZasDwn VALUES (3, 'CIJ_1', 'ST02', NULL, 'XDB :: tblSerije :: Where :: other company')",
            "INSERT INTO tblZasDwn VALUES (4, 'CIJ_1', 'ZG01', 'XX', 'XDB :: tblMaterijal :: Where :: other agent')",
            "INSERT INTO tblZasDwn VALUES (5, 'CIJ_1', NULL, NULL, "
            "'  XDB :: tblBoja :: Where :: general' || char(13) || char(10) || "
            "'XDB :: tblSerije :: Where :: general' || char(13) || char(10) || 'CONTROL :: chkFile :: 1  ')",
            "INSERT INTO tblZasDwn VALUES (6, 'CIJ_1', '', '', 'XDB :: tblMaterijal :: Where :: empty codes')",
            "INSERT INTO tblZasDwn VALUES (7, 'CIJ_2', NULL, NULL, 'XDB :: tblBoja :: Delete :: True')",
            "INSERT INTO tblZasDwn VALUES (8, 'CIJ_1', NULL, NULL, NULL)",
        });
    }
};

TEST_F(ActionsFromDatabaseTest, GeneralRowsFirstThenTheCompanysOwn) {
    auto cn = open();
    const int eventsBefore = host.eventsProcessed;
    SubAkcijeIzBaze(form, catalog, grid, params, host, cn.get(), "CIJ_1");
    EXPECT_EQ(dump(catalog), expected({{{0, cWhere}, Value("own")},
                                       {{1, cWhere}, Value("general")},
                                       {{2, cWhere}, Value("own agent")}}));
    EXPECT_EQ(form.value("chkFile"), 1);
    EXPECT_GT(host.eventsProcessed, eventsBefore);
}

TEST_F(ActionsFromDatabaseTest, CompanyCodesAreValuesNotQueryText) {
    auto cn = open();
    // A code that would widen a pasted condition to every row matches none.
    params.Firma = "X' OR 'a'='a";
    params.FirmaZ = "O'Brien";
    SubAkcijeIzBaze(form, catalog, grid, params, host, cn.get(), "CIJ_1");
    EXPECT_EQ(dump(catalog), expected({{{0, cWhere}, Value("general")},
                                       {{1, cWhere}, Value("general")},
                                       {{2, cWhere}, Value("empty codes")}}));
}

TEST_F(ActionsFromDatabaseTest, OtherTypeOnlyItsOwnRows) {
    auto cn = open();
    SubAkcijeIzBaze(form, catalog, grid, params, host, cn.get(), "CIJ_2");
    EXPECT_EQ(dump(catalog), expected({{{0, cDelete}, Value("True")}}));
}

TEST_F(ActionsFromDatabaseTest, SkippedWithoutRunModeOrOpenConnection) {
    auto cn = open();
    params.Podtip.clear();
    SubAkcijeIzBaze(form, catalog, grid, params, host, cn.get(), "CIJ_1");
    params.Podtip = "Travenko_PrijeOkova";
    SubAkcijeIzBaze(form, catalog, grid, params, host, nullptr, "CIJ_1");
    cn->close();
    SubAkcijeIzBaze(form, catalog, grid, params, host, cn.get(), "CIJ_1");
    EXPECT_EQ(dump(catalog), dump(smallCatalog()));
    EXPECT_EQ(form.value("chkFile"), 0);
}

TEST_F(ActionsFromDatabaseTest, QueryFailureReachesTheCaller) {
    test::execSql(file(), {"DROP TABLE tblZasDwn"});
    auto cn = open();
    EXPECT_THROW(SubAkcijeIzBaze(form, catalog, grid, params, host, cn.get(), "CIJ_1"), RuntimeError);
}

// --- Action files, snapshots and the written differences --------------------

class ActionFileTest : public ActionsTest {
protected:
    fs::path initFile() const { return dir.path() / "Prebacivanje_Init.txt"; }
    fs::path saveFile() const { return dir.path() / "Prebacivanje_Save.txt"; }

    void apply(const std::string& text) {
        writeFile(initFile(), text);
        SubAkcijeIzDatoteke(form, catalog, grid, params, host, initFile());
    }
    std::string save() {
        SubSpremiAkcije(form, catalog, grid, params, saveFile());
        return test::readFile(saveFile());
    }
};

TEST_F(ActionFileTest, LowerCaseMarkerSplitsBeforeAndAfterTheSnapshot) {
    apply("XDB :: tblBoja :: Where :: first\r\n[new]\r\nXDB :: tblSerije :: Where :: second\r\n");
    EXPECT_EQ(dump(catalog), expected({{{0, cWhere}, Value("first")}, {{1, cWhere}, Value("second")}}));
    EXPECT_EQ(dump(params.GridSnapshot), expected({{{0, cWhere}, Value("first")}}));
    // The controls' snapshot: text boxes, check boxes and option buttons in collection order.
    std::vector<std::string> names;
    for (int r = 0; r < params.ControlSnapshot.rowCount(); ++r)
        names.push_back(FunUTekst(params.ControlSnapshot.at(r, 0)) + "=" +
                        FunUTekst(params.ControlSnapshot.at(r, 1)));
    EXPECT_EQ(names, (std::vector<std::string>{"txtFaktor=1,000", "chkFile=0", "optA=False", "optA=False",
                                               "txtKorisnik=0"}));
}

TEST_F(ActionFileTest, TheWindowIsShownAfterEveryBlock) {
    std::vector<std::string> seen;  // tblBoja's Where each time the window is shown
    host.onRefreshWindow = [&] { seen.push_back(FunUTekst(catalog.at(0, cWhere))); };
    apply("XDB :: tblBoja :: Where :: 1\r\n[NEW]\r\nXDB :: tblBoja :: Where :: 2\r\n[NEW]\r\n"
          "XDB :: tblBoja :: Where :: 3");
    EXPECT_EQ(seen, (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(host.windowRefreshes, 3);
}

TEST_F(ActionFileTest, WithoutMarkerTheSnapshotComesFirst) {
    // A marker on the first line separates nothing; it is a comment line.
    apply("[NEW]\r\nXDB :: tblBoja :: Where :: only\r\nCONTROL :: chkFile :: 1");
    EXPECT_EQ(dump(params.GridSnapshot), dump(smallCatalog()));
    EXPECT_EQ(dump(catalog), expected({{{0, cWhere}, Value("only")}}));
    EXPECT_EQ(save(), "CONTROL :: chkFile :: 1\r\nXDB :: tblBoja :: Where :: only\r\n");
}

TEST_F(ActionFileTest, AcceptingUnchangedReproducesTheLastBlocksEffect) {
    const std::string base = "XDB :: tblBoja,tblSerije :: Ide :: True\r\nCONTROL :: txtFaktor :: 1,05";
    // The last block: a real change, one that changes nothing (already so),
    // one undone by a later line, and a comment.
    const std::string last =
        "XDB :: tblSerije :: Ide :: True\r\n"
        "XDB :: tblMaterijal :: Where :: Sifra LIKE 'A%'\r\n"
        "CONTROL :: chkFile :: 1\r\n"
        "XDB :: tblBoja :: Delete :: True\r\n"
        "XDB :: tblBoja :: Delete :: False\r\n"
        "CONTROL :: txtFaktor :: 1,10\r\n"
        "' comment";
    apply(base + "\r\n[NEW]\r\n" + last + "\r\n");
    const auto stateAfterInit = effect(catalog, grid);
    const auto controlsAfterInit = controlsDump(form);
    const std::string saved = save();
    EXPECT_EQ(saved,
              "CONTROL :: txtFaktor :: 1,10\r\n"
              "CONTROL :: chkFile :: 1\r\n"
              "XDB :: tblMaterijal :: Where :: Sifra LIKE 'A%'\r\n");

    // The base and the saved differences give the same window again.
    form = smallForm();
    catalog = smallCatalog();
    apply(base + "\r\n[NEW]\r\n" + saved);
    EXPECT_EQ(effect(catalog, grid), stateAfterInit);
    EXPECT_EQ(controlsDump(form), controlsAfterInit);
    EXPECT_EQ(save(), saved);
}

TEST_F(ActionFileTest, CheckBoxColumnsCompareAsBooleansAndNullIsNeverReported) {
    SubSpremiStanje(form, catalog, params);
    catalog.set(0, cIde, Value(true));
    catalog.set(0, cDelete, Value("False"));                // false -> "False": unchanged
    catalog.set(1, cIde, Value("Wahr"));                    // false -> true: reported as it reads
    catalog.set(2, cWhere, Value::null());                  // now Null
    params.GridSnapshot.set(3, cWhere, Value::null());      // was Null
    catalog.set(3, cWhere, Value("x"));
    catalog.set(3, cTablica, Value("tblBoja "));            // the key changes too, and is written as it is
    form.setValue("optA", 1);
    EXPECT_EQ(save(),
              "CONTROL :: optA :: True\r\n"
              "XDB :: tblBoja :: Ide :: True\r\n"
              "XDB :: tblSerije :: Ide :: Wahr\r\n"
              "XDB :: tblBoja  :: Tablica :: tblBoja\r\n");

    // A change from True to the text "True" in a check-box column is no change.
    catalog = smallCatalog();
    form = smallForm();
    catalog.set(1, cIde, Value(true));
    SubSpremiStanje(form, catalog, params);
    catalog.set(1, cIde, Value("True"));
    EXPECT_EQ(save(), "\r\n");
}

TEST_F(ActionFileTest, NoSnapshotNoDifferencesAndEmptyFiles) {
    // Without a snapshot nothing is compared; the file holds one line break
    // and replaces an earlier one.
    writeFile(saveFile(), "old\r\n");
    catalog.set(0, cWhere, Value("changed"));
    form.setValue("chkFile", 1);
    EXPECT_EQ(save(), "\r\n");

    // An empty action file applies nothing and takes no snapshot.
    apply("");
    EXPECT_EQ(params.GridSnapshot.rowCount(), 0);
    EXPECT_EQ(params.ControlSnapshot.rowCount(), 0);

    // No run mode, or no file: nothing at all.
    params.Podtip.clear();
    apply("XDB :: tblSerije :: Where :: x");
    SubAkcijeIzDatoteke(form, catalog, grid, params, host, dir.path() / "nema.txt");
    params.Podtip = "Postavke CIJ_1";
    SubAkcijeIzDatoteke(form, catalog, grid, params, host, dir.path() / "nema.txt");
    EXPECT_EQ(params.GridSnapshot.rowCount(), 0);
    EXPECT_EQ(FunUTekst(catalog.at(1, cWhere)), "");
}

TEST_F(ActionFileTest, AValueTheScriptCannotCarryIsRefusedAndTheEarlierFileKept) {
    struct Case {
        const char* name;
        std::function<void(Form&, XArray&)> change;
        const char* named;  // what the message names
    } cases[] = {
        {"control with ::", [](Form& f, XArray&) { f.setText("txtKorisnik", "1 :: 2"); }, "kontrola txtKorisnik"},
        {"control with CR LF", [](Form& f, XArray&) { f.setText("txtFaktor", "1\r\nXDB ::  :: Ide :: False"); },
         "kontrola txtFaktor"},
        {"cell with LF", [](Form&, XArray& a) { a.set(2, cWhere, Value("A = 1\nCONTROL :: chkFile :: 1")); },
         "tablica tblMaterijal, stupac Where"},
        {"cell with CR", [](Form&, XArray& a) { a.set(1, cWhere, Value("A = 1\rB")); },
         "tablica tblSerije, stupac Where"},
        {"cell with ::", [](Form&, XArray& a) { a.set(0, cWhere, Value("a::b")); }, "tablica tblBoja, stupac Where"},
        // Read back, this line would untick every table of the catalog.
        {"cell that would untick every table",
         [](Form&, XArray& a) { a.set(0, cWhere, Value("ID = 1\r\nXDB ::  :: Ide :: False")); },
         "tablica tblBoja, stupac Where"},
        {"key with ::", [](Form&, XArray& a) { a.set(1, cTablica, Value("tbl::X")); }, "ključ retka tbl::X"},
    };
    const std::string earlier = "CONTROL :: txtKorisnik :: 9\r\nXDB :: tblBoja :: Where :: x\r\n";
    for (const auto& c : cases) {
        form = smallForm();
        catalog = smallCatalog();
        SubSpremiStanje(form, catalog, params);
        form.setValue("chkFile", 1);  // a change that could be written
        c.change(form, catalog);
        writeFile(saveFile(), earlier);
        try {
            SubSpremiAkcije(form, catalog, grid, params, saveFile());
            ADD_FAILURE() << c.name << ": written";
        } catch (const UnwritableSetting& e) {
            EXPECT_NE(e.description().find(c.named), std::string::npos) << c.name << ": " << e.description();
        }
        EXPECT_EQ(test::readFile(saveFile()), earlier) << c.name;
    }

    // An unchanged value is never written, so it is never refused either.
    form = smallForm();
    form.setText("txtKorisnik", "a :: b");
    SubSpremiStanje(form, catalog, params);
    EXPECT_EQ(save(), "\r\n");
}

TEST_F(ActionFileTest, WithoutAKeyColumnControlsAreWrittenAndCatalogChangesNamed) {
    params.Podtip = "Postavke OKO";
    SubSpremiStanje(form, catalog, params);
    form.setText("txtKorisnik", "12");
    catalog.set(0, cWhere, Value("ID = 1"));
    catalog.set(2, cIde, Value(true));
    catalog.set(3, cDelete, Value("False"));  // no change as the transfer reads it
    const SavedActions saved = SubSpremiAkcije(form, catalog, grid, params, saveFile());
    EXPECT_EQ(test::readFile(saveFile()), "CONTROL :: txtKorisnik :: 12\r\n");
    EXPECT_EQ(saved.unkeyedChanges, (std::vector<std::string>{"tblBoja: Where", "tblMaterijal: Ide"}));

    // With a key column the same changes are lines, and nothing is left over.
    params.Podtip = "Postavke CIJ_2";
    const SavedActions keyed = SubSpremiAkcije(form, catalog, grid, params, saveFile());
    EXPECT_TRUE(keyed.unkeyedChanges.empty());
    EXPECT_EQ(test::readFile(saveFile()),
              "CONTROL :: txtKorisnik :: 12\r\nXDB :: tblBoja :: Where :: ID = 1\r\nXDB :: tblMaterijal :: Ide :: True\r\n");
}

TEST_F(ActionsTest, SetColumnsInEveryRow) {
    const int eventsBefore = host.eventsProcessed;
    catalog.set(2, cWhere, Value("x"));
    SubPostaviKolone(catalog, grid, params, host, "Delete,Nema,Where", {Value(true), Value("n"), Value("")});
    EXPECT_EQ(dump(catalog), expected({{{0, cDelete}, Value(true)},
                                       {{1, cDelete}, Value(true)},
                                       {{2, cDelete}, Value(true)},
                                       {{3, cDelete}, Value(true)}}));
    EXPECT_GT(host.eventsProcessed, eventsBefore);

    params.Podtip.clear();
    SubPostaviKolone(catalog, grid, params, host, "Where", {Value("y")});
    EXPECT_EQ(FunUTekst(catalog.at(0, cWhere)), "");
}

// --- The window's settings files --------------------------------------------

TEST_F(ActionsTest, SaveFormSettingsOnlyIntoAnExistingIni) {
    const fs::path ini = dir.path() / "Dovazez.ini";
    SubSpremiPostavkeForme(form, dir.path(), host);
    EXPECT_FALSE(fs::exists(ini));
    EXPECT_TRUE(host.pointers.empty());

    writeFile(ini, "[Pokretanje]\r\nPodtip=\r\n");
    form.setValue("chkFile", 2);
    form.setText("txtFaktor", "1,25");
    form.add("txtKorisnik", ControlKind::TextBox).text = "9";  // a second member: the last one wins
    SubSpremiPostavkeForme(form, dir.path(), host);
    auto key = [&](const std::string& name) {
        return getProfileString(kAppTitle, "frmPrebacivanje :: " + name, "<missing>", 255, ini);
    };
    EXPECT_EQ(key("txtFaktor"), "1,25");
    EXPECT_EQ(key("chkFile"), "2");
    EXPECT_EQ(key("txtKorisnik"), "9");
    EXPECT_EQ(key("optA"), "<missing>");
    EXPECT_EQ(key("lblFaktor"), "<missing>");
    EXPECT_EQ(getProfileString("Pokretanje", "Podtip", "<missing>", 255, ini), "");
    EXPECT_EQ(host.pointers, (std::vector<MousePointer>{MousePointer::Hourglass, MousePointer::Default}));
    EXPECT_EQ(form.mousePointer, 0);
}

TEST_F(ActionsTest, LoadFormSettingsUnderTheGivenModeAndRestoreIt) {
    const fs::path file = dir.path() / "postavke.txt";
    writeFile(file, "XDB :: tblBoja :: Where :: base\r\n[NEW]\r\nXDB :: tblSerije :: Where :: mine\r\n");
    for (const char* mode : {"", "Travenko_PrijeOkova"}) {
        catalog = smallCatalog();
        params.Podtip = mode;
        host.dialogs.clear();

        // Cancelled, then a file that does not exist: nothing changes.
        host.fileAnswers = {"", (dir.path() / "nema.txt").string()};
        SubUcitajPostavkeForme(form, catalog, grid, params, host, dir.path(), "Postavke CIJ_1");
        SubUcitajPostavkeForme(form, catalog, grid, params, host, dir.path(), "Postavke CIJ_1");
        EXPECT_EQ(dump(catalog), dump(smallCatalog()));
        EXPECT_EQ(params.Podtip, mode);

        host.fileAnswers = {file.string()};
        SubUcitajPostavkeForme(form, catalog, grid, params, host, dir.path(), "Postavke CIJ_1");
        EXPECT_EQ(dump(catalog), expected({{{0, cWhere}, Value("base")}, {{1, cWhere}, Value("mine")}}));
        EXPECT_EQ(dump(params.GridSnapshot), expected({{{0, cWhere}, Value("base")}}));
        EXPECT_EQ(params.Podtip, mode);

        ASSERT_EQ(host.dialogs.size(), 3u);
        EXPECT_EQ(host.dialogs[0].title, "Učitaj postavke forme");
        EXPECT_EQ(host.dialogs[0].filter, "Učitaj postavke forme (*.txt;*.ini)|*.txt;*.ini");
        EXPECT_EQ(host.dialogs[0].initialDir, dir.path());
    }

}

}  // namespace
}  // namespace prb
