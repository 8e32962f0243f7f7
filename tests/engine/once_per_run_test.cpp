// The once-per-run list over many pairs: each pair is transferred once, later
// calls with the same pair are passed over, other pairs still go through, and
// a list emptied or replaced between runs is honoured as it stands.
#include <gtest/gtest.h>

#include <string>

#include "engine/transfer/table_transfer.h"
#include "transfer_fixture.h"

namespace prb {
namespace {

using test::Rows;
using test::TransferFixture;

const char* kItem = "CREATE TABLE tblX (Sifra INTEGER, Naziv VARCHAR(20))";

TableArgs pair(TransferFixture& f, int n) {
    auto a = f.args("tblX", "Sifra", "Lng");
    a.Where = "(Sifra = " + std::to_string(n) + ")";
    return a;
}

TEST(OncePerRunTest, ManyPairsEachTransferredOnce) {
    constexpr int kPairs = 300;  // far more than the index starts with
    TransferFixture f;
    std::vector<std::string> source = {kItem};
    for (int n = 0; n < kPairs; ++n) source.push_back("INSERT INTO tblX VALUES (" + std::to_string(n) + ", 'a')");
    f.databases(source, {kItem});
    for (int n = 0; n < kPairs; ++n) ASSERT_TRUE(f.run(pair(f, n)));
    ASSERT_EQ(f.done.size(), static_cast<std::size_t>(kPairs));
    EXPECT_EQ(f.done[7], "(Sifra = 7) :: tblX");

    // The source changes; the same pairs are passed over, new ones are not.
    f.src->execute("UPDATE tblX SET Naziv = 'b'");
    f.src->execute("INSERT INTO tblX VALUES (1000, 'b')");
    for (int n = 0; n < kPairs; ++n) ASSERT_TRUE(f.run(pair(f, n)));
    ASSERT_TRUE(f.run(pair(f, 1000)));
    EXPECT_EQ(f.dest("SELECT COUNT(*) FROM tblX WHERE Naziv = 'a'"), (Rows{{std::to_string(kPairs)}}));
    EXPECT_EQ(f.dest("SELECT Sifra, Naziv FROM tblX WHERE Naziv = 'b'"), (Rows{{"1000", "b"}}));
    EXPECT_EQ(f.done.size(), static_cast<std::size_t>(kPairs + 1));

    // The run empties the list: every pair goes through again.
    f.done.clear();
    ASSERT_TRUE(f.run(pair(f, 5)));
    EXPECT_EQ(f.dest("SELECT Naziv FROM tblX WHERE Sifra = 5"), (Rows{{"b"}}));
    EXPECT_EQ(f.done.entries(), (std::vector<std::string>{"(Sifra = 5) :: tblX"}));

    // Another run's list of the same length, with other pairs in it.
    f.done.clear();
    f.done.add("(Sifra = 6) :: tblX");
    ASSERT_TRUE(f.run(pair(f, 5)));
    ASSERT_TRUE(f.run(pair(f, 6)));
    EXPECT_EQ(f.dest("SELECT Sifra, Naziv FROM tblX WHERE Sifra IN (5, 6) ORDER BY Sifra"),
              (Rows{{"5", "b"}, {"6", "a"}}));
}

}  // namespace
}  // namespace prb

