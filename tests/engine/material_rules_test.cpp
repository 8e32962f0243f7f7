// Materials and the tables that hang on them, on small real databases.
#include <gtest/gtest.h>

#include "engine/transfer/table_transfer.h"
#include "platform/number_format.h"
#include "transfer_fixture.h"

namespace prb {
namespace {

using test::Rows;
using test::TransferFixture;

// Shared schema for the material table. The INSERTs below give values by position in this column
// order (IDMaterijal, Naziv, Cijena, SysKorisnik, IDPartner, VerzijaZ, Prebacen), so adding or
// moving a column changes the meaning of every such insert.
const char* kMat =
    "CREATE TABLE tblMaterijal (IDMaterijal VARCHAR(20), Naziv VARCHAR(50), Cijena DOUBLE, SysKorisnik INTEGER, "
    "IDPartner INTEGER, VerzijaZ SMALLINT, Prebacen BIT)";
// Dependent table keyed by IDMaterijal alone. Two source rows for one material therefore end up as
// one destination row, as the unattended test relies on.
const char* kIspune = "CREATE TABLE tblIspune (IDMaterijal VARCHAR(20), Debljina INTEGER)";
// A second dependent table. It is enough to show a dependent table being passed over, or failing
// on a value too long for its column.
const char* kLakovi = "CREATE TABLE tblLakovi (IDMaterijal VARCHAR(20), Boja VARCHAR(10))";
// Settings table holding the counter row (Sekcija 'Zastupnik', Kljuc 'SD_Counter'). The version
// tests read the counter from here; the inserts leave Podsekcija as an empty string.
const char* kDefaults =
    "CREATE TABLE tblDefaulti (Sekcija VARCHAR(30), Podsekcija VARCHAR(20), Kljuc VARCHAR(30), Vrijednost VARCHAR(50))";

// Builds the arguments for a tblMaterijal transfer keyed by IDMaterijal as a Str key. Every call
// gets the same single Fields/Types/Values triple. The where text is copied into the done list as
// given, so tests can match it there.
TableArgs materials(TransferFixture& f, const std::string& where = "") {
    auto a = f.args("tblMaterijal", "IDMaterijal", "Str");
    a.Where = where;
    a.Fields = "SysKorisnik";
    a.Types = "Lng";
    a.Values = "0";
    return a;
}

// With chkMatVerZ ticked, every written material gets VerzijaZ 5 while the stored counter is '4'.
// This holds for both the added A and the updated B, whose destination version was 2. The counter
// row itself is left unchanged.
TEST(MaterialRulesTest, VersionWrittenFromTheAgentCounterWhichStays) {
    TransferFixture f;
    // Ticks the version option on the fixture's form, which the run reads.
    f.form.setValue("chkMatVerZ", 1);
    f.databases({kMat, "INSERT INTO tblMaterijal VALUES ('A','a',1,0,0,1,0)", "INSERT INTO tblMaterijal VALUES ('B','b',1,0,0,1,0)"},
                {kMat, kDefaults, "INSERT INTO tblDefaulti VALUES ('Zastupnik','','SD_Counter','4')",
                 "INSERT INTO tblMaterijal VALUES ('B','old',1,0,0,2,0)"});
    // Both A (missing in the destination) and B (present with Naziv 'old') go through the same
    // transfer.
    ASSERT_TRUE(f.run(materials(f)));
    EXPECT_EQ(f.dest("SELECT IDMaterijal, VerzijaZ FROM tblMaterijal ORDER BY IDMaterijal"),
              (Rows{{"A", "5"}, {"B", "5"}}));
    // The run reads the counter but does not write it back, so '4' is still the only value in the
    // settings table.
    EXPECT_EQ(f.dest("SELECT Vrijednost FROM tblDefaulti"), (Rows{{"4"}}));
    // Unticked: the source's version is copied.
    TransferFixture g;
    g.databases({kMat, "INSERT INTO tblMaterijal VALUES ('A','a',1,0,0,1,0)"},
                {kMat, kDefaults, "INSERT INTO tblDefaulti VALUES ('Zastupnik','','SD_Counter','4')"});
    ASSERT_TRUE(g.run(materials(g)));
    // Without the option, the source's VerzijaZ of 1 is written, even though a counter is
    // available.
    EXPECT_EQ(g.dest("SELECT VerzijaZ FROM tblMaterijal"), (Rows{{"1"}}));
}

// The option is ticked but neither database has VerzijaZ. The run still succeeds, the other
// columns are copied, and no message is raised.
TEST(MaterialRulesTest, VersionLeftOutWhenTheDestinationHasNoColumn) {
    TransferFixture f;
    f.form.setValue("chkMatVerZ", 1);
    f.databases({"CREATE TABLE tblMaterijal (IDMaterijal VARCHAR(20), Naziv VARCHAR(50))",
                 "INSERT INTO tblMaterijal VALUES ('A','a')"},
                {"CREATE TABLE tblMaterijal (IDMaterijal VARCHAR(20), Naziv VARCHAR(50))", kDefaults,
                 "INSERT INTO tblDefaulti VALUES ('Zastupnik','','SD_Counter','4')"});
    ASSERT_TRUE(f.run(materials(f)));
    EXPECT_EQ(f.dest("SELECT IDMaterijal, Naziv FROM tblMaterijal"), (Rows{{"A", "a"}}));
    // No message at all, so a missing version column is not reported to the host.
    EXPECT_TRUE(f.host.messages.empty());
}

// Cijena is multiplied by the txtFaktor text, read in the number format set for the run. Under a
// decimal comma, "1,1" and "1,100" are both 1.1; under a decimal point, "1.1" is 1.1. In each case
// 100 becomes 110.
TEST(MaterialRulesTest, PriceFactorInEitherDecimalConvention) {
    struct Case {
        char decimal, group;
        const char* factor;
    };
    // The third case repeats the comma format with trailing zeros, showing that "1,100" is read as
    // 1.1 there and not as a grouped thousand.
    for (const Case c : {Case{',', '.', "1,1"}, Case{'.', ',', "1.1"}, Case{',', '.', "1,100"}}) {
        // Sets the decimal and grouping characters that the transfer uses to parse the factor
        // text, for this iteration only.
        ScopedNumberFormat fmt(c.decimal, c.group);
        TransferFixture f;
        f.form.setText("txtFaktor", c.factor);
        f.databases({kMat, "INSERT INTO tblMaterijal VALUES ('A','a',100,0,0,1,0)",
                     "INSERT INTO tblMaterijal VALUES ('B','b',NULL,0,0,1,0)"},
                    {kMat});
        ASSERT_TRUE(f.run(materials(f))) << c.factor;
        auto rows = f.dest("SELECT IDMaterijal, Cijena FROM tblMaterijal ORDER BY IDMaterijal");
        ASSERT_EQ(rows.size(), 2u);
        // 100 × 1.1 = 110 in each of the three conventions.
        EXPECT_EQ(rows[0][1], "110") << c.factor;
        // A Null price reads back as an empty cell in Rows. The factor is not applied to it.
        EXPECT_EQ(rows[1][1], "") << c.factor;  // a Null price stays Null
    }
}

TEST(MaterialRulesTest, TheSameFactorTextIsReadInTheNumberFormatOfEachRun) {
    // "1,100" is 1.1 under a decimal comma and 1100 under a decimal point;
    // a run reads it in the format of its own time, never an earlier run's.
    struct Case {
        char decimal, group;
        const char* price;
    };
    // The same text, traced: decimal comma gives 1.1 × 100 = 110; decimal point with comma
    // grouping gives 1100 × 100 = 110000. The third case repeats the first, so a format left
    // behind by the second run would show up here.
    for (const Case c : {Case{',', '.', "110"}, Case{'.', ',', "110000"}, Case{',', '.', "110"}}) {
        ScopedNumberFormat fmt(c.decimal, c.group);
        TransferFixture f;
        // The factor text is identical in every iteration; only the ScopedNumberFormat differs.
        f.form.setText("txtFaktor", "1,100");
        f.databases({kMat, "INSERT INTO tblMaterijal VALUES ('A','a',100,0,0,1,0)"}, {kMat});
        ASSERT_TRUE(f.run(materials(f))) << c.decimal;
        EXPECT_EQ(f.dest("SELECT Cijena FROM tblMaterijal"), (Rows{{c.price}})) << c.decimal;
    }
}

// Each factor below must fail the whole table. These are text, a separator that does not fit the
// active format, a negative value, zero and "1,0505". So a factor has to pass more than a bare
// number parse.
TEST(MaterialRulesTest, FactorThatIsNoNumberFailsTheTable) {
    // Each of these once multiplied the prices by something (105, 15, -0.25)
    // or failed without naming the value; now the table fails and says which.
    struct Case {
        char decimal, group;
        const char* factor;
    };
    // "1,05" is paired with a decimal point and "1.5" with a decimal comma, so each uses the
    // character that is the grouping one in its format.
    for (const Case c : {Case{',', '.', ""}, Case{',', '.', "abc"}, Case{'.', ',', "1,05"}, Case{',', '.', "1.5"},
                         Case{',', '.', "-0,25"}, Case{',', '.', "0"}, Case{',', '.', "1,0505"}}) {
        ScopedNumberFormat fmt(c.decimal, c.group);
        TransferFixture f;
        // The factor is set after the fixture exists and before databases() is called. The run
        // reads it when the transfer starts.
        f.form.setText("txtFaktor", c.factor);
        // A Null price too: the factor is read before the price.
        f.databases({kMat, "INSERT INTO tblMaterijal VALUES ('A','a',NULL,0,0,1,0)",
                     "INSERT INTO tblMaterijal VALUES ('B','b',100,0,0,1,0)"},
                    {kMat});
        EXPECT_FALSE(f.run(materials(f))) << c.factor;
        // Exactly one host message per bad factor; the table stops on the first problem.
        ASSERT_EQ(f.host.messages.size(), 1u) << c.factor;
        // The message quotes the factor exactly as typed, including an empty one as "", followed
        // by the fixed text "nije broj".
        EXPECT_NE(f.host.messages[0].text.find(std::string("\"") + c.factor + "\" nije broj"), std::string::npos)
            << f.host.messages[0].text;
        // Not even row A, whose Null price needs no factor, is written.
        EXPECT_TRUE(f.dest("SELECT * FROM tblMaterijal").empty()) << c.factor;
    }
}

// A price product beyond the double range fails the table with a message containing "Overflow". No
// row is written, not even an infinite value.
TEST(MaterialRulesTest, PriceThatOverflowsFailsTheTableWithNothingWritten) {
    struct Case {
        const char* factor;
        const char* price;
    };
    // 1 followed by 308 zeros; multiplied by a price of 100 this gives 1e310, past the largest
    // double of about 1.8e308.
    const std::string huge = "1" + std::string(308, '0');  // 1e308 in plain digits
    // The other two cases overflow on the price side: 10 × 1e308 = 1e309, and 10 × -1e308 =
    // -1e309, so negative overflow is caught too.
    for (const Case c : {Case{huge.c_str(), "100"}, Case{"10", "1e308"}, Case{"10", "-1e308"}}) {
        // A decimal point and comma grouping, so the long digit string and "10" parse as plain
        // integers.
        ScopedNumberFormat fmt('.', ',');
        TransferFixture f;
        f.form.setText("txtFaktor", c.factor);
        f.databases({kMat, std::string("INSERT INTO tblMaterijal VALUES ('B','b',") + c.price + ",0,0,1,0)"},
                    {kMat});
        EXPECT_FALSE(f.run(materials(f))) << c.factor << " x " << c.price;
        ASSERT_EQ(f.host.messages.size(), 1u);
        EXPECT_NE(f.host.messages[0].text.find("Overflow"), std::string::npos) << f.host.messages[0].text;
        // Nothing written, no Infinity in particular.
        EXPECT_TRUE(f.dest("SELECT * FROM tblMaterijal").empty()) << c.factor;
    }
}

// Naziv longer than the destination column is cut to the destination's declared width of 50, while
// the source column is 100 wide.
TEST(MaterialRulesTest, NameCutToTheDestinationWidth) {
    const std::string longName(60, 'x');
    const std::string accented = "čćžšđ" + std::string(50, 'y');  // cut by characters, not bytes
    TransferFixture f;
    f.databases({"CREATE TABLE tblMaterijal (IDMaterijal VARCHAR(20), Naziv VARCHAR(100), Opis VARCHAR(100))",
                 "INSERT INTO tblMaterijal VALUES ('A','" + longName + "','" + longName + "')",
                 "INSERT INTO tblMaterijal VALUES ('B','" + accented + "','x')"},
                {"CREATE TABLE tblMaterijal (IDMaterijal VARCHAR(20), Naziv VARCHAR(50), Opis VARCHAR(60))"});
    // A and B are both added even though their names exceed the destination width; cutting
    // replaces an error.
    ASSERT_TRUE(f.run(materials(f)));
    auto rows = f.dest("SELECT Naziv, Opis FROM tblMaterijal ORDER BY IDMaterijal");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0], std::string(50, 'x'));
    EXPECT_EQ(rows[0][1], longName);  // only the name is cut
    // 5 accented characters plus 45 y's make 50 characters. A byte count would have kept fewer
    // y's, since the accented characters take more than one byte each.
    EXPECT_EQ(rows[1][0], "čćžšđ" + std::string(45, 'y'));
}

