#include "db/sql_translate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "platform/errors.h"

using prb::FunPrevediSQL;

namespace {

struct Case {
    const char* jet;
    const char* server;
};

void expectCases(const std::vector<Case>& cases) {
    for (const auto& c : cases) EXPECT_EQ(FunPrevediSQL(c.jet), c.server) << "input: " << c.jet;
}

// Runs the translation and reports the error number, 0 when it returned.
int errorNumberOf(const std::string& sql) {
    try {
        FunPrevediSQL(sql);
        return 0;
    } catch (const prb::RuntimeError& e) {
        return e.number();
    }
}

void expectOverflow(const std::string& sql, const char* what) {
    try {
        FunPrevediSQL(sql);
        ADD_FAILURE() << what << ": no error";
    } catch (const prb::RuntimeError& e) {
        EXPECT_EQ(e.number(), prb::errnum::Overflow) << what;
        EXPECT_EQ(e.description(), "Overflow") << what;
    }
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// "Š" takes two bytes in UTF-8 but one 16-bit unit: positions must count units.
std::string repeatUnits(const std::string& unit, std::size_t n) {
    std::string s;
    s.reserve(unit.size() * n);
    for (std::size_t i = 0; i < n; ++i) s += unit;
    return s;
}

}  // namespace

TEST(SqlTranslateTest, WorkedExamples) {
    expectCases({
        {"SELECT IIF(Prebacen = True, 1, 0) FROM tblMaterijal",
         "SELECT CASE WHEN (Prebacen = 1) THEN (1) ELSE (0) END FROM tblMaterijal"},
        {"SELECT * FROM tblBoja WHERE IsNull(a)", "SELECT * FROM tblBoja WHERE a IS NULL"},
        {"SELECT Round(x) FROM t", "SELECT ROUND(x,0) FROM t"},
        {"SELECT Round(x,2), Round(IIF(a,b,c)) FROM t",
         "SELECT Round(x,2), ROUND(CASE WHEN (a) THEN (b) ELSE (c) END,0) FROM t"},
        {"SELECT CStr(a) & ' ' & Trim(b) FROM t", "SELECT  CONVERT(varchar,a,23) + ' ' + RTRIM(LTRIM(b)) FROM t"},
        {"SELECT Int(a), CInt(b) FROM t WHERE LTRIM(c)='x'",
         "SELECT CAST(a AS INT),  CAST(b AS INT) FROM t WHERE LTRIM(c)='x'"},
        {"SELECT a,Int(b) FROM t", "SELECT a, CAST(b AS INT) FROM t"},
        {"DELETE * FROM tblBoja WHERE a = 'x' & Chr(34)", "DELETE FROM tblBoja WHERE a = 'x' + CHAR(34)"},
        {"SELECT IIF(a, IIF(b,1,2), 3) FROM t",
         "SELECT CASE WHEN (a) THEN (CASE WHEN (b) THEN (1) ELSE (2) END) ELSE (3) END FROM t"},
    });
}

TEST(SqlTranslateTest, SimpleReplacementsIgnoreCaseAndContext) {
    expectCases({
        {"", ""},
        {"SELECT a FROM t WHERE b = 'x'", "SELECT a FROM t WHERE b = 'x'"},
        {"SELECT 'TrueType', tRUE, FALSE, xfalsey FROM t", "SELECT 'TrueType', 1, 0, xfalsey FROM t"},
        {"a&b", "a&b"},
        {"a & b", "a + b"},
        {"a &b & c", "a &b + c"},
        {"y=Chr(34)", "y=Chr(34)"},
        {"SELECT chr(1),Chr(2)+cHr(3)+(CHR(4)) FROM t", "SELECT CHAR(1),CHAR(2)+CHAR(3)+(CHAR(4)) FROM t"},
        {"delete * from t", "DELETE from t"},
        {"DELETE *  FROM t", "DELETE  FROM t"},
        {"DELETE t.* FROM t", "DELETE t.* FROM t"},
        // Not ASCII letters pass through unchanged; case folding is ASCII only.
        {"SELECT 'Šifra' & Naziv FROM tblBoja", "SELECT 'Šifra' + Naziv FROM tblBoja"},
    });
}

// A condition must keep its value: quoted literals stay as written in every
// rule, and True/False change only as whole words.
TEST(SqlTranslateTest, QuotedLiteralsAndLongerNamesStayUnchanged) {
    expectCases({
        {"WHERE a = 'It''s False'", "WHERE a = 'It''s False'"},
        {"WHERE a = \"True\" OR b = True", "WHERE a = \"True\" OR b = 1"},
        {"SELECT TrueType, IsTrue, True_x, x1True, False1 FROM t", "SELECT TrueType, IsTrue, True_x, x1True, False1 FROM t"},
        {"WHERE (True)AND(False)", "WHERE (1)AND(0)"},
        {"WHERE ŠTrue = True", "WHERE ŠTrue = 1"},
        {"IIF(x > 1, 'a,b', 'c')", "CASE WHEN (x > 1) THEN ('a,b') ELSE ('c') END"},
        {"IIF(a = ')', b, c)", "CASE WHEN (a = ')') THEN (b) ELSE (c) END"},
        {"WHERE a = 'x & y' & b", "WHERE a = 'x & y' + b"},
        {"WHERE a = ' Chr(34)' OR b = ' CHR(1)'", "WHERE a = ' Chr(34)' OR b = ' CHR(1)'"},
        {"WHERE a = 'IsNull(b)' AND IsNull(c)", "WHERE a = 'IsNull(b)' AND c IS NULL"},
        {"WHERE IsNull(Trim(')'))", "WHERE RTRIM(LTRIM(')')) IS NULL"},
        {"SELECT Round('a,b') FROM t", "SELECT ROUND('a,b',0) FROM t"},
        {"SELECT ' CStr(a) Int(b) Trim(c) Round(d)' FROM t", "SELECT ' CStr(a) Int(b) Trim(c) Round(d)' FROM t"},
        {"SELECT CStr('(') & Int(' , ') FROM t", "SELECT  CONVERT(varchar,'(',23) + CAST(' , ' AS INT) FROM t"},
        // A doubled quote stays inside its literal; a literal left open runs to the end.
        {"WHERE a = 'x'' & True' & True", "WHERE a = 'x'' & True' + 1"},
        {"WHERE a = 'open True & b", "WHERE a = 'open True & b"},
    });
}

TEST(SqlTranslateTest, IsNullRewrite) {
    expectCases({
        {"WHERE IsNull(a,0)", "WHERE a,0 IS NULL"},
        {"WHERE isnull(  a  )", "WHERE a IS NULL"},
        {"WHERE IsNull(IsNull(a))", "WHERE a IS NULL IS NULL"},
        // Identical calls are rewritten together, found without regard to case.
        {"WHERE IsNull(a) OR ISNULL(A)", "WHERE a IS NULL OR a IS NULL"},
        // An open call at the end loses its last character all the same.
        {"WHERE IsNull(ab", "WHERE a IS NULL"},
        // A pattern re-formed by the rewrite is rewritten too.
        {"ISNULISNULL(L(x))", "x IS NULL IS NULL"},
    });
}

TEST(SqlTranslateTest, IifRewrite) {
    expectCases({
        {"IIF (a,b,c)", "CASE WHEN ((a,b,c) THEN () ELSE () END"},
        {"IIF(a,'x,y',c)", "CASE WHEN (a) THEN ('x,y') ELSE (c) END"},
        {"IIF(a,b)", "CASE WHEN (a) THEN (b) ELSE () END"},
        {"IIF(a,b,c,d)", "CASE WHEN (a) THEN (b) ELSE (c) END"},
        {"iif( f(a,b) , c , g(d,e) )", "CASE WHEN (f(a,b)) THEN (c) ELSE (g(d,e)) END"},
        {"IIF(a,IIF(b,IIF(c,1,2),3),4)",
         "CASE WHEN (a) THEN (CASE WHEN (b) THEN (CASE WHEN (c) THEN (1) ELSE (2) END) ELSE (3) END) ELSE (4) END"},
        // Also inside a longer word, whatever follows it.
        {"xIIFa,b)", "xCASE WHEN () THEN (b) ELSE () END"},
        {"SELECT IIF(", "SELECT CASE WHEN () THEN () ELSE () END"},
        {"SELECT IIF", "SELECT CASE WHEN () THEN () ELSE () END"},
    });
}

TEST(SqlTranslateTest, RoundRewrite) {
    expectCases({
        {"SELECT Round(x,2) FROM t", "SELECT Round(x,2) FROM t"},
        {"SELECT Round(f(x,1)) FROM t", "SELECT Round(f(x,1)) FROM t"},
        {"SELECT Round( x ) FROM t", "SELECT ROUND(x,0) FROM t"},
        {"SELECT Round(x) + ROUND(X) FROM t", "SELECT ROUND(x,0) + ROUND(x,0) FROM t"},
        {"SELECT Round(a), Round(b) FROM t", "SELECT ROUND(a,0), ROUND(b,0) FROM t"},
        // The search starts at the first character, and a call found exactly at
        // the search position ends the rule.
        {"Round(x) FROM t", "Round(x) FROM t"},
        // The next search starts after the call as it stood before the
        // rewrite; trimmed spaces shift the next call onto that position.
        {"SELECT Round(  a  )xxRound(b) FROM t", "SELECT ROUND(a,0)xxRound(b) FROM t"},
    });
}

TEST(SqlTranslateTest, CStrIntAndTrimRewrites) {
    expectCases({
        {"SELECT CStr( a ) FROM t", "SELECT  CONVERT(varchar,a,23) FROM t"},
        {"SELECT cstr(CStr(a)) FROM t", "SELECT  CONVERT(varchar, CONVERT(varchar,a,23),23) FROM t"},
        {"SELECT Int( a ) FROM t", "SELECT CAST(a AS INT) FROM t"},
        {"SELECT x=CInt(b) FROM t", "SELECT x= CAST(b AS INT) FROM t"},
        // The inner call has no space or comma before it: it stays.
        {"SELECT Int(Int(a)) FROM t", "SELECT CAST(Int(a) AS INT) FROM t"},
        // The comma form rewrites the call text wherever it stands, also inside CINT.
        {"SELECT a,Int(b), CInt(b) FROM t", "SELECT a, CAST(b AS INT), C CAST(b AS INT) FROM t"},
        {"SELECT Trim( b ) FROM t", "SELECT RTRIM(LTRIM( b )) FROM t"},
        {"TRIM(b)", "TRIM(b)"},
        {"a+TRIM(b)", "a+TRIM(b)"},
        {"a + TRIM(b)", "a + RTRIM(LTRIM(b))"},
        {"x=trim(a),(Trim(b))<Trim(c)", "x=RTRIM(LTRIM(a)),(RTRIM(LTRIM(b)))<RTRIM(LTRIM(c))"},
        {"SELECT Trim(Trim(b)) FROM t", "SELECT RTRIM(LTRIM(RTRIM(LTRIM(b)))) FROM t"},
        {"SELECT LTrim(a), RTRIM(b) FROM t", "SELECT LTrim(a), RTRIM(b) FROM t"},
        // An open call keeps everything after its name.
        {"SELECT Trim(b", "SELECT RTRIM(LTRIM(b))"},
        {"SELECT Trim(", "SELECT RTRIM(LTRIM())"},
    });
}

TEST(SqlTranslateTest, CallLongerThanTheScanWindowEndsAtTheWindow) {
    // The closing parenthesis lies beyond 10000 characters after the call's
    // start, so the call ends at p + 10001 and its last character is dropped.
    const std::string inside(10000, 'x');
    const std::string sql = "IsNull(" + inside + ")";
    EXPECT_EQ(FunPrevediSQL(sql), std::string(9994, 'x') + " IS NULL" + std::string(5, 'x') + ")");
}

TEST(SqlTranslateTest, PositionsCountSixteenBitUnits) {
    // A call starting at position 22767 is the last one whose scan fits.
    const std::string sz = "Š";
    EXPECT_EQ(FunPrevediSQL(repeatUnits(sz, 22766) + "IsNull(a)"), repeatUnits(sz, 22766) + "a IS NULL");
    expectOverflow(repeatUnits(sz, 22767) + "IsNull(a)", "call at 22768 (two-byte characters)");
    // A character outside the basic plane takes two units.
    const std::string clef = "\xF0\x9D\x84\x9E";  // U+1D11E
    EXPECT_EQ(FunPrevediSQL(repeatUnits(clef, 11383) + "IsNull(a)"), repeatUnits(clef, 11383) + "a IS NULL");
    expectOverflow(repeatUnits(clef, 11383) + "xIsNull(a)", "call at 22768 (surrogate pairs)");
    // Text length: 32767 units are within range, one more is not.
    EXPECT_EQ(FunPrevediSQL(repeatUnits(sz, 32767)), repeatUnits(sz, 32767));
    expectOverflow(repeatUnits(sz, 32768), "text of 32768 units");
}

TEST(SqlTranslateTest, OverflowCases) {
    const std::string pad22766(22766, 'x');
    EXPECT_EQ(FunPrevediSQL(pad22766 + "IsNull(a)"), pad22766 + "a IS NULL");
    expectOverflow(pad22766 + "xIsNull(a)", "ISNULL at 22768");
    expectOverflow(pad22766 + "xIIF(a,b,c)", "IIF at 22768");
    expectOverflow(pad22766 + "xRound(a)", "ROUND at 22768");
    expectOverflow(pad22766 + "xCStr(a)", "CSTR at 22768");
    EXPECT_EQ(FunPrevediSQL(pad22766 + " Int(a)"), pad22766 + " CAST(a AS INT)");
    expectOverflow(pad22766 + "x Int(a)", "INT at 22768");
    expectOverflow(pad22766 + "x Trim(a)", "TRIM at 22769");
    // A TRIM that is not rewritten takes no extent: no error.
    EXPECT_EQ(FunPrevediSQL(pad22766 + "xLTrim(a)"), pad22766 + "xLTrim(a)");
    // An open call at 22767 ends at 32768, past the 16-bit range.
    expectOverflow(pad22766 + "IsNull(a", "open call at 22767");
    // The next ROUND search would start at 32768.
    expectOverflow(std::string(22766, ' ') + "Round(x," + std::string(9992, 'y') + ")", "ROUND ending at 32767");
    // Calls cut off right after their name leave a negative argument length.
    expectOverflow("SELECT a FROM t WHERE ISNULL(", "ISNULL( at the end");
    expectOverflow("SELECT Round(", "ROUND( at the end");
    expectOverflow("SELECT CStr(", "CSTR( at the end");
    expectOverflow("SELECT Int(", "INT( at the end");
    expectOverflow("SELECT a,Int(", ",INT( at the end");
    expectOverflow("SELECT CInt(", "CINT( at the end");
    // Earlier rules can push a call past 32767: 4600 CHR calls grow by one each.
    std::string grown = repeatUnits(" Chr(1)", 4600) + "IsNull(a)";
    ASSERT_LE(grown.size(), 32767u);
    expectOverflow(grown, "call pushed past 32767");
    // An argument of at least one character is fine.
    EXPECT_EQ(FunPrevediSQL("WHERE ISNULL(a"), "WHERE  IS NULL");
}

TEST(SqlTranslateTest, InvalidUtf8BecomesReplacementCharacter) {
    EXPECT_EQ(FunPrevediSQL("a \xFF & b"), "a \xEF\xBF\xBD + b");
    EXPECT_EQ(FunPrevediSQL("x\xC3"), "x\xEF\xBF\xBD");
}

// The text with every quoted literal ('...' or "...", doubled quotes inside,
// an open one to the end) blanked out by '#'.
std::string outsideLiterals(std::string s) {
    char quote = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (quote == 0) {
            if (c == '\'' || c == '"') {
                quote = c;
                s[i] = '#';
            }
            continue;
        }
        s[i] = '#';
        if (c != quote) continue;
        if (i + 1 < s.size() && s[i + 1] == quote) s[++i] = '#';
        else quote = 0;
    }
    return s;
}

