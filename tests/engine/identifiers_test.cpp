/*
 * Pins how new partner and note numbers and the two tblDefaulti counters follow from the rows
 * already stored, and which texts the user check takes as a whole number. Each case builds a fresh
 * SQLite file through the fixture, so no case sees another's rows. Failures are expected as
 * RuntimeError, and overflows are told apart by errnum::Overflow.
 */
#include "engine/transfer/identifiers.h"

#include <gtest/gtest.h>

#include "platform/errors.h"
#include "transfer_fixture.h"

namespace prb {
namespace {

using test::createDatabase;
using test::queryRows;
using test::Rows;
using test::TempDir;

class IdentifiersTest : public ::testing::Test {
protected:
    // Each call makes a new file, db1.db, db2.db and so on, in the temporary directory; n is
    // raised before use, so names never repeat within a test.
    std::unique_ptr<db::Connection> db(const std::vector<std::string>& sql) {
        return createDatabase(dir / ("db" + std::to_string(++n) + ".db"), sql);
    }
    TempDir dir;
    int n = 0;
};

TEST_F(IdentifiersTest, PartnerNumbersStartAt10000) {
    struct Case {
        std::vector<std::string> rows;
        std::int32_t expected;
    };
    // The result is the largest stored number plus one, but never below 10000: no rows or 57 gives
    // 10000, 10000 gives 10001, and 10044 among 12 and 300 gives 10045 whatever the row order.
    const Case cases[] = {{{}, 10000},
                          {{"57"}, 10000},
                          {{"10000"}, 10001},
                          {{"12", "10044", "300"}, 10045}};
    for (const auto& c : cases) {
        std::vector<std::string> sql = {"CREATE TABLE tblPartner (IDPartner INTEGER, Naziv VARCHAR(20))"};
        for (const auto& r : c.rows) sql.push_back("INSERT INTO tblPartner VALUES (" + r + ", 'p')");
        auto cn = db(sql);
        EXPECT_EQ(FunNoviIDPartner(*cn), c.expected);
    }
}

TEST_F(IdentifiersTest, PartnerNumberFailures) {
    // A table whose only number is NULL fails instead of falling back to 10000.
    auto nul = db({"CREATE TABLE tblPartner (IDPartner INTEGER)", "INSERT INTO tblPartner VALUES (NULL)"});
    EXPECT_THROW(FunNoviIDPartner(*nul), RuntimeError);
    // 2147483647 is the largest int32_t, so the next number must be reported as Overflow.
    auto top = db({"CREATE TABLE tblPartner (IDPartner INTEGER)", "INSERT INTO tblPartner VALUES (2147483647)"});
    try {
        FunNoviIDPartner(*top);
        ADD_FAILURE() << "no overflow";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), errnum::Overflow);
    }
    auto none = db({"CREATE TABLE tblOther (ID INTEGER)"});
    EXPECT_THROW(FunNoviIDPartner(*none), RuntimeError);
}

TEST_F(IdentifiersTest, NoteNumbersHaveNoLowerBound) {
    auto empty = db({"CREATE TABLE tblNapomene (sifra INTEGER)"});
    // Unlike partner numbers, these start at 1 on an empty table, and a largest value of 9 gives
    // 10.
    EXPECT_EQ(FunNovaSifraNapomene(*empty), 1);
    auto nine = db({"CREATE TABLE tblNapomene (sifra INTEGER)", "INSERT INTO tblNapomene VALUES (3)",
                    "INSERT INTO tblNapomene VALUES (9)"});
    EXPECT_EQ(FunNovaSifraNapomene(*nine), 10);
}

