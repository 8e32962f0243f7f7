// Real Jet files as a source: what the reader copies is what Debian's
// mdb-export prints for the same file, and bad files end in errors that name them.
#include "platform/db/jet_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "db/connections.h"
#include "platform/db/sqlite_backend.h"
#include "platform/utf.h"
#include "platform/value.h"
#include "support/support.h"

namespace prb {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// The same format is given to mdb-export for both -D and -T, so every date prints with its time
// and DateTime::parse in compareCell reads them all alike.
const char* kDateFormat = "%Y-%m-%d %H:%M:%S";

// This is the string the tests open, and the string a copy-backed connection must report back.
// withPasswordAttribute appends to it.
std::string jetConnectionString(const fs::path& file) {
    return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file.string() + ";Persist Security Info=False";
}

// mdb-export is looked for in three usual folders. When it is absent, the fixture skips instead of
// failing.
bool haveMdbExport() {
    for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"})
        if (fs::exists(fs::path(dir) / "mdb-export")) return true;
    return false;
}

// quoted records whether the field arrived in double quotes, so the quoted text "NULL" is told
// apart from the bare NULL the export writes for Null.
struct CsvField {
    std::string text;
    bool quoted = false;
};
using CsvRow = std::vector<CsvField>;

// mdb-export's CSV: "," between fields, a line feed between rows, text in
// double quotes (doubled inside, line breaks kept), Null as a bare NULL.
std::vector<CsvRow> parseCsv(const std::string& s) {
    std::vector<CsvRow> rows;
    CsvRow row;
    CsvField field;
    bool inQuotes = false;
    // A single pass with one state flag: inQuotes decides whether ',' and '\n' end a field or are
    // kept as part of its text.
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (inQuotes) {
            if (c == '"') {
                // Inside quotes, a doubled quote stands for one literal quote. For example, "a""b"
                // gives a"b.
                if (i + 1 < s.size() && s[i + 1] == '"') {
                    field.text += '"';
                    ++i;
                } else {
                    inQuotes = false;
                }
            } else {
                field.text += c;
            }
        } else if (c == '"') {
            inQuotes = true;
            field.quoted = true;
        } else if (c == ',') {
            row.push_back(field);
            field = {};
        } else if (c == '\n') {
            row.push_back(field);
            rows.push_back(row);
            row.clear();
            field = {};
        } else {
            field.text += c;
        }
    }
    // The last row is kept even without a final line feed. After a final '\n', field and row are
    // both empty, so no empty row is added.
    if (!field.text.empty() || field.quoted || !row.empty()) {
        row.push_back(field);
        rows.push_back(row);
    }
    return rows;
}

// Splits on '\n' and drops empty lines, so a trailing line feed from mdb-tables does not add an
// empty table name.
std::vector<std::string> lines(const std::string& s) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < s.size()) {
        const auto nl = s.find('\n', start);
        const std::string line = s.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        if (!line.empty()) out.push_back(line);
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return out;
}

// One cell of the copy against mdb-export's text of it; an empty result means they agree.
std::string compareCell(const Value& v, const CsvField& e) {
    const bool exportNull = !e.quoted && e.text == "NULL";
    // Null must agree both ways before anything else is compared. After this, exactly one side
    // cannot be Null without the other.
    if (v.isNull() != exportNull) return "Null differs: " + v.debugString() + " vs " + e.text;
    if (exportNull) return {};
    switch (v.kind()) {
        case ValueKind::Text:
            return v.text() == e.text ? "" : "text differs: " + v.debugString() + " vs " + e.text;
        case ValueKind::Boolean:
            // The copy's Boolean is compared with the 1 or 0 the export prints.
            return (v.boolean() ? "1" : "0") == e.text ? "" : "Boolean differs: " + v.debugString() + " vs " + e.text;
        case ValueKind::Int16:
        case ValueKind::Int32:
        case ValueKind::Int64:
            return std::to_string(v.integerValue()) == e.text ? "" : "number differs: " + v.debugString() + " vs " + e.text;
        case ValueKind::Double: {
            const double x = std::strtod(e.text.c_str(), nullptr);
            // The tolerance is relative, one millionth, with a floor of 1e-6 absolute. For 1000
            // the two values may differ by 0.001; for 0.5, by 0.000001.
            return std::fabs(v.dbl() - x) <= 1e-6 * std::max(1.0, std::fabs(x))
                       ? ""
                       : "number differs: " + v.debugString() + " vs " + e.text;
        }
        case ValueKind::Date: {
            // mdb-export prints no date outside 1900..2700 correctly; those are checked elsewhere.
            const auto d = DateTime::parse(e.text);
            // The string comparison works for four-digit years, so "0633-01-01 00:00:00" sorts
            // before "1900" and is skipped. Text that DateTime::parse rejects is skipped too.
            // ColumnsKeepTypesWidthsAndKeys checks the early years instead.
            if (!d || e.text < "1900") return {};
            return *d == v.date() ? "" : "date differs: " + v.debugString() + " vs " + e.text;
        }
        case ValueKind::Bytes: return {};  // stripped by the export
        // Any kind not listed fails the cell, so a new kind from the reader must be given a rule
        // here before tables holding it can pass.
        default: return "unexpected kind " + v.debugString();
    }
}