// Random texts mixing the patterns, parentheses, commas, quotes and nested or
// self-reproducing forms. Every translation must return or raise Overflow, and
// what it returns holds, outside quoted literals, none of the patterns that the
// rewrite loops remove.
TEST(SqlTranslateTest, GeneratedTextsTerminateAndLeaveNoPatternBehind) {
    const std::vector<std::string> pieces = {
        "IIF(", "IIF", "iif (", "IIF(a,IIF(", "IsNull(", "ISNULL(ISNULL(", "ISNUL", "L(", "ISNULISNULL(L(",
        "Trim(", "TRIM(TRIM(", " Trim(", "LTRIM(", "RTrim(", "Round(", "ROUND(ROUND(", "CStr(", "CSTR(CSTR(",
        "Int(", " Int(", ",Int(", "CInt(", " INT( INT(", ",INT(,INT(", "CINT(CINT(", "Chr(", " Chr(", " & ",
        "True", "False", "DELETE * ", "(", "(", ")", ")", ")", ",", ",", "'", " ", " ", "a", "b", "x", "=", "<",
        "Š", "\xF0\x9D\x84\x9E", "C", "I", "S", "T", "R", "N", "''", "\""};
    const std::vector<std::string> gone = {"isnull(", "iif", "cstr(", " int(", ",int(", "cint("};
    std::mt19937 rng(20240611);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<int> count(0, 40);
    std::uniform_int_distribution<int> bigOdds(0, 60);
    std::uniform_int_distribution<std::size_t> padLength(22700, 22800);
    int returned = 0;
    int overflowed = 0;
    for (int i = 0; i < 20000; ++i) {
        std::string sql;
        // Now and then near the 16-bit limit, to take the overflow paths as well.
        if (bigOdds(rng) == 0) sql.assign(padLength(rng), 'p');
        for (int n = count(rng); n > 0; --n) sql += pieces[pick(rng)];
        std::string out;
        try {
            out = FunPrevediSQL(sql);
        } catch (const prb::RuntimeError& e) {
            ASSERT_EQ(e.number(), prb::errnum::Overflow) << e.what() << "\ninput: " << sql;
            ++overflowed;
            continue;
        }
        ++returned;
        const std::string folded = lower(outsideLiterals(out));
        for (const auto& pattern : gone)
            ASSERT_EQ(folded.find(pattern), std::string::npos) << pattern << "\ninput: " << sql << "\noutput: " << out;
        // Every TRIM( left after the first character stands inside a longer name.
        for (std::size_t at = folded.find("trim(", 1); at != std::string::npos; at = folded.find("trim(", at + 1))
            ASSERT_EQ(std::string(" ,=><()").find(folded[at - 1]), std::string::npos)
                << "input: " << sql << "\noutput: " << out;
    }
    // Both outcomes must have been exercised for the run to mean anything.
    EXPECT_GT(returned, 10000);
    EXPECT_GT(overflowed, 100);
}

TEST(SqlTranslateTest, TextWithoutPatternsComesBackUnchanged) {
    for (const char* sql : {"SELECT a, b FROM tblBoja WHERE c = 'd' AND (e > 1)", "INSERT INTO t (a) VALUES ('Žuta')",
                            "  \t\n", "UPDATE t SET a = a+1"})
        EXPECT_EQ(FunPrevediSQL(sql), sql);
    EXPECT_EQ(errorNumberOf(std::string(32767, 'x')), 0);
}
