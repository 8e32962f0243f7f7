// Materials with their dependent tables written by the embedded destination a
// statement a table. Each case runs the same material transfer twice, on
// fresh copies of the same files: once so, once row by row (the reference);
// both must leave the same rows in every table of both databases, the same
// once-per-run list (its entries in their order), error log, messages,
// progress and counts. Each case also says whether the statements did it.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/transfer/table_transfer.h"
#include "engine/run/transfer_counts.h"
#include "support/support.h"
#include "transfer_fixture.h"

namespace prb {
namespace {

using test::Rows;
using test::CopyWatch;
using test::TransferFixture;
using Strings = std::vector<std::string>;

const char* const kTables[] = {"tblMaterijal", "tblIspune", "tblLakovi", "tblOpsav", "tblDefaulti"};

struct Scenario {
    const char* name;
    Strings source, dest;
    bool copied;
    std::function<void(TransferFixture&, TableArgs&)> adjust = {};
};

struct Outcome {
    bool ok = false;
    std::vector<Rows> sourceRows, destRows;
    std::vector<std::string> done;
    std::string errorLog, messages;
    ProgressState progress;
    std::vector<std::int32_t> bar;
    TableCounts counts;
    int copies = 0;
};

Rows rowsOf(db::Connection& cn, const std::string& table) {
    try {
        return test::queryRows(cn, "SELECT * FROM " + table + " ORDER BY 1, 2");
    } catch (const std::exception&) {
        return {{"(no table)"}};
    }
}

Outcome transfer(const Scenario& s, bool rowByRow) {
    TransferFixture f;
    f.databases(s.source, s.dest);
    auto watch = std::make_unique<CopyWatch>(std::move(f.dst));
    CopyWatch& w = *watch;
    f.dst = std::move(watch);
    Outcome o;
    CountTarget target{&o.counts};
    auto countedSource = makeCountingConnection(*f.src, CountRole::Source, target);
    auto countedDest = makeCountingConnection(*f.dst, CountRole::Destination, target);
    f.env.rowByRow = rowByRow;
    TableArgs a = f.args("tblMaterijal", "IDMaterijal", "Str");
    a.source = countedSource.get();
    a.destination = countedDest.get();
    a.Progress = true;
    a.Fields = "SysKorisnik";
    a.Types = "Lng";
    a.Values = "7";
    // In the system's format: "1,5" under a decimal point is no factor.
    f.form.setText("txtFaktor", "1" + test::decimalPoint() + "5");
    if (s.adjust) s.adjust(f, a);
    f.progress.setObserver([&o](const ProgressState& p) { o.bar.push_back(p.done2); });
    f.dst->beginTransaction();
    f.src->beginTransaction();
    o.ok = f.run(a);
    // What was written up to a failure stays, so that it is compared too.
    f.dst->commit();
    f.src->commit();
    for (const char* t : kTables) {
        o.sourceRows.push_back(rowsOf(*f.src, t));
        o.destRows.push_back(rowsOf(*f.dst, t));
    }
    o.done = f.done.entries();
    o.errorLog = f.errorLogText();
    for (const auto& m : f.host.messages) o.messages += m.text + "\n";
    o.progress = f.progress.state();
    o.copies = w.done;
    return o;
}

const char* kMat =
    "CREATE TABLE tblMaterijal (IDMaterijal VARCHAR(20) PRIMARY KEY, Naziv VARCHAR(12), Cijena DOUBLE, "
    "SysKorisnik INTEGER, VerzijaZ SMALLINT, Prebacen BIT)";
const char* kMatLoose =
    "CREATE TABLE tblMaterijal (IDMaterijal VARCHAR(20), Naziv VARCHAR(12), Cijena DOUBLE, SysKorisnik INTEGER, "
    "VerzijaZ SMALLINT, Prebacen BIT)";
const char* kIspune = "CREATE TABLE tblIspune (IDMaterijal VARCHAR(20) PRIMARY KEY, Debljina INTEGER, Opis VARCHAR(20))";
const char* kIspuneLoose = "CREATE TABLE tblIspune (IDMaterijal VARCHAR(20), Debljina INTEGER, Opis VARCHAR(20))";
const char* kLakovi = "CREATE TABLE tblLakovi (IDMaterijal VARCHAR(20) PRIMARY KEY, Boja VARCHAR(10))";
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

std::vector<Scenario> scenarios() {
    const Strings keyed = {kMat, kIspune, kLakovi};
    std::vector<Scenario> out;
    out.push_back({"materials with their dependent rows, price factor and name width", materials(true, 40, keyed),
                   materials(false, 40, keyed), true});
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
        out.push_back({"a failing dependent row", source, materials(false, 12, keyed), false});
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
        out.push_back({"unattended, a failing dependent row", source, materials(false, 12, keyed), true,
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

// Each case its own test: the reference and the one statement compared field
// by field, then what the reference shows.
class MaterialCopyTest : public ::testing::TestWithParam<std::size_t> {
protected:
    const Scenario& scenario() const {
        static const std::vector<Scenario> all = scenarios();
        return all[GetParam()];
    }
};

TEST_P(MaterialCopyTest, LeavesWhatRowByRowLeaves) {
    {
        const Scenario& s = scenario();
        const Outcome rows = transfer(s, true);
        const Outcome copy = transfer(s, false);
        EXPECT_EQ(rows.copies, 0);
        EXPECT_EQ(copy.copies > 0, s.copied);
        EXPECT_EQ(copy.ok, rows.ok);
        EXPECT_EQ(copy.sourceRows, rows.sourceRows);
        EXPECT_EQ(copy.destRows, rows.destRows);
        EXPECT_EQ(copy.done, rows.done);
        EXPECT_EQ(copy.errorLog, rows.errorLog);
        EXPECT_EQ(copy.messages, rows.messages);
        EXPECT_EQ(copy.progress.done, rows.progress.done);
        EXPECT_EQ(copy.progress.done2, rows.progress.done2);
        EXPECT_EQ(copy.counts.read, rows.counts.read);
        EXPECT_EQ(copy.counts.added, rows.counts.added);
        EXPECT_EQ(copy.counts.updated, rows.counts.updated);
        // After a failure the bar may have gone back where a copy was undone.
        if (s.copied && rows.ok) {
            EXPECT_EQ(copy.bar, rows.bar);
        }
    }
}

// The reference outcomes show what each case is about.
TEST_P(MaterialCopyTest, TheCaseSaysWhatItShows) {
    {
        const Scenario& s = scenario();
        const Outcome rows = transfer(s, true);
        const std::string name = s.name;
        const bool fails = name.find("failing") != std::string::npos || name.find("overflows") != std::string::npos ||
                           name.find("no number") != std::string::npos;
        EXPECT_EQ(rows.ok, !fails) << rows.messages;
        if (name.find("no number") != std::string::npos) return;  // fails before anything is written
        EXPECT_GT(rows.counts.added + rows.counts.updated, 0);
        const Rows& dependents = rows.destRows[1];
        EXPECT_FALSE(dependents.empty());
        if (name == "rows done earlier in the run") {
            // M2's filling was not written: M2 is not in the destination's tblIspune.
            for (const auto& r : dependents) EXPECT_NE(r.at(0), "M2");
        }
        if (name == "unattended, the mark not copied") {
            for (const auto& r : rows.destRows[0]) EXPECT_EQ(r.at(5), "True") << r.at(0);
        }
        if (name.rfind("the material version", 0) == 0) {
            for (const auto& r : rows.destRows[0]) EXPECT_EQ(r.at(4), "5") << r.at(0);
        }
    }
}

std::string caseName(const ::testing::TestParamInfo<std::size_t>& info) {
    static const std::vector<Scenario> all = scenarios();
    std::string name;
    bool upper = true;
    for (char ch : std::string(all[info.param].name)) {
        if (std::isalnum(static_cast<unsigned char>(ch))) {
            name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(ch))) : ch;
            upper = false;
        } else {
            upper = true;
        }
    }
    return name + "_" + std::to_string(info.param);
}

INSTANTIATE_TEST_SUITE_P(EveryCase, MaterialCopyTest, ::testing::Range<std::size_t>(0, scenarios().size()), caseName);

}  // namespace
}  // namespace prb