// Translation table keyed by language and material, used in the translation test.
const char* kPrijevod = "CREATE TABLE tblMaterijalPrijevod (IDJezik INTEGER, IDMaterijal VARCHAR(20), Naziv VARCHAR(50))";

// With chkFile ticked, a translation row is added only if its material exists in the destination's
// tblMaterijal. 'M''issing' is skipped. 'Gone' has no material there either, but its existing
// translation is updated to 'en G new', so the check stops adds only.
TEST(MaterialRulesTest, TranslationsOfMissingMaterialsNotAdded) {
    TransferFixture f;
    f.form.setValue("chkFile", 1);
    f.databases({kPrijevod, "INSERT INTO tblMaterijalPrijevod VALUES (1,'A','en A')",
                 "INSERT INTO tblMaterijalPrijevod VALUES (1,'M''issing','en M')",
                 "INSERT INTO tblMaterijalPrijevod VALUES (1,'Gone','en G new')"},
                {kMat, kPrijevod, "INSERT INTO tblMaterijal VALUES ('A','a',1,0,0,1,0)",
                 "INSERT INTO tblMaterijalPrijevod VALUES (1,'Gone','en G old')"});
    // Composite key of a Lng language id and a Str material id, listed in the same order as the
    // two types.
    ASSERT_TRUE(f.run(f.args("tblMaterijalPrijevod", "IDJezik,IDMaterijal", "Lng,Str")));
    EXPECT_EQ(f.dest("SELECT IDMaterijal, Naziv FROM tblMaterijalPrijevod ORDER BY IDMaterijal"),
              (Rows{{"A", "en A"}, {"Gone", "en G new"}}));
    // The run log shows each row's key condition with the quote not doubled ('M'issing'). The
    // skipped row's open line is followed directly by the next row's open line.
    const std::string log = f.runLogText();
    // The skipped row has its open line but no add.
    EXPECT_NE(log.find("\r\ntblMaterijalPrijevod | SQL open | IDJezik=1 AND IDMaterijal='M'issing'\r\n\r\n"
                       "tblMaterijalPrijevod | SQL open | IDJezik=1 AND IDMaterijal='Gone'"),
              std::string::npos)
        << log;
}