TEST_F(IdentifiersTest, AgentCounterIsReadNotRaised) {
    struct Case {
        const char* stored;  // nullptr: no row
        std::int16_t expected;
    };
    // '7' and '7.9' both give 8, so the fraction does not carry into the result; no row, empty
    // text, NULL and non-numeric text give 0, and '-1' gives 0 as well.
    for (const Case c : {Case{nullptr, 0}, Case{"'7'", 8}, Case{"'7.9'", 8}, Case{"''", 0}, Case{"'abc'", 0},
                         Case{"NULL", 0}, Case{"'-1'", 0}}) {
        std::vector<std::string> sql = {
            "CREATE TABLE tblDefaulti (Sekcija VARCHAR(30), Podsekcija VARCHAR(30), Kljuc VARCHAR(30), "
            "Vrijednost VARCHAR(50))",
            "INSERT INTO tblDefaulti VALUES ('Zastupnik','','Other','99')"};
        if (c.stored)
            sql.push_back(std::string("INSERT INTO tblDefaulti VALUES ('Zastupnik','','SD_Counter',") + c.stored + ")");
        auto cn = db(sql);
        EXPECT_EQ(FunSljedeciSDCounter(*cn), c.expected) << (c.stored ? c.stored : "none");
        if (c.stored) {
            // Still exactly one SD_Counter row after the call: it adds none.
            EXPECT_EQ(queryRows(*cn, "SELECT COUNT(*) FROM tblDefaulti WHERE Kljuc = 'SD_Counter'"), (Rows{{"1"}}));
        }
    }
    // This table has no Podsekcija column; 32767 is the largest int16_t, so the next value must
    // overflow.
    auto big = db({"CREATE TABLE tblDefaulti (Sekcija VARCHAR(30), Kljuc VARCHAR(30), Vrijednost VARCHAR(50))",
                   "INSERT INTO tblDefaulti VALUES ('Zastupnik','SD_Counter','32767')"});
    try {
        FunSljedeciSDCounter(*big);
        ADD_FAILURE() << "no overflow";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), errnum::Overflow);
    }
}

TEST_F(IdentifiersTest, TypeCounterRaisedByOne) {
    auto cn = db({"CREATE TABLE tblDefaulti (Sekcija VARCHAR(30), Kljuc VARCHAR(30), Vrijednost VARCHAR(50))",
                  "INSERT INTO tblDefaulti VALUES ('Parametri serije','TS_Counter_Upd','41')",
                  "INSERT INTO tblDefaulti VALUES ('Parametri serije','Other','41')"});
    SubPovecajTSCounter(*cn);
    // Only the TS_Counter_Upd row changes, 41 to 42, and a second call gives 43; the Other row
    // with the same value stays at 41.
    EXPECT_EQ(queryRows(*cn, "SELECT Kljuc, Vrijednost FROM tblDefaulti ORDER BY Kljuc"),
              (Rows{{"Other", "41"}, {"TS_Counter_Upd", "42"}}));
    SubPovecajTSCounter(*cn);
    EXPECT_EQ(queryRows(*cn, "SELECT Vrijednost FROM tblDefaulti WHERE Kljuc = 'TS_Counter_Upd'"), (Rows{{"43"}}));
    auto none = db({"CREATE TABLE tblDefaulti (Sekcija VARCHAR(30), Kljuc VARCHAR(30), Vrijednost VARCHAR(50))"});
    // With no counter row the call neither fails nor inserts one.
    EXPECT_NO_THROW(SubPovecajTSCounter(*none));
    EXPECT_TRUE(queryRows(*none, "SELECT * FROM tblDefaulti").empty());
}

TEST_F(IdentifiersTest, UserCheck) {
    auto cn = db({"CREATE TABLE tblKorisnik (IDKorisnik INTEGER, Ime VARCHAR(20))",
                  "INSERT INTO tblKorisnik VALUES (0, 'admin')", "INSERT INTO tblKorisnik VALUES (12, 'ana')"});
    EXPECT_TRUE(FunPostojiKorisnik(*cn, "12"));
    EXPECT_TRUE(FunPostojiKorisnik(*cn, "0"));
    EXPECT_FALSE(FunPostojiKorisnik(*cn, "13"));
    // Surrounding spaces, a leading plus and "-0" still read as the numbers 12 and 0; -12 is a
    // number, but no user has it.
    EXPECT_TRUE(FunPostojiKorisnik(*cn, " 12 "));
    EXPECT_TRUE(FunPostojiKorisnik(*cn, "+12"));
    EXPECT_TRUE(FunPostojiKorisnik(*cn, "-0"));
    EXPECT_FALSE(FunPostojiKorisnik(*cn, "-12"));
    // Not a whole number: no user, and the text never reaches the database.
    for (const char* text : {"", "-", "1 OR 1=1", "1 2", "1.5", "+", "--12", "abc", "12; DROP TABLE tblKorisnik",
                             "99999999999999999999999"})
        EXPECT_FALSE(FunPostojiKorisnik(*cn, text)) << text;
    // Both users are still there after all the rejected texts.
    EXPECT_EQ(queryRows(*cn, "SELECT COUNT(*) FROM tblKorisnik"), (Rows{{"2"}}));
    // Without the table an existing number is a failure of the query.
    auto none = db({"CREATE TABLE tblOther (ID INTEGER)"});
    // Empty text is rejected before any query, so it gives false even without the table.
    EXPECT_FALSE(FunPostojiKorisnik(*none, ""));
    EXPECT_THROW(FunPostojiKorisnik(*none, "1"), RuntimeError);
}

}  // namespace
}  // namespace prb