class JetFixtureTest : public ::testing::Test {
protected:
    void SetUp() override {
        fixtures_ = test::jetFixtures();
        if (!fixtures_) GTEST_SKIP() << test::kNoJetFixtures;
        if (!haveMdbExport()) GTEST_SKIP() << "mdb-export (Debian package mdbtools) is not installed";
        // This runs before every test. BadFilesEndInAnErrorNamingTheFile lowers it to 10 for its
        // own cases.
        db::setJetStallSeconds(60);
    }
    fs::path fixture(const std::string& name) const { return *fixtures_ / name; }
    // Runs the tool from /usr/bin with the scratch folder as working directory and returns its
    // status and captured output.
    test::ProgramResult mdb(const std::string& tool, const std::vector<std::string>& args) {
        return test::runProgram("/usr/bin/" + tool, args, scratch_.path());
    }

    std::optional<fs::path> fixtures_;
    TempDir scratch_;
};

// Besides the three fixtures, the cases are a real SQLite file, a text file that starts with a
// header-like phrase, and a path never created. All three must give None, so a missing file gives
// None rather than an exception.
TEST_F(JetFixtureTest, FormatsAreToldByTheHeader) {
    TempDir dir;
    db::createSqliteDatabase((dir / "embedded.db").string());
    test::writeFile(dir / "text.mdb", "Standard Jet DB, but only as text\n");
    const struct {
        fs::path file;
        db::JetFormat format;
    } cases[] = {
        {fixture("jet3-northwind.mdb"), db::JetFormat::Jet3},
        {fixture("jet4-dates.mdb"), db::JetFormat::Jet4},
        {fixture("ace12-assets.accdb"), db::JetFormat::Ace},
        {dir / "embedded.db", db::JetFormat::None},
        {dir / "text.mdb", db::JetFormat::None},
        {dir / "missing.mdb", db::JetFormat::None},
    };
    for (const auto& c : cases) EXPECT_EQ(db::jetFileFormat(c.file.string()), c.format) << c.file;
}