// In an interactive run (no Podtip), each written material brings its tblIspune rows. A's row in
// the destination is updated from 1 to 4, B'1's row is added, and C's row stays behind because C
// is not a source material.
TEST(MaterialRulesTest, InteractiveMaterialsBringTheirDependentRows) {
    TransferFixture f;
    f.databases({kMat, kIspune, kLakovi, "INSERT INTO tblMaterijal VALUES ('A','a',1,0,0,1,0)",
                 "INSERT INTO tblMaterijal VALUES ('B''1','b',1,0,0,1,0)", "INSERT INTO tblIspune VALUES ('A',4)",
                 "INSERT INTO tblIspune VALUES ('B''1',6)", "INSERT INTO tblIspune VALUES ('C',8)",
                 "INSERT INTO tblLakovi VALUES ('A','red')"},
                // tblLakovi lacks IDMaterijal in the destination: passed over.
                {kMat, kIspune, "CREATE TABLE tblLakovi (ID INTEGER, Boja VARCHAR(10))",
                 "INSERT INTO tblIspune VALUES ('A',1)"});
    // The where clause excludes nothing here. It shows that the caller's where appears verbatim in
    // the done list.
    ASSERT_TRUE(f.run(materials(f, "(IDMaterijal <> 'Z')")));
    EXPECT_EQ(f.dest("SELECT IDMaterijal, Debljina FROM tblIspune ORDER BY IDMaterijal"),
              (Rows{{"A", "4"}, {"B'1", "6"}}));
    // The destination's tblLakovi has no IDMaterijal column, so that table is skipped silently,
    // without a failure or message.
    EXPECT_TRUE(f.dest("SELECT * FROM tblLakovi").empty());
    // Each done entry is "<where> :: <table>". Dependent entries use the key condition with the
    // quote doubled. Neither the skipped tblLakovi nor the dependent tables absent from both
    // databases gets an entry.
    EXPECT_EQ(f.done.entries(), (std::vector<std::string>{"(IDMaterijal <> 'Z') :: tblMaterijal", "IDMaterijal='A' :: tblIspune",
                                                "IDMaterijal='B''1' :: tblIspune"}));
}

