// The README's main job: the demo databases and the one full transfer of
// scripts/run-demo.sh, run as the script runs it, with the table rules' outcomes
// read back from the destination. Expected values come from the databases as
// the demo command wrote them (read before the run), not from copied numbers.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "db/grid_array.h"
#include "db/values.h"
#include "engine/run/catalog.h"
#include "support/support.h"

namespace {

namespace fs = std::filesystem;
using prb::test::readFile;
using prb::test::TempDir;

using Cell = std::optional<std::string>;  // nullopt: Null
using Row = std::vector<Cell>;

// Every row of a query, read-only.
std::vector<Row> query(const fs::path& file, const std::string& sql) {
    sqlite3* raw = nullptr;
    sqlite3_open_v2(file.string().c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    // The handle is owned right after the open, so it is closed on every return path, the prepare
    // failure below included.
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, &sqlite3_close);
    sqlite3_stmt* st = nullptr;
    // A bad statement records a non-fatal failure with SQLite's message and returns no rows, so
    // the test goes on and its later checks see an empty result.
    if (sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db.get());
        return {};
    }
    std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> stmt(st, &sqlite3_finalize);
    std::vector<Row> rows;
    // The loop stops at the first result other than SQLITE_ROW, so a step error ends it like
    // SQLITE_DONE, keeping the rows read so far.
    while (sqlite3_step(st) == SQLITE_ROW) {
        Row row;
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
            // Each column is read as text, so an INTEGER 65 comes back as "65"; a null pointer
            // marks SQL NULL and becomes nullopt.
            const unsigned char* t = sqlite3_column_text(st, c);
            row.push_back(t ? Cell(reinterpret_cast<const char*>(t)) : std::nullopt);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string scalar(const fs::path& file, const std::string& sql) {
    auto rows = query(file, sql);
    // An empty result gives "<no row>" and a NULL first cell gives "NULL", so a comparison with an
    // expected value fails with a readable string instead of touching an empty optional.
    if (rows.empty() || rows[0].empty()) return "<no row>";
    return rows[0][0].value_or("NULL");
}

// Column 0 -> the rest of the row.
std::map<std::string, Row> byKey(const std::vector<Row>& rows) {
    std::map<std::string, Row> m;
    // Column 0 is dereferenced, so it must not be NULL, and a later row with the same key replaces
    // an earlier one; the tests build composite keys with || so that keys stay unique.
    for (const auto& r : rows) m[*r.at(0)] = Row(r.begin() + 1, r.end());
    return m;
}

using Result = prb::test::ProgramResult;

Result runCli(const std::vector<std::string>& args, const fs::path& scratch) {
    return prb::test::runProgram(PRB_CLI_PATH, args, scratch);
}

// The price factor of the run; every written material's price is expected to be the source price
// times this value.
constexpr double kFactor = 1.1;
// Passed as --partner; materials that arrive only through colour components are expected to carry
// it as their IDPartner.
constexpr const char* kPartner = "10001";
// This Where leaves out codes beginning with R and codes used as SifraZ in compositions, so those
// materials can arrive only through the table rules.
constexpr const char* kMaterialWhere =
    "IDMaterijal NOT LIKE 'R%' AND IDMaterijal NOT IN (SELECT SifraZ FROM tblMaterijalSastavnica)";

// The invocation of scripts/run-demo.sh.
std::vector<std::string> mainJobArguments(const fs::path& home) {
    // The home path comes first so the script check can pass "$BIN" in its place; the factor is
    // written with the locale's decimal point, as the script computes it.
    return {"--home",
            home.string(),
            "--all",
            "--user",
            "1",
            "--set",
            "tblKorisnikOvlasti:Where=$ZAS$",
            "--set",
            "tblKorisnikDefaulti:Where=$ZAS$",
            "--set",
            std::string("tblMaterijal:Where=") + kMaterialWhere,
            "--material-version",
            "--color-materials",
            "--partner",
            kPartner,
            "--factor",
            "1" + prb::test::decimalPoint() + "1",
            "--log"};
}

class MainJobTest : public ::testing::Test {
protected:
    // One demo pair and one run for the whole suite: the tests only read.
    static void SetUpTestSuite() {
        // The whole suite lives under one static TempDir, so the demo databases and the run's
        // results outlive each test; TearDownTestSuite releases it.
        dir_ = std::make_unique<TempDir>();
        fs::create_directories(home() / "Data");
        fs::create_directories(before());
        // If the demo command fails, the main run is not attempted and each test's SetUp fails on
        // the demo's error.
        demo_ = runCli({"demo", (home() / "Data").string()}, dir_->path());
        if (demo_.status != 0) return;
        // The copy taken before the run is the pre-run state every test compares with; source()
        // reads the source database from this copy as well.
        fs::copy(home() / "Data", before());
        run_ = runCli(mainJobArguments(home()), dir_->path());
    }
    static void TearDownTestSuite() {
        dir_.reset();
    }
    // Failing assertions here stop the test body, so no test reads databases that a failed demo or
    // run left incomplete.
    void SetUp() override {
        ASSERT_EQ(demo_.status, 0) << demo_.err;
        ASSERT_EQ(run_.status, 0) << run_.err << run_.out;
    }

    static fs::path home() { return dir_->path() / "home"; }
    static fs::path before() { return dir_->path() / "before"; }
    static fs::path source() { return before() / "Korisnik-TRANS.mdb"; }
    static fs::path destinationBefore() { return before() / "Korisnik.mdb"; }
    static fs::path destination() { return home() / "Data" / "Korisnik.mdb"; }

    static inline std::unique_ptr<TempDir> dir_;
    static inline Result demo_;
    static inline Result run_;
};

TEST_F(MainJobTest, TheScriptRunsThisInvocation) {
    // The test stands for the script only while both say the same.
    const fs::path script = fs::path(__FILE__).parent_path().parent_path().parent_path() / "scripts" / "run-demo.sh";
    const std::string text = readFile(script);
    ASSERT_FALSE(text.empty()) << script;
    // Every argument, "$BIN" standing in the home position, must appear word for word somewhere in
    // the script text.
    for (const auto& arg : mainJobArguments("$BIN")) {
        // The factor argument is skipped because the script builds it; instead the script must
        // mention the locale's decimal_point.
        if (arg.rfind("1" + prb::test::decimalPoint(), 0) == 0) continue;  // the factor is computed there
        EXPECT_NE(text.find(arg), std::string::npos) << arg;
    }
    EXPECT_NE(text.find("locale decimal_point"), std::string::npos);
}

TEST_F(MainJobTest, SucceedsAndSummarisesEveryCatalogTable) {
    // The standard error stream must hold exactly the one success line and nothing else.
    EXPECT_EQ(run_.err, "Prebacivanje: Podaci su ažurirani!\n");
    prb::XArray XDB;
    prb::buildCatalog(XDB, "", "1");
    // The catalog must have 73 tables, and each one's name must begin a summary line in the
    // output.
    ASSERT_EQ(XDB.rowCount(), 73);
    for (int r = 0; r < XDB.rowCount(); ++r) {
        // Prepending "\n" to both the pattern and the output lets the first output line match too
        // and stops a table name from matching as the tail of a longer name.
        const std::string line = "\n" + prb::FunUTekst(XDB.at(r, prb::colTablica)) + ": prebačeno, pročitano ";
        EXPECT_NE(("\n" + run_.out).find(line), std::string::npos) << line;
    }
    EXPECT_NE(run_.out.find("\nPrijenos: uspio\n"), std::string::npos);
}

TEST_F(MainJobTest, TheTransferLogIsWrittenAndTheErrorLogHoldsOnlyTheCuredCompositions) {
    int runLogs = 0, errorLogs = 0;
    for (const auto& e : fs::directory_iterator(home())) {
        const std::string name = e.path().filename().string();
        // Log files are found by name prefix in home, and the counts below require exactly one of
        // each kind.
        if (name.rfind("KLOP_Log_", 0) == 0) {
            ++runLogs;
            EXPECT_GT(fs::file_size(e.path()), 0u);
            // The log names the new partner numbers it gave.
            EXPECT_NE(readFile(e.path()).find("IDPartner | "), std::string::npos);
        }
        if (name.rfind("KLOP_ErrLog_", 0) == 0) {
            ++errorLogs;
            // Compositions whose component the Where left out fail their first save on the
            // missing material; the retry brings the materials and saves them. Every such
            // error is logged, and nothing else is.
            const std::string log = readFile(e.path());
            int blocks = 0;
            // Each "Table | " block must begin with the tblMaterijalSastavnica heading and that
            // error number, CRLF line ends included, and at least one block must exist.
            for (std::size_t at = log.find("Table | "); at != std::string::npos; at = log.find("Table | ", at + 1)) {
                ++blocks;
                const std::string cured = "Table | tblMaterijalSastavnica\r\n   ErrNum | -2147217873\r\n";
                EXPECT_EQ(log.compare(at, cured.size(), cured), 0) << log.substr(at, 80);
            }
            EXPECT_GT(blocks, 0);
        }
    }
    EXPECT_EQ(runLogs, 1);
    EXPECT_EQ(errorLogs, 1);
}

TEST_F(MainJobTest, AgentUsersReceiveTheTemplateUsersRowsUnderTheirOwnNumbers) {
    // Agents are the pre-run destination's users numbered 10000 or more; user 700 in the source is
    // the template whose rows they receive.
    const auto agents = query(destinationBefore(), "SELECT IDKorisnik FROM tblKorisnik WHERE IDKorisnik >= 10000");
    ASSERT_FALSE(agents.empty());
    struct Table {
        const char* name;
        const char* user;
        const char* columns;
    };
    // The two tables name their user column differently (ID and IDKorisnik), so each is described
    // by its name, its user column and the columns compared.
    for (const Table t : {Table{"tblKorisnikOvlasti", "ID", "Sifra, Grupa0, Grupa1, Grupa2, Pravo"},
                          Table{"tblKorisnikDefaulti", "IDKorisnik", "Sekcija, Podsekcija, Kljuc, Vrijednost"}}) {
        SCOPED_TRACE(t.name);
        auto rowsOf = [&](const fs::path& file, const std::string& user) {
            // Ordering by every compared column makes two row lists equal whenever they hold the
            // same rows, whatever order they were stored in.
            return query(file, std::string("SELECT ") + t.columns + " FROM " + t.name + " WHERE " + t.user + " = " +
                                   user + " ORDER BY " + t.columns);
        };
        const auto templateRows = rowsOf(source(), "700");
        ASSERT_FALSE(templateRows.empty());
        for (const auto& a : agents) {
            const auto after = rowsOf(destination(), *a[0]);
            // Equality with the template rows means an agent keeps none of its old rows and gets
            // every template row.
            EXPECT_EQ(after, templateRows) << "user " << *a[0];
        }
        // The fixture gives the agents rows of their own that the template replaces.
        EXPECT_NE(rowsOf(destinationBefore(), *agents[0][0]), templateRows);
        // Users below 10000, the template user itself included, keep their rows.
        const std::string others = std::string("SELECT ") + t.user + ", " + t.columns + " FROM " + t.name +
                                   " WHERE " + t.user + " < 10000 ORDER BY 1, " + t.columns;
        EXPECT_EQ(query(destination(), others), query(destinationBefore(), others));
    }
}

TEST_F(MainJobTest, AddedPartnersGetNewNumbersAndUpdatedOnesKeepTheirs) {
    // Partners are keyed by Naziv, so names must be unique for these counts to hold; highest is
    // taken from the pre-run numbers.
    const auto old = byKey(query(destinationBefore(), "SELECT Naziv, IDPartner FROM tblPartner"));
    long highest = 0;
    for (const auto& [name, rest] : old) highest = std::max(highest, std::stol(*rest.at(0)));
    const auto now = byKey(query(destination(), "SELECT Naziv, IDPartner, Adresa FROM tblPartner"));
    // Only partners whose P_VrstaPartnera is above 1 are expected to move.
    const auto moved = query(source(), "SELECT Naziv, Adresa FROM tblPartner WHERE P_VrstaPartnera > 1");
    int added = 0, updated = 0;
    std::set<long> newNumbers;
    for (const auto& p : moved) {
        SCOPED_TRACE(*p[0]);
        ASSERT_TRUE(now.count(*p[0]));
        const auto& row = now.at(*p[0]);
        EXPECT_EQ(row.at(1), p[1]);  // the source's fields arrive
        const long id = std::stol(*row.at(0));
        if (old.count(*p[0])) {
            ++updated;
            // An updated partner keeps its old number; an added one must be at least 10000, above
            // the old highest and unlike any other new number.
            EXPECT_EQ(*row.at(0), *old.at(*p[0]).at(0));
        } else {
            ++added;
            EXPECT_GE(id, 10000);
            EXPECT_GT(id, highest);
            EXPECT_TRUE(newNumbers.insert(id).second) << id;
        }
    }
    EXPECT_GT(added, 0);
    EXPECT_GT(updated, 0);
    // Customers (kind 1) stay behind.
    EXPECT_EQ(now.size(), old.size() + static_cast<std::size_t>(added));
}

TEST_F(MainJobTest, AddedNotesGetNumbersAboveTheOldHighest) {
    // Notes are keyed by vr_dok/g_d/rb, and the rest of each row is sifra then Tekst.
    const std::string sql = "SELECT vr_dok || '/' || g_d || '/' || rb, sifra, Tekst FROM tblNapomene";
    const auto old = byKey(query(destinationBefore(), sql));
    const auto now = byKey(query(destination(), sql));
    long highest = 0;
    for (const auto& [key, rest] : old) highest = std::max(highest, std::stol(*rest.at(0)));
    int added = 0;
    std::set<long> numbers;
    for (const auto& [key, rest] : byKey(query(source(), sql))) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(now.count(key));
        // Tekst must match the source; sifra stays the same for notes already present and must be
        // above the old highest and unique for added ones.
        EXPECT_EQ(now.at(key).at(1), rest.at(1));
        const long sifra = std::stol(*now.at(key).at(0));
        if (old.count(key)) {
            EXPECT_EQ(*now.at(key).at(0), *old.at(key).at(0));
        } else {
            ++added;
            EXPECT_GT(sifra, highest);
            EXPECT_TRUE(numbers.insert(sifra).second) << sifra;
        }
    }
    EXPECT_GT(added, 0);
}

TEST_F(MainJobTest, TheStandardWallCounterGoesUpByOne) {
    const std::string sql = "SELECT Vrijednost FROM tblDefaulti WHERE Kljuc = 'TS_Counter_Upd'";
    // The demo writes 41 and one run raises it to 42; the second-run test expects 43.
    EXPECT_EQ(scalar(destinationBefore(), sql), "41");
    EXPECT_EQ(scalar(destination(), sql), "42");
}

TEST_F(MainJobTest, ACncTableWithIndOnOneSideOnlyIsLeftAlone) {
    // The source's tblCNCStaklo has an Ind column and the destination's does not, and the run must
    // leave the destination's table exactly as it was.
    const std::string hasInd = "SELECT COUNT(*) FROM pragma_table_info('tblCNCStaklo') WHERE name = 'Ind'";
    ASSERT_EQ(scalar(source(), hasInd), "1");
    ASSERT_EQ(scalar(destinationBefore(), hasInd), "0");
    const std::string all = "SELECT * FROM tblCNCStaklo ORDER BY Sifra";
    EXPECT_FALSE(query(destinationBefore(), all).empty());
    EXPECT_EQ(query(destination(), all), query(destinationBefore(), all));
}

// Materials: the run's Where leaves the codes beginning with R to the rule
// that brings a colour component's missing materials along.
class MainJobMaterialsTest : public MainJobTest {
protected:
    void SetUp() override {
        // The base SetUp runs first, so a failed demo or run stops the test before any of these
        // queries.
        MainJobTest::SetUp();
        const std::string sql = "SELECT IDMaterijal, Naziv, Cijena, IDPartner, SysKorisnik, VerzijaZ FROM tblMaterijal";
        src = byKey(query(source(), sql));
        old = byKey(query(destinationBefore(), sql));
        now = byKey(query(destination(), sql));
        for (const auto& r : query(source(), "SELECT Sifra, SifraZ FROM tblMaterijalSastavnica")) {
            // The braces insert both codes as separate strings, so inCompositions holds every code
            // on either side of a composition, while components holds only SifraZ.
            inCompositions.insert({*r[0], *r[1]});
            components.insert(*r[1]);
        }
        for (const auto& r : query(source(), "SELECT IDKomponente, IDMaterijala FROM tblKomponenteUBoji"))
            inComponents.insert({*r[0], *r[1]});
        // written holds the codes the Where selects; brought holds those it leaves out that were
        // absent before and appear in a composition or a colour component. A code "R5" missing
        // from the destination and listed in tblKomponenteUBoji lands in brought; present before,
        // it lands in neither.
        for (const auto& [id, row] : src) {
            const bool missing = !old.count(id);
            if (id.rfind("R", 0) != 0 && !components.count(id)) written.insert(id);
            else if (missing && (inCompositions.count(id) || inComponents.count(id))) brought.insert(id);
        }
    }
    std::map<std::string, Row> src, old, now;
    std::set<std::string> inCompositions, inComponents, components, written, brought;
};

TEST_F(MainJobMaterialsTest, MaterialsTheWhereLeavesOutArriveOnlyThroughTheRules) {
    ASSERT_FALSE(brought.empty());
    // The destination holds what it had, what the Where selected and what the rules brought; nothing else.
    std::set<std::string> expected;
    for (const auto& [id, row] : old) expected.insert(id);
    expected.insert(written.begin(), written.end());
    expected.insert(brought.begin(), brought.end());
    std::set<std::string> actual;
    for (const auto& [id, row] : now) actual.insert(id);
    EXPECT_EQ(actual, expected);

    int onlyByComponents = 0;
    for (const auto& id : brought) {
        SCOPED_TRACE(id);
        const Row& row = now.at(id);
        EXPECT_EQ(row.at(3), std::optional<std::string>("1"));  // SysKorisnik: the user of the run
        // A brought material found in no composition came only through colour components and must
        // carry kPartner; one found in a composition keeps the source's IDPartner.
        if (!inCompositions.count(id)) {
            // Colour components come first only when no composition brought the material before.
            ++onlyByComponents;
            EXPECT_EQ(row.at(2), std::optional<std::string>(kPartner));
        } else {
            EXPECT_EQ(row.at(2), src.at(id).at(2));
        }
    }
    EXPECT_GT(onlyByComponents, 0);
}

TEST_F(MainJobMaterialsTest, CompositionsWhoseMaterialsWereMissingArriveWithThem) {
    const std::string sql = "SELECT Sifra || '/' || Rb || '/' || SifraZ, Kolicina, Sifra, SifraZ FROM "
                            "tblMaterijalSastavnica";
    // Compositions are keyed by Sifra/Rb/SifraZ; each must arrive with the same Kolicina, and both
    // of its codes must exist in the destination afterwards.
    const auto after = byKey(query(destination(), sql));
    int withMissing = 0;
    for (const auto& [key, row] : byKey(query(source(), sql))) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(after.count(key));
        EXPECT_EQ(after.at(key).at(0), row.at(0));
        // withMissing counts compositions with a code absent before the run; at least one must
        // exist, or the rule would go untested.
        if (!old.count(*row.at(1)) || !old.count(*row.at(2))) ++withMissing;
        EXPECT_TRUE(now.count(*row.at(1)));
        EXPECT_TRUE(now.count(*row.at(2)));
    }
    EXPECT_GT(withMissing, 0);
}