// Every table of every file: the row count, and every 25th row (and the
// last) cell by cell, against mdb-export's output.
TEST_F(JetFixtureTest, EveryTableMatchesMdbExport) {
    int tablesSeen = 0;
    for (const char* name : {"jet3-northwind.mdb", "jet4-dates.mdb", "ace12-assets.accdb"}) {
        const fs::path file = fixture(name);
        // With -1, mdb-tables prints one table name per line, which lines() splits.
        const auto tables = mdb("mdb-tables", {"-1", file.string()});
        ASSERT_EQ(tables.status, 0) << tables.err;
        auto cn = db::openConnection(jetConnectionString(file), {});
        ASSERT_EQ(cn->state(), 1);
        for (const std::string& table : lines(tables.out)) {
            SCOPED_TRACE(std::string(name) + " / " + table);
            ++tablesSeen;
            // -b strip drops binary data, which is why compareCell accepts any Bytes value. -0
            // gives the text written for Null.
            const auto exported =
                mdb("mdb-export", {"-D", kDateFormat, "-T", kDateFormat, "-b", "strip", "-0", "NULL", file.string(), table});
            ASSERT_EQ(exported.status, 0) << exported.err;
            const std::vector<CsvRow> csv = parseCsv(exported.out);
            // The first CSV row is the header of column names, so even an empty table yields one
            // row.
            ASSERT_FALSE(csv.empty());
            const CsvRow& header = csv.front();

            auto rs = cn->openRecordset("SELECT * FROM [" + table + "]", db::CursorType::ForwardOnly,
                                        db::LockType::ReadOnly);
            // The column count and the names, in order, must match the header before any cell is
            // compared.
            ASSERT_EQ(rs->fieldCount(), static_cast<int>(header.size()));
            for (int i = 0; i < rs->fieldCount(); ++i) EXPECT_EQ(rs->field(i).name, header[static_cast<std::size_t>(i)].text);
            const std::size_t rows = csv.size() - 1;
            std::size_t n = 0;
            for (; !rs->eof(); rs->moveNext(), ++n) {
                // If the copy has more rows than the export, sampling stops here. The loop below
                // then counts the extra rows, so the final count check fails.
                if (n >= rows) break;
                // Samples row 0, every 25th row and the last one. With 60 rows, rows 0, 25, 50 and
                // 59 are compared.
                if (n % 25 != 0 && n + 1 != rows) continue;
                const CsvRow& expected = csv[n + 1];
                ASSERT_EQ(expected.size(), header.size()) << "row " << n;
                for (int i = 0; i < rs->fieldCount(); ++i) {
                    const std::string diff = compareCell(rs->value(i), expected[static_cast<std::size_t>(i)]);
                    EXPECT_EQ(diff, "") << "row " << n << ", column " << header[static_cast<std::size_t>(i)].text;
                }
            }
            // Drains any rows left after sampling, so n ends up as the copy's full row count.
            while (!rs->eof()) {
                rs->moveNext();
                ++n;
            }
            EXPECT_EQ(n, rows);
        }
    }
    // The three fixtures hold 11 tables together.
    EXPECT_EQ(tablesSeen, 11);
}

// What the export cannot print: types, widths and keys of the copy, and the
// values mdb-export gets wrong (dates before 1900, Single).
TEST_F(JetFixtureTest, ColumnsKeepTypesWidthsAndKeys) {
    auto cn = db::openConnection(jetConnectionString(fixture("jet3-northwind.mdb")), {});
    auto rs = cn->openRecordset("SELECT * FROM Orders", db::CursorType::ForwardOnly, db::LockType::ReadOnly);
    const struct {
        const char* name;
        db::FieldType type;
        long size;
    } orders[] = {{"OrderID", db::FieldType::Int32, 4},     {"CustomerID", db::FieldType::Text, 5},
                  {"OrderDate", db::FieldType::Date, 8},    {"Freight", db::FieldType::Double, 8},
                  {"ShipName", db::FieldType::Text, 40}};
    for (const auto& c : orders) {
        const int i = rs->fieldIndex(c.name);
        ASSERT_GE(i, 0) << c.name;
        EXPECT_EQ(rs->field(i).type, c.type) << c.name;
        // definedSize is in characters for Text (5, 40) and in bytes for the fixed-size types.
        EXPECT_EQ(rs->field(i).definedSize, c.size) << c.name;
    }
    auto key = [&](const std::string& table) {
        std::string keys;
        auto k = cn->openRecordset("SELECT name FROM pragma_table_info('" + table + "') WHERE pk > 0 ORDER BY pk",
                                   db::CursorType::ForwardOnly, db::LockType::ReadOnly);
        for (; !k->eof(); k->moveNext()) keys += (keys.empty() ? "" : ",") + k->value(0).text();
        return keys;
    };
    EXPECT_EQ(key("Order Details"), "OrderID,ProductID");
    EXPECT_EQ(key("Customers"), "CustomerID");

    auto details = cn->openRecordset("SELECT Discount, Quantity FROM [Order Details] WHERE OrderID = 10250 AND ProductID = 51",
                                     db::CursorType::ForwardOnly, db::LockType::ReadOnly);
    ASSERT_FALSE(details->eof());
    EXPECT_EQ(details->value(0), Value(0.15));  // a Single, not 0.150000005960464
    // Quantity must keep the 16-bit integer kind rather than being widened.
    EXPECT_EQ(details->value(1).kind(), ValueKind::Int16);
    auto products = cn->openRecordset("SELECT Discontinued FROM Products WHERE ProductID = 5", db::CursorType::ForwardOnly,
                                      db::LockType::ReadOnly);
    EXPECT_EQ(products->value(0), Value(true));

    auto widths = db::openConnection(jetConnectionString(fixture("jet4-dates.mdb")), {});
    auto dates = widths->openRecordset("SELECT * FROM DateTest ORDER BY IDCol", db::CursorType::ForwardOnly,
                                       db::LockType::ReadOnly);
    EXPECT_EQ(dates->field(dates->fieldIndex("ShortTextCol")).definedSize, 255);  // two bytes a letter in Jet 4
    EXPECT_EQ(dates->field(dates->fieldIndex("LongTextCol")).definedSize, db::kUnlimitedTextSize);
    std::vector<std::string> seen;
    // Collects every DateCol in IDCol order, including 0633 and 9999, which the comparison with
    // mdb-export skips.
    for (; !dates->eof(); dates->moveNext()) seen.push_back(dates->value("DateCol").date().iso());
    EXPECT_EQ(seen, (std::vector<std::string>{"2021-12-02 00:00:00", "9999-01-01 00:00:00", "1899-01-01 00:00:00",
                                              "0633-01-01 00:00:00", "2021-12-02 00:00:00", "2021-12-02 00:00:00"}));
}

