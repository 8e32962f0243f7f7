#include "db/sql_translate.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/utf.h"

namespace prb {
namespace {

using Text = std::u16string;

// Positions of the rules count 16-bit characters, so the work is done on UTF-16.

// ---- 16-bit positions --------------------------------------------------------
// Positions count from 1 and are held as 16-bit signed numbers; a position the
// rules compute beyond that range is an overflow, as it always was.

using Pos = long;
constexpr Pos kMaxPos = 32767;
constexpr Pos kMinPos = -32768;
// How far past a call's first character its closing parenthesis is looked for.
constexpr Pos kScanWindow = 10000;

Pos pos16(Pos v) {
    if (v > kMaxPos || v < kMinPos) raiseOverflow();
    return v;
}

Pos length(const Text& s) { return static_cast<Pos>(s.size()); }

// ---- Searching without regard to letter case (patterns are ASCII) ----------

char16_t fold(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + (u'a' - u'A')) : c; }

bool matchesAt(const Text& s, std::size_t at, const Text& pattern) {
    if (pattern.size() > s.size() - at) return false;
    for (std::size_t k = 0; k < pattern.size(); ++k)
        if (fold(s[at + k]) != fold(pattern[k])) return false;
    return true;
}

// ---- Quoted literals ---------------------------------------------------------
// Characters of a quoted literal ('...' or "...", a doubled quote standing for
// itself), quotes included. No rule looks into a literal: a pattern starting
// there is not a match, and its parentheses and commas do not count. A literal
// left open runs to the end of the text.
std::vector<bool> quotedChars(const Text& s) {
    std::vector<bool> quoted(s.size(), false);
    char16_t quote = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char16_t c = s[i];
        if (quote == 0) {
            if (c == u'\'' || c == u'"') {
                quote = c;
                quoted[i] = true;
            }
            continue;
        }
        quoted[i] = true;
        if (c != quote) continue;
        if (i + 1 < s.size() && s[i + 1] == quote) {
            quoted[++i] = true;
        } else {
            quote = 0;
        }
    }
    return quoted;
}

bool isWordChar(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c >= 0x80;
}

// A match of a pattern without quotes starts outside a literal and so lies
// wholly outside one; a whole-word match also has no letter, digit or "_" on
// either side.
bool matchesOutsideAt(const Text& s, const std::vector<bool>& quoted, std::size_t at, const Text& pattern,
                      bool wholeWord = false) {
    if (quoted[at] || !matchesAt(s, at, pattern)) return false;
    if (!wholeWord) return true;
    const std::size_t end = at + pattern.size();
    return (at == 0 || !isWordChar(s[at - 1])) && (end == s.size() || !isWordChar(s[end]));
}

// Index (0-based) of the first occurrence outside literals at or after index
// from, or npos.
std::size_t findIndex(const Text& s, const Text& pattern, std::size_t from) {
    if (pattern.size() > s.size()) return Text::npos;
    const std::vector<bool> quoted = quotedChars(s);
    for (std::size_t i = from; i + pattern.size() <= s.size(); ++i)
        if (matchesOutsideAt(s, quoted, i, pattern)) return i;
    return Text::npos;
}

// Position (1-based) of the first occurrence at or after position start, 0
// when there is none. The position found is held in 16 bits.
Pos findAt(const Text& s, const Text& pattern, Pos start) {
    if (start < 1) start = 1;
    if (start > length(s)) return 0;
    const std::size_t i = findIndex(s, pattern, static_cast<std::size_t>(start - 1));
    return i == Text::npos ? 0 : pos16(static_cast<Pos>(i) + 1);
}

// Every occurrence, inside literals too: a rewrite that drops a character
// after a pattern (an open call's last one, the one after "IIF") may drop a
// quote and so bring a literal's patterns out, which the loop limits allow for.
std::size_t countOccurrences(const Text& s, const Text& pattern) {
    std::size_t n = 0;
    for (std::size_t i = 0; i + pattern.size() <= s.size(); ++i)
        if (matchesAt(s, i, pattern)) ++n;
    return n;
}

// Every occurrence outside literals, left to right without overlaps, replaced
// by the literal.
Text replaceAll(const Text& s, const Text& what, const Text& with, bool wholeWord = false) {
    if (what.empty() || what.size() > s.size()) return s;
    const std::vector<bool> quoted = quotedChars(s);
    Text out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        if (i + what.size() <= s.size() && matchesOutsideAt(s, quoted, i, what, wholeWord)) {
            out += with;
            i += what.size();
        } else {
            out.push_back(s[i++]);
        }
    }
    return out;
}

Text trimSpaces(const Text& s) {
    const std::size_t first = s.find_first_not_of(u' ');
    if (first == Text::npos) return {};
    const std::size_t last = s.find_last_not_of(u' ');
    return s.substr(first, last - first + 1);
}