TEST_F(MainJobMaterialsTest, WrittenMaterialsGetTheVersionTheFactorAndTheDestinationsNameLength) {
    const std::string counter = "SELECT Vrijednost FROM tblDefaulti WHERE Kljuc = 'SD_Counter'";
    // Written materials take the pre-run SD_Counter plus one, e.g. 7 gives 8, while the counter
    // itself stays unchanged.
    const int version = std::stoi(scalar(destinationBefore(), counter)) + 1;
    EXPECT_EQ(scalar(destination(), counter), scalar(destinationBefore(), counter));  // read, never raised

    const auto naziv = [](const fs::path& file, std::string id) {
        // Each single quote is doubled for the SQL literal, O'K becoming O''K; stepping i by 2
        // skips the pair just made.
        for (std::size_t i = id.find('\''); i != std::string::npos; i = id.find('\'', i + 2)) id.insert(i, 1, '\'');
        // substr counts characters, as the column's size does.
        return scalar(file, "SELECT substr(Naziv, 1, 50) FROM tblMaterijal WHERE IDMaterijal = '" + id + "'");
    };
    int cut = 0, priced = 0;
    std::set<std::string> all = written;
    all.insert(brought.begin(), brought.end());
    for (const auto& id : all) {
        SCOPED_TRACE(id);
        const Row& s = src.at(id);
        const Row& d = now.at(id);
        EXPECT_EQ(d.at(4), std::optional<std::string>(std::to_string(version)));
        // The name must equal the source name cut to 50 characters, and cut counts names that were
        // longer, so truncation is proven to have happened.
        EXPECT_EQ(d.at(0), std::optional<std::string>(naziv(source(), id)));
        if (s.at(0)->size() > d.at(0)->size()) ++cut;
        ASSERT_EQ(s.at(1).has_value(), d.at(1).has_value());  // a Null price stays Null
        if (s.at(1)) {
            ++priced;
            // The price must be the source price times 1.1 within 1e-9, e.g. 10 becoming 11.
            EXPECT_NEAR(std::stod(*d.at(1)), std::stod(*s.at(1)) * kFactor, 1e-9);
        }
    }
    EXPECT_GT(cut, 0);
    EXPECT_GT(priced, 0);
    // Destination materials the run did not write keep what they had.
    int kept = 0;
    // Materials the run did not write must keep every checked column unchanged.
    for (const auto& [id, row] : old) {
        if (all.count(id)) continue;
        ++kept;
        EXPECT_EQ(now.at(id), row) << id;
    }
    EXPECT_GT(kept, 0);
}