TEST_F(JetFixtureTest, TheCopyIsRemovedAtCloseAndTheFileStaysUnchanged) {
    TempDir dir;
    // The copies go into a temporary folder of this test's own, so that Jet
    // files other tests open at the same time are not counted.
    fs::create_directories(dir / "tmp");
    // On POSIX, fs::temp_directory_path reads TMPDIR. The count below relies on the reader also
    // placing its copy in this folder.
    test::EnvironmentVariable tmp("TMPDIR", (dir / "tmp").string());
    const fs::path file = dir / "assets.accdb";
    // The test opens a copy of the fixture, so the byte comparison at the end concerns only this
    // file.
    fs::copy_file(fixture("ace12-assets.accdb"), file);
    const std::string before = test::readFile(file);
    // Collects the entries in the temporary folder whose names start with "prebacivanje-jet-".
    const auto tempFolders = [] {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(fs::temp_directory_path()))
            if (e.path().filename().string().rfind("prebacivanje-jet-", 0) == 0) names.insert(e.path().string());
        return names;
    };
    const auto foldersBefore = tempFolders();
    {
        auto cn = db::openConnection(jetConnectionString(file), {});
        // While the connection is open, exactly one such folder more exists.
        EXPECT_EQ(tempFolders().size(), foldersBefore.size() + 1);
        // What the run writes into a source (marks) goes into the copy only.
        cn->beginTransaction();
        // The update reaches 65 rows of the copy.
        EXPECT_EQ(cn->execute("UPDATE [Asset Items] SET Make = 'x'"), 65);
        cn->commit();
        // The connection reports the original file's connection string, not a path to its copy.
        EXPECT_EQ(cn->connectionString(), jetConnectionString(file));
        cn->close();
        // After close, the set of folders equals the set from before the open.
        EXPECT_EQ(tempFolders(), foldersBefore);
    }
    EXPECT_EQ(test::readFile(file), before);
    auto again = db::openConnection(jetConnectionString(file), {});
    auto rs = again->openRecordset("SELECT COUNT(*) FROM [Asset Items] WHERE Make = 'x'", db::CursorType::ForwardOnly,
                                   db::LockType::ReadOnly);
    // A fresh open reads the unchanged file, so none of the 65 marks survive.
    EXPECT_EQ(rs->value(0).integerValue(), 0);
}