namespace prb {
namespace {

// The list gives back exactly the text that was added and compares exactly,
// whatever the key looks like.
TEST(TransferredListTest, KeysComeBackAsAddedAndCompareExactly) {
    const std::string longWhere = "IDMaterijal IN ('" + std::string(70000, 'x') + "')";
    const std::vector<std::string> keys = {
        "IDMaterijal='M1' :: tblMaterijal",
        "IDMaterijal='M1' :: tblIspune",           // same condition, other table
        "IDMaterijal='m1' :: tblMaterijal",        // letter case counts
        "IDMaterijal='M1' :: tblmaterijal",
        " :: tblX",                                 // empty condition
        "(A = 1) :: ",                              // empty table name
        "(A = 1)",                                  // no separator at all
        "",                                         // nothing
        "a :: b :: c",                              // the separator twice
        "a :: b",                                   // a prefix of the one above
        "b :: c",
        "Naziv='Š :: ž' :: tblMaterijal",           // the separator inside the condition
        longWhere + " :: tblMaterijal",             // longer than a storage block
        "stale entry",
    };
    TransferredList list;
    for (const auto& k : keys) {
        EXPECT_FALSE(list.contains(k)) << k;
        list.add(k);
        EXPECT_TRUE(list.contains(k)) << k;
    }
    for (const auto& k : keys) list.add(k);  // a second add changes nothing
    ASSERT_EQ(list.size(), keys.size());
    EXPECT_EQ(list.entries(), keys);
    for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(list[i], keys[i]);

    for (const std::string missing : {"IDMaterijal='M1' :: tblMaterijal ", "IDMaterijal='M1'  :: tblMaterijal",
                                      "IDMaterijal='M1'", "a", "a :: ", " :: ", "c", "(A = 1) :: (A = 1)",
                                      "IDMaterijal='M2' :: tblIspune"})
        EXPECT_FALSE(list.contains(missing)) << missing;

    // A condition with a key of any table is told; one without, never, also
    // where the condition holds the separator or is a prefix of another's.
    for (const std::string& listed : std::vector<std::string>{"IDMaterijal='M1'", "IDMaterijal='m1'", "", "(A = 1)",
                                                              "a :: b", "a", "Naziv='Š :: ž'", longWhere})
        EXPECT_TRUE(list.hasCondition(listed)) << listed;
    for (const std::string unlisted : {"IDMaterijal='M2'", "IDMaterijal='M1' ", "a :: b :: c", "Naziv='Š", "stale"})
        EXPECT_FALSE(list.hasCondition(unlisted)) << unlisted;
    for (const auto& k : keys) {
        // Every key's condition, split where the list splits it, is told.
        const auto at = k.rfind(" :: ");
        EXPECT_TRUE(list.hasCondition(at == std::string::npos ? k : k.substr(0, at))) << k;
    }

    list.clear();
    EXPECT_TRUE(list.empty());
    for (const auto& k : keys) EXPECT_FALSE(list.contains(k)) << k;
    EXPECT_FALSE(list.hasCondition("IDMaterijal='M1'"));
    list.add(keys[1]);
    EXPECT_EQ(list.entries(), (std::vector<std::string>{keys[1]}));
}

// Many materials with their dependent tables: every pair is found, none twice,
// in the order added, also past the growth of the storage and the index.
TEST(TransferredListTest, ManyMaterialsWithTheirTables) {
    const std::vector<std::string> tables = {"tblMaterijal", "tblIspune", "tblKlupcice", "tblLakovi", "tblOpsav"};
    constexpr int kMaterials = 20000;
    auto key = [&](int m, std::size_t t) { return "IDMaterijal='M" + std::to_string(m) + "' :: " + tables[t]; };
    TransferredList list;
    for (int m = 0; m < kMaterials; ++m)
        for (std::size_t t = 0; t < tables.size(); t += (m % 2 == 0 ? 1 : 2)) list.add(key(m, t));
    for (int m = 0; m < kMaterials; m += 7)
        for (std::size_t t = 0; t < tables.size(); ++t)
            EXPECT_EQ(list.contains(key(m, t)), m % 2 == 0 || t % 2 == 0) << key(m, t);
    EXPECT_FALSE(list.contains(key(kMaterials, 0)));
    const std::size_t before = list.size();
    for (int m = 0; m < kMaterials; m += 3) list.add(key(m, 0));
    EXPECT_EQ(list.size(), before);
    EXPECT_EQ(list[0], key(0, 0));
    EXPECT_EQ(list[5], key(1, 0));
    EXPECT_EQ(list[before - 1], key(kMaterials - 1, 4));

    // Hundreds of tables: the entries so far keep their text and their place.
    for (int t = 0; t < 300; ++t) list.add(" :: tblT" + std::to_string(t));
    EXPECT_EQ(list.size(), before + 300);
    EXPECT_EQ(list[5], key(1, 0));
    EXPECT_EQ(list[before - 1], key(kMaterials - 1, 4));
    EXPECT_EQ(list[before + 299], " :: tblT299");
    EXPECT_TRUE(list.contains(key(kMaterials - 2, 3)));
    EXPECT_FALSE(list.contains(key(kMaterials - 1, 3)));
    EXPECT_TRUE(list.contains(" :: tblT123"));
    EXPECT_FALSE(list.contains(" :: tblT300"));
    list.add(key(kMaterials - 1, 3));
    EXPECT_EQ(list[before + 300], key(kMaterials - 1, 3));
}

}  // namespace
}  // namespace prb
