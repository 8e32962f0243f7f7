#include "material_cases.h"

#include <cctype>

#include <algorithm>

#include "support/support.h"

namespace prb::test {

namespace {

const char* kMat =
    "CREATE TABLE tblMaterijal (IDMaterijal VARCHAR(20) PRIMARY KEY, Naziv VARCHAR(12), Cijena DOUBLE, "
    "SysKorisnik INTEGER, VerzijaZ SMALLINT, Prebacen BIT)";
const char* kMatLoose =
    "CREATE TABLE tblMaterijal (IDMaterijal VARCHAR(20), Naziv VARCHAR(12), Cijena DOUBLE, SysKorisnik INTEGER, "
    "VerzijaZ SMALLINT, Prebacen BIT)";
const char* kIspune = "CREATE TABLE tblIspune (IDMaterijal VARCHAR(20) PRIMARY KEY, Debljina INTEGER, Opis VARCHAR(20))";
const char* kIspuneLoose = "CREATE TABLE tblIspune (IDMaterijal VARCHAR(20), Debljina INTEGER, Opis VARCHAR(20))";
const char* kLakovi = "CREATE TABLE tblLakovi (IDMaterijal VARCHAR(20) PRIMARY KEY, Boja VARCHAR(10))";
// The width also as a check, which a server connection's database enforces too.
const char* kLakoviChecked =
    "CREATE TABLE tblLakovi (IDMaterijal VARCHAR(20) PRIMARY KEY, Boja VARCHAR(10) CHECK (length(Boja) <= 10))";
const char* kSettings = "CREATE TABLE tblDefaulti (Sekcija VARCHAR(30), Kljuc VARCHAR(30), Vrijednost VARCHAR(50))";

std::string n(int i) { return std::to_string(i); }
std::string id(int i) { return "M" + n(i); }

// Materials 1..count with their dependent rows; in the destination every
// third, with other values.
Strings materials(bool source, int count, const Strings& schema) {
    Strings out = schema;
    for (int i = 1; i <= count; ++i) {
        if (!source && i % 3 != 0) continue;
        const std::string v = source ? "new" : "old";
        out.push_back("INSERT INTO tblMaterijal VALUES ('" + id(i) + "', '" + v + " name " + n(i) + " of length', " +
                      n(i) + ".25, 1, 0, 0)");
        out.push_back("INSERT INTO tblIspune VALUES ('" + id(i) + "', " + n(source ? i : 0) + ", '" + v + "')");
        if (i % 2 == 0) out.push_back("INSERT INTO tblLakovi VALUES ('" + id(i) + "', '" + v + "')");
    }
    return out;
}

const char* kPrijevod =
    "CREATE TABLE tblMaterijalPrijevod (IDJezik INTEGER, IDMaterijal VARCHAR(20), Naziv VARCHAR(40), "
    "PRIMARY KEY (IDJezik, IDMaterijal))";
const char* kSastavnica =
    "CREATE TABLE tblMaterijalSastavnica (Sifra VARCHAR(20), Rb SMALLINT, SifraZ VARCHAR(20), Kolicina DOUBLE, "
    "PRIMARY KEY (Sifra, Rb, SifraZ))";
// A composition naming a material the destination lacks fails as a server's
// foreign key fails, naming the material table.
const char* kSastavnicaChecked =
    "CREATE TRIGGER tgSastavnica BEFORE INSERT ON tblMaterijalSastavnica WHEN "
    "NOT EXISTS (SELECT 1 FROM tblMaterijal WHERE IDMaterijal = NEW.Sifra) OR "
    "NOT EXISTS (SELECT 1 FROM tblMaterijal WHERE IDMaterijal = NEW.SifraZ) BEGIN SELECT RAISE(ABORT, "
    "'The INSERT statement conflicted with the FOREIGN KEY constraint failed: table \"dbo.tblMaterijal\", "
    "column ''IDMaterijal''.'); END";

// Materials 1..count in the destination but the ones listed, with the schema.
Strings materialsBut(int count, const std::vector<int>& missing, Strings out) {
    for (int i = 1; i <= count; ++i)
        if (std::find(missing.begin(), missing.end(), i) == missing.end())
            out.push_back("INSERT INTO tblMaterijal VALUES ('" + id(i) + "', 'm" + n(i) + "', 1, 1, 0, 0)");
    return out;
}

// The translations' own transfer, as its catalog row calls it.
void translationCall(TableArgs& a) {
    a.Tablica = "tblMaterijalPrijevod";
    a.KeyFields = "IDJezik,IDMaterijal";
    a.KeyTypes = "Lng,Str";
    a.Fields = a.Types = a.Values = "";
}

void compositionCall(TableArgs& a) {
    a.Tablica = "tblMaterijalSastavnica";
    a.KeyFields = "Sifra,Rb,SifraZ";
    a.KeyTypes = "Str,Int,Str";
    a.Fields = a.Types = a.Values = "";
}

// Compositions of materials 1..count, two each: component i*7 % count + 1
// and (i*3 + 1) % count + 1; in the destination every fifth with another
// quantity (only those whose materials it holds).
Strings compositions(bool source, int count, const std::vector<int>& missing, Strings out) {
    const auto there = [&](int m) { return std::find(missing.begin(), missing.end(), m) == missing.end(); };
    for (int i = 1; i <= count; ++i) {
        const int parts[2] = {i * 7 % count + 1, (i * 3 + 1) % count + 1};
        for (int k = 0; k < 2; ++k) {
            if (!source && (i % 5 != 0 || !there(i) || !there(parts[k]))) continue;
            out.push_back("INSERT INTO tblMaterijalSastavnica VALUES ('" + id(i) + "', " + n(k + 1) + ", '" +
                          id(parts[k]) + "', " + n(source ? i + k : 99) + ")");
        }
    }
    return out;
}

std::vector<MaterialScenario> dependentOrderScenarios() {
    const Strings keyed = {kMat, kIspune, kLakovi};
    std::vector<MaterialScenario> out;
    // Several rows of one material in a dependent table (no key in the
    // source), in an order neither of the key nor of the rows' ids (the
    // source's index orders them): the row loop updates with each in the
    // database's order of its own statement, so the last one's values stay.
    // Materials near the ends of a block of 250 have several rows too, and
    // a material has no rows between two that have them.
    {
        Strings source = materials(true, 600, {kMat, kIspuneLoose, kLakovi,
                                               "CREATE INDEX ixIspuneOpis ON tblIspune (IDMaterijal, Opis DESC)"});
        for (int i : {1, 250, 251, 252, 500}) {
            source.push_back("INSERT INTO tblIspune VALUES ('" + id(i) + "', 7, 'alpha')");
            source.push_back("INSERT INTO tblIspune VALUES ('" + id(i) + "', 3, 'zulu')");
            source.push_back("INSERT INTO tblIspune VALUES ('" + id(i) + "', 5, 'mike')");
        }
        source.push_back("DELETE FROM tblIspune WHERE IDMaterijal IN ('M2', 'M249', 'M253')");
        out.push_back({"several rows of one material in the database's order, a material without rows", source,
                       materials(false, 600, keyed), true});
    }
    // Numbers that differ in letter case only, a dependent table that
    // compares without it: each number brings the rows of both.
    {
        Strings source = materials(true, 12, {kMat,
                                              "CREATE TABLE tblIspune (IDMaterijal VARCHAR(20) COLLATE NOCASE, "
                                              "Debljina INTEGER, Opis VARCHAR(20))",
                                              kLakovi});
        source.push_back("INSERT INTO tblMaterijal VALUES ('m5', 'lower', 9, 1, 0, 0)");
        source.push_back("INSERT INTO tblIspune VALUES ('m5', 8, 'lower')");
        out.push_back({"numbers differing in letter case, rows compared without it", source,
                       materials(false, 12, keyed), true});
    }
    return out;
}

}  // namespace

std::vector<MaterialScenario> materialScenarios() {
    const Strings keyed = {kMat, kIspune, kLakovi};
    std::vector<MaterialScenario> out;
    out.push_back({"materials with their dependent rows, price factor and name width", materials(true, 40, keyed),
                   materials(false, 40, keyed), true});
    // More materials than a block holds.
    out.push_back({"materials over several blocks", materials(true, 700, keyed), materials(false, 700, keyed), true});
    out.push_back({"the material version written into every material",
                   materials(true, 20, keyed),
                   materials(false, 20, {kMat, kIspune, kLakovi, kSettings,
                                         "INSERT INTO tblDefaulti VALUES ('Zastupnik','SD_Counter','4')"}),
                   true, [](TransferFixture& f, TableArgs&) { f.form.setValue("chkMatVerZ", 1); }});
    out.push_back({"materials added only, dependents updated and added",
                   materials(true, 20, keyed), materials(false, 20, keyed), true,
                   [](TransferFixture&, TableArgs& a) { a.Update = false; }});
    // A material twice in the source (no key there): its dependent rows go
    // with its first row only; a quote in a number.
    {
        Strings source = materials(true, 10, {kMatLoose, kIspune, kLakovi});
        source.push_back("INSERT INTO tblMaterijal VALUES ('M4', 'again', 9, 1, 0, 0)");
        source.push_back("INSERT INTO tblMaterijal VALUES ('B''1', 'quoted', 9, 1, 0, 0)");
        source.push_back("INSERT INTO tblIspune VALUES ('B''1', 5, 'q')");
        out.push_back({"a material met twice, a quote in a number", source, materials(false, 10, keyed), true});
    }
    // Entries already in the once-per-run list pass those rows over.
    out.push_back({"rows done earlier in the run", materials(true, 12, keyed), materials(false, 12, keyed), true,
                   [](TransferFixture& f, TableArgs&) {
                       f.done.add("IDMaterijal='M2' :: tblIspune");
                       f.done.add("IDMaterijal='M4' :: tblLakovi");
                   }});
    // Tables the dependents pass over: missing in the source; without the
    // material's column in the destination.
    out.push_back({"dependent tables passed over",
                   materials(true, 12, keyed),
                   materials(false, 12, {kMat, kIspune, kLakovi, "CREATE TABLE tblOpsav (ID INTEGER, Sirina DOUBLE)"}),
                   true});
    // A dependent table with several rows for a material in the destination:
    // the row loop updates the first; no statement can, so none is used.
    {
        Strings dest = materials(false, 12, {kMat, kIspuneLoose, kLakovi});
        dest.push_back("INSERT INTO tblIspune VALUES ('M3', 99, 'second')");
        out.push_back({"a dependent table without a key", materials(true, 12, keyed), dest, false});
    }
    // A dependent row too long for its column: the material's transfer fails
    // at that material with the dependent's own error.
    {
        Strings source = materials(true, 12, keyed);
        source.push_back("UPDATE tblLakovi SET Boja = 'much too long' WHERE IDMaterijal = 'M8'");
        out.push_back({"a failing dependent row", source, materials(false, 12, {kMat, kIspune, kLakoviChecked}), false});
    }
    // A dependent row the destination refuses only as it is written (a Null
    // where its column takes none): the material's transfer fails at that
    // material with the dependent's own error.
    {
        Strings source = materials(true, 12, keyed);
        source.push_back("UPDATE tblIspune SET Opis = NULL WHERE IDMaterijal = 'M8'");
        out.push_back({"a failing dependent row refused only as it is written", source,
                       materials(false, 12,
                                 {kMat,
                                  "CREATE TABLE tblIspune (IDMaterijal VARCHAR(20) PRIMARY KEY, Debljina INTEGER, "
                                  "Opis VARCHAR(20) NOT NULL)",
                                  kLakovi}),
                       false});
    }
    // A dependent table whose destination refuses a row by a trigger: its
    // writes cannot be held back with the block's (they would reach the
    // database out of order, and a server's error could not be undone), so
    // the family goes row by row on a server, failing at that row.
    {
        Strings dest = materials(false, 12, keyed);
        dest.push_back("CREATE TRIGGER tgNoM8 BEFORE INSERT ON tblLakovi WHEN NEW.IDMaterijal = 'M8' "
                       "BEGIN SELECT RAISE(ABORT, 'refused by a trigger'); END");
        out.push_back({"a failing dependent row a trigger refuses", materials(true, 12, keyed), dest, false, {},
                       "tblMaterijal: row by row (the destination writes each row of tblLakovi at once (a trigger, a "
                       "check or another unique index, or no primary key))"});
    }
    // A dependent table whose rows do not open by material (the source's
    // lacks the material's column): its own transfer fails, naming the table
    // and the material's condition.
    out.push_back({"a failing dependent statement",
                   materials(true, 6, {kMat, kIspune, "CREATE TABLE tblLakovi (ID VARCHAR(20), Boja VARCHAR(10))"}),
                   materials(false, 6, keyed), false});
    // A dependent row the source cannot read (a column it computes fails for
    // the first material that has rows there): the statement for that
    // material fails as the row loop reads it, whichever way the rows are
    // read; where the error ends the source's transaction, it is the table's.
    {
        Strings source = materials(true, 6, keyed);
        source.push_back("ALTER TABLE tblLakovi ADD COLUMN Bad INTEGER GENERATED ALWAYS AS "
                         "(CASE WHEN IDMaterijal = 'M2' THEN abs(-9223372036854775807 - 1) ELSE 0 END) VIRTUAL");
        out.push_back({"a failing read of a dependent row in the source", source, materials(false, 6, keyed), false});
    }
    // Unattended, a dependent row of a marked material fails: the material
    // table's block names the last material's condition.
    {
        Strings source = materials(true, 12, keyed);
        source.push_back("UPDATE tblLakovi SET Boja = 'much too long' WHERE IDMaterijal = 'M8'");
        out.push_back({"unattended, a failing dependent row", source,
                       materials(false, 12, {kMat, kIspune, kLakoviChecked}), true,
                       [](TransferFixture& f, TableArgs&) { f.params.Podtip = "Travenko_PoslijeOkova"; }});
    }
    // A source value the destination's column refuses, under the material
    // version: the field loop fails on it before the version is written.
    {
        Strings source = materials(true, 12, keyed);
        source.push_back("UPDATE tblMaterijal SET VerzijaZ = 'not a number' WHERE IDMaterijal = 'M5'");
        out.push_back({"a failing copied value under the material version", source,
                       materials(false, 12, {kMat, kIspune, kLakovi, kSettings,
                                             "INSERT INTO tblDefaulti VALUES ('Zastupnik','SD_Counter','4')"}),
                       false, [](TransferFixture& f, TableArgs&) { f.form.setValue("chkMatVerZ", 1); }});
    }
    // A price the factor makes too large fails the material table.
    {
        Strings source = materials(true, 12, keyed);
        source.push_back("UPDATE tblMaterijal SET Cijena = 1.7e308 WHERE IDMaterijal = 'M5'");
        out.push_back({"a price that overflows", source, materials(false, 12, keyed), false});
    }
    // A factor that is no number fails the table at its first price, also
    // where the destination has no price column to write it into.
    out.push_back({"a factor that is no number, no price column in the destination", materials(true, 6, keyed),
                   {"CREATE TABLE tblMaterijal (IDMaterijal VARCHAR(20) PRIMARY KEY, Naziv VARCHAR(12), "
                    "SysKorisnik INTEGER, VerzijaZ SMALLINT, Prebacen BIT)",
                    kIspune, kLakovi},
                   false, [](TransferFixture& f, TableArgs&) { f.form.setText("txtFaktor", "x"); }});
    // Unattended: the materials marked in both databases, then the dependent
    // rows of the marked materials replaced.
    for (const char* mode : {"Travenko_PrijeOkova", "Travenko_PoslijeOkova"}) {
        out.push_back({"unattended", materials(true, 20, keyed), materials(false, 20, keyed), true,
                       [mode](TransferFixture& f, TableArgs& a) {
                           f.params.Podtip = mode;
                           a.Where = "IDMaterijal <> 'M7'";
                       }});
    }
    // The mark is written also where the field loop does not copy it.
    out.push_back({"unattended, the mark not copied", materials(true, 20, keyed), materials(false, 20, keyed), true,
                   [](TransferFixture& f, TableArgs& a) {
                       f.params.Podtip = "Travenko_PoslijeOkova";
                       a.FieldsNo = "Prebacen";
                   }});
    // Translations of 150 materials in two languages (over two blocks); the
    // destination lacks materials 13, 77 and 140, and holds translations of
    // a few, one of them of material 77: it is updated, the others of the
    // missing materials are not added. Both run modes.
    for (const char* mode : {"", "Travenko_PoslijeOkova"}) {
        Strings source = {kPrijevod};
        for (int i = 1; i <= 150; ++i)
            for (int lang : {2, 3})
                source.push_back("INSERT INTO tblMaterijalPrijevod VALUES (" + n(lang) + ", '" + id(i) + "', 'new " +
                                 n(lang) + " " + n(i) + "')");
        Strings dest = materialsBut(150, {13, 77, 140}, {kMat, kPrijevod});
        for (int i : {10, 20, 77, 100})
            dest.push_back("INSERT INTO tblMaterijalPrijevod VALUES (2, '" + id(i) + "', 'old')");
        out.push_back({*mode ? "unattended, translations of materials the destination lacks"
                             : "translations of materials the destination lacks",
                       source, dest, false,
                       [mode](TransferFixture& f, TableArgs& a) {
                           f.params.Podtip = mode;
                           translationCall(a);
                       },
                       "tblMaterijalPrijevod: blocks (keys looked up a block at a time)"});
    }
    // Compositions of 130 materials (two blocks); the destination lacks
    // materials 17 and 120, which the source holds: the first composition
    // naming 17 (row 10) fails as a foreign key fails, adds it and is saved
    // again; later rows name 17 (material 17's own, row 34 naming 120 too,
    // row 116) and find it there; row 252 names 120 in the second block.
    // Both run modes.
    for (const char* mode : {"", "Travenko_PoslijeOkova"}) {
        const std::vector<int> missing = {17, 120};
        out.push_back({*mode ? "unattended, compositions adding the materials they name"
                             : "compositions adding the materials they name",
                       compositions(true, 130, {}, materialsBut(130, {}, {kMat, kSastavnica})),
                       compositions(false, 130, missing,
                                    materialsBut(130, missing, {kMat, kSastavnica, kSastavnicaChecked})),
                       false,
                       [mode](TransferFixture& f, TableArgs& a) {
                           f.params.Podtip = mode;
                           f.form.setText("txtKorisnik", "7");
                           compositionCall(a);
                       },
                       "tblMaterijalSastavnica: blocks (keys looked up a block at a time)"});
    }
    // A composition naming a material neither database holds: tried again
    // and failing at that row, after the rows of the block before it.
    {
        Strings source = compositions(true, 40, {}, materialsBut(40, {}, {kMat, kSastavnica}));
        source.push_back("UPDATE tblMaterijalSastavnica SET SifraZ = 'M999' WHERE Sifra = 'M25' AND Rb = 2");
        out.push_back({"a failing composition naming a material nowhere", source,
                       compositions(false, 40, {}, materialsBut(40, {}, {kMat, kSastavnica, kSastavnicaChecked})),
                       false,
                       [](TransferFixture& f, TableArgs& a) {
                           f.form.setText("txtKorisnik", "7");
                           compositionCall(a);
                       },
                       "tblMaterijalSastavnica: blocks (keys looked up a block at a time)"});
    }
    for (auto& s : dependentOrderScenarios()) out.push_back(std::move(s));
    return out;
}


TableArgs materialCall(TransferFixture& f, const MaterialScenario& s, db::Connection& source,
                       db::Connection& destination) {
    TableArgs a = f.args("tblMaterijal", "IDMaterijal", "Str");
    a.source = &source;
    a.destination = &destination;
    a.Progress = true;
    a.Fields = "SysKorisnik";
    a.Types = "Lng";
    a.Values = "7";
    // In the system's format: "1,5" under a decimal point is no factor.
    f.form.setText("txtFaktor", "1" + decimalPoint() + "5");
    if (s.adjust) s.adjust(f, a);
    return a;
}

std::string caseTestName(const std::string& words, std::size_t place) {
    std::string name;
    bool upper = true;
    for (char ch : words) {
        if (std::isalnum(static_cast<unsigned char>(ch))) {
            name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(ch))) : ch;
            upper = false;
        } else {
            upper = true;
        }
    }
    return name + "_" + std::to_string(place);
}

}  // namespace prb::test