TEST_F(JetFixtureTest, ConversionWritesAKeyedEmbeddedDatabase) {
    TempDir dir;
    const fs::path out = dir / "northwind.db";
    std::vector<db::JetLoadProgress> seen;
    // Every progress report is recorded, so the last one can be checked for the final totals.
    db::convertJetFile(fixture("jet3-northwind.mdb").string(), out.string(),
                       [&](const db::JetLoadProgress& p) { seen.push_back(p); });
    EXPECT_EQ(test::queryScalar(out, "SELECT COUNT(*) FROM [Order Details]"), "2155");
    EXPECT_EQ(test::queryScalar(out, "SELECT COUNT(*) FROM \"Umsätze\""), "830");
    EXPECT_EQ(test::queryScalar(out, "SELECT group_concat(name) FROM pragma_table_info('Order Details') WHERE pk > 0"),
              "OrderID,ProductID");
    ASSERT_FALSE(seen.empty());
    // The last report covers all 9 tables, with the rows done equal to the rows in all tables.
    EXPECT_EQ(seen.back().tableCount, 9);
    EXPECT_EQ(seen.back().rows, seen.back().tableRows);
    // No "<output>.part" file remains after a successful conversion.
    EXPECT_FALSE(fs::exists(out.string() + ".part"));
    // An existing file is not replaced.
    EXPECT_THROW(db::convertJetFile(fixture("jet4-dates.mdb").string(), out.string()), db::JetFileError);
    // Orders still counts 830, which shows the output still holds the Northwind copy and was not
    // overwritten by the refused second conversion.
    EXPECT_EQ(test::queryScalar(out, "SELECT COUNT(*) FROM Orders"), "830");
}

