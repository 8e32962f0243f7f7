// The Jet-to-SQL-Server translation: any text comes back or raises Overflow;
// never another error, a crash or a hang. Outside quoted literals no pattern
// that a rewrite loop removes is left behind.
#include <cstddef>
#include <cstdint>
#include <string>

#include "db/sql_translate.h"
#include "fuzz_support.h"
#include "platform/errors.h"

namespace {

std::string lowerOutsideLiterals(const std::string& s) {
    std::string out = s;
    char quote = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const char c = out[i];
        if (quote == 0) {
            if (c == '\'' || c == '"') {
                quote = c;
                out[i] = '#';
            } else if (c >= 'A' && c <= 'Z') {
                out[i] = static_cast<char>(c - 'A' + 'a');
            }
            continue;
        }
        out[i] = '#';
        if (c != quote) continue;
        if (i + 1 < out.size() && out[i + 1] == quote) out[++i] = '#';
        else quote = 0;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string sql(reinterpret_cast<const char*>(data), size);
    std::string out;
    try {
        out = prb::FunPrevediSQL(sql);
    } catch (const prb::RuntimeError& e) {
        prb::fuzz::require(e.number() == prb::errnum::Overflow, "only Overflow may be raised", e.description());
        return 0;
    }
    const std::string folded = lowerOutsideLiterals(out);
    for (const char* pattern : {"isnull(", "iif", "cstr(", " int(", ",int(", "cint("})
        prb::fuzz::require(folded.find(pattern) == std::string::npos, "a rewritten pattern is left", out);
    return 0;
}