// Characters from position from to position to (1-based, inclusive) that exist.
Text span(const Text& s, Pos from, Pos to) {
    from = std::max<Pos>(from, 1);
    to = std::min(to, length(s));
    if (to < from) return {};
    return s.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(to - from + 1));
}

// ---- Extent and argument of a call -------------------------------------------

struct Extent {
    Pos end = 0;  // position of the closing parenthesis, or p + 10001 when none
    Text text;    // characters from p to end that exist
};

// From p, counts "(" and ")" until at least one "(" has been seen and both
// counts are equal. Parentheses in quoted literals do not count.
Extent extentAt(const Text& s, Pos p) {
    const Pos last = pos16(p + kScanWindow);
    Pos opened = 0;
    Pos closed = 0;
    Pos end = 0;
    const std::vector<bool> quoted = quotedChars(s);
    for (Pos i = p; i <= last && i <= length(s); ++i) {
        const std::size_t at = static_cast<std::size_t>(i - 1);
        if (quoted[at]) continue;
        const char16_t c = s[at];
        if (c == u'(') ++opened;
        else if (c == u')') ++closed;
        if (opened > 0 && opened == closed) {
            end = i;
            break;
        }
    }
    // Positions past the end read as nothing, so an open call runs to the window's end.
    if (end == 0) end = pos16(last + 1);
    return {end, span(s, p, end)};
}

// The extent text without the pattern before it and without its last
// character, spaces trimmed. A call cut off by the end of the text right after
// its pattern leaves a negative length: an overflow.
// A call left open ends on whatever character the scan stopped at; a quote
// there is kept, so that no rewrite moves text into or out of a literal.
bool isQuote(char16_t c) { return c == u'\'' || c == u'"'; }

Text argumentOf(const Text& extentText, std::size_t patternLength) {
    Pos n = length(extentText) - static_cast<Pos>(patternLength) - 1;
    if (n < 0) raiseOverflow();
    if (isQuote(extentText.back())) ++n;
    return trimSpaces(extentText.substr(patternLength, static_cast<std::size_t>(n)));
}

// ---- Bounded loops -----------------------------------------------------------
// Each pass of the rewriting loops removes the occurrence it works on, and the
// replacement literals cannot form the pattern with their neighbours; only the
// ISNULL rewrite can re-form one, and then strictly earlier in the text. So a
// loop takes at most a known number of passes; exceeding it would be a fault
// here, reported as an error rather than a hang.
class PassLimit {
public:
    PassLimit(const char* rule, std::size_t limit) : rule_(rule), limit_(limit) {}
    void pass() {
        if (++passes_ > limit_)
            raise(errnum::InvalidProcedureCall, std::string("SQL translation does not settle at the ") + rule_ + " rewrite");
    }

private:
    const char* rule_;
    std::size_t limit_;
    std::size_t passes_ = 0;
};

// ---- The rules ---------------------------------------------------------------

// 9: ISNULL(x) -> x IS NULL
void rewriteIsNull(Text& s) {
    static const Text pattern = u"ISNULL(";
    // Passes are bounded by (occurrences, first position): a pass either lowers
    // the count or keeps it and moves the first occurrence left.
    PassLimit limit("ISNULL", countOccurrences(s, pattern) * (s.size() + 1));
    while (const Pos p = findAt(s, pattern, 1)) {
        limit.pass();
        const Extent x = extentAt(s, p);
        s = replaceAll(s, x.text, argumentOf(x.text, pattern.size()) + u" IS NULL");
    }
}

// 10: IIF(a, b, c) -> CASE WHEN (a) THEN (b) ELSE (c) END
void rewriteIif(Text& s) {
    static const Text pattern = u"IIF";
    PassLimit limit("IIF", countOccurrences(s, pattern));
    while (const Pos p = findAt(s, pattern, 1)) {
        limit.pass();
        const Extent x = extentAt(s, p);
        // The characters after "IIF" and the one that follows it, up to the
        // extent's last character; a nested IIF stays for a later pass.
        const Pos first = x.text.size() > 3 && isQuote(x.text[3]) ? 4 : 5;
        const Pos last = !x.text.empty() && isQuote(x.text.back()) ? length(x.text) : length(x.text) - 1;
        const Text inner = span(x.text, first, last);
        Text parts[3];
        int part = 0;
        int opened = 0;
        int closed = 0;
        // Literal state is read in the whole extent, from its first character.
        const std::vector<bool> quotedExtent = quotedChars(x.text);
        for (std::size_t k = 0; k < inner.size(); ++k) {
            const char16_t c = inner[k];
            if (quotedExtent[k + static_cast<std::size_t>(first - 1)]) {
                parts[part].push_back(c);
                continue;
            }
            if (c == u',' && opened == closed) {
                if (++part == 3) break;
                opened = closed = 0;
                continue;
            }
            if (c == u'(') ++opened;
            else if (c == u')') ++closed;
            parts[part].push_back(c);
        }
        s = replaceAll(s, x.text,
                       u"CASE WHEN (" + trimSpaces(parts[0]) + u") THEN (" + trimSpaces(parts[1]) + u") ELSE (" +
                           trimSpaces(parts[2]) + u") END");
    }
}