// A damaged, encrypted or unknown file: an error that names the file and
// says why, never a crash or a hang of the program.
TEST_F(JetFixtureTest, BadFilesEndInAnErrorNamingTheFile) {
    db::setJetStallSeconds(10);
    TempDir dir;
    const std::string good = test::readFile(fixture("jet4-dates.mdb"));
    const std::string jet3 = test::readFile(fixture("jet3-northwind.mdb"));
    const std::string ace = test::readFile(fixture("ace12-assets.accdb"));
    // The fixed seed 7 makes the scrambled bytes the same in every run.
    std::mt19937 random(7);
    // Overwrites everything from `from` on with random bytes and leaves the leading pages intact:
    // one 4096-byte page, or three 2048-byte Jet 3 pages.
    auto scrambled = [&](std::string s, std::size_t from) {
        for (std::size_t i = from; i < s.size(); ++i) s[i] = static_cast<char>(random());
        return s;
    };
    auto patched = [](std::string s, std::size_t at, unsigned char value) {
        s[at] = static_cast<char>(value);
        return s;
    };
    // cut-at-page keeps half the Jet 3 file, rounded down to whole 2048-byte pages. A
    // 1,000,000-byte file would keep 244 × 2048 = 499,712 bytes.
    const struct {
        const char* name;
        std::string content;
        const char* why;
    } cases[] = {
        {"cut-mid-page.mdb", good.substr(0, 10000), "cut short"},
        {"cut-at-page.mdb", jet3.substr(0, jet3.size() / 2 / 2048 * 2048), "Jet database"},
        {"scrambled.mdb", scrambled(good, 4096), "Jet database"},
        {"scrambled-jet3.mdb", scrambled(jet3, 2048 * 3), "Jet database"},
        {"password-ace.accdb", patched(ace, 0x42, static_cast<unsigned char>(ace[0x42] ^ 0x5a)), "encrypted"},
        {"password-ace-second-letter.accdb", patched(ace, 0x44, static_cast<unsigned char>(ace[0x44] ^ 0x62)),
         "password"},
        {"version.mdb", patched(good, 0x14, 0x40), "format version"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir / c.name;
        test::writeFile(file, c.content);
        try {
            // An open that succeeds is a failure. The returned connection is discarded.
            db::openConnection(jetConnectionString(file), {});
            ADD_FAILURE() << "opened";
        } catch (const db::JetFileError& e) {
            // description() must contain the full path written and the case's reason fragment.
            EXPECT_NE(e.description().find(file.string()), std::string::npos) << e.description();
            EXPECT_NE(e.description().find(c.why), std::string::npos) << e.description();
        }
        // The failed open leaves the bad file exactly as it was written.
        EXPECT_EQ(test::readFile(file), c.content);
    }
}

// A copy of a Jet file with a database password written into its header the
// way Jet keeps one: Jet 3 a byte a letter, Jet 4 a UTF-16LE word a letter,
// XORed into the field, which already holds the file's own stamp.
std::string withPassword(std::string content, bool jet3, const std::string& password) {
    // Each letter becomes one UTF-16 unit. Jet 3 uses only the low byte of each unit, at 0x42 + i.
    // Jet 4 XORs both bytes, low byte first, at 0x42 + 2i and 0x43 + 2i. Letter index 19, the
    // twentieth letter, therefore ends at 0x69.
    const std::u16string letters = utf8ToUtf16(password);
    for (std::size_t i = 0; i < letters.size(); ++i) {
        if (jet3) {
            content[0x42 + i] = static_cast<char>(content[0x42 + i] ^ static_cast<char>(letters[i]));
        } else {
            content[0x42 + 2 * i] = static_cast<char>(content[0x42 + 2 * i] ^ static_cast<char>(letters[i] & 0xff));
            content[0x43 + 2 * i] = static_cast<char>(content[0x43 + 2 * i] ^ static_cast<char>(letters[i] >> 8));
        }
    }
    return content;
}

std::string withPasswordAttribute(const fs::path& file, const std::string& password) {
    // The password is wrapped in single quotes, so an empty password is written as ''.
    return jetConnectionString(file) + ";Jet OLEDB:Database Password='" + password + "'";
}

// Every row of a table, cell by cell, as text.
std::vector<std::string> allRows(db::Connection& cn, const std::string& table, const std::string& order) {
    // Each row becomes its values' debugString joined by '|'. The explicit ORDER BY makes lists
    // from two connections comparable row by row.
    std::vector<std::string> rows;
    auto rs = cn.openRecordset("SELECT * FROM [" + table + "] ORDER BY " + order, db::CursorType::ForwardOnly,
                               db::LockType::ReadOnly);
    for (; !rs->eof(); rs->moveNext()) {
        std::string row;
        for (int i = 0; i < rs->fieldCount(); ++i) row += rs->value(i).debugString() + "|";
        rows.push_back(row);
    }
    return rows;
}

struct ProtectedCase {
    const char* fixture;
    bool jet3;
    const char* password;  // the longest each format keeps, letter case and (Jet 4) letters beyond Latin-1
    const char* table;
    const char* order;
};
const ProtectedCase kProtected[] = {
    {"jet3-northwind.mdb", true, "Tajna-Lozinka1", "Orders", "OrderID"},
    {"jet4-dates.mdb", false, "\xc5\xa0ifra-\xc4\x8cvor 2026 \xc4\x90\xc5\xbe\xc5\xbdx", "DateTest", "IDCol"},
};

TEST_F(JetFixtureTest, AProtectedFileOpensWithItsPasswordAndReadsAsTheUnprotectedOne) {
    TempDir dir;
    for (const auto& c : kProtected) {
        SCOPED_TRACE(c.fixture);
        // The passwords fill each format's field: 14 letters for Jet 3 and 20 UTF-16 units for Jet
        // 4. withPassword therefore writes the whole field.
        ASSERT_EQ(utf8ToUtf16(c.password).size(), c.jet3 ? 14u : 20u);
        const fs::path plain = fixture(c.fixture);
        const fs::path file = dir / (std::string("protected-") + c.fixture);
        const std::string content = withPassword(test::readFile(plain), c.jet3, c.password);
        test::writeFile(file, content);
        auto cn = db::openConnection(withPasswordAttribute(file, c.password), {});
        ASSERT_EQ(cn->state(), 1);
        auto unprotected = db::openConnection(jetConnectionString(plain), {});
        const auto rows = allRows(*cn, c.table, c.order);
        EXPECT_FALSE(rows.empty());
        // The same rows through the protected copy and the plain fixture show that the password
        // changes nothing that is read.
        EXPECT_EQ(rows, allRows(*unprotected, c.table, c.order));
        cn->close();
        // Opening and closing with the password leaves the protected file byte for byte as
        // written.
        EXPECT_EQ(test::readFile(file), content);
    }
}

TEST_F(JetFixtureTest, AWrongPasswordIsNotAValidPassword) {
    TempDir dir;
    for (const auto& c : kProtected) {
        const fs::path file = dir / (std::string("protected-") + c.fixture);
        test::writeFile(file, withPassword(test::readFile(fixture(c.fixture)), c.jet3, c.password));
        const std::string right = c.password;
        std::string otherCase = right;
        // Only ASCII lowercase letters change. The multi-byte letters of the Jet 4 password keep
        // their bytes.
        for (char& ch : otherCase)
            if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
        const std::string wrong[] = {
            "",                                   // none
            otherCase,                            // letter case counts
            right.substr(0, right.size() - 1),    // one letter short
            right + "x",                          // one letter more than the format keeps
            "x" + right.substr(1),                // the first letter wrong
            right.substr(0, right.size() - 1) + "y",  // the last letter wrong
        };
        for (const std::string& password : wrong) {
            SCOPED_TRACE(std::string(c.fixture) + " / '" + password + "'");
            try {
                db::openConnection(withPasswordAttribute(file, password), {});
                ADD_FAILURE() << "opened";
            } catch (const db::JetPasswordError& e) {
                // The wrong-password message is exact, not just a fragment.
                EXPECT_EQ(e.description(), "Not a valid password.");
            }
        }
        // Without a way to give a password, the conversion refuses the file and says why.
        try {
            // The conversion is given no password, so it must refuse the file, say why and leave
            // no output.
            db::convertJetFile(file.string(), (dir / "out.db").string());
            ADD_FAILURE() << "converted";
        } catch (const db::JetFileError& e) {
            EXPECT_NE(e.description().find(file.string()), std::string::npos) << e.description();
            EXPECT_NE(e.description().find("database password"), std::string::npos) << e.description();
        }
        EXPECT_FALSE(fs::exists(dir / "out.db"));
    }
    // Headers changed by hand so that no password or another one fits them.
    const std::string jet4 = test::readFile(fixture("jet4-dates.mdb"));
    const std::string jet3 = test::readFile(fixture("jet3-northwind.mdb"));
    // Unlike the patched lambda in BadFilesEndInAnErrorNamingTheFile, this one XORs bits into the
    // byte already there instead of replacing it.
    auto patched = [](std::string s, std::size_t at, unsigned char bits) {
        s[at] = static_cast<char>(s[at] ^ static_cast<char>(bits));
        return s;
    };
    const struct {
        const char* name;
        std::string content;
        const char* password;
    } changed[] = {
        {"first-letter.mdb", patched(jet4, 0x42, 0x5a), ""},             // the password is "Z"
        {"second-letter-alone.mdb", patched(jet4, 0x44, 0x62), "\x01" "b"},  // no password leaves it so
        {"stamp-half.mdb", patched(jet4, 0x46, 0x01), ""},               // even words disagree on the stamp
        {"jet3.mdb", patched(jet3, 0x42, 0x5a), "z"},                    // the password is "Z"
        {"jet3-last-letter.mdb", patched(jet3, 0x42 + 13, 0x41), ""},
    };
    for (const auto& c : changed) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir / c.name;
        test::writeFile(file, c.content);
        // Each changed header must refuse the password paired with it in the list.
        EXPECT_THROW(db::openConnection(withPasswordAttribute(file, c.password), {}), db::JetPasswordError);
    }
    auto z = db::openConnection(withPasswordAttribute(dir / "first-letter.mdb", "Z"), {});
    EXPECT_EQ(z->state(), 1);
    // The Jet 3 header refuses "z" but opens with "Z", so letter case counts there too.
    auto z3 = db::openConnection(withPasswordAttribute(dir / "jet3.mdb", "Z"), {});
    EXPECT_EQ(z3->state(), 1);
}

