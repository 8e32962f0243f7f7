// The field lists of a catalog row: the exclusion list (FieldsNo), the
// copy-only list ("+" before it) and the fixed values (Fields, Types, Values),
// one table of cases over small real databases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/transfer/table_transfer.h"
#include "transfer_fixture.h"

namespace prb {
namespace {

using test::Rows;
using test::TransferFixture;

const char* kItem = "CREATE TABLE tblX (Sifra VARCHAR(20), Naziv VARCHAR(50), Kol INTEGER, SysKorisnik INTEGER)";
const char* kAccented = "CREATE TABLE tblA (Sifra VARCHAR(5), Količina INTEGER, Šifra2 VARCHAR(5), Opis VARCHAR(5))";
const char* kWide = "CREATE TABLE tblW (Sifra VARCHAR(20), Naziv VARCHAR(20), Opis VARCHAR(20))";

std::string repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

// One transfer keyed on Sifra (Str), with Update and AddNew:
//   what       the behaviour the case pins
//   table      the table's name, and create: its definition on both sides
//   source     rows inserted into the source; destination: into the destination
//   fieldsNo   the list as the catalog row holds it
//   fields, types, values
//              the fixed values ("" for none)
//   query      read from the destination afterwards, and expected: its rows
struct FieldListCase {
    std::string what;
    std::string table;
    const char* create;
    std::vector<std::string> source;
    std::vector<std::string> destination;
    std::string fieldsNo;
    std::string fields, types, values;
    std::string query;
    Rows expected;
};

TEST(FieldListsTest, WhatIsCopiedWhatIsFixedWhatIsLeftOut) {
    const FieldListCase cases[] = {
        // The added row gets only Naziv and the fixed field (the key is not in the list).
        {"copy-only list ignores letter case and keeps the keys on update", "tblX", kItem,
         {"('A','new',7,7)", "('B','newb',7,7)"}, {"('A','old',1,1)"}, "+nAZIV", "SysKorisnik", "Lng", "5",
         "SELECT Sifra, Naziv, Kol, SysKorisnik FROM tblX ORDER BY Naziv", Rows{{"A", "new", "1", "5"}, {"", "newb", "", "5"}}},
        {"a \"+\" alone copies only the fixed fields", "tblX", kItem, {"('A','new',7,7)"}, {"('A','old',1,1)"}, "+",
         "SysKorisnik", "Lng", "5", "SELECT Sifra, Naziv, Kol, SysKorisnik FROM tblX", Rows{{"A", "old", "1", "5"}}},
        {"exclusion list ignores the case of accented letters", "tblA", kAccented, {"('A',1,'x','o')"}, {},
         "KOLIČINA,šifra2", "", "", "", "SELECT Sifra, Količina, Šifra2, Opis FROM tblA", Rows{{"A", "", "", "o"}}},
        {"exclusion comes before fixed values", "tblX", kItem, {"('A','a',7,7)"}, {}, "syskorisnik,Kol",
         "SysKorisnik", "Lng", "5", "SELECT Sifra, Naziv, Kol, SysKorisnik FROM tblX", Rows{{"A", "a", "", ""}}},
        // "+" and then at most 200 characters of the list are read: 194 + ",Naziv"
        // is exactly 200 characters; 195 cuts the name to "Nazi".
        {"copy-only list read to its 200th character", "tblW", kWide, {"('A','n','o')"}, {},
         "+" + std::string(194, 'X') + ",Naziv", "", "", "", "SELECT Sifra, Naziv, Opis FROM tblW", Rows{{"", "n", ""}}},
        {"copy-only list cut after its 200th character", "tblW", kWide, {"('A','n','o')"}, {},
         "+" + std::string(195, 'X') + ",Naziv", "", "", "", "SELECT Sifra, Naziv, Opis FROM tblW", Rows{{"", "", ""}}},
        // The same limit counts letters, not the bytes that hold them: a list of
        // 106 letters, 100 of them two bytes long, is read whole.
        {"copy-only limit counts letters, not bytes", "tblW", kWide, {"('A','n','o')"}, {},
         "+" + repeated("Č", 100) + ",Naziv", "", "", "", "SELECT Sifra, Naziv, Opis FROM tblW", Rows{{"", "n", ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TransferFixture f;
        std::vector<std::string> source = {c.create}, destination = {c.create};
        for (const auto& row : c.source) source.push_back("INSERT INTO " + c.table + " VALUES " + row);
        for (const auto& row : c.destination) destination.push_back("INSERT INTO " + c.table + " VALUES " + row);
        f.databases(source, destination);
        auto a = f.args(c.table, "Sifra", "Str");
        a.FieldsNo = c.fieldsNo;
        a.Fields = c.fields;
        a.Types = c.types;
        a.Values = c.values;
        ASSERT_TRUE(f.run(a));
        EXPECT_EQ(f.dest(c.query), c.expected);
    }
}

}  // namespace
}  // namespace prb