// Unattended run for Podtip "Travenko_PrijeOkova", selecting A only. Source B and destination C
// start with Prebacen set, yet afterwards only A carries the mark in both databases.
TEST(MaterialRulesTest, UnattendedTransferMarksAndReplacesDependentRows) {
    TransferFixture f;
    // This Podtip value selects the unattended behaviour asserted below.
    f.params.Podtip = "Travenko_PrijeOkova";
    f.databases({kMat, kIspune, "INSERT INTO tblMaterijal VALUES ('A','a',1,0,0,1,0)",
                 "INSERT INTO tblMaterijal VALUES ('B','b',1,0,0,1,1)", "INSERT INTO tblIspune VALUES ('A',4)",
                 "INSERT INTO tblIspune VALUES ('A',5)", "INSERT INTO tblIspune VALUES ('B',6)"},
                {kMat, kIspune, "INSERT INTO tblMaterijal VALUES ('A','old',1,0,0,1,0)",
                 "INSERT INTO tblMaterijal VALUES ('C','c',1,0,0,1,1)", "INSERT INTO tblIspune VALUES ('A',1)",
                 "INSERT INTO tblIspune VALUES ('A',2)", "INSERT INTO tblIspune VALUES ('C',3)"});
    auto a = materials(f, "(IDMaterijal = 'A')");
    // Progress is switched on so that the overall steps can be counted below.
    a.Progress = true;
    ASSERT_TRUE(f.run(a));
    EXPECT_EQ(f.source("SELECT IDMaterijal FROM tblMaterijal WHERE Prebacen <> 0"), (Rows{{"A"}}));
    EXPECT_EQ(f.dest("SELECT IDMaterijal FROM tblMaterijal WHERE Prebacen <> 0"), (Rows{{"A"}}));
    // A's name in the destination is overwritten with the source's 'a'.
    EXPECT_EQ(f.dest("SELECT Naziv FROM tblMaterijal WHERE IDMaterijal = 'A'"), (Rows{{"a"}}));
    // A's rows deleted and the source's written; the second source row of A
    // overwrites the first (the key is IDMaterijal alone). C's rows stay.
    EXPECT_EQ(f.dest("SELECT IDMaterijal, Debljina FROM tblIspune ORDER BY IDMaterijal"),
              (Rows{{"A", "5"}, {"C", "3"}}));
    // The material table and the seven dependent tables each took an overall step.
    EXPECT_EQ(f.progress.state().done, 8);
    EXPECT_TRUE(f.host.messages.empty());
}

// The same replacement of dependent rows, with the destination given by serverDestination.
// Destination A's row 1 is replaced by the source's 4, and C's row 3 stays.
TEST(MaterialRulesTest, UnattendedDependentRowsReplacedOnAServerDestination) {
    TransferFixture f;
    f.params.Podtip = "Travenko_PoslijeOkova";
    // The first list builds the source and the second the server destination. The returned object
    // records every statement sent to that destination.
    auto& server = f.serverDestination(
        {kMat, kIspune, "INSERT INTO tblMaterijal VALUES ('A','a',1,0,0,1,0)", "INSERT INTO tblIspune VALUES ('A',4)"},
        {kMat, kIspune, "INSERT INTO tblMaterijal VALUES ('C','c',1,0,0,1,1)", "INSERT INTO tblIspune VALUES ('A',1)",
         "INSERT INTO tblIspune VALUES ('C',3)"});
    ASSERT_TRUE(f.run(materials(f, "(IDMaterijal = 'A')")));
    EXPECT_EQ(f.dest("SELECT IDMaterijal, Debljina FROM tblIspune ORDER BY IDMaterijal"),
              (Rows{{"A", "4"}, {"C", "3"}}));
    EXPECT_EQ(f.dest("SELECT IDMaterijal FROM tblMaterijal WHERE Prebacen <> 0"), (Rows{{"A"}}));
    // The server form of the delete, with the Boolean word translated.
    bool sawDelete = false;
    // rfind(prefix, 0) == 0 tests whether the statement starts with the expected delete.
    for (const auto& sql : server.statements)
        if (sql.rfind("DELETE FROM tblIspune WHERE IDMaterijal IN (SELECT T.IDMaterijal FROM tblIspune T", 0) == 0) {
            sawDelete = true;
            EXPECT_NE(sql.find("M.Prebacen = 1"), std::string::npos) << sql;
        }
    // Keeps the test from passing vacuously when no statement matched the prefix and the inner
    // check never ran.
    EXPECT_TRUE(sawDelete);
}

// Colour component table. Both IDKomponente and IDMaterijala name materials.
const char* kKomp = "CREATE TABLE tblKomponenteUBoji (IDGrupeKonf VARCHAR(10), IDKomponente VARCHAR(20), "
                    "IDBoje VARCHAR(10), IDMaterijala VARCHAR(20))";

