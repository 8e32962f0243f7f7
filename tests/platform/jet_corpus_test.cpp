// The public Jet test files that open-source Jet readers publish: every one
// is either read whole, with the values its publishers document, or refused
// for its real reason; damaged copies of them are refused.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/db/jet_file.h"
#include "support/support.h"

namespace prb {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Returns the corpus folder only when the build defines PRB_JET_CORPUS_DIR and a regular file
// MANIFEST.txt exists in it. The error_code overload keeps a missing or unreadable folder from
// throwing, so the fixture skips the tests instead of failing them.
std::optional<fs::path> corpus() {
#ifdef PRB_JET_CORPUS_DIR
    std::error_code ec;
    if (fs::is_regular_file(fs::path(PRB_JET_CORPUS_DIR) / "MANIFEST.txt", ec)) return fs::path(PRB_JET_CORPUS_DIR);
#endif
    return std::nullopt;
}

// The files as published, from the manifest (hash, path, size, commit).
std::vector<std::string> manifest(const fs::path& dir) {
    std::ifstream in(dir / "MANIFEST.txt");
    std::vector<std::string> files;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string hash, path;
        // Each line is split on whitespace and only the second field, the path, is kept. A line
        // with fewer than two fields is dropped. An unreadable manifest gives an empty list, which
        // the count check in the first test then reports.
        if (fields >> hash >> path) files.push_back(path);
    }
    return files;
}

