// The standard conversions of values, with the rules the databases' host
// language applies: text that reads as a number in the system's number format,
// rounding half to even for whole-number targets, overflow and type errors
// raised as RuntimeError (6 Overflow, 13 Type mismatch, 94 Invalid use of Null).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/value.h"

namespace prb::conv {

// Standard text form: Empty -> "", Boolean -> "True"/"False", integers in
// decimal, doubles in the shortest form that reads back (up to 15 significant
// digits, decimal separator of the system, no grouping, exponent "E+nn" when
// needed), dates "yyyy-mm-dd hh:mm:ss" (date only when the time is midnight),
// text unchanged, bytes as their characters. Null raises 94.
std::string toText(const Value& v);

// Does the value read as a number? Numbers and Booleans do, Empty does; text
// when, after trimming spaces, it is a decimal number in the system's format
// (sign, digits with optional group separators, one decimal separator,
// optional exponent). Null, dates and bytes do not.
bool isNumeric(const Value& v);

// Text to double in the system's number format; nullopt when not a number.
std::optional<double> parseNumber(const std::string& text);

// A price factor as a person types it into the box, a script line or a
// settings file sets it, or the terminal takes it: spaces around it; digits,
// the system's group separator only between groups of exactly three digits
// (the first of one to three); one decimal separator followed by one to three
// digits; no sign, no exponent. It must be finite, above zero and kept as it
// is by the box's three-decimal form. Anything else is nullopt: under a
// decimal point "1,05" is no number (never 105), nor is "1.5" under a decimal
// comma (never 15).
std::optional<double> parsePriceFactor(std::string_view text);

// Numeric conversions: Empty gives 0; Booleans give -1/0; numeric text is
// parsed; Null raises 94; anything else 13.
double toDouble(const Value& v);
// Rounded half to even; out of range raises 6.
std::int16_t toInt16(const Value& v);
std::int32_t toInt32(const Value& v);
// Zero is False, other numbers True; "True"/"False" (any case) and numeric text;
// Null raises 94, other text 13.
bool toBool(const Value& v);

// Round half to even.
double roundHalfEven(double d);

// Format a number with a fixed pattern such as "###,##0.000": thousands
// grouped, exactly three decimals, the system's separators.
std::string formatFixed3Grouped(double d);

}  // namespace prb::conv
