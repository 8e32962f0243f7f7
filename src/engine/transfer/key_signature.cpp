/*
 * Reduces a key to a text signature so that values a database may treat as equal map to the same
 * string. Each value becomes a part: numbers and numeric text become "N" followed by their value,
 * and other printable ASCII text becomes "T" followed by the text in upper case without trailing
 * spaces. Any other kind of value, or text with bytes outside printable ASCII, gives no part, and
 * then the whole key has no signature.
 */
#include "engine/transfer/key_signature.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace prb::transfer {

namespace {

std::string numberSignature(double d) {
    // 0 and -0 both give "N0".
    if (d == 0) return "N0";  // -0 too
    // An integral value that fits a long long is written as an integer, so 3.0 and Int32 3 both
    // give "N3". Other values use 17 significant digits, for example "N0.5".
    if (std::isfinite(d) && std::nearbyint(d) == d && std::fabs(d) < 9.2e18)
        return "N" + std::to_string(static_cast<long long>(d));
    char buf[40];
    std::snprintf(buf, sizeof buf, "N%.17g", d);
    return buf;
}

// Text that a database may read as a number ("12", " 1.50 ", "+3", "1e2").
std::optional<double> numericText(std::string_view t) {
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    bool negative = false;
    if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    // A second sign, as in "+-3", is refused.
    if (t.empty() || t.front() == '+' || t.front() == '-') return std::nullopt;
    double d = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), d);
    if (ec != std::errc() || end != t.data() + t.size()) {
        // Out-of-range text such as "1e999" still counts as a number and maps to infinity.
        if (ec == std::errc::result_out_of_range) return negative ? -HUGE_VAL : HUGE_VAL;
        return std::nullopt;
    }
    return negative ? -d : d;
}

std::optional<std::string> part(const Value& v) {
    switch (v.kind()) {
        case ValueKind::Int16: return numberSignature(v.int16());
        case ValueKind::Int32: return numberSignature(v.int32());
        case ValueKind::Int64: return numberSignature(static_cast<double>(v.int64()));
        case ValueKind::Double: return numberSignature(v.dbl());
        case ValueKind::Text: {
            const std::string& t = v.text();
            for (char ch : t) {
                const auto c = static_cast<unsigned char>(ch);
                if (c >= 0x80 || c < 0x20 || c == 0x7f) return std::nullopt;
            }
            if (auto d = numericText(t)) return numberSignature(*d);
            std::string s = "T";
            std::size_t end = t.size();
            while (end > 0 && t[end - 1] == ' ') --end;
            for (std::size_t i = 0; i < end; ++i) {
                char ch = t[i];
                if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
                s += ch;
            }
            return s;
        }
        default: return std::nullopt;
    }
}

}  // namespace

std::optional<std::string> keySignature(const std::vector<Value>& key) {
    std::string out;
    for (const Value& v : key) {
        auto p = part(v);
        if (!p) return std::nullopt;
        out += *p;
        // The separator keeps ("1","23") and ("12","3") apart: "N1\x1fN23\x1f" differs from
        // "N12\x1fN3\x1f".
        out += '\x1f';
    }
    return out;
}

}  // namespace prb::transfer