bool hasCommaOutsideLiterals(const Text& s) {
    const std::vector<bool> quoted = quotedChars(s);
    for (std::size_t k = 0; k < s.size(); ++k)
        if (s[k] == u',' && !quoted[k]) return true;
    return false;
}

// 11: ROUND(x) -> ROUND(x,0); calls with any comma inside stay.
void rewriteRound(Text& s) {
    static const Text pattern = u"ROUND(";
    Pos start = 1;
    // The start moves past each call, so the loop ends.
    for (;;) {
        const Pos p = findAt(s, pattern, start);
        if (p == 0 || p == start) break;
        const Extent x = extentAt(s, p);
        if (!hasCommaOutsideLiterals(x.text))
            s = replaceAll(s, x.text, u"ROUND(" + argumentOf(x.text, pattern.size()) + u",0)");
        // Counted in the text before the replacement.
        start = pos16(x.end + 1);
    }
}

// 12: CSTR(x) -> CONVERT(varchar,x,23)
void rewriteCStr(Text& s) {
    static const Text pattern = u"CSTR(";
    PassLimit limit("CSTR", countOccurrences(s, pattern));
    while (const Pos p = findAt(s, pattern, 1)) {
        limit.pass();
        const Extent x = extentAt(s, p);
        s = replaceAll(s, x.text, u" CONVERT(varchar," + argumentOf(x.text, pattern.size()) + u",23)");
    }
}

// 13: INT(x), CINT(x) -> CAST(x AS INT)
void rewriteInt(Text& s) {
    static const Text patterns[] = {u" INT(", u",INT(", u"CINT("};
    for (const Text& pattern : patterns) {
        PassLimit limit("INT", countOccurrences(s, pattern));
        while (const Pos p = findAt(s, pattern, 1)) {
            limit.pass();
            const Extent x = extentAt(s, p);
            const Text argument = argumentOf(x.text, pattern.size());
            // A leading comma separates the call from what stands before it: it stays.
            const Text replaced = x.text.front() == u',' ? x.text.substr(1) : x.text;
            s = replaceAll(s, replaced, u" CAST(" + argument + u" AS INT)");
        }
    }
}

bool opensTrimCall(char16_t before) {
    return before == u' ' || before == u',' || before == u'=' || before == u'>' || before == u'<' || before == u'(' ||
           before == u')';
}

// 14: TRIM(x) -> RTRIM(LTRIM(x)) where TRIM stands on its own (not in LTRIM/RTRIM).
void rewriteTrim(Text& s) {
    static const Text pattern = u"TRIM(";
    Pos t = 1;
    // t grows with every search, so the loop ends.
    while (t >= 1 && t <= length(s)) {
        t = findAt(s, pattern, pos16(t + 1));
        if (t == 0) break;
        if (!opensTrimCall(s[static_cast<std::size_t>(t - 2)])) continue;
        const Extent x = extentAt(s, t);
        const Pos afterEnd = pos16(x.end + 1);
        const bool quoteAtEnd = x.end <= length(s) && isQuote(s[static_cast<std::size_t>(x.end - 1)]);
        s = span(s, 1, t - 1) + u"RTRIM(LTRIM(" + span(s, pos16(t + 5), quoteAtEnd ? x.end : x.end - 1) + u"))" +
            span(s, afterEnd, length(s));
    }
}

}  // namespace

std::string FunPrevediSQL(const std::string& jetSql) {
    Text s = utf8ToUtf16(jetSql);
    if (length(s) > kMaxPos) raiseOverflow();

    // Quoted literals stay as written in every rule; True and False are
    // rewritten only as whole words, so 'TrueType' or a column xFalse keep them.
    s = replaceAll(s, u"True", u"1", true);
    s = replaceAll(s, u"False", u"0", true);
    s = replaceAll(s, u" CHR(", u" CHAR(");
    s = replaceAll(s, u",CHR(", u",CHAR(");
    s = replaceAll(s, u"(CHR(", u"(CHAR(");
    s = replaceAll(s, u"+CHR(", u"+CHAR(");
    s = replaceAll(s, u" & ", u" + ");
    s = replaceAll(s, u"DELETE * ", u"DELETE ");
    rewriteIsNull(s);
    rewriteIif(s);
    rewriteRound(s);
    rewriteCStr(s);
    rewriteInt(s);
    rewriteTrim(s);

    return utf16ToUtf8(s);
}

}  // namespace prb
