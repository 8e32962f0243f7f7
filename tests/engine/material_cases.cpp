#include "material_cases.h"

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
    // A dependent table whose rows do not open by material (the source's
    // lacks the material's column): its own transfer fails, naming the table
    // and the material's condition.
    out.push_back({"a failing dependent statement",
                   materials(true, 6, {kMat, kIspune, "CREATE TABLE tblLakovi (ID VARCHAR(20), Boja VARCHAR(10))"}),
                   materials(false, 6, keyed), false});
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

}  // namespace prb::test