// With chkMatKompBoj ticked, each component row brings its component and its material into
// tblMaterijal. They get IDPartner 44 and SysKorisnik 3 from the form instead of the source's 9s.
// E, already in the destination, keeps 'dest', 1 and 1, so existing materials are not overwritten.
TEST(MaterialRulesTest, ColourComponentsBringTheirMaterials) {
    TransferFixture f;
    f.form.setValue("chkMatKompBoj", 1);
    f.form.setText("txtPartner", "44");
    f.form.setText("txtKorisnik", "3");
    f.databases({kMat, kKomp, "INSERT INTO tblMaterijal VALUES ('K1','komp',1,9,9,1,0)",
                 "INSERT INTO tblMaterijal VALUES ('M''1','mat',2,9,9,1,0)",
                 "INSERT INTO tblMaterijal VALUES ('E','src',3,9,9,1,0)",
                 "INSERT INTO tblKomponenteUBoji VALUES ('G','K1','B','M''1')",
                 "INSERT INTO tblKomponenteUBoji VALUES ('G','E','B','E')"},
                {kMat, kKomp, "INSERT INTO tblMaterijal VALUES ('E','dest',3,1,1,1,0)"});
    ASSERT_TRUE(f.run(f.args("tblKomponenteUBoji", "IDGrupeKonf,IDKomponente,IDBoje", "Str,Str,Str")));
    EXPECT_EQ(f.dest("SELECT IDMaterijal, Naziv, IDPartner, SysKorisnik FROM tblMaterijal ORDER BY IDMaterijal"),
              (Rows{{"E", "dest", "1", "1"}, {"K1", "komp", "44", "3"}, {"M'1", "mat", "44", "3"}}));
    // Both component rows are written, including the one whose material E was already present.
    EXPECT_EQ(f.dest("SELECT COUNT(*) FROM tblKomponenteUBoji"), (Rows{{"2"}}));
    // Unticked: no material is added.
    TransferFixture g;
    g.databases({kMat, kKomp, "INSERT INTO tblMaterijal VALUES ('K1','komp',1,9,9,1,0)",
                 "INSERT INTO tblKomponenteUBoji VALUES ('G','K1','B','K1')"},
                {kMat, kKomp});
    ASSERT_TRUE(g.run(g.args("tblKomponenteUBoji", "IDGrupeKonf,IDKomponente,IDBoje", "Str,Str,Str")));
    EXPECT_TRUE(g.dest("SELECT * FROM tblMaterijal").empty());
}

// Work done by the rules, including the dependent replacement and the source mark, stays inside
// transactions the caller opened. The run neither commits nor ends them, so a rollback undoes all
// of it.
TEST(MaterialRulesTest, RowsAddedByRulesStayInsideTheCallersTransaction) {
    TransferFixture f;
    f.params.Podtip = "Travenko_PrijeOkova";
    f.databases({kMat, kIspune, "INSERT INTO tblMaterijal VALUES ('A','a',1,0,0,1,0)", "INSERT INTO tblIspune VALUES ('A',4)"},
                {kMat, kIspune, "INSERT INTO tblIspune VALUES ('A',1)"});
    f.src->beginTransaction();
    f.dst->beginTransaction();
    ASSERT_TRUE(f.run(materials(f)));
    EXPECT_TRUE(f.src->inTransaction());
    EXPECT_TRUE(f.dst->inTransaction());
    EXPECT_EQ(f.dest("SELECT Debljina FROM tblIspune"), (Rows{{"4"}}));
    f.src->rollback();
    f.dst->rollback();
    // After rollback, the added material is gone.
    EXPECT_TRUE(f.dest("SELECT * FROM tblMaterijal").empty());
    // The replaced dependent row is back at its old value 1.
    EXPECT_EQ(f.dest("SELECT Debljina FROM tblIspune"), (Rows{{"1"}}));
    // The source mark written during the run is undone too; the BIT column reads back as "False".
    EXPECT_EQ(f.source("SELECT Prebacen FROM tblMaterijal"), (Rows{{"False"}}));
}

// A failing dependent table fails its material's transfer. A was written before its dependents and
// stays; B comes later and is never reached.
TEST(MaterialRulesTest, FailingDependentTableFailsTheMaterial) {
    TransferFixture f;
    // The dependent row's value is too long for the destination column.
    f.databases({kMat, kLakovi, "INSERT INTO tblMaterijal VALUES ('A','a',1,0,0,1,0)",
                 "INSERT INTO tblMaterijal VALUES ('B','b',1,0,0,1,0)", "INSERT INTO tblLakovi VALUES ('A','much too long')"},
                {kMat, "CREATE TABLE tblLakovi (IDMaterijal VARCHAR(20), Boja VARCHAR(3))"});
    EXPECT_FALSE(f.run(materials(f)));
    // The message names tblLakovi, not tblMaterijal.
    ASSERT_EQ(f.host.messages.size(), 1u);  // the nested call's message only
    EXPECT_NE(f.host.messages[0].text.find("Table | tblLakovi\r\n"), std::string::npos);
    EXPECT_EQ(f.dest("SELECT IDMaterijal FROM tblMaterijal"), (Rows{{"A"}}));  // B not reached
    const std::string log = f.errorLogText();
    // The caller still writes its own block to the error log, with ErrNum 0 and WhereU set to the
    // material that was being processed.
    EXPECT_NE(log.find("\r\nTable | tblMaterijal\r\n   ErrNum | 0\r\n   Where |    WhereU | IDMaterijal='A'   "
                       "WhereDel |    Upd/Add/Del | UpdAdd\r\n"),
              std::string::npos)
        << log;
}

// Material table with a primary key, so the composition's references can be enforced.
const char* kMatKey = "CREATE TABLE tblMaterijal (IDMaterijal VARCHAR(20) PRIMARY KEY, Naziv VARCHAR(50), "
                      "SysKorisnik INTEGER)";
// Both Sifra and SifraZ reference tblMaterijal. A composition row whose materials are missing in
// the destination fails on insert.
const char* kSastavnica =
    "CREATE TABLE tblMaterijalSastavnica (Sifra VARCHAR(20) REFERENCES tblMaterijal(IDMaterijal), Rb SMALLINT, "
    "SifraZ VARCHAR(20) REFERENCES tblMaterijal(IDMaterijal), Kol DOUBLE)";

