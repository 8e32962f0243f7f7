// The shared text helpers: each idea of a blank, letter case, replacing.
#include <gtest/gtest.h>

#include "platform/text.h"

namespace prb {
namespace {

TEST(TextTest, TrimTakesOnlyItsOwnBlanks) {
    struct Case {
        std::string_view text;
        std::string_view blanks;
        std::string_view trimmed;
    };
    const Case cases[] = {
        {"  a b  ", kSpaces, "a b"},
        {"\t a \t", kSpaces, "\t a \t"},
        {"   ", kSpaces, ""},
        {"", kSpaces, ""},
        {"\t a\r", kIniBlanks, "a"},
        {"a\n", kIniBlanks, "a\n"},
        {"\r\n a \r\n", kLineBlanks, "a"},
        {"\v a \f", kLineBlanks, "\v a \f"},
        {"\v\f\t\r\n a \n", kWhitespace, "a"},
        {"\xC2\xA0" "a", kWhitespace, "\xC2\xA0" "a"},  // a no-break space is not a blank
    };
    for (const auto& c : cases) EXPECT_EQ(trim(c.text, c.blanks), c.trimmed) << '"' << c.text << '"';
}

TEST(TextTest, UpperAsciiRaisesOnlyAsciiLetters) {
    EXPECT_EQ(upperAscii("select a_1 from tblX"), "SELECT A_1 FROM TBLX");
    EXPECT_EQ(upperAscii("čćžé"), "čćžé");
}

TEST(TextTest, UpperLatinRaisesAccentedCapitalsToo) {
    struct Case {
        const char* text;
        const char* upper;
    };
    const Case cases[] = {
        {"naziv", "NAZIV"},
        {"čćđšž", "ČĆĐŠŽ"},      // Latin Extended-A, pairs and the odd-numbered run
        {"ĺľŀłńňž", "ĹĽĿŁŃŇŽ"},  // the runs where the capital comes first
        {"àéöþ", "ÀÉÖÞ"},        // Latin-1
        {"÷ÿß", "÷ÿß"},          // no capital in the range: kept
        {"ČŠ1", "ČŠ1"},
        {"\xC4", "\xC4"},        // a cut character is kept as it is
        {"я", "я"},              // beyond Latin Extended-A
    };
    for (const auto& c : cases) EXPECT_EQ(upperLatin(c.text), c.upper) << c.text;
}

TEST(TextTest, EqualsNoCaseFoldsAsciiLettersOnly) {
    EXPECT_TRUE(equalsNoCase("Data Source", "DATA source"));
    EXPECT_TRUE(equalsNoCase("", ""));
    EXPECT_FALSE(equalsNoCase("ab", "abc"));
    EXPECT_FALSE(equalsNoCase("č", "Č"));
    EXPECT_FALSE(equalsNoCase("[", "{"));  // no folding outside the letters
}

TEST(TextTest, ReplaceAllDoesNotLookInsideWhatItPutIn) {
    struct Case {
        std::string text;
        std::string_view what;
        std::string_view with;
        std::string replaced;
    };
    const Case cases[] = {
        {"V = $V$ OR W = $V$", "$V$", "12", "V = 12 OR W = 12"},
        {"aa", "a", "aa", "aaaa"},
        {"secret and secret", "secret", "***", "*** and ***"},
        {"abc", "", "x", "abc"},
        {"abc", "b", "", "ac"},
        {"abc", "z", "x", "abc"},
    };
    for (auto c : cases) {
        replaceAll(c.text, c.what, c.with);
        EXPECT_EQ(c.text, c.replaced) << c.what;
    }
}

}  // namespace
}  // namespace prb
