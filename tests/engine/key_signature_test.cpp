// Key signatures: keys a database may take for equal share one; keys whose
// comparison a signature cannot vouch for have none.
#include "engine/transfer/key_signature.h"

#include <gtest/gtest.h>

#include <vector>


namespace prb::transfer {
namespace {

using Key = std::vector<Value>;

// Each key must get a signature, and the two signatures must compare equal. The cases cover letter
// case, trailing blanks, whole numbers of different widths, numbers against their text, and zero
// against minus zero.
TEST(KeySignatureTest, EqualForKeysADatabaseMayTakeForEqual) {
    struct Case {
        const char* name;
        Key a, b;
    };
    const std::vector<Case> cases = {
        {"letter case", {Value("abc")}, {Value("ABC")}},
        {"trailing blanks", {Value("abc")}, {Value("abc   ")}},
        {"whole numbers of different widths", {Value(std::int16_t{12})}, {Value(std::int64_t{12})}},
        {"a number and its text", {Value(std::int32_t{12})}, {Value("12")}},
        {"numeric text with zeros and blanks", {Value("007")}, {Value(" 7 ")}},
        {"a decimal and its text", {Value(1.5)}, {Value("1.50")}},
        {"zero and minus zero", {Value(0.0)}, {Value(-0.0)}},
        {"two fields", {Value("a"), Value(std::int32_t{1})}, {Value("A "), Value("1")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto a = keySignature(c.a), b = keySignature(c.b);
        // A missing signature fails the assertion, which returns from the whole test, so the later
        // cases are not run.
        ASSERT_TRUE(a && b);
        EXPECT_EQ(*a, *b);
    }
}

// This is the converse of the test above. Leading blanks, swapped field order and a different
// split of the same characters between fields must all give different signatures.
TEST(KeySignatureTest, DifferentForKeysNoDatabaseTakesForEqual) {
    struct Case {
        const char* name;
        Key a, b;
    };
    const std::vector<Case> cases = {
        {"other text", {Value("abc")}, {Value("abd")}},
        {"leading blanks", {Value("abc")}, {Value(" abc")}},
        {"other numbers", {Value(std::int32_t{12})}, {Value(std::int32_t{13})}},
        {"a fraction", {Value(1.5)}, {Value(std::int32_t{1})}},
        {"fields swapped", {Value("a"), Value("b")}, {Value("b"), Value("a")}},
        // The separator keeps the fields apart.
        {"fields joined otherwise", {Value("ab"), Value("c")}, {Value("a"), Value("bc")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto a = keySignature(c.a), b = keySignature(c.b);
        ASSERT_TRUE(a && b);
        EXPECT_NE(*a, *b);
    }
}

// Text beyond ASCII, control characters, dates, Booleans and bytes get no signature. A single such
// field leaves the whole key without one, even when the other fields would have one.
TEST(KeySignatureTest, NoneWhereTheComparisonDependsOnMore) {
    struct Case {
        const char* name;
        Key key;
    };
    const std::vector<Case> cases = {
        {"letters beyond ASCII", {Value("čćž")}},
        {"a control character", {Value(std::string("a\tb"))}},
        {"a date", {Value(DateTime::fromParts(2024, 1, 2, 0, 0, 0))}},
        {"a Boolean", {Value(true)}},
        {"bytes", {Value(Bytes{1, 2})}},
        {"one such field among others", {Value("a"), Value("ä")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(keySignature(c.key).has_value());
    }
}

}  // namespace
}  // namespace prb::transfer