// The composition insert fails until its materials exist. The run adds A and B's from the source,
// with SysKorisnik 8 from txtKorisnik, and retries. C is not referenced, so it is not added.
TEST(MaterialRulesTest, CompositionRetriedAfterAddingItsMaterials) {
    TransferFixture f;
    f.form.setText("txtKorisnik", "8");
    f.databases({kMatKey, kSastavnica, "INSERT INTO tblMaterijal VALUES ('A','a',1)",
                 "INSERT INTO tblMaterijal VALUES ('B''s','b',1)", "INSERT INTO tblMaterijal VALUES ('C','c',1)",
                 "INSERT INTO tblMaterijalSastavnica VALUES ('A',1,'B''s',2)"},
                {kMatKey, kSastavnica});
    // Key types in column order: text, integer, text.
    ASSERT_TRUE(f.run(f.args("tblMaterijalSastavnica", "Sifra,Rb,SifraZ", "Str,Int,Str")));
    EXPECT_EQ(f.dest("SELECT IDMaterijal, SysKorisnik FROM tblMaterijal ORDER BY IDMaterijal"),
              (Rows{{"A", "8"}, {"B's", "8"}}));
    EXPECT_EQ(f.dest("SELECT Sifra, SifraZ FROM tblMaterijalSastavnica"), (Rows{{"A", "B's"}}));
    // A failure that the retry cures produces no host message.
    EXPECT_TRUE(f.host.messages.empty());
    // The cured error still left its block.
    EXPECT_EQ(f.errorLogText(), "Table | tblMaterijalSastavnica\r\n   ErrNum | -2147217873\r\n   Where | \r\n"
                                "   WhereU | Sifra='A' AND Rb=1 AND SifraZ='B's'\r\n   WhereDel | \r\n"
                                "   Upd/Add/Del | UpdAdd\r\n");
}

// The referenced material B is missing in the source too, so every retry fails again. A, which
// could be added, stays in the destination.
TEST(MaterialRulesTest, CompositionFailsAfterTheThirdAttempt) {
    TransferFixture f;
    // B is missing in the source as well: adding it cannot help.
    f.databases({kMatKey, kSastavnica, "INSERT INTO tblMaterijal VALUES ('A','a',1)",
                 "INSERT INTO tblMaterijalSastavnica VALUES ('A',1,'B',2)"},
                {kMatKey, kSastavnica});
    EXPECT_FALSE(f.run(f.args("tblMaterijalSastavnica", "Sifra,Rb,SifraZ", "Str,Int,Str")));
    EXPECT_EQ(f.dest("SELECT IDMaterijal FROM tblMaterijal"), (Rows{{"A"}}));
    EXPECT_TRUE(f.dest("SELECT * FROM tblMaterijalSastavnica").empty());
    ASSERT_EQ(f.host.messages.size(), 1u);
    const std::string b = "Table | tblMaterijalSastavnica\r\n   ErrNum | -2147217873\r\n   Where | \r\n"
                          "   WhereU | Sifra='A' AND Rb=1 AND SifraZ='B'\r\n   WhereDel | \r\n   Upd/Add/Del | UpdAdd";
    // The single message is a heading line, the database's error text, a blank line, then the
    // block.
    EXPECT_EQ(f.host.messages[0].text,
              "Greška u funkciji 'FunPrebaciTablicu'.\r\n"
              "You cannot add or change a record because a related record is required in table 'tblMaterijal'."
              "\r\n\r\n" + b);
    // Three identical blocks, one per attempt, before the table gives up.
    EXPECT_EQ(f.errorLogText(), b + "\r\n" + b + "\r\n" + b + "\r\n");
}

// A missing-material error on tblOther is not retried. Nothing is added to tblMaterijal and there
// is exactly one message.
TEST(MaterialRulesTest, OtherIntegrityErrorsAreNotRetried) {
    TransferFixture f;
    // The same missing material, but on another table: no retry, no material added.
    const char* other = "CREATE TABLE tblOther (Sifra VARCHAR(20) REFERENCES tblMaterijal(IDMaterijal))";
    f.databases({kMatKey, other, "INSERT INTO tblMaterijal VALUES ('A','a',1)", "INSERT INTO tblOther VALUES ('A')"},
                {kMatKey, other});
    EXPECT_FALSE(f.run(f.args("tblOther", "Sifra", "Str")));
    EXPECT_TRUE(f.dest("SELECT * FROM tblMaterijal").empty());
    EXPECT_EQ(f.host.messages.size(), 1u);
}

// ---- orders, nested arguments and blocks of the material family ----

using Strings = std::vector<std::string>;

// Keyed material table without VerzijaZ and Prebacen, for tests that do not need the version or
// the mark.
const char* kKeyedMat =
    "CREATE TABLE tblMaterijal (IDMaterijal VARCHAR(20) PRIMARY KEY, Naziv VARCHAR(50), Cijena DOUBLE, "
    "SysKorisnik INTEGER, IDPartner INTEGER)";

// The colour component rule runs while the row's key condition still ends in
// " AND ": a failing component material shows it so in the caller's block,
// and the second material is not tried.
TEST(MaterialRulesTest, FailingComponentMaterialEndsTheRowBeforeTheSecond) {
    // txtPartner "x" cannot be converted, so adding component material K1 fails. M1, the second
    // material of the same row, is never attempted.
    TransferFixture f;
    f.form.setValue("chkMatKompBoj", 1);
    f.form.setText("txtPartner", "x");  // the fixed partner number cannot be converted
    f.form.setText("txtKorisnik", "3");
    f.databases({kKeyedMat, kKomp, "INSERT INTO tblMaterijal VALUES ('K1','komp',1,9,9)",
                 "INSERT INTO tblMaterijal VALUES ('M1','mat',2,9,9)",
                 "INSERT INTO tblKomponenteUBoji VALUES ('G','K1','B','M1')"},
                {kKeyedMat, kKomp});
    EXPECT_FALSE(f.run(f.args("tblKomponenteUBoji", "IDGrupeKonf,IDKomponente,IDBoje", "Str,Str,Str")));
    ASSERT_EQ(f.host.messages.size(), 1u);  // the material's own message only
    EXPECT_NE(f.host.messages[0].text.find("Table | tblMaterijal\r\n"), std::string::npos);
    // The material's message carries the K1 key condition in its block, as built by the test
    // helper.
    EXPECT_NE(f.host.messages[0].text.find(test::blockTail("IDMaterijal='K1'", "IDMaterijal='K1'", "", "Add")),
              std::string::npos)
        << f.host.messages[0].text;
    // The caller's entry has an empty where. Only K1 follows it, which confirms that M1 was not
    // tried.
    EXPECT_EQ(f.done.entries(), (Strings{" :: tblKomponenteUBoji", "IDMaterijal='K1' :: tblMaterijal"}));
    // The failed row leaves neither the material nor the component row in the destination.
    EXPECT_TRUE(f.dest("SELECT * FROM tblMaterijal").empty());
    EXPECT_TRUE(f.dest("SELECT * FROM tblKomponenteUBoji").empty());
    const std::string log = f.errorLogText();
    // The caller's nested block logs the key condition still ending in " AND ", as it stood when
    // the component rule ran.
    EXPECT_NE(log.find("\r\n" +
                       test::nestedBlock("tblKomponenteUBoji", "", "IDGrupeKonf='G' AND IDKomponente='K1' AND IDBoje='B' AND ",
                                   "", "UpdAdd") +
                       "\r\n"),
              std::string::npos)
        << log;
}