// Nine combinations: each unprotected fixture opens whatever password is given, including an empty
// one.
TEST_F(JetFixtureTest, AnUnprotectedFileOpensWithAnyPassword) {
    for (const char* name : {"jet3-northwind.mdb", "jet4-dates.mdb", "ace12-assets.accdb"})
        for (const char* password : {"", "whatever", "Tajna-Lozinka1"}) {
            SCOPED_TRACE(std::string(name) + " / '" + password + "'");
            auto cn = db::openConnection(withPasswordAttribute(fixture(name), password), {});
            EXPECT_EQ(cn->state(), 1);
        }
}

// The program's own opening: a wrong first password is retried once, silently,
// with the host database's; only when that fails too is the person told.
TEST_F(JetFixtureTest, OpeningAProtectedFileRetriesWithTheHostPassword) {
    TempDir dir;
    // The Jet 4 entry of kProtected.
    const ProtectedCase& c = kProtected[1];
    const fs::path file = dir / "db01-host.mdb";  // a host database by its name
    test::writeFile(file, withPassword(test::readFile(fixture(c.fixture)), c.jet3, c.password));
    const struct {
        const char* name;
        std::string first;
        std::string hostPassword;
        bool opens;
        int attempts;
    } cases[] = {
        {"right at once", c.password, "host", true, 1},
        {"right on the retry", "transfer", c.password, true, 2},
        {"both wrong", "transfer", "host", false, 2},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        RecordingHost host;
        ProgramSettings settings;
        settings.standardPassword = "standard";
        settings.transferPassword = "transfer";
        settings.hostDbPassword = k.hostPassword;
        std::unique_ptr<db::Connection> cn;
        int attempts = 0;
        // Counts each open attempt and then opens normally, so the test sees how many tries
        // FunOtvoriBazu made.
        auto opener = [&](const std::string& cs, const db::ProviderSettings& ps) {
            ++attempts;
            return db::openConnection(cs, ps);
        };
        // Returns whether the file opened, and fills cn when it did.
        EXPECT_EQ(FunOtvoriBazu(cn, file.string(), k.first, host, settings, opener), k.opens);
        EXPECT_EQ(attempts, k.attempts);
        if (k.opens) {
            ASSERT_EQ(cn->state(), 1);
            // DateTest has 6 rows, the same six dates listed in ColumnsKeepTypesWidthsAndKeys.
            EXPECT_EQ(allRows(*cn, c.table, c.order).size(), 6u);
            EXPECT_TRUE(host.messages.empty());
        } else {
            // When both passwords fail, exactly one message is shown, and it names the file.
            ASSERT_EQ(host.messages.size(), 1u);
            EXPECT_EQ(host.messages[0].text, "Pogreška kod otvaranja baze: " + file.string());
        }
    }
}

