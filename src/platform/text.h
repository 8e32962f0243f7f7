// Small text helpers shared by every module, one home each. Where callers
// mean different things (which characters are blanks, ASCII-only versus
// accented capitals), the difference has its own name here.
#pragma once

#include <string>
#include <string_view>

namespace prb {

// The line break of messages, logs, scripts and INI files.
inline constexpr const char* kCrLf = "\r\n";

// ---- blanks, as each caller means them ----

// Spaces only: script fields, numbers written as text.
inline constexpr std::string_view kSpaces = " ";
// Space, tab and carriage return: an INI line's blanks (the line feed is gone with the line).
inline constexpr std::string_view kIniBlanks = " \t\r";
// Space, tab and both line-break characters: a server driver's texts.
inline constexpr std::string_view kLineBlanks = " \t\r\n";
// std::isspace in the C locale: space, tab, line feed, vertical tab, form feed, carriage return.
inline constexpr std::string_view kWhitespace = " \t\n\v\f\r";

// The text without the given blanks at its ends.
std::string_view trim(std::string_view text, std::string_view blanks);

// ---- letter case ----

// a-z raised; every other byte kept (SQL words, names compared by the databases).
std::string upperAscii(std::string_view text);
// ASCII, Latin-1 and Latin Extended-A letters raised (č, ć, đ, š, ž and the
// like), UTF-8 in and out; every other character kept. Field names of the
// exclusion and copy-only lists are compared so.
std::string upperLatin(std::string_view text);
// Equal with ASCII letters folded; other bytes must match exactly.
bool equalsNoCase(std::string_view a, std::string_view b);

// ---- replacing ----

// Every occurrence of `what`, left to right, not looking again inside what was
// put in; an empty `what` changes nothing.
void replaceAll(std::string& text, std::string_view what, std::string_view with);

}  // namespace prb