// The script also runs on a destination it has already filled.
TEST_F(MainJobTest, ASecondRunSucceedsAndAddsNothingTwice) {
    TempDir again;
    // The first run's finished home is copied to a fresh directory and its KLOP_ logs removed, so
    // the second run starts from a filled destination with no logs.
    fs::copy(home(), again.path(), fs::copy_options::recursive);
    for (const auto& e : fs::directory_iterator(again.path()))
        if (e.path().filename().string().rfind("KLOP_", 0) == 0) fs::remove(e.path());
    const Result r = runCli(mainJobArguments(again.path()), again.path());
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    const fs::path second = again.path() / "Data" / "Korisnik.mdb";
    // The counter rising to 43 and every table keeping the first run's row count show that the
    // second run added nothing twice.
    EXPECT_EQ(scalar(second, "SELECT Vrijednost FROM tblDefaulti WHERE Kljuc = 'TS_Counter_Upd'"), "43");
    for (const char* table : {"tblPartner", "tblNapomene", "tblMaterijal", "tblKorisnikOvlasti",
                              "tblKorisnikDefaulti", "tblMaterijalSastavnica", "tblKomponenteUBoji"}) {
        const std::string count = std::string("SELECT COUNT(*) FROM ") + table;
        EXPECT_EQ(scalar(second, count), scalar(destination(), count)) << table;
    }
}

}  // namespace