// One value of the copy, as "typeof|value".
std::string cell(const fs::path& db, const std::string& sql) {
    // The copy is opened read-only, so no query here can change what later cases read from the
    // same copy.
    sqlite3* h = nullptr;
    EXPECT_EQ(sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    std::string out = "(no row)";
    // The caller's query must name its single column v. The wrapper turns it into one text such as
    // "integer|42", so a value and its storage class are checked in one string comparison. A query
    // that fails to prepare returns the SQLite message after "(error) " instead of stopping the
    // test. A query that returns no row leaves "(no row)".
    if (sqlite3_prepare_v2(h, ("SELECT typeof(v) || '|' || v FROM (" + sql + ")").c_str(), -1, &s, nullptr) != SQLITE_OK)
        out = std::string("(error) ") + sqlite3_errmsg(h);
    else if (sqlite3_step(s) == SQLITE_ROW)
        out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    // Finalize runs on every path. After a failed prepare, s is still null, and sqlite3_finalize
    // accepts a null statement.
    sqlite3_finalize(s);
    sqlite3_close(h);
    return out;
}

// Reads the declared type through cell and keeps what follows the first '|', so
// "text|DECIMAL(18,0)" becomes "DECIMAL(18,0)". With no '|', find returns npos and npos + 1 wraps
// to 0. The whole "(no row)" then comes back, and the expectation fails with a readable message.
std::string declaredType(const fs::path& db, const std::string& table, const std::string& column) {
    const std::string t = cell(db, "SELECT type AS v FROM pragma_table_info('" + table + "') WHERE name = '" + column + "'");
    return t.substr(t.find('|') + 1);
}

class JetCorpus : public ::testing::Test {
protected:
    // Every test skips when the corpus is absent, so test bodies dereference dir_ without checking
    // it.
    void SetUp() override {
        dir_ = corpus();
        if (!dir_) GTEST_SKIP() << "the Jet corpus (../shared/fixtures/jet/corpus.tar.xz) is not extracted";
    }
    // Each conversion writes a new numbered file (1.db, 2.db, ...) in the fixture's temporary
    // folder, because the converter refuses to replace an existing output. The counter n_ is
    // shared with tests that name their outputs by hand.
    fs::path convert(const std::string& file) {
        const fs::path out = tmp_ / (std::to_string(++n_) + ".db");
        db::convertJetFile((*dir_ / file).string(), out.string());
        return out;
    }
    std::optional<fs::path> dir_;
    TempDir tmp_;
    int n_ = 0;
};

// The only files refused, and the reason each is refused for.
const std::map<std::string, std::string> kRefused = {
    {"ucanaccess/src/test/resources/testdbs/password.mdb", "protected by a database password"},
    {"mdb-reader-tests/test/password/data/V2000_with-password.mdb", "protected by a database password"},
    {"mdb-reader-tests/test/password/data/V2003_with-password.mdb", "protected by a database password"},
    {"mdb-reader-tests/test/encryption/data/office-agile-4.2.accdb", "is encrypted"},
    {"mdb-reader-tests/test/encryption/data/office-agile-4.4.accdb", "is encrypted"},
};

TEST_F(JetCorpus, EveryFileIsReadOrRefusedForItsOwnReason) {
    const auto files = manifest(*dir_);
    // The manifest lists 133 files. Five of them are in kRefused, so exactly 128 must convert,
    // which is checked after the loop.
    ASSERT_EQ(files.size(), 133u);
    int read = 0;
    for (const auto& file : files) {
        SCOPED_TRACE(file);
        // The lookup happens before converting, so both the success branch and the refusal branch
        // know whether the file is one of the listed refusals.
        const auto refused = kRefused.find(file);
        try {
            const fs::path out = convert(file);
            // gtest builds the streamed message only when the expectation fails, which is when
            // refused points at an entry, so refused->second is valid there.
            EXPECT_TRUE(refused == kRefused.end()) << "read, though it should be refused: " << refused->second;
            EXPECT_TRUE(fs::is_regular_file(out));
            ++read;
        } catch (const db::JetFileError& e) {
            const std::string what = e.what();
            // An ASSERT here ends the whole test at the first refusal that is not listed, instead
            // of going on through the remaining files.
            ASSERT_NE(refused, kRefused.end()) << what;
            // A listed file must be refused for its listed reason. The message must also contain
            // the manifest path, which is the tail of the full path handed to the converter.
            EXPECT_NE(what.find(refused->second), std::string::npos) << what;
            EXPECT_NE(what.find(file), std::string::npos) << "the message names the file: " << what;
        }
    }
    EXPECT_EQ(read, 128);
}

// One documented value: a label for the trace, the corpus path, a query whose single column is
// named v, and the exact string cell must return for it.
struct ValueCase {
    const char* what;
    const char* file;
    const char* sql;       // selects one value as v
    const char* expected;  // "typeof|value"
};

// Values the files' publishers document, one per fault the reader had.
const ValueCase kValues[] = {
    {"memo that looks like a number stays text", "mdb-reader-tests/test/data/V2016/withdeletedcol.accdb",
     "SELECT col3 AS v FROM \"~TMPCLP236321\" LIMIT 1", "text|3"},
    {"character beyond U+FFFF", "jackcess/src/test/data/V2010/testEmoticonsV2010.accdb",
     "SELECT data AS v FROM data WHERE key = 128512", "text|a\xF0\x9F\x98\x80" "a"},
    {"calculated text", "jackcess/src/test/data/V2010/calcFieldTestV2010.accdb",
     "SELECT LastFirst AS v FROM Table1 WHERE ID = 1", "text|Wayne, Bruce"},
    {"calculated memo", "jackcess/src/test/data/V2010/calcFieldTestV2010.accdb",
     "SELECT AllNames AS v FROM Table1 WHERE ID = 2", "text|Simpson, Bart=Simpson, Bart"},
    {"calculated currency", "jackcess/src/test/data/V2010/calcFieldTestV2010.accdb",
     "SELECT MonthlySalary AS v FROM Table1 WHERE ID = 1", "real|83333.3333"},
    {"calculated Yes/No", "jackcess/src/test/data/V2010/calcFieldTestV2010.accdb",
     "SELECT IsRich AS v FROM Table1 WHERE ID = 1", "integer|1"},
    {"calculated long", "jackcess/src/test/data/V2010/calcFieldTestV2010.accdb",
     "SELECT LastFirstLen AS v FROM Table1 WHERE ID = 2", "integer|13"},
    {"Large Number", "mdb-reader-tests/test/data/V2016/bigint.accdb", "SELECT Numeric AS v FROM \"Table\"", "integer|42"},
    {"Date/Time Extended", "jackcess/src/test/data/V2019/extDateTestV2019.accdb",
     "SELECT DateExt AS v FROM Table1 WHERE ID = 6", "text|2021-06-14 22:45:12.3456789"},
    {"Date/Time Extended, year 100", "jackcess/src/test/data/V2019/extDateTestV2019.accdb",
     "SELECT DateExt AS v FROM Table1 WHERE ID = 8", "text|0100-06-14 12:45:00.1234567"},
    {"DECIMAL(18,0)", "jackcess/src/test/data/V2000/fixedNumericTestV2000.mdb", "SELECT col2 AS v FROM test",
     "integer|1"},
    {"short row: a Yes/No added later is No", "mdb-reader-tests/test/data/V2016/withinsertedcol.accdb",
     "SELECT col3 AS v FROM Table1", "integer|0"},
    {"Access 2010 file (version byte 0x03 followed by 0x01)", "jackcess/src/test/data/V2010/testV2010.accdb",
     "SELECT count(*) AS v FROM sqlite_master WHERE type = 'table'", "integer|4"},
    {"Access's own empty 2010 database", "jackcess-templates/src/main/resources/com/healthmarketscience/jackcess/empty2010.accdb",
     "SELECT count(*) AS v FROM sqlite_master", "integer|0"},
    {"more rows than the definition declares (3): all read", "jackcess/src/test/data/V2010/calcFieldTestV2010.accdb",
     "SELECT count(*) AS v FROM Table1", "integer|4"},
    {"compressed text", "jackcess/src/test/data/V2003/testUnicodeCompV2003.mdb",
     "SELECT \"Unicode\" AS v FROM \"Table\" WHERE ID = 2", "text|\xC3\xA4\xC3\xA4kk\xC3\xB6si\xC3\xA4"},
    {"uncompressed text", "jackcess/src/test/data/V2003/testUnicodeCompV2003.mdb",
     "SELECT \"Unicode\" AS v FROM \"Table\" WHERE ID = 5",
     "text|\xE6\xBC\xA2\xE5\xAD\x97\xE4\xBB\xAE\xE5\x90\x8D\xE4\xBA\xA4\xE3\x81\x98\xE3\x82\x8A\xE6\x96\x87"},
    {"Jet 3 text in its code page", "mdbtestdata/data/nwind.mdb",
     "SELECT name AS v FROM sqlite_master WHERE name LIKE 'Ums%'", "text|Ums\xC3\xA4tze"},
    {"Jet 3 date", "jackcess/src/test/data/V1997/testV1997.mdb", "SELECT G AS v FROM Table1 WHERE A = 'abcdefg'",
     "text|1974-09-21 00:00:00"},
    {"currency", "jackcess/src/test/data/V1997/testV1997.mdb", "SELECT H AS v FROM Table1 WHERE A = 'abcdefg'",
     "real|3.5"},
    {"deleted rows passed over (Jet 3)", "jackcess/src/test/data/V1997/delTestV1997.mdb",
     "SELECT count(*) AS v FROM \"Table\"", "integer|2"},
    {"deleted rows passed over (ACE)", "jackcess/src/test/data/V2010/delTestV2010.accdb",
     "SELECT count(*) AS v FROM \"Table\"", "integer|2"},
    {"a deleted column's neighbours (Jet 3)", "jackcess/src/test/data/V1997/delColTestV1997.mdb",
     "SELECT id || ',' || id2 || ',' || data || ',' || data2 AS v FROM Table1 WHERE id = 3", "text|3,5,bar,bar2"},
    {"a column whose neighbour was deleted", "mdb-reader-tests/test/data/V2016/withdeletedcol.accdb",
     "SELECT col1 || ',' || col2 || ',' || col3 || ',' || col5 || ',' || col8 AS v FROM Table1", "text|0,1,2,4,7"},
};

// Several cases read the same file (calcFieldTestV2010 serves six), so each file is converted at
// most once and its copy is reused for all of its cases.
TEST_F(JetCorpus, ValuesAreThoseThePublishersDocument) {
    std::map<std::string, fs::path> copies;
    for (const auto& c : kValues) {
        SCOPED_TRACE(std::string(c.what) + " in " + c.file);
        if (!copies.count(c.file)) copies[c.file] = convert(c.file);
        // EXPECT rather than ASSERT, so one wrong value does not hide the others checked in the
        // same loop.
        EXPECT_EQ(cell(copies[c.file], c.sql), c.expected);
    }
}

// Jet 3 keeps its header from 0x18 on RC4-encoded (126 bytes, a fixed key).
void rc4Header(std::string& file) {
    // Standard RC4. The key schedule permutes box with the four key bytes repeated, then the
    // keystream is XORed over 126 bytes from offset 0x18, that is 0x18 through 0x95. XOR with the
    // same keystream undoes itself: one call decodes the header and a second call encodes it
    // again. The string must hold at least 0x96 bytes.
    const unsigned char key[4] = {0xc7, 0xda, 0x39, 0x6b};
    unsigned char box[256];
    for (int i = 0; i < 256; ++i) box[i] = static_cast<unsigned char>(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        // key[i % 4] repeats the four key bytes across all 256 steps. Masking with 0xff keeps j an
        // index into box.
        j = (j + box[i] + key[i % 4]) & 0xff;
        std::swap(box[i], box[j]);
    }
    // Each keystream byte advances i and j and swaps once more, so every byte depends on all the
    // earlier steps; n only counts the 126 bytes produced.
    for (int n = 0, i = 0, j = 0; n < 126; ++n) {
        i = (i + 1) & 0xff;
        j = (j + box[i]) & 0xff;
        std::swap(box[i], box[j]);
        file[0x18 + static_cast<std::size_t>(n)] ^= static_cast<char>(box[(box[i] + box[j]) & 0xff]);
    }
}

// Jet 3 text is read in the code page the header names: the publisher's
// GBK file names Western European (1252), so its Chinese reads as that code
// page's letters; the same file naming 936 reads as the publisher documents.
TEST_F(JetCorpus, Jet3TextIsReadInTheCodePageItsHeaderNames) {
    // Converted as published: the header names 1252, so the GBK bytes come out as Western European
    // letters.
    const std::string file = "ucanaccess/src/test/resources/testdbs/charsetGBK.mdb";
    EXPECT_EQ(cell(convert(file), "SELECT field1 AS v FROM table1"), "text|GBK\xC2\xB1\xC3\xA0\xC3\x82\xC3\xAB");

    // The raw bytes are read so that only the code page field can be rewritten.
    std::ifstream in(*dir_ / file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    rc4Header(bytes);
    // The code page is a little-endian 16-bit field at 0x3c in the decoded header. Checking that
    // it reads 1252 first shows the later difference comes from this field alone.
    ASSERT_EQ(static_cast<unsigned char>(bytes[0x3c]) | static_cast<unsigned char>(bytes[0x3d]) << 8, 1252);
    // 936 is 0x03A8: the low byte 0xA8 goes to 0x3c and the high byte 0x03 to 0x3d.
    bytes[0x3c] = static_cast<char>(936 & 0xff);
    bytes[0x3d] = static_cast<char>(936 >> 8);
    // Encoding again restores the stored form. The result differs from the published file only in
    // the two encoded code page bytes.
    rc4Header(bytes);
    const fs::path gbk = tmp_ / "gbk.mdb";
    // The temporary stream is flushed and closed at the end of this statement, before the
    // conversion reads the file.
    std::ofstream(gbk, std::ios::binary) << bytes;
    const fs::path out = tmp_ / "gbk.db";
    // This calls the converter directly, not convert(), because the patched file lies in tmp_ and
    // not under the corpus folder.
    db::convertJetFile(gbk.string(), out.string());
    EXPECT_EQ(cell(out, "SELECT field1 AS v FROM table1"), "text|GBK\xE7\xBC\x96\xE7\xA0\x81");
}

// The publishers' protected files open with the password they document.
TEST_F(JetCorpus, ProtectedFilesOpenWithTheirPublishedPassword) {
    for (const char* file : {"mdb-reader-tests/test/password/data/V2000_with-password.mdb",
                             "mdb-reader-tests/test/password/data/V2003_with-password.mdb"}) {
        SCOPED_TRACE(file);
        // The string ends with the attribute name, so each attempt only appends its password.
        const std::string cs = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + (*dir_ / file).string() +
                               ";Jet OLEDB:Database Password=";
        auto cn = db::openJetConnection(cs + "password");
        auto rs = cn->openRecordset("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'", db::CursorType::ForwardOnly,
                                    db::LockType::ReadOnly);
        ASSERT_FALSE(rs->eof());
        // A table count above zero shows the file was read, not merely accepted.
        EXPECT_GT(rs->value(0).integerValue(), 0);
        // The same letters with a different first-letter case must throw JetPasswordError, so the
        // comparison is case-sensitive.
        EXPECT_THROW(db::openJetConnection(cs + "Password"), db::JetPasswordError);
    }
}

// What the copy cannot hold exactly is said, not passed over in silence.
TEST_F(JetCorpus, WhatTheCopyCannotHoldExactlyIsNoted) {
    // Each case pairs a file with a fragment its notes must contain. The third fragment stops at
    // "is an", so it matches whatever kind the note names next.
    const struct {
        const char* file;
        const char* note;
    } cases[] = {
        {"jackcess/src/test/data/V2010/calcFieldTestV2010.accdb", "column 'BigNumTest' of table 'Table1' holds decimals"},
        {"mdb-reader-tests/test/data/V2016/attachments.accdb", "column 'Attachments' of table 'Table1' is an attachment"},
        {"jackcess/src/test/data/V2010/complexDataTestV2010.accdb", "column 'multi-value-data' of table 'Table1' is an"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::string notes;
        // The output is named by hand with the shared counter because convert() takes no progress
        // callback.
        const fs::path out = tmp_ / (std::to_string(++n_) + ".db");
        // The callback receives progress reports during the conversion. Only non-empty notes are
        // kept, one per line, so a single find checks all of them at once.
        db::convertJetFile((*dir_ / c.file).string(), out.string(), [&](const db::JetLoadProgress& p) {
            if (!p.note.empty()) notes += p.note + "\n";
        });
        EXPECT_NE(notes.find(c.note), std::string::npos) << notes;
    }
    // The published value has 30 digits; the copy holds the nearest Double.
    const fs::path calc = convert("jackcess/src/test/data/V2010/calcFieldTestV2010.accdb");
    // The comparison sees the text SQLite makes of the stored double, which is shorter than the
    // published 30-digit value.
    EXPECT_EQ(cell(calc, "SELECT BigNumTest AS v FROM Table1 WHERE ID = 1"), "real|56505085819.4248");
    // A file with nothing inexact has no note.
    bool noted = false;
    // The same callback on a file with no inexact columns must never see a non-empty note, so
    // noted stays false.
    db::convertJetFile((*dir_ / "jackcess/src/test/data/V2010/testV2010.accdb").string(), (tmp_ / "plain.db").string(),
                       [&](const db::JetLoadProgress& p) { noted = noted || !p.note.empty(); });
    EXPECT_FALSE(noted);
}

// The copy's declared types keep the Jet type: DECIMAL with its precision and scale, BIGINT,
// DATETIME2, and LONGTEXT. LONGTEXT holds even for a memo column whose text looks like a number.
TEST_F(JetCorpus, DeclaredTypesAreValidAndFaithful) {
    const fs::path numeric = convert("jackcess/src/test/data/V2000/fixedNumericTestV2000.mdb");
    EXPECT_EQ(declaredType(numeric, "test", "col2"), "DECIMAL(18,0)");
    const fs::path big = convert("mdb-reader-tests/test/data/V2016/bigint.accdb");
    EXPECT_EQ(declaredType(big, "Table", "Numeric"), "BIGINT");
    const fs::path ext = convert("jackcess/src/test/data/V2019/extDateTestV2019.accdb");
    EXPECT_EQ(declaredType(ext, "Table1", "DateExt"), "DATETIME2");
    const fs::path memo = convert("mdb-reader-tests/test/data/V2016/withdeletedcol.accdb");
    EXPECT_EQ(declaredType(memo, "~TMPCLP236321", "col3"), "LONGTEXT");
}

// Opened as a source, the copy's columns read back as the Jet types.
TEST_F(JetCorpus, AsASourceTheValuesReadAsTheirJetTypes) {
    const struct {
        const char* file;
        const char* sql;
        const char* expected;  // Value::debugString()
    } cases[] = {
        {"mdb-reader-tests/test/data/V2016/bigint.accdb", "SELECT Numeric FROM [Table]", "Int64(42)"},
        {"mdb-reader-tests/test/data/V2016/withdeletedcol.accdb", "SELECT col3 FROM [~TMPCLP236321] WHERE col1 = '1'",
         "Text(\"3\")"},
        {"jackcess/src/test/data/V2010/testEmoticonsV2010.accdb", "SELECT data FROM data WHERE key = 128512",
         "Text(\"a\xF0\x9F\x98\x80" "a\")"},
        {"jackcess/src/test/data/V2010/calcFieldTestV2010.accdb", "SELECT IsRich FROM Table1 WHERE ID = 1",
         "Boolean(True)"},
        {"jackcess/src/test/data/V2000/fixedNumericTestV2000.mdb", "SELECT col2 FROM test", "Double(1)"},
    };
    // These cases read through openJetConnection and not through a converted copy, so debugString
    // shows the reader's Value kinds, such as Boolean(True) where the copy stores integer 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto cn = db::openJetConnection("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + (*dir_ / c.file).string() + ";");
        auto rs = cn->openRecordset(c.sql, db::CursorType::ForwardOnly, db::LockType::ReadOnly);
        ASSERT_FALSE(rs->eof());
        EXPECT_EQ(rs->value(0).debugString(), c.expected);
    }
    // Date/Time Extended reads as a date (to the second, as every date here).
    auto cn = db::openJetConnection("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" +
                                    (*dir_ / "jackcess/src/test/data/V2019/extDateTestV2019.accdb").string() + ";");
    auto rs = cn->openRecordset("SELECT DateExt FROM Table1 WHERE ID = 6", db::CursorType::ForwardOnly,
                                db::LockType::ReadOnly);
    ASSERT_FALSE(rs->eof());
    ASSERT_EQ(rs->value(0).kind(), ValueKind::Date);
    // The SQLite copy keeps "22:45:12.3456789", but the Date value read here gives iso() only to
    // the second.
    EXPECT_EQ(rs->value(0).date().iso(), "2021-06-14 22:45:12");
}

// Copies of a sound file, damaged as files get damaged.
TEST_F(JetCorpus, DamagedCopiesAreRefusedNamingFileAndReason) {
    struct Damage {
        const char* what;
        const char* file;
        // Page size in bytes: 4096 for the Jet 4 and ACE files, 2048 for the Jet 3 file.
        std::size_t page;
        long keepPages;     // cut after this many pages; -1: keep all
        long zeroPage;      // overwrite this page with zeros; -1: none
        const char* reason;
    };
    // Worked numbers: the first case keeps 386 × 4096 = 1,581,056 bytes. The third zeroes bytes
    // 69,632 through 73,727, which is page 17 of 4096 bytes.
    const Damage cases[] = {
        {"cut at a page boundary", "jackcess/src/test/data/V2003/testV2003.mdb", 4096, 386, -1, "is cut short"},
        {"cut at a page boundary (Jet 3)", "mdbtestdata/data/nwind.mdb", 2048, 733, -1, "is cut short"},
        {"catalog page zeroed", "jackcess/src/test/data/V2010/testV2010.accdb", 4096, -1, 17,
         "list of tables is damaged"},
        {"catalog page zeroed (Jet 3)", "mdbtestdata/data/nwind.mdb", 2048, -1, 18, "list of tables is damaged"},
    };
    for (const auto& d : cases) {
        SCOPED_TRACE(std::string(d.what) + ": " + d.file);
        std::ifstream in(*dir_ / d.file, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The cut lands exactly on a page boundary, so the refusal cannot come from a partial last
        // page.
        if (d.keepPages >= 0) bytes.resize(d.page * static_cast<std::size_t>(d.keepPages));
        if (d.zeroPage >= 0) std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(d.page * d.zeroPage), d.page, '\0');
        const fs::path damaged = tmp_ / "damaged.mdb";
        // Every case reuses the same name and truncates it, so each case replaces the previous
        // damaged copy. The stream is closed before the conversion reads it.
        std::ofstream(damaged, std::ios::binary | std::ios::trunc) << bytes;
        const fs::path out = tmp_ / "damaged.db";
        try {
            db::convertJetFile(damaged.string(), out.string());
            ADD_FAILURE() << "a damaged file was read";
        } catch (const db::JetFileError& e) {
            const std::string what = e.what();
            // The message must name the damaged copy that was passed in, not the corpus file it
            // came from.
            EXPECT_NE(what.find(damaged.string()), std::string::npos) << what;
            EXPECT_NE(what.find(d.reason), std::string::npos) << what;
        }
        // A refused conversion leaves no output file behind.
        EXPECT_FALSE(fs::exists(out));
    }
}

}  // namespace
}  // namespace prb