// A material that cannot be added for a composition does not stop the
// retry: the second material waits for the next attempt, when the first is
// already listed as done for this run and is passed over.
TEST(MaterialRulesTest, CompositionRetryAfterAMaterialThatCannotBeAdded) {
    // txtKorisnik "x" makes every material add fail, giving three messages: one each for A and B,
    // and one for the composition.
    TransferFixture f;
    f.form.setText("txtKorisnik", "x");  // the fixed user number cannot be converted
    f.databases({kKeyedMat, kSastavnica, "INSERT INTO tblMaterijal VALUES ('A','a',1,0,0)",
                 "INSERT INTO tblMaterijal VALUES ('B','b',1,0,0)",
                 "INSERT INTO tblMaterijalSastavnica VALUES ('A',1,'B',2)"},
                {kKeyedMat, kSastavnica});
    EXPECT_FALSE(f.run(f.args("tblMaterijalSastavnica", "Sifra,Rb,SifraZ", "Str,Int,Str")));
    EXPECT_EQ(f.done.entries(), (Strings{" :: tblMaterijalSastavnica", "IDMaterijal='A' :: tblMaterijal",
                               "IDMaterijal='B' :: tblMaterijal"}));
    EXPECT_TRUE(f.dest("SELECT * FROM tblMaterijal").empty());
    EXPECT_TRUE(f.dest("SELECT * FROM tblMaterijalSastavnica").empty());
    ASSERT_EQ(f.host.messages.size(), 3u);
    EXPECT_NE(f.host.messages[0].text.find("\r\n   Where | IDMaterijal='A'\r\n"), std::string::npos);
    EXPECT_NE(f.host.messages[1].text.find("\r\n   Where | IDMaterijal='B'\r\n"), std::string::npos);
    EXPECT_NE(f.host.messages[2].text.find("Table | tblMaterijalSastavnica\r\n"), std::string::npos);
    // Every entry into a handler left its block, in this order.
    const std::string log = f.errorLogText();
    const std::string composition = "Table | tblMaterijalSastavnica\r\n";
    const std::string material = "Table | tblMaterijal\r\n";
    std::vector<std::string> order;
    // Walks each "Table | " heading and records S for a composition block and M for anything else.
    // The order is attempt 1, A, attempt 2, B (A is skipped as done), attempt 3.
    for (std::size_t p = log.find("Table | "); p != std::string::npos; p = log.find("Table | ", p + 1))
        order.push_back(log.compare(p, composition.size(), composition) == 0 ? "S" : "M");
    EXPECT_EQ(order, (Strings{"S", "M", "S", "M", "S"})) << log;
    // The trailing \r\n keeps "tblMaterijalSastavnica" from matching, so exactly the two material
    // blocks are counted.
    EXPECT_EQ(test::countOf(log, material), 2u);
}

// A composition without one of its materials (Null) names nothing to add
// there: the other, missing material is added and the row saved.
TEST(MaterialRulesTest, CompositionWithoutOneMaterialIsRetried) {
    // The Null may sit in either reference column. In both cases only A is named, added with
    // SysKorisnik 8, and the row then saved.
    for (const char* row : {"('A',1,NULL,2)", "(NULL,1,'A',2)"}) {
        TransferFixture f;
        f.form.setText("txtKorisnik", "8");
        f.databases({kKeyedMat, kSastavnica, "INSERT INTO tblMaterijal VALUES ('A','a',1,0,0)",
                     std::string("INSERT INTO tblMaterijalSastavnica VALUES ") + row},
                    {kKeyedMat, kSastavnica});
        // Keyed by Rb alone, since either of the other columns may be Null.
        EXPECT_TRUE(f.run(f.args("tblMaterijalSastavnica", "Rb", "Int"))) << row;
        EXPECT_TRUE(f.host.messages.empty()) << (f.host.messages.empty() ? "" : f.host.messages[0].text);
        EXPECT_EQ(f.dest("SELECT IDMaterijal, SysKorisnik FROM tblMaterijal"), (Rows{{"A", "8"}})) << row;
        EXPECT_EQ(f.dest("SELECT COUNT(*) FROM tblMaterijalSastavnica"), (Rows{{"1"}})) << row;
        EXPECT_EQ(f.done.entries(), (Strings{" :: tblMaterijalSastavnica", "IDMaterijal='A' :: tblMaterijal"})) << row;
        // The cured error left its one block.
        EXPECT_EQ(test::countOf(f.errorLogText(), "Table | "), 1u) << row;
    }
}

// The fixed order in which dependent tables are processed. The done-list expectations below are
// built from this array.
const char* kDependents[] = {"tblIspune", "tblKlupcice", "tblZaluzine", "tblLakovi",
                             "tblOpsav", "tblMaterijalUsluga", "tblMaterijalOstalo"};

// Appends a CREATE statement for each dependent table, with IDMaterijal plus one VARCHAR column of
// the given name. The list is taken by value, so the caller's list is left untouched.
Strings withDependents(Strings sql, const std::string& extraColumn) {
    for (const char* t : kDependents)
        sql.push_back(std::string("CREATE TABLE ") + t + " (IDMaterijal VARCHAR(20), " + extraColumn + " VARCHAR(10))");
    return sql;
}