TEST_F(JetFixtureTest, OpeningABadFileTellsThePersonWhyOnce) {
    TempDir dir;
    const fs::path file = dir / "cut.mdb";
    // 5000 bytes ends the file partway through a page.
    test::writeFile(file, test::readFile(fixture("jet4-dates.mdb")).substr(0, 5000));
    RecordingHost host;
    ProgramSettings settings;
    settings.standardPassword = "standard";
    settings.transferPassword = "transfer";
    std::unique_ptr<db::Connection> cn;
    int attempts = 0;
    auto opener = [&](const std::string& cs, const db::ProviderSettings& ps) {
        ++attempts;
        return db::openConnection(cs, ps);
    };
    EXPECT_FALSE(FunOtvoriBazu(cn, file.string(), settings.transferPassword, host, settings, opener));
    EXPECT_EQ(attempts, 1);  // another password would not mend the file
    ASSERT_EQ(host.messages.size(), 1u);
    // rfind with position 0 is a starts-with test. The message begins with the host-level line
    // naming the file, then "\r\n", then the reader's own reason, which names the file again.
    EXPECT_EQ(host.messages[0].text.rfind("Pogreška kod otvaranja baze: " + file.string() + "\r\nThe Jet database '" +
                                              file.string() + "' is cut short",
                                          0),
              0u)
        << host.messages[0].text;

    // Recognises a Jet file by its path, and rejects a source string that is not one.
    EXPECT_TRUE(FunJeJetDatoteka(fixture("jet4-dates.mdb").string()));
    EXPECT_FALSE(FunJeJetDatoteka("SQLNCLI;server;baza"));
    // For an existing ACE file the refusal text is not empty and names the file. For a path that
    // does not exist it is empty.
    EXPECT_NE(jetDestinationRefusal(fixture("ace12-assets.accdb").string()).find(fixture("ace12-assets.accdb").string()),
              std::string::npos);
    EXPECT_EQ(jetDestinationRefusal((dir / "missing.mdb").string()), "");
}

}  // namespace
}  // namespace prb
