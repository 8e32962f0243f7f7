/*
 * Tests of the table transfer run through TransferFixture, which builds a source and a destination
 * database, calls the transfer with an argument set, and records the host's message boxes, the
 * error log, the run log and the list of table pairs already done. Each test fills both databases,
 * runs the transfer one or more times, and then checks the destination rows together with the
 * exact log and message text. Together they cover how rows are matched by key, added or updated,
 * how the delete step and the done list work, and how every failure ends in one message and one
 * error-log block. The file also tests the probes for tables, columns and recordset fields, and
 * the single-field writer SubUpisiPolje.
 */
#include "engine/transfer/table_transfer.h"

#include <gtest/gtest.h>

#include "db/values.h"
#include "platform/errors.h"
#include "platform/number_format.h"
#include "platform/value_convert.h"
#include "transfer_fixture.h"

namespace prb {
namespace {

using test::Rows;
using test::TransferFixture;

// Header line that starts every failure message, ahead of the error description and the error
// block.
const std::string kMsgHead = "Greška u funkciji 'FunPrebaciTablicu'.\r\n";

// Builds the error block exactly as the transfer writes it, with one label per line joined by
// CRLF. For example, block("tblX","9","","Sifra='A'","","UpdAdd") starts with "Table | tblX\r\n
// ErrNum | 9\r\n   Where | \r\n   WhereU | Sifra='A'" and then adds the WhereDel and flag lines.
// The error log holds this block followed by CRLF.
std::string block(const std::string& table, const std::string& num, const std::string& where,
                  const std::string& whereU, const std::string& whereDel, const std::string& flags) {
    return "Table | " + table + "\r\n   ErrNum | " + num + "\r\n   Where | " + where + "\r\n   WhereU | " + whereU +
           "\r\n   WhereDel | " + whereDel + "\r\n   Upd/Add/Del | " + flags;
}

// Shared item table: Sifra is the usual string key, Kol serves the Where and delete conditions,
// and SysKorisnik is the field that fixed values overwrite.
const char* kItem = "CREATE TABLE tblX (Sifra VARCHAR(20), Naziv VARCHAR(50), Kol INTEGER, SysKorisnik INTEGER)";

class TableTransferTest : public ::testing::Test {
protected:
    // A fresh fixture for each test; the tests that loop over cases declare a local fixture so
    // that every case starts from empty databases.
    TransferFixture f;
};

TEST_F(TableTransferTest, SkippedRowAdvancesTheOverallBarOnly) {
    f.databases({kItem, "INSERT INTO tblX VALUES ('A','a',1,0)"}, {kItem});
    auto a = f.args("tblX", "Sifra", "Str");
    a.Progress = true;
    a.Preskoci = true;
    // Sets a sub-bar total beforehand so the test can show that the skip does not touch it and
    // leaves total2 at zero.
    f.progress.SubFloodInit(4);
    EXPECT_TRUE(f.run(a));
    EXPECT_EQ(f.progress.state().done, 1);
    EXPECT_EQ(f.progress.state().total2, 0);
    EXPECT_TRUE(f.dest("SELECT * FROM tblX").empty());
    // A skipped table is not entered in the done list.
    EXPECT_TRUE(f.done.empty());
    // Without Progress nothing moves either.
    a.Progress = false;
    EXPECT_TRUE(f.run(a));
    EXPECT_EQ(f.progress.state().done, 1);
}

TEST_F(TableTransferTest, TableMissingOnEitherSideIsPassedOverSilently) {
    f.databases({kItem, "INSERT INTO tblX VALUES ('A','a',1,0)", "CREATE TABLE tblY (ID INTEGER)"},
                {"CREATE TABLE tblY (ID INTEGER)", "INSERT INTO tblY VALUES (5)"});
    // Switches on the run log; a missing table must leave it empty even so.
    f.form.setValue("chkFile", 1);
    auto a = f.args("tblX", "Sifra", "Str");
    a.Delete = true;
    EXPECT_TRUE(f.run(a));
    // Missing from both databases: the run still reports success.
    auto b = f.args("tblZ");  // in neither
    b.Delete = true;
    EXPECT_TRUE(f.run(b));
    // Source lacks it: the destination's rows are not deleted.
    TransferFixture g;
    g.databases({kItem}, {"CREATE TABLE tblY (ID INTEGER)", "INSERT INTO tblY VALUES (5)"});
    auto c = g.args("tblY", "ID", "Lng");
    c.Delete = true;
    EXPECT_TRUE(g.run(c));
    // With the source table missing, the delete step never runs, so the destination row survives.
    EXPECT_EQ(g.dest("SELECT ID FROM tblY"), (Rows{{"5"}}));
    EXPECT_TRUE(g.host.messages.empty());
    EXPECT_TRUE(f.host.messages.empty());
    EXPECT_TRUE(f.done.empty());
    EXPECT_EQ(f.errorLogText(), "");
    EXPECT_EQ(f.runLogText(), "");
}

TEST_F(TableTransferTest, AddsAndUpdatesByKeyWithExactLogLines) {
    f.databases({kItem, "INSERT INTO tblX VALUES ('A','Alpha',5,9)", "INSERT INTO tblX VALUES ('B','Beta',6,9)"},
                {kItem, "INSERT INTO tblX VALUES ('B','old',1,1)"});
    f.form.setValue("chkFile", 1);
    auto a = f.args("tblX", "Sifra", "Str");
    a.Fields = "SysKorisnik";
    a.Types = "Lng";
    a.Values = "3";
    ASSERT_TRUE(f.run(a));
    EXPECT_EQ(f.dest("SELECT Sifra, Naziv, Kol, SysKorisnik FROM tblX ORDER BY Sifra"),
              (Rows{{"A", "Alpha", "5", "3"}, {"B", "Beta", "6", "3"}}));
    // AddNew lines list every field, the key included, while Update lines list only non-key
    // fields; both end in "Update end". Each row gets its own open line holding the key condition.
    EXPECT_EQ(f.runLogText(),
              "\r\ntblX | SQL open | Sifra='A'\r\n"
              "\r\n   AddNew begin\r\n"
              "      Sifra | A\r\n"
              "      Naziv | Alpha\r\n"
              "      Kol | 5\r\n"
              "      SysKorisnik | 3\r\n"
              "   Update end\r\n"
              "\r\ntblX | SQL open | Sifra='B'\r\n"
              "\r\n   Update begin\r\n"
              "      Naziv | Beta\r\n"
              "      Kol | 6\r\n"
              "      SysKorisnik | 3\r\n"
              "   Update end\r\n");
    // Each done-list entry is "<Where> :: <table>"; with an empty Where it starts with a space.
    EXPECT_EQ(f.done.entries(), (std::vector<std::string>{" :: tblX"}));
    EXPECT_EQ(f.errorLogText(), "");
}

TEST_F(TableTransferTest, DecisionFollowsUpdateAndAddNew) {
    struct Case {
        bool update, addNew;
        Rows expected;
    };
    // A is present in the destination and B is not: Update decides the fate of A and AddNew
    // decides that of B.
    const Case cases[] = {
        {true, true, {{"A", "new"}, {"B", "new"}}},
        {true, false, {{"A", "new"}}},
        {false, true, {{"A", "old"}, {"B", "new"}}},
        {false, false, {{"A", "old"}}},
    };
    for (const auto& c : cases) {
        TransferFixture f;
        f.databases({kItem, "INSERT INTO tblX VALUES ('A','new',1,0)", "INSERT INTO tblX VALUES ('B','new',1,0)"},
                    {kItem, "INSERT INTO tblX VALUES ('A','old',1,0)"});
        auto a = f.args("tblX", "Sifra", "Str");
        a.Update = c.update;
        a.AddNew = c.addNew;
        EXPECT_TRUE(f.run(a));
        EXPECT_EQ(f.dest("SELECT Sifra, Naziv FROM tblX ORDER BY Sifra"), c.expected) << c.update << c.addNew;
    }
}

TEST_F(TableTransferTest, TwoKeyConditionInTheLog) {
    const char* t = "CREATE TABLE tblK (IDKorisnik INTEGER, Sekcija VARCHAR(10), V VARCHAR(10))";
    f.databases({t, "INSERT INTO tblK VALUES (12,'A','x')"}, {t, "INSERT INTO tblK VALUES (12,'A','y')"});
    f.form.setValue("chkFile", 1);
    // Key fields and types are parallel comma lists. Lng keys go into the condition unquoted, Str
    // keys are single-quoted, and the parts are joined with " AND ".
    ASSERT_TRUE(f.run(f.args("tblK", "IDKorisnik,Sekcija", "Lng,Str")));
    EXPECT_EQ(f.dest("SELECT * FROM tblK"), (Rows{{"12", "A", "x"}}));
    EXPECT_EQ(f.runLogText(),
              "\r\ntblK | SQL open | IDKorisnik=12 AND Sekcija='A'\r\n\r\n   Update begin\r\n      V | x\r\n"
              "   Update end\r\n");
}

TEST_F(TableTransferTest, KeyHoldingAQuoteIsTransferred) {
    f.databases({kItem, "INSERT INTO tblX VALUES ('O''Brien','new',1,0)", "INSERT INTO tblX VALUES ('x'' OR ''1''=''1','n2',1,0)"},
                {kItem, "INSERT INTO tblX VALUES ('O''Brien','old',1,0)", "INSERT INTO tblX VALUES ('Z','keep',1,0)"});
    f.form.setValue("chkFile", 1);
    // Each quoted key, the injection-shaped one among them, lands as a row of its own; the
    // unrelated row Z is left alone.
    ASSERT_TRUE(f.run(f.args("tblX", "Sifra", "Str")));
    EXPECT_EQ(f.dest("SELECT Sifra, Naziv FROM tblX ORDER BY Sifra"),
              (Rows{{"O'Brien", "new"}, {"Z", "keep"}, {"x' OR '1'='1", "n2"}}));
    const std::string log = f.runLogText();
    // The open line shows the key text as it is, with its quote not doubled.
    EXPECT_NE(log.find("tblX | SQL open | Sifra='O'Brien'\r\n"), std::string::npos);
    EXPECT_TRUE(f.host.messages.empty());
}

TEST_F(TableTransferTest, DeleteStepUsesWhereAndShowsItInTheErrorBlock) {
    f.databases({kItem, "INSERT INTO tblX VALUES ('A','a',1,0)"},
                {kItem, "INSERT INTO tblX VALUES ('A','a',1,0)", "INSERT INTO tblX VALUES ('B','b',2,0)",
                 "INSERT INTO tblX VALUES ('C','c',2,0)"});
    auto a = f.args("tblX", "Sifra", "Str");
    a.Delete = true;
    a.Where = "(Kol = 1)";
    a.Fields = "Kol";
    a.Types = "Lng";
    // "x" cannot be stored in the Lng field Kol, so the run fails after the delete step has
    // already run.
    a.Values = "x";  // fails at the first written row, after the delete step
    EXPECT_FALSE(f.run(a));
    // The delete step removed A, the only row matching Where; the failed write leaves B and C and
    // does not bring A back.
    EXPECT_EQ(f.dest("SELECT Sifra FROM tblX ORDER BY Sifra"), (Rows{{"B"}, {"C"}}));
    // The block shows Where in the WhereDel slot, flags UpdAddDel because Delete is set, and a
    // WhereU built from the missing-row key QQQ instead of the source key A.
    const std::string b = block("tblX", "13", "(Kol = 1)", "Sifra='QQQ'", "(Kol = 1)", "UpdAddDel");
    EXPECT_EQ(f.errorLogText(), b + "\r\n");
    ASSERT_EQ(f.host.messages.size(), 1u);
    EXPECT_EQ(f.host.messages[0].text, kMsgHead + "Type mismatch\r\n\r\n" + b);
    EXPECT_EQ(f.host.messages[0].title, kAppTitle);
    // The failure message uses the application title and no icon.
    EXPECT_EQ(f.host.messages[0].icon, MsgIcon::None);
}

TEST_F(TableTransferTest, DeleteWithoutConditionsEmptiesTheTable) {
    // Neither Where nor WhereDel is set, so the delete step empties the whole destination table.
    f.databases({kItem}, {kItem, "INSERT INTO tblX VALUES ('A','a',1,0)"});
    auto a = f.args("tblX", "Sifra", "Str");
    a.Delete = true;
    EXPECT_TRUE(f.run(a));
    EXPECT_TRUE(f.dest("SELECT * FROM tblX").empty());
}

TEST_F(TableTransferTest, DeleteMakesEveryRowGoTheAddWay) {
    // The destination row outside the delete scope keeps its key, yet the
    // source row is added beside it: the lookup uses the missing-row value.
    for (bool addNew : {true, false}) {
        TransferFixture f;
        f.databases({kItem, "INSERT INTO tblX VALUES ('A','new',1,0)", "INSERT INTO tblX VALUES ('B','new',1,0)"},
                    {kItem, "INSERT INTO tblX VALUES ('A','old',2,0)"});
        f.form.setValue("chkFile", 1);
        auto a = f.args("tblX", "Sifra", "Str");
        a.Delete = true;
        // Only destination rows with Kol = 1 are deleted, so the existing A (Kol 2) stays in
        // place.
        a.WhereDel = "Kol = 1";
        a.AddNew = addNew;
        EXPECT_TRUE(f.run(a));
        if (addNew) {
            EXPECT_EQ(f.dest("SELECT Sifra, Naziv FROM tblX ORDER BY Sifra, Naziv"),
                      (Rows{{"A", "new"}, {"A", "old"}, {"B", "new"}}));
            const std::string log = f.runLogText();
            EXPECT_NE(log.find("tblX | SQL open | Sifra='QQQ'\r\n\r\n   AddNew begin"), std::string::npos);
        } else {
            EXPECT_EQ(f.dest("SELECT Sifra, Naziv FROM tblX"), (Rows{{"A", "old"}}));
            // With AddNew off and every row routed to add, nothing is written or logged.
            EXPECT_EQ(f.runLogText(), "");
        }
    }
}

// The numeric counterpart of QQQ is -9999; a destination row that really has that key is found and
// updated.
TEST_F(TableTransferTest, DeleteWithNumberKeyUsesMinus9999) {
    const char* t = "CREATE TABLE tblN (ID INTEGER, V VARCHAR(5))";
    f.databases({t, "INSERT INTO tblN VALUES (-9999,'s')"}, {t, "INSERT INTO tblN VALUES (-9999,'d')"});
    f.form.setValue("chkFile", 1);
    auto a = f.args("tblN", "ID", "Lng");
    a.Delete = true;
    // The delete scope matches no row, so the destination row -9999 survives to be found.
    a.WhereDel = "ID = 0";
    EXPECT_TRUE(f.run(a));
    // The key text -9999 finds the destination's row of that number: updated.
    EXPECT_EQ(f.dest("SELECT ID, V FROM tblN"), (Rows{{"-9999", "s"}}));
    EXPECT_NE(f.runLogText().find("tblN | SQL open | ID=-9999\r\n\r\n   Update begin"), std::string::npos);
}

TEST_F(TableTransferTest, ShortParallelListsFailThroughTheHandler) {
    struct Case {
        const char* keyFields;
        const char* keyTypes;
        const char* fields;
        const char* types;
        const char* values;
        const char* whereU;
    };
    // Each case leaves one parallel list short: key types, field types, or values. The first case
    // fails while it builds the key condition, so WhereU keeps its trailing " AND ".
    const Case cases[] = {
        {"Sifra,Kol", "Str", "", "", "", "Sifra='A' AND "},
        {"Sifra", "Str", "Naziv,Kol", "Str", "x,1", "Sifra='A'"},
        {"Sifra", "Str", "Naziv,Kol", "Str,Lng", "x", "Sifra='A'"},
    };
    for (const auto& c : cases) {
        TransferFixture f;
        f.databases({kItem, "INSERT INTO tblX VALUES ('A','a',1,0)"}, {kItem});
        auto a = f.args("tblX", c.keyFields, c.keyTypes);
        a.Fields = c.fields;
        a.Types = c.types;
        a.Values = c.values;
        EXPECT_FALSE(f.run(a)) << c.keyTypes << c.types << c.values;
        const std::string b = block("tblX", "9", "", c.whereU, "", "UpdAdd");
        ASSERT_EQ(f.host.messages.size(), 1u);
        EXPECT_EQ(f.host.messages[0].text, kMsgHead + "Subscript out of range\r\n\r\n" + b);
        EXPECT_EQ(f.errorLogText(), b + "\r\n");
        // The failure comes before the first write, so the destination stays empty.
        EXPECT_TRUE(f.dest("SELECT * FROM tblX").empty());
    }
}

TEST_F(TableTransferTest, ShortListsAreHarmlessWhileNoEntryIsNeeded) {
    // No source rows: the missing key type is never needed.
    f.databases({kItem}, {kItem});
    // Kol has no key type, but with no source rows the list is never indexed.
    EXPECT_TRUE(f.run(f.args("tblX", "Sifra,Kol", "Str")));
    EXPECT_TRUE(f.host.messages.empty());
}

TEST_F(TableTransferTest, NullKeyFailsAlsoWithDelete) {
    for (bool del : {false, true}) {
        TransferFixture f;
        // A NULL key fails while the condition is built, so WhereU is still empty in the block.
        f.databases({kItem, "INSERT INTO tblX VALUES (NULL,'a',1,0)"}, {kItem});
        auto a = f.args("tblX", "Sifra", "Str");
        a.Delete = del;
        EXPECT_FALSE(f.run(a));
        ASSERT_EQ(f.host.messages.size(), 1u);
        EXPECT_EQ(f.host.messages[0].text,
                  kMsgHead + "Invalid use of Null\r\n\r\n" +
                      block("tblX", "94", "", "", "", del ? "UpdAddDel" : "UpdAdd"));
    }
}

TEST_F(TableTransferTest, NoKeyFieldsAddsEveryRow) {
    f.databases({kItem, "INSERT INTO tblX VALUES ('A','a',1,0)", "INSERT INTO tblX VALUES ('B','b',1,0)"},
                {kItem, "INSERT INTO tblX VALUES ('A','a',1,0)"});
    f.form.setValue("chkFile", 1);
    // No key fields: the condition is empty, and every source row is added even though AddNew is
    // False, which duplicates A.
    auto a = f.args("tblX");
    a.Update = true;
    a.AddNew = false;
    ASSERT_TRUE(f.run(a));
    EXPECT_EQ(f.dest("SELECT Sifra FROM tblX ORDER BY Sifra"), (Rows{{"A"}, {"A"}, {"B"}}));
    // The first 41 characters are the open line, whose condition is empty, followed by the AddNew
    // begin line.
    EXPECT_EQ(f.runLogText().substr(0, 41), "\r\ntblX | SQL open | \r\n\r\n   AddNew begin\r\n");
    // Both flags False: nothing is written.
    TransferFixture g;
    g.databases({kItem, "INSERT INTO tblX VALUES ('A','a',1,0)"}, {kItem});
    auto b = g.args("tblX");
    b.Update = b.AddNew = false;
    EXPECT_TRUE(g.run(b));
    EXPECT_TRUE(g.dest("SELECT * FROM tblX").empty());
}

// Naziv holds at most five characters, so the second source row cannot be stored.
const char* kShortItem = "CREATE TABLE tblX (Sifra VARCHAR(20), Naziv VARCHAR(5))";

// Without key fields both flags become True at the first row, and the error
// block of a later row shows them so; the open line ends in the empty key
// condition and field texts are logged trimmed.
TEST_F(TableTransferTest, FlagsRewrittenWithoutKeysShowInTheBlockAndTheLog) {
    f.form.setValue("chkFile", 1);
    f.databases({kShortItem, "INSERT INTO tblX VALUES ('A',' a ')", "INSERT INTO tblX VALUES ('B','much too long')"},
                {kShortItem, "INSERT INTO tblX VALUES ('A','old')"});
    auto a = f.args("tblX");
    a.AddNew = false;
    EXPECT_FALSE(f.run(a));
    // The first row was added beside the old A and keeps its spaces in the database; the second
    // row wrote nothing.
    EXPECT_EQ(f.dest("SELECT Sifra, Naziv FROM tblX ORDER BY Naziv"), (Rows{{"A", " a "}, {"A", "old"}}));
    ASSERT_EQ(f.host.messages.size(), 1u);
    // Although AddNew was False, the block shows UpdAdd.
    EXPECT_NE(f.host.messages[0].text.find(test::blockTail("", "", "", "UpdAdd")), std::string::npos)
        << f.host.messages[0].text;
    EXPECT_EQ(f.runLogText(),
              "\r\ntblX | SQL open | \r\n\r\n   AddNew begin\r\n      Sifra | A\r\n      Naziv | a\r\n   Update end\r\n"
              // The value that cannot be stored raises before its line is written.
              "\r\ntblX | SQL open | \r\n\r\n   AddNew begin\r\n      Sifra | B\r\n");
}

TEST_F(TableTransferTest, FixedValuesByTypeCode) {
    const char* t =
        "CREATE TABLE tblF (K VARCHAR(5), S VARCHAR(10), L INTEGER, I SMALLINT, D DOUBLE, B BIT, O VARCHAR(10))";
    // Pins the number format in use while the fixed value 2.5 is parsed as Dbl.
    ScopedNumberFormat fmt('.', ',');
    f.databases({t, "INSERT INTO tblF VALUES ('A','src',1,1,1.0,0,'src')"}, {t});
    f.form.setValue("chkFile", 1);
    auto a = f.args("tblF", "K", "Str");
    // Missing is not a column of tblF; the run still succeeds, so the field is skipped.
    a.Fields = "S,L,I,D,B,O,Missing";
    a.Types = "Str,Lng,Int,Dbl,Bln,Xyz,Lng";
    a.Values = "txt,70000,12,2.5,True,zz,1";
    ASSERT_TRUE(f.run(a));
    auto rs = f.dst->openRecordset("SELECT S, L, I, D, B, O FROM tblF", db::CursorType::ForwardOnly,
                                   db::LockType::ReadOnly);
    ASSERT_FALSE(rs->eof());
    EXPECT_EQ(FunUTekst(rs->value(0)), "txt");
    // 70000 fits a Lng fixed value, while the next test shows 40000 failing as Int.
    EXPECT_EQ(conv::toInt32(rs->value(1)), 70000);
    EXPECT_EQ(conv::toInt32(rs->value(2)), 12);
    EXPECT_DOUBLE_EQ(conv::toDouble(rs->value(3)), 2.5);
    EXPECT_TRUE(conv::toBool(rs->value(4)));
    EXPECT_TRUE(rs->value(5).isNull());  // an unknown type code writes nothing and copies nothing
    rs->close();
    const std::string log = f.runLogText();
    // Bln logs as True; the unknown type code O and the missing field Missing add no log lines.
    EXPECT_NE(log.find("      S | txt\r\n      L | 70000\r\n      I | 12\r\n      D | 2.5\r\n      B | True\r\n   Update end"),
              std::string::npos)
        << log;
}

TEST_F(TableTransferTest, FixedNumberThatIsNoNumberFails) {
    struct Case {
        const char* type;
        const char* value;
        const char* num;
        const char* description;
    };
    // Each case is a fixed value for Kol that cannot be used: not a number, an overflow for Int,
    // an empty value list, and a blank. The empty list fails as an index out of range, not as a
    // mismatch.
    for (const Case c : {Case{"Lng", "abc", "13", "Type mismatch"}, Case{"Int", "40000", "6", "Overflow"},
                         Case{"Lng", "", "9", "Subscript out of range"},
                         Case{"Lng", " ", "13", "Type mismatch"}}) {
        TransferFixture f;
        f.databases({kItem, "INSERT INTO tblX VALUES ('A','a',7,7)"}, {kItem});
        auto a = f.args("tblX", "Sifra", "Str");
        a.Fields = "Kol";
        a.Types = c.type;
        a.Values = c.value;
        EXPECT_FALSE(f.run(a));
        ASSERT_EQ(f.host.messages.size(), 1u);
        EXPECT_EQ(f.host.messages[0].text, kMsgHead + c.description + "\r\n\r\n" +
                                               block("tblX", c.num, "", "Sifra='A'", "", "UpdAdd"));
        EXPECT_TRUE(f.dest("SELECT * FROM tblX").empty());
    }
}

TEST_F(TableTransferTest, SamePairTwiceInOneRun) {
    f.databases({kItem, "INSERT INTO tblX VALUES ('A','a',1,0)"}, {kItem});
    // SamoJednom is on by default: the second run of the same Where and table pair is skipped, so
    // one row is added in total.
    auto a = f.args("tblX");  // no key: every pass adds
    a.Where = "(Kol = 1)";
    ASSERT_TRUE(f.run(a));
    ASSERT_TRUE(f.run(a));
    EXPECT_EQ(f.dest("SELECT COUNT(*) FROM tblX"), (Rows{{"1"}}));
    EXPECT_EQ(f.done.entries(), (std::vector<std::string>{"(Kol = 1) :: tblX"}));
    // With SamoJednom off the pair is transferred again, but it is not listed a second time.
    a.SamoJednom = false;
    ASSERT_TRUE(f.run(a));
    EXPECT_EQ(f.dest("SELECT COUNT(*) FROM tblX"), (Rows{{"2"}}));
    EXPECT_EQ(f.done.size(), 1u);
    // Another condition is another pair.
    a.Where = "(Kol = 2)";
    a.SamoJednom = true;
    ASSERT_TRUE(f.run(a));
    EXPECT_EQ(f.done.size(), 2u);
    // A new run starts with an empty list.
    f.done.clear();
    a.Where = "(Kol = 1)";
    ASSERT_TRUE(f.run(a));
    EXPECT_EQ(f.dest("SELECT COUNT(*) FROM tblX"), (Rows{{"3"}}));
}

TEST_F(TableTransferTest, ProgressOverTheSourceRows) {
    f.databases({kItem, "INSERT INTO tblX VALUES ('A','a',1,0)", "INSERT INTO tblX VALUES ('B','b',1,0)",
                 "INSERT INTO tblX VALUES ('C','c',2,0)"},
                {kItem});
    auto a = f.args("tblX", "Sifra", "Str");
    a.Progress = true;
    a.Where = "(Kol = 1)";
    ASSERT_TRUE(f.run(a));
    // The overall bar moves by one per table. The sub bar counts only the source rows that match
    // Where, 2 of 3, and finishes at 2.
    EXPECT_EQ(f.progress.state().done, 1);
    EXPECT_EQ(f.progress.state().total2, 2);
    EXPECT_EQ(f.progress.state().done2, 2);
}

TEST_F(TableTransferTest, MissingDestinationFieldLeftOutOnlyInInteractiveUse) {
    const char* narrow = "CREATE TABLE tblX (Sifra VARCHAR(20), naziv VARCHAR(50))";
    f.databases({kItem, "INSERT INTO tblX VALUES ('A','a',1,0)"}, {narrow});
    ASSERT_TRUE(f.run(f.args("tblX", "Sifra", "Str")));
    // "naziv" is not "Naziv": the exact probe leaves it out.
    EXPECT_EQ(f.dest("SELECT Sifra, naziv FROM tblX"), (Rows{{"A", ""}}));

    TransferFixture g;
    // In this run mode a destination field that cannot be found raises "Item cannot be found", and
    // no row is stored.
    g.params.Podtip = "Lomardis";
    g.databases({kItem, "INSERT INTO tblX VALUES ('A','a',1,0)"}, {narrow});
    EXPECT_FALSE(g.run(g.args("tblX", "Sifra", "Str")));
    ASSERT_EQ(g.host.messages.size(), 1u);
    EXPECT_NE(g.host.messages[0].text.find("Item cannot be found"), std::string::npos) << g.host.messages[0].text;
    EXPECT_TRUE(g.dest("SELECT * FROM tblX").empty());
}

TEST_F(TableTransferTest, WhereBoundValuesAreShownAndKeyed) {
    f.databases({kItem, "INSERT INTO tblX VALUES ('it''s','a',1,0)", "INSERT INTO tblX VALUES ('B','b',1,0)"},
                {kItem});
    auto a = f.args("tblX", "Sifra", "Str");
    // Each ? is bound from WhereParams in turn; the done entry shows the bound value as a quoted
    // literal with its quote doubled.
    a.Where = "Sifra=?";
    a.WhereParams = {Value("it's")};
    ASSERT_TRUE(f.run(a));
    EXPECT_EQ(f.dest("SELECT Sifra FROM tblX"), (Rows{{"it's"}}));
    EXPECT_EQ(f.done.entries(), (std::vector<std::string>{"Sifra='it''s' :: tblX"}));
    a.WhereParams = {Value("B")};
    ASSERT_TRUE(f.run(a));
    // A different bound value forms a different pair, so B is transferred too.
    EXPECT_EQ(f.done.size(), 2u);
    EXPECT_EQ(f.dest("SELECT COUNT(*) FROM tblX"), (Rows{{"2"}}));
}

TEST_F(TableTransferTest, ListFilledBeforeTheCallIsHonoured) {
    f.databases({kItem, "INSERT INTO tblX VALUES ('A','a',1,0)"}, {kItem});
    auto a = f.args("tblX", "Sifra", "Str");
    a.Where = "(Kol = 1)";
    // A pair that is already on the list is skipped, and no entry is added.
    for (const char* k : {"x :: tblY", "(Kol = 1) :: tblX", "z :: tblZ"}) f.done.add(k);
    ASSERT_TRUE(f.run(a));
    EXPECT_TRUE(f.dest("SELECT * FROM tblX").empty());
    EXPECT_EQ(f.done.size(), 3u);
    // Emptied by a new run: transferred again, listed once.
    f.done.clear();
    ASSERT_TRUE(f.run(a));
    EXPECT_EQ(f.dest("SELECT Sifra FROM tblX"), (Rows{{"A"}}));
    EXPECT_EQ(f.done.entries(), (std::vector<std::string>{"(Kol = 1) :: tblX"}));
    // The list compares exactly: another letter case is another pair.
    a.Where = "(KOL = 1)";
    ASSERT_TRUE(f.run(a));
    EXPECT_EQ(f.done.size(), 2u);
}

TEST_F(TableTransferTest, ClosedConnectionFailsThroughTheHandler) {
    f.databases({kItem}, {kItem});
    // A closed destination fails through the handler with its error number, and the block's WhereU
    // is empty.
    f.dst->close();
    EXPECT_FALSE(f.run(f.args("tblX", "Sifra", "Str")));
    ASSERT_EQ(f.host.messages.size(), 1u);
    EXPECT_EQ(f.host.messages[0].text, kMsgHead + "Operation is not allowed when the object is closed.\r\n\r\n" +
                                           block("tblX", "-2146824584", "", "", "", "UpdAdd"));
    auto a = f.args("tblX");
    // A null destination fails in the same way and adds a second message.
    a.destination = nullptr;
    EXPECT_FALSE(f.run(a));
    EXPECT_EQ(f.host.messages.size(), 2u);
}

TEST_F(TableTransferTest, Probes) {
    f.databases({kItem}, {"CREATE TABLE tblY (ID INTEGER, Naziv VARCHAR(5))"});
    EXPECT_TRUE(FunPostojiTablica(*f.src, "tblX"));
    EXPECT_FALSE(FunPostojiTablica(*f.src, "tblY"));
    // The table probe needs an exact table name, so text with a WHERE tail is not found.
    EXPECT_FALSE(FunPostojiTablica(*f.src, "tblX WHERE"));
    EXPECT_TRUE(FunPostojiKolona(*f.src, "tblX", "Kol"));
    EXPECT_FALSE(FunPostojiKolona(*f.src, "tblX", "Ind"));
    EXPECT_FALSE(FunPostojiKolona(*f.src, "tblY", "ID"));
    auto rs = f.dst->openRecordset("SELECT * FROM tblY", db::CursorType::Keyset, db::LockType::Optimistic);
    // FunPostojiPolje matches recordset field names case-sensitively.
    EXPECT_TRUE(FunPostojiPolje(*rs, "Naziv"));
    EXPECT_FALSE(FunPostojiPolje(*rs, "naziv"));
    EXPECT_FALSE(FunPostojiPolje(*rs, "Opis"));
}

// A catalog that cannot answer is no proof that a table is missing: the table
// fails through the handler instead of being passed over as transferred.
TEST_F(TableTransferTest, ACatalogThatCannotAnswerFailsTheTable) {
    class LostCatalog final : public db::ForwardingConnection {
    public:
        using ForwardingConnection::ForwardingConnection;
        // Every catalog query raises a provider error instead of returning an answer.
        bool hasTable(const std::string&) override { raise(errnum::ProviderGeneric, "Communication link failure"); }
    };
    f.databases({kItem, "INSERT INTO tblX VALUES ('A', 'a', 1, 0)"}, {kItem});
    LostCatalog lost(*f.dst);
    // The probe passes the error on as RuntimeError instead of reporting the table as missing.
    EXPECT_THROW(FunPostojiTablica(lost, "tblX"), RuntimeError);
    auto a = f.args("tblX", "Sifra", "Str");
    a.destination = &lost;
    EXPECT_FALSE(f.run(a));
    ASSERT_EQ(f.host.messages.size(), 1u);
    EXPECT_NE(f.host.messages[0].text.find("Communication link failure"), std::string::npos) << f.host.messages[0].text;
    // The table fails through the handler with the provider text, and no row is written.
    EXPECT_TRUE(f.dest("SELECT * FROM tblX").empty());
}

TEST_F(TableTransferTest, SubUpisiPoljeByRunMode) {
    f.databases({kItem}, {"CREATE TABLE tblY (ID INTEGER, Naziv VARCHAR(5))"});
    f.form.setValue("chkFile", 1);
    auto rs = f.dst->openRecordset("SELECT * FROM tblY", db::CursorType::Keyset, db::LockType::Optimistic);
    rs->addNew();
    SubUpisiPolje(*rs, "ID", Value(std::int32_t(4)), f.env);
    // Interactive mode: a field name that does not match exactly is skipped without error and
    // without a log line.
    SubUpisiPolje(*rs, "naziv", Value(" ab "), f.env);  // interactive: exact names only
    SubUpisiPolje(*rs, "Opis", Value("x"), f.env);
    rs->update();
    EXPECT_EQ(f.dest("SELECT ID, Naziv FROM tblY"), (Rows{{"4", ""}}));
    f.params.Podtip = "Lomardis";
    rs->addNew();
    // In a run mode the name is resolved by the recordset, so naziv finds Naziv, but a missing
    // field raises.
    SubUpisiPolje(*rs, "naziv", Value(" ab "), f.env);  // a run mode finds it as the recordset does
    EXPECT_THROW(SubUpisiPolje(*rs, "Opis", Value("x"), f.env), RuntimeError);
    rs->update();
    EXPECT_EQ(f.dest("SELECT Naziv FROM tblY WHERE ID IS NULL"), (Rows{{" ab "}}));
    // Each written field adds a run-log line with the name as passed and the value trimmed, while
    // the stored value keeps its spaces.
    EXPECT_EQ(f.runLogText(), "      ID | 4\r\n      naziv | ab\r\n");
}

}  // namespace
}  // namespace prb