// Interactive: after each material, written or not, its dependent tables in
// their fixed order, without progress, adding only when the caller adds.
TEST(MaterialRulesTest, DependentTablesOfEachMaterialInOrderWithTheCallersAddNew) {
    // Interactive run with AddNew false. Both A and B are followed by all seven dependent tables
    // in order, even B, which is absent from the destination and so not written.
    TransferFixture f;
    Strings source = withDependents({kKeyedMat, "INSERT INTO tblMaterijal VALUES ('A','a',1,0,0)",
                                     "INSERT INTO tblMaterijal VALUES ('B','b',1,0,0)"},
                                    "V");
    for (const char* t : kDependents) {
        source.push_back(std::string("INSERT INTO ") + t + " VALUES ('A','new')");
        source.push_back(std::string("INSERT INTO ") + t + " VALUES ('B','new')");
    }
    Strings dest = withDependents({kKeyedMat, "INSERT INTO tblMaterijal VALUES ('A','old',1,0,0)"}, "V");
    dest.push_back("INSERT INTO tblIspune VALUES ('B','old')");  // B itself is missing
    f.databases(source, dest);
    auto a = f.args("tblMaterijal", "IDMaterijal", "Str");
    // With adding off, neither the missing material B nor any missing dependent row is created.
    a.AddNew = false;
    a.Progress = true;
    ASSERT_TRUE(f.run(a));
    Strings expected = {" :: tblMaterijal"};
    for (const char* id : {"A", "B"})
        for (const char* t : kDependents) expected.push_back(std::string("IDMaterijal='") + id + "' :: " + t);
    EXPECT_EQ(f.done.entries(), expected);
    EXPECT_EQ(f.progress.state().done, 1);  // the dependent transfers do not move the overall bar
    EXPECT_EQ(f.dest("SELECT IDMaterijal, Naziv FROM tblMaterijal"), (Rows{{"A", "a"}}));
    // Existing dependent rows updated (also B's, whose material was not written); none added.
    EXPECT_EQ(f.dest("SELECT IDMaterijal, V FROM tblIspune"), (Rows{{"B", "new"}}));
    EXPECT_TRUE(f.dest("SELECT * FROM tblLakovi").empty());
}

// Unattended: after the whole material table, the seven dependent tables in
// the same order, each moving the overall bar.
TEST(MaterialRulesTest, DependentTablesAfterTheMaterialsInOrder) {
    // Unattended run. The seven dependent tables follow the whole material table with empty where
    // texts, and each one adds one overall step, giving 1 + 7 = 8.
    TransferFixture f;
    f.params.Podtip = "Travenko_PrijeOkova";
    Strings source = withDependents(
        {"CREATE TABLE tblMaterijal (IDMaterijal VARCHAR(20), Naziv VARCHAR(50), Prebacen BIT)",
         "INSERT INTO tblMaterijal VALUES ('A','a',0)"},
        "V");
    for (const char* t : kDependents) source.push_back(std::string("INSERT INTO ") + t + " VALUES ('A','new')");
    f.databases(source, withDependents({"CREATE TABLE tblMaterijal (IDMaterijal VARCHAR(20), Naziv VARCHAR(50), "
                                        "Prebacen BIT)"},
                                       "V"));
    auto a = f.args("tblMaterijal", "IDMaterijal", "Str");
    a.Progress = true;
    ASSERT_TRUE(f.run(a));
    Strings expected = {" :: tblMaterijal"};
    for (const char* t : kDependents) expected.push_back(std::string(" :: ") + t);
    EXPECT_EQ(f.done.entries(), expected);
    // Eight overall steps: one for the material table and one per dependent table.
    EXPECT_EQ(f.progress.state().done, 8);
    // The empty destination dependent tables receive A's row, since this run keeps the default
    // AddNew.
    for (const char* t : kDependents)
        EXPECT_EQ(f.dest(std::string("SELECT IDMaterijal, V FROM ") + t), (Rows{{"A", "new"}})) << t;
}

// The material version is read before the once-per-run test: a pair done
// earlier in the run still reads it, and a counter that cannot be read fails
// the second pass although nothing would be transferred.
TEST(MaterialRulesTest, MaterialVersionReadBeforeThePairIsFoundDone) {
    // The second run with the same arguments finds the pair already in the done list. It still
    // reads the counter, now 40000, and fails with "Overflow"; the done list stays at one entry.
    TransferFixture f;
    f.form.setValue("chkMatVerZ", 1);
    // A settings table without Podsekcija; the counter lookup still finds the row.
    const char* settings = "CREATE TABLE tblDefaulti (Sekcija VARCHAR(30), Kljuc VARCHAR(30), Vrijednost VARCHAR(50))";
    f.databases({kKeyedMat, "INSERT INTO tblMaterijal VALUES ('A','a',1,0,0)"},
                {kKeyedMat, settings, "INSERT INTO tblDefaulti VALUES ('Zastupnik','SD_Counter','4')"});
    auto a = f.args("tblMaterijal", "IDMaterijal", "Str");
    ASSERT_TRUE(f.run(a));
    // Changes the counter directly between runs. The done list on f keeps its state from the first
    // run.
    f.dst->execute("UPDATE tblDefaulti SET Vrijednost = '40000'");
    EXPECT_FALSE(f.run(a));
    ASSERT_EQ(f.host.messages.size(), 1u);
    EXPECT_NE(f.host.messages[0].text.find("Overflow"), std::string::npos) << f.host.messages[0].text;
    EXPECT_EQ(f.done.entries(), (Strings{" :: tblMaterijal"}));
    // Unticked, the same pass is passed over as done.
    f.form.setValue("chkMatVerZ", 0);
    // With the option off, the counter is not read, and the done pair is skipped with success.
    EXPECT_TRUE(f.run(a));
}

}  // namespace
}  // namespace prb
